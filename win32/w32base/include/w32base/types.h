// Windows scalar types, handles and the records shared by every part of the
// stand-in layer. Widths are Windows' own: DWORD, LONG, UINT and BOOL are 32
// bits on LP64; pointers, WPARAM, LPARAM and the *_PTR types are 64 bits.
#pragma once

#include <cstddef>
#include <cstdint>

// C linkage leaves the exported names unmangled, so two of these functions cannot share a name as
// overloads. The attribute keeps them exported even in a build that hides symbols by default.
#define W32API extern "C" __attribute__((visibility("default")))
#define WINAPI
#define APIENTRY
#define CALLBACK
#define WINAPIV
#define CONST const

typedef std::uint8_t BYTE;
typedef std::uint16_t WORD;
typedef std::uint32_t DWORD;
// Not C's long, which has 64 bits on LP64. HRESULT depends on this width: 0x80004005 turns
// negative in 32 bits, and that is what FAILED tests.
typedef std::int32_t LONG;
typedef std::uint32_t ULONG;
typedef std::int32_t INT;
typedef std::uint32_t UINT;
typedef std::int32_t BOOL;
typedef std::int16_t SHORT;
typedef std::uint16_t USHORT;
typedef std::int64_t LONGLONG;
typedef std::uint64_t ULONGLONG;
typedef std::uint64_t DWORD64;
typedef std::int64_t LONG64;
typedef char CHAR;
typedef unsigned char UCHAR;
typedef BYTE BOOLEAN;
// wchar_t has 32 bits on Linux, so wide literals for these calls are written u"..." and not
// L"...".
typedef char16_t WCHAR;
typedef float FLOAT;
typedef void VOID;

typedef std::intptr_t INT_PTR;
typedef std::uintptr_t UINT_PTR;
typedef std::intptr_t LONG_PTR;
typedef std::uintptr_t ULONG_PTR;
typedef ULONG_PTR DWORD_PTR;
typedef ULONG_PTR SIZE_T;
typedef LONG_PTR SSIZE_T;
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;
typedef LONG HRESULT;
typedef WORD ATOM;
typedef WORD LANGID;
typedef DWORD LCID;
typedef DWORD COLORREF;

typedef void* PVOID;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef BYTE* PBYTE;
typedef BYTE* LPBYTE;
typedef WORD* LPWORD;
typedef DWORD* PDWORD;
typedef DWORD* LPDWORD;
typedef LONG* PLONG;
typedef LONG* LPLONG;
typedef BOOL* LPBOOL;
typedef BOOL* PBOOL;
typedef INT* LPINT;
typedef UINT* PUINT;
typedef ULONG* PULONG;
typedef SIZE_T* PSIZE_T;
typedef CHAR* LPSTR;
typedef CHAR* PSTR;
typedef const CHAR* LPCSTR;
typedef const CHAR* PCSTR;
typedef WCHAR* LPWSTR;
typedef WCHAR* PWSTR;
typedef const WCHAR* LPCWSTR;
typedef const WCHAR* PCWSTR;
typedef CHAR* LPCH;
typedef WCHAR* LPWCH;
typedef const CHAR* LPCCH;
typedef const WCHAR* LPCWCH;

// Handles: opaque pointer-sized values whose numbers fit in 32 bits.
typedef void* HANDLE;
typedef HANDLE* PHANDLE;
typedef HANDLE* LPHANDLE;
// Each name gets its own struct, so passing an HWND for an HKEY does not compile. All of them
// still convert to HANDLE implicitly, being pointers, but need a cast to come back.
#define ZUN_DECLARE_HANDLE(name) \
  struct name##__ {              \
    int unused;                  \
  };                             \
  typedef struct name##__* name
ZUN_DECLARE_HANDLE(HINSTANCE);
ZUN_DECLARE_HANDLE(HKEY);
ZUN_DECLARE_HANDLE(HWND);
ZUN_DECLARE_HANDLE(HDC);
ZUN_DECLARE_HANDLE(HRSRC);
typedef HINSTANCE HMODULE;
// Plain void pointers like HANDLE: the compiler does not tell these three apart.
typedef HANDLE HGLOBAL;
typedef HANDLE HLOCAL;
typedef HANDLE HGDIOBJ;
typedef HKEY* PHKEY;

