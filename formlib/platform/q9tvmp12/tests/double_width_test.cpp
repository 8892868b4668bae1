// Double-width tables: table 2 judged by Python's East Asian Width data, the
// telling rows of table 1, user adjustments and per-face tables.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>

#include "outside_tools.h"
#include "q9tvmp12/q9tvmp12.h"

namespace {

class DoubleWidth : public ::testing::Test {
 protected:
  void SetUp() override {
    context_ = ExMpModOpen(&error_);
    ASSERT_NE(context_, nullptr);
  }
  void TearDown() override { ExMpModClose(context_); }
  // Asks the classifier rather than reading a table, so the context's current table decides. 0x22
  // means two bytes and double width; single-width characters come back as 0x12 or 0x32.
  bool wide(unsigned c) {
    const BYTE ucs2[2] = {static_cast<BYTE>(c), static_cast<BYTE>(c >> 8)};
    return ExMpStrCharType(context_, ucs2, 0, nullptr, EXMP_CODE_UCS2_LE) == 0x22;
  }
  // One bit per code point, highest bit first. U+3042 is in byte 0x608, as 0x3042 / 8, with
  // remainder 2 and therefore mask 0x20.
  static bool bit(const BYTE* table, unsigned c) { return (table[c / 8] & (0x80 >> (c % 8))) != 0; }
  static void setBit(BYTE* table, unsigned c, bool on) {
    if (on) {
      table[c / 8] |= static_cast<BYTE>(0x80 >> (c % 8));
    } else {
      table[c / 8] &= static_cast<BYTE>(~(0x80 >> (c % 8)));
    }
  }
  EXMPTBL* context_ = nullptr;
  DWORD error_ = 0;
};

TEST_F(DoubleWidth, CommonTableStartsAsTableOneAndModeTwoTakesTableTwo) {
  EXPECT_TRUE(wide(0x3042));
  EXPECT_FALSE(wide(0x00E9));
  EXPECT_FALSE(wide(0x007F));  // never double, whatever the table says
  // With no adjustments given, mode 2 replaces the common table by table 2, which turns U+00E9
  // from single to double.
  ExMpUniCharWidthComCrt(context_, nullptr, 2);
  EXPECT_TRUE(wide(0x00E9));  // East Asian Width A
  EXPECT_EQ(context_->widthTableMode, 2);
  ExMpUniCharWidthComCrt(context_, nullptr, 0);
  EXPECT_TRUE(wide(0x00E9));  // other modes keep the content
}

TEST_F(DoubleWidth, TableOneRows) {
  // The table is read directly here, so U+007F counts as set although the classifier never reports
  // it as double.
  const BYTE* t = context_->defaultWidthTable1;
  for (unsigned c : {0x7Fu, 0xA7u, 0xD7u, 0xF7u, 0x391u, 0x3C9u, 0x410u, 0x451u, 0x2010u, 0x2190u, 0x22F1u, 0x2500u,
                     0x3000u, 0x3042u, 0x30FEu, 0x4E00u, 0x9FA0u, 0xE000u, 0xF003u, 0xF8FFu, 0xFF01u, 0xFF5Eu})
    EXPECT_TRUE(bit(t, c)) << std::hex << c;
  // U+F001 and U+F002 are holes in a private use area that is otherwise sampled as double. Hangul,
  // here U+AC00, is single in this table but double in table 2.
  for (unsigned c : {0x41u, 0xE9u, 0x3A2u, 0x2028u, 0xAC00u, 0xF001u, 0xF002u, 0xFF61u, 0xFF9Fu, 0xFF60u})
    EXPECT_FALSE(bit(t, c)) << std::hex << c;
}

// Every code point of the basic plane against Python's unicodedata: W, F and
// A are double width, N, Na and H single, except the ranges the table takes
// whole (ideographs, Hangul syllables, private use).
TEST_F(DoubleWidth, TableTwoMatchesPythonsEastAsianWidth) {
  std::string bits(reinterpret_cast<const char*>(context_->defaultWidthTable2), EXMP_WIDTH_TABLE_SIZE);
  outside::spill(outside::scratchFolder() + "/table2.bin", bits);
  // Surrogates are counted but not judged, and code points that Python's data leaves unassigned
  // are not reported. The report holds the Unicode version, the number of set bits, the number of
  // mismatches and the first twenty of them.
  const std::string report = outside::python(R"(
import unicodedata
bits = open('table2.bin', 'rb').read()
whole = [(0x3400, 0x4DBF), (0x4E00, 0x9FFF), (0xF900, 0xFAFF), (0xAC00, 0xD7A3), (0xE000, 0xF8FF)]
wrong = []
count = 0
for c in range(0x10000):
    ours = bool(bits[c // 8] & (0x80 >> (c % 8)))
    count += ours
    if 0xD800 <= c <= 0xDFFF:
        continue
    expected = unicodedata.east_asian_width(chr(c)) in 'WFA' or any(a <= c <= b for a, b in whole)
    if c < 0x80 or 0xFF61 <= c <= 0xFF9F:
        expected = False
    if ours != expected and unicodedata.category(chr(c)) != 'Cn':
        wrong.append('%04X' % c)
print(unicodedata.unidata_version, count, len(wrong), ' '.join(wrong[:20]))
)");
  std::istringstream words(report);
  std::string version;
  // The -1 survives when the report cannot be read, so a failed script does not pass for zero
  // mismatches.
  int count = 0, wrong = -1;
  words >> version >> count >> wrong;
  EXPECT_EQ(wrong, 0) << report;
  // The five ranges taken whole amount to 45,668 code points, so this also demands over 3,300 set
  // bits beyond them.
  EXPECT_GT(count, 49000);
}

TEST_F(DoubleWidth, CommonEntryAdjustsTheCommonTable) {
  // Preset to a value other than 0, so the check below shows that the call writes its status.
  DWORD status = 9;
  auto* header = static_cast<ExMpUniInfoHeader*>(ExMpUniInfoTblCtl(0, nullptr, nullptr, &status));
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(status, 0u);
  // Operation 1 returns the mask of the common entry. Asking again must return the same entry, or
  // adjustments made earlier would be lost.
  auto* mask = static_cast<BYTE*>(ExMpUniInfoTblCtl(1, header, nullptr, &status));
  ASSERT_NE(mask, nullptr);
  EXPECT_EQ(ExMpUniInfoTblCtl(1, header, nullptr, &status), mask);
  setBit(mask, 0x3042, true);  // adjusted, value bit clear: single width
  setBit(mask, 0x00E9, true);
  // The mask says which code points are adjusted and the value bits say to what. U+00E9 has both
  // bits and becomes double, U+3042 has the mask bit alone and becomes single, and U+3044 has
  // neither and keeps its width from table 1.
  setBit(header->common->value, 0x00E9, true);
  ExMpUniCharWidthComCrt(context_, header, 1);
  EXPECT_FALSE(wide(0x3042));
  EXPECT_TRUE(wide(0x00E9));
  EXPECT_TRUE(wide(0x3044));
  ExMpUniInfoTblDel(header);
}

TEST_F(DoubleWidth, FaceTablesAndTheirChoice) {
  DWORD status = 0;
  auto* header = static_cast<ExMpUniInfoHeader*>(ExMpUniInfoTblCtl(0, nullptr, nullptr, &status));
  ASSERT_NE(header, nullptr);
  // Operation 2 finds the entry for a face name or adds one, and returns its mask.
  auto* gothic = static_cast<BYTE*>(ExMpUniInfoTblCtl(2, header, "Gothic", &status));
  auto* mincho = static_cast<BYTE*>(ExMpUniInfoTblCtl(2, header, "Mincho", &status));
  ASSERT_NE(gothic, nullptr);
  ASSERT_NE(mincho, nullptr);
  EXPECT_EQ(ExMpUniInfoTblCtl(2, header, "Gothic", &status), gothic);
  // Names are cut to 31 characters. The lookup must cut in the same way, or the second call would
  // add a fourth entry and the face count would not be 3.
  const std::string longName(40, 'L');
  void* longFace = ExMpUniInfoTblCtl(2, header, longName.c_str(), &status);
  EXPECT_EQ(ExMpUniInfoTblCtl(2, header, longName.c_str(), &status), longFace);
  EXPECT_EQ(std::string(header->firstFace->next->next->faceName), longName.substr(0, 31));
  EXPECT_EQ(header->faceCount, 3u);
  // Status 3 reports a wrong call, either an unknown operation or a missing header.
  EXPECT_EQ(ExMpUniInfoTblCtl(3, header, "Gothic", &status), nullptr);
  EXPECT_EQ(status, 3u);
  EXPECT_EQ(ExMpUniInfoTblCtl(2, nullptr, "Gothic", &status), nullptr);
  EXPECT_EQ(status, 3u);
  setBit(gothic, 0x3042, true);                        // Gothic: U+3042 single
  setBit(mincho, 0x00E9, true);                        // Mincho: U+00E9 double
  // Entries are linked in the order they were added, so the one after the first is Mincho.
  setBit(header->firstFace->next->value, 0x00E9, true);

  ASSERT_EQ(ExMpUniCharWidthFntCrt(context_, header, 1, &error_), 0);
  EXPECT_EQ(context_->tableCount, 3u);
  // The list is freed before any face is chosen, so the tables built in the context must not
  // depend on it.
  ExMpUniInfoTblDel(header);

  ExMpUniCharWidthUse(context_, "Gothic", EXMP_CODE_UCS2_LE);  // other kinds change nothing
  EXPECT_TRUE(wide(0x3042));
  ExMpUniCharWidthUse(context_, "Gothic", EXMP_CODE_UCS2_FACES);
  EXPECT_FALSE(wide(0x3042));
  // Mincho's adjustment must not show in Gothic's table.
  EXPECT_FALSE(wide(0x00E9));
  ExMpUniCharWidthUse(context_, "Mincho", EXMP_CODE_UCS2_FACES);
  EXPECT_TRUE(wide(0x3042));
  EXPECT_TRUE(wide(0x00E9));
  ExMpUniCharWidthUse(context_, "Unknown", EXMP_CODE_UCS2_FACES);
  EXPECT_EQ(context_->currentDoubleWidthTable, context_->commonDoubleWidthTable);
  // An index equal to the capacity lies just past the last slot and stands for no face table.
  EXPECT_EQ(context_->currentTableIndex, context_->tableCapacity);
  // Gothic is chosen first so that the return to the common table can be seen: U+3042 is single in
  // Gothic and double again afterwards.
  ExMpUniCharWidthUse(context_, "Gothic", EXMP_CODE_UCS2_FACES);
  ExMpUniCharWidthUse(context_, "", EXMP_CODE_UCS2_FACES);
  EXPECT_TRUE(wide(0x3042));
  EXPECT_EQ(ExMpUniSetDChpr(context_, reinterpret_cast<HDC>(0x1234)), reinterpret_cast<HDC>(0x1234));
}

TEST_F(DoubleWidth, AtMost256Faces) {
  DWORD status = 0;
  auto* header = static_cast<ExMpUniInfoHeader*>(ExMpUniInfoTblCtl(0, nullptr, nullptr, &status));
  ASSERT_NE(header, nullptr);
  for (int i = 0; i < EXMP_WIDTH_FACES; ++i)
    ASSERT_NE(ExMpUniInfoTblCtl(2, header, ("face" + std::to_string(i)).c_str(), &status), nullptr);
  // A full list is reported as status 2, distinct from the 3 of a wrong call.
  EXPECT_EQ(ExMpUniInfoTblCtl(2, header, "one more", &status), nullptr);
  EXPECT_EQ(status, 2u);
  // Registered, the table is freed with the context.
  ExMpUniInfoTblAdrSet(context_, header);
}

}  // namespace
