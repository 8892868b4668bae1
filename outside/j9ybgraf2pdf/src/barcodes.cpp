// The writer library's barcodes: each symbol drawn by the barcode library
// (or the postal barcode library) onto a memory DC of the layer at 1,200
// dpi, as a printer would draw it, and its black runs traced into filled
// rectangles, so that the PDF carries the same bars as vector drawing.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "document_object.h"
#include "j9mrpbar/j9mrpbar.h"
#include "j9ybgraf2pdf/j9ybgraf2pdf.h"
#include "pagedraw/bar_canvas.h"
#include "pagedraw/pagedraw.h"
#include "q9tvbcod/q9tvbcod.h"

namespace graf2pdf {
namespace {

constexpr double kPixelsPerPoint = pagedraw::BarCanvas::kDpi / 72.0;
constexpr int kMostPixels = 1 << 26;  // a canvas of 64 megapixels at most
constexpr LONG kBarRows = 16;

enum class Drawer { kLinear, kPostal, kPostnet, kFim, kQr };

// The kind bits and how each is drawn.
struct Kind {
  DWORD bit;
  Drawer drawer;
  DWORD type;  // the barcode library's type, the FIM pattern, or the QR model
};
constexpr Kind kKinds[] = {
    {0x10, Drawer::kLinear, BCT_NW7},
    {0x2, Drawer::kLinear, BCT_EAN},
    {0x1, Drawer::kLinear, BCT_EAN},
    {0x20, Drawer::kLinear, BCT_CODE39},
    {0x200, Drawer::kLinear, BCT_INDUSTRIAL25},
    {0x100, Drawer::kLinear, BCT_ITF},
    {0x1000, Drawer::kLinear, BCT_ITF14},
    {0x2000, Drawer::kLinear, BCT_ITF16},
    {0x2000000, Drawer::kLinear, BCT_GS1_128},
    {0x10000000, Drawer::kLinear, BCT_GS1_128_AI91},
    {0x8000, Drawer::kLinear, BCT_CODE39_DI_TEXT},
    {0x10000, Drawer::kLinear, BCT_UPCA},
    {0x40000, Drawer::kLinear, BCT_UPCE},
    {0x8, Drawer::kLinear, BCT_EAN_ADDON_MAIN13},
    {0x80, Drawer::kLinear, BCT_CODE128},
    {0x1000000, Drawer::kPostal, 0},
    {0x100000, Drawer::kPostnet, 0},
    {0x8000000, Drawer::kPostnet, 0},
    {0x4000000, Drawer::kPostnet, 0},
    {0x200000, Drawer::kFim, 1},
    {0x400000, Drawer::kFim, 2},
    {0x800000, Drawer::kFim, 3},
    {0x400, Drawer::kQr, TDK_QR_MODEL1},
    {0x800, Drawer::kQr, TDK_QR_MODEL2},
};
constexpr DWORD kCode39Modules = 0x8000, kEanAddOn = 0x8;

const Kind* kindOf(DWORD bit) {
  for (const Kind& k : kKinds) {
    if (k.bit == bit) return &k;
  }
  return nullptr;
}

LONG pixels(double points) { return LONG(std::lround(points * kPixelsPerPoint)); }

using Canvas = pagedraw::BarCanvas;

// A white canvas of a size: the thread keeps its last two, as a form's
// symbols come in a few sizes, so that the same sizes are not made again.
Canvas* canvasOf(int width, int height) {
  thread_local std::unique_ptr<Canvas> kept[2];
  for (auto& c : kept) {
    if (c && c->fits(width, height)) {
      c->clear();
      return c.get();
    }
  }
  kept[1] = std::move(kept[0]);
  kept[0] = std::make_unique<Canvas>(width, height);
  if (!kept[0]->ready()) {
    kept[0].reset();
    return nullptr;
  }
  return kept[0].get();
}

// The attribute flags as the barcode library's.
BarCodeParam linearParam(const Kind& kind, const Graf2PdfBarcodeAttr& a) {
  BarCodeParam p{};
  // Bars filled with a brush, one call a bar: the pixels of the pen form
  // (the barcode library's tests compare the two), at a fraction of its
  // calls into the layer.
  p.dwFlags = BCF_BRUSH;
  if (a.flags & GRAF2PDF_BC_CHECK) p.dwFlags |= BCF_ADD_CHECK;
  if (a.flags & GRAF2PDF_BC_NO_TEXT) p.dwFlags |= BCF_NO_TEXT;
  if (kind.type == BCT_CODE39) p.dwFlags |= BCF_START_STOP;
  if (a.rotation) {
    p.dwFlags |= BCF_ANGLE;
    p.lAngle = a.rotation;
  }
  if (a.ratio > 0) {
    p.dwFlags |= BCF_RATIO;
    p.wRatio = WORD(10 << 8 | std::clamp<long>(std::lround(a.ratio * 10), 10, 255));
  }
  if (kind.bit == kCode39Modules) {
    // The Code 39 of data identifiers, as a printer draws it: the given
    // module width and gap, from the reading start.
    p.dwFlags |= BCF_NO_CENTRE | BCF_YEN_OVERLINE;
    if (a.moduleWidth > 0) {
      p.dwFlags |= BCF_MODULE_WIDTH;
      p.lModuleWidth = std::max<LONG>(1, pixels(a.moduleWidth));
    }
    if (a.secondWidth > 0) {
      p.dwFlags |= BCF_GAP;
      p.lGap = std::max<LONG>(1, pixels(a.secondWidth));
    }
    if (a.flags & GRAF2PDF_BC_TEXT_SWITCH) p.dwFlags |= BCF_QUIET_OUTSIDE;
  } else if ((kind.type == BCT_NW7 || kind.type == BCT_CODE39) && a.secondWidth > 0) {
    p.dwFlags |= BCF_MODULE_WIDTH;
    p.lModuleWidth = std::max<LONG>(1, pixels(a.secondWidth));
  }
  // ITF-14 and ITF-16 stand between bearer bars of that width in points,
  // as between a printer's of 3/16 inch.
  if (a.value40 > 0) {
    p.dwFlags |= BCF_BEARER;
    p.lQuietWidth = pixels(a.value40);
  }
  return p;
}

// The data as a NUL-terminated text.
std::string textOf(const BYTE* data, LONG length) {
  return length > 0 && data ? std::string(reinterpret_cast<const char*>(data), size_t(length)) : std::string();
}

int postalSize(const Graf2PdfBarcodeAttr& a) { return a.value64 > 0 ? int(std::lround(a.value64 * 10)) : 100; }

// Draws the symbol into the canvas's rectangle; false with the library's error.
bool drawSymbol(const Kind& kind, HDC dc, RECT* r, const std::string& data, const Graf2PdfBarcodeAttr& a,
                const Graf2PdfAddOnAttr* pair) {
  short error = 0;
  switch (kind.drawer) {
    case Drawer::kLinear: {
      if (pair) {
        MultiBarCodeParam p{};
        p.main = linearParam(kind, pair->main);
        p.addOn = linearParam(kind, pair->addOn);
        DWORD type = kind.type;
        if (kind.bit == kEanAddOn && data.size() < 14) type = BCT_EAN_ADDON_MAIN8;
        return FMultiBarCodeDraw(dc, r, type, data.c_str(), &p, &error);
      }
      BarCodeParam p = linearParam(kind, a);
      // The add-on kind without its add-on is the main symbol alone.
      const DWORD type = kind.bit == kEanAddOn ? BCT_EAN : kind.type;
      return FBarCodeDrawEx(dc, r, type, data.data(), int(data.size()), &p, &error);
    }
    case Drawer::kPostal: {
      PostBarCodeParam p{r->left,      r->top,        r->right,   r->bottom,
                         data.c_str(), postalSize(a), a.rotation, (a.flags & GRAF2PDF_BC_NO_TEXT) ? 0 : 1};
      LONG postalError = 0;
      return FDrawPostBarCode(dc, &p, &postalError);
    }
    case Drawer::kPostnet:
      return FUspBarCodeDraw(dc, r, data.c_str(), nullptr, &error);
    case Drawer::kFim:
      return FFIMDraw(dc, r, int(kind.type), nullptr, &error);
    case Drawer::kQr: {
      static const LONG kPercents[] = {7, 15, 25, 30};
      TwoDCodeParam p{};
      p.dwFlags = TDF_ECC;
      p.lEccPercent = kPercents[std::clamp(a.qrLevel, 0, 3)];
      if (a.rotation) {
        p.dwFlags |= TDF_ANGLE;
        p.lAngle = a.rotation;
      }
      const TwoDCodeSegment segment{TDM_AUTO, LONG(data.size()), data.data()};
      return F2DCodeDraw(dc, r, int(kind.type), 1, &segment, &p, &error);
    }
  }
  return false;
}

int drawBarcode(Graf2PdfDoc* doc, const double origin[2], const double end[2], DWORD bit, const BYTE* data, LONG length,
                const Graf2PdfBarcodeAttr* attributes, const Graf2PdfAddOnAttr* pair) {
  DocumentObject* object = documentOf(doc);
  const Kind* kind = kindOf(bit);
  if (!object || !origin || !end || !kind || !attributes || length < 0 || (length && !data)) return GRAF2PDF_BAD_CALL;
  if (!object->pages.pageOpen()) return GRAF2PDF_BAD_CALL;
  const double left = std::min(origin[0], end[0]), top = std::max(origin[1], end[1]);
  const LONG width = pixels(std::fabs(end[0] - origin[0])), height = pixels(std::fabs(end[1] - origin[1]));
  if (width <= 0 || height <= 0 || int64_t(width) * height > kMostPixels) return GRAF2PDF_BAD_CALL;
  // Upright bars without text or bearer bars are the same in every row:
  // they are drawn a few rows high and stretched to the symbol's height.
  const Graf2PdfBarcodeAttr& a = *attributes;
  const bool barsOnly = kind->drawer == Drawer::kLinear && !pair && (a.flags & GRAF2PDF_BC_NO_TEXT) &&
                        (a.rotation == 0 || a.rotation == 180) && a.value40 == 0;
  const LONG rows = barsOnly ? std::min(height, kBarRows) : height;
  Canvas* found = canvasOf(int(width), int(rows));
  if (!found) return GRAF2PDF_NO_MEMORY;
  Canvas& canvas = *found;
  RECT r{0, 0, width, rows};
  if (!drawSymbol(*kind, canvas.dc(), &r, textOf(data, length), a, pair)) return GRAF2PDF_BAD_CALL;
  std::vector<pagedraw::Area> areas = canvas.trace(left, top);
  const double stretch = double(height) / rows;
  for (pagedraw::Area& area : areas) {
    area.y = top - (top - area.y) * stretch;
    area.height *= stretch;
  }
  const double black[3] = {0, 0, 0};
  return object->pages.fillAreas(areas, black) ? GRAF2PDF_OK : GRAF2PDF_NO_MEMORY;
}

// The extent in pixels the library gives a symbol of a fixed size.
bool extentOf(const Kind& kind, const std::string& data, const Graf2PdfBarcodeAttr& a, LONG* width, LONG* height) {
  Canvas canvas(1, 1);
  if (!canvas.ready()) return false;
  short error = 0;
  int size[2] = {0, 0};
  switch (kind.drawer) {
    case Drawer::kPostal: {
      PostBarCodeParam p{0, 0, 0, 0, data.c_str(), postalSize(a), a.rotation, (a.flags & GRAF2PDF_BC_NO_TEXT) ? 0 : 1};
      SIZE extent{};
      LONG postalError = 0;
      if (!FGetSizePostBarCode(canvas.dc(), &p, &extent, &postalError)) return false;
      *width = extent.cx;
      *height = extent.cy;
      return true;
    }
    case Drawer::kPostnet:
      if (!FGetUspBarCodeSize(canvas.dc(), int(data.size()), size, nullptr, &error)) return false;
      break;
    case Drawer::kFim:
      if (!FGetFIMSize(canvas.dc(), size, &error)) return false;
      break;
    case Drawer::kLinear: {
      BarCodeParam p = linearParam(kind, a);
      if (!(p.dwFlags & BCF_MODULE_WIDTH)) {
        p.dwFlags |= BCF_MODULE_WIDTH;
        p.lModuleWidth = pixels(a.moduleWidth > 0 ? a.moduleWidth : 0.72);
      }
      const int length = FGetBarCodeSizeEx(canvas.dc(), kind.type, data.c_str(), int(data.size()), &p, &error);
      if (length <= 0) return false;
      *width = length;
      *height = 0;  // the caller's height stays
      return true;
    }
    default:
      return false;
  }
  const bool turned = a.rotation == 90 || a.rotation == 270;
  *width = turned ? size[1] : size[0];
  *height = turned ? size[0] : size[1];
  return true;
}

}  // namespace
}  // namespace graf2pdf

