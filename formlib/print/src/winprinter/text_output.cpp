// Text output on the printer: one run of the character control table drawn
// with the run's font, colour and alignment at the reference point of its
// rotation and page direction, with one extended text-out call whose
// advances carry the run's pitch or measured widths.
#include <algorithm>
#include <cstring>

#include "winprinter.h"

namespace {

constexpr int kSingleByte = 2, kDoubleByte = 1;
constexpr UINT kTopLeft = 0, kBottom = 8, kTopRight = 2, kBottomRight = 10;

DEVTBL* devtblOf(MpDeviceHead* block) { return reinterpret_cast<DEVTBL*>(block); }

int textFailure(MpStatusContext* s, const char* routine, const char* code, WORD detail, DWORD error) {
  mpWinStatus(s, code, detail, error);
  MP_TRACE(s, routine, "ExApi_ExtTextOutEx", error);
  return -1;
}

// The run as the back-end draws it.
struct Run {
  const BYTE* text;
  DWORD length;  // bytes
  DWORD count;   // characters
};

// The extents of the run's characters in 1/100 point.
void runExtents(const MpCharTable* t, LONG* extents) {
  for (DWORD i = 0; i < t->lineCount; ++i) {
    const MpCharEntry& e = t->entries[t->start + i];
    extents[i] = e.advance ? e.advance : e.width;
  }
}

// The reference point and alignment of the run (device units = twips).
POINT mpfwr_TextPosition(DITBL* d, DEVTBL* b, const MpCharTable* t, LONG h, const MpFontRequest& r) {
  LONG x = t->startX, y = t->baselineY;
  const bool top = d->winText.topAlign == 1;
  UINT align = kBottom;
  if (r.vertical == 1) {
    if (top)
      align = kTopLeft;
    else
      y += h;
  } else if (r.rotation == 90) {
    y += h;
    align = kTopLeft;
  } else if (r.rotation == 180) {
    if (top) {
      align = kBottomRight;
    } else {
      y += h;
      align = kTopRight;
    }
  } else if (r.rotation == 270) {
    align = kBottom;
  } else if (top) {
    align = kTopLeft;
  } else {
    switch (b->textState.pageDirection) {
      case 1:
        x += h;
        break;
      case 2:
        y -= h;
        break;
      case 3:
        x -= h;
        break;
      default:
        y += h;
        break;
    }
  }
  DWORD error = 0;
  ExApi_SetTextAlignEx(d->module, b->drawing, align, &error);
  return {x, y};
}

void metricsOf(DITBL* d, DEVTBL* b, int slot, MpFontRequest* r) {
  if (const TEXTMETRICA* kept = ExApi_GetTextMetricEx(d->module, slot)) {
    r->metrics = *kept;
    return;
  }
  DWORD error = 0;
  ExApi_GetTextMetrics(b->drawing, &r->metrics, &error);
}

// The measured width and face of the kind's information; a request without
// them (the field was not measured) measures afresh.
void fromInfo(MpFontRequest* r, const MpFaceInfo& info) {
  if (!info.face[0]) {
    r->measure = 1;
    return;
  }
  r->measure = 0;
  r->measuredWidth = info.averageWidth;
  std::memcpy(r->face, info.face, sizeof r->face);
}

// The width array of a run of at least two characters, or none.
const INT* advancesOf(DEVTBL* b, const MpCharTable* t, DWORD count) {
  if (count < 2 || count > MP_WIN_WIDTHS) return nullptr;
  LONG extents[MP_WIN_WIDTHS];
  runExtents(t, extents);
  mpfwr_PitchArray(extents, count, b->textState.widths);
  return b->textState.widths;
}

void logText(DITBL* d, POINT at, const Run& run) {
  MpLogTrc_FontText(d->statusContext, at.x / 5, at.y / 5, reinterpret_cast<LPCSTR>(run.text), run.length);
}

// The run at its reference point with its advances, after its font was
// selected; a failure gives the kind's status ("53" single-byte, "52"
// double-byte) with the detail of the advances used.
int drawRun(MpStatusContext* s, DITBL* d, DEVTBL* b, const MpCharTable* t, const Run& run, const MpFontRequest& r,
            bool doubleByte) {
  const POINT at = mpfwr_TextPosition(d, b, t, doubleByte ? t->fullWidth.height : t->halfWidth.height, r);
  logText(d, at, run);
  const bool pitch = t->entries[t->start].advance != 0;
  const INT* advances = advancesOf(b, t, run.count);
  DWORD error = 0;
  if (ExApi_ExtTextOutEx(d->module, b->drawing, at.x / 5, at.y / 5, 0, nullptr, reinterpret_cast<LPCSTR>(run.text),
                         int(run.length), advances, doubleByte ? kDoubleByte : kSingleByte, &error))
    return 0;
  const WORD detail = advances ? (pitch || !doubleByte ? 0x02B0 : 0x02B3) : pitch ? 0x02B1 : 0x02B2;
  return textFailure(s, doubleByte ? "mpfwr_Jpn" : "mpfwr_Ank", doubleByte ? "52" : "53", detail, error);
}

int mpfwr_Ank(MpStatusContext* s, DITBL* d, DEVTBL* b, MpCharTable* t, const Run& run) {
  MpFontRequest r;
  mpFontRequestOf(b, MP_FONT_KIND_ANK, &r);
  fromInfo(&r, b->textState.ank);
  metricsOf(d, b, 1, &r);
  if (mpfwr355_slakft(d, b, t, &r) != 0) {
    MP_TRACE(s, "mpfwr_Ank", "mpfwr355_slakft", 0);
    return -1;
  }
  return drawRun(s, d, b, t, run, r, false);
}

int mpfwr_Jpn(MpStatusContext* s, DITBL* d, DEVTBL* b, MpCharTable* t, const Run& run) {
  MpWinText& w = b->textState;
  MpFontRequest r;
  mpFontRequestOf(b, MP_FONT_KIND_JAPANESE, &r);
  if (w.mixedSelectors || w.selector != 1)
    r.measure = 1;
  else
    fromInfo(&r, w.japanese);
  metricsOf(d, b, 2, &r);
  if (mpfwr356_sljpft(d, b, t, &r) != 0) {
    MP_TRACE(s, "mpfwr_Jpn", "mpfwr356_sljpft", 0);
    return -1;
  }
  return drawRun(s, d, b, t, run, r, true);
}

// External characters: their two code bytes drawn with the font of the
// first one's selector.
int mpfwr_ExSjis(MpStatusContext* s, DITBL* d, DEVTBL* b, MpCharTable* t, const Run& run) {
  MpWinText& w = b->textState;
  const DWORD count = (run.length + 3) / 4;
  if (count == 0) return 0;
  w.selector = run.text[1];
  for (DWORD k = 0; k < count; ++k) {
    w.externalText[2 * k] = k * 4 + 2 < run.length ? run.text[k * 4 + 2] : 0;
    w.externalText[2 * k + 1] = k * 4 + 3 < run.length ? run.text[k * 4 + 3] : 0;
  }
  w.externalText[2 * count] = w.externalText[2 * count + 1] = 0;
  const Run codes{w.externalText, 2 * count, count};
  if (mpfwr_Jpn(s, d, b, t, codes) != 0) {
    MP_TRACE(s, "mpfwr_ExSjis", "mpfwr_Jpn", 0);
    return -1;
  }
  return 0;
}

// The run's bytes into the text buffer, closed by two zero bytes; on
// Unicode outputs one UCS-2 unit a cell.
Run mpfwr_CollectRun(DITBL* d, DEVTBL* b, const MpCharTable* t) {
  BYTE* text = b->textState.text;
  DWORD n = 0;
  const DWORD end = std::min(t->count, t->start + t->lineCount);
  const bool wide = mpWideText(d);
  for (DWORD i = t->start; i < end; ++i) {
    const MpCharEntry& e = t->entries[i];
    const DWORD size = wide ? 2 : e.length;
    if (n + size + 2 > MP_TEXT_AREA) break;
    if (wide) {
      const WCHAR unit = mpWideUnit(d, e);
      text[n] = BYTE(unit & 0xFF);
      text[n + 1] = BYTE(unit >> 8);
    } else {
      std::memcpy(text + n, e.character, e.length);
    }
    n += size;
  }
  text[n] = text[n + 1] = 0;
  return {text, n, end > t->start ? end - t->start : 0};
}

bool cancelled(const DEVTBL* b) { return b->cancelRequest || (b->state & MP_DEVTBL_ABORTED); }

}  // namespace

