// Text of PDF outputs: the font table read from the writer library at
// open, the character cells and widths the core lays fields out with, and
// the text runs drawn with the library's fonts.
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>

#include "engine.h"
#include "pdf/pdf_backend.h"

namespace {

// Builds a table of the writer library's fonts in two passes, one that counts and one that fills,
// and uses it to size character cells, give characters their widths and draw runs. Both passes
// leave font indexes in pdf->slots, and mppdf_chrfont falls back on these when the text settings
// name no face or one the table lacks. It leaves a half-width and a full-width entry in
// pdf->runFonts, which mppdf_chrwidth and mppdf_write work from. The calls therefore have to come
// in the order mppdf_InitFontTbl, mppdf_chrsize, character widths, mppdf_write.
constexpr LONG kNumberedFrom = 10000;
constexpr LONG kUnits = 1050;  // the font table's units per em
constexpr LONG kHalfUnits = 525;
constexpr DWORD kStringLimit = 4094;  // a run's string holds at most this much before the last character
// Two bytes above the limit, so a two-byte character appended at a length of 4094 still ends
// inside the buffer.
constexpr DWORD kStringBuffer = 4096;

// The default face names in the system code.
enum DefaultFace { kMincho, kGothic, kMinchoVertical, kGothicVertical, kOcrB };
std::string systemCode(const char* utf8) {
  WCHAR wide[64] = {};
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide, 64);
  char out[128] = "";
  if (n > 0) WideCharToMultiByte(932, 0, wide, -1, out, sizeof out, nullptr, nullptr);
  return out;
}
const std::string& defaultFace(DefaultFace which) {
  static const std::string faces[] = {systemCode("HVX明朝体"), systemCode("HVXゴシック体"), systemCode("@HVX明朝体"),
                                      systemCode("@HVXゴシック体"), "OCRB"};
  return faces[which];
}

// Brings a library value to the table's units: 1000 becomes 1050, 500 becomes 525, and 333 becomes
// 349 because the division cuts the fraction.
LONG scaled(LONG value) { return value * 105 / 100; }

// The font numbers of the library in table order: 0 upwards, then 10000 upwards.
struct FontWalk {
  LONG number = 0;
  bool numbered = false;
  // The callers step the number back by one after this and continue, so that the loop's own
  // increment lands on 10000 and not on 10001.
  void toNumbered() {
    number = kNumberedFrom;
    numbered = true;
  }
};

int failCount(MpStatusContext* s, int result) {
  mpStatus(s, result == GRAF2PDF_NO_MEMORY ? pdfStatus("21", 0x4E11) : pdfStatus("10", 0x3E12), result);
  MP_TRACE(s, "mppdf_getfontnum", "GRAF2PDF_QFontInfo", DWORD(result));
  return -1;
}

const char* faceOf(const PdfDevice* pdf, const Graf2PdfFontInfo& info) {
  return pdf->formTwo ? info.faceName2 : info.faceName;
}

// The slots the default face names give (while the fonts are counted).
void defaultSlots(PdfDevice* pdf, const char* face, WORD index) {
  auto set = [&](std::initializer_list<PdfSlot> slots) {
    for (PdfSlot slot : slots) pdf->slots[slot] = index;
  };
  if (defaultFace(kMincho) == face) set({kSlotAnkMincho, kSlotKanjiMincho});
  // The gothic font also stands in for OCR-B unless configuredSlots later finds an OCRB font for
  // that slot.
  if (defaultFace(kGothic) == face) set({kSlotAnkGothic, kSlotKanjiGothic, kSlotOcrB});
  if (defaultFace(kMinchoVertical) == face) set({kSlotAnkMinchoVertical, kSlotKanjiMinchoVertical});
  if (defaultFace(kGothicVertical) == face) set({kSlotAnkGothicVertical, kSlotKanjiGothicVertical});
}

