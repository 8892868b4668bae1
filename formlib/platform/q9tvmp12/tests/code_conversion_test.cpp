// Code conversion: every double-byte Shift-JIS code against Python's cp932
// and UTF-16 codecs and nkf, the extended-Unicode form, invalid input, the
// bounds of the work areas, the character classes and registered routines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "outside_tools.h"
#include "q9tvmp12/q9tvmp12.h"

namespace {

// The outcome of one request. The meaning of consumed depends on the route: the built-in
// conversions report source bytes read, while a registered routine reports source bytes left over,
// so a full conversion through a routine gives 0.
struct Converted {
  int result;
  std::string out;
  DWORD consumed;
};

class CodeConversion : public ::testing::Test {
 protected:
  void SetUp() override {
    context_ = ExMpModOpen(&error_);
    ASSERT_NE(context_, nullptr);
  }
  void TearDown() override {
    // Failures are disarmed before the close, so one left armed by a test that stopped early
    // cannot strike the close or a later test.
    ZunTestClearFailures();
    ExMpModClose(context_);
  }
  // One request; selector -1 means no substitute.
  Converted convert(int from, int to, const std::string& source, int selector = -1, const char* substitute = "?") {
    // The request is given no destination size, so the buffer must be large enough by itself. Four
    // bytes per source byte cover an extended escape made from a single byte. The 0xEE fill shows
    // up in out if the call reports more bytes than it wrote.
    std::vector<BYTE> destination(source.size() * 4 + 16, 0xEE);
    ExMpConvRequest r{};
    r.sourceKind = static_cast<BYTE>(from);
    r.targetKind = static_cast<BYTE>(to);
    r.source = reinterpret_cast<const BYTE*>(source.data());
    r.sourceLength = static_cast<DWORD>(source.size());
    r.destination = destination.data();
    // Preset so that a count the call never wrote cannot pass for the 0 that failing cases expect.
    r.secondCount = 0xDEAD;
    r.outputLength = 0xDEAD;
    // Selector 0 picks the one-byte substitute and 1 the two-byte one. Both fields are filled from
    // the same text, so the selector alone decides which is used. With -1 the switch stays 0 and
    // an inconvertible character is an error.
    if (selector >= 0) {
      r.substituteSwitch = 1;
      r.substituteSelector = static_cast<BYTE>(selector);
      r.oneByteSubstitute[0] = substitute[0];
      r.twoByteSubstitute[0] = substitute[0];
      r.twoByteSubstitute[1] = substitute[1];
    }
    const int result = ExMpCodStrConv(context_, &r);
    // The text is cut at the reported length even after an error, so tests can also check what was
    // written before the conversion stopped.
    return {result, std::string(reinterpret_cast<char*>(destination.data()), r.outputLength), r.secondCount};
  }
  EXMPTBL* context_ = nullptr;
  DWORD error_ = 0;
};

// Every Shift-JIS code that Python's cp932 codec decodes (single bytes and
// all double-byte codes), and its UTF-16 and UTF-8 forms by Python and nkf.
struct Oracle {
  // All five strings hold the same characters in the same order, so a whole conversion can be
  // judged by one comparison.
  std::string sjis, utf16le, utf16be, utf8, utf8ByNkf;
};

// Python's reading of a Shift-JIS text, in UTF-8.
std::string decodedByPython(const std::string& sjis) {
  // The script opens the file by its bare name, so this relies on Python running in the scratch
  // folder.
  outside::spill(outside::scratchFolder() + "/ours.bin", sjis);
  // Python decodes strictly: one invalid code raises an exception before anything is written, and
  // the caller's comparison then fails.
  return outside::python("import sys\nsys.stdout.buffer.write(open('ours.bin','rb').read().decode('cp932').encode('utf-8'))\n");
}

const Oracle& oracle() {
  // The static is built on first use, so the outside tools run once and the tests that need these
  // texts share them.
  static Oracle o = [] {
    // The ranges exclude their upper ends: single bytes 0x20 to 0x7E and 0xA1 to 0xDF, leads 0x81
    // to 0x9F and 0xE0 to 0xFC, trails 0x40 to 0x7E and 0x80 to 0xFC. That makes 60 leads times
    // 188 trails, 11,280 candidates, of which the codes that cp932 decodes are kept.
    outside::python(R"(
codes = [bytes([b]) for b in list(range(0x20, 0x7F)) + list(range(0xA1, 0xE0))]
for lead in list(range(0x81, 0xA0)) + list(range(0xE0, 0xFD)):
    for trail in list(range(0x40, 0x7F)) + list(range(0x80, 0xFD)):
        try:
            bytes([lead, trail]).decode('cp932')
            codes.append(bytes([lead, trail]))
        except UnicodeDecodeError:
            pass
sjis = b''.join(codes)
text = sjis.decode('cp932')
open('sjis.bin', 'wb').write(sjis)
open('utf16le.bin', 'wb').write(text.encode('utf-16-le'))
open('utf16be.bin', 'wb').write(text.encode('utf-16-be'))
open('utf8.bin', 'wb').write(text.encode('utf-8'))
)");
    // Option -x keeps half-width katakana as they are; without it nkf would widen them and its
    // text would differ from Python's.
    const std::string byNkf = outside::run("nkf -x --ic=CP932 --oc=UTF-8 sjis.bin");
    const std::string d = outside::scratchFolder() + "/";
    // The members are all strings, so the compiler would not notice a wrong order here.
    return Oracle{outside::slurp(d + "sjis.bin"), outside::slurp(d + "utf16le.bin"), outside::slurp(d + "utf16be.bin"),
                  outside::slurp(d + "utf8.bin"), byNkf};
  }();
  return o;
}

TEST_F(CodeConversion, EveryShiftJisCodeMatchesPythonAndNkf) {
  const Oracle& o = oracle();
  // This guards against empty files: if the script failed, the comparisons below would match
  // nothing with nothing. The expected size is 9,604 * 2 + 158 = 19,366 bytes.
  ASSERT_GT(o.sjis.size(), 19000u);  // 9,604 double-byte codes and the single bytes
  for (int kind : {EXMP_CODE_SJIS, EXMP_CODE_ANSI}) {
    const Converted le = convert(kind, EXMP_CODE_UCS2_LE, o.sjis);
    EXPECT_EQ(le.result, 0);
    EXPECT_EQ(le.consumed, o.sjis.size());
    // Comparing inside EXPECT_TRUE keeps a mismatch from printing both texts in full.
    EXPECT_TRUE(le.out == o.utf16le) << "kind " << kind;
    const Converted be = convert(kind, EXMP_CODE_UCS2_BE, o.sjis);
    EXPECT_TRUE(be.out == o.utf16be) << "kind " << kind;
  }
  const Converted utf8 = convert(EXMP_CODE_ANSI, EXMP_CODE_UTF8, o.sjis);
  EXPECT_EQ(utf8.result, 0);
  EXPECT_TRUE(utf8.out == o.utf8);
  EXPECT_TRUE(utf8.out == o.utf8ByNkf);

  // Back from UCS-2 in both byte orders, and from UTF-8: where a character
  // has two codes (the NEC and IBM extensions) the choice is Windows', so
  // Python judges that each code read back is the same character.
  const Converted back = convert(EXMP_CODE_UCS2_LE, EXMP_CODE_SJIS, o.utf16le);
  EXPECT_EQ(back.result, 0);
  EXPECT_EQ(back.consumed, o.utf16le.size());
  // The sizes agree even where another code is chosen, because a character's alternative codes are
  // both two bytes long.
  EXPECT_EQ(back.out.size(), o.sjis.size());
  EXPECT_TRUE(decodedByPython(back.out) == o.utf8);
  // Byte order must not influence which of two codes is chosen, so this compares the bytes
  // themselves; the UTF-8 route below is held to the same choice.
  EXPECT_TRUE(convert(EXMP_CODE_UCS2_BE, EXMP_CODE_SJIS, o.utf16be).out == back.out);
  const Converted fromUtf8 = convert(EXMP_CODE_UTF8, EXMP_CODE_SJIS, o.utf8);
  EXPECT_EQ(fromUtf8.result, 0);
  EXPECT_TRUE(fromUtf8.out == back.out);
  const Converted utf8ToUcs2 = convert(EXMP_CODE_UTF8, EXMP_CODE_UCS2_LE, o.utf8);
  EXPECT_TRUE(utf8ToUcs2.out == o.utf16le);
  const Converted ucs2ToUtf8 = convert(EXMP_CODE_UCS2_BE, EXMP_CODE_UTF8, o.utf16be);
  EXPECT_TRUE(ucs2ToUtf8.out == o.utf8);
}

// Shift-JIS into extended Unicode and UCS-2 into Shift-JIS take one pass
// where they can: each must write what the Windows conversion and the UCS-2
// step write, for every byte pair (valid or not, a lead byte last), every
// UTF-16 unit alone and all of them in one text.
TEST_F(CodeConversion, OnePassConversionsWriteWhatTheWindowsConversionsWrite) {
  std::string pairs;
  // 128 first bytes times 256 second bytes give 65,536 bytes of text. A zero second byte is
  // replaced by a blank.
  for (int lead = 0x80; lead < 0x100; ++lead)
    for (int second = 0; second < 0x100; ++second) pairs += {char(lead), char(second ? second : ' ')};
  // The pieces of 30,000, 30,000 and 5,536 bytes have even lengths, so no pair is split. They also
  // stay below the 40,000 bytes that the work area test sees refused. The short texts end in a
  // lead byte, or follow a lead with an invalid trail.
  for (const std::string& text : {pairs.substr(0, 30000), pairs.substr(30000, 30000), pairs.substr(60000),
                                  std::string("A\x82"), std::string("\x82\x20\xA0\xFD")}) {
    const Converted ucs2 = convert(EXMP_CODE_SJIS, EXMP_CODE_UCS2_LE, text);
    ASSERT_EQ(ucs2.result, 0);
    // The reference goes through UCS-2 explicitly, and the direct request must give the same
    // bytes.
    const Converted twoSteps = convert(EXMP_CODE_UCS2_LE, EXMP_CODE_EXT_UNICODE, ucs2.out);
    for (int kind : {EXMP_CODE_SJIS, EXMP_CODE_ANSI}) {
      const Converted onePass = convert(kind, EXMP_CODE_EXT_UNICODE, text);
      EXPECT_EQ(onePass.result, 0);
      EXPECT_EQ(onePass.consumed, text.size());
      EXPECT_TRUE(onePass.out == twoSteps.out) << "kind " << kind << ", " << text.size() << " bytes";
    }
  }
  std::string every;
  for (unsigned u = 0; u <= 0xFFFF; ++u) {
    const WCHAR unit = WCHAR(u);
    char windows[8] = {};
    BOOL used = FALSE;
    // Windows converts the unit alone and sets used when it had to write the default character,
    // which is the same question mark the request below has as its substitute.
    const int n = WideCharToMultiByte(CP_ACP, 0, &unit, 1, windows, sizeof windows, "?", &used);
    // The low byte comes first: U+0041 becomes 41 00. The braces build a string of exactly two
    // chars, so zero bytes are kept.
    const std::string le{char(u & 0xFF), char(u >> 8)};
    const Converted got = convert(EXMP_CODE_UCS2_LE, EXMP_CODE_SJIS, le, 0, "?");
    // Assertions end the test at the first differing unit instead of reporting up to 65,536 of
    // them.
    ASSERT_EQ(got.result, 0) << std::hex << u;
    ASSERT_EQ(got.out, std::string(windows, size_t(n))) << std::hex << u;
    // Substituted units are left out because the joint text is converted without a substitute,
    // where one of them would end the conversion. Surrogates are left out because neighbours such
    // as DBFF and DC00 would form a pair once joined.
    if (!used && (u < 0xD800 || u > 0xDFFF)) every += le;
  }
  const Converted all = convert(EXMP_CODE_UCS2_LE, EXMP_CODE_SJIS, every);
  EXPECT_EQ(all.result, 0);
  EXPECT_EQ(all.consumed, every.size());
  std::string swapped = every;
  for (size_t i = 0; i + 1 < swapped.size(); i += 2) std::swap(swapped[i], swapped[i + 1]);
  EXPECT_TRUE(convert(EXMP_CODE_UCS2_BE, EXMP_CODE_SJIS, swapped).out == all.out);
  // A two-byte unit yields at most two Shift-JIS bytes, so the source size is enough.
  std::vector<char> windows(every.size() + 2);
  // The explicit count makes Windows treat U+0000 as an ordinary character and append no
  // terminator, so n is comparable with the length of all.out.
  const int n = WideCharToMultiByte(CP_ACP, 0, reinterpret_cast<LPCWCH>(every.data()), int(every.size() / 2),
                                    windows.data(), int(windows.size()), nullptr, nullptr);
  EXPECT_TRUE(all.out == std::string(windows.data(), size_t(n)));
}

// Through extended Unicode and back, every code comes home.
TEST_F(CodeConversion, ExtendedUnicodeRoundTripsEveryCode) {
  const Oracle& o = oracle();
  const Converted extended = convert(EXMP_CODE_UCS2_LE, EXMP_CODE_EXT_UNICODE, o.utf16le);
  ASSERT_EQ(extended.result, 0);
  // Going in as little endian and coming out as big endian shows that the extended form does not
  // carry the source's byte order along.
  const Converted back = convert(EXMP_CODE_EXT_UNICODE, EXMP_CODE_UCS2_BE, extended.out);
  EXPECT_EQ(back.result, 0);
  EXPECT_TRUE(back.out == o.utf16be);
  const Converted utf8 = convert(EXMP_CODE_EXT_UNICODE, EXMP_CODE_UTF8, extended.out);
  EXPECT_TRUE(utf8.out == o.utf8);
}

TEST_F(CodeConversion, ExtendedUnicodeAndInvalidInputCases) {
  struct Case {
    const char* what;
    int from, to;
    // Texts with zero bytes need the length constructor, or they would end at the first zero.
    // Literals such as "\x80" "B" are split because B is a hex digit and would be read as part of
    // the escape.
    std::string source;
    int selector;
    // -1 is a pair that is not offered and -2 a malformed extended text. For UTF-8, -21, -22 and
    // -23 end in the length of the rejected form, and a four-byte sequence gives -14.
    int result;
    // After a UTF-8 error the characters before it stay in the output, while a malformed extended
    // text yields nothing, even when a good A precedes the bad escape.
    std::string out;
    // A UTF-8 text that ends inside a character succeeds and counts the cut bytes as read: AB plus
    // two stray bytes gives 4.
    DWORD consumed;
  };
  const std::string sjisSpace = "\x81\x40";
  // Kinds 6 and 7 are UCS-2 big and little endian, 8 is UTF-8 and 10 the extended form. An escape
  // is FF, a flag, the low byte and the high byte, with a zero byte written as FF. The flag's low
  // digit tells which: 1 for none, 2 for the high byte, 3 for the low byte. U+3000 thus becomes FF
  // 23 FF 30, and the single-width U+00E9 becomes FF A2 E9 FF, with 0x80 added.
  const Case cases[] = {
      {"A and U+3000 big endian to extended", 6, 10, std::string("\x00\x41\x30\x00", 4), -1, 0,
       "\x41\xFF\x23\xFF\x30", 4},
      {"U+4E01 to extended", 7, 10, "\x01\x4E", -1, 0, "\xFF\x21\x01\x4E", 2},
      {"U+00E9 (high byte zero, single width)", 7, 10, std::string("\xE9\x00", 2), -1, 0, "\xFF\xA2\xE9\xFF", 2},
      {"extended U+3000 to UCS-2", 10, 7, "\xFF\x23\xFF\x30", -1, 0, std::string("\x00\x30", 2), 4},
      {"extended with a bad flag", 10, 7, "A\xFF\x63\x01\x4E", -1, -2, "", 0},
      {"extended escape cut short", 10, 7, "\xFF\x21\x01", -1, -2, "", 0},
      {"extended to Shift-JIS is not a pair", 10, 0, "A", -1, -1, "", 0},
      {"Shift-JIS to itself is not a pair", 0, 0, "A", -1, -1, "", 0},
      {"system code to itself copies", 255, 255, sjisSpace, -1, 0, sjisSpace, 2},
      {"UTF-8 ending inside a three-byte form", 8, 7, "AB\xE3\x81", -1, 0, std::string("A\0B\0", 4), 4},
      {"lone 0x80 with a substitute", 8, 7, "A\x80" "B", 0, 0, std::string("A\0?\0B\0", 6), 3},
      {"lone 0x80 without one", 8, 7, "A\x80" "B", -1, -21, std::string("A\0", 2), 1},
      {"overlong two-byte form", 8, 7, "A\xC1\x81" "B", -1, -22, std::string("A\0", 2), 1},
      {"overlong two-byte form, one substitute", 8, 7, "A\xC1\x81" "B", 0, 0, std::string("A\0?\0B\0", 6), 4},
      {"overlong three-byte form", 8, 7, "\xE0\x81\x81" "B", -1, -23, "", 0},
      {"overlong three-byte form, one substitute", 8, 7, "\xE0\x81\x81" "B", 0, 0, std::string("?\0B\0", 4), 4},
      {"shortest three-byte form is accepted", 8, 6, "\xE0\xA0\x80", -1, 0, std::string("\x08\x00", 2), 3},
      {"surrogates are accepted", 8, 6, "\xED\xA0\x80", -1, 0, std::string("\xD8\x00", 2), 3},
      {"four-byte sequence", 8, 7, "\xF0\x9F\x98\x80" "A", -1, -14, "", 0},
      {"lead without continuation", 8, 7, "\xC3" "AB", -1, -22, "", 0},
      {"two-byte substitute", 8, 0, "\x80", 1, 0, sjisSpace, 1},
  };
  for (const Case& c : cases) {
    const Converted got = convert(c.from, c.to, c.source, c.selector, c.selector == 1 ? "\x81\x40" : "?");
    EXPECT_EQ(got.result, c.result) << c.what;
    EXPECT_EQ(got.out, c.out) << c.what;
    EXPECT_EQ(got.consumed, c.consumed) << c.what;
  }
}

TEST_F(CodeConversion, CharacterWithoutShiftJisFormNeedsASubstitute) {
  const std::string euroAndA("\xAC\x20\x41\x00", 4);  // U+20AC has no Shift-JIS form
  const Converted without = convert(EXMP_CODE_UCS2_LE, EXMP_CODE_SJIS, euroAndA);
  EXPECT_EQ(without.result, -2);
  EXPECT_EQ(without.consumed, 0u);
  EXPECT_EQ(without.out, "");
  // The substitute replaces just the one character, and the conversion goes on to the A.
  const Converted with = convert(EXMP_CODE_UCS2_LE, EXMP_CODE_SJIS, euroAndA, 0, "*");
  EXPECT_EQ(with.result, 0);
  EXPECT_EQ(with.out, "*A");
}

// Texts too large for the intermediate area fail whole, never writing past it.
TEST_F(CodeConversion, TwoStepTextsThatDoNotFitTheWorkAreaFail) {
  const std::string ascii(40000, 'a');  // 80,000 bytes of UCS-2
  // An ASCII letter takes one byte in each of these kinds but two in UCS-2, so it is the
  // intermediate text that outgrows its area, not the source or the result.
  for (auto [from, to] : {std::pair{0, 10}, std::pair{255, 8}, std::pair{8, 0}, std::pair{8, 10}, std::pair{10, 8}}) {
    const Converted got = convert(from, to, ascii);
    EXPECT_EQ(got.result, -4) << from << " to " << to;
    EXPECT_EQ(got.out.size(), 0u);
    EXPECT_EQ(got.consumed, 0u);
  }
  // This takes 64,000 bytes of UCS-2 and still fits, so the limit lies between that and 80,000.
  const std::string fits(32000, 'a');
  const Converted got = convert(8, 0, fits);
  EXPECT_EQ(got.result, 0);
  EXPECT_EQ(got.out, fits);
  // A UCS-2 text longer than the old swap area converts in one piece.
  std::string big;
  for (int i = 0; i < 50000; ++i) big += std::string("\x30\x42", 2);  // U+3042 big endian
  const Converted utf8 = convert(EXMP_CODE_UCS2_BE, EXMP_CODE_UTF8, big);
  EXPECT_EQ(utf8.result, 0);
  EXPECT_EQ(utf8.out.size(), 150000u);
}

TEST_F(CodeConversion, WindowsConversionFailureGivesMinusFour) {
  // Shift-JIS to UCS-2 depends on this Windows call. Its failure gives the same -4 as a full work
  // area, so the result alone does not tell the two apart.
  ZunTestFailCall("MultiByteToWideChar", 1, ERROR_NOT_ENOUGH_MEMORY);
  const Converted got = convert(0, 7, "abc");
  EXPECT_EQ(got.result, -4);
  EXPECT_EQ(got.consumed, 0u);
}

TEST_F(CodeConversion, CharacterClasses) {
  struct Case {
    const char* what;
    std::string bytes;
    int kind, mode;
    // The low digit is the length of the character in bytes. The high digit is its class: 1 single
    // width, 2 double width, 3 half width outside ASCII, 4 valid UTF-8, 5 invalid UTF-8 and 8
    // control. An escape counts as half width only with both 0x80 and 0x20 in its flag: A2 gives
    // 0x34, but 81 gives 0x24.
    BYTE expected;
  };
  const Case cases[] = {
      {"ASCII", "A", 0, 0, 0x11},
      {"Shift-JIS lead", "\x82\xA0", 0, 0, 0x22},
      {"half-width katakana", "\xB1", 0, 0, 0x11},
      {"escape, double width", "\xFF\x21", 0, 0, 0x24},
      {"escape, half width", "\xFF\xA2", 0, 0, 0x34},
      {"escape, bit 5 clear", "\xFF\x81", 0, 0, 0x24},
      {"EUC kana", "\x8E\xB1", 1, 0, 0x12},
      {"EUC three-byte", "\x8F\xA1\xA1", 11, 0, 0x23},
      {"EUC double", "\xA4\xA2", 1, 0, 0x22},
      {"EBCDIC control", "\x30\xC4", 2, 0, 0x82},
      {"EBCDIC mode 1 nonzero", "\x41", 3, 1, 0x22},
      {"EBCDIC mode 1 zero", std::string(1, '\0'), 3, 1, 0x11},
      {"EBCDIC mode 2", "\x41", 4, 2, 0x11},
      {"UCS-2 below 0x80", std::string("\x41\x00", 2), 7, 0, 0x12},
      {"UCS-2 hiragana", "\x42\x30", 7, 0, 0x22},
      {"UCS-2 e acute", std::string("\x00\xE9", 2), 6, 0, 0x32},
      {"UTF-8 one byte", "A", 8, 0, 0x41},
      {"UTF-8 three bytes", "\xE3\x81\x82", 8, 0, 0x43},
      {"UTF-8 bad lead", "\xBF", 8, 0, 0x51},
      {"UTF-8 cut short by the terminator", "\xE3\x81", 8, 0, 0x53},
      {"code kind 9", "\x82\xA0", 9, 0, 0x11},
  };
  for (const Case& c : cases) {
    // A fresh shift state for each row keeps an EBCDIC row from affecting the next one.
    BYTE shift = 0;
    // No length is passed, so the terminator is the only sign that a character is cut short, as in
    // the row with two of three UTF-8 bytes.
    EXPECT_EQ(ExMpStrCharType(context_, reinterpret_cast<const BYTE*>(c.bytes.c_str()), c.mode, &shift, c.kind),
              c.expected)
        << c.what;
  }
  // Without a context the length is still found, but the class digit is 0.
  EXPECT_EQ(ExMpStrCharType(nullptr, reinterpret_cast<const BYTE*>("\x42\x30"), 0, nullptr, 7), 0x02);
  BYTE shift = 0;
  // These calls must run in this order because they share the shift state. 0x28 stores itself
  // there, which makes the following 0x41 double byte, until 0x29 returns to single byte.
  EXPECT_EQ(ExMpStrCharType(context_, reinterpret_cast<const BYTE*>("\x28"), 0, &shift, 2), 0x81);
  EXPECT_EQ(shift, 0x28);
  EXPECT_EQ(ExMpStrCharType(context_, reinterpret_cast<const BYTE*>("\x41"), 0, &shift, 2), 0x22);
  EXPECT_EQ(ExMpStrCharType(context_, reinterpret_cast<const BYTE*>("\x29"), 0, &shift, 2), 0x81);
  EXPECT_EQ(ExMpStrCharType(context_, reinterpret_cast<const BYTE*>("\x41"), 0, &shift, 2), 0x11);
}

// A test routine in the front end's manner: ASCII bytes to big-endian
// UCS-2; 0xFF is a byte it cannot convert.
LONG asciiRoutine(void* descriptor, const BYTE** in, DWORD* inLeft, BYTE** out, DWORD* outLeft) {
  // The descriptor is the address of the test's counter, so each call of the routine can be
  // counted.
  ++*static_cast<int*>(descriptor);
  while (*inLeft > 0) {
    // The pointers and counts stay at the offending byte, which shows the caller where the routine
    // stopped.
    if (**in == 0xFF) return -1;
    if (*outLeft < 2) return 1;
    *(*out)++ = 0;
    *(*out)++ = *(*in)++;
    --*inLeft;
    *outLeft -= 2;
  }
  return 0;
}

TEST_F(CodeConversion, RegisteredRoutineSlots) {
  int calls = 0;
  EXPECT_EQ(convert(1, 7, "AB").result, -5);
  // Registration returns 0 when the routine or the descriptor is null or the slot is unknown. The
  // conversion afterwards still gives -5, which shows that the refused attempts left the slot
  // empty.
  EXPECT_EQ(ExMpCodRegAdrIconv(context_, &calls, 0x10005, nullptr), 0);
  EXPECT_EQ(ExMpCodRegAdrIconv(context_, nullptr, 0x10005, asciiRoutine), 0);
  EXPECT_EQ(ExMpCodRegAdrIconv(context_, &calls, 0x10007, asciiRoutine), 0);
  EXPECT_EQ(convert(1, 7, "AB").result, -5);

  ASSERT_EQ(ExMpCodRegAdrIconv(context_, &calls, 0x10005, asciiRoutine), 1);
  // Both EUC kinds are served by slot 0x10005. The routine writes big endian, so the little-endian
  // result shows that its output is swapped afterwards.
  for (int euc : {1, 11}) {
    const Converted le = convert(euc, 7, "AB");
    EXPECT_EQ(le.result, 0);
    EXPECT_EQ(le.out, std::string("A\0B\0", 4));
    EXPECT_EQ(le.consumed, 0u);  // source bytes left unconverted
  }
  EXPECT_EQ(convert(1, 6, "AB").out, std::string("\0A\0B", 4));
  EXPECT_EQ(convert(1, 10, "AB").out, "AB");
  EXPECT_EQ(convert(2, 7, "AB").result, -5);  // VUD kana has its own slot
  EXPECT_EQ(convert(1, 8, "AB").result, -1);

  const Converted failed = convert(1, 7, "A\xFF");
  EXPECT_EQ(failed.result, -2);
  EXPECT_EQ(failed.consumed, 0u);
  // The substitute takes the place of the whole text: the A before the bad byte is gone too, and
  // only U+3000 remains.
  const Converted substituted = convert(1, 7, "A\xFF", 1, "\x81\x40");
  EXPECT_EQ(substituted.result, 0);
  EXPECT_EQ(substituted.out, std::string("\x00\x30", 2));
  // Six conversions reached the routine: two in the loop, then kinds 6 and 10, the failed one and
  // the substituted one. The requests refused with -5 or -1 never called it.
  EXPECT_EQ(calls, 6);

  // Slot 0x40005 serves kinds 3 and 4 together.
  ASSERT_EQ(ExMpCodRegAdrIconv(context_, &calls, 0x40005, asciiRoutine), 1);
  EXPECT_EQ(convert(3, 7, "Z").out, std::string("Z\0", 2));
  EXPECT_EQ(convert(4, 7, "Z").out, std::string("Z\0", 2));
}

TEST_F(CodeConversion, DirectConvertersAndUnavailableOnes) {
  BYTE out[32] = {};
  DWORD written = 0, consumed = 0;
  const BYTE ucs2[] = {0x42, 0x30, 0x41, 0x00};
  EXPECT_EQ(ExMpCodStrUCS2ToUTF8(context_, out, ucs2, 4, 7, "", 0, &written, &consumed), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), written), "\xE3\x81\x82" "A");
  EXPECT_EQ(consumed, 4u);
  const BYTE sjis[] = {0x82, 0xA0, 0x41};
  EXPECT_EQ(ExMpCodStrSysToExtUni(context_, out, sjis, 3, 7, "", 0, &written, &consumed), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out), written), "\xFF\x21\x42\x30" "A");
  // An empty source succeeds, whereas the four converters below answer -1, the result the request
  // form gives for a pair that is not offered.
  EXPECT_EQ(ExMpCodStrExtUniToSys(context_, out, out, 0, 7, "", 0, &written, &consumed), 0);
  EXPECT_EQ(ExMpCodStrExtUniToSJIS(context_, out, sjis, 3, 7, "", 0, &written, &consumed), -1);
  EXPECT_EQ(ExMpCodStrExtUniToEUC(context_, out, sjis, 3, 7, "", 0, &written, &consumed), -1);
  EXPECT_EQ(ExMpCodStrExtUniToEBCK(context_, out, sjis, 3, 7, "", 0, &written, &consumed), -1);
  EXPECT_EQ(ExMpCodStrExtUniToEBCA(context_, out, sjis, 3, 7, "", 0, &written, &consumed), -1);
}

}  // namespace
