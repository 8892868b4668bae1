// The stream library through its entries, bound by name: streams become
// PostScript files that ghostscript runs, with each page's paper and each
// run's text where the list and request put them; the start's and the
// entries' error codes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>

#include "stream_files.h"
#include "w32gdi/w32gdi.h"

namespace {

using namespace stream_test;

// Shift-JIS texts.
const std::string kKanji = "\x8a\xbf\x8e\x9a\x82\xcc\x8e\x8e\x8c\xb1";  // 漢字の試験
const char* kGothic = "\x83\x53\x83\x56\x83\x62\x83\x4e";                 // ゴシック
const char* kStandard = "\x95\x57\x8f\x80";                                // 標準

std::vector<BYTE> paperByCode(BYTE code, BYTE direction) {
  return TagList()
      .bytes(QK_PAGE_COPIES, {1, 0})
      .bytes(QK_PAGE_DIRECTION, {direction, 0, 0, 0})
      .bytes(QK_PAGE_PAPER, {code, 0, 0, 0})
      .bytes(QK_PAGE_DUPLEX, {1, 0, 0, 0})
      .finish();
}

std::vector<BYTE> paperBySize(WORD length, WORD width) {
  return TagList()
      .bytes(QK_PAGE_COPIES, {1, 0})
      .bytes(QK_PAGE_SIZE, {0, 0, BYTE(length), BYTE(length >> 8), BYTE(width), BYTE(width >> 8), 0, 0})
      .finish();
}

class StreamLibrary : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(library_.loaded());
    output_ = folder() + "/l2pg_test_" + std::to_string(getpid()) + "_" +
              testing::UnitTest::GetInstance()->current_test_info()->name() + ".ps";
    std::remove(output_.c_str());
  }
  void TearDown() override {
    std::remove(output_.c_str());
    std::remove((output_ + ".pdf").c_str());
  }

  QkHandle start(const char* codeSet = "2000", const std::string& output = "", LONG* error = nullptr) {
    QkLevelBlock level{7, 1440, 1440, 0, 0};
    QkCodeBlock code{10, 6, 1, {}, {}};
    std::memcpy(code.codeSet, codeSet, 4);
    const char* command = command_.c_str();
    const std::vector<BYTE> list = TagList()
                                       .text(QK_OPEN_PRINTER, printer_)
                                       .text(QK_OPEN_OUTPUT, output.empty() ? output_ : output)
                                       .add(QK_OPEN_COMMAND, &command, sizeof command)
                                       .finish();
    const QkHandle h = library_.entry<QkIntqkvFn>(kQkIntqkv)(&level, &code, list.data());
    if (error) *error = level.errorCode;
    return h;
  }
  LONG page(QkHandle h, const std::vector<BYTE>& list) {
    if (const LONG r = library_.entry<QkSetbwpFn>(kQkSetbwp)(h, list.data())) return r;
    QkColourTable colours{0, 32, {}};
    colours.rgb[9][0] = 200;
    return library_.entry<QkSetdtcFn>(kQkSetdtc)(h, &colours);
  }
  LONG text(QkHandle h, LONG x, LONG y, const std::string& codes, WORD size = 240, WORD pitch = 240) {
    const std::vector<BYTE> a = attributes(size, kStandard, kGothic, pitch);
    if (const LONG r = library_.entry<QkSettfatFn>(kQkSettfat)(h, a.data())) return r;
    const std::vector<BYTE> request = textRequest(x, y, codes);
    return library_.entry<QkPuttfFn>(kQkPuttf)(h, request.data());
  }
  LONG endPage(QkHandle h) { return library_.entry<QkChgpagFn>(kQkChgpag)(h); }
  LONG end(QkHandle h, LONG cancel = 0) { return library_.entry<QkTrmqkvFn>(kQkTrmqkv)(h, &cancel); }
  LONG error(QkHandle h) {
    LONG code = -1;
    library_.entry<QkGeterrFn>(kQkGeterr)(h, &code);
    return code;
  }
  std::string pdf() {
    const std::string out = output_ + ".pdf";
    const ToolOutput r = run("ps2pdf '" + output_ + "' '" + out + "'");
    EXPECT_EQ(r.status, 0) << r.text;
    return out;
  }

  Library library_;
  std::string output_;
  std::string command_ = "lp -s -c";
  std::string printer_;
};

