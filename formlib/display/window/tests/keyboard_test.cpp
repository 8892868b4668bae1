// Keys typed by the user (the windows library's test API) into a real
// session window and its I/O window with recording dispatchers: the key
// table's codes and conditions, characters and double-byte characters, the
// keyboard-wedge sequence, and the input-mode keys.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "frame_fixture.h"
#include "w32base/testapi.h"
#include "w32user/imm.h"
#include "w32user/menu.h"
#include "w32user/sound.h"
#include "w32user/testapi.h"

namespace {

using md10_test::dispatched;
using md10_test::Dispatched;
using md10_test::FrameSession;

// What reached the session logic: the key events and device texts.
struct Routed {
  WORD code;
  BYTE kind, cls;
  WORD key;
  WORD length;
  WORD modifiers;
  std::vector<WORD> data;  // a double-byte pair or a device text
  bool toBlock;
};

// The system commands that reached the frame's default processing.
std::vector<WPARAM>& systemCommands() {
  static std::vector<WPARAM> commands;
  return commands;
}
WNDPROC gFrameProc = nullptr;
LRESULT CALLBACK watchFrame(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_SYSCOMMAND) systemCommands().push_back(wParam & 0xFFF0);
  return CallWindowProcA(gFrameProc, window, message, wParam, lParam);
}

class Keyboard : public testing::Test {
 protected:
  void SetUp() override {
    md10_test::EngineEnvironment::installRecorders();
    ZunTestResetInput();
    session_.setPlace(MD_WIN_SIZEX, 300);
    session_.setPlace(MD_WIN_SIZEY, 200);
    ASSERT_EQ(session_.create(), 0);
    ShowWindow(session_->frameWindow, SW_SHOWNORMAL);
    gFrameProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrA(session_->frameWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(watchFrame)));
    std::memcpy(io_.links.tag, "PCT ", 4);
    io_.session = session_.get();
    io_.position = RECT{0, 0, 200, 100};
    ASSERT_EQ(MdwCreateIoWindow(session_.get(), &io_), 0);
    MdwShowChildWindow(&io_);
    SetForegroundWindow(session_->frameWindow);
    SetFocus(io_.window);
    pump();
    take();
    systemCommands().clear();
  }
  void TearDown() override {
    ZunTestResetInput();
    pump();
    take();
    MdwDestroyChildWindow(&io_);
  }
  static void pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
  }
  // The routed key events and device texts since the last call; their
  // heap blocks are freed as the session logic does.
  static std::vector<Routed> take() {
    std::vector<Routed> out;
    for (const Dispatched& d : dispatched()) {
      if (d.code != MD_CODE_KEY && d.code != MD_CODE_DEVICE) continue;
      const MdEventFields& e = d.copy.body.event;
      Routed r{d.code, e.kind(), e.eventClass(), static_cast<WORD>(e.detail | (e.held << 8)), e.length, e.modifiers,
               {}, d.block != nullptr};
      if (d.code == MD_CODE_DEVICE || e.kind() == 2) {
        const auto* words = static_cast<const WORD*>(e.data());
        const size_t n = d.code == MD_CODE_DEVICE ? e.length : 2;
        r.data.assign(words, words + n);
        MdwHeapFree(e.data());
      }
      out.push_back(r);
    }
    dispatched().clear();
    return out;
  }
  static void press(std::initializer_list<UINT> keys) {
    for (UINT k : keys) ZunTestKeyDown(k);
    for (auto k = std::rbegin(keys); k != std::rend(keys); ++k) ZunTestKeyUp(*k);
    pump();
  }
  // A message as a keyboard without a virtual key, or a layout key that
  // the 106-key layout lacks, sends it.
  void post(UINT message, WPARAM key, BYTE scan, bool extended = false) {
    LPARAM lp = 1 | (static_cast<LPARAM>(scan) << 16);
    if (extended) lp |= 1L << 24;
    PostMessageA(io_.window, message, key, lp);
    pump();
  }
  static std::vector<WORD> keys(const std::vector<Routed>& routed) {
    std::vector<WORD> k;
    for (const Routed& r : routed) k.push_back(r.key);
    return k;
  }

  FrameSession session_;
  PCT io_{};
};

