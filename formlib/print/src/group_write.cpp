// Group placement and the data sequence: where a group starts, the new page
// or partition it needs, the fields it writes in form order, and the line
// position below it; the fit check before a group is written and the
// all-fields write.
#include <algorithm>

#include "device_commands.h"
#include "media.h"
#include "writer.h"

namespace {

BYTE lineControlOf(const MpOutput* o) { return BYTE(o->lineControl >> 8); }
LONG countOf(const MpOutput* o) { return LONG(o->lineControlCount); }
bool partitioned(const MpOutput* o) { return o->partitionCount > 0; }
bool overflowOptions(const MpOutput* o) { return o->media && (o->media->constants.formFlags & 0x48); }
bool framed(const MpOutput* o) { return o->media && o->media->frameLinkRecordCount > 0; }

// The area a group of a frame form is written in.
PMedFrameLink* frameOf(const PMedGroup* g) { return g ? static_cast<PMedFrameLink*>(g->frameLink) : nullptr; }

int failed(MpStatusContext* s, const char* routine, const char* callee) {
  MP_TRACE(s, routine, callee, 0);
  return -1;
}

// Writes one field by its item kind (text, barcodes, postal codes, IDs).
int writeField(MpStatusContext* s, MpOutput* o, PMedFieldHead* f, const char* routine) {
  const int kind = mpcwr_ItemKind(f);
  mpfchr_SetField(o, f);
  o->writeKind = BYTE(kind < 0 ? MP_ITEM_NOTHING_3 : kind);
  switch (kind) {
    case MP_ITEM_TEXT:
    case MP_ITEM_DEVICE_BARCODE:
    case MP_ITEM_BARCODE:
      if (mpccm_PrintSuppressed(o, f)) return 0;
      if (o->repeatTable) {
        mpccm_RepeatCheck(o);
        if (o->repeatSuppressed) return 0;
      }
      switch (mpccm_GrpsCapture(o, f)) {
        case 1:
          return 0;
        case -1:
          mpStatus(s, MpStatusWord('2', '1', 0xB0, 0x00));
          return failed(s, routine, "ExMpMemSpget");
        default:
          return mpcdt102_fld(s, o) < 0 ? failed(s, routine, "mpcdt102_fld") : 0;
      }
    case MP_ITEM_POSTAL: {
      const bool own = o->device->postalMark == 1;
      if ((own ? mpcwr251_zip(s, o) : mpcwr255_zip(s, o)) < 0)
        return failed(s, routine, own ? "mpcwr251_zip" : "mpcwr255_zip");
      return 0;
    }
    case MP_ITEM_ID:
      return mpcwr250_idwrt(s, o) < 0 ? failed(s, routine, "mpcwr250_idwrt") : 0;
    default:
      return 0;
  }
}

// Base position of a line-follow group outside frames.
int lineFollowBase(MpStatusContext* s, MpOutput* o, LONG* base) {
  const BYTE control = lineControlOf(o);
  const LONG n = countOf(o);
  o->savedLinePosition = o->verticalPosition;
  if (control == 0x08 && mpcdt130_lndotpos(s, o, mpcdt_Distance(o, o->verticalPosition, n + 1), 0) < 0)
    return failed(s, "mpcdt101_grp", "mpcdt130_lndotpos");
  switch (control) {
    case 0x01:
      *base = mpcdt_Distance(o, 0, n);
      break;
    case 0x02:
      *base = n;
      break;
    case 0x20:
    case 0x80:
      *base = 0;
      break;
    default:
      *base = o->verticalPosition;
  }
  if (control == 0x80 && Mpccm_SkipBlock(s, o, 0) < 0) return failed(s, "mpcdt101_grp", "Mpccm_SkipBlock");
  if (control == 0x20 && mpccm231_pgskp(s, o) < 0) return failed(s, "mpcdt101_grp", "mpccm231_pgskp");
  return 0;
}

// The bottom of the area the current group is written in: the current area
// when it belongs to the group's frame, else the frame's first area; the
// page end outside frames.
LONG frameBottom(const MpOutput* o) {
  const PMedFrameLink* frame = framed(o) ? frameOf(o->currentGroup) : nullptr;
  if (!frame) return o->pageLength;
  if (o->currentFrame && o->currentFrame->head == frame->head)
    frame = o->currentFrame;
  else
    frame = frame->head;
  return std::min<LONG>(frame->top + frame->height, o->pageLength);
}

// A frame form's group enters its frame at the frame's first area, unless
// an area of the same frame is current; the line position becomes the
// area's top. The page's left origin is kept while the groups move it.
void enterGroupFrame(MpOutput* o, PMedFrameLink* frame) {
  if (!o->currentFrame && o->deviceBlock) o->savedLeftOrigin = o->deviceBlock->originX;
  if (o->currentFrame && o->currentFrame->head == frame->head) return;
  o->currentFrame = frame->head;
  o->verticalPosition = frame->head->top;
  o->frameX = frame->head->x;
}

// Frame groups are written at their area's x, the other groups of a frame
// form at the page's left origin; pending commands are written first, as
// they are placed by the origin in force when they go out.
int placeOrigin(MpStatusContext* s, MpOutput* o, LONG x) {
  MpDeviceHead* b = o->deviceBlock;
  if (!b || b->originX == o->savedLeftOrigin + x) return 0;
  if (mpccm234_stmwt(s, o) < 0) return failed(s, "mpcdt101_grp", "mpccm234_stmwt");
  b->originX = o->savedLeftOrigin + x;
  return 0;
}

int fixedBase(MpStatusContext* s, MpOutput* o, LONG* base) {
  const BYTE control = lineControlOf(o);
  *base = o->currentGroup ? o->currentGroup->start : 0;
  if (framed(o) && frameOf(o->currentGroup) && o->currentFrame) *base += o->currentFrame->top;
  if (control == 0x20 && mpccm231_pgskp(s, o) < 0) return failed(s, "mpcdt101_grp", "mpccm231_pgskp");
  if (control == 0x80 && Mpccm_SkipBlock(s, o, 0) < 0) return failed(s, "mpcdt101_grp", "Mpccm_SkipBlock");
  return 0;
}

// The bottom a group of kind 4 needs, by its placement and line control;
// false when the combination always fits.
bool reportGroupBottom(const MpOutput* o, LONG* bottom, LONG* extra) {
  const BYTE control = lineControlOf(o);
  const LONG n = countOf(o), h = o->groupHeight, now = o->verticalPosition;
  *extra = 0;
  if (o->placementMode & 0x02) {
    switch (control) {
      case 0x20:
      case 0x80:
        *bottom = h;
        return true;
      case 0x10:
      case 0x40:
        *bottom = now + h;
        return true;
      case 0x08:
        *bottom = now + mpcdt_Distance(o, now, n) + h;
        return true;
      case 0x04:
        *bottom = now + h;
        *extra = mpcdt_Distance(o, now, n);
        return true;
      case 0x01:
        *bottom = mpcdt_Distance(o, 0, n) + h;
        return true;
      case 0x02:
        *bottom = n + h;
        return true;
      default:
        return false;
    }
  }
  if (control == 0 || (control & (control - 1))) return false;
  const LONG fixed = o->currentGroup ? o->currentGroup->start : 0;
  *bottom = fixed + h;
  if (control == 0x04) *extra = mpcdt_Distance(o, fixed, n);
  return true;
}

// The group's fields with a box that follows the record are measured
// before the group's frames are drawn: in check mode, when the group has
// frames (its ruled lines and boxes), or with the environment's emphasis
// mode 5 on a form with the emphasis option.
bool measuresFieldsWithFrames(const MpOutput* o) {
  const PMedGroup* g = o->currentGroup;
  if (o->checkMode || (g && g->lineRecordCount)) return true;
  return o->environment->emphasisMode == 5 && o->media && (o->media->constants.optionFlags & 0x0400);
}

// The emphasis field write with the placement, base, line position and
// frame x of the group kept (a top check measures from the top).
int emphasisFieldsOfGroup(MpStatusContext* s, MpOutput* o) {
  const BYTE placement = o->placementMode;
  const LONG base = o->groupBase, line = o->verticalPosition, frameX = o->frameX;
  if (o->checkMode && o->checkLimit.topCheck) o->groupBase = o->verticalPosition = o->frameX = 0;
  const int result = mpcdt_EmphasisFieldWrite(s, o);
  o->placementMode = placement;
  o->groupBase = base;
  o->verticalPosition = line;
  o->frameX = frameX;
  return result;
}

}  // namespace

