// Font selection on the printer's drawing context: the fallback chains of
// ANK and Japanese text, the VUD special faces, the device-font search, the
// face test, the logical font in twips and the reuse of the font selected.
#include <algorithm>
#include <cstring>

#include "winprinter.h"

namespace {

// The charset value Windows calls SHIFTJIS_CHARSET; the enumeration callback prefers faces that
// carry it, and mpfcm310_slfnt can insist on it for Japanese text.
constexpr BYTE kShiftJisCharset = 128;
constexpr DWORD kFontStateDevice = MP_DEVTBL_DEVICE_FONT;
// The font table's candidatesMode holds one of these values as the mark of the last device search.
// Zero there means that no search has been made, so the Mincho and Gothic modes have to stay
// nonzero.
enum { kSearchCurrent = 0, kSearchMincho = 1, kSearchGothic = 2, kSearchType = 3 };
// Answers of the type search.
enum { kTypeOther = 0, kTypeRaster = 1, kTypeDevice = 2, kTypeTrueType = 4 };
// Texts: the VUD faces from 2000, the replaced vertical faces, class words.
constexpr unsigned kVudFaces = 2000, kVerticalGothic = 2012, kVerticalMincho = 2013, kWordMincho = 2014,
                   kWordGothicHalf = 2015, kWordGothic = 2016;
const char kOcrB[] = "OCR-B HX 10cpi";

// Does nothing without a device or its status context: mpfcm312_crfnt passes a null device when
// its block belongs to no output.
void trace(DITBL* d, const char* routine, const char* callee, DWORD code) {
  if (d && d->statusContext) MP_TRACE(d->statusContext, routine, callee, code);
}
void fail(DITBL* d, WORD detail) {
  if (d && d->statusContext) mpWinStatus(d->statusContext, "9J", detail, 0);
}

bool given(const char* face) { return face && *face; }

// A face name cut to the LOGFONT's 31 bytes.
void copyFace(char* to, const char* from) {
  // The target is cleared before the source is read, so the two must not overlap. At most 31 bytes
  // follow, which leaves the last of the 32 as the terminator.
  std::memset(to, 0, LF_FACESIZE);
  std::memcpy(to, from, strnlen(from, LF_FACESIZE - 1));
}

// The context of one enumeration with mpfcm319_fonts.
struct FontSearch {
  MpFontTable* table;
  int count;
  int mode;
  // Stays kTypeOther when the enumeration finds no face of the name.
  int answer;  // the type search's answer
};

// A null face makes GDI enumerate one font of each family; a name limits it to that family. The
// result of the call carries nothing the callers use: they read the count, the answer or the table
// of the search.
int enumerate(DEVTBL* b, const char* face, FontSearch* search) {
  DWORD error = 0;
  return ExApi_EnumFontFamilies(b->drawing, face, mpfcm319_fonts, reinterpret_cast<LPARAM>(search), &error);
}

bool startsWith(const char* text, const char* word) { return std::strncmp(text, word, std::strlen(word)) == 0; }

// The device-font candidates of one class word: exact, prefix, contained.
void fileCandidate(MpFontTable* t, const LOGFONTA* font, const char* word) {
  // A face goes into the best slot it fits and no other: one equal to the word takes slot 0
  // although it also begins with the word. The first face to reach a slot keeps it, so the
  // enumeration order decides among equals.
  const char* face = font->lfFaceName;
  int slot = -1;
  if (std::strcmp(face, word) == 0)
    slot = 0;
  else if (startsWith(face, word))
    slot = 1;
  else if (std::strstr(face, word))
    slot = 2;
  if (slot >= 0 && !t->candidates[slot].lfFaceName[0]) t->candidates[slot] = *font;
}

int typeOf(DWORD type) {
  // The type bits can be set together, so the order counts: a TrueType font that is also marked as
  // a device font answers TrueType, and faceForRequest then leaves it in place.
  if (type & TRUETYPE_FONTTYPE) return kTypeTrueType;
  if (type & DEVICE_FONTTYPE) return kTypeDevice;
  if (type & RASTER_FONTTYPE) return kTypeRaster;
  return kTypeOther;
}

bool bothLabelScales(const DEVTBL* b) { return b->head.print.widthScale && b->head.print.heightScale; }

// The face a measuring request uses: a face that cannot scale or rotate is
// replaced by the environment's Gothic or Mincho font; vertical writing
// takes the "@" form.
void faceForRequest(DITBL* d, DEVTBL* b, const char* face, MpFontRequest* r, char* out) {
  copyFace(out, face);
  // These are the cases in which the font must be stretched or turned. The label scales count only
  // when both are nonzero.
  const bool scaled = r->rotation != 0 || r->scaling != 0 || (r->magnify & 0x80) || bothLabelScales(b) ||
                      (b->textState.modeBits & 0x22);
  const bool tested = scaled || d->printMethod == 2 || d->printMethod == 3 || (d->printerOptions & 0x01);
  int replaced = 0;  // 1 Gothic, 2 Mincho
  if (tested) {
    // The callback ends the type search at the first face, so one font of the family decides. A
    // device font is replaced whenever the test is made; a raster or unknown one only when the
    // text is rotated; a TrueType one is kept.
    FontSearch search{&b->fonts->table, 0, kSearchType, kTypeOther};
    enumerate(b, face, &search);
    if (search.answer == kTypeDevice || (search.answer != kTypeTrueType && r->rotation != 0)) {
      replaced = r->fontClass == MP_FONT_CLASS_GOTHIC ? 1 : 2;
      const char* font = replaced == 1 ? ExMpEnvGetGothicFont(d->module) : ExMpEnvGetMinchoFont(d->module);
      copyFace(out, font ? font : "");
      // This flag keeps markDeviceFont from setting the device-font bit when the candidate of a
      // device search was swapped for an environment font. The callers of mpfwr358_devft therefore
      // clear it before each search.
      b->textState.faceReplaced = 1;
      b->state &= ~kFontStateDevice;
    }
  }
  if (r->vertical != 1) return;
  // A replaced face takes its vertical form from the fixed texts, so the environment's name copied
  // above is overwritten here.
  if (replaced) {
    copyFace(out, mpWinText(replaced == 1 ? kVerticalGothic : kVerticalMincho));
  } else if (out[0] != '@') {
    // The initialiser fills the rest of the array with zeros. The mark and at most 30 bytes of the
    // name take 31 bytes, so the terminator remains.
    char vertical[LF_FACESIZE] = "@";
    std::memcpy(vertical + 1, out, strnlen(out, LF_FACESIZE - 2));
    copyFace(out, vertical);
  }
}

// The average width of the face at the height, from a font made for the
// measure only.
LONG measureAverageWidth(DITBL* d, DEVTBL* b, const char* face, LONG height, const MpFontRequest* r) {
  LOGFONTA font{};
  // GDI reads a positive height as the cell height and a negative one as the character height. The
  // width stays 0, which lets the font mapper choose the face's natural width, the value wanted
  // here.
  font.lfHeight = d->winText.cellHeightSwitch == 1 ? height : -height;
  font.lfEscapement = r->vertical == 1 || r->rotation ? 0 : 900 * b->textState.pageDirection;
  font.lfOrientation = font.lfEscapement;
  copyFace(font.lfFaceName, face);
  if (d->winText.charsetSwitch) {
    // The charset is looked up in a table of its own, because the output's table describes the
    // font now selected and mpfcm311_gtfnt compares against it.
    MpFontTable probe{};
    FontSearch search{&probe, 0, kSearchCurrent, 0};
    enumerate(b, face, &search);
    if (search.count) font.lfCharSet = probe.current.lfCharSet;
  }
  DWORD error = 0;
  HFONT measuring = ExApi_CreateFontIndirect(&font, &error);
  if (!measuring) return 0;
  HGDIOBJ old = ExApi_SelectObject(b->drawing, measuring, &error);
  TEXTMETRICA m{};
  const BOOL ok = ExApi_GetTextMetrics(b->drawing, &m, &error);
  // The former font goes back first, since a font must not be deleted while it is selected in a
  // drawing context. The text metrics were already copied out.
  ExApi_SelectObject(b->drawing, old, &error);
  ExApi_DeleteObject(measuring, &error);
  return ok ? m.tmAveCharWidth : 0;
}

// The five values of a logical font the request gives on this output.
struct LogicalValues {
  LONG height, width, escapement, weight;
  BYTE italic;
};

LogicalValues logicalValues(DITBL* d, DEVTBL* b, const char* face, MpFontRequest* r) {
  // Sizes are tenths of a point, held between 3 and 300 points. Doubling gives twips: size 105 is
  // 10.5 points and makes a height of 210; size 20 is raised to 30 and makes 60.
  const LONG s = std::clamp<LONG>(r->size, 30, 3000);
  LONG h = 2 * s;
  LONG w;
  // Without the flag the width is half the height, except for OCR-B, whose 0 leaves it to the
  // font. With the flag 0 also serves until something scales the text; then a real number is
  // needed to multiply.
  if (!(r->pitchFlags & MP_FONT_WIDTH_FROM_FONT)) {
    w = r->fontClass == MP_FONT_CLASS_OCRB ? 0 : s;
  } else if (r->scaling == 0 && !bothLabelScales(b)) {
    w = 0;
  } else if (r->measure & 1) {
    // The measuring pass stores five times the width in the request and a later pass divides it
    // back, so both passes get the same width: 100 is kept as 500 and read as 100. A drawing pass
    // thus depends on an earlier measuring one.
    w = measureAverageWidth(d, b, face, h, r);
    r->measuredWidth = w * 5;
  } else {
    w = r->measuredWidth / 5;
  }
  // The explicit factors take the place of the two doubling bits, while half width and the raised
  // or lowered forms still apply on top. Size 105 with double height alone gives width 105 and
  // height 420; as a superscript alone, 52 and 105.
  if (r->magnify & 0x80) {
    w *= r->factorX;
    h *= r->factorY;
  } else {
    if (r->scaling & MP_FONT_DOUBLE_WIDTH) w *= 2;
    if (r->scaling & MP_FONT_DOUBLE_HEIGHT) h *= 2;
  }
  if (r->scaling & MP_FONT_HALF_WIDTH) w /= 2;
  if (r->scaling & (MP_FONT_SUPERSCRIPT | MP_FONT_SUBSCRIPT)) {
    w /= 2;
    h /= 2;
  }
  LogicalValues v{};
  // Escapements count tenths of a degree, hence the factor 10 for a rotation in degrees and 900
  // for each quarter turn of the page. Vertical writing takes 0 whatever the rotation.
  v.escapement = r->vertical == 1 ? 0 : r->rotation ? LONG(r->rotation) * 10 : 900 * b->textState.pageDirection;
  v.weight = (r->decoration & 0x02) ? 700 : 400;
  v.italic = r->decoration & 0x01;
  const LONG dpi = d->printer ? d->printer->resolutionY : 0;
  // A height that falls on exactly half a pixel is raised by one twip so that its rounding is no
  // longer a tie. At 600 dpi, 210 twips are 87.5 pixels (126000 leaves 720 over 1440), so 211 is
  // used. Without a printer the resolution is 0 and nothing changes.
  if ((r->pitchFlags & MP_FONT_WIDTH_FROM_FONT) && d->winText.cellHeightSwitch != 1 && (h * dpi) % 1440 == 720) ++h;
  if (bothLabelScales(b)) {
    // The label scales are percentages applied after all other steps: 210 at 50 becomes 105. The
    // floor of 1 keeps a small height from reaching 0, which GDI would take as a request for its
    // default height.
    h = std::max<LONG>(1, h * b->head.print.heightScale / 100);
    w = std::max<LONG>(1, w * b->head.print.widthScale / 100);
  }
  v.height = d->winText.cellHeightSwitch == 1 ? h : -h;
  v.width = w;
  return v;
}

bool shiftJisRequired(const DITBL* d, const MpFontRequest* r) {
  // The charset test concerns Japanese requests only and is dropped when the font check setting is
  // nonzero, or when code system 16 is used with a Unicode font.
  if (r->kind != MP_FONT_KIND_JAPANESE || d->winText.fontCheck != 0) return false;
  return !(d->outputCodeSystem == 16 && d->winText.unicodeFont == 1);
}

// One face of a chain, with the request's attributes; 0 or -1.
int tryFace(DITBL* d, DEVTBL* b, const char* face, MpFontRequest* r) {
  // A null or empty setting counts as a failed face, which lets the chains list optional settings
  // without testing them first.
  return given(face) ? mpfcm310_slfnt(d, b, face, r) : -1;
}

// The Gothic face of the request's kind, then the device fonts, then the
// environment's Gothic font.
int mpfwr351_Gothic(DITBL* d, DEVTBL* b, MpFontRequest* r);
// The Mincho faces, the device fonts, the environment's Mincho font and the
// system font.
int mpfwr352_Mincho(DITBL* d, DEVTBL* b, MpFontRequest* r);
// Before calling this, clear faceReplaced; after a success, call markDeviceFont, which reads that
// flag to tell a real device font from a replaced one.
int mpfwr358_devft(DITBL* d, DEVTBL* b, MpFontRequest* r, int mode);

void markDeviceFont(DEVTBL* b) {
  if (!b->textState.faceReplaced) b->state |= kFontStateDevice;
}

void remember(DEVTBL* b, const MpFontRequest* r) {
  // The name kept is the one the enumeration returned for the selected font. Only requests with
  // rememberFace 1 store it; mpfwr358_devft tries it first for those with 0.
  if (r->rememberFace == 1) copyFace(b->rememberedFace, b->fonts->table.current.lfFaceName);
}

int mpfwr351_Gothic(DITBL* d, DEVTBL* b, MpFontRequest* r) {
  const MpWinTextSettings& w = d->winText;
  if (tryFace(d, b, r->kind == MP_FONT_KIND_JAPANESE ? w.gothicJapanese : w.gothicAnk, r) == 0) return 0;
  // The device search for Gothic has a switch of its own besides the font check; the one for
  // Mincho needs the font check setting alone.
  if (w.fontCheck == 0 && w.gothicDeviceFont == 1) {
    b->textState.faceReplaced = 0;
    if (mpfwr358_devft(d, b, r, kSearchGothic) == 0) {
      markDeviceFont(b);
      return 0;
    }
  }
  return tryFace(d, b, ExMpEnvGetGothicFont(d->module), r);
}

int systemFont(DITBL* d, DEVTBL* b, MpFontRequest* r) {
  DWORD error = 0;
  // Only the face name of the stock font is taken, so that the system font passes through the same
  // sizing and tests as any other face. The stock object belongs to Windows and is not deleted.
  HGDIOBJ stock = ExApi_GetStockObject(SYSTEM_FONT, &error);
  if (!stock) {
    fail(d, 0x02B1);
    trace(d, "mpfwr352_Mincho", "ExApi_GetStockObject", error);
    return -1;
  }
  LOGFONTA font{};
  if (ExApi_GetObject(stock, sizeof font, &font, &error) == 0) {
    fail(d, 0x02B2);
    trace(d, "mpfwr352_Mincho", "ExApi_GetObject", error);
    return -1;
  }
  if (tryFace(d, b, font.lfFaceName, r) != 0) {
    fail(d, 0x02B0);
    trace(d, "mpfwr352_Mincho", "mpfcm310_slfnt", 0);
    return -1;
  }
  remember(b, r);
  return 0;
}

int mpfwr352_Mincho(DITBL* d, DEVTBL* b, MpFontRequest* r) {
  const MpWinTextSettings& w = d->winText;
  // A kind that is neither Japanese nor ANK has no face of its own and starts with the common
  // Mincho face.
  const char* kindFace = r->kind == MP_FONT_KIND_JAPANESE ? w.minchoJapanese
                         : r->kind == MP_FONT_KIND_ANK    ? w.minchoAnk
                                                          : nullptr;
  // A face from the settings is not remembered; only the device, environment and system fonts
  // further down are.
  if (tryFace(d, b, kindFace, r) == 0 || tryFace(d, b, w.commonMincho, r) == 0) return 0;
  if (w.fontCheck == 0) {
    b->textState.faceReplaced = 0;
    if (mpfwr358_devft(d, b, r, kSearchMincho) == 0) {
      markDeviceFont(b);
      remember(b, r);
      return 0;
    }
  }
  if (tryFace(d, b, ExMpEnvGetMinchoFont(d->module), r) == 0) {
    remember(b, r);
    return 0;
  }
  return systemFont(d, b, r);
}

int mpfwr358_devft(DITBL* d, DEVTBL* b, MpFontRequest* r, int mode) {
  if (r->rememberFace == 0 && tryFace(d, b, b->rememberedFace, r) == 0) return 0;
  MpFontTable& t = b->fonts->table;
  // The context's device fonts stay what they are while the font table
  // lives: the candidates of a mode are searched for once. A DC without
  // device fonts has none to find, and enumerating every face to learn that
  // costs a realisation of each; the trace is that of a search that found none.
  DWORD error = 0;
  if (ExApi_GetDeviceCaps(b->drawing, NUMFONTS, &error) == 0) {
    trace(d, "mpfwr358_devft", "mpfcm310_slfnt", DWORD(mode));
    return -1;
  }
  if (t.candidatesMode != mode) {
    // The slots must be emptied first because fileCandidate fills only empty ones. They hold one
    // mode at a time, so a change between Mincho and Gothic enumerates again.
    std::memset(t.candidates, 0, sizeof t.candidates);
    FontSearch search{&t, 0, mode, 0};
    enumerate(b, nullptr, &search);
    t.candidatesMode = BYTE(mode);
  }
  // The slot order is the order of preference: exact name, then prefix, then contained word. A
  // candidate that fails to select or lacks the required charset gives way to the next.
  for (const LOGFONTA& candidate : t.candidates) {
    if (!candidate.lfFaceName[0]) continue;
    t.requested = candidate;
    if (mpfcm310_slfnt(d, b, candidate.lfFaceName, r) == 0) return 0;
  }
  trace(d, "mpfwr358_devft", "mpfcm310_slfnt", DWORD(mode));
  return -1;
}

// The face of the VUD set of the selector: row by selector, column by the
// set and the "@" mark of the Japanese information.
const char* vudFace(int selector, bool setTwo, bool vertical) {
  // The texts form three rows of four. Selector 2 with the second set and vertical writing gives
  // 2000 + 4 = 2004; selector 4 with the first set and horizontal writing gives 2000 + 8 + 2 + 1 =
  // 2011, the last one.
  const int row = selector == 3 ? 0 : selector == 2 ? 1 : 2;
  return mpWinText(kVudFaces + unsigned(row * 4 + (setTwo ? 0 : 2) + (vertical ? 0 : 1)));
}

int mpfwr_CrtVudFont(DITBL* d, DEVTBL* b, const char* face, MpFontRequest* r) {
  if (mpfcm310_slfnt(d, b, face, r) == 0) return 0;
  trace(d, "mpfwr_CrtVudFont", face, 0);
  return -1;
}

int mpfwr350_VudFont(DITBL* d, DEVTBL* b, MpFontRequest* r) {
  const int selector = b->textState.selector;
  if (selector < 2 || selector > 4) {
    trace(d, "mpfwr350_VudFont", "selector", DWORD(selector));
    return -1;
  }
  const MpFaceInfo& info = b->textState.japanese;
  const bool vertical = info.atFace != 0;
  // The second set is a preference, not a demand: when its face cannot be selected, the face of
  // the other set in the same row is tried.
  if ((info.specialFace || b->head.print.dbStyle == 1) &&
      mpfwr_CrtVudFont(d, b, vudFace(selector, true, vertical), r) == 0)
    return 0;
  return mpfwr_CrtVudFont(d, b, vudFace(selector, false, vertical), r);
}

}  // namespace

