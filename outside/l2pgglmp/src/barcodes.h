// The barcode entries' symbols on the open page: 0 or the library's error
// code (3501, 3522 for data the barcode libraries refuse).
#pragma once

#include "stream.h"

namespace l2pg {

LONG drawBarcode(Stream* s, const QkBarGeometry& geometry, LONG kind, const BYTE* data, const WORD* words);
LONG drawDataBarcode(Stream* s, const QkBoxGeometry& geometry, LONG kind, const BYTE* data, const WORD* words);
LONG draw2dCode(Stream* s, const QkBoxGeometry& geometry, LONG kind, LONG count, const BYTE* data, const WORD* words);

}  // namespace l2pg
