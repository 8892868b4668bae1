// ConvertToBitmapDPI and ConvertToBitmap: one image file into one BMP file
// through the image library, in an image context of the call's own.
//
// The road: detect the format; refuse what the library cannot decode (an
// unknown file, LZW-coded TIFF); import with decoding into an image whose
// lookup table the reader may fill; take the resolution from the format's
// header (the caller's defaults where it states none); invert white-is-zero
// pages; turn; write the BMP file with the resolution in pixels per metre.
#include <cstring>

#include "probes.h"
#include "q9tvipid/q9tvipid.h"
#include "q9tvmcnv/q9tvmcnv.h"

namespace {

constexpr std::int32_t kWhiteIsZero = 222;
constexpr std::int32_t kUnitCentimetre = 23;
constexpr std::int32_t kUnitMetre = 145;
constexpr std::int32_t kTableEntries = 256;

// What one call made; released in reverse order on every path.
struct Conversion {
  ImgContext context = nullptr;
  ImgObject table = nullptr;
  ImgObject current = nullptr;
  ImgObject spare = nullptr;
  ImgFileFormat format = 0;
  bool invert = false;
  std::int32_t x = 0, y = 0;  // dots per inch while converting, pixels per metre at the end
  std::int32_t* detail = nullptr;
};

std::int32_t finish(Conversion& c, BitmapConvertStatus status, std::int32_t detail = 0) {
  if (c.spare) Ipi002(c.context, c.spare);
  if (c.current) Ipi002(c.context, c.current);
  if (c.table) Ipi002(c.context, c.table);
  Ipi001(c.context);
  *c.detail = detail;
  return static_cast<std::int32_t>(status);
}

template <class T>
std::intptr_t addressOf(T* p) {
  return reinterpret_cast<std::intptr_t>(p);
}

// A GenericImage in library memory for a header-only TIFF import; the
// value of name in it, or fallback when the file gives none.
std::intptr_t tiffHeaderValue(ImgContext context, const char* path, const char* name, std::intptr_t fallback) {
  const ImgAttr memory{"repository", IPI_LIBRARY_MEMORY};
  ImgObject probe = Ipi000b(context, nullptr, nullptr, &memory, 1);
  if (!probe) return fallback;
  std::intptr_t value = fallback;
  const ImgAttr read{name, addressOf(&value)};
  if (Ipi703(context, path, probe, IPI_FILE_TIFF, IPI_IMPORT_HEADER, nullptr, 0) != IPI_NO_ERROR ||
      Ipi005(context, probe, &read, 1) != IPI_NO_ERROR) {
    value = fallback;
  }
  Ipi002(context, probe);
  return value;
}

// The format, and whether a TIFF page must be inverted (white is zero).
ImgFileFormat cnvProbeTiffPhotometric(ImgContext context, const char* path, bool* invert) {
  const ImgFileFormat format = Ipi705(context, path);
  *invert = false;
  if (format == IPI_FILE_TIFF) {
    *invert = tiffHeaderValue(context, path, "photometricInterpretation", 0) == kWhiteIsZero;
  }
  return format;
}

// Detection knows no WBMP file (its header has no signature: two zero
// bytes and two extents): a file with no other format is WBMP when the WBMP
// reader takes its header, neither extent is 0 and the rows fit in the file.
bool readsAsWbmp(ImgContext context, const char* path) {
  const ImgAttr memory{"repository", IPI_LIBRARY_MEMORY};
  ImgObject probe = Ipi000b(context, nullptr, nullptr, &memory, 1);
  if (!probe) return false;
  std::intptr_t width = 0, height = 0;
  const ImgAttr read[] = {{"xDimension", addressOf(&width)}, {"yDimension", addressOf(&height)}};
  const bool header = Ipi703(context, path, probe, IPI_FILE_WBMP, IPI_IMPORT_HEADER, nullptr, 0) == IPI_NO_ERROR &&
                      Ipi005(context, probe, read, 2) == IPI_NO_ERROR;
  Ipi002(context, probe);
  constexpr std::int64_t kSmallestHeader = 4;
  return header && width > 0 && height > 0 &&
         (static_cast<std::int64_t>(width) + 7) / 8 * height <= cnvFileBytes(path) - kSmallestHeader;
}

// The compression a TIFF header names; 0 for a file that is not TIFF.
std::intptr_t cnvGetTiffCompression(ImgContext context, const char* path) {
  return tiffHeaderValue(context, path, "compression", IPI_COMPRESSION_NONE);
}

// Numerator over denominator of a TIFF rational in signed 32-bit words,
// computed in 64 bits (the quotient of INT32_MIN and -1 fits); a zero
// denominator gives the numerator, a missing rational the default.
std::int64_t rationalValue(const std::uint32_t* rational, std::int32_t fallback) {
  if (!rational) return fallback;
  const std::int64_t numerator = static_cast<std::int32_t>(rational[0]);
  const std::int64_t denominator = static_cast<std::int32_t>(rational[1]);
  return denominator != 0 ? numerator / denominator : numerator;
}

std::int32_t tiffDpi(const std::uint32_t* rational, std::int32_t fallback, std::intptr_t unit) {
  const std::int64_t value = rationalValue(rational, fallback);
  return unit == kUnitCentimetre ? cnvDpiFromCentimetres(value) : cnvClamp(value);
}

// Dots per inch of a value in the unit read with it; 0 keeps the default.
std::int32_t statedDpi(std::intptr_t value, std::intptr_t unit, std::int32_t fallback) {
  if (value == 0) return fallback;
  if (unit == kUnitMetre) return cnvDpiFromMetres(value);
  if (unit == kUnitCentimetre) return cnvDpiFromCentimetres(value);
  return cnvClamp(value);  // inches (106), or no unit
}

// The resolution in dots per inch, by the format; 0 or the library's code.
int readResolution(Conversion& c, const char* path) {
  std::intptr_t unit = 0;
  switch (c.format) {
    case IPI_FILE_TIFF: {
      std::intptr_t xr = 0, yr = 0;
      const ImgAttr read[] = {
          {"resolutionUnit", addressOf(&unit)}, {"xResolution", addressOf(&xr)}, {"yResolution", addressOf(&yr)}};
      if (int code = Ipi005(c.context, c.current, read, 3)) return code;
      c.x = tiffDpi(reinterpret_cast<const std::uint32_t*>(xr), c.x, unit);
      c.y = tiffDpi(reinterpret_cast<const std::uint32_t*>(yr), c.y, unit);
      return IPI_NO_ERROR;
    }
    case IPI_FILE_JPEG_STREAM:
    case IPI_FILE_JFIF:
      cnvJpegResolution(path, &c.x, &c.y);
      return IPI_NO_ERROR;
    case IPI_FILE_PNG:
      cnvPngResolution(path, &c.x, &c.y);
      return IPI_NO_ERROR;
    case IPI_FILE_PCX: {  // whole dots per inch; the unit is read and not used; 0 states none
      std::intptr_t xr = c.x, yr = c.y;
      const ImgAttr read[] = {{"resolutionUnit", addressOf(&unit)},
                              {"horizontalResolution", addressOf(&xr)},
                              {"verticalResolution", addressOf(&yr)}};
      if (int code = Ipi005(c.context, c.current, read, 3)) return code;
      if (xr != 0) c.x = cnvClamp(xr);
      if (yr != 0) c.y = cnvClamp(yr);
      return IPI_NO_ERROR;
    }
    default: {  // attributes a format lacks stay 0: the defaults hold
      std::intptr_t xr = 0, yr = 0;
      const ImgAttr read[] = {
          {"resolutionUnit", addressOf(&unit)}, {"xResolution", addressOf(&xr)}, {"yResolution", addressOf(&yr)}};
      if (int code = Ipi005(c.context, c.current, read, 3)) return code;
      c.x = statedDpi(xr, unit, c.x);
      c.y = statedDpi(yr, unit, c.y);
      return IPI_NO_ERROR;
    }
  }
}

// A bilevel image's table: readers that fill it with the image's own
// colours (PNG, PCX, format 215) keep it; the others' 1 bits would take the
// table's first entries, so it goes and the BMP writer's ramp serves.
// Pages whose decoders write 1 for black (formats 216 and 250) are inverted.
void settleBilevelTable(Conversion& c) {
  if (c.format == IPI_FILE_PNG || c.format == IPI_FILE_PCX || c.format == IPI_FILE_LINE_RASTER) return;
  Ipi006a(c.context, c.current, "lut", 0);
  if (c.format == IPI_FILE_PAGE_STREAM || c.format == IPI_FILE_LINE_RASTER32) c.invert = true;
}

// A table that the reader did not fill (grey and colour images) would make
// the BMP writer's palette all black: the image goes without it, and the
// writer's grey ramp serves.
void dropUnfilledTable(Conversion& c) {
  std::intptr_t filled = 0;
  const ImgAttr read{"inited", addressOf(&filled)};
  if (Ipi005(c.context, c.table, &read, 1) == IPI_NO_ERROR && !filled) Ipi006a(c.context, c.current, "lut", 0);
}

void swapImages(Conversion& c) {
  ImgObject t = c.current;
  c.current = c.spare;
  c.spare = t;
}

std::int32_t turnType(std::int32_t rotation) {
  switch (rotation) {
    case 1:
      return 3;  // counterclockwise
    case 2:
      return 1;  // half turn
    case 3:
      return 2;  // clockwise
    default:
      return 0;  // refused by the turn
  }
}

// Turns the current image into the spare one; a status, 0 when turned.
std::int32_t turn(Conversion& c, std::int32_t rotation) {
  const std::int32_t type = turnType(rotation);
  if (rotation == 1 || rotation == 3) {
    std::intptr_t width = 0, height = 0;
    const ImgAttr read[] = {{"yDimension", addressOf(&height)}, {"xDimension", addressOf(&width)}};
    if (int code = Ipi005(c.context, c.current, read, 2)) return finish(c, CNV_NOT_IMPORTED, code);
    const ImgAttr exchanged[] = {{"yDimension", width}, {"xDimension", height}};
    if (int code = Ipi006(c.context, c.spare, exchanged, 2)) return finish(c, CNV_NOT_TURNED, code);
    const std::int32_t t = c.x;
    c.x = c.y;
    c.y = t;
  }
  if (int code = Ipi108(c.context, c.current, c.spare, type)) return finish(c, CNV_NOT_TURNED, code);
  swapImages(c);
  return CNV_WRITTEN;
}

}  // namespace

