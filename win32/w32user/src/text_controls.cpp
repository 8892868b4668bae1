// The system classes "static" and "edit". A static control shows its text
// or image and, with SS_NOTIFY, reports clicks. An edit control keeps its
// text in the window text, a selection, a limit, the modified flag and one
// step of undo; typed characters replace the selection, subject to the
// read-only, number, case and limit styles, and notify the parent with
// EN_UPDATE and EN_CHANGE (EN_MAXTEXT when the limit refuses a character).
// Positions count UTF-16 units.
#include <algorithm>
#include <cwctype>

#include "internal.h"

namespace zun::user {

namespace {

// The default limit of an edit control's text.
constexpr UINT kDefaultLimit = 0x7FFE;

// What one edit control remembers besides its text, which stays in the window text. Handlers work
// on a copy: editOf takes it, the handler changes it and storeEdit writes it back whole. A copy
// held across a call that can reach the control again would overwrite whatever that call stored.
struct Edit {
  // Positions in UTF-16 units. EM_SETSEL may store a start greater than the end, so readers of the
  // range order the two with min and max. selEnd is also the insertion point that placeInsertion
  // and moveCaret work from.
  DWORD selStart = 0;
  DWORD selEnd = 0;
  UINT limit = kDefaultLimit;
  bool modified = false;
  // The whole text as it was before the last undoable change, not a difference. It means something
  // only while canUndo is true.
  std::u16string undo;
  bool canUndo = false;
  // Zero means that no character was set; passwordCharOf then falls back to an asterisk under
  // ES_PASSWORD.
  char16_t password = 0;
  int scroll = 0;     // pixels of the lines scrolled out at the left
  int firstLine = 0;  // the top line shown (multi-line edits)
};

// Held just long enough to copy, store or erase an entry. It is not recursive, and notifications
// can lead back into editProc, so no message may be sent while it is held.
std::mutex editsMutex;
// An entry comes into being with the defaults when editOf first asks for a window, and goes at
// WM_NCDESTROY. Calling editOf or storeEdit after that would leave an entry behind for a dead
// window.
std::map<HWND, Edit> edits;

using EditLock = std::lock_guard<std::mutex>;

// The buffer has one unit more than the length because GetWindowTextW writes a terminating null;
// the final resize takes it off again, so size() is the text's length.
std::u16string textOf(HWND hwnd) {
  const int n = GetWindowTextLengthW(hwnd);
  std::u16string t(static_cast<size_t>(n) + 1, u'\0');
  GetWindowTextW(hwnd, reinterpret_cast<LPWSTR>(t.data()), n + 1);
  t.resize(static_cast<size_t>(n));
  return t;
}

// ---- static ----------------------------------------------------------------

// The colour of a filled or framed static: black, grey and white kinds.
COLORREF kindColour(UINT kind) {
  if (kind == SS_BLACKRECT || kind == SS_BLACKFRAME) return GetSysColor(COLOR_WINDOWFRAME);
  if (kind == SS_GRAYRECT || kind == SS_GRAYFRAME) return GetSysColor(COLOR_BTNSHADOW);
  return GetSysColor(COLOR_BTNHIGHLIGHT);
}

// FrameRect draws a border one unit wide just inside the rectangle. The brush is made and deleted
// here, so the caller passes only a colour.
void frameIn(HDC dc, const RECT& r, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FrameRect(dc, &r, brush);
  DeleteObject(brush);
}

// An etched line or frame: the shadow, and the highlight one pixel below
// and to the right of it.
void paintEtched(HDC dc, const RECT& r, UINT kind) {
  const COLORREF shadow = GetSysColor(COLOR_BTNSHADOW), light = GetSysColor(COLOR_BTNHIGHLIGHT);
  if (kind == SS_ETCHEDHORZ) {
    fillColour(dc, RECT{r.left, r.top, r.right, r.top + 1}, shadow);
    fillColour(dc, RECT{r.left, r.top + 1, r.right, r.top + 2}, light);
  } else if (kind == SS_ETCHEDVERT) {
    fillColour(dc, RECT{r.left, r.top, r.left + 1, r.bottom}, shadow);
    fillColour(dc, RECT{r.left + 1, r.top, r.left + 2, r.bottom}, light);
  } else {
    // The highlight goes first and the shadow over it, so the shadow wins where they cross. In a
    // 10 by 10 rectangle the highlight frame spans 1 to 10 and the shadow frame 0 to 9 in both
    // directions, and they meet at (8,1) and (1,8).
    frameIn(dc, RECT{r.left + 1, r.top + 1, r.right, r.bottom}, light);
    frameIn(dc, RECT{r.left, r.top, r.right - 1, r.bottom - 1}, shadow);
  }
}

// Draws the bitmap unscaled at the top left corner. GetObjectA returns 0 for a handle that is no
// bitmap, and then nothing is drawn. The old bitmap is selected back before the DC is deleted, so
// that the caller's bitmap is free to be selected elsewhere.
void paintBitmap(HDC dc, HBITMAP bitmap) {
  BITMAP info{};
  if (!bitmap || !GetObjectA(bitmap, sizeof info, &info)) return;
  HDC source = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(source, bitmap);
  BitBlt(dc, 0, 0, info.bmWidth, info.bmHeight, source, 0, 0, SRCCOPY);
  SelectObject(source, old);
  DeleteDC(source);
}

// The text's layout by the static's kind: aligned and word-wrapped, or
// left and broken only at line ends; "&" marks the mnemonic unless
// SS_NOPREFIX.
UINT textFormat(DWORD style) {
  UINT format = DT_EXPANDTABS | ((style & SS_NOPREFIX) ? DT_NOPREFIX : 0);
  switch (style & SS_TYPEMASK) {
    case SS_CENTER:
      return format | DT_CENTER | DT_WORDBREAK;
    case SS_RIGHT:
      return format | DT_RIGHT | DT_WORDBREAK;
    case SS_LEFTNOWORDWRAP:
      return format | DT_LEFT;
    case SS_SIMPLE:
      return format | DT_LEFT | DT_SINGLELINE;
    default:
      return format | DT_LEFT | DT_WORDBREAK;
  }
}

void paintStatic(HWND hwnd, HDC dc, const RECT& r) {
  const DWORD style = styleOf(hwnd);
  // The kinds are values, not bits, so the masked style is compared as a whole. SS_ICON is 3,
  // which a test of single bits would take for SS_CENTER (1) and SS_RIGHT (2) together.
  const UINT kind = style & SS_TYPEMASK;
  HBRUSH background = controlColours(hwnd, dc, WM_CTLCOLORSTATIC);
  switch (kind) {
    case SS_BLACKRECT:
    case SS_GRAYRECT:
    case SS_WHITERECT:
      fillColour(dc, r, kindColour(kind));
      return;
    case SS_BLACKFRAME:
    case SS_GRAYFRAME:
    case SS_WHITEFRAME:
      frameIn(dc, r, kindColour(kind));
      return;
    case SS_ETCHEDHORZ:
    case SS_ETCHEDVERT:
    case SS_ETCHEDFRAME:
      paintEtched(dc, r, kind);
      return;
    default:
      break;
  }
  FillRect(dc, &r, background);
  if (kind == SS_BITMAP) {
    paintBitmap(dc, reinterpret_cast<HBITMAP>(GetWindowLongPtrW(hwnd, 0)));
    return;
  }
  if (kind == SS_ICON) return;  // icons are not drawn
  // The ink is read from the DC after controlColours has run, so a text colour set on the DC by
  // then is the one used. A disabled static ignores it and is drawn in grey.
  const COLORREF ink = IsWindowEnabled(hwnd) ? GetTextColor(dc) : GetSysColor(COLOR_GRAYTEXT);
  drawTextIn(dc, textOf(hwnd), r, textFormat(style), ink);
}

// Window procedure of the static class. The image handle lives in the window's extra bytes at
// index 0, which the STM_ messages exchange and paintStatic reads; the control never deletes it,
// so whoever set an image still has to free it.
LRESULT CALLBACK staticProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  const DWORD style = styleOf(hwnd);
  if (auto r = controlFontMessage(hwnd, msg, wp, lp)) return *r;
  switch (msg) {
    case WM_PAINT:
      paintControl(hwnd, [hwnd](HDC dc, const RECT& r) { paintStatic(hwnd, dc, r); });
      return 0;
    case WM_ENABLE:
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_NCHITTEST:
      // HTTRANSPARENT lets the mouse through to the window beneath, so a static without SS_NOTIFY
      // doesn't swallow clicks meant for what lies under it.
      if (!(style & SS_NOTIFY)) return HTTRANSPARENT;
      break;
    case WM_GETDLGCODE:
      return DLGC_STATIC;
    case STM_SETICON:
    case STM_SETIMAGE: {
      const LONG_PTR old = GetWindowLongPtrW(hwnd, 0);
      // STM_SETICON carries the handle in wp, STM_SETIMAGE in lp. The previous handle is returned
      // so that the caller can release it.
      SetWindowLongPtrW(hwnd, 0, msg == STM_SETICON ? static_cast<LONG_PTR>(wp) : lp);
      InvalidateRect(hwnd, nullptr, TRUE);
      return old;
    }
    case STM_GETICON:
    case STM_GETIMAGE:
      return GetWindowLongPtrW(hwnd, 0);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      if (style & SS_NOTIFY) commandNotify(hwnd, msg == WM_LBUTTONDOWN ? STN_CLICKED : STN_DBLCLK);
      return 0;
    case WM_SETTEXT: {
      // The text must be stored before the repaint is asked for, because paintStatic reads it back
      // from the window.
      const LRESULT r = DefWindowProcW(hwnd, msg, wp, lp);
      InvalidateRect(hwnd, nullptr, TRUE);
      return r;
    }
    default:
      break;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

// ---- edit ------------------------------------------------------------------

Edit editOf(HWND hwnd) {
  EditLock lock(editsMutex);
  return edits[hwnd];
}

void storeEdit(HWND hwnd, const Edit& e) {
  EditLock lock(editsMutex);
  edits[hwnd] = e;
}

// Replaces the selection with text as far as the limit allows; returns
// whether all of it fitted.
bool replaceSelection(HWND hwnd, std::u16string text, bool canUndo, bool notify) {
  const DWORD style = styleOf(hwnd);
  Edit e = editOf(hwnd);
  std::u16string current = textOf(hwnd);
  const DWORD start = std::min<DWORD>(std::min(e.selStart, e.selEnd), static_cast<DWORD>(current.size()));
  const DWORD end = std::min<DWORD>(std::max(e.selStart, e.selEnd), static_cast<DWORD>(current.size()));
  // A single-line edit drops line breaks before the room is worked out, so they don't count
  // against the limit: "a\r\nb" needs room for two units.
  if (!(style & ES_MULTILINE)) std::erase_if(text, [](char16_t c) { return c == u'\r' || c == u'\n'; });
  if (style & ES_UPPERCASE) for (auto& c : text) c = static_cast<char16_t>(std::towupper(c));
  if (style & ES_LOWERCASE) for (auto& c : text) c = static_cast<char16_t>(std::towlower(c));
  // Room is the limit less what remains once the selection is gone. With a limit of 10, 8 units of
  // text and 3 selected, 5 remain and 5 more fit. The comparison comes first because a limit
  // lowered beneath the present length would make the unsigned subtraction wrap.
  const size_t room = e.limit > current.size() - (end - start) ? e.limit - (current.size() - (end - start)) : 0;
  const bool fits = text.size() <= room;
  if (!fits) text.resize(room);
  // Nothing to put in and nothing to take out: the text stays as it is.
  if (text.empty() && start == end) return fits;
  if (canUndo) {
    e.undo = current;
    e.canUndo = true;
  }
  current.replace(start, end - start, text);
  // The selection collapses to an insertion point just behind the new text.
  e.selStart = e.selEnd = start + static_cast<DWORD>(text.size());
  e.modified = true;
  // The state is stored before the parent hears of the change, so a handler of EN_UPDATE or
  // EN_CHANGE that queries the edit sees the new selection, and one that alters it isn't
  // overwritten afterwards.
  storeEdit(hwnd, e);
  // The text goes straight to DefWindowProcW. Sent to the control itself, WM_SETTEXT would run the
  // edit's own handler, which clears the selection, the modified flag and the undo step.
  DefWindowProcW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(current.c_str()));
  if (notify) {
    commandNotify(hwnd, EN_UPDATE);
    commandNotify(hwnd, EN_CHANGE);
  }
  return fits;
}

// Applies the rules for typed input, then leaves the change to replaceSelection. The read-only and
// digit checks stand here and not there, so EM_REPLACESEL from a program isn't bound by them.
void typeCharacter(HWND hwnd, char16_t c) {
  const DWORD style = styleOf(hwnd);
  if (style & ES_READONLY) return;
  // Backspace is tested before the control characters are dropped, since its code, 8, lies below
  // 0x20.
  if (c == VK_BACK) {
    Edit e = editOf(hwnd);
    if (e.selStart == e.selEnd && e.selStart > 0) {
      e.selStart -= 1;
      // The widened selection has to be stored first: replaceSelection reads the state afresh and
      // would otherwise find nothing to delete.
      storeEdit(hwnd, e);
    }
    if (e.selStart != e.selEnd) replaceSelection(hwnd, u"", true, true);
    return;
  }
  if (c == u'\r' && !(style & ES_MULTILINE)) return;
  if (c < 0x20 && c != u'\r' && c != u'\t') return;
  if ((style & ES_NUMBER) && (c < u'0' || c > u'9')) return;
  std::u16string text(1, c);
  // Enter becomes a pair because linesOf breaks lines at "\r\n" and not at a lone "\r".
  if (c == u'\r') text = u"\r\n";
  if (!replaceSelection(hwnd, text, true, true)) commandNotify(hwnd, EN_MAXTEXT);
}

void moveCaret(HWND hwnd, WPARAM key) {
  Edit e = editOf(hwnd);
  const DWORD length = static_cast<DWORD>(textOf(hwnd).size());
  DWORD at = e.selEnd;
  if (key == VK_LEFT) at = at > 0 ? at - 1 : 0;
  if (key == VK_RIGHT) at = std::min(at + 1, length);
  if (key == VK_HOME) at = 0;
  if (key == VK_END) at = length;
  e.selStart = e.selEnd = at;
  storeEdit(hwnd, e);
}

// Splits at "\r\n" pairs; a lone "\r" or "\n" stays in its line as an ordinary unit. The result
// always has at least one line, and a text that ends in a break has an empty last one. Callers
// rely on this when they take lines[0] or size() - 1, and they add 2 for each break to get back to
// text positions.
std::vector<std::u16string> linesOf(const std::u16string& text) {
  std::vector<std::u16string> lines(1);
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
      lines.emplace_back();
      ++i;
    } else {
      lines.back().push_back(text[i]);
    }
  }
  return lines;
}

