// The report names of multi-form records: where the name field ends, what
// the name is, when a record names another report, and the refusals; the
// report chain across a change and its reset. Whole jobs through Zun2prt
// are judged on their PDF (samples/reports/check_multiform.py).
#include <cstring>
#include <string>

#include "engine_fixture.h"
#include "entry_options.h"
#include "input_records.h"
#include "multi_form.h"

using zun1test::EngineTest;

namespace {

class MultiForm : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    env_ = useTable();
    env_->cMultiForm = 1;
    env_->pMfState = PvNewReportNode();
    env_->pCurrentNode = env_->pMfState;
    env_->pMfReportName = name_;
    run_.pEnvTbl = env_;
  }
  void TearDown() override {
    env_->pMfReportName = nullptr;
    PvMFFreeChain(env_);
    EngineTest::TearDown();
  }
  PvEnvTbl* env_ = nullptr;
  ZunRunTbl run_{};
  char name_[261] = "A";
};

TEST_F(MultiForm, TheNameFieldOfEveryMarking) {
  constexpr long kNext = 0;  // the record names another report
  const struct {
    BYTE delimiter;
    int bytes;
    const char* record;
    int mode;
    long expected;  // the data's offset in the record, kNext, or a code
    const char* name;
  } cases[] = {
      {',', 0, "A,1\n", 0, 2, "A"},
      {',', 0, "  \"A\"  ,1\n", 0, 8, "A"},  // quotes and blanks around the name
      {',', 0, "a,1\n", 0, 2, "A"},          // names compare without case
      {',', 0, "B,3\n", 0, kNext, "B"},
      {',', 0, "B,3\n", 1, 2, "A"},  // peeking never changes the report
      {',', 0, ",1\n", 0, 1, "A"},   // no name: the data of the report in hand
      {',', 0, ",\n", 0, -6, "A"},
      {',', 0, "A,\n", 0, -6, "A"},
      {',', 0, "A 1\n", 0, -8, "A"},
      {9, 0, "A\t1\n", 0, 2, "A"},
      {0x20, 0, "A 1\n", 0, 2, "A"},
      {1, 4, "ABCD123\n", 0, kNext, "ABCD"},
      {2, 4, "ABCD123\n", 0, kNext, "ABCD"},
      {1, 4, "AB\n", 0, -5, "A"},
      {1, 4, "A   123\n", 0, 4, "A"},
      {2, 4, "A   |23\n", 0, 5, "A"},
      {'|', 0, "\x83\x7C|1\n", 1, 3, "A"},  // a Shift-JIS trail byte is not the delimiter
      // Names that would lead the script path out of the form folder.
      {',', 0, "..\\x,1\n", 0, -1, "A"},
      {',', 0, "sub\\..\\x,1\n", 0, -1, "A"},
      {',', 0, "\\x,1\n", 0, -1, "A"},
      {',', 0, "C:x,1\n", 0, -1, "A"},
      {',', 0, "sub\\B,1\n", 0, kNext, "sub\\B"},
      {',', 0, "\x83\x5C..,1\n", 0, kNext, "\x83\x5C.."},  // the trail byte 0x5C is no separator
  };
  for (const auto& c : cases) {
    std::strcpy(name_, "A");
    env_->cReportChange = 0;
    env_->cGrpDelimit = c.delimiter;
    env_->iGrpBytes = c.bytes;
    const char* got = PvMFDataChek(&run_, c.record, c.mode);
    const long offset = got == nullptr ? kNext : PvMFCode(got) < 0 ? PvMFCode(got) : long(got - c.record);
    EXPECT_EQ(offset, c.expected) << c.record;
    EXPECT_STREQ(name_, c.name) << c.record;
    EXPECT_EQ(env_->cReportChange, c.expected == kNext ? 1 : 0) << c.record;
  }
}

TEST_F(MultiForm, NamesOverSixtyFourBytesAndLinesThatPassThrough) {
  env_->cGrpDelimit = ',';
  const std::string longest = std::string(64, 'N') + ",1\n";
  EXPECT_EQ(PvMFDataChek(&run_, longest.c_str(), 0), nullptr);
  EXPECT_EQ(std::string(name_), std::string(64, 'N'));
  const std::string over = std::string(65, 'N') + ",1\n";
  EXPECT_EQ(PvMFCode(PvMFDataChek(&run_, over.c_str(), 0)), -3);
  env_->cLfCode = 1;
  const char* empty = "\n";
  EXPECT_EQ(PvMFDataChek(&run_, empty, 0), empty);
  env_->cFfCode = 1;
  const char* page = "\f\n";
  EXPECT_EQ(PvMFDataChek(&run_, page, 0), page);
  // A report may start without data once when the run allows it.
  env_->iNoData = 1;
  std::strcpy(name_, "A");
  EXPECT_NE(PvMFCode(PvMFDataChek(&run_, "A,\n", 0)), -6);
  EXPECT_EQ(PvMFCode(PvMFDataChek(&run_, "A,\n", 0)), -6);
}

// A change records the finished report's pages, takes the next name and
// script path, and carries the page range over the job; the reset goes
// back to the first report.
TEST_F(MultiForm, TheChainAcrossAChangeAndItsReset) {
  char folder[] = "C:\\forms";
  env_->pResDir = folder;
  auto* first = static_cast<PvReportNode*>(env_->pMfState);
  char firstName[] = "A";
  first->pName = static_cast<char*>(Pvfralloc(2));
  std::strcpy(first->pName, firstName);
  env_->iPageRange[0] = env_->iPageRangeCopy[0] = 1;  // pages 2 to 5 of the job
  env_->iPageRange[1] = env_->iPageRangeCopy[1] = 5;
  env_->iRunPages = 3;  // report A made 3 pages
  std::strcpy(name_, "B");
  iTpage = 0;
  char script[MAX_PATH + 1] = {};
  PvReportNode* next = PvChangeForm(&run_, first, script);
  ASSERT_GT(PvChangeFormCode(next), 0);
  EXPECT_EQ(first->iPages, 3);
  EXPECT_EQ(env_->iJobPageTotal, 3);
  EXPECT_STREQ(next->pName, "B");
  EXPECT_EQ(next->pPrev, first);
  EXPECT_STREQ(script, "C:\\forms\\B.zun");
  EXPECT_EQ(iPageRet, 0);  // A printed its pages 2 and 3: B prints from its first
  EXPECT_EQ(iEndPage, 2);  // and two more pages, the job's 4 and 5
  PvMFReset(env_);
  EXPECT_STREQ(name_, "A");
  EXPECT_EQ(first->pNext, nullptr);
  EXPECT_EQ(first->iPages, 0);
  EXPECT_EQ(env_->pCurrentNode, first);
  EXPECT_EQ(env_->iPageRangeCopy[0], 1);
  EXPECT_EQ(env_->iPageRangeCopy[1], 5);
}

}  // namespace
