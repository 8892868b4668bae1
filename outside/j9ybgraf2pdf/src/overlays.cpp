// Overlays: an overlay file rendered once into a form of the document,
// which every page that places it shows; the PDF carries it once.
#include <algorithm>
#include <vector>

#include "document_object.h"
#include "j9ybgraf2pdf/j9ybgraf2pdf.h"
#include "ovlrender/ovlrender.h"
#include "ovlrender/page_canvas.h"

namespace graf2pdf {
namespace {

// The walk's units: a tenth of a point keeps the overlay's 1/1440 inch
// positions to half a unit.
constexpr int kResolution = 720;
// Overlay texts are set in the first font of the setting file.
constexpr LONG kTextFont = 0;

int textFace(DocumentObject& object) {
  const LoadedFont* font = object.settings->find(kTextFont);
  return font ? object.pages.face(font->file, {false, false, font->setting.vertical}) : -1;
}

}  // namespace
}  // namespace graf2pdf

using namespace graf2pdf;

int GRAF2PDF_fjov(Graf2PdfDoc* doc, const char* overlayFile, LONG number, double* width, double* height) {
  DocumentObject* object = documentOf(doc);
  if (!object || !overlayFile || !*overlayFile || !width || !height || number < 1 || object->overlays.count(number)) {
    return GRAF2PDF_BAD_CALL;
  }
  std::vector<BYTE> data;
  if (ovlrender::readOverlay(overlayFile, &data) != 0) return GRAF2PDF_FILE_ERROR;
  ovlrender::ExtentCanvas extent;
  if (ovlrender::walkOverlay(data.data(), data.size(), kResolution, extent) != 0) return GRAF2PDF_FILE_ERROR;
  const double w = extent.right() * 72 / kResolution, h = extent.bottom() * 72 / kResolution;
  const int face = textFace(*object);
  const int form = object->pages.addForm(h, [&] {
    ovlrender::PageCanvas canvas(object->pages, kResolution, 0, h, face);
    ovlrender::walkOverlay(data.data(), data.size(), kResolution, canvas);
    return canvas.ok();
  });
  if (form < 0) return GRAF2PDF_NO_MEMORY;
  object->overlays[number] = {form, w, h};
  *width = w;
  *height = h;
  return GRAF2PDF_OK;
}

int GRAF2PDF_doov(Graf2PdfDoc* doc, LONG number, const double matrix[6]) {
  DocumentObject* object = documentOf(doc);
  if (!object || !matrix) return GRAF2PDF_BAD_CALL;
  const auto found = object->overlays.find(number);
  if (found == object->overlays.end()) return GRAF2PDF_BAD_CALL;
  return object->pages.placeForm(found->second.form, matrix) ? GRAF2PDF_OK : GRAF2PDF_BAD_CALL;
}
