// Window objects: the per-thread maps from handle to object, the procedure
// that hands a bound window's messages to its object, message maps, and the
// thin members over the windows library.
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <tuple>
#include <unordered_map>

#include "internal.h"

namespace zun::mfc {

namespace {

// The objects of one thread: those bound to a window, and the temporary
// ones that FromHandle made for windows without an object.
struct ThreadMaps {
  // Holds plain pointers and owns nothing: Attach adds an entry and Detach removes it, so an
  // object must be detached before it is freed.
  std::unordered_map<HWND, CWnd*> permanent;
  // Owns its objects, which live until clearTemporary runs; a pointer from FromHandle must not be
  // kept beyond that.
  std::unordered_map<HWND, std::unique_ptr<CWnd>> temporary;
  // The object whose window is being made, until its first message.
  CWnd* creating = nullptr;
  // The message being handled, for Default().
  MSG current{};
  ~ThreadMaps() { clearTemporary(); }
  void clearTemporary() {
    // With the handle cleared, ~CWnd returns before its DestroyWindow call when clear() deletes
    // the object.
    for (auto& [hwnd, object] : temporary) object->m_hWnd = nullptr;  // not theirs to destroy
    temporary.clear();
  }
};

// Each thread gets its own maps on first use, and they are destroyed when it ends. An object bound
// on one thread is therefore not found by FromHandlePermanent on another.
ThreadMaps& maps() {
  thread_local ThreadMaps m;
  return m;
}

const char* const kPlainClass = "ZunWindowObject";

}  // namespace

const char* plainWindowClass() { return ZunRegisterWindowClass(CS_DBLCLKS); }

}  // namespace zun::mfc

using namespace zun::mfc;

W32MFC_API const char* ZunRegisterWindowClass(UINT classStyle, HCURSOR cursor, HBRUSH background, HICON icon) {
  // The lock is held through the registration, so two threads asking for the same combination
  // cannot both try to register it.
  static std::mutex mutex;
  static std::map<std::tuple<UINT, HCURSOR, HBRUSH, HICON>, std::string> names;
  std::lock_guard lock(mutex);
  auto key = std::make_tuple(classStyle, cursor, background, icon);
  auto found = names.find(key);
  // The returned pointer stays valid because a std::map does not move its nodes and no entry is
  // erased here.
  if (found != names.end()) return found->second.c_str();
  char name[96];
  // The default combination gets the bare name; any other has its style and handles spelled into
  // the name, so different combinations get different classes.
  if (!cursor && !background && !icon && classStyle == CS_DBLCLKS) {
    snprintf(name, sizeof name, "%s", kPlainClass);
  } else {
    snprintf(name, sizeof name, "%s:%x:%p:%p:%p", kPlainClass, classStyle, static_cast<void*>(cursor),
             static_cast<void*>(background), static_cast<void*>(icon));
  }
  WNDCLASSA wc{};
  // CS_GLOBALCLASS lets windows be created from this class under any module's instance handle, not
  // just the registering one.
  wc.style = classStyle | CS_GLOBALCLASS;
  wc.lpfnWndProc = zunWindowObjectProcedure;
  wc.hCursor = cursor;
  wc.hbrBackground = background;
  wc.hIcon = icon;
  wc.lpszClassName = name;
  // An existing class of this name counts as success. After any other error nothing is remembered,
  // so a later call tries again.
  if (!::RegisterClassA(&wc) && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) return nullptr;
  return names.emplace(key, name).first->second.c_str();
}

// Entry point for the messages of bound windows. It finds the object, records the message for
// Default(), and runs WindowProc, which tries the message map before the former or system
// procedure. A window without an object, such as one after UnsubclassWindow that had no other
// procedure, gets plain system handling.
W32MFC_API LRESULT CALLBACK zunWindowObjectProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  ThreadMaps& m = maps();
  CWnd* object = CWnd::FromHandlePermanent(hwnd);
  if (!object && m.creating) {
    // The first message of a window made by CreateEx binds its object.
    object = m.creating;
    // Cleared before anything is dispatched, so a window created while this message is handled is
    // not bound to the same object.
    m.creating = nullptr;
    object->Attach(hwnd);
  }
  if (!object) return ::DefWindowProcA(hwnd, message, wParam, lParam);
  // Handlers can cause nested messages, such as a SendMessage inside OnSize. Saving and restoring
  // keeps Default() in the outer handler on the outer message.
  const MSG saved = m.current;
  m.current = MSG{hwnd, message, wParam, lParam, 0, {}};
  const LRESULT result = object->WindowProc(message, wParam, lParam);
  m.current = saved;
  // The handle comparison skips an object that its handler has already detached. For other
  // messages the object is not touched again after WindowProc.
  if (message == WM_NCDESTROY && object->m_hWnd == hwnd) object->detachDestroyed();
  return result;
}

