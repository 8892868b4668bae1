// The two programs started as their users start them, each with its exit
// code (the status's low 8 bits) and the folder checked afterwards; their
// messages read from the layer's message box records.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include "child_process.h"
#include "collector_test_support.h"
#include "run_test_support.h"

namespace {

using namespace sdtwtest;

// A Linux path as the tool takes it: through drive Z:, with "\\".
std::string driveZ(const std::string& linux) {
  // Expects an absolute path: /tmp/x becomes Z:\tmp\x.
  std::string path = "Z:" + linux;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

// Exit code, or -1000 when the program did not end. prefix: a command that
// starts the program (as another user); options: its environment.
int runProgram(const std::string& program, const std::vector<std::string>& args,
               const std::vector<std::string>& prefix = {}, const zun_test::ChildProcess::Options& options = {}) {
  zun_test::ChildProcess child;
  // The prefix comes first, since it is the command that is really started; the program and its
  // arguments follow as that command's own arguments.
  std::vector<std::string> argv = prefix;
  argv.push_back(std::string(ZUNRSDT_BIN_DIR) + "/" + program);
  argv.insert(argv.end(), args.begin(), args.end());
  if (!child.start(argv, options)) return -1000;
  const int status = child.wait(120);
  // A negative status from the wait and an end by a signal both count as not ended normally. -1000
  // lies outside the 0 to 255 of an exit code, so it cannot match an expected one.
  if (status < 0 || !WIFEXITED(status)) return -1000;
  // A negative status arrives as its low 8 bits: -9 becomes 256 - 9 = 247.
  return WEXITSTATUS(status);
}

class Programs : public testing::Test {
 protected:
  // The mark is taken before the test body, so messagesSince(mark) leaves out earlier messages.
  // Tests with several rounds take a new one for each.
  Programs() : folder("sdtw_programs"), mark(messageBoxMark()) {}
  // The same folder as lin(), in the form the programs take. The fixture does not create it, so a
  // test that needs it calls create_directories(lin("")) first.
  std::string x() const { return driveZ(folder.linux + "/x"); }
  std::string lin(const std::string& relative) const { return folder.linux + "/x/" + relative; }
  Folder folder;
  size_t mark;
};

TEST_F(Programs, QuietCommandLineCollectsIntoAPrivateFolder) {
  fs::create_directories(lin(""));
  // The started program inherits this mask, under which a folder made with default rights would be
  // 0755. The 0700 expected below can then come only from the program itself.
  const mode_t before = umask(022);
  EXPECT_EQ(runProgram("ZUNRSdtW", {x(), "-all", "-m"}), 0);
  umask(before);
  for (const char* name : {"HCU_ZUN_USER.txt", "HLM_ZUN_SOFT.txt", "HLM_PV_SERVICE.txt", "HLM_ZUN_PRT.txt",
                           "AppEvent.Evt", "SysEvent.Evt", "system_info.txt", "ZUN_FileInfo.txt", "ZUN_OsInfo.txt"}) {
    EXPECT_TRUE(fs::is_regular_file(lin(std::string("ZUN_FLD/ZUNINFO_FLD/") + name))) << name;
  }
  EXPECT_TRUE(fs::is_directory(lin("ZUN_FLD/ZUNOPT_FLD/QUERY")));  // an optional item of -all
  struct stat st {};
  ASSERT_EQ(stat(lin("ZUN_FLD").c_str(), &st), 0);
  // The mask drops the file type bits and keeps the permissions.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // The run succeeded and still shows no completion message, because of -m.
  EXPECT_TRUE(messagesSince(mark).empty());
}

// The option for all items is accepted with "-", with "/" or bare, and in capitals. -m silences
// error messages too: a second -m gives 239 without a text, while a second folder gives 239 with
// the usage.
TEST_F(Programs, CommandLinesAndTheirExitCodes) {
  const std::string usage =
      sjis("パラメタの指定に誤りがあります。\n\n使用方法: ZUNRSdtW 格納先フォルダ名 [-all] [-w] [-m]");
  struct Case {
    std::vector<std::string> args;
    bool folderMade;
    int exitCode;
    std::vector<std::string> messages;
    // Looked at only when folderMade is set.
    bool optionItems;
  };
  const std::string missing = driveZ(folder.linux + "/missing");
  const std::vector<Case> cases = {
      {{missing, "-all", "-m"}, false, 247, {}, false},
      {{"X", "-ALL", "-m"}, true, 0, {}, true},
      {{"X", "/all", "-m"}, true, 0, {}, true},
      {{"X", "all", "-m"}, true, 0, {}, true},
      {{"X", "-m"}, true, 0, {}, false},
      {{"X", "-x"}, false, 238, {usage}, false},
      {{"X", "C:\\other"}, false, 239, {usage}, false},
      {{"X", "-m", "-m"}, false, 239, {}, false},
      {{"-all", "-w"}, false, 252, {sjis("障害調査用情報格納先フォルダを指定してください。")}, false},
  };
  for (const Case& c : cases) {
    // A copy, because X stands for the test's folder, whose path is put in here for each run.
    std::vector<std::string> args = c.args;
    for (auto& a : args) {
      if (a == "X") a = x();
    }
    SCOPED_TRACE(args.front() + " ... " + args.back());
    // What the previous command line collected has to go, or folderMade would be judged by old
    // files.
    fs::remove_all(lin(""));
    fs::create_directories(lin(""));
    mark = messageBoxMark();
    EXPECT_EQ(runProgram("ZUNRSdtW", args), c.exitCode);
    EXPECT_EQ(fs::exists(lin("ZUN_FLD")), c.folderMade);
    // is_empty throws for a path that does not exist, so this also needs ZUNOPT_FLD to be there in
    // a run without optional items.
    if (c.folderMade) EXPECT_EQ(!fs::is_empty(lin("ZUN_FLD/ZUNOPT_FLD")), c.optionItems);
    EXPECT_EQ(messagesSince(mark), c.messages);
  }
  // The refused run must not have created the folder it was given.
  EXPECT_FALSE(fs::exists(folder.linux + "/missing"));
}

TEST_F(Programs, ASecondStartWhileTheMutexIsHeldEndsAtOnce) {
  // The mutex is created without being owned: that the name exists is enough to stop the program.
  // This uses the user edition, so both the name and the message apply to it as well.
  HANDLE held = CreateMutexA(nullptr, FALSE, "ZUNRSdt");
  ASSERT_NE(held, nullptr);
  fs::create_directories(lin(""));
  EXPECT_EQ(runProgram("ZUNRSUsrW", {x()}), 254);
  EXPECT_EQ(messagesSince(mark), std::vector<std::string>{sjis("既に起動されています。\n２重起動はできません。")});
  EXPECT_FALSE(fs::exists(lin("ZUN_FLD")));
  // Held until the program has ended; closed earlier, the start would succeed.
  CloseHandle(held);
}

TEST_F(Programs, AdministratorEditionRunAsNobodyRefusesToStart) {
  if (geteuid() != 0) GTEST_SKIP() << "starting a program as nobody needs root";
  // nobody gets a home of its own that belongs to it: a copy of this one.
  char pattern[] = "/tmp/sdtw-nobody-XXXXXX";
  // mkdtemp writes the final name into the array, so it cannot be a constant.
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string base = pattern, home = base + "/home";
  fs::copy(std::getenv("ZUN_HOME"), home, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
  // The fixture's own folder came along with the copy and is not wanted there.
  fs::remove_all(home + "/drive_c/sdtw_programs");
  // The base is included because mkdtemp makes it accessible to its owner alone, and nobody has to
  // pass through it. -h changes a symbolic link itself and not the file it points to.
  ASSERT_EQ(std::system(("chown -R -h 65534:65534 '" + base + "'").c_str()), 0);
  // The copy holds this home's event log: its records so far are passed over.
  const std::string ownHome = std::getenv("ZUN_HOME");
  setenv("ZUN_HOME", home.c_str(), 1);
  // The mark has to be counted in the copied home, so ZUN_HOME points there for this one call.
  const size_t before = messageBoxMark();
  setenv("ZUN_HOME", ownHome.c_str(), 1);
  zun_test::ChildProcess::Options options;
  options.environment = {"ZUN_HOME=" + home};
  // Clearing the supplementary groups matters as well, or the process would keep root's groups
  // after its ids have changed.
  EXPECT_EQ(runProgram("ZUNRSdtW", {"C:\\", "-all"}, {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"},
                       options),
            253);
  // Its message, read from its own home's event log.
  setenv("ZUN_HOME", home.c_str(), 1);
  const auto texts = messagesSince(before);
  // Set back before the check, so that a failure does not leave the later tests in the copied
  // home.
  setenv("ZUN_HOME", ownHome.c_str(), 1);
  EXPECT_EQ(texts,
            std::vector<std::string>{sjis(
                "権限がありません。\nAdministratorsグループに属したユーザでログオンした後、\n再度実行してください。")});
  EXPECT_FALSE(fs::exists(home + "/drive_c/ZUN_FLD"));
  fs::remove_all(base);
}

TEST_F(Programs, UserEditionRunAsRootCollectsTheUsersMaterialOnly) {
  // Asked in the test process, whose user the started program inherits.
  if (!SdtCmnAdminCheck()) GTEST_SKIP() << "the administrator test needs root";
  fs::create_directories(lin(""));
  EXPECT_EQ(runProgram("ZUNRSUsrW", {x(), "-all"}), 0);
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(lin("ZUN_FLD"))) names.push_back(e.path().filename().string());
  EXPECT_NE(std::find(names.begin(), names.end(), "HCU_ZUN_USER.txt"), names.end());
  for (const auto& name : names) {
    // HCU_ZUN_USER.txt is required above; the two log groups are allowed but not required, as they
    // depend on what the machine holds. Anything else would be administrator material.
    EXPECT_TRUE(name == "HCU_ZUN_USER.txt" || name.rfind("q9tvwweblog.", 0) == 0 || name.rfind("DOLMLOG", 0) == 0)
        << name;
  }
  const auto texts = messagesSince(mark);
  ASSERT_EQ(texts.size(), 1u);
  const std::string last = sjis("ZUNRSdtWコマンドを実行してください。");
  // Compares the end of the message, and the next line its beginning, so the text between is left
  // open.
  EXPECT_EQ(texts[0].substr(texts[0].size() - last.size()), last);
  EXPECT_EQ(texts[0].rfind(sjis("現在のログオンユーザにおける"), 0), 0u);
}

// The program runs in a process of its own, so its answers are given as registry values under the
// dialog's and the message box's keys.
TEST_F(Programs, DialogAnsweredFromTheSettings) {
  // No part of made exists yet, which is why the program asks whether to create it.
  const std::string made = driveZ(folder.linux + "/made/a/b");
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, std::string>> dialogValues;
    const char* boxAnswer;
    int exitCode;
    bool collected;
  };
  const Case cases[] = {
      {"cancel", {{"Button", "1013"}}, nullptr, 0, false},
      {"folder and OK, Yes", {{"1000", made}, {"Button", "1012"}}, "YES", 0, true},
  };
  // The cancel row has to come first: nothing removes the made folder between the rows, and its
  // check expects none.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    mark = messageBoxMark();
    {
      // Starts from no Button value, whatever the registry held. The row's guards are set after
      // this one and are undone before it.
      ValueGuard button(HKEY_CURRENT_USER, "Software\\ZUN\\Layer\\Dialogs\\#102", "Button", std::nullopt);
      std::vector<std::unique_ptr<ValueGuard>> values;
      for (const auto& [name, value] : c.dialogValues) {
        // The number of guards varies with the row, and they must live until the program has
        // ended, so they are kept in the vector.
        values.push_back(
            std::make_unique<ValueGuard>(HKEY_CURRENT_USER, "Software\\ZUN\\Layer\\Dialogs\\#102", name, value));
      }
      std::unique_ptr<ValueGuard> box;
      if (c.boxAnswer) {
        // The message box is found by its caption; without an expected question no answer is set.
        box = std::make_unique<ValueGuard>(HKEY_CURRENT_USER,
                                           "Software\\ZUN\\Layer\\MessageBoxes\\" + sjis("障害調査用情報採取"),
                                           "Answer", std::string(c.boxAnswer));
      }
      EXPECT_EQ(runProgram("ZUNRSdtW", {}), c.exitCode);
    }
    EXPECT_EQ(fs::is_directory(folder.linux + "/made/a/b/ZUN_FLD/ZUNINFO_FLD"), c.collected);
    const auto texts = messagesSince(mark);
    if (c.collected) {
      ASSERT_EQ(texts.size(), 2u);  // the creation question and the completion message
      EXPECT_EQ(texts[1].rfind(sjis("障害調査用情報は正常に採取されました。"), 0), 0u);
    } else {
      EXPECT_TRUE(texts.empty());
    }
  }
}

}  // namespace
