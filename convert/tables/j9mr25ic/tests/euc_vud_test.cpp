// J9MR25IC through the front end: EUC into VUD and back over every code that
// the C library's EUC-JP reads, the paths from Shift-JIS and EUC through VUD
// against the C library's own conversion, the 3-byte codes and the user
// areas of the three EUC forms, the failure and resume paths, and the
// extended routines' substitution, narrow form and user table.
#include "joq_cases.h"

using namespace joqtest;
using namespace std::string_literals;

namespace {

// Every 2-byte code of the C library's EUC-JP that its SHIFT_JIS also has.
std::vector<std::pair<int, Bytes>> glibcEucCodes() {
  std::vector<std::pair<int, Bytes>> codes;
  for (int l = 0xA1; l <= 0xFE; ++l) {
    for (int t = 0xA1; t <= 0xFE; ++t) {
      Bytes sjis;
      if (glibc("SHIFT_JIS", "EUC-JP", two((l << 8) | t), &sjis) && sjis.size() == 2) {
        codes.emplace_back((l << 8) | t, sjis);
      }
    }
  }
  return codes;
}

TEST(EucVud, EveryCodeOfTheCLibraryKeepsItsBytesInVudAndComesBack) {
  const auto codes = glibcEucCodes();
  ASSERT_EQ(codes.size(), 6879u);
  const std::map<int, int> into = exceptionEntries("UJJE");
  EXPECT_EQ(into.size(), 45u);
  EXPECT_EQ(into.at(0xA1A1), 0x4040);
  EXPECT_EQ(into.at(0xF2CD), 0xB0B3);  // JIS 0x724D keeps its 1978 place
  Bytes euc, vud;
  for (const auto& [code, sjis] : codes) {
    euc += two(code);
    const auto e = into.find(code);
    vud += two(e != into.end() ? e->second : code);
  }
  for (const char* from : {"UJIS", "EUCHP", "S90"}) {
    for (const char* to : {"VUDAUGJAPANESE", "VUDCOREJAPANESE"}) {
      const Step s = convert(to, from, euc);
      ASSERT_EQ(s.result, 0) << from << " to " << to;
      EXPECT_EQ(s.out.substr(0, 1) + s.out.substr(s.out.size() - 1), "\x28\x29");
      EXPECT_TRUE(withoutShifts(s.out) == vud) << from << " to " << to;
    }
  }
  const Bytes shifted = "\x28" + vud + "\x29";
  for (const char* from : {"VUDAUGJAPANESE", "VUDCOREJAPANESE"}) {
    for (const char* to : {"UJIS", "EUCHP", "S90"}) {
      // The augmented set's S90 substitution list holds 0xF4A1.
      const bool listed = std::string(from) == "VUDAUGJAPANESE" && std::string(to) == "S90";
      Bytes expected;
      for (std::size_t i = 0; i < vud.size(); i += 2) {
        expected += listed && vud.substr(i, 2) == "\xF4\xA1" ? Bytes("\x5F") : euc.substr(i, 2);
      }
      const Step s = convert(to, from, shifted);
      EXPECT_EQ(s.result, listed ? 1 : 0) << from << " to " << to;
      EXPECT_TRUE(s.out == expected) << from << " to " << to;
    }
  }
}

// Shift-JIS through VUD into EUC, and EUC through VUD into Shift-JIS, give
// what the C library gives for the direct conversion.
TEST(EucVud, PathsThroughVudCommuteWithTheDirectConversion) {
  const auto codes = glibcEucCodes();
  Bytes euc, sjis;
  for (const auto& [code, s] : codes) {
    euc += two(code);
    sjis += s;
  }
  for (const char* vud : {"VUDAUGJAPANESE", "VUDCOREJAPANESE"}) {
    const Step v1 = convert(vud, "SJIS", sjis);
    const Step e = convert("UJIS", vud, v1.out);
    EXPECT_EQ(e.result, 0) << vud;
    EXPECT_TRUE(e.out == euc) << vud;
    const Step v2 = convert(vud, "UJIS", euc);
    EXPECT_TRUE(v2.out == v1.out) << vud;
    // The augmented set's Shift-JIS substitution list holds VUD 0xF4A6 (0xEAA4).
    const bool augmented = std::string(vud) == "VUDAUGJAPANESE";
    Bytes expected;
    for (std::size_t i = 0; i < sjis.size(); i += 2) {
      expected += augmented && sjis.substr(i, 2) == "\xEA\xA4" ? Bytes("\x5F") : sjis.substr(i, 2);
    }
    const Step s = convert("SJIS", vud, v2.out);
    EXPECT_EQ(s.result, augmented ? 1 : 0) << vud;
    EXPECT_TRUE(s.out == expected) << vud;
  }
}

// Every 3-byte code goes to the VUD rows by the SS3 row table and returns,
// except the codes that the SS3 lists name.
TEST(EucVud, ThreeByteCodesGoToTheVudRowsAndReturn) {
  for (const char* vud : {"VUDAUGJAPANESE", "VUDCOREJAPANESE"}) {
    Bytes euc, expected;
    for (int s = 0xA1; s <= 0xFE; ++s) {
      for (int u = 0xA1; u <= 0xFE; ++u) {
        if (s == 0xD7 && u == 0xB8) continue;  // VUD 0x7AB8 is named by both tables out of VUD
        euc += Bytes{'\x8F', static_cast<char>(s), static_cast<char>(u)};
      }
    }
    const Step v = convert(vud, "UJIS", euc);
    ASSERT_EQ(v.result, 0);
    const Step back = convert("UJIS", vud, v.out);
    EXPECT_EQ(back.result, 0);
    EXPECT_TRUE(back.out == euc) << vud;
  }
}

TEST(EucVud, IntoVud) {
  expectCases({
      {"VUDCOREJAPANESE", "UJIS", "", "", 0},
      {"VUDCOREJAPANESE", "UJIS", "ABC", "\xC1\xC2\xC3", 0},
      {"VUDCOREJAPANESE", "UJIS",
       "A\xB0\xA1"
       "A\xA1\xA1",
       "\xC1\x28\xB0\xA1\x29\xC1\x28\x40\x40\x29", 0},
      {"VUDAUGJAPANESE", "UJIS", "\x8E\xB1", "\x6D", 1},
      {"VUDAUGKANA", "UJIS",
       "\x8E\xB1"
       "a",
       "\x81\x6D", 1},
      {"VUDAUGJAPANESE", "UJIS", "\xF7\xA1\x8F\xDD\xA1\x8F\xA1\xA1\x8F\xFE\xA1",
       "\x28\x76\xA1\x80\xA1\x41\xA1\xF8\xA1\x29", 0},
      // S90 and EUCHP user areas with the default offsets (EUC row 0 meets VUD row 8).
      {"VUDAUGJAPANESE", "S90", "\xF5\xA1\xFE\xA1", "\x28\x88\xA1\x91\xA1\x29", 0},
      {"VUDAUGJAPANESE", "EUCHP", "\xF7\xA1\xF5\xA1\xF6\xA1", "\x28\x88\xA1\xF5\xA1\xF6\xA1\x29", 0},
      {"VUDAUGJAPANESE", "EUCHP", "\x8F\xA1\xA1", "\x6D", 1},
      {"VUDCOREJAPANESE", "UJIS", "\xB0\xA1\x8F\xD9\xB8", "\x28\xB0\xA1\x7C\xB8\x29", 0},
  });
}

TEST(EucVud, OutOfVud) {
  expectCases({
      {"UJIS", "VUDAUGJAPANESE", "\x28\x40\x40\x29\x28\x28\x29\x29", "\xA1\xA1", 0},
      {"EUCHP", "VUDCOREJAPANESE", "\x28\x40\x40\x29", "\xA1\xA1", 0},
      {"S90", "VUDCOREJAPANESE", "\x28\x40\x40\x29", "\xA1\xA1", 0},
      {"UJIS", "VUDAUGJAPANESE", "\x28\x76\xA1\xF8\xA1\xF7\xA1\xF9\xA1\x41\xA1\x80\xA1",
       "\xF7\xA1\x8F\xFE\xA1\x5F\x5F\x8F\xA1\xA1\x8F\xDD\xA1", 2},
      {"UJIS", "VUDCOREJAPANESE", "\x28\x7A\xB8\xFA\xA1", "\x8F\xD4\xA2\xFA\xA1", 0},
      {"UJIS", "VUDAUGJAPANESE", "\x28\x7A\xB8\xFA\xA1", "\xFA\xAD\x8F\xD7\xA1", 0},
      {"EUCHP", "VUDAUGJAPANESE", "\x28\x88\xA1\x8F\xFE\x87\xA1\xF7\xA1\xF6\xA1", "\xF7\xA1\xFE\xFE\x5F\x5F\xF6\xA1",
       2},
      {"EUCHP", "VUDCOREJAPANESE", "\x28\x7A\xB8", "\x5F", 1},
      {"S90", "VUDAUGJAPANESE", "\x28\x88\xA1\x91\xFE\xF5\xA1\xF4\xA1", "\xF5\xA1\xFE\xFE\x5F\x5F", 2},
      {"S90", "VUDCOREJAPANESE", "\x28\xF4\xA1", "\xF4\xA1", 0},
      {"UJIS", "VUDAUGKANA", "\x81\x30\x29\xC1", "\x8E\xB1\x5F\x41", 1},
      {"UJIS", "VUDAUGJAPANESE", "\x28\x30\xFE\x00\x02\xAA\xBB\xB0\xA1"s, "\x5F\xB0\xA1", 1},
      // The exchanged kanji keep their places both ways.
      {"UJIS", "VUDCOREJAPANESE", "\x28\xB0\xB3\xF2\xCD", "\xF2\xCD\xB0\xB3", 0},
  });
}

TEST(EucVud, FailuresStopAtTheCharacter) {
  expectStops<Failure>({
      {"VUDAUGJAPANESE", "UJIS", "A\x80", 8, 42, 1, 1, "\xC1"},
      {"VUDAUGJAPANESE", "UJIS", "A\xB0", 8, 22, 1, 1, "\xC1"},
      {"VUDAUGJAPANESE", "UJIS", "\x8F\xA1", 8, 22, 2, 0, ""},
      {"VUDAUGJAPANESE", "EUCHP", "\x8F\xA1", 8, 22, 2, 0, ""},
      {"VUDAUGJAPANESE", "UJIS", "\x8E\x41", 8, 42, 2, 0, ""},
      {"VUDAUGJAPANESE", "UJIS", "\xB0\xA0", 8, 42, 2, 0, ""},
      {"VUDAUGJAPANESE", "UJIS", "\x8F\xA1\xFF", 8, 42, 3, 0, ""},
      {"VUDAUGJAPANESE", "S90", "\x8F\xA1\xA1", 8, 42, 1, 0, ""},
      // The shift-in byte stays written; errlen is the EUC character's length.
      {"VUDAUGJAPANESE", "UJIS", "A\xB0\xA1", 2, 7, 2, 1, "\xC1\x28"},
      {"VUDAUGJAPANESE", "UJIS", "\x8F\xA1\xA1", 2, 7, 3, 0, "\x28"},
      {"VUDAUGJAPANESE", "UJIS", "\xB0\xA1\x8E\xB1", 3, 7, 2, 2, "\x28\xB0\xA1"},
      {"UJIS", "VUDAUGJAPANESE", "\x28\xB0", 8, 22, 1, 1, ""},
      {"UJIS", "VUDAUGJAPANESE", "\x28\xA1\xA1", 8, 42, 2, 1, ""},
      {"UJIS", "VUDAUGJAPANESE", "\x28\x41\xA1", 2, 7, 2, 1, ""},
      {"UJIS", "VUDAUGKANA", "\x81", 1, 7, 1, 0, ""},
      {"EUCHP", "VUDCOREJAPANESE", "\x28\xB0\xB3", 1, 7, 2, 1, ""},
      {"UJIS", "VUDAUGJAPANESE", "\x28\x30\xFE\x00\x02\xAA"s, 8, 22, 5, 1, ""},
  });
  // A repeated call with room goes on without a second shift-in byte.
  Descriptor d("VUDAUGJAPANESE", "UJIS");
  const Step s = step(d.get(), "\xB0\xA1", 1);
  EXPECT_EQ(hex(s.out), "28");
  EXPECT_EQ(hex(step(d.get(), "\xB0\xA1", 8).out), "B0 A1");
  // A lead at the end of one call and its trail in the next.
  Descriptor back("UJIS", "VUDAUGJAPANESE");
  EXPECT_EQ(step(back.get(), "\x28\xB0", 8).error, 22);
  EXPECT_EQ(hex(step(back.get(), "\xB0\xA1", 8).out), "B0 A1");
}

// ---- the extended routines --------------------------------------------------------

// The caller's substitutes: 0x6F and 0xA1A9 into VUD, 0x3F and 0xA2AE out of it.
constexpr Substitutes kSubstitutes{0x6F, {0xA1, 0xA9}, 0x3F, {0xA2, 0xAE}};

TEST(EucVud, ExtendedIntoVud) {
  expectExtended(
      kSubstitutes,
      {
          {"VUDAUGJAPANESE", "UJIS", 0, 4, "A\xB0\xA1\x0A", "\x28\x30\xC0\xA3\xC1\x30\xC1\xB0\xA1\x29\x25", 0},
          {"VUDAUGKANA", "UJIS", 0, 4, "\x8E\xB1", "\x28\x30\xC0\xA5\xA2", 0},
          {"VUDAUGJAPANESE", "EUCHP", 2, 0,
           "\x8F\xA1\xA1"
           "A",
           "\xC1", 1},
          {"VUDAUGJAPANESE", "EUCHP", 3, 0, "\x8F\xA1\xA1", "", -1, 50, 3},
          {"VUDAUGJAPANESE", "S90", 5, 0, "\xF4\xA1\xF5\xA1\xFE\xFE", "\x28\xF4\xA1\x88\xA1\x91\xFE", 0},
          {"VUDAUGJAPANESE", "UJIS", 1, 0, "\x8E\xB1", "\x6F", 1},
          {"VUDAUGJAPANESE", "UJIS", 0, 0, "\x8F\xDD\xA1\x8F\xFD\xFE", "\x28\x80\xA1\xA0\xFE", 0},
      });
  // ONLY: the user areas convert only through the table.
  expectExtended(kSubstitutes,
                 {{"VUDAUGJAPANESE", "UJIS", 3, 0, "\x8F\xDD\xA1", "", -1, 50, 3},
                  {"VUDAUGJAPANESE", "S90", 0, 0, "\xF5\xA1", "\x6D", 1}},
                 {}, 1, JOQ_UDEF_ONLY);
  expectExtended(kSubstitutes, {{"VUDAUGJAPANESE", "S90", 0, 0, "\xF5\xA1", "\x28\x88\xA1", 0}}, {}, 0, JOQ_UDEF_ONLY);
  const std::initializer_list<joqudent> table = {
      {1, {0x41}, 1, {0xC2}},   {3, {0x8E, 0xB1}, 3, {0x81}},   {4, {0xB0, 0xA1}, 4, {0xB0, 0xA2}},
      {4, {0xB0, 0xA2}, 7, {}}, {5, {0x8F, 0xA1, 0xA1}, 6, {}}, {5, {0x8F, 0xA1, 0xA2}, 9, {}},
  };
  expectExtended(kSubstitutes,
                 {{"VUDAUGKANA", "UJIS", 0, 0, "A\x8E\xB1\xB0\xA1\xB0\xA2", "\xC2\x81\x28\xB0\xA2", 0},
                  {"VUDAUGKANA", "UJIS", 0, 0, "\x8F\xA1\xA1", "", -1, 50, 3},
                  {"VUDAUGKANA", "UJIS", 0, 0, "\x8F\xA1\xA2", "", -1, 54, 3}},
                 table);
}

TEST(EucVud, ExtendedOutOfVud) {
  expectExtended(kSubstitutes, {
                                   {"UJIS", "VUDAUGJAPANESE", 0, 4, "\x28\x30\xC0\xA3\xC1\x40\x40\xA1\xA3\x30\xC1\x29",
                                    "\x41\x20\x8E\xA1", 0},
                                   {"UJIS", "VUDAUGJAPANESE", 0, 3, "\x28\x30\x41", "", -1, 50, 2},
                                   {"UJIS", "VUDAUGJAPANESE", 0, 3, "\x30", "\x5F", 1},
                                   {"UJIS", "VUDAUGJAPANESE", 2, 0, "\x28\xF7\xA1\xB0\xA1", "\xB0\xA1", 1},
                                   {"UJIS", "VUDAUGJAPANESE", 5, 0, "\x28\xF7\xA1\x29\x30", "\xA2\xAE\x3F", 2},
                                   {"UJIS", "VUDAUGJAPANESE", 0, 0, "\x28\x80\xA1", "\x8F\xDD\xA1", 0},
                               });
  expectExtended(kSubstitutes, {{"UJIS", "VUDAUGJAPANESE", 0, 0, "\x28\x80\xA1", "\x5F", 1}}, {}, 0, JOQ_UDEF_ONLY);
  expectExtended(kSubstitutes, {{"UJIS", "VUDAUGJAPANESE", 0, 0, "\x28\x80\xA1", "\x8F\xDD\xA1", 0}}, {}, 0,
                 JOQ_UDEF_USE);
  expectExtended(kSubstitutes, {{"S90", "VUDAUGJAPANESE", 0, 0, "\x28\x88\xA1", "\xF5\xA1", 0}}, {}, 0, JOQ_UDEF_ONLY);
  expectExtended(kSubstitutes, {{"S90", "VUDAUGJAPANESE", 0, 0, "\x28\x88\xA1", "\x5F", 1}}, {}, 1, JOQ_UDEF_ONLY);
  const std::initializer_list<joqudent> table = {
      {4, {0xB0, 0xA1}, 5, {0x8F, 0xB0, 0xA1}}, {4, {0xB0, 0xA2}, 7, {}}, {4, {0xB0, 0xA3}, 9, {}}};
  expectExtended(kSubstitutes,
                 {{"UJIS", "VUDAUGJAPANESE", 0, 0, "\x28\xB0\xA1\xB0\xA2", "\x8F\xB0\xA1", 0},
                  {"EUCHP", "VUDAUGJAPANESE", 0, 0, "\x28\xB0\xA1", "\x5F", 1},
                  {"UJIS", "VUDAUGJAPANESE", 0, 0, "\x28\xB0\xA3", "", -1, 54, 2}},
                 table);
}

}  // namespace
