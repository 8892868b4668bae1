// Fields of an I/O window drawn from its screen planes: each line of a
// field entry is cut into runs that one text call can draw (cells of one
// style, colour pair and special mark), with the run backgrounds, masks of
// secret fields, shading, underline and highlight inversion.
#include "field_drawing.h"

#include <algorithm>
#include <cstring>

namespace {

// Two entries per style, single-byte then double-byte, indexed by MdwCharacterStyle. Style 1 with
// a double-byte character is element 3: flags 0x12 and four cells.
constexpr MdCharacterStyle kStyles[10] = {{0x01, 1}, {0x02, 2}, {0x11, 2}, {0x12, 4}, {0x21, 1},
                                          {0x22, 2}, {0x31, 2}, {0x32, 4}, {0x41, 1}, {0x42, 2}};
constexpr BYTE kStyleSpecial = 0x04;
// The attribute bits that must agree inside a run: double-byte, style and
// reverse.
constexpr BYTE kRunMask = 0xF1;
// The size of the code array that drawLine keeps on the stack; collect stores nothing more once
// two further codes would not fit.
constexpr int kMaxRunCodes = 512;

bool ownCaretShown(const PCT* window) {
  const BYTE shape = window->draw.caretKind & MD_CARET_KIND_MASK;
  return window->draw.caretShown && shape >= MD_CARET_CELL && shape <= MD_CARET_UNDERBAR;
}

// During a blink step the run backgrounds are not filled again, so the drawing works on top of
// what the screen already shows.
bool blinkStep(const PCT* window) { return window->draw.blinkFlags & MD_BLINK_STEP; }

const PCT* planeOwner(const PCT* window) {
  // The character plane alone decides: a block window without one takes the colour, attribute and
  // shading planes from its owner too.
  if (window->kind == MD_PCT_BLOCK_WINDOW && !window->characterPlane && window->owner) return window->owner;
  return window;
}

bool secondHalf(BYTE first) {
  const int style = (first & MD_PLANE_STYLE) >> 4;
  // Only double-byte characters and the double-width styles 1 and 3 take more than one cell. A
  // four-cell character has three such following cells, not just one.
  return !(first & MD_PLANE_FIRST) && ((first & MD_PLANE_DOUBLE) || style == 1 || style == 3);
}

// The character height of a line of characters: twice the height and the
// spacing for double height, standing one pitch higher.
struct Band {
  int top, height;
};
Band characterBand(const MdCellMetrics& m, int y, BYTE style) {
  // With y 100, height 16 and spacing 4 the band starts at 80 and is 36 high, so it ends at 116
  // like a band of single height.
  if (style & 0x20) return Band{y - (m.height + m.spacing), m.height * 2 + m.spacing};
  return Band{y, m.height};
}

// The double-byte mask: the full-width form of the single-byte mask in the
// session's display code.
WORD doubleMask(const WCT* session, BYTE single) {
  // The printable range maps by a fixed distance, so '*' (0x2A) becomes U+FF0A; a mask character
  // outside it becomes the full-width space.
  const WCHAR wide = single >= 0x21 && single <= 0x7E ? static_cast<WCHAR>(0xFEE0 + single) : WCHAR(0x3000);
  if (session->codeKind == MD_CODE_KIND_UNICODE) return wide;
  char bytes[2] = {};
  // A character that does not convert to exactly two bytes falls back to the full-width space of
  // code page 932.
  if (WideCharToMultiByte(932, 0, &wide, 1, bytes, 2, nullptr, nullptr) != 2) return 0x8140;
  // The lead byte goes into the high half, because collect sends the high half out first when the
  // session is not Unicode.
  return static_cast<WORD>(static_cast<BYTE>(bytes[0]) << 8 | static_cast<BYTE>(bytes[1]));
}

// The pixel point of a cell (1-based form column and line) in the window.
POINT cellPoint(const PCT* window, const MdCellMetrics& m, int line, int column) {
  return MdwCellToPixel(m, line - window->originLine + 1, column - window->originColumn + 1);
}

struct FieldPlace {
  int line, column;  // of the first cell, 1-based
};
FieldPlace placeOf(const MdFieldRef& field, const MdScreenPlanes& planes) {
  const int cell = field.entry->it_rgtno;
  // A window without a column count is treated as one column wide, which keeps the division below
  // defined.
  const int columns = planes.columns > 0 ? planes.columns : 1;
  return FieldPlace{cell / columns + 1, cell % columns + 1};
}

// Made on the stack of MdwDrawFieldLines for one call. It keeps references to the caller's field
// and planes, so it must not outlive them.
struct RunDrawer {
  WCT* session;
  PCT* window;
  const MdFieldRef& field;
  const MdScreenPlanes& planes;
  MdCellMetrics m;
  // 0 or 1 pixel from MdwFieldInset; invert leaves this strip at the left edge alone, as the
  // background fill does.
  int inset;
  // Read once from the entry before drawing starts; MdwDrawField clears the entry's mark only
  // after the lines are drawn.
  bool changed;

