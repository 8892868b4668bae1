// J9MR13IC through the front end: Shift-JIS into ASCII, JIS8 and EBCDIC,
// double bytes substituted, and the extended routine with a user table
// attached by iconv_ext and the extension's substitution modes.
#include "joq_api.h"

using namespace joqtest;

namespace {

TEST(SjisSingleByte, SingleBytesMapAndDoubleBytesAreSubstituted) {
  const Step s = convert("ASCII", "SJIS",
                         "A\x88\xA0"
                         "B");
  EXPECT_EQ(s.result, 1);
  ASSERT_EQ(s.out.size(), 3u);
  EXPECT_EQ(s.out[0], 'A');
  EXPECT_EQ(s.out[2], 'B');
  // JIS8 is JIS X 0201, which the C library's SHIFT_JIS reads in its single
  // bytes: the output reads as the same text.
  Bytes sjis, utf8;
  ASSERT_TRUE(glibc("SHIFT_JIS", "UTF-8", "ｶﾅ ABC ｱｲｳ 123", &sjis));
  ASSERT_TRUE(glibc("UTF-8", "SHIFT_JIS", convert("JIS8", "SJIS", sjis).out, &utf8));
  EXPECT_EQ(utf8, "ｶﾅ ABC ｱｲｳ 123");
  EXPECT_EQ(hex(convert("EBCDICASCII", "SJIS", "AZaz09").out), "C1 E9 81 A9 F0 F9");
}

TEST(SjisSingleByte, FailuresStopAtTheCharacter) {
  struct Failure {
    Bytes in;
    DWORD room;
    LONG error;
    DWORD consumed;
  };
  const Failure cases[] = {
      {"A\x88", 8, 22, 1}, {"A\x88\x7F", 8, 42, 1}, {"\xFD", 8, 42, 0}, {"AB", 1, 7, 1}, {"A\x88\xA0", 1, 7, 1}};
  for (const Failure& c : cases) {
    Descriptor d("ASCII", "SJIS");
    const Step s = step(d.get(), c.in, c.room);
    EXPECT_EQ(s.result, -1) << hex(c.in);
    EXPECT_EQ(s.error, c.error) << hex(c.in);
    EXPECT_EQ(c.in.size() - s.inLeft, c.consumed) << hex(c.in);
  }
}

// ---- the extended routine ------------------------------------------------------

TEST(SjisSingleByte, UserEntriesAndSubstitutionModes) {
  const std::initializer_list<joqudent> table = {{1, {'A'}, 7, {0}},
                                                 {1, {'B'}, 6, {0}},
                                                 {1, {'C'}, 1, {'c'}},
                                                 {4, {0x88, 0x9F}, 1, {'K'}},
                                                 {4, {0x88, 0xA1}, 4, {'X', 'Y'}}};
  struct Case {
    LONG substmode;
    Bytes in;
    LONG result;
    Bytes out;
    LONG error;
  };
  const Case cases[] = {
      {1, "AC\x88\x9F\x88\xA0", 1, "cK#", 0},  // kind 7 drops, mode 1 the caller's byte
      {2,
       "C\x88\xA0"
       "D",
       1, "cD", 0},                        // mode 2 drops and counts
      {3, "C\x88\xA0", -1, "c", 50},       // mode 3 refuses
      {5, "\x88\xA0\xA6", 1, "#\xA6", 0},  // mode 5: the caller's single byte
      {1, "CB", -1, "c", 50},              // kind 6
      {1, "\x88\xA1", -1, "", 54},         // a double-byte entry for a single-byte code
  };
  for (const Case& c : cases) {
    Extension ext(table, {.substmode = c.substmode});  // outlives the descriptor that reads it
    Descriptor d("JIS8", "SJIS");
    ASSERT_EQ(attach(d.get(), ext.handle()), 0);
    const Step s = step(d.get(), c.in, 16);
    EXPECT_EQ(s.result, c.result) << c.substmode << ": " << hex(c.in);
    EXPECT_EQ(hex(s.out), hex(c.out)) << c.substmode << ": " << hex(c.in);
    EXPECT_EQ(s.error, c.error) << c.substmode << ": " << hex(c.in);
  }
}

}  // namespace
