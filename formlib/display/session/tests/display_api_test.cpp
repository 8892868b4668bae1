// The display API on the engine's sources: sessions opened from
// window-information files with their windows, the open's failures, the
// mode tables on the request road, cancels, completions and the close.
#include "display_api.h"

#include <gtest/gtest.h>
#include <iconv.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "display_trace.h"
#include "engine_fixture.h"
#include "frame_dispatch.h"
#include "raster_fixture.h"
#include "w32base/testapi.h"
#include "window_info.h"

namespace {

// The return code is two characters taken by length, so nothing here depends on a terminator after
// them.
std::string code(const MpFeedbackArea& f) { return std::string(f.returnCode, 2); }

// Reads a word by its byte offset, so a test checks the layout that callers see and not merely a
// member name. memcpy keeps the read valid at odd offsets; at + 2 must stay within the area.
WORD wordAt(const MpFeedbackArea& f, size_t at) {
  WORD v;
  std::memcpy(&v, reinterpret_cast<const BYTE*>(&f) + at, 2);
  return v;
}

// Fixture for real sessions. A test hands window-information text to open(), which writes it to a
// new file in a private directory and passes that file to DoldOpenEx; the outcome is a session
// pointer or -1, with a two-character code in the feedback area. TearDown closes no sessions, so a
// test that opens one must also close it, or later checks that the engine's session list is empty
// will fail.
class DisplaySessions : public testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so the pattern has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/dsession_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // The record of dispatched requests outlives a single test; cleared here, its size counts only
    // the requests of the test that follows.
    md10_test::dispatched().clear();
  }
  void TearDown() override {
    // An armed failure that was never reached would otherwise strike a call in the next test.
    ZunTestClearFailures();
    std::system(("rm -rf '" + dir_ + "'").c_str());
  }
  std::string winfo(const std::string& text) {
    // The counter gives each session a file of its own. The newest file is always "w" plus files_
    // plus ".wdi", which the trace test relies on to find the copied file.
    const std::string path = dir_ + "/w" + std::to_string(++files_) + ".wdi";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the path is used.
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }
  // Opens with code type 1 and, unless a table is passed, without a partition table. Tests that
  // need another code type or open flags fill a DoldOpenArea themselves.
  WCT* open(const std::string& text, MpFeedbackArea& f, const DoldPartitionTable* table = nullptr) {
    DoldOpenArea area{};
    area.codeType = 1;
    area.partitionTable = table;
    const std::string path = winfo(text);
    return DoldOpenEx(&area, &f, path.c_str(), nullptr);
  }
  // A refused open returns the pointer value -1, not null, so a null check would take a failure
  // for a session.
  static bool failed(WCT* s) { return s == reinterpret_cast<WCT*>(-1); }

  std::string dir_;
  int files_ = 0;
};

TEST_F(DisplaySessions, OpenMakesTheFrameAndOneIoWindowPerPartitionAndCloseDestroysThem) {
  // The first byte of an entry selects the unit. Entry 0 has 0x01 and is in pixels: position 10,
  // 20 and size 100 by 50. Entry 1 has 0x00 and is in cells: column 3, row 2, 10 columns by 4
  // rows. LINESIZE 2 adds two pixels to each row, so the second window is 4 * (cellHeight + 2)
  // pixels high.
  DoldPartitionTable table{};
  table.count = 2;
  table.partitions[0] = {0x01, 0, 0, 0, 10, 20, 100, 50, 0, 0, 0, 0, {}, {}};
  table.partitions[1] = {0x00, 0, 0, 0, 3, 2, 10, 4, 0, 0, 0, 0, {}, {}};
  MpFeedbackArea f{};
  WCT* s =
      open("TITLE \"Orders\"\r\nWINPOSX 30\r\nWINPOSY 40\r\nWINSIZEX 400\r\nWINSIZEY 300\r\nLINESIZE 2\r\n", f, &table);
  ASSERT_FALSE(failed(s)) << code(f);
  EXPECT_EQ(code(f), "00");
  char title[64] = {};
  GetWindowTextA(s->frameWindow, title, sizeof title);
  EXPECT_STREQ(title, "Orders");
  char cls[32] = {};
  GetClassNameA(s->frameWindow, cls, sizeof cls);
  EXPECT_EQ(std::string(cls), MdwState().classNames[0]);
  // The pixel position and size name the frame's client area (without
  // a menu bar, its height stays reserved above the client window); the
  // client window's own client area lies inside its edge.
  RECT r{};
  GetClientRect(s->clientWindow, &r);
  EXPECT_EQ(r.right, 400);
  EXPECT_EQ(r.bottom, 300 + GetSystemMetrics(SM_CYMENU));
  POINT origin{};
  ClientToScreen(s->frameWindow, &origin);
  EXPECT_EQ(origin.x, 30);
  EXPECT_EQ(origin.y, 40 - GetSystemMetrics(SM_CYMENU));
  EXPECT_TRUE(IsWindowVisible(s->frameWindow));
  // The open also reports the cell size to the caller: the width is at byte 86 and the height at
  // byte 84 of the feedback area.
  EXPECT_EQ(wordAt(f, 86), s->cellWidth);
  EXPECT_EQ(wordAt(f, 84), s->cellHeight);
  ASSERT_EQ(s->ioWindowCount, 2);
  PCT* first = MdfFindPartition(s, 1);
  PCT* second = MdfFindPartition(s, 2);
  ASSERT_TRUE(first && second);
  GetWindowRect(first->window, &r);
  POINT clientOrigin{};
  ClientToScreen(s->clientWindow, &clientOrigin);
  // Only left and top are filled in, since the rectangle serves as the origin for the differences
  // below.
  const RECT client{clientOrigin.x, clientOrigin.y, 0, 0};
  EXPECT_EQ(r.left - client.left, 10);
  EXPECT_EQ(r.right - r.left, 100);
  EXPECT_EQ(r.bottom - r.top, 50);
  // Cells from 1: x = width * (3 - 1) + 1, y = (height + spacing) * (2 - 1) + 1.
  GetWindowRect(second->window, &r);
  EXPECT_EQ(r.left - client.left, s->cellWidth * 2 + 1);
  EXPECT_EQ(r.top - client.top, s->cellHeight + 2 + 1);
  EXPECT_EQ(r.right - r.left, 10 * s->cellWidth);
  EXPECT_EQ(r.bottom - r.top, 4 * (s->cellHeight + 2));
  EXPECT_EQ(s->nodePool.count, 64);
  // The handles are copied out before the close, because the session and its partitions may not be
  // read once the close has released them.
  const HWND windows[] = {s->frameWindow, s->clientWindow, first->window, second->window};
  MpFeedbackArea c{};
  EXPECT_EQ(DoldCloseEx(s, &c), 0);
  EXPECT_EQ(code(c), "00");
  for (HWND w : windows) EXPECT_FALSE(IsWindow(w));
  // A second close of the same pointer is refused with "03", the code that a pointer which never
  // was a session also gets.
  EXPECT_EQ(DoldCloseEx(s, &c), -1);
  EXPECT_EQ(code(c), "03");
}

// The letter M depends on its keyword: WINOPEN M shows the frame maximised, while METAOUT M keeps
// it hidden and not maximised. Without either keyword the frame is visible at its normal size.
TEST_F(DisplaySessions, WindowStatesFromWinopenAndMetaout) {
  struct Case {
    const char* text;
    bool visible;
    bool maximised;
  } cases[] = {{"WINOPEN H\r\n", false, false},
               {"METAOUT M\r\n", false, false},
               {"WINOPEN M\r\n", true, true},
               {"", true, false}};
  for (const Case& c : cases) {
    MpFeedbackArea f{};
    WCT* s = open(c.text, f);
    ASSERT_FALSE(failed(s)) << c.text << code(f);
    EXPECT_EQ(IsWindowVisible(s->frameWindow) != 0, c.visible) << c.text;
    EXPECT_EQ(IsZoomed(s->frameWindow) != 0, c.maximised) << c.text;
    EXPECT_EQ(DoldCloseEx(s, &f), 0);
  }
}

// Covers opens that stop at different stages: missing arguments, a keyword that cannot be served,
// and a window that cannot be created. Whatever the stage, the engine's session list has to be
// empty afterwards.
TEST_F(DisplaySessions, OpenFailuresLeaveNothingBehind) {
  MpFeedbackArea f{};
  DoldOpenArea area{};
  // Each entry point has its own code for a missing argument: DoldOpenPPEx gives "F1", DoldOpenEx
  // without a file name gives "C3", and with the parsed-block flag but no block it gives "C4".
  EXPECT_TRUE(failed(DoldOpenPPEx(&area, &f, nullptr, nullptr)));
  EXPECT_EQ(code(f), "F1");
  EXPECT_TRUE(failed(DoldOpenEx(&area, &f, nullptr, nullptr)));
  EXPECT_EQ(code(f), "C3");
  area.flags = DOLD_OPEN_PARSED_BLOCK;
  EXPECT_TRUE(failed(DoldOpenEx(&area, &f, nullptr, nullptr)));
  EXPECT_EQ(code(f), "C4");
  // The trace row fails on a folder name of 116 characters. MCRPORT and COMPOD need libraries that
  // are not on the module path here; the tests that set the path to "card_full" and "alt_full"
  // show both keywords opening.
  const struct {
    std::string text;
    const char* code;
  } files[] = {{"TRACEMODE 1\r\nTRACEFILE " + std::string(116, 'T') + "\r\n", "GI"},
               {"MCRPORT COM1\r\n", "G4"},
               {"COMPOD Y\r\n", "GO"}};
  for (const auto& c : files) {
    EXPECT_TRUE(failed(open(c.text, f))) << c.code;
    EXPECT_EQ(code(f), c.code);
  }
  EXPECT_EQ(MdwState().sessions.first, nullptr);
  // The number says which call fails. The second window made is the client window, so the frame
  // already exists at that moment and the open has to take it down again.
  ZunTestFailCall("CreateWindowExA", 2, ERROR_NOT_ENOUGH_MEMORY);
  EXPECT_TRUE(failed(open("", f)));
  EXPECT_EQ(code(f), "10");
  EXPECT_EQ(MdwState().sessions.first, nullptr);
}

// Walks through the allocations of an open: round k lets the k-th HeapAlloc fail. The first round
// whose open succeeds had no k-th allocation left to fail, so every earlier one has been tried and
// the loop ends.
TEST_F(DisplaySessions, EveryPrivateHeapFailureOfAnOpenGives21) {
  const std::string path = winfo("TITLE \"k\"\r\n");
  int frameFailures = 0;
  for (int k = 1;; ++k) {
    MpFeedbackArea f{};
    DoldOpenArea area{};
    area.codeType = 1;
    ZunTestFailCall("HeapAlloc", k, ERROR_NOT_ENOUGH_MEMORY);
    WCT* s = DoldOpenEx(&area, &f, path.c_str(), nullptr);
    // Cleared at once, because in the last round the failure is still armed and could hit an
    // allocation of a later call.
    ZunTestClearFailures();
    if (!failed(s)) {
      // Guards the test itself: if the injection did nothing, the first round would succeed and
      // the loop would prove nothing. Ending at k above 5 means at least five allocations were
      // failed.
      EXPECT_GT(k, 5);
      EXPECT_EQ(DoldCloseEx(s, &f), 0);
      break;
    }
    // The frame window's work block fails the frame itself ("10").
    if (code(f) == "10")
      ++frameFailures;
    else
      EXPECT_EQ(code(f), "21") << k;
    EXPECT_EQ(MdwState().sessions.first, nullptr) << k;
  }
  // Exactly one allocation belongs to the frame's creation. A second "10" would mean that another
  // failure is reported under the window code.
  EXPECT_EQ(frameFailures, 1);
}

// OWNER LAST ties the new session to the one opened before it. The owner then cannot be closed
// first: it gets "GE" and keeps its window, so sessions of this kind have to be closed in reverse
// order.
TEST_F(DisplaySessions, OwnerLastMakesTheSecondSessionDependent) {
  MpFeedbackArea f{};
  WCT* first = open("", f);
  WCT* second = open("OWNER LAST\r\n", f);
  ASSERT_FALSE(failed(first) || failed(second));
  EXPECT_EQ(second->parentSession, first);
  // GetParent returns an owner only for pop-up windows. For other owned top-level windows it
  // returns null, and the owner comes from GetWindow with GW_OWNER.
  EXPECT_EQ(GetParent(second->frameWindow) ? GetParent(second->frameWindow) : GetWindow(second->frameWindow, GW_OWNER),
            first->frameWindow);
  EXPECT_EQ(DoldCloseEx(first, &f), -1);
  EXPECT_EQ(code(f), "GE");
  EXPECT_TRUE(IsWindow(first->frameWindow));
  EXPECT_EQ(DoldCloseEx(second, &f), 0);
  EXPECT_EQ(DoldCloseEx(first, &f), 0);
}

