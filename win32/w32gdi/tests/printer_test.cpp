// Printer DCs: capabilities from the page set-up, documents and pages, and
// pages drawn as vectors that outside PDF tools read back.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "gdi_fixture.h"
#include "tool_support.h"

using namespace gdi_test;

namespace {

ZunPrinterSetup a4(const std::string& path, int dpi = 100, int format = ZUN_PRINT_PDF) {
  static std::string keep;
  keep = path;
  return ZunPrinterSetup{keep.c_str(), format, 2100, 2970, dpi, dpi, DMORIENT_PORTRAIT, 0, 0};
}

bool exists(const std::string& path) { return access(path.c_str(), F_OK) == 0; }

// A printer DC with one document open and one page started.
struct Page {
  HDC dc;
  std::string path;
  explicit Page(const std::string& name, int dpi = 100, int format = ZUN_PRINT_PDF) : path(outPath(name)) {
    const ZunPrinterSetup setup = a4(path, dpi, format);
    dc = ZunGdiCreatePrinterDC(&setup, FALSE);
    DOCINFOA info{sizeof(DOCINFOA), "test", nullptr, nullptr, 0};
    EXPECT_GT(StartDocA(dc, &info), 0);
    EXPECT_GT(StartPage(dc), 0);
  }
  void finish() {
    EXPECT_GT(EndPage(dc), 0);
    EXPECT_GT(EndDoc(dc), 0);
  }
  ~Page() { DeleteDC(dc); }
};

int imageCount(const std::string& pdf) {
  const ToolResult r = runTool("pdfimages -list '" + pdf + "'");
  EXPECT_EQ(r.status, 0) << r.out;
  return static_cast<int>(std::count(r.out.begin(), r.out.end(), '\n')) - 2;  // two header lines
}

}  // namespace

TEST(PrinterDc, CapabilitiesFollowThePageSetUp) {
  struct Case {
    ZunPrinterSetup setup;
    int physW, physH, offX, offY, horzSizeMm;
  } cases[] = {
      {{nullptr, ZUN_PRINT_PDF, 2100, 2970, 600, 600, DMORIENT_PORTRAIT, 0, 0}, 4961, 7016, 0, 0, 210},
      {{nullptr, ZUN_PRINT_PDF, 2100, 2970, 600, 600, DMORIENT_PORTRAIT, 42, 42}, 4961, 7016, 99, 99, 202},
      {{nullptr, ZUN_PRINT_PDF, 1820, 2570, 300, 300, DMORIENT_LANDSCAPE, 0, 0}, 3035, 2150, 0, 0, 257},
  };
  for (const Case& c : cases) {
    HDC ic = ZunGdiCreatePrinterDC(&c.setup, TRUE);
    ASSERT_NE(ic, nullptr);
    EXPECT_EQ(GetDeviceCaps(ic, TECHNOLOGY), DT_RASPRINTER);
    EXPECT_EQ(GetDeviceCaps(ic, LOGPIXELSX), c.setup.dpiX);
    EXPECT_EQ(GetDeviceCaps(ic, LOGPIXELSY), c.setup.dpiY);
    EXPECT_EQ(GetDeviceCaps(ic, PHYSICALWIDTH), c.physW);
    EXPECT_EQ(GetDeviceCaps(ic, PHYSICALHEIGHT), c.physH);
    EXPECT_EQ(GetDeviceCaps(ic, PHYSICALOFFSETX), c.offX);
    EXPECT_EQ(GetDeviceCaps(ic, PHYSICALOFFSETY), c.offY);
    EXPECT_EQ(GetDeviceCaps(ic, HORZRES), c.physW - 2 * c.offX);
    EXPECT_EQ(GetDeviceCaps(ic, VERTRES), c.physH - 2 * c.offY);
    EXPECT_EQ(GetDeviceCaps(ic, HORZSIZE), c.horzSizeMm);
    EXPECT_TRUE(GetDeviceCaps(ic, RASTERCAPS) & RC_STRETCHDIB);
    // The clip of a new DC is the printable area.
    RECT box;
    GetClipBox(ic, &box);
    EXPECT_EQ(box.right, c.physW - 2 * c.offX);
    // An information DC answers but prints nothing.
    DOCINFOA info{sizeof(DOCINFOA), "x", nullptr, nullptr, 0};
    EXPECT_EQ(StartDocA(ic, &info), SP_ERROR);
    DeleteDC(ic);
  }
}

