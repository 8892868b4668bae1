// Code page 932 and UTF-8 conversions, judged against glibc's iconv with
// Windows' differences written out here as literal tables.
#include <gtest/gtest.h>
#include <iconv.h>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "w32base/w32base.h"

namespace {

// glibc's conversion of in, or nothing when it rejects any of it.
std::optional<std::string> iconvConvert(const char* to, const char* from, const std::string& in) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) ADD_FAILURE() << "iconv lacks " << from << " -> " << to;
  // Four bytes for each input byte is more than either direction needs: a CP932 byte gives at most
  // two bytes of UTF-16, and two bytes of UTF-16 give at most three of UTF-8. So iconv cannot fail
  // for lack of room, and a failure means that it rejected the input.
  std::string out(in.size() * 4 + 16, '\0');
  char* src = const_cast<char*>(in.data());
  size_t srcLeft = in.size();
  char* dst = out.data();
  size_t dstLeft = out.size();
  const size_t r = iconv(cd, &src, &srcLeft, &dst, &dstLeft);
  iconv_close(cd);
  // iconv stops at the first sequence it cannot convert and leaves what came before in out. That
  // part is thrown away, so a caller sees either the whole conversion or nothing.
  if (r == static_cast<size_t>(-1) || srcLeft != 0) return std::nullopt;
  // dstLeft counts the unused bytes, so the difference is what iconv wrote.
  out.resize(out.size() - dstLeft);
  return out;
}

// Naming UTF-16LE rather than UTF-16 keeps a byte order mark out of the result, which can then be
// read directly as char16_t on a little-endian machine, two bytes a unit.
std::optional<std::u16string> glibcDecode(const std::string& bytes) {
  auto out = iconvConvert("UTF-16LE", "CP932", bytes);
  if (!out) return std::nullopt;
  return std::u16string(reinterpret_cast<const char16_t*>(out->data()), out->size() / 2);
}

// The way back: the code units are handed over as raw little-endian bytes, hence twice the length.
std::optional<std::string> glibcEncode(const std::u16string& text) {
  return iconvConvert("CP932", "UTF-16LE", std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2));
}

// Our conversion, with its last error when it fails.
struct Decoded {
  std::u16string text;
  // Stays 0 unless the call returned 0, so a test can use it to tell failure from success.
  DWORD error = 0;
};

// Passes the exact length instead of -1, so no terminator is added to the result and a zero byte
// can itself be the input. The last error is cleared first, so that an old one is not taken for
// this call's.
Decoded decode(UINT cp, const std::string& bytes, DWORD flags = 0) {
  Decoded d;
  std::vector<char16_t> out(bytes.size() * 2 + 4);
  SetLastError(0);
  const int n = MultiByteToWideChar(cp, flags, bytes.data(), static_cast<int>(bytes.size()), out.data(),
                                    static_cast<int>(out.size()));
  if (n == 0) d.error = GetLastError();
  d.text.assign(out.data(), n);
  return d;
}

struct Encoded {
  std::string bytes;
  // The start value is neither TRUE nor FALSE, so a call that leaves the flag alone fails a
  // comparison with either.
  BOOL usedDefault = -1;
  DWORD error = 0;
};

// The counterpart of decode, for page 932 only. A null defaultChar asks for the page's own
// default, which the tests below expect to be a question mark.
Encoded encode(const std::u16string& text, DWORD flags = 0, const char* defaultChar = nullptr) {
  Encoded e;
  std::vector<char> out(text.size() * 3 + 4);
  SetLastError(0);
  const int n = WideCharToMultiByte(932, flags, text.data(), static_cast<int>(text.size()), out.data(),
                                    static_cast<int>(out.size()), defaultChar, &e.usedDefault);
  if (n == 0) e.error = GetLastError();
  e.bytes.assign(out.data(), n);
  return e;
}

std::string bytes2(unsigned lead, unsigned trail) { return {static_cast<char>(lead), static_cast<char>(trail)}; }

