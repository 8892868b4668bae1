// Field value editing and the conversions it asks for.
#pragma once

#include "engine.h"

// Text conversion into the output's code system into a caller's buffer of
// `capacity` bytes: from the record's code (RecToOut), from the form's and
// the system's code (MedToOut), or from a given code system. 0 with the
// length, or -1 when the text does not convert or does not fit (nothing is
// written past the buffer).
int mpfcd_RecToOutBuf(MpOutput* o, int dataKind, const BYTE* source, DWORD length, BYTE* destination,
                      DWORD capacity, DWORD* outLength);
int mpfcd_MedToOutBuf(MpOutput* o, int dataKind, const BYTE* source, DWORD length, BYTE* destination,
                      DWORD capacity, DWORD* outLength);
int mpfcd_ConvertBuf(MpOutput* o, BYTE sourceSystem, const BYTE* source, DWORD length, BYTE* destination,
                     DWORD capacity, DWORD* outLength);
