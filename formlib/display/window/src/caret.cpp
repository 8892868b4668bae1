// The caret of an I/O window or block window: system carets of kinds 0 to
// 4, carets drawn by inverting a rectangle of the window (kinds 5 to 7),
// and the composition window kept at the caret.
#include <cstdlib>
#include <cstring>

#include "window_layer.h"

namespace {

// The grey caret's bitmap value of CreateCaret.
HBITMAP const kGreyCaret = reinterpret_cast<HBITMAP>(1);

// The kind byte holds the shape in its masked bits and the alignment as a separate flag, so
// compare shapes through here and not with the raw byte.
BYTE shapeOf(BYTE kind) { return kind & MD_CARET_KIND_MASK; }
// A range test: it relies on the shapes from MD_CARET_CELL to MD_CARET_UNDERBAR having consecutive
// values.
bool selfDrawn(BYTE kind) { return shapeOf(kind) >= MD_CARET_CELL && shapeOf(kind) <= MD_CARET_UNDERBAR; }
bool rightAligned(BYTE kind) { return kind & MD_CARET_RIGHT; }

// The window information's caret width and height.
SIZE infoCaret(const PCT* block) {
  // Without a session or window information the caret counts as one pixel by one.
  const MdWindowInfo* info = block->session ? block->session->windowInfo : nullptr;
  return info ? SIZE{info->horizontalCaret, info->verticalCaret} : SIZE{1, 1};
}

// The cell's point at a scroll origin.
POINT cellPoint(const PCT* block, WORD column, WORD line, WORD originColumn, WORD originLine) {
  return MdwCellToPixel(MdwCellMetricsOf(block), line - originLine + 1, column - originColumn + 1);
}

// Where the system caret stands for the stored column and line.
POINT systemCaretPoint(const PCT* block) {
  const MdDrawContext& d = block->draw;
  const MdCellMetrics m = MdwCellMetricsOf(block);
  const SIZE caret = infoCaret(block);
  POINT p = cellPoint(block, d.caretColumn, d.caretLine, block->originColumn, block->originLine);
  // The low caret stands on the bottom of the cell: with a cell height of 16 and a caret height of
  // 2 it moves down 14 pixels.
  if (shapeOf(d.caretKind) == MD_CARET_LOW) p.y += m.height - caret.cy;
  if (rightAligned(d.caretKind)) p.x += m.width - caret.cx;
  // The extra pixel pairs with the widths less one in MdwCreateCaret, so that the caret ends at
  // the cell's right edge. A right-aligned narrow caret of width 3 in a cell of 8 starts at pixel
  // 6 and is 2 wide.
  return POINT{p.x + 1, p.y};
}

// The point functions read these fields, so they must be set before a caret is placed. A
// self-drawn caret on the screen has to be hidden before they change, because its erasing
// inversion is computed from them.
void store(PCT* block, WORD column, WORD line, BYTE kind) {
  block->draw.caretKind = kind;
  block->draw.caretColumn = column;
  block->draw.caretLine = line;
}

void placeSystemCaret(PCT* block) {
  const POINT p = systemCaretPoint(block);
  SetCaretPos(p.x, p.y);
}

void placeComposition(PCT* block) {
  if (block->session) MdwPlaceImeWindow(block->session->windowInfo, block->window);
}

// The grey caret's value is a constant of CreateCaret and not a GDI object, so it is dropped
// without DeleteObject.
void freeBoxBitmap() {
  MdwEngine& engine = MdwState();
  if (engine.caretBitmap && engine.caretBitmap != kGreyCaret) DeleteObject(engine.caretBitmap);
  engine.caretBitmap = nullptr;
  std::free(engine.caretBits);
  engine.caretBits = nullptr;
}

}  // namespace

// Returns a one-bit bitmap with a frame one pixel thick. The engine state keeps the bitmap and its
// bits, so the caller must not delete them. On failure the previous bitmap stays in place.
HBITMAP MdwMakeBoxCaretBitmap(int width, int height) {
  if (width <= 0 || height <= 0) return nullptr;
  // Rows padded to 16 bits, bit 0 the leftmost pixel's (the high bit).
  const int rowBytes = (width + 15) / 16 * 2;
  // A width of 10 takes 2 bytes a row, a width of 17 takes 4. The zeroed memory leaves the inside
  // of the frame clear.
  auto* bits = static_cast<BYTE*>(std::calloc(static_cast<size_t>(rowBytes) * height, 1));
  if (!bits) return nullptr;
  // Bit 9 of a row, for example, is mask 0x40 in the row's second byte.
  auto set = [&](int row, int bit) { bits[row * rowBytes + bit / 8] |= static_cast<BYTE>(0x80 >> (bit % 8)); };
  for (int row = 0; row < height; ++row) {
    if (row == 0 || row == height - 1) {
      for (int bit = 0; bit < width; ++bit) set(row, bit);
    } else {
      set(row, 0);
      set(row, width - 1);
    }
  }
  HBITMAP bitmap = CreateBitmap(width, height, 1, 1, bits);
  if (!bitmap) {
    std::free(bits);
    return nullptr;
  }
  // The memory stays until the caret is destroyed.
  freeBoxBitmap();
  MdwState().caretBitmap = bitmap;
  MdwState().caretBits = bits;
  return bitmap;
}

