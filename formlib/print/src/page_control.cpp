// Page control: flushing the pending commands, the device controls, new
// pages, the change to the next partition, sheet feed, the end-of-page
// control with page selection, and errors the back-end noticed late.
#include "device_commands.h"
#include "writer.h"

namespace {

// Moves an output from area to area and from page to page. Commands gather in the output's buffer,
// and mpccm234_stmwt hands them to the writer before the origin or the page changes.
// Mpccm_SkipBlock uses up the frame areas and partitions of a page before it ends the page through
// mpccm231_pgskp. Ending a page sets pageOpen to 1, and mpccm237_pgctl later starts the new page
// and clears it, so the two must run in that order. Failures return -1 and leave a trace entry at
// each level.
const char* const kStmwt = "mpccm234_stmwt";

// A deferred error of the back-end becomes the call's status (and its first
// status); the routine that found it still succeeds.
void reportDeferred(MpStatusContext* s, DITBL* d, const char* routine) {
  if (!d->deferredStatus) return;
  mpStatus(s, d->deferredStatus, d->deferredDetail);
  mpccm_StatusFreeze(s);
  MP_TRACE(s, routine, nullptr, d->deferredStatus);
  // Cleared once reported, so the same deferred error does not reach the status a second time.
  d->deferredStatus = 0;
  d->deferredDetail = 0;
}

int carriageReturn(MpStatusContext* s, MpOutput* o) { return mpcCmdBare(s, o, 3); }

// The page-number limit by the environment's page-number width.
DWORD pageLimit(const DolpEnvRecord* env) {
  // Width 5 gives 99999 and width 4 gives 9999; a width other than these counts as three digits.
  return env->pageNumberWidth == 5 ? 99999 : env->pageNumberWidth == 4 ? 9999 : 999;
}

// Bits run from the high end of each byte: page 10 is byte 1, mask 0x80 >> 2 = 0x20. Pages past
// the end of the bitmap count as not selected.
bool pageSelected(const DolpEnvRecord* env, DWORD page) {
  if (page >= 8u * sizeof env->pageSelectionBitmap) return false;
  return env->pageSelectionBitmap[page / 8] & (0x80 >> (page % 8));
}

// Page open, output and content cleared for the page that begins.
void pageBegins(MpOutput* o) {
  // The value 1 means that the start control of the page is still due; mpccm237_pgctl does nothing
  // without it.
  o->pageOpen = 1;
  o->pageOutput = 0;
  o->pageContentFlags = 0;
  o->verticalPosition = 0;
  o->pageEnded = 1;
  o->pageHasContent = 0;
}

bool formPartitioned(const MpOutput* o) { return o->partitionCount > 0; }

// A frame form's area becomes the current one: writing goes on at its top,
// at its x from the page's left origin.
void enterFrame(MpOutput* o, PMedFrameLink* frame) {
  o->currentFrame = frame;
  o->verticalPosition = frame->top;
  o->frameX = frame->x;
}

}  // namespace

// The page's overlays and the form's free lines are drawn with the page.
bool mpcFormHasOverlays(const MpOutput* o) {
  // Without a form the answer is false even if overlay names are listed, and the same test guards
  // the read of freeLineCount.
  return o->media && (o->overlayNames->count > 0 || o->media->freeLineCount > 0);
}

int mpccm234_stmwt(MpStatusContext* s, MpOutput* o) {
  const int result = mpfwr000_write(s, o->device, o->deviceBlock, o->commands, o->commandLength);
  // The length is reset before the result is tested, so commands whose write failed are dropped
  // and not sent again with the next ones.
  o->commandLength = 0;
  if (result < 0) {
    MP_TRACE(s, kStmwt, "mpfwr000_write", 0);
    return -1;
  }
  reportDeferred(s, o->device, kStmwt);
  o->stateFlags &= BYTE(~0x02);
  o->pageOutput = 1;
  return result;
}

// Differs from mpccm234_stmwt in that an empty buffer causes no write and a deferred back-end
// error stays pending. The result 1 tells the caller that the page is being skipped.
int mpccm_QuietFlush(MpStatusContext* s, MpOutput* o) {
  int result = 0;
  if (o->commandLength) {
    if (o->device->pageSelectionSkip)
      result = 1;  // a skipped page drops them, whatever the skip override says
    else
      result = mpfwr000_write(s, o->device, o->deviceBlock, o->commands, o->commandLength);
  }
  o->commandLength = 0;
  o->stateFlags &= BYTE(~0x02);
  o->pageOutput = 1;
  if (result < 0) MP_TRACE(s, "mpccm_QuietFlush", "mpfwr000_write", 0);
  return result;
}

int mpccm235_ioctl(MpStatusContext* s, MpOutput* o, int control) {
  if (mpfwr001_ioctl(s, o->device, o->deviceBlock, control) < 0) {
    MP_TRACE(s, "mpccm235_ioctl", "mpfwr001_ioctl", DWORD(control));
    return -1;
  }
  return 0;
}

