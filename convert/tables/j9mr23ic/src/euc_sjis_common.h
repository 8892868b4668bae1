// What the two directions of J9MR23IC share: the user-area bounds, the
// user-table lookups of the extended routines and their substitutions.
#pragma once

#include "euc_sjis.h"

namespace j23 {

// The user table of this call (extended routines only) and the ONLY rule.
struct Extension {
  const joqext* ext = nullptr;
  const joqudtbl* table = nullptr;
  bool only = false;
};
Extension extensionOf(const joqstate& st, bool extended);

// True when lead lies between the area's firstlead and lastlead (inline: it
// is asked for every 2-byte character).
inline bool inUserArea(const joqstate& st, BYTE lead) {
  const joqarea* area = st.udarea ? st.udarea->udlimits : nullptr;
  return area && area->firstlead != 0 && lead >= area->firstlead && lead <= area->lastlead;
}
LONG eucOffset(const joqstate& st);
LONG sjisOffset(const joqstate& st);

// Substitutes the character of srcLen bytes at the input position by the
// extension's substitution mode (the state's substitute byte without an
// extension); kanaPrefix writes SS2 before a one-byte substitute. False after
// call.fail.
bool substitute(joqframe::Call& call, const joqext* ext, bool doubleByte, DWORD srcLen, bool kanaPrefix);

// Writes n bytes and consumes srcLen; false after call.fail (error 7).
bool emit(joqframe::Call& call, const BYTE* bytes, DWORD n, DWORD srcLen);

}  // namespace j23
