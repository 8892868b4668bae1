// Control records through DolpWriteEx on the recording back-end: each verb's
// answer and what it leaves in the output for the pages that follow.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "engine_output.h"
#include "recording_backend.h"

namespace {

class ControlRecords : public ::testing::Test {
 protected:
  void SetUp() override {
    backend_.configurePrinter = [](PRINF* p) { p->paperHandling = 3; };
    o_ = openTestOutput("control.env", &open_, &feedback_, &handle_);
    ASSERT_NE(o_, nullptr) << std::string(feedback_.returnCode, 2);
  }
  void TearDown() override {
    MpFeedbackArea f;
    std::memset(&f, ' ', sizeof f);
    DolpCloseEx(handle_, &f);
  }

  // Sends "CT" `verb` with the two-character parameter and the record;
  // the status word of the answer.
  DWORD send(const char* verb, const char* qualifier = "  ", const void* record = nullptr, DWORD word = 0) {
    MpFeedbackArea f;
    std::memset(&f, ' ', sizeof f);
    std::memcpy(f.recordKind, "CT", 2);
    std::memcpy(f.verb, verb, 4);
    std::memcpy(f.parameter, qualifier, 2);
    f.controlParameter = word;
    f.recordLength = 0;
    f.longFormName = nullptr;
    f.dateRecord = nullptr;
    f.userFormData = nullptr;
    DolpWriteEx(handle_, &f, record);
    last_ = f;
    return f.status;
  }