TEST(PrinterDc, PrintersOfTheRegistryAndTheirDeviceMode) {
  SetLastError(0);
  EXPECT_EQ(CreateDCA("WINSPOOL", "No Such Printer", nullptr, nullptr), nullptr);
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PRINTER_NAME));

  DEVMODEA dm{};
  dm.dmSize = sizeof(DEVMODEA);
  dm.dmFields = DM_ORIENTATION | DM_PAPERSIZE | DM_PRINTQUALITY;
  dm.dmOrientation = DMORIENT_LANDSCAPE;
  dm.dmPaperSize = DMPAPER_A3;
  dm.dmPrintQuality = 300;
  HDC dc = CreateDCA("WINSPOOL", "ZUN PDF", nullptr, &dm);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(GetDeviceCaps(dc, PHYSICALWIDTH), 4961);  // 420 mm at 300 dpi
  EXPECT_EQ(GetDeviceCaps(dc, PHYSICALHEIGHT), 3508);
  const std::string path = outPath("registry-printer.pdf");
  DOCINFOA info{sizeof(DOCINFOA), "doc", path.c_str(), nullptr, 0};
  ASSERT_GT(StartDocA(dc, &info), 0);
  ASSERT_GT(StartPage(dc), 0);
  Rectangle(dc, 100, 100, 400, 300);
  ASSERT_GT(EndPage(dc), 0);
  ASSERT_GT(EndDoc(dc), 0);
  char got[MAX_PATH];
  EXPECT_EQ(ZunGdiGetPrinterOutput(dc, got, sizeof(got)), path.size());
  EXPECT_EQ(std::string(got), path);
  DeleteDC(dc);
  const ToolResult r = runTool("qpdf --check '" + path + "'");
  EXPECT_EQ(r.status, 0) << r.out;
  EXPECT_NE(runTool("pdfinfo '" + path + "'").out.find("1190.55 x 841.89"), std::string::npos);
}

TEST(PrinterDc, DocumentAndPageOrder) {
  const std::string path = outPath("order.pdf");
  const ZunPrinterSetup setup = a4(path);
  HDC dc = ZunGdiCreatePrinterDC(&setup, FALSE);
  EXPECT_EQ(StartPage(dc), SP_ERROR);  // no document yet
  EXPECT_EQ(EndDoc(dc), SP_ERROR);
  DOCINFOA info{sizeof(DOCINFOA), "two pages", nullptr, nullptr, 0};
  ASSERT_GT(StartDocA(dc, &info), 0);
  EXPECT_EQ(StartDocA(dc, &info), SP_ERROR);  // one document at a time
  for (int page = 0; page < 2; ++page) {
    ASSERT_GT(StartPage(dc), 0);
    EXPECT_EQ(StartPage(dc), SP_ERROR);
    Ellipse(dc, 10, 10, 200, 100);
    ASSERT_GT(EndPage(dc), 0);
  }
  EXPECT_EQ(EndPage(dc), SP_ERROR);
  ASSERT_GT(EndDoc(dc), 0);
  EXPECT_EQ(runTool("qpdf --check '" + path + "'").status, 0);
  EXPECT_EQ(runTool("qpdf --show-npages '" + path + "'").out, "2\n");

  // An aborted document, and one left open when its DC goes, leave no file;
  // nothing is found under the output's name before the document ends.
  const std::string aborted = outPath("aborted.pdf");
  DOCINFOA second{sizeof(DOCINFOA), "aborted", aborted.c_str(), nullptr, 0};
  ASSERT_GT(StartDocA(dc, &second), 0);
  ASSERT_GT(StartPage(dc), 0);
  EXPECT_FALSE(exists(aborted));
  EXPECT_GT(AbortDoc(dc), 0);
  EXPECT_FALSE(exists(aborted));
  ASSERT_GT(StartDocA(dc, &second), 0);
  DeleteDC(dc);
  EXPECT_FALSE(exists(aborted));
}

