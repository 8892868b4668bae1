// Overlays in the PDF writer library: an overlay file rendered once into a
// form that every page placing it uses, judged by qpdf, pdftotext and the
// page poppler renders.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <set>
#include <sstream>
#include <string>

#include "j9ybgraf2pdf/j9ybgraf2pdf.h"
#include "overlay_bytes.h"
#include "pdf_tools.h"
#include "tool_support.h"
#include "w32base/w32base.h"

namespace {

using namespace overlay_bytes;
using pdf_tools::shellQuoted;

constexpr double kA4[2] = {595.27, 841.88};

class WriterOverlays : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::string(ZUN_TEST_OUT_DIR) + "/graf2pdf-ovl-" + std::to_string(getpid()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
    pdf_tools::run("rm -rf " + shellQuoted(folder_) + " && mkdir -p " + shellQuoted(folder_));
    settings_ = folder_ + "/writer.ini";
    std::ofstream(settings_) << "[Fonts]\n0=HVX明朝体,IPAMincho,fixed\n1=HVXゴシック体,IPAGothic,fixed\n";
    module_ = LoadLibraryA("j9ybpdfinitf.dll");
    ASSERT_NE(module_, nullptr);
    initF_ =
        reinterpret_cast<decltype(&GRAF2PDF_initF)>(reinterpret_cast<void*>(GetProcAddress(module_, "GRAF2PDF_initF")));
    ASSERT_NE(initF_, nullptr);
    ASSERT_EQ(initF_(&doc_, settings_.c_str()), 0);
  }
  void TearDown() override {
    if (doc_.document) GRAF2PDF_quit(&doc_);
    FreeLibrary(module_);
    pdf_tools::run("rm -rf " + shellQuoted(folder_));
  }
  std::string path(const std::string& name) const { return folder_ + "/" + name; }
  // Pages that place the overlay with its top edge on the page's.
  void placeOnPages(LONG number, double height, int pages) {
    const double identity[6] = {1, 0, 0, 1, 0, 0};
    const double place[6] = {1, 0, 0, 1, 0, kA4[1] - height};
    for (int p = 1; p <= pages; ++p) {
      ASSERT_EQ(GRAF2PDF_bpag(&doc_, p, identity, kA4[0], kA4[1]), 0);
      ASSERT_EQ(GRAF2PDF_doov(&doc_, number, place), 0);
      ASSERT_EQ(GRAF2PDF_epag(&doc_), 0);
    }
  }
  std::string folder_, settings_;
  HMODULE module_ = nullptr;
  decltype(&GRAF2PDF_initF) initF_ = nullptr;
  Graf2PdfDoc doc_{};
};

TEST_F(WriterOverlays, AnOverlayIsOneFormThatEveryPageShows) {
  // A box from one inch to two inches, a line under it, and a text.
  const std::string sjis = "\x90\xbf\x8b\x81\x8f\x91 No.7";  // 請求書 No.7
  write(path("form.ovl"),
        file(box(1440, -1440, 2880, -2880) + line(1440, -3600, 4320, -3600, 40) + text(1440, -4320, sjis, 12)));
  double width = 0, height = 0;
  ASSERT_EQ(GRAF2PDF_fjov(&doc_, path("form.ovl").c_str(), 1, &width, &height), 0);
  // The rightmost point is the line's end, the lowest the text's start
  // (positions are moved one unit: a box's a tenth of a point, a plain
  // text's 1/1440 inch).
  EXPECT_NEAR(width, 216.1, 1e-9);
  EXPECT_NEAR(height, 216.05, 1e-9);
  placeOnPages(1, height, 3);
  ASSERT_EQ(GRAF2PDF_gogo(&doc_, path("form.pdf").c_str()), 0);
  const std::string pdf = path("form.pdf");
  EXPECT_EQ(pdf_tools::run("qpdf --check " + shellQuoted(pdf)).status, 0);
  for (int p = 1; p <= 3; ++p) {
    const std::string n = std::to_string(p);
    const std::string text =
        pdf_tools::run("pdftotext -f " + n + " -l " + n + " -enc UTF-8 " + shellQuoted(pdf) + " -").text;
    EXPECT_NE(text.find("請求書 No.7"), std::string::npos) << p << ": " << text;
  }
  // Every page names the one overlay form.
  EXPECT_EQ(pdf_tools::formsOnEveryPage(pdf, 3).size(), 1u);
  // The box's edges one inch from the page's left and top edges (720 dpi:
  // ten pixels a point).
  const gdi_test::Grey g = gdi_test::rasterisePdf(pdf, 720);
  EXPECT_LT(g.at(721, 1000), 128);
  EXPECT_LT(g.at(1000, 721), 128);
  EXPECT_GE(g.at(1000, 1000), 128);
}

}  // namespace

