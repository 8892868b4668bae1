// The display road: data and read requests byte by byte, completions
// through the hidden window, the waits, asynchronous sessions, the failure
// flag, the failed message fetch and the end-session callbacks.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "display_fixture.h"

namespace {

using namespace mi_test;

void* asHandle(LONG_PTR v) { return reinterpret_cast<void*>(v); }

class DisplayRoad : public DisplayTest {};

// ---------------------------------------------------------------------------
// Data and read requests.

struct RecordCase {
  bool read;
  int kind;
  const char* group;
  char positioning;  // 0: none set
  bool ioWindow;     // the request goes to I/O window 1
  const char* mode;  // null: mode bytes zero
  const char* name;  // bytes 2-9; null: zero
  char scope;
  WORD field;
  DWORD attribute;
};

TEST_F(DisplayRoad, DataAndReadRequestsByteByByte) {
  const RecordCase cases[] = {
      {false, 0, "GRP", 0, false, "  ", "GRP     ", 0, 0, 0},
      {false, 1, nullptr, 0, false, "CL", "@ALLF   ", 'A', 0, 0},
      {false, 5, "", 'X', true, "CL", "        ", 'X', 0, 0},
      {false, 0, nullptr, ' ', false, "  ", "        ", ' ', 12, 0},
      {false, 0, nullptr, 'A', false, "  ", "        ", 'A', 0, 0},
      {false, 0, nullptr, 'V', false, "  ", "        ", 'V', 0, 0},
      {false, 0, nullptr, 'N', false, "  ", "@ALLF   ", 'A', 0, 0},
      {true, 0x100, nullptr, 0, false, "RW", "@ALLF   ", 'A', 0, 0},
      {true, 0x200, nullptr, 0, false, "AR", "@ALLF   ", 'A', 0, 0x40000000},
      {true, 0x400, "G1", 0, false, "SN", "G1      ", 0, 0, 0},
      {true, 0x800, nullptr, 0, false, "AS", "@ALLF   ", 'A', 0, 0x40000000},
      {true, 0, nullptr, 'N', true, "  ", "        ", 'N', 0, 0},
      {true, 1, nullptr, ' ', false, "CL", "        ", ' ', 12, 0},
      {true, 0x32, nullptr, 'X', false, "AI", "        ", 'X', 0, 0x60000000},
      {true, 0x12, nullptr, 'V', false, "AL", "@ALLF   ", 'A', 0, 0x40000000},
      {true, 0x22, nullptr, 0, false, "NI", "@ALLF   ", 'A', 0, 0x20000000},
      {true, 0x42, nullptr, 0, false, "NE", "@ALLF   ", 'A', 0, 0},
      {true, 3, nullptr, 0, false, nullptr, "@ALLF   ", 'A', 0, 0},
  };
  void* io = asHandle(ps_get_iowindow(session_, 1));
  ASSERT_GT(reinterpret_cast<LONG_PTR>(io), 2);
  ASSERT_EQ(ps_set_formatsize(io, "IOFORM", 99), 0);
  char record[64] = "0123456789abcdef";
  for (const RecordCase& c : cases) {
    const std::string what = std::string(c.read ? "read " : "write ") + std::to_string(c.kind) + " '" +
                             (c.positioning ? std::string(1, c.positioning) : "") + "'";
    void* handle = c.ioWindow ? io : session_;
    ASSERT_EQ(ps_set_field_number(handle, c.positioning, 12), 0);
    web_.clear();
    web_.autoComplete(c.read ? 1 : 2);
    web_.answer(1, "00");
    const int result =
        c.read ? ps_read(handle, c.kind, c.group, record, 0) : ps_write(handle, c.kind, c.group, record, 0);
    EXPECT_EQ(result, 0) << what;
    ASSERT_EQ(web_.count(), 1) << what;
    const WebCall* call = web_.last();
    EXPECT_STREQ(call->entry, c.read ? "DoldReadWeb" : "DoldWriteWeb");
    EXPECT_EQ(call->recordAddress, record);
    MpFeedbackArea expected{};
    if (c.mode) std::memcpy(expected.recordKind, c.mode, 2);
    std::memcpy(expected.recordName, c.name, 8);
    std::memcpy(expected.formName, c.ioWindow ? "IOFORM\0\0" : "SCREEN\0\0", 8);
    expected.optionWord = c.attribute;
    expected.partitionNumber = c.ioWindow ? 1 : 0;
    expected.scope = c.scope;
    expected.fieldNumber = c.field;
    expected.recordLength = hiddenNumber();
    expected.formatSize = c.ioWindow ? 99 : 321;
    expectAreaBytes(call->area, expected, true, what);
  }
  // The pass-through kind sends a zero area with only the hidden window.
  web_.clear();
  web_.autoComplete(2);
  web_.answer(1, "00");
  ASSERT_EQ(ps_write(session_, 0x8000, "GRP", record, 0), 0);
  MpFeedbackArea expected{};
  expected.recordLength = hiddenNumber();
  expectAreaBytes(web_.last()->area, expected, false, "pass-through");
}

TEST_F(DisplayRoad, RefusalsAndCompletionsLeaveTheirStatus) {
  char record[16] = {};
  // A refused read copies the six-character status and the field number.
  web_.answer(-1, "E1");
  web_.answerInput("XT00", 7);
  EXPECT_EQ(ps_read(session_, 0, nullptr, record, 0), 1);
  EXPECT_EQ(code(ps_get_return_code(session_)), "E1");
  char attention[5];
  ASSERT_EQ(ps_get_attention(session_, attention), 0);
  EXPECT_STREQ(attention, "XT00");
  EXPECT_EQ(ps_get_field_number(session_), 7);
  // A refused write copies the code only.
  web_.answer(-1, "E2");
  EXPECT_EQ(ps_write(session_, 0, nullptr, record, 0), 1);
  EXPECT_EQ(code(ps_get_return_code(session_)), "E2");
  // A completion whose code is not "00" fails the write.
  web_.autoComplete(2);
  web_.answer(1, "E3");
  EXPECT_EQ(ps_write(session_, 0, nullptr, record, 0), 1);
  EXPECT_EQ(code(ps_get_return_code(session_)), "E3");
  // A read completion brings the field number.
  web_.autoComplete(1);
  web_.answer(1, "00");
  web_.answerInput("F091", 33);
  EXPECT_EQ(ps_read(session_, 0, nullptr, record, 0), 0);
  EXPECT_EQ(ps_get_field_number(session_), 33);
  ASSERT_EQ(ps_get_attention(session_, attention), 0);
  EXPECT_STREQ(attention, "F091");
  // A write the engine completed at once needs no wait.
  web_.autoComplete(0);
  web_.answer(0, "00");
  EXPECT_EQ(ps_write(session_, 0, nullptr, record, 0), 0);
  // No target: "22".
  void* bare = open(PS_OPEN_DISPLAY);
  EXPECT_EQ(ps_write(bare, 0, nullptr, record, 0), 1);
  EXPECT_EQ(code(ps_get_return_code(bare)), "22");
}

// ---------------------------------------------------------------------------
// Waits.

TEST_F(DisplayRoad, ChecksReportQueuedCompletionsOnceOrAgain) {
  void* out = this;
  EXPECT_EQ(ps_check(session_, &out, 1), 0);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(ps_check(nullptr, &out, 1), 0);

  // An asynchronous write whose completion waits in the queue.
  char record[16] = {};
  web_.autoComplete(2);
  web_.answer(1, "E4");
  ASSERT_EQ(ps_awrite(session_, 0, nullptr, record, 0), 0);
  EXPECT_EQ(ps_check(session_, &out, 1), 0);  // this pass dispatches the message
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(ps_check(session_, &out, 2), 1);
  EXPECT_EQ(out, session_);
  out = nullptr;
  EXPECT_EQ(ps_check(nullptr, &out, 2), 1);  // the same completion again
  EXPECT_EQ(out, session_);
  out = nullptr;
  EXPECT_EQ(ps_check(session_, &out, 1), 1);  // reported and removed
  EXPECT_EQ(out, session_);
  out = this;
  EXPECT_EQ(ps_check(session_, &out, 1), 0);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(code(ps_get_return_code(session_)), "E4");
}

TEST_F(DisplayRoad, WaitsDropSizeCompletionsAndReportCloses) {
  void* engine = engineOf(session_);
  ASSERT_NE(engine, nullptr);
  const WORD words[4] = {80, 25, 0, 0};
  ASSERT_TRUE(web_.complete(hidden_, engine, MD_COMPLETION_SIZE, nullptr, words));
  char record[16] = {};
  web_.autoComplete(2);
  web_.answer(1, "00");
  EXPECT_EQ(ps_write(session_, 0, nullptr, record, 0), 0);  // the size change was dropped on the way
  // A close from outside reports -1 with the session.
  ASSERT_TRUE(web_.complete(hidden_, engine, MD_COMPLETION_CLOSE_FROM_OUTSIDE, nullptr, nullptr));
  void* out = nullptr;
  EXPECT_EQ(ps_wait(nullptr, &out), -1);
  EXPECT_EQ(out, session_);
  // A completion of an unknown session is dropped by the window procedure.
  int stranger = 0;
  ASSERT_TRUE(web_.complete(hidden_, &stranger, MD_COMPLETION_WRITE, nullptr, nullptr));
  EXPECT_EQ(ps_check(nullptr, &out, 1), 0);
  EXPECT_EQ(ps_check(nullptr, &out, 1), 0);
  EXPECT_EQ(out, nullptr);
  int bad = 0;
  EXPECT_EQ(ps_wait(&bad, &out), 2);
  // With two targets the completion reports the target of its request.
  void* io = reinterpret_cast<void*>(ps_get_iowindow(session_, 1));
  ASSERT_EQ(ps_set_format(io, "IOFORM"), 0);
  web_.answer(1, "00");
  ASSERT_EQ(ps_awrite(io, 0, nullptr, record, 0), 0);
  EXPECT_EQ(ps_wait(nullptr, &out), 0);
  EXPECT_EQ(out, io);
}

TEST_F(DisplayRoad, ThroughVariants) {
  MpFeedbackArea area{};
  std::memcpy(area.recordKind, "CL", 2);
  area.callerWord = 0x5151;
  char record[16] = {};
  WORD pending = 9;
  EXPECT_EQ(ps_aread_through(session_, &area, nullptr, &pending), -1);
  EXPECT_EQ(ps_awrite_through(session_, &area, nullptr, &pending), 1);
  EXPECT_EQ(ps_aread_through(session_, nullptr, record, &pending), -1);
  EXPECT_EQ(pending, 9);
  EXPECT_EQ(ps_write_through(session_, nullptr, record), 1);

  // The caller's area goes as it stands, with the hidden window set.
  void* engine = engineOf(session_);
  web_.answer(1, "00");
  EXPECT_EQ(ps_aread_through(session_, &area, record, &pending), 0);
  EXPECT_EQ(pending, 0);
  EXPECT_EQ(web_.last()->area.recordLength, hiddenNumber());
  EXPECT_EQ(web_.last()->area.callerWord, 0x5151u);
  EXPECT_EQ(std::memcmp(web_.last()->area.recordKind, "CL", 2), 0);
  ASSERT_TRUE(web_.complete(hidden_, engine, MD_COMPLETION_READ, &area, nullptr));
  void* out = nullptr;
  EXPECT_EQ(ps_wait(session_, &out), 0);
  EXPECT_EQ(out, session_);

  // The synchronous through write waits for its completion.
  web_.autoComplete(2);
  web_.answer(1, "E5");
  EXPECT_EQ(ps_write_through(session_, &area, record), 1);
  EXPECT_EQ(code(ps_get_return_code(session_)), "E5");
  // A session without a target lends a temporary one that gives its code
  // to the session.
  void* bare = open(PS_OPEN_DISPLAY);
  web_.answer(-1, "E6");
  EXPECT_EQ(ps_read_through(bare, &area, record), 1);
  EXPECT_EQ(code(ps_get_return_code(bare)), "E6");
  EXPECT_EQ(ps_write(bare, 0, nullptr, record, 0), 1);  // the temporary target is gone
  EXPECT_EQ(code(ps_get_return_code(bare)), "22");
}

// ---------------------------------------------------------------------------
// Asynchronous sessions.

TEST_F(DisplayRoad, AsynchronousSessionsGetMessages) {
  void* s = open(PS_OPEN_DISPLAY | PS_OPEN_ASYNCHRONOUS);
  ASSERT_NE(s, nullptr);
  HWND application = CreateWindowExA(0, "STATIC", "application", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(application, nullptr);
  ASSERT_EQ(ps_set_window(s, application), 0);
  ASSERT_EQ(ps_set_format(s, "SCREEN"), 0);
  char record[16] = {};
  EXPECT_EQ(ps_aread(s, 0, nullptr, record, 0), 2);  // synchronous sessions only
  EXPECT_EQ(ps_post_aread(session_, 0, nullptr, record, 0), 2);
  EXPECT_EQ(ps_write(s, 0, nullptr, record, 0), 2);

  web_.autoComplete(1);
  web_.answer(1, "E7");
  ASSERT_EQ(ps_post_aread(s, 0, nullptr, record, 0), 0);
  MSG msg{};
  ASSERT_TRUE(PeekMessageA(&msg, hidden_, 0, 0, PM_REMOVE));
  DispatchMessageA(&msg);
  ASSERT_TRUE(PeekMessageA(&msg, application, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, UINT(PS_MSG_READ_DONE));
  EXPECT_EQ(msg.lParam, reinterpret_cast<LPARAM>(s));
  DWORD message = 0;
  EXPECT_EQ(ps_get_messageID(s, &message), 1);  // "E7" is not "00"
  EXPECT_EQ(message, DWORD(PS_MSG_READ_DONE));
  EXPECT_EQ(ps_get_messageID(s, &message), 2);  // nothing queued

  // A size change and a redraw bring their values.
  void* engine = engineOf(s);
  const WORD size[4] = {100, 40, 0, 0};
  const WORD redraw[4] = {1, 2, 3, 4};
  ASSERT_TRUE(web_.complete(hidden_, engine, MD_COMPLETION_SIZE, nullptr, size));
  ASSERT_TRUE(web_.complete(hidden_, engine, MD_COMPLETION_VIEW_SIZE, nullptr, redraw));
  ASSERT_TRUE(web_.complete(hidden_, engine, 12, nullptr, nullptr));
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(PeekMessageA(&msg, hidden_, 0, 0, PM_REMOVE));
    DispatchMessageA(&msg);
  }
  const UINT expected[] = {PS_MSG_SIZE_CHANGED, PS_MSG_REDRAW, MD_MSG_COMPLETION};
  for (UINT number : expected) {
    ASSERT_TRUE(PeekMessageA(&msg, application, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, number);
    EXPECT_EQ(msg.lParam, reinterpret_cast<LPARAM>(s));
    EXPECT_EQ(ps_get_messageID(s, &message), 0);
    EXPECT_EQ(message, number);
  }
  SHORT two[2] = {}, four[4] = {};
  EXPECT_EQ(ps_get_sizechanged(s, two), 0);
  EXPECT_EQ(two[0], 100);
  EXPECT_EQ(two[1], 40);
  EXPECT_EQ(ps_get_redrawsize(s, four), 0);
  EXPECT_EQ(four[0], 1);
  EXPECT_EQ(four[3], 4);
  int bad = 0;
  EXPECT_EQ(ps_get_sizechanged(&bad, two), 2);
  EXPECT_EQ(ps_modify_menu(s, 0, 0, nullptr), 2);
  EXPECT_EQ(ps_close(s, nullptr), 0);
  DestroyWindow(application);
}

TEST_F(DisplayRoad, CancelsCarryTheRequestKeyOrTheWindow) {
  char record[16] = {};
  web_.answer(1, "00");
  ASSERT_EQ(ps_aread(session_, 0, nullptr, record, 0), 0);
  const DWORD key = web_.last()->area.callerWord;
  web_.clear();
  web_.answer(0, "00");
  EXPECT_EQ(ps_cancel_aread(session_), 0);
  ASSERT_EQ(web_.count(), 1);
  EXPECT_STREQ(web_.last()->entry, "DoldCancelWeb");
  MpFeedbackArea expected{};
  expected.callerWord = key;
  expectAreaBytes(web_.last()->area, expected, false, "cancel");
  web_.answer(-1, "C1");
  EXPECT_EQ(ps_cancel_aread(session_), 1);
  EXPECT_EQ(code(ps_get_return_code(session_)), "C1");
  // The asynchronous cancel names the window and the word.
  web_.clear();
  EXPECT_EQ(ps_cancel_read(reinterpret_cast<HWND>(ULONG_PTR(0x1234)), 7), 0);
  ASSERT_EQ(web_.count(), 1);
  EXPECT_STREQ(web_.last()->entry, "DoldACancelWeb");
  const DWORD words[4] = {0x1234, 7, 0, 0};
  EXPECT_EQ(std::memcmp(web_.last()->record, words, sizeof words), 0);
}

// ---------------------------------------------------------------------------
// Failures that end waits or the process, in child processes.

TEST_F(DisplayRoad, AFailedEventAllocationFailsEveryLaterWait) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        void* engine = engineOf(session_);
        web_.complete(hidden_, engine, MD_COMPLETION_WRITE, nullptr, nullptr);
        ZunTestFailCall("LocalAlloc", 1, ERROR_NOT_ENOUGH_MEMORY);
        void* out = nullptr;
        ps_check(session_, &out, 1);
        ZunTestClearFailures();
        const int first = ps_wait(session_, &out);
        const std::string firstCode = code(ps_get_return_code(session_));
        char record[16] = {};
        web_.autoComplete(2);
        web_.answer(1, "00");
        const int second = ps_write(session_, 0, nullptr, record, 0);
        std::_Exit(first == 1 && firstCode == "21" && second == 1 ? 0 : 3);
      },
      testing::ExitedWithCode(0), "");
}