TEST_F(Keyboard, TheKeyTableGivesTheFunctionKeysCodes) {
  const struct {
    std::vector<UINT> keys;
    std::vector<WORD> codes;
  } cases[] = {
      {{VK_F4}, {244}},
      {{VK_SHIFT, VK_TAB}, {90}},
      {{VK_TAB}, {89}},
      {{VK_CONTROL, VK_DELETE}, {129}},
      {{VK_DELETE}, {136}},
      {{VK_RETURN}, {93}},
      {{VK_F1}, {241}},
      {{VK_CONTROL, VK_HOME}, {109}},
      {{VK_UP}, {94}},
      {{VK_SHIFT, VK_CONTROL, VK_MULTIPLY}, {125}},
  };
  for (const auto& c : cases) {
    ZunTestResetInput();
    for (UINT k : c.keys) ZunTestKeyDown(k);
    pump();
    const std::vector<Routed> down = take();
    EXPECT_EQ(keys(down), c.codes) << c.keys.back();
    for (const Routed& r : down) {
      EXPECT_EQ(r.kind, 0);
      EXPECT_EQ(r.cls, 0);
      EXPECT_TRUE(r.toBlock);
      // The modifiers that the entry's condition asked for are cleared.
      EXPECT_EQ(r.modifiers, 0) << c.keys.back();
    }
    for (auto k = c.keys.rbegin(); k != c.keys.rend(); ++k) ZunTestKeyUp(*k);
    pump();
    // The release of the key itself is routed with the key-up marker.
    const std::vector<Routed> up = take();
    ASSERT_FALSE(up.empty()) << c.keys.back();
    EXPECT_EQ(up[0].cls, 1);
    EXPECT_EQ(up[0].key, c.codes[0]);
  }
  // The scan code rides in the length word's high byte.
  press({VK_F4});
  const std::vector<Routed> f4 = take();
  ASSERT_FALSE(f4.empty());
  EXPECT_EQ(f4[0].length, 0x3E << 8);
  // The keypad's Enter key (extended) and the main one; keys without a
  // virtual key by their scan codes.
  post(WM_KEYDOWN, VK_RETURN, 0x1C, true);
  post(WM_KEYDOWN, VK_RETURN, 0x1C);
  post(WM_KEYDOWN, 0xFF, 0x63);
  post(WM_KEYDOWN, 0xFF, 0x7A);
  post(WM_KEYDOWN, 0xFF, 0x10);  // no entry
  post(WM_KEYDOWN, VK_HELP, 0x79);
  post(WM_KEYDOWN, VK_HELP, 0x11);
  EXPECT_EQ(keys(take()), (std::vector<WORD>{163, 93, 201, 90, 198, 216}));
  // Print Screen only on its release, with the marker cleared.
  post(WM_KEYDOWN, VK_SNAPSHOT, 0x37, true);
  post(WM_KEYUP, VK_SNAPSHOT, 0x37, true);
  const std::vector<Routed> snapshot = take();
  ASSERT_EQ(snapshot.size(), 1u);
  EXPECT_EQ(snapshot[0].key, 179);
  EXPECT_EQ(snapshot[0].cls, 0);
}