CWnd::CWnd() = default;

// The derived parts are gone by now, so virtual calls made while the window is being destroyed
// reach CWnd's own versions and not a derived class's.
CWnd::~CWnd() {
  if (m_controlHost) closeControl();
  if (!m_hWnd) return;
  if (::IsWindow(m_hWnd)) DestroyWindow();
  if (m_hWnd) Detach();  // a window gone already, or one of another thread
}

// After the window's last message: the former procedure back in place, the
// object out of the map, then PostNcDestroy (which may delete the object).
void CWnd::detachDestroyed() {
  if (!m_hWnd) return;
  // Must come before Detach, since it needs m_hWnd to put the procedure back.
  restoreFormerProcedure();
  CWinApp* program = CWinApp::Program();
  // The end of the program's main window ends its message loop. This is settled before
  // PostNcDestroy, because the object may no longer exist after that call.
  const bool mainWindow = program && program->m_pMainWnd == this;
  Detach();
  if (mainWindow) {
    program->m_pMainWnd = nullptr;
    PostQuitMessage(0);
  }
  PostNcDestroy();
}

CWnd* CWnd::FromHandlePermanent(HWND hwnd) {
  if (!hwnd) return nullptr;
  ThreadMaps& m = maps();
  auto found = m.permanent.find(hwnd);
  return found == m.permanent.end() ? nullptr : found->second;
}

// Returns the bound object if there is one, otherwise a temporary one, reused for the same handle
// until the temporary map is cleared. A null handle gives null, so callers can pass on the result
// of a failed lookup.
CWnd* CWnd::FromHandle(HWND hwnd) {
  if (!hwnd) return nullptr;
  if (CWnd* object = FromHandlePermanent(hwnd)) return object;
  ThreadMaps& m = maps();
  auto& slot = m.temporary[hwnd];
  if (!slot) {
    slot = std::make_unique<CWnd>();
    slot->m_hWnd = hwnd;
  }
  return slot.get();
}

void CWnd::DeleteTempMap() { maps().clearTemporary(); }

BOOL CWnd::Attach(HWND hwnd) {
  // Keeps the binding one to one within the thread: an object holds at most one window, and a
  // window has at most one permanent object.
  if (!hwnd || m_hWnd || FromHandlePermanent(hwnd)) return FALSE;
  m_hWnd = hwnd;
  maps().permanent[hwnd] = this;
  return TRUE;
}

HWND CWnd::Detach() {
  HWND hwnd = m_hWnd;
  if (hwnd) {
    ThreadMaps& m = maps();
    auto found = m.permanent.find(hwnd);
    // A temporary object can hold the same handle as a bound one, so the entry is erased only if
    // it points to this object.
    if (found != m.permanent.end() && found->second == this) m.permanent.erase(found);
  }
  m_hWnd = nullptr;
  return hwnd;
}

// Only a window of this thread: its messages come to this thread's map.
BOOL CWnd::SubclassWindow(HWND hwnd) {
  if (!::IsWindow(hwnd) || GetWindowThreadProcessId(hwnd, nullptr) != GetCurrentThreadId()) return FALSE;
  // The object goes into the map before the procedure is swapped, so the first message to arrive
  // by the new procedure already finds it.
  if (!Attach(hwnd)) return FALSE;
  // Must be read before the swap: SetWindowLongPtrA turns the window into an ANSI one, and the
  // answer would then be lost.
  const bool formerUnicode = IsWindowUnicode(hwnd);
  const auto former = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(zunWindowObjectProcedure)));
  if (!former) {
    Detach();
    return FALSE;
  }
  // If the window already used this procedure, keeping it as the former one would make
  // DefWindowProc call back into it without end. Null sends unhandled messages to the system
  // instead.
  m_pfnSuper = former == zunWindowObjectProcedure ? nullptr : former;
  m_superUnicode = formerUnicode;
  return TRUE;
}

BOOL CWnd::SubclassDlgItem(UINT id, CWnd* parent) {
  if (!parent || !parent->m_hWnd) return FALSE;
  return SubclassWindow(::GetDlgItem(parent->m_hWnd, static_cast<int>(id)));
}

HWND CWnd::UnsubclassWindow() {
  if (!m_hWnd) return nullptr;
  // The procedure is restored while m_hWnd is still set; Detach then clears it and returns the
  // handle, leaving the window alive.
  restoreFormerProcedure();
  return Detach();
}

