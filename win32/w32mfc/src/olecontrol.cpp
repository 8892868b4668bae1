// The control base: verbs and in-place activation with the control's own
// window, dispatch over the generated member table, events, persistence and
// property pages.
#include <algorithm>
#include <cstring>

#include "propexchange_internal.h"

using zun::mfc::BagExchange;
using zun::mfc::PlainExchange;
using zun::mfc::StreamExchange;
using Mode = CPropExchange::Mode;

// Implements the COM side of a control on top of a window object, guided by the description given
// to its constructor. A container sets a client site, loads or resets the state and calls DoVerb,
// which leads through OnActivateInPlace to createInPlaceWindow; InPlaceDeactivate takes that down
// again. Loading, saving and resetting go through one DoPropExchange, called with exchanges of
// different modes. Invoke finds a member and its binding by dispid, converts the arguments and
// calls the binding. Activation needs m_site to be set first, and the activation paths share
// m_inPlaceSite, m_hWnd and the active flags.
BEGIN_MESSAGE_MAP(COleControl, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

COleControl::COleControl(const ZunControlDescription& description) : m_description(description) {
  // Without an event interface m_events stays unset: FireEvent then does nothing and
  // QueryInterface refuses IConnectionPointContainer.
  if (!IsEqualGUID(description.eventIid, IID_NULL)) {
    ZunCreateConnectionPoints(identity(), &description.eventIid, 1, &m_events);
  }
}

// The window goes first, while the members its messages may use still exist. The module's count is
// given back last, since it is what keeps ZunDllCanUnloadNow from agreeing to an unload.
COleControl::~COleControl() {
  if (m_hWnd) DestroyWindow();
  if (m_events) ZunDestroyConnectionPoints(m_events);
  if (m_inPlaceSite) m_inPlaceSite->Release();
  if (m_site) m_site->Release();
  if (m_typeLib) m_typeLib->Release();
  if (m_module) m_module->ReleaseObject();
}

// Only the first call counts. The destructor gives back a single count, so a second AddObject
// would keep the module loaded for good.
void COleControl::ZunAttachModule(COleControlModule& module) {
  if (m_module) return;
  m_module = &module;
  m_module->AddObject();
}

// ---- what a control class overrides ------------------------------------------------

void COleControl::DoPropExchange(CPropExchange*) {}
void COleControl::OnDraw(HDC, const RECT&) {}
void COleControl::OnAmbientPropertyChanged(DISPID) {}

// Defaults come from the same DoPropExchange that loads and saves, run in Resetting mode, so a
// property is named in one place only.
void COleControl::OnResetState() {
  PlainExchange reset(Mode::Resetting, m_description.stateVersion);
  DoPropExchange(&reset);
}

std::vector<CLSID> COleControl::GetPropPageIDs() const {
  return std::vector<CLSID>(m_description.pages, m_description.pages + m_description.pageCount);
}

// BeginPaint also validates the update region; without it Windows would keep sending WM_PAINT even
// when OnDraw draws nothing. OnDraw gets the whole client area, not just the part to repaint.
void COleControl::OnPaint() {
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(m_hWnd, &ps);
  RECT bounds;
  GetClientRect(&bounds);
  OnDraw(dc, bounds);
  EndPaint(m_hWnd, &ps);
}

// A null rect marks the whole client area. Before activation there is no window, and the call does
// nothing.
void COleControl::InvalidateControl(const RECT* rect) {
  if (m_hWnd) InvalidateRect(m_hWnd, rect, TRUE);
}

// Takes the arguments in declaration order and reverses them, because DISPPARAMS holds the last
// one first: (a, b, c) is sent as c, b, a. The VARIANTs are copied bitwise, so strings and objects
// in them still belong to the caller.
HRESULT COleControl::FireEvent(DISPID dispid, VARIANT* args, UINT count) {
  if (!m_events || m_eventsFrozen) return S_OK;
  std::vector<VARIANT> lastFirst(args, args + count);
  std::reverse(lastFirst.begin(), lastFirst.end());
  DISPPARAMS params = {lastFirst.data(), nullptr, count, 0};
  return ZunFireEvent(m_events, m_description.eventIid, dispid, &params);
}

// The caller owns the returned reference. Null means no site, a site without IOleControlSite, or
// one that offers no extended object.
IDispatch* COleControl::GetExtendedControl() {
  if (!m_site) return nullptr;
  IOleControlSite* controlSite = nullptr;
  if (FAILED(m_site->QueryInterface(IID_IOleControlSite, reinterpret_cast<void**>(&controlSite)))) return nullptr;
  IDispatch* extended = nullptr;
  if (FAILED(controlSite->GetExtendedControl(&extended))) extended = nullptr;
  controlSite->Release();
  return extended;
}

// Asks the site's IDispatch for the property and converts the answer to the wanted type. On FALSE
// the value is left empty; on TRUE the caller must clear it if the type owns memory, as
// AmbientDisplayName does for its VT_BSTR.
BOOL COleControl::GetAmbientProperty(DISPID dispid, VARTYPE type, VARIANT* value) {
  VariantInit(value);
  if (!m_site) return FALSE;
  IDispatch* ambient = nullptr;
  if (FAILED(m_site->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&ambient)))) return FALSE;
  DISPPARAMS none = {nullptr, nullptr, 0, 0};
  HRESULT hr = ambient->Invoke(dispid, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, value, nullptr, nullptr);
  ambient->Release();
  if (SUCCEEDED(hr)) hr = VariantChangeType(value, value, 0, type);
  if (FAILED(hr)) VariantClear(value);
  return SUCCEEDED(hr);
}

