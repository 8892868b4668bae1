// Any bytes as text for the character routines and the conversions. The
// first byte chooses the environment's code, the second the pair of codes
// converted between, the third the room of the copies; the rest is the
// text, zero-terminated in a buffer of exactly its size. A skip must move
// on by one to six bytes and never past the zero, a copy must stay within
// its room, and a conversion's counts must match how far it moved. A skip
// at a byte that starts no character answers its own place, and the walk
// ends there.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "q9tvchcv/char_conv.h"

namespace {

// A copy's source: zero bytes are characters to the copies and the room
// alone ends them, so the source holds room bytes (the text, then zeros).
std::vector<char> sourceOf(const char* at, const char* end, int room) {
  std::vector<char> source(at, end);
  source.resize(std::max(source.size(), static_cast<size_t>(room)), '\0');
  return source;
}

void walk(PrCvEnv* env, const std::vector<char>& text, int room) {
  const char* end = text.data() + text.size() - 1;  // the zero
  for (const char* at = text.data(); at < end;) {
    const char* next = PrCvSkipChar1(env, at);
    if (next == at) break;  // a byte that starts no character stays where it is
    if (next < at || next - at > 6 || next > end) std::abort();
    std::vector<char> out(static_cast<size_t>(room));
    const int one = PrCvCopyChar1(env, out.data(), sourceOf(at, end, room).data(), room);
    if (one < 0 || one > room) std::abort();
    at = next;
  }
  std::vector<char> out(static_cast<size_t>(room));
  const int copied = PrCvCopyMultiByteChar(env, out.data(), sourceOf(text.data(), end, room).data(), room);
  if (copied < 0 || copied > room) std::abort();
}

void convert(const char* to, const char* from, const uint8_t* data, size_t size) {
  int status = 0;
  PrCvHandle* h = PrCvStartCharConv(to, from, &status);
  if (!h) return;
  std::vector<char> in(data, data + size), out(size * 4 + 8);
  char* input = in.data();
  char* output = out.data();
  size_t inputLeft = in.size(), outputLeft = out.size();
  const int written = PrCvCharConv(h, &input, &inputLeft, &output, &outputLeft, &status);
  if (written >= 0 && (static_cast<size_t>(written) != out.size() - outputLeft || output != out.data() + written))
    std::abort();
  if (inputLeft > in.size() || input != in.data() + (in.size() - inputLeft)) std::abort();
  PrCvEndCharConv(h);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const int codes[] = {PRCV_CODE_SJIS, PRCV_CODE_UTF8, PRCV_CODE_EUC, PRCV_CODE_UCS2LE};
  const char* names[] = {"sjis", "UTF8", "UCS2", "UCS2LE"};
  const int room = 1 + data[2] % 16;
  std::vector<char> text(data + 3, data + size);
  text.erase(std::find(text.begin(), text.end(), '\0'), text.end());
  text.push_back('\0');
  int status = 0;
  if (PrCvEnv* env = PrCvCharSetEnv(codes[data[0] % 4], &status)) {
    walk(env, text, room);
    PrCvCharResetEnv(env);
  }
  convert(names[data[1] % 4], names[(data[1] / 4) % 4], data + 3, size - 3);
  return 0;
}
