// The conversions of J9MR45IC between the JIS forms (SO/SI kana, 8-bit
// kana, ESC ( I kana) and the two VUD sets (core, augmented): one engine
// per direction, run by each routine with its form, set and kind.
#pragma once

#include "joqjis.h"
#include "w32base/module_abi.h"

namespace j45 {

LONG convertJisToVud(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft, joqframe::JisForm form,
                     bool core, bool extended);
LONG convertVudToJis(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft, joqframe::JisForm form,
                     bool core, bool extended);

// Runs a JIS mode change that must not touch the VUD shift state: in these
// routines width is the VUD side's, and a JIS designation changes only the
// JIS state.
template <class F>
bool keepingWidth(joqstate& st, F change) {
  const LONG width = st.width;
  const bool ok = change();
  st.width = width;
  return ok;
}

}  // namespace j45
