// Modules: loading by name (see DESIGN: module folder, ZUN_MODULE_PATH,
// Windows module names), attach and detach, exports, resources and the
// version block read from a module file.
#pragma once

#include "w32base/module_abi.h"
#include "w32base/types.h"

#define DONT_RESOLVE_DLL_REFERENCES 0x00000001u
#define LOAD_LIBRARY_AS_DATAFILE 0x00000002u
#define LOAD_WITH_ALTERED_SEARCH_PATH 0x00000008u

#define RT_CURSOR MAKEINTRESOURCE(1)
#define RT_BITMAP MAKEINTRESOURCE(2)
#define RT_ICON MAKEINTRESOURCE(3)
#define RT_MENU MAKEINTRESOURCE(4)
#define RT_DIALOG MAKEINTRESOURCE(5)
#define RT_STRING MAKEINTRESOURCE(6)
#define RT_FONT MAKEINTRESOURCE(8)
#define RT_RCDATA MAKEINTRESOURCE(10)
#define RT_MESSAGETABLE MAKEINTRESOURCE(11)
#define RT_GROUP_CURSOR MAKEINTRESOURCE(12)
#define RT_GROUP_ICON MAKEINTRESOURCE(14)
#define RT_VERSION MAKEINTRESOURCE(16)

#define LANG_NEUTRAL 0x00
#define LANG_JAPANESE 0x11
#define SUBLANG_NEUTRAL 0x00
#define SUBLANG_DEFAULT 0x01

typedef INT_PTR (*FARPROC)();

typedef struct tagVS_FIXEDFILEINFO {
  DWORD dwSignature;
  DWORD dwStrucVersion;
  DWORD dwFileVersionMS;
  DWORD dwFileVersionLS;
  DWORD dwProductVersionMS;
  DWORD dwProductVersionLS;
  DWORD dwFileFlagsMask;
  DWORD dwFileFlags;
  DWORD dwFileOS;
  DWORD dwFileType;
  DWORD dwFileSubtype;
  DWORD dwFileDateMS;
  DWORD dwFileDateLS;
} VS_FIXEDFILEINFO;

#define VS_FFI_SIGNATURE 0xFEEF04BDu
#define VOS_NT_WINDOWS32 0x00040004u
#define VFT_APP 0x00000001u
#define VFT_DLL 0x00000002u

W32API HMODULE WINAPI LoadLibraryA(LPCSTR lpLibFileName);
W32API HMODULE WINAPI LoadLibraryExA(LPCSTR lpLibFileName, HANDLE hFile, DWORD dwFlags);
W32API BOOL WINAPI FreeLibrary(HMODULE hLibModule);
W32API FARPROC WINAPI GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
W32API HMODULE WINAPI GetModuleHandleA(LPCSTR lpModuleName);
W32API DWORD WINAPI GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize);
W32API BOOL WINAPI DisableThreadLibraryCalls(HMODULE hLibModule);

W32API int WINAPI LoadStringA(HINSTANCE hInstance, UINT uID, LPSTR lpBuffer, int cchBufferMax);
W32API HRSRC WINAPI FindResourceA(HMODULE hModule, LPCSTR lpName, LPCSTR lpType);
W32API HRSRC WINAPI FindResourceExA(HMODULE hModule, LPCSTR lpType, LPCSTR lpName, WORD wLanguage);
W32API HGLOBAL WINAPI LoadResource(HMODULE hModule, HRSRC hResInfo);
W32API LPVOID WINAPI LockResource(HGLOBAL hResData);
W32API DWORD WINAPI SizeofResource(HMODULE hModule, HRSRC hResInfo);
W32API BOOL WINAPI FreeResource(HGLOBAL hResData);

W32API DWORD WINAPI GetFileVersionInfoSizeA(LPCSTR lptstrFilename, LPDWORD lpdwHandle);
W32API BOOL WINAPI GetFileVersionInfoA(LPCSTR lptstrFilename, DWORD dwHandle, DWORD dwLen, LPVOID lpData);
W32API BOOL WINAPI VerQueryValueA(LPCVOID pBlock, LPCSTR lpSubBlock, LPVOID* lplpBuffer, PUINT puLen);

// The module that holds address, or null (an extension of the layer, used
// by modules that need their own handle without DllMain's argument).
W32API HMODULE ZunModuleOfAddress(const void* address);
// TRUE when the running program is marked as a console program (an
// extension of the layer: its message boxes also write to standard error).
W32API BOOL ZunIsConsoleProgram(void);

#define LoadLibrary LoadLibraryA
#define LoadLibraryEx LoadLibraryExA
#define GetModuleHandle GetModuleHandleA
#define GetModuleFileName GetModuleFileNameA
#define LoadString LoadStringA
#define FindResource FindResourceA
#define FindResourceEx FindResourceExA
#define GetFileVersionInfoSize GetFileVersionInfoSizeA
#define GetFileVersionInfo GetFileVersionInfoA
#define VerQueryValue VerQueryValueA
