// The country records chosen by the profile's "intl"/"iCountry" value, the
// lead-byte rules of each country, and the width table of a font.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "q9tvmd12/q9tvmd12.h"
#include "text_support.h"
#include "w32gdi/w32gdi.h"

namespace {

void setCountry(const char* value) { ASSERT_TRUE(WriteProfileStringA("intl", "iCountry", value)); }

class CountryInfo : public ::testing::Test {
 protected:
  void TearDown() override { setCountry("81"); }
};

TEST_F(CountryInfo, DefaultHomeIsJapan) {
  MdCountryRecord record;
  MdwGetCountryInfo(&record);
  EXPECT_EQ(record.countryCode, 81);
  EXPECT_EQ(MdfGetCountryCode(), 81);
  EXPECT_STREQ(record.codeText, "81");
  EXPECT_EQ(std::string(record.statusTexts[MD_STATUS_BLANK]), cp932("　"));
  EXPECT_EQ(std::string(record.statusTexts[MD_STATUS_PASTE]), cp932("貼り付け"));
  EXPECT_EQ(std::string(record.printBoxTexts[MD_PRINTBOX_TITLE]), cp932("帳票印刷"));
  EXPECT_EQ(std::string(record.printBoxTexts[MD_PRINTBOX_PRINTING]), cp932("印刷中"));
  EXPECT_EQ(std::string(record.printBoxTexts[MD_PRINTBOX_CANCEL]), cp932("取消"));
  EXPECT_EQ(std::string(record.printBoxTexts[MD_PRINTBOX_MINCHO_FACE]), cp932("ＭＳ 明朝"));
  EXPECT_EQ(std::string(record.gothicFace), cp932("ＭＳ ゴシック"));
  EXPECT_EQ(MdfGetUcs2DoubleSpace(), 0x3000);
}

// The copy carries the profile's number; the record is the first whose code
// equals it, else the default; texts are judged in their own code by iconv.
TEST_F(CountryInfo, RecordsByProfileCountry) {
  struct Case {
    const char* profile;
    WORD copyCode;
    WORD recordCode;
    const char* encoding;
    const char* minchoUtf8;
    const char* gothicUtf8;
    const char* titleUtf8;
  };
  const Case cases[] = {
      {"81", 81, 81, "CP932", "ＭＳ 明朝", "ＭＳ ゴシック", "帳票印刷"},
      {"86", 86, 86, "GB2312", "宋体", "黑体", "Kestrelix"},
      {"886", 886, 886, "BIG5", "新細明體", "新細明體", "Kestrelix"},
      {"82", 82, 82, "EUC-KR", "Courier New", "FixedSys", nullptr},
      {"1", 1, 1, "ASCII", "Courier New", "FixedSys", "Kestrelix"},
      {"44", 44, 1, "ASCII", "Courier New", "FixedSys", "Kestrelix"},
      {"", 0, 1, "ASCII", "Courier New", "FixedSys", "Kestrelix"},
      // No check that the characters are digits: ':' is 0x3A, low bits 10.
      {"8:", 90, 1, "ASCII", "Courier New", "FixedSys", "Kestrelix"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.profile);
    setCountry(c.profile);
    MdCountryRecord record;
    std::memset(&record, 0xEE, sizeof record);
    MdwGetCountryInfo(&record);
    EXPECT_EQ(record.countryCode, c.copyCode);
    EXPECT_EQ(MdfGetCountryCode(), c.recordCode);
    EXPECT_EQ(convertText(record.printBoxTexts[MD_PRINTBOX_MINCHO_FACE], "UTF-8", c.encoding), c.minchoUtf8);
    EXPECT_EQ(convertText(record.gothicFace, "UTF-8", c.encoding), c.gothicUtf8);
    if (c.titleUtf8) {
      EXPECT_EQ(convertText(record.printBoxTexts[MD_PRINTBOX_TITLE], "UTF-8", c.encoding), c.titleUtf8);
    }
    for (unsigned i = 0; i < MD_STATUS_COUNT; ++i)
      EXPECT_EQ(record.statusLengths[i], std::strlen(record.statusTexts[i])) << i;
    for (unsigned i = 0; i < MD_PRINTBOX_COUNT; ++i)
      EXPECT_EQ(record.printBoxLengths[i], std::strlen(record.printBoxTexts[i])) << i;
    EXPECT_EQ(record.gothicFaceLength, std::strlen(record.gothicFace));
  }
}

TEST_F(CountryInfo, MissingProfileEntryGivesDefaultRecord) {
  ASSERT_TRUE(WriteProfileStringA("intl", "iCountry", nullptr));
  MdCountryRecord record;
  MdwGetCountryInfo(&record);
  EXPECT_EQ(record.countryCode, 0);
  EXPECT_EQ(MdfGetCountryCode(), 1);
  EXPECT_STREQ(record.statusTexts[MD_STATUS_BLANK], "  ");
  const BYTE lead = 0x82;
  EXPECT_EQ(MdwGetCharType(&lead), MD_CHAR_SINGLE);
}

TEST_F(CountryInfo, KoreanBytesStoredAsGiven) {
  setCountry("82");
  MdCountryRecord record;
  MdwGetCountryInfo(&record);
  EXPECT_EQ(std::string(record.printBoxTexts[MD_PRINTBOX_TITLE]), "\xC0\x45\xC7\xA5\xC0\xCE\xBC\x81\x45");
  EXPECT_EQ(std::string(record.printBoxTexts[MD_PRINTBOX_CANCEL]), "\xC3\x81\x45\xD2");
  EXPECT_EQ(convertText(record.statusTexts[MD_STATUS_PASTE], "UTF-8", "EUC-KR"), "붙여넣기");
}

// One byte at a time: a Shift-JIS trail byte in 0x40-0x7E or 0xA0-0xDF is a
// single byte of its own, one in 0x81-0x9F or 0xE0-0xFC looks like a lead.
// Unlike code page 932, 0xFD to 0xFF count as lead bytes.
TEST_F(CountryInfo, CharTypesByCountry) {
  struct Case {
    const char* profile;
    BYTE byte;
    int type;
  };
  const Case cases[] = {
      {"81", 0x82, 2}, {"81", 0xA0, 1}, {"81", 0x1F, 0},  {"81", 0x20, 1}, {"81", 0x80, 1}, {"81", 0x81, 2},
      {"81", 0x9F, 2}, {"81", 0xE0, 2}, {"81", 0xFC, 2},  {"81", 0xFD, 2}, {"81", 0xFF, 2}, {"81", 0x40, 1},
      {"81", 0x7E, 1}, {"81", 0xDF, 1}, {"82", 0xA1, 2},  {"82", 0xFE, 2}, {"82", 0xFF, 1}, {"82", 0xA0, 1},
      {"86", 0x80, 2}, {"86", 0x7F, 1}, {"886", 0xFF, 2}, {"44", 0x82, 1}, {"44", 0x00, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.profile) + " byte " + std::to_string(c.byte));
    setCountry(c.profile);
    MdwGetCountryInfo(nullptr);
    EXPECT_EQ(MdwGetCharType(&c.byte), c.type);
  }
  EXPECT_FALSE(IsDBCSLeadByteEx(932, 0xFD));
}