// Counts the fonts; in form-2 mode also the width values of their ranges.
int mppdf_getfontnum(MpStatusContext* s, PdfDevice* pdf, DWORD* count, DWORD* rangeValues) {
  *count = 0;
  *rangeValues = 0;
  // The series from 0 runs until the library reports no font. The numbered one ends at its first
  // gap too, or before 20000 at the latest.
  for (FontWalk walk; !walk.numbered || walk.number < kNumberedFrom * 2; ++walk.number) {
    Graf2PdfFontInfo info{};
    const int result = pdfLocked(pdf, pdf->entries.fontInfo, walk.number, LONG(0), LONG(0), &info);
    if (result == GRAF2PDF_NO_FONT) {
      if (walk.numbered) break;
      walk.toNumbered();
      --walk.number;
      continue;
    }
    if (result != 0) return failCount(s, result);
    if (pdf->formTwo) {
      LONG values = 0;
      // The null pointers ask for the number of values without storing them. Fonts from 10000 are
      // counted as well, although the fill takes shared ranges for lower numbers only, so the
      // block may be larger than what is used.
      const int second =
          pdfLocked(pdf, pdf->entries.fontInfo2, walk.number, &info, &values, static_cast<LONG*>(nullptr),
                    static_cast<LONG*>(nullptr), static_cast<LONG*>(nullptr));
      if (second != 0) return failCount(s, second);
      *rangeValues += DWORD(values);
    }
    defaultSlots(pdf, faceOf(pdf, info), WORD(*count));
    ++*count;
  }
  return 0;
}

// An entry from the library's record of one font and style.
void fillEntry(const PdfDevice* pdf, LONG number, int style, const Graf2PdfFontInfo& info, const LONG* widths,
               PdfFontEntry* e) {
  e->number = SHORT(number);
  // The caller has zeroed the entry, so copying one byte less than the field holds keeps a
  // terminator at its end.
  std::memcpy(e->face, faceOf(pdf, info), sizeof e->face - 1);
  std::memcpy(e->secondName, info.secondName, sizeof e->secondName - 1);
  e->proportional = (info.flags & GRAF2PDF_FONT_FIXED_PITCH) == 0;
  e->style = BYTE(style);
  e->rotated = info.kind == GRAF2PDF_FONT_ROTATED;
  // A negative descent from the library is kept as a positive number of units: -120 becomes 126.
  e->descent = info.descent * -105 / 100;
  // OCRB is recognised by faceName even in form-2 mode. An ascent of 700 and a descent of -100
  // make 800, scaled to 840; other fonts take the full em.
  e->height = std::strcmp(info.faceName, "OCRB") == 0 ? scaled(info.ascent - info.descent) : kUnits;
  const LONG values = info.widthCount < 0 ? 0 : info.widthCount;
  if (number >= kNumberedFrom) {
    e->defaultWidth = scaled(info.numberedDefaultWidth);
    for (LONG& w : e->singleWidths) w = e->defaultWidth;
    for (LONG k = 0; k < values; ++k) {
      // The list starts at firstCode: with 32 there, the value at position 33 belongs to code 65.
      // Codes outside the array are dropped.
      const LONG code = info.firstCode + k;
      if (code >= 0 && code < PDF_WIDTH_VALUES) e->singleWidths[code] = scaled(widths[k]);
    }
    return;
  }
  e->defaultWidth = scaled(info.defaultWidth);
  if (info.kind == GRAF2PDF_FONT_SINGLE_BYTE) {
    for (int c = 0; c < PDF_WIDTH_VALUES; ++c) e->singleWidths[c] = c < values ? scaled(widths[c]) : e->defaultWidth;
    return;
  }
  for (LONG& w : e->singleWidths) w = e->defaultWidth;
  // Ranges are triples of first code, last code and width. An incomplete triple at the end is cut
  // off, so 7 values count as 6.
  e->rangeCount = values - values % 3;
  LONG* ranges = e->sharedRanges ? const_cast<LONG*>(e->sharedRanges) : e->ranges;
  for (LONG k = 0; k + 2 < values; k += 3) {
    // Equal pointers mean the values are scaled already; a second scaling would turn 525 into 551.
    if (widths != ranges) {  // form 2 scaled the shared ranges in place
      ranges[k] = widths[k];
      ranges[k + 1] = widths[k + 1];
      ranges[k + 2] = scaled(widths[k + 2]);
    }
    for (LONG c = ranges[k]; c <= ranges[k + 1] && c < PDF_WIDTH_VALUES; ++c) {
      if (c >= 0) e->singleWidths[c] = ranges[k + 2];
    }
  }
}