  RecordingBackend backend_;
  MpOpenArea open_{};
  MpFeedbackArea feedback_{}, last_{};
  void* handle_ = nullptr;
  MpOutput* o_ = nullptr;
};

constexpr DWORD kOk = MP_STATUS_OK;

TEST_F(ControlRecords, SheetControlFollowsTheDeviceModeAndTheSheetState) {
  // Sheet control needs device mode 1 and a second setting other than 1.
  EXPECT_EQ(send("INS "), MpStatusWord('6', '4', 0x90, 0x30));
  o_->environment->deviceMode = 1;
  o_->environment->secondDeviceSetting = 1;
  EXPECT_EQ(send("BIN "), MpStatusWord('6', '4', 0x90, 0x30));
  o_->environment->secondDeviceSetting = 0;
  struct Step {
    const char* verb;
    DWORD status;
    BYTE controlMode;
    WORD sheet;
  };
  const Step steps[] = {
      {"LHP ", MpStatusWord('6', '9', 0x90, 0x30), 0, 0},  // control mode 0: nothing to load into
      {"US1 ", MpStatusWord('7', '3', 0x90, 0x30), 0, 0},
      {"BIN ", kOk, 4, 0},
      {"UMS ", MpStatusWord('7', '4', 0x90, 0x30), 4, 0},  // no sheet
      {"LHP ", kOk, 4, 1},                                 // paper handling 3: the load is recorded
      {"LMS ", MpStatusWord('7', '0', 0x90, 0x30), 4, 1},
      {"INS ", MpStatusWord('6', '7', 0x90, 0x30), 4, 1},
      {"RST ", MpStatusWord('7', '6', 0x90, 0x30), 4, 1},
      {"UMS ", MpStatusWord('7', '5', 0x90, 0x30), 4, 1},  // not loaded by "LMS "
      {"US1 ", kOk, 4, 0},
      {"INS ", kOk, 2, 0},  // a form without the insert mark
      {"RST ", kOk, 0, 0},
  };
  for (const Step& st : steps) {
    EXPECT_EQ(send(st.verb), st.status) << st.verb;
    EXPECT_EQ(o_->controlMode, st.controlMode) << st.verb;
    EXPECT_EQ(o_->sheetState & 0x0F, st.sheet) << st.verb;
  }
  // "AIN " needs paper handling other than 1 or the automatic-insert
  // capability; "CAN " is refused in device mode 1.
  o_->printer->paperHandling = 1;
  EXPECT_EQ(send("AIN "), MpStatusWord('6', '6', 0x90, 0x40));
  o_->printer->capabilities |= MP_CAP_AUTO_INSERT;
  EXPECT_EQ(send("AIN "), kOk);
  EXPECT_EQ(o_->controlMode, 3);
  EXPECT_EQ(send("CAN "), MpStatusWord('7', 'A', 0x90, 0x30));
}

TEST_F(ControlRecords, AdvanceWritesThePitchAndTheNewPosition) {
  o_->environment->deviceMode = 1;
  EXPECT_EQ(send("LVP ", "03"), MpStatusWord('7', '2', 0x90, 0x30));  // no sheet loaded
  ASSERT_EQ(send("BIN "), kOk);
  ASSERT_EQ(send("LHP "), kOk);
  o_->environment->advanceLinesPerInch = 8;  // a pitch of 900
  backend_.clear();
  ASSERT_EQ(send("LVP ", "03"), kOk);
  EXPECT_EQ(o_->verticalPosition, 2700);
  EXPECT_EQ(o_->deviceBlock->print.baselineOffset, 900);
  const auto controls = backend_.controls();
  ASSERT_FALSE(controls.empty());
  EXPECT_EQ(controls.back().control, 5);
}

TEST_F(ControlRecords, AttributeVerbsFillTheChangeBlock) {
  struct Case {
    const char* verb;
    const char* qualifier;
    std::vector<BYTE> record;
    WORD flags;
    std::function<bool(const MpAttributeChange&)> holds;
  };
  auto le = [](std::initializer_list<DWORD> words) {
    std::vector<BYTE> out;
    for (DWORD w : words)
      for (int i = 0; i < 4; ++i) out.push_back(BYTE(w >> (8 * i)));
    out.resize(80, 0);
    return out;
  };
  const Case cases[] = {
      {"PAPR", "B6", {}, 0x01, [](const MpAttributeChange& a) { return a.paperCode == 22; }},
      {"PAPR", "US", le({1440, 2880}), 0x01,
       [](const MpAttributeChange& a) { return a.paperCode == 255 && a.paperWidth == 7200 && a.paperHeight == 14400; }},
      {"PAPR", "  ", {}, 0x00, nullptr},
      {"FTYP", "LA", {}, 0x02, [](const MpAttributeChange& a) { return a.orientation == 2; }},
      {"SPLY", "03", {}, 0x06, [](const MpAttributeChange& a) { return a.source == 6; }},
      {"COPY", "  ", {0xDC, 0x05}, 0x0E, [](const MpAttributeChange& a) { return a.copies == 999; }},  // 1,500
      {"COPY", "  ", {0, 0}, 0x06, nullptr},  // 0 clears the copies
      {"BOTH", "B ", {}, 0x16, [](const MpAttributeChange& a) { return a.duplex == 514 && a.duplexGiven; }},
      {"SCAL", "N ", {}, 0x36, [](const MpAttributeChange& a) { return a.scaling == 0; }},
      {"ORGN", "Y ", le({100, 2000000}), 0x76,
       [](const MpAttributeChange& a) { return a.originX == 500 && a.originY == 4999995; }},
      {"BDIR",
       "Y ",
       {'L', 'U'},
       0xF6,
       [](const MpAttributeChange& a) { return a.bindingEdge == 2 && a.bindingSide == 0; }},
      {"BWID", "Y ", le({720}), 0x1F6, [](const MpAttributeChange& a) { return a.bindingWidth == 3600; }},
      {"FTYP", "XX", {}, 0x1F6, nullptr},  // an unknown value changes nothing
  };
  for (const Case& c : cases) {
    EXPECT_EQ(send(c.verb, c.qualifier, c.record.empty() ? nullptr : c.record.data()), kOk) << c.verb;
    EXPECT_EQ(o_->attributeChange.flags, c.flags) << c.verb << " " << c.qualifier;
    if (c.holds) {
      EXPECT_TRUE(c.holds(o_->attributeChange)) << c.verb << " " << c.qualifier;
    }
  }
}

TEST_F(ControlRecords, PageNumbersRangesAndCancel) {
  EXPECT_EQ(send("#NUM", "  ", nullptr, 41), kOk);
  EXPECT_EQ(o_->pageNumberCounter, 41u);
  EXPECT_EQ(send("#STP", "03"), kOk);
  EXPECT_EQ(o_->nupStartCell, 3u);
  std::vector<BYTE> range(32, 0);
  range[0] = 1;
  range[1] = 7;  // not a switch value: kept as it was
  std::memcpy(range.data() + 24, "00500010", 8);
  EXPECT_EQ(send("PRCT", "  ", range.data()), kOk);
  EXPECT_EQ(o_->pageRange.switches[0], 1);
  EXPECT_EQ(o_->pageRange.switches[1], 0);
  EXPECT_EQ(o_->pageRange.first, 1);  // a last page below the first gives 1 to 999
  EXPECT_EQ(o_->pageRange.last, 999);
  std::memcpy(range.data() + 24, "00050012", 8);
  EXPECT_EQ(send("PRCT", "  ", range.data()), kOk);
  EXPECT_EQ(o_->pageRange.first, 5);
  EXPECT_EQ(o_->pageRange.last, 12);
  EXPECT_EQ(send("CAN "), kOk);
  EXPECT_TRUE(o_->device->controlFlags & MP_CONTROL_CANCEL);
  EXPECT_EQ(send("ABCD"), MpStatusWord('2', '6', 0x40, 0x30));
}

TEST_F(ControlRecords, OverlayNamesStayInTheirSlots) {
  std::vector<BYTE> list(8 + 17 * 520, 0);
  list[0] = 17;
  EXPECT_EQ(send("COVL", "  ", list.data()), MpStatusWord('2', '6', 0x48, 0x30));
  // One name of 520 bytes without a NUL: 519 are kept, then the NUL.
  list.assign(8 + 2 * 520, 0);
  list[0] = 2;
  std::memset(list.data() + 8, 'A', 520);
  std::memcpy(list.data() + 8 + 520, "SECOND", 6);
  ASSERT_EQ(send("COVL", "  ", list.data()), kOk);
  const char* first = reinterpret_cast<const char*>(o_->overlayRecord + 8);
  EXPECT_EQ(std::strlen(first), 519u);
  EXPECT_STREQ(first + 520, "SECOND");
  EXPECT_TRUE(o_->overlayChangeFlags & 0x01);
  EXPECT_EQ(last_.pageNumber, 1);
  // One blank name clears the overlay mark.
  list.assign(8 + 520, ' ');
  list[0] = 1;
  list[1] = 0;
  ASSERT_EQ(send("COVL", "  ", list.data()), kOk);
  EXPECT_FALSE(o_->overlayChangeFlags & 0x01);
}

TEST_F(ControlRecords, BookmarksOfPdfOutputs) {
  std::vector<BYTE> mark(20 + 600, 0);
  mark[0] = 3;
  mark[18] = 0x58;  // a title of 600 single-byte characters
  mark[19] = 0x02;
  std::memset(mark.data() + 20, 'T', 600);
  o_->printer->modelKind = 11;  // a printer: accepted, nothing kept
  EXPECT_EQ(send("BKMK", "  ", mark.data()), kOk);
  EXPECT_EQ(o_->device->bookmark.count, 0);
  o_->printer->modelKind = MP_PRINTER_PDF;
  o_->printer->capByte1 &= BYTE(~0x10);
  EXPECT_EQ(send("BKMK", "  ", mark.data()), MpStatusWord('9', 'H', 0x90, 0x00));
  o_->printer->capByte1 |= 0x10;
  EXPECT_EQ(send("BKMK"), MpStatusWord('9', 'S', 0x90, 0x30));
  ASSERT_EQ(send("BKMK", "  ", mark.data()), kOk);
  const MpBookmarkBlock& b = o_->device->bookmark;
  EXPECT_EQ(b.count, 1);
  EXPECT_EQ(b.word0, 3u);
  EXPECT_EQ(b.titleLength, 512);
  EXPECT_EQ(b.truncated, 1);
  for (int i = 0; i < 512; i += 2) {  // UCS-2, the high byte first
    ASSERT_EQ(b.title[i], 0) << i;
    ASSERT_EQ(b.title[i + 1], 'T') << i;
  }
  // A page break with the bookmark still pending is refused.
  EXPECT_EQ(send("PAGE"), MpStatusWord('9', 'S', 0x91, 0x30));
}

TEST_F(ControlRecords, AFreeLineIsDrawnAtOnce) {
  std::vector<BYTE> line(24, 0);
  const LONG points[4] = {100, 200, 5000, 200}, width = 30;
  std::memcpy(line.data(), points, 16);
  std::memcpy(line.data() + 16, &width, 4);
  line[20] = 2;   // kind 4
  line[21] = 40;  // no colour of the table: 0
  EXPECT_EQ(send("GLIN"), MpStatusWord('9', 'S', 0x92, 0x30));
  backend_.clear();
  ASSERT_EQ(send("GLIN", "  ", line.data()), kOk);
  const auto blocks = backend_.blocks();
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0][0], 4);
  EXPECT_EQ(blocks[0][1], 0);
  EXPECT_EQ(std::memcmp(blocks[0].data() + 48, points, 16), 0);
  EXPECT_EQ(std::memcmp(blocks[0].data() + 4, &width, 4), 0);
}

