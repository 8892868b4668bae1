// J9MR77IC through the front end: every 16-bit code outside the surrogates
// against the C library's UTF-8 and UTF-16 converters, the byte order mark,
// and the invalid and cut sequences.
#include "joq_api.h"

using namespace joqtest;

namespace {

// Surrogates are left out because the C library's UTF-16 does not take them as single codes, and
// 0xFEFF because the conversion to UTF-8 drops it, so the outputs could not match.
Bytes ucs2be() {
  Bytes s;
  for (unsigned c = 1; c <= 0xFFFF; ++c) {
    if ((c >= 0xD800 && c <= 0xDFFF) || c == 0xFEFF) continue;
    s += static_cast<char>(c >> 8);
    s += static_cast<char>(c & 0xFF);
  }
  return s;
}

TEST(UnicodeForms, EveryCodeConvertsAsTheCLibraryDoes) {
  const Bytes be = ucs2be();
  Bytes utf8, le;
  ASSERT_TRUE(glibc("UTF-8", "UTF-16BE", be, &utf8));
  ASSERT_TRUE(glibc("UTF-16LE", "UTF-16BE", be, &le));
  EXPECT_TRUE(convert("UTF8", "UCS2", be).out == utf8);
  EXPECT_TRUE(convert("UTF8", "UCS2LE", le).out == utf8);
  EXPECT_TRUE(convert("UCS2", "UTF8", utf8).out == be);
  EXPECT_TRUE(convert("UCS2LE", "UTF8", utf8).out == le);
  EXPECT_TRUE(convert("UCS2LE", "UCS2", be).out == le);
  EXPECT_TRUE(convert("UCS2", "UCS2LE", le).out == be);
}

TEST(UnicodeForms, MarksAndSurrogates) {
  // The explicit length keeps the zero byte, which would otherwise end the literal.
  EXPECT_EQ(hex(convert("UTF8", "UCS2", Bytes("\xFE\xFF\x00\x41", 4)).out), "41");
  EXPECT_EQ(hex(convert("UTF8", "UCS2", "\x30\x42").out), "E3 81 82");
  EXPECT_EQ(hex(convert("UTF8", "UCS2", Bytes("\x00\xE9\x00\x7F", 4)).out), "C3 A9 7F");
  // A lone surrogate is encoded like any other three-byte code: 0xD800 gives ED, A0 and 80.
  EXPECT_EQ(hex(convert("UTF8", "UCS2", Bytes("\xD8\x00", 2)).out), "ED A0 80");
  // Into UCS-2 the mark is kept, unlike the way out.
  EXPECT_EQ(hex(convert("UCS2", "UTF8", "\xEF\xBB\xBF").out), "FE FF");
}

TEST(UnicodeForms, InvalidAndCutSequences) {
  struct Failure {
    const char* to;
    const char* from;
    Bytes in;
    DWORD room;
    LONG error;
    DWORD consumed;
  };
  // The last number counts the input bytes consumed before the failure, so 1 means the leading A
  // was converted and the bad sequence left whole. With room 3, A takes two bytes and the next
  // code finds only one left, hence error 7.
  const Failure cases[] = {
      {"UCS2", "UTF8", "\xC1\x81", 8, 42, 0},
      {"UCS2", "UTF8", "\xE0\x80\x80", 8, 42, 0},
      {"UCS2", "UTF8", "A\xF0\x90\x80\x80", 8, 42, 1},
      {"UCS2", "UTF8", "A\xE3\x81", 8, 22, 1},
      {"UCS2", "UTF8", "A\xE3\x81\x82", 3, 7, 1},
      {"UTF8", "UCS2", Bytes("\x00\x41\x30", 3), 8, 22, 2},
      {"UTF8", "UCS2", Bytes("\x00\x41\x30\x42", 4), 3, 7, 2},
      {"UCS2LE", "UCS2", Bytes("\x00\x41\x30", 3), 8, 22, 2},
  };
  for (const Failure& c : cases) {
    Descriptor d(c.to, c.from);
    const Step s = step(d.get(), c.in, c.room);
    EXPECT_EQ(s.result, -1) << hex(c.in);
    EXPECT_EQ(s.error, c.error) << hex(c.in);
    EXPECT_EQ(c.in.size() - s.inLeft, c.consumed) << hex(c.in);
  }
}

}  // namespace