// The configured face of a slot, its default when the environment names none.
std::string configuredFace(const DITBL* device, int which, bool vertical) {
  const char* given = device->pdf.faces[which];
  std::string face = given && *given ? given : defaultFace(which < 2 ? kMincho : kGothic);
  return vertical ? "@" + face : face;
}

// Matches one filled font against the four horizontal and four vertical configured faces. One face
// may fill several slots, a later font with the same face replaces an earlier one, and a
// configured face the library lacks leaves the slot as defaultSlots set it.
void configuredSlots(const DITBL* device, PdfDevice* pdf, const char* face, LONG number, WORD index) {
  static constexpr PdfSlot kSlots[2][4] = {
      {kSlotAnkMincho, kSlotKanjiMincho, kSlotAnkGothic, kSlotKanjiGothic},
      {kSlotAnkMinchoVertical, kSlotKanjiMinchoVertical, kSlotAnkGothicVertical, kSlotKanjiGothicVertical}};
  for (int vertical = 0; vertical < 2; ++vertical) {
    for (int which = 0; which < 4; ++which) {
      if (configuredFace(device, which, vertical) == face) pdf->slots[kSlots[vertical][which]] = index;
    }
  }
  if (number >= kNumberedFrom && std::strcmp(face, "OCRB") == 0 && pdf->version >= 5020) pdf->slots[kSlotOcrB] = index;
}

// Fills the table; the first style a font lacks ends the fonts from 0.
int mppdf_mkfontinftbl(MpStatusContext* s, DITBL* device, PdfDevice* pdf, DWORD capacity) {
  DWORD index = 0;
  DWORD sharedUsed = 0;
  for (FontWalk walk; index < capacity; ++walk.number) {
    // Cleared on each attempt, because a number that lacks a style can leave partly filled entries
    // here and the next number reuses the same index.
    PdfFontEntry* entries = pdf->fonts + index * PDF_STYLES;
    std::memset(entries, 0, sizeof(PdfFontEntry) * PDF_STYLES);
    bool complete = true;
    for (int style = 0; style < PDF_STYLES && complete; ++style) {
      Graf2PdfFontInfo info{};
      // Bit 0 of the style and the bits above it go as separate arguments. variantOf numbers the
      // entries the same way: bold 1, italic 2, both 3.
      const int result = pdfLocked(pdf, pdf->entries.fontInfo, walk.number, LONG(style & 1), LONG(style >> 1), &info);
      if (result == GRAF2PDF_NO_FONT) {
        complete = false;
        break;
      }
      if (result != 0) return failCount(s, result);
      const LONG* widths = info.widths;
      if (pdf->formTwo && walk.number < kNumberedFrom) {
        LONG* shared = pdf->sharedRanges + sharedUsed;
        if (style == 0) {
          LONG values = 0;
          // The first call gives the number of values, the second writes them to the shared block.
          // The widths are scaled there once, for style 0, and the other styles reuse them.
          pdfLocked(pdf, pdf->entries.fontInfo2, walk.number, &info, &values, static_cast<LONG*>(nullptr),
                    static_cast<LONG*>(nullptr), static_cast<LONG*>(nullptr));
          const int filled = pdfLocked(pdf, pdf->entries.fontInfo2, walk.number, &info, &values, shared,
                                       static_cast<LONG*>(nullptr), static_cast<LONG*>(nullptr));
          if (filled != 0) return failCount(s, filled);
          info.widthCount = values;
          for (LONG k = 2; k < values; k += 3) shared[k] = scaled(shared[k]);
        } else {
          info.widthCount = entries[0].rangeCount;
        }
        // Has to be set before fillEntry, which tells scaled ranges by this pointer being equal to
        // widths.
        entries[style].sharedRanges = shared;
        widths = shared;
      }
      fillEntry(pdf, walk.number, style, info, widths, &entries[style]);
    }
    if (!complete) {
      if (walk.numbered) break;
      walk.toNumbered();
      --walk.number;
      continue;
    }
    if (pdf->formTwo && walk.number < kNumberedFrom) sharedUsed += DWORD(entries[0].rangeCount);
    configuredSlots(device, pdf, entries[0].face, walk.number, WORD(index));
    ++index;
  }
  pdf->fontCount = index;
  return 0;
}

