// Shared internals of the windows library: the window and class tables, the
// per-thread queues and the one lock that guards them. Window procedures are
// never called with the lock held.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "w32gdi/w32gdi.h"
#include "w32user/w32user.h"

namespace zun::user {

// ---- regions ----------------------------------------------------------------
// A set of non-overlapping rectangles: the update region of a window.
class Region {
 public:
  void add(const RECT& r);
  void subtract(const RECT& r);
  void intersect(const RECT& r);
  void clear() { rects_.clear(); }
  bool empty() const { return rects_.empty(); }
  RECT bounds() const;
  const std::vector<RECT>& rects() const { return rects_; }

 private:
  std::vector<RECT> rects_;
};

bool rectEmpty(const RECT& r);
RECT rectIntersection(const RECT& a, const RECT& b);

// ---- text -----------------------------------------------------------------
std::u16string wideFromAnsi(std::string_view text);
std::string ansiFromWide(std::u16string_view text);
std::u16string wideFromPointer(const WCHAR* text);
// A class name or atom as given to the A or W calls.
bool isAtomName(const void* name);
std::u16string upperAscii(std::u16string text);
// A UTF-16 unit in upper case, for the controls' comparisons without regard
// to case.
char16_t foldCase(char16_t c);

// ---- classes ----------------------------------------------------------------
struct WindowClass {
  std::u16string name;
  ATOM atom = 0;
  UINT style = 0;
  WNDPROC proc = nullptr;
  bool unicode = false;
  int classExtra = 0;
  int windowExtra = 0;
  HINSTANCE instance = nullptr;
  HICON icon = nullptr;
  HICON smallIcon = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  LONG_PTR menuName = 0;
  std::vector<BYTE> extra;
  bool system = false;
  int windows = 0;
};

// Under the lock: the class that a window of instance is made with.
std::shared_ptr<WindowClass> findClass(const std::u16string& name, ATOM atom, HINSTANCE instance);

// ---- queues -----------------------------------------------------------------
struct Queue;

// A message sent from one thread to a window of another: the sender waits
// until done.
struct SentMessage {
  HWND hwnd = nullptr;
  UINT message = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  bool unicode = false;
  LRESULT result = 0;
  bool done = false;
  std::shared_ptr<Queue> sender;
  // Work the layer itself runs on the window's thread (input from the
  // presentation); no procedure is called for it and no sender waits.
  std::function<void()> task;
};

struct QueuedMessage {
  MSG msg{};
  bool unicode = false;
  // Key input updates the thread's key state when retrieved.
  int keyVk = -1;
  bool keyDown = false;
};

struct Timer {
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  UINT interval = 0;
  TIMERPROC proc = nullptr;
  unsigned long long due = 0;
};

// The caret of a thread.
struct Caret {
  HWND owner = nullptr;
  int kind = 0;  // 0 solid, 1 grey, 2 bitmap
  HBITMAP bitmap = nullptr;
  SIZE size{};
  POINT pos{};
  int hideCount = 1;  // made hidden; visible at 0
};

struct ScrollBar {
  int min = 0;
  int max = 100;
  UINT page = 0;
  int pos = 0;
  int trackPos = 0;
};

// Focus, activation, capture, key state and caret: a thread's own, shared
// by the threads that AttachThreadInput joins.
struct InputState {
  HWND focus = nullptr;
  HWND active = nullptr;
  HWND capture = nullptr;
  BYTE keys[256] = {};
  Caret caret;
};

struct Queue {
  DWORD threadId = 0;
  bool alive = true;
  std::condition_variable wake;
  std::deque<std::shared_ptr<SentMessage>> sent;
  std::deque<QueuedMessage> posted;
  std::deque<QueuedMessage> input;
  std::vector<Timer> timers;
  bool quit = false;
  int quitCode = 0;
  // The cross-thread sends being handled, innermost last.
  std::vector<std::shared_ptr<SentMessage>> handling;
  // Input state: the thread's own, or the one it shares by AttachThreadInput.
  std::shared_ptr<InputState> in = std::make_shared<InputState>();
  LONG messageTime = 0;
  DWORD messagePos = 0;
  std::chrono::steady_clock::time_point lastPump = std::chrono::steady_clock::now();
  bool waiting = false;  // blocked in GetMessage / WaitMessage
};

// ---- windows ----------------------------------------------------------------
struct Window {
  HWND handle = nullptr;
  std::shared_ptr<WindowClass> cls;
  WNDPROC proc = nullptr;
  bool unicode = false;
  std::u16string text;
  DWORD style = 0;
  DWORD exStyle = 0;
  HWND parent = nullptr;  // the desktop or message root for top-level windows
  HWND owner = nullptr;
  std::vector<HWND> children;  // z-order, top first
  RECT rect{};                 // in the parent's client coordinates
  RECT insets{};               // client area inside rect: left, top, right, bottom widths
  RECT restore{};              // the rectangle to restore from minimised or maximised
  LONG_PTR id = 0;
  LONG_PTR userData = 0;
  HINSTANCE instance = nullptr;
  HMENU menu = nullptr;
  std::vector<BYTE> extra;
  std::shared_ptr<Queue> queue;  // null for the roots
  Region update;
  bool erase = false;
  bool destroying = false;
  bool created = false;
  BYTE pendingLead = 0;  // a lead byte waiting for its trail byte (W procedures)
  ScrollBar scroll[2];   // SB_HORZ, SB_VERT
  HICON icons[2] = {};   // of WM_SETICON: ICON_SMALL, ICON_BIG
  HFONT font = nullptr;  // a control's font of WM_SETFONT
};

struct State {
  std::mutex mutex;
  std::map<HWND, std::shared_ptr<Window>> windows;
  std::vector<std::shared_ptr<WindowClass>> classes;
  std::map<DWORD, std::shared_ptr<Queue>> queues;
  std::map<std::u16string, UINT> registeredMessages;
  // The form (W true) in which each known window procedure takes its messages.
  std::map<WNDPROC, bool> procForms;
  ATOM nextAtom = 0xC000;
  HWND desktop = nullptr;
  HWND messageRoot = nullptr;
  HWND foreground = nullptr;
  BYTE asyncKeys[256] = {};
  POINT cursor{};
};

// The system classes ("button"), made with the state.
void registerSystemClasses(State& s);

// The state, with the desktop and the message root made on first use.
State& state();
using Lock = std::unique_lock<std::mutex>;

// The calling thread's queue, made on first use. Needs the lock.
std::shared_ptr<Queue> currentQueueLocked();
DWORD currentThreadId();
DWORD tickCount();

// Under the lock: the window, or null (and ERROR_INVALID_WINDOW_HANDLE).
Window* findWindow(HWND hwnd);
Window* findWindowQuiet(HWND hwnd);
bool isRoot(HWND hwnd);
// A new handle number, unique across the processes of ZUN_HOME.
HWND allocateWindowHandle();

// Under the lock: geometry helpers.
POINT clientOriginOnScreen(const Window& w);
RECT windowRectOnScreen(const Window& w);
RECT clientRectOf(const Window& w);  // client coordinates: (0,0)-(cx,cy)
RECT frameInsets(DWORD style, DWORD exStyle, bool menu);
bool visibleChain(const Window& w);
HWND topLevelOf(HWND hwnd);

// Calls the window's procedure with the message in the given form (A or W),
// converting text messages to the procedure's form. No lock held.
// Records and asks the form of a window procedure (a class's or a subclass's).
void noteProcForm(WNDPROC proc, bool unicode);  // under the lock
bool procIsUnicode(WNDPROC proc, bool fallback);
LRESULT callProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, bool unicode);
LRESULT callProcWith(WNDPROC proc, bool procUnicode, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, bool unicode);
// Sends in the given form: direct on the owning thread, through the owner's
// queue from another thread. timeoutMs INFINITE waits without limit.
LRESULT sendMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, bool unicode, UINT flags, UINT timeoutMs,
                    bool* timedOut);
