// The built-in code tables, judged by the C library's converters where it
// has them (SHIFT_JIS, EUC-JP, EBCDIC-JP-E, EBCDIC-JP-KANA).
#include "kanji/code_tables.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "kanji/kanji.h"
#include "w32base/w32base.h"

namespace {

using namespace smdakanji;

// Converts bytes with the C library; nullopt when it refuses them.
class Glibc {
 public:
  // Takes the destination name first, as iconv_open does. A name the C library does not know shows
  // up here as a failed expectation.
  Glibc(const char* to, const char* from) : cd_(iconv_open(to, from)) { EXPECT_NE(cd_, (iconv_t)-1); }
  ~Glibc() { iconv_close(cd_); }
  std::optional<std::string> operator()(const std::string& in) {
    // Puts the descriptor back in its initial shift state. One object serves thousands of calls,
    // and a refused code must not influence the next one.
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    std::string out(16, '\0');
    char* ip = const_cast<char*>(in.data());
    size_t il = in.size();
    char* op = out.data();
    size_t ol = out.size();
    // Input left over counts as a refusal too. A positive result, iconv's count of irreversible
    // conversions, is accepted.
    if (iconv(cd_, &ip, &il, &op, &ol) == static_cast<size_t>(-1) || il != 0) return std::nullopt;
    // Flushes what a stateful target still has to write, into the same buffer, so it must come
    // before the length is taken.
    if (iconv(cd_, nullptr, nullptr, &op, &ol) == static_cast<size_t>(-1)) return std::nullopt;
    // ol is the room left unused: a two-byte result leaves 14 of 16, so the string shrinks to 2.
    out.resize(out.size() - ol);
    return out;
  }

 private:
  iconv_t cd_;
};

// High byte first: 0x889F becomes 88 9F, the order in which both character sets store a pair.
std::string bytes2(unsigned code) { return {static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)}; }
unsigned code2(const std::string& s) {
  // The casts stop a byte such as 0x88 from being sign-extended where char is signed. The string
  // must hold two bytes, so callers test its size first.
  return static_cast<unsigned char>(s[0]) << 8 | static_cast<unsigned char>(s[1]);
}

bool inD(unsigned vud) {
  const auto& d = exceptionTables().d;
  return std::any_of(d.begin(), d.end(), [&](const CodePair& p) { return p.key == vud; });
}

TEST(KanjiArithmetic, ShiftJisAndEucAgreeWithTheCLibraryOnEveryCodeItAccepts) {
  Glibc sjisToEuc("EUC-JP", "SHIFT_JIS"), eucToSjis("SHIFT_JIS", "EUC-JP");
  int compared = 0;
  for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
    // The range is wider than the legal trail bytes; 0x7F, for one, is refused by the C library
    // and skipped below.
    for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
      const unsigned sjis = lead << 8 | trail;
      const auto euc = sjisToEuc(bytes2(sjis));
      // Leads 0xA1 to 0xDF are single-byte kana, so such a "pair" is really two characters and
      // gives three or four EUC bytes. Code set 3 results are three bytes long. Neither is a
      // two-byte code to compare.
      if (!euc || euc->size() != 2) continue;
      std::uint16_t ours = 0;
      // Starts as true, so that the check below also shows that the routine writes the flag.
      bool cs3 = true;
      ASSERT_EQ(sjischartoeuc(static_cast<std::uint16_t>(sjis), &ours, &cs3), 0) << std::hex << sjis;
      EXPECT_FALSE(cs3) << std::hex << sjis;
      EXPECT_EQ(ours, code2(*euc)) << std::hex << sjis;
      ++compared;
    }
  }
  for (unsigned row = 0xA1; row <= 0xFE; ++row) {
    for (unsigned cell = 0xA1; cell <= 0xFE; ++cell) {
      const unsigned euc = row << 8 | cell;
      const auto sjis = eucToSjis(bytes2(euc));
      if (!sjis || sjis->size() != 2) continue;
      std::uint16_t ours = 0;
      ASSERT_EQ(euchartosjis(static_cast<std::uint16_t>(euc), false, &ours), 0) << std::hex << euc;
      EXPECT_EQ(ours, code2(*sjis)) << std::hex << euc;
      ++compared;
    }
  }
  // Keeps the test from passing because nearly everything was skipped. JIS X 0208 has 6879
  // characters, and each direction should reach almost all of them.
  EXPECT_GT(compared, 2 * 6800);
}

