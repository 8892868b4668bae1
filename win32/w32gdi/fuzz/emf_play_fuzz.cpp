// Any bytes as an enhanced metafile: taken as bits, its header read, and
// played onto a small memory DC.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "w32gdi/w32gdi.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  HENHMETAFILE emf = SetEnhMetaFileBits(static_cast<UINT>(size), data);
  if (!emf) return 0;
  ENHMETAHEADER header;
  GetEnhMetaFileHeader(emf, sizeof(header), &header);
  std::vector<BYTE> bits(GetEnhMetaFileBits(emf, 0, nullptr));
  GetEnhMetaFileBits(emf, static_cast<UINT>(bits.size()), bits.data());
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bm = CreateCompatibleBitmap(dc, 64, 48);
  HGDIOBJ old = SelectObject(dc, bm);
  const RECT target{0, 0, 64, 48};
  PlayEnhMetaFile(dc, emf, &target);
  SelectObject(dc, old);
  DeleteObject(bm);
  DeleteDC(dc);
  DeleteEnhMetaFile(emf);
  return 0;
}

// Debian's fontconfig loses two small blocks while it parses its own
// configuration files at FcInit; everything else is still checked.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
