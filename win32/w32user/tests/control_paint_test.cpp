// The controls paint themselves into their own rasters, headless: each
// raster is judged by ImageMagick (compare -metric AE) against the same
// texts and shapes drawn by the drawing library alone on a memory DC of the
// same size and font.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "w32gdi/w32gdi.h"
#include "w32user/commctrl.h"
#include "template_writer.h"
#include "w32user/w32user.h"

namespace {

// Runs a shell command and gives back what it wrote to standard output. The exit status is
// dropped, and a failed popen gives an empty string, so callers judge by the text alone. Standard
// error comes along only where the command itself redirects it.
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

// ZUN_HOME must be set, because a std::string may not be built from the null that getenv gives
// otherwise. The path is later put between single quotes in shell commands, so it may not contain
// one. A name used twice overwrites its earlier file.
std::string pathOf(const std::string& name) { return std::string(std::getenv("ZUN_HOME")) + "/" + name + ".png"; }

// The pixels that differ between two PNG files, or within the same crop
// ("WxH+X+Y") of both, as ImageMagick counts them; -1 when it cannot.
long differing(const std::string& a, const std::string& b, const std::string& crop = "") {
  const std::string sel = crop.empty() ? "" : "[" + crop + "]";
  // compare writes its count to standard error, hence the 2>&1, and null: discards the difference
  // image that would otherwise need a file.
  const std::string out = run("compare -metric AE '" + a + sel + "' '" + b + sel + "' null: 2>&1");
  char* end = nullptr;
  const double n = std::strtod(out.c_str(), &end);
  // When strtod parses nothing, end stays at the start of the text. An error message or empty
  // output thus becomes -1, which no expectation of 0 accepts. Parsing as a double also takes
  // counts printed with an exponent, such as 1.2e+06.
  return end == out.c_str() ? -1 : static_cast<long>(n);
}

// The pixels of one colour in a crop of a PNG file: those that do not
// differ from a plain image of the colour.
long colourCount(const std::string& png, COLORREF c, const std::string& crop) {
  char colour[32];
  std::snprintf(colour, sizeof colour, "rgb(%d,%d,%d)", GetRValue(c), GetGValue(c), GetBValue(c));
  // The crop is laid over a copy painted wholly in the colour, and the difference is zero just
  // where the two agree. Thresholding at 0 turns the other pixels white, so the mean is the share
  // that differs. For 128 matching pixels in a 40x20 crop the mean is 672/800 = 0.84, and 800 -
  // 0.84 * 800 gives 128.
  const std::string out = run("convert '" + png + "[" + crop + "]' +repage \\( +clone -fill '" + colour +
                              "' -colorize 100 \\) -compose difference -composite -colorspace gray -threshold 0 "
                              "-format '%[fx:w*h-mean*w*h]' info:");
  // The result is computed in floating point, so it is rounded rather than cut. Output that holds
  // no number counts as 0 here, where differing gives -1.
  return std::lround(std::atof(out.c_str()));
}

// Pending painting is carried out first, since the raster holds only what the control has drawn so
// far. A failed save is recorded as a test failure, but the path is returned all the same.
std::string savedRaster(HWND w, const std::string& name) {
  UpdateWindow(w);
  const std::string path = pathOf(name);
  EXPECT_TRUE(ZunTestSaveWindowPng(w, path.c_str()));
  return path;
}

// What the control should look like, drawn on a memory DC of its size with
// the drawing library alone.
std::string expected(HWND control, HFONT font, const std::string& name, const std::function<void(HDC, RECT)>& draw) {
  // Taking the control's own client size gives both PNG files the same dimensions. A client
  // rectangle starts at 0,0, so right and bottom are the width and height.
  RECT r{};
  GetClientRect(control, &r);
  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  // The bitmap is made compatible with the screen and not with dc: a new memory DC holds a
  // monochrome bitmap, and one made to match it would lose the colours.
  HBITMAP bitmap = CreateCompatibleBitmap(screen, r.right, r.bottom);
  ReleaseDC(nullptr, screen);
  HGDIOBJ oldBitmap = SelectObject(dc, bitmap);
  HGDIOBJ oldFont = SelectObject(dc, font);
  // In the default opaque mode the text would paint a background box over whatever draw had filled
  // beneath it.
  SetBkMode(dc, TRANSPARENT);
  // draw finds the font already selected and gets the whole client rectangle. It has to paint
  // every part that the test goes on to compare.
  draw(dc, r);
  const std::string path = pathOf(name);
  EXPECT_TRUE(ZunGdiSaveBitmapPng(dc, path.c_str()));
  // The old objects go back in before the deletions, as a bitmap still selected into a DC cannot
  // be deleted. The font stays the caller's.
  SelectObject(dc, oldFont);
  SelectObject(dc, oldBitmap);
  DeleteObject(bitmap);
  DeleteDC(dc);
  return path;
}

// The brushes of GetSysColorBrush belong to the system, so none is deleted here.
void fill(HDC dc, const RECT& r, int sysColour) { FillRect(dc, &r, GetSysColorBrush(sysColour)); }

// The rectangle is taken by value because DrawTextW wants a pointer it may write through. The
// caller's rectangle stays as it was.
void text(HDC dc, const std::u16string& t, RECT r, UINT format, COLORREF ink) {
  SetTextColor(dc, ink);
  DrawTextW(dc, reinterpret_cast<LPCWSTR>(t.c_str()), static_cast<int>(t.size()), &r, format);
}

// The width of the text in pixels in the given font. Tests use it to work out caret positions,
// selection bands and the tooltip's width instead of fixing font measurements in numbers.
int extent(HFONT font, const std::u16string& t) {
  HDC dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, font);
  SIZE s{};
  GetTextExtentPoint32W(dc, reinterpret_cast<LPCWSTR>(t.c_str()), static_cast<int>(t.size()), &s);
  DeleteDC(dc);
  return s.cx;
}

// Handles messages until the queue is empty and then returns, where GetMessage would wait.
// Messages posted while others are being dispatched are handled too, since the loop looks again
// after each one.
void pump() {
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&m);
    DispatchMessageA(&m);
  }
}

constexpr COLORREF kInk = RGB(0, 0, 255);
constexpr COLORREF kPaper = RGB(255, 255, 0);
constexpr COLORREF kOwnerGreen = RGB(0, 160, 0);
// Read by parentProc and cleared in SetUp, so one test's coloured statics do not carry over to the
// next.
bool g_colourStatics = false;
// Copies of the structures, because lParam points at the sender's own, which need not outlast the
// message. SetUp does not clear this list; a test clears it before the action it wants to watch.
std::vector<DRAWITEMSTRUCT> g_drawItems;
// SetUp leaves this list alone as well, so tests clear it just before the step whose notices they
// compare.
std::vector<int> g_notices;  // WM_COMMAND codes from the control with id 100

