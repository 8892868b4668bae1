// Character control on the recording back-end's fixed metrics: the layout
// modes, automatic size, the full-width correction and the runs by font,
// each case computed from the layout arithmetic by hand (size 100: a
// full-width cell of 1,000, a half-width one of 500, at 600 dpi).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "device_commands.h"
#include "engine_output.h"
#include "recording_backend.h"
#include "w32spool/w32spool.h"
#include "writer.h"

namespace {

namespace fs = std::filesystem;

class CharControl : public ::testing::Test {
 protected:
  void SetUp() override {
    o_ = openTestOutput("chars.env", &open_, &feedback_, &handle_);
    ASSERT_NE(o_, nullptr) << std::string(feedback_.returnCode, 2);
    d_ = o_->device;
    b_ = o_->deviceBlock;
    ASSERT_NE(b_, nullptr);
    MpPrintState& p = b_->print;
    p.dbSize = p.sbSize = 100;
    p.dbPitch = 1000;
    p.sbPitch = 500;
    p.spacingMarks = 0;
    p.decorationMarks = 0;
    p.baselineOffset = 0;
    p.lineMarks = 0;
  }
  void TearDown() override {
    MpFeedbackArea f;
    std::memset(&f, ' ', sizeof f);
    DolpCloseEx(handle_, &f);
  }

  // Writes `text` at x 1,000 in a field of `width` with the layout flags;
  // the runs the back-end received.
  std::vector<RecordedRun> write(const std::string& text, LONG width, BYTE flags, int* result = nullptr) {
    backend_.clear();
    b_->currentX = 1000;
    b_->currentY = 2000;
    b_->print.fieldWidth = width;
    b_->print.decorationMarks = flags;
    MpCharTable* t = nullptr;
    MpStatusContext* s = &o_->ownStatus;
    EXPECT_EQ(mpfchr001_setcharctltbl(s, d_, b_, reinterpret_cast<const BYTE*>(text.data()), DWORD(text.size()), &t),
              0);
    const int r = mpfchr100_devwrtmain(s, d_, b_, t);
    if (result)
      *result = r;
    else
      EXPECT_EQ(r, 0);
    return backend_.runs();
  }

