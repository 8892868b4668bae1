// J9MR12IC through the front end: JIS8, ASCII and EBCDIC into EUC and back,
// judged by the C library's EUC-JP and SHIFT_JIS, the cut and invalid
// sequences, the EUC types, and the extended routines with a user table.
#include "joq_api.h"

using namespace joqtest;

namespace {

DWORD errlen(joqdesc cd) {
  const auto* st = static_cast<const joqstate*>(GlobalLock(static_cast<HGLOBAL>(cd)));
  const DWORD n = st->errlen;
  GlobalUnlock(static_cast<HGLOBAL>(cd));
  return n;
}

// The JIS X 0201 text both libraries read alike (no yen sign, no overline).
Bytes jis8Text() {
  Bytes s;
  for (int b = 0x20; b < 0x7F; ++b) {
    if (b != 0x5C && b != 0x7E) s += static_cast<char>(b);
  }
  for (int b = 0xA1; b <= 0xDF; ++b) s += static_cast<char>(b);
  return s;
}

TEST(SingleByteEuc, Jis8AndEucReadAsTheCLibraryReadsThem) {
  const Step euc = convert("UJIS", "JIS8", jis8Text());
  EXPECT_EQ(euc.result, 0);
  Bytes fromOurs, fromJis8;
  ASSERT_TRUE(glibc("UTF-8", "EUC-JP", euc.out, &fromOurs));
  ASSERT_TRUE(glibc("UTF-8", "SHIFT_JIS", jis8Text(), &fromJis8));
  EXPECT_EQ(fromOurs, fromJis8);
  // Back, and through EBCDIC: where every leg is defined, the legs commute.
  EXPECT_EQ(hex(convert("JIS8", "UJIS", euc.out).out), hex(jis8Text()));
  const Bytes ascii = jis8Text().substr(0, 0x5D);
  EXPECT_EQ(convert("UJIS", "EBCDICASCII", convert("EBCDICASCII", "ASCII", ascii).out).out,
            convert("UJIS", "ASCII", ascii).out);
}

TEST(SingleByteEuc, KanaNeedTwoBytesOfRoom) {
  Descriptor d("UJIS", "JIS8");
  Step s = step(d.get(), "\xB1", 1);
  EXPECT_EQ(s.error, 7);
  EXPECT_EQ(s.out, "");
  EXPECT_EQ(s.inLeft, 1u);
  s = step(d.get(), "\xB1", 2);
  EXPECT_EQ(hex(s.out), "8E B1");
}

TEST(SingleByteEuc, DoubleBytesBecomeOneSubstituteAndBadSequencesStop) {
  const Step s = convert("ASCII", "UJIS",
                         "A\xB4\xC1\xBB\xFA"
                         "B");
  EXPECT_EQ(s.result, 2);
  EXPECT_EQ(s.out, "A__B");
  EXPECT_EQ(convert("ASCII", "U90", "\x8F\xA1\xA1").out, "_");
  struct Failure {
    const char* from;
    Bytes in;
    LONG error;
    DWORD consumed;
    DWORD length;
  };
  const Failure cases[] = {
      {"S90", "A\x8F\xA1\xA1", 42, 1, 1},  // SS3 exists only in U90
      {"UJIS", "A\x8E\x41", 42, 1, 2},     // SS2 and a byte that is no kana
      {"UJIS", "A\x8E", 22, 1, 1},        {"UJIS", "A\xB4", 22, 1, 1},
      {"UJIS", "A\x8F\xA1", 22, 1, 2},    {"UJIS", "A\x80", 42, 1, 1},
  };
  for (const Failure& c : cases) {
    Descriptor d("ASCII", c.from);
    const Step f = step(d.get(), c.in, 8);
    EXPECT_EQ(f.result, -1) << hex(c.in);
    EXPECT_EQ(f.error, c.error) << hex(c.in);
    EXPECT_EQ(c.in.size() - f.inLeft, c.consumed) << hex(c.in);
    EXPECT_EQ(errlen(d.get()), c.length) << hex(c.in);
  }
}

TEST(SingleByteEuc, ExtendedRoutinesApplyEntriesBothWays) {
  const std::initializer_list<joqudent> intoEuc = {{1, {'A'}, 7, {0}},           {1, {'B'}, 6, {0}},
                                                   {1, {'C'}, 4, {0xB0, 0xA1}},  {1, {'D'}, 5, {0x8F, 0xB0, 0xA1}},
                                                   {3, {0xB1}, 3, {0x8E, 0xB6}}, {1, {'P'}, 9, {0}}};
  struct Case {
    LONG substmode;
    BYTE sbmode;
    Bytes in;
    LONG result;
    Bytes out;
    LONG error;
  };
  const Case into[] = {
      {1, 0, "ACD\xB1z", 0, "B0 A1 8F B0 A1 8E B6 7A", 0},
      {1, 0, "\xB2\xFF", 1, "8E B2 23", 0},  // 0xFF has no EUC form: the caller's byte
      {1, 3, "\xFF", 1, "8E A5", 0},         // a kana substitute goes behind SS2
      {2, 0, "\xFFz", 1, "7A", 0},
      {3, 0, "z\xFF", -1, "7A", 50},
      {1, 0, "zB", -1, "7A", 50},
      {1, 0, "P", -1, "", 54},
  };
  for (const Case& c : into) {
    Extension ext(intoEuc, singleByteSettings(c.substmode, c.sbmode));
    Descriptor d("UJIS", "JIS8");
    ASSERT_EQ(attach(d.get(), ext.handle()), 0);
    const Step s = step(d.get(), c.in, 16);
    EXPECT_EQ(s.result, c.result) << hex(c.in);
    EXPECT_EQ(hex(s.out), c.out) << hex(c.in);
    EXPECT_EQ(s.error, c.error) << hex(c.in);
  }

  const std::initializer_list<joqudent> fromEuc = {
      {1, {'A'}, 1, {'a'}},      {3, {0x8E, 0xB1}, 3, {0xB6}},     {4, {0xB0, 0xA1}, 1, {'K'}},
      {4, {0xB0, 0xA2}, 7, {0}}, {4, {0xB0, 0xA3}, 4, {'X', 'Y'}}, {5, {0x8F, 0xB0, 0xA1}, 2, {'T'}}};
  const Case from[] = {
      {1, 0, "A\x8E\xB1\xB0\xA1\xB0\xA2\x8F\xB0\xA1", 0, "61 B6 4B 54", 0},
      {1, 0, "\xB4\xC1\x8F\xA1\xA1", 2, "23 23", 0},
      {2, 0, "\xB4\xC1z", 1, "7A", 0},
      {3, 0, "z\xB4\xC1", -1, "7A", 50},
      {1, 0, "\xB0\xA3", -1, "", 54},
  };
  for (const Case& c : from) {
    Extension ext(fromEuc, {.substmode = c.substmode});
    Descriptor d("JIS8", "UJIS");
    ASSERT_EQ(attach(d.get(), ext.handle()), 0);
    const Step s = step(d.get(), c.in, 16);
    EXPECT_EQ(s.result, c.result) << hex(c.in);
    EXPECT_EQ(hex(s.out), c.out) << hex(c.in);
    EXPECT_EQ(s.error, c.error) << hex(c.in);
  }
}

}  // namespace
