// Moves and deletions delayed until the machine boots again, kept where
// Windows keeps them: PendingFileRenameOperations (REG_MULTI_SZ) under
// HKLM\SYSTEM\CurrentControlSet\Control\Session Manager.
#pragma once

#include "w32base/types.h"

namespace zun {

// Records the move of existing to target (a deletion when target is null
// or empty) for the next boot: ERROR_SUCCESS or the error. MoveFileExA
// hands every call with MOVEFILE_DELAY_UNTIL_REBOOT here.
DWORD scheduleDelayedMove(LPCSTR existing, LPCSTR target, DWORD flags);

// Carries out the pending operations when this ZUN_HOME has not been used
// since the machine booted (the kernel's boot id, remembered in the home).
// Cheap after the first call of a process; calls made while it is at work
// return at once.
void runPendingBootOperations();

}  // namespace zun
