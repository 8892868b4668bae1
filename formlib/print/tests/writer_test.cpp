// The record writer's rules on outputs opened through the print API: line
// arithmetic, line moves, page control and page selection, the field text
// commands and the standard write's classification.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "device_commands.h"
#include "engine_output.h"
#include "media.h"
#include "recording_backend.h"
#include "writer.h"

namespace {

namespace fs = std::filesystem;

// One command of the pending buffer: code, value, data.
struct Cmd {
  BYTE code;
  LONG value;
  std::string data;
  bool operator==(const Cmd&) const = default;
};

std::vector<Cmd> pending(MpOutput* o) {
  std::vector<Cmd> out;
  MpPrintState* state = new MpPrintState();
  for (DWORD at = 0; at < o->commandLength;) {
    MpCommand c;
    if (mpfwr_ParseCommand(o->commands + at, o->commandLength - at, state, &c) != 0) break;
    out.push_back({c.code, c.value,
                   c.data ? std::string(reinterpret_cast<const char*>(c.data), c.dataLength) : std::string()});
    at += c.size;
  }
  delete state;
  return out;
}

bool sends(const std::vector<Cmd>& cmds, BYTE code, LONG value) {
  for (const Cmd& c : cmds)
    if (c.code == code && c.value == value) return true;
  return false;
}
bool sendsCode(const std::vector<Cmd>& cmds, BYTE code) {
  for (const Cmd& c : cmds)
    if (c.code == code) return true;
  return false;
}

class Writer : public ::testing::Test {
 protected:
  void open(const std::string& environment = "") {
    o_ = openTestOutput("w.env", &open_, &feedback_, &handle_, environment);
    ASSERT_NE(o_, nullptr) << std::string(feedback_.returnCode, 2);
    s_ = &o_->ownStatus;
    mpccm_StatusReset(s_);
  }

  // A form of `lines` lines of the given heights (repeated) and one field.
  void form(WORD lines, std::vector<WORD> heights = {1200}) {
    media_ = pmed_NewDef();
    lineHeights_.resize(lines);
    for (WORD i = 0; i < lines; ++i) lineHeights_[i] = heights[i % heights.size()];
    media_->constants.lineCount = lines;
    media_->constants.columnCount = 80;
    media_->constants.linePositions = lineHeights_.empty() ? nullptr : lineHeights_.data();
    o_->media = media_;
    ASSERT_EQ(mpcdt_FormLines(s_, o_), 0);
  }

  void TearDown() override {
    if (o_) {
      o_->media = nullptr;
      o_->commandLength = 0;
      MpFeedbackArea f;
      std::memset(&f, ' ', sizeof f);
      DolpCloseEx(handle_, &f);
    }
    if (media_) {
      media_->constants.linePositions = nullptr;
      pmed_Release(media_, 0);
    }
  }

  DWORD status() const { return mpEffectiveStatus(s_); }