// A parent that, when asked to, colours its statics: blue ink on yellow;
// it draws owner-drawn buttons green.
LRESULT CALLBACK parentProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // The brush is static because the control paints with it after this procedure has returned it.
  // Creating one for each message would leave nobody to delete it.
  static HBRUSH paper = CreateSolidBrush(kPaper);
  if (msg == WM_COMMAND && LOWORD(wp) == 100) g_notices.push_back(HIWORD(wp));
  if (msg == WM_DRAWITEM) {
    const auto* dis = reinterpret_cast<const DRAWITEMSTRUCT*>(lp);
    g_drawItems.push_back(*dis);
    HBRUSH green = CreateSolidBrush(kOwnerGreen);
    // Halving right gives the left half only because the item's rectangle starts at 0: a button 80
    // wide is filled from 0 to 40. The untouched half lets a test see that the drawing stayed
    // where it was put.
    const RECT half{dis->rcItem.left, dis->rcItem.top, dis->rcItem.right / 2, dis->rcItem.bottom};
    FillRect(dis->hDC, &half, green);
    DeleteObject(green);
    return TRUE;
  }
  if (msg == WM_CTLCOLORSTATIC && g_colourStatics) {
    // wParam is the DC the static is about to draw with, so the ink set here reaches its text. The
    // returned brush is what it fills its background with.
    SetTextColor(reinterpret_cast<HDC>(wp), kInk);
    return reinterpret_cast<LRESULT>(paper);
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

// Gives each test a fresh visible parent and a font, and control() then makes children that use
// both. TearDown destroys the parent, and its children with it, before deleting the font they were
// told to use.
class ControlPainting : public testing::Test {
 protected:
  void SetUp() override {
    // SetUp runs for each test, but a class name can be registered only once in a process. The
    // static keeps the first result for the tests that follow.
    static const bool registered = [] {
      WNDCLASSA c{};
      c.lpfnWndProc = parentProc;
      c.lpszClassName = "PaintParent";
      return RegisterClassA(&c) != 0;
    }();
    // A fatal failure in SetUp keeps the test body from running without a parent window.
    ASSERT_TRUE(registered);
    ZunTestResetInput();
    g_colourStatics = false;
    // A popup without a border at 0,0 has client coordinates equal to its screen coordinates. The
    // tooltip test relies on this when it uses 380,280 for both.
    parent_ = CreateWindowExA(0, "PaintParent", "", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr, nullptr,
                              nullptr);
    SetActiveWindow(parent_);
    LOGFONTA lf{};
    // A negative height asks for a character height of 12 pixels; a positive one would mean the
    // cell height, with the internal leading included.
    lf.lfHeight = -12;
    lf.lfCharSet = SHIFTJIS_CHARSET;
    std::strcpy(lf.lfFaceName, "IPAGothic");
    font_ = CreateFontIndirectA(&lf);
  }
  void TearDown() override {
    DestroyWindow(parent_);
    // Messages left over from the destroyed windows are handled here rather than in the next test.
    pump();
    DeleteObject(font_);
    ZunTestResetInput();
  }
  // Makes a child at 10,10 whose id is 100, the id that parentProc listens for, so its notices
  // land in g_notices. For a child window the menu argument carries the id. Several controls made
  // in one test share both place and id.
  HWND control(const char* cls, const char* caption, DWORD style, int cx, int cy) {
    HWND c = CreateWindowExA(0, cls, caption, WS_CHILD | WS_VISIBLE | style, 10, 10, cx, cy, parent_,
                             reinterpret_cast<HMENU>(static_cast<LONG_PTR>(100)), nullptr, nullptr);
    SendMessageA(c, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
    return c;
  }
  HWND parent_ = nullptr;
  HFONT font_ = nullptr;
};

TEST_F(ControlPainting, StaticsDrawTheirTextByKindWithTheMnemonicUnderlined) {
  const std::u16string label = u"帳票名(&L):";
  const std::u16string wrapped = u"帳票の名前を入力してください。長い説明は幾つもの行に折り返されます。";
  // Each row pairs a static's style with the DrawText flags that should give the same picture.
  // "noprefix" keeps the & as a visible character, and "nowrap" leaves out DT_WORDBREAK, so the
  // long text runs on one line and is cut at the edge.
  const struct {
    const char* name;
    std::u16string text;
    DWORD style;
    UINT format;
  } cases[] = {
      {"left", label, SS_LEFT, DT_LEFT | DT_WORDBREAK},
      {"noprefix", label, SS_LEFT | SS_NOPREFIX, DT_LEFT | DT_WORDBREAK | DT_NOPREFIX},
      {"center", label, SS_CENTER, DT_CENTER | DT_WORDBREAK},
      {"right", label, SS_RIGHT, DT_RIGHT | DT_WORDBREAK},
      {"wrapped", wrapped, SS_LEFT, DT_LEFT | DT_WORDBREAK},
      {"nowrap", wrapped, SS_LEFTNOWORDWRAP, DT_LEFT},
  };
  for (const auto& c : cases) {
    HWND s = CreateWindowExW(0, u"Static", reinterpret_cast<LPCWSTR>(c.text.c_str()), WS_CHILD | WS_VISIBLE | c.style,
                             10, 10, 160, 60, parent_, nullptr, nullptr, nullptr);
    SendMessageW(s, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
    // The control's file and the reference need different names, here by the suffix "_drawn". With
    // one name the second save would replace the first and the file would be compared with itself.
    const std::string shown = savedRaster(s, std::string("static_") + c.name);
    const std::string drawn = expected(s, font_, std::string("static_") + c.name + "_drawn", [&](HDC dc, RECT r) {
      fill(dc, r, COLOR_BTNFACE);
      text(dc, c.text, r, c.format | DT_EXPANDTABS, GetSysColor(COLOR_WINDOWTEXT));
    });
    EXPECT_EQ(differing(shown, drawn), 0) << c.name;
    DestroyWindow(s);
  }
  // "帳票名(&L):" shows "帳票名(L):" and a line under the L as wide as it.
  HWND s = control("Static", "", SS_LEFT, 160, 60);
  SetWindowTextW(s, reinterpret_cast<LPCWSTR>(label.c_str()));
  const std::string shown = savedRaster(s, "static_mnemonic");
  const std::string plain = expected(s, font_, "static_plain", [&](HDC dc, RECT r) {
    fill(dc, r, COLOR_BTNFACE);
    text(dc, u"帳票名(L):", r, DT_LEFT | DT_NOPREFIX, GetSysColor(COLOR_WINDOWTEXT));
  });
  // The two pictures differ only in the underline, which is one pixel high, so the count of
  // differing pixels equals its width. Measuring "u" serves for the L because the font gives its
  // Latin letters one common width.
  EXPECT_EQ(differing(shown, plain), extent(font_, u"u"));

  // Disabled: grey; the parent's WM_CTLCOLORSTATIC answer: its ink and brush.
  EnableWindow(s, FALSE);
  // No InvalidateRect follows EnableWindow here: the control has to ask for its own repaint when
  // its enabled state changes, or the saved raster would still show black text.
  const std::string grey = expected(s, font_, "static_grey", [&](HDC dc, RECT r) {
    fill(dc, r, COLOR_BTNFACE);
    text(dc, label, r, DT_LEFT | DT_WORDBREAK, GetSysColor(COLOR_GRAYTEXT));
  });
  EXPECT_EQ(differing(savedRaster(s, "static_disabled"), grey), 0);
  EnableWindow(s, TRUE);
  g_colourStatics = true;
  // The control cannot know that the parent's answer has changed, so it is made to repaint by
  // hand.
  InvalidateRect(s, nullptr, TRUE);
  const std::string coloured = expected(s, font_, "static_coloured", [&](HDC dc, RECT r) {
    HBRUSH paper = CreateSolidBrush(kPaper);
    FillRect(dc, &r, paper);
    DeleteObject(paper);
    text(dc, label, r, DT_LEFT | DT_WORDBREAK, kInk);
  });
  EXPECT_EQ(differing(savedRaster(s, "static_answered"), coloured), 0);
}

TEST_F(ControlPainting, StaticFramesAndBitmaps) {
  HWND etched = control("Static", "", SS_ETCHEDFRAME, 50, 30);
  const std::string drawn = expected(etched, font_, "etched_drawn", [&](HDC dc, RECT r) {
    fill(dc, r, COLOR_WINDOW);  // the raster's first colour stays inside the frame
    FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNHIGHLIGHT));
    const RECT inner{0, 0, r.right - 1, r.bottom - 1};
    // The shadow frame is one pixel shorter to the right and below and is drawn second, so it
    // covers the highlight along the top and left. For 50x30 the highlight remains in column 49
    // and row 29, with the shadow beside it in column 48 and row 28. Swapping the two calls would
    // give another picture.
    FrameRect(dc, &inner, GetSysColorBrush(COLOR_BTNSHADOW));
  });
  EXPECT_EQ(differing(savedRaster(etched, "etched"), drawn, "50x30+0+0"), 0);

  HWND picture = control("Static", "", SS_BITMAP, 40, 20);
  HDC screen = GetDC(nullptr);
  HBITMAP image = CreateCompatibleBitmap(screen, 16, 8);
  HDC dc = CreateCompatibleDC(screen);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, image);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  const RECT all{0, 0, 16, 8};
  FillRect(dc, &all, red);
  // A bitmap can be selected into only one DC at a time, so it leaves this one before the control
  // is given it.
  SelectObject(dc, old);
  DeleteDC(dc);
  SendMessageA(picture, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(image));
  const std::string shown = savedRaster(picture, "bitmap");
  // Both counts being 128 shows that the picture sits at the top left in its own size: the second
  // finds the full 16x8 there, and the first finds no further red in the rest of the control.
  EXPECT_EQ(colourCount(shown, RGB(255, 0, 0), "40x20+0+0"), 16 * 8);
  EXPECT_EQ(colourCount(shown, RGB(255, 0, 0), "16x8+0+0"), 16 * 8);
  // The test still owns the bitmap, so the control that shows it goes first and the image after
  // it.
  DestroyWindow(picture);
  DeleteObject(image);
  DeleteObject(red);
}

