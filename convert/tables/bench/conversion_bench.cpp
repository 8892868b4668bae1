// MB/s of Shift-JIS to EUC, Shift-JIS (code page 932 form) to UTF-8 and EUC
// to JIS through the front end, beside the C library's iconv converting the
// same 10 MB text in the same process, each run opening its descriptor,
// converting in one call and closing it; and of the routines that no outside
// tool has a pair for (into the single-byte codes, into and out of VUD) on
// the same text. The text is Japanese manual pages (manpages-ja); the
// program runs on a fresh home of its own.
#include <benchmark/benchmark.h>
#include <iconv.h>
#include <stdlib.h>
#include <zlib.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "joq.h"
#include "w32base/w32base.h"

namespace {

constexpr std::size_t kTextBytes = 10u << 20;

// The C library's conversion of a whole text; empty when it stops on any of it.
std::string glibcConvert(const char* to, const char* from, const std::string& in) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  std::string out(in.size() * 4 + 16, '\0');
  char* ip = const_cast<char*>(in.data());
  size_t il = in.size();
  char* op = out.data();
  size_t ol = out.size();
  const bool whole = iconv(cd, &ip, &il, &op, &ol) != static_cast<size_t>(-1) &&
                     iconv(cd, nullptr, nullptr, &op, &ol) != static_cast<size_t>(-1);
  iconv_close(cd);
  if (!whole) return {};
  out.resize(out.size() - ol);
  return out;
}

struct FrontEnd {
  joq_iconv_open_fn open = nullptr;
  joq_iconv_fn conv = nullptr;
  joq_iconv_close_fn close = nullptr;
};

const FrontEnd& frontEnd() {
  static const FrontEnd f = [] {
    HMODULE m = LoadLibraryA("Q9TVICNV");
    FrontEnd x;
    auto proc = [&](const char* name) { return reinterpret_cast<void (*)()>(GetProcAddress(m, name)); };
    x.open = reinterpret_cast<joq_iconv_open_fn>(proc("iconv_open"));
    x.conv = reinterpret_cast<joq_iconv_fn>(proc("iconv"));
    x.close = reinterpret_cast<joq_iconv_close_fn>(proc("iconv_close"));
    return x;
  }();
  return f;
}

// The output of one whole conversion through the front end.
std::string frontEndConvert(const char* to, const char* from, const std::string& in) {
  const FrontEnd& f = frontEnd();
  if (!f.open) return {};
  joqdesc cd = f.open(to, from);
  if (cd == JOQ_NO_DESC) return {};
  std::string out(in.size() * 4 + 16, '\0');
  const BYTE* ip = reinterpret_cast<const BYTE*>(in.data());
  DWORD il = static_cast<DWORD>(in.size());
  BYTE* op = reinterpret_cast<BYTE*>(out.data());
  DWORD ol = static_cast<DWORD>(out.size());
  f.conv(cd, &ip, &il, &op, &ol);
  f.conv(cd, nullptr, nullptr, &op, &ol);
  f.close(cd);
  out.resize(out.size() - ol);
  return out;
}

// Japanese text of the installed manual pages (manpages-ja), UTF-8.
std::vector<std::string> manualLines() {
  std::vector<std::string> lines;
  std::size_t bytes = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::recursive_directory_iterator("/usr/share/man/ja", ec)) {
    if (bytes >= 2 * kTextBytes) break;
    if (!entry.is_regular_file() || entry.path().extension() != ".gz") continue;
    gzFile f = gzopen(entry.path().c_str(), "rb");
    if (!f) continue;
    char buffer[4096];
    while (gzgets(f, buffer, sizeof buffer)) {
      lines.emplace_back(buffer);
      bytes += lines.back().size();
    }
    gzclose(f);
  }
  return lines;
}

