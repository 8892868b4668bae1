// Data records written on a form reach the device as field texts at the
// positions the placement rules give; a Python generator computes them from
// the same description, independently of the engine.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "media.h"
#include "recording_backend.h"
#include "user_media_image.h"
#include "writer.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<BYTE>;

fs::path home() { return fs::path(std::getenv("ZUN_HOME")); }

Bytes readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void run(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

// The generator's answer: the record length, the fields' offsets, the runs
// and the device controls the record sequence must produce.
struct Expected {
  struct Run {
    DWORD page;
    LONG x, y, baseline, startX;
    std::string text;
  };
  struct Pattern {
    std::string field;
    BYTE kind;
    std::string text;
  };
  std::vector<Run> runs;
  std::vector<Pattern> patterns;
  std::vector<std::pair<int, DWORD>> controls;
  std::vector<std::pair<std::string, std::pair<DWORD, DWORD>>> offsets;
  DWORD recordLength = 0;
};

std::string unhex(const std::string& hex) {
  std::string b;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) b += char(std::stoi(hex.substr(i, 2), nullptr, 16));
  return b;
}

Expected readExpected(const fs::path& path) {
  Expected e;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string kind;
    words >> kind;
    if (kind == "length") {
      words >> e.recordLength;
    } else if (kind == "offset") {
      std::string name;
      DWORD at = 0, length = 0;
      words >> name >> at >> length;
      e.offsets.push_back({name, {at, length}});
    } else if (kind == "run") {
      Expected::Run r{};
      words >> r.page >> r.x >> r.y >> r.baseline >> r.startX;
      std::getline(words >> std::ws, r.text);
      if (r.text.rfind("hex:", 0) == 0) r.text = unhex(r.text.substr(4));
      e.runs.push_back(r);
    } else if (kind == "pattern") {
      Expected::Pattern p;
      int k = 0;
      std::string hex;
      words >> p.field >> k >> hex;
      p.kind = BYTE(k);
      p.text = unhex(hex);
      e.patterns.push_back(p);
    } else if (kind == "control") {
      int control = 0;
      DWORD page = 0;
      words >> control >> page;
      e.controls.push_back({control, page});
    }
  }
  return e;
}

// The milestone form: a head group of two lines at line 1, a one-line
// detail group, and a total field outside the groups.
const char kDescription[] = R"({
  "lines": 20, "columns": 80, "lineHeight": 1200, "pitch": 720,
  "groups": [
    {"name": "HEAD", "type": 6, "fixedStart": 1, "lineCount": 2,
     "fields": [{"name": "TITLE", "line": 1, "column": 30, "length": 20},
                {"name": "DATE", "line": 2, "column": 60, "length": 10}]},
    {"name": "DETAIL", "type": 2, "lineCount": 1,
     "fields": [{"name": "ITEM", "line": 1, "column": 5, "length": 16},
                {"name": "QTY", "line": 1, "column": 30, "length": 6},
                {"name": "PRICE", "line": 1, "column": 50, "length": 10}]}],
  "fields": [{"name": "TOTAL", "line": 18, "column": 50, "length": 10}],
  "records": [
    {"name": "HEAD", "data": {"TITLE": "INVOICE", "DATE": "2026-12-19"}},
    {"name": "DETAIL", "position": "A001", "data": {"ITEM": "PENCILS", "QTY": "12", "PRICE": "240"}},
    {"name": "DETAIL", "position": "A001", "data": {"ITEM": "ERASERS", "QTY": "3", "PRICE": "180"}},
    {"name": "DETAIL", "position": "A001", "data": {"ITEM": "RULER", "QTY": "1", "PRICE": "95"}},
    {"name": "TOTAL", "data": {"TOTAL": "515"}},
    {"name": "DETAIL", "position": "APAG", "data": {"ITEM": "NOTEBOOK", "QTY": "2", "PRICE": "300"}},
    {"name": "@ALLF", "data": {"TITLE": "COPY", "ITEM": "ALL", "TOTAL": "1"}}]
})";

