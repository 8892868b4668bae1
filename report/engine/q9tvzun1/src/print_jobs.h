// The print session open with its retries, and the print-management jobs
// of a run (docs/report-run.md).
#pragma once

#include "run_table.h"

// ps_open with the four arguments; a refusal with "21", "22", "23", "86"
// or "9C" is retried 500 ms later while the process's five retries last
// (they are never refilled). The session, or null.
// A print environment naming the XML output (STREAM 3) is refused before
// the open, with its message said: the return code is then
// kRefusedDestination, which the callers report no further.
void* pv_ps_open(const char* envName, DWORD flags, WORD* returnCode, void* printerId, ZunRunTbl* run);
constexpr WORD kRefusedDestination = 0xFFFF;
// The code of the records of the print sessions a run opens, for the
// form library's whole process: EUC input (4) sets type 2 with option 1,
// UCS-2 and UTF-8 input (1 to 3) type 16, and Shift-JIS input the default
// type 0 again, so that a run never takes the code of the run before it.
void PvSetSessionCode(BYTE inCode);

// The five retries of an engine just loaded, again; for tests, each of
// which stands for a process of its own.
void PvResetOpenRetries();

// The job request handed to PrJgStartJobProcEx (112 bytes on the 32-bit
// system) and its extension block (40 bytes).
struct PvJobExtension {
  char caTag[4];  // "EXT1"
  DWORD dwKind;   // 0x1000000 FAX, 0x2000000 delivery
  DWORD dwValue;  // the destination block's fax or delivery field
  DWORD dwRest[7];
};
struct PvJobRequest {
  DWORD dwLevel;  // 0x80010070
  DWORD dwSize;   // 112
  DWORD dwWord2[3];
  char caKind[4];  // "SK01" waiting for completion, else "NORM"
  DWORD dwWord6[2];
  PvJobExtension* pExtension;
  DWORD dwRest[19];
};

// The destination attribute block the job calls read.
struct PvDestBlock {
  const char* pJobTarget;  // the job attribute file
  DWORD dwFax;
  DWORD dwDelivery;
};

// Document wait states.
inline constexpr DWORD PV_DOC_DONE = 0x40000;
inline constexpr DWORD PV_DOC_ENDED = 0x80000;
inline constexpr int PV_MAX_DOCUMENTS = 64;

// The job state of one call (PvEnvTbl's pJobState, made by PVStartJob and
// freed by PVEndJob).
struct PvJobState {
  LONG_PTR hJob;
  LONG_PTR hWait;                       // the single-document wait
  LONG_PTR hDocWait[PV_MAX_DOCUMENTS];  // the multi-document waits
  DWORD dwDocState[PV_MAX_DOCUMENTS];
  int iDocCount;
  BYTE cMultiDocument;
  int iWaitMode;  // 1: printer states count as errors
  BYTE caIdentity[64];
};

// The job state of env, made when it has none; null after message 10.
PvJobState* PvJobStateOf(PvEnvTbl* env);
int PVStartJob(PvEnvTbl* env, const PvDestBlock* dest);
int PvStartDocumentSingle(PvEnvTbl* env, const PvDestBlock* dest);
int PvStartDocumentMulti(PvEnvTbl* env, const PvDestBlock* dest);
int PVWaitJob(PvEnvTbl* env);
int PVWaitJobSingle(PvEnvTbl* env);
int PVWaitJobMulti(PvEnvTbl* env);
int PVEndJob(PvEnvTbl* env);
int PVEndJobSingle(PvEnvTbl* env);
int PVEndJobMulti(PvEnvTbl* env);
int PvEndDocument(PvEnvTbl* env);
int PVJobError(PvEnvTbl* env, const char* callName);
void PvSetOutputPages(PvEnvTbl* env, int slot, int pages);
// The result slot of a destination (cOutDest & 0x7F).
int PvOutputSlot(int destination);
