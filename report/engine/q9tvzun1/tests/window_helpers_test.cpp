// The window and process helpers offered to outside programs.
#include <strings.h>

#include <string>

#include "engine_fixture.h"
#include "w32base/w32base.h"
#include "w32spool/dialogs.h"
#include "w32user/w32user.h"

// Exercises exported helpers through the prototypes declared here. Message box texts are read back
// from the events the fixture recorded, file dialog answers are set before the call that opens the
// dialog, and thread messages are posted before the pump runs, so no test waits for a user.
ZUN_EXPORT int ZunWinGetmsg(void);
ZUN_EXPORT HWND ZunSetHWND(HWND window);
extern "C" ZUN_EXPORT int zun_printf(const char* format, ...);
ZUN_EXPORT char* Wgetenv(const char* name);
ZUN_EXPORT int ZunBrowseDlg(HWND owner, char* result, const char* filter, const char* title, int flag);
ZUN_EXPORT char* ZunSuffixCut(char* path);

namespace {

class WindowHelpers : public zun1test::EngineTest {
 protected:
  // The texts of the message boxes shown since the test began.
  std::vector<std::string> boxes() const {
    std::vector<std::string> texts;
    // The size test comes first because both strings are read; skipping other events keeps the
    // tests' count and indices to printf boxes.
    for (const zun1test::Event& e : newEvents())
      if (e.source == "ZunUser" && e.strings.size() > 1 && e.strings[0] == "printf") texts.push_back(e.strings[1]);
    return texts;
  }
};

TEST_F(WindowHelpers, PrintfShowsAtMost511Characters) {
  EXPECT_EQ(ZunSetHWND(nullptr), nullptr);
  EXPECT_EQ(zun_printf("%d pages of %s", 3, "list"), 0);
  const std::string long_text(1200, 'x');  // beyond wvsprintfA's own 1,024 too
  EXPECT_EQ(zun_printf("%s", long_text.c_str()), 0);
  const std::vector<std::string> texts = boxes();
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0], "3 pages of list");
  EXPECT_EQ(texts[1].size(), 511u);
}

TEST_F(WindowHelpers, EnvironmentValuesAndSuffixes) {
  // An empty string sets the variable to an empty value, whereas null would delete it, so this
  // case differs from the never-set name below, though both must give null.
  SetEnvironmentVariableA("ZUN_HELPER_EMPTY", "");
  EXPECT_EQ(Wgetenv("ZUN_HELPER_EMPTY"), nullptr);
  SetEnvironmentVariableA("ZUN_HELPER_SET", "v");
  ASSERT_NE(Wgetenv("ZUN_HELPER_SET"), nullptr);
  EXPECT_STREQ(Wgetenv("ZUN_HELPER_SET"), "v");
  EXPECT_EQ(Wgetenv("ZUN_HELPER_NEVER_SET"), nullptr);
  // A writable array, since the helper takes a non-const pointer. Of the two dots only the last
  // starts the suffix: ".smd" goes, ".2026" stays.
  char path[] = "C:\\forms\\invoice.2026.smd";
  EXPECT_STREQ(ZunSuffixCut(path), "C:\\forms\\invoice.2026");
  char plain[] = "list";
  EXPECT_STREQ(ZunSuffixCut(plain), "list");
}

TEST_F(WindowHelpers, TheBrowseDialogChosenAndCancelled) {
  char result[260] = {};
  const std::string form = zun1test::writeTempFile("browse_list.smd", "form");
  ZunTestAnswerFileDialog(nullptr, form.c_str());
  EXPECT_EQ(ZunBrowseDlg(nullptr, result, "Forms|*.smd|All|*.*|", "", 1), 0);
  EXPECT_EQ(strcasecmp(result, form.c_str()), 0) << result;
  // A null path plays the cancelled dialog, which the helper reports as 1 instead of 0.
  ZunTestAnswerFileDialog(nullptr, nullptr);
  EXPECT_EQ(ZunBrowseDlg(nullptr, result, "Forms|*.smd|", "Pick", 0), 1);
  ZunTestClearDialogAnswers();
}

TEST_F(WindowHelpers, TheMessagePumpStopsAtQuit) {
  MSG msg;
  // Posting to a thread fails until it has a queue; this peek creates it and removes nothing.
  PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE);  // the thread's queue
  PostThreadMessageA(GetCurrentThreadId(), WM_QUIT, 0, 0);
  // Posted behind the quit message, so it is still queued afterwards only if the pump stops there.
  PostThreadMessageA(GetCurrentThreadId(), WM_USER + 1, 0, 0);
  EXPECT_EQ(ZunWinGetmsg(), 0);
  ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, UINT(WM_USER + 1));
  EXPECT_FALSE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
}

}  // namespace