TEST_F(ControlPainting, EditsShowTextSelectionPasswordsAndTheCaret) {
  HWND edit = control("Edit", "", ES_AUTOHSCROLL, 150, 20);
  SetWindowTextW(edit, u"abc帳票");
  SetFocus(edit);
  // The end of a selection is exclusive: 1 to 3 covers the characters at 1 and 2, which are "bc".
  SendMessageA(edit, EM_SETSEL, 1, 3);
  const std::string shown = savedRaster(edit, "edit_selection");
  const int before = extent(font_, u"a"), selected = extent(font_, u"bc");
  const std::string drawn = expected(edit, font_, "edit_selection_drawn", [&](HDC dc, RECT r) {
    fill(dc, r, COLOR_WINDOW);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    // The whole line goes down first, five characters long, at the edit's inner offset of 2,1. The
    // band then covers "bc" and the two letters are drawn again in the highlight ink. This way the
    // characters after the selection keep the positions they have in an unselected line.
    TextOutW(dc, 2, 1, u"abc帳票", 5);
    TEXTMETRICA tm{};
    GetTextMetricsA(dc, &tm);
    const RECT band{2 + before, 1, 2 + before + selected, 1 + tm.tmHeight};
    fill(dc, band, COLOR_HIGHLIGHT);
    SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    TextOutW(dc, 2 + before, 1, u"bc", 2);
  });
  EXPECT_EQ(differing(shown, drawn), 0);
  // A check on the control's raster alone: the highlight colour must really appear inside the
  // band, starting one pixel below its top.
  EXPECT_GT(colourCount(shown, GetSysColor(COLOR_HIGHLIGHT), std::to_string(selected) + "x10+" +
                                                                std::to_string(2 + before) + "+2"),
            0);

  // Typing: the caret is the edit's and stands after the typed text.
  SetWindowTextA(edit, "");
  // Typed text reaches the edit only once the queue is pumped, so each ZunTestTypeText is followed
  // by pump before anything is read.
  ZunTestTypeText("Hello");
  pump();
  HWND owner = nullptr;
  RECT caret{};
  BOOL visible = FALSE;
  ASSERT_TRUE(ZunTestGetCaret(&owner, &caret, &visible, nullptr));
  EXPECT_EQ(owner, edit);
  EXPECT_TRUE(visible);
  // The caret stands at the left offset of 2 plus the width of what was typed.
  EXPECT_EQ(caret.left, 2 + extent(font_, u"Hello"));
  // A text wider than the edit scrolls: the caret stays inside.
  ZunTestTypeText(" world, and a great deal more than fits");
  pump();
  ZunTestGetCaret(&owner, &caret, &visible, nullptr);
  // The text is far wider than the 150 pixels of the edit. The bounds ask for a caret in the
  // right-hand part and still inside, without fixing how far the edit scrolls at a time.
  EXPECT_GT(caret.left, 100);
  EXPECT_LT(caret.left, 150);
  SetFocus(parent_);
  EXPECT_EQ(GetFocus(), parent_);
  // owner still holds the edit from the call before. Clearing it makes the check below depend on
  // this call alone, whether it writes null or writes nothing.
  owner = nullptr;
  ZunTestGetCaret(&owner, &caret, &visible, nullptr);
  EXPECT_EQ(owner, nullptr);  // the caret went with the focus

  // A password edit: one "*" for each character; read-only on the face.
  HWND password = control("Edit", "secret", ES_PASSWORD, 150, 20);
  // "secret" has six characters, hence six stars, drawn at the same 2,1 offset as plain text.
  const std::string stars = expected(password, font_, "edit_password_drawn", [&](HDC dc, RECT r) {
    fill(dc, r, COLOR_WINDOW);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    TextOutA(dc, 2, 1, "******", 6);
  });
  EXPECT_EQ(differing(savedRaster(password, "edit_password"), stars), 0);
  SendMessageA(password, EM_SETREADONLY, TRUE, 0);
  const std::string face = expected(password, font_, "edit_readonly_drawn", [&](HDC dc, RECT r) {
    fill(dc, r, COLOR_BTNFACE);
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    TextOutA(dc, 2, 1, "******", 6);
  });
  EXPECT_EQ(differing(savedRaster(password, "edit_readonly"), face), 0);
}

