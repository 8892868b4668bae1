// Names, settings, the pair table, the user-area bounds and the binding
// rules of the front end.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core_binding.h"
#include "core_codesets.h"

using namespace joqcore;

namespace {

// A registry of string values; a key not in keys cannot be opened.
struct FakeRegistry {
  std::map<std::string, std::map<std::string, std::string>> keys;
  // The returned function refers to this object, so the registry must outlive it.
  ValueReader reader() const {
    return [this](const char* key, const char* value) -> std::optional<std::string> {
      const auto k = keys.find(key);
      if (k == keys.end()) return std::nullopt;
      const auto v = k->second.find(value);
      // An existing key without the value gives an empty string, which differs from the missing
      // key above. The code under test thus meets both cases.
      return v == k->second.end() ? std::string() : v->second;
    };
  }
};

// What an open reads from the registry before it looks at any name. Everything starts at zero, and
// readSettings puts in its own presets.
struct Opened {
  joqsettings settings{};
  LONG vud = 0, jis = 0;
  BYTE udefctl = 0;
};

Opened readFrom(const FakeRegistry& reg) {
  Opened o;
  readSettings(reg.reader(), &o.settings, &o.vud, &o.jis, &o.udefctl);
  // A choice of -1 means that the registry named none. resolveName is given 0 for that.
  if (o.vud == -1) o.vud = 0;
  if (o.jis == -1) o.jis = 0;
  return o;
}

// resolveName is always given a string for the family, so callers who do not care about it get a
// local one that is dropped.
BYTE resolve(const Opened& o, const char* name, std::string* family = nullptr) {
  std::string scratch;
  return resolveName(name, o.vud, static_cast<DWORD>(o.jis), o.settings, family ? family : &scratch);
}

TEST(CodeSetNames, TableAndCanonicalFamilies) {
  // This number changes whenever a name or alias is added or removed. 0x40 below is no code set
  // and must give a null family.
  EXPECT_EQ(nameTable().size(), 43u);
  EXPECT_STREQ(familyOf(JOQ_USER), "us");
  EXPECT_STREQ(familyOf(JOQ_VUDCOREKANA), "jc");
  EXPECT_EQ(familyOf(0x40), nullptr);
}

TEST(CodeSetNames, ResolutionWithoutSettings) {
  const Opened o = readFrom({});
  struct Row {
    const char* name;
    BYTE code;
    const char* family;
  };
  const Row rows[] = {{"sjis", 0x22, "sj"},
                      {"Sjis", 0x22, "sj"},
                      {"JIS", 0x24, "j8"},
                      {"EUCJP", 0x21, "uj"},
                      {"U90", 0x21, "uj"},
                      {"VUDKANA", 0x28, "je"},
                      {"VUDJAPANESE", 0x27, "je"},
                      {"vudjapan", 0x27, "je"},
                      {"ISO-2022-JP", 0x23, "j7"},
                      {"UTF-8", 0, ""},
                      {"UTF8", 0x35, "u8"},
                      {"646sv", 0x09, "1b"},
                      {"user", 0x30, "us"},
                      {"VUDAUGJAPAN", 0, ""},
                      {"", 0, ""}};
  // The family string is new for each row, so a refused name must give code 0 and also leave it
  // empty. "UTF-8" is refused that way while "UTF8" is accepted, and upper and lower case make no
  // difference.
  for (const Row& r : rows) {
    std::string family;
    EXPECT_EQ(resolve(o, r.name, &family), r.code) << r.name;
    EXPECT_EQ(family, r.family) << r.name;
  }
  // A name of 256 characters must simply not be found.
  EXPECT_EQ(resolve(o, std::string(256, 'A').c_str()), 0);
}

TEST(CodeSetNames, ResolutionFollowsTheRegistry) {
  FakeRegistry reg;
  // Each value redirects a general name to one variant: sjis to 0x2E, JIS to 0x23, EUCJP to 0x2C
  // through the ending of LANG, and the VUD names to the core sets. The values match in any case.
  reg.keys[kConvertTypeKey] = {{"S-JISTYPE", "sjisms"}, {"JIS", "JISKANA7"}, {"LANG", "JA_jp.s90"}, {"VUD", "VUDCORE"}};
  Opened o = readFrom(reg);
  std::string family;
  EXPECT_EQ(resolve(o, "sjis", &family), 0x2E);
  // The code is that of the variant, but the family is still the one of the name that was asked
  // for.
  EXPECT_EQ(family, "sj");
  EXPECT_EQ(resolve(o, "JIS"), 0x23);
  EXPECT_EQ(resolve(o, "EUCJP"), 0x2C);
  family.clear();
  EXPECT_EQ(resolve(o, "VUDKANA", &family), 0x2B);
  EXPECT_EQ(family, "jc");
  EXPECT_EQ(resolve(o, "VUDJAPAN"), 0x2A);
  EXPECT_EQ(resolve(o, "VUDJAPANESE"), 0x27);  // not an alias
  // A LANG without such an ending leaves EUCJP at its default, 0x21.
  reg.keys[kConvertTypeKey] = {{"LANG", "C"}};
  EXPECT_EQ(resolve(readFrom(reg), "EUCJP"), 0x21);
}

TEST(Settings, PresetsKeysAndOffsets) {
  Opened o = readFrom({});
  EXPECT_EQ(o.settings.euctype, -1);
  EXPECT_EQ(o.settings.eucjp, 1);
  EXPECT_EQ(o.udefctl, JOQ_UDEF_UNSET);
  struct Row {
    const char* value;
    const char* text;
    // A pointer to a member, so that each row can name the offset field it checks.
    LONG joqsettings::*field;
    LONG want;
  };
  // A valid text is stored less 1: "33" gives 32 and "20" gives 19. -1 stands for no offset, which
  // is what 0, a number past the limit, a stray letter or the four digits "0033" give. "257" is
  // not refused but gives the same 0 as "1" does (257 - 256 = 1).
  const Row rows[] = {
      {"S-EUCOFFSET", "34", &joqsettings::eucoffset, -1},   {"S-EUCOFFSET", "0", &joqsettings::eucoffset, -1},
      {"S-EUCOFFSET", "1", &joqsettings::eucoffset, 0},     {"S-EUCOFFSET", "12a", &joqsettings::eucoffset, -1},
      {"S-EUCOFFSET", "0033", &joqsettings::eucoffset, -1}, {"VUDOFFSET", "33", &joqsettings::vudoffset, 32},
      {"S-JISOFFSET", "257", &joqsettings::sjisoffset, 0},  {"S-JISOFFSET", "20", &joqsettings::sjisoffset, 19},
      {"S-JISOFFSET", "21", &joqsettings::sjisoffset, -1},
  };
  for (const Row& r : rows) {
    FakeRegistry reg;
    reg.keys[kOffsetKey] = {{r.value, r.text}};
    EXPECT_EQ(readFrom(reg).settings.*r.field, r.want) << r.value << "=" << r.text;
  }
  FakeRegistry reg;
  reg.keys[kConvertTypeKey] = {{"UDEFCTL", "only"}, {"EUCTYPE", "s90"}};
  o = readFrom(reg);
  EXPECT_EQ(o.udefctl, JOQ_UDEF_ONLY);
  EXPECT_EQ(o.settings.euctype, 0);
  // A text of 80 characters is no valid choice, and the setting stays unset.
  reg.keys[kConvertTypeKey] = {{"UDEFCTL", std::string(80, 'U')}};
  EXPECT_EQ(readFrom(reg).udefctl, JOQ_UDEF_UNSET);
}

TEST(Settings, NormalisationWithoutRegistry) {
  struct Row {
    BYTE from, to;
    LONG euctype, eucoffset, sjistype, sjisoffset;
  };
  // The type fields follow the variant of each side, and the offsets get defaults that depend on
  // it. DOS gets -10, which is offset 1 stored as n - 11. The VUD offset is 8 in each case, even
  // though no row has a VUD side.
  const Row rows[] = {{JOQ_UJIS, JOQ_SJIS, 1, 8, 0, 0},
                      {JOQ_S90, JOQ_SJIS, 0, 0, 0, 0},
                      {JOQ_EUCHP, JOQ_SJISMS, 2, 0, 2, 0},
                      {JOQ_SJISDOS, JOQ_UJIS, 1, 8, 1, -10},
                      {JOQ_SJISHP, JOQ_S90, 0, 0, 3, -8}};
  for (const Row& r : rows) {
    Opened o = readFrom({});
    normaliseSettings(&o.settings, r.from, r.to);
    EXPECT_EQ(o.settings.euctype, r.euctype);
    EXPECT_EQ(o.settings.eucoffset, r.eucoffset);
    EXPECT_EQ(o.settings.sjistype, r.sjistype);
    EXPECT_EQ(o.settings.sjisoffset, r.sjisoffset);
    EXPECT_EQ(o.settings.vudoffset, 8);
  }
}

TEST(PairTable, Entries) {
  struct Row {
    BYTE from, to;
    const char* nn;
  };
  // "00" means that no library converts the pair. Two variants of the same code set give it, and
  // so does SJIS to UTF8, where only SJISMS has a library. The unknown code 0x40 gives "00" too
  // instead of failing.
  const Row rows[] = {
      {JOQ_UJIS, JOQ_SJIS, "23"},       {JOQ_SJIS, JOQ_SJISMS, "00"},      {JOQ_8859, JOQ_646DE, "11"},
      {JOQ_646IT, JOQ_8859, "11"},      {JOQ_646, JOQ_646DE, "00"},        {JOQ_ASCII, JOQ_JIS8, "11"},
      {JOQ_ASCII, JOQ_JISKANA7, "14"},  {JOQ_EUCHP, JOQ_SJISHP, "00"},     {JOQ_SJISHP, JOQ_EUCHP, "00"},
      {JOQ_SJISMS, JOQ_UTF8, "27"},     {JOQ_SJIS, JOQ_UTF8, "00"},        {JOQ_SJISDOS, JOQ_UCS2, "00"},
      {JOQ_VUDAUGKANA, JOQ_UCS2, "27"}, {JOQ_VUDCOREKANA, JOQ_UCS2, "00"}, {JOQ_JISKANA, JOQ_USER, "66"},
      {JOQ_USER, JOQ_USER, "66"},       {JOQ_UTF8, JOQ_UCS2LE, "77"},      {JOQ_VUDCOREASCII, JOQ_JIS8, "15"},
      {JOQ_UCS2, JOQ_UJIS, "27"},       {JOQ_UCS2, JOQ_EUCHP, "00"},       {0x40, 0x21, "00"}};
  for (const Row& r : rows) EXPECT_EQ(pairLibrary(r.from, r.to), r.nn) << int(r.from) << " " << int(r.to);
}

// Follows the order of an open: read the settings, normalise them for the pair, then compute the
// bounds, which depend on the normalised offsets. The area starts zeroed.
joqarea boundsOf(BYTE from, BYTE to, const FakeRegistry& reg = {}) {
  Opened o = readFrom(reg);
  normaliseSettings(&o.settings, from, to);
  joqarea a{};
  computeAreaBounds(o.settings, from, to, &a);
  return a;
}

TEST(AreaBounds, OpenedPairs) {
  struct Row {
    BYTE from, to, first, last;
  };
  // The ranges of opposite directions belong together: 0xDD to 0xFD in UJIS is 33 rows, and so is
  // 0x80 to 0xA0 on the VUD side. Pairs without a user area on both sides give 0 and 0.
  const Row rows[] = {{JOQ_UJIS, JOQ_SJIS, 0xE5, 0xF8},
                      {JOQ_SJIS, JOQ_UJIS, 0xF0, 0xF9},
                      {JOQ_UJIS, JOQ_VUDAUGKANA, 0xDD, 0xFD},
                      {JOQ_VUDAUGKANA, JOQ_UJIS, 0x80, 0xA0},
                      {JOQ_SJISDOS, JOQ_VUDCOREKANA, 0xEB, 0xEB},
                      {JOQ_S90, JOQ_VUDAUGASCII, 0xF5, 0xFE},
                      {JOQ_VUDAUGASCII, JOQ_S90, 0x88, 0x91},
                      {JOQ_SJISHP, JOQ_UJIS, 0xEC, 0xEF},
                      {JOQ_ASCII, JOQ_SJIS, 0, 0},
                      {JOQ_UJIS, JOQ_JISKANA7, 0, 0}};
  for (const Row& r : rows) {
    const joqarea a = boundsOf(r.from, r.to);
    EXPECT_EQ(a.firstlead, r.first) << int(r.from) << " " << int(r.to);
    EXPECT_EQ(a.lastlead, r.last) << int(r.from) << " " << int(r.to);
  }
}

TEST(AreaBounds, CallerOffsets) {
  Opened o = readFrom({});
  normaliseSettings(&o.settings, JOQ_UJIS, JOQ_SJIS);
  joqarea a{};
  computeAreaBounds(o.settings, JOQ_UJIS, JOQ_SJIS, &a);
  // The first and last numbers are the EUC and Shift JIS offsets as a caller counts them, from 1.
  // They change the settings only; the bounds follow with the recomputation after it.
  applyCallerOffsets(&o.settings, JOQ_UJIS, JOQ_SJIS, 3, 0, 5);
  recomputeAreaBounds(o.settings, JOQ_UJIS, JOQ_SJIS, &a);
  EXPECT_EQ(a.firstlead, 0xDF);
  EXPECT_EQ(a.lastlead, 0xEE);
  EXPECT_EQ(o.settings.eucoffset, 2);
  EXPECT_EQ(o.settings.sjisoffset, 4);
  // S90 takes EUC offsets up to 10 only; DOS takes 1 or 2 stored as n - 11.
  Opened s90 = readFrom({});
  normaliseSettings(&s90.settings, JOQ_S90, JOQ_SJISDOS);
  // Both numbers are one past their limits, so both settings keep their defaults, 0 and -10. The
  // next call uses the largest valid ones: 10 - 1 = 9 and 2 - 11 = -9.
  applyCallerOffsets(&s90.settings, JOQ_S90, JOQ_SJISDOS, 11, 0, 3);
  EXPECT_EQ(s90.settings.eucoffset, 0);
  EXPECT_EQ(s90.settings.sjisoffset, -10);
  applyCallerOffsets(&s90.settings, JOQ_S90, JOQ_SJISDOS, 10, 0, 2);
  EXPECT_EQ(s90.settings.eucoffset, 9);
  EXPECT_EQ(s90.settings.sjisoffset, -9);
  // From UJIS to VUD only the first lead byte moves.
  Opened v = readFrom({});
  normaliseSettings(&v.settings, JOQ_UJIS, JOQ_VUDAUGKANA);
  computeAreaBounds(v.settings, JOQ_UJIS, JOQ_VUDAUGKANA, &a);
  applyCallerOffsets(&v.settings, JOQ_UJIS, JOQ_VUDAUGKANA, 2, 0, 0);
  recomputeAreaBounds(v.settings, JOQ_UJIS, JOQ_VUDAUGKANA, &a);
  // Offset 2 is stored as 1 and moves the start from 0xDD to 0xDE.
  EXPECT_EQ(a.firstlead, 0xDE);
  EXPECT_EQ(a.lastlead, 0xFD);
}

// Both codes need a family, because familyOf gives null for an unknown code and a string cannot be
// made from that.
std::string familyPair(BYTE from, BYTE to) { return std::string(familyOf(from)) + familyOf(to); }

TEST(Binding, RoutinesAndTables) {
  struct Row {
    BYTE from, to;
    const char* routine;
    const char* exception;
    const char* map1;
    const char* class1;
    BYTE subst;
  };
  // S90 and EUCHP have routines of their own to SJISMS but share the exception table SOMS.
  // VUDCOREASCII runs the routine of the je family. The substitute is 0x6D when the target is a
  // VUD kana set.
  const Row rows[] = {
      {JOQ_UJIS, JOQ_SJIS, "joqbujsj", nullptr, "JIS82JIS8", "M_UJIS", 0x5F},
      {JOQ_S90, JOQ_SJISMS, "joqbsoms", "SOMS", "JIS82JIS8", "M_UJIS", 0x5F},
      {JOQ_EUCHP, JOQ_SJISMS, "joqbuhms", "SOMS", "JIS82JIS8", "M_UJIS", 0x5F},
      {JOQ_SJISMS, JOQ_EUCHP, "joqbmsuh", "MSSO", "JIS82JIS8", "M_SJIS", 0x5F},
      {JOQ_ASCII, JOQ_SJIS, "joqb1b1b", nullptr, "ASCII2JIS8", "M_ASCII", 0x5F},
      {JOQ_UTF8, JOQ_UCS2LE, "joqbu8un", nullptr, nullptr, "M_UNICODE", 0x5F},
      {JOQ_SJISMS, JOQ_UTF8, "joqbmsun", nullptr, nullptr, "M_SJIS", 0x5F},
      {JOQ_VUDCOREASCII, JOQ_JIS8, "joqbje1b", nullptr, "EASCII2ASCII", "M_EASCII", 0x5F},
      {JOQ_SJIS, JOQ_VUDAUGKANA, "joqbsjje", "SJJE", "JIS82EKANA", "M_SJIS", 0x6D},
      {JOQ_JISKANA7, JOQ_VUDCOREKANA, "joqbj7jc", "JIJC", nullptr, "M_JIS8", 0x6D},
      {JOQ_USER, JOQ_SJIS, "joqbusus", nullptr, nullptr, nullptr, 0},
      {JOQ_VUDAUGASCII, JOQ_USER, "joqbusus", nullptr, nullptr, nullptr, 0x5F},
      {JOQ_8859, JOQ_646FR, "joqb1b1b", nullptr, "A88592646FR", "M_646", 0x5F},
      {JOQ_646SV, JOQ_8859, "joqb1b1b", nullptr, "A646SV28859", "M_ASCII", 0x5F},
  };
  for (const Row& r : rows) {
    const Binding b = bindPair(r.from, r.to, familyPair(r.from, r.to), BindKind::Basic);
    ASSERT_FALSE(b.refused) << r.routine;
    EXPECT_EQ(b.routine, r.routine);
    // EXPECT_STREQ takes null as equal to null only, so a nullptr in a row demands that no table
    // is bound.
    EXPECT_STREQ(b.exception, r.exception) << r.routine;
    EXPECT_STREQ(b.byteMaps[0], r.map1) << r.routine;
    EXPECT_STREQ(b.classMaps[0], r.class1) << r.routine;
    EXPECT_EQ(b.substbyte, r.subst) << r.routine;
  }
  // A JIS source with VUD output fills further slots: one map for kana and one for ASCII, each
  // used with its own class map.
  const Binding j7 = bindPair(JOQ_JISKANA7, JOQ_VUDCOREKANA, "j7jc", BindKind::Basic);
  EXPECT_STREQ(j7.byteMaps[1], "JKANA2EKANA");
  EXPECT_STREQ(j7.byteMaps[2], "ASCII2EASCII");
  EXPECT_STREQ(j7.classMaps[2], "M_ASCII");
  EXPECT_EQ(j7.shiftin, 0x28);
  // The pair table does give JIS to USER a library, so the refusal has to come from the binding.
  // It holds in both directions.
  EXPECT_TRUE(bindPair(JOQ_JISKANA7, JOQ_USER, "j7us", BindKind::Basic).refused);
  EXPECT_TRUE(bindPair(JOQ_USER, JOQ_JISKANA, "usji", BindKind::Basic).refused);
}

TEST(Binding, ShiftBytesOfTheTarget) {
  struct Row {
    BYTE from, to;
    LONG kanjiesc;
    BYTE jisfinal, shiftin;
  };
  // The fields depend on both sides. JISKANA8 gets the final byte 'J' from ASCII but none from
  // UJIS, and a VUD target gets its shift byte 0x28 from SJIS but none from USER.
  const Row rows[] = {{JOQ_UJIS, JOQ_JISKANA7, 1, 'J', 0},
                      {JOQ_UJIS, JOQ_JISKANA8, 1, 0, 0},
                      {JOQ_ASCII, JOQ_JISKANA8, 1, 'J', 0},
                      {JOQ_EBCDICASCII, JOQ_SJIS, 1, 'J', 0},
                      {JOQ_EBCDICKANA, JOQ_ASCII, 0, 0, 0},
                      {JOQ_EBCDICKANA, JOQ_JIS8, 1, 'J', 0},
                      {JOQ_SJIS, JOQ_VUDAUGASCII, 0, 0, 0x28},
                      {JOQ_USER, JOQ_VUDAUGASCII, 0, 0, 0},
                      {JOQ_SJIS, JOQ_UJIS, 0, 0, 0}};
  for (const Row& r : rows) {
    const Binding b = bindPair(r.from, r.to, familyPair(r.from, r.to), BindKind::Basic);
    EXPECT_EQ(b.kanjiesc, r.kanjiesc) << int(r.from) << " " << int(r.to);
    EXPECT_EQ(b.jisfinal, r.jisfinal) << int(r.from) << " " << int(r.to);
    EXPECT_EQ(b.shiftin, r.shiftin) << int(r.from) << " " << int(r.to);
  }
}

TEST(Binding, ExtendedAndMasterForms) {
  // The extended routine of a pair follows the basic one's rewritten pair.
  const Binding basic = bindPair(JOQ_ASCII, JOQ_SJIS, "1bsj", BindKind::Basic);
  // The basic binding has rewritten the family 1bsj to 1b1b, and the extended one goes on from
  // that result. The master form on the next line starts from the original pair and so ends at
  // another routine.
  EXPECT_EQ(bindPair(JOQ_ASCII, JOQ_SJIS, basic.family, BindKind::Extended).routine, "joqe1b1b");
  EXPECT_EQ(bindPair(JOQ_ASCII, JOQ_SJIS, "1bsj", BindKind::Master).routine, "joqe1bsj");
  // The master form also changes family names: jc becomes je on either side, and u8sj becomes
  // unms. Yet sju8 is kept as it is, so the rule is not symmetrical.
  EXPECT_EQ(bindPair(JOQ_VUDCOREASCII, JOQ_ASCII, "jc1b", BindKind::Master).routine, "joqeje1b");
  EXPECT_EQ(bindPair(JOQ_ASCII, JOQ_VUDCOREASCII, "1bjc", BindKind::Master).routine, "joqe1bje");
  EXPECT_EQ(bindPair(JOQ_SJISMS, JOQ_UTF8, "sju8", BindKind::Master).routine, "joqesju8");
  EXPECT_EQ(bindPair(JOQ_UTF8, JOQ_SJISMS, "u8sj", BindKind::Master).routine, "joqeunms");
  EXPECT_TRUE(bindPair(JOQ_UCS2, JOQ_UTF8, "unu8", BindKind::Master).refused);
  EXPECT_EQ(bindPair(JOQ_UCS2, JOQ_VUDAUGASCII, "unje", BindKind::Master).substbyte, 0x5F);

  // The tables follow the direction. A VUD target needs two, the second chosen by kana or ASCII; a
  // VUD source needs only the first; a pair with USER needs none. Having no table is not a
  // refusal, as the last two lines show.
  const VudTables sjToKana = extensionTables(JOQ_SJIS, JOQ_VUDAUGKANA);
  EXPECT_STREQ(sjToKana.names[0], "VUDDVTBL");
  EXPECT_STREQ(sjToKana.names[1], "EKANA2VUD");
  EXPECT_STREQ(extensionTables(JOQ_UJIS, JOQ_VUDCOREASCII).names[1], "EASCII2VUD");
  EXPECT_STREQ(extensionTables(JOQ_VUDAUGASCII, JOQ_SJIS).names[0], "VUDDVTBL");
  EXPECT_EQ(extensionTables(JOQ_VUDAUGASCII, JOQ_SJIS).names[1], nullptr);
  EXPECT_EQ(extensionTables(JOQ_USER, JOQ_VUDAUGASCII).names[0], nullptr);
  EXPECT_TRUE(extensionTables(JOQ_SJISMS, JOQ_UTF8).refused);
  EXPECT_FALSE(extensionTables(JOQ_SJIS, JOQ_UCS2).refused);
}

}  // namespace
