// The registry (a store of REGEDIT4 text files under $ZUN_HOME/registry/),
// profile strings and the event log.
#pragma once

#include "w32base/types.h"

// Declares the Win32 calls that walk and change the registry tree, read and write INI-style
// profile strings and post event records. Registry work starts at a predefined root, which is
// passed as hKey just as an opened key is; an open or create call yields a further HKEY for the
// query, set, enumerate and delete calls, and RegCloseKey ends its use. The Reg calls return their
// error code directly, 0 meaning success, while the profile and event calls answer with a BOOL, a
// count, a number or a handle.
#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000000u)))
// Going through ULONG_PTR widens the unsigned constant without sign extension, so on a 64-bit
// target this root is 0x0000000080000001, and a handle built by sign extension would not compare
// equal. The reinterpret_cast also keeps the roots out of case labels and other constant
// expressions.
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000001u)))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000002u)))
#define HKEY_USERS (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000003u)))
#define HKEY_CURRENT_CONFIG (reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000005u)))

#define REG_NONE 0u
#define REG_SZ 1u
#define REG_EXPAND_SZ 2u
#define REG_BINARY 3u
#define REG_DWORD 4u
// The same number as REG_DWORD, so a switch over value types cannot have a case for both.
#define REG_DWORD_LITTLE_ENDIAN 4u
#define REG_DWORD_BIG_ENDIAN 5u
#define REG_LINK 6u
// Data of this type is a run of zero-terminated strings closed by one more zero: "a" and "b" take
// 5 bytes, a 0 b 0 0.
#define REG_MULTI_SZ 7u
#define REG_RESOURCE_LIST 8u
#define REG_FULL_RESOURCE_DESCRIPTOR 9u
#define REG_RESOURCE_REQUIREMENTS_LIST 10u

#define REG_OPTION_NON_VOLATILE 0x00000000u
#define REG_OPTION_VOLATILE 0x00000001u
#define REG_CREATED_NEW_KEY 0x00000001u
#define REG_OPENED_EXISTING_KEY 0x00000002u

#define KEY_QUERY_VALUE 0x0001u
#define KEY_SET_VALUE 0x0002u
#define KEY_CREATE_SUB_KEY 0x0004u
#define KEY_ENUMERATE_SUB_KEYS 0x0008u
#define KEY_NOTIFY 0x0010u
#define KEY_CREATE_LINK 0x0020u
// Combines query (0x1), enumerate (0x8) and notify (0x10) with the bit 0x20000, which KEY_WRITE
// also carries. A test for write access must therefore look at 0x0006: KEY_READ & KEY_WRITE is
// 0x20000, not 0.
#define KEY_READ 0x00020019u
#define KEY_WRITE 0x00020006u
#define KEY_EXECUTE 0x00020019u
#define KEY_ALL_ACCESS 0x000F003Fu

typedef DWORD REGSAM;

#define EVENTLOG_SUCCESS 0x0000u
#define EVENTLOG_ERROR_TYPE 0x0001u
#define EVENTLOG_WARNING_TYPE 0x0002u
#define EVENTLOG_INFORMATION_TYPE 0x0004u
#define EVENTLOG_AUDIT_SUCCESS 0x0008u
#define EVENTLOG_AUDIT_FAILURE 0x0010u

W32API LONG WINAPI RegOpenKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult);
W32API LONG WINAPI RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult);
W32API LONG WINAPI RegCreateKeyA(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult);
W32API LONG WINAPI RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR lpClass, DWORD dwOptions,
                                   REGSAM samDesired, LPSECURITY_ATTRIBUTES lpSecurityAttributes, PHKEY phkResult,
                                   LPDWORD lpdwDisposition);
// lpcbData goes both ways: the buffer's size in bytes on entry, the data's size on return. A null
// lpData asks for the size alone. The count must be set again before the next query that reuses
// it.
W32API LONG WINAPI RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                                    LPDWORD lpcbData);
// cbData is in bytes and, for string types, includes the terminating zero: "abc" is stored with 4.
W32API LONG WINAPI RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData,
                                  DWORD cbData);