ZUN_EXPORT int CALLBACK mpfcm319_fonts(const LOGFONTA* font, const TEXTMETRICA*, DWORD type, LPARAM context) {
  auto* search = reinterpret_cast<FontSearch*>(context);
  MpFontTable* t = search->table;
  switch (search->mode) {
    case kSearchCurrent:
      // The first font of the family is kept unless a later one brings the Shift-JIS charset, so a
      // family listed under several charsets ends with that one. The enumeration runs to its end
      // for this.
      if (search->count == 0) {
        t->current = *font;
      } else if (t->current.lfCharSet != kShiftJisCharset && font->lfCharSet == kShiftJisCharset) {
        t->current = *font;
      }
      ++search->count;
      return 1;
    case kSearchMincho:
    case kSearchGothic:
      if (font->lfFaceName[0] == '@' || !(type & DEVICE_FONTTYPE)) return 1;
      if (search->mode == kSearchMincho) {
        fileCandidate(t, font, mpWinText(kWordMincho));
      } else {
        // Both words share the three slots and the first entry stays. For a single face that
        // matches both words at the same rank, this call comes first and the second leaves the
        // slot alone.
        fileCandidate(t, font, mpWinText(kWordGothicHalf));
        fileCandidate(t, font, mpWinText(kWordGothic));
      }
      ++search->count;
      return 1;
    case kSearchType:
      search->answer = typeOf(type);
      ++search->count;
      // Zero stops the enumeration, so the type is that of the first font reported.
      return 0;
    default:
      return 0;
  }
}

