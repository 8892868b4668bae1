// Window device contexts: a window that paints in WM_PAINT is saved as PNG
// and judged by pngcheck and by its pixels; the paint DC is clipped to the
// update region and its attributes are fresh at each BeginPaint.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "w32gdi/w32gdi.h"
#include "w32user/w32user.h"

namespace {

// Paints a red rectangle and changes the DC's text colour, which must not
// outlive the paint.
LRESULT CALLBACK painter(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    EXPECT_EQ(GetTextColor(dc), RGB(0, 0, 0));
    SetTextColor(dc, RGB(0, 0, 255));
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    const RECT box{10, 10, 60, 40};
    FillRect(dc, &box, red);
    DeleteObject(red);
    EndPaint(hwnd, &ps);
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

std::string run(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
  }
  return out;
}

TEST(WindowPainting, APaintedWindowIsSavedAsPng) {
  WNDCLASSA c{};
  c.lpfnWndProc = painter;
  c.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<ULONG_PTR>(COLOR_WINDOW + 1));
  c.lpszClassName = "Painter";
  ASSERT_NE(RegisterClassA(&c), 0);
  HWND w = CreateWindowExA(0, "Painter", "paint", WS_POPUP | WS_VISIBLE, 0, 0, 120, 80, nullptr, nullptr, nullptr,
                           nullptr);
  ASSERT_NE(w, nullptr);
  UpdateWindow(w);

  const std::string path = std::string(std::getenv("ZUN_HOME")) + "/painted.png";
  ASSERT_TRUE(ZunTestSaveWindowPng(w, path.c_str()));
  EXPECT_NE(run("pngcheck '" + path + "' 2>&1").find("OK"), std::string::npos);
  // The pixels as ImageMagick reads them: the box red, the rest the window colour.
  const std::string inside = run("convert '" + path + "' -format '%[pixel:p{30,20}]' info:");
  const std::string outside = run("convert '" + path + "' -format '%[pixel:p{100,70}]' info:");
  EXPECT_EQ(inside, "srgb(255,0,0)");
  EXPECT_EQ(outside, "srgb(255,255,255)");
  const std::string size = run("convert '" + path + "' -format '%wx%h' info:");
  EXPECT_EQ(size, "120x80");

  // A second paint of part of the window reaches that part only, with fresh attributes.
  HDC dc = GetDC(w);
  HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
  const RECT all{0, 0, 120, 80};
  FillRect(dc, &all, green);
  DeleteObject(green);
  ReleaseDC(w, dc);
  const RECT part{0, 0, 20, 20};
  InvalidateRect(w, &part, TRUE);
  UpdateWindow(w);
  ASSERT_TRUE(ZunTestSaveWindowPng(w, path.c_str()));
  EXPECT_EQ(run("convert '" + path + "' -format '%[pixel:p{5,5}]' info:"), "srgb(255,255,255)");  // erased
  EXPECT_EQ(run("convert '" + path + "' -format '%[pixel:p{15,15}]' info:"), "srgb(255,0,0)");  // painted again
  EXPECT_EQ(run("convert '" + path + "' -format '%[pixel:p{40,30}]' info:"), "srgb(0,255,0)");  // outside the update
  EXPECT_EQ(WindowFromDC(dc), w);
  DestroyWindow(w);
  EXPECT_EQ(WindowFromDC(dc), nullptr);
}

}  // namespace