// Shapes stay vectors; the rasterised page has them where the raster core
// would draw them.
TEST(PrinterPage, ShapesAreVectorsAtTheirDevicePixels) {
  Page page("shapes.pdf");
  SelectObject(page.dc, GetStockObject(BLACK_BRUSH));
  Rectangle(page.dc, 100, 100, 300, 200);
  HPEN wide = CreatePen(PS_SOLID, 10, RGB(0, 0, 0));
  SelectObject(page.dc, wide);
  SelectObject(page.dc, GetStockObject(NULL_BRUSH));
  Ellipse(page.dc, 400, 100, 600, 300);
  MoveToEx(page.dc, 100, 400, nullptr);
  LineTo(page.dc, 700, 400);
  SelectObject(page.dc, GetStockObject(BLACK_PEN));
  DeleteObject(wide);
  const POINT tri[] = {{100, 500}, {300, 500}, {200, 700}};
  SelectObject(page.dc, GetStockObject(GRAY_BRUSH));
  Polygon(page.dc, tri, 3);
  page.finish();
  EXPECT_EQ(imageCount(page.path), 0);
  const Grey g = rasterisePdf(page.path, 100);
  ASSERT_EQ(g.width, 827);
  struct Probe {
    int x, y, grey;
  } probes[] = {
      {200, 150, 0},   {99, 150, 255},  {301, 150, 255},  // filled rectangle
      {500, 200, 255}, {400, 200, 0},   {500, 101, 0},    // ellipse ring, hollow
      {400, 400, 0},   {400, 394, 255},                   // wide line
      {200, 560, 128}, {100, 650, 255},                   // grey triangle
  };
  for (const Probe& p : probes) EXPECT_NEAR(g.at(p.x, p.y), p.grey, 2) << p.x << "," << p.y;
}

// Raster operations with no plain painting form act on what the page holds.
TEST(PrinterPage, RasterOperationsActOnThePage) {
  Page page("rops.pdf");
  SelectObject(page.dc, GetStockObject(BLACK_BRUSH));
  PatBlt(page.dc, 100, 100, 200, 100, PATCOPY);
  PatBlt(page.dc, 200, 100, 200, 100, DSTINVERT);  // the right half of black turns white, white turns black
  // A monochrome bitmap ANDed in: its 0 bits (text colour black) darken, 1 bits keep the page.
  const BYTE rows[] = {0x3F, 0, 0xFF, 0};  // 2 rows, word-aligned: 00111111 / 11111111
  HBITMAP mono = CreateBitmap(8, 2, 1, 1, rows);
  HDC src = CreateCompatibleDC(nullptr);
  SelectObject(src, mono);
  StretchBlt(page.dc, 100, 300, 400, 100, src, 0, 0, 8, 2, SRCAND);
  DeleteDC(src);
  DeleteObject(mono);
  page.finish();
  EXPECT_EQ(imageCount(page.path), 1);  // the AND as one multiply: no bit is set outright
  const Grey g = rasterisePdf(page.path, 100);
  EXPECT_EQ(g.at(150, 150), 0);
  EXPECT_EQ(g.at(250, 150), 255);
  EXPECT_EQ(g.at(350, 150), 0);
  EXPECT_EQ(g.at(450, 150), 255);
  EXPECT_EQ(g.at(120, 320), 0);    // bits 0 of row 0
  EXPECT_EQ(g.at(300, 320), 255);  // bits 1 keep the white page
  EXPECT_EQ(g.at(120, 380), 255);  // row 1 all ones
}