void mpFontRequestOf(const DEVTBL* b, int kind, MpFontRequest* r) {
  const MpPrintState& p = b->head.print;
  const bool japanese = kind == MP_FONT_KIND_JAPANESE;
  *r = MpFontRequest{};
  r->kind = BYTE(kind);
  r->size = SHORT(japanese ? p.dbSize : p.sbSize);
  r->rotation = japanese ? p.dbAngle : p.sbAngle;
  r->vertical = (japanese ? p.dbRotation : p.sbRotation) ? 1 : 0;
  const BYTE enlarge = japanese ? p.dbEnlarge : p.sbEnlarge;
  const BYTE* factors = japanese ? p.dbFactors : p.sbFactors;
  r->magnify = enlarge & 0x80;
  r->factorX = factors[0];
  r->factorY = factors[1];
  const BYTE layout = japanese ? p.dbLayout : p.sbLayout;
  // Bit 0x08 of the layout is left out: 0x1F becomes 0x17.
  r->scaling = BYTE((layout & 0xF0) | (layout & 0x07));
  r->decoration = (japanese ? p.dbWeight : p.sbWeight) >= 2 ? 0x02 : 0;
  r->pitchFlags = p.spacingMarks & 0x03;
  r->pitch = japanese ? p.dbPitch : p.sbPitch;
  // The size in tenths of a point times ten is the em in 1/7200 inch: size 105 gives 1050 for a
  // Japanese character and 525 for a half-width one. The measure bits are left at zero, so a
  // caller that wants measuring sets them afterwards.
  r->nominalWidth = japanese ? LONG(p.dbSize) * 10 : LONG(p.sbSize) * 10 / 2;
}

