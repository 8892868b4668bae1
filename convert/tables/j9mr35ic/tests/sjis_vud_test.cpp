// J9MR35IC through the front end: Shift-JIS into VUD and back over every
// code that the C library's SHIFT_JIS reads (judged by its EUC-JP), the
// pair rules and rows of each family, the user areas and their offsets,
// shift codes and control sequences across calls, the failure and resume
// paths, and the extended routines' table, substitution and narrow form.
#include "joq_cases.h"

using namespace joqtest;
using namespace std::string_literals;

namespace {

bool isLead(int b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Every double byte that the C library's SHIFT_JIS reads, with its EUC-JP bytes.
std::vector<std::pair<int, Bytes>> glibcSjisCodes() {
  std::vector<std::pair<int, Bytes>> codes;
  for (int l = 0x81; l <= 0xFC; ++l) {
    if (!isLead(l)) continue;
    for (int t = 0x40; t <= 0xFC; ++t) {
      Bytes euc;
      if (t != 0x7F && glibc("EUC-JP", "SHIFT_JIS", two((l << 8) | t), &euc) && euc.size() == 2) {
        codes.emplace_back((l << 8) | t, euc);
      }
    }
  }
  return codes;
}

TEST(SjisVud, EveryCodeOfTheCLibraryIsItsEucCodeInVudAndComesBack) {
  const auto codes = glibcSjisCodes();
  ASSERT_EQ(codes.size(), 6879u);
  const std::map<int, int> into = exceptionEntries("SJJE");
  EXPECT_EQ(into.size(), 45u);  // the space and the 44 codes of the exchanged kanji pairs
  // The exchange the 1983 edition made: JIS 0x3033 and 0x724D trade places.
  EXPECT_EQ(into.at(0x88B1), 0xF2CD);
  EXPECT_EQ(into.at(0xE9CB), 0xB0B3);
  Bytes sjis, vud;
  for (const auto& [code, euc] : codes) {
    sjis += two(code);
    const auto e = into.find(code);
    vud += e != into.end() ? two(e->second) : euc;
  }
  EXPECT_EQ(into.at(0x8140), 0x4040);
  for (const char* from : {"SJIS", "SJISDOS", "SJISMS", "SJISHP"}) {
    for (const char* to : {"VUDAUGJAPANESE", "VUDCOREJAPANESE"}) {
      const Step s = convert(to, from, sjis);
      ASSERT_EQ(s.result, 0) << from << " to " << to;
      ASSERT_EQ(s.out.substr(0, 1), "\x28");
      ASSERT_EQ(s.out.substr(s.out.size() - 1), "\x29");
      EXPECT_TRUE(withoutShifts(s.out) == vud) << from << " to " << to;
    }
  }
  // Back: every code returns, except those that a target leaves out.
  const Bytes shifted = "\x28" + vud + "\x29";
  for (const char* from : {"VUDAUGJAPANESE", "VUDCOREJAPANESE"}) {
    for (const char* to : {"SJIS", "SJISHP", "SJISMS"}) {
      const bool ms = std::string(to) == "SJISMS", augmented = std::string(from) == "VUDAUGJAPANESE";
      Bytes expected;
      LONG substituted = 0;
      for (std::size_t i = 0; i < codes.size(); ++i) {
        const int lead = static_cast<unsigned char>(vud[2 * i]);
        // SJISMS lacks the VUD rows 0xA8-0xAF and 0xF4-0xFE; the augmented
        // set's substitution list holds 0xF4A6 for SJIS and SJISHP.
        const bool left =
            ms ? (lead >= 0xA8 && lead <= 0xAF) || lead >= 0xF4 : augmented && vud.substr(2 * i, 2) == "\xF4\xA6";
        if (left) {
          expected += '\x5F';
          ++substituted;
        } else {
          expected += two(codes[i].first);
        }
      }
      const Step s = convert(to, from, shifted);
      EXPECT_EQ(s.result, substituted) << from << " to " << to;
      EXPECT_TRUE(s.out == expected) << from << " to " << to;
    }
  }
}

TEST(SjisVud, IntoVudRowsAndAreas) {
  expectCases({
      {"VUDAUGASCII", "SJIS", "A\xB1", "\xC1\x6D", 1},
      {"VUDAUGJAPANESE", "SJIS",
       "\x82\x60"
       "A",
       "\x28\xA3\xC1\x29\xC1", 0},
      {"VUDCOREJAPANESE", "SJIS", "\x81\x40", "\x28\x40\x40\x29", 0},
      {"VUDCOREJAPANESE", "SJIS", "\x88\x9F\xE0\x40\xEC\x40", "\x28\xB0\xA1\xDF\xA1\x76\xA1\x29", 0},
      // The FC row goes to VUD 0xF8 in SJIS only; its second half and the
      // rows past the user area are substituted after the shift-in byte.
      {"VUDCOREJAPANESE", "SJIS", "\xFC\x40\xFC\x9E", "\x28\xF8\xA1\xF8\xFE\x29", 0},
      {"VUDAUGJAPANESE", "SJIS", "\xFC\x9F", "\x28\x29\x6D", 1},
      {"VUDAUGJAPANESE", "SJISMS", "\xFC\x40", "\x28\x29\x6D", 1},
      {"VUDAUGJAPANESE", "SJISHP", "\xFC\x40", "\x28\x29\x6D", 1},
      {"VUDAUGJAPANESE", "SJISMS", "\x87\x40", "\x28\x29\x6D", 1},
      {"VUDAUGJAPANESE", "SJISMS", "\x88\x40\x88\x9F", "\x28\x29\x6D\x28\xB0\xA1\x29", 1},
      // The user areas with the default offsets (Shift-JIS row 0 meets VUD row 8).
      {"VUDAUGJAPANESE", "SJIS", "\xF0\x40\xF0\x9F\xF9\xFC", "\x28\x88\xA1\x89\xA1\x9B\xFE\x29", 0},
      {"VUDAUGJAPANESE", "SJISDOS", "\xEB\x40\xEB\xFC", "\x28\x88\xA1\x89\xFE\x29", 0},
      {"VUDAUGJAPANESE", "SJISDOS", "\xF0\x40", "\x28\x29\x6D", 1},
      {"VUDAUGJAPANESE", "SJISHP", "\xEC\x40\xEF\xFC", "\x28\x88\xA1\x8F\xFE\x29", 0},
      {"VUDAUGJAPANESE", "SJIS", "\xEB\x40", "\x28\xF5\xA1\x29", 0},
      {"VUDAUGJAPANESE", "SJISHP", "\xEB\x40", "\x28\x29\x6D", 1},
  });
}

TEST(SjisVud, OutOfVudRowsAndAreas) {
  expectCases({
      {"SJIS", "VUDAUGASCII", "\x28\xB0\xA1\x29\xC1", "\x88\x9F\x41", 0},
      {"SJIS", "VUDAUGASCII", "\x38\xB0\xA1\x28\xA4\xA2\x29\x29\xC1", "\x88\x9F\x82\xA0\x41", 0},
      {"SJIS", "VUDCOREJAPANESE", "\x28\x40\x40\x29", "\x81\x40", 0},
      {"SJISHP", "VUDCOREJAPANESE", "\x28\x40\x40", "\x81\x40", 0},
      {"SJISMS", "VUDAUGJAPANESE", "\x28\x40\x40", "\x81\x40", 0},
      {"SJIS", "VUDAUGJAPANESE", "\x05\x28\x30\x41\x30\xFE\x00\x02\x11\x22\xB0\xA1"s, "\x09\x5F\x5F\x88\x9F", 2},
      {"SJIS", "VUDAUGJAPANESE", "\x30", "\x5F", 1},
      {"SJIS", "VUDAUGJAPANESE", "\x28\xF8\xA1\xF8\xFE\x76\xA1\x77\xA1\x78\xFE",
       "\xFC\x40\xFC\x9E\xEC\x40\xEC\x9F\xED\x9E", 0},
      {"SJIS", "VUDAUGJAPANESE", "\x28\xF7\xA1\xF9\xA1\xF5\xA1", "\x5F\x5F\xEB\x40", 2},
      {"SJISDOS", "VUDAUGJAPANESE", "\x28\xF5\xA1\xF6\xA1", "\x5F\x5F", 2},
      {"SJISHP", "VUDCOREJAPANESE", "\x28\xF5\xA1\xF4\xA6", "\x5F\xEA\xA4", 1},
      {"SJISHP", "VUDAUGJAPANESE", "\x28\xF4\xA6", "\x5F", 1},
      {"SJIS", "VUDAUGJAPANESE", "\x28\xF4\xA6", "\x5F", 1},
      {"SJIS", "VUDCOREJAPANESE", "\x28\xF4\xA6", "\xEA\xA4", 0},
      {"SJISMS", "VUDAUGJAPANESE", "\x28\xA8\xA1\xF4\xA1\xA7\xA1\xF8\xA1", "\x5F\x5F\x84\x40\x5F", 3},
      {"SJISMS", "VUDCOREJAPANESE", "\x28\x76\xA1", "\x5F", 1},
      // The user area with the default offsets: VUD row 8 meets Shift-JIS row 0.
      {"SJIS", "VUDAUGJAPANESE", "\x28\x88\xA1\x89\xA1\x9B\xFE\x87\xA1\x9C\xA1", "\xF0\x40\xF0\x9F\xF9\xFC\x5F\x5F", 2},
      {"SJISDOS", "VUDAUGJAPANESE", "\x28\x88\xA1\x89\xFE", "\xEB\x40\xEB\xFC", 0},
      {"SJISHP", "VUDAUGJAPANESE", "\x28\x88\xA1\x8F\xFE\x90\xA1\x80\xA1", "\xEC\x40\xEF\xFC\x5F\x5F", 2},
      {"SJISMS", "VUDCOREJAPANESE", "\x28\x88\xA1", "\xF0\x40", 0},
      // The exchanged kanji keep their places both ways.
      {"SJIS", "VUDCOREJAPANESE", "\x28\xB0\xB3\xF2\xCD", "\xE9\xCB\x88\xB1", 0},
  });
}

TEST(SjisVud, FailuresStopAtTheCharacter) {
  expectStops<Failure>({
      {"VUDAUGJAPANESE", "SJIS", "A\x80", 8, 42, 1, 1, "\xC1"},
      {"VUDAUGJAPANESE", "SJIS", "\xFD", 8, 42, 1, 0, ""},
      {"VUDAUGJAPANESE", "SJIS", "\x81\x7F", 8, 42, 2, 0, ""},
      {"VUDAUGJAPANESE", "SJIS", "A\x81", 8, 22, 1, 1, "\xC1"},
      // The shift-in byte stays written when the character does not fit.
      {"VUDAUGJAPANESE", "SJIS", "A\x88\x9F", 2, 7, 2, 1, "\xC1\x28"},
      {"VUDAUGJAPANESE", "SJIS",
       "\x88\x9F"
       "A",
       3, 7, 1, 2, "\x28\xB0\xA1"},
      {"VUDAUGJAPANESE", "SJIS", "\xFC\x40", 2, 7, 2, 0, "\x28"},
      {"VUDAUGJAPANESE", "SJISMS", "\x87\x40", 2, 7, 1, 0, "\x28\x29"},
      {"VUDAUGJAPANESE", "SJIS", "\xF0\x40", 1, 7, 2, 0, "\x28"},
      {"SJIS", "VUDAUGJAPANESE", "\x28\xA1\xA1", 8, 42, 2, 1, ""},
      {"SJIS", "VUDAUGJAPANESE", "\x28\x40\xA1", 8, 42, 2, 1, ""},
      {"SJIS", "VUDAUGJAPANESE", "\x28\x41\xA0", 8, 42, 2, 1, ""},
      {"SJIS", "VUDAUGJAPANESE", "\x28\x05\xA1", 8, 42, 2, 1, ""},
      {"SJIS", "VUDAUGJAPANESE", "\x28\xB0", 8, 22, 1, 1, ""},
      {"SJIS", "VUDAUGJAPANESE", "\x28\x30\xFE\x00\x05\x01\x02"s, 8, 22, 6, 1, ""},
      {"SJIS", "VUDAUGJAPANESE", "\x28\x30", 8, 22, 1, 1, ""},
      {"SJIS", "VUDAUGJAPANESE", "\x28\xB0\xA1", 1, 7, 2, 1, ""},
      {"SJIS", "VUDAUGJAPANESE", "\x28\xF7\xA1", 0, 7, 2, 1, ""},
      {"SJIS", "VUDAUGJAPANESE", "\x28\x30\xFE\x00\x01\x01"s, 0, 7, 5, 1, ""},
      {"SJIS", "VUDAUGJAPANESE", "\xC1", 0, 7, 1, 0, ""},
      {"SJISHP", "VUDCOREJAPANESE", "\x28\xB0\xB3", 1, 7, 2, 1, ""},
  });
}

// Feeds the text in pieces of `piece` input bytes with `room` output bytes
// per call, as a caller does: a character cut at the end of a piece (error
// 22) is given again with the next piece, and a call that wrote nothing for
// want of room is repeated with a larger area.
Bytes inPieces(const char* to, const char* from, const Bytes& text, std::size_t piece, DWORD room) {
  Descriptor d(to, from);
  Bytes out, in;
  for (std::size_t at = 0; at < text.size(); at += piece) {
    in += text.substr(at, piece);
    for (int guard = 0; !in.empty() && guard < 64; ++guard) {
      const Step s = step(d.get(), in, guard % 2 ? room + 8 : room);
      out += s.out;
      in.erase(0, in.size() - s.inLeft);
      if (s.result >= 0 || s.error == JOQ_EINVAL) break;
      EXPECT_EQ(s.error, JOQ_E2BIG) << hex(in);
      if (s.error != JOQ_E2BIG) return out;
    }
  }
  EXPECT_EQ(in, "");
  return out + finish(d.get());
}

// Shift codes carry across calls in both directions: any split of the input
// and any output room give the text of one call.
TEST(SjisVud, ShiftStateCarriesAcrossCallsAndFullOutput) {
  const Bytes sjis =
      "A\x88\x9F\x82\xA0z\xB1\x81\x40\xF0\x40"
      "B";
  const Bytes whole = convert("VUDAUGKANA", "SJIS", sjis).out;
  const Bytes vud = "\xC1\x28\xB0\xA1\x38\x30\xFE\x00\x01\x77\xA4\xA2\x29\xC2\x29\x28\x40\x40"s;
  const Bytes wholeBack = convert("SJIS", "VUDAUGJAPANESE", vud).out;
  for (DWORD room : {1u, 2u, 3u, 64u}) {
    EXPECT_EQ(hex(inPieces("VUDAUGKANA", "SJIS", sjis, 64, room)), hex(whole)) << room;
    EXPECT_EQ(hex(inPieces("SJIS", "VUDAUGJAPANESE", vud, 64, room)), hex(wholeBack)) << room;
  }
  for (std::size_t piece : {2u, 3u, 5u}) {
    EXPECT_EQ(hex(inPieces("VUDAUGKANA", "SJIS", sjis, piece, 64)), hex(whole)) << piece;
  }
  // A VUD input split anywhere: the shift-in code at the end of one call
  // governs the next (double bytes and sequences are never split here).
  Descriptor d("SJIS", "VUDAUGJAPANESE");
  EXPECT_EQ(hex(step(d.get(), "\xC1\x28", 8).out), "41");
  EXPECT_EQ(hex(step(d.get(), "\xB0\xA1\x29", 8).out), "88 9F");
  EXPECT_EQ(hex(step(d.get(), "\xC1", 8).out), "41");
}

// ---- the extended routines --------------------------------------------------------

// The caller's substitutes: 0x6F both ways, 0xA1A9 into VUD and 0x8148 out of it.
constexpr Substitutes kSubstitutes{0x6F, {0xA1, 0xA9}, 0x6F, {0x81, 0x48}};

TEST(SjisVud, ExtendedIntoVudSubstitutionAndNarrowForm) {
  expectExtended(kSubstitutes,
                 {
                     // The narrow form: letters as full-width codes inside 0x30 0xC0 and
                     // 0x30 0xC1; a control character leaves the double-byte run.
                     {"VUDAUGJAPANESE", "SJIS", 0, 4,
                      "\x88\x9F"
                      "AB\x88\x9F\x0A",
                      "\x28\xB0\xA1\x30\xC0\xA3\xC1\xA3\xC2\x30\xC1\xB0\xA1\x29\x25", 0},
                     {"VUDAUGJAPANESE", "SJIS", 0, 4, "A", "\x28\x30\xC0\xA3\xC1", 0},
                     {"VUDAUGJAPANESE", "SJIS", 0, 0, "A\x88\x9F", "\xC1\x28\xB0\xA1", 0},
                     // Substitution modes on a double byte outside every area.
                     {"VUDAUGJAPANESE", "SJIS", 1, 0, "\xFC\x9F", "\x28\x29\x6F", 1},
                     {"VUDAUGJAPANESE", "SJIS", 2, 0,
                      "\xFC\x9F"
                      "A",
                      "\x28\x29\xC1", 1},
                     {"VUDAUGJAPANESE", "SJIS", 3, 0, "A\xFC\x9F", "\xC1\x28", -1, 50, 2},
                     {"VUDAUGJAPANESE", "SJIS", 5, 0, "\xFC\x9F", "\x28\xA1\xA9", 1},
                     {"VUDAUGJAPANESE", "SJIS", 0, 0, "\xFC\x9F", "\x28\x29\x6D", 1},
                     // Under the narrow form the substitute is the EBCDIC byte's double byte.
                     {"VUDAUGJAPANESE", "SJIS", 0, 4, "\xFC\x9F", "\x28\x30\xC0\xA1\xB2", 1},
                     {"VUDAUGJAPANESE", "SJIS", 5, 4, "A\xFC\x9F", "\x28\x30\xC0\xA3\xC1\x30\xC1\xA1\xA9", 1},
                     // Single bytes: 0xB1 has no EBCDIC byte in the ASCII set.
                     {"VUDAUGJAPANESE", "SJIS", 1, 0, "\xB1", "\x6F", 1},
                     {"VUDAUGJAPANESE", "SJIS", 3, 0, "A\xB1", "\xC1", -1, 50, 1},
                 });
}

TEST(SjisVud, ExtendedIntoVudUserTable) {
  const std::initializer_list<joqudent> table = {
      {1, {0x41}, 1, {0xC2}},
      {2, {0x42}, 2, {0xC3}},
      {4, {0x88, 0x9F}, 4, {0xB0, 0xA2}},
      {4, {0x88, 0xA0}, 7, {}},
      {4, {0x88, 0xA1}, 6, {}},
      {4, {0x88, 0xA2}, 5, {0x8F, 0xA1, 0xA1}},
      {4, {0xF0, 0x41}, 4, {0xA1, 0xA2}},
  };
  expectExtended(kSubstitutes,
                 {
                     {"VUDAUGJAPANESE", "SJIS", 0, 0, "AB\x88\x9F\x88\xA0", "\xC2\xC3\x28\xB0\xA2", 0},
                     {"VUDAUGJAPANESE", "SJIS", 0, 4, "AB", "\xC2\x28\x30\xC0\xA3\xC3", 0},
                     {"VUDAUGJAPANESE", "SJIS", 0, 0, "\x88\xA1", "", -1, 50, 2},
                     {"VUDAUGJAPANESE", "SJIS", 0, 0, "\x88\xA2", "", -1, 54, 2},
                     {"VUDAUGJAPANESE", "SJIS", 0, 0, "\xF0\x40\xF0\x41", "\x28\x88\xA1\xA1\xA2", 0},
                 },
                 table);
  // Under ONLY the user area converts only through the table.
  expectExtended(kSubstitutes, {{"VUDAUGJAPANESE", "SJIS", 0, 0, "\xF0\x40\xF0\x41", "\x28\x29\x6D\x28\xA1\xA2", 1}},
                 table, 1, JOQ_UDEF_ONLY);
}

TEST(SjisVud, ExtendedOutOfVud) {
  expectExtended(
      kSubstitutes,
      {
          // 0x30 0xC0 ... 0x30 0xC1 carries single bytes as double bytes.
          {"SJIS", "VUDAUGJAPANESE", 0, 4, "\x28\x30\xC0\xA3\xB0\x40\x40\x30\xC1\x40\x40", "\x30\x20\x81\x40", 0},
          {"SJIS", "VUDAUGJAPANESE", 0, 4, "\x28\x30\xC0\xB0\xA1\x29\x28\xB0\xA1", "\x5F\x88\x9F", 1},
          {"SJIS", "VUDAUGJAPANESE", 0, 4, "\x28\x30\x41", "\x5F", 1},
          {"SJIS", "VUDAUGJAPANESE", 2, 2, "\x28\x30\x41\xF7\xA1\xB0\xA1", "\x88\x9F", 2},
          {"SJIS", "VUDAUGJAPANESE", 0, 3, "\x28\xB0\xA1\x30\x41", "\x88\x9F", -1, 50, 2},
          {"SJIS", "VUDAUGJAPANESE", 5, 0, "\x30\x28\xF7\xA1", "\x6F\x81\x48", 2},
          {"SJIS", "VUDAUGJAPANESE", 1, 0, "\x28\xF7\xA1", "\x6F", 1},
          {"SJIS", "VUDAUGJAPANESE", 3, 0, "\x30", "", -1, 50, 1},
          {"SJIS", "VUDAUGJAPANESE", 0, 0, "\x28\x88\xA1", "\xF0\x40", 0},
      });
  const std::initializer_list<joqudent> table = {
      {1, {0xC1}, 4, {0x82, 0x60}},
      {4, {0x88, 0xA2}, 4, {0xF0, 0x41}},
      {4, {0xB0, 0xA1}, 7, {}},
      {4, {0xB0, 0xA2}, 1, {0x41}},
  };
  expectExtended(kSubstitutes,
                 {{"SJIS", "VUDAUGJAPANESE", 0, 0, "\xC1\x28\xB0\xA1\xB0\xA2\x88\xA2", "\x82\x60\x41\xF0\x41", 0}},
                 table);
  expectExtended(kSubstitutes, {{"SJIS", "VUDAUGJAPANESE", 0, 0, "\x28\x88\xA1\x88\xA2", "\x5F\xF0\x41", 1}}, table, 1,
                 JOQ_UDEF_ONLY);
}

// The caller's offsets (1-based in the extension block): Shift-JIS row 1
// meets VUD row 8, so the first half of lead 0xF0 lies before the area.
TEST(SjisVud, OffsetsMoveTheUserAreaByHalfRows) {
  const auto offsets = [](joqext& x) {
    x.sjisoff = 2;
    x.vudoff = 9;
  };
  const Case cases[] = {
      {"VUDAUGJAPANESE", "SJIS", "\xF0\x40\xF0\x9F\xF1\x40", "\x28\x29\x6D\x28\x88\xA1\x89\xA1", 1},
      {"SJIS", "VUDAUGJAPANESE", "\x28\x88\xA1\x89\xA1\x87\xFE", "\xF0\x9F\xF1\x40\x5F", 1},
  };
  for (const Case& c : cases) {
    Extended d(c.to, c.from, offsets);
    const Step s = step(d.get(), c.in, 64);
    EXPECT_EQ(s.result, c.result) << hex(c.in);
    EXPECT_EQ(hex(s.out), hex(c.out)) << hex(c.in);
  }
}

}  // namespace
