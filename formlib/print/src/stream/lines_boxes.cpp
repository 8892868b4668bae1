// Ruled lines and boxes of a page-description stream: the line state
// (kind with its dash block, width, cap, colour), straight lines, box
// sides by side code with their rounded corners as arcs, and filled boxes
// as a polygon with the corners cut and filled sectors in them. PDF
// outputs go to the PDF back-end. Engine values are 1/7200 inch; the
// library takes 1/1440 inch after the page's offsets are added.
#include <cstring>
#include <vector>

#include "device_commands.h"
#include "engine.h"
#include "pdf/pdf_backend.h"
#include "stream/stream_backend.h"

namespace {

// The line attribute block, at the start of a ruled line record and at 16
// in a box record.
constexpr int kLineKind = 0, kLineColour = 1, kLineWidth = 4, kLineCap = 8, kDashCount = 16, kDashLengths = 20;
// Six dash lengths of four bytes from offset 20 end at 44, inside this size.
constexpr int kLineAttributeSize = 48;
// The box record.
constexpr int kBoxAttribute = 16, kFillKind = 64, kFillColour = 65, kShading = 66, kSideCode = 68, kBoxRect = 72;
// The fill kind that takes a grey percentage instead of a pattern.
constexpr BYTE kShadingFill = 255;

// Must follow the failed library call directly, as it asks the stream for that call's error. It
// returns nothing; callers return -1 themselves.
void fail(MpStatusContext* s, StreamDevice* stream, WORD detail, const char* routine, const char* entry) {
  const LONG code = streamError(stream);
  mpStatus(s, streamStatus("09", detail), code);
  MP_TRACE(s, routine, entry, DWORD(code));
}

// For model kinds with no back-end here. No library call was made, so the detail stays at its
// default.
void refuse(MpStatusContext* s, const char* routine) {
  mpStatus(s, streamStatus("09", 0x3db0));
  MP_TRACE(s, routine, nullptr, 0);
}

// Several record kinds share library kind 1. Kind 0 as the answer asks lineState for the record's
// dash block.
LONG libraryKind(BYTE kind) {
  switch (kind) {
    case 1:
    case 5:
    case 6:
    case 7:
    case 9:
      return 1;
    case 2:
      return 3;
    case 3:
      return 4;
    case 4:
      return 2;
    case 10:
      return 6;
    default:
      return 0;  // the record's own dashes
  }
}

// Steps 2 to 5 of a line: kind with the dash block, width, cap, colour.
int lineState(MpStatusContext* s, StreamDevice* stream, const BYTE* a, const char* routine) {
  // The settings are made on the stream, not passed with each line, so this runs before the
  // drawing. A failure returns at once and leaves the later settings unmade.
  LONG kind = libraryKind(a[kLineKind]);
  WORD dashes[QK_DASHES] = {};
  if (kind == 0) {
    const BYTE count = a[kDashCount];
    // Only 2, 4 or 6 lengths are taken, dash and gap in pairs. With any other count the line falls
    // back to library kind 1 and the dash words stay 0.
    if (count == 2 || count == 4 || count == 6) {
      // From 1/7200 to 1/1440 inch: a dash of 360 becomes 72.
      for (int i = 0; i < count; ++i) dashes[i] = WORD(mpLe32(a + kDashLengths + 4 * i) / 5);
    } else {
      kind = 1;
    }
  }
  if (streamEntry<QkSetlnkFn>(stream, kQkSetlnk)(stream->stream, &kind, dashes) != 0) {
    fail(s, stream, 0x4db5, routine, "QK_Msetlnk");
    return -1;
  }
  // Rounded down, so a width below 5 becomes 0.
  const LONG width = mpLe32(a + kLineWidth) / 5;
  if (streamEntry<QkSetWordFn>(stream, kQkSetlnw)(stream->stream, &width) != 0) {
    fail(s, stream, 0x4db9, routine, "QK_Msetlnw");
    return -1;
  }
  // Caps 0 and 1 pass unchanged; every other value becomes 2.
  const LONG cap = a[kLineCap] == 0 ? 0 : a[kLineCap] == 1 ? 1 : 2;
  if (streamEntry<QkSetWordFn>(stream, kQkSetolcps)(stream->stream, &cap) != 0) {
    fail(s, stream, 0x4db7, routine, "QK_Msetolcps");
    return -1;
  }
  const LONG colour = a[kLineColour];
  if (streamEntry<QkSetWordFn>(stream, kQkSetlnc)(stream->stream, &colour) != 0) {
    fail(s, stream, 0x4db9, routine, "QK_Msetlnc");
    return -1;
  }
  return 0;
}

// Takes engine values with the page's offsets already added and divides last, so the rounding
// falls on the final position: 7203 gives 1440.
int straightLine(MpStatusContext* s, StreamDevice* stream, LONG x0, LONG y0, LONG x1, LONG y1, const char* routine) {
  const LONG count = 2;
  const LONG points[4] = {x0 / 5, y0 / 5, x1 / 5, y1 / 5};
  if (streamEntry<QkPointsFn>(stream, kQkPutpl)(stream->stream, &count, points) == 0) return 0;
  fail(s, stream, 0x4dba, routine, "QK_Mputpl");
  return -1;
}

// The radii stand in the order of the record: down the left side first, then down the right.
struct Box {
  LONG left, top, right, bottom;
  LONG topLeft, bottomLeft, topRight, bottomRight;  // corner radii
};

// The offsets move the rectangle only. The radii, at the very start of the record, are lengths and
// stay as they are.
Box boxOf(const BYTE* record, const MpDeviceHead* b) {
  const BYTE* r = record + kBoxRect;
  return {mpLe32(r) + b->originX,      mpLe32(r + 4) + b->originY, mpLe32(r + 8) + b->originX,
          mpLe32(r + 12) + b->originY, mpLe32(record),            mpLe32(record + 4),
          mpLe32(record + 8),          mpLe32(record + 12)};
}

// Which sides a side code draws: left, right, top, bottom.
struct Sides {
  bool left, right, top, bottom;
};
// Codes 1 to 16 index the table directly: 3 draws left, right and top but not the bottom. Code 2
// draws no side, and neither does a code outside the range.
Sides sidesOf(int code) {
  static const Sides kSides[17] = {
      {false, false, false, false}, {true, true, true, true},    {false, false, false, false},
      {true, true, true, false},    {true, true, false, true},    {true, false, true, true},
      {false, true, true, true},    {true, false, true, false},   {true, false, false, true},
      {false, true, true, false},   {false, true, false, true},   {true, true, false, false},
      {false, false, true, true},   {true, false, false, false},  {false, false, true, false},
      {false, true, false, false},  {false, false, false, true}};
  return code >= 1 && code <= 16 ? kSides[code] : kSides[0];
}

// The four corners in drawing order: top right, top left, bottom left,
// bottom right, with their centres, radii and directions.
struct Corner {
  // The centre lies one radius inside both edges. Start and end are directions from the centre
  // with y growing downwards, so (0,-1) points up.
  LONG radius, centreX, centreY;
  LONG start[2], end[2];
};
// With right at 7200, top at 0 and a radius of 500, the top right centre is (6700, 500), and its
// arc runs from (7200, 500) to (6700, 0).
std::vector<Corner> cornersOf(const Box& b) {
  return {{b.topRight, b.right - b.topRight, b.top + b.topRight, {1, 0}, {0, -1}},
          {b.topLeft, b.left + b.topLeft, b.top + b.topLeft, {0, -1}, {-1, 0}},
          {b.bottomLeft, b.left + b.bottomLeft, b.bottom - b.bottomLeft, {-1, 0}, {0, 1}},
          {b.bottomRight, b.right - b.bottomRight, b.bottom - b.bottomRight, {0, 1}, {1, 0}}};
}

// Centre and radius change to library units; the directions are unit steps and must not be
// divided.
QkArcBlock arcOf(const Corner& c) {
  return {c.centreX / 5, c.centreY / 5, c.start[0], c.start[1], c.end[0], c.end[1], c.radius / 5};
}

// The grey percent of a shading code; 0 for none.
int greyOfShading(BYTE code) {
  static const BYTE kGrey[] = {90, 87, 80, 75, 70, 62, 60, 50, 40, 37, 30, 25, 20, 12, 10, 5};
  if (code == 0) return 0;
  // Codes 232 to 247 go from dark to light: 232 is 90 percent, 240 is 40 and 247 is 5. The range
  // test keeps the index inside the 16 entries.
  if (code >= 232 && code <= 247) return kGrey[code - 232];
  // Every other code but 0 fills solid.
  return 100;
}

}  // namespace