// Answers 1 when the selected font already fits, 0 when a new one was made and -1 when the face is
// missing or could not be created. On 1 the request's metrics are not filled; mpfcm310_slfnt does
// that itself.
int mpfcm311_gtfnt(DEVTBL* b, MpFontRequest* r) {
  MpFontTable& t = b->fonts->table;
  const LOGFONTA& q = t.requested;
  LOGFONTA& c = t.current;
  if (std::strcmp(q.lfFaceName, c.lfFaceName) != 0 || !t.created) {
    // A face that is not installed leaves the current font as it is, so
    // that the next face of the chain can reuse it.
    MpFontTable found{};
    FontSearch search{&found, 0, kSearchCurrent, 0};
    enumerate(b, q.lfFaceName, &search);
    if (search.count == 0) return -1;
    c = found.current;
  } else if (q.lfHeight == c.lfHeight && q.lfWidth == c.lfWidth && q.lfEscapement == c.lfEscapement &&
             q.lfWeight == c.lfWeight && q.lfItalic == c.lfItalic) {
    // The orientation needs no comparison, as mpfcm312_crfnt sets it equal to the escapement.
    return 1;
  }
  return mpfcm312_crfnt(b, r) == 0 ? 0 : -1;
}

int mpfcm312_crfnt(DEVTBL* b, MpFontRequest* r) {
  MpFontTable& t = b->fonts->table;
  const LOGFONTA& q = t.requested;
  LOGFONTA& c = t.current;
  // Only size, angle, weight and italic come from the request. Charset, pitch and the other fields
  // stay as the enumeration reported them for this face.
  c.lfHeight = q.lfHeight;
  c.lfWidth = q.lfWidth;
  c.lfEscapement = q.lfEscapement;
  c.lfOrientation = q.lfEscapement;
  c.lfWeight = q.lfWeight;
  c.lfItalic = q.lfItalic;
  DITBL* d = b->output ? mpccm_GetDitbl(b->output) : nullptr;
  DWORD error = 0;
  HFONT font = ExApi_CreateFontIndirect(&c, &error);
  if (!font) {
    trace(d, "mpfcm312_crfnt", "ExApi_CreateFontIndirect", error);
    // An emptied record no longer matches a named face, so the next request enumerates again
    // instead of reusing a description whose font was never selected.
    std::memset(&c, 0, sizeof c);
    return -1;
  }
  HGDIOBJ old = ExApi_SelectObject(b->drawing, font, &error);
  if (!old) {
    trace(d, "mpfcm312_crfnt", "ExApi_SelectObject", error);
    ExApi_DeleteObject(font, &error);
    std::memset(&c, 0, sizeof c);
    return -1;
  }
  EXMPTBL* module = d ? d->module : nullptr;
  if (module && b->textState.selector <= 1) ExApi_SetDefAnkCharWidth(module, b->drawing);
  ExApi_GetTextMetrics(b->drawing, &r->metrics, &error);
  if (module) ExApi_SetTextMetricEx(module, &r->metrics, 0);
  // The first font displaced is the one the drawing context came with. It is saved once, for
  // mpfcm_FontReset to put back; later displaced fonts are this table's own.
  if (!t.ownSaved) {
    t.ownFont = static_cast<HFONT>(old);
    t.ownSaved = 1;
  }
  // The previous font is deleted only now, when the new one has taken its place in the drawing
  // context.
  if (t.created) ExApi_DeleteObject(t.created, &error);
  t.created = font;
  return 0;
}

