// The user's menu loop, driven headless: a second thread clicks with the
// test API's mouse and presses keys while the window's thread runs the loop
// that a press on the menu bar row started.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "w32user/w32user.h"

namespace {

// One message as ownerProc received it. Both parameters are kept because the tests read the menu
// handle, the closing flag and the item id out of them.
struct Seen {
  UINT msg;
  WPARAM wp;
  LPARAM lp;
};

std::mutex seenMutex;
std::vector<Seen> seen;

// Logs the four menu messages, then passes everything on, so that a press on the menu bar still
// reaches the default procedure that handles it.
LRESULT CALLBACK ownerProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_INITMENU || msg == WM_INITMENUPOPUP || msg == WM_MENUSELECT || msg == WM_COMMAND) {
    std::lock_guard lock(seenMutex);
    seen.push_back({msg, wp, lp});
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

// Copies and empties the log under one lock, so each call returns just what arrived since the last
// one.
std::vector<Seen> takeSeen() {
  std::lock_guard lock(seenMutex);
  auto out = seen;
  seen.clear();
  return out;
}

// Polls every 5 ms and gives up after 10 seconds, so a menu that never opens or closes fails the
// test instead of hanging it.
bool waitFor(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

class MenuLoop : public testing::Test {
 protected:
  void SetUp() override {
    ZunTestResetInput();
    WNDCLASSA c{};
    c.lpfnWndProc = ownerProc;
    c.lpszClassName = "MenuLoopOwner";
    // If another test in the process has already registered the class, this call fails and the
    // earlier registration serves.
    RegisterClassA(&c);
    bar_ = CreateMenu();
    file_ = CreatePopupMenu();
    AppendMenuA(file_, MF_STRING, 101, "&Open");
    AppendMenuA(file_, MF_STRING | MF_GRAYED, 102, "Grey");
    AppendMenuA(bar_, MF_POPUP, reinterpret_cast<UINT_PTR>(file_), "&File");
    owner_ = CreateWindowExA(0, "MenuLoopOwner", "owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 400, 300,
                             nullptr, bar_, nullptr, nullptr);
    pumpFor(std::chrono::milliseconds(10));
    // Drops what creation logged, so that log[0] is the first message of the test's own click.
    takeSeen();
    RECT outer;
    GetWindowRect(owner_, &outer);
    POINT o{0, 0};
    ClientToScreen(owner_, &o);
    // The client origin lies just below the menu bar, so going up half a menu height hits the
    // middle of the row. A height of 20 would give 10 pixels up.
    fileItem_ = POINT{o.x + 10, o.y - GetSystemMetrics(SM_CYMENU) / 2};
  }
  void TearDown() override {
    DestroyWindow(owner_);
    pumpFor(std::chrono::milliseconds(10));
  }

  // May run longer than asked: a dispatched press can start the menu loop, which returns only when
  // the menu ends.
  void pumpFor(std::chrono::milliseconds time) {
    const auto end = std::chrono::steady_clock::now() + time;
    MSG m;
    while (std::chrono::steady_clock::now() < end) {
      while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  // "#32768" is the system class of popup menus. A hidden one counts as closed.
  static HWND popup() {
    HWND h = FindWindowA("#32768", nullptr);
    return h && IsWindowVisible(h) ? h : nullptr;
  }

  // Runs the window's thread while the user's hand works from another.
  void runWhile(const std::function<void()>& hand) {
    std::atomic<bool> done{false};
    std::thread user([&] {
      hand();
      // A failed ASSERT inside hand returns only from hand, so this line is still reached and the
      // pumping loop ends.
      done = true;
    });
    while (!done) pumpFor(std::chrono::milliseconds(5));
    user.join();
    // Handles what the last input left in the queue before the test reads the log.
    pumpFor(std::chrono::milliseconds(10));
  }

  static void click(POINT p) {
    ZunTestMouse(WM_LBUTTONDOWN, p.x, p.y);
    ZunTestMouse(WM_LBUTTONUP, p.x, p.y);
  }

  HWND owner_ = nullptr;
  HMENU bar_ = nullptr, file_ = nullptr;
  POINT fileItem_{};
};

TEST_F(MenuLoop, AClickOnTheBarOpensThePopupAndAClickOnAnItemChoosesIt) {
  runWhile([&] {
    click(fileItem_);
    ASSERT_TRUE(waitFor([] { return popup() != nullptr; }));
    RECT r;
    GetWindowRect(popup(), &r);
    // A greyed item is not chosen; the menu stays open.
    click(POINT{r.left + 30, r.top + 1 + 18 + 9});
    // A refused click gives no event to wait for, hence a fixed pause.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_NE(popup(), nullptr);
    // Below a 1 pixel edge the rows are 18 high: the first row's middle is at 1 + 9 = 10, the
    // greyed second one's at 28.
    click(POINT{r.left + 30, r.top + 1 + 9});
    EXPECT_TRUE(waitFor([] { return popup() == nullptr; }));
  });
  const auto log = takeSeen();
  ASSERT_GE(log.size(), 5u);
  EXPECT_EQ(log[0].msg, WM_INITMENU);
  EXPECT_EQ(log[0].wp, reinterpret_cast<WPARAM>(bar_));
  EXPECT_EQ(log[1].msg, WM_INITMENUPOPUP);
  EXPECT_EQ(log[1].wp, reinterpret_cast<WPARAM>(file_));
  EXPECT_EQ(log[2].msg, WM_MENUSELECT);
  // The closing WM_MENUSELECT, with flags 0xFFFF and no menu, comes just before the command.
  const Seen& end = log[log.size() - 2];
  EXPECT_EQ(end.msg, WM_MENUSELECT);
  EXPECT_EQ(HIWORD(end.wp), 0xFFFF);
  EXPECT_EQ(end.lp, 0);
  EXPECT_EQ(log.back().msg, WM_COMMAND);
  EXPECT_EQ(LOWORD(log.back().wp), 101);
  int commands = 0;
  for (const Seen& s : log) commands += s.msg == WM_COMMAND;
  EXPECT_EQ(commands, 1);
}

TEST_F(MenuLoop, EscapeAndAClickElsewhereEndTheLoopWithoutAChoice) {
  for (int way = 0; way < 2; ++way) {
    runWhile([&] {
      click(fileItem_);
      ASSERT_TRUE(waitFor([] { return popup() != nullptr; }));
      if (way == 0) {
        ZunTestKeyDown(VK_ESCAPE);
        ZunTestKeyUp(VK_ESCAPE);
      } else {
        click(POINT{300, 350});
      }
      EXPECT_TRUE(waitFor([] { return popup() == nullptr; }));
    });
    const auto log = takeSeen();
    ASSERT_FALSE(log.empty());
    // With the closing message last, no WM_COMMAND can have followed it.
    EXPECT_EQ(log.back().msg, WM_MENUSELECT) << way;
    EXPECT_EQ(HIWORD(log.back().wp), 0xFFFF);
    EXPECT_EQ(GetCapture(), nullptr);
  }
}

}  // namespace