// A close that fails keeps the session valid, so the caller can repeat it with the same pointer.
// Here the first try fails at a window, the second at a free and the third succeeds, each going on
// from what the one before had left.
TEST_F(DisplaySessions, AFailedCloseRepeatedEndsWithEverythingReleasedOnce) {
  MpFeedbackArea f{};
  WCT* s = open("", f);
  ASSERT_FALSE(failed(s));
  // Saved because the handle is still tested after the second close, when the session's own fields
  // may already have been cleared.
  const HWND frame = s->frameWindow;
  ZunTestFailCall("DestroyWindow", 1, ERROR_ACCESS_DENIED);
  EXPECT_EQ(DoldCloseEx(s, &f), -1);
  EXPECT_EQ(code(f), "CX");
  EXPECT_TRUE(IsWindow(frame));
  // The frame is gone after this try although the close again reports "CX": the window was
  // destroyed, and only a block remained to be released.
  ZunTestFailCall("HeapFree", 1, ERROR_INVALID_PARAMETER);
  EXPECT_EQ(DoldCloseEx(s, &f), -1);
  EXPECT_EQ(code(f), "CX");
  EXPECT_FALSE(IsWindow(frame));
  ZunTestClearFailures();
  // The result 0 and not "03" shows that the session stayed registered through both failed tries.
  EXPECT_EQ(DoldCloseEx(s, &f), 0);
  EXPECT_EQ(code(f), "00");
}

// ---------------------------------------------------------------------------
// The request road: the recording dispatchers of the fixture serve it.
class Requests : public DisplaySessions {
 protected:
  // Opens one session without a partition table, which gives it partition 1 alone. The
  // notification window is set because asynchronous requests are refused with "GA" without one.
  void SetUp() override {
    DisplaySessions::SetUp();
    MpFeedbackArea f{};
    DoldOpenArea area{};
    area.codeType = 1;
    session_ = DoldOpenEx(&area, &f, winfo("").c_str(), nullptr);
    ASSERT_FALSE(failed(session_)) << code(f);
    session_->notifyWindow = session_->frameWindow;
  }
  // The session is closed while the fixture's directory still exists, and only then does the base
  // class remove it.
  void TearDown() override {
    MpFeedbackArea f{};
    EXPECT_EQ(DoldCloseEx(session_, &f), 0);
    DisplaySessions::TearDown();
  }
  // Builds a request as a caller would. The mode, verb and qualifier are copied by fixed length
  // without terminators, so arguments have to be padded: at least 2, 4 and 2 characters, as in
  // "BZ1 ". A form name is always filled in, because reads and ordinary writes without one are
  // refused with "22".
  static MpFeedbackArea feedback(const char* mode, const char* verb = "    ", const char* qualifier = "  ") {
    MpFeedbackArea f{};
    std::memcpy(f.recordKind, mode, 2);
    std::memcpy(f.formName, "FORM01  ", 8);
    std::memcpy(f.verb, verb, 4);
    std::memcpy(f.parameter, qualifier, 2);
    return f;
  }
  // Clears every pending mark, as the dispatcher does when a request ends.
  void endRequests() {
    // The recording dispatchers complete nothing, so a request stays pending after the call that
    // made it. Left alone, these marks could get a later request refused with "CC".
    session_->stateFlags &= ~(MD_WCT_READS_PENDING | MD_WCT_KEY_READS_PENDING | MD_WCT_MOUSE_READ_PENDING);
    session_->pendingReads = session_->pendingKeyReads = 0;
    // The cast works because the links stand at the start of the partition. The whole state is
    // zeroed, including the bits 0x0003 for a shown form, so a test that needs them has to set
    // them again.
    for (MdListLinks* l = session_->ioWindows.first; l; l = l->next) reinterpret_cast<PCT*>(l)->stateFlags = 0;
    while (MdListLinks* l = session_->nodePool.busyList.first) MdfPoolGive(&session_->nodePool, l);
  }
  WCT* session_ = nullptr;
};

// The mode picks a base kind and adds option bits. NE, AL, NI and AI are all kind 2: AL adds
// 0x40000000, NI adds 0x20000000, and AI has both, 0x60000000. ME is routed synchronously with
// 0x11, and yet it returns 1 like the other reads.
TEST_F(Requests, EveryReadModeReachesTheFrameWindowWithItsKey) {
  const struct {
    const char* mode;
    BYTE routing, kind;
    DWORD options;
  } rows[] = {{"  ", 0x21, 1, 0},          {"CL", 0x21, 3, 0},          {"NE", 0x21, 2, 0},
              {"AL", 0x21, 2, 0x40000000}, {"NI", 0x21, 2, 0x20000000}, {"AI", 0x21, 2, 0x60000000},
              {"RC", 0x21, 7, 0x08000000}, {"AC", 0x21, 7, 0x48000000}, {"SL", 0x21, 1, 0},
              {"RW", 0x21, 4, 0},          {"AR", 0x21, 4, 0x40000000}, {"SN", 0x21, 8, 0},
              {"AS", 0x21, 8, 0x40000000}, {"FK", 0x21, 5, 0},          {"ME", 0x11, 6, 0}};
  for (const auto& row : rows) {
    md10_test::dispatched().clear();
    MpFeedbackArea f = feedback(row.mode);
    // Gives the request a caller's option bit. It is masked out of the comparison below, so that
    // the rows list only the bits added by the mode.
    f.optionWord = 0x00000001;
    EXPECT_EQ(DoldReadEx(session_, &f, nullptr), 1) << row.mode << code(f);
    ASSERT_EQ(md10_test::dispatched().size(), 1u) << row.mode;
    const MdRequestKey& key = md10_test::dispatched()[0].copy.body.key;
    EXPECT_EQ(key.requestClass, MD_CLASS_READ) << row.mode;
    EXPECT_EQ(key.routing, row.routing) << row.mode;
    EXPECT_EQ(key.op.operation, row.kind) << row.mode;
    EXPECT_EQ(key.optionBits & ~0x1u, row.options) << row.mode;
    // The node refers to the caller's own area and not to a copy, so the area has to stay alive
    // while the request is pending. Here endRequests drops the node before f goes out of scope.
    EXPECT_EQ(md10_test::dispatched()[0].copy.body.request.feedbackArea, &f);
    endRequests();
  }
}

// Scope R replaces the mode bit of AL, 0x40000000, with 0x08000000. The option word is 0x80038004;
// the bits 0x80010000 and 0x00028000 are stripped and 0x4 passes, which leaves 0x08000004. RC
// already has 0x08000000 and does not change under R.
TEST_F(Requests, TheRRuleAndTheOptionMasks) {
  MpFeedbackArea f = feedback("AL");
  f.scope = 'R';
  f.optionWord = 0x80010000 | 0x00028000 | 0x4;
  ASSERT_EQ(DoldReadEx(session_, &f, nullptr), 1);
  EXPECT_EQ(md10_test::dispatched().back().copy.body.key.optionBits, 0x08000000u | 0x4u);
  endRequests();
  f = feedback("RC");
  f.scope = 'R';
  ASSERT_EQ(DoldReadEx(session_, &f, nullptr), 1);
  EXPECT_EQ(md10_test::dispatched().back().copy.body.key.optionBits, 0x08000000u);
  endRequests();
}

// In the routing byte, 0x10 marks a synchronous and 0x20 an asynchronous request, while 1
// addresses the frame and 2 the partition's window. A synchronous request is finished when the
// call returns, hence result 0; an asynchronous one returns 1. So #PAN MV with 0x22 goes to the
// partition and returns 1, and #WID with 0x11 goes to the frame and returns 0.
TEST_F(Requests, WritesAndControlsWithTheirKeysAndTargets) {
  const struct {
    const char* mode;
    const char* verb;
    const char* qualifier;
    BYTE group, routing, kind, sub;
    LONG result;
  } rows[] = {
      {"  ", "    ", "  ", 1, 0x21, 0, 0, 1},    {"CL", "    ", "  ", 1, 0x21, 1, 0, 1},
      {"MD", "    ", "  ", 1, 0x21, 2, 0, 1},    {"NT", "    ", "  ", 1, 0x21, 3, 0, 1},
      {"PF", "    ", "  ", 2, 0x21, 0x12, 2, 1}, {"PN", "    ", "  ", 2, 0x21, 0x13, 2, 1},
      {"CT", "#WID", "  ", 2, 0x11, 0x04, 0, 0}, {"CT", "#WIN", "SZ", 2, 0x21, 0x02, 2, 1},
      {"CT", "#PAN", "AP", 2, 0x21, 0x03, 5, 1}, {"CT", "#PAN", "MV", 2, 0x22, 0x10, 0, 1},
      {"CT", "#ISC", "NL", 2, 0x12, 0x23, 8, 0}, {"CT", "BZ32", "  ", 2, 0x11, 0x0B, 6, 0},
      {"CT", "#FMT", "IT", 2, 0x11, 0x06, 1, 0}, {"CT", "MASK", "OF", 2, 0x21, 0x29, 1, 1},
      {"CT", "#EKY", "  ", 2, 0x11, 0x2A, 0, 0}, {"CT", "#PSC", "AB", 2, 0x22, 0x1C, 8, 1},
  };
  PCT* partition = MdfFindPartition(session_, 1);
  partition->stateFlags = 0x0003;  // a form is shown
  for (const auto& row : rows) {
    md10_test::dispatched().clear();
    MpFeedbackArea f = feedback(row.mode, row.verb, row.qualifier);
    EXPECT_EQ(DoldWriteEx(session_, &f, nullptr), row.result) << row.verb << code(f);
    ASSERT_EQ(md10_test::dispatched().size(), 1u) << row.verb;
    const md10_test::Dispatched& d = md10_test::dispatched()[0];
    EXPECT_EQ(d.copy.body.key.requestClass, row.group) << row.verb;
    EXPECT_EQ(d.copy.body.key.routing, row.routing) << row.verb;
    EXPECT_EQ(d.copy.body.key.op.operation, row.kind) << row.verb;
    EXPECT_EQ(d.copy.body.key.op.subOperation, row.sub) << row.verb;
    // Requests to the frame carry no block, since their target is not a partition; the others
    // carry the partition they were made for.
    EXPECT_EQ(d.block, (row.routing & MD_ROUTE_FRAME) ? nullptr : partition) << row.verb;
    endRequests();
    // endRequests has zeroed the state, and rows such as #PAN AP are accepted only while a form is
    // shown.
    partition->stateFlags = 0x0003;
  }
  // Synchronous and asynchronous rows alike have given their nodes back, so the pool of 64 is full
  // again.
  EXPECT_EQ(session_->nodePool.freeCount, 64);
}

