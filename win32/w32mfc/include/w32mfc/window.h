// Window objects: a C++ object that owns or is bound to one window handle
// and receives the window's messages through a message map, a table of
// messages, commands and notices with the member that handles each. The
// objects of a thread are found by handle in that thread's map; a window
// destroyed detaches its object, so that the object's destructor does not
// destroy it again.
#pragma once

#include <string>

#include "w32user/w32user.h"

// Classes and functions of the class library are visible to the modules
// that link it; the rest of the library stays hidden.
#define W32MFC_API __attribute__((visibility("default")))

class CWnd;
struct IDispatch;
struct IZunAxHost;

// One row of a message map. WM_COMMAND rows match the command or control id
// (id to lastId) and the notice code (code 0 also takes an accelerator's 1);
// WM_NOTIFY rows match the sender's id and the notice code; other rows match
// the message alone.
struct ZunMessageMapEntry {
  UINT message;
  UINT code;
  UINT id;
  UINT lastId;
  LRESULT (*handler)(CWnd* self, WPARAM wParam, LPARAM lParam);
};

// A class's message map and the map of its base class, searched after it.
struct ZunMessageMap {
  const ZunMessageMap* (*base)();
  const ZunMessageMapEntry* entries;
};

namespace zun::mfc {

// The class that declares a member, from the member pointer's type.
template <class M>
struct MemberOf;
template <class R, class C, class... A>
struct MemberOf<R (C::*)(A...)> {
  using type = C;
};
template <auto M>
using ClassOf = typename MemberOf<decltype(M)>::type;

// The calls that message map rows make, one shape of member each.
template <auto M>
LRESULT callVoid(CWnd* w, WPARAM, LPARAM) {
  (static_cast<ClassOf<M>*>(w)->*M)();
  return 0;
}
template <auto M>
LRESULT callCommandRange(CWnd* w, WPARAM wp, LPARAM) {
  (static_cast<ClassOf<M>*>(w)->*M)(LOWORD(wp));
  return 0;
}
template <auto M>
LRESULT callNotify(CWnd* w, WPARAM, LPARAM lp) {
  LRESULT result = 0;
  (static_cast<ClassOf<M>*>(w)->*M)(reinterpret_cast<NMHDR*>(lp), &result);
  return result;
}
template <auto M>
LRESULT callMessage(CWnd* w, WPARAM wp, LPARAM lp) {
  return (static_cast<ClassOf<M>*>(w)->*M)(wp, lp);
}
template <auto M>
LRESULT callShowWindow(CWnd* w, WPARAM wp, LPARAM lp) {
  (static_cast<ClassOf<M>*>(w)->*M)(static_cast<BOOL>(wp), static_cast<UINT>(lp));
  return 0;
}
template <auto M>
LRESULT callKey(CWnd* w, WPARAM wp, LPARAM lp) {
  (static_cast<ClassOf<M>*>(w)->*M)(static_cast<UINT>(wp), LOWORD(lp), HIWORD(lp));
  return 0;
}
template <auto M>
LRESULT callTimer(CWnd* w, WPARAM wp, LPARAM) {
  (static_cast<ClassOf<M>*>(w)->*M)(static_cast<UINT_PTR>(wp));
  return 0;
}
template <auto M>
LRESULT callSize(CWnd* w, WPARAM wp, LPARAM lp) {
  (static_cast<ClassOf<M>*>(w)->*M)(static_cast<UINT>(wp), static_cast<short>(LOWORD(lp)),
                                    static_cast<short>(HIWORD(lp)));
  return 0;
}
template <auto M>
LRESULT callSysCommand(CWnd* w, WPARAM wp, LPARAM lp) {
  (static_cast<ClassOf<M>*>(w)->*M)(static_cast<UINT>(wp), lp);
  return 0;
}
template <auto M>
LRESULT callGetDlgCode(CWnd* w, WPARAM, LPARAM) {
  return (static_cast<ClassOf<M>*>(w)->*M)();
}
template <auto M>
LRESULT callCreate(CWnd* w, WPARAM, LPARAM lp) {
  return (static_cast<ClassOf<M>*>(w)->*M)(reinterpret_cast<LPCREATESTRUCTA>(lp));
}
template <auto M>
LRESULT callFocus(CWnd* w, WPARAM wp, LPARAM);

}  // namespace zun::mfc

