// The system classes "listbox" and "combobox". Both keep a list of items
// (UTF-16 text and a data word) in a table beside the window; a combo box
// adds its edit text and its drop-down state. The user's selection (mouse
// clicks on the list, arrow keys) notifies the parent; selections made by
// messages do not, as on Windows.
#include <algorithm>

#include "internal.h"

namespace zun::user {

namespace {

struct Item {
  std::u16string text;
  LONG_PTR data = 0;
  bool selected = false;  // multiple-selection list boxes
};

struct List {
  std::vector<Item> items;
  int current = -1;
  int top = 0;
  // Combo boxes.
  std::u16string edit;
  bool dropped = false;
  UINT limit = 0;
  // List boxes made with WS_VSCROLL: the bar shows when the rows do not fit.
  bool wantsBar = false;
  // Combo boxes: the drop button held down, the list's height when dropped.
  bool buttonPressed = false;
  int dropHeight = 0;
  HWND editWnd = nullptr;  // CBS_DROPDOWN and CBS_SIMPLE: the edit field
  HWND dropWnd = nullptr;  // the dropped list, made at the first drop
  int dropTop = 0;         // the dropped list's first row
  bool settingText = false;
};

std::mutex listsMutex;
std::map<HWND, List> lists;

using ListLock = std::lock_guard<std::mutex>;

bool equalNoCase(const std::u16string& a, const std::u16string& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                            [](char16_t x, char16_t y) { return foldCase(x) == foldCase(y); });
}

bool startsNoCase(const std::u16string& text, const std::u16string& prefix) {
  return text.size() >= prefix.size() && equalNoCase(text.substr(0, prefix.size()), prefix);
}

bool lessNoCase(const std::u16string& a, const std::u16string& b) {
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                      [](char16_t x, char16_t y) { return foldCase(x) < foldCase(y); });
}

std::u16string textArg(LPARAM lp) { return wideFromPointer(reinterpret_cast<const WCHAR*>(lp)); }

// Finds the first item after start (wrapping, -1: from the top) whose text
// equals or begins with the text, without regard to case.
LRESULT findItem(const List& l, WPARAM start, const std::u16string& text, bool exact) {
  const int n = static_cast<int>(l.items.size());
  if (n == 0) return LB_ERR;
  const int from = static_cast<int>(static_cast<LONG_PTR>(start));
  const int first = (from < -1 || from >= n) ? 0 : from + 1;
  for (int k = 0; k < n; ++k) {
    const int i = (first + k) % n;
    const auto& t = l.items[static_cast<size_t>(i)].text;
    if (exact ? equalNoCase(t, text) : startsNoCase(t, text)) return i;
  }
  return LB_ERR;
}

LRESULT insertItem(List& l, int at, const std::u16string& text, bool sorted) {
  if (sorted) {
    const auto pos = std::upper_bound(l.items.begin(), l.items.end(), text,
                                      [](const std::u16string& t, const Item& i) { return lessNoCase(t, i.text); });
    at = static_cast<int>(pos - l.items.begin());
  } else if (at < 0 || at > static_cast<int>(l.items.size())) {
    if (at != -1) return LB_ERR;
    at = static_cast<int>(l.items.size());
  }
  l.items.insert(l.items.begin() + at, Item{text, 0, false});
  if (l.current >= at) ++l.current;
  return at;
}

LRESULT deleteItem(List& l, WPARAM index) {
  if (index >= l.items.size()) return LB_ERR;
  l.items.erase(l.items.begin() + static_cast<std::ptrdiff_t>(index));
  if (l.current == static_cast<int>(index)) {
    l.current = -1;
  } else if (l.current > static_cast<int>(index)) {
    --l.current;
  }
  return static_cast<LRESULT>(l.items.size());
}

LRESULT copyText(const List& l, WPARAM index, LPARAM buffer) {
  if (index >= l.items.size()) return LB_ERR;
  const auto& t = l.items[index].text;
  if (buffer) {
    auto* out = reinterpret_cast<char16_t*>(buffer);
    std::copy(t.begin(), t.end(), out);
    out[t.size()] = 0;
  }
  return static_cast<LRESULT>(t.size());
}

