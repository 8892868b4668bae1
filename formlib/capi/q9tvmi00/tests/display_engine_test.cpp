// The display road on the real display engine, headless: the engine posts
// its completions to the thread's hidden window, and the waits and the
// asynchronous delivery take them from there.
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "display_fixture.h"

namespace {

using namespace mi_test;

class DisplayEngine : public testing::Test {
 protected:
  static void SetUpTestSuite() { switchWeb(false); }

  // A window-information file whose form folder holds the display form
  // FORM01 (one input field named GROUP, a 64-byte record, the confirm key
  // and PF03) from the fixture generator; the Enter key confirms.
  void SetUp() override {
    folder_ = std::string(ZUN_TEST_OUT_DIR) + "/mi00_display_engine_" + std::to_string(getpid());
    std::filesystem::create_directories(folder_);
    std::ofstream(folder_ + "/FORM01.json")
        << R"({"layout": 2, "edition": 9, "columns": 40, "lines": 12, "record": 64,)"
        << R"( "fields": true, "entries": [{"row": 1, "col": 1, "len": 8, "kind": 1, "type": 2, "name": "GROUP", "input": {"class": 2}}],)"
        << R"( "keys": [{"code": 125, "flags": 1, "name": "E000"}, {"code": 243, "flags": 128, "name": "PF03"}]})";
    const std::string make = std::string("/usr/bin/python3 ") + ZUN_FORM_GENERATOR + " --display " + folder_ +
                             "/FORM01.json " + folder_ + "/FORM01 > /dev/null";
    ASSERT_EQ(std::system(make.c_str()), 0);
    file_ = folder_ + "/session.wdi";
    std::ofstream(file_, std::ios::binary) << "MEDDIR " << folder_ << "\r\nMEDSUF NONE\r\nKEYDEF /ENTER/NEWLINE\r\n";
  }
  void TearDown() override {
    for (void* s : opened_) ps_close(s, nullptr);
    std::filesystem::remove_all(folder_);
  }
  void* open(DWORD flags) {
    WORD rc = 0;
    void* s = ps_open(file_.c_str(), flags, &rc, nullptr);
    EXPECT_NE(s, nullptr) << code(rc);
    if (s) opened_.push_back(s);
    return s;
  }

