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

struct Edit {
  DWORD selStart = 0;
  DWORD selEnd = 0;
  UINT limit = kDefaultLimit;
  bool modified = false;
  std::u16string undo;
  bool canUndo = false;
  char16_t password = 0;
};

std::mutex editsMutex;
std::map<HWND, Edit> edits;

using EditLock = std::lock_guard<std::mutex>;

std::u16string textOf(HWND hwnd) {
  const int n = GetWindowTextLengthW(hwnd);
  std::u16string t(static_cast<size_t>(n) + 1, u'\0');
  GetWindowTextW(hwnd, reinterpret_cast<LPWSTR>(t.data()), n + 1);
  t.resize(static_cast<size_t>(n));
  return t;
}

// ---- static ----------------------------------------------------------------

LRESULT CALLBACK staticProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  const DWORD style = styleOf(hwnd);
  switch (msg) {
    case WM_NCHITTEST:
      if (!(style & SS_NOTIFY)) return HTTRANSPARENT;
      break;
    case WM_GETDLGCODE:
      return DLGC_STATIC;
    case STM_SETICON:
    case STM_SETIMAGE: {
      const LONG_PTR old = GetWindowLongPtrW(hwnd, 0);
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
  if (!(style & ES_MULTILINE)) std::erase_if(text, [](char16_t c) { return c == u'\r' || c == u'\n'; });
  if (style & ES_UPPERCASE) for (auto& c : text) c = static_cast<char16_t>(std::towupper(c));
  if (style & ES_LOWERCASE) for (auto& c : text) c = static_cast<char16_t>(std::towlower(c));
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
  e.selStart = e.selEnd = start + static_cast<DWORD>(text.size());
  e.modified = true;
  storeEdit(hwnd, e);
  DefWindowProcW(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(current.c_str()));
  if (notify) {
    commandNotify(hwnd, EN_UPDATE);
    commandNotify(hwnd, EN_CHANGE);
  }
  return fits;
}

void typeCharacter(HWND hwnd, char16_t c) {
  const DWORD style = styleOf(hwnd);
  if (style & ES_READONLY) return;
  if (c == VK_BACK) {
    Edit e = editOf(hwnd);
    if (e.selStart == e.selEnd && e.selStart > 0) {
      e.selStart -= 1;
      storeEdit(hwnd, e);
    }
    if (e.selStart != e.selEnd) replaceSelection(hwnd, u"", true, true);
    return;
  }
  if (c == u'\r' && !(style & ES_MULTILINE)) return;
  if (c < 0x20 && c != u'\r' && c != u'\t') return;
  if ((style & ES_NUMBER) && (c < u'0' || c > u'9')) return;
  std::u16string text(1, c);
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

LRESULT CALLBACK editProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  const DWORD style = styleOf(hwnd);
  switch (msg) {
    case WM_GETDLGCODE:
      return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS | ((style & ES_MULTILINE) ? DLGC_WANTALLKEYS : 0);
    case WM_SETTEXT: {
      Edit e = editOf(hwnd);
      std::u16string text = wideFromPointer(reinterpret_cast<const WCHAR*>(lp));
      if (text.size() > e.limit) text.resize(e.limit);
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
          e.selEnd = std::min<DWORD>(e.selEnd + 1, static_cast<DWORD>(textOf(hwnd).size()));
          storeEdit(hwnd, e);
        }
        replaceSelection(hwnd, u"", true, true);
      }
      return 0;
    case WM_LBUTTONDOWN:
      SetFocus(hwnd);
      return 0;
    case WM_SETFOCUS:
      commandNotify(hwnd, EN_SETFOCUS);
      return 0;
    case WM_KILLFOCUS:
      commandNotify(hwnd, EN_KILLFOCUS);
      return 0;
    case WM_NCDESTROY: {
      EditLock lock(editsMutex);
      edits.erase(hwnd);
      break;
    }
    default:
      break;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

}  // namespace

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