  RecordingBackend backend_;
  MpOpenArea open_{};
  MpFeedbackArea feedback_{};
  void* handle_ = nullptr;
  MpOutput* o_ = nullptr;
  DITBL* d_ = nullptr;
  MpDeviceHead* b_ = nullptr;
};

struct Placed {
  std::string text;
  LONG startX;
  std::vector<LONG> advances;
};
std::vector<Placed> simple(const std::vector<RecordedRun>& runs) {
  std::vector<Placed> out;
  for (const RecordedRun& r : runs) out.push_back({r.text, r.startX, r.advances});
  return out;
}
bool operator==(const Placed& a, const Placed& b) {
  return a.text == b.text && a.startX == b.startX && a.advances == b.advances;
}
void PrintTo(const Placed& r, std::ostream* os) {
  *os << "{\"" << r.text << "\" at " << r.startX << ":";
  for (LONG a : r.advances) *os << " " << a;
  *os << "}";
}

const std::string kKanji = "\x8a\xbf\x8e\x9a\x8a\xbf";  // three full-width characters

TEST_F(CharControl, LayoutModesPlaceTheLineByTheirArithmetic) {
  struct Case {
    const char* name;
    std::string text;
    LONG width;
    BYTE flags;
    std::vector<Placed> runs;
  };
  const Case cases[] = {
      {"left", "ABC", 5000, 0, {{"ABC", 1000, {500, 500, 500}}}},
      {"left, cut at the width", "ABCDEF", 1600, 0, {{"ABC", 1000, {500, 500, 500}}}},
      {"right", "ABC", 5000, 0x01, {{"ABC", 4500, {500, 500, 500}}}},
      {"right, the last ones that fit", "ABCDEF", 1600, 0x01, {{"DEF", 1100, {500, 500, 500}}}},
      {"centred", "ABC", 5000, 0x04, {{"ABC", 2750, {500, 500, 500}}}},
      // A character narrower than its cell stands in its middle.
      {"equal pitch", "ABCD", 4000, 0x08, {{"ABCD", 1250, {1000, 1000, 1000, 1000}}}},
      {"even distribution", "ABCD", 5000, 0x10, {{"ABCD", 1000, {1500, 1500, 1500, 500}}}},
      {"even distribution, squeezed",
       "ABCDEFGHIJ",
       3200,
       0x10,
       {{"ABCDEFGHIJ", 1000, {300, 300, 300, 300, 300, 300, 300, 300, 300, 500}}}},
      {"even distribution of one", "A", 5000, 0x10, {{"A", 1000, {500}}}},
      {"runs by font",
       "AB" + kKanji.substr(0, 4) + "C",
       9000,
       0,
       {{"AB", 1000, {500, 500}}, {kKanji.substr(0, 4), 2000, {1000, 1000}}, {"C", 4000, {500}}}},
      {"empty", "", 5000, 0, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(simple(write(c.text, c.width, c.flags)), c.runs) << c.name;
  // The device block's x moves to the end of the written text.
  write("ABC", 5000, 0x01);
  EXPECT_EQ(b_->currentX, 6000);
}

TEST_F(CharControl, ProportionalTextTakesTheBackEndsWidths) {
  b_->print.spacingMarks = 0x01;
  EXPECT_EQ(simple(write("Aim", 5000, 0)), (std::vector<Placed>{{"Aim", 1000, {500, 250, 750}}}));
  EXPECT_EQ(simple(write("Aim", 5000, 0x01)), (std::vector<Placed>{{"Aim", 4500, {500, 250, 750}}}));
}

TEST_F(CharControl, EqualPitchNarrowerThanItsCharactersGivesPitchOne) {
  write("ABCD", 3, 0x08);
  const MpCharTable* t = d_->charTable;
  for (DWORD i = 0; i < t->count; ++i) EXPECT_EQ(t->entries[i].advance, 1) << i;
}

TEST_F(CharControl, AutomaticSizeLowersThePercentageUntilTheTextFits) {
  // Ten half-width characters of 500 in 4,000: 80 % fits at once.
  const std::vector<RecordedRun> runs = write("ABCDEFGHIJ", 4000, 0x02);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].reductionPercent, 80);
  EXPECT_EQ(runs[0].advances, std::vector<LONG>(10, 400));
  // 3,900 needs 78 %: 390 each, 3,900.
  const std::vector<RecordedRun> tighter = write("ABCDEFGHIJ", 3900, 0x02);
  ASSERT_EQ(tighter.size(), 1u);
  EXPECT_EQ(tighter[0].reductionPercent, 78);
  // A text that fits keeps its size.
  const std::vector<RecordedRun> fits = write("ABC", 4000, 0x02);
  ASSERT_EQ(fits.size(), 1u);
  EXPECT_EQ(fits[0].reductionPercent, 0);
  EXPECT_EQ(fits[0].advances, (std::vector<LONG>{500, 500, 500}));
}

TEST_F(CharControl, TheFullWidthCorrectionTakesAPixelWhenTheLineWouldNotFit) {
  // Size 100 at 600 dpi: a cell of 83 dots against two halves of 42, so one
  // pixel (12 units) comes off each full-width character when needed.
  ASSERT_EQ(o_->printer->resolutionX, 600);
  struct Case {
    BYTE mode;
    LONG width;
    std::vector<LONG> advances;
  };
  for (const Case& c : {Case{0, 2970, {988, 988, 988}}, Case{0, 3000, {1000, 1000, 1000}},
                        Case{1, 3000, {988, 988, 988}}, Case{2, 2970, {1000, 1000}}}) {
    d_->widthCorrectionMode = c.mode;
    const std::vector<RecordedRun> runs = write(kKanji, c.width, 0);
    ASSERT_EQ(runs.size(), 1u) << int(c.mode);
    EXPECT_EQ(runs[0].advances, c.advances) << int(c.mode) << " " << c.width;
  }
  // Without a resolution there is no correction (and no division by it).
  d_->widthCorrectionMode = 1;
  o_->printer->resolutionX = 0;
  const std::vector<RecordedRun> runs = write(kKanji, 3000, 0);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].advances, (std::vector<LONG>{1000, 1000, 1000}));
  d_->widthCorrectionMode = 0;
}

TEST_F(CharControl, EscapesOfOtherKindsWriteRunsOfTheirOwn) {
  // Two extended-Unicode characters (kind 0x21), one escape of kind 2, one
  // of kind 0x21 again.
  const std::string text = std::string("\xFF\x21\x22\x4E\xFF\x21\x57\x5B\xFF\x02\x8A\xBF\xFF\x21\x22\x4E", 16);
  const std::vector<RecordedRun> runs = write(text, 9000, 0);
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].text, text.substr(0, 8));
  EXPECT_EQ(runs[1].text, text.substr(8, 4));
  EXPECT_EQ(runs[1].startX, 3000);
  EXPECT_EQ(runs[2].text, text.substr(12, 4));
}

