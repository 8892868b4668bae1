// The engine file layer on real files: line reading and writing rules, modes,
// and the records and retries on injected Windows errors.
#include "filelayer/file_layer.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "q9tvalog/log_reader.h"
#include "registry_keeper.h"
#include "registry_keeper.h"
#include "w32base/w32base.h"

namespace {

namespace fs = std::filesystem;

// Gives each test the same start: a folder under ZUN_HOME, which must be set, an empty operation
// log, no injected failures and sleeps scaled to nothing. Files from earlier runs are not removed,
// so a test that needs a name to be free must see to it.
class FileLayer : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::path(std::getenv("ZUN_HOME")) / "filelayer";
    fs::create_directories(folder_);
    qalg::clearOperationLog();
    ZunTestClearFailures();
    ZunTestSetSleepScale(0);
  }
  std::string path(const char* name) { return (folder_ / name).string(); }
  // Binary mode keeps CR, LF and Ctrl-Z as given. The temporary stream closes at the end of the
  // statement, so the bytes are written out before the file is opened again.
  void write(const char* name, const std::string& bytes) { std::ofstream(path(name), std::ios::binary) << bytes; }
  std::string read(const char* name) {
    std::ifstream in(path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Reads the file to its end with a buffer of size bytes, the NUL included, so size 4 yields at
  // most three characters a line.
  std::vector<std::string> lines(const char* name, int size = 64) {
    std::vector<std::string> out;
    Zun1Win32File* f = Zun1Win32_fopen(path(name).c_str(), "r");
    EXPECT_NE(f, nullptr);
    if (!f) return out;
    std::vector<char> buffer(size);
    while (Zun1Win32_fgets(buffer.data(), size, f)) out.emplace_back(buffer.data());
    // The reader answers null both at the end of the file and on an error; a last error of 0 shows
    // that it was the end.
    EXPECT_EQ(GetLastError(), 0u);
    EXPECT_EQ(Zun1Win32_ferror(f), 0);
    EXPECT_EQ(Zun1Win32_fclose(f), 0);
    return out;
  }
  fs::path folder_;
};

TEST_F(FileLayer, LineReadingRules) {
  // Room 4 takes three characters. In the third case the third character is the CR, which is
  // folded with the LF behind it into "ab" and a line feed. In the fourth the room is already full
  // at c, so the line end comes back as a line of its own. A CR without an LF behind it stays
  // data, and Ctrl-Z (0x1A) ends the file even in the middle of a line.
  const struct {
    std::string bytes;
    int size;
    std::vector<std::string> lines;
  } cases[] = {
      {"a\r\nb", 64, {"a\n", "b"}},        {"a\rb\n", 64, {"a\rb\n"}},
      {"ab\r\ncd\n", 4, {"ab\n", "cd\n"}},  // CR LF cut by the room
      {"abc\r\nd", 4, {"abc", "\n", "d"}},  // the room ends before the CR
      {"x\n\x1Ay\nz\n", 64, {"x\n"}},      {"x\x1Ay\n", 64, {"x"}},
      {"x\fy\n", 64, {"x\fy\n"}},          {"", 64, {}},
  };
  for (const auto& c : cases) {
    write("in.txt", c.bytes);
    EXPECT_EQ(lines("in.txt", c.size), c.lines) << testing::PrintToString(c.bytes);
  }
}

TEST_F(FileLayer, WritingDoublesCarriageReturnsBeforeLineFeeds) {
  Zun1Win32File* f = Zun1Win32_fopen(path("out.txt").c_str(), "W");
  ASSERT_NE(f, nullptr);
  // The answer counts the caller's characters, not the bytes on disk: 4 go in and 5 are stored, as
  // the LF gains a CR even where one already stands before it.
  EXPECT_EQ(Zun1Win32_fwrite("a\r\nb", 1, 4, f), 4u);
  EXPECT_EQ(Zun1Win32_fputs("\nend\n", f), 5);
  EXPECT_EQ(Zun1Win32_fflush(f), 0);
  EXPECT_EQ(Zun1Win32_fclose(f), 0);
  EXPECT_EQ(read("out.txt"), "a\r\r\nb\r\nend\r\n");
  // Reading takes back only one CR per line end, so the stored a CR CR LF returns as the a CR LF
  // that was written.
  EXPECT_EQ(lines("out.txt"), (std::vector<std::string>{"a\r\n", "b\n", "end\n"}));

  f = Zun1Win32_fopen(path("out.txt").c_str(), "A+");
  ASSERT_NE(f, nullptr);
  // One item of five bytes, so the answer is 1 and not 5.
  EXPECT_EQ(Zun1Win32_fwrite("more\n", 5, 1, f), 1u);
  EXPECT_EQ(Zun1Win32_fclose(f), 0);
  EXPECT_EQ(read("out.txt"), "a\r\r\nb\r\nend\r\nmore\r\n");
}

TEST_F(FileLayer, RefusedModesAndMissingFilesFailAtOnceWithARecord) {
  for (const char* mode : {"rb", "a", ""}) {
    EXPECT_EQ(Zun1Win32_fopen(path("x").c_str(), mode), nullptr);
    EXPECT_EQ(GetLastError(), 87u) << mode;
  }
  EXPECT_EQ(Zun1Win32_fopen(path("missing").c_str(), "r"), nullptr);
  EXPECT_EQ(GetLastError(), 2u);
  EXPECT_EQ(Zun1Win32_unlink(path("missing").c_str()), -1);
  EXPECT_EQ(GetLastError(), 2u);
  auto records = qalg::readOperationLog();
  // Three refused modes, one failed open and one failed unlink make five.
  ASSERT_EQ(records.size(), 5u);
  for (const auto& r : records) {
    EXPECT_EQ(r.module, "PVST");
    EXPECT_EQ(r.event, ZUN1_EVENT_FILE_LAYER);
    ASSERT_EQ(r.values.size(), 3u);
  }
  // Records 0 to 2 belong to the refused modes, so 3 is the missing open and 4 the unlink. The
  // values are error, function number and source line.
  EXPECT_EQ(records[3].values[0].number, 2u);
  EXPECT_EQ(records[3].values[1].number, 1u);   // fopen
  EXPECT_EQ(records[4].values[1].number, 14u);  // unlink
}

TEST_F(FileLayer, OpensAndDeletesRetryPassingErrors) {
  ZunTestSetSleepScale(0);
  write("busy.txt", "x\n");
  // 4 is too many open files, 32 a sharing violation and 1450 a shortage of system resources. Only
  // the first CreateFileA fails, so the second try opens the file and one record remains.
  for (DWORD error : {4u, 32u, 1450u}) {
    qalg::clearOperationLog();
    ZunTestFailCall("CreateFileA", 1, error);
    Zun1Win32File* f = Zun1Win32_fopen(path("busy.txt").c_str(), "r");
    ASSERT_NE(f, nullptr) << error;
    EXPECT_EQ(Zun1Win32_fclose(f), 0);
    auto records = qalg::readOperationLog();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].values[0].number, error);
  }
  ZunTestFailCall("DeleteFileA", 1, 32);
  EXPECT_EQ(Zun1Win32_unlink(path("busy.txt").c_str()), 0);
  EXPECT_FALSE(fs::exists(path("busy.txt")));
  // Access denied is not passing: no second try.
  write("busy.txt", "x\n");
  ZunTestFailCall("CreateFileA", 1, 5);
  EXPECT_EQ(Zun1Win32_fopen(path("busy.txt").c_str(), "r"), nullptr);
  EXPECT_EQ(GetLastError(), 5u);
}