struct RecordSpec {
  std::string name, position;
  std::vector<std::pair<std::string, std::string>> data;
};
const std::vector<RecordSpec> kRecords = {{"HEAD", "", {{"TITLE", "INVOICE"}, {"DATE", "2026-12-19"}}},
                                          {"DETAIL", "A001", {{"ITEM", "PENCILS"}, {"QTY", "12"}, {"PRICE", "240"}}},
                                          {"DETAIL", "A001", {{"ITEM", "ERASERS"}, {"QTY", "3"}, {"PRICE", "180"}}},
                                          {"DETAIL", "A001", {{"ITEM", "RULER"}, {"QTY", "1"}, {"PRICE", "95"}}},
                                          {"TOTAL", "", {{"TOTAL", "515"}}},
                                          {"DETAIL", "APAG", {{"ITEM", "NOTEBOOK"}, {"QTY", "2"}, {"PRICE", "300"}}},
                                          {"@ALLF  ", "", {{"TITLE", "COPY"}, {"ITEM", "ALL"}, {"TOTAL", "1"}}}};

class RecordWrite : public ::testing::Test {
 protected:
  void SetUp() override { prepare(kDescription, "milestone"); }

  // Lays the description out with the generator and makes its form.
  void prepare(const char* description, const std::string& folder) {
    const fs::path dir = home() / folder;
    fs::create_directories(dir);
    std::ofstream(dir / "form.json") << description;
    run("/usr/bin/python3 " MP10_LAYOUT_TOOL " " + (dir / "form.json").string() + " " + (dir / "stream.json").string() +
        " " + (dir / "expected.txt").string());
    expected_ = readExpected(dir / "expected.txt");
    run("/usr/bin/python3 " MP10_FIXTURE_TOOL " " + (dir / "stream.json").string() + " " + (dir / "MILE.pmd").string());
    form_ = readFile(dir / "MILE.pmd");
    fs::create_directories(home() / "drive_c" / "forms");
    fs::copy_file(dir / "MILE.pmd", home() / "drive_c" / "forms" / "MILE.pmd", fs::copy_options::overwrite_existing);
    fs::create_directories(home() / "drive_c" / "env");
    std::ofstream(home() / "drive_c" / "env" / "pdf.env", std::ios::binary)
        << "PRTNAME     Test\r\nSTREAM      2\r\nMEDDIR      C:\\forms\r\nMEDSUF      pmd\r\n";
  }

  void* openOutput() {
    open_ = MpOpenArea{};
    std::memset(&feedback_, ' ', sizeof feedback_);
    return DolpOpenEx(&open_, &feedback_, "C:\\env\\pdf.env", nullptr);
  }

  // The output of a session of one output, and the form on it, made by the
  // test (for the attributes no stream sub-field gives); records then name
  // no form.
  MpOutput* attachForm() {
    UINT_PTR value = 0;
    mpccm_GetSlot(int(open_.handleIndex), kSlotOutput, &value);
    auto* o = reinterpret_cast<MpOutput*>(value);
    int error = 0;
    media_ = pmed_LoadStream(form_.data(), DWORD(form_.size()), &error);
    o->media = media_;
    EXPECT_EQ(mpcdt_FormLines(&o->ownStatus, o), 0);
    return o;
  }

  MpFeedbackArea record(const RecordSpec& r, std::vector<char>& data) {
    MpFeedbackArea f;
    std::memset(&f, ' ', sizeof f);
    std::memcpy(f.recordKind, r.position.empty() ? "  " : "PW", 2);
    std::memcpy(f.recordName, r.name.c_str(), std::min<size_t>(8, r.name.size()));
    if (!r.position.empty()) std::memcpy(f.verb, r.position.c_str(), 4);
    if (!media_) std::memcpy(f.formName, "MILE    ", 8);  // loaded by name from the forms folder
    data.assign(expected_.recordLength, ' ');
    for (const auto& [field, text] : r.data)
      for (const auto& [name, place] : expected_.offsets)
        if (name == field) std::memcpy(data.data() + place.first, text.data(), text.size());
    f.recordLength = expected_.recordLength;
    f.longFormName = nullptr;
    f.dateRecord = nullptr;
    f.userFormData = nullptr;
    return f;
  }

