// The conversions of J9MR23IC between the EUC forms (the U90 form, S90,
// EUCHP) and the Shift-JIS forms (SJIS/SJISDOS, SJISMS, SJISHP): one engine
// per direction, run by each routine with its family pair and kind.
#pragma once

#include "joqframe.h"
#include "w32base/module_abi.h"

namespace j23 {

// The eight EUC to Shift-JIS pairs.
enum class EucToSjis { UjSj, UjMs, UjSh, UhSj, UhMs, SoSj, SoMs, SoSh };
// The eight Shift-JIS to EUC pairs.
enum class SjisToEuc { SjUj, SjUh, SjSo, MsUj, MsUh, MsSo, ShUj, ShSo };

LONG convertEucToSjis(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft, EucToSjis pair,
                      bool extended);
LONG convertSjisToEuc(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft, SjisToEuc pair,
                      bool extended);

// The JIS X 0208 arithmetic between an EUC code (row and cell + 0x80) and
// its Shift-JIS code, on 8-bit values.
WORD eucToSjisCode(BYTE lead, BYTE trail);
WORD sjisToEucCode(BYTE lead, BYTE trail);

}  // namespace j23