int mpccm231_pgskp(MpStatusContext* s, MpOutput* o) {
  DITBL* d = o->device;
  auto fail = [&](const char* callee) {
    MP_TRACE(s, "mpccm231_pgskp", callee, 0);
    return -1;
  };
  o->stateFlags &= BYTE(~0x01);
  // The break comes before the write-out, so that whatever it may add to the buffer still belongs
  // to the page being ended.
  if (mpccm415_GrpsForceBreak(s, o) < 0) return fail("mpccm415_GrpsForceBreak");
  if (carriageReturn(s, o) < 0 || mpccm234_stmwt(s, o) < 0) return fail(kStmwt);
  if (o->currentFrame) {
    // The new page starts before its first area.
    if (o->deviceBlock) o->deviceBlock->originX = o->savedLeftOrigin;
    // The area is forgotten here, which is why Mpccm_SkipBlock fetches the first area of the chain
    // before it calls this method.
    o->currentFrame = nullptr;
    o->frameX = 0;
  }
  // Mpccm_SkipBlock has moved the origin right for each partition it left. The saved origin undoes
  // all those moves at once, and the carriage return is queued for the next page because the old
  // page is already written.
  if (o->partitionIndex > 1) {
    if (o->deviceBlock) o->deviceBlock->originX = o->savedLeftOrigin;
    o->partitionIndex = 1;
    if (carriageReturn(s, o) < 0) return fail("mpcCmdBare");
  }
  // Only an output with control mode 0, feed kind 2 and a printer class other than 3 goes through
  // mpccm233_csejc, which issues control 2 and calls pageBegins itself. The others do both here.
  if (o->printer->printerClass == 3 || o->controlMode != 0 || d->feedKind != 2) {
    if (mpccm235_ioctl(s, o, 2) < 0) return fail("mpccm235_ioctl");
    pageBegins(o);
  } else if (mpccm233_csejc(s, o) < 0) {
    return fail("mpccm233_csejc");
  }
  d->pageOverflow = 0;  // the largest rectangle overflow is kept per page
  // A merged logical page went into its cell: the sheet is written (and
  // counted) when it is full or its break mark is set.
  if (d->nupActive) return mpcmt200_mtwrtmain(s, o) < 0 ? fail("mpcmt200_mtwrtmain") : 0;
  // Counts finished pages, so the page about to start has the number pageCounter + 1, as
  // mpccm237_pgctl computes it.
  ++d->pageCounter;
  return 0;
}

int Mpccm_SkipPage(MpStatusContext* s, MpOutput* o) {
  auto fail = [&](const char* callee) {
    MP_TRACE(s, "Mpccm_SkipPage", callee, 0);
    return -1;
  };
  if (mpccm231_pgskp(s, o) < 0) return fail("mpccm231_pgskp");
  if (Mpccm_MergeCtl(s, o) < 0) return fail("Mpccm_MergeCtl");
  if (!o->checkMode && o->device->bookmark.count) o->device->bookmark.pending = 1;
  if (mpccm237_pgctl(s, o) < 0) return fail("mpccm237_pgctl");
  // Must follow mpccm237_pgctl, which sets bit 0x08 when the form of the new page has overlays or
  // free lines.
  if ((o->stateFlags & 0x08) && mpcwr100_otksn(s, o) < 0) return fail("mpcwr100_otksn");
  return 0;
}

// Tries the next frame area first, then the next partition, and ends the page when neither is
// left. With merge equal to 1 the new page is also started at once; otherwise its start control
// stays due.
int Mpccm_SkipBlock(MpStatusContext* s, MpOutput* o, int merge) {
  auto fail = [&](const char* callee) {
    MP_TRACE(s, "Mpccm_SkipBlock", callee, 0);
    return -1;
  };
  if (mpccm415_GrpsForceBreak(s, o) < 0) return fail("mpccm415_GrpsForceBreak");
  if (PMedFrameLink* frame = o->currentFrame; frame && frame->next) {
    if (mpccm234_stmwt(s, o) < 0) return fail(kStmwt);
    enterFrame(o, frame->next);
    return carriageReturn(s, o) < 0 ? fail("mpcCmdBare") : 0;
  }
  // Taken before mpccm231_pgskp clears currentFrame; a frame form then goes on in its first area
  // on the new page.
  PMedFrameLink* const firstArea = o->currentFrame ? o->currentFrame->head : nullptr;
  const PMedConst* c = o->media ? &o->media->constants : nullptr;
  if (formPartitioned(o) && o->partitionIndex != 0 && o->partitionIndex < o->partitionCount && c &&
      c->pageParts) {
    if (mpccm234_stmwt(s, o) < 0) return fail(kStmwt);
    MpDeviceHead* b = o->deviceBlock;
    // Saved only on leaving partition 1, while the origin is still that of the page; saving it
    // later would keep an already moved value.
    if (o->partitionIndex == 1) o->savedLeftOrigin = b->originX;
    // The index counts from 1, so this is the partition being left. With an origin of 200, a width
    // of 1000 and a gap of 50, the next partition starts at 1250.
    const PMedPagePart& part = c->pageParts[o->partitionIndex - 1];
    b->originX += part.width + part.gap;
    if (carriageReturn(s, o) < 0) return fail("mpcCmdBare");
    ++o->partitionIndex;
    o->verticalPosition = 0;
    return 0;
  }
  if (mpccm231_pgskp(s, o) < 0) return fail("mpccm231_pgskp");
  // Replaces the vertical position 0 set by pageBegins with the top of the first area.
  if (firstArea) enterFrame(o, firstArea);
  if (merge != 1) {
    if ((o->lineControl >> 8) == 0x40) o->blockSkipMark = 1;
    return 0;
  }
  if (Mpccm_MergeCtl(s, o) < 0) return fail("Mpccm_MergeCtl");
  if (!o->checkMode && o->device->bookmark.count) o->device->bookmark.pending = 1;
  if (mpccm237_pgctl(s, o) < 0) return fail("mpccm237_pgctl");
  if ((o->stateFlags & 0x08) && mpcwr100_otksn(s, o) < 0) return fail("mpcwr100_otksn");
  return 0;
}

