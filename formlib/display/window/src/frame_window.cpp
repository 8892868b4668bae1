// The session frame window and its client window: styles, icon, fonts,
// metrics, colour table, cell and pixel sizes and positions from the
// window information; moving, resizing, showing, raising and destroying,
// and the release of the engine-wide libraries with the last frame.
#include <cstring>

#include "window_layer.h"

namespace {

// Face names are kept as UTF-8 bytes and pass through faceName before use. The first index is the
// set, 1 when the information's vudFont is 'G' and 0 otherwise; the second matches the slot in the
// session's specialFonts.
constexpr char kSpecialFaces[2][MD_SPECIAL_FONTS][32] = {
    {"\xef\xbc\xb1\xef\xbc\xba\xe7\x89\xb9\xe6\xae\x8a\xef\xbc\x91\xef\xbc\x91\xef\xbc\x91",
     "\xef\xbc\xb1\xef\xbc\xba\xe7\x89\xb9\xe6\xae\x8a\xef\xbc\x91\xef\xbc\x91\xef\xbc\x92",
     "\xef\xbc\xb1\xef\xbc\xba\xe7\x89\xb9\xe6\xae\x8a\xef\xbc\x91\xef\xbc\x91\xef\xbc\x93"},
    {"\xef\xbc\xb1\xef\xbc\xba\xe7\x89\xb9\xe6\xae\x8a\xef\xbc\x92\xef\xbc\x91\xef\xbc\x91",
     "\xef\xbc\xb1\xef\xbc\xba\xe7\x89\xb9\xe6\xae\x8a\xef\xbc\x92\xef\xbc\x91\xef\xbc\x92",
     "\xef\xbc\xb1\xef\xbc\xba\xe7\x89\xb9\xe6\xae\x8a\xef\xbc\x92\xef\xbc\x91\xef\xbc\x93"}};

// The order must match the MD_METRIC_ indexes: MdwCreateFrameWindow stores each result at the same
// position in the session's metrics, and the size calculations read it back by those names.
constexpr int kMetricIds[MD_METRIC_COUNT] = {SM_CYCAPTION, SM_CYMENU,   SM_CYHSCROLL, SM_CXVSCROLL,  SM_CYFRAME,
                                             SM_CXFRAME,   SM_CYBORDER, SM_CXBORDER,  SM_CYDLGFRAME, SM_CXDLGFRAME};
constexpr int kClientId = 2;
constexpr int kChildIdOffset = 40;
constexpr size_t kIconNameRoom = MAX_PATH;  // the name and its end
constexpr int kSmallIcon = 16;
constexpr DWORD kCaptionStylesKept = 0xFF34FFFF;

// One count for all sessions. The step up from 0 loads the IME entries and the step back to 0
// releases the engine-wide libraries, so each counted frame must be given back once, by dropFrame
// or MdwDestroyFrameWindow.
int& frameCount() {
  static int count = 0;  // under the API lock
  return count;
}

// Texts lie in the same block as the structure and are found by their distance from its start;
// offset 0 means not given and yields null.
const char* infoText(const MdWindowInfo* info, WORD offset) {
  return offset ? reinterpret_cast<const char*>(info) + offset : nullptr;
}

bool on(WORD flags, WORD bit) { return (flags & bit) != 0; }

// A UTF-8 face name of the table above in code page 932.
void faceName(const char* utf8, char* out, int size) {
  // Windows converts between two multibyte code pages only by way of UTF-16. The length -1
  // includes the end, so it takes one of the 32 places.
  WCHAR wide[32] = {};
  MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide, 32);
  WideCharToMultiByte(932, 0, wide, -1, out, size, nullptr, nullptr);
}

// The session's code kind decides between a Unicode and an ANSI window. No creation parameter is
// passed, so callers store the session in window slot 0 afterwards, and messages sent during
// creation find that slot still empty.
HWND createWindow(const WCT* session, int classIndex, DWORD exStyle, DWORD style, int x, int y, int w, int h,
                  HWND parent, ULONG_PTR id) {
  MdwEngine& engine = MdwState();
  HMENU menu = reinterpret_cast<HMENU>(id);
  if (session->codeKind == MD_CODE_KIND_UNICODE)
    return CreateWindowExW(exStyle, engine.classNamesWide[classIndex], u"", style, x, y, w, h, parent, menu,
                           engine.instance, nullptr);
  return CreateWindowExA(exStyle, engine.classNames[classIndex], "", style, x, y, w, h, parent, menu, engine.instance,
                         nullptr);
}