// The former procedure goes back by the setter of its own form: the A
// setter would give a Unicode procedure of another subclass the ANSI form.
void CWnd::restoreFormerProcedure() {
  if (m_pfnSuper) {
    const auto former = reinterpret_cast<LONG_PTR>(m_pfnSuper);
    if (m_superUnicode) {
      SetWindowLongPtrW(m_hWnd, GWLP_WNDPROC, former);
    } else {
      SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, former);
    }
  }
  // Clearing both fields makes a second call do nothing and leaves the object ready for another
  // window.
  m_pfnSuper = nullptr;
  m_superUnicode = false;
}

BOOL CWnd::CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                    int height, HWND parent, HMENU idOrMenu, LPVOID param) {
  if (m_hWnd) return FALSE;
  if (!className) className = plainWindowClass();
  ThreadMaps& m = maps();
  // Creations can nest, when a window's own creation code makes another one, so the object waiting
  // outside is remembered.
  CWnd* const outer = m.creating;
  m.creating = this;
  HWND hwnd = ::CreateWindowExA(exStyle, className, windowName, style, x, y, width, height, parent, idOrMenu,
                                ZunModuleOfAddress(reinterpret_cast<const void*>(&zunWindowObjectProcedure)), param);
  // Still set to this object if no message reached zunWindowObjectProcedure, as with a class that
  // has its own procedure or a creation that failed early. The outer object then waits again.
  if (m.creating == this) m.creating = outer;
  if (!hwnd) {
    if (m_hWnd) Detach();
    return FALSE;
  }
  // A class of another procedure: the object takes the window's messages
  // from now on.
  if (m_hWnd != hwnd && !SubclassWindow(hwnd)) {
    ::DestroyWindow(hwnd);
    return FALSE;
  }
  return TRUE;
}

BOOL CWnd::Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
                  LPVOID param) {
  // Turns the rectangle's corners into a size: left 10, top 20, right 110, bottom 50 gives width
  // 100 and height 30. For a child window the menu argument carries the control id.
  return CreateEx(0, className, windowName, style | WS_CHILD, rect.left, rect.top, rect.right - rect.left,
                  rect.bottom - rect.top, parent ? parent->m_hWnd : nullptr,
                  reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), param);
}

BOOL CWnd::DestroyWindow() {
  if (m_controlHost) {
    closeControl();
    return TRUE;
  }
  if (!m_hWnd) return FALSE;
  // Copied first, because Detach clears m_hWnd and the handle is still needed for the destruction.
  HWND hwnd = m_hWnd;
  const bool subclassed = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(hwnd, GWLP_WNDPROC)) == zunWindowObjectProcedure;
  if (!subclassed) Detach();  // its WM_NCDESTROY will not come by the object
  return ::DestroyWindow(hwnd);
}

BOOL CWnd::PreTranslateMessage(MSG*) { return FALSE; }

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  LRESULT result = 0;
  // A handler's result is final. Only a message that OnWndMsg declines goes on to the default
  // procedure.
  if (OnWndMsg(message, wParam, lParam, &result)) return result;
  return DefWindowProc(message, wParam, lParam);
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The former procedure is called through CallWindowProcA, because the value returned by
  // SetWindowLongPtrA may be a special handle and not a callable address.
  if (m_pfnSuper) return CallWindowProcA(m_pfnSuper, m_hWnd, message, wParam, lParam);
  return ::DefWindowProcA(m_hWnd, message, wParam, lParam);
}

// Repeats the current message with its original parameters, so changes a handler made to its own
// arguments have no effect. It is meaningful only while this thread is handling a message for this
// object.
LRESULT CWnd::Default() {
  const MSG& current = maps().current;
  return DefWindowProc(current.message, current.wParam, current.lParam);
}

namespace {

// The first row of the map or its bases that the test accepts.
template <class Test>
const ZunMessageMapEntry* findEntry(const ZunMessageMap* map, Test test) {
  // The most derived map is searched first, so its row wins over a base's row for the same
  // message. A row with a null handler ends each table, and a null base ends the chain.
  for (; map; map = map->base ? map->base() : nullptr) {
    for (const ZunMessageMapEntry* e = map->entries; e && e->handler; ++e) {
      if (test(*e)) return e;
    }
  }
  return nullptr;
}

}  // namespace

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
  const UINT id = LOWORD(wParam);
  const UINT code = HIWORD(wParam);
  const ZunMessageMapEntry* e = findEntry(GetMessageMap(), [&](const ZunMessageMapEntry& row) {
    // A row covers the ids from id to lastId. Menus send code 0 and accelerators code 1, so a row
    // with code 0 takes both: wParam 0x00010064 is id 100 with code 1 and matches a code 0 row for
    // 100.
    return row.message == WM_COMMAND && id >= row.id && id <= row.lastId &&
           (row.code == code || (row.code == 0 && code == 1));
  });
  if (!e) return FALSE;
  // The handler's return value is dropped; OnWndMsg reports 0 for every command that found a row.
  e->handler(this, wParam, lParam);
  return TRUE;
}

