// Steps of open, close and the record entries that later work fills in:
// each has its final signature and the least behaviour that lets an output
// open, take records and close.
#include "code_conversion.h"
#include "device_commands.h"
#include "writer.h"
#include "form_cache.h"

// Final settings after the back-end open: the first page is open for
// writing.
int mpcFinalSettings(MpStatusContext* s, MpOutput* o) {
  // The substitutes convert through the back-end, which is open now.
  mpfcd_SetSubstChar(o);
  mpccm_SetCharTables(s, o, 0);
  mpccm_SetCharTables(s, o, 2);
  o->pageOpen = 1;
  o->pageNumberCounter = 1;
  o->useInitialValue = 1;
  return 0;
}

// Record writer: a record name of all blanks is accepted and not output;
// any other name goes through the standard record write.
int mpcRecordWrite(MpStatusContext* s, MpOutput* o, MpFeedbackArea* f, const void* record) {
  o->writerValue = 0;
  if (o->pendingControl) {
    // A check request measures the group it named, on the caller's data.
    char name[8];
    std::memcpy(name, o->pendingGroup + 4, 8);
    o->recordNotOutput = 0;
    o->record = o->checkData;
    o->pageCounted = 0;
    if (mpcwr010_stdwt(s, o, name) < 0) return -1;
    if (!o->recordNotOutput) mpccm403_CheckReport(o);
    return 0;
  }
  o->recordNotOutput = std::memcmp(f->recordName, "        ", 8) == 0;
  if (o->recordNotOutput) return 0;
  o->record = static_cast<const BYTE*>(record);
  o->pageCounted = 0;
  return mpcwr010_stdwt(s, o, f->recordName);
}
