// Page control, bookmarks and images of the PDF back-end through its
// entries below the print API: page sizes by pdfinfo, scales read from the
// rendered page, outlines by qpdf's JSON, images by pdfimages.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine.h"
#include "overlay_bytes.h"
#include "pdf/pdf_backend.h"
#include "pdf_fixture.h"
#include "pdf_output.h"
#include "pdf_tools.h"
#include "tool_support.h"

namespace {

using namespace pdf_output;
using pdf_tools::shellQuoted;

// Draws pages through the PDF back-end and judges the finished file with outside tools, so the
// output must be closed before its pages can be checked. The usual course is to set the device
// fields, open the output, put each page between page() and endPage(), and end with finish().
// Paper, bookmark and overlay are taken up by page(), so they are set before it. Some overlay
// tests replace two entries of the writer library with functions that note their arguments in one
// global record, which is cleared before each of these tests.
class PdfPages : public OutputFolder {
 protected:
  // A failed close leaves only this function, not the test that called it; qpdf is then not run,
  // as the file may be incomplete.
  void finish(Output& o, const std::string& name) {
    ASSERT_EQ(o.close(), 0) << statusCode(o.s);
    EXPECT_EQ(pdf_tools::run("qpdf --check " + shellQuoted(out(name))).status, 0);
  }
  // An image file made by ImageMagick.
  std::string image(const std::string& name, const std::string& arguments) {
    const std::string path = out(name);
    EXPECT_EQ(pdf_tools::run("convert " + arguments + " " + shellQuoted(path)).status, 0);
    return path;
  }
};

// The leftmost and rightmost ink of a row, and the top and bottom ink of a
// column, in pixels.
std::pair<int, int> inkAcross(const gdi_test::Grey& g, int row) {
  // Grey below 128 counts as ink, and a row without ink gives (-1, -1). Only the outermost pixels
  // matter, so the hollow inside of a frame does no harm.
  int first = -1, last = -1;
  for (int x = 0; x < g.width; ++x) {
    if (g.at(x, row) < 128) {
      if (first < 0) first = x;
      last = x;
    }
  }
  return {first, last};
}
std::pair<int, int> inkDown(const gdi_test::Grey& g, int column) {
  int first = -1, last = -1;
  for (int y = 0; y < g.height; ++y) {
    if (g.at(column, y) < 128) {
      if (first < 0) first = y;
      last = y;
    }
  }
  return {first, last};
}

// A framed box from (100, 100) to (500, 700) points.
void frame(Output& o) {
  // In 1/100 point, as is the line width of 100. The scale test computes its expected edges from
  // the same 100, 500 and 700 points, so the two change together.
  BoxSpec b;
  b.left = b.top = 10000;
  b.right = 50000;
  b.bottom = 70000;
  b.line = {1, 100, 2};
  ASSERT_EQ(o.box(b), 0) << statusCode(o.s);
}

TEST_F(PdfPages, ScalesAndOffsetsMoveTheDrawingOnThePage) {
  struct Case {
    const char* name;
    BYTE orientation, mode;
    WORD percent;
    LONG offset;        // -1: none set
    double a, d, e, f;  // scales, and the translation in points
  };
  // In mode 0 the scale is the ratio of two paper lengths, each less 2834: for 70 per cent 56693 /
  // 81354 = 0.697 across and 81354 / 116221 = 0.700 down. Mode 1 uses the percentage itself, and
  // its offset of 2000 moves the drawing 20 points.
  const Case cases[] = {
      {"seventy.pdf", 1, 0, 70, 0, (59527.0 - 2834) / (84188 - 2834), (84188.0 - 2834) / (119055 - 2834), 0, 0},
      {"eighty.pdf", 1, 0, 80, 0, (59527.0 - 2834) / (72850 - 2834), (84188.0 - 2834) / (103181 - 2834), 0, 0},
      {"percent.pdf", 1, 1, 50, 2000, 0.5, 0.5, 20, -20},
      {"turned.pdf", 3, 0, 100, -1, 0.83, 0.715, 14.17, -14.17},
  };
  for (const Case& c : cases) {
    Output o(module_, settings_, out(c.name));
    o.device.paperCode = 4;
    o.device.orientationCode = c.orientation;
    o.device.pdf.scaling = 1;
    o.device.pdf.scaleMode = c.mode;
    o.device.pdf.scalePercent = c.percent;
    for (auto& pair : o.device.pdf.printOffsets) pair[0] = pair[1] = c.offset;
    ASSERT_TRUE(o.open());
    ASSERT_EQ(o.page(), 0);
    frame(o);
    ASSERT_EQ(o.endPage(), 0);
    finish(o, c.name);
    const double dpi = 288, unit = dpi / 72;
    const gdi_test::Grey g = gdi_test::rasterisePdf(out(c.name), int(dpi));
    ASSERT_GT(g.width, 0);
    // The page's drawing is scaled about its top left corner, then moved.
    const double left = 100 * c.a + c.e, right = 500 * c.a + c.e;
    // The translation f counts upwards and picture rows count downwards, so it is subtracted: -20
    // with a scale of 0.5 puts the top edge at 50 + 20 = 70 points.
    const double top = 100 * c.d - c.f, bottom = 700 * c.d - c.f;
    // A row through the middle of the box meets only its left and right sides, and a column only
    // its top and bottom.
    const auto [x0, x1] = inkAcross(g, int((top + bottom) / 2 * unit));
    const auto [y0, y1] = inkDown(g, int((left + right) / 2 * unit));
    EXPECT_NEAR((x0 + x1) / 2.0 / unit, (left + right) / 2, 0.6) << c.name;
    // Half of the outline lies outside each edge, so the ink is one scaled line width wider than
    // the box: 200 + 0.5 points at half scale.
    EXPECT_NEAR((x1 - x0) / unit, right - left + c.a, 0.5) << c.name;  // with the 1 point outline
    EXPECT_NEAR((y0 + y1) / 2.0 / unit, (top + bottom) / 2, 0.6) << c.name;
    EXPECT_NEAR((y1 - y0) / unit, bottom - top + c.d, 0.5) << c.name;
  }
  EXPECT_EQ(pdf_tools::pageSize(out("turned.pdf"), 1), "841.88 x 595.27");
}

TEST_F(PdfPages, EachPageTakesItsPaper) {
  Output o(module_, settings_, out("papers.pdf"));
  ASSERT_TRUE(o.open());
  // The output stays open while its device fields change, so each page must read them afresh. 128
  // mm is 128 / 25.4 * 72 = 362.83 points.
  const struct {
    BYTE code, orientation;
    LONG width, height;
    const char* size;
  } pages[] = {{22, 1, 0, 0, "362.83 x 515.9"},      // B6: 128 x 182 mm
               {21, 2, 0, 0, "728.5 x 515.9"},       // B5 landscape
               {0, 1, 0, 0, "595.27 x 841.88"},      // none: A4
               {33, 1, 30000, 40000, "300 x 400"}};  // a size given wins
  for (const auto& p : pages) {
    o.device.paperCode = p.code;
    o.device.orientationCode = p.orientation;
    o.device.paperWidth = p.width;
    o.device.paperHeight = p.height;
    ASSERT_EQ(o.page(), 0);
    ASSERT_EQ(o.endPage(), 0);
  }
  finish(o, "papers.pdf");
  for (int i = 0; i < 4; ++i) EXPECT_EQ(pdf_tools::pageSize(out("papers.pdf"), i + 1), pages[i].size) << i;
  // For code 0 both lengths are input as well as output, so they are set first.
  LONG w = 1000, h = 2000;
  ASSERT_TRUE(mppdf_papersize(1, 0, &w, &h));  // the user size: 2834 added each way
  EXPECT_EQ(w, 3834);
  EXPECT_EQ(h, 4834);
  EXPECT_FALSE(mppdf_papersize(1, 99, &w, &h));
}

// The bookmark of the next page.
void bookmark(DITBL& d, const std::u16string& title, char style, char destination, WORD zoom = 0) {
  // A second call before the page raises the count to 2 but overwrites the first title; the last
  // case of the bookmark test relies on this.
  MpBookmarkBlock& b = d.bookmark;
  b.pending = 1;
  ++b.count;
  b.codes[0] = BYTE(style);
  b.codes[1] = BYTE(destination);
  b.words[0] = zoom;
  // The length counts bytes: four UTF-16 units, high byte first, give 8.
  b.titleLength = WORD(title.size() * 2);
  for (size_t i = 0; i < title.size(); ++i) {
    b.title[2 * i] = BYTE(title[i] >> 8);
    b.title[2 * i + 1] = BYTE(title[i]);
  }
}

// qpdf's outline entries as title and page, in order.
std::vector<std::pair<std::string, int>> outlines(const std::string& file) {
  const std::string json = pdf_tools::run("qpdf --json --json-key=outlines " + shellQuoted(file)).text;
  std::vector<std::pair<std::string, int>> out;
  for (size_t at = json.find("\"title\": \""); at != std::string::npos; at = json.find("\"title\": \"", at + 1)) {
    // The searched text is 10 characters long, so this is the title's first one. The title ends at
    // the next quote, so test titles must not hold a quote.
    const size_t start = at + 10;
    const std::string title = json.substr(start, json.find('"', start) - start);
    const size_t page = json.rfind("\"destpageposfrom1\": ", at);
    const size_t pageAfter = json.find("\"destpageposfrom1\": ", at);
    // The page field comes before or after the title within the entry.
    const size_t entryStart = json.rfind('{', at);
    // A page field found before the title counts only if it lies after the entry's opening brace;
    // otherwise it belongs to an earlier entry and the next one is used.
    const size_t use = page != std::string::npos && page > entryStart ? page : pageAfter;
    out.emplace_back(title, use == std::string::npos ? -1 : std::stoi(json.substr(use + 20)));
  }
  return out;
}

TEST_F(PdfPages, BookmarksGiveTheirTitlesAndPages) {
  Output o(module_, settings_, out("marks.pdf"));
  ASSERT_TRUE(o.open());
  bookmark(o.device, u"請求書", 'B', 'Z', 150);
  ASSERT_EQ(o.page(), 0);
  // page() uses the bookmark up, so the next page does not repeat it.
  EXPECT_EQ(o.device.bookmark.count, 0);
  EXPECT_EQ(o.device.bookmark.pending, 0);
  ASSERT_EQ(o.endPage(), 0);
  ASSERT_EQ(o.page(), 0);  // no bookmark
  ASSERT_EQ(o.endPage(), 0);
  bookmark(o.device, u"明細 2", 'I', 'A');
  ASSERT_EQ(o.page(), 0);
  ASSERT_EQ(o.endPage(), 0);
  o.device.bookmark.pending = 1;  // pending with count 0: ignored
  ASSERT_EQ(o.page(), 0);
  ASSERT_EQ(o.endPage(), 0);
  bookmark(o.device, u"一", 0, 'H');
  bookmark(o.device, u"二", 0, 'H');  // two for one page
  EXPECT_EQ(o.page(), -1);
  EXPECT_EQ(statusCode(o.s), "9S");
  EXPECT_EQ(location(o.s), 0x3EB0);
  o.endPage();
  finish(o, "marks.pdf");
  const auto marks = outlines(out("marks.pdf"));
  // Page 2 had no mark, page 4 a count of 0, and page 5 failed, which leaves the marks of pages 1
  // and 3.
  ASSERT_EQ(marks.size(), 2u) << pdf_tools::run("qpdf --json --json-key=outlines " + out("marks.pdf")).text;
  EXPECT_EQ(marks[0], std::make_pair(utf8(u"請求書"), 1));
  EXPECT_EQ(marks[1], std::make_pair(utf8(u"明細 2"), 3));
}

// pdfimages -list rows: width, height, x-ppi, y-ppi, encoding and whether
// the next row is the image's soft mask.
struct ImageRow {
  int width, height, xPpi, yPpi;
  std::string type, encoding;
};
std::vector<ImageRow> imageList(const std::string& file) {
  std::istringstream lines(pdf_tools::run("pdfimages -list " + shellQuoted(file)).text);
  std::string line;
  std::getline(lines, line);
  std::getline(lines, line);
  std::vector<ImageRow> out;
  while (std::getline(lines, line)) {
    std::istringstream f(line);
    std::string page, num, type, color, comp, bpc, enc, interp, object, id;
    ImageRow r{};
    f >> page >> num >> r.type >> r.width >> r.height >> color >> comp >> bpc >> r.encoding >> interp >> object >> id >>
        r.xPpi >> r.yPpi;
    out.push_back(r);
  }
  return out;
}

TEST_F(PdfPages, ImagesComeAtTheResolutionTheRulesGive) {
  const std::string bmp = image("red.bmp", "-size 60x30 xc:red -type TrueColor");
  const std::string jpeg = image("blue.jpg", "-size 48x24 xc:blue");
  const std::string png = image("green.png", "-size 30x60 xc:green");
  const std::string tiff = image("grey.tif", "-size 40x20 xc:gray -units PixelsPerInch -density 150");
  struct Case {
    const std::string* file;
    int kind;
    BYTE mode;
    WORD dpi;
    int options;
    int ppi;
  };
  // A resolution of 0xFFFF or 35 falls back to 72, while 150 is used as it is. The PNG and TIFF
  // cases ask for 600, but bit 0x40 overrides it.
  const Case cases[] = {
      {&bmp, 10, 2, 150, 4, 150},  // at its size: the output's resolution
      {&bmp, 10, 2, 0xFFFF, 4, 72},   {&bmp, 10, 2, 35, 4, 72},
      {&jpeg, 12, 0, 300, 0x14, 300},  // draw option 0x10 asks for the resolution too
      {&png, 15, 2, 600, 0x44, 72},    // 0x40: the file's own (none given: 72)
      {&tiff, 6, 2, 600, 0x44, 150},   // through the bitmap converter, at the file's own
  };
  Output o(module_, settings_, out("images.pdf"));
  ASSERT_TRUE(o.open());
  ASSERT_EQ(o.page(), 0);
  LONG y = 1000;
  for (const Case& c : cases) {
    o.device.pdf.resolutionMode = c.mode;
    o.device.pdf.imageResolution[0] = o.device.pdf.imageResolution[1] = c.dpi;
    PdfMediaArea* media = mppdf_vdget(&o.s, &o.device, o.block, c.kind);
    ASSERT_NE(media, nullptr) << c.kind;
    mppdf_setmedia(media, c.file->c_str());
    // The pictures stand 11000 apart and are 10000 high, so they do not overlap; the seventh
    // starts at 1000 + 6 * 11000 = 67000.
    const RECT r{1000, y, 40000, y + 10000};
    ASSERT_EQ(mppdf_vdwrt(&o.s, &o.device, o.block, media, &r, c.options), 0) << statusCode(o.s);
    y += 11000;
  }
  // The transparent colour: a soft mask beside the bitmap.
  o.pdf()->transparency = 1;
  // Set only now, so the six pictures above come without a mask.
  o.pdf()->transparentColour[0] = 255;
  PdfMediaArea* media = mppdf_vdget(&o.s, &o.device, o.block, 10);
  mppdf_setmedia(media, bmp.c_str());
  const RECT r{1000, y, 40000, y + 10000};
  ASSERT_EQ(mppdf_vdwrt(&o.s, &o.device, o.block, media, &r, 0), 0);
  // A file that is no image: "42".
  mppdf_setmedia(media, settings_.c_str());
  EXPECT_EQ(mppdf_vdwrt(&o.s, &o.device, o.block, media, &r, 0), -1);
  EXPECT_EQ(statusCode(o.s), "42");
  mpccm_StatusReset(&o.s);
  ASSERT_EQ(o.endPage(), 0);
  finish(o, "images.pdf");

  const std::vector<ImageRow> rows = imageList(out("images.pdf"));
  // Six pictures, then the masked bitmap as two rows; the refused file adds none.
  ASSERT_EQ(rows.size(), 8u);
  const int sizes[][2] = {{60, 30}, {60, 30}, {60, 30}, {48, 24}, {30, 60}, {40, 20}};
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(rows[i].type, "image") << i;
    EXPECT_EQ(rows[i].width, sizes[i][0]) << i;
    EXPECT_EQ(rows[i].height, sizes[i][1]) << i;
    EXPECT_EQ(rows[i].xPpi, cases[i].ppi) << i;
    EXPECT_EQ(rows[i].yPpi, cases[i].ppi) << i;
  }
  EXPECT_EQ(rows[3].encoding, "jpeg");
  EXPECT_EQ(rows[6].type, "image");
  EXPECT_EQ(rows[7].type, "smask");
}

