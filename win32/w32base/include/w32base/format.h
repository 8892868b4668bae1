// Message texts and Windows-style formatting: FormatMessageA (system
// messages in Japanese, a module's message table, a format string) and
// wsprintfA/wvsprintfA with their 1,024-character limit.
#pragma once

#include <cstdarg>

#include "w32base/types.h"

#define FORMAT_MESSAGE_ALLOCATE_BUFFER 0x00000100u
#define FORMAT_MESSAGE_IGNORE_INSERTS 0x00000200u
#define FORMAT_MESSAGE_FROM_STRING 0x00000400u
#define FORMAT_MESSAGE_FROM_HMODULE 0x00000800u
#define FORMAT_MESSAGE_FROM_SYSTEM 0x00001000u
#define FORMAT_MESSAGE_ARGUMENT_ARRAY 0x00002000u
#define FORMAT_MESSAGE_MAX_WIDTH_MASK 0x000000FFu

W32API DWORD WINAPI FormatMessageA(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId,
                                   LPSTR lpBuffer, DWORD nSize, va_list* Arguments);
W32API int WINAPIV wsprintfA(LPSTR lpOut, LPCSTR lpFmt, ...);
// nNumber * nNumerator / nDenominator with a 64-bit product, rounded half
// away from zero; -1 when the denominator is 0 or the result does not fit.
W32API int WINAPI MulDiv(int nNumber, int nNumerator, int nDenominator);
W32API int WINAPI wvsprintfA(LPSTR lpOut, LPCSTR lpFmt, va_list arglist);

#define FormatMessage FormatMessageA
#define wsprintf wsprintfA
#define wvsprintf wvsprintfA