TEST_F(Requests, RefusalsGiveTheirCodesAndLeaveNothingBusy) {
  MpFeedbackArea f = feedback("  ");
  // The feedback area itself is passed as the session. A pointer that is not in use as a session
  // has to be refused before anything else about the request is looked at.
  EXPECT_EQ(DoldReadEx(reinterpret_cast<WCT*>(&f), &f, nullptr), -1);
  EXPECT_EQ(code(f), "03");
  const char* pointer = "";
  // An unknown mode gives "25", while an unknown verb and a known verb with an unknown qualifier
  // both give "26". Partition 2 gives "CF" because this session has only partition 1. CVD is a
  // known control, but it needs state bit 1 of the partition, which is not set here, so it is
  // refused with "CC".
  const struct {
    bool write;
    const char* mode;
    const char* verb;
    const char* qualifier;
    bool noForm;
    WORD partition;
    const char* code;
  } cases[] = {
      {false, "  ", "    ", "  ", true, 0, "22"},  {true, "CT", "#EVD", "  ", true, 0, "42"},
      {true, "CT", "#DVD", "  ", true, 0, "D7"},   {false, "  ", "    ", "  ", false, 2, "CF"},
      {false, "XX", "    ", "  ", false, 0, "25"}, {true, "XX", "    ", "  ", false, 0, "25"},
      {true, "CT", "#XYZ", "  ", false, 0, "26"},  {true, "CT", "#WIN", "QQ", false, 0, "26"},
      {true, "CT", "CVD ", "  ", false, 0, "CC"},
  };
  for (const auto& c : cases) {
    MpFeedbackArea g = feedback(c.mode, c.verb, c.qualifier);
    if (c.noForm) {
      g.formName[0] = 0;
      // The pointer at 220 counts, but not for #EVD and #DVD.
      g.formNamePointer = pointer;
    }
    g.partitionNumber = c.partition;
    const LONG r = c.write ? DoldWriteEx(session_, &g, nullptr) : DoldReadEx(session_, &g, nullptr);
    EXPECT_EQ(r, -1) << c.code;
    EXPECT_EQ(code(g), c.code) << c.verb;
  }
  // A second ME read, and a read while an output is pending.
  MpFeedbackArea me = feedback("ME");
  // This read is left pending on purpose, because the next one is refused only while it is.
  EXPECT_EQ(DoldReadEx(session_, &me, nullptr), 1);
  MpFeedbackArea me2 = feedback("ME");
  EXPECT_EQ(DoldReadEx(session_, &me2, nullptr), -1);
  EXPECT_EQ(code(me2), "CC");
  // The mark is set by hand, so the refusal can be shown without a write that is really under way.
  MdfFindPartition(session_, 1)->stateFlags |= MD_PCT_WRITE_PENDING;
  MpFeedbackArea read = feedback("  ");
  EXPECT_EQ(DoldReadEx(session_, &read, nullptr), -1);
  EXPECT_EQ(code(read), "CC");
  endRequests();
  // No notification window for an asynchronous request.
  session_->notifyWindow = nullptr;
  read = feedback("  ");
  EXPECT_EQ(DoldReadEx(session_, &read, nullptr), -1);
  EXPECT_EQ(code(read), "GA");
  // Restored because the pool check that follows needs a read that gets past the notification
  // check.
  session_->notifyWindow = session_->frameWindow;
  // The pool exhausted.
  for (int i = 0; i < 64; ++i) MdfPoolTake(&session_->nodePool);
  read = feedback("FK");
  EXPECT_EQ(DoldReadEx(session_, &read, nullptr), -1);
  EXPECT_EQ(code(read), "G3");
  endRequests();
  EXPECT_EQ(session_->nodePool.freeCount, 64);
}

// A cancel is matched to a pending read by the caller word. On a match nothing is sent: the
// pending marks go at once, and the read's node is flagged but stays busy. Without a match the
// cancel itself travels as a synchronous request to the frame with operation 0x10.
TEST_F(Requests, CancelsMatchAPendingReadOrAreSent) {
  MpFeedbackArea read = feedback("  ");
  read.callerWord = 77;
  ASSERT_EQ(DoldReadEx(session_, &read, nullptr), 1);
  // Drops the record of the read, so that an empty list below means the cancel sent nothing.
  md10_test::dispatched().clear();
  MpFeedbackArea cancel = feedback("  ");
  cancel.callerWord = 77;
  EXPECT_EQ(DoldCancelEx(session_, &cancel, nullptr), 0);
  EXPECT_TRUE(md10_test::dispatched().empty());
  EXPECT_EQ(session_->stateFlags & MD_WCT_READS_PENDING, 0u);
  EXPECT_EQ(session_->pendingReads, 0);
  // The node is not given back by the cancel. It stays on the busy list with bit 0 of cancelled
  // set, and endRequests returns it here.
  EXPECT_EQ(reinterpret_cast<MdRequestNode*>(session_->nodePool.busyList.first)->cancelled & 1, 1);
  endRequests();
  cancel.callerWord = 78;
  EXPECT_EQ(DoldCancelEx(session_, &cancel, nullptr), 0);
  ASSERT_EQ(md10_test::dispatched().size(), 1u);
  const MdRequestKey& key = md10_test::dispatched()[0].copy.body.key;
  EXPECT_EQ(key.routing, MD_ROUTE_SYNC | MD_ROUTE_FRAME);
  EXPECT_EQ(key.op.operation, 0x10);
  // The synchronous cancel has returned its own node by the time the call ends, without help from
  // endRequests.
  EXPECT_EQ(session_->nodePool.freeCount, 64);
}

// Follows one completion all the way: MdfCompleteRequest takes a node and posts a message, the
// caller fetches that message, and DoldJudgeEx turns its parameters back into the session, kind,
// caller word and feedback area. The node is returned by the judging and not by the posting.
TEST_F(Requests, CompletionsReachTheWindowAndAreJudged) {
  MpFeedbackArea f = feedback("  ");
  f.callerWord = 0x1234;
  HWND window = session_->frameWindow;
  ASSERT_EQ(MdfCompleteRequest(session_, &window, &f, MD_COMPLETION_WRITE), 0);
  MSG msg{};
  // The filter lets through only the completion message, so other messages waiting for the frame
  // cannot be taken for it.
  ASSERT_TRUE(PeekMessageA(&msg, window, MD_MSG_COMPLETION, MD_MSG_COMPLETION, PM_REMOVE));
  DoldCompletion done{};
  EXPECT_EQ(DoldJudgeEx(msg.hwnd, msg.message, msg.wParam, msg.lParam, &done), 0);
  EXPECT_EQ(done.session, session_);
  EXPECT_EQ(done.kind, MD_COMPLETION_WRITE);
  EXPECT_EQ(done.callerWord, 0x1234u);
  EXPECT_EQ(done.feedbackArea, &f);
  // A caller that receives a completion has to judge it, because this is the step that frees the
  // node.
  EXPECT_EQ(session_->nodePool.freeCount, 64);
  for (int i = 0; i < 64; ++i) MdfPoolTake(&session_->nodePool);
  // The two failures differ in their results: -2 with "G3" when no node is left, and -1 with "F3"
  // when the window no longer exists.
  EXPECT_EQ(MdfCompleteRequest(session_, &window, &f, MD_COMPLETION_WRITE), -2);
  EXPECT_EQ(MdwGetFailCode(), MdCode('G', '3'));
  endRequests();
  // A destroyed window supplies a handle that was valid once, which gives the posting a target
  // that must fail.
  HWND gone = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
  DestroyWindow(gone);
  EXPECT_EQ(MdfCompleteRequest(session_, &gone, &f, MD_COMPLETION_WRITE), -1);
  EXPECT_EQ(MdwGetFailCode(), MdCode('F', '3'));
  // The node taken for the failed post has been given back, or the count would be 63.
  EXPECT_EQ(session_->nodePool.freeCount, 64);
  EXPECT_EQ(DoldGetInfEx(1), nullptr);
  EXPECT_EQ(DoldGetInfEx(0), nullptr);
}

// ---------------------------------------------------------------------------
TEST(WindowDefinitions, ItemsBecomeLines) {
  // The definition starts with its total length, low byte first and counting these two bytes. An
  // item is a kind byte, a length word and the data; the length counts itself and the data, but
  // not the kind byte. "Abc" therefore has length 5. Numbers in the data have their high byte
  // first: 00 0A is 10 and FF FE is -2.
  const BYTE def[] = {0,  0,                             // total, set below
                      3,  5, 0, 'A',  'b',  'c',         // TITLE
                      4,  6, 0, 0x00, 0x0A, 0xFF, 0xFE,  // WINPOSX 10, WINPOSY -2
                      3,  4, 0, 'X',  'Y',               // a repeat: skipped
                      99, 3, 0, 1,                       // unknown: skipped
                      6,  3, 0, 2,                       // WINOPEN H
                      7,  3, 0, 1,                       // bars
                      12, 3, 0, 7};                      // WINBC P
  BYTE copy[sizeof def];
  std::memcpy(copy, def, sizeof def);
  // The total is filled in at run time, so rows can be added above without counting. It is written
  // as a single byte, which limits this table to 255 bytes.
  copy[0] = sizeof def;
  char text[MD_WINDOW_DEF_TEXT];
  const DWORD n = MdfConvertWindowDef(copy, text);
  // The text is taken by the returned length. Its last byte is the end mark 0x1A, which the length
  // includes.
  EXPECT_EQ(std::string(text, n),
            "TITLE \"Abc\"\r\nWINPOSX    10\r\nWINPOSY    -2\r\nWINOPEN H\r\nTTLBAR Y\r\nVSCRLBAR N\r\n"
            "HSCRLBAR N\r\nSIZEB Y\r\nWINBC P\r\n\x1A");
  const BYTE unknown[] = {7, 0, 99, 4, 0, 1, 2};
  // With unknown items only there is no text at all, not even the end mark, and the length is 0.
  EXPECT_EQ(MdfConvertWindowDef(unknown, text), 0u);
  // An item that runs past the total ends the conversion.
  const BYTE runs[] = {9, 0, 6, 3, 0, 1, 12, 9, 0};
  // The first item fills bytes 2 to 5. The second starts at byte 6 and claims length 9, so it
  // would end at byte 16 of a 9-byte definition. It is dropped, while the line made before it is
  // kept and closed with the end mark.
  EXPECT_EQ(std::string(text, MdfConvertWindowDef(runs, text)), "WINOPEN M\r\n\x1A");
}

TEST_F(DisplaySessions, ABinaryDefinitionOpensItsWindow) {
  // Item 3 holds the title. Item 5 holds the size, high byte first: 01 2C is 300 and 00 C8 is 200.
  // The file passed along has no lines, so both values can come only from the definition.
  const BYTE def[] = {14, 0, 3, 4, 0, 'Q', 'R', 5, 6, 0, 0x01, 0x2C, 0x00, 0xC8};
  DoldOpenArea area{};
  area.codeType = 1;
  area.flags = DOLD_OPEN_BINARY_DEF;
  area.binaryDefinition = def;
  MpFeedbackArea f{};
  WCT* s = DoldOpenEx(&area, &f, winfo("").c_str(), nullptr);
  ASSERT_FALSE(failed(s)) << code(f);
  // The open writes to the caller's area: this flag is set once the definition has been turned
  // into text.
  EXPECT_TRUE(area.flags & DOLD_OPEN_DEF_TEXT);
  char title[16] = {};
  GetWindowTextA(s->frameWindow, title, sizeof title);
  EXPECT_STREQ(title, "QR");
  RECT r{};
  GetClientRect(s->clientWindow, &r);
  EXPECT_EQ(r.right, 300);
  EXPECT_EQ(r.bottom, 200 + GetSystemMetrics(SM_CYMENU));
  EXPECT_EQ(DoldCloseEx(s, &f), 0);
}

}  // namespace

