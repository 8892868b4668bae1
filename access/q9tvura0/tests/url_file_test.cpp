// URL files: the "library missing" path while no download library can be
// bound, the binding (retried at every URL request, stored only with all
// six entries), and reads, seeks and sizes of URL files through the
// stand-in library.
#include <gtest/gtest.h>

#include <string>

#include "test_files.h"

using namespace uratest;

namespace {

class UraUrlMissing : public UraTest {};
class UraUrlBinding : public UraTest {};

TEST_F(UraUrlMissing, UrlRequestsFailQuietlyAndLocalFilesStillOpen) {
  hideUrlLibrary();
  const std::string path = workFolder() + "/local.txt";
  writeFile(path, "local");
  UraUrlOptions serverOptions{};
  serverOptions.ServerBaseName = "http://server/cgi/";
  struct Case {
    const char* name;
    UraUrlOptions* options;
  };
  // Each name takes the URL path for a different reason: a plain scheme, leading blanks with mixed
  // case, the file scheme, and a bare name that becomes a server request only because
  // ServerBaseName is set.
  const Case cases[] = {{"http://host/a.pmd", nullptr},
                        {"   HtTpS://host/a.pmd", nullptr},
                        {"file:///tmp/a", nullptr},
                        {"form.pmd", &serverOptions}};
  for (const Case& c : cases) {
    SetLastError(kStaleError);
    EXPECT_EQ(openForRead(c.name, c.options), URA_HANDLE_FAILED) << c.name;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(NO_ERROR)) << c.name;
  }
  EXPECT_STREQ(serverOptions.ServerBaseName, "http://server/cgi/");

  const UraHandle local = openForRead(path);
  EXPECT_EQ(local, 1500) << "failed opens leave no entry behind";
  EXPECT_EQ(readAll(local), "local");

  UraUrlOptions options{};
  char buffer[64] = "keep";
  SetLastError(kStaleError);
  EXPECT_EQ(UraSearchPath("http://host/dir", "a", ".pmd", sizeof buffer, buffer, nullptr, &options), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(NO_ERROR));
  // The kind of name is reported even though the search found nothing, so it must not depend on a
  // bound library.
  EXPECT_EQ(options.NameKind, URA_NAME_URL);
}

