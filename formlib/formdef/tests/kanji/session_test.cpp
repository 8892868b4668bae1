// The conversion session over a fake outside conversion library (on
// ZUN_MODULE_PATH) and over the code conversion front end.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "fake_product.h"
#include "kanji/kanji.h"
#include "w32base/w32base.h"

namespace {

using Routine = LONG (*)(const BYTE*, DWORD, BYTE*, DWORD, DWORD*, WORD, BYTE, const char*, const char*, BYTE,
                         miconv_session*);

template <typename T>
T entry(HMODULE m, const char* name) {
  // Passing through void* avoids the compiler's warning about casts between unlike function types.
  // The result is null when the name is not exported.
  return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(m, name)));
}

void setInstallFolder(const char* folder) {
  HKEY key = nullptr;
  // Opens the key if it exists already. An ASSERT in a helper leaves only the helper, so the
  // calling test would go on.
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Halvex\\KORVEN\\Korven", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // The length of a REG_SZ value includes the terminating zero, hence the + 1.
  ASSERT_EQ(RegSetValueExA(key, "insdir", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder),
                           static_cast<DWORD>(std::strlen(folder) + 1)),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

// The product's install folder value goes with each test.
void removeInstallFolder() {
  HKEY key = nullptr;
  // A missing key is no failure: SetUp calls this before any test has created it.
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Halvex\\KORVEN\\Korven", 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
    return;
  RegDeleteValueA(key, "insdir");
  RegCloseKey(key);
}

// A session whose outside product is the fake library of folder. Each test
// starts without a product: no install folder and the module path the
// program was given.
class Session : public testing::Test {
 protected:
  void SetUp() override {
    const char* path = std::getenv("ZUN_MODULE_PATH");
    // Copies the text, because a later setenv may invalidate the pointer from getenv. An empty
    // optional records that the variable was not set at all.
    modulePath_ = path ? std::optional<std::string>(path) : std::nullopt;
    removeInstallFolder();
  }
  void useProduct(const char* folder = FORMDEF_FAKE_PRODUCT_DIR) {
    setenv("ZUN_MODULE_PATH", folder, 1);
    setInstallFolder("C:\\KORVEN\\");
    // Loading a module twice gives the same instance, so the log read here is the one that the
    // session's calls write to. The path must be set first.
    module_ = LoadLibraryA("J9RNICNV");
    ASSERT_NE(module_, nullptr);
    auto logOf = entry<FakeProductLogFn>(module_, "fake_product_log");
    ASSERT_NE(logOf, nullptr);
    // Points into the library's own static data, so it is valid only while module_ is held. The
    // log is cleared next, as an earlier test may have left counts in it.
    log_ = logOf();
    *log_ = {};
  }
  void TearDown() override {
    // Closes the session's descriptors through the library, so it comes before the test gives up
    // its own hold on that library.
    miconv_relase(&s_);
    if (module_) FreeLibrary(module_);
    removeInstallFolder();
    if (modulePath_)
      setenv("ZUN_MODULE_PATH", modulePath_->c_str(), 1);
    else
      unsetenv("ZUN_MODULE_PATH");
  }

  // Runs routine in mode with the standard substitutes.
  std::string convert(Routine f, const std::string& in, BYTE form, BYTE mode, LONG* rc, WORD selector = 1,
                      DWORD size = 32) {
    // size must not exceed these 64 bytes; the default of 32 leaves room to spare.
    BYTE out[64] = {};
    DWORD produced = 0;
    *rc = f(reinterpret_cast<const BYTE*>(in.data()), static_cast<DWORD>(in.size()), out, size, &produced, selector,
            form, "?", "\x81\x48", mode, &s_);
    // Returns the bytes produced even when rc reports a failure, since several tests check what
    // was kept.
    return std::string(reinterpret_cast<char*>(out), produced);
  }
  std::string input() const { return std::string(reinterpret_cast<const char*>(log_->input), log_->inputLength); }

  // An all-zero block is the state of a session that has not bound anything yet.
  miconv_session s_{};
  HMODULE module_ = nullptr;
  FakeProductLog* log_ = nullptr;
  std::optional<std::string> modulePath_;
};

TEST_F(Session, ModeTwoLeavesTheSessionUntouched) {
  BYTE out[8];
  DWORD n = 0;
  EXPECT_EQ(miconv_exec(reinterpret_cast<const BYTE*>("\xC1"), 1, out, 8, &n, 1, 1, "?", "", 2, KANJI_VUD_TO_SJIS, &s_),
            4);
  // Mode 2 gives 4 here as well, whereas routines such as ebvudtosjis convert with the built-in
  // tables in that mode.
  EXPECT_EQ(EbvudToUCS2(reinterpret_cast<const BYTE*>("\xC1"), 1, out, 8, &n, 1, 1, "?", "", 2, 0, &s_), 4);
  const miconv_session zero{};
  // Compares the entire block, so even a recorded bind attempt would be noticed.
  EXPECT_EQ(std::memcmp(&s_, &zero, sizeof(zero)), 0);
}

TEST_F(Session, WithoutTheInstallFolderModeZeroBindsNothingAndDoesNotAskAgain) {
  // The fake could be found on this path, so the missing install folder is the only thing that
  // prevents the binding.
  setenv("ZUN_MODULE_PATH", FORMDEF_FAKE_PRODUCT_DIR, 1);
  LONG rc = 0;
  // The built-in tables convert instead.
  EXPECT_EQ(convert(ebvudtosjis, "\xC1\xC2", 1, 0, &rc), "AB");
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(s_.bindfailed, 1);
  EXPECT_EQ(s_.bound, 0);
  // The product could be bound from here on, but bindfailed is already set in this session, so the
  // calls below still give -3.
  setInstallFolder("C:\\KORVEN\\");
  BYTE out[8];
  DWORD n = 0;
  EXPECT_EQ(miconv_exec(reinterpret_cast<const BYTE*>("\xC1"), 1, out, 8, &n, 1, 1, "?", "", 0, KANJI_VUD_TO_SJIS, &s_),
            -3);
  EXPECT_EQ(convert(ebvudtosjis, "\xC1", 1, 1, &rc), "");
  EXPECT_EQ(rc, -3);  // mode 1: the session's result is final
}

TEST_F(Session, BindsTheOutsideProductAndOpensEachKindOnce) {
  useProduct();
  LONG rc = 0;
  // The built-in tables would give "AB"; unchanged bytes prove that the library did the work.
  EXPECT_EQ(convert(ebvudtosjis, "\xC1\xC2", 1, 0, &rc), "\xC1\xC2");  // the fake copies
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(s_.bound, 1);
  // The install folder value with the library's file name appended.
  EXPECT_STREQ(s_.folder, "C:\\KORVEN\\J9RNICNV.DLL");
  EXPECT_STREQ(log_->target, "sjis");
  EXPECT_STREQ(log_->source, "vudkana");
  // The substitutes and the modes written into the extension block.
  EXPECT_EQ(log_->sbsubst, '?');
  EXPECT_EQ(log_->sbmode, 2);
  EXPECT_EQ(log_->dbsubst[0], 0x81);
  EXPECT_EQ(log_->dbsubst[1], 0x48);
  EXPECT_EQ(log_->substmode, 5);
  EXPECT_EQ(log_->specmode, 3);
  // Kind 6 keeps its descriptor whatever the selector; kind 5 reopens on a new one.
  convert(ebvudtosjis, "\xC1", 1, 0, &rc, 2);
  // The second call used the open descriptor again: it was reset once and had the extension block
  // attached a second time.
  EXPECT_EQ(log_->opens, 1);
  EXPECT_EQ(log_->resets, 1);
  EXPECT_EQ(log_->attaches, 2);
  convert(sjistoebvud, "A", 1, 0, &rc, 1);
  EXPECT_STREQ(log_->target, "vudkana");
  convert(sjistoebvud, "A", 1, 0, &rc, 2);
  // Three opens are one for kind 6 and two for kind 5, whose change from selector 1 to 2 closed
  // the first descriptor.
  EXPECT_EQ(log_->opens, 3);
  EXPECT_EQ(log_->closes, 1);
  EXPECT_STREQ(log_->target, "vudascii");
  miconv_relase(&s_);
  // Two descriptors were still open, so the count goes from 1 to 3.
  EXPECT_EQ(log_->closes, 3);
  const miconv_session released{};
  EXPECT_EQ(s_.bound, 0);
  EXPECT_EQ(std::memcmp(s_.descriptors, released.descriptors, sizeof(released.descriptors)), 0);
  EXPECT_EQ(s_.work1, nullptr);
  EXPECT_STREQ(s_.folder, "C:\\KORVEN\\J9RNICNV.DLL");  // kept, as the bind-failed flag is
}

TEST_F(Session, DoubleByteTextReachesTheLibraryAsOneRun) {
  useProduct();
  LONG rc = 0;
  // Form 2 text has no shift codes of its own, so the routine puts 0x28 and 0x29 around it before
  // the library sees it. The mixed text below already has them and is passed on unchanged.
  convert(ebvudtosjis, "\xB0\xA1", 2, 0, &rc);
  EXPECT_EQ(input(), "\x28\xB0\xA1\x29");
  convert(ebvudtosjis, "\x28\xB0\xA1\x29", 3, 0, &rc);
  EXPECT_EQ(input(), "\x28\xB0\xA1\x29");
  // A leading shift code of Shift-JIS to VUD output in compact form is dropped
  // unless the text is mixed.
  EXPECT_EQ(convert(sjistoebvud,
                    "\x28"
                    "AB",
                    2, 0, &rc),
            "AB");
  // The literal is split after \x28 because A and B are hex digits and would be read as part of
  // the escape.
  EXPECT_EQ(convert(sjistoebvud,
                    "\x28"
                    "AB",
                    3, 0, &rc),
            "\x28"
            "AB");
  EXPECT_EQ(convert(sjistoebvud,
                    "\x28"
                    "AB",
                    2 | 0x10, 0, &rc),
            "\x28"
            "AB");
}

TEST_F(Session, LittleEndianUcs2IsSwappedAndGetsItsSubstituteSwapped) {
  useProduct();
  BYTE out[8];
  DWORD n = 0;
  // The fake copies 00 41 00 42, and the routine exchanges the bytes of each pair to give 41 00 42
  // 00.
  ASSERT_EQ(EbvudToUCS2(reinterpret_cast<const BYTE*>("\x00"
                                                      "A\x00"
                                                      "B"),
                        4, out, 8, &n, 1, 1, "?", "\x30\x3F", 0, 1, &s_),
            0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), std::string("A\x00"
                                                                      "B\x00",
                                                                      4));
  // The library is asked for plain UCS2; the swap is made afterwards, on its output.
  EXPECT_STREQ(log_->target, "UCS2");
  ASSERT_EQ(EbvudToUCS2(reinterpret_cast<const BYTE*>("\x30\x3F"), 2, out, 8, &n, 1, 1, "?", "\x30\x3F", 0, 1, &s_), 0);
  // The caller gives the substitute in the order wanted in the output. Since all output is
  // swapped, the library must receive it reversed, so that 30 3F comes out as 30 3F.
  EXPECT_EQ(log_->dbsubst[0], 0x3F);
  EXPECT_EQ(log_->dbsubst[1], 0x30);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), "\x3F\x30");
}