TEST_F(ControlRecords, PageBreaksNeedControlModeZeroOrOne) {
  backend_.clear();
  ASSERT_EQ(send("PAGE"), kOk);
  EXPECT_EQ(o_->device->pageCounter, 1u);
  o_->environment->deviceMode = 1;
  ASSERT_EQ(send("BIN "), kOk);
  EXPECT_EQ(send("PAGE"), MpStatusWord('8', '3', 0x90, 0x30));
}

}  // namespace

namespace {

namespace fs = std::filesystem;

// Group sums on a report form of its own: the detail group DE prints ITEM
// for every record and SUM (data at offset 200, break key "K1") once for a
// run; the group SUB is another group written inside a run.
class GroupSums : public ::testing::Test {
 protected:
  static std::string form(int layout, int placement) {
    return R"({"elements": [
      ["sub", 0, "u32", 1], ["sub", 6, "u16", 4],
      ["rec", 2], ["sub", 2, "u16", [60, 80]], ["sub", 3, "u16", )" +
           std::to_string(layout) + R"(], ["sub", 10, "u16", 1],
      ["rec", 11, "ITEM"], ["sub", 2, "u16", [2, 6, 0]],
      ["rec", 11, "SUM"], ["sub", 2, "u16", [2, 6, 0]],
      ["rec", 11, "OTHER"], ["sub", 2, "u16", [2, 6, 0]],
      ["rec", 20, "DE"], ["sub", 2, "u16", 2, "name8", "DE"], ["sub", 3, "u16", 1],
      ["rec", 30, "ITEM"], ["sub", 2, "u16", [10, 100]], ["sub", 66, "u16", 0],
      ["rec", 30, "SUM"], ["sub", 2, "u16", [10, 400]], ["sub", 66, "u16", 200],
        ["sub", 88, "text", "K1"], ["sub", 89, "u16", )" +
           std::to_string(placement) + R"(],
      ["rec", 20, "SUB"], ["sub", 2, "u16", 2, "name8", "SUB"], ["sub", 3, "u16", 1],
      ["rec", 30, "OTHER"], ["sub", 2, "u16", [10, 100]], ["sub", 66, "u16", 0],
      ["rec", 100]]})";
  }
  static void makeForm(const std::string& name, const std::string& json) {
    const fs::path dir = fs::path(std::getenv("ZUN_HOME")) / "drive_c" / "grpsum_forms";
    fs::create_directories(dir);
    std::ofstream(dir / (name + ".json")) << json;
    ASSERT_EQ(std::system(("/usr/bin/python3 '" MP10_FIXTURE_TOOL "' '" + (dir / (name + ".json")).string() + "' '" +
                           (dir / (name + ".pmd")).string() + "'")
                              .c_str()),
              0);
  }
  void SetUp() override {
    makeForm("TOP", form(3, 1));
    makeForm("MIDDLE", form(3, 2));
    makeForm("BOTTOM", form(3, 3));
    makeForm("PLAIN", form(0, 2));
    o_ = openTestOutput("grpsum.env", &open_, &feedback_, &handle_,
                        "MEDDIR      C:\\grpsum_forms\r\nMEDSUF      pmd\r\n");
    ASSERT_NE(o_, nullptr) << std::string(feedback_.returnCode, 2);
  }
  void TearDown() override {
    MpFeedbackArea f;
    std::memset(&f, ' ', sizeof f);
    DolpCloseEx(handle_, &f);
  }
  MpFeedbackArea request(const char* kind, const char* name, const std::string& form) {
    MpFeedbackArea f;
    std::memset(&f, ' ', sizeof f);
    std::memcpy(f.recordKind, kind, 2);
    std::memcpy(f.recordName, (std::string(name) + "        ").c_str(), 8);
    std::memcpy(f.formName, (form + "        ").c_str(), 8);
    f.longFormName = nullptr;
    f.dateRecord = nullptr;
    f.userFormData = nullptr;
    return f;
  }
  // A record of DE (ITEM, SUM at 200) or SUB (OTHER) on the next line; the
  // status word.
  DWORD data(const std::string& form, const char* group, const std::string& item, const std::string& sum = "",
             const char* position = "A001") {
    MpFeedbackArea f = request("PW", group, form);
    std::memcpy(f.verb, position, 4);
    std::string record(206, ' ');
    record.replace(0, item.size(), item);
    record.replace(200, sum.size(), sum);
    f.recordLength = DWORD(record.size());
    DolpWriteEx(handle_, &f, record.data());
    return f.status;
  }
  // "GRPS" or "GRPB" for a group and key: a record with the key's length
  // in byte 0 and the key from byte 16; its length given (which a form
  // load checks against the form's data length) or left to the verb.
  DWORD control(const std::string& form, const char* verb, const char* group, const std::string& key = "K1",
                DWORD length = 0) {
    MpFeedbackArea f = request("CT", group, form);
    std::memcpy(f.verb, verb, 4);
    std::string record(18, '\0');
    record[0] = char(key.size());
    record.replace(16, key.size(), key);
    f.recordLength = length;
    DolpWriteEx(handle_, &f, record.data());
    return f.status;
  }
  // The runs of one field text.
  std::vector<RecordedRun> runsOf(const std::string& text) const {
    std::vector<RecordedRun> found;
    for (const RecordedRun& r : backend_.runs())
      if (r.text == text) found.push_back(r);
    return found;
  }
  std::string allRuns() const {
    std::string out;
    for (const RecordedRun& r : backend_.runs())
      out += r.text + "@" + std::to_string(r.page) + ":" + std::to_string(r.x) + "," + std::to_string(r.y) + " ";
    return out;
  }

  RecordingBackend backend_;
  MpOpenArea open_{};
  MpFeedbackArea feedback_{};
  void* handle_ = nullptr;
  MpOutput* o_ = nullptr;
};

