// Drives, volumes and 8.3 short names.
#pragma once

#include "w32base/types.h"

// Neither 0 nor 1 names a usable drive, so testing the result for nonzero is not enough.
#define DRIVE_UNKNOWN 0u
#define DRIVE_NO_ROOT_DIR 1u
#define DRIVE_REMOVABLE 2u
#define DRIVE_FIXED 3u
#define DRIVE_REMOTE 4u
#define DRIVE_CDROM 5u
#define DRIVE_RAMDISK 6u

// Bits to be tested with &: a value of 3 means both case-sensitive search and preserved case.
#define FILE_CASE_SENSITIVE_SEARCH 0x00000001u
#define FILE_CASE_PRESERVED_NAMES 0x00000002u
#define FILE_UNICODE_ON_DISK 0x00000004u
#define FILE_PERSISTENT_ACLS 0x00000008u

// By the Windows convention success returns the length without the terminator, and a short buffer
// returns the size needed with it. A result of cchBuffer or more therefore means the path did not
// fit.
W32API DWORD WINAPI GetShortPathNameA(LPCSTR lpszLongPath, LPSTR lpszShortPath, DWORD cchBuffer);
W32API DWORD WINAPI GetLongPathNameA(LPCSTR lpszShortPath, LPSTR lpszLongPath, DWORD cchBuffer);
W32API UINT WINAPI GetDriveTypeA(LPCSTR lpRootPathName);
// Bit 0 stands for A:, so C: and Z: together give 0x02000004.
W32API DWORD WINAPI GetLogicalDrives(void);
W32API BOOL WINAPI GetDiskFreeSpaceExA(LPCSTR lpDirectoryName, PULARGE_INTEGER lpFreeBytesAvailableToCaller,
                                       PULARGE_INTEGER lpTotalNumberOfBytes, PULARGE_INTEGER lpTotalNumberOfFreeBytes);
W32API BOOL WINAPI GetVolumeInformationA(LPCSTR lpRootPathName, LPSTR lpVolumeNameBuffer, DWORD nVolumeNameSize,
                                         LPDWORD lpVolumeSerialNumber, LPDWORD lpMaximumComponentLength,
                                         LPDWORD lpFileSystemFlags, LPSTR lpFileSystemNameBuffer,
                                         DWORD nFileSystemNameSize);

#define GetShortPathName GetShortPathNameA
#define GetLongPathName GetLongPathNameA
#define GetDriveType GetDriveTypeA
#define GetDiskFreeSpaceEx GetDiskFreeSpaceExA
#define GetVolumeInformation GetVolumeInformationA