TEST_F(FileLayer, WrappersRecordOnlyErrorsOfTheirRetrySet) {
  qalg::clearOperationLog();
  // A missing file is outside the retry set, so the delete fails at once and the log stays empty.
  EXPECT_FALSE(SubPrmkCallWin32API_DeleteFile(path("missing").c_str()));
  EXPECT_EQ(GetLastError(), 2u);
  EXPECT_TRUE(qalg::readOperationLog().empty());

  // The one record comes from the size wrapper itself; the open inside it writes none for error 2.
  EXPECT_EQ(SubPrmkCallWin32API_GetFileSize(path("missing").c_str()), INVALID_FILE_SIZE);
  EXPECT_EQ(GetLastError(), 2u);
  auto records = qalg::readOperationLog();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].event, ZUN1_EVENT_CREATE_FILE);
  EXPECT_EQ(records[0].values[0].number, ZUN1_WRAPPER_MODULE);
  EXPECT_EQ(records[0].values[3].text, path("missing"));

  write("f.txt", "12345");
  EXPECT_EQ(SubPrmkCallWin32API_GetFileSize(path("f.txt").c_str()), 5u);
  qalg::clearOperationLog();
  ZunTestFailCall("GetFileAttributesA", 1, 32);
  EXPECT_NE(SubPrmkCallWin32API_GetFileAttributes(path("f.txt").c_str()), INVALID_FILE_ATTRIBUTES);
  records = qalg::readOperationLog();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].event, ZUN1_EVENT_GET_ATTRIBUTES);
  // Wrapper records run module, line, error, path, hence index 2 for the error.
  EXPECT_EQ(records[0].values[2].number, 32u);

  DeleteFileA(path("g.txt").c_str());  // an earlier run's
  EXPECT_TRUE(SubPrmkCallWin32API_MoveFile(path("f.txt").c_str(), path("g.txt").c_str()));
  EXPECT_EQ(read("g.txt"), "12345");
  // A file that never appears: 100 tries, a record on tries 1, 17, 33 ... 97,
  // and missing reported as a resource shortage.
  qalg::clearOperationLog();
  EXPECT_FALSE(SubPrmkCallWin32API_WaitFileReady(path("never").c_str()));
  EXPECT_EQ(GetLastError(), 1450u);
  EXPECT_EQ(qalg::readOperationLog().size(), 7u);
}