BOOL postMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, bool unicode);
// Under the lock: wakes the queue's thread.
void wakeQueue(Queue& q);
// Handles the messages other threads sent to this thread. Takes and gives
// back the lock.
void handleSentMessages(Lock& lock, const std::shared_ptr<Queue>& q);

// Window changes used by several files (no lock held).
// Window coordinates (a window's edges, a client origin on the screen) are
// counted wide and held within 2^30 of the origin, so that a width, a
// height, an inset or the difference of two origins fits an int.
LONG windowCoordinate(long long v);
// A window's rectangle from a position and a size that callers and other
// processes give.
RECT windowRect(long long x, long long y, long long cx, long long cy);
BOOL setWindowPos(HWND hwnd, HWND after, int x, int y, int cx, int cy, UINT flags);
void activateWindow(HWND hwnd, int how);
// Under the lock: a window's focus, capture, activation and caret end with it.
void onWindowGone(Queue& q, HWND hwnd);
void caretWindowGone(Queue& q, HWND hwnd);
// Hides (or shows again) the caret of hwnd's thread while hwnd paints.
void hideCaretForPaint(HWND hwnd, bool hide);
void invalidateWhole(Window& w, bool erase);  // under the lock
// Sends WM_NCCALCSIZE and keeps the client area it gives.
void recalcClient(HWND hwnd, bool unicode);