// A run of three records prints SUM once, with the last record's value, at
// the run's top, in its middle or at its bottom; ITEM prints for each.
TEST_F(GroupSums, ARunPrintsItsFieldOnceWhereItsPlacementSays) {
  const LONG line = 1200;  // 6 lines an inch
  // The middle: A + (T - e) / 2 + e with T three lines and e 10.5 points
  // (1,050), against the first record's field at A + 1,199 (line 1).
  const struct {
    const char* form;
    LONG belowFirst;
  } cases[] = {{"TOP", 0}, {"MIDDLE", (3 * line - 1050) / 2 + 1050 - 1199}, {"BOTTOM", 2 * line}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.form);
    backend_.clear();
    ASSERT_EQ(control(c.form, "GRPS", "DE"), kOk);
    for (const char* v : {"1", "2", "3"})
      ASSERT_EQ(data(c.form, "DE", std::string("ITEM0") + v, "000" + std::string(v) + "00"), kOk);
    EXPECT_TRUE(runsOf("000300").empty()) << allRuns();  // captured, not printed
    ASSERT_EQ(control(c.form, "GRPB", "DE"), kOk);
    const auto first = runsOf("ITEM01"), second = runsOf("ITEM02"), third = runsOf("ITEM03");
    ASSERT_EQ(first.size() + second.size() + third.size(), 3u) << allRuns();
    EXPECT_EQ(second[0].y - first[0].y, line) << allRuns();
    EXPECT_EQ(third[0].y - first[0].y, 2 * line) << allRuns();
    EXPECT_TRUE(runsOf("000100").empty() && runsOf("000200").empty()) << allRuns();
    const auto sums = runsOf("000300");
    ASSERT_EQ(sums.size(), 1u) << allRuns();
    EXPECT_EQ(sums[0].y - first[0].y, c.belowFirst) << allRuns();
    EXPECT_GT(sums[0].x, first[0].x);
    // A second break prints nothing; the next record starts a new run.
    backend_.clear();
    EXPECT_EQ(control(c.form, "GRPB", "DE"), kOk);
    EXPECT_TRUE(backend_.runs().empty());
    ASSERT_EQ(data(c.form, "DE", "ITEM04", "000400"), kOk);
    ASSERT_EQ(control(c.form, "GRPB", "DE"), kOk);
    EXPECT_EQ(runsOf("000400").size(), 1u) << allRuns();
    ASSERT_EQ(control(c.form, "PAGE", "DE"), kOk);
  }
}

