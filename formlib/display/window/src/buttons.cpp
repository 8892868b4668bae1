// The form's radio, check and push items as "button" child controls over
// their cells: created hidden and subclassed, their text, state, place and
// focus kept up to date, destroyed with the window; the subclass procedure
// hands the keys typed on a control to the I/O window.
#include <cstring>
#include <vector>

#include "field_drawing.h"

namespace {

bool unicodeSession(const WCT* session) { return session->codeKind == MD_CODE_KIND_UNICODE; }

const PCT* ioOf(const PCT* window) {
  return window->kind == MD_PCT_BLOCK_WINDOW && window->owner ? window->owner : window;
}

int screenColumns(const PCT* window) {
  const PCT* io = ioOf(window);
  return window->formColumns ? window->formColumns : io->formColumns;
}

// The 1-based line and column of a 0-based cell index on a screen of n
// columns.
struct ItemCell {
  int line, column;
};
ItemCell cellOf(int index, int n) {
  if (n <= 0) return ItemCell{1, 1};
  const int remainder = (index + 1) % n;
  return ItemCell{(index + 1) / n + (remainder ? 1 : 0), remainder ? remainder : n};
}

// The block window whose cells hold a 1-based cell, else the window.
PCT* holderOf(PCT* window, const ItemCell& cell) {
  for (MdListLinks* l = window->blocks.first; l; l = l->next) {
    PCT* block = reinterpret_cast<PCT*>(l);
    if (cell.column >= block->cellLeft && cell.column < block->cellLeft + block->cellWidthCount &&
        cell.line >= block->cellTop && cell.line < block->cellTop + block->cellHeightCount)
      return block;
  }
  return window;
}

const MdIttElement* itemOf(const PCT* window, WORD item) {
  const PCT* io = ioOf(window);
  const PCT* owner = io->fieldEntries ? io : window;
  if (!owner->fieldEntries || item >= owner->fieldEntryCount) return nullptr;
  return &static_cast<const MdIttElement*>(owner->fieldEntries)[item];
}

const MdFieldDrawing* drawingOf(const PCT* window, WORD item) {
  const PCT* io = ioOf(window);
  const PCT* owner = io->fieldEntries ? io : window;
  return owner->fieldDrawing && item < owner->fieldEntryCount ? &owner->fieldDrawing[item] : nullptr;
}

// How many times high the item's characters are (1 or 2).
int heightMultiple(const PCT* window, const MdIttElement* item) {
  const MdScreenPlanes planes = MdwPlanesOf(window, nullptr);
  if (!planes.attributes || item->it_rgtno >= planes.columns * planes.lines) return 1;
  return MdwCharacterStyle(planes.attributes[2 * item->it_rgtno], 0).flags & 0x20 ? 2 : 1;
}

// The pixel place of an item relative to the window's scroll origin,
// half the line spacing above its cell.
POINT placeOf(const PCT* window, const MdIttElement* item) {
  const ItemCell cell = cellOf(item->it_rgtno, screenColumns(window));
  const MdCellMetrics m = MdwCellMetricsOf(window);
  POINT p = MdwCellToPixel(m, cell.line - window->originLine + 1, cell.column - window->originColumn + 1);
  p.y -= m.spacing / 2;
  return p;
}

SIZE sizeOf(const PCT* window, const MdIttElement* item, const MdFieldDrawing* drawing) {
  const MdCellMetrics m = MdwCellMetricsOf(window);
  const int lines = drawing && drawing->lines ? drawing->lines : 1;
  return SIZE{item->it_aleng * m.width, (m.height + m.spacing) * lines};
}

bool isSjisLead(BYTE b) { return (b >= 0x81 && b <= 0x9F) || b >= 0xE0; }

// The item's characters as ANSI text: the low bytes of the plane, VUD
// characters (special bit) through the display information, replaced by
// the substitute when they have no Shift-JIS form.
std::vector<char> ansiText(WCT* session, const PCT* window, const MdIttElement* item) {
  const MdScreenPlanes planes = MdwPlanesOf(window, nullptr);
  std::vector<char> text;
  const bool vud = session->recordCodeKind != 0;  // a converted record code: VUD pairs may stand in the plane
  MdConversionHandle* handle = vud ? MdwOpenConversion(MD_CODE_VUD, MD_CODE_SJIS, session) : nullptr;
  const MdConversionHandle* usable = handle == MdNoConversion() ? nullptr : handle;
  const int end = std::min<int>(item->it_rgtno + item->it_aleng, planes.columns * planes.lines);
  for (int i = item->it_rgtno; i < end; ++i) {
    const WORD code = planes.characters[i];
    const BYTE first = planes.attributes ? planes.attributes[2 * i] : 0;
    const BYTE second = planes.attributes ? planes.attributes[2 * i + 1] : 0;
    if (code == 0) continue;
    if (!(first & MD_PLANE_DOUBLE) && code <= 0xFF) {
      text.push_back(static_cast<char>(code & 0xFF));
      continue;
    }
    if ((first & MD_PLANE_DOUBLE) && !(first & MD_PLANE_FIRST)) continue;  // a second half
    BYTE out[2] = {static_cast<BYTE>(code >> 8), static_cast<BYTE>(code & 0xFF)};
    if (vud && (second & MD_PLANE_SPECIAL)) {
      BYTE kind = 0;
      if (MdwVudCharInfo(usable, code, out, &kind) != 0 || !isSjisLead(out[0])) {
        out[0] = session->substitute[0];
        out[1] = session->substitute[1];
      }
    }
    text.push_back(static_cast<char>(out[0]));
    text.push_back(static_cast<char>(out[1]));
  }
  if (handle && handle != MdNoConversion()) MdwCloseConversion(handle);
  text.push_back(0);
  return text;
}

std::vector<WCHAR> wideText(const PCT* window, const MdIttElement* item) {
  const MdScreenPlanes planes = MdwPlanesOf(window, nullptr);
  std::vector<WCHAR> text;
  const int end = std::min<int>(item->it_rgtno + item->it_aleng, planes.columns * planes.lines);
  for (int i = item->it_rgtno; i < end; ++i) {
    const BYTE first = planes.attributes ? planes.attributes[2 * i] : 0;
    if ((first & MD_PLANE_DOUBLE) && !(first & MD_PLANE_FIRST)) continue;
    if (planes.characters[i]) text.push_back(static_cast<WCHAR>(planes.characters[i]));
  }
  text.push_back(0);
  return text;
}

LONG setText(WCT* session, const PCT* window, const MdControlEntry* entry, const MdIttElement* item) {
  const PCT* holder = window;
  if (unicodeSession(session)) {
    const std::vector<WCHAR> text = wideText(holder, item);
    return SetWindowTextW(entry->window, text.data()) ? 0 : -1;
  }
  const std::vector<char> text = ansiText(session, holder, item);
  return SetWindowTextA(entry->window, text.data()) ? 0 : -1;
}

MdControlTable* controlsOf(HWND parent) {
  PCT* block = MdwBlockOfWindow(parent);
  if (!block) return nullptr;
  if (block->controlTable) return static_cast<MdControlTable*>(block->controlTable);
  return block->owner ? static_cast<MdControlTable*>(block->owner->controlTable) : nullptr;
}

}  // namespace