// Uses the scroll origin saved when the caret was drawn, not the block's present one, so that a
// caret drawn before a scroll is still found at its old pixels.
POINT MdwSelfCaretPoint(POINT* point, const PCT* block) {
  const MdDrawContext& d = block->draw;
  *point = cellPoint(block, d.caretColumn, d.caretLine, d.caretOriginColumn, d.caretOriginLine);
  return *point;
}

// Draws and erases alike, since a second inversion of the same rectangle restores the pixels.
// MdwShowSelfCaret and MdwHideSelfCaret keep count through caretShown; a call outside them would
// put that flag out of step with the screen.
LONG MdwInvertSelfCaret(PCT* block) {
  const MdDrawContext& d = block->draw;
  const MdCellMetrics m = MdwCellMetricsOf(block);
  POINT p{};
  MdwSelfCaretPoint(&p, block);
  int w = m.width, h = m.height;
  // The bar and underbar sizes are those that MdwCreateCaret stored. A right-aligned bar of width
  // 2 in a cell of 8 covers its pixels 6 and 7.
  if (shapeOf(d.caretKind) == MD_CARET_BAR) {
    w = d.caretWidth;
    if (rightAligned(d.caretKind)) p.x += m.width - d.caretWidth;
  } else if (shapeOf(d.caretKind) == MD_CARET_UNDERBAR) {
    h = d.caretHeight;
    p.y += m.height - d.caretHeight;
  }
  const int held = MdwBeginDraw(block);
  if (held < 0) return -1;
  const RECT r{p.x, p.y, p.x + w, p.y + h};
  InvertRect(block->draw.dc, &r);
  // A result of 0 means that this call began the drawing and must end it; a positive one leaves
  // the DC to the outer holder.
  if (held == 0) MdwEndDraw(block);
  return 0;
}

LONG MdwShowSelfCaret(PCT* block) {
  MdDrawContext& d = block->draw;
  if (d.caretShown) return 0;
  // The inversion reads the saved origin, so the present one is stored first and put back if
  // drawing fails.
  const WORD column = d.caretOriginColumn, line = d.caretOriginLine;
  d.caretOriginColumn = block->originColumn;
  d.caretOriginLine = block->originLine;
  if (MdwInvertSelfCaret(block) != 0) {
    d.caretOriginColumn = column;
    d.caretOriginLine = line;
    return -1;
  }
  d.caretShown = 1;
  return 0;
}

LONG MdwHideSelfCaret(PCT* block) {
  MdDrawContext& d = block->draw;
  // Inverting a caret that is not shown would draw it.
  if (!d.caretShown) return 0;
  // Where it was drawn: at the origin of that time.
  if (MdwInvertSelfCaret(block) != 0) return -1;
  d.caretShown = 0;
  return 0;
}

// The hide must come before the store, or the inversion would fall on the new cell and leave the
// old caret on the screen. If the hide fails, the old place and kind are kept.
LONG MdwMoveSelfCaret(PCT* block, WORD column, WORD line, BYTE kind) {
  if (MdwHideSelfCaret(block) != 0) return -1;
  store(block, column, line, kind);
  return MdwShowSelfCaret(block);
}

void MdwHideOwnCaret(PCT* block) { MdwHideSelfCaret(block); }
void MdwShowOwnCaret(PCT* block) { MdwShowSelfCaret(block); }

