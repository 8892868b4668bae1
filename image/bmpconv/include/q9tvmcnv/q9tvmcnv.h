// q9tvmcnv: the bitmap converter. An image file of any format the image
// library imports and decodes becomes a BMP file at the image's own
// resolution (the caller's defaults where the file states none), turned by
// quarter turns on the way when asked.
#pragma once

#include <cstdint>

#include "w32base/module_abi.h"

// The conversion's result: the low 16 bits of the returned value (the high
// half is 0). The detail word says more for some of them.
enum BitmapConvertStatus : std::uint16_t {
  CNV_WRITTEN = 0x0000,       // the BMP file is written; detail 0
  CNV_NO_CONTEXT = 0xFFF0,    // no image library context; detail 0
  CNV_NOT_IMPORTED = 0xFFFF,  // refused or failed import, or an attribute of the image not read:
                              // detail the library's code (0 for an LZW-coded TIFF)
  CNV_NO_TABLE = 0xFFFC,      // the lookup table not made; detail 0
  CNV_NO_IMAGE = 0xFFFE,      // an image not made: detail 1 the input image, 2 the second image
  CNV_NOT_TURNED = 0xFFE0,    // inversion, resizing for a turn, or the turn failed: detail its result
  CNV_NOT_EXPORTED = 0xFFFD,  // the BMP export failed: detail the library's code
};

// Rotation: 0 none, 1 a quarter turn counterclockwise, 2 a half turn, 3 a
// quarter turn clockwise.
// Paths are ANSI (CP932) file names; the output file is created or replaced.
ZUN_EXPORT std::int32_t ConvertToBitmapDPI(const char* inputPath, const char* outputPath, std::int32_t* detail,
                                           std::int32_t defaultXDpi, std::int32_t defaultYDpi, std::int32_t rotation);
// ConvertToBitmapDPI with the defaults 200 and 200 and no rotation.
ZUN_EXPORT std::int32_t ConvertToBitmap(const char* inputPath, const char* outputPath, std::int32_t* detail);
