// J9HUINST: schedules a file that is in use (a loaded library, a running
// program) for deletion when the machine next starts. On the NT family the
// system's delayed move keeps it; on the Windows 95 family an entry
// "NUL=<short path>" under [RENAME] of WININIT.INI in the Windows folder.
#pragma once

#include "w32base/module_abi.h"
#include "w32base/w32base.h"

// 1 when the deletion is scheduled (or already was), 0 otherwise. On the
// Windows 95 family the caller's string receives the file's short (8.3)
// path when that fits in the place of the path given; otherwise it stays as
// it was. The string must be writable.
ZUN_EXPORT int WINAPIV DeleteFileEx(LPSTR path);
