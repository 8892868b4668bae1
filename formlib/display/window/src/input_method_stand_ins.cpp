// The input method's calls that the text conversions use, with the least
// behaviour until the input-method code of this layer lands: the maker's
// input method is never the active keyboard layout, so no geta-mark escape
// is decoded or made.
#include "window_layer.h"

int MdwIsQirImeActiveNow() { return 0; }

LONG MdwDecodeGetaEscapes(const BYTE*, BYTE*) { return 0; }

LONG MdwEncodeGetaEscape(WORD pair, BYTE* output) {
  output[0] = static_cast<BYTE>(pair >> 8);
  output[1] = static_cast<BYTE>(pair & 0xFF);
  return 2;
}
