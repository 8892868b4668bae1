// Field value editing and record conversion beside their outside peers:
// numeric edits per second beside a GnuCOBOL program doing the same
// numeric-edited MOVE in a loop (compiled at start; skipped without cobc),
// and the conversion of Shift-JIS, EUC and UCS-2 records (MB/s of source)
// beside glibc's iconv on the same text: a 32 KB text in one call, and
// records of 80 to 200 bytes converted one call a record as a run converts
// them (where what a call costs counts), EUC through the code-conversion
// front end as the PDF output registers it.
#include <benchmark/benchmark.h>
#include <zun_bench/rate_reporter.h>
#include <iconv.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "code_conversion.h"
#include "media.h"
#include "writer.h"

// Measures the engine's numeric editing and record conversion against a compiled COBOL program and
// against iconv. The engine benchmarks share the one MpOutput that output() opens on a stub
// back-end, and each sets the field, code systems or conversion routine it needs on that output
// before its loop. The sample texts all derive from shiftJis(), so engine and iconv read the same
// bytes. main runs everything through a RateReporter and then looks the rates up by benchmark name
// to print the ratios.
HINSTANCE mpModuleInstance() { return nullptr; }

namespace {

MpDeviceHead deviceBlock;
// Marks the printer as the PDF kind whatever the environment record holds, and reports success
// with 0.
int chooseFile(MpStatusContext*, DITBL* d, const DolpEnvRecord*) {
  d->printer->modelKind = MP_PRINTER_PDF;
  return 0;
}
// Hands out the one static block, so there is nothing to free and every open through this table
// shares the same block.
MpDeviceHead* openBlock(MpStatusContext*, DITBL*) { return &deviceBlock; }
const MpBackendTable kBackend = [] {
  // Value initialization leaves the entries not assigned here null or zero.
  MpBackendTable t{};
  t.chooseKind = chooseFile;
  t.open = openBlock;
  return t;
}();

std::string folder() { return std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp"; }

// One output for every benchmark.
MpOutput* output() {
  // The lambda runs on the first call only. A failed open is remembered as null too, so later
  // callers get null again and skip their benchmark instead of retrying.
  static MpOutput* o = [] {
    setenv("ZUN_MODULE_PATH", ZUN_BENCH_BIN_DIR, 1);
    const std::string env = folder() + "/mp10_edit_bench.env";
    std::ofstream(env, std::ios::binary) << "STREAM      2\r\n";
    // The back-end table has to be registered before DolpOpenEx, which is to open the output
    // through it.
    MpSetBackend(MP_BACKEND_FILE, &kBackend);
    // Static because the output stays open after this lambda returns, until the process ends.
    static MpOpenArea open{};
    static MpFeedbackArea f{};
    std::memset(&f, ' ', sizeof f);
    // Failure is reported as a pointer of value -1, not as null.
    if (DolpOpenEx(&open, &f, env.c_str(), nullptr) == reinterpret_cast<void*>(-1))
      return static_cast<MpOutput*>(nullptr);
    UINT_PTR value = 0;
    // The slot holds an integer wide enough for a pointer; it is cast back to the MpOutput below.
    mpccm_GetSlot(int(open.handleIndex), kSlotOutput, &value);
    auto* out = reinterpret_cast<MpOutput*>(value);
    PMedDef* media = pmed_NewDef();
    // Two bytes are copied: the character and its terminating zero.
    std::memcpy(media->constants.decimalPoint, ".", 2);
    std::memcpy(media->constants.digitSeparator, ",", 2);
    out->media = media;
    out->recordSwitch = 1;
    return out;
  }();
  return o;
}

// The values edited: zoned numbers of 9 digits with 2 decimals.
const char* const kValues[] = {"00012345J", "12345678{", "00000000A", "98765432R", "00000012C", "50000000}"};
// Must equal the number of entries in kValues: it bounds the index in the engine loop and is also
// the OCCURS count and the modulus in the COBOL program.
const int kValueCount = 6;
// The floating minus takes the first of seven integer places, leaving six digits before the point.
// The value 00012345J, which is -1234.51, edits to two blanks and -1,234.51.
const char kPicture[] = "----,--9.99";
const WORD kFlags = 0xD000;  // zero suppression, separators, floating sign

void BM_EngineNumericEdit(benchmark::State& state) {
  MpOutput* o = output();
  if (!o) return state.SkipWithError("open failed");
  PMedCharField field{};
  field.head.kind = 1;
  field.head.length = 9;
  field.attr.kind = 1;
  field.attr.editFlags = kFlags;
  field.attr.decimals = 2;
  // The field is bound once, outside the timing, and describes nine characters with two decimals;
  // the loop then changes only the data pointers.
  mpfchr_SetField(o, &field.head);
  o->recordLength = 9;
  int i = 0;
  for (auto _ : state) {
    // Cycles through the six values, so the rate mixes positive, negative, small and large
    // numbers. record and fieldData move together because the field is the whole record.
    o->record = reinterpret_cast<const BYTE*>(kValues[i++ % kValueCount]);
    o->fieldData = o->record;
    const BYTE* text = nullptr;
    DWORD length = 0;
    benchmark::DoNotOptimize(mpcwr214_edadr(&o->ownStatus, o, &text, &length));
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EngineNumericEdit);

// The program moves each value to the edited field `count` times in all.
std::string cobolProgram() {
  // Writes and compiles the program on the first call only. An empty string stands for a missing
  // compiler or a failed compilation, and that result is kept as well.
  static const std::string program = [] {
    if (std::system("command -v cobc >/dev/null 2>&1") != 0) return std::string();
    const std::string source = folder() + "/mp10_edit_bench.cob", binary = folder() + "/mp10_edit_bench";
    std::ofstream out(source);
    out << "IDENTIFICATION DIVISION.\nPROGRAM-ID. EDITS.\nDATA DIVISION.\nWORKING-STORAGE SECTION.\n"
           "01 COUNT-X PIC 9(9) COMP.\n01 I PIC 9(9) COMP.\n01 K PIC 9(4) COMP.\n01 VALS.\n";
    for (const char* v : kValues) out << "  05 FILLER PIC X(9) VALUE \"" << v << "\".\n";
    // The table redefines the literals' bytes as signed numbers with two implied decimals, so the
    // same zoned characters are read as in the engine's benchmark, without conversion beforehand.
    out << "01 VTAB REDEFINES VALS.\n  05 V PIC S9(7)V99 OCCURS " << kValueCount << ".\n"
        << "01 E PIC " << kPicture << ".\n01 ARG PIC X(12).\nPROCEDURE DIVISION.\n"
        << "    ACCEPT ARG FROM COMMAND-LINE\n    MOVE FUNCTION NUMVAL(ARG) TO COUNT-X\n"
        << "    PERFORM VARYING I FROM 1 BY 1 UNTIL I > COUNT-X\n"
        << "      COMPUTE K = FUNCTION MOD(I, " << kValueCount << ") + 1\n      MOVE V(K) TO E\n    END-PERFORM\n"
        << "    DISPLAY E\n    STOP RUN.\n";
    // Closing flushes the source to disk before cobc, a separate process, reads it.
    out.close();
    // The values carry their sign in the last character, where J is a negative 1 and { a positive
    // 0; the EBCDIC sign option makes the program read them that way.
    const std::string compile = "cobc -free -x -O2 -fsign=EBCDIC -o '" + binary + "' '" + source + "' >/dev/null 2>&1";
    return std::system(compile.c_str()) == 0 ? binary : std::string();
  }();
  return program;
}

void BM_CobolNumericEdit(benchmark::State& state) {
  const std::string program = cobolProgram();
  if (program.empty()) return state.SkipWithError("cobc is not installed");
  const long count = 2000000;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    std::system(("'" + program + "' " + std::to_string(count) + " >/dev/null").c_str());
    // The work happens in a child process, so wall-clock time is reported by hand. It includes
    // starting the process, which is spread over two million moves.
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.SetItemsProcessed(state.iterations() * count);
}
// The fixed count and manual time become part of the reported name, which main must spell the same
// way.
BENCHMARK(BM_CobolNumericEdit)->UseManualTime()->Iterations(3);

// About 32 KB of Shift-JIS: kanji mixed with ASCII.
const std::string& shiftJis() {
  static const std::string text = [] {
    std::string t;
    for (unsigned lead = 0x89; lead <= 0x97 && t.size() < 32000; ++lead)
      for (unsigned trail = 0x40; trail <= 0xFC && t.size() < 32000; ++trail) {
        // 0x7F is not a trail byte in Shift-JIS.
        if (trail == 0x7F) continue;
        t += char(lead);
        t += char(trail);
        // One lead byte gives 188 two-byte characters and 48 insertions of four ASCII bytes, 568
        // bytes together.
        if (trail % 4 == 0) t += "ab1 ";
      }
    return t;
  }();
  return text;
}

std::string throughIconv(const std::string& text, const char* to, const char* from) {
  iconv_t cd = iconv_open(to, from);
  // Four times the source is ample: the widest growth among the conversions used here is one ASCII
  // byte becoming two bytes of UTF-16.
  std::string out(text.size() * 4, '\0');
  char* in = const_cast<char*>(text.data());
  char* o = out.data();
  size_t inLeft = text.size(), outLeft = out.size();
  iconv(cd, &in, &inLeft, &o, &outLeft);
  iconv_close(cd);
  // iconv lowers outLeft by what it wrote, so the difference is the result's length. Four ASCII
  // bytes into UTF-16BE start with 16 bytes of room, leave 8 and give 8.
  out.resize(out.size() - outLeft);
  return out;
}

// The code-conversion front end's EUC routine: glibc's iconv into UCS-2BE.
LONG eucRoutine(void* descriptor, const BYTE** in, DWORD* inLeft, BYTE** out, DWORD* outLeft) {
  char* from = reinterpret_cast<char*>(const_cast<BYTE*>(*in));
  char* to = reinterpret_cast<char*>(*out);
  // iconv counts in size_t while the caller's counters are DWORD, so it works on local copies that
  // are narrowed and written back afterwards, also when it fails.
  size_t a = *inLeft, b = *outLeft;
  const size_t r = iconv(static_cast<iconv_t>(descriptor), &from, &a, &to, &b);
  *in = reinterpret_cast<const BYTE*>(from);
  *out = reinterpret_cast<BYTE*>(to);
  *inLeft = DWORD(a);
  *outLeft = DWORD(b);
  // iconv's count of irreversible conversions is dropped; the caller sees only 0 or -1.
  return r == size_t(-1) ? -1 : 0;
}

// One source code under test. The position in kRecords is the benchmark argument and also indexes
// recordText and shortRecords, so their orders must agree.
struct Record {
  const char* name;
  BYTE codeSystem;
  const char* iconvName;
};
// UCS-2 records come big-endian, the byte order the PDF output reads them in.
const Record kRecords[] = {{"Shift-JIS", 1, "CP932"}, {"EUC", 2, "EUC-JP"}, {"UCS-2", 16, "UTF-16BE"}};

const std::string& recordText(int i) {
  static const std::string texts[3] = {shiftJis(), throughIconv(shiftJis(), "EUC-JP", "CP932"),
                                       throughIconv(shiftJis(), "UTF-16BE", "CP932")};
  return texts[i];
}

// Records of each code into the PDF output's code (extended Unicode); UCS-2
// records into the system code.
void BM_EngineConversion(benchmark::State& state) {
  MpOutput* o = output();
  if (!o) return state.SkipWithError("open failed");
  const Record& r = kRecords[state.range(0)];
  // Opened once and left open, because the module keeps it registered beyond this call.
  static iconv_t euc = iconv_open("UCS-2BE", "EUC-JP");
  ExMpCodRegAdrIconv(o->module, euc, 0x10005, eucRoutine);
  // The output and its device both hold the code systems. They are set in both places before
  // mpfcd_SetCnvRecs, since an earlier benchmark may have left another pair.
  o->codeSystems[0] = o->device->recordCodeSystem = r.codeSystem;
  o->codeSystems[1] = o->device->outputCodeSystem = 16;
  mpfcd_SetCnvRecs(o);
  const std::string& text = recordText(int(state.range(0)));
  const int dataKind = r.codeSystem == 16 ? 1 : 0;
  for (auto _ : state) {
    LONG n = 0;
    int error = 0;
    // UCS-2 is already the output's code, so those records are measured going the other way, into
    // the system code.
    if (r.codeSystem == 16)
      mpfcd_RecToSys(o, dataKind, reinterpret_cast<const BYTE*>(text.data()), LONG(text.size()), &n, nullptr, &error);
    else
      mpfcd_RecToOut(o, dataKind, reinterpret_cast<const BYTE*>(text.data()), LONG(text.size()), &n, nullptr, &error,
                     0);
    benchmark::DoNotOptimize(n);
  }
  state.SetLabel(r.name);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_EngineConversion)->Arg(0)->Arg(1)->Arg(2);

void BM_IconvConversion(benchmark::State& state) {
  const Record& r = kRecords[state.range(0)];
  const std::string& text = recordText(int(state.range(0)));
  // Mirrors the engine's direction: UCS-2 goes to Shift-JIS, the other two go to Unicode.
  const char* to = r.codeSystem == 16 ? "CP932" : "UTF-16LE";
  iconv_t cd = iconv_open(to, r.iconvName);
  std::string out(text.size() * 4, '\0');
  for (auto _ : state) {
    // iconv advances its pointers and counters, so they are set afresh for each pass over the
    // text.
    char* in = const_cast<char*>(text.data());
    char* o = out.data();
    size_t inLeft = text.size(), outLeft = out.size();
    // A call without input puts the descriptor back into its initial state before the next pass.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    benchmark::DoNotOptimize(iconv(cd, &in, &inLeft, &o, &outLeft));
  }
  iconv_close(cd);
  state.SetLabel(r.name);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_IconvConversion)->Arg(0)->Arg(1)->Arg(2);

// The front end's EUC to UCS-2 descriptor, as the PDF output opens and
// registers it; null without the module.
struct FrontEnd {
  // Has the same signature as eucRoutine, so either can be registered with ExMpCodRegAdrIconv.
  LONG (*conv)(void*, const BYTE**, DWORD*, BYTE**, DWORD*) = nullptr;
  void* eucToUcs2 = nullptr;
};
const FrontEnd& frontEnd() {
  static const FrontEnd f = [] {
    FrontEnd x;
    // The module is not unloaded, since conv and the descriptor are used as long as the process
    // runs.
    HMODULE m = LoadLibraryA("Q9TVICNV");
    if (!m) return x;
    // Through void*, the form a symbol's address has before it is called.
    auto open = reinterpret_cast<void* (*)(const char*, const char*)>(
        reinterpret_cast<void*>(GetProcAddress(m, "iconv_open")));
    x.conv = reinterpret_cast<decltype(x.conv)>(reinterpret_cast<void*>(GetProcAddress(m, "iconv")));
    void* d = open ? open("UCS2", "u90") : nullptr;
    // The -1 of a refused open becomes null, so one null check covers a missing module, a missing
    // iconv_open and a refused conversion.
    x.eucToUcs2 = d == reinterpret_cast<void*>(-1) ? nullptr : d;
    return x;
  }();
  return f;
}

// Records of 80 to 200 bytes cut from the text at whole characters, in the
// code of kRecords[i].
const std::vector<std::string>& shortRecords(int i) {
  static const std::array<std::vector<std::string>, 3> records = [] {
    std::vector<std::string> sjis;
    const std::string& text = shiftJis();
    for (size_t at = 0, n = 0; at < text.size(); ++n) {
      // The target lengths run 80, 117, 154, 191, 107 and so on, staying between 80 and 200; the
      // last record takes what is left.
      size_t end = std::min(text.size(), at + 80 + (n * 37) % 121);
      // Walks from a character boundary, two bytes for a lead byte and one otherwise, so a trail
      // byte is never taken for a lead. A record can pass its target by one byte: the second aims
      // at 117 and gets 118.
      size_t cut = at;
      while (cut < end) cut += (BYTE(text[cut]) >= 0x81 && BYTE(text[cut]) <= 0x9F) || BYTE(text[cut]) >= 0xE0 ? 2 : 1;
      if (cut > text.size()) cut -= 2;
      sjis.push_back(text.substr(at, cut - at));
      at = cut;
    }
    std::vector<std::string> euc, ucs2;
    for (const std::string& r : sjis) {
      // Each record is converted by itself, so record n holds the same characters in all three
      // codes.
      euc.push_back(throughIconv(r, "EUC-JP", "CP932"));
      ucs2.push_back(throughIconv(r, "UTF-16BE", "CP932"));
    }
    return std::array<std::vector<std::string>, 3>{sjis, euc, ucs2};
  }();
  return records[i];
}

int64_t bytesOf(const std::vector<std::string>& records) {
  int64_t n = 0;
  for (const std::string& r : records) n += int64_t(r.size());
  return n;
}

void BM_EngineRecords(benchmark::State& state) {
  MpOutput* o = output();
  if (!o) return state.SkipWithError("open failed");
  const Record& r = kRecords[state.range(0)];
  const FrontEnd& f = frontEnd();
  // Checked for each code, so without the module the Shift-JIS and UCS-2 runs are skipped as well.
  if (!f.eucToUcs2) return state.SkipWithError("no code-conversion front end");
  ExMpCodRegAdrIconv(o->module, f.eucToUcs2, 0x10005, f.conv);
  o->codeSystems[0] = o->device->recordCodeSystem = r.codeSystem;
  o->codeSystems[1] = o->device->outputCodeSystem = 16;
  mpfcd_SetCnvRecs(o);
  const std::vector<std::string>& records = shortRecords(int(state.range(0)));
  const int dataKind = r.codeSystem == 16 ? 1 : 0;
  for (auto _ : state) {
    // One iteration converts the whole set, which is why the totals below multiply by
    // bytesOf(records).
    for (const std::string& text : records) {
      LONG n = 0;
      int error = 0;
      if (r.codeSystem == 16)
        mpfcd_RecToSys(o, dataKind, reinterpret_cast<const BYTE*>(text.data()), LONG(text.size()), &n, nullptr,
                       &error);
      else
        mpfcd_RecToOut(o, dataKind, reinterpret_cast<const BYTE*>(text.data()), LONG(text.size()), &n, nullptr,
                       &error, 0);
      benchmark::DoNotOptimize(n);
    }
  }
  state.SetLabel(r.name);
  state.SetBytesProcessed(int64_t(state.iterations()) * bytesOf(records));
  state.SetItemsProcessed(int64_t(state.iterations()) * bytesOf(records));
}
BENCHMARK(BM_EngineRecords)->Name("ours/records")->Arg(0)->Arg(1)->Arg(2);

void BM_IconvRecords(benchmark::State& state) {
  const Record& r = kRecords[state.range(0)];
  const std::vector<std::string>& records = shortRecords(int(state.range(0)));
  const char* to = r.codeSystem == 16 ? "CP932" : "UTF-16LE";
  iconv_t cd = iconv_open(to, r.iconvName);
  // Room enough for any record: about 200 source bytes at most double in UTF-16.
  std::string out(1024, '\0');
  for (auto _ : state) {
    for (const std::string& text : records) {
      char* in = const_cast<char*>(text.data());
      char* o = out.data();
      size_t inLeft = text.size(), outLeft = out.size();
      benchmark::DoNotOptimize(iconv(cd, &in, &inLeft, &o, &outLeft));
    }
  }
  iconv_close(cd);
  state.SetLabel(r.name);
  state.SetBytesProcessed(int64_t(state.iterations()) * bytesOf(records));
  state.SetItemsProcessed(int64_t(state.iterations()) * bytesOf(records));
}
BENCHMARK(BM_IconvRecords)->Name("iconv/records")->Arg(0)->Arg(1)->Arg(2);

}  // namespace

// The rates beside their peers' (items are edits, or record bytes for the
// conversions): above 1 the engine is faster.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // The reporter compares items per second, which is why the conversions report their bytes as
  // items too.
  RateReporter reporter("items_per_second");
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  // The names must match the registered ones, including the suffixes added for arguments, fixed
  // iterations and manual time.
  std::printf("numeric edits / GnuCOBOL's numeric-edited moves: %.2f\n",
              reporter.ratio("BM_EngineNumericEdit", "BM_CobolNumericEdit/iterations:3/manual_time"));
  for (int i = 0; i < 3; ++i)
    std::printf("%s text / iconv: %.2f; records of 80 to 200 bytes, a call each / iconv: %.2f (goal: at least 2)\n",
                kRecords[i].name,
                reporter.ratio("BM_EngineConversion/" + std::to_string(i), "BM_IconvConversion/" + std::to_string(i)),
                reporter.ratio("ours/records/" + std::to_string(i), "iconv/records/" + std::to_string(i)));
  return 0;
}
