// Completion judging: which messages are the engine's completions, what
// the caller receives, the judge library's verdict and the pool.
#include "engine_fixture.h"
#include "session_calls.h"

namespace {

using md10_test::Session;

// Hands DoldJudgeEx completion nodes taken from a session's pool of four and checks the returned
// verdict, the caller's DoldCompletion block and the pool's free count. A verdict of 1 is
// ambiguous alone: a refused message gives it, and so does an accepted completion while reads are
// pending. The refusal tests therefore also compare the caller's block with a fill pattern. The
// judge entry lives in engine state outside the fixture, so a test that needs it calls bindJudge
// first and the others run with it null.
typedef void (*SetAnswer)(LONG);
// Returns the running number of judge calls; a non-null argument must have room for four values,
// the arguments of the last call.
typedef LONG (*Calls)(ULONG_PTR*);

class Judge : public testing::Test {
 protected:
  void SetUp() override { MdwState().judgeEntry = nullptr; }
  void TearDown() override {
    // Cleared before FreeLibrary, or the engine would keep a pointer into an unloaded module for
    // the next test.
    MdwState().judgeEntry = nullptr;
    if (judge_) FreeLibrary(judge_);
  }
  // The judge library of the tests, bound as the engine binds it.
  void bindJudge() {
    md10_test::ModulePath path("judge");
    judge_ = LoadLibraryA("Q9TVMDSD.DLL");
    ASSERT_NE(judge_, nullptr);
    MdwState().judgeEntry = MdwBindEntry<MdJudgeEntry>(judge_, "DoldJudgeSD");
    answer_ = MdwBindEntry<SetAnswer>(judge_, "ZunSimJudgeAnswer");
    calls_ = MdwBindEntry<Calls>(judge_, "ZunSimJudgeCalls");
  }
  HMODULE judge_ = nullptr;
  SetAnswer answer_ = nullptr;
  Calls calls_ = nullptr;
};

// Every byte is 0xCC, so even a field that the engine sets to zero shows up as a write.
DoldCompletion untouched() {
  DoldCompletion c;
  std::memset(&c, 0xCC, sizeof c);
  return c;
}

bool isUntouched(const DoldCompletion& c) {
  const DoldCompletion u = untouched();
  return std::memcmp(&c, &u, sizeof c) == 0;
}

TEST_F(Judge, OtherMessagesAreNotCompletions) {
  Session s;
  MdRequestNode* node = s.takeCompletion(MD_COMPLETION_READ);
  DoldCompletion c = untouched();
  // The node is a genuine completion, so only the message number can cause the refusal.
  EXPECT_EQ(DoldJudgeEx(s->frameWindow, WM_PAINT, 0, reinterpret_cast<LPARAM>(node), &c), 1);
  EXPECT_EQ(DoldJudgeEx(s->frameWindow, MD_MSG_REQUEST, 0, reinterpret_cast<LPARAM>(node), &c), 1);
  EXPECT_TRUE(isUntouched(c));
  // One of the four nodes is still out: a refused message must not free it.
  EXPECT_EQ(s.freeCount(), 3);
}

TEST_F(Judge, CompletionBlockIsCopiedAndTheNodeFreed) {
  Session s;
  MpFeedbackArea feedback{};
  MdRequestNode* node = s.takeCompletion(MD_COMPLETION_SIZE);
  node->completion.callerWord = 0x11223344;
  node->completion.feedbackArea = &feedback;
  // The offsets count bytes: the word at 8 comes back as columns() and the one at 10 as lines().
  node->completion.setDataWord(8, 80);
  node->completion.setDataWord(10, 24);
  DoldCompletion c = untouched();
  EXPECT_EQ(DoldJudgeEx(s->frameWindow, MD_MSG_COMPLETION, 0, reinterpret_cast<LPARAM>(node), &c), 0);
  EXPECT_EQ(c.session, s.get());
  EXPECT_EQ(c.kind, MD_COMPLETION_SIZE);
  EXPECT_EQ(c.callerWord, 0x11223344u);
  EXPECT_EQ(c.feedbackArea, &feedback);
  EXPECT_EQ(c.columns(), 80);
  EXPECT_EQ(c.lines(), 24);
  EXPECT_EQ(s.freeCount(), 4);
}

TEST_F(Judge, ReadCompletionAsksTheJudgeLibrary) {
  bindJudge();
  Session s;
  MpFeedbackArea feedback{}, recorded{};
  s->recordedFeedback = &recorded;
  struct Case {
    // Only an answer of 0 turns into verdict 1; any other tried, the negative one included, gives
    // 0.
    LONG answer;
    LONG verdict;
  } cases[] = {{0, 1}, {1, 0}, {-1, 0}};
  for (const Case& k : cases) {
    answer_(k.answer);
    // Each round needs a new node, because a completion that has been judged is refused the next
    // time.
    MdRequestNode* node = s.takeCompletion(MD_COMPLETION_READ);
    node->completion.feedbackArea = &feedback;
    DoldCompletion c = untouched();
    EXPECT_EQ(DoldJudgeEx(s->frameWindow, MD_MSG_COMPLETION, 0, reinterpret_cast<LPARAM>(node), &c), k.verdict)
        << k.answer;
    ULONG_PTR last[4];
    calls_(last);
    EXPECT_EQ(last[0], reinterpret_cast<ULONG_PTR>(s.get()));
    EXPECT_EQ(last[1], reinterpret_cast<ULONG_PTR>(&feedback));
    // The judge gets both feedback areas: the one carried by the node, then the one recorded in
    // the session.
    EXPECT_EQ(last[2], reinterpret_cast<ULONG_PTR>(&recorded));
    EXPECT_EQ(last[3], 0u);
  }
}

TEST_F(Judge, OtherKindsGiveTheReadsPendingBit) {
  bindJudge();
  Session s;
  // The library stays bound here, so an unchanged count shows that a write completion is decided
  // from stateFlags alone.
  const LONG callsBefore = calls_(nullptr);
  for (DWORD state : {DWORD(MD_WCT_READS_PENDING | MD_WCT_ACTIVE), DWORD(MD_WCT_ACTIVE)}) {
    s->stateFlags = state;
    MdRequestNode* node = s.takeCompletion(MD_COMPLETION_WRITE);
    DoldCompletion c = untouched();
    EXPECT_EQ(DoldJudgeEx(s->frameWindow, MD_MSG_COMPLETION, 0, reinterpret_cast<LPARAM>(node), &c),
              (state & MD_WCT_READS_PENDING) ? 1 : 0);
  }
  EXPECT_EQ(calls_(nullptr), callsBefore);
}

TEST_F(Judge, CompletionForADestroyedWindowStaysOutOfThePool) {
  Session s;
  MdRequestNode* node = s.takeCompletion(MD_COMPLETION_READ);
  // The handle is copied first, so the call gets the old value whatever destruction does to the
  // session's field.
  HWND gone = s->frameWindow;
  DestroyWindow(gone);
  DoldCompletion c = untouched();
  EXPECT_EQ(DoldJudgeEx(gone, MD_MSG_COMPLETION, 0, reinterpret_cast<LPARAM>(node), &c), 1);
  EXPECT_TRUE(isUntouched(c));
  EXPECT_EQ(s.freeCount(), 3);
}

TEST_F(Judge, ForeignLParamsAreNotReadAsNodes) {
  Session s;
  MdRequestNode* node = s.takeCompletion(MD_COMPLETION_READ);
  MdRequestNode outside{};
  // With the right kind set, this node can be refused only for its address outside the pool.
  outside.kind = MD_NODE_COMPLETION;
  const LPARAM foreign[] = {0, 12345, reinterpret_cast<LPARAM>(&outside),
                            reinterpret_cast<LPARAM>(node) + 8,  // inside a node
                            reinterpret_cast<LPARAM>(s.node(0)) + LPARAM(sizeof(MdRequestNode)) * 40};
  for (LPARAM lParam : foreign) {
    DoldCompletion c = untouched();
    EXPECT_EQ(DoldJudgeEx(s->frameWindow, MD_MSG_COMPLETION, 0, lParam, &c), 1) << lParam;
    EXPECT_TRUE(isUntouched(c));
  }
  // A request node (kind 0) of the pool is no completion either.
  MdwEnterLock();
  // Taken under the engine lock. Its address is a true pool node, so here the kind alone must lead
  // to the refusal.
  MdRequestNode* request = MdfGetNode(s.get());
  MdwLeaveLock();
  DoldCompletion c = untouched();
  EXPECT_EQ(DoldJudgeEx(s->frameWindow, MD_MSG_COMPLETION, 0, reinterpret_cast<LPARAM>(request), &c), 1);
  // Four nodes less the completion and the request: none of the refused calls gave a node back.
  EXPECT_EQ(s.freeCount(), 2);
}

TEST_F(Judge, SecondJudgingOfOneCompletionIsRefused) {
  Session s;
  MdRequestNode* node = s.takeCompletion(MD_COMPLETION_WRITE);
  DoldCompletion c = untouched();
  EXPECT_EQ(DoldJudgeEx(s->frameWindow, MD_MSG_COMPLETION, 0, reinterpret_cast<LPARAM>(node), &c), 0);
  EXPECT_EQ(s.freeCount(), 4);
  DoldCompletion again = untouched();
  // The address is still that of a pool node, but the node is already free. Accepting it again
  // would free it twice, hence the count must stay at 4.
  EXPECT_EQ(DoldJudgeEx(s->frameWindow, MD_MSG_COMPLETION, 0, reinterpret_cast<LPARAM>(node), &again), 1);
  EXPECT_TRUE(isUntouched(again));
  EXPECT_EQ(s.freeCount(), 4);
}

TEST_F(Judge, PostedCompletionReachesTheApplication) {
  Session s;
  MdRequestNode* node = s.takeCompletion(MD_COMPLETION_ACTIVATED);
  node->completion.setDataDword(0, 0xABCD);
  ASSERT_EQ(MdwPostRequest(MD_POST_COMPLETION, &s->notifyWindow, node), 0);
  MSG msg{};
  // The filter takes this one message number only, so anything else queued for the window cannot
  // be picked up in its place.
  ASSERT_TRUE(PeekMessageA(&msg, s->notifyWindow, MD_MSG_COMPLETION, MD_MSG_COMPLETION, PM_REMOVE));
  DoldCompletion c = untouched();
  // The message's own fields are passed on unchanged, as an application's window procedure would
  // do, and the window is notifyWindow rather than the frame.
  EXPECT_EQ(DoldJudgeEx(msg.hwnd, msg.message, msg.wParam, msg.lParam, &c), 0);
  EXPECT_EQ(c.kind, MD_COMPLETION_ACTIVATED);
  EXPECT_EQ(c.userWord(), 0xABCDu);
}

}  // namespace