void setTitle(const WCT* session, const char* title) {
  if (!title) return;
  if (session->codeKind != MD_CODE_KIND_UNICODE) {
    SetWindowTextA(session->frameWindow, title);
    return;
  }
  // One element more than the conversion may fill, and zeroed, so the title stays terminated even
  // when it uses all the room.
  WCHAR wide[MD_WINFO_TITLE_CHARS + 1] = {};
  MultiByteToWideChar(932, 0, title, -1, wide, MD_WINFO_TITLE_CHARS);
  SetWindowTextW(session->frameWindow, wide);
}

void freeIconLibrary(MdSessionDrawing& d) {
  // Values up to 32 were error codes of the 16-bit LoadLibrary, not modules; loadIcons rejects the
  // same range.
  if (d.iconLibrary && reinterpret_cast<ULONG_PTR>(d.iconLibrary) > 32) FreeLibrary(d.iconLibrary);
  d.iconLibrary = nullptr;
}

// The icon library's name with ".dll" when no "." follows the last "\";
// false when it does not fit the 260-character buffer.
bool iconLibraryName(const char* given, char* name) {
  const size_t length = std::strlen(given);
  if (length >= kIconNameRoom) return false;
  // Only the part after the last "\" is searched, so a dot in a directory does not count:
  // "C:\my.dir\icons" becomes "C:\my.dir\icons.dll".
  const char* slash = std::strrchr(given, '\\');
  const bool extension = std::strchr(slash ? slash + 1 : given, '.') != nullptr;
  // A name without an extension may have up to 255 characters: 255 + 4 + the end fills the 260
  // exactly, while 256 is refused.
  if (!extension && length + 4 >= kIconNameRoom) return false;
  std::memcpy(name, given, length + 1);
  if (!extension) std::memcpy(name + length, ".dll", 5);
  return true;
}

// Sets the large and small icon of the frame, which must already exist because both are sent to
// it. Without a library name the system's application icon serves for both. A library that is
// named but cannot be loaded, or lacks the icon, is a failure and makes MdwCreateFrameWindow drop
// the frame.
bool loadIcons(WCT* session) {
  const MdWindowInfo* info = session->windowInfo;
  MdSessionDrawing& d = session->drawing;
  const char* given = info ? infoText(info, info->texts[MD_TX_ICONRSRC]) : nullptr;
  if (!given || !*given) {
    d.icon = d.smallIcon = LoadIconA(nullptr, IDI_APPLICATION);
  } else {
    char name[kIconNameRoom + 4];
    if (!iconLibraryName(given, name)) return false;
    freeIconLibrary(d);
    HMODULE library = LoadLibraryA(name);
    if (!library || reinterpret_cast<ULONG_PTR>(library) <= 32) return false;
    // Stored before the icons are fetched, so that when one is missing dropFrame can still release
    // the library.
    d.iconLibrary = library;
    const LPCSTR id = MAKEINTRESOURCEA(info->iconId);
    d.icon = LoadIconA(library, id);
    d.smallIcon = static_cast<HICON>(LoadImageA(library, id, IMAGE_ICON, kSmallIcon, kSmallIcon, 0));
    if (!d.icon || !d.smallIcon) return false;
  }
  SendMessageA(session->frameWindow, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(d.icon));
  SendMessageA(session->frameWindow, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(d.smallIcon));
  return true;
}

