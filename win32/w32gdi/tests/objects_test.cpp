// Object handles, selection, SaveDC/RestoreDC and device capabilities.
#include <cstdint>

#include "gdi_fixture.h"

using namespace gdi_test;

// Handles must fit in 32 bits even where pointers are 64 bits wide, and a handle stops naming its
// object once that is deleted. Like the other tests here, this one makes and frees its own objects
// and DCs, so no state passes between tests.
TEST(Objects, HandlesFitIn32BitsAndNameTheirType) {
  HPEN pen = CreatePen(PS_SOLID, 1, kRed);
  HBRUSH brush = CreateSolidBrush(kBlue);
  HBITMAP bm = CreateBitmap(4, 4, 1, 1, nullptr);
  HRGN rgn = CreateRectRgn(0, 0, 1, 1);
  HDC dc = CreateCompatibleDC(nullptr);
  // The casts give the braced list one element type.
  for (HGDIOBJ h : {HGDIOBJ(pen), HGDIOBJ(brush), HGDIOBJ(bm), HGDIOBJ(rgn), HGDIOBJ(dc)})
    EXPECT_LE(reinterpret_cast<std::uintptr_t>(h), 0xFFFFFFFFu);
  EXPECT_EQ(GetObjectType(pen), DWORD(OBJ_PEN));
  EXPECT_EQ(GetObjectType(brush), DWORD(OBJ_BRUSH));
  EXPECT_EQ(GetObjectType(bm), DWORD(OBJ_BITMAP));
  EXPECT_EQ(GetObjectType(rgn), DWORD(OBJ_REGION));
  EXPECT_EQ(GetObjectType(dc), DWORD(OBJ_MEMDC));
  // The DC is left out because DeleteDC, not DeleteObject, frees it below.
  for (HGDIOBJ h : {HGDIOBJ(pen), HGDIOBJ(brush), HGDIOBJ(bm), HGDIOBJ(rgn)}) EXPECT_TRUE(DeleteObject(h));
  // Nothing is created between the deletion and these checks, so the pen's old handle value cannot
  // have been handed out again.
  EXPECT_EQ(GetObjectType(pen), 0u);
  EXPECT_FALSE(DeleteObject(pen));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
  EXPECT_TRUE(DeleteDC(dc));
}

TEST(Objects, StockObjectsSurviveDeleteAndANewDcSelectsThem) {
  HDC dc = CreateCompatibleDC(nullptr);
  EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), GetStockObject(BLACK_PEN));
  EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), GetStockObject(WHITE_BRUSH));
  EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), GetStockObject(SYSTEM_FONT));
  // Deleting a stock object reports success but does nothing: the pen, still selected in dc, can
  // be read in full afterwards.
  EXPECT_TRUE(DeleteObject(GetStockObject(BLACK_PEN)));
  LOGPEN lp{};
  ASSERT_EQ(GetObjectA(GetStockObject(BLACK_PEN), sizeof(lp), &lp), int(sizeof(lp)));
  EXPECT_EQ(lp.lopnColor, kBlack);
  // The default bitmap of a memory DC is 1x1 monochrome.
  BITMAP bm{};
  ASSERT_EQ(GetObjectA(GetCurrentObject(dc, OBJ_BITMAP), sizeof(bm), &bm), int(sizeof(bm)));
  EXPECT_EQ(bm.bmWidth, 1);
  EXPECT_EQ(bm.bmBitsPixel, 1);
  DeleteDC(dc);
}

TEST(Objects, GetObjectDescribesWhatWasCreated) {
  HPEN pen = CreatePen(PS_DASH, 1, kRed);
  LOGPEN lp{};
  // With a null buffer GetObjectA returns the size needed and copies nothing.
  EXPECT_EQ(GetObjectA(pen, 0, nullptr), int(sizeof(LOGPEN)));
  ASSERT_EQ(GetObjectA(pen, sizeof(lp), &lp), int(sizeof(lp)));
  EXPECT_EQ(lp.lopnStyle, UINT(PS_DASH));
  EXPECT_EQ(lp.lopnColor, kRed);
  HBRUSH hatch = CreateHatchBrush(HS_CROSS, kBlue);
  LOGBRUSH lb{};
  ASSERT_EQ(GetObjectA(hatch, sizeof(lb), &lb), int(sizeof(lb)));
  EXPECT_EQ(lb.lbStyle, UINT(BS_HATCHED));
  EXPECT_EQ(lb.lbHatch, ULONG_PTR(HS_CROSS));
  // HS_HORIZONTAL to HS_DIAGCROSS are 0 to 5, so 6 is the first style past the range.
  EXPECT_EQ(CreateHatchBrush(6, kBlue), nullptr);
  LOGBRUSH geometric{BS_SOLID, kRed, 0};
  HPEN ext = ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_FLAT, 5, &geometric, 0, nullptr);
  EXPECT_EQ(GetObjectType(ext), DWORD(OBJ_EXTPEN));
  // A cosmetic pen is one pixel wide.
  EXPECT_EQ(ExtCreatePen(PS_COSMETIC | PS_SOLID, 3, &geometric, 0, nullptr), nullptr);
  for (HGDIOBJ h : {HGDIOBJ(pen), HGDIOBJ(hatch), HGDIOBJ(ext)}) DeleteObject(h);
}

