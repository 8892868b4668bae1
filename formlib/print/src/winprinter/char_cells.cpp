// Character cells and character information on the Windows printer: the
// cell sizes from the character attributes, and the widths of the field's
// characters measured with the fonts that font selection puts on the
// drawing context (through the platform layer's width functions).
#include <algorithm>
#include <cstring>

#include "winprinter.h"

namespace {

constexpr int kSingleByte = 2, kDoubleByte = 1;  // width and text-out character kinds
constexpr int kWidthRequest = 1;

// The cast relies on the head being the first member of DEVTBL, so that both share one address.
DEVTBL* devtblOf(MpDeviceHead* block) { return reinterpret_cast<DEVTBL*>(block); }

void trace(DITBL* d, const char* routine, const char* callee, DWORD code) {
  if (d->statusContext) MP_TRACE(d->statusContext, routine, callee, code);
}

// Exactly 90 and 270 count as sideways; 180 is handled like upright text.
bool rotatedSideways(WORD rotation) { return rotation == 90 || rotation == 270; }

// Step 1 of the cell sizes: double height does not stay with a superscript
// above or a subscript below the line.
void dropDoubleHeight(const DITBL* d, BYTE& layout, BYTE linePosition) {
  // The layout is changed in place, so the caller's print state loses the flag as well. A
  // superscript at line position 1 or a subscript at 0 triggers it, unless the switch is 1.
  const bool dropped = (layout & MP_FONT_DOUBLE_HEIGHT) && (((layout & MP_FONT_SUPERSCRIPT) && linePosition == 1) ||
                                                            ((layout & MP_FONT_SUBSCRIPT) && linePosition == 0));
  if (dropped && d->winText.doubleHeightSwitch != 1) layout &= BYTE(~MP_FONT_DOUBLE_HEIGHT);
}

// The cell is built in a fixed order: base size, rotation, enlargement, halving, percentage
// scaling, then the split into ascent and descent. Each step works on the integer result of the
// one before, so changing the order can change the rounding.
void cellOf(const DEVTBL* b, const MpCharTable* t, int kind, MpCharMetrics* cell) {
  MpFontRequest r;
  mpFontRequestOf(b, kind, &r);
  const bool ank = kind == MP_FONT_KIND_ANK;
  // Height is the font size times ten, so size 12 starts at 120.
  LONG p = r.pitch, w = r.nominalWidth, h = LONG(r.size) * 10;
  const bool sideways = rotatedSideways(r.rotation);
  // A sideways single-byte cell trades height for width: pitch 50 and height 120 become pitch 100
  // and height 60.
  if (ank && sideways) {
    h /= 2;
    p *= 2;
    w *= 2;
  }
  // With bit 0x80 set, explicit factors replace the double-width and double-height flags, which
  // are then not looked at.
  if (r.magnify & 0x80) {
    p *= r.factorX;
    w *= r.factorX;
    h *= r.factorY;
  } else if (r.vertical == 1) {
    // In vertical writing the flags act on their own axis even when the rotation is sideways.
    if (r.scaling & MP_FONT_DOUBLE_WIDTH) p *= 2, w *= 2;
    if (r.scaling & MP_FONT_DOUBLE_HEIGHT) h *= 2;
  } else {
    // In horizontal writing a sideways cell swaps the axes, so double height widens the cell and
    // double width makes it taller.
    if (r.scaling & MP_FONT_DOUBLE_HEIGHT) {
      if (sideways)
        p *= 2, w *= 2;
      else
        h *= 2;
    }
    if (r.scaling & MP_FONT_DOUBLE_WIDTH) {
      if (sideways)
        h *= 2;
      else
        p *= 2, w *= 2;
    }
  }
  // Half width wins over superscript and subscript: with both set the cell is halved along one
  // axis, not in both directions.
  if (r.scaling & MP_FONT_HALF_WIDTH) {
    if (r.vertical != 1 && sideways)
      h /= 2;
    else
      p /= 2, w /= 2;
  } else if (r.scaling & (MP_FONT_SUPERSCRIPT | MP_FONT_SUBSCRIPT)) {
    p /= 2, w /= 2, h /= 2;
  }
  // The table's own percentage takes precedence over the print state's width scale, and zero in
  // both leaves the width alone. A width of 60 at 80 percent becomes 48; the pitch is not scaled.
  const LONG across = t->reductionPercent ? t->reductionPercent : b->head.print.widthScale;
  if (across) w = std::max<LONG>(1, w * across / 100);
  if (b->head.print.heightScale) h = std::max<LONG>(1, h * b->head.print.heightScale / 100);
  cell->pitch = p;
  cell->width = w;
  cell->height = h;
  // Four fifths of the height go above the baseline and the remainder below, so the parts add up
  // to the height: 123 splits into 98 and 25. applyInfo replaces this estimate once a line height
  // from a font is known.
  cell->ascent = h * 8 / 10;
  cell->descent = h - cell->ascent;
  cell->size = r.size;
}

// The selected font's information into the face information of the kind.
void mpfwr_StoreCharInfo(DITBL* d, DEVTBL* b, const MpFontRequest& r, MpFaceInfo* info) {
  const TEXTMETRICA& m = r.metrics;
  // The Windows bit is named for fixed pitch but means the opposite: when set, the font has
  // variable pitch.
  const bool proportional = m.tmPitchAndFamily & 0x01;
  // Uniform advance applies to text turned by 180, to print methods other than 1, and to a
  // proportional font used where proportional spacing was not requested.
  info->uniformAdvance =
      r.rotation == 180 || d->printMethod != 1 || (proportional && !(r.pitchFlags & MP_FONT_PROPORTIONAL));
  info->proportional = proportional;
  // Font metrics are in device units; the factor 5 brings them to the units of the cell sizes.
  info->lineHeight = (m.tmAscent + m.tmDescent + m.tmExternalLeading) * 5;
  info->descent = m.tmDescent * 5;
  info->averageWidth = r.measuredWidth;
  std::memcpy(info->face, r.face, sizeof info->face);
  info->specialFace = std::strcmp(r.face, mpWinText(2001)) == 0 || std::strcmp(r.face, mpWinText(2000)) == 0 ? 1 : 0;
  // Windows marks faces with glyphs turned for vertical writing by a leading @. The flag is raised
  // when such a face is used without vertical writing.
  info->atFace = r.face[0] == '@' && r.vertical != 1;
  (void)b;
}

// Selects the font of the kind with a measuring request and records its
// information; mode 2 only refreshes the descent (a font change).
int selectAndStore(DITBL* d, DEVTBL* b, MpCharTable* t, int kind, int mode) {
  MpFontRequest r;
  mpFontRequestOf(b, kind, &r);
  r.measure = 1;
  // Metrics kept in slot 0 are put into the request before font selection; if there are none, the
  // request stays as built.
  if (TEXTMETRICA* kept = ExApi_GetTextMetricEx(d->module, 0)) r.metrics = *kept;
  const bool ank = kind == MP_FONT_KIND_ANK;
  const int result = ank ? mpfwr355_slakft(d, b, t, &r) : mpfwr356_sljpft(d, b, t, &r);
  if (result != 0) {
    trace(d, ank ? "mpfwr_AnkCharInfo" : "mpfwr_JpnCharInfo", ank ? "mpfwr355_slakft" : "mpfwr356_sljpft", 0);
    return -1;
  }
  MpFaceInfo& info = ank ? b->textState.ank : b->textState.japanese;
  if (mode == 2) {
    // The deepest descent is kept so that the cell has room for each font used: 20 stored and a
    // new tmDescent of 5 give 25. The other face information still belongs to the font stored in
    // mode 1.
    info.descent = std::max<LONG>(info.descent, r.metrics.tmDescent * 5);
  } else {
    mpfwr_StoreCharInfo(d, b, r, &info);
  }
  ExApi_SetTextMetricEx(d->module, &r.metrics, kind);
  return 0;
}

// The class's cell takes the face's line height and descent; classes that
// advance uniformly take the cell pitch.
void applyInfo(MpCharTable* t, int cls, const MpFaceInfo& info) {
  // Class 0 is half width and class 1 is full width; the same number indexes the proportional
  // arrays below.
  MpCharMetrics& cell = cls == 0 ? t->halfWidth : t->fullWidth;
  // A line height of zero means no font information was stored, so the ascent and descent from
  // cellOf remain. A line height of 200 with descent 40 gives an ascent of 160.
  if (info.lineHeight > 0) {
    cell.descent = info.descent;
    cell.ascent = info.lineHeight - info.descent;
  }
  t->fontProportional[cls] = info.proportional;
  t->proportional[cls] = !info.uniformAdvance;
  // Where the advance is not uniform, the entries keep the advance they came with.
  if (!info.uniformAdvance) return;
  for (DWORD i = 0; i < t->count; ++i) {
    MpCharEntry& e = t->entries[i];
    if ((e.fullWidth ? 1 : 0) == cls) e.advance = cell.pitch;
  }
}

int measureFailure(DITBL* d, const char* routine, WORD detail, DWORD error) {
  // The result is -1 in every case, so callers can return this call directly.
  if (d->statusContext) mpWinStatus(d->statusContext, "9J", detail, error);
  trace(d, routine, "ExApi_GetCharWidthOfStr", error);
  return -1;
}

// The cell's bytes as measured: one byte (single-byte), two code bytes
// (double-byte and external characters), or one UCS-2 unit on Unicode
// outputs; the number of bytes written.
DWORD putMeasured(const DITBL* d, const MpCharEntry& e, BYTE* out) {
  if (mpWideText(d)) {
    const WCHAR unit = mpWideUnit(d, e);
    // The low byte goes first, in line with the UCS-2 little endian units from convertedUnit.
    out[0] = BYTE(unit & 0xFF);
    out[1] = BYTE(unit >> 8);
    return 2;
  }
  if (!e.fullWidth) {
    out[0] = e.character[0];
    return 1;
  }
  // A four-byte entry carries its character code in the last two bytes, after the prefix and
  // selector.
  const BYTE* code = e.length == 4 ? e.character + 2 : e.character;
  out[0] = code[0];
  out[1] = code[1];
  return 2;
}

int mpfwr_SetAnkCharInfo(DITBL* d, DEVTBL* b, MpCharTable* t) {
  b->textState.selector = 1;
  if (selectAndStore(d, b, t, MP_FONT_KIND_ANK, 1) != 0) {
    trace(d, "mpfwr_SetAnkCharInfo", "mpfwr_AnkCharInfo", 0);
    return -1;
  }
  MpWinText& w = b->textState;
  DWORD n = 0, bytes = 0;
  // The loop stops once the width buffer is full; cells beyond MP_WIN_WIDTHS keep the width they
  // had.
  for (DWORD i = 0; i < t->count && n < MP_WIN_WIDTHS; ++i) {
    const MpCharEntry& e = t->entries[i];
    if (e.fullWidth) continue;
    // Bytes and cells are counted apart, since three cells take 3 bytes as single-byte text but 6
    // on a Unicode output.
    bytes += putMeasured(d, e, w.text + bytes);
    w.indexes[n++] = i;
  }
  if (n == 0) return 0;
  DWORD error = 0;
  LPCSTR method = nullptr;
  if (!ExApi_GetCharWidthOfStr(d->module, b->drawing, reinterpret_cast<LPCSTR>(w.text), int(bytes), w.widths,
                               kSingleByte, kWidthRequest, &method, &error))
    return measureFailure(d, "mpfwr_SetAnkCharInfo", 0x02B3, error);
  // The saved indexes lead each width back to its entry, because full-width entries were skipped.
  // A measured 12 is stored as 60.
  for (DWORD k = 0; k < n; ++k) t->entries[w.indexes[k]].width = w.widths[k] * 5;
  return 0;
}

// Plain double-byte characters and Unicode escapes share selector 1, the base font; other
// four-byte entries name theirs in the second byte.
BYTE selectorOf(const MpCharEntry& e) { return e.length == 4 && !mpUnicodeEscape(e) ? e.character[1] : BYTE(1); }

// True when the leading external characters name more than one selector
// (or the core asks for the mixed handling).
bool mpfwr_MixedSelectors(const MpCharTable* t) {
  BYTE first = 0;
  for (DWORD i = 0; i < t->count; ++i) {
    const MpCharEntry& e = t->entries[i];
    if (!e.fullWidth) continue;
    // The first full-width entry that is not four bytes long ends the search, so a different
    // selector after it does not count as mixed.
    if (e.length != 4) break;
    if (!first)
      first = selectorOf(e);
    else if (selectorOf(e) != first)
      return true;
  }
  return false;
}

// Measures the double-byte cells of one selector with the selected font.
int measureSelector(DITBL* d, DEVTBL* b, MpCharTable* t, BYTE selector) {
  MpWinText& w = b->textState;
  DWORD n = 0;
  for (DWORD i = 0; i < t->count && n < MP_WIN_WIDTHS; ++i) {
    const MpCharEntry& e = t->entries[i];
    if (!e.fullWidth || selectorOf(e) != selector) continue;
    // Full-width cells take two bytes in both encodings, which is why the offset can be computed
    // as 2 * n.
    putMeasured(d, e, w.text + 2 * n);
    w.indexes[n++] = i;
  }
  if (n == 0) return 0;
  // With one fixed-pitch base font a single character is measured and its width given to each
  // collected cell. Mixed selectors or a proportional face need every collected character
  // measured.
  const bool one = !w.mixedSelectors && selector == 1 && !w.japanese.proportional;
  DWORD error = 0;
  LPCSTR method = nullptr;
  if (!ExApi_GetCharWidthOfStr(d->module, b->drawing, reinterpret_cast<LPCSTR>(w.text), one ? 2 : int(2 * n), w.widths,
                               kDoubleByte, kWidthRequest, &method, &error))
    return measureFailure(d, "mpfwr_SetJpnCharInfo", 0x02B4, error);
  for (DWORD k = 0; k < n; ++k) t->entries[w.indexes[k]].width = w.widths[one ? 0 : k] * 5;
  return 0;
}

int mpfwr_SetJpnCharInfo(DITBL* d, DEVTBL* b, MpCharTable* t) {
  MpWinText& w = b->textState;
  w.selector = 1;
  if (selectAndStore(d, b, t, MP_FONT_KIND_JAPANESE, 1) != 0) {
    trace(d, "mpfwr_SetJpnCharInfo", "mpfwr_JpnCharInfo", 0);
    return -1;
  }
  // This must be set before measureSelector runs, which reads it to decide whether one measurement
  // is enough.
  w.mixedSelectors = mpfwr_MixedSelectors(t);
  if (measureSelector(d, b, t, 1) != 0) return -1;
  // Each further selector in the order of its first character: a font
  // change, the largest descent kept, its characters measured.
  bool done[256] = {};
  // Selector 1 was measured above, so the loop below must not select it again.
  done[1] = true;
  for (DWORD i = 0; i < t->count; ++i) {
    const MpCharEntry& e = t->entries[i];
    if (!e.fullWidth || done[selectorOf(e)]) continue;
    const BYTE selector = selectorOf(e);
    done[selector] = true;
    w.selector = selector;
    if (selectAndStore(d, b, t, MP_FONT_KIND_JAPANESE, 2) != 0) {
      trace(d, "mpfwr_SetJpnCharInfo", "mpfwr_JpnCharInfo", selector);
      return -1;
    }
    // Each pass collects the entries of its own selector, so the buffers can be filled again from
    // the start.
    if (measureSelector(d, b, t, selector) != 0) return -1;
  }
  // The state goes back to the base selector so that later work does not start from the last
  // external font.
  w.selector = 1;
  return 0;
}

}  // namespace

