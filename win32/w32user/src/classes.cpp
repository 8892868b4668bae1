// Window classes: registration, lookup by name or atom, class words.
#include <algorithm>
#include <cstring>

#include "internal.h"

namespace zun::user {

namespace {

// The common form of the four WNDCLASS structures, so that registration is written once for ANSI
// and wide, plain and extended.
struct ClassSpec {
  UINT style;
  WNDPROC proc;
  bool unicode;
  int classExtra;
  int windowExtra;
  HINSTANCE instance;
  HICON icon;
  HICON smallIcon;
  HCURSOR cursor;
  HBRUSH background;
  // Kept as a bare number because it may be a string pointer or a resource number. The string is
  // not copied here, so it has to stay alive as long as the class is used.
  LONG_PTR menuName;
  std::u16string name;
  ATOM atom;  // when the name is given as an atom
};

// Class names are compared without regard to ASCII case, so "BUTTON" finds "Button".
bool sameName(const std::u16string& a, const std::u16string& b) { return upperAscii(a) == upperAscii(b); }

}  // namespace

// Under the lock: the class a window of instance would be created with.
// Local classes of the instance come first, then global and system ones.
std::shared_ptr<WindowClass> findClass(const std::u16string& name, ATOM atom, HINSTANCE instance) {
  auto matches = [&](const std::shared_ptr<WindowClass>& c) {
    // An atom other than zero decides alone; the name is then empty and must not be compared.
    return atom ? c->atom == atom : sameName(c->name, name);
  };
  auto& classes = state().classes;
  // Each rank gets its own pass over the list, so the rank of a class wins over the order of
  // registration. One merged loop would let an older global class hide the instance's own.
  for (auto& c : classes) {
    if (matches(c) && !(c->style & CS_GLOBALCLASS) && !c->system && c->instance == instance) return c;
  }
  for (auto& c : classes) {
    if (matches(c) && (c->style & CS_GLOBALCLASS)) return c;
  }
  for (auto& c : classes) {
    if (matches(c) && c->system) return c;
  }
  // A local class of another instance is still found, as Windows does for
  // the instance of the process's own program.
  for (auto& c : classes) {
    if (matches(c) && !c->system) return c;
  }
  return nullptr;
}

namespace {

ATOM registerClass(const ClassSpec& spec) {
  // Both extra sizes are checked before they are used as sizes; the negative test matters because
  // classExtra is cast to size_t below.
  if (spec.name.empty() || spec.classExtra < 0 || spec.windowExtra < 0 || spec.classExtra > 40000 ||
      spec.windowExtra > 40000) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  State& s = state();
  // Held from the search for duplicates to the push_back, so two threads cannot both register the
  // same name.
  Lock lock(s.mutex);
  for (auto& c : s.classes) {
    // System classes never conflict, which lets a program register its own "Button"; findClass
    // then prefers that local class for the instance.
    if (c->system || !sameName(c->name, spec.name)) continue;
    // Two global classes clash whatever their instances. Otherwise only the same instance clashes,
    // so two modules can each have a local class with the same name.
    const bool bothGlobal = (c->style & CS_GLOBALCLASS) && (spec.style & CS_GLOBALCLASS);
    if (bothGlobal || c->instance == spec.instance) {
      SetLastError(ERROR_CLASS_ALREADY_EXISTS);
      return 0;
    }
  }
  auto c = std::make_shared<WindowClass>();
  c->name = spec.name;
  c->atom = s.nextAtom++;
  c->style = spec.style;
  c->proc = spec.proc;
  c->unicode = spec.unicode;
  c->classExtra = spec.classExtra;
  c->windowExtra = spec.windowExtra;
  c->instance = spec.instance;
  c->icon = spec.icon;
  c->smallIcon = spec.smallIcon;
  c->cursor = spec.cursor;
  c->background = spec.background;
  c->menuName = spec.menuName;
  // Class extra bytes start as zeros, and the size of this vector is the limit that readClassLong
  // and writeClassLong check against.
  c->extra.assign(static_cast<size_t>(spec.classExtra), 0);
  s.classes.push_back(c);
  noteProcForm(c->proc, c->unicode);
  return c->atom;
}

// Splits a class argument into a name or an atom: at most one of the two is set, and a null
// pointer leaves both empty. The caller hands both on to findClass or unregisterClass.
template <class Char>
std::u16string classNameOf(const Char* name, ATOM& atom) {
  atom = 0;
  if (!name) return {};
  // Must come before any reading of the text: an atom is a small number in place of a pointer and
  // points at nothing.
  if (isAtomName(name)) {
    atom = static_cast<ATOM>(reinterpret_cast<ULONG_PTR>(name));
    return {};
  }
  if constexpr (sizeof(Char) == 1) {
    return wideFromAnsi(name);
  } else {
    return std::u16string(name);
  }
}

// Serves all four structures through their common field names. The small icon is a separate
// argument because the plain structures have no such field.
template <class Class>
ClassSpec specOf(const Class& wc, UINT style, HICON smallIcon, bool unicode) {
  ClassSpec spec{};
  spec.style = style;
  spec.proc = wc.lpfnWndProc;
  spec.unicode = unicode;
  spec.classExtra = wc.cbClsExtra;
  spec.windowExtra = wc.cbWndExtra;
  spec.instance = wc.hInstance;
  spec.icon = wc.hIcon;
  spec.smallIcon = smallIcon;
  spec.cursor = wc.hCursor;
  spec.background = wc.hbrBackground;
  spec.menuName = reinterpret_cast<LONG_PTR>(wc.lpszMenuName);
  ATOM atom = 0;
  spec.name = classNameOf(wc.lpszClassName, atom);
  return spec;
}

ATOM registerChecked(const ClassSpec& spec, const void* className) {
  // An atom is good enough to look up a class but cannot name a new one, and a class without a
  // window procedure could not handle messages.
  if (!className || isAtomName(className) || !spec.proc) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return registerClass(spec);
}

BOOL unregisterClass(const std::u16string& name, ATOM atom, HINSTANCE instance) {
  State& s = state();
  Lock lock(s.mutex);
  auto it = std::find_if(s.classes.begin(), s.classes.end(), [&](const std::shared_ptr<WindowClass>& c) {
    if (c->system) return false;
    if (atom ? c->atom != atom : !sameName(c->name, name)) return false;
    // A global class can be removed by any instance, a local one only by the instance it was
    // registered for.
    return (c->style & CS_GLOBALCLASS) || c->instance == instance;
  });
  if (it == s.classes.end()) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  // A class with windows stays, because those windows still take their class data from it.
  if ((*it)->windows > 0) {
    SetLastError(ERROR_CLASS_HAS_WINDOWS);
    return FALSE;
  }
  s.classes.erase(it);
  return TRUE;
}

// Under the lock: the class's value at index, or false for a bad index.
bool readClassLong(const WindowClass& c, int index, ULONG_PTR& value, size_t width) {
  switch (index) {
    case GCL_STYLE:
      value = c.style;
      return true;
    case GCLP_WNDPROC:
      value = reinterpret_cast<ULONG_PTR>(c.proc);
      return true;
    case GCLP_HBRBACKGROUND:
      value = reinterpret_cast<ULONG_PTR>(c.background);
      return true;
    case GCLP_HCURSOR:
      value = reinterpret_cast<ULONG_PTR>(c.cursor);
      return true;
    case GCLP_HICON:
      value = reinterpret_cast<ULONG_PTR>(c.icon);
      return true;
    case GCLP_HICONSM:
      value = reinterpret_cast<ULONG_PTR>(c.smallIcon);
      return true;
    case GCLP_HMODULE:
      value = reinterpret_cast<ULONG_PTR>(c.instance);
      return true;
    case GCLP_MENUNAME:
      value = static_cast<ULONG_PTR>(c.menuName);
      return true;
    case GCL_CBWNDEXTRA:
      value = static_cast<ULONG_PTR>(c.windowExtra);
      return true;
    case GCL_CBCLSEXTRA:
      value = static_cast<ULONG_PTR>(c.classExtra);
      return true;
    case GCW_ATOM:
      value = c.atom;
      return true;
    default:
      break;
  }
  // Unknown negative indexes and reads past the end are refused. With 8 extra bytes and a width of
  // 4, index 4 is the last valid one; 5 + 4 = 9 is too far.
  if (index < 0 || static_cast<size_t>(index) + width > c.extra.size()) return false;
  // Cleared first because a copy of 2 or 4 bytes leaves the rest of the value untouched.
  value = 0;
  std::memcpy(&value, c.extra.data() + index, width);
  return true;
}

bool writeClassLong(WindowClass& c, int index, ULONG_PTR value, size_t width) {
  switch (index) {
    case GCL_STYLE:
      c.style = static_cast<UINT>(value);
      return true;
    case GCLP_WNDPROC:
      c.proc = reinterpret_cast<WNDPROC>(value);
      return true;
    case GCLP_HBRBACKGROUND:
      c.background = reinterpret_cast<HBRUSH>(value);
      return true;
    case GCLP_HCURSOR:
      c.cursor = reinterpret_cast<HCURSOR>(value);
      return true;
    case GCLP_HICON:
      c.icon = reinterpret_cast<HICON>(value);
      return true;
    case GCLP_HICONSM:
      c.smallIcon = reinterpret_cast<HICON>(value);
      return true;
    case GCLP_HMODULE:
      c.instance = reinterpret_cast<HINSTANCE>(value);
      return true;
    case GCLP_MENUNAME:
      c.menuName = static_cast<LONG_PTR>(value);
      return true;
    // Changes the size recorded in the class only; this function does not touch any window.
    case GCL_CBWNDEXTRA:
      c.windowExtra = static_cast<int>(value);
      return true;
    default:
      break;
  }
  // GCW_ATOM and GCL_CBCLSEXTRA have no case above, so they arrive here and their negative index
  // is refused. The atom and the size of the extra bytes therefore stay as registered.
  if (index < 0 || static_cast<size_t>(index) + width > c.extra.size()) return false;
  std::memcpy(c.extra.data() + index, &value, width);
  return true;
}

// Reads and writes through one path under the lock: a null newValue means read only, and the
// result is the value from before. The class is shared, so a write affects all its windows, not
// just hwnd.
ULONG_PTR classLong(HWND hwnd, int index, size_t width, const ULONG_PTR* newValue) {
  State& s = state();
  Lock lock(s.mutex);
  Window* w = findWindow(hwnd);
  if (!w) return 0;
  ULONG_PTR old = 0;
  // The read comes first, both to get the old value and to reject a bad index before anything is
  // written.
  if (!readClassLong(*w->cls, index, old, width)) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  if (newValue) writeClassLong(*w->cls, index, *newValue, width);
  // The 32-bit calls see only the low half of a pointer: 0x7FF612345678 becomes 0x12345678.
  if (width == 4) old &= 0xFFFFFFFFu;
  // Zero can be a stored value, so the cleared error tells it from a bad index.
  SetLastError(0);
  return old;
}

// Fills what the plain and extended structures have in common. The class name, and for the
// extended one cbSize and the small icon, are left to the caller.
template <class Text>
void fillClassInfo(const WindowClass& c, Text& wc) {
  wc.style = c.style;
  wc.lpfnWndProc = c.proc;
  wc.cbClsExtra = c.classExtra;
  wc.cbWndExtra = c.windowExtra;
  wc.hInstance = c.instance;
  wc.hIcon = c.icon;
  wc.hCursor = c.cursor;
  wc.hbrBackground = c.background;
  wc.lpszMenuName = reinterpret_cast<LPCSTR>(c.menuName);
}

}  // namespace
}  // namespace zun::user