// In a class declaration: the class has a message map of its own.
#define DECLARE_MESSAGE_MAP()                      \
 protected:                                        \
  static const ZunMessageMap* GetThisMessageMap(); \
  const ZunMessageMap* GetMessageMap() const override;

// In a source file: the rows of theClass's map, between these two lines.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                         \
  const ZunMessageMap* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
  const ZunMessageMap* theClass::GetThisMessageMap() {                                 \
    using ThisClass = theClass;                                                        \
    using TheBaseClass = baseClass;                                                    \
    static const ZunMessageMapEntry entries[] = {
#define END_MESSAGE_MAP()                                                       \
  { 0, 0, 0, 0, nullptr }                                                       \
  }                                                                             \
  ;                                                                             \
  static const ZunMessageMap map = {&TheBaseClass::GetThisMessageMap, entries}; \
  return &map;                                                                  \
  }

// Commands (menu items, accelerators, buttons' clicks): void member().
#define ON_COMMAND(id, member) {WM_COMMAND, 0, (id), (id), &zun::mfc::callVoid<&ThisClass::member>},
// A range of commands: void member(UINT id).
#define ON_COMMAND_RANGE(id, lastId, member) \
  {WM_COMMAND, 0, (id), (lastId), &zun::mfc::callCommandRange<&ThisClass::member>},
// A control's notice by WM_COMMAND: void member().
#define ON_CONTROL(code, id, member) {WM_COMMAND, (code), (id), (id), &zun::mfc::callVoid<&ThisClass::member>},
#define ON_BN_CLICKED(id, member) ON_CONTROL(BN_CLICKED, id, member)
#define ON_EN_CHANGE(id, member) ON_CONTROL(EN_CHANGE, id, member)
#define ON_EN_KILLFOCUS(id, member) ON_CONTROL(EN_KILLFOCUS, id, member)
#define ON_CBN_SELCHANGE(id, member) ON_CONTROL(CBN_SELCHANGE, id, member)
#define ON_LBN_SELCHANGE(id, member) ON_CONTROL(LBN_SELCHANGE, id, member)
#define ON_LBN_DBLCLK(id, member) ON_CONTROL(LBN_DBLCLK, id, member)
// A control's notice by WM_NOTIFY: void member(NMHDR*, LRESULT* result).
#define ON_NOTIFY(code, id, member) \
  {WM_NOTIFY, static_cast<UINT>(code), (id), (id), &zun::mfc::callNotify<&ThisClass::member>},
// Any message: LRESULT member(WPARAM, LPARAM).
#define ON_MESSAGE(message, member) {(message), 0, 0, 0, &zun::mfc::callMessage<&ThisClass::member>},
// Window messages by the members of the same name.
#define ON_WM_CREATE() {WM_CREATE, 0, 0, 0, &zun::mfc::callCreate<&ThisClass::OnCreate>},
#define ON_WM_DESTROY() {WM_DESTROY, 0, 0, 0, &zun::mfc::callVoid<&ThisClass::OnDestroy>},
#define ON_WM_CLOSE() {WM_CLOSE, 0, 0, 0, &zun::mfc::callVoid<&ThisClass::OnClose>},
#define ON_WM_PAINT() {WM_PAINT, 0, 0, 0, &zun::mfc::callVoid<&ThisClass::OnPaint>},
#define ON_WM_SHOWWINDOW() {WM_SHOWWINDOW, 0, 0, 0, &zun::mfc::callShowWindow<&ThisClass::OnShowWindow>},
#define ON_WM_SIZE() {WM_SIZE, 0, 0, 0, &zun::mfc::callSize<&ThisClass::OnSize>},
#define ON_WM_TIMER() {WM_TIMER, 0, 0, 0, &zun::mfc::callTimer<&ThisClass::OnTimer>},
#define ON_WM_KEYDOWN() {WM_KEYDOWN, 0, 0, 0, &zun::mfc::callKey<&ThisClass::OnKeyDown>},
#define ON_WM_KEYUP() {WM_KEYUP, 0, 0, 0, &zun::mfc::callKey<&ThisClass::OnKeyUp>},
#define ON_WM_CHAR() {WM_CHAR, 0, 0, 0, &zun::mfc::callKey<&ThisClass::OnChar>},
#define ON_WM_SYSCOMMAND() {WM_SYSCOMMAND, 0, 0, 0, &zun::mfc::callSysCommand<&ThisClass::OnSysCommand>},
#define ON_WM_GETDLGCODE() {WM_GETDLGCODE, 0, 0, 0, &zun::mfc::callGetDlgCode<&ThisClass::OnGetDlgCode>},
#define ON_WM_SETFOCUS() {WM_SETFOCUS, 0, 0, 0, &zun::mfc::callFocus<&ThisClass::OnSetFocus>},
#define ON_WM_KILLFOCUS() {WM_KILLFOCUS, 0, 0, 0, &zun::mfc::callFocus<&ThisClass::OnKillFocus>},