  void TearDown() override {
    if (media_) pmed_Release(media_, 0);
  }

  // Writes the records and closes the output.
  void writeAndClose(void* h, MpOutput* o, const std::vector<RecordSpec>& records) {
    for (const RecordSpec& r : records) {
      std::vector<char> data;
      MpFeedbackArea f = record(r, data);
      ASSERT_EQ(DolpWriteEx(h, &f, data.data()), 0) << r.name << " " << std::string(f.returnCode, 2);
    }
    if (o) o->media = nullptr;
    MpFeedbackArea f;
    std::memset(&f, ' ', sizeof f);
    ASSERT_EQ(DolpCloseEx(h, &f), 0) << std::string(f.returnCode, 2);
  }

  // The runs the back-end received against the generator's: text, page,
  // position, start and baseline.
  void expectRuns() {
    const auto runs = backend_.runs();
    std::string got, wanted;
    for (const auto& r : runs) got += std::to_string(r.startX - r.originX) + " [" + r.text + "]\n";
    for (const auto& r : expected_.runs) wanted += std::to_string(r.startX) + " [" + r.text + "]\n";
    ASSERT_EQ(runs.size(), expected_.runs.size()) << "received:\n" << got << "expected:\n" << wanted;
    for (size_t i = 0; i < runs.size(); ++i) {
      const auto& want = expected_.runs[i];
      SCOPED_TRACE("run " + std::to_string(i) + " " + want.text);
      EXPECT_EQ(runs[i].text, want.text);
      EXPECT_EQ(runs[i].page, want.page);
      EXPECT_EQ(runs[i].x - runs[i].originX, want.x);
      EXPECT_EQ(runs[i].startX - runs[i].originX, want.startX);
      EXPECT_EQ(runs[i].y - runs[i].originY, want.y);
      EXPECT_EQ(runs[i].baselineOffset, want.baseline);
    }
  }

  RecordingBackend backend_;
  Bytes form_;
  Expected expected_;
  PMedDef* media_ = nullptr;
  MpOpenArea open_{};
  MpFeedbackArea feedback_{};
};

TEST_F(RecordWrite, FieldTextsArriveWhereThePlacementRulesPutThem) {
  void* h = openOutput();
  ASSERT_NE(h, reinterpret_cast<void*>(-1));
  writeAndClose(h, nullptr, kRecords);

  expectRuns();
  std::vector<std::pair<int, DWORD>> controls;
  for (const RecordedControl& c : backend_.controls()) controls.push_back({c.control, c.page});
  EXPECT_EQ(controls, expected_.controls);
}

