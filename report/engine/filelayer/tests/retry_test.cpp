// Retry loops run to their end with injected Windows errors (sleeps
// skipped), and the records each function writes, read back from the log.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

#include "filelayer/file_layer.h"
#include "q9tvalog/log_reader.h"
#include "w32base/w32base.h"

namespace {

namespace fs = std::filesystem;

class Retry : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::path(std::getenv("ZUN_HOME")) / "retry";
    fs::create_directories(folder_);
    ZunTestClearFailures();
    ZunTestSetSleepScale(0);
    qalg::clearOperationLog();
  }
  // Injected failures that were not used up would otherwise strike calls made after this test.
  void TearDown() override { ZunTestClearFailures(); }
  std::string path(const char* name) { return (folder_ / name).string(); }
  void write(const char* name) { std::ofstream(path(name)) << "data"; }
  fs::path folder_;
};

size_t countEvent(DWORD event) {
  size_t n = 0;
  for (const auto& r : qalg::readOperationLog()) n += r.event == event;
  return n;
}

TEST_F(Retry, FileLayerLoopsRunAHundredTries) {
  write("f.txt");
  // The function number is what the record carries as its second value, and it also picks the call
  // under test: 14 is unlink, 1 fopen and 12 malloc.
  const struct {
    const char* call;
    DWORD error;
    DWORD function;
  } cases[] = {{"DeleteFileA", 32, 14}, {"DeleteFileA", 1450, 14}, {"CreateFileA", 4, 1}, {"GlobalAlloc", 8, 12}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.call) + " " + std::to_string(c.error));
    qalg::clearOperationLog();
    // Failing calls 1 to 100 covers the full count of tries, so each try leaves a record and the
    // last error is the injected one.
    ZunTestFailCalls(c.call, 1, 100, c.error);
    if (c.function == 14) {
      EXPECT_EQ(Zun1Win32_unlink(path("f.txt").c_str()), -1);
    } else if (c.function == 1) {
      EXPECT_EQ(Zun1Win32_fopen(path("f.txt").c_str(), "r"), nullptr);
    } else {
      EXPECT_EQ(Zun1Win32_malloc(16), nullptr);
    }
    EXPECT_EQ(GetLastError(), c.error);
    auto records = qalg::readOperationLog();
    ASSERT_EQ(records.size(), 100u);
    EXPECT_EQ(records.back().module, "PVST");
    EXPECT_EQ(records.back().event, ZUN1_EVENT_FILE_LAYER);
    EXPECT_EQ(records.back().values[0].number, c.error);
    EXPECT_EQ(records.back().values[1].number, c.function);
    ZunTestClearFailures();
  }
  // Sharing is no reason for an allocation to try again.
  qalg::clearOperationLog();
  ZunTestFailCalls("GlobalAlloc", 1, 100, 32);
  EXPECT_EQ(Zun1Win32_malloc(16), nullptr);
  EXPECT_EQ(qalg::readOperationLog().size(), 1u);
  // The hundred-and-first try would succeed; the loop ends before it.
  ZunTestClearFailures();
  qalg::clearOperationLog();
  // With 99 failures the hundredth try still runs and deletes the file, which leaves 99 records.
  ZunTestFailCalls("DeleteFileA", 1, 99, 32);
  EXPECT_EQ(Zun1Win32_unlink(path("f.txt").c_str()), 0);
  EXPECT_EQ(qalg::readOperationLog().size(), 99u);
}