namespace {

// A caller may parse the text itself and pass in the block. The session has to take deep copies of
// the key table, the URL access data and the DDE definitions, because the caller keeps its block
// and frees it separately. Equal contents at different addresses are what the comparisons look
// for.
TEST_F(DisplaySessions, AParsedBlockIsCopiedWithItsSubBlocks) {
  MdWindowInfo* block = MdfNewWindowInfo();
  DWORD size = MD_WINFO_BLOCK_STEP;
  const std::string text =
      "TITLE \"Parsed\"\r\nKEYDEF /ENTER/PF01\r\nDDEATTN srv,N,+t,ABCD\r\nURAUSERNAME!!! me\r\n"
      "URAPASSWORD!!! pw\r\n";
  // The parser takes the block and its size by address, so both have to be read again after the
  // call and no pointer into the block may be kept from before it.
  ASSERT_EQ(MdfParseWindowInfoText(text.data(), text.size(), &block, &size, nullptr), 0);
  DoldOpenArea area{};
  area.codeType = 1;
  area.flags = DOLD_OPEN_PARSED_BLOCK;
  MpFeedbackArea f{};
  // With the parsed-block flag the file name may be null, because the block takes the place of the
  // file.
  WCT* s = DoldOpenEx(&area, &f, nullptr, block);
  ASSERT_FALSE(failed(s)) << code(f);
  const MdWindowInfo* own = s->windowInfo;
  ASSERT_NE(own, block);
  ASSERT_TRUE(own->keyTable && own->urlAccess && own->ddeDefinitions.first);
  EXPECT_NE(own->keyTable, block->keyTable);
  EXPECT_EQ(std::memcmp(own->keyTable, block->keyTable, MD_KEY_TABLE_SIZE), 0);
  EXPECT_STREQ(own->urlAccess->Password, "pw");
  EXPECT_NE(own->urlAccess->Password, block->urlAccess->Password);
  const auto* dde = reinterpret_cast<const MdDdeDefinition*>(own->ddeDefinitions.first);
  EXPECT_STREQ(dde->name, "srv");
  EXPECT_STREQ(dde->topic, "t");
  EXPECT_EQ(std::string(dde->items, 4), "ABCD");
  char title[16] = {};
  GetWindowTextA(s->frameWindow, title, sizeof title);
  EXPECT_STREQ(title, "Parsed");
  // The caller's block stays the caller's: both are freed, each once.
  EXPECT_EQ(DoldCloseEx(s, &f), 0);
  EXPECT_EQ(MdfFreeWindowInfo(block), 0);
}

// Code type 1 needs no conversion, so it has no library and no buffer. Code type 2 binds the iconv
// library and is kept as record code 3, and code type 5 binds both libraries and keeps 5. The
// conversion buffer exists exactly when the record code is not 0.
TEST_F(DisplaySessions, CodeTypesBindTheLibrariesTheyNeed) {
  const struct {
    BYTE codeType;
    BYTE libraries;
    BYTE conversionState;
  } cases[] = {{1, 0, 0}, {2, MD_LIBRARY_ICONV, 3}, {5, MD_LIBRARY_ICONV | MD_LIBRARY_VUD, 5}};
  for (const auto& c : cases) {
    DoldOpenArea area{};
    area.codeType = c.codeType;
    MpFeedbackArea f{};
    WCT* s = DoldOpenEx(&area, &f, winfo("").c_str(), nullptr);
    ASSERT_FALSE(failed(s)) << code(f);
    // VUD records bind the display-information library too.
    EXPECT_EQ(s->conversionLibraries, c.libraries) << int(c.codeType);
    EXPECT_EQ(s->recordCodeKind, c.conversionState) << int(c.codeType);
    EXPECT_EQ(s->conversionBuffer != nullptr, c.conversionState != 0);
    EXPECT_EQ(DoldCloseEx(s, &f), 0);
  }
}

// The C library's iconv judges the EUC form of Shift-JIS bytes.
std::string eucOf(const std::string& sjis) {
  // iconv_open takes the target code first and the source code second. Failure is the value -1,
  // not null.
  iconv_t cd = iconv_open("EUC-JP", "SHIFT_JIS");
  if (cd == reinterpret_cast<iconv_t>(-1)) return {};
  // Eight bytes of output are enough for the single characters converted here; longer input would
  // run out of room and be reported as a failure.
  std::string in = sjis, out(8, '\0');
  char* from = in.data();
  char* to = out.data();
  size_t left = in.size(), room = out.size();
  const size_t rc = iconv(cd, &from, &left, &to, &room);
  // The descriptor is closed before the result is judged, so the failure path releases it too.
  iconv_close(cd);
  if (rc == size_t(-1)) return {};
  // iconv lowers room by what it writes. A two-byte result leaves 6 of the 8 bytes, and 8 - 6
  // gives the length 2.
  out.resize(out.size() - room);
  return out;
}

// The form reader takes the fill characters in the record code: the open
// converts REPKANJI and REPANK for EUC sessions of the VUD libraries and
// for VUD sessions; the other sessions keep the file's Shift-JIS.
TEST_F(DisplaySessions, FillCharactersAreKeptInTheRecordCode) {
  const std::string underscore = "\x81\x51", middleDot = "\x81\x45";
  // The option 0x800 separates the two EUC cases: without it code type 2 keeps the Shift-JIS pair,
  // and with it the pair is converted. An empty expected pair marks the VUD row, which is checked
  // by converting it back and not by fixed bytes.
  const struct {
    const char* what;
    BYTE codeType;
    DWORD options;
    std::string winfo;
    std::string pair;
    BYTE single;
  } cases[] = {
      {"Shift-JIS", 1, 0, "", underscore, '_'},
      {"EUC of the text conversions", 2, 0, "", underscore, '_'},
      {"EUC cell by cell", 2, 0x800, "", eucOf(underscore), '_'},
      {"EUC, given fills", 2, 0x800, "REPKANJI " + middleDot + "\r\nREPANK #\r\n", eucOf(middleDot), '#'},
      // A half-width katakana fill is two bytes in EUC: it stays.
      {"EUC, katakana fill", 2, 0x800, "REPANK \xB1\r\n", eucOf(underscore), 0xB1},
      {"VUD", 5, 0, "", "", 0x6D},
  };
  for (const auto& c : cases) {
    DoldOpenArea area{};
    area.codeType = c.codeType;
    area.optionWord = c.options;
    MpFeedbackArea f{};
    WCT* s = DoldOpenEx(&area, &f, winfo(c.winfo).c_str(), nullptr);
    ASSERT_FALSE(failed(s)) << c.what << " " << code(f);
    const std::string pair(reinterpret_cast<const char*>(s->fillDouble), 2);
    if (c.pair.empty()) {
      // A VUD pair read back in Shift-JIS.
      const auto shiftJis = [s](const BYTE vud[2]) {
        BYTE back[2] = {};
        MdConversionHandle* h = MdwOpenConversion(MD_CODE_VUD, MD_CODE_SJIS, s);
        if (h == MdNoConversion()) return std::string();
        // MdwConvertToDisplay takes its handle from the session, so the reverse conversion is put
        // there for one call. The session's own handle has to be back before the temporary one is
        // closed, or the session would go on with a closed handle.
        MdConversionHandle* kept = s->conversion;
        s->conversion = h;
        MdConversionBlock block{vud, back, 2, 2, 1, 0, {0x81, 0xA0}, ' ', 0, 0};
        const LONG rc = MdwConvertToDisplay(s, &block);
        s->conversion = kept;
        MdwCloseConversion(h);
        return rc == 0 ? std::string(reinterpret_cast<char*>(back), 2) : std::string();
      };
      // Two checks together: the stored pair is no longer the Shift-JIS one, and converted back it
      // gives the same character.
      EXPECT_NE(pair, underscore) << c.what;
      EXPECT_EQ(shiftJis(s->fillDouble), underscore) << c.what;
      // The full-width counterpart of an EBCDIC "A" is the VUD form of "Ａ".
      BYTE wide[2] = {};
      EXPECT_EQ(MdfConvertChar(s, 0xC1, wide), 0);
      EXPECT_EQ(shiftJis(wide), "\x82\x60");
    } else {
      EXPECT_EQ(pair, c.pair) << c.what;
    }
    EXPECT_EQ(s->fillSingle, c.single) << c.what;
    EXPECT_EQ(DoldCloseEx(s, &f), 0);
  }
}

// The default directory is the folder of the window-information file and ends with a slash. A
// MEDDIR value is kept as written, with no slash added, so code that joins file names has to
// handle both forms.
TEST_F(DisplaySessions, TheFileFolderIsTheFormDirectoryUnlessMeddirIsGiven) {
  MpFeedbackArea f{};
  WCT* s = open("", f);
  ASSERT_FALSE(failed(s));
  EXPECT_EQ(std::string(s->formDirectory), dir_ + "/");
  EXPECT_EQ(DoldCloseEx(s, &f), 0);
  s = open("MEDDIR /forms\r\n", f);
  ASSERT_FALSE(failed(s));
  EXPECT_STREQ(s->formDirectory, "/forms");
  EXPECT_EQ(DoldCloseEx(s, &f), 0);
}

// The base name starts after the last backslash, slash or colon and ends at the first dot after
// it, so "/x/y:z.t.u" gives "z".
TEST(SessionHelpers, BaseNamesAndPortCodes) {
  char buffer[8];
  const struct {
    const char* name;
    const char* base;
  } names[] = {{"C:\\a\\srv.exe", "srv"}, {"/x/y:z.t.u", "z"}, {"plain", "plain"}, {"longername1", "longerna"}};
  for (const auto& n : names) {
    MdfBaseName(n.name, buffer, sizeof buffer);
    // A name that fills the buffer is cut without a terminator: "longername1" leaves the eight
    // characters "longerna". Hence the length is taken with strnlen and not strlen.
    EXPECT_EQ(std::string(buffer, strnlen(buffer, sizeof buffer)), n.base);
  }
  // Port numbers count from 1 and the codes from 0, so port 5 has code 4. The keyboard has a code
  // of its own, 0x8000, and a number outside the known ports gives 0xFFFF.
  EXPECT_EQ(MdfPortCode(1), 0);
  EXPECT_EQ(MdfPortCode(5), 4);
  EXPECT_EQ(MdfPortCode(MD_PORT_KEYBOARD), 0x8000);
  EXPECT_EQ(MdfPortCode(9), 0xFFFF);
}

}  // namespace