BOOL CWnd::OnNotify(WPARAM, LPARAM lParam, LRESULT* result) {
  const auto* header = reinterpret_cast<const NMHDR*>(lParam);
  if (!header) return FALSE;
  const ZunMessageMapEntry* e = findEntry(GetMessageMap(), [&](const ZunMessageMapEntry& row) {
    // Both the notification code and the sender's id must match. Unlike a command, the handler's
    // value goes back to the sender as the result.
    return row.message == WM_NOTIFY && row.code == header->code && header->idFrom >= row.id &&
           header->idFrom <= row.lastId;
  });
  if (!e) return FALSE;
  *result = e->handler(this, 0, lParam);
  return TRUE;
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  if (message == WM_COMMAND) {
    if (!OnCommand(wParam, lParam)) return FALSE;
    *result = 0;
    return TRUE;
  }
  if (message == WM_NOTIFY) return OnNotify(wParam, lParam, result);
  const ZunMessageMapEntry* e =
      findEntry(GetMessageMap(), [&](const ZunMessageMapEntry& row) { return row.message == message; });
  if (!e) return FALSE;
  *result = e->handler(this, wParam, lParam);
  return TRUE;
}

void CWnd::PostNcDestroy() {}

const ZunMessageMap* CWnd::GetThisMessageMap() {
  // The chain of maps ends here: one terminating row and no base. Both are static, so the returned
  // pointer stays valid.
  static const ZunMessageMapEntry entries[] = {{0, 0, 0, 0, nullptr}};
  static const ZunMessageMap map = {nullptr, entries};
  return &map;
}

const ZunMessageMap* CWnd::GetMessageMap() const { return GetThisMessageMap(); }

// The handlers from here on ignore their parameters and pass the stored message on, so an override
// that calls its base version gets the former procedure's behaviour.
int CWnd::OnCreate(LPCREATESTRUCTA) { return static_cast<int>(Default()); }
void CWnd::OnDestroy() { Default(); }
void CWnd::OnClose() { Default(); }
void CWnd::OnPaint() { Default(); }
void CWnd::OnShowWindow(BOOL, UINT) { Default(); }
void CWnd::OnSize(UINT, int, int) { Default(); }
void CWnd::OnTimer(UINT_PTR) { Default(); }
void CWnd::OnKeyDown(UINT, UINT, UINT) { Default(); }
void CWnd::OnKeyUp(UINT, UINT, UINT) { Default(); }
void CWnd::OnChar(UINT, UINT, UINT) { Default(); }
void CWnd::OnSysCommand(UINT, LPARAM) { Default(); }
UINT CWnd::OnGetDlgCode() { return static_cast<UINT>(Default()); }
void CWnd::OnSetFocus(CWnd*) { Default(); }
void CWnd::OnKillFocus(CWnd*) { Default(); }

// ---- thin members -----------------------------------------------------------