void mpfchr_charsize(DITBL* d, MpDeviceHead* block, MpCharTable* t) {
  DEVTBL* b = devtblOf(block);
  MpPrintState& p = b->head.print;
  b->textState.pageDirection = BYTE(p.textRotation & 3);
  // Double height is dropped from the print state before cellOf builds its font requests from the
  // same device block.
  dropDoubleHeight(d, p.sbLayout, t->linePosition);
  dropDoubleHeight(d, p.dbLayout, t->linePosition);
  cellOf(b, t, MP_FONT_KIND_ANK, &t->halfWidth);
  cellOf(b, t, MP_FONT_KIND_JAPANESE, &t->fullWidth);
}

int mpfchr_charinfo(DITBL* d, MpDeviceHead* block, MpCharTable* t) {
  DEVTBL* b = devtblOf(block);
  MpWinText& w = b->textState;
  w.mixedSelectors = 0;
  // If either angle is sideways, no font is selected or measured: both classes advance by the cell
  // pitch, and the text buffers are not needed.
  if (rotatedSideways(b->head.print.sbAngle) || rotatedSideways(b->head.print.dbAngle)) {
    w.ank.uniformAdvance = w.japanese.uniformAdvance = 1;
    applyInfo(t, 0, w.ank);
    applyInfo(t, 1, w.japanese);
    return 0;
  }
  if (!mpTextBuffers(b)) {
    if (d->statusContext) mpWinStatus(d->statusContext, "21", 0x02B0, 0);
    trace(d, "mpfchr_charinfo", "ExMpMemAlloc", 0);
    return -1;
  }
  bool single = false, dual = false;
  // One pass finds which classes occur. An empty table sets neither flag, measures nothing and
  // goes on to applyInfo with the information already stored.
  for (DWORD i = 0; i < t->count; ++i) (t->entries[i].fullWidth ? dual : single) = true;
  int r = 0;
  if (single && !dual) {
    r = mpfwr_SetAnkCharInfo(d, b, t);
    // The class that does not occur borrows the measured one's spacing and line values, so that
    // its cell does not keep values from an earlier field.
    w.japanese.uniformAdvance = w.ank.uniformAdvance;
    w.japanese.proportional = w.ank.proportional;
    w.japanese.lineHeight = w.ank.lineHeight;
    w.japanese.descent = w.ank.descent;
  } else if (dual && !single) {
    r = mpfwr_SetJpnCharInfo(d, b, t);
    w.ank.uniformAdvance = w.japanese.uniformAdvance;
    w.ank.proportional = w.japanese.proportional;
    w.ank.lineHeight = w.japanese.lineHeight;
    w.ank.descent = w.japanese.descent;
  } else if (dual && t->count && t->entries[0].fullWidth) {
    // In mixed text the class of the first entry is handled last, which leaves its font as the
    // most recently selected one.
    r = mpfwr_SetAnkCharInfo(d, b, t);
    if (r == 0) r = mpfwr_SetJpnCharInfo(d, b, t);
  } else if (single) {
    r = mpfwr_SetJpnCharInfo(d, b, t);
    if (r == 0) r = mpfwr_SetAnkCharInfo(d, b, t);
  }
  if (r != 0) {
    trace(d, "mpfchr_charinfo", "mpfwr_SetCharInfo", 0);
    return -1;
  }
  applyInfo(t, 0, w.ank);
  applyInfo(t, 1, w.japanese);
  return 0;
}

