// Files, folders, finds, temporary names and paths. Paths handed out are
// drive paths in CP932 with backslashes; paths taken in may be Windows or
// Linux paths, with \ or /.
#pragma once

#include "w32base/types.h"

// The generic rights use the top four bits and the FILE_ rights below use low bits, so both kinds
// can be ORed into one dwDesiredAccess without overlap. GENERIC_READ | GENERIC_WRITE is
// 0xC0000000.
#define GENERIC_READ 0x80000000u
#define GENERIC_WRITE 0x40000000u
#define GENERIC_EXECUTE 0x20000000u
#define GENERIC_ALL 0x10000000u
#define DELETE 0x00010000u
#define FILE_READ_DATA 0x0001u
#define FILE_WRITE_DATA 0x0002u
#define FILE_APPEND_DATA 0x0004u
#define FILE_READ_ATTRIBUTES 0x0080u
#define FILE_WRITE_ATTRIBUTES 0x0100u

#define FILE_SHARE_READ 0x00000001u
#define FILE_SHARE_WRITE 0x00000002u
#define FILE_SHARE_DELETE 0x00000004u

// These are consecutive numbers, not bits, so exactly one is passed: CREATE_NEW | CREATE_ALWAYS
// would be 3, which is OPEN_EXISTING.
#define CREATE_NEW 1
#define CREATE_ALWAYS 2
#define OPEN_EXISTING 3
#define OPEN_ALWAYS 4
#define TRUNCATE_EXISTING 5

#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_HIDDEN 0x00000002u
#define FILE_ATTRIBUTE_SYSTEM 0x00000004u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define FILE_ATTRIBUTE_TEMPORARY 0x00000100u
#define FILE_ATTRIBUTE_REPARSE_POINT 0x00000400u  // a symbolic link (its target's other attributes)
// Every bit is set here, so compare with this value before testing single attributes. Otherwise a
// failed GetFileAttributesA passes the test for FILE_ATTRIBUTE_DIRECTORY and a missing path looks
// like a folder.
#define INVALID_FILE_ATTRIBUTES 0xFFFFFFFFu
// A real size can have this low half: a file of 0x1FFFFFFFF bytes has high half 1 and low half
// 0xFFFFFFFF. Only GetLastError tells that from a failure, and INVALID_SET_FILE_POINTER has the
// same ambiguity.
#define INVALID_FILE_SIZE 0xFFFFFFFFu
#define INVALID_SET_FILE_POINTER 0xFFFFFFFFu

// These flags share dwFlagsAndAttributes with the attributes above, which stay in the low bits.
// Their top values equal those of the GENERIC_ rights (0x80000000 is also GENERIC_READ), so
// swapping the two CreateFileA arguments still compiles.
#define FILE_FLAG_WRITE_THROUGH 0x80000000u
#define FILE_FLAG_OVERLAPPED 0x40000000u
#define FILE_FLAG_NO_BUFFERING 0x20000000u
#define FILE_FLAG_RANDOM_ACCESS 0x10000000u
#define FILE_FLAG_SEQUENTIAL_SCAN 0x08000000u
#define FILE_FLAG_DELETE_ON_CLOSE 0x04000000u
#define FILE_FLAG_BACKUP_SEMANTICS 0x02000000u

#define FILE_BEGIN 0
#define FILE_CURRENT 1
#define FILE_END 2

#define MOVEFILE_REPLACE_EXISTING 0x00000001u
#define MOVEFILE_COPY_ALLOWED 0x00000002u
#define MOVEFILE_DELAY_UNTIL_REBOOT 0x00000004u
#define MOVEFILE_WRITE_THROUGH 0x00000008u

#define FILE_TYPE_UNKNOWN 0x0000u
#define FILE_TYPE_DISK 0x0001u
#define FILE_TYPE_CHAR 0x0002u
#define FILE_TYPE_PIPE 0x0003u

// Selectors for GetStdHandle, not handles: as a 32-bit DWORD, -10 becomes 0xFFFFFFF6. Passing one
// straight to ReadFile or WriteFile does not name a stream.
#define STD_INPUT_HANDLE ((DWORD)-10)
#define STD_OUTPUT_HANDLE ((DWORD)-11)
#define STD_ERROR_HANDLE ((DWORD)-12)

// The size is split in two: nFileSizeHigh * 4294967296 + nFileSizeLow, so high 1 and low 0 mean 4
// GiB. cFileName is the bare name without its folder, and its limit counts bytes including the
// terminator, so a two-byte CP932 character uses two of them.
typedef struct _WIN32_FIND_DATAA {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD dwReserved0;
  DWORD dwReserved1;
  CHAR cFileName[MAX_PATH];
  CHAR cAlternateFileName[14];
} WIN32_FIND_DATAA, *PWIN32_FIND_DATAA, *LPWIN32_FIND_DATAA;
typedef WIN32_FIND_DATAA WIN32_FIND_DATA;