int mpcdt020_ftdotchk(MpStatusContext* s, MpOutput* o) {
  o->overflowMark = 0;
  const MpCheckLimit& limit = o->checkLimit;
  const LONG available = limit.underLimitSet ? limit.underLimit : frameBottom(o);
  auto overflow = [&]() {
    if (o->checkMode) {
      o->overflowMark = 1;
      return -1;
    }
    mpStatus(s, o->overflowStatus);
    return failed(s, "mpcdt020_ftdotchk", nullptr);
  };
  auto refuse = [&](char second) {
    mpStatus(s, MpStatusWord('8', second, 0x90, 0x30));
    return failed(s, "mpcdt020_ftdotchk", nullptr);
  };
  const BYTE control = lineControlOf(o);
  if (o->controlMode >= 2 && o->controlMode <= 4 && (control == 0x20 || control == 0x10)) return refuse('3');
  const bool placed = o->placementMode & 0x06;
  LONG bottom = 0, extra = 0;
  switch (o->groupMode) {
    case 1:
      if (!overflowOptions(o)) return 0;
      if (!placed) return refuse('4');
      bottom = ((o->placementMode & 0x02) ? o->verticalPosition : o->currentGroup->start) + o->groupHeight;
      break;
    case 2:
      if (!overflowOptions(o)) return 0;
      return refuse('5');
    case 4:
      if (!overflowOptions(o)) return refuse('5');
      if (!placed) return refuse('4');
      if (!reportGroupBottom(o, &bottom, &extra)) return 0;
      break;
    default:
      return 0;
  }
  if (bottom + extra > available) return overflow();
  if (!o->environment->marginKeep) return 0;
  const LONG margin = mpcdt_Margin(o);
  const LONG top = bottom - o->groupHeight;
  if (o->groupMode == 4 && top < margin) {
    if (!(o->placementMode & 0x02)) {
      mpStatus(s, MpStatusWord('6', '1', 0xb0, 0x00));
      return failed(s, "mpcdt020_ftdotchk", nullptr);
    }
    bottom += margin - top;
  }
  return available - margin < bottom ? overflow() : 0;
}

