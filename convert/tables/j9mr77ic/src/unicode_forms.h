// The conversions of J9MR77IC among the three forms of the Unicode side:
// UCS-2 big endian, UCS-2 little endian and UTF-8 (16-bit codes, no
// surrogate pairing). Nothing is ever substituted.
#pragma once

#include "joqframe.h"
#include "w32base/module_abi.h"

namespace j77 {

// True when the descriptor's code on that side is UCS-2 little endian.
inline bool littleEndian(BYTE code) { return code == JOQ_UCS2LE; }

LONG ucs2ToUtf8(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft);
LONG utf8ToUcs2(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft);
LONG swapUcs2(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft);

}  // namespace j77