  RecordingBackend backend_;
  MpOpenArea open_{};
  MpFeedbackArea feedback_{};
  void* handle_ = nullptr;
  MpOutput* o_ = nullptr;
  MpStatusContext* s_ = nullptr;
  PMedDef* media_ = nullptr;
  std::vector<WORD> lineHeights_;
};

// Lines of 1200, 600 and 900: boundaries 0, 1200, 1800, 2700 (the page).
TEST_F(Writer, LineIndexHeightAndDistanceCountAcrossPages) {
  open();
  form(3, {1200, 600, 900});
  EXPECT_EQ(o_->pageLength, 2700);
  struct Case {
    LONG position;
    DWORD index;
    LONG height;
  };
  for (const Case& c : {Case{0, 0, 1200}, Case{1199, 0, 1200}, Case{1200, 1, 600}, Case{1800, 2, 900},
                        Case{2699, 2, 900}, Case{2700, 3, 1200}, Case{2700 + 1250, 4, 600},
                        Case{3 * 2700 + 1900, 11, 900}}) {
    EXPECT_EQ(mpcdt_LineIndex(o_, c.position), c.index) << c.position;
    EXPECT_EQ(mpcdt_LineHeight(o_, c.position), c.height) << c.position;
  }
  struct Distance {
    LONG position, lines, distance;
  };
  for (const Distance& d : {Distance{0, 1, 1200}, Distance{0, 3, 2700}, Distance{1800, 1, 900},
                            Distance{1800, 2, 2100}, Distance{1800, 7, 900 + 2 * 2700},
                            Distance{1200, 0, 0}}) {
    EXPECT_EQ(mpcdt_Distance(o_, d.position, d.lines), d.distance) << d.position << " " << d.lines;
  }
  EXPECT_EQ(mpcdt_RelativeDistance(o_, 1800, -1), -600);
  EXPECT_EQ(mpcdt_RelativeDistance(o_, 2700, -2), -1500);  // back onto the previous page
  EXPECT_EQ(mpcdt_RelativeDistance(o_, 2700, 2), 1800);
  o_->deviceBlock->print.fixedLinePitch = 1000;  // a fixed pitch overrides the table
  EXPECT_EQ(mpcdt_LineHeight(o_, 1800), 1000);
  EXPECT_EQ(mpcdt_Distance(o_, 1800, 3), 3000);
}

// A form of no lines never divides or loops, and a field on it is refused.
TEST_F(Writer, AnEmptyLineTableAnswersZeroAndRefusesFields) {
  open();
  form(0);
  EXPECT_EQ(mpcdt_LineIndex(o_, 5000), 0u);
  EXPECT_EQ(mpcdt_LineHeight(o_, 5000), 0);
  EXPECT_EQ(mpcdt_Distance(o_, 5000, 4), 0);
  EXPECT_EQ(mpcdt_RelativeDistance(o_, 5000, -4), 0);
  LONG distance = 0;
  EXPECT_EQ(mpcdt120_line(s_, o_, 1199, &distance), -1);
  EXPECT_EQ(status(), 0x00B03632u);
}

TEST_F(Writer, ALongFormPlacesItsLastLine) {
  open();
  form(20000);
  ASSERT_EQ(o_->pageLength, 20000 * 1200);
  LONG distance = 0;
  const int flags = mpcdt120_line(s_, o_, 20000 * 1200 - 1, &distance);
  ASSERT_EQ(flags, MP_LINE_FLUSH | MP_LINE_MOVE);
  ASSERT_EQ(mpcdt130_lndotpos(s_, o_, distance, 1), 0);
  EXPECT_EQ(o_->verticalPosition, 19999 * 1200 - 1);
  EXPECT_EQ(o_->lineIndex, 19999u);
}

// The move of a field to grid line 5 on lines of 1200: the line top, the
// baseline offset, and the bottom-placement and rounding rules.
TEST_F(Writer, LineMovesFollowBottomPlacementAndRounding) {
  struct Case {
    DWORD capabilities;
    BYTE rounding;
    int mode;
    LONG distance, position;
  };
  const Case cases[] = {{0, 0, 1, 5999, 4799},
                        {MP_CAP_BOTTOM_PLACEMENT, 0, 1, 5999, 4800},
                        {0, 0, 0, 6000, 4800},
                        {0, 1, 1, 5999, 4800},  // ((4799 + 1) x 300 / 7200) x (7200 / 300)
                        {0, 0, 1, 600, 0}};
  for (const Case& c : cases) {
    backend_.configurePrinter = [&](PRINF* p) {
      p->capabilities = c.capabilities;
      p->resolutionY = 300;
    };
    open(c.rounding ? "PRTROUND    1\r\n" : "");
    form(20);
    o_->device->printingFlags = c.rounding ? 0x02 : 0;
    PMedCharField text{};
    text.head.kind = 1;
    o_->currentField = &text.head;
    o_->environment->roundingSwitch = c.rounding;
    ASSERT_EQ(mpcdt130_lndotpos(s_, o_, c.distance, c.mode), 0);
    EXPECT_EQ(o_->verticalPosition, c.position) << c.capabilities << " " << int(c.rounding);
    EXPECT_EQ(o_->deviceBlock->print.baselineOffset, 1200);
    EXPECT_EQ(o_->deviceBlock->currentY - o_->deviceBlock->originY, c.position);
    o_->currentField = nullptr;
    TearDown();
    o_ = nullptr;
    media_ = nullptr;
  }
}

TEST_F(Writer, FieldLineChecksGiveTheirStatuses) {
  struct Case {
    const char* environment;
    BYTE controlMode;
    LONG current, position;
    int result;
    DWORD status;
  };
  const Case cases[] = {
      {"", 0, 0, -1, -1, 0x00B03631},       {"", 0, 0, 24000, -1, 0x00B03632},
      {"", 0, 6000, 1199, 7, MP_STATUS_OK}, {"", 3, 6000, 1199, -1, 0x30903739},
      {"", 0, 0, 5999, 3, MP_STATUS_OK},    {"", 0, 4799, 4799, 2, MP_STATUS_OK},
  };
  for (const Case& c : cases) {
    open(c.environment);
    form(20);
    o_->controlMode = c.controlMode;
    o_->verticalPosition = c.current;
    LONG distance = 0;
    EXPECT_EQ(mpcdt120_line(s_, o_, c.position, &distance), c.result) << c.position;
    EXPECT_EQ(status(), c.status) << c.position;
    TearDown();
    o_ = nullptr;
    media_ = nullptr;
  }
}

TEST_F(Writer, MarginKeepingMovesOrRefusesTheTopAndBottomLines) {
  open();
  form(20);
  o_->environment->marginKeep = 1;
  LONG distance = 0;
  EXPECT_EQ(mpcdt120_line(s_, o_, 1199, &distance), -1);  // above the two-line margin
  EXPECT_EQ(status(), 0x00B03631u);
  mpccm_StatusReset(s_);
  o_->groupMode = 4;
  o_->placementMode = 0x02;
  EXPECT_GT(mpcdt120_line(s_, o_, 1199, &distance), 0);  // a line-follow report group moves down
  EXPECT_EQ(o_->groupBase, 2400 - 1199);
  mpccm_StatusReset(s_);
  o_->groupBase = 0;
  EXPECT_EQ(mpcdt120_line(s_, o_, 18 * 1200, &distance), -1);
  EXPECT_EQ(status(), 0x00B03632u);
}

// Pages 2 and 3 selected: page 1 and 4 are skipped; 1000 is past the limit.
TEST_F(Writer, PageSelectionSkipsThePagesOutsideTheRange) {
  open("PRTPAGE     2-3\r\n");
  form(20);
  std::vector<int> skipped;
  for (int page = 1; page <= 4; ++page) {
    ASSERT_EQ(mpccm237_pgctl(s_, o_), 0);
    skipped.push_back(o_->device->pageSelectionSkip);
    ASSERT_EQ(mpccm231_pgskp(s_, o_), 0);
  }
  EXPECT_EQ(skipped, (std::vector<int>{1, 0, 0, 1}));
  TearDown();
  open("PRTPAGE     1-\r\n");
  form(20);
  o_->device->pageCounter = 999;
  ASSERT_EQ(mpccm237_pgctl(s_, o_), 0);
  EXPECT_EQ(o_->device->pageSelectionSkip, 1);
}

// The quiet flush drops the commands of a skipped page even when the form
// asks to print on skipped pages; the plain flush hands them on.
TEST_F(Writer, AQuietFlushOnASkippedPageDropsItsCommands) {
  open();
  form(20);
  o_->device->pageSelectionSkip = 1;
  mpfwr_CommandInfo(o_->device)->skipOverride = 1;
  ASSERT_EQ(mpcCmdValue(s_, o_, 17, 720), 0);
  EXPECT_EQ(mpccm_QuietFlush(s_, o_), 1);
  EXPECT_EQ(o_->deviceBlock->currentX, 0);
  ASSERT_EQ(mpcCmdValue(s_, o_, 17, 720), 0);
  EXPECT_EQ(mpccm234_stmwt(s_, o_), 0);
  EXPECT_EQ(o_->deviceBlock->currentX, 720);
  EXPECT_EQ(o_->commandLength, 0u);
}

// An error the back-end noticed after the fact becomes the call's status
// at the next flush; the flush itself succeeds.
TEST_F(Writer, ADeferredErrorIsReportedAfterTheNextFlush) {
  open();
  form(20);
  o_->device->deferredStatus = MpStatusWord('4', '4', 0x20, 0x30);
  o_->device->deferredDetail = 7;
  EXPECT_EQ(mpccm234_stmwt(s_, o_), 0);
  EXPECT_EQ(status(), MpStatusWord('4', '4', 0x20, 0x30));
  EXPECT_EQ(s_->savedDetail, 7);
  EXPECT_EQ(o_->device->deferredStatus, 0u);
}

// Partitions: the next partition moves the left origin by width and gap;
// the last one starts a new page at partition 1.
TEST_F(Writer, BlockChangesWalkThePartitionsThenStartAPage) {
  open();
  form(20);
  const PMedPagePart parts[2] = {{20000, 1000, {}}, {20000, 1000, {}}};
  media_->constants.pageParts = parts;
  media_->constants.pagePartCount = 2;
  o_->partitionCount = 2;
  o_->partitionIndex = 1;
  o_->verticalPosition = 6000;
  const DWORD pages = o_->device->pageCounter;
  ASSERT_EQ(Mpccm_SkipBlock(s_, o_, 1), 0);
  EXPECT_EQ(o_->partitionIndex, 2);
  EXPECT_EQ(o_->deviceBlock->originX, 21000);
  EXPECT_EQ(o_->verticalPosition, 0);
  EXPECT_EQ(o_->device->pageCounter, pages);
  ASSERT_EQ(Mpccm_SkipBlock(s_, o_, 1), 0);
  EXPECT_EQ(o_->partitionIndex, 1);
  EXPECT_EQ(o_->deviceBlock->originX, 0);
  EXPECT_EQ(o_->device->pageCounter, pages + 1);
  media_->constants.pageParts = nullptr;
}

// A character field of the given attribute kind on grid line 1, column 1.
struct FieldFixture {
  PMedCharField field{};
  std::string data;
  explicit FieldFixture(BYTE kind, const std::string& value, WORD length = 10) : data(value) {
    field.head.kind = 1;
    field.head.length = length;
    field.head.extent = 720 * length;
    field.head.conversionPitch = 720;
    field.attr.kind = kind;
    field.attr.fill = kind == 1 ? '0' : ' ';
    data.resize(length, ' ');
  }
};

class FieldText : public Writer {
 protected:
  std::vector<Cmd> write(FieldFixture& f) {
    o_->commandLength = 0;
    o_->record = reinterpret_cast<const BYTE*>(f.data.data());
    o_->recordLength = DWORD(f.data.size());
    mpfchr_SetField(o_, &f.field.head);
    EXPECT_EQ(mpcwr213_flded(s_, o_), 0);
    return pending(o_);
  }
};

TEST_F(FieldText, EachTextKindSendsItsAttributeSets) {
  open();
  form(20);
  FieldFixture numeric(1, "00123", 5);  // zoned digits, no edit flags: printed as they stand
  const auto n = write(numeric);
  EXPECT_FALSE(sends(n, 22, 2 * 105 * 10 / 2));  // no set A pitch of a size
  EXPECT_TRUE(sendsCode(n, 19));
  EXPECT_TRUE(sends(n, 8, 2));
  EXPECT_EQ(n.back().code, 31);
  EXPECT_EQ(n.back().data, "00123");

  FieldFixture kanji(3, "\x8a\xbf\x8e\x9a");
  const auto k = write(kanji);
  EXPECT_TRUE(sends(k, 22, 1050));  // set A: size 105 x 10
  EXPECT_TRUE(sends(k, 24, 105));
  EXPECT_FALSE(sends(k, 19, 525));
  EXPECT_TRUE(sends(k, 8, 1));
  EXPECT_FALSE(sendsCode(std::vector<Cmd>(k.begin() + 16, k.end()), 92));  // no set B face

  FieldFixture text(2, "ABC");
  const auto t = write(text);
  EXPECT_TRUE(sends(t, 22, 1050));
  EXPECT_TRUE(sends(t, 19, 525));
  EXPECT_TRUE(sends(t, 8, 0));
}

// Form buttons: size, button state and position before the caption; a
// caption of blanks fails the field with "09".
TEST_F(FieldText, ButtonsSendTheirStateAndTheCaption) {
  open();
  form(20);
  struct Case {
    BYTE buttonKind;
    std::string data;
    LONG state;
  };
  for (const Case& c : {Case{5, "Y         ", 3}, Case{5, "N         ", 4}, Case{4, "Y         ", 1},
                        Case{4, "          ", 2}}) {
    FieldFixture button(2, c.data);
    button.field.attr.buttonKind = c.buttonKind;
    button.field.attr.sizeA = 20;
    button.field.attr.buttonOffset = 3;
    button.field.attr.onValue = "Y";
    button.field.head.horizontal = 1000;
    button.field.attr.textFlags = PMED_TEXT_WIDTH;
    const auto cmds = write(button);
    EXPECT_TRUE(sends(cmds, 24, 20)) << c.data;
    EXPECT_TRUE(sends(cmds, 95, c.state)) << c.data;
    EXPECT_TRUE(sends(cmds, 17, 1030)) << c.data;
    EXPECT_TRUE(sends(cmds, 6, 720 * 10 - 200)) << c.data;  // the caption's width
    EXPECT_EQ(cmds.back().code, 31);
    EXPECT_EQ(cmds.back().data, c.data.substr(0, c.data.find(' ')));
  }
  // Narrower than the button: no button, an empty caption.
  FieldFixture narrow(2, "Y", 1);
  narrow.field.attr.buttonKind = 5;
  narrow.field.attr.sizeA = 200;
  narrow.field.attr.onValue = "Y";
  const auto cmds = write(narrow);
  EXPECT_FALSE(sendsCode(cmds, 95));
  EXPECT_EQ(cmds.back().data, "");
  // A caption of blanks that the output keeps fails the field.
  o_->device->blankFields = 0x01;
  FieldFixture blank(2, "          ");
  blank.field.attr.buttonKind = 5;
  blank.field.attr.sizeA = 2;
  o_->commandLength = 0;
  o_->record = reinterpret_cast<const BYTE*>(blank.data.data());
  o_->recordLength = DWORD(blank.data.size());
  mpfchr_SetField(o_, &blank.field.head);
  EXPECT_EQ(mpcwr213_flded(s_, o_), -3);
  EXPECT_EQ(s_->status, MpStatusWord('0', '9', 0xb0, 0x0b));
  o_->device->blankFields = 0;
}

// The reset sequence comes first, in its order.
TEST_F(FieldText, TheResetSequenceOpensEveryField) {
  open();
  form(20);
  FieldFixture text(2, "ABC");
  const auto t = write(text);
  const std::vector<std::pair<BYTE, LONG>> reset = {
      {14, 0}, {24, 105}, {22, 1440}, {29, 0}, {26, 0}, {25, 0}, {91, 1},  {15, 0}, {12, 0}, {56, 105},
      {19, 720}, {28, 0}, {58, 0}, {57, 0}, {92, 1}, {13, 0}, {81, 0},  {82, 0}, {5, 0},  {76, 0},
      {6, 0},  {4, 0},  {48, 0}, {32, 0}, {10, 0}, {102, 0}, {103, 0}};
  ASSERT_GT(t.size(), reset.size());
  for (size_t i = 0; i < reset.size(); ++i) {
    EXPECT_EQ(t[i].code, reset[i].first) << i;
    EXPECT_EQ(t[i].value, reset[i].second) << i;
  }
}

TEST_F(FieldText, FacesAreCutForShortFaceFamiliesAndAliased) {
  open("MAPFONT     Mincho,IPAMincho\r\n");
  form(20);
  FieldFixture text(3, "\x8a\xbf");
  const std::string longFace(40, 'F');
  text.field.attr.faceA = longFace.c_str();
  auto cmds = write(text);
  std::string face;
  for (const Cmd& c : cmds)
    if (c.code == 91 && c.value > 1) face = c.data;
  ASSERT_EQ(face.size(), 32u);
  EXPECT_EQ(face.substr(0, 31), longFace.substr(0, 31));
  EXPECT_EQ(face[31], '\0');

  text.field.attr.faceA = "Mincho";
  cmds = write(text);
  face.clear();
  for (const Cmd& c : cmds)
    if (c.code == 91 && c.value > 1) face = c.data;
  EXPECT_EQ(face, std::string("IPAMincho", 10));
}

TEST_F(FieldText, AFieldOfOnlyItsFillCharacterPrintsNothing) {
  open();
  form(20);
  FieldFixture text(2, "      ");
  text.field.head.flags = 0x08;
  text.data = std::string(10, '*');
  text.field.attr.fill = '*';
  o_->pageEnded = 1;
  EXPECT_TRUE(write(text).empty());
  EXPECT_EQ(o_->pageEnded, 1);
}

// The classification of record names: special names compare six bytes.
TEST_F(Writer, RecordNamesAreGroupsFieldsOrSpecialNames) {
  open();
  form(20);
  struct Case {
    const char* name;
    int kind;
    DWORD status;
  };
  for (const Case& c : {Case{"@ALLF xy", MP_ITEM_ALL, MP_STATUS_OK}, Case{"@ALLFX  ", -1, 0x20403234},
                        Case{"NOSUCH  ", -1, 0x20403234}, Case{"@FSTPG  ", 13, MP_STATUS_OK}}) {
    mpccm_StatusReset(s_);
    EXPECT_EQ(mpcwr205_stchk(s_, o_, c.name), c.kind) << c.name;
    EXPECT_EQ(status(), c.status) << c.name;
  }
  mpccm_StatusReset(s_);
  o_->controlMode = 4;  // no sheet loaded yet ("LHP " or "LMS " first)
  EXPECT_EQ(mpcwr205_stchk(s_, o_, "@ALLF   "), -1);
  EXPECT_EQ(status(), 0x30903738u);
  o_->controlMode = 0;
  mpccm_StatusReset(s_);
  o_->media = nullptr;  // a data record without a form
  EXPECT_EQ(mpcwr205_stchk(s_, o_, "@ALLF   "), -1);
  EXPECT_EQ(status(), 0x30503232u);
}

// Line-shift writes: the output must be in line-shift mode, the carriage
// control must be one of the words, and a table without lines moves nothing.
TEST_F(Writer, LineShiftWritesCheckTheirModeAndCarriageControl) {
  open_.flags = MP_OPEN_PAGE_CONTROL;
  open();
  struct Case {
    const char* word;
    bool lineShiftMode;
    WORD lines;
    DWORD status;
  };
  const Case cases[] = {{"A001", false, 20, 0x30633930}, {"X001", true, 20, 0x30623236},
                        {"AB12", true, 20, 0x30633236}, {"P000", true, 20, 0x30613236},
                        {"P099", true, 20, 0x30613236}, {"A001", true, 0, 0x30633236},
                        {"A003", true, 20, MP_STATUS_OK}, {"BPAG", true, 20, MP_STATUS_OK}};
  const BYTE line[] = {0, 0};
  for (const Case& c : cases) {
    if (media_) {
      o_->media = nullptr;
      media_->constants.linePositions = nullptr;
      pmed_Release(media_, 0);
    }
    form(c.lines);
    o_->verticalPosition = 0;
    o_->pageFlags = c.lineShiftMode ? 0x02 : 0;
    mpccm_StatusReset(s_);
    MpFeedbackArea f;
    std::memset(&f, ' ', sizeof f);
    std::memcpy(f.verb, c.word, 4);
    const DWORD pages = o_->device->pageCounter;
    EXPECT_EQ(mpcdt103_lndotwrt(s_, o_, &f, line), mpIsOk(c.status) ? 0 : -1) << c.word;
    EXPECT_EQ(status(), c.status) << c.word;
    if (std::string(c.word) == "A003") {
      EXPECT_EQ(o_->verticalPosition, 3 * 1200);
    }
    if (std::string(c.word) == "BPAG") {
      EXPECT_EQ(o_->device->pageCounter, pages + 1);
    }
  }
}

// A field with a box of its own sends the field layout block: the box's
// flags and kind, the box-kind byte, its seven values and, for a box that
// does not follow the record, its first value twice.
TEST_F(FieldText, AFieldBoxSendsItsLayoutBlock) {
  open();
  form(20);
  FieldFixture text(2, "ABC");
  PMedFieldBox box{0x01, 0x02, {}, {100, 200, 300, 400, 500, 600, 700}};
  text.field.attr.box = &box;
  text.field.attr.boxKind = 9;
  const auto cmds = write(text);
  bool sixSent = false;
  std::string block;
  for (const Cmd& c : cmds) {
    if (c.code == 5 && c.value == 6) sixSent = true;
    if (c.code == 101) block = c.data;
  }
  EXPECT_TRUE(sixSent);
  ASSERT_EQ(block.size(), 64u);
  EXPECT_EQ(BYTE(block[0]), 0x01);
  EXPECT_EQ(BYTE(block[1]), 0x02);
  EXPECT_EQ(BYTE(block[2]), 9);
  LONG values[9];
  std::memcpy(values, block.data() + 4, 28);
  std::memcpy(values + 7, block.data() + 40, 8);
  for (int i = 0; i < 7; ++i) EXPECT_EQ(values[i], 100 * (i + 1));
  EXPECT_EQ(values[7], 100);
  EXPECT_EQ(values[8], 100);
}

// A record naming a field of kind 2 or 3 writes nothing and succeeds.
TEST_F(Writer, FieldsOfKindsTwoAndThreeWriteNothing) {
  open();
  form(20);
  PMedCharField field{};
  field.head.kind = 2;
  PMedDirEntry entry{};
  std::memcpy(entry.name, "QUIET   ", 8);
  entry.tableClass = 1;
  media_->charFields = &field;
  media_->charFieldCount = 1;
  media_->directory = &entry;
  media_->directoryCount = 1;
  for (BYTE kind : {2, 3}) {
    field.head.kind = kind;
    mpccm_StatusReset(s_);
    o_->commandLength = 0;
    EXPECT_EQ(mpcwr010_stdwt(s_, o_, "QUIET   "), 0) << int(kind);
    EXPECT_EQ(status(), MP_STATUS_OK);
    EXPECT_FALSE(sendsCode(pending(o_), 31));
  }
  media_->charFields = nullptr;
  media_->charFieldCount = 0;
  media_->directory = nullptr;
  media_->directoryCount = 0;
}

}  // namespace
