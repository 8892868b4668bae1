// The overlay loader over a fake overlay module (build/tests/overlay_modules
// on ZUN_MODULE_PATH), bound by name as the print engine binds it.
#include "j9mrolod/overlay_loader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "w32base/w32base.h"

namespace {

// Runs each forwarder of the loader DLL against a fake overlay module that records its calls as
// text, so a test can compare return code and log. The fixture loads the DLL, lets foprintload
// fill a holder with the fake module, then fetches the fake's log and clear functions. The tests
// resolve exports by name through bind, call them with that holder or an empty one, and read the
// log with take(), which also resets it for the next check.
template <typename T>
T bind(HMODULE m, const char* name) {
  // The step through void* avoids a direct cast between unrelated function pointer types. A
  // missing export comes back as null.
  return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(m, name)));
}
// The type comes from the header's declaration and the string from the same token, so signature
// and export name can't drift apart. It reads loader_, so it works only inside the fixture and its
// tests.
#define BIND(name) bind<decltype(&name)>(loader_, #name)

class Loader : public testing::Test {
 protected:
  void SetUp() override {
    // Has to be set before the first load below, which searches this path.
    setenv("ZUN_MODULE_PATH", J9MROLOD_FAKE_DIR, 1);
    loader_ = LoadLibraryA("q9tvolod.dll");
    ASSERT_NE(loader_, nullptr);
    int error = 0;
    // Variant 'G' replaces the eighth character of the name, so "fakeovl1.dll" loads fakeovlG.dll.
    ASSERT_EQ(BIND(foprintload)("fakeovl1.dll", 'G', &error, &holder_), 0);
    ASSERT_NE(holder_.module, nullptr);
    log_ = bind<const char* (*)()>(holder_.module, "fake_overlay_log");
    clear_ = bind<void (*)()>(holder_.module, "fake_overlay_clear");
    ASSERT_NE(log_, nullptr);
  }
  void TearDown() override {
    // Must run before FreeLibrary, since foprintdelete itself lives in loader_.
    BIND(foprintdelete)(&holder_);
    FreeLibrary(loader_);
  }
  std::string take() {
    // Copied into a string before clear_() resets the log that the pointer refers to.
    std::string s = log_();
    clear_();
    return s;
  }

  HMODULE loader_ = nullptr;
  J9OverlayHolder holder_{};
  const char* (*log_)() = nullptr;
  void (*clear_)() = nullptr;
};

// Pointers are compared as signed decimal text, the form in which the fake module logs them.
std::string n(const void* p) { return std::to_string(reinterpret_cast<std::intptr_t>(p)); }

TEST_F(Loader, EachForwarderCallsItsEntryWithItsArguments) {
  J9OverlayHolder* h = &holder_;
  int options = 0, status = 0;
  holder_.urlOptions = &options;
  holder_.number = 44;
  J9OverlayReadRequest request{};
  const std::string hs = n(h);
  struct Case {
    // long long takes the forwarders' differing return types, so one comparison serves them all.
    std::function<long long()> call;
    std::string log;
  };
  // Some arguments are wider than what the entry logs, which pins the narrowing: 0x301 arrives as
  // 1 (low byte), 0x12345 as 0x2345 = 9029 (low 16 bits). The 44 comes from holder_.number, not
  // from an argument.
  const Case cases[] = {
      {[&] { return BIND(foreadd33)(0x301, h, &request); }, "foreadd33 1 " + n(&options)},
      {[&] { return BIND(fogetgrptype)(1, h, 2); }, "fogetgrptype 1 2"},
      {[&] { return BIND(fogetid)(0x102, 3, h, 4); }, "fogetid 2 3 4"},
      {[&] { return BIND(foprintgdi)(h, 5); }, "foprintgdi " + hs + " 5"},
      {[&] { return BIND(foprint_getwork1)(2, h); }, "foprint_getwork1 2"},
      {[&] { return BIND(foprint_getwork2)(h); }, "foprint_getwork2"},
      {[&] { return BIND(fovditofm)(6, h, 7); }, "fovditofm 6 " + hs + " 7"},
      {[&] { return BIND(foprintove1)(8, h); }, "foprintove1 8 44"},
      {[&] { return BIND(foprintove0)(9, h); }, "foprintove0 9"},
      {[&] { return BIND(foprintovcm1)(10, h); }, "foprintovcm1 10 " + hs},
      {[&] { return BIND(foprintcovcm1)(11, 0x12345, h); }, "foprintcovcm1 11 9029 " + hs},
      {[&] { return BIND(foprintovcm0)(12, h); }, "foprintovcm0 12 44"},
      {[&] { return BIND(foprintovcl)(13, h); }, "foprintovcl 13 " + hs},
      {[&] { return BIND(foprintpaper)(14, 0x101, 0x102, 0x103, 0x104, h); }, "foprintpaper 14 1 2 3 4"},
      {[&] { return BIND(foprint_getdpi)(h, 15); }, "foprint_getdpi 15"},
      {[&] { return BIND(foprintdch)(16, 0x10011, h); }, "foprintdch 16 17 " + hs},
      {[&] { return BIND(foovdentry)(18, h, 19); }, "foovdentry 18 " + hs + " 19"},
      {[&] { return BIND(focreateenhmeta)(20, &status, h, 21); },
       "focreateenhmeta 20 " + n(&status) + " " + hs + " 21"},
      {[&] { return BIND(fogetreadsize)(22, 23, h); }, "fogetreadsize 22 23 " + n(&options)},
      {[&] { return BIND(foreadkindgetl)(24, 25, h); }, "foreadkindget 24 25"},
      {[&] { return BIND(foreaddatal)(26, 0x127, 28, h, 29); }, "foreaddata 26 39 28 29"},
      {[&] { return BIND(foreadclassidl)(30, 31, 32, 33, h); }, "foreadclassid 30 31 32 33"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.call(), 7) << c.log;
    // Each logged call ends in ';', so a second, unexpected call would fail the match too.
    EXPECT_EQ(take(), c.log + ";");
  }
  EXPECT_EQ(request.urlOptions, &options);  // the holder's options went into the request
  // Two forwarders ignore their entry's result.
  EXPECT_EQ(BIND(foreadlinedefl)(1, 2, 3, h), 0);
  EXPECT_EQ(BIND(foreadlinekindl)(4, 5, 6, h), 0);
  EXPECT_EQ(take(), "foreadlinedef 1 2 3;foreadlinekind 4 5 6;");
}

