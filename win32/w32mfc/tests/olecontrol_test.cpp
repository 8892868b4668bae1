// The control framework and containment, on the tests' control AxTstCtl:
// registration, class objects and unloading, dispatch over the described
// members, events, persistence through a stream and a property bag, the
// in-place window, the site's ambient properties and extended control.
#include "w32mfc/olecontrol.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "AxTstLib.h"
#include "axtest_ids.h"
#include "child_process.h"
#include "w32com/axhost.h"
#include "w32mfc/w32mfc.h"

namespace {

using namespace AxTstLib::DAxTest;

// Texts of the system's code page 932.
constexpr char kSeikyusho[] = "\x90\xbf\x8b\x81\x8f\x91";     // 請求書
constexpr char kMitsumorisho[] = "\x8c\xa9\x90\xcf\x8f\x91";  // 見積書
// The last byte is 0x5B, an ASCII '[', so code that looks at single bytes would misread this text.
constexpr char kChohyo[] = "\x92\xa0\x95\x5b";                // 帳票
constexpr char kNohinsho[] = "\x94\x5b\x95\x69\x8f\x91";      // 納品書

// Widens unit by unit, which is right for ASCII only; texts of code page 932 go through
// ZunBstrFromCp932.
std::u16string wide(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

std::string guidText(REFGUID g) {
  OLECHAR text[CHARS_IN_GUID];
  StringFromGUID2(g, text, CHARS_IN_GUID);
  // CHARS_IN_GUID counts the closing zero, which is left out here.
  return std::string(text, text + CHARS_IN_GUID - 1);
}

// Gives what the command writes to standard output. A pipe that cannot be opened gives an empty
// text, and the exit status is not looked at.
std::string run(const std::string& command) {
  std::string out;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    pclose(pipe);
  }
  return out;
}

// Every key under HKEY_CLASSES_ROOT\key, with its default value, as "name=value" lines.
void listKeys(const std::string& key, std::vector<std::string>& out, const std::string& shown = "") {
  HKEY handle;
  // A missing key adds no line, so an empty list means that the key itself is gone.
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return;
  char data[512] = {};
  // One byte is held back so that the zeroed buffer stays terminated even when a value fills it.
  DWORD size = sizeof data - 1, type = 0;
  std::string value =
      RegQueryValueExA(handle, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(data), &size) == ERROR_SUCCESS
          ? std::string(data)
          : "(none)";
  out.push_back((shown.empty() ? "." : shown) + "=" + value);
  // The names are collected first, so that the handle is closed before the recursion opens the
  // subkeys.
  std::vector<std::string> subs;
  char name[256];
  for (DWORD i = 0; RegEnumKeyA(handle, i, name, sizeof name) == ERROR_SUCCESS; ++i) subs.emplace_back(name);
  RegCloseKey(handle);
  for (const std::string& sub : subs) listKeys(key + "\\" + sub, out, shown.empty() ? sub : shown + "\\" + sub);
}

std::string namedValue(const std::string& key, const char* name) {
  HKEY handle;
  // A missing key and a missing value give the same answer.
  if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) return "(none)";
  char data[512] = {};
  DWORD size = sizeof data - 1, type = 0;
  LONG r = RegQueryValueExA(handle, name, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
  RegCloseKey(handle);
  return r == ERROR_SUCCESS ? std::string(data) : "(none)";
}

template <class F>
F exportOf(HMODULE module, const char* name) {
  // Nothing checks that F fits the export or that the export exists, so a caller must name a real
  // one with its true type.
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// A property or method of a dispatch object, called by name; the arguments
// are cleared after the call.
HRESULT invoke(IDispatch* d, const char* name, WORD flags, std::vector<VARIANT> args, VARIANT* result) {
  // A writable copy, because GetIDsOfNames takes non-const strings.
  std::u16string text = wide(name);
  LPOLESTR names[] = {text.data()};
  DISPID id = DISPID_UNKNOWN;
  HRESULT hr = d->GetIDsOfNames(IID_NULL, names, 1, 0x411, &id);
  if (FAILED(hr)) {
    // This function owns the arguments on every path, so they are cleared even when the name is
    // unknown.
    for (VARIANT& v : args) VariantClear(&v);
    return hr;
  }
  // DISPPARAMS wants the last argument first: Add(40, "2") is passed as {"2", 40}. These are
  // bitwise copies that share their BSTRs with args, so only args is cleared; clearing both would
  // free a string twice.
  std::vector<VARIANT> lastFirst(args.rbegin(), args.rend());
  // A property put has to name its value argument DISPID_PROPERTYPUT; gets and method calls name
  // none.
  DISPID put = DISPID_PROPERTYPUT;
  DISPPARAMS params = {lastFirst.data(), (flags & DISPATCH_PROPERTYPUT) ? &put : nullptr,
                       static_cast<UINT>(lastFirst.size()), (flags & DISPATCH_PROPERTYPUT) ? 1u : 0u};
  if (result) VariantInit(result);
  UINT argError = 0;
  hr = d->Invoke(id, IID_NULL, 0x411, flags, &params, result, nullptr, &argError);
  for (VARIANT& v : args) VariantClear(&v);
  return hr;
}

VARIANT longValue(LONG v) {
  VARIANT out;
  VariantInit(&out);
  out.vt = VT_I4;
  out.lVal = v;
  return out;
}

VARIANT text(const char* v) {
  VARIANT out;
  VariantInit(&out);
  out.vt = VT_BSTR;
  // The BSTR belongs to whoever receives the variant; passed to put or invoke, it is cleared
  // there.
  out.bstrVal = ZunBstrFromCp932(v, -1);
  return out;
}

// Expects a VT_BSTR and leaves it to the caller to clear. The buffer holds up to 255 bytes of
// text.
std::string textOf(const VARIANT& v) {
  char buffer[256] = {};
  ZunCp932FromBstr(v.bstrVal, buffer, sizeof buffer);
  return buffer;
}

// Takes the value over: invoke clears it, so a caller must not use its string again.
HRESULT put(IDispatch* d, const char* name, VARIANT value) {
  return invoke(d, name, DISPATCH_PROPERTYPUT, {value}, nullptr);
}

// The caller clears the result when it is a string. A failing get is reported here and the test
// goes on.
VARIANT get(IDispatch* d, const char* name) {
  VARIANT out;
  EXPECT_EQ(invoke(d, name, DISPATCH_PROPERTYGET, {}, &out), S_OK) << name;
  return out;
}

// The properties the exchange persists, as one comparable text.
std::string stateOf(IDispatch* d) {
  std::string out;
  for (const char* name : {"Caption", "Enabled", "Count", "Total", "Ratio", "Extra", "Level"}) {
    VARIANT v = get(d, name);
    VARIANT shown;
    VariantInit(&shown);
    // A boolean turns into its number, so TRUE shows as "-1" in the state texts below.
    VariantChangeType(&shown, &v, 0, VT_BSTR);
    out += std::string(name) + "=" + textOf(shown) + ";";
    VariantClear(&v);
    VariantClear(&shown);
  }
  return out;
}

// A sink of the control's events.
class EventSink final : public IDispatch {
 public:
  std::vector<std::string> seen;
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    // The events' own interface id is not answered, so Advise has to be content with IDispatch.
    const bool known = IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IDispatch);
    *object = known ? this : nullptr;
    return known ? S_OK : E_NOINTERFACE;
  }
  // The sink lives on the test's stack and no count governs its life, so it has to be unadvised
  // before it goes out of scope.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* p, VARIANT*, EXCEPINFO*, UINT*) override {
    // Reads two arguments without checking their count. They come last first, so code 5 and text
    // "done" of event 1 give "1:5:done".
    seen.push_back(std::to_string(id) + ":" + std::to_string(p->rgvarg[1].lVal) + ":" + textOf(p->rgvarg[0]));
    return S_OK;
  }
};

