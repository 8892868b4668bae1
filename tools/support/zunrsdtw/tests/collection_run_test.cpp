// The collection run on a main dialog object without a window, with
// collectors of the test's own: the bar's positions, cancel, the stop rule,
// the failure list, the window thread's messages during an item, the start
// failures and the private collection folder.
#include <sys/stat.h>

#include <functional>
#include <map>
#include <tuple>

#include "collector_test_support.h"
#include "run_test_support.h"
#include "w32user/testapi.h"

namespace {

using namespace sdtwtest;

// Runs the collection with scripted collectors and checks the slots called, their bar positions
// and folders, the status left in the application object and the messages logged. A script entry
// stands for the collector of one slot and its return value is that item's result. The fixture
// sets the destination and the rights itself, so the folder check never runs and an earlier
// ZUN_FLD isn't moved aside; tests that run again remove it and clear app.calls first. Failure
// rules and the system version live outside the fixture, so its destructor puts them back. The
// last test covers the progress clip without the fixture.
class RunTest : public testing::Test {
 protected:
  RunTest()
      : folder(std::string("sdtw_run_") + testing::UnitTest::GetInstance()->current_test_info()->name()),
        mark(messageBoxMark()) {
    EXPECT_EQ(app.PvrSdtReadSystemKind(), 0u);
    app.m_strDestFolder = folder.windows + "\\";
    app.m_bAdmin = TRUE;
  }
  ~RunTest() override {
    ZunTestClearFailures();
    ZunTestResetVersion();
  }
  // The tool's message texts logged since the fixture began.
  std::vector<std::string> messages() const { return messagesSince(mark); }
  // Gives the host's path for fs calls; folder.windows is the same place as the tool names it.
  std::string zunFld(const std::string& relative = "") const { return folder.lin("ZUN_FLD/" + relative); }