TEST_F(StreamLibrary, EveryEntryIsBound) {
  for (int e = 0; e < kQkEntries; ++e) EXPECT_TRUE(library_.bound(QkEntry(e))) << kQkEntryNames[e];
}

TEST_F(StreamLibrary, PagesTakeThePaperAndDirectionOfTheirLists) {
  const QkHandle h = start();
  ASSERT_NE(h, 0);
  const struct {
    std::vector<BYTE> list;
    const char* size;  // pdfinfo's points
  } pages[] = {
      {paperByCode(4, 1), "595 x 842"},       // A4 portrait
      {paperByCode(3, 2), "1191 x 842"},      // A3 landscape
      {paperByCode(21, 5), "729 x 516"},      // B5, landscape as orientation 3
      {paperBySize(17404, 12472), "624 x 870"},  // 220 x 307 mm as it lies
  };
  for (const auto& p : pages) {
    ASSERT_EQ(page(h, p.list), 0);
    ASSERT_EQ(text(h, 1440, 1440, kKanji), 0);
    ASSERT_EQ(endPage(h), 0);
  }
  ASSERT_EQ(end(h), 0);
  ASSERT_TRUE(exists(output_));
  const ToolOutput gs = run("gs -q -dBATCH -dNOPAUSE -sDEVICE=nullpage '" + output_ + "'");
  EXPECT_EQ(gs.status, 0) << gs.text;
  const std::string converted = pdf();
  const ToolOutput info = run("pdfinfo -f 1 -l 4 '" + converted + "'");
  int n = 0;
  for (const auto& p : pages) {
    ++n;
    const std::string label = "Page    " + std::to_string(n) + " size:";
    const size_t at = info.text.find(label);
    ASSERT_NE(at, std::string::npos) << info.text;
    const std::string line = info.text.substr(at, info.text.find('\n', at) - at);
    double w = 0, hgt = 0;
    std::sscanf(line.c_str() + label.size(), "%lf x %lf", &w, &hgt);
    double ew = 0, eh = 0;
    std::sscanf(p.size, "%lf x %lf", &ew, &eh);
    EXPECT_NEAR(w, ew, 1.5) << line;
    EXPECT_NEAR(hgt, eh, 1.5) << line;
  }
}

// The text ghostscript extracts from the stream, in UTF-8.
std::string extracted(const std::string& ps) {
  return run("gs -q -dBATCH -dNOPAUSE -sDEVICE=txtwrite -sOutputFile=- '" + ps + "'").text;
}

TEST_F(StreamLibrary, TextComesBackFromShiftJisAndUcs2Records) {
  const QkHandle h = start();
  ASSERT_NE(h, 0);
  ASSERT_EQ(page(h, paperByCode(4, 1)), 0);
  ASSERT_EQ(text(h, 1440, 1440, kKanji), 0);
  ASSERT_EQ(text(h, 1440, 2880, "ABC-123", 240, 120), 0);
  ASSERT_EQ(endPage(h), 0);
  ASSERT_EQ(end(h), 0);
  const std::string sjis = extracted(output_);
  EXPECT_NE(sjis.find("漢字の試験"), std::string::npos) << sjis;
  EXPECT_NE(sjis.find("ABC-123"), std::string::npos) << sjis;

  // UCS-2, low byte first: U+4E00 and U+4EFF differ only in the low byte.
  const QkHandle u = start("4002");
  ASSERT_NE(u, 0);
  ASSERT_EQ(page(u, paperByCode(4, 1)), 0);
  ASSERT_EQ(text(u, 1440, 1440, std::string("\x00\x4e\xff\x4e\x00\x30\xff\x30", 8)), 0);  // 一 仿 　 ヿ
  ASSERT_EQ(text(u, 1440, 2880, std::string("A\0B\0", 4), 240, 120), 0);
  ASSERT_EQ(endPage(u), 0);
  ASSERT_EQ(end(u), 0);
  const std::string ucs2 = extracted(output_);
  EXPECT_NE(ucs2.find("一仿"), std::string::npos) << ucs2;
  EXPECT_NE(ucs2.find("ヿ"), std::string::npos) << ucs2;
  EXPECT_NE(ucs2.find("AB"), std::string::npos) << ucs2;
}

