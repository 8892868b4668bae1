// The X11 presentation: one thread owns the X connection. It keeps one X
// window for each visible top-level window of the layer, puts the layer's
// composed image of it on the screen (only the parts that changed), and
// turns X input into the layer's input through the seam's entries.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/XShm.h>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <clocale>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "key_map.h"
#include "w32user/w32user.h"
#include "w32x11/w32x11.h"

namespace zun::x11 {

namespace {

using Clock = std::chrono::steady_clock;

// An image of a window's inner rectangle as the X server takes it: in
// shared memory where the server offers MIT-SHM, else in our own memory.
struct Picture {
  // Null means there is no picture. Otherwise the Picture owns the image until freePicture, which
  // must be called by hand because there is no destructor.
  XImage* image = nullptr;
  XShmSegmentInfo shm{};
  // Decides how the pixels are put and how they are released: a shared segment is detached, while
  // other pixel memory is freed together with the image.
  bool shared = false;
  int cx = 0;
  int cy = 0;
  // Reads the image as one DWORD per pixel, which holds only for 32 bits per pixel; makePicture
  // reports whether that is so.
  DWORD* pixels() const { return image ? reinterpret_cast<DWORD*>(image->data) : nullptr; }
};

// What the X side knows of one layer window. The values are those last sent to or heard from the X
// server, and sync() compares them with the layer's current ones to send only differences.
// makeWindow fills it and destroyWindow releases what it holds.
struct Shown {
  HWND hwnd = nullptr;
  Window xid = 0;
  RECT inner{};  // as the X window was last put or reported
  DWORD style = 0;
  DWORD exStyle = 0;
  HWND owner = nullptr;
  std::string title;
  // Set when the mapping is requested, not when the server confirms it. It stays true while the
  // window manager has the window minimised; that state is in iconic.
  bool mapped = false;
  // Tells the UnmapNotify caused by our own XUnmapWindow from one caused by the window manager,
  // which means minimising.
  bool expectUnmap = false;
  bool iconic = false;
  // True for windows without a full caption. The window manager leaves them alone, so their
  // geometry comes from the layer only.
  bool overrideRedirect = false;
  Clock::time_point placing{};  // until then the window manager's geometry is the layer's news
  XIC ic = nullptr;  // the window's input context with the X input method
  XPoint spot{};
  bool spotSet = false;
  Picture picture;
  // A copy of the pixels last handed to the server, row after row, against which putChanges finds
  // what is new.
  std::vector<DWORD> composed;
  bool fresh = true;  // nothing put yet
};

// After start() the X connection and the window map belong to the thread in run(). Other threads
// reach it only through changed() and stop(), which touch two atomics and the wake pipe. A notice
// travels from pending_ through sync(), compose and putChanges() to put(); X events travel through
// handle() to the layer's entries.
class Presenter {
 public:
  Presenter(Display* dpy, const ZunPresentationEntries* entries) : dpy_(dpy), e_(entries) {}

  // Fails only when the pipe cannot be made, and then no thread exists and the display is still
  // the caller's to close. The thread is started last because run() reads the fields set here
  // without a lock.
  bool start() {
    if (pipe(wake_) != 0) return false;
    screen_ = DefaultScreen(dpy_);
    root_ = RootWindow(dpy_, screen_);
    visual_ = DefaultVisual(dpy_, screen_);
    depth_ = DefaultDepth(dpy_, screen_);
    gc_ = DefaultGC(dpy_, screen_);
    atoms();
    int major = 0, minor = 0;
    Bool pixmaps = False;
    shm_ = XShmQueryExtension(dpy_) && XShmQueryVersion(dpy_, &major, &minor, &pixmaps);
    // Evdev key codes are Linux key codes plus 8; the key codes' name says so.
    if (XkbDescPtr kb = XkbAllocKeyboard()) {
      if (XkbGetNames(dpy_, XkbKeycodesNameMask, kb) == Success && kb->names && kb->names->keycodes) {
        char* name = XGetAtomName(dpy_, kb->names->keycodes);
        // A substring is enough, as the name usually carries more, for example
        // "evdev+aliases(qwerty)". Without a match key() goes by key symbols.
        evdev_ = name && std::strstr(name, "evdev") != nullptr;
        if (name) XFree(name);
      }
      XkbFreeKeyboard(kb, 0, True);
    }
    Bool supported = False;
    // With detectable auto-repeat a held key sends repeated presses and one release at the end.
    // Otherwise each repeat would also reach the layer as the key going up.
    XkbSetDetectableAutoRepeat(dpy_, True, &supported);
    openInputMethod();
    capsIndicator_ = XInternAtom(dpy_, "Caps Lock", False);
    numIndicator_ = XInternAtom(dpy_, "Num Lock", False);
    thread_ = std::thread([this] { run(); });
    return true;
  }

  // The flag is set before the poke, so the woken loop sees it. The join waits until run() has
  // destroyed its windows and closed the display.
  void stop() {
    stopping_ = true;
    poke();
    if (thread_.joinable()) thread_.join();
  }

  // Each kind of notice is one bit, so what must be below 32, and repeated notices merge until the
  // thread takes them. The window is not kept because sync() goes through all top-level windows
  // anyway. The bit must be set before the poke, or the thread could wake and find nothing.
  void changed(UINT what, HWND) {
    pending_.fetch_or(1u << what);
    poke();
  }

