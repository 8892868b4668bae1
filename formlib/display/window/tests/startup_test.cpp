// Engine start-up: the module loaded as Q9TVMD10.DLL and as a copy under
// another name, its classes, the judge library, a refused registration, the
// OS level and the double space.
#include "engine_fixture.h"

namespace {

using md10_test::ModulePath;

// A caller that passes its own info must set cbSize first, since only the local one is filled in
// here. Without info the answer is just whether the class is registered.
bool classExists(HINSTANCE instance, const char* name, WNDCLASSEXA* info = nullptr) {
  WNDCLASSEXA local{};
  local.cbSize = sizeof local;
  return GetClassInfoExA(instance, name, info ? info : &local) != FALSE;
}

// The names follow one pattern: ("Q9TVMD10", 3, true) gives "Q9TVMD103W", and the same call with
// false gives "Q9TVMD103".
std::string className(const char* base, int n, bool wide) {
  return std::string(base) + std::to_string(n) + (wide ? "W" : "");
}

// The mouse messages a window received.
std::vector<UINT>& received() {
  // Static because a window procedure has no argument through which a test could hand it a list; a
  // test clears it before the input it wants to judge.
  static std::vector<UINT> messages;
  return messages;
}

LRESULT CALLBACK recordMouse(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The range covers left button down, up and double click, which have consecutive message
  // numbers. Messages are passed on whether recorded or not.
  if (message >= WM_LBUTTONDOWN && message <= WM_LBUTTONDBLCLK) received().push_back(message);
  return DefWindowProcA(window, message, wParam, lParam);
}

// Empties the queue without waiting, so a test goes on even when no message was posted.
void pump() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
}

TEST(Startup, LoadedUnderItsNameRegistersItsEightClasses) {
  HMODULE engine = LoadLibraryA("Q9TVMD10.DLL");
  ASSERT_NE(engine, nullptr);
  for (int n = 1; n <= 4; ++n) {
    WNDCLASSEXA info{};
    info.cbSize = sizeof info;
    ASSERT_TRUE(classExists(engine, className("Q9TVMD10", n, false).c_str(), &info)) << n;
    // Each window has room for one pointer of the engine's own.
    EXPECT_EQ(info.cbWndExtra, static_cast<int>(sizeof(void*)));
    EXPECT_EQ(info.style, n >= 3 ? CS_DBLCLKS : 0u) << n;
    EXPECT_EQ(info.hCursor != nullptr, n == 1) << n;
    EXPECT_EQ(info.hbrBackground, nullptr);
    const std::string wide = className("Q9TVMD10", n, true);
    // The name is plain ASCII, so widening it byte by byte gives correct UTF-16.
    const std::u16string wideName(wide.begin(), wide.end());
    HWND window = CreateWindowExW(0, reinterpret_cast<LPCWSTR>(wideName.c_str()), u"", WS_POPUP, 0, 0, 10, 10, nullptr,
                                  nullptr, engine, nullptr);
    EXPECT_NE(window, nullptr) << wide;
    EXPECT_TRUE(IsWindowUnicode(window));
    DestroyWindow(window);
  }
  // The numbers just outside 1 to 4 must not be registered.
  EXPECT_FALSE(classExists(engine, "Q9TVMD105"));
  EXPECT_FALSE(classExists(engine, "Q9TVMD100"));
  EXPECT_EQ(GetModuleHandleA("Q9TVMDSD.DLL"), nullptr);  // no judge library on the path
  // The classes go only when the module is really unloaded, so this has to release the last
  // reference to it.
  ASSERT_TRUE(FreeLibrary(engine));
  for (int n = 1; n <= 4; ++n) {
    EXPECT_FALSE(classExists(nullptr, className("Q9TVMD10", n, false).c_str()));
    EXPECT_FALSE(classExists(nullptr, className("Q9TVMD10", n, true).c_str()));
  }
}

