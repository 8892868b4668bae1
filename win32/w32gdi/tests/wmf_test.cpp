// Windows metafiles: a drawing recorded into a WMF and played back matches
// the same drawing done directly, from memory, from a file and behind a
// placeable header; broken bytes are refused.
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "gdi_fixture.h"
#include "tool_support.h"

using namespace gdi_test;

namespace {

constexpr int kW = 240, kH = 160;

// Shapes with wide, dashed and null pens, hatch and pattern brushes, a
// winding polygon, a monochrome blit, raster operations, pixels and text.
void drawScene(HDC dc) {
  PatBlt(dc, 0, 0, kW, kH, WHITENESS);
  HPEN wide = CreatePen(PS_SOLID, 4, kBlue);
  HBRUSH red = CreateSolidBrush(kRed);
  HGDIOBJ oldPen = SelectObject(dc, wide);
  HGDIOBJ oldBrush = SelectObject(dc, red);
  Rectangle(dc, 8, 8, 70, 50);
  Ellipse(dc, 80, 8, 150, 60);
  HBRUSH hatch = CreateHatchBrush(HS_CROSS, RGB(0, 128, 0));
  SelectObject(dc, hatch);
  SelectObject(dc, GetStockObject(BLACK_PEN));
  RoundRect(dc, 160, 8, 232, 60, 16, 12);
  HPEN dashed = CreatePen(PS_DOT, 1, kBlack);
  SelectObject(dc, dashed);
  MoveToEx(dc, 8, 66, nullptr);
  LineTo(dc, 230, 72);
  SelectObject(dc, GetStockObject(NULL_PEN));
  SetPolyFillMode(dc, WINDING);
  const POINT star[] = {{30, 80}, {48, 130}, {8, 98}, {56, 98}, {14, 130}};
  Polygon(dc, star, 5);
  const BYTE bits[] = {0xCC, 0, 0x66, 0, 0x33, 0, 0x99, 0, 0xCC, 0, 0x66, 0, 0x33, 0, 0x99, 0};
  HBITMAP pattern = CreateBitmap(8, 8, 1, 1, bits);
  HBRUSH patternBrush = CreatePatternBrush(pattern);
  const RECT patch{64, 80, 104, 120};
  FillRect(dc, &patch, patternBrush);
  HDC mem = CreateCompatibleDC(dc);
  HGDIOBJ oldBm = SelectObject(mem, pattern);
  SetTextColor(dc, RGB(0, 0, 160));
  StretchBlt(dc, 110, 80, 24, 24, mem, 0, 0, 8, 8, SRCCOPY);
  SelectObject(mem, oldBm);
  DeleteDC(mem);
  SetTextColor(dc, kBlack);
  SelectObject(dc, red);
  PatBlt(dc, 140, 80, 30, 30, PATINVERT);
  const RECT inv{150, 95, 190, 125};
  InvertRect(dc, &inv);
  SetPixel(dc, 3, 155, RGB(1, 2, 3));
  HFONT font = cp932Font("ＭＳ ゴシック", -16, FW_BOLD, true);
  SelectObject(dc, font);
  SetBkColor(dc, RGB(255, 255, 0));
  const std::string text = sjis("帳票A1");
  const INT dx[] = {20, 0, 20, 0, 12, 12};
  ExtTextOutA(dc, 8, 136, 0, nullptr, text.c_str(), static_cast<UINT>(text.size()), dx);
  SetBkMode(dc, TRANSPARENT);
  HFONT vertical =
      CreateFontA(-14, 0, 2700, 2700, FW_NORMAL, 0, 0, 0, SHIFTJIS_CHARSET, 0, 0, 0, 0, sjis("@ＭＳ 明朝").c_str());
  SelectObject(dc, vertical);
  const std::string column = sjis("縦書き");
  TextOutA(dc, 234, 70, column.c_str(), static_cast<int>(column.size()));
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  SelectObject(dc, GetStockObject(SYSTEM_FONT));
  for (HGDIOBJ o : {(HGDIOBJ)wide, (HGDIOBJ)red, (HGDIOBJ)hatch, (HGDIOBJ)dashed, (HGDIOBJ)pattern,
                    (HGDIOBJ)patternBrush, (HGDIOBJ)font, (HGDIOBJ)vertical})
    DeleteObject(o);
}

std::vector<BYTE> bitsOf(HMETAFILE h) {
  std::vector<BYTE> out(GetMetaFileBitsEx(h, 0, nullptr));
  EXPECT_EQ(GetMetaFileBitsEx(h, static_cast<UINT>(out.size()), out.data()), out.size());
  return out;
}

// A placeable header before WMF bytes: the key, the box, 96 units an inch
// and the XOR of its first ten words.
std::vector<BYTE> placeable(const std::vector<BYTE>& wmf) {
  const WORD words[10] = {0xCDD7, 0x9AC6, 0, 0, 0, WORD(kW), WORD(kH), 96, 0, 0};
  WORD sum = 0;
  for (WORD w : words) sum ^= w;
  std::vector<BYTE> out;
  for (WORD w : words) out.insert(out.end(), {BYTE(w & 0xFF), BYTE(w >> 8)});
  out.insert(out.end(), {BYTE(sum & 0xFF), BYTE(sum >> 8)});
  out.insert(out.end(), wmf.begin(), wmf.end());
  return out;
}

}  // namespace