// A property bag in memory, as a container keeps one.
class MemoryBag final : public IPropertyBag {
 public:
  std::map<std::u16string, VARIANT> values;
  ~MemoryBag() {
    for (auto& [name, v] : values) VariantClear(&v);
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override {
    const bool known = IsEqualGUID(iid, IID_IUnknown) || IsEqualGUID(iid, IID_IPropertyBag);
    *object = known ? this : nullptr;
    return known ? S_OK : E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }
  HRESULT STDMETHODCALLTYPE Read(LPCOLESTR name, VARIANT* v, IErrorLog*) override {
    // Uses find, so that asking for an absent name does not add an entry; names are compared with
    // their case.
    auto it = values.find(name);
    if (it == values.end()) return E_INVALIDARG;
    return VariantCopy(v, &it->second);
  }
  HRESULT STDMETHODCALLTYPE Write(LPCOLESTR name, VARIANT* v) override {
    // A new entry starts zeroed, which is VT_EMPTY, so the clearing below holds for new and old
    // entries alike.
    VARIANT& slot = values[name];
    VariantClear(&slot);
    // The bag keeps a copy of its own, and the caller still clears the value it passed.
    return VariantCopy(&slot, v);
  }
};

// Each test starts COM on its thread, loads the module and registers it anew, so a test may
// unregister the control without harm to the next one.
class Controls : public testing::Test {
 protected:
  void SetUp() override {
    // Set before LoadLibraryA below, which is given a bare file name.
    setenv("ZUN_MODULE_PATH", W32MFC_TEST_MODULES, 1);
    // S_OK, not S_FALSE, also shows that COM was not already started on this thread, so no earlier
    // test left it running.
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
    module_ = LoadLibraryA("AxTstCtl.ocx");
    ASSERT_NE(module_, nullptr);
    ASSERT_EQ(exportOf<LPFNREGISTERSERVER>(module_, "DllRegisterServer")(), S_OK);
  }
  void TearDown() override {
    FreeLibrary(module_);
    // Has to run before CoUninitialize; it lets COM drop modules it loaded for class objects and
    // no longer needs.
    CoFreeUnusedLibraries();
    CoUninitialize();
    unsetenv("ZUN_MODULE_PATH");
  }
  // The caller owns the reference. A failed creation gives null, which is why the tests assert on
  // the result.
  IDispatch* create() {
    IDispatch* d = nullptr;
    EXPECT_EQ(
        CoCreateInstance(CLSID_AxTest, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch, reinterpret_cast<void**>(&d)),
        S_OK);
    return d;
  }
  // Gives a new reference that the caller releases. The type and the id have to be passed as a
  // pair, since the cast cannot check them.
  template <class I>
  I* as(IUnknown* object, REFIID iid) {
    I* out = nullptr;
    EXPECT_EQ(object->QueryInterface(iid, reinterpret_cast<void**>(&out)), S_OK);
    return out;
  }
  LONG destroyed() { return exportOf<LONG (*)()>(module_, "AxTstCtlDestroyed")(); }

