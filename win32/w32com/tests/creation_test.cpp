// Apartments and in-process creation through the class table and the
// registry, with the tests' server module.
#include <thread>

#include "com_support.h"

using namespace com_test;

namespace {

// A class factory of the test's own, counting what it made.
class CountingFactory final : public IClassFactory {
 public:
  // A refused interface sets *ppv to null; a known one takes a reference that the caller must give
  // back.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override {
    bool known = IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IClassFactory);
    *ppv = known ? static_cast<IClassFactory*>(this) : nullptr;
    if (known) AddRef();
    return known ? S_OK : E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
  // Never deletes: the factory is a local variable of the test, and the count exists only to be
  // compared at the end.
  ULONG STDMETHODCALLTYPE Release() override { return --refs; }
  // Hands out the factory itself as the created object, whatever interface is asked for. The extra
  // reference balances the caller's Release, and made records that this factory, not the server's,
  // was used.
  HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown*, REFIID, void** ppv) override {
    ++made;
    *ppv = this;
    AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
  // Starts at 1 for the test's own hold, so a return to 1 means that everyone else has let go.
  ULONG refs = 1;
  int made = 0;
};

// The three ids differ only in their last byte. This one gets no registry key, while the next two
// get an InprocServer32 path in SetUp that leads to a failure.
const CLSID kUnregistered = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};
const CLSID kMissingModule = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x56}};
const CLSID kNoFactoryEntry = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x57}};

class Creation : public ComTest {
 protected:
  // The base SetUp comes first, because registerServer finds the server module through the path
  // variable set there.
  void SetUp() override {
    ComTest::SetUp();
    ASSERT_EQ(registerServer(), S_OK);
    setServer(kMissingModule, "C:\\Program Files\\Nowhere\\NOSUCHSERVER.DLL");
    setServer(kNoFactoryEntry, "C:\\WINDOWS\\SYSTEM32\\KERNEL32.DLL");  // a module without DllGetClassObject
  }
  // Creates the key or opens the existing one, so calling it again for a class replaces the path.
  // The ASSERT leaves only this helper, not the test that called it.
  static void setServer(REFCLSID clsid, const char* path) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyA(HKEY_CLASSES_ROOT, ("CLSID\\" + guidText(clsid) + "\\InprocServer32").c_str(), &key),
              ERROR_SUCCESS);
    // The size of a REG_SZ value counts the terminating null, hence the + 1.
    RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path), DWORD(strlen(path) + 1));
    RegCloseKey(key);
  }
};

struct CreationCase {
  const char* what;
  CLSID clsid;
  const char* progId;  // used in place of clsid when set
  DWORD context;
  bool aggregate;
  HRESULT expected;
};

// Each case goes through one CoCreateInstance call, so a new rule can be checked by adding a row.
// Success must give an object with a single reference, and failure must give the exact HRESULT and
// a null pointer.
TEST_F(Creation, AnswersAsATableOfCases) {
  const CreationCase cases[] = {
      {"by class id", CLSID_ComTestWidget, nullptr, CLSCTX_INPROC_SERVER, false, S_OK},
      {"by ProgID", {}, kWidgetProgId, CLSCTX_INPROC_SERVER, false, S_OK},
      {"by version-independent ProgID", {}, kWidgetIndependentProgId, CLSCTX_INPROC_SERVER, false, S_OK},
      {"CLSCTX_ALL", CLSID_ComTestWidget, nullptr, CLSCTX_ALL, false, S_OK},
      {"local server only", CLSID_ComTestWidget, nullptr, CLSCTX_LOCAL_SERVER, false, REGDB_E_CLASSNOTREG},
      {"unregistered class", kUnregistered, nullptr, CLSCTX_ALL, false, REGDB_E_CLASSNOTREG},
      {"module that does not exist", kMissingModule, nullptr, CLSCTX_INPROC_SERVER, false, CO_E_DLLNOTFOUND},
      {"module without DllGetClassObject", kNoFactoryEntry, nullptr, CLSCTX_INPROC_SERVER, false, CO_E_ERRORINDLL},
      {"aggregation", CLSID_ComTestWidget, nullptr, CLSCTX_INPROC_SERVER, true, CLASS_E_NOAGGREGATION},
  };
  for (const CreationCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A copy, since a row with a ProgID has an empty clsid that the lookup fills in.
    CLSID clsid = c.clsid;
    if (c.progId) {
      ASSERT_EQ(CLSIDFromProgID(wide(c.progId).c_str(), &clsid), S_OK);
    }
    // Only non-null matters here. The fixture is no COM object, so a call through this pointer
    // would be undefined behaviour; the request has to be refused before anyone uses it.
    IUnknown* outer = c.aggregate ? reinterpret_cast<IUnknown*>(this) : nullptr;  // never called
    // Starts as a non-null dummy so that the null check on failure proves CoCreateInstance cleared
    // it.
    IUnknown* object = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(CoCreateInstance(clsid, outer, c.context, IID_IUnknown, reinterpret_cast<void**>(&object)), c.expected);
    if (SUCCEEDED(c.expected)) {
      ASSERT_NE(object, nullptr);
      // Release returns the remaining count, so 0 shows that creation left no extra reference
      // behind.
      EXPECT_EQ(object->Release(), 0u);
    } else {
      EXPECT_EQ(object, nullptr);
    }
  }
}

