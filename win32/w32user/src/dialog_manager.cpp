// The dialog manager: dialog templates read into windows and controls, the
// dialog class and its default procedure, and modal dialogs answered from
// the test API or the settings (see dialogs.h).
#include <strings.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <deque>

#include "internal.h"

namespace zun::user {

namespace {

constexpr const char* kSettingsKey = "Software\\ZUN\\Layer\\Dialogs";
constexpr DWORD kDialogEvent = 2002;
// The control classes a template names by number.
constexpr const char16_t* kAtomClasses[] = {u"Button", u"Edit", u"Static", u"ListBox", u"ScrollBar", u"ComboBox"};
// Extra words of the dialog class: the message result, the procedure, the
// user word, then the manager's own: the ended flag and the result.
constexpr int kEndedSlot = 24;
constexpr int kResultSlot = 32;
constexpr int kDefaultIdSlot = 40;
constexpr int kBaseUnitsSlot = 48;  // the template font's base units, for MapDialogRect
constexpr int kFontSlot = 56;       // the template's font, which the dialog's controls draw in
constexpr int kDialogExtra = 64;

struct TestAnswer {
  bool anyKey;
  std::string key;
  std::string answer;
};

std::mutex answersMutex;
std::deque<TestAnswer> testAnswers;

// ---- templates -------------------------------------------------------------

struct Reader {
  const BYTE* at;
  const BYTE* end;
  bool ok = true;
  template <class T>
  T take() {
    T v{};
    if (end - at < static_cast<std::ptrdiff_t>(sizeof(T))) {
      ok = false;
      return v;
    }
    memcpy(&v, at, sizeof(T));
    at += sizeof(T);
    return v;
  }
  std::u16string text() {
    std::u16string s;
    for (;;) {
      const char16_t c = take<char16_t>();
      if (!ok || c == 0) return s;
      s.push_back(c);
    }
  }
  // A text, or 0xFFFF and a number.
  std::pair<std::u16string, WORD> textOrNumber() {
    if (end - at >= 2 && at[0] == 0xFF && at[1] == 0xFF) {
      at += 2;
      return {u"", take<WORD>()};
    }
    return {text(), 0};
  }
  void alignTo4(const BYTE* base) {
    while ((at - base) % 4 != 0 && at < end) ++at;
  }
};

struct ItemSpec {
  DWORD style = 0;
  DWORD exStyle = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  DWORD id = 0;
  std::u16string cls;
  std::u16string text;
  WORD textNumber = 0;
};

struct DialogSpec {
  DWORD style = 0;
  DWORD exStyle = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  std::u16string cls;
  std::u16string title;
  WORD pointSize = 0;
  WORD weight = 0;
  BYTE italic = 0;
  std::u16string face;
  std::vector<ItemSpec> items;
};

// Templates carry no size; reading stops at the items' count, within a
// generous bound for templates in memory.
std::optional<DialogSpec> readTemplate(const BYTE* data, size_t size) {
  if (!data) return std::nullopt;
  Reader r{data, data + size};
  DialogSpec d;
  const bool extended = size >= 4 && data[0] == 1 && data[1] == 0 && data[2] == 0xFF && data[3] == 0xFF;
  WORD count = 0;
  if (extended) {
    r.take<DWORD>();  // version and signature
    r.take<DWORD>();  // help id
    d.exStyle = r.take<DWORD>();
    d.style = r.take<DWORD>();
  } else {
    d.style = r.take<DWORD>();
    d.exStyle = r.take<DWORD>();
  }
  count = r.take<WORD>();
  d.x = r.take<short>();
  d.y = r.take<short>();
  d.cx = r.take<short>();
  d.cy = r.take<short>();
  r.textOrNumber();  // the menu
  auto cls = r.textOrNumber();
  d.cls = cls.first;
  d.title = r.text();
  if (d.style & DS_SETFONT) {
    d.pointSize = r.take<WORD>();
    if (extended) {
      d.weight = r.take<WORD>();
      d.italic = r.take<BYTE>();
      r.take<BYTE>();  // character set: the layer's fonts are Shift_JIS ones
    }
    d.face = r.text();
  }
  for (WORD i = 0; i < count && r.ok; ++i) {
    r.alignTo4(data);
    ItemSpec item;
    if (extended) {
      r.take<DWORD>();  // help id
      item.exStyle = r.take<DWORD>();
      item.style = r.take<DWORD>();
    } else {
      item.style = r.take<DWORD>();
      item.exStyle = r.take<DWORD>();
    }
    item.x = r.take<short>();
    item.y = r.take<short>();
    item.cx = r.take<short>();
    item.cy = r.take<short>();
    item.id = extended ? r.take<DWORD>() : r.take<WORD>();
    auto itemClass = r.textOrNumber();
    if (itemClass.first.empty()) {
      const WORD atom = itemClass.second;
      if (atom < 0x80 || atom > 0x85) return std::nullopt;
      item.cls = kAtomClasses[atom - 0x80];
    } else {
      item.cls = itemClass.first;
    }
    auto text = r.textOrNumber();
    item.text = text.first;
    item.textNumber = text.second;
    const WORD extra = r.take<WORD>();
    if (static_cast<size_t>(r.end - r.at) < extra) return std::nullopt;
    r.at += extra;
    d.items.push_back(item);
  }
  if (!r.ok) return std::nullopt;
  return d;
}

// ---- units -----------------------------------------------------------------

// The template's font (DS_SETFONT), or null for the system font.
HFONT templateFont(const DialogSpec& d) {
  if (d.face.empty() || d.pointSize == 0) return nullptr;
  HDC dc = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
  LOGFONTA lf{};
  lf.lfHeight = -MulDiv(d.pointSize, GetDeviceCaps(dc, LOGPIXELSY), 72);
  DeleteDC(dc);
  lf.lfWeight = d.weight;
  lf.lfItalic = d.italic;
  lf.lfCharSet = SHIFTJIS_CHARSET;
  const std::string ansiFace = ansiFromWide(d.face);
  strncpy(lf.lfFaceName, ansiFace.c_str(), sizeof lf.lfFaceName - 1);
  return CreateFontIndirectA(&lf);
}

// The dialog font's base units: the average width of the 52 letters and the
// height, as Windows measures them.
SIZE baseUnits(HFONT font) {
  if (!font) {
    const LONG units = GetDialogBaseUnits();
    return {LOWORD(units), HIWORD(units)};
  }
  HDC dc = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
  HGDIOBJ old = SelectObject(dc, font);
  SIZE letters{};
  GetTextExtentPoint32A(dc, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz", 52, &letters);
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  SelectObject(dc, old);
  DeleteDC(dc);
  return {(letters.cx / 26 + 1) / 2, tm.tmHeight};
}

RECT toPixels(SIZE base, short x, short y, short cx, short cy) {
  return {MulDiv(x, base.cx, 4), MulDiv(y, base.cy, 8), MulDiv(x + cx, base.cx, 4), MulDiv(y + cy, base.cy, 8)};
}

// ---- the dialog class -------------------------------------------------------

DLGPROC procOf(HWND dlg) { return reinterpret_cast<DLGPROC>(GetWindowLongPtrA(dlg, DWLP_DLGPROC)); }

bool isDialog(HWND hwnd) {
  char name[16] = {};
  GetClassNameA(hwnd, name, sizeof name);
  return strcmp(name, "#32770") == 0;
}

// The id of the default push button, or IDOK.
int defaultButtonOf(HWND dlg) {
  const LRESULT def = SendMessageA(dlg, DM_GETDEFID, 0, 0);
  if (HIWORD(def) == DC_HASDEFID) return LOWORD(def);
  for (HWND h = GetWindow(dlg, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
    char name[16] = {};
    GetClassNameA(h, name, sizeof name);
    if (strcasecmp(name, "Button") == 0 && (GetWindowLongA(h, GWL_STYLE) & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
      return GetDlgCtrlID(h);
    }
  }
  return IDOK;
}

LRESULT defaultDialogProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_CLOSE:
      // Closing a dialog is its Cancel button.
      PostMessageA(dlg, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                   reinterpret_cast<LPARAM>(GetDlgItem(dlg, IDCANCEL)));
      return 0;
    case DM_GETDEFID: {
      const LONG_PTR id = GetWindowLongPtrA(dlg, kDefaultIdSlot);
      return id ? MAKELONG(id, DC_HASDEFID) : 0;
    }
    case DM_SETDEFID:
      SetWindowLongPtrA(dlg, kDefaultIdSlot, static_cast<LONG_PTR>(wp));
      return TRUE;
    case WM_GETFONT:
      return GetWindowLongPtrA(dlg, kFontSlot);
    case WM_NCDESTROY:
      // The controls, gone already, drew in the template's font.
      if (HGDIOBJ font = reinterpret_cast<HGDIOBJ>(GetWindowLongPtrA(dlg, kFontSlot))) DeleteObject(font);
      return DefWindowProcA(dlg, msg, wp, lp);
    case WM_ERASEBKGND: {
      RECT client{};
      GetClientRect(dlg, &client);
      if (wp) FillRect(reinterpret_cast<HDC>(wp), &client, GetSysColorBrush(COLOR_BTNFACE));
      return 1;
    }
    default:
      return DefWindowProcA(dlg, msg, wp, lp);
  }
}

LRESULT CALLBACK dialogWindowProc(HWND dlg, UINT msg, WPARAM wp, LPARAM lp) { return DefDlgProcA(dlg, msg, wp, lp); }

void registerDialogClass() {
  static const bool done = [] {
    WNDCLASSA wc{};
    wc.style = CS_DBLCLKS | CS_SAVEBITS | CS_GLOBALCLASS;
    wc.lpfnWndProc = dialogWindowProc;
    wc.cbWndExtra = kDialogExtra;
    wc.lpszClassName = "#32770";
    return RegisterClassA(&wc) != 0;
  }();
  (void)done;
}

HWND createFromSpec(HINSTANCE instance, const DialogSpec& d, HWND parent, DLGPROC proc, LPARAM param) {
  registerDialogClass();
  HFONT font = templateFont(d);
  const SIZE base = baseUnits(font);
  RECT r = toPixels(base, d.x, d.y, d.cx, d.cy);
  // The template gives the client area.
  const DWORD style = (d.style & ~WS_VISIBLE) | ((d.style & DS_CONTROL) ? WS_CHILD : 0);
  AdjustWindowRectEx(&r, style, FALSE, d.exStyle);
  const std::string title = ansiFromWide(d.title);
  const std::string cls = d.cls.empty() ? std::string("#32770") : ansiFromWide(d.cls);
  HWND dlg = CreateWindowExA(d.exStyle, cls.c_str(), title.c_str(), style, r.left, r.top, r.right - r.left,
                             r.bottom - r.top, parent, nullptr, instance, nullptr);
  if (!dlg) {
    if (font) DeleteObject(font);
    return nullptr;
  }
  SetWindowLongPtrA(dlg, kFontSlot, reinterpret_cast<LONG_PTR>(font));
  SetWindowLongPtrA(dlg, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));
  SetWindowLongPtrA(dlg, kBaseUnitsSlot, MAKELONG(base.cx, base.cy));
  HWND firstTab = nullptr;
  for (const ItemSpec& item : d.items) {
    const RECT ir = toPixels(base, item.x, item.y, item.cx, item.cy);
    const std::string itemClass = ansiFromWide(item.cls);
    const std::string text = ansiFromWide(item.text);
    HWND control = CreateWindowExA(item.exStyle, itemClass.c_str(), text.c_str(), item.style | WS_CHILD, ir.left,
                                   ir.top, ir.right - ir.left, ir.bottom - ir.top, dlg,
                                   reinterpret_cast<HMENU>(static_cast<ULONG_PTR>(item.id)), instance, nullptr);
    if (!control) {
      if (d.style & DS_NOFAILCREATE) continue;
      DestroyWindow(dlg);
      return nullptr;
    }
    if (font) SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    if (!firstTab && (item.style & WS_TABSTOP)) firstTab = control;
  }
  // WM_INITDIALOG's TRUE gives the focus to the first tab stop.
  if (proc && proc(dlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(firstTab), param) && firstTab) SetFocus(firstTab);
  if (d.style & WS_VISIBLE) ShowWindow(dlg, SW_SHOW);
  return dlg;
}

std::optional<DialogSpec> specOfResource(HINSTANCE instance, LPCSTR name) {
  HRSRC found = FindResourceA(reinterpret_cast<HMODULE>(instance), name, RT_DIALOG);
  if (!found) return std::nullopt;
  HGLOBAL data = LoadResource(reinterpret_cast<HMODULE>(instance), found);
  return readTemplate(static_cast<const BYTE*>(LockResource(data)),
                      SizeofResource(reinterpret_cast<HMODULE>(instance), found));
}

// ---- answers ---------------------------------------------------------------

std::optional<std::string> takeTestAnswer(const std::vector<std::string>& keys) {
  std::lock_guard<std::mutex> lock(answersMutex);
  for (auto it = testAnswers.begin(); it != testAnswers.end(); ++it) {
    const bool match = it->anyKey || std::find(keys.begin(), keys.end(), it->key) != keys.end();
    if (match) {
      std::string answer = it->answer;
      testAnswers.erase(it);
      return answer;
    }
  }
  return std::nullopt;
}

std::optional<std::string> settingsAnswer(const std::vector<std::string>& keys) {
  for (std::string keyName : keys) {
    if (keyName.empty()) continue;
    std::replace(keyName.begin(), keyName.end(), '\\', '_');
    const std::string path = std::string(kSettingsKey) + "\\" + keyName;
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) continue;
    std::string answer;
    std::string button;  // pressed after every value, wherever the key lists it
    for (DWORD i = 0;; ++i) {
      char name[64];
      DWORD nameSize = sizeof name;
      BYTE value[1024];
      DWORD valueSize = sizeof value - 1;
      DWORD type = 0;
      if (RegEnumValueA(key, i, name, &nameSize, nullptr, &type, value, &valueSize) != ERROR_SUCCESS) break;
      std::string text;
      if (type == REG_DWORD && valueSize == 4) {
        DWORD v;
        memcpy(&v, value, 4);
        text = std::to_string(v);
      } else if (type == REG_SZ) {
        value[valueSize] = 0;
        text = reinterpret_cast<char*>(value);
      } else {
        continue;
      }
      (strcasecmp(name, "Button") == 0 ? button : answer) += std::string(name) + "=" + text + ";";
    }
    RegCloseKey(key);
    return answer + button;
  }
  return std::nullopt;
}

std::string classOf(HWND hwnd) {
  char name[64] = {};
  GetClassNameA(hwnd, name, sizeof name);
  std::string s = name;
  for (char& c : s) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  return s;
}

bool ended(HWND dlg) { return GetWindowLongPtrA(dlg, kEndedSlot) != 0; }

void pump(HWND dlg) {
  MSG m;
  while (IsWindow(dlg) && !ended(dlg) && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    if (!IsDialogMessageA(dlg, &m)) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
  }
}

// The rows of a "#i,#j" value, each once, or nullopt for another value.
std::optional<std::vector<int>> rowsOf(const std::string& value) {
  std::vector<int> rows;
  const char* at = value.c_str();
  while (*at == '#') {
    char* end = nullptr;
    const long row = strtol(at + 1, &end, 10);
    if (end == at + 1 || row < 0 || row > INT32_MAX) return std::nullopt;
    if (std::find(rows.begin(), rows.end(), row) == rows.end()) rows.push_back(static_cast<int>(row));
    if (*end == 0) return rows;
    if (*end != ',') return std::nullopt;
    at = end + 1;
  }
  return std::nullopt;
}

// A click of the left button at a point of the control, through its queue.
void click(HWND dlg, HWND control, POINT pt) {
  const WPARAM keys = GetKeyState(VK_CONTROL) < 0 ? MK_CONTROL : 0;
  PostMessageA(control, WM_LBUTTONDOWN, keys | MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
  PostMessageA(control, WM_LBUTTONUP, keys, MAKELPARAM(pt.x, pt.y));
  pump(dlg);
}

// Ctrl held on the keyboard while a user's clicks add to a selection.
class ControlKeyHeld {
 public:
  explicit ControlKeyHeld(HWND dlg) : dlg_(dlg) {
    ZunTestKeyDown(VK_CONTROL);
    pump(dlg_);
  }
  ~ControlKeyHeld() {
    ZunTestKeyUp(VK_CONTROL);
    pump(dlg_);
  }
  ControlKeyHeld(const ControlKeyHeld&) = delete;
  ControlKeyHeld& operator=(const ControlKeyHeld&) = delete;

 private:
  HWND dlg_;
};

// A list view's rows chosen as a user clicks them: the first alone, the
// others with Ctrl; the list view tells its notices as for any click.
void clickListViewRows(HWND dlg, HWND control, const std::vector<int>& rows) {
  auto clickRow = [&](int row) {
    RECT r{LVIR_LABEL, 0, 0, 0};
    if (SendMessageA(control, LVM_GETITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&r)))
      click(dlg, control, {(r.left + r.right) / 2, (r.top + r.bottom) / 2});
  };
  clickRow(rows.front());
  if (rows.size() == 1) return;
  ControlKeyHeld ctrl(dlg);
  for (size_t i = 1; i < rows.size(); ++i) clickRow(rows[i]);
}

// A list box of several selections: Ctrl and a click toggle a row; first
// each selected row that the answer does not name, then each named row that
// is not selected, in the answer's order.
void clickListBoxRows(HWND dlg, HWND control, const std::vector<int>& rows) {
  const int height = listBoxItemHeight();
  auto toggle = [&](int row) {
    const LRESULT top = SendMessageA(control, LB_GETTOPINDEX, 0, 0);
    if (row < top) SendMessageA(control, LB_SETTOPINDEX, static_cast<WPARAM>(row), 0);
    const int first = static_cast<int>(SendMessageA(control, LB_GETTOPINDEX, 0, 0));
    click(dlg, control, {2, (row - first) * height + height / 2});
  };
  const auto chosen = [&](int row) { return std::find(rows.begin(), rows.end(), row) != rows.end(); };
  const int count = static_cast<int>(SendMessageA(control, LB_GETCOUNT, 0, 0));
  ControlKeyHeld ctrl(dlg);
  for (int row = 0; row < count; ++row) {
    if (!chosen(row) && SendMessageA(control, LB_GETSEL, static_cast<WPARAM>(row), 0) > 0) toggle(row);
  }
  for (int row : rows) {
    if (row < count && SendMessageA(control, LB_GETSEL, static_cast<WPARAM>(row), 0) == 0) toggle(row);
  }
}

// A click on a list view's column header ("click=id:column").
void clickColumnHeader(HWND dlg, HWND control, int column) {
  if (classOf(control) != "SYSLISTVIEW32" || (GetWindowLongA(control, GWL_STYLE) & LVS_NOCOLUMNHEADER)) return;
  int left = 0;
  for (int i = 0; i < column; ++i) left += static_cast<int>(SendMessageA(control, LVM_GETCOLUMNWIDTH, i, 0));
  const int width = static_cast<int>(SendMessageA(control, LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(column), 0));
  if (column < 0 || width <= 0) return;
  click(dlg, control, {left + width / 2, 2});
}

// Enter pressed and released on the keyboard with the focus on the control
// ("enter=id"). When the key ends the dialog, its release still reaches
// the control, as it would a user's.
void pressEnter(HWND dlg, HWND control) {
  SetFocus(control);
  pump(dlg);
  ZunTestKeyDown(VK_RETURN);
  ZunTestKeyUp(VK_RETURN);
  pump(dlg);
  MSG m;
  while (IsWindow(control) && PeekMessageA(&m, control, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
}

// Puts one value into the control with the id, as a user would.
void applyValue(HWND dlg, int id, const std::string& value) {
  HWND control = GetDlgItem(dlg, id);
  if (!control) return;
  const std::string cls = classOf(control);
  const auto rows = rowsOf(value);
  const bool severalSelections =
      cls == "LISTBOX" && (GetWindowLongA(control, GWL_STYLE) & (LBS_MULTIPLESEL | LBS_EXTENDEDSEL));
  if (cls == "SYSLISTVIEW32" && rows && !rows->empty()) {
    clickListViewRows(dlg, control, *rows);
  } else if (severalSelections && rows) {
    clickListBoxRows(dlg, control, *rows);
  } else if (cls == "BUTTON") {
    const UINT type = static_cast<UINT>(GetWindowLongA(control, GWL_STYLE)) & BS_TYPEMASK;
    const WPARAM state = static_cast<WPARAM>(atoi(value.c_str()));
    if (type == BS_AUTORADIOBUTTON && state == BST_CHECKED) {
      SendMessageA(control, BM_CLICK, 0, 0);  // the group follows
    } else {
      SendMessageA(control, BM_SETCHECK, state, 0);
    }
  } else if (cls == "COMBOBOX" || cls == "LISTBOX") {
    const bool combo = cls == "COMBOBOX";
    LRESULT index = -1;
    if (!value.empty() && value[0] == '#') {
      index = atoi(value.c_str() + 1);
    } else {
      index = SendMessageA(control, combo ? CB_FINDSTRINGEXACT : LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                           reinterpret_cast<LPARAM>(value.c_str()));
    }
    if (index >= 0) {
      SendMessageA(control, combo ? CB_SETCURSEL : LB_SETCURSEL, static_cast<WPARAM>(index), 0);
    } else if (combo) {
      SetWindowTextA(control, value.c_str());  // typed into a drop-down combo box
    }
    SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, combo ? CBN_SELCHANGE : LBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(control));
  } else if (cls == "MSCTLS_UPDOWN32") {
    SendMessageA(control, UDM_SETPOS32, 0, atoi(value.c_str()));
  } else {
    SetWindowTextA(control, value.c_str());
  }
}

void press(HWND dlg, int id) {
  if (!IsWindow(dlg) || ended(dlg)) return;
  SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(dlg, id)));
  pump(dlg);
}

