// J9MR27IC through the front end: every Shift-JIS and code page 932 code
// against the C library's SHIFT_JIS and CP932, the system's own changes to
// them, S90 against EUC-JP, the UCS-2 forms, VUD modes, splits and a full
// output, and the commutation with the EUC library.
#include <map>

#include "joq_cases.h"

using namespace joqtest;

namespace {

Bytes be(unsigned u) { return Bytes{static_cast<char>(u >> 8), static_cast<char>(u & 0xFF)}; }
Bytes code(unsigned c) { return c > 0xFF ? be(c) : Bytes(1, static_cast<char>(c)); }
unsigned at(const Bytes& s, std::size_t i) {
  return (static_cast<unsigned char>(s[i]) << 8) | static_cast<unsigned char>(s[i + 1]);
}

bool sjisTrail(unsigned t) { return t >= 0x40 && t <= 0xFC && t != 0x7F; }

std::vector<unsigned> doubleByteCodes(unsigned lastLead) {
  std::vector<unsigned> v;
  for (unsigned l = 0x81; l <= lastLead; ++l) {
    if (l > 0x9F && l < 0xE0) continue;
    for (unsigned t = 0x40; t <= 0xFC; ++t) {
      if (sjisTrail(t)) v.push_back((l << 8) | t);
    }
  }
  return v;
}

// The C library's UCS-2 code of one character, 0 when it refuses it.
unsigned glibcUcs(const char* from, const Bytes& c) {
  Bytes u;
  return glibc("UCS-2BE", from, c, &u) && u.size() == 2 ? at(u, 0) : 0;
}

// Each code converted on its own: the UCS-2 codes, in order.
std::vector<unsigned> toUcs(const char* from, const std::vector<unsigned>& codes) {
  Bytes text;
  for (unsigned c : codes) text += code(c);
  const Step s = convert("UCS2", from, text);
  EXPECT_EQ(s.out.size(), 2 * codes.size()) << from;
  std::vector<unsigned> u;
  for (std::size_t i = 0; i + 1 < s.out.size(); i += 2) u.push_back(at(s.out, i));
  return u;
}

TEST(Unicode, CodePage932EqualsTheCLibraryWithoutBestFit) {
  std::vector<unsigned> codes = doubleByteCodes(0xFC);
  // Single bytes: lead bytes aside, and 0x80 and 0xFD-0xFF, which are not
  // characters of the code and stop a text.
  for (unsigned b = 0; b <= 0xDF; ++b) {
    if (b < 0x80 || b >= 0xA0) codes.push_back(b);
  }
  const std::vector<unsigned> ucs = toUcs("SJISMS", codes);
  ASSERT_EQ(ucs.size(), codes.size());
  Bytes accepted;
  for (std::size_t i = 0; i < codes.size(); ++i) {
    const unsigned want = glibcUcs("CP932", code(codes[i]));
    if (want != 0 || codes[i] == 0) {
      EXPECT_EQ(ucs[i], want) << std::hex << codes[i];
      accepted += be(want);
    } else if (codes[i] > 0xFF) {
      EXPECT_EQ(ucs[i], 0xFF3Fu) << std::hex << codes[i];
    }
  }
  // The same text as UTF-8, and every character back to the code that the
  // C library writes for it.
  Bytes utf8;
  ASSERT_TRUE(glibc("UTF-8", "UCS-2BE", accepted, &utf8));
  Bytes sjisText;
  for (unsigned c : codes) {
    if (glibcUcs("CP932", code(c)) != 0 || c == 0) sjisText += code(c);
  }
  EXPECT_EQ(convert("UTF8", "SJISMS", sjisText).out, utf8);
  Bytes back;
  ASSERT_TRUE(glibc("CP932", "UCS-2BE", accepted, &back));
  EXPECT_EQ(convert("SJISMS", "UCS2", accepted).out, back);
  EXPECT_EQ(convert("SJISMS", "UTF8", utf8).out, back);
  // The C library's best-fit reverse mappings are not the system's.
  for (unsigned u : {0x00A2, 0x00A3, 0x00A5, 0x00AC, 0x2014, 0x2016, 0x203E, 0x2212, 0x301C}) {
    const Step s = convert("SJISMS", "UCS2", be(u));
    EXPECT_EQ(s.result, 1) << std::hex << u;
  }
  for (unsigned b : {0x80, 0xFD, 0xFE, 0xFF}) {
    const Step s = convert("UCS2", "SJISMS", code(b), false);
    EXPECT_EQ(s.error, 42) << std::hex << b;
  }
  EXPECT_EQ(convert("UCS2", "SJISMS", "\xA0").result, 1);
}

// The system's Shift-JIS: the C library's SHIFT_JIS with ASCII kept and the
// documented changes; every mapped code converts back to itself.
TEST(Unicode, ShiftJisIsTheCLibrarysWithTheSystemsChanges) {
  const std::map<unsigned, unsigned> changed = {
      {0x8160, 0xFF5E}, {0x8161, 0x2225}, {0x817C, 0xFF0D}, {0x8191, 0xFFE0}, {0x8192, 0xFFE1}, {0x81CA, 0xFFE2},
      {0x88A0, 0x555E}, {0x9DB7, 0x6522}, {0x93C0, 0x7006}, {0x82F2, 0x3094}, {0xEC40, 0xFFE4}, {0xED40, 0x249C},
      {0xEE44, 0x2504}, {0xEF45, 0xFE33}, {0xEF92, 0x3305}, {0xF040, 0xE000}, {0xF0FC, 0xE0BB}, {0xF9FC, 0xE757},
      {0x88B0, 0xFF3F}, {0xEA70, 0xFF3F}, {0x9FCE, 0xFF3F}};
  const std::vector<unsigned> codes = doubleByteCodes(0xFC);
  const std::vector<unsigned> ucs = toUcs("SJIS", codes);
  ASSERT_EQ(ucs.size(), codes.size());
  std::size_t remapped = 0, unmapped = 0;
  Bytes mapped, sources;
  for (std::size_t i = 0; i < codes.size(); ++i) {
    const unsigned c = codes[i], want = glibcUcs("SHIFT_JIS", code(c));
    if (auto it = changed.find(c); it != changed.end()) {
      EXPECT_EQ(ucs[i], it->second) << std::hex << c;
    } else if (want == 0 && (c < 0xEC40 || c > 0xEFFC)) {
      EXPECT_TRUE(ucs[i] == 0xFF3F || (c >= 0xF040 && c <= 0xF9FC)) << std::hex << c;
    }
    if (want != 0 && ucs[i] == 0xFF3F && c != 0x8151) ++unmapped;
    if (want != 0 && ucs[i] != 0xFF3F && ucs[i] != want) ++remapped;
    if (ucs[i] != 0xFF3F || c == 0x8151) {
      mapped += be(ucs[i]);
      sources += be(c);
    }
  }
  EXPECT_EQ(unmapped, 168u);
  EXPECT_EQ(remapped, 35u + 6u);
  EXPECT_EQ(hex(convert("SJIS", "UCS2", mapped).out), hex(sources));
  Bytes single;
  for (unsigned b = 0; b < 0x80; ++b) single += static_cast<char>(b);
  for (unsigned b = 0xA1; b <= 0xDF; ++b) single += static_cast<char>(b);
  Bytes want;
  ASSERT_TRUE(glibc("UCS-2BE", "CP932", single, &want));
  EXPECT_EQ(hex(convert("UCS2", "SJIS", single).out), hex(want));
}

TEST(Unicode, S90IsEucJpWithTheSixSymbolsAndThePrivateRows) {
  std::vector<unsigned> codes;
  for (unsigned r = 0xA1; r <= 0xFE; ++r) {
    for (unsigned c = 0xA1; c <= 0xFE; ++c) codes.push_back((r << 8) | c);
  }
  const std::map<unsigned, unsigned> changed = {{0xA1C1, 0xFF5E}, {0xA1C2, 0x2225}, {0xA1DD, 0xFF0D},
                                                {0xA1F1, 0xFFE0}, {0xA1F2, 0xFFE1}, {0xA2CC, 0xFFE2}};
  const std::vector<unsigned> ucs = toUcs("S90", codes);
  ASSERT_EQ(ucs.size(), codes.size());
  unsigned nextPrivate = 0xE000;
  for (std::size_t i = 0; i < codes.size(); ++i) {
    const unsigned c = codes[i];
    if (auto it = changed.find(c); it != changed.end()) {
      EXPECT_EQ(ucs[i], it->second) << std::hex << c;
    } else if (c >= 0xF5A1) {
      EXPECT_EQ(ucs[i], nextPrivate++) << std::hex << c;
    } else {
      const unsigned want = glibcUcs("EUC-JP", be(c));
      EXPECT_EQ(ucs[i], want ? want : 0xFF3F) << std::hex << c;
    }
  }
  EXPECT_EQ(nextPrivate, 0xE3ACu);
}

TEST(Unicode, DocumentedCases) {
  expectCases({
      {"UTF8", "SJISMS", "\x82\xA0", "\xE3\x81\x82", 0},
      {"UCS2LE", "SJISMS", "\x82\xA0", "\x42\x30", 0},
      {"UCS2", "SJISMS", "\x87\x90", be(0x2252), 0},
      {"SJISMS", "UCS2", be(0x2252), "\x81\xE0", 0},
      {"SJISMS", "UCS2", be(0x7E8A), "\xFA\x5C", 0},
      {"UCS2", "SJIS", "\x88\xA0", be(0x555E), 0},
      {"UCS2", "SJIS", "\\~", be(0x5C) + be(0x7E), 0},
      {"SJIS", "UCS2", be(0x5516), "\x81\x51", 1},
      {"SJIS", "UCS2", be(0x82A6), "\x81\x51", 1},
      {"SJIS", "UCS2", be(0xFEFF) + be(0x3042), "\x82\xA0", 0},
      {"UCS2", "UJIS", "\x8F\xA1\xA1", be(0x4E02), 0},
      {"UCS2", "UJIS", "\x8F\xFE\xA1", be(0xFF3F), 1},
      {"UCS2", "UJIS", "\xDF\xF3", be(0xFF3F), 1},
      {"UCS2", "UJIS", "\x8E\xB1", be(0xFF71), 0},
      {"UCS2", "UJIS", "\xF5\xA1", be(0xFF3F), 1},
      {"UCS2", "S90", "\xF5\xA1\xFE\xFE", be(0xE000) + be(0xE3AB), 0},
      {"UJIS", "UCS2", be(0x4E24) + be(0x3042), "\x8F\xA1\xA3\xA4\xA2", 0},
      {"UJIS", "UCS2", be(0xEA48) + be(0xE8D0), "\x8F\xE0\xA1\x8F\xFD\xA1", 0},
      {"UJIS", "UCS2", be(0x9FA5), "\xA1\xB2", 1},
      {"UJIS", "UCS2", be(0x00A9), "_", 1},
      {"VUDAUGASCII", "UCS2", be('A') + be(0x3000) + be('B'), "\xC1\x28\x40\x40\x29\xC2", 0},
      {"VUDAUGASCII", "UCS2", be(0x3042), "\x28\xA4\xA2\x29", 0},
      {"VUDAUGASCII", "UCS2", be(0x000A), "\x25", 0},
      {"UCS2", "VUDAUGASCII", "\x81\xE0\x15\x25", be('a') + be('\\') + be(0x0A) + be(0x0A), 0},
      {"UCS2", "VUDAUGKANA", "\x41\xE0\x5B", be(0xFF61) + be('$') + be('\\'), 0},
      {"UCS2", "VUDAUGASCII", "\x28\x88\xA1\x80\xA1\xB0\xB3\x29\xC1", be(0xE000) + be(0xE92E) + be(0x9C3A) + be('A'),
       0},
      {"UCS2", "VUDAUGASCII", Bytes("\x28\x30\x41\x30\xFE\x00\x01\x7F\x29", 9), be(0xFF3F) + be(0xFF3F), 2},
  });
}

TEST(Unicode, FailuresStopAtTheUnit) {
  struct Failure {
    const char* to;
    const char* from;
    Bytes in;
    LONG error;
    DWORD consumed;
  };
  const Failure cases[] = {
      {"SJISMS", "UTF8", Bytes("\xC0\x80", 2), 42, 0},
      {"SJISMS", "UTF8", "A\xE3\x81", 22, 1},
      {"SJISMS", "UTF8", "\xF0\x90\x80\x80", 42, 0},
      {"SJISMS", "UTF8", "\xE3\x41\x82", 42, 0},
      {"SJIS", "UCS2", Bytes("\x30\x42\x30", 3), 22, 2},
      {"UCS2", "SJIS", "A\x88", 22, 1},
      {"UCS2", "SJIS", "\xFD", 42, 0},
      {"UCS2", "UJIS", "\x8F\xA1", 22, 0},
      {"UCS2", "UJIS", "\x8F\xA1\x41", 42, 0},
      {"UCS2", "S90", "\x8F\xA1\xA1", 42, 0},
      {"UCS2", "VUDAUGASCII", "\x28\xA1\xA1", 42, 1},
      {"UCS2", "VUDAUGASCII", Bytes("\x28\x30\xFE\x00\x05\x41", 6), 22, 1},
  };
  for (const Failure& c : cases) {
    Descriptor d(c.to, c.from);
    const Step s = step(d.get(), c.in, 64);
    EXPECT_EQ(s.result, -1) << hex(c.in);
    EXPECT_EQ(s.error, c.error) << hex(c.in);
    EXPECT_EQ(c.in.size() - s.inLeft, c.consumed) << hex(c.in);
  }
}

// A full output stops before the character; the next call resumes there,
// and a VUD shift written before the stop is not written again.
TEST(Unicode, FullOutputResumes) {
  Descriptor d("UTF8", "SJISMS");
  const Step first = step(d.get(), "A\x82\xA0", 3);
  EXPECT_EQ(first.error, 7);
  EXPECT_EQ(first.out, "A");
  EXPECT_EQ(first.inLeft, 2u);
  EXPECT_EQ(hex(step(d.get(), "\x82\xA0", 3).out), "E3 81 82");

  Descriptor v("VUDAUGASCII", "UCS2");
  const Step cut = step(v.get(), be(0x3042), 1);
  EXPECT_EQ(cut.error, 7);
  EXPECT_EQ(hex(cut.out), "28");
  EXPECT_EQ(hex(step(v.get(), be(0x3042), 2).out), "A4 A2");
  EXPECT_EQ(hex(finish(v.get())), "29");
}

// Every output area size gives the whole text's bytes: each call stops
// where the next character no longer fits, in the middle of runs of mapped
// characters and around the ones that take a substitute or a byte-order mark.
TEST(Unicode, SmallOutputAreasGiveTheWholeText) {
  Bytes sjis, euc;
  ASSERT_TRUE(glibc("CP932", "UTF-8", "Form 帳票 ｶﾅ漢字 No.1「東京都」ｱｲｳ END ①", &sjis));
  sjis += two(0x88B0) + "tail";              // no mapping: the wide underscore
  for (int i = 0; i < 3; ++i) sjis += sjis;  // long enough for the block copies of ASCII runs
  ASSERT_TRUE(glibc("EUC-JP", "UTF-8", "請求書 ｶﾅ A-1 漢字", &euc));
  const Bytes ucs = be(0xFEFF) + convert("UCS2", "SJISMS", sjis).out;
  const Bytes ucsLe = convert("UCS2LE", "SJISMS", sjis).out;
  const Bytes ucsEuc = convert("UCS2", "UJIS", euc).out + be(0xFEFF) + be(0x3042);
  const Bytes utf8 = convert("UTF8", "SJISMS", sjis).out + "\xEF\xBB\xBF" + "A\xE3\x81\x82";
  struct Pair {
    const char* to;
    const char* from;
    Bytes in;
  };
  const Pair pairs[] = {{"UTF8", "SJISMS", sjis}, {"UCS2LE", "SJISMS", sjis}, {"UCS2", "SJIS", sjis},
                        {"UCS2", "UJIS", euc},    {"SJISMS", "UCS2", ucs},    {"SJISMS", "UCS2LE", ucsLe},
                        {"UJIS", "UCS2", ucsEuc}, {"SJISMS", "UTF8", utf8}};
  for (const Pair& p : pairs) {
    const Step whole = convert(p.to, p.from, p.in, false);
    ASSERT_GE(whole.result, 0) << p.from << " to " << p.to;
    // From the size of the longest character written up.
    for (DWORD room = 3; room <= 8; ++room)
      EXPECT_EQ(hex(throughArea(p.to, p.from, p.in, room)), hex(whole.out))
          << p.from << " to " << p.to << " room " << room;
  }
}

// Shift-JIS to UCS-2 equals Shift-JIS to EUC to UCS-2, and back, on a text
// whose every leg is defined.
TEST(Unicode, ConversionsCommute) {
  Bytes sjis;
  ASSERT_TRUE(glibc("SHIFT_JIS", "UTF-8", "Form 帳票 ｶﾅ漢字 No.1「東京都」ｱｲｳ END", &sjis));
  const Bytes ucs = convert("UCS2", "SJIS", sjis).out;
  const Bytes euc = convert("UJIS", "SJIS", sjis).out;
  EXPECT_EQ(hex(convert("UCS2", "UJIS", euc).out), hex(ucs));
  EXPECT_EQ(hex(convert("UJIS", "UCS2", ucs).out), hex(euc));
  EXPECT_EQ(hex(convert("SJIS", "UCS2", ucs).out), hex(sjis));
  EXPECT_EQ(hex(convert("UCS2", "S90", euc).out), hex(ucs));
}

}  // namespace
