// The keyboard and the mouse as a user works them: key messages with their
// lParam bits on the 106-key layout, characters through TranslateMessage,
// system keys and their commands, toggles and key state, double-byte
// characters for A and W windows, and double clicks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "recorder.h"
#include "w32user/w32user.h"

namespace {

using rec::Entry;

// Simulated keys, text and mouse clicks go in through the ZunTest calls, the recorder's pump
// retrieves and dispatches them, and the tests compare the messages that were logged. keyLog pumps
// and then empties the log, so a second call sees only what came after the first. Input is reset
// before and after a test, since a held Alt or a lit Caps lock would change what later keys mean.
// A test that replaces window_ leaves the new window for TearDown to destroy.
class KeyboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rec::registerClasses();
    ZunTestResetInput();
    window_ = rec::make("k", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    // Keyboard input goes to the window with the focus, so without it the key tests would read an
    // empty log.
    ASSERT_EQ(GetFocus(), window_);
    rec::pump();
    rec::clear();
  }
  void TearDown() override {
    if (IsWindow(window_)) DestroyWindow(window_);
    ZunTestResetInput();
    rec::pump();
    rec::clear();
  }
  static std::vector<Entry> keyLog() {
    rec::pump();
    return rec::only(rec::take(),
                     {WM_KEYDOWN, WM_KEYUP, WM_CHAR, WM_SYSKEYDOWN, WM_SYSKEYUP, WM_SYSCHAR, WM_SYSCOMMAND, WM_CLOSE});
  }
  HWND window_ = nullptr;
};

// Flags in the lParam of a key message. Below them lie the repeat count in bits 0 to 15 and the
// scan code in bits 16 to 23.
constexpr LPARAM kExtended = 1L << 24;
constexpr LPARAM kContext = 1L << 29;
constexpr LPARAM kPrevious = 1L << 30;
constexpr LPARAM kReleased = 1L << 31;

TEST_F(KeyboardTest, KeyMessagesCarryScanCodesAndStateBits) {
  struct Case {
    UINT vk;
    BYTE scan;
    bool extended;
  };
  const Case cases[] = {
      {'A', 0x1E, false},           {VK_RETURN, 0x1C, false}, {VK_KANJI, 0x29, false},   {VK_CONVERT, 0x79, false},
      {VK_NONCONVERT, 0x7B, false}, {VK_OEM_5, 0x7D, false},  {VK_OEM_102, 0x73, false}, {VK_OEM_ATTN, 0x3A, false},
      {VK_OEM_COPY, 0x70, false},   {VK_LEFT, 0x4B, true},    {VK_DELETE, 0x53, true},   {VK_F12, 0x58, false},
  };
  for (const Case& c : cases) {
    ZunTestKeyDown(c.vk);
    ZunTestKeyUp(c.vk);
    // Some of these keys, such as A and Return, also produce a WM_CHAR, which has to go before the
    // two entries are counted.
    const auto log = rec::only(keyLog(), {WM_KEYDOWN, WM_KEYUP});
    ASSERT_EQ(log.size(), 2u) << std::hex << c.vk;
    // The leading 1 is the repeat count. VK_LEFT gives 1 | 0x4B << 16 | 1 << 24 = 0x014B0001 when
    // pressed, and 0xC14B0001 when released, because a key going up was down before.
    const LPARAM base = 1 | (static_cast<LPARAM>(c.scan) << 16) | (c.extended ? kExtended : 0);
    EXPECT_EQ(log[0].msg, static_cast<UINT>(WM_KEYDOWN));
    EXPECT_EQ(log[0].wp, c.vk);
    EXPECT_EQ(log[0].lp, base) << std::hex << c.vk;
    EXPECT_EQ(log[1].msg, static_cast<UINT>(WM_KEYUP));
    EXPECT_EQ(log[1].lp, base | kPrevious | kReleased) << std::hex << c.vk;
    // The mapping gives the bare scan code: VK_LEFT maps to 0x4B with no trace of its extended
    // bit.
    EXPECT_EQ(MapVirtualKeyA(c.vk, MAPVK_VK_TO_VSC), c.scan);
  }
  // A key held down repeats with the previous-state bit.
  ZunTestKeyDown('B');
  // A second press with no release between them is what makes a repeat.
  ZunTestKeyDown('B');
  ZunTestKeyUp('B');
  const auto log = rec::only(keyLog(), {WM_KEYDOWN});
  ASSERT_EQ(log.size(), 2u);
  EXPECT_FALSE(log[0].lp & kPrevious);
  EXPECT_TRUE(log[1].lp & kPrevious);
}

