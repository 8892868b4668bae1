// The item-data pool (table 11): items that share data keep sharing one
// packed copy, a longer text adds only its further bytes, and a read packs
// a pool with a gap, giving every item (records shared by two items too)
// its new reference.
#include <gtest/gtest.h>

#include <cstring>

#include "support.h"

namespace {

using namespace fdtest;

struct PoolItem {
  unsigned ref, length;
};

PoolItem poolItem(const BYTE* h, int i) {
  const BYTE* item = FormDefTable(h, 9) + 16 * i;
  return {le16(item + 2), le16(item + 10)};
}

// The references and lengths of the first four items.
void expectItems(const BYTE* h, const PoolItem (&expected)[4]) {
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(poolItem(h, i).ref, expected[i].ref) << i;
    EXPECT_EQ(poolItem(h, i).length, expected[i].length) << i;
  }
}

// The record that a subkind-6 item's reference leads to, as frmditm gives it.
void expectRecordOf(Session& s, const char* name) {
  BYTE item[FORMDEF_ITEM_BLOCK]{};
  char text[FORMDEF_TEXT_MAX];
  FormDefQuery q{s.header(), nullptr, item, nullptr, nullptr};
  for (int r; (r = frmditm(1, &q, text, 2)) == 1;) {
    if (std::string(reinterpret_cast<char*>(item), 6) != name) continue;
    EXPECT_EQ(item[40], 0x37) << name;
    EXPECT_EQ(le16(item + 42), 0x1234u) << name;
    return;
  }
  ADD_FAILURE() << name << " not delivered";
}

TEST(ItemPool, SharedDataStaysShared) {
  auto d = description(generatedForms() + "/pool.txt");
  Session s(generatedForms() + "/pool.pmd");
  ASSERT_GE(s.read(), 0) << s.diag.lastCode;
  const BYTE* h = s.header();
  const unsigned pool = unsigned(d["pos.11"]);
  expectItems(h, {{pool, 4}, {pool, 6}, {pool + 6, 2}, {pool + 6, 2}});
  EXPECT_EQ(std::string(reinterpret_cast<char*>(FormDefTable(h, 11)), 6), "ABCDEF");
  expectRecordOf(s, "ITEM03");
  expectRecordOf(s, "ITEM04");
}

TEST(ItemPool, AReadPacksTheGapAway) {
  auto d = description(generatedForms() + "/loosepool.txt");
  Session s(generatedForms() + "/loosepool.pmd");
  ASSERT_GE(s.read(), 0) << s.diag.lastCode;
  const BYTE* h = s.header();
  const unsigned pool = unsigned(d["pos.11"]);
  EXPECT_EQ(s.table(11).length, d["len.11"] - 4);
  // The two items of the shared record both move with it.
  for (int i : {2, 3}) EXPECT_EQ(poolItem(h, i).ref, pool + 6) << i;
  for (int i : {0, 1}) EXPECT_EQ(poolItem(h, i).ref, pool) << i;
  expectRecordOf(s, "ITEM03");
  expectRecordOf(s, "ITEM04");
}

// Single-byte item text read for UCS-2 targets is widened: the shared text
// of 4 and 6 bytes becomes 8 and 12 bytes, and the record behind it moves.
TEST(ItemPool, SingleByteTextWidensToUcs2) {
  auto d = description(generatedForms() + "/pool.txt");
  const unsigned pool = unsigned(d["pos.11"]);
  for (BYTE target : {5, 6}) {
    Session s(generatedForms() + "/pool.pmd", target);
    ASSERT_GE(s.read(), 0) << s.diag.lastCode;
    const BYTE* h = s.header();
    SCOPED_TRACE(int(target));
    expectItems(h, {{pool, 8}, {pool, 12}, {pool + 12, 2}, {pool + 12, 2}});
    const std::u16string text = u"ABCDEF";
    const BYTE* data = FormDefTable(h, 11);
    for (size_t k = 0; k < text.size(); ++k) {
      const unsigned unit = target == 5 ? unsigned(data[2 * k]) << 8 | data[2 * k + 1] : le16(data + 2 * k);
      EXPECT_EQ(unit, unsigned(text[k])) << int(target) << " " << k;
    }
    expectRecordOf(s, "ITEM03");
  }
}

