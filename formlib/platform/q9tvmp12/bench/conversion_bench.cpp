// The conversion paths of ExMpCodStrConv (MB/s of source) beside glibc's
// iconv on the same text: about 32 KB of Shift-JIS, kanji mixed with ASCII,
// and its UCS-2 and UTF-8 forms.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "q9tvmp12/q9tvmp12.h"

namespace {

// Builds text from lead bytes 0x89 to 0x97, a range where CP932 assigns a character to every valid
// trail byte, so iconv has no reason to stop early on this text.
std::string shiftJisText() {
  std::string text;
  for (unsigned lead = 0x89; lead <= 0x97 && text.size() < 32000; ++lead) {
    for (unsigned trail = 0x40; trail <= 0xFC && text.size() < 32000; ++trail) {
      // 0x7F is never a Shift-JIS trail byte.
      if (trail == 0x7F) continue;
      text += static_cast<char>(lead);
      text += static_cast<char>(trail);
      // Trails such as 0x40, 0x44 and 0x48 are followed by four ASCII bytes, so a converter has to
      // keep switching between double-byte and single-byte characters.
      if (trail % 4 == 0) text += "ab1 ";
    }
  }
  return text;
}

std::string throughIconv(const std::string& text, const char* to, const char* from) {
  iconv_t cd = iconv_open(to, from);
  // Four bytes per source byte is ample: a two-byte kanji needs at most three in UTF-8, and an
  // ASCII byte becomes two in UTF-16LE.
  std::string out(text.size() * 4, '\0');
  char* in = const_cast<char*>(text.data());
  char* o = out.data();
  size_t inLeft = text.size(), outLeft = out.size();
  iconv(cd, &in, &inLeft, &o, &outLeft);
  iconv_close(cd);
  // iconv lowers outLeft by what it wrote, so the difference is the length of the result.
  out.resize(out.size() - outLeft);
  return out;
}

struct Path {
  int from, to;
  const char *iconvFrom, *iconvTo;
};
// The benchmarks pick rows by index. Rows without iconv names must stay at the end, because
// BM_Iconv passes the names on unchecked and its range stops before them.
const Path kPaths[] = {
    {EXMP_CODE_SJIS, EXMP_CODE_UCS2_LE, "CP932", "UTF-16LE"},
    {EXMP_CODE_UCS2_LE, EXMP_CODE_SJIS, "UTF-16LE", "CP932"},
    {EXMP_CODE_UCS2_LE, EXMP_CODE_UTF8, "UTF-16LE", "UTF-8"},
    {EXMP_CODE_UTF8, EXMP_CODE_UCS2_LE, "UTF-8", "UTF-16LE"},
    {EXMP_CODE_UTF8, EXMP_CODE_SJIS, "UTF-8", "CP932"},
    {EXMP_CODE_ANSI, EXMP_CODE_UTF8, "CP932", "UTF-8"},
    {EXMP_CODE_SJIS, EXMP_CODE_EXT_UNICODE, nullptr, nullptr},
    {EXMP_CODE_EXT_UNICODE, EXMP_CODE_UCS2_LE, nullptr, nullptr},
};

// Each form is made once, on the first call, and derives from sjis, which must therefore be
// initialised first. EXMP_CODE_ANSI takes the default branch and shares the Shift-JIS bytes.
const std::string& sourceOf(int kind) {
  static const std::string sjis = shiftJisText();
  static const std::string ucs2 = throughIconv(sjis, "UTF-16LE", "CP932");
  static const std::string utf8 = throughIconv(sjis, "UTF-8", "CP932");
  // This form has no iconv name in kPaths, so the layer itself produces it; if no context opens,
  // it stays empty.
  static const std::string extended = [] {
    DWORD error = 0;
    EXMPTBL* c = ExMpModOpen(&error);
    if (!c) return std::string();
    std::vector<BYTE> out(sjis.size() * 4);
    ExMpConvRequest r{};
    r.sourceKind = EXMP_CODE_SJIS;
    r.targetKind = EXMP_CODE_EXT_UNICODE;
    r.source = reinterpret_cast<const BYTE*>(sjis.data());
    r.sourceLength = static_cast<DWORD>(sjis.size());
    r.destination = out.data();
    ExMpCodStrConv(c, &r);
    ExMpModClose(c);
    return std::string(reinterpret_cast<char*>(out.data()), r.outputLength);
  }();
  switch (kind) {
    case EXMP_CODE_UCS2_LE:
      return ucs2;
    case EXMP_CODE_UTF8:
      return utf8;
    case EXMP_CODE_EXT_UNICODE:
      return extended;
    default:
      return sjis;
  }
}

void BM_Layer(benchmark::State& state) {
  const Path& path = kPaths[state.range(0)];
  const std::string& text = sourceOf(path.from);
  DWORD error = 0;
  EXMPTBL* context = ExMpModOpen(&error);
  if (!context) {
    state.SkipWithError("no module context");
    return;
  }
  std::vector<BYTE> out(text.size() * 4 + 16);
  ExMpConvRequest r{};
  r.sourceKind = static_cast<BYTE>(path.from);
  r.targetKind = static_cast<BYTE>(path.to);
  r.source = reinterpret_cast<const BYTE*>(text.data());
  r.sourceLength = static_cast<DWORD>(text.size());
  r.destination = out.data();
  // The one request serves all iterations; opening the context and preparing the text stay outside
  // the timing.
  for (auto _ : state) benchmark::DoNotOptimize(ExMpCodStrConv(context, &r));
  if (r.outputLength == 0) state.SkipWithError("nothing converted");
  ExMpModClose(context);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.SetLabel(std::to_string(path.from) + " to " + std::to_string(path.to));
}

void BM_Iconv(benchmark::State& state) {
  const Path& path = kPaths[state.range(0)];
  const std::string& text = sourceOf(path.from);
  iconv_t cd = iconv_open(path.iconvTo, path.iconvFrom);
  std::vector<char> out(text.size() * 4 + 16);
  for (auto _ : state) {
    // iconv advances the pointers and lowers the counts, so they are set anew for each pass;
    // otherwise later passes would find no input left.
    char* in = const_cast<char*>(text.data());
    char* o = out.data();
    size_t inLeft = text.size(), outLeft = out.size();
    benchmark::DoNotOptimize(iconv(cd, &in, &inLeft, &o, &outLeft));
  }
  iconv_close(cd);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
  state.SetLabel(std::string(path.iconvFrom) + " to " + path.iconvTo);
}

// Both ends of DenseRange are included: 0 to 7 covers the whole table, 0 to 5 the rows with iconv
// names. Adjust them together with kPaths.
BENCHMARK(BM_Layer)->DenseRange(0, 7);
BENCHMARK(BM_Iconv)->DenseRange(0, 5);

}  // namespace

int main(int argc, char** argv) {
  // A home of its own copied from the sample home, and the build's modules.
  char home[] = "/tmp/mp12benchXXXXXX";
  // mkdtemp replaces the X characters in place, which is why home is a writable array.
  if (!mkdtemp(home)) return 1;
  std::filesystem::copy(ZUN_SAMPLE_HOME, home, std::filesystem::copy_options::recursive);
  // Both variables are set before any benchmark runs, since sourceOf and BM_Layer open module
  // contexts.
  setenv("ZUN_HOME", home, 1);
  setenv("ZUN_MODULE_PATH", ZUN_MODULE_FOLDER, 1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(home);
  return 0;
}