// The under-limit: a check sets it from its check data; outside check mode
// the write that follows keeps it only while it names the checked group
// with the same verb (and, for line controls 0x08, 0x04 and 0x01, the same
// line count). Only forms with the overflow options keep one.
int mpcdt200_SetUnderLimit(MpStatusContext* s, MpOutput* o) {
  if (!overflowOptions(o)) return 0;
  MpCheckLimit& k = o->checkLimit;
  auto refuse = [&](DWORD word) {
    mpStatus(s, word);
    return failed(s, "mpcdt200_SetUnderLimit", nullptr);
  };
  if (!o->checkMode) {
    const BYTE control = lineControlOf(o);
    const bool counted = control == 0x08 || control == 0x04 || control == 0x01;
    const bool same = o->currentGroup && std::memcmp(o->currentGroup->name, k.groupName, 8) == 0 &&
                      o->positioningCode == k.verbCode && (!counted || o->lineControlCount == k.lineCount);
    if (!same) k.underLimitSet = 0;
    return 0;
  }
  if (k.topCheck) {
    // Measured as if at the top: the current position must not be below a
    // given limit; the limit becomes the page end.
    if (k.position && o->verticalPosition > k.position) return refuse(MpStatusWord('6', '2', 0xB0, 0x00));
    o->verticalPosition = 0;
    o->frameX = 0;
    k.kind = 1;
    k.underLimit = o->pageLength;
    k.underLimitSet = 1;
    return 0;
  }
  LONG limit = o->pageLength;
  switch (k.kind) {
    case 1:  // blank: the page end
      break;
    case 2:  // "PT": where the named group starts
      if (!k.namedGroup) return refuse(MpStatusWord('2', '4', 0x40, 0x00));
      limit = k.namedGroup->start;
      break;
    case 3:  // "PG": the given position on the page, not above the current one
      limit = k.position ? k.position : o->pageLength;
      if (limit < o->verticalPosition) return refuse(MpStatusWord('6', '2', 0xB0, 0x00));
      break;
    case 4:  // "FR": the lower of the frame bottom and the position
      // The report engine asks "FR" of every form but partition forms; a
      // form the output places without frames has the page end as its
      // frame bottom.
      limit = k.position ? std::min<LONG>(LONG(k.position), frameBottom(o)) : frameBottom(o);
      if (limit < o->verticalPosition) return refuse(MpStatusWord('6', '2', 0xB0, 0x00));
      break;
    default:
      return refuse(MpStatusWord('2', '6', 0x47, 0x30));
  }
  k.underLimit = limit;
  k.underLimitSet = 1;
  return 0;
}