// Each pass overwrites the widget's InprocServer32 with another spelling: short folder names, a
// name in capitals, and a bare name with no folder or extension. All must lead to the same module,
// found by its file name and not by the registered folder.
TEST_F(Creation, RegisteredPathOfAnyFolderReachesTheModuleByName) {
  for (const char* path :
       {"C:\\PROGRA~1\\TESTSE~1\\ComTestServer.dll", "D:\\Some Long Folder\\COMTESTSERVER.DLL", "ComTestServer"}) {
    SCOPED_TRACE(path);
    setServer(CLSID_ComTestWidget, path);
    IUnknown* object = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_ComTestWidget, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               reinterpret_cast<void**>(&object)),
              S_OK);
    object->Release();
  }
}

TEST_F(Creation, ProgIdsAndClassIdsMapBothWays) {
  CLSID clsid;
  // CLSIDFromString is given a ProgID here, not a braced GUID, and must fall back to looking it
  // up.
  ASSERT_EQ(CLSIDFromString(wide(kWidgetProgId).c_str(), &clsid), S_OK);
  EXPECT_TRUE(IsEqualGUID(clsid, CLSID_ComTestWidget));
  LPOLESTR progId = nullptr;
  ASSERT_EQ(ProgIDFromCLSID(CLSID_ComTestWidget, &progId), S_OK);
  EXPECT_EQ(std::u16string(progId), wide(kWidgetProgId));
  // ProgIDFromCLSID allocates the string and the caller owns it, so it is freed before progId is
  // used again.
  CoTaskMemFree(progId);
  EXPECT_EQ(ProgIDFromCLSID(kUnregistered, &progId), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(CLSIDFromProgID(wide("ZunTest.NoSuchClass").c_str(), &clsid), CO_E_CLASSSTRING);
}

TEST_F(Creation, ServerRegistersThroughItsOwnEntryNotTheLibrarys) {
  HMODULE server = LoadLibraryA("ComTestServer.dll");
  ASSERT_NE(server, nullptr);
  // ole32 exports an entry of the same name. Equal addresses would mean that the lookup in the
  // server had resolved to the library's entry.
  EXPECT_NE(GetProcAddress(server, "DllRegisterServer"),
            GetProcAddress(GetModuleHandleA("ole32"), "DllRegisterServer"));
  FreeLibrary(server);
  // SetUp's registration went through the server's entry: its keys are there.
  const std::string clsidKey = "CLSID\\" + guidText(CLSID_ComTestWidget);
  // Looks for the name within the value, so the test doesn't depend on the folder that the server
  // wrote.
  EXPECT_NE(classesValue(clsidKey + "\\InprocServer32").find("ComTestServer"), std::string::npos);
  EXPECT_EQ(classesValue(clsidKey + "\\ProgID"), kWidgetProgId);
  EXPECT_EQ(classesValue(std::string(kWidgetIndependentProgId) + "\\CLSID"), guidText(CLSID_ComTestWidget));
}

// The widget is both registered on disk and given a factory in the class table. While the cookie
// is valid the table wins; after the revoke the same call reaches the server. CLSCTX_LOCAL_SERVER
// is enough for the match because CLSCTX_ALL includes it.
TEST_F(Creation, RegisteredClassObjectAnswersBeforeTheRegistryUntilRevoked) {
  CountingFactory factory;
  DWORD cookie = 0;
  ASSERT_EQ(CoRegisterClassObject(CLSID_ComTestWidget, &factory, CLSCTX_LOCAL_SERVER, REGCLS_MULTIPLEUSE, &cookie),
            S_OK);
  EXPECT_GE(cookie, 1u);
  IUnknown* object = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_ComTestWidget, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&object)),
            S_OK);
  EXPECT_EQ(factory.made, 1);
  object->Release();
  // The revoke must come before the factory goes out of scope, or the table would keep a pointer
  // to a dead local.
  ASSERT_EQ(CoRevokeClassObject(cookie), S_OK);
  EXPECT_EQ(factory.refs, 1u);  // the table let go of it
  // A cookie is good for one revoke; the second finds no entry.
  EXPECT_EQ(CoRevokeClassObject(cookie), CO_E_OBJNOTREG);
  ASSERT_EQ(CoCreateInstance(CLSID_ComTestWidget, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&object)),
            S_OK);
  EXPECT_EQ(factory.made, 1);  // the server's factory made this one
  object->Release();
}