// Applies "id=value", "button=id", "click=id:column" and "enter=id" items in
// their order, handling the dialog's messages after each, until the dialog
// ends; true when the answer named a button.
bool applyAnswer(HWND dlg, const std::string& answer) {
  bool named = false;
  size_t at = 0;
  while (at < answer.size() && !ended(dlg)) {
    size_t end = answer.find(';', at);
    if (end == std::string::npos) end = answer.size();
    const std::string pair = answer.substr(at, end - at);
    at = end + 1;
    const size_t eq = pair.find('=');
    if (eq == std::string::npos) continue;
    std::string name = pair.substr(0, eq);
    for (char& c : name) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    const std::string value = pair.substr(eq + 1);
    const int id = atoi(value.c_str());
    if (name == "button") {
      named = true;
      press(dlg, id);
    } else if (name == "click" && value.find(':') != std::string::npos) {
      if (HWND control = GetDlgItem(dlg, id))
        clickColumnHeader(dlg, control, atoi(value.c_str() + value.find(':') + 1));
    } else if (name == "enter") {
      if (HWND control = GetDlgItem(dlg, id)) pressEnter(dlg, control);
    } else if (!name.empty() && isdigit(static_cast<unsigned char>(name[0]))) {
      applyValue(dlg, atoi(name.c_str()), value);
      pump(dlg);
    }
  }
  return named;
}

