// The queries on generated forms: items in form order (with the merge of
// table-8 records by sort key, the item list, the row rule and its band
// item) and in table order, groups and members, constants, attribute names
// with their texts; level and edition checks; a damaged offset gives 0.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support.h"

namespace {

using namespace fdtest;

struct Loaded {
  Session s;
  BYTE constants[FORMDEF_CONSTANTS_BLOCK]{}, item[FORMDEF_ITEM_BLOCK]{}, group[FORMDEF_GROUP_BLOCK]{},
      attribute[FORMDEF_ATTRIBUTE_BLOCK]{};
  FormDefQuery q{};
  char text[FORMDEF_TEXT_MAX]{};
  int status = 0;

  explicit Loaded(const std::string& form) : s(generatedForms() + "/" + form + ".pmd") {
    status = s.read();
    q = {s.header(), constants, item, group, attribute};
  }
  std::string name(const BYTE* at) const { return std::string(reinterpret_cast<const char*>(at), 6); }
  // The text of a prefixed entry: length, kind, text.
  std::string prefixedText() const { return std::string(text + 2, size_t(BYTE(text[0]))); }

  // Every item of one enumeration: name, result and class byte.
  std::vector<std::string> items(int level, int mode) {
    std::vector<std::string> out;
    for (int r; (r = frmditm(level, &q, text, mode)) != -1;) {
      if (r <= 0 || out.size() > 20) {
        out.push_back("result " + std::to_string(r));
        break;
      }
      out.push_back(name(item) + "/" + std::to_string(r) + "/" + std::to_string(item[56]));
    }
    return out;
  }
};

TEST(FormQueries, ItemsInFormOrderMergeTable8BySortKey) {
  Loaded f("queries");
  ASSERT_GE(f.status, 0) << f.s.diag.lastCode;
  ASSERT_NE(frmdinit(&f.q), 0);
  // ITEM04 (kind 0x41) is never delivered in form order; the table-8 record
  // TAB801 (sort key 25) comes before the first field with a higher key,
  // ITEM02 (30); the fields keep their table order.
  EXPECT_EQ(f.items(1, 1), (std::vector<std::string>{"ITEM01/1/1", "TAB801/1/1", "ITEM02/1/1", "ITEM03/1/1"}));
  ASSERT_EQ(frreadinit(1, &f.q, 2), 1);
  ASSERT_EQ(frmditm(1, &f.q, f.text, 1), 1);
  EXPECT_EQ(f.name(f.item), "ITEM01");
  EXPECT_EQ(f.item[16], 0x11);                 // attribute kind
  EXPECT_EQ(le16(f.item + 8), 0u);             // position at 4
  EXPECT_EQ(le16(f.item + 12), 10u);           // value at 8
  EXPECT_EQ(le16(f.item + 14), 20u);           // value at 10
  EXPECT_EQ(le16(f.item + 20), 10u);           // sort key
  EXPECT_EQ(le16(f.item + 58), 20u);           // class value 1: value at 10
  EXPECT_EQ(f.item[60], 1);                    // subkind 1
  EXPECT_EQ(le16(f.item + 24), 100u);          // attribute value at 4
  EXPECT_EQ(f.item[26], 1);
  EXPECT_EQ(f.item[30], 'A');
  EXPECT_EQ(f.prefixedText(), "TEXT OF ITEM01");
  // The table-8 record with its extension.
  ASSERT_EQ(frmditm(1, &f.q, f.text, 1), 1);
  EXPECT_EQ(f.name(f.item), "TAB801");
  EXPECT_EQ(f.item[16], 0x2E);
  EXPECT_EQ(f.item[49], 1);
  EXPECT_EQ(le16(f.item + 8), 40u);
  EXPECT_EQ(le16(f.item + 10), 50u);
  EXPECT_EQ(f.item[18], 5);
  EXPECT_EQ(f.item[17], 9);
  EXPECT_EQ(le16(f.item + 20), 25u);
  EXPECT_EQ(le16(f.item + 14), 77u);
  EXPECT_EQ(le16(f.item + 58), 77u);
  EXPECT_EQ(f.item[50], 0x33);
  EXPECT_EQ(f.prefixedText(), "TABLE EIGHT");
}

TEST(FormQueries, ItemsInTableOrderByLevel) {
  Loaded f("queries");
  ASSERT_GE(f.status, 0) << f.s.diag.lastCode;
  EXPECT_EQ(f.items(1, 2), (std::vector<std::string>{"ITEM01/1/0", "ITEM02/1/0", "ITEM03/1/0", "TAB801/1/0"}));
  frreadinit(1, &f.q, 2);
  // Above level 1 the kind-0x4_ item is delivered too.
  EXPECT_EQ(f.items(2, 2),
            (std::vector<std::string>{"ITEM01/1/0", "ITEM02/1/0", "ITEM03/1/0", "ITEM04/1/0", "TAB801/1/0"}));
  EXPECT_EQ(frmditm(4, &f.q, f.text, 2), -4);
  EXPECT_EQ(frmditm(1, &f.q, f.text, 3), -5);
  EXPECT_EQ(frmditm(1, &f.q, nullptr, 1), 0);
}

TEST(FormQueries, RowRuleBandItemAndItemList) {
  Loaded f("rows");
  ASSERT_GE(f.status, 0) << f.s.diag.lastCode;
  // The form has an item list: its entries come in list order with their
  // class values, and the named ones are described as field items.
  ASSERT_EQ(frmditm(1, &f.q, f.text, 1), 1);
  EXPECT_EQ(f.name(f.item), "ITEM01");
  EXPECT_EQ(f.item[56], 1);
  EXPECT_EQ(le16(f.item + 58), 0u);
  EXPECT_EQ(f.item[60], 2);
  EXPECT_EQ(f.item[61], 3);
  EXPECT_EQ(le16(f.item + 62), 1u);
  EXPECT_EQ(f.items(1, 1).size(), 3u);
  EXPECT_EQ(frmditm(1, &f.q, f.text, 1), -1);

  // Without the list: head rows 1 to 3, repeat rows 3 to 5. ITEM02 (row 4)
  // and TAB801 (row 3) lie in the repeat rows; ITEM03 (row 1) is in the head
  // rows and comes after one band item.
  BYTE* h = f.s.header();
  h[248] = h[249] = 0;
  frreadinit(1, &f.q, 2);
  EXPECT_EQ(f.items(1, 1), (std::vector<std::string>{"ITEM01/1/1", std::string(6, '\0') + "/1/1", "ITEM03/1/2"}));
  ASSERT_EQ(frreadinit(1, &f.q, 2), 1);
  ASSERT_EQ(frmditm(1, &f.q, f.text, 1), 1);
  ASSERT_EQ(frmditm(1, &f.q, f.text, 1), 1);
  EXPECT_EQ(f.item[60], 0x10);
  EXPECT_EQ(f.item[61], 1);
  EXPECT_EQ(le16(f.item + 62), 1u);  // header byte 41
  EXPECT_EQ(f.text[0], 0);
}

TEST(FormQueries, GroupsMembersAndTexts) {
  Loaded f("queries");
  ASSERT_GE(f.status, 0) << f.s.diag.lastCode;
  ASSERT_EQ(frmdgrp(1, &f.q, 1, f.text, nullptr, 0, nullptr), 1);
  EXPECT_EQ(f.name(f.group), "GRPA  ");
  EXPECT_EQ(le16(f.group + 8), 2u);
  EXPECT_EQ(f.group[10], 1);
  EXPECT_EQ(f.group[15], 2);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(f.group + 11), 4), std::string("\3\4\5\6"));
  EXPECT_EQ(f.text[0], 0);  // no text for this group
  // Members refer to the items' field records; their names come from table 7.
  ASSERT_EQ(frmdgrp(1, &f.q, 2, f.text, nullptr, 0, nullptr), 1);
  EXPECT_EQ(f.name(f.group + 20), "ITEM01");
  ASSERT_EQ(frmdgrp(1, &f.q, 2, f.text, nullptr, 0, nullptr), 1);
  EXPECT_EQ(f.name(f.group + 20), "ITEM02");
  EXPECT_EQ(frmdgrp(1, &f.q, 2, f.text, nullptr, 0, nullptr), -1);
  ASSERT_EQ(frmdgrp(1, &f.q, 1, f.text, nullptr, 0, nullptr), 1);
  EXPECT_EQ(f.name(f.group), "GRPB  ");
  EXPECT_EQ(le16(f.group + 8), 1u);
  EXPECT_EQ(f.prefixedText(), "SECOND GROUP");
  EXPECT_EQ(frmdgrp(1, &f.q, 1, f.text, nullptr, 0, nullptr), -1);

  char member[7] = {};
  EXPECT_EQ(frmdgrp(1, &f.q, 3, f.text, "GRPA", 2, member), 1);
  EXPECT_EQ(std::string(member), "ITEM02");
  EXPECT_EQ(frmdgrp(1, &f.q, 3, f.text, "GRPB", 2, member), -1);
  EXPECT_EQ(frmdgrp(1, &f.q, 3, f.text, "NONE", 1, member), 0);
  EXPECT_EQ(frmdgrp(1, &f.q, 3, f.text, "GRPA", 0, member), 0);
  EXPECT_EQ(frmdgrp(1, &f.q, 4, f.text, nullptr, 0, nullptr), -5);
  EXPECT_EQ(frmdgrp(2, &f.q, 1, f.text, nullptr, 0, nullptr), -4);
}