// Keyboard (keyboard.cpp).
void applyKeyToState(BYTE* keys, int vk, bool down);
// Under the lock: the queue and window that keyboard input goes to, and
// whether it becomes a system key for want of a focus window.
std::shared_ptr<Queue> keyboardTarget(HWND& hwnd, bool& noFocus);

// The default handling of the input method's messages: a result becomes
// WM_IME_CHAR messages, a WM_IME_CHAR becomes WM_CHAR (two for a
// double-byte character in an A window).
void imeSendResultCharacters(HWND hwnd, bool unicode);

// Under the windows' lock: a window's system menu and the menu bar it still
// holds go with it.
void menusWindowGone(HWND hwnd, HMENU bar);
bool menuExists(HMENU h);
// Whether a window's frame holds a menu bar row.
bool hasMenuBar(const Window& w);

// Window device contexts (window_dc.cpp): a DC with fresh attributes on the
// window's raster, given back with releaseWindowDC; the raster goes with the
// window.
HDC windowDC(HWND hwnd);
bool releaseWindowDC(HWND hwnd, HDC dc);
void surfacesWindowGone(HWND hwnd);
// The brush a class names, with system colour indexes plus one resolved.
HBRUSH backgroundBrush(HBRUSH classBrush);

// The list and combo box classes (lists.cpp) and the static and edit
// classes, made with the state; whether a message carries an item text of
// a list or combo box (converted between the A and W forms).
void registerListClasses(State& s);
void registerTextControlClasses(State& s);
// (EM_REPLACESEL of an edit control too.)
bool isListStringMessage(HWND hwnd, UINT msg);

// The common controls (commctl.cpp and one file per control), made with the
// state. sendNotify fills the header and sends WM_NOTIFY to the control's
// parent; commandNotify sends WM_COMMAND with a notification code.
void registerCommonControlClasses(State& s);
void addSystemClass(State& s, const char16_t* name, WNDPROC proc, UINT style);
LRESULT sendNotify(HWND control, UINT code, NMHDR* hdr);
void commandNotify(HWND control, int code);
// A control's window style (GWL_STYLE), which its procedure reads afresh
// for each message.
DWORD styleOf(HWND hwnd);
WNDPROC listViewProcedure();
// The height of a list box's rows, in pixels.
int listBoxItemHeight();
WNDPROC upDownProcedure();
WNDPROC toolTipProcedure();
WNDPROC progressProcedure();
WNDPROC animateProcedure();
// Text of the common controls' A messages: code page 932 in and out, cut
// at a character boundary to fit max bytes with the terminator.
int copyTextOut(const std::u16string& text, void* buffer, int max, bool ansi);
std::u16string textIn(const void* text, bool ansi);

// Windows of other processes (remote.cpp). A handle of a block that this
// process did not reserve is another process's; the calls answer nullopt
// (or false) when no process serves it, with the last error set.
std::string windowsHomeFolder();
// The home's own folders and files are private to the user (docs/home.md):
// a folder made 0700 and a file made 0600 exactly, whatever the umask; what
// exists keeps its mode. openPrivateFile answers -1 with errno.
void makePrivateFolder(const std::string& folder);
int openPrivateFile(const std::string& path, int flags);
bool ownsHandleBlock(ULONG_PTR block);
bool isFirstOwnBlock(ULONG_PTR block);
std::optional<ULONG_PTR> foreignHandleBlock(HWND hwnd);
void serveHandleBlock(ULONG_PTR block);
bool remoteIsWindow(HWND hwnd);
std::optional<std::u16string> remoteText(HWND hwnd, bool className);
bool remoteRects(HWND hwnd, RECT* client, RECT* window);
std::optional<BOOL> remoteMove(HWND hwnd, int x, int y, int cx, int cy, bool repaint);
std::optional<HWND> remoteSetParent(HWND child, HWND parent);
std::optional<std::pair<DWORD, DWORD>> remoteThreadProcess(HWND hwnd);
std::optional<LRESULT> remoteSend(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, bool unicode, UINT flags, UINT timeoutMs,
                                  bool* timedOut);