// Another group's record written inside the run counts into its height: the
// bottom is below that record.
TEST_F(GroupSums, AnotherGroupInsideTheRunMovesTheBottom) {
  ASSERT_EQ(control("BOTTOM", "GRPS", "DE"), kOk);
  ASSERT_EQ(data("BOTTOM", "DE", "ITEM01", "000100"), kOk);
  ASSERT_EQ(data("BOTTOM", "SUB", "OTHER1"), kOk);
  ASSERT_EQ(control("BOTTOM", "GRPB", "DE"), kOk);
  const auto item = runsOf("ITEM01"), other = runsOf("OTHER1"), sums = runsOf("000100");
  ASSERT_EQ(item.size(), 1u) << allRuns();
  ASSERT_EQ(other.size(), 1u) << allRuns();
  ASSERT_EQ(sums.size(), 1u) << allRuns();
  EXPECT_EQ(sums[0].y, other[0].y) << allRuns();
}

// The forced break: a page change, a form change and a record that needs
// a new page (its line lies above the current one) print the open run
// first, on the page it ran on; that record then prints on line 1 of the
// new page.
TEST_F(GroupSums, PageAndFormChangesBreakTheRunFirst) {
  for (const char* change : {"PAGE", "form", "line"}) {
    SCOPED_TRACE(change);
    backend_.clear();
    ASSERT_EQ(control("TOP", "GRPS", "DE"), kOk);
    // Lines 2 and 3 by number: partition records keep their positioning
    // flags from record to record, so every record of the run says "P".
    ASSERT_EQ(data("TOP", "DE", "ITEM01", "000100", "P002"), kOk);
    ASSERT_EQ(data("TOP", "DE", "ITEM02", "000200", "P003"), kOk);
    if (change[0] == 'P')
      ASSERT_EQ(control("TOP", "PAGE", "DE"), kOk);
    else if (change[0] == 'f')
      ASSERT_EQ(data("MIDDLE", "DE", "ITEM09", "000900"), kOk);
    else
      ASSERT_EQ(data("TOP", "DE", "ITEM09", "000900", "P001"), kOk);
    const auto sums = runsOf("000200"), items = runsOf("ITEM01");
    ASSERT_EQ(sums.size(), 1u) << allRuns();
    ASSERT_EQ(items.size(), 1u) << allRuns();
    EXPECT_EQ(sums[0].page, items[0].page);
    EXPECT_EQ(sums[0].y, items[0].y);  // at the run's top
    EXPECT_TRUE(runsOf("000100").empty());
    if (change[0] == 'l') {
      const auto next = runsOf("ITEM09");
      ASSERT_EQ(next.size(), 1u) << allRuns();
      EXPECT_EQ(next[0].page, items[0].page + 1);
      EXPECT_EQ(next[0].y, 0);  // line 1 (the first item stands on line 2)
    }
    ASSERT_EQ(control("MIDDLE", "PAGE", "DE"), kOk);
  }
}

