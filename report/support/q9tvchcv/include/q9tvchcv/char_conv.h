// Character environments and conversion handles on text in memory.
//
// An environment (PrCvCharSetEnv) copies and skips whole characters of one
// input code (Shift-JIS, UTF-8 or EUC), so that callers cut and measure
// multi-byte text without splitting a character. A conversion handle
// (PrCvStartCharConv) converts whole buffers between "sjis", "UTF8", "UCS2"
// (big-endian) and "UCS2LE" with the system's code-page converters, moving
// the caller's positions and counts in the manner of iconv. Every call that
// takes a status word sets it to 0 first and to one of PRCV_STATUS_* on
// failure. The library keeps no state between calls.
#pragma once

#include <cstddef>

#include "w32base/module_abi.h"
#include "w32base/types.h"

// Code indexes of PrCvCharSetEnv (the report engine's input-code numbering).
inline constexpr int PRCV_CODE_SJIS = 0;
inline constexpr int PRCV_CODE_UCS2LE = 1;  // no character routines
inline constexpr int PRCV_CODE_UCS2BE = 2;  // no character routines
inline constexpr int PRCV_CODE_UTF8 = 3;
inline constexpr int PRCV_CODE_EUC = 4;

// Status words.
inline constexpr int PRCV_STATUS_OK = 0;
inline constexpr int PRCV_STATUS_INVALID_ARGUMENT = 1;
inline constexpr int PRCV_STATUS_NO_MEMORY = 2;
inline constexpr int PRCV_STATUS_NO_ROUTINE = 3;
inline constexpr int PRCV_STATUS_OUTPUT_TOO_SMALL = 6;
inline constexpr int PRCV_STATUS_CONVERTER_FAILED = 10;

// Operation-log events of the library (module tag PVST).
inline constexpr DWORD PRCV_EVENT_ARGUMENT = 0xC40132CB;
inline constexpr DWORD PRCV_EVENT_SYSTEM_CALL = 0xC40132C9;
inline constexpr DWORD PRCV_EVENT_HANDLE_MADE = 0x440132CC;
inline constexpr DWORD PRCV_EVENT_ENV_MADE = 0x440132CD;

// Function groups, the first value of an error record.
inline constexpr DWORD PRCV_GROUP_COPY = 2;
inline constexpr DWORD PRCV_GROUP_ENVIRONMENT = 3;
inline constexpr DWORD PRCV_GROUP_CONVERSION = 4;
inline constexpr DWORD PRCV_GROUP_SKIP = 5;

extern "C" {

// Copies one character of source into destination when room holds it whole;
// returns the bytes copied (0 when it does not fit or is no character).
typedef int (*PrCvCopyRoutine)(char* destination, const char* source, int room);
// Returns the position behind the character at text.
typedef const char* (*PrCvSkipRoutine)(const char* text);

struct PrCvEnv {
  int codeIndex;
  PrCvCopyRoutine copyChar;
  PrCvSkipRoutine skipChar;
};

// The two code names, referred to: the caller keeps them alive and unchanged
// until PrCvEndCharConv.
struct PrCvCodePair {
  const char* toCode;
  const char* fromCode;
};

struct PrCvHandle {
  PrCvCodePair* pair;
};
}

ZUN_EXPORT PrCvHandle* PrCvStartCharConv(const char* toCode, const char* fromCode, int* status);
// Converts everything left in the input. "UCS2" input is byte-swapped in the
// caller's buffer, and stays so. Returns the bytes written, or -1 (also with
// status 0 when the result was nothing but a byte-order mark).
ZUN_EXPORT int PrCvCharConv(PrCvHandle* handle, char** input, size_t* inputLeft, char** output, size_t* outputLeft,
                            int* status);
ZUN_EXPORT void PrCvEndCharConv(PrCvHandle* handle);

ZUN_EXPORT PrCvEnv* PrCvCharSetEnv(int codeIndex, int* status);
ZUN_EXPORT void PrCvCharResetEnv(PrCvEnv* env);
// Copies whole characters while they fit in room; returns the bytes copied
// or -1 for a missing argument.
ZUN_EXPORT int PrCvCopyMultiByteChar(PrCvEnv* env, char* destination, const char* source, int room);
ZUN_EXPORT int PrCvCopyChar1(PrCvEnv* env, char* destination, const char* source, int room);
// The position behind one character; the position itself on a bad argument.
ZUN_EXPORT const char* PrCvSkipChar1(PrCvEnv* env, const char* text);

// The character routines of each code, found by the environments by name.
ZUN_EXPORT int _CopyChar1Sjis(char* destination, const char* source, int room);
ZUN_EXPORT int _CopyChar1Euc(char* destination, const char* source, int room);
ZUN_EXPORT int _CopyChar1Utf8(char* destination, const char* source, int room);
ZUN_EXPORT const char* _SkipChar1Sjis(const char* text);
ZUN_EXPORT const char* _SkipChar1Euc(const char* text);
ZUN_EXPORT const char* _SkipChar1Utf8(const char* text);
