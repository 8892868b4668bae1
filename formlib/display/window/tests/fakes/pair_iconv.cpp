// A test iconv-family library whose descriptors answer the pairs a test
// sets: an input equal to a set input gives the output set last for it, any other input
// is copied; a flush (null input) gives the output set for the empty input.
// It counts its opens and closes.
#include <cstring>
#include <string>
#include <vector>

#include "w32base/w32base.h"

namespace {

struct Pair {
  std::string in, out;
};
std::vector<Pair> g_pairs;
int g_opens = 0;
int g_closes = 0;

struct Descriptor {
  char target[32];
};

// The pair set last for an input.
const Pair* find(const std::string& in) {
  for (auto p = g_pairs.rbegin(); p != g_pairs.rend(); ++p)
    if (p->in == in) return &*p;
  return nullptr;
}

}  // namespace

extern "C" {

ZUN_EXPORT void pair_iconv_set(const char* in, int inLength, const char* out, int outLength) {
  g_pairs.push_back({std::string(in, inLength), std::string(out, outLength)});
}

ZUN_EXPORT void pair_iconv_counts(int* opens, int* closes) {
  *opens = g_opens;
  *closes = g_closes;
}

ZUN_EXPORT void* pair_iconv_open(const char* target, const char*) {
  ++g_opens;
  auto* d = new Descriptor{};
  std::strncpy(d->target, target, sizeof(d->target) - 1);
  return d;
}

ZUN_EXPORT LONG pair_iconv(void*, const BYTE** in, DWORD* inLeft, BYTE** out, DWORD* outLeft) {
  std::string input;
  if (in && *in) input.assign(reinterpret_cast<const char*>(*in), *inLeft);
  const Pair* p = find(input);
  const std::string output = p ? p->out : input;
  if (output.size() > *outLeft) return -1;
  std::memcpy(*out, output.data(), output.size());
  *out += output.size();
  *outLeft -= static_cast<DWORD>(output.size());
  if (in && *in) {
    *in += *inLeft;
    *inLeft = 0;
  }
  return 0;
}

ZUN_EXPORT LONG pair_iconv_close(void* d) {
  ++g_closes;
  delete static_cast<Descriptor*>(d);
  return 0;
}

ZUN_EXPORT LONG pair_iconv_ext(void*, HGLOBAL) { return 0; }

ZUN_EXPORT LONG pair_iconv_error(void*) { return 0; }
}