// Fields whose box follows the record (box flag 8): the emphasis field write
// measures them before the group's frames and fields are drawn. The box
// takes the group's height less the field's offset: the fields on the
// group's last line (offset 1,199 of 1,200) keep 1 unit, their one line of
// 1,200 overflows by 1,199, and the group grows by that, so the next group
// stands that much lower. Each field prints once; a group-sum break
// measures its field the same way.
TEST_F(GroupSums, FieldsWhoseBoxFollowsTheRecordGrowTheirGroup) {
  const LONG line = 1200;
  ASSERT_EQ(data("TOP", "SUB", "OTHER1"), kOk);  // loads the form
  o_->environment->emphasisMode = 5;
  o_->media->constants.optionFlags |= 0x0400;
  static PMedFieldBox box{0x08, 0, {}, {line, 6 * 720, line, 0, 0, 0, 0}};
  for (const char* name : {"ITEM    ", "SUM     "}) {
    void* found = nullptr;
    char key[8];
    std::memcpy(key, name, 8);
    ASSERT_EQ(PMedSchName(&found, o_->media, key, 0), 1) << name;
    static_cast<PMedCharField*>(found)->attr.box = &box;
  }
  for (const bool groupSum : {false, true}) {
    SCOPED_TRACE(groupSum ? "group-sum break" : "group write");
    ASSERT_EQ(control("TOP", "PAGE", "DE"), kOk);
    backend_.clear();
    if (groupSum) {
      ASSERT_EQ(control("TOP", "GRPS", "DE"), kOk);
    }
    ASSERT_EQ(data("TOP", "DE", "ABCDEF", "GHIJKL"), kOk);
    if (groupSum) {
      ASSERT_EQ(control("TOP", "GRPB", "DE"), kOk);
    }
    ASSERT_EQ(data("TOP", "SUB", "OTHER2"), kOk);
    const auto item = runsOf("ABCDEF"), sum = runsOf("GHIJKL"), other = runsOf("OTHER2");
    ASSERT_EQ(item.size(), 1u) << allRuns();
    ASSERT_EQ(sum.size(), 1u) << allRuns();
    ASSERT_EQ(other.size(), 1u) << allRuns();
    EXPECT_EQ(sum[0].y, item[0].y) << allRuns();
    EXPECT_EQ(other[0].y - item[0].y, line - 1) << allRuns();  // without the growth: the same line
  }
}

