// The shell's folders: item id lists, the shell's allocator, the special
// folders of the user's profile and the folder browser. Served under the
// module name shell32; the browser's dialog is the common dialog library's
// (comdlg32), which this library calls on.
#pragma once

#include "w32base/types.h"
#include "w32base/unknown.h"

// An item id list: items of cb bytes (cb counting itself), ended by a cb of 0.
#pragma pack(push, 1)
typedef struct _SHITEMID {
  USHORT cb;
  BYTE abID[1];
} SHITEMID, *LPSHITEMID;
typedef struct _ITEMIDLIST {
  SHITEMID mkid;
} ITEMIDLIST, *LPITEMIDLIST;
#pragma pack(pop)
typedef const ITEMIDLIST* LPCITEMIDLIST;
typedef LPITEMIDLIST PIDLIST_ABSOLUTE;
typedef LPCITEMIDLIST PCIDLIST_ABSOLUTE;

// The special folders (docs/shell.md lists their paths).
#define CSIDL_DESKTOP 0x0000
#define CSIDL_PROGRAMS 0x0002
#define CSIDL_PERSONAL 0x0005
#define CSIDL_DESKTOPDIRECTORY 0x0010
#define CSIDL_DRIVES 0x0011
#define CSIDL_FONTS 0x0014
#define CSIDL_APPDATA 0x001A
#define CSIDL_LOCAL_APPDATA 0x001C
#define CSIDL_COMMON_APPDATA 0x0023
#define CSIDL_WINDOWS 0x0024
#define CSIDL_SYSTEM 0x0025
#define CSIDL_PROGRAM_FILES 0x0026
#define CSIDL_FLAG_CREATE 0x8000

// The folder browser.
#define BIF_RETURNONLYFSDIRS 0x0001u
#define BIF_DONTGOBELOWDOMAIN 0x0002u
#define BIF_STATUSTEXT 0x0004u
#define BIF_RETURNFSANCESTORS 0x0008u
#define BIF_EDITBOX 0x0010u
#define BIF_VALIDATE 0x0020u
#define BIF_NEWDIALOGSTYLE 0x0040u
#define BIF_USENEWUI (BIF_NEWDIALOGSTYLE | BIF_EDITBOX)
#define BIF_BROWSEFORCOMPUTER 0x1000u
#define BIF_BROWSEFORPRINTER 0x2000u
#define BIF_BROWSEINCLUDEFILES 0x4000u

// What the browser tells its callback (uMsg) ...
#define BFFM_INITIALIZED 1
#define BFFM_SELCHANGED 2
#define BFFM_VALIDATEFAILEDA 3
// ... and what the callback may send to the browser's window.
#define BFFM_SETSTATUSTEXTA (0x0400 + 100)
#define BFFM_ENABLEOK (0x0400 + 101)
#define BFFM_SETSELECTIONA (0x0400 + 102)

typedef int(CALLBACK* BFFCALLBACK)(HWND hwnd, UINT uMsg, LPARAM lParam, LPARAM lpData);

typedef struct _browseinfoA {
  HWND hwndOwner;
  LPCITEMIDLIST pidlRoot;  // none: the desktop
  LPSTR pszDisplayName;    // MAX_PATH bytes: the chosen folder's name
  LPCSTR lpszTitle;        // the text above the tree
  UINT ulFlags;
  BFFCALLBACK lpfn;
  LPARAM lParam;  // handed to the callback
  int iImage;
} BROWSEINFOA, *LPBROWSEINFOA;
typedef BROWSEINFOA BROWSEINFO;
typedef LPBROWSEINFOA LPBROWSEINFO;

W32API HRESULT WINAPI SHGetMalloc(LPMALLOC* ppMalloc);
// S_OK with a list the shell's allocator frees; E_INVALIDARG for a folder
// the layer does not know.
W32API HRESULT WINAPI SHGetSpecialFolderLocation(HWND hwndOwner, int nFolder, LPITEMIDLIST* ppidl);
W32API BOOL WINAPI SHGetSpecialFolderPathA(HWND hwndOwner, LPSTR lpszPath, int csidl, BOOL fCreate);
// The file-system path of a list into MAX_PATH bytes; FALSE for a list of
// a folder that is not a file-system folder (the computer's drives).
W32API BOOL WINAPI SHGetPathFromIDListA(LPCITEMIDLIST pidl, LPSTR pszPath);
// The list of an existing file or folder; none when it does not exist.
W32API LPITEMIDLIST WINAPI ILCreateFromPathA(LPCSTR pszPath);
W32API void WINAPI ILFree(LPITEMIDLIST pidl);
W32API UINT WINAPI ILGetSize(LPCITEMIDLIST pidl);
// The chosen folder's list, or none when the browser was cancelled.
W32API LPITEMIDLIST WINAPI SHBrowseForFolderA(LPBROWSEINFOA lpbi);

#define SHGetSpecialFolderPath SHGetSpecialFolderPathA
#define SHGetPathFromIDList SHGetPathFromIDListA
#define ILCreateFromPath ILCreateFromPathA
#define SHBrowseForFolder SHBrowseForFolderA