TEST_F(Retry, WrappersRetryOnlyTheirSet) {
  write("f.txt");
  ZunTestFailCalls("DeleteFileA", 1, 100, 32);
  EXPECT_FALSE(SubPrmkCallWin32API_DeleteFile(path("f.txt").c_str()));
  EXPECT_EQ(GetLastError(), 32u);
  auto records = qalg::readOperationLog();
  ASSERT_EQ(records.size(), 100u);
  EXPECT_EQ(records[0].module, "ZUNS");
  EXPECT_EQ(records[0].event, ZUN1_EVENT_DELETE_FILE);
  // Module and line come first as two-byte numbers, then error and path, so the error is at index
  // 2, where the file layer's own records have it at 0.
  ASSERT_EQ(records[0].values.size(), 4u);
  EXPECT_EQ(records[0].values[0].type, "2BYT");
  EXPECT_EQ(records[0].values[0].number, ZUN1_WRAPPER_MODULE);
  EXPECT_EQ(records[0].values[2].number, 32u);
  EXPECT_EQ(records[0].values[3].text, path("f.txt"));
  ZunTestClearFailures();

  // Folders: a sharing violation and a folder that is not empty fail at once.
  fs::create_directories(folder_ / "full");
  std::ofstream((folder_ / "full" / "x").string()) << "x";
  qalg::clearOperationLog();
  // Error 145, ERROR_DIR_NOT_EMPTY, comes from the real call: x is inside the folder and no
  // failure is injected at this point.
  EXPECT_FALSE(SubPrmkCallWin32API_RemoveDirectory(path("full").c_str()));
  EXPECT_EQ(GetLastError(), 145u);
  // A hundred calls are set to fail but the wrapper makes only one, so the rest must be cleared
  // before the next step.
  ZunTestFailCalls("RemoveDirectoryA", 1, 100, 32);
  EXPECT_FALSE(SubPrmkCallWin32API_RemoveDirectory(path("full").c_str()));
  EXPECT_EQ(GetLastError(), 32u);
  EXPECT_TRUE(qalg::readOperationLog().empty());
  ZunTestClearFailures();
  // Error 4 is in the folder's retry set. Three tries fail, and the fourth can succeed only
  // because x is removed before the call.
  ZunTestFailCalls("RemoveDirectoryA", 1, 3, 4);
  fs::remove(folder_ / "full" / "x");
  EXPECT_TRUE(SubPrmkCallWin32API_RemoveDirectory(path("full").c_str()));
  EXPECT_EQ(countEvent(ZUN1_EVENT_REMOVE_DIRECTORY), 3u);
}

TEST_F(Retry, FolderListingEndsWithoutARetry) {
  write("only.txt");
  WIN32_FIND_DATAA data;
  // One shortage, after which the second try finds the file: one record and a usable handle.
  ZunTestFailCall("FindFirstFileA", 1, 1450);
  HANDLE find = SubPrmkCallWin32API_FindFirstFile(path("only*").c_str(), &data);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  EXPECT_STREQ(data.cFileName, "only.txt");
  EXPECT_EQ(countEvent(ZUN1_EVENT_FIND_FIRST), 1u);
  qalg::clearOperationLog();
  // The pattern is meant to match a single file, so the next step is the end of the listing, which
  // has to come back at once and unrecorded.
  EXPECT_FALSE(SubPrmkCallWin32API_FindNextFile(find, &data));
  EXPECT_EQ(GetLastError(), 18u);  // ERROR_NO_MORE_FILES
  EXPECT_TRUE(qalg::readOperationLog().empty());
  FindClose(find);
}

TEST_F(Retry, CopyTakenBackWhenTheTargetNeverAppears) {
  write("from.txt");
  // The copy fails once and then succeeds, while a hundred failed attribute calls use up the whole
  // wait. The target thus exists on disk but is never seen, and the wrapper must delete it.
  ZunTestFailCall("CopyFileA", 1, 32);
  ZunTestFailCalls("GetFileAttributesA", 1, 100, 2);
  EXPECT_FALSE(SubPrmkCallWin32API_CopyFile(path("from.txt").c_str(), path("to.txt").c_str(), FALSE));
  // The wait turns the injected error 2 into 1450, and that value must survive the delete that
  // follows.
  EXPECT_EQ(GetLastError(), 1450u);
  EXPECT_FALSE(fs::exists(path("to.txt")));
  EXPECT_TRUE(fs::exists(path("from.txt")));
  auto records = qalg::readOperationLog();
  // The sharing violation: source then target; the wait: tries 1, 17 ... 97;
  // then the record of the copy that never appeared.
  ASSERT_EQ(records.size(), 2u + 7u + 1u);
  EXPECT_EQ(records[0].event, ZUN1_EVENT_COPY_FILE);
  EXPECT_EQ(records[0].values[3].text, path("from.txt"));
  EXPECT_EQ(records[1].values[3].text, path("to.txt"));
  // The records of the wait and the copy's closing record share this event, so one loop covers all
  // eight.
  for (size_t i = 2; i < records.size(); ++i) EXPECT_EQ(records[i].event, ZUN1_EVENT_GET_ATTRIBUTES);
  ZunTestClearFailures();
  // The target was taken back above, so a copy that refuses to overwrite works the first time and
  // fails the second.
  EXPECT_TRUE(SubPrmkCallWin32API_CopyFile(path("from.txt").c_str(), path("to.txt").c_str(), TRUE));
  EXPECT_FALSE(SubPrmkCallWin32API_CopyFile(path("from.txt").c_str(), path("to.txt").c_str(), TRUE));
  EXPECT_EQ(GetLastError(), 80u) << "the target exists: not retried";
}

