// Writing a form definition: the write states, overwriting an existing
// file, the size limit of each edition, short writes, failed closes, and a
// file left open for fcwcancel.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support.h"
#include "w32base/w32base.h"

namespace {

using namespace fdtest;

namespace fs = std::filesystem;

constexpr size_t kHeader = 256;
constexpr size_t kTable = 0xFFC0;

// A form laid out by the caller in the converted side and written as it
// is (write state 1): a 256-byte header whose size field says `size` and
// whose edition byte is `edition`, and four tables that make the file
// 0x40000 bytes.
class Writer : public ::testing::Test {
 protected:
  void SetUp() override {
    ZunTestClearFailures();
    out_ = std::string(ZUN_TEST_OUT_DIR) + "/written." + std::to_string(getpid()) + ".pmd";
    fs::remove(out_);
  }
  void TearDown() override {
    ZunTestClearFailures();
    fcwcancel(&request_, &s_.diag);
    fs::remove(out_);
  }
  void layOut(DWORD size, BYTE edition) {
    header_.assign(kHeader, 0);
    header_[13] = edition;
    for (int i = 0; i < 4; ++i) header_[FORMDEF_H_SIZE + i] = BYTE(size >> (24 - 8 * i));
    table_.assign(kTable, 0x5A);
    s_.directory[FORMDEF_CONVERTED] = {header_.data(), WORD(kHeader), 0};
    for (int t = 1; t <= 4; ++t) s_.directory[FORMDEF_CONVERTED + t] = {table_.data(), WORD(kTable), 0};
    s_.context.writeState = 1;
    request_ = s_.request;
    request_.name = out_.c_str();
    request_.search = 1;
    request_.targetNum = 2;
    request_.openState = 0;
    request_.handle = 0;
  }
  INT write(INT closeAfter = 1) { return fcwmain(&request_, &s_.context, &s_.diag, closeAfter); }
  std::string out_;
  Session s_;
  FormDefRequest request_{};
  std::vector<BYTE> header_, table_;
};

TEST_F(Writer, SizeLimitOfEachEdition) {
  const struct {
    DWORD size;
    BYTE edition;
    INT result;
  } cases[] = {
      {0x40000, 5, 0},    {0x40001, 5, -353},    {0x40001, 0x88, -353},
      {0x60000, 0x89, 0}, {0x60001, 0x89, -353}, {0x60000, 9, -353},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + " edition " + std::to_string(c.edition));
    fs::remove(out_);
    layOut(c.size, c.edition);
    EXPECT_EQ(write(), c.result);
    EXPECT_EQ(request_.size, c.size);
    if (c.result) {
      EXPECT_EQ(s_.diag.lastCode, c.result);
      EXPECT_FALSE(fs::exists(out_)) << "nothing is written";
      continue;
    }
    ASSERT_TRUE(fs::exists(out_));
    EXPECT_EQ(fs::file_size(out_), kHeader + 4 * kTable);
    EXPECT_EQ(request_.openState, 0);
  }
}

TEST_F(Writer, WriteStatesAndAnExistingFile) {
  // Write state 2 writes nothing and succeeds.
  layOut(0x40000, 5);
  s_.context.writeState = 2;
  EXPECT_EQ(write(), 0);
  EXPECT_FALSE(fs::exists(out_));

  // Without leave to overwrite (search 0) an existing file stays as it is,
  // and the context is told to write it unconverted when asked again.
  writeFile(out_, {'o', 'l', 'd'});
  layOut(0x40000, 5);
  s_.context.writeState = 0;
  request_.search = 0;
  EXPECT_EQ(write(), -310);
  EXPECT_EQ(s_.diag.lastCode, -310);
  EXPECT_EQ(s_.context.writeState, 1);
  EXPECT_EQ(readFile(out_), (std::vector<BYTE>{'o', 'l', 'd'}));
  layOut(0x40000, 5);
  request_.search = 1;
  EXPECT_EQ(write(), 0);
  EXPECT_EQ(fs::file_size(out_), kHeader + 4 * kTable);
}

TEST_F(Writer, ShortWritesAndFailedClosesAreReported) {
  layOut(0x40000, 5);
  ZunTestFailCall("WriteFile", 2, ERROR_DISK_FULL);
  EXPECT_EQ(write(), -305);
  EXPECT_EQ(s_.diag.lastCode, -305);
  EXPECT_EQ(request_.openState, 0) << "the file is closed after the failure";
  ZunTestClearFailures();

  layOut(0x40000, 5);
  ZunTestFailCall("CloseHandle", 1, ERROR_INVALID_HANDLE);
  EXPECT_EQ(write(), -321);
  EXPECT_EQ(request_.openState, 0);
  EXPECT_EQ(request_.handle, 0);
}

TEST_F(Writer, FileLeftOpenUntilCancelOrTheNextWrite) {
  layOut(0x40000, 5);
  ASSERT_EQ(write(0), 0);
  EXPECT_EQ(request_.openState, 1);
  EXPECT_NE(request_.handle, 0);
  EXPECT_EQ(fs::file_size(out_), kHeader + 4 * kTable);
  // The next write with the same request closes and re-creates the file.
  s_.directory[FORMDEF_CONVERTED + 4] = FormDefDirEntry{};
  ASSERT_EQ(write(0), 0);
  EXPECT_EQ(fs::file_size(out_), kHeader + 3 * kTable);
  EXPECT_EQ(fcwcancel(&request_, &s_.diag), 0);
  EXPECT_EQ(request_.openState, 0);
  EXPECT_EQ(request_.handle, 0);
  EXPECT_EQ(fcwcancel(&request_, &s_.diag), 0) << "nothing left to close";

  ASSERT_EQ(write(0), 0);
  ZunTestFailCall("CloseHandle", 1, ERROR_INVALID_HANDLE);
  EXPECT_EQ(fcwcancel(&request_, &s_.diag), -321);
  EXPECT_EQ(request_.openState, 0);
}

}  // namespace