std::optional<BOOL> remotePost(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, bool unicode);
void remoteBroadcastPost(UINT msg, WPARAM wp, LPARAM lp, bool unicode);
void imePostCharacter(HWND hwnd, WPARAM wp, LPARAM lp, bool unicode);
LRESULT defaultKeyHandling(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

// Runs the work on the thread of the window, when it next looks at its
// queue (at once when called there). No lock held.
void runOnWindowThread(HWND hwnd, std::function<void()> work);

// An outside input method's work (imm.cpp), on ZunTestImeKey's and the
// result's road: a key it took arrives as VK_PROCESSKEY (ImmGetVirtualKey
// tells vk); committed text (code page 932) as WM_IME_COMPOSITION with
// GCS_RESULTSTR, the context counting as open for it.
BOOL imeDeliverKey(UINT vk);
// Where the preedit goes, on the screen: the composition window of the
// focus window's input context (CFS_POINT, CFS_RECT, CFS_FORCE_POSITION),
// else the caret.
bool imeSpotOnScreen(POINT& spot);
BOOL imeDeliverResult(const std::string& text);
// The virtual key of the layout at a position, 0 for none.
UINT keyAtPosition(UINT scan, bool extended);
// Keyboard input by position: the key of the layout with that scan code
// and extended bit, as ZunTestKeyDown gives it.
BOOL injectScan(UINT scan, bool extended, bool down);
// Every key down is released, as the keyboard gives it; the lock toggles.
void releaseAllKeys();
void setLockToggles(bool caps, bool num);
// The IDC_ number of a system cursor, 0 for another.
UINT systemCursorId(HCURSOR cursor);

// The presentation (presentation.cpp). The switch is read when the
// process makes its first window; presentNotify tells the presentation of
// a change (cheap, and nothing without one).
void presentationStartOnce();
bool presentationOn();
void presentNotify(UINT what, HWND hwnd);
// Under the lock: what the presentation shows of a top-level window, in
// screen coordinates: its rectangle less caption and frame (the whole
// rectangle for a window without a caption).
RECT presentedRect(const Window& w);
// The parts of a scroll bar: its two arrows, the track between them and
// the thumb in it (empty when there is nothing to scroll).
struct ScrollParts {
  RECT first{};
  RECT last{};
  RECT track{};
  RECT thumb{};
};
ScrollParts scrollBarParts(const RECT& bar, bool vertical, const ScrollBar& sb);
// The menu bar row of a top-level window and its items, in screen
// coordinates (menu_bar.cpp). No lock held.
struct MenuBarItem {
  RECT rect{};
  std::u16string text;
  UINT state = 0;
  int position = 0;
};
RECT menuBarRow(HWND hwnd);
std::vector<MenuBarItem> menuBarLayout(HWND hwnd);
HFONT menuFont();
// Scroll-bar tracking (scroll_track.cpp): a press on a window's scroll bar
// starts it; while it runs, the window's mouse moves and the release are
// taken by it before the window's procedure.
void beginScrollTrack(HWND hwnd, int hit, POINT screen);
bool scrollTrackTakes(const MSG& msg);
// The menu loop of a user (menu_loop.cpp): from a press on the bar row,
// or for a pop-up menu (the chosen command, or 0).
WNDPROC menuPopupProcedure();
void runMenuBarLoop(HWND owner, POINT press);
UINT runPopupMenuLoop(HWND owner, HMENU menu, POINT at, bool system);
// A message box shown to a user (msgbox_shown.cpp): the button clicked,
// Enter's default or Escape's cancel.
int showMessageBox(HWND owner, const std::string& text, const std::string& caption, UINT type,
                   const std::vector<int>& buttons, int defaultId);
// Painting of the controls (control_paint.cpp), in the classic look of the
// system colours. controlFontMessage answers WM_SETFONT and WM_GETFONT (the
// font is kept with the window; a redraw request repaints), nullopt for
// other messages.
std::optional<LRESULT> controlFontMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
HFONT controlFont(HWND hwnd);
// Selects the control's font into dc and asks the parent for its colours
// with ctlColor (WM_CTLCOLORSTATIC, ...EDIT, ...LISTBOX); without an answer
// the system colours of that kind go into dc. Answers the background brush.
HBRUSH controlColours(HWND hwnd, HDC dc, UINT ctlColor);
// Runs paint between BeginPaint and EndPaint, with the client rectangle.
void paintControl(HWND hwnd, const std::function<void(HDC, const RECT&)>& paint);
void fillColour(HDC dc, const RECT& r, COLORREF colour);
// The dotted focus mark round a rectangle.
void drawFocusMark(HDC dc, const RECT& r);
// A one-pixel 3-D edge: light at the top and left, dark at the bottom and
// right (swapped when sunken).
void drawEdge3D(HDC dc, const RECT& r, bool sunken);
// A button face with its 3-D edges and a small solid triangle pointing up,
// down, left or right (0-3) in the middle; pushed, the face sinks.
void drawArrowButton(HDC dc, const RECT& r, int direction, bool pushed, bool disabled);
// Text in one colour on a transparent background.
void drawTextIn(HDC dc, const std::u16string& text, RECT r, UINT format, COLORREF ink);
// A text's width and the font's line height in the control's font.
SIZE textExtentIn(HWND hwnd, const std::u16string& text);
// Copies the window's raster into dc at (x, y), in one transfer under the
// drawing library's lock; false when the window has none yet.
bool copyWindowRaster(HWND hwnd, HDC dc, int x, int y);

}  // namespace zun::user