// The child runs in a home of its own and ends before it removes it: it
// names its home in the file the parent gave, and the parent looks into the
// child's event log file for the box's record (source, caption and text).
TEST_F(DisplayRoad, AFailedMessageFetchShowsItsBoxAndEndsTheProcessWith1) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The child runs this body again: the parent's name stays.
  setenv("MI00_FETCH_OUT", (std::string(ZUN_TEST_OUT_DIR) + "/mi00_failed_fetch_" + std::to_string(getpid())).c_str(),
         0);
  const std::string named = std::getenv("MI00_FETCH_OUT");
  EXPECT_EXIT(
      {
        std::ofstream(std::getenv("MI00_FETCH_OUT")) << std::getenv("ZUN_HOME");
        ZunTestFailCall("GetMessageA", 1, ERROR_INVALID_PARAMETER);
        ps_wait(session_, nullptr);
        std::_Exit(0);
      },
      testing::ExitedWithCode(1), "");
  std::string childHome;
  std::getline(std::ifstream(named), childHome);
  std::remove(named.c_str());
  ASSERT_FALSE(childHome.empty());
  std::ifstream log(childHome + "/log/Application.evt", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  const size_t box = bytes.find(std::string("Dolm-I\0GetMessage==-1\0", 22));
  EXPECT_NE(box, std::string::npos);
  EXPECT_NE(bytes.rfind(std::string("ZunUser\0", 8), box), std::string::npos);
  std::filesystem::remove_all(childHome);
}

