// Module contexts, the binding of the file and URL access library, module
// names by kind and edition, and the editions of copies of the library
// under other editions' file names.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "q9tvmp12/q9tvmp12.h"
#include "text_support.h"

namespace {

// Opens and closes module contexts and checks what an open binds, which names and texts it yields,
// and how it fails. The same library is also loaded from copies under other file names, since it
// takes its edition from the prefix of its own name. That edition selects the module names, and
// one of these names is the URL access library an open has to load. A context must be closed
// before a test can expect that library to be gone. Failure and sleep settings and the module path
// outlive a test unless they are reset.
const std::string kEditions = ZUN_TEST_OUT_DIR "/mp12_editions/";
// Used as the module path in the binding test. The j9mrura0 found here has every entry an open
// looks for.
const std::string kFakeUrl = ZUN_TEST_OUT_DIR "/mp12_modules/Mp12FakeUrl";
// The same, but its library lacks one entry, so an open that uses it has to fail.
const std::string kFakeUrlPartial = ZUN_TEST_OUT_DIR "/mp12_modules/Mp12FakeUrlPartial";

// Nothing compares F with the real signature, so each use has to spell it correctly. An unknown
// name or ordinal gives a null pointer, which must be ruled out before a call. The step through
// void* lets one function type be turned into another without a compiler warning.
template <class F>
F entry(HMODULE module, const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// Asking for the handle does not raise the module's load count, so this check cannot itself keep a
// library loaded.
bool isLoaded(const char* name) { return GetModuleHandleA(name) != nullptr; }

// The tests open their own contexts, because some of them need the open to fail.
class ModuleContext : public ::testing::Test {
 protected:
  // The pointer is null when a test expected no context or has already closed its own.
  void TearDown() override {
    if (context_) ExMpModClose(context_);
  }
  EXMPTBL* context_ = nullptr;
  // Starts at a value no test expects, so an error code found here later was put there by a call.
  DWORD error_ = 0xDEAD;
};

TEST_F(ModuleContext, OpenBindsTheNineEntriesOfTheUrlLibrary) {
  context_ = ExMpModOpen(&error_);
  ASSERT_NE(context_, nullptr) << error_;
  EXPECT_STREQ(context_->tag, "EXMPTBL");
  EXPECT_EQ(context_->workAreaSize, 8192u);
  EXPECT_NE(context_->privateHeap, nullptr);
  EXPECT_EQ(context_->currentDoubleWidthTable, context_->commonDoubleWidthTable);
  EXPECT_EQ(context_->tableCapacity, 1u);
  const ExMpUrlBinding* b = context_->urlBinding;
  ASSERT_NE(b, nullptr);
  // The handle has to be asked for while the context is open, because the close unloads the
  // library.
  HMODULE ura = GetModuleHandleA("q9tvura0.dll");
  ASSERT_EQ(b->library, ura);
  const struct {
    const void* bound;
    const char* name;
  } entries[] = {
      {reinterpret_cast<const void*>(b->createFile), "UraCreateFile"},
      {reinterpret_cast<const void*>(b->writeFile), "UraWriteFile"},
      {reinterpret_cast<const void*>(b->readFile), "UraReadFile"},
      {reinterpret_cast<const void*>(b->closeHandle), "UraCloseHandle"},
      {reinterpret_cast<const void*>(b->setFilePointer), "UraSetFilePointer"},
      {reinterpret_cast<const void*>(b->deleteFile), "UraDeleteFile"},
      {reinterpret_cast<const void*>(b->getFileSize), "UraGetFileSize"},
      {reinterpret_cast<const void*>(b->searchPath), "UraSearchPath"},
      {reinterpret_cast<const void*>(b->createFileAsFile), "UraCreateFileAsFile"},
  };
  for (const auto& e : entries) {
    EXPECT_NE(e.bound, nullptr) << e.name;
    // Each pointer is compared with the export of its own name. A check for null alone would not
    // notice two entries bound in each other's place, such as read and write.
    EXPECT_EQ(e.bound, reinterpret_cast<const void*>(GetProcAddress(ura, e.name))) << e.name;
  }
  ExMpModClose(context_);
  // Keeps TearDown from closing the same context a second time.
  context_ = nullptr;
  // Holds because this context had the only load of the library. A second context open at this
  // point would keep it in memory and fail the check.
  EXPECT_FALSE(isLoaded("q9tvura0"));
}

// The names come from the library's own string resources, in language 1041.
TEST_F(ModuleContext, StringResourcesNameTheBoundEntries) {
  HMODULE self = GetModuleHandleA("Q9TVMP12");
  ASSERT_NE(self, nullptr);
  // The numbers do not follow the order of the binding's fields, and 7 is left out. Renumbering
  // them to close the gap would make lookups by number find the wrong entry name.
  const struct {
    UINT id;
    const char* text;
  } resources[] = {{1, "UraCreateFile"},     {2, "UraReadFile"},    {3, "UraCloseHandle"},
                   {4, "UraSetFilePointer"}, {5, "UraGetFileSize"}, {6, "UraSearchPath"},
                   {8, "UraWriteFile"},      {9, "UraDeleteFile"},  {10, "UraCreateFileAsFile"}};
  for (const auto& r : resources) {
    char text[32] = "";
    EXPECT_GT(LoadStringA(self, r.id, text, sizeof text), 0) << r.id;
    EXPECT_STREQ(text, r.text);
  }
  char none[32] = "";
  // LoadString returns 0 for a number that has no text.
  EXPECT_EQ(LoadStringA(self, 7, none, sizeof none), 0);
}

TEST_F(ModuleContext, CountryTextsOfJapan) {
  context_ = ExMpModOpen(&error_);
  ASSERT_NE(context_, nullptr);
  EXPECT_EQ(std::string(context_->doubleSpace), cp932("　"));
  EXPECT_EQ(std::string(ExMpEnvGetWindowTitle(context_)), cp932("帳票印刷"));
  EXPECT_EQ(std::string(ExMpEnvGetPrinting(context_)), cp932("印刷中"));
  EXPECT_EQ(std::string(ExMpEnvGetCancelButton(context_)), cp932("取消"));
  EXPECT_EQ(std::string(ExMpEnvGetMinchoFont(context_)), cp932("ＭＳ 明朝"));
  EXPECT_EQ(std::string(ExMpEnvGetGothicFont(context_)), cp932("ＭＳ ゴシック"));
  const BYTE ucs2[4] = {0x00, 0x30, 0, 0};
  // Compared as bytes because the first one is zero, at which a string comparison would stop at
  // once. The four bytes also cover the two zeros that end the text.
  EXPECT_EQ(std::memcmp(context_->ucs2DoubleSpace, ucs2, 4), 0);
  const BYTE systemBlank[4] = {0xFF, 0x01, 0x81, 0x40};
  EXPECT_EQ(std::memcmp(context_->systemBlankEscape, systemBlank, 4), 0);
  const BYTE extendedBlank[4] = {0xFF, 0x23, 0xFF, 0x30};
  EXPECT_EQ(std::memcmp(context_->extendedBlankEscape, extendedBlank, 4), 0);
}

TEST_F(ModuleContext, SmallFieldsAndUrlOptions) {
  context_ = ExMpModOpen(&error_);
  ASSERT_NE(context_, nullptr);
  EXPECT_EQ(ExMpModSetAPICode(context_, 1), 1);
  EXPECT_EQ(ExMpModGetAPICode(context_), 1);
  EXPECT_EQ(ExMpModGetWorkBuff(context_), context_->workBuffer);
  ExMpModSetWndHandle(context_, reinterpret_cast<HWND>(0x1234));  // no options stored: nothing to write
  UraUrlOptions options{};
  // The call returns the pointer it was given, and the context keeps that address. The window
  // handle set below therefore shows up in the caller's own structure.
  EXPECT_EQ(ExMpModSetUrapara(context_, &options), &options);
  EXPECT_EQ(ExMpModGetUrapara(context_), &options);
  ExMpModSetWndHandle(context_, reinterpret_cast<HWND>(0x1234));
  EXPECT_EQ(options.ProgressWindow, reinterpret_cast<HWND>(0x1234));
  // The options are a local variable and end with the test, while the context lives until
  // TearDown, so the pointer is taken out first.
  EXPECT_EQ(ExMpModSetUrapara(context_, nullptr), nullptr);
}

TEST_F(ModuleContext, OpenFailsWhenTheUrlLibraryCannotBeLoaded) {
  // Makes the next call of LoadLibraryA fail with this error. The open has to hand the same code
  // on unchanged.
  ZunTestFailCall("LoadLibraryA", 1, ERROR_MOD_NOT_FOUND);
  EXPECT_EQ(ExMpModOpen(&error_), nullptr);
  EXPECT_EQ(error_, static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
  EXPECT_FALSE(isLoaded("q9tvura0"));
  ZunTestClearFailures();
}

// The heap wrapper repeats a creation that failed for lack of memory; any
// other failure ends the open.
TEST_F(ModuleContext, OpenFailsWithoutItsHeap) {
  // The repeated creation normally waits between its attempts; a scale of 0 takes the waiting out.
  ZunTestSetSleepScale(0);
  ZunTestFailCall("HeapCreate", 1, ERROR_NOT_ENOUGH_MEMORY);
  context_ = ExMpModOpen(&error_);
  EXPECT_NE(context_, nullptr);
  // The first context stays open during this failing open and is closed by TearDown. The result is
  // not stored in context_, which would lose the first one.
  ZunTestFailCall("HeapCreate", 1, ERROR_ACCESS_DENIED);
  EXPECT_EQ(ExMpModOpen(&error_), nullptr);
  EXPECT_EQ(error_, static_cast<DWORD>(ERROR_ACCESS_DENIED));
  ZunTestClearFailures();
  // These settings belong to the process, and this fixture does not reset them, so the test puts
  // them back itself.
  ZunTestSetSleepScale(1);
}

// This library, loaded from the module folder, is edition 13.
TEST(ModuleNames, EveryKindOfEditionThirteen) {
  DWORD error = 0;
  EXMPTBL* context = ExMpModOpen(&error);
  ASSERT_NE(context, nullptr);
  EXPECT_EQ(ExMpModGetType(context), 13);
  EXPECT_EQ(context->edition, 13);
  EXPECT_EQ(ExMpModGetExecProductID(), 13);
  ASSERT_NE(ExMpModGetEventSrcName(), nullptr);
  // Edition 13 has an event source name that is empty. That differs from null, which is the answer
  // of a library without an edition.
  EXPECT_STREQ(ExMpModGetEventSrcName(), "");
  // The position in the table is the kind. Kinds without a module keep their place with an empty
  // text, because leaving one out would shift every later kind to a wrong name.
  const char* expected[EXMP_MODULE_KINDS] = {"q9tvmp10.dll",
                                             "q9tvmp01.dll",
                                             "q9tvmp11.dll",
                                             "q9tvmpri.exe",
                                             "q9tvmp12.dll",
                                             "q9tvmplg.dll",
                                             "q9tvole2.dll",
                                             "q9tvmdex.exe",
                                             "q9tvmmda.dll",
                                             "",
                                             "",
                                             "",
                                             "",
                                             "q9tvmd12.dll",
                                             "q9tvm000.dll",
                                             "q9tvsmda.dll",
                                             "q9tvura0.dll",
                                             "q9tvolod.dll",
                                             "q9tvovl0.dll",
                                             "q9tvovl1.dll",
                                             "q9tvbcod.dll",
                                             "q9tvpbar.dll",
                                             "q9tvmasp.dll",
                                             "j9mricnv.dll",
                                             "j9rnicnv.dll",
                                             "j9nfdsp.dll",
                                             "j9hulovl.dll",
                                             "kvgwgn2x.dll",
                                             "l2pkilib.dll",
                                             "l2pgglmp.dll",
                                             "Hxocrb10.ttf",
                                             "",
                                             "",
                                             "",
                                             "j9ybpdfinitf.dll",
                                             "j9ybgraf2pdf.dll",
                                             "q9tvmprc.dll",
                                             "q9tvprvw.exe",
                                             "q9tvmcnv.dll"};
  for (int kind = 0; kind < EXMP_MODULE_KINDS; ++kind) {
    LPCSTR name = ExMpModGetName(context, kind);
    ASSERT_NE(name, nullptr) << kind;
    EXPECT_STREQ(name, expected[kind]) << kind;
  }
  // Kinds run from 0 to 38, so 39 is the first one past the table. Both ends give null, while an
  // unused kind inside the range gives "".
  EXPECT_EQ(ExMpModGetName(context, 39), nullptr);
  EXPECT_EQ(ExMpModGetName(context, -1), nullptr);
  ExMpModClose(context);
}

// Every kind whose deliverable this build makes loads that deliverable under
// the table's name; as deliverables arrive, this demands their alias links.
TEST(ModuleNames, LoadingByKindFindsTheDeliverables) {
  // The table's name and the deliverable's name can differ: kind 17 is q9tvolod.dll in the table
  // but is built as J9MROLOD, and kind 21 is q9tvpbar.dll but J9MRPBAR. Such a kind loads only if
  // an alias leads from one name to the other.
  const struct {
    int kind;
    const char* deliverable;
  } kinds[] = {
      {0, "Q9TVMP10"},  {1, "Q9TVMP01"},  {4, "Q9TVMP12"},  {5, "Q9TVMPLG"},  {13, "Q9TVMD12"},
      {15, "Q9TVSMDA"}, {16, "q9tvura0"}, {17, "J9MROLOD"}, {19, "Q9TVOVL1"}, {20, "Q9TVBCOD"},
      {21, "J9MRPBAR"}, {23, "Q9TVICNV"}, {38, "q9tvmcnv"},
  };
  DWORD error = 0;
  EXMPTBL* context = ExMpModOpen(&error);
  ASSERT_NE(context, nullptr);
  int found = 0;
  for (const auto& k : kinds) {
    struct stat st;
    // A deliverable that has not been built is passed over, so the test also runs on a partial
    // build.
    if (stat((std::string(ZUN_TEST_BIN_DIR "/") + k.deliverable + ".so").c_str(), &st) != 0) continue;
    ++found;
    SCOPED_TRACE(k.deliverable);
    HMODULE module = ExMpModLoad(ExMpModGetName(context, k.kind), &error);
    ASSERT_NE(module, nullptr) << error;
    // The deliverable itself, not a second copy: the same module as its own name gives.
    HMODULE byOwnName = GetModuleHandleA(k.deliverable);
    // A second copy would load without an error too, but under a handle of its own and with its
    // own separate data.
    EXPECT_EQ(byOwnName, module);
    ExMpModUnload(module);
  }
  // Without this the test would pass with nothing checked if the folder were wrong and every row
  // were passed over.
  EXPECT_GE(found, 3);
  ExMpModClose(context);
}

// Copies of this library under the file names of other editions.
class Editions : public ::testing::Test {
 protected:
  // The path variable would otherwise steer later tests to another folder. Each entry in the list
  // stands for one successful load and is freed once.
  void TearDown() override {
    unsetenv("ZUN_MODULE_PATH");
    for (HMODULE m : loaded_) FreeLibrary(m);
  }
  // The full path makes sure that the copy with this file name is loaded. The handle is recorded
  // at every load, even of a file that is already in memory, because each load needs its own
  // release. EXPECT is used because ASSERT cannot stand in a function that returns a value.
  HMODULE loadCopy(const char* fileName) {
    HMODULE m = LoadLibraryA((kEditions + fileName).c_str());
    EXPECT_NE(m, nullptr) << fileName << " " << GetLastError();
    if (m) loaded_.push_back(m);
    return m;
  }
  std::vector<HMODULE> loaded_;
};

TEST_F(Editions, EditionFromTheFileNamePrefix) {
  // The third edition has its own number but shares these three library names with the first. A
  // change to the first edition's names therefore needs a look at the third.
  const struct {
    const char* file;
    int edition;
    const char* eventSource;
    const char* urlLibrary;
    const char* country;
    const char* printEngine;
  } cases[] = {
      {"j9mrmp12.so", 1, "Dolm", "j9mrura0.dll", "j9mrmd12.dll", "j9mrmp10.dll"},
      {"L2ZYCP12.so", 2, "", "l2zycur0.dll", "l2zycpd2.dll", "L2zycpmp.dll"},
      {"l2xtmp12.so", 3, "", "j9mrura0.dll", "j9mrmd12.dll", "j9mrmp10.dll"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    HMODULE copy = loadCopy(c.file);
    ASSERT_NE(copy, nullptr);
    // The copy must be a module of its own. If it were the library already in memory, its edition
    // would be 13 and the rows would test nothing new.
    ASSERT_NE(copy, GetModuleHandleA("Q9TVMP12"));
    // The functions are fetched by ordinal here, which pins the numbers as well as the behaviour.
    auto productId = entry<int (*)()>(copy, MAKEINTRESOURCE(1287));
    auto eventSource = entry<LPCSTR (*)()>(copy, MAKEINTRESOURCE(1284));
    auto getName = entry<LPCSTR (*)(EXMPTBL*, int)>(copy, MAKEINTRESOURCE(1224));
    auto getType = entry<int (*)(EXMPTBL*)>(copy, MAKEINTRESOURCE(1266));
    ASSERT_TRUE(productId && eventSource && getName && getType);
    EXPECT_EQ(productId(), c.edition);
    EXPECT_STREQ(eventSource(), c.eventSource);
    // A zeroed structure is enough, since names and edition depend on the module's file name and
    // not on an open. No URL access library has to be present for these editions.
    EXMPTBL context{};
    EXPECT_STREQ(getName(&context, EXMP_KIND_URL_ACCESS), c.urlLibrary);
    EXPECT_STREQ(getName(&context, EXMP_KIND_COUNTRY), c.country);
    EXPECT_STREQ(getName(&context, EXMP_KIND_PRINT_ENGINE), c.printEngine);
    EXPECT_EQ(getType(&context), c.edition);
    EXPECT_EQ(context.edition, c.edition);
  }
}

// The cells of the other editions that differ from "prefix + stem".
TEST_F(Editions, ExceptionCellsOfOtherEditions) {
  // An empty text marks a kind the edition does not have. Kind 20 shows why a prefix and a fixed
  // stem are not enough: it is l2zycbar.dll in one edition and j9njbcod.dll in another.
  const struct {
    const char* file;
    int kind;
    const char* name;
  } cases[] = {
      {"j9mrmp12.so", 9, "j9mrmlcp.dll"},
      {"j9mrmp12.so", 12, "dolmpenv.exe"},
      {"j9mrmp12.so", 23, "j9mricnv.dll"},
      {"j9mrmp12.so", 36, "j9mrmprc.dll"},
      {"j9mrmp12.so", 31, ""},
      {"L2ZYCP12.so", 1, ""},
      {"L2ZYCP12.so", 4, "L2zycp12.dll"},
      {"L2ZYCP12.so", 9, ""},
      {"L2ZYCP12.so", 20, "l2zycbar.dll"},
      {"L2ZYCP12.so", 22, "j9mrmasp.dll"},
      {"L2ZYCP12.so", 23, "j9mricnv.dll"},
      {"L2ZYCP12.so", 38, ""},
      {"l2xtmp12.so", 10, "l2xtcpfm.ocx"},
      {"l2xtmp12.so", 12, ""},
      {"l2xtmp12.so", 20, "j9njbcod.dll"},
      {"l2xtmp12.so", 21, "j9njpbar.dll"},
      {"l2xtmp12.so", 36, "l2xtmprc.dll"},
      {"l2xtmp12.so", 35, "j9ybgraf2pdf.dll"},
  };
  for (const auto& c : cases) {
    // Several rows name the same file, so it is loaded again for each of them and released as
    // often in TearDown.
    HMODULE copy = loadCopy(c.file);
    ASSERT_NE(copy, nullptr);
    auto getName = entry<LPCSTR (*)(EXMPTBL*, int)>(copy, MAKEINTRESOURCE(1224));
    EXMPTBL context{};
    EXPECT_STREQ(getName(&context, c.kind), c.name) << c.file << " kind " << c.kind;
  }
}

TEST_F(Editions, NoPrefixGivesNoEdition) {
  HMODULE copy = loadCopy("zzzzmp12.so");
  ASSERT_NE(copy, nullptr);
  auto getName = entry<LPCSTR (*)(EXMPTBL*, int)>(copy, "ExMpModGetName");
  auto eventSource = entry<LPCSTR (*)()>(copy, "ExMpModGetEventSrcName");
  EXMPTBL context{};
  // Kind 0 has a name in every edition tested above, so the null comes from the file name having
  // no known prefix and not from the kind.
  EXPECT_EQ(getName(&context, 0), nullptr);
  EXPECT_EQ(context.edition, 0);
  EXPECT_EQ(eventSource(), nullptr);
  auto open = entry<EXMPTBL* (*)(LPDWORD)>(copy, "ExMpModOpen");
  DWORD error = 0;
  // Without an edition there is no name for the URL access library, so the open ends with the
  // error of a module that was not found.
  EXPECT_EQ(open(&error), nullptr);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

// The first edition loads its file and URL access library as "j9mrura0":
// a stand-in with every entry binds, one lacking UraCreateFileAsFile is
// refused and nothing of it stays loaded.
TEST_F(Editions, BindingRefusesALibraryLackingAnEntry) {
  HMODULE copy = loadCopy("j9mrmp12.so");
  ASSERT_NE(copy, nullptr);
  auto open = entry<EXMPTBL* (*)(LPDWORD)>(copy, MAKEINTRESOURCE(100));
  auto close = entry<int (*)(EXMPTBL*)>(copy, MAKEINTRESOURCE(101));
  ASSERT_TRUE(open && close);
  DWORD error = 0;
  // Set before the open, because the open is what loads the library and looks along this path.
  setenv("ZUN_MODULE_PATH", kFakeUrl.c_str(), 1);
  EXMPTBL* context = open(&error);
  ASSERT_NE(context, nullptr) << error;
  EXPECT_NE(context->urlBinding->createFileAsFile, nullptr);
  EXPECT_TRUE(isLoaded("j9mrura0"));
  close(context);
  // This also prepares the second half: were the complete library still in memory, an open could
  // get that one instead of the one in the new folder.
  EXPECT_FALSE(isLoaded("j9mrura0"));

  setenv("ZUN_MODULE_PATH", kFakeUrlPartial.c_str(), 1);
  // Reset so that the code checked below can only come from this open.
  error = 0;
  EXPECT_EQ(open(&error), nullptr);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
  // The library had already been loaded when the lookup of its entry failed, so the failing open
  // has to unload it again.
  EXPECT_FALSE(isLoaded("j9mrura0"));
}

}  // namespace