// Both checks accept every table without looking at it.
int mpfchr_wrchk(MpStatusContext*, DITBL*, MpDeviceHead*, MpCharTable*) { return 0; }
int mpfchr_chkline(MpStatusContext*, DITBL*, MpDeviceHead*, MpCharTable*) { return 0; }

// Text is wide when a module exists and its API code is 0; without a module it is byte text.
bool mpWideText(const DITBL* d) { return d->module && ExMpModGetAPICode(d->module) == 0; }

bool mpUnicodeEscape(const MpCharEntry& e) {
  // The mask tests two bits of the second byte: 0x21 gives 0x20 and is an escape, while 0x41 gives
  // 0x40 and is an ordinary selector.
  return e.length == 4 && e.character[0] == 0xFF && (e.character[1] & 0x60) == 0x20;
}

namespace {

// One character of the given code as UCS-2 little endian; 0 when it does
// not convert.
WCHAR convertedUnit(const DITBL* d, BYTE sourceKind, const BYTE* source, DWORD length) {
  BYTE out[16] = {};
  ExMpConvRequest q{};
  q.sourceKind = sourceKind;
  q.targetKind = EXMP_CODE_UCS2_LE;
  q.source = source;
  q.sourceLength = length;
  q.destination = out;
  // Less than two bytes of output cannot form a unit and counts as a failure, which sends
  // mpWideUnit to its substitutes.
  if (ExMpCodStrConv(d->module, &q) < 0 || q.outputLength < 2) return 0;
  // The bytes 0x42 0x30 join to 0x3042.
  return WCHAR(out[0] | out[1] << 8);
}

}  // namespace

