// The converter's header probes: resolutions that the image library does not
// report (JPEG APP0 and Exif, PNG pHYs), and the resolution arithmetic.
#pragma once

#include <cstddef>
#include <cstdint>

// A resolution as a value of the converter's 32-bit words, from any exact
// product or quotient: values beyond the range are clamped to it.
std::int32_t cnvClamp(long double value);
// Dots per inch from dots per centimetre: trunc(value x 2.54 + 0.9).
std::int32_t cnvDpiFromCentimetres(long double value);
// Dots per inch from pixels per metre: trunc(value x 0.0254 + 0.9).
std::int32_t cnvDpiFromMetres(long double value);
// Pixels per metre from dots per inch: trunc(value x 39.37008).
std::int32_t cnvMetresFromDpi(std::int32_t dpi);

// The first APP0 or APP1 (Exif) segment of a JPEG file sets *x and *y; a
// file that cannot be read, or states no density, changes nothing.
void cnvJpegResolution(const char* path, std::int32_t* x, std::int32_t* y);
// The resolution of an Exif APP1 body (from "Exif" on): tags 282, 283 and
// 296 of its first directory.
void cnvExifResolution(const std::uint8_t* body, std::size_t length, std::int32_t* x, std::int32_t* y);
// The pHYs chunk of a PNG file, when it is in metres.
void cnvPngResolution(const char* path, std::int32_t* x, std::int32_t* y);

// The length of a file in bytes, -1 when it cannot be opened.
std::int64_t cnvFileBytes(const char* path);

// Values of the Exif byte order.
std::uint16_t cnvExif16(const std::uint8_t* p, bool littleEndian);
std::uint32_t cnvExif32(const std::uint8_t* p, bool littleEndian);