// The print flag of the group that a request names (or whose field it
// names): bit 0 of the group's record flags, asked of the loaded form when
// its record flags have bit 0 or bit 5; -2 for another form or a form
// without those bits; -1 when the start check refuses the name.
TEST_F(GroupSums, TheGroupPrintFlagOfARequest) {
  ASSERT_EQ(data("TOP", "SUB", "OTHER1"), kOk);  // loads the form
  void* found = nullptr;
  char key[8];
  std::memcpy(key, "DE      ", 8);
  ASSERT_EQ(PMedSchName(&found, o_->media, key, 0), 0);
  auto* group = static_cast<PMedGroup*>(found);
  const BYTE recordFlags = o_->media->constants.recordFlags, optionByte = group->optionByte;
  const struct {
    const char* form;
    const char* name;
    BYTE formFlags;
    BYTE groupFlag;
    int answer;
  } cases[] = {
      {"TOP", "DE", 0x01, 0x01, 1},      {"TOP", "DE", 0x20, 0x01, 1},     {"TOP", "DE", 0x01, 0x00, 0},
      {"TOP", "DE", 0x00, 0x01, -2},     {"MIDDLE", "DE", 0x01, 0x01, -2}, {"TOP", "ITEM", 0x01, 0x01, 1},
      {"TOP", "NOSUCH", 0x01, 0x01, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.form) + " " + c.name + " " + std::to_string(c.formFlags));
    o_->media->constants.recordFlags = BYTE((recordFlags & ~0x21) | c.formFlags);
    group->optionByte = BYTE((optionByte & ~0x01) | c.groupFlag);
    MpFeedbackArea f = request("  ", c.name, c.form);
    mpccm_StatusReset(&o_->ownStatus);
    EXPECT_EQ(mpccm_GroupPrintFlag(&o_->ownStatus, o_, &f), c.answer);
  }
  o_->media->constants.recordFlags = recordFlags;
  group->optionByte = optionByte;
}

// A "GRPS" record of 18 bytes on a loaded form: the data area is sized for
// the form's fields, so the break of SUM (data at offset 200) stays inside
// it.
TEST_F(GroupSums, AShortStartRecordAndAFieldFarIntoTheRecord) {
  ASSERT_EQ(data("MIDDLE", "SUB", "OTHER1"), kOk);  // loads the form
  ASSERT_EQ(control("MIDDLE", "GRPS", "DE", "K1", 18), kOk);
  EXPECT_GE(o_->groupSumDataSize, 206u);
  ASSERT_EQ(data("MIDDLE", "DE", "ITEM01", "000123"), kOk);
  ASSERT_EQ(control("MIDDLE", "GRPB", "DE", "K1", 18), kOk);
  EXPECT_EQ(runsOf("000123").size(), 1u) << allRuns();
}

// The under-limit of a check: "PG" names the bottom that the checked
// group's next write (same group, verb and count) must respect; another
// group's write clears it. After one record the position is 1,200 and the
// next record needs the bottom 3,600.
using CheckLimits = GroupSums;  // the same report form

TEST_F(CheckLimits, TheCheckLimitBindsTheNextWriteOfItsGroup) {
  const DWORD overflow = MpStatusWord('6', '2', 0xB0, 0x00);
  const struct {
    const char* qualifier;
    DWORD position;
    bool otherGroupFirst;
    DWORD check, write;
  } cases[] = {
      {"PG", 3600, false, kOk, kOk},
      {"PG", 3599, false, kOk, overflow},
      {"PG", 3599, true, kOk, kOk},  // SUB's write in between clears the limit
      {"PG", 1000, false, overflow, kOk},
      // "FR" on a form without frames: the page end is the frame bottom.
      {"FR", 3600, false, kOk, kOk},
      {"FR", 3599, false, kOk, overflow},
      {"  ", 0, false, kOk, kOk},
  };
  std::string detail(206, ' ');
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.qualifier) + " " + std::to_string(c.position));
    ASSERT_EQ(data("TOP", "DE", "ITEM01"), kOk);
    ASSERT_EQ(o_->verticalPosition, 1200);
    MpCheckPointRecord check{{'D', 'E', ' ', ' ', ' ', ' ', ' ', ' '}, 0, 1, detail.data(), c.position, nullptr};
    MpFeedbackArea k = request("CT", "DE", "TOP");
    std::memcpy(k.verb, "CHKP", 4);
    std::memcpy(k.parameter, c.qualifier, 2);
    k.recordLength = 0;
    DolpWriteEx(handle_, &k, &check);
    EXPECT_EQ(k.status, c.check);
    if (c.otherGroupFirst) {
      ASSERT_EQ(data("TOP", "SUB", "OTHER1"), kOk);
      ASSERT_EQ(control("TOP", "PAGE", "DE"), kOk);
      ASSERT_EQ(data("TOP", "DE", "ITEM01"), kOk);
    }
    EXPECT_EQ(data("TOP", "DE", "ITEM02"), c.write);
    ASSERT_EQ(control("TOP", "PAGE", "DE"), kOk);
  }
}

