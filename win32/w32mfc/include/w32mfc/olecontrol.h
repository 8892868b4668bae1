// The control framework: class factories and the module's counts, the
// registration of control and property-page classes, and the control base
// COleControl, which serves what a container asks of an ActiveX control.
// It needs the COM library's OLE interfaces, so it stands apart from
// w32mfc.h: control modules and hosts include it.
#pragma once

#include <atomic>
#include <string>
#include <type_traits>
#include <vector>

#include "w32com/ole.h"
#include "w32mfc/window.h"

class COleControl;
class COleObjectFactory;

// ---- the module ---------------------------------------------------------------
// One per control module (a static object of the module): its class
// factories, and its live objects and server locks, which decide
// DllCanUnloadNow. Define it before the factories in the same source, so
// that it is made first.
class W32MFC_API COleControlModule {
 public:
  COleControlModule() = default;
  COleControlModule(const COleControlModule&) = delete;
  COleControlModule& operator=(const COleControlModule&) = delete;

  void AddObject() { ++m_objects; }
  void ReleaseObject() { --m_objects; }
  void Lock(BOOL lock) { m_locks += lock ? 1 : -1; }
  LONG Objects() const { return m_objects; }
  LONG Locks() const { return m_locks; }
  // Every factory's UpdateRegistry, in the order they were made; FALSE at
  // the first that fails.
  BOOL UpdateRegistryAll(BOOL registering);

  std::vector<COleObjectFactory*> m_factories;

 private:
  std::atomic<LONG> m_objects{0};
  std::atomic<LONG> m_locks{0};
};

// What a module's own DllGetClassObject and DllCanUnloadNow call: the
// factory of clsid among the module's (CLASS_E_CLASSNOTAVAILABLE), and S_OK
// when no object and no server lock lives, else S_FALSE. The library defines
// no symbol of those names, so that no module's exports interpose another's.
W32MFC_API HRESULT ZunDllGetClassObject(COleControlModule& module, REFCLSID clsid, REFIID iid, LPVOID* object);
W32MFC_API HRESULT ZunDllCanUnloadNow(COleControlModule& module);

// ---- class factories --------------------------------------------------------------
// A class's factory, a static object of its module: CreateInstance makes an
// object through creator (one reference, counted in the module while it
// lives), LockServer counts server locks. A class that registers itself
// derives and overrides UpdateRegistry.
class W32MFC_API COleObjectFactory : public IClassFactory {
 public:
  using Creator = IUnknown* (*)(COleControlModule& module);
  COleObjectFactory(COleControlModule& module, REFCLSID clsid, Creator creator);
  virtual ~COleObjectFactory();

  virtual BOOL UpdateRegistry(BOOL registering);
  const CLSID& ClassId() const { return m_clsid; }
  COleControlModule& Module() const { return m_module; }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** object) override;
  HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override;

 private:
  COleControlModule& m_module;
  CLSID m_clsid;
  Creator m_creator;
};

// The creator of a control class T (a COleControl): the object made with
// new, bound to the module.
template <class T>
IUnknown* ZunCreateControlObject(COleControlModule& module);

// ---- registration in Windows' layout ---------------------------------------------
#define ZUN_REG_INSERTABLE 0x1u
#define ZUN_REG_APARTMENT_THREADING 0x2u

// CLSID\{clsid} (type name) with ProgID, InprocServer32 (the module's path
// in its short 8.3 form, ThreadingModel "Apartment" with the flag),
// ToolboxBitmap32 ("path, n"), MiscStatus "0" and MiscStatus\1 (decimal),
// TypeLib, Version ("major.minor"), Insertable (with the flag); the ProgID's
// key with the type name, CLSID and Insertable. FALSE when a key cannot be
// written or the module has no path.
W32MFC_API BOOL ZunRegisterControlClass(HINSTANCE module, REFCLSID clsid, LPCSTR progId, LPCSTR typeName,
                                        UINT toolboxBitmapId, UINT flags, DWORD miscStatus, REFGUID typeLibId,
                                        WORD majorVersion, WORD minorVersion);
// CLSID\{clsid} (type name) with InprocServer32 (path, ThreadingModel).
W32MFC_API BOOL ZunRegisterPropertyPageClass(HINSTANCE module, REFCLSID clsid, LPCSTR typeName, UINT flags);
// Removes what the two above write: the class's keys except its component
// category marks (Implemented Categories, Required Categories), which stay as
// Windows leaves them, and the ProgID's key (progId may be null).
W32MFC_API BOOL ZunUnregisterClass(REFCLSID clsid, LPCSTR progId);