// A key event that the table made from a modifier combination gives back
// the key as pressed: the same key's plain code and the modifiers held.
// Codes that the plain key gives too, or that no plain key gives, do not.
TEST_F(Keyboard, AKeyFoldedWithItsModifiersIsKnownAsPressed) {
  const struct {
    std::vector<UINT> keys;
    bool known;
    WORD code;
    BYTE shift;
  } cases[] = {
      {{VK_CONTROL, VK_HOME}, true, 88, MD_MODIFIER_CTRL},
      {{VK_CONTROL, VK_DELETE}, true, 136, MD_MODIFIER_CTRL},
      {{VK_CONTROL, VK_CANCEL}, true, 105, MD_MODIFIER_CTRL},
      {{VK_SHIFT, VK_TAB}, true, 89, MD_MODIFIER_SHIFT},
      {{VK_HOME}, false, 0, 0},
      {{VK_CANCEL}, false, 0, 0},
      {{VK_SHIFT, VK_CONTROL, VK_CANCEL}, false, 0, 0},
      {{VK_SHIFT, VK_CONTROL, VK_MULTIPLY}, false, 0, 0},
  };
  for (const auto& c : cases) {
    ZunTestResetInput();
    for (UINT k : c.keys) ZunTestKeyDown(k);
    for (auto k = c.keys.rbegin(); k != c.keys.rend(); ++k) ZunTestKeyUp(*k);
    pump();
    const std::vector<Routed> routed = take();
    ASSERT_FALSE(routed.empty()) << c.keys.back();
    WORD code = 0;
    BYTE shift = 0;
    EXPECT_EQ(MdwKeyAsPressed(routed[0].key, BYTE(routed[0].modifiers & 0x07), &code, &shift), c.known)
        << c.keys.back();
    if (!c.known) continue;
    EXPECT_EQ(code, c.code) << c.keys.back();
    EXPECT_EQ(shift, c.shift) << c.keys.back();
  }
}

TEST_F(Keyboard, AltF4ClosesThroughTheDefaultProcedureAndF10EntersNoMenu) {
  press({VK_MENU, VK_F4});
  EXPECT_TRUE(take().empty());
  EXPECT_EQ(systemCommands(), std::vector<WPARAM>{SC_CLOSE});
  systemCommands().clear();
  press({VK_F10});
  const std::vector<Routed> f10 = take();
  ASSERT_EQ(f10.size(), 2u);  // its press and its release
  EXPECT_EQ(f10[0].key, 122);
  EXPECT_TRUE(systemCommands().empty());
  // The frame window's own F10 (no I/O window has the focus) neither.
  SetFocus(session_->frameWindow);
  ZunTestKeyDown(VK_F10);
  pump();
  const std::vector<Routed> frame = take();
  ASSERT_EQ(frame.size(), 1u);
  EXPECT_FALSE(frame[0].toBlock);
  EXPECT_EQ(frame[0].key, 122);
  EXPECT_EQ(std::count(systemCommands().begin(), systemCommands().end(), WPARAM{SC_KEYMENU}), 0);
}

TEST_F(Keyboard, CharactersControlCombinationsAndTheKeypad) {
  ZunTestTypeText("a5");
  pump();
  std::vector<Routed> typed = take();
  ASSERT_EQ(typed.size(), 2u);
  EXPECT_EQ(typed[0].kind, 1);
  EXPECT_EQ(typed[0].key, 'a');
  EXPECT_EQ(typed[1].key, '5');
  // Ctrl with a letter or digit on its press only (its character is a
  // control character, not routed).
  ZunTestKeyDown(VK_CONTROL);
  ZunTestKeyDown('A');
  pump();
  typed = take();
  ASSERT_EQ(typed.size(), 1u);
  EXPECT_EQ(typed[0].kind, 1);
  EXPECT_EQ(typed[0].key, 'A');
  EXPECT_EQ(typed[0].modifiers, MD_MODIFIER_CTRL);
  ZunTestKeyUp('A');
  pump();
  EXPECT_TRUE(take().empty());
  // Ctrl with the keypad's 5 (Num Lock on): a character only with the
  // keypad option.
  ZunTestKeyDown(VK_NUMLOCK);
  ZunTestKeyUp(VK_NUMLOCK);
  ZunTestKeyDown(VK_NUMPAD5);
  ZunTestKeyUp(VK_NUMPAD5);
  pump();
  EXPECT_TRUE(take().empty());
  session_->keypadCharacterOption = 1;
  ZunTestKeyDown(VK_NUMPAD5);
  ZunTestKeyUp(VK_NUMPAD5);
  pump();
  typed = take();
  ASSERT_EQ(typed.size(), 1u);
  EXPECT_EQ(typed[0].kind, 1);
  EXPECT_EQ(typed[0].key, '5');
  ZunTestKeyUp(VK_CONTROL);
  session_->keypadCharacterOption = 0;
  // The keypad's 5 alone: the table gives nothing, its character follows.
  press({VK_NUMPAD5});
  typed = take();
  ASSERT_EQ(typed.size(), 1u);
  EXPECT_EQ(typed[0].key, '5');
  // The space bar: Shift+Ctrl and Ctrl+Alt give an event of the key (the
  // first with its character after it), Alt none.
  const struct {
    std::vector<UINT> keys;
    size_t events;
  } spaces[] = {
      {{VK_SHIFT, VK_CONTROL, VK_SPACE}, 2}, {{VK_CONTROL, VK_MENU, VK_SPACE}, 1}, {{VK_MENU, VK_SPACE}, 0},
      {{VK_SHIFT, VK_MENU, VK_SPACE}, 0},    {{VK_SPACE}, 1},
  };
  for (const auto& s : spaces) {
    ZunTestResetInput();
    for (UINT k : s.keys) ZunTestKeyDown(k);
    pump();
    typed = take();
    EXPECT_EQ(typed.size(), s.events) << s.keys.size();
    for (const Routed& r : typed) EXPECT_EQ(r.key, ' ');
    ZunTestResetInput();
    pump();
    take();
  }
}