W32API LONG WINAPI RegDeleteValueA(HKEY hKey, LPCSTR lpValueName);
W32API LONG WINAPI RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey);
// lpcchName holds the buffer size with room for the zero on entry, but the name's length without
// it on return. A loop must restore it each time: after "abc" it is 3, too small for the same name
// again.
W32API LONG WINAPI RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                                 LPSTR lpClass, LPDWORD lpcchClass, LPFILETIME lpftLastWriteTime);
W32API LONG WINAPI RegEnumKeyA(HKEY hKey, DWORD dwIndex, LPSTR lpName, DWORD cchName);
W32API LONG WINAPI RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName,
                                 LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);
W32API LONG WINAPI RegQueryInfoKeyA(HKEY hKey, LPSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved,
                                    LPDWORD lpcSubKeys, LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen,
                                    LPDWORD lpcValues, LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen,
                                    LPDWORD lpcbSecurityDescriptor, LPFILETIME lpftLastWriteTime);
W32API LONG WINAPI RegFlushKey(HKEY hKey);
W32API LONG WINAPI RegCloseKey(HKEY hKey);
// A number that moves on whenever a key under the predefined root hRoot may
// have changed (a write by any process of the home, or this process seeing
// the root's file rewritten); 0 for a handle that is not a predefined root.
// Costs no system call while nothing changed, so a caller that keeps what
// it read from the registry can check it on every use.
W32API ULONGLONG WINAPI ZunRegistryChangeStamp(HKEY hRoot);

W32API DWORD WINAPI GetProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault, LPSTR lpReturnedString,
                                      DWORD nSize);
// The result is unsigned, so a default of -1 comes back as 0xFFFFFFFF and needs a cast to INT
// before a test for a negative number.
W32API UINT WINAPI GetProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault);
W32API BOOL WINAPI WriteProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString);
W32API DWORD WINAPI GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault,
                                             LPSTR lpReturnedString, DWORD nSize, LPCSTR lpFileName);
W32API UINT WINAPI GetPrivateProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault, LPCSTR lpFileName);
W32API DWORD WINAPI GetPrivateProfileSectionA(LPCSTR lpAppName, LPSTR lpReturnedString, DWORD nSize,
                                              LPCSTR lpFileName);
// A null lpString deletes the key, and a null lpKeyName deletes the whole section, so a null
// passed by accident removes settings instead of storing an empty value.
W32API BOOL WINAPI WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString,
                                              LPCSTR lpFileName);

W32API HANDLE WINAPI RegisterEventSourceA(LPCSTR lpUNCServerName, LPCSTR lpSourceName);
W32API BOOL WINAPI ReportEventA(HANDLE hEventLog, WORD wType, WORD wCategory, DWORD dwEventID, PVOID lpUserSid,
                                WORD wNumStrings, DWORD dwDataSize, LPCSTR* lpStrings, LPVOID lpRawData);
W32API BOOL WINAPI DeregisterEventSource(HANDLE hEventLog);

// Test API: the key path (root name and subkey, e.g.
// "HKEY_LOCAL_MACHINE\\SOFTWARE\\X") refuses every open and create with
// ERROR_ACCESS_DENIED while denied is TRUE.
W32API void ZunTestDenyRegistryKey(LPCSTR keyPath, BOOL denied);

#define RegOpenKey RegOpenKeyA
#define RegOpenKeyEx RegOpenKeyExA
#define RegCreateKey RegCreateKeyA
#define RegCreateKeyEx RegCreateKeyExA
#define RegQueryValueEx RegQueryValueExA
#define RegSetValueEx RegSetValueExA
#define RegDeleteValue RegDeleteValueA
#define RegDeleteKey RegDeleteKeyA
#define RegEnumKeyEx RegEnumKeyExA
#define RegEnumKey RegEnumKeyA
#define RegEnumValue RegEnumValueA
#define RegQueryInfoKey RegQueryInfoKeyA
#define GetProfileString GetProfileStringA
#define GetProfileInt GetProfileIntA
#define WriteProfileString WriteProfileStringA
#define GetPrivateProfileString GetPrivateProfileStringA
#define GetPrivateProfileInt GetPrivateProfileIntA
#define GetPrivateProfileSection GetPrivateProfileSectionA
#define WritePrivateProfileString WritePrivateProfileStringA
#define RegisterEventSource RegisterEventSourceA
#define ReportEvent ReportEventA
