// What a killed run leaves in the product's temporary folder. Every run
// holds a claim there, "~ZUNRUN<process id>.LCK", open and shared for
// reading only for as long as it lives, and notes in it the name of every
// temporary file it makes. A run that starts first removes, for each claim
// that no living run holds, the files it names (with the files made beside
// them under the same name and another extension) and the claim itself.
#pragma once

#include "w32base/w32base.h"

// The run's claim for the life of one engine call; a call inside another
// keeps the outer call's claim.
class PvTempClaim {
 public:
  PvTempClaim();
  ~PvTempClaim();
  PvTempClaim(const PvTempClaim&) = delete;
  PvTempClaim& operator=(const PvTempClaim&) = delete;
};

// Makes a new temporary file of prefix in the product's temporary folder
// (path holds MAX_PATH characters) and notes it in the run's claim; the
// unique number, or 0 with the error set, as GetTempFileNameA answers.
UINT PvMakeTempFile(const char* prefix, char* path);
// Notes a temporary file the run made itself (a Windows path).
void PvNoteTempFile(const char* path);