  // The run of cells from c (in the line starting at plane index base):
  // its end and its codes.
  int formRun(int base, int c, int limit, WORD* codes, int* count, BYTE* style) const {
    const int i0 = base + c;
    const BYTE* a0 = planes.attributes + 2 * i0;
    const BYTE* k0 = planes.colours + 2 * i0;
    const MdCharacterStyle first = MdwCharacterStyle(a0[0], a0[1]);
    *style = first.flags;
    *count = 0;
    // The run goes on while cells agree with its first cell, not with their neighbour, because its
    // colours and mode are set once from that first cell.
    while (c < limit) {
      const int i = base + c;
      const BYTE* a = planes.attributes + 2 * i;
      const BYTE* k = planes.colours + 2 * i;
      if ((a[0] & kRunMask) != (a0[0] & kRunMask) || k[0] != k0[0] || k[1] != k0[1] ||
          (a[1] & MD_PLANE_SPECIAL) != (a0[1] & MD_PLANE_SPECIAL))
        break;
      // In a changed field the changed mark splits runs as well, so that one run is either wholly
      // changed or wholly unchanged.
      if (changed && (a[1] & MD_PLANE_CHANGED) != (a0[1] & MD_PLANE_CHANGED)) break;
      const MdCharacterStyle s = MdwCharacterStyle(a[0], a[1]);
      collect(planes.characters[i], a, s, codes, count);
      // Steps by whole characters, so the following cells of a wide character are not compared or
      // collected.
      c += s.cells;
    }
    // The last character may reach past the limit: a four-cell character at cell 4 of a limit of 5
    // moves c to 8, and 5 is returned.
    return std::min(c, limit);
  }

  // The code comes by value, so masking a secret field changes only what is drawn and leaves the
  // character plane as it was.
  void collect(WORD code, const BYTE* attributes, const MdCharacterStyle& s, WORD* codes, int* count) const {
    const bool unicode = session->codeKind == MD_CODE_KIND_UNICODE;
    // Outside Unicode an empty cell adds no code, so a run of empty cells ends with a count of 0
    // and drawLine gives it no text.
    if (code == 0 && !unicode) return;
    if (*count + 2 > kMaxRunCodes) return;
    // The mask must come before the split into codes below, since it may replace a double-byte
    // character by another one of two bytes.
    MdwMaskCharacter(session, field, &code, attributes, s.flags);
    if ((s.flags & 0xF0) == MD_CELL_HALF && !(s.flags & 0x02)) {
      // A half-width run gives the text output two codes a cell: the
      // cell's character and a blank beside it.
      codes[(*count)++] = unicode ? code : static_cast<WORD>(code & 0xFF);
      codes[(*count)++] = ' ';
    } else if (!(s.flags & 0x02)) {
      codes[(*count)++] = unicode ? code : static_cast<WORD>(code & 0xFF);
    } else if (unicode) {
      // A double-width character: low byte in its first cell, high byte in its second.
      codes[(*count)++] = static_cast<WORD>(code & 0xFF);
      // The order is the reverse of the other code kinds: U+FF0A goes out as 0x0A, 0xFF, whereas
      // 0x8196 outside Unicode goes out as 0x81, 0x96.
      codes[(*count)++] = static_cast<WORD>(code >> 8);
    } else {
      codes[(*count)++] = static_cast<WORD>(code >> 8);
      codes[(*count)++] = static_cast<WORD>(code & 0xFF);
    }
  }

