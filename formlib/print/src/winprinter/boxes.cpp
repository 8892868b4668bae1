// Boxes and shading on the Windows printer. Square boxes are shaded with
// the pattern brushes made at printer open and outlined side by side with
// the back-end's own line drawing; rounded boxes, outlines of kinds 5 to 10
// and every box when the print environment asks for it go to the overlay
// drawing module's foExtRectangle.
#include <algorithm>
#include <cstring>

#include "device_commands.h"
#include "winprinter.h"

namespace {

#ifndef PATAND
constexpr DWORD PATAND = 0x00A000C9u;  // pattern AND destination
#endif

// Codes 1 to 9 pick a ready pattern brush, 10 asks for a solid brush made on the spot, and 255
// defers the choice to the box's grey code.
constexpr BYTE kShadingByGrey = 255, kShadingSolid = 10;
constexpr int kSolidDensity = FO_FILL_SELECTED;

// The outline pointer aims into the caller's record and is not a copy, so a Box must not outlive
// the record it was read from.
struct Box {
  DWORD corners[4];
  const BYTE* outline;  // the outline's fields, laid out as a ruled-line record's first 48 bytes
  BYTE shading, shadingColour, grey;
  SHORT sides;
  LONG left, top, right, bottom;
  bool square() const { return !corners[0] && !corners[1] && !corners[2] && !corners[3]; }
  BYTE outlineKind() const { return outline[0]; }
};

// The last field is four bytes at offset 84, so the record must hold at least 88 bytes.
Box boxOf(const BYTE* r) {
  Box b{};
  for (int i = 0; i < 4; ++i) b.corners[i] = DWORD(mpLe32(r + 4 * i));
  b.outline = r + 16;
  b.shading = r[64];
  b.shadingColour = r[65];
  b.grey = r[66];
  b.sides = SHORT(mpLe16(r + 68));
  b.left = mpLe32(r + 72);
  b.top = mpLe32(r + 76);
  b.right = mpLe32(r + 80);
  b.bottom = mpLe32(r + 84);
  return b;
}

struct Grey {
  BYTE code;
  WORD density;
  BYTE pattern;
};
// Neighbouring greys can share a brush while keeping their own density: 0xE8 and 0xE9 both use
// pattern 9 but stand at 900 and 875. The module path can therefore tell greys apart that the
// brush path cannot.
constexpr Grey kGreys[] = {
    {0x00, 0, 0},   {0xE8, 900, 9}, {0xE9, 875, 9}, {0xEA, 800, 8}, {0xEB, 750, 8}, {0xEC, 700, 7},
    {0xED, 625, 6}, {0xEE, 600, 6}, {0xEF, 500, 5}, {0xF0, 400, 4}, {0xF1, 375, 4}, {0xF2, 300, 3},
    {0xF3, 250, 3}, {0xF4, 200, 2}, {0xF5, 125, 1}, {0xF6, 100, 1}, {0xF7, 50, 1},
};

const Grey* greyOf(BYTE code) {
  for (const Grey& g : kGreys)
    if (g.code == code) return &g;
  return nullptr;
}

// Sides of the own outline: top, right, bottom, left.
struct Sides {
  bool top, right, bottom, left;
};
// Codes 3 to 6 leave out one side, 7 to 10 keep two sides that meet, and any other value draws the
// full frame. Keep this in step with the table in moduleSides.
Sides sidesOf(SHORT code) {
  switch (code) {
    case 3:
      return {true, true, false, true};
    case 4:
      return {false, true, true, true};
    case 5:
      return {true, false, true, true};
    case 6:
      return {true, true, true, false};
    case 7:
      return {true, false, false, true};
    case 8:
      return {false, false, true, true};
    case 9:
      return {true, true, false, false};
    case 10:
      return {false, true, true, false};
    default:
      return {true, true, true, true};
  }
}

// The module's open-sides code of a record sides code.
LONG moduleSides(SHORT code) {
  // Set against sidesOf, digit 1 means an open top, 2 right, 3 bottom and 4 left. Code 7 draws top
  // and left, so its entry 0x23 opens right and bottom.
  static constexpr LONG kCodes[11] = {0, 0, 0, 0x30, 0x10, 0x20, 0x40, 0x23, 0x21, 0x43, 0x41};
  return code >= 1 && code <= 10 ? kCodes[code] : 0;
}

// One side as a ruled-line record with the box's outline fields.
int drawSide(MpStatusContext* s, DITBL* d, DEVTBL* b, const Box& box, LONG x1, LONG y1, LONG x2, LONG y2) {
  BYTE rule[64] = {};
  // The 48 outline bytes and four coordinates fill the 64-byte rule exactly. The coordinates go in
  // as the record has them, without origin or division by 5.
  std::memcpy(rule, box.outline, 48);
  mpPutLe32(rule + 48, x1);
  mpPutLe32(rule + 52, y1);
  mpPutLe32(rule + 56, x2);
  mpPutLe32(rule + 60, y2);
  if (mpfvd02B_ksn(s, d, b, rule) == 0) return 0;
  MP_TRACE(s, "mpfvd022_box", "mpfvd02B_ksn", 0);
  return -1;
}

int ownOutline(MpStatusContext* s, DITBL* d, DEVTBL* b, const Box& box) {
  const Sides sides = sidesOf(box.sides);
  // The first side that fails ends the outline; sides drawn before it stay on the page.
  if (sides.top && drawSide(s, d, b, box, box.left, box.top, box.right, box.top) < 0) return -1;
  if (sides.left && drawSide(s, d, b, box, box.left, box.top, box.left, box.bottom) < 0) return -1;
  if (sides.right && drawSide(s, d, b, box, box.right, box.top, box.right, box.bottom) < 0) return -1;
  if (sides.bottom && drawSide(s, d, b, box, box.left, box.bottom, box.right, box.bottom) < 0) return -1;
  return 0;
}

// The box by the overlay drawing module, shading code `shading` (0 none).
int moduleBox(MpStatusContext* s, DITBL* d, DEVTBL* b, const Box& box, BYTE shading) {
  if (mpfwr_cancelcheck(s, d, b, 0x12A2) < 0) return -1;
  if (mpfvd024_loadoverlaylib(s, d, b) < 0) {
    MP_TRACE(s, "mpfvd022_box", "mpfvd024_loadoverlaylib", 0);
    return -1;
  }
  FoLineAttr attr{};
  FoBoxShape shape{};
  const LONG ox = b->head.originX, oy = b->head.originY;
  // The origin is added before the division so that rounding happens once: left 103 with origin 4
  // gives 107 / 5 = 21, while dividing each part first would give 20.
  LONG left = (box.left + ox) / 5, top = (box.top + oy) / 5, right = (box.right + ox) / 5,
       bottom = (box.bottom + oy) / 5;
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  DWORD error = 0;
  HDC dc = b->drawing;
  int density = FO_FILL_NONE, transparent = 0;
  HBRUSH solid = nullptr;
  HGDIOBJ oldBrush = nullptr;
  if (shading) {
    ExApi_SetTextColor(dc, mpColourOf(d, box.shadingColour), &error);
    // Without the module selection a grey code takes its own pattern.
    if (shading == kShadingByGrey && !d->winFigures.lineModule) shading = BYTE(mpGreyPattern(box.grey));
    // A grey still marked 255 here means the module is selected, so it shades by density and no
    // brush is put on the context. Otherwise the grey has already become a pattern number, and an
    // unlisted grey became 10, the solid case below.
    if (shading == kShadingByGrey) {
      density = mpGreyDensity(box.grey);
    } else if (shading == kShadingSolid) {
      solid = ExApi_CreateSolidBrush(mpColourOf(d, box.shadingColour), &error);
      oldBrush = ExApi_SelectObject(dc, solid, &error);
      density = kSolidDensity;
    } else {
      // The remainder keeps the index below MP_SHADINGS whatever code the record carries.
      oldBrush = ExApi_SelectObject(dc, b->shadings[shading % MP_SHADINGS].brush, &error);
      density = kSolidDensity;
    }
    transparent = d->winFigures.lineModule && !d->winFigures.opaqueFill ? 1 : 0;
  }
  // Without an outline kind the attributes stay zeroed and no side is marked open, which leaves a
  // call that only shades.
  if (box.outlineKind()) {
    mpFillLineAttr(d, box.outline, &attr);
    shape.openSides = moduleSides(box.sides);
  }
  if (d->winFigures.lineOutline) attr.flags |= 1;
  // The record keeps its corners as top left, bottom left, top right, bottom right, so indexes 1
  // and 2 are not in clockwise order.
  shape.radiusTopLeft = WORD(box.corners[0] / 5);
  shape.radiusTopRight = WORD(box.corners[2] / 5);
  shape.radiusBottomRight = WORD(box.corners[3] / 5);
  shape.radiusBottomLeft = WORD(box.corners[1] / 5);
  const int drawn = b->figures.extRectangle(dc, left, top, right, bottom, density, transparent, &attr, &shape, nullptr);
  // The old brush goes back before the solid one is deleted, because GDI does not delete a brush
  // that is still selected. Both steps come before the result is tested, so a failed draw releases
  // the brush too.
  if (oldBrush) ExApi_SelectObject(dc, oldBrush, &error);
  if (solid) ExApi_DeleteObject(solid, &error);
  if (drawn != 0) return 0;
  mpWinStatus(s, "09", 0x02B1, 0);
  MP_TRACE(s, "mpfvd022_box", "Fodrawrectangle", 0);
  return -1;
}

// The outline of a box whose shading is done (or that has none).
int outlineOf(MpStatusContext* s, DITBL* d, DEVTBL* b, const Box& box) {
  const BYTE kind = box.outlineKind();
  if (kind == 0) return 0;
  // The back-end's lines serve kinds 1 to 4 with square corners. The module call passes shading 0,
  // so an area already shaded is not shaded twice.
  if (kind <= 4 && !d->winFigures.lineModule && box.square()) return ownOutline(s, d, b, box);
  return moduleBox(s, d, b, box, 0);
}

}  // namespace

