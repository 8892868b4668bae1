#include "overlays.h"

#include <vector>

#include "ovlrender/ovlrender.h"
#include "ovlrender/page_canvas.h"
#include "text.h"

namespace l2pg {
namespace {

// The walk's units: a tenth of a point keeps the overlay's 1/1440 inch
// positions to half a unit.
constexpr int kResolution = 720;

// Overlay texts are set in the default (Mincho) face, as on the PDF file
// output, whose first font is the Mincho face.
int textFace(Stream* s) {
  FaceChoice choice;
  return chooseFont("", &choice) ? s->document->face(choice.file, {}) : -1;
}

// The overlay's form and its height in points; -1 when the file is missing
// or no overlay.
int recordOverlay(Stream* s, const std::string& path, double* height) {
  std::vector<BYTE> data;
  if (ovlrender::readOverlay(path.c_str(), &data) != 0) return -1;
  ovlrender::ExtentCanvas extent;
  if (ovlrender::walkOverlay(data.data(), data.size(), kResolution, extent) != 0) return -1;
  const double h = extent.bottom() * 72 / kResolution;
  const int face = textFace(s);
  const int form = s->document->addForm(h, [&] {
    ovlrender::PageCanvas canvas(*s->document, kResolution, 0, h, face);
    ovlrender::walkOverlay(data.data(), data.size(), kResolution, canvas);
    return canvas.ok();
  });
  *height = h;
  return form;
}

}  // namespace

LONG prepareOverlay(Stream* s, const std::string& path) {
  if (s->overlays.count(path)) return 0;
  OverlayForm form;
  form.number = recordOverlay(s, path, &form.height);
  if (form.number < 0) return QK_ERROR_OVERLAY;
  s->overlays.emplace(path, form);
  return 0;
}

LONG placeOverlay(Stream* s, const std::string& path) {
  const auto found = s->overlays.find(path);
  if (found == s->overlays.end()) return QK_ERROR_NO_MEMORY;
  // Form space has its origin the form's height below its top edge: the
  // top edge goes to the page's top.
  const double place[6] = {1, 0, 0, 1, 0, s->pageHeight / 20 - found->second.height};
  return s->document->placeForm(found->second.number, place) ? 0 : QK_ERROR_NO_MEMORY;
}

}  // namespace l2pg