  bool textWanted(const BYTE* attributes) const {
    // Hidden cells are normally left with their background only. While a field changes or blinks
    // under a caret of the listed shapes they are still sent, and MdwSetRunColours has then made
    // the text colour equal to the background.
    if (!(attributes[1] & MD_PLANE_HIDDEN)) return true;
    const BYTE shape = window->draw.caretKind & MD_CARET_KIND_MASK;
    return (changed || blinkStep(window)) && shape >= MD_CARET_CELL && shape <= MD_CARET_UNDERBAR;
  }

  void drawLine(int line, int column, int columnOffset, int cells) const {
    const int base = (line - 1) * planes.columns + (column - 1);
    // An offset beyond the line gives c equal to cells, so the loop below draws nothing; a
    // negative one starts at the first cell.
    int c = std::clamp(columnOffset, 0, cells);
    // Back over second halves to the first cell of a character.
    while (c > 0 && secondHalf(planes.attributes[2 * (base + c)])) --c;
    bool firstRun = true;
    while (c < cells) {
      WORD codes[kMaxRunCodes];
      int count = 0;
      BYTE style = 0;
      const int start = c;
      const BYTE* attributes = planes.attributes + 2 * (base + start);
      const BYTE* colours = planes.colours + 2 * (base + start);
      c = formRun(base, c, cells, codes, &count, &style);
      // Each pass must move on by at least one cell, or the loop would not end.
      if (c == start) c = start + 1;
      const POINT p = cellPoint(window, m, line, column + start);
      // The colours are set before the background is filled; the fill puts the context's
      // foreground back, so they still hold for the text below.
      MdwSetRunColours(session->drawing.colours, &window->draw, colours, attributes, window, field);
      if (!blinkStep(window) && !changed)
        MdwDrawRunBackground(window, p.x, p.y, c - start, 1, m, colours, attributes, firstRun, field);
      // Cleared before the test that may skip the text, so that only the leftmost run of the line
      // gets the inset.
      firstRun = false;
      if (start < columnOffset || !textWanted(attributes) || count == 0) continue;
      BYTE mode = style & 0xF0;
      if (!(style & 0x02)) mode |= MD_RUN_SINGLE;
      if (style & kStyleSpecial) mode |= MD_RUN_VUD;
      // The text output counts a half-width run in cells, two codes each.
      const int runCount = (mode & 0xF0) == MD_CELL_HALF && (mode & MD_RUN_SINGLE) ? count / 2 : count;
      // The pitch passed is that of one cell. Three half-width characters have stored six codes
      // and go out with a runCount of 3.
      MdwDrawTextRun(session, window, &window->draw, p.x, p.y, m.width, codes, runCount, mode);
    }
  }