TEST_F(Keyboard, ALeadByteWaitsForItsTrailByte) {
  post(WM_CHAR, 0x82, 0);
  EXPECT_TRUE(take().empty());
  post(WM_CHAR, 0xA0, 0);
  const std::vector<Routed> pair = take();
  ASSERT_EQ(pair.size(), 1u);
  EXPECT_EQ(pair[0].kind, 2);
  EXPECT_EQ(pair[0].cls, 2);
  EXPECT_EQ(pair[0].length, 1);
  EXPECT_EQ(pair[0].data, (std::vector<WORD>{0x82, 0xA0}));
  // A kanji as the input method hands it over.
  ZunTestTypeText("\x8a\xbf");
  pump();
  const std::vector<Routed> kanji = take();
  ASSERT_EQ(kanji.size(), 1u);
  EXPECT_EQ(kanji[0].data, (std::vector<WORD>{0x8A, 0xBF}));
  // Without memory for the pair nothing is routed and the invalid-key
  // sound plays.
  char sounds[256] = {};
  ZunTestTakeSoundRecord(sounds, sizeof sounds);
  post(WM_CHAR, 0x82, 0);
  ZunTestFailCall("HeapAlloc", 1, ERROR_NOT_ENOUGH_MEMORY);
  post(WM_CHAR, 0xA0, 0);
  ZunTestClearFailures();
  EXPECT_TRUE(take().empty());
  ZunTestTakeSoundRecord(sounds, sizeof sounds);
  EXPECT_NE(std::string(sounds).find("message-beep"), std::string::npos) << sounds;
}

TEST_F(Keyboard, UnicodeSessionsTellTheWidthClassOfACharacter) {
  FrameSession wide;
  wide->codeKind = MD_CODE_KIND_UNICODE;
  ASSERT_EQ(wide.create(), 0);
  PCT io{};
  std::memcpy(io.links.tag, "PCT ", 4);
  io.session = wide.get();
  ASSERT_EQ(MdwCreateIoWindow(wide.get(), &io), 0);
  ASSERT_TRUE(IsWindowUnicode(io.window));
  SendMessageW(io.window, WM_CHAR, 0x3042, 1);
  SendMessageW(io.window, WM_CHAR, 'B', 1);
  SendMessageW(io.window, WM_CHAR, 0x07, 1);
  const std::vector<Routed> typed = take();
  ASSERT_EQ(typed.size(), 2u);
  EXPECT_EQ(typed[0].kind, 2);
  EXPECT_EQ(typed[0].data, (std::vector<WORD>{0x42, 0x30}));  // low byte first
  EXPECT_EQ(typed[1].kind, 1);
  EXPECT_EQ(typed[1].key, 'B');
  MdwDestroyChildWindow(&io);
}