// A check request measures the group it names on the caller's data: the
// back-end receives nothing, the line position and the page stay as they
// were, and the feedback answers the group's height. Then the milestone's
// records print as if no check had been made.
TEST_F(RecordWrite, CheckRequestsMeasureWithoutPrinting) {
  void* h = openOutput();
  ASSERT_NE(h, reinterpret_cast<void*>(-1));
  UINT_PTR value = 0;
  mpccm_GetSlot(int(open_.handleIndex), kSlotOutput, &value);
  auto* o = reinterpret_cast<MpOutput*>(value);
  std::vector<char> head;
  MpFeedbackArea f = record(kRecords[0], head);
  ASSERT_EQ(DolpWriteEx(h, &f, head.data()), 0);
  const size_t runs = backend_.runs().size();
  const LONG position = o->verticalPosition;
  const DWORD pages = o->device->pageCounter;
  std::vector<char> detail;
  record(kRecords[1], detail);
  struct Case {
    const char* qualifier;
    WORD placement, lines;
    DWORD status;
    DWORD height;
  };
  const Case cases[] = {
      {"  ", 0, 1, MP_STATUS_OK, 1200},
      {"  ", 1, 2, MP_STATUS_OK, 1200},
      {"  ", 2, 0, MpStatusWord('2', '6', 0x49, 0x30), 0},  // type 2 needs a count
      {"  ", 7, 1, MpStatusWord('2', '6', 0x49, 0x30), 0},  // no such placement type
      {"PT", 0, 1, MpStatusWord('2', '4', 0x40, 0x00), 0},  // the named group is missing
      {"XX", 0, 1, MpStatusWord('2', '6', 0x47, 0x30), 0},
  };
  const char missing[] = "NOSUCH  ";
  for (const Case& c : cases) {
    MpCheckPointRecord check{{'D', 'E', 'T', 'A', 'I', 'L', ' ', ' '}, c.placement, c.lines, detail.data(), 0, missing};
    MpFeedbackArea k;
    std::memset(&k, ' ', sizeof k);
    std::memcpy(k.recordKind, "CT", 2);
    std::memcpy(k.verb, "CHKP", 4);
    std::memcpy(k.parameter, c.qualifier, 2);
    std::memcpy(k.formName, "MILE    ", 8);
    k.recordLength = expected_.recordLength;
    k.longFormName = nullptr;
    k.dateRecord = nullptr;
    k.userFormData = nullptr;
    DolpWriteEx(h, &k, &check);
    EXPECT_EQ(k.status, c.status) << c.qualifier << " " << c.placement;
    if (c.status == MP_STATUS_OK) {
      EXPECT_EQ(k.writerValue, c.height) << c.placement;
    }
    EXPECT_EQ(backend_.runs().size(), runs) << c.placement;
    EXPECT_EQ(o->verticalPosition, position) << c.placement;
    EXPECT_EQ(o->device->pageCounter, pages) << c.placement;
    EXPECT_EQ(o->checkMode, 0);
  }
  writeAndClose(h, nullptr, std::vector<RecordSpec>(kRecords.begin() + 1, kRecords.end()));
  // The same runs as the milestone without checks.
  const auto got = backend_.runs();
  ASSERT_EQ(got.size(), expected_.runs.size());
  for (size_t i = 0; i < got.size(); ++i) {
    EXPECT_EQ(got[i].text, expected_.runs[i].text) << i;
    EXPECT_EQ(got[i].y - got[i].originY, expected_.runs[i].y) << i;
  }
}

// The milestone again with edited fields: zoned numbers with zero
// suppression, separators and signs, right-aligned in their width by the
// character control; a date field (era name and year) and a page field in
// the head, the head written twice.
const char kEditedDescription[] = R"({
  "lines": 20, "columns": 80, "lineHeight": 1200, "pitch": 720, "today": [2019, 5, 1],
  "groups": [
    {"name": "HEAD", "type": 6, "fixedStart": 1, "lineCount": 2,
     "fields": [{"name": "TITLE", "line": 1, "column": 30, "length": 20},
                {"name": "PAGE", "line": 1, "column": 70, "length": 5, "kind": 7, "pattern": "P.###"},
                {"name": "DATE", "line": 2, "column": 60, "length": 12, "kind": 5, "pattern": "GGGGZZ/MM/DD"}]},
    {"name": "DETAIL", "type": 2, "lineCount": 1,
     "fields": [{"name": "ITEM", "line": 1, "column": 5, "length": 16},
                {"name": "QTY", "line": 1, "column": 30, "length": 6,
                 "numeric": {"suppress": true, "sign": true}},
                {"name": "PRICE", "line": 1, "column": 50, "length": 10,
                 "numeric": {"suppress": true, "separators": true}}]}],
  "fields": [{"name": "TOTAL", "line": 18, "column": 50, "length": 10,
              "numeric": {"suppress": true, "separators": true, "sign": true}}],
  "records": [
    {"name": "HEAD", "data": {"TITLE": "INVOICE"}},
    {"name": "DETAIL", "position": "A001", "data": {"ITEM": "PENCILS", "QTY": "000012", "PRICE": "0000000240"}},
    {"name": "DETAIL", "position": "A001", "data": {"ITEM": "RETURNED", "QTY": "00000S", "PRICE": "0000012345"}},
    {"name": "TOTAL", "data": {"TOTAL": "0000012580"}},
    {"name": "HEAD", "data": {"TITLE": "COPY"}},
    {"name": "DETAIL", "position": "APAG", "data": {"ITEM": "NOTEBOOK", "QTY": "000002", "PRICE": "0001234567"}}]
})";

