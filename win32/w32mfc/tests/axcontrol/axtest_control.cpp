// The tests' control on the framework: its module exports, factory with
// registration, member bindings, property exchange of state version 1.1
// with a group read only from 1.1 on, drawing and pre-translation.
#include <atomic>
#include <string>

#include "AxTstLib.h"
#include "axtest_ids.h"
#include "w32mfc/olecontrol.h"

namespace {

// Counts for the whole module and is not reset here, so a test reads it before and after and
// compares the difference.
std::atomic<long> gDestroyed{0};

class AxTestControl;
// Declared ahead because the constructor hands it to the base class, while its definition needs
// the bindings, which in turn need the complete class.
extern const ZunControlDescription kDescription;

class AxTestControl final : public COleControl {
 public:
  AxTestControl() : COleControl(kDescription) {}
  ~AxTestControl() override { ++gDestroyed; }

  std::string caption() { return m_caption; }
  // The setters only store the value. That a put makes the control dirty is the framework's work,
  // not theirs.
  void setCaption(std::string v) { m_caption = std::move(v); }
  BOOL enabled() { return m_enabled; }
  void setEnabled(BOOL v) { m_enabled = v; }
  SHORT count() { return m_count; }
  void setCount(SHORT v) { m_count = v; }
  LONG total() { return m_total; }
  void setTotal(LONG v) { m_total = v; }
  FLOAT ratio() { return m_ratio; }
  void setRatio(FLOAT v) { m_ratio = v; }
  std::string extra() { return m_extra; }
  void setExtra(std::string v) { m_extra = std::move(v); }
  LONG level() { return m_level; }
  void setLevel(LONG v) { m_level = v; }
  BOOL createSeen() { return m_createSeen; }
  LONG lastKey() { return m_lastKey; }
  // The ambient values are asked for on each call and not kept in a member, so a change made by
  // the host shows at the next get.
  BOOL seenUserMode() { return AmbientUserMode(); }
  LONG seenLocale() { return static_cast<LONG>(AmbientLocaleID()); }
  std::string seenName() { return AmbientDisplayName(); }
  LONG add(LONG first, LONG second) { return first + second; }
  // The arguments stand in the event's written order. The test's sink finds them turned round,
  // text in rgvarg[0] and code in rgvarg[1].
  void fire(LONG code, std::string text) {
    VARIANT args[2];
    zun::mfc::toVariant(code, VT_I4, args[0]);
    zun::mfc::toVariant(text, VT_BSTR, args[1]);
    FireEvent(AxTstLib::DAxTestEvents::DISPID_StatusInfo, args, 2);
    // Only the text owns memory, its BSTR; the VT_I4 argument has nothing to free.
    VariantClear(&args[1]);
  }

  // One routine serves defaults, loading and saving, so the order of its calls is the layout of
  // the stream. Moving a line makes states saved earlier unreadable.
  void DoPropExchange(CPropExchange* px) override {
    PX_String(px, "Caption", m_caption, "untitled");
    PX_Bool(px, "Enabled", m_enabled, TRUE);
    PX_Short(px, "Count", m_count, 3);
    // MAKELONG takes the minor number first: 1.1 is 0x00010001 and 1.0 is 0x00010000, so a plain
    // comparison orders the versions.
    if (px->GetVersion() >= MAKELONG(1, 1)) {
      PX_String(px, "Extra", m_extra);
      PX_Long(px, "Level", m_level, 7);
    } else {
      // Assign takes no bytes from the state. In a 1.0 stream Total follows Count directly, so
      // reading here would eat Total's bytes.
      px->Assign(m_extra, kAxTestOldExtra);
      px->Assign(m_level, kAxTestOldLevel);
    }
    PX_Long(px, "Total", m_total, kAxTestTotalDefault);
    PX_Float(px, "Ratio", m_ratio, 1.5f);
  }