// ---- edit painting -----------------------------------------------------------

// Space between the client edge and the text.
constexpr int kMarginX = 2;
constexpr int kMarginY = 1;

// Measures texts in the edit's font on a DC of its own.
class Measure {
 public:
  // The DC is independent of any painting, so positions can be measured while handling any
  // message. Font and height are taken once, here, which is why an object is built for each use
  // and not kept across a WM_SETFONT.
  explicit Measure(HWND hwnd) : dc_(CreateCompatibleDC(nullptr)) {
    if (HFONT font = controlFont(hwnd)) SelectObject(dc_, font);
    TEXTMETRICW tm{};
    GetTextMetricsW(dc_, &tm);
    height_ = tm.tmHeight;
  }
  ~Measure() { DeleteDC(dc_); }
  // The destructor deletes the DC, so a copy would delete it twice.
  Measure(const Measure&) = delete;
  Measure& operator=(const Measure&) = delete;
  int width(std::u16string_view text) const {
    SIZE size{};
    GetTextExtentPoint32W(dc_, reinterpret_cast<LPCWSTR>(text.data()), static_cast<int>(text.size()), &size);
    return size.cx;
  }
  int height() const { return height_; }

 private:
  HDC dc_;
  int height_ = 0;
};

char16_t passwordCharOf(const Edit& e, DWORD style) {
  // A multi-line edit is never masked, whatever character was set.
  if (style & ES_MULTILINE) return 0;
  return e.password ? e.password : ((style & ES_PASSWORD) ? u'*' : 0);
}

