// Reads the items of one compressed record.
#pragma once

#include "w32base/types.h"

namespace q9tvmcmp {

// Walks the items of data (length bytes) over a record of held bytes and,
// when target is given, applies them to it. False at the first item that
// runs past the data or the record; the walk then stops there, so a caller
// checks a record with no target before applying it.
bool walkItems(const BYTE* data, DWORD length, DWORD held, BYTE* target);

}  // namespace q9tvmcmp