TEST_F(ControlPainting, ListBoxRowsAndTheirScrollBar) {
  HWND list = control("ListBox", "", WS_VSCROLL, 120, 48);
  for (const char16_t* s : {u"A4", u"B5", u"はがき"}) SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  SendMessageA(list, LB_SETCURSEL, 1, 0);
  RECT client{};
  GetClientRect(list, &client);
  // The scroll bar lies outside the client area, so it takes its width from the client rectangle.
  // The raster compared below has that narrower width too.
  EXPECT_EQ(client.right, 120 - GetSystemMetrics(SM_CXVSCROLL));  // the bar stays, with nothing to scroll
  EXPECT_TRUE(GetWindowLongA(list, GWL_STYLE) & WS_VSCROLL);
  const std::string drawn = expected(list, font_, "list_drawn", [&](HDC dc, RECT r) {
    fill(dc, r, COLOR_WINDOW);
    const UINT format = DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX;
    // Three rows of 16 pixels fill the height of 48 exactly. The text is set in by 2 pixels on
    // both sides, while the highlight of the selected row runs across the full width.
    text(dc, u"A4", RECT{2, 0, r.right - 2, 16}, format, GetSysColor(COLOR_WINDOWTEXT));
    fill(dc, RECT{0, 16, r.right, 32}, COLOR_HIGHLIGHT);
    text(dc, u"B5", RECT{2, 16, r.right - 2, 32}, format, GetSysColor(COLOR_HIGHLIGHTTEXT));
    text(dc, u"はがき", RECT{2, 32, r.right - 2, 48}, format, GetSysColor(COLOR_WINDOWTEXT));
  });
  EXPECT_EQ(differing(savedRaster(list, "list"), drawn), 0);

  // Rows that do not fit bring the bar, which scrolls them.
  for (int i = 0; i < 5; ++i) SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("more"));
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_ALL;
  ASSERT_TRUE(GetScrollInfo(list, SB_VERT, &si));
  // Three rows and five more make eight, and nMax is the last index, 7. nPage is the number of
  // rows that fit: 48 / 16 = 3.
  EXPECT_EQ(si.nMax, 7);
  EXPECT_EQ(si.nPage, 3u);
  SendMessageA(list, WM_VSCROLL, SB_PAGEDOWN, 0);
  EXPECT_EQ(SendMessageA(list, LB_GETTOPINDEX, 0, 0), 3);
  SendMessageA(list, WM_VSCROLL, SB_PAGEDOWN, 0);
  // A second page down from 3 would reach 6, but the top row stops at nMax - nPage + 1 = 7 - 3 + 1
  // = 5, where rows 5 to 7 fill the box.
  EXPECT_EQ(SendMessageA(list, LB_GETTOPINDEX, 0, 0), 5);  // the last page
  si.fMask = SIF_POS;
  GetScrollInfo(list, SB_VERT, &si);
  EXPECT_EQ(si.nPos, 5);
}

TEST_F(ControlPainting, AClosedComboBoxShowsItsTextBesideTheDropButton) {
  // The height of 100 given to a combo box is the room for its dropped list. The closed box takes
  // its height from the font, as checked below.
  HWND combo = control("ComboBox", "", CBS_DROPDOWNLIST, 120, 100);
  for (const char16_t* s : {u"A4", u"はがき"}) SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  SendMessageA(combo, CB_SETCURSEL, 1, 0);
  RECT r{};
  GetClientRect(combo, &r);
  TEXTMETRICA tm{};
  HDC dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, font_);
  GetTextMetricsA(dc, &tm);
  DeleteDC(dc);
  EXPECT_EQ(r.bottom, tm.tmHeight + 8);  // one line high while closed
  const int button = GetSystemMetrics(SM_CXVSCROLL);
  // The field lies inside an edge of 2 pixels and ends where the drop button begins.
  const RECT field{2, 2, r.right - 2 - button, r.bottom - 2};
  // Only the field is drawn, at the position it has in the box, and the comparison is cropped to
  // it. The edge and the button are absent from this reference and are judged by colour counts
  // instead.
  const std::string drawn = expected(combo, font_, "combo_drawn", [&](HDC d, RECT) {
    fill(d, field, COLOR_WINDOW);
    text(d, u"はがき", RECT{field.left + 3, field.top, field.right, field.bottom},
         DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX, GetSysColor(COLOR_WINDOWTEXT));
  });
  const std::string crop = std::to_string(field.right - field.left) + "x" + std::to_string(field.bottom - field.top) +
                           "+" + std::to_string(field.left) + "+" + std::to_string(field.top);
  const std::string closed = savedRaster(combo, "combo");
  EXPECT_EQ(differing(closed, drawn, crop), 0);
  // The drop button: the face with its arrow, sunken while held.
  const std::string buttonCrop = std::to_string(button - 2) + "x" + std::to_string(r.bottom - 6) + "+" +
                                 std::to_string(r.right - 1 - button) + "+3";
  // The crop leaves out the button's outermost pixels, so the edge colours do not count. Were the
  // button 16 wide in the 120 pixel box, it would span 102 to 118 and the crop 103 to 117.
  EXPECT_GT(colourCount(closed, GetSysColor(COLOR_BTNFACE), buttonCrop), 0);
  EXPECT_GT(colourCount(closed, GetSysColor(COLOR_BTNTEXT), buttonCrop), 0);
  const std::string upRaised = std::to_string(button) + "x1+" + std::to_string(r.right - 2 - button) + "+2";
  // upRaised is the button's top row of pixels. More than half of it must be highlight while the
  // button is up and shadow while it is held, so the same crop tells the two states apart.
  EXPECT_GT(colourCount(closed, GetSysColor(COLOR_BTNHIGHLIGHT), upRaised), button / 2);
  SendMessageA(combo, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(r.right - 5, 5));
  EXPECT_GT(colourCount(savedRaster(combo, "combo_pressed"), GetSysColor(COLOR_BTNSHADOW), upRaised), button / 2);
  // The press may have dropped the list, so the button is released and the list closed before the
  // test ends.
  SendMessageA(combo, WM_LBUTTONUP, 0, MAKELPARAM(r.right - 5, 5));
  SendMessageA(combo, CB_SHOWDROPDOWN, FALSE, 0);
}