CWnd* CWnd::GetDlgItem(int id) const { return FromHandle(::GetDlgItem(m_hWnd, id)); }
CWnd* CWnd::GetParent() const { return FromHandle(::GetParent(m_hWnd)); }
int CWnd::GetDlgCtrlID() const { return ::GetDlgCtrlID(m_hWnd); }
BOOL CWnd::EnableWindow(BOOL enable) { return ::EnableWindow(m_hWnd, enable); }
BOOL CWnd::IsWindowEnabled() const { return ::IsWindowEnabled(m_hWnd); }
BOOL CWnd::ShowWindow(int command) { return ::ShowWindow(m_hWnd, command); }
BOOL CWnd::IsWindowVisible() const { return ::IsWindowVisible(m_hWnd); }
void CWnd::MoveWindow(int x, int y, int width, int height, BOOL repaint) {
  ::MoveWindow(m_hWnd, x, y, width, height, repaint);
}
void CWnd::MoveWindow(const RECT& rect, BOOL repaint) {
  ::MoveWindow(m_hWnd, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, repaint);
}
BOOL CWnd::SetWindowPos(HWND after, int x, int y, int cx, int cy, UINT flags) {
  return ::SetWindowPos(m_hWnd, after, x, y, cx, cy, flags);
}
void CWnd::SetWindowText(LPCSTR text) { ::SetWindowTextA(m_hWnd, text ? text : ""); }
int CWnd::GetWindowText(LPSTR buffer, int size) const { return ::GetWindowTextA(m_hWnd, buffer, size); }
void CWnd::GetWindowText(std::string& text) const {
  // One extra character makes room for the terminator: "Save" has length 4 and needs a buffer of
  // 5.
  std::string buffer(static_cast<size_t>(GetWindowTextLength()) + 1, '\0');
  const int length = ::GetWindowTextA(m_hWnd, buffer.data(), static_cast<int>(buffer.size()));
  // Cut to the count actually copied, since the announced length can be larger than the text. An
  // empty text or a failure gives an empty string.
  buffer.resize(length > 0 ? static_cast<size_t>(length) : 0);
  text = std::move(buffer);
}
int CWnd::GetWindowTextLength() const { return ::GetWindowTextLengthA(m_hWnd); }
void CWnd::SetDlgItemText(int id, LPCSTR text) { ::SetDlgItemTextA(m_hWnd, id, text ? text : ""); }
int CWnd::GetDlgItemText(int id, std::string& text) const {
  HWND item = ::GetDlgItem(m_hWnd, id);
  text.clear();
  // A missing item leaves the text empty and returns 0. The test is needed because FromHandle
  // gives null for a null handle.
  if (!item) return 0;
  FromHandle(item)->GetWindowText(text);
  return static_cast<int>(text.size());
}
UINT CWnd::IsDlgButtonChecked(int id) const { return ::IsDlgButtonChecked(m_hWnd, id); }
void CWnd::CheckDlgButton(int id, UINT check) { ::CheckDlgButton(m_hWnd, id, check); }
LRESULT CWnd::SendDlgItemMessage(int id, UINT message, WPARAM wParam, LPARAM lParam) {
  return ::SendDlgItemMessageA(m_hWnd, id, message, wParam, lParam);
}
void CWnd::Invalidate(BOOL erase) { InvalidateRect(m_hWnd, nullptr, erase); }
void CWnd::UpdateWindow() { ::UpdateWindow(m_hWnd); }
BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::PostMessageA(m_hWnd, message, wParam, lParam);
}
LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::SendMessageA(m_hWnd, message, wParam, lParam);
}
void CWnd::GetClientRect(LPRECT rect) const { ::GetClientRect(m_hWnd, rect); }
void CWnd::GetWindowRect(LPRECT rect) const { ::GetWindowRect(m_hWnd, rect); }
CWnd* CWnd::SetFocus() { return FromHandle(::SetFocus(m_hWnd)); }
CWnd* CWnd::GetFocus() { return FromHandle(::GetFocus()); }
DWORD CWnd::GetStyle() const { return static_cast<DWORD>(GetWindowLongA(m_hWnd, GWL_STYLE)); }
DWORD CWnd::GetExStyle() const { return static_cast<DWORD>(GetWindowLongA(m_hWnd, GWL_EXSTYLE)); }
BOOL CWnd::ModifyStyle(DWORD remove, DWORD add, UINT flags) {
  const DWORD style = GetStyle();
  // Bits are removed before others are added, so a bit named in both ends up set: style 5, remove
  // 1, add 8 gives 12.
  const DWORD changed = (style & ~remove) | add;
  if (changed == style) return FALSE;
  SetWindowLongA(m_hWnd, GWL_STYLE, static_cast<LONG>(changed));
  // With flags 0 only the stored style changes. A caller that needs the frame redrawn passes
  // SWP_FRAMECHANGED; the added flags keep size, position, order and activation as they are.
  if (flags)
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, 0, 0, flags | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  return TRUE;
}
CWnd* CWnd::SetParent(CWnd* parent) { return FromHandle(::SetParent(m_hWnd, parent ? parent->m_hWnd : nullptr)); }
UINT_PTR CWnd::SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc) { return ::SetTimer(m_hWnd, id, elapse, proc); }
BOOL CWnd::KillTimer(UINT_PTR id) { return ::KillTimer(m_hWnd, id); }
int CWnd::MessageBox(LPCSTR text, LPCSTR caption, UINT type) {
  // Declared outside the branch, since caption points into it until MessageBoxA returns. A null
  // caption thus shows the window's own text.
  std::string title;
  if (!caption) {
    GetWindowText(title);
    caption = title.c_str();
  }
  return ::MessageBoxA(m_hWnd, text, caption, type);
}