TEST_F(Keyboard, TheKeyboardOptionsSubSwitches) {
  char sounds[256] = {};
  ZunTestTakeSoundRecord(sounds, sizeof sounds);
  // Without the option Shift+Ctrl+Add is the keypad's control character.
  ZunTestKeyDown(VK_SHIFT);
  ZunTestKeyDown(VK_CONTROL);
  pump();
  ZunTestKeyDown(VK_ADD);
  pump();
  std::vector<Routed> typed = take();
  ASSERT_EQ(typed.size(), 1u);
  EXPECT_EQ(typed[0].kind, 1);
  EXPECT_EQ(typed[0].key, '+');
  // KEYBOARD E: Shift+Ctrl+Help and Shift+Ctrl+/ are refused with the
  // invalid-key sound.
  session_.info()->keyboardMarks = MD_KEYBOARD_EXTENDED;
  post(WM_KEYDOWN, VK_HELP, 0x11);
  post(WM_KEYDOWN, VK_DIVIDE, 0x35, true);
  EXPECT_TRUE(take().empty());
  ZunTestTakeSoundRecord(sounds, sizeof sounds);
  EXPECT_NE(std::string(sounds).find("message-beep"), std::string::npos) << sounds;
  // KEYBOARD K: Shift+Ctrl with the keypad's + and - are the tabs.
  session_.info()->keyboardMarks = MD_KEYBOARD_EXTENDED | MD_KEYBOARD_KEYS_WRITTEN;
  ZunTestKeyDown(VK_ADD);
  ZunTestKeyDown(VK_SUBTRACT);
  pump();
  typed = take();
  ASSERT_EQ(typed.size(), 2u);
  EXPECT_EQ(keys(typed), (std::vector<WORD>{90, 89}));
  EXPECT_EQ(typed[0].kind, 0);
  EXPECT_EQ(typed[0].modifiers, 0);
}

TEST_F(Keyboard, TheKanjiKeyRemembersAndRestoresTheKanaLock) {
  ASSERT_EQ(MdwLoadImeEntries(), 1);
  md10_test::ImeDescription description("test input method");
  HWND frame = session_->frameWindow;
  HIMC context = ImmGetContext(frame);
  const auto setKanaLock = [](bool on) {
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    keys[VK_KANA] = on ? 0x01 : 0x00;
    SetKeyboardState(keys);
  };
  const auto kanaLock = [] {
    BYTE keys[256] = {};
    GetKeyboardState(keys);
    return (keys[VK_KANA] & 0x01) != 0;
  };
  // The key opened the input method: the Kana lock of then is remembered.
  session_->inputModeWord = 0;
  setKanaLock(true);
  ImmSetOpenStatus(context, TRUE);
  SendMessageA(io_.window, WM_KEYDOWN, VK_KANJI, 0x00290001);
  EXPECT_EQ(session_->kanaLockRemembered, 1);
  EXPECT_TRUE(session_->inputModeWord & MD_MODE_IME_OPEN);
  // It closed it again: the Kana lock comes back.
  ImmSetOpenStatus(context, FALSE);
  setKanaLock(false);
  SendMessageA(io_.window, WM_KEYDOWN, VK_KANJI, 0x00290001);
  EXPECT_TRUE(kanaLock());
  EXPECT_TRUE(session_->inputModeWord & MD_MODE_KANA_LOCK);
  EXPECT_FALSE(session_->inputModeWord & MD_MODE_IME_OPEN);
  EXPECT_TRUE(take().empty());  // the Kanji key is no key event
  setKanaLock(false);
  ImmReleaseContext(frame, context);
}

TEST_F(Keyboard, TheInputModeKeysChangeTheTouchPanelsShift) {
  md10_test::ModulePath path("touch_full");
  ASSERT_EQ(MdwLoadTouchPanel(), 0);
  HMODULE panel = GetModuleHandleA("w7touchp.dll");
  typedef DWORD (*Calls)(char*, DWORD);
  const auto calls = [panel] {
    char text[256] = {};
    MdwBindEntry<Calls>(panel, "ZunSimTouchCalls")(text, sizeof text);
    return std::string(text);
  };
  MdwBindEntry<void (*)()>(panel, "ZunSimTouchReset")();
  SendMessageA(io_.window, WM_KEYDOWN, VK_CAPITAL, 0x003A0001);
  SendMessageA(io_.window, WM_KEYDOWN, 'A', 0x001E0001);  // no input-mode key
  EXPECT_EQ(calls(), "shift\n");
  // While the session's panel start stands the shift stays.
  session_->deviceFlags |= MD_DEVICE_PANEL_STARTED;
  SendMessageA(io_.window, WM_KEYDOWN, VK_CAPITAL, 0x003A0001);
  EXPECT_EQ(calls(), "shift\n");
  session_->deviceFlags &= ~MD_DEVICE_PANEL_STARTED;
  MdwFreeTouchPanel();
  take();
}