TEST_F(Loader, MissingEntriesGiveMinusEight) {
  // The module has no p_fosethatch.
  EXPECT_EQ(BIND(fosethatch)(1, 2, 3, &holder_), -8);
  // An empty log shows that no entry of the module ran.
  EXPECT_EQ(take(), "");
  // A holder without a module: every forwarder reports the missing entry.
  J9OverlayHolder empty{};
  J9OverlayHolder* h = &empty;
  J9OverlayReadRequest request{};
  int status = 0;
  EXPECT_EQ(BIND(foreadd33)(1, h, &request), -8);
  EXPECT_EQ(BIND(fogetgrptype)(1, h, 2), -8);
  EXPECT_EQ(BIND(fogetid)(1, 2, h, 3), -8);
  EXPECT_EQ(BIND(foprintgdi)(h, 1), -8);
  EXPECT_EQ(BIND(foprint_getwork1)(1, h), -8);
  EXPECT_EQ(BIND(foprint_getwork2)(h), -8);
  EXPECT_EQ(BIND(fovditofm)(1, h, 2), -8);
  // These return a 16-bit SHORT; as a WORD, -8 reads 65536 - 8 = 0xFFF8.
  for (SHORT r : {BIND(foprintove1)(1, h), BIND(foprintove0)(1, h), BIND(foprintovcm1)(1, h),
                  BIND(foprintcovcm1)(1, 2, h), BIND(foprintovcm0)(1, h), BIND(foprintovcl)(1, h),
                  BIND(foprintpaper)(1, 2, 3, 4, 5, h), BIND(foprint_getdpi)(h, 1), BIND(foprintdch)(1, 2, h)})
    EXPECT_EQ(static_cast<WORD>(r), 0xFFF8);
  EXPECT_EQ(BIND(foovdentry)(1, h, 2), -8);
  // Its return value is 0 here, so the -8 travels through the status pointer, which may be null.
  EXPECT_EQ(BIND(focreateenhmeta)(1, &status, h, 2), 0);
  EXPECT_EQ(status, -8);
  EXPECT_EQ(BIND(focreateenhmeta)(1, nullptr, h, 2), 0);
  EXPECT_EQ(BIND(fogetreadsize)(1, 2, h), -8);
  EXPECT_EQ(BIND(foreadlinedefl)(1, 2, 3, h), -8);
  EXPECT_EQ(BIND(foreadlinekindl)(1, 2, 3, h), -8);
  EXPECT_EQ(BIND(foreadkindgetl)(1, 2, h), -8);
  EXPECT_EQ(BIND(foreaddatal)(1, 2, 3, h, 4), -8);
  EXPECT_EQ(BIND(foreadclassidl)(1, 2, 3, 4, h), -8);
  EXPECT_EQ(request.urlOptions, nullptr);
  EXPECT_EQ(take(), "");
}

TEST_F(Loader, LoadNamesAndDelete) {
  int error = 0;
  J9OverlayHolder other{};
  auto load = BIND(foprintload);
  // A null or empty name, a null error pointer and a null holder each give -6.
  EXPECT_EQ(load(nullptr, 'G', &error, &other), -6);
  EXPECT_EQ(load("", 'G', &error, &other), -6);
  EXPECT_EQ(load("fakeovlG.dll", 'G', nullptr, &other), -6);
  EXPECT_EQ(load("fakeovlG.dll", 'G', &error, nullptr), -6);
  // Cut to 12 characters: "fakeovlG.dllEXTRA" loads as it stands with a blank variant.
  EXPECT_EQ(load("fakeovlG.dllEXTRA", ' ', &error, &other), 0);
  // Loading the same module twice yields the same handle, and deleting one holder clears only that
  // holder's field.
  EXPECT_EQ(other.module, holder_.module);
  BIND(foprintdelete)(&other);
  EXPECT_EQ(other.module, nullptr);
  // Without the variant the eighth character stays: no such module.
  EXPECT_EQ(load("fakeovl1.dll", ' ', &error, &other), -1);
  EXPECT_EQ(error, static_cast<int>(ERROR_MOD_NOT_FOUND));
  // Deleting after a failed load still reports success.
  EXPECT_EQ(BIND(foprintdelete)(&other), 0);
}

}  // namespace