TEST_F(PdfPages, ImageKindsFollowTheLibraryVersion) {
  Output o(module_, settings_, out("kinds.pdf"));
  ASSERT_TRUE(o.open());
  // The pairs stand on both sides of a limit: kind 15 is refused at 7009 and taken at 7010.
  // Version 0 still takes bitmaps.
  const struct {
    int version, kind;
    bool taken;
  } cases[] = {{7009, 15, false}, {7010, 15, true}, {6009, 12, false},
               {6010, 6, true},   {0, 10, true},    {8010, 13, false}};
  for (const auto& c : cases) {
    o.pdf()->version = c.version;
    EXPECT_EQ(mppdf_vdget(&o.s, &o.device, o.block, c.kind) != nullptr, c.taken) << c.version << " " << c.kind;
  }
  // The ending decides, in upper or lower case; a name without one takes the kind from the second
  // argument, and an unknown ending gives -1.
  EXPECT_EQ(mppdf_mediakind("a/b/FORM.Png", nullptr), 15);
  EXPECT_EQ(mppdf_mediakind("a\\b.jpe", nullptr), 12);
  EXPECT_EQ(mppdf_mediakind("page", "bmp"), 10);
  EXPECT_EQ(mppdf_mediakind("page.ovl", nullptr), -1);
  o.close();
}