TEST_F(Keyboard, TheApplicationKeyOpensTheContextMenuInRightButtonMode) {
  MdMenuRecord menu{};
  session_.info()->menuBar = 'F';
  ASSERT_EQ(MdwBuildMenu(session_.get(), nullptr, 0, &menu, 0, 0), 0);
  io_.menuRecord = &menu;
  // The built-in menu's paste item, enabled while the clipboard holds text.
  auto* text = static_cast<char*>(MdwHeapAlloc(2));
  text[0] = 'x';
  ASSERT_EQ(MdwSetClipboardText(text, session_->frameWindow), 0);
  MdwHeapFree(text);
  ZunTestAnswerPopupMenu(102);
  press({VK_APPS});
  WORD command = 0;
  for (const Dispatched& d : dispatched())
    if (d.code == MD_CODE_MENU) command = d.copy.body.event.eventWord;
  EXPECT_EQ(command, 102);
  take();
  io_.menuRecord = nullptr;
  DestroyMenu(menu.bar);
}

class KeyboardWedge : public Keyboard {
 protected:
  void SetUp() override {
    Keyboard::SetUp();
    session_.info()->keyboardMarks = MD_KEYBOARD_EXTENDED;
    session_.info()->cardPort = MD_PORT_KEYBOARD;
  }
  void start() {
    ZunTestKeyDown(VK_SHIFT);
    ZunTestKeyDown(VK_CONTROL);
    ZunTestKeyDown(VK_F12);
    ZunTestKeyUp(VK_F12);
    ZunTestKeyUp(VK_CONTROL);
    ZunTestKeyUp(VK_SHIFT);
    pump();
  }
};

TEST_F(KeyboardWedge, ASequenceDeliversItsTextAsOneDeviceText) {
  start();
  ZunTestTypeText("31205abcde");
  pump();
  const std::vector<Routed> routed = take();
  ASSERT_EQ(routed.size(), 1u);
  EXPECT_EQ(routed[0].code, MD_CODE_DEVICE);
  EXPECT_FALSE(routed[0].toBlock);
  EXPECT_EQ(routed[0].kind, MD_DEVICE_INPUT_CARD);
  EXPECT_EQ(routed[0].length, 5);
  EXPECT_EQ(routed[0].data, (std::vector<WORD>{'a', 'b', 'c', 'd', 'e'}));
  EXPECT_EQ(session_->wedgeState, 0);
  // What follows is typed as usual.
  ZunTestTypeText("z");
  pump();
  EXPECT_EQ(keys(take()), std::vector<WORD>{'z'});
}

TEST_F(KeyboardWedge, ACharacterThatDoesNotFitEndsTheSequenceAndIsTyped) {
  const struct {
    const char* typed;
    std::vector<WORD> routed;
  } cases[] = {
      {"3120x", {'x'}},    // a letter for the second length digit
      {"41", {'4', '1'}},  // not the sequence's first digit
      {"315", {'5'}},      // the third digit runs from 0 to 4
      {"31203ab", {}},     // two of the three characters: it waits
  };
  for (const auto& c : cases) {
    session_->wedgeState = 0;
    start();
    ZunTestTypeText(c.typed);
    pump();
    EXPECT_EQ(keys(take()), c.routed) << c.typed;
  }
  // A length of "00" ends the sequence without a text.
  session_->wedgeState = 0;
  start();
  ZunTestTypeText("3100q");
  pump();
  EXPECT_EQ(keys(take()), std::vector<WORD>{'q'});
  // Without the keyboard port the starting key is an ordinary F12.
  session_->wedgeState = 0;
  session_.info()->cardPort = 0;
  start();
  ZunTestTypeText("3");
  pump();
  EXPECT_EQ(keys(take()), (std::vector<WORD>{124, 124, '3'}));
}

}  // namespace
