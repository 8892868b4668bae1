// Ruled lines and boxes of a form: the free ones of the page, the ones of
// the group being written, the break lines of a group sum and the field
// underline, sent as line blocks (command 34) and box blocks (command 35)
// with the dash patterns (commands 40 and 41) before them; and the emphasis
// boxes of a field.
#include <algorithm>
#include <vector>

#include "code_conversion.h"
#include "device_commands.h"
#include "writer.h"

namespace {

// The pending buffer is run whenever it holds more than this before a record.
constexpr DWORD kFlushThreshold = 3072;

int failed(MpStatusContext* s, const char* routine, const char* callee) {
  MP_TRACE(s, routine, callee, 0);
  return -1;
}

bool fileOutput(const MpOutput* o) {
  return o->printer->modelKind == MP_PRINTER_PDF || o->printer->modelKind == MP_PRINTER_STREAM;
}

// Print method 3 on a printer that cannot print it, and the sheet-feed
// control modes, draw no lines.
bool linesBlocked(const MpOutput* o) {
  const MpCommandInfo* info = o->device->commandInfo;
  const bool method3 = info && info->orientation == 3 && !(o->printer->capabilities & MP_CAP_ORIENTATION3);
  return method3 || o->controlMode == 1 || o->controlMode == 2;
}

// Where the lines of a record are drawn: free lines as they stand, the
// lines of a group moved to the group's base (and its lower edge with the
// group's growth).
struct Placement {
  bool group = false;
  LONG base = 0;
  LONG height = 0;
  LONG growth = 0;
  bool file = false;