 private:
  // One byte in the pipe ends the poll() in run(). Its value has no meaning.
  void poke() {
    const char c = 1;
    [[maybe_unused]] ssize_t n = write(wake_[1], &c, 1);
  }

  // The X input method of XMODIFIERS, in the locale of the environment when
  // the process's is "C" or "POSIX": over-the-spot (the input method draws
  // the preedit at the spot the layer gives) where it is offered and a font
  // set can be made, else the root style (the preedit in a window of the
  // input method's own), else none.
  void openInputMethod() {
    const char* ctype = std::setlocale(LC_CTYPE, nullptr);
    // This changes the locale of the whole process, but only its character type part; a locale the
    // program chose itself stays.
    if (!ctype || std::strcmp(ctype, "C") == 0 || std::strcmp(ctype, "POSIX") == 0) std::setlocale(LC_CTYPE, "");
    if (!XSupportsLocale()) return;
    XSetLocaleModifiers("");
    xim_ = XOpenIM(dpy_, nullptr, nullptr, nullptr);
    if (!xim_) return;
    XIMStyles* styles = nullptr;
    // XGetIMValues returns null on success. After a failure here imStyle_ stays 0, so
    // makeInputContext creates no contexts and keys go the plain way.
    if (XGetIMValues(xim_, XNQueryInputStyle, &styles, nullptr) || !styles) return;
    bool overTheSpot = false, root = false;
    for (unsigned short i = 0; i < styles->count_styles; ++i) {
      overTheSpot = overTheSpot || styles->supported_styles[i] == (XIMPreeditPosition | XIMStatusNothing);
      root = root || styles->supported_styles[i] == (XIMPreeditNothing | XIMStatusNothing);
    }
    XFree(styles);
    if (overTheSpot) {
      char** missing = nullptr;
      int count = 0;
      char* fallback = nullptr;
      fontSet_ = XCreateFontSet(dpy_, "-*-*-medium-r-normal--16-*-*-*-*-*-*-*,*", &missing, &count, &fallback);
      // The list names character sets without a font. It is only released; a font set with such
      // gaps is still used.
      if (missing) XFreeStringList(missing);
    }
    if (overTheSpot && fontSet_) {
      imStyle_ = XIMPreeditPosition | XIMStatusNothing;
    } else if (root) {
      imStyle_ = XIMPreeditNothing | XIMStatusNothing;
    }
  }

  // Over-the-spot: the preedit follows the layer's composition window or
  // caret, in the X window's coordinates.
  int preeditAscent() const {
    // The logical extent is measured from the baseline with y growing downwards, so its top is
    // negative: y = -13 gives an ascent of 13.
    if (!fontSet_) return 0;
    const XFontSetExtents* extents = XExtentsOfFontSet(fontSet_);
    return extents ? -extents->max_logical_extent.y : 0;
  }

  // Turns the layer's screen position into one relative to the X window. With the spot at (150,
  // 240), the inner rectangle at (100, 200) and an ascent of 13, the preedit goes to (50, 53).
  void placeSpot(Shown& s) {
    if (!s.ic || imStyle_ != (XIMPreeditPosition | XIMStatusNothing)) return;
    POINT screen{};
    if (!e_->imeSpot(&screen)) return;
    // The layer's spot is the top left of the text (the caret's or the
    // composition window's point); X places the preedit by its baseline,
    // one ascent of the preedit's font lower.
    XPoint spot{static_cast<short>(screen.x - s.inner.left),
                static_cast<short>(screen.y - s.inner.top + preeditAscent())};
    // sync() comes here on each pass for the focused window, so an unchanged spot must not trouble
    // the input method again.
    if (s.spotSet && spot.x == s.spot.x && spot.y == s.spot.y) return;
    s.spot = spot;
    s.spotSet = true;
    XVaNestedList list = XVaCreateNestedList(0, XNSpotLocation, &spot, nullptr);
    XSetICValues(s.ic, XNPreeditAttributes, list, nullptr);
    XFree(list);
  }

  // Needs the X window to exist already. When no context can be made s.ic stays null, and the
  // window still gets its keys without the input method.
  void makeInputContext(Shown& s, long eventMask) {
    if (!xim_ || !imStyle_) return;
    if (imStyle_ == (XIMPreeditPosition | XIMStatusNothing)) {
      XPoint spot{0, 0};
      // The over-the-spot style needs both the spot and the font set at creation. The spot is
      // provisional; placeSpot sets the real one once the window has the focus.
      XVaNestedList list = XVaCreateNestedList(0, XNSpotLocation, &spot, XNFontSet, fontSet_, nullptr);
      s.ic = XCreateIC(xim_, XNInputStyle, imStyle_, XNClientWindow, s.xid, XNFocusWindow, s.xid,
                       XNPreeditAttributes, list, nullptr);
      XFree(list);
    } else {
      s.ic = XCreateIC(xim_, XNInputStyle, imStyle_, XNClientWindow, s.xid, XNFocusWindow, s.xid, nullptr);
    }
    if (!s.ic) return;
    long filter = 0;
    XGetICValues(s.ic, XNFilterEvents, &filter, nullptr);
    // XSelectInput replaces the whole mask, so the window's own events are given again together
    // with those the input method asks for.
    XSelectInput(dpy_, s.xid, eventMask | filter);
  }