namespace {

// One record of the trace log: 32 bytes that begin with a four-character tag. bytes keeps the tag,
// so offsets given to dword count from the start of the record and the first value after the tag
// is at 4. The last offset that may be read is 28.
struct TraceRecord {
  std::string tag;
  std::string bytes;  // all 32
  DWORD dword(size_t at) const {
    DWORD v;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
  }
};

// Reads the records of a log in file order. The header is 16 bytes, and its first word is the
// index of the slot to be written next, so slots from that index on are left out. In a log that
// has wrapped this gives only the records since the last wrap. A missing or too short file gives
// an empty list.
std::vector<TraceRecord> traceRecords(const std::string& log) {
  std::ifstream in(log, std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<TraceRecord> records;
  if (all.size() < 16) return records;
  WORD next;
  std::memcpy(&next, all.data(), 2);
  // The second condition stops at a record that is cut off by the end of the file. With next equal
  // to 3, the last record read is at 16 + 64 = 80 and needs a file of at least 112 bytes.
  for (size_t i = 0; i < next && 16 + 32 * (i + 1) <= all.size(); ++i) {
    const std::string r = all.substr(16 + 32 * i, 32);
    records.push_back({r.substr(0, 4), r});
  }
  return records;
}

// Text typed into a secret current field is hidden from the trace; other
// fields, and a window without a current field, are traced as typed.
TEST(TracedInput, IsHiddenInTheCurrentSecretField) {
  // currentElement counts from 1, and 0 means that no field is current. The secret entry is
  // drawing[1], so only the value 2 hides the input. The value 3 lies past fieldEntryCount and
  // must not be looked up in the array.
  MdFieldDrawing drawing[2] = {};
  drawing[1].options[0] = MD_FIELD_SECRET;
  PCT window{};
  window.fieldDrawing = drawing;
  window.fieldEntryCount = 2;
  const struct {
    WORD current;
    bool hidden;
  } cases[] = {{0, false}, {1, false}, {2, true}, {3, false}};
  for (const auto& c : cases) {
    window.currentElement = c.current;
    EXPECT_EQ(MdfInputHidden(&window), c.hidden) << c.current;
  }
  EXPECT_FALSE(MdfInputHidden(nullptr));
}

// The trace stays on for the process once started: it is shown in a child
// process, as each level is below.
TEST_F(DisplaySessions, TheTraceRecordsTheCallsInOrder) {
  // In this style the child process runs the test program anew, so it starts with the trace off,
  // whatever earlier tests did.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      std::_Exit(zun_test::stepsInChild([&] {
        const std::string folder = dir_ + "/trace";
        MpFeedbackArea f{};
        // The password line is there for the check further down that the copied window-information
        // file does not reveal it. The caller word 5 used next links the read to the cancel.
        WCT* s = open("TRACEMODE 1\r\nTRACECNTL C,K\r\nTRACEFILE " + folder + "\r\nURAPASSWORD!!! secret\r\n", f);
        ASSERT_FALSE(failed(s)) << code(f);
        s->notifyWindow = s->frameWindow;
        MpFeedbackArea r{};
        std::memcpy(r.recordKind, "  ", 2);
        std::memcpy(r.formName, "FORM01  ", 8);
        r.callerWord = 5;
        EXPECT_EQ(DoldReadEx(s, &r, nullptr), 1);
        MpFeedbackArea w{};
        std::memcpy(w.recordKind, "CT", 2);
        std::memcpy(w.verb, "#WID", 4);
        EXPECT_EQ(DoldWriteEx(s, &w, nullptr), 0);
        MpFeedbackArea c{};
        c.callerWord = 5;
        EXPECT_EQ(DoldCancelEx(s, &c, nullptr), 0);
        // A record has 28 bytes after its tag, so 60 characters need three records: 28 in DSPF, 28
        // in the first D--- and 4 in the second.
        const std::string text(60, 'x');
        MdfTraceText("DSPF", text.data(), text.size());
        // Dispatch records around the session half's own entries: a typed text
        // into a hidden field is traced as blanks, the end record as the start.
        MdRequestNode typed{};
        typed.body.event.setKindAndClass(2, 1);
        char typedText[] = "pass";
        typed.body.event.x = reinterpret_cast<LONG_PTR>(typedText);
        typed.body.event.length = 4;
        typed.body.key.requestClass = MD_CLASS_EVENT;
        typed.body.key.eventCode = 1;
        // The last argument says whether the input is to be hidden. The first dispatch is traced
        // with blanks and the later one, for the frame, with the text as typed.
        EXPECT_EQ(MdfTraceDispatch(MD_TRACE_IO, 1, &typed, true), 1);
        MdfTraceDispatchEnd(MD_TRACE_IO, 1, &typed, true);
        EXPECT_EQ(MdfTraceDispatch(MD_TRACE_FRAME, 1, &typed, false), 1);
        // Kept for the comparison with the SEND records, which are read only after the session is
        // closed.
        const HWND frame = s->frameWindow;
        // The log is read after the close, so that it also holds the CLOS record and its RTNC.
        EXPECT_EQ(DoldCloseEx(s, &f), 0);
        const std::vector<TraceRecord> records = traceRecords(folder + "/DOLMRACE.LOG");
        std::string tags;
        for (const TraceRecord& t : records) tags += t.tag + " ";
        // The sequence is searched for within the log, so records before or after it do no harm.
        // The read and the write each have a SEND between their opening tag and their closing R---
        // or W---. The cancel has none, because it matched the pending read and nothing was sent.
        EXPECT_NE(tags.find("DSPF FILE ENVI OPEN READ RTNC SEND R--- WRIT RTNC SEND W--- CANR RTNC RTNC RTNC C--- "
                            "DSPF D--- D--- I/OW JAPN I--- BASE JAPN CLOS RTNC"),
                  std::string::npos)
            << tags;
        std::vector<std::string> japn;
        for (const TraceRecord& t : records) {
          if (t.tag == "JAPN") japn.push_back(t.bytes.substr(4, 4));
          if (t.tag == "I/OW" || t.tag == "I---") {
            EXPECT_EQ(t.dword(4), 1u);
            EXPECT_EQ(t.bytes[8], MD_CLASS_EVENT);
            // The event's x held the address of the text. For hidden input the record shows a
            // blank there, so neither the address nor a character gets into the log.
            EXPECT_EQ(t.dword(24), DWORD{' '}) << t.tag;  // the character, hidden
          }
        }
        // Two text records are expected, the hidden one first. The size is asserted because both
        // entries are indexed next.
        ASSERT_EQ(japn.size(), 2u);
        EXPECT_EQ(japn[0], "    ");
        EXPECT_EQ(japn[1], "pass");
        for (const TraceRecord& t : records) {
          if (t.tag == "OPEN") {
            // The record stores addresses in 32 bits, so the session pointer is cut to its low
            // half before it is compared.
            EXPECT_EQ(t.dword(16), static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(s)));
          }
          if (t.tag == "RTNC" && t.bytes.substr(4, 2) == "00") {
            // An RTNC record holds the code at 4 and the number of the place that set it at 8. The
            // places of successful returns checked here begin at 2201.
            EXPECT_GE(t.dword(8), 2201u);
          }
        }
        // The SEND records carry the request keys that reached the frame window:
        // the read (group 0, asynchronous to the frame, kind 1) and the #WID
        // control (group 2, synchronous, kind 4), to the session's frame.
        std::vector<std::string> sent;
        for (const TraceRecord& t : records) {
          if (t.tag == "SEND") {
            EXPECT_EQ(t.dword(4), static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(frame)));
            sent.push_back(t.bytes.substr(8, 4));
          }
        }
        ASSERT_GE(sent.size(), 2u);
        // The four bytes are class, routing, operation and sub-operation. The length is given
        // explicitly, because the strings contain zero bytes and would otherwise end at the first
        // one.
        EXPECT_EQ(sent[0], std::string("\x00\x21\x01\x00", 4));
        EXPECT_EQ(sent[1], std::string("\x02\x11\x04\x00", 4));
        // The independent reader of the record table gives the same fields.
        const std::string readout = folder + "/read.txt";
        // A separate script decodes the same file. It shows that the log can be read from its
        // layout alone, without the engine's structures.
        ASSERT_EQ(
            std::system(("python3 '" ZUN_TRACE_READER "' '" + folder + "/DOLMRACE.LOG' > '" + readout + "'").c_str()),
            0);
        std::ifstream read(readout);
        const std::string lines((std::istreambuf_iterator<char>(read)), std::istreambuf_iterator<char>());
        EXPECT_NE(lines.find("READ session="), std::string::npos) << lines;
        EXPECT_NE(lines.find("caller=5 form='FORM01  '"), std::string::npos) << lines;
        EXPECT_NE(lines.find("RTNC rc=00 site=2214"), std::string::npos) << lines;
        EXPECT_NE(lines.find("W--- session="), std::string::npos) << lines;
        EXPECT_NE(lines.find("result=0 rc=00"), std::string::npos) << lines;
        EXPECT_NE(lines.find("DSPF text='" + text + "'"), std::string::npos) << lines;
        EXPECT_NE(lines.find("ENVI file=2 bytes="), std::string::npos) << lines;
        EXPECT_NE(lines.find("I/OW value=1 class=4 code=1 kind=2 x=0x20\nJAPN text='    '\nI--- value=1"),
                  std::string::npos)
            << lines;
        EXPECT_NE(lines.find("JAPN text='pass'"), std::string::npos) << lines;
        // The search runs from the end, so it finds the second D--- record. That one holds the
        // last 4 of the 60 characters, and its other 24 bytes must be zero and not left from an
        // earlier record.
        const TraceRecord& last =
            *std::find_if(records.rbegin(), records.rend(), [](auto& t) { return t.tag == "D---"; });
        EXPECT_EQ(last.bytes.substr(4, 4), "xxxx");
        EXPECT_EQ(last.bytes.substr(8), std::string(24, '\0'));
        // The trace keeps a copy of the window-information file under the same name in its folder.
        // files_ is still the number of that file here, because the next open comes later.
        std::ifstream copy(dir_ + "/trace/" + "w" + std::to_string(files_) + ".wdi");
        std::string copied((std::istreambuf_iterator<char>(copy)), std::istreambuf_iterator<char>());
        EXPECT_NE(copied.find("URAPASSWORD!!! ****"), std::string::npos) << copied;
        EXPECT_EQ(copied.find("secret"), std::string::npos);
        std::ifstream ins(folder + "/dolmrace.ins");
        std::string listing((std::istreambuf_iterator<char>(ins)), std::istreambuf_iterator<char>());
        // rfind with position 0 tests for a prefix: it can match only at the very start of the
        // listing.
        EXPECT_EQ(listing.rfind("Dolm install directory", 0), 0u);
        EXPECT_NE(listing.find("Directory : "), std::string::npos);
        std::ifstream env(folder + "/DOLMRACE.ENV", std::ios::binary);
        std::string block((std::istreambuf_iterator<char>(env)), std::istreambuf_iterator<char>());
        EXPECT_GE(block.size(), size_t{MD_WINFO_POOL_START});
        // The ring wraps after 65,536 records; DoldTraceEx writes LOOP.
        WCT* again = open("", f);
        ASSERT_FALSE(failed(again));
        // As many records as the ring has slots, so each older record is overwritten and the index
        // comes back to where it was before the loop.
        for (int i = 0; i < 65536; ++i) DoldTraceEx(0);
        EXPECT_EQ(DoldCloseEx(again, &f), 0);
        std::ifstream wrapped(folder + "/DOLMRACE.LOG", std::ios::binary);
        std::string all((std::istreambuf_iterator<char>(wrapped)), std::istreambuf_iterator<char>());
        // A full ring is 16 + 32 * 65536 = 2,097,168 bytes. The reads at fixed slots below depend
        // on this size.
        ASSERT_GE(all.size(), 16u + 32u * 65536u);
        WORD next;
        std::memcpy(&next, all.data(), 2);
        // After the loops only the close's two records: CLOS and its RTNC.
        ASSERT_GE(next, 3);
        // A small index shows that the ring really wrapped, since more than 65,536 records have
        // been written by now.
        EXPECT_LT(next, 64);
        EXPECT_EQ(all.substr(16 + 32 * (next - 3), 4), "LOOP");
        EXPECT_EQ(all.substr(16 + 32 * (next - 2), 4), "CLOS");
        // The last slot holds a LOOP too, so the records ran to the end of the ring before
        // starting over.
        EXPECT_EQ(all.substr(16 + 32 * 65535, 4), "LOOP");
      })),
      testing::ExitedWithCode(0), "");
}

}  // namespace

namespace {

// Programs can bind these entries by number alone, so an ordinal must not change once it is given
// out. Each number has to lead to the same address as the name.
TEST(DisplayApiModule, TheExportsAreBoundByOrdinal) {
  HMODULE engine = LoadLibraryA("Q9TVMD10.DLL");
  ASSERT_NE(engine, nullptr);
  const struct {
    int ordinal;
    const char* name;
  } exports[] = {{2, "DoldOpenEx"},  {3, "DoldOpenPPEx"}, {4, "DoldReadEx"},  {5, "DoldWriteEx"},  {6, "DoldCloseEx"},
                 {7, "DoldJudgeEx"}, {8, "DoldCancelEx"}, {9, "DoldTraceEx"}, {10, "DoldGetInfEx"}};
  for (const auto& e : exports) {
    // GetProcAddress takes an ordinal as a pointer whose high part is zero and whose low word is
    // the number.
    const FARPROC byOrdinal = GetProcAddress(engine, reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(e.ordinal)));
    ASSERT_NE(byOrdinal, nullptr) << e.name;
    EXPECT_EQ(byOrdinal, GetProcAddress(engine, e.name)) << e.name;
  }
  FreeLibrary(engine);
}

// The window procedures are exported too, by name and ordinal: each is the
// procedure of its class, whose name is the engine's file name and the
// class digit (frame 1, client 2, I/O window 3, block window 4).
TEST(DisplayApiModule, TheWindowProceduresAreTheClassesOwn) {
  HMODULE engine = LoadLibraryA("Q9TVMD10.DLL");
  ASSERT_NE(engine, nullptr);
  const struct {
    int ordinal;
    const char* name;
    const char* className;
  } procedures[] = {{20, "MdwFrameWindowProc", "Q9TVMD101"},
                    {21, "MdwClientWindowProc", "Q9TVMD102"},
                    {22, "MdwIOWindowProc", "Q9TVMD103"},
                    {23, "MdwBlockWindowProc", "Q9TVMD104"}};
  for (const auto& p : procedures) {
    const FARPROC byOrdinal = GetProcAddress(engine, reinterpret_cast<LPCSTR>(static_cast<ULONG_PTR>(p.ordinal)));
    ASSERT_NE(byOrdinal, nullptr) << p.name;
    EXPECT_EQ(byOrdinal, GetProcAddress(engine, p.name)) << p.name;
    WNDCLASSA wc{};
    // The lookup names the engine's module, so it finds the class only if that module registered
    // it.
    ASSERT_TRUE(GetClassInfoA(engine, p.className, &wc)) << p.className;
    // The two function types differ, so the addresses are compared as plain pointers.
    EXPECT_EQ(reinterpret_cast<void*>(wc.lpfnWndProc), reinterpret_cast<void*>(byOrdinal)) << p.name;
  }
  FreeLibrary(engine);
}

}  // namespace

