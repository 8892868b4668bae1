// Characters printed as pictures: external-character bitmaps and the
// characters of glyph-file fields. The pictures themselves are not drawn
// yet; the characters take their place on the line.
#include "char_layout.h"

void mpfchr005_webgaijiinfo(DITBL*, const MpDeviceHead*, MpCharTable* t) {
  t->halfWidth = t->fullWidth;
  t->oneByOne = 1;
  for (DWORD i = 0; i < t->count; ++i) {
    MpCharEntry& e = t->entries[i];
    e.glyphFile = 1;
    e.advance = t->fullWidth.pitch;
    e.width = t->fullWidth.width;
  }
}

int mpfchr400_GaijiBitMap(MpStatusContext*, DITBL*, MpDeviceHead*, MpCharTable* t, DWORD index, LONG* x) {
  *x += charctl::extent(t->entries[index]);
  return 0;
}
