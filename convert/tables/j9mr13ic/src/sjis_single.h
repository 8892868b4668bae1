// The conversion of J9MR13IC: Shift-JIS text into a single-byte code.
#pragma once

#include "joqframe.h"
#include "w32base/module_abi.h"

namespace j13 {

LONG convertSjisToSingleByte(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft, bool extended);

}  // namespace j13