// The answer as the event log keeps it: a value given to a password edit
// is written as "********", never in the clear.
std::string answerForLog(HWND dlg, const std::string& answer) {
  std::string out;
  size_t at = 0;
  while (at < answer.size()) {
    size_t end = answer.find(';', at);
    if (end == std::string::npos) end = answer.size();
    std::string pair = answer.substr(at, end - at);
    const size_t eq = pair.find('=');
    if (eq != std::string::npos && eq > 0 && isdigit(static_cast<unsigned char>(pair[0]))) {
      HWND control = GetDlgItem(dlg, atoi(pair.c_str()));
      if (control && classOf(control) == "EDIT" && SendMessageA(control, EM_GETPASSWORDCHAR, 0, 0) != 0)
        pair = pair.substr(0, eq + 1) + "********";
    }
    out += pair;
    if (end < answer.size()) out += ';';
    at = end + 1;
  }
  return out;
}

void logAnswer(const std::string& key, const std::string& answer, INT_PTR result, const char* origin) {
  static HANDLE source = RegisterEventSourceA(nullptr, "ZunUser");
  if (!source) return;
  const std::string resultText = std::to_string(result);
  LPCSTR strings[] = {key.c_str(), answer.c_str(), resultText.c_str(), origin};
  ReportEventA(source, EVENTLOG_INFORMATION_TYPE, 0, kDialogEvent, nullptr, 4, 0, strings, nullptr);
}

