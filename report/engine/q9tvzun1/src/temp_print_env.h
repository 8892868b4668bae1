// The temporary print environment: the form and overlay part of the print
// control file, the private copy of the form in the work folder, and their
// removal at the end of a run.
#pragma once

#include <string>

#include "engine.h"

// Appends the form, overlay and metafile lines to the print environment
// file at envPath and copies the form file to a new name in the work
// folder; 0, or -1 after a message.
int PvMedCopy(const char* formPath, const char* envPath, PvEnvTbl* env);
// Deletes the copied form and its placeholder and forgets their paths; 0.
int PvDelTmpFile(PvEnvTbl* env);
// Clears the read-only attribute of path.
void PvResetReadonly(const char* path);

// A copy of text in a run-table block (Pvfrfree frees it), or null.
char* PvCopyText(const std::string& text);
// The placeholder of the last copied form, kept across runs.
extern char pPreTmpMedFileName[288];