// The volume serial number with both index halves identifies a file, so two open handles refer to
// the same file when all three fields match, whatever paths opened them.
typedef struct _BY_HANDLE_FILE_INFORMATION {
  DWORD dwFileAttributes;
  FILETIME ftCreationTime;
  FILETIME ftLastAccessTime;
  FILETIME ftLastWriteTime;
  DWORD dwVolumeSerialNumber;
  DWORD nFileSizeHigh;
  DWORD nFileSizeLow;
  DWORD nNumberOfLinks;
  DWORD nFileIndexHigh;
  DWORD nFileIndexLow;
} BY_HANDLE_FILE_INFORMATION, *LPBY_HANDLE_FILE_INFORMATION;

// Failure is INVALID_HANDLE_VALUE, not null, so a plain null test on the result misses it.
W32API HANDLE WINAPI CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                                 LPSECURITY_ATTRIBUTES lpSecurityAttributes, DWORD dwCreationDisposition,
                                 DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
// At the end of a disk file a synchronous read succeeds with a count of 0, so a read loop has to
// test the count as well as the result.
W32API BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
                            LPOVERLAPPED lpOverlapped);
W32API BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
                             LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped);
// The 16-bit file calls on a handle of this layer carried in an HFILE (its
// number fits 32 bits): the bytes moved, or HFILE_ERROR (a write that moves
// fewer bytes than asked also answers what it moved).
typedef int HFILE;
// HFILE_ERROR is a signed -1 while _lread and _lwrite return UINT, so a failure arrives as
// 0xFFFFFFFF. A test for a result below 0 is never true; compare with (UINT)HFILE_ERROR.
#define HFILE_ERROR ((HFILE)-1)
W32API UINT WINAPI _lread(HFILE hFile, LPVOID lpBuffer, UINT uBytes);
W32API UINT WINAPI _lwrite(HFILE hFile, LPCCH lpBuffer, UINT uBytes);
// With a null lpDistanceToMoveHigh the distance is a signed 32-bit number. Otherwise the two
// halves form one signed 64-bit distance: 5 GiB is high 1, low 0x40000000, and going back one byte
// needs -1 in both.
W32API DWORD WINAPI SetFilePointer(HANDLE hFile, LONG lDistanceToMove, PLONG lpDistanceToMoveHigh,
                                   DWORD dwMoveMethod);
W32API BOOL WINAPI SetFilePointerEx(HANDLE hFile, LARGE_INTEGER liDistanceToMove, PLARGE_INTEGER lpNewFilePointer,
                                    DWORD dwMoveMethod);
// The new end is the current file pointer, so position the handle first; this cuts or extends the
// file.
W32API BOOL WINAPI SetEndOfFile(HANDLE hFile);
W32API DWORD WINAPI GetFileSize(HANDLE hFile, LPDWORD lpFileSizeHigh);
W32API BOOL WINAPI GetFileSizeEx(HANDLE hFile, PLARGE_INTEGER lpFileSize);
W32API DWORD WINAPI GetFileType(HANDLE hFile);
W32API BOOL WINAPI FlushFileBuffers(HANDLE hFile);
W32API BOOL WINAPI GetOverlappedResult(HANDLE hFile, LPOVERLAPPED lpOverlapped, LPDWORD lpNumberOfBytesTransferred,
                                       BOOL bWait);
// Offset and length are each split into low and high halves. An unlock must name the same range as
// its lock, not a part of it or two joined ranges.
W32API BOOL WINAPI LockFile(HANDLE hFile, DWORD dwFileOffsetLow, DWORD dwFileOffsetHigh,
                            DWORD nNumberOfBytesToLockLow, DWORD nNumberOfBytesToLockHigh);
W32API BOOL WINAPI UnlockFile(HANDLE hFile, DWORD dwFileOffsetLow, DWORD dwFileOffsetHigh,
                              DWORD nNumberOfBytesToUnlockLow, DWORD nNumberOfBytesToUnlockHigh);
W32API BOOL WINAPI GetFileInformationByHandle(HANDLE hFile, LPBY_HANDLE_FILE_INFORMATION lpFileInformation);
W32API HANDLE WINAPI GetStdHandle(DWORD nStdHandle);

W32API BOOL WINAPI DeleteFileA(LPCSTR lpFileName);
W32API BOOL WINAPI MoveFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName);
W32API BOOL WINAPI MoveFileExA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, DWORD dwFlags);
W32API BOOL WINAPI CopyFileA(LPCSTR lpExistingFileName, LPCSTR lpNewFileName, BOOL bFailIfExists);
W32API BOOL WINAPI CreateDirectoryA(LPCSTR lpPathName, LPSECURITY_ATTRIBUTES lpSecurityAttributes);
W32API BOOL WINAPI RemoveDirectoryA(LPCSTR lpPathName);
W32API DWORD WINAPI GetFileAttributesA(LPCSTR lpFileName);
W32API BOOL WINAPI SetFileAttributesA(LPCSTR lpFileName, DWORD dwFileAttributes);