// The user's road, while the presentation shows the windows: the dialog
// stays up (its owner disabled) and the dialog manager takes the keyboard
// until the procedure calls EndDialog. A WM_QUIT ends it with IDCANCEL and
// is posted again for the caller's loop.
void runUserLoop(HWND dlg) {
  MSG m;
  while (IsWindow(dlg) && !ended(dlg)) {
    const BOOL got = GetMessageA(&m, nullptr, 0, 0);
    if (got <= 0) {
      if (IsWindow(dlg) && !ended(dlg)) EndDialog(dlg, IDCANCEL);
      PostQuitMessage(static_cast<int>(m.wParam));
      break;
    }
    if (!IsDialogMessageA(dlg, &m)) {
      TranslateMessage(&m);
      DispatchMessageA(&m);
    }
  }
}

INT_PTR runModal(HINSTANCE instance, const DialogSpec& spec, const std::string& templateName, HWND parent, DLGPROC proc,
                 LPARAM param) {
  HWND owner = parent;
  while (owner && (GetWindowLongA(owner, GWL_STYLE) & WS_CHILD)) owner = GetParent(owner);
  const bool ownerWasEnabled = owner && IsWindowEnabled(owner);
  if (ownerWasEnabled) EnableWindow(owner, FALSE);
  HWND dlg = createFromSpec(instance, spec, owner, proc, param);
  if (!dlg) {
    if (ownerWasEnabled) EnableWindow(owner, TRUE);
    return -1;
  }
  const std::string caption = ansiFromWide(spec.title);
  const std::vector<std::string> keys{templateName, caption};
  const char* origin = "default";
  std::string answer;
  if (auto given = takeTestAnswer(keys)) {
    origin = "test";
    answer = *given;
  } else if (auto saved = settingsAnswer(keys)) {
    origin = "settings";
    answer = *saved;
  } else if (presentationOn()) {
    origin = "user";
  }
  // Under the presentation only the user's dialog goes on the screen; an
  // answered one is not shown.
  if (std::strcmp(origin, "user") == 0 || !presentationOn()) ShowWindow(dlg, SW_SHOW);
  pump(dlg);
  // Masked before the procedure runs with the answer: the controls are as made.
  const std::string logged = answerForLog(dlg, answer);
  if (!ended(dlg) && std::strcmp(origin, "user") == 0) {
    runUserLoop(dlg);
  } else if (!ended(dlg)) {
    if (!applyAnswer(dlg, answer)) press(dlg, defaultButtonOf(dlg));
    // A procedure that refuses the answer's button is cancelled, and one
    // that does not end on Cancel either ends with IDCANCEL.
    press(dlg, IDCANCEL);
    if (IsWindow(dlg) && !ended(dlg)) EndDialog(dlg, IDCANCEL);
  }
  const INT_PTR result = IsWindow(dlg) ? static_cast<INT_PTR>(GetWindowLongPtrA(dlg, kResultSlot)) : IDCANCEL;
  logAnswer(templateName.empty() ? caption : templateName, logged, result, origin);
  if (ownerWasEnabled) EnableWindow(owner, TRUE);
  DestroyWindow(dlg);
  return result;
}