// SetUp has already freed its own load of the server, so what keeps the module in memory here is
// COM's hold on it. The first sweep must spare it because of the live object; after the last
// Release the second sweep must unload it.
TEST_F(Creation, ServerModuleIsFreedWhenUnused) {
  IUnknown* object = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_ComTestWidget, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                             reinterpret_cast<void**>(&object)),
            S_OK);
  CoFreeUnusedLibraries();
  EXPECT_NE(GetModuleHandleA("ComTestServer"), nullptr);  // an object still lives
  object->Release();
  CoFreeUnusedLibraries();
  EXPECT_EQ(GetModuleHandleA("ComTestServer"), nullptr);
}

// Returns only the HRESULT, for threads outside an apartment, where creation is expected to be
// refused.
HRESULT createOnThread() {
  IUnknown* object = nullptr;
  return CoCreateInstance(CLSID_ComTestWidget, nullptr, CLSCTX_ALL, IID_IUnknown, reinterpret_cast<void**>(&object));
}

TEST_F(Creation, ThreadThatDidNotInitialiseIsRefused) {
  HRESULT hr = S_OK;
  // Initialisation counts per thread: the fixture's apartment doesn't cover this one. The join
  // also makes hr ready to read.
  std::thread([&] { hr = createOnThread(); }).join();
  EXPECT_EQ(hr, CO_E_NOTINITIALIZED);
}

// Runs on a fresh thread so that the count starts at zero. The three initialisations bring it to
// 3, the first answering S_OK and the nested ones S_FALSE, even though CoInitialize asks for a
// different model from the first call. After three matching uninitialise calls the thread is
// outside again and creation is refused.
TEST(Apartments, NestCountAndEveryModelIsAccepted) {
  std::thread([] {
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE);
    EXPECT_EQ(OleInitialize(nullptr), S_FALSE);
    OleUninitialize();
    CoUninitialize();
    IMalloc* m;
    EXPECT_EQ(CoGetMalloc(MEMCTX_TASK, &m), S_OK);
    CoUninitialize();
    EXPECT_EQ(createOnThread(), CO_E_NOTINITIALIZED);
  }).join();
}

TEST(Apartments, FailureRulesFailInitialisationAndLeaveTheThreadOutside) {
  for (const char* call : {"CoInitializeEx", "OleInitialize"}) {
    SCOPED_TRACE(call);
    std::thread([call] {
      // The rule makes the named call fail with this error. Each name gets its own thread, so no
      // earlier initialisation affects the result.
      ZunTestFailCall(call, 1, ERROR_NOT_ENOUGH_MEMORY);
      HRESULT hr = std::string(call) == "OleInitialize" ? OleInitialize(nullptr)
                                                        : CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
      EXPECT_EQ(hr, HRESULT_FROM_WIN32(ERROR_NOT_ENOUGH_MEMORY));
      EXPECT_EQ(createOnThread(), CO_E_NOTINITIALIZED);
      // S_OK and not S_FALSE also shows that the failed call added nothing to the thread's count.
      EXPECT_EQ(CoInitialize(nullptr), S_OK);  // the rule was for one call
      CoUninitialize();
    }).join();
  }
  // Failure rules outlive the threads that set them, so they are cleared before other tests run.
  ZunTestClearFailures();
}

}  // namespace
