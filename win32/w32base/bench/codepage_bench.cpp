// CP932 <-> UTF-16 through the layer's conversion calls beside glibc's iconv
// on the same text: Japanese text mixed with ASCII, and plain ASCII (the
// case of most paths and settings).
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <string>
#include <vector>

#include "w32base/w32base.h"

namespace {

// About 64 KB of CP932: the kanji rows (all assigned, so that iconv converts
// all of it too), every fourth one followed by a few ASCII bytes.
std::string japaneseText() {
  std::string text;
  // Each lead byte gives 188 characters (376 bytes) and 48 ASCII runs (192 bytes), 568 bytes in
  // all; the 15 lead bytes together give 8,520.
  for (unsigned lead = 0x89; lead <= 0x97 && text.size() < 65536; ++lead) {
    for (unsigned trail = 0x40; trail <= 0xFC && text.size() < 65536; ++trail) {
      // 0x7F is not a valid second byte in CP932.
      if (trail == 0x7F) continue;
      text += static_cast<char>(lead);
      text += static_cast<char>(trail);
      if (trail % 4 == 0) text += "ab1 ";
    }
  }
  return text;
}

std::string asciiText() {
  // The piece is 32 bytes long, so 2,048 copies make exactly 65,536 bytes.
  std::string text;
  while (text.size() < 65536) text += "C:\\WINDOWS\\TEMP\\report_0001.dat ";
  return text;
}

const std::string& input(int which) {
  // Each text is built once, on the first call, which the benchmarks make before their timed loop.
  // The references stay good until the process ends.
  static const std::string japanese = japaneseText();
  static const std::string ascii = asciiText();
  return which == 0 ? japanese : ascii;
}

std::u16string toWide(const std::string& text) {
  // A CP932 character takes one or two bytes and becomes one UTF-16 unit, so the byte count is
  // room enough; the resize then cuts the string to the units written.
  std::u16string wide(text.size(), u'\0');
  wide.resize(MultiByteToWideChar(932, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                                  static_cast<int>(wide.size())));
  return wide;
}

void BM_MultiByteToWideChar(benchmark::State& state) {
  const std::string& text = input(static_cast<int>(state.range(0)));
  std::vector<char16_t> out(text.size());
  for (auto _ : state) {
    benchmark::DoNotOptimize(MultiByteToWideChar(932, 0, text.data(), static_cast<int>(text.size()), out.data(),
                                                 static_cast<int>(out.size())));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_IconvCp932ToUtf16(benchmark::State& state) {
  const std::string& text = input(static_cast<int>(state.range(0)));
  std::vector<char> out(text.size() * 2);
  // Naming the byte order keeps iconv from writing a byte order mark, which the layer's call does
  // not write either.
  iconv_t cd = iconv_open("UTF-16LE", "CP932");
  for (auto _ : state) {
    // iconv moves the pointers and lowers the counts as it converts, so each pass needs them set
    // anew; otherwise the second pass would find no input left.
    char* in = const_cast<char*>(text.data());
    size_t inLeft = text.size();
    char* o = out.data();
    size_t outLeft = out.size();
    // With null buffers iconv only returns the descriptor to its initial state, so that each pass
    // starts alike.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    benchmark::DoNotOptimize(iconv(cd, &in, &inLeft, &o, &outLeft));
  }
  iconv_close(cd);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
}

void BM_WideCharToMultiByte(benchmark::State& state) {
  const std::u16string wide = toWide(input(static_cast<int>(state.range(0))));
  // A UTF-16 unit becomes at most two bytes of CP932.
  std::vector<char> out(wide.size() * 2);
  for (auto _ : state) {
    benchmark::DoNotOptimize(WideCharToMultiByte(932, 0, wide.data(), static_cast<int>(wide.size()), out.data(),
                                                 static_cast<int>(out.size()), nullptr, nullptr));
  }
  // The rate counts input bytes, here two per UTF-16 unit, where the opposite direction counts
  // CP932 bytes. Compare the layer with iconv within one direction, not one direction with the
  // other.
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * wide.size() * 2));
}

void BM_IconvUtf16ToCp932(benchmark::State& state) {
  const std::u16string wide = toWide(input(static_cast<int>(state.range(0))));
  std::vector<char> out(wide.size() * 2);
  iconv_t cd = iconv_open("CP932", "UTF-16LE");
  for (auto _ : state) {
    char* in = reinterpret_cast<char*>(const_cast<char16_t*>(wide.data()));
    size_t inLeft = wide.size() * 2;
    char* o = out.data();
    size_t outLeft = out.size();
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    benchmark::DoNotOptimize(iconv(cd, &in, &inLeft, &o, &outLeft));
  }
  iconv_close(cd);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * wide.size() * 2));
}

// Argument 0: Japanese text; 1: plain ASCII.
BENCHMARK(BM_MultiByteToWideChar)->Arg(0)->Arg(1);
BENCHMARK(BM_IconvCp932ToUtf16)->Arg(0)->Arg(1);
BENCHMARK(BM_WideCharToMultiByte)->Arg(0)->Arg(1);
BENCHMARK(BM_IconvUtf16ToCp932)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
