// The conversions of J9MR34IC between Shift-JIS and the three JIS forms:
// double bytes by the Shift_JIS arithmetic of JIS X 0208, single bytes
// through the front end's maps.
#pragma once

#include "joqjis.h"
#include "w32base/module_abi.h"

namespace j34 {

LONG convertSjisToJis(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft, joqframe::JisForm form,
                      bool extended);
LONG convertJisToSjis(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft, joqframe::JisForm form,
                      bool extended);

}  // namespace j34
