// The script library: reads the system's line-oriented setting files (report
// scripts, config.zun, output-attribute files, receiver lists, SQL text) into
// memory, sorts their lines into 38 known sections and their keys, lets
// callers read and edit them, and writes them back with a backup.
//
// A handle is a small positive number from the library's table; -1 is no
// handle. Every operation leaves a state (SCRIPT_STATE_*) in the handle, or
// in the process-wide last error when it has no live handle to use.
#pragma once

#include "w32base/module_abi.h"
#include "w32base/types.h"

// Gives callers one C-style interface for a whole editing session on a setting file. PrScriptOpen
// turns a path and flags into a handle, the other calls name a section by number and often a key
// within it, and PrScriptClose ends the session, its flags deciding on the write-back. The edits
// work on the lines held in memory, so the file on disk takes the new text in the write-back at
// close. A call that fails tells so by its return value, and PrScriptGetLastError then gives the
// reason.
typedef LONG PrScriptHandle;
inline constexpr PrScriptHandle PRSCRIPT_NO_HANDLE = -1;
// Section numbers run from 0 to 37, so a walk over a script loops while section <
// PRSCRIPT_SECTION_COUNT and skips those that PrScriptIsSectionExist does not confirm.
inline constexpr int PRSCRIPT_SECTION_COUNT = 38;

// States.
enum : int {
  SCRIPT_STATE_OK = 0,
  // Also the fallback for Windows error codes that have no closer state.
  SCRIPT_STATE_FILE_ACCESS = 1,
  // Stands for Windows error 32, a file held open by someone else; missing rights (error 5) give
  // SCRIPT_STATE_ACCESS_DENIED instead.
  SCRIPT_STATE_WRITE_DENIED = 2,
  SCRIPT_STATE_READ_ONLY = 3,
  SCRIPT_STATE_NO_FILE = 4,
  // This state and SCRIPT_STATE_NO_KEY are ordinary answers to a question about a script: they are
  // kept in the handle but write no error record.
  SCRIPT_STATE_NO_SECTION = 5,
  SCRIPT_STATE_NO_KEY = 6,
  SCRIPT_STATE_NO_MEMORY = 7,
  SCRIPT_STATE_NO_RESOURCES = 8,
  SCRIPT_STATE_INTERNAL = 9,
  SCRIPT_STATE_PARAMETER = 10,
  SCRIPT_STATE_CALL_ORDER = 11,
  SCRIPT_STATE_FILE_FORMAT = 12,
  SCRIPT_STATE_LINE_FORMAT = 13,
  // Found in the process-wide last error, since there is no live script to hold it.
  SCRIPT_STATE_BAD_HANDLE = 14,
  SCRIPT_STATE_FILE_RESOURCES = 15,
  SCRIPT_STATE_KEY_EXISTS = 16,
  SCRIPT_STATE_DISK_FULL = 17,
  SCRIPT_STATE_ACCESS_DENIED = 18,
};

