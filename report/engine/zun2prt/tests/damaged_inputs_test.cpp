// Zun2prt on the sample reports with damaged forms and scripts (found by
// mutating the samples), and a run killed while it prints: the next run
// leaves the temporary folders as they were before.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "program_run.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kBrokenForm =
    "ZUN for Web Control: "
    "処理できない帳票です。帳票が壊れている可能性があります。帳票資源を確認してください。\n";
constexpr const char* kFormDefinition = "ZUN for Web Control: 帳票様式定義に誤りがあります。詳細コード:[26]\n";
constexpr const char* kNoDataDefinition =
    "ZUN for Web Control: ファイル解析中に内部エラーが発生しました。(データ定義セクション無し)\n";

using zun2prt_test::readFile;

class DamagedInputs : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::path(ZUN_TEST_OUT_DIR) / "Zun2prt_tests_out" /
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    home_ = std::getenv("ZUN_HOME");
  }
  // A copy of the sample report, one of its files replaced by a damaged one.
  fs::path report(const std::string& name, const std::string& replaced = "", const std::string& by = "") {
    const fs::path folder = dir_ / name;
    fs::copy(fs::path(ZUN_SAMPLE_REPORTS) / name, folder, fs::copy_options::recursive);
    for (const auto& entry : fs::directory_iterator(folder))
      fs::permissions(entry.path(), fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::add);
    if (!replaced.empty())
      fs::copy_file(fs::path(ZUN_DAMAGED_INPUTS) / by, folder / replaced, fs::copy_options::overwrite_existing);
    return folder;
  }
  pid_t start(const fs::path& folder, const std::string& name) {
    const pid_t pid = zun2prt_test::startProgram({"-assetsdir", folder.string(), "-indatacode", "sjis", name}, {},
                                                 dir_ / "stderr.txt");
    EXPECT_NE(pid, 0);
    return pid;
  }
  int finish(pid_t pid) { return zun2prt_test::finishProgram(pid); }
  int runReport(const fs::path& folder, const std::string& name) { return finish(start(folder, name)); }
  std::string errors() const { return readFile(dir_ / "stderr.txt"); }

  // The product's temporary folder of the user and the layer's TEMP, where
  // the sample's printer writes its documents.
  fs::path productTemp() const {
    for (const auto& user : fs::directory_iterator(home_ / "drive_c" / "Users"))
      if (fs::is_directory(user.path() / "Zun" / "Temp")) return user.path() / "Zun" / "Temp";
    return {};
  }
  fs::path layerTemp() const { return home_ / "drive_c" / "windows" / "temp"; }
  static std::set<std::string> names(const fs::path& folder, bool withDocuments = true) {
    std::set<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      if (withDocuments || entry.path().extension() != ".pdf") out.insert(name);
    }
    return out;
  }
  static bool partialIn(const fs::path& folder, pid_t pid) {
    const std::string mark = ".part-" + std::to_string(pid) + "-";
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.path().filename().string().find(mark) != std::string::npos) return true;
    return false;
  }

  fs::path dir_, home_;
};

TEST_F(DamagedInputs, FormsAndScriptsAreRefusedWithTheirOwnMessage) {
  const struct {
    const char* report;
    const char* replaced;
    const char* by;
    const char* message;
  } cases[] = {
      // The body lines times the line width, and a repeat, exceed the record.
      {"frame", "frame.pmd", "frame-extent-past-record.pmd", kBrokenForm},
      {"list", "list.pmd", "list-line-width-past-record.pmd", kBrokenForm},
      // Tables of the print engine's own reading that do not fit their file.
      {"list", "list.pmd", "list-table-past-its-end.pmd", kFormDefinition},
      {"frame", "frame.pmd", "frame-table-past-its-end.pmd", kFormDefinition},
      // A newline turned into a lead byte joins the data definition's
      // heading to the line before.
      {"list", "list.zun", "list-heading-joined.zun", kNoDataDefinition},
  };
  ASSERT_EQ(runReport(report("invoice"), "invoice"), 0) << errors();
  const std::set<std::string> before = names(layerTemp());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.by);
    fs::remove_all(dir_ / c.report);
    EXPECT_EQ(runReport(report(c.report, c.replaced, c.by), c.report), 1);
    EXPECT_EQ(errors(), c.message);
    EXPECT_EQ(names(layerTemp()), before) << "a refused run leaves no document";
  }
}

TEST_F(DamagedInputs, TheRunAfterAKilledOneRemovesWhatItLeft) {
  const fs::path folder = report("list");
  ASSERT_EQ(runReport(folder, "list"), 0) << errors();
  const fs::path product = productTemp();
  ASSERT_FALSE(product.empty());
  EXPECT_EQ(fs::status(product).permissions() & fs::perms::all, fs::perms::owner_all);
  const std::set<std::string> productBefore = names(product), layerBefore = names(layerTemp(), false);

  // The records come through a pipe that stays open: the run prints what
  // it has and waits for more until it is killed.
  const std::string records = readFile(folder / "list.dat");
  fs::remove(folder / "list.dat");
  ASSERT_EQ(mkfifo((folder / "list.dat").c_str(), 0600), 0);
  const pid_t pid = start(folder, "list");
  const int writer = open((folder / "list.dat").c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  ASSERT_EQ(write(writer, records.data(), records.size()), ssize_t(records.size()));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!partialIn(layerTemp(), pid) && std::chrono::steady_clock::now() < deadline) usleep(10000);
  const bool printing = partialIn(layerTemp(), pid);
  kill(pid, SIGKILL);
  finish(pid);
  close(writer);
  ASSERT_TRUE(printing) << errors();
  const std::set<std::string> left = names(product);
  EXPECT_GT(left.size(), productBefore.size()) << "the killed run left its temporary files";
  for (const std::string& name : left)
    EXPECT_EQ(fs::status(product / name).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write)
        << name;

  fs::remove(folder / "list.dat");
  std::ofstream(folder / "list.dat", std::ios::binary) << records;
  ASSERT_EQ(runReport(folder, "list"), 0) << errors();
  EXPECT_EQ(names(product), productBefore);
  EXPECT_EQ(names(layerTemp(), false), layerBefore);
}

}  // namespace