// The text, whole lines of it, so that no character is cut at its end: the
// manual pages' lines that Shift-JIS, code page 932 and EUC hold alike, in
// Shift-JIS and EUC as the C library writes them, in JIS and VUD as the
// front end does; the manual pages are read in again until the text is long
// enough.
const std::string& text(const char* code) {
  static const std::string sjis = [] {
    std::vector<std::string> kept;
    for (const std::string& line : manualLines()) {
      const std::string s = glibcConvert("SHIFT_JIS", "UTF-8", line);
      if (s.empty() || glibcConvert("CP932", "UTF-8", line) != s) continue;
      const std::string euc = glibcConvert("EUC-JP", "SHIFT_JIS", s);
      if (euc.empty() || glibcConvert("ISO-2022-JP-3", "EUC-JP", euc).empty()) continue;
      kept.push_back(s);
    }
    std::string s;
    while (!kept.empty() && s.size() < kTextBytes)
      for (const std::string& line : kept) s += line;
    return s;
  }();
  static const std::string euc = glibcConvert("EUC-JP", "SHIFT_JIS", sjis);
  if (std::strcmp(code, "EUC") == 0) return euc;
  if (std::strcmp(code, "JIS") == 0) {
    static const std::string jis = frontEndConvert("JISKANA", "UJIS", euc);
    return jis;
  }
  if (std::strcmp(code, "VUD") == 0) {
    static const std::string vud = frontEndConvert("VUDAUGJAPANESE", "SJIS", sjis);
    return vud;
  }
  return sjis;
}

// Each run opens a descriptor, converts the whole text in one call and
// closes it, as a program converting a file does; the opening counts.
void ours(benchmark::State& state, const char* to, const char* from, const char* input) {
  const FrontEnd& f = frontEnd();
  if (!f.open) return state.SkipWithError("no front end");
  const std::string& in = text(input);
  std::vector<BYTE> out(in.size() * 4 + 16);
  for (auto _ : state) {
    joqdesc cd = f.open(to, from);
    if (cd == JOQ_NO_DESC) return state.SkipWithError("pair not opened");
    const BYTE* ip = reinterpret_cast<const BYTE*>(in.data());
    DWORD il = static_cast<DWORD>(in.size());
    BYTE* op = out.data();
    DWORD ol = static_cast<DWORD>(out.size());
    if (f.conv(cd, &ip, &il, &op, &ol) < 0) return state.SkipWithError("conversion failed");
    f.conv(cd, nullptr, nullptr, &op, &ol);
    f.close(cd);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

void glibc(benchmark::State& state, const char* to, const char* from, const char* input) {
  const std::string& in = text(input);
  std::vector<char> out(in.size() * 4 + 16);
  for (auto _ : state) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return state.SkipWithError("pair not opened");
    char* ip = const_cast<char*>(in.data());
    size_t il = in.size();
    char* op = out.data();
    size_t ol = out.size();
    if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1)) return state.SkipWithError("conversion failed");
    iconv(cd, nullptr, nullptr, &op, &ol);
    iconv_close(cd);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}

BENCHMARK_CAPTURE(ours, SjisToEuc, "UJIS", "SJIS", "SJIS")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(glibc, SjisToEuc, "EUC-JP", "SHIFT_JIS", "SJIS")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ours, SjisToUtf8, "UTF8", "SJISMS", "SJIS")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(glibc, SjisToUtf8, "UTF-8", "CP932", "SJIS")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ours, EucToJis, "JISKANA", "UJIS", "EUC")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(glibc, EucToJis, "ISO-2022-JP-3", "EUC-JP", "EUC")->Unit(benchmark::kMillisecond);
// The routines without an outside counterpart.
BENCHMARK_CAPTURE(ours, SjisToJis8, "JIS8", "SJIS", "SJIS")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ours, EucToJis8, "JIS8", "UJIS", "EUC")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ours, JisToJis8, "JIS8", "JISKANA", "JIS")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ours, SjisToVud, "VUDAUGJAPANESE", "SJIS", "SJIS")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ours, EucToVud, "VUDAUGJAPANESE", "UJIS", "EUC")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ours, JisToVud, "VUDAUGJAPANESE", "JISKANA", "JIS")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ours, VudToSjis, "SJIS", "VUDAUGJAPANESE", "VUD")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ours, VudToEuc, "UJIS", "VUDAUGJAPANESE", "VUD")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ours, VudToJis, "JISKANA", "VUDAUGJAPANESE", "VUD")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(ours, VudToAscii, "ASCII", "VUDAUGJAPANESE", "VUD")->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  // A home of its own, so that the front end reads default settings and the
  // user's home stays untouched.
  char home[] = "/tmp/joqbenchXXXXXX";
  if (!mkdtemp(home)) return 1;
  setenv("ZUN_HOME", home, 1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(home);
  return 0;
}
