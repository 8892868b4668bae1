// The conversions of J9MR12IC: a single-byte code into EUC and EUC into a
// single-byte code.
#pragma once

#include "joqframe.h"
#include "w32base/module_abi.h"

namespace j12 {

LONG convertSingleByteToEuc(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft, bool extended);
LONG convertEucToSingleByte(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft, bool extended);

// An entry of the user table found through the index of class idx, present
// when one of the class bits is set.
inline const joqudent* findIn(const joqudtbl* t, unsigned bits, int idx, BYTE key, int at = 0) {
  if (!t || !(t->classbits & bits)) return nullptr;
  const DWORD i = t->index[idx][key];
  if (i < t->start[idx] || i >= t->total || t->entries[i].source[at] != key) return nullptr;
  return &t->entries[i];
}

}  // namespace j12
