// The print session open with its retries, the form-library messages by
// destination, the job-group stubs with and without the library, and the
// print jobs against a fake job-group library.
#include "print_jobs.h"

#include <tuple>

#include "job_group.h"
#include "q9tvmi00/q9tvmi00.h"
#include "run_fixture.h"
#include "script_parser.h"

using zun1test::RunTest;

namespace {

template <typename T>
T entry(const char* module, const char* name) {
  return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(GetModuleHandleA(module), name)));
}

class SessionOpen : public RunTest {
 protected:
  void SetUp() override {
    RunTest::SetUp();
    PvResetOpenRetries();
  }
};

// A print engine that keeps refusing with "21": the first call and five
// retries, then no session; the process's retries are spent, so a later
// open is tried once; "13" is never retried.
TEST_F(SessionOpen, RetriesAreFiveForTheLifeOfTheEngine) {
  useWeb(true);
  ZunTestSetSleepScale(0);
  auto refuse = entry<void (*)(const char*)>("J9MRWS00", "WebRefuseOpen");
  auto opens = entry<int (*)()>("J9MRWS00", "WebOpenCount");
  ASSERT_TRUE(refuse && opens);
  PvEnvTbl* env = useTable();
  ZunRunTbl run{};
  run.pEnvTbl = env;
  refuse("21");
  WORD rc = 0;
  EXPECT_EQ(pv_ps_open("C:\\env.txt", 2, &rc, nullptr, &run), nullptr);
  EXPECT_EQ(rc, PsReturnCode('2', '1'));
  EXPECT_EQ(opens(), 6);
  EXPECT_EQ(
      zun1test::logLinesWith("pv_ps_open:Retry"),
      (std::vector<std::string>{"pv_ps_open:Retry:4:0x3231", "pv_ps_open:Retry:3:0x3231", "pv_ps_open:Retry:2:0x3231",
                                "pv_ps_open:Retry:1:0x3231", "pv_ps_open:Retry:0:0x3231"}));
  EXPECT_EQ(pv_ps_open("C:\\env.txt", 2, &rc, nullptr, &run), nullptr);
  EXPECT_EQ(opens(), 7);
  refuse("13");
  EXPECT_EQ(pv_ps_open("C:\\env.txt", 2, &rc, nullptr, &run), nullptr);
  EXPECT_EQ(opens(), 8);
  EXPECT_EQ(rc, PsReturnCode('1', '3'));
  refuse(nullptr);
  void* session = pv_ps_open("C:\\env.txt", 2, &rc, nullptr, &run);
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(ps_close(session, &rc), 0);
  ZunTestSetSleepScale(1);
}

// The message of a return code by destination, over MsgHandleTbl's rows.
TEST_F(SessionOpen, FormLibraryMessagesByDestination) {
  PvEnvTbl* env = useTable();
  const struct {
    const char* code;
    BYTE destination;
    int product;
    int message;
  } cases[] = {
      {"10", 1, 0, 292}, {"10", 2, 0, 323}, {"10", 6, 1, 324}, {"10", 6, 2, 292}, {"10", 3, 0, 292}, {"91", 6, 1, 330},
      {"91", 1, 0, 50},  {"C4", 1, 0, 393}, {"C4", 4, 0, 50},  {"I0", 8, 0, 517}, {"ZZ", 1, 0, 77},
  };
  for (const auto& c : cases) {
    env->cOutDest = static_cast<BYTE>(0x80 | c.destination);
    env->iDranthState = c.product;
    EXPECT_EQ(PvPsFuncError(77, c.code[0], c.code[1]), c.message) << c.code << int(c.destination);
  }
}

// Each test finds the job-group library in the folder it names and loads
// it afresh; the folder of the modules comes back at the end.
class JobGroupLibrary : public ::testing::Test {
 protected:
  void SetUp() override { PrJgForgetLibrary(); }
  void TearDown() override { PrJgForgetLibrary(); }
  zun1test::EnvironmentKeeper environment_;
};

class JobGroupMissing : public JobGroupLibrary {};