TEST_F(PdfPages, BackgroundImagesAreDrawnUnlessThePageIsTurned) {
  const std::string bmp = image("back.bmp", "-size 40x40 xc:gray -type TrueColor");
  Output o(module_, settings_, out("back.pdf"));
  // The device keeps only the pointer, so the string must live as long as the pages are being
  // made.
  o.device.pdf.backgroundPattern = bmp.c_str();
  ASSERT_TRUE(o.open());
  for (BYTE orientation : {1, 3, 2}) {
    o.device.orientationCode = orientation;
    ASSERT_EQ(o.page(), 0) << statusCode(o.s);
    ASSERT_EQ(o.endPage(), 0);
  }
  // A background that cannot be found fails the page, unless the output
  // goes on after errors, keeping the first status.
  o.device.pdf.backgroundPattern = "absent.bmp";
  o.device.orientationCode = 1;
  EXPECT_EQ(o.page(), -1);
  EXPECT_EQ(statusCode(o.s), "91");
  EXPECT_EQ(location(o.s), 0x12A8);
  o.endPage();
  mpccm_StatusReset(&o.s);
  o.device.pdf.continueOnError = 1;
  EXPECT_EQ(o.page(), 0);
  EXPECT_EQ(o.device.pdf.savedStatus, pdfStatus("91", 0x12A8));
  o.endPage();
  finish(o, "back.pdf");
  const std::string list = pdf_tools::run("pdfimages -list " + shellQuoted(out("back.pdf"))).text;
  std::vector<int> pages;
  std::istringstream lines(list);
  std::string line;
  std::getline(lines, line);
  std::getline(lines, line);
  while (std::getline(lines, line)) pages.push_back(std::stoi(line));
  // Page 2 had orientation 3, and pages 4 and 5 had no file to draw.
  EXPECT_EQ(pages, (std::vector<int>{1, 3})) << list;
}

}  // namespace