int mpcdt150_PmdFieldEmphasis(MpStatusContext* s, MpOutput* o) {
  if (o->environment->emphasisMode != 5 || !o->media || !(o->media->constants.optionFlags & 0x0400) ||
      !(o->controlMode == 0 || o->controlMode > 2))
    return 0;
  PMedGroup* g = o->currentGroup;
  for (WORD i = 0; g && i < g->memberCount; ++i) {
    auto* f = static_cast<PMedFieldHead*>(pmed_EntryRecord(o->media, &g->members[i]));
    if (!f || mpcwr_ItemKind(f) != MP_ITEM_TEXT || mpccm_PrintSuppressed(o, f)) continue;
    mpfchr_SetField(o, f);
    char marks[2];
    if (mpcwr_epschars(o, marks) && mpcwr400_WriteFldEps(s, o, marks) < 0)
      return failed(s, "mpcdt150_PmdFieldEmphasis", "mpcwr400_WriteFldEps");
  }
  return mpccm_QuietFlush(s, o) < 0 ? failed(s, "mpcdt150_PmdFieldEmphasis", "mpccm_QuietFlush") : 0;
}

bool mpcdt_WrittenWithFrames(const PMedFieldHead* f) {
  if (!f || mpcwr_ItemKind(f) != MP_ITEM_TEXT) return false;
  const PMedFieldBox* box = reinterpret_cast<const PMedCharField*>(f)->attr.box;
  return box && (box->flags & 0x08);
}

int mpcdt_EmphasisFieldWrite(MpStatusContext* s, MpOutput* o) {
  const char* const routine = "mpcdt_EmphasisFieldWrite";
  DITBL* d = o->device;
  if (mpccm234_stmwt(s, o) < 0) return failed(s, routine, "mpccm234_stmwt");
  d->emphasisWriting = 1;
  d->groupGrowth = 0;
  int result = 0;
  PMedGroup* g = o->currentGroup;
  for (WORD i = 0; g && i < g->memberCount && result == 0; ++i) {
    auto* f = static_cast<PMedFieldHead*>(pmed_EntryRecord(o->media, &g->members[i]));
    if (!mpcdt_WrittenWithFrames(f)) continue;
    // In a group-sum break only the entry's own field is measured.
    if (o->groupSumBreak && (!o->groupSumEntry || o->groupSumEntry->field != f)) continue;
    if (writeField(s, o, f, routine) < 0 || mpccm234_stmwt(s, o) < 0) result = failed(s, routine, "mpcdt102_fld");
  }
  d->emphasisWriting = 0;
  if (o->checkMode) o->overflowMark = d->overflowFlag;
  return result;
}

