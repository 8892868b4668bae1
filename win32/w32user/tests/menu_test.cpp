// Menus: a menu bar with its pop-up menus and their states, its row in the
// frame, choices from the menu bar and the system menu in the menu loop's
// message order, pop-up menus answered from the test API and the settings,
// and menus read from templates.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "recorder.h"
#include "w32user/w32user.h"

namespace {

using rec::Entry;

// SetUp builds a bar with a File and a Help menu but leaves it off the window, so a test either
// attaches it with SetMenu or works on the handles directly. Choices are made through the test
// API, and menuLog pumps and empties the log so that the messages can be compared in order. A menu
// attached to a window is destroyed with it, and pop-ups go with the menu that holds them. The
// template tests at the end need no window: they build the bytes of a menu themselves and load
// them.
constexpr UINT kOpen = 101, kSave = 102, kExit = 103, kAbout = 201;

class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = rec::make("m", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    file_ = CreatePopupMenu();
    AppendMenuA(file_, MF_STRING, kOpen, "&Open");
    AppendMenuA(file_, MF_STRING | MF_GRAYED, kSave, "&Save");
    AppendMenuA(file_, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(file_, MF_STRING, kExit, "E&xit");
    HMENU help = CreatePopupMenu();
    // Added through the W call so that ItemsAndStates can read it back in code page 932.
    AppendMenuW(help, MF_STRING, kAbout, u"バージョン情報(&A)");
    bar_ = CreateMenu();
    // With MF_POPUP the id argument holds the handle of the pop-up, which from then on belongs to
    // the bar.
    AppendMenuA(bar_, MF_POPUP, reinterpret_cast<UINT_PTR>(file_), "&File");
    AppendMenuA(bar_, MF_POPUP, reinterpret_cast<UINT_PTR>(help), "&Help");
    rec::pump();
    rec::clear();
  }
  void TearDown() override {
    if (IsWindow(window_)) DestroyWindow(window_);
    rec::pump();
    rec::clear();
  }
  static std::vector<Entry> menuLog() {
    rec::pump();
    return rec::only(rec::take(), {WM_INITMENU, WM_INITMENUPOPUP, WM_MENUSELECT, WM_COMMAND, WM_SYSCOMMAND, WM_CLOSE});
  }
  HWND window_ = nullptr;
  HMENU bar_ = nullptr;
  HMENU file_ = nullptr;
};

TEST_F(MenuTest, ItemsAndStates) {
  EXPECT_EQ(GetMenuItemCount(bar_), 2);
  EXPECT_EQ(GetSubMenu(bar_, 0), file_);
  EXPECT_EQ(GetMenuItemID(bar_, 0), 0xFFFFFFFFu);  // a pop-up item has no command
  EXPECT_EQ(GetMenuItemID(file_, 3), kExit);
  // For a pop-up item the low byte holds the flags and the next byte the number of items inside,
  // four in the File menu.
  EXPECT_EQ(GetMenuState(bar_, 0, MF_BYPOSITION), MF_POPUP | (4u << 8));
  EXPECT_EQ(GetMenuState(bar_, kSave, MF_BYCOMMAND), MF_GRAYED);  // found inside the pop-up menu
  EXPECT_EQ(GetMenuState(file_, 2, MF_BYPOSITION), MF_SEPARATOR);
  char text[32];
  // The length is in bytes: seven double-byte characters and the four of the mnemonic make 18.
  EXPECT_EQ(GetMenuStringA(bar_, kAbout, text, sizeof text, MF_BYCOMMAND), 18);
  EXPECT_STREQ(text, "\x83\x6F\x81\x5B\x83\x57\x83\x87\x83\x93\x8F\xEE\x95\xF1(&A)");

  // The return value is the state before the call, so Save answers grayed first and enabled
  // second, and ends up grayed again. An unknown id gives -1.
  EXPECT_EQ(EnableMenuItem(bar_, kSave, MF_BYCOMMAND | MF_ENABLED), static_cast<BOOL>(MF_GRAYED));
  EXPECT_EQ(EnableMenuItem(bar_, kSave, MF_BYCOMMAND | MF_GRAYED), static_cast<BOOL>(MF_ENABLED));
  EXPECT_EQ(EnableMenuItem(bar_, 999, MF_BYCOMMAND | MF_GRAYED), -1);
  EXPECT_EQ(CheckMenuItem(file_, kOpen, MF_BYCOMMAND | MF_CHECKED), MF_UNCHECKED);
  // Position 0 is Open, which the line above has just checked by its command.
  EXPECT_EQ(CheckMenuItem(file_, 0, MF_BYPOSITION | MF_UNCHECKED), MF_CHECKED);

  // The new item goes in front of Exit and takes over its position, 3.
  EXPECT_TRUE(InsertMenuA(file_, kExit, MF_BYCOMMAND | MF_STRING, 104, "&Print"));
  EXPECT_EQ(GetMenuItemID(file_, 3), 104u);
  EXPECT_TRUE(DeleteMenu(file_, 104, MF_BYCOMMAND));
  EXPECT_EQ(GetMenuItemCount(file_), 4);
  EXPECT_FALSE(AppendMenuA(reinterpret_cast<HMENU>(0x77), MF_STRING, 1, "x"));
}

TEST_F(MenuTest, AMenuBarTakesItsRowAndGoesWithTheWindow) {
  RECT before{}, after{};
  GetClientRect(window_, &before);
  ASSERT_TRUE(SetMenu(window_, bar_));
  EXPECT_EQ(GetMenu(window_), bar_);
  EXPECT_TRUE(DrawMenuBar(window_));
  GetClientRect(window_, &after);
  // The window keeps its outer size, so the row for the menu is taken from the client area.
  EXPECT_EQ(before.bottom - after.bottom, GetSystemMetrics(SM_CYMENU));
  RECT outer{};
  GetWindowRect(window_, &outer);
  // The row starts below the frame and the caption; two pixels more land inside it.
  const int menuRowY = outer.top + GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION) + 2;
  EXPECT_EQ(SendMessageA(window_, WM_NCHITTEST, 0, MAKELPARAM(outer.left + 40, menuRowY)), HTMENU);
  DestroyWindow(window_);
  EXPECT_FALSE(IsMenu(bar_));
  EXPECT_FALSE(IsMenu(file_));
}