namespace {

// Writer entries that keep the overlays they were given.
struct OverlayCalls {
  std::vector<std::string> registered;
  std::vector<LONG> placed;
  std::vector<double> placedY;
  // What keepOverlay answers; a test sets an error here to make a registration fail.
  int result = 0;
} overlayCalls;
int keepOverlay(Graf2PdfDoc*, const char* file, LONG number, double* width, double* height) {
  // Noted before the result is returned, so a refused file is in the list as well. The height
  // differs by number, 701 for overlay 1, which shows in the placement.
  overlayCalls.registered.push_back(file);
  *width = 500;
  *height = 700 + number;
  return overlayCalls.result;
}
int keepPlacement(Graf2PdfDoc*, LONG number, const double matrix[6]) {
  overlayCalls.placed.push_back(number);
  // Element 5 of a PDF matrix is the vertical shift.
  overlayCalls.placedY.push_back(matrix[5]);
  return 0;
}

// The writer entries are plain functions without access to a fixture, hence the global record; it
// would otherwise carry calls from one test into the next.
class PdfOverlays : public PdfPages {
 protected:
  void SetUp() override {
    PdfPages::SetUp();
    overlayCalls = OverlayCalls{};
  }
  // An overlay file of the folder, and a page that uses it.
  void overlayFile(const std::string& name) { std::ofstream(out(name)) << "overlay " << name; }
  // Registration comes first, since page() places the overlay it made current. If it fails, no
  // page is started. The result of endPage() is dropped.
  int pageWith(Output& o, const std::string& name) {
    PdfOverlayControl* c = o.pdf()->overlayControl;
    c->present = 1;
    std::snprintf(c->file, sizeof c->file, "%s", name.c_str());
    if (mppdf_regovl(&o.s, &o.device, o.block) != 0) return -1;
    const int result = o.page();
    o.endPage();
    return result;
  }
  // Needs an open output, as the entries lie in the block that open() returns.
  void fakeEntries(Output& o) {
    o.pdf()->entries.registerOverlay = keepOverlay;
    o.pdf()->entries.placeOverlay = keepPlacement;
  }
};

TEST_F(PdfOverlays, AnOverlayIsRegisteredOnceAndPlacedOnEveryPage) {
  overlayFile("form.ovl");
  Output o(module_, settings_, out("same.pdf"));
  o.device.pdf.overlayFolder = folder_.c_str();
  o.device.paperCode = 4;
  ASSERT_TRUE(o.open());
  fakeEntries(o);
  for (int page = 0; page < 3; ++page) ASSERT_EQ(pageWith(o, "form.ovl"), 0) << statusCode(o.s);
  ASSERT_EQ(overlayCalls.registered.size(), 1u);
  EXPECT_NE(overlayCalls.registered[0].find("form.ovl"), std::string::npos);
  EXPECT_EQ(overlayCalls.placed, (std::vector<LONG>{1, 1, 1}));
  // Its top edge on the page's: the page height less the overlay's.
  EXPECT_NEAR(overlayCalls.placedY[0], 841.88 - 701, 1e-9);
  finish(o, "same.pdf");
}

TEST_F(PdfOverlays, FiftyOneOverlaysGrowTheTableOnceAndKeepTheirNumbers) {
  Output o(module_, settings_, out("many.pdf"));
  o.device.pdf.overlayFolder = folder_.c_str();
  ASSERT_TRUE(o.open());
  fakeEntries(o);
  // The table holds 50 overlays at first; the 51st doubles it, and the numbers given earlier must
  // survive the growth.
  for (int i = 1; i <= 51; ++i) {
    const std::string name = "f" + std::to_string(i) + ".ovl";
    overlayFile(name);
    ASSERT_EQ(pageWith(o, name), 0) << i;
    EXPECT_EQ(o.pdf()->overlayCapacity, i <= 50 ? 50u : 100u);
  }
  // Already in the table, so it is placed as number 7 again and not registered a 52nd time.
  ASSERT_EQ(pageWith(o, "f7.ovl"), 0);
  EXPECT_EQ(overlayCalls.registered.size(), 51u);
  EXPECT_EQ(overlayCalls.placed.back(), 7);
  EXPECT_EQ(overlayCalls.placed[50], 51);
  // A registration that fails leaves the table as it was.
  overlayFile("bad.ovl");
  std::snprintf(o.pdf()->overlayControl->file, 1040, "%s", "bad.ovl");
  overlayCalls.result = GRAF2PDF_FILE_ERROR;
  // The writer refuses the file here, which gives location 0x0EF2; a file that cannot be found
  // gives 0x0EF0 below.
  EXPECT_EQ(mppdf_regovl(&o.s, &o.device, o.block), -1);
  EXPECT_EQ(statusCode(o.s), "91");
  EXPECT_EQ(location(o.s), 0x0EF2);
  EXPECT_EQ(o.pdf()->overlayCount, 51u);
  EXPECT_EQ(o.pdf()->currentOverlay, 0u);
  mpccm_StatusReset(&o.s);
  // A file that is not there.
  overlayCalls.result = 0;
  o.pdf()->overlayControl->present = 1;
  std::snprintf(o.pdf()->overlayControl->file, 1040, "%s", "absent.ovl");
  EXPECT_EQ(mppdf_regovl(&o.s, &o.device, o.block), -1);
  EXPECT_EQ(statusCode(o.s), "91");
  EXPECT_EQ(location(o.s), 0x0EF0);
  mpccm_StatusReset(&o.s);
  o.pdf()->overlayControl->present = 0;
  finish(o, "many.pdf");
}

TEST_F(PdfOverlays, ABitmapOverlayIsDrawnAsABackgroundOnEachPage) {
  image("sheet.bmp", "-size 20x20 xc:gray -type TrueColor");
  Output o(module_, settings_, out("bitmap.pdf"));
  o.device.pdf.overlayFolder = folder_.c_str();
  ASSERT_TRUE(o.open());
  fakeEntries(o);
  for (int page = 0; page < 2; ++page) ASSERT_EQ(pageWith(o, "sheet.bmp"), 0) << statusCode(o.s);
  // A bitmap goes the way of a background image, so neither writer entry is called.
  EXPECT_TRUE(overlayCalls.registered.empty());
  EXPECT_TRUE(overlayCalls.placed.empty());
  finish(o, "bitmap.pdf");
  const std::vector<ImageRow> rows = imageList(out("bitmap.pdf"));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].width, 20);
}

}  // namespace

