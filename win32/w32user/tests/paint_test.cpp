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
  UnregisterClassA("Painter", nullptr);  // an earlier run's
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

namespace {

// The pixels of a saved window, as ImageMagick decodes its PNG.
struct Pixels {
  int width = 0, height = 0;
  std::string rgb;
  COLORREF at(int x, int y) const {
    const size_t i = (static_cast<size_t>(y) * width + x) * 3;
    return RGB(static_cast<BYTE>(rgb[i]), static_cast<BYTE>(rgb[i + 1]), static_cast<BYTE>(rgb[i + 2]));
  }
  int count(COLORREF c, const RECT& r) const {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) n += at(x, y) == c;
    return n;
  }
};

Pixels pixelsOf(HWND w, const char* name) {
  const std::string path = std::string(std::getenv("ZUN_HOME")) + "/" + name + ".png";
  EXPECT_TRUE(ZunTestSaveWindowPng(w, path.c_str()));
  EXPECT_NE(run("pngcheck '" + path + "' 2>&1").find("OK"), std::string::npos);
  const std::string ppm = run("convert '" + path + "' -depth 8 ppm:-");
  Pixels p;
  int maxValue = 0, used = 0;
  if (std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &p.width, &p.height, &maxValue, &used) != 3) return p;
  p.rgb = ppm.substr(static_cast<size_t>(used) + 1);
  if (p.rgb.size() < static_cast<size_t>(p.width) * p.height * 3) p = Pixels{};
  return p;
}

constexpr COLORREF kInk = RGB(0, 0, 255);
constexpr COLORREF kPaper = RGB(255, 255, 0);
int g_colourRequests = 0;

// A parent that colours its buttons: blue ink on a yellow brush.
LRESULT CALLBACK colouringParent(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  static HBRUSH paper = CreateSolidBrush(kPaper);
  if (msg == WM_CTLCOLORBTN) {
    ++g_colourRequests;
    SetTextColor(reinterpret_cast<HDC>(wp), kInk);
    SetBkMode(reinterpret_cast<HDC>(wp), TRANSPARENT);
    return reinterpret_cast<LRESULT>(paper);
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

class ButtonPainting : public testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSA c{};
    c.lpfnWndProc = colouringParent;
    c.lpszClassName = "ButtonParent";
    RegisterClassA(&c);
    parent_ = CreateWindowExA(0, "ButtonParent", "", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr, nullptr,
                              nullptr);
    g_colourRequests = 0;
  }
  void TearDown() override { DestroyWindow(parent_); }
  HWND button(const char* text, DWORD style, int y) {
    HWND b = CreateWindowExA(0, "BUTTON", text, WS_CHILD | WS_VISIBLE | style, 0, y, 120, 24, parent_, nullptr,
                             nullptr, nullptr);
    UpdateWindow(b);
    return b;
  }
  HWND parent_ = nullptr;
};

TEST_F(ButtonPainting, ACheckBoxPaintsInTheColoursItsParentLeavesInTheDc) {
  HWND box = button("Ab", BS_AUTOCHECKBOX, 0);
  const Pixels off = pixelsOf(box, "check_off");
  ASSERT_EQ(off.width, 120);
  EXPECT_GT(g_colourRequests, 0);
  // The background brush, the box's frame and the text in the ink.
  EXPECT_EQ(off.at(119, 0), kPaper);
  EXPECT_EQ(off.at(0, 12), kInk);
  EXPECT_GT(off.count(kInk, RECT{17, 0, 120, 24}), 0);
  const int inkInBoxOff = off.count(kInk, RECT{2, 7, 11, 16});
  SendMessageA(box, BM_SETCHECK, BST_CHECKED, 0);
  UpdateWindow(box);
  const Pixels on = pixelsOf(box, "check_on");
  EXPECT_GT(on.count(kInk, RECT{2, 7, 11, 16}), inkInBoxOff + 10);
  // Disabled: grey, no ink.
  EnableWindow(box, FALSE);
  UpdateWindow(box);
  const Pixels grey = pixelsOf(box, "check_disabled");
  EXPECT_EQ(grey.count(kInk, RECT{0, 0, 120, 24}), 0);
  EXPECT_GT(grey.count(GetSysColor(COLOR_GRAYTEXT), RECT{17, 0, 120, 24}), 0);
}

TEST_F(ButtonPainting, RadioButtonsPushButtonsAndGroupBoxes) {
  HWND radio = button("R", BS_AUTORADIOBUTTON, 0);
  SendMessageA(radio, BM_SETCHECK, BST_CHECKED, 0);
  UpdateWindow(radio);
  const Pixels r = pixelsOf(radio, "radio");
  EXPECT_EQ(r.at(6, 12), kInk);   // the dot
  EXPECT_NE(r.at(0, 6), kInk);    // outside the circle
  // A push button keeps the system's face and text colours.
  HWND push = button("OK", BS_PUSHBUTTON, 30);
  const Pixels p = pixelsOf(push, "push");
  EXPECT_EQ(p.at(5, 5), GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(p.count(kInk, RECT{0, 0, 120, 24}), 0);
  EXPECT_GT(p.count(GetSysColor(COLOR_BTNTEXT), RECT{2, 2, 118, 22}), 0);
  EXPECT_EQ(p.at(0, 0), GetSysColor(COLOR_BTNHIGHLIGHT));
  EXPECT_EQ(p.at(119, 23), GetSysColor(COLOR_BTNSHADOW));
  // A group box: the frame in the shadow colour, the caption in the ink.
  HWND group = CreateWindowExA(0, "BUTTON", "Group", WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 0, 60, 120, 60, parent_,
                               nullptr, nullptr, nullptr);
  UpdateWindow(group);
  const Pixels g = pixelsOf(group, "group");
  EXPECT_EQ(g.at(0, 40), GetSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(g.at(119, 59), GetSysColor(COLOR_BTNSHADOW));
  EXPECT_GT(g.count(kInk, RECT{8, 0, 60, 20}), 0);
  EXPECT_EQ(g.at(60, 30), kPaper);
}

TEST_F(ButtonPainting, TheFontOfWmSetFontIsKeptAndUsed) {
  HWND box = button("WWWW", BS_CHECKBOX, 0);
  EXPECT_EQ(SendMessageA(box, WM_GETFONT, 0, 0), 0);
  LOGFONTA lf{};
  lf.lfHeight = -20;
  std::strcpy(lf.lfFaceName, "IPAGothic");
  HFONT big = CreateFontIndirectA(&lf);
  const Pixels small = pixelsOf(box, "font_default");
  SendMessageA(box, WM_SETFONT, reinterpret_cast<WPARAM>(big), TRUE);
  EXPECT_EQ(SendMessageA(box, WM_GETFONT, 0, 0), reinterpret_cast<LRESULT>(big));
  UpdateWindow(box);
  const Pixels large = pixelsOf(box, "font_big");
  EXPECT_GT(large.count(kInk, RECT{17, 0, 120, 24}), small.count(kInk, RECT{17, 0, 120, 24}));
  DestroyWindow(box);
  DeleteObject(big);
}

}  // namespace
