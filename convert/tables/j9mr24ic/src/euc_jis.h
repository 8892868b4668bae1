// The conversions of J9MR24IC between EUC and the three JIS forms.
#pragma once

#include "joqjis.h"
#include "w32base/module_abi.h"

namespace j24 {

LONG convertEucToJis(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft, joqframe::JisForm form,
                     bool extended);
LONG convertJisToEuc(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft, joqframe::JisForm form,
                     bool extended);

}  // namespace j24