TEST_F(KeyboardTest, TypedTextBecomesCharactersThroughTheLayout) {
  ZunTestTypeText("aB@_\\1!");
  std::string chars;
  std::vector<UINT> keys;
  for (const auto& e : keyLog()) {
    if (e.msg == WM_CHAR) chars.push_back(static_cast<char>(e.wp));
    if (e.msg == WM_KEYDOWN) keys.push_back(static_cast<UINT>(e.wp));
  }
  EXPECT_EQ(chars, "aB@_\\1!");
  // Shift is pressed anew for each character that needs it, here B, the underscore and the
  // exclamation mark. The at sign has an unshifted key of its own on this layout, and the
  // underscore and the backslash come from two different keys.
  const std::vector<UINT> expected{'A', VK_SHIFT, 'B', VK_OEM_3, VK_SHIFT, VK_OEM_102, VK_OEM_5, '1', VK_SHIFT, '1'};
  EXPECT_EQ(keys, expected);
}

TEST_F(KeyboardTest, KeyStateFollowsRetrievedMessagesAndTogglesLocks) {
  // The asynchronous state changes as soon as the key is injected, while GetKeyState follows the
  // messages the thread has taken from its queue, so the two disagree until the pump runs.
  ZunTestKeyDown(VK_SHIFT);
  EXPECT_TRUE(GetAsyncKeyState(VK_SHIFT) & 0x8000);
  EXPECT_FALSE(GetKeyState(VK_SHIFT) & 0x8000);  // not yet retrieved
  rec::pump();
  EXPECT_TRUE(GetKeyState(VK_SHIFT) & 0x8000);
  ZunTestKeyUp(VK_SHIFT);
  rec::pump();
  EXPECT_FALSE(GetKeyState(VK_SHIFT) & 0x8000);

  ZunTestKeyDown(VK_CAPITAL);
  ZunTestKeyUp(VK_CAPITAL);
  ZunTestKeyDown('Q');
  ZunTestKeyUp('Q');
  auto chars = rec::only(keyLog(), {WM_CHAR});
  ASSERT_EQ(chars.size(), 1u);
  // No Shift was pressed, so the capital can come only from the toggle.
  EXPECT_EQ(chars[0].wp, static_cast<WPARAM>('Q'));  // Caps lock
  EXPECT_EQ(GetKeyState(VK_CAPITAL) & 1, 1);

  BYTE state[256];
  ASSERT_TRUE(GetKeyboardState(state));
  EXPECT_EQ(state[VK_CAPITAL] & 1, 1);
  // SetKeyboardState replaces the whole table of 256 keys, so the test edits the copy it has just
  // read. Bit 0 of an entry is the toggle and bit 7 means the key is down.
  state[VK_CAPITAL] = 0;
  state[VK_NUMLOCK] = 1;
  ASSERT_TRUE(SetKeyboardState(state));
  EXPECT_EQ(GetKeyState(VK_CAPITAL), 0);
  EXPECT_EQ(GetKeyState(VK_NUMLOCK), 1);

  // The kana lock gives half-width katakana: the A key is "ﾁ".
  ZunTestKeyDown(VK_KANA);
  ZunTestKeyUp(VK_KANA);
  ZunTestKeyDown('A');
  ZunTestKeyUp('A');
  chars = rec::only(keyLog(), {WM_CHAR});
  ASSERT_EQ(chars.size(), 1u);
  // The window gets the single byte that code page 932 uses for this character, not its UTF-16
  // value.
  EXPECT_EQ(chars[0].wp, 0xC1u);
}