using namespace graf2pdf;

DWORD GRAF2PDF_bcdeGetFunc() {
  DWORD bits = 0;
  for (const Kind& k : kKinds) bits |= k.bit;
  return bits;
}

int GRAF2PDF_bcde(Graf2PdfDoc* doc, const double origin[2], const double end[2], DWORD kind, const BYTE* data,
                  LONG length, const Graf2PdfBarcodeAttr* attributes) {
  return drawBarcode(doc, origin, end, kind, data, length, attributes, nullptr);
}

int GRAF2PDF_mbcd(Graf2PdfDoc* doc, const double origin[2], const double end[2], DWORD kind, const BYTE* data,
                  LONG length, const Graf2PdfAddOnAttr* attributes) {
  if (!attributes) return GRAF2PDF_BAD_CALL;
  return drawBarcode(doc, origin, end, kind, data, length, &attributes->main, attributes);
}

int GRAF2PDF_bcdeQuery(Graf2PdfDoc* doc, double origin[2], double end[2], DWORD kind, const BYTE* data, LONG length,
                       const Graf2PdfBarcodeAttr* attributes) {
  const Kind* k = kindOf(kind);
  if (!documentOf(doc) || !origin || !end || !k || !attributes || length < 0 || (length && !data)) {
    return GRAF2PDF_BAD_CALL;
  }
  LONG width = 0, height = 0;
  if (!extentOf(*k, textOf(data, length), *attributes, &width, &height)) return GRAF2PDF_BAD_CALL;
  // The end is the origin plus the extent, y growing down the page; a
  // linear symbol gives its length only (its height is the caller's).
  const bool turned = attributes->rotation == 90 || attributes->rotation == 270;
  if (k->drawer == Drawer::kLinear) {
    end[0] = turned ? origin[0] : origin[0] + width / kPixelsPerPoint;
    end[1] = turned ? origin[1] + width / kPixelsPerPoint : origin[1];
  } else {
    end[0] = origin[0] + width / kPixelsPerPoint;
    end[1] = origin[1] + height / kPixelsPerPoint;
  }
  return GRAF2PDF_OK;
}