// ---- property exchange --------------------------------------------------------------
// One value of an exchange, as it crosses a stream or a bag.
struct ZunExchangedValue {
  VARTYPE type = VT_EMPTY;  // VT_BSTR (text), VT_BOOL, VT_I2, VT_I4, VT_R4
  std::string text;
  double number = 0;
};

// The exchange a control's DoPropExchange runs in. Loading runs the
// exchange twice: first every value is read into the exchange (nothing of
// the control changes), and only when all of them could be read the second
// run hands them to the members. Values that an exchange sets without
// reading (the values of a group an old state lacks) go through Assign, so
// that they too change the control only on success. The exchange's course
// may depend on GetVersion and IsLoading only.
class W32MFC_API CPropExchange {
 public:
  enum class Mode { Saving, Reading, Applying, Resetting };
  CPropExchange(Mode mode, DWORD version) : m_mode(mode), m_version(version) {}
  virtual ~CPropExchange() = default;

  BOOL IsLoading() const { return m_mode != Mode::Saving; }
  // The state's version, major in the high word: the stored one while
  // loading, the control's own otherwise.
  DWORD GetVersion() const { return m_version; }
  WORD MajorVersion() const { return HIWORD(m_version); }
  WORD MinorVersion() const { return LOWORD(m_version); }
  template <class T, class V>
  void Assign(T& member, V value) {
    if (m_mode == Mode::Applying || m_mode == Mode::Resetting) member = static_cast<T>(value);
  }

  // One value: written from the member (saving), read into the exchange,
  // handed to the member, or the default given to the member (resetting).
  BOOL Exchange(LPCSTR name, VARTYPE type, std::string* text, double* number, const std::string& textDefault,
                double numberDefault);
  BOOL Failed() const { return m_failed; }

 protected:
  // Reads (saving: writes) one value under its persisted name.
  virtual BOOL Transfer(LPCSTR name, ZunExchangedValue& value) = 0;
  friend class COleControl;

 private:
  Mode m_mode;
  DWORD m_version;
  bool m_failed = false;
  std::vector<ZunExchangedValue> m_values;
  size_t m_next = 0;
};

W32MFC_API BOOL PX_String(CPropExchange* px, LPCSTR name, std::string& value, const std::string& valueDefault = "");
W32MFC_API BOOL PX_Bool(CPropExchange* px, LPCSTR name, BOOL& value, BOOL valueDefault = FALSE);
W32MFC_API BOOL PX_Short(CPropExchange* px, LPCSTR name, SHORT& value, SHORT valueDefault = 0);
W32MFC_API BOOL PX_Long(CPropExchange* px, LPCSTR name, LONG& value, LONG valueDefault = 0);
W32MFC_API BOOL PX_Float(CPropExchange* px, LPCSTR name, FLOAT& value, FLOAT valueDefault = 0.0f);

// The property-bag name of the state's version (a VT_I4, major in the high
// word), a name of the layer's own.
inline constexpr char kZunStateVersionName[] = "ZunStateVersion";

// ---- dispatch bindings ---------------------------------------------------------------
// A member of the control's dispatch interface bound to code: a property to
// a getter and a setter (null for a read-only one), a method to a member
// function. The values cross in the member's described types: the argument
// or value a binding gets is already converted to that type.
struct ZunDispatchBinding {
  DISPID dispid;
  HRESULT (*get)(COleControl& control, VARTYPE type, VARIANT& result);
  HRESULT (*put)(COleControl& control, VARIANT& value);
  HRESULT (*call)(COleControl& control, VARIANT* arguments, VARTYPE resultType, VARIANT& result);
};

