// The product family's common functions that the report engine imports by
// ordinal: the per-user temporary folder, name checks and repairs that read
// Shift-JIS text character by character (a trail byte 0x5C is no
// backslash), path joining, a registry number and the event report.
#pragma once

#include "w32base/module_abi.h"
#include "w32base/registry.h"
#include "w32base/types.h"

// The user's temporary folder of the product (a drive path ending in a
// backslash, made when missing) into buffer; nonzero on success, 0 when it
// does not fit in size bytes or cannot be made.
ZUN_EXPORT BOOL PrGetTempPath(DWORD size, char* buffer);
// 0 for a plain name, nonzero for a name that holds a folder or drive.
ZUN_EXPORT BOOL PrCmnCheckFilePath(const char* name);
// Nonzero when text may name a folder (a path of valid names).
ZUN_EXPORT BOOL PrCmnIsValidDirName(const char* text);
// Nonzero when text may be a file name or extension.
ZUN_EXPORT BOOL PrCmnIsValidFileName(const char* text);
// 0 when the REG_DWORD value was read into result, an error number else.
ZUN_EXPORT LONG PrCmnGetRegDWord(HKEY root, const char* keyPath, const char* valueName, DWORD* result);
// Nonzero when the last character of text is the single-byte character ch.
ZUN_EXPORT BOOL PrCmnIsLastChar(const char* text, int ch);
// folder + one backslash + name into result, which holds size bytes (0:
// MAX_PATH). Returns 0, or nonzero with result empty when it does not fit.
ZUN_EXPORT int PrCmnMakeFilePath(char* result, const char* folder, const char* name, DWORD size);
// Removes one trailing backslash from the text *text points at.
ZUN_EXPORT void PrCmnDelDirLastYen(char** text);
// Replaces in place every character a file name may not hold with the
// first character of replacement; returns how many were replaced, or -1
// when the replacement is itself not allowed.
ZUN_EXPORT int PrCmnChgValidFileName(char* text, const char* replacement);
// Writes an event of the product to the Application log: the identifier's
// two high bits give the kind (3 error, 2 warning, else information).
// Returns the event log's result.
ZUN_EXPORT BOOL PsCmnReportEvent_Zun(DWORD eventId, WORD insertCount, const char** inserts, void* data, DWORD dataSize);

// The event source of those reports.
inline constexpr const char* PRCMN_EVENT_SOURCE = "ZunReport";