// A window class registered for window objects (their procedure), made
// once per set of values: the class style, cursor, background brush and
// icon. The name stays valid for the process.
// Enables the containment of ActiveX controls on the calling thread, which
// also initialises its apartment (OleInitialize); FALSE when that fails.
W32MFC_API BOOL ZunEnableControlContainer();

W32MFC_API const char* ZunRegisterWindowClass(UINT classStyle, HCURSOR cursor = nullptr, HBRUSH background = nullptr,
                                              HICON icon = nullptr);

// The procedure of window objects: classes registered by hand for them may
// name it.
W32MFC_API LRESULT CALLBACK zunWindowObjectProcedure(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

class W32MFC_API CWnd {
 public:
  CWnd();
  // Destroys the window when the object still has one.
  virtual ~CWnd();
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  HWND m_hWnd = nullptr;
  operator HWND() const { return m_hWnd; }

  // The object of this thread that has the handle, or a temporary one made
  // for it (freed at the program's next idle moment or the thread's end);
  // null for a null handle.
  static CWnd* FromHandle(HWND hwnd);
  // The object of this thread bound to the handle, or null.
  static CWnd* FromHandlePermanent(HWND hwnd);
  // Frees this thread's temporary objects.
  static void DeleteTempMap();

  // Binds the object to a window without taking its messages.
  BOOL Attach(HWND hwnd);
  HWND Detach();
  // Binds the object and puts its procedure in front of the window's: the
  // object's message map first, the former procedure for what it passes on.
  BOOL SubclassWindow(HWND hwnd);
  BOOL SubclassDlgItem(UINT id, CWnd* parent);
  HWND UnsubclassWindow();

  // A window made for the object; a class of ZunRegisterWindowClass (or a
  // null class name: the library's plain class) reaches the object from its
  // first message, any other class once made.
  BOOL CreateEx(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width, int height,
                HWND parent, HMENU idOrMenu, LPVOID param = nullptr);
  // A child window with the id.
  BOOL Create(LPCSTR className, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id,
              LPVOID param = nullptr);
  virtual BOOL DestroyWindow();

  // Sees a message of the thread's loop before it is dispatched to this
  // window or to one of its children; TRUE takes it.
  virtual BOOL PreTranslateMessage(MSG* msg);
  // Every message of a bound window: the message map, then DefWindowProc.
  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // The window's former procedure, or the system's default.
  virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // The map's row for the message; FALSE when it has none.
  virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* result);
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
  virtual BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* result);
  // Called once the window is gone and the object detached (an object made
  // with new may delete itself here).
  virtual void PostNcDestroy();
  // The message being handled passed on to DefWindowProc.
  LRESULT Default();

  CWnd* GetDlgItem(int id) const;
  CWnd* GetParent() const;
  int GetDlgCtrlID() const;
  BOOL EnableWindow(BOOL enable = TRUE);
  BOOL IsWindowEnabled() const;
  BOOL ShowWindow(int command);
  BOOL IsWindowVisible() const;
  void MoveWindow(int x, int y, int width, int height, BOOL repaint = TRUE);
  void MoveWindow(const RECT& rect, BOOL repaint = TRUE);
  BOOL SetWindowPos(HWND after, int x, int y, int cx, int cy, UINT flags);
  void SetWindowText(LPCSTR text);
  int GetWindowText(LPSTR buffer, int size) const;
  void GetWindowText(std::string& text) const;
  int GetWindowTextLength() const;
  void SetDlgItemText(int id, LPCSTR text);
  int GetDlgItemText(int id, std::string& text) const;
  UINT IsDlgButtonChecked(int id) const;
  void CheckDlgButton(int id, UINT check);
  LRESULT SendDlgItemMessage(int id, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  void Invalidate(BOOL erase = TRUE);
  void UpdateWindow();
  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  void GetClientRect(LPRECT rect) const;
  void GetWindowRect(LPRECT rect) const;
  CWnd* SetFocus();
  static CWnd* GetFocus();
  DWORD GetStyle() const;
  DWORD GetExStyle() const;
  // Removes and adds style bits; with flags, the frame is updated by
  // SetWindowPos with them.
  BOOL ModifyStyle(DWORD remove, DWORD add, UINT flags = 0);
  CWnd* SetParent(CWnd* parent);
  UINT_PTR SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc = nullptr);
  BOOL KillTimer(UINT_PTR id);
  // A message box owned by the window; a null caption is the window's text.
  int MessageBox(LPCSTR text, LPCSTR caption = nullptr, UINT type = MB_OK);

  // An ActiveX control of clsid contained in parent at rect, by the layer's
  // containment (w32com/axhost.h), once ZunEnableControlContainer ran on the
  // thread: the object is bound to the control's window (not to its
  // messages, which the control's own object takes). DestroyWindow closes
  // the control. FALSE when containment is not enabled or the control
  // cannot be made.
  BOOL CreateControl(REFCLSID clsid, LPCSTR windowName, DWORD style, const RECT& rect, CWnd* parent, UINT id);
  // The contained control's IUnknown and IDispatch, without a reference;
  // null for a window object that contains none.
  IUnknown* GetControlUnknown() const { return m_controlUnknown; }
  IDispatch* GetControlDispatch() const { return m_controlDispatch; }

 protected:
  static const ZunMessageMap* GetThisMessageMap();
  virtual const ZunMessageMap* GetMessageMap() const;

  // The members of the window messages' rows: each passes its message on.
  int OnCreate(LPCREATESTRUCTA create);
  void OnDestroy();
  void OnClose();
  void OnPaint();
  void OnShowWindow(BOOL show, UINT status);
  void OnSize(UINT type, int cx, int cy);
  void OnTimer(UINT_PTR id);
  void OnKeyDown(UINT key, UINT repeat, UINT flags);
  void OnKeyUp(UINT key, UINT repeat, UINT flags);
  void OnChar(UINT key, UINT repeat, UINT flags);
  void OnSysCommand(UINT id, LPARAM lParam);
  UINT OnGetDlgCode();
  void OnSetFocus(CWnd* other);
  void OnKillFocus(CWnd* other);

  // The procedure the window had before the object's (null: the default).
  WNDPROC m_pfnSuper = nullptr;

 private:
  friend LRESULT CALLBACK zunWindowObjectProcedure(HWND, UINT, WPARAM, LPARAM);
  void detachDestroyed();
  void restoreFormerProcedure();
  // Whether the former procedure takes the Unicode form of messages: it is
  // put back in that form.
  bool m_superUnicode = false;
  void closeControl();
  IZunAxHost* m_controlHost = nullptr;
  IUnknown* m_controlUnknown = nullptr;
  IDispatch* m_controlDispatch = nullptr;
};

template <auto M>
LRESULT zun::mfc::callFocus(CWnd* w, WPARAM wp, LPARAM) {
  (static_cast<ClassOf<M>*>(w)->*M)(CWnd::FromHandle(reinterpret_cast<HWND>(wp)));
  return 0;
}