TEST_F(ControlPainting, ListViewHeaderAndRows) {
  // LVS_SHOWSELALWAYS keeps the selected row marked when the focus leaves, which the last checks
  // of this test depend on.
  HWND view = control(WC_LISTVIEWA, "", LVS_REPORT | LVS_SHOWSELALWAYS, 200, 80);
  // The widths put the column edges at 0, 90 and 160, and the rectangles and crops below are built
  // on these.
  const struct {
    const char16_t* text;
    int width;
  } columns[] = {{u"帳票名", 90}, {u"サイズ", 70}};
  for (int i = 0; i < 2; ++i) {
    LVCOLUMNW c{};
    c.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    c.pszText = const_cast<LPWSTR>(columns[i].text);
    c.cx = columns[i].width;
    c.iSubItem = i;
    SendMessageW(view, LVM_INSERTCOLUMNW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&c));
  }
  const char16_t* rows[][2] = {{u"請求書", u"A4"}, {u"納品書の控えと長い名前", u"B5"}};
  for (int i = 0; i < 2; ++i) {
    LVITEMW item{};
    item.mask = LVIF_TEXT;
    item.iItem = i;
    item.pszText = const_cast<LPWSTR>(rows[i][0]);
    // The item has to exist before its second column can be set. The same structure is then reused
    // with iSubItem 1, and the row for that message is passed in wParam.
    SendMessageW(view, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    item.iSubItem = 1;
    item.pszText = const_cast<LPWSTR>(rows[i][1]);
    SendMessageW(view, LVM_SETITEMTEXTW, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&item));
  }
  LVITEMW state{};
  // stateMask names the bits to change and state gives their new values. A bit missing from the
  // mask would be left as it was.
  state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  state.state = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessageW(view, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&state));
  SetFocus(view);
  const UINT format = DT_LEFT | DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX;
  // The header takes the top 20 pixels and the rows 16 each, from 20 and 36. The highlight covers
  // the first column alone, and the long name is cut at 88, two pixels before the column edge.
  // Cells of the second column begin at 90 + 6 = 96.
  const std::string drawn = expected(view, font_, "listview_drawn", [&](HDC dc, RECT r) {
    fill(dc, r, COLOR_WINDOW);
    text(dc, u"請求書", RECT{2, 20, 88, 36}, format, GetSysColor(COLOR_WINDOWTEXT));
    text(dc, u"A4", RECT{96, 20, 158, 36}, format, GetSysColor(COLOR_WINDOWTEXT));
    fill(dc, RECT{0, 36, 90, 52}, COLOR_HIGHLIGHT);
    text(dc, u"納品書の控えと長い名前", RECT{2, 36, 88, 52}, format, GetSysColor(COLOR_HIGHLIGHTTEXT));
    text(dc, u"B5", RECT{96, 36, 158, 52}, format, GetSysColor(COLOR_WINDOWTEXT));
    fill(dc, RECT{0, 0, r.right, 20}, COLOR_BTNFACE);
    text(dc, u"帳票名", RECT{6, 0, 84, 20}, format, GetSysColor(COLOR_BTNTEXT));
    text(dc, u"サイズ", RECT{96, 0, 154, 20}, format, GetSysColor(COLOR_BTNTEXT));
  });
  const std::string shown = savedRaster(view, "listview");
  // The header texts inside their column edges, the rows (less the focus
  // mark's ring) cut at the column edges.
  EXPECT_EQ(differing(shown, drawn, "86x18+2+1"), 0);
  EXPECT_EQ(differing(shown, drawn, "66x18+92+1"), 0);
  // The selected cell is 0,36 to 90,52. This crop runs from 1,37 to 89,51 and so leaves out the
  // ring one pixel wide.
  EXPECT_EQ(differing(shown, drawn, "88x14+1+37"), 0);
  EXPECT_EQ(differing(shown, drawn, "200x16+0+20"), 0);
  EXPECT_EQ(differing(shown, drawn, "110x16+90+36"), 0);
  // Without the focus the selected row keeps the face colour.
  SetFocus(parent_);
  const std::string unfocused = savedRaster(view, "listview_unfocused");
  EXPECT_EQ(colourCount(unfocused, GetSysColor(COLOR_HIGHLIGHT), "200x60+0+20"), 0);
  // The cell has 90 * 16 pixels. Asking for more than half in the face colour leaves room for the
  // ink of the text.
  EXPECT_GT(colourCount(unfocused, GetSysColor(COLOR_BTNFACE), "90x16+0+36"), 90 * 8);
}

TEST_F(ControlPainting, ProgressTooltipAndUpDown) {
  HWND bar = control(PROGRESS_CLASSA, "", 0, 202, 20);
  SendMessageA(bar, PBM_SETPOS, 50, 0);
  // The default range is 0 to 100. Inside an edge of one pixel there are 200x18 pixels, so
  // position 50 fills 100 columns of 18 rows.
  EXPECT_EQ(colourCount(savedRaster(bar, "progress"), GetSysColor(COLOR_HIGHLIGHT), "202x20+0+0"), 100 * 18);

  HWND updown = control(UPDOWN_CLASSA, "", 0, 16, 24);
  const std::string before = savedRaster(updown, "updown");
  EXPECT_EQ(colourCount(before, GetSysColor(COLOR_BTNHIGHLIGHT), "15x1+0+0"), 15);
  // The up arrow's point at the top of its half, the down arrow's at the bottom.
  const COLORREF arrow = GetSysColor(COLOR_BTNTEXT);
  // The arrows are judged at their end rows: the upper runs from 1 pixel in row 4 to 7 in row 7,
  // the lower from 7 in row 16 to 1 in row 19. Each lies in its own half of 12 rows.
  EXPECT_EQ(colourCount(before, arrow, "16x1+0+4"), 1);
  EXPECT_EQ(colourCount(before, arrow, "16x1+0+7"), 7);
  EXPECT_EQ(colourCount(before, arrow, "16x1+0+16"), 7);
  EXPECT_EQ(colourCount(before, arrow, "16x1+0+19"), 1);
  SendMessageA(updown, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(8, 3));
  const std::string pressed = savedRaster(updown, "updown_pressed");
  // The press at 8,3 falls in the upper half. Its top edge turns from highlight to shadow, while
  // rows 12 to 23 must stay identical to the picture before.
  EXPECT_EQ(colourCount(pressed, GetSysColor(COLOR_BTNSHADOW), "15x1+0+0"), 15);  // the up half sank
  EXPECT_EQ(differing(before, pressed, "16x12+0+12"), 0);                         // the down half did not
  SendMessageA(updown, WM_LBUTTONUP, 0, MAKELPARAM(8, 3));
  EXPECT_EQ(differing(before, savedRaster(updown, "updown_released")), 0);

  // A tooltip shown on the test clock: its text on the info colours.
  ZunTestSetClock(1800000000000LL);
  HWND tip = CreateWindowExA(0, TOOLTIPS_CLASSA, nullptr, TTS_ALWAYSTIP, 0, 0, 0, 0, parent_, nullptr, nullptr,
                             nullptr);
  SendMessageA(tip, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);
  TOOLINFOW info{};
  info.cbSize = sizeof info;
  info.hwnd = parent_;
  GetClientRect(parent_, &info.rect);
  info.lpszText = const_cast<LPWSTR>(u"印刷します");
  SendMessageW(tip, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&info));
  // The mouse on the tool, off the controls, wherever an earlier test left it.
  ZunTestMouse(WM_MOUSEMOVE, 380, 280);
  pump();
  // The tooltip sees only the messages relayed to it, so a mouse move over its tool is built by
  // hand. The point is the same in lParam and in pt because the parent stands at the screen's
  // origin.
  MSG move{parent_, WM_MOUSEMOVE, 0, MAKELPARAM(380, 280), 0, {380, 280}};
  SendMessageA(tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&move));
  // A tip appears only after a delay. Moving the test clock on by 600 ms lets that pass without
  // waiting, and pump then handles the messages that have fallen due.
  ZunTestAdvanceClock(600);
  pump();
  ASSERT_TRUE(IsWindowVisible(tip));
  RECT r{};
  GetClientRect(tip, &r);
  // The text has 4 pixels free on either side, which is why the reference draws it from 4 to right
  // - 4.
  EXPECT_EQ(r.right, extent(font_, u"印刷します") + 8);
  const std::string drawn = expected(tip, font_, "tip_drawn", [&](HDC dc, RECT all) {
    fill(dc, all, COLOR_INFOBK);
    FrameRect(dc, &all, GetSysColorBrush(COLOR_INFOTEXT));
    text(dc, u"印刷します", RECT{4, 2, all.right - 4, all.bottom - 2}, DT_LEFT | DT_SINGLELINE | DT_NOPREFIX,
         GetSysColor(COLOR_INFOTEXT));
  });
  EXPECT_EQ(differing(savedRaster(tip, "tip"), drawn), 0);
  DestroyWindow(tip);
  // Goes back to the real clock, so that the fixed time set above does not stay for the tests that
  // follow.
  ZunTestRealClock();
}

