// The line and column tables of a page and the arithmetic on them: every
// vertical position is a distance in 1/7200 inch from the top of the page.
// Also the move to a new line position, the column move, the line check of
// a field, the field write and the line-shift write.
#include <cstdlib>

#include "device_commands.h"
#include "writer.h"

namespace {

LONG floorDiv(LONG a, LONG b) {
  LONG q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

LONG fixedPitch(const MpOutput* o) { return o->deviceBlock ? o->deviceBlock->print.fixedLinePitch : 0; }

// Room for `count` lines; false ("21") when the table cannot be made.
bool sizeTable(MpStatusContext* s, MpOutput* o, WORD count) {
  const DWORD need = DWORD(count) + 1;
  if (need > o->lineTableCapacity) {
    void* grown = std::realloc(o->lineBoundaries, need * sizeof(LONG));
    if (!grown) {
      mpStatus(s, MpStatusWord('2', '1', 0xb0, 0x00));
      MP_TRACE(s, "mpcdt_LineTable", "realloc", 0);
      return false;
    }
    o->lineBoundaries = static_cast<LONG*>(grown);
    o->lineTableCapacity = need;
  }
  o->lineCount = count;
  o->lineBoundaries[0] = 0;
  return true;
}

LONG lastBoundary(const MpOutput* o) { return o->lineCount ? o->lineBoundaries[o->lineCount] : 0; }

// The line (0 to count - 1) whose top is the last not above `r`, 0 <= r < L.
DWORD lineWithin(const MpOutput* o, LONG r) {
  DWORD low = 0, high = o->lineCount;  // boundaries[low] <= r < boundaries[high]
  while (high - low > 1) {
    const DWORD mid = (low + high) / 2;
    if (o->lineBoundaries[mid] <= r)
      low = mid;
    else
      high = mid;
  }
  return low;
}

// Top of line `index` counted across pages.
LONG topOfLine(const MpOutput* o, LONG index) {
  const LONG count = o->lineCount;
  const LONG pages = floorDiv(index, count);
  return pages * lastBoundary(o) + o->lineBoundaries[index - pages * count];
}

// Columns of the line-shift page by paper size code and orientation.
WORD columnsOf(int paperSize, int orientation) {
  if (orientation == 3) return 136;
  struct Row {
    int code;
    WORD portrait, landscape;
  };
  static const Row rows[] = {{3, 110, 159}, {4, 77, 110}, {5, 52, 77},   {20, 95, 136},
                             {21, 65, 95},  {32, 36, 54}, {33, 136, 136}, {64, 136, 136}};
  for (const Row& r : rows)
    if (r.code == paperSize) return orientation == 2 ? r.landscape : r.portrait;
  return 77;
}

void setColumns(MpOutput* o, WORD pitch, WORD count, LONG width) {
  o->columnPitch = pitch;
  o->columnCount = count;
  o->lineWidth = width;
}

bool unturnedOrientation3(const MpOutput* o) {
  const PRINF* p = o->printer;
  return o->device->commandInfo && o->device->commandInfo->orientation == 3 &&
         (p->printerClass == 3 || p->printerClass == 5) && !(p->capabilities & MP_CAP_ORIENTATION3);
}

bool fieldHasBox(const PMedFieldHead* f) {
  return f && f->kind == 1 && reinterpret_cast<const PMedCharField*>(f)->attr.box;
}

}  // namespace

int mpcdt_FormLines(MpStatusContext* s, MpOutput* o) {
  if (o->controlMode == 2 || !o->media) return 0;
  const PMedConst& c = o->media->constants;
  const WORD count = c.linePositions && c.lineCount > 0 ? WORD(c.lineCount > 0xFFFF ? 0xFFFF : c.lineCount) : 0;
  if (!sizeTable(s, o, count)) return -1;
  const WORD lpi = o->environment->linesPerInch;
  for (DWORD i = 1; i <= count; ++i)
    o->lineBoundaries[i] = o->lineBoundaries[i - 1] + (lpi ? 7200 / lpi : LONG(c.linePositions[i - 1] & 0x7FFF));
  o->pageLength = lastBoundary(o);
  const WORD pitch = c.pitchFlag ? WORD(c.defaultPitch ? c.defaultPitch : 720) : o->linePitch;
  setColumns(o, pitch, WORD(c.columnCount), c.formWidth);
  o->lineShiftLayout = 0;
  return 0;
}

int mpcdt_RequestLines(MpStatusContext* s, MpOutput* o, WORD count, const BYTE* codes, int orientation,
                       int paperSize) {
  if (o->controlMode == 2) return 0;
  if (!sizeTable(s, o, count)) return -1;
  const WORD lpi = o->environment->linesPerInch;
  for (DWORD i = 1; i <= count; ++i) {
    const BYTE code = codes[i - 1];
    const LONG height = lpi ? 7200 / lpi : code == 1 ? 900 : code == 2 ? 600 : 1200;
    o->lineBoundaries[i] = o->lineBoundaries[i - 1] + height;
  }
  o->pageLength = lastBoundary(o);
  if (orientation == 4 || orientation == 5) orientation -= 3;
  const WORD columns = columnsOf(paperSize, orientation);
  setColumns(o, o->linePitch, columns, LONG(o->linePitch) * columns);
  o->lineShiftLayout = 1;
  return 0;
}

DWORD mpcdt_LineIndex(const MpOutput* o, LONG position) {
  const LONG last = lastBoundary(o);
  if (o->lineCount == 0 || last <= 0 || position < 0) return 0;
  const LONG pages = position / last;
  return lineWithin(o, position - pages * last) + DWORD(pages) * o->lineCount;
}

LONG mpcdt_LineHeight(MpOutput* o, LONG position) {
  LONG h = fixedPitch(o);
  if (!h && o->lineCount) {
    const DWORD i = mpcdt_LineIndex(o, position) % o->lineCount;
    h = o->lineBoundaries[i + 1] - o->lineBoundaries[i];
  }
  o->lineHeight = h;
  return h;
}

LONG mpcdt_Distance(const MpOutput* o, LONG position, LONG lines) {
  if (const LONG fixed = fixedPitch(o)) return fixed * lines;
  if (o->lineCount == 0 || lastBoundary(o) <= 0) return 0;
  const LONG first = LONG(mpcdt_LineIndex(o, position < 0 ? 0 : position) % o->lineCount);
  return topOfLine(o, first + lines) - o->lineBoundaries[first];
}

LONG mpcdt_RelativeDistance(const MpOutput* o, LONG position, LONG lines) {
  if (o->lineCount == 0 || lastBoundary(o) <= 0) return fixedPitch(o) * lines;
  if (const LONG fixed = fixedPitch(o)) return fixed * lines;
  const LONG last = lastBoundary(o);
  const LONG pages = position >= 0 ? position / last : 0;
  const LONG line = LONG(mpcdt_LineIndex(o, position));
  return topOfLine(o, line + lines) - (pages * last + o->lineBoundaries[line - pages * o->lineCount]);
}

LONG mpcdt_Margin(const MpOutput* o) {
  const LONG first = o->lineCount ? o->lineBoundaries[1] : fixedPitch(o);
  const LONG lines = first > 0 && 7200 / first > 11 ? 3 : 2;
  return mpcdt_Distance(o, 0, lines);
}

int mpcdt130_lndotpos(MpStatusContext* s, MpOutput* o, LONG distance, int mode) {
  DITBL* d = o->device;
  const PRINF* p = o->printer;
  const PMedFieldHead* field = o->currentField;
  const LONG t = o->verticalPosition + distance;
  const LONG h = mpcdt_LineHeight(o, mode == 0 ? t - 1 : t);
  LONG e = t - h;
  if (mode == 1 && (d->printingFlags & 0x02) && o->environment->roundingSwitch == 1 && p->resolutionY) {
    const LONG g = p->resolutionY;
    e = ((e + 1) * g / 7200) * (7200 / g);
  }
  const bool boxField = mode == 1 && field && (field->kind == 8 || fieldHasBox(field));
  if (boxField) e = t;
  const bool printDefinition = o->media && o->media->constants.printDefinition;
  LONG baseline = h;
  if (e < 0) {
    o->verticalPosition = 0;
    if (printDefinition) baseline = h + e + ((p->capabilities & MP_CAP_BOTTOM_PLACEMENT) ? 6 : 7);
  } else {
    o->verticalPosition = e;
    if ((p->capabilities & MP_CAP_BOTTOM_PLACEMENT) && mode == 1 && field && field->kind == 1 && !boxField)
      o->verticalPosition = e + (printDefinition ? 6 : 1);
  }
  o->lineIndex = mpcdt_LineIndex(o, mode == 1 ? t : t - 1);
  const LONG v = unturnedOrientation3(o) ? LONG(o->lineIndex) * 840 : o->verticalPosition;
  auto fail = [&](const char* callee) {
    MP_TRACE(s, "mpcdt130_lndotpos", callee, 0);
    return -1;
  };
  if (mpcCmdValue(s, o, 97, baseline) < 0 || mpcCmdValue(s, o, 20, v) < 0) return fail("mpcCmdValue");
  if (mpccm234_stmwt(s, o) < 0) return fail("mpccm234_stmwt");
  if (o->controlMode == 1) {
    if (mpccm235_ioctl(s, o, 5) < 0) return fail("mpccm235_ioctl");
  } else {
    o->pageContentFlags |= 0x04;
    o->pageOutput = 1;
  }
  return 0;
}

int mpcdt131_colum(MpStatusContext* s, MpOutput* o, LONG x, WORD pitch) {
  const LONG value = unturnedOrientation3(o) && pitch ? LONG(static_cast<long long>(x) * 582 / pitch) : x;
  if (mpcCmdValue(s, o, 17, value) < 0) {
    MP_TRACE(s, "mpcdt131_colum", "mpcCmdValue", 0);
    return -1;
  }
  return 0;
}

int mpcdt120_line(MpStatusContext* s, MpOutput* o, LONG position, LONG* distance) {
  *distance = 0;
  LONG target = position + o->groupBase;
  if (o->groupMode == 3) {  // groups of kind 3 move relative to the field's line
    LONG n = LONG(o->lineControlCount & 0xFFFF);
    if (!(o->stateFlags & 0x80)) n = -n;
    target = position + mpcdt_RelativeDistance(o, position, n);
  }
  if (o->controlMode == 2) return MP_LINE_FLUSH;
  auto fail = [&](DWORD word) {
    mpStatus(s, word);
    MP_TRACE(s, "mpcdt120_line", nullptr, 0);
    return -1;
  };
  const DWORD above = MpStatusWord('6', '1', 0xb0, 0x00), below = MpStatusWord('6', '2', 0xb0, 0x00);
  if (o->lineCount == 0 && !fixedPitch(o)) return fail(below);
  if (o->environment->marginKeep) {
    const LONG margin = mpcdt_Margin(o);
    if (target < margin) {
      if (o->groupMode == 4 && (o->placementMode & 0x02)) {
        o->groupBase += margin - target;
        target = margin;
      } else {
        return fail(above);
      }
    }
    if (target >= o->pageLength - margin) return fail(below);
  } else {
    if (target < 0) return fail(above);
    if (target >= o->pageLength) return fail(below);
  }
  if (target == o->verticalPosition) return MP_LINE_MOVE | (o->commandLength > 3072 ? MP_LINE_FLUSH : 0);
  if (target > o->verticalPosition) {
    *distance = target - o->verticalPosition;
    return MP_LINE_FLUSH | MP_LINE_MOVE;
  }
  if (o->controlMode <= 1) {
    *distance = target;
    return MP_LINE_FLUSH | MP_LINE_MOVE | MP_LINE_NEW_PAGE;
  }
  return fail(MpStatusWord('7', '9', 0x90, 0x30));
}

int mpcdt102_fld(MpStatusContext* s, MpOutput* o) {
  PMedFieldHead* field = o->currentField;
  auto fail = [&](const char* callee) {
    MP_TRACE(s, "mpcdt102_fld", callee, 0);
    return -1;
  };
  if (mpccm201_chk(s, o, 3) < 0) return fail("mpccm201_chk");
  LONG distance = 0;
  const int flags = mpcdt120_line(s, o, field->vertical, &distance);
  if (flags < 0) return fail("mpcdt120_line");
  if ((flags & MP_LINE_FLUSH) && mpccm234_stmwt(s, o) < 0) return fail("mpccm234_stmwt");
  if (flags & MP_LINE_NEW_PAGE) {
    if (mpccm231_pgskp(s, o) < 0) return fail("mpccm231_pgskp");
    if (Mpccm_MergeCtl(s, o) < 0) return fail("Mpccm_MergeCtl");
    if (mpccm237_pgctl(s, o) < 0) return fail("mpccm237_pgctl");
    if ((o->stateFlags & 0x08) && mpcwr100_otksn(s, o) < 0) return fail("mpcwr100_otksn");
  }
  o->pageEnded = 0;
  o->pageHasContent = 1;
  if ((flags & MP_LINE_MOVE) && mpcdt130_lndotpos(s, o, distance, 1) < 0) return fail("mpcdt130_lndotpos");
  const PMedConst& c = o->media->constants;
  const WORD formPitch = WORD(c.defaultPitch ? c.defaultPitch : 720);
  WORD pitch = c.pitchFlag ? formPitch : o->linePitch;
  if (!c.pitchFlag && pitch == 720 && c.linePositions && c.lineCount > 0) {
    const bool narrow = c.linePositions[o->lineIndex % DWORD(c.lineCount)] & 0x8000;
    pitch = narrow ? 600 : formPitch;
  }
  o->fieldPitch = pitch;
  if (mpcdt131_colum(s, o, field->horizontal, pitch) < 0) return fail("mpcdt131_colum");
  if (o->writeKind == MP_ITEM_TEXT) {
    if (o->fillerMode) {
      ExMpStrAllSpaceCtl(o->module, 0);
      o->fillerUsed = 0;
    }
    const int result = mpcwr213_flded(s, o);
    if (o->fillerMode) ExMpStrAllSpaceCtl(o->module, 1);
    if (result < 0) return fail("mpcwr213_flded");
    return 0;
  }
  const bool device = o->writeKind == MP_ITEM_DEVICE_BARCODE;
  if ((device ? mpcwr252_bcwrt(s, o) : mpcwr254_arbcd(s, o)) < 0) {
    mpccm_StatusFreeze(s);
    MP_TRACE(s, "mpcdt102_fld", device ? "mpcwr252_bcwrt" : "mpcwr254_arbcd", 0);
  }
  return 0;
}