int mpfcm310_slfnt(DITBL* d, DEVTBL* b, const char* face, MpFontRequest* r) {
  if (!given(face)) return -1;
  char chosen[LF_FACESIZE];
  // A measuring request chooses the face and stores it in the request on success. A later drawing
  // request uses that stored face whatever the chain offers, so the text is drawn in the face it
  // was measured with.
  if (r->measure & 1)
    faceForRequest(d, b, face, r, chosen);
  else
    copyFace(chosen, r->face[0] ? r->face : face);
  if (!chosen[0]) return -1;
  const LogicalValues v = logicalValues(d, b, chosen, r);
  LOGFONTA& q = b->fonts->table.requested;
  q.lfHeight = v.height;
  q.lfWidth = v.width;
  q.lfEscapement = v.escapement;
  q.lfOrientation = v.escapement;
  q.lfWeight = v.weight;
  q.lfItalic = v.italic;
  copyFace(q.lfFaceName, chosen);
  const int reused = mpfcm311_gtfnt(b, r);
  if (reused < 0) return -1;
  if (reused == 1) {
    DWORD error = 0;
    ExApi_GetTextMetrics(b->drawing, &r->metrics, &error);
  }
  // The refused font remains selected until another face replaces it, but its name is not stored
  // in the request, so the caller's chain goes on with its next face.
  if (shiftJisRequired(d, r) && r->metrics.tmCharSet != kShiftJisCharset) return -1;
  copyFace(r->face, chosen);
  const MpLogFontSelection logged{
      r->size,    r->rotation, r->decoration, r->scaling, b->head.print.widthScale, b->head.print.heightScale,
      q.lfHeight, q.lfWidth,   q.lfFaceName,  b->drawing};
  MpLogTrc_FontFile(d->statusContext, logged);
  return 0;
}