// Without the library every stub gives its unavailable result and the
// next call tries to load it again.
TEST_F(JobGroupMissing, EveryStubGivesItsUnavailableResult) {
  unsetenv("ZUN_MODULE_PATH");
  for (int round = 0; round < 2; ++round) {
    EXPECT_EQ(PrJgStartJobProcEx(nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(PrJgGetLastError(), PRJG_ERROR_UNAVAILABLE);
  }
  PrJgEventInfo* event = nullptr;
  EXPECT_EQ(PrJgImmWaitEvent(1, &event, 0), 0);
  EXPECT_EQ(PrJgImmWaitEventMulti(nullptr, 0, nullptr, &event, 0), -1);
  EXPECT_EQ(PrJgImmWaitAllPrintOut(0, 0, 0, &event, 0, 0), -1);
  EXPECT_EQ(PrJgImmWaitCancelMulti(1), 0);
  EXPECT_EQ(PrJgImmWaitEnd(1), 0);
  DWORD level = 9;
  EXPECT_EQ(PrJgGetSupportStructLevel(&level), 0);
  EXPECT_EQ(level, 9u);
  // Once the library is there, the next call loads it.
  setenv("ZUN_MODULE_PATH", ZUN_JG_DIR, 1);
  EXPECT_EQ(PrJgStartJobProcEx(nullptr, "C:\\job.atr", nullptr), 0x1234);
}

class JobGroup : public JobGroupLibrary {
 protected:
  void SetUp() override {
    JobGroupLibrary::SetUp();
    setenv("ZUN_MODULE_PATH", ZUN_JG_DIR, 1);
  }
  template <typename T>
  T fake(const char* name) {
    PrJgGetLastError();  // loads the library
    return entry<T>("j9hujgp2", name);
  }
};

// The argument block: each argument in a pointer-sized slot, then a zero.
TEST_F(JobGroup, TheArgumentBlockAndTheResult) {
  const char file[] = "C:\\job.atr";
  int work = 0;
  const BYTE information[8] = {};
  EXPECT_EQ(PrJgStartJobProcEx(information, file, &work), 0x1234);
  LONG_PTR args[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  fake<void (*)(const char*, LONG_PTR*)>("FakeJgLastArgs")("PrJgStartJobProcExD", args);
  EXPECT_EQ(args[0], reinterpret_cast<LONG_PTR>(information));
  EXPECT_EQ(args[1], reinterpret_cast<LONG_PTR>(file));
  EXPECT_EQ(args[2], reinterpret_cast<LONG_PTR>(&work));
  EXPECT_EQ(args[3], 0);
  // The library's last error when it has one, else the thread's.
  fake<void (*)(DWORD)>("FakeJgSetError")(0xE0080070);
  EXPECT_EQ(PrJgGetLastError(), 0xE0080070u);
  fake<void (*)(DWORD)>("FakeJgSetError")(0);
  SetLastError(42);
  EXPECT_EQ(PrJgGetLastError(), 42u);
  // The missing entry of a multi wait sets the library's error as well.
  EXPECT_EQ(PrJgImmWaitAllPrintOut(0, 0, 0, nullptr, 0, 0), -1);
  EXPECT_EQ(GetLastError(), PRJG_ERROR_UNAVAILABLE);
  EXPECT_EQ(fake<int (*)(const char*)>("FakeJgCallCount")("PrJgSetLastErrorD"), 1);
  EXPECT_EQ(PrJgEndJobProc(1), 0);  // an entry the library lacks
  EXPECT_EQ(GetLastError(), PRJG_ERROR_UNAVAILABLE);
}

// Events come back at level 2 with the tag, the level-1 field cleared.
TEST_F(JobGroup, EventsAreBroughtToLevelTwo) {
  auto queue = fake<void (*)(LONG_PTR, DWORD, DWORD, DWORD, DWORD)>("FakeJgQueueEvent");
  for (const DWORD level : {DWORD(1), DWORD(2), DWORD(3)}) {
    queue(1, 0, 0x40000, 0, level);
    PrJgEventInfo* event = nullptr;
    ASSERT_NE(PrJgImmWaitEvent(0x100, &event, 100), 0);
    ASSERT_NE(event, nullptr);
    EXPECT_EQ(event->dwLevel, 2u);
    EXPECT_EQ(event->dwField28, level == 1 ? 0u : 99u);
    if (level != 2) {
      EXPECT_EQ(std::string(event->caTag, 4), "EVED");
    }
    PrJgImmFreeEvent(event);
  }
  queue(0, 1, 0x40000, 0, 1);
  const LONG_PTR waits[2] = {0x100, 0x101};
  DWORD index = 9;
  PrJgEventInfo* event = nullptr;
  ASSERT_EQ(PrJgImmWaitEventMulti(waits, 2, &index, &event, 100), 0);
  EXPECT_EQ(index, 1u);
  EXPECT_EQ(event->dwLevel, 2u);
  PrJgImmFreeEvent(event);
}

TEST_F(JobGroup, TheSupportedStructureLevel) {
  DWORD level = 9;
  fake<void (*)(LONG_PTR)>("FakeJgSupportAnswer")(7);
  EXPECT_EQ(PrJgGetSupportStructLevel(&level), 7);
  fake<void (*)(LONG_PTR)>("FakeJgSupportAnswer")(0);
  EXPECT_EQ(PrJgGetSupportStructLevel(&level), 1);
  EXPECT_EQ(level, 1u);
  EXPECT_EQ(PrJgGetSupportStructLevel(nullptr), 0);
  EXPECT_EQ(GetLastError(), PRJG_ERROR_NULL_OUTPUT);
}

class JobGroupLean : public JobGroupLibrary {};

// An older library: no multi-document wait and no structure level entry.
TEST_F(JobGroupLean, AnOlderLibrary) {
  setenv("ZUN_MODULE_PATH", ZUN_JG_LEAN_DIR, 1);
  DWORD level = 9;
  EXPECT_EQ(PrJgGetSupportStructLevel(&level), 1);
  EXPECT_EQ(level, 1u);  // it has PrJgStartJobProcExD
  PrJgEventInfo* event = nullptr;
  EXPECT_EQ(PrJgImmWaitEventMulti(nullptr, 0, nullptr, &event, 0), -1);
  EXPECT_EQ(GetLastError(), PRJG_ERROR_UNAVAILABLE);
  entry<void (*)(LONG_PTR, DWORD, DWORD, DWORD, DWORD)>("j9hujgp2", "FakeJgQueueEvent")(1, 0, 0x40000, 0, 1);
  ASSERT_NE(PrJgImmWaitEvent(0x100, &event, 100), 0);
  EXPECT_EQ(event->dwLevel, 1u);  // left at the level the library gave
  EXPECT_EQ(event->dwField28, 99u);
  PrJgImmFreeEvent(event);
}

class PrintJobs : public zun1test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    PrJgForgetLibrary();
    setenv("ZUN_MODULE_PATH", ZUN_JG_DIR, 1);
    PrJgGetLastError();
    queue_ = entry<void (*)(LONG_PTR, DWORD, DWORD, DWORD, DWORD)>("j9hujgp2", "FakeJgQueueEvent");
    calls_ = entry<int (*)(const char*)>("j9hujgp2", "FakeJgCallCount");
    lastArgs_ = entry<void (*)(const char*, LONG_PTR*)>("j9hujgp2", "FakeJgLastArgs");
    ASSERT_TRUE(queue_ && calls_ && lastArgs_);
    env_ = useTable();
    env_->pResult = &result_;
    env_->cEnvFlags = 0x04;  // wait for completion
    env_->iPageRange[0] = -1;
  }
  void TearDown() override {
    PVEndJob(env_);
    ZunFree();
    PrJgForgetLibrary();
    EngineTest::TearDown();
  }
  std::vector<int> messages() const {
    std::vector<int> numbers;
    for (const zun1test::Event& e : newEvents())
      if (e.source == "ZunReport") numbers.push_back(static_cast<int>(e.id & 0xFFFF) - 1000);
    return numbers;
  }
  std::vector<int> warnings() const {
    std::vector<int> numbers;
    for (const zun1test::Event& e : newEvents())
      if (e.source == "ZunReport" && (e.id & 0xFFFF) >= 1100) numbers.push_back(static_cast<int>(e.id & 0xFFFF) - 1000);
    return numbers;
  }
  PvJobState* start(int waitMode = 0, bool multi = false) {
    PvJobState* state = PvJobStateOf(env_);
    state->iWaitMode = waitMode;
    state->cMultiDocument = multi ? 1 : 0;
    EXPECT_EQ(PVStartJob(env_, &dest_), 0);
    return state;
  }

  void (*queue_)(LONG_PTR, DWORD, DWORD, DWORD, DWORD) = nullptr;
  int (*calls_)(const char*) = nullptr;
  void (*lastArgs_)(const char*, LONG_PTR*) = nullptr;
  PvEnvTbl* env_ = nullptr;
  ZunMainResult result_{};
  PvDestBlock dest_{"C:\\job.atr", 0x11, 0x22};
};

// The job request, its extension by destination kind, and the job's wait.
TEST_F(PrintJobs, TheJobRequestAndItsExtension) {
  const struct {
    BYTE destination;
    bool wait;
    bool extension;
    DWORD kind, value;
  } cases[] = {{1, true, false, 0, 0},
               {2, false, false, 0, 0},
               {3, true, true, 0x1000000, 0x11},
               {4, true, true, 0x2000000, 0x22},
               {8, false, true, 0x2000000, 0x22}};
  for (const auto& c : cases) {
    env_->cOutDest = static_cast<BYTE>(0x80 | c.destination);
    env_->cEnvFlags = c.wait ? 0x04 : 0;
    start();
    LONG_PTR args[8] = {};
    lastArgs_("PrJgStartJobProcExD", args);
    const auto* request = reinterpret_cast<const PvJobRequest*>(args[0]);
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(request->dwLevel, 0x80010070u);
    EXPECT_EQ(request->dwSize, 112u);
    EXPECT_EQ(std::string(request->caKind, 4), c.wait ? "SK01" : "NORM");
    EXPECT_STREQ(reinterpret_cast<const char*>(args[1]), "C:\\job.atr");
    ASSERT_EQ(request->pExtension != nullptr, c.extension) << int(c.destination);
    if (c.extension) {
      EXPECT_EQ(std::string(request->pExtension->caTag, 4), "EXT1");
      EXPECT_EQ(request->pExtension->dwKind, c.kind);
      EXPECT_EQ(request->pExtension->dwValue, c.value);
    }
    PVEndJob(env_);
  }
  EXPECT_EQ(calls_("PrJgEndJobProcExD"), 5);
}

// Every event flag of a single-document wait with its message and result.
TEST_F(PrintJobs, SingleWaitEvents) {
  const struct {
    DWORD flags;
    int mode;
    int result;
    std::vector<int> messages;
  } cases[] = {
      {0x40000, 0, 0, {}},    {0x1, 0, -101, {194}},      {0x2, 0, -102, {195}},
      {0x20, 1, -103, {196}}, {0x40, 1, -104, {197}},     {0x100, 1, -105, {198}},
      {0x80, 1, -106, {199}}, {0x100000, 1, -107, {200}}, {0x800, 1, -108, {201}},
  };
  for (const auto& c : cases) {
    EngineTest::SetUp();
    env_->cOutDest = 0x81;
    start(c.mode);
    queue_(1, 0, c.flags, 0, 2);
    EXPECT_EQ(PVWaitJob(env_), c.result) << std::hex << c.flags;
    EXPECT_EQ(warnings(), c.messages) << std::hex << c.flags;
    PVEndJob(env_);
  }
  // In wait mode 0 the printer states are passed over.
  EngineTest::SetUp();
  start(0);
  queue_(1, 0, 0x20, 0, 2);
  queue_(1, 0, 0x800, 0, 2);
  queue_(1, 0, 0x40000, 0, 2);
  EXPECT_EQ(PVWaitJob(env_), 0);
  EXPECT_EQ(warnings(), std::vector<int>{});
}

// Pages go to the destination's result slot; a first page of 3 and 10
// pages produced store 8.
TEST_F(PrintJobs, PagesGoToTheDestinationsSlot) {
  const struct {
    BYTE destination;
    int word;
  } cases[] = {{1, 0}, {6, 6}, {7, 5}, {8, 7}, {2, 1}};
  for (const auto& c : cases) {
    result_ = ZunMainResult{};
    env_->cOutDest = static_cast<BYTE>(0x80 | c.destination);
    env_->iRunPages = 10;
    env_->iPageRange[0] = 2;
    start();
    queue_(1, 0, 0x400, 4, 2);  // a page count on the way
    queue_(1, 0, 0x40000, 0, 2);
    EXPECT_EQ(PVWaitJob(env_), 0);
    for (int w = 0; w < 8; ++w) EXPECT_EQ(result_.dwPages[w], w == c.word ? 8u : 0u) << int(c.destination) << w;
    PVEndJob(env_);
  }
  PvSetOutputPages(env_, 0, 5);
  PvSetOutputPages(env_, 9, 5);
  for (DWORD pages : result_.dwPages) EXPECT_NE(pages, 5u);
}

// Multi-document waits: each document done or ended counts down; the
// waits all end; a time-out waits again.
TEST_F(PrintJobs, MultiDocumentWaits) {
  env_->cOutDest = 0x81;
  PvJobState* state = start(1, true);
  ASSERT_EQ(PvStartDocumentMulti(env_, &dest_), 0);
  ASSERT_EQ(state->iDocCount, 2);
  queue_(258, 0, 0, 0, 2);
  queue_(0, 0, 0x40000, 0, 2);
  queue_(0, 0, 0x1, 0, 2);  // deleted after it was done: no message
  queue_(0, 1, 0x80000 | 0x400, 3, 1);
  EXPECT_EQ(PVWaitJob(env_), 0);
  EXPECT_EQ(warnings(), std::vector<int>{});
  EXPECT_EQ(state->iDocCount, 0);
  EXPECT_EQ(calls_("PrJgImmWaitEndD"), 2);
  // A document that went away, and one held.
  for (const auto& [result, flags, expected, message] :
       {std::tuple{LONG_PTR(1018), DWORD(0), -101, 194}, std::tuple{LONG_PTR(0), DWORD(0x2), -102, 195}}) {
    EngineTest::SetUp();
    PVEndJob(env_);
    state = start(1, true);
    queue_(result, 0, flags, 0, 2);
    EXPECT_EQ(PVWaitJob(env_), expected);
    EXPECT_EQ(warnings(), std::vector<int>{message});
    EXPECT_EQ(state->iDocCount, 1);
  }
}

// PVJobError's messages by the library's error; "not yet" asks to wait.
TEST_F(PrintJobs, JobErrorsAndTheirMessages) {
  auto setError = entry<void (*)(DWORD)>("j9hujgp2", "FakeJgSetError");
  const struct {
    DWORD error;
    int result;
    int message;
  } cases[] = {{0xE0080008, 0, 208}, {0xE008000A, 0, 211}, {0xE0080032, 0, 206}, {0xE0080070, 0, 209},
               {0xE0080426, 0, 207}, {0xE00805AA, 0, 210}, {0xE008100A, 0, 212}, {0xE0082004, 0, 208},
               {0xE0081234, 0, 178}, {0xE00805B4, 1, 0}};
  for (const auto& c : cases) {
    EngineTest::SetUp();
    setError(c.error);
    EXPECT_EQ(PVJobError(env_, "PrJgTest"), c.result) << std::hex << c.error;
    EXPECT_EQ(messages(), c.message ? std::vector<int>{c.message} : std::vector<int>{}) << std::hex << c.error;
  }
  // A wait start that an older library refuses is tried again with its mask.
  EngineTest::SetUp();
  entry<void (*)(int, DWORD)>("j9hujgp2", "FakeJgRefuseWaitStarts")(1, 0xE008007C);
  setError(0);
  start();
  LONG_PTR args[8] = {};
  lastArgs_("PrJgImmWaitStartD", args);
  EXPECT_EQ(args[1], 0x1409E3);
  EXPECT_EQ(calls_("PrJgImmWaitStartD"), 2);
}

}  // namespace
