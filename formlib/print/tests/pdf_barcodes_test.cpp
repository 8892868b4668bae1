// Barcodes of the PDF back-end through mppdf070_wrrbcd: every kind drawn
// into a PDF as vector bars, rasterised by poppler and read back by zbarimg
// and ZXingReader; the data, attribute and ratio rules through a writer
// entry that keeps what it was given.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "device_commands.h"
#include "engine.h"
#include "pdf/pdf_backend.h"
#include "pdf_fixture.h"
#include "pdf_output.h"
#include "pdf_tools.h"
#include "tool_support.h"

namespace {

using namespace pdf_output;
using pdf_tools::shellQuoted;

// One symbol to draw. The fields with defaults come last, so a test can write {4, "ABC", 30000,
// 5000} and add options, add-on and QR percentage only where it needs them.
struct Symbol {
  BYTE kind;
  std::string data;
  LONG width, height;  // 1/100 point
  BYTE options = 0;
  std::string addOn = "";
  BYTE qrPercent = 0;
};

// Lays the symbol out as the record the back-end takes: a zero-filled header of 28 bytes with the
// data right behind it. The data length goes into bytes 10 and 11, low byte first, so 44
// characters give 44 and 0; it must fit 16 bits.
std::vector<BYTE> barcodeRecord(const Symbol& b) {
  std::vector<BYTE> r(28 + b.data.size(), 0);
  r[0] = b.kind;
  r[1] = b.options;
  // The header has room for five add-on characters, bytes 3 to 7. Byte 8 takes the length as
  // given, so an add-on must not be longer than five. For "12" bytes 3 and 4 hold the digits and
  // byte 8 holds 2.
  for (size_t i = 0; i < b.addOn.size() && i < 5; ++i) r[3 + i] = BYTE(b.addOn[i]);
  r[8] = BYTE(b.addOn.size());
  r[10] = BYTE(b.data.size());
  r[11] = BYTE(b.data.size() >> 8);
  // The record wants the height before the width, the reverse of the order in Symbol.
  putLe32(r.data() + 12, b.height);
  putLe32(r.data() + 16, b.width);
  r[20] = b.qrPercent;
  r[24] = 30;  // kind 11: ratio 3.0, 0.254 mm modules
  r[25] = 254;
  r[26] = 254;
  r[27] = 0x80;
  std::copy(b.data.begin(), b.data.end(), r.begin() + 28);
  return r;
}

class PdfBarcodes : public OutputFolder {
 protected:
  // Puts the current position at 3600, 36 points in from both edges, before each symbol, which is
  // the origin the area checks further down count on. The record is a temporary that lives until
  // the call returns. Gives back the entry's own result: 0 when drawn, -1 when refused.
  int draw(Output& o, const Symbol& b) {
    o.block->currentX = 3600;
    o.block->currentY = 3600;
    return mppdf070_wrrbcd(&o.s, &o.device, o.block, barcodeRecord(b).data());
  }
  // Rasterises page n, counted from 1, for the checks that measure bars themselves. With
  // -singlefile pdftoppm adds no page number to the name, so the result is found at prefix.pgm;
  // the number in the prefix keeps the pages of one test apart.
  gdi_test::Grey grey(const std::string& pdf, int n) {
    const std::string prefix = out("grey" + std::to_string(n));
    pdf_tools::run("pdftoppm -f " + std::to_string(n) + " -l " + std::to_string(n) + " -singlefile -r 600 -gray " +
                   shellQuoted(pdf) + " " + shellQuoted(prefix));
    return gdi_test::readPgm(prefix + ".pgm");
  }
  // Page n of a PDF as a 600 dpi grey PNG.
  std::string page(const std::string& pdf, int n) {
    const std::string prefix = out("page" + std::to_string(n));
    pdf_tools::run("pdftoppm -f " + std::to_string(n) + " -l " + std::to_string(n) + " -singlefile -r 600 -gray -png " +
                   shellQuoted(pdf) + " " + shellQuoted(prefix));
    return prefix + ".png";
  }
};

// POSTNET as its tall (T) and short (s) bars, left to right, read along
// the bottom row of the ink.
std::string bars(const gdi_test::Grey& g) {
  // Start values no pixel can have: on a page without ink bottom stays -1, the loop below does not
  // run and the result is empty.
  int bottom = -1, top = g.height;
  for (int y = 0; y < g.height; ++y) {
    for (int x = 0; x < g.width; ++x) {
      if (g.at(x, y) < 128) {
        bottom = std::max(bottom, y);
        top = std::min(top, y);
      }
    }
  }
  std::string out;
  for (int x = 0; bottom >= 0 && x < g.width; ++x) {
    // A bar starts where the bottom row changes from paper to ink; the further columns of the same
    // bar are skipped, so each bar gives one letter.
    if (g.at(x, bottom) >= 128 || (x > 0 && g.at(x - 1, bottom) < 128)) continue;
    int y = bottom;
    while (y > 0 && g.at(x + 1, y - 1) < 128) --y;
    // The climb runs one column inside the bar, away from its blurred left edge. A bar ending
    // within one pixel of the highest ink is tall, which allows for rounding in the raster.
    out += y <= top + 1 ? 'T' : 's';
  }
  return out;
}

// zint's dump rows as strings of module bits.
std::vector<std::string> zintRows(int symbology, const std::string& data) {
  // The data stands between single quotes in the shell command, so it must not hold one itself.
  std::istringstream dump(pdf_tools::run("zint --dump -b " + std::to_string(symbology) + " -d '" + data + "'").text);
  std::vector<std::string> rows;
  std::string line;
  while (std::getline(dump, line)) {
    std::istringstream bytes(line);
    std::string hex, bits;
    while (bytes >> hex) {
      const int v = std::stoi(hex, nullptr, 16);
      // Each hex digit gives four bits, highest first: "A5" becomes 10100101. A row's length is
      // therefore a multiple of four and can end in zeros that are no part of the symbol.
      for (int b = int(hex.size()) * 4 - 1; b >= 0; --b) bits += (v >> b) & 1 ? '1' : '0';
    }
    rows.push_back(bits);
  }
  return rows;
}

// zint's POSTNET pattern as tall and short bars.
std::string zintPostnet(const std::string& digits) {
  const std::vector<std::string> rows = zintRows(40, digits);
  std::string out;
  // The dump has two rows, the upper half above the lower. Every bar has ink in the lower row, and
  // ink above it as well makes it tall. With any other number of rows the result is empty and the
  // comparison in the test fails.
  for (size_t i = 0; rows.size() == 2 && i < rows[1].size(); ++i) {
    if (rows[1][i] == '1') out += rows[0][i] == '1' ? 'T' : 's';
  }
  return out;
}

// Several symbols on one page come out one to a line; sorting them makes the order fixed, so an
// EAN-13 with its add-on always reads "12", then "4901234567894". The options go in unquoted
// because the shell has to split them into words.
std::string zbar(const std::string& png, const std::string& options) {
  std::string text =
      pdf_tools::run("zbarimg -q --raw " + options + " " + shellQuoted(png) + " 2>/dev/null | sort").text;
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}
// The sed expression skips two fields separated by blanks and keeps what stands between the quotes
// after them. Lines of another shape give nothing, so a page that was not read yields an empty
// string.
std::string zxing(const std::string& png) {
  std::string text = pdf_tools::run("ZXingReader -1 -noscale " + shellQuoted(png) +
                                    " | sed -n 's/^[^ ]* [^ ]* \"\\(.*\\)\"$/\\1/p' | head -1")
                         .text;
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

// Puts each case on a page of its own and then reads the pages back in the same order. Many
// expected texts are longer than the data because the back-end adds the check digit: 490123456789
// has the weighted sum 24 + 3 * 34 = 126, so a 4 follows.
TEST_F(PdfBarcodes, EveryKindIsDrawnAsBarsThatReadersReadBack) {
  struct Case {
    Symbol symbol;
    const char* zbar;  // null: zbarimg does not read the symbology
    const char* zxing;
    const char* zbarOptions;
  };
  const std::string ai91 = "9112345678901234567890123456789012345678901 ";
  const Case cases[] = {
      {{1, "A1234B", 30000, 5000}, "A1234B", "1234", ""},
      {{2, "490123456789", 30000, 5000}, "4901234567894", "4901234567894", ""},
      {{3, "4512345", 20000, 5000}, "45123450", "45123450", ""},
      {{4, "ABC-123", 30000, 5000, 0x01}, "ABC-123", "ABC-123", ""},
      {{6, "1234567", 30000, 5000}, "12345670", "12345670", ""},
      {{7, "1456789012345", 36000, 6000}, "14567890123453", "14567890123453", ""},
      {{8, "123456789012345", 36000, 6000}, "1234567890123452", "1234567890123452", ""},
      {{9,
        "\xF0"
        "0104912345123459",
        36000, 5000},
       "0104912345123459",
       "0104912345123459",
       ""},
      {{10, ai91, 17008, 4000},
       "91123456789012345678901234567890123456789019",
       "91123456789012345678901234567890123456789019",
       ""},
      // Kind 11 is the Code 39 of data identifiers (here 1P).
      {{11, "1PABC", 30000, 5000}, "1PABC", "1PABC", ""},
      {{194, "03600029145", 30000, 6000}, "036000291452", "036000291452", "-Supca.enable"},
      {{195, "042100", 20000, 6000}, "00421001", "00421001", "-Supce.enable"},
      {{197, "490123456789", 36000, 6000, 0x80, "12"}, "12\n4901234567894", nullptr, "-Sean2.enable"},
      {{197, "490123456789", 36000, 6000}, "4901234567894", "4901234567894", ""},  // no add-on given
      {{198, "AB12", 30000, 5000}, "AB12", "AB12", ""},
      {{198, "Zun-1234567abc", 30000, 5000, 0x02}, "Zun-1234567abc", "Zun-1234567abc", ""},  // bars alone
      {{217, "HELLO 123", 10000, 10000, 0, "", 15}, "HELLO 123", "HELLO 123", ""},
      {{5, "123456", 30000, 5000}, nullptr, nullptr, ""},
  };
  Output o(module_, settings_, out("barcodes.pdf"));
  o.device.paperWidth = 45000;
  o.device.paperHeight = 15000;
  ASSERT_TRUE(o.open());
  for (const Case& c : cases) {
    ASSERT_EQ(o.page(), 0);
    // A refused symbol is reported without stopping the test: its page is still ended, so the page
    // numbers of the later cases keep matching.
    EXPECT_EQ(draw(o, c.symbol), 0) << int(c.symbol.kind) << " " << statusCode(o.s);
    ASSERT_EQ(o.endPage(), 0);
  }
  ASSERT_EQ(o.close(), 0);
  EXPECT_EQ(pdf_tools::run("qpdf --check " + shellQuoted(out("barcodes.pdf"))).status, 0);
  int n = 0;
  for (const Case& c : cases) {
    // The page number moves on for every case, also for one that neither reader takes. After the
    // loop n is the last page, so the industrial 2 of 5 case must stay last in the table.
    const std::string png = page(out("barcodes.pdf"), ++n);
    if (c.zbar) {
      EXPECT_EQ(zbar(png, c.zbarOptions), c.zbar) << "kind " << int(c.symbol.kind);
    }
    if (c.zxing) {
      EXPECT_EQ(zxing(png), c.zxing) << "kind " << int(c.symbol.kind);
    }
  }
  // Industrial 2 of 5, which neither reader takes: its bars are there.
  const gdi_test::Grey last = grey(out("barcodes.pdf"), n);
  EXPECT_FALSE(bars(last).empty());
}

// Checks the bars twice: their number by arithmetic and their heights against zint's pattern for
// the same digits.
TEST_F(PdfBarcodes, PostnetBarsEqualZints) {
  Output o(module_, settings_, out("postnet.pdf"));
  o.device.paperWidth = 45000;
  o.device.paperHeight = 15000;
  ASSERT_TRUE(o.open());
  const char* zips[] = {"12345", "123456789", "55555123401"};
  const BYTE kinds[] = {210, 211, 212};
  for (int i = 0; i < 3; ++i) {
    ASSERT_EQ(o.page(), 0);
    ASSERT_EQ(draw(o, {kinds[i], zips[i], 30000, 3000}), 0) << statusCode(o.s);
    ASSERT_EQ(o.endPage(), 0);
  }
  ASSERT_EQ(o.close(), 0);
  for (int i = 0; i < 3; ++i) {
    const std::string drawn = bars(grey(out("postnet.pdf"), i + 1));
    // Five bars a digit, so "12345" with its check digit and the two frame bars gives 5 * (5 + 1)
    // + 2 = 32.
    EXPECT_EQ(drawn.size(), 5 * (std::strlen(zips[i]) + 1) + 2);  // frame bars, digits, check digit
    EXPECT_EQ(drawn, zintPostnet(zips[i])) << zips[i];
  }
}

// The ink's box of a raster.
RECT inkBox(const gdi_test::Grey& g) {
  // An inverted box to start from. It stays inverted when there is no ink, so a loop from left to
  // right over it does nothing. The edges found are inclusive.
  RECT box{g.width, g.height, -1, -1};
  for (int y = 0; y < g.height; ++y) {
    for (int x = 0; x < g.width; ++x) {
      if (g.at(x, y) < 128) {
        box.left = std::min<LONG>(box.left, x), box.right = std::max<LONG>(box.right, x);
        box.top = std::min<LONG>(box.top, y), box.bottom = std::max<LONG>(box.bottom, y);
      }
    }
  }
  return box;
}

// Four-state bars left to right: F full, A ascender, D descender, T tracker.
std::string fourState(const gdi_test::Grey& g) {
  const RECT box = inkBox(g);
  // The middle row of the box meets every bar, trackers too, provided the symbol has both
  // ascenders and descenders; otherwise the box would not be centred on the trackers.
  const int middle = (box.top + box.bottom) / 2;
  std::string out;
  for (int x = box.left; x <= box.right; ++x) {
    if (g.at(x, middle) >= 128 || g.at(x - 1, middle) < 128) continue;
    // Heights are followed two pixels inside the bar, past its blurred edge, so a bar must be at
    // least three pixels wide.
    const int c = x + 2;
    int top = middle, bottom = middle;
    while (top > box.top && g.at(c, top - 1) < 128) --top;
    while (bottom < box.bottom && g.at(c, bottom + 1) < 128) ++bottom;
    const bool up = top <= box.top + 2, down = bottom >= box.bottom - 2;
    out += up && down ? 'F' : up ? 'A' : down ? 'D' : 'T';
  }
  return out;
}
// The same letters from zint's three rows: the middle row tells where a bar is, the upper and the
// lower row whether it reaches up or down. A dump without exactly three rows gives an empty
// string.
std::string zintFourState(const std::vector<std::string>& rows) {
  std::string out;
  for (size_t i = 0; rows.size() == 3 && i < rows[1].size(); ++i) {
    if (rows[1][i] != '1') continue;
    const bool up = rows[0][i] == '1', down = rows[2][i] == '1';
    out += up && down ? 'F' : up ? 'A' : down ? 'D' : 'T';
  }
  return out;
}

TEST_F(PdfBarcodes, PostalAndFimBarsEqualZints) {
  Output o(module_, settings_, out("fourstate.pdf"));
  o.device.paperWidth = 45000;
  o.device.paperHeight = 15000;
  ASSERT_TRUE(o.open());
  ASSERT_EQ(o.page(), 0);
  ASSERT_EQ(draw(o, {209, "9876543Z1-2-3", 40000, 6000}), 0) << statusCode(o.s);
  ASSERT_EQ(o.endPage(), 0);
  for (BYTE kind : {213, 214, 215}) {
    ASSERT_EQ(o.page(), 0);
    ASSERT_EQ(draw(o, {kind, "", 30000, 30000}), 0) << statusCode(o.s);
    ASSERT_EQ(o.endPage(), 0);
  }
  ASSERT_EQ(o.close(), 0);
  const std::string postal = fourState(grey(out("fourstate.pdf"), 1));
  // Twenty code characters and a check character of three bars each, with two bars at the start
  // and two at the end: 21 * 3 + 4 = 67.
  EXPECT_EQ(postal.size(), 67u);
  EXPECT_EQ(postal, zintFourState(zintRows(76, "9876543Z1-2-3")));
  // FIM: bars and gaps in modules of a bar's width, as zint's one row.
  const char* patterns[] = {"A", "B", "C"};
  for (int i = 0; i < 3; ++i) {
    // Page 1 holds the postal symbol, so the three FIM patterns are on pages 2 to 4.
    const gdi_test::Grey g = grey(out("fourstate.pdf"), i + 2);
    const RECT box = inkBox(g);
    const int row = (box.top + box.bottom) / 2;
    int width = 0;
    while (g.at(box.left + width, row) < 128) ++width;
    std::string modules;
    // The first bar's width serves as the module. Sampling at module centres keeps clear of the
    // edges, where a pixel could fall to either side.
    for (double x = box.left + width / 2.0; x <= box.right; x += width) modules += g.at(int(x), row) < 128 ? '1' : '0';
    std::string zint = zintRows(49, patterns[i])[0];
    // Sampling stops at the last ink, so the zeros behind zint's last bar have to go before the
    // two can be compared.
    zint.erase(zint.find_last_of('1') + 1);
    EXPECT_EQ(modules, zint) << "FIM " << patterns[i];
  }
}

TEST_F(PdfBarcodes, QrCodeModelOneReadsBack) {
  const char* modules = std::getenv("ZUN_NODE_MODULES");
  const std::string nodeModules =
      modules && *modules ? modules : std::string(ZUN_TEST_SOURCE_DIR) + "/../../.cache/node";
  // Resolving the package from inside that folder shows whether the reader script could load it. A
  // missing folder makes cd fail and skips the test in the same way.
  if (pdf_tools::run("cd " + shellQuoted(nodeModules) + " && node -e \"require.resolve('zxing-wasm/reader')\"")
          .status != 0) {
    GTEST_SKIP() << "zxing-wasm not found (scripts/setup installs it)";
  }
  Output o(module_, settings_, out("model1.pdf"));
  o.device.paperWidth = o.device.paperHeight = 20000;
  ASSERT_TRUE(o.open());
  ASSERT_EQ(o.page(), 0);
  ASSERT_EQ(draw(o, {216, "MODEL ONE 1", 10000, 10000, 0, "", 15}), 0) << statusCode(o.s);
  ASSERT_EQ(o.endPage(), 0);
  ASSERT_EQ(o.close(), 0);
  const std::string reader = std::string(ZUN_TEST_SOURCE_DIR) + "/../barcode/q9tvbcod/tests/qr/read_qr.mjs";
  // Node's error output is joined to the text so that a failure shows its cause, which is also why
  // the data is searched for and not compared whole.
  const std::string text =
      pdf_tools::run("node " + shellQuoted(reader) + " " + shellQuoted(page(out("model1.pdf"), 1)) + " " +
                     shellQuoted(nodeModules) + " 2>&1")
          .text;
  EXPECT_NE(text.find("MODEL ONE 1"), std::string::npos) << text;
}

// A writer entry that keeps the data and attributes of the last symbol.
struct Kept {
  std::string data;
  Graf2PdfBarcodeAttr attributes;
  double origin[2], end[2];
} kept;
// Stands in for the library's barcode entry and must keep its signature. It copies the data by
// length, reports success and puts nothing on the page.
int keepBarcode(Graf2PdfDoc*, const double origin[2], const double end[2], DWORD, const BYTE* data, LONG length,
                const Graf2PdfBarcodeAttr* a) {
  kept.data.assign(reinterpret_cast<const char*>(data), size_t(length));
  kept.attributes = *a;
  kept.origin[0] = origin[0], kept.origin[1] = origin[1], kept.end[0] = end[0], kept.end[1] = end[1];
  return 0;
}

// With the writer entry replaced, this checks what the back-end hands over, not what is drawn. The
// ratios set on the device last from one draw to the next, so the order of the steps matters.
TEST_F(PdfBarcodes, DataRatiosAndLevelsFollowTheRules) {
  Output o(module_, settings_, out("rules.pdf"));
  ASSERT_TRUE(o.open());
  ASSERT_EQ(o.page(), 0);
  o.pdf()->entries.barcode = keepBarcode;
  // Postal: capitals count twice, the data is cut where 20 would be passed.
  ASSERT_EQ(draw(o, {209, "ABCDEFGHIJKLMN   ", 30000, 3000}), 0) << statusCode(o.s);
  // Ten capitals at two each make 20; K would make it 22, so the data ends at J.
  EXPECT_EQ(kept.data, "ABCDEFGHIJ");
  ASSERT_EQ(draw(o, {209, "1000013-1-2A", 30000, 3000}), 0);
  // Eleven digits and hyphens and one capital count 13, so nothing is cut.
  EXPECT_EQ(kept.data, "1000013-1-2A");
  EXPECT_EQ(kept.attributes.value64, 9.0);
  EXPECT_EQ(draw(o, {209, "10000abc", 30000, 3000}), -1);
  EXPECT_EQ(statusCode(o.s), "47");
  EXPECT_EQ(location(o.s), 0x0EF1);
  // The 44-character form: a blank last character becomes the check digit.
  const std::string digits = "9112345678901234567890123456789012345678901";
  // The expected digit comes from python-stdnum, so it does not depend on the code under test. The
  // empty end keeps print from adding a newline, and a failed run is caught by the size check.
  const std::string check =
      pdf_tools::run("/usr/bin/python3 -c \"from stdnum import ean; print(ean.calc_check_digit('" + digits +
                     "'), end='')\"")
          .text;
  ASSERT_EQ(check.size(), 1u);
  ASSERT_EQ(draw(o, {10, digits + " ", 17008, 4000}), 0) << statusCode(o.s);
  EXPECT_EQ(kept.data, digits + check);
  // The same 43 digits without the blank are refused: the place of the check digit must be there.
  EXPECT_EQ(draw(o, {10, digits, 17008, 4000}), -1);
  EXPECT_EQ(statusCode(o.s), "47");
  EXPECT_EQ(location(o.s), 0x0EF1);
  // Ratios: both 0 give 3.0; narrow 0 with wide 3 is refused.
  ASSERT_EQ(draw(o, {4, "ABC", 30000, 5000}), 0);
  EXPECT_EQ(kept.attributes.ratio, 3.0);
  EXPECT_EQ(kept.attributes.flags, 0x200 | GRAF2PDF_BC_CHECK | GRAF2PDF_BC_GAP);
  o.device.pdf.narrowRatio = 2, o.device.pdf.wideRatio = 5;
  // Option 0x01 takes the check flag away and 0x02 adds the one for no text; 5 over 2 gives the
  // ratio 2.5.
  ASSERT_EQ(draw(o, {4, "ABC", 30000, 5000, 0x01 | 0x02}), 0);
  EXPECT_EQ(kept.attributes.ratio, 2.5);
  EXPECT_EQ(kept.attributes.flags, 0x200 | GRAF2PDF_BC_GAP | GRAF2PDF_BC_NO_TEXT);
  o.device.pdf.narrowRatio = 0, o.device.pdf.wideRatio = 3;
  EXPECT_EQ(draw(o, {4, "ABC", 30000, 5000}), -1);
  EXPECT_EQ(statusCode(o.s), "9K");
  EXPECT_EQ(location(o.s), 0x0EF0);
  // Back to both 0, so that the draws below do not meet the pair just refused.
  o.device.pdf.wideRatio = 0;
  // QR levels by percentage.
  ASSERT_EQ(draw(o, {217, "QR", 10000, 10000, 0, "", 15}), 0);
  EXPECT_EQ(kept.attributes.qrLevel, 1);
  ASSERT_EQ(draw(o, {217, "QR", 10000, 10000, 0, "", 14}), 0);
  EXPECT_EQ(kept.attributes.qrLevel, 0);
  ASSERT_EQ(draw(o, {217, "QR", 10000, 10000, 0, "", 30}), 0);
  EXPECT_EQ(kept.attributes.qrLevel, 3);
  // The area: from the current position, y flipped; a symbol of a fixed
  // size takes the library's extent.
  ASSERT_EQ(draw(o, {198, "AB", 30000, 5000}), 0);
  // 3600 hundredths are 36 points, and a width of 30000 puts the end at 36 + 300 = 336. Vertically
  // the page height of 841.88 less 36 is the origin, and less 36 + 50 = 86 the end.
  EXPECT_DOUBLE_EQ(kept.origin[0], 36.0);
  EXPECT_DOUBLE_EQ(kept.origin[1], 841.88 - 36.0);
  EXPECT_DOUBLE_EQ(kept.end[0], 336.0);
  EXPECT_DOUBLE_EQ(kept.end[1], 841.88 - 86.0);
  ASSERT_EQ(draw(o, {213, "", 30000, 30000}), 0);  // FIM: its own size, no data
  EXPECT_TRUE(kept.data.empty());
  // The height of 30000 asked for is not used: the symbol is 0.625 inch, 45 points, high. The
  // difference is negative because y runs upwards in the PDF.
  EXPECT_NEAR(kept.end[1] - kept.origin[1], -0.625 * 72, 0.5);
  // An unknown kind draws nothing.
  EXPECT_EQ(draw(o, {12, "1", 30000, 5000}), -1);
  EXPECT_EQ(statusCode(o.s), "47");
  // The code is the same 47 as for refused data; the location tells the two apart, 0x0EF0 here and
  // 0x0EF1 there.
  EXPECT_EQ(location(o.s), 0x0EF0);
  mpccm_StatusReset(&o.s);
  ASSERT_EQ(o.endPage(), 0);
  ASSERT_EQ(o.close(), 0);
}

}  // namespace
