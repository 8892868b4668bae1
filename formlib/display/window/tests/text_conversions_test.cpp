// Text conversions, each checked against an outside converter on the same
// text: UTF-8 and UCS-2 against iconv, EUC and Shift-JIS against iconv's
// EUC-JP, CP932 and EUC-JP-MS tables, and record text of VUD sessions
// against nkf's reading of the same characters in Shift-JIS.
#include "conversion_fixture.h"

namespace {

using md10_test::Block;
using md10_test::ConversionSession;
using md10_test::iconvTool;
using md10_test::ModulePath;
using md10_test::shell;

std::string utf16le(const std::u16string& s) {
  return std::string(reinterpret_cast<const char*>(s.data()), 2 * s.size());
}

TEST(Utf8Ucs2, BothWaysAgreeWithIconv) {
  const std::string text = "Form 帳票 ｱｲｳ é ∑ かな 〒100-0001";
  const std::string ucs2 = iconvTool(text, "UTF-8", "UCS-2LE");
  ASSERT_FALSE(ucs2.empty());
  Block toUcs2(text, 64);
  EXPECT_EQ(MdwUtf8ToUcs2(&toUcs2.block), 0);
  EXPECT_EQ(toUcs2.result(), ucs2);
  Block back(ucs2, 128);
  back.block.sourceLength = static_cast<WORD>(ucs2.size() / 2);
  EXPECT_EQ(MdwUcs2ToUtf8(&back.block), 0);
  EXPECT_EQ(back.result(), text);
}

TEST(Utf8Ucs2, EdgeCases) {
  struct Case {
    std::string in;
    WORD room;
    std::u16string out;
  } cases[] = {
      {"A\xE3\x81\x82\x80", 8, u"A\u3042_"},    // a continuation byte alone
      {"A\xC0\x80Z", 8, u"A__Z"},               // invalid lead bytes, one at a time
      {"A\xE3\x81", 8, u"A_"},                  // cut by the end: nothing past it is read
      {"\xF8\x88\x80\x80\x80!", 8, u"_____!"},  // a five-byte form is no character
      {"A\xF0\x9F\x98\x80", 2, u"A"},           // two units where one is left: the end
      {"A\xF0\x9F\x98\x80", 3, u"A\xD83D\xDE00"},
      {"", 4, u""},
      {"ABCDEF", 3, u"ABC"},
  };
  for (const Case& c : cases) {
    Block b(c.in, c.room);
    EXPECT_EQ(MdwUtf8ToUcs2(&b.block), 0);
    EXPECT_EQ(b.result(), utf16le(c.out)) << c.in;
    EXPECT_EQ(b.block.resultLength, 2 * c.out.size()) << c.in;
  }
}

TEST(Utf8Ucs2, SequenceLengthsByLeadByte) {
  const std::pair<BYTE, int> cases[] = {{0x41, 1}, {0x80, 0}, {0xBF, 0}, {0xC0, -1}, {0xC1, -1}, {0xC2, 2},
                                        {0xDF, 2}, {0xE0, 3}, {0xEF, 3}, {0xF0, 4},  {0xF7, 4},  {0xF8, 5},
                                        {0xFB, 5}, {0xFC, 6}, {0xFD, 6}, {0xFE, -1}, {0xFF, -1}};
  for (auto [lead, length] : cases) EXPECT_EQ(MdwUtf8SequenceLength(lead), length) << int(lead);
}

TEST(AnsiUcs2, TheSystemCodePageBothWays) {
  const std::string sjis = iconvTool("帳票A", "UTF-8", "CP932");
  Block wide(sjis, 8);
  EXPECT_EQ(MdwAnsiToUcs2(&wide.block), 0);
  EXPECT_EQ(wide.result(2), utf16le(u"帳票A"));
  Block back(wide.result(2), 8);
  back.block.sourceLength = 3;
  EXPECT_EQ(MdwUcs2ToAnsi(&back.block), 0);
  EXPECT_EQ(back.result(), sjis);
  Block tooSmall(wide.result(2), 2);
  tooSmall.block.sourceLength = 3;
  EXPECT_EQ(MdwUcs2ToAnsi(&tooSmall.block), -1);
  EXPECT_EQ(tooSmall.block.resultLength, 1);
}

// Every character of some JIS rows in EUC: symbols, kana, a row of each
// kanji level.
std::string jisRowsInEuc() {
  std::string text;
  auto row = [&](int first, int last, int lead) {
    for (int c = first; c <= last; ++c) text += {static_cast<char>(lead), static_cast<char>(c)};
  };
  row(0xA1, 0xFE, 0xA1);
  row(0xA1, 0xF3, 0xA4);
  row(0xA1, 0xF6, 0xA5);
  row(0xA1, 0xFE, 0xB0);
  row(0xA1, 0xFE, 0xD0);
  text += "ABC \x8E\xB1\x8E\xDF";  // letters and half-width katakana
  return text;
}

class FrontEndEuc : public md10_test::FreshConversions {
 protected:
  void SetUp() override { ASSERT_EQ(MdwLoadIconv(), 0); }
};

TEST_F(FrontEndEuc, JisRowsAndHalfWidthKanaAgreeWithIconv) {
  const std::string euc = jisRowsInEuc();
  int status = 0;
  const std::string sjis = iconvTool(euc, "EUC-JP", "CP932", &status);
  ASSERT_EQ(status, 0);
  ConversionSession s(MD_CODE_EUC, MD_CODE_SJIS);
  Block toSjis(euc, 2048);
  EXPECT_EQ(MdwEucToSjis(s.get(), &toSjis.block), 0);
  EXPECT_EQ(toSjis.result(), sjis);
  s.reopen(MD_CODE_SJIS, MD_CODE_EUC);
  Block back(sjis, 2048);
  EXPECT_EQ(MdwSjisToEuc(s.get(), &back.block), 0);
  EXPECT_EQ(back.result(), euc);
}

TEST_F(FrontEndEuc, ThreeByteCharactersOutsideTheAreaBecomeTheSubstitute) {
  int status = 0;
  iconvTool("\x8F\xB0\xA1", "EUC-JP", "CP932", &status);
  EXPECT_NE(status, 0);  // no Shift-JIS character for it either
  ConversionSession s(MD_CODE_EUC, MD_CODE_SJIS);
  Block b(
      "A\x8F\xB0\xA1"
      "B",
      8);
  EXPECT_EQ(MdwEucToSjis(s.get(), &b.block), 0);
  EXPECT_EQ(b.result(),
            "A\x81\xA0"
            "B");
  // In an area of three-byte rows they map like the two-byte rows.
  Block area("\x8F\xF5\xA1", 8, 0, MD_USER_AREA_EUC3, 85);
  EXPECT_EQ(MdwEucToSjis(s.get(), &area.block), 0);
  EXPECT_EQ(area.result(), "\xF0\x40");
}

TEST_F(FrontEndEuc, TheUserAreaOfParameter85AgreesWithEucJpMs) {
  std::string euc;
  for (int lead = 0xF5; lead <= 0xFE; ++lead)
    for (int c = 0xA1; c <= 0xFE; ++c) euc += {static_cast<char>(lead), static_cast<char>(c)};
  int status = 0;
  const std::string sjis = iconvTool(euc, "EUC-JP-MS", "CP932", &status);
  ASSERT_EQ(status, 0);
  ASSERT_EQ(sjis.substr(0, 2), "\xF0\x40");
  ConversionSession s(MD_CODE_EUC, MD_CODE_SJIS);
  Block toSjis(euc, 2048, 0, MD_USER_AREA_EUC2, 85);
  EXPECT_EQ(MdwEucToSjis(s.get(), &toSjis.block), 0);
  EXPECT_EQ(toSjis.result(), sjis);
  s.reopen(MD_CODE_SJIS, MD_CODE_EUC);
  Block back(sjis, 2048, 0, MD_USER_AREA_EUC2, 85);
  EXPECT_EQ(MdwSjisToEuc(s.get(), &back.block), 0);
  EXPECT_EQ(back.result(), euc);
  // The trail byte 0x7F is no character: the substitute.
  Block gap("\xF0\x7F", 8, 0, MD_USER_AREA_EUC2, 85);
  EXPECT_EQ(MdwSjisToEuc(s.get(), &gap.block), 0);
  EXPECT_EQ(gap.result(), "\xA2\xA2");  // the white square in EUC
}

TEST(UserArea, StartAndEndByParameter) {
  struct Case {
    int kind, parameter;
    WORD start, end;
  } cases[] = {
      {1, 1, 0xA1A1, 0xB3FE},  {1, 69, 0xE5A1, 0xF8FE}, {3, 75, 0xEBA1, 0xFFFE}, {1, 76, 0xECA1, 0xFFFE},
      {1, 85, 0xF5A1, 0xFEFE}, {3, 2, 0xA2A1, 0xB6FE},  {2, 85, 0, 0},           {0, 1, 0, 0},
  };
  for (const Case& c : cases) {
    WORD start = 1, end = 1;
    MdwUserArea(c.kind, c.parameter, &start, &end);
    EXPECT_EQ(start, c.start) << c.kind << " " << c.parameter;
    EXPECT_EQ(end, c.end) << c.kind << " " << c.parameter;
  }
}

TEST_F(FrontEndEuc, PackedRecordTextAndShortDestinations) {
  ConversionSession s(MD_CODE_SJIS, MD_CODE_EUC);
  struct Case {
    std::string sjis;
    WORD room;
    const char* euc;
    const char* packed;
    LONG answer;
  } cases[] = {
      {"A\xB1", 8, "A\x8E\xB1", "A\xB1", 0},
      {"\x88\x9F", 8, "\xB0\xA1", "\xB0\xA1", 0},
      {"AB\x88\x9F", 3, "AB", "AB", -1},          // a double-byte character that does not fit
      {"A\x88", 8, "A\xA2\xA2", "A\xA2\xA2", 0},  // a cut lead byte gives the substitute
  };
  for (const Case& c : cases) {
    Block plain(c.sjis, c.room);
    EXPECT_EQ(MdwSjisToEuc(s.get(), &plain.block), c.answer) << c.euc;
    EXPECT_EQ(plain.result(), c.euc);
    Block packed(c.sjis, c.room);
    EXPECT_EQ(MdwSjisToEucCopy(s.get(), &packed.block), c.answer) << c.packed;
    EXPECT_EQ(packed.result(), c.packed);
  }
  s.reopen(MD_CODE_EUC, MD_CODE_SJIS);
  // Packed EUC back: single-byte text, and a whole double-byte run whose
  // second character is of three bytes (high bit of the last byte cleared).
  Block single("A\xB1", 8);
  EXPECT_EQ(MdwEucToSjisCopy(s.get(), &single.block), 0);
  EXPECT_EQ(single.result(), "A\xB1");
  Block run("\xB0\xA1\xF5\x21", 8, 1, MD_USER_AREA_EUC3, 85);
  EXPECT_EQ(MdwEucToSjisCopy(s.get(), &run.block), 0);
  EXPECT_EQ(run.result(), "\x88\x9F\xF0\x40");
  Block cut("\xB0\xA1\xB0", 8, 1);
  EXPECT_EQ(MdwEucToSjisCopy(s.get(), &cut.block), 0);
  EXPECT_EQ(cut.result(), "\x88\x9F\x81\xA0");
}

TEST_F(FrontEndEuc, CutCharactersAtTheEndOfTheSourceBecomeTheSubstitute) {
  ConversionSession s(MD_CODE_EUC, MD_CODE_SJIS);
  const std::pair<std::string, std::string> cases[] = {
      {"A\xB0", "A\x81\xA0"}, {"A\x8F\xB0", "A\x81\xA0"}, {"A\x8E", "A?"}, {"A\x85", "A?"}};
  for (const auto& [euc, sjis] : cases) {
    Block b(euc, 8);
    EXPECT_EQ(MdwEucToSjis(s.get(), &b.block), 0);
    EXPECT_EQ(b.result(), sjis);
  }
}

// VUD record text converted to display text and back: the display text
// read by nkf is the text it was made from.
class FrontEndVud : public md10_test::FreshConversions {
 protected:
  void SetUp() override { ASSERT_EQ(MdwLoadIconv(), 0); }
  std::string toRecord(const std::string& sjis, WORD room, BYTE wholeRun = 0, LONG* answer = nullptr) {
    s_.reopen(MD_CODE_SJIS, MD_CODE_VUD);
    Block b(sjis, room, wholeRun);
    const LONG rc = MdwConvertToRecord(s_.get(), &b.block);
    if (answer) *answer = rc;
    return b.result();
  }
  std::string toDisplay(const std::string& vud, WORD room, BYTE wholeRun = 0) {
    s_.reopen(MD_CODE_VUD, MD_CODE_SJIS);
    Block b(vud, room, wholeRun);
    EXPECT_EQ(MdwConvertToDisplay(s_.get(), &b.block), 0);
    return b.result();
  }
  ConversionSession s_{MD_CODE_SJIS, MD_CODE_VUD};
};

TEST_F(FrontEndVud, RecordTextComesBackAsTheSameCharacters) {
  const std::string text = "ABC帳票123かなカナ　END";
  const std::string sjis = iconvTool(text, "UTF-8", "CP932");
  const std::string vud = toRecord(sjis, 128);
  EXPECT_EQ(std::count(vud.begin(), vud.end(), '('), 2) << vud;
  EXPECT_EQ(std::count(vud.begin(), vud.end(), ')'), 2) << vud;
  const std::string display = toDisplay(vud, 128);
  char path[] = "/tmp/md10_vud_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(write(fd, display.data(), display.size()), static_cast<ssize_t>(display.size()));
  close(fd);
  EXPECT_EQ(shell(std::string("nkf -S -w ") + path), text);
  unlink(path);
}

TEST_F(FrontEndVud, ShiftCodesAroundDoubleByteRuns) {
  const std::string abc = toRecord("ABC", 16);
  ASSERT_EQ(abc.size(), 3u);
  const std::string kanji = toRecord("\x92\xA0", 16);  // "帳"
  ASSERT_EQ(kanji.size(), 4u);
  ASSERT_EQ(kanji.front(), '(');
  const std::string pair = kanji.substr(1, 2);
  EXPECT_EQ(toRecord("ABC\x92\xA0", 16), abc + "(" + pair + ")");
  EXPECT_EQ(toRecord("\x92\xA0\x92\xA0", 16, 1), pair + pair);  // the whole-run flag: no shift codes
  LONG answer = 0;
  EXPECT_EQ(toRecord("ABC\x92\xA0\x92\xA0", 8, 0, &answer), abc + "(" + pair + ")");
  EXPECT_EQ(answer, -1);  // the last character did not fit
  EXPECT_EQ(toDisplay(pair + pair, 8, 1), "\x92\xA0\x92\xA0");
  // The display information of a VUD character without the VUD libraries:
  // through the handle.
  s_.reopen(MD_CODE_VUD, MD_CODE_SJIS);
  BYTE info[2] = {};
  BYTE kind = 9;
  const WORD code = static_cast<WORD>(static_cast<BYTE>(pair[0]) << 8 | static_cast<BYTE>(pair[1]));
  EXPECT_EQ(MdwVudCharInfo(s_->conversion, code, info, &kind), 0);
  EXPECT_EQ(md10_test::bytes(info, 2), "\x92\xA0");
  EXPECT_EQ(kind, 0);
  EXPECT_EQ(toDisplay("(" + pair + ")" + abc.substr(0, 1), 8),
            "\x92\xA0"
            "A");
  // A pair cut by the end of the source, and a last character with one
  // byte of room.
  EXPECT_EQ(toDisplay("(" + pair.substr(0, 1), 8), "\x81\xA0");
  s_.reopen(MD_CODE_VUD, MD_CODE_SJIS);
  const std::string twoPairs = "(" + pair + pair + ")";
  Block oneByte(twoPairs, 3);
  EXPECT_EQ(MdwConvertToDisplay(s_.get(), &oneByte.block), 0);
  EXPECT_EQ(oneByte.result(), "\x92\xA0 ");
}

class VudConverter : public md10_test::FreshConversions {};

TEST_F(VudConverter, ItsWhiteSquareGivesTheSessionsSubstituteBothWays) {
  ModulePath path("vud_converter");
  ASSERT_EQ(MdwLoadIconv(), 0);
  ASSERT_EQ(MdwLoadVudDll(MD_VUD_CONVERTER), 0);
  auto choose = MdwBindEntry<void (*)(WORD)>(GetModuleHandleA("j9nfcnvs"), "j9nfcnvs_choose");
  ConversionSession s(MD_CODE_SJIS, MD_CODE_VUD);
  // The session's substitute is "○", not the converter's white square.
  auto toRecord = [&](const std::string& sjis) {
    Block b(sjis, 8);
    b.block.substituteDouble[1] = 0x9B;
    EXPECT_EQ(MdwConvertToRecord(s.get(), &b.block), 0);
    return b.result();
  };
  const std::string letter = toRecord("A");
  const std::string kanji = toRecord("\x92\xA0");
  const std::string circle = toRecord("\x81\x9B");
  ASSERT_EQ(kanji.size(), 4u);
  ASSERT_NE(kanji, circle);
  const std::string pair = kanji.substr(1, 2);
  choose(0x92A0);
  EXPECT_EQ(toRecord("A\x92\xA0"), letter + circle);
  Block display("(" + pair + ")", 8);
  display.block.substituteDouble[0] = 0x81;
  display.block.substituteDouble[1] = 0x9B;  // "○": not the converter's own white square
  ASSERT_EQ(MdwConvertToDisplay(s.get(), &display.block), 0);
  EXPECT_EQ(display.result(), "\x81\x9B");
  choose(0);
  ASSERT_EQ(MdwConvertToDisplay(s.get(), &display.block), 0);
  EXPECT_EQ(display.result(), "\x92\xA0");
  // The display information through the converter.
  BYTE info[2] = {};
  BYTE kind = 9;
  const WORD code = static_cast<WORD>(static_cast<BYTE>(pair[0]) << 8 | static_cast<BYTE>(pair[1]));
  EXPECT_EQ(MdwVudCharInfo(nullptr, code, info, &kind), 0);
  EXPECT_EQ(md10_test::bytes(info, 2), "\x92\xA0");
}

}  // namespace