namespace {

// No window of the engine's frame class is left (ANSI or wide).
bool noFrameLeft() {
  // Unicode sessions use a class of their own, named like the ANSI one with a "W" added. Both have
  // to be searched for, or a frame left by such a session would go unnoticed.
  const std::string wide = std::string(MdwState().classNames[0]) + "W";
  return FindWindowA(MdwState().classNames[0], nullptr) == nullptr && FindWindowA(wide.c_str(), nullptr) == nullptr;
}

// Adds failures that come later in an open than bad arguments do. For each of them the session
// list must be empty and no frame may exist, so whatever was already made has been undone.
TEST_F(DisplaySessions, MoreOpenFailuresLeaveNoWindowAndNoBlock) {
  const struct {
    std::string text;
    const char* code;
  } files[] = {{"BCRPORT COM1\r\n", "G5"},
               {"BACKMEDIA " + dir_ + "/none.bmp\r\n", "42"},
               // No server of the service and no program of that name to start.
               {"DDEATTN md10nosrv,Y,+t,ABCD\r\n", "G6"},
               {"MCRPORT COM1\r\n", "G4"}};
  for (const auto& c : files) {
    MpFeedbackArea f{};
    EXPECT_TRUE(failed(open(c.text, f))) << c.code;
    EXPECT_EQ(code(f), c.code);
    EXPECT_EQ(MdwState().sessions.first, nullptr) << c.code;
    EXPECT_TRUE(noFrameLeft()) << c.code;
  }
  // The conversion library of a code type 2 session does not load.
  ZunTestFailCall("LoadLibraryA", 1, ERROR_MOD_NOT_FOUND);
  DoldOpenArea area{};
  area.codeType = 2;
  MpFeedbackArea f{};
  EXPECT_TRUE(failed(DoldOpenEx(&area, &f, winfo("").c_str(), nullptr)));
  // Cleared before the next case, so that nothing armed for this open reaches a later one.
  ZunTestClearFailures();
  EXPECT_EQ(code(f), "GG");
  EXPECT_EQ(MdwState().sessions.first, nullptr);
  EXPECT_TRUE(noFrameLeft());
  // Neither does an I/O window.
  ZunTestFailCall("CreateWindowExA", 3, ERROR_NOT_ENOUGH_MEMORY);
  // The third window of an open is the partition's, so both the frame and the client window exist
  // when it fails and both have to go.
  EXPECT_TRUE(failed(open("", f)));
  ZunTestClearFailures();
  EXPECT_EQ(code(f), "10");
  EXPECT_TRUE(noFrameLeft());
}

// A Unicode session gets a frame of the wide class, yet its title can still be read through the
// ANSI call. The feedback area receives the cell size and frame size, so a caller can lay out its
// forms right after the open.
TEST_F(DisplaySessions, AUnicodeSessionHasTheWideClassAndTheOpenReportsItsCells) {
  DoldOpenArea area{};
  area.codeType = MD_CODE_KIND_UNICODE;
  MpFeedbackArea f{};
  WCT* s = DoldOpenEx(&area, &f, winfo("TITLE \"Wide\"\r\n").c_str(), nullptr);
  ASSERT_FALSE(failed(s)) << code(f);
  WCHAR cls[32] = {};
  // The wide call counts characters, not bytes, so the size is 32 and not sizeof cls.
  GetClassNameW(s->frameWindow, cls, 32);
  EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(cls)),
            std::u16string(reinterpret_cast<const char16_t*>(MdwState().classNamesWide[0])));
  EXPECT_TRUE(IsWindowUnicode(s->frameWindow));
  char title[16] = {};
  GetWindowTextA(s->frameWindow, title, sizeof title);
  EXPECT_STREQ(title, "Wide");
  EXPECT_EQ(f.cellWidth, s->cellWidth);
  EXPECT_EQ(f.cellHeight, s->cellHeight);
  EXPECT_EQ(f.frameSizeValue, s->frameSizeValue);
  EXPECT_GT(f.cellWidth, 0);
  // The same value once more by position, which fixes the place of the member at byte 82.
  EXPECT_EQ(wordAt(f, 82), s->frameSizeValue);
  EXPECT_EQ(DoldCloseEx(s, &f), 0);
}

// Opens the same window with two WINBC letters and reads a pixel of each. Matching the session's
// colour table is not enough, because that would also hold if the keyword had no effect; so the
// two colours must differ as well.
TEST_F(DisplaySessions, TheClientWindowShowsTheWinbcBackground) {
  COLORREF colours[2] = {};
  int n = 0;
  for (const char* text : {"WINBC B\r\n", "WINBC R\r\n"}) {
    MpFeedbackArea f{};
    WCT* s = open(text, f);
    ASSERT_FALSE(failed(s)) << code(f);
    // Makes the frame paint now if it has an area waiting, without going through a message loop.
    UpdateWindow(s->frameWindow);
    const md10_test::Raster r = md10_test::windowRaster(s->clientWindow, "dsession_winbc_" + std::to_string(n));
    ASSERT_GT(r.width, 4);
    // The pixel is two in from the last column and row, which keeps it off the outermost edge. The
    // size check above keeps the coordinates from going negative.
    colours[n] = r.at(r.width - 3, r.height - 3);
    EXPECT_EQ(colours[n], s->drawing.colours[MD_COLOUR_BACKGROUND]) << text;
    EXPECT_EQ(DoldCloseEx(s, &f), 0);
    ++n;
  }
  EXPECT_NE(colours[0], colours[1]);
}

// The feedback area is also an input of the open: it names a menu library and two resource
// numbers, which become key and key2 of the session's initial menu. The session owns both the menu
// and the library, and its close releases them.
TEST_F(DisplaySessions, TheInitialMenuComesFromTheFeedbackArea) {
  // Directs the module search to the folder with the test's menu library for as long as this
  // object lives.
  md10_test::ModulePath path("menus");
  MpFeedbackArea f{};
  // Eight characters without a terminator, which is the full width of the name.
  std::memcpy(f.menuName, "MD10MENU", 8);
  f.menuResources[0] = 7;
  f.menuResources[1] = 9;
  WCT* s = open("", f);
  ASSERT_FALSE(failed(s)) << code(f);
  ASSERT_NE(s->initialMenu, nullptr);
  EXPECT_EQ(std::string(s->initialMenu->name.inlineName, 8), "MD10MENU");
  EXPECT_EQ(s->initialMenu->key, 7);
  EXPECT_EQ(s->initialMenu->key2, 9);
  // Menu resource 7 of the library: one pop-up "FILE" with two commands.
  const HMENU bar = MdfMenuEntryOf(s->initialMenu)->record.bar;
  ASSERT_TRUE(IsMenu(bar));
  EXPECT_EQ(GetMenuItemCount(bar), 1);
  char text[16] = {};
  GetMenuStringA(bar, 0, text, sizeof text, MF_BYPOSITION);
  EXPECT_STREQ(text, "FILE");
  // The command is inside the pop-up and is still found through the bar, because a lookup by
  // command also searches the sub-menus.
  GetMenuStringA(bar, 102, text, sizeof text, MF_BYCOMMAND);
  EXPECT_STREQ(text, "QUIT");
  EXPECT_NE(GetModuleHandleA("md10menu"), nullptr);
  // One node more than a session without an initial menu.
  MpFeedbackArea g{};
  WCT* plain = open("", g);
  ASSERT_FALSE(failed(plain));
  EXPECT_EQ(s->menuPool.count, plain->menuPool.count + 1);
  // The session without a menu is closed first, so the checks that follow depend only on the close
  // of the session that has one.
  EXPECT_EQ(DoldCloseEx(plain, &g), 0);
  EXPECT_EQ(DoldCloseEx(s, &f), 0);
  // The close destroys the menu and frees the library.
  EXPECT_FALSE(IsMenu(bar));
  EXPECT_EQ(GetModuleHandleA("md10menu"), nullptr);
}

// The two rows fail at different points: one library does not exist, the other loads but has no
// menu 99. Both give "F5", and in the second case the library that was already loaded has to be
// freed again.
TEST_F(DisplaySessions, AnInitialMenuThatDoesNotLoadRefusesTheOpen) {
  md10_test::ModulePath path("menus");
  struct Case {
    const char* library;
    WORD menu;
  } cases[] = {{"NOSUCHLB", 7}, {"MD10MENU", 99}};
  for (const Case& c : cases) {
    MpFeedbackArea f{};
    std::memcpy(f.menuName, c.library, 8);
    f.menuResources[0] = c.menu;
    WCT* s = open("", f);
    EXPECT_TRUE(failed(s)) << c.library;
    EXPECT_EQ(code(f), "F5") << c.library;
    EXPECT_EQ(GetModuleHandleA("md10menu"), nullptr) << c.library;
  }
}

TEST_F(DisplaySessions, TheCloseItemIsGreyedUnlessTheCloseIsPostedAsynchronously) {
  auto greyed = [](WCT* s) {
    // GetSystemMenu with FALSE returns the window's current menu and does not reset it, so the
    // test does not alter the state that it reads.
    return (GetMenuState(GetSystemMenu(s->frameWindow, FALSE), SC_CLOSE, MF_BYCOMMAND) & MF_GRAYED) != 0;
  };
  MpFeedbackArea f{}, g{}, h{};
  WCT* plain = open("", f);
  ASSERT_FALSE(failed(plain)) << code(f);
  // Without any close keyword the item is greyed, and CLSPOST alone does not change that. It takes
  // CLSPOST and CLSASYNC together to leave it usable.
  EXPECT_TRUE(greyed(plain));
  WCT* posted = open("CLSPOST Y\r\n", g);
  ASSERT_FALSE(failed(posted)) << code(g);
  EXPECT_TRUE(greyed(posted));
  // Both close switches (which need a notification window) leave it.
  DoldOpenArea area{};
  area.codeType = 1;
  // The frame of the first session receives the notifications of the third. The area holds handles
  // in 32 bits, hence the cast.
  area.notifyWindow = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(plain->frameWindow));
  const std::string path = winfo("CLSPOST Y\r\nCLSASYNC Y\r\n");
  WCT* asynchronous = DoldOpenEx(&area, &h, path.c_str(), nullptr);
  ASSERT_FALSE(failed(asynchronous)) << code(h);
  EXPECT_FALSE(greyed(asynchronous));
  // Closed in reverse order of opening, so the window that is notified outlives the session that
  // refers to it.
  for (auto [s, a] : {std::pair{asynchronous, &h}, {posted, &g}, {plain, &f}}) EXPECT_EQ(DoldCloseEx(s, a), 0);
}

}  // namespace

namespace {

// The filter depends on the class, the event code and, for code 112, the kind. Mask K selects code
// 1 and T selects code 176. Code 112 needs M for kind 0x08 but B for kind 0x01. Code 96 and the
// read request are traced even with an empty mask.
TEST(TraceFilter, DispatchRecordsByTheMaskBits) {
  const struct {
    BYTE requestClass;
    WORD code;
    BYTE kind;
    WORD mask;
    bool traced;
  } rows[] = {
      {MD_CLASS_EVENT, 1, 0, 0, false},
      {MD_CLASS_EVENT, 1, 0, MD_TRACE_MASK_K, true},
      {MD_CLASS_EVENT, 112, 0x08, MD_TRACE_MASK_B, false},  // a move: only with M
      {MD_CLASS_EVENT, 112, 0x01, MD_TRACE_MASK_B, true},
      {MD_CLASS_EVENT, 112, 0x08, MD_TRACE_MASK_M, true},
      {MD_CLASS_EVENT, 112, 0x01, 0, false},
      {MD_CLASS_EVENT, 176, 0, MD_TRACE_MASK_K, false},
      {MD_CLASS_EVENT, 176, 0, MD_TRACE_MASK_T, true},
      {MD_CLASS_EVENT, 96, 0, 0, true},  // other codes always
      {MD_CLASS_READ, 1, 0, 0, true},    // requests always
  };
  for (const auto& row : rows) {
    MdRequestNode node{};
    node.body.key.requestClass = row.requestClass;
    node.body.key.eventCode = row.code;
    node.body.event.setKindAndClass(row.kind, 0);
    EXPECT_EQ(MdfTraceSelects(row.mask, &node), row.traced) << row.code << " " << row.mask;
  }
}

}  // namespace

namespace {

// The trace stays on for the process once started: each level is shown in
// a child process of its own.
class TraceLevels : public DisplaySessions {
 protected:
  // The child's steps; its exit code names the first that failed.
  int levelChild(char level, const char* mask, bool heldWhileOpen, bool loopWritten) {
    const std::string folder = dir_ + "/trace" + level;
    const std::string log = folder + "/DOLMRACE.LOG";
    MpFeedbackArea f{};
    WCT* s = open(std::string("TRACEMODE ") + level + "\r\nTRACECNTL " + mask + "\r\nTRACEFILE " + folder + "\r\n", f);
    // Each later step returns a number of its own, so the exit status of the child tells which
    // expectation failed.
    if (failed(s)) return 2;
    // Sharing mode 0 refuses the open while another handle to the file exists, so success means
    // that the engine does not hold the log at this moment.
    const auto exclusiveOpen = [&] {
      HANDLE h = CreateFileA(log.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
      if (h == INVALID_HANDLE_VALUE) return false;
      CloseHandle(h);
      return true;
    };
    // An exclusive open must fail at the level that keeps the log open and succeed at the other,
    // so finding the two values equal is the error.
    if (exclusiveOpen() == heldWhileOpen) return 3;
    const WORD before = nextIndex(log);
    DoldTraceEx(0);
    // Asked again after a record has been written, because a level that opens the log for each
    // record must also have closed it again.
    if (exclusiveOpen() == heldWhileOpen) return 4;
    if (DoldCloseEx(s, &f) != 0) return 5;
    // Closed, the log is free at every level.
    if (!exclusiveOpen()) return 6;
    const std::vector<TraceRecord> records = traceRecords(log);
    const bool looped = std::any_of(records.begin(), records.end(), [](auto& r) { return r.tag == "LOOP"; });
    if (looped != loopWritten) return 7;
    // The index taken before the close is used only where the log can be opened meanwhile. There
    // it has to have grown, which shows that records were added to the file and not put in a new
    // one.
    if (!heldWhileOpen && nextIndex(log) <= before) return 8;
    return 0;
  }
  // Returns the index of the next slot from the start of the header, or 0 when the log cannot be
  // read.
  static WORD nextIndex(const std::string& log) {
    std::ifstream in(log, std::ios::binary);
    WORD next = 0;
    in.read(reinterpret_cast<char*>(&next), 2);
    return next;
  }
};

// Expects level 2 to leave the log free between records and mask C to let the LOOP record through.
TEST_F(TraceLevels, LevelTwoOpensTheLogForEachRecordAndTheCMaskWritesLoop) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::_Exit(levelChild('2', "C", false, true)), testing::ExitedWithCode(0), "");
}