#define TRUE 1
#define FALSE 0
#ifndef NULL
#define NULL 0
#endif
// The -1 is widened to pointer size first, so all 64 bits are set. It is not null, so a null test
// does not catch it.
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)))
#define MAX_PATH 260
#define INFINITE 0xFFFFFFFFu

#define MAKEWORD(a, b) ((WORD)(((BYTE)((DWORD_PTR)(a) & 0xff)) | ((WORD)((BYTE)((DWORD_PTR)(b) & 0xff))) << 8))
// The high half becomes a DWORD before the shift, which keeps the shift out of signed arithmetic.
// MAKELONG(1, 0x8000) has the bits 0x80000001, a negative LONG.
#define MAKELONG(a, b) ((LONG)(((WORD)((DWORD_PTR)(a) & 0xffff)) | ((DWORD)((WORD)((DWORD_PTR)(b) & 0xffff))) << 16))
#define LOWORD(l) ((WORD)((DWORD_PTR)(l) & 0xffff))
// Bits 32 and up are dropped: HIWORD of 0x12345678 is 0x1234, whatever a 64-bit argument holds
// above that.
#define HIWORD(l) ((WORD)(((DWORD_PTR)(l) >> 16) & 0xffff))
#define LOBYTE(w) ((BYTE)((DWORD_PTR)(w) & 0xff))
#define HIBYTE(w) ((BYTE)(((DWORD_PTR)(w) >> 8) & 0xff))
// The low 10 bits hold the primary language, the rest the sublanguage: MAKELANGID(0x11, 1) is
// 0x0411.
#define MAKELANGID(p, s) ((((WORD)(s)) << 10) | (WORD)(p))
#define PRIMARYLANGID(l) ((WORD)(l) & 0x3ff)
#define SUBLANGID(l) ((WORD)(l) >> 10)
// True for values below 0x10000, null included. Such a pointer carries a number and must not be
// read as a string.
#define IS_INTRESOURCE(r) ((((ULONG_PTR)(r)) >> 16) == 0)
#define MAKEINTRESOURCEA(i) ((LPSTR)((ULONG_PTR)((WORD)(i))))
#define MAKEINTRESOURCE MAKEINTRESOURCEA

typedef struct _FILETIME {
  DWORD dwLowDateTime;
  DWORD dwHighDateTime;
} FILETIME, *PFILETIME, *LPFILETIME;

typedef struct _SYSTEMTIME {
  WORD wYear;
  WORD wMonth;
  // Stands between month and day, so a positional initialiser has to count it.
  WORD wDayOfWeek;
  WORD wDay;
  WORD wHour;
  WORD wMinute;
  WORD wSecond;
  WORD wMilliseconds;
} SYSTEMTIME, *PSYSTEMTIME, *LPSYSTEMTIME;

typedef struct _SECURITY_ATTRIBUTES {
  DWORD nLength;
  LPVOID lpSecurityDescriptor;
  BOOL bInheritHandle;
} SECURITY_ATTRIBUTES, *PSECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

typedef struct _OVERLAPPED {
  ULONG_PTR Internal;
  ULONG_PTR InternalHigh;
  // Offset and OffsetHigh occupy the same 8 bytes as Pointer, so writing one form replaces the
  // other.
  union {
    struct {
      DWORD Offset;
      DWORD OffsetHigh;
    };
    PVOID Pointer;
  };
  HANDLE hEvent;
} OVERLAPPED, *LPOVERLAPPED;

// LowPart is the low half of QuadPart on little-endian machines only. There HighPart 1 with
// LowPart 0 reads as 4294967296.
typedef union _LARGE_INTEGER {
  struct {
    DWORD LowPart;
    LONG HighPart;
  };
  LONGLONG QuadPart;
} LARGE_INTEGER, *PLARGE_INTEGER;

typedef union _ULARGE_INTEGER {
  struct {
    DWORD LowPart;
    DWORD HighPart;
  };
  ULONGLONG QuadPart;
} ULARGE_INTEGER, *PULARGE_INTEGER;