TEST(PrinterPage, JapaneseTextIsEmbeddedAndExtractable) {
  Page page("text.pdf", 300);
  const std::string lines[] = {"請求書　合計１２３円", "ｶﾀｶﾅとかな ABC"};
  const char* faces[] = {"ＭＳ 明朝", "ＭＳ ゴシック"};
  for (int i = 0; i < 2; ++i) {
    HFONT f = CreateFontA(-(12 * GetDeviceCaps(page.dc, LOGPIXELSY) / 72), 0, 0, 0, FW_NORMAL, 0, 0, 0,
                          SHIFTJIS_CHARSET, 0, 0, 0, 0, sjis(faces[i]).c_str());
    HGDIOBJ old = SelectObject(page.dc, f);
    const std::string text = sjis(lines[i].c_str());
    TextOutA(page.dc, 300, 300 + i * 200, text.c_str(), static_cast<int>(text.size()));
    SelectObject(page.dc, old);
    DeleteObject(f);
  }
  page.finish();
  EXPECT_EQ(runTool("qpdf --check '" + page.path + "'").status, 0);
  const ToolResult fonts = runTool("pdffonts '" + page.path + "'");
  ASSERT_EQ(fonts.status, 0);
  int embedded = 0;
  std::istringstream rows(fonts.out);
  for (std::string row; std::getline(rows, row);)
    if (row.find("IPAMincho") != std::string::npos || row.find("IPAGothic") != std::string::npos) {
      EXPECT_NE(row.find(" yes yes "), std::string::npos) << row;  // embedded, as a subset
      EXPECT_EQ(row.find("+"), 6u) << row;                         // the subset tag "ABCDEF+"
      embedded |= row.find("IPAMincho") != std::string::npos ? 1 : 2;
    }
  EXPECT_EQ(embedded, 3) << fonts.out;
  const ToolResult text = runTool("pdftotext -layout '" + page.path + "' -");
  ASSERT_EQ(text.status, 0);
  // Spacing is the reader's guess: compare without white space (the
  // ideographic space included).
  auto squeeze = [](std::string t) {
    for (const char* space : {"\xE3\x80\x80", " ", "\n", "\f"})
      for (size_t at; (at = t.find(space)) != std::string::npos;) t.erase(at, std::strlen(space));
    return t;
  };
  for (const std::string& line : lines) EXPECT_NE(squeeze(text.out).find(squeeze(line)), std::string::npos) << text.out;
}

// OCR-B digits on the PDF printer (the face by each of its names), a face
// cairo writes no font object for: the PDF passes qpdf, every font is
// embedded, pdftotext reads the digits, and each line's ink is as wide as
// the layer measures the text.
TEST(PrinterPage, OcrBTextIsEmbeddedAndExtractable) {
  Page page("ocrb.pdf", 300);
  const char* faces[] = {"OCR-B", "OCRB", "OCR-B HX 10cpi"};
  const char* digits[] = {"0123456789", "4912345678904", "1357924680"};
  int widths[3] = {};
  for (int i = 0; i < 3; ++i) {
    HFONT f = CreateFontA(-(12 * GetDeviceCaps(page.dc, LOGPIXELSY) / 72), 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0,
                          0, 0, FIXED_PITCH, faces[i]);
    HGDIOBJ old = SelectObject(page.dc, f);
    const int n = static_cast<int>(std::strlen(digits[i]));
    SIZE extent{};
    GetTextExtentPoint32A(page.dc, digits[i], n, &extent);
    widths[i] = extent.cx;
    TextOutA(page.dc, 300, 300 + i * 200, digits[i], n);
    SelectObject(page.dc, old);
    DeleteObject(f);
  }
  page.finish();
  const ToolResult check = runTool("qpdf --check '" + page.path + "'");
  EXPECT_EQ(check.status, 0) << check.out;
  const ToolResult fonts = runTool("pdffonts '" + page.path + "'");
  ASSERT_EQ(fonts.status, 0);
  int fontLines = 0;
  std::istringstream rows(fonts.out);
  std::string row;
  for (int n = 0; std::getline(rows, row); ++n) {
    if (n < 2 || row.empty()) continue;
    ++fontLines;
    EXPECT_NE(row.find(" yes "), std::string::npos) << row;
  }
  EXPECT_GT(fontLines, 0) << fonts.out;
  const ToolResult text = runTool("pdftotext -layout '" + page.path + "' -");
  ASSERT_EQ(text.status, 0);
  for (const char* line : digits) EXPECT_NE(text.out.find(line), std::string::npos) << text.out;
  const Grey g = rasterisePdf(page.path, 300);
  for (int i = 0; i < 3; ++i) {
    int left = g.width, right = -1;
    for (int y = 300 + i * 200 - 60; y < 300 + i * 200 + 20; ++y)
      for (int x = 0; x < g.width; ++x)
        if (g.at(x, y) < 128) left = std::min(left, x), right = std::max(right, x);
    EXPECT_NEAR(right + 1 - left, widths[i], widths[i] / 10) << digits[i];
  }
}

