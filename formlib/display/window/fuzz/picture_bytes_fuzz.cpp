// Picture bytes of image items (BMP files and metafiles, from files or
// URLs) as any bytes, through both loaders. The bytes are copied into a
// block of exactly their size, so that a loader reading past them is caught.
#include <cstdint>
#include <vector>

#include "window_layer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::vector<BYTE> bytes(data, data + size);
  const BYTE* p = bytes.empty() ? nullptr : bytes.data();
  MdImageRecord image{};
  if (MdwBitmapFromBytes(nullptr, &image, p, static_cast<DWORD>(size)) == 0) {
    // A bitmap made is a picture of some size.
    if (image.width <= 0 || image.height <= 0 || !image.memoryDc) __builtin_trap();
    MdwFreeBitmap(&image);
  }
  MdImageRecord metafile{};
  if (MdwMetafileFromBytes(&metafile, p, static_cast<DWORD>(size)) == 0) {
    if (!metafile.metafile || metafile.metafileKind == MD_METAFILE_NONE) __builtin_trap();
    MdwDeleteMetafile(&metafile);
  }
  return 0;
}