// Turned text (90, 180, 270 degrees) turns each run's start and baseline
// about the field origin (1,000, 2,000); the ruled lines under it turn with
// it. A rotated font puts the characters in the middle of the field's line.
TEST_F(CharControl, TurnedTextTurnsAboutTheFieldOrigin) {
  b_->print.baselineOffset = 800;
  struct Point {
    LONG x, y;
    bool operator==(const Point&) const = default;
  };
  struct Case {
    BYTE rotation;
    Point first, second;  // "A" at (1,000, 2,800), the kanji at (1,500, 2,800) unturned
  };
  const Case cases[] = {
      {0, {1000, 2800}, {1500, 2800}},
      {1, {1800, 2000}, {1800, 1500}},
      {2, {1000, 1200}, {500, 1200}},
      {3, {200, 2000}, {200, 2500}},
  };
  for (const Case& c : cases) {
    b_->print.textRotation = c.rotation;
    const std::vector<RecordedRun> runs = write("A" + kKanji.substr(0, 2), 9000, 0);
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ((Point{runs[0].startX, runs[0].baselineY}), c.first) << int(c.rotation);
    EXPECT_EQ((Point{runs[1].startX, runs[1].baselineY}), c.second) << int(c.rotation);
  }
  // The underline of "AB": horizontal from (x0, y) to (x1, y) unturned, the
  // same points turned by 90 degrees.
  const auto rule = [&](BYTE rotation) {
    b_->print.textRotation = rotation;
    b_->print.lineMarks = 0x01;
    write("AB", 9000, 0);
    const std::vector<std::vector<BYTE>> blocks = backend_.blocks();
    EXPECT_EQ(blocks.size(), 1u);
    std::vector<LONG> points;
    for (size_t at = 48; !blocks.empty() && at < 64; at += 4)
      points.push_back(LONG(DWORD(blocks[0][at]) | DWORD(blocks[0][at + 1]) << 8 | DWORD(blocks[0][at + 2]) << 16 |
                            DWORD(blocks[0][at + 3]) << 24));
    return points;
  };
  const std::vector<LONG> flat = rule(0), turned = rule(1);
  ASSERT_EQ(flat.size(), 4u);
  ASSERT_EQ(flat[1], flat[3]);
  EXPECT_EQ(turned, (std::vector<LONG>{1000 + flat[1] - 2000, 2000 - (flat[0] - 1000), 1000 + flat[3] - 2000,
                                       2000 - (flat[2] - 1000)}));
  b_->print.lineMarks = 0;
  b_->print.textRotation = 0;
  // A rotated double-byte font: the baseline at the line's middle less half
  // the characters' height.
  b_->print.baselineOffset = 1200;
  b_->print.textKind = 1;
  b_->print.dbRotation = 1;
  const std::vector<RecordedRun> runs = write(kKanji.substr(0, 2), 9000, 0);
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].baselineY, 2000 + 600 - d_->charTable->fullWidth.height / 2);
  EXPECT_NE(d_->charTable->fullWidth.height, 0);
  b_->print.dbRotation = 0;
}

TEST_F(CharControl, TheTableGrowsAndIsNeverShrunk) {
  ASSERT_NE(d_->charTable, nullptr);
  EXPECT_EQ(d_->charTable->capacity, 4096u);  // made at open
  const std::string longText(5000, 'A');
  write(longText, 5000 * 500, 0);
  EXPECT_EQ(d_->charTable->capacity, 5000u);
  EXPECT_EQ(d_->charTable->count, 5000u);
  write("AB", 5000, 0);
  EXPECT_EQ(d_->charTable->capacity, 5000u);
}

TEST(StreamMetrics, CellsFollowSizesModesMagnificationAndPercentages) {
  struct Case {
    const char* name;
    BYTE layout, enlarge, factors[2], widthScale, heightScale;
    LONG dbWidth, dbHeight, dbPitch, sbWidth, sbHeight, sbPitch;
  };
  const Case cases[] = {
      {"plain", 0, 0, {0, 0}, 0, 0, 100, 100, 1000, 50, 100, 500},
      {"width 50 %", 0, 0, {0, 0}, 50, 0, 50, 100, 1000, 25, 100, 500},
      {"height 50 %", 0, 0, {0, 0}, 0, 50, 100, 50, 1000, 50, 50, 500},
      {"doubled width", 0x10, 0, {0, 0}, 0, 0, 200, 100, 2000, 100, 100, 1000},
      {"doubled height", 0x20, 0, {0, 0}, 0, 0, 100, 200, 1000, 50, 200, 500},
      {"doubled both", 0x30, 0, {0, 0}, 0, 0, 200, 200, 2000, 100, 200, 1000},
      {"halved", 0x01, 0, {0, 0}, 0, 0, 50, 100, 500, 25, 100, 250},
      {"magnified 3 x 2, modes cleared", 0x30, 0x80, {3, 2}, 0, 0, 300, 200, 3000, 150, 200, 1500},
  };
  for (const Case& c : cases) {
    MpDeviceHead b{};
    b.print.dbSize = b.print.sbSize = 10;
    b.print.dbPitch = 1000;
    b.print.sbPitch = 500;
    b.print.dbLayout = b.print.sbLayout = c.layout;
    b.print.dbEnlarge = b.print.sbEnlarge = c.enlarge;
    std::memcpy(b.print.dbFactors, c.factors, 2);
    std::memcpy(b.print.sbFactors, c.factors, 2);
    b.print.widthScale = c.widthScale;
    b.print.heightScale = c.heightScale;
    MpCharTable t{};
    mpfcm_StmCharInfo(nullptr, &b, &t);
    EXPECT_EQ(t.fullWidth.width, c.dbWidth) << c.name;
    EXPECT_EQ(t.fullWidth.height, c.dbHeight) << c.name;
    EXPECT_EQ(t.fullWidth.pitch, c.dbPitch) << c.name;
    EXPECT_EQ(t.halfWidth.width, c.sbWidth) << c.name;
    EXPECT_EQ(t.halfWidth.height, c.sbHeight) << c.name;
    EXPECT_EQ(t.halfWidth.pitch, c.sbPitch) << c.name;
  }
}

}  // namespace

// ---- positions judged by pdftotext ---------------------------------------------

