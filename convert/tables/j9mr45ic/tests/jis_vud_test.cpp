// J9MR45IC through the front end: JIS into VUD and back in the three JIS
// forms, the designations and shifts across calls, the kanji rows, the
// user rows written as computed bytes, the EBCDIC kana, failures, and the
// paths from JIS through VUD checked against the C library's ISO-2022-JP.
#include "joq_cases.h"

using namespace joqtest;
using namespace std::string_literals;

namespace {

TEST(JisVud, IntoVud) {
  expectCases({
      {"VUDCOREASCII", "JISKANA7", "\x1B$B0!AB\x1B(BA", "\x28\xB0\xA1\xC1\xC2\x29\xC1", 0},
      {"VUDCOREASCII", "JISKANA7", "\x1B$B}u0!!!}v", "\x6D\x28\xB0\xA1\x40\x40\x29\x6D", 2},
      {"VUDAUGASCII", "JISKANA7", "\x1B$B}u0!!!}v", "\x28\xFD\xF5\xB0\xA1\x40\x40\xFD\xF6\x29", 0},
      {"VUDCOREASCII", "JISKANA7", "\x0E\x31\x0F\x41", "\x81\xC1", 0},
      {"VUDCOREASCII", "JISKANA", "\x1B(I1\x1B(BA", "\x81\xC1", 0},
      {"VUDCOREASCII", "JISKANA", "\x0E\x41\x0F", "\x0E\xC1\x0F", 0},
      {"VUDCOREASCII", "JISKANA7", "\x0F\x41\x0E\x60", "\x0F\xC1\x6D", 1},
      {"VUDCOREKANA", "JISKANA8", "\xB1\x1B(JA", "\x81\xC1", 0},
      {"VUDCOREASCII", "JISKANA8", "\xB1", "\x6D", 1},
      {"VUDCOREASCII", "JISKANA7", "\x1B$B\x1B(B", "", 0},
      // The exchanged kanji keep their 1978 places.
      {"VUDCOREASCII", "JISKANA7", "\x1B$BrM03", "\x28\xB0\xB3\xF2\xCD\x29", 0},
  });
}

TEST(JisVud, OutOfVud) {
  expectCases({
      {"JISKANA7", "VUDCOREASCII", "\xC1\x28\xA4\xA2\x29\xC1", "\x41\x1B$B\x24\x22\x1B(J\x41", 0},
      {"JISKANA7", "VUDCOREASCII", "\x28\x40\x40", "\x1B$B!!\x1B(J", 0},
      {"JISKANA8", "VUDCOREASCII", "\x28\x40\x40", "\x1B$B!!\x1B(J", 0},
      {"JISKANA", "VUDCOREASCII", "\x28\x40\x40", "\x1B$B!!\x1B(J", 0},
      // The user rows 0x80-0x98 leave as computed bytes; 0x99-0xA0 are substituted.
      {"JISKANA7", "VUDCOREASCII", "\x28\x80\xA1\x98\xFE\x99\xA1", "\x1B$B\x7F\x21\x97\x7E\x1B(J\x5F", 1},
      {"JISKANA7", "VUDCOREKANA", "\x81\xC1", "\x0E\x31\x0F\x41", 0},
      {"JISKANA8", "VUDCOREKANA", "\x81", "\xB1", 0},
      {"JISKANA", "VUDCOREKANA", "\x81\xC1", "\x1B(I1\x1B(JA", 0},
      {"JISKANA7", "VUDCOREKANA", "\x28\xB0\xA1\x29\x81", "\x1B$B0!\x1B(J\x0E\x31\x0F", 0},
      {"JISKANA7", "VUDCOREASCII", "\x28\x30\xFE\x00\x02\xAA\xBB\x30\x41"s, "\x5F\x5F", 2},
      {"JISKANA7", "VUDCOREASCII", "\x28\x7A\xB8", "\x5F", 1},
      {"JISKANA7", "VUDCOREASCII", "\x28\xB0\xB3", "\x1B$BrM\x1B(J", 0},
  });
}

// JIS X 0208 through VUD: every kanji of the C library's ISO-2022-JP comes
// back in every JIS form, and JIS to VUD to EUC is the C library's EUC-JP.
TEST(JisVud, EveryKanjiThroughVudAndOnToEuc) {
  Bytes jis, euc;
  for (int l = 0x21; l <= 0x7E; ++l) {
    for (int t = 0x21; t <= 0x7E; ++t) {
      const Bytes code{static_cast<char>(l), static_cast<char>(t)};
      Bytes e;
      if (glibc("EUC-JP", "ISO-2022-JP", "\x1B$B" + code + "\x1B(B", &e) && e.size() == 2) {
        jis += code;
        euc += e;
      }
    }
  }
  ASSERT_EQ(jis.size(), 2u * 6879);
  const Bytes text = "\x1B$B" + jis + "\x1B(J";
  for (const char* vud : {"VUDCOREJAPANESE", "VUDAUGJAPANESE"}) {
    const Step v = convert(vud, "JISKANA7", text);
    ASSERT_EQ(v.result, 0) << vud;
    for (const char* form : {"JISKANA7", "JISKANA8", "JISKANA"}) {
      const Step back = convert(form, vud, v.out);
      EXPECT_EQ(back.result, 0) << vud << " " << form;
      EXPECT_TRUE(back.out == text) << vud << " " << form;
    }
    const Step e = convert("UJIS", vud, v.out);
    EXPECT_TRUE(e.out == euc) << vud;
  }
}

TEST(JisVud, FailuresStopAtTheCharacter) {
  expectStops<Failure>({
      {"VUDCOREASCII", "JISKANA8", "\x1B(BA", 8, 42, 3, 0, ""},
      {"VUDCOREASCII", "JISKANA7", "\x1B(I", 8, 42, 3, 0, ""},
      {"VUDCOREASCII", "JISKANA7", "\x1B$B\x0A\x41", 8, 42, 2, 3, ""},
      {"VUDCOREASCII", "JISKANA7", "\x1B$B0!\x0A", 8, 22, 1, 5, "\x28\xB0\xA1"},
      {"VUDCOREASCII", "JISKANA7", "\x1B$", 8, 22, 2, 0, ""},
      {"VUDCOREASCII", "JISKANA7", "\x1B&@B", 8, 22, 4, 0, ""},
      {"VUDCOREASCII", "JISKANA7", "\x1B&A\x1B$B", 8, 42, 6, 0, ""},
      {"VUDCOREASCII", "JISKANA7", "\xC1", 8, 42, 1, 0, ""},
      {"VUDCOREASCII", "JISKANA7", "\x1B$B0!", 1, 7, 2, 3, "\x28"},
      {"JISKANA7", "VUDCOREASCII", "\x28\x41\x41", 8, 42, 2, 1, ""},
      {"JISKANA7", "VUDCOREASCII", "\x28\xA1\xA1", 8, 42, 2, 1, ""},
      {"JISKANA7", "VUDCOREASCII", "\x28\xA4", 8, 22, 1, 1, ""},
      {"JISKANA7", "VUDCOREASCII", "\x28\x30\xFE\x00\x02\xAA"s, 8, 22, 5, 1, ""},
      {"JISKANA7", "VUDCOREASCII", "\x28\xB0\xA1", 4, 7, 2, 1, "\x1B$B"},
  });
  // The states carry across calls: the designation of one call governs the next.
  Descriptor d("VUDCOREASCII", "JISKANA7");
  EXPECT_EQ(hex(step(d.get(), "\x1B$B", 8).out), "");
  EXPECT_EQ(hex(step(d.get(), "0!", 8).out), "28 B0 A1");
  Descriptor back("JISKANA7", "VUDCOREASCII");
  EXPECT_EQ(hex(step(back.get(), "\x28\xB0\xA1", 4).out), "1B 24 42");
  EXPECT_EQ(hex(step(back.get(), "\xB0\xA1", 8).out), "30 21");
}

// The caller's substitutes: 0x40 both ways, 0x4445 into VUD and 0x222E out of it.
constexpr Substitutes kSubstitutes{0x40, {0x44, 0x45}, 0x40, {0x22, 0x2E}};

TEST(JisVud, ExtendedRoutines) {
  expectExtended(
      kSubstitutes,
      {
          {"VUDCOREASCII", "JISKANA7", 0, 4, "AB\x1B$B0!\x1B(B\x0D",
           "\x28\x30\xC0\xA3\xC1\xA3\xC2\x30\xC1\xB0\xA1\x29\x0D", 0},
          {"VUDCOREASCII", "JISKANA7", 0, 4, "\x0E\x31\x0F", "\x28\x30\xC0\xA5\xA2", 0},
          {"VUDCOREASCII", "JISKANA8", 0, 4, "\xB1", "\x28\x30\xC0\xA5\xA2", 0},
          {"VUDCOREASCII", "JISKANA", 0, 4, "\x0E\x31\x0F", "\x0E\x28\x30\xC0\xA3\xB1\x29\x0F", 0},
          {"VUDCOREASCII", "JISKANA7", 2, 0, "\x1B$B}u0!", "\x28\xB0\xA1", 1},
          {"VUDCOREASCII", "JISKANA7", 5, 0, "\x1B$B}u0!", "\x28\x44\x45\xB0\xA1", 1},
          {"VUDCOREASCII", "JISKANA7", 1, 0, "A\x1B$B}u", "\xC1\x40", 1},
          {"VUDCOREASCII", "JISKANA7", 0, 4, "\x1B$B}u0!", "\x28\x30\xC0\xA1\xB2\x30\xC1\xB0\xA1", 1},
          {"VUDCOREASCII", "JISKANA7", 5, 4, "A\x1B$B}u0!", "\x28\x30\xC0\xA3\xC1\x30\xC1\x44\x45\xB0\xA1", 1},
          {"JISKANA7", "VUDCOREASCII", 0, 4, "\x28\x30\xC0\xA3\xC1\x40\x40\x30\xC1\xA3\xC1", "\x41\x20\x1B$B#A", 0},
          {"JISKANA7", "VUDCOREASCII", 0, 4, "\x28\x30\xC0\xA5\xA2\xA5\xA4", "\x0E\x31\x32", 0},
          {"JISKANA8", "VUDCOREASCII", 0, 4, "\x28\x30\xC0\xA5\xA2\xA5\xA4", "\xB1\xB2", 0},
          {"JISKANA", "VUDCOREASCII", 0, 4, "\x28\x30\xC0\xA5\xA2\xA5\xA4", "\x1B(I12", 0},
          {"JISKANA7", "VUDCOREASCII", 2, 0, "\x28\x7A\xB8\xB0\xA1", "\x1B$B0!", 1},
          {"JISKANA7", "VUDCOREASCII", 5, 0, "\x28\x7A\xB8", "\x1B$B\x22\x2E", 1},
          {"JISKANA7", "VUDCOREASCII", 0, 0, "\x28\x80\xA1", "\x1B$B\x7F\x21", 0},
      });
}

}  // namespace