int mpGreyDensity(BYTE grey) {
  const Grey* g = greyOf(grey);
  // An unlisted grey counts as full density, above the table's highest value of 900.
  return g ? g->density : 1000;
}

int mpGreyPattern(BYTE grey) {
  const Grey* g = greyOf(grey);
  // The fallback 10 is the solid shading code, matching the density of 1000 given for the same
  // unlisted grey.
  return g ? g->pattern : 10;
}

int mpfvd02A_ami(MpStatusContext* s, DITBL* d, DEVTBL* b, int code, BYTE colour, const LONG rect[4]) {
  if (mpfwr_cancelcheck(s, d, b, 0x12A0) < 0) return -1;
  DWORD error = 0;
  HDC dc = b->drawing;
  const COLORREF ink = mpColourOf(d, colour);
  ExApi_SetTextColor(dc, ink, &error);
  const LONG ox = b->head.originX, oy = b->head.originY;
  LONG left = (rect[0] + ox) / 5, top = (rect[1] + oy) / 5, right = (rect[2] + ox) / 5, bottom = (rect[3] + oy) / 5;
  const LONG widthLimit = (ox + d->pageWidth) / 5, heightLimit = (oy + d->pageHeight) / 5;
  // The code is checked before any brush or pen is made, so this return has nothing to release.
  // The marker 255 is refused here too; callers turn it into a pattern number first.
  if (code < 1 || code > 10) {
    mpWinStatus(s, "09", 0x02B1, 0);
    MP_TRACE(s, "mpfvd02A_chkami", nullptr, DWORD(code));
    return -1;
  }
  // The width sent to PatBlt and the widening for Rectangle both need left and top to be the
  // smaller edges.
  if (left > right) std::swap(left, right);
  if (top > bottom) std::swap(top, bottom);
  HBRUSH solid = code == kShadingSolid ? ExApi_CreateSolidBrush(ink, &error) : nullptr;
  HPEN nullPen = ExApi_CreatePen(PS_NULL, 0, 0, &error);
  HGDIOBJ oldBrush = ExApi_SelectObject(dc, solid ? solid : b->shadings[code].brush, &error);
  HGDIOBJ oldPen = ExApi_SelectObject(dc, nullPen, &error);
  if (d->printer->functionFlags & 0x20) {
    // PATAND combines the brush with what is already on the page, and PatBlt takes a size, so the
    // rectangle is used without widening.
    ExApi_PatBlt(dc, left, top, right - left, bottom - top, PATAND, &error);
  } else {
    // Rectangle leaves out its right and bottom edges and the null pen's
    // outline: one unit more on every side not at the page edge.
    if (left > 0) --left;
    if (top > 0) --top;
    // With origin 0 and a page width of 1000 the limit is 200: a right edge of 199 grows to 200,
    // and one of 200 stays.
    if (right < widthLimit) ++right;
    if (bottom < heightLimit) ++bottom;
    ExApi_Rectangle(dc, left, top, right, bottom, &error);
  }
  // Brush and pen must leave the context before they are deleted below.
  ExApi_SelectObject(dc, oldBrush, &error);
  ExApi_SelectObject(dc, oldPen, &error);
  if (solid) ExApi_DeleteObject(solid, &error);
  ExApi_DeleteObject(nullPen, &error);
  return 0;
}

int mpfvd022_box(MpStatusContext* s, DITBL* d, DEVTBL* b, const BYTE* record) {
  // The flag is set ahead of every exit, so it also stands for a box with nothing to draw or one
  // that fails.
  b->drawingDone = 1;
  const Box box = boxOf(record);
  if (box.outlineKind() == 0 && box.shading == 0) return 0;
  if (box.shading == 0) return outlineOf(s, d, b, box);
  if (!d->winFigures.lineModule && box.square()) {
    const int code = box.shading == kShadingByGrey ? mpGreyPattern(box.grey) : box.shading;
    const LONG rect[4] = {box.left, box.top, box.right, box.bottom};
    // Shading comes before the outline so that the fill does not cover the lines.
    if (mpfvd02A_ami(s, d, b, code, box.shadingColour, rect) < 0) {
      MP_TRACE(s, "mpfvd022_box", "mpfvd02A_ami", 0);
      return -1;
    }
    return outlineOf(s, d, b, box);
  }
  // Shading and outline go to the module in one call here, so outlineOf is not needed afterwards.
  return moduleBox(s, d, b, box, box.shading);
}
