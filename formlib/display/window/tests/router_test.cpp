// The request messages and the router, with recording dispatchers in the
// engine's dispatch entries.
#include "engine_fixture.h"

namespace {

using md10_test::dispatched;
using md10_test::Session;

// Routes requests and compares what reaches the engine's dispatch entries with what was passed in.
// Recorders stand in for those entries, so a test calls the router, or sends through a window, and
// then reads code, node, block and a copy of the node from the list that dispatched() returns.
// That list is shared by the tests, so the fixture empties it before each one. The later tests
// leave the recorders aside: they read posted messages back from the window's queue, or put their
// own window procedure in place to see a forwarded message arrive.
testing::Environment* const gEngine = testing::AddGlobalTestEnvironment(new md10_test::EngineEnvironment);

class Router : public testing::Test {
 protected:
  void SetUp() override {
    dispatched().clear();
    md10_test::EngineEnvironment::installRecorders();
  }
};

// An event record as a window procedure fills it.
MdRequestNode eventRecord(WORD eventWord) {
  MdRequestNode record;
  // Fills the links with a pattern that cannot pass for a real list entry, so a router that copied
  // them into the node would fail the link and tag checks. The fields set below replace the
  // pattern in kind, key and event.
  std::memset(&record, 0xEE, sizeof record);  // links the router must not keep
  record.kind = MD_NODE_REQUEST;
  record.keepNode = record.reply = record.cancelled = 0;
  record.body.key = MdRequestKey{};
  record.body.key.requestClass = MD_CLASS_EVENT;
  record.body.key.eventCode = 7;
  record.body.event = MdEventFields{};
  record.body.event.eventWord = eventWord;
  record.body.event.x = 0x1234;
  return record;
}

bool sameBody(const MdRequestNode& a, const MdRequestNode& b) {
  // Compares from the body offset on, so differing links do not count. Both records come from the
  // same filled pattern, which lets bytes that no field sets compare equal too.
  return std::memcmp(reinterpret_cast<const BYTE*>(&a) + kMdNodeBodyOffset,
                     reinterpret_cast<const BYTE*>(&b) + kMdNodeBodyOffset, kMdNodeBodySize) == 0;
}

TEST_F(Router, CodeZeroIsRefused) {
  Session s;
  MdRequestNode record = eventRecord(1);
  EXPECT_EQ(MdwRouteRequest(0, &record, s.get(), nullptr), -1);
  EXPECT_TRUE(dispatched().empty());
  // The pool is still at its four nodes: the refusal must come before a node is taken.
  EXPECT_EQ(s.freeCount(), 4);
}

TEST_F(Router, RequestCodeDispatchesTheNodeItself) {
  Session s;
  MdRequestNode* node = s.node(2);
  // The one code here whose node goes on as it is. The caller already owns a pool node, so the
  // pool count below must stay at 4.
  EXPECT_EQ(MdwRouteRequest(MD_CODE_REQUEST, node, s.get(), nullptr), 0);
  ASSERT_EQ(dispatched().size(), 1u);
  EXPECT_EQ(dispatched()[0].code, MD_CODE_REQUEST);
  EXPECT_EQ(dispatched()[0].node, node);
  EXPECT_EQ(dispatched()[0].block, nullptr);
  EXPECT_EQ(s.freeCount(), 4);  // no node taken
}

TEST_F(Router, CancelArrivesAsRequestInAFreshNode) {
  Session s;
  MdRequestNode record = eventRecord(0x0201);
  // Kept for comparison, because the router writes to the record it is given.
  const MdRequestNode before = record;
  EXPECT_EQ(MdwRouteRequest(MD_CODE_CANCEL, &record, s.get(), nullptr), 0);
  ASSERT_EQ(dispatched().size(), 1u);
  const md10_test::Dispatched& call = dispatched()[0];
  EXPECT_EQ(call.code, MD_CODE_REQUEST);
  EXPECT_NE(call.node, &record);
  // Checks that the node lies within the session's pool of four, whichever of them was free.
  EXPECT_GE(call.node, s.node(0));
  EXPECT_LE(call.node, s.node(3));
  // The recorder does not give the node back, so one of the four stays taken after the call.
  EXPECT_EQ(s.freeCount(), 3);
  // The node keeps its own links; the rest is the record's. The record
  // changed in its links only.
  EXPECT_EQ(std::memcmp(&call.copy.links, &call.node->links, sizeof(MdListLinks)), 0);
  EXPECT_EQ(std::memcmp(call.copy.links.tag, "RPB ", 4), 0);
  EXPECT_TRUE(sameBody(call.copy, before));
  EXPECT_TRUE(sameBody(record, before));
  // The record ends up with the node's links in place of the 0xEE pattern. A caller must therefore
  // not rely on the links of a record it has routed.
  EXPECT_EQ(std::memcmp(&record.links, &call.node->links, sizeof(MdListLinks)), 0);
}

TEST_F(Router, EmptyPoolDropsTheEvent) {
  // A pool of no nodes: the event cannot be copied, so the router answers -1 and calls no
  // dispatcher.
  Session s(0);
  MdRequestNode record = eventRecord(1);
  EXPECT_EQ(MdwRouteRequest(MD_CODE_SIZE, &record, s.get(), nullptr), -1);
  EXPECT_TRUE(dispatched().empty());
}

TEST_F(Router, BlockChoosesTheIoWindowDispatcher) {
  Session s;
  PCT* block = s.addIoWindow();
  MdRequestNode record = eventRecord(1);
  // The same record is routed twice, which works although the first call changed its links. The
  // two calls differ in the block argument alone.
  EXPECT_EQ(MdwRouteRequest(MD_CODE_MOUSE, &record, s.get(), block), 0);
  EXPECT_EQ(MdwRouteRequest(MD_CODE_MOUSE, &record, s.get(), nullptr), 0);
  ASSERT_EQ(dispatched().size(), 2u);
  EXPECT_EQ(dispatched()[0].block, block);
  EXPECT_EQ(dispatched()[0].session, s.get());
  EXPECT_EQ(dispatched()[0].code, MD_CODE_MOUSE);
  EXPECT_EQ(dispatched()[1].block, nullptr);
}

TEST_F(Router, SentNodesReachTheirDispatcherThroughTheWindows) {
  Session s;
  PCT* block = s.addIoWindow();
  MdwEnterLock();  // as the API entries send
  EXPECT_EQ(MdwSendRequest(&s->frameWindow, s.node(0)), 0);
  EXPECT_EQ(MdwSendRequest(&block->window, s.node(1)), 0);
  MdwLeaveLock();
  ASSERT_EQ(dispatched().size(), 2u);
  EXPECT_EQ(dispatched()[0].node, s.node(0));
  EXPECT_EQ(dispatched()[0].block, nullptr);
  EXPECT_EQ(dispatched()[1].node, s.node(1));
  EXPECT_EQ(dispatched()[1].block, block);
}

TEST_F(Router, PostKindsChooseTheMessage) {
  Session s;
  struct Case {
    // The first two kinds share one message, so a receiver cannot tell them apart by the message
    // number.
    int kind;
    UINT message;
  } cases[] = {
      {MD_POST_REQUEST, MD_MSG_REQUEST}, {MD_POST_QUEUED, MD_MSG_REQUEST}, {MD_POST_COMPLETION, MD_MSG_COMPLETION}};
  for (const Case& c : cases) {
    EXPECT_EQ(MdwPostRequest(c.kind, &s->frameWindow, s.node(0)), 0);
    MSG msg{};
    // Removes the message, so the next round reads its own post and not the one before.
    ASSERT_TRUE(PeekMessageA(&msg, s->frameWindow, 0, 0, PM_REMOVE)) << c.kind;
    EXPECT_EQ(msg.message, c.message) << c.kind;
    EXPECT_EQ(msg.wParam, 0u);
    EXPECT_EQ(msg.lParam, reinterpret_cast<LPARAM>(s.node(0)));
  }
  EXPECT_EQ(MdwPostNotify(s->frameWindow, s.node(1)), 0);
  MSG notice{};
  ASSERT_TRUE(PeekMessageA(&notice, s->frameWindow, 0, 0, PM_REMOVE));
  EXPECT_EQ(notice.message, static_cast<UINT>(MD_MSG_NOTIFY));
  EXPECT_EQ(notice.lParam, reinterpret_cast<LPARAM>(s.node(1)));
  // Keeps the handle value, since the posts below must name a window that no longer exists. Both
  // must report the failed post as -1.
  HWND gone = s->frameWindow;
  DestroyWindow(gone);
  EXPECT_EQ(MdwPostRequest(MD_POST_COMPLETION, &gone, s.node(0)), -1);
  EXPECT_EQ(MdwPostNotify(gone, s.node(0)), -1);
}

// What a window received when the saved message came again.
BYTE gResendMarkSeen = 0;
UINT gMessageSeen = 0;
PCT* gSeenBlock = nullptr;

// Reads the mark while the message is being handled, which shows that it was set before the
// message was sent and not after. The answer 77 is arbitrary and shows that the caller gets the
// procedure's own result.
LRESULT CALLBACK recordResend(HWND, UINT message, WPARAM, LPARAM) {
  gMessageSeen = message;
  gResendMarkSeen = gSeenBlock->resendMark;
  return 77;
}

TEST_F(Router, ForwardedThumbTrackSetsTheResendMarkFirst) {
  Session s;
  PCT* block = s.addIoWindow();
  // Must be set before the procedure is replaced, because recordResend follows this pointer for
  // whatever message arrives.
  gSeenBlock = block;
  SetWindowLongPtrA(block->window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(recordResend));
  s->savedMessage = WM_HSCROLL;
  // 5 is SB_THUMBTRACK with a thumb position of 0 in the high word. The second round uses 1, which
  // is SB_LINEDOWN, and expects the mark to stay 0.
  s->savedWParam = 5;
  s->savedLParam = 0;
  EXPECT_EQ(MdwForwardSavedMessage(s.get(), block, 1), 77);
  EXPECT_EQ(gMessageSeen, static_cast<UINT>(WM_HSCROLL));
  EXPECT_EQ(gResendMarkSeen, 1);
  // Another saved wParam leaves the mark alone.
  block->resendMark = 0;
  s->savedWParam = 1;
  EXPECT_EQ(MdwForwardSavedMessage(s.get(), block, 1), 77);
  EXPECT_EQ(gResendMarkSeen, 0);
}

}  // namespace