// Creates the session's main font and takes the cell size from it, which later cell-to-pixel
// calculations depend on. The special fonts follow only when the VUD display information is
// loaded. On false, fonts already made stay in the session for dropFrame to free.
bool makeFonts(WCT* session) {
  const MdWindowInfo* info = session->windowInfo;
  const char* face = info ? infoText(info, info->texts[MD_TX_WDFONTNAME]) : nullptr;
  DWORD options = 0;
  int height = 0;
  // The shift binds before the "&", so this tests the single bit that says whether a font size was
  // given. Without it the height stays 0 and MD_FONTSET_HEIGHT is not set.
  if (info && (info->numbersGiven >> MD_NUM_WDFONTSIZE & 1)) {
    options |= MD_FONTSET_HEIGHT;
    height = info->fontSize;
  }
  if (info && (info->numbersGiven >> MD_NUM_WDFONTHIG & 1)) options |= MD_FONTSET_FIELD_HEIGHT;
  session->fontSet = MdwCreateFontSet(session, face, 1, height, options);
  if (!session->fontSet) return false;
  const auto* record = static_cast<const MdFontRecord*>(GlobalLock(session->fontSet));
  // The cell is the font's average character width by its full height, each held in one byte.
  session->cellWidth = static_cast<BYTE>(record->metrics.tmAveCharWidth);
  session->cellHeight = static_cast<BYTE>(record->metrics.tmHeight);
  GlobalUnlock(session->fontSet);
  if (!MdwVudDisplayInfoLoaded()) return true;
  const int set = info && info->vudFont == 'G' ? 1 : 0;
  for (int i = 0; i < MD_SPECIAL_FONTS; ++i) {
    char special[LF_FACESIZE] = {};
    faceName(kSpecialFaces[set][i], special, sizeof special);
    // The special fonts take the height just measured for the main font, so the main font has to
    // be made first.
    session->drawing.specialFonts[i] = MdwCreateFontSet(session, special, 1, session->cellHeight, MD_FONTSET_HEIGHT);
    if (!session->drawing.specialFonts[i]) return false;
  }
  return true;
}

void freeFonts(WCT* session) {
  MdwFreeFontSet(session->fontSet);
  session->fontSet = nullptr;
  for (HGLOBAL& f : session->drawing.specialFonts) {
    MdwFreeFontSet(f);
    f = nullptr;
  }
}

// The engine-wide libraries go with the last frame.
void releaseEngineLibraries() {
  MdwFreeImeLibraries();
  MdwFreeIconvCache();
  MdwReleaseConversionLibraries();
  MdwFreeTouchPanel();
  MdwDeleteSharedObjects();
}

// A frame that cannot be completed goes again; when no other frame is
// left, so do the engine-wide libraries.
LONG dropFrame(WCT* session, LONG result) {
  // This can run before any window exists, as when the Unicode check fails. Slot 0 is cleared
  // first because DestroyWindow still sends messages to the window, which must not find a session
  // being taken apart.
  if (session->frameWindow) {
    SetWindowLongPtrA(session->frameWindow, 0, 0);
    DestroyWindow(session->frameWindow);
  }
  session->frameWindow = nullptr;
  session->clientWindow = nullptr;
  freeIconLibrary(session->drawing);
  freeFonts(session);
  if (--frameCount() <= 0) {
    frameCount() = 0;
    releaseEngineLibraries();
  }
  return result;
}

// The window value of the window information (0 when not given) into the
// session's initial position and size fields.
void takeInitialPlace(WCT* session) {
  const MdWindowInfo* info = session->windowInfo;
  // Values already in the session win as a group: one non-zero field is enough to leave the window
  // information unused for all four.
  if (!info || session->initialX || session->initialY || session->initialWidth || session->initialHeight) return;
  session->initialX = static_cast<SHORT>(info->window[MD_WIN_POSX]);
  session->initialY = static_cast<SHORT>(info->window[MD_WIN_POSY]);
  session->initialWidth = static_cast<SHORT>(info->window[MD_WIN_SIZEX]);
  session->initialHeight = static_cast<SHORT>(info->window[MD_WIN_SIZEY]);
}

// Gives the window the frame is owned by, not the one it is a child of. An open with
// DOLD_OPEN_PARENT has no owner, since isChild then makes the frame a child; otherwise ownerWindow
// is preferred and parentWindow is the fallback.
HWND ownerOf(const WCT* session) {
  if (session->openFlags & DOLD_OPEN_PARENT) return nullptr;
  return session->ownerWindow ? session->ownerWindow : session->parentWindow;
}

bool isChild(const WCT* session) { return (session->openFlags & DOLD_OPEN_PARENT) && session->parentWindow; }

// Position is tied to the owner only when MD_SW_SYNCPOS is on and an owner exists, which rules out
// frames opened with DOLD_OPEN_PARENT.
bool relativeToOwner(const WCT* session) {
  return session->windowInfo && MdfSwitchOn(session->windowInfo, MD_SW_SYNCPOS) && ownerOf(session);
}