  HMODULE module_ = nullptr;
};

TEST_F(Controls, RegistrationWritesWindowsLayoutAndUnregistrationLeavesTheCategoryMarks) {
  const std::string key = "CLSID\\" + guidText(CLSID_AxTest);
  char path[MAX_PATH], shortPath[MAX_PATH];
  ASSERT_GT(GetModuleFileNameA(module_, path, sizeof path), 0u);
  ASSERT_GT(GetShortPathNameA(path, shortPath, sizeof shortPath), 0u);
  const std::string server = shortPath;
  std::vector<std::string> keys;
  listKeys(key, keys);
  // The lines come in the order the registry enumerates the subkeys. 197009 is kAxTestMiscStatus,
  // 0x30191, written in decimal.
  const std::vector<std::string> expected = {
      ".=AxTst Control",
      "Implemented Categories=(none)",
      "Implemented Categories\\" + guidText(kAxTestCategory) + "=(none)",
      "InprocServer32=" + server,
      "Insertable=",
      "MiscStatus=0",
      "MiscStatus\\1=197009",
      "ProgID=AxTst.AxTstCtl.1",
      "ToolboxBitmap32=" + server + ", 1",
      "TypeLib=" + guidText(AxTstLib::kLibraryId),
      "Version=1.1",
  };
  EXPECT_EQ(keys, expected);
  EXPECT_EQ(namedValue(key + "\\InprocServer32", "ThreadingModel"), "Apartment");
  // The suffix is 13 characters long. The short path gives the extension in capitals, although the
  // module was loaded as ".ocx".
  EXPECT_EQ(server.substr(server.size() - 13), "\\AxTstCtl.OCX");
  // The registered path has to lead to the module already loaded, not to a second copy; the extra
  // load is given back at once.
  HMODULE again = LoadLibraryA(server.c_str());
  EXPECT_EQ(again, module_);
  FreeLibrary(again);
  keys.clear();
  listKeys(kAxTestProgId, keys);
  EXPECT_EQ(keys, (std::vector<std::string>{".=AxTst Control", "CLSID=" + guidText(CLSID_AxTest), "Insertable="}));

  // A property page class: its name and server only.
  ASSERT_TRUE(ZunRegisterPropertyPageClass(module_, kAxTestPages[0], "AxTst Page", ZUN_REG_APARTMENT_THREADING));
  keys.clear();
  listKeys("CLSID\\" + guidText(kAxTestPages[0]), keys);
  EXPECT_EQ(keys, (std::vector<std::string>{".=AxTst Page", "InprocServer32=" + server}));
  // A page class has no ProgID, hence the null.
  EXPECT_TRUE(ZunUnregisterClass(kAxTestPages[0], nullptr));
  keys.clear();
  listKeys("CLSID\\" + guidText(kAxTestPages[0]), keys);
  EXPECT_TRUE(keys.empty());

  ASSERT_EQ(exportOf<LPFNREGISTERSERVER>(module_, "DllUnregisterServer")(), S_OK);
  keys.clear();
  listKeys(key, keys);
  // The class key survives only as the parent of the category mark, so its own default value is
  // gone too.
  EXPECT_EQ(keys, (std::vector<std::string>{".=(none)", "Implemented Categories=(none)",
                                            "Implemented Categories\\" + guidText(kAxTestCategory) + "=(none)"}));
  keys.clear();
  listKeys(kAxTestProgId, keys);
  EXPECT_TRUE(keys.empty());
}

TEST_F(Controls, ClassObjectsAndUnloadingFollowTheModuleCounts) {
  auto canUnload = exportOf<LPFNCANUNLOADNOW>(module_, "DllCanUnloadNow");
  auto getClassObject = exportOf<LPFNGETCLASSOBJECT>(module_, "DllGetClassObject");
  IClassFactory* factory = nullptr;
  // The page's class id is listed by the control, but the module has no factory for it.
  EXPECT_EQ(getClassObject(kAxTestPages[0], IID_IClassFactory, reinterpret_cast<void**>(&factory)),
            CLASS_E_CLASSNOTAVAILABLE);
  ASSERT_EQ(getClassObject(CLSID_AxTest, IID_IClassFactory, reinterpret_cast<void**>(&factory)), S_OK);
  // A held class object does not keep the module loaded; a server lock and a living control do, as
  // the next steps show.
  EXPECT_EQ(canUnload(), S_OK);
  factory->LockServer(TRUE);
  EXPECT_EQ(canUnload(), S_FALSE);
  factory->LockServer(FALSE);
  EXPECT_EQ(canUnload(), S_OK);
  IUnknown* object = nullptr;
  ASSERT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, reinterpret_cast<void**>(&object)), S_OK);
  EXPECT_EQ(canUnload(), S_FALSE);
  // Taken just before the release, because the count covers every control the module has ended so
  // far.
  const LONG before = destroyed();
  object->Release();
  EXPECT_EQ(destroyed(), before + 1);
  EXPECT_EQ(canUnload(), S_OK);
  // Any non-null outer object will do to ask for aggregation; the factory is simply at hand.
  IUnknown* outer = factory;
  EXPECT_EQ(factory->CreateInstance(outer, IID_IUnknown, reinterpret_cast<void**>(&object)), CLASS_E_NOAGGREGATION);
  factory->Release();

  // By ProgID, as a host finds it.
  CLSID clsid;
  ASSERT_EQ(CLSIDFromProgID(wide(kAxTestProgId).c_str(), &clsid), S_OK);
  EXPECT_TRUE(IsEqualGUID(clsid, CLSID_AxTest));
}