  Folder folder;
  size_t mark;
  ScriptedApp app;
  // Built from app, so it must stay declared after it: members are initialised in this order and
  // destroyed in reverse.
  CPVRSdtDlg dialog{app};
};

TEST_F(RunTest, BarPositionsFollowTheItemTableOfEachModeAndSystem) {
  struct Case {
    const char* name;
    bool admin;
    bool windows9x;
    std::vector<std::pair<int, int>> positions;  // slot, position
    int upper;
  };
  // Positions go up by 10 for each place in the table, not for each item called. On 95/98/Me slot
  // 3 stands at 60 in place of slots 1 and 2, and slot 7 still has 80, so 70 is passed over. In
  // both administrator tables slot 12 has 130 and slot 13 has 150. The user table is a separate
  // one that starts again at 10.
  const std::vector<Case> cases = {
      {"administrator, NT",
       true,
       false,
       {{4, 20},
        {5, 30},
        {6, 40},
        {0, 50},
        {1, 60},
        {2, 70},
        {7, 80},
        {8, 90},
        {9, 100},
        {10, 110},
        {11, 120},
        {12, 130},
        {13, 150},
        {14, 160},
        {15, 170},
        {16, 180},
        {18, 190}},
       220},
      {"administrator, 95/98/Me",
       true,
       true,
       {{4, 20},
        {5, 30},
        {6, 40},
        {0, 50},
        {3, 60},
        {7, 80},
        {8, 90},
        {9, 100},
        {10, 110},
        {11, 120},
        {12, 130},
        {13, 150},
        {14, 160},
        {15, 170},
        {16, 180},
        {18, 190}},
       220},
      {"user", false, false, {{0, 10}, {9, 20}, {13, 30}}, 50},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(zunFld());
    app.calls.clear();
    if (c.windows9x) {
      // Version 4.10 on this platform is Windows 98. The tool sees the change only through the
      // PvrSdtReadSystemKind call below.
      ZunTestSetVersion(4, 10, 1, VER_PLATFORM_WIN32_WINDOWS, "", 0, 0);
    } else {
      ZunTestResetVersion();
    }
    ASSERT_EQ(app.PvrSdtReadSystemKind(), 0u);
    app.m_bAdmin = c.admin;
    app.m_bFormatLog = app.m_bCrashDump = app.m_bWorkFolder = app.m_bQuery = TRUE;
    EXPECT_EQ(dialog.PVRSdtMain(), 0);
    EXPECT_EQ(app.positions(), c.positions);
    // The bar's range stays the same through a run, so every call must see the same upper end.
    for (const auto& call : app.calls) EXPECT_EQ(call.upper, c.upper) << call.slot;
    const std::string collection = folder.windows + "\\ZUN_FLD\\";
    for (const auto& call : app.calls) {
      // Slots from 13 up are the option items. An administrator's run puts them in ZUNOPT_FLD and
      // the rest in ZUNINFO_FLD; a user's run writes everything straight into ZUN_FLD, slot 13
      // included.
      const bool option = call.slot >= 13;
      EXPECT_EQ(call.folder, !c.admin ? collection : collection + (option ? "ZUNOPT_FLD\\" : "ZUNINFO_FLD\\"));
    }
    EXPECT_EQ(fs::is_directory(zunFld("ZUNINFO_FLD")), c.admin);
    EXPECT_EQ(fs::is_directory(zunFld("ZUNOPT_FLD")), c.admin);
  }
  // Switches off: their items are not called, the others keep their places.
  fs::remove_all(zunFld());
  app.calls.clear();
  ZunTestResetVersion();
  ASSERT_EQ(app.PvrSdtReadSystemKind(), 0u);
  app.m_bAdmin = TRUE;
  app.m_bFormatLog = app.m_bCrashDump = app.m_bWorkFolder = app.m_bQuery = FALSE;
  EXPECT_EQ(dialog.PVRSdtMain(), 0);
  EXPECT_EQ(app.slots(), (std::vector<int>{4, 5, 6, 0, 1, 2, 7, 8, 9, 10, 11, 12}));
  // The option folder is made for an administrator even when no option item runs; is_empty would
  // throw if it were missing.
  EXPECT_TRUE(fs::is_empty(zunFld("ZUNOPT_FLD")));
  EXPECT_TRUE(messages().empty());
}

TEST_F(RunTest, CollectionFolderIsPrivateWhateverTheUmask) {
  // Under 022 a folder made with default rights would come out as 0755, so 0700 below can only
  // come from a mode the tool asks for.
  const mode_t before = umask(022);
  app.m_bQuiet = TRUE;
  EXPECT_EQ(dialog.PVRSdtMain(), 0);
  // The old mask is put back before the first ASSERT, which could leave the test early and pass
  // 022 on to later tests.
  umask(before);
  struct stat st {};
  ASSERT_EQ(stat(zunFld().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  // The four switches are off here, which leaves the 12 items of the administrator table below
  // slot 13.
  EXPECT_EQ(app.calls.size(), 12u);
  EXPECT_EQ(app.calls.front().position, -1);  // quiet: no progress dialog
}

TEST_F(RunTest, CancelDuringAnItemLetsItFinishAndRunsNoLaterItem) {
  app.script[5] = [](ScriptedApp& a) -> DWORD {
    // The user presses キャンセル on the progress dialog while the item runs.
    SendMessageA(GetParent(a.m_hProgressBar), WM_COMMAND, IDCANCEL, 0);
    EXPECT_TRUE(a.m_bCancel);
    return 0;
  };
  // Cancel gives -1 like a stop, but with status 0 and no message; the status is what tells the
  // two apart.
  EXPECT_EQ(dialog.PVRSdtMain(), -1);
  EXPECT_EQ(app.slots(), (std::vector<int>{4, 5}));
  EXPECT_EQ(app.m_nStatus, 0);
  EXPECT_TRUE(messages().empty());
}

TEST_F(RunTest, StopRuleEndsTheRunWithItsStatusAndMessage) {
  struct Case {
    DWORD code;
    int status;
    const char* message;
  };
  // 112 is ERROR_DISK_FULL and 8 is ERROR_NOT_ENOUGH_MEMORY. These two end the run at the item
  // that returned them, whereas the access and not-found errors of the next test are only
  // recorded.
  const Case cases[] = {{112, -20, "ディスク不足が発生しました。"}, {8, -19, "メモリ不足が発生しました。"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    fs::remove_all(zunFld());
    app.calls.clear();
    // Moving the mark makes messages() return this round's text alone.
    mark = messageBoxMark();
    app.script[5] = [&c](ScriptedApp&) { return c.code; };
    EXPECT_EQ(dialog.PVRSdtMain(), -1);
    EXPECT_EQ(app.slots(), (std::vector<int>{4, 5}));
    EXPECT_EQ(app.m_nStatus, c.status);
    EXPECT_EQ(messages(), std::vector<std::string>{sjis(c.message)});
  }
}

TEST_F(RunTest, FailureListShowsFailedSlotsInSlotOrderWithTheSystemTexts) {
  // Slot 4 runs before slot 0, so the order of the rows below shows that the list is sorted by
  // slot and not by the time of failure.
  app.script[4] = [](ScriptedApp&) -> DWORD { return ERROR_ACCESS_DENIED; };
  app.script[0] = [](ScriptedApp&) -> DWORD { return ERROR_FILE_NOT_FOUND; };
  // Failed items don't change the run's result: it is 0, and the errors wait in m_dwResult for the
  // closing step.
  EXPECT_EQ(dialog.PVRSdtMain(), 0);
  ASSERT_EQ(app.m_dwResult[4], 5u);
  EXPECT_EQ(app.m_dwResult[5], 0u);  // the service item kept its own result

  // The list as the dialog opens it (here made modeless to be read).
  CErrEndDialog list(app, nullptr);
  ASSERT_TRUE(list.Create(135u));
  ASSERT_EQ(list.m_list.GetItemCount(), 2);
  // Row 0 is slot 0 with error 2, row 1 is slot 4 with error 5.
  EXPECT_EQ(list.m_list.GetItemText(0, 0), sjis("ログオンしたユーザの設定情報"));
  EXPECT_EQ(list.m_list.GetItemText(1, 0), sjis("ソフトウェアレジストリ情報"));
  EXPECT_EQ(list.m_list.GetItemText(0, 1), CErrEndDialog::ErrorText(2));
  EXPECT_EQ(list.m_list.GetItemText(1, 1), CErrEndDialog::ErrorText(5));
  // Windows ends its message texts with a line break, which a list cell can't use, so ErrorText
  // must return one line.
  EXPECT_EQ(CErrEndDialog::ErrorText(5).find_first_of("\r\n"), std::string::npos);
  EXPECT_FALSE(CErrEndDialog::ErrorText(5).empty());
  RECT client{};
  list.m_list.GetClientRect(&client);
  // The widths use whole-number division: a client width of 405 gives 162 and 202.
  EXPECT_EQ(list.m_list.GetColumnWidth(0), client.right * 4 / 10);
  EXPECT_EQ(list.m_list.GetColumnWidth(1), client.right * 5 / 10);
  list.DestroyWindow();

  // The end of the run shows it (answered by default) and sets -21; quiet,
  // nothing is shown and the status stays.
  EXPECT_EQ(dialog.PvrSdtEndProc(), 0);
  EXPECT_EQ(app.m_nStatus, -21);
  EXPECT_TRUE(messages().empty());
  // The call above left -21; clearing it lets the quiet call show that it leaves the status alone.
  app.m_nStatus = 0;
  app.m_bQuiet = TRUE;
  EXPECT_EQ(dialog.PvrSdtEndProc(), 1);
  EXPECT_EQ(app.m_nStatus, 0);
}

TEST_F(RunTest, CompletionMessagesOfBothModes) {
  // No run takes place here: the closing step gets a destination and no failed items, and ZUN_FLD
  // is appended to the path in its message.
  app.m_strDestFolder = "Z:\\tmp\\diag\\";
  EXPECT_EQ(dialog.PvrSdtEndProc(), 1);
  app.m_bAdmin = FALSE;
  // A status left over from before must be replaced by 0 when the collection is reported as
  // complete.
  app.m_nStatus = -5;
  EXPECT_EQ(dialog.PvrSdtEndProc(), 1);
  EXPECT_EQ(app.m_nStatus, 0);
  // The closing advice depends on the rights of the account running the test, not on m_bAdmin, so
  // the expected text has to ask the same function.
  const std::string last =
      SdtCmnAdminCheck()
          ? "ZUNRSdtWコマンドを実行してください。"
          : "Administratorsグループに属したユーザでログオンし直した後、ZUNRSdtWコマンドを実行してください。";
  EXPECT_EQ(
      messages(),
      (std::vector<std::string>{
          sjis("障害調査用情報は正常に採取されました。\n\n以下のフォルダに保存しました。\nZ:\\tmp\\diag\\ZUN_FLD"),
          sjis("現在のログオンユーザにおける障害調査用情報は正常に採取されました。\n\n以下のフォルダに保存しました。"
               "\nZ:\\tmp\\diag\\ZUN_FLD\n\n" +
               last)}));
}

TEST_F(RunTest, WindowThreadTakesMessagesWhileASlowItemRuns) {
  // The collector posts to the progress dialog's bar and waits until the
  // window thread has taken every post (each read is a message it answers).
  constexpr int kPosts = 25;
  // -1 tells an item that never ran from one whose posts were not taken.
  int taken = -1;
  app.script[6] = [&taken](ScriptedApp& a) -> DWORD {
    // The bar has already moved on by the time slot 6 runs, so only the difference counts. From
    // 40, its place in the table, 25 steps lead to 65, well below the upper end of 220 where the
    // bar would stop counting.
    const int start = static_cast<int>(SendMessageA(a.m_hProgressBar, PBM_GETPOS, 0, 0));
    for (int i = 0; i < kPosts; ++i) PostMessageA(a.m_hProgressBar, PBM_DELTAPOS, 1, 0);
    // The limit turns posts that never arrive into a failed comparison instead of an endless loop.
    for (int reads = 0; reads < 100000; ++reads) {
      taken = static_cast<int>(SendMessageA(a.m_hProgressBar, PBM_GETPOS, 0, 0)) - start;
      if (taken == kPosts) break;
    }
    return 0;
  };
  EXPECT_EQ(dialog.PVRSdtMain(), 0);
  EXPECT_EQ(taken, kPosts);
}

TEST_F(RunTest, StartAndFolderFailuresGiveTheirStatusesAndMessages) {
  struct Case {
    const char* call;
    DWORD error;
    int status;
    std::string message;
  };
  const std::string tag = "(1196180559:";
  // Refusals with a known cause have a plain text; the others end with a tag, a place and the
  // error code, so 1024:3 is error 3 at place 1024. Error 8 from CreateThread gives -22, not the
  // -19 that an item's memory shortage gives.
  const Case cases[] = {
      {"CreateThread", 8, -22, sjis("内部エラーが発生しました。") + tag + "890:8)"},
      {"CreateDirectoryA", 5, -16, sjis("指定された障害調査用情報格納先フォルダへのアクセスが拒否されました。")},
      {"CreateDirectoryA", 19, -16, sjis("指定された障害調査用情報格納先フォルダへのアクセスが拒否されました。")},
      {"CreateDirectoryA", 112, -20, sjis("ディスク不足が発生しました。")},
      {"CreateDirectoryA", 3, -21,
       sjis("障害調査用資料配置先フォルダ(ZUN_FLD)の作成中に異常が発生しました。") + tag + "1024:3)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.call) + " " + std::to_string(c.error));
    mark = messageBoxMark();
    app.calls.clear();
    app.m_nStatus = 0;
    // The number picks the call that fails: 1 is ZUN_FLD here, 2 and 3 in the later table are
    // ZUNINFO_FLD and ZUNOPT_FLD.
    ZunTestFailCall(c.call, 1, c.error);
    EXPECT_EQ(dialog.PVRSdtMain(), -1);
    ZunTestClearFailures();
    EXPECT_EQ(app.m_nStatus, c.status);
    EXPECT_TRUE(app.calls.empty());
    EXPECT_EQ(messages(), std::vector<std::string>{c.message});
    // A start that fails leaves no collection folder behind, not even when it was the thread that
    // failed.
    EXPECT_FALSE(fs::exists(zunFld()));
  }
  // The info and option folders: their own messages and places.
  const std::pair<int, std::string> later[] = {
      {2, sjis("障害調査用資料配置先フォルダ(ZUNINFO_FLD)の作成中に異常が発生しました。") + tag + "1052:3)"},
      {3, sjis("障害調査用資料配置先フォルダ(ZUNOPT_FLD)の作成中に異常が発生しました。") + tag + "1185:3)"},
  };
  for (const auto& [call, message] : later) {
    SCOPED_TRACE(call);
    fs::remove_all(zunFld());
    mark = messageBoxMark();
    ZunTestFailCall("CreateDirectoryA", call, 3);
    EXPECT_EQ(dialog.PVRSdtMain(), -1);
    ZunTestClearFailures();
    EXPECT_EQ(app.m_nStatus, -21);
    EXPECT_EQ(messages(), std::vector<std::string>{message});
  }
}

TEST(ProgressAnimation, ClipIsOneUncompressedVideoStreamThatTheControlPlays) {
  // ffprobe judges the clip the build drew.
  const std::string probe = sdttest::commandOutput(
      std::string("ffprobe -v error -count_frames -show_entries stream=codec_type,codec_name,nb_read_frames "
                  "-of default=noprint_wrappers=1 '") +
      ZUNRSDT_CLIP + "'");
  // ffprobe prints the fields in its own order, name before type, whatever order the request has.
  EXPECT_EQ(probe, "codec_name=rawvideo\ncodec_type=video\nnb_read_frames=8\n");

  // The progress dialog opens resource 129 and plays it; a control of the
  // test's own window tells ACN_START when it starts.
  CPVRSdtApp app;
  CProgDialog progress(app);
  ASSERT_TRUE(progress.Create(131u));
  EXPECT_TRUE(progress.m_animation.IsPlaying());
  progress.DestroyWindow();

  // Static, because a window procedure must be a lambda without captures and so can't reach a
  // local variable.
  static int starts = 0;
  WNDCLASSA wc{};
  wc.lpszClassName = "SdtwAnimationParent";
  wc.hInstance = GetModuleHandleA(nullptr);
  wc.lpfnWndProc = [](HWND w, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
    if (m == WM_COMMAND && HIWORD(wp) == ACN_START) ++starts;
    return DefWindowProcA(w, m, wp, lp);
  };
  RegisterClassA(&wc);
  HWND parent =
      CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP, 0, 0, 300, 100, nullptr, nullptr, wc.hInstance, nullptr);
  ASSERT_NE(parent, nullptr);
  CAnimateCtrl animation;
  // Made 10 by 10 on purpose: without the centring style the control takes the clip's size on
  // opening, which the last checks read.
  animation.Attach(CreateWindowExA(0, "SysAnimate32", "", WS_CHILD, 0, 0, 10, 10, parent, reinterpret_cast<HMENU>(7),
                                   wc.hInstance, nullptr));
  ASSERT_NE(animation.m_hWnd, nullptr);
  EXPECT_TRUE(animation.Open(129u));
  // From frame 0 to the last one (0xFFFF), played once.
  EXPECT_TRUE(animation.Play(0, 0xFFFF, 1));
  EXPECT_EQ(starts, 1);
  RECT rect{};
  animation.GetWindowRect(&rect);
  EXPECT_EQ(rect.right - rect.left, 160);  // the clip's size
  EXPECT_EQ(rect.bottom - rect.top, 40);
  animation.DestroyWindow();
  DestroyWindow(parent);
  // A class can be unregistered only when no window of it is left, so the parent goes first.
  UnregisterClassA(wc.lpszClassName, wc.hInstance);
}

}  // namespace
