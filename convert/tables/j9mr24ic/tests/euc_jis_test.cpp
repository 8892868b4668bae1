// J9MR24IC through the front end: EUC into the three JIS forms, judged by
// the C library's ISO-2022-JP decoders and nkf, and JIS text back into EUC
// with its escape sequences, splits and failures.
#include "joq_cases.h"

using namespace joqtest;

namespace {

const Bytes kEsc = "\x1B";

// Mixed EUC text: Roman, kanji, symbols.
Bytes eucText() {
  Bytes euc;
  glibc("EUC-JP", "UTF-8", "Form 帳票 No.1「東京都」漢字かなカナ。END", &euc);
  return euc;
}

TEST(EucJis, KanjiAndRomanDecodeAsTheCLibraryReadsThem) {
  const Bytes euc = eucText();
  Bytes expected;
  ASSERT_TRUE(glibc("UTF-8", "EUC-JP", euc, &expected));
  for (const char* form : {"JIS7", "JISKANA", "ISO-2022-JP"}) {
    const Step jis = convert(form, "UJIS", euc);
    ASSERT_EQ(jis.result, 0) << form;
    Bytes utf8;
    ASSERT_TRUE(glibc("UTF-8", "ISO-2022-JP", jis.out, &utf8)) << form << ": " << hex(jis.out);
    EXPECT_EQ(utf8, expected) << form;
  }
}

TEST(EucJis, HalfWidthKanaDecodesAsTheOutsideToolsRead) {
  Bytes euc;
  ASSERT_TRUE(glibc("EUC-JP", "UTF-8", "ｶﾅ漢字ｱｲｳ ABC ﾝ", &euc));
  const Step designated = convert("JISKANA", "UJIS", euc);
  Bytes utf8;
  ASSERT_TRUE(glibc("UTF-8", "ISO-2022-JP-3", designated.out, &utf8)) << hex(designated.out);
  EXPECT_EQ(utf8, "ｶﾅ漢字ｱｲｳ ABC ﾝ");
  const Step shifted = convert("JIS7", "UJIS", euc);
  EXPECT_EQ(tool("nkf -J -x -w", shifted.out), "ｶﾅ漢字ｱｲｳ ABC ﾝ");
  // The 8-bit form: kana bytes as they are, kanji designated.
  EXPECT_EQ(hex(convert("JISKANA8", "UJIS", "\x8E\xB6\xB0\xA1\x8E\xB1").out),
            hex("\xB6" + kEsc + "$B0!" + kEsc + "(J\xB1"));
}

TEST(EucJis, ModeChangesAndSubstitutes) {
  expectCases(
      {
          {"JIS7", "UJIS", "\x41", "\x41", 0},
          {"JIS7", "UJIS", "\xA4\xA2\x41", kEsc + "$B$\"" + kEsc + "(JA", 0},
          {"JISKANA", "UJIS", "\xA4\xA2\x41", kEsc + "$B$\"" + kEsc + "(JA", 0},
          {"JISKANA8", "UJIS", "\xA4\xA2\x41", kEsc + "$B$\"" + kEsc + "(JA", 0},
          {"JIS7", "UJIS", "\x8E\xB1\x41", "\x0E\x31\x0F\x41", 0},
          {"JISKANA", "UJIS", "\x8E\xB1\x41", kEsc + "(I1" + kEsc + "(JA", 0},
          {"JISKANA8", "UJIS", "\x8E\xB1\x41", "\xB1\x41", 0},
          {"JIS7", "UJIS", "\xB0\xA1\x8E\xB1\xB0\xA1", kEsc + "$B0!" + kEsc + "(J\x0E\x31" + kEsc + "$B0!", 0},
          {"JIS7", "UJIS", "\xA1\xA1", kEsc + "$B!!", 0},
          {"JIS7", "UJIS", "\xB0\xA1\x8F\xA1\xA1\x41", kEsc + "$B0!" + kEsc + "(J\x5F\x41", 1},
          {"JIS7", "UJIS", "\x8E\xB1\x8F\xA1\xA1", "\x0E\x31" + kEsc + "(J\x5F", 1},
          {"UJIS", "JIS7", kEsc + "$B$\"" + kEsc + "(JA", "\xA4\xA2\x41", 0},
          {"UJIS", "JIS7", "\x0E\x31\x0F\x41", "\x8E\xB1\x41", 0},
          {"UJIS", "JISKANA", kEsc + "(I1" + kEsc + "(BA", "\x8E\xB1\x41", 0},
          {"UJIS", "JISKANA8", "\xB1\x41", "\x8E\xB1\x41", 0},
          {"UJIS", "JIS7", "\x0E\x60\x20\x0E", "\x5F\x20\x0E", 1},
          {"UJIS", "JISKANA", "\x0E\x0F", "\x0E\x0F", 0},
          {"UJIS", "JISKANA8", "\x80\xA0\xE0", "\x5F\xA0\x5F", 2},
          {"UJIS", "JIS7", kEsc + "&@" + kEsc + "$B0!", "\xB0\xA1", 0},
          {"UJIS", "JIS7", kEsc + "$B", "", 0},
      },
      false);
}

TEST(EucJis, FailuresStopAtTheCharacterOrSequence) {
  expectStops<Stop>({
      {"JIS7", "UJIS", "\x41\xA4", 8, 22, 1, "\x41"},
      {"JIS7", "UJIS", "\xFF", 8, 42, 0, ""},
      {"JIS7", "S90", "\x8F\xA1\xA1", 8, 42, 0, ""},
      {"JIS7", "UJIS", "\x41\xA4\xA2", 4, 7, 1, "\x41" + kEsc + "$B"},
      {"UJIS", "JISKANA8", kEsc + "(B", 8, 42, 0, ""},
      {"UJIS", "JIS7", "A" + kEsc + "$", 8, 22, 1, "A"},
      {"UJIS", "JIS7", kEsc + "$B0\x0A", 8, 42, 3, ""},
      {"UJIS", "JIS7", kEsc + "$B0", 8, 22, 3, ""},
      {"UJIS", "JIS7", kEsc + "&A" + kEsc + "$B", 8, 42, 0, ""},
      {"UJIS", "JIS7", kEsc + "$A", 8, 42, 0, ""},
      {"UJIS", "JIS7", "\x80", 8, 42, 0, ""},
  });
}

// The extended routines: an SS3 code substituted by the caller's mode
// (the plain substitute in Roman state, so SI in the JIS7 kana state; drop;
// the caller's code, or only the designation when it is empty), and a user
// entry of kind 7 that drops a double byte.
TEST(EucJis, ExtendedSubstitutesAndUserEntries) {
  const Substitutes code{0x40, {0, 0}, 0x40, {0x22, 0x2E}}, empty{0x40, {0, 0}, 0x40, {0, 0}};
  expectExtended(code, {
                           {"JIS7", "UJIS", 0, 0, "\x8E\xB1\x8F\xA1\xA1", "\x0E\x31\x0F\x5F", 1},
                           {"JISKANA", "UJIS", 0, 0, "\x8E\xB1\x8F\xA1\xA1", kEsc + "(I1" + kEsc + "(J\x5F", 1},
                           {"JIS7", "UJIS", 2, 0, "\x8F\xA1\xA1\x41", "\x41", 1},
                           {"JISKANA8", "UJIS", 2, 0, "\xB0\xA1\x8F\xA1\xA1\xB0\xA1", kEsc + "$B0!0!", 1},
                           {"JIS7", "UJIS", 5, 0, "\x41\x8F\xA1\xA1", "\x41" + kEsc + "$B\x22\x2E", 1},
                           {"JIS7", "UJIS", 3, 0, "\x41\x8F\xA1\xA1", "\x41", -1, 50, 3},
                       });
  expectExtended(empty, {{"JISKANA", "UJIS", 5, 0, "\x8F\xA1\xA1", kEsc + "$B", 1}});
  expectExtended(code,
                 {
                     {"JIS7", "UJIS", 0, 0, "\xB0\xA1\x41", "\x41", 0},
                     {"JIS7", "UJIS", 0, 0, "\xB0\xA2\xB0\xA1", kEsc + "$B0\"", 0},
                 },
                 {{4, {0xB0, 0xA1}, 7, {0}}});
}

// A designation that fitted alone is not written again on the next call.
TEST(EucJis, RoomForTheDesignationOnlyResumesWithoutRepeatingIt) {
  Descriptor d("JIS7", "UJIS");
  const Step first = step(d.get(), "\xB0\xA1", 3);
  EXPECT_EQ(first.error, 7);
  EXPECT_EQ(hex(first.out), hex(kEsc + "$B"));
  const Step second = step(d.get(), "\xB0\xA1", 2);
  EXPECT_EQ(second.result, 0);
  EXPECT_EQ(hex(second.out), "30 21");
}

// JIS text fed in two calls at every split point: a split inside an escape
// sequence or a kanji pair consumes nothing of it and the rest continues.
TEST(EucJis, SplitInputGivesTheSameText) {
  const Bytes jis = "A" + kEsc + "$B0!$\"" + kEsc + "(I1" + kEsc + "(JZ";
  const Bytes whole = convert("UJIS", "JISKANA", jis, false).out;
  for (size_t cut = 1; cut < jis.size(); ++cut) {
    Descriptor d("UJIS", "JISKANA");
    const Step a = step(d.get(), jis.substr(0, cut), 64);
    ASSERT_TRUE(a.result == 0 || a.error == 22) << cut;
    const Bytes rest = jis.substr(cut - a.inLeft);
    const Step b = step(d.get(), rest, 64);
    EXPECT_EQ(b.result, 0) << cut;
    EXPECT_EQ(hex(a.out + b.out), hex(whole)) << cut;
  }
}

}  // namespace
