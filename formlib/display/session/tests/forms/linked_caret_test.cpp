// The caret position handed to linked I/O windows, on a session of three
// partitions opened through the display API: one request each to the
// windows of the link masks, skipped when the window already holds the
// position, the other axis reset when only one is linked, and the round
// stopped by a refusal.
#include <fstream>

#include "caret_place.h"
#include "display_api.h"
#include "forms_fixture.h"
#include "frame_dispatch.h"
#include "input_modes.h"
#include "q9tvmd10/q9tvmd10.h"

namespace forms_test {
namespace {

struct Notice {
  WORD window;
  BYTE axes, update;
  WORD column, line;
};
std::vector<Notice>& notices() {
  static std::vector<Notice> all;
  return all;
}
BYTE& replyOf() {
  static BYTE reply = 0;
  return reply;
}
LONG recordNotice(WORD, MdRequestNode* node, WCT*, PCT* block) {
  notices().push_back({block->number, node->body.event.kind(), node->body.event.eventClass(), node->body.event.length,
                       node->body.event.modifiers});
  node->reply = replyOf();
  return 0;
}

class LinkedCaret : public testing::Test {
 protected:
  void SetUp() override {
    notify_ = CreateWindowExA(0, "STATIC", "notify", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    const std::string file = formFolder() + "/linked.wdi";
    std::ofstream(file, std::ios::binary) << "MEDDIR " << formFolder() << "\r\nMEDSUF NONE\r\n";
    DoldPartitionTable table{};
    table.count = 3;
    for (int i = 0; i < 3; ++i) table.partitions[i] = {0x00, 0, 0, 0, 1, WORD(1 + 11 * i), 20, 10, 0, 0, 0, 0, {}, {}};
    DoldOpenArea area{};
    area.codeType = 1;
    area.partitionTable = &table;
    area.notifyWindow = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(notify_));
    MpFeedbackArea f{};
    session_ = DoldOpenEx(&area, &f, file.c_str(), nullptr);
    ASSERT_NE(session_, reinterpret_cast<WCT*>(-1)) << std::string(f.returnCode, 2);
    saved_ = MdwState().ioDispatch;
    MdwState().ioDispatch = recordNotice;
    notices().clear();
    replyOf() = 0;
  }
  void TearDown() override {
    MdwState().ioDispatch = saved_;
    if (session_ && session_ != reinterpret_cast<WCT*>(-1)) {
      EXPECT_EQ(session_->nodePool.freeCount, session_->nodePool.count);
      MpFeedbackArea f{};
      EXPECT_EQ(DoldCloseEx(session_, &f), 0);
    }
    DestroyWindow(notify_);
  }
  HWND notify_ = nullptr;
  WCT* session_ = nullptr;
  MdIoDispatch saved_ = nullptr;
};

TEST_F(LinkedCaret, OneRequestPerLinkedWindowWithItsAxes) {
  PCT* first = MdfFindPartition(session_, 1);
  ASSERT_NE(first, nullptr);
  first->caretColumn = 7;
  first->caretLine = 3;
  EXPECT_EQ(MdfSyncLinkedWindows(first, 1, 0, 0), 0);
  EXPECT_TRUE(notices().empty());
  // Window 2 linked both ways, window 3 only horizontally.
  first->horizontalLinks = 0x60000000;
  first->verticalLinks = 0x40000000;
  EXPECT_EQ(MdfSyncLinkedWindows(first, 1, 0, 0), 0);
  ASSERT_EQ(notices().size(), 2u);
  EXPECT_EQ(notices()[0].window, 2);
  EXPECT_EQ(notices()[0].axes, 3);
  EXPECT_EQ(notices()[0].column, 7);
  EXPECT_EQ(notices()[0].line, 3);
  EXPECT_EQ(notices()[0].update, 1);
  EXPECT_EQ(notices()[1].window, 3);
  EXPECT_EQ(notices()[1].axes, 1);
  EXPECT_EQ(notices()[1].line, 0);  // the other axis is reset
  // The same position again: nothing to send.
  notices().clear();
  EXPECT_EQ(MdfSyncLinkedWindows(first, 1, 0, 0), 0);
  EXPECT_TRUE(notices().empty());
  // Mode 3 sends the stored positions again, without update.
  EXPECT_EQ(MdfSyncLinkedWindows(first, 3, 0, 0), 0);
  ASSERT_EQ(notices().size(), 2u);
  EXPECT_EQ(notices()[0].update, 0);
  // A refusal in mode 2 ends the round.
  notices().clear();
  replyOf() = 1;
  EXPECT_EQ(MdfSyncLinkedWindows(first, 2, 9, 4), -1);
  EXPECT_EQ(notices().size(), 1u);
}

TEST_F(LinkedCaret, TheInputModeRequestReachesTheKeyboard) {
  PCT* first = MdfFindPartition(session_, 1);
  ASSERT_NE(first, nullptr);
  ASSERT_TRUE(MdfControlsInputMethod(session_));
  HWND target = session_->clientWindow ? session_->clientWindow : session_->frameWindow;
  // Half-width mode 2 with the width bit clear.
  session_->characterModes[MD_CM_HALF_WIDTH] = 2;
  session_->characterModes[MD_CM_SELECTOR] = 0;
  const DWORD before = MdwGetInputMode(target);
  const DWORD expected = MdwFieldInputMode(before, MD_MODE_REQ_HALF | MD_MODE_REQ_WIDTH_CLEAR | 0x02);
  EXPECT_EQ(MdfApplyInputMode(first), 0);
  EXPECT_EQ(session_->modePending, 0);
  EXPECT_EQ(session_->inputModeWord, expected);
  // The no-change bit leaves the keyboard as it is.
  session_->characterModes[MD_CM_HALF_WIDTH] = 8;
  EXPECT_EQ(MdfMarkModePending(first), 0);
  EXPECT_EQ(session_->inputModeWord, expected);
}

}  // namespace
}  // namespace forms_test
