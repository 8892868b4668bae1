// Any bytes as a Windows metafile (with or without a placeable header):
// taken as bits, read back, and played onto a small memory DC.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "w32gdi/w32gdi.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  HMETAFILE wmf = SetMetaFileBitsEx(static_cast<UINT>(size), data);
  if (!wmf) return 0;
  std::vector<BYTE> bits(GetMetaFileBitsEx(wmf, 0, nullptr));
  GetMetaFileBitsEx(wmf, static_cast<UINT>(bits.size()), bits.data());
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bm = CreateCompatibleBitmap(dc, 64, 48);
  HGDIOBJ old = SelectObject(dc, bm);
  PlayMetaFile(dc, wmf);
  SelectObject(dc, old);
  DeleteObject(bm);
  DeleteDC(dc);
  DeleteMetaFile(wmf);
  return 0;
}

// Debian's fontconfig loses two small blocks while it parses its own
// configuration files at FcInit; everything else is still checked.
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