int mpfvd_stmksn(MpStatusContext* s, DITBL* d, MpDeviceHead* b, const BYTE* rule) {
  switch (d->printer->modelKind) {
    case MP_PRINTER_STREAM:
      return mpqkv_ksn(s, d, streamOf(b), rule);
    case MP_PRINTER_PDF:
      return mppdf_ksn(s, d, b, rule);
    default:
      refuse(s, "mpfvd_stmksn");
      return -1;
  }
}

int mpfvd_stmbox(MpStatusContext* s, DITBL* d, MpDeviceHead* b, const BYTE* box) {
  switch (d->printer->modelKind) {
    case MP_PRINTER_STREAM:
      return mpqkv_box(s, d, streamOf(b), box);
    case MP_PRINTER_PDF:
      return mppdf_box(s, d, b, box);
    default:
      refuse(s, "mpfvd_stmbox");
      return -1;
  }
}

int mpqkv_ksn(MpStatusContext* s, DITBL*, StreamDevice* stream, const BYTE* rule) {
  // A copy: the caller's record stays as it was.
  BYTE copy[kLineAttributeSize + 16];
  // Reads 64 bytes: the 48 of the attributes and four coordinates of four bytes after them.
  std::memcpy(copy, rule, sizeof copy);
  const MpDeviceHead& head = stream->win.head;
  const BYTE* p = copy + kLineAttributeSize;
  // The line state has to be in place before the line is drawn.
  if (lineState(s, stream, copy, "mpqkv_ksn") != 0) return -1;
  return straightLine(s, stream, mpLe32(p) + head.originX, mpLe32(p + 4) + head.originY, mpLe32(p + 8) + head.originX,
                      mpLe32(p + 12) + head.originY, "mpqkv_ksn");
}