using namespace zun::user;

W32API ATOM WINAPI RegisterClassA(const WNDCLASSA* lpWndClass) {
  if (ZunTestCallFails("RegisterClassA")) return 0;
  if (!lpWndClass) return SetLastError(ERROR_INVALID_PARAMETER), 0;
  return registerChecked(specOf(*lpWndClass, lpWndClass->style, nullptr, false), lpWndClass->lpszClassName);
}

W32API ATOM WINAPI RegisterClassW(const WNDCLASSW* lpWndClass) {
  if (!lpWndClass) return SetLastError(ERROR_INVALID_PARAMETER), 0;
  return registerChecked(specOf(*lpWndClass, lpWndClass->style, nullptr, true), lpWndClass->lpszClassName);
}

W32API ATOM WINAPI RegisterClassExA(const WNDCLASSEXA* lpWndClass) {
  // cbSize has to match exactly, as it is the caller's statement of which structure it passes.
  if (!lpWndClass || lpWndClass->cbSize != sizeof(WNDCLASSEXA)) return SetLastError(ERROR_INVALID_PARAMETER), 0;
  return registerChecked(specOf(*lpWndClass, lpWndClass->style, lpWndClass->hIconSm, false), lpWndClass->lpszClassName);
}

W32API ATOM WINAPI RegisterClassExW(const WNDCLASSEXW* lpWndClass) {
  if (!lpWndClass || lpWndClass->cbSize != sizeof(WNDCLASSEXW)) return SetLastError(ERROR_INVALID_PARAMETER), 0;
  return registerChecked(specOf(*lpWndClass, lpWndClass->style, lpWndClass->hIconSm, true), lpWndClass->lpszClassName);
}