// The cell size rules of one class: the scaling flags that hold.
BYTE effectiveScaling(const MpCharAttributes& a, BYTE linePosition) {
  BYTE scaling = a.scaling;
  // A superscript at line position 1 and a subscript at position 0 give up double height; at
  // another position the flag stays.
  if ((linePosition == 1 && (scaling & MP_SCALE_SUPERSCRIPT)) ||
      (linePosition == 0 && (scaling & MP_SCALE_SUBSCRIPT))) {
    scaling &= BYTE(~MP_SCALE_DOUBLE_HEIGHT);
  }
  // Magnification brings its own factors, so the doubling flags are dropped to keep the two from
  // multiplying.
  if (a.switches & MP_SWITCH_MAGNIFY) scaling &= BYTE(~(MP_SCALE_DOUBLE_WIDTH | MP_SCALE_DOUBLE_HEIGHT));
  return scaling;
}

bool halfSize(BYTE scaling) { return scaling & (MP_SCALE_SUPERSCRIPT | MP_SCALE_SUBSCRIPT); }

// Cells are in hundredths of the unit in which mppdf_write gives the size: size 105 makes a
// full-width cell of 1050 by 1050 and a half-width one 525 wide. The percent scales leave the
// pitch alone and count as unset when 0. Divisions cut fractions, so the order of the steps
// affects rounding.
void cellOf(const MpTextAttributes& t, const MpCharAttributes& a, bool kanji, BYTE linePosition, MpCharMetrics* m) {
  const BYTE scaling = effectiveScaling(a, linePosition);
  LONG width = kanji ? a.size * 10 : a.size * 10 / 2;
  LONG height = a.size * 10;
  LONG pitch = a.pitch;
  if (t.scaleX) width = width * t.scaleX / 100;
  if (t.scaleY) height = height * t.scaleY / 100;
  if (scaling & MP_SCALE_DOUBLE_WIDTH) width *= 2, pitch *= 2;
  if (scaling & MP_SCALE_DOUBLE_HEIGHT) height *= 2;
  if (scaling & MP_SCALE_HALF_WIDTH) width /= 2, pitch /= 2;
  if (halfSize(scaling)) width /= 2, height /= 2, pitch /= 2;
  if (a.switches & MP_SWITCH_MAGNIFY) {
    width *= a.factors[0], pitch *= a.factors[0];
    height *= a.factors[1];
  }
  m->width = width;
  m->height = height;
  m->pitch = pitch;
  m->size = a.size;
}

// The font index of a face name (first style), or -1.
int fontOfFace(const PdfDevice* pdf, const std::string& face) {
  for (DWORD i = 0; i < pdf->fontCount; ++i) {
    if (face == pdf->fonts[i * PDF_STYLES].face) return int(i);
  }
  return -1;
}

int variantOf(const MpCharAttributes& a) {
  const bool italic = (a.attributes & MP_ATTR_ITALIC) || (a.switches & MP_SWITCH_SLANT);
  return ((a.attributes & MP_ATTR_BOLD) ? 1 : 0) + (italic ? 2 : 0);
}

// The Japanese face name in the system code: under output code 16 the
// name arrives in UTF-8, while the library reports its faces in the system
// code.
std::string systemFace(const DITBL* device, const PdfDevice* pdf, const char* face) {
  if (!device || device->outputCodeSystem != 16) return face;
  BYTE converted[MP_FACE_BUFFER * 2] = {};
  DWORD length = 0, consumed = 0;
  const DWORD n = DWORD(strnlen(face, MP_FACE_BUFFER));
  if (ExMpCodStrUTF8ToSys(pdf->module, converted, reinterpret_cast<const BYTE*>(face), n, 0, nullptr, 0, &length,
                          &consumed) < 0)
    return face;
  return std::string(reinterpret_cast<const char*>(converted), std::min<DWORD>(length, sizeof converted));
}