namespace zun::mfc {

template <class T>
T fromVariant(const VARIANT& v) {
  if constexpr (std::is_same_v<T, std::string>) {
    std::string text(static_cast<size_t>(ZunCp932FromBstr(v.bstrVal, nullptr, 0)), '\0');
    if (!text.empty()) ZunCp932FromBstr(v.bstrVal, text.data(), static_cast<int>(text.size() + 1));
    return text;
  } else {
    switch (v.vt) {
      case VT_BOOL:
        return static_cast<T>(v.boolVal ? TRUE : FALSE);
      case VT_I2:
        return static_cast<T>(v.iVal);
      case VT_I4:
        return static_cast<T>(v.lVal);
      case VT_R4:
        return static_cast<T>(v.fltVal);
      default:
        return static_cast<T>(v.dblVal);
    }
  }
}

template <class T>
HRESULT toVariant(const T& value, VARTYPE type, VARIANT& out) {
  VariantInit(&out);
  if constexpr (std::is_same_v<std::decay_t<T>, std::string>) {
    if (type != VT_BSTR) return DISP_E_TYPEMISMATCH;
    out.vt = VT_BSTR;
    out.bstrVal = ZunBstrFromCp932(value.c_str(), static_cast<int>(value.size()));
    return S_OK;
  } else {
    out.vt = type;
    switch (type) {
      case VT_BOOL:
        out.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
      case VT_I2:
        out.iVal = static_cast<SHORT>(value);
        return S_OK;
      case VT_I4:
        out.lVal = static_cast<LONG>(value);
        return S_OK;
      case VT_R4:
        out.fltVal = static_cast<FLOAT>(value);
        return S_OK;
      default:
        out.vt = VT_EMPTY;
        return DISP_E_TYPEMISMATCH;
    }
  }
}

template <class M>
struct Method;
template <class R, class C, class... A>
struct Method<R (C::*)(A...)> {
  using Class = C;
  using Result = R;
  template <auto M, size_t... I>
  static HRESULT call(C& c, VARIANT* args, VARTYPE resultType, VARIANT& result, std::index_sequence<I...>) {
    if constexpr (std::is_void_v<R>) {
      (c.*M)(fromVariant<std::decay_t<A>>(args[I])...);
      (void)resultType;
      VariantInit(&result);
      return S_OK;
    } else {
      return toVariant((c.*M)(fromVariant<std::decay_t<A>>(args[I])...), resultType, result);
    }
  }
  static constexpr size_t arity = sizeof...(A);
};

template <auto Get>
HRESULT bindGet(COleControl& control, VARTYPE type, VARIANT& result) {
  using C = typename Method<decltype(Get)>::Class;
  return toVariant((static_cast<C&>(control).*Get)(), type, result);
}
template <auto Put>
HRESULT bindPut(COleControl& control, VARIANT& value) {
  using M = Method<decltype(Put)>;
  VARIANT none;
  return M::template call<Put>(static_cast<typename M::Class&>(control), &value, VT_EMPTY, none,
                               std::make_index_sequence<1>());
}
template <auto F>
HRESULT bindCall(COleControl& control, VARIANT* args, VARTYPE resultType, VARIANT& result) {
  using M = Method<decltype(F)>;
  return M::template call<F>(static_cast<typename M::Class&>(control), args, resultType, result,
                             std::make_index_sequence<M::arity>());
}

}  // namespace zun::mfc

#define ZUN_DISP_PROPERTY(dispid, getter, setter) \
  ZunDispatchBinding { (dispid), &zun::mfc::bindGet<getter>, &zun::mfc::bindPut<setter>, nullptr }
#define ZUN_DISP_PROPERTY_READONLY(dispid, getter) \
  ZunDispatchBinding { (dispid), &zun::mfc::bindGet<getter>, nullptr, nullptr }
#define ZUN_DISP_METHOD(dispid, method) \
  ZunDispatchBinding { (dispid), nullptr, nullptr, &zun::mfc::bindCall<method> }

// ---- the control base -------------------------------------------------------------------
// What a control class says of itself: its class id, type library and
// interfaces (from the generated member header), its bindings, the state's
// version (major in the high word) and its property pages.
struct ZunControlDescription {
  CLSID clsid;
  GUID typeLibId;
  WORD typeLibMajor;
  WORD typeLibMinor;
  IID dispatchIid;
  const ZunDispatchMember* members;
  size_t memberCount;
  IID eventIid;
  const ZunDispatchBinding* bindings;
  size_t bindingCount;
  DWORD stateVersion;
  const CLSID* pages;
  size_t pageCount;
  DWORD miscStatus;
};