W32API BOOL WINAPI UnregisterClassA(LPCSTR lpClassName, HINSTANCE hInstance) {
  ATOM atom = 0;
  const std::u16string name = classNameOf(lpClassName, atom);
  return unregisterClass(name, atom, hInstance);
}

W32API BOOL WINAPI UnregisterClassW(LPCWSTR lpClassName, HINSTANCE hInstance) {
  ATOM atom = 0;
  const std::u16string name = classNameOf(lpClassName, atom);
  return unregisterClass(name, atom, hInstance);
}

W32API BOOL WINAPI GetClassInfoA(HINSTANCE hInstance, LPCSTR lpClassName, LPWNDCLASSA lpWndClass) {
  if (!lpWndClass) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
  ATOM atom = 0;
  const std::u16string name = classNameOf(lpClassName, atom);
  Lock lock(state().mutex);
  auto c = findClass(name, atom, hInstance);
  if (!c) return SetLastError(ERROR_CLASS_DOES_NOT_EXIST), FALSE;
  fillClassInfo(*c, *lpWndClass);
  // The caller gets back its own pointer, or atom, not a pointer into the class, whose text is
  // wide.
  lpWndClass->lpszClassName = lpClassName;
  // The atom doubles as the true result.
  return c->atom ? c->atom : TRUE;
}