// The messages both classes answer the same way, with the combo box's
// numbers mapped onto the list box's. Returns nullopt for others.
std::optional<LRESULT> listMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, bool sorted, bool multiple) {
  ListLock lock(listsMutex);
  List& l = lists[hwnd];
  switch (msg) {
    case LB_ADDSTRING:
      return insertItem(l, -1, textArg(lp), sorted);
    case LB_INSERTSTRING:
      return insertItem(l, static_cast<int>(static_cast<LONG_PTR>(wp)), textArg(lp), false);
    case LB_DELETESTRING:
      return deleteItem(l, wp);
    case LB_RESETCONTENT:
      l.items.clear();
      l.current = -1;
      l.top = 0;
      return 0;
    case LB_GETCOUNT:
      return static_cast<LRESULT>(l.items.size());
    case LB_GETTEXT:
      return copyText(l, wp, lp);
    case LB_GETTEXTLEN:
      return copyText(l, wp, 0);
    case LB_GETCURSEL:
      return l.current;
    case LB_SETCURSEL:
      if (multiple) return LB_ERR;
      if (static_cast<LONG_PTR>(wp) == -1) {
        l.current = -1;
        return LB_ERR;
      }
      if (wp >= l.items.size()) return LB_ERR;
      l.current = static_cast<int>(wp);
      return l.current;
    case LB_FINDSTRING:
    case LB_FINDSTRINGEXACT:
      return findItem(l, wp, textArg(lp), msg == LB_FINDSTRINGEXACT);
    case LB_SELECTSTRING: {
      const LRESULT i = findItem(l, wp, textArg(lp), false);
      if (i != LB_ERR && !multiple) l.current = static_cast<int>(i);
      return i;
    }
    case LB_GETITEMDATA:
      return wp < l.items.size() ? l.items[wp].data : LB_ERR;
    case LB_SETITEMDATA:
      if (wp >= l.items.size()) return LB_ERR;
      l.items[wp].data = lp;
      return 0;
    case LB_GETTOPINDEX:
      return l.top;
    case LB_SETTOPINDEX:
      if (wp >= l.items.size() && !(wp == 0 && l.items.empty())) return LB_ERR;
      l.top = static_cast<int>(wp);
      return 0;
    case LB_GETSEL:
      if (wp >= l.items.size()) return LB_ERR;
      return multiple ? l.items[wp].selected : static_cast<int>(wp) == l.current;
    case LB_SETSEL: {
      if (!multiple) return LB_ERR;
      const int index = static_cast<int>(static_cast<LONG_PTR>(lp));
      if (index == -1) {
        for (Item& i : l.items) i.selected = wp != 0;
        return 0;
      }
      if (index < 0 || index >= static_cast<int>(l.items.size())) return LB_ERR;
      l.items[static_cast<size_t>(index)].selected = wp != 0;
      l.current = index;
      return 0;
    }
    case LB_GETSELCOUNT:
      if (!multiple) return LB_ERR;
      return std::count_if(l.items.begin(), l.items.end(), [](const Item& i) { return i.selected; });
    case LB_GETSELITEMS: {
      if (!multiple) return LB_ERR;
      auto* out = reinterpret_cast<int*>(lp);
      LRESULT n = 0;
      for (size_t i = 0; i < l.items.size() && static_cast<WPARAM>(n) < wp; ++i) {
        if (l.items[i].selected) out[n++] = static_cast<int>(i);
      }
      return n;
    }
    default:
      return std::nullopt;
  }
}

// The user's choice of an item: a click or an arrow key.
void userSelects(HWND hwnd, int index, int notifyCode, bool multiple) {
  {
    ListLock lock(listsMutex);
    List& l = lists[hwnd];
    if (index < 0 || index >= static_cast<int>(l.items.size())) return;
    if (multiple) {
      l.items[static_cast<size_t>(index)].selected = !l.items[static_cast<size_t>(index)].selected;
    } else if (l.current == index) {
      return;
    }
    l.current = index;
  }
  InvalidateRect(hwnd, nullptr, TRUE);
  if (notifyCode >= 0) commandNotify(hwnd, notifyCode);
}


int currentOf(HWND hwnd) {
  ListLock lock(listsMutex);
  return lists[hwnd].current;
}

int countOf(HWND hwnd) {
  ListLock lock(listsMutex);
  return static_cast<int>(lists[hwnd].items.size());
}

int topOf(HWND hwnd) {
  ListLock lock(listsMutex);
  return lists[hwnd].top;
}

List snapshotOf(HWND hwnd) {
  ListLock lock(listsMutex);
  return lists[hwnd];
}

int visibleRows(HWND hwnd) {
  RECT r{};
  GetClientRect(hwnd, &r);
  return std::max(1, static_cast<int>(r.bottom) / listBoxItemHeight());
}

// The rows of a list from its top index in the item height, the selected
// ones on the highlight colours, the focus mark round the current row
// while the list has the focus. Shared by list boxes and dropped lists.
void paintRows(HWND hwnd, HDC dc, const RECT& r, const List& l, bool multiple, bool focused) {
  HBRUSH background = controlColours(hwnd, dc, WM_CTLCOLORLISTBOX);
  FillRect(dc, &r, background);
  const COLORREF ink = IsWindowEnabled(hwnd) ? GetTextColor(dc) : GetSysColor(COLOR_GRAYTEXT);
  for (int i = std::max(0, l.top); i < static_cast<int>(l.items.size()); ++i) {
    const int y = (i - l.top) * listBoxItemHeight();
    if (y >= r.bottom) break;
    const RECT row{r.left, y, r.right, y + listBoxItemHeight()};
    const Item& item = l.items[static_cast<size_t>(i)];
    const bool selected = multiple ? item.selected : i == l.current;
    if (selected) FillRect(dc, &row, GetSysColorBrush(COLOR_HIGHLIGHT));
    const RECT label{row.left + 2, row.top, row.right - 2, row.bottom};
    drawTextIn(dc, item.text, label, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX,
               selected ? GetSysColor(COLOR_HIGHLIGHTTEXT) : ink);
    if (focused && i == l.current) drawFocusMark(dc, row);
  }
}