TEST_F(Controls, DispatchAnswersEveryDescribedMemberWithItsType) {
  IDispatch* d = create();
  ASSERT_NE(d, nullptr);
  IPersistStreamInit* persist = as<IPersistStreamInit>(d, IID_IPersistStreamInit);
  // Gives the members their defaults, as a container does before it uses a new control.
  ASSERT_EQ(persist->InitNew(), S_OK);
  struct Case {
    const char* name;
    VARIANT value;
    VARTYPE type;
    const char* shown;
  };
  VARIANT ratio;
  VariantInit(&ratio);
  // A double, while the member is a float; 2.25 is exact in both, so the text compares without
  // rounding.
  ratio.vt = VT_R8, ratio.dblVal = 2.25;
  // Most values are given in another type than the member's, such as "12" for a short, to show the
  // conversion on put. The lower-case "level" shows that names are found without regard to case.
  const Case cases[] = {
      {"Caption", text(kMitsumorisho), VT_BSTR, kMitsumorisho},
      {"Enabled", longValue(0), VT_BOOL, "0"},
      {"Count", text("12"), VT_I2, "12"},
      {"Total", longValue(-70000), VT_I4, "-70000"},
      {"Ratio", ratio, VT_R4, "2.25"},
      {"Extra", text("x"), VT_BSTR, "x"},
      {"level", longValue(9), VT_I4, "9"},
  };
  for (const Case& c : cases) {
    // put clears the case's own value, so each case can be used only once.
    EXPECT_EQ(put(d, c.name, c.value), S_OK) << c.name;
    VARIANT v = get(d, c.name);
    EXPECT_EQ(v.vt, c.type) << c.name;
    VARIANT shown;
    VariantInit(&shown);
    VariantChangeType(&shown, &v, 0, VT_BSTR);
    EXPECT_EQ(textOf(shown), c.shown) << c.name;
    VariantClear(&v);
    VariantClear(&shown);
  }
  EXPECT_EQ(persist->IsDirty(), S_OK);
  for (const char* name : {"CreateSeen", "SeenUserMode"}) EXPECT_EQ(get(d, name).vt, VT_BOOL) << name;
  EXPECT_EQ(get(d, "SeenLocale").vt, VT_I4);
  // The name is found, so the refusal comes from the call itself and not from the lookup.
  EXPECT_EQ(put(d, "LastKey", longValue(1)), DISP_E_MEMBERNOTFOUND);  // read-only
  EXPECT_EQ(put(d, "Count", text("many")), DISP_E_TYPEMISMATCH);

  VARIANT sum;
  // The second argument is a string, converted to a LONG before add is called: 40 + 2.
  ASSERT_EQ(invoke(d, "Add", DISPATCH_METHOD, {longValue(40), text("2")}, &sum), S_OK);
  EXPECT_EQ(sum.vt, VT_I4);
  EXPECT_EQ(sum.lVal, 42);
  EXPECT_EQ(invoke(d, "Add", DISPATCH_METHOD, {longValue(1)}, &sum), DISP_E_BADPARAMCOUNT);

  // The event reaches an advised sink.
  EventSink sink;
  IConnectionPointContainer* container = as<IConnectionPointContainer>(d, IID_IConnectionPointContainer);
  IConnectionPoint* point = nullptr;
  ASSERT_EQ(container->FindConnectionPoint(AxTstLib::DAxTestEvents::kIid, &point), S_OK);
  DWORD cookie = 0;
  ASSERT_EQ(point->Advise(&sink, &cookie), S_OK);
  EXPECT_EQ(invoke(d, "Fire", DISPATCH_METHOD, {longValue(5), text("done")}, nullptr), S_OK);
  EXPECT_EQ(sink.seen, (std::vector<std::string>{"1:5:done"}));
  // Ends the connection while the sink on the stack still exists.
  point->Unadvise(cookie);
  point->Release();
  container->Release();

  // Class information, pages and the type library's description.
  IProvideClassInfo2* info = as<IProvideClassInfo2>(d, IID_IProvideClassInfo2);
  GUID events;
  ASSERT_EQ(info->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &events), S_OK);
  EXPECT_TRUE(IsEqualGUID(events, AxTstLib::DAxTestEvents::kIid));
  info->Release();
  ISpecifyPropertyPages* pages = as<ISpecifyPropertyPages>(d, IID_ISpecifyPropertyPages);
  CAUUID ids{};
  ASSERT_EQ(pages->GetPages(&ids), S_OK);
  // Asserted, because the two elements are read next.
  ASSERT_EQ(ids.cElems, 2u);
  EXPECT_TRUE(IsEqualGUID(ids.pElems[0], kAxTestPages[0]));
  EXPECT_TRUE(IsEqualGUID(ids.pElems[1], kAxTestPages[1]));
  // GetPages allocates the array for its caller, who frees it with the task allocator.
  CoTaskMemFree(ids.pElems);
  pages->Release();
  ITypeInfo* typeInfo = nullptr;
  ASSERT_EQ(d->GetTypeInfo(0, 0, &typeInfo), S_OK);
  TYPEATTR* attr = nullptr;
  ASSERT_EQ(typeInfo->GetTypeAttr(&attr), S_OK);
  EXPECT_TRUE(IsEqualGUID(attr->guid, kIid));
  typeInfo->ReleaseTypeAttr(attr);
  typeInfo->Release();
  persist->Release();
  d->Release();
}