TEST(PrinterPage, PostScriptPages) {
  Page page("page.ps", 100, ZUN_PRINT_POSTSCRIPT);
  SelectObject(page.dc, GetStockObject(BLACK_BRUSH));
  Rectangle(page.dc, 100, 100, 300, 200);
  page.finish();
  const std::string pdf = page.path + ".pdf";
  const ToolResult r = runTool("ps2pdf '" + page.path + "' '" + pdf + "'");
  ASSERT_EQ(r.status, 0) << r.out;
  const Grey g = rasterisePdf(pdf, 100);
  EXPECT_EQ(g.at(200, 150), 0);
  EXPECT_EQ(g.at(350, 150), 255);
}

// Vertical text on a page: pdftoppm's pixels of it lie where the raster core
// puts them, and the characters stay extractable.
TEST(PrinterPage, VerticalTextTurnsAsOnTheRaster) {
  const std::string column = sjis("縦書き、ー");
  auto draw = [&](HDC dc) {
    HFONT f =
        CreateFontA(-40, 0, 2700, 2700, FW_NORMAL, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0, 0, 0, sjis("@ＭＳ 明朝").c_str());
    HGDIOBJ old = SelectObject(dc, f);
    SetBkMode(dc, TRANSPARENT);
    TextOutA(dc, 400, 100, column.c_str(), static_cast<int>(column.size()));
    SelectObject(dc, old);
    DeleteObject(f);
  };
  Page page("vertical.pdf", 100);
  draw(page.dc);
  page.finish();
  EXPECT_EQ(runTool("qpdf --check '" + page.path + "'").status, 0);
  const Grey grey = rasterisePdf(page.path, 100);
  ASSERT_GT(grey.width, 400);
  Canvas raster(grey.width, grey.height);
  draw(raster.dc);
  RECT pdf{grey.width, grey.height, 0, 0}, ras = pdf;
  int pdfInk = 0, rasInk = 0;
  for (int y = 0; y < grey.height; ++y)
    for (int x = 0; x < grey.width; ++x) {
      auto grow = [&](RECT& r, int& n) {
        ++n;
        r = RECT{std::min<LONG>(r.left, x), std::min<LONG>(r.top, y), std::max<LONG>(r.right, x + 1),
                 std::max<LONG>(r.bottom, y + 1)};
      };
      if (grey.at(x, y) < 128) grow(pdf, pdfInk);
      if (raster.raw(x, y) == 0) grow(ras, rasInk);
    }
  ASSERT_GT(rasInk, 100);
  EXPECT_NEAR(pdf.left, ras.left, 2);
  EXPECT_NEAR(pdf.top, ras.top, 2);
  EXPECT_NEAR(pdf.right, ras.right, 2);
  EXPECT_NEAR(pdf.bottom, ras.bottom, 2);
  EXPECT_NEAR(pdfInk, rasInk, rasInk / 5);
  std::string text = runTool("pdftotext '" + page.path + "' -").out;
  for (const char* c : {"縦", "書", "き"}) EXPECT_NE(text.find(c), std::string::npos) << text;
}