TEST(WindowsMetaFile, PlaybackMatchesTheDirectDrawing) {
  Canvas direct(kW, kH);
  drawScene(direct.dc);
  ASSERT_LT(direct.count(kWhite), kW * kH * 3 / 4);
  const std::string path = outPath("scene.wmf");
  const std::string windowsPath = "Z:" + path;
  HDC rec = CreateMetaFileA(windowsPath.c_str());
  ASSERT_NE(rec, nullptr);
  EXPECT_EQ(GetObjectType(rec), DWORD(OBJ_METADC));
  EXPECT_EQ(CloseEnhMetaFile(rec), nullptr);  // not an enhanced metafile DC
  drawScene(rec);
  HMETAFILE wmf = CloseMetaFile(rec);
  ASSERT_NE(wmf, nullptr);
  Canvas played(kW, kH);
  ASSERT_TRUE(PlayMetaFile(played.dc, wmf));
  EXPECT_EQ(differingPixels(direct, played), 0);

  // The file on disk, and the bytes behind a placeable header, play the same.
  std::ifstream in(path, std::ios::binary);
  const std::vector<BYTE> file{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_GT(file.size(), 18u);
  EXPECT_EQ(file[0], 2);  // a disk metafile
  HMETAFILE fromFile = GetMetaFileA(windowsPath.c_str());
  ASSERT_NE(fromFile, nullptr);
  const std::vector<BYTE> bits = bitsOf(wmf);
  std::vector<BYTE> withHeader = placeable(bits);
  HMETAFILE fromPlaceable = SetMetaFileBitsEx(static_cast<UINT>(withHeader.size()), withHeader.data());
  ASSERT_NE(fromPlaceable, nullptr);
  EXPECT_EQ(bitsOf(fromPlaceable), bits);
  for (HMETAFILE h : {fromFile, fromPlaceable}) {
    Canvas again(kW, kH);
    ASSERT_TRUE(PlayMetaFile(again.dc, h));
    EXPECT_EQ(differingPixels(direct, again), 0);
    DeleteMetaFile(h);
  }
  DeleteMetaFile(wmf);

  // A wrong checksum, a cut record and a missing end record are refused.
  withHeader[20] ^= 1;
  std::vector<BYTE> cut(bits.begin(), bits.end() - 10), noEnd(bits.begin(), bits.end() - 6);
  for (const std::vector<BYTE>* bad : {&withHeader, &cut, &noEnd}) {
    SetLastError(0);
    EXPECT_EQ(SetMetaFileBitsEx(static_cast<UINT>(bad->size()), bad->data()), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_DATA));
  }
}