TEST(FormQueries, ConstantsAndAttributeNames) {
  Loaded f("queries");
  ASSERT_GE(f.status, 0) << f.s.diag.lastCode;
  ASSERT_EQ(frmdcst(1, &f.q, f.text), 1);
  EXPECT_EQ(f.constants[0], 4);  // code byte
  EXPECT_EQ(f.constants[1], 8);  // edition
  EXPECT_EQ(f.constants[2], 0x80);
  EXPECT_EQ(le32(f.constants + 4), le32(f.s.header() + FORMDEF_H_SIZE));
  EXPECT_EQ(le16(f.constants + 8), 80u);
  EXPECT_EQ(le16(f.constants + 10), 66u);
  EXPECT_EQ(le16(f.constants + 12), 120u);
  EXPECT_EQ(f.constants[14], 0xC0);
  EXPECT_EQ(f.constants[17], 0x25);
  EXPECT_EQ(le16(f.constants + 26), 9u);
  EXPECT_EQ(f.prefixedText(), "FORM TEXT");
  EXPECT_EQ(frmdcst(2, &f.q, f.text), -4);

  // Level 1: the first ATR1 (also in tables 21 and 17), ATR2 with its
  // special code, ATR4 from table 21, then ATR3 from table 17; the repeated
  // ATR1s are left out.
  struct Want {
    const char* name;
    BYTE code, flags, mark, source;
  };
  const Want level1[] = {{"ATR1", 1, 0x11, 0, 0x70}, {"ATR2", 125, 0x10, 0, 0xC0}, {"ATR4", 0, 0x11, 0x80, 0x20},
                         {"ATR3", 5, 0x11, 0x80, 0x10}};
  for (const Want& w : level1) {
    ASSERT_EQ(frmdatmn(1, &f.q, f.text), 1) << w.name;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(f.attribute + 4), 4), w.name);
    EXPECT_EQ(f.attribute[0], w.code) << w.name;
    EXPECT_EQ(f.attribute[1], w.flags) << w.name;
    EXPECT_EQ(f.attribute[2], w.mark) << w.name;
    EXPECT_EQ(f.attribute[3], w.source) << w.name;
    if (std::string(w.name) == "ATR1") {
      EXPECT_EQ(f.prefixedText(), "FIRST ATTRIBUTE");
    }
  }
  EXPECT_EQ(frmdatmn(1, &f.q, f.text), -1);
  // Level 2 delivers every table-1 record.
  ASSERT_EQ(frreadinit(1, &f.q, 4), 1);
  int count = 0;
  while (frmdatmn(2, &f.q, f.text) == 1) ++count;
  EXPECT_EQ(count, 3);
  EXPECT_EQ(frmdatmn(3, &f.q, f.text), -4);
}

