// Codes one record as its difference from the previous record.
#pragma once

#include "w32base/types.h"

namespace q9tvmcmp {

// Writes the compressed form of record (length bytes) against previous
// (length bytes) at out, which has room for CMP_MAX_OUTPUT(length) bytes, and
// returns its length. Runs of 0x00 and of fill count as fill runs.
DWORD encodeRecord(const BYTE* record, const BYTE* previous, DWORD length, BYTE fill, BYTE* out);

}  // namespace q9tvmcmp