int mpfwr355_slakft(DITBL* d, DEVTBL* b, MpCharTable*, MpFontRequest* r) {
  const MpWinTextSettings& w = d->winText;
  const char* face = b->head.print.sbFace;
  r->fontClass = MP_FONT_CLASS_ORDINARY;
  if (tryFace(d, b, face, r) == 0) return 0;
  const WORD typeface = b->head.print.sbStyle;
  if (typeface == 1) {
    r->fontClass = MP_FONT_CLASS_OCRB;
    // A label that names no face gets OCR-B at 12 points; one whose named face failed keeps its
    // own size.
    if (!given(face)) r->size = 120;
    if (tryFace(d, b, kOcrB, r) == 0) return 0;
  } else if (typeface == 3) {
    r->fontClass = MP_FONT_CLASS_GOTHIC;
    if (mpfwr351_Gothic(d, b, r) == 0) return 0;
  }
  // The class is set back because it governs the width and the replacement face of the fallbacks
  // that follow.
  r->fontClass = MP_FONT_CLASS_ORDINARY;
  if (tryFace(d, b, w.ankDefault, r) == 0 || mpfwr352_Mincho(d, b, r) == 0) return 0;
  trace(d, "mpfwr355_slakft", "mpfwr352_Mincho", 0);
  return -1;
}