TEST(FormQueries, LevelEditionAndInitChecks) {
  struct Level {
    int kind, level, want;
  };
  for (const Level& c : {Level{2, 3, 1}, Level{2, 4, -4}, Level{1, 0, 0}, Level{6, 1, 0}, Level{4, 2, 1},
                         Level{4, 3, -4}, Level{5, 2, -4}, Level{1, 1, 1}})
    EXPECT_EQ(frflvchk(c.kind, c.level), c.want) << c.kind << " " << c.level;

  BYTE h[256]{};
  FormDefQuery q{h, nullptr, nullptr, nullptr, nullptr};
  struct Edition {
    BYTE edition, flags;
    int want;
  };
  for (const Edition& c : {Edition{0x8D, 0, 1}, Edition{0x8E, 0, -3}, Edition{16, 0, -3}, Edition{15, 0, 1},
                           Edition{5, 0x20, -2}}) {
    h[13] = c.edition;
    h[28] = c.flags;
    EXPECT_EQ(frmedchk(&q), c.want) << int(c.edition);
  }
  EXPECT_EQ(frmedchk(nullptr), 0);
  EXPECT_EQ(frmdinit(nullptr), 0);
  EXPECT_EQ(frreadinit(1, &q, 3), -6);
  EXPECT_EQ(frreadinit(1, &q, 2), 0);  // no item block
}

