// MB/s of the built-in kanji conversions (Shift-JIS to EUC and back, and
// Shift-JIS to VUD, all mixed text) beside the C library's iconv on the
// same 4 MB business-form text.
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <string>
#include <vector>

#include "kanji/kanji.h"
#include "w32base/w32base.h"

namespace {

// Measures each conversion over one text that is built once and kept, so that building it stays
// outside the timed loops. The Shift-JIS text comes from a repeated UTF-8 line, and the EUC text
// is made from it, so both directions work on the same characters. runBuiltIn and runGlibc each
// reuse one output buffer and count input bytes, which makes their rates comparable.
constexpr std::size_t kTextBytes = 4u << 20;

std::string glibcConvert(const char* to, const char* from, const std::string& in) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  std::string out(in.size() * 3 + 16, '\0');
  char* ip = const_cast<char*>(in.data());
  size_t il = in.size();
  char* op = out.data();
  size_t ol = out.size();
  iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  // iconv lowers ol by the bytes it writes, so the difference is the length produced: 100 input
  // bytes give a buffer of 316, and with 200 left over the result has 116.
  out.resize(out.size() - ol);
  return out;
}

const std::string& sjisText() {
  static const std::string text = [] {
    const std::string line = glibcConvert("SHIFT_JIS", "UTF-8",
                                          "請求書番号 A-1024 株式会社サンプル 御中 品名：ボールペン（黒）数量 120 "
                                          "ﾃﾞﾝﾋﾟｮｳ ｶﾅ 納品日 2026年12月19日 備考：至急のこと。");
    // Whole lines are appended, so no double-byte character is cut and the text may run past
    // kTextBytes by less than one line.
    std::string s;
    while (s.size() < kTextBytes) s += line;
    return s;
  }();
  return text;
}

const std::string& eucText() {
  static const std::string text = glibcConvert("EUC-JP", "SHIFT_JIS", sjisText());
  return text;
}

using Routine = LONG (*)(const BYTE*, DWORD, BYTE*, DWORD, DWORD*, WORD, BYTE, const char*, const char*, BYTE,
                         miconv_session*);

void runBuiltIn(benchmark::State& state, Routine f, const std::string& in, BYTE form) {
  std::vector<BYTE> out(in.size() * 3);
  for (auto _ : state) {
    DWORD produced = 0;
    const LONG rc = f(reinterpret_cast<const BYTE*>(in.data()), static_cast<DWORD>(in.size()), out.data(),
                      static_cast<DWORD>(out.size()), &produced, 1, form, "?", "\x81\x48", 2, nullptr);
    // Results above 0 are flags, such as a substitute written, and count as success.
    if (rc < 0) state.SkipWithError("conversion failed");
    benchmark::DoNotOptimize(produced);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

void runGlibc(benchmark::State& state, const char* to, const char* from, const std::string& in) {
  iconv_t cd = iconv_open(to, from);
  std::vector<char> out(in.size() * 3);
  for (auto _ : state) {
    // iconv moves these pointers and counts, so each pass sets them afresh.
    char* ip = const_cast<char*>(in.data());
    size_t il = in.size();
    char* op = out.data();
    size_t ol = out.size();
    // Returns the descriptor to its initial shift state; a stateful code set such as IBM930 could
    // otherwise start a pass in the state the last one ended in.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    benchmark::DoNotOptimize(iconv(cd, &ip, &il, &op, &ol));
  }
  iconv_close(cd);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

void BM_SjisToEuc(benchmark::State& s) { runBuiltIn(s, cnvkind3, sjisText(), 0x13); }
void BM_SjisToEuc_glibc(benchmark::State& s) { runGlibc(s, "EUC-JP", "SHIFT_JIS", sjisText()); }
void BM_EucToSjis(benchmark::State& s) { runBuiltIn(s, cnvkind1, eucText(), 0x13); }
void BM_EucToSjis_glibc(benchmark::State& s) { runGlibc(s, "SHIFT_JIS", "EUC-JP", eucText()); }
// Form 3 is mixed text without the 0x10 bit, which concerns EUC only.
void BM_SjisToVud(benchmark::State& s) { runBuiltIn(s, sjistoebvud, sjisText(), 3); }
void BM_SjisToEbcdic_glibc(benchmark::State& s) { runGlibc(s, "IBM930", "SHIFT_JIS", sjisText()); }

BENCHMARK(BM_SjisToEuc);
BENCHMARK(BM_SjisToEuc_glibc);
BENCHMARK(BM_EucToSjis);
BENCHMARK(BM_EucToSjis_glibc);
BENCHMARK(BM_SjisToVud);
BENCHMARK(BM_SjisToEbcdic_glibc);

}  // namespace

BENCHMARK_MAIN();
