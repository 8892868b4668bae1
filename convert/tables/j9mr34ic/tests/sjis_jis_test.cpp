// J9MR34IC through the front end: Shift-JIS into the JIS forms, judged by
// the C library's decoders and nkf, JIS back into Shift-JIS, and the
// commutation with the EUC libraries.
#include "joq_cases.h"

using namespace joqtest;

namespace {

const Bytes kEsc = "\x1B";

// Test input comes from the C library's converter, so an error in the module's own tables cannot
// hide in both input and expectation.
Bytes sjisOf(const char* utf8) {
  Bytes s;
  glibc("SHIFT_JIS", "UTF-8", utf8, &s);
  return s;
}

TEST(SjisJis, OutputDecodesAsTheOutsideToolsRead) {
  // This text has no half-width kana, because plain ISO-2022-JP cannot carry them.
  const char* text = "Form 帳票 No.1「東京都」漢字かなカナ。END";
  const Bytes sjis = sjisOf(text);
  for (const char* form : {"JIS7", "JISKANA", "JISKANA8"}) {
    Bytes utf8;
    const Step jis = convert(form, "SJIS", sjis);
    ASSERT_TRUE(glibc("UTF-8", "ISO-2022-JP", jis.out, &utf8)) << form;
    EXPECT_EQ(utf8, text) << form;
  }
  const Bytes kana = sjisOf("ｶﾅ漢字ｱｲｳ ABC ﾝ");
  Bytes utf8;
  ASSERT_TRUE(glibc("UTF-8", "ISO-2022-JP-3", convert("JISKANA", "SJIS", kana).out, &utf8));
  EXPECT_EQ(utf8, "ｶﾅ漢字ｱｲｳ ABC ﾝ");
  EXPECT_EQ(tool("nkf -J -x -w", convert("JIS7", "SJIS", kana).out), "ｶﾅ漢字ｱｲｳ ABC ﾝ");
}

TEST(SjisJis, ModeChangesAndSubstitutes) {
  // Each row holds target, source, input, expected output and number of substitutions. Literals
  // are split where a hex digit follows an escape, since \xA0B would be read as one escape. Output
  // that ends in kanji stays in kanji mode, with no closing ESC ( J.
  expectCases(
      {
          {"JIS7", "SJIS",
           "A\x88\xA0"
           "B",
           "A" + kEsc + "$B0\"" + kEsc + "(JB", 0},
          {"JISKANA", "SJIS",
           "A\x88\xA0"
           "B",
           "A" + kEsc + "$B0\"" + kEsc + "(JB", 0},
          {"JISKANA8", "SJIS",
           "A\x88\xA0"
           "B",
           "A" + kEsc + "$B0\"" + kEsc + "(JB", 0},
          {"JIS7", "SJIS",
           "\xB1"
           "A",
           "\x0E\x31\x0F"
           "A",
           0},
          {"JISKANA", "SJIS",
           "\xB1"
           "A",
           kEsc + "(I1" + kEsc + "(JA", 0},
          {"JISKANA8", "SJIS",
           "\xB1"
           "A",
           "\xB1"
           "A",
           0},
          {"JIS7", "SJIS", "\xF0\x40", "\x5F", 1},
          {"JIS7", "SJIS", "\x88\x9F", kEsc + "$B0!", 0},
          {"JIS7", "SJIS", "\xEA\xA4\xEF\xFC", kEsc + "$Bt&~~", 0},
          {"SJIS", "JIS7", "\x0E\x31\x0F", "\xB1", 0},
          {"SJIS", "JISKANA", kEsc + "(I1", "\xB1", 0},
          {"SJIS", "JIS7", kEsc + "(BA", "A", 0},
          {"SJIS", "JIS7", kEsc + "$@0!" + kEsc + "$Bu!", "\x88\x9F\xEB\x40", 0},
      },
      false);
}

// Error 42 stands for an invalid sequence, 22 for input that ends inside a character. A completed
// ESC $ B stays consumed (3 bytes) when the pair behind it fails, whereas ESC & @ is not consumed
// apart from the designation that follows it.
TEST(SjisJis, FailuresStopAtTheCharacterOrSequence) {
  struct Failure {
    const char* to;
    const char* from;
    Bytes in;
    DWORD room;
    LONG error;
    DWORD consumed;
  };
  const Failure cases[] = {
      {"SJIS", "JISKANA8", kEsc + "(B", 8, 42, 0}, {"SJIS", "JISKANA", kEsc + "$B0\x0A", 8, 42, 3},
      {"SJIS", "JISKANA", kEsc + "$B0", 8, 22, 3}, {"SJIS", "JISKANA", kEsc + "&@" + kEsc + "$A", 8, 42, 0},
      {"JIS7", "SJIS", "\x88", 8, 22, 0},          {"JIS7", "SJIS", "\x81\x7F", 8, 42, 0},
      {"JIS7", "SJIS", "\xFD", 8, 42, 0},
  };
  for (const Failure& c : cases) {
    Descriptor d(c.to, c.from);
    const Step s = step(d.get(), c.in, c.room);
    EXPECT_EQ(s.result, -1) << hex(c.in);
    EXPECT_EQ(s.error, c.error) << hex(c.in);
    EXPECT_EQ(c.in.size() - s.inLeft, c.consumed) << hex(c.in);
  }
  Descriptor d("JIS7", "SJIS");
  // Four bytes hold A and ESC $ B but not the pair, so the call stops with error 7. The same
  // descriptor then writes only 30 21 into two bytes, which shows that the mode was remembered.
  const Step first = step(d.get(), "A\x88\x9F", 4);
  EXPECT_EQ(first.error, 7);
  EXPECT_EQ(hex(first.out), hex("A" + kEsc + "$B"));
  EXPECT_EQ(hex(step(d.get(), "\x88\x9F", 2).out), "30 21");
}

// Where every leg is defined, Shift-JIS to JIS to EUC is Shift-JIS to EUC,
// and EUC to JIS to Shift-JIS is EUC to Shift-JIS.
TEST(SjisJis, ConversionsCommute) {
  // Half-width and full-width kana are both present, so the round trips also cross every mode
  // change.
  const Bytes sjis = sjisOf("Form 帳票 ｶﾅ漢字 No.1「東京都」ｱｲｳ END");
  const Bytes euc = convert("UJIS", "SJIS", sjis).out;
  for (const char* form : {"JIS7", "JISKANA", "JISKANA8"}) {
    EXPECT_EQ(hex(convert("UJIS", form, convert(form, "SJIS", sjis).out).out), hex(euc)) << form;
    EXPECT_EQ(hex(convert("SJIS", form, convert(form, "UJIS", euc).out).out), hex(sjis)) << form;
  }
}

}  // namespace
