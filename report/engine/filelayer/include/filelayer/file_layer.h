// The report engine's file layer: text files in the manner of a standard I/O
// library on Win32 handles (CR LF to LF on reading, LF to CR LF on writing,
// Ctrl-Z ends a file), Win32 calls that retry passing resource shortages and
// leave an operation-log record behind, and the product folder helpers.
// Failures return NULL, 0 or -1 and leave the Windows error as the thread's
// last error; end of file leaves last error 0.
#pragma once

#include <cstddef>

#include "w32base/files.h"
#include "w32base/types.h"

// How a line reader treats the form feed (0x0C).
inline constexpr DWORD ZUN1_FF_DATA = 0;        // ordinary data
inline constexpr DWORD ZUN1_FF_PAGE_BREAK = 1;  // ends a line, stored as the terminator
inline constexpr DWORD ZUN1_FF_DROPPED = 2;     // left out (with a CR just before it)

// One open file. Only the layer reads or writes the fields, except the
// form-feed mode, which a reader sets after opening.
struct Zun1Win32File {
  HANDLE handle = INVALID_HANDLE_VALUE;
  char* readBuffer = nullptr;  // ZUN1_READ_UNIT bytes, for files opened for reading
  DWORD position = 0;          // bytes of the buffer already taken
  DWORD fill = 0;              // valid bytes in the buffer
  DWORD lastConsumed = 0;      // file bytes taken by the last read call
  DWORD logicalPosition = 0;   // file offset of the first byte not yet taken
  DWORD ucs2LineLength = 0;    // bytes of the last UCS-2 line (look-ahead and a folded CR not counted)
  DWORD formFeedMode = ZUN1_FF_DATA;
};

// Attempts and interval of every retry loop.
inline constexpr DWORD ZUN1_RETRY_TIMES = 100;
inline constexpr DWORD ZUN1_RETRY_INTERVAL_MS = 50;
inline constexpr DWORD ZUN1_READ_UNIT = 0x20000;
// A write that the system keeps answering without taking a byte gives up
// after this many calls in a row.
inline constexpr DWORD ZUN1_MAX_EMPTY_WRITES = 100;

// Event codes of the records.
// The report engine's own records (module tag ZUNS).
inline constexpr DWORD ZUN_EVENT_INFORMATION = 0x440103F0;
inline constexpr DWORD ZUN_EVENT_OPEN_FAILED = 0xC40103E9;
inline constexpr DWORD ZUN_EVENT_READ_FAILED = 0xC40103EA;
inline constexpr DWORD ZUN_EVENT_SCRIPT_ENV_WRITE_FAILED = 0xC40103EC;
inline constexpr DWORD ZUN_EVENT_TEMP_ENV_WRITE_FAILED = 0xC40103ED;
inline constexpr DWORD ZUN_EVENT_CALL_FAILED = 0xC40103EE;
inline constexpr DWORD ZUN_EVENT_ALLOCATION_FAILED = 0xC40103EF;
inline constexpr DWORD ZUN_EVENT_RUN_ENTRY_FAILED = 0xC40103F2;
inline constexpr DWORD ZUN_EVENT_RECORD_CHECK_FAILED = 0xC40103F3;
inline constexpr DWORD ZUN_EVENT_DESTINATION_FIRST = 0xC4010579;
inline constexpr DWORD ZUN_EVENT_DESTINATION_LAST = 0xC4010586;
inline constexpr DWORD ZUN_EVENT_WRAPPER_FIRST = 0xC40105B5;
inline constexpr DWORD ZUN_EVENT_WRAPPER_LAST = 0xC40105C2;
// The file layer and the run-table allocator (module tag PVST).
inline constexpr DWORD ZUN1_EVENT_FILE_LAYER = 0xC40103F1;
inline constexpr DWORD ZUN1_EVENT_MALLOC = 0xC40105B5;
inline constexpr DWORD ZUN1_EVENT_FREE = 0xC40105B6;
inline constexpr DWORD ZUN1_EVENT_CREATE_FILE = 0xC40105B7;
inline constexpr DWORD ZUN1_EVENT_CLOSE = 0xC40105B8;
inline constexpr DWORD ZUN1_EVENT_FILE_SIZE = 0xC40105B9;
inline constexpr DWORD ZUN1_EVENT_GET_ATTRIBUTES = 0xC40105BA;
inline constexpr DWORD ZUN1_EVENT_SET_ATTRIBUTES = 0xC40105BB;
inline constexpr DWORD ZUN1_EVENT_COPY_FILE = 0xC40105BC;
inline constexpr DWORD ZUN1_EVENT_DELETE_FILE = 0xC40105BD;
inline constexpr DWORD ZUN1_EVENT_REMOVE_DIRECTORY = 0xC40105BE;
inline constexpr DWORD ZUN1_EVENT_FIND_FIRST = 0xC40105BF;
inline constexpr DWORD ZUN1_EVENT_FIND_NEXT = 0xC40105C0;
inline constexpr DWORD ZUN1_EVENT_MOVE_FILE = 0xC40105C1;
inline constexpr WORD ZUN1_WRAPPER_MODULE = 0x2003;