// A control object: a window object for its in-place window and a COM
// object of one reference count, deleted when the last reference goes.
class W32MFC_API COleControl : public CWnd,
                               public IOleObject,
                               public IOleInPlaceObject,
                               public IOleInPlaceActiveObject,
                               public IOleControl,
                               public IDispatch,
                               public IProvideClassInfo2,
                               public IPersistStreamInit,
                               public IPersistPropertyBag,
                               public ISpecifyPropertyPages {
 public:
  explicit COleControl(const ZunControlDescription& description);
  ~COleControl() override;

  // What a control class writes.
  virtual void DoPropExchange(CPropExchange* px);
  virtual void OnDraw(HDC dc, const RECT& bounds);
  virtual void OnResetState();
  // An ambient property of the site changed (DISPID_UNKNOWN: any).
  virtual void OnAmbientPropertyChanged(DISPID dispid);
  // Asks the site for in-place and user-interface activation.
  virtual HRESULT OnActivateInPlace(BOOL uiActivate, LPMSG msg);
  // The page ids in order; the base gives the description's.
  virtual std::vector<CLSID> GetPropPageIDs() const;

  void SetModifiedFlag(BOOL modified = TRUE) { m_modified = modified != FALSE; }
  BOOL IsModified() const { return m_modified; }
  void InvalidateControl(const RECT* rect = nullptr);
  // Calls the event on every advised sink; args in their own order.
  HRESULT FireEvent(DISPID dispid, VARIANT* args = nullptr, UINT count = 0);
  // The site's extended control, with a reference (null without a site).
  IDispatch* GetExtendedControl();
  // An ambient property converted to type; FALSE when the site has none.
  BOOL GetAmbientProperty(DISPID dispid, VARTYPE type, VARIANT* value);
  BOOL AmbientUserMode();
  LCID AmbientLocaleID();
  std::string AmbientDisplayName();
  IOleClientSite* GetClientSite() const { return m_site; }
  BOOL IsInPlaceActive() const { return m_inPlaceActive; }
  void ZunAttachModule(COleControlModule& module);

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override;
  ULONG STDMETHODCALLTYPE AddRef() override;
  ULONG STDMETHODCALLTYPE Release() override;
  // IOleObject
  HRESULT STDMETHODCALLTYPE SetClientSite(IOleClientSite* site) override;
  HRESULT STDMETHODCALLTYPE GetClientSite(IOleClientSite** site) override;
  HRESULT STDMETHODCALLTYPE SetHostNames(LPCOLESTR, LPCOLESTR) override;
  HRESULT STDMETHODCALLTYPE Close(DWORD saveOption) override;
  HRESULT STDMETHODCALLTYPE SetMoniker(DWORD, IMoniker*) override;
  HRESULT STDMETHODCALLTYPE GetMoniker(DWORD, DWORD, IMoniker**) override;
  HRESULT STDMETHODCALLTYPE InitFromData(IDataObject*, BOOL, DWORD) override;
  HRESULT STDMETHODCALLTYPE GetClipboardData(DWORD, IDataObject**) override;
  HRESULT STDMETHODCALLTYPE DoVerb(LONG verb, LPMSG msg, IOleClientSite* activeSite, LONG index, HWND parent,
                                   LPCRECT posRect) override;
  HRESULT STDMETHODCALLTYPE EnumVerbs(IEnumOLEVERB**) override;
  HRESULT STDMETHODCALLTYPE Update() override;
  HRESULT STDMETHODCALLTYPE IsUpToDate() override;
  HRESULT STDMETHODCALLTYPE GetUserClassID(CLSID* clsid) override;
  HRESULT STDMETHODCALLTYPE GetUserType(DWORD, LPOLESTR*) override;
  HRESULT STDMETHODCALLTYPE SetExtent(DWORD, SIZEL*) override;
  HRESULT STDMETHODCALLTYPE GetExtent(DWORD, SIZEL*) override;
  HRESULT STDMETHODCALLTYPE Advise(IAdviseSink*, DWORD*) override;
  HRESULT STDMETHODCALLTYPE Unadvise(DWORD) override;
  HRESULT STDMETHODCALLTYPE EnumAdvise(IEnumSTATDATA**) override;
  HRESULT STDMETHODCALLTYPE GetMiscStatus(DWORD aspect, DWORD* status) override;
  HRESULT STDMETHODCALLTYPE SetColorScheme(LOGPALETTE*) override;
  // IOleWindow, IOleInPlaceObject, IOleInPlaceActiveObject
  HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) override;
  HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL) override;
  HRESULT STDMETHODCALLTYPE InPlaceDeactivate() override;
  HRESULT STDMETHODCALLTYPE UIDeactivate() override;
  HRESULT STDMETHODCALLTYPE SetObjectRects(LPCRECT posRect, LPCRECT clipRect) override;
  HRESULT STDMETHODCALLTYPE ReactivateAndUndo() override;
  HRESULT STDMETHODCALLTYPE TranslateAccelerator(LPMSG msg) override;
  HRESULT STDMETHODCALLTYPE OnFrameWindowActivate(BOOL) override;
  HRESULT STDMETHODCALLTYPE OnDocWindowActivate(BOOL) override;
  HRESULT STDMETHODCALLTYPE ResizeBorder(LPCRECT, IOleInPlaceUIWindow*, BOOL) override;
  HRESULT STDMETHODCALLTYPE EnableModeless(BOOL) override;
  // IOleControl
  HRESULT STDMETHODCALLTYPE GetControlInfo(CONTROLINFO* info) override;
  HRESULT STDMETHODCALLTYPE OnMnemonic(MSG*) override;
  HRESULT STDMETHODCALLTYPE OnAmbientPropertyChange(DISPID dispid) override;
  HRESULT STDMETHODCALLTYPE FreezeEvents(BOOL freeze) override;
  // IDispatch
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT index, LCID, ITypeInfo** info) override;
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override;
  HRESULT STDMETHODCALLTYPE Invoke(DISPID dispid, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO*, UINT* argError) override;
  // IProvideClassInfo2
  // The interface's own name, not the windows library's macro for
  // GetClassInfoA (w32com/objects.h is read before that macro exists).
