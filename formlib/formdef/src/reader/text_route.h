// The text routines of the field conversion, by code pair.
#pragma once

#include "reader.h"

namespace fdr {

// Converts one text element of `length` bytes of conversion kind `kind`
// (single-byte, double-byte or mixed text) from the source code of the
// state's pair to its destination code, appending to out. Returns the text
// routine's flags or a negative code.
int convertText(WORD kind, const BYTE* src, int length, Out& out, ConvState& s, FormDefDiag* diag);

// Widens the single-byte text at out.base[from..out.len) from the system's
// ANSI code page to UCS-2 (big-endian for target 5, little-endian for 6).
// Returns 0, -401 without memory or -901 when it does not fit.
int widenToUcs2(Out& out, DWORD from, int target);

// Converts the request's substitutes into the target code, into the state's
// buffers (flags bit 1): 0, -109 when that needs the library in mode 2, or
// -901 when they do not give one and two bytes.
int convertSubstitutes(const FormDefRequest* q, ConvState* s);

}  // namespace fdr
