// The ANSI string helpers, with code page 932's double-byte characters whose
// second byte looks like ASCII ("ャ" is 0x83 0x61, "a"; "表" is 0x95 0x5C, "\").
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "w32base/w32base.h"

namespace {

constexpr const char* kSmallYa = "\x83\x61";  // ャ
constexpr const char* kOmote = "\x95\x5C";    // 表

TEST(LeadBytes, RangesOf932) {
  for (unsigned b = 0; b < 256; ++b) {
    const bool lead = (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
    EXPECT_EQ(IsDBCSLeadByte(static_cast<BYTE>(b)), lead) << b;
    EXPECT_EQ(IsDBCSLeadByteEx(CP_ACP, static_cast<BYTE>(b)), lead) << b;
    EXPECT_EQ(IsDBCSLeadByteEx(932, static_cast<BYTE>(b)), lead) << b;
  }
  EXPECT_FALSE(IsDBCSLeadByteEx(CP_UTF8, 0x81));
  SetLastError(0);
  EXPECT_FALSE(IsDBCSLeadByteEx(12345, 0x81));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(CharNextPrev, StepOverWholeCharacters) {
  const std::string text = std::string("a") + kOmote + "b" + kSmallYa;  // a 表 b ャ
  const char* s = text.c_str();
  const char* expectedStarts[] = {s, s + 1, s + 3, s + 4, s + 6};
  const char* p = s;
  for (const char* start : expectedStarts) {
    EXPECT_EQ(p, start);
    p = CharNextA(p);
  }
  EXPECT_EQ(CharNextA(s + 6), s + 6);  // stays on the terminator
  // Backwards: from after 表 to its lead byte, never to the 0x5C.
  EXPECT_EQ(CharPrevA(s, s + 3), s + 1);
  EXPECT_EQ(CharPrevA(s, s + 6), s + 4);
  EXPECT_EQ(CharPrevA(s, s + 1), s);
  EXPECT_EQ(CharPrevA(s, s), s);
  // A lead byte right before the terminator is a character of its own.
  const char cut[] = "x\x95";
  EXPECT_EQ(CharNextA(cut + 1), cut + 2);
}

TEST(CharCase, AsciiOnlyAndSecondBytesUntouched) {
  std::string text = std::string("abc") + kSmallYa + "xyz" + kOmote + "Q";
  CharUpperA(text.data());
  EXPECT_EQ(text, std::string("ABC") + kSmallYa + "XYZ" + kOmote + "Q");
  CharLowerA(text.data());
  EXPECT_EQ(text, std::string("abc") + kSmallYa + "xyz" + kOmote + "q");
  // The single-character form: the character in the pointer's low word.
  EXPECT_EQ(reinterpret_cast<UINT_PTR>(CharUpperA(reinterpret_cast<LPSTR>(static_cast<UINT_PTR>('a')))),
            static_cast<UINT_PTR>('A'));
  EXPECT_EQ(reinterpret_cast<UINT_PTR>(CharLowerA(reinterpret_cast<LPSTR>(static_cast<UINT_PTR>('Z')))),
            static_cast<UINT_PTR>('z'));
  char buffer[] =
      "ab\x83\x61"
      "cd";
  EXPECT_EQ(CharUpperBuffA(buffer, 5), 5u);  // stops inside the buffer: "d" stays
  EXPECT_STREQ(buffer,
               "AB\x83\x61"
               "Cd");
}

TEST(Lstr, LengthCopyAndConcatenate) {
  EXPECT_EQ(lstrlenA(nullptr), 0);
  EXPECT_EQ(lstrlenA(kOmote), 2);
  EXPECT_EQ(lstrlenW(nullptr), 0);
  EXPECT_EQ(lstrlenW(u"日本"), 2);

  char buffer[16];
  EXPECT_EQ(lstrcpyA(buffer, "abc"), buffer);
  EXPECT_STREQ(buffer, "abc");
  EXPECT_EQ(lstrcatA(buffer, kOmote), buffer);
  EXPECT_STREQ(buffer, "abc\x95\x5C");
  EXPECT_EQ(lstrcpyA(nullptr, "x"), nullptr);
  EXPECT_EQ(lstrcpyA(buffer, nullptr), nullptr);
  EXPECT_EQ(lstrcatA(buffer, nullptr), nullptr);
}

TEST(Lstr, CopyNCountsTheTerminator) {
  struct Case {
    const char* source;
    int maxLength;
    const char* expected;
  };
  const Case cases[] = {
      {"abcdef", 4, "abc"}, {"abc", 4, "abc"}, {"abc", 10, "abc"}, {"abc", 1, ""}, {"", 5, ""},
  };
  for (const Case& c : cases) {
    char buffer[16];
    std::memset(buffer, 'Z', sizeof buffer);
    EXPECT_EQ(lstrcpynA(buffer, c.source, c.maxLength), buffer);
    EXPECT_STREQ(buffer, c.expected);
    EXPECT_EQ(buffer[std::strlen(c.expected) + 1], 'Z');  // nothing written past the zero
  }
  char untouched[4] = "xyz";
  EXPECT_EQ(lstrcpynA(untouched, "abc", 0), untouched);
  EXPECT_STREQ(untouched, "xyz");
  EXPECT_EQ(lstrcpynA(nullptr, "abc", 4), nullptr);
}

TEST(Lstr, CompareOrders) {
  struct Case {
    const char* a;
    const char* b;
    int cmp;   // lstrcmpA
    int cmpi;  // lstrcmpiA
  };
  const Case cases[] = {
      {"abc", "abc", 0, 0},
      {"a", "B", -1, -1},  // letters first without case
      {"B", "a", 1, 1},
      {"a", "A", -1, 0},  // then lower case first
      {"A", "a", 1, 0},
      {"ab", "abc", -1, -1},
      {"", "", 0, 0},
      {nullptr, nullptr, 0, 0},
      {nullptr, "", -1, -1},
      {"", nullptr, 1, 1},
      {"\x83\x61", "\x83\x41", 1, 1},  // ャ and ア differ in a second byte that is no letter
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.a ? c.a : "(null)") << " vs " << (c.b ? c.b : "(null)"));
    EXPECT_EQ(lstrcmpA(c.a, c.b), c.cmp);
    EXPECT_EQ(lstrcmpiA(c.a, c.b), c.cmpi);
  }
}

}  // namespace
