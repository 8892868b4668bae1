// The writer library's images: files read by pagedraw (TIFF files through
// the bitmap converter), placed in their rectangle at the resolution
// GRAF2PDF_ddxy gave, the transparent colours of GRAF2PDF_fimm masked.
#include <algorithm>
#include <cmath>
#include <string>

#include "document_object.h"
#include "j9ybgraf2pdf/j9ybgraf2pdf.h"
#include "pagedraw/pagedraw.h"
#include "settings.h"
#include "w32base/w32base.h"

namespace graf2pdf {
namespace {

// Draws a picture file on the open page of a document. Both drawing entries run through
// placeImage, which reads the file, converts a TIFF, masks a colour range if one was given, and
// turns pixels into points by a resolution. It then lets placement work out where the picture goes
// and which part shows, and hands both areas to the page. The resolution lives in the document
// object, so a value set once holds for later images until it is set again.
constexpr double kDefaultDpi = 72;
constexpr DWORD kMostFileBytes = 1u << 30;

// Where the picture goes and what of it shows, by the option flags.
void placement(const pagedraw::Area& r, double w, double h, LONG freeAspect, LONG stretch, LONG centre,
               pagedraw::Area* place, pagedraw::Area* clip) {
  *place = r;
  *clip = r;
  // Stretching overrides the other two flags: place and clip stay the whole rectangle and the
  // picture loses its aspect.
  if (stretch) return;
  const double top = r.y + r.height;
  if (!freeAspect) {  // fitted, aspect kept
    // The smaller ratio makes both sides fit. A 200 by 100 picture in a 100 by 100 rectangle gets
    // scale 0.5 and becomes 100 by 50, at the top, or 25 lower when centred.
    const double scale = std::min(r.width / w, r.height / h);
    place->width = w * scale;
    place->height = h * scale;
    place->x = r.x + (centre ? (r.width - place->width) / 2 : 0);
    place->y = top - place->height - (centre ? (r.height - place->height) / 2 : 0);
    *clip = *place;
    return;
  }
  // Its own size from the top left, or centred (the middle of a larger one).
  place->width = w;
  // The clip stays the rectangle, so a larger picture is cut at its edges. Centring then gives a
  // negative offset, which shows the middle.
  place->height = h;
  place->x = r.x + (centre ? (r.width - w) / 2 : 0);
  place->y = top - h - (centre ? (r.height - h) / 2 : 0);
}

int placeImage(Graf2PdfDoc* doc, const double corner[2], const double opposite[2], LONG freeAspect, LONG stretch,
               LONG centre, const char* file, const Graf2PdfColour* low, const Graf2PdfColour* high) {
  DocumentObject* object = documentOf(doc);
  if (!object || !corner || !opposite || !file) return GRAF2PDF_BAD_CALL;
  if (!object->pages.pageOpen()) return GRAF2PDF_BAD_CALL;
  pagedraw::Picture picture;
  std::string bytes;
  if (!readWholeFile(file, kMostFileBytes, &bytes)) return GRAF2PDF_FILE_ERROR;
  // The converter replaces the bytes with a bitmap, so loadPicture below reads the converted
  // picture.
  if (pagedraw::isTiff(bytes) && !pagedraw::tiffAsBmp(file, kDefaultDpi, &bytes)) return GRAF2PDF_FILE_ERROR;
  if (!pagedraw::loadPicture(bytes, &picture)) return GRAF2PDF_FILE_ERROR;
  if (low && high) {
    unsigned char from[3], to[3];
    for (int i = 0; i < 3; ++i) {
      // Colour parts from 0 to 1 become bytes, and values outside are clamped first: 0.5 gives
      // 127.5, rounded to 128.
      from[i] = static_cast<unsigned char>(std::lround(std::clamp(low->rgb[i], 0.0, 1.0) * 255));
      to[i] = static_cast<unsigned char>(std::lround(std::clamp(high->rgb[i], 0.0, 1.0) * 255));
    }
    if (!picture.jpeg.empty()) return GRAF2PDF_BAD_CALL;  // JPEG files are placed as they are
    pagedraw::maskColours(&picture, from, to);
  }
  // The caller's resolution comes first, then the file's, then 72, for each axis on its own. At
  // 150 dpi, 300 pixels are 144 points.
  const double dpiX = object->dpi[0] ? object->dpi[0] : picture.dpiX > 0 ? picture.dpiX : kDefaultDpi;
  const double dpiY = object->dpi[1] ? object->dpi[1] : picture.dpiY > 0 ? picture.dpiY : kDefaultDpi;
  // The two corners may come in either order; the area needs the lower left one and positive
  // sides.
  const pagedraw::Area r{std::min(corner[0], opposite[0]), std::min(corner[1], opposite[1]),
                         std::fabs(opposite[0] - corner[0]), std::fabs(opposite[1] - corner[1])};
  pagedraw::Area place{}, clip{};
  placement(r, picture.width * 72 / dpiX, picture.height * 72 / dpiY, freeAspect, stretch, centre, &place, &clip);
  return object->pages.drawPicture(picture, place, clip) ? GRAF2PDF_OK : GRAF2PDF_NO_MEMORY;
}

}  // namespace
}  // namespace graf2pdf

using namespace graf2pdf;

int GRAF2PDF_ddxy(Graf2PdfDoc* doc, LONG xDpi, LONG yDpi) {
  DocumentObject* object = documentOf(doc);
  if (!object || xDpi < 0 || yDpi < 0) return GRAF2PDF_BAD_CALL;
  object->dpi[0] = xDpi;
  object->dpi[1] = yDpi;
  return GRAF2PDF_OK;
}

int GRAF2PDF_fimg(Graf2PdfDoc* doc, const double corner[2], const double opposite[2], LONG, LONG freeAspect,
                  LONG stretch, LONG centre, LONG, const char* imageFile) {
  return placeImage(doc, corner, opposite, freeAspect, stretch, centre, imageFile, nullptr, nullptr);
}

int GRAF2PDF_fimm(Graf2PdfDoc* doc, const double corner[2], const double opposite[2], LONG, LONG freeAspect,
                  LONG stretch, LONG centre, LONG, const char* imageFile, const Graf2PdfColour* low,
                  const Graf2PdfColour* high) {
  // placeImage takes a missing colour as no mask at all, so without this check the picture would
  // be drawn unmasked.
  if (!low || !high) return GRAF2PDF_BAD_CALL;
  return placeImage(doc, corner, opposite, freeAspect, stretch, centre, imageFile, low, high);
}