// A memory DC with a font of the face alias table selected.
class CharWidth : public ::testing::Test {
 protected:
  void SetUp() override {
    dc_ = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc_, nullptr);
  }
  void selectFont(int height, const char* faceUtf8) {
    font_ = CreateFontA(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0, 0, 0, cp932(faceUtf8).c_str());
    ASSERT_NE(font_, nullptr);
    old_ = SelectObject(dc_, font_);
  }
  void TearDown() override {
    if (font_) {
      SelectObject(dc_, old_);
      DeleteObject(font_);
    }
    DeleteDC(dc_);
  }
  int widthOf(UINT code) {
    INT width = -1;
    EXPECT_TRUE(GetCharWidth32W(dc_, code, code, &width));
    return width;
  }
  HDC dc_ = nullptr;
  HFONT font_ = nullptr;
  HGDIOBJ old_ = nullptr;
};

TEST_F(CharWidth, WidthsInAverageWidthUnits) {
  selectFont(40, "ＭＳ 明朝");
  TEXTMETRICW metrics;
  ASSERT_TRUE(GetTextMetricsW(dc_, &metrics));
  ASSERT_GT(metrics.tmAveCharWidth, 0);
  std::vector<BYTE> table(0x10000, 0xAA);
  MdwGetCharWidth(dc_, table.data());
  for (unsigned code = 0; code < 32; ++code) EXPECT_EQ(table[code], 0) << code;
  for (UINT code : {0x20u, 0x41u, 0x3000u, 0x3042u, 0x6F22u, 0xFF21u, 0xFFFFu})
    EXPECT_EQ(table[code], widthOf(code) / metrics.tmAveCharWidth) << code;
  EXPECT_GE(table[0x41], 1);
}

// At an em of one pixel the proportional Gothic face's average width rounds
// to 0 in FreeType's metrics: the table must stay as it was.
TEST_F(CharWidth, ZeroAverageWidthLeavesTableUntouched) {
  selectFont(-1, "ＭＳ Ｐゴシック");
  TEXTMETRICW metrics;
  ASSERT_TRUE(GetTextMetricsW(dc_, &metrics));
  ASSERT_EQ(metrics.tmAveCharWidth, 0);
  std::vector<BYTE> table(0x10000, 0xAA);
  MdwGetCharWidth(dc_, table.data());
  EXPECT_EQ(table[0], 0xAA);
  EXPECT_EQ(table[0x3042], 0xAA);
}

TEST(CharWidthWithoutDc, InvalidDcLeavesTableUntouched) {
  std::vector<BYTE> table(0x10000, 0xAA);
  MdwGetCharWidth(reinterpret_cast<HDC>(static_cast<uintptr_t>(0x1234)), table.data());
  EXPECT_EQ(table[0x41], 0xAA);
}

}  // namespace