W32API BOOL WINAPI GetClassInfoExA(HINSTANCE hInstance, LPCSTR lpszClass, LPWNDCLASSEXA lpwcx) {
  if (!lpwcx) return SetLastError(ERROR_INVALID_PARAMETER), FALSE;
  ATOM atom = 0;
  const std::u16string name = classNameOf(lpszClass, atom);
  Lock lock(state().mutex);
  auto c = findClass(name, atom, hInstance);
  if (!c) return SetLastError(ERROR_CLASS_DOES_NOT_EXIST), FALSE;
  fillClassInfo(*c, *lpwcx);
  lpwcx->cbSize = sizeof(WNDCLASSEXA);
  lpwcx->hIconSm = c->smallIcon;
  lpwcx->lpszClassName = lpszClass;
  return c->atom ? c->atom : TRUE;
}

W32API int WINAPI GetClassNameA(HWND hWnd, LPSTR lpClassName, int nMaxCount) {
  std::string name;
  {
    Lock lock(state().mutex);
    Window* w = findWindowQuiet(hWnd);
    if (w) {
      name = ansiFromWide(w->cls->name);
    } else {
      // The lock is released before remoteText is asked about a window not found here, so other
      // threads are not held up by that query.
      lock.unlock();
      auto remote = remoteText(hWnd, true);
      if (!remote) return 0;
      name = ansiFromWide(*remote);
    }
  }
  if (!lpClassName || nMaxCount <= 0) return SetLastError(ERROR_INSUFFICIENT_BUFFER), 0;
  // Truncated to the buffer, never splitting a double-byte character.
  size_t n = std::min(name.size(), static_cast<size_t>(nMaxCount - 1));
  size_t cut = 0;
  while (cut < n) {
    const size_t step = IsDBCSLeadByte(static_cast<BYTE>(name[cut])) ? 2 : 1;
    // Stops before a character whose second byte would not fit. Two double-byte characters are 4
    // bytes; with nMaxCount = 4, n is 3, cut reaches 2, and 2 + 2 > 3 ends the loop, so one whole
    // character is returned.
    if (cut + step > n) break;
    cut += step;
  }
  std::memcpy(lpClassName, name.data(), cut);
  lpClassName[cut] = '\0';
  return static_cast<int>(cut);
}

