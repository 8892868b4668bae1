// Messages between threads: a send waits until the owner pumps and the
// sender meanwhile handles what is sent to it, re-entrant sends across
// threads, posts, timeouts, waits for messages and objects, and the end of
// a thread with windows.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "w32user/w32user.h"

namespace {

struct Seen {
  std::string who;  // "S" the sending thread, "R" the receiving one
  UINT msg;
  bool operator==(const Seen& o) const { return who == o.who && msg == o.msg; }
};

std::mutex logMutex;
std::vector<Seen> seenLog;
std::atomic<HWND> senderWindow{nullptr};
std::atomic<HWND> receiverWindow{nullptr};
std::atomic<DWORD> receiverThread{0};
std::atomic<int> scenario{0};

void note(UINT msg) {
  std::lock_guard lock(logMutex);
  seenLog.push_back({GetCurrentThreadId() == receiverThread ? "R" : "S", msg});
}

// Scenario 0: the receiver answers. 1: it sends back to the sender's
// window while handling. 2: the sender's window sends on to the receiver,
// which is itself waiting in a send.
LRESULT CALLBACK receiverProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg >= WM_USER || msg == WM_SIZE || msg == WM_SETTEXT || msg == WM_SETFOCUS) note(msg);
  switch (msg) {
    case WM_USER:
      if (scenario >= 1) SendMessageA(senderWindow, WM_USER + 1, 0, 0);
      return 100;
    case WM_USER + 2:
      return 2;
    default:
      return DefWindowProcA(hwnd, msg, wp, lp);
  }
}

LRESULT CALLBACK senderProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg >= WM_USER) note(msg);
  if (msg == WM_USER + 1 && scenario == 2) return SendMessageA(receiverWindow, WM_USER + 2, 0, 0);
  return DefWindowProcA(hwnd, msg, wp, lp);
}

void registerOnce() {
  static bool done = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = receiverProc;
    wc.lpszClassName = "ThreadReceiver";
    RegisterClassA(&wc);
    wc.lpfnWndProc = senderProc;
    wc.lpszClassName = "ThreadSender";
    RegisterClassA(&wc);
    return true;
  }();
  (void)done;
}

// A thread with one window that pumps until WM_QUIT (or does not pump
// until released, when pump is false).
class Receiver {
 public:
  explicit Receiver(bool pump = true, std::shared_future<void> release = {}) {
    registerOnce();
    std::promise<HWND> made;
    auto ready = made.get_future();
    thread_ = std::thread([this, pump, release, made = std::move(made)]() mutable {
      receiverThread = GetCurrentThreadId();
      threadId_ = GetCurrentThreadId();
      HWND h = CreateWindowExA(0, "ThreadReceiver", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
      made.set_value(h);
      if (!pump) release.wait();
      MSG m;
      while (GetMessageA(&m, nullptr, 0, 0) > 0) {
        received_.push_back(m.message);
        DispatchMessageA(&m);
      }
    });
    hwnd_ = ready.get();
    receiverWindow = hwnd_;
  }
  ~Receiver() { stop(); }
  void stop() {
    if (thread_.joinable()) {
      PostThreadMessageA(threadId_, WM_QUIT, 0, 0);
      thread_.join();
    }
  }
  HWND hwnd() const { return hwnd_; }
  DWORD threadId() const { return threadId_; }
  // What GetMessage returned on the receiver's thread (read after stop()).
  const std::vector<UINT>& received() const { return received_; }

 private:
  std::thread thread_;
  HWND hwnd_ = nullptr;
  std::atomic<DWORD> threadId_{0};
  std::vector<UINT> received_;
};

TEST(MessageThreads, SendOrderAcrossThreads) {
  registerOnce();
  HWND mine = CreateWindowExA(0, "ThreadSender", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  senderWindow = mine;
  struct Case {
    int scenario;
    std::vector<Seen> expected;
  };
  const Case cases[] = {
      {0, {{"R", WM_USER}}},
      {1, {{"R", WM_USER}, {"S", WM_USER + 1}}},
      {2, {{"R", WM_USER}, {"S", WM_USER + 1}, {"R", WM_USER + 2}}},
  };
  Receiver receiver;
  for (const Case& c : cases) {
    scenario = c.scenario;
    {
      std::lock_guard lock(logMutex);
      seenLog.clear();
    }
    EXPECT_EQ(SendMessageA(receiver.hwnd(), WM_USER, 0, 0), 100) << c.scenario;
    std::lock_guard lock(logMutex);
    EXPECT_EQ(seenLog, c.expected) << "scenario " << c.scenario;
  }
  receiver.stop();
  // Sent messages never show up in GetMessage.
  for (UINT m : receiver.received()) EXPECT_LT(m, static_cast<UINT>(WM_USER));
  DestroyWindow(mine);
}

TEST(MessageThreads, PostsFromAnotherThreadArriveInOrder) {
  Receiver receiver;
  for (UINT i = 0; i < 5; ++i) ASSERT_TRUE(PostMessageA(receiver.hwnd(), WM_USER + 10 + i, i, 0));
  ASSERT_TRUE(PostThreadMessageA(receiver.threadId(), WM_USER + 20, 0, 0));
  receiver.stop();
  const std::vector<UINT> expected{WM_USER + 10, WM_USER + 11, WM_USER + 12, WM_USER + 13, WM_USER + 14, WM_USER + 20};
  EXPECT_EQ(receiver.received(), expected);
}

TEST(MessageThreads, SendTimeoutWithdrawsAMessageNotYetTaken) {
  std::promise<void> go;
  std::shared_future<void> release = go.get_future().share();
  Receiver receiver(false, release);
  scenario = 0;
  {
    std::lock_guard lock(logMutex);
    seenLog.clear();
  }
  DWORD_PTR result = 7;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(SendMessageTimeoutA(receiver.hwnd(), WM_USER, 0, 0, SMTO_NORMAL, 100, &result), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TIMEOUT));
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(90));
  EXPECT_EQ(result, 7u);
  go.set_value();
  // Once the receiver pumps, an answered send still works and the withdrawn
  // one never arrives.
  EXPECT_EQ(SendMessageTimeoutA(receiver.hwnd(), WM_USER + 2, 0, 0, SMTO_ABORTIFHUNG, 5000, &result), 1);
  EXPECT_EQ(result, 2u);
  receiver.stop();
  std::lock_guard lock(logMutex);
  EXPECT_EQ(seenLog, (std::vector<Seen>{{"R", WM_USER + 2}}));
}