  void OnDraw(HDC dc, const RECT& bounds) override {
    HBRUSH brush = CreateSolidBrush(kAxTestColour);
    FillRect(dc, &bounds, brush);
    DeleteObject(brush);
  }

  // TRUE marks the key as used, and the host's loop then does not dispatch it. Other messages, the
  // key's release among them, are left to the host.
  BOOL PreTranslateMessage(MSG* msg) override {
    if (msg->message != WM_KEYDOWN) return FALSE;
    m_lastKey = static_cast<LONG>(msg->wParam);
    return TRUE;
  }

 protected:
  int OnCreate(LPCREATESTRUCTA) {
    m_createSeen = TRUE;
    // 0 lets the creation of the window go on; -1 would end it.
    return 0;
  }
  DECLARE_MESSAGE_MAP()

 private:
  std::string m_caption;
  BOOL m_enabled = FALSE;
  // The initial values here are not the exchange's defaults: Count is 0 until InitNew runs the
  // exchange, then 3.
  SHORT m_count = 0;
  LONG m_total = 0;
  FLOAT m_ratio = 0;
  std::string m_extra;
  LONG m_level = 0;
  BOOL m_createSeen = FALSE;
  LONG m_lastKey = 0;
};

BEGIN_MESSAGE_MAP(AxTestControl, COleControl)
ON_WM_CREATE()
END_MESSAGE_MAP()

using namespace AxTstLib::DAxTest;
const ZunDispatchBinding kBindings[] = {
    ZUN_DISP_PROPERTY(DISPID_Caption, &AxTestControl::caption, &AxTestControl::setCaption),
    ZUN_DISP_PROPERTY(DISPID_Enabled, &AxTestControl::enabled, &AxTestControl::setEnabled),
    ZUN_DISP_PROPERTY(DISPID_Count, &AxTestControl::count, &AxTestControl::setCount),
    ZUN_DISP_PROPERTY(DISPID_Total, &AxTestControl::total, &AxTestControl::setTotal),
    ZUN_DISP_PROPERTY(DISPID_Ratio, &AxTestControl::ratio, &AxTestControl::setRatio),
    ZUN_DISP_PROPERTY(DISPID_Extra, &AxTestControl::extra, &AxTestControl::setExtra),
    ZUN_DISP_PROPERTY(DISPID_Level, &AxTestControl::level, &AxTestControl::setLevel),
    ZUN_DISP_PROPERTY_READONLY(DISPID_CreateSeen, &AxTestControl::createSeen),
    ZUN_DISP_PROPERTY_READONLY(DISPID_LastKey, &AxTestControl::lastKey),
    ZUN_DISP_PROPERTY_READONLY(DISPID_SeenUserMode, &AxTestControl::seenUserMode),
    ZUN_DISP_PROPERTY_READONLY(DISPID_SeenLocale, &AxTestControl::seenLocale),
    ZUN_DISP_PROPERTY_READONLY(DISPID_SeenName, &AxTestControl::seenName),
    ZUN_DISP_METHOD(DISPID_Add, &AxTestControl::add),
    ZUN_DISP_METHOD(DISPID_Fire, &AxTestControl::fire),
};

// The fields are positional. The unqualified kIid and kMembers come from DAxTest through the using
// directive above, and the 2 has to match the length of kAxTestPages.
const ZunControlDescription kDescription = {
    CLSID_AxTest,
    AxTstLib::kLibraryId,
    AxTstLib::kMajorVersion,
    AxTstLib::kMinorVersion,
    kIid,
    kMembers,
    kMemberCount,
    AxTstLib::DAxTestEvents::kIid,
    kBindings,
    sizeof kBindings / sizeof kBindings[0],
    static_cast<DWORD>(MAKELONG(1, 1)),
    kAxTestPages,
    2,
    kAxTestMiscStatus,
};

// Its own address lies in this module, so the lookup finds the right handle under whatever name or
// path the module was loaded.
HINSTANCE thisModule() { return ZunModuleOfAddress(reinterpret_cast<const void*>(&thisModule)); }

// Needs COM started on the calling thread, because the category manager is itself a COM object.
HRESULT markCategory(bool mark) {
  ICatRegister* manager = nullptr;
  HRESULT hr = CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER, IID_ICatRegister,
                                reinterpret_cast<void**>(&manager));
  if (FAILED(hr)) return hr;
  // A local copy, since the call takes a pointer to a non-const CATID.
  CATID id = kAxTestCategory;
  hr = mark ? manager->RegisterClassImplCategories(CLSID_AxTest, 1, &id) : S_OK;
  manager->Release();
  return hr;
}