// The gap from 0xA0 to 0xDF holds single-byte codes, such as 0xB1 for a half-width katakana. The
// two ranges give 31 + 29 = 60 lead bytes.
bool isLead(unsigned b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
// 188 values: the 189 from 0x40 to 0xFC without 0x7F. Many are also ASCII or lead bytes, so a
// byte's role depends on the one before it.
bool isTrail(unsigned b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }

// Single bytes where Windows differs from glibc (which rejects them).
const std::map<unsigned, char16_t> kWindowsSingleBytes = {
    {0x80, 0x0080}, {0xA0, 0xF8F0}, {0xFD, 0xF8F1}, {0xFE, 0xF8F2}, {0xFF, 0xF8F3}};

// Sorts the 256 bytes into lead bytes, bytes glibc accepts and bytes from the table above. A byte
// that fits none of these, or two at once, fails the test.
TEST(Cp932Decode, EverySingleByteMatchesGlibcOrWindowsDifference) {
  for (unsigned b = 0; b < 256; ++b) {
    SCOPED_TRACE(b);
    const std::string in(1, static_cast<char>(b));
    const Decoded ours = decode(932, in);
    if (isLead(b)) {
      EXPECT_EQ(ours.text, u"\u30FB");  // a lead byte alone
      EXPECT_EQ(decode(932, in, MB_ERR_INVALID_CHARS).error, static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
      continue;
    }
    const auto glibc = glibcDecode(in);
    if (glibc) {
      EXPECT_FALSE(kWindowsSingleBytes.count(b));
      EXPECT_EQ(ours.text, *glibc);
    } else {
      // Must be an ASSERT, since at() on the next line would throw for a byte that is not in the
      // table.
      ASSERT_TRUE(kWindowsSingleBytes.count(b));
      EXPECT_EQ(ours.text, std::u16string(1, kWindowsSingleBytes.at(b)));
    }
    // The strict flag may not change these bytes: even the ones glibc rejects count as valid on
    // Windows.
    EXPECT_EQ(decode(932, in, MB_ERR_INVALID_CHARS).text, ours.text);
  }
}

// Goes through the pairs of 60 lead bytes with all 256 second bytes, each decoded leniently and
// strictly.
TEST(Cp932Decode, EveryDoubleByteCodeMatchesGlibcOrBecomesDefault) {
  // Counts the pairs glibc knows. Without the total, a glibc with a smaller table would go
  // unnoticed, because pairs it rejects are merely expected to become the default.
  int assigned = 0;
  for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
    if (!isLead(lead)) continue;
    for (unsigned trail = 0; trail < 256; ++trail) {
      SCOPED_TRACE(testing::Message() << std::hex << lead << " " << trail);
      const std::string in = bytes2(lead, trail);
      const Decoded ours = decode(932, in);
      const Decoded strict = decode(932, in, MB_ERR_INVALID_CHARS);
      // For example 0x81 0x20 must give U+30FB and then a space. The expected tail comes from
      // decoding the second byte by itself, so 0xFD in that place gives U+F8F1.
      if (!isTrail(trail)) {
        // The lead byte alone is bad; the byte after it stays a character.
        EXPECT_EQ(ours.text, u"\u30FB" + decode(932, std::string(1, static_cast<char>(trail))).text);
        EXPECT_EQ(strict.error, static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
        continue;
      }
      const auto glibc = glibcDecode(in);
      if (glibc) {
        ++assigned;
        EXPECT_EQ(ours.text, *glibc);
        EXPECT_EQ(strict.text, *glibc);
      } else {
        // Here the second byte is a possible trail byte, so the pair is consumed whole and gives
        // one default character, not two.
        EXPECT_EQ(ours.text, u"\u30FB");
        EXPECT_EQ(strict.error, static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
      }
    }
  }
  // JIS X 0208 with the NEC and IBM extensions (7,724) and the user area (1,880).
  EXPECT_EQ(assigned, 9604);
}

// The source is 'a', 0x82 and the terminator. Were 0x82 paired with the zero byte, the result
// would lose its end; instead three units are expected.
TEST(Cp932Decode, StrayLeadByteNeverSwallowsTheTerminator) {
  // Filled with ones so that the zero found at the end must have been written by the call.
  char16_t out[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  EXPECT_EQ(MultiByteToWideChar(CP_ACP, 0, "a\x82", -1, out, 8), 3);
  EXPECT_EQ(std::u16string(out, 3), std::u16string(u"a\u30FB\0", 3));
}

// Characters that Windows encodes where glibc does not.
const std::map<char16_t, std::string> kWindowsEncodings = {
    {0x0080, "\x80"}, {0xF8F0, "\xA0"}, {0xF8F1, "\xFD"}, {0xF8F2, "\xFE"}, {0xF8F3, "\xFF"}};

TEST(Cp932Encode, EveryBmpCharacterMatchesGlibcOrWindowsDifference) {
  for (unsigned c = 0; c < 0x10000; ++c) {
    // Halves of surrogate pairs are not characters by themselves;
    // DefaultCharacterIsReportedAndHonoured covers them.
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    SCOPED_TRACE(testing::Message() << "U+" << std::hex << c);
    const std::u16string in(1, static_cast<char16_t>(c));
    // No flags are given, so best-fit results are allowed and compared with glibc's too.
    const Encoded ours = encode(in);
    const auto glibc = glibcEncode(in);
    if (kWindowsEncodings.count(static_cast<char16_t>(c))) {
      // Keeps the table honest: an entry that glibc could encode as well would be no difference.
      EXPECT_FALSE(glibc);
      EXPECT_EQ(ours.bytes, kWindowsEncodings.at(static_cast<char16_t>(c)));
      EXPECT_FALSE(ours.usedDefault);
    } else if (glibc) {
      EXPECT_EQ(ours.bytes, *glibc);
      EXPECT_FALSE(ours.usedDefault);
    } else {
      EXPECT_EQ(ours.bytes, "?");
      EXPECT_TRUE(ours.usedDefault);
    }
  }
}

// Decodes each assigned code, encodes the character again and decodes that result. The numbers run
// through one-byte and two-byte codes alike, with the lead byte in the high half.
TEST(Cp932Encode, EveryCodeRoundTripsToItsPreferredCode) {
  for (unsigned code = 0; code <= 0xFCFC; ++code) {
    std::string in;
    if (code < 0x100 && !isLead(code)) {
      in = std::string(1, static_cast<char>(code));
    } else if (isLead(code >> 8) && isTrail(code & 0xFF)) {
      in = bytes2(code >> 8, code & 0xFF);
    } else {
      // Skips numbers that form no code, such as 0x81 (a lead byte alone) or 0x8120 (no valid
      // trail byte).
      continue;
    }
    const Decoded d = decode(932, in, MB_ERR_INVALID_CHARS);
    if (d.error) continue;  // unassigned
    SCOPED_TRACE(testing::Message() << std::hex << code);
    // Best fit is switched off so that a merely similar character cannot pass as a round trip.
    const Encoded e = encode(d.text, WC_NO_BEST_FIT_CHARS);
    EXPECT_FALSE(e.usedDefault);
    // Compares characters, not bytes, because some have several codes: 0x8790 decodes to U+2252,
    // which is encoded as 0x81E0.
    EXPECT_EQ(decode(932, e.bytes).text, d.text);  // the same character, maybe from another code
  }
}

// Fixes which code is chosen when a character has several, and which characters are only
// approximated. The latter must turn into the default once best fit is forbidden.
TEST(Cp932Encode, DuplicatesAndBestFitChooseWindowsCodes) {
  struct Case {
    std::u16string text;
    std::string expected;
    std::string noBestFit;  // with WC_NO_BEST_FIT_CHARS
  };
  const Case cases[] = {
      {u"\u2252", "\x81\xE0", "\x81\xE0"},  // JIS X 0208 before NEC row 13 (0x8790)
      {u"\u2235", "\x81\xE6", "\x81\xE6"},  // before 0x879A and 0xFA5B
      {u"\uFFE2", "\x81\xCA", "\x81\xCA"},  // before 0xEEF9 and 0xFA54
      {u"\u2160", "\x87\x54", "\x87\x54"},  // NEC row 13 before IBM 0xFA4A
      {u"\u3231", "\x87\x8A", "\x87\x8A"},  // before 0xFA58
      {u"\u2170", "\xFA\x40", "\xFA\x40"},  // IBM before NEC-selected 0xEEEF
      {u"\u7E8A", "\xFA\x5C", "\xFA\x5C"},  // IBM before NEC-selected 0xED40
      {u"\u00A5", "\x5C", "?"},             // best fit: yen sign
      {u"\u203E", "\x7E", "?"},             // overline
      {u"\u301C", "\x81\x60", "?"},         // wave dash
      {u"\u2212", "\x81\x7C", "?"},         // minus sign
      {u"\u2016", "\x81\x61", "?"},         // double vertical line
      {u"\u2014", "\x81\x5C", "?"},         // em dash
      {u"\u00A2\u00A3\u00AC", "\x81\x91\x81\x92\x81\xCA", "???"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "U+" << std::hex << static_cast<unsigned>(c.text[0]));
    EXPECT_EQ(encode(c.text).bytes, c.expected);
    const Encoded strict = encode(c.text, WC_NO_BEST_FIT_CHARS);
    EXPECT_EQ(strict.bytes, c.noBestFit);
    // The default is used exactly where the two expected results differ: U+2252 gives the same
    // bytes both ways, so FALSE, while U+00A5 goes from 0x5C to a question mark, so TRUE.
    EXPECT_EQ(strict.usedDefault, c.noBestFit != c.expected);
  }
  // The NEC-selected code still decodes (to the same character).
  EXPECT_EQ(decode(932, "\xED\x40").text, u"\u7E8A");
}

TEST(Cp932Encode, DefaultCharacterIsReportedAndHonoured) {
  struct Case {
    std::u16string text;
    const char* defaultChar;
    std::string expected;
    // Tells a substituted character from a real one that happens to look like the default, as the
    // U+30FB case shows.
    BOOL used;
  };
  const Case cases[] = {
      {u"a\u00E9b", nullptr, "a?b", TRUE},                   // no code in 932
      {u"a\u00E9b", "*", "a*b", TRUE},                       // single-byte default
      {u"\u00E9", "\x81\x9A", "\x81\x9A", TRUE},             // double-byte default (a star)
      {u"x\U0001F600y", nullptr, "x?y", TRUE},               // a surrogate pair is one character
      {std::u16string(u"\xD800z", 2), nullptr, "?z", TRUE},  // lone surrogate
      {u"\u30FB", nullptr, "\x81\x45", FALSE},               // the decoding default is a real character
  };
  for (const Case& c : cases) {
    const Encoded e = encode(c.text, 0, c.defaultChar);
    EXPECT_EQ(e.bytes, c.expected);
    EXPECT_EQ(e.usedDefault, c.used);
  }
  // 0x81 is a lead byte without its trail byte, hence half a character and refused as a default.
  EXPECT_EQ(encode(u"\u00E9", 0, "\x81").error, static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(Cp932, AnsiOemAndThreadCodePagesAre932) {
  const std::string text = "\x93\xFA\x96\x7B\xB1\x5C";
  // The six bytes hold two double-byte characters, a half-width katakana and 0x5C, which must
  // decode to a backslash and not to a yen sign.
  for (UINT cp : {CP_ACP, CP_OEMCP, CP_THREAD_ACP, 932u}) EXPECT_EQ(decode(cp, text).text, u"日本ｱ\\");
  EXPECT_EQ(GetACP(), 932u);
  EXPECT_EQ(GetOEMCP(), 932u);
  EXPECT_TRUE(IsValidCodePage(932));
  EXPECT_TRUE(IsValidCodePage(CP_UTF8));
  EXPECT_FALSE(IsValidCodePage(12345));
}

// Encodes one long string holding every BMP character except NUL and the surrogates, plus three
// supplementary ones. The length comes to 127 + 3840 + 184320 + 12 = 188299 bytes, for characters
// of one, two, three and four bytes.
TEST(Utf8, WholeBmpAndSupplementaryMatchIconv) {
  std::u16string all;
  for (unsigned c = 1; c < 0x10000; ++c) {
    if (c < 0xD800 || c > 0xDFFF) all += static_cast<char16_t>(c);
  }
  all += u"\U0001F600\U00010000\U0010FFFF";
  const auto expected =
      iconvConvert("UTF-8", "UTF-16LE", std::string(reinterpret_cast<const char*>(all.data()), all.size() * 2));
  ASSERT_TRUE(expected);
  const int n = WideCharToMultiByte(CP_UTF8, 0, all.data(), static_cast<int>(all.size()), nullptr, 0, nullptr, nullptr);
  std::string utf8(n, '\0');
  // The buffer has exactly the size that the sizing call gave, so the two calls must agree on the
  // length.
  ASSERT_EQ(WideCharToMultiByte(CP_UTF8, 0, all.data(), static_cast<int>(all.size()), utf8.data(), n, nullptr, nullptr),
            n);
  EXPECT_EQ(utf8, *expected);
  EXPECT_EQ(decode(CP_UTF8, utf8, MB_ERR_INVALID_CHARS).text, all);
}

// Each longest valid beginning of a sequence gives one U+FFFD. E3 81 could still have become a
// character, so it counts once; A0 can never follow ED, so each of the three bytes in ED A0 80
// counts by itself.
TEST(Utf8, IllFormedInputBecomesReplacementPerMaximalPart) {
  struct Case {
    std::string in;
    std::u16string expected;
  };
  const Case cases[] = {
      {"a\xE3\x81", u"a\uFFFD"},                          // cut short
      {"\xC0\xAF", u"\uFFFD\uFFFD"},                      // overlong
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},            // an encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\xE3\x81\x41", u"\uFFFDA"},                       // the bad byte ends the sequence, not the A
      {"\xFF", u"\uFFFD"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(decode(CP_UTF8, c.in).text, c.expected);
    EXPECT_EQ(decode(CP_UTF8, c.in, MB_ERR_INVALID_CHARS).error, static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
  }
  // A low surrogate without its partner becomes U+FFFD, three bytes in UTF-8, so the result has 1
  // + 3 + 1 = 5 bytes.
  const char16_t lone[] = {u'a', 0xDC00, u'b'};
  char out[16];
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, lone, 3, out, 16, nullptr, nullptr), 5);
  // The literal is in two pieces because b is a hex digit and would otherwise be read as part of
  // the last escape.
  EXPECT_EQ(std::string(out, 5),
            "a\xEF\xBF\xBD"
            "b");
  SetLastError(0);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, lone, 3, out, 16, nullptr, nullptr), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
}

TEST(Conversion, SizingShortBuffersAndTerminators) {
  const char* text = "\x93\xFA\x96\x7B";  // two characters
  char16_t wide[8];
  EXPECT_EQ(MultiByteToWideChar(932, 0, text, -1, nullptr, 0), 3);  // with the terminator
  EXPECT_EQ(MultiByteToWideChar(932, 0, text, 4, nullptr, 0), 2);
  EXPECT_EQ(MultiByteToWideChar(932, 0, text, -1, wide, 3), 3);
  EXPECT_EQ(wide[2], 0);
  SetLastError(0);
  // Two units would hold the text but not its terminator, and the call must fail rather than leave
  // the terminator out.
  EXPECT_EQ(MultiByteToWideChar(932, 0, text, -1, wide, 2), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

  char narrow[8];
  // Two bytes for each character and one for the terminator.
  EXPECT_EQ(WideCharToMultiByte(932, 0, u"日本", -1, nullptr, 0, nullptr, nullptr), 5);
  EXPECT_EQ(WideCharToMultiByte(932, 0, u"日本", -1, narrow, 5, nullptr, nullptr), 5);
  EXPECT_STREQ(narrow, text);
  SetLastError(0);
  EXPECT_EQ(WideCharToMultiByte(932, 0, u"日本", -1, narrow, 3, nullptr, nullptr), 0);  // never half a character
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  // In UTF-8 the same text needs 3 + 3 + 1 = 7 bytes, so six are one short.
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"日本", -1, narrow, 6, nullptr, nullptr), 0);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"日本", -1, narrow, 7, nullptr, nullptr), 7);
}

// Most cases spoil one argument of a call that would otherwise work, which ties the expected error
// to that argument. UTF-8 takes neither a default character nor a place to report its use.
TEST(Conversion, BadArgumentsAndFlagsAreRefused) {
  char16_t wide[8];
  char narrow[8];
  BOOL used;
  struct Case {
    // Wrapped so that the call runs inside the loop, after the last error was cleared, and not
    // while the table is built.
    std::function<int()> call;
    DWORD error;
  };
  const Case cases[] = {
      {[&] { return MultiByteToWideChar(932, 0, nullptr, 1, wide, 8); }, ERROR_INVALID_PARAMETER},
      {[&] { return MultiByteToWideChar(932, 0, "a", 0, wide, 8); }, ERROR_INVALID_PARAMETER},
      {[&] { return MultiByteToWideChar(932, 0, "a", -2, wide, 8); }, ERROR_INVALID_PARAMETER},
      {[&] { return MultiByteToWideChar(932, 0, "a", 1, nullptr, 8); }, ERROR_INVALID_PARAMETER},
      {[&] { return MultiByteToWideChar(12345, 0, "a", 1, wide, 8); }, ERROR_INVALID_PARAMETER},
      {[&] { return MultiByteToWideChar(932, 0x100, "a", 1, wide, 8); }, ERROR_INVALID_FLAGS},
      {[&] { return MultiByteToWideChar(CP_UTF8, MB_PRECOMPOSED, "a", 1, wide, 8); }, ERROR_INVALID_FLAGS},
      {[&] { return WideCharToMultiByte(932, 0, nullptr, 1, narrow, 8, nullptr, nullptr); }, ERROR_INVALID_PARAMETER},
      {[&] { return WideCharToMultiByte(932, 0, u"a", 1, narrow, -1, nullptr, nullptr); }, ERROR_INVALID_PARAMETER},
      {[&] { return WideCharToMultiByte(CP_UTF8, 0, u"a", 1, narrow, 8, nullptr, &used); }, ERROR_INVALID_PARAMETER},
      {[&] { return WideCharToMultiByte(CP_UTF8, 0, u"a", 1, narrow, 8, "?", nullptr); }, ERROR_INVALID_PARAMETER},
      {[&] { return WideCharToMultiByte(932, WC_ERR_INVALID_CHARS, u"a", 1, narrow, 8, nullptr, nullptr); },
       ERROR_INVALID_FLAGS},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(i);
    SetLastError(0);
    EXPECT_EQ(cases[i].call(), 0);
    EXPECT_EQ(GetLastError(), cases[i].error);
  }
}

}  // namespace
