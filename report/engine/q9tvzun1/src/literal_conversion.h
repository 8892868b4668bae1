// Conversion of the script's Shift-JIS literals into the code of the data,
// once per run, so that comparisons, moves and string operators compare
// like with like.
#pragma once

#include <cstddef>

#include "run_table.h"

// Converts every quoted literal of the script's tables, every substitute
// text of the form's items and, on tabulation forms, the literals of the
// section statements and conditions: 0, or -1 after message 400 or 10.
int PvDataCnv(ZunRunTbl* run);
// Converts length bytes of source into destination of *size bytes with the
// conversion handle; on success *size becomes the converted length. The
// result of PrCvCharConv, traced when negative.
int _CnvOperand(void* handle, const char* source, size_t length, char* destination, size_t* size);