TEST(ProductPaths, ConnectPathJoinsWithOneBackslash) {
  // 6 + 10 characters, the separator and the NUL need 18 bytes, so size 17 must leave the buffer
  // alone; 4 + 5 likewise need 11.
  const struct {
    const char* folder;
    const char* name;
    DWORD size;
    const char* expected;
  } cases[] = {
      {"C:\\zun", "config.zun", 261, "C:\\zun\\config.zun"},
      {"C:\\zun\\", "config.zun", 261, "C:\\zun\\config.zun"},
      {"", "config.zun", 261, "config.zun"},
      {"C:\\\x95\x5c", "a", 261, "C:\\\x95\x5c\\a"},  // 0x5C as a second byte is no separator
      {"C:\\zun", "config.zun", 18, "C:\\zun\\config.zun"},
      {"C:\\zun", "config.zun", 17, "unchanged"},
      {"abcd", "efghi", 11, "abcd\\efghi"},
      {"abcd", "efghi", 10, "unchanged"},
  };
  for (const auto& c : cases) {
    // ConnectPath returns nothing, so a buffer still holding its starting text is the only sign of
    // a refused join.
    char out[300] = "unchanged";
    ConnectPath(c.folder, c.name, out, c.size);
    EXPECT_STREQ(out, c.expected) << c.folder;
  }
}

TEST(ProductPaths, ConnectPathAppendsInPlace) {
  char folder[32] = "C:\\zun";
  ConnectPath(folder, "a.zun", folder, sizeof folder);
  EXPECT_STREQ(folder, "C:\\zun\\a.zun");
}

TEST(ProductPaths, RegistryStringOrItsDefault) {
  char buffer[16];
  GetRegString("Missing", buffer, sizeof buffer, "fallback");
  EXPECT_STREQ(buffer, "fallback");
  GetRegString("Missing", buffer, 4, "fallback");
  EXPECT_STREQ(buffer, "fal") << "a default longer than the destination is cut";
}

TEST(ProductPaths, InstallPathFromTheProductKey) {
  char buffer[261] = "stale";
  GetProductDirectory(buffer, 260);
  EXPECT_STREQ(buffer, "C:\\ZUN") << "the default home's install folder";
  zun_test::RegistryKeeper registry;
  registry.keep("SOFTWARE\\Orvane\\ZUN2000", "InstallPath");
  HKEY key;
  ASSERT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvane\\ZUN2000", &key), ERROR_SUCCESS);
  const char value[] = "C:\\Program Files\\ZUN";
  ASSERT_EQ(RegSetValueExA(key, "InstallPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(value), sizeof value),
            ERROR_SUCCESS);
  RegCloseKey(key);
  GetProductDirectory(buffer, 260);
  EXPECT_STREQ(buffer, value);
  char small[8];
  // The stored value takes 21 bytes and does not fit in 8, so the query fails and the empty
  // default is given instead of a cut path.
  GetProductDirectory(small, sizeof small);
  EXPECT_STREQ(small, "");
}

}  // namespace
