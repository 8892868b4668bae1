// Type libraries: the compiler, the format's reader, and registration in
// Windows' registry layout through the test server's own entries.
#include <fstream>
#include <iterator>

#include "ComTestLib.h"
#include "com_support.h"

using namespace com_test;

namespace {

// Checks a compiled type library from three sides: its registry entries, its file bytes and the
// tool that builds it. The Registration tests drive register and unregister calls and compare
// HKEY_CLASSES_ROOT with the ids below, so these must match the ids in the compiled library. Both
// tests end by unregistering, because the keys outlive the calls that write them. The format test
// feeds cut and altered copies of a good file to LoadTypeLib, and the compiler test runs the
// generator as a separate process and judges it by its exit status.
const std::string kLibId = "{3C7D1E90-4A2B-4F6E-9D10-7A8B9C0D1E2F}";
const std::string kWidgetIid = "{3C7D1E91-4A2B-4F6E-9D10-7A8B9C0D1E2F}";
const std::string kEventsIid = "{3C7D1E92-4A2B-4F6E-9D10-7A8B9C0D1E2F}";
const std::string kVersionKey = "TypeLib\\" + kLibId + "\\1.2";

// A file that cannot be opened gives an empty string, which the callers' checks on the content
// then report.
std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class Registration : public ComTest {
 protected:
  // Loads the server, runs one exported entry and unloads it again. A missing server and a missing
  // export give different error codes. The entry must run before FreeLibrary, since fn points into
  // the module.
  static HRESULT callServer(const char* entry) {
    HMODULE server = LoadLibraryA("ComTestServer.dll");
    if (!server) return CO_E_DLLNOTFOUND;
    auto fn = reinterpret_cast<LPFNREGISTERSERVER>(reinterpret_cast<void*>(GetProcAddress(server, entry)));
    HRESULT hr = fn ? fn() : E_FAIL;
    FreeLibrary(server);
    return hr;
  }
  // Asks the loader for the server's path, so the expected values use the spelling the loader
  // reports. The module must still be loaded when its name is read.
  static std::string modulePath() {
    char path[MAX_PATH] = {};
    HMODULE server = LoadLibraryA("ComTestServer.dll");
    GetModuleFileNameA(server, path, sizeof path);
    FreeLibrary(server);
    return path;
  }
};

TEST_F(Registration, WritesWindowsKeysAndRemovesThemWithLocaleZero) {
  ASSERT_EQ(callServer("DllRegisterServer"), S_OK);
  const std::string path = modulePath();
  struct Expected {
    std::string key;
    const char* name;
    std::string value;
  };
  const std::string marshaller = "{00020420-0000-0000-C000-000000000046}";
  // A null name stands for the key's default value; "Version" is the one named value in the table.
  // HELPDIR is the module path without its last backslash and file name.
  const Expected values[] = {
      {kVersionKey, nullptr, "ComTestServer type library"},
      {kVersionKey + "\\409\\win32", nullptr, path},
      {kVersionKey + "\\FLAGS", nullptr, "0"},
      {kVersionKey + "\\HELPDIR", nullptr, path.substr(0, path.find_last_of('\\'))},
      {"Interface\\" + kWidgetIid, nullptr, "DWidget"},
      {"Interface\\" + kWidgetIid + "\\ProxyStubClsid32", nullptr, marshaller},
      {"Interface\\" + kWidgetIid + "\\ProxyStubClsid", nullptr, marshaller},
      {"Interface\\" + kWidgetIid + "\\TypeLib", nullptr, kLibId},
      {"Interface\\" + kWidgetIid + "\\TypeLib", "Version", "1.2"},
      {"Interface\\" + kEventsIid, nullptr, "DWidgetEvents"},
      {"Interface\\" + kEventsIid + "\\TypeLib", nullptr, kLibId},
  };
  for (const Expected& e : values) {
    SCOPED_TRACE(e.key);
    EXPECT_EQ(classesValue(e.key, e.name), e.value);
  }
  // The store's REGEDIT4 file holds the same keys.
  const std::string reg = fileText(std::string(getenv("ZUN_HOME")) + "/registry/HKEY_CLASSES_ROOT.reg");
  // Searching backwards from position 0 can only match at the start, so this is a prefix test that
  // does not scan the whole file.
  EXPECT_EQ(reg.rfind("REGEDIT4", 0), 0u);
  EXPECT_NE(reg.find("[HKEY_CLASSES_ROOT\\" + kVersionKey + "\\409\\win32]"), std::string::npos);
  // The newline followed by @= also demands that the default value comes directly after its key's
  // header.
  EXPECT_NE(reg.find("[HKEY_CLASSES_ROOT\\Interface\\" + kWidgetIid + "\\ProxyStubClsid32]\n@=\"" + marshaller),
            std::string::npos);

  // The registered path loads the library, and its type info knows every member.
  ITypeLib* lib = nullptr;
  // Locale 0x411 was not registered, yet the load must succeed by falling back to another locale.
  // The attributes below then show 0x409, the language the library really has.
  ASSERT_EQ(LoadRegTypeLib(ComTestLib::kLibraryId, 1, 2, 0x411, &lib), S_OK);
  TLIBATTR* attr = nullptr;
  ASSERT_EQ(lib->GetLibAttr(&attr), S_OK);
  EXPECT_EQ(attr->lcid, 0x409u);
  EXPECT_EQ(attr->wMajorVerNum, 1);
  EXPECT_EQ(attr->wMinorVerNum, 2);
  lib->ReleaseTLibAttr(attr);
  ITypeInfo* info = nullptr;
  ASSERT_EQ(lib->GetTypeInfoOfGuid(ComTestLib::DWidget::kIid, &info), S_OK);
  for (const ZunDispatchMember& m : ComTestLib::DWidget::kMembers) {
    std::u16string name = wide(m.name);
    // GetIDsOfNames takes non-const text pointers, so the name is held in a string of its own that
    // lives through the call.
    LPOLESTR names[] = {name.data()};
    MEMBERID id = 0;
    EXPECT_EQ(info->GetIDsOfNames(names, 1, &id), S_OK) << m.name;
    EXPECT_EQ(id, m.dispid) << m.name;
  }
  TYPEATTR* typeAttr = nullptr;
  ASSERT_EQ(info->GetTypeAttr(&typeAttr), S_OK);
  EXPECT_EQ(typeAttr->typekind, TKIND_DISPATCH);
  EXPECT_TRUE(IsEqualGUID(typeAttr->guid, ComTestLib::DWidget::kIid));
  // A member may be stored as a function or as a variable, so only the sum of the two can be
  // compared with the member count.
  EXPECT_EQ(typeAttr->cFuncs + typeAttr->cVars, ComTestLib::DWidget::kMemberCount);
  info->ReleaseTypeAttr(typeAttr);
  ITypeLib* containing = nullptr;
  // Starts at a wrong value, so the 0 expected below proves that the call wrote it.
  UINT index = 99;
  ASSERT_EQ(info->GetContainingTypeLib(&containing, &index), S_OK);
  // The same object must come back, not a second load of the library. It carries a reference of
  // its own, hence the separate Release.
  EXPECT_EQ(containing, lib);
  EXPECT_EQ(index, 0u);
  EXPECT_EQ(info->Invoke(nullptr, 1, DISPATCH_PROPERTYGET, nullptr, nullptr, nullptr, nullptr), E_NOTIMPL);
  containing->Release();
  info->Release();
  ITypeInfo* none = nullptr;
  EXPECT_EQ(lib->GetTypeInfoOfGuid(IID_IDispatch, &none), TYPE_E_ELEMENTNOTFOUND);
  lib->Release();

  // The server unregisters with locale 0 a library registered under 0x409.
  ASSERT_EQ(callServer("DllUnregisterServer"), S_OK);
  // The whole library key must go, not just its 1.2 subkey, because no other version is registered
  // under it.
  for (const std::string& gone : {"TypeLib\\" + kLibId, "Interface\\" + kWidgetIid, "Interface\\" + kEventsIid}) {
    EXPECT_FALSE(classesKeyExists(gone)) << gone;
  }
  // With the keys gone, a second removal and a load must both fail, each with its own error. Here
  // lib only receives the result; its old object is already released.
  EXPECT_EQ(UnRegisterTypeLib(ComTestLib::kLibraryId, 1, 2, 0, SYS_WIN32), TYPE_E_REGISTRYACCESS);
  EXPECT_EQ(LoadRegTypeLib(ComTestLib::kLibraryId, 1, 2, 0, &lib), TYPE_E_LIBNOTREGISTERED);
}

TEST_F(Registration, UnregistersOneLocaleAndKeepsTheOthers) {
  ITypeLib* lib = nullptr;
  ASSERT_EQ(LoadTypeLib(wide(W32COM_TEST_TYPELIB).c_str(), &lib), S_OK);  // the compiler's file form
  // Both paths are plain text to be recorded; nothing in this test loads the library from them.
  ASSERT_EQ(RegisterTypeLib(lib, u"C:\\Lib\\ComTestLib.tlb", u"C:\\Help"), S_OK);
  EXPECT_EQ(classesValue(kVersionKey + "\\HELPDIR"), "C:\\Help");
  // A second locale of the same version, as another registration would leave it.
  HKEY key;
  ASSERT_EQ(RegCreateKeyA(HKEY_CLASSES_ROOT, (kVersionKey + "\\411\\win32").c_str(), &key), ERROR_SUCCESS);
  RegCloseKey(key);
  // Removal needs the exact locale: 0x407 is refused here, while loading accepts a near match.
  EXPECT_EQ(UnRegisterTypeLib(ComTestLib::kLibraryId, 1, 2, 0x407, SYS_WIN32), TYPE_E_REGISTRYACCESS);
  ASSERT_EQ(UnRegisterTypeLib(ComTestLib::kLibraryId, 1, 2, 0x409, SYS_WIN32), S_OK);
  EXPECT_FALSE(classesKeyExists(kVersionKey + "\\409"));
  EXPECT_TRUE(classesKeyExists(kVersionKey + "\\411"));
  EXPECT_TRUE(classesKeyExists("Interface\\" + kWidgetIid));  // the version is still registered
  // Locale 0 now has to find the remaining 0x411 entry. As that is the last one, the library and
  // interface keys go with it.
  ASSERT_EQ(UnRegisterTypeLib(ComTestLib::kLibraryId, 1, 2, 0, SYS_WIN32), S_OK);
  EXPECT_FALSE(classesKeyExists("TypeLib\\" + kLibId));
  EXPECT_FALSE(classesKeyExists("Interface\\" + kWidgetIid));
  lib->Release();
}

TEST(TypeLibraryFormat, DamagedBytesAreRefusedAtEveryLength) {
  const std::string good = fileText(W32COM_TEST_TYPELIB);
  ASSERT_GT(good.size(), 100u);
  const std::string path = testing::TempDir() + "/w32com_damaged.tlb";
  // Writes the bytes over the same file and loads it. The unnamed ofstream is destroyed at the end
  // of its statement, so the data is flushed and the file closed before LoadTypeLib reads it.
  auto load = [&](const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
    ITypeLib* lib = nullptr;
    HRESULT hr = LoadTypeLib(wide(path).c_str(), &lib);
    if (lib) lib->Release();
    return hr;
  };
  EXPECT_EQ(load(good), S_OK);
  for (size_t n = 4; n < good.size(); ++n) {
    HRESULT hr = load(good.substr(0, n));
    EXPECT_TRUE(hr == TYPE_E_INVDATAREAD || hr == TYPE_E_UNSUPFORMAT) << "cut at " << n;
  }
  // One byte too many is also refused, so the reader must account for the file's full length.
  EXPECT_EQ(load(good + "x"), TYPE_E_INVDATAREAD);
  std::string otherVersion = good;
  // The byte at offset 4 holds the format version; any other version must be reported as
  // unsupported, not as damaged.
  otherVersion[4] = 2;
  EXPECT_EQ(load(otherVersion), TYPE_E_UNSUPFORMAT);
  std::remove(path.c_str());
  // The path is the same in both calls, so the differing errors show that the null result pointer
  // is checked before the file is looked for.
  EXPECT_EQ(LoadTypeLib(u"C:\\no\\such\\library.tlb", nullptr), E_INVALIDARG);
  ITypeLib* lib = nullptr;
  EXPECT_EQ(LoadTypeLib(u"C:\\no\\such\\library.tlb", &lib), TYPE_E_CANTLOADLIBRARY);
}

TEST(TypeLibraryCompiler, RefusesFaultyDescriptions) {
  // The faulty rows reuse these two lines where they can, and the sound row proves that the lines
  // themselves are accepted.
  const std::string lib = "library L {3C7D1E90-4A2B-4F6E-9D10-7A8B9C0D1E2F} 1.0 0 \"x\"\n";
  const std::string itf = "dispinterface D {3C7D1E91-4A2B-4F6E-9D10-7A8B9C0D1E2F}\n";
  const struct {
    const char* what;
    std::string text;
    bool accepted;
  } cases[] = {
      {"a sound one", lib + itf + "property 1 P long\nmethod 2 M void BSTR a short b\n", true},
      {"no library line", itf, false},
      {"a GUID with a bad digit", "library L {3C7D1E90-4A2B-4F6E-9D10-7A8B9C0D1E2G} 1.0 0 \"x\"\n", false},
      {"a GUID without braces", "library L 3C7D1E90-4A2B-4F6E-9D10-7A8B9C0D1E2F 1.0 0 \"x\"\n", false},
      {"a DISPID twice", lib + itf + "property 1 P long\nproperty 1 Q long\n", false},
      {"a name twice", lib + itf + "property 1 P long\nmethod 2 P void\n", false},
      {"an unknown type", lib + itf + "property 1 P currency\n", false},
      {"a member outside an interface", lib + "property 1 P long\n", false},
      {"an argument without a name", lib + itf + "method 2 M void BSTR\n", false},
      {"a void property", lib + itf + "property 1 P void\n", false},
  };
  const std::string dir = testing::TempDir();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // As an unnamed stream, it is closed before the command below reads the file.
    std::ofstream(dir + "/w32com_desc.typelib") << c.text;
    const std::string command = std::string(W32COM_TYPELIBGEN) + " " + dir + "/w32com_desc.typelib " + dir +
                                "/w32com_desc.h " + dir + "/w32com_desc.tlb 2>/dev/null";
    // Zero means that the tool ran and succeeded. A tool that cannot start would satisfy the
    // refusal rows, but it fails the sound one.
    EXPECT_EQ(std::system(command.c_str()) == 0, c.accepted);
  }
  // A refused description may leave no output files, so the results of the removals are ignored.
  for (const char* f : {"/w32com_desc.typelib", "/w32com_desc.h", "/w32com_desc.tlb"}) std::remove((dir + f).c_str());
}

}  // namespace
