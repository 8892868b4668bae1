// The session half's trace writers as far as this layer needs them until
// the trace file lands: they write nothing.
#include "session_calls.h"

void MdfTraceMessage(int, HWND, const MdRequestNode*) {}

void MdfTraceJudge(HWND, const DoldCompletion*) {}
