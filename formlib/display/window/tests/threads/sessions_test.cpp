// Two threads, each with session windows of its own, send requests and
// judge completions at once; a dispatcher that sends a request to another
// session window of its own thread enters the API lock again.
#include <atomic>
#include <thread>

#include "../engine_fixture.h"

namespace {

using md10_test::Session;

constexpr int kRounds = 200;
std::atomic<int> gWrongThread{0};

// Counts the requests of each session in its user word; a notice whose
// bound object names another session is sent on to that session first.
LONG frameDispatcher(WORD code, MdRequestNode* node, WCT* session) {
  if (code != MD_CODE_REQUEST || GetWindowThreadProcessId(session->frameWindow, nullptr) != GetCurrentThreadId()) {
    ++gWrongThread;
  }
  ++session->userWord;
  if (node->body.key.requestClass == MD_CLASS_NOTICE && node->body.request.boundObject) {
    WCT* other = static_cast<WCT*>(node->body.request.boundObject);
    MdRequestNode* onward = MdfGetNode(other);
    if (!onward) return -1;
    onward->body.key.requestClass = MD_CLASS_WRITE;
    MdwSendRequest(&other->frameWindow, onward);
    MdfFreeNode(other, onward);
  }
  return 0;
}

class EngineEnvironment : public testing::Environment {
 public:
  void SetUp() override { ASSERT_TRUE(MdwAttach(GetModuleHandleA(nullptr))); }
  void TearDown() override { MdwDetach(); }
};
testing::Environment* const gEngine = testing::AddGlobalTestEnvironment(new EngineEnvironment);

struct Outcome {
  DWORD first = 0, second = 0;
  int judged = 0;
  WORD freeFirst = 0, freeSecond = 0;
};

void runThread(Outcome& out) {
  Session first(4), second(4);
  for (int round = 0; round < kRounds; ++round) {
    MdwEnterLock();
    MdRequestNode* node = MdfGetNode(first.get());
    node->body.key.requestClass = MD_CLASS_NOTICE;
    node->body.request.boundObject = second.get();
    MdwSendRequest(&first->frameWindow, node);
    MdfFreeNode(first.get(), node);
    MdwLeaveLock();

    MdRequestNode* completion = first.takeCompletion(MD_COMPLETION_WRITE);
    completion->completion.callerWord = static_cast<DWORD>(round);
    MdwPostRequest(MD_POST_COMPLETION, &first->notifyWindow, completion);
    MSG msg{};
    if (!PeekMessageA(&msg, first->notifyWindow, MD_MSG_COMPLETION, MD_MSG_COMPLETION, PM_REMOVE)) continue;
    DoldCompletion block{};
    if (DoldJudgeEx(msg.hwnd, msg.message, msg.wParam, msg.lParam, &block) == 0 && block.session == first.get() &&
        block.callerWord == static_cast<DWORD>(round)) {
      ++out.judged;
    }
  }
  out.first = first->userWord;
  out.second = second->userWord;
  out.freeFirst = first.freeCount();
  out.freeSecond = second.freeCount();
}

TEST(Threads, SessionsOfTwoThreadsRunAtOnce) {
  // The counting dispatcher, in place of the session half's that a display
  // session opened by another test installs.
  MdwState().frameDispatch = frameDispatcher;
  gWrongThread = 0;
  Outcome a, b;
  std::thread one(runThread, std::ref(a));
  std::thread two(runThread, std::ref(b));
  one.join();
  two.join();
  for (const Outcome* o : {&a, &b}) {
    EXPECT_EQ(o->first, static_cast<DWORD>(kRounds));
    EXPECT_EQ(o->second, static_cast<DWORD>(kRounds));  // reached by the nested send
    EXPECT_EQ(o->judged, kRounds);
    EXPECT_EQ(o->freeFirst, 4);
    EXPECT_EQ(o->freeSecond, 4);
  }
  EXPECT_EQ(gWrongThread, 0);
}

}  // namespace