ZUN_EXPORT std::int32_t ConvertToBitmapDPI(const char* inputPath, const char* outputPath, std::int32_t* detail,
                                           std::int32_t defaultXDpi, std::int32_t defaultYDpi, std::int32_t rotation) {
  std::int32_t ignored = 0;
  Conversion c;
  c.detail = detail ? detail : &ignored;
  *c.detail = 0;
  c.x = defaultXDpi;
  c.y = defaultYDpi;
  c.context = Ipi004(nullptr);
  if (!c.context) return CNV_NO_CONTEXT;
  c.format = cnvProbeTiffPhotometric(c.context, inputPath, &c.invert);
  if (c.format == 0) {  // nothing the library can read: 25 when the file would not open
    const int code = Ipi003b(c.context);
    if (code == IPI_FILE_OPEN_FAILURE) return finish(c, CNV_NOT_IMPORTED, code);
    if (!readsAsWbmp(c.context, inputPath)) return finish(c, CNV_NOT_IMPORTED, IPI_OUT_OF_RANGE);
    c.format = IPI_FILE_WBMP;
  }
  if (cnvGetTiffCompression(c.context, inputPath) == IPI_COMPRESSION_LZW) return finish(c, CNV_NOT_IMPORTED);
  const ImgAttr tableAttributes[] = {{"repository", IPI_LIBRARY_MEMORY}, {"entries", kTableEntries}, {"bDimension", 3}};
  if (!(c.table = Ipi000e(c.context, nullptr, nullptr, tableAttributes, 3))) return finish(c, CNV_NO_TABLE);
  const ImgAttr imageAttributes[] = {{"repository", IPI_LIBRARY_MEMORY}, {"lut", addressOf(c.table)}};
  if (!(c.current = Ipi000b(c.context, nullptr, nullptr, imageAttributes, 2))) return finish(c, CNV_NO_IMAGE, 1);
  if (int code = Ipi703x(c.context, inputPath, c.current, c.format, nullptr, 0)) {
    return finish(c, CNV_NOT_IMPORTED, code);
  }
  if (int code = readResolution(c, inputPath)) return finish(c, CNV_NOT_IMPORTED, code);
  std::intptr_t dataType = 0;
  const ImgAttr readType{"dataType", addressOf(&dataType)};
  if (int code = Ipi005(c.context, c.current, &readType, 1)) return finish(c, CNV_NOT_IMPORTED, code);
  if (dataType == IPI_BOOLEAN) {
    settleBilevelTable(c);
  } else {
    dropUnfilledTable(c);
  }
  if (c.invert || rotation != 0) {
    const ImgAttr spareAttributes{"repository", IPI_LIBRARY_MEMORY};
    if (!(c.spare = Ipi000b(c.context, nullptr, c.current, &spareAttributes, 1))) return finish(c, CNV_NO_IMAGE, 2);
  }
  if (c.invert) {
    if (int code = Ipi130(c.context, c.current, c.spare)) return finish(c, CNV_NOT_TURNED, code);
    swapImages(c);
  }
  if (rotation != 0) {
    if (std::int32_t status = turn(c, rotation)) return status;
  }
  c.x = cnvMetresFromDpi(c.x);
  c.y = cnvMetresFromDpi(c.y);
  const ImgAttr bmp[] = {
      {"fileFormat", IPI_FILE_BMP}, {"resolutionUnit", kUnitMetre}, {"xResolution", c.x}, {"yResolution", c.y}};
  Ipi006(c.context, c.current, bmp, 4);
  if (int code = Ipi702x(c.context, c.current, outputPath, IPI_FILE_BMP, nullptr, 0)) {
    return finish(c, CNV_NOT_EXPORTED, code);
  }
  return finish(c, CNV_WRITTEN);
}

ZUN_EXPORT std::int32_t ConvertToBitmap(const char* inputPath, const char* outputPath, std::int32_t* detail) {
  return ConvertToBitmapDPI(inputPath, outputPath, detail, 200, 200, 0);
}