TEST_F(KeyboardTest, SystemKeysGiveTheirCommands) {
  // Alt+F4 closes.
  ZunTestKeyDown(VK_MENU);
  // Alt is still down here, which turns F4 into a system key. The default procedure makes SC_CLOSE
  // from it, and SC_CLOSE in turn sends WM_CLOSE.
  ZunTestKeyDown(VK_F4);
  auto log = keyLog();
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(log[0].msg, static_cast<UINT>(WM_SYSKEYDOWN));
  EXPECT_EQ(log[0].wp, static_cast<WPARAM>(VK_MENU));
  EXPECT_EQ(log[1].msg, static_cast<UINT>(WM_SYSKEYDOWN));
  EXPECT_EQ(log[1].wp, static_cast<WPARAM>(VK_F4));
  // Scan code 0x3E with the context bit for the held Alt: 0x203E0001.
  EXPECT_EQ(log[1].lp, 1 | (0x3EL << 16) | kContext);
  EXPECT_EQ(log[2].msg, static_cast<UINT>(WM_SYSCOMMAND));
  EXPECT_EQ(log[2].wp, static_cast<WPARAM>(SC_CLOSE));
  EXPECT_EQ(log[3].msg, static_cast<UINT>(WM_CLOSE));
  EXPECT_FALSE(IsWindow(window_));
  // The window is gone, but the keys must still come up, or Alt would stay held through the cases
  // below.
  ZunTestKeyUp(VK_F4);
  ZunTestKeyUp(VK_MENU);
  rec::pump();

  window_ = rec::make("k2", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  rec::pump();
  rec::clear();
  struct Case {
    std::vector<std::pair<UINT, bool>> keys;  // key, down
    std::vector<LPARAM> menus;                // lParam of each SC_KEYMENU
  };
  // Alt opens the menu on its release, and only if no other key came between: with X pressed the
  // one command carries the character, and releasing Alt adds none. With Ctrl held as well, the
  // same keys give no menu command.
  const Case cases[] = {
      {{{VK_F10, true}, {VK_F10, false}}, {0}},
      {{{VK_MENU, true}, {VK_MENU, false}}, {0}},                               // a lone Alt
      {{{VK_MENU, true}, {'X', true}, {'X', false}, {VK_MENU, false}}, {'x'}},  // a mnemonic
      {{{VK_CONTROL, true}, {VK_MENU, true}, {'X', true}, {'X', false}, {VK_MENU, false}, {VK_CONTROL, false}}, {}},
  };
  for (const Case& c : cases) {
    for (const auto& [vk, down] : c.keys) down ? ZunTestKeyDown(vk) : ZunTestKeyUp(vk);
    std::vector<LPARAM> menus;
    for (const auto& e : keyLog()) {
      if (e.msg == WM_SYSCOMMAND && e.wp == SC_KEYMENU) menus.push_back(e.lp);
    }
    EXPECT_EQ(menus, c.menus);
  }
}

TEST_F(KeyboardTest, DoubleByteCharactersForAAndWWindows) {
  // 漢 is 0x8A 0xBF in code page 932 and U+6F22.
  ZunTestTypeText("\x8A\xBF");
  auto chars = rec::only(keyLog(), {WM_CHAR});
  ASSERT_EQ(chars.size(), 2u);
  EXPECT_EQ(chars[0].wp, 0x8Au);  // lead byte first
  EXPECT_EQ(chars[1].wp, 0xBFu);

  // The new window takes the focus from window_, so the text typed below goes to a W class.
  HWND wide = rec::make("w", WS_OVERLAPPEDWINDOW | WS_VISIBLE, nullptr, 100, 50, 300, 200, "RecW");
  ASSERT_EQ(GetFocus(), wide);
  rec::pump();
  rec::clear();
  // The form of the loop must not matter. Even when the messages pass through the A calls, the two
  // bytes have to reach the W window as one UTF-16 unit, followed by the plain letter.
  for (bool wideLoop : {false, true}) {
    ZunTestTypeText(
        "\x8A\xBF"
        "a");
    MSG m;
    while (wideLoop ? PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE) : PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&m);
      wideLoop ? DispatchMessageW(&m) : DispatchMessageA(&m);
    }
    chars = rec::only(rec::take(), {WM_CHAR});
    ASSERT_EQ(chars.size(), 2u) << wideLoop;
    EXPECT_EQ(chars[0].wp, static_cast<WPARAM>(u'漢'));
    EXPECT_EQ(chars[1].wp, static_cast<WPARAM>('a'));
  }
  DestroyWindow(wide);
}

TEST_F(KeyboardTest, DoubleClicksOnlyForClassesThatAskForThem) {
  for (const char* cls : {"RecA", "RecPlain"}) {
    HWND w = rec::make(cls, WS_POPUP | WS_VISIBLE, nullptr, 900, 700, 100, 100, cls);
    rec::pump();
    rec::clear();
    // Two presses at one point in quick succession. The second becomes WM_LBUTTONDBLCLK for RecA
    // and stays an ordinary press for RecPlain; the releases are the same for both.
    for (int i = 0; i < 2; ++i) {
      ZunTestMouse(WM_LBUTTONDOWN, 950, 750);
      ZunTestMouse(WM_LBUTTONUP, 950, 750);
    }
    rec::pump();
    const auto log = rec::only(rec::take(), {WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK});
    std::vector<UINT> kinds;
    for (const auto& e : log) kinds.push_back(e.msg);
    const bool dbl = std::string(cls) == "RecA";
    EXPECT_EQ(kinds,
              (std::vector<UINT>{WM_LBUTTONDOWN, WM_LBUTTONUP, dbl ? WM_LBUTTONDBLCLK : WM_LBUTTONDOWN, WM_LBUTTONUP}))
        << cls;
    ASSERT_FALSE(log.empty());
    // The pop-up has no frame, so its client area starts at its corner: 950 - 900 = 50 and 750 -
    // 700 = 50.
    EXPECT_EQ(log[0].lp, MAKELONG(50, 50));  // client coordinates
    EXPECT_EQ(log[0].wp, static_cast<WPARAM>(MK_LBUTTON));
    DestroyWindow(w);
  }
}

}  // namespace
