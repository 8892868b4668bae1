// The run's tables and globals that the script parser fills and reads; the
// report run sets and clears them.
#include "run_table.h"

UsrRec* pUsrTbl[ZUN_USR_SLOTS];
ExtRec* pExtTbl[ZUN_EXT_SLOTS];
IfRec* pIfTbl[ZUN_IF_SLOTS];
ProcRec* pProcTbl[ZUN_PROC_SLOTS];

int iTpgeNo = 0;
int iTpage = 0;
int iOvlpf = 0;
int iViewFlag = 0;
Zun1Win32File* fpPrtCsen = nullptr;
int iSheelf = 0;
int iZeroDiv = -1;
int iNotPrBar = -1;
int iPrintDiv = -1;
int iConditionf = 0;
char cWarn = 0;