namespace {

std::string toolOutput(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  pclose(p);
  return out;
}

// A word of pdftotext -bbox: its box in points.
struct Word {
  double xMin, yMin, xMax, yMax;
  std::string text;
};
std::vector<Word> words(const std::string& html) {
  std::vector<Word> out;
  for (size_t at = html.find("<word "); at != std::string::npos; at = html.find("<word ", at + 1)) {
    Word w{};
    char text[256] = {};
    if (std::sscanf(html.c_str() + at, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\">%255[^<]", &w.xMin,
                    &w.yMin, &w.xMax, &w.yMax, text) == 5) {
      w.text = text;
      out.push_back(w);
    }
  }
  return out;
}

}  // namespace

// The built-in tables hold their texts in the output code, one character an
// entry: the Shift-JIS of Python's cp932 codec on a Shift-JIS output. The
// environment's lists leave out half-width and full-width blanks.
TEST_F(CharControl, CharacterTablesHoldTheirTextsWithoutBlanks) {
  const std::string python = toolOutput(
      "/usr/bin/python3 -c \"import sys; "
      "[sys.stdout.write(t.encode('cp932').hex() + '\\n') for t in "
      "('\\u3002\\u3001\\uff61\\uff64\\uff0e\\uff0c,.', "
      "'\\u301d\\u301f\\u2018\\u2019\\u201c\\u201d\\u3014\\u3015\\uff08\\uff09\\u300a\\u300b\\uff3b\\uff3d"
      "\\u3008\\u3009\\u300c\\u300d\\u300e\\u300f\\uff5b\\uff5d\\u3010\\u3011\\u3001\\u3002\\uff0c\\uff0e"
      "\\uff01\\uff1a\\uff1b\\uff1f')]\"");
  ASSERT_FALSE(python.empty());
  const std::string hanging = python.substr(0, python.find('\n'));
  const std::string compressible = python.substr(python.find('\n') + 1, python.rfind('\n') - python.find('\n') - 1);
  o_->codeSystems[1] = 1;
  mpccm_SetCharTables(&o_->ownStatus, o_, 0);
  const auto hex = [](const auto& list) {
    std::string out;
    char two[3];
    for (WORD i = 0; i < list.head.count; ++i)
      for (BYTE k = 0; k < list.entries[i].kind; ++k) {
        std::snprintf(two, sizeof two, "%02x", list.entries[i].bytes[k]);
        out += two;
      }
    return out;
  };
  const MpBreakTables& t = d_->breakTables;
  EXPECT_EQ(t.hanging.head.count, 8);
  EXPECT_EQ(hex(t.hanging), hanging);
  EXPECT_EQ(t.compressible.head.count, 32);
  EXPECT_EQ(hex(t.compressible), compressible);
  // "ぁ ぃ　ぅ" and "ー": the blanks are left out.
  std::strcpy(o_->environment->breakTextA, "\x82\x9f \x82\xa1\x81\x40\x82\xa3");
  std::strcpy(o_->environment->breakTextB, "\x81\x5b");
  mpccm_SetCharTables(&o_->ownStatus, o_, 2);
  EXPECT_EQ(hex(t.environmentA), "829f82a182a3");
  EXPECT_EQ(t.environmentA.head.maximum, 100);
  EXPECT_EQ(hex(t.environmentB), "815b");
  o_->environment->breakTextB[0] = 0;
  mpccm_SetCharTables(&o_->ownStatus, o_, 2);
  EXPECT_EQ(t.environmentB.head.count, 0);
  // The forms of the media record stream give no lists of their own.
  mpccm_SetCharTables(&o_->ownStatus, o_, 1);
  EXPECT_EQ(t.formA.head.count, 0);
  EXPECT_EQ(t.formA.head.maximum, 255);
}