// A container that doesn't answer is taken to be running the control, not designing it.
// VARIANT_TRUE is -1, hence the mapping to TRUE.
BOOL COleControl::AmbientUserMode() {
  VARIANT v;
  if (!GetAmbientProperty(DISPID_AMBIENT_USERMODE, VT_BOOL, &v)) return TRUE;
  return v.boolVal ? TRUE : FALSE;
}

LCID COleControl::AmbientLocaleID() {
  VARIANT v;
  return GetAmbientProperty(DISPID_AMBIENT_LOCALEID, VT_I4, &v) ? static_cast<LCID>(v.lVal) : 0;
}

std::string COleControl::AmbientDisplayName() {
  VARIANT v;
  if (!GetAmbientProperty(DISPID_AMBIENT_DISPLAYNAME, VT_BSTR, &v)) return {};
  // The text is copied into the string before VariantClear frees the BSTR.
  std::string name = zun::mfc::fromVariant<std::string>(v);
  VariantClear(&v);
  return name;
}

// ---- IUnknown ---------------------------------------------------------------------------

HRESULT COleControl::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  // COM identity requires the same pointer for every IUnknown request. The control has several
  // interface bases, each with its own IUnknown, so the IOleObject one is fixed as the answer.
  if (IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IOleObject)) {
    *object = static_cast<IOleObject*>(this);
  } else if (IsEqualGUID(iid, IID_IOleWindow) || IsEqualGUID(iid, IID_IOleInPlaceObject)) {
    *object = static_cast<IOleInPlaceObject*>(this);
  } else if (IsEqualGUID(iid, IID_IOleInPlaceActiveObject)) {
    *object = static_cast<IOleInPlaceActiveObject*>(this);
  } else if (IsEqualGUID(iid, IID_IOleControl)) {
    *object = static_cast<IOleControl*>(this);
  } else if (IsEqualGUID(iid, IID_IDispatch) || IsEqualGUID(iid, m_description.dispatchIid)) {
    *object = static_cast<IDispatch*>(this);
  } else if (IsEqualGUID(iid, IID_IProvideClassInfo) || IsEqualGUID(iid, IID_IProvideClassInfo2)) {
    *object = static_cast<IProvideClassInfo2*>(this);
  } else if (IsEqualGUID(iid, IID_IPersist) || IsEqualGUID(iid, IID_IPersistStreamInit)) {
    *object = static_cast<IPersistStreamInit*>(this);
  } else if (IsEqualGUID(iid, IID_IPersistPropertyBag)) {
    *object = static_cast<IPersistPropertyBag*>(this);
  } else if (IsEqualGUID(iid, IID_ISpecifyPropertyPages)) {
    *object = static_cast<ISpecifyPropertyPages*>(this);
  } else if (IsEqualGUID(iid, IID_IConnectionPointContainer) && m_events) {
    *object = m_events;
  }
  if (!*object) return E_NOINTERFACE;
  // The reference is counted on the control even when the object handed out is m_events, which the
  // destructor tears down.
  AddRef();
  return S_OK;
}