TEST_F(StreamLibrary, RunsStandWhereTheirBaselinePointIs) {
  const QkHandle h = start();
  ASSERT_NE(h, 0);
  ASSERT_EQ(page(h, paperByCode(4, 1)), 0);
  const struct {
    LONG x, y;
    const char* word;
  } runs[] = {{1440, 2000, "LEFT"}, {7200, 5000, "MIDDLE"}, {2880, 14400, "LOW"}};
  for (const auto& r : runs) ASSERT_EQ(text(h, r.x, r.y, r.word, 240, 120), 0);
  ASSERT_EQ(endPage(h), 0);
  ASSERT_EQ(end(h), 0);
  const std::string bbox = run("pdftotext -bbox '" + pdf() + "' -").text;
  for (const auto& r : runs) {
    const size_t at = bbox.find(std::string(">") + r.word + "<");
    ASSERT_NE(at, std::string::npos) << bbox;
    const size_t open = bbox.rfind("<word", at);
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    std::sscanf(bbox.c_str() + open, "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"", &xMin, &yMin, &xMax,
                &yMax);
    // x at the run's point; the baseline (y down, points) inside the
    // word's box near its bottom.
    EXPECT_NEAR(xMin, r.x / 20.0, 1.5) << r.word;
    const double baseline = r.y / 20.0;
    EXPECT_LT(yMin, baseline) << r.word;
    EXPECT_NEAR(yMax, baseline, 4) << r.word;
  }
}

TEST_F(StreamLibrary, ACancelledStreamLeavesNoFile) {
  const QkHandle h = start();
  ASSERT_NE(h, 0);
  ASSERT_EQ(page(h, paperByCode(4, 1)), 0);
  ASSERT_EQ(text(h, 1440, 1440, kKanji), 0);
  ASSERT_EQ(end(h, 1), 0);
  EXPECT_FALSE(exists(output_));
  const ToolOutput left = run("ls '" + folder() + "' | grep -c '" + output_.substr(folder().size() + 1) + "'");
  EXPECT_EQ(left.text, "0\n");
}

TEST_F(StreamLibrary, FailuresAnswerTheirCodes) {
  LONG startError = 0;
  EXPECT_EQ(start("2000", "/nonexistent-folder/x.ps", &startError), 0);
  EXPECT_EQ(startError, QK_ERROR_OUTPUT_FILE);
  EXPECT_EQ(start("1234", "", &startError), 0);
  EXPECT_EQ(startError, QK_ERROR_BAD_CALL);

  const QkHandle h = start();
  ASSERT_NE(h, 0);
  EXPECT_EQ(text(h, 0, 0, "A"), QK_ERROR_SEQUENCE);  // no page yet
  ASSERT_EQ(page(h, paperByCode(4, 1)), 0);
  EXPECT_EQ(page(h, paperByCode(4, 1)), QK_ERROR_SEQUENCE);
  EXPECT_EQ(text(h, 0, 0, "\x81\x20"), QK_ERROR_TEXT);  // a lead byte without its pair
  EXPECT_EQ(error(h), QK_ERROR_TEXT);
  EXPECT_EQ(text(h, 0, 0, "\x82"), QK_ERROR_TEXT);
  // The drawing entries are not carried out yet.
  EXPECT_EQ(library_.entry<LONG (*)(QkHandle)>(kQkSetolnc)(h), QK_ERROR_NOT_SUPPORTED);
  EXPECT_EQ(error(h), QK_ERROR_NOT_SUPPORTED);
  // An overlay that the overlay folder does not hold.
  ASSERT_EQ(endPage(h), 0);
  QkOverlayItem overlay{nullptr, 1, 0, "FORM01"};
  const std::vector<BYTE> withOverlay =
      TagList().bytes(QK_PAGE_COPIES, {1, 0}).add(QK_PAGE_OVERLAY, &overlay, sizeof overlay).finish();
  EXPECT_EQ(library_.entry<QkSetbwpFn>(kQkSetbwp)(h, withOverlay.data()), QK_ERROR_OVERLAY);
  EXPECT_EQ(error(h), QK_ERROR_OVERLAY);
  EXPECT_EQ(end(h), 0);
  EXPECT_EQ(error(h), 0);  // the ended stream's code stays readable
  EXPECT_EQ(end(h), QK_ERROR_BAD_CALL);
}