  LONG y(LONG value) const {
    if (!group) return value;
    if (value == height && growth) value += growth;
    value += base;
    if (!file && value != 0) value -= 5;
    return value;
  }
};

Placement freePlacement() { return Placement{}; }

Placement groupPlacement(const MpOutput* o) {
  Placement p;
  p.group = true;
  p.base = o->groupBase;
  p.height = o->currentGroup ? o->currentGroup->lineCount : 0;
  p.growth = o->device->groupGrowth;
  p.file = fileOutput(o);
  return p;
}

void put16(BYTE* p, WORD v) {
  p[0] = BYTE(v);
  p[1] = BYTE(v >> 8);
}

// The stroke of a line or of a box border: kind, colour, width, end style,
// the kind-10 parameter and the kind-8 pattern, at the block's offset.
void putStroke(const MpOutput* o, const PMedDrawing& d, BYTE* p) {
  const PMedConst& c = o->media->constants;
  p[0] = mpcwr_LineKind(d.lineStyle);
  p[1] = mpcwr_ColourCode(d.lineColour, c.defaultColours[0]);
  mpPutLe32(p + 4, mpcwr_LineWidth(o, d.width));
  mpPutLe32(p + 8, d.style[0] >= 0 && d.style[0] <= 2 ? d.style[0] : 0);
  if (p[0] == 10) mpPutLe32(p + 12, d.style[1]);
  if (p[0] == 8)
    for (int i = 0; i < 7; ++i) mpPutLe32(p + 16 + 4 * i, d.cornerValues[i]);
}

// Commands 40 and 41 with the form's dash patterns for a dashed kind.
int dashCommands(MpStatusContext* s, MpOutput* o, BYTE recordKind) {
  const PMedConst& c = o->media->constants;
  if (recordKind == 1 || recordKind == 3) {
    BYTE block[6] = {};
    const WORD* pattern = recordKind == 1 ? c.values28 : c.values29;
    put16(block, pattern[0]);
    put16(block + 2, pattern[1]);
    put16(block + 4, recordKind == 3 ? 1 : 0);
    return mpcCmdBlock(s, o, 40, block, sizeof block);
  }
  if (recordKind == 2) {
    BYTE block[12] = {};
    const int at[4] = {0, 2, 6, 8};
    for (int i = 0; i < 4; ++i) put16(block + at[i], c.values30[i]);
    return mpcCmdBlock(s, o, 41, block, sizeof block);
  }
  return 0;
}

// Runs the pending buffer when it has grown past the threshold.
int flushIfFull(MpStatusContext* s, MpOutput* o) {
  return o->commandLength > kFlushThreshold && mpccm_QuietFlush(s, o) < 0 ? -1 : 0;
}

int lineCommand(MpStatusContext* s, MpOutput* o, const PMedDrawing& d, LONG x1, LONG y1, LONG x2, LONG y2) {
  BYTE block[64] = {};
  putStroke(o, d, block);
  mpPutLe32(block + 48, x1);
  mpPutLe32(block + 52, y1);
  mpPutLe32(block + 56, x2);
  mpPutLe32(block + 60, y2);
  if (dashCommands(s, o, d.lineStyle) < 0) return -1;
  return mpcCmdBlock(s, o, 34, block, sizeof block);
}

// A straight line, cut around the covered intervals of its lower-to-upper
// extent (x, or y for a vertical line) when there are any.
int drawLine(MpStatusContext* s, MpOutput* o, const PMedLine& l, const Placement& p, const MpInterval* covered,
             int count) {
  const PMedDrawing& d = l.draw;
  const LONG y1 = p.y(d.geometry[0]), x1 = d.geometry[1], y2 = p.y(d.geometry[2]), x2 = d.geometry[3];
  if (count == 0) return lineCommand(s, o, d, x1, y1, x2, y2);
  const bool horizontal = y1 == y2;
  const LONG lo = horizontal ? std::min(x1, x2) : std::min(y1, y2);
  const LONG hi = horizontal ? std::max(x1, x2) : std::max(y1, y2);
  std::vector<MpInterval> segments(size_t(count) + 1);
  const int n = mpcwr_UncoveredSegments(lo, hi, covered, count, segments.data());
  for (int i = 0; i < n; ++i) {
    const MpInterval& g = segments[size_t(i)];
    const int r =
        horizontal ? lineCommand(s, o, d, g.start, y1, g.end, y2) : lineCommand(s, o, d, x1, g.start, x2, g.end);
    if (r < 0) return -1;
  }
  return 0;
}

// A box: its fill (fill pass) or its border (line pass).
int drawBox(MpStatusContext* s, MpOutput* o, const PMedDrawing& d, const Placement& p, bool fill) {
  BYTE block[88] = {};
  for (int i = 0; i < 4; ++i)
    if (d.boxFlags & (1 << i)) mpPutLe32(block + 4 * i, d.boxValues[i]);
  if (fill) {
    BYTE number = 0;
    block[64] = mpcwr_FillCode(d, o->media->constants.defaultPattern, &number);
    block[65] = mpcwr_ColourCode(d.fillColour, o->media->constants.defaultColours[1]);
    block[66] = number;
  } else {
    putStroke(o, d, block + 16);
  }
  block[68] = d.corner >= 1 && d.corner <= 16 ? BYTE(d.corner) : 0;
  mpPutLe32(block + 72, d.geometry[0]);
  mpPutLe32(block + 76, p.y(d.geometry[1]));
  mpPutLe32(block + 80, d.geometry[2]);
  mpPutLe32(block + 84, p.y(d.geometry[3]));
  if (!fill && dashCommands(s, o, d.lineStyle) < 0) return -1;
  return mpcCmdBlock(s, o, 35, block, sizeof block);
}

bool hasFill(const PMedDrawing& d) { return d.shape == 12 && (d.option & 0x02); }

// The two passes over a list of line records: the fills of the boxes, then
// (after `between`) the lines and the borders.
template <typename Between>
int drawRecords(MpStatusContext* s, MpOutput* o, const PMedLine* lines, WORD count, const Placement& p, bool group,
                Between between) {
  auto skipped = [&](const PMedLine& l) { return group && mpccm_PrintSuppressed(o, &l.head); };
  for (WORD i = 0; i < count; ++i) {
    const PMedLine& l = lines[i];
    if (skipped(l) || !hasFill(l.draw)) continue;
    if (flushIfFull(s, o) < 0 || drawBox(s, o, l.draw, p, true) < 0) return -1;
  }
  if (between() < 0) return -1;
  for (WORD i = 0; i < count; ++i) {
    const PMedLine& l = lines[i];
    if (skipped(l) || (l.draw.shape != 10 && l.draw.shape != 12)) continue;
    if (flushIfFull(s, o) < 0) return -1;
    // A group's line is cut around the runs of its group sums.
    MpInterval covered[16];
    const int cuts = group && l.draw.shape == 10 ? mpccm_GrpsCoveredIntervals(o, l.head.itemNumber, covered, 16) : 0;
    const int r = l.draw.shape == 10 ? drawLine(s, o, l, p, covered, cuts) : drawBox(s, o, l.draw, p, false);
    if (r < 0) return -1;
  }
  return o->commandLength && mpccm_QuietFlush(s, o) < 0 ? -1 : 0;
}

}  // namespace

BYTE mpcwr_LineKind(BYTE recordKind) {
  switch (recordKind) {
    case 7:
      return 9;
    case 8:
      return 10;
    case 15:
      return 8;
    default:
      return recordKind <= 6 ? BYTE(recordKind + 1) : 0;
  }
}