TEST(Startup, DoubleClicksReachClassesThreeAndFourOnly) {
  HMODULE engine = LoadLibraryA("Q9TVMD10.DLL");
  ASSERT_NE(engine, nullptr);
  for (int n = 1; n <= 4; ++n) {
    const int x = 100 * n, y = 300;
    HWND window = CreateWindowExA(0, className("Q9TVMD10", n, false).c_str(), "", WS_POPUP | WS_VISIBLE, x, y, 50, 50,
                                  nullptr, nullptr, engine, nullptr);
    ASSERT_NE(window, nullptr);
    // Only the procedure is replaced. Whether a second press becomes a double click depends on the
    // class style, which stays as the engine registered it.
    SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(recordMouse));
    received().clear();
    ZunTestResetInput();
    // With CS_DBLCLKS the second press arrives as WM_LBUTTONDBLCLK, without it as another
    // WM_LBUTTONDOWN.
    for (int press = 0; press < 2; ++press) {
      ZunTestMouse(WM_LBUTTONDOWN, x + 10, y + 10);
      ZunTestMouse(WM_LBUTTONUP, x + 10, y + 10);
    }
    pump();
    const bool doubleClicked =
        std::find(received().begin(), received().end(), UINT(WM_LBUTTONDBLCLK)) != received().end();
    EXPECT_EQ(doubleClicked, n >= 3) << "class " << n;
    // Without this check classes 1 and 2 would pass even if no mouse message had reached them.
    EXPECT_FALSE(received().empty()) << "class " << n;
    DestroyWindow(window);
  }
  ZunTestResetInput();
  FreeLibrary(engine);
}

TEST(Startup, JudgeLibraryIsBoundWhenPresent) {
  // The path must be in place before the load, because the judge library is looked for while the
  // engine loads.
  ModulePath path("judge");
  HMODULE engine = LoadLibraryA("Q9TVMD10.DLL");
  ASSERT_NE(engine, nullptr);
  EXPECT_NE(GetModuleHandleA("Q9TVMDSD.DLL"), nullptr);
  FreeLibrary(engine);
  // The engine must give up its hold on the judge library when it unloads.
  EXPECT_EQ(GetModuleHandleA("Q9TVMDSD.DLL"), nullptr);
}

TEST(Startup, CopyUnderAnotherNameLivesBesideTheEngine) {
  HMODULE engine = LoadLibraryA("Q9TVMD10.DLL");
  ASSERT_NE(engine, nullptr);
  ModulePath path("copy");
  HMODULE copy = LoadLibraryA("Q9TVMX10.DLL");
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, engine);
  for (int n = 1; n <= 4; ++n) {
    for (bool wide : {false, true}) {
      EXPECT_TRUE(classExists(copy, className("Q9TVMX10", n, wide).c_str())) << n << wide;
      EXPECT_TRUE(classExists(engine, className("Q9TVMD10", n, wide).c_str())) << n << wide;
    }
  }
  // Its own judge library, named after its own file.
  EXPECT_NE(GetModuleHandleA("Q9TVMXSD.DLL"), nullptr);
  // Unloading the copy may remove its own classes only; those of the engine must survive.
  FreeLibrary(copy);
  EXPECT_FALSE(classExists(nullptr, "Q9TVMX101"));
  EXPECT_TRUE(classExists(engine, "Q9TVMD101"));
  FreeLibrary(engine);
}

TEST(Startup, RefusedClassRegistrationFailsTheLoad) {
  ModulePath path("copy");
  for (int k : {1, 3, 4}) {
    ZunTestFailCall("RegisterClassA", k, ERROR_NOT_ENOUGH_MEMORY);
    // Cleared so that the error checked below can only come from this load.
    SetLastError(0);
    EXPECT_EQ(LoadLibraryA("Q9TVMX10.DLL"), nullptr) << k;
    // The loader reports that initialisation failed, not the out-of-memory error given to the
    // registration.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DLL_INIT_FAILED));
    ZunTestClearFailures();
    // Whatever was registered before the refusal must be gone again, in both forms.
    for (int n = 1; n <= 4; ++n) {
      EXPECT_FALSE(classExists(nullptr, className("Q9TVMX10", n, false).c_str())) << k << " " << n;
      EXPECT_FALSE(classExists(nullptr, className("Q9TVMX10", n, true).c_str())) << k << " " << n;
    }
  }
  // The failed loads must leave nothing behind that stops a later one.
  HMODULE copy = LoadLibraryA("Q9TVMX10.DLL");
  EXPECT_NE(copy, nullptr);
  FreeLibrary(copy);
}