std::string nameOfTemplate(LPCSTR name) {
  if (IS_INTRESOURCE(name)) return "#" + std::to_string(reinterpret_cast<ULONG_PTR>(name));
  return name;
}

}  // namespace

}  // namespace zun::user

using namespace zun::user;

W32API LRESULT WINAPI DefDlgProcA(HWND hDlg, UINT Msg, WPARAM wParam, LPARAM lParam) {
  DLGPROC proc = procOf(hDlg);
  if (proc) {
    SetWindowLongPtrA(hDlg, DWLP_MSGRESULT, 0);
    if (proc(hDlg, Msg, wParam, lParam)) {
      // The procedure handled it; some answers are its return value itself.
      if (Msg == WM_CTLCOLORDLG || Msg == WM_CTLCOLORSTATIC || Msg == WM_CTLCOLOREDIT || Msg == WM_CTLCOLORBTN ||
          Msg == WM_CTLCOLORLISTBOX || Msg == WM_INITDIALOG) {
        return 1;
      }
      return GetWindowLongPtrA(hDlg, DWLP_MSGRESULT);
    }
  }
  return defaultDialogProc(hDlg, Msg, wParam, lParam);
}

W32API HWND WINAPI CreateDialogIndirectParamA(HINSTANCE hInstance, LPCDLGTEMPLATEA lpTemplate, HWND hWndParent,
                                              DLGPROC lpDialogFunc, LPARAM dwInitParam) {
  auto spec = readTemplate(reinterpret_cast<const BYTE*>(lpTemplate), 0x10000);
  if (!spec) return SetLastError(ERROR_INVALID_PARAMETER), nullptr;
  return createFromSpec(hInstance, *spec, hWndParent, lpDialogFunc, dwInitParam);
}

