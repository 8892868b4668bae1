// Environment, command line, system folders, computer name, error mode and
// the Windows version the layer reports (NT 5.1, build 2600, Service Pack 3,
// a workstation; the test API sets others).
#pragma once

#include "w32base/types.h"

#define VER_PLATFORM_WIN32s 0u
#define VER_PLATFORM_WIN32_WINDOWS 1u
#define VER_PLATFORM_WIN32_NT 2u
#define VER_NT_WORKSTATION 0x0000001u
#define VER_NT_DOMAIN_CONTROLLER 0x0000002u
#define VER_NT_SERVER 0x0000003u
#define MAX_COMPUTERNAME_LENGTH 15

#define SEM_FAILCRITICALERRORS 0x0001u
#define SEM_NOGPFAULTERRORBOX 0x0002u
#define SEM_NOALIGNMENTFAULTEXCEPT 0x0004u
#define SEM_NOOPENFILEERRORBOX 0x8000u

typedef struct _OSVERSIONINFOA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
} OSVERSIONINFOA, *POSVERSIONINFOA, *LPOSVERSIONINFOA;

typedef struct _OSVERSIONINFOEXA {
  DWORD dwOSVersionInfoSize;
  DWORD dwMajorVersion;
  DWORD dwMinorVersion;
  DWORD dwBuildNumber;
  DWORD dwPlatformId;
  CHAR szCSDVersion[128];
  WORD wServicePackMajor;
  WORD wServicePackMinor;
  WORD wSuiteMask;
  BYTE wProductType;
  BYTE wReserved;
} OSVERSIONINFOEXA, *POSVERSIONINFOEXA, *LPOSVERSIONINFOEXA;
typedef OSVERSIONINFOA OSVERSIONINFO;
typedef OSVERSIONINFOEXA OSVERSIONINFOEX;

W32API DWORD WINAPI GetEnvironmentVariableA(LPCSTR lpName, LPSTR lpBuffer, DWORD nSize);
W32API BOOL WINAPI SetEnvironmentVariableA(LPCSTR lpName, LPCSTR lpValue);
W32API LPCH WINAPI GetEnvironmentStringsA(void);
W32API BOOL WINAPI FreeEnvironmentStringsA(LPCH penv);
W32API DWORD WINAPI ExpandEnvironmentStringsA(LPCSTR lpSrc, LPSTR lpDst, DWORD nSize);
// The command line and the program's words (__argc, __argv) in code page
// 932, converted from the locale's character set (the C locale counts as
// UTF-8); a word not valid in that set is passed unchanged, and a word with a
// character that code page 932 lacks ends the program with a message on
// standard error and exit status 2. Environment values read through the
// calls above follow the same conversion, and values set are stored in the
// locale's set; a value with a character code page 932 lacks reads as unset.
W32API LPSTR WINAPI GetCommandLineA(void);
W32API int* WINAPI __p___argc(void);
W32API char*** WINAPI __p___argv(void);
#define __argc (*__p___argc())
#define __argv (*__p___argv())
W32API UINT WINAPI GetWindowsDirectoryA(LPSTR lpBuffer, UINT uSize);
W32API UINT WINAPI GetSystemDirectoryA(LPSTR lpBuffer, UINT uSize);
W32API BOOL WINAPI GetComputerNameA(LPSTR lpBuffer, LPDWORD nSize);
W32API BOOL WINAPI GetUserNameA(LPSTR lpBuffer, LPDWORD pcbBuffer);
W32API UINT WINAPI SetErrorMode(UINT uMode);
W32API DWORD WINAPI GetVersion(void);
W32API BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA lpVersionInformation);

#define GetEnvironmentVariable GetEnvironmentVariableA
#define SetEnvironmentVariable SetEnvironmentVariableA
#define GetEnvironmentStrings GetEnvironmentStringsA
#define FreeEnvironmentStrings FreeEnvironmentStringsA
#define ExpandEnvironmentStrings ExpandEnvironmentStringsA
#define GetCommandLine GetCommandLineA
#define GetWindowsDirectory GetWindowsDirectoryA
#define GetSystemDirectory GetSystemDirectoryA
#define GetComputerName GetComputerNameA
#define GetUserName GetUserNameA
#define GetVersionEx GetVersionExA