TEST(KanjiArithmetic, VudOutsideTableDIsItsEucCode) {
  // A VUD code of rows 0xA1-0xFE outside table D is the EUC-JP bytes of its
  // JIS code; its Shift-JIS code is the C library's for those bytes.
  Glibc eucToSjis("SHIFT_JIS", "EUC-JP");
  int compared = 0;
  for (unsigned vud = 0xA1A1; vud <= 0xFEFE; ++vud) {
    // Drops the gaps between rows: after 0xA1FE the next code tried is 0xA2A1.
    if ((vud & 0xFF) < 0xA1 || (vud & 0xFF) == 0xFF || inD(vud)) continue;
    const auto sjis = eucToSjis(bytes2(vud));
    if (!sjis || sjis->size() != 2) continue;
    const BYTE in[2] = {static_cast<BYTE>(vud >> 8), static_cast<BYTE>(vud)};
    WORD jis = 0;
    // Mode 2 with a null session converts with the built-in tables alone, so no outside library
    // can affect the outcome.
    ASSERT_EQ(vudtojis(in, &jis, 2, nullptr), 0) << std::hex << vud;
    // The JIS code is the EUC code with the top bit of both bytes cleared: 0xB0A1 gives 0x3021,
    // and setting the bits again must restore it.
    EXPECT_EQ(jis | 0x8080u, vud) << std::hex << vud;
    BYTE out[2] = {};
    DWORD produced = 0;
    // Text form 2 is double bytes only. A result of 0 rather than 1 also means that the substitute
    // was not used.
    ASSERT_EQ(ebvudtosjis(in, 2, out, 2, &produced, 1, 2, "?", "\x81\x48", 2, nullptr), 0) << std::hex << vud;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), produced), *sjis) << std::hex << vud;
    ++compared;
  }
  EXPECT_GT(compared, 6800);
}

TEST(KanjiArithmetic, TellingCodes) {
  // jisResult is 0 for a converted code, 1 for one without a JIS code and -1 for an invalid one.
  // The remaining columns are read only when it is 0.
  struct Case {
    unsigned vud;
    int jisResult;
    unsigned jis, sjis, euc;
    bool cs3;
  };
  // In most rows the EUC code is the JIS code with both top bits set, as 0x724D and 0xF2CD. The
  // user-defined row breaks that rule: its JIS code is 0x0021, but its EUC code is 0xDDA1 in code
  // set 3.
  const Case cases[] = {
      {0x4040, 0, 0x2121, 0x8140, 0xA1A1, false},  // the VUD space
      {0x80A1, 0, 0x0021, 0xF040, 0xDDA1, true},   // first user-defined character
      {0xB0B3, 0, 0x724D, 0xE9CB, 0xF2CD, false},  // an exchanged kanji
      {0xF2CD, 0, 0x3033, 0x88B1, 0xB0B3, false},  // its partner
      {0x76A7, 0, 0x224C, 0x81CA, 0xA2CC, false},  // a symbol outside the JIS rows
      {0x9AA1, 1, 0, 0, 0, false},                 // not convertible
      {0x7000, -1, 0, 0, 0, false},                // second byte below 0xA1
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.vud);
    std::uint16_t jis = 0, sjis = 0, euc = 0, back = 0;
    bool cs3 = false;
    ASSERT_EQ(vudToJis(static_cast<std::uint16_t>(c.vud), &jis), c.jisResult);
    if (c.jisResult != 0) continue;
    EXPECT_EQ(jis, c.jis);
    ASSERT_EQ(vudchartosjis(static_cast<std::uint16_t>(c.vud), &sjis), 0);
    EXPECT_EQ(sjis, c.sjis);
    ASSERT_EQ(sjischartovud(sjis, &back), 0);
    EXPECT_EQ(back, c.vud);
    ASSERT_EQ(vudchartoeuc(static_cast<std::uint16_t>(c.vud), &euc, &cs3), 0);
    EXPECT_EQ(euc, c.euc);
    EXPECT_EQ(cs3, c.cs3);
    // The code set has to be passed along, because the same two bytes can name one character in
    // code set 1 and another in code set 3. This routine returns the code itself and has no
    // failure result.
    EXPECT_EQ(euchartovud(euc, cs3), c.vud);
    ASSERT_EQ(euchartosjis(euc, cs3, &back), 0);
    EXPECT_EQ(back, c.sjis);
  }
}