int mpqkv_box(MpStatusContext* s, DITBL*, StreamDevice* stream, const BYTE* record) {
  BYTE copy[kBoxRect + 16];
  // Reads 88 bytes, up to the end of the rectangle. The copy also lets the fill kind be changed
  // below without touching the caller's record.
  std::memcpy(copy, record, sizeof copy);
  int grey = 0;
  if (copy[kFillKind] == kShadingFill) {
    grey = greyOfShading(copy[kShading]);
    // A shading of no grey means no fill: kind 0 makes mpqkv_filbox return before any library
    // call.
    if (grey == 0) copy[kFillKind] = 0;
  }
  const Box box = boxOf(copy, &stream->win.head);
  // The line kind decides: any kind but 0 draws the outline and ignores the fill, and 0 fills
  // without an outline. A box with both needs two records. The radii are read from the start of
  // the copy, so that is passed as their address.
  const int result = copy[kBoxAttribute + kLineKind] != 0 ? mpqkv_linebox(s, stream, copy + kBoxAttribute, box.left,
                                                                           box.top, box.right, box.bottom, copy,
                                                                           SHORT(mpLe16(copy + kSideCode)))
                                                          : mpqkv_filbox(s, stream, copy, grey);
  if (result != 0) MP_TRACE(s, "mpqkv_box", copy[kBoxAttribute] ? "mpqkv_linebox" : "mpqkv_filbox", 0);
  return result;
}

// The coordinates come with the page's offsets added, and radii points to four values in the
// record's order.
int mpqkv_linebox(MpStatusContext* s, StreamDevice* stream, const BYTE* line, LONG left, LONG top, LONG right,
                  LONG bottom, const BYTE* radii, int sideCode) {
  if (lineState(s, stream, line, "mpqkv_linebox") != 0) return -1;
  const Box b{left, top, right, bottom, mpLe32(radii), mpLe32(radii + 4), mpLe32(radii + 8), mpLe32(radii + 12)};
  const Sides sides = sidesOf(sideCode);
  const char* routine = "mpqkv_linebox";
  // Each side stops where the corner's arc begins. With top 0, bottom 3000 and radii of 500 and
  // 200 the left side runs from 500 to 2800; a radius of 0 takes it right to the corner.
  if (sides.left && straightLine(s, stream, b.left, b.top + b.topLeft, b.left, b.bottom - b.bottomLeft, routine) != 0)
    return -1;
  if (sides.right &&
      straightLine(s, stream, b.right, b.top + b.topRight, b.right, b.bottom - b.bottomRight, routine) != 0)
    return -1;
  if (sides.top && straightLine(s, stream, b.left + b.topLeft, b.top, b.right - b.topRight, b.top, routine) != 0)
    return -1;
  if (sides.bottom &&
      straightLine(s, stream, b.left + b.bottomLeft, b.bottom, b.right - b.bottomRight, b.bottom, routine) != 0)
    return -1;
  // The arcs follow the radii alone: a corner is drawn whichever sides the code picked.
  for (const Corner& c : cornersOf(b)) {
    if (c.radius == 0) continue;
    const QkArcBlock arc = arcOf(c);
    const LONG zero = 0;
    if (streamEntry<QkPutacaxFn>(stream, kQkPutacax)(stream->stream, &arc, &zero) != 0) {
      fail(s, stream, 0x4dbb, routine, "QK_Mputacax");
      return -1;
    }
  }
  return 0;
}

