// A recording overlay module for the Windows printer's figure tests: its
// foExtLine and foExtRectangle keep their last arguments (read back through
// fakeFigureCalls) and draw nothing; it also stands for the overlay loader
// with every entry but "fovditofm".
#include "fake_figure_module.h"

#include <cstring>

#include "j9mrolod/overlay_loader.h"

namespace {

FigureCalls calls;

}  // namespace

ZUN_EXPORT FigureCalls* fakeFigureCalls() { return &calls; }

ZUN_EXPORT int foExtLine(HDC, int x1, int y1, int x2, int y2, FoLineAttr* attr, FoObjectCache* cache) {
  ++calls.lines;
  const int c[4] = {x1, y1, x2, y2};
  std::memcpy(calls.coordinates, c, sizeof c);
  calls.attr = *attr;
  calls.cache = cache;
  return 1;
}

ZUN_EXPORT int foExtRectangle(HDC, int x1, int y1, int x2, int y2, int density, int flags, FoLineAttr* attr,
                              FoBoxShape* shape, FoObjectCache* cache) {
  ++calls.rectangles;
  const int c[4] = {x1, y1, x2, y2};
  std::memcpy(calls.coordinates, c, sizeof c);
  calls.attr = *attr;
  calls.shape = *shape;
  calls.density = density;
  calls.fillFlags = flags;
  calls.cache = cache;
  return 1;
}

// The loader's entries (never called by the tests: binding stops at the
// missing "fovditofm").
ZUN_EXPORT int foprintload(const char*, char, int*, J9OverlayHolder*) { return -1; }
ZUN_EXPORT int foprintdelete(J9OverlayHolder*) { return 0; }
ZUN_EXPORT int foreadd33(INT_PTR, J9OverlayHolder*, J9OverlayReadRequest*) { return -8; }
ZUN_EXPORT int fogetid(INT_PTR, INT_PTR, J9OverlayHolder*, INT_PTR) { return -8; }
ZUN_EXPORT int foprintgdi(J9OverlayHolder*, INT_PTR) { return -8; }
ZUN_EXPORT int foprint_getwork1(INT_PTR, J9OverlayHolder*) { return -8; }
ZUN_EXPORT int foprint_getwork2(J9OverlayHolder*) { return -8; }