WCHAR mpWideUnit(const DITBL* d, const MpCharEntry& e) {
  // ASCII has the same value in UCS-2, so it needs no conversion call.
  if (e.length == 1 && e.character[0] < 0x80) return e.character[0];
  WCHAR unit = 0;
  if (mpUnicodeEscape(e))
    unit = convertedUnit(d, EXMP_CODE_EXT_UNICODE, e.character, 4);
  else if (e.length == 4)
    unit = convertedUnit(d, EXMP_CODE_SJIS, e.character + 2, 2);
  else
    unit = convertedUnit(d, EXMP_CODE_SJIS, e.character, e.length);
  if (unit) return unit;
  // A failed conversion tries the system substitute of the same width class, then a question mark,
  // so the result is never 0.
  if (e.fullWidth) {
    unit = convertedUnit(d, EXMP_CODE_SJIS, reinterpret_cast<const BYTE*>(d->systemSubstituteFull), 2);
  } else {
    const BYTE half = BYTE(d->systemSubstituteHalf);
    unit = half ? convertedUnit(d, EXMP_CODE_SJIS, &half, 1) : 0;
  }
  return unit ? unit : WCHAR('?');
}

bool mpTextBuffers(DEVTBL* b) {
  MpWinText& w = b->textState;
  // The block is kept from one call to the next, so repeated calls cost nothing until
  // mpTextRelease frees it.
  if (w.workBlock) return true;
  ExMpSubArea list[] = {{nullptr, MP_TEXT_AREA},
                        {nullptr, MP_TEXT_AREA},
                        {nullptr, DWORD(sizeof(INT) * (MP_WIN_WIDTHS + 1))},
                        {nullptr, DWORD(sizeof(DWORD) * MP_WIN_WIDTHS)},
                        {nullptr, EXMP_SUBAREA_END}};
  DWORD error = 0;
  // One allocation holds the four areas, and the allocator fills in their addresses. The order of
  // the list must match the assignments below.
  w.workBlock = ExMpMemSpget(list, &error);
  // The block pointer is null after a failure, so a later call tries the allocation again.
  if (!w.workBlock) return false;
  w.text = static_cast<BYTE*>(list[0].address);
  w.externalText = static_cast<BYTE*>(list[1].address);
  w.widths = static_cast<INT*>(list[2].address);
  w.indexes = static_cast<DWORD*>(list[3].address);
  return true;
}

void mpTextRelease(DEVTBL* b) {
  MpWinText& w = b->textState;
  if (b->fonts) mpfcm_FontReset(b, &b->fonts->table);
  mpfcl_CloseCode(b);
  mpfchr_FreeGlyphLibrary(b);
  // The text, width and index pointers lie inside this block and are not freed on their own.
  // Clearing them with the block lets mpTextBuffers allocate afresh and a second release skip this
  // step.
  if (w.workBlock) ExMpMemSpdel(w.workBlock);
  w.workBlock = nullptr;
  w.text = w.externalText = nullptr;
  w.widths = nullptr;
  w.indexes = nullptr;
}