const std::vector<RecordSpec> kEditedRecords = {
    {"HEAD", "", {{"TITLE", "INVOICE"}}},
    {"DETAIL", "A001", {{"ITEM", "PENCILS"}, {"QTY", "000012"}, {"PRICE", "0000000240"}}},
    {"DETAIL", "A001", {{"ITEM", "RETURNED"}, {"QTY", "00000S"}, {"PRICE", "0000012345"}}},
    {"TOTAL", "", {{"TOTAL", "0000012580"}}},
    {"HEAD", "", {{"TITLE", "COPY"}}},
    {"DETAIL", "APAG", {{"ITEM", "NOTEBOOK"}, {"QTY", "000002"}, {"PRICE", "0001234567"}}}};

TEST_F(RecordWrite, EditedFieldsArriveEditedAndLaidOut) {
  prepare(kEditedDescription, "milestone_edited");
  backend_.clock = [](SYSTEMTIME* now) {
    *now = SYSTEMTIME{};
    now->wYear = 2019;
    now->wMonth = 5;
    now->wDay = 1;
    now->wDayOfWeek = 3;
    now->wHour = 10;
    return 0;
  };
  void* h = openOutput();
  ASSERT_NE(h, reinterpret_cast<void*>(-1));
  MpOutput* o = attachForm();
  ASSERT_TRUE(o->media);
  // The date and page kinds and their patterns; numbers send their width.
  for (WORD i = 0; i < o->media->charFieldCount; ++i) {
    PMedFieldAttr& a = o->media->charFields[i].attr;
    if ((a.kind & 0x0F) == 1) a.textFlags |= PMED_TEXT_WIDTH;
  }
  for (const Expected::Pattern& p : expected_.patterns) {
    void* found = nullptr;
    char name[9] = {};
    std::snprintf(name, sizeof name, "%-8s", p.field.c_str());
    ASSERT_EQ(PMedSchName(&found, o->media, name, 1), 1) << p.field;
    PMedFieldAttr& a = static_cast<PMedCharField*>(found)->attr;
    a.kind = p.kind;
    a.pattern = p.text.c_str();
    a.editBits |= PMED_EDIT_PATTERN;
  }
  writeAndClose(h, o, kEditedRecords);

  expectRuns();
}

// Fields outside groups, written by name and all at once, on one form
// written both as a media record stream and, by an independent writer, in
// the form-definition reader's layout (loaded through the reader): both
// give the generator's runs. (Groups are left out: a reader form whose
// sections carry their lines is a form of layout 8, which the stream's
// milestone form is not.)
const char kFreeFieldsDescription[] = R"({
  "lines": 20, "columns": 80, "lineHeight": 1200, "pitch": 720, "groups": [],
  "fields": [{"name": "TITLE", "line": 1, "column": 30, "length": 20},
             {"name": "DATE", "line": 2, "column": 60, "length": 10},
             {"name": "ITEM", "line": 4, "column": 5, "length": 16},
             {"name": "TOTAL", "line": 18, "column": 50, "length": 10}],
  "records": [
    {"name": "TOTAL", "data": {"TOTAL": "515"}},
    {"name": "@ALLF", "data": {"TITLE": "COPY", "DATE": "2026-12-19", "ITEM": "ALL", "TOTAL": "1"}}]
})";

const char kFreeFieldsReaderForm[] = R"({"edition": 14, "lines": 20, "columns": 80, "dataLength": 56,
  "items": [{"name": "TITLE", "type": 34, "line": 0, "column": 29, "width": 20, "length": 20, "offset": 0},
            {"name": "DATE", "type": 34, "line": 1, "column": 59, "width": 10, "length": 10, "offset": 20},
            {"name": "ITEM", "type": 34, "line": 3, "column": 4, "width": 16, "length": 16, "offset": 30},
            {"name": "TOTAL", "type": 34, "line": 17, "column": 49, "width": 10, "length": 10, "offset": 46}]})";