W32API HWND WINAPI CreateDialogParamA(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                                      LPARAM dwInitParam) {
  auto spec = specOfResource(hInstance, lpTemplateName);
  if (!spec) return SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND), nullptr;
  return createFromSpec(hInstance, *spec, hWndParent, lpDialogFunc, dwInitParam);
}

W32API INT_PTR WINAPI DialogBoxIndirectParamA(HINSTANCE hInstance, LPCDLGTEMPLATEA hDialogTemplate, HWND hWndParent,
                                              DLGPROC lpDialogFunc, LPARAM dwInitParam) {
  auto spec = readTemplate(reinterpret_cast<const BYTE*>(hDialogTemplate), 0x10000);
  if (!spec) return SetLastError(ERROR_INVALID_PARAMETER), -1;
  return runModal(hInstance, *spec, std::string(), hWndParent, lpDialogFunc, dwInitParam);
}

W32API INT_PTR WINAPI DialogBoxParamA(HINSTANCE hInstance, LPCSTR lpTemplateName, HWND hWndParent, DLGPROC lpDialogFunc,
                                      LPARAM dwInitParam) {
  auto spec = specOfResource(hInstance, lpTemplateName);
  if (!spec) return SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND), -1;
  return runModal(hInstance, *spec, nameOfTemplate(lpTemplateName), hWndParent, lpDialogFunc, dwInitParam);
}