// The first match is already in lpFindFileData on return, so process it before calling
// FindNextFileA. Failure is INVALID_HANDLE_VALUE, and the handle is closed with FindClose, not
// CloseHandle.
W32API HANDLE WINAPI FindFirstFileA(LPCSTR lpFileName, LPWIN32_FIND_DATAA lpFindFileData);
W32API BOOL WINAPI FindNextFileA(HANDLE hFindFile, LPWIN32_FIND_DATAA lpFindFileData);
W32API BOOL WINAPI FindClose(HANDLE hFindFile);

// The result is the length without the terminator, or the size needed including it when the buffer
// is too small. For an 8-byte path, a buffer of 9 gives 8 and a buffer of 8 gives 9, so success
// means nonzero and below nBufferLength.
W32API DWORD WINAPI GetTempPathA(DWORD nBufferLength, LPSTR lpBuffer);
// With uUnique 0 a free name is chosen and the file is created, so the caller must delete it;
// another value only builds the name. No length is passed, so lpTempFileName needs MAX_PATH bytes.
W32API UINT WINAPI GetTempFileNameA(LPCSTR lpPathName, LPCSTR lpPrefixString, UINT uUnique, LPSTR lpTempFileName);
W32API DWORD WINAPI SearchPathA(LPCSTR lpPath, LPCSTR lpFileName, LPCSTR lpExtension, DWORD nBufferLength,
                                LPSTR lpBuffer, LPSTR* lpFilePart);
// lpFilePart receives a pointer into lpBuffer, not a separate string, so it lasts only as long as
// that buffer.
W32API DWORD WINAPI GetFullPathNameA(LPCSTR lpFileName, DWORD nBufferLength, LPSTR lpBuffer, LPSTR* lpFilePart);
W32API DWORD WINAPI GetCurrentDirectoryA(DWORD nBufferLength, LPSTR lpBuffer);
W32API BOOL WINAPI SetCurrentDirectoryA(LPCSTR lpPathName);

W32API BOOL WINAPI GetFileTime(HANDLE hFile, LPFILETIME lpCreationTime, LPFILETIME lpLastAccessTime,
                               LPFILETIME lpLastWriteTime);
W32API BOOL WINAPI SetFileTime(HANDLE hFile, const FILETIME* lpCreationTime, const FILETIME* lpLastAccessTime,
                               const FILETIME* lpLastWriteTime);
W32API BOOL WINAPI FileTimeToLocalFileTime(const FILETIME* lpFileTime, LPFILETIME lpLocalFileTime);
W32API BOOL WINAPI LocalFileTimeToFileTime(const FILETIME* lpLocalFileTime, LPFILETIME lpFileTime);
// Only the representation changes here, not the time zone; for local time, call
// FileTimeToLocalFileTime first.
W32API BOOL WINAPI FileTimeToSystemTime(const FILETIME* lpFileTime, LPSYSTEMTIME lpSystemTime);
W32API BOOL WINAPI SystemTimeToFileTime(const SYSTEMTIME* lpSystemTime, LPFILETIME lpFileTime);
W32API LONG WINAPI CompareFileTime(const FILETIME* lpFileTime1, const FILETIME* lpFileTime2);

// Removes from folder (ending in a separator) the partial files of
// documents, "<output>.part-<process id>" with an optional "-<job>", whose
// writing process no longer lives: a killed writer renames or removes
// none of them.
W32API void ZunRemoveDeadPartialFiles(LPCSTR folder);

// These macros replace the plain word wherever it appears, including a class's own method named
// DeleteFile, so its declaration and callers must all see this header or none of them.
#define CreateFile CreateFileA
#define DeleteFile DeleteFileA
#define MoveFile MoveFileA
#define MoveFileEx MoveFileExA
#define CopyFile CopyFileA
#define CreateDirectory CreateDirectoryA
#define RemoveDirectory RemoveDirectoryA
#define GetFileAttributes GetFileAttributesA
#define SetFileAttributes SetFileAttributesA
#define FindFirstFile FindFirstFileA
#define FindNextFile FindNextFileA
#define GetTempPath GetTempPathA
#define GetTempFileName GetTempFileNameA
#define SearchPath SearchPathA
#define GetFullPathName GetFullPathNameA
#define GetCurrentDirectory GetCurrentDirectoryA
#define SetCurrentDirectory SetCurrentDirectoryA