TEST_F(StreamLibrary, CapabilitiesComeFromTheSetting) {
  LONG capabilities = 0, a = -1, b = -1;
  ASSERT_EQ(library_.entry<QkInqqkvFn>(kQkInqqkv)(&capabilities, &a, &b), 0);
  EXPECT_EQ(capabilities, 0xBD);
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Orvane\\ZUN2000\\StreamLibrary", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const DWORD value = 0x21;
  RegSetValueExA(key, "Capabilities", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), 4);
  ASSERT_EQ(library_.entry<QkInqqkvFn>(kQkInqqkv)(&capabilities, &a, &b), 0);
  EXPECT_EQ(capabilities, 0x21);
  RegDeleteValueA(key, "Capabilities");
  RegCloseKey(key);
}

// A 24-bit BMP of one colour.
std::string bmp(int width, int height, BYTE grey) {
  const int stride = (width * 3 + 3) & ~3;
  const DWORD size = 54 + DWORD(stride * height);
  std::string b(size, '\0');
  auto put32 = [&](size_t at, DWORD v) { std::memcpy(&b[at], &v, 4); };
  b[0] = 'B', b[1] = 'M';
  put32(2, size), put32(10, 54), put32(14, 40), put32(18, DWORD(width)), put32(22, DWORD(height));
  b[26] = 1, b[28] = 24;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width * 3; ++x) b[54 + size_t(y * stride + x)] = char(grey);
  return b;
}

TEST_F(StreamLibrary, PicturesArePlacedInTheirBoxes) {
  const std::string picture = output_ + ".bmp";
  std::ofstream(picture, std::ios::binary) << bmp(40, 20, 0);
  const QkHandle h = start();
  ASSERT_NE(h, 0);
  ASSERT_EQ(page(h, paperByCode(4, 1)), 0);
  // Stretched into 2 x 1 inches at (1, 1) inch; kept in proportion and
  // centred in a 2 x 2 inch box at (1, 4) inches.
  QkMediaBlock stretched{5, 2, picture.c_str(), 1440, 1440, 2880, 1440, {1, 0, 1, 0, 0}, {}};
  QkMediaBlock kept{5, 2, picture.c_str(), 1440, 5760, 2880, 2880, {0, 1, 1, 1, 1}, {}};
  auto setmda = library_.entry<LONG (*)(QkHandle, const QkMediaBlock*)>(kQkSetmda);
  ASSERT_EQ(setmda(h, &stretched), 0);
  ASSERT_EQ(setmda(h, &kept), 0);
  QkMediaBlock missing = stretched;
  missing.path = "/nonexistent/picture.bmp";
  EXPECT_EQ(setmda(h, &missing), QK_ERROR_MEDIA);
  ASSERT_EQ(endPage(h), 0);
  ASSERT_EQ(end(h), 0);
  std::remove(picture.c_str());
  const std::string converted = pdf();
  const std::string list = run("pdfimages -list '" + converted + "'").text;
  EXPECT_NE(list.find("      40    20"), std::string::npos) << list;
  // Ink where each box's picture is, paper around it (at 72 dpi, a point a
  // pixel: the kept picture is 2 x 1 inches, centred down its box).
  const std::string pgm = output_ + ".pgm";
  run("gs -q -dBATCH -dNOPAUSE -sDEVICE=pgmraw -r72 -sOutputFile='" + pgm + "' '" + output_ + "'");
  const std::string raster = slurp(pgm);
  std::remove(pgm.c_str());
  const size_t data = raster.size() - 595 * 842;
  auto at = [&](int x, int y) { return BYTE(raster[data + size_t(y) * 595 + size_t(x)]); };
  EXPECT_LT(at(100, 90), 64);   // inside the stretched picture
  EXPECT_GT(at(100, 150), 192);  // below it
  EXPECT_LT(at(100, 360), 64);  // the kept one: 4.5 to 5.5 inches down
  EXPECT_GT(at(100, 300), 192);
  EXPECT_GT(at(100, 420), 192);
}

}  // namespace

// Dark pixels of the page's top left corner (at 72 dpi, side points) in
// the first page of a file as ghostscript renders it.
int darkInCorner(const std::string& file, const std::string& pgm, int side) {
  run("gs -q -dBATCH -dNOPAUSE -dFirstPage=1 -dLastPage=1 -sDEVICE=pgmraw -r72 -sOutputFile='" + pgm + "' '" + file +
      "'");
  const std::string raster = slurp(pgm);
  std::remove(pgm.c_str());
  if (raster.size() < 595 * 842) return -1;
  const size_t data = raster.size() - 595 * 842;
  int dark = 0;
  for (int y = 0; y < side; ++y)
    for (int x = 0; x < side; ++x) dark += BYTE(raster[data + size_t(y) * 595 + size_t(x)]) < 128;
  return dark;
}