// The frame's outer corner for a position whose client corner is given.
POINT outerCorner(const WCT* session, WORD flags, POINT client) {
  // With frame 8, caption 23 and menu 20, a client corner of (100, 100) gives (92, 49): x loses 8,
  // y loses 8 + 23 + 20. The metrics must have been read before.
  const int* m = session->drawing.metrics;
  const bool fixed = on(flags, MD_WINDOW_FIXED_BORDER);
  client.x -= fixed ? m[MD_METRIC_BORDER_X] : m[MD_METRIC_FRAME_X];
  client.y -= fixed ? m[MD_METRIC_BORDER_Y] : m[MD_METRIC_FRAME_Y];
  if (!on(flags, MD_WINDOW_NO_TITLE)) client.y -= m[MD_METRIC_CAPTION];
  if (!on(flags, MD_WINDOW_NO_MENU)) client.y -= m[MD_METRIC_MENU];
  return client;
}

}  // namespace

// Turns the letters of the window information into flags that mostly say what is absent, so 0,
// also the result without information, means a sizable frame with title, menu, scroll bars and
// status line. Creation, resizing and the extent calculation take their flags from here and so
// agree on the frame's parts.
WORD MdwWindowFlags(const MdWindowInfo* info) {
  if (!info) return 0;
  WORD flags = 0;
  if (info->clientEdge == 'N') flags |= MD_WINDOW_NO_CLIENT_EDGE;
  if (MdfSwitchOn(info, MD_SW_TOPMOST)) flags |= MD_WINDOW_TOPMOST;
  if (MdfSwitchLetter(info, MD_SW_MAXBOX) == 'N') flags |= MD_WINDOW_NO_MAXBOX;
  if (MdfSwitchLetter(info, MD_SW_MINBOX) == 'N') flags |= MD_WINDOW_NO_MINBOX;
  if (info->menuBar == 'N') flags |= MD_WINDOW_NO_MENU;
  if (MdfSwitchLetter(info, MD_SW_INDICATE) == 'N') flags |= MD_WINDOW_NO_STATUS;
  if (MdfSwitchLetter(info, MD_SW_SYSMENU) == 'N') flags |= MD_WINDOW_NO_SYSMENU;
  if (MdfSwitchLetter(info, MD_SW_SIZEB) == 'N') flags |= MD_WINDOW_FIXED_BORDER;
  if (MdfSwitchLetter(info, MD_SW_HSCRLBAR) == 'N') flags |= MD_WINDOW_NO_HSCROLL;
  if (MdfSwitchLetter(info, MD_SW_VSCRLBAR) == 'N') flags |= MD_WINDOW_NO_VSCROLL;
  if (MdfSwitchLetter(info, MD_SW_TTLBAR) == 'N') flags |= MD_WINDOW_NO_TITLE;
  return flags;
}

SIZE MdwCellClientSize(int columns, int rows, int cellWidth, int cellHeight, int lineSpacing) {
  // Each row carries its line spacing, and an odd spacing adds one pixel at the end. 80 columns by
  // 25 rows with 8 x 16 cells and spacing 3 give 640 x 476, that is 25 * 19 + 1; with spacing 2
  // the height is 25 * 18 = 450.
  return SIZE{columns * cellWidth, rows * (cellHeight + lineSpacing) + lineSpacing % 2};
}

void MdwAddFrameExtent(const MdSessionDrawing* d, const MdWindowInfo* info, WORD flags, int* width, int* height) {
  const int* m = d->metrics;
  int w = *width, h = *height;
  if (!on(flags, MD_WINDOW_NO_TITLE)) h += m[MD_METRIC_CAPTION];
  if (!on(flags, MD_WINDOW_NO_MENU)) h += m[MD_METRIC_MENU];
  if (!on(flags, MD_WINDOW_NO_HSCROLL)) h += m[MD_METRIC_HSCROLL];
  if (!on(flags, MD_WINDOW_NO_VSCROLL)) w += m[MD_METRIC_VSCROLL];
  if (!on(flags, MD_WINDOW_NO_STATUS)) h += d->statusLineHeight;
  const bool fixed = on(flags, MD_WINDOW_FIXED_BORDER);
  w += 2 * (fixed ? m[MD_METRIC_BORDER_X] : m[MD_METRIC_FRAME_X]);
  h += 2 * (fixed ? m[MD_METRIC_BORDER_Y] : m[MD_METRIC_FRAME_Y]);
  if (MdwState().osLevel >= MD_OS_LEVEL_95) {
    w += 4;
    h += 4;
    // The letter 'S' takes back the 4 pixels just added; with a fixed border and no title it also
    // takes back the border, leaving no edge at all.
    const bool flat = info && info->clientEdge == 'S';
    const bool title = !on(flags, MD_WINDOW_NO_TITLE);
    if (flat) {
      w -= 4;
      h -= 4;
      if (!title && fixed) {
        w -= 2 * m[MD_METRIC_BORDER_X];
        h -= 2 * m[MD_METRIC_BORDER_Y];
      }
    }
    // A fixed frame with a title has a dialog frame in place of the thin border counted above.
    // With border 1 and dialog frame 3 the correction is 6 - 2 = 4, so both sides together come to
    // 6.
    if (title && fixed) {
      w += 2 * m[MD_METRIC_DLGFRAME_X] - 2 * m[MD_METRIC_BORDER_X];
      h += 2 * m[MD_METRIC_DLGFRAME_Y] - 2 * m[MD_METRIC_BORDER_Y];
    }
  }
  *width = w;
  *height = h;
}