// Each run the back-end receives (left, right-aligned, centred and
// equal-pitch fields and the two lines of a rectangle field), drawn at its
// start x and baseline on a page of the layer's PDF printer (1,200 dpi: 6
// units a dot), lands where
// pdftotext finds its word: xMin = x / 100 and yMax less the face's descent
// = baseline / 100, in points.
TEST_F(CharControl, RunsLandWherePdftotextFindsThem) {
  if (toolOutput("command -v pdftotext").empty()) GTEST_SKIP() << "pdftotext is not installed";
  const std::string descent = toolOutput(
      "/usr/bin/python3 -c \"from fontTools.ttLib import TTFont; "
      "f = TTFont('/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf'); "
      "print(-f['hhea'].descent / f['head'].unitsPerEm)\" 2>/dev/null");
  if (descent.empty()) GTEST_SKIP() << "fontTools or the IPA Gothic font is missing";
  const double descentRatio = std::stod(descent);

  struct Field {
    const char* text;
    BYTE flags;
    LONG y;
  };
  b_->print.sbPitch = 600;
  std::vector<RecordedRun> runs;
  for (const Field& f :
       {Field{"LEFT", 0, 12000}, Field{"RGHT", 0x01, 24000}, Field{"CNTR", 0x04, 36000}, Field{"EQUL", 0x08, 48000}}) {
    b_->print.fieldWidth = 12000;
    const std::vector<RecordedRun> r = write(f.text, 12000, f.flags);
    ASSERT_EQ(r.size(), 1u) << f.text;
    RecordedRun run = r[0];
    run.baselineY = f.y;  // one field a line
    runs.push_back(run);
  }
  // Characters of width 500 in cells of 600: each stands in its cell's
  // middle, right-aligned ones at its end.
  EXPECT_EQ(runs[0].startX, 1000 + 50);
  EXPECT_EQ(runs[1].startX, 1000 + 12000 - 2400 + 100);
  EXPECT_EQ(runs[2].startX, 1000 + 4800 + 50);
  // A rectangle field of two lines (box width 2,200 with margins of 100:
  // four characters a line), at its own baselines.
  b_->print.sbPitch = 500;
  MpRectSettings& box = b_->print.rect;
  box = MpRectSettings{};
  box.heights[0] = box.heights[1] = box.heights[2] = 3000;
  box.width = 2200;
  box.linePitch = 1000;
  box.topMargin = 50;
  box.leftMargin = box.rightMargin = 100;
  d_->widthCorrectionMode = 2;
  const std::vector<RecordedRun> lines = write("ABCDEFGH", 0, 0x20);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].text, "ABCD");
  EXPECT_EQ(lines[1].text, "EFGH");
  EXPECT_EQ(lines[1].baselineY - lines[0].baselineY, 1000);
  runs.insert(runs.end(), lines.begin(), lines.end());

  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Layout PDF", 0,
                            nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExA(key, "Port", 0, REG_SZ, reinterpret_cast<const BYTE*>("PDF:"), 5);
  const char* resolutions = "1200";
  RegSetValueExA(key, "Resolutions", 0, REG_SZ, reinterpret_cast<const BYTE*>(resolutions), 5);
  RegCloseKey(key);
  HDC dc = CreateDCA(nullptr, "Layout PDF", nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  ASSERT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 1200);
  const LONG offsetX = GetDeviceCaps(dc, PHYSICALOFFSETX), offsetY = GetDeviceCaps(dc, PHYSICALOFFSETY);
  const char* tmp = std::getenv("TMPDIR");
  const std::string pdf = std::string(tmp ? tmp : "/tmp") + "/mp10_runs_" + std::to_string(getpid()) + ".pdf";
  DOCINFOA info{sizeof(DOCINFOA), "runs", pdf.c_str(), nullptr, 0};
  ASSERT_GT(StartDocA(dc, &info), 0);
  ASSERT_GT(StartPage(dc), 0);
  HFONT font = CreateFontA(-176, 0, 0, 0, FW_NORMAL, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0, 0, 0, "IPAGothic");
  HGDIOBJ old = SelectObject(dc, font);
  SetTextAlign(dc, TA_BASELINE | TA_LEFT);
  for (const RecordedRun& r : runs)
    TextOutA(dc, (r.startX + 3) / 6 - offsetX, (r.baselineY + 3) / 6 - offsetY, r.text.c_str(), int(r.text.size()));
  SelectObject(dc, old);
  DeleteObject(font);
  ASSERT_GT(EndPage(dc), 0);
  ASSERT_GT(EndDoc(dc), 0);
  DeleteDC(dc);

  const std::vector<Word> found = words(toolOutput("pdftotext -bbox '" + pdf + "' - 2>/dev/null"));
  const double size = 176.0 * 72 / 1200;  // the face's size in points
  for (const RecordedRun& r : runs) {
    SCOPED_TRACE(r.text);
    const auto w = std::find_if(found.begin(), found.end(), [&](const Word& x) { return x.text == r.text; });
    ASSERT_NE(w, found.end());
    // Within 0.05 point (half a device dot at 1,200 dpi is 0.03).
    EXPECT_NEAR(w->xMin, r.startX / 100.0, 0.05);
    EXPECT_NEAR(w->yMax - descentRatio * size, r.baselineY / 100.0, 0.05);
  }
  EXPECT_NE(toolOutput("pdffonts '" + pdf + "' 2>/dev/null").find("IPAGothic"), std::string::npos);
  std::remove(pdf.c_str());
}

// ---- rectangle fields ----------------------------------------------------------
// A box at (1,000, 2,000) with margins of 100 left and right and 50 on top:
// lines of 2,000 (four half-width or two full-width characters at size 100
// before the right margin's 100), the first baseline at 2,050 + the ascent.
namespace {

struct Line {
  std::string text;
  LONG startX, baselineY;
  std::vector<LONG> advances;
  BYTE percent;
};
bool operator==(const Line& a, const Line& b) {
  return a.text == b.text && a.startX == b.startX && a.baselineY == b.baselineY && a.advances == b.advances &&
         a.percent == b.percent;
}
void PrintTo(const Line& r, std::ostream* os) {
  *os << "{\"" << r.text << "\" at " << r.startX << "," << r.baselineY << " %" << int(r.percent) << ":";
  for (LONG a : r.advances) *os << " " << a;
  *os << "}";
}

// Shift-JIS characters of the line-break cases.
const std::string kA = "\x82\xa0", kI = "\x82\xa2", kU = "\x82\xa4", kE = "\x82\xa6";  // あいうえ
const std::string kStop = "\x81\x42", kOpen = "\x81\x75", kClose = "\x81\x76";         // 。「」

template <WORD N>
void fillList(MpBreakList<N>& list, std::initializer_list<std::string> characters) {
  list.head = {N, 0, 0, {}};
  for (const std::string& c : characters) {
    MpBreakEntry& e = list.entries[list.head.count++];
    e = {};
    e.kind = BYTE(c.size() == 1 ? 1 : c.size() == 2 ? 2 : 3);
    std::memcpy(e.bytes, c.data(), c.size());
  }
}

class RectField : public CharControl {
 protected:
  void SetUp() override {
    CharControl::SetUp();
    d_->widthCorrectionMode = 2;
    MpRectSettings& r = b_->print.rect;
    r = MpRectSettings{};
    r.heights[0] = 3000;
    r.heights[1] = 2500;
    r.heights[2] = 4000;
    r.width = 2200;
    r.linePitch = 1000;
    r.topMargin = 50;
    r.leftMargin = r.rightMargin = 100;
    r.overflowAmount = &overflow_;
    b_->print.textKind = 2;
  }
  MpRectSettings& rect() { return b_->print.rect; }