// The vertical bar of a list box that asked for one: as many rows as
// there are items, a page of the rows that fit. The bar stays (with
// nothing to scroll while every row fits), so the style keeps WS_VSCROLL
// as the template wrote it.
void updateListBar(HWND hwnd) {
  const List l = snapshotOf(hwnd);
  if (!l.wantsBar) return;
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
  si.nMin = 0;
  si.nMax = std::max(0, static_cast<int>(l.items.size()) - 1);
  si.nPage = static_cast<UINT>(visibleRows(hwnd));
  si.nPos = l.top;
  SetScrollInfo(hwnd, SB_VERT, &si, TRUE);
}

void setTop(HWND hwnd, int top) {
  const int rows = visibleRows(hwnd);
  {
    ListLock lock(listsMutex);
    List& l = lists[hwnd];
    l.top = std::clamp(top, 0, std::max(0, static_cast<int>(l.items.size()) - rows));
  }
  updateListBar(hwnd);
  InvalidateRect(hwnd, nullptr, TRUE);
}

// The current row scrolls into view.
void showCurrentRow(HWND hwnd) {
  const List l = snapshotOf(hwnd);
  const int rows = visibleRows(hwnd);
  if (l.current < 0) return;
  if (l.current < l.top) setTop(hwnd, l.current);
  if (l.current >= l.top + rows) setTop(hwnd, l.current - rows + 1);
}

void scrollList(HWND hwnd, WPARAM wp) {
  const int top = snapshotOf(hwnd).top, rows = visibleRows(hwnd);
  switch (LOWORD(wp)) {
    case SB_LINEUP: setTop(hwnd, top - 1); break;
    case SB_LINEDOWN: setTop(hwnd, top + 1); break;
    case SB_PAGEUP: setTop(hwnd, top - rows); break;
    case SB_PAGEDOWN: setTop(hwnd, top + rows); break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: setTop(hwnd, static_cast<SHORT>(HIWORD(wp))); break;
    default: break;
  }
}

// List messages after which the rows shown change.
bool changesRows(UINT msg) {
  switch (msg) {
    case LB_ADDSTRING: case LB_INSERTSTRING: case LB_DELETESTRING: case LB_RESETCONTENT: case LB_SETCURSEL:
    case LB_SELECTSTRING: case LB_SETTOPINDEX: case LB_SETSEL:
      return true;
    default:
      return false;
  }
}

void forget(HWND hwnd) {
  ListLock lock(listsMutex);
  lists.erase(hwnd);
}

