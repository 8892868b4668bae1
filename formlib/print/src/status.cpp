// The status context of a call and the storing of its result into the
// caller's feedback area.
#include "engine.h"

// Both the current and the saved set go back to OK, so a failure frozen earlier no longer hides
// what later calls store. The module and log pointers stay as they are.
void mpccm_StatusReset(MpStatusContext* s) {
  s->status = s->savedStatus = MP_STATUS_OK;
  s->detail = s->savedDetail = 0;
  s->detail2 = s->savedDetail2 = 0;
  s->eventLogged = 0;
}

void mpccm_StatusInit(MpStatusContext* s) {
  mpccm_StatusReset(s);
  s->module = nullptr;
  s->log = nullptr;
}

// Only the current set is written. After a freeze of a failure the saved set still wins in
// mpEffectiveStatus.
void mpStatus(MpStatusContext* s, DWORD word, LONG detail, DWORD detail2) {
  s->status = word;
  s->detail = detail;
  s->detail2 = detail2;
  s->eventLogged = 0;
}

DWORD mpEffectiveStatus(const MpStatusContext* s) {
  return mpIsOk(s->savedStatus) ? s->status : s->savedStatus;
}

// The first failure frozen is kept; later freezes return at once until a reset.
void mpccm_StatusFreeze(MpStatusContext* s) {
  if (!mpIsOk(s->savedStatus)) return;
  s->savedStatus = s->status;
  s->savedDetail = s->detail;
  s->savedDetail2 = s->detail2;
}

DWORD mpccm_StatusCode(const MpStatusContext* s) {
  const DWORD word = mpEffectiveStatus(s);
  // The low 16 bits stay, the top byte moves down to bits 16 to 23, and the old bits 16 to 23 drop
  // out: 0x12345678 gives 0x125678.
  return (word & 0xFFFF) | ((word >> 8) & 0xFF0000);
}

int mpccm_SetStatus(MpFeedbackArea* feedback, MpStatusContext* s) {
  // One choice decides word and both details, so a saved word is not paired with current details.
  const bool saved = !mpIsOk(s->savedStatus);
  const DWORD word = saved ? s->savedStatus : s->status;
  feedback->returnCode[0] = mpCodeFirst(word);
  feedback->returnCode[1] = mpCodeSecond(word);
  feedback->status = word;
  feedback->detail = saved ? s->savedDetail : s->detail;
  feedback->detail2 = saved ? s->savedDetail2 : s->detail2;
  if (mpIsOk(word)) return 0;
  mpclg_ErrCode(s);
  mpc_LogErrMark(s);
  if (!mpIsCode(word, "92")) MpLogTrc_EventLog(s);
  return -1;
}