// PASSTHROUGH bytes are kept with their page in order, drawing nothing; a
// metafile records them for the printer it is played on.
TEST(PrinterDc, PassThroughBytesAreKeptWithTheirPage) {
  const std::string path = outPath("passthrough.pdf");
  const ZunPrinterSetup setup = a4(path);
  HDC dc = ZunGdiCreatePrinterDC(&setup, FALSE);
  const int asked = PASSTHROUGH;
  EXPECT_EQ(Escape(dc, QUERYESCSUPPORT, sizeof asked, reinterpret_cast<LPCSTR>(&asked), nullptr), 1);
  const auto send = [](HDC to, const std::string& bytes) {
    std::string in(2, '\0');
    const WORD n = static_cast<WORD>(bytes.size());
    std::memcpy(in.data(), &n, 2);
    in += bytes;
    return Escape(to, PASSTHROUGH, static_cast<int>(in.size()), in.data(), nullptr);
  };
  EXPECT_EQ(send(dc, "early"), SP_ERROR);  // no document yet
  DOCINFOA info{sizeof(DOCINFOA), "pass-through", nullptr, nullptr, 0};
  ASSERT_GT(StartDocA(dc, &info), 0);
  EXPECT_EQ(send(dc, "before"), 6);
  ASSERT_GT(StartPage(dc), 0);
  EXPECT_EQ(send(dc, "one"), 3);
  EXPECT_EQ(send(dc, std::string(40000, 'x')), 40000);
  const char shortInput[4] = {9, 0, 'a', 'b'};  // a count past the bytes given
  EXPECT_EQ(Escape(dc, PASSTHROUGH, sizeof shortInput, shortInput, nullptr), SP_ERROR);
  ASSERT_GT(EndPage(dc), 0);
  ASSERT_GT(StartPage(dc), 0);
  // A page metafile's escape reaches the printer it is played on.
  HDC recorder = CreateEnhMetaFileA(dc, nullptr, nullptr, nullptr);
  EXPECT_EQ(send(recorder, "from a metafile"), 15);
  HENHMETAFILE emf = CloseEnhMetaFile(recorder);
  const RECT frame{0, 0, 100, 100};
  EXPECT_TRUE(PlayEnhMetaFile(dc, emf, &frame));
  DeleteEnhMetaFile(emf);
  ASSERT_GT(EndPage(dc), 0);
  ASSERT_GT(EndDoc(dc), 0);

  struct Kept {
    int page;
    std::string bytes;
  };
  const std::vector<Kept> expected = {{1, "before"}, {1, "one"}, {1, std::string(40000, 'x')}, {2, "from a metafile"}};
  ASSERT_EQ(ZunGdiPassThroughCount(dc), static_cast<int>(expected.size()));
  for (size_t i = 0; i < expected.size(); ++i) {
    std::string got(50000, '\0');
    int page = 0;
    got.resize(ZunGdiGetPassThrough(dc, static_cast<int>(i), reinterpret_cast<BYTE*>(got.data()),
                                    static_cast<DWORD>(got.size()), &page));
    EXPECT_EQ(page, expected[i].page) << i;
    EXPECT_EQ(got, expected[i].bytes) << i;
  }
  EXPECT_EQ(ZunGdiGetPassThrough(dc, 4, nullptr, 0, nullptr), 0u);
  // Nothing was drawn: the pages hold no text and the PDF is sound.
  EXPECT_EQ(runTool("qpdf --check '" + path + "'").status, 0);
  EXPECT_EQ(runTool("pdftotext '" + path + "' -").out, "\f\f");
  DeleteDC(dc);

  // Other DCs take no device bytes.
  HDC memory = CreateCompatibleDC(nullptr);
  EXPECT_EQ(send(memory, "none"), 0);
  EXPECT_EQ(ZunGdiPassThroughCount(memory), -1);
  DeleteDC(memory);
}