void MdwRemoveCaption(HWND window) {
  // The mask clears the bits of the caption, system menu, minimize box and maximize box together,
  // and keeps the sizing border and the remaining styles.
  const DWORD style = static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE));
  SetWindowLongA(window, GWL_STYLE, static_cast<LONG>(style & kCaptionStylesKept));
}

// Takes x and y relative to the owner's client area. They go through screen coordinates, which is
// what MoveWindow expects for a top-level window, while a child needs them converted to its
// parent's client area.
void MdwMoveInOwner(HWND owner, HWND window, int x, int y, int width, int height, BOOL repaint) {
  POINT corner{x, y};
  ClientToScreen(owner, &corner);
  HWND parent = GetParent(window);
  // GetParent can also return the owner of a window that is no child, so the style is checked
  // before converting.
  if (parent && (GetWindowLongA(window, GWL_STYLE) & WS_CHILD)) ScreenToClient(parent, &corner);
  MoveWindow(window, corner.x, corner.y, width, height, repaint);
}

// Builds the frame in a fixed order: the window first, then fonts, since cell sizes come from
// them, then metrics and the client window, and last the real size and position. The size at
// creation is only provisional. Returns 0, -1 for a window, font or memory failure, -2 for icons
// and -3 when Unicode windows are not available at this system level.
LONG MdwCreateFrameWindow(WCT* session, const char* title) {
  MdwEngine& engine = MdwState();
  const MdWindowInfo* info = session->windowInfo;
  const WORD flags = MdwWindowFlags(info);
  MdSessionDrawing& d = session->drawing;
  // Tested before counting, so the IME entries are loaded for the first frame only. From the next
  // line on, dropFrame can give the count back.
  if (frameCount() == 0) MdwLoadImeEntries();
  ++frameCount();
  // Parent and style.
  HWND parent = ownerOf(session);
  DWORD style = WS_CLIPCHILDREN;
  ULONG_PTR id = 0;
  if (isChild(session)) {
    parent = session->parentWindow;
    HWND top = GetTopWindow(parent);
    if (top) {
      id = reinterpret_cast<ULONG_PTR>(GetWindow(top, GW_HWNDLAST)) + kChildIdOffset;
      // When the parent belongs to this same engine instance, the new frame goes inside the
      // parent's topmost child window rather than directly into the parent.
      if (reinterpret_cast<HINSTANCE>(GetWindowLongPtrA(parent, GWLP_HINSTANCE)) == engine.instance) parent = top;
    }
    style |= WS_CHILD | WS_CLIPSIBLINGS;
  }
  style |= on(flags, MD_WINDOW_NO_TITLE) ? WS_DLGFRAME : WS_CAPTION;
  if (!on(flags, MD_WINDOW_FIXED_BORDER)) style |= WS_THICKFRAME;
  if (!on(flags, MD_WINDOW_NO_SYSMENU)) style |= WS_SYSMENU;
  if (!on(flags, MD_WINDOW_NO_MAXBOX)) style |= WS_MAXIMIZEBOX;
  if (!on(flags, MD_WINDOW_NO_MINBOX)) style |= WS_MINIMIZEBOX;
  const DWORD exStyle = on(flags, MD_WINDOW_TOPMOST) ? WS_EX_TOPMOST : 0;
  // Position and size: 0 is the system default.
  takeInitialPlace(session);
  // The y value alone decides whether a position was given, and the height alone whether a size
  // was; x or width without its partner is ignored here.
  const bool positioned = session->initialY != 0;
  const bool sized = session->initialHeight != 0;
  const int x = positioned ? session->initialX : CW_USEDEFAULT;
  const int y = positioned ? session->initialY : CW_USEDEFAULT;
  // These may still be counts of cells: 80 columns are passed as 80 pixels for now, because the
  // cell size is known only after makeFonts. The move further down sets the final size.
  const int w = sized ? session->initialWidth : CW_USEDEFAULT;
  const int h = sized ? session->initialHeight : CW_USEDEFAULT;
  const WORD level = engine.osLevel;
  // The Windows 95 and 98 family does not provide working Unicode windows, so the session is
  // refused before a window is created.
  if (session->codeKind == MD_CODE_KIND_UNICODE && (level <= MD_OS_LEVEL_95 || level == MD_OS_LEVEL_98))
    return dropFrame(session, -3);
  // The frame.
  session->frameWindow = createWindow(session, 0, exStyle, style, x, y, w, h, parent, id);
  if (!session->frameWindow) return dropFrame(session, -1);
  SetWindowLongPtrA(session->frameWindow, 0, reinterpret_cast<LONG_PTR>(session));
  session->draw.window = session->frameWindow;
  // Windows gives a top-level window that is not a popup a caption even when the style asks only
  // for WS_DLGFRAME, so it has to be taken off after creation.
  if (on(flags, MD_WINDOW_NO_TITLE)) MdwRemoveCaption(session->frameWindow);
  d.cursors[0] = LoadCursorA(nullptr, IDC_ARROW);
  d.cursors[1] = LoadCursorA(nullptr, IDC_WAIT);
  d.busyIndex = 0;
  setTitle(session, title);
  if (!loadIcons(session)) return dropFrame(session, -2);
  if (!makeFonts(session)) return dropFrame(session, -1);
  // Four pixels more than a text cell, for example 20 for a 16-pixel font. The client window's
  // height and MdwAddFrameExtent both use this value.
  d.statusLineHeight = on(flags, MD_WINDOW_NO_STATUS) ? 0 : static_cast<WORD>(session->cellHeight + 4);
  for (int i = 0; i < MD_METRIC_COUNT; ++i) d.metrics[i] = GetSystemMetrics(kMetricIds[i]);
  // The client window.
  RECT frameClient{};
  GetClientRect(session->frameWindow, &frameClient);
  DWORD clientStyle = WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
  if (!on(flags, MD_WINDOW_NO_HSCROLL)) clientStyle |= WS_HSCROLL;
  if (!on(flags, MD_WINDOW_NO_VSCROLL)) clientStyle |= WS_VSCROLL;
  // The client fills the frame except for the status line strip at the bottom. It carries the
  // scroll bars itself, and as a child it is destroyed together with the frame.
  session->clientWindow =
      createWindow(session, 1, on(flags, MD_WINDOW_NO_CLIENT_EDGE) ? 0 : WS_EX_CLIENTEDGE, clientStyle, 0, 0,
                   frameClient.right, frameClient.bottom - d.statusLineHeight, session->frameWindow, kClientId);
  if (!session->clientWindow) return -1;
  SetWindowLongPtrA(session->clientWindow, 0, reinterpret_cast<LONG_PTR>(session));
  // The mode found at opening is kept so that MdwDestroyFrameWindow can set it again.
  d.openInputMode = MdwGetInputMode(session->frameWindow);
  session->savedKeyboardState = d.openInputMode;
  // Sizes and positions in cells or pixels.
  const BYTE cells = info ? info->cellForms : 0;
  int clientW = session->initialWidth, clientH = session->initialHeight;
  const SIZE cellSize =
      MdwCellClientSize(clientW, clientH, session->cellWidth, session->cellHeight, session->lineSpacing);
  // Width and height choose their unit separately, so one may be in cells and the other in pixels.
  if (cells & MD_CELLS_SIZEX) clientW = cellSize.cx;
  if (cells & MD_CELLS_SIZEY) clientH = cellSize.cy;
  POINT corner{session->initialX, session->initialY};
  // Cell positions count from 1: column 1 is pixel 0, and column 11 with 8-pixel cells is pixel
  // 80.
  if (cells & MD_CELLS_POSX) corner.x = (session->initialX - 1) * session->cellWidth;
  if (cells & MD_CELLS_POSY) corner.y = (session->initialY - 1) * (session->cellHeight + session->lineSpacing);
  // A pixel position names the client's corner and is moved out to the frame's corner, whereas a
  // cell position is used as the frame's corner directly. Both axes are calculated, but only those
  // given in pixels take the result.
  const POINT pixelCorner = outerCorner(session, flags, corner);
  if (!(cells & MD_CELLS_POSX)) corner.x = pixelCorner.x;
  if (!(cells & MD_CELLS_POSY)) corner.y = pixelCorner.y;
  int outerW = clientW, outerH = clientH;
  MdwAddFrameExtent(&d, info, flags, &outerW, &outerH);
  RECT current{};
  GetWindowRect(session->frameWindow, &current);
  // MoveWindow places a child in its parent's client coordinates, while GetWindowRect reports the
  // screen, so the rectangle is converted before its corner is reused.
  if (HWND p = GetParent(session->frameWindow); p && (style & WS_CHILD))
    MapWindowPoints(nullptr, p, reinterpret_cast<POINT*>(&current), 2);
  const bool anyGiven = positioned || sized;
  // Whatever was not given stays as the system chose it at creation.
  if (!positioned) corner = {current.left, current.top};
  if (!sized) {
    outerW = current.right - current.left;
    outerH = current.bottom - current.top;
  }
  if (relativeToOwner(session))
    MdwMoveInOwner(ownerOf(session), session->frameWindow, corner.x, corner.y, outerW, outerH, TRUE);
  else if (anyGiven)
    MoveWindow(session->frameWindow, corner.x, corner.y, outerW, outerH, TRUE);
  // Colours and the work block.
  MdwInitColours(info, &d);
  if (!(d.workBlock = MdwHeapAlloc(MD_WORK_BLOCK_SIZE))) return -1;
  // Show.
  const int show = (session->stateFlags & 0x0002)   ? SW_HIDE
                   : (session->stateFlags & 0x0001) ? SW_SHOWMAXIMIZED
                                                    : SW_SHOWNORMAL;
  ShowWindow(session->frameWindow, show);
  UpdateWindow(session->frameWindow);
  ShowWindow(session->clientWindow, SW_SHOWNORMAL);
  UpdateWindow(session->clientWindow);
  if (info && MdfSwitchOn(info, MD_SW_FIXSIZE)) {
    // Recorded in the drawing data, and the Size entry of the system menu is greyed to match.
    d.sizeLocked = 1;
    EnableMenuItem(GetSystemMenu(session->frameWindow, FALSE), SC_SIZE, MF_BYCOMMAND | MF_GRAYED);
  }
  session->savedKeyboardState = MdwGetInputMode(session->frameWindow);
  RECT client{};
  GetClientRect(session->clientWindow, &client);
  // From here on these fields hold the client area in pixels, without scroll bars, even when the
  // size was given in cells; the position fields are spent and return to 0.
  session->initialWidth = static_cast<SHORT>(client.right);
  session->initialHeight = static_cast<SHORT>(client.bottom);
  session->initialX = session->initialY = 0;
  session->frameSizeValue = session->cellHeight;
  return 0;
}