// The counterpart: at level 1 the log stays held until the close, and mask K does not cover the
// LOOP record.
TEST_F(TraceLevels, LevelOneKeepsTheLogOpenAndWithoutCNoLoopIsWritten) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::_Exit(levelChild('1', "K", true, false)), testing::ExitedWithCode(0), "");
}

}  // namespace

namespace {

// The control table and its qualifier tables row by row: the key that
// reaches the window, and the state masks that refuse the row with "CC".
struct ControlCase {
  const char* mode;  // "CT", or "PF"/"PN" for the two key controls
  const char* name;
  const char* qualifier;
  BYTE routing, kind, sub;
  // A set bit in a forbidden mask refuses the control while the state has that bit; a set bit in
  // the required mask refuses it while the state lacks it. #PAN FC requires 3, so both low bits of
  // the partition state must be present.
  WORD forbiddenSession, requiredPartition, forbiddenPartition;
};

// Writes the expected table out by hand, so the engine's own tables are checked against a second
// statement of them. Controls without a qualifier are listed directly, and those with one are
// added per control through the helper. The modes PF and PN lead to the same keys as the verbs
// ##PF and ##PN.
std::vector<ControlCase> controlCases() {
  std::vector<ControlCase> rows = {
      {"CT", "#IDC", "  ", 0x21, 0x00, 0x00, 0, 0, 0x20},   {"CT", "#TLC", "  ", 0x21, 0x01, 0x00, 0, 0, 0x20},
      {"CT", "#WID", "  ", 0x11, 0x04, 0x00, 0, 0, 0x20},   {"CT", "BSTR", "  ", 0x11, 0x05, 0x01, 0x70, 0, 0x20},
      {"CT", "BSTP", "  ", 0x11, 0x05, 0x02, 0x70, 0, 0x20}, {"CT", "BCLR", "  ", 0x11, 0x05, 0x03, 0x70, 0, 0x20},
      {"CT", "#MDL", "  ", 0x11, 0x08, 0x00, 0, 0, 0x20},   {"CT", "#OPG", "  ", 0x11, 0x09, 0x00, 0x70, 0, 0x20},
      {"CT", "#OSC", "  ", 0x11, 0x0A, 0x00, 0, 0, 0x20},   {"CT", "BZ1 ", "  ", 0x11, 0x0B, 0x00, 0, 0, 0x20},
      {"CT", "BZ12", "  ", 0x11, 0x0B, 0x02, 0, 0, 0x20},   {"CT", "BZ2 ", "  ", 0x11, 0x0B, 0x08, 0, 0, 0x20},
      {"CT", "BZ22", "  ", 0x11, 0x0B, 0x0A, 0, 0, 0x20},   {"CT", "BZ3 ", "  ", 0x11, 0x0B, 0x04, 0, 0, 0x20},
      {"CT", "BZ32", "  ", 0x11, 0x0B, 0x06, 0, 0, 0x20},   {"CT", "#B1 ", "  ", 0x11, 0x0B, 0x10, 0, 0, 0x20},
      {"CT", "#B12", "  ", 0x11, 0x0B, 0x12, 0, 0, 0x20},   {"CT", "#B2 ", "  ", 0x11, 0x0B, 0x18, 0, 0, 0x20},
      {"CT", "#B22", "  ", 0x11, 0x0B, 0x1A, 0, 0, 0x20},   {"CT", "#B3 ", "  ", 0x11, 0x0B, 0x14, 0, 0, 0x20},
      {"CT", "#B32", "  ", 0x11, 0x0B, 0x16, 0, 0, 0x20},   {"CT", "#EVD", "  ", 0x11, 0x0C, 0x00, 0, 0, 0x20},
      {"CT", "#DVD", "  ", 0x11, 0x0D, 0x00, 0, 0, 0x20},   {"CT", "CVD ", "  ", 0x22, 0x1A, 0x00, 0, 1, 0x30},
      {"CT", "#CGM", "  ", 0x21, 0x11, 0x00, 0, 1, 0x30},   {"CT", "#CDM", "  ", 0x21, 0x26, 0x00, 0, 0, 0},
      {"CT", "#DLM", "  ", 0x22, 0x27, 0x00, 0, 1, 0x30},   {"CT", "#DDM", "  ", 0x21, 0x28, 0x00, 0, 0, 0},
      {"CT", "MDN ", "  ", 0x22, 0x14, 0x00, 0, 1, 0x30},   {"CT", "MRS ", "  ", 0x22, 0x15, 0x00, 0, 1, 0x30},
      {"CT", "#SKY", "  ", 0x11, 0x0E, 0x00, 0, 0, 0x10},   {"CT", "#ADA", "  ", 0x12, 0x24, 0x00, 0, 0, 0x30},
      {"CT", "#GCP", "  ", 0x12, 0x1E, 0x00, 0, 1, 0x30},   {"CT", "#SCP", "  ", 0x12, 0x1D, 0x00, 0, 1, 0x30},
      {"CT", "GMCN", "  ", 0x12, 0x2C, 0x00, 0, 1, 0x30},   {"CT", "#QVW", "  ", 0x12, 0x1F, 0x00, 0, 1, 0x30},
      {"CT", "#SVB", "  ", 0x22, 0x20, 0x00, 0, 1, 0x20},   {"CT", "#RAR", "  ", 0x22, 0x21, 0x00, 0, 1, 0x20},
      {"CT", "#RIR", "  ", 0x22, 0x22, 0x00, 0, 1, 0x20},   {"PF", "    ", "  ", 0x21, 0x12, 0x02, 0, 0, 0x30},
      {"PN", "    ", "  ", 0x21, 0x13, 0x02, 0, 0, 0x30},   {"CT", "##PF", "  ", 0x21, 0x12, 0x02, 0, 0, 0x30},
      {"CT", "##PN", "  ", 0x21, 0x13, 0x02, 0, 0, 0x30},   {"CT", "#SPR", "  ", 0x12, 0x25, 0x00, 0, 1, 0x30},
      {"CT", "#EKY", "  ", 0x11, 0x2A, 0x00, 0, 0, 0x10},
  };
  // Qualifier tables: each control's class and kind, each row's sub-kind
  // and mask.
  struct Qualifier {
    const char* qualifier;
    BYTE sub;
    WORD forbiddenSession, requiredPartition, forbiddenPartition;
  };
  // The rows of one qualifier table share the verb, routing and kind; only the sub-kind and the
  // masks differ. A control whose rows differ in routing or kind, such as #PAN, needs two calls.
  const auto add = [&](const char* name, BYTE routing, BYTE kind, std::initializer_list<Qualifier> table) {
    for (const Qualifier& q : table) {
      rows.push_back({"CT", name, q.qualifier, routing, kind, q.sub, q.forbiddenSession, q.requiredPartition,
                      q.forbiddenPartition});
    }
  };
  const std::initializer_list<Qualifier> table1 = {{"MV", 1, 0, 0, 0x20}, {"SZ", 2, 0, 0, 0x20}, {"MS", 3, 0, 0, 0x20},
                                                   {"ZM", 4, 0, 0, 0x20}, {"UZ", 0, 0, 0, 0x20}, {"HD", 5, 0, 0, 0x20},
                                                   {"AC", 6, 0, 0, 0x20}, {"IC", 7, 0, 0, 0x20}};
  add("#WIN", 0x21, 0x02, table1);
  add("#PAN", 0x22, 0x10,
      {{"MV", 0, 0, 0, 0x20}, {"SZ", 1, 0, 0, 0x20}, {"MS", 2, 0, 0, 0x20}, {"FA", 4, 0, 1, 0x20},
       {"FC", 3, 0, 3, 0x20}, {"HD", 7, 0, 1, 0x30}, {"DL", 8, 0, 1, 0x30}});
  // AP and AR take the qualifier row's class and kind 3.
  add("#PAN", 0x21, 0x03, {{"AP", 5, 0, 2, 0x20}, {"AR", 6, 0, 0, 0x20}});
  // The second character tells the two names apart: F gives kind 0x06 for #FMT, and otherwise it
  // is 0x07 for #MDT. A blank qualifier is a valid row here, with sub-kind 0.
  for (const char* name : {"#FMT", "#MDT"})
    add(name, 0x11, name[1] == 'F' ? 0x06 : 0x07, {{"IT", 1, 0, 0, 0x20}, {"  ", 0, 0, 0, 0x20}});
  add("#PGC", 0x22, 0x1B,
      {{"BF", 0, 0, 1, 0x30}, {"AF", 1, 0, 1, 0x30}, {"FT", 2, 0, 1, 0x30}, {"LT", 3, 0, 1, 0x30},
       {"PG", 4, 0, 1, 0x30}});
  add("#ISC", 0x12, 0x23,
      {{"VW", 0, 0, 1, 0x20}, {"FR", 1, 0, 1, 0x20}, {"AN", 2, 0, 1, 0x20}, {"NE", 3, 0, 1, 0x20},
       {"FT", 4, 0, 1, 0x20}, {"BT", 5, 0, 1, 0x20}, {"PF", 6, 0, 1, 0x20}, {"PN", 7, 0, 1, 0x20},
       {"NL", 8, 0, 1, 0x20}});
  add("#PSC", 0x22, 0x1C,
      {{"BU", 0, 0, 1, 0x30}, {"BD", 1, 0, 1, 0x30}, {"BR", 2, 0, 1, 0x30}, {"BL", 3, 0, 1, 0x30},
       {"DU", 4, 0, 1, 0x30}, {"DD", 5, 0, 1, 0x30}, {"DR", 6, 0, 1, 0x30}, {"DL", 7, 0, 1, 0x30},
       {"AB", 8, 0, 1, 0x30}});
  const BYTE menuKinds[] = {0x12, 0x13, 0x16, 0x17, 0x18, 0x19};
  const char* const menuNames[] = {"SPM ", "SAM ", "MCS ", "MCC ", "MBS ", "MBC "};
  // The names and kinds are paired by position, so the two arrays have to keep the same order:
  // index 2 joins "MCS " with 0x16.
  for (int i = 0; i < 6; ++i) add(menuNames[i], 0x22, menuKinds[i], {{"MD", 0, 0, 1, 0x30}, {"RC", 1, 0, 1, 0x30}});
  add("MASK", 0x21, 0x29, {{"ON", 0, 0x70, 0, 0}, {"OF", 1, 0x70, 0, 0}});
  return rows;
}

// Sends each row twice over: once in a state that lets it through, to compare the key that
// arrives, and then once for each mask bit in a state that breaks just that bit. This way a single
// wrong bit in the engine's table shows up under the label of its row.
TEST_F(Requests, EveryControlAndQualifierRowGivesItsKeyAndIsRefusedByItsMasks) {
  PCT* partition = MdfFindPartition(session_, 1);
  const std::vector<ControlCase> rows = controlCases();
  EXPECT_EQ(rows.size(), 45u + 58u);  // control rows (with PF and PN), qualifier rows
  for (const ControlCase& row : rows) {
    const std::string label = std::string(row.mode) + " " + row.name + " " + row.qualifier;
    // A state that every mask lets through.
    partition->stateFlags = 0x0003;
    md10_test::dispatched().clear();
    MpFeedbackArea f = feedback(row.mode, row.name, row.qualifier);
    const LONG accepted = DoldWriteEx(session_, &f, nullptr);
    EXPECT_EQ(accepted, (row.routing & MD_ROUTE_SYNC) ? 0 : 1) << label << code(f);
    ASSERT_EQ(md10_test::dispatched().size(), 1u) << label;
    const MdRequestKey& key = md10_test::dispatched()[0].copy.body.key;
    EXPECT_EQ(key.requestClass, MD_CLASS_CONTROL) << label;
    EXPECT_EQ(key.routing, row.routing) << label;
    EXPECT_EQ(key.op.operation, row.kind) << label;
    EXPECT_EQ(key.op.subOperation, row.sub) << label;
    endRequests();
    // Each bit of the masks refuses the row.
    struct Refusal {
      DWORD sessionState, partitionState;
    };
    std::vector<Refusal> refusals;
    // The shift drops the bit after 16 rounds and ends the loop. A session mask of 0x70 yields
    // three refusals, for 0x10, 0x20 and 0x40. A required mask of 3 yields two, with the partition
    // state 2 and then 1.
    for (WORD bit = 1; bit; bit <<= 1) {
      if (row.forbiddenSession & bit) refusals.push_back({bit, 0x0003});
      if (row.forbiddenPartition & bit) refusals.push_back({0, 0x0003u | bit});
      if (row.requiredPartition & bit) refusals.push_back({0, 0x0003u & ~DWORD{bit}});
    }
    for (const Refusal& r : refusals) {
      session_->stateFlags |= r.sessionState;
      // The partition state is assigned as a whole, so nothing remains from the previous refusal.
      // The session's other flags have to be kept, so there the bit is added and later taken away.
      partition->stateFlags = r.partitionState;
      MpFeedbackArea g = feedback(row.mode, row.name, row.qualifier);
      EXPECT_EQ(DoldWriteEx(session_, &g, nullptr), -1) << label << " " << r.sessionState << " " << r.partitionState;
      EXPECT_EQ(code(g), "CC") << label;
      // Without this the bit would still be set in the next round and could cause that refusal in
      // place of the bit under test.
      session_->stateFlags &= ~r.sessionState;
    }
    endRequests();
  }
  EXPECT_EQ(session_->nodePool.freeCount, 64);
}

}  // namespace