  // Text that the input method committed (a key press of key code 0).
  void committed(Shown& s, XKeyEvent& k) {
    char buffer[512];
    KeySym sym = 0;
    Status status = 0;
    const int n = Xutf8LookupString(s.ic, &k, buffer, sizeof buffer - 1, &sym, &status);
    if (n <= 0 || (status != XLookupChars && status != XLookupBoth)) return;
    std::u16string text;
    // The first call measures and the second fills. The length is in UTF-16 units, not bytes: a
    // kana of 3 bytes becomes 1 unit, a character of 4 bytes becomes 2.
    const int wide = MultiByteToWideChar(CP_UTF8, 0, buffer, n, nullptr, 0);
    text.resize(static_cast<size_t>(std::max(wide, 0)));
    MultiByteToWideChar(CP_UTF8, 0, buffer, n, reinterpret_cast<LPWSTR>(text.data()), wide);
    e_->imeResult(reinterpret_cast<const WCHAR*>(text.data()), static_cast<int>(text.size()));
  }

  // Passing False creates an atom the server does not know yet, so the later comparisons work
  // whether or not a window manager has used the name before.
  void atoms() {
    wmProtocols_ = XInternAtom(dpy_, "WM_PROTOCOLS", False);
    wmDelete_ = XInternAtom(dpy_, "WM_DELETE_WINDOW", False);
    wmState_ = XInternAtom(dpy_, "WM_STATE", False);
    netName_ = XInternAtom(dpy_, "_NET_WM_NAME", False);
    utf8_ = XInternAtom(dpy_, "UTF8_STRING", False);
    netState_ = XInternAtom(dpy_, "_NET_WM_STATE", False);
    netAbove_ = XInternAtom(dpy_, "_NET_WM_STATE_ABOVE", False);
    netCheck_ = XInternAtom(dpy_, "_NET_SUPPORTING_WM_CHECK", False);
  }

  // Whether a window manager runs: one that publishes itself, or any
  // client that redirects the root's children.
  bool windowManager() {
    // The answer comes from the root window's _NET_SUPPORTING_WM_CHECK property. It is read afresh
    // on each call, so a window manager that starts later is noticed at the next sync().
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = false;
    if (XGetWindowProperty(dpy_, root_, netCheck_, 0, 1, False, XA_WINDOW, &type, &format, &count, &after, &data) ==
            Success &&
        data) {
      found = count == 1;
      XFree(data);
    }
    return found;
  }

  void run() {
    XSelectInput(dpy_, root_, PropertyChangeMask);
    // The first pass comes before any waiting, so windows that exist already appear without a
    // notice.
    sync(true);
    auto nextSync = Clock::now();
    while (!stopping_) {
      const auto now = Clock::now();
      // The lower bound of 50 ms keeps the divisor below from being zero and the loop from
      // spinning when the layer gives a tiny blink time.
      const int blink = static_cast<int>(std::max<UINT>(e_->caretBlinkTime(), 50));
      const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
      // Time left in the current blink phase: with a blink of 530 ms and 500 ms of it gone, 30 ms
      // remain.
      const int toBlink = blink - static_cast<int>(ms % blink);
      const int toSync =
          static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(nextSync - now).count());
      pollfd fds[2] = {{ConnectionNumber(dpy_), POLLIN, 0}, {wake_[0], POLLIN, 0}};
      // Xlib may already hold events it has read from the socket, which poll() would not report,
      // so its queue is asked first. A deadline that has passed gives a negative time, raised to
      // 0; the extra millisecond makes up for the rounding down, so that the loop does not wake
      // just too early.
      if (!XPending(dpy_)) poll(fds, 2, std::max(0, std::min(toBlink, toSync)) + 1);
      // revents starts as 0, so when poll() was skipped nothing is read and the read cannot block.
      // Bytes beyond 64 only cause another round.
      if (fds[1].revents & POLLIN) {
        char buffer[64];
        [[maybe_unused]] ssize_t n = read(wake_[0], buffer, sizeof buffer);
      }
      while (XPending(dpy_)) {
        XEvent ev;
        XNextEvent(dpy_, &ev);
        handle(ev);
      }
      // Takes and clears all bits in one step. The pipe was emptied before this and changed() sets
      // its bit before writing, so a notice that comes in between either is taken now or wakes the
      // next poll().
      const UINT what = pending_.exchange(0);
      if (what & (1u << ZUN_PRESENT_CAPTURE)) grabForCapture();
      if (what & (1u << ZUN_PRESENT_CURSOR_POS)) warpPointer();
      if (what & (1u << ZUN_PRESENT_CURSOR)) defineCursor();
      // Every 100 ms the windows are composed afresh, so that drawing on a
      // DC that was not given back yet still shows.
      if (what || Clock::now() >= nextSync) {
        // The caret is on in even phases of the clock: with a blink of 530 ms, 1000 ms lies in
        // phase 1 (off) and 1100 ms in phase 2 (on).
        sync((ms / blink) % 2 == 0);
        nextSync = Clock::now() + std::chrono::milliseconds(100);
      }
      XFlush(dpy_);
    }
    // The order matters: input contexts go with their windows before the input method closes, and
    // the display goes last because everything else needs it.
    for (auto& [h, s] : shown_) destroyWindow(s);
    if (xim_) XCloseIM(xim_);
    if (fontSet_) XFreeFontSet(dpy_, fontSet_);
    XCloseDisplay(dpy_);
  }

  // ---- windows ----------------------------------------------------------------