namespace {

// The writer library's own overlay forms: the overlay of every page of the
// job is one form object, which each page shows with its texts.
TEST_F(PdfOverlays, TheSameOverlayOnEveryPageIsOneFormWithItsTexts) {
  using namespace overlay_bytes;
  const std::string sjis = "\x93\xfa\x95\x74 2026";  // 日付 2026
  // Lengths are 1440 to the inch, with y negative downwards: the box is half an inch in from the
  // left, 4.5 inches wide and half an inch high.
  write(out("head.ovl"), file(box(720, -720, 7200, -1440) + text(1440, -1200, sjis, 12)));
  Output o(module_, settings_, out("forms.pdf"));
  o.device.pdf.overlayFolder = folder_.c_str();
  o.device.paperCode = 4;
  ASSERT_TRUE(o.open());
  for (int page = 0; page < 3; ++page) ASSERT_EQ(pageWith(o, "head.ovl"), 0) << statusCode(o.s);
  EXPECT_EQ(o.pdf()->overlayCount, 1u);
  finish(o, "forms.pdf");
  EXPECT_EQ(pdf_tools::formsOnEveryPage(out("forms.pdf"), 3).size(), 1u);
  for (int p = 1; p <= 3; ++p) {
    const std::string n = std::to_string(p);
    const std::string text =
        pdf_tools::run("pdftotext -f " + n + " -l " + n + " -enc UTF-8 " + shellQuoted(out("forms.pdf")) + " -").text;
    EXPECT_NE(text.find("日付 2026"), std::string::npos) << p << ": " << text;
  }
  // The box's top left corner half an inch from the page's (moved one
  // unit of a tenth of a point), its top edge on the page's top edge.
  const gdi_test::Grey g = gdi_test::rasterisePdf(out("forms.pdf"), 72);
  // At 72 dots to the inch a pixel is a point: the first two points lie on the left and top edges,
  // the third inside the box, to the right of the text.
  EXPECT_LT(g.at(36, 60), 128);
  EXPECT_LT(g.at(200, 36), 128);
  EXPECT_GE(g.at(200, 60), 128);
}

}  // namespace
