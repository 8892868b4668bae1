// Button items drawn as text in windows that host no button controls: a
// rounded push button, or the radio or check symbol with the item's text.
#include "window_layer.h"

namespace {

// The symbols in Shift-JIS and in UCS-2: a white circle and a white square.
constexpr WORD kRadioSjis = 0x819B, kCheckSjis = 0x81A0;
constexpr WORD kRadioWide = 0x25CB, kCheckWide = 0x25A1;
constexpr COLORREF kGreyText = RGB(128, 128, 128);
constexpr int kPushCorner = 3;
constexpr int kSymbolCells = 2;

// The codes of plane cells for the text output: double-byte codes as two
// bytes (their second cell skipped), NULs left out.
int textCodes(const WCT* session, const WORD* cells, int length, WORD* codes, int room, int* cellsUsed) {
  const bool unicode = session->codeKind == MD_CODE_KIND_UNICODE;
  int n = 0, used = 0;
  for (int i = 0; i < length && n + 2 <= room; ++i) {
    const WORD c = cells[i];
    if (c == 0) continue;
    if (unicode) {
      codes[n++] = c;
      used += c > 0xFF ? 2 : 1;
      if (c > 0xFF && i + 1 < length && (cells[i + 1] == 0 || cells[i + 1] == c)) ++i;
    } else if (c > 0xFF) {
      codes[n++] = static_cast<WORD>(c >> 8);
      codes[n++] = static_cast<WORD>(c & 0xFF);
      used += 2;
      if (i + 1 < length && (cells[i + 1] == 0 || cells[i + 1] == c)) ++i;
    } else {
      codes[n++] = c;
      ++used;
    }
  }
  *cellsUsed = used;
  return n;
}

void drawCodes(const WCT* session, MdDrawContext* context, int x, int y, const WORD* codes, int count) {
  const BYTE mode = session->codeKind == MD_CODE_KIND_UNICODE ? MD_RUN_SINGLE : 0;
  MdwTextOut(session, context, x, y, codes, count, mode);
}

}  // namespace

LONG MdwDrawButtonItem(WCT* session, MdDrawContext* context, int x, int y, int columns, int lines, int cellWidth,
                       int cellHeight, int lineSpacing, const WORD* text, int length, BYTE kind) {
  HDC dc = context->dc;
  if (!dc || columns <= 0) return -1;
  const int rows = lines > 0 ? lines : 1;
  const RECT cells{x, y, x + columns * cellWidth, y + cellHeight + (rows - 1) * (cellHeight + lineSpacing)};
  HGDIOBJ oldFont = nullptr;
  HGLOBAL fontBlock = session->fontSet;
  if (const auto* record = fontBlock ? static_cast<const MdFontRecord*>(GlobalLock(fontBlock)) : nullptr) {
    oldFont = SelectObject(dc, record->fonts[MD_FONT_NORMAL]);
    GlobalUnlock(fontBlock);
  }
  const MdwEngine& engine = MdwState();
  WORD codes[512];
  int used = 0;
  if (kind == MD_BUTTON_PUSH) {
    HGDIOBJ pen = engine.stockObjects[4] ? engine.stockObjects[4] : GetStockObject(BLACK_PEN);
    HGDIOBJ brush = engine.stockObjects[2] ? engine.stockObjects[2] : GetStockObject(LTGRAY_BRUSH);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    RoundRect(dc, cells.left, cells.top, cells.right, cells.bottom, kPushCorner, kPushCorner);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    const int n = textCodes(session, text, length, codes, 512, &used);
    const int offset = (columns - used) > 0 ? (columns - used) / 2 : 0;
    MdwSetTextColour(context, kGreyText);
    drawCodes(session, context, x + offset * cellWidth, y, codes, n);
  } else {
    const COLORREF textColour = context->foreground;
    HBRUSH brush = CreateSolidBrush(context->background);
    FillRect(dc, &cells, brush);
    DeleteObject(brush);
    const bool unicode = session->codeKind == MD_CODE_KIND_UNICODE;
    const WORD symbol =
        kind == MD_BUTTON_CHECK ? (unicode ? kCheckWide : kCheckSjis) : (unicode ? kRadioWide : kRadioSjis);
    const WORD symbolCodes[2] = {unicode ? symbol : static_cast<WORD>(symbol >> 8), static_cast<WORD>(symbol & 0xFF)};
    // Before the 95 level the symbol keeps the text colour.
    MdwSetTextColour(context, engine.osLevel < MD_OS_LEVEL_95 ? textColour : kGreyText);
    drawCodes(session, context, x, y, symbolCodes, unicode ? 1 : 2);
    MdwSetTextColour(context, kGreyText);
    const int skip = length > kSymbolCells ? kSymbolCells : length;
    const int n = textCodes(session, text + skip, length - skip, codes, 512, &used);
    drawCodes(session, context, x + kSymbolCells * cellWidth, y, codes, n);
  }
  if (oldFont) SelectObject(dc, oldFont);
  return 0;
}