namespace {

// A code from a table of (value, code) pairs, or `otherwise`.
template <size_t N>
BYTE lookup(const BYTE (&table)[N][2], BYTE value, BYTE otherwise) {
  for (const auto& row : table)
    if (row[0] == value) return row[1];
  return otherwise;
}

}  // namespace

BYTE mpcwr_ColourCode(WORD own, WORD formDefault) {
  static const BYTE kClasses[][2] = {{3, 6},   {4, 15},  {7, 3},  {8, 2},   {11, 5}, {15, 1},  {16, 4}, {23, 7},
                                     {35, 13}, {39, 10}, {40, 9}, {43, 12}, {47, 8}, {48, 11}, {55, 14}};
  const WORD word = (own & 0x8000) ? own : formDefault;
  if (word & 0x4000) return BYTE((word & 0x3F) + 16);
  return lookup(kClasses, BYTE(word & 0x3F), 0);
}

BYTE mpcwr_FillCode(const PMedDrawing& d, BYTE formPattern, BYTE* patternNumber) {
  static const BYTE kPatterns[][2] = {{224, 2}, {225, 4}, {226, 6}, {227, 5}, {228, 7},
                                      {229, 8}, {230, 9}, {231, 1}, {246, 3}};
  *patternNumber = 0;
  if (!(d.option & 0x02)) return 0;
  if (d.option & 0x04) {
    *patternNumber = d.pattern;
    return 255;
  }
  const BYTE pattern = d.pattern >= 224 && d.pattern <= 246 ? d.pattern : formPattern;
  return lookup(kPatterns, pattern, 10);
}

LONG mpcwr_LineWidth(const MpOutput* o, DWORD widthWord) {
  const LONG width = (widthWord & 0x80000000u) ? LONG(widthWord & 0xFFFF) : LONG(o->media->constants.value27);
  const BYTE family = o->printer->family;
  return width == 60 && (family == 4 || family == 6) ? 90 : width;
}

int mpcwr_UncoveredSegments(LONG lo, LONG hi, const MpInterval* covered, int count, MpInterval* out) {
  std::vector<MpInterval> sorted(covered, covered + count);
  std::sort(sorted.begin(), sorted.end(), [](const MpInterval& a, const MpInterval& b) { return a.start < b.start; });
  int n = 0;
  LONG at = lo;
  for (const MpInterval& c : sorted) {
    if (c.end <= at || c.end <= c.start) continue;
    if (c.start >= hi) break;
    if (c.start > at) out[n++] = {at, c.start};
    at = c.end;
    if (at >= hi) return n;
  }
  if (at < hi) out[n++] = {at, hi};
  return n;
}

int mpcwr100_otksn(MpStatusContext* s, MpOutput* o) {
  if (o->checkMode) return 0;
  o->stateFlags &= BYTE(~0x08);
  o->sheetState |= 0x2000;
  if (linesBlocked(o)) return 1;
  PMedDef* m = o->media;
  if (!m) return 0;
  const Placement p = freePlacement();
  if (drawRecords(s, o, m->freeLines, m->freeLineCount, p, false, [] { return 0; }) < 0)
    return failed(s, "mpcwr100_otksn err rtn", "mpcwr101_mkvdi err rtn");
  return 0;
}

int mpcwr110_fpksn(MpStatusContext* s, MpOutput* o) {
  if (o->checkMode) return 0;
  if (linesBlocked(o)) return 1;
  PMedGroup* g = o->currentGroup;
  if (!g || !g->lineRecordCount) return 0;
  const Placement p = groupPlacement(o);
  if (drawRecords(s, o, g->lines, g->lineRecordCount, p, true, [] { return 0; }) < 0)
    return failed(s, "mpcwr110_fpksn err rtn", "mpcwr111_fpvdi err rtn");
  return 0;
}

int mpcwr_DrawCutLine(MpStatusContext* s, MpOutput* o, const PMedLine* line, const MpInterval* covered, int count) {
  if (flushIfFull(s, o) < 0 || drawLine(s, o, *line, groupPlacement(o), covered, count) < 0)
    return failed(s, "mpcwr111_fpvdi", "mpcCmdBlock");
  return 0;
}