namespace {

TEST_F(WriterOverlays, FilesThatAreNoOverlaysAndBadCallsAreRefused) {
  write(path("form.ovl"), file(box(0, 0, 1440, -1440)));
  // A box record without its second corner.
  write(path("cut.ovl"), file(box(0, 0, 1440, -1440) + record(0x4160, point(0, 0))));
  std::ofstream(path("text.ovl")) << "not an overlay";
  double width = 0, height = 0;
  EXPECT_EQ(GRAF2PDF_fjov(&doc_, path("absent.ovl").c_str(), 1, &width, &height), GRAF2PDF_FILE_ERROR);
  EXPECT_EQ(GRAF2PDF_fjov(&doc_, path("text.ovl").c_str(), 1, &width, &height), GRAF2PDF_FILE_ERROR);
  EXPECT_EQ(GRAF2PDF_fjov(&doc_, path("cut.ovl").c_str(), 1, &width, &height), GRAF2PDF_FILE_ERROR);
  EXPECT_EQ(GRAF2PDF_fjov(&doc_, path("form.ovl").c_str(), 0, &width, &height), GRAF2PDF_BAD_CALL);
  ASSERT_EQ(GRAF2PDF_fjov(&doc_, path("form.ovl").c_str(), 2, &width, &height), 0);
  EXPECT_NEAR(width, 72.1, 1e-9);
  EXPECT_NEAR(height, 72.1, 1e-9);
  // Each number once; placing needs a page and a registered number.
  EXPECT_EQ(GRAF2PDF_fjov(&doc_, path("form.ovl").c_str(), 2, &width, &height), GRAF2PDF_BAD_CALL);
  const double place[6] = {1, 0, 0, 1, 0, 0};
  EXPECT_EQ(GRAF2PDF_doov(&doc_, 2, place), GRAF2PDF_BAD_CALL);
  const double identity[6] = {1, 0, 0, 1, 0, 0};
  ASSERT_EQ(GRAF2PDF_bpag(&doc_, 1, identity, kA4[0], kA4[1]), 0);
  EXPECT_EQ(GRAF2PDF_doov(&doc_, 1, place), GRAF2PDF_BAD_CALL);
  EXPECT_EQ(GRAF2PDF_doov(&doc_, 2, place), 0);
  EXPECT_EQ(GRAF2PDF_epag(&doc_), 0);
  ASSERT_EQ(GRAF2PDF_gogo(&doc_, path("one.pdf").c_str()), 0);
  EXPECT_EQ(pdf_tools::run("qpdf --check " + shellQuoted(path("one.pdf"))).status, 0);
}

// A form registered while a page is open, its lines dashed by the line
// kind's pattern, and placed at the matrix given.
TEST_F(WriterOverlays, FormsRecordedDuringAPageArePlacedByTheirMatrix) {
  const double identity[6] = {1, 0, 0, 1, 0, 0};
  ASSERT_EQ(GRAF2PDF_bpag(&doc_, 1, identity, kA4[0], kA4[1]), 0);
  // Line kind 3: dash 5, gap 8 (1/240 inch), i.e. 1.5 and 2.4 points.
  write(path("dash.ovl"), file(record(0x5040, word(3)) + line(0, -1440, 2880, -1440, 20)));
  double width = 0, height = 0;
  ASSERT_EQ(GRAF2PDF_fjov(&doc_, path("dash.ovl").c_str(), 1, &width, &height), 0);
  const double place[6] = {1, 0, 0, 1, 100, 500};
  ASSERT_EQ(GRAF2PDF_doov(&doc_, 1, place), 0);
  ASSERT_EQ(GRAF2PDF_epag(&doc_), 0);
  ASSERT_EQ(GRAF2PDF_gogo(&doc_, path("dash.pdf").c_str()), 0);
  const gdi_test::Grey g = gdi_test::rasterisePdf(path("dash.pdf"), 720);
  // The line lies at the form's top edge (72.1 points above its origin).
  const int row = int(std::lround((kA4[1] - 500 - (height - 72.1)) * 10));
  std::vector<int> runs;
  int x = 1000;
  while (x < g.width && g.at(x, row) >= 128) ++x;
  EXPECT_EQ(x, 1001);
  for (int n = 0; n < 4 && x < g.width; ++n) {
    const bool inked = g.at(x, row) < 128;
    int length = 0;
    while (x < g.width && (g.at(x, row) < 128) == inked) ++x, ++length;
    runs.push_back(length);
  }
  ASSERT_EQ(runs.size(), 4u);
  EXPECT_NEAR(runs[0], 15, 1);
  EXPECT_NEAR(runs[1], 24, 1);
  EXPECT_NEAR(runs[2], 15, 1);
}

// A bitmap of the overlay: one image object of the form, shown on every
// page, stretched between its corners.
TEST_F(WriterOverlays, BitmapsOfTheOverlayAreStretchedBetweenTheirCorners) {
  const uint8_t red[3] = {0, 0, 255};
  write(path("logo.ovl"), file(bitmap(1440, -1440, 2880, -2160, 8, 4, red)));
  double width = 0, height = 0;
  ASSERT_EQ(GRAF2PDF_fjov(&doc_, path("logo.ovl").c_str(), 1, &width, &height), 0);
  EXPECT_NEAR(width, 144.1, 1e-9);
  EXPECT_NEAR(height, 108.1, 1e-9);
  placeOnPages(1, height, 2);
  ASSERT_EQ(GRAF2PDF_gogo(&doc_, path("logo.pdf").c_str()), 0);
  const std::string pdf = path("logo.pdf");
  EXPECT_EQ(pdf_tools::run("qpdf --check " + shellQuoted(pdf)).status, 0);
  // pdfimages -list: page, number, type, width, height ... object.
  std::istringstream list(pdf_tools::run("pdfimages -list " + shellQuoted(pdf)).text);
  std::string line;
  std::getline(list, line);
  std::getline(list, line);
  std::vector<std::string> objects;
  while (std::getline(list, line)) {
    std::istringstream f(line);
    std::string page, num, type, w, h, colour, comp, bpc, enc, interp, object;
    f >> page >> num >> type >> w >> h >> colour >> comp >> bpc >> enc >> interp >> object;
    EXPECT_EQ(type + " " + w + "x" + h, "image 8x4") << line;
    objects.push_back(object);
  }
  ASSERT_EQ(objects.size(), 2u);
  EXPECT_EQ(objects[0], objects[1]);
  // Red from one inch to two across and to 1.5 inches down (10 pixels a point).
  const gdi_test::Grey g = gdi_test::rasterisePdf(pdf, 720);
  EXPECT_LT(g.at(730, 730), 128);
  EXPECT_LT(g.at(1430, 1070), 128);
  EXPECT_GT(g.at(1460, 730), 200);
  EXPECT_GT(g.at(730, 1100), 200);
}

}  // namespace