int mpfwr356_sljpft(DITBL* d, DEVTBL* b, MpCharTable*, MpFontRequest* r) {
  const MpWinTextSettings& w = d->winText;
  r->fontClass = MP_FONT_CLASS_ORDINARY;
  if (b->textState.selector > 1) {
    if (mpfwr350_VudFont(d, b, r) == 0) return 0;
    // Only selector 3 goes on to the ordinary Japanese chain when its special face is missing; any
    // other selector above 1 ends with a status.
    if (b->textState.selector != 3) {
      fail(d, 0x02B5);
      trace(d, "mpfwr356_sljpft", "mpfwr350_VudFont", b->textState.selector);
      return -1;
    }
  }
  if (tryFace(d, b, b->head.print.dbFace, r) == 0) return 0;
  if (b->head.print.dbStyle == 1) {
    r->fontClass = MP_FONT_CLASS_GOTHIC;
    if (mpfwr351_Gothic(d, b, r) == 0) return 0;
  }
  r->fontClass = MP_FONT_CLASS_ORDINARY;
  if (tryFace(d, b, w.japaneseDefault, r) == 0 || mpfwr352_Mincho(d, b, r) == 0) return 0;
  trace(d, "mpfwr356_sljpft", "mpfwr352_Mincho", 0);
  return -1;
}

int mpfwr357_defft(DITBL* d, DEVTBL* b) {
  MpFontRequest r{};
  // The default font is 10.5 points. It is measured, so its face is tested, and remembered, so
  // later device searches can begin with it.
  r.size = 105;
  r.factorX = r.factorY = 1;
  r.measure = 1;
  r.rememberFace = 1;
  if (mpfwr352_Mincho(d, b, &r) == 0) return 0;
  trace(d, "mpfwr357_defft", "mpfwr352_Mincho", 0);
  return -1;
}

int mpfcm_FontReset(DEVTBL* b, MpFontTable* t) {
  DWORD error = 0;
  if (t->created) {
    // The context's own font must be back before the created one is deleted. Clearing the search
    // mode below makes the next device search enumerate afresh, as the drawing context may then
    // have other fonts.
    if (t->ownSaved && b->drawing) ExApi_SelectObject(b->drawing, t->ownFont, &error);
    ExApi_DeleteObject(t->created, &error);
    t->created = nullptr;
  }
  t->ownSaved = 0;
  t->ownFont = nullptr;
  std::memset(&t->requested, 0, sizeof t->requested);
  std::memset(&t->current, 0, sizeof t->current);
  t->candidatesMode = 0;
  return 0;
}
