// The report engine's file layer: text files in the manner of a standard I/O
// library on Win32 handles (CR LF to LF on reading, LF to CR LF on writing,
// Ctrl-Z ends a file), Win32 calls that retry passing resource shortages and
// leave an operation-log record behind, and the product folder helpers.
// Failures return NULL, 0 or -1 and leave the Windows error as the thread's
// last error; end of file leaves last error 0.
#pragma once

#include <cstddef>

#include "w32base/types.h"

struct Zun1Win32File;

// Attempts and interval of every retry loop.
inline constexpr DWORD ZUN1_RETRY_TIMES = 100;
inline constexpr DWORD ZUN1_RETRY_INTERVAL_MS = 50;
inline constexpr DWORD ZUN1_READ_UNIT = 0x20000;
// A write that the system keeps answering without taking a byte gives up
// after this many calls in a row.
inline constexpr DWORD ZUN1_MAX_EMPTY_WRITES = 100;

// Event codes of the records.
inline constexpr DWORD ZUN1_EVENT_FILE_LAYER = 0xC40103F1;
inline constexpr DWORD ZUN1_EVENT_MALLOC = 0xC40105B5;
inline constexpr DWORD ZUN1_EVENT_FREE = 0xC40105B6;
inline constexpr DWORD ZUN1_EVENT_CREATE_FILE = 0xC40105B7;
inline constexpr DWORD ZUN1_EVENT_CLOSE = 0xC40105B8;
inline constexpr DWORD ZUN1_EVENT_FILE_SIZE = 0xC40105B9;
inline constexpr DWORD ZUN1_EVENT_GET_ATTRIBUTES = 0xC40105BA;
inline constexpr DWORD ZUN1_EVENT_SET_ATTRIBUTES = 0xC40105BB;
inline constexpr DWORD ZUN1_EVENT_DELETE_FILE = 0xC40105BD;
inline constexpr DWORD ZUN1_EVENT_MOVE_FILE = 0xC40105C1;
inline constexpr WORD ZUN1_WRAPPER_MODULE = 0x2003;

// The resource-shortage errors that every retry loop retries.
bool Zun1IsResourceError(DWORD error);

// "r" reads an existing file, "w" creates or truncates, "a+" appends (any case).
Zun1Win32File* Zun1Win32_fopen(const char* path, const char* mode);
// The same, sharing the file for reading and writing with others.
Zun1Win32File* Zun1Win32_fopenS(const char* path, const char* mode);
int Zun1Win32_fclose(Zun1Win32File* file);
char* Zun1Win32_fgets(char* buffer, int size, Zun1Win32File* file);
size_t Zun1Win32_fwrite(const void* data, size_t size, size_t count, Zun1Win32File* file);
int Zun1Win32_fputs(const char* text, Zun1Win32File* file);
int Zun1Win32_ferror(Zun1Win32File* file);
int Zun1Win32_fflush(Zun1Win32File* file);
int Zun1Win32_unlink(const char* path);
void* Zun1Win32_malloc(size_t bytes);
void* Zun1Win32_free(void* block);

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

// The InstallPath value of the product key, or an empty text.
void GetProductDirectory(char* buffer, DWORD size);
// folder + "\" (unless it ends in one or is empty) + name into destination,
// which may be folder itself; left unchanged when it would not fit in size.
void ConnectPath(const char* folder, const char* name, char* destination, DWORD size);