// The resource-shortage errors that every retry loop retries.
bool Zun1IsResourceError(DWORD error);

// "r" reads an existing file, "w" creates or truncates, "a+" appends (any case).
Zun1Win32File* Zun1Win32_fopen(const char* path, const char* mode);
// The same, sharing the file for reading and writing with others.
Zun1Win32File* Zun1Win32_fopenS(const char* path, const char* mode);
// The process's standard input, for reading.
Zun1Win32File* Zun1Win32_fopenStdin();
int Zun1Win32_fclose(Zun1Win32File* file);
// A new temporary file for reading and writing, deleted when it is closed.
Zun1Win32File* Zun1Win32_tmpfile();
// Origin 0 from the start, 1 from the logical position; refills the buffer.
int Zun1Win32_fseek(Zun1Win32File* file, long offset, int origin);
// size * count bytes straight from the file, every CR before an LF removed
// (the bytes freed at the end zeroed); returns the items left.
size_t Zun1Win32_fread(void* buffer, size_t size, size_t count, Zun1Win32File* file);
// Up to size * count bytes through the read buffer, ended by Ctrl-Z; a CR
// copied last before an LF of the file becomes that LF.
size_t Zun1Win32_freadEx(void* buffer, size_t size, size_t count, Zun1Win32File* file);
// One line of at most size - 1 bytes ending in LF (FF in page-break mode).
char* Zun1Win32_fgets(char* buffer, int size, Zun1Win32File* file);
// One UCS-2 line, little-endian and big-endian, closed by two zero bytes.
char* Zun1Win32_fgetsW(char* buffer, int size, Zun1Win32File* file);
char* Zun1Win32_fgetsW_BE(char* buffer, int size, Zun1Win32File* file);
size_t Zun1Win32_fwrite(const void* data, size_t size, size_t count, Zun1Win32File* file);
int Zun1Win32_fputs(const char* text, Zun1Win32File* file);
int Zun1Win32_ferror(Zun1Win32File* file);
int Zun1Win32_fflush(Zun1Win32File* file);
int Zun1Win32_unlink(const char* path);
void* Zun1Win32_malloc(size_t bytes);
void* Zun1Win32_free(void* block);

// Zero-filled run tables; Pvfrfree returns 0, or -1 when the release failed.
void* Pvfralloc(size_t bytes);
int Pvfrfree(void* block);

void* SubPrmkCallWin32API_malloc(size_t bytes);
void SubPrmkCallWin32API_free(void* block);
DWORD SubPrmkCallWin32API_GetFileAttributes(const char* path);
BOOL SubPrmkCallWin32API_SetFileAttributes(const char* path, DWORD attributes);
HANDLE SubPrmkCallWin32API_CreateFile(const char* path, DWORD access, DWORD share, DWORD disposition, DWORD flags);
BOOL SubPrmkCallWin32API_DeleteFile(const char* path);
DWORD SubPrmkCallWin32API_GetFileSize(const char* path);
// Renames and waits until the new name is visible; MoveFileExA with
// MOVEFILE_REPLACE_EXISTING when replace is set.
BOOL SubPrmkCallWin32API_MoveFile(const char* from, const char* to, bool replace = false);
BOOL SubPrmkCallWin32API_WaitFileReady(const char* path);
BOOL SubPrmkCallWin32API_CopyFile(const char* from, const char* to, BOOL failIfExists);
BOOL SubPrmkCallWin32API_RemoveDirectory(const char* path);
HANDLE SubPrmkCallWin32API_FindFirstFile(const char* pattern, WIN32_FIND_DATAA* data);
BOOL SubPrmkCallWin32API_FindNextFile(HANDLE find, WIN32_FIND_DATAA* data);

// A string value of the product key into destination (size bytes), or the
// fallback text when the key or value is missing or unreadable.
void GetRegString(const char* valueName, char* destination, DWORD size, const char* fallback);
// An information line (level 4; level 1 for PvLogFileLevel1). The log name
// and size are the run's log settings; the record does not depend on them.
int PvLogFile(const char* logFile, DWORD logSize, const char* text);
int PvLogFileLevel1(const char* logFile, DWORD logSize, const char* text);
// A failed call (detail: its result or error) at a source line.
void PvErrorTrace(DWORD event, DWORD detail, const char* sourceFile, DWORD sourceLine);
// A failed file operation on path, with the C library's error number.
void PvffunctionTrace(DWORD event, const char* path, const char* sourceFile, DWORD sourceLine);

// The InstallPath value of the product key, or an empty text.
void GetProductDirectory(char* buffer, DWORD size);
// folder + "\" (unless it ends in one or is empty) + name into destination,
// which may be folder itself; left unchanged when it would not fit in size.
void ConnectPath(const char* folder, const char* name, char* destination, DWORD size);
