// Enhanced metafiles: a drawing recorded and played back matches the same
// drawing done directly, the files are read by an independent reader, and
// handles, headers and bytes behave as the calls promise.
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "gdi_fixture.h"
#include "tool_support.h"

using namespace gdi_test;

namespace {

constexpr int kW = 300, kH = 200;

// A scene touching every kind of record: shapes with wide, dashed and null
// pens, hatch and pattern brushes with an origin, polygons by winding, text
// with an advance array and vertical text, a monochrome blit, raster operations and a clip.
void drawScene(HDC dc) {
  PatBlt(dc, 0, 0, kW, kH, WHITENESS);
  HPEN wide = CreatePen(PS_SOLID, 5, RGB(0, 0, 255));
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  HGDIOBJ oldPen = SelectObject(dc, wide);
  HGDIOBJ oldBrush = SelectObject(dc, red);
  Rectangle(dc, 10, 10, 80, 60);
  Ellipse(dc, 90, 10, 170, 70);
  HBRUSH hatch = CreateHatchBrush(HS_DIAGCROSS, RGB(0, 128, 0));
  SelectObject(dc, hatch);
  SelectObject(dc, GetStockObject(BLACK_PEN));
  SetBrushOrgEx(dc, 3, -2, nullptr);
  RoundRect(dc, 180, 10, 290, 70, 20, 16);
  HPEN dashed = CreatePen(PS_DASH, 1, RGB(0, 0, 0));
  SelectObject(dc, dashed);
  SetBkMode(dc, TRANSPARENT);
  MoveToEx(dc, 10, 80, nullptr);
  LineTo(dc, 290, 85);
  SelectObject(dc, GetStockObject(NULL_PEN));
  SetPolyFillMode(dc, WINDING);
  const POINT star[] = {{40, 100}, {60, 160}, {10, 120}, {70, 120}, {20, 160}};
  Polygon(dc, star, 5);
  const BYTE bits[] = {0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0, 0xAA, 0, 0x55, 0};
  HBITMAP pattern = CreateBitmap(8, 8, 1, 1, bits);
  HBRUSH patternBrush = CreatePatternBrush(pattern);
  const RECT patch{80, 100, 130, 150};
  FillRect(dc, &patch, patternBrush);
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ oldBm = SelectObject(mem, pattern);
  SetTextColor(dc, RGB(128, 0, 128));
  StretchBlt(dc, 140, 100, 32, 32, mem, 0, 0, 8, 8, SRCCOPY);
  SelectObject(mem, oldBm);
  DeleteDC(mem);
  SetTextColor(dc, RGB(0, 0, 0));
  SelectObject(dc, red);
  PatBlt(dc, 180, 100, 40, 40, PATINVERT);
  const RECT inv{200, 120, 240, 160};
  InvertRect(dc, &inv);
  SetROP2(dc, R2_XORPEN);
  HPEN xorPen = CreatePen(PS_SOLID, 3, RGB(255, 255, 0));
  SelectObject(dc, xorPen);
  MoveToEx(dc, 180, 150, nullptr);
  LineTo(dc, 290, 110);
  SetROP2(dc, R2_COPYPEN);
  SetPixel(dc, 5, 195, RGB(1, 2, 3));
  SaveDC(dc);
  IntersectClipRect(dc, 0, 165, 150, 185);
  HFONT font = cp932Font("ＭＳ ゴシック", -16);
  SelectObject(dc, font);
  SetBkMode(dc, OPAQUE);
  SetBkColor(dc, RGB(255, 255, 0));
  const std::string text = sjis("帳票A1");
  const INT dx[] = {20, 0, 20, 0, 12, 12};
  ExtTextOutA(dc, 10, 164, 0, nullptr, text.c_str(), static_cast<UINT>(text.size()), dx);
  RestoreDC(dc, -1);
  // Vertical writing: an "@" face turned to run downwards.
  HFONT vertical =
      CreateFontA(-14, 0, 2700, 2700, FW_NORMAL, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0, 0, 0, sjis("@ＭＳ 明朝").c_str());
  HGDIOBJ oldFont = SelectObject(dc, vertical);
  const std::string column = sjis("縦書き、ー");
  TextOutA(dc, 296, 100, column.c_str(), static_cast<int>(column.size()));
  SelectObject(dc, oldFont);
  DeleteObject(vertical);
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  SelectObject(dc, GetStockObject(SYSTEM_FONT));
  for (HGDIOBJ o : {(HGDIOBJ)wide, (HGDIOBJ)red, (HGDIOBJ)hatch, (HGDIOBJ)dashed, (HGDIOBJ)pattern,
                    (HGDIOBJ)patternBrush, (HGDIOBJ)xorPen, (HGDIOBJ)font})
    DeleteObject(o);
}

HENHMETAFILE recordScene(const std::string& file) {
  HDC rec = CreateEnhMetaFileA(nullptr, file.empty() ? nullptr : file.c_str(), nullptr, "test\0scene\0");
  EXPECT_NE(rec, nullptr);
  EXPECT_EQ(GetObjectType(rec), DWORD(OBJ_ENHMETADC));
  drawScene(rec);
  return CloseEnhMetaFile(rec);
}

std::vector<BYTE> bitsOf(HENHMETAFILE h) {
  std::vector<BYTE> out(GetEnhMetaFileBits(h, 0, nullptr));
  EXPECT_EQ(GetEnhMetaFileBits(h, static_cast<UINT>(out.size()), out.data()), out.size());
  return out;
}

}  // namespace