// Changes size, position or both, as the bits of "what" say; the part not asked for keeps its
// present value. Unit 0 counts in cells, any other unit in pixels. The size is that of the client
// area and is extended to the frame, while the position is that of the frame's own corner.
LONG MdwResizeFrame(WCT* session, const MdFramePlace* place, int what) {
  const MdWindowInfo* info = session->windowInfo;
  const WORD flags = MdwWindowFlags(info);
  RECT r{};
  GetWindowRect(session->frameWindow, &r);
  if (HWND parent = GetParent(session->frameWindow)) MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  int x = r.left, y = r.top, w = r.right - r.left, h = r.bottom - r.top;
  const int line = session->cellHeight + session->lineSpacing;
  if (what & MD_RESIZE_SIZE) {
    const SIZE client = place->unit == 0 ? MdwCellClientSize(place->width, place->height, session->cellWidth,
                                                             session->cellHeight, session->lineSpacing)
                                         : SIZE{place->width, place->height};
    w = client.cx;
    h = client.cy;
    MdwAddFrameExtent(&session->drawing, info, flags, &w, &h);
  }
  if (what & MD_RESIZE_POSITION) {
    // Row 3 with 16-pixel cells and spacing 2 is at (3 - 1) * 18 = 36.
    x = place->unit == 0 ? (place->x - 1) * session->cellWidth : place->x;
    y = place->unit == 0 ? (place->y - 1) * line : place->y;
  }
  if (relativeToOwner(session))
    MdwMoveInOwner(ownerOf(session), session->frameWindow, x, y, w, h, TRUE);
  else
    MoveWindow(session->frameWindow, x, y, w, h, TRUE);
  return 0;
}