W32API BOOL WINAPI EndDialog(HWND hDlg, INT_PTR nResult) {
  if (!IsWindow(hDlg) || !isDialog(hDlg)) return SetLastError(ERROR_INVALID_WINDOW_HANDLE), FALSE;
  SetWindowLongPtrA(hDlg, kResultSlot, nResult);
  SetWindowLongPtrA(hDlg, kEndedSlot, 1);
  ShowWindow(hDlg, SW_HIDE);
  return TRUE;
}

W32API LONG WINAPI GetDialogBaseUnits(void) {
  // The system font's average width and height.
  return MAKELONG(8, 16);
}

// Dialog units of the dialog's own font, as its template placed its controls.
W32API BOOL WINAPI MapDialogRect(HWND hDlg, LPRECT lpRect) {
  if (!lpRect || !IsWindow(hDlg)) return FALSE;
  const LONG_PTR own = isDialog(hDlg) ? GetWindowLongPtrA(hDlg, kBaseUnitsSlot) : 0;
  const LONG units = own ? static_cast<LONG>(own) : GetDialogBaseUnits();
  const SIZE base{LOWORD(units), HIWORD(units)};
  *lpRect = {MulDiv(lpRect->left, base.cx, 4), MulDiv(lpRect->top, base.cy, 8), MulDiv(lpRect->right, base.cx, 4),
             MulDiv(lpRect->bottom, base.cy, 8)};
  return TRUE;
}

