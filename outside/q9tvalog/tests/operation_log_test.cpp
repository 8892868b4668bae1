// Records written through QalgObsWriteA come back from the day file with
// their tag, level, event and values; the call keeps the last error.
#include "q9tvalog/operation_log.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "q9tvalog/log_reader.h"
#include "w32base/w32base.h"

namespace {

TEST(OperationLog, RecordsComeBackWithTheirValues) {
  qalg::clearOperationLog();
  SetLastError(1450);
  QalgObsWriteA(nullptr, QALG_TAG_ZUNS, QALG_LEVEL_ERROR, 0xC4012CEF, 5, QALG_TYPE_2BYT, 0x12345u, QALG_TYPE_2BYT, 17u,
                QALG_TYPE_4BYT, 0xFFFFFFFFu, QALG_TYPE_4BYT, 4u, QALG_TYPE_STRI, "");
  EXPECT_EQ(GetLastError(), 1450u);
  QalgObsWriteA(nullptr, QALG_TAG_PVST, QALG_LEVEL_INFO, 0x440132CC, 1, QALG_TYPE_STRI, "a\tb\"c\\\n\x83\x5c");
  auto records = qalg::readOperationLog();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].module, "ZUNS");
  EXPECT_EQ(records[0].level, 1u);
  EXPECT_EQ(records[0].event, 0xC4012CEFu);
  ASSERT_EQ(records[0].values.size(), 5u);
  EXPECT_EQ(records[0].values[0].number, 0x2345u);  // a 2-byte value keeps its low 16 bits
  EXPECT_EQ(records[0].values[2].number, 0xFFFFFFFFu);
  EXPECT_EQ(records[0].values[4].type, "STRI");
  EXPECT_EQ(records[0].values[4].text, "");
  EXPECT_EQ(records[1].module, "PVST");
  EXPECT_EQ(records[1].values[0].text, "a\tb\"c\\\n\x83\x5c");
}

TEST(OperationLog, NullTextAndMissingFolderDoNotFail) {
  namespace fs = std::filesystem;
  fs::remove_all(fs::path(std::getenv("ZUN_HOME")) / "log");
  QalgObsWriteA(nullptr, QALG_TAG_ZUNS, QALG_LEVEL_ERROR, 0xC4012E1F, 1, QALG_TYPE_STRI,
                static_cast<const char*>(nullptr));
  auto records = qalg::readOperationLog();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].values[0].type, "STRI");
}

// The log folder and the day's file are private to the user whatever the
// umask; an existing day file keeps the mode its owner gave it.
TEST(OperationLog, ANewLogIsPrivate) {
  namespace fs = std::filesystem;
  const fs::path folder = fs::path(std::getenv("ZUN_HOME")) / "log";
  fs::remove_all(folder);
  const mode_t saved = umask(0);
  QalgObsWriteA(nullptr, QALG_TAG_ZUNS, QALG_LEVEL_INFO, 0x440132CC, 0);
  umask(saved);
  struct stat st {};
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0700u);
  ASSERT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
  const fs::path day = fs::directory_iterator(folder)->path();
  ASSERT_EQ(stat(day.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  chmod(day.c_str(), 0640);
  QalgObsWriteA(nullptr, QALG_TAG_ZUNS, QALG_LEVEL_INFO, 0x440132CC, 0);
  ASSERT_EQ(stat(day.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  EXPECT_EQ(qalg::readOperationLog().size(), 2u);
}

}  // namespace