TEST_F(Retry, RunTables) {
  auto* table = static_cast<unsigned char*>(Pvfralloc(64));
  ASSERT_NE(table, nullptr);
  for (int i = 0; i < 64; ++i) EXPECT_EQ(table[i], 0) << i;
  EXPECT_EQ(Pvfrfree(table), 0);
  // Freeing null counts as success and leaves no record.
  EXPECT_EQ(Pvfrfree(nullptr), 0);
  EXPECT_TRUE(qalg::readOperationLog().empty());
  ZunTestFailCalls("LocalAlloc", 1, 100, 1450);
  EXPECT_EQ(Pvfralloc(64), nullptr);
  auto records = qalg::readOperationLog();
  ASSERT_EQ(records.size(), 100u);
  EXPECT_EQ(records[0].module, "PVST");
  // 99 is the function number that Pvfralloc puts in its records.
  EXPECT_EQ(records[0].values[1].number, 99u);
  ZunTestClearFailures();
  qalg::clearOperationLog();
  ZunTestFailCall("LocalAlloc", 1, 87);
  EXPECT_EQ(Pvfralloc(64), nullptr);
  EXPECT_EQ(qalg::readOperationLog().size(), 1u) << "not a shortage: no second try";
}

TEST(Trace, InformationLinesAndErrorTraces) {
  qalg::clearOperationLog();
  // The first two arguments are not used: the record holds only the text, and the next call passes
  // null in the first place with no effect on its record.
  EXPECT_EQ(PvLogFile("ignored", 0, "step one"), 1);
  PvLogFileLevel1(nullptr, 0, "a message");
  PvErrorTrace(ZUN_EVENT_CALL_FAILED, 0x3231, "run.cpp", 120);
  // errno is set by hand because the trace reads it itself. It comes back as the second value, and
  // the null path as an empty first value.
  errno = 2;
  PvffunctionTrace(ZUN_EVENT_OPEN_FAILED, nullptr, "env.cpp", 7);
  auto records = qalg::readOperationLog();
  ASSERT_EQ(records.size(), 4u);
  EXPECT_EQ(records[0].module, "ZUNS");
  EXPECT_EQ(records[0].level, 4u);
  EXPECT_EQ(records[0].event, ZUN_EVENT_INFORMATION);
  EXPECT_EQ(records[0].values[0].text, "step one");
  // Both lines carry the same event, so the level is what sets them apart: 4 for information, 1
  // for an error.
  EXPECT_EQ(records[1].level, 1u);
  EXPECT_EQ(records[1].event, ZUN_EVENT_INFORMATION);
  EXPECT_EQ(records[2].event, ZUN_EVENT_CALL_FAILED);
  ASSERT_EQ(records[2].values.size(), 3u);
  EXPECT_EQ(records[2].values[0].number, 0x3231u);
  EXPECT_EQ(records[2].values[1].text, "run.cpp");
  EXPECT_EQ(records[2].values[2].number, 120u);
  ASSERT_EQ(records[3].values.size(), 4u);
  EXPECT_EQ(records[3].values[0].text, "");
  EXPECT_EQ(records[3].values[1].number, 2u);
  EXPECT_EQ(records[3].values[3].number, 7u);
}

}  // namespace