// Open flags.
inline constexpr DWORD PRSCRIPT_OPEN_CREATE = 0x1;
inline constexpr DWORD PRSCRIPT_OPEN_EMPTY = 0x2;
inline constexpr DWORD PRSCRIPT_OPEN_ORDERED = 0x4;
inline constexpr DWORD PRSCRIPT_OPEN_TOLERANT = 0x8;
// The open flags are single bits and are combined with |; 0x108, for example, is this mode
// together with PRSCRIPT_OPEN_TOLERANT.
inline constexpr DWORD PRSCRIPT_MODE_ENVIRONMENT_ONLY = 0x100;
inline constexpr DWORD PRSCRIPT_MODE_ENVIRONMENT_FILE = 0x200;
inline constexpr DWORD PRSCRIPT_MODE_PRINTER_ONLY = 0x400;
inline constexpr DWORD PRSCRIPT_MODE_RAW = 0x800;
// Close flags.
inline constexpr DWORD PRSCRIPT_CLOSE_WRITE = 0x2000000;
// The deletion is the last step of a write-back, after the new file has taken the script's path,
// so a break before that still leaves the backup.
inline constexpr DWORD PRSCRIPT_CLOSE_DELETE_BACKUP = 0x4000000;
// A work file that its maker deletes: the new file takes the path as always
// (one atomic replace) but goes unflushed, since after a crash nobody reads it.
inline constexpr DWORD PRSCRIPT_CLOSE_NO_FLUSH = 0x8000000;
// Reading options.
inline constexpr DWORD PRSCRIPT_READ_UNQUOTE = 0x1;
// Reading options add up as bits: 0xE trims, skips empty lines and cuts comments, while 0xB
// unquotes, trims and cuts comments.
inline constexpr DWORD PRSCRIPT_READ_TRIM = 0x2;
inline constexpr DWORD PRSCRIPT_READ_SKIP_EMPTY = 0x4;
inline constexpr DWORD PRSCRIPT_READ_CUT_COMMENT = 0x8;
// Setting options.
inline constexpr DWORD PRSCRIPT_SET_QUOTE = 0x10000;
inline constexpr DWORD PRSCRIPT_SET_UNPARSED = 0x10000000;

// Callers allocate these records and the library reads or fills them across the module boundary,
// so a changed array size breaks every caller that is not rebuilt. One pair takes 512 bytes.
struct MapFontPair {
  char first[256];
  char second[256];
};

// The same layout rule holds here; the five fields add up to 448 bytes, and counts passed with
// such arrays are in records, not bytes.
struct FaxAddressRecord {
  char field1[64];
  char field2[64];
  char field3[128];
  char field4[128];
  char field5[64];
};

// Row width of the array given to PrScriptSetPDFDATADIR. The paths lie one after another at this
// distance, three of them taking 783 bytes, so an array of char pointers does not fit.
inline constexpr int PRSCRIPT_PATH_ENTRY = 261;

ZUN_EXPORT PrScriptHandle PrScriptOpen(const char* path, DWORD flags);
ZUN_EXPORT int PrScriptClose(PrScriptHandle handle, DWORD flags);
ZUN_EXPORT void PrScriptCleanup(void);
// Returns the state itself; buffer may be null when the text is not wanted. After a failed open,
// pass PRSCRIPT_NO_HANDLE to read the process-wide error.
ZUN_EXPORT int PrScriptGetLastError(PrScriptHandle handle, char* buffer, int size);

// Compare the result with 1 and do not test it as a truth value, as a failure reported as -1 would
// count as true.
ZUN_EXPORT int PrScriptIsSectionExist(PrScriptHandle handle, int section);
ZUN_EXPORT int PrScriptGetSectionDataSize(PrScriptHandle handle, int section);
ZUN_EXPORT int PrScriptGetSectionData(PrScriptHandle handle, int section, char* buffer, int size, DWORD options);
ZUN_EXPORT int PrScriptSetSectionData(PrScriptHandle handle, int section, const char* text, DWORD reserved);
ZUN_EXPORT int PrScriptDeleteSection(PrScriptHandle handle, int section);
ZUN_EXPORT int PrScriptAddSectionData(PrScriptHandle destination, int destinationSection, DWORD reserved1,
                                      PrScriptHandle source, int sourceSection, DWORD reserved2);
// Mode 0 starts at the section's first line and mode 1 goes on from there; the library keeps the
// position. A negative result is an error, and a nonzero *end means that the lines are used up and
// buffer holds no further line. With two lines, the third call sets *end.
ZUN_EXPORT int PrScriptGetLine(PrScriptHandle handle, int section, char* buffer, int size, int mode, DWORD options,
                               int* end);
// The line's text, (char*)1 at the end, NULL on error.
ZUN_EXPORT const char* PrScriptGetLineAddr(PrScriptHandle handle, int section, int mode, DWORD reserved, int* end);
ZUN_EXPORT int PrScriptAddLastLine(PrScriptHandle handle, int section, const char* text, DWORD reserved);

