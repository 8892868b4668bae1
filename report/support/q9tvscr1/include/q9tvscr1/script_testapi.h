// Test API of the script library: not for callers of the system.
#pragma once

#include "w32base/module_abi.h"

// The steps of a write-back, in the order they happen.
enum : int {
  PRSCRIPT_STEP_NONE = 0,
  PRSCRIPT_STEP_BACKUP_CHOSEN = 1,      // backup name chosen, an old backup of that name deleted
  PRSCRIPT_STEP_NEW_FILE_STARTED = 2,   // the first line of the new file written
  PRSCRIPT_STEP_NEW_FILE_FLUSHED = 3,   // the new file flushed and closed beside the script
  PRSCRIPT_STEP_BACKUP_MADE = 4,        // the old file renamed to the backup name
  PRSCRIPT_STEP_NEW_FILE_IN_PLACE = 5,  // the new file moved onto the script's path
  PRSCRIPT_STEP_BACKUP_DELETED = 6,     // the backup deleted (close flag 0x4000000)
};

// Kills the calling process with SIGKILL when a write-back reaches step;
// PRSCRIPT_STEP_NONE turns this off. Lets a test see what a crash at that
// moment leaves on disk.
ZUN_EXPORT void PrScriptTestStopAtStep(int step);