TEST_F(Session, LibraryErrorsAndTheMarkerRetry) {
  useProduct();
  LONG rc = 0;
  // A marker pair met by the library: flag bit 1, conversion mode 2, continued.
  EXPECT_EQ(convert(ebvudtosjis,
                    "AB\x30\xC0"
                    "CD",
                    1, 1, &rc),
            "ABCD");
  // "AB" was written before the marker stopped the library, and "CD" follows without "AB" being
  // repeated.
  EXPECT_EQ(rc, 2);
  EXPECT_EQ(log_->specmode, 2);
  EXPECT_EQ(convert(ebvudtosjis, "A\xFD", 1, 1, &rc), "A?");
  EXPECT_EQ(rc, 1);  // the library reported a substitution
  EXPECT_EQ(convert(ebvudtosjis,
                    "A\xFF"
                    "B",
                    1, 1, &rc),
            "A");
  // The fake reports error 50 for 0xFF, which the session turns into -2. The "B" behind it is
  // never reached.
  EXPECT_EQ(rc, -2);  // no mapping: what came before is kept
  EXPECT_EQ(convert(ebvudtosjis, "A\xFE", 1, 1, &rc), "A");
  // Error 42, an invalid byte, becomes -1 instead.
  EXPECT_EQ(rc, -1);
  EXPECT_EQ(convert(ebvudtosjis, "ABCDEF", 1, 1, &rc, 1, 4), "ABCD");
  EXPECT_EQ(rc, -1);  // longer than the destination
  // Mode 0 converts again with the built-in tables: 0xFF of EBCDIC kana has no mapping.
  EXPECT_EQ(convert(ebvudtosjis, "\xC1\xFF", 1, 0, &rc), "A?");
  // The "A" shows that the second pass started from the beginning: the fake would have left 0xC1
  // there. The result is that of the built-in pass, 1 for a substitution.
  EXPECT_EQ(rc, 1);
  // Kind 2 output too long is refused, never written beyond the destination.
  BYTE out[6] = {0, 0, 0, 0xEE, 0xEE, 0xEE};
  DWORD n = 0;
  EXPECT_EQ(miconv_exec(reinterpret_cast<const BYTE*>("\xB0\xA1\xB0\xA1"), 4, out, 3, &n, 1, 2, "?", "\x81\x48", 1,
                        KANJI_EUC_TO_VUD, &s_),
            -1);
  // The count covers the three bytes that fitted, and the 0xEE behind them must still be there.
  EXPECT_EQ(n, 3u);
  EXPECT_EQ(out[3], 0xEE);
}