// EUC and VUD forms read into Shift-JIS answer with Shift-JIS names and
// texts; the kanji text agrees with the generator's own codec.
TEST(FormQueries, FormsInOtherCodesAnswerInShiftJis) {
  for (const char* form : {"euc", "vud"}) {
    Loaded f(form);
    ASSERT_GE(f.status, 0) << form << " " << f.s.diag.lastCode;
    EXPECT_EQ(f.items(1, 2), (std::vector<std::string>{"ITEM01/1/0", "ITEM02/1/0", "ITEM03/1/0", "TAB801/1/0"}))
        << form;
    ASSERT_EQ(frmdgrp(1, &f.q, 1, f.text, nullptr, 0, nullptr), 1);
    ASSERT_EQ(frmdgrp(1, &f.q, 2, f.text, nullptr, 0, nullptr), 1);
    EXPECT_EQ(f.name(f.group + 20), "ITEM01") << form;
    ASSERT_EQ(frmdatmn(1, &f.q, f.text), 1);
    EXPECT_EQ(f.prefixedText(), "FIRST ATTRIBUTE") << form;
    ASSERT_EQ(frmdcst(1, &f.q, f.text), 1);
    EXPECT_EQ(f.constants[0], 4) << form;
    EXPECT_EQ(f.prefixedText(), "FORM TEXT") << form;
  }
  Loaded f("euc");
  ASSERT_EQ(frmditm(1, &f.q, f.text, 2), 1);
  const auto sjis = readFile(generatedForms() + "/euc.item01.sjis");
  EXPECT_EQ(f.prefixedText(), std::string(sjis.begin(), sjis.end()));
  EXPECT_EQ(f.text[1], 0);  // a double-byte text
}

// A field-record offset or a group offset that leads outside its table
// gives 0, never a read outside the form.
TEST(FormQueries, DamagedOffsetsGiveZero) {
  Loaded f("queries");
  ASSERT_GE(f.status, 0) << f.s.diag.lastCode;
  BYTE* t7 = FormDefTable(f.s.header(), 7);
  const BYTE saved[2] = {t7[6], t7[7]};
  t7[6] = t7[7] = 0x7F;
  EXPECT_EQ(frmditm(1, &f.q, f.text, 2), 0);
  std::memcpy(t7 + 6, saved, 2);
  BYTE* t6 = FormDefTable(f.s.header(), 6);
  t6[6] = 0x7F;
  EXPECT_EQ(frmdgrp(1, &f.q, 1, f.text, nullptr, 0, nullptr), 0);
  // A count beyond the index table.
  BYTE* h = f.s.header();
  h[72] = 200;
  frreadinit(1, &f.q, 2);
  EXPECT_EQ(f.items(1, 2), (std::vector<std::string>{"ITEM01/1/0", "ITEM02/1/0", "ITEM03/1/0", "result 0"}));
}

// No table of a form definition carries the form's face names: every
// generated form, whatever its kind, reads and answers no font-name table.
TEST(FontNameTable, NoFormCarriesOne) {
  int forms = 0;
  for (const auto& entry : std::filesystem::directory_iterator(generatedForms())) {
    if (entry.path().extension() != ".pmd") continue;
    SCOPED_TRACE(entry.path().string());
    Session s(entry.path().string());
    if (s.read() < 0) continue;  // the damaged and oversized ones
    ++forms;
    EXPECT_EQ(FormDefFontNameTable(&s.context), nullptr);
  }
  EXPECT_GT(forms, 5);
  EXPECT_EQ(FormDefFontNameTable(nullptr), nullptr);
}

}  // namespace
