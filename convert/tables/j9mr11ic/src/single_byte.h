// The conversions of J9MR11IC: a single-byte code into a single-byte code,
// Shift-JIS, 8-bit JIS or VUD.
#pragma once

#include "joqframe.h"
#include "w32base/module_abi.h"

namespace j11 {

// What the single-byte source is written into.
enum class Target { SingleByte, ShiftJis, Jis8 };

LONG convertSingleByte(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft, Target target,
                       bool extended);
LONG convertSingleByteToVud(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft);

// The byte map 0 value of b; false when the map has none for it. A state
// without a byte map (a code into itself) passes the byte through.
inline bool mapByte(const joqstate& st, BYTE b, BYTE* mapped) {
  *mapped = st.sbmap[0] ? st.sbmap[0][b] : b;
  return *mapped != 0xFF || !st.sbmap[0];
}

}  // namespace j11