const std::vector<RecordSpec> kFreeFieldRecords = {
    {"TOTAL", "", {{"TOTAL", "515"}}},
    {"@ALLF  ", "", {{"TITLE", "COPY"}, {"DATE", "2026-12-19"}, {"ITEM", "ALL"}, {"TOTAL", "1"}}}};

TEST_F(RecordWrite, AFormReadThroughTheReaderPrintsTheRunsOfItsStream) {
  prepare(kFreeFieldsDescription, "milestone_free");
  for (const char* road : {"stream", "reader"}) {
    SCOPED_TRACE(road);
    if (std::string(road) == "reader") {
      const fs::path dir = home() / "milestone_free";
      std::ofstream(dir / "reader.json") << kFreeFieldsReaderForm;
      run("/usr/bin/python3 " MP10_READER_FORM_TOOL " " + (dir / "reader.json").string() + " " +
          (home() / "drive_c" / "forms" / "MILE.pmd").string() + " " + (dir / "reader.txt").string());
      const Bytes file = readFile(home() / "drive_c" / "forms" / "MILE.pmd");
      ASSERT_EQ(std::string(file.begin(), file.begin() + 8), "FORMTEST");  // no media record stream
    }
    backend_.clear();
    void* h = openOutput();
    ASSERT_NE(h, reinterpret_cast<void*>(-1));
    writeAndClose(h, nullptr, kFreeFieldRecords);
    expectRuns();
  }
}

// The same form handed over as a caller's tables in the reader's layout
// (the writer's memory image): registered by "#MDT" under a name of its
// own, it prints the runs of the stream; "#MDL" removes it, and a record
// that names it then finds no form.
TEST_F(RecordWrite, AUserMediumRegisteredByItsControlRecordPrintsTheRunsOfItsStream) {
  prepare(kFreeFieldsDescription, "milestone_user");
  const fs::path dir = home() / "milestone_user";
  std::ofstream(dir / "reader.json") << kFreeFieldsReaderForm;
  run("/usr/bin/python3 " MP10_READER_FORM_TOOL " " + (dir / "reader.json").string() + " " +
      (dir / "reader.bin").string() + " " + (dir / "reader.txt").string() + " --memory");
  const Bytes image = readFile(dir / "reader.bin");
  UserMediaImage medium;
  ASSERT_TRUE(medium.make(image.data(), image.size()));
  const Bytes before(medium.medium.begin(), medium.medium.end());
  void* h = openOutput();
  ASSERT_NE(h, reinterpret_cast<void*>(-1));
  auto control = [&](const char* verb) {
    MpFeedbackArea f;
    std::memset(&f, ' ', sizeof f);
    std::memcpy(f.recordKind, "CT", 2);
    std::memcpy(f.verb, verb, 4);
    std::memcpy(f.formName, "USER    ", 8);
    f.recordLength = 0;
    f.longFormName = nullptr;
    f.dateRecord = nullptr;
    f.userFormData = medium.table();
    DolpWriteEx(h, &f, nullptr);
    return std::string(f.returnCode, 2);
  };
  ASSERT_EQ(control("#MDT"), "00");
  for (const RecordSpec& r : kFreeFieldRecords) {
    std::vector<char> data;
    MpFeedbackArea f = record(r, data);
    std::memcpy(f.formName, "USER    ", 8);
    ASSERT_EQ(DolpWriteEx(h, &f, data.data()), 0) << r.name << " " << std::string(f.returnCode, 2);
  }
  ASSERT_EQ(control("#MDL"), "00");
  {
    std::vector<char> data;
    MpFeedbackArea f = record(kFreeFieldRecords[0], data);
    std::memcpy(f.formName, "USER    ", 8);
    EXPECT_EQ(DolpWriteEx(h, &f, data.data()), -1);
    EXPECT_EQ(std::string(f.returnCode, 2), "22");
  }
  MpFeedbackArea f;
  std::memset(&f, ' ', sizeof f);
  ASSERT_EQ(DolpCloseEx(h, &f), 0) << std::string(f.returnCode, 2);
  expectRuns();
  // The caller's tables are as they were.
  EXPECT_EQ(Bytes(medium.medium.begin(), medium.medium.end()), before);
  EXPECT_EQ(medium.bytes, image);
}