class AxTestFactory final : public COleObjectFactory {
 public:
  using COleObjectFactory::COleObjectFactory;
  // The control class in Windows' layout, marked with its category; the
  // removal leaves the mark, as Windows' does.
  BOOL UpdateRegistry(BOOL registering) override {
    if (!registering) return ZunUnregisterClass(CLSID_AxTest, kAxTestProgId);
    if (!ZunRegisterControlClass(thisModule(), CLSID_AxTest, kAxTestProgId, kAxTestTypeName, 1,
                                 ZUN_REG_INSERTABLE | ZUN_REG_APARTMENT_THREADING, kAxTestMiscStatus,
                                 AxTstLib::kLibraryId, AxTstLib::kMajorVersion, AxTstLib::kMinorVersion)) {
      return FALSE;
    }
    // A failure here answers FALSE although the class keys are already written.
    return SUCCEEDED(markCategory(true));
  }
};

// Has to stand before gFactory, whose constructor takes it; objects of one source file are
// constructed in the order of their definitions.
COleControlModule gModule;
AxTestFactory gFactory(gModule, CLSID_AxTest, &ZunCreateControlObject<AxTestControl>);

const ZunDataResource kResources[] = {
    {"TYPELIB", MAKEINTRESOURCEA(1), 0, AxTstLib::kTypeLibrary, sizeof AxTstLib::kTypeLibrary},
};

}  // namespace

ZUN_MODULE_RESOURCES(nullptr, 0, kResources, 1)

extern "C" HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* object) {
  return ZunDllGetClassObject(gModule, clsid, iid, object);
}

extern "C" HRESULT DllCanUnloadNow() { return ZunDllCanUnloadNow(gModule); }

// The type library is registered before the classes, and the error code tells which half failed.
extern "C" HRESULT DllRegisterServer() {
  char path[MAX_PATH];
  if (!GetModuleFileNameA(thisModule(), path, sizeof path)) return SELFREG_E_TYPELIB;
  BSTR widePath = ZunBstrFromCp932(path, -1);
  ITypeLib* lib = nullptr;
  HRESULT hr = LoadTypeLib(widePath, &lib);
  if (SUCCEEDED(hr)) {
    hr = RegisterTypeLib(lib, widePath, nullptr);
    lib->Release();
  }
  // Freed only here because both the loading and the registration use the path, and before the
  // return below so that a failure does not leak it.
  SysFreeString(widePath);
  if (FAILED(hr)) return SELFREG_E_TYPELIB;
  return gModule.UpdateRegistryAll(TRUE) ? S_OK : SELFREG_E_CLASS;
}

extern "C" HRESULT DllUnregisterServer() {
  // When the type library cannot be removed, the class keys stay as well.
  if (FAILED(UnRegisterTypeLib(AxTstLib::kLibraryId, AxTstLib::kMajorVersion, AxTstLib::kMinorVersion, 0, SYS_WIN32))) {
    return SELFREG_E_TYPELIB;
  }
  return gModule.UpdateRegistryAll(FALSE) ? S_OK : SELFREG_E_CLASS;
}

// How many of the module's controls have ended, for the tests.
extern "C" LONG AxTstCtlDestroyed() { return gDestroyed; }
