// The print session open with its retries and the print-management job
// calls of a run.
#include "print_jobs.h"

#include <cstring>

#include "q9tvmi00/q9tvmi00.h"
#include "w32base/w32base.h"

namespace {

constexpr DWORD kRetryIntervalMs = 500;
// Retries of a refused open for the life of the loaded engine.
int retriesLeft = 5;

bool retriedCode(WORD code) {
  static constexpr WORD kCodes[] = {PsReturnCode('2', '1'), PsReturnCode('2', '2'), PsReturnCode('2', '3'),
                                    PsReturnCode('8', '6'), PsReturnCode('9', 'C')};
  for (WORD c : kCodes)
    if (c == code) return true;
  return false;
}

}  // namespace

void* pv_ps_open(const char* envName, DWORD flags, WORD* returnCode, void* printerId, ZunRunTbl* run) {
  PvEnvTbl* env = run ? run->pEnvTbl : gpPvEnvTbl;
  for (;;) {
    void* session = ps_open(envName, flags, returnCode, printerId);
    if (session) return session;
    const WORD code = *returnCode;
    if (!retriedCode(code)) {
      PvErrLogOutput(env, "pv_ps_open:Retry", retriesLeft, code);
      return nullptr;
    }
    if (retriesLeft <= 0) return nullptr;
    --retriesLeft;
    PvErrLogOutput(env, "pv_ps_open:Retry", retriesLeft, code);
    Sleep(kRetryIntervalMs);
  }
}