void mpfwr_PitchArray(const LONG* extents, DWORD count, INT* out) {
  LONG carry = 0;
  for (DWORD i = 0; i < count; ++i) {
    const LONG e = std::max<LONG>(0, extents[i]);
    out[i] = INT(e / 5);
    carry += e % 5;
    if (carry >= 5) {
      ++out[i];
      carry -= 5;
    }
  }
  out[count] = 0;
}

int mpfwr_CharWrite(MpStatusContext* s, DITBL* d, MpDeviceHead* block, MpCharTable* t) {
  DEVTBL* b = devtblOf(block);
  if (t->lineCount == 0 || t->start >= t->count) return 0;
  if (!mpTextBuffers(b)) {
    mpWinStatus(s, "21", 0x02B0, 0);
    MP_TRACE(s, "mpfwr_CharWrite", "ExMpMemSpget", 0);
    return -1;
  }
  const Run run = mpfwr_CollectRun(d, b, t);
  if (cancelled(b)) {
    mpWinStatus(s, "92", 0x12B0, 0);
    MP_TRACE(s, "mpfwr_CharWrite", "cancel", 0);
    return -1;
  }
  if (b->drawingDone) {
    ExApi_ResetWin32Api(d->module);
    b->drawingDone = 0;
  }
  DWORD error = 0;
  if (d->colours) {
    const MpColour& c = d->colours[b->head.print.colour % MP_COLOURS];
    ExApi_SetTextColorEx(d->module, b->drawing, RGB(c.c[0], c.c[1], c.c[2]), &error);
  }
  b->textState.selector = 1;
  b->textState.pageDirection = BYTE(b->head.print.textRotation & 3);
  const MpCharEntry& first = t->entries[t->start];
  int r = 0;
  const bool external = first.length == 4 && !mpUnicodeEscape(first);
  if (!first.fullWidth) {
    r = mpfwr_Ank(s, d, b, t, run);
  } else if (external && !mpWideText(d)) {
    r = mpfwr_ExSjis(s, d, b, t, run);
  } else {
    // The units of a Unicode output's external characters are already
    // their code; the run takes the font of their selector.
    if (external) b->textState.selector = first.character[1];
    r = mpfwr_Jpn(s, d, b, t, run);
  }
  b->textState.selector = 1;
  if (r != 0) {
    MP_TRACE(s, "mpfwr_CharWrite", first.fullWidth ? "mpfwr_Jpn" : "mpfwr_Ank", 0);
    return -1;
  }
  return 0;
}

const MpTextRoutines kMpWinTextRoutines = {mpfchr_charsize, mpfchr_charinfo, mpfwr_CharWrite,
                                           mpfchr_wrchk,    mpfchr_chkline,  mpfchr_GetGlyphFile};
