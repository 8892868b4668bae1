// The report run: a generated form and a Shift-JIS CSV file to an open and
// closed print session on the recording back-end, the files it leaves or
// removes, its checks and messages, the form search and the data sources.
#include "run_fixture.h"

using zun1test::RunTest;

namespace {

class ReportRun : public RunTest {};

TEST_F(ReportRun, OpensAndClosesAPrintSession) {
  writeReport("OUTPUT-PRT  1\n");
  EXPECT_EQ(run({"rep"}), 0) << ::testing::PrintToString(messages());
  EXPECT_EQ(messages(), std::vector<int>{});
  const std::vector<std::string> calls = backend_.calls();
  ASSERT_FALSE(calls.empty());
  EXPECT_EQ(calls.back(), "close");
  EXPECT_EQ(leftFiles(), std::set<std::string>{});
}

}  // namespace