ULONG COleControl::AddRef() { return ++m_refs; }

// The new count is kept in a local because m_refs is gone once the object is deleted.
ULONG COleControl::Release() {
  ULONG n = --m_refs;
  if (n == 0) delete this;
  return n;
}

// ---- IOleObject --------------------------------------------------------------------------

HRESULT COleControl::SetClientSite(IOleClientSite* site) {
  // The new site is referenced before the old one is released, so setting the same site again
  // can't drop its last reference in between. Null detaches the control.
  if (site) site->AddRef();
  if (m_site) m_site->Release();
  m_site = site;
  return S_OK;
}

HRESULT COleControl::GetClientSite(IOleClientSite** site) {
  if (!site) return E_POINTER;
  *site = m_site;
  if (m_site) m_site->AddRef();
  return S_OK;
}

HRESULT COleControl::SetHostNames(LPCOLESTR, LPCOLESTR) { return S_OK; }

HRESULT COleControl::Close(DWORD saveOption) {
  // Only OLECLOSE_SAVEIFDIRTY saves here, and it does so before deactivation, while the window
  // still exists. The client site stays set afterwards.
  if (saveOption == OLECLOSE_SAVEIFDIRTY && m_modified && m_site) m_site->SaveObject();
  InPlaceDeactivate();
  return S_OK;
}

HRESULT COleControl::SetMoniker(DWORD, IMoniker*) { return E_NOTIMPL; }
// The out pointer is nulled even on failure, so a caller that releases it regardless doesn't use
// an old value.
HRESULT COleControl::GetMoniker(DWORD, DWORD, IMoniker** moniker) {
  if (moniker) *moniker = nullptr;
  return E_NOTIMPL;
}
HRESULT COleControl::InitFromData(IDataObject*, BOOL, DWORD) { return E_NOTIMPL; }
HRESULT COleControl::GetClipboardData(DWORD, IDataObject** data) {
  if (data) *data = nullptr;
  return E_NOTIMPL;
}

HRESULT COleControl::DoVerb(LONG verb, LPMSG msg, IOleClientSite* activeSite, LONG, HWND, LPCRECT posRect) {
  // The active site is adopted only when none was set; a site from SetClientSite is never replaced
  // here.
  if (activeSite && !m_site) SetClientSite(activeSite);
  if (posRect) m_posRect = *posRect;
  switch (verb) {
    // These three verbs also claim the UI, while OLEIVERB_INPLACEACTIVATE only brings up the
    // window.
    case OLEIVERB_PRIMARY:
    case OLEIVERB_SHOW:
    case OLEIVERB_UIACTIVATE:
      return OnActivateInPlace(TRUE, msg);
    case OLEIVERB_INPLACEACTIVATE:
      return OnActivateInPlace(FALSE, msg);
    case OLEIVERB_HIDE:
      // The control stays in-place active with its window alive; only the UI state is given up and
      // the window hidden.
      UIDeactivate();
      if (m_hWnd) {
        ShowWindow(SW_HIDE);
        m_hiddenByVerb = true;  // the next activation shows it again
      }
      return S_OK;
    // An unknown positive verb, say 3, gets OLEOBJ_S_INVALIDVERB, which is a success code. The
    // remaining predefined verbs are negative and fail with E_NOTIMPL.
    default:
      // OLEIVERB_PROPERTIES waits for the property frame.
      return verb > 0 ? OLEOBJ_S_INVALIDVERB : E_NOTIMPL;
  }
}