TEST(Startup, OsLevelFollowsTheVersion) {
  // The level is mostly major * 100 + minor, so 3.51 gives 351. NT 4.0 gives 405, which tells it
  // from the 400 of Windows 4.0, and NT 6.1 gives 500, not 601.
  struct Row {
    DWORD major, minor, platform;
    WORD level;
  } rows[] = {
      {4, 0, VER_PLATFORM_WIN32_WINDOWS, 400},  {4, 0, VER_PLATFORM_WIN32_NT, 405},
      {4, 10, VER_PLATFORM_WIN32_WINDOWS, 410}, {5, 0, VER_PLATFORM_WIN32_NT, 500},
      {6, 1, VER_PLATFORM_WIN32_NT, 500},       {3, 51, VER_PLATFORM_WIN32_NT, 351},
      {3, 50, VER_PLATFORM_WIN32_NT, 350},      {3, 10, VER_PLATFORM_WIN32_NT, 310},
  };
  for (const Row& r : rows) {
    ZunTestSetVersion(r.major, r.minor, 1000, r.platform, "", 1, 0);
    // The level is worked out on attaching, so each version needs a fresh detach and attach.
    MdwDetach();
    ASSERT_TRUE(MdwAttach(GetModuleHandleA(nullptr)));
    EXPECT_EQ(MdwState().osLevel, r.level) << r.major << "." << r.minor;
  }
  // The reset comes before the last attach; otherwise the state left to later tests would keep the
  // level of the last row, 310.
  ZunTestResetVersion();
  MdwDetach();
  ASSERT_TRUE(MdwAttach(GetModuleHandleA(nullptr)));
  md10_test::EngineEnvironment::installRecorders();
  EXPECT_EQ(MdwState().osLevel, 500);  // the layer's NT 5.1
}

TEST(Startup, DoubleSpaceByCodeKind) {
  WCT session{};
  // Both values are the ideographic space: U+3000 in Unicode, 0x8140 in Shift-JIS. The second call
  // must replace what the first one stored.
  session.codeKind = MD_CODE_KIND_UNICODE;
  EXPECT_EQ(MdwSetDoubleSpace(&session)->doubleSpace, 0x3000);
  session.codeKind = 0;
  EXPECT_EQ(MdwSetDoubleSpace(&session)->doubleSpace, 0x8140);  // the Japanese record's space
}

TEST(Startup, ClassAndJudgeNamesFromTheFileName) {
  // The class base is the file name without folder and extension, cut to 14 characters before the
  // digit. The judge name keeps the full length and puts SD in place of the seventh and eighth
  // characters, so Q9TVMD10 becomes Q9TVMDSD. The shorter names AB and NODOT give an empty judge
  // name, and the dot in the folder a.b does not count as an extension.
  struct Case {
    const char* file;
    const char* firstClass;
    const char* judge;
  } cases[] = {
      {"C:\\ZUN\\BIN\\Q9TVMD10.DLL", "Q9TVMD101", "Q9TVMDSD.DLL"},
      {"Q9TVMD10.DLL", "Q9TVMD101", "Q9TVMDSD.DLL"},
      {"Z:\\x\\ABCDEFGHIJKLMNOPQRS.DLL", "ABCDEFGHIJKLMN1", "ABCDEFSDIJKLMNOPQRS.DLL"},
      {"C:\\a.b\\NODOT", "NODOT1", ""},
      {"C:\\AB.DLL", "AB1", ""},
  };
  for (const Case& c : cases) {
    MdwEngine engine{};
    MdwBuildClassNames(c.file, engine);
    EXPECT_STREQ(engine.classNames[0], c.firstClass) << c.file;
    // The digit is the last character: for "Q9TVMD101", nine long, index 8 of the fourth name
    // holds '4'.
    EXPECT_EQ(engine.classNames[3][std::strlen(c.firstClass) - 1], '4');
    std::u16string wide(engine.classNamesWide[1]);
    // The second wide name is derived from the first narrow one: "Q9TVMD101" becomes "Q9TVMD102W".
    std::string expected = std::string(c.firstClass);
    expected.back() = '2';
    expected += 'W';
    EXPECT_EQ(wide, std::u16string(expected.begin(), expected.end())) << c.file;
    char judge[MAX_PATH];
    MdwJudgeLibraryName(c.file, judge, sizeof judge);
    EXPECT_STREQ(judge, c.judge) << c.file;
  }
}

}  // namespace
