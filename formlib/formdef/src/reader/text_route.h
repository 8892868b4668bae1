// The text routines of the field conversion, by code pair.
#pragma once

#include "reader.h"

namespace fdr {

// Converts one text element of `length` bytes of conversion kind `kind`
// (single-byte, double-byte or mixed text) from the source code of the
// state's pair to its destination code, appending to out. Returns the text
// routine's flags or a negative code.
int convertText(WORD kind, const BYTE* src, int length, Out& out, ConvState& s, FormDefDiag* diag);

}  // namespace fdr
