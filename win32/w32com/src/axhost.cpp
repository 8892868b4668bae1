// Containment of ActiveX controls: the host object that is a control's
// client site, its ambient properties and its extended control.
#include "w32com/axhost.h"

#include <atomic>
#include <string>

#include "com_internal.h"

namespace {

// The extended control's own property, a DISPID of the layer's own.
constexpr DISPID kDispidExtendedVisible = -5101;

// Folds A-Z in `name` alone, so `ascii` must be passed in lower case. "VISIBLE" matches "visible".
// A shorter name fails inside the loop, where its terminating zero differs from the next expected
// letter, so nothing past the terminator is read.
bool sameNameIgnoringCase(LPCOLESTR name, const char* ascii) {
  if (!name) return false;
  size_t i = 0;
  for (; ascii[i]; ++i) {
    char16_t c = name[i];
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
    if (c != static_cast<char16_t>(ascii[i])) return false;
  }
  // The loop ends with `ascii`, so a longer name such as "visibles" still has a character here and
  // is refused.
  return name[i] == 0;
}

// A null `result` still succeeds, for a caller that wants no value. VariantInit overwrites without
// freeing, so the variant must not hold anything that needs clearing. VARIANT_TRUE is -1, which is
// why the bool is not simply copied.
HRESULT answerBool(VARIANT* result, bool value) {
  if (result) {
    VariantInit(result);
    result->vt = VT_BOOL;
    result->boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  }
  return S_OK;
}

HRESULT answerLong(VARIANT* result, LONG value) {
  if (result) {
    VariantInit(result);
    result->vt = VT_I4;
    result->lVal = value;
  }
  return S_OK;
}

// Declared ahead because ExtendedControl keeps a reference to its host. Its methods that call into
// the host are defined after AxHost is complete.
class AxHost;

// The extended control: Visible answered by the site, every other name and
// DISPID forwarded to the control's dispatch.
class ExtendedControl final : public IDispatch {
 public:
  // Runs from AxHost's own initialiser list, while the host is still being built: bind the
  // reference here, but call nothing through it.
  explicit ExtendedControl(AxHost& host) : m_host(host) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (!count) return E_INVALIDARG;
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info) *info = nullptr;
    return DISP_E_BADINDEX;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) override;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID dispid, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO* info, UINT* argError) override;

 private:
  // A plain reference that takes no count: this object is a member of the host, so both end
  // together.
  AxHost& m_host;
};

