// The line and column tables of a page and the arithmetic on them: every
// vertical position is a distance in 1/7200 inch from the top of the page.
// Also the move to a new line position, the column move, the line check of
// a field, the field write and the line-shift write.
#include <cctype>
#include <cstdlib>
#include <initializer_list>

#include "device_commands.h"
#include "writer.h"

namespace {

// C++ division drops the fraction toward zero, so a negative quotient with a remainder is lowered
// by one: -1 over 66 gives -1, not 0. topOfLine needs this to find lines on the page before.
LONG floorDiv(LONG a, LONG b) {
  LONG q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// 0 means that no fixed pitch applies, and the callers then measure with the line table.
LONG fixedPitch(const MpOutput* o) { return o->deviceBlock ? o->deviceBlock->print.fixedLinePitch : 0; }

// Room for `count` lines; false ("21") when the table cannot be made.
bool sizeTable(MpStatusContext* s, MpOutput* o, WORD count) {
  // The table holds count + 1 boundaries, from the page top at entry 0 to the page end at entry
  // count. The sum is made in DWORD because 65535 + 1 does not fit a WORD.
  const DWORD need = DWORD(count) + 1;
  if (need > o->lineTableCapacity) {
    // The result goes to a local first: when realloc fails, the old block stays valid and the
    // output still owns it, with its old capacity and line count.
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

// An empty table gives 0 without touching lineBoundaries, which may not have been allocated yet.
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
  // The line count must not be 0 here, since it is the divisor. With 66 lines of 1200, index -1
  // lies on page -1: -79200 plus boundary 65 (78000) gives -1200, one line above the first page.
  const LONG count = o->lineCount;
  const LONG pages = floorDiv(index, count);
  return pages * lastBoundary(o) + o->lineBoundaries[index - pages * count];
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

// The kind is tested before the cast, because only a field of kind 1 is read as a PMedCharField.
bool fieldHasBox(const PMedFieldHead* f) {
  return f && f->kind == 1 && reinterpret_cast<const PMedCharField*>(f)->attr.box;
}

}  // namespace

// Builds the boundaries by adding up line heights. In control mode 2 or without a form it succeeds
// and leaves the existing table and page length as they were.
int mpcdt_FormLines(MpStatusContext* s, MpOutput* o) {
  if (o->controlMode == 2 || !o->media) return 0;
  const PMedConst& c = o->media->constants;
  const WORD count = c.linePositions && c.lineCount > 0 ? WORD(c.lineCount > 0xFFFF ? 0xFFFF : c.lineCount) : 0;
  if (!sizeTable(s, o, count)) return -1;
  const WORD lpi = o->environment->linesPerInch;
  // A lines-per-inch setting overrides the heights of the form: 6 gives 7200 / 6 = 1200 for every
  // line. Otherwise the top bit is masked off the form's word, since mpcdt102_fld reads that bit
  // as a pitch mark and it is no part of the height.
  for (DWORD i = 1; i <= count; ++i)
    o->lineBoundaries[i] = o->lineBoundaries[i - 1] + (lpi ? 7200 / lpi : LONG(c.linePositions[i - 1] & 0x7FFF));
  o->pageLength = lastBoundary(o);
  const WORD pitch = c.pitchFlag ? WORD(c.defaultPitch ? c.defaultPitch : 720) : o->linePitch;
  setColumns(o, pitch, WORD(c.columnCount), c.formWidth);
  o->lineShiftLayout = 0;
  return 0;
}

// The index runs on across pages: with 66 lines of 1200, position 80400 is 1200 into page 1 and
// gives 67. Callers that read a per-line table must reduce it modulo the line count. A negative
// position or an empty table gives 0.
DWORD mpcdt_LineIndex(const MpOutput* o, LONG position) {
  const LONG last = lastBoundary(o);
  if (o->lineCount == 0 || last <= 0 || position < 0) return 0;
  const LONG pages = position / last;
  return lineWithin(o, position - pages * last) + DWORD(pages) * o->lineCount;
}

// Besides returning the height, this stores it in lineHeight, which the field underline reads
// later, so a call made only to measure also changes the output's state.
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
  // Both tops are counted from page 0, so the page offset cancels out and only the distance
  // between the two lines remains.
  return topOfLine(o, line + lines) - (pages * last + o->lineBoundaries[line - pages * o->lineCount]);
}

LONG mpcdt_Margin(const MpOutput* o) {
  const LONG first = o->lineCount ? o->lineBoundaries[1] : fixedPitch(o);
  // Integer division sets the limit: a first line of 600 gives 12 and so three lines, one of 601
  // gives 11 and so two. Lines of 1200 therefore have a margin of 2400.
  const LONG lines = first > 0 && 7200 / first > 11 ? 3 : 2;
  return mpcdt_Distance(o, 0, lines);
}

// In mode 0 the target is the lower edge of a line, in mode 1 it is a field position; either way
// the line height is taken off to get the position sent. The new position and line index are
// stored before the commands go out, so they stay changed when a command fails.
int mpcdt130_lndotpos(MpStatusContext* s, MpOutput* o, LONG distance, int mode) {
  DITBL* d = o->device;
  const PRINF* p = o->printer;
  const PMedFieldHead* field = o->currentField;
  const LONG t = o->verticalPosition + distance;
  // A lower edge is also the top of the next line, so mode 0 looks one unit higher to get the
  // height of the line that ends there.
  const LONG h = mpcdt_LineHeight(o, mode == 0 ? t - 1 : t);
  LONG e = t - h;
  if (mode == 1 && (d->printingFlags & 0x02) && o->environment->roundingSwitch == 1 && p->resolutionY) {
    const LONG g = p->resolutionY;
    // Rounds down to a whole device step. At 240 dots the step is 30, and the added 1 lets a
    // position one unit short reach its dot: 1199 becomes 1200.
    e = ((e + 1) * g / 7200) * (7200 / g);
  }
  const bool boxField = mode == 1 && field && (field->kind == 8 || fieldHasBox(field));
  // Fields of kind 8 and boxed fields start at the target itself, which also discards the rounding
  // above.
  if (boxField) e = t;
  const bool printDefinition = o->media && o->media->constants.printDefinition;
  LONG baseline = h;
  if (e < 0) {
    o->verticalPosition = 0;
    // The position cannot go above the page top, so the missing part comes off the baseline
    // instead: target 1000 with height 1200 gives -200 and a baseline of 1200 - 200 + 7 = 1007, or
    // 1006 with bottom placement.
    if (printDefinition) baseline = h + e + ((p->capabilities & MP_CAP_BOTTOM_PLACEMENT) ? 6 : 7);
  } else {
    o->verticalPosition = e;
    if ((p->capabilities & MP_CAP_BOTTOM_PLACEMENT) && mode == 1 && field && field->kind == 1 && !boxField)
      o->verticalPosition = e + (printDefinition ? 6 : 1);
  }
  // The index comes from the target rather than from verticalPosition, which may have been
  // clamped, rounded or shifted by now.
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
  // The product is formed in 64 bits so that a large x cannot overflow. At pitch 720, x = 7200
  // becomes 5820; pitch 0 leaves x unscaled and avoids a division by zero.
  const LONG value = unturnedOrientation3(o) && pitch ? LONG(static_cast<long long>(x) * 582 / pitch) : x;
  if (mpcCmdValue(s, o, 17, value) < 0) {
    MP_TRACE(s, "mpcdt131_colum", "mpcCmdValue", 0);
    return -1;
  }
  return 0;
}

// Decides how to reach a field's line without moving: the result is a set of MP_LINE flags, or -1
// with the status set, and the distance is what mpcdt130_lndotpos must add to the current
// position.
int mpcdt120_line(MpStatusContext* s, MpOutput* o, LONG position, LONG* distance) {
  *distance = 0;
  LONG target = position + o->groupBase;
  if (o->groupMode == 3) {  // groups of kind 3 move relative to the field's line
    LONG n = LONG(o->lineControlCount & 0xFFFF);
    // The count goes backwards unless state flag 0x80 is set: two lines of 1200 from position 4800
    // give target 2400, or 7200 with the flag.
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
        // The group's base moves along with the field, so fields placed later keep their spacing:
        // margin 2400 and target 1800 shift the whole group down by 600.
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
  // A field on the current line still gets a move of distance 0; the pending commands are flushed
  // only once they exceed 3072.
  if (target == o->verticalPosition) return MP_LINE_MOVE | (o->commandLength > 3072 ? MP_LINE_FLUSH : 0);
  if (target > o->verticalPosition) {
    *distance = target - o->verticalPosition;
    return MP_LINE_FLUSH | MP_LINE_MOVE;
  }
  // A target above the current position needs a new page. The distance is then the full target,
  // which is right only if verticalPosition is 0 when the move is made.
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
  // Pending commands belong to the old page, so they are flushed before the page steps below.
  // Those run in order: end the page, merge, start the next one, and draw the free lines if state
  // flag 0x08 asks for them.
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
    // This must follow the line move, which sets lineIndex. The top bit of the line's word selects
    // pitch 600; the modulo brings an index counted across pages back into the form's table.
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
    // The setting goes back to 1 before the result is tested, so a failed write restores it too.
    if (o->fillerMode) ExMpStrAllSpaceCtl(o->module, 1);
    if (result < 0) return fail("mpcwr213_flded");
    return 0;
  }
  const bool device = o->writeKind == MP_ITEM_DEVICE_BARCODE;
  if ((device ? mpcwr252_bcwrt(s, o) : mpcwr254_arbcd(s, o)) < 0) {
    // A failed bar code is traced but does not fail the field: the function still returns 0.
    mpccm_StatusFreeze(s);
    MP_TRACE(s, "mpcdt102_fld", device ? "mpcwr252_bcwrt" : "mpcwr254_arbcd", 0);
  }
  return 0;
}

namespace {

// The reset sequence before every line of a line-shift write.
int lineShiftReset(MpStatusContext* s, MpOutput* o) {
  static const char empty = 0;
  struct Value {
    BYTE code;
    LONG value;
  };
  // The values are split into lists because commands 91 and 92 carry data and command 3 carries
  // nothing, and each has its fixed place in the sequence.
  const Value head[] = {{9, LONG(mpccm_OutCodeKind(o))}, {14, 0}, {24, 105}, {22, 1440}, {29, 0}, {26, 0}, {25, 0}};
  for (const Value& v : head)
    if (mpcCmdValue(s, o, v.code, v.value) < 0) return -1;
  if (mpcCmdData(s, o, 91, &empty, 1) < 0) return -1;
  const Value middle[] = {{15, 0}, {12, 0}, {56, 105}, {19, 720}, {28, 0}, {58, 0}, {57, 0}};
  for (const Value& v : middle)
    if (mpcCmdValue(s, o, v.code, v.value) < 0) return -1;
  if (mpcCmdData(s, o, 92, &empty, 1) < 0) return -1;
  const Value tail[] = {{13, 0}, {81, 0}, {82, 0}, {5, 0}, {76, 0}, {6, 0}, {4, 0}};
  for (const Value& v : tail)
    if (mpcCmdValue(s, o, v.code, v.value) < 0) return -1;
  if (mpcCmdBare(s, o, 3) < 0) return -1;
  for (BYTE code : {48, 32, 10, 102})
    if (mpcCmdValue(s, o, code, 0) < 0) return -1;
  return 0;
}

// Advances n lines from the current line, starting new pages for the part
// of the move that passes the page end.
int advanceLines(MpStatusContext* s, MpOutput* o, LONG n) {
  LONG target = o->verticalPosition + mpcdt_Distance(o, o->verticalPosition, n);
  // Each page length taken off costs one page skip: from 78000, three lines of 1200 reach 81600,
  // which on a page of 79200 becomes 2400 on the next. The test for a positive length keeps the
  // loop from running forever.
  while (target >= o->device->pageLength && o->device->pageLength > 0) {
    target -= o->device->pageLength;
    if (Mpccm_SkipPage(s, o) < 0) return -1;
  }
  const LONG height = mpcdt_LineHeight(o, target);
  // The height is added because mode 0 expects the line's lower edge and takes it off again.
  // verticalPosition is read after the skips, so the move ends at the target whatever they left
  // there.
  return mpcdt130_lndotpos(s, o, target + height - o->verticalPosition, 0);
}

// Despite the name the position stays on the current line: at 2400 with height 1200 the lower edge
// is 3600, and the move subtracts 1200 again. Its effect is to send the line's commands.
int currentLineDown(MpStatusContext* s, MpOutput* o) {
  return mpcdt130_lndotpos(s, o, mpcdt_LineHeight(o, o->verticalPosition), 0);
}

}  // namespace

// Handles a verb of a letter and three digits, or APAG or BPAG: "A" and "P" move before printing,
// "B" prints first and then moves. The refusals up to the line count test come before any output
// or change of state.
int mpcdt103_lndotwrt(MpStatusContext* s, MpOutput* o, MpFeedbackArea* f, const void* record) {
  auto fail = [&](const char* callee) {
    MP_TRACE(s, "mpcdt103_lndotwrt", callee, 0);
    return -1;
  };
  auto refuse = [&](DWORD word) {
    mpStatus(s, word);
    return fail(nullptr);
  };
  if (!(o->openFlags & MP_OPEN_PAGE_CONTROL) || !(o->pageFlags & 0x02))
    return refuse(MpStatusWord('9', '0', 0x63, 0x30));
  if (o->partitionCount > 0) return refuse(MpStatusWord('6', 'A', 0x60, 0x30));
  const char* word = f->verb;
  const bool digits = std::isdigit(BYTE(word[1])) && std::isdigit(BYTE(word[2])) && std::isdigit(BYTE(word[3]));
  const LONG n = digits ? (word[1] - '0') * 100 + (word[2] - '0') * 10 + (word[3] - '0') : 0;
  // The lower-case codes keep the page verbs apart from "A" and "B" with digits: "A003" gives 'A'
  // with n = 3, APAG gives 'a'.
  const char control = digits ? word[0] : std::memcmp(word, "APAG", 4) == 0 ? 'a'
                                         : std::memcmp(word, "BPAG", 4) == 0 ? 'b'
                                                                               : 0;
  if (!control) return refuse(MpStatusWord('2', '6', 0x63, 0x30));
  if (digits && control != 'A' && control != 'B' && control != 'P') return refuse(MpStatusWord('2', '6', 0x62, 0x30));
  if (o->lineCount == 0) return refuse(MpStatusWord('2', '6', 0x63, 0x30));
  o->record = static_cast<const BYTE*>(record);
  if (Mpccm_MergeCtl(s, o) < 0) return fail("Mpccm_MergeCtl");
  if (mpccm237_pgctl(s, o) < 0) return fail("mpccm237_pgctl");
  if ((o->stateFlags & 0x08) && mpcwr100_otksn(s, o) < 0) return fail("mpcwr100_otksn");
  MpDeviceHead* b = o->deviceBlock;
  const WORD fixed = b->print.fixedLinePitch;
  // With the fixed pitch at 0 the moves below measure with the line table. Each way out after this
  // point must put the saved value back first, as the refusal inside the switch does.
  b->print.fixedLinePitch = 0;
  int moved = 0;
  switch (control) {
    case 'A':
      moved = advanceLines(s, o, n);
      break;
    case 'P': {
      // The target is the lower edge of line n, so "P003" with lines of 1200 gives 3600 and prints
      // at 2400.
      const LONG target = n ? mpcdt_Distance(o, 0, n) : 0;
      if (n == 0 || target > o->pageLength) {
        b->print.fixedLinePitch = fixed;
        return refuse(MpStatusWord('2', '6', 0x61, 0x30));
      }
      // A line already passed is reached on a new page: at position 2400, "P003" stays on this
      // page, while "P002" has target 2400 and skips.
      if (target <= o->verticalPosition && Mpccm_SkipPage(s, o) < 0) moved = -1;
      if (moved == 0) moved = mpcdt130_lndotpos(s, o, target - o->verticalPosition, 0);
      break;
    }
    case 'a':
      moved = Mpccm_SkipPage(s, o) < 0 ? -1 : currentLineDown(s, o);
      break;
    default:  // "B" and "BPAG" print on the current line
      moved = currentLineDown(s, o);
      break;
  }
  if (moved == 0 && o->device->lineShiftMargin) {
    const LONG margin = mpcdt_Margin(o);
    // The margin is passed as a lower edge, so the record lands on the line that ends at the
    // margin. Past the bottom margin the same line is used on a new page.
    if (o->verticalPosition < margin) moved = mpcdt130_lndotpos(s, o, margin - o->verticalPosition, 0);
    else if (o->verticalPosition > o->device->pageLength - margin)
      moved = Mpccm_SkipPage(s, o) < 0 ? -1 : mpcdt130_lndotpos(s, o, margin, 0);
  }
  b->print.fixedLinePitch = fixed;
  if (moved < 0) return fail("mpcdt130_lndotpos");
  if (mpccm234_stmwt(s, o) < 0) return fail("mpccm234_stmwt");
  WORD length = 0;
  // The record starts with a two-byte length that does not count itself. It is copied out because
  // the record need not be aligned for a WORD; length 0 moves the position but writes no data.
  std::memcpy(&length, record, 2);
  if (length > 0) {
    // The reset is flushed before the data, which goes straight to mpfwr000_write and would
    // otherwise overtake the pending commands.
    if (lineShiftReset(s, o) < 0 || mpccm234_stmwt(s, o) < 0) return fail("mpccm234_stmwt");
    if (mpfwr000_write(s, o->device, b, static_cast<const BYTE*>(record) + 2, length) < 0)
      return fail("mpfwr000_write");
    o->pageOutput = 1;
    o->pageHasContent = 1;
    o->pageEnded = 0;
  }
  // The "before" verbs finish here, after the data: "B" moves on n lines and BPAG ends the page.
  if (control == 'B' && advanceLines(s, o, n) < 0) return fail("Mpccm_SkipPage");
  if (control == 'b' && mpccm231_pgskp(s, o) < 0) return fail("mpccm231_pgskp");
  if (mpccm234_stmwt(s, o) < 0) return fail("mpccm234_stmwt");
  mpcAnswer(o, f, 0);
  return 0;
}
