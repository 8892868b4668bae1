// Group indication: the queue in level order, the section read once, and
// the blanking of repeated values by level.
#include "group_indication.h"

#include <memory>

#include "script_fixture.h"

namespace {

// Holds an item together with its record and work bytes. The item's pointers lead into the same
// object, so it must stay at its address, and a field may have at most 16 bytes.
struct Owned {
  MedItem item{};
  char data[16] = {};
  char work[16] = {};
};

class GroupIndicationTest : public zun1test::ScriptTest {
 protected:
  // The queue's elements and pExtTbl point to objects of the test, so both are emptied before the
  // base class tears down.
  void TearDown() override {
    GrpSupQueAllDel(&run_.grpQueue);
    for (ExtRec*& e : pExtTbl) e = nullptr;
    ScriptTest::TearDown();
  }
  MedItem* item(const char* name, BYTE type, WORD length, const char* substitute = nullptr) {
    items_.push_back(std::make_unique<Owned>());
    Owned& o = *items_.back();
    std::strcpy(o.item.caName, name);
    o.item.cType = type;
    o.item.wLength = length;
    o.item.pData = o.data;
    o.item.pWork = o.work;
    o.item.cBufferFlags = MED_BUF_WORK;
    o.item.pSubstitute = const_cast<char*>(substitute);
    return &o.item;
  }
  // The queue over items at the given levels, in the given order.
  void queue(std::initializer_list<std::pair<MedItem*, DWORD>> entries) {
    // Inserts before the element the level search finds, or at the end when it finds none. C3, A1,
    // B2, B2 2 thus gives A, B, B2, C: the second level 2 entry goes in front of C, not in front
    // of B.
    for (auto [m, level] : entries) {
      GrpSupElement* e = GrpSupQueGetBuf();
      e->pItem = m;
      e->dwLevel = level;
      if (GrpSupElement* after = GrpSupQueSearchLv(&run_.grpQueue, level))
        GrpSupQueAddBef(&run_.grpQueue, after, e);
      else
        GrpSupQueAdd(&run_.grpQueue, e);
    }
  }
  // Copies exactly wLength bytes without a terminator, so the text must be at least as long as the
  // item.
  static void set(MedItem* m, const char* text) { std::memcpy(m->pData, text, m->wLength); }
  static std::string field(const MedItem* m) { return std::string(m->pData, m->wLength); }
  // Runs one print line: set the values, blank the repeats, read the fields in queue order, then
  // put the values back. The fields must be read before GrpSupGroupSetBack, which undoes the
  // blanking.
  std::string line(std::initializer_list<std::pair<MedItem*, const char*>> values) {
    for (auto [m, v] : values) set(m, v);
    GrpSupGroupCheck(&run_.grpQueue, 0);
    std::string out;
    for (GrpSupElement* e = GrpSupQueTop(&run_.grpQueue); e; e = GrpSupQueNext(e))
      out += (out.empty() ? "" : "|") + field(e->pItem);
    GrpSupGroupSetBack(&run_.grpQueue);
    return out;
  }

