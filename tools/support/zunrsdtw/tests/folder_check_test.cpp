// The destination folder check on a main dialog object without a window:
// the cleaning of the text, every refusal with its status and message, the
// questions, and the moving aside of an earlier collection.
#include <functional>

#include "collector_test_support.h"
#include "run_test_support.h"
#include "w32user/msgbox.h"

namespace {

using namespace sdtwtest;

// Calls PvrSdtFolderCheck with texts and disk states that lead to each outcome, and checks the
// result, the status, the messages and the destination folder stored in the application object.
// The result alone says whether a folder was accepted; the status can still hold an earlier
// finding. Failure rules and the free space figure are set through the test layer and outlive a
// test, so the destructor withdraws both. The fixture's folder has a fixed name because the length
// cases count its bytes.
class FolderCheck : public testing::Test {
 protected:
  FolderCheck() : folder("sdtw_check"), mark(messageBoxMark()) {}
  ~FolderCheck() override {
    ZunTestClearFailures();
    ZunTestSetDiskFreeSpace('C', 0);
  }
  Folder folder;
  size_t mark;
  CPVRSdtApp app;
  CPVRSdtDlg dialog{app};
};

TEST_F(FolderCheck, EveryStepWithItsStatusAndMessage) {
  const std::string base = folder.windows;  // C:\sdtw_check
  sdttest::writeFile(folder.lin("a.txt"), "x");
  fs::create_directories(folder.lin("flat"));
  sdttest::writeFile(folder.lin("flat/ZUN_FLD"), "x");
  // The length limit is in bytes: 14 for the base, 241 letters and these 4 make 259 bytes, though
  // only 257 characters.
  const std::string kanji = sjis("障害");  // four bytes, two characters
  // C:\sdtw_check\ is 14 bytes: names that make 259 and 260 bytes.
  std::string name259 = std::string(259 - 14 - 4, 'n') + kanji;
  // One byte more gives 260, the shortest path that is refused with -5.
  std::string name260 = name259 + "x";
  const std::string create =
      sjis("指定された障害調査用情報格納先フォルダは存在しません。\n\n障害調査用情報格納先フォルダを作成しますか？");
  const std::string refusedChars =
      sjis("障害調査用情報格納先フォルダに指定できない文字(/ , ; * ? \" < > |)が含まれています。");
  struct Case {
    std::string text;
    bool quiet;
    int answer;  // to the question, 0 for none
    int result;
    int status;
    std::string message;
    std::string dest;  // the destination folder when accepted
    std::function<void()> before;
  };
  // The first row shows the cleaning: blanks outside and inside the quotes go, and a backslash is
  // added. Tests of the text come before those of the disk. A missing folder gives -9 when quiet
  // or answered no; after a yes, a failed creation replaces it by -16, -20 or -12. Free space of
  // 99 MB leads to a question, and only a yes accepts the folder; a quiet run can't ask and ends
  // with -13.
  const std::vector<Case> cases = {
      {"  \"  " + base + "  \"  ", true, 0, 1, 0, "", base + "\\"},
      {"C:", true, 0, 1, 0, "", "C:\\"},
      {"", false, 0, 0, -4, sjis("障害調査用情報格納先フォルダを指定してください。"), ""},
      {"\"\"", false, 0, 0, -4, sjis("障害調査用情報格納先フォルダを指定してください。"), ""},
      {base + "\\" + name259, true, 0, 0, -9, "", ""},  // passes the length test, then missing
      {base + "\\" + name260, false, 0, 0, -5, sjis("障害調査用情報格納先フォルダは259バイト以内で指定してください。"),
       ""},
      {base + "\\a;b", false, 0, 0, -6, refusedChars, ""},
      {base + "\\a|b", false, 0, 0, -6, refusedChars, ""},
      {sjis("C:\\表"), true, 0, 0, -9, "", ""},  // 0x95 0x5C: no separator, no refused character
      {"sdtw_check\\x", false, 0, 0, -7, sjis("障害調査用情報格納先フォルダはフルパスで指定してください。"), ""},
      {base + "\\a.txt", false, 0, 0, -8,
       sjis("指定された障害調査用情報格納先フォルダは、既にファイルとして存在します。"), ""},
      {base + "\\missing", true, 0, 0, -9, "", ""},
      {"Q:\\diag", false, 0, 0, -9, sjis("障害調査用情報格納先フォルダに存在しないドライブが指定されました。"), ""},
      {base, false, 0, 0, -10, sjis("指定された障害調査用情報格納先フォルダのデバイスが準備できていません。"), "",
       [] { ZunTestFailCall("FindFirstFileA", 1, ERROR_NOT_READY); }},
      {base, false, 0, 0, -16, sjis("指定された障害調査用情報格納先フォルダへのアクセスが拒否されました。"), "",
       [] { ZunTestFailCall("FindFirstFileA", 1, ERROR_ACCESS_DENIED); }},
      {base + "\\flat", false, 0, 0, -11,
       sjis(
           "障害調査用情報格納先フォルダに障害調査用資料配置先ディレクトリ(ZUN_FLD)と同じ名前のファイルが存在します。"),
       ""},
      {base + "\\new\\a\\b", false, IDNO, 0, -9,
       sjis("指定された障害調査用情報格納先フォルダは存在しません。\n\n障害調査用情報格納先フォルダを作成しますか？"),
       ""},
      {base + "\\denied\\a", false, IDYES, 0, -16,
       create + "\x01" + sjis("指定された障害調査用情報格納先フォルダへのアクセスが拒否されました。"), "",
       [] { ZunTestFailCall("CreateDirectoryA", 1, ERROR_ACCESS_DENIED); }},
      {base + "\\full\\a", false, IDYES, 0, -20, create + "\x01" + sjis("ディスク不足が発生しました。"), "",
       [] { ZunTestFailCall("CreateDirectoryA", 1, ERROR_DISK_FULL); }},
      {base + "\\odd\\a", false, IDYES, 0, -12,
       create + "\x01" + sjis("障害調査用情報格納先フォルダの設定中に異常が発生しました。") + "(1196180559:689:87)", "",
       [] { ZunTestFailCall("CreateDirectoryA", 1, ERROR_INVALID_PARAMETER); }},
      {base, false, IDNO, 0, -13,
       sjis("指定された障害調査用情報格納先フォルダのドライブには、\n推奨している空き容量がありません。\n\n処理を続行し"
            "ますか？"),
       "", [] { ZunTestSetDiskFreeSpace('C', 99ull << 20); }},
      {base, false, IDYES, 1, 0,
       sjis("指定された障害調査用情報格納先フォルダのドライブには、\n推奨している空き容量がありません。\n\n処理を続行し"
            "ますか？"),
       base + "\\", [] { ZunTestSetDiskFreeSpace('C', 99ull << 20); }},
      {base, true, 0, 0, -13, "", "", [] { ZunTestSetDiskFreeSpace('C', 99ull << 20); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    app.m_nStatus = 0;
    app.m_bQuiet = c.quiet;
    // Cleared so that a refusal which stored a folder would show up in the last comparison.
    app.m_strDestFolder.clear();
    mark = messageBoxMark();
    // The answer is tied to the message box by its caption. Rows without a question set none, so
    // no answer is left waiting for a later row.
    if (c.answer) ZunTestAnswerMessageBox(sjis("障害調査用情報採取").c_str(), c.answer);
    // Run last, so that call number 1 of a failure rule is counted from the check itself and not
    // from the preparation.
    if (c.before) c.before();
    std::string text = c.text;
    EXPECT_EQ(dialog.PvrSdtFolderCheck(text), c.result);
    // Withdrawn before the next row, which would otherwise meet this row's failure or free space.
    ZunTestClearFailures();
    ZunTestSetDiskFreeSpace('C', 0);
    EXPECT_EQ(app.m_nStatus, c.status);
    // Messages in their order, a question's answer between them (\x01).
    std::vector<std::string> expected;
    std::string rest = c.message;
    // Splits the text at \x01: a question and a refusal become two entries, a text without the
    // sign becomes one, and an empty text leaves the list empty, which demands that no message box
    // was shown.
    for (size_t bar; !rest.empty(); rest = bar == std::string::npos ? "" : rest.substr(bar + 1)) {
      bar = rest.find('\x01');
      expected.push_back(rest.substr(0, bar));
    }
    EXPECT_EQ(messagesSince(mark), expected);
    EXPECT_EQ(app.m_strDestFolder, c.dest);
  }
  // Nothing was made by a refusal or a quiet check.
  EXPECT_FALSE(fs::exists(folder.lin("missing")));
  // Covers both the row answered no and its parent folders: new must not exist even as a first
  // level.
  EXPECT_FALSE(fs::exists(folder.lin("new")));
  EXPECT_FALSE(fs::exists(folder.lin(name259)));
}

TEST_F(FolderCheck, SemicolonIsRefusedBeforeAnyDiskAccess) {
  // Counting starts after the fixture has made its folder, so the zeros below speak for the check
  // alone.
  ZunTestResetCallCounts();
  std::string text = folder.windows + "\\a;b";
  app.m_bQuiet = TRUE;
  EXPECT_EQ(dialog.PvrSdtFolderCheck(text), 0);
  EXPECT_EQ(app.m_nStatus, -6);
  EXPECT_EQ(ZunTestCallCount("FindFirstFileA"), 0);
  EXPECT_EQ(ZunTestCallCount("GetFileAttributesA"), 0);
}

TEST_F(FolderCheck, MissingFolderAnsweredYesIsMadeLevelByLevel) {
  ZunTestAnswerMessageBox(sjis("障害調査用情報採取").c_str(), IDYES);
  std::string text = folder.windows + "\\x\\y\\z";
  // The folder is accepted although the status still says -9, so a caller has to go by the result,
  // as PVRSdtCmdMain does.
  EXPECT_EQ(dialog.PvrSdtFolderCheck(text), 1);
  EXPECT_TRUE(fs::is_directory(folder.lin("x/y/z")));
  EXPECT_EQ(app.m_strDestFolder, folder.windows + "\\x\\y\\z\\");
  EXPECT_EQ(app.m_nStatus, -9);  // until the run's end sets it
}

TEST_F(FolderCheck, EarlierCollectionsAreMovedAsideToTheFirstFreeName) {
  fs::create_directories(folder.lin("ZUN_FLD/ZUNINFO_FLD"));
  // With 000 taken, the search has to go on to 001.
  fs::create_directories(folder.lin("ZUN_FLD_bkup000"));
  std::string text = folder.windows;
  app.m_bQuiet = TRUE;
  EXPECT_EQ(dialog.PvrSdtFolderCheck(text), 1);
  EXPECT_FALSE(fs::exists(folder.lin("ZUN_FLD")));
  // The inner folder shows that the whole earlier collection was moved, not just replaced by an
  // empty folder.
  EXPECT_TRUE(fs::is_directory(folder.lin("ZUN_FLD_bkup001/ZUNINFO_FLD")));

  // Every name taken (folders and a file): -21 and the backup message.
  fs::create_directories(folder.lin("ZUN_FLD"));
  // With 000 and 001 from above, this takes every number up to 998. Number 999 stays free and the
  // check must still give up, so 998 is the last name it tries.
  for (int n = 2; n < 999; ++n) {
    char name[32];
    std::snprintf(name, sizeof name, "ZUN_FLD_bkup%03d", n);
    // One name is held by a file, which must block it just as a folder does.
    if (n == 500) {
      sdttest::writeFile(folder.lin(name), "x");
    } else {
      fs::create_directory(folder.lin(name));
    }
  }
  // The first part ran quietly; the failure's message appears only with this off.
  app.m_bQuiet = FALSE;
  const size_t before = messageBoxMark();
  EXPECT_EQ(dialog.PvrSdtFolderCheck(text), 0);
  EXPECT_EQ(app.m_nStatus, -21);
  EXPECT_EQ(messagesSince(before),
            std::vector<std::string>{sjis("障害調査用情報格納先フォルダのバックアップ処理中に異常が発生しました。") +
                                     "(1196180559:803:80)"});
  // When no name is free the earlier collection must stay where it is, neither deleted nor written
  // over.
  EXPECT_TRUE(fs::is_directory(folder.lin("ZUN_FLD")));
}

}  // namespace