// Writes a state of version 1.0 as the stream form lays it out.
void writeOldState(IStream* stream) {
  // Numbers are little-endian, and a text is a four-byte length followed by its bytes without a
  // closing zero. Extra and Level have no place here: Total, 0x2710, follows Count at once.
  auto bytes = [&](std::vector<unsigned char> b) { stream->Write(b.data(), static_cast<ULONG>(b.size()), nullptr); };
  bytes({0x00, 0x00, 0x01, 0x00});        // version 1.0
  bytes({0x03, 0, 0, 0, 'o', 'l', 'd'});  // Caption
  bytes({0x01});                          // Enabled
  bytes({0x05, 0x00});                    // Count
  bytes({0x10, 0x27, 0, 0});              // Total 10000
  bytes({0x00, 0x00, 0x20, 0x40});        // Ratio 2.5
}

TEST_F(Controls, StateRoundTripsThroughStreamsAndOldOrDamagedStatesAreHandled) {
  IDispatch* d = create();
  ASSERT_NE(d, nullptr);
  IPersistStreamInit* persist = as<IPersistStreamInit>(d, IID_IPersistStreamInit);
  ASSERT_EQ(persist->InitNew(), S_OK);
  EXPECT_EQ(stateOf(d), "Caption=untitled;Enabled=-1;Count=3;Total=80;Ratio=1.5;Extra=;Level=7;");
  // Setting the defaults does not count as a change; the puts below do.
  EXPECT_EQ(persist->IsDirty(), S_FALSE);
  put(d, "Caption", text(kSeikyusho));
  put(d, "Level", longValue(123456));
  put(d, "Ratio", text("0.125"));
  EXPECT_EQ(persist->IsDirty(), S_OK);
  const std::string saved = stateOf(d);

  IStream* stream = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
  // TRUE asks the control to clear its dirty state, which the next line checks.
  ASSERT_EQ(persist->Save(stream, TRUE), S_OK);
  EXPECT_EQ(persist->IsDirty(), S_FALSE);
  // The stream form: version 1.1, then Caption as its CP932 bytes.
  STATSTG stat{};
  stream->Stat(&stat, 0);
  const ULONG size = static_cast<ULONG>(stat.cbSize.QuadPart);
  // 33 bytes in the order of the exchange: version, Caption's length and text, Enabled, Count,
  // Extra's length and no text, Level, Total, Ratio.
  EXPECT_EQ(size, 4u + 4 + 6 + 1 + 2 + 4 + 0 + 4 + 4 + 4);
  std::vector<unsigned char> bytes(size);
  LARGE_INTEGER start{};
  stream->Seek(start, STREAM_SEEK_SET, nullptr);
  stream->Read(bytes.data(), size, nullptr);
  // The first 14 bytes are 4 of version, 4 of length and the 6 of Caption.
  EXPECT_EQ(std::vector<unsigned char>(bytes.begin(), bytes.begin() + 14),
            (std::vector<unsigned char>{0x01, 0x00, 0x01, 0x00, 0x06, 0, 0, 0, 0x90, 0xBF, 0x8B, 0x81, 0x8F, 0x91}));

  // Back to the defaults, so that the saved values can only come from the stream.
  ASSERT_EQ(persist->InitNew(), S_OK);
  stream->Seek(start, STREAM_SEEK_SET, nullptr);
  ASSERT_EQ(persist->Load(stream), S_OK);
  EXPECT_EQ(stateOf(d), saved);

  // Every cut of the stream fails and leaves the properties as they were.
  for (ULONG cut : {0u, 3u, 9u, size - 1}) {
    IStream* part = nullptr;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &part), S_OK);
    // The cuts leave nothing, part of the version, one byte of Caption's text after its length,
    // and everything but the last byte of Ratio.
    part->Write(bytes.data(), cut, nullptr);
    part->Seek(start, STREAM_SEEK_SET, nullptr);
    EXPECT_EQ(persist->Load(part), STG_E_READFAULT) << cut;
    EXPECT_EQ(stateOf(d), saved) << cut;
    part->Release();
  }

  // A 1.0 state skips the 1.1 group, which gets the exchange's old-state values.
  IStream* old = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &old), S_OK);
  writeOldState(old);
  old->Seek(start, STREAM_SEEK_SET, nullptr);
  ASSERT_EQ(persist->Load(old), S_OK);
  // Total and Ratio come out right only because the skipped group took no bytes from the stream.
  EXPECT_EQ(stateOf(d), "Caption=old;Enabled=-1;Count=5;Total=10000;Ratio=2.5;Extra=old;Level=-1;");
  old->Release();
  stream->Release();
  persist->Release();
  d->Release();
}