// What the edit shows: the text, or one password character for each.
std::u16string shownText(HWND hwnd, const Edit& e, DWORD style) {
  // The mask has one unit for each unit of text, so selection and caret positions hold for the
  // shown text as they do for the real one.
  const std::u16string text = textOf(hwnd);
  const char16_t mask = passwordCharOf(e, style);
  return mask ? std::u16string(text.size(), mask) : text;
}

// A position as a line and the offset of the position in it.
struct LinePosition {
  size_t line = 0;
  size_t start = 0;  // the line's first position in the text
};

LinePosition lineOf(const std::vector<std::u16string>& lines, size_t at) {
  LinePosition p;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (at <= p.start + lines[i].size() || i + 1 == lines.size()) {
      p.line = i;
      return p;
    }
    p.start += lines[i].size() + 2;
  }
  return p;
}

// The client point of the insertion point, scrolling the edit so that it
// stays visible.
POINT placeInsertion(HWND hwnd, Edit& e, const std::u16string& shown, const Measure& m) {
  RECT client{};
  GetClientRect(hwnd, &client);
  const auto lines = linesOf(shown);
  const size_t at = std::min<size_t>(e.selEnd, shown.size());
  const LinePosition p = lineOf(lines, at);
  const int x = m.width(std::u16string_view(lines[p.line]).substr(0, at - p.start));
  // The view moves by the least that brings the caret inside. A client 100 wide leaves 100 - 4 - 1
  // = 95, the 1 being the caret's own width. With x at 120 and no scroll, scroll becomes 25 and
  // the caret stands at 2 + 120 - 25 = 97.
  const int width = std::max(1, static_cast<int>(client.right) - 2 * kMarginX - 1);
  if (x - e.scroll > width) e.scroll = x - width;
  if (x < e.scroll) e.scroll = x;
  const int rows = std::max(1, static_cast<int>(client.bottom - kMarginY) / std::max(1, m.height()));
  const int line = static_cast<int>(p.line);
  if (line < e.firstLine) e.firstLine = line;
  if (line >= e.firstLine + rows) e.firstLine = line - rows + 1;
  return POINT{kMarginX + x - e.scroll, kMarginY + (line - e.firstLine) * m.height()};
}