int mpcwr160_breakksn(MpStatusContext* s, MpOutput* o, SHORT lineNumber, LONG start, LONG end) {
  PMedGroup* g = o->currentGroup;
  if (!g || linesBlocked(o)) return 0;
  const Placement p = groupPlacement(o);
  for (WORD i = 0; i < g->lineRecordCount; ++i) {
    const PMedLine& l = g->lines[i];
    if (l.draw.shape != 10 || l.head.itemNumber != lineNumber || mpccm_PrintSuppressed(o, &l.head)) continue;
    const LONG y1 = p.y(l.draw.geometry[0]), y2 = p.y(l.draw.geometry[2]);
    if (flushIfFull(s, o) < 0 || lineCommand(s, o, l.draw, start, y1, end, y2) < 0)
      return failed(s, "mpcwr160_breakksn", "mpcCmdBlock");
  }
  if (o->commandLength && mpccm_QuietFlush(s, o) < 0) return failed(s, "mpcwr160_breakksn", "mpccm_QuietFlush");
  return 0;
}

int mpcwr_FieldUnderline(MpStatusContext* s, MpOutput* o) {
  const PMedFieldHead* f = o->currentField;
  if (!f || (f->kind == 1 && reinterpret_cast<const PMedCharField*>(f)->attr.box)) return 0;
  const LONG size = o->fieldChars.a.size;
  BYTE block[64] = {};
  block[0] = 1;
  mpPutLe32(block + 4, size * 60 / 105);
  mpPutLe32(block + 8, 1);
  const LONG offset = (o->printer->capabilities & MP_CAP_UNDERLINE_OFFSET) ? 1 : 5;
  const LONG y = o->verticalPosition + o->lineHeight - offset + size * 60 / 210;
  const LONG x = f->horizontal, w = o->fieldChars.fieldWidth, m = o->groupBase + f->vertical;
  LONG ends[4];
  switch (f->kind == 1 ? reinterpret_cast<const PMedCharField*>(f)->attr.rotation & 0x03 : 0) {
    case 1:
      ends[0] = ends[2] = x + y - m;
      ends[1] = m;
      ends[3] = m - w;
      break;
    case 2:
      ends[0] = x;
      ends[2] = x - w;
      ends[1] = ends[3] = 2 * m - y;
      break;
    case 3:
      ends[0] = ends[2] = x + m - y;
      ends[1] = m;
      ends[3] = m + w;
      break;
    default: {
      const LONG left = o->fieldPitch && (o->printer->capabilities & MP_CAP_EXACT_PITCH) && o->device->commandInfo &&
                                o->device->commandInfo->orientation == 3
                            ? x * 582 / o->fieldPitch
                            : x;
      ends[0] = left;
      ends[2] = left + w;
      ends[1] = ends[3] = y;
    }
  }
  for (int i = 0; i < 4; ++i) mpPutLe32(block + 48 + 4 * i, ends[i]);
  if (mpcCmdBlock(s, o, 34, block, sizeof block) < 0) return failed(s, "mpcwr_FieldUnderline", "mpcCmdBlock");
  return 0;
}

// ---- field emphasis ---------------------------------------------------------

int mpcwr_epschars(MpOutput* o, char out[2]) {
  out[0] = out[1] = ' ';
  const PMedFieldHead* f = o->currentField;
  if (!f) return 0;
  const PMedConst& c = o->media->constants;
  if (!(c.recordFlags & 0x02)) return 0;  // the emphasis characters live in 8-byte areas
  if ((f->flags & 0x08) && o->environment->designView != 1) return 0;
  const BYTE* area = nullptr;
  BYTE kind = 0, length = 0;
  if (mpccm_AttrArea(o, &area, &kind, &length) < 0 || kind != 0 || length < 8) return 0;
  BYTE converted[16] = {};
  LONG n = 0;
  mpfcd_RecToSysBuf(o, o->codeSystems[0] == 16 ? 1 : 2, area, 8, converted, sizeof converted, &n, nullptr, nullptr);
  if (n < 8 || converted[5] == 'X') return 0;
  out[0] = char(converted[6]);
  out[1] = char(converted[7]);
  return out[0] != ' ' || out[1] != ' ';
}

int mpcwr_EmphasisColour(char c) {
  if (c == '0') return 25;
  if (c >= '1' && c <= '9') return 16 + (c - '1');
  static const char letters[] = "ABCDEFGHIJKLMNOPQRSTWY";
  static const BYTE codes[] = {0, 1, 10, 7, 11, 9, 4, 26, 13, 12, 8, 27, 28, 29, 14, 5, 30, 2, 31, 6, 15, 3};
  for (int i = 0; letters[i]; ++i)
    if (letters[i] == c) return codes[i];
  return -1;
}

int mpcwr_EmphasisPattern(char c) { return c >= 'A' && c <= 'Q' ? 247 - (c - 'A') : -1; }