int mpcdt101_grp(MpStatusContext* s, MpOutput* o) {
  const char* const routine = "mpcdt101_grp";
  DITBL* d = o->device;
  PMedGroup* g = o->currentGroup;
  if (o->checkMode) {
    if (mpccm234_stmwt(s, o) < 0) return failed(s, routine, "mpccm234_stmwt err rtn");
    d->checkModeMark = 1;
  } else {
    d->checkModeMark = 0;
  }
  if (!(o->placementMode & 0x08) && mpccm201_chk(s, o, 3) < 0) return failed(s, routine, "mpccm201_chk");
  PMedFrameLink* const frame = framed(o) ? frameOf(g) : nullptr;
  if (frame) enterGroupFrame(o, frame);
  if (framed(o) && !o->checkMode && placeOrigin(s, o, frame ? o->frameX : 0) < 0) return -1;
  LONG base = 0;
  if (o->controlMode != 2) {
    if ((o->placementMode & 0x02) && lineFollowBase(s, o, &base) < 0) return -1;
    if ((o->placementMode & 0x04) && fixedBase(s, o, &base) < 0) return -1;
  }
  o->groupBase = base;
  if (o->controlMode != 2 && (o->placementMode & 0x06) && base < o->verticalPosition && !framed(o)) {
    if ((partitioned(o) ? Mpccm_SkipBlock(s, o, 1) : Mpccm_SkipPage(s, o)) < 0)
      return failed(s, routine, partitioned(o) ? "Mpccm_SkipBlock" : "Mpccm_SkipPage");
    o->pageEnded = 0;
  } else {
    if (Mpccm_MergeCtl(s, o) < 0) return failed(s, routine, "Mpccm_MergeCtl");
    if (mpccm237_pgctl(s, o) < 0) return failed(s, routine, "mpccm237_pgctl");
  }
  const bool morePartitions = partitioned(o) && o->partitionIndex < o->partitionCount;
  o->overflowStatus = o->checkMode               ? MpStatusWord('I', '0', 0x90, 0x30)
                      : frame && o->currentFrame ? (o->currentFrame->next ? MpStatusWord('6', 'C', 0xb0, 0x30)
                                                                          : MpStatusWord('6', 'B', 0xb0, 0x30))
                      : morePartitions           ? MpStatusWord('6', '5', 0xb0, 0x00)
                                                 : MpStatusWord('6', '2', 0xb0, 0x00);
  if (!o->checkMode) mpccm_GrpsStartPositions(o);
  if (MpCommandInfo* info = mpfwr_CommandInfo(d)) info->skipOverride = g && (g->optionByte & 0x40) ? 1 : 0;
  d->groupGrowth = 0;
  if (measuresFieldsWithFrames(o) && emphasisFieldsOfGroup(s, o) < 0)
    return failed(s, routine, "mpcdt_EmphasisFieldWrite");
  if (o->checkMode) {
    o->groupHeight += d->groupGrowth;
    o->commandLength = 0;
    return 0;
  }
  if (mpcdt150_PmdFieldEmphasis(s, o) < 0) return failed(s, routine, "mpcdt150_PmdFieldEmphasis");
  if (g && g->lineRecordCount && mpcwr110_fpksn(s, o) < 0) return failed(s, routine, "mpcwr110_fpksn");
  if (g && mpcvd000_vdwrt(s, o) < 0) {
    mpccm_StatusFreeze(s);
    MP_TRACE(s, routine, "mpcvd000_vdwrt", 0);
  }
  if (o->media->constants.repeatOptions & 0x20) {
    if (mpccm_RepeatTableMake(s, o) < 0) return failed(s, routine, "ExMpMemSpget");
    mpccm_RepeatTableFill(o);
  }
  for (WORD i = 0; g && i < g->memberCount; ++i) {
    auto* f = static_cast<PMedFieldHead*>(pmed_EntryRecord(o->media, &g->members[i]));
    if (f && writeField(s, o, f, routine) < 0) {
      mpccm_RepeatTableFree(o);
      return -1;
    }
  }
  mpccm_RepeatTableFree(o);
  if (o->controlMode != 2 && (o->placementMode & 0x06)) {
    LONG bottom = o->groupBase + o->groupHeight + d->groupGrowth;
    if (lineControlOf(o) == 0x04) bottom += mpcdt_Distance(o, bottom, countOf(o));
    if (mpcdt130_lndotpos(s, o, bottom - o->verticalPosition, 0) < 0) return failed(s, routine, "mpcdt130_lndotpos");
    mpccm_GrpsTotals(o);
    if (lineControlOf(o) == 0x40 && Mpccm_SkipBlock(s, o, 0) < 0) return failed(s, routine, "Mpccm_SkipBlock");
    if (lineControlOf(o) == 0x10 && mpccm231_pgskp(s, o) < 0) return failed(s, routine, "mpccm231_pgskp");
  }
  if (framed(o) && placeOrigin(s, o, 0) < 0) return -1;
  return mpcwr207_dtwt(s, o) < 0 ? failed(s, routine, "mpccm207_dtwt") : 0;
}

int mpcdt100_all(MpStatusContext* s, MpOutput* o) {
  const char* const routine = "mpcdt100_all";
  if (mpccm201_chk(s, o, 3) < 0) return failed(s, routine, "mpccm201_chk");
  if (overflowOptions(o)) {
    mpStatus(s, MpStatusWord('8', '5', 0x90, 0x30));
    return failed(s, routine, nullptr);
  }
  PMedDef* m = o->media;
  const bool noFields = !m->charFieldCount && !m->barcodeFieldCount && !m->optionFieldCount[3] && !m->graphicFieldCount;
  if (mpcFormHasOverlays(o) && noFields && o->controlMode <= 1)
    return mpccm231_pgskp(s, o) < 0 ? failed(s, routine, "mpccm231_pgskp") : 0;
  o->groupBase = 0;
  for (DWORD i = 0; i < m->directoryCount; ++i) {
    const PMedDirEntry& e = m->directory[i];
    if (e.tableClass != 1) continue;
    auto* f = static_cast<PMedFieldHead*>(pmed_EntryRecord(m, &e));
    if (!f) continue;
    const int kind = mpcwr_ItemKind(f);
    if (kind != MP_ITEM_TEXT && kind != MP_ITEM_BARCODE && kind != MP_ITEM_DEVICE_BARCODE) continue;
    if (writeField(s, o, f, routine) < 0) return -1;
  }
  return mpcwr207_dtwt(s, o) < 0 ? failed(s, routine, "mpcwr207_dtwt") : 0;
}
