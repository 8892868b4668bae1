// Ipi705 and Ipi705w: an image file's format from the signature in its
// first 10 bytes, else from the first of nine header-only trial imports
// that accepts it.
#include <cstring>

#include "interchange.h"

namespace {

constexpr std::int64_t kSignatureBytes = 10;

// The trial order, the same for files and memory blocks.
constexpr ImgFileFormat kTrials[] = {
    IPI_FILE_JPEG_STREAM, IPI_FILE_LINE_RASTER, IPI_FILE_LINE_RASTER32, IPI_FILE_BMP, IPI_FILE_TIFF,
    IPI_FILE_GIF,         IPI_FILE_PCX,         IPI_FILE_PAGE_STREAM,   IPI_FILE_PNG,
};

enum class Signature { Format, Refused, Unknown };

// The format that the first bytes b name.
Signature bySignature(const std::uint8_t* b, ImgFileFormat* format) {
  auto starts = [b](const char* text) { return std::memcmp(b, text, std::strlen(text)) == 0; };
  static const std::uint8_t kPng[] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
  if (starts("BM")) {
    *format = IPI_FILE_BMP;
  } else if (starts("GIF87a") || starts("GIF89a")) {
    *format = IPI_FILE_GIF;
  } else if (starts("II") || starts("MM")) {
    *format = IPI_FILE_TIFF;
  } else if (b[0] == 0xFF && b[1] == 0xD8) {
    *format = IPI_FILE_JFIF;
  } else if (b[0] == 0x0A && b[2] == 0x01) {
    *format = IPI_FILE_PCX;
  } else if (b[0] == 0xF0 && (b[1] == 0xF3 || b[1] == 0xF4) && b[2] == 0x23) {
    *format = IPI_FILE_PAGE_STREAM;
  } else if (std::memcmp(b, kPng, sizeof kPng) == 0) {
    *format = IPI_FILE_PNG;
  } else if (starts("8BPS")) {  // another program's layered format: not tried
    return Signature::Refused;
  } else {
    return Signature::Unknown;
  }
  return Signature::Format;
}

// The first format whose header-only import accepts the data, with error
// reporting off for the failing trials and put back on every way out.
ImgFileFormat tryFormats(ImgContext context, const char* fileName, const ImgAttr* place, int count) {
  std::int32_t reporting = 0;
  const ImgAttr get{"errorReportingState", reinterpret_cast<std::intptr_t>(&reporting)};
  if (Ipi007(context, &get, 1) != IPI_NO_ERROR || Ipi008a(context, "errorReportingState", 0) != IPI_NO_ERROR) {
    return 0;
  }
  const ImgAttr inFile{"repository", IPI_FILE};
  const ImgObject trial = Ipi000b(context, nullptr, nullptr, &inFile, 1);
  ImgFileFormat found = 0;
  for (ImgFileFormat format : kTrials) {
    if (!trial) break;
    if (Ipi703(context, fileName, trial, format, IPI_IMPORT_HEADER, place, count) == IPI_NO_ERROR) {
      found = format;
      break;
    }
  }
  if (trial) Ipi002(context, trial);
  Ipi008a(context, "errorReportingState", reporting);
  return found;
}

// The first 10 bytes of the source object's data; false when there are fewer.
bool readSignature(ImgContext context, ImgObject source, std::uint8_t* bytes) {
  ImgAccessor* reader = imgOpenAccessor(context, source, "r", 1, nullptr, 0);
  if (!reader) return false;
  const bool read = imgReadBytes(context, reader->dataView, 0, bytes, kSignatureBytes) == kSignatureBytes;
  imgCloseAccessor(context, reader);
  return read;
}

ImgFileFormat detect(ImgContext context, const ImgAttr* sourceAttributes, int sourceCount, const char* fileName,
                     const ImgAttr* place, int placeCount, bool clearError) {
  const ImgObject source = Ipi000b(context, nullptr, nullptr, sourceAttributes, sourceCount);
  if (!source) return 0;
  std::uint8_t bytes[kSignatureBytes];
  const bool read = readSignature(context, source, bytes);
  Ipi002(context, source);
  if (!read) return 0;
  ImgFileFormat format = 0;
  switch (bySignature(bytes, &format)) {
    case Signature::Format:
      return format;
    case Signature::Refused:
      return 0;
    case Signature::Unknown:
      break;
  }
  format = tryFormats(context, fileName, place, placeCount);
  if (format != 0 && clearError) context->lastError = IPI_NO_ERROR;
  return format;
}

}  // namespace

ZUN_EXPORT ImgFileFormat Ipi705(ImgContext context, const char* fileName) {
  if (imgCheckContext(context) != IPI_NO_ERROR) return 0;
  const ImgAttr file[] = {{"repository", IPI_FILE}, {"fileName", reinterpret_cast<std::intptr_t>(fileName)}};
  return detect(context, file, 2, fileName, nullptr, 0, true);
}

ZUN_EXPORT ImgFileFormat Ipi705w(ImgContext context, const void* address, std::int32_t size) {
  if (imgCheckContext(context) != IPI_NO_ERROR) return 0;
  if (size < kSignatureBytes) {
    imgReportError(context, IPI_INSUFFICIENT_SIZE);
    return 0;
  }
  const auto where = reinterpret_cast<std::intptr_t>(address);
  const ImgAttr memory[] = {{"repository", IPI_CALLER_MEMORY}, {"applicationAddressSpace", where}, {"size", size}};
  const ImgAttr place[] = {{"applicationAddressSpace", where}, {"size", size}};
  return detect(context, memory, 3, nullptr, place, 2, false);
}
