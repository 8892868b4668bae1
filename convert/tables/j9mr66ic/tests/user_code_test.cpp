// J9MR66IC: the user-defined code through the front end with a user table
// attached by iconv_ext (input and output shift bytes, the width found from
// the table in a text without shifts, entry kinds, substitution modes, cut
// characters, a full output), and both routines on a state without table.
#include "joq_api.h"

using namespace joqtest;

namespace {

// The Shift-JIS double-byte substitute of these cases.
ExtensionSettings userSubstitutes(LONG substmode) { return {.substmode = substmode, .dbsubst = {0x81, 0x9B}}; }

const std::initializer_list<joqudent> kTable = {{1, {'a'}, 1, {'A'}},       {1, {'k'}, 3, {'x', 'y', 'z'}},
                                                {1, {'m'}, 3, {'m', 0, 0}}, {4, {0x41, 0x42}, 4, {0x88, 0x9F}},
                                                {4, {0x43, 0x44}, 6, {0}},  {4, {0x45, 0x46}, 7, {0}},
                                                {4, {0x47, 0x48}, 9, {0}},  {4, {0x88, 0x9F}, 4, {0x41, 0x42}}};

struct Case {
  const char* to;
  LONG substmode;
  Bytes in;
  LONG result;
  Bytes out;
  LONG error;
  DWORD consumed;
};

TEST(UserCode, ConvertsThroughTheTableByKindAndMode) {
  const Case cases[] = {
      // Shift bytes on both sides: the output shifts only when its width changes.
      {"USER", 1,
       "\x29"
       "a\x28\x41\x42\x29"
       "a",
       0, "29 41 28 88 9F 29 41", 0, 7},
      {"SJIS", 1,
       "\x41\x42\x29"
       "akm",
       0, "88 9F 41 78 79 7A 6D", 0, 6},
      {"SJIS", 1, "\x45\x46\x41", -1, "", 22, 2},  // kind 7 drops; a cut pair
      {"SJIS", 1, "\x43\x44", -1, "", 50, 0},
      {"SJIS", 1, "\x47\x48", -1, "", 54, 0},
      {"SJIS", 1, "\x50\x51\x29z", 2, "23 23", 0, 4},  // mode 1: one substitute byte each
      {"SJIS", 5, "\x50\x51\x29z", 2, "81 9B 23", 0, 4},
      {"SJIS", 2, "\x50\x51\x29z", 2, "", 0, 4},
      {"SJIS", 3, "\x29z", -1, "", 42, 1},  // not 50
      {"SJIS", 3, "\x50\x51", -1, "", 42, 0},
  };
  for (const Case& c : cases) {
    Extension ext(kTable, userSubstitutes(c.substmode));
    Descriptor d(c.to, "USER");
    ASSERT_EQ(attach(d.get(), ext.handle()), 0);
    const Step s = step(d.get(), c.in, 32);
    EXPECT_EQ(s.result, c.result) << c.to << " " << hex(c.in);
    EXPECT_EQ(hex(s.out), c.out) << c.to << " " << hex(c.in);
    EXPECT_EQ(s.error, c.error) << c.to << " " << hex(c.in);
    EXPECT_EQ(c.in.size() - s.inLeft, c.consumed) << c.to << " " << hex(c.in);
  }
}

TEST(UserCode, TextWithoutShiftsFindsTheWidthInTheTable) {
  Extension ext(kTable, userSubstitutes(1));
  Descriptor d("USER", "SJIS");
  ASSERT_EQ(attach(d.get(), ext.handle()), 0);
  Step s = step(d.get(),
                "a\x88\x9F"
                "a",
                32);
  EXPECT_EQ(s.result, 0);
  EXPECT_EQ(hex(s.out), "29 41 28 41 42 29 41");
  // A full output: the shift byte fits, the character does not; the call
  // after it goes on from the same character.
  s = step(d.get(), "\x88\x9F", 2);
  EXPECT_EQ(s.error, 7);
  EXPECT_EQ(hex(s.out), "28");
  EXPECT_EQ(s.inLeft, 2u);
  s = step(d.get(), "\x88\x9F", 8);
  EXPECT_EQ(hex(s.out), "41 42");
}

TEST(UserCode, WithoutATableNothingIsConverted) {
  // No extension: the basic routine refuses and leaves everything as it is.
  Descriptor d("SJIS", "USER");
  ASSERT_TRUE(d.ok());
  const Step s = step(d.get(), "ab", 8);
  EXPECT_EQ(s.result, -1);
  EXPECT_EQ(s.error, 14);
  EXPECT_EQ(s.inLeft, 2u);
  EXPECT_EQ(s.out, "");

  // The extended routine on a state whose user-defined setting is UNUSE
  // and that has no extension table.
  const auto routine = bind<joqroutine>(LoadLibraryA("J9MR66IC"), "joqeusus");
  ASSERT_TRUE(routine);
  joqaux aux{};
  aux.udefctl = JOQ_UDEF_UNUSE;
  joqstate st{};
  st.udarea = &aux;
  const BYTE text[] = {'a', 'b'};
  const BYTE* ip = text;
  DWORD il = 2;
  BYTE out[4];
  BYTE* op = out;
  DWORD ol = 4;
  EXPECT_EQ(routine(&st, &ip, &il, &op, &ol), -1);
  EXPECT_EQ(st.errnum, 61);
  EXPECT_EQ(il, 2u);
  EXPECT_EQ(ip, text);
  EXPECT_EQ(ol, 4u);
}

}  // namespace