LONG MdwMoveControl(PCT* window, const MdControlEntry* entry, int x, int y, int width, int height, BOOL repaint) {
  const MdIttElement* item = itemOf(window, entry->item);
  const int n = item ? heightMultiple(window, item) : 1;
  if (n > 1) {
    const int unit = height / n;
    y -= unit * (n / 2);
    if (n % 2 == 0) y += unit / 2;
  }
  return MoveWindow(entry->window, x, y, width, height, repaint) ? 0 : -1;
}

LONG MdwUpdateControls(const MdControlUpdate* update) {
  PCT* window = update->window;
  MdControlEntry* entry = update->entry;
  const DWORD flags = update->flags;
  const MdIttElement* item = itemOf(window, entry->item);
  if (!entry->window || !item) return -1;
  WCT* session = window->session;
  if (flags & (MD_UPDATE_PLACE_SHOW | MD_UPDATE_PLACE_HIDDEN)) {
    const POINT p = placeOf(window, item);
    RECT client{};
    GetClientRect(entry->window, &client);
    if (flags & MD_UPDATE_PLACE_SHOW) {
      if (IsWindowVisible(entry->window)) ShowWindow(entry->window, SW_HIDE);
      MdwMoveControl(window, entry, p.x, p.y, client.right, client.bottom, FALSE);
      ShowWindow(entry->window, SW_SHOWNA);
    } else {
      MdwMoveControl(window, entry, p.x, p.y, client.right, client.bottom, FALSE);
    }
  }
  if ((flags & MD_UPDATE_TEXT) && setText(session, window, entry, item) != 0) return -1;
  if (flags & (MD_UPDATE_DISABLE | MD_UPDATE_ENABLE)) EnableWindow(entry->window, !(flags & MD_UPDATE_DISABLE));
  if (flags & (MD_UPDATE_CHECK | MD_UPDATE_UNCHECK))
    SendMessageA(entry->window, BM_SETCHECK, flags & MD_UPDATE_CHECK ? BST_CHECKED : BST_UNCHECKED, 0);
  if (flags & MD_UPDATE_FOCUS) SetFocus(entry->window);
  return 0;
}