int mpqkv_filbox(MpStatusContext* s, StreamDevice* stream, const BYTE* record, int grey) {
  const BYTE kind = record[kFillKind];
  // Nothing to fill counts as success.
  if (kind == 0) return 0;
  const char* routine = "mpqkv_filbox";
  const LONG off = 0, interior = 3;
  // The fill settings are made on the stream before the polygon and the sectors, which are both
  // drawn with them.
  if (streamEntry<QkSetWordFn>(stream, kQkSetolnv)(stream->stream, &off) != 0) {
    fail(s, stream, 0x4db5, routine, "QK_Msetolnv");
    return -1;
  }
  if (streamEntry<QkSetWordFn>(stream, kQkSetflis)(stream->stream, &interior) != 0) {
    fail(s, stream, 0x4db8, routine, "QK_Msetflis");
    return -1;
  }
  // Kinds 2 to 10 become patterns 12 to 20, shading becomes 0 with its grey beside it, and any
  // other kind becomes 11.
  const LONG pattern = kind >= 2 && kind <= 10 ? kind + 10 : kind == kShadingFill ? 0 : 11;
  const LONG greyValue = kind == kShadingFill ? grey : 0;
  if (streamEntry<QkSethiFn>(stream, kQkSethi)(stream->stream, &pattern, &greyValue) != 0) {
    fail(s, stream, 0x4db8, routine, "QK_Msethi");
    return -1;
  }
  const LONG colour = record[kFillColour];
  if (streamEntry<QkSetWordFn>(stream, kQkSetfec)(stream->stream, &colour) != 0) {
    fail(s, stream, 0x4db9, routine, "QK_Msetfec");
    return -1;
  }
  const Box b = boxOf(record, &stream->win.head);
  // The outline with its corners cut; a point already in the list is not
  // repeated where two corners meet.
  std::vector<LONG> points;
  // Looks through the whole list, not just the last point. On a side 1000 long with radii of 600
  // and 400 both corners give the same point, and the second is left out.
  auto add = [&](LONG x, LONG y, bool unlessPresent) {
    for (size_t i = 0; unlessPresent && i < points.size(); i += 2)
      if (points[i] == x && points[i + 1] == y) return;
    points.push_back(x);
    points.push_back(y);
  };
  // The outline goes top left, bottom left, bottom right, top right. A square corner gives one
  // point, a rounded one the two ends of its cut, and the order within each pair must follow the
  // same way round or the edges would cross.
  if (b.topLeft == 0) {
    add(b.left, b.top, false);
  } else {
    add(b.left + b.topLeft, b.top, false);
    add(b.left, b.top + b.topLeft, false);
  }
  if (b.bottomLeft == 0) {
    add(b.left, b.bottom, true);
  } else {
    add(b.left, b.bottom - b.bottomLeft, true);
    add(b.left + b.bottomLeft, b.bottom, false);
  }
  if (b.bottomRight == 0) {
    add(b.right, b.bottom, true);
  } else {
    add(b.right - b.bottomRight, b.bottom, true);
    add(b.right, b.bottom - b.bottomRight, false);
  }
  if (b.topRight == 0) {
    add(b.right, b.top, true);
  } else {
    add(b.right, b.top + b.topRight, true);
    add(b.right - b.topRight, b.top, false);
  }
  // Divided only now, so the search for repeated points compared exact engine values.
  for (LONG& v : points) v /= 5;
  // Two values make a point: four square corners give 4 points, four rounded ones 8 when none
  // coincide.
  const LONG count = LONG(points.size() / 2);
  if (streamEntry<QkPointsFn>(stream, kQkPutplg)(stream->stream, &count, points.data()) != 0) {
    fail(s, stream, 0x4dbd, routine, "QK_Mputplg");
    return -1;
  }
  // The polygon cuts each rounded corner along a straight line. A filled sector about the corner's
  // centre covers the piece between that line and the arc; square corners have no such piece.
  for (const Corner& c : cornersOf(b)) {
    if (c.radius == 0) continue;
    const QkSectorBlock sector{arcOf(c), 1};
    const LONG zero = 0;
    if (streamEntry<QkPutaccaFn>(stream, kQkPutacca)(stream->stream, &sector, &zero) != 0) {
      fail(s, stream, 0x4dbc, routine, "QK_Mputacca");
      return -1;
    }
  }
  return 0;
}
