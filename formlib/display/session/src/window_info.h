// Window-information files: their parser, the check report of invalid
// lines and the search for a file by name. The block is MdWindowInfo.
#pragma once

#include <string>

#include "display_records.h"

// Results of MdfSetKeyword.
#define MD_SET_DONE 0
#define MD_SET_UNKNOWN (-1)
#define MD_SET_POOL_FULL (-2)
#define MD_SET_NO_MEMORY (-3)
#define MD_SET_INVALID (-4)

// Line loop modes: all lines, or one line for the check report (mode 2
// also refuses the keywords that a checked file may not set).
#define MD_PARSE_ALL 0
#define MD_PARSE_CHECK_ALL 1
#define MD_PARSE_CHECK_STRICT 2

// Path kinds.
#define MD_PATH_PLAIN 1
#define MD_PATH_URL 2
#define MD_PATH_QUALIFIED 3

// Reads a whole file (local or URL) into text: 0, or -2 when it cannot be
// opened or read; the parse of INCLUDE files goes through it too.
typedef LONG (*MdWindowInfoReader)(const char* name, const UraUrlOptions* url, std::string& text, void* context);

// What one parse carries besides the block.
struct MdParseContext {
  const UraUrlOptions* url;
  int depth;  // 1 inside an INCLUDEd file
  MdWindowInfoReader reader;
  void* readerContext;
};

// A new 2,048-byte block with the defaults, or null.
MdWindowInfo* MdfNewWindowInfo();
// Enlarges the block by 2,048 bytes; -1 when memory is short or the block
// would pass MD_WINFO_SIZE_LIMIT (the block is then as it was).
LONG MdfGrowWindowInfo(MdWindowInfo** block, DWORD* size);
// The used length of a block: the end of its last text, at least 512.
DWORD MdfWindowInfoLength(const MdWindowInfo* block);
// A text setting's address, or null when it is not set.
const char* MdfWindowInfoText(const MdWindowInfo* block, WORD offset);

LONG MdfParseWindowInfoFile(const char* name, MdWindowInfo** block, DWORD* size, const UraUrlOptions* url);
LONG MdfParseWindowInfoText(const char* text, size_t length, MdWindowInfo** block, DWORD* size,
                            const UraUrlOptions* url);
LONG MdfParseTextWith(const char* text, size_t length, MdWindowInfo** block, DWORD* size, const MdParseContext& ctx);
// The line loop; in a check mode the first line alone. 0, -1 memory, or in
// a check mode 1 when the line is invalid.
LONG MdfParseLines(const char* text, size_t length, MdWindowInfo** block, DWORD* size, const MdParseContext& ctx,
                   int mode);
LONG MdfSetKeyword(const UraUrlOptions* url, const char* keyword, const char* value, MdWindowInfo* block, DWORD size);
// MdfSetKeyword, enlarging the block while its pool is full; a block that
// cannot grow gives MD_SET_NO_MEMORY.
LONG MdfSetKeywordGrowing(const UraUrlOptions* url, const char* keyword, const char* value, MdWindowInfo** block,
                          DWORD* size);
// Whether the strict check refuses the keyword.
bool MdfCheckRefuses(const char* keyword);
LONG MdfCheckWindowInfo(const char* name, const char* text, size_t length, const MdParseContext& ctx);
// The check mode that DOLMWDCHK asks for: 0 none, else MD_PARSE_CHECK_*.
int MdfCheckMode();

// The file reader of the engine: the window layer's file access.
LONG MdfReadWholeFile(const char* name, const UraUrlOptions* url, std::string& text, void* context);

// Search by name.
int MdfPathKind(const char* name);
LONG MdfLocateWindowInfo(const char* name, char** result, const UraUrlOptions* url);
LONG MdfResolvePath(const char* folders, const char* name, char* result, DWORD resultSize, const UraUrlOptions* url);
LONG MdfSearchFolders(const char* folders, const char* name, char* result, DWORD resultSize);
void MdfShowWindowInfoName(const char* name, bool found);
// A heap copy of a text, or null.
char* MdfHeapCopy(const char* text);