  static int width(const RECT& r) { return std::max<int>(1, r.right - r.left); }
  // Like width(), gives at least 1 even for an empty or inverted rectangle, because X refuses
  // windows without size.
  static int height(const RECT& r) { return std::max<int>(1, r.bottom - r.top); }
  static bool sameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
  }

  // Writes the old and the new title property, both as UTF-8, and remembers the text so that
  // sync() writes again only after a change.
  void setTitle(Shown& s, const std::string& title) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(title.data());
    XChangeProperty(dpy_, s.xid, XA_WM_NAME, utf8_, 8, PropModeReplace, bytes, static_cast<int>(title.size()));
    XChangeProperty(dpy_, s.xid, netName_, utf8_, 8, PropModeReplace, bytes, static_cast<int>(title.size()));
    s.title = title;
  }

  // Works from s.inner and s.style, so both must be up to date before the call.
  void setSizeHints(Shown& s) {
    XSizeHints* hints = XAllocSizeHints();
    hints->flags = USPosition | USSize | PWinGravity;
    hints->x = s.inner.left;
    hints->y = s.inner.top;
    hints->width = width(s.inner);
    hints->height = height(s.inner);
    // The inner rectangle stays where the layer puts it; the window
    // manager's frame goes round it.
    hints->win_gravity = StaticGravity;
    // Without a sizing frame the smallest and largest sizes are made equal, which stops the user
    // from resizing: an inner rectangle of 640 by 480 allows just 640 by 480.
    if (!(s.style & WS_THICKFRAME)) {
      hints->flags |= PMinSize | PMaxSize;
      hints->min_width = hints->max_width = width(s.inner);
      hints->min_height = hints->max_height = height(s.inner);
    }
    XSetWMNormalHints(dpy_, s.xid, hints);
    XFree(hints);
  }

  // Creates the window unmapped, with its hints, title and state in place, because a window
  // manager reads them when the window is mapped. sync() does the mapping afterwards.
  void makeWindow(Shown& s, const ZunPresentWindow& p) {
    s.hwnd = p.hwnd;
    s.inner = p.inner;
    s.style = p.style;
    s.exStyle = p.exStyle;
    s.owner = p.owner;
    // WS_CAPTION consists of two bits, so both must be there. A window with only a border fails
    // the test and is kept from the window manager, as menus and popups need.
    s.overrideRedirect = (p.style & WS_CAPTION) != WS_CAPTION;
    XSetWindowAttributes a{};
    a.override_redirect = s.overrideRedirect ? True : False;
    // Without a background the server does not clear the window before the image arrives, which
    // avoids a flash.
    a.background_pixmap = None;
    a.event_mask = kEventMask;
    s.xid = XCreateWindow(dpy_, root_, p.inner.left, p.inner.top, static_cast<unsigned>(width(p.inner)),
                          static_cast<unsigned>(height(p.inner)), 0, depth_, InputOutput, visual_,
                          CWOverrideRedirect | CWBackPixmap | CWEventMask, &a);
    // With this protocol the window manager sends a message when the user closes the window, which
    // handle() passes on, instead of cutting the connection.
    XSetWMProtocols(dpy_, s.xid, &wmDelete_, 1);
    setSizeHints(s);
    setTitle(s, p.titleUtf8);
    if (p.owner) {
      // An owner without an X window at this moment gives no hint.
      auto it = shown_.find(p.owner);
      if (it != shown_.end()) XSetTransientForHint(dpy_, s.xid, it->second.xid);
    }
    if (p.exStyle & WS_EX_TOPMOST) {
      XChangeProperty(dpy_, s.xid, netState_, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&netAbove_), 1);
    }
    // defineCursor() reaches only the windows that exist when it runs, so a new one takes over the
    // current cursor here.
    if (cursor_) XDefineCursor(dpy_, s.xid, cursor_);
    makeInputContext(s, kEventMask);
  }

  static constexpr long kEventMask = ExposureMask | KeyPressMask | KeyReleaseMask | ButtonPressMask |
                                     ButtonReleaseMask | PointerMotionMask | FocusChangeMask | StructureNotifyMask |
                                     PropertyChangeMask;

  void freePicture(Picture& p) {
    if (!p.image) return;
    if (p.shared) {
      // The server detaches first, and the XSync makes sure it has done so before our side lets
      // go. The data pointer is then cleared because XDestroyImage would otherwise free() memory
      // that did not come from malloc.
      XShmDetach(dpy_, &p.shm);
      XSync(dpy_, False);
      shmdt(p.shm.shmaddr);
      p.image->data = nullptr;
    }
    XDestroyImage(p.image);
    p = Picture{};
  }

  // Replaces any earlier picture, even when the new one fails. Shared memory is tried first and
  // ordinary memory is the fallback; false means the pixels cannot be used as DWORDs.
  bool makePicture(Picture& p, int cx, int cy) {
    freePicture(p);
    if (shm_) {
      p.image = XShmCreateImage(dpy_, visual_, static_cast<unsigned>(depth_), ZPixmap, nullptr, &p.shm,
                                static_cast<unsigned>(cx), static_cast<unsigned>(cy));
      if (p.image) {
        // The segment is sized by the image's own row length: 640 pixels at 32 bits are 2560
        // bytes, times 480 rows 1228800 bytes.
        p.shm.shmid = shmget(IPC_PRIVATE, static_cast<size_t>(p.image->bytes_per_line) * cy, IPC_CREAT | 0600);
        p.shm.shmaddr = p.shm.shmid >= 0 ? static_cast<char*>(shmat(p.shm.shmid, nullptr, 0)) : nullptr;
        if (p.shm.shmaddr && p.shm.shmaddr != reinterpret_cast<char*>(-1)) {
          p.image->data = p.shm.shmaddr;
          p.shm.readOnly = False;
          XShmAttach(dpy_, &p.shm);
          // The server must have attached before the segment is marked for removal below, since
          // attaching by its id may fail after that.
          XSync(dpy_, False);
          // Removed now, it goes when both sides have detached.
          shmctl(p.shm.shmid, IPC_RMID, nullptr);
          p.shared = true;
        } else {
          if (p.shm.shmid >= 0) shmctl(p.shm.shmid, IPC_RMID, nullptr);
          XDestroyImage(p.image);
          p.image = nullptr;
          // One failure turns shared memory off for all later pictures, so it is not tried again
          // at each resize.
          shm_ = false;
        }
      }
    }
    if (!p.image) {
      // Zeroed memory of 4 bytes a pixel, matching the row length of cx * 4 below. Once the image
      // exists it owns this memory and XDestroyImage frees it.
      auto* data = static_cast<char*>(std::calloc(static_cast<size_t>(cx) * cy, 4));
      p.image = XCreateImage(dpy_, visual_, static_cast<unsigned>(depth_), ZPixmap, 0, data, static_cast<unsigned>(cx),
                             static_cast<unsigned>(cy), 32, cx * 4);
      if (!p.image) {
        std::free(data);
        return false;
      }
    }
    p.cx = cx;
    p.cy = cy;
    return p.image->bits_per_pixel == 32;
  }

  void put(Shown& s, int x, int y, int cx, int cy) {
    // An exposed part of a window that the window manager made larger than
    // the picture is filled at the next composition.
    x = std::max(x, 0), y = std::max(y, 0);
    // Cuts the box to the picture: with a picture 640 wide, x = 600 and cx = 100 leave 40. A box
    // wholly outside ends with no size and is dropped by the next line.
    cx = std::min(cx, s.picture.cx - x), cy = std::min(cy, s.picture.cy - y);
    if (!s.picture.image || cx <= 0 || cy <= 0 || !s.mapped) return;
    if (s.picture.shared) {
      XShmPutImage(dpy_, s.xid, gc_, s.picture.image, x, y, x, y, static_cast<unsigned>(cx), static_cast<unsigned>(cy),
                   False);
    } else {
      XPutImage(dpy_, s.xid, gc_, s.picture.image, x, y, x, y, static_cast<unsigned>(cx), static_cast<unsigned>(cy));
    }
  }

  // The rows and columns that changed since the last image, as one box.
  void putChanges(Shown& s) {
    const int cx = s.picture.cx, cy = s.picture.cy;
    const DWORD* now = s.picture.pixels();
    // A new, remapped or resized window has no valid earlier image, so all of it is copied and
    // put.
    if (s.fresh || s.composed.size() != static_cast<size_t>(cx) * cy) {
      s.composed.assign(now, now + static_cast<size_t>(cx) * cy);
      s.fresh = false;
      put(s, 0, 0, cx, cy);
      return;
    }
    // The box starts inside out, so the first changed row sets all four sides. A bottom still at
    // -1 means that nothing changed.
    int top = cy, bottom = -1, left = cx, right = -1;
    for (int y = 0; y < cy; ++y) {
      const DWORD* a = now + static_cast<size_t>(y) * cx;
      DWORD* b = s.composed.data() + static_cast<size_t>(y) * cx;
      if (std::memcmp(a, b, static_cast<size_t>(cx) * 4) == 0) continue;
      // The row is known to differ somewhere, so both scans below stop inside it. Changes at
      // columns 3 and 7 give l = 3 and r = 7.
      int l = 0, r = cx - 1;
      while (a[l] == b[l]) ++l;
      while (a[r] == b[r]) --r;
      top = std::min(top, y), bottom = y, left = std::min(left, l), right = std::max(right, r);
      std::memcpy(b, a, static_cast<size_t>(cx) * 4);
    }
    // The right and bottom edges are inclusive, hence the + 1: changes at (3, 2) and (7, 5) give a
    // box 5 wide and 4 high. Unchanged pixels inside it are sent too.
    if (bottom >= 0) put(s, left, top, right - left + 1, bottom - top + 1);
  }

  // The input context goes before the window it is attached to. The entry stays in shown_; the
  // caller removes it.
  void destroyWindow(Shown& s) {
    if (s.ic) XDestroyIC(s.ic);
    s.ic = nullptr;
    freePicture(s.picture);
    if (s.xid) XDestroyWindow(dpy_, s.xid);
    s.xid = 0;
  }

  // Brings the X windows in line with the layer's: creates, hides, moves and maps them, puts new
  // pixels, then destroys those the layer no longer lists. It runs on the presentation thread
  // only.
  void sync(bool caretOn) {
    std::vector<ZunPresentWindow> list(256);
    const int n = e_->topLevels(list.data(), static_cast<int>(list.size()));
    list.resize(static_cast<size_t>(std::max(n, 0)));
    const bool wm = windowManager();
    std::map<HWND, bool> seen;
    // Bottom of the z-order first, so that new windows stack as the layer's.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
      const ZunPresentWindow& p = *it;
      seen[p.hwnd] = true;
      const bool visible = (p.style & WS_VISIBLE) != 0;
      auto found = shown_.find(p.hwnd);
      if (found == shown_.end()) {
        // A window gets its X window only when it is first visible and not minimised.
        if (!visible || p.minimized) continue;
        found = shown_.emplace(p.hwnd, Shown{}).first;
        makeWindow(found->second, p);
      }
      Shown& s = found->second;
      // Without a window manager nobody could show or restore an icon, so a minimised window is
      // simply unmapped like a hidden one.
      if (!visible || (p.minimized && !wm)) {
        if (s.mapped) {
          // Must be noted for the UnmapNotify that follows, or it would be taken for minimising by
          // the user.
          s.expectUnmap = true;
          XUnmapWindow(dpy_, s.xid);
          s.mapped = false;
        }
        continue;
      }
      if (p.minimized) {
        // iconic is set only when the UnmapNotify arrives. Once it is, the request is not sent
        // again.
        if (s.mapped && !s.iconic) XIconifyWindow(dpy_, s.xid, screen_);
        continue;
      }
      if (s.title != p.titleUtf8) setTitle(s, p.titleUtf8);
      const bool placing = Clock::now() < s.placing;
      // Shortly after the window manager moved the window, the layer may still report the old
      // rectangle. Sending that back would fight the user's move, so it waits until s.placing has
      // passed.
      if (!sameRect(s.inner, p.inner) && !placing) {
        s.inner = p.inner;
        s.style = p.style;
        // The hints go before the resize: a fixed window growing from 640 by 480 to 800 by 600
        // would otherwise still carry the old size as its limit.
        setSizeHints(s);
        XMoveResizeWindow(dpy_, s.xid, p.inner.left, p.inner.top, static_cast<unsigned>(width(p.inner)),
                          static_cast<unsigned>(height(p.inner)));
      }
      if (!s.mapped) {
        XMapRaised(dpy_, s.xid);
        s.mapped = true;
        s.iconic = false;
        // The server does not keep the contents of an unmapped window, so the whole image must be
        // put again.
        s.fresh = true;
      }
      const int cx = width(p.inner), cy = height(p.inner);
      if (s.picture.cx != cx || s.picture.cy != cy) {
        if (!makePicture(s.picture, cx, cy)) continue;
        s.fresh = true;
      }
      // When the layer composes nothing, the last image stays on the screen.
      if (e_->compose(p.hwnd, caretOn ? TRUE : FALSE, s.picture.pixels(), cx, cy)) putChanges(s);
    }
    for (auto it = shown_.begin(); it != shown_.end();) {
      if (seen.count(it->first)) {
        ++it;
        continue;
      }
      // The layer did not list this window in the pass above, so it is gone. erase() returns the
      // next entry, which keeps the loop valid.
      destroyWindow(it->second);
      it = shown_.erase(it);
    }
    // Comes after the loop so that a window mapped in this pass can already take the focus.
    focusForeground(wm);
    if (auto it = shown_.find(focused_); it != shown_.end()) placeSpot(it->second);
  }

  // Without a window manager the keyboard focus follows the layer's
  // active window.
  void focusForeground(bool wm) {
    if (wm) return;
    HWND fg = GetForegroundWindow();
    if (fg == focused_) return;
    auto it = shown_.find(fg);
    // focused_ is left as it was, so the next pass tries again once the window is mapped.
    if (it == shown_.end() || !it->second.mapped) return;
    XSetInputFocus(dpy_, it->second.xid, RevertToPointerRoot, CurrentTime);
    focused_ = fg;
  }

  // Gives null for the root window and for events still queued for a window already destroyed, so
  // handle() must test the result.
  Shown* byXid(Window xid) {
    for (auto& [h, s] : shown_) {
      if (s.xid == xid) return &s;
    }
    return nullptr;
  }

  // ---- pointer ------------------------------------------------------------------

  void grabForCapture() {
    HWND capture = e_->capture();
    // The capture may be held by a child, which has no X window of its own, so the grab goes to
    // its top-level window. While it lasts, moves and buttons arrive even when the pointer is
    // outside.
    HWND top = capture ? GetAncestor(capture, GA_ROOT) : nullptr;
    auto it = top ? shown_.find(top) : shown_.end();
    if (it != shown_.end() && it->second.mapped) {
      XGrabPointer(dpy_, it->second.xid, False, ButtonPressMask | ButtonReleaseMask | PointerMotionMask, GrabModeAsync,
                   GrabModeAsync, None, None, CurrentTime);
      grabbed_ = true;
    } else if (grabbed_) {
      XUngrabPointer(dpy_, CurrentTime);
      grabbed_ = false;
    }
  }

  void warpPointer() {
    const POINT p = e_->cursorPos();
    // With the root as destination the position is absolute, in the same coordinates in which
    // handle() reports the mouse.
    XWarpPointer(dpy_, None, root_, 0, 0, 0, 0, p.x, p.y);
  }

  static unsigned cursorGlyph(UINT id) {
    switch (id) {
      case 32513:
        return XC_xterm;
      case 32514:
      case 32650:
        return XC_watch;
      case 32515:
        return XC_crosshair;
      case 32516:
        return XC_center_ptr;
      case 32642:
        return XC_bottom_right_corner;
      case 32643:
        return XC_bottom_left_corner;
      case 32644:
        return XC_sb_h_double_arrow;
      case 32645:
        return XC_sb_v_double_arrow;
      case 32646:
        return XC_fleur;
      case 32648:
        return XC_X_cursor;
      case 32649:
        return XC_hand2;
      case 32651:
        return XC_question_arrow;
      default:
        return XC_left_ptr;  // the arrow, and a module's own cursor
    }
  }

  void defineCursor() {
    const unsigned glyph = cursorGlyph(e_->cursorShape());
    auto it = cursors_.find(glyph);
    // Each glyph's cursor is created once and kept, so switching back and forth makes no new
    // server resources.
    if (it == cursors_.end()) it = cursors_.emplace(glyph, XCreateFontCursor(dpy_, glyph)).first;
    cursor_ = it->second;
    for (auto& [h, s] : shown_) XDefineCursor(dpy_, s.xid, cursor_);
  }

  // ---- events -------------------------------------------------------------------

  void key(const XKeyEvent& k, bool down) {
    std::optional<ScanCode> scan;
    if (evdev_ && k.keycode >= 8) {
      scan = scanOfLinuxKey(k.keycode - 8);
    } else {
      scan = scanOfKeysym(XkbKeycodeToKeysym(dpy_, static_cast<KeyCode>(k.keycode), 0, 0));
    }
    if (scan) e_->key(scan->scan, scan->extended ? TRUE : FALSE, down ? TRUE : FALSE);
  }

  static UINT buttonMessage(unsigned button, bool down) {
    switch (button) {
      case Button1:
        return down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
      case Button2:
        return down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
      case Button3:
        return down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
      default:
        return 0;  // the wheel and further buttons are not passed on
    }
  }

  // The lock keys may have changed while another program had the keyboard, so their state is read
  // from the server and given to the layer before it activates the window.
  void focusIn(Shown& s) {
    unsigned int indicators = 0;
    Bool caps = False, num = False;
    int index = 0;
    XkbGetNamedIndicator(dpy_, capsIndicator_, &index, &caps, nullptr, nullptr);
    XkbGetNamedIndicator(dpy_, numIndicator_, &index, &num, nullptr, nullptr);
    (void)indicators;
    e_->locks(caps, num);
    e_->activate(s.hwnd);
    focused_ = s.hwnd;
  }

  void configured(Shown& s) {
    // Windows outside the window manager's care are placed by the layer alone, so their events
    // bring no news.
    if (s.overrideRedirect || !s.mapped) return;
    Window child = 0;
    int x = 0, y = 0;
    XWindowAttributes a{};
    if (!XGetWindowAttributes(dpy_, s.xid, &a)) return;
    // The window manager may have put the window inside a frame, so its own x and y could be
    // relative to that frame. Translating its corner gives the position on the root.
    XTranslateCoordinates(dpy_, s.xid, root_, 0, 0, &x, &y, &child);
    const RECT now{x, y, x + a.width, y + a.height};
    // The echo of our own move ends here, as s.inner already holds that rectangle.
    if (sameRect(now, s.inner)) return;
    // Stored before the layer is told, so that the next sync() sees no difference to send back.
    // The 300 ms give the layer time to take the new place.
    s.inner = now;
    s.placing = Clock::now() + std::chrono::milliseconds(300);
    e_->placed(s.hwnd, &now);
  }

  bool iconicState(const Shown& s) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool iconic = false;
    if (XGetWindowProperty(dpy_, s.xid, wmState_, 0, 2, False, wmState_, &type, &format, &count, &after, &data) ==
            Success &&
        data) {
      // Xlib hands out 32-bit property items as longs, whatever the size of a long; the first one
      // is the state. A missing property counts as not iconic.
      iconic = count >= 1 && format == 32 && reinterpret_cast<long*>(data)[0] == IconicState;
      XFree(data);
    }
    return iconic;
  }

  // The input method takes what it filters; a key it took reaches the layer
  // as VK_PROCESSKEY.
  bool filtered(XEvent& ev) {
    // XFilterEvent must see each event before anything else handles it, or the input method loses
    // its place in the conversation.
    if (!XFilterEvent(&ev, None)) return false;
    // Key code 0 marks committed text and not a real key. Releases that were filtered are
    // swallowed without a word to the layer.
    if (ev.type == KeyPress && ev.xkey.keycode != 0) {
      std::optional<ScanCode> scan;
      if (evdev_ && ev.xkey.keycode >= 8) scan = scanOfLinuxKey(ev.xkey.keycode - 8);
      e_->imeKey(scan ? scan->scan : 0, scan && scan->extended ? TRUE : FALSE);
    }
    return true;
  }

  void handle(XEvent& ev) {
    if (xim_ && filtered(ev)) return;
    Shown* s = byXid(ev.xany.window);
    // Committed text comes as a press without a physical key, so it must be caught before the
    // switch treats it as one.
    if (ev.type == KeyPress && s && s->ic && ev.xkey.keycode == 0) {
      committed(*s, ev.xkey);
      return;
    }
    switch (ev.type) {
      case Expose:
        // The kept picture is enough to repair the exposed part; the layer need not compose again.
        if (s && s->picture.image) put(*s, ev.xexpose.x, ev.xexpose.y, ev.xexpose.width, ev.xexpose.height);
        break;
      case KeyPress:
      case KeyRelease:
        key(ev.xkey, ev.type == KeyPress);
        break;
      case ButtonPress:
      case ButtonRelease:
        // Buttons without a message give 0 and are skipped. Positions are root coordinates, since
        // the layer expects screen positions.
        if (const UINT msg = buttonMessage(ev.xbutton.button, ev.type == ButtonPress))
          e_->mouse(msg, ev.xbutton.x_root, ev.xbutton.y_root);
        break;
      case MotionNotify: {
        // Only the latest position of a run of moves matters.
        while (XCheckTypedWindowEvent(dpy_, ev.xany.window, MotionNotify, &ev)) {
        }
        e_->mouse(WM_MOUSEMOVE, ev.xmotion.x_root, ev.xmotion.y_root);
        break;
      }
      case FocusIn:
        // These two details report focus following the pointer or moving between a window and its
        // children, which is no change for the top-level window.
        if (s && ev.xfocus.detail != NotifyPointer && ev.xfocus.detail != NotifyInferior) {
          if (s->ic) XSetICFocus(s->ic);
          focusIn(*s);
        }
        break;
      case FocusOut:
        if (s && ev.xfocus.detail != NotifyPointer && ev.xfocus.detail != NotifyInferior) {
          if (s->ic) XUnsetICFocus(s->ic);
          // The releases of keys still held will go to another window, so the layer would
          // otherwise believe them down for good.
          e_->releaseKeys();
          if (focused_ == s->hwnd) focused_ = nullptr;
        }
        break;
      case ClientMessage:
        // Only a request to the layer. The X window stays until sync() finds that the layer's
        // window is gone, so a program may refuse to close.
        if (s && ev.xclient.message_type == wmProtocols_ && static_cast<Atom>(ev.xclient.data.l[0]) == wmDelete_)
          e_->close(s->hwnd);
        break;
      case ConfigureNotify:
        if (s) configured(*s);
        break;
      case UnmapNotify:
        if (s) {
          if (s->expectUnmap) {
            s->expectUnmap = false;
          } else if (windowManager()) {
            // Minimised through the window manager.
            s->iconic = true;
            e_->showState(s->hwnd, SW_MINIMIZE);
          }
        }
        break;
      case MapNotify:
        if (s && s->iconic) {
          s->iconic = false;
          // WM_STATE is asked as well, so a map event that comes while the window still counts as
          // iconic does not restore it.
          if (!iconicState(*s)) e_->showState(s->hwnd, SW_RESTORE);
        }
        break;
      default:
        break;
    }
  }

  // Opened by ZunPresentationStart and closed by run() when the loop ends.
  Display* dpy_;
  // Only the pointer is kept, so the table must live as long as the thread.
  const ZunPresentationEntries* e_;
  int screen_ = 0;
  Window root_ = 0;
  Visual* visual_ = nullptr;
  int depth_ = 0;
  GC gc_ = nullptr;
  bool shm_ = false;
  XIM xim_ = nullptr;
  // 0 means that no usable style was found, and then no window gets an input context.
  XIMStyle imStyle_ = 0;
  XFontSet fontSet_ = nullptr;
  bool evdev_ = false;
  bool grabbed_ = false;
  Atom wmProtocols_ = 0, wmDelete_ = 0, wmState_ = 0, netName_ = 0, utf8_ = 0, netState_ = 0, netAbove_ = 0,
       netCheck_ = 0, capsIndicator_ = 0, numIndicator_ = 0;
  Cursor cursor_ = 0;
  std::map<unsigned, Cursor> cursors_;
  std::map<HWND, Shown> shown_;
  // The layer window that has the X keyboard focus, or null. Set on FocusIn or by
  // focusForeground().
  HWND focused_ = nullptr;
  // Read end first, write end second.
  int wake_[2] = {-1, -1};
  std::atomic<UINT> pending_{0};
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

