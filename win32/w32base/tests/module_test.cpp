// Module loading by Windows-style name, exports, attach and detach, module
// names, resources and version blocks, on the modules in tests/modules.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "w32base/w32base.h"

namespace {

// Loads small test modules by Windows-style names and checks what callers can see of them:
// handles, exports, attach and detach counts, file names, resources and version blocks. The
// fixture points the loader at the folder of built modules before each test. Loads are counted, so
// each successful load is paired with a FreeLibrary, and several tests check that the handle is
// gone after the last one. Version blocks are read from the file itself and need no load.
class Modules : public testing::Test {
 protected:
  void SetUp() override { setenv("ZUN_MODULE_PATH", ZUN_TEST_OUT_DIR "/modules", 1); }
};

// F is the full function pointer type and must match the export, as nothing checks it. A missing
// export gives null, and name may also be an ordinal made with MAKEINTRESOURCE.
template <class F>
F proc(HMODULE h, const char* name) {
  // The step through void* avoids a direct cast between unrelated function pointer types, which
  // compilers warn about.
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(h, name)));
}

std::string moduleFileName(HMODULE h) {
  char buffer[MAX_PATH];
  DWORD n = GetModuleFileNameA(h, buffer, sizeof buffer);
  // Uses the returned length, so a failed call, which returns 0, gives an empty string.
  return std::string(buffer, n);
}

}  // namespace

TEST_F(Modules, WindowsStyleNamesFindTheSameModule) {
  HMODULE a = LoadLibraryA("ZunFakeA.dll");
  ASSERT_NE(a, nullptr) << GetLastError();
  // These vary case, ending and folder; the last is a different name that must still lead to the
  // same module.
  const char* names[] = {"zunfakea", "ZUNFAKEA.DLL", "C:\\Program Files\\x\\ZunFakeA.dll", "ZunFakeA.so",
                         "ZunFakeAlias.dll"};
  for (const char* name : names) {
    HMODULE again = LoadLibraryA(name);
    EXPECT_EQ(again, a) << name;
    // Each repeated load added a reference, which must be given back for the final free to be the
    // last.
    FreeLibrary(again);
  }
  auto value = reinterpret_cast<ULONG_PTR>(a);
  // Values up to 32 are error codes in the old Windows loading convention, so a real handle lies
  // above them.
  EXPECT_GT(value, 32u);
  EXPECT_LE(value, 0xFFFFFFFFu);
  EXPECT_EQ(GetModuleHandleA("zunfakea.DLL"), a);
  FreeLibrary(a);
}

TEST_F(Modules, ExportsByNameAndOrdinal) {
  HMODULE a = LoadLibraryA("ZunFakeA");
  ASSERT_NE(a, nullptr);
  auto add = proc<int (*)(int, int)>(a, "FakeAdd");
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add(2, 3), 5);
  // The ordinal travels as a small number in the name parameter and must lead to the same address
  // as the name.
  EXPECT_EQ(proc<int (*)(int, int)>(a, MAKEINTRESOURCE(1)), add);
  EXPECT_EQ(GetProcAddress(a, "fakeadd"), nullptr);  // export names keep their case
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  EXPECT_EQ(GetProcAddress(a, MAKEINTRESOURCE(9)), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  FreeLibrary(a);
}

