// J9MR14IC through the front end: JIS8 and ASCII into the 7-bit JIS forms,
// judged by nkf and the C library's ISO-2022-JP decoders, the JIS forms back
// into single-byte codes, modes across calls, cut escape sequences, a full
// output, and the extended routines with a user table.
#include "joq_api.h"

using namespace joqtest;

namespace {

// Mixed Roman and kana text in JIS8 (no yen sign or overline, which the
// decoders read differently).
const Bytes kJis8 = "AB \xB1\xB2\xB3 cd \xDE\xDF 12\xB1";

Bytes utf8OfJis8(const Bytes& jis8) {
  Bytes u;
  EXPECT_TRUE(glibc("UTF-8", "SHIFT_JIS", jis8, &u));
  return u;
}

TEST(SingleByteJis, KanaShiftAsTheDecodersExpect) {
  EXPECT_EQ(hex(convert("JISKANA7", "JIS8", "\xB1").out), "0E 31 0F");
  EXPECT_EQ(hex(convert("JISKANA", "JIS8", "\xB1").out), "1B 28 49 31 1B 28 4A");

  const Step shifted = convert("JISKANA7", "JIS8", kJis8);
  EXPECT_EQ(shifted.result, 0);
  EXPECT_EQ(tool("nkf -J -x -w", shifted.out), utf8OfJis8(kJis8));
  const Step designated = convert("JISKANA", "JIS8", kJis8);
  Bytes decoded;
  ASSERT_TRUE(glibc("UTF-8", "ISO-2022-JP-3", designated.out, &decoded));
  EXPECT_EQ(decoded, utf8OfJis8(kJis8));
  // Roman text alone reads as ISO-2022-JP.
  ASSERT_TRUE(glibc("UTF-8", "ISO-2022-JP", convert("JISKANA", "ASCII", "Roman 123").out, &decoded));
  EXPECT_EQ(decoded, "Roman 123");

  // Each JIS form back into JIS8 gives the text again.
  for (const char* form : {"JISKANA7", "JISKANA", "JISKANA8"}) {
    const Step jis = convert(form, "JIS8", kJis8);
    EXPECT_EQ(hex(convert("JIS8", form, jis.out).out), hex(kJis8)) << form;
  }
}

TEST(SingleByteJis, KanjiBecomeOneSubstituteEach) {
  const Step s = convert("ASCII", "JISKANA7", "\x1B$B\x30\x22\x1B(JA");
  EXPECT_EQ(s.result, 1);
  EXPECT_EQ(s.out, "_A");
  // Kanji from the C library's ISO-2022-JP, kana and Roman text mixed.
  Bytes jis;
  ASSERT_TRUE(glibc("ISO-2022-JP", "UTF-8", "漢字 and かな", &jis));
  const Step t = convert("ASCII", "JISKANA", jis);
  EXPECT_EQ(t.result, 4);
  EXPECT_EQ(t.out, "__ and __");
}

TEST(SingleByteJis, ModesCarryOverAndCutSequencesConsumeNothing) {
  Descriptor d("JIS8", "JISKANA7");
  Step s = step(d.get(), "A\x0E\x31", 8);
  EXPECT_EQ(hex(s.out), "41 B1");
  s = step(d.get(), "\x32\x1B$", 8);  // still in kana mode; the escape is cut
  EXPECT_EQ(s.error, 22);
  EXPECT_EQ(hex(s.out), "B2");
  EXPECT_EQ(s.inLeft, 2u);
  s = step(d.get(), "\x1B$B\x30", 8);  // a cut kanji pair
  EXPECT_EQ(s.error, 22);
  EXPECT_EQ(s.inLeft, 1u);
  s = step(d.get(), "\x30\x22\x1B(BZ", 8);
  EXPECT_EQ(s.result, 1);
  EXPECT_EQ(hex(s.out), "5F 5A");
  s = step(d.get(), "\x1B(I", 8);  // ESC ( I belongs to the other form
  EXPECT_EQ(s.error, 42);

  // A full output: the shift fits, the byte does not; the next call goes on.
  Descriptor o("JISKANA", "JIS8");
  s = step(o.get(), "A\xB1\xB2", 4);
  EXPECT_EQ(s.error, 7);
  EXPECT_EQ(hex(s.out), "41 1B 28 49");
  EXPECT_EQ(s.inLeft, 2u);
  s = step(o.get(), "\xB1\xB2", 8);
  EXPECT_EQ(hex(s.out), "31 32");
  EXPECT_EQ(hex(finish(o.get())), "1B 28 4A");
}

const std::initializer_list<joqudent> kTable = {{1, {'A'}, 7, {0}},          {1, {'B'}, 6, {0}},
                                                {1, {'C'}, 3, {0xB6}},       {1, {'K'}, 4, {0x30, 0x21}},
                                                {4, {0x30, 0x21}, 1, {'k'}}, {4, {0x30, 0x22}, 4, {'X', 'Y'}},
                                                {1, {'P'}, 9, {0}}};

struct Case {
  const char* to;
  const char* from;
  LONG substmode;
  BYTE sbmode;
  Bytes in;
  LONG result;
  Bytes out;
  LONG error;
};

TEST(SingleByteJis, ExtendedRoutinesApplyEntriesInTheirModes) {
  const Case cases[] = {
      {"JISKANA7", "ASCII", 1, 0, "zCKz", 0, "7A 0E 36 1B 24 42 30 21 1B 28 4A 7A", 0},
      {"JISKANA", "ASCII", 1, 0, "ACz", 0, "1B 28 49 36 1B 28 4A 7A", 0},
      {"JISKANA7", "JIS8", 1, 3, "\xFF", 1, "0E 25", 0},  // a kana substitute in kana mode
      {"JISKANA7", "JIS8", 2, 0, "\xFFz", 1, "7A", 0},
      {"JISKANA7", "JIS8", 3, 0, "z\xFF", -1, "7A", 50},
      {"JISKANA7", "ASCII", 1, 0, "B", -1, "", 50},
      {"JISKANA7", "ASCII", 1, 0, "P", -1, "", 54},
      {"ASCII", "JISKANA7", 1, 0, "\x1B$B\x30\x21\x30\x23\x1B(Bz", 1, "6B 23 7A", 0},
      {"ASCII", "JISKANA7", 1, 0, "\x1B$B\x30\x0A", -1, "", 42},
      {"ASCII", "JISKANA", 3, 0, "\x1B$B\x30\x23", -1, "", 50},
      {"ASCII", "JISKANA8", 2, 0, "\x1B$B\x30\x23\x1B(Jz", 1, "7A", 0},
      {"ASCII", "JISKANA8", 1, 0, "\x1B$B\x30\x22", -1, "", 54},
  };
  for (const Case& c : cases) {
    Extension ext(kTable, singleByteSettings(c.substmode, c.sbmode));
    Descriptor d(c.to, c.from);
    ASSERT_EQ(attach(d.get(), ext.handle()), 0);
    const Step s = step(d.get(), c.in, 32);
    EXPECT_EQ(s.result, c.result) << c.from << " " << hex(c.in);
    EXPECT_EQ(hex(s.out), c.out) << c.from << " " << hex(c.in);
    EXPECT_EQ(s.error, c.error) << c.from << " " << hex(c.in);
  }
}

}  // namespace