// The host begins with one reference and no control; start() creates the control and hands it this
// object as its site. Host and control can then hold each other, so Close() has to part them
// before the owner's last Release. The single AddRef/Release pair here overrides that of every
// base, so all interfaces share m_refs.
class AxHost final : public IZunAxHost,
                     public IOleClientSite,
                     public IOleInPlaceSite,
                     public IOleControlSite,
                     public IDispatch {
 public:
  // Copies the rectangle and the name, so the caller's need not outlive the call; a null name
  // becomes an empty string. No control exists until start().
  AxHost(HWND parent, const RECT& rect, UINT id, LPCSTR name, DWORD style)
      : m_parent(parent), m_rect(rect), m_id(id), m_name(name ? name : ""), m_style(style), m_extended(*this) {}

  // The site is set before InitNew so that a control can already read ambient properties while it
  // initialises. A failure after creation leaves m_control set; the caller must then run Close()
  // to detach and release it.
  HRESULT start(REFCLSID clsid, DWORD flags) {
    HRESULT hr =
        CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&m_control));
    if (FAILED(hr)) return hr;
    IOleObject* object = oleObject();
    if (!object) return E_NOINTERFACE;
    hr = object->SetClientSite(static_cast<IOleClientSite*>(this));
    object->Release();
    if (FAILED(hr)) return hr;
    // IPersistStreamInit is optional: a control without it goes on to activation, but one that has
    // it and fails InitNew fails the whole start.
    IPersistStreamInit* persist = nullptr;
    if (SUCCEEDED(m_control->QueryInterface(IID_IPersistStreamInit, reinterpret_cast<void**>(&persist)))) {
      hr = persist->InitNew();
      persist->Release();
      if (FAILED(hr)) return hr;
    }
    return flags & ZUN_AX_NO_ACTIVATE ? S_OK : Activate();
  }

  // IUnknown: one identity for every interface of the host.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    // The casts matter: each base has its own vtable pointer, and so its own address within the
    // host. IUnknown must give the same pointer on each request, since COM callers compare it for
    // identity; IZunAxHost's is used. IOleWindow is answered by IOleInPlaceSite, which derives
    // from it.
    if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IZunAxHost)) {
      *object = static_cast<IZunAxHost*>(this);
    } else if (IsEqualGUID(iid, IID_IOleClientSite)) {
      *object = static_cast<IOleClientSite*>(this);
    } else if (IsEqualGUID(iid, IID_IOleWindow) || IsEqualGUID(iid, IID_IOleInPlaceSite)) {
      *object = static_cast<IOleInPlaceSite*>(this);
    } else if (IsEqualGUID(iid, IID_IOleControlSite)) {
      *object = static_cast<IOleControlSite*>(this);
    } else if (IsEqualGUID(iid, IID_IDispatch)) {
      *object = static_cast<IDispatch*>(this);
    }
    if (!*object) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++m_refs; }
  // The new count is kept in a local because m_refs no longer exists after the delete.
  ULONG STDMETHODCALLTYPE Release() override {
    ULONG n = --m_refs;
    if (n == 0) delete this;
    return n;
  }

  // IZunAxHost
  HRESULT STDMETHODCALLTYPE GetControl(IUnknown** control) override {
    // The caller owns the reference it receives. Before start() and after Close() the answer is a
    // null pointer with E_UNEXPECTED.
    if (!control) return E_POINTER;
    *control = m_control;
    if (!m_control) return E_UNEXPECTED;
    m_control->AddRef();
    return S_OK;
  }
  // The control is asked anew on each call, since its window may come and go with activation. Null
  // covers no control, no IOleInPlaceObject and a failed GetWindow alike.
  HWND STDMETHODCALLTYPE GetControlWindow() override {
    if (!m_control) return nullptr;
    IOleInPlaceObject* inPlace = nullptr;
    if (FAILED(m_control->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&inPlace)))) return nullptr;
    HWND window = nullptr;
    if (FAILED(inPlace->GetWindow(&window))) window = nullptr;
    inPlace->Release();
    return window;
  }
  // UI activation is tried only once in-place activation has succeeded. During these verbs the
  // control may call back into the site, for instance GetWindowContext for the rectangle or
  // OnUIActivate, which fetches m_activeObject.
  HRESULT STDMETHODCALLTYPE Activate() override {
    IOleObject* object = oleObject();
    if (!object) return E_UNEXPECTED;
    IOleClientSite* site = static_cast<IOleClientSite*>(this);
    HRESULT hr = object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, site, 0, m_parent, &m_rect);
    if (SUCCEEDED(hr)) hr = object->DoVerb(OLEIVERB_UIACTIVATE, nullptr, site, 0, m_parent, &m_rect);
    object->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE Deactivate() override {
    IOleInPlaceObject* inPlace = inPlaceObject();
    if (!inPlace) return E_UNEXPECTED;
    HRESULT hr = inPlace->InPlaceDeactivate();
    inPlace->Release();
    return hr;
  }
  HRESULT STDMETHODCALLTYPE Move(LPCRECT rect) override {
    if (!rect) return E_POINTER;
    // Stored before the control is looked up, so the rectangle is kept for the next Activate() or
    // GetWindowContext() even when this call returns E_UNEXPECTED.
    m_rect = *rect;
    IOleInPlaceObject* inPlace = inPlaceObject();
    if (!inPlace) return E_UNEXPECTED;
    // The same rectangle serves as position and as clip, so the control is not clipped within its
    // own area.
    HRESULT hr = inPlace->SetObjectRects(&m_rect, &m_rect);
    inPlace->Release();
    return hr;
  }
  // Changes the flag alone; neither the control nor its window is told. The extended control's
  // Visible reads it back through visible().
  HRESULT STDMETHODCALLTYPE SetExtendedVisible(BOOL visible) override {
    m_visible = visible != FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetUserMode(BOOL userMode) override {
    // Set before the notification, because the control may answer OnAmbientPropertyChange by
    // reading the property back through Invoke().
    m_userMode = userMode != FALSE;
    if (!m_control) return S_OK;
    IOleControl* control = nullptr;
    if (SUCCEEDED(m_control->QueryInterface(IID_IOleControl, reinterpret_cast<void**>(&control)))) {
      control->OnAmbientPropertyChange(DISPID_AMBIENT_USERMODE);
      control->Release();
    }
    return S_OK;
  }
  // Offers the message to the control only while it is UI active and the message is for its window
  // or a descendant of it. Only S_OK means consumed; S_FALSE, although a success code, returns
  // FALSE so that the caller dispatches the message as usual.
  BOOL STDMETHODCALLTYPE PreTranslateMessage(MSG* msg) override {
    if (!msg || !m_activeObject) return FALSE;
    HWND window = GetControlWindow();
    if (!window || (msg->hwnd != window && !IsChild(window, msg->hwnd))) return FALSE;
    return m_activeObject->TranslateAccelerator(msg) == S_OK;
  }
  // Detaches in order: close without saving, clear the site, then drop the active object and the
  // control. A repeated call finds m_control null and returns S_OK.
  HRESULT STDMETHODCALLTYPE Close() override {
    if (!m_control) return S_OK;
    AddRef();  // the control's release of its site must not end the host here
    if (IOleObject* object = oleObject()) {
      object->Close(OLECLOSE_NOSAVE);
      object->SetClientSite(nullptr);
      object->Release();
    }
    // Still set if the control closed without calling OnUIDeactivate; that method nulls the
    // pointer, so the reference is not released twice.
    if (m_activeObject) m_activeObject->Release();
    m_activeObject = nullptr;
    IUnknown* control = m_control;
    // Cleared before the release, so a call that comes back into the host meanwhile finds no
    // control instead of one being destroyed.
    m_control = nullptr;
    control->Release();
    Release();
    return S_OK;
  }

  // IOleClientSite
  HRESULT STDMETHODCALLTYPE SaveObject() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetMoniker(DWORD, DWORD, IMoniker** moniker) override {
    if (moniker) *moniker = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetContainer(IOleContainer** container) override {
    if (container) *container = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE ShowObject() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnShowWindow(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE RequestNewObjectLayout() override { return E_NOTIMPL; }

  // IOleWindow, IOleInPlaceSite
  HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override {
    if (!window) return E_POINTER;
    *window = m_parent;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CanInPlaceActivate() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnInPlaceActivate() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnUIActivate() override {
    // The check keeps a repeated UI activation from overwriting the pointer and losing the
    // reference it holds.
    if (!m_activeObject && m_control) {
      m_control->QueryInterface(IID_IOleInPlaceActiveObject, reinterpret_cast<void**>(&m_activeObject));
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetWindowContext(IOleInPlaceFrame** frame, IOleInPlaceUIWindow** document, LPRECT posRect,
                                             LPRECT clipRect, LPOLEINPLACEFRAMEINFO info) override {
    // There is no frame or document object to offer, so both are null while the call still
    // succeeds. The parent window stands in as a non-MDI frame without accelerators.
    if (frame) *frame = nullptr;
    if (document) *document = nullptr;
    if (posRect) *posRect = m_rect;
    if (clipRect) *clipRect = m_rect;
    if (info) {
      info->fMDIApp = FALSE;
      info->hwndFrame = m_parent;
      info->haccel = nullptr;
      info->cAccelEntries = 0;
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Scroll(SIZE) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE OnUIDeactivate(BOOL) override {
    if (m_activeObject) m_activeObject->Release();
    m_activeObject = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnInPlaceDeactivate() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE DiscardUndoState() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE DeactivateAndUndo() override { return S_OK; }
  // A control that wants another rectangle gets it unchanged: Move() stores it and passes it back
  // through SetObjectRects.
  HRESULT STDMETHODCALLTYPE OnPosRectChange(LPCRECT rect) override { return rect ? Move(rect) : E_POINTER; }

  // IOleControlSite
  HRESULT STDMETHODCALLTYPE OnControlInfoChanged() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE LockInPlaceActive(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetExtendedControl(IDispatch** extended) override {
    if (!extended) return E_POINTER;
    *extended = &m_extended;
    // This counts on the host, so holding the extended control keeps the whole host alive.
    m_extended.AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE TransformCoords(POINTL*, POINTF*, DWORD) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE TranslateAccelerator(MSG*, DWORD) override { return S_FALSE; }
  HRESULT STDMETHODCALLTYPE OnFocus(BOOL) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ShowPropertyFrame() override { return E_NOTIMPL; }

  // IDispatch: the ambient properties.
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override {
    if (!count) return E_INVALIDARG;
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
    if (info) *info = nullptr;
    return DISP_E_BADINDEX;
  }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT count, LCID, DISPID* ids) override {
    // Ambient properties are reached by DISPID alone, so no name resolves here and each id is
    // filled with DISPID_UNKNOWN.
    for (UINT i = 0; ids && i < count; ++i) ids[i] = DISPID_UNKNOWN;
    return DISP_E_UNKNOWNNAME;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID dispid, REFIID, LCID, WORD flags, DISPPARAMS*, VARIANT* result, EXCEPINFO*,
                                   UINT*) override {
    // Ambient properties are read-only: a put or a plain method call is refused, while a get
    // combined with other flags passes.
    if (!(flags & DISPATCH_PROPERTYGET)) return DISP_E_MEMBERNOTFOUND;
    switch (dispid) {
      case DISPID_AMBIENT_USERMODE:
        return answerBool(result, m_userMode);
      case DISPID_AMBIENT_LOCALEID:
        return answerLong(result, 0x411);
      case DISPID_AMBIENT_DISPLAYNAME:
        if (result) {
          VariantInit(result);
          result->vt = VT_BSTR;
          // The length is in bytes of the stored name, not characters. The new string belongs to
          // the caller, who frees it by clearing the variant.
          result->bstrVal = ZunBstrFromCp932(m_name.c_str(), static_cast<int>(m_name.size()));
        }
        return S_OK;
      case DISPID_AMBIENT_UIDEAD:
      case DISPID_AMBIENT_MESSAGEREFLECT:
      case DISPID_AMBIENT_SHOWGRABHANDLES:
      case DISPID_AMBIENT_SHOWHATCHING:
        return answerBool(result, false);
      case DISPID_ZUN_AMBIENT_CONTROLID:
        return answerLong(result, static_cast<LONG>(m_id));
      case DISPID_ZUN_AMBIENT_WINDOWSTYLE:
        return answerLong(result, static_cast<LONG>(m_style));
      default:
        return DISP_E_MEMBERNOTFOUND;
    }
  }

  // What the extended control needs.
  bool visible() const { return m_visible; }
  // Returns a counted reference the caller must release, or null when there is no control or it
  // has no IDispatch.
  IDispatch* controlDispatch() {
    IDispatch* dispatch = nullptr;
    if (!m_control || FAILED(m_control->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch)))) {
      return nullptr;
    }
    return dispatch;
  }

 private:
  // Private, so that Release() alone can end the host and it cannot be made on the stack. It
  // releases no interface pointers; Close() does that beforehand.
  ~AxHost() = default;

  IOleObject* oleObject() {
    IOleObject* object = nullptr;
    if (!m_control || FAILED(m_control->QueryInterface(IID_IOleObject, reinterpret_cast<void**>(&object)))) {
      return nullptr;
    }
    return object;
  }
  IOleInPlaceObject* inPlaceObject() {
    IOleInPlaceObject* object = nullptr;
    if (!m_control || FAILED(m_control->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void**>(&object)))) {
      return nullptr;
    }
    return object;
  }

  // The initial 1 is the creator's reference, which ZunAxCreateControl passes on to its caller.
  std::atomic<ULONG> m_refs{1};
  HWND m_parent;
  RECT m_rect;
  UINT m_id;
  std::string m_name;
  DWORD m_style;
  bool m_visible = true;
  bool m_userMode = true;
  IUnknown* m_control = nullptr;
  // Owned from OnUIActivate until OnUIDeactivate or Close(); null otherwise.
  IOleInPlaceActiveObject* m_activeObject = nullptr;
  ExtendedControl m_extended;
};

// The extended control lives inside its host and shares its count.
HRESULT ExtendedControl::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  // Only the count is shared, not the identity: IUnknown asked here gives the extended control,
  // and the host's other interfaces cannot be reached from it.
  const bool known = IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IDispatch);
  *object = known ? static_cast<IDispatch*>(this) : nullptr;
  if (!known) return E_NOINTERFACE;
  AddRef();
  return S_OK;
}
ULONG ExtendedControl::AddRef() { return static_cast<IZunAxHost&>(m_host).AddRef(); }
// The last release deletes the host and this object with it, so no member may be touched
// afterwards.
ULONG ExtendedControl::Release() { return static_cast<IZunAxHost&>(m_host).Release(); }

HRESULT ExtendedControl::GetIDsOfNames(REFIID iid, LPOLESTR* names, UINT count, LCID lcid, DISPID* ids) {
  if (!names || !ids || count == 0) return E_INVALIDARG;
  // Checked before the control is asked, so the host's Visible hides a member of that name in the
  // control.
  if (sameNameIgnoringCase(names[0], "visible")) {
    ids[0] = kDispidExtendedVisible;
    // Names after the first are argument names, and Visible has none. With count 3 the ids become
    // -5101, DISPID_UNKNOWN, DISPID_UNKNOWN and the call reports DISP_E_UNKNOWNNAME.
    for (UINT i = 1; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    return count == 1 ? S_OK : DISP_E_UNKNOWNNAME;
  }
  IDispatch* control = m_host.controlDispatch();
  if (!control) return DISP_E_UNKNOWNNAME;
  HRESULT hr = control->GetIDsOfNames(iid, names, count, lcid, ids);
  control->Release();
  return hr;
}

HRESULT ExtendedControl::Invoke(DISPID dispid, REFIID iid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                                EXCEPINFO* info, UINT* argError) {
  if (dispid == kDispidExtendedVisible) {
    if (flags & DISPATCH_PROPERTYGET) return answerBool(result, m_host.visible());
    if ((flags & DISPATCH_PROPERTYPUT) && params && params->cArgs == 1) {
      VARIANT value;
      VariantInit(&value);
      // Accepts whatever converts to a boolean: a VT_I4 of 5 becomes VARIANT_TRUE and shows, 0
      // hides. A value that does not convert returns the conversion's error and leaves the flag as
      // it was. The VT_BOOL result owns nothing, so it needs no clearing.
      HRESULT hr = VariantChangeType(&value, &params->rgvarg[0], 0, VT_BOOL);
      if (FAILED(hr)) return hr;
      return m_host.SetExtendedVisible(value.boolVal ? TRUE : FALSE);
    }
    return DISP_E_MEMBERNOTFOUND;
  }
  // Other DISPIDs go to the control with their arguments untouched, and its result code comes back
  // as it is.
  IDispatch* control = m_host.controlDispatch();
  if (!control) return DISP_E_MEMBERNOTFOUND;
  HRESULT hr = control->Invoke(dispid, iid, lcid, flags, params, result, info, argError);
  control->Release();
  return hr;
}

}  // namespace

// On success the caller owns one reference and should call Close() before releasing it. On failure
// `*host` stays null and nothing is left to release.
W32API HRESULT WINAPI ZunAxCreateControl(REFCLSID clsid, HWND parent, LPCRECT rect, UINT id, LPCSTR windowName,
                                         DWORD style, DWORD flags, IZunAxHost** host) {
  if (!host) return E_POINTER;
  *host = nullptr;
  if (!parent || !rect) return E_INVALIDARG;
  auto* made = new AxHost(parent, *rect, id, windowName, style);
  HRESULT hr = made->start(clsid, flags);
  if (FAILED(hr)) {
    // Both calls are needed: Close() detaches whatever start() got as far as creating, and does
    // nothing if no control was made; Release() then drops the creator's reference.
    made->Close();
    made->Release();
    return hr;
  }
  *host = made;
  return S_OK;
}