TEST_F(Controls, StateRoundTripsThroughAPropertyBagAndABadValueChangesNothing) {
  IDispatch* d = create();
  ASSERT_NE(d, nullptr);
  IPersistPropertyBag* persist = as<IPersistPropertyBag>(d, IID_IPersistPropertyBag);
  ASSERT_EQ(persist->InitNew(), S_OK);
  put(d, "Caption", text(kNohinsho));
  put(d, "Count", longValue(-2));
  const std::string saved = stateOf(d);
  MemoryBag bag;
  ASSERT_EQ(persist->Save(&bag, TRUE, TRUE), S_OK);
  EXPECT_EQ(bag.values.size(), 8u);  // seven properties and the version
  // The bag holds the version under a name of its own, as the number 0x00010001.
  EXPECT_EQ(bag.values[wide(kZunStateVersionName)].lVal, MAKELONG(1, 1));
  EXPECT_EQ(bag.values[u"Count"].vt, VT_I2);
  // Returns the members to their defaults, so the state compared below has to come from the bag.
  ASSERT_EQ(persist->InitNew(), S_OK);
  ASSERT_EQ(persist->Load(&bag, nullptr), S_OK);
  EXPECT_EQ(stateOf(d), saved);

  VARIANT bad = text("not a number");
  bag.Write(u"Total", &bad);
  VariantClear(&bad);
  // Makes the control differ from the bag. Caption is exchanged before Total, so a load that
  // stored values as it went would already have replaced "changed" when Total fails.
  put(d, "Caption", text("changed"));
  const std::string before = stateOf(d);
  EXPECT_EQ(persist->Load(&bag, nullptr), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(stateOf(d), before);
  persist->Release();
  d->Release();
}

// A host window of the tests' own.
struct HostWindow {
  HWND hwnd = nullptr;
  HostWindow() {
    // A popup without caption or border: its window and client areas start at the same point,
    // which the position checks below rely on.
    hwnd = CreateWindowExA(0, ZunRegisterWindowClass(0), "host", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                           nullptr, nullptr, nullptr);
  }
  ~HostWindow() { DestroyWindow(hwnd); }
};

TEST_F(Controls, AHostActivatesTheControlInItsWindowAndClosesIt) {
  HostWindow parent;
  ASSERT_NE(parent.hwnd, nullptr);
  // Left, top, right and bottom, so the control is 100 wide and 50 high.
  const RECT rect{10, 20, 110, 70};
  const DWORD style = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
  IZunAxHost* host = nullptr;
  ASSERT_EQ(ZunAxCreateControl(CLSID_AxTest, parent.hwnd, &rect, 1002, kChohyo, style, 0, &host), S_OK);
  HWND window = host->GetControlWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(GetParent(window), parent.hwnd);
  EXPECT_EQ(GetDlgCtrlID(window), 1002);
  char name[32] = {};
  GetWindowTextA(window, name, sizeof name);
  EXPECT_STREQ(name, kChohyo);
  // WS_CLIPSIBLINGS is left out of the comparison, as the creation of a window may add it.
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE)) & ~WS_CLIPSIBLINGS, style);
  RECT screen, parentScreen;
  GetWindowRect(window, &screen);
  GetWindowRect(parent.hwnd, &parentScreen);
  EXPECT_EQ(screen.left - parentScreen.left, 10);
  EXPECT_EQ(screen.top - parentScreen.top, 20);
  EXPECT_EQ(screen.right - screen.left, 100);
  EXPECT_EQ(screen.bottom - screen.top, 50);

  IUnknown* control = nullptr;
  ASSERT_EQ(host->GetControl(&control), S_OK);
  IDispatch* d = as<IDispatch>(control, IID_IDispatch);
  EXPECT_EQ(get(d, "CreateSeen").boolVal, VARIANT_TRUE);
  EXPECT_EQ(get(d, "SeenLocale").lVal, 0x411);
  VARIANT seenName = get(d, "SeenName");
  EXPECT_EQ(textOf(seenName), kChohyo);
  VariantClear(&seenName);
  EXPECT_EQ(get(d, "SeenUserMode").boolVal, VARIANT_TRUE);
  // The host changes only its ambient value; the control asks for it again at the next get.
  host->SetUserMode(FALSE);
  EXPECT_EQ(get(d, "SeenUserMode").boolVal, VARIANT_FALSE);

  // It paints through OnDraw.
  UpdateWindow(window);
  // ZUN_HOME has to be set, since the result of getenv goes straight into a string.
  const std::string png = std::string(std::getenv("ZUN_HOME")) + "/control.png";
  ASSERT_TRUE(ZunTestSaveWindowPng(window, png.c_str()));
  // Samples the middle of the 100 by 50 window. A COLORREF has red in its low byte, so 0x0000FF is
  // pure red.
  EXPECT_EQ(run("convert '" + png + "' -format '%[pixel:p{50,25}]' info:"), "srgb(255,0,0)");
  EXPECT_EQ(run("convert '" + png + "' -format '%wx%h' info:"), "100x50");

  // The extended control answers Visible itself and forwards the rest.
  IOleObject* object = as<IOleObject>(control, IID_IOleObject);
  IOleClientSite* site = nullptr;
  ASSERT_EQ(object->GetClientSite(&site), S_OK);
  IOleControlSite* controlSite = as<IOleControlSite>(site, IID_IOleControlSite);
  IDispatch* extended = nullptr;
  ASSERT_EQ(controlSite->GetExtendedControl(&extended), S_OK);
  // The control has no member Visible, so the answer can only be the extended control's own.
  for (const char* spelling : {"Visible", "VISIBLE", "visible"}) {
    EXPECT_EQ(get(extended, spelling).boolVal, VARIANT_TRUE) << spelling;
  }
  host->SetExtendedVisible(FALSE);
  EXPECT_EQ(get(extended, "vIsIbLe").boolVal, VARIANT_FALSE);
  // Put on the control and read through the extended control, which shows that both reach the same
  // object.
  put(d, "Total", longValue(31));
  EXPECT_EQ(get(extended, "Total").lVal, 31);
  extended->Release();
  controlSite->Release();
  site->Release();
  object->Release();

  // A key typed into the control's window reaches its TranslateAccelerator;
  // a key of another window does not.
  SetFocus(window);
  ASSERT_TRUE(ZunTestKeyDown('Q'));
  MSG msg;
  bool taken = false;
  // Does the work of a container's message loop: the host sees each key message first, and only
  // what it does not take is dispatched.
  while (PeekMessageA(&msg, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
    const bool mine = host->PreTranslateMessage(&msg);
    // Only the key press counts; the control does not take other key messages, so they must not
    // overwrite the result.
    if (msg.message == WM_KEYDOWN) taken = mine;
    if (!mine) DispatchMessageA(&msg);
  }
  EXPECT_TRUE(taken);
  EXPECT_EQ(get(d, "LastKey").lVal, 'Q');
  // Built by hand for the parent window. LastKey staying 'Q' shows that the control never saw it.
  MSG other{parent.hwnd, WM_KEYDOWN, 'Z', 0, 0, {0, 0}};
  EXPECT_FALSE(host->PreTranslateMessage(&other));
  EXPECT_EQ(get(d, "LastKey").lVal, 'Q');

  // Move gives the new rectangle; Close ends window and object once.
  const RECT moved{30, 40, 90, 80};
  ASSERT_EQ(host->Move(&moved), S_OK);
  GetWindowRect(window, &screen);
  EXPECT_EQ(screen.left - parentScreen.left, 30);
  // The right edge less the left one: 90 - 30.
  EXPECT_EQ(screen.right - screen.left, 60);
  // The test's own references go first; while one is held, Close could not end the object and the
  // count below would not rise.
  d->Release();
  control->Release();
  const LONG before = destroyed();
  ASSERT_EQ(host->Close(), S_OK);
  EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ(destroyed(), before + 1);
  // Close ended the control but not the host object, which still has the reference got at its
  // creation.
  host->Release();
}