namespace {

// The vertical factor of a field's characters in percent: a height scale
// of its own, a whole-number enlargement, or double height.
LONG verticalFactor(const PMedFieldAttr& a) {
  if (a.layout & 0x02) return a.enlargeA[1] ? a.enlargeA[1] : 100;
  if ((a.enlargeA[0] > 2 || a.enlargeA[1] > 2) && a.enlargeA[1]) return LONG(a.enlargeA[1]) * 100;
  const WORD layoutA = a.layout & 0x30;
  return layoutA == 0x10 || layoutA == 0x30 ? 200 : 100;
}

// The emphasis rectangle of the current field; false when it lies outside
// the page or the stream output drops it. The upright rectangle runs along
// the field from its left to its width and up from the line position by the
// character height; a rotated field turns it about the field's start as the
// text turns (the field underline turns the same way).
bool emphasisRectangle(MpOutput* o, LONG r[4]) {
  const PMedFieldHead* f = o->currentField;
  const PMedCharField* cf = f->kind == 1 ? reinterpret_cast<const PMedCharField*>(f) : nullptr;
  const bool button = cf && (cf->attr.buttonKind == 4 || cf->attr.buttonKind == 5);
  const LONG x = f->horizontal, m = o->groupBase + f->vertical;
  const LONG from = button ? LONG(cf->attr.sizeA) * 10 : 0;
  const LONG width = cf && cf->attr.box ? cf->attr.box->values[0] : f->extent;
  const LONG sizeA = cf && cf->attr.charSize ? cf->attr.charSize : o->media->constants.defaultCharSize;
  const LONG sizeB = cf && cf->attr.sizeB ? cf->attr.sizeB : sizeA;
  const LONG height = std::max(sizeA, sizeB) * 10 * (cf ? verticalFactor(cf->attr) : 100) / 100;
  // Along the field (from .. from + width) and up from the line (0 .. height).
  const LONG a0 = from, a1 = from + width;
  LONG x1, y1, x2, y2;
  switch (cf ? cf->attr.rotation & 0x03 : 0) {
    case 1:
      x1 = x - height, x2 = x, y1 = m - a1, y2 = m - a0;
      break;
    case 2:
      x1 = x - a1, x2 = x - a0, y1 = m, y2 = m + height;
      break;
    case 3:
      x1 = x, x2 = x + height, y1 = m + a0, y2 = m + a1;
      break;
    default:
      x1 = x + a0, x2 = x + a1, y1 = m - height, y2 = m;
  }
  if (y1 < 0) {
    if (o->printer->modelKind == MP_PRINTER_STREAM) return false;
    if (o->printer->modelKind != MP_PRINTER_PDF) y1 = 0;
  }
  const LONG pageWidth = o->media->constants.formWidth, pageLength = o->pageLength;
  if (x1 < 0 || (pageWidth && x1 > pageWidth) || (pageLength && y2 > pageLength)) return false;
  r[0] = x1;
  r[1] = y1;
  r[2] = x2;
  r[3] = y2;
  return true;
}

int emphasisBox(MpStatusContext* s, MpOutput* o, const LONG r[4], BYTE colour, BYTE pattern) {
  BYTE block[88] = {};
  block[64] = 255;
  block[65] = colour;
  block[66] = pattern;
  for (int i = 0; i < 4; ++i) mpPutLe32(block + 72 + 4 * i, r[i]);
  return mpcCmdBlock(s, o, 35, block, sizeof block);
}

}  // namespace

int mpcwr400_WriteFldEps(MpStatusContext* s, MpOutput* o, const char marks[2]) {
  const int colour = mpcwr_EmphasisColour(marks[0]);
  const int pattern = mpcwr_EmphasisPattern(marks[1]);
  if (colour < 0 && pattern < 0) return 0;
  LONG r[4];
  if (!emphasisRectangle(o, r)) {
    MP_TRACE(s, "mpcwr400_WriteFldEps", "pcwr401_EpsPosition", 0);
    return 0;
  }
  if (flushIfFull(s, o) < 0) return failed(s, "mpcwr400_WriteFldEps", "mpccm_QuietFlush");
  if (colour >= 0 && emphasisBox(s, o, r, BYTE(colour), 231) < 0)
    return failed(s, "mpcwr400_WriteFldEps", "mpcCmdBlock");
  if (pattern >= 0 && emphasisBox(s, o, r, 7, BYTE(pattern)) < 0)
    return failed(s, "mpcwr400_WriteFldEps", "mpcCmdBlock");
  return 0;
}