// A reader form of two page parts: a fixed group written again goes to
// the next part (its origin moves by the part's width and gap), and after
// the last part to a new page.
TEST_F(RecordWrite, AReaderFormWithPagePartsWritesIntoItsParts) {
  const fs::path dir = home() / "milestone_parts";
  fs::create_directories(dir);
  std::ofstream(dir / "reader.json") << R"({"edition": 133, "lines": 20, "columns": 40, "dataLength": 10,
    "items": [{"name": "TEXT", "type": 34, "line": 1, "column": 4, "width": 10, "length": 10, "offset": 0}],
    "sections": [{"name": "PART", "members": ["TEXT"]}],
    "pageParts": [[7200, 720], [7200, 720]]})";
  run("/usr/bin/python3 " MP10_READER_FORM_TOOL " " + (dir / "reader.json").string() + " " +
      (home() / "drive_c" / "forms" / "MILE.pmd").string() + " " + (dir / "reader.txt").string());
  expected_.recordLength = 10;
  expected_.offsets = {{"TEXT", {0, 10}}};
  void* h = openOutput();
  ASSERT_NE(h, reinterpret_cast<void*>(-1));
  const std::vector<RecordSpec> records = {
      {"PART", "", {{"TEXT", "FIRST"}}}, {"PART", "", {{"TEXT", "SECOND"}}}, {"PART", "", {{"TEXT", "THIRD"}}}};
  writeAndClose(h, nullptr, records);
  const auto runs = backend_.runs();
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].text, "FIRST");
  EXPECT_EQ(runs[1].originX - runs[0].originX, 7200 * 5 + 720 * 5);
  EXPECT_EQ(runs[1].page, runs[0].page);
  EXPECT_EQ(runs[1].y - runs[1].originY, runs[0].y - runs[0].originY);
  EXPECT_EQ(runs[2].page, runs[0].page + 1);  // after the last part, a new page
  EXPECT_EQ(runs[2].originX, runs[0].originX);
}

