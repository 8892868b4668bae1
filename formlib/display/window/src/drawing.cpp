// The drawing context of a session's windows and the thin GDI layer over
// it: the window DC taken around an operation, colours, solid, inverted
// and one-shot patterned fills, pens and lines, raster modes, pies and
// arcs, 3-D field frames and text output.
#include <cstring>

#include "window_layer.h"

namespace {

// Rows of the ten shading patterns, top to bottom; a 0 bit is drawn.
constexpr BYTE kPatterns[MD_PATTERN_COUNT][8] = {
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, {0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
    {0x7F, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, {0x3F, 0x7F, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
    {0x7F, 0x7F, 0xFF, 0xFF, 0x7F, 0x7F, 0xFF, 0xFF}, {0x77, 0x77, 0xFF, 0xFF, 0xDD, 0xDD, 0xFF, 0xFF},
    {0x33, 0x33, 0xFF, 0xFF, 0xE6, 0x66, 0xFF, 0xFF}, {0x55, 0x55, 0xFF, 0xFF, 0xAA, 0xAA, 0xFF, 0xFF},
    {0x55, 0x55, 0xAA, 0xAA, 0x55, 0x55, 0xAA, 0xAA}, {0x00, 0x00, 0x55, 0x55, 0x00, 0x00, 0x55, 0x55}};

// MdwSetPen indexes this table with its style number. The order differs from the GDI constants, so
// style 2 gives PS_DASHDOT and style 3 gives PS_DASH, and the number can't go straight to
// CreatePen.
constexpr int kPenStyles[4] = {PS_SOLID, PS_DOT, PS_DASHDOT, PS_DASH};
// Destination AND pattern.
constexpr DWORD kRopAndPattern = 0xA000C9;
constexpr BYTE kMaxSystemCaret = 4;

// Both block kinds are read through the links at their start. Whatever lacks the "WCT " tag is
// handled as a PCT by the callers, so a null or foreign pointer must not get here.
bool isSession(const void* block) { return std::memcmp(static_cast<const MdListLinks*>(block)->tag, "WCT ", 4) == 0; }

// Asked once when the DC is taken and again when it is given back. HideCaret calls add up, so
// caretShown and caretKind must not change in between, or the hides and shows no longer balance.
bool hidesSystemCaret(const MdDrawContext* context) {
  return context->caretShown && (context->caretKind & MD_CARET_KIND_MASK) <= kMaxSystemCaret;
}

// Clearing both handles makes a second call harmless and sends the next MdwFillRect back to a
// solid fill.
void deletePattern(MdDrawContext* context) {
  if (context->patternBrush) DeleteObject(context->patternBrush);
  if (context->patternBitmap) DeleteObject(context->patternBitmap);
  context->patternBrush = nullptr;
  context->patternBitmap = nullptr;
}

// In a monochrome brush the 0 bits take the DC's text colour and the 1 bits its background colour.
// With the AND raster operation, a white background therefore leaves the pixels under the 1 bits
// as they were.
void patternFill(MdDrawContext* context, const RECT& r) {
  HDC dc = context->dc;
  // The origin must be set before the brush is selected, since a brush takes it up at selection.
  // With left 13 and top 20 the origin is 5, 4, which starts the pattern at the rectangle's own
  // corner.
  UnrealizeObject(context->patternBrush);
  // C++ keeps the sign of the dividend, as the brush origin wants.
  SetBrushOrgEx(dc, r.left % 8, r.top % 8, nullptr);
  SetBkMode(dc, TRANSPARENT);
  SelectObject(dc, context->patternBrush);
  PatBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, kRopAndPattern);
  // A brush still selected in a DC can't be deleted, so a stock brush takes its place first.
  SelectObject(dc, GetStockObject(NULL_BRUSH));
  deletePattern(context);
}

// LineTo leaves out its end point: from x 0 to x 10 the pixels 0 to 9 are drawn. Callers that need
// the last pixel pass an end one further on.
void line(HDC dc, int x1, int y1, int x2, int y2) {
  MoveToEx(dc, x1, y1, nullptr);
  LineTo(dc, x2, y2);
}

// The text calls of the two text forms.
BOOL extent(HDC dc, const char* s, int n, SIZE* size) { return GetTextExtentPoint32A(dc, s, n, size); }
BOOL extent(HDC dc, const WCHAR* s, int n, SIZE* size) { return GetTextExtentPoint32W(dc, s, n, size); }
BOOL textOut(HDC dc, int x, int y, const char* s, int n) { return TextOutA(dc, x, y, s, n); }
BOOL textOut(HDC dc, int x, int y, const WCHAR* s, int n) { return TextOutW(dc, x, y, s, n); }
BOOL clippedOut(HDC dc, int x, int y, const RECT* r, const char* s, int n) {
  return ExtTextOutA(dc, x, y, ETO_CLIPPED, r, s, static_cast<UINT>(n), nullptr);
}
BOOL clippedOut(HDC dc, int x, int y, const RECT* r, const WCHAR* s, int n) {
  return ExtTextOutW(dc, x, y, ETO_CLIPPED, r, s, static_cast<UINT>(n), nullptr);
}

// With the clip flag the text is clipped to the rectangle of its own extent.
template <class Char>
void drawText(HDC dc, int x, int y, const Char* text, int n, bool clip) {
  if (!clip) {
    textOut(dc, x, y, text, n);
    return;
  }
  // The extent depends on the font selected in the DC. Clipping to it cuts off glyph parts that
  // overhang the advance width and would otherwise mark neighbouring cells.
  SIZE size{};
  extent(dc, text, n, &size);
  const RECT r{x, y, x + size.cx, y + size.cy};
  clippedOut(dc, x, y, &r, text, n);
}

}  // namespace

// The result points into the block itself, so it is valid only as long as the block is.
MdDrawContext* MdwDrawContextOf(void* block) {
  if (isSession(block)) return &static_cast<WCT*>(block)->draw;
  return &static_cast<PCT*>(block)->draw;
}

WCT* MdwSessionOfBlock(void* block) {
  if (isSession(block)) return static_cast<WCT*>(block);
  return static_cast<PCT*>(block)->session;
}

// Returns 0 when the DC was taken here, 1 when one was already held and -1 on failure. There is no
// nesting count, so only a caller that got 0 should call MdwEndDraw; an inner call would release
// the DC its outer caller still uses.
int MdwBeginDraw(void* block) {
  MdDrawContext* context = MdwDrawContextOf(block);
  if (context->dc) return 1;
  if (hidesSystemCaret(context)) HideCaret(context->window);
  context->dc = GetDC(context->window);
  if (context->dc) return 0;
  // Undoes the hide above, because no MdwEndDraw will follow a failed start.
  if (hidesSystemCaret(context)) ShowCaret(context->window);
  return -1;
}

void MdwEndDraw(void* block) {
  MdDrawContext* context = MdwDrawContextOf(block);
  if (!context->dc) return;
  if (hidesSystemCaret(context)) ShowCaret(context->window);
  ReleaseDC(context->window, context->dc);
  context->dc = nullptr;
}

// Marks the whole client area without erasing it. UpdateWindow then runs the window's paint
// handling before this returns.
void MdwRepaint(void* block) {
  HWND window = MdwDrawContextOf(block)->window;
  InvalidateRect(window, nullptr, FALSE);
  UpdateWindow(window);
}

// Nothing is invalidated here, so only areas already waiting for a repaint are painted.
void MdwUpdateBlockWindows(void* block) {
  if (!isSession(block)) {
    PCT* pct = static_cast<PCT*>(block);
    // An empty page list falls through to the block's own window. Each record's next link is read
    // after its window has painted, so painting must not remove that record.
    if (pct->pageListFlag && pct->pages.first) {
      // The page list holds the page windows' records.
      for (MdListLinks* l = pct->pages.first; l; l = l->next) UpdateWindow(reinterpret_cast<PCT*>(l)->window);
      return;
    }
  }
  UpdateWindow(MdwDrawContextOf(block)->window);
}

// Solid fills and pens read the stored colour, while text and patterns use the DC's. MdwBeginDraw
// doesn't copy it over, so a colour meant for text has to be set while the DC is held.
void MdwSetTextColour(MdDrawContext* context, COLORREF colour) {
  context->foreground = colour;
  if (context->dc) SetTextColor(context->dc, colour);
}

void MdwSetBkColour(MdDrawContext* context, COLORREF colour) {
  context->background = colour;
  if (context->dc) SetBkColor(context->dc, colour);
}

void MdwSetFillMode(MdDrawContext* context, BYTE mode) { context->fillMode = mode; }

// A pattern that was set but not yet used survives the reset and still applies to the next
// non-inverting fill.
void MdwResetDrawing(const WCT* session, MdDrawContext* context) {
  MdwSetFillMode(context, 0);
  MdwSetTextColour(context, MdwColour(session, MD_INDEX_FOREGROUND));
  MdwSetBkColour(context, MdwColour(session, MD_INDEX_BACKGROUND));
  // MdwSetRasterMode uses the DC without checking it, hence the test.
  if (context->dc) MdwSetRasterMode(context, MD_RASTER_COPY);
  MdwSetPen(context, 1, 0);
}

// Only stores the values; MdwDrawLine makes the pen. A style outside 0 to 3 becomes solid.
void MdwSetPen(MdDrawContext* context, BYTE width, int style) {
  context->lineWidth = width;
  context->penStyle = style >= 0 && style < 4 ? kPenStyles[style] : PS_SOLID;
}

// A number out of range leaves the earlier pattern in place. A valid one first frees any pattern
// that no fill has used up.
void MdwSetPattern(MdDrawContext* context, int pattern) {
  if (pattern < 0 || pattern >= MD_PATTERN_COUNT) return;
  deletePattern(context);
  // A monochrome bitmap's rows are padded to 16 bits.
  BYTE rows[16] = {};
  // Each row fills the first byte of its 16-bit pair and the second stays padding. Pattern 1 puts
  // 0x7F in rows[0], whose single 0 bit is the leftmost pixel.
  for (int i = 0; i < 8; ++i) rows[i * 2] = kPatterns[pattern][i];
  context->patternBitmap = CreateBitmap(8, 8, 1, 1, rows);
  context->patternBrush = CreatePatternBrush(context->patternBitmap);
}

// Inverting comes before a pattern and leaves it pending for a later fill. The right and bottom
// edges are excluded: x 10 with width 5 covers 10 to 14.
void MdwFillRect(MdDrawContext* context, int x, int y, int width, int height) {
  const RECT r{x, y, x + width, y + height};
  if (context->fillMode == 1) {
    InvertRect(context->dc, &r);
  } else if (context->patternBrush) {
    patternFill(context, r);
  } else {
    HBRUSH brush = CreateSolidBrush(context->foreground);
    FillRect(context->dc, &r, brush);
    DeleteObject(brush);
  }
}

void MdwDrawLine(MdDrawContext* context, int x1, int y1, int x2, int y2) {
  HDC dc = context->dc;
  SetBkMode(dc, TRANSPARENT);
  // The pen stays one pixel wide because CreatePen draws dotted and dashed styles only at that
  // width. Double width comes from a second line instead.
  HPEN pen = CreatePen(context->penStyle, 1, context->foreground);
  SelectObject(dc, pen);
  line(dc, x1, y1, x2, y2);
  if (context->lineWidth == 2) {
    // The second line lies above a horizontal line and to the left of any other: a line at y 10
    // also gets y 9.
    if (y1 == y2)
      line(dc, x1, y1 - 1, x2, y2 - 1);
    else
      line(dc, x1 - 1, y1, x2 - 1, y2);
  }
  SelectObject(dc, GetStockObject(NULL_PEN));
  DeleteObject(pen);
}

// Modes other than these two change nothing. The mask mode whitens only the DC's background; the
// stored one stays, and the copy mode doesn't put it back, so MdwSetBkColour has to.
void MdwSetRasterMode(MdDrawContext* context, int mode) {
  HDC dc = context->dc;
  if (mode == MD_RASTER_MASK) {
    SetROP2(dc, R2_MASKPEN);
    SetBkMode(dc, TRANSPARENT);
    SetBkColor(dc, RGB(255, 255, 255));
  } else if (mode == MD_RASTER_COPY) {
    SetROP2(dc, R2_COPYPEN);
    SetBkMode(dc, OPAQUE);
  }
}

// Both radials pass through p, which gives the whole ellipse plus a line from its centre to p. The
// DC's selected pen and brush are used, not the context's pen settings.
void MdwPie(MdDrawContext* context, const RECT* r, POINT p) {
  Pie(context->dc, r->left, r->top, r->right, r->bottom, p.x, p.y, p.x, p.y);
}

void MdwArc(MdDrawContext* context, const RECT* r, POINT p) {
  Arc(context->dc, r->left, r->top, r->right, r->bottom, p.x, p.y, p.x, p.y);
}

// The frame's rectangle excludes its right column and bottom row, as a
// RECT does; the inner edges stand one pixel inside the outer ones.
void MdwDraw3dFrame(const WCT* session, MdDrawContext* context, int left, int top, int right, int bottom, BYTE style,
                    BYTE lightIndex, BYTE darkIndex) {
  if (!(style & MD_FRAME_DRAW)) return;
  const MdWindowInfo* info = session->windowInfo;
  // Mode 'O' draws a sunken frame as a raised one, and 'S' drops the inner edges of the raised
  // form only. Without window info both edges are drawn.
  const char mode = info ? info->choice3dMode : 0;
  const bool flat = mode == 'O';
  const bool single = mode == 'S';
  HDC dc = context->dc;
  HPEN light = CreatePen(PS_SOLID, 1, MdwColour(session, lightIndex));
  HPEN dark = CreatePen(PS_SOLID, 1, MdwColour(session, darkIndex));
  // With left 0 and right 10 the outer columns are 0 and 9 and the inner ones 1 and 8.
  const int r = right - 1, b = bottom - 1;
  const int il = left + 1, it = top + 1, ir = right - 2, ib = bottom - 2;
  if ((style & MD_FRAME_SUNKEN) && !flat) {
    SelectObject(dc, light);
    line(dc, left, top, right, top);
    line(dc, left, top, left, bottom);
    line(dc, il, ib, ir + 1, ib);
    line(dc, ir, it, ir, ib + 1);
    // Dark lines come last, so the corner pixels they share with light lines end up dark.
    SelectObject(dc, dark);
    line(dc, il, it, ir + 1, it);
    line(dc, il, it, il, ib + 1);
    line(dc, left, b, right, b);
    line(dc, r, top, r, bottom);
  } else {
    SelectObject(dc, light);
    line(dc, left, top, left, bottom);
    line(dc, left, top, right, top);
    if (!single) {
      line(dc, il, it, il, ib + 1);
      line(dc, il, it, ir + 1, it);
    }
    SelectObject(dc, dark);
    line(dc, r, top, r, bottom);
    line(dc, left, b, right, b);
    if (!single) {
      line(dc, ir, it, ir, ib + 1);
      line(dc, il, ib, ir + 1, ib);
    }
  }
  SelectObject(dc, GetStockObject(NULL_PEN));
  DeleteObject(light);
  DeleteObject(dark);
}

void MdwTextOut(const WCT* session, MdDrawContext* context, int x, int y, const WORD* codes, int count, BYTE mode) {
  HDC dc = context->dc;
  SetBkMode(dc, TRANSPARENT);
  const bool single = mode & MD_RUN_SINGLE;
  if (session->codeKind == MD_CODE_KIND_UNICODE) {
    WCHAR wide[256];
    int n = 0;
    // Characters beyond the buffer's 256 are dropped.
    for (int i = 0; i < count && n < 256; ++n) {
      // A last cell without a partner is taken as a whole character. Otherwise cells 0x34 and 0x12
      // join to 0x1234.
      if (single || i + 1 >= count) {
        wide[n] = static_cast<WCHAR>(codes[i++]);
      } else {
        // A double-width character: low byte in its first cell, high byte in its second.
        wide[n] = static_cast<WCHAR>((codes[i] & 0xFF) | (codes[i + 1] & 0xFF) << 8);
        i += 2;
      }
    }
    drawText(dc, x, y, wide, n, context->clipFlag);
    return;
  }
  char bytes[512];
  int n = 0;
  // Here each cell gives one byte, so a double-byte character's two cells come out in order
  // without pairing.
  for (int i = 0; i < count && n < 512; ++i) bytes[n++] = static_cast<char>(codes[i] & 0xFF);
  drawText(dc, x, y, bytes, n, context->clipFlag);
}

int MdwFieldWindowHook(void*) { return 0; }
int MdwPaintHook(void*) { return 0; }
int MdwEraseHook(void*) { return 0; }
int MdwScrollHook(void*) { return 0; }
int MdwSizeHook(void*) { return 0; }
