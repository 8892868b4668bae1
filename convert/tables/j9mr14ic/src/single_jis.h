// The conversions of J9MR14IC: a single-byte code into JIS text (kana by
// SO/SI or by ESC ( I) and JIS text of the three forms into a single-byte
// code.
#pragma once

#include "joqjis.h"
#include "w32base/module_abi.h"

namespace j14 {

LONG convertSingleByteToJis(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft,
                            joqframe::JisForm form, bool extended);
LONG convertJisToSingleByte(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft,
                            joqframe::JisForm form, bool extended);

}  // namespace j14