TEST(EnhMetaFile, PlaybackMatchesTheDirectDrawing) {
  Canvas direct(kW, kH);
  drawScene(direct.dc);
  HENHMETAFILE emf = recordScene("");
  ASSERT_NE(emf, nullptr);
  Canvas played(kW, kH);
  const RECT all{0, 0, kW, kH};
  ASSERT_TRUE(PlayEnhMetaFile(played.dc, emf, &all));
  EXPECT_EQ(differingPixels(direct, played), 0);
  EXPECT_LT(direct.count(kWhite), kW * kH * 3 / 4);  // the scene did draw
  ZunGdiSaveBitmapPng(played.dc, outPath("emf-played.png").c_str());
  // Drawn into half the size, the picture scales: the red rectangle's inside moves to half its place.
  Canvas half(kW, kH);
  const RECT small{0, 0, kW / 2, kH / 2};
  ASSERT_TRUE(PlayEnhMetaFile(half.dc, emf, &small));
  EXPECT_EQ(half.raw(22, 17), 0xFF0000u);
  EXPECT_EQ(half.raw(200, 150), 0xFFFFFFu);
  DeleteEnhMetaFile(emf);
}

TEST(EnhMetaFile, HeaderBitsFilesAndCopies) {
  const std::string path = outPath("scene.emf");
  HENHMETAFILE emf = recordScene(path);
  ASSERT_NE(emf, nullptr);
  ENHMETAHEADER h{};
  ASSERT_EQ(GetEnhMetaFileHeader(emf, sizeof(h), &h), sizeof(h));
  EXPECT_EQ(h.iType, DWORD(EMR_HEADER));
  EXPECT_EQ(h.dSignature, DWORD(ENHMETA_SIGNATURE));
  EXPECT_EQ(h.rclBounds.left, 0);
  EXPECT_EQ(h.rclBounds.right, kW - 1);
  EXPECT_EQ(h.rclBounds.bottom, kH - 1);
  EXPECT_EQ(h.szlDevice.cx, 1024);
  EXPECT_EQ(h.szlMillimeters.cx, 271);
  EXPECT_NEAR(h.rclFrame.right, (kW - 1) * 27100 / 1024, 1);
  const std::vector<BYTE> bytes = bitsOf(emf);
  EXPECT_EQ(h.nBytes, bytes.size());
  EXPECT_GT(h.nHandles, 1);

  // The file holds the same bytes; a copy and a re-read agree.
  HENHMETAFILE fromFile = GetEnhMetaFileA(path.c_str());
  ASSERT_NE(fromFile, nullptr);
  EXPECT_EQ(bitsOf(fromFile), bytes);
  const std::string copyPath = outPath("scene-copy.emf");
  HENHMETAFILE copy = CopyEnhMetaFileA(fromFile, copyPath.c_str());
  ASSERT_NE(copy, nullptr);
  HENHMETAFILE reread = GetEnhMetaFileA(copyPath.c_str());
  EXPECT_EQ(bitsOf(reread), bytes);
  HENHMETAFILE fromBits = SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data());
  EXPECT_EQ(bitsOf(fromBits), bytes);
  for (HENHMETAFILE m : {emf, fromFile, copy, reread, fromBits}) EXPECT_TRUE(DeleteEnhMetaFile(m));
  EXPECT_FALSE(DeleteEnhMetaFile(emf));

  // Bytes that are not a whole metafile are refused.
  const std::vector<BYTE> truncated(bytes.begin(), bytes.end() - 20);
  EXPECT_EQ(SetEnhMetaFileBits(static_cast<UINT>(truncated.size()), truncated.data()), nullptr);
  std::vector<BYTE> badSize = bytes;
  const size_t second = h.nSize;
  badSize[second + 6] = 0x7F;  // the second record's size runs past the end
  EXPECT_EQ(SetEnhMetaFileBits(static_cast<UINT>(badSize.size()), badSize.data()), nullptr);
  std::vector<BYTE> junk(200, 0x41);
  EXPECT_EQ(SetEnhMetaFileBits(static_cast<UINT>(junk.size()), junk.data()), nullptr);
}

