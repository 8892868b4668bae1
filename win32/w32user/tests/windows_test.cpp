// Classes and windows: registration, creation and destruction with their
// messages in order, trees, text, words, geometry and visibility.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "recorder.h"
#include "w32gdi/objects.h"
#include "w32user/w32user.h"

namespace {

using rec::Entry;

// Reduces a log to its message numbers, for tests where only the order counts and not which window
// got what.
std::vector<UINT> kinds(const std::vector<Entry>& log) {
  std::vector<UINT> out;
  for (const auto& e : log) out.push_back(e.msg);
  return out;
}

// Names the windows that got msg, in log order. Repeats are kept, so the result also shows how
// often each one got it.
std::vector<std::string> seen(const std::vector<Entry>& log, UINT msg) {
  std::vector<std::string> out;
  for (const auto& e : log) {
    if (e.msg == msg) out.push_back(e.window);
  }
  return out;
}

// Each test starts with an empty recorder log and makes its windows through make(), which
// remembers them for TearDown. Windows made by a direct CreateWindowExA call must be added to
// made_ or destroyed by the test itself.
class WindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rec::registerClasses();
    rec::clear();
  }
  void TearDown() override {
    for (HWND h : made_) {
      // Many handles are already dead here, because the test destroyed them or they went with
      // their parent or owner.
      if (IsWindow(h)) DestroyWindow(h);
    }
    // Pumping comes before clearing, so that messages handled late do not end up in the next
    // test's log.
    rec::pump();
    rec::clear();
  }
  // The default place and size matter: ShowMoveAndEnable expects a restored window to span 100 to
  // 400, which is x plus cx. A failed creation is remembered as null, which IsWindow rejects in
  // TearDown.
  HWND make(const std::string& n, DWORD style = WS_OVERLAPPEDWINDOW, HWND parent = nullptr, int x = 100, int y = 50,
            int cx = 300, int cy = 200, const char* cls = "RecA", HMENU id = nullptr) {
    HWND h = rec::make(n, style, parent, x, y, cx, cy, cls, id);
    made_.push_back(h);
    return h;
  }
  std::vector<HWND> made_;
};

// Returning -1 from WM_CREATE tells CreateWindowExA to give up: it destroys the window and returns
// null. The message is noted first, so the log shows how far creation got.
LRESULT CALLBACK failingCreate(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  rec::note(hwnd, msg, wp, lp);
  if (msg == WM_CREATE) return -1;
  return DefWindowProcA(hwnd, msg, wp, lp);
}

TEST_F(WindowsTest, ClassRegistrationErrors) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "Dup";
  ASSERT_NE(RegisterClassA(&wc), 0);
  EXPECT_EQ(RegisterClassA(&wc), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));
  // Names compare without regard to case.
  wc.lpszClassName = "DUP";
  EXPECT_EQ(RegisterClassA(&wc), 0);

  // The lower-case name finds the class too. While this window lives, the class cannot be
  // unregistered.
  HWND w = CreateWindowExA(0, "dup", "x", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  EXPECT_FALSE(UnregisterClassA("Dup", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_HAS_WINDOWS));
  DestroyWindow(w);
  EXPECT_TRUE(UnregisterClassA("Dup", nullptr));
  // The second removal fails, which shows that the first one really took the class away.
  EXPECT_FALSE(UnregisterClassA("Dup", nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_DOES_NOT_EXIST));

  EXPECT_EQ(CreateWindowExA(0, "NoSuchClass", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));
  // A child needs a parent.
  EXPECT_EQ(CreateWindowExA(0, "RecA", "", WS_CHILD, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TLW_WITH_WSCHILD));
}