  // Shading of every line in mask mode with the pattern of the field's
  // first cell.
  void shade(const FieldPlace& place, int cells, int lines) const {
    if (!planes.shading) return;
    const int first = (place.line - 1) * planes.columns + (place.column - 1);
    const BYTE colour = planes.shading[2 * first];
    const int pattern = planes.shading[2 * first + 1];
    // Pattern numbers run from 1 to MD_PATTERN_COUNT; 0 and anything above mean no shading.
    if (pattern < 1 || pattern > MD_PATTERN_COUNT) return;
    const BYTE style = MdwCharacterStyle(planes.attributes[2 * first], 0).flags;
    MdDrawContext* context = &window->draw;
    MdwResetDrawing(session, context);
    MdwSetTextColour(context, MdwColour(session, colour));
    MdwSetRasterMode(context, MD_RASTER_MASK);
    for (int l = 0; l < lines; ++l) {
      const POINT p = cellPoint(window, m, place.line + l, place.column);
      const Band band = characterBand(m, p.y, style);
      // The remainder turns the highest number, MD_PATTERN_COUNT, into 0 and leaves the others as
      // they are.
      MdwSetPattern(context, pattern % MD_PATTERN_COUNT);
      MdwFillRect(context, p.x, band.top, cells * m.width, band.height);
    }
    // Copy mode is put back because the underline and later fields draw through the same context.
    MdwSetRasterMode(context, MD_RASTER_COPY);
  }

  // A solid line one pixel above the bottom of the character row of each
  // line whose first cell is underlined.
  void underline(const FieldPlace& place, int cells, int lines) const {
    MdDrawContext* context = &window->draw;
    const MdWindowInfo* info = session->windowInfo;
    const BYTE colour = MdwUnderlineColourIndex(info);
    for (int l = 0; l < lines; ++l) {
      const int first = (place.line + l - 1) * planes.columns + (place.column - 1);
      // Each line is judged by its own first cell, so a field of several lines may be underlined
      // in part.
      if (!(planes.attributes[2 * first + 1] & MD_PLANE_UNDERLINE)) continue;
      MdwResetDrawing(session, context);
      MdwSetTextColour(context, MdwColour(session, colour));
      const POINT p = cellPoint(window, m, place.line + l, place.column);
      // With p.y 100 and height 16 the character row ends at pixel 115 and the line is drawn at
      // 114.
      const int y = p.y + m.height - 2;
      MdwDrawLine(context, p.x, y, p.x + cells * m.width, y);
    }
  }

  void invert(const FieldPlace& place, int cells, int lines) const {
    MdDrawContext* context = &window->draw;
    const bool shortBand = session->rules.shortBackground;
    for (int l = 0; l < lines; ++l) {
      const POINT p = cellPoint(window, m, place.line + l, place.column);
      // Odd spacing is rounded up above the characters: spacing 5 starts 3 pixels higher. This is
      // the same band that MdwDrawRunBackground fills for single height, so the inversion covers
      // the background exactly.
      const int top = shortBand ? p.y : p.y - m.spacing / 2 - m.spacing % 2;
      const int height = shortBand ? m.height : m.height + m.spacing;
      const RECT r{p.x + inset, top, p.x + cells * m.width, top + height};
      // Inverting the same rectangle twice restores it; MdwDrawFieldLines relies on this during
      // blink steps.
      InvertRect(context->dc, &r);
    }
  }
};

bool highlighted(const MdFieldRef& field) { return field.drawing && (field.drawing->options[0] & MD_FIELD_HIGHLIGHT); }

}  // namespace

MdScreenPlanes MdwPlanesOf(const PCT* window, void* characters) {
  const PCT* owner = planeOwner(window);
  MdScreenPlanes planes{};
  // Only the character plane can be replaced by the caller; colours, attributes and shading still
  // come from the window or its owner.
  planes.characters = static_cast<WORD*>(characters ? characters : owner->characterPlane);
  planes.colours = static_cast<BYTE*>(owner->colourPlane);
  planes.attributes = static_cast<BYTE*>(owner->attributePlane);
  planes.shading = static_cast<const BYTE*>(owner->shadingPlane);
  const PCT* io = window->kind == MD_PCT_BLOCK_WINDOW && window->owner ? window->owner : window;
  // Columns and lines fall back separately, each when the window's own value is 0, even if the
  // window has planes of its own.
  planes.columns = window->formColumns ? window->formColumns : io->formColumns;
  planes.lines = window->formLines ? window->formLines : io->formLines;
  return planes;
}

