// The zoned decimal library Q9TVMIUE: conversions between binary numbers
// and zoned decimal text fields (docs/zoned-decimal.md). The integer
// readers answer 32-bit values; the 16-bit forms leave the narrowing to the
// caller.
#pragma once

#include "w32base/module_abi.h"
#include "w32base/types.h"

ZUN_EXPORT DWORD WINAPI ps_dectoushort(WORD attribute, const char* field, int count);
ZUN_EXPORT DWORD WINAPI ps_dectoulong(WORD attribute, const char* field, int count);
ZUN_EXPORT LONG WINAPI ps_dectoshort(WORD attribute, const char* field, int count);
ZUN_EXPORT LONG WINAPI ps_dectolong(WORD attribute, const char* field, int count);
// value: its low 16 bits, unsigned; count 1-4.
ZUN_EXPORT void WINAPI ps_ushorttodec(WORD value, WORD attribute, char* field, int count);
ZUN_EXPORT void WINAPI ps_shorttodec(SHORT value, WORD attribute, char* field, int count);
// count 1-9; values of 2^31 and above render as unsigned nine-digit values.
ZUN_EXPORT void WINAPI ps_ulongtodec(DWORD value, WORD attribute, char* field, int count);
ZUN_EXPORT void WINAPI ps_longtodec(LONG value, WORD attribute, char* field, int count);
// count at most 7 (float) or 15 (double), not below decimals; -1.0 otherwise.
ZUN_EXPORT float WINAPI ps_dectofloat(WORD attribute, const char* field, int count, int decimals);
ZUN_EXPORT double WINAPI ps_dectodouble(WORD attribute, const char* field, int count, int decimals);
ZUN_EXPORT void WINAPI ps_floattodec(float value, WORD attribute, char* field, int count, int decimals);
ZUN_EXPORT void WINAPI ps_doubletodec(double value, WORD attribute, char* field, int count, int decimals);
