// Text runs of a field: the session font's variant for the run's character
// size, the background behind it, each character on its cell, and runs of
// VUD characters drawn through the VUD display information with the
// external-character font that each character asks for.
#include "window_layer.h"

namespace {

// A font record of the session, locked while it lives.
struct LockedFonts {
  HGLOBAL block;
  const MdFontRecord* record;
  explicit LockedFonts(HGLOBAL b) : block(b), record(b ? static_cast<const MdFontRecord*>(GlobalLock(b)) : nullptr) {}
  ~LockedFonts() {
    if (record) GlobalUnlock(block);
  }
  LockedFonts(const LockedFonts&) = delete;
  LockedFonts& operator=(const LockedFonts&) = delete;
};

MdFontVariant variantOf(BYTE mode) {
  switch (mode & 0xF0) {
    case MD_CELL_WIDE:
      return MD_FONT_DOUBLE_WIDTH;
    case MD_CELL_TALL:
      return MD_FONT_DOUBLE_HEIGHT;
    case MD_CELL_WIDE | MD_CELL_TALL:
      return MD_FONT_DOUBLE_BOTH;
    case MD_CELL_HALF:
      return MD_FONT_HALF_WIDTH;
    default:
      return MD_FONT_NORMAL;
  }
}

bool isSjisLead(BYTE b) { return (b >= 0x81 && b <= 0x9F) || b >= 0xE0; }

// Where the characters of a run stand: each advances its cells on the grid.
struct RunLayout {
  int x;
  int cellWidth;
  bool wide;
  bool half;
  bool single;

  int advance(bool doubleByte) const {
    const int step = wide ? cellWidth * 2 : cellWidth;
    if (doubleByte) return step * 2;
    return half ? step / 2 : step;
  }
  // Where the k-th character of the run starts: half-width characters
  // stand at whole half cells from the run's start, so an odd cell width
  // does not make them drift out of their cells.
  int xOf(int k, bool doubleByte) const {
    const int step = wide ? cellWidth * 2 : cellWidth;
    if (half && !doubleByte) return x + k * step / 2;
    return x + k * advance(doubleByte);
  }
};

// The characters gathered under one font, drawn one by one on the grid.
struct Pending {
  WORD codes[512];
  int count = 0;
  int startX = 0;
};

void drawCharacters(const WCT* session, MdDrawContext* context, HFONT font, const RunLayout& layout, int y,
                    const WORD* codes, int count, BYTE textMode) {
  if (!count || !font) return;
  HGDIOBJ old = SelectObject(context->dc, font);
  SetTextColor(context->dc, context->foreground);
  const int perCharacter = layout.single ? 1 : 2;
  for (int i = 0, k = 0; i + perCharacter <= count; i += perCharacter, ++k)
    MdwTextOut(session, context, layout.xOf(k, !layout.single), y, codes + i, perCharacter, textMode);
  SelectObject(context->dc, old);
}

HFONT specialFont(const WCT* session, int kind, MdFontVariant variant, HFONT normal) {
  if (kind < 1 || kind > MD_SPECIAL_FONTS) return normal;
  HGLOBAL record = session->drawing.specialFonts[kind - 1];
  if (!record) return normal;
  LockedFonts fonts(record);
  return fonts.record ? fonts.record->fonts[variant] : normal;
}

// The VUD pairs of a run through the display information: each pair is
// replaced by its Shift-JIS form and drawn with the font its kind names.
void drawVudRun(WCT* session, MdDrawContext* context, HFONT normal, MdFontVariant variant, RunLayout layout, int y,
                const WORD* codes, int count) {
  const bool converter = MdwVudConverterLoaded() && !MdwVudDisplayInfoLoaded();
  MdConversionHandle* handle = nullptr;
  // Every session whose record code is converted (record code kinds 1 to
  // 5) may hold VUD pairs in its cells.
  const bool converted = session->recordCodeKind != 0;
  if (converted) {
    if (converter)
      MdwXcnvEjOpen(session->vudVariant);
    else
      handle = MdwOpenConversion(MD_CODE_VUD, MD_CODE_SJIS, session);
  }
  const MdConversionHandle* usable = handle == MdNoConversion() ? nullptr : handle;
  WORD gathered[512];
  int n = 0;
  int kindInUse = -1;
  auto flush = [&]() {
    drawCharacters(session, context, specialFont(session, kindInUse, variant, normal), layout, y, gathered, n, 0);
    layout.x += (n / 2) * layout.advance(true);
    n = 0;
  };
  for (int i = 0; i + 1 < count && n + 2 <= 512; i += 2) {
    const WORD code = static_cast<WORD>((codes[i] & 0xFF) << 8 | (codes[i + 1] & 0xFF));
    BYTE out[2] = {};
    BYTE kind = 0;
    const bool ok = MdwVudCharInfo(usable, code, out, &kind) == 0;
    const WORD result = static_cast<WORD>(out[0] << 8 | out[1]);
    if (!ok || (!converter && !isSjisLead(out[0])) || MdwIsSubstituted(code, result, MD_TO_SJIS)) {
      out[0] = session->substitute[0];
      out[1] = session->substitute[1];
    }
    const int fontKind = kind >= 1 && kind <= 3 ? kind : 0;
    if (fontKind != kindInUse && n) flush();
    kindInUse = fontKind;
    gathered[n++] = out[0];
    gathered[n++] = out[1];
  }
  flush();
  if (handle && handle != MdNoConversion()) MdwCloseConversion(handle);
  if (converter && converted) MdwXcnvEjClose();
}

}  // namespace

// count is the run's cells. The run's top is its cell's top; a double-height run stands on the line
// above as well, and its background covers the line spacing between.
void MdwDrawTextRun(WCT* session, void*, MdDrawContext* context, int x, int y, int cellWidth, const WORD* codes,
                    int count, BYTE mode) {
  LockedFonts fonts(session->fontSet);
  if (!fonts.record || count <= 0) return;
  const MdFontVariant variant = variantOf(mode);
  HFONT font = fonts.record->fonts[variant];
  const int height = fonts.record->metrics.tmHeight;
  const bool tall = mode & MD_CELL_TALL;
  const bool wide = mode & MD_CELL_WIDE;
  const int textY = tall ? y - height - session->lineSpacing : y;
  if (!(context->blinkFlags & MD_BLINK_STEP)) {
    const COLORREF foreground = context->foreground;
    const BYTE fillMode = context->fillMode;
    context->foreground = context->background;
    context->fillMode = 0;
    const int fillHeight = tall ? height * 2 + session->lineSpacing : height;
    MdwFillRect(context, x, textY, count * cellWidth * (wide ? 2 : 1), fillHeight);
    context->foreground = foreground;
    context->fillMode = fillMode;
  }
  const RunLayout layout{x, cellWidth, wide, (mode & 0xF0) == MD_CELL_HALF, (mode & MD_RUN_SINGLE) != 0};
  if ((mode & MD_RUN_VUD) && !(mode & MD_RUN_SINGLE)) {
    drawVudRun(session, context, font, variant, layout, textY, codes, count);
    return;
  }
  // A half-width run holds two characters a cell.
  const int drawn = layout.half ? count * 2 : count;
  drawCharacters(session, context, font, layout, textY, codes, drawn, mode & MD_RUN_SINGLE);
}
