// The session's event queue: order, a full queue, replacing the last
// event, the hold modes of a flush (a dropped string event frees its text,
// which ASan checks), the class of a key typed ahead, the key name
// resolutions and the position record.
#include "event_queue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Checks the session's event queue, a fixed pool of nodes whose busy list holds the queued events
// in arrival order. Event builds one raw event record, and the fixture puts a five-node pool
// inside a zeroed session and links a PCT to that session, so the queue calls and
// MdfPendingKeyClass look at the same events. Tests queue events, read them back or flush them,
// then compare the codes on the busy list or the free count. The key name and position record
// tests need no queue and build their own tables.
struct Event {
  BYTE bytes[MD_EVENT_SIZE] = {};
  Event(WORD code, BYTE kindOrValue = 0, BYTE detail = 0) {
    std::memcpy(bytes + MD_EV_CODE, &code, 2);
    bytes[MD_EV_INPUT_KIND] = kindOrValue;
    bytes[MD_EV_DETAIL] = detail;
  }
  Event& key(WORD k) {
    std::memcpy(bytes + MD_EV_KEY, &k, 2);
    return *this;
  }
  Event& text(const char* s) {
    // The text is taken from the library's heap because a flush that drops the event frees it.
    // Event has no destructor, so the copy belongs to the queue once the event is queued.
    auto* copy = static_cast<char*>(MdwHeapAlloc(std::strlen(s) + 1));
    std::strcpy(copy, s);
    // Stores the pointer itself in the event, not the characters.
    std::memcpy(bytes + MD_EV_STRING, &copy, sizeof copy);
    return *this;
  }
};

WORD codeOf(const MdEventNode& n) {
  WORD c;
  std::memcpy(&c, n.event + MD_EV_CODE, 2);
  return c;
}

class EventQueue : public testing::Test {
 protected:
  static constexpr WORD kNodes = 5;
  void SetUp() override {
    std::memset(&wct_, 0, sizeof wct_);
    nodes_.resize(kNodes);
    MdfPoolInit(&wct_.pibPools[0], nodes_.data(), kNodes, sizeof(MdEventNode), "PIB ");
    std::memset(&pct_, 0, sizeof pct_);
    pct_.session = &wct_;
  }
  // Releases strings still queued when a test ends, while nodes_ still exists.
  void TearDown() override { MdfFlushAllEvents(&wct_, queue()); }
  MdPool* queue() { return &wct_.pibPools[0]; }
  std::vector<WORD> codes() {
    std::vector<WORD> out;
    // The cast from link to node works only while the links are the first member of MdEventNode.
    for (MdListLinks* l = queue()->busyList.first; l; l = l->next)
      out.push_back(codeOf(*reinterpret_cast<MdEventNode*>(l)));
    return out;
  }
  WCT wct_;
  PCT pct_;
  std::vector<MdEventNode> nodes_;
};

TEST_F(EventQueue, KeepsArrivalOrderAndRefusesWhenFull) {
  // Five events use up the kNodes nodes, so the sixth is refused with -1.
  for (WORD code : {MD_EVENT_KEY, MD_EVENT_MOUSE, MD_EVENT_DEVICE, MD_EVENT_SCROLL_LINE, MD_EVENT_KEY})
    EXPECT_EQ(MdfQueueEvent(queue(), Event(code).bytes), 0);
  EXPECT_EQ(MdfQueueEvent(queue(), Event(MD_EVENT_KEY).bytes), -1);
  EXPECT_EQ(queue()->freeCount, 0);
  MdEventNode out{};
  for (WORD code : {MD_EVENT_KEY, MD_EVENT_MOUSE, MD_EVENT_DEVICE, MD_EVENT_SCROLL_LINE}) {
    ASSERT_EQ(MdfNextEvent(queue(), &out), 0);
    EXPECT_EQ(codeOf(out), code);
  }
  ASSERT_EQ(MdfNextEvent(queue(), &out), 0);
  // The fifth read emptied the queue: a further read answers -1 and the nodes are back on the free
  // list.
  EXPECT_EQ(MdfNextEvent(queue(), &out), -1);
  EXPECT_EQ(queue()->freeCount, kNodes);
}

TEST_F(EventQueue, SameValueReplacesTheLastEvent) {
  ASSERT_EQ(MdfQueueOrReplaceEvent(queue(), Event(MD_EVENT_MOUSE, 7).bytes), 0);
  // Same code and same value 7, so this event overwrites the queued one and its detail 2 is read
  // back below. The value 8 then takes a second node.
  ASSERT_EQ(MdfQueueOrReplaceEvent(queue(), Event(MD_EVENT_MOUSE, 7, 2).bytes), 0);
  EXPECT_EQ(codes().size(), 1u);
  ASSERT_EQ(MdfQueueOrReplaceEvent(queue(), Event(MD_EVENT_MOUSE, 8).bytes), 0);
  EXPECT_EQ(codes().size(), 2u);
  MdEventNode out{};
  ASSERT_EQ(MdfNextEvent(queue(), &out), 0);
  EXPECT_EQ(out.event[MD_EV_DETAIL], 2);
}