// After a change: the view follows the insertion point, the caret stands
// there while the edit has the focus, and the edit paints again.
void refreshEdit(HWND hwnd) {
  Edit e = editOf(hwnd);
  const Measure m(hwnd);
  const POINT caret = placeInsertion(hwnd, e, shownText(hwnd, e, styleOf(hwnd)), m);
  // placeInsertion may have changed scroll and firstLine in the copy, and paintEdit and positionAt
  // read them from the stored state.
  storeEdit(hwnd, e);
  // The caret is shared by the thread's windows, so an edit without the focus must not move it.
  if (GetFocus() == hwnd) SetCaretPos(caret.x, caret.y);
  InvalidateRect(hwnd, nullptr, TRUE);
}

// One line of text from x, with the selected units [from, to) of it on the
// highlight colours.
void paintLine(HDC dc, const std::u16string& line, int x, int y, size_t from, size_t to, COLORREF ink,
               const RECT& clip, int height) {
  const COLORREF keptText = SetTextColor(dc, ink);
  const int keptMode = SetBkMode(dc, TRANSPARENT);
  ExtTextOutW(dc, x, y, ETO_CLIPPED, &clip, reinterpret_cast<LPCWSTR>(line.c_str()), static_cast<UINT>(line.size()),
              nullptr);
  if (from < to) {
    SIZE before{}, selected{};
    GetTextExtentPoint32W(dc, reinterpret_cast<LPCWSTR>(line.c_str()), static_cast<int>(from), &before);
    GetTextExtentPoint32W(dc, reinterpret_cast<LPCWSTR>(line.c_str() + from), static_cast<int>(to - from),
                          &selected);
    RECT band{x + before.cx, y, x + before.cx + selected.cx, y + height};
    // A selection can reach past the visible part, for instance when the edit is scrolled, so the
    // band is cut to the clip before it is filled.
    band = rectIntersection(band, clip);
    FillRect(dc, &band, GetSysColorBrush(COLOR_HIGHLIGHT));
    SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    // The selected units are drawn again over the band and clipped to it, so the text on either
    // side keeps its ordinary ink.
    ExtTextOutW(dc, x + before.cx, y, ETO_CLIPPED, &band, reinterpret_cast<LPCWSTR>(line.c_str() + from),
                static_cast<UINT>(to - from), nullptr);
  }
  SetBkMode(dc, keptMode);
  SetTextColor(dc, keptText);
}