TEST_F(Session, FailedOpensAndAttaches) {
  useProduct();
  BYTE out[8];
  DWORD n = 0;
  log_->refuseOpen = 1;
  EXPECT_EQ(miconv_exec(reinterpret_cast<const BYTE*>("A"), 1, out, 8, &n, 1, 1, "?", "", 1, KANJI_VUD_TO_SJIS, &s_),
            -3);
  // The failed open leaves no descriptor behind, so the next call opens one afresh.
  EXPECT_EQ(s_.descriptors[KANJI_VUD_TO_SJIS], nullptr);
  log_->refuseOpen = 0;
  // The attach error number decides the result: 12 gives -4, like the failed allocation further
  // down, and 22 gives -3.
  log_->failAttach = 12;
  EXPECT_EQ(miconv_exec(reinterpret_cast<const BYTE*>("A"), 1, out, 8, &n, 1, 1, "?", "", 1, KANJI_VUD_TO_SJIS, &s_),
            -4);
  log_->failAttach = 22;
  EXPECT_EQ(miconv_exec(reinterpret_cast<const BYTE*>("A"), 1, out, 8, &n, 1, 1, "?", "", 1, KANJI_VUD_TO_SJIS, &s_),
            -3);
  log_->failAttach = 0;
  // miconv_exec refuses the two ANSI kinds, which ansitoucs2 converts, as well as numbers outside
  // the list of kinds.
  for (int kind : {int{KANJI_ANSI_TO_UCS2}, int{KANJI_ANSI_TO_UCS2LE}, 0, 16})
    EXPECT_EQ(miconv_exec(reinterpret_cast<const BYTE*>("A"), 1, out, 8, &n, 1, 1, "?", "", 1, kind, &s_), -3);
  // A failed work buffer allocation gives -4; the next call allocates again.
  miconv_relase(&s_);
  // The release just before dropped the work buffers, so the next conversion has to allocate and
  // meets the forced failure.
  ZunTestFailCall("HeapAlloc", 1, ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_EQ(miconv_exec(reinterpret_cast<const BYTE*>("A"), 1, out, 8, &n, 1, 1, "?", "", 1, KANJI_VUD_TO_SJIS, &s_),
            -4);
  EXPECT_EQ(miconv_exec(reinterpret_cast<const BYTE*>("A"), 1, out, 8, &n, 1, 1, "?", "", 1, KANJI_VUD_TO_SJIS, &s_),
            0);
}

TEST_F(Session, VudToJisThroughTheLibrary) {
  useProduct();
  const BYTE kanji[2] = {0x30, 0x21};  // the fake copies: the "JIS code" is the input
  WORD jis = 0;
  EXPECT_EQ(vudtojis(kanji, &jis, 1, &s_), 0);
  // The first byte of the library's answer is the high byte of the code.
  EXPECT_EQ(jis, 0x3021);
  EXPECT_STREQ(log_->target, "jiskana8");
  // The pair is sent with a shift code in front, so that the library reads it as double bytes.
  EXPECT_EQ(input(), "\x28\x30\x21");
  // The answer now starts with a three-byte escape, which must be skipped to reach the code. jis
  // is cleared so that the earlier value cannot pass for the new one.
  log_->jisEscape = 1;
  jis = 0;
  EXPECT_EQ(vudtojis(kanji, &jis, 1, &s_), 0);
  EXPECT_EQ(jis, 0x3021);
  const BYTE unmapped[2] = {0xFF, 0xA1};
  // A character without mapping gives 1 here, not the -2 that the text routines return for it.
  EXPECT_EQ(vudtojis(unmapped, &jis, 1, &s_), 1);
  const BYTE zero[2] = {0, 0};
  EXPECT_EQ(vudtojis(zero, &jis, 1, &s_), 0);
  EXPECT_EQ(jis, 0);
}

TEST_F(Session, ALibraryWithoutAllFiveEntriesIsNotBound) {
  useProduct(FORMDEF_FAKE_PARTIAL_DIR);
  LONG rc = 0;
  EXPECT_EQ(convert(ebvudtosjis, "\xC1", 1, 1, &rc), "");
  // The binding needs all of open, extension, convert, error and close. With one absent it counts
  // as failed, and no module handle is kept.
  EXPECT_EQ(rc, -3);
  EXPECT_EQ(s_.bindfailed, 1);
  EXPECT_EQ(s_.module, nullptr);
}

TEST_F(Session, ModeThreeBindsTheFrontEndWhenTheProductIsAbsent) {
  LONG rc = 0;
  // C1 is "A", and the run between 0x28 and 0x29 holds one kanji, B0 A1, which is 88 9F in
  // Shift-JIS.
  const std::string vud = "\xC1\x28\xB0\xA1\x29";
  EXPECT_EQ(convert(ebvudtosjis, vud, 3, 3, &rc), "A\x88\x9F");
  EXPECT_EQ(rc, 0);
  // The built-in tables would give the same text, so this and the descriptor show that the front
  // end converted it.
  EXPECT_EQ(s_.bound, 1);
  EXPECT_NE(s_.descriptors[KANJI_VUD_TO_SJIS], nullptr);
  // Double bytes only: the run's shift code that the front end writes is dropped.
  EXPECT_EQ(convert(sjistoebvud, "\x88\x9F", 2, 3, &rc), "\xB0\xA1");
  EXPECT_EQ(rc, 0);
}

TEST_F(Session, ReleaseOfAZeroOrKeptBlock) {
  EXPECT_EQ(miconv_relase(&s_), 0);
  EXPECT_EQ(miconv_relase(nullptr), 0);
  useProduct();
  LONG rc = 0;
  convert(ebvudtosjis, "A", 1, 1, &rc);
  // With keep set, release reports success but closes nothing and leaves the session bound.
  s_.keep = 1;
  EXPECT_EQ(miconv_relase(&s_), 0);
  EXPECT_EQ(log_->closes, 0);
  EXPECT_EQ(s_.bound, 1);
  // Lets the release in TearDown close the descriptor while the library is still loaded.
  s_.keep = 0;
}

TEST(KanjiExports, TheLibraryExportsTheTextRoutines) {
  HMODULE m = LoadLibraryA("Q9TVSMDA");
  ASSERT_NE(m, nullptr);
  for (const char* name : {"ebvudtosjis", "sjistoebvud", "EbvudToUCS2", "vudtojis", "vudtojis2", "miconv_relase"})
    EXPECT_NE(GetProcAddress(m, name), nullptr) << name;
  // Calls through the exported name with mode 2 and no session, so neither a product nor the
  // registry is needed.
  auto f = entry<Routine>(m, "ebvudtosjis");
  BYTE out[4];
  DWORD n = 0;
  EXPECT_EQ(f(reinterpret_cast<const BYTE*>("\xC1\x81"), 2, out, 4, &n, 1, 1, "?", "\x81\x48", 2, nullptr), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), n), "A\xB1");
  FreeLibrary(m);
}

}  // namespace
