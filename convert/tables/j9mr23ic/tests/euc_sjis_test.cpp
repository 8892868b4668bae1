// J9MR23IC through the front end: Shift-JIS and EUC against the C library's
// SHIFT_JIS and EUC-JP over every code it accepts, the arithmetic of the
// cells it refuses, the pair rules, and the failure and resume paths.
#include "joq_cases.h"

using namespace joqtest;

namespace {

bool isLead(int b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// Every double-byte code that the C library's SHIFT_JIS reads and writes as EUC-JP.
std::vector<int> glibcSjisCodes() {
  std::vector<int> codes;
  for (int l = 0x81; l <= 0xFC; ++l) {
    if (!isLead(l)) continue;
    for (int t = 0x40; t <= 0xFC; ++t) {
      Bytes euc;
      if (t != 0x7F && glibc("EUC-JP", "SHIFT_JIS", two((l << 8) | t), &euc) && euc.size() == 2) {
        codes.push_back((l << 8) | t);
      }
    }
  }
  return codes;
}

TEST(EucSjis, EveryCodeOfTheCLibraryConvertsBothWaysAsItDoes) {
  const std::vector<int> codes = glibcSjisCodes();
  EXPECT_EQ(codes.size(), 6879u);
  Bytes sjis, euc;
  for (int c : codes) {
    sjis += two(c);
    Bytes e;
    glibc("EUC-JP", "SHIFT_JIS", two(c), &e);
    euc += e;
  }
  for (int k = 0xA1; k <= 0xDF; ++k) {
    sjis += static_cast<char>(k);
    euc += Bytes{'\x8E', static_cast<char>(k)};
  }
  const Step toEuc = convert("UJIS", "SJIS", sjis);
  EXPECT_EQ(toEuc.result, 0);
  EXPECT_TRUE(toEuc.out == euc);
  const Step toSjis = convert("SJIS", "UJIS", euc);
  EXPECT_EQ(toSjis.result, 0);
  EXPECT_TRUE(toSjis.out == sjis);
}

// The cells the C library refuses go through the same arithmetic.
TEST(EucSjis, UnassignedCellsConvertByTheArithmetic) {
  const std::vector<int> codes = glibcSjisCodes();
  int checked = 0;
  for (int l = 0x81; l <= 0xEF; ++l) {
    if (!isLead(l)) continue;
    for (int t = 0x40; t <= 0xFC; ++t) {
      if (t == 0x7F || std::binary_search(codes.begin(), codes.end(), (l << 8) | t)) continue;
      const Step e = convert("UJIS", "SJIS", two((l << 8) | t));
      ASSERT_EQ(e.result, 0) << std::hex << l << t;
      ASSERT_EQ(convert("SJIS", "UJIS", e.out).out, two((l << 8) | t)) << std::hex << l << t;
      ++checked;
    }
  }
  EXPECT_GT(checked, 1000);
}

TEST(EucSjis, PairRules) {
  expectCases({
      {"SJIS", "UJIS", "\xB0\xA1\x8E\xB1\x41", "\x88\x9F\xB1\x41", 0},
      {"SJIS", "UJIS", "\xF5\xA1", "\xEB\x40", 0},
      {"SJIS", "UJIS", "\x8F\xFE\xA1\x8F\xFE\xFE", "\xFC\x40\xFC\x9E", 0},
      {"SJISHP", "UJIS", "\x8F\xFE\xA1", "\x5F", 1},
      {"SJIS", "S90", "\xB0\xA1", "\x88\x9F", 0},
      {"SJISMS", "S90", "\xA9\xA1\xB0\xA1", "\x5F\x88\x9F", 1},
      {"SJIS", "EUCHP", "\x8F\xA1\xA1", "\x5F", 1},
      {"UJIS", "SJIS", "\x88\x9F\xB1\xA0\x41", "\xB0\xA1\x8E\xB1\xA0\x41", 0},
      {"UJIS", "SJIS", "\xFC\x40\xFC\x9E\xFC\x9F", "\x8F\xFE\xA1\x8F\xFE\xFE\x5F", 1},
      {"UJIS", "SJIS", "\xEB\x40", "\xF5\xA1", 0},
      {"S90", "SJIS", "\xEB\x40", "\x5F", 1},
      {"EUCHP", "SJIS", "\xEB\x40", "\x5F", 1},
      {"S90", "SJISMS", "\x85\x40\x84\x9F\x98\xC1\xEA\x9F\x98\xC0\xEA\x9E", "\x5F\x5F\x5F\x5F\xD0\xC2\xF3\xFE", 4},
      {"UJIS", "SJISMS", "\x85\x40\x98\xC1\x84\x9F\xEA\x9F", "\x5F\x5F\xA8\xA1\xF4\xA1", 2},
  });
}

TEST(EucSjis, FailuresStopAtTheCharacter) {
  expectStops<Stop>({
      {"SJIS", "UJIS", "\x41\x80", 8, 42, 1, "\x41"},
      {"SJIS", "UJIS", "\x41\xA4", 8, 22, 1, "\x41"},
      {"SJIS", "UJIS", "\x8E\xE0", 8, 42, 0, ""},
      {"SJIS", "UJIS", "\xB0\xA0", 8, 42, 0, ""},
      {"SJIS", "UJIS", "\x8F\xA1", 8, 22, 0, ""},
      {"SJIS", "S90", "\x8F", 8, 42, 0, ""},
      {"SJIS", "EUCHP", "\x8F\xA1", 8, 22, 0, ""},
      {"SJIS", "UJIS", "\x41\xB0\xA1", 2, 7, 1, "\x41"},
      {"UJIS", "SJIS", "\x81\x7F", 8, 42, 0, ""},
      {"UJIS", "SJIS", "\x41\x88", 8, 22, 1, "\x41"},
      {"UJIS", "SJIS", "\xB1", 1, 7, 0, ""},
      {"UJIS", "SJIS", "\xFC\x40", 2, 7, 0, ""},
      {"UJIS", "SJIS", "\x80", 8, 42, 0, ""},
  });
}

// Output that fills at every byte resumes where it stopped.
TEST(EucSjis, OutputFullResumesAtTheCharacter) {
  const Bytes sjis = "A\x88\x9F\xB1\x82\xA0\xFC\x40z";
  const Bytes whole = convert("UJIS", "SJIS", sjis).out;
  Descriptor d("UJIS", "SJIS");
  Bytes in = sjis, out;
  while (!in.empty()) {
    const Step s = step(d.get(), in, 1);
    out += s.out;
    ASSERT_TRUE(s.result == 0 || s.error == 7);
    in.erase(0, in.size() - s.inLeft);
    if (s.result < 0 && s.out.empty()) {
      const Step big = step(d.get(), in, 3);
      out += big.out;
      in.erase(0, in.size() - big.inLeft);
    }
  }
  EXPECT_EQ(hex(out), hex(whole));
}

// A longer text through small output areas: runs of characters stop where
// the next one no longer fits, and resume there.
TEST(EucSjis, SmallOutputAreasGiveTheWholeText) {
  Bytes sjis;
  ASSERT_TRUE(glibc("SHIFT_JIS", "UTF-8", "請求書番号 A-1024 株式会社 ｶﾅ 品名：ボールペン（黒） 数量 120\n", &sjis));
  sjis += "\xFC\x40 end";
  for (int i = 0; i < 3; ++i) sjis += sjis;  // long enough for the block copies of ASCII runs
  for (const char* to : {"UJIS", "S90"}) {
    const Bytes whole = convert(to, "SJIS", sjis, false).out;
    for (DWORD room = 3; room <= 8; ++room)
      EXPECT_EQ(hex(throughArea(to, "SJIS", sjis, room)), hex(whole)) << to << room;
  }
}

}  // namespace
