// The support tool's common library: file, folder, registry and system
// operations of the support data collection tool. Every call keeps its own
// buffers and handles; the library holds no state between calls.
//
// Results are system error codes (0 for success, 87 for a missing or empty
// argument, 206 for a path that would pass 260 bytes with its zero, 2 for a
// malformed registry path, otherwise the system's last error), except
// SdtCmnAdminCheck and SdtCmnDiskFreeSpace (1 or 0) and SdtCmnPressInfo (0).
#pragma once

#include "w32base/module_abi.h"
#include "w32base/types.h"

// SdtCmnFileCopy modes.
#define SDTCMN_COPY_FILE 0      // one file to one file, overwriting
#define SDTCMN_COPY_MATCHING 1  // the files of a folder that match a pattern
#define SDTCMN_COPY_TREE 2      // any other mode: a folder tree

// 1 when the process may act as an administrator (it can enable the
// take-ownership privilege), else 0.
ZUN_EXPORT DWORD SdtCmnAdminCheck(void);
// Creates every missing level of the folder path; 80 when a level is a file.
ZUN_EXPORT DWORD SdtCmnCreateDirectory(LPCSTR path);
// Deletes a folder tree; a link to a folder inside it is removed, never entered.
ZUN_EXPORT DWORD SdtCmnDeleteDirectory(LPCSTR path);
// 1 when at least megabytes MB are free to the caller on the path's drive
// (also when the system cannot tell), 0 otherwise or for an empty path.
ZUN_EXPORT DWORD SdtCmnDiskFreeSpace(LPCSTR path, DWORD megabytes);
// Copies a file (mode 0), the matching files of a folder (mode 1, a null
// pattern for every file) or a folder tree (any other mode).
ZUN_EXPORT DWORD SdtCmnFileCopy(LPCSTR source, LPCSTR pattern, LPCSTR destination, DWORD mode);
// Appends the file information list of folder (into its subfolders when
// recurse is 1) to the report file.
ZUN_EXPORT DWORD SdtCmnFileInfo(LPCSTR folder, LPCSTR reportFile, DWORD recurse);
// Rewrites path (a buffer of at least 260 bytes) in the names the file
// system holds, level by level.
ZUN_EXPORT DWORD SdtCmnGetLongFileName(LPSTR path);
// Starts the program through the shell and returns once it has ended.
ZUN_EXPORT DWORD SdtCmnStartupCommand(LPCSTR program, LPCSTR parameters, LPCSTR folder);
// Writes the Windows 95/98/Me system report followed by the dump of the key;
// 0 and no file on the NT family.
ZUN_EXPORT DWORD SdtCmnGetOsInfo9X(LPCSTR reportFile, LPCSTR keyPath);
// 0 for an absolute drive path ("C:\a b\c"), else 87.
ZUN_EXPORT DWORD SdtCmnPathChk(LPCSTR path);
// Kept in the export list; does nothing.
ZUN_EXPORT DWORD SdtCmnPressInfo(LPCSTR first, LPCSTR second);
// Appends the text dump of the registry key and its subkeys to the report file.
ZUN_EXPORT DWORD SdtCmnRegList(LPCSTR keyPath, LPCSTR reportFile);
// Reads one registry value as text ("root\key\value"); 234 with the needed
// size in *needed (when given) when the buffer is too small.
ZUN_EXPORT DWORD SdtCmnRegValue(LPCSTR valuePath, LPSTR buffer, DWORD size, LPDWORD needed);