// May be called repeatedly: the first call activates and creates the window, later ones only show
// a hidden window or add UI activation.
HRESULT COleControl::OnActivateInPlace(BOOL uiActivate, LPMSG) {
  if (!m_site) return E_UNEXPECTED;
  if (!m_inPlaceActive) {
    IOleInPlaceSite* site = nullptr;
    if (FAILED(m_site->QueryInterface(IID_IOleInPlaceSite, reinterpret_cast<void**>(&site)))) return E_NOINTERFACE;
    // S_FALSE means the site refuses, and SUCCEEDED would accept it, hence the comparison with
    // S_OK.
    if (site->CanInPlaceActivate() != S_OK) {
      site->Release();
      return E_FAIL;
    }
    // The member takes over the reference from QueryInterface. It and m_inPlaceActive are set
    // before the window is created, so that InPlaceDeactivate can undo a failed creation.
    m_inPlaceSite = site;
    site->OnInPlaceActivate();
    m_inPlaceActive = true;
    IOleInPlaceFrame* frame = nullptr;
    IOleInPlaceUIWindow* document = nullptr;
    RECT clip{};
    OLEINPLACEFRAMEINFO info{};
    info.cb = sizeof info;
    // The site writes its rectangle into m_posRect, over the one from DoVerb. Frame and document
    // aren't used, but they arrive with references that must be released.
    if (SUCCEEDED(site->GetWindowContext(&frame, &document, &m_posRect, &clip, &info))) {
      if (frame) frame->Release();
      if (document) document->Release();
    }
    if (HRESULT hr = createInPlaceWindow(); FAILED(hr)) {
      // Tells the site that the activation is over and releases it, so a later attempt starts
      // afresh.
      InPlaceDeactivate();
      return hr;
    }
  } else if (m_hWnd && m_hiddenByVerb) {
    // Shown only when OLEIVERB_HIDE hid it, so a window hidden by other means stays hidden.
    ShowWindow(SW_SHOW);
  }
  m_hiddenByVerb = false;
  if (uiActivate && !m_uiActive) {
    // Set before the site is told, so an activation that comes back from inside OnUIActivate
    // doesn't notify it twice.
    m_uiActive = true;
    m_inPlaceSite->OnUIActivate();
  }
  return S_OK;
}

// The window at the site's rectangle, a child of the site's window, with
// the id, style and text the site gives as ambient properties.
HRESULT COleControl::createInPlaceWindow() {
  if (m_hWnd) return S_OK;
  HWND parent = nullptr;
  if (FAILED(m_inPlaceSite->GetWindow(&parent)) || !parent) return E_FAIL;
  VARIANT v;
  // A site that gives no id leaves 0, and one that gives no style leaves a visible child.
  UINT id = GetAmbientProperty(DISPID_ZUN_AMBIENT_CONTROLID, VT_I4, &v) ? static_cast<UINT>(v.lVal) : 0;
  DWORD style = GetAmbientProperty(DISPID_ZUN_AMBIENT_WINDOWSTYLE, VT_I4, &v) ? static_cast<DWORD>(v.lVal)
                                                                              : WS_CHILD | WS_VISIBLE;
  const std::string text = AmbientDisplayName();
  const RECT& r = m_posRect;
  // WS_CHILD is added whatever style the site gave, since the window must live inside the parent,
  // and for a child the menu argument carries the id. Size is derived from the edges: (10, 20,
  // 110, 70) becomes 100 by 50 at (10, 20).
  if (!CreateEx(0, nullptr, text.c_str(), style | WS_CHILD, r.left, r.top, r.right - r.left, r.bottom - r.top, parent,
                reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)))) {
    return E_FAIL;
  }
  return S_OK;
}