ZUN_EXPORT int PrScriptIsKeyExist(PrScriptHandle handle, int section, int key, const char* name);
ZUN_EXPORT int PrScriptGetKeyValue(PrScriptHandle handle, int section, int key, const char* name, char* buffer,
                                   int size, DWORD options);
// Takes no name, so it serves only keys that can be given by number.
ZUN_EXPORT int PrScriptIsKeyExistAndGetKeyValue(PrScriptHandle handle, int section, int key, char* buffer, int size,
                                                DWORD options);
ZUN_EXPORT int PrScriptSetKeyValue(PrScriptHandle handle, int section, int key, const char* name, const char* value,
                                   DWORD options);
ZUN_EXPORT int PrScriptSetOrDeleteKeyValue(PrScriptHandle handle, int section, int key, const char* value,
                                           DWORD options);
ZUN_EXPORT int PrScriptDeleteKey(PrScriptHandle handle, int section, int key, const char* name);
ZUN_EXPORT int PrScriptRenameKey(PrScriptHandle handle, int section, const char* oldName, const char* newName,
                                 DWORD reserved);
ZUN_EXPORT int PrScriptCopyKeyValue(PrScriptHandle destination, int destinationSection, int destinationKey,
                                    const char* destinationName, DWORD destinationOptions, PrScriptHandle source,
                                    int sourceSection, int sourceKey, const char* sourceName, DWORD sourceOptions);

// Fills two separate buffers, each limited by its own size; both may be parts of one array as long
// as they do not overlap.
ZUN_EXPORT int PrScriptGetMAPINFO(PrScriptHandle handle, int section, int key, const char* keyName, char* name,
                                  int nameSize, char* text, int textSize, DWORD reserved);
ZUN_EXPORT int PrScriptSetMAPINFO(PrScriptHandle handle, int section, int key, const char* keyName, const char* name,
                                  const char* text, DWORD reserved);
ZUN_EXPORT int PrScriptGetMAPFONTCount(PrScriptHandle handle, int section);
// count is the room in pairs, so an array of four is passed with 4; PrScriptGetMAPFONTCount tells
// beforehand how many to make room for.
ZUN_EXPORT int PrScriptGetMAPFONT(PrScriptHandle handle, int section, MapFontPair* pairs, int count, DWORD reserved);
ZUN_EXPORT int PrScriptSetMAPFONT(PrScriptHandle handle, int section, const MapFontPair* pairs, int count,
                                  DWORD reserved);
ZUN_EXPORT int PrScriptGetRECEIVERCount(PrScriptHandle handle, int section);
ZUN_EXPORT int PrScriptGetRECEIVER(PrScriptHandle handle, int section, FaxAddressRecord* records, int count,
                                   DWORD reserved);
ZUN_EXPORT int PrScriptSetRECEIVER(PrScriptHandle handle, int section, const FaxAddressRecord* records, int count,
                                   DWORD reserved);
ZUN_EXPORT int PrScriptResetRECEIVERCount(PrScriptHandle handle, int section);
ZUN_EXPORT int PrScriptGetSENDER(PrScriptHandle handle, int section, FaxAddressRecord* record, DWORD reserved);
ZUN_EXPORT int PrScriptSetSENDER(PrScriptHandle handle, int section, const FaxAddressRecord* record, DWORD reserved);
ZUN_EXPORT int PrScriptGetTextSize(PrScriptHandle handle, int section);
ZUN_EXPORT int PrScriptGetText(PrScriptHandle handle, int section, char* buffer, int size, DWORD reserved);
ZUN_EXPORT int PrScriptSetText(PrScriptHandle handle, int section, const char* text, DWORD reserved);
ZUN_EXPORT int PrScriptSetPDFDATADIR(PrScriptHandle handle, int section, const char (*paths)[PRSCRIPT_PATH_ENTRY],
                                     int count, DWORD reserved);