TEST_F(ControlPainting, OwnerDrawnButtonsAskTheirParentToDrawIntoTheirRaster) {
  g_drawItems.clear();
  HWND button = control("Button", "描画", BS_OWNERDRAW, 80, 24);
  UpdateWindow(button);
  ASSERT_FALSE(g_drawItems.empty());
  // The last entry is taken because creating the button and setting its font may have it drawn
  // more than once. It is copied, since the list is cleared again further down.
  const DRAWITEMSTRUCT first = g_drawItems.back();
  EXPECT_EQ(first.CtlType, static_cast<UINT>(ODT_BUTTON));
  EXPECT_EQ(first.CtlID, 100u);
  EXPECT_EQ(first.hwndItem, button);
  EXPECT_EQ(first.itemAction, ODA_DRAWENTIRE);
  EXPECT_EQ(first.itemState, 0u);
  EXPECT_EQ(first.rcItem.right, 80);
  EXPECT_EQ(first.rcItem.bottom, 24);
  // What the parent drew is in the button's raster: its left half green.
  const std::string shown = savedRaster(button, "owner_drawn");
  // The parent fills 0 to 80 / 2 = 40 across the full height. The next check shows that the right
  // half received none of it.
  EXPECT_EQ(colourCount(shown, kOwnerGreen, "40x24+0+0"), 40 * 24);
  EXPECT_EQ(colourCount(shown, kOwnerGreen, "40x24+40+0"), 0);

  // Each change of state is drawn with its action and the state after it.
  const struct {
    const char* what;
    std::function<void()> act;
    UINT action, state;
  } steps[] = {
      {"focus", [&] { SetFocus(button); }, ODA_FOCUS, ODS_FOCUS},
      {"press", [&] { SendMessageA(button, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 5)); }, ODA_SELECT,
       ODS_SELECTED | ODS_FOCUS},
      {"release", [&] { SendMessageA(button, WM_LBUTTONUP, 0, MAKELPARAM(5, 5)); }, ODA_SELECT, ODS_FOCUS},
      {"unfocus", [&] { SetFocus(parent_); }, ODA_FOCUS, 0},
      {"disable",
       [&] {
         // Disabling draws the button as a whole through a normal repaint, so UpdateWindow is
         // needed to have it done before the list is read. The other steps are expected to draw at
         // once, without it.
         EnableWindow(button, FALSE);
         UpdateWindow(button);
       },
       ODA_DRAWENTIRE, ODS_DISABLED},
  };
  // The steps build on each other and must keep their order: press and release still carry
  // ODS_FOCUS because the first step set the focus, and the last state is ODS_DISABLED alone
  // because the focus was taken away before.
  for (const auto& step : steps) {
    g_drawItems.clear();
    step.act();
    // One step must cause exactly one drawing. The fatal form also keeps the lines below from
    // indexing an empty list.
    ASSERT_EQ(g_drawItems.size(), 1u) << step.what;
    EXPECT_EQ(g_drawItems[0].itemAction, step.action) << step.what;
    EXPECT_EQ(g_drawItems[0].itemState, step.state) << step.what;
    EXPECT_EQ(WindowFromDC(g_drawItems[0].hDC), button) << step.what;
  }
}

// Reads at most 63 characters and a terminator; longer texts are cut. The buffer starts zeroed, so
// a window without text gives an empty string.
std::u16string textOfWindow(HWND w) {
  char16_t buffer[64] = {};
  GetWindowTextW(w, reinterpret_cast<LPWSTR>(buffer), 64);
  return buffer;
}

int g_subclassChars = 0;
WNDPROC g_fieldBefore = nullptr;
// Counts the characters and hands each message on to the procedure it replaced, so the field goes
// on working as before. g_fieldBefore must hold that procedure before any message arrives here.
LRESULT CALLBACK countingField(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_CHAR) ++g_subclassChars;
  return CallWindowProcA(g_fieldBefore, hwnd, msg, wp, lp);
}

// Takes screen coordinates. Pumping between press and release lets the control act on the press,
// for instance by dropping its list, before it sees the release.
void clickAt(POINT screen) {
  ZunTestMouse(WM_LBUTTONDOWN, screen.x, screen.y);
  pump();
  ZunTestMouse(WM_LBUTTONUP, screen.x, screen.y);
  pump();
}