TEST(MessageThreads, WindowCallsRunTheProcedureOnItsOwnThread) {
  Receiver receiver;
  {
    std::lock_guard lock(logMutex);
    seenLog.clear();
  }
  ASSERT_TRUE(MoveWindow(receiver.hwnd(), 0, 0, 40, 30, FALSE));
  ASSERT_TRUE(SetWindowTextA(receiver.hwnd(), "moved"));
  char text[8];
  EXPECT_EQ(GetWindowTextA(receiver.hwnd(), text, sizeof text), 5);
  receiver.stop();
  std::lock_guard lock(logMutex);
  EXPECT_EQ(seenLog, (std::vector<Seen>{{"R", WM_SIZE}, {"R", WM_SETTEXT}}));
}

TEST(MessageThreads, AttachedThreadsShareFocusAndKeyState) {
  Receiver receiver;
  MSG m;
  PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE);  // makes this thread's queue
  {
    std::lock_guard lock(logMutex);
    seenLog.clear();
  }
  // Another thread's window cannot take this thread's focus until attached.
  EXPECT_EQ(SetFocus(receiver.hwnd()), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  ASSERT_TRUE(AttachThreadInput(GetCurrentThreadId(), receiver.threadId(), TRUE));
  SetFocus(receiver.hwnd());
  EXPECT_EQ(GetFocus(), receiver.hwnd());
  EXPECT_EQ(GetActiveWindow(), receiver.hwnd());
  BYTE keys[256] = {};
  keys[VK_CAPITAL] = 1;
  SetKeyboardState(keys);
  ASSERT_TRUE(AttachThreadInput(GetCurrentThreadId(), receiver.threadId(), FALSE));
  EXPECT_EQ(GetFocus(), nullptr);             // the focus stays with the receiver's own state
  EXPECT_EQ(GetKeyState(VK_CAPITAL) & 1, 1);  // the key state comes along
  EXPECT_FALSE(AttachThreadInput(GetCurrentThreadId(), GetCurrentThreadId(), TRUE));
  receiver.stop();
  std::lock_guard lock(logMutex);
  EXPECT_EQ(seenLog, (std::vector<Seen>{{"R", WM_SETFOCUS}}));
}

TEST(MessageThreads, MsgWaitWakesForMessagesAndObjects) {
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(event, nullptr);
  const DWORD me = GetCurrentThreadId();
  MSG m;
  PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE);  // makes this thread's queue

  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 20, QS_ALLINPUT), WAIT_TIMEOUT);
  std::thread poster([me] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    PostThreadMessageA(me, WM_USER + 30, 0, 0);
  });
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 5000, QS_ALLINPUT), WAIT_OBJECT_0 + 1);
  poster.join();
  ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(m.message, static_cast<UINT>(WM_USER + 30));

  std::thread setter([event] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    SetEvent(event);
  });
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 5000, QS_ALLINPUT), WAIT_OBJECT_0);
  setter.join();
  // Posted messages do not wake a wait for keys only.
  PostThreadMessageA(me, WM_USER + 31, 0, 0);
  ResetEvent(event);
  EXPECT_EQ(MsgWaitForMultipleObjects(1, &event, FALSE, 20, QS_KEY), WAIT_TIMEOUT);
  CloseHandle(event);
  PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE);
}

TEST(MessageThreads, AThreadThatEndsTakesItsWindowsAndReleasesItsSenders) {
  std::promise<void> go;
  std::shared_future<void> release = go.get_future().share();
  HWND orphan = nullptr;
  std::promise<HWND> made;
  auto ready = made.get_future();
  std::thread worker([&] {
    registerOnce();
    made.set_value(
        CreateWindowExA(0, "ThreadReceiver", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr));
    release.wait();
  });
  orphan = ready.get();
  ASSERT_TRUE(IsWindow(orphan));
  std::thread ender([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    go.set_value();
  });
  // The owner never pumps; its end answers the send with 0.
  EXPECT_EQ(SendMessageA(orphan, WM_USER + 40, 0, 0), 0);
  worker.join();
  ender.join();
  EXPECT_FALSE(IsWindow(orphan));
}

}  // namespace