MdFieldRef MdwFieldRefOf(const PCT* window, WORD index) {
  const PCT* owner = window->fieldEntries || !window->owner ? window : window->owner;
  if (!owner->fieldEntries || index >= owner->fieldEntryCount) return MdFieldRef{nullptr, nullptr, index};
  auto* entries = static_cast<MdIttElement*>(owner->fieldEntries);
  const MdFieldDrawing* drawing = owner->fieldDrawing ? &owner->fieldDrawing[index] : nullptr;
  // The ref points into the owner's table rather than holding a copy, so clearing a flag through
  // it changes the table itself.
  return MdFieldRef{&entries[index], drawing, index};
}

MdCharacterStyle MdwCharacterStyle(BYTE first, BYTE second) {
  int style = (first & MD_PLANE_STYLE) >> 4;
  // Style values above 4 have no entry in kStyles and are drawn as style 0. Style 2 with a
  // double-byte character reads element 5: flags 0x22, two cells.
  if (style > 4) style = 0;
  MdCharacterStyle s = kStyles[style * 2 + (first & MD_PLANE_DOUBLE ? 1 : 0)];
  if (second & MD_PLANE_SPECIAL) s.flags |= kStyleSpecial;
  return s;
}

int MdwFieldLines(const MdFieldRef& field) {
  const int kind = field.entry->it_fkind & MD_ENTRY_KIND_MASK;
  // The result is at least 1, which MdwCellsPerLine needs for its division.
  if ((kind == 1 || kind == 2) && field.drawing && field.drawing->lines > 1) return field.drawing->lines;
  return 1;
}

// Whole cells only: a length of 60 over 3 lines gives 20, and a remainder is dropped.
int MdwCellsPerLine(const MdFieldRef& field) { return field.entry->it_aleng / MdwFieldLines(field); }

void MdwSetRunColours(const COLORREF* table, MdDrawContext* context, const BYTE colours[2], const BYTE attributes[2],
                      const PCT* window, const MdFieldRef& field) {
  BYTE foreground = colours[0], background = colours[1];
  // The swap comes before the hiding tests, so that hidden text in reverse cells takes the colour
  // that really lies behind it.
  if (attributes[0] & MD_PLANE_REVERSE) std::swap(foreground, background);
  BYTE text = foreground;
  const bool keptVisible = field.drawing && (field.drawing->options[1] & MD_FIELD_BLINK_SHOWN);
  if (attributes[1] & MD_PLANE_HIDDEN) text = background;
  // A blinking field disappears in the hidden phase by taking the background colour, unless its
  // drawing record keeps it shown.
  if ((field.entry->it_stflg & MD_ENTRY_BLINKS) && !keptVisible && (window->draw.blinkFlags & MD_BLINK_HIDDEN))
    text = background;
  MdwSetTextColour(context, MdwLookupColour(table, text));
  MdwSetBkColour(context, MdwLookupColour(table, background));
}

void MdwDrawRunBackground(PCT* window, int x, int y, int cells, int lines, const MdCellMetrics& m,
                          const BYTE colours[2], const BYTE attributes[2], int firstRun, const MdFieldRef& field) {
  WCT* session = window->session;
  MdDrawContext* context = &window->draw;
  const MdCharacterStyle style = MdwCharacterStyle(attributes[0], attributes[1]);
  const int pitch = m.height + m.spacing;
  int left = x, width = cells * m.width;
  // The left edge moves by one pixel and the width shrinks by one, so the right edge stays on the
  // cell boundary.
  if (firstRun && MdwFieldInset(session->rules, window->lineTable, field)) ++left, --width;
  const int pitchTop = y - m.spacing / 2 - m.spacing % 2;
  auto fill = [&](COLORREF colour, bool shortBand) {
    int top = shortBand ? y : pitchTop;
    // With height 16, spacing 4 and two lines, the full band is 40 high and the short one 36,
    // since the short one leaves out the spacing beside the outer lines.
    int height = (shortBand ? m.height : pitch) + (lines - 1) * pitch;
    if (style.flags & 0x20) top -= pitch, height += pitch;
    // Foreground and fill mode are borrowed for the fill and put back, because the run's text is
    // drawn with the same context afterwards.
    const COLORREF held = context->foreground;
    const BYTE fillMode = context->fillMode;
    context->foreground = colour;
    context->fillMode = 0;
    MdwFillRect(context, left, top, width, height);
    context->foreground = held;
    context->fillMode = fillMode;
  };
  // This fill must come first: it covers the whole pitch, and the run's own background, perhaps a
  // shorter band, goes over it.
  if (window->backgroundFlags & MD_BACKGROUND_FULL_PITCH) fill(MdwColour(session, MD_INDEX_BACKGROUND), false);
  const BYTE background = attributes[0] & MD_PLANE_REVERSE ? colours[0] : colours[1];
  fill(MdwColour(session, background),
       session->rules.shortBackground || (window->backgroundFlags & MD_BACKGROUND_SHORT));
}