TEST_F(Controls, AHostMadeWithoutActivationShowsNoWindowUntilActivated) {
  HostWindow parent;
  const RECT rect{0, 0, 40, 30};
  IZunAxHost* host = nullptr;
  ASSERT_EQ(
      ZunAxCreateControl(CLSID_AxTest, parent.hwnd, &rect, 7, "", WS_CHILD | WS_VISIBLE, ZUN_AX_NO_ACTIVATE, &host),
      S_OK);
  // The control exists already, but it has no window before Activate.
  EXPECT_EQ(host->GetControlWindow(), nullptr);
  ASSERT_EQ(host->Activate(), S_OK);
  HWND window = host->GetControlWindow();
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(GetDlgCtrlID(window), 7);
  EXPECT_TRUE(IsWindowVisible(window));
  // OLEIVERB_HIDE hides the window; the next activation shows it again.
  IUnknown* control = nullptr;
  ASSERT_EQ(host->GetControl(&control), S_OK);
  IOleObject* object = as<IOleObject>(control, IID_IOleObject);
  EXPECT_EQ(object->DoVerb(OLEIVERB_HIDE, nullptr, nullptr, 0, parent.hwnd, &rect), S_OK);
  // The handle stays valid: hiding does not destroy the window, and OLEIVERB_SHOW brings the same
  // one back.
  EXPECT_FALSE(IsWindowVisible(window));
  EXPECT_EQ(object->DoVerb(OLEIVERB_SHOW, nullptr, nullptr, 0, parent.hwnd, &rect), S_OK);
  EXPECT_TRUE(IsWindowVisible(window));
  EXPECT_EQ(object->DoVerb(OLEIVERB_PROPERTIES, nullptr, nullptr, 0, parent.hwnd, &rect), E_NOTIMPL);
  // An unknown positive verb gets a success code of its own, unlike the properties verb above,
  // which fails.
  EXPECT_EQ(object->DoVerb(5, nullptr, nullptr, 0, parent.hwnd, &rect), OLEOBJ_S_INVALIDVERB);
  object->Release();
  control->Release();
  ASSERT_EQ(host->Deactivate(), S_OK);
  // Deactivating destroys the window, where hiding only made it invisible; the control itself
  // lasts until Close.
  EXPECT_FALSE(IsWindow(window));
  ASSERT_EQ(host->Close(), S_OK);
  host->Release();

  // A class nobody registered is the creation's failure.
  const CLSID unknown = {0x1, 0x2, 0x3, {4, 5, 6, 7, 8, 9, 10, 11}};
  EXPECT_EQ(ZunAxCreateControl(unknown, parent.hwnd, &rect, 7, "", WS_CHILD, 0, &host), REGDB_E_CLASSNOTREG);
  // host still held the earlier pointer, so null shows that the failed creation wrote to it.
  EXPECT_EQ(host, nullptr);
}

}  // namespace