// Editable edits on the colours of WM_CTLCOLOREDIT; read-only and
// disabled ones on those of WM_CTLCOLORSTATIC (the button face).
void paintEdit(HWND hwnd, HDC dc, const RECT& r) {
  const DWORD style = styleOf(hwnd);
  const bool enabled = IsWindowEnabled(hwnd);
  const bool field = enabled && !(style & ES_READONLY);
  HBRUSH background = controlColours(hwnd, dc, field ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC);
  FillRect(dc, &r, background);
  const COLORREF ink = enabled ? GetTextColor(dc) : GetSysColor(COLOR_GRAYTEXT);
  const Edit e = editOf(hwnd);
  const auto lines = linesOf(shownText(hwnd, e, style));
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  const bool showSelection = GetFocus() == hwnd || (style & ES_NOHIDESEL);
  // With the selection hidden both ends are 0, which the clamping below turns into an empty range
  // on each line.
  const size_t selFrom = showSelection ? std::min(e.selStart, e.selEnd) : 0;
  const size_t selTo = showSelection ? std::max(e.selStart, e.selEnd) : 0;
  size_t start = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::u16string& line = lines[i];
    const int row = static_cast<int>(i) - e.firstLine;
    if (row >= 0) {
      const int y = kMarginY + row * tm.tmHeight;
      if (y >= r.bottom) break;
      const size_t from = std::clamp(selFrom, start, start + line.size()) - start;
      const size_t to = std::clamp(selTo, start, start + line.size()) - start;
      paintLine(dc, line, kMarginX - e.scroll, y, from, to, ink, r, tm.tmHeight);
    }
    // Counted for lines above the view as well, or the selection would be painted at the wrong
    // place once the edit is scrolled.
    start += line.size() + 2;
  }
}