TEST(KanjiArithmetic, EucToVudConvertsEveryValidCharacterAndRoundTripsOutsideTheTables) {
  const ExceptionTables& t = exceptionTables();
  // Matches either side of a pair, so a code is left out whether a table maps from it or to it.
  auto listed = [](std::span<const CodePair> table, unsigned code) {
    return std::any_of(table.begin(), table.end(), [&](const CodePair& p) { return p.key == code || p.value == code; });
  };
  for (int cs3 = 0; cs3 < 2; ++cs3) {
    for (unsigned euc = 0xA1A1; euc <= 0xFEFE; ++euc) {
      if ((euc & 0xFF) < 0xA1 || (euc & 0xFF) == 0xFF) continue;
      const std::uint16_t vud = euchartovud(static_cast<std::uint16_t>(euc), cs3 != 0);
      // Codes that a table touches need not come back unchanged, so they are left out. E1 is
      // consulted for code set 1 and E2 for code set 3, while A and B are searched for the VUD
      // result.
      if (listed(cs3 ? t.e2 : t.e1, euc) || listed(t.a, vud) || listed(t.b, vud)) continue;
      std::uint16_t back = 0;
      bool backCs3 = false;
      ASSERT_EQ(vudchartoeuc(vud, &back, &backCs3), 0) << std::hex << euc;
      EXPECT_EQ(back, euc) << std::hex << euc;
      EXPECT_EQ(backCs3, cs3 != 0) << std::hex << euc;
    }
  }
}

TEST(KanjiTables, ExceptionTablesAreSortedAndTheirInversesFindEveryPair) {
  const ExceptionTables& t = exceptionTables();
  EXPECT_EQ(t.d.size(), 115u);
  EXPECT_EQ(t.c.size(), 115u);
  // Only an upper bound: a table file must have exactly this many pairs, but the built-in table
  // may have fewer.
  EXPECT_LE(t.a.size(), kTableAPairs);
  EXPECT_LE(t.b.size(), kTableBPairs);
  // The comparison uses >=, so two equal keys fail as well as two in the wrong order.
  for (auto table : {t.a, t.b, t.c, t.d, t.e1, t.e2})
    EXPECT_TRUE(std::adjacent_find(table.begin(), table.end(),
                                   [](const CodePair& x, const CodePair& y) { return x.key >= y.key; }) == table.end());
  // Every pair of A and B is found from either side.
  for (const CodePair& p : t.b) {
    std::uint16_t euc = 0;
    bool cs3 = false;
    ASSERT_EQ(vudchartoeuc(p.key, &euc, &cs3), 0);
    EXPECT_TRUE(cs3);
    EXPECT_EQ(euc, p.value);
    EXPECT_EQ(euchartovud(p.value, true), p.key) << std::hex << p.key;
  }
  // Table A leads to code set 1, hence false here, where table B needs true.
  for (const CodePair& p : t.a) EXPECT_EQ(euchartovud(p.value, false), p.key) << std::hex << p.key;
  // The rows the tables are known by.
  const CodePair tellingA[] = {{0x43EE, 0xD1CB}, {0x44A4, 0xF4A5}, {0x71A1, 0xFAE1}, {0x74A1, 0xFAAC},
                               {0x76A7, 0xA2CC}, {0x7FD0, 0xA2BA}, {0xA2CC, 0xF7A7}, {0xB0B3, 0xF2CD},
                               {0xF2CD, 0xB0B3}, {0xFDF1, 0xF7D6}};
  // One number may be a VUD code in one table and an EUC code in the other: 0xD1CB is a key here
  // and the value of 0x43EE in table A.
  const CodePair tellingB[] = {{0xA2BA, 0xDCD0}, {0xA8A1, 0xD9D1}, {0xD1CB, 0xA3EE},
                               {0xF4A1, 0xA7C8}, {0xFAA1, 0xD7A1}, {0xFDFE, 0xD5B6}};
  for (const CodePair& p : tellingA) {
    std::uint16_t euc = 0;
    bool cs3 = true;
    ASSERT_EQ(vudchartoeuc(p.key, &euc, &cs3), 0);
    EXPECT_EQ(euc, p.value) << std::hex << p.key;
    EXPECT_FALSE(cs3);
  }
  for (const CodePair& p : tellingB) {
    std::uint16_t euc = 0;
    bool cs3 = false;
    ASSERT_EQ(vudchartoeuc(p.key, &euc, &cs3), 0);
    EXPECT_EQ(euc, p.value) << std::hex << p.key;
    EXPECT_TRUE(cs3);
  }
}

// Full-width forms that the C library gives for JIS X 0201 kana, in the
// order of the half-width ones U+FF61 to U+FF9F.
const char16_t kFullWidthKana[] =
    u"。「」、・ヲァィゥェォャュョッーアイウエオカキクケコサシスセソタチツテトナニヌネノハヒフヘホマミムメモヤユヨラリ"
    u"ルレロワン゛゜";

