// Steps of open, close and the record entries that later work fills in:
// each has its final signature and the least behaviour that lets an output
// open, take records and close.
#include "form_cache.h"

// Character information tables (4,096 entries at open).
int mpcCharInfoSetup(MpStatusContext*, MpOutput*, int) { return 0; }
void mpcCharInfoFree(MpOutput*) {}

// Preview set-up and the N-up state.
int mpcPreviewSetup(MpStatusContext*, MpOutput*, LPCSTR, int) { return 0; }
void mpcNupReset(MpOutput*) {}
int mpcNupFlush(MpStatusContext*, MpOutput*) { return 0; }

// Code conversion of records.
int mpcCodeConversionInit(MpStatusContext*, MpOutput*) { return 0; }

// The group break that a form change forces (group sums and check mode):
// nothing is open yet.
int mpccm415_GrpsForceBreak(MpStatusContext*, MpOutput*) { return 0; }

// The back-end's code conversion re-bound after the record code system
// changed with the form.
int mpfcd001_chgiconv(MpStatusContext*, MpOutput*) { return 0; }

// Page parts (partitions) and frames come from the reader's tables: no form
// has them yet.
WORD mpcFormPartitionCount(const PMedDef*) { return 0; }
bool mpcFormHasFrames(const PMedDef*) { return false; }

// The build of a media definition from the reader's tables: such a form is
// refused as a file of an unsupported kind.
int pmed_BuildFromTables(PMedDef*, PMedLoadWork* work, FormDefContext*, const PMedLoadParams*) {
  *work->lastError = -3;
  *work->lastDetail = -1;
  return -1;
}

// Final settings after the back-end open.
int mpcFinalSettings(MpStatusContext*, MpOutput*) { return 0; }

// The environment's print settings into the device information: only the
// errors-become-cancel switch and the glyph folder scan so far.
int mpcEnvironmentCopy(MpStatusContext*, MpOutput* o) {
  const DolpEnvRecord* env = o->environment;
  o->device->cancelOnError = env->errorsBecomeCancel == 1;
  o->device->widthMode = env->widthMode <= 3 ? BYTE(env->widthMode) : 0;
  if (env->glyphFolder[0]) mpc_GlyphScan(o->device, env->glyphFolder);
  return 0;
}

// Unicode width tables: built by the platform layer's width services.
int mpc_UniWidthSet(EXMPTBL*, MpOutput*, DITBL*) { return 0; }

// Record check: the record kind from bytes 0-1 of the feedback area.
int mpcRecordCheck(MpStatusContext* s, MpOutput*, MpFeedbackArea* f, BYTE* kind) {
  const char* k = f->recordKind;
  if (k[0] == ' ' && k[1] == ' ')
    *kind = kRecordData;
  else if (k[0] == 'C' && k[1] == 'T')
    *kind = kRecordControl;
  else if (k[0] == 'F' && k[1] == 'W')
    *kind = kRecordLineShift;
  else if (k[0] == 'P' && k[1] == 'W')
    *kind = kRecordPartition;
  else {
    mpStatus(s, MpStatusWord('2', '5', 0x41, 0x30));
    return -1;
  }
  return 0;
}
void mpcRecordReset(MpOutput* o) {
  o->positioningCode = 0;
  o->lineFlags = 0;
  o->positionFlags = 0;
  o->positioningValue = 0;
}
void mpcRecordStateFree(MpOutput*) {}

// Control records are accepted without effect.
int mpcControlRecord(MpStatusContext*, MpOutput*, MpFeedbackArea*, const void*) { return 0; }

// Record writer: the record puts content on the page; a record name of all
// blanks is accepted and not output.
int mpcRecordWrite(MpStatusContext*, MpOutput* o, MpFeedbackArea* f, const void*) {
  const bool blank = std::memcmp(f->recordName, "        ", 8) == 0;
  o->recordNotOutput = blank;
  if (!blank) {
    o->pageHasContent = 1;
    o->pageEnded = 0;
  }
  o->writerValue = 0;
  return 0;
}

// Page skip: the page goes to the device with page control 1.
int mpcPageSkip(MpStatusContext* s, MpOutput* o) {
  if (mpfwr001_ioctl(s, o->device, o->deviceBlock, 1) < 0) return -1;
  ++o->device->pageCounter;
  o->pageHasContent = 0;
  o->pageEnded = 1;
  o->verticalPosition = 0;
  o->lineIndex = 0;
  return 0;
}

// Line write of the data sequence: the line goes on the page.
int mpcLineWrite(MpStatusContext*, MpOutput* o, MpFeedbackArea* f, const void*) {
  o->pageHasContent = 1;
  o->pageEnded = 0;
  ++o->lineIndex;
  mpcAnswer(o, f, 0);
  return 0;
}

// XML output control.
int mpcXmlOpen(MpStatusContext* s, MpOutput* o) {
  o->deviceBlock = mpfop000_open(s, o->device);
  return o->deviceBlock ? 0 : -1;
}
int mpcXmlClose(MpStatusContext* s, MpOutput* o) { return mpfcl000_close(s, o->device, o->deviceBlock); }
int mpcXmlWrite(MpStatusContext*, MpOutput*, MpFeedbackArea*, const void*) { return 0; }
int mpcXmlRead(MpStatusContext*, MpOutput*, MpFeedbackArea*, void*) { return 0; }

// Reads of ID and barcode fields need the form's fields: none yet, so the
// record name is not found.
int mpcReadField(MpStatusContext* s, MpOutput*, MpFeedbackArea*, void*) {
  mpStatus(s, MpStatusWord('2', '4', 0x40, 0x20));
  return -1;
}