TEST_F(Modules, AttachOnFirstLoadDetachOnLastFree) {
  HMODULE a = LoadLibraryA("ZunFakeA");
  ASSERT_NE(a, nullptr);
  auto attaches = proc<int (*)()>(a, "FakeAttachCount");
  auto detaches = proc<int (*)()>(a, "FakeDetachCount");
  EXPECT_EQ(attaches(), 1);
  HMODULE b = LoadLibraryA("ZunFakeA");
  // A second load only adds a reference; the attach entry does not run again.
  EXPECT_EQ(attaches(), 1);
  EXPECT_TRUE(FreeLibrary(b));
  // Still safe to call, because one reference remains and keeps the module's code loaded.
  EXPECT_EQ(detaches(), 0);
  EXPECT_EQ(GetModuleHandleA("ZunFakeA"), a);
  EXPECT_TRUE(FreeLibrary(a));
  // After the last free, the fetched function pointers must not be called, so the unload is
  // checked through the handle lookup.
  EXPECT_EQ(GetModuleHandleA("ZunFakeA"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

// The test API's restart runs the detach and then the attach entry of a
// loaded library, which stays loaded; a handle that names no library, or an
// attach that refuses, fails.
TEST_F(Modules, TestRestartRunsDetachThenAttach) {
  HMODULE a = LoadLibraryA("ZunFakeA");
  ASSERT_NE(a, nullptr);
  auto attaches = proc<int (*)()>(a, "FakeAttachCount");
  auto detaches = proc<int (*)()>(a, "FakeDetachCount");
  // Taken as a baseline, so that the test measures what the restart adds and not absolute counts.
  const int attached = attaches(), detached = detaches();
  EXPECT_TRUE(ZunTestRestartModule(a));
  EXPECT_EQ(attaches(), attached + 1);
  EXPECT_EQ(detaches(), detached + 1);
  EXPECT_EQ(GetModuleHandleA("ZunFakeA"), a);
  // One free is enough to unload the module, so the restart left the reference count unchanged.
  EXPECT_TRUE(FreeLibrary(a));
  EXPECT_EQ(GetModuleHandleA("ZunFakeA"), nullptr);

  EXPECT_FALSE(ZunTestRestartModule(nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  // A normal load would fail, because this module's attach refuses. Loading without attach gives a
  // valid handle on which the restart then meets the refusal.
  HMODULE r = LoadLibraryExA("ZunFakeRefuse.dll", nullptr, DONT_RESOLVE_DLL_REFERENCES);
  ASSERT_NE(r, nullptr);
  EXPECT_FALSE(ZunTestRestartModule(r));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DLL_INIT_FAILED));
  FreeLibrary(r);
}

// A module file copied under another name is the same module code under a
// new file name: its exports, its attach entry and its own name all hold.
TEST_F(Modules, CopyUnderAnotherName) {
  const std::string copy = ZUN_TEST_OUT_DIR "/modules_copy/ZunRenamed.so";
  std::system(
      ("mkdir -p " ZUN_TEST_OUT_DIR "/modules_copy && cp " ZUN_TEST_OUT_DIR "/modules/ZunFakeA.so " + copy).c_str());
  HMODULE c = LoadLibraryA(copy.c_str());
  ASSERT_NE(c, nullptr) << GetLastError();
  auto add = proc<int (*)(int, int)>(c, MAKEINTRESOURCE(1));
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add(2, 3), 5);
  // The copy counts its own attach.
  EXPECT_EQ(proc<int (*)()>(c, "FakeAttachCount")(), 1);
  const std::string name = moduleFileName(c);
  // The part after the last backslash: the .so ending of the file is reported as .DLL.
  EXPECT_EQ(name.substr(name.find_last_of('\\') + 1), "ZunRenamed.DLL");
  EXPECT_EQ(GetModuleHandleA("ZunRenamed"), c);
  EXPECT_TRUE(FreeLibrary(c));
  EXPECT_EQ(GetModuleHandleA("ZunRenamed"), nullptr);
}

TEST_F(Modules, RefusedAttachFailsTheLoadUnlessReferencesAreNotResolved) {
  EXPECT_EQ(LoadLibraryA("ZunFakeRefuse.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DLL_INIT_FAILED));
  // A refused attach must leave nothing registered.
  EXPECT_EQ(GetModuleHandleA("ZunFakeRefuse"), nullptr);
  HMODULE r = LoadLibraryExA("ZunFakeRefuse.dll", nullptr, DONT_RESOLVE_DLL_REFERENCES);
  ASSERT_NE(r, nullptr);
  // The exports work even though the attach entry was skipped.
  EXPECT_EQ(proc<int (*)()>(r, "RefuseValue")(), 7);
  FreeLibrary(r);
}

TEST_F(Modules, LoadTimeDependencyIsAttachedFirst) {
  HMODULE user = LoadLibraryA("ZunFakeUser");
  ASSERT_NE(user, nullptr) << GetLastError();
  EXPECT_EQ(proc<int (*)()>(user, "UserSawDependency")(), 1);
  // The test never loads ZunFakeA itself, so this handle exists only because ZunFakeUser depends
  // on it.
  EXPECT_NE(GetModuleHandleA("ZunFakeA"), nullptr);
  FreeLibrary(user);
}

TEST_F(Modules, MissingModulesAndWindowsModules) {
  EXPECT_EQ(LoadLibraryA("NoSuchModule.dll"), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  EXPECT_EQ(LoadLibraryA("mapi32.dll"), nullptr);  // a Windows module with no stand-in
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));

  HMODULE kernel = GetModuleHandleA("KERNEL32.DLL");
  ASSERT_NE(kernel, nullptr);
  EXPECT_EQ(LoadLibraryA("kernel32"), kernel);
  // Different Windows module names share one handle here.
  EXPECT_EQ(GetModuleHandleA("advapi32.dll"), kernel);
  // A lookup by name gives the same function that the program is linked with.
  EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(kernel, "GetLastError")), reinterpret_cast<void*>(&GetLastError));
  FreeLibrary(kernel);
}

TEST_F(Modules, ModuleFileNamesAreWindowsPaths) {
  HMODULE a = LoadLibraryA("ZunFakeA");
  ASSERT_NE(a, nullptr);
  std::string name = moduleFileName(a);
  // Skips the drive letter, so the test holds for any drive.
  EXPECT_EQ(name.substr(1, 2), ":\\");
  // 13 is the length of the backslash, the eight letters of the stem and the ending.
  EXPECT_EQ(name.substr(name.size() - 13), "\\ZunFakeA.DLL");
  std::string program = moduleFileName(nullptr);
  EXPECT_EQ(program.substr(program.size() - 18), "\\w32base_tests.EXE");
  // The Windows name of a module file opens the module file; a bare name
  // is searched for as modules are, case aside.
  EXPECT_NE(GetFileVersionInfoSizeA(name.c_str(), nullptr), 0u);
  EXPECT_NE(GetFileVersionInfoSizeA("zunfakea.dll", nullptr), 0u);
  EXPECT_EQ(GetFileVersionInfoSizeA("ZunNoSuchModule.dll", nullptr), 0u);

  char small[8];
  // A return value equal to the buffer size signals a cut name: 8 here, for 7 characters and the
  // terminator.
  EXPECT_EQ(GetModuleFileNameA(a, small, sizeof small), sizeof small);
  EXPECT_EQ(std::strlen(small), sizeof small - 1);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  FreeLibrary(a);
}

TEST_F(Modules, StringAndDataResources) {
  HMODULE a = LoadLibraryA("ZunFakeA");
  ASSERT_NE(a, nullptr);
  char text[16];
  EXPECT_EQ(LoadStringA(a, 100, text, sizeof text), 5);
  EXPECT_STREQ(text, "hello");
  // Size 6 leaves 5 bytes for text, and the fifth could hold only half a character, so 4 are
  // returned.
  EXPECT_EQ(LoadStringA(a, 101, text, 6), 4);  // a double-byte character is never split
  EXPECT_EQ(LoadStringA(a, 999, text, sizeof text), 0);

  HRSRC r = FindResourceA(a, MAKEINTRESOURCE(7), RT_RCDATA);
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(SizeofResource(a, r), 5u);  // the Japanese resource is preferred
  auto* bytes = static_cast<const unsigned char*>(LockResource(LoadResource(a, r)));
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(bytes[4], 5);
  // Naming the language overrides the preference and finds the 1-byte variant instead of the
  // 5-byte one.
  HRSRC english = FindResourceExA(a, RT_RCDATA, MAKEINTRESOURCE(7), 1033);
  EXPECT_EQ(SizeofResource(a, english), 1u);
  EXPECT_NE(FindResourceA(a, "named", RT_RCDATA), nullptr);
  // A # followed by digits is another way to write the numeric name 7.
  EXPECT_NE(FindResourceA(a, "#7", RT_RCDATA), nullptr);
  // The type exists but the name does not; the lookup after it lacks the type itself, and the two
  // have different errors.
  EXPECT_EQ(FindResourceA(a, MAKEINTRESOURCE(8), RT_RCDATA), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
  EXPECT_EQ(FindResourceA(a, MAKEINTRESOURCE(7), RT_BITMAP), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));
  FreeLibrary(a);
}

TEST(VersionBlocks, ReadFromTheFileWithoutLoadingIt) {
  const std::string file = ZUN_TEST_OUT_DIR "/modules/ZunFakeRefuse.so";  // its attach would refuse
  DWORD size = GetFileVersionInfoSizeA(file.c_str(), nullptr);
  ASSERT_GT(size, 0u) << GetLastError();
  // Must outlive the queries below, which return pointers into this buffer instead of copies.
  std::string block(size, '\0');
  ASSERT_TRUE(GetFileVersionInfoA(file.c_str(), 0, size, block.data()));

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  ASSERT_TRUE(VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length));
  EXPECT_EQ(length, sizeof(VS_FIXEDFILEINFO));
  EXPECT_EQ(fixed->dwSignature, VS_FFI_SIGNATURE);
  // The high word is the major and the low word the minor number: version 5.2 is 0x00050002.
  EXPECT_EQ(fixed->dwFileVersionMS, (5u << 16) | 2u);

  DWORD* translation = nullptr;
  ASSERT_TRUE(
      VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation), &length));
  // One entry of two 16-bit words, the language in the low word and the code page in the high
  // word.
  EXPECT_EQ(length, 4u);
  char key[64];
  // Table names are eight hex digits, language first: language 0409 with code page 04b0 would give
  // 040904b0, a table that this block lacks.
  std::snprintf(key, sizeof key, "\\StringFileInfo\\%04x%04x\\FileDescription", *translation & 0xFFFF,
                *translation >> 16);
  char* value = nullptr;
  ASSERT_TRUE(VerQueryValueA(block.data(), key, reinterpret_cast<void**>(&value), &length));
  EXPECT_STREQ(value, "test module ZunFakeRefuse");
  // The reported length of a string value includes its terminator.
  EXPECT_EQ(length, std::strlen(value) + 1);
  EXPECT_FALSE(VerQueryValueA(block.data(), "\\StringFileInfo\\040904b0\\FileDescription",
                              reinterpret_cast<void**>(&value), &length));
  // The module was never loaded to read its block.
  EXPECT_EQ(GetModuleHandleA("ZunFakeRefuse"), nullptr);
}