W32API BOOL WINAPI SetDlgItemInt(HWND hDlg, int nIDDlgItem, UINT uValue, BOOL bSigned) {
  const std::string text = bSigned ? std::to_string(static_cast<int>(uValue)) : std::to_string(uValue);
  return SetDlgItemTextA(hDlg, nIDDlgItem, text.c_str());
}

W32API UINT WINAPI GetDlgItemInt(HWND hDlg, int nIDDlgItem, BOOL* lpTranslated, BOOL bSigned) {
  char text[32] = {};
  GetDlgItemTextA(hDlg, nIDDlgItem, text, sizeof text);
  char* end = nullptr;
  const char* start = text;
  while (*start == ' ') ++start;
  errno = 0;
  const long long v = strtoll(start, &end, 10);
  const bool ok = end != start && *end == 0 && errno == 0 && (bSigned || v >= 0) &&
                  (bSigned ? (v >= INT32_MIN && v <= INT32_MAX) : v <= UINT32_MAX);
  if (lpTranslated) *lpTranslated = ok;
  return ok ? static_cast<UINT>(v) : 0;
}

W32API void ZunTestAnswerDialog(LPCSTR key, LPCSTR answer) {
  std::lock_guard<std::mutex> lock(answersMutex);
  testAnswers.push_back({key == nullptr, key ? key : "", answer ? answer : ""});
}

W32API void ZunTestClearDialogAnswers(void) {
  std::lock_guard<std::mutex> lock(answersMutex);
  testAnswers.clear();
}