BYTE MdwMaskCharacter(const WCT* session, const MdFieldRef& field, WORD* character, const BYTE attributes[2],
                      BYTE style) {
  // The style comes back unchanged on every path; the replacement goes through the character
  // pointer.
  if (!field.drawing || !(field.drawing->options[0] & MD_FIELD_SECRET)) return style;
  // A character being typed shows itself; special characters are kept.
  if (attributes[1] & (MD_PLANE_CHANGED | MD_PLANE_SPECIAL)) return style;
  // A session without a mask character uses '*'; only the low byte of its setting counts.
  const BYTE single = session->passwordCharacter ? static_cast<BYTE>(session->passwordCharacter) : '*';
  *character = attributes[0] & MD_PLANE_DOUBLE ? doubleMask(session, single) : single;
  return style;
}

int MdwFieldInset(const MdRuleSettings& settings, const MdLineTable* lines, const MdFieldRef& field) {
  // The first rule that applies decides: fieldInset forces the pixel, then frames must be on, then
  // a centred placement needs fieldsFramed. What remains depends on the frame bits of kinds 1 and
  // 2.
  if (settings.fieldInset) return 1;
  if (!settings.fieldFrames || settings.framesOff) return 0;
  const bool centred = !settings.edgePlacement && !(lines && lines->edgePlacement);
  if (centred && !(lines && lines->fieldsFramed)) return 0;
  const int kind = field.entry->it_fkind & MD_ENTRY_KIND_MASK;
  if ((kind == 1 || kind == 2) && field.drawing && (field.drawing->frameBits & 0x03)) return 1;
  return 0;
}

LONG MdwDrawFieldLines(WCT* session, PCT* window, const MdFieldRef& field, const MdScreenPlanes& planes, int lineOffset,
                       int columnOffset, int cellsPerLine, int lineCount) {
  const MdCellMetrics m = MdwCellMetricsOf(window);
  const bool changed = field.entry->it_stflg & MD_ENTRY_CHANGED;
  const int inset = MdwFieldInset(session->rules, window->lineTable, field);
  const RunDrawer drawer{session, window, field, planes, m, inset, changed};
  const FieldPlace place = placeOf(field, planes);
  MdwResetDrawing(session, &window->draw);
  // A self-drawn caret on the field's lines is hidden while they change.
  const int caretLine = window->draw.caretLine;
  // The caret is left alone when it stands on another line or when neither a change nor a blink
  // step is being drawn.
  const bool caret = (changed || blinkStep(window)) && ownCaretShown(window) && caretLine >= place.line &&
                     caretLine < place.line + lineCount;
  if (caret) MdwHideSelfCaret(window);
  // A blink step does not refill backgrounds, so the highlight from the last drawing is still
  // there. It is inverted away before the text is drawn and put back at the end.
  if (highlighted(field) && blinkStep(window)) drawer.invert(place, cellsPerLine, lineCount);
  for (int l = lineOffset; l < lineCount; ++l) {
    if (place.line + l > planes.lines) break;
    // The line is cut at the right edge of the form: from column 75 of 80 at most 6 cells are
    // drawn.
    drawer.drawLine(place.line + l, place.column, columnOffset,
                    std::min(cellsPerLine, planes.columns - place.column + 1));
  }
  // Shading and underline go over the finished text, and the highlight comes last so that it
  // inverts them too.
  drawer.shade(place, cellsPerLine, lineCount);
  drawer.underline(place, cellsPerLine, lineCount);
  if (highlighted(field)) drawer.invert(place, cellsPerLine, lineCount);
  MdwResetDrawing(session, &window->draw);
  if (caret) MdwShowSelfCaret(window);
  return 0;
}

