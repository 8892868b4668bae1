// Lists, pools, byte helpers, the key-table defaults and freeing.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "session_helpers.h"
#include "window_info.h"
#include "window_layer.h"

namespace {

// Checks the linked lists, the node pools built on them, and the small helpers for names, bytes,
// key tables and freeing by calling them directly and comparing the results. A pool keeps its
// nodes on a free list and a busy list, and taking a node or giving it back moves it between the
// two. Node puts the pool entry first, so a link pointer that a pool returns can be cast back to
// its entry. The tests share no state: each sets up its own data.
struct Node {
  MdPoolEntry head;
  BYTE rest[16];
};

TEST(Lists, UnlinkingTheOnlyNodeLeavesBothEndsNull) {
  MdListHead list{};
  MdListLinks a{}, b{}, c{};
  MdfListAppend(&list, &a);
  MdfListUnlink(&list, &a);
  EXPECT_EQ(list.first, nullptr);
  EXPECT_EQ(list.last, nullptr);
  MdfListAppend(&list, &b);
  MdfListPushFront(&list, &a);
  MdfListAppend(&list, &c);
  // The list now reads a, b, c. One pop at each end leaves b as both first and last, and popping b
  // must leave an empty list that answers null at either end.
  EXPECT_EQ(MdfListPopBack(&list), &c);
  EXPECT_EQ(MdfListPopFront(&list), &a);
  EXPECT_EQ(list.first, &b);
  EXPECT_EQ(list.last, &b);
  EXPECT_EQ(MdfListPopFront(&list), &b);
  EXPECT_EQ(MdfListPopFront(&list), nullptr);
  EXPECT_EQ(MdfListPopBack(&list), nullptr);
}

TEST(Pools, LastFreeNodeAndReuseInTheOrderGivenBack) {
  std::vector<Node> nodes(3);
  MdPool pool{};
  MdfPoolInit(&pool, nodes.data(), 3, sizeof(Node), "VDT ");
  EXPECT_EQ(pool.freeCount, 3);
  EXPECT_EQ(std::memcmp(nodes[2].head.links.tag, "VDT ", 4), 0);
  MdListLinks* taken[3];
  for (auto& t : taken) t = MdfPoolTake(&pool);
  EXPECT_EQ(taken[0], &nodes[0].head.links);
  EXPECT_EQ(pool.freeCount, 0);
  EXPECT_EQ(MdfPoolTake(&pool), nullptr);
  EXPECT_EQ(pool.busyList.first, taken[2]);  // taken nodes go to the busy list's head
  // The busy list reads taken[2], taken[1], taken[0], so these two calls remove its head and then
  // its tail. The free list is empty before the first call and must hand the nodes out again in
  // the order 2, 0.
  MdfPoolGive(&pool, taken[2]);
  MdfPoolGive(&pool, taken[0]);
  EXPECT_EQ(pool.freeCount, 2);
  EXPECT_EQ(MdfPoolTake(&pool), taken[2]);
  EXPECT_EQ(MdfPoolTake(&pool), taken[0]);
}

TEST(Pools, FindGiveBackAndReclaimByName) {
  std::vector<Node> nodes(3);
  MdPool pool{};
  MdfPoolInit(&pool, nodes.data(), 3, sizeof(Node), "RMCT");
  auto* a = reinterpret_cast<MdPoolEntry*>(MdfPoolTake(&pool));
  auto* b = reinterpret_cast<MdPoolEntry*>(MdfPoolTake(&pool));
  // The inline form is eight bytes padded with blanks, with no terminator, so it is copied with
  // memcpy and not as a C string.
  std::memcpy(a->name.inlineName, "FORMA   ", 8);
  a->key = 1;
  b->name.address = "FORMA";  // first byte 0: the name by address
  b->key = 2;
  EXPECT_EQ(MdfPoolFindByName(&pool, "FORMA"), b);  // the busy list's head first
  // Both entries answer to FORMA, so only the key can lead past b at the head to a.
  EXPECT_EQ(MdfPoolFindByNameAndKey(&pool.busyList, "FORMA   ", 1), a);
  EXPECT_EQ(MdfPoolFindByNameAndKey(&pool.busyList, "FORMA", 3), nullptr);
  EXPECT_EQ(MdfPoolGiveByName(&pool, "FORMA", 2), 0);
  // The first call took b off the busy list. Entry a still has the name but key 1, so a second
  // call for key 2 finds nothing.
  EXPECT_EQ(MdfPoolGiveByName(&pool, "FORMA", 2), -1);
  EXPECT_EQ(pool.freeCount, 2);
  // A use count or a use flag alone is enough to keep a busy entry from being reclaimed; a is
  // given up only when both are zero.
  a->useCount = 1;
  EXPECT_EQ(MdfPoolReclaim(&pool), nullptr);
  a->useCount = 0;
  a->useFlags = 1;
  EXPECT_EQ(MdfPoolReclaim(&pool), nullptr);
  a->useFlags = 0;
  EXPECT_EQ(MdfPoolReclaim(&pool), a);
  EXPECT_EQ(pool.freeList.first, &a->links);  // reclaimed to the free list's head
  EXPECT_EQ(pool.freeCount, 3);
}

TEST(Names, FiveLettersMatchAcrossFormsButNotASixLetterName) {
  MdEntryName padded{};
  std::memcpy(padded.inlineName, "ABCDE   ", 8);
  MdEntryName byAddress{};
  byAddress.address = "ABCDE";
  MdEntryName full{};
  // Eight letters fill the inline name completely, so a comparison must stop at the eighth byte
  // and cannot count on a blank or a zero after it.
  std::memcpy(full.inlineName, "ABCDEFGH", 8);
  struct Case {
    const MdEntryName* entry;
    const char* name;
    bool match;
  } cases[] = {
      {&padded, "ABCDE", true},  {&padded, "ABCDE   ", true},    {&padded, "ABCDEF", false},
      {&padded, "ABCD", false},  {&byAddress, "ABCDE   ", true}, {&byAddress, "ABCDEF  ", false},
      {&full, "ABCDEFGH", true}, {&full, "ABCDEFG", false},      {&byAddress, "ABCDE", true},
  };
  for (const Case& c : cases) EXPECT_EQ(MdfFormNameMatches(c.entry, c.name), c.match) << c.name;
}

// All 256 bytes are tried, because the EBCDIC lower-case letters lie in three runs with gaps: 0x81
// becomes 0xC1, but 0x8A between two runs must come back unchanged.
TEST(ByteHelpers, ToUpperWithEbcdicAndAscii) {
  for (int c = 0; c < 256; ++c) {
    const BYTE b = static_cast<BYTE>(c);
    const bool ebcdicLower = (c >= 0x81 && c <= 0x89) || (c >= 0x91 && c <= 0x99) || (c >= 0xA2 && c <= 0xA9);
    EXPECT_EQ(MdfToUpper(b, 5), ebcdicLower ? c + 0x40 : c) << c;
    EXPECT_EQ(MdfToUpper(b, 1), (c >= 'a' && c <= 'z') ? c - 32 : c) << c;
  }
}

TEST(ByteHelpers, CopiesComparesFillsAndKeywords) {
  // Eleven bytes are two words and three bytes over, so the aligned helpers must handle the
  // remainder as well as the words.
  alignas(4) BYTE a[11] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
  alignas(4) BYTE b[11] = {};
  MdfCopyAligned(a, b, 11);
  EXPECT_EQ(MdfCompareAligned(a, b, 11), 0);
  b[10] = 0;
  // The byte in a is 11 against 0 in b, yet the answer is -1: it reports a difference and not an
  // order as memcmp does.
  EXPECT_EQ(MdfCompareBytes(a, b, 11), -1);
  MdfCopyAligned(a + 1, b, 10);  // unaligned source: byte by byte
  EXPECT_EQ(std::memcmp(a + 1, b, 10), 0);
  MdfZeroAligned(b, 10);  // whole words only: bytes 8 and 9 stay
  EXPECT_EQ(b[7], 0);
  EXPECT_EQ(b[8], 10);
  MdfFillBytes(b, 0x20, 3);
  EXPECT_EQ(b[2], 0x20);
  // A full match answers the keyword's length; a text that is longer or shorter than the keyword
  // is refused.
  EXPECT_EQ(MdfKeywordMatch("TITLE", "TITLE"), 5);
  EXPECT_EQ(MdfKeywordMatch("TITLE", "TITLES"), -1);
  EXPECT_EQ(MdfKeywordMatch("TITLE", "TITL"), -1);
}

TEST(ByteHelpers, FillChar2ByteOrder) {
  WCT session{};
  BYTE out[4];
  // The last argument counts two-byte characters, so 2 fills all four bytes.
  MdfFillChar2(&session, out, 0x8140, 2);
  EXPECT_EQ(std::memcmp(out, "\x81\x40\x81\x40", 4), 0);
  session.codeKind = MD_CODE_KIND_UNICODE;
  MdfFillChar2(&session, out, 0x3000, 2);
  EXPECT_EQ(std::memcmp(out, "\x00\x30\x00\x30", 4), 0);
  session.flags2 = 0x20;
  MdfFillChar2(&session, out, 0x3000, 1);
  EXPECT_EQ(std::memcmp(out, "\x30\x00", 2), 0);
}

// The extended keyboard's assignments: modifier row, physical key, logical key.
TEST(KeyTable, DefaultsEntryByEntryAndOnlyWhereZero) {
  const int kSC = 6, kASC = 7, kS = 2;
  const struct {
    int row, key, code;
  } expected[] = {
      {kSC, 0xF3, 0x69},  {kASC, 0xF3, 0xF0}, {kSC, 0xF4, 0x80},  {kASC, 0xF4, 0xF0}, {kSC, 0xF5, 0xAA},
      {kASC, 0xF5, 0xA7}, {kSC, 0xF6, 0x6D},  {kSC, 0xF7, 0xF0},  {kSC, 0xF8, 0xF0},  {kSC, 0xF9, 0x6C},
      {kASC, 0xF9, 0xF0}, {kSC, 0x7A, 0x6E},  {kASC, 0x7A, 0xF0}, {kSC, 0x7B, 0x6B},  {kSC, 0x4E, 0xAE},
      {kSC, 0x4F, 0xAF},  {kSC, 0x58, 0xF0},  {kSC, 0x8E, 0x81},  {kS, 0xF1, 0xC1},   {kS, 0xF2, 0xC2},
      {kS, 0xF3, 0xC3},   {kS, 0xF4, 0xC4},   {kS, 0xF5, 0xC5},   {kS, 0xF6, 0xC6},   {kS, 0xF7, 0xC7},
      {kS, 0xF8, 0xC8},   {kS, 0xF9, 0xC9},   {kS, 0x7A, 0x4A},   {kS, 0x7B, 0x4B},   {kS, 0x7C, 0x4C},
      {0, 0x5B, 0xAC},    {0, 0x5C, 0xAD},    {kSC, 0x5B, 0xA6},
  };
  std::vector<BYTE> table(MD_KEY_TABLE_SIZE, 0);
  table[kSC * 256 + 0xF3] = 0x11;  // a definition of its own stays
  MdfKeyTableDefaults(table.data());
  std::vector<BYTE> want(MD_KEY_TABLE_SIZE, 0);
  // A row holds 256 keys, so row 6 with key 0xF3 is byte 6 * 256 + 243 = 1779. Comparing whole
  // tables also catches an entry written where none belongs.
  for (const auto& e : expected) want[e.row * 256 + e.key] = static_cast<BYTE>(e.code);
  want[kSC * 256 + 0xF3] = 0x11;
  EXPECT_EQ(table, want);
  // Unlike the defaults, this call overwrites a definition that is already there: 0x11 becomes
  // 0x69.
  MdfWriteKeyboardSet(table.data());
  EXPECT_EQ(table[kSC * 256 + 0xF3], 0x69);
  MdfClearKeyboardSet(table.data());
  EXPECT_EQ(table, std::vector<BYTE>(MD_KEY_TABLE_SIZE, 0));
}

TEST(FullWidth, CounterpartsInShiftJis) {
  WCT session{};
  BYTE out[2];
  const struct {
    // A control byte such as 0x01 gets the full-width blank, and the half-width katakana 0xB1 its
    // full-width letter.
    BYTE in;
    WORD out;
  } cases[] = {{'A', 0x8260}, {'0', 0x824F}, {' ', 0x8140}, {0x01, 0x8140}, {0xB1, 0x8341}, {'*', 0x8196}};
  for (const auto& c : cases) {
    ASSERT_EQ(MdfConvertChar(&session, c.in, out), 0);
    EXPECT_EQ((out[0] << 8) | out[1], c.out) << int(c.in);
  }
}

TEST(Freeing, WindowInfoWithItsHangingRecordsLeavesNothing) {
  MdWindowInfo* block = MdfNewWindowInfo();
  ASSERT_NE(block, nullptr);
  for (const char* line : {"KEYDEF /ENTER/PF01", "DDEATTN srv,Y,+t,ABCD", "URAUSERNAME!!! me", "URAPROXY!!! p:1"}) {
    const char* space = std::strchr(line, ' ');
    // Only the first blank separates the keyword from its value, so the rest of the line is passed
    // on whole.
    const std::string keyword(line, space);
    EXPECT_EQ(MdfSetKeyword(nullptr, keyword.c_str(), space + 1, block, MD_WINFO_BLOCK_STEP), 0) << line;
  }
  EXPECT_EQ(MdfFreeWindowInfo(block), 0);  // the leak check of the sanitizer build judges the rest
}

TEST(Freeing, SessionTriesEveryStep) {
  auto* session = static_cast<WCT*>(MdwHeapAlloc(sizeof(WCT)));
  ASSERT_NE(session, nullptr);
  // One node, so that the node taken again is the one given back.
  void* nodes = MdwHeapAlloc(sizeof(MdRequestNode));
  MdfPoolInit(&session->nodePool, nodes, 1, sizeof(MdRequestNode), "RPB ");
  // The blocks hung on the session come from MdwHeapAlloc or MdfNewWindowInfo and pass to
  // MdfFreeSession, so the test must not free them itself.
  session->pibPools[0].block = MdwHeapAlloc(96 * 2);
  session->windowInfo = MdfNewWindowInfo();
  session->workBuffer = MdwHeapAlloc(64);
  MdRequestNode* node = MdfGetNode(session);
  ASSERT_NE(node, nullptr);
  node->body.request.itemNumber = 7;
  MdfFreeNode(session, node);
  // The 7 written before must not show up in the reused node. The node stays taken, so the session
  // is freed with a request still in use.
  EXPECT_EQ(MdfGetNode(session)->body.request.itemNumber, 0);
  EXPECT_EQ(MdfFreeSession(session), 0);
}

}  // namespace