// The position nearest to a client point.
DWORD positionAt(HWND hwnd, POINT pt) {
  const Edit e = editOf(hwnd);
  const auto lines = linesOf(shownText(hwnd, e, styleOf(hwnd)));
  const Measure m(hwnd);
  // A point above the text counts as the first visible row; the clamp on the next step takes one
  // below the text to the last line.
  const int row = std::max(0, static_cast<int>(pt.y - kMarginY)) / std::max(1, m.height()) + e.firstLine;
  const size_t line = std::min<size_t>(static_cast<size_t>(row), lines.size() - 1);
  size_t start = 0;
  for (size_t i = 0; i < line; ++i) start += lines[i].size() + 2;
  const int x = pt.x - kMarginX + e.scroll;
  size_t k = 0;
  while (k < lines[line].size()) {
    const int left = m.width(std::u16string_view(lines[line]).substr(0, k));
    const int right = m.width(std::u16string_view(lines[line]).substr(0, k + 1));
    // The nearer side of a character wins. For a first character 8 pixels wide, x = 3 gives
    // position 0 and x = 4 gives position 1. Whole prefixes are measured rather than single
    // characters, so the result agrees with where placeInsertion puts the caret.
    if (x < (left + right) / 2) break;
    ++k;
  }
  return static_cast<DWORD>(start + k);
}

// The messages after which what the edit shows may have changed.
bool changesView(UINT msg) {
  switch (msg) {
    case WM_SETTEXT: case EM_SETSEL: case EM_REPLACESEL: case EM_UNDO: case EM_SETPASSWORDCHAR:
    case EM_SETREADONLY: case WM_CHAR: case WM_KEYDOWN: case WM_LBUTTONDOWN: case WM_ENABLE:
    case EM_SCROLLCARET: case WM_SIZE: case WM_SETFONT:
      return true;
    default:
      return false;
  }
}

LRESULT editMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

// Handles the message first and refreshes the view after, so that no single handler has to. The
// window is checked in between because the parent may destroy it while being notified, and
// refreshEdit would then make a new entry for it.
LRESULT CALLBACK editProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  const LRESULT result = editMessage(hwnd, msg, wp, lp);
  if (changesView(msg) && IsWindow(hwnd)) refreshEdit(hwnd);
  return result;
}