int mpccm232_csins(MpStatusContext* s, MpOutput* o) {
  DITBL* d = o->device;
  // Verbs 5 and 6 choose the paper source; after another verb the earlier choice stays in force.
  if (o->lastVerb == 5) d->paperSource = 1;
  if (o->lastVerb == 6) d->paperSource = 3;
  d->feedKind = o->controlMode == 1 ? 3 : 2;
  if (mpccm235_ioctl(s, o, 3) < 0) {
    MP_TRACE(s, "mpccm232_csins", "mpccm235_ioctl", 3);
    return -1;
  }
  if ((o->controlMode == 3 || o->controlMode == 4) && !o->lineShiftLayout && mpcFormHasOverlays(o))
    o->stateFlags |= 0x08;
  return 0;
}

int mpccm233_csejc(MpStatusContext* s, MpOutput* o) {
  DITBL* d = o->device;
  auto fail = [&](const char* callee) {
    MP_TRACE(s, "mpccm233_csejc", callee, 0);
    return -1;
  };
  // As with the paper source, a verb outside 7 to 9 keeps the stacker chosen before.
  if (o->lastVerb == 7) d->outputStacker = 3;
  if (o->lastVerb == 8) d->outputStacker = 1;
  if (o->lastVerb == 9) d->outputStacker = 2;
  if (carriageReturn(s, o) < 0 || mpccm234_stmwt(s, o) < 0) return fail(kStmwt);
  if (mpccm235_ioctl(s, o, 4) < 0) return fail("mpccm235_ioctl");
  // Control mode 1 stops after control 4: no new page begins, and pageOpen keeps its value.
  if (o->controlMode == 1) {
    o->pageContentFlags = 0;
    return 0;
  }
  if (mpccm235_ioctl(s, o, 2) < 0) return fail("mpccm235_ioctl");
  pageBegins(o);
  return 0;
}

int mpccm237_pgctl(MpStatusContext* s, MpOutput* o) {
  DITBL* d = o->device;
  const DolpEnvRecord* env = o->environment;
  d->pageAttribute = o->media ? o->media->constants.pageAttribute : 0;
  // The page attribute above is refreshed on each call, but the rest runs once per page, since
  // pageOpen is cleared below.
  if (o->pageOpen != 1) return 0;
  d->pageSelectionSkip = 0;
  // The bit of page 0 serves as the switch for page selection. With 11 finished pages the next is
  // page 12, looked up in byte 1 with mask 0x08. With a three-digit width, page 1000 is skipped
  // whatever the bitmap holds.
  if (env->pageSelectionBitmap[0] & 0x80) {
    const DWORD page = d->pageCounter + 1;
    if (d->pageCounter >= pageLimit(env) || !pageSelected(env, page)) d->pageSelectionSkip = 1;
  }
  if ((o->controlMode == 2 || o->controlMode == 4) && !o->lineShiftLayout)
    d->formPageFlag = o->media && (o->media->constants.pageFlags & 0x4000) ? 1 : 0;
  if (!((o->lineControl >> 8) & 0x20) && !o->checkMode && d->bookmark.count) d->bookmark.pending = 1;
  if (mpccm235_ioctl(s, o, 1) < 0) {
    MP_TRACE(s, "mpccm237_pgctl", "mpccm235_ioctl", 1);
    return -1;
  }
  reportDeferred(s, d, "mpccm237_pgctl");
  // Cleared only after control 1 succeeded, so a failed start leaves the page due for another
  // call.
  o->pageOpen = 0;
  o->pageContentFlags = 0;
  if (o->printer->printerClass != 3 && o->controlMode == 0 && d->feedKind == 2 && mpccm232_csins(s, o) < 0) {
    MP_TRACE(s, "mpccm237_pgctl", "mpccm232_csins", 0);
    return -1;
  }
  if (!o->lineShiftLayout && mpcFormHasOverlays(o)) o->stateFlags |= 0x08;
  return 0;
}

// The caller must have a form, as the pointer is not tested here.
WORD mpcFormPartitionCount(const PMedDef* media) { return media->constants.pagePartCount; }