TEST_F(WindowsTest, ClassAndWindowWordsKeepPointers) {
  WNDCLASSEXA wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_HREDRAW;
  wc.lpfnWndProc = DefWindowProcA;
  wc.cbClsExtra = sizeof(void*);
  // Room for a pointer at offset 0 and a 4 byte LONG behind it: 12 bytes where pointers have 8.
  wc.cbWndExtra = sizeof(void*) + 4;
  // A class background may be a system colour index plus one instead of a real brush handle. It
  // must read back as the same number below.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<ULONG_PTR>(COLOR_BTNFACE + 1));
  wc.lpszClassName = "Words";
  UnregisterClassA("Words", nullptr);  // an earlier run's
  const ATOM atom = RegisterClassExA(&wc);
  ASSERT_NE(atom, 0);
  // By atom as well as by name.
  HWND w = CreateWindowExA(0, MAKEINTATOM(atom), "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  made_.push_back(w);

  int local = 0;
  const auto pointer = reinterpret_cast<LONG_PTR>(&local);
  // The setters return the previous value. Extra bytes start out as zero, so the first store
  // returns 0.
  EXPECT_EQ(SetWindowLongPtrA(w, 0, pointer), 0);
  EXPECT_EQ(GetWindowLongPtrA(w, 0), pointer);
  EXPECT_EQ(SetWindowLongA(w, sizeof(void*), -5), 0);
  EXPECT_EQ(GetWindowLongA(w, sizeof(void*)), -5);
  // The LONG stored next to the pointer must not have touched any of its bytes.
  EXPECT_EQ(GetWindowLongPtrA(w, 0), pointer);
  // Past the extra bytes.
  EXPECT_EQ(GetWindowLongPtrA(w, 8), 0);
  // The LONG at offset 8 could be read, but a pointer there would need bytes 8 to 15 and the
  // window has only 12.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));
  SetWindowLongPtrA(w, GWLP_USERDATA, pointer);
  EXPECT_EQ(GetWindowLongPtrA(w, GWLP_USERDATA), pointer);

  EXPECT_EQ(SetClassLongPtrA(w, 0, pointer), 0u);
  EXPECT_EQ(GetClassLongPtrA(w, 0), static_cast<ULONG_PTR>(pointer));
  EXPECT_EQ(GetClassLongA(w, GCL_STYLE), static_cast<DWORD>(CS_HREDRAW));
  // The style belongs to the class, so setting it through one window changes it for every window
  // of "Words".
  SetClassLongA(w, GCL_STYLE, CS_VREDRAW | CS_DBLCLKS);
  EXPECT_EQ(GetClassLongA(w, GCL_STYLE), static_cast<DWORD>(CS_VREDRAW | CS_DBLCLKS));
  EXPECT_EQ(GetClassLongPtrA(w, GCLP_HBRBACKGROUND), static_cast<ULONG_PTR>(COLOR_BTNFACE + 1));
  EXPECT_EQ(GetClassWord(w, GCW_ATOM), atom);

  // Five bytes hold four characters and the terminator, so "Words" comes back as "Word" and the
  // call returns 4, the length copied.
  char name[5];
  EXPECT_EQ(GetClassNameA(w, name, sizeof name), 4);
  EXPECT_STREQ(name, "Word");  // cut to the buffer
}

TEST_F(WindowsTest, CreationSendsItsMessagesInOrder) {
  HWND top = make("top", WS_OVERLAPPEDWINDOW);
  ASSERT_NE(top, nullptr);
  // The window is created without WS_VISIBLE, so no WM_SHOWWINDOW and no position messages follow
  // WM_MOVE.
  EXPECT_EQ(kinds(rec::take()),
            (std::vector<UINT>{WM_GETMINMAXINFO, WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_SIZE, WM_MOVE}));

  // For a child window the menu argument carries the control id, here 7. GetDlgCtrlID and
  // GetDlgItem find it again below.
  HWND child = make("child", WS_CHILD | WS_VISIBLE, top, 10, 10, 50, 20, "RecA", reinterpret_cast<HMENU>(7));
  ASSERT_NE(child, nullptr);
  const auto log = rec::take();
  // Only window names and message numbers are being compared. The zeros are placeholders: the
  // parent's WM_PARENTNOTIFY has real parameters, which are checked separately through log[5].
  const std::vector<Entry> expected{{"child", WM_NCCREATE, 0, 0},
                                    {"child", WM_NCCALCSIZE, 0, 0},
                                    {"child", WM_CREATE, 0, 0},
                                    {"child", WM_SIZE, 0, 0},
                                    {"child", WM_MOVE, 0, 0},
                                    {"top", WM_PARENTNOTIFY, 0, 0},
                                    {"child", WM_SHOWWINDOW, 0, 0},
                                    {"child", WM_WINDOWPOSCHANGING, 0, 0},
                                    {"child", WM_WINDOWPOSCHANGED, 0, 0}};
  EXPECT_EQ(log, expected);
  // The low word tells the parent what happened and the high word is the child's id. The child's
  // handle comes in lp.
  EXPECT_EQ(log[5].wp, static_cast<WPARAM>(MAKELONG(WM_CREATE, 7)));
  EXPECT_EQ(log[5].lp, reinterpret_cast<LPARAM>(child));
  EXPECT_EQ(GetDlgCtrlID(child), 7);
  EXPECT_EQ(GetDlgItem(top, 7), child);
  EXPECT_TRUE(IsWindowVisible(child) == FALSE);  // its parent is still hidden
}

TEST_F(WindowsTest, CreateFailingInWmCreateDestroysTheWindow) {
  WNDCLASSA wc{};
  wc.lpfnWndProc = failingCreate;
  wc.lpszClassName = "Failing";
  UnregisterClassA("Failing", nullptr);  // an earlier run's
  ASSERT_NE(RegisterClassA(&wc), 0);
  // The window is created directly and its handle never comes back, so the name for its log
  // entries is set before the call and cleared after it.
  rec::pendingName() = "f";
  EXPECT_EQ(CreateWindowExA(0, "Failing", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
  rec::pendingName().clear();
  const auto log = kinds(rec::take());
  // A window that fails in WM_CREATE still gets WM_DESTROY and WM_NCDESTROY, so a procedure can
  // free its data there. WM_SIZE and WM_MOVE are never sent.
  EXPECT_EQ(log, (std::vector<UINT>{WM_NCCREATE, WM_NCCALCSIZE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}));
}

TEST_F(WindowsTest, DestroyGoesParentFirstThenChildrenAndFreesChildrenFirst) {
  HWND owner = make("owner", WS_OVERLAPPEDWINDOW);
  // With WS_POPUP the parent argument makes an owner, not a parent. GetParent still returns it, as
  // it does for owned popups.
  HWND popup = make("popup", WS_POPUP, owner);
  HWND c1 = make("c1", WS_CHILD, owner, 0, 0, 10, 10);
  HWND c2 = make("c2", WS_CHILD, owner, 0, 0, 10, 10);
  HWND grandchild = make("g", WS_CHILD, c1, 0, 0, 5, 5);
  ASSERT_EQ(GetWindow(popup, GW_OWNER), owner);
  ASSERT_EQ(GetParent(popup), owner);
  rec::clear();
  ASSERT_TRUE(DestroyWindow(owner));
  const auto log = rec::only(rec::take(), {WM_DESTROY, WM_NCDESTROY});
  // The owned popup is finished completely before the owner hears anything. Then WM_DESTROY goes
  // down the tree (owner, c1, g, c2) and WM_NCDESTROY comes back up (g, c1, c2, owner). A parent
  // can therefore still reach its children in WM_DESTROY, while in WM_NCDESTROY they are gone.
  const std::vector<Entry> expected{{"popup", WM_DESTROY, 0, 0}, {"popup", WM_NCDESTROY, 0, 0},
                                    {"owner", WM_DESTROY, 0, 0}, {"c1", WM_DESTROY, 0, 0},
                                    {"g", WM_DESTROY, 0, 0},     {"c2", WM_DESTROY, 0, 0},
                                    {"g", WM_NCDESTROY, 0, 0},   {"c1", WM_NCDESTROY, 0, 0},
                                    {"c2", WM_NCDESTROY, 0, 0},  {"owner", WM_NCDESTROY, 0, 0}};
  EXPECT_EQ(log, expected);
  for (HWND h : {owner, popup, c1, c2, grandchild}) EXPECT_FALSE(IsWindow(h));
  // The handle is dead now, so a second destroy must fail with an error and not act on anything.
  EXPECT_FALSE(DestroyWindow(owner));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(WindowsTest, CloseThroughTheDefaultProcedureDestroys) {
  HWND w = make("w");
  // Sent, not posted, so the window is already gone when the call returns and no pumping is
  // needed.
  SendMessageA(w, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(w));
}

TEST_F(WindowsTest, TreesOfParentsOwnersAndChildren) {
  HWND a = make("TreeA", WS_OVERLAPPEDWINDOW);
  HWND b = make("TreeB", WS_OVERLAPPEDWINDOW);
  HWND first = make("first", WS_CHILD, a, 0, 0, 10, 10);
  HWND second = make("second", WS_CHILD, a, 0, 0, 10, 10);
  EXPECT_EQ(GetParent(first), a);
  // GetParent gives null for a top-level window without an owner, although its real parent in the
  // tree is the desktop, which GA_PARENT returns.
  EXPECT_EQ(GetParent(a), nullptr);
  EXPECT_EQ(GetAncestor(a, GA_PARENT), GetDesktopWindow());
  EXPECT_EQ(GetWindow(a, GW_CHILD), first);  // children keep their creation order
  EXPECT_EQ(GetWindow(first, GW_HWNDNEXT), second);
  EXPECT_EQ(GetWindow(second, GW_HWNDPREV), first);
  EXPECT_EQ(GetWindow(second, GW_HWNDNEXT), nullptr);
  EXPECT_EQ(GetTopWindow(nullptr), b);  // the newest top-level window is on top
  EXPECT_TRUE(IsChild(a, first));
  EXPECT_FALSE(IsChild(b, first));

  // SetParent returns the previous parent, so success here means a and not b.
  EXPECT_EQ(SetParent(second, b), a);
  EXPECT_TRUE(IsChild(b, second));
  EXPECT_EQ(GetAncestor(second, GA_ROOT), b);
  // Not into its own subtree.
  EXPECT_EQ(SetParent(b, second), nullptr);

  EXPECT_EQ(FindWindowA("reca", "treeb"), b);  // without regard to case
  EXPECT_EQ(FindWindowA(nullptr, "TreeA"), a);
  EXPECT_EQ(FindWindowA("RecA", "first"), nullptr);  // children are not top-level
  // FindWindowExA searches the children of the window it is given, so it finds what FindWindowA
  // just missed.
  EXPECT_EQ(FindWindowExA(a, nullptr, nullptr, "first"), first);

  DWORD pid = 0;
  EXPECT_EQ(GetWindowThreadProcessId(a, &pid), GetCurrentThreadId());
  EXPECT_EQ(pid, GetCurrentProcessId());
}

// The same text goes through an ANSI window and a Unicode one, and must read back alike from both.
// Lengths depend on the call and not on the window: 6 bytes for the A functions, 3 UTF-16 units
// for the W functions.
TEST_F(WindowsTest, TextInBothFormsWithJapanese) {
  // "日本語" in code page 932 and in UTF-16.
  const char* sjis = "\x93\xFA\x96\x7B\x8C\xEA";
  HWND a = make("text", WS_POPUP);
  HWND w = make("wide", WS_POPUP, nullptr, 0, 0, 10, 10, "RecW");
  for (HWND h : {a, w}) {
    ASSERT_TRUE(SetWindowTextA(h, sjis));
    char ansi[16];
    EXPECT_EQ(GetWindowTextA(h, ansi, sizeof ansi), 6);
    EXPECT_STREQ(ansi, sjis);
    EXPECT_EQ(GetWindowTextLengthA(h), 6);
    EXPECT_EQ(GetWindowTextLengthW(h), 3);
    WCHAR wide[8];
    EXPECT_EQ(GetWindowTextW(h, wide, 8), 3);
    EXPECT_EQ(std::u16string(wide), u"日本語");
    // A short buffer never splits a double-byte character.
    char cut[4];
    // Four bytes leave three for text. The first character takes two, and the second would need a
    // fourth, so the copy stops at 2.
    EXPECT_EQ(GetWindowTextA(h, cut, sizeof cut), 2);
    EXPECT_STREQ(cut, "\x93\xFA");
  }
  EXPECT_TRUE(IsWindowUnicode(w));
  EXPECT_FALSE(IsWindowUnicode(a));
}

// Each style must take its insets from the client area, place the client origin accordingly, and
// be undone by AdjustWindowRectEx. After that, coordinates are mapped between a child, its parent
// and the screen.
TEST_F(WindowsTest, FrameGeometryAndCoordinateMapping) {
  struct Case {
    DWORD style;
    DWORD exStyle;
    LONG left, top, right, bottom;  // insets of the client area
  };
  const int frame = GetSystemMetrics(SM_CXFRAME);
  const int dialog = GetSystemMetrics(SM_CXDLGFRAME);
  const int caption = GetSystemMetrics(SM_CYCAPTION);
  const int bar = GetSystemMetrics(SM_CXVSCROLL);
  const Case cases[] = {
      {WS_OVERLAPPEDWINDOW, 0, frame, frame + caption, frame, frame},
      {WS_POPUP | WS_CAPTION, 0, dialog, dialog + caption, dialog, dialog},
      {WS_POPUP | WS_BORDER, 0, 1, 1, 1, 1},
      {WS_POPUP, WS_EX_CLIENTEDGE, 2, 2, 2, 2},
      {WS_POPUP | WS_VSCROLL | WS_HSCROLL, 0, 0, 0, bar, bar},
      {WS_POPUP, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    HWND h = CreateWindowExA(c.exStyle, "RecA", "", c.style, 100, 50, 300, 200, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(h, nullptr);
    made_.push_back(h);
    RECT client;
    GetClientRect(h, &client);
    // With WS_EX_CLIENTEDGE, 2 pixels go on each side: 300 - 2 - 2 = 296 wide and 196 high, with
    // the client origin at 102, 52 on the screen.
    EXPECT_EQ(client.right, 300 - c.left - c.right) << std::hex << c.style;
    EXPECT_EQ(client.bottom, 200 - c.top - c.bottom) << std::hex << c.style;
    POINT origin{0, 0};
    ClientToScreen(h, &origin);
    EXPECT_EQ(origin.x, 100 + c.left);
    EXPECT_EQ(origin.y, 50 + c.top);
    RECT adjusted{0, 0, client.right, client.bottom};
    // AdjustWindowRectEx does not count scroll bars, so those cases cannot get back to the full
    // size and are left out. For the rest it must turn 296 by 196 into 300 by 200 again.
    if (!(c.style & (WS_VSCROLL | WS_HSCROLL))) {
      AdjustWindowRectEx(&adjusted, c.style, FALSE, c.exStyle);
      EXPECT_EQ(adjusted.right - adjusted.left, 300);
      EXPECT_EQ(adjusted.bottom - adjusted.top, 200);
    }
  }

  HWND top = make("geo", WS_OVERLAPPEDWINDOW, nullptr, 100, 50, 300, 200);
  HWND child = make("geochild", WS_CHILD | WS_BORDER, top, 10, 20, 50, 40);
  RECT r;
  GetWindowRect(child, &r);
  // A child's position counts from its parent's client area, so the parent's frame is added to
  // both coordinates and its caption to the vertical one.
  EXPECT_EQ(r.left, 100 + frame + 10);
  EXPECT_EQ(r.top, 50 + frame + caption + 20);
  EXPECT_EQ(r.right - r.left, 50);
  POINT p{0, 0};
  MapWindowPoints(child, top, &p, 1);
  EXPECT_EQ(p.x, 11);  // the child's border
  EXPECT_EQ(p.y, 21);
  // One pixel in from the window's corner is past the border, which makes it the child's client
  // origin.
  POINT s{r.left + 1, r.top + 1};
  ScreenToClient(child, &s);
  EXPECT_EQ(s.x, 0);
  EXPECT_EQ(s.y, 0);
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
  EXPECT_EQ(GetSysColor(COLOR_WINDOW), 0xFFFFFFu);
}

TEST_F(WindowsTest, SystemParametersAgreeWithTheMetrics) {
  NONCLIENTMETRICSA m{};
  m.cbSize = sizeof m;
  ASSERT_TRUE(SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof m, &m, 0));
  // The caption and menu heights in the structure are one less than the system metrics of the same
  // name, while the scroll bar width is equal.
  EXPECT_EQ(m.iCaptionHeight + 1, GetSystemMetrics(SM_CYCAPTION));
  EXPECT_EQ(m.iMenuHeight + 1, GetSystemMetrics(SM_CYMENU));
  EXPECT_EQ(m.iScrollWidth, GetSystemMetrics(SM_CXVSCROLL));
  EXPECT_STREQ(m.lfMessageFont.lfFaceName, "\x82\x6C\x82\x72 \x82\x6F\x83\x53\x83\x56\x83\x62\x83\x4E");
  EXPECT_EQ(m.lfMessageFont.lfCharSet, SHIFTJIS_CHARSET);
  EXPECT_EQ(m.lfCaptionFont.lfWeight, FW_BOLD);
  // The size without the padded border is taken too; another is not.
  NONCLIENTMETRICSA old{};
  // The offset of the last field is the size of the structure without it. Callers that pass this
  // shorter size must still be served.
  old.cbSize = offsetof(NONCLIENTMETRICSA, iPaddedBorderWidth);
  EXPECT_TRUE(SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, old.cbSize, &old, 0));
  old.cbSize = 12;
  EXPECT_FALSE(SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, 12, &old, 0));

  RECT work;
  ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0));
  // The work area ends 30 pixels above the bottom of the screen.
  EXPECT_EQ(work.bottom, GetSystemMetrics(SM_CYSCREEN) - 30);

  DWORD timeout = 0;
  ASSERT_TRUE(SystemParametersInfoA(SPI_GETFOREGROUNDLOCKTIMEOUT, 0, &timeout, 0));
  EXPECT_EQ(timeout, 200000u);
  // The new value travels in the pointer argument itself, not behind it, so the null pointer here
  // means a timeout of 0. SPIF_UPDATEINIFILE also stores it in the user's registry key, which is
  // read back below.
  ASSERT_TRUE(SystemParametersInfoA(SPI_SETFOREGROUNDLOCKTIMEOUT, 0, reinterpret_cast<PVOID>(0), SPIF_UPDATEINIFILE));
  ASSERT_TRUE(SystemParametersInfoA(SPI_GETFOREGROUNDLOCKTIMEOUT, 0, &timeout, 0));
  EXPECT_EQ(timeout, 0u);
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Control Panel\\Desktop", 0, KEY_READ, &key), ERROR_SUCCESS);
  // Starts at 1, so the 0 expected later can only have come from the registry.
  DWORD stored = 1;
  DWORD size = sizeof stored;
  EXPECT_EQ(RegQueryValueExA(key, "ForegroundLockTimeout", nullptr, nullptr, reinterpret_cast<BYTE*>(&stored), &size),
            ERROR_SUCCESS);
  EXPECT_EQ(stored, 0u);
  RegCloseKey(key);
  // The timeout comes back, for a later test of the process.
  ASSERT_TRUE(
      SystemParametersInfoA(SPI_SETFOREGROUNDLOCKTIMEOUT, 0, reinterpret_cast<PVOID>(200000), SPIF_UPDATEINIFILE));

  HBRUSH face = GetSysColorBrush(COLOR_BTNFACE);
  ASSERT_NE(face, nullptr);
  // System colour brushes are shared: asking twice gives the same handle, so a caller must not
  // delete it.
  EXPECT_EQ(GetSysColorBrush(COLOR_BTNFACE), face);
  LOGBRUSH lb{};
  ASSERT_EQ(GetObjectA(face, sizeof lb, &lb), static_cast<int>(sizeof lb));
  EXPECT_EQ(lb.lbColor, GetSysColor(COLOR_BTNFACE));
}

TEST_F(WindowsTest, ShowMoveAndEnable) {
  HWND top = make("show", WS_OVERLAPPEDWINDOW);
  HWND child = make("showchild", WS_CHILD | WS_VISIBLE, top, 0, 0, 20, 20);
  EXPECT_FALSE(IsWindowVisible(child));
  rec::clear();
  // ShowWindow returns whether the window was visible before, not whether it worked: false here
  // because it was hidden, true at the SW_HIDE below.
  EXPECT_FALSE(ShowWindow(top, SW_SHOWNA));
  EXPECT_TRUE(IsWindowVisible(child));
  // The child becomes visible along with its parent but gets no WM_SHOWWINDOW of its own.
  EXPECT_EQ(seen(rec::take(), WM_SHOWWINDOW), std::vector<std::string>{"show"});
  EXPECT_TRUE(ShowWindow(top, SW_HIDE));
  EXPECT_FALSE(IsWindowVisible(child));

  rec::clear();
  ASSERT_TRUE(MoveWindow(child, 5, 6, 30, 40, TRUE));
  // WM_MOVE and WM_SIZE come after WM_WINDOWPOSCHANGED, whose default handling sends them.
  EXPECT_EQ(kinds(rec::only(rec::take(), {WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE})),
            (std::vector<UINT>{WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE}));
  RECT client;
  GetClientRect(child, &client);
  // The child has no border, so its client area is the full 30 by 40.
  EXPECT_EQ(client.right, 30);
  EXPECT_EQ(client.bottom, 40);
  rec::clear();
  SetWindowPos(child, nullptr, 0, 0, 30, 40, SWP_NOMOVE | SWP_NOZORDER);  // same size: nothing happens
  EXPECT_TRUE(rec::take().empty());

  // EnableWindow returns whether the window was disabled before, hence false now and true when it
  // is enabled again.
  EXPECT_FALSE(EnableWindow(child, FALSE));
  EXPECT_FALSE(IsWindowEnabled(child));
  EXPECT_TRUE(EnableWindow(child, TRUE));  // it was disabled
  // Two entries, one for each real change of state.
  EXPECT_EQ(seen(rec::take(), WM_ENABLE), (std::vector<std::string>{"showchild", "showchild"}));

  ShowWindow(top, SW_SHOWMAXIMIZED);
  EXPECT_TRUE(IsZoomed(top));
  RECT r;
  GetWindowRect(top, &r);
  // A maximised window hangs its frame over the edge of the screen, so its left side is negative.
  EXPECT_EQ(r.left, -GetSystemMetrics(SM_CXFRAME));
  ShowWindow(top, SW_RESTORE);
  GetWindowRect(top, &r);
  // Restoring brings back the rectangle from before maximising: x 100 plus a width of 300.
  EXPECT_EQ(r.left, 100);
  EXPECT_EQ(r.right, 400);
}

// The maximised and minimised styles say how a window created visible is
// shown; without WS_VISIBLE the window stays hidden and is not activated.
TEST_F(WindowsTest, OnlyAWindowCreatedVisibleIsShown) {
  struct Case {
    DWORD style;
    // The zoomed and iconic flags are compared only for visible cases. For hidden ones the test
    // checks that the active window stayed the same.
    bool visible, zoomed, iconic;
  };
  const Case cases[] = {
      {WS_MAXIMIZE, false, false, false},
      {WS_MINIMIZE, false, false, false},
      {WS_MAXIMIZE | WS_VISIBLE, true, true, false},
      {WS_MINIMIZE | WS_VISIBLE, true, false, true},
      {WS_VISIBLE, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style);
    // Taken before the creation, as the window that must still be active if the new one stays
    // hidden.
    HWND active = GetActiveWindow();
    HWND top = make("created", WS_OVERLAPPEDWINDOW | c.style);
    EXPECT_EQ(bool(IsWindowVisible(top)), c.visible);
    if (c.visible) {
      EXPECT_EQ(bool(IsZoomed(top)), c.zoomed);
      EXPECT_EQ(bool(IsIconic(top)), c.iconic);
    } else {
      EXPECT_EQ(GetActiveWindow(), active);
    }
    // Destroyed inside the loop, so that one case's window cannot be the active one of the next.
    // TearDown then skips the dead handle.
    DestroyWindow(top);
  }
}

// The module is found with or without the extension and in either case. Even "imm32.dll" hands out
// SendMessageA, and the addresses must equal those this test is linked with, so a program looking
// functions up at run time gets the same ones.
TEST_F(WindowsTest, TheWindowsModuleNamesAnswerWithThisLibrary) {
  for (const char* name : {"user32.dll", "USER32", "imm32.dll"}) {
    HMODULE m = LoadLibraryA(name);
    ASSERT_NE(m, nullptr) << name;
    EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(m, "SendMessageA")), reinterpret_cast<void*>(&SendMessageA));
    EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(m, "MessageBoxA")), reinterpret_cast<void*>(&MessageBoxA));
    FreeLibrary(m);
  }
}