LONG MdwCreateButtons(PCT* window, MdControlTable* controls) {
  if (!controls) return 0;
  WCT* session = window->session;
  const bool unicode = unicodeSession(session);
  for (WORD i = 0; i < controls->count; ++i) {
    MdControlEntry& entry = controls->entries[i];
    if (!(entry.mark & MD_CONTROL_IS_CONTROL) || entry.window) continue;
    const MdIttElement* item = itemOf(window, entry.item);
    if (!item) return -1;
    const MdFieldDrawing* drawing = drawingOf(window, entry.item);
    DWORD style = WS_CHILD;
    if (item->it_fkind & MD_ITT_GROUP_FIRST) style |= WS_GROUP;
    const BYTE kind = drawing ? drawing->buttonKind : MD_BUTTON_PUSH;
    if (kind == MD_BUTTON_RADIO)
      style |= BS_AUTORADIOBUTTON;
    else if (kind == MD_BUTTON_CHECK)
      style |= BS_AUTOCHECKBOX;
    PCT* parent = holderOf(window, cellOf(item->it_rgtno, screenColumns(window)));
    const SIZE size = sizeOf(window, item, drawing);
    // Sessions of code kind 1 give the text at creation, byte by byte.
    const bool textNow = session->codeKind == 1;
    std::vector<char> text{0};
    if (textNow) {
      const MdScreenPlanes planes = MdwPlanesOf(window, nullptr);
      text.clear();
      for (int c = item->it_rgtno; c < item->it_rgtno + item->it_aleng && c < planes.columns * planes.lines; ++c)
        text.push_back(static_cast<char>(planes.characters[c] & 0xFF));
      text.push_back(0);
    }
    const auto id = reinterpret_cast<HMENU>(static_cast<UINT_PTR>(entry.item + MD_CONTROL_ID_BASE));
    HWND control = unicode ? CreateWindowExW(0, u"button", u"", style, 0, 0, size.cx, size.cy, parent->window, id,
                                             MdwState().instance, nullptr)
                           : CreateWindowExA(0, "button", text.data(), style, 0, 0, size.cx, size.cy, parent->window,
                                             id, MdwState().instance, nullptr);
    if (!control) return -1;
    ShowWindow(control, SW_HIDE);
    entry.window = control;
    const auto procedure = reinterpret_cast<LONG_PTR>(&MdwCtrlWindowProc);
    entry.procedure = reinterpret_cast<WNDPROC>(unicode ? SetWindowLongPtrW(control, GWLP_WNDPROC, procedure)
                                                        : SetWindowLongPtrA(control, GWLP_WNDPROC, procedure));
    if (entry.mark & MD_CONTROL_CHECKED) SendMessageA(control, BM_SETCHECK, BST_CHECKED, 0);
    DWORD flags = MD_UPDATE_DISABLE;
    if (!textNow) flags |= MD_UPDATE_TEXT;
    if (entry.mark & MD_CONTROL_VISIBLE) flags |= MD_UPDATE_PLACE_SHOW;
    const MdControlUpdate update{window, &entry, flags};
    if (MdwUpdateControls(&update) != 0) return -1;
  }
  return 0;
}

LONG MdwDestroyButtons(PCT*, MdControlTable* controls) {
  if (!controls) return 0;
  LONG result = 0;
  for (WORD i = 0; i < controls->count; ++i) {
    MdControlEntry& entry = controls->entries[i];
    if (!(entry.mark & MD_CONTROL_IS_CONTROL) || !entry.window) continue;
    if (IsWindow(entry.window) && !DestroyWindow(entry.window)) result = -1;
    entry.window = nullptr;
    entry.procedure = nullptr;
  }
  return result;
}

LONG MdwLayoutControls(PCT* window, MdControlTable* controls) {
  if (!controls) return 0;
  for (WORD i = 0; i < controls->count; ++i) {
    MdControlEntry& entry = controls->entries[i];
    if (!entry.window) continue;
    if (window->kind == MD_PCT_BLOCK_WINDOW && GetParent(entry.window) != window->window) continue;
    const bool visible = IsWindowVisible(entry.window);
    const MdControlUpdate update{window, &entry, visible ? DWORD(MD_UPDATE_PLACE_SHOW) : DWORD(MD_UPDATE_PLACE_HIDDEN)};
    MdwUpdateControls(&update);
  }
  return 0;
}

int MdwItemHook(PCT*, WORD) { return 0; }

LRESULT CALLBACK MdwCtrlWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  MdwEnterLock();
  LRESULT result = 0;
  HWND parent = GetParent(window);
  const bool key = message == WM_KEYDOWN || message == WM_KEYUP || message == WM_SYSKEYDOWN || message == WM_SYSKEYUP;
  if (!parent) {
    result = DefWindowProcA(window, message, wParam, lParam);
  } else if (key && wParam != VK_SPACE) {
    PostMessageA(parent, message, wParam, lParam);
    result = 1;
  } else {
    if (message == WM_LBUTTONUP) {
      RECT client{};
      GetClientRect(window, &client);
      const POINT p{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
      if (!PtInRect(&client, p)) SetFocus(GetActiveWindow());
    }
    WNDPROC saved = nullptr;
    if (const MdControlTable* table = controlsOf(parent))
      for (WORD i = 0; i < table->count && !saved; ++i)
        if (table->entries[i].window == window) saved = table->entries[i].procedure;
    if (!saved)
      result = DefWindowProcA(window, message, wParam, lParam);
    else if (IsWindowUnicode(window))
      result = CallWindowProcW(saved, window, message, wParam, lParam);
    else
      result = CallWindowProcA(saved, window, message, wParam, lParam);
  }
  MdwLeaveLock();
  return result;
}