LONG MdwShowFrameMinMax(WCT* session, int mode) {
  // Mode 1 maximizes; any other value minimizes.
  ShowWindow(session->frameWindow, mode == 1 ? SW_SHOWMAXIMIZED : SW_SHOWMINIMIZED);
  return 0;
}

LONG MdwHideFrame(WCT* session) {
  ShowWindow(session->frameWindow, SW_HIDE);
  return 0;
}

LONG MdwShowFrameNormal(WCT* session) {
  ShowWindow(session->frameWindow, SW_SHOWNORMAL);
  return 0;
}

// Raises the frame, shows it and gives it the focus. When it is in the foreground already it
// returns at once and leaves the focus where it is.
void MdwBringToForeground(WCT* session) {
  HWND frame = session->frameWindow;
  HWND foreground = GetForegroundWindow();
  if (foreground == frame) return;
  if (MdwState().osLevel >= MD_OS_LEVEL_98 && foreground) {
    const DWORD mine = GetCurrentThreadId();
    const DWORD theirs = GetWindowThreadProcessId(foreground, nullptr);
    // Later Windows versions restrict which thread may change the foreground window. Joining the
    // input queue of the thread that owns it lifts this for the call; a thread cannot be attached
    // to itself, hence the comparison.
    const bool attach = theirs && theirs != mine;
    if (attach) AttachThreadInput(mine, theirs, TRUE);
    SetForegroundWindow(frame);
    // Undone at once, since attached threads share focus and input state and could hold each other
    // up.
    if (attach) AttachThreadInput(mine, theirs, FALSE);
  } else {
    SetForegroundWindow(frame);
  }
  ShowWindow(frame, SW_SHOW);
  SetFocus(frame);
}