TEST_F(WindowsTest, HandlesFitInThirtyTwoBitsAndDifferAcrossProcesses) {
  std::set<ULONG_PTR> mine;
  for (int i = 0; i < 5; ++i) {
    // These windows live until TearDown, so their handles are still in use while the other process
    // makes its own.
    HWND h = make("h" + std::to_string(i), WS_POPUP);
    const auto n = reinterpret_cast<ULONG_PTR>(h);
    EXPECT_LE(n, 0xFFFFFFFFu);
    mine.insert(n);
  }
  // The second process prints its handles in hex, one value per read. None may match a handle of
  // this process.
  const std::string child = std::string(ZUN_TEST_OUT_DIR) + "/w32user_child_windows";
  FILE* out = popen(child.c_str(), "r");
  ASSERT_NE(out, nullptr);
  unsigned long long n = 0;
  int count = 0;
  while (fscanf(out, "%llx", &n) == 1) {
    ++count;
    EXPECT_EQ(mine.count(static_cast<ULONG_PTR>(n)), 0u) << std::hex << n;
    EXPECT_LE(n, 0xFFFFFFFFull);
  }
  // A status of 0 means the child program ended normally.
  EXPECT_EQ(pclose(out), 0);
  // Without this count, a child that printed nothing would pass, since the loop would never
  // compare a handle.
  EXPECT_EQ(count, 5);
}

}  // namespace