  std::vector<Line> lay(const std::string& text, int* result = nullptr) {
    overflow_ = -1;
    write(text, 0, 0x20, result);
    std::vector<Line> out;
    for (const RecordedRun& r : backend_.runs())
      out.push_back({r.text, r.startX, r.baselineY, r.advances, r.reductionPercent});
    return out;
  }
  LONG overflow_ = -1;
};

std::vector<LONG> times(size_t n, LONG v) { return std::vector<LONG>(n, v); }

TEST_F(RectField, OverflowModesReportAndReduce) {
  struct Case {
    const char* name;
    BYTE boxFlags;
    std::vector<Line> lines;
    LONG overflow;
  };
  const std::vector<LONG> four = times(4, 500);
  const Case cases[] = {
      {"mode 0 cuts at the box", 0x00, {{"ABCD", 1100, 2850, four, 0}, {"EFGH", 1100, 3850, four, 0}}, -1},
      // Three lines need 0 + 3 x 1,000 + 50: 550 past the second height.
      {"mode 8, second height", 0x08, {{"ABCD", 1100, 2850, four, 0}, {"EFGH", 1100, 3850, four, 0}}, 550},
      {"mode 8, third height",
       0x09,
       {{"ABCD", 1100, 2850, four, 0}, {"EFGH", 1100, 3850, four, 0}, {"IJ", 1100, 4850, times(2, 500), 0}},
       50},
      // The pitches are at their lowest; the size trial finds 98 percent:
      // line pitch 980 (three lines), half-width pitch 490.
      {"mode 4 reduces the size",
       0x04,
       {{"ABCD", 1100, 2834, times(4, 490), 98},
        {"EFGH", 1100, 3814, times(4, 490), 98},
        {"IJ", 1100, 4794, times(2, 490), 98}},
       50},
      // Against the second height: 81 percent, line pitch 810.
      {"mode 12 reports, then reduces",
       0x0C,
       {{"ABCD", 1100, 2698, times(4, 405), 81},
        {"EFGH", 1100, 3508, times(4, 405), 81},
        {"IJ", 1100, 4318, times(2, 405), 81}},
       550},
  };
  for (const Case& c : cases) {
    rect().boxFlags = c.boxFlags;
    EXPECT_EQ(lay("ABCDEFGHIJ"), c.lines) << c.name;
    EXPECT_EQ(overflow_, c.overflow) << c.name;
  }
  // The page keeps its largest overflow until the next page.
  EXPECT_EQ(d_->pageOverflow, 550);
  ASSERT_EQ(mpccm231_pgskp(&o_->ownStatus, o_), 0);
  EXPECT_EQ(d_->pageOverflow, 0);
  // Sizes and pitches are back after the reduced field.
  EXPECT_EQ(b_->print.sbPitch, 500);
  EXPECT_EQ(d_->charTable->reductionPercent, 0);
  // Report mode fails with the status the device table holds.
  rect().boxFlags = 0x08;
  d_->failOnOverflow = 1;
  d_->overflowStatus = MpStatusWord('8', '8', 0xb3, 0x00);
  int result = 0;
  lay("ABCDEFGHIJ", &result);
  EXPECT_EQ(result, -1);
  EXPECT_EQ(o_->ownStatus.status, d_->overflowStatus);
}

TEST_F(RectField, TheSizeTrialStopsAtThreePoints) {
  // Size 100 (1/720 inch) gives 30 percent at the lowest; forty characters
  // fit nowhere: one line of 2,000 / 150 at 30 percent is written.
  rect().boxFlags = 0x04;
  rect().heights[0] = 400;
  const std::vector<Line> lines = lay(std::string(40, 'A'));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], (Line{std::string(13, 'A'), 1100, 2050 + 240, times(13, 150), 30}));
}

TEST_F(RectField, PitchTrialsFollowBoxBitOne) {
  // One line of pitch 1,500 at a half-width pitch of 600 holds three.
  rect().linePitch = 1500;
  b_->print.sbPitch = 600;
  rect().boxFlags = 0x04;  // character pitches first: 500 puts four on the line
  EXPECT_EQ(lay("ABCD"), (std::vector<Line>{{"ABCD", 1100, 2850, times(4, 500), 0}}));
  // Line pitch first: 1,475 is the largest that gives two lines; the
  // characters of 500 stand in the middle of their cells of 600.
  rect().boxFlags = 0x06;
  EXPECT_EQ(lay("ABCD"),
            (std::vector<Line>{{"ABC", 1150, 2850, times(3, 600), 0}, {"D", 1150, 2850 + 1475, {600}, 0}}));
}