  std::string folder_;
  std::string file_;
  std::vector<void*> opened_;
};

TEST_F(DisplayEngine, WritesWaitForTheEnginesCompletion) {
  void* s = open(PS_OPEN_DISPLAY);
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(ps_set_formatsize(s, "FORM01", 64), 0);
  void* out = this;
  EXPECT_EQ(ps_check(s, &out, 1), 0);
  EXPECT_EQ(out, nullptr);
  char record[64] = {};
  EXPECT_EQ(ps_write(s, 0, nullptr, record, 0), 0);
  EXPECT_EQ(code(ps_get_return_code(s)), "00");
  EXPECT_EQ(ps_write(s, 1, "GROUP", record, 0), 0);

  // An asynchronous write reported twice by mode 2, then removed.
  ASSERT_EQ(ps_awrite(s, 0, nullptr, record, 0), 0);
  EXPECT_EQ(ps_check(s, &out, 1), 0);  // the completion message is dispatched
  EXPECT_EQ(ps_check(s, &out, 2), 0);
  EXPECT_EQ(out, s);
  out = nullptr;
  EXPECT_EQ(ps_check(s, &out, 2), 0);
  EXPECT_EQ(out, s);
  EXPECT_EQ(ps_check(s, &out, 1), 0);
  out = this;
  EXPECT_EQ(ps_check(s, &out, 1), 0);
  EXPECT_EQ(out, nullptr);

  // A queued control waits for its completion (the frame's answer is the
  // code the call returns); an immediate one does not.
  const LONG size[2] = {320, 200};
  EXPECT_EQ(ps_move_window(s, 2, nullptr, size), 0);
  EXPECT_EQ(code(ps_get_return_code(s)), "00");
  EXPECT_EQ(ps_buzzer(s, 0x8011), 0);
  EXPECT_EQ(code(ps_get_return_code(s)), "00");

  // A read waits for input; its cancel reaches the I/O window, whose read
  // loop stops the read.
  ASSERT_EQ(ps_aread(s, 0, nullptr, record, 0), 0);
  EXPECT_EQ(ps_cancel_aread(s), 0);
  EXPECT_EQ(code(ps_get_return_code(s)), "00");
}

TEST_F(DisplayEngine, AsynchronousSessionsGetTheCompletionAsAMessage) {
  void* s = open(PS_OPEN_DISPLAY | PS_OPEN_ASYNCHRONOUS);
  ASSERT_NE(s, nullptr);
  HWND application = CreateWindowExA(0, "STATIC", "application", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_EQ(ps_set_window(s, application), 0);
  ASSERT_EQ(ps_set_format(s, "FORM01"), 0);
  char record[64] = {};
  ASSERT_EQ(ps_post_awrite(s, 0, nullptr, record, 0), 0);
  MSG msg{};
  ASSERT_TRUE(PeekMessageA(&msg, hiddenWindow(), 0, 0, PM_REMOVE));
  DispatchMessageA(&msg);
  ASSERT_TRUE(PeekMessageA(&msg, application, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, UINT(PS_MSG_WRITE_DONE));
  EXPECT_EQ(msg.lParam, reinterpret_cast<LPARAM>(s));
  DWORD message = 0;
  EXPECT_EQ(ps_get_messageID(s, &message), 0);
  EXPECT_EQ(message, DWORD(PS_MSG_WRITE_DONE));
  EXPECT_EQ(ps_get_messageID(s, &message), 2);
  EXPECT_EQ(ps_close(s, nullptr), 0);
  DestroyWindow(application);
}

// The thread's messages dispatched until none is left: the engine's posted
// steps, the typed keys and the completions to the hidden window.
void drain() {
  MSG msg{};
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

void pressWith(UINT modifier, UINT vk) {
  if (modifier) ZunTestKeyDown(modifier);
  ZunTestKeyDown(vk);
  ZunTestKeyUp(vk);
  if (modifier) ZunTestKeyUp(modifier);
}

// Keys typed on the form after ps_open, ps_write and a read reach the read
// with no focus set by hand; the key that ended it comes back through
// ps_get_attention: the confirm "E000", a PF key of the form its name, and
// a close request (Alt+F4, the system menu's close) "MC00", with what was
// typed stored as the read's end stores it.
TEST_F(DisplayEngine, TypedKeysEndTheReadAndTheEndingKeyComesBack) {
  struct Case {
    const char* typed;
    UINT modifier, key;
    const char* attention;
    const char* field;
  };
  const Case cases[] = {
      {"1234", 0, VK_RETURN, "E000", "1234    "},
      {"56", 0, VK_F3, "PF03", "56      "},
      {"78", VK_MENU, VK_F4, "MC00", "78      "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attention);
    void* s = open(PS_OPEN_DISPLAY);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(ps_set_formatsize(s, "FORM01", 64), 0);
    char record[64];
    std::memset(record, ' ', sizeof record);
    ASSERT_EQ(ps_write(s, 0, nullptr, record, 0), 0);
    std::memset(record, '.', sizeof record);
    ASSERT_EQ(ps_aread(s, 0, nullptr, record, 0), 0);
    drain();
    ZunTestTypeText(c.typed);
    pressWith(c.modifier, c.key);
    drain();
    void* out = nullptr;
    EXPECT_EQ(ps_check(s, &out, 1), 0);
    EXPECT_EQ(out, s);
    EXPECT_EQ(code(ps_get_return_code(s)), "00");
    char attention[5] = {};
    ASSERT_EQ(ps_get_attention(s, attention), 0);
    EXPECT_STREQ(attention, c.attention);
    EXPECT_EQ(std::string(record, 8), c.field);
    EXPECT_EQ(ps_close(s, nullptr), 0);
    opened_.pop_back();
  }
}

// The hidden window is never shown. Destroyed under a read (closed from
// outside), it can bring no completion: the wait ends with "F3" and the
// caller's record untouched, the session still closes, and the next open
// makes a new hidden window.
TEST_F(DisplayEngine, ADestroyedHiddenWindowEndsTheWaitWithAnError) {
  void* s = open(PS_OPEN_DISPLAY);
  ASSERT_NE(s, nullptr);
  HWND hidden = hiddenWindow();
  ASSERT_NE(hidden, nullptr);
  EXPECT_FALSE(IsWindowVisible(hidden));
  ASSERT_EQ(ps_set_formatsize(s, "FORM01", 64), 0);
  char record[64];
  std::memset(record, ' ', sizeof record);
  ASSERT_EQ(ps_write(s, 0, nullptr, record, 0), 0);
  std::memset(record, '.', sizeof record);
  ASSERT_EQ(ps_aread(s, 0, nullptr, record, 0), 0);
  drain();
  ZunTestTypeText("12");
  ASSERT_TRUE(DestroyWindow(hidden));
  void* out = nullptr;
  EXPECT_EQ(ps_wait(s, &out), 1);
  EXPECT_EQ(code(ps_get_return_code(s)), "F3");
  EXPECT_EQ(std::string(record, sizeof record), std::string(sizeof record, '.'));
  EXPECT_EQ(ps_close(s, nullptr), 0);
  opened_.pop_back();

  void* again = open(PS_OPEN_DISPLAY);
  ASSERT_NE(again, nullptr);
  EXPECT_NE(hiddenWindow(), nullptr);
  ASSERT_EQ(ps_set_formatsize(again, "FORM01", 64), 0);
  EXPECT_EQ(ps_write(again, 0, nullptr, record, 0), 0);
}

}  // namespace