TEST_F(EventQueue, HoldModesOfAFlush) {
  struct Case {
    int mode;
    std::vector<WORD> kept;
  } cases[] = {
      {1, {MD_EVENT_KEY, MD_EVENT_DEVICE, MD_EVENT_SCROLL_PAGE}},
      {2, {MD_EVENT_MOUSE}},
      {0, {}},
  };
  for (const Case& c : cases) {
    // A string key, a mouse event, device data and two scrolls (only the
    // one marked 1 kept in mode 1); a dropped string is freed.
    ASSERT_EQ(MdfQueueEvent(queue(), Event(MD_EVENT_KEY, MD_KEY_STRING).text("typed").bytes), 0);
    ASSERT_EQ(MdfQueueEvent(queue(), Event(MD_EVENT_MOUSE, 0, 1).bytes), 0);
    ASSERT_EQ(MdfQueueEvent(queue(), Event(MD_EVENT_DEVICE).bytes), 0);
    ASSERT_EQ(MdfQueueEvent(queue(), Event(MD_EVENT_SCROLL_LINE, 0, 0).bytes), 0);
    ASSERT_EQ(MdfQueueEvent(queue(), Event(MD_EVENT_SCROLL_PAGE, 0, 1).bytes), 0);
    MdfFlushEvents(queue(), c.mode);
    EXPECT_EQ(codes(), c.kept) << c.mode;
    // Empties the queue between cases, because the five events of the next case need the whole
    // pool.
    MdfFlushAllEvents(&wct_, queue());
    EXPECT_EQ(queue()->freeCount, kNodes);
  }
}

TEST_F(EventQueue, FlushAllWithAButtonHeldSkipsItsRelease) {
  wct_.mouseHeld = 0x01;
  MdfFlushAllEvents(&wct_, queue());
  EXPECT_EQ(wct_.mousePress & 0x02, 0x02);
}

TEST_F(EventQueue, ClassOfAKeyTypedAhead) {
  EXPECT_EQ(MdfPendingKeyClass(&pct_), 0);
  struct Case {
    Event event;
    int expect;
  } cases[] = {
      {Event(MD_EVENT_KEY, MD_KEY_CHARACTER).key('a'), 1},
      {Event(MD_EVENT_KEY, MD_KEY_FUNCTION).key(163), 2},
      // Keys without a key table entry.
      {Event(MD_EVENT_KEY, MD_KEY_FUNCTION).key(109), 0},
      {Event(MD_EVENT_KEY, MD_KEY_FUNCTION).key(40), 0},
      {Event(MD_EVENT_MOUSE), 0},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(MdfQueueEvent(queue(), c.event.bytes), 0);
    EXPECT_EQ(MdfPendingKeyClass(&pct_), c.expect);
    MdfFlushAllEvents(&wct_, queue());
  }
  // A key of the request's user-key list (key code 40 in shift state 0).
  BYTE users[2 + 4] = {1, 0, 40, 0, 0, 0};
  // The list is a count word followed by one four-byte entry. Key 40 gave class 0 above without
  // the list and gives 4 with it.
  pct_.userKeys = users;
  ASSERT_EQ(MdfQueueEvent(queue(), Event(MD_EVENT_KEY, MD_KEY_FUNCTION).key(40).bytes), 0);
  EXPECT_EQ(MdfPendingKeyClass(&pct_), 4);
  MdfFlushAllEvents(&wct_, queue());
  // users is a local array, so the block must not keep its address after the test body.
  pct_.userKeys = nullptr;
}

TEST(KeyNames, CodesAndNamesFromTheirTables) {
  BYTE names[3 * 8] = {};
  std::memcpy(names, "PF01", 4);
  std::memcpy(names + 8, "ZZZZ", 4);
  const BYTE keys[2 * 6] = {'E', 'N', 'T', 'R', 1, 0x80, 'P', 'F', '0', '1', 41, 0x08};
  // Name entries are 8 bytes with the code at offsets 4 and 5; key entries are 6 bytes. Entry 1
  // therefore has its code at offset 12.
  MdfResolveKeyCodes(names, 3, keys, 2);
  EXPECT_EQ(names[4], 41);
  EXPECT_EQ(names[5], 0x08);
  EXPECT_EQ(names[12], 0);  // no entry of that name
  BYTE list[8] = {'C', 'L', 'R', ' ', 0, 0, 0, 0};
  const BYTE references[16] = {'X', 'X', 'X', 'X', 9, 9, 9, 9, 'C', 'L', 'R', ' ', 1, 2, 3, 4};
  MdfResolveKeyNames(list, 1, references, 2);
  EXPECT_EQ(list[4], 1);
  EXPECT_EQ(list[7], 4);
}

TEST(PositionRecord, EventFieldsHeldButtonsAndTheWindowRectangle) {
  WCT wct{};
  PCT pct{};
  pct.session = &wct;
  wct.mouseHeld = 0x05;
  pct.number = 3;
  pct.cellLeft = 2;
  pct.cellTop = 4;
  pct.cellWidthCount = 10;
  pct.cellHeightCount = 5;
  Event e(MD_EVENT_MOUSE, 0x34, 2);
  // Each byte holds its own index, so a shifted copy of these 14 bytes would show.
  for (int i = 32; i < 46; ++i) e.bytes[i] = BYTE(i);
  BYTE out[MD_EVENT_SIZE];
  MdfBuildPositionRecord(&pct, e.bytes, out);
  EXPECT_EQ(out[MD_EV_VALUE], 0x34);
  EXPECT_EQ(out[MD_EV_DETAIL], 2);
  EXPECT_EQ(out[MD_EV_HELD], 0x05);
  EXPECT_EQ(std::memcmp(out + 32, e.bytes + 32, 14), 0);
  WORD w[5];
  std::memcpy(&w[0], out + MD_EV_WINDOW, 2);
  // The rectangle is left, top, right, bottom with inclusive ends: 2 + 10 - 1 = 11 and 4 + 5 - 1 =
  // 8.
  std::memcpy(&w[1], out + MD_EV_RECT, 8);
  EXPECT_EQ(w[0], 3);
  EXPECT_EQ(w[1], 2);
  EXPECT_EQ(w[2], 4);
  EXPECT_EQ(w[3], 11);
  EXPECT_EQ(w[4], 8);
}

}  // namespace
