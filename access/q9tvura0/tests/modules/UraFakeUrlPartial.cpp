// A download library that lacks one of the six entries (UraUrlSearchPath):
// the file API must not bind it. Built as "q9tvura1" into a folder of its own.
#include "q9tvura0/q9tvura0.h"

ZUN_EXPORT INT_PTR UraUrlCreateFile(LPCSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE, UraUrlOptions*) {
  return -1;
}
ZUN_EXPORT BOOL UraUrlReadFile(INT_PTR, LPVOID, DWORD, LPDWORD) { return FALSE; }
ZUN_EXPORT BOOL UraUrlCloseHandle(INT_PTR) { return TRUE; }
ZUN_EXPORT DWORD UraUrlSetFilePointer(INT_PTR, LONG, PLONG, DWORD) { return 0xFFFFFFFFu; }
ZUN_EXPORT DWORD UraUrlGetFileSize(INT_PTR) { return 0xFFFFFFFFu; }