// A named face is looked up first, with the @ prefix for vertical text. If the table lacks it, the
// mincho slot is taken whatever typeface says.
int kanjiFont(const DITBL* device, const PdfDevice* pdf, const MpCharAttributes& a) {
  const bool v = a.vertical;
  if (a.face && *a.face) {
    const std::string face = systemFace(device, pdf, a.face);
    const int found = fontOfFace(pdf, v ? "@" + face : face);
    if (found >= 0) return found;
    return pdf->slots[v ? kSlotKanjiMinchoVertical : kSlotKanjiMincho];
  }
  if (a.typeface == 1) return pdf->slots[v ? kSlotKanjiGothicVertical : kSlotKanjiGothic];
  return pdf->slots[v ? kSlotKanjiMinchoVertical : kSlotKanjiMincho];
}

// Differs from kanjiFont in two ways: the face is compared as given, without systemFace, and the
// typeface numbers mean other things, 1 being OCR-B and 3 gothic. OCR-B uses the same slot for
// vertical text.
int ankFont(const PdfDevice* pdf, const MpCharAttributes& a) {
  const bool v = a.vertical;
  const int mincho = pdf->slots[v ? kSlotAnkMinchoVertical : kSlotAnkMincho];
  if (a.face && *a.face) {
    const int found = fontOfFace(pdf, v ? std::string("@") + a.face : std::string(a.face));
    return found >= 0 ? found : mincho;
  }
  if (a.typeface == 1) return pdf->slots[kSlotOcrB];
  if (a.typeface == 3) return pdf->slots[v ? kSlotAnkGothicVertical : kSlotAnkGothic];
  return mincho;
}

LONG rangeWidth(const PdfFontEntry& e, LONG code, LONG otherwise) {
  const LONG* ranges = e.sharedRanges ? e.sharedRanges : e.ranges;
  for (LONG k = 0; k + 2 < e.rangeCount; k += 3) {
    if (ranges[k] <= code && code <= ranges[k + 1]) return ranges[k + 2];
  }
  return otherwise;
}

// c.width comes in as the width to scale, and mppdf_chrwidth stores the result over it, so a
// second pass needs fresh widths. With a c.width of 1050, 600 units give 1200. Fixed pitch gives
// each character the width of 'A'.
LONG ankWidth(const PdfFontEntry& e, bool proportional, const MpCharEntry& c) {
  if (!proportional) return e.singleWidths['A'] * c.width / kHalfUnits;
  if (c.length != 2) return 0;
  const LONG code = LONG(c.character[0]) << 8 | c.character[1];
  const LONG units = c.character[0] ? rangeWidth(e, code, e.singleWidths['A']) : e.singleWidths[c.character[1]];
  return units * c.width / kHalfUnits;
}

LONG kanjiWidth(const PdfFontEntry& e, bool proportional, const MpCharEntry& c) {
  if (!proportional) return e.defaultWidth * c.width / kUnits;
  if (c.length != 2) return 0;
  const LONG code = LONG(c.character[0]) << 8 | c.character[1];
  return rangeWidth(e, code, e.defaultWidth) * c.width / kUnits;
}

struct Matrix {
  double a, b, c, d;
};