namespace {

// A host program's window object contains the control, on a thread whose
// apartment only the enabling of containment started.
TEST_F(Controls, AWindowObjectCreatesAControlOnceContainmentIsEnabled) {
  std::vector<std::string> seen;
  LONG destroyedBefore = destroyed();
  // A new thread, because the fixture has already started COM on the test's own. The steps are
  // recorded as texts and compared after the join; an early return shows as a shorter list.
  std::thread program([&] {
    CWnd frame;
    if (!frame.CreateEx(0, nullptr, "frame", WS_POPUP | WS_VISIBLE, 0, 0, 200, 150, nullptr, nullptr)) return;
    CWnd wrapper;
    const RECT rect{5, 5, 105, 55};
    // The same call is made twice, and only the enabling in between turns "refused" into "made".
    seen.push_back(wrapper.CreateControl(CLSID_AxTest, "ctl", WS_CHILD | WS_VISIBLE, rect, &frame, 1002) ? "made"
                                                                                                         : "refused");
    seen.push_back(ZunEnableControlContainer() ? "enabled" : "not enabled");
    if (!wrapper.CreateControl(CLSID_AxTest, "ctl", WS_CHILD | WS_VISIBLE, rect, &frame, 1002)) return;
    seen.push_back(wrapper.GetDlgCtrlID() == 1002 && ::GetParent(wrapper.m_hWnd) == frame.m_hWnd ? "child 1002"
                                                                                                 : "misplaced");
    VARIANT total;
    DISPPARAMS none = {nullptr, nullptr, 0, 0};
    // Calls by id without a name lookup. 80 is the default of Total, where a control whose state
    // was never initialised would answer 0.
    HRESULT hr = wrapper.GetControlDispatch()->Invoke(DISPID_Total, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &total,
                                                      nullptr, nullptr);
    seen.push_back(SUCCEEDED(hr) ? "Total " + std::to_string(total.lVal) : "no dispatch");
    // Kept aside, so that the window can still be asked about after the wrapper has destroyed it.
    HWND window = wrapper.m_hWnd;
    wrapper.DestroyWindow();
    seen.push_back(IsWindow(window) || wrapper.GetControlDispatch() ? "still there" : "closed");
  });
  // Needed before seen is read, since the thread writes to it without a lock.
  program.join();
  EXPECT_EQ(seen, (std::vector<std::string>{"refused", "enabled", "child 1002", "Total 80", "closed"}));
  // One more, not two: the refused attempt left no control behind.
  EXPECT_EQ(destroyed(), destroyedBefore + 1);
}

}  // namespace

namespace {

// Registered once, the control is found by its ProgID from another process.
TEST_F(Controls, AFreshProcessCreatesTheRegisteredControlByItsProgId) {
  // The child's standard output goes to this file and is read only after the child has ended.
  const std::string output = std::string(std::getenv("ZUN_HOME")) + "/ax-host.txt";
  zun_test::ChildProcess child;
  zun_test::ChildProcess::Options options;
  options.outputFile = output;
  ASSERT_TRUE(child.start({std::string(ZUN_TEST_OUT_DIR) + "/w32mfc_ax_host"}, options));
  const int status = child.wait(60);
  // Asserted first, because an exit status has a meaning only when the process ended by itself.
  ASSERT_TRUE(WIFEXITED(status));
  // The host program gives each of its steps a code from 2 to 7, so a failure here names the step.
  EXPECT_EQ(WEXITSTATUS(status), 0);
  std::ifstream in(output);
  const std::string printed((std::istreambuf_iterator<char>(in)), {});
  // The host passes 2 and 40 to Add and prints the sum.
  EXPECT_EQ(printed, "Add=42\n");
}

}  // namespace
