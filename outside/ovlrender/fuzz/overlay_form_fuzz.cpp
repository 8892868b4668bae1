// Walks outside bytes as a read overlay (overlay files come from web
// servers): measured, then drawn into a form of a PDF document with its
// texts in IPA Mincho, and placed on a page.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "ovlrender/ovlrender.h"
#include "ovlrender/page_canvas.h"
#include "pagedraw/pagedraw.h"

namespace {

constexpr int kResolution = 720;
constexpr int kFormsADocument = 256;  // a fresh document now and then keeps memory flat

struct Drawing {
  std::unique_ptr<pagedraw::Document> document;
  int face = -1;
  int forms = 0;
  void renew() {
    document = std::make_unique<pagedraw::Document>();
    pagedraw::FontFile font;
    face = pagedraw::resolveFont("IPAMincho", &font) ? document->face(font, {}) : -1;
    const double identity[6] = {1, 0, 0, 1, 0, 0};
    document->beginPage(595.27, 841.88, identity);
    forms = 0;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  static Drawing drawing;
  if (!drawing.document || drawing.forms++ == kFormsADocument) drawing.renew();
  const std::vector<BYTE> bytes(data, data + size);
  ovlrender::ExtentCanvas extent;
  if (ovlrender::walkOverlay(bytes.data(), bytes.size(), kResolution, extent) == -2) return 0;
  const double height = extent.bottom() * 72 / kResolution;
  const int form = drawing.document->addForm(height, [&] {
    ovlrender::PageCanvas canvas(*drawing.document, kResolution, 0, height, drawing.face);
    ovlrender::walkOverlay(bytes.data(), bytes.size(), kResolution, canvas);
    return canvas.ok();
  });
  const double place[6] = {1, 0, 0, 1, 0, 841.88 - height};
  if (form >= 0) drawing.document->placeForm(form, place);
  return 0;
}