namespace {

// A file name that leads to no file is not an error: the session opens with the built-in values.
// The form cache is 10 plus one for the single partition, and the form pool has the same 11
// entries.
TEST_F(DisplaySessions, WithoutAWindowInformationFileTheDefaultsHold) {
  DoldOpenArea area{};
  area.codeType = 1;
  MpFeedbackArea f{};
  const std::string missing = dir_ + "/none.wdi";
  WCT* s = DoldOpenEx(&area, &f, missing.c_str(), nullptr);
  ASSERT_FALSE(failed(s)) << code(f);
  const MdWindowInfo* info = s->windowInfo;
  EXPECT_EQ(info->lineSize, 4);
  EXPECT_EQ(info->characterColour, 'S');
  EXPECT_EQ(info->formCacheCount, 10 + 1);  // one more per partition
  EXPECT_EQ(s->fillSingle, '_');
  EXPECT_EQ(s->fillDouble[0], 0x81);
  EXPECT_EQ(s->fillDouble[1], 0x51);
  EXPECT_EQ(s->passwordCharacter, '*');
  EXPECT_EQ(s->ioWindowCount, 1);
  EXPECT_EQ(s->formPool.count, 11);
  EXPECT_EQ(s->nodePool.count, 64);
  // The title is the file's base name.
  char title[16] = {};
  GetWindowTextA(s->frameWindow, title, sizeof title);
  EXPECT_STREQ(title, "none");
  EXPECT_EQ(DoldCloseEx(s, &f), 0);
}

}  // namespace

namespace {

// The site of a return code, from the box that DOLMERR asks for.
int siteOfBox(const char* code) {
  // The boxes shown are recorded as events with their strings. The last one is used, because
  // earlier refusals leave theirs in the same list, and its second string is the message text.
  const auto boxes = md10_test::eventStrings(2001);
  if (boxes.empty() || boxes.back().size() < 2) return -1;
  const std::string& text = boxes.back()[1];
  const std::string head = std::string("Return Code ") + code + " was set at ";
  // A box for another code is treated like no box, so a stale message with a different code cannot
  // pass for the expected one.
  if (text.rfind(head, 0) != 0) return -1;
  return std::atoi(text.c_str() + head.size());
}

// The same code can be set in several places, and the site number tells them apart: "22" comes
// from 2216 for a read and from 2227 for a write. The box appears for the code named in DOLMERR,
// so the variable has to be set before the call that is expected to fail.
TEST_F(Requests, RefusalsGiveTheirSites) {
  const char* pointer = "";
  const struct {
    bool write;
    const char* mode;
    const char* verb;
    bool noForm;
    WORD partition;
    const char* code;
    int site;
  } cases[] = {
      {false, "  ", "    ", true, 0, "22", 2216},  {false, "  ", "    ", false, 2, "CF", 2217},
      {false, "XX", "    ", false, 0, "25", 2218},  {true, "CT", "#EVD", true, 0, "42", 2225},
      {true, "CT", "#DVD", true, 0, "D7", 2226},    {true, "  ", "    ", true, 0, "22", 2227},
      {true, "  ", "    ", false, 2, "CF", 2228},   {true, "XX", "    ", false, 0, "25", 2229},
      {true, "CT", "#XYZ", false, 0, "26", 2230},   {true, "CT", "CVD ", false, 0, "CC", 2231},
  };
  for (const auto& c : cases) {
    SetEnvironmentVariableA("DOLMERR", c.code);
    MpFeedbackArea g = feedback(c.mode, c.verb);
    if (c.noForm) {
      g.formName[0] = 0;
      g.formNamePointer = pointer;
    }
    g.partitionNumber = c.partition;
    EXPECT_EQ(c.write ? DoldWriteEx(session_, &g, nullptr) : DoldReadEx(session_, &g, nullptr), -1);
    EXPECT_EQ(code(g), c.code);
    EXPECT_EQ(siteOfBox(c.code), c.site) << c.code << (c.write ? " write" : " read");
  }
  // The state refusal of a read, the missing notification window and the
  // exhausted pool.
  SetEnvironmentVariableA("DOLMERR", "CC");
  MdfFindPartition(session_, 1)->stateFlags |= MD_PCT_WRITE_PENDING;
  MpFeedbackArea read = feedback("  ");
  EXPECT_EQ(DoldReadEx(session_, &read, nullptr), -1);
  EXPECT_EQ(siteOfBox("CC"), 2219);
  endRequests();
  SetEnvironmentVariableA("DOLMERR", "GA");
  session_->notifyWindow = nullptr;
  read = feedback("  ");
  EXPECT_EQ(DoldReadEx(session_, &read, nullptr), -1);
  EXPECT_EQ(siteOfBox("GA"), 2220);
  MpFeedbackArea write = feedback("  ");
  EXPECT_EQ(DoldWriteEx(session_, &write, nullptr), -1);
  EXPECT_EQ(siteOfBox("GA"), 2232);
  // Put back before the pool is emptied, so the requests that follow have their notification
  // window and are refused only for want of a node.
  session_->notifyWindow = session_->frameWindow;
  SetEnvironmentVariableA("DOLMERR", "G3");
  // Takes nodes until none is left; the loop needs no body, and endRequests gives them all back
  // later.
  while (MdfGetNode(session_)) {
  }
  read = feedback("  ");
  EXPECT_EQ(DoldReadEx(session_, &read, nullptr), -1);
  EXPECT_EQ(siteOfBox("G3"), 2221);
  write = feedback("  ");
  EXPECT_EQ(DoldWriteEx(session_, &write, nullptr), -1);
  EXPECT_EQ(siteOfBox("G3"), 2234);
  MpFeedbackArea cancel = feedback("  ");
  // No pending read has the word 99, so this cancel would have to be sent. That takes a node, and
  // the pool has none.
  cancel.callerWord = 99;
  EXPECT_EQ(DoldCancelEx(session_, &cancel, nullptr), -1);
  EXPECT_EQ(siteOfBox("G3"), 2247);
  endRequests();
  SetEnvironmentVariableA("DOLMERR", "03");
  EXPECT_EQ(DoldCloseEx(reinterpret_cast<WCT*>(&cancel), &cancel), -1);
  EXPECT_EQ(siteOfBox("03"), 2238);
  // A null value removes the variable, so later tests do not get boxes.
  SetEnvironmentVariableA("DOLMERR", nullptr);
  EXPECT_EQ(session_->nodePool.freeCount, 64);
}

}  // namespace

namespace {

// The card reader and the alternative engine through the display API, with
// the simulated libraries.
TEST_F(DisplaySessions, AnAlternativeSessionGoesThroughTheAlternativeEngine) {
  md10_test::ModulePath path("alt_full");
  MpFeedbackArea f{};
  // With COMPOD Y the open is handed to the other engine. The pointer that comes back is that
  // engine's session, so it appears neither in this engine's count nor in its list, and its fields
  // must not be read as a WCT.
  WCT* s = open("COMPOD Y\r\n", f);
  ASSERT_FALSE(failed(s)) << code(f);
  EXPECT_TRUE(MdwIsAltSession(s));
  EXPECT_EQ(MdfApi().openSessions, 0);  // none of this engine's own
  EXPECT_EQ(MdwState().sessions.first, nullptr);
  EXPECT_NE(GetModuleHandleA("Q9TVMD13.DLL"), nullptr);
  int record = 0;
  // Reads, writes, cancels and the close are the engine's answers.
  typedef void (*SetAnswer)(const char*, std::intptr_t);
  // The simulated engine lets a test set the result of each entry by name. The values 11, 12 and
  // 13 are all different, so a call that went to the wrong entry or had its result changed would
  // be noticed.
  const auto answer = MdwBindEntry<SetAnswer>(GetModuleHandleA("Q9TVMD13.DLL"), "ZunFakeAltAnswer");
  answer("read", 11);
  answer("write", 12);
  answer("cancel", 13);
  answer("close", 0);
  EXPECT_EQ(DoldReadEx(s, &f, &record), 11);
  EXPECT_EQ(DoldWriteEx(s, &f, &record), 12);
  EXPECT_EQ(DoldCancelEx(s, &f, &record), 13);
  EXPECT_EQ(DoldCloseEx(s, &f), 0);
  // After the close the pointer is no longer known as an alternative session, and the library has
  // been unloaded with it.
  EXPECT_FALSE(MdwIsAltSession(s));
  EXPECT_EQ(GetModuleHandleA("Q9TVMD13.DLL"), nullptr);
  // Without the engine the open fails with "GO".
  md10_test::ModulePath none("none");
  EXPECT_TRUE(failed(open("COMPOD Y\r\n", f)));
  EXPECT_EQ(code(f), "GO");
}

// The driver library is loaded by the open, but the port is opened only when the frame becomes
// active and closed again when it is deactivated. The driver's call log confirms this with exactly
// one open and one close.
TEST_F(DisplaySessions, TheCardReaderOpensWhileTheSessionIsActive) {
  md10_test::ModulePath path("card_full");
  MpFeedbackArea f{};
  WCT* s = open("MCRPORT COM2\r\n", f);
  ASSERT_FALSE(failed(s)) << code(f);
  ASSERT_NE(s->cardDriver, nullptr);
  typedef DWORD (*Calls)(char*, DWORD);
  // Fetches the log of the simulated driver through an entry bound by name. The buffer starts
  // zeroed, so the text is terminated even if nothing is written.
  const auto calls = [&] {
    char text[512] = {};
    MdwBindEntry<Calls>(s->cardDriver, "ZunSimCardCalls")(text, sizeof text);
    return std::string(text);
  };
  MdRequestNode node{};
  MdfFrameActivate(s, &node);
  EXPECT_TRUE(s->deviceFlags & MD_DEVICE_CARD_OPEN);
  MdfFrameDeactivate(s, &node);
  EXPECT_FALSE(s->deviceFlags & MD_DEVICE_CARD_OPEN);
  // COM2 is the driver's port 1; MCRBPS's default is the mode.
  EXPECT_EQ(calls(), "open 1 2400\nclose 1\n");
  EXPECT_EQ(DoldCloseEx(s, &f), 0);
}

}  // namespace

namespace {

TEST(WindowBuffers, EveryBufferIsFreedAndAFailedFreeIsReportedLast) {
  PCT window{};
  // The address is kept apart, because the release clears the slot even when the free fails, and
  // the block could not be reached afterwards.
  void* first = MdwHeapAlloc(32);
  window.workBuffers[0] = first;
  window.workBuffers[1] = MdwHeapAlloc(64);
  window.extensionArea = MdwHeapAlloc(16);
  // The first free fails: the others are still freed.
  ZunTestFailCall("HeapFree", 1, ERROR_INVALID_PARAMETER);
  EXPECT_EQ(MdfReleaseWindowBuffers(&window), -1);
  ZunTestClearFailures();
  EXPECT_EQ(window.workBuffers[0], nullptr);
  EXPECT_EQ(window.workBuffers[1], nullptr);
  EXPECT_EQ(window.extensionArea, nullptr);
  // The block whose free was made to fail is still allocated, so freeing it now succeeds. This
  // also shows that the buffers were released starting with the first one.
  EXPECT_EQ(MdwHeapFree(first), 0);
  // With all the pointers already null there is nothing to free, and a second release reports
  // success.
  EXPECT_EQ(MdfReleaseWindowBuffers(&window), 0);
}

}  // namespace
