// UraCreateFileAsFile: a local or URL source copied into a new local file,
// and every failure leaving no local file behind.
#include <gtest/gtest.h>

#include <string>

#include "test_files.h"

using namespace uratest;

namespace {

// CREATE_NEW applies to the local copy, not to the source, so local must name a file that does not
// exist yet.
UraHandle copyTo(const std::string& source, const std::string& local, UraUrlOptions* options = nullptr,
                 DWORD flags = FILE_ATTRIBUTE_NORMAL) {
  return UraCreateFileAsFile(source.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, flags, nullptr,
                             options, local.c_str());
}

class UraCopyToLocal : public UraTest {
 protected:
  void SetUp() override {
    UraTest::SetUp();
    folder_ = workFolder();
    useFakeUrlLibrary();
  }
  std::string folder_;
};

TEST_F(UraCopyToLocal, CopiesLocalAndUrlSourcesAndHandsOutTheCopyAtItsStart) {
  // 70000 bytes is more than 16 bits can count, so a length cut to 16 bits would show as 4464
  // bytes.
  const std::string content(70000, 'q');
  writeFile(folder_ + "/source.bin", content);
  publish("forms/web.pmd", "from the web");
  UraUrlOptions options{};
  options.ServerBaseName = "http://server/cgi/";
  publish("server/named.pmd", "named");
  struct Case {
    std::string source;
    UraUrlOptions* options;
    DWORD flags;
    std::string expected;
  };
  const Case cases[] = {
      {folder_ + "/source.bin", nullptr, FILE_ATTRIBUTE_NORMAL, content},
      {"http://host/forms/web.pmd", &options, FILE_ATTRIBUTE_NORMAL, "from the web"},
      {"named.pmd", &options, FILE_ATTRIBUTE_NORMAL, "named"},
      {folder_ + "/source.bin", nullptr, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, content},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string local = folder_ + "/copy" + std::to_string(n++);
    const UraHandle copy = copyTo(c.source, local, c.options, c.flags);
    ASSERT_GE(copy, URA_FIRST_HANDLE) << c.source << " error " << GetLastError();
    // An overlapped handle reads only through an OVERLAPPED record, as on
    // Windows; the copy's bytes are checked through its file below.
    if (!(c.flags & FILE_FLAG_OVERLAPPED)) {
      // No seek comes before this read, so the content matches only if the copy's file pointer was
      // put back to 0 after writing.
      EXPECT_EQ(readAll(copy), c.expected) << "read from the start of the copy: " << c.source;
    }
    EXPECT_TRUE(UraCloseHandle(copy));
    EXPECT_EQ(readFile(local), c.expected);
    if (c.options) {
      // The caller's options must come back unchanged, even after the full URL case.
      EXPECT_STREQ(c.options->ServerBaseName, "http://server/cgi/");
    }
  }
  // Only the copies stay open: every source was closed.
  EXPECT_EQ(openForRead(folder_ + "/source.bin"), 1500);
}

TEST_F(UraCopyToLocal, EmptySourceGivesAnEmptyLocalFile) {
  writeFile(folder_ + "/empty", "");
  const UraHandle copy = copyTo(folder_ + "/empty", folder_ + "/copy");
  ASSERT_GE(copy, URA_FIRST_HANDLE);
  EXPECT_EQ(UraGetFileSize(copy, nullptr), 0u);
  // Moving by 0 from the current position reports the position without changing it.
  EXPECT_EQ(UraSetFilePointer(copy, 0, nullptr, FILE_CURRENT), 0u);
  EXPECT_TRUE(exists(folder_ + "/copy"));
}

TEST_F(UraCopyToLocal, ExistingLocalFileIsRefusedBeforeAnythingIsFetched) {
  publish("a.pmd", "new");
  writeFile(folder_ + "/copy", "old");
  UraCloseHandle(openForRead("http://host/a.pmd"));  // binds the library
  const int before = fakeRequests();
  SetLastError(kStaleError);
  EXPECT_EQ(copyTo("http://host/a.pmd", folder_ + "/copy"), URA_HANDLE_FAILED);
  // UraCreateFile leaves ERROR_FILE_EXISTS for CREATE_NEW on an existing file; this call leaves a
  // different code.
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(readFile(folder_ + "/copy"), "old");
  EXPECT_EQ(fakeRequests(), before) << "nothing was downloaded";
}

struct FailureCase {
  const char* what;
  std::string source;
  const char* failCall;  // a layer call made to fail once, or null
  DWORD failError;
  UraHandle result;
  DWORD lastError;
};

TEST_F(UraCopyToLocal, FailuresLeaveNoLocalFile) {
  writeFile(folder_ + "/source", "0123456789");
  publish("short/form.pmd", "0123456789");
  const FailureCase cases[] = {
      {"missing source", folder_ + "/none", nullptr, 0, URA_HANDLE_FAILED, ERROR_FILE_NOT_FOUND},
      {"short read", "http://host/short/form.pmd", nullptr, 0, URA_HANDLE_FAILED, ERROR_READ_FAULT},
      {"no buffer", folder_ + "/source", "GlobalAlloc", ERROR_NOT_ENOUGH_MEMORY, URA_HANDLE_FAILED,
       ERROR_NOT_ENOUGH_MEMORY},
      {"failed read", folder_ + "/source", "ReadFile", ERROR_READ_FAULT, URA_HANDLE_FAILED, ERROR_READ_FAULT},
      {"failed write", folder_ + "/source", "WriteFile", ERROR_DISK_FULL, URA_HANDLE_FAILED, ERROR_DISK_FULL},
  };
  for (const FailureCase& c : cases) {
    // All cases share one local name, so a file left by one case would also make the next
    // CREATE_NEW fail.
    const std::string local = folder_ + "/copy";
    if (c.failCall) ZunTestFailCall(c.failCall, 1, c.failError);
    SetLastError(kStaleError);
    EXPECT_EQ(copyTo(c.source, local), c.result) << c.what;
    EXPECT_EQ(GetLastError(), c.lastError) << c.what;
    // Cleared after the last error is read, so that a rule that was not used up cannot hit the
    // next case.
    ZunTestClearFailures();
    EXPECT_FALSE(exists(local)) << c.what;
  }
  // The lowest free handle is given out, so a source or copy still open would push this one to
  // 1501 or higher.
  EXPECT_EQ(openForRead(folder_ + "/source"), 1500) << "no handle was left open";
}

TEST_F(UraCopyToLocal, WithoutLocalNameItIsAnOpen) {
  writeFile(folder_ + "/source", "abc");
  for (const char* local : {static_cast<const char*>(nullptr), ""}) {
    // Here the disposition applies to the source itself: OPEN_ALWAYS on an existing file succeeds
    // and leaves ERROR_ALREADY_EXISTS.
    const UraHandle file = UraCreateFileAsFile((folder_ + "/source").c_str(), GENERIC_READ, 0, nullptr, OPEN_ALWAYS,
                                               FILE_ATTRIBUTE_NORMAL, nullptr, nullptr, local);
    ASSERT_EQ(file, 1500);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(readAll(file), "abc");
    EXPECT_TRUE(UraCloseHandle(file));
  }
}

}  // namespace