// The enlargement goes into the matrix because attr.size keeps the nominal size. The spacing is
// corrected in place, so runSpacing has to come first.
Matrix runMatrix(const MpTextAttributes& t, const MpCharAttributes& a, BYTE scaling, bool rotated, double* spacing) {
  Matrix m = rotated ? Matrix{0, 1, -1, 0} : Matrix{1, 0, 0, 1};
  if (t.scaleX && t.scaleY) {
    // With both scales set, they alone make up the matrix before rotation. At 80 percent a spacing
    // of 2 becomes 2.5, which times 0.8 is 2 again.
    m = {t.scaleX / 100.0, 0, 0, t.scaleY / 100.0};
    *spacing /= m.a;
  } else {
    // The starting matrix of a rotated font has zeros on its diagonal, so the factors must go to c
    // and b to have an effect.
    double& across = rotated ? m.c : m.a;
    double& up = rotated ? m.b : m.d;
    if (scaling & MP_SCALE_DOUBLE_WIDTH) across *= 2;
    if (scaling & MP_SCALE_DOUBLE_HEIGHT) up *= 2;
    if (a.switches & MP_SWITCH_MAGNIFY) {
      across *= a.factors[0];
      up *= a.factors[1];
    }
    if (scaling & MP_SCALE_HALF_WIDTH) across /= 2;
    // The matrix halves the spacing along with the characters, so it is doubled beforehand.
    if (halfSize(scaling)) {
      across /= 2;
      up /= 2;
      *spacing *= 2;
    }
  }
  switch (t.rotation) {
    case 1:
      // Turns the finished matrix by a quarter: the identity becomes {0, 1, -1, 0}. The next two
      // cases make a half turn and three quarters.
      return {-m.b, m.a, -m.d, m.c};
    case 2:
      return {-m.a, -m.b, -m.c, -m.d};
    case 3:
      return {m.b, -m.a, m.d, -m.c};
    default:
      return m;
  }
}

// One spacing serves the whole run, taken from its first character: a pitch of 600 against a width
// of 525 gives 0.75. That width must already be the one from mppdf_chrwidth. Half-size text is
// corrected later, in runMatrix.
double runSpacing(const MpCharTable* table, const MpCharAttributes& a, BYTE scaling, bool kanji, bool rotated,
                  const MpCharEntry& first) {
  if (!first.pitchMark) return 0;
  const MpCharMetrics& cell = kanji ? table->fullWidth : table->halfWidth;
  double spacing;
  if (!rotated) {
    spacing = (cell.pitch - first.width) / 100.0;
  } else {
    double m = cell.height;
    if (a.switches & MP_SWITCH_MAGNIFY) {
      m = cell.height * (a.factors[1] ? a.factors[0] / a.factors[1] : 1);
    } else {
      if (scaling & MP_SCALE_DOUBLE_WIDTH) m *= 2;
      if (scaling & MP_SCALE_DOUBLE_HEIGHT) m /= 2;
    }
    if (scaling & MP_SCALE_HALF_WIDTH) m /= 2;
    spacing = -(table->fullWidth.pitch - m) / 100.0;
  }
  // Takes out the horizontal enlargement that the matrix will apply: 1.5 under double width
  // becomes 0.75. effectiveScaling has removed double width under magnification, so the two
  // divisions do not add up.
  if (scaling & MP_SCALE_DOUBLE_WIDTH) spacing /= 2;
  if (scaling & MP_SCALE_HALF_WIDTH) spacing *= 2;
  if ((a.switches & MP_SWITCH_MAGNIFY) && a.factors[0]) spacing /= a.factors[0];
  return spacing;
}

}  // namespace

int mppdf_InitFontTbl(MpStatusContext* s, DITBL* device, PdfDevice* pdf) {
  DWORD count = 0;
  DWORD rangeValues = 0;
  if (mppdf_getfontnum(s, pdf, &count, &rangeValues) != 0) return -1;
  DWORD error = 0;
  if (pdf->formTwo && rangeValues) {
    pdf->rangeBlock = ExMpMemAlloc(rangeValues * sizeof(LONG), &error);
    pdf->sharedRanges = pdf->rangeBlock ? static_cast<LONG*>(ExMpMemLock(pdf->rangeBlock, &error)) : nullptr;
    if (!pdf->sharedRanges) {
      mpStatus(s, pdfStatus("21", 0x0E11), LONG(error));
      MP_TRACE(s, "mppdf_InitFontTbl", "ExMpMemAlloc", error);
      return -1;
    }
  }
  // A library without fonts is not an error at this point; it shows when mppdf_write finds no run
  // font.
  if (count == 0) return 0;
  // The count found by the first pass is the capacity of the second. Both blocks belong to pdf
  // even after a failure, and mppdf_FreeFontTbl releases them.
  pdf->fontBlock = ExMpMemAlloc(DWORD(count * PDF_STYLES * sizeof(PdfFontEntry)), &error);
  pdf->fonts = pdf->fontBlock ? static_cast<PdfFontEntry*>(ExMpMemLock(pdf->fontBlock, &error)) : nullptr;
  if (!pdf->fonts) {
    mpStatus(s, pdfStatus("21", 0x0E11), LONG(error));
    MP_TRACE(s, "mppdf_InitFontTbl", "ExMpMemAlloc", error);
    return -1;
  }
  return mppdf_mkfontinftbl(s, device, pdf, count);
}