TEST_F(ControlPainting, ADropDownComboBoxTypesIntoItsEditField) {
  HWND combo = control("ComboBox", "", CBS_DROPDOWN | CBS_AUTOHSCROLL, 120, 100);
  for (const char16_t* s : {u"A4", u"B5", u"はがき"}) SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  // 1001 is the id of the edit inside the box. The checks below also show that the font set on the
  // box was passed on to it.
  HWND edit = GetDlgItem(combo, 1001);
  ASSERT_NE(edit, nullptr);
  char cls[16] = {};
  GetClassNameA(edit, cls, sizeof cls);
  EXPECT_STREQ(cls, "Edit");
  EXPECT_EQ(SendMessageA(edit, WM_GETFONT, 0, 0), reinterpret_cast<LRESULT>(font_));

  SetFocus(combo);
  EXPECT_EQ(GetFocus(), edit);  // the box's focus is its field's
  g_notices.clear();
  ZunTestTypeText("Ab");
  pump();
  // Two typed characters give the pair of notices twice, the update before the change each time.
  // Comparing the whole list also catches extra notices or another order.
  EXPECT_EQ(g_notices, (std::vector<int>{CBN_EDITUPDATE, CBN_EDITCHANGE, CBN_EDITUPDATE, CBN_EDITCHANGE}));
  EXPECT_EQ(textOfWindow(combo), u"Ab");

  // A selection by message puts the item's text into the field, not as typing.
  g_notices.clear();
  SendMessageA(combo, CB_SETCURSEL, 2, 0);
  EXPECT_EQ(textOfWindow(edit), u"はがき");
  EXPECT_TRUE(g_notices.empty());
  SetWindowTextA(combo, "Letter");
  EXPECT_EQ(textOfWindow(edit), u"Letter");

  // The limit, the edit selection and a subclass of the field.
  SendMessageA(combo, CB_LIMITTEXT, 3, 0);
  SetWindowTextA(combo, "");
  // With the limit at 3, only the first three of the six characters stay. The text was emptied
  // before so that the limit applies to typing from the start.
  ZunTestTypeText("abcdef");
  pump();
  EXPECT_EQ(textOfWindow(combo), u"abc");
  // The start goes in the low word and the end in the high word: 1 to 2 selects the "b" of "abc".
  SendMessageA(combo, CB_SETEDITSEL, 0, MAKELPARAM(1, 2));
  DWORD start = 0, end = 0;
  SendMessageA(combo, CB_GETEDITSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
  EXPECT_EQ(start, 1u);
  EXPECT_EQ(end, 2u);
  g_subclassChars = 0;
  // The call returns the procedure that was in place, which countingField needs. Nothing is pumped
  // between the exchange and the assignment.
  g_fieldBefore = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(countingField)));
  ZunTestTypeText("Z");
  pump();
  EXPECT_EQ(g_subclassChars, 1);
  // The typed Z replaced the selected "b", so the character went through the subclass and on to
  // the edit itself.
  EXPECT_EQ(textOfWindow(combo), u"aZc");
  // The old procedure is put back before the test ends, so the window is not destroyed through the
  // counting one.
  SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_fieldBefore));

  // A drop-down list keeps its field-less box.
  HWND list = control("ComboBox", "", CBS_DROPDOWNLIST, 120, 100);
  EXPECT_EQ(GetDlgItem(list, 1001), nullptr);
  EXPECT_EQ(SendMessageA(list, CB_GETEDITSEL, 0, 0), CB_ERR);
}

TEST_F(ControlPainting, TheDroppedListShowsBelowTheBoxAndAClickChoosesARow) {
  HWND combo = control("ComboBox", "", CBS_DROPDOWN, 120, 100);
  for (const char16_t* s : {u"A4", u"B5", u"はがき"}) SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  RECT box{};
  GetWindowRect(combo, &box);
  g_notices.clear();
  // 5 pixels in from the right edge, at half the height, lies on the drop button.
  clickAt(POINT{box.right - 5, (box.top + box.bottom) / 2});  // the drop button
  HWND dropped = FindWindowA("ComboLBox", nullptr);
  ASSERT_NE(dropped, nullptr);
  ASSERT_TRUE(IsWindowVisible(dropped));
  RECT r{};
  GetWindowRect(dropped, &r);
  EXPECT_EQ(r.left, box.left);
  EXPECT_EQ(r.top, box.bottom);
  EXPECT_EQ(r.right, box.right);
  EXPECT_EQ(r.bottom - r.top, 3 * 16 + 2);  // the rows, within the drop height
  // The click first brings the focus to the box and then opens the list, and the notices must come
  // in that order.
  EXPECT_EQ(g_notices, (std::vector<int>{CBN_SETFOCUS, CBN_DROPDOWN}));
  RECT client{};
  GetClientRect(dropped, &client);
  const std::string rows = savedRaster(dropped, "dropped");
  EXPECT_GT(colourCount(rows, GetSysColor(COLOR_WINDOWTEXT), std::to_string(client.right) + "x48+0+0"), 0);

  // Rows are 16 high, so 16 + 8 is the middle of the second one. clickAt needs the point in screen
  // coordinates.
  POINT second{5, 16 + 8};
  ClientToScreen(dropped, &second);
  g_notices.clear();
  clickAt(second);
  EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 1);
  EXPECT_EQ(g_notices, (std::vector<int>{CBN_SELCHANGE, CBN_CLOSEUP}));
  EXPECT_FALSE(IsWindowVisible(dropped));
  EXPECT_EQ(textOfWindow(combo), u"B5");

  // A click outside closes it without a change.
  SendMessageA(combo, CB_SHOWDROPDOWN, TRUE, 0);
  EXPECT_TRUE(IsWindowVisible(dropped));
  g_notices.clear();
  // The parent is at 0,0 and the box at 10,10, so this is 310,210: still within the 400x300
  // parent, but off both the box and its list.
  clickAt(POINT{box.left + 300, box.top + 200});
  EXPECT_FALSE(IsWindowVisible(dropped));
  EXPECT_EQ(g_notices, (std::vector<int>{CBN_CLOSEUP}));
  EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 1);

  // Near the screen's bottom the list opens above the box.
  SetWindowPos(parent_, nullptr, 0, GetSystemMetrics(SM_CYSCREEN) - 60, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  GetWindowRect(combo, &box);
  SendMessageA(combo, CB_SHOWDROPDOWN, TRUE, 0);
  GetWindowRect(dropped, &r);
  EXPECT_EQ(r.bottom, box.top);
  SendMessageA(combo, CB_SHOWDROPDOWN, FALSE, 0);
}

// TRUE for WM_INITDIALOG lets the dialog set the initial focus itself, and FALSE for the rest
// leaves those messages to its default handling.
INT_PTR CALLBACK quietDialog(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG; }

TEST(ComposedImage, ADialogIsComposedOfItsControlsRastersInItsFont) {
  zun_test::TemplateWriter t(u"帳票の選択", 4, u"IPAGothic");
  // The first number is the class code of a dialog template: 0x80 for a button, 0x81 for an edit
  // and 0x82 for a static.
  t.item(0x82, SS_LEFT, 200, u"帳票名(&L):", 5, 5, 60, 10);
  t.item(0x81, ES_AUTOHSCROLL | WS_TABSTOP, 201, u"請求書", 70, 5, 100, 12);
  t.item(0x80, BS_DEFPUSHBUTTON | WS_TABSTOP, IDOK, u"OK", 70, 40, 50, 14);
  t.item(0x80, BS_PUSHBUTTON | WS_TABSTOP, IDCANCEL, u"キャンセル", 125, 40, 50, 14);
  HWND dlg = CreateDialogIndirectParamA(nullptr, t.get(), nullptr, quietDialog, 0);
  ASSERT_NE(dlg, nullptr);
  ShowWindow(dlg, SW_SHOW);
  // The controls draw in the template's font.
  const LRESULT font = SendMessageA(dlg, WM_GETFONT, 0, 0);
  EXPECT_NE(font, 0);
  for (int id : {200, 201, IDOK}) EXPECT_EQ(SendDlgItemMessageA(dlg, id, WM_GETFONT, 0, 0), font) << id;

  // The composition is put together from rasters, so the controls and the dialog are painted
  // before it is saved.
  for (int id : {200, 201, IDOK, IDCANCEL}) UpdateWindow(GetDlgItem(dlg, id));
  UpdateWindow(dlg);
  const std::string composed = pathOf("composed_dialog");
  ASSERT_TRUE(ZunTestSaveComposedPng(dlg, composed.c_str()));
  RECT client{};
  GetClientRect(dlg, &client);
  EXPECT_EQ(run("identify -format '%wx%h' '" + composed + "'"),
            std::to_string(client.right) + "x" + std::to_string(client.bottom));
  // Each control's raster stands at its place in the composition.
  POINT origin{0, 0};
  ClientToScreen(dlg, &origin);
  for (int id : {200, 201, IDOK, IDCANCEL}) {
    HWND c = GetDlgItem(dlg, id);
    RECT r{};
    GetClientRect(c, &r);
    POINT at{0, 0};
    ClientToScreen(c, &at);
    const std::string own = savedRaster(c, "composed_part_" + std::to_string(id));
    // Both origins are taken in screen coordinates, and their difference is the control's place
    // within the dialog's client area. That is also its place in the composed image, whose size is
    // the client area's.
    const std::string place = std::to_string(r.right) + "x" + std::to_string(r.bottom) + "+" +
                              std::to_string(at.x - origin.x) + "+" + std::to_string(at.y - origin.y);
    // +repage drops the offset that a cropped image otherwise remembers, so the piece compares as
    // a plain image of the control's size. The one crop file is overwritten for each control and
    // judged before the next.
    run("convert '" + composed + "' -crop " + place + " +repage '" + pathOf("composed_crop") + "'");
    EXPECT_EQ(differing(own, pathOf("composed_crop")), 0) << id;
  }
  // Only top-level windows are composed.
  EXPECT_FALSE(ZunTestSaveComposedPng(GetDlgItem(dlg, 201), composed.c_str()));
  DestroyWindow(dlg);
}

