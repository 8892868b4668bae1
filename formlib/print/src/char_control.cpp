// Character control: the text of a write cut into characters with their
// kinds and the back-end's metrics, laid out in the field by its layout
// mode (left, right, centred, equal pitch, even distribution, automatic
// size) and handed to the back-end's run writer in runs of one font.
#include <algorithm>

#include "char_layout.h"

namespace charctl {

// Layout flags of the attribute block (decoration marks of command 5).
constexpr BYTE kRightAligned = 0x01, kAutoSize = 0x02, kCentred = 0x04, kEqualPitch = 0x08, kEvenlySpread = 0x10,
               kRectangle = 0x20;

LONG extent(const MpCharEntry& e) { return e.advance ? e.advance : e.width; }

// The classifier's code kind of the output text: extended Unicode steps
// like the system code (0xFF starts a 4-byte escape).
int textCodeKind(const DITBL* d) {
  const MpOutput* o = d->output;
  if (!o) return EXMP_CODE_SJIS;
  return o->codeSystems[1] == 2 || o->codeSystems[1] == 7 ? EXMP_CODE_EUC : EXMP_CODE_SJIS;
}

// The back-end's metrics of the current sizes: printers and PDF outputs
// measure with their back-end, the page-description stream by the cells of
// its sizes.
void charSize(DITBL* d, MpDeviceHead* b, MpCharTable* t) {
  const MpTextRoutines* text = mpBackendText(d);
  const bool stream = d->deviceKind == MP_DEVICE_FILE && d->printer && d->printer->modelKind == MP_PRINTER_STREAM;
  if (!stream && text && text->charSize) {
    text->charSize(d, b, t);
    return;
  }
  mpfcm_StmCharInfo(d, b, t);
}

bool proportional(const MpDeviceHead* b) { return b->print.spacingMarks & 0x01; }

// Advance and width of every entry from the table's metrics. A field with
// a pitch advances each character by its class's pitch, and the pitch mark
// tells the back-ends that draw a run by its first character (PDF) to
// space the run by that pitch rather than by the glyphs' own widths.
void resetEntries(const MpDeviceHead* b, MpCharTable* t) {
  const bool prop = proportional(b);
  for (DWORD i = 0; i < t->count; ++i) {
    MpCharEntry& e = t->entries[i];
    const MpCharMetrics& m = e.fullWidth ? t->fullWidth : t->halfWidth;
    e.advance = prop ? 0 : m.pitch;
    e.pitchMark = prop ? 0 : 1;
    e.width = m.width;
    e.widthCorrection = 0;
  }
}

// The layouts that give the characters advances of their own: no
// character then advances by its class's pitch.
void clearPitchMarks(MpCharTable* t) {
  for (DWORD i = t->start; i < t->count; ++i) t->entries[i].pitchMark = 0;
}

// A class whose font the back-end found to be of one pitch is not laid out
// proportionally: its characters advance by the class's pitch and carry the
// pitch mark, as the characters of a field with a fixed pitch do.
void pitchFixedClasses(MpCharTable* t) {
  for (DWORD i = 0; i < t->count; ++i) {
    MpCharEntry& e = t->entries[i];
    const int cls = e.fullWidth ? 1 : 0;
    if (t->proportional[cls]) continue;
    e.advance = (cls ? t->fullWidth : t->halfWidth).pitch;
    e.pitchMark = 1;
  }
}

// mpfchr003_charinfo: the back-end's widths of proportional text.
int charInfo(MpStatusContext* s, DITBL* d, MpDeviceHead* b, MpCharTable* t) {
  const MpTextRoutines* text = mpBackendText(d);
  if (!proportional(b) || !text || !text->charInfo) return 0;
  // Proportional unless the back-end finds a font of one pitch.
  t->proportional[0] = t->proportional[1] = 1;
  if (text->charInfo(d, b, t) < 0) {
    MP_TRACE(s, "mpfchr003_charinfo", "mpfchr_charinfo", 0);
    return -1;
  }
  pitchFixedClasses(t);
  return 0;
}

// The length of characters [from, from + n): the sum of their advances;
// when the last one's advance is smaller than its width, the rest of it.
LONG within32(int64_t v) { return LONG(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

LONG measure(const MpCharTable* t, DWORD from, DWORD n, bool widths) {
  int64_t sum = 0;
  for (DWORD i = from; i < from + n; ++i) {
    const MpCharEntry& e = t->entries[i];
    sum += widths ? e.width : extent(e);
  }
  if (n > 0 && !widths) {
    const MpCharEntry& last = t->entries[t->rightAligned ? from : from + n - 1];
    if (last.advance && last.advance < last.width) sum += int64_t(last.width) - last.advance;
  }
  return within32(sum);
}

// One device pixel in 1/7200 inch when a full-width character's cell
// rounds unevenly at the printer's resolution; a resolution of 0 gives none.
LONG fullWidthCorrection(const DITBL* d, const MpDeviceHead* b) {
  const LONG r = d->printer ? d->printer->resolutionX : 0;
  if (r <= 0) return 0;
  const LONG size = b->print.dbSize;
  const LONG whole = (10 * size * r + 3600) / 7200;
  const LONG half = (5 * size * r + 3600) / 7200;
  return whole < 2 * half ? (7200 + r / 2) / r : 0;
}

void applyCorrection(MpCharTable* t, LONG pixel) {
  for (DWORD i = t->start; i < t->start + t->lineCount; ++i) {
    MpCharEntry& e = t->entries[i];
    if (!e.fullWidth || !pixel || e.widthCorrection) continue;
    e.widthCorrection = 1;
    if (e.advance) e.advance -= pixel;
    e.width -= pixel;
  }
}

// Left aligned: the characters that fit from the start index.
void alignLeft(MpCharTable* t, LONG width) {
  int64_t used = 0;  // widths and pitches come from the record's commands
  DWORD n = 0;
  for (DWORD i = t->start; i < t->count; ++i) {
    const MpCharEntry& e = t->entries[i];
    if (used + extent(e) > width || used + e.width > width) break;
    used += extent(e);
    ++n;
    if ((e.classes & MP_CHAR_FORCED_END) && !t->forcedBreak) break;
  }
  t->lineCount = n;
  t->endX = within32(int64_t(t->startX) + measure(t, t->start, n));
}

// Right aligned: the characters that fit from the last one backwards.
void alignRight(MpCharTable* t, LONG width) {
  LONG used = 0;
  DWORD n = 0;
  for (DWORD i = t->count; i > t->start; --i) {
    const MpCharEntry& e = t->entries[i - 1];
    if (used + std::max(extent(e), e.width) > width) break;
    used += extent(e);
    ++n;
  }
  t->start = t->count - n;
  t->lineCount = n;
  const LONG length = measure(t, t->start, n);
  t->startX = t->startX + width - length;
  t->endX = t->startX + length;
}

void align(MpCharTable* t, LONG width) {
  if (t->rightAligned)
    alignRight(t, width);
  else
    alignLeft(t, width);
}

// The full-width correction by the device's mode: 2 never, 1 always, 0
// only when the line does not fit without it.
void alignCorrected(const DITBL* d, const MpDeviceHead* b, MpCharTable* t, LONG width) {
  const LONG pixel = fullWidthCorrection(d, b);
  const DWORD start = t->start, count = t->count;
  if (pixel && d->widthCorrectionMode == 1) applyCorrection(t, pixel);
  align(t, width);
  if (pixel && d->widthCorrectionMode == 0 && t->start + t->lineCount < count) {
    t->start = start;
    t->lineCount = count - start;
    applyCorrection(t, pixel);
    align(t, width);
  }
}

void centred(const DITBL* d, const MpDeviceHead* b, MpCharTable* t, LONG width) {
  const LONG length = measure(t, t->start, t->count - t->start);
  if (length < width) {
    const LONG half = (width - length) / 2;
    if (!t->rightAligned) t->startX += half;
    width = length + half;
  }
  alignCorrected(d, b, t, width);
}

void equalPitch(const DITBL* d, const MpDeviceHead* b, MpCharTable* t, LONG width) {
  const DWORD n = t->count - t->start;
  const LONG pitch = std::max<LONG>(1, n ? width / LONG(n) : width);
  for (DWORD i = t->start; i < t->count; ++i) t->entries[i].advance = pitch;
  clearPitchMarks(t);
  alignCorrected(d, b, t, width);
}

void evenlySpread(const DITBL* d, const MpDeviceHead* b, MpCharTable* t, LONG width) {
  const DWORD n = t->count - t->start;
  if (n < 2 || width < t->entries[t->start].width) {
    alignCorrected(d, b, t, width);
    return;
  }
  const LONG widths = measure(t, t->start, n, true);
  clearPitchMarks(t);
  if (widths <= width) {
    const LONG gap = (width - widths) / LONG(n - 1);
    for (DWORD i = t->start; i < t->count; ++i) t->entries[i].advance = t->entries[i].width + gap;
    t->entries[t->count - 1].advance = t->entries[t->count - 1].width;
    t->lineCount = n;
    t->endX = t->startX + measure(t, t->start, n);
    if (t->rightAligned) {
      t->endX = t->startX + width;
    }
    return;
  }
  const LONG cut = (widths - width) / LONG(n - 1);
  bool narrow = false;
  for (DWORD i = t->start; i < t->count; ++i) {
    MpCharEntry& e = t->entries[i];
    if (e.width < cut) narrow = true;
    e.advance = std::max<LONG>(1, e.width - cut);
  }
  if (narrow) {
    t->lineCount = 1;
    t->endX = t->startX + t->entries[t->start].width;
    return;
  }
  t->entries[t->count - 1].advance = t->entries[t->count - 1].width;
  t->lineCount = n;
  t->endX = t->startX + measure(t, t->start, n);
}

// The size-reduction loop of automatic size; 0 or -1 ("86").
int reduceSize(MpStatusContext* s, DITBL* d, MpDeviceHead* b, MpCharTable* t, LONG width) {
  LONG length = measure(t, t->start, t->count - t->start);
  if (length <= width || length <= 0) return 0;
  const LONG ratio = width * 100 / length;
  for (LONG percent = std::max<LONG>(1, ratio); percent > 0; --percent) {
    t->reductionPercent = BYTE(std::min<LONG>(percent, 100));
    charSize(d, b, t);
    resetEntries(b, t);
    if (charInfo(s, d, b, t) < 0) {
      mpStatus(s, MpStatusWord('8', '6', 0xb1, 0x00));
      MP_TRACE(s, "mpfchr004_autocharinfo", "mpfchr003_charinfo", 0);
      return -1;
    }
    length = measure(t, t->start, t->count - t->start);
    if (length <= width) break;
  }
  return 0;
}

int automaticSize(MpStatusContext* s, DITBL* d, MpDeviceHead* b, MpCharTable* t, LONG width) {
  if (reduceSize(s, d, b, t, width) < 0) {
    MP_TRACE(s, "mpfchr103_auto", "mpfchr004_autocharinfo", 0);
    return -1;
  }
  if (measure(t, t->start, t->count - t->start) > width && proportional(b)) {
    b->print.spacingMarks &= BYTE(~0x01);
    t->oneByOne = 1;
    evenlySpread(d, b, t, width);
    return 0;
  }
  alignCorrected(d, b, t, width);
  return 0;
}

void turnAboutOrigin(const MpCharTable* t, BYTE direction, LONG* x, LONG* y) {
  const LONG dx = *x - t->originX, dy = *y - t->originY;
  switch (direction) {
    case 1:  // 90 degrees
      *x = t->originX + dy;
      *y = t->originY - dx;
      break;
    case 2:  // 180 degrees
      *x = t->originX - dx;
      *y = t->originY - dy;
      break;
    case 3:  // 270 degrees
      *x = t->originX - dy;
      *y = t->originY + dx;
      break;
    default:
      break;
  }
}

// Where a run starting with `first` at x stands: a rotated font centres
// the characters on the field's line, a character narrower than its cell
// (the class pitch, or the pitch of equal-pitch layout) stands in its middle
// (right-aligned text at its end), and turned text turns the point about
// the field origin. Advances that spread a line (even distribution,
// justified lines) put their gaps between the characters, not before them.
void placeRun(const MpDeviceHead* b, const MpCharTable* t, const MpCharEntry& first, LONG* x, LONG* y) {
  const MpCharMetrics& cell = first.fullWidth ? t->fullWidth : t->halfWidth;
  *y = t->baselineY;
  if (t->direction >= 2) *y = t->originY + b->print.baselineOffset / 2 - cell.height / 2;
  const bool inCell = first.advance == cell.pitch || (b->print.decorationMarks & kEqualPitch);
  if (inCell && first.advance > first.width) {
    const int64_t spare = int64_t(first.advance) - first.width;
    *x = within32(int64_t(*x) + (t->rightAligned ? spare : spare / 2));
  }
  turnAboutOrigin(t, b->print.textRotation, x, y);
}

// mpfchr310_detawrite: characters [from, from + n) written at x.
int writeRun(MpStatusContext* s, DITBL* d, MpDeviceHead* b, MpCharTable* t, DWORD from, DWORD n, LONG x) {
  const MpTextRoutines* text = mpBackendText(d);
  if (!text || !text->runWrite || n == 0) return 0;
  const DWORD start = t->start, count = t->lineCount;
  const LONG startX = t->startX, baselineY = t->baselineY;
  const BYTE percent = t->reductionPercent;
  LONG y = 0;
  placeRun(b, t, t->entries[from], &x, &y);
  t->start = from;
  t->lineCount = n;
  t->startX = x;
  t->baselineY = y;
  if ((t->entries[from].reduced & 1) && t->correction) t->reductionPercent = t->correction;
  const int r = text->runWrite(s, d, b, t);
  t->reductionPercent = percent;
  t->start = start;
  t->lineCount = count;
  t->startX = startX;
  t->baselineY = baselineY;
  if (r < 0) {
    MP_TRACE(s, "mpfchr310_detawrite", "mpfwr_CharWrite", 0);
    return -1;
  }
  return 0;
}

bool sameRun(const MpCharEntry& a, const MpCharEntry& b) {
  if (a.glyphFile || b.glyphFile) return false;
  return a.fullWidth == b.fullWidth && (!a.fullWidth || (a.escapeKind == b.escapeKind && a.reduced == b.reduced));
}

// The platform's character classes of one text, each asked of a padded
// copy of the character (mpccm_CharType), so that a text ending in a lead
// byte or in 0xFF is never read past. A Shift-JIS character's class follows
// from its first byte alone (but for the 4-byte escapes that 0xFF starts),
// so each lead byte is asked for once: the platform's query takes a lock
// for every call.
class CharClassifier {
 public:
  CharClassifier(EXMPTBL* module, int codeKind, const BYTE* text, DWORD length)
      : module_(module), codeKind_(codeKind), text_(text), length_(length) {}
  BYTE operator()(DWORD at, BYTE* shift) {
    const BYTE first = text_[at];
    if (codeKind_ != EXMP_CODE_SJIS || first == 0xFF) return ask(at, shift);
    BYTE& known = byFirstByte_[first];
    if (!known) known = ask(at, shift);
    return known;
  }

 private:
  BYTE ask(DWORD at, BYTE* shift) { return mpccm_CharType(module_, text_, at, length_, 0, shift, codeKind_); }

  EXMPTBL* module_;
  int codeKind_;
  const BYTE* text_;
  DWORD length_;
  BYTE byFirstByte_[256] = {};
};

}  // namespace charctl

using namespace charctl;

void mpfcm_StmCharInfo(DITBL*, MpDeviceHead* b, MpCharTable* t) {
  const MpPrintState& p = b->print;
  const LONG widthPercent = t->reductionPercent ? t->reductionPercent : p.widthScale;
  const LONG heightPercent = p.heightScale;
  struct Class {
    LONG pitch, size;
    BYTE flags, sizeMode;
    const BYTE* factors;
    bool half;
    MpCharMetrics* out;
  };
  const Class classes[2] = {{p.dbPitch, p.dbSize, p.dbEnlarge, BYTE((p.dbLayout & 0xF0) | (p.dbLayout & 0x07)),
                             p.dbFactors, false, &t->fullWidth},
                            {p.sbPitch, p.sbSize, p.sbEnlarge, BYTE((p.sbLayout & 0xF0) | (p.sbLayout & 0x07)),
                             p.sbFactors, true, &t->halfWidth}};
  for (const Class& c : classes) {
    LONG pitch = c.pitch, height = c.size * 10, width = c.half ? c.size * 10 / 2 : c.size * 10;
    const bool magnified = c.flags & 0x80;
    BYTE mode = c.sizeMode;
    if (magnified) mode &= BYTE(~0x30);
    if (widthPercent) width = width * widthPercent / 100;
    if (heightPercent) height = height * heightPercent / 100;
    if ((mode & 0x30) == 0x10 || (mode & 0x30) == 0x30) {
      width *= 2;
      pitch *= 2;
    }
    if (mode & 0x20) height *= 2;
    if (mode & 0x07) {
      width /= 2;
      pitch /= 2;
    }
    if (magnified) {
      width *= c.factors[0];
      pitch *= c.factors[0];
      height *= c.factors[1];
    }
    *c.out = {pitch, width, height, height * 8 / 10, height - height * 8 / 10, c.size};
  }
}

int mpfchr000_getcharctltbl(MpStatusContext* s, DITBL* d, DWORD characters) {
  MpCharTable* t = d->charTable;
  if (t && t->capacity >= characters) return 0;
  const DWORD capacity = std::max<DWORD>(characters, t ? t->capacity : 0);
  ExMpSubArea list[3] = {
      {nullptr, sizeof(MpCharTable)}, {nullptr, DWORD(capacity * sizeof(MpCharEntry))}, {nullptr, EXMP_SUBAREA_END}};
  DWORD errorWord = 0;
  HGLOBAL block = ExMpMemSpget(list, &errorWord);
  if (!block) {
    mpStatus(s, MpStatusWord('2', '1', 0xb2, 0x00), LONG(errorWord));
    return -1;
  }
  auto* grown = static_cast<MpCharTable*>(list[0].address);
  grown->block = block;
  grown->capacity = capacity;
  grown->entries = static_cast<MpCharEntry*>(list[1].address);
  if (t) ExMpMemSpdel(t->block);
  d->charTable = grown;
  return 0;
}

void mpfchr_ReleaseTable(DITBL* d) {
  if (d->charTable) ExMpMemSpdel(d->charTable->block);
  d->charTable = nullptr;
}

void mpfcm_TextAttributes(MpDeviceHead* b) {
  const MpPrintState& p = b->print;
  MpTextAttributes& t = b->text;
  auto set = [](MpCharAttributes& a, WORD size, LONG pitch, const char* face, BYTE typeface, BYTE rotation, BYTE weight,
                BYTE enlarge, BYTE layout, const BYTE factors[2]) {
    a.size = size;
    a.pitch = pitch;
    a.face = face[0] ? face : nullptr;
    a.typeface = typeface;
    a.vertical = rotation || face[0] == '@';
    a.attributes = weight >= 2 ? MP_ATTR_BOLD : 0;
    a.switches = (enlarge & 0x80) ? MP_SWITCH_MAGNIFY : 0;
    // The layout byte's size marks: double width and height in its high
    // nibble, half width, superscript and subscript in its low bits.
    a.scaling = BYTE((layout & 0x30) | (layout & 0x07));
    a.factors[0] = factors[0];
    a.factors[1] = factors[1];
  };
  const BYTE ankTypeface = p.sbStyle >= 1 && p.sbStyle <= 3 ? BYTE(p.sbStyle) : 2;
  set(t.kanji, p.dbSize, p.dbPitch, p.dbFace, p.dbStyle == 1 ? 1 : 2, p.dbRotation, p.dbWeight, p.dbEnlarge, p.dbLayout,
      p.dbFactors);
  set(t.ank, p.sbSize, p.sbPitch, p.sbFace, ankTypeface, p.sbRotation, p.sbWeight, p.sbEnlarge, p.sbLayout,
      p.sbFactors);
  t.scaleX = p.widthScale;
  t.scaleY = p.heightScale;
  t.colour = p.colour;
  t.rotation = BYTE(p.textRotation & 3);
}

int mpfchr001_setcharctltbl(MpStatusContext* s, DITBL* d, MpDeviceHead* b, const BYTE* text, DWORD length,
                            MpCharTable** table) {
  // The file back-ends measure and write with the attributes kept beside
  // the print state.
  mpfcm_TextAttributes(b);
  const int codeKind = textCodeKind(d);
  // Count first: the table grows before it is filled. A table with an
  // entry for every byte holds the text without counting.
  const bool roomy = d->charTable && d->charTable->capacity >= length;
  DWORD count = roomy ? length : 0;
  BYTE shift = 0;
  CharClassifier classify(d->module, codeKind, text, length);
  for (DWORD at = 0; !roomy && at < length; ++count) at += std::max<DWORD>(1, classify(at, &shift) & 0x0F);
  if (mpfchr000_getcharctltbl(s, d, std::max<DWORD>(count, 1)) < 0) {
    MP_TRACE(s, "mpfchr001_setcharctltbl", "mpfchr000_getcharctltbl", 0);
    return -1;
  }
  MpCharTable* t = d->charTable;
  const MpPrintState& p = b->print;
  t->text = text;
  t->textLength = length;
  t->start = 0;
  t->startX = t->endX = b->currentX;
  t->baselineY = b->currentY + p.baselineOffset;
  t->availableWidth = p.fieldWidth;
  t->rightAligned = p.decorationMarks & kRightAligned;
  t->oneByOne = 0;
  t->originX = b->currentX;
  t->originY = b->currentY;
  // Rotated fonts (commands 28 and 29) set the direction code.
  const bool rotated = p.textKind == 1 ? p.dbRotation : p.textKind == 2 ? p.sbRotation : (p.dbRotation | p.sbRotation);
  t->direction = rotated ? 2 : 0;
  t->forcedBreak = 0;
  t->reductionPercent = 0;
  t->correction = 0;
  t->fixedTotal = 0;
  charSize(d, b, t);
  // The double-width space of the output code, asked once for the text.
  BYTE space[2] = {};
  if (d->module) ExMpEnvGetDoubleSpace(d->module, &space[0], &space[1], codeKind);
  DWORD byteCount = 0, i = 0;
  shift = 0;
  for (DWORD at = 0; at < length && i < count; ++i) {
    MpCharEntry& e = t->entries[i];
    e = MpCharEntry{};
    const BYTE cls = classify(at, &shift);
    const DWORD n = std::min<DWORD>(std::max<DWORD>(1, cls & 0x0F), length - at);
    std::memcpy(e.character, text + at, n);
    e.length = BYTE(n);
    e.fullWidth = cls >= 0x22 && cls <= 0x24;
    if (cls == 0x24 && n == 4) e.escapeKind = text[at + 1] >= 2 && text[at + 1] <= 4 ? text[at + 1] : 1;
    if (!e.fullWidth && n == 1 && text[at] == ' ') e.classes |= MP_CHAR_SPACE;
    if (e.fullWidth && d->module) {
      const BYTE* tail = cls == 0x24 ? e.character + 2 : e.character;
      if (tail[0] == space[0] && tail[1] == space[1] && (cls != 0x24 || e.escapeKind == 1)) e.classes |= MP_CHAR_SPACE;
    }
    at += n;
    byteCount = at;
  }
  t->count = i;
  t->byteCount = byteCount;
  t->lastByteCount = i ? t->entries[i - 1].length : 0;
  t->lineCount = t->count;
  resetEntries(b, t);
  if (p.glyphFileField) {
    if (mpfchr005_webgaijiinfo(s, d, b, t) < 0) {
      MP_TRACE(s, "mpfchr001_setcharctltbl", "mpfchr005_webgaijiinfo", 0);
      return -1;
    }
  } else if (charInfo(s, d, b, t) < 0) {
    MP_TRACE(s, "mpfchr001_setcharctltbl", "mpfchr003_charinfo", 0);
    return -1;
  } else if (d->externalFolder) {
    mpfchr_MarkPictures(d, b, t);
  }
  if (p.decorationMarks & kRectangle) mpfchr_MarkRectClasses(d, b, t);
  *table = t;
  return 0;
}

int mpfchr_SingleLine(MpStatusContext*, DITBL*, MpDeviceHead*, MpCharTable* t) {
  t->start = 0;
  t->lineCount = t->count;
  t->endX = t->startX + measure(t, 0, t->count);
  return 0;
}

int mpfchr300_write(MpStatusContext* s, DITBL* d, MpDeviceHead* b, MpCharTable* t) {
  if (!t || t->lineCount == 0) return 0;
  const MpTextRoutines* text = mpBackendText(d);
  if (text && text->writeCheck && text->writeCheck(s, d, b, t) < 0) {
    MP_TRACE(s, "mpfchr300_write", "mpfchr_wrchk", 0);
    return -1;
  }
  int64_t x = t->startX;
  const DWORD end = t->start + t->lineCount;
  for (DWORD from = t->start; from < end;) {
    if (t->entries[from].glyphFile) {
      LONG at = within32(x);
      if (mpfchr400_GaijiBitMap(s, d, b, t, from, &at) < 0) {
        MP_TRACE(s, "mpfchr300_write", "mpfchr400_GaijiBitMap", 0);
        return -1;
      }
      x = at;
      ++from;
      continue;
    }
    DWORD to = from + 1;
    while (to < end && sameRun(t->entries[from], t->entries[to])) ++to;
    if (t->oneByOne) {
      for (DWORD i = from; i < to; ++i) {
        if (writeRun(s, d, b, t, i, 1, within32(x)) < 0) return -1;
        x += extent(t->entries[i]);
      }
    } else {
      if (writeRun(s, d, b, t, from, to - from, within32(x)) < 0) {
        MP_TRACE(s, "mpfchr300_write", "mpfchr301_devwrite", 0);
        return -1;
      }
      for (DWORD i = from; i < to; ++i) x += extent(t->entries[i]);
    }
    from = to;
  }
  b->currentX = within32(int64_t(t->startX) + measure(t, t->start, t->lineCount));
  return 0;
}

int mpfchr100_devwrtmain(MpStatusContext* s, DITBL* d, MpDeviceHead* b, MpCharTable* t) {
  if (!t) return 0;
  const BYTE flags = b->print.decorationMarks;
  if (flags & kRectangle) return mpfchr107_rectfld(s, d, b, t);
  // A skipped page, and the measuring of the emphasis field write, draw
  // nothing.
  if (d->pageSelectionSkip || d->emphasisWriting) return 0;
  const LONG width = t->availableWidth > 0 ? t->availableWidth : measure(t, 0, t->count);
  int r = 0;
  if (flags & kAutoSize)
    r = automaticSize(s, d, b, t, width);
  else if (flags & kCentred)
    centred(d, b, t, width);
  else if (flags & kEqualPitch)
    equalPitch(d, b, t, width);
  else if (flags & kEvenlySpread)
    evenlySpread(d, b, t, width);
  else
    alignCorrected(d, b, t, width);
  if (r < 0) return -1;
  const BYTE reduced = t->reductionPercent;
  if (mpfchr300_write(s, d, b, t) < 0) return -1;
  if (reduced) {
    t->reductionPercent = 0;
    charSize(d, b, t);
  }
  if (b->print.glyphFileField) return 0;
  if ((b->print.lineMarks & 0xCC) && mpfchr_StrikeOut(s, d, b, t) < 0) return -1;
  if ((b->print.lineMarks & 0x03) && mpfchr_Underline(s, d, b, t) < 0) return -1;
  return 0;
}

void mpfchr_FreeTable(MpCharTable*) {}
