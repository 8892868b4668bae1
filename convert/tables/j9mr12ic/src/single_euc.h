// The conversions of J9MR12IC: a single-byte code into EUC and EUC into a
// single-byte code.
#pragma once

#include "joqframe.h"
#include "w32base/module_abi.h"

namespace j12 {

LONG convertSingleByteToEuc(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft, bool extended);
LONG convertEucToSingleByte(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft, bool extended);

}  // namespace j12