// Creates the caret without showing it; MdwShowCaret does that. Self-drawn kinds need no system
// caret and return early, the bar and underbar after noting their size for MdwInvertSelfCaret.
LONG MdwCreateCaret(WCT*, PCT* block, WORD column, WORD line, BYTE kind) {
  store(block, column, line, kind);
  const MdCellMetrics m = MdwCellMetricsOf(block);
  const SIZE caret = infoCaret(block);
  BOOL made = TRUE;
  switch (shapeOf(kind)) {
    case MD_CARET_SOLID:
      made = CreateCaret(block->window, nullptr, m.width - 1, m.height);
      break;
    case MD_CARET_BOX: {
      HBITMAP bitmap = MdwMakeBoxCaretBitmap(m.width, m.height);
      if (!bitmap) return -1;
      // CreateCaret takes the size from the bitmap, so the zeros have no effect.
      made = CreateCaret(block->window, bitmap, 0, 0);
      break;
    }
    case MD_CARET_GREY:
      made = CreateCaret(block->window, kGreyCaret, m.width - 1, m.height);
      break;
    case MD_CARET_NARROW:
      made = CreateCaret(block->window, nullptr, caret.cx - 1, m.height);
      break;
    case MD_CARET_LOW:
      made = CreateCaret(block->window, nullptr, m.width - 1, caret.cy);
      break;
    case MD_CARET_CELL:
      return 0;
    default:
      block->draw.caretWidth = static_cast<BYTE>(caret.cx);
      block->draw.caretHeight = static_cast<BYTE>(caret.cy);
      return 0;
  }
  if (!made) return -1;
  if (shapeOf(kind) != MD_CARET_BOX) {
    // The new caret no longer uses a box bitmap made before.
    freeBoxBitmap();
    MdwState().caretBitmap = shapeOf(kind) == MD_CARET_GREY ? kGreyCaret : nullptr;
  }
  // The system caret goes first, because the composition window is placed from GetCaretPos.
  placeSystemCaret(block);
  placeComposition(block);
  return 0;
}

LONG MdwShowCaret(WCT*, PCT* block, WORD column, WORD line, BYTE kind) {
  store(block, column, line, kind);
  if (selfDrawn(kind)) {
    if (MdwShowSelfCaret(block) != 0) return -1;
  } else {
    placeSystemCaret(block);
    // Windows counts hides, so a ShowCaret makes the caret visible only when it balances the
    // HideCaret calls before it.
    ShowCaret(block->window);
    block->draw.caretShown = 1;
  }
  placeComposition(block);
  return 0;
}

LONG MdwMoveCaret(WCT*, PCT* block, WORD column, WORD line, BYTE kind) {
  if (selfDrawn(kind)) return MdwMoveSelfCaret(block, column, line, kind);
  HideCaret(block->window);
  store(block, column, line, kind);
  placeSystemCaret(block);
  ShowCaret(block->window);
  placeComposition(block);
  return 0;
}

LONG MdwHideCaret(PCT* block, BYTE kind) {
  if (selfDrawn(kind)) return MdwHideSelfCaret(block);
  HideCaret(block->window);
  block->draw.caretShown = 0;
  return 0;
}

// The stored place is updated even when hiding or deleting fails; the result reports the failure.
LONG MdwDestroyCaret(PCT* block, WORD column, WORD line, BYTE kind) {
  if (selfDrawn(kind)) {
    // Hidden where it was drawn, then known at its new place.
    const LONG hidden = MdwHideSelfCaret(block);
    store(block, column, line, kind);
    return hidden;
  }
  store(block, column, line, kind);
  // The caret goes before its bitmap, which it uses as long as it exists.
  DestroyCaret();
  block->draw.caretShown = 0;
  if (shapeOf(kind) != MD_CARET_BOX) return 0;
  MdwEngine& engine = MdwState();
  // Having nothing to delete counts as success.
  const bool deleted = !engine.caretBitmap || engine.caretBitmap == kGreyCaret || DeleteObject(engine.caretBitmap);
  engine.caretBitmap = nullptr;
  std::free(engine.caretBits);
  engine.caretBits = nullptr;
  return deleted ? 0 : -1;
}

void MdwPlaceImeWindow(const MdWindowInfo*, HWND window) {
  PCT* block = window ? MdwBlockOfWindow(window) : nullptr;
  if (!block) return;
  const MdDrawContext& d = block->draw;
  POINT p{};
  if (selfDrawn(d.caretKind)) {
    // GetCaretPos knows nothing of a self-drawn caret, so its place is computed from the stored
    // cell at the present scroll origin.
    p = cellPoint(block, d.caretColumn, d.caretLine, block->originColumn, block->originLine);
  } else {
    GetCaretPos(&p);
    // Takes back the downward shift of systemCaretPoint, so that the composition starts at the top
    // of the cell and not at the low caret.
    if (shapeOf(d.caretKind) == MD_CARET_LOW) p.y -= MdwCellMetricsOf(block).height - infoCaret(block).cy;
  }
  MdImeRequest request{};
  request.type = MD_IME_COMPOSITION_WINDOW;
  request.flags = MD_IME_PLACE_COMPOSITION;
  request.position = p;
  GetClientRect(window, &request.area);
  MdwImeCall(window, &request);
}