// A clip of four 8 x 4 frames in 8 bits, frame k all of palette entry k
// (black, red, green, blue), uncompressed or RLE8.
std::string le32(uint32_t v) {
  // The low byte goes first, as RIFF files want it: 100000 is 0x000186A0 and becomes A0 86 01 00.
  return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                     static_cast<char>(v >> 24)};
}
// The size field counts the body without its padding. A body of odd length gets one zero byte
// after it to keep the next chunk at an even offset: 3 bytes are stored with size 3 and take 4 + 4
// + 3 + 1 = 12.
std::string chunk(const std::string& id, const std::string& body) {
  return id + le32(static_cast<uint32_t>(body.size())) + body + (body.size() % 2 ? std::string(1, '\0') : "");
}
std::string list(const std::string& kind, const std::string& body) { return chunk("LIST", kind + body); }

std::string colourClip(bool rle) {
  // The main header says 100000 microseconds a frame, four frames, one stream and a size of 8 x 4.
  // The 100 ms steps of the animation test come from this frame time.
  std::string avih = le32(100000) + le32(0) + le32(0) + le32(0) + le32(4) + le32(0) + le32(1) + le32(0) + le32(8) +
                     le32(4) + std::string(16, '\0');
  // The rest of the stream header is zero, its rate and scale included, so the main header is the
  // only place that gives the speed.
  std::string strh = "vids" + std::string("DIB ") + std::string(48, '\0');
  std::string palette;
  // The entries are stored as blue, green, red and a zero. The explicit length of 3 is needed
  // because the bytes contain zeros, at which a C string would end.
  for (const char* bgr : {"\x00\x00\x00", "\x00\x00\xFF", "\x00\xFF\x00", "\xFF\x00\x00"})
    palette += std::string(bgr, 3) + std::string(1, '\0');
  // A 40 byte bitmap header followed by the palette: one plane, 8 bits a pixel, and compression 1
  // for RLE8 or 0 for none. The count of four colours keeps a reader from expecting the full 256
  // entries.
  std::string strf = le32(40) + le32(8) + le32(4) + std::string("\x01\x00\x08\x00", 4) + le32(rle ? 1 : 0) +
                     le32(0) + le32(0) + le32(0) + le32(4) + le32(0) + palette;
  std::string movie;
  for (char k = 0; k < 4; ++k) {
    std::string frame;
    if (rle) {
      // The pair 8, k is a run of eight pixels of entry k, and 0, 0 ends the row. After four rows
      // 0, 1 ends the bitmap, so a frame takes 4 * 4 + 2 = 18 bytes.
      for (int row = 0; row < 4; ++row) frame += std::string{8, k, 0, 0};
      frame += std::string{0, 1};
    } else {
      // Bitmap rows are padded to a multiple of 4 bytes. With a width of 8 there is nothing to
      // add, and a frame is 32 bytes.
      frame = std::string(8 * 4, k);
    }
    movie += chunk(rle ? "00dc" : "00db", frame);
  }
  const std::string body =
      "AVI " + list("hdrl", chunk("avih", avih) + list("strl", chunk("strh", strh) + chunk("strf", strf))) +
      list("movi", movie);
  // The RIFF size counts from "AVI " onwards and leaves out the eight bytes of the tag and the
  // size itself.
  return "RIFF" + le32(static_cast<uint32_t>(body.size())) + body;
}

TEST_F(ControlPainting, AnAnimationShowsTheFrameItWasPlayedTo) {
  ZunTestSetClock(1800000000000LL);
  for (bool rle : {false, true}) {
    const std::string path = std::string(std::getenv("ZUN_HOME")) + (rle ? "/rle8.avi" : "/plain.avi");
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the control opens it.
    std::ofstream(path, std::ios::binary) << colourClip(rle);
    HWND anim = control(ANIMATE_CLASSA, "", 0, 40, 20);
    ASSERT_TRUE(SendMessageA(anim, ACM_OPENA, 0, reinterpret_cast<LPARAM>(path.c_str()))) << rle;
    // One frame shown ...
    ASSERT_TRUE(SendMessageA(anim, ACM_PLAY, 1, MAKELONG(2, 2)));
    // Playing from 2 to 2 shows frame 2 alone, which is wholly green: 8 * 4 = 32 pixels at the
    // control's top left.
    EXPECT_EQ(colourCount(savedRaster(anim, "frame2"), RGB(0, 255, 0), "8x4+0+0"), 32) << rle;
    // ... and a round played on the test clock, which stops on its last frame.
    ASSERT_TRUE(SendMessageA(anim, ACM_PLAY, 1, MAKELONG(0, 3)));
    // The clock has not moved yet, so the round must begin by showing frame 0, the black one.
    EXPECT_EQ(colourCount(savedRaster(anim, "frame0"), RGB(0, 0, 0), "8x4+0+0"), 32) << rle;
    // At 100 ms a frame, three steps lead from frame 0 to 3 and the fourth leaves time to stop.
    // The limit makes a clip that keeps playing fail the check below instead of looping for ever.
    for (int i = 0; i < 4 && SendMessageA(anim, ACM_ISPLAYING, 0, 0); ++i) {
      ZunTestAdvanceClock(100);
      pump();
    }
    EXPECT_FALSE(SendMessageA(anim, ACM_ISPLAYING, 0, 0));
    EXPECT_EQ(colourCount(savedRaster(anim, "frame3"), RGB(0, 0, 255), "8x4+0+0"), 32) << rle;
    DestroyWindow(anim);
  }
  ZunTestRealClock();
}

}  // namespace