// Can be called again after -1: a window that would not go is still in the session, and once the
// frame is gone only the work block is tried. The frame count goes down only after DestroyWindow
// succeeded, so a repeated call does not count twice.
LONG MdwDestroyFrameWindow(WCT* session) {
  HWND frame = session->frameWindow;
  MdSessionDrawing& d = session->drawing;
  if (frame) {
    if (!(session->stateFlags & MD_WCT_INPUT_MODE_HELD)) MdwSetInputMode(frame, d.openInputMode, session->windowInfo);
    HWND owner = ownerOf(session);
    // The owner is activated while the frame still exists; otherwise Windows would choose the next
    // active window itself, possibly one of another program.
    if (owner && session->focusNotified) SetActiveWindow(owner);
    SetWindowLongPtrA(frame, 0, 0);
    ShowWindow(frame, SW_HIDE);
    if (!DestroyWindow(frame)) {
      // The window lives on, so it gets its session back and keeps handling messages.
      SetWindowLongPtrA(frame, 0, reinterpret_cast<LONG_PTR>(session));
      return -1;
    }
    session->frameWindow = nullptr;
    session->clientWindow = nullptr;
    session->draw.window = nullptr;
    // The blocks outlive the frame, so their window handles are cleared. The cast relies on the
    // list links standing at the start of each PCT.
    for (MdListLinks* l = session->ioWindows.first; l; l = l->next) reinterpret_cast<PCT*>(l)->window = nullptr;
    freeIconLibrary(d);
    if (d.menuLibrary && reinterpret_cast<ULONG_PTR>(d.menuLibrary) >= 32) FreeLibrary(d.menuLibrary);
    d.menuLibrary = nullptr;
    freeFonts(session);
    if (--frameCount() <= 0) {
      frameCount() = 0;
      releaseEngineLibraries();
    }
  }
  // A work block that could not be freed is freed by the next call.
  if (d.workBlock && MdwHeapFree(d.workBlock) != 0) return -1;
  d.workBlock = nullptr;
  return 0;
}