// ---------------------------------------------------------------------------
// The end of the Windows session.

struct CallbackCall {
  LONG user;
  LONG which;
  DWORD wParam;
};
std::vector<CallbackCall>& callbackCalls() {
  static std::vector<CallbackCall> calls;
  return calls;
}

LONG WINAPI recordingCallback(DWORD window, LONG which, DWORD wParam, LONG, LONG user) {
  if (window == DWORD(reinterpret_cast<ULONG_PTR>(hiddenWindow()))) callbackCalls().push_back({user, which, wParam});
  return user == 2 && which == 2 ? 0 : 1;  // the second session refuses
}

TEST_F(DisplayRoad, EndSessionCallbacksRunInOrderForQueriedSessions) {
  void* second = open(PS_OPEN_DISPLAY);
  void* third = open(PS_OPEN_DISPLAY);
  ASSERT_NE(third, nullptr);
  for (auto [s, user] : {std::pair{session_, 1}, std::pair{second, 2}, std::pair{third, 3}}) {
    ASSERT_EQ(ps_register_callback(s, 2, recordingCallback, user), 0);
    ASSERT_EQ(ps_set_endproc(s, recordingCallback, user + 10), 0);
  }
  callbackCalls().clear();
  EXPECT_FALSE(ZunTestEndSession(0));
  // Queries of 1 and 2 (which refuses); the end for the queried 1 and 2 only.
  ASSERT_EQ(callbackCalls().size(), 4u);
  EXPECT_EQ(callbackCalls()[0].user, 1);
  EXPECT_EQ(callbackCalls()[0].which, 2);
  EXPECT_EQ(callbackCalls()[1].user, 2);
  EXPECT_EQ(callbackCalls()[2].user, 11);
  EXPECT_EQ(callbackCalls()[2].which, 1);
  EXPECT_EQ(callbackCalls()[2].wParam, 0u);
  EXPECT_EQ(callbackCalls()[3].user, 12);
}

}  // namespace