// OLE_S_USEREG tells the caller to take the verbs from the registry instead.
HRESULT COleControl::EnumVerbs(IEnumOLEVERB** verbs) {
  if (verbs) *verbs = nullptr;
  return OLE_S_USEREG;
}
HRESULT COleControl::Update() { return S_OK; }
HRESULT COleControl::IsUpToDate() { return S_OK; }

HRESULT COleControl::GetUserClassID(CLSID* clsid) { return GetClassID(clsid); }

HRESULT COleControl::GetUserType(DWORD, LPOLESTR* type) {
  if (type) *type = nullptr;
  return OLE_S_USEREG;
}

HRESULT COleControl::SetExtent(DWORD, SIZEL*) { return E_NOTIMPL; }
HRESULT COleControl::GetExtent(DWORD, SIZEL*) { return E_NOTIMPL; }
HRESULT COleControl::Advise(IAdviseSink*, DWORD*) { return OLE_E_ADVISENOTSUPPORTED; }
HRESULT COleControl::Unadvise(DWORD) { return OLE_E_ADVISENOTSUPPORTED; }
HRESULT COleControl::EnumAdvise(IEnumSTATDATA** list) {
  if (list) *list = nullptr;
  return OLE_E_ADVISENOTSUPPORTED;
}

// The aspect is ignored; one status answers for all of them.
HRESULT COleControl::GetMiscStatus(DWORD, DWORD* status) {
  if (!status) return E_POINTER;
  *status = m_description.miscStatus;
  return S_OK;
}

HRESULT COleControl::SetColorScheme(LOGPALETTE*) { return E_NOTIMPL; }

// ---- in-place object ----------------------------------------------------------------------

HRESULT COleControl::GetWindow(HWND* window) {
  if (!window) return E_POINTER;
  *window = m_hWnd;
  return m_hWnd ? S_OK : E_FAIL;
}

HRESULT COleControl::ContextSensitiveHelp(BOOL) { return E_NOTIMPL; }

// Steps back in reverse order: UI state, window, then the site. The UI goes first because
// UIDeactivate still needs m_inPlaceSite.
HRESULT COleControl::InPlaceDeactivate() {
  if (!m_inPlaceActive) return S_OK;
  UIDeactivate();
  if (m_hWnd) DestroyWindow();
  m_inPlaceActive = false;
  // The member is cleared before the site is told, so a call back into the control finds it
  // inactive and returns at the first test. The local keeps the reference until the notification
  // is over.
  IOleInPlaceSite* site = m_inPlaceSite;
  m_inPlaceSite = nullptr;
  site->OnInPlaceDeactivate();
  site->Release();
  return S_OK;
}

HRESULT COleControl::UIDeactivate() {
  if (!m_uiActive) return S_OK;
  m_uiActive = false;
  // FALSE tells the site that no undo state is kept.
  if (m_inPlaceSite) m_inPlaceSite->OnUIDeactivate(FALSE);
  return S_OK;
}

// The clipping rectangle is ignored. The position is remembered even without a window.
HRESULT COleControl::SetObjectRects(LPCRECT posRect, LPCRECT) {
  if (!posRect) return E_POINTER;
  m_posRect = *posRect;
  if (m_hWnd) MoveWindow(m_posRect);
  return S_OK;
}

HRESULT COleControl::ReactivateAndUndo() { return E_NOTIMPL; }

// The control's pre-translation sees the container's messages for its
// windows; S_OK when it took the message.
HRESULT COleControl::TranslateAccelerator(LPMSG msg) {
  if (!msg) return E_POINTER;
  // S_FALSE leaves the message to the container.
  return PreTranslateMessage(msg) ? S_OK : S_FALSE;
}

HRESULT COleControl::OnFrameWindowActivate(BOOL) { return S_OK; }
HRESULT COleControl::OnDocWindowActivate(BOOL) { return S_OK; }
HRESULT COleControl::ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) { return S_OK; }
HRESULT COleControl::EnableModeless(BOOL) { return S_OK; }

// ---- IOleControl ---------------------------------------------------------------------------

