// The exception guard of the request router.
#include "exception_guard.h"

namespace {

thread_local const MdwGuardedCall* tCurrentGuard = nullptr;

}  // namespace

MdwGuardedCall::MdwGuardedCall(WORD code, WCT* session, PCT* block, MdRequestNode* node)
    : outer_(tCurrentGuard), code_(code), session_(session), block_(block), node_(node) {
  tCurrentGuard = this;
}

MdwGuardedCall::~MdwGuardedCall() { tCurrentGuard = outer_; }

// Runs inside the fault signal's handler: the process ends after it unless
// a filter set before the engine's asks to go on.
LONG WINAPI MdwFaultFilter(PEXCEPTION_POINTERS pointers) {
  if (const MdwGuardedCall* guard = tCurrentGuard) {
    tCurrentGuard = nullptr;  // a fault while dumping is not dumped again
    MdwWriteExceptionDump(guard->session_, pointers->ExceptionRecord, guard->code_, guard->block_, guard->node_);
  }
  LPTOP_LEVEL_EXCEPTION_FILTER previous = MdwState().previousFilter;
  return previous ? previous(pointers) : EXCEPTION_CONTINUE_SEARCH;
}

void MdwInstallFaultFilter() { MdwState().previousFilter = SetUnhandledExceptionFilter(MdwFaultFilter); }

void MdwRemoveFaultFilter() {
  // Only the engine's own filter is taken back; one set after it stays.
  LPTOP_LEVEL_EXCEPTION_FILTER current = SetUnhandledExceptionFilter(MdwState().previousFilter);
  if (current != MdwFaultFilter) SetUnhandledExceptionFilter(current);
  MdwState().previousFilter = nullptr;
}