LRESULT CALLBACK listBoxProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  const DWORD style = styleOf(hwnd);
  const bool multiple = (style & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL)) != 0;
  const bool notify = (style & LBS_NOTIFY) != 0;
  if (auto r = listMessage(hwnd, msg, wp, lp, (style & LBS_SORT) != 0, multiple)) {
    if (changesRows(msg)) {
      updateListBar(hwnd);
      InvalidateRect(hwnd, nullptr, TRUE);
    }
    return *r;
  }
  if (auto r = controlFontMessage(hwnd, msg, wp, lp)) return *r;
  switch (msg) {
    case WM_CREATE: {
      ListLock lock(listsMutex);
      lists[hwnd].wantsBar = (style & WS_VSCROLL) != 0;
      break;
    }
    case WM_PAINT: {
      const List l = snapshotOf(hwnd);
      const bool focused = GetFocus() == hwnd;
      paintControl(hwnd, [&](HDC dc, const RECT& r) { paintRows(hwnd, dc, r, l, multiple, focused); });
      return 0;
    }
    case WM_VSCROLL:
      scrollList(hwnd, wp);
      return 0;
    case WM_SIZE:
      updateListBar(hwnd);
      break;
    case WM_ENABLE:
      InvalidateRect(hwnd, nullptr, TRUE);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
      SetFocus(hwnd);
      const int y = static_cast<SHORT>(HIWORD(lp));
      const int index = topOf(hwnd) + y / listBoxItemHeight();
      if (style & LBS_NOSEL) return 0;
      userSelects(hwnd, index, notify ? LBN_SELCHANGE : -1, multiple);
      if (msg == WM_LBUTTONDBLCLK && notify) commandNotify(hwnd, LBN_DBLCLK);
      return 0;
    }
    case WM_KEYDOWN: {
      const int current = currentOf(hwnd);
      const int count = countOf(hwnd);
      int next = current;
      if (wp == VK_DOWN) next = std::min(current + 1, count - 1);
      if (wp == VK_UP) next = current <= 0 ? 0 : current - 1;
      if (wp == VK_HOME) next = 0;
      if (wp == VK_END) next = count - 1;
      if (next != current && !(style & LBS_NOSEL)) {
        userSelects(hwnd, next, notify ? LBN_SELCHANGE : -1, multiple);
        showCurrentRow(hwnd);
      }
      return 0;
    }
    case WM_SETFOCUS:
      InvalidateRect(hwnd, nullptr, TRUE);
      if (notify) commandNotify(hwnd, LBN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      InvalidateRect(hwnd, nullptr, TRUE);
      if (notify) commandNotify(hwnd, LBN_KILLFOCUS);
      return 0;
    case WM_NCDESTROY:
      forget(hwnd);
      break;
    default:
      break;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

// The combo box's numbers for the list messages it shares.
UINT asListMessage(UINT msg) {
  switch (msg) {
    case CB_ADDSTRING: return LB_ADDSTRING;
    case CB_INSERTSTRING: return LB_INSERTSTRING;
    case CB_DELETESTRING: return LB_DELETESTRING;
    case CB_RESETCONTENT: return LB_RESETCONTENT;
    case CB_GETCOUNT: return LB_GETCOUNT;
    case CB_GETLBTEXT: return LB_GETTEXT;
    case CB_GETLBTEXTLEN: return LB_GETTEXTLEN;
    case CB_GETCURSEL: return LB_GETCURSEL;
    case CB_FINDSTRING: return LB_FINDSTRING;
    case CB_FINDSTRINGEXACT: return LB_FINDSTRINGEXACT;
    case CB_GETITEMDATA: return LB_GETITEMDATA;
    case CB_SETITEMDATA: return LB_SETITEMDATA;
    default: return 0;
  }
}

// ---- combo boxes ---------------------------------------------------------------

// The id of an editable combo box's edit field.
constexpr int kEditId = 1001;
constexpr int kFieldPadding = 8;

bool isEditable(HWND hwnd) { return (styleOf(hwnd) & 3) != CBS_DROPDOWNLIST; }
bool isSimple(HWND hwnd) { return (styleOf(hwnd) & 3) == CBS_SIMPLE; }

HWND editOfBox(HWND hwnd) {
  ListLock lock(listsMutex);
  auto it = lists.find(hwnd);
  return it == lists.end() ? nullptr : it->second.editWnd;
}

// The text of the box: its edit field's, or a drop-down list's current item.
std::u16string boxText(HWND hwnd) {
  if (HWND edit = editOfBox(hwnd)) {
    const int n = GetWindowTextLengthW(edit);
    std::u16string t(static_cast<size_t>(n) + 1, u'\0');
    t.resize(static_cast<size_t>(GetWindowTextW(edit, reinterpret_cast<LPWSTR>(t.data()), n + 1)));
    return t;
  }
  return snapshotOf(hwnd).edit;
}

// Puts text into the edit field, all of it selected, as the box itself
// (the field's notices are not the user's typing).
void setFieldText(HWND hwnd, const std::u16string& text) {
  HWND edit = editOfBox(hwnd);
  if (!edit) return;
  {
    ListLock lock(listsMutex);
    lists[hwnd].settingText = true;
  }
  SetWindowTextW(edit, reinterpret_cast<LPCWSTR>(text.c_str()));
  SendMessageW(edit, EM_SETSEL, 0, -1);
  ListLock lock(listsMutex);
  lists[hwnd].settingText = false;
}

// The edit text follows the current item.
void showCurrent(HWND hwnd) {
  std::u16string text;
  {
    ListLock lock(listsMutex);
    List& l = lists[hwnd];
    l.edit = l.current >= 0 ? l.items[static_cast<size_t>(l.current)].text : std::u16string();
    text = l.edit;
  }
  setFieldText(hwnd, text);
}

void invalidateDropped(HWND hwnd) {
  const List l = snapshotOf(hwnd);
  if (l.dropWnd) InvalidateRect(l.dropWnd, nullptr, TRUE);
}

// The dropped list's first row keeps the current item in view.
void dropTopFollowsCurrent(HWND hwnd) {
  HWND drop = snapshotOf(hwnd).dropWnd;
  const int rows = drop ? visibleRows(drop) : 1;
  ListLock lock(listsMutex);
  List& l = lists[hwnd];
  if (l.current >= 0 && l.current < l.dropTop) l.dropTop = l.current;
  if (l.current >= l.dropTop + rows) l.dropTop = l.current - rows + 1;
  l.dropTop = std::clamp(l.dropTop, 0, std::max(0, static_cast<int>(l.items.size()) - rows));
}

void comboSelects(HWND hwnd, int index) {
  {
    ListLock lock(listsMutex);
    List& l = lists[hwnd];
    if (index < 0 || index >= static_cast<int>(l.items.size()) || index == l.current) return;
    l.current = index;
  }
  showCurrent(hwnd);
  dropTopFollowsCurrent(hwnd);
  InvalidateRect(hwnd, nullptr, TRUE);
  invalidateDropped(hwnd);
  commandNotify(hwnd, CBN_SELCHANGE);
}

// The closed box: a field one line of the font high (the window's height
// from the template is the list's when dropped).
int fieldHeight(HWND hwnd) { return textExtentIn(hwnd, u"Ag").cy + kFieldPadding; }

// The drop button at the right of the field (none in a simple box).
RECT dropButtonRect(HWND hwnd) {
  RECT r{};
  GetClientRect(hwnd, &r);
  if (isSimple(hwnd)) return RECT{r.right - 2, r.top + 2, r.right - 2, r.top + 2};
  const int width = GetSystemMetrics(SM_CXVSCROLL);
  return RECT{std::max<LONG>(r.left + 2, r.right - 2 - width), r.top + 2, r.right - 2, r.bottom - 2};
}

// The field inside the sunken edge, left of the drop button.
RECT fieldRect(HWND hwnd) {
  RECT r{};
  GetClientRect(hwnd, &r);
  const RECT button = dropButtonRect(hwnd);
  const LONG bottom = isSimple(hwnd) ? std::min<LONG>(r.bottom, fieldHeight(hwnd)) : r.bottom;
  return RECT{r.left + 2, r.top + 2, button.left, bottom - 2};
}

// The closed box takes the field's height; the edit field lies in it.
void fitField(HWND hwnd) {
  if (!isSimple(hwnd)) {
    RECT r{};
    GetWindowRect(hwnd, &r);
    SetWindowPos(hwnd, nullptr, 0, 0, r.right - r.left, fieldHeight(hwnd),
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (HWND edit = editOfBox(hwnd)) {
    const RECT f = fieldRect(hwnd);
    MoveWindow(edit, f.left + 1, f.top + 1, f.right - f.left - 2, f.bottom - f.top - 2, TRUE);
  }
}

// A simple box's list: the rows below its field.
RECT simpleListRect(HWND hwnd) {
  RECT r{};
  GetClientRect(hwnd, &r);
  return RECT{r.left, std::min<LONG>(r.bottom, fieldHeight(hwnd)), r.right, r.bottom};
}

// The closed box: the sunken field with the current text (on the
// highlight colours while a drop-down list has the focus) and the drop
// button, pushed while held. An editable box's edit field lies over the
// text; a simple box shows its rows below.
void paintCombo(HWND hwnd, HDC dc, const RECT& r) {
  const List l = snapshotOf(hwnd);
  const bool enabled = IsWindowEnabled(hwnd);
  HBRUSH background = controlColours(hwnd, dc, enabled ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC);
  FillRect(dc, &r, background);
  RECT box = r;
  if (isSimple(hwnd)) {
    const RECT list = simpleListRect(hwnd);
    box.bottom = list.top;
    const int saved = SaveDC(dc);
    SetViewportOrgEx(dc, list.left, list.top, nullptr);
    paintRows(hwnd, dc, RECT{0, 0, list.right - list.left, list.bottom - list.top}, l, false, false);
    RestoreDC(dc, saved);
  }
  drawEdge3D(dc, box, true);
  const RECT inner{box.left + 1, box.top + 1, box.right - 1, box.bottom - 1};
  fillColour(dc, RECT{inner.left, inner.top, inner.right, inner.top + 1}, GetSysColor(COLOR_WINDOWFRAME));
  fillColour(dc, RECT{inner.left, inner.top, inner.left + 1, inner.bottom}, GetSysColor(COLOR_WINDOWFRAME));
  if (!isSimple(hwnd)) drawArrowButton(dc, dropButtonRect(hwnd), 1, l.buttonPressed, !enabled);
  if (isEditable(hwnd)) return;
  RECT field = fieldRect(hwnd);
  COLORREF ink = enabled ? GetTextColor(dc) : GetSysColor(COLOR_GRAYTEXT);
  if (GetFocus() == hwnd && !l.dropped) {
    const RECT band{field.left + 1, field.top + 1, field.right - 1, field.bottom - 1};
    FillRect(dc, &band, GetSysColorBrush(COLOR_HIGHLIGHT));
    ink = GetSysColor(COLOR_HIGHLIGHTTEXT);
    drawFocusMark(dc, band);
  }
  field.left += 3;
  drawTextIn(dc, l.edit, field, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX, ink);
}

void setButtonPressed(HWND hwnd, bool pressed) {
  {
    ListLock lock(listsMutex);
    List& l = lists[hwnd];
    if (l.buttonPressed == pressed) return;
    l.buttonPressed = pressed;
  }
  InvalidateRect(hwnd, nullptr, FALSE);
}

// ---- the dropped list ("ComboLBox") ---------------------------------------------

HWND boxOfDropped(HWND drop) { return reinterpret_cast<HWND>(GetWindowLongPtrW(drop, 0)); }

HWND makeDropped(HWND hwnd) {
  HWND top = GetAncestor(hwnd, GA_ROOT);
  HWND drop = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, u"ComboLBox", u"", WS_POPUP | WS_BORDER, 0, 0, 10, 10,
                              top, nullptr, nullptr, nullptr);
  if (!drop) return nullptr;
  SetWindowLongPtrW(drop, 0, reinterpret_cast<LONG_PTR>(hwnd));
  ListLock lock(listsMutex);
  lists[hwnd].dropWnd = drop;
  return drop;
}

// Below the box (above it when the screen's bottom is too near), as wide
// as the box, as high as its rows within the drop height of the template.
void placeDropped(HWND hwnd, HWND drop) {
  const List l = snapshotOf(hwnd);
  RECT box{};
  GetWindowRect(hwnd, &box);
  const int border = 2;
  const int rows = std::max(1, static_cast<int>(l.items.size()));
  const int room = std::max(listBoxItemHeight(), l.dropHeight - (box.bottom - box.top));
  const int height = std::min(rows * listBoxItemHeight(), room - room % listBoxItemHeight()) + border;
  int y = box.bottom;
  if (y + height > GetSystemMetrics(SM_CYSCREEN) && box.top - height >= 0) y = box.top - height;
  SetWindowPos(drop, HWND_TOPMOST, box.left, y, box.right - box.left, height, SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

void setDropped(HWND hwnd, bool dropped) {
  if (isSimple(hwnd)) return;
  bool changed = false;
  {
    ListLock lock(listsMutex);
    List& l = lists[hwnd];
    changed = l.dropped != dropped;
    l.dropped = dropped;
  }
  if (!changed) return;
  if (dropped) {
    commandNotify(hwnd, CBN_DROPDOWN);
    HWND drop = snapshotOf(hwnd).dropWnd;
    if (!drop) drop = makeDropped(hwnd);
    if (!drop) return;
    placeDropped(hwnd, drop);
    dropTopFollowsCurrent(hwnd);
    InvalidateRect(drop, nullptr, TRUE);
    // The list takes the mouse: a press outside it closes it.
    SetCapture(drop);
  } else {
    HWND drop = snapshotOf(hwnd).dropWnd;
    if (drop) {
      if (GetCapture() == drop) ReleaseCapture();
      ShowWindow(drop, SW_HIDE);
    }
    commandNotify(hwnd, CBN_CLOSEUP);
  }
  InvalidateRect(hwnd, nullptr, FALSE);
}

LRESULT CALLBACK droppedProc(HWND drop, UINT msg, WPARAM wp, LPARAM lp) {
  HWND box = boxOfDropped(drop);
  switch (msg) {
    case WM_PAINT: {
      List l = snapshotOf(box);
      l.top = l.dropTop;
      // The box's parent colours the rows, in the box's font.
      paintControl(drop, [&](HDC dc, const RECT& r) { paintRows(box, dc, r, l, false, false); });
      return 0;
    }
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;
    case WM_LBUTTONDOWN: {
      RECT client{};
      GetClientRect(drop, &client);
      const POINT pt{static_cast<SHORT>(LOWORD(lp)), static_cast<SHORT>(HIWORD(lp))};
      if (!PtInRect(&client, pt)) setDropped(box, false);  // outside: closed without a change
      return 0;
    }
    case WM_LBUTTONUP: {
      // A release on a row chooses it; the release of the press that
      // opened the list (on the box) is not one.
      setButtonPressed(box, false);
      RECT client{};
      GetClientRect(drop, &client);
      const POINT pt{static_cast<SHORT>(LOWORD(lp)), static_cast<SHORT>(HIWORD(lp))};
      if (!PtInRect(&client, pt)) return 0;
      const int row = snapshotOf(box).dropTop + pt.y / listBoxItemHeight();
      if (row < static_cast<int>(snapshotOf(box).items.size())) {
        comboSelects(box, row);
        setDropped(box, false);
      }
      return 0;
    }
    case WM_CAPTURECHANGED:
      if (reinterpret_cast<HWND>(lp) != drop && IsWindow(box) && snapshotOf(box).dropped) setDropped(box, false);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(drop, msg, wp, lp);
}

// ---- the edit field -------------------------------------------------------------

WNDPROC editClassProcedure = nullptr;

// The box's own handling of its edit field: the keys that move and drop
// the list go to the box; while the list is down Enter and Escape close it.
LRESULT CALLBACK fieldProc(HWND edit, UINT msg, WPARAM wp, LPARAM lp) {
  HWND box = GetParent(edit);
  if (msg == WM_KEYDOWN && (wp == VK_UP || wp == VK_DOWN || wp == VK_F4 ||
                            ((wp == VK_RETURN || wp == VK_ESCAPE) && snapshotOf(box).dropped))) {
    return SendMessageW(box, WM_KEYDOWN, wp, lp);
  }
  if (msg == WM_CHAR && (wp == VK_RETURN || wp == VK_ESCAPE)) return 0;
  if (msg == WM_GETDLGCODE) {
    const LRESULT code = CallWindowProcW(editClassProcedure, edit, msg, wp, lp);
    return code | (snapshotOf(box).dropped ? DLGC_WANTALLKEYS : 0);
  }
  return CallWindowProcW(editClassProcedure, edit, msg, wp, lp);
}

void makeField(HWND hwnd) {
  const DWORD style = styleOf(hwnd);
  DWORD editStyle = WS_CHILD | WS_VISIBLE | ((style & CBS_AUTOHSCROLL) ? ES_AUTOHSCROLL : 0);
  if (style & CBS_UPPERCASE) editStyle |= ES_UPPERCASE;
  if (style & CBS_LOWERCASE) editStyle |= ES_LOWERCASE;
  const RECT f = fieldRect(hwnd);
  HWND edit = CreateWindowExW(0, u"Edit", u"", editStyle, f.left + 1, f.top + 1, f.right - f.left - 2,
                              f.bottom - f.top - 2, hwnd, reinterpret_cast<HMENU>(static_cast<LONG_PTR>(kEditId)),
                              nullptr, nullptr);
  if (!edit) return;
  editClassProcedure = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(edit, GWLP_WNDPROC));
  SetWindowLongPtrW(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(fieldProc));
  ListLock lock(listsMutex);
  lists[hwnd].editWnd = edit;
}

// The field's notices become the box's: typing gives CBN_EDITUPDATE and
// CBN_EDITCHANGE, unless the box itself put the text in.
void fieldNotice(HWND hwnd, int code) {
  if (snapshotOf(hwnd).settingText) return;
  if (code == EN_UPDATE) commandNotify(hwnd, CBN_EDITUPDATE);
  if (code == EN_CHANGE) commandNotify(hwnd, CBN_EDITCHANGE);
}

LRESULT comboMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

// Messages after which the closed box shows something else.
bool changesBox(UINT msg) {
  switch (msg) {
    case CB_SETCURSEL: case CB_SELECTSTRING: case CB_RESETCONTENT: case CB_DELETESTRING: case CB_ADDSTRING:
    case CB_INSERTSTRING: case WM_SETTEXT: case WM_CHAR: case WM_KEYDOWN: case WM_SETFOCUS: case WM_KILLFOCUS:
    case WM_ENABLE: case CB_SHOWDROPDOWN:
      return true;
    default:
      return false;
  }
}

LRESULT CALLBACK comboBoxProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  const LRESULT result = comboMessage(hwnd, msg, wp, lp);
  if (changesBox(msg) && IsWindow(hwnd)) {
    InvalidateRect(hwnd, nullptr, FALSE);
    invalidateDropped(hwnd);
  }
  return result;
}

// The text of a drop-down list: one of its items' only.
LRESULT setBoxText(HWND hwnd, const std::u16string& text) {
  HWND edit = editOfBox(hwnd);
  if (edit) {
    setFieldText(hwnd, text);
    return TRUE;
  }
  ListLock lock(listsMutex);
  List& l = lists[hwnd];
  const LRESULT i = findItem(l, static_cast<WPARAM>(-1), text, true);
  if (i == LB_ERR) return CB_ERR;
  l.current = static_cast<int>(i);
  l.edit = l.items[static_cast<size_t>(i)].text;
  return TRUE;
}

LRESULT comboMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  const DWORD style = styleOf(hwnd);
  const bool editable = isEditable(hwnd);
  if (UINT shared = asListMessage(msg)) {
    return *listMessage(hwnd, shared, wp, lp, (style & CBS_SORT) != 0, false);
  }
  if (msg == WM_SETFONT) {
    const LRESULT r = *controlFontMessage(hwnd, msg, wp, lp);
    if (HWND edit = editOfBox(hwnd)) SendMessageW(edit, WM_SETFONT, wp, lp);
    fitField(hwnd);
    return r;
  }
  if (auto r = controlFontMessage(hwnd, msg, wp, lp)) return *r;
  switch (msg) {
    case WM_CREATE: {
      const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lp);
      {
        ListLock lock(listsMutex);
        lists[hwnd].dropHeight = cs ? cs->cy : 0;
      }
      if (editable) makeField(hwnd);
      fitField(hwnd);
      return 0;
    }
    case WM_PAINT:
      paintControl(hwnd, [hwnd](HDC dc, const RECT& r) { paintCombo(hwnd, dc, r); });
      return 0;
    case WM_ENABLE:
      if (HWND edit = editOfBox(hwnd)) EnableWindow(edit, wp != 0);
      return 0;
    case WM_COMMAND:
      if (LOWORD(wp) == kEditId && reinterpret_cast<HWND>(lp) == editOfBox(hwnd)) fieldNotice(hwnd, HIWORD(wp));
      return 0;
    case CB_SETCURSEL: {
      const LRESULT r = *listMessage(hwnd, LB_SETCURSEL, wp, lp, false, false);
      showCurrent(hwnd);
      dropTopFollowsCurrent(hwnd);
      return r;
    }
    case CB_SELECTSTRING: {
      const LRESULT r = *listMessage(hwnd, LB_SELECTSTRING, wp, lp, false, false);
      if (r != CB_ERR) showCurrent(hwnd);
      return r;
    }
    case CB_SHOWDROPDOWN:
      setDropped(hwnd, wp != 0);
      return TRUE;
    case CB_GETDROPPEDSTATE:
      return snapshotOf(hwnd).dropped;
    case CB_LIMITTEXT:
      if (HWND edit = editOfBox(hwnd)) return SendMessageW(edit, EM_LIMITTEXT, wp, 0), TRUE;
      return editable ? TRUE : CB_ERR;
    case CB_GETEDITSEL: {
      HWND edit = editOfBox(hwnd);
      return edit ? SendMessageW(edit, EM_GETSEL, wp, lp) : CB_ERR;
    }
    case CB_SETEDITSEL: {
      HWND edit = editOfBox(hwnd);
      if (!edit) return CB_ERR;
      const SHORT start = static_cast<SHORT>(LOWORD(lp)), end = static_cast<SHORT>(HIWORD(lp));
      SendMessageW(edit, EM_SETSEL, static_cast<WPARAM>(static_cast<LONG_PTR>(start)), end);
      return TRUE;
    }
    case WM_SETTEXT:
      return setBoxText(hwnd, textArg(lp));
    case WM_GETTEXT: {
      const std::u16string t = boxText(hwnd);
      if (wp == 0) return 0;
      const size_t n = std::min(t.size(), static_cast<size_t>(wp - 1));
      auto* out = reinterpret_cast<char16_t*>(lp);
      std::copy(t.begin(), t.begin() + static_cast<std::ptrdiff_t>(n), out);
      out[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(boxText(hwnd).size());
    case WM_CHAR:
      // Characters typed at the box go into its field.
      if (HWND edit = editOfBox(hwnd)) return SendMessageW(edit, WM_CHAR, wp, lp);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS | DLGC_WANTCHARS | (editable ? DLGC_HASSETSEL : 0) |
             (snapshotOf(hwnd).dropped ? DLGC_WANTALLKEYS : 0);
    case WM_KEYDOWN: {
      const List l = snapshotOf(hwnd);
      if (wp == VK_DOWN) comboSelects(hwnd, l.current + 1);
      if (wp == VK_UP && l.current > 0) comboSelects(hwnd, l.current - 1);
      if (wp == VK_F4) setDropped(hwnd, !l.dropped);
      if ((wp == VK_RETURN || wp == VK_ESCAPE) && l.dropped) setDropped(hwnd, false);
      return 0;
    }
    case WM_LBUTTONDOWN:
      SetFocus(hwnd);
      if (isSimple(hwnd)) {
        // A press on a simple box's rows chooses one.
        const int y = static_cast<SHORT>(HIWORD(lp)) - static_cast<int>(simpleListRect(hwnd).top);
        if (y >= 0) comboSelects(hwnd, snapshotOf(hwnd).top + y / listBoxItemHeight());
        return 0;
      }
      SetCapture(hwnd);
      setButtonPressed(hwnd, true);
      return SendMessageW(hwnd, WM_KEYDOWN, VK_F4, 0);
    case WM_LBUTTONUP:
      if (GetCapture() == hwnd) ReleaseCapture();
      setButtonPressed(hwnd, false);
      return 0;
    case WM_CAPTURECHANGED:
      // The button stays down while the list it dropped holds the mouse.
      if (reinterpret_cast<HWND>(lp) != snapshotOf(hwnd).dropWnd || !reinterpret_cast<HWND>(lp))
        setButtonPressed(hwnd, false);
      return 0;
    case WM_KILLFOCUS:
      // The focus moving into the box's own field keeps the list down.
      if (reinterpret_cast<HWND>(wp) && reinterpret_cast<HWND>(wp) == editOfBox(hwnd)) return 0;
      setDropped(hwnd, false);
      commandNotify(hwnd, CBN_KILLFOCUS);
      return 0;
    case WM_SETFOCUS:
      if (HWND edit = editOfBox(hwnd)) {
        SetFocus(edit);
        SendMessageW(edit, EM_SETSEL, 0, -1);
      }
      commandNotify(hwnd, CBN_SETFOCUS);
      return 0;
    case WM_DESTROY:
      if (HWND drop = snapshotOf(hwnd).dropWnd) DestroyWindow(drop);
      break;
    case WM_NCDESTROY:
      forget(hwnd);
      break;
    default:
      break;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace

int listBoxItemHeight() { return 16; }

void registerListClasses(State& s) {
  const struct {
    const char16_t* name;
    WNDPROC proc;
    int extra;
  } classes[] = {{u"ListBox", listBoxProc, 0}, {u"ComboBox", comboBoxProc, 0},
                 {u"ComboLBox", droppedProc, sizeof(LONG_PTR)}};
  for (const auto& [name, proc, extra] : classes) {
    auto c = std::make_shared<WindowClass>();
    c->name = name;
    c->atom = s.nextAtom++;
    c->style = CS_DBLCLKS | CS_PARENTDC | CS_GLOBALCLASS;
    c->proc = proc;
    c->windowExtra = extra;
    c->unicode = true;
    c->system = true;
    s.classes.push_back(c);
    s.procForms[proc] = true;
  }
}

bool isListStringMessage(HWND hwnd, UINT msg) {
  if (msg == EM_REPLACESEL) {
    Lock lock(state().mutex);
    Window* w = findWindowQuiet(hwnd);
    return w && w->cls->system && upperAscii(w->cls->name) == u"EDIT";
  }
  switch (msg) {
    case LB_ADDSTRING: case LB_INSERTSTRING: case LB_SELECTSTRING: case LB_FINDSTRING: case LB_FINDSTRINGEXACT:
    case LB_GETTEXT: case LB_GETTEXTLEN: case CB_ADDSTRING: case CB_INSERTSTRING: case CB_FINDSTRING:
    case CB_SELECTSTRING: case CB_FINDSTRINGEXACT: case CB_GETLBTEXT: case CB_GETLBTEXTLEN:
      break;
    default:
      return false;
  }
  Lock lock(state().mutex);
  Window* w = findWindowQuiet(hwnd);
  if (!w || !w->cls->system) return false;
  const std::u16string name = upperAscii(w->cls->name);
  const bool listBox = name == u"LISTBOX" && msg >= LB_ADDSTRING;
  const bool comboBox = name == u"COMBOBOX" && msg < LB_ADDSTRING;
  // Owner-drawn lists without strings keep data words, not texts.
  const DWORD ownerDraw = listBox ? (LBS_OWNERDRAWFIXED | LBS_OWNERDRAWVARIABLE)
                                  : (CBS_OWNERDRAWFIXED | CBS_OWNERDRAWVARIABLE);
  const DWORD hasStrings = listBox ? LBS_HASSTRINGS : CBS_HASSTRINGS;
  if ((w->style & ownerDraw) && !(w->style & hasStrings)) return false;
  return listBox || comboBox;
}

}  // namespace zun::user