TEST_F(RectField, ZeroPitchesAndSizesNeverDivideByZero) {
  // A line pitch of 0 is the larger character height.
  rect().linePitch = 0;
  EXPECT_EQ(lay("ABCDEF"),
            (std::vector<Line>{{"ABCD", 1100, 2850, times(4, 500), 0}, {"EF", 1100, 3850, times(2, 500), 0}}));
  // A size of 0 skips the size trial.
  b_->print.dbSize = b_->print.sbSize = 0;
  rect().boxFlags = 0x04;
  int result = -1;
  lay("ABCDEF", &result);
  EXPECT_EQ(result, 0);
}

TEST_F(RectField, LineBreakRules) {
  b_->print.textKind = 1;
  rect().width = 4100;  // three full-width characters, a right margin of one
  rect().rightMargin = 1000;
  MpBreakTables& k = d_->breakTables;
  struct Case {
    const char* name;
    BYTE breakFlags;
    std::function<void()> lists;
    std::string text;
    std::vector<std::string> lines;
  };
  const auto none = [] {};
  const Case cases[] = {
      {"a short text needs no rule", 0, none, kA + kI, {kA + kI}},
      {"hanging into the right margin",
       0x20,
       [&] { fillList(k.hanging, {kStop}); },
       kA + kI + kU + kStop + kE,
       {kA + kI + kU + kStop, kE}},
      {"hanging not asked for",
       0,
       [&] { fillList(k.hanging, {kStop}); },
       kA + kI + kU + kStop + kE,
       {kA + kI + kU, kStop + kE}},
      {"push-out before a must-not-start character",
       0,
       [&] { fillList(k.environmentA, {kStop}); },
       kA + kI + kU + kStop + kE,
       {kA + kI, kU + kStop + kE}},
      {"push-out after a must-not-end character",
       0,
       [&] { fillList(k.environmentB, {kOpen}); },
       kA + kI + kOpen + kU + kE,
       {kA + kI, kOpen + kU + kE}},
      {"the form's list in place of the environment's",
       0x10,
       [&] {
         fillList(k.environmentA, {kStop});
         fillList(k.formA, {kE});
       },
       kA + kI + kU + kE,
       {kA + kI, kU + kE}},
      {"a form list of count 0 falls back",
       0x10,
       [&] {
         fillList(k.environmentA, {kE});
         fillList(k.formA, {});
       },
       kA + kI + kU + kE,
       {kA + kI, kU + kE}},
      {"a line that would empty keeps its characters",
       0,
       [&] { fillList(k.environmentA, {kA}); },
       kA + kA + kA + kA,
       {kA + kA + kA, kA}},
  };
  for (const Case& c : cases) {
    std::memset(&k, 0, sizeof k);
    c.lists();
    rect().breakFlags = c.breakFlags;
    std::vector<std::string> texts;
    for (const Line& l : lay(c.text)) texts.push_back(l.text);
    EXPECT_EQ(texts, c.lines) << c.name;
  }
}

TEST_F(RectField, JustifiedAndCentredLines) {
  // Justified: widths of 1,500 spread over 2,000 with gaps of 250; the
  // trailing space goes.
  rect().breakFlags = 0x04;
  EXPECT_EQ(lay("ABC "), (std::vector<Line>{{"ABC", 1100, 2850, {750, 750, 500}, 0}}));
  // Centred: one line of 1,000 in a room of 2,950 moves down by 975.
  rect().breakFlags = 0;
  rect().verticalAlign = 2;
  EXPECT_EQ(lay("AB"), (std::vector<Line>{{"AB", 1100, 2850 + 975, times(2, 500), 0}}));
}

TEST_F(RectField, TheCorrectionModeOfTheMeasuringPass) {
  // At 600 dpi a full-width cell of size 100 loses a pixel of 12: three
  // characters of 988 fit on a line of 2,990, three of 1,000 do not.
  d_->widthCorrectionMode = 0;
  b_->print.textKind = 1;
  rect().width = 3190;
  const std::string text = kA + kA + kA + kA + kA + kA;
  // With an overflow mode the pass starts again with the correction on
  // every line.
  rect().boxFlags = 0x08;
  EXPECT_EQ(lay(text), (std::vector<Line>{{kA + kA + kA, 1100, 2850, times(3, 988), 0},
                                          {kA + kA + kA, 1100, 3850, times(3, 988), 0}}));
  EXPECT_EQ(overflow_, 0);
  // Without one the mode becomes "never" for the writing pass.
  rect().boxFlags = 0;
  EXPECT_EQ(lay(text),
            (std::vector<Line>{{kA + kA, 1100, 2850, times(2, 1000), 0}, {kA + kA, 1100, 3850, times(2, 1000), 0}}));
  EXPECT_EQ(d_->widthCorrectionMode, 0);  // restored after the field
}