// Set once a start has succeeded and not reset after that, so a second start in the same process
// is refused.
Presenter* presenter = nullptr;

// An X error (a window that went away between two requests) ends nothing;
// Xlib's own handler would end the process.
int ignoreError(Display*, XErrorEvent*) { return 0; }

// A plain function because the layer's notice table takes a function pointer, which cannot carry
// the object.
void noticeChanged(UINT what, HWND hwnd) {
  if (presenter) presenter->changed(what, hwnd);
}

// The thread goes before the layer's own state at the process's end.
void stopAtExit() {
  if (presenter) presenter->stop();
}

}  // namespace

}  // namespace zun::x11

using namespace zun::x11;

W32API BOOL ZunPresentationStart(const ZunPresentationEntries* entries, ZunPresentationNotices* notices) {
  // A table smaller than the one known here would lack entries the thread calls; a larger one is
  // accepted.
  if (presenter || !entries || !notices || entries->size < sizeof(ZunPresentationEntries)) return FALSE;
  // Comes before the other Xlib calls here, because the display is opened on this thread and then
  // used on another.
  XInitThreads();
  Display* dpy = XOpenDisplay(nullptr);
  if (!dpy) return FALSE;
  XSetErrorHandler(ignoreError);
  auto* p = new Presenter(dpy, entries);
  if (!p->start()) {
    // start() has failed before making its thread, so nobody else uses the display and it is
    // closed here.
    delete p;
    XCloseDisplay(dpy);
    return FALSE;
  }
  presenter = p;
  // The notice goes in only after the presenter is set, so the first call already finds it.
  notices->changed = noticeChanged;
  std::atexit(stopAtExit);
  return TRUE;
}