LRESULT editMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  const DWORD style = styleOf(hwnd);
  if (auto r = controlFontMessage(hwnd, msg, wp, lp)) return *r;
  switch (msg) {
    case WM_PAINT:
      paintControl(hwnd, [hwnd](HDC dc, const RECT& r) { paintEdit(hwnd, dc, r); });
      return 0;
    // Nothing to do here: both messages are listed in changesView, and the refresh in editProc
    // does the scrolling and repainting.
    case EM_SCROLLCARET:
    case WM_ENABLE:
      return 0;
    case WM_GETDLGCODE:
      // DLGC_WANTALLKEYS makes a dialog leave Enter to a multi-line edit, which takes it as a line
      // break, instead of pressing the default button.
      return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS | ((style & ES_MULTILINE) ? DLGC_WANTALLKEYS : 0);
    case WM_SETTEXT: {
      Edit e = editOf(hwnd);
      std::u16string text = wideFromPointer(reinterpret_cast<const WCHAR*>(lp));
      if (text.size() > e.limit) text.resize(e.limit);
      // A text set by the program starts afresh: insertion point at the beginning, not modified,
      // nothing to undo.
      e.selStart = e.selEnd = 0;
      e.modified = false;
      e.canUndo = false;
      storeEdit(hwnd, e);
      DefWindowProcW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
      commandNotify(hwnd, EN_UPDATE);
      commandNotify(hwnd, EN_CHANGE);
      return TRUE;
    }
    case EM_GETSEL: {
      const Edit e = editOf(hwnd);
      const DWORD start = std::min(e.selStart, e.selEnd), end = std::max(e.selStart, e.selEnd);
      if (wp) *reinterpret_cast<DWORD*>(wp) = start;
      if (lp) *reinterpret_cast<DWORD*>(lp) = end;
      // The return value has 16 bits for each end, so larger positions are capped at 0xFFFF; the
      // pointers, where given, receive the full values.
      return MAKELONG(std::min<DWORD>(start, 0xFFFF), std::min<DWORD>(end, 0xFFFF));
    }
    case EM_SETSEL: {
      Edit e = editOf(hwnd);
      const DWORD length = static_cast<DWORD>(textOf(hwnd).size());
      const LONG start = static_cast<LONG>(wp), end = static_cast<LONG>(lp);
      // -1 as the start removes the selection; -1 as the end means the end.
      if (start == -1) {
        e.selStart = e.selEnd;
      } else {
        e.selStart = std::min<DWORD>(static_cast<DWORD>(start), length);
        e.selEnd = end < 0 ? length : std::min<DWORD>(static_cast<DWORD>(end), length);
      }
      storeEdit(hwnd, e);
      return 0;
    }
    case EM_REPLACESEL:
      replaceSelection(hwnd, wideFromPointer(reinterpret_cast<const WCHAR*>(lp)), wp != 0, true);
      return 0;
    case EM_LIMITTEXT: {
      Edit e = editOf(hwnd);
      // Zero asks for the largest limit. Text already longer than a new limit isn't cut;
      // replaceSelection just finds no room for more.
      e.limit = wp ? static_cast<UINT>(wp) : 0x7FFFFFFEu;
      storeEdit(hwnd, e);
      return 0;
    }
    case EM_GETLIMITTEXT:
      return editOf(hwnd).limit;
    case EM_GETMODIFY:
      return editOf(hwnd).modified;
    case EM_SETMODIFY: {
      Edit e = editOf(hwnd);
      e.modified = wp != 0;
      storeEdit(hwnd, e);
      return 0;
    }
    case EM_SETREADONLY:
      // The flag lives in the window style, where typeCharacter and paintEdit look for it; the
      // refresh in editProc then shows the other background.
      SetWindowLongW(hwnd, GWL_STYLE, static_cast<LONG>(wp ? (style | ES_READONLY) : (style & ~ES_READONLY)));
      return TRUE;
    case EM_SETPASSWORDCHAR: {
      Edit e = editOf(hwnd);
      e.password = static_cast<char16_t>(wp);
      storeEdit(hwnd, e);
      return 0;
    }
    case EM_GETPASSWORDCHAR:
      return editOf(hwnd).password ? editOf(hwnd).password : ((style & ES_PASSWORD) ? u'*' : 0);
    case EM_CANUNDO:
      return editOf(hwnd).canUndo;
    case EM_EMPTYUNDOBUFFER: {
      Edit e = editOf(hwnd);
      e.canUndo = false;
      storeEdit(hwnd, e);
      return 0;
    }
    case EM_UNDO: {
      Edit e = editOf(hwnd);
      if (!e.canUndo) return FALSE;
      // Taken before the text is overwritten, because it becomes the next undo text. canUndo stays
      // true, so a further EM_UNDO swaps the two back.
      const std::u16string before = textOf(hwnd);
      DefWindowProcW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(e.undo.c_str()));
      // Undoing twice restores what was undone.
      e.undo = before;
      e.selStart = e.selEnd = 0;
      storeEdit(hwnd, e);
      commandNotify(hwnd, EN_CHANGE);
      return TRUE;
    }
    case EM_GETLINECOUNT:
      return static_cast<LRESULT>((style & ES_MULTILINE) ? linesOf(textOf(hwnd)).size() : 1);
    case EM_LINELENGTH: {
      const auto lines = linesOf(textOf(hwnd));
      if (!(style & ES_MULTILINE)) return static_cast<LRESULT>(lines[0].size());
      // By character index: the line holding it.
      size_t at = 0;
      for (const auto& line : lines) {
        if (static_cast<size_t>(wp) <= at + line.size()) return static_cast<LRESULT>(line.size());
        at += line.size() + 2;
      }
      return 0;
    }
    case EM_LINEINDEX: {
      const auto lines = linesOf(textOf(hwnd));
      const size_t line = static_cast<LONG_PTR>(wp) == -1 ? 0 : wp;
      if (line >= lines.size()) return -1;
      size_t at = 0;
      for (size_t i = 0; i < line; ++i) at += lines[i].size() + 2;
      return static_cast<LRESULT>(at);
    }
    case EM_GETLINE: {
      // The first word of the buffer holds its size in characters.
      const auto lines = linesOf(textOf(hwnd));
      const size_t line = (style & ES_MULTILINE) ? wp : 0;
      if (line >= lines.size() || !lp) return 0;
      auto* out = reinterpret_cast<char16_t*>(lp);
      // The size must be read before the copy, which overwrites that same word. No terminating
      // null is written; the caller goes by the returned count.
      const size_t room = *reinterpret_cast<WORD*>(lp);
      const size_t n = std::min(room, lines[line].size());
      std::copy(lines[line].begin(), lines[line].begin() + static_cast<std::ptrdiff_t>(n), out);
      return static_cast<LRESULT>(n);
    }
    case WM_CHAR:
      typeCharacter(hwnd, static_cast<char16_t>(wp));
      return 0;
    case WM_KEYDOWN:
      if (wp == VK_LEFT || wp == VK_RIGHT || wp == VK_HOME || wp == VK_END) moveCaret(hwnd, wp);
      if (wp == VK_DELETE && !(style & ES_READONLY)) {
        Edit e = editOf(hwnd);
        if (e.selStart == e.selEnd) {
          // Delete selects the unit after the insertion point and stores that for
          // replaceSelection. At the end of the text the selection stays empty, and
          // replaceSelection returns without notifying.
          e.selEnd = std::min<DWORD>(e.selEnd + 1, static_cast<DWORD>(textOf(hwnd).size()));
          storeEdit(hwnd, e);
        }
        replaceSelection(hwnd, u"", true, true);
      }
      return 0;
    case WM_LBUTTONDOWN: {
      // Taking the focus runs WM_SETFOCUS, whose refresh stores a new view, so the state is read
      // only afterwards.
      SetFocus(hwnd);
      Edit e = editOf(hwnd);
      e.selStart = e.selEnd =
          positionAt(hwnd, POINT{static_cast<SHORT>(LOWORD(lp)), static_cast<SHORT>(HIWORD(lp))});
      storeEdit(hwnd, e);
      return 0;
    }
    case WM_SETFOCUS: {
      // The edit owns the thread's caret while it has the focus.
      const Measure m(hwnd);
      // The caret has to exist before refreshEdit can place it, and it stays hidden until
      // ShowCaret, so it first appears at the right spot.
      CreateCaret(hwnd, nullptr, 1, m.height());
      refreshEdit(hwnd);
      ShowCaret(hwnd);
      commandNotify(hwnd, EN_SETFOCUS);
      return 0;
    }
    case WM_KILLFOCUS:
      DestroyCaret();
      // Without ES_NOHIDESEL the selection is shown only with the focus, so losing it changes the
      // picture.
      InvalidateRect(hwnd, nullptr, TRUE);
      commandNotify(hwnd, EN_KILLFOCUS);
      return 0;
    case WM_NCDESTROY: {
      EditLock lock(editsMutex);
      // Otherwise a later window given the same handle value would start with this one's limit,
      // undo text and selection. Leaving the case releases the lock before DefWindowProcW runs.
      edits.erase(hwnd);
      break;
    }
    default:
      break;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace

// Adds both classes to the given state, each with an atom of its own. The static asks for extra
// bytes to hold its image handle; the edit asks for none, as its state is in the edits map.
// CS_DBLCLKS is what makes WM_LBUTTONDBLCLK, and so STN_DBLCLK, arrive at all.
void registerTextControlClasses(State& s) {
  const struct {
    const char16_t* name;
    WNDPROC proc;
    UINT style;
    int extra;
  } classes[] = {{u"Static", staticProc, CS_DBLCLKS | CS_PARENTDC | CS_GLOBALCLASS, sizeof(LONG_PTR)},
                 {u"Edit", editProc, CS_DBLCLKS | CS_PARENTDC | CS_GLOBALCLASS, 0}};
  for (const auto& k : classes) {
    auto c = std::make_shared<WindowClass>();
    c->name = k.name;
    c->atom = s.nextAtom++;
    c->style = k.style;
    c->proc = k.proc;
    c->unicode = true;
    c->windowExtra = k.extra;
    c->system = true;
    s.classes.push_back(c);
    s.procForms[k.proc] = true;
  }
}

}  // namespace zun::user