HRESULT COleControl::GetControlInfo(CONTROLINFO* info) {
  if (!info) return E_POINTER;
  // No accelerator table, so the container has no mnemonics to route to OnMnemonic.
  info->hAccel = nullptr;
  info->cAccel = 0;
  info->dwFlags = 0;
  return S_OK;
}

HRESULT COleControl::OnMnemonic(MSG*) { return E_NOTIMPL; }

HRESULT COleControl::OnAmbientPropertyChange(DISPID dispid) {
  OnAmbientPropertyChanged(dispid);
  return S_OK;
}

HRESULT COleControl::FreezeEvents(BOOL freeze) {
  // Events fired while this is set are dropped by FireEvent, not kept for later.
  m_eventsFrozen = freeze != FALSE;
  return S_OK;
}

// ---- IDispatch ------------------------------------------------------------------------------

HRESULT COleControl::loadTypeInfo(REFIID iid, ITypeInfo** info) {
  *info = nullptr;
  // The library is loaded once and kept until the destructor. The type information returned below
  // is the caller's to release.
  if (!m_typeLib) {
    HRESULT hr =
        LoadRegTypeLib(m_description.typeLibId, m_description.typeLibMajor, m_description.typeLibMinor, 0, &m_typeLib);
    if (FAILED(hr)) {
      // An unregistered control still has its library in its module.
      char path[MAX_PATH];
      // typeid(*this) names the derived control class, so its address leads to the module holding
      // that class. If no path can be had, the registry's error is returned.
      if (!GetModuleFileNameA(ZunModuleOfAddress(&typeid(*this)), path, sizeof path)) return hr;
      BSTR widePath = ZunBstrFromCp932(path, -1);
      hr = LoadTypeLib(widePath, &m_typeLib);
      SysFreeString(widePath);
      if (FAILED(hr)) return hr;
    }
  }
  return m_typeLib->GetTypeInfoOfGuid(iid, info);
}

HRESULT COleControl::GetTypeInfoCount(UINT* count) {
  if (!count) return E_INVALIDARG;
  *count = 1;
  return S_OK;
}

HRESULT COleControl::GetTypeInfo(UINT index, LCID, ITypeInfo** info) {
  if (!info) return E_INVALIDARG;
  *info = nullptr;
  if (index != 0) return DISP_E_BADINDEX;
  return loadTypeInfo(m_description.dispatchIid, info);
}

// Names are resolved by the type library while Invoke uses the description's tables, so the
// dispids in both must agree.
HRESULT COleControl::GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) {
  ITypeInfo* info = nullptr;
  if (HRESULT hr = loadTypeInfo(m_description.dispatchIid, &info); FAILED(hr)) return hr;
  HRESULT hr = DispGetIDsOfNames(info, names, count, ids);
  info->Release();
  return hr;
}

// Entries without a name are passed over, so Invoke answers DISP_E_MEMBERNOTFOUND for them.
const ZunDispatchMember* COleControl::memberOf(DISPID dispid) const {
  for (size_t i = 0; i < m_description.memberCount; ++i) {
    if (m_description.members[i].name && m_description.members[i].dispid == dispid) return &m_description.members[i];
  }
  return nullptr;
}

const ZunDispatchBinding* COleControl::bindingOf(DISPID dispid) const {
  for (size_t i = 0; i < m_description.bindingCount; ++i) {
    if (m_description.bindings[i].dispid == dispid) return &m_description.bindings[i];
  }
  return nullptr;
}

