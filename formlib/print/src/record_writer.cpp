// The record writer of the write entry: a check request's measuring of
// the group it named, a record of a blank name that is accepted and not
// output, and the standard record write of every other record.
#include <cstring>

#include "writer.h"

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