TEST_F(StreamLibrary, PagesShowTheOverlayFileTheirListNames) {
  const std::string overlay = ZUN_TEST_SOURCE_DIR "/../../samples/forms/overlay/decode.ovl";
  const std::string notOverlay = output_ + ".bmp";
  std::ofstream(notOverlay, std::ios::binary) << bmp(4, 4, 0);
  auto withFile = [](const char* path) {
    return TagList().bytes(QK_PAGE_COPIES, {1, 0}).add(QK_PAGE_OVERLAY_FILE, &path, sizeof path).finish();
  };
  const QkHandle h = start();
  ASSERT_NE(h, 0);
  // Two pages show the overlay (the file carries it once), the third none.
  ASSERT_EQ(page(h, withFile(overlay.c_str())), 0);
  ASSERT_EQ(endPage(h), 0);
  ASSERT_EQ(page(h, withFile(overlay.c_str())), 0);
  ASSERT_EQ(endPage(h), 0);
  ASSERT_EQ(page(h, paperByCode(4, 1)), 0);
  ASSERT_EQ(endPage(h), 0);
  for (const char* path : {"/nonexistent/page.ovd", notOverlay.c_str()})
    EXPECT_EQ(library_.entry<QkSetbwpFn>(kQkSetbwp)(h, withFile(path).data()), QK_ERROR_OVERLAY) << path;
  ASSERT_EQ(end(h), 0);
  std::remove(notOverlay.c_str());
  // The overlay draws its circle, lines and boxes in the top left 3 inches.
  EXPECT_GT(darkInCorner(output_, output_ + ".pgm", 216), 1000);
  EXPECT_EQ(run("grep -c '^%%Page:' '" + output_ + "'").text, "3\n");
}

// The grey of a point (x, y down from the top left, in points) of each
// sheet as ghostscript renders the file at 72 dpi, sheets of width x height.
std::vector<BYTE> sheetPixels(const std::string& file, const std::string& pgm, int width, int height, int x, int y) {
  run("gs -q -dBATCH -dNOPAUSE -sDEVICE=pgmraw -r72 -sOutputFile='" + pgm + "%d' '" + file + "'");
  std::vector<BYTE> greys;
  for (int sheet = 1;; ++sheet) {
    const std::string name = pgm + std::to_string(sheet);
    const std::string raster = slurp(name);
    std::remove(name.c_str());
    if (raster.size() < size_t(width) * size_t(height)) break;
    greys.push_back(
        BYTE(raster[raster.size() - size_t(width) * size_t(height) + size_t(y) * size_t(width) + size_t(x)]));
  }
  return greys;
}

TEST_F(StreamLibrary, LayoutsPutTwoOrFourPagesOnASheet) {
  // Three A4 pages; the second inks its top left 2 inches, and bands
  // beyond its left and top edges that its cell cuts off. Two pages a sheet
  // share an A4 sheet turned, side by side; four share an A4 sheet, across
  // first or down first. (x, y) is the middle of where the second page's
  // ink lands, (px, py) a point of the first page's cell beside it that the
  // bands would reach.
  struct Case {
    BYTE a, b;
    int sheets, width, height, x, y, px, py;
  } cases[] = {
      {2, 0, 2, 842, 595, 421 + 50, 50, 421 - 25, 50},
      {4, 0, 1, 595, 842, 297 + 36, 36, 297 - 18, 36},
      {4, 1, 1, 595, 842, 36, 421 + 36, 36, 421 - 18},
  };
  const LONG square[] = {0, 0, 2880, 0, 2880, 2880, 0, 2880};
  const LONG leftBand[] = {-1440, 0, 0, 0, 0, 2880, -1440, 2880};
  const LONG topBand[] = {0, -1440, 2880, -1440, 2880, 0, 0, 0};
  const LONG corners = 4;
  for (const Case& c : cases) {
    const std::vector<BYTE> list = TagList()
                                       .bytes(QK_PAGE_COPIES, {1, 0})
                                       .bytes(QK_PAGE_PAPER, {4, 0, 0, 0})
                                       .bytes(QK_PAGE_LAYOUT, {c.a, 0, c.b, 0})
                                       .finish();
    const QkHandle h = start();
    ASSERT_NE(h, 0);
    for (int p = 0; p < 3; ++p) {
      ASSERT_EQ(page(h, list), 0);
      if (p == 1) {
        for (const LONG* points : {square, leftBand, topBand})
          ASSERT_EQ(library_.entry<QkPointsFn>(kQkPutplg)(h, &corners, points), 0);
      }
      ASSERT_EQ(endPage(h), 0);
    }
    ASSERT_EQ(end(h), 0);  // the last sheet, not full, is written too
    EXPECT_EQ(run("grep -c '^%%Page:' '" + output_ + "'").text, std::to_string(c.sheets) + "\n") << int(c.a);
    const std::vector<BYTE> greys = sheetPixels(output_, output_ + ".pgm", c.width, c.height, c.x, c.y);
    ASSERT_EQ(greys.size(), size_t(c.sheets)) << int(c.a);
    EXPECT_LT(greys[0], 64) << int(c.a) << "," << int(c.b);
    EXPECT_GT(sheetPixels(output_, output_ + ".pgm", c.width, c.height, c.px, c.py)[0], 192)
        << int(c.a) << "," << int(c.b);
    // The first sheet's bottom left corner is paper.
    EXPECT_GT(sheetPixels(output_, output_ + ".pgm", c.width, c.height, 20, c.height - 20)[0], 192);
  }
}