TEST(VersionBlocks, FilesWithoutABlock) {
  // ZUN_HOME must be set, since a std::string cannot be built from a null pointer.
  const std::string text = std::string(std::getenv("ZUN_HOME")) + "/plain.txt";
  // The temporary stream is closed at the end of this statement, so the text is on disk before the
  // file is queried.
  std::ofstream(text) << "no version here";
  struct Case {
    std::string file;
    DWORD error;
  } cases[] = {
      {text, ERROR_RESOURCE_TYPE_NOT_FOUND},
      {"/bin/sh", ERROR_RESOURCE_TYPE_NOT_FOUND},  // an ELF file without a block
      {std::string(std::getenv("ZUN_HOME")) + "/missing.dll", ERROR_FILE_NOT_FOUND},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(GetFileVersionInfoSizeA(c.file.c_str(), nullptr), 0u) << c.file;
    EXPECT_EQ(GetLastError(), c.error) << c.file;
  }
}

// A module's Windows file name has a short form (its ending kept) that leads
// back to the same long name, whether the stem is a valid 8.3 name or not.
TEST_F(Modules, ModuleFileNamesHaveShortAndLongForms) {
  // The stem ZunFakeA has eight letters and fits the 8.3 form as it is; ZunFakeUser has eleven and
  // needs a generated short name.
  for (const char* module : {"ZunFakeA.dll", "ZunFakeUser.dll"}) {
    HMODULE h = LoadLibraryA(module);
    ASSERT_NE(h, nullptr) << module;
    const std::string name = moduleFileName(h);
    char shortName[MAX_PATH] = {};
    DWORD n = GetShortPathNameA(name.c_str(), shortName, sizeof shortName);
    ASSERT_GT(n, 0u) << name << " error " << GetLastError();
    const std::string text(shortName, n);
    const std::string base = text.substr(text.rfind('\\') + 1);
    if (std::strcmp(module, "ZunFakeA.dll") == 0) {
      EXPECT_EQ(base, "ZunFakeA.DLL");
    } else {
      // Six letters in upper case and a tilde. The number after it is left open.
      EXPECT_EQ(base.substr(0, 7), "ZUNFAK~") << text;
      EXPECT_EQ(base.substr(base.size() - 4), ".DLL") << text;
    }
    char longName[MAX_PATH] = {};
    n = GetLongPathNameA(shortName, longName, sizeof longName);
    // The long form must match the original name exactly, including case.
    EXPECT_EQ(std::string(longName, n), name);
    // A module name with no module file behind it is no file.
    const std::string missing = name.substr(0, name.rfind('\\') + 1) + "NoSuchModule.DLL";
    EXPECT_EQ(GetShortPathNameA(missing.c_str(), shortName, sizeof shortName), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    FreeLibrary(h);
  }
}
