// Output division's own failures and the print control file copy with its
// copy-group line; divided outputs end to end are judged on the sample
// invoice's PDFs (samples/reports/check_division.py).
#include "output_division.h"

#include <fstream>

#include "entry_fixture.h"
#include "q9tvacmn/common.h"
#include "run_fixture.h"

using zun1test::EntryTest;

namespace {

class OutputDivision : public EntryTest {};

TEST_F(OutputDivision, NoReasonOrNoTableIsRefused) {
  ZunRunTbl run{};
  EXPECT_EQ(PvDivideOutput(&run, PV_DIVIDE_ITEM), -1);  // no output environment
  PvEnvTbl* env = useTable();
  PrMAParam request{};
  env->pMaParam = &request;
  run.pEnvTbl = env;
  EXPECT_EQ(PvDivideOutput(&run, 0), -1);
  EXPECT_EQ(messages(), (std::vector<int>{247, 247}));
}

// A session that cannot be closed stops the division with the form
// library's message before any title is made.
TEST_F(OutputDivision, AFailedCloseReportsTheFormLibrary) {
  PvEnvTbl* env = useTable();
  PrMAParam request{};
  env->pMaParam = &request;
  ZunRunTbl run{};
  run.pEnvTbl = env;
  run.iDivItem = -1;
  EXPECT_EQ(PvDivideOutput(&run, PV_DIVIDE_PAGES), -1);
  EXPECT_EQ(messages(), std::vector<int>{50});
  EXPECT_EQ(run.dwAutoTitleNumber, 0u);
}

TEST_F(OutputDivision, TheCopyOfThePrintControlFileCarriesTheCopyGroup) {
  const std::string longLine(3000, 'x');
  const struct {
    std::string lines, copies, expected;
  } cases[] = {
      {"PRTID a\n  COPYG 1\nFORMKIND C\n", "3", "PRTID a\nCOPYG 3\nFORMKIND C\n"},
      {"PRTID a\n", "2", "PRTID a\nCOPYG 2\n"},
      {"PRTID a\n", "", "PRTID a\n"},
      {"COPYG 1\nCOPYG 2", "4", "COPYG 4\nCOPYG 4\n"},
      // A long line is one line, whatever part of it reads like a key.
      {longLine + "COPYG 9\n", "", longLine + "COPYG 9\n"},
  };
  for (const auto& c : cases) {
    const std::string source = write("control.txt", c.lines);
    char buffer[MAX_PATH + 1] = {};
    std::snprintf(buffer, sizeof buffer, "%s", source.c_str());
    ASSERT_EQ(PrtCopyOut(buffer, c.copies.c_str()), 0) << c.lines;
    EXPECT_NE(std::string(buffer), source);
    char folder[MAX_PATH + 1] = {};
    ASSERT_TRUE(PrGetTempPath(sizeof folder, folder));
    EXPECT_EQ(std::string(buffer).rfind(std::string(folder), 0), 0u) << buffer;
    Zun1Win32File* copy = Zun1Win32_fopen(buffer, "r");
    ASSERT_NE(copy, nullptr);
    std::string text;
    char chunk[512];
    while (Zun1Win32_fgets(chunk, sizeof chunk, copy)) text += chunk;
    Zun1Win32_fclose(copy);
    Zun1Win32_unlink(buffer);
    EXPECT_EQ(text, c.expected) << c.lines.substr(0, 40);
  }
  char missing[MAX_PATH + 1] = "C:\\no\\such\\control.txt";
  EXPECT_EQ(PrtCopyOut(missing, "1"), -1);
  EXPECT_EQ(std::string(missing), "C:\\no\\such\\control.txt");
  EXPECT_EQ(messages(), std::vector<int>{12});
}

}  // namespace

namespace {

class DividedRun : public zun1test::RunTest {
 protected:
  // The last two values of the last event of message 50: the two
  // characters of the form library's return code.
  std::vector<std::string> returnCodeOf50() const {
    std::vector<std::string> values;
    for (const zun1test::Event& e : reportEvents())
      if ((e.id & 0xFFFF) == 1050u) values = e.strings;
    if (values.size() > 2) values.erase(values.begin(), values.end() - 2);
    return values;
  }
};

// A division whose next output cannot be opened stops the run with the
// form library's message and the open's two characters (a code that the
// message table does not name).
TEST_F(DividedRun, AnOpenRefusedAtADivisionNamesItsCode) {
  useWeb(true);
  auto refuseAfter = reinterpret_cast<void (*)(int, const char*)>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA("J9MRWS00"), "WebRefuseOpensAfter")));
  ASSERT_TRUE(refuseAfter);
  writeReport("OUTPUT-PRT  1\n");
  std::ofstream(dir_ / "rep.zun", std::ios::app) << "[DIV FLAG]\nPRT-PAGE-FLAG=1\n[DIVPAGE]\nPRT-PAGE=1\n";
  write("data.csv", zun1test::sjis("売上,1,2,3\n仕入,4,5,6\n"));
  refuseAfter(1, "Z9");
  const int result = run({"rep"});
  refuseAfter(0, nullptr);
  EXPECT_EQ(result, -1);
  EXPECT_EQ(messages(), std::vector<int>{50}) << ::testing::PrintToString(messages());
  EXPECT_EQ(returnCodeOf50(), (std::vector<std::string>{"Z", "9"}));
}

}  // namespace
