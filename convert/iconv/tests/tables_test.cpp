// The generated tables: layouts, the rows the system states, the exact
// inverses of the EBCDIC maps, and cross-checks against the C library's
// converters.
#include <gtest/gtest.h>
#include <iconv.h>

#include <span>
#include <string>

#include "builtin_tables.h"
#include "joqframe.h"
#include "table_layout.h"

namespace {

// A missing name records a failure but still returns 512 zero bytes, enough for the last two-byte
// code at 2 * 0xFF, so the test can go on. The array is static because the span outlives the call.
std::span<const std::uint8_t> table(const char* name) {
  for (const auto& t : joqtables::kBuiltinTables) {
    if (std::string(t.name) == name) return {t.data, t.size};
  }
  ADD_FAILURE() << "no table " << name;
  static const std::uint8_t none[512] = {};
  return {none, sizeof none};
}

int classAt(const char* map, int b) { return joqframe::classOf(table(map).data(), static_cast<BYTE>(b)); }
// These tables hold two-byte codes, high byte first, so the code for b lies at 2 * b.
int code(const char* name, int b) { return joqframe::codeBE(table(name).data(), 2 * b); }

TEST(GeneratedTables, EveryTableHasItsLayout) {
  // Equal counts catch a layout that has no table, which the loop over the tables would not
  // notice.
  ASSERT_EQ(joqtables::layouts().size(), joqtables::kBuiltinTableCount);
  for (const auto& t : joqtables::kBuiltinTables) {
    const joqtables::Layout* layout = joqtables::findLayout(t.name);
    ASSERT_NE(layout, nullptr) << t.name;
    EXPECT_EQ(joqtables::checkTable(*layout, {t.data, t.size}), "") << t.name;
  }
}

TEST(GeneratedTables, ClassMaps) {
  struct Row {
    const char* map;
    int byte, cls;
  };
  // Most Shift-JIS rows sit at the edges of a range: 0x80 is invalid and 0x81 a lead byte, 0xA0 is
  // single and 0xA1 katakana, 0xFC is the last lead byte and 0xFD invalid again.
  const Row rows[] = {{"M_SJIS", 0x80, 0},   {"M_SJIS", 0x81, 3},   {"M_SJIS", 0xA0, 1},   {"M_SJIS", 0xA1, 2},
                      {"M_SJIS", 0xFC, 3},   {"M_SJIS", 0xFD, 0},   {"M_UJIS", 0x8E, 2},   {"M_UJIS", 0x8F, 4},
                      {"M_UJIS", 0xA0, 0},   {"M_ASCII", 0x0E, 5},  {"M_ASCII", 0x1B, 4},  {"M_ASCII", 0x80, 0},
                      {"M_EASCII", 0x28, 4}, {"M_EASCII", 0x38, 4}, {"M_EASCII", 0x30, 6}, {"M_EKANA", 0x41, 2},
                      {"M_EKANA", 0x57, 1},  {"M_EKANA", 0xBF, 2},  {"M_JKANA", 0x0F, 6},  {"M_JKANA", 0x5F, 2},
                      {"M_JIS8", 0xDF, 2},   {"M_JIS8", 0xE0, 1},   {"M_UNICODE", 0, 7},   {"M_646", 0xFF, 1}};
  for (const Row& r : rows) EXPECT_EQ(classAt(r.map, r.byte), r.cls) << r.map << " " << r.byte;
}

TEST(GeneratedTables, Iso646RowsAndTheirOtherDirection) {
  const auto de = table("A646DE28859");
  // Positions where the German version has its own character: 0x5B is 0xC4 in 8859-1.
  const std::pair<int, int> national[] = {{0x40, 0xA7}, {0x5B, 0xC4}, {0x5C, 0xD6}, {0x5D, 0xDC},
                                          {0x7B, 0xE4}, {0x7C, 0xF6}, {0x7D, 0xFC}, {0x7E, 0xDF}};
  for (auto [from, to] : national) EXPECT_EQ(de[from], to) << from;
  const auto back = table("A88592646DE");
  // The other direction is not an inverse. 0x5B is a bracket in 8859-1, which the German version
  // lacks, so it becomes 0x5F, the substitute.
  for (auto [from, to] : national) EXPECT_EQ(back[from], 0x5F) << from;
  // The upper half is all substitute both ways, so even 0xC4, which 0x5B turns into, does not come
  // back as 0x5B.
  for (int b = 0x80; b < 0x100; ++b) {
    EXPECT_EQ(de[b], 0x5F);
    EXPECT_EQ(back[b], 0x5F);
  }
  EXPECT_EQ(back[0x41], 0x41);
  // The international version is ASCII; the English one lacks '#' and '~'.
  for (int b = 0; b < 0x80; ++b) EXPECT_EQ(table("A64628859")[b], b);
  EXPECT_EQ(table("A646EN28859")[0x23], 0xA3);
  EXPECT_EQ(table("A646EN28859")[0x7E], 0x5F);  // the overline is not in 8859-1
  EXPECT_EQ(table("A88592646EN")[0x23], 0x5F);
  EXPECT_EQ(table("A646SV28859")[0x5D], 0xC5);
}

TEST(GeneratedTables, EbcdicMapsAndTheirExactInverses) {
  const auto a2e = table("ASCII2EASCII");
  EXPECT_EQ(a2e[0x20], 0x40);
  EXPECT_EQ(a2e[0x21], 0x4F);
  EXPECT_EQ(a2e[0x22], 0x7F);
  EXPECT_EQ(a2e[0x0A], 0x25);                    // LF is written as 0x25 ...
  EXPECT_EQ(table("EASCII2ASCII")[0x15], 0x0A);  // ... and both read as LF
  EXPECT_EQ(table("EASCII2ASCII")[0x25], 0x0A);
  // The same EBCDIC byte 0x81 is a katakana in one map and the letter 'a' in the other.
  EXPECT_EQ(table("EKANA2JIS8")[0x81], 0xB1);
  EXPECT_EQ(table("EASCII2ASCII")[0x81], 0x61);
  EXPECT_EQ(table("JIS82EKANA")[0xA0], 0x40);
  EXPECT_EQ(table("JKANA2EKANA")[0x31], 0x81);
  struct Pair {
    const char *forward, *inverse;
    int hi;
  };
  // The last number is the highest value the inverse covers: 0x7F for ASCII, 0xFF for eight-bit
  // JIS.
  for (const Pair& p : {Pair{"EASCII2ASCII", "ASCII2EASCII", 0x7F}, Pair{"EKANA2JIS8", "ASCII2EKANA", 0x7F},
                        Pair{"EKANA2JIS8", "JIS82EKANA", 0xFF}}) {
    const auto f = table(p.forward), inv = table(p.inverse);
    for (int e = 0; e < 256; ++e) {
      // Left out are bytes without a counterpart, katakana when the inverse ends at 0x7F, and
      // 0x15, which reads as LF although LF is written as 0x25.
      if (f[e] == 0xFF || f[e] > p.hi || e == 0x15) continue;
      EXPECT_EQ(inv[f[e]], e) << p.inverse << " of " << e;
    }
    for (int v = 0; v <= p.hi; ++v) {
      // 0xA0 is written as the EBCDIC space 0x40, so it is not required to read back as itself.
      if (inv[v] != 0xFF && !(v == 0xA0 && p.hi == 0xFF)) {
        EXPECT_EQ(f[inv[v]], v) << p.forward << " of " << v;
      }
    }
  }
  for (int b = 0x61; b <= 0x7A; ++b) EXPECT_EQ(table("ASCII2EKANA")[b], 0xFF);  // no lower case
}

// The C library's EBCDIC code page 037 agrees on letters, digits and space.
TEST(GeneratedTables, EbcdicLatinAgreesWithTheCodePage) {
  iconv_t cd = iconv_open("ASCII", "IBM037");
  ASSERT_NE(cd, reinterpret_cast<iconv_t>(-1));
  const auto e2a = table("EASCII2ASCII");
  // Starts at the space; the control codes below it are not compared.
  for (int e = 0x40; e < 0x100; ++e) {
    char in[1] = {static_cast<char>(e)}, out[4];
    char *ip = in, *op = out;
    size_t il = 1, ol = 4;
    // Characters that ASCII lacks make iconv fail, and those bytes are passed over.
    if (iconv(cd, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || op - out != 1) continue;
    const int a = static_cast<unsigned char>(out[0]);
    // Punctuation is not compared because it differs: '!' is 0x4F in these tables but 0x5A in code
    // page 037.
    if ((a >= '0' && a <= '9') || (a >= 'A' && a <= 'Z') || (a >= 'a' && a <= 'z') || a == ' ') {
      EXPECT_EQ(e2a[e], a) << e;
    }
  }
  iconv_close(cd);
}

TEST(GeneratedTables, VudDoubleByteForms) {
  // Indexed by the single-byte code. The digit 0x31 gives 0xA3B1, JIS 0x2331 with both high bits
  // set, while the space has the form 0x4040, and 0x0A gives 0 because it has no double-byte form.
  EXPECT_EQ(code("VUDDVTBL", 0x20), 0x4040);
  EXPECT_EQ(code("VUDDVTBL", 0xA0), 0x4040);
  EXPECT_EQ(code("VUDDVTBL", 0x21), 0xA1AA);
  EXPECT_EQ(code("VUDDVTBL", 0x31), 0xA3B1);
  EXPECT_EQ(code("VUDDVTBL", 0x41), 0xA3C1);
  EXPECT_EQ(code("VUDDVTBL", 0xB1), 0xA5A2);
  EXPECT_EQ(code("VUDDVTBL", 0x0A), 0);
  EXPECT_EQ(code("EASCII2VUD", 0x40), 0x4040);
  EXPECT_EQ(code("EASCII2VUD", 0x6D), 0xA1B2);  // '_' in a narrow run
  EXPECT_EQ(code("EASCII2VUD", 0xC1), 0xA3C1);
  EXPECT_EQ(code("EKANA2VUD", 0x81), 0xA5A2);
}

// ---- pair exception tables through the routines' own lookups -----------------

joqframe::PairTable pairTable(const char* name, std::size_t region = 0) {
  // The name must have a layout, since the result is not tested; a region that does not exist
  // makes at() throw.
  const joqtables::Layout* l = joqtables::findLayout(name);
  const joqtables::Region& entries = l->regions.at(region);
  // Layout offsets count from the start of the table, but the pointer passed here is the start of
  // the region, so the index offset is made relative to it. That matters for regions other than
  // the first.
  joqframe::PairTable t = joqframe::pairTableAt(table(name).data() + entries.at, entries.index - entries.at);
  for (const joqtables::Region& r : l->regions) {
    if (r.kind == joqtables::RegionKind::Codes) {
      t.list = table(name).data() + r.at;
      t.listIndex = r.index ? table(name).data() + r.index : nullptr;
    }
  }
  return t;
}

int lookup(const char* name, int source, std::size_t region = 0) {
  // A miss is reported as -1, which no 16-bit target can equal, so a target of 0 stays
  // distinguishable.
  WORD target = 0;
  if (!joqframe::lookupPair(pairTable(name, region), static_cast<BYTE>(source >> 8), static_cast<BYTE>(source),
                            &target)) {
    return -1;
  }
  return target;
}

// Asks only the list of codes, not the entries, so a code with an entry need not be found here.
bool inList(const char* name, int source) {
  return joqframe::listed(pairTable(name), static_cast<BYTE>(source >> 8), static_cast<BYTE>(source));
}

TEST(GeneratedTables, SpaceEntries) {
  // The double-byte space, 0x8140 in Shift-JIS and 0xA1A1 in EUC, has to become 0x4040, which the
  // JIS arithmetic would not give.
  for (const char* name : {"SJJC", "SJJE", "MSJC", "MSJE"}) EXPECT_EQ(lookup(name, 0x8140), 0x4040) << name;
  for (const char* name : {"UJJC", "UJJE", "SOJC", "SOJE"}) EXPECT_EQ(lookup(name, 0xA1A1), 0x4040) << name;
  const auto sjjc = table("SJJC");
  EXPECT_EQ(joqframe::codeBE(sjjc.data(), 0), 0x8140);  // its first entry
}

TEST(GeneratedTables, KanjiOfThe1983ExchangeInEveryVudTable) {
  // VUD 0xB0B3 is JIS 0x724D (Shift-JIS 0xE9CB), VUD 0xF2CD is JIS 0x3033.
  for (const char* name : {"JCJI", "JEJI"}) {
    EXPECT_EQ(lookup(name, 0xB0B3), 0x724D) << name;
    EXPECT_EQ(lookup(name, 0xF2CD), 0x3033) << name;
  }
  for (const char* name : {"JCSJ", "JESJ", "JCMS", "JEMS"}) EXPECT_EQ(lookup(name, 0xB0B3), 0xE9CB) << name;
  for (const char* name : {"JCUJ", "JEUJ", "JCSO", "JESO"}) EXPECT_EQ(lookup(name, 0xB0B3), 0xF2CD) << name;
  for (const char* name : {"JIJC", "JIJE"}) EXPECT_EQ(lookup(name, 0x724D), 0xB0B3) << name;
  for (const char* name : {"SJJC", "SJJE", "MSJC", "MSJE"}) EXPECT_EQ(lookup(name, 0xE9CB), 0xB0B3) << name;
  // EUC is JIS with the high bits set, so 0x724D is 0xF2CD and 0x3033 is 0xB0B3. The two kanji
  // therefore trade places, and each code must lead to the other.
  for (const char* name : {"UJJC", "UJJE", "SOJC", "SOJE"}) {
    EXPECT_EQ(lookup(name, 0xF2CD), 0xB0B3) << name;
    EXPECT_EQ(lookup(name, 0xB0B3), 0xF2CD) << name;
  }
  // Every one of the 44 rows, through JCJI and back through JIJE.
  int rows = 0;
  const auto jcji = table("JCJI");
  // Entries are four bytes, source then target, and a source of 0 ends them.
  for (std::size_t p = 0; joqframe::codeBE(jcji.data(), p) != 0; p += 4, ++rows) {
    const int vud = joqframe::codeBE(jcji.data(), p), jis = joqframe::codeBE(jcji.data(), p + 2);
    EXPECT_EQ(lookup("JIJE", jis), vud);
  }
  EXPECT_EQ(rows, 44);
}

TEST(GeneratedTables, NamedRows) {
  // The neighbours 0x7D76 and 0x7D77 pin down where the list stops.
  EXPECT_TRUE(inList("JIJC", 0x7D75));
  EXPECT_TRUE(inList("JIJC", 0x7D76));
  EXPECT_FALSE(inList("JIJC", 0x7D77));
  EXPECT_TRUE(inList("JCJI", 0x7AB8));
  EXPECT_TRUE(inList("JESJ", 0xF4A6));
  EXPECT_FALSE(inList("JESJ", 0xF4A5));
  EXPECT_TRUE(inList("JESO", 0xF4A1));
  EXPECT_EQ(lookup("JEUJ", 0x7AB8), 0xFAAD);
  // Region 1 is a second set of entries in the same table, searched separately from region 0.
  EXPECT_EQ(lookup("JEUJ", 0xFAA1, 1), 0xD7A1);  // SS3 list
  EXPECT_EQ(lookup("MSUJ", 0x849F, 1), 0xA8A1);
  EXPECT_EQ(lookup("MSUJ", 0xEA9F, 1), 0xF4A1);
  const auto jcuj = table("JCUJ");  // SS3 list, walked from 2440
  EXPECT_EQ(joqframe::codeBE(jcuj.data(), 2440), 0x7AB8);
  EXPECT_EQ(joqframe::codeBE(jcuj.data(), 2442), 0xD4A2);
  // The zero after this single four-byte entry ends the walk.
  EXPECT_EQ(jcuj[2444], 0);
}

TEST(GeneratedTables, LeadAndRowTablesAsShipped) {
  // Both tables are indexed from 0xA0 and the second starts 96 bytes after the first, which leaves
  // room for 0xA0 to 0xFF.
  for (auto [name, lead, rows] : {std::tuple{"UJJC", 2604, 2700}, std::tuple{"UJJE", 4868, 4964},
                                  std::tuple{"SOJC", 712, 808}, std::tuple{"SOJE", 1988, 2084}}) {
    const auto t = table(name);
    EXPECT_EQ(t[lead + 0xA1 - 0xA0], 0xA1) << name;
    EXPECT_EQ(t[lead + 0xF6 - 0xA0], 0xF6) << name;
    // Lead bytes stay unchanged up to 0xF6, then jump to 0x76 and 0x78 for 0xF7 and 0xF9. The row
    // table below steps from 0x75 to 0x79 and so leaves those values free.
    EXPECT_EQ(t[lead + 0xF7 - 0xA0], 0x76) << name;
    EXPECT_EQ(t[lead + 0xF9 - 0xA0], 0x78) << name;
    EXPECT_EQ(t[lead + 0xFE - 0xA0], 0xFE) << name;
    EXPECT_EQ(t[rows + 0xA1 - 0xA0], 0x41) << name;
    EXPECT_EQ(t[rows + 0xD5 - 0xA0], 0x75) << name;
    EXPECT_EQ(t[rows + 0xD6 - 0xA0], 0x79) << name;
    EXPECT_EQ(t[rows + 0xFD - 0xA0], 0xA0) << name;
    // The last row falls outside the run: 0xFD gives 0xA0, but 0xFE gives 0xF8.
    EXPECT_EQ(t[rows + 0xFE - 0xA0], 0xF8) << name;
  }
  // The opposite direction, indexed from 0x40. The points checked undo those of the row tables
  // above: 0x75 gives 0xD5 and 0x79 gives 0xD6, with the same gap between them.
  for (auto [name, at] : {std::pair{"JCUJ", 2460}, std::pair{"JEUJ", 4868}}) {
    const auto t = table(name);
    EXPECT_EQ(t[at + 0x41 - 0x40], 0xA1) << name;
    EXPECT_EQ(t[at + 0x75 - 0x40], 0xD5) << name;
    EXPECT_EQ(t[at + 0x79 - 0x40], 0xD6) << name;
    EXPECT_EQ(t[at + 0xA0 - 0x40], 0xFD) << name;
  }
}

}  // namespace