TEST_F(StreamLibrary, TiffPicturesGoThroughTheBitmapConverter) {
  // A 40 x 20 TIFF that ImageMagick makes (a colour gradient, 72 dpi)
  // placed at 1 inch in a 40 x 20 point box: at 72 dpi its pixels are the
  // page's, which ImageMagick's own conversion of the TIFF must match. A
  // GIF stays refused.
  const std::string tiff = output_ + ".tif", gif = output_ + ".gif", expected = output_ + ".expected.png";
  ASSERT_EQ(
      run("convert -size 40x20 gradient:'#c02040'-'#20a0e0' -depth 8 -density 72 -units PixelsPerInch '" + tiff + "'")
          .status,
      0);
  ASSERT_EQ(run("convert '" + tiff + "' '" + gif + "'").status, 0);
  ASSERT_EQ(run("convert '" + tiff + "' '" + expected + "'").status, 0);
  const QkHandle h = start();
  ASSERT_NE(h, 0);
  ASSERT_EQ(page(h, paperByCode(4, 1)), 0);
  auto setmda = library_.entry<LONG (*)(QkHandle, const QkMediaBlock*)>(kQkSetmda);
  QkMediaBlock placed{3, 2, tiff.c_str(), 1440, 1440, 800, 400, {1, 0, 0, 0, 0}, {}};
  EXPECT_EQ(setmda(h, &placed), 0);
  QkMediaBlock refused = placed;
  refused.path = gif.c_str();
  EXPECT_EQ(setmda(h, &refused), QK_ERROR_MEDIA);
  ASSERT_EQ(endPage(h), 0);
  ASSERT_EQ(end(h), 0);
  const std::string page = output_ + ".page.png", cut = output_ + ".cut.png";
  run("gs -q -dBATCH -dNOPAUSE -sDEVICE=png16m -r72 -sOutputFile='" + page + "' '" + output_ + "'");
  run("convert '" + page + "' -crop 40x20+72+72 +repage '" + cut + "'");
  const ToolOutput compared = run("compare -metric AE -fuzz 3% '" + cut + "' '" + expected + "' null: 2>&1");
  EXPECT_EQ(compared.text, "0") << compared.text;
  for (const std::string& f : {tiff, gif, expected, page, cut}) std::remove(f.c_str());
}