// A VUD double-byte text of 2 bytes beginning with 0x40 that shares data
// with a text of 1 byte is converted whole from the data's start, behind
// the first text: one space, then the double-byte space (Shift-JIS 0x8140),
// and a filler byte before the record.
TEST(ItemPool, SharedVudTextOfTwoBytesStartsAtTheData) {
  Session s(generatedForms() + "/vudpool.pmd", 4);
  ASSERT_GE(s.read(), 0) << s.diag.lastCode;
  const BYTE* h = s.header();
  const PoolItem first = poolItem(h, 0), second = poolItem(h, 1);
  EXPECT_EQ(second.ref, first.ref);
  EXPECT_EQ(first.length, 1u);
  EXPECT_EQ(second.length, 3u);
  EXPECT_EQ(poolItem(h, 2).ref, first.ref + 4);
  EXPECT_EQ(std::memcmp(FormDefTable(h, 11), "\x20\x81\x40\x20", 4), 0);
}

TEST(ItemPool, AReferenceOutsideThePoolIsATableFault) {
  auto d = description(generatedForms() + "/pool.txt");
  auto bytes = readFile(generatedForms() + "/pool.pmd");
  // ITEM03's data reference points far behind table 11.
  const size_t at = size_t(d["pos.9"]) + 16 * 2 + 2;
  bytes[at] = 0x7F;
  Session s;
  s.fromImage(bytes);
  EXPECT_EQ(s.read(), -901);
}

}  // namespace

namespace {

using namespace fdtest;

// Tables 15 and 19 read into VUD: the fixed mixed field of width 8 gets a
// text that grows to 9 bytes and is cut inside its double-byte run, closed
// with 0x29; the short-data elements keep their data with a zero second byte.
TEST(TextPools, TextsAndShortDataReadIntoVud) {
  Session s(generatedForms() + "/textpool.pmd", 0);
  const int r = s.read();
  ASSERT_GE(r, 0) << s.diag.lastCode;
  EXPECT_TRUE(r & 0x20) << r;
  const BYTE* t14 = FormDefTable(s.header(), 14);
  const BYTE* t15 = FormDefTable(s.header(), 15);
  const BYTE* t19 = FormDefTable(s.header(), 19);
  ASSERT_TRUE(t14 && t15 && t19);
  // ITEM04's record is the fourth one of table 14.
  const BYTE* text = t15 + le16(t14 + 3 * 16 + 6);
  EXPECT_EQ(le16(text), 7u);
  const BYTE expected[] = {0xC1, 0xC2, 0xC3, 0x28};
  EXPECT_EQ(std::memcmp(text + 2, expected, 4), 0);
  EXPECT_EQ(text[8], 0x29);
  EXPECT_EQ(text[9], 0x40);
  // The variable text: its length and "HELLO" in EBCDIC.
  const BYTE* hello = t15 + le16(t14 + 16 + 6);
  EXPECT_EQ(le16(hello), 5u);
  EXPECT_EQ(std::memcmp(hello + 2, "\xC8\xC5\xD3\xD3\xD6", 5), 0);
  // Table 19: two zoned elements, then the texts of the second record.
  const BYTE lengths[] = {6, 6, 6, 4};
  DWORD at = 0;
  for (BYTE n : lengths) {
    EXPECT_EQ(t19[at], n) << at;
    EXPECT_EQ(t19[at + 1], 0) << at;
    at += n;
  }
  EXPECT_EQ(std::memcmp(t19 + 14, "\xC1\xC2\xC3\xC4", 4), 0);
}

// A table-18 reference outside table 19, or a table-14 one outside table
// 15, is a table fault.
TEST(TextPools, AnOffsetOutsideTheTableIsATableFault) {
  auto d = description(generatedForms() + "/textpool.txt");
  for (size_t at : {size_t(d["pos.18"]) + 20 + 10, size_t(d["pos.14"]) + 6}) {
    auto bytes = readFile(generatedForms() + "/textpool.pmd");
    bytes[at] = 0x7F;
    Session s("", 0);  // into VUD, so that table 19 is converted too
    s.fromImage(bytes);
    EXPECT_EQ(s.read(), -901) << at;
  }
}

}  // namespace