// The member table gives kind and types, the binding table the code to run, and a dispid needs
// both. Some callers send DISPATCH_METHOD together with DISPATCH_PROPERTYGET; the member's kind
// then decides which branch is taken.
HRESULT COleControl::Invoke(DISPID dispid, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                            UINT* argError) {
  const ZunDispatchMember* m = memberOf(dispid);
  const ZunDispatchBinding* b = bindingOf(dispid);
  if (!m || !b) return DISP_E_MEMBERNOTFOUND;
  if (!params) return E_INVALIDARG;
  if (m->kind == INVOKE_FUNC && (flags & DISPATCH_METHOD) && b->call) {
    if (params->cNamedArgs) return DISP_E_NONAMEDARGS;
    // The count must match exactly, so there are no optional arguments. The table must keep
    // argumentCount within ZUN_MAX_DISPATCH_ARGUMENTS, the size of the array below.
    if (params->cArgs != m->argumentCount) return DISP_E_BADPARAMCOUNT;
    VARIANT args[ZUN_MAX_DISPATCH_ARGUMENTS];
    UINT converted = 0;
    HRESULT hr = S_OK;
    for (; converted < m->argumentCount; ++converted) {
      // DispGetParam counts from the left, so args ends up in declaration order. If the third of
      // four fails, converted stays 2 and only the first two are cleared below.
      hr = DispGetParam(params, converted, m->arguments[converted], &args[converted], argError);
      if (FAILED(hr)) break;
    }
    VARIANT out;
    VariantInit(&out);
    if (SUCCEEDED(hr)) hr = b->call(*this, args, m->result, out);
    for (UINT i = 0; i < converted; ++i) VariantClear(&args[i]);
    // The bitwise copy moves ownership to the caller, so out must not be cleared on this path.
    if (result && SUCCEEDED(hr)) {
      *result = out;
    } else {
      VariantClear(&out);
    }
    return hr;
  }
  if ((flags & DISPATCH_PROPERTYGET) && (m->kind & INVOKE_PROPERTYGET) && b->get) {
    if (params->cNamedArgs) return DISP_E_NONAMEDARGS;
    if (params->cArgs) return DISP_E_BADPARAMCOUNT;
    // With nowhere to put the value the getter isn't called at all.
    if (!result) return S_OK;
    return b->get(*this, m->result, *result);
  }
  if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
    if (!(m->kind & INVOKE_PROPERTYPUT) || !b->put) return DISP_E_MEMBERNOTFOUND;
    // A put passes its value as the one argument named DISPID_PROPERTYPUT. Since exactly one
    // argument is allowed, properties with an index can't be set.
    if (params->cNamedArgs != 1 || params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT) return DISP_E_PARAMNOTFOUND;
    if (params->cArgs != 1) return DISP_E_BADPARAMCOUNT;
    VARIANT value;
    VariantInit(&value);
    // For a property, m->result is the type of its value, so it serves for put as well as get.
    HRESULT hr = VariantChangeType(&value, &params->rgvarg[0], 0, m->result);
    if (FAILED(hr)) {
      if (argError) *argError = 0;
      return hr;
    }
    hr = b->put(*this, value);
    VariantClear(&value);
    // A successful put marks the control as changed, which IsDirty and Close rely on.
    if (SUCCEEDED(hr)) SetModifiedFlag();
    return hr;
  }
  return DISP_E_MEMBERNOTFOUND;
}

// ---- class information --------------------------------------------------------------------

// The layer's type libraries describe no coclass: the class's information
// is its dispatch interface's.
#undef GetClassInfo
// The Windows headers define a macro of this name, which would rename the method to its A or W
// form.
HRESULT COleControl::GetClassInfo(ITypeInfo** info) {
  if (!info) return E_POINTER;
  return loadTypeInfo(m_description.dispatchIid, info);
}

HRESULT COleControl::GetGUID(DWORD kind, GUID* guid) {
  if (!guid) return E_POINTER;
  // This is the only kind defined for the call: the interface through which the control fires its
  // events.
  if (kind != GUIDKIND_DEFAULT_SOURCE_DISP_IID) return E_INVALIDARG;
  *guid = m_description.eventIid;
  return S_OK;
}

// ---- persistence ------------------------------------------------------------------------------

HRESULT COleControl::GetClassID(CLSID* clsid) {
  if (!clsid) return E_POINTER;
  *clsid = m_description.clsid;
  return S_OK;
}

// Both answers are success codes, so callers must compare with S_OK.
HRESULT COleControl::IsDirty() { return m_modified ? S_OK : S_FALSE; }

