// Data records written on a form (loaded by name from the forms folder) reach the device as field texts at the
// positions the placement rules give; a Python generator computes them from
// the same description, independently of the engine.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "recording_backend.h"

namespace {

namespace fs = std::filesystem;

fs::path home() { return fs::path(std::getenv("ZUN_HOME")); }

void run(const std::string& command) { ASSERT_EQ(std::system(command.c_str()), 0) << command; }

// The generator's answer: the record length, the fields' offsets, the runs
// and the device controls the record sequence must produce.
struct Expected {
  struct Run {
    DWORD page;
    LONG x, y, baseline;
    std::string text;
  };
  std::vector<Run> runs;
  std::vector<std::pair<int, DWORD>> controls;
  std::vector<std::pair<std::string, std::pair<DWORD, DWORD>>> offsets;
  DWORD recordLength = 0;
};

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
      words >> r.page >> r.x >> r.y >> r.baseline;
      std::getline(words >> std::ws, r.text);
      e.runs.push_back(r);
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
const std::vector<RecordSpec> kRecords = {
    {"HEAD", "", {{"TITLE", "INVOICE"}, {"DATE", "2026-12-19"}}},
    {"DETAIL", "A001", {{"ITEM", "PENCILS"}, {"QTY", "12"}, {"PRICE", "240"}}},
    {"DETAIL", "A001", {{"ITEM", "ERASERS"}, {"QTY", "3"}, {"PRICE", "180"}}},
    {"DETAIL", "A001", {{"ITEM", "RULER"}, {"QTY", "1"}, {"PRICE", "95"}}},
    {"TOTAL", "", {{"TOTAL", "515"}}},
    {"DETAIL", "APAG", {{"ITEM", "NOTEBOOK"}, {"QTY", "2"}, {"PRICE", "300"}}},
    {"@ALLF  ", "", {{"TITLE", "COPY"}, {"ITEM", "ALL"}, {"TOTAL", "1"}}}};

class RecordWrite : public ::testing::Test {
 protected:
  void SetUp() override {
    const fs::path dir = home() / "milestone";
    fs::create_directories(dir);
    std::ofstream(dir / "form.json") << kDescription;
    run("/usr/bin/python3 " MP10_LAYOUT_TOOL " " + (dir / "form.json").string() + " " +
        (dir / "stream.json").string() + " " + (dir / "expected.txt").string());
    expected_ = readExpected(dir / "expected.txt");
    fs::create_directories(home() / "drive_c" / "forms");
    run("/usr/bin/python3 " MP10_FIXTURE_TOOL " " + (dir / "stream.json").string() + " " +
        (home() / "drive_c" / "forms" / "MILE.pmd").string());
    fs::create_directories(home() / "drive_c" / "env");
    std::ofstream(home() / "drive_c" / "env" / "pdf.env", std::ios::binary)
        << "PRTNAME     Test\r\nSTREAM      2\r\nMEDDIR      C:\\forms\r\nMEDSUF      pmd\r\n";
  }

  void* openOutput() {
    open_ = MpOpenArea{};
    std::memset(&feedback_, ' ', sizeof feedback_);
    return DolpOpenEx(&open_, &feedback_, "C:\\env\\pdf.env", nullptr);
  }

  MpFeedbackArea record(const RecordSpec& r, std::vector<char>& data) {
    MpFeedbackArea f;
    std::memset(&f, ' ', sizeof f);
    std::memcpy(f.recordKind, r.position.empty() ? "  " : "PW", 2);
    std::memcpy(f.recordName, r.name.c_str(), std::min<size_t>(8, r.name.size()));
    std::memcpy(f.formName, "MILE    ", 8);
    if (!r.position.empty()) std::memcpy(f.verb, r.position.c_str(), 4);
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

  RecordingBackend backend_;
  Expected expected_;
  MpOpenArea open_{};
  MpFeedbackArea feedback_{};
};

TEST_F(RecordWrite, FieldTextsArriveWhereThePlacementRulesPutThem) {
  void* h = openOutput();
  ASSERT_NE(h, reinterpret_cast<void*>(-1));
  for (const RecordSpec& r : kRecords) {
    std::vector<char> data;
    MpFeedbackArea f = record(r, data);
    ASSERT_EQ(DolpWriteEx(h, &f, data.data()), 0) << r.name << " " << std::string(f.returnCode, 2);
  }
  MpFeedbackArea f;
  std::memset(&f, ' ', sizeof f);
  ASSERT_EQ(DolpCloseEx(h, &f), 0) << std::string(f.returnCode, 2);

  const auto runs = backend_.runs();
  ASSERT_EQ(runs.size(), expected_.runs.size());
  for (size_t i = 0; i < runs.size(); ++i) {
    const auto& want = expected_.runs[i];
    SCOPED_TRACE("run " + std::to_string(i) + " " + want.text);
    EXPECT_EQ(runs[i].text, want.text);
    EXPECT_EQ(runs[i].page, want.page);
    EXPECT_EQ(runs[i].x - runs[i].originX, want.x);
    EXPECT_EQ(runs[i].y - runs[i].originY, want.y);
    EXPECT_EQ(runs[i].baselineOffset, want.baseline);
  }
  std::vector<std::pair<int, DWORD>> controls;
  for (const RecordedControl& c : backend_.controls()) controls.push_back({c.control, c.page});
  EXPECT_EQ(controls, expected_.controls);
}

}  // namespace