#pragma push_macro("GetClassInfo")
#undef GetClassInfo
  HRESULT STDMETHODCALLTYPE GetClassInfo(ITypeInfo** info) override;
#pragma pop_macro("GetClassInfo")
  HRESULT STDMETHODCALLTYPE GetGUID(DWORD kind, GUID* guid) override;
  // IPersist, IPersistStreamInit, IPersistPropertyBag
  HRESULT STDMETHODCALLTYPE GetClassID(CLSID* clsid) override;
  HRESULT STDMETHODCALLTYPE IsDirty() override;
  HRESULT STDMETHODCALLTYPE Load(LPSTREAM stream) override;
  HRESULT STDMETHODCALLTYPE Save(LPSTREAM stream, BOOL clearDirty) override;
  HRESULT STDMETHODCALLTYPE GetSizeMax(ULARGE_INTEGER* size) override;
  HRESULT STDMETHODCALLTYPE InitNew() override;
  HRESULT STDMETHODCALLTYPE Load(IPropertyBag* bag, IErrorLog* log) override;
  HRESULT STDMETHODCALLTYPE Save(IPropertyBag* bag, BOOL clearDirty, BOOL saveAll) override;
  // ISpecifyPropertyPages
  HRESULT STDMETHODCALLTYPE GetPages(CAUUID* pages) override;

 protected:
  DECLARE_MESSAGE_MAP()
  void OnPaint();

 private:
  IUnknown* identity() { return static_cast<IOleObject*>(this); }
  HRESULT loadTypeInfo(REFIID iid, ITypeInfo** info);
  HRESULT createInPlaceWindow();
  HRESULT loadState(CPropExchange& reader, DWORD version, HRESULT failure);
  HRESULT saveState(CPropExchange& writer);
  const ZunDispatchBinding* bindingOf(DISPID dispid) const;
  const ZunDispatchMember* memberOf(DISPID dispid) const;

  const ZunControlDescription& m_description;
  std::atomic<ULONG> m_refs{1};
  COleControlModule* m_module = nullptr;
  IOleClientSite* m_site = nullptr;
  IOleInPlaceSite* m_inPlaceSite = nullptr;
  IConnectionPointContainer* m_events = nullptr;
  ITypeLib* m_typeLib = nullptr;
  RECT m_posRect{};
  bool m_modified = false;
  bool m_inPlaceActive = false;
  bool m_uiActive = false;
  bool m_eventsFrozen = false;
  bool m_hiddenByVerb = false;
};

template <class T>
IUnknown* ZunCreateControlObject(COleControlModule& module) {
  T* control = new T;
  control->ZunAttachModule(module);
  return static_cast<IOleObject*>(control);
}