  std::vector<std::unique_ptr<Owned>> items_;
};

TEST_F(GroupIndicationTest, RepeatedValuesBlankByLevel) {
  MedItem* a = item("A", 2, 2);
  MedItem* b = item("B", 2, 2);
  MedItem* b2 = item("B2", 2, 2);
  MedItem* c = item("C", 2, 2);
  queue({{c, 3}, {a, 1}, {b, 2}, {b2, 2}});
  std::string order;
  for (GrpSupElement* e = GrpSupQueTop(&run_.grpQueue); e; e = GrpSupQueNext(e)) order += e->pItem->caName;
  EXPECT_EQ(order, "ABB2C");  // ascending levels, equal levels in arrival order
  set(a, "a1"), set(b, "b1"), set(b2, "x1"), set(c, "c1");
  GrpSupGroupCheck(&run_.grpQueue, 1);  // the first line prints in full
  EXPECT_EQ(field(a) + field(b) + field(b2) + field(c), "a1b1x1c1");
  GrpSupGroupSetBack(&run_.grpQueue);
  EXPECT_EQ(line({{a, "a1"}, {b, "b1"}, {b2, "x1"}, {c, "c1"}}), "  |  |  |  ");
  // B changes at level 2 and prints. B2 has the same level and is unchanged, so it stays blank,
  // while C at level 3 prints again although it is still c1.
  EXPECT_EQ(line({{a, "a1"}, {b, "b2"}, {b2, "x1"}, {c, "c1"}}), "  |b2|  |c1");
  EXPECT_EQ(line({{a, "a1"}, {b, "b2"}, {b2, "x2"}, {c, "c1"}}), "  |  |x2|c1");
  EXPECT_EQ(line({{a, "a2"}, {b, "b2"}, {b2, "x2"}, {c, "c1"}}), "a2|b2|x2|c1");
  // The values come back after the line.
  EXPECT_EQ(field(a) + field(c), "a2c1");
}

TEST_F(GroupIndicationTest, ASubstituteTextStandsRightInANumericItem) {
  MedItem* n = item("N", 5, 5, "*");
  MedItem* x = item("X", 2, 4, "ab");
  queue({{n, 1}, {x, 1}});
  set(n, "00012"), set(x, "wxyz");
  // The first line gives the values that the next one is compared with; without it the second line
  // would not count as a repeat.
  GrpSupGroupCheck(&run_.grpQueue, 1);
  GrpSupGroupSetBack(&run_.grpQueue);
  EXPECT_EQ(line({{n, "00012"}, {x, "wxyz"}}), "    *|ab  ");
}

TEST_F(GroupIndicationTest, TheSectionIsReadOnceForTheDetailGroups) {
  MedItem* a = item("KEY1", 2, 2);
  MedItem* b = item("KEY2", 2, 2);
  MedItem* plain = item("OTHER", 2, 2);
  MedItem* noWork = item("KEY3", 2, 2);
  // Without the work buffer flag KEY3 is left out of the queue although the section names it,
  // hence the count of 2 below.
  noWork->cBufferFlags = 0;
  MedGroup group{};
  std::strcpy(group.caName, "DE1");
  group.pItems[0] = a, group.pItems[1] = b, group.pItems[2] = plain, group.pItems[3] = noWork;
  group.iItems = 4;
  MedGroup* groups[] = {&group, nullptr};
  run_.pGrpTbl = groups;
  ExtRec detail{};
  detail.cKind = PARA_DETAIL;
  std::strcpy(detail.caPartition, "DE1");
  pExtTbl[0] = &detail;
  // The levels run against the order of the items in the group, so KEY2 at the top shows that the
  // level decides.
  const std::string path = zun1test::writeTempFile(own(".zun"),
                                                   "[ITEM_GROUP_ATTR]\nKEY2=1\nKEY1=2\nKEY3=1\n");
  ASSERT_EQ(GrpSupScrRead(&run_, path.c_str()), 0);
  ASSERT_EQ(run_.grpQueue.iCount, 2);
  EXPECT_EQ(GrpSupQueTop(&run_.grpQueue)->pItem, b);
  EXPECT_TRUE(a->cBufferFlags & MED_BUF_GROUPED);
  EXPECT_FALSE(plain->cBufferFlags & MED_BUF_GROUPED);
  ASSERT_EQ(GrpSupScrRead(&run_, path.c_str()), 0);  // read once
  EXPECT_EQ(run_.grpQueue.iCount, 2);
  // With the queue emptied and the detail record gone, reading the same section fails with message
  // 27.
  GrpSupQueAllDel(&run_.grpQueue);
  pExtTbl[0] = nullptr;
  markMessages();
  EXPECT_EQ(GrpSupScrRead(&run_, path.c_str()), -1);
  EXPECT_EQ(messages(), std::vector<std::string>{"27"});
  // The table is a local array, so the run must not keep its address after the test.
  run_.pGrpTbl = nullptr;
}

}  // namespace
