// The conversions of J9MR25IC between the EUC forms (the U90 form, EUCHP,
// S90) and the two VUD sets (core, augmented): one engine per direction,
// run by each routine with its family pair and kind.
#pragma once

#include "joqframe.h"
#include "w32base/module_abi.h"

namespace j25 {

// The six EUC to VUD pairs.
enum class EucToVud { UjJc, UjJe, UhJc, UhJe, SoJc, SoJe };
// The six VUD to EUC pairs.
enum class VudToEuc { JcUj, JeUj, JcUh, JeUh, JcSo, JeSo };

LONG convertEucToVud(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft, EucToVud pair,
                     bool extended);
LONG convertVudToEuc(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft, VudToEuc pair,
                     bool extended);

// The EUC and VUD offsets of the descriptor's settings (0 when not set).
LONG eucOffset(const joqstate& st);
LONG vudOffset(const joqstate& st);
// True when lead lies between the area's firstlead and lastlead.
bool inUserArea(const joqstate& st, BYTE lead);

}  // namespace j25
