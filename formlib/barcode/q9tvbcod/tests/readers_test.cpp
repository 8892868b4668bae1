// Symbols drawn into a 600 dpi memory DC, saved as PNG and read back by two
// independent barcode readers.
#include <string>

#include "test_support.h"

namespace {

using namespace bcodtest;

// Draws linear barcodes from a table of cases and has zbarimg and ZXingReader decode the saved
// PNGs. A case holds the type, data and flags for the draw call and the exact answer expected of
// each reader, since the two word the same symbol differently. One parameterised suite covers
// single symbols, a second covers a main symbol with its add-on, and a last test checks the
// library's capability value. The case name becomes both the test name and the PNG name, so it
// must be unique across both suites and use only letters, digits and underscores.
struct ReaderCase {
  const char* name;
  DWORD type;
  const char* data;
  DWORD flags;
  const char* zbar;   // zbarimg's answer (one line a symbol)
  const char* zxing;  // ZXingReader's text
  const char* zbarOptions;
  const char* identifier;  // ZXingReader's symbology identifier, when it matters
};

void expectReadBack(const ReaderCase& c, const std::string& png) {
  EXPECT_EQ(zbar(png, c.zbarOptions), c.zbar);
  EXPECT_EQ(zxing(png), c.zxing);
  // An empty identifier skips this check; the Code 128 and GS1-128 cases use it to tell ]C0 from
  // ]C1, which the text alone would not show.
  if (*c.identifier) {
    EXPECT_EQ(zxingIdentifier(png), c.identifier);
  }
}

class ReadBack : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(ReadBack, BothReadersGiveTheData) {
  const ReaderCase& c = GetParam();
  Canvas canvas(2400, 700);
  // The rectangle leaves 150 white pixels on the left and right of the canvas, beyond what the
  // library itself leaves around the bars.
  RECT r{150, 100, 2250, 600};
  BarCodeParam p{};
  p.dwFlags = c.flags;
  short error = 0;
  ASSERT_TRUE(FBarCodeDraw(canvas.dc, &r, c.type, c.data, &p, &error)) << error;
  expectReadBack(c, savePng(canvas.dc, c.name));
}

// FNC1 is written as 0xF0 in the data.
#define FNC1 "\xF0"

// With BCF_ADD_CHECK the data lacks its check character and the answers contain it: Code 39 "ABC"
// has the values 10 + 11 + 12 = 33, which is X, so "ABCX" is read. Elsewhere the readers differ:
// zbarimg keeps the NW-7 start and stop letters and ZXingReader drops them, and an inner FNC1
// comes back as byte 0x1D from one and as "<GS>" from the other.
INSTANTIATE_TEST_SUITE_P(
    Symbols, ReadBack,
    ::testing::Values(
        ReaderCase{"ean13", 1, "4901234567894", 0, "4901234567894", "4901234567894", "", ""},
        ReaderCase{"ean13_add", 1, "490123456789", BCF_ADD_CHECK, "4901234567894", "4901234567894", "", ""},
        ReaderCase{"ean8", 1, "4512345", BCF_ADD_CHECK, "45123450", "45123450", "", ""},
        ReaderCase{"upca", BCT_UPCA, "03600029145", BCF_ADD_CHECK, "036000291452", "036000291452", "-Supca.enable", ""},
        ReaderCase{"upce", BCT_UPCE, "042100", BCF_ADD_CHECK, "00421001", "00421001", "-Supce.enable", ""},
        ReaderCase{"code39", BCT_CODE39, "ABC-123", BCF_START_STOP, "ABC-123", "ABC-123", "", ""},
        ReaderCase{"code39_check", BCT_CODE39, "ABC", BCF_START_STOP | BCF_ADD_CHECK, "ABCX", "ABCX", "", ""},
        ReaderCase{"code39_di", BCT_CODE39_DI, "1PA12345", 0, "1PA12345", "1PA12345", "", ""},
        ReaderCase{"code39_di_words", BCT_CODE39_DI_TEXT, "3N1 ABC def GHI", 0, "3N1 ABC  GHI", "3N1 ABC  GHI", "", ""},
        ReaderCase{"nw7", BCT_NW7, "A1234B", BCF_ADD_CHECK, "A12345B", "12345", "", ""},
        ReaderCase{"code128", BCT_CODE128, "AB12", BCF_ADD_CHECK, "AB12", "AB12", "", "]C0"},
        ReaderCase{"code128_mixed", BCT_CODE128, "Zun-1234567abc", BCF_ADD_CHECK, "Zun-1234567abc", "Zun-1234567abc",
                   "", ""},
        ReaderCase{"gs1_128", BCT_GS1_128, FNC1 "0104912345123459" FNC1 "10ABC", BCF_ADD_CHECK,
                   "0104912345123459\x1D"
                   "10ABC",
                   "0104912345123459<GS>10ABC", "", "]C1"},
        ReaderCase{"gs1_128_weight", BCT_GS1_128, FNC1 "3103000123", BCF_ADD_CHECK, "3103000123", "3103000123", "",
                   "]C1"},
        ReaderCase{"gs1_ai91", BCT_GS1_128_AI91, "9112345678901234567890123456789012345678901", BCF_ADD_CHECK,
                   "91123456789012345678901234567890123456789019", "91123456789012345678901234567890123456789019", "",
                   "]C1"},
        ReaderCase{"itf", BCT_ITF, "1234567", BCF_ADD_CHECK, "12345670", "12345670", "", ""},
        ReaderCase{"itf14", BCT_ITF14, "1456789012345", BCF_ADD_CHECK, "14567890123453", "14567890123453", "", ""},
        ReaderCase{"itf16", BCT_ITF16, "123456789012345", BCF_ADD_CHECK, "1234567890123452", "1234567890123452", "",
                   ""},
        ReaderCase{"itf6", BCT_ITF6, "12345", BCF_ADD_CHECK, "123457", "123457", "-Si25.min=6", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A main symbol and its add-on through FMultiBarCodeDraw: zbarimg reads the
// add-on as a symbol of its own, ZXingReader as "main addon".
class PairReadBack : public ::testing::TestWithParam<ReaderCase> {};

// The zbarimg lines are sorted, so a case must list its expected lines in sorted order, "12"
// before "4901234567894". For ZXingReader, grep keeps only lines equal to the expected text; if
// there is none, the result is empty and the comparison fails.
TEST_P(PairReadBack, BothReadersGiveMainAndAddOn) {
  const ReaderCase& c = GetParam();
  Canvas canvas(3000, 700);
  RECT r{150, 100, 2850, 600};
  MultiBarCodeParam p{};
  // Flags are set for the main symbol only; the rest of the parameter block stays zero.
  p.main.dwFlags = c.flags;
  short error = 0;
  ASSERT_TRUE(FMultiBarCodeDraw(canvas.dc, &r, c.type, c.data, &p, &error)) << error;
  const std::string png = savePng(canvas.dc, c.name);
  // zbarimg lists the symbols in no fixed order.
  EXPECT_EQ(run("zbarimg -q --raw " + std::string(c.zbarOptions) + " " + png + " | sort"), c.zbar);
  // ZXingReader also reports the main symbol alone.
  EXPECT_EQ(run("ZXingReader -1 -noscale " + png + " | sed -n 's/^[^ ]* [^ ]* \"\\(.*\\)\"$/\\1/p' | grep -Fx '" +
                c.zxing + "'"),
            c.zxing);
}

// Main and add-on digits are passed as one string and the library finds the border: 15 digits are
// 13 + 2 and 18 are 13 + 5. With BCF_ADD_CHECK the EAN-13 main part is one digit shorter, so 14
// digits are 12 + 2. For the ITF pair ZXingReader is expected to give the main symbol alone,
// without the "main addon" form.
INSTANTIATE_TEST_SUITE_P(
    Pairs, PairReadBack,
    ::testing::Values(ReaderCase{"ean13_addon2", BCT_EAN_ADDON_MAIN13, "490123456789412", 0, "12\n4901234567894",
                                 "4901234567894 12", "-Sean2.enable -Sean5.enable", ""},
                      ReaderCase{"ean13_addon5", BCT_EAN_ADDON_MAIN13, "490123456789452495", 0, "4901234567894\n52495",
                                 "4901234567894 52495", "-Sean2.enable -Sean5.enable", ""},
                      ReaderCase{"ean13_addon2_check", BCT_EAN_ADDON_MAIN13, "49012345678912", BCF_ADD_CHECK,
                                 "12\n4901234567894", "4901234567894 12", "-Sean2.enable -Sean5.enable", ""},
                      ReaderCase{"ean8_addon2", BCT_EAN_ADDON_MAIN8, "4512345007", BCF_ADD_CHECK, "07\n45123450",
                                 "45123450 07", "-Sean2.enable -Sean5.enable", ""},
                      ReaderCase{"upca_addon5", BCT_UPCA, "03600029145290000", 0, "036000291452\n90000",
                                 "036000291452 90000", "-Sean2.enable -Sean5.enable -Supca.enable", ""},
                      ReaderCase{"upce_addon2", BCT_UPCE, "04210005", BCF_ADD_CHECK, "00421001\n05", "00421001 05",
                                 "-Sean2.enable -Sean5.enable -Supce.enable", ""},
                      ReaderCase{"itf14_itf6", BCT_ITF14, "14567890123453123457", 0, "123457\n14567890123453",
                                 "14567890123453", "-Si25.min=6", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The whole 32-bit answer is compared, so a change in a single bit fails the test.
TEST(Interface, SupportedTypes) { EXPECT_EQ(FBarCodeGetFunc(), 0x033573BFu); }

}  // namespace
