// The display road on the real display engine, headless: the engine posts
// its completions to the thread's hidden window, and the waits and the
// asynchronous delivery take them from there.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "display_fixture.h"

namespace {

using namespace mi_test;

class DisplayEngine : public testing::Test {
 protected:
  static void SetUpTestSuite() { switchWeb(false); }

  // A window-information file whose form folder holds the display form
  // FORM01 (one field named GROUP, a 64-byte record) from the fixture
  // generator.
  void SetUp() override {
    folder_ = std::string(ZUN_TEST_OUT_DIR) + "/mi00_display_engine_" + std::to_string(getpid());
    std::filesystem::create_directories(folder_);
    std::ofstream(folder_ + "/FORM01.json")
        << R"({"layout": 2, "edition": 9, "columns": 40, "lines": 12, "record": 64,)"
        << R"( "fields": true, "entries": [{"row": 1, "col": 1, "len": 8, "kind": 1, "type": 1, "name": "GROUP"}]})";
    const std::string make = std::string("/usr/bin/python3 ") + ZUN_FORM_GENERATOR + " --display " + folder_ +
                             "/FORM01.json " + folder_ + "/FORM01 > /dev/null";
    ASSERT_EQ(std::system(make.c_str()), 0);
    file_ = folder_ + "/session.wdi";
    std::ofstream(file_, std::ios::binary) << "MEDDIR " << folder_ << "\r\nMEDSUF NONE\r\n";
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

}  // namespace
