// The file and URL API: one set of file calls over local paths and URLs.
// A local path goes to the layer's Win32 file calls; a URL (HTTP, HTTPS or
// FILE), or any name opened with a server base name in the options, is
// fetched whole by the URL download library into a read-only memory file.
// Both kinds of file are handed out as one kind of handle, a UraHandle.
#pragma once

#include "w32base/module_abi.h"
#include "w32base/types.h"

// A file of this library: 1500 plus the index of its handle table entry.
// 0: the open was refused or found no free entry; -1: the open failed.
typedef INT UraHandle;

#define URA_FIRST_HANDLE 1500
#define URA_HANDLE_REFUSED 0
#define URA_HANDLE_FAILED (-1)

// Scheme bits of a name's prefix, and the masks the library tests against.
#define URA_SCHEME_FTP 1
#define URA_SCHEME_HTTP 2
#define URA_SCHEME_HTTPS 4
#define URA_SCHEME_GOPHER 8
#define URA_SCHEME_FILE 16
#define URA_URL_SCHEMES (URA_SCHEME_HTTP | URA_SCHEME_HTTPS | URA_SCHEME_FILE)
#define URA_ALL_SCHEMES 31

// NameKind values that UraSearchPath reports.
#define URA_NAME_LOCAL 0
#define URA_NAME_URL 1
#define URA_NAME_SERVER 2

// UraMakeURL and UraMakePath: mode 1 copies the relative name as it stands.
#define URA_MAKE_EXPAND 0
#define URA_MAKE_VERBATIM 1
#define URA_MAKE_OK 0
#define URA_MAKE_BAD_ARGUMENTS (-1)
#define URA_MAKE_TOO_SMALL (-2)

// The caller's options of every open and search by name. Callers zero the
// whole record (sizeof) before filling it. It crosses module boundaries:
// the field order is fixed; the last member is reserved for the caller.
struct UraUrlOptions {
  LPCSTR UserName;        // user name for the server, or none
  LPCSTR Password;        // password for the server, or none
  HWND ProgressWindow;    // receives the progress message; none for no progress
  BYTE PostSwitch;        // bit 0: send HTTP requests as POST
  BYTE NoCacheSwitch;     // bit 0: bypass the cache
  BYTE NameKind;          // out (UraSearchPath): URA_NAME_LOCAL, _URL or _SERVER
  BYTE ProxyMode;         // 1 direct, 2 ProxyName/ProxyBypass, else the system's settings
  DWORD HttpStatus;       // out: HTTP status of a request that failed with 400 or more
  LPCSTR ServerBaseName;  // URL prefix of the server program that delivers files by name
  LPCSTR ProxyName;       // proxy, used when ProxyMode is 2
  LPCSTR ProxyBypass;     // proxy bypass list, used when ProxyMode is 2
  DWORD Reserved;         // not read by this library
};

// ---- files (ordinals 1 to 6, 10, 12, 13) ----------------------------------
ZUN_EXPORT UraHandle UraCreateFile(LPCSTR name, DWORD desiredAccess, DWORD shareMode,
                                   LPSECURITY_ATTRIBUTES securityAttributes, DWORD creationDisposition,
                                   DWORD flagsAndAttributes, HANDLE templateFile, UraUrlOptions* options);
ZUN_EXPORT BOOL UraReadFile(UraHandle file, LPVOID buffer, DWORD bytesToRead, LPDWORD bytesRead,
                            LPOVERLAPPED overlapped);
ZUN_EXPORT BOOL UraWriteFile(UraHandle file, LPCVOID buffer, DWORD bytesToWrite, LPDWORD bytesWritten,
                             LPOVERLAPPED overlapped);
ZUN_EXPORT BOOL UraCloseHandle(UraHandle file);
ZUN_EXPORT DWORD UraSetFilePointer(UraHandle file, LONG distance, PLONG distanceHigh, DWORD moveMethod);
ZUN_EXPORT DWORD UraGetFileSize(UraHandle file, LPDWORD sizeHigh);
ZUN_EXPORT DWORD UraSearchPath(LPCSTR searchPath, LPCSTR fileName, LPCSTR extension, DWORD bufferLength, LPSTR buffer,
                               LPSTR* filePart, UraUrlOptions* options);
ZUN_EXPORT BOOL UraDeleteFile(LPCSTR name);
ZUN_EXPORT UraHandle UraCreateFileAsFile(LPCSTR name, DWORD desiredAccess, DWORD shareMode,
                                         LPSECURITY_ATTRIBUTES securityAttributes, DWORD creationDisposition,
                                         DWORD flagsAndAttributes, HANDLE templateFile, UraUrlOptions* options,
                                         LPCSTR localFileName);

// ---- URL templates and scheme checks (ordinals 7, 8, 9, 11) ----------------
// The scheme bit of name (after leading blanks) for HTTP, HTTPS and FILE, or
// -1. The second argument is accepted for callers that pass one and ignored.
ZUN_EXPORT INT UraChkProtcol(LPCSTR name, LONG_PTR ignored);
// Joins base and relative name into output (outputSize bytes), expanding
// %HOST%, %HOSTNAME% and %BASE% unless mode is URA_MAKE_VERBATIM. Returns
// URA_MAKE_OK, URA_MAKE_TOO_SMALL (neededLength set all the same) or
// URA_MAKE_BAD_ARGUMENTS. neededLength counts the terminator.
ZUN_EXPORT INT UraMakeURL(LPCSTR base, LPCSTR relativeName, LPSTR output, DWORD outputSize, LPDWORD neededLength,
                          INT mode);
// The same entry as UraMakeURL under its second name.
ZUN_EXPORT INT QWebMakeURL(LPCSTR base, LPCSTR relativeName, LPSTR output, DWORD outputSize, LPDWORD neededLength,
                           INT mode);
// As UraMakeURL; a relative name that begins with "//", two backslashes or a
// drive is also absolute.
ZUN_EXPORT INT UraMakePath(LPCSTR base, LPCSTR relativeName, LPSTR output, DWORD outputSize, LPDWORD neededLength,
                           INT mode);
