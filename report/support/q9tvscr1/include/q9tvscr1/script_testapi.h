// Checkpoints of the script library's write-back, for tests: the layer's
// ZunTestKillAtCheckpoint (w32base/testapi.h) with one of these names kills
// the process when a write-back reaches that step. Not for callers of the
// system.
#pragma once

// The steps of a write-back, in the order they happen.
enum : int {
  PRSCRIPT_STEP_NONE = 0,
  PRSCRIPT_STEP_BACKUP_CHOSEN = 1,      // backup name chosen, an old backup of that name deleted
  PRSCRIPT_STEP_NEW_FILE_STARTED = 2,   // the first line of the new file written
  PRSCRIPT_STEP_NEW_FILE_FLUSHED = 3,   // the new file flushed and closed beside the script
  PRSCRIPT_STEP_BACKUP_MADE = 4,        // the old file copied to the backup name
  PRSCRIPT_STEP_NEW_FILE_IN_PLACE = 5,  // the new file moved onto the script's path
  PRSCRIPT_STEP_BACKUP_DELETED = 6,     // the backup deleted (close flag 0x4000000)
};

// The checkpoint name of a step; "" for PRSCRIPT_STEP_NONE or an unknown step.
inline const char* PrScriptStepCheckpoint(int step) {
  static const char* const names[] = {
      "",
      "PrScriptClose: backup chosen",
      "PrScriptClose: new file started",
      "PrScriptClose: new file flushed",
      "PrScriptClose: backup made",
      "PrScriptClose: new file in place",
      "PrScriptClose: backup deleted",
  };
  return step >= 0 && step < int(sizeof names / sizeof names[0]) ? names[step] : "";
}
