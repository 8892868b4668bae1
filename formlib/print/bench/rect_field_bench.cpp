// The layout of a 1,000-character rectangle field (Japanese text with
// line-break lists, hanging and word wrap, on fixed metrics) beside ICU's
// line-break iterator finding the breaks of the same text and filling lines
// of the same width. The ratio of the two times is printed at the end.
#include <benchmark/benchmark.h>
#include <iconv.h>
#include <unicode/brkiter.h>
#include <unicode/unistr.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>

#include "char_layout.h"
#include "writer.h"

// Times the engine's text layout against a simple line filler built on ICU. field() opens one
// output on a stub back-end that draws nothing, sets its rectangle and break lists, and keeps it
// for the whole process. engineLayout and icuLayout then work on the same text and the same usable
// line width. After the registered benchmarks, main times 2000 runs of each itself to get the
// printed ratio.
HINSTANCE mpModuleInstance() { return nullptr; }

namespace {

// A line holds 40000 / 1000 = 40 full-width or 80 half-width characters.
constexpr LONG kFull = 1000, kHalf = 500, kLineWidth = 40000;

// Static storage that openBlock hands out; one block is enough because field() opens a single
// output.
MpDeviceHead deviceBlock;
int chooseFile(MpStatusContext*, DITBL* d, const DolpEnvRecord*) {
  d->printer->modelKind = MP_PRINTER_PDF;
  return 0;
}
MpDeviceHead* openBlock(MpStatusContext*, DITBL*) { return &deviceBlock; }
void cellSize(DITBL*, MpDeviceHead*, MpCharTable* t) {
  // A reduction of 0 counts as 100 percent. At 50 percent the first two values become 500 for full
  // width and 250 for half width, while the others stay unscaled.
  const LONG percent = t->reductionPercent ? t->reductionPercent : 100;
  t->fullWidth = {kFull * percent / 100, kFull * percent / 100, kFull, 800, 200, 100};
  t->halfWidth = {kHalf * percent / 100, kHalf * percent / 100, kFull, 800, 200, 100};
}
int runWrite(MpStatusContext*, DITBL*, MpDeviceHead*, MpCharTable* t) {
  // Reading the line count keeps the result in use without drawing anything.
  benchmark::DoNotOptimize(t->lineCount);
  return 0;
}
const MpTextRoutines kText = {cellSize, nullptr, runWrite, nullptr, nullptr, nullptr};
// Both tables are filled by position, so the entries must stay in the order of the struct members;
// null marks entries this bench does not supply.
const MpBackendTable kBackend = {chooseFile, openBlock, nullptr, nullptr, nullptr,
                                 nullptr,    nullptr,   nullptr, &kText,  nullptr, nullptr, nullptr};

// Shift-JIS text: sentences of kana and kanji with punctuation, brackets
// and alphanumeric words.
std::string fieldText() {
  // A hex escape runs on through any following hex digits. It ends before "report" because r is
  // not one; a word starting with a to f there would be swallowed by the escape.
  const std::string sentence =
      "\x82\xb1\x82\xea\x82\xcd\x81\x75\x93\xfa\x96\x7b\x8c\xea\x81\x76\x82\xcc\x95\xb6\x8f\xcd\x82\xc5\x82\xb7"
      "\x81\x42\x8d\xa1\x93\xfa\x82\xcd\x81\x41report engine 2026 \x82\xf0\x8e\x8e\x82\xb7\x81\x42";
  // Characters take at most two bytes, so 2000 bytes are enough for the 1,000 characters cut
  // below.
  std::string text;
  while (text.size() < 2000) text += sentence;
  // Cut at a whole character near 1,000 characters.
  std::string out;
  DWORD characters = 0;
  for (size_t i = 0; i < text.size() && characters < 1000; ++characters) {
    const BYTE c = BYTE(text[i]);
    // The lead byte decides the length: 0x82 takes two bytes, the letter r (0x72) takes one.
    // Stepping this way never splits a pair.
    const size_t n = (c >= 0x81 && c <= 0x9f) || (c >= 0xe0 && c <= 0xfc) ? 2 : 1;
    out.append(text, i, n);
    i += n;
  }
  return out;
}

// Resets the list and appends the given characters, storing the byte length (1 or 2 here) as the
// kind. The count is not compared with N, so callers must pass at most N characters.
template <WORD N>
void fillList(MpBreakList<N>& list, std::initializer_list<const char*> characters) {
  list.head = {N, 0, 0, {}};
  for (const char* c : characters) {
    MpBreakEntry& e = list.entries[list.head.count++];
    e = {};
    e.kind = BYTE(std::strlen(c));
    std::memcpy(e.bytes, c, std::strlen(c));
  }
}

// A null output means that the open failed; the users of the output test for it first.
struct Field {
  MpOutput* output = nullptr;
  std::string text = fieldText();
};

Field& field() {
  // Runs once, on first use. A failed open is remembered as well, so later calls do not try again.
  static Field f = [] {
    Field made;
    setenv("ZUN_MODULE_PATH", ZUN_BENCH_BIN_DIR, 1);
    const char* tmp = std::getenv("TMPDIR");
    const std::string env = std::string(tmp ? tmp : "/tmp") + "/mp10_rect_bench.env";
    std::ofstream(env, std::ios::binary) << "STREAM      2\r\n";
    MpSetBackend(MP_BACKEND_FILE, &kBackend);
    static MpOpenArea open{};
    static MpFeedbackArea feedback{};
    std::memset(&feedback, ' ', sizeof feedback);
    if (DolpOpenEx(&open, &feedback, env.c_str(), nullptr) == reinterpret_cast<void*>(-1)) return made;
    UINT_PTR value = 0;
    // The handle's slot holds the address of the MpOutput, which lets the bench set layout state
    // directly and skip the record calls.
    mpccm_GetSlot(int(open.handleIndex), kSlotOutput, &value);
    made.output = reinterpret_cast<MpOutput*>(value);
    DITBL* d = made.output->device;
    d->widthCorrectionMode = 2;
    MpBreakTables& k = d->breakTables;
    fillList(k.environmentA, {"\x81\x42", "\x81\x41", "\x81\x76", ")", "."});
    fillList(k.environmentB, {"\x81\x75", "("});
    // The hanging characters are also in environmentA.
    fillList(k.hanging, {"\x81\x42", "\x81\x41"});
    MpPrintState& p = made.output->deviceBlock->print;
    p.dbSize = p.sbSize = 100;
    p.dbPitch = kFull;
    p.sbPitch = kHalf;
    p.decorationMarks = 0x20;
    // Cleared first, so that fields not set below are at their defaults.
    p.rect = MpRectSettings{};
    p.rect.heights[0] = p.rect.heights[1] = p.rect.heights[2] = 100000;
    // The margins take 1000 on each side, leaving 42000 - 2000 = 40000, the width the ICU side
    // fills.
    p.rect.width = kLineWidth + 2000;
    p.rect.linePitch = 1000;
    p.rect.leftMargin = p.rect.rightMargin = 1000;
    p.rect.breakFlags = 0xA0;  // hanging and word wrap
    return made;
  }();
  return f;
}

int engineLayout() {
  Field& f = field();
  MpDeviceHead* b = f.output->deviceBlock;
  // The position is put back before each run so that every layout starts from the same point.
  b->currentX = 1000;
  b->currentY = 1000;
  MpCharTable* t = nullptr;
  MpStatusContext* s = &f.output->ownStatus;
  // The first call builds the character table and the second lays it out. A negative result from
  // the first ends the run with -1.
  if (mpfchr001_setcharctltbl(s, f.output->device, b, reinterpret_cast<const BYTE*>(f.text.data()),
                              DWORD(f.text.size()), &t) < 0)
    return -1;
  return mpfchr100_devwrtmain(s, f.output->device, b, t);
}

icu::UnicodeString unicodeText() {
  const std::string& text = field().text;
  iconv_t cd = iconv_open("UTF-8", "CP932");
  // Three bytes of UTF-8 per source byte is enough even for single-byte katakana; outLeft then
  // gives the unused tail to trim.
  std::string utf8(text.size() * 3, '\0');
  char* in = const_cast<char*>(text.data());
  char* out = utf8.data();
  size_t inLeft = text.size(), outLeft = utf8.size();
  iconv(cd, &in, &inLeft, &out, &outLeft);
  iconv_close(cd);
  utf8.resize(utf8.size() - outLeft);
  return icu::UnicodeString::fromUTF8(utf8);
}

// The peer: ICU's line breaks, lines filled greedily with the same widths.
int icuLayout(icu::BreakIterator* breaks, const icu::UnicodeString& text) {
  breaks->setText(text);
  int lines = 1;
  LONG used = 0, word = 0;
  int32_t previous = breaks->first();
  for (int32_t at = breaks->next(); at != icu::BreakIterator::DONE; previous = at, at = breaks->next()) {
    word = 0;
    // Widths go by code: units below 0x100 count as half width, the rest as full.
    for (int32_t i = previous; i < at; ++i) word += text.charAt(i) < 0x100 ? kHalf : kFull;
    // With 39500 used, a word of 1000 would reach 40500 and opens a new line; a sum of exactly
    // 40000 still fits. A word wider than a line is not split.
    if (used + word > kLineWidth) {
      ++lines;
      used = 0;
    }
    used += word;
  }
  return lines;
}

void BM_EngineRectangleField(benchmark::State& state) {
  // This first call also opens the output outside the timed loop.
  if (!field().output) {
    state.SkipWithError("no output");
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(engineLayout());
  // Items are characters, 1,000 per field as cut in fieldText, so the two item rates compare
  // directly.
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_EngineRectangleField);

void BM_IcuLineBreaks(benchmark::State& state) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> breaks(icu::BreakIterator::createLineInstance(icu::Locale::getJapan(), status));
  // Conversion happens once here, while setText inside icuLayout is part of the timed work.
  const icu::UnicodeString text = unicodeText();
  for (auto _ : state) benchmark::DoNotOptimize(icuLayout(breaks.get(), text));
  state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_IcuLineBreaks);

// Seconds for `n` runs of `f`.
template <typename F>
double timed(int n, F&& f) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < n; ++i) f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // engineLayout dereferences the output, so without one there is no ratio to compute.
  if (!field().output) return 1;
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::BreakIterator> breaks(icu::BreakIterator::createLineInstance(icu::Locale::getJapan(), status));
  const icu::UnicodeString text = unicodeText();
  const double engine = timed(2000, [] { benchmark::DoNotOptimize(engineLayout()); });
  const double icu = timed(2000, [&] { benchmark::DoNotOptimize(icuLayout(breaks.get(), text)); });
  // This is a ratio of times, so below 1 means the engine is faster. A total of 0.5 seconds over
  // 2000 runs prints as 250 us.
  std::printf("rectangle field layout / ICU line breaks: %.2f (engine %.1f us, ICU %.1f us per field)\n", engine / icu,
              engine / 2000 * 1e6, icu / 2000 * 1e6);
  return 0;
}
