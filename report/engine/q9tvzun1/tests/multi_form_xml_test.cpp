// Multi-form input from XML records: each record's first field names its
// report; each report's records reach the form library in its own form,
// as the web print library's record log shows them.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "run_fixture.h"

using zun1test::RunTest;
namespace fs = std::filesystem;

namespace {

class MultiFormXml : public RunTest {
 protected:
  void SetUp() override {
    RunTest::SetUp();
    useWeb(true);
    const auto module = GetModuleHandleA("J9MRWS00");
    logRecords_ = reinterpret_cast<void (*)(int)>(reinterpret_cast<void*>(GetProcAddress(module, "WebLogRecords")));
    log_ = reinterpret_cast<const char* (*)()>(reinterpret_cast<void*>(GetProcAddress(module, "WebRecordLog")));
    ASSERT_TRUE(logRecords_ && log_);
  }
  // The XML record file as the parser writes it: each record framed by its
  // length in 8 hexadecimal digits, its fields separated by NULs.
  void writeRecords(const std::vector<std::vector<std::string>>& records) {
    std::ofstream out(dir_ / "records.rec", std::ios::binary);
    for (const auto& fields : records) {
      std::string record;
      for (size_t i = 0; i < fields.size(); ++i) record += (i ? std::string(1, '\0') : "") + fields[i];
      char head[9];
      std::snprintf(head, sizeof head, "%08zX", record.size());
      out << head << record;
    }
  }
  int runJob() {
    ZunMainResult block{};
    std::snprintf(block.caXmlRecordFile, sizeof block.caXmlRecordFile, "%s", path("records.rec").c_str());
    logRecords_(24);
    return run({"-grpdelimit", "XML", "rep"}, 20, &block);
  }
  // The written data records (kind, name, positioning and the first bytes
  // of the record), control records left out.
  std::vector<std::string> dataRecords() const {
    std::vector<std::string> out;
    std::istringstream lines(log_());
    for (std::string line; std::getline(lines, line);)
      if (line.rfind("CT ", 0) != 0) out.push_back(line);
    return out;
  }
  // Each written page: the name it was written under and its record's
  // first field (up to a blank or a byte that is no printable ASCII).
  std::vector<std::string> pages() const {
    std::vector<std::string> out;
    for (const std::string& line : dataRecords()) {
      const size_t name = 3, space = line.find(' ', name);
      const std::string record = line.substr(space + 10);
      out.push_back(line.substr(name, space - name) + " " + record.substr(0, record.find_first_of(" .")));
    }
    return out;
  }
  void (*logRecords_)(int) = nullptr;
  const char* (*log_)() = nullptr;
};

// rep prints on the generated page form, whose page the engine writes
// as SCREEN; rep2 on a page form of the other kind, whose page it writes
// under the form's first group, PAGE, with its two items X1 (2 bytes) and
// X2 (3 bytes). Each report's writes carry its own records.
TEST_F(MultiFormXml, EachRecordsFirstFieldNamesItsReport) {
  writeReport("FIELDTYPE  XML\n");
  fs::copy_file(dir_ / "forms" / "eng_kind_page.pmd", dir_ / "rep2.pmd");
  writeReport("FIELDTYPE  XML\n", "X1\nX2\n", "rep2");
  writeRecords({{"rep", "FIRST", "12", "AB", "3"},
                {"rep", "SECOND", "", "CD", "4"},
                {" \"REP2\" ", "T3", "333"},
                {"", "T4", "444"}});  // no name: still rep2
  ASSERT_EQ(runJob(), 0) << ::testing::PrintToString(messages());
  EXPECT_EQ(pages(), (std::vector<std::string>{"SCREEN FIRST", "SCREEN SECOND", "PAGE T3", "PAGE T4"}));
  // The report change is in the job's log under the name the record gives.
  EXPECT_EQ(zun1test::logLinesWith("PvChangeForm ["), std::vector<std::string>{"PvChangeForm [REP2]"});
}

// A record that holds only its name has no data: the job stops with the
// message of a record without data.
TEST_F(MultiFormXml, ARecordOfOnlyItsNameHasNoData) {
  writeReport("FIELDTYPE  XML\n");
  writeRecords({{"rep", "FIRST", "12", "AB", "3"}, {"rep"}});
  EXPECT_EQ(runJob(), -1);
  EXPECT_EQ(messages(), std::vector<int>{361}) << ::testing::PrintToString(messages());
}

}  // namespace