W32API int WINAPI GetClassNameW(HWND hWnd, LPWSTR lpClassName, int nMaxCount) {
  std::u16string name;
  {
    Lock lock(state().mutex);
    Window* w = findWindow(hWnd);
    if (!w) return 0;
    // The name is copied under the lock and handed out after it, so the caller's buffer is never
    // written while the lock is held.
    name = w->cls->name;
  }
  if (!lpClassName || nMaxCount <= 0) return SetLastError(ERROR_INSUFFICIENT_BUFFER), 0;
  const size_t n = std::min(name.size(), static_cast<size_t>(nMaxCount - 1));
  std::copy_n(name.data(), n, lpClassName);
  lpClassName[n] = u'\0';
  return static_cast<int>(n);
}

W32API DWORD WINAPI GetClassLongA(HWND hWnd, int nIndex) {
  return static_cast<DWORD>(classLong(hWnd, nIndex, 4, nullptr));
}

W32API DWORD WINAPI SetClassLongA(HWND hWnd, int nIndex, LONG dwNewLong) {
  // Going through DWORD prevents sign extension: -1 becomes 0xFFFFFFFF, not a value with all 64
  // bits set.
  const ULONG_PTR value = static_cast<ULONG_PTR>(static_cast<DWORD>(dwNewLong));
  return static_cast<DWORD>(classLong(hWnd, nIndex, 4, &value));
}

W32API ULONG_PTR WINAPI GetClassLongPtrA(HWND hWnd, int nIndex) {
  return classLong(hWnd, nIndex, sizeof(ULONG_PTR), nullptr);
}

W32API ULONG_PTR WINAPI SetClassLongPtrA(HWND hWnd, int nIndex, LONG_PTR dwNewLong) {
  const ULONG_PTR value = static_cast<ULONG_PTR>(dwNewLong);
  return classLong(hWnd, nIndex, sizeof(ULONG_PTR), &value);
}

W32API WORD WINAPI GetClassWord(HWND hWnd, int nIndex) {
  // A width of 2 reads two extra bytes, and the cast cuts the fixed fields to 16 bits, which is
  // enough for GCW_ATOM.
  return static_cast<WORD>(classLong(hWnd, nIndex, 2, nullptr));
}
