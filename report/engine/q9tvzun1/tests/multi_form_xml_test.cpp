// Multi-form input from XML records: each record's first field names its
// report; the records reach the form library report after report, as
// the web print library's record log shows them.
#include <cstdio>
#include <fstream>
#include <sstream>

#include "run_fixture.h"

using zun1test::RunTest;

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
  void (*logRecords_)(int) = nullptr;
  const char* (*log_)() = nullptr;
};

TEST_F(MultiFormXml, EachRecordsFirstFieldNamesItsReport) {
  writeReport("FIELDTYPE  XML\n");
  writeReport("FIELDTYPE  XML\n", kItems, "rep2");
  writeRecords({{"rep", "FIRST", "12", "AB", "3"},
                {"rep", "SECOND", "", "CD", "4"},
                {" \"REP2\" ", "THIRD", "5", "EF", "6"},
                {"", "FOURTH", "7", "GH", "8"}});  // no name: still rep2
  ASSERT_EQ(runJob(), 0) << ::testing::PrintToString(messages());
  const std::vector<std::string> records = dataRecords();
  std::string order;
  for (const std::string& r : records)
    for (const char* word : {"FIRST", "SECOND", "THIRD", "FOURTH"})
      if (r.find(word) != std::string::npos) order += std::string(word) + " ";
  EXPECT_EQ(order, "FIRST SECOND THIRD FOURTH ") << ::testing::PrintToString(records);
  // The report change is seen in the job: rep2's own script was read.
  EXPECT_FALSE(zun1test::logLinesWith("PvChangeForm [REP2]").empty() &&
               zun1test::logLinesWith("PvChangeForm [rep2]").empty());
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
