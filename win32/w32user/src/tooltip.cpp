// The tooltip "tooltips_class32": a pop-up window keeping a list of tools
// (a window, or a rectangle of one, with a text). The mouse messages that
// the tools' windows relay to it (TTM_RELAYEVENT) drive it: resting on a
// tool for the initial delay shows the tip with the tool's text (TTN_SHOW
// to the tool's window), a button, leaving the tool or the automatic pop
// delay hides it again (TTN_POP). An inactive tooltip (TTM_ACTIVATE FALSE)
// shows nothing; without TTS_ALWAYSTIP a tip shows only while the thread
// has an active window. Delays run on the layer's clock.
#include <algorithm>

#include "internal.h"

namespace zun::user {

namespace {

constexpr UINT_PTR kInitialTimer = 1;
constexpr UINT_PTR kPopTimer = 2;
// While the mouse is on a tool the tooltip looks every 100 ms whether it is
// still there: the tool's window relays nothing once the mouse has left it.
constexpr UINT_PTR kLeaveTimer = 3;
constexpr UINT kLeaveCheck = 100;
// The text kept for tools added with a text resource or a text of the
// callback's size.
constexpr int kTipChars = 80;
// Room round the tip's text: the border and a margin.
constexpr int kTipMarginX = 4;
constexpr int kTipMarginY = 2;

struct Tool {
  UINT flags = 0;
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  RECT rect{};
  HINSTANCE instance = nullptr;
  std::u16string text;
  bool callback = false;
  LPARAM lParam = 0;
};

struct ToolTip {
  std::vector<Tool> tools;
  bool active = true;
  int initial = 500;
  int autopop = 5000;
  int reshow = 100;
  int hover = -1;           // the tool under the mouse
  int shown = -1;           // the tool whose tip shows
  bool suppressed = false;  // a button was pressed on the hover tool
};

std::mutex toolTipMutex;
std::map<HWND, ToolTip> tips;

using TipLock = std::lock_guard<std::mutex>;

// The fields of a TOOLINFO that do not depend on its form.
struct ToolRecord {
  UINT size = 0;
  UINT flags = 0;
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  RECT rect{};
  HINSTANCE instance = nullptr;
  void* text = nullptr;
  LPARAM lParam = 0;
};

std::optional<ToolRecord> readTool(LPARAM lp, bool ansi) {
  if (!lp) return std::nullopt;
  ToolRecord r;
  if (ansi) {
    const auto* t = reinterpret_cast<const TOOLINFOA*>(lp);
    r = {t->cbSize, t->uFlags, t->hwnd, t->uId, t->rect, t->hinst, t->lpszText, 0};
    if (r.size < TTTOOLINFOA_V1_SIZE) return std::nullopt;
    if (r.size >= TTTOOLINFOA_V2_SIZE) r.lParam = t->lParam;
  } else {
    const auto* t = reinterpret_cast<const TOOLINFOW*>(lp);
    r = {t->cbSize, t->uFlags, t->hwnd, t->uId, t->rect, t->hinst, t->lpszText, 0};
    if (r.size < TTTOOLINFOW_V1_SIZE) return std::nullopt;
    if (r.size >= TTTOOLINFOW_V2_SIZE) r.lParam = t->lParam;
  }
  return r;
}

// A tool's text as given: a text, the callback marker, or a string
// resource number of the record's instance.
void takeText(Tool& tool, const ToolRecord& r, bool ansi) {
  tool.callback = reinterpret_cast<LONG_PTR>(r.text) == -1;
  tool.text.clear();
  if (tool.callback || !r.text) return;
  if (IS_INTRESOURCE(r.text)) {
    char buffer[1024] = {};
    if (LoadStringA(r.instance, static_cast<UINT>(reinterpret_cast<ULONG_PTR>(r.text)), buffer, sizeof buffer) > 0) {
      tool.text = wideFromAnsi(buffer);
    }
    return;
  }
  tool.text = textIn(r.text, ansi);
}

// Under the lock: the tool named by window and id, or -1.
int findTool(const ToolTip& t, HWND hwnd, UINT_PTR id) {
  for (size_t i = 0; i < t.tools.size(); ++i) {
    if (t.tools[i].hwnd == hwnd && t.tools[i].id == id) return static_cast<int>(i);
  }
  return -1;
}

std::optional<Tool> toolAt(HWND tip, int index) {
  TipLock lock(toolTipMutex);
  const ToolTip& t = tips[tip];
  if (index < 0 || static_cast<size_t>(index) >= t.tools.size()) return std::nullopt;
  return t.tools[static_cast<size_t>(index)];
}

LRESULT notifyTool(HWND tip, const Tool& tool, UINT code, NMHDR* hdr) {
  hdr->hwndFrom = tip;
  hdr->idFrom = tool.id;
  hdr->code = code;
  return tool.hwnd ? SendMessageW(tool.hwnd, WM_NOTIFY, tool.id, reinterpret_cast<LPARAM>(hdr)) : 0;
}

// The text from a callback's answer: the record's buffer, its pointer, or
// a string resource number.
std::u16string answeredText(const void* pointer, const void* buffer, HINSTANCE instance, bool ansi) {
  if (!pointer) pointer = buffer;
  if (IS_INTRESOURCE(pointer)) {
    char text[1024] = {};
    LoadStringA(instance, static_cast<UINT>(reinterpret_cast<ULONG_PTR>(pointer)), text, sizeof text);
    return wideFromAnsi(text);
  }
  return textIn(pointer, ansi);
}

// The text to show: the kept one, or the callback's answer, asked in the
// form the tool's window takes its notices (WM_NOTIFYFORMAT).
std::u16string textOf(HWND tip, const Tool& tool) {
  if (!tool.callback) return tool.text;
  const bool ansi =
      tool.hwnd && SendMessageW(tool.hwnd, WM_NOTIFYFORMAT, reinterpret_cast<WPARAM>(tip), NF_QUERY) == NFR_ANSI;
  if (ansi) {
    NMTTDISPINFOA info{};
    info.hinst = tool.instance;
    info.uFlags = tool.flags;
    info.lParam = tool.lParam;
    notifyTool(tip, tool, TTN_GETDISPINFOA, &info.hdr);
    info.szText[sizeof info.szText - 1] = 0;
    return answeredText(info.lpszText, info.szText, info.hinst, true);
  }
  NMTTDISPINFOW info{};
  info.hinst = tool.instance;
  info.uFlags = tool.flags;
  info.lParam = tool.lParam;
  notifyTool(tip, tool, TTN_GETDISPINFOW, &info.hdr);
  info.szText[79] = 0;
  return answeredText(info.lpszText, info.szText, info.hinst, false);
}

void hideTip(HWND tip) {
  int shown = -1;
  {
    TipLock lock(toolTipMutex);
    ToolTip& t = tips[tip];
    shown = t.shown;
    t.shown = -1;
  }
  KillTimer(tip, kPopTimer);
  if (shown < 0) return;
  ShowWindow(tip, SW_HIDE);
  if (auto tool = toolAt(tip, shown)) {
    NMHDR hdr{};
    notifyTool(tip, *tool, TTN_POP, &hdr);
  }
}

bool mayShow(HWND tip) {
  if (GetWindowLongW(tip, GWL_STYLE) & TTS_ALWAYSTIP) return true;
  return GetActiveWindow() != nullptr;
}

// The tip of the hover tool comes up below the cursor, sized to its text.
void showTip(HWND tip) {
  int hover = -1;
  int autopop = 0;
  {
    TipLock lock(toolTipMutex);
    const ToolTip& t = tips[tip];
    if (!t.active || t.suppressed) return;
    hover = t.hover;
    autopop = t.autopop;
  }
  auto tool = toolAt(tip, hover);
  if (!tool || !mayShow(tip)) return;
  const std::u16string text = textOf(tip, *tool);
  if (text.empty()) return;
  SetWindowTextW(tip, text.c_str());
  POINT at{};
  GetCursorPos(&at);
  const SIZE extent = textExtentIn(tip, text);
  const int width = extent.cx + 2 * kTipMarginX, height = extent.cy + 2 * kTipMarginY;
  {
    TipLock lock(toolTipMutex);
    tips[tip].shown = hover;
  }
  NMHDR hdr{};
  const bool placed = notifyTool(tip, *tool, TTN_SHOW, &hdr) != 0;
  const UINT flags = SWP_NOACTIVATE | SWP_SHOWWINDOW | (placed ? SWP_NOMOVE | SWP_NOSIZE : 0);
  SetWindowPos(tip, HWND_TOPMOST, at.x, at.y + 20, width, height, flags);
  SetTimer(tip, kPopTimer, static_cast<UINT>(autopop), nullptr);
}

// The text on the info colours inside a one-pixel border.
void paintTip(HWND tip, HDC dc, const RECT& r) {
  if (HFONT font = controlFont(tip)) SelectObject(dc, font);
  FillRect(dc, &r, GetSysColorBrush(COLOR_INFOBK));
  FrameRect(dc, &r, GetSysColorBrush(COLOR_INFOTEXT));
  const int n = GetWindowTextLengthW(tip);
  std::u16string text(static_cast<size_t>(n) + 1, u'\0');
  text.resize(static_cast<size_t>(GetWindowTextW(tip, reinterpret_cast<LPWSTR>(text.data()), n + 1)));
  const RECT inside{r.left + kTipMarginX, r.top + kTipMarginY, r.right - kTipMarginX, r.bottom - kTipMarginY};
  drawTextIn(dc, text, inside, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX, GetSysColor(COLOR_INFOTEXT));
}

// Under the lock: the tool of the tooltip that a point of a window lies on.
int toolUnder(const ToolTip& t, HWND hwnd, POINT pt) {
  for (size_t i = 0; i < t.tools.size(); ++i) {
    const Tool& tool = t.tools[i];
    if ((tool.flags & TTF_IDISHWND) && reinterpret_cast<HWND>(tool.id) == hwnd) return static_cast<int>(i);
    if (!(tool.flags & TTF_IDISHWND) && tool.hwnd == hwnd && pt.x >= tool.rect.left && pt.x < tool.rect.right &&
        pt.y >= tool.rect.top && pt.y < tool.rect.bottom) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

bool isRelayed(UINT msg) {
  switch (msg) {
    case WM_MOUSEMOVE:
    case WM_NCMOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
      return true;
    default:
      return false;
  }
}

void relay(HWND tip, const MSG* m) {
  if (!m || !isRelayed(m->message)) return;
  POINT pt{static_cast<SHORT>(LOWORD(m->lParam)), static_cast<SHORT>(HIWORD(m->lParam))};
  if (m->message == WM_NCMOUSEMOVE) ScreenToClient(m->hwnd, &pt);
  bool leave = false;
  bool arm = false;
  int delay = 0;
  {
    TipLock lock(toolTipMutex);
    ToolTip& t = tips[tip];
    const int under = m->message == WM_NCMOUSEMOVE ? -1 : toolUnder(t, m->hwnd, pt);
    if (m->message != WM_MOUSEMOVE && m->message != WM_NCMOUSEMOVE) {
      t.suppressed = under >= 0;
      t.hover = under;
      leave = true;
    } else if (under != t.hover) {
      leave = t.shown >= 0;
      delay = t.shown >= 0 ? t.reshow : t.initial;
      t.hover = under;
      t.suppressed = false;
      arm = under >= 0 && t.active;
    }
  }
  if (leave || arm || m->message == WM_NCMOUSEMOVE) KillTimer(tip, kInitialTimer);
  if (leave) hideTip(tip);
  if (arm) SetTimer(tip, kInitialTimer, static_cast<UINT>(std::max(delay, 1)), nullptr);
  SetTimer(tip, kLeaveTimer, kLeaveCheck, nullptr);
}

// Whether the cursor is still on the tool: over its window, and inside
// its rectangle unless the tool is the whole window.
bool cursorOn(const Tool& tool) {
  POINT at{};
  GetCursorPos(&at);
  const HWND window = (tool.flags & TTF_IDISHWND) ? reinterpret_cast<HWND>(tool.id) : tool.hwnd;
  if (WindowFromPoint(at) != window) return false;
  if (tool.flags & TTF_IDISHWND) return true;
  ScreenToClient(window, &at);
  const RECT& r = tool.rect;
  return at.x >= r.left && at.x < r.right && at.y >= r.top && at.y < r.bottom;
}

void checkLeave(HWND tip) {
  int hover = -1;
  {
    TipLock lock(toolTipMutex);
    hover = tips[tip].hover;
  }
  auto tool = toolAt(tip, hover);
  if (tool && cursorOn(*tool)) return;
  KillTimer(tip, kLeaveTimer);
  KillTimer(tip, kInitialTimer);
  {
    TipLock lock(toolTipMutex);
    tips[tip].hover = -1;
    tips[tip].suppressed = false;
  }
  hideTip(tip);
}

LRESULT addTool(HWND tip, LPARAM lp, bool ansi) {
  const auto r = readTool(lp, ansi);
  if (!r) return FALSE;
  Tool tool;
  tool.flags = r->flags;
  tool.hwnd = r->hwnd;
  tool.id = r->id;
  tool.rect = r->rect;
  tool.instance = r->instance;
  tool.lParam = r->lParam;
  takeText(tool, *r, ansi);
  TipLock lock(toolTipMutex);
  tips[tip].tools.push_back(std::move(tool));
  return TRUE;
}

LRESULT deleteTool(HWND tip, LPARAM lp, bool ansi) {
  const auto r = readTool(lp, ansi);
  if (!r) return 0;
  bool wasShown = false;
  {
    TipLock lock(toolTipMutex);
    const int i = findTool(tips[tip], r->hwnd, r->id);
    wasShown = i >= 0 && tips[tip].shown == i;
  }
  if (wasShown) hideTip(tip);
  TipLock lock(toolTipMutex);
  ToolTip& t = tips[tip];
  const int i = findTool(t, r->hwnd, r->id);
  if (i < 0) return 0;
  t.tools.erase(t.tools.begin() + i);
  for (int* index : {&t.hover, &t.shown}) {
    if (*index == i) *index = -1;
    if (*index > i) --*index;
  }
  return 0;
}

LRESULT updateText(HWND tip, LPARAM lp, bool ansi) {
  const auto r = readTool(lp, ansi);
  if (!r) return 0;
  int shown = -1;
  {
    TipLock lock(toolTipMutex);
    ToolTip& t = tips[tip];
    const int i = findTool(t, r->hwnd, r->id);
    if (i < 0) return 0;
    Tool& tool = t.tools[static_cast<size_t>(i)];
    if (r->instance) tool.instance = r->instance;
    ToolRecord withInstance = *r;
    withInstance.instance = tool.instance;
    takeText(tool, withInstance, ansi);
    if (t.shown == i) shown = i;
  }
  // A tip on show takes the new text at once.
  if (auto tool = toolAt(tip, shown)) SetWindowTextW(tip, textOf(tip, *tool).c_str());
  return 0;
}

// TTM_GETTEXT: wParam is the buffer's size in characters; callers of old
// systems pass 0 with a buffer of the tip size, kTipChars.
LRESULT getText(HWND tip, WPARAM wp, LPARAM lp, bool ansi) {
  const auto r = readTool(lp, ansi);
  if (!r || !r->text) return 0;
  const int max = wp ? static_cast<int>(std::min<WPARAM>(wp, 0x7FFFFFFF)) : kTipChars;
  std::optional<Tool> tool;
  {
    TipLock lock(toolTipMutex);
    const ToolTip& t = tips[tip];
    const int i = findTool(t, r->hwnd, r->id);
    if (i >= 0) tool = t.tools[static_cast<size_t>(i)];
  }
  copyTextOut(tool ? textOf(tip, *tool) : std::u16string(), r->text, max, ansi);
  return 0;
}

// Fills a TOOLINFO with a kept tool (its text into the record's buffer,
// which holds the tip size).
void fillTool(HWND tip, const Tool& tool, LPARAM lp, bool ansi) {
  auto fill = [&](auto* t) {
    t->uFlags = tool.flags;
    t->hwnd = tool.hwnd;
    t->uId = tool.id;
    t->rect = tool.rect;
    t->hinst = tool.instance;
    if (tool.callback) {
      t->lpszText = reinterpret_cast<decltype(t->lpszText)>(static_cast<LONG_PTR>(-1));
    } else if (t->lpszText) {
      copyTextOut(textOf(tip, tool), t->lpszText, kTipChars, ansi);
    }
    if (t->cbSize >= (ansi ? TTTOOLINFOA_V2_SIZE : TTTOOLINFOW_V2_SIZE)) t->lParam = tool.lParam;
  };
  if (ansi) {
    fill(reinterpret_cast<TOOLINFOA*>(lp));
  } else {
    fill(reinterpret_cast<TOOLINFOW*>(lp));
  }
}

LRESULT getToolInfo(HWND tip, LPARAM lp, bool ansi) {
  const auto r = readTool(lp, ansi);
  if (!r) return FALSE;
  std::optional<Tool> tool;
  {
    TipLock lock(toolTipMutex);
    const int i = findTool(tips[tip], r->hwnd, r->id);
    if (i >= 0) tool = tips[tip].tools[static_cast<size_t>(i)];
  }
  if (!tool) return FALSE;
  fillTool(tip, *tool, lp, ansi);
  return TRUE;
}

LRESULT currentTool(HWND tip, LPARAM lp, bool ansi) {
  int shown = -1;
  {
    TipLock lock(toolTipMutex);
    shown = tips[tip].shown;
  }
  auto tool = toolAt(tip, shown);
  if (!tool) return FALSE;
  if (lp && readTool(lp, ansi)) fillTool(tip, *tool, lp, ansi);
  return TRUE;
}

LRESULT setDelay(HWND tip, WPARAM which, LPARAM lp) {
  const int asked = static_cast<SHORT>(LOWORD(lp));
  const int initial = asked < 0 ? 500 : asked;
  TipLock lock(toolTipMutex);
  ToolTip& t = tips[tip];
  switch (which) {
    case TTDT_AUTOMATIC:
      t.initial = initial;
      t.autopop = initial * 10;
      t.reshow = initial / 5;
      break;
    case TTDT_INITIAL:
      t.initial = initial;
      break;
    case TTDT_AUTOPOP:
      t.autopop = asked < 0 ? 5000 : asked;
      break;
    case TTDT_RESHOW:
      t.reshow = asked < 0 ? 100 : asked;
      break;
    default:
      break;
  }
  return 0;
}

std::optional<LRESULT> toolTipMessage(HWND tip, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case TTM_ADDTOOLA:
      return addTool(tip, lp, true);
    case TTM_ADDTOOLW:
      return addTool(tip, lp, false);
    case TTM_DELTOOLA:
      return deleteTool(tip, lp, true);
    case TTM_DELTOOLW:
      return deleteTool(tip, lp, false);
    case TTM_UPDATETIPTEXTA:
      return updateText(tip, lp, true);
    case TTM_UPDATETIPTEXTW:
      return updateText(tip, lp, false);
    case TTM_GETTEXTA:
      return getText(tip, wp, lp, true);
    case TTM_GETTEXTW:
      return getText(tip, wp, lp, false);
    case TTM_GETTOOLINFOA:
      return getToolInfo(tip, lp, true);
    case TTM_GETTOOLINFOW:
      return getToolInfo(tip, lp, false);
    case TTM_GETCURRENTTOOLA:
      return currentTool(tip, lp, true);
    case TTM_GETCURRENTTOOLW:
      return currentTool(tip, lp, false);
    case TTM_NEWTOOLRECTA:
    case TTM_NEWTOOLRECTW: {
      const auto r = readTool(lp, msg == TTM_NEWTOOLRECTA);
      if (!r) return 0;
      TipLock lock(toolTipMutex);
      const int i = findTool(tips[tip], r->hwnd, r->id);
      if (i >= 0) tips[tip].tools[static_cast<size_t>(i)].rect = r->rect;
      return 0;
    }
    case TTM_GETTOOLCOUNT: {
      TipLock lock(toolTipMutex);
      return static_cast<LRESULT>(tips[tip].tools.size());
    }
    case TTM_ACTIVATE: {
      {
        TipLock lock(toolTipMutex);
        tips[tip].active = wp != 0;
      }
      if (!wp) {
        KillTimer(tip, kInitialTimer);
        hideTip(tip);
      }
      return 0;
    }
    case TTM_RELAYEVENT:
      relay(tip, reinterpret_cast<const MSG*>(lp));
      return 0;
    case TTM_SETDELAYTIME:
      return setDelay(tip, wp, lp);
    case TTM_GETDELAYTIME: {
      TipLock lock(toolTipMutex);
      const ToolTip& t = tips[tip];
      return wp == TTDT_AUTOPOP ? t.autopop : wp == TTDT_RESHOW ? t.reshow : t.initial;
    }
    case TTM_POP:
      KillTimer(tip, kInitialTimer);
      hideTip(tip);
      return 0;
    default:
      return std::nullopt;
  }
}

LRESULT CALLBACK toolTipProc(HWND tip, UINT msg, WPARAM wp, LPARAM lp) {
  if (auto r = toolTipMessage(tip, msg, wp, lp)) return *r;
  if (auto r = controlFontMessage(tip, msg, wp, lp)) return *r;
  switch (msg) {
    case WM_PAINT:
      paintControl(tip, [tip](HDC dc, const RECT& r) { paintTip(tip, dc, r); });
      return 0;
    case WM_NCCREATE: {
      // A tooltip is always a pop-up tool window above the others, owned by
      // the window given as its parent.
      const DWORD style = static_cast<DWORD>(GetWindowLongW(tip, GWL_STYLE));
      SetWindowLongW(tip, GWL_STYLE, static_cast<LONG>((style & ~(WS_CHILD | WS_CAPTION | WS_VISIBLE)) | WS_POPUP));
      const DWORD ex = static_cast<DWORD>(GetWindowLongW(tip, GWL_EXSTYLE));
      SetWindowLongW(tip, GWL_EXSTYLE, static_cast<LONG>(ex | WS_EX_TOOLWINDOW | WS_EX_TOPMOST));
      break;
    }
    case WM_TIMER:
      if (wp == kInitialTimer) {
        KillTimer(tip, kInitialTimer);
        showTip(tip);
        return 0;
      }
      if (wp == kPopTimer) {
        hideTip(tip);
        return 0;
      }
      if (wp == kLeaveTimer) {
        checkLeave(tip);
        return 0;
      }
      break;
    case WM_NCHITTEST:
      return HTTRANSPARENT;
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;
    case WM_NCDESTROY: {
      TipLock lock(toolTipMutex);
      tips.erase(tip);
      break;
    }
    default:
      break;
  }
  return DefWindowProcW(tip, msg, wp, lp);
}

}  // namespace

WNDPROC toolTipProcedure() { return toolTipProc; }

}  // namespace zun::user