TEST(Objects, ABitmapLivesInOneDcAtATime) {
  HDC a = CreateCompatibleDC(nullptr), b = CreateCompatibleDC(nullptr);
  HBITMAP bm = CreateCompatibleBitmap(a, 8, 8);
  // The previous bitmap is kept because selecting it again is what frees bm from this DC.
  HGDIOBJ old = SelectObject(a, bm);
  EXPECT_NE(old, nullptr);
  EXPECT_EQ(SelectObject(b, bm), nullptr);
  EXPECT_FALSE(DeleteObject(bm));  // still selected
  SelectObject(a, old);
  // Now that a has let go of bm, the selection refused above succeeds.
  EXPECT_NE(SelectObject(b, bm), nullptr);
  // bm is still selected in b here; deleting the DC releases it, so the DeleteObject that follows
  // can succeed.
  DeleteDC(b);
  EXPECT_TRUE(DeleteObject(bm));
  DeleteDC(a);
}

TEST(Objects, CompatibleBitmapOfANewMemoryDcIsMonochrome) {
  HDC screen = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
  ASSERT_NE(screen, nullptr);
  HDC mem = CreateCompatibleDC(screen);
  BITMAP bm{};
  // A new memory DC holds a monochrome 1x1 bitmap, and the compatible bitmap takes its format from
  // that, not from the screen the DC was made for.
  HBITMAP mono = CreateCompatibleBitmap(mem, 5, 5);
  GetObjectA(mono, sizeof(bm), &bm);
  EXPECT_EQ(bm.bmBitsPixel, 1);
  // Five 1-bit pixels round up to one 16-bit word, hence 2 bytes.
  EXPECT_EQ(bm.bmWidthBytes, 2);  // device bitmap rows are word aligned
  HBITMAP colour = CreateCompatibleBitmap(screen, 5, 5);
  GetObjectA(colour, sizeof(bm), &bm);
  EXPECT_EQ(bm.bmBitsPixel, 32);
  DeleteObject(mono);
  DeleteObject(colour);
  DeleteDC(mem);
  DeleteDC(screen);
  EXPECT_EQ(CreateDCA("NO SUCH PRINTER", nullptr, nullptr, nullptr), nullptr);
}

TEST(Objects, RestoreDcPutsBackStateAndObjects) {
  Canvas c(4, 4);
  HPEN red = CreatePen(PS_SOLID, 1, kRed);
  SetTextColor(c.dc, kBlue);
  // Level 1 holds blue text, MM_TEXT and the stock black pen.
  const int first = SaveDC(c.dc);
  EXPECT_EQ(first, 1);
  SelectObject(c.dc, red);
  SetTextColor(c.dc, kRed);
  SetMapMode(c.dc, MM_LOMETRIC);
  // Level 2 holds red text, MM_LOMETRIC and the red pen, stacked on level 1.
  EXPECT_EQ(SaveDC(c.dc), 2);
  SetBkMode(c.dc, TRANSPARENT);
  // A negative argument counts back from the newest save, so -1 pops level 2 and leaves level 1 in
  // place.
  EXPECT_TRUE(RestoreDC(c.dc, -1));
  EXPECT_EQ(GetBkMode(c.dc), OPAQUE);
  EXPECT_EQ(GetMapMode(c.dc), MM_LOMETRIC);
  // A positive argument names a level outright; restoring level 1 empties the stack, so the later
  // RestoreDC(1) fails.
  EXPECT_TRUE(RestoreDC(c.dc, first));
  EXPECT_EQ(GetTextColor(c.dc), kBlue);
  EXPECT_EQ(GetMapMode(c.dc), MM_TEXT);
  EXPECT_EQ(GetCurrentObject(c.dc, OBJ_PEN), GetStockObject(BLACK_PEN));
  EXPECT_FALSE(RestoreDC(c.dc, 1));  // nothing saved any more
  // The restore put the stock pen back, so red is no longer selected when it is deleted.
  DeleteObject(red);
}

TEST(Objects, DeviceCapsOfDisplayAndMemoryDcs) {
  HDC screen = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
  HDC mem = CreateCompatibleDC(nullptr);
  for (HDC dc : {screen, mem}) {
    EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_RASDISPLAY);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 96);
    // The memory DC answers 32 as well, although the bitmap selected in it is monochrome: the
    // capability describes the device.
    EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 32);
    EXPECT_EQ(GetDeviceCaps(dc, PLANES), 1);
    // Size in millimetres agrees with pixels and pixels an inch.
    EXPECT_NEAR(GetDeviceCaps(dc, HORZSIZE), GetDeviceCaps(dc, HORZRES) * 25.4 / 96, 1.0);
    // The tolerance covers rounding to whole millimetres: 1080 pixels give 285.75, so 285 and 286
    // both pass.
    EXPECT_NEAR(GetDeviceCaps(dc, VERTSIZE), GetDeviceCaps(dc, VERTRES) * 25.4 / 96, 1.0);
    const int raster = GetDeviceCaps(dc, RASTERCAPS);
    EXPECT_TRUE(raster & RC_BITBLT);
    EXPECT_TRUE(raster & RC_STRETCHDIB);
    // A physical page size belongs to printers, so display and memory DCs report 0.
    EXPECT_EQ(GetDeviceCaps(dc, PHYSICALWIDTH), 0);
  }
  DeleteDC(mem);
  DeleteDC(screen);
}