TEST_F(UraUrlMissing, WriteAccessAndDeletesOfUrlsAreRefused) {
  // Both masks contain GENERIC_WRITE, so adding read access does not help. The result is
  // URA_HANDLE_REFUSED with an error code, unlike the quiet URA_HANDLE_FAILED that a missing
  // library gives.
  for (const DWORD access : {GENERIC_WRITE, GENERIC_READ | GENERIC_WRITE}) {
    SetLastError(kStaleError);
    EXPECT_EQ(UraCreateFile("http://host/a", access, 0, nullptr, OPEN_ALWAYS, 0, nullptr, nullptr), URA_HANDLE_REFUSED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
  SetLastError(kStaleError);
  EXPECT_FALSE(UraDeleteFile("  HTTP://host/a"));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(UraUrlBinding, RetriedAtEveryRequestAndStoredOnlyWithAllEntries) {
  publish("forms/a.pmd", "form bytes");
  hideUrlLibrary();
  EXPECT_EQ(openForRead("http://host/forms/a.pmd"), URA_HANDLE_FAILED);
  ZunTestClearFailures();
  usePartialUrlLibrary();
  SetLastError(kStaleError);
  EXPECT_EQ(openForRead("http://host/forms/a.pmd"), URA_HANDLE_FAILED) << "a library lacking an entry is not bound";
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(NO_ERROR));
  // Released before the module check, because a reference held by the test itself would keep the
  // module loaded and hide one left behind by the failed binding.
  releaseStandIn();
  EXPECT_EQ(GetModuleHandleA("q9tvura1"), nullptr) << "and not kept loaded";
  useFakeUrlLibrary();
  const UraHandle file = openForRead("http://host/forms/a.pmd");
  EXPECT_EQ(file, 1500);
  EXPECT_EQ(readAll(file), "form bytes");
  EXPECT_TRUE(UraCloseHandle(file));
}

class UraUrlFiles : public UraTest {
 protected:
  void SetUp() override {
    UraTest::SetUp();
    useFakeUrlLibrary();
  }
};

TEST_F(UraUrlFiles, ReadSeekAndSizeLikeLocalFiles) {
  publish("d/ten.bin", "0123456789");
  SetLastError(kStaleError);
  const UraHandle file = openForRead("http://host/d/ten.bin");
  ASSERT_EQ(file, 1500);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(NO_ERROR));
  // Starts at a value other than 0, so that the 0 expected below proves the high word was written.
  DWORD high = 77;
  EXPECT_EQ(UraGetFileSize(file, &high), 10u);
  EXPECT_EQ(high, 0u) << "the high word is written for URL files too";
  // Four back from the end of 10 bytes is position 6, so the read that follows gives bytes 6 to 9,
  // "6789".
  EXPECT_EQ(UraSetFilePointer(file, -4, nullptr, FILE_END), 6u);
  EXPECT_EQ(readAll(file), "6789");
  // Reading at the end succeeds with a count of 0. The 5 set here would remain if the call left
  // the count alone.
  DWORD count = 5;
  char byte;
  EXPECT_TRUE(UraReadFile(file, &byte, 1, &count, nullptr));
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(UraSetFilePointer(file, -1, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
  SetLastError(kStaleError);
  EXPECT_FALSE(UraWriteFile(file, "x", 1, &count, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_ACCESS));
  EXPECT_TRUE(UraCloseHandle(file));
  EXPECT_FALSE(UraCloseHandle(file));
}

TEST_F(UraUrlFiles, FailedOpensPassTheLibrarysErrorOnAndLeaveNoEntry) {
  publish("a", "a");
  UraUrlOptions options{};
  SetLastError(kStaleError);
  EXPECT_EQ(openForRead("http://host/missing", &options), URA_HANDLE_FAILED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(options.HttpStatus, 404u);
  // 0 from the library (no memory for its memory file) is a failed open too.
  EXPECT_EQ(openForRead("http://host/nomemory"), URA_HANDLE_FAILED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
  // The library's last error of a successful open stays.
  const UraHandle file = UraCreateFile("http://host/a", GENERIC_READ, 0, nullptr, OPEN_ALWAYS, 0, nullptr, nullptr);
  EXPECT_EQ(file, 1500);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_TRUE(UraCloseHandle(file));
}

TEST_F(UraUrlFiles, ServerBaseNameIsSetAsideForFullUrlsOnly) {
  publish("a.pmd", "direct");
  publish("server/form.pmd", "through the server");
  // Both opens share this structure. The first must withhold the base from the library and then
  // restore it, or the second would have nothing to resolve form.pmd against.
  UraUrlOptions options{};
  options.ServerBaseName = "http://server/cgi/";
  const UraHandle direct = openForRead("http://host/a.pmd", &options);
  EXPECT_EQ(fakeText("UraFakeLastServerBase"), "(none)") << "a full URL is fetched directly";
  EXPECT_STREQ(options.ServerBaseName, "http://server/cgi/") << "and the field is put back";
  EXPECT_EQ(readAll(direct), "direct");
  const UraHandle named = openForRead("form.pmd", &options);
  EXPECT_EQ(fakeText("UraFakeLastServerBase"), "http://server/cgi/");
  EXPECT_EQ(readAll(named), "through the server");
  EXPECT_TRUE(UraCloseHandle(direct));
  EXPECT_TRUE(UraCloseHandle(named));
}

TEST_F(UraUrlFiles, UrlSearchJoinsPathNameAndExtension) {
  publish("dir/form.pmd", "f");
  publish("dir/v1.2/form.pmd", "f");
  publish("server/form.pmd", "f");
  struct Case {
    const char* path;
    const char* name;
    const char* extension;
    const char* asked;  // the name the library is asked for
    BYTE nameKind;
    bool found;
  };
  // An extension is added only if it starts with a dot and the last part of the name has none:
  // form with .pmd gives form.pmd, while form.pmd with .xyz and form with pmd stay as they are.
  // The dot in the folder v1.2 does not count. A name that is a full URL replaces the path, which
  // then serves only to fill keywords, so %HOSTNAME% becomes other.
  const Case cases[] = {
      {"http://host/dir", "form", ".pmd", "http://host/dir/form.pmd", URA_NAME_URL, true},
      {"http://host/dir/", "form", ".pmd", "http://host/dir/form.pmd", URA_NAME_URL, true},
      {"http://host/dir/", "form.pmd", ".xyz", "http://host/dir/form.pmd", URA_NAME_URL, true},
      {"http://host/dir/v1.2", "form", ".pmd", "http://host/dir/v1.2/form.pmd", URA_NAME_URL, true},
      {"http://host/dir/", "form", "pmd", "http://host/dir/form", URA_NAME_URL, false},
      {"http://host/dir/", "form", nullptr, "http://host/dir/form", URA_NAME_URL, false},
      {nullptr, "http://host/dir/form", ".pmd", "http://host/dir/form.pmd", URA_NAME_URL, true},
      {"http://other/x/", "http://host/dir/%HOSTNAME%", ".pmd", "http://host/dir/other.pmd", URA_NAME_URL, false},
  };
  for (const Case& c : cases) {
    char buffer[MAX_PATH];
    LPSTR filePart = nullptr;
    UraUrlOptions options{};
    // Neither outcome expects 1, so both the 404 and the 0 checked below have to be written by the
    // call.
    options.HttpStatus = 1;
    const DWORD length = UraSearchPath(c.path, c.name, c.extension, sizeof buffer, buffer, &filePart, &options);
    EXPECT_EQ(fakeText("UraFakeLastName"), c.asked) << c.name;
    EXPECT_EQ(options.NameKind, c.nameKind) << c.name;
    if (!c.found) {
      EXPECT_EQ(length, 0u) << c.name;
      EXPECT_EQ(options.HttpStatus, 404u);
      continue;
    }
    EXPECT_EQ(length, std::string(c.asked).size()) << c.name;
    EXPECT_STREQ(buffer, c.asked);
    EXPECT_EQ(options.HttpStatus, 0u);
  }
  UraUrlOptions server{};
  server.ServerBaseName = "http://server/cgi/";
  char buffer[MAX_PATH];
  // The 8 is the length of "form.pmd": a server name is reported as the short name, without the
  // base in front.
  EXPECT_EQ(UraSearchPath(nullptr, "form", ".pmd", sizeof buffer, buffer, nullptr, &server), 8u);
  EXPECT_EQ(server.NameKind, URA_NAME_SERVER);
  EXPECT_EQ(fakeText("UraFakeLastServerBase"), "http://server/cgi/");
}

TEST_F(UraUrlFiles, UrlNameWithItsExtensionOver2083IsNotFound) {
  const std::string name = "http://host/" + std::string(2083 - 12 - 3, 'n');
  char buffer[16];
  EXPECT_EQ(openForRead("http://host/none"), URA_HANDLE_FAILED);  // binds the library
  // Read after the open above, so that the request made there is not counted against the searches.
  const int before = fakeRequests();
  SetLastError(kStaleError);
  EXPECT_EQ(UraSearchPath(nullptr, name.c_str(), ".pmd", sizeof buffer, buffer, nullptr, nullptr), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(fakeRequests(), before) << "nothing is asked of the server";
  // This also gives 0, as nothing is published under the name. Only the request count tells a name
  // that was searched for from one too long to ask about.
  EXPECT_EQ(UraSearchPath(nullptr, name.c_str(), ".pm", sizeof buffer, buffer, nullptr, nullptr), 0u);
  EXPECT_EQ(fakeRequests(), before + 1) << "2,083 characters are searched";
}

}  // namespace