// Metafiles the layer records: black on the left half of their frame.
void recordEmf(const std::string& path) {
  const RECT frame{0, 0, 2000, 1000};  // 20 x 10 mm
  HDC dc = CreateEnhMetaFileA(nullptr, path.c_str(), &frame, nullptr);
  const double perMm = double(GetDeviceCaps(dc, HORZRES)) / GetDeviceCaps(dc, HORZSIZE);
  const RECT left{0, 0, LONG(10 * perMm), LONG(10 * perMm)};
  FillRect(dc, &left, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  DeleteEnhMetaFile(CloseEnhMetaFile(dc));
}
// A placeable WMF (bounds 200 x 100 units), as picture files carry them.
void recordWmf(const std::string& path) {
  HDC dc = CreateMetaFileA(nullptr);
  SelectObject(dc, GetStockObject(BLACK_BRUSH));
  SelectObject(dc, GetStockObject(NULL_PEN));
  Rectangle(dc, 0, 0, 101, 101);
  HMETAFILE wmf = CloseMetaFile(dc);
  std::string bytes(GetMetaFileBitsEx(wmf, 0, nullptr), '\0');
  GetMetaFileBitsEx(wmf, UINT(bytes.size()), bytes.data());
  DeleteMetaFile(wmf);
  WORD head[11] = {0xCDD7, 0x9AC6, 0, 0, 0, 200, 100, 1440, 0, 0, 0};
  for (int i = 0; i < 10; ++i) head[10] ^= head[i];
  std::ofstream(path, std::ios::binary) << std::string(reinterpret_cast<const char*>(head), sizeof head) << bytes;
}

TEST_F(StreamLibrary, MetafilePicturesArePlayedOntoThePage) {
  // Each metafile stretched over a 2 x 1 inch box at (1, 1) inch: ink on
  // the box's left half, paper on its right half.
  for (const bool enhanced : {true, false}) {
    const std::string metafile = output_ + (enhanced ? ".emf" : ".wmf");
    enhanced ? recordEmf(metafile) : recordWmf(metafile);
    const QkHandle h = start();
    ASSERT_NE(h, 0);
    ASSERT_EQ(page(h, paperByCode(4, 1)), 0);
    QkMediaBlock placed{WORD(enhanced ? 8 : 7), 2, metafile.c_str(), 1440, 1440, 2880, 1440, {1, 0, 0, 0, 0}, {}};
    EXPECT_EQ(library_.entry<LONG (*)(QkHandle, const QkMediaBlock*)>(kQkSetmda)(h, &placed), 0) << metafile;
    ASSERT_EQ(endPage(h), 0);
    ASSERT_EQ(end(h), 0);
    std::remove(metafile.c_str());
    EXPECT_LT(sheetPixels(output_, output_ + ".pgm", 595, 842, 72 + 36, 72 + 36)[0], 64) << metafile;
    EXPECT_GT(sheetPixels(output_, output_ + ".pgm", 595, 842, 72 + 108, 72 + 36)[0], 192) << metafile;
  }
}

// Kind 23, the Code 39 of data identifiers with its module sizes (words
// 21 and 22 in micrometres, the ratio of word 15), is as long as those
// sizes make it from its box's start, however narrow the box; data
// without an identifier is refused with 3501.
TEST_F(StreamLibrary, ModuleSizedCode39TakesItsOwnLength) {
  const QkHandle h = start();
  ASSERT_NE(h, 0);
  ASSERT_EQ(page(h, paperByCode(4, 1)), 0);
  auto locbb = library_.entry<QkLocbbFn>(kQkLocbb);
  const auto block = [](const std::string& data) {
    std::vector<BYTE> b(4 + data.size());
    const DWORD n = DWORD(data.size());
    std::memcpy(b.data(), &n, 4);
    std::memcpy(b.data() + 4, data.data(), data.size());
    return b;
  };
  WORD words[QK_BAR_WORDS] = {};
  words[1] = 1;  // no text
  words[14] = 0x0103;
  words[20] = words[21] = 250;
  const LONG kind = 23;
  const QkBarGeometry narrow{720, 720, 720, 720, 1, 0};  // half an inch across, the symbol about two
  EXPECT_EQ(locbb(h, &narrow, &kind, block("1PA12345").data(), words), 0);
  const QkBarGeometry below{720, 2160, 14400, 720, 1, 0};
  EXPECT_NE(locbb(h, &below, &kind, block("A12345").data(), words), 0);
  EXPECT_EQ(error(h), QK_ERROR_BARCODE_DATA);
  ASSERT_EQ(endPage(h), 0);
  ASSERT_EQ(end(h), 0);
  const std::string png = output_ + ".png";
  run("gs -q -dBATCH -dNOPAUSE -sDEVICE=pnggray -r600 -sOutputFile='" + png + "' '" + output_ + "'");
  const ToolOutput read = run("zbarimg -q '" + png + "' 2>/dev/null");
  EXPECT_NE(read.text.find("CODE-39:1PA12345\n"), std::string::npos) << read.text;
  std::remove(png.c_str());
}
