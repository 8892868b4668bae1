// Deleting a form's files, the data file and the asset folder.
#include <gtest/gtest.h>

#include <string>

#include "engine.h"
#include "engine_fixture.h"
#include "w32base/w32base.h"

namespace {

// True for folders as well as files, since both have attributes.
bool exists(const std::string& path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void touch(const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  // The file was opened without sharing, so it could not be deleted while this handle stayed open.
  CloseHandle(file);
}

class AssetDeletion : public zun1test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    // The test's name in the path keeps the tests from using each other's folder.
    folder_ = std::string(temp) + "prprint_assets_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    CreateDirectoryA(folder_.c_str(), nullptr);
    for (const char* ext : {"psf", "ovd", "pmd", "zun"}) touch(folder_ + "\\form." + ext);
    // The data file lies beside the folder, not in it, so removing the folder leaves it alone.
    data_ = folder_ + ".dat";
    touch(data_);
  }
  void TearDown() override {
    // The flags add up: 1 deletes the form's files, 2 the folder, 4 the data file. 7 asks for all
    // three and clears what a test has left.
    PrprintDeleteAssets("7", "form", folder_.c_str(), data_.c_str());
    EngineTest::TearDown();
  }
  std::string folder_, data_;
};

TEST_F(AssetDeletion, FormAndDataFileLeaveTheFolder) {
  touch(folder_ + "\\other.txt");
  // 5 is 1 + 4, so the folder and the unrelated file in it must remain.
  EXPECT_EQ(PrprintDeleteAssets("5", "form", folder_.c_str(), data_.c_str()), 1);
  for (const char* ext : {"psf", "ovd", "pmd", "zun"}) EXPECT_FALSE(exists(folder_ + "\\form." + ext)) << ext;
  EXPECT_FALSE(exists(data_));
  EXPECT_TRUE(exists(folder_ + "\\other.txt"));
}

TEST_F(AssetDeletion, QuotedFlagsRemoveTheFolder) {
  EXPECT_EQ(PrprintDeleteAssets("\"3\"", "form", folder_.c_str(), nullptr), 1);
  EXPECT_FALSE(exists(folder_));
  EXPECT_TRUE(exists(data_));
}

TEST_F(AssetDeletion, BadFlagsDeleteNothing) {
  // Each of these is refused as a whole: the call returns 0 before anything is deleted.
  for (const char* flags : {"12G", "-1", "+5", "100000000", "0x5", " 5"}) {
    EXPECT_EQ(PrprintDeleteAssets(flags, "form", folder_.c_str(), data_.c_str()), 0) << flags;
    EXPECT_TRUE(exists(folder_ + "\\form.psf"));
    EXPECT_TRUE(exists(data_));
  }
  // Absent or empty flags ask for nothing, which counts as success.
  EXPECT_EQ(PrprintDeleteAssets(nullptr, "form", folder_.c_str(), data_.c_str()), 1);
  EXPECT_EQ(PrprintDeleteAssets("", "form", folder_.c_str(), data_.c_str()), 1);
  EXPECT_TRUE(exists(data_));
}

TEST_F(AssetDeletion, ReadOnlyAndMissingDataFiles) {
  // Windows refuses to delete a read-only file as it stands, so success here shows that the
  // attribute is dealt with.
  SetFileAttributesA(data_.c_str(), FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(PrprintDeleteAssets("4", nullptr, nullptr, data_.c_str()), 1);
  EXPECT_FALSE(exists(data_));
  // The file is already gone, and that counts as success too.
  EXPECT_EQ(PrprintDeleteAssets("4", nullptr, nullptr, data_.c_str()), 1);
}

TEST_F(AssetDeletion, SubfolderKeepsTheFolder) {
  const std::string sub = folder_ + "\\sub";
  CreateDirectoryA(sub.c_str(), nullptr);
  touch(sub + "\\kept.txt");
  // Files directly in the folder are deleted, but the subfolder is not entered, so the folder is
  // not empty and the call fails.
  EXPECT_EQ(PrprintDeleteAssets("2", nullptr, folder_.c_str(), nullptr), 0);
  EXPECT_TRUE(exists(sub + "\\kept.txt"));
  EXPECT_FALSE(exists(folder_ + "\\form.psf"));
  // Removed by hand, since TearDown's call could not delete the folder around it.
  DeleteFileA((sub + "\\kept.txt").c_str());
  RemoveDirectoryA(sub.c_str());
}

TEST_F(AssetDeletion, MissingArgumentsFailWithRecords) {
  EXPECT_EQ(PrprintDeleteAssets("7", nullptr, nullptr, nullptr), 0);
  int records = 0;
  for (const qalg::Record& r : qalg::readOperationLog())
    if (r.event == 0xC401057B && !r.values.empty() && r.values[0].number == 0x2002) ++records;
  EXPECT_EQ(records, 3);  // one for each action
  EXPECT_TRUE(exists(data_));
}

}  // namespace