TEST_F(RectField, WordWrapMovesWholeWords) {
  rect().breakFlags = 0x80;
  std::vector<std::string> texts;
  for (const Line& l : lay("AB CDEF")) texts.push_back(l.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"AB ", "CDEF"}));
  texts.clear();
  for (const Line& l : lay("ABCDEFGH")) texts.push_back(l.text);  // a word that starts the line is cut
  EXPECT_EQ(texts, (std::vector<std::string>{"ABCD", "EFGH"}));
}

TEST_F(RectField, CompressionPullsMustNotStartCharactersBack) {
  d_->compressLineStarts = 1;
  MpBreakTables& k = d_->breakTables;
  std::memset(&k, 0, sizeof k);
  // Fixed pitch: 39 + 1 half-width characters of 500 on a line of 19,500
  // fit at 97 percent.
  fillList(k.environmentA, {")"});
  rect().width = 19700;
  const std::vector<Line> fixed = lay(std::string(39, 'A') + ")BC");
  ASSERT_EQ(fixed.size(), 2u);
  EXPECT_EQ(fixed[0], (Line{std::string(39, 'A') + ")", 1100, 2850, times(40, 485), 0}));
  EXPECT_EQ(fixed[1].text, "BC");
  // Proportional: four compressible characters of 1,000 and a shortfall of
  // 1,000 start at 75 percent, which fits: they are written reduced.
  b_->print.spacingMarks = 0x01;
  b_->print.textKind = 1;
  fillList(k.environmentA, {kStop});
  fillList(k.compressible, {kOpen, kClose});
  rect().width = 5200;
  const std::vector<Line> prop = lay(kOpen + kClose + kOpen + kClose + kA + kStop + kI);
  EXPECT_EQ(prop, (std::vector<Line>{{kOpen + kClose + kOpen + kClose, 1100, 2850, times(4, 750), 75},
                                     {kA + kStop, 4100, 2850, times(2, 1000), 0},
                                     {kI, 1100, 3850, {1000}, 0}}));
}

// The ruled lines drawn: thickness, y, x0 and x1.
struct Rule {
  LONG thickness, y, x0, x1;
  bool operator==(const Rule&) const = default;
};
void PrintTo(const Rule& r, std::ostream* os) {
  *os << "{" << r.thickness << " at " << r.y << " from " << r.x0 << " to " << r.x1 << "}";
}
LONG le32At(const std::vector<BYTE>& b, size_t at) {
  return LONG(DWORD(b[at]) | DWORD(b[at + 1]) << 8 | DWORD(b[at + 2]) << 16 | DWORD(b[at + 3]) << 24);
}

TEST_F(RectField, StrikeOutAndUnderlineGeometry) {
  // Half-width size 100: thickness 100 x 30 / 105 = 28; the characters'
  // bottom at 2,850 + 200, their middle 5 + 500 above it.
  struct Case {
    const char* name;
    BYTE marks, underlineOffset;
    std::string text;
    std::vector<Rule> rules;
  };
  const Case cases[] = {
      {"one strike-out line", 0x04, 0, "AB", {{28, 2545, 1100, 2100}}},
      {"two strike-out lines", 0x08, 0, "AB", {{28, 2545 - 83, 1100, 2100}, {28, 2545 + 83, 1100, 2100}}},
      {"spaces are not struck", 0x40, 0, " AB ", {{28, 2545, 1600, 2600}}},
      {"underline", 0x01, 0, "AB", {{30, 3065, 1100, 2100}}},
      {"thick underline", 0x02, 0, "AB", {{57, 3078, 1100, 2100}}},
      {"underline at the device's offset", 0x01, 10, "AB", {{30, 3100, 1100, 2100}}},
      {"blank lines get none", 0x05, 0, "  ", {}},
  };
  for (const Case& c : cases) {
    b_->print.lineMarks = c.marks;
    d_->underlineOffset = c.underlineOffset;
    lay(c.text);
    std::vector<Rule> rules;
    for (const std::vector<BYTE>& b : backend_.blocks())
      rules.push_back({le32At(b, 4), le32At(b, 52), le32At(b, 48), le32At(b, 56)});
    EXPECT_EQ(rules, c.rules) << c.name;
  }
  // A strike-out above the top of the page fails.
  b_->print.lineMarks = 0x04;
  backend_.clear();
  b_->print.fieldWidth = 5000;
  b_->print.decorationMarks = 0;
  b_->currentY = -3000;
  MpCharTable* t = nullptr;
  ASSERT_EQ(mpfchr001_setcharctltbl(&o_->ownStatus, d_, b_, reinterpret_cast<const BYTE*>("AB"), 2, &t), 0);
  EXPECT_EQ(mpfchr100_devwrtmain(&o_->ownStatus, d_, b_, t), -1);
}

TEST_F(RectField, GlyphFileCharactersAdvanceAndDrawNothing) {
  b_->print.glyphFileField = 1;
  b_->print.lineMarks = 0x05;
  EXPECT_EQ(lay(kA + kI), std::vector<Line>{});
  EXPECT_EQ(b_->currentX, 1100 + 2000);
  EXPECT_TRUE(backend_.blocks().empty());
  b_->print.glyphFileField = 0;
}

}  // namespace