TEST_F(MenuTest, ChoicesFromTheMenuBarAndTheSystemMenu) {
  SetMenu(window_, bar_);
  // Drops what attaching the bar may have logged, so that the sequence starts with the choice
  // itself.
  rec::clear();
  ASSERT_TRUE(ZunTestChooseMenuItem(window_, kOpen));
  auto log = menuLog();
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0].msg, WM_INITMENU);
  EXPECT_EQ(log[0].wp, reinterpret_cast<WPARAM>(bar_));
  EXPECT_EQ(log[1].msg, WM_INITMENUPOPUP);
  EXPECT_EQ(log[1].wp, reinterpret_cast<WPARAM>(file_));
  EXPECT_EQ(log[2].msg, WM_MENUSELECT);
  EXPECT_EQ(log[3].msg, WM_COMMAND);
  // The whole wParam is compared, so its high word must be 0, as it is for a command from a menu.
  EXPECT_EQ(log[3].wp, kOpen);

  // A choice that cannot be made is refused before the menu loop starts, so not even WM_INITMENU
  // is sent.
  EXPECT_FALSE(ZunTestChooseMenuItem(window_, kSave));  // grayed
  EXPECT_FALSE(ZunTestChooseMenuItem(window_, 999));
  EXPECT_TRUE(menuLog().empty());

  HMENU system = GetSystemMenu(window_, FALSE);
  ASSERT_NE(system, nullptr);
  EXPECT_EQ(GetSystemMenu(window_, FALSE), system);
  // Close comes last in the system menu, after Restore, Move, Size, Minimize, Maximize and a
  // separator.
  EXPECT_EQ(GetMenuItemID(system, 6), SC_CLOSE);
  EXPECT_TRUE(ZunTestChooseMenuItem(window_, SC_CLOSE));
  log = menuLog();
  ASSERT_GE(log.size(), 5u);
  EXPECT_EQ(log[1].msg, WM_INITMENUPOPUP);
  EXPECT_EQ(log[1].lp, 1);  // the system menu
  // A choice from the system menu arrives as WM_SYSCOMMAND in the place where a menu bar's
  // WM_COMMAND would be.
  EXPECT_EQ(log[3].msg, WM_SYSCOMMAND);
  EXPECT_EQ(log[4].msg, WM_CLOSE);  // the default procedure closes the window
  EXPECT_FALSE(IsWindow(window_));
}