char16_t foldFullWidth(char16_t c) {
  // The 63 forms end at index 62, and 0xFF61 + 62 is 0xFF9F. Going one further would meet the
  // literal's terminating zero and turn NUL into a kana.
  for (int i = 0; i < 63; ++i)
    if (kFullWidthKana[i] == c) return static_cast<char16_t>(0xFF61 + i);
  return c;
}

TEST(KanjiTables, EbcdicTablesAgreeWithTheCLibraryOutsideTheSystemsOwnPositions) {
  struct Variant {
    int selector;
    const char* glibcName;
    std::vector<int> own;  // positions where the system's table decides
  };
  const Variant variants[] = {
      {1, "EBCDIC-JP-KANA", {0x4A, 0x4F, 0x5A, 0x5B, 0x5F, 0x6A, 0xA1, 0xC0, 0xD0}},
      {2, "EBCDIC-JP-E", {0x4A, 0x4F, 0x5A, 0x5B, 0x5F, 0x6A, 0xA1, 0xE0}},
  };
  for (const Variant& v : variants) {
    SCOPED_TRACE(v.glibcName);
    // The explicit byte order keeps iconv from writing a byte order mark, and puts the high byte
    // first, as code2 expects.
    Glibc toUtf16(("UTF-16BE"), v.glibcName);
    const std::uint8_t* forward = forwardTable(v.selector);
    for (int e = 0; e < 256; ++e) {
      if (std::find(v.own.begin(), v.own.end(), e) != v.own.end()) continue;
      const auto g = toUtf16(std::string(1, static_cast<char>(e)));
      // 0xFFFF stands for a byte that the C library refuses or does not turn into a single UTF-16
      // unit.
      const char16_t theirs = g && g->size() == 2 ? foldFullWidth(static_cast<char16_t>(code2(*g))) : 0xFFFF;
      const unsigned ours = forward[e];
      const bool theirsControl = theirs < 0x20 || (theirs >= 0x7F && theirs <= 0x9F);
      if (ours == 0xFF) {
        // Only controls are left unmapped (0x25, the C library's line feed,
        // and the C1 controls, which JIS X 0201 lacks).
        EXPECT_TRUE(theirs == 0xFFFF || theirsControl) << std::hex << e;
      } else if (ours < 0x20 || ours == 0x7F) {
        // Both sides must have a control here, but not necessarily the same one.
        EXPECT_TRUE(theirsControl) << std::hex << e;
      } else {
        // JIS X 0201 kana start at 0xA1, so 0xB1 becomes 0xFF61 + 0x10 = 0xFF71. Codes below that
        // are compared as they are.
        const char16_t mine = ours >= 0xA1 ? static_cast<char16_t>(0xFF61 + ours - 0xA1) : static_cast<char16_t>(ours);
        EXPECT_EQ(mine, theirs) << std::hex << e;
      }
    }
  }
}

TEST(KanjiTables, ReverseTablesInvertTheForwardOnes) {
  for (int selector : {1, 2, 3}) {
    const std::uint8_t* f = forwardTable(selector);
    const std::uint8_t* r = reverseTable(selector);
    for (int e = 0; e < 256; ++e)
      if (f[e] != 0xFF) {
        // This also proves that no two mapped bytes share a code, since the reverse table can
        // return only one of them.
        EXPECT_EQ(r[f[e]], e) << selector << " " << e;
      }
  }
  // The same EBCDIC byte is a kana under selector 1 and the letter "a" under selector 2.
  EXPECT_EQ(forwardTable(1)[0x81], 0xB1);
  EXPECT_EQ(forwardTable(2)[0x81], 0x61);
  // The kana reverse table holds more than the strict inverse: 0xA0 goes to the EBCDIC space 0x40.
  // Under selector 2 it stays unmapped.
  EXPECT_EQ(reverseTable(1)[0xA0], 0x40);
  EXPECT_EQ(reverseTable(2)[0xA0], 0xFF);
  EXPECT_EQ(std::memcmp(forwardTable(2), forwardTable(3), 256), 0);
  // Selectors outside 1 to 3 give null, so a caller must test the pointer before indexing.
  EXPECT_EQ(forwardTable(0), nullptr);
  EXPECT_EQ(forwardTable(4), nullptr);
}