// The group's line number 4 runs across the page under each DE record;
// SUM's before-line setting covers 1 to 2 inches of it while a run lasts,
// its after-line setting 2 to 3 inches: the run's records draw the line
// around both, and the break draws it over the after interval only, under
// the run's bottom record.
TEST_F(GroupSums, TheGroupsLineIsCutAroundTheRun) {
  std::string json = form(3, 3);
  const std::string sum = R"(["sub", 89, "u16", 3],)";
  ASSERT_NE(json.find(sum), std::string::npos);
  json.insert(json.find(sum) + sum.size(),
              R"( ["sub", 90, "u16", [4, 1440, 2880]], ["sub", 91, "u16", [4, 2880, 4320]],
      ["rec", 40], ["sub", 2, "u16", 1], ["sub", 3, "u16", [5, 10, 5, 500]], ["sub", 17, "u16", 4],)");
  makeForm("LINES", json);
  using Extents = std::vector<std::pair<LONG, LONG>>;
  auto lines = [&] {
    Extents found;  // x extents, left first
    for (const std::vector<BYTE>& b : backend_.blocks()) {
      if (b.size() != 64) continue;
      LONG x1 = 0, x2 = 0;
      std::memcpy(&x1, b.data() + 48, 4);
      std::memcpy(&x2, b.data() + 56, 4);
      found.push_back({std::min(x1, x2), std::max(x1, x2)});
    }
    return found;
  };
  // Without a group sum the line is whole.
  ASSERT_EQ(data("LINES", "DE", "ITEM00", "000000"), kOk);
  const Extents whole = lines();
  ASSERT_EQ(whole.size(), 1u);
  const auto [lo, hi] = whole[0];
  ASSERT_LT(lo, 7200);
  ASSERT_GT(hi, 21600);
  ASSERT_EQ(control("LINES", "PAGE", "DE"), kOk);
  ASSERT_EQ(control("LINES", "GRPS", "DE"), kOk);
  backend_.clear();
  ASSERT_EQ(data("LINES", "DE", "ITEM01", "000100"), kOk);
  ASSERT_EQ(data("LINES", "DE", "ITEM02", "000200"), kOk);
  // The first record's line is drawn before its record makes the run
  // running: only the after interval is cut; the second record's line is
  // cut around both, 1 to 3 inches.
  EXPECT_EQ(lines(), (Extents{{lo, 14400}, {21600, hi}, {lo, 7200}, {21600, hi}}));
  backend_.clear();
  ASSERT_EQ(control("LINES", "GRPB", "DE"), kOk);
  EXPECT_EQ(lines(), (Extents{{14400, 21600}}));
  // After the break the entry is not running: only the after interval is
  // cut from the next record's line.
  backend_.clear();
  ASSERT_EQ(control("LINES", "PAGE", "DE"), kOk);
  mpccm411_GrpsRelease(o_);
  ASSERT_EQ(control("LINES", "GRPS", "DE"), kOk);
  ASSERT_EQ(control("LINES", "GRPB", "DE"), kOk);
  backend_.clear();
  ASSERT_EQ(data("LINES", "DE", "ITEM03", "000300"), kOk);
  EXPECT_EQ(lines(), (Extents{{lo, 14400}, {21600, hi}}));
}

TEST_F(GroupSums, RequestsThatFindNothing) {
  const struct {
    const char* form;
    const char* verb;
    const char* group;
    const char* key;
    DWORD status;
  } cases[] = {
      {"PLAIN", "GRPS", "DE", "K1", MpStatusWord('3', '2', 0xB2, 0x30)},  // not a report form
      {"TOP", "GRPS", "NOGROUP", "K1", MpStatusWord('2', '4', 0xB0, 0x30)},
      {"TOP", "GRPS", "DE", "K2", MpStatusWord('2', '4', 0xB1, 0x30)},   // no field with the key
      {"TOP", "GRPB", "SUB", "K1", MpStatusWord('2', '4', 0x90, 0x30)},  // no list
      {"TOP", "GRPS", "DE", "K1", kOk},
      {"TOP", "GRPS", "DE", "K1", kOk},                                 // adds nothing
      {"TOP", "GRPB", "DE", "K2", MpStatusWord('2', '4', 0x91, 0x30)},  // no entry with the key
      {"TOP", "GRPB", "DE", "K1", kOk},                                 // never ran: nothing
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.form) + " " + c.verb + " " + c.group + " " + c.key);
    EXPECT_EQ(control(c.form, c.verb, c.group, c.key), c.status);
  }
  EXPECT_TRUE(backend_.runs().empty());
  ASSERT_NE(o_->groupSums, nullptr);
  int entries = 0;
  for (MpGroupSumEntry* e = o_->groupSums->entries; e; e = e->next) ++entries;
  EXPECT_EQ(entries, 1);
  // Device mode 1 has no group sums.
  o_->environment->deviceMode = 1;
  EXPECT_EQ(control("TOP", "GRPS", "DE"), MpStatusWord('7', 'B', 0x90, 0x30));
}

}  // namespace