TEST_F(MenuTest, PopupMenusAnswerFromTheTestApiThenTheSettings) {
  HKEY key = nullptr;
  // The last part of the key is the name SetUp gives the window.
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\ZUN\\Layer\\Menus\\m", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const DWORD exit = kExit;
  RegSetValueExA(key, "Answer", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&exit), sizeof exit);
  RegCloseKey(key);

  // Answers given here are used up in order, before the setting is looked at. The first call
  // returns Open, the second 0 because Save is grayed, and the third finds no answer left and
  // returns Exit from the registry.
  ZunTestAnswerPopupMenu(kOpen);
  ZunTestAnswerPopupMenu(kSave);  // grayed: nothing chosen
  EXPECT_EQ(TrackPopupMenu(file_, TPM_RETURNCMD, 10, 10, 0, window_, nullptr), static_cast<BOOL>(kOpen));
  EXPECT_EQ(TrackPopupMenu(file_, TPM_RETURNCMD, 10, 10, 0, window_, nullptr), 0);
  EXPECT_EQ(TrackPopupMenu(file_, TPM_RETURNCMD, 10, 10, 0, window_, nullptr), static_cast<BOOL>(kExit));
  // Without TPM_RETURNCMD the result only reports success, and the choice is posted as WM_COMMAND,
  // so it is logged after the pop-up messages.
  EXPECT_TRUE(TrackPopupMenu(file_, 0, 10, 10, 0, window_, nullptr));
  const auto log = menuLog();
  ASSERT_EQ(log.size(), 5u);  // four WM_INITMENUPOPUP, then the posted command
  EXPECT_EQ(log[4].msg, WM_COMMAND);
  EXPECT_EQ(log[4].wp, kExit);
}

// A menu template as resource compilers write it.
std::vector<BYTE> menuTemplate(bool cut) {
  // The header is two zero words, the version and the offset to the first item.
  std::vector<BYTE> t = {0, 0, 0, 0};
  // Words are stored low byte first: 101 becomes 0x65, 0x00.
  auto word = [&](WORD w) {
    t.push_back(static_cast<BYTE>(w));
    t.push_back(static_cast<BYTE>(w >> 8));
  };
  auto text = [&](const std::u16string& s) {
    for (char16_t c : s) word(c);
    word(0);
  };
  // A pop-up item has no id word; its text follows the flags, and the items of its own level come
  // next.
  word(MF_POPUP);
  text(u"&File");
  word(0);
  word(kOpen);
  text(u"&Open");
  word(0);
  word(0);
  text(u"");  // a separator
  // MF_END marks the last item of a level, after which reading goes on one level up.
  word(MF_END | MF_GRAYED);
  word(kExit);
  text(u"E&xit");
  word(MF_POPUP | MF_END);
  text(u"&Help");
  word(MF_END);
  word(kAbout);
  text(u"&About");
  // Six bytes are the last three units of the text: u, t and the terminator. What is left ends in
  // an unfinished &Abo.
  if (cut) t.resize(t.size() - 6);
  return t;
}

TEST(MenuTemplates, LoadNestedItemsAndRefuseCutTemplates) {
  const auto good = menuTemplate(false);
  HMENU m = LoadMenuIndirectA(good.data());
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(GetMenuItemCount(m), 2);
  HMENU file = GetSubMenu(m, 0);
  EXPECT_EQ(GetMenuItemCount(file), 3);
  EXPECT_EQ(GetMenuState(file, 1, MF_BYPOSITION), MF_SEPARATOR);
  EXPECT_EQ(GetMenuState(m, kExit, MF_BYCOMMAND), MF_GRAYED);
  EXPECT_EQ(GetMenuItemID(GetSubMenu(m, 1), 0), kAbout);
  EXPECT_TRUE(DestroyMenu(m));
  EXPECT_FALSE(IsMenu(file));

  // The template's items end before its last level does: it is refused
  // rather than read past (a block of zeros follows, as memory would).
  auto cut = menuTemplate(true);
  std::vector<BYTE> bounded(cut);
  // The filler is 0xFF, so the unfinished text runs on in units of 0xFFFF and meets no terminator
  // within the block.
  bounded.resize(0x10000 + 8, 0xFF);
  EXPECT_EQ(LoadMenuIndirectA(bounded.data()), nullptr);
  // The first word is the version, here 1 instead of the 0 that the good template carries.
  const BYTE wrongVersion[] = {1, 0, 0, 0, 0x80, 0, 1, 0, 0, 0};
  EXPECT_EQ(LoadMenuIndirectA(wrongVersion), nullptr);
}

}  // namespace
