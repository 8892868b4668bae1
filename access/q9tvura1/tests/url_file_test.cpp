// URLs opened through the file and URL API, which binds this library's
// entries at run time: bytes as curl has them, dispositions by status,
// server operations, searches and seeks.
#include "q9tvura0/q9tvura0.h"
#include "ura1_support.h"

using namespace ura1test;

namespace {

// Opens resources of the local test servers as file handles and compares what comes back with
// curl's download, the served file on disk or literal digits. Handles are opened and drained by
// two helpers, and a read continues from wherever the last read or seek left the handle. Outputs
// such as sizes, the last error and the status field are often seeded first, so a check can tell a
// written value from an untouched one. The base fixture empties the recorded window messages
// before a test and resets the library's process-wide settings after it.
class UrlFiles : public UraTest {
 protected:
  // Reads from the current position, so after a seek it returns only the tail. A failed read ends
  // the loop just as the end of the data does, so an error shows up only as missing bytes.
  static std::string readAll(UraHandle file) {
    std::string data;
    char chunk[65536];
    DWORD got = 0;
    while (UraReadFile(file, chunk, sizeof chunk, &got, nullptr) && got > 0) data.append(chunk, got);
    return data;
  }
  UraHandle open(const std::string& name, DWORD disposition, UraUrlOptions* options = nullptr) {
    return UraCreateFile(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, disposition, FILE_ATTRIBUTE_NORMAL,
                         nullptr, options);
  }
};

TEST_F(UrlFiles, ReadThroughTheFileApiAreTheBytesCurlDownloads) {
  for (const char* path : {"/files/text.txt", "/files/big.bin"}) {
    UraHandle f = open(http(path), OPEN_EXISTING);
    ASSERT_GE(f, URA_FIRST_HANDLE) << path;
    // Seeded non-zero, so the check for 0 proves that the call writes the high half of the size.
    DWORD high = 7;
    std::string expected = servers().curl(http(path));
    EXPECT_EQ(UraGetFileSize(f, &high), expected.size());
    EXPECT_EQ(high, 0u);
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing both whole bodies.
    EXPECT_TRUE(readAll(f) == expected) << path;
    EXPECT_TRUE(UraCloseHandle(f));
  }
}

TEST_F(UrlFiles, DispositionByStatus) {
  const struct {
    const char* path;
    DWORD disposition;
    bool opens;
    DWORD error;
    // 99 is the seed set before the call, so it means the field was left alone; 0 in the 404 rows
    // that open means it was overwritten.
    DWORD httpStatus;
    // Compared only for rows that open; in the others it is a filler.
    DWORD size;
  } cases[] = {
      {"/files/ten.bin", OPEN_EXISTING, true, 0, 99, 10},
      {"/files/ten.bin", OPEN_ALWAYS, true, ERROR_ALREADY_EXISTS, 99, 10},
      {"/files/ten.bin", CREATE_NEW, false, ERROR_ALREADY_EXISTS, 99, 0},
      {"/files/ten.bin", CREATE_ALWAYS, true, ERROR_ALREADY_EXISTS, 99, 0},
      {"/files/ten.bin", TRUNCATE_EXISTING, true, 0, 99, 0},
      {"/status/404", CREATE_ALWAYS, true, 0, 0, 0},
      {"/status/404", CREATE_NEW, true, 0, 0, 0},
      {"/status/404", OPEN_ALWAYS, true, 0, 0, 0},
      {"/status/404", OPEN_EXISTING, false, ERROR_FILE_NOT_FOUND, 404, 0},
      {"/status/404", TRUNCATE_EXISTING, false, ERROR_FILE_NOT_FOUND, 404, 0},
      {"/status/500", OPEN_ALWAYS, false, ERROR_FILE_NOT_FOUND, 500, 0},
      {"/cut", OPEN_EXISTING, false, ERROR_HTTP_INVALID_SERVER_RESPONSE, 99, 0},
  };
  for (const auto& c : cases) {
    UraUrlOptions options{};
    options.HttpStatus = 99;
    // A seed no row expects, so rows with error 0 prove that a successful open clears the last
    // error.
    SetLastError(0xDEAD);
    UraHandle f = UraCreateFile(http(c.path).c_str(), GENERIC_READ, 0, nullptr, c.disposition, 0, nullptr, &options);
    // Taken before the checks, since later calls may change the last error.
    DWORD error = GetLastError();
    EXPECT_EQ(f >= URA_FIRST_HANDLE, c.opens) << c.path << " " << c.disposition;
    EXPECT_EQ(error, c.error) << c.path << " " << c.disposition;
    EXPECT_EQ(options.HttpStatus, c.httpStatus) << c.path << " " << c.disposition;
    if (f >= URA_FIRST_HANDLE) {
      EXPECT_EQ(UraGetFileSize(f, nullptr), c.size) << c.path << " " << c.disposition;
      UraCloseHandle(f);
    }
  }
}

TEST_F(UrlFiles, SeeksAndReadsPastTheEnd) {
  UraHandle f = open(http("/files/ten.bin"), OPEN_EXISTING);
  ASSERT_GE(f, URA_FIRST_HANDLE);
  EXPECT_EQ(readAll(f), "0123456789");
  char c;
  DWORD got = 5;
  EXPECT_TRUE(UraReadFile(f, &c, 1, &got, nullptr));
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(UraSetFilePointer(f, -1, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
  // Three back from the end of ten bytes is 7, which leaves "789" to read.
  EXPECT_EQ(UraSetFilePointer(f, -3, nullptr, FILE_END), 7u);
  EXPECT_EQ(readAll(f), "789");
  // Seeking past the end succeeds; the read there also succeeds, with 0 bytes.
  EXPECT_EQ(UraSetFilePointer(f, 20, nullptr, FILE_BEGIN), 20u);
  EXPECT_TRUE(UraReadFile(f, &c, 1, &got, nullptr));
  EXPECT_EQ(got, 0u);
  // 20 - 15 = 5 holds only if the empty read left the position at 20.
  EXPECT_EQ(UraSetFilePointer(f, -15, nullptr, FILE_CURRENT), 5u);
  EXPECT_EQ(readAll(f), "56789");
  UraCloseHandle(f);
}

TEST_F(UrlFiles, ServerOperationsByName) {
  UraUrlOptions options{};
  // Named because the options take only its pointer; a temporary would be gone before the open.
  std::string base = http("/gw/");
  options.ServerBaseName = base.c_str();
  UraHandle f = open("text.txt", OPEN_EXISTING, &options);
  ASSERT_GE(f, URA_FIRST_HANDLE);
  EXPECT_EQ(readAll(f), TestServers::slurp(servers().file("text.txt")));
  UraCloseHandle(f);
  SetLastError(0);
  EXPECT_EQ(open("missing.bin", OPEN_EXISTING, &options), URA_HANDLE_FAILED);
  EXPECT_EQ(GetLastError(), 2u);  // the envelope's error code

  char found[64];
  LPSTR filePart = nullptr;
  DWORD n = UraUrlSearchPath("ten.bin", sizeof found, found, &filePart, &options);
  EXPECT_EQ(std::string(found), "C:\\forms\\ten.bin");
  EXPECT_EQ(n, std::strlen("C:\\forms\\ten.bin"));
  EXPECT_STREQ(filePart, "ten.bin");
  char small[5];
  // The result is still the full length, 16 without the terminator, while the five-byte buffer
  // gets four characters and a zero.
  EXPECT_EQ(UraUrlSearchPath("ten.bin", sizeof small, small, &filePart, &options), n);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_BUFFER_OVERFLOW));
  EXPECT_STREQ(small, "C:\\f");
}

TEST_F(UrlFiles, UrlSearchAsksOnlyForExistence) {
  UraUrlOptions options{};
  std::string url = http("/files/ten.bin");
  char found[256];
  LPSTR filePart = nullptr;
  servers().takeRequestLog();
  EXPECT_EQ(UraUrlSearchPath(url.c_str(), sizeof found, found, &filePart, &options), url.size());
  EXPECT_EQ(std::string(found), url);
  EXPECT_STREQ(filePart, "ten.bin");
  EXPECT_EQ(UraUrlSearchPath(http("/status/404").c_str(), sizeof found, found, &filePart, &options), 0u);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(options.HttpStatus, 404u);
}

TEST_F(UrlFiles, ProgressWindowOfTheOptions) {
  UraUrlOptions options{};
  options.ProgressWindow = testWindow();
  UraHandle f = open(http("/files/ten.bin"), OPEN_EXISTING, &options);
  ASSERT_GE(f, URA_FIRST_HANDLE);
  UraCloseHandle(f);
  // Whole-vector equality also fails on an extra message or a changed order.
  std::vector<Message> expected{{0xA0B0C0, 0x52C, 1, 1}, {0xA0B0C0, 0x52C, 1, 2}};
  EXPECT_EQ(takeMessages(), expected);
}

TEST(UraExports, EntriesByNameAndControlModeByOrdinal) {
  HMODULE m = GetModuleHandleA("q9tvura1.dll");
  ASSERT_NE(m, nullptr);
  for (const char* name : {"UraUrlCreateFile", "UraUrlReadFile", "UraUrlCloseHandle", "UraUrlSetFilePointer",
                           "UraUrlGetFileSize", "UraUrlSearchPath", "QWSetCtrlmode", "QWSetUraCache"}) {
    EXPECT_NE(GetProcAddress(m, name), nullptr) << name;
  }
  typedef INT_PTR (*SetMode)(INT_PTR);
  auto setMode =
      reinterpret_cast<SetMode>(reinterpret_cast<void (*)()>(GetProcAddress(m, reinterpret_cast<LPCSTR>(7))));
  ASSERT_NE(setMode, nullptr);
  // The value needs 33 bits, so a mode cut to 32 bits on the way in or out would fail.
  EXPECT_EQ(setMode(static_cast<INT_PTR>(0x123456789)), static_cast<INT_PTR>(0x123456789));
  // Reset by hand, because this plain TEST has no fixture TearDown to do it.
  setMode(0);
}

}  // namespace