// Reads every value first; the members change only when all could be read.
HRESULT COleControl::loadState(CPropExchange& reader, DWORD version, HRESULT failure) {
  // The Reading pass gathers values in the reader; the Applying pass below takes them over and
  // sets the members. DoPropExchange therefore runs twice for each load.
  DoPropExchange(&reader);
  if (reader.Failed()) return failure;
  PlainExchange apply(Mode::Applying, version);
  apply.m_values = std::move(reader.m_values);
  DoPropExchange(&apply);
  m_modified = false;
  InvalidateControl();
  return apply.Failed() ? E_UNEXPECTED : S_OK;
}

HRESULT COleControl::saveState(CPropExchange& writer) {
  DoPropExchange(&writer);
  return writer.Failed() ? STG_E_WRITEFAULT : S_OK;
}

HRESULT COleControl::Load(LPSTREAM stream) {
  if (!stream) return E_POINTER;
  DWORD version = 0;
  // Save writes the version ahead of the properties, so it must be read first; the exchange also
  // needs it from the start.
  if (!zun::mfc::readStateVersion(stream, version)) return STG_E_READFAULT;
  StreamExchange reader(Mode::Reading, version, stream);
  return loadState(reader, version, STG_E_READFAULT);
}

HRESULT COleControl::Save(LPSTREAM stream, BOOL clearDirty) {
  if (!stream) return E_POINTER;
  if (!zun::mfc::writeStateVersion(stream, m_description.stateVersion)) return STG_E_WRITEFAULT;
  StreamExchange writer(Mode::Saving, m_description.stateVersion, stream);
  HRESULT hr = saveState(writer);
  // The changed mark goes only when the write succeeded and the container asked for it, so a
  // failed save or a copy leaves it set.
  if (SUCCEEDED(hr) && clearDirty) m_modified = false;
  return hr;
}

HRESULT COleControl::GetSizeMax(ULARGE_INTEGER*) { return E_NOTIMPL; }

HRESULT COleControl::InitNew() {
  OnResetState();
  // Fresh defaults don't count as a change to be saved.
  m_modified = false;
  return S_OK;
}

HRESULT COleControl::Load(IPropertyBag* bag, IErrorLog* log) {
  if (!bag) return E_POINTER;
  DWORD version = m_description.stateVersion;
  HRESULT hr = zun::mfc::readBagVersion(bag, log, version);
  // Without a usable version the load ends before a property is read, and the members stay as they
  // were.
  if (FAILED(hr)) return hr;
  BagExchange reader(Mode::Reading, version, bag, log);
  return loadState(reader, version, DISP_E_TYPEMISMATCH);
}

// The last argument, the wish for all properties, is ignored: DoPropExchange is run the same way
// either way.
HRESULT COleControl::Save(IPropertyBag* bag, BOOL clearDirty, BOOL) {
  if (!bag) return E_POINTER;
  if (FAILED(zun::mfc::writeBagVersion(bag, m_description.stateVersion))) return E_FAIL;
  BagExchange writer(Mode::Saving, m_description.stateVersion, bag, nullptr);
  HRESULT hr = saveState(writer);
  if (SUCCEEDED(hr) && clearDirty) m_modified = false;
  return hr;
}

HRESULT COleControl::GetPages(CAUUID* pages) {
  if (!pages) return E_POINTER;
  const std::vector<CLSID> ids = GetPropPageIDs();
  // Set to an empty list first, so that count and pointer agree even when the allocation fails.
  // The array comes from CoTaskMemAlloc because the caller frees it with CoTaskMemFree.
  pages->cElems = 0;
  pages->pElems = nullptr;
  if (ids.empty()) return S_OK;
  pages->pElems = static_cast<GUID*>(CoTaskMemAlloc(ids.size() * sizeof(GUID)));
  if (!pages->pElems) return E_OUTOFMEMORY;
  std::memcpy(pages->pElems, ids.data(), ids.size() * sizeof(GUID));
  pages->cElems = static_cast<ULONG>(ids.size());
  return S_OK;
}