// A complete table file of n pairs: keys from first, values from value.
std::string tableFile(std::size_t n, unsigned first, unsigned value) {
  std::string s;
  for (std::size_t i = 0; i < n; ++i) {
    // A row has 94 cells, 0xA1 to 0xFE. From 0x43A1, pair 93 has key 0x43FE and pair 94 moves on
    // to 0x44A1.
    const unsigned key = first + static_cast<unsigned>(i / 94) * 0x100 + static_cast<unsigned>(i % 94);
    const unsigned val = value + static_cast<unsigned>(i / 94) * 0x100 + static_cast<unsigned>(i % 94);
    // Four bytes a pair, the VUD key before the EUC value, each with its high byte first.
    s += bytes2(key) + bytes2(val);
  }
  return s;
}

TEST(KanjiTables, TableFileChecks) {
  auto check = [](const std::string& s, std::size_t n) {
    // An empty string means accepted; anything else is a refusal.
    return checkTableFile({reinterpret_cast<const std::uint8_t*>(s.data()), s.size()}, n);
  };
  const std::string good = tableFile(kTableAPairs, 0x43A1, 0xB0A1);
  EXPECT_EQ(check(good, kTableAPairs), "");
  // Removes one whole pair, so what remains is well formed and only the count is off.
  EXPECT_NE(check(good.substr(4), kTableAPairs), "");  // short
  std::string swapped = good;
  // Exchanges the first two four-byte pairs, giving keys 0x43A2, 0x43A1.
  std::swap_ranges(swapped.begin(), swapped.begin() + 4, swapped.begin() + 4);
  EXPECT_NE(check(swapped, kTableAPairs), "");  // keys out of order
  std::string badKey = good;
  // The low byte of the first key: 0x43A1 becomes 0x4320, outside the cells of a row.
  badKey[1] = 0x20;
  EXPECT_NE(check(badKey, kTableAPairs), "");
  std::string twice = good;
  // Copies the first pair's value, at bytes 2 and 3, over the second's at 6 and 7. The keys stay
  // in order, so only the repeated value can be refused.
  twice.replace(6, 2, twice.substr(2, 2));
  EXPECT_NE(check(twice, kTableAPairs), "");  // one EUC code for two VUD codes
}

// What the installed tables change, checked in a process whose first
// conversion reads them (the tables are read once a process); 0 when all
// holds, else the number of the first check that failed.
int installedTablesCheck() {
  const std::filesystem::path folder = std::filesystem::path(std::getenv("ZUN_HOME")) / "formdef" / "tables";
  std::filesystem::create_directories(folder);
  // The temporary stream closes at the end of the statement, so the bytes are in the file before
  // the tables are read.
  std::ofstream(folder / "VUDEUCA.tbl", std::ios::binary) << tableFile(kTableAPairs, 0x43A1, 0xB0A1);
  // One pair too few, to have table B refused while table A is accepted.
  std::ofstream(folder / "VUDEUCB.tbl", std::ios::binary) << tableFile(kTableBPairs - 1, 0xA2A1, 0xA1A1);
  // Must come after both files are written, because this call is what reads them.
  const ExceptionTables& t = exceptionTables();
  if (t.a.size() != kTableAPairs) return 1;
  std::uint16_t euc = 0;
  bool cs3 = true;
  if (vudchartoeuc(0x43A1, &euc, &cs3) != 0 || euc != 0xB0A1 || cs3) return 2;
  // The inverse has to follow the installed table too, not the built-in one.
  if (euchartovud(0xB0A1, false) != 0x43A1) return 3;
  // The short table B was refused: the built-in one stays, and the log says so.
  if (vudchartoeuc(0xA2BA, &euc, &cs3) != 0 || euc != 0xDCD0 || !cs3) return 4;
  HANDLE log = OpenEventLogA(nullptr, "Application");
  if (!log) return 5;
  std::string text;
  std::vector<BYTE> buffer(65536);
  DWORD read = 0, needed = 0;
  // Reads until the call returns zero. The records are gathered as raw bytes, which is enough to
  // search for a file name in them.
  while (ReadEventLogA(log, EVENTLOG_SEQUENTIAL_READ | EVENTLOG_FORWARDS_READ, 0, buffer.data(),
                       static_cast<DWORD>(buffer.size()), &read, &needed))
    text.append(reinterpret_cast<char*>(buffer.data()), read);
  CloseEventLog(log);
  return text.find("VUDEUCB.tbl") != std::string::npos ? 0 : 6;
}

TEST(KanjiTables, InstalledCompleteTablesReplaceTheBuiltInOnes) {
  // The threadsafe style starts the test program anew for the child, so no earlier test has read
  // the tables there. A plain fork would inherit tables already loaded.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The number of the failed check becomes the exit code, so a failure report tells which one it
  // was. _Exit skips static destructors and exit handlers.
  EXPECT_EXIT(std::_Exit(installedTablesCheck()), testing::ExitedWithCode(0), "");
}

}  // namespace
