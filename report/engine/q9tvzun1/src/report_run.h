// The report run: one report from its script, form and data to an open
// print session, handed to the driver of its form kind, and cleaned up
// after whatever happens (docs/report-run.md).
#pragma once

#include "run_table.h"

// Thrown by a form driver at the end of a counting pass: the run goes back
// to its restart point with the total page count. It never leaves
// Plenvmain.
struct ZunRestartRun {
  int iPages;
};

// The run table of the running report.
extern ZunRunTbl gZunRunTbl;

// The registry value that allows BEFEXEC and AFTEXEC (DWORD 1) under
// HKEY_LOCAL_MACHINE's product key.
inline constexpr const char* ZUN_RUN_COMMANDS_KEY = "SOFTWARE\\Orvane\\ZUN2000";
inline constexpr const char* ZUN_RUN_COMMANDS_VALUE = "RunScriptCommands";

// Starts a script command as WinExec starts it, when the machine's
// setting allows script commands; false (message 122 reported) when it is
// refused or cannot start.
bool PvRunScriptCommand(const char* keyword, const char* command, PvEnvTbl* env);

// The form path of the script's MEDNAME (or the report base path) over the
// MEDDIR folders into out (size bytes): 0, or -1 after message 40 with the
// last path tried.
int PvFindFormFile(const ZunRunTbl* run, const char* reportPath, char* out, size_t size);
// The default data file: storage folder, report name and ".dat"; false
// when it does not fit.
bool PvDefaultDataFile(const PvEnvTbl* env, char* out, size_t size);
// Message 133 when the requested first page was never reached: for one
// report with iPageRet pages still to skip; false when it was reported.
bool PvFirstPageReached(const PvEnvTbl* env);
// Frees the run table's lists and the temporary files of the call.
void PvTblFree(ZunRunTbl* run);
