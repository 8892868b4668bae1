// Q9wlpath: puts a folder on the PATH statement of the start-up batch file
// AUTOEXEC.BAT in the boot folder (the registry value "BootDir" under
// HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\SETUP), and takes it off
// again. The file is edited through a temporary copy in the C runtime's text
// mode and replaced in one step, so a failure leaves it as it was.
#pragma once

#include "w32base/module_abi.h"
#include "w32base/w32base.h"

// 1 when the folder is on the PATH statement afterwards (added now, first on
// the last PATH line, or appended as a new PATH line; or found there on any
// SET/PATH line), 0 on failure.
ZUN_EXPORT int WINAPIV AddToStartupFile(LPCSTR folder);
// 1 when the file was rewritten without the folder on its SET/PATH lines, 0
// on failure (also when there is no start-up file).
ZUN_EXPORT int WINAPIV DeleteFromStartupFile(LPCSTR folder);