// A frame form of two areas side by side, a 40-column FRM1 and FRM2 at
// column 44, both from line 4: the records of a frame group are written at
// their area's top and x; "BLCK" goes on in the next area, and after the
// last one on the next page's first; a group that does not fit fails with
// 6C while a next area is left, 6B in the last one.
TEST_F(RecordWrite, AFrameFormWritesEachAreasRecordsInItsArea) {
  const fs::path dir = home() / "milestone_frames";
  fs::create_directories(dir);
  std::ofstream(dir / "reader.json") << R"({"edition": 138, "lines": 20, "columns": 88, "dataLength": 10,
    "items": [{"name": "TEXT", "type": 34, "line": 1, "column": 4, "width": 10, "length": 10, "offset": 0}],
    "sections": [{"name": "DE", "members": ["TEXT"]}],
    "frameLinks": [{"name": "FRM", "kind": 0, "values": [720, 2400, 0, 9600], "next": 1, "groups": ["DE"]},
                   {"name": "FRM", "kind": 0, "values": [720, 2400, 10560, 9600], "groups": ["DE"]}]})";
  run("/usr/bin/python3 " MP10_READER_FORM_TOOL " " + (dir / "reader.json").string() + " " +
      (home() / "drive_c" / "forms" / "MILE.pmd").string() + " " + (dir / "reader.txt").string());
  expected_.recordLength = 10;
  expected_.offsets = {{"TEXT", {0, 10}}};
  void* h = openOutput();
  ASSERT_NE(h, reinterpret_cast<void*>(-1));
  auto write = [&](const RecordSpec& r) {
    std::vector<char> data;
    MpFeedbackArea f = record(r, data);
    DolpWriteEx(h, &f, data.data());
    return std::string(f.returnCode, 2);
  };
  auto blockChange = [&]() {
    MpFeedbackArea f;
    std::memset(&f, ' ', sizeof f);
    std::memcpy(f.recordKind, "CT", 2);
    std::memcpy(f.verb, "BLCK", 4);
    f.recordLength = 0;
    f.longFormName = nullptr;
    f.dateRecord = nullptr;
    f.userFormData = nullptr;
    DolpWriteEx(h, &f, nullptr);
    return std::string(f.returnCode, 2);
  };
  UINT_PTR value = 0;
  mpccm_GetSlot(int(open_.handleIndex), kSlotOutput, &value);
  const auto* o = reinterpret_cast<MpOutput*>(value);
  ASSERT_EQ(write({"DE", "", {{"TEXT", "FIRST"}}}), "00");
  EXPECT_EQ(o->overflowStatus, MpStatusWord('6', 'C', 0xB0, 0x30));  // the area has a next one
  ASSERT_EQ(blockChange(), "00");
  ASSERT_EQ(write({"DE", "", {{"TEXT", "SECOND"}}}), "00");
  EXPECT_EQ(o->overflowStatus, MpStatusWord('6', 'B', 0xB0, 0x30));  // the last area of the page
  ASSERT_EQ(blockChange(), "00");
  ASSERT_EQ(write({"DE", "", {{"TEXT", "THIRD"}}}), "00");
  MpFeedbackArea f;
  std::memset(&f, ' ', sizeof f);
  ASSERT_EQ(DolpCloseEx(h, &f), 0) << std::string(f.returnCode, 2);
  const auto runs = backend_.runs();
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].text, "FIRST");
  EXPECT_EQ(runs[1].text, "SECOND");
  EXPECT_EQ(runs[1].page, runs[0].page);
  EXPECT_EQ(runs[1].originX - runs[0].originX, 10560 * 5);
  EXPECT_EQ(runs[1].y, runs[0].y);
  EXPECT_EQ(runs[2].page, runs[0].page + 1);
  EXPECT_EQ(runs[2].originX, runs[0].originX);
  EXPECT_EQ(runs[2].y, runs[0].y);
}

// Area records whose links lead nowhere sound: an area linked to itself, and
// two areas that continue each other (no chain reaches them). The form is
// refused at its first record instead of being placed by them.
TEST_F(RecordWrite, AFrameFormWithDamagedAreaLinksIsRefused) {
  const char* const cases[] = {
      R"([{"name": "FRM", "values": [720, 2400, 0, 0], "next": 0, "groups": ["DE"]}])",
      R"([{"name": "FRM", "values": [720, 2400, 0, 0], "next": 1, "groups": ["DE"]},
          {"name": "FRM", "values": [3600, 2400, 0, 0], "next": 0, "groups": ["DE"]}])",
  };
  for (const char* links : cases) {
    SCOPED_TRACE(links);
    const fs::path dir = home() / "milestone_bad_frames";
    fs::create_directories(dir);
    std::ofstream(dir / "reader.json") << R"({"edition": 138, "lines": 20, "columns": 88, "dataLength": 10,
      "items": [{"name": "TEXT", "type": 34, "line": 1, "column": 4, "width": 10, "length": 10, "offset": 0}],
      "sections": [{"name": "DE", "members": ["TEXT"]}], "frameLinks": )" << links << "}";
    run("/usr/bin/python3 " MP10_READER_FORM_TOOL " " + (dir / "reader.json").string() + " " +
        (home() / "drive_c" / "forms" / "MILE.pmd").string() + " " + (dir / "reader.txt").string());
    expected_.recordLength = 10;
    expected_.offsets = {{"TEXT", {0, 10}}};
    void* h = openOutput();
    ASSERT_NE(h, reinterpret_cast<void*>(-1));
    std::vector<char> data;
    MpFeedbackArea f = record({"DE", "", {{"TEXT", "FIRST"}}}, data);
    EXPECT_NE(DolpWriteEx(h, &f, data.data()), 0);
    EXPECT_NE(std::string(f.returnCode, 2), "00");
    EXPECT_TRUE(backend_.runs().empty());
    MpFeedbackArea c;
    std::memset(&c, ' ', sizeof c);
    DolpCloseEx(h, &c);
  }
}

}  // namespace
