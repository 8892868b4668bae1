// The operation log of the product family: error and information records
// that the system's libraries hand over through one variadic call. Records
// are appended as text lines to daily files in $ZUN_HOME/log (the format is
// in docs/operation-log.md); the call never fails its caller.
#pragma once

#include "w32base/module_abi.h"
#include "w32base/types.h"

// Four characters as one 32-bit value, the first character in the lowest byte.
constexpr DWORD qalgTag(const char (&t)[5]) {
  return DWORD(BYTE(t[0])) | DWORD(BYTE(t[1])) << 8 | DWORD(BYTE(t[2])) << 16 | DWORD(BYTE(t[3])) << 24;
}

inline constexpr DWORD QALG_TAG_ZUNS = qalgTag("ZUNS");
inline constexpr DWORD QALG_TAG_PVST = qalgTag("PVST");
inline constexpr DWORD QALG_TYPE_2BYT = qalgTag("2BYT");
inline constexpr DWORD QALG_TYPE_4BYT = qalgTag("4BYT");
inline constexpr DWORD QALG_TYPE_STRI = qalgTag("STRI");
inline constexpr DWORD QALG_LEVEL_ERROR = 1;
inline constexpr DWORD QALG_LEVEL_INFO = 4;
inline constexpr DWORD QALG_MAX_PAIRS = 5;

// reserved (NULL), module tag, level, event code, number of value pairs
// (1 to 5), then that many pairs of a type tag and a value: 2BYT and 4BYT
// values are 32-bit numbers, STRI values the address of a NUL-terminated text.
ZUN_EXPORT void QalgObsWriteA(const void* reserved, DWORD module, DWORD level, DWORD event, DWORD count, ...);
