// The conversions of J9MR35IC between the Shift-JIS forms (SJIS/SJISDOS,
// SJISMS, SJISHP) and the two VUD sets (core, augmented): one engine per
// direction, run by each routine with its family pair and kind.
#pragma once

#include "joqframe.h"
#include "w32base/module_abi.h"

namespace j35 {

// The six Shift-JIS to VUD pairs.
enum class SjisToVud { SjJc, SjJe, MsJc, MsJe, ShJc, ShJe };
// The six VUD to Shift-JIS pairs.
enum class VudToSjis { JcSj, JeSj, JcSh, JeSh, JcMs, JeMs };

LONG convertSjisToVud(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft, SjisToVud pair,
                      bool extended);
LONG convertVudToSjis(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft, VudToSjis pair,
                      bool extended);

}  // namespace j35