LONG MdwDrawField(WCT* session, PCT* window, const MdFieldRef& field, const MdScreenPlanes& planes) {
  if (!field.entry || !planes.characters || !planes.colours || !planes.attributes) return 0;
  const int held = MdwBeginDraw(window);
  if (held < 0) return -1;
  const int lines = MdwFieldLines(field);
  const int cells = MdwCellsPerLine(field);
  if (field.entry->it_fkind & MD_ENTRY_BUTTON_ITEM) {
    // Without buttonsAsText nothing is drawn for a button item, yet its changed marks are still
    // cleared below.
    if (window->buttonsAsText) {
      const FieldPlace place = placeOf(field, planes);
      const int first = (place.line - 1) * planes.columns + (place.column - 1);
      MdwSetRunColours(session->drawing.colours, &window->draw, planes.colours + 2 * first,
                       planes.attributes + 2 * first, window, field);
      const MdCellMetrics m = MdwCellMetricsOf(window);
      const POINT p = cellPoint(window, m, place.line, place.column);
      const int length = std::min<int>(field.entry->it_aleng, planes.columns - place.column + 1);
      MdwDrawButtonItem(session, &window->draw, p.x, p.y, length, lines, m.width, m.height, m.spacing,
                        planes.characters + first, length, field.drawing ? field.drawing->buttonKind : 0);
    }
  } else {
    MdwDrawFieldLines(session, window, field, planes, 0, 0, cells, lines);
  }
  // The marks are cleared only after the drawing, which reads them to split runs, to show typed
  // characters of secret fields and to skip background fills.
  if (field.entry->it_stflg & MD_ENTRY_CHANGED) {
    field.entry->it_stflg &= static_cast<BYTE>(~MD_ENTRY_CHANGED);
    const FieldPlace place = placeOf(field, planes);
    // Both loops stop at the form's edges, so the write stays inside the attribute plane; the + 1
    // picks the second byte of each cell's pair.
    for (int l = 0; l < lines && place.line + l <= planes.lines; ++l)
      for (int c = 0; c < cells && place.column + c <= planes.columns; ++c)
        planes.attributes[2 * ((place.line + l - 1) * planes.columns + place.column - 1 + c) + 1] &=
            static_cast<BYTE>(~MD_PLANE_CHANGED);
  }
  if (held == 0) MdwEndDraw(window);
  return 0;
}

LONG MdwPaintFieldText(WCT* session, PCT* block, WORD field, const void* text) {
  // A null text draws from the window's own plane. An index beyond the table gives a null entry,
  // and MdwDrawField returns 0 for it.
  return MdwDrawField(session, block, MdwFieldRefOf(block, field), MdwPlanesOf(block, const_cast<void*>(text)));
}

LONG MdwPaintBlinkingFields(WCT* session, PCT* block) {
  const PCT* owner = block->fieldEntries || !block->owner ? block : block->owner;
  const MdScreenPlanes planes = MdwPlanesOf(block, nullptr);
  for (WORD i = 0; i < owner->fieldEntryCount; ++i) {
    const MdFieldRef field = MdwFieldRefOf(block, i);
    // Either blink bit is enough, but the field must also be visible.
    if ((field.entry->it_stflg & MD_ENTRY_BLINKS) && (field.entry->it_stflg & MD_ENTRY_VISIBLE))
      MdwDrawField(session, block, field, planes);
  }
  return 0;
}
