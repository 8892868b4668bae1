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
#include "recording_backend.h"
#include "w32spool/w32spool.h"
#include "writer.h"

namespace {

namespace fs = std::filesystem;

class CharControl : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path dir = fs::path(std::getenv("ZUN_HOME")) / "drive_c" / "env";
    fs::create_directories(dir);
    std::ofstream(dir / "chars.env", std::ios::binary) << "PRTNAME     Test\r\nSTREAM      2\r\n";
    std::memset(&feedback_, ' ', sizeof feedback_);
    handle_ = DolpOpenEx(&open_, &feedback_, "C:\\env\\chars.env", nullptr);
    ASSERT_NE(handle_, reinterpret_cast<void*>(-1)) << std::string(feedback_.returnCode, 2);
    UINT_PTR value = 0;
    mpccm_GetSlot(int(open_.handleIndex), kSlotOutput, &value);
    o_ = reinterpret_cast<MpOutput*>(value);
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
      {"equal pitch", "ABCD", 4000, 0x08, {{"ABCD", 1000, {1000, 1000, 1000, 1000}}}},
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

// Each run the back-end receives, drawn at its start x and baseline on a
// page of the layer's PDF printer (600 dpi: 12 units a dot), lands where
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
  EXPECT_EQ(runs[0].startX, 1000);
  EXPECT_EQ(runs[1].startX, 1000 + 12000 - 2400);
  EXPECT_EQ(runs[2].startX, 1000 + 4800);

  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\Layout PDF", 0,
                            nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  RegSetValueExA(key, "Port", 0, REG_SZ, reinterpret_cast<const BYTE*>("PDF:"), 5);
  const char* resolutions = "600";
  RegSetValueExA(key, "Resolutions", 0, REG_SZ, reinterpret_cast<const BYTE*>(resolutions), 4);
  RegCloseKey(key);
  HDC dc = CreateDCA(nullptr, "Layout PDF", nullptr, nullptr);
  ASSERT_NE(dc, nullptr);
  ASSERT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 600);
  const LONG offsetX = GetDeviceCaps(dc, PHYSICALOFFSETX), offsetY = GetDeviceCaps(dc, PHYSICALOFFSETY);
  const char* tmp = std::getenv("TMPDIR");
  const std::string pdf = std::string(tmp ? tmp : "/tmp") + "/mp10_runs_" + std::to_string(getpid()) + ".pdf";
  DOCINFOA info{sizeof(DOCINFOA), "runs", pdf.c_str(), nullptr, 0};
  ASSERT_GT(StartDocA(dc, &info), 0);
  ASSERT_GT(StartPage(dc), 0);
  HFONT font = CreateFontA(-88, 0, 0, 0, FW_NORMAL, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0, 0, 0, "IPAGothic");
  HGDIOBJ old = SelectObject(dc, font);
  SetTextAlign(dc, TA_BASELINE | TA_LEFT);
  for (const RecordedRun& r : runs)
    TextOutA(dc, r.startX / 12 - offsetX, r.baselineY / 12 - offsetY, r.text.c_str(), int(r.text.size()));
  SelectObject(dc, old);
  DeleteObject(font);
  ASSERT_GT(EndPage(dc), 0);
  ASSERT_GT(EndDoc(dc), 0);
  DeleteDC(dc);

  const std::vector<Word> found = words(toolOutput("pdftotext -bbox '" + pdf + "' - 2>/dev/null"));
  const double size = 88.0 * 72 / 600;  // the face's size in points
  for (const RecordedRun& r : runs) {
    SCOPED_TRACE(r.text);
    const auto w = std::find_if(found.begin(), found.end(), [&](const Word& x) { return x.text == r.text; });
    ASSERT_NE(w, found.end());
    EXPECT_NEAR(w->xMin, r.startX / 100.0, 0.05);
    EXPECT_NEAR(w->yMax - descentRatio * size, r.baselineY / 100.0, 0.05);
  }
  EXPECT_NE(toolOutput("pdffonts '" + pdf + "' 2>/dev/null").find("IPAGothic"), std::string::npos);
  std::remove(pdf.c_str());
}
