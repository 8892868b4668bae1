// The conversion of J9MR15IC: VUD text (either set) into the single-byte
// code sets ASCII and JIS8, run by its basic and its extended routine.
#pragma once

#include "joqframe.h"
#include "w32base/module_abi.h"

namespace j15 {

LONG convertVudToSingle(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft, bool extended);

}  // namespace j15