// The blocks go together because form-2 entries point into the range block. The cleared handles
// let a second call pass over them.
void mppdf_FreeFontTbl(PdfDevice* pdf) {
  for (HGLOBAL* block : {&pdf->fontBlock, &pdf->rangeBlock}) {
    if (!*block) continue;
    ExMpMemUnlock(*block);
    ExMpMemFree(*block);
    *block = nullptr;
  }
  pdf->fonts = nullptr;
  pdf->sharedRanges = nullptr;
  pdf->fontCount = 0;
}

void mppdf_chrsize(DITBL* device, MpDeviceHead* block, MpCharTable* table) {
  const MpTextAttributes& t = block->text;
  cellOf(t, t.ank, false, table->linePosition, &table->halfWidth);
  cellOf(t, t.kanji, true, table->linePosition, &table->fullWidth);
  mppdf_chrfont(device, pdfOf(block));
}

void mppdf_chrfont(DITBL* device, PdfDevice* pdf) {
  pdf->runFonts[0] = pdf->runFonts[1] = nullptr;
  if (pdf->fontCount == 0) return;
  const MpTextAttributes& t = pdf->head.text;
  // The entry is the font index times the style count plus the style; with four styles, font 2 in
  // bold would be entry 9.
  pdf->runFonts[0] = &pdf->fonts[ankFont(pdf, t.ank) * PDF_STYLES + variantOf(t.ank)];
  pdf->runFonts[1] = &pdf->fonts[kanjiFont(device, pdf, t.kanji) * PDF_STYLES + variantOf(t.kanji)];
}

void mppdf_chrwidth(DITBL*, MpDeviceHead* block, MpCharTable* table) {
  const PdfDevice* pdf = pdfOf(block);
  if (!pdf->runFonts[0] || !pdf->runFonts[1]) return;
  for (int c = 0; c < 2; ++c) {
    const PdfFontEntry& e = *pdf->runFonts[c];
    MpCharMetrics& cell = c == 0 ? table->halfWidth : table->fullWidth;
    table->fontProportional[c] = e.proportional;
    table->proportional[c] = e.proportional && !block->text.fixedPitch;
    // The font's descent and height scaled to the cell; the height goes to
    // the ascent field, the cell height stays as the sizes gave it.
    cell.descent = e.descent * cell.height / kUnits;
    cell.ascent = e.height * cell.height / kUnits;
  }
  for (DWORD i = 0; i < table->count; ++i) {
    MpCharEntry& c = table->entries[i];
    const int cls = c.fullWidth ? 1 : 0;
    const bool proportional = table->proportional[cls];
    c.width = cls == 0 ? ankWidth(*pdf->runFonts[0], proportional, c) : kanjiWidth(*pdf->runFonts[1], proportional, c);
  }
}

