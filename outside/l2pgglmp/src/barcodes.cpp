// Barcodes on the page: each symbol drawn by the barcode library (or the
// postal barcode library) onto a memory DC of the layer at 1,200 dpi, as a
// printer would draw it, and its black runs traced into filled
// rectangles, so that the stream carries the bars as vector drawing.
#include "barcodes.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "j9mrpbar/j9mrpbar.h"
#include "pagedraw/bar_canvas.h"
#include "q9tvbcod/q9tvbcod.h"
#include "w32base/w32base.h"

namespace l2pg {
namespace {

constexpr double kPixelsPerDot = pagedraw::BarCanvas::kDpi / 1440.0;  // the library's dots are 1/1440 inch
constexpr LONG kMostPixels = 1 << 26;
constexpr LONG kBearerDots = 270;  // 3/16 inch

enum class Drawer { kLinear, kPostal, kPostnet, kFim };

struct LinearKind {
  LONG kind;
  Drawer drawer;
  DWORD type;  // the barcode library's type, or the FIM pattern
};
// The library kinds of mlocbb.
constexpr LinearKind kKinds[] = {
    {0, Drawer::kLinear, BCT_NW7},
    {1, Drawer::kLinear, BCT_EAN},
    {2, Drawer::kLinear, BCT_EAN},
    {3, Drawer::kLinear, BCT_CODE39},
    {4, Drawer::kLinear, BCT_INDUSTRIAL25},
    {5, Drawer::kLinear, BCT_ITF},
    {6, Drawer::kLinear, BCT_ITF14},
    {7, Drawer::kLinear, BCT_ITF16},
    {9, Drawer::kLinear, BCT_UPCA},
    {10, Drawer::kLinear, BCT_UPCE},
    {12, Drawer::kLinear, BCT_EAN},
    {13, Drawer::kLinear, BCT_CODE128},
    {14, Drawer::kPostal, 0},
    {15, Drawer::kLinear, BCT_GS1_128},
    {16, Drawer::kPostnet, 0},
    {17, Drawer::kPostnet, 0},
    {18, Drawer::kPostnet, 0},
    {19, Drawer::kFim, 1},
    {20, Drawer::kFim, 2},
    {21, Drawer::kFim, 3},
    {22, Drawer::kLinear, BCT_GS1_128_AI91},
    {23, Drawer::kLinear, BCT_CODE39_DI_TEXT},
};
constexpr LONG kModuleSized = 23;
// The data barcode types of mlocmwb (kinds 0 to 5).
constexpr DWORD kDataTypes[] = {BCT_NW7, BCT_EAN, BCT_EAN, BCT_CODE39, BCT_INDUSTRIAL25, BCT_ITF};

const LinearKind* kindOf(LONG kind) {
  for (const LinearKind& k : kKinds)
    if (k.kind == kind) return &k;
  return nullptr;
}

using Canvas = pagedraw::BarCanvas;

LONG pixels(LONG dots) { return LONG(dots * kPixelsPerDot + 0.5); }

// The angle of a geometry's direction (the bars' reading direction).
LONG angleOf(LONG dx, LONG dy) {
  if (dx == 0 && dy == -1) return 270;
  if (dx == -1 && dy == 0) return 180;
  if (dx == 0 && dy == 1) return 90;
  return 0;
}

// Whether the symbol gets its check character, as a printer draws it:
// Code 128, GS1-128, EAN/JAN, UPC, ITF-14 and ITF-16 always carry one (a
// 12-digit EAN-13 gets its 13th digit); Code 39, ITF and Industrial 2 of
// 5 unless word 1 (no check character) is set; NW-7 and the Code 39 of
// data identifiers have none. The check switch (word 16) adds it to any
// symbol that has one.
bool addsCheck(DWORD type, const WORD* words) {
  switch (type) {
    case BCT_CODE128:
    case BCT_GS1_128:
    case BCT_GS1_128_AI91:
    case BCT_EAN:
    case BCT_UPCA:
    case BCT_UPCE:
    case BCT_ITF14:
    case BCT_ITF16:
      return true;
    case BCT_CODE39:
    case BCT_ITF:
    case BCT_INDUSTRIAL25:
      return words[15] || !words[0];
    default:
      return words[15] != 0;
  }
}

BarCodeParam linearParam(DWORD type, const WORD* words, LONG angle) {
  BarCodeParam p{};
  if (words[1]) p.dwFlags |= BCF_NO_TEXT;
  if (addsCheck(type, words)) p.dwFlags |= BCF_ADD_CHECK;
  if (type == BCT_CODE39) p.dwFlags |= BCF_START_STOP;
  // ITF-14 and ITF-16 stand between bearer bars of 3/16 inch, as on a
  // printer, unless word 4 (no extra quiet zone) is set.
  if ((type == BCT_ITF14 || type == BCT_ITF16) && !words[3]) {
    p.dwFlags |= BCF_BEARER;
    p.lQuietWidth = pixels(kBearerDots);
  }
  if (angle) {
    p.dwFlags |= BCF_ANGLE;
    p.lAngle = angle;
  }
  if (words[13] && (words[14] >> 8) && (words[14] & 0xFF)) {
    p.dwFlags |= BCF_RATIO;
    p.wRatio = words[14];
  }
  if (words[11] && words[12]) {
    p.dwFlags |= BCF_MODULE_WIDTH;
    p.lModuleWidth = std::max<LONG>(1, pixels(words[12]));
  }
  return p;
}

// Pixels of a size in micrometres, as a printer rounds them: a width
// that measures back below 125 or above 250 micrometres gets one pixel
// more or less.
LONG micrometrePixels(WORD micrometres) {
  constexpr LONG dpi = Canvas::kDpi;
  LONG units = LONG(micrometres) * dpi / 25400;
  const LONG back = (dpi / 2 + units * 25400) / dpi;
  if (back < 125) ++units;
  if (back > 250) --units;
  return units;
}

// Kind 23, the Code 39 of data identifiers with its own module sizes, as
// a printer draws it: the module width and the gap of words 21 and 22 in
// micrometres, the ratio of word 15, the symbol from the reading start,
// its quiet zones outside the box when word 16 says so.
BarCodeParam moduleSizedParam(const WORD* words, LONG angle) {
  BarCodeParam p{};
  p.dwFlags = BCF_MODULE_WIDTH | BCF_GAP | BCF_RATIO | BCF_NO_CENTRE | BCF_YEN_OVERLINE;
  p.lModuleWidth = micrometrePixels(words[20]);
  p.lGap = micrometrePixels(words[21]);
  p.wRatio = words[14];
  if (words[1]) p.dwFlags |= BCF_NO_TEXT;
  if (words[15]) p.dwFlags |= BCF_QUIET_OUTSIDE;
  if (angle) {
    p.dwFlags |= BCF_ANGLE;
    p.lAngle = angle;
  }
  return p;
}

// Draws into a canvas of the box and fills the traced bars.
template <class Draw>
LONG traced(Stream* s, LONG x, LONG y, LONG width, LONG height, LONG refused, Draw draw) {
  if (!s->pageOpen) return QK_ERROR_SEQUENCE;
  const LONG w = pixels(width), h = pixels(height);
  if (w <= 0 || h <= 0 || int64_t(w) * h > kMostPixels) return QK_ERROR_BAD_CALL;
  Canvas canvas(w, h);
  if (!canvas.ready()) return QK_ERROR_NO_MEMORY;
  RECT r{0, 0, w, h};
  if (!draw(canvas.dc(), &r)) return refused;
  const std::vector<pagedraw::Area> areas = canvas.trace(s->drawX(x), s->drawY(y));
  const double black[3] = {0, 0, 0};
  return s->document->fillAreas(areas, black) ? 0 : QK_ERROR_NO_MEMORY;
}

// Symbols with an add-on: UPC-A (kind 9), UPC-E (10) and EAN (12) take two
// or five digits (attribute word 7), ITF-14 and ITF-16 (6, 7) a six-digit
// ITF whose check digit is added to the five given (word 6). The data holds
// both; the barcode library splits them.
bool hasAddOn(LONG kind, const WORD* words) {
  if (kind == 6 || kind == 7) return words[5] != 0;
  if (kind == 9 || kind == 10 || kind == 12) return words[6] != 0;
  return false;
}
bool drawWithAddOn(HDC dc, RECT* r, LONG kind, DWORD type, const std::string& text, const BarCodeParam& p) {
  MultiBarCodeParam pair{};
  pair.main = p;
  pair.addOn = p;
  if (kind == 6 || kind == 7) {
    pair.addOn.dwFlags |= BCF_ADD_CHECK;
  } else {
    pair.addOn.dwFlags &= ~BCF_ADD_CHECK;
  }
  // EAN main symbols of 12 or 13 digits are EAN-13, shorter ones EAN-8.
  if (kind == 12) type = text.size() < 14 ? BCT_EAN_ADDON_MAIN8 : BCT_EAN_ADDON_MAIN13;
  short error = 0;
  return bool(FMultiBarCodeDraw(dc, r, type, text.c_str(), &pair, &error));
}

std::string dataOf(const BYTE* block, size_t skip) {
  DWORD n = 0;
  std::memcpy(&n, block + skip - 4, 4);
  return std::string(reinterpret_cast<const char*>(block + skip), std::min<DWORD>(n, 4096));
}

// POSTNET and FIM marks have sizes fixed in inches: their box is the
// mark's own extent in dots, as a printer places them at the position,
// and a field narrower than the mark (nine or eleven POSTNET digits are
// 2.5 and 3 inches long) no longer refuses it. False when the library
// refuses the digit count.
bool markExtent(Drawer drawer, const std::string& digits, LONG* width, LONG* height) {
  Canvas measure(1, 1);
  if (!measure.ready()) return false;
  int size[2] = {};
  short error = 0;
  const bool measured = drawer == Drawer::kFim
                            ? FGetFIMSize(measure.dc(), size, &error)
                            : FGetUspBarCodeSize(measure.dc(), int(digits.size()), size, nullptr, &error);
  if (!measured) return false;
  *width = LONG(size[0] / kPixelsPerDot) + 1;
  *height = LONG(size[1] / kPixelsPerDot) + 1;
  return true;
}

// Kind 23's symbol is as long as its module sizes make it, as a printer
// measures it before drawing: its box takes that length along the
// reading direction. False when the library refuses the data.
bool moduleSizedExtent(const std::string& text, const BarCodeParam& p, LONG angle, LONG* width, LONG* height) {
  Canvas measure(1, 1);
  if (!measure.ready()) return false;
  BarCodeParam measured = p;
  short error = 0;
  const int length =
      FGetBarCodeSizeEx(measure.dc(), BCT_CODE39_DI_TEXT, text.c_str(), int(text.size()), &measured, &error);
  if (length <= 0) return false;
  (angle == 90 || angle == 270 ? *height : *width) = LONG(length / kPixelsPerDot) + 1;
  return true;
}

}  // namespace

LONG drawBarcode(Stream* s, const QkBarGeometry& g, LONG kind, const BYTE* data, const WORD* words) {
  const LinearKind* k = kindOf(kind);
  if (!k) return QK_ERROR_BAD_CALL;
  const std::string text = dataOf(data, 4);
  const LONG angle = angleOf(g.directionX, g.directionY);
  LONG width = g.width, height = g.height;
  if ((k->drawer == Drawer::kPostnet || k->drawer == Drawer::kFim) && !markExtent(k->drawer, text, &width, &height))
    return QK_ERROR_BARCODE_DATA;
  if (kind == kModuleSized && !moduleSizedExtent(text, moduleSizedParam(words, angle), angle, &width, &height))
    return QK_ERROR_BARCODE_DATA;
  return traced(s, g.x, g.y, width, height, QK_ERROR_BARCODE_DATA, [&](HDC dc, RECT* r) {
    short error = 0;
    switch (k->drawer) {
      case Drawer::kLinear: {
        BarCodeParam p = kind == kModuleSized ? moduleSizedParam(words, angle) : linearParam(k->type, words, angle);
        if (hasAddOn(kind, words)) return drawWithAddOn(dc, r, kind, k->type, text, p);
        return bool(FBarCodeDrawEx(dc, r, k->type, text.data(), int(text.size()), &p, &error));
      }
      case Drawer::kPostal: {
        PostBarCodeParam p{r->left, r->top, r->right, r->bottom, text.c_str(), 100, angle, words[1] ? 0 : 1};
        LONG postalError = 0;
        return bool(FDrawPostBarCode(dc, &p, &postalError));
      }
      case Drawer::kPostnet:
        return bool(FUspBarCodeDraw(dc, r, text.c_str(), nullptr, &error));
      case Drawer::kFim:
        return bool(FFIMDraw(dc, r, int(k->type), nullptr, &error));
    }
    return false;
  });
}

LONG drawDataBarcode(Stream* s, const QkBoxGeometry& g, LONG kind, const BYTE* data, const WORD* words) {
  if (kind < 0 || kind > 5) return QK_ERROR_BAD_CALL;
  const DWORD type = kDataTypes[kind];
  const std::string text = dataOf(data, 4);
  if (text.size() > QK_DATA_BAR_MAX) return QK_ERROR_BAD_CALL;
  // The geometry gives the module width and the bar height; the symbol's
  // length is the library's.
  WORD linear[QK_BAR_WORDS] = {};
  linear[1] = words[1];
  linear[15] = words[8];
  linear[13] = words[6], linear[14] = words[7];
  BarCodeParam p = linearParam(type, linear, 0);
  if (g.width > 0) {
    p.dwFlags |= BCF_MODULE_WIDTH;
    p.lModuleWidth = std::max<LONG>(1, pixels(g.width));
  }
  Canvas measure(1, 1);
  if (!measure.ready()) return QK_ERROR_NO_MEMORY;
  short error = 0;
  BarCodeParam measured = p;
  if (!(measured.dwFlags & BCF_MODULE_WIDTH)) {
    measured.dwFlags |= BCF_MODULE_WIDTH;
    measured.lModuleWidth = pixels(14);  // 0.25 mm
  }
  const int length = FGetBarCodeSizeEx(measure.dc(), type, text.c_str(), int(text.size()), &measured, &error);
  if (length <= 0) return QK_ERROR_BARCODE_DATA;
  const LONG width = LONG(length / kPixelsPerDot + 1), height = g.height > 0 ? g.height : 567;  // 10 mm
  return traced(s, g.x, g.y, width, height, QK_ERROR_BARCODE_DATA, [&](HDC dc, RECT* r) {
    short drawError = 0;
    return bool(FBarCodeDrawEx(dc, r, type, text.data(), int(text.size()), &measured, &drawError));
  });
}

LONG draw2dCode(Stream* s, const QkBoxGeometry& g, LONG kind, LONG count, const BYTE* data, const WORD* words) {
  if ((kind != 1 && kind != 2) || count != 1) return QK_ERROR_BAD_CALL;
  const std::string text = dataOf(data, 8);
  return traced(s, g.x, g.y, g.width, g.height, QK_ERROR_2D_DATA, [&](HDC dc, RECT* r) {
    TwoDCodeParam p{};
    p.dwFlags = TDF_ECC;
    p.lEccPercent = words[10] ? words[10] : 15;
    if (words[13]) {
      p.dwFlags |= TDF_ANGLE;
      p.lAngle = words[13];
    }
    const TwoDCodeSegment segment{TDM_AUTO, LONG(text.size()), text.data()};
    short error = 0;
    return bool(F2DCodeDraw(dc, r, int(kind == 1 ? TDK_QR_MODEL1 : TDK_QR_MODEL2), 1, &segment, &p, &error));
  });
}

}  // namespace l2pg
