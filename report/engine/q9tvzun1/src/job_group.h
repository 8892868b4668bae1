// The print-management product's job-group interface as the engine calls
// it: each stub loads "j9hujgp2.dll" on first use, binds the library's
// entry of the same name with "D" appended and calls it with its arguments
// in one block (docs/job-group.md).
#pragma once

#include "w32base/types.h"

// Errors set as the thread's last error.
inline constexpr DWORD PRJG_ERROR_UNAVAILABLE = 0xE0080032;
inline constexpr DWORD PRJG_ERROR_LOAD = 0xE0080000;  // OR the Windows error
inline constexpr DWORD PRJG_ERROR_NULL_OUTPUT = 0xE0080057;
inline constexpr DWORD PRJG_ERROR_NOT_YET = 0xE00805B4;

// The event information the library makes; the engine reads the level at
// byte 4, the field at 28 and the tag at 36, and the flags and page count
// that this system places at 8 and 12.
struct PrJgEventInfo {
  DWORD dwSize;
  DWORD dwLevel;  // 1 or 2
  DWORD dwFlags;
  DWORD dwPages;  // with flag 0x400
  BYTE caReserved[12];
  DWORD dwField28;
  DWORD dwReserved32;
  char caTag[4];  // "EVED" at level 2
};
static_assert(offsetof(PrJgEventInfo, dwLevel) == 4);
static_assert(offsetof(PrJgEventInfo, dwField28) == 28);
static_assert(offsetof(PrJgEventInfo, caTag) == 36);

// A library entry: the address of the argument block (each argument in a
// pointer-sized slot, then one zero slot); its result is returned as is.
typedef LONG_PTR(WINAPI* PrJgEntry)(const LONG_PTR* arguments);

LONG_PTR PrJgStartJobProcEx(const void* jobInformation, const char* attributeFile, void* work);
LONG_PTR PrJgResetJobProcEx(LONG_PTR first, LONG_PTR second, LONG_PTR third);
LONG_PTR PrJgEndJobProcEx(LONG_PTR job);
LONG_PTR PrJgAbortJobProcEx(LONG_PTR job);
LONG_PTR PrJgStartJobProc(LONG_PTR first, LONG_PTR second, LONG_PTR third);
LONG_PTR PrJgEndJobProc(LONG_PTR job);
LONG_PTR PrJgAbortJobProc(LONG_PTR job);
DWORD PrJgGetLastError();
LONG_PTR PrJgSetLastError(DWORD error);
LONG_PTR PrJgGetSupportStructLevel(DWORD* level);
LONG_PTR PrJgImmWaitStart(const void* job, DWORD waitKind, void* context);
LONG_PTR PrJgImmWaitEvent(LONG_PTR wait, PrJgEventInfo** event, DWORD timeout);
LONG_PTR PrJgImmWaitEventMulti(const LONG_PTR* waits, LONG_PTR count, DWORD* index, PrJgEventInfo** event,
                               DWORD timeout);
LONG_PTR PrJgImmWaitAllPrintOut(LONG_PTR first, LONG_PTR second, LONG_PTR third, PrJgEventInfo** event, LONG_PTR fifth,
                                LONG_PTR sixth);
LONG_PTR PrJgImmWaitEnd(LONG_PTR wait);
LONG_PTR PrJgImmWaitCancel(LONG_PTR wait);
LONG_PTR PrJgImmWaitCancelMulti(LONG_PTR wait);
LONG_PTR PrJgImmFreeEvent(PrJgEventInfo* event);
LONG_PTR PrJgImmCheckStatus(LONG_PTR wait);

// Frees the library and forgets its bound entries, as an engine loaded
// anew has neither: the next stub loads the library again. For tests,
// which give each case the library of its own.
void PrJgForgetLibrary();