int mppdf_write(MpStatusContext* s, DITBL* device, MpDeviceHead* block, MpCharTable* table) {
  PdfDevice* pdf = pdfOf(block);
  if (table->lineCount == 0 || table->start >= table->count) return 0;
  // The first character decides font, attributes and cell for the whole run, so a run must not mix
  // half-width and full-width characters.
  const MpCharEntry& first = table->entries[table->start];
  const bool kanji = first.fullWidth != 0;
  const PdfFontEntry* font = pdf->runFonts[kanji ? 1 : 0];
  if (!font) {
    mpStatus(s, pdfStatus("9M", 0x4EC0));
    MP_TRACE(s, "mppdf_write", "mppdf_chrfont", 0);
    return -1;
  }
  const MpTextAttributes& t = block->text;
  const MpCharAttributes& a = kanji ? t.kanji : t.ank;
  const BYTE scaling = effectiveScaling(a, table->linePosition);

  Graf2PdfTextAttr attr{};
  attr.fontNumber = font->number;
  attr.bold = (a.attributes & MP_ATTR_BOLD) ? 1 : 0;
  attr.italic = ((a.attributes & MP_ATTR_ITALIC) || (a.switches & MP_SWITCH_SLANT)) ? 1 : 0;
  attr.mode = 1;
  attr.size = a.size / 10.0;
  attr.horizontalScale = 100.0;
  attr.lineWidth = -1.0;
  attr.colourSpace = 3;
  if (device->colours) {
    const MpColour& colour = device->colours[t.colour % MP_COLOURS];
    for (int i = 0; i < 3; ++i) attr.rgb[i] = colour.c[i] / 255.0;
  }
  double spacing = runSpacing(table, a, scaling, kanji, font->rotated, first);
  const Matrix m = runMatrix(t, a, scaling, font->rotated, &spacing);
  attr.spacing = spacing;
  attr.matrix[0] = m.a;
  attr.matrix[1] = m.b;
  attr.matrix[2] = m.c;
  attr.matrix[3] = m.d;

  // The baseline below the run's start by the class's font height.
  const MpCharMetrics& cell = kanji ? table->fullWidth : table->halfWidth;
  // Starts from the ascent that mppdf_chrwidth stored. A superscript at line position 1 adds half
  // the size, 525 for size 105; a subscript at position 0 sits on the start point itself.
  LONG o = cell.ascent;
  if ((scaling & MP_SCALE_SUPERSCRIPT) && table->linePosition == 1) o += a.size * 10 / 2;
  if ((scaling & MP_SCALE_SUBSCRIPT) && table->linePosition == 0) o = 0;
  LONG x = table->startX, y = table->baselineY;
  // The offset follows the text's own downward direction, so the rotation decides both axis and
  // sign.
  switch (t.rotation) {
    case 1:
      x += o;
      break;
    case 2:
      y -= o;
      break;
    case 3:
      x -= o;
      break;
    default:
      y += o;
      break;
  }
  double position[2];
  pdfPoint(pdf, x, y, position);

  // Fonts from 10000 get one byte per character, the low one; the others get two, high byte first.
  const bool singleByte = font->number >= kNumberedFrom;
  BYTE bytes[kStringBuffer];
  DWORD length = 0;
  const DWORD end = std::min(table->count, table->start + table->lineCount);
  // The run ends at its own count, at the end of the table or when the buffer is full, which takes
  // 2048 two-byte characters.
  for (DWORD i = table->start; i < end && length <= kStringLimit; ++i) {
    const MpCharEntry& c = table->entries[i];
    if (!singleByte) bytes[length++] = c.character[0];
    bytes[length++] = c.character[1];
  }
  const Graf2PdfString text{singleByte ? GRAF2PDF_STRING_SINGLE_BYTE : GRAF2PDF_STRING_UCS2, LONG(length), bytes};
  const int result = pdfLocked(pdf, pdf->entries.moji, &pdf->doc, static_cast<const Graf2PdfTextAttr*>(&attr),
                               static_cast<const double*>(position), &text);
  if (result != 0) {
    mpStatus(s, pdfLibraryStatus(result, 0x4EC0), result);
    MP_TRACE(s, "mppdf_write", "GRAF2PDF_moji", DWORD(result));
    return -1;
  }
  return 0;
}

namespace {
// Gives mppdf_chrwidth the int result the routine table needs. Missing run fonts leave the widths
// as they were and are reported later, by mppdf_write.
int pdfCharInfo(DITBL* device, MpDeviceHead* block, MpCharTable* table) {
  mppdf_chrwidth(device, block, table);
  return 0;
}
}  // namespace

const MpTextRoutines kPdfTextRoutines = {mppdf_chrsize, pdfCharInfo, mppdf_write, nullptr, nullptr, nullptr};