// An independent reader renders the file: the shapes and the text are there.
TEST(EnhMetaFile, AnotherReaderRendersTheFile) {
  const std::string path = outPath("scene-svg.emf");
  HENHMETAFILE emf = recordScene(path);
  ASSERT_NE(emf, nullptr);
  DeleteEnhMetaFile(emf);
  const std::string svg = path + ".svg";
  EXPECT_EQ(unsafeEmfRecords(fileBytes(path)), "");
  const ToolResult r = runTool("emf2svg-conv -i '" + path + "' -o '" + svg + "'");
  ASSERT_EQ(r.status, 0) << r.out;
  std::ifstream in(svg);
  std::stringstream text;
  text << in.rdbuf();
  const std::string s = text.str();
  EXPECT_NE(s.find("<svg"), std::string::npos);
  EXPECT_NE(s.find("<ellipse"), std::string::npos) << s.substr(0, 2000);
  EXPECT_NE(s.find("<image"), std::string::npos);
  EXPECT_NE(s.find("帳票A1"), std::string::npos);
}

// 32-bit DIBs stretched with raster operations (a form's round-ended ruled
// lines go down as SRCAND copies) pass libuemf's record checks and
// emf2svg-conv converts them.
TEST(EnhMetaFile, StretchedDibsWithRasterOperationsConvert) {
  for (DWORD rop : {SRCCOPY, SRCAND, SRCPAINT}) {
    SCOPED_TRACE(rop);
    const std::string path = outPath("dib-rop.emf");
    HDC rec = CreateEnhMetaFileA(nullptr, path.c_str(), nullptr, nullptr);
    std::vector<std::uint32_t> pixels(16 * 8, 0x00FF0000);
    BITMAPINFOHEADER h{sizeof(BITMAPINFOHEADER), 16, 8, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    StretchDIBits(rec, -5, 10, 64, 32, 0, 0, 16, 8, pixels.data(), reinterpret_cast<BITMAPINFO*>(&h), DIB_RGB_COLORS,
                  rop);
    DeleteEnhMetaFile(CloseEnhMetaFile(rec));
    EXPECT_EQ(unsafeEmfRecords(fileBytes(path)), "");
    const ToolResult r = runTool("emf2svg-conv -i '" + path + "' -o '" + path + ".svg'");
    EXPECT_EQ(r.status, 0) << r.out;
  }
}

// A page recorded on a 600 dpi printer in twips (window 1440, viewport the
// printer's resolution) holds the DC's mapping records and its figures in
// twips, and plays back at its real size on DCs of 300 and 150 dpi, each
// given the frame at its own resolution: the one-inch square drawn an inch
// from the corner covers an inch of pixels there.
TEST(EnhMetaFile, RecordedAtAPrinterResolutionPlaysAtItsRealSize) {
  const std::string pdf = outPath("reference.pdf");
  const ZunPrinterSetup setup{pdf.c_str(), ZUN_PRINT_PDF, 2100, 2970, 600, 600, DMORIENT_PORTRAIT, 0, 0};
  HDC printer = ZunGdiCreatePrinterDC(&setup, FALSE);
  ASSERT_NE(printer, nullptr);
  const RECT frame{0, 0, 7620, 5080};  // 3 x 2 inches in 0.01 mm
  HDC rec = CreateEnhMetaFileA(printer, nullptr, &frame, nullptr);
  SetMapMode(rec, MM_ANISOTROPIC);
  SetWindowExtEx(rec, 1440, 1440, nullptr);
  SetViewportExtEx(rec, 600, 600, nullptr);
  SelectObject(rec, GetStockObject(BLACK_BRUSH));
  SelectObject(rec, GetStockObject(NULL_PEN));
  Rectangle(rec, 1440, 1440, 2880, 2880);
  HENHMETAFILE emf = CloseEnhMetaFile(rec);
  DeleteDC(printer);
  ASSERT_NE(emf, nullptr);
  const std::vector<BYTE> bytes = bitsOf(emf);
  EXPECT_EQ(unsafeEmfRecords(bytes), "");
  // The DC's mapping goes down as its records, the square in twips.
  auto word = [&](size_t at) {
    std::uint32_t v = 0;
    std::memcpy(&v, &bytes[at], 4);
    return v;
  };
  std::map<std::uint32_t, std::vector<std::int32_t>> seen;
  for (size_t at = 0; at + 8 <= bytes.size(); at += word(at + 4)) {
    std::vector<std::int32_t>& fields = seen[word(at)];
    for (size_t f = 8; f < 24 && f + 4 <= word(at + 4); f += 4) fields.push_back(std::int32_t(word(at + f)));
  }
  EXPECT_EQ(seen[U_EMR_SETMAPMODE], std::vector<std::int32_t>{MM_ANISOTROPIC});
  EXPECT_EQ(seen[U_EMR_SETWINDOWEXTEX], (std::vector<std::int32_t>{1440, 1440}));
  EXPECT_EQ(seen[U_EMR_SETVIEWPORTEXTEX], (std::vector<std::int32_t>{600, 600}));
  EXPECT_EQ(seen[U_EMR_SETWINDOWORGEX], (std::vector<std::int32_t>{0, 0}));
  EXPECT_EQ(seen[U_EMR_SETVIEWPORTORGEX], (std::vector<std::int32_t>{0, 0}));
  EXPECT_EQ(seen[U_EMR_RECTANGLE], (std::vector<std::int32_t>{1440, 1440, 2880, 2880}));
  for (int dpi : {300, 150}) {
    SCOPED_TRACE(dpi);
    const int w = 3 * dpi, h = 2 * dpi;
    Canvas c(w, h);
    const RECT target{0, 0, static_cast<LONG>(std::lround(frame.right * dpi / 2540.0)),
                      static_cast<LONG>(std::lround(frame.bottom * dpi / 2540.0))};
    ASSERT_TRUE(PlayEnhMetaFile(c.dc, emf, &target));
    EXPECT_NEAR(c.count(kBlack), dpi * dpi, 2 * dpi + 1);
    EXPECT_EQ(c.at(dpi + dpi / 2, dpi / 2 + dpi / 2 + dpi / 4), kBlack);
    EXPECT_EQ(c.at(dpi - 2, dpi - 2), kWhite);
    EXPECT_EQ(c.at(2 * dpi + 1, 2 * dpi - 1), kWhite);
  }
  DeleteEnhMetaFile(emf);
}

// Played onto a printer page, the records become vectors and text there.
TEST(EnhMetaFile, PlaysOntoAPrinterPage) {
  HENHMETAFILE emf = recordScene("");
  const std::string pdf = outPath("emf-page.pdf");
  const ZunPrinterSetup setup{pdf.c_str(), ZUN_PRINT_PDF, 2100, 2970, 300, 300, DMORIENT_PORTRAIT, 0, 0};
  HDC dc = ZunGdiCreatePrinterDC(&setup, FALSE);
  DOCINFOA info{sizeof(DOCINFOA), "emf", nullptr, nullptr, 0};
  ASSERT_GT(StartDocA(dc, &info), 0);
  ASSERT_GT(StartPage(dc), 0);
  const RECT target{300, 300, 300 + 3 * kW, 300 + 3 * kH};
  EXPECT_TRUE(PlayEnhMetaFile(dc, emf, &target));
  ASSERT_GT(EndPage(dc), 0);
  ASSERT_GT(EndDoc(dc), 0);
  DeleteDC(dc);
  DeleteEnhMetaFile(emf);
  EXPECT_EQ(runTool("qpdf --check '" + pdf + "'").status, 0);
  EXPECT_NE(runTool("pdftotext '" + pdf + "' -").out.find("帳票A1"), std::string::npos);
  const Grey g = rasterisePdf(pdf, 300);
  EXPECT_LT(g.at(300 + 3 * 45, 300 + 3 * 35), 128);  // the red rectangle's inside, dark in grey
}

namespace {

std::uint32_t le32(const std::vector<BYTE>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | std::uint32_t(b[at + 3]) << 24;
}
void putLe32(std::vector<BYTE>& b, size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<BYTE>(v >> (8 * i));
}

// The records that carry a DIB, with the places of its info and bits fields.
struct DibRecord {
  std::uint32_t type, offInfo, offBits;
};
constexpr DibRecord kStretchDibits{81, 48, 56}, kDibPatternBrush{94, 16, 24};

}  // namespace

// A DIB whose header asks for more than its record holds is refused: the
// playback reports the failure, reads nothing outside the file and still
// plays every other record.
TEST(EnhMetaFile, DibsLargerThanTheirRecordAreRefused) {
  HENHMETAFILE emf = recordScene("");
  ASSERT_NE(emf, nullptr);
  const std::vector<BYTE> bytes = bitsOf(emf);
  DeleteEnhMetaFile(emf);
  struct Case {
    const char* name;
    DibRecord record;
    // Each byte within the info, or past the info's end for the bits' count, and its new value.
    std::vector<std::pair<size_t, std::uint32_t>> fields;
  } cases[] = {
      {"rows far past the bits", kStretchDibits, {{8, 0x10000}}},
      {"header past the info", kStretchDibits, {{0, 0x1000}}},
      {"bits count short of the rows", kStretchDibits, {{SIZE_MAX, 4}}},
      // 8 bits a pixel, BI_RLE8, and an image size past the record.
      {"coded rows past the bits", kStretchDibits, {{12, 0x00080001}, {16, BI_RLE8}, {20, 0x100000}}},
      {"pattern rows far past the bits", kDibPatternBrush, {{8, 0x10000}}},
      {"pattern header past the info", kDibPatternBrush, {{0, 0x1000}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<BYTE> doctored = bytes;
    bool found = false;
    for (size_t at = 0; at + 8 <= doctored.size() && !found; at += le32(doctored, at + 4)) {
      if (le32(doctored, at) != c.record.type) continue;
      found = true;
      const std::uint32_t info = le32(doctored, at + c.record.offInfo);
      for (const auto& [field, value] : c.fields) {
        if (field == SIZE_MAX)
          putLe32(doctored, at + c.record.offBits + 4, value);
        else
          putLe32(doctored, at + info + field, value);
      }
    }
    ASSERT_TRUE(found);
    HENHMETAFILE bad = SetEnhMetaFileBits(static_cast<UINT>(doctored.size()), doctored.data());
    ASSERT_NE(bad, nullptr);
    Canvas played(kW, kH);
    const RECT all{0, 0, kW, kH};
    EXPECT_FALSE(PlayEnhMetaFile(played.dc, bad, &all));
    EXPECT_EQ(played.raw(40, 30), 0xFF0000u);  // the red rectangle before it still plays
    DeleteEnhMetaFile(bad);
  }
}

// A count so large that its bytes wrap round to a size that fits is refused
// at once: no endless loop over regions, points or characters.
TEST(EnhMetaFile, CountsThatWrapRoundAreRefused) {
  HENHMETAFILE emf = recordScene("");
  ASSERT_NE(emf, nullptr);
  const std::vector<BYTE> bytes = bitsOf(emf);
  DeleteEnhMetaFile(emf);
  struct Case {
    const char* name;
    std::uint32_t type, field, value;
  } cases[] = {
      {"clip rectangles", 75, 24, 0x10000001},  // 16-byte rectangles: 16 bytes
      {"line points", 4, 24, 0x20000001},       // 8-byte points: 8 bytes
      {"polygon figures", 8, 24, 0x40000001},   // 4-byte counts: 4 bytes
      {"text characters", 84, 44, 0x80000001},  // 2-byte characters, 4-byte advances: 2 and 4 bytes
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<BYTE> doctored = bytes;
    bool found = false;
    for (size_t at = 0; at + 8 <= doctored.size() && !found; at += le32(doctored, at + 4)) {
      if (le32(doctored, at) != c.type) continue;
      found = true;
      putLe32(doctored, at + c.field, c.value);
    }
    ASSERT_TRUE(found);
    HENHMETAFILE bad = SetEnhMetaFileBits(static_cast<UINT>(doctored.size()), doctored.data());
    ASSERT_NE(bad, nullptr);
    Canvas played(kW, kH);
    const RECT all{0, 0, kW, kH};
    EXPECT_FALSE(PlayEnhMetaFile(played.dc, bad, &all));
    EXPECT_EQ(played.raw(40, 30), 0xFF0000u);
    DeleteEnhMetaFile(bad);
  }
}