namespace {

void putWord(std::vector<BYTE>& b, unsigned v) { b.insert(b.end(), {BYTE(v & 0xFF), BYTE(v >> 8)}); }
void putDword(std::vector<BYTE>& b, std::uint32_t v) {
  putWord(b, v & 0xFFFF);
  putWord(b, v >> 16);
}

// A memory WMF of one StretchDIB record that stretches the packed DIB over
// 10 x 10 pixels at the origin.
std::vector<BYTE> stretchDibFile(const std::vector<BYTE>& dib) {
  const std::uint32_t recordWords = 3 + 11 + static_cast<std::uint32_t>(dib.size() / 2);
  std::vector<BYTE> b;
  for (unsigned w : {1u, 9u, 0x300u}) putWord(b, w);
  putDword(b, 9 + recordWords + 3);
  putWord(b, 0);
  putDword(b, recordWords);
  putWord(b, 0);
  putDword(b, recordWords);
  putWord(b, 0x0F43);
  putDword(b, SRCCOPY);
  for (unsigned w : {unsigned(DIB_RGB_COLORS), 1u, 1u, 0u, 0u, 10u, 10u, 0u, 0u}) putWord(b, w);
  b.insert(b.end(), dib.begin(), dib.end());
  putDword(b, 3);
  putWord(b, 0);
  return b;
}

}  // namespace

// A bit-field DIB's rows start after its three masks, a run-length coded
// DIB's after its colour table; masks the record cuts short, or coded rows
// longer than the record, make the record draw nothing, and nothing past
// it is read.
TEST(WindowsMetaFile, BitFieldDibsKeepTheirMasksApart) {
  std::vector<BYTE> header;
  for (std::uint32_t v : {40u, 1u, 1u}) putDword(header, v);
  putWord(header, 1);
  putWord(header, 32);
  for (std::uint32_t v : {std::uint32_t(BI_BITFIELDS), 4u, 0u, 0u, 0u, 0u}) putDword(header, v);
  std::vector<BYTE> whole = header;
  for (std::uint32_t v : {0xFF0000u, 0xFF00u, 0xFFu, 0x0000FFu}) putDword(whole, v);  // masks, one blue pixel
  std::vector<BYTE> cut = header;
  putDword(cut, 0xFF0000u);  // one mask word, nothing after
  // An RLE8 DIB of one blue pixel (a run of index 0, the end of the
  // bitmap), its image size 4 or far past the record.
  auto rle8 = [](std::uint32_t imageSize) {
    std::vector<BYTE> d;
    for (std::uint32_t v : {40u, 1u, 1u}) putDword(d, v);
    putWord(d, 1);
    putWord(d, 8);
    for (std::uint32_t v : {std::uint32_t(BI_RLE8), imageSize, 0u, 0u, 1u, 0u, 0x0000FFu}) putDword(d, v);
    for (BYTE b : {1, 0, 0, 1}) d.push_back(b);
    return d;
  };
  const std::vector<BYTE> coded = rle8(4), codedPast = rle8(0x100000);
  struct Case {
    const char* name;
    const std::vector<BYTE>* dib;
    std::uint32_t expected;
  } cases[] = {{"masks then the pixel", &whole, 0x0000FFu},
               {"masks cut short", &cut, 0xFFFFFFu},
               {"run-length coded", &coded, 0x0000FFu},
               {"coded size past the record", &codedPast, 0xFFFFFFu}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<BYTE> file = stretchDibFile(*c.dib);
    HMETAFILE wmf = SetMetaFileBitsEx(static_cast<UINT>(file.size()), file.data());
    ASSERT_NE(wmf, nullptr);
    Canvas played(20, 20);
    PlayMetaFile(played.dc, wmf);
    EXPECT_EQ(played.raw(5, 5), c.expected);
    DeleteMetaFile(wmf);
  }
}
