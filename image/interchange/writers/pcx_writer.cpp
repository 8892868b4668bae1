// The PCX writer (format 246): the 128-byte header, the run-length data
// already coded (compression 247) and, for 8-bit images, the 256-colour
// palette after it.
#include <algorithm>
#include <cstring>

#include "writers/writers.h"

namespace {

// Builds a PCX file front to back. The entry point checks both objects and opens an accessor on
// each, then writePcx chooses a layout through planOf, fills the header from that plan, has the
// source's coded bytes copied behind it and, for the 8-bit layout, appends a palette. The palette
// table is looked up once in writePcx and handed to each step that depends on it; a null table is
// a normal case with its own defaults. Errors travel back as return codes, and the first one ends
// the writing.
constexpr std::int64_t kHeaderBytes = 128;
constexpr std::int64_t kCopyBytes = 16384;
constexpr std::int64_t kPaletteBytes = 769;

enum class PcxKind { Colour, Bits8, Bits4, Bits1 };

// The header fields that depend on the kind of image, decided before any byte is written. The kind
// also selects where colours go: Bits1 and Bits4 use the map inside the header, Bits8 the palette
// behind the data, Colour neither.
struct PcxPlan {
  PcxKind kind;
  int bitsPerPixel;
  int planes;
  std::int64_t bytesPerLine;
  int paletteInformation;
};

// Tests the cases in order, so colour wins over the depth checks below it. The object classes must
// agree for colour, and both objects must have the same data type for the other kinds; a
// combination that fits no case is refused and the plan stays untouched.
int planOf(ImgContext context, const ImgObjectRecord* s, const ImgObjectRecord* d, bool table, PcxPlan* plan) {
  const ImgAttributes& a = d->attributes;
  const ImgClass c = s->objectClass;
  const bool colour = c == d->objectClass &&
                      (c == imgClass(IPI_COLOUR_IMAGE) || (c == imgClass(IPI_GENERIC_IMAGE) && a.bDimension > 2));
  const bool bytes = s->attributes.dataType == IPI_NONNEGATIVE && a.dataType == IPI_NONNEGATIVE;
  const bool bits = s->attributes.dataType == IPI_BOOLEAN && a.dataType == IPI_BOOLEAN;
  // Byte samples are padded to an even count per line: width 5 gives 6, width 6 stays 6.
  const std::int64_t evenWidth = (static_cast<std::int64_t>(a.xDimension) + 1) / 2 * 2;
  // One-bit planes are padded to whole 16-bit words: width 16 takes 2 bytes, width 17 gives 32 /
  // 16 * 2 = 4 bytes.
  const std::int64_t wordWidth = (static_cast<std::int64_t>(a.xDimension) + 15) / 16 * 2;
  if (colour) {
    *plan = {PcxKind::Colour, a.dataPrecision, a.bDimension, evenWidth, 1};
  } else if (bytes && a.dataPrecision == 8) {
    *plan = {PcxKind::Bits8, 8, a.bDimension, evenWidth, table ? 1 : 2};
  } else if (bytes && a.dataPrecision == 4) {
    *plan = {PcxKind::Bits4, 1, 4, wordWidth, 1};
  } else if (bits && a.dataPrecision == 1) {
    *plan = {PcxKind::Bits1, 1, a.bDimension, wordWidth, 1};
  } else {
    return imgFail(context, IPI_NON_PERMISSIBLE_OPTION);
  }
  return IPI_NO_ERROR;
}

// The 16-entry map of the header: the table's first entries, or black and white.
int headerMap(ImgContext context, ImgObjectRecord* lut, std::uint8_t* map) {
  if (!lut) {
    // Entry 0 stays black because the caller's header is zeroed, so only entry 1 has to be set to
    // white.
    std::memset(map + 3, 0xFF, 3);
    return IPI_NO_ERROR;
  }
  // Even a bilevel image indexes two entries, so a shorter table is refused.
  if (lut->attributes.xDimension < 2) return imgFail(context, IPI_NON_PERMISSIBLE_OPTION);
  const std::int64_t count = std::min<std::int64_t>(16, lut->attributes.xDimension);
  std::uint16_t bands[3 * 16];
  if (int code = imgReadPaletteBands(context, lut, count, bands)) return code;
  for (std::int64_t i = 0; i < count; ++i) {
    // The bands come one after another with a stride of count, not 16, while the map interleaves
    // them. With count 4, the green of entry 1 moves from bands[5] to map[4].
    for (int c = 0; c < 3; ++c) map[3 * i + c] = static_cast<std::uint8_t>(bands[c * count + i]);
  }
  return IPI_NO_ERROR;
}

// 0C and 256 entries: the table's, or the grey ramp.
int trailingPalette(ImgContext context, ImgObjectRecord* lut, std::uint8_t* palette) {
  // Clearing first makes the entries past the end of a short table black, and removes the coded
  // data left in this buffer by the copy.
  std::memset(palette, 0, kPaletteBytes);
  palette[0] = 0x0C;
  std::uint8_t* entries = palette + 1;
  if (!lut) {
    // Entry i becomes the grey (i, i, i), so sample values show as their own brightness.
    for (int i = 0; i < 256; ++i) std::memset(entries + 3 * i, i, 3);
    return IPI_NO_ERROR;
  }
  const std::int64_t count = std::min<std::int64_t>(256, lut->attributes.xDimension);
  std::uint16_t bands[3 * 256];
  if (int code = imgReadPaletteBands(context, lut, count, bands)) return code;
  for (std::int64_t i = 0; i < count; ++i) {
    for (int c = 0; c < 3; ++c) entries[3 * i + c] = static_cast<std::uint8_t>(bands[c * count + i]);
  }
  return IPI_NO_ERROR;
}

int writePcx(ImgContext context, ImgObjectRecord* s, ImgObjectRecord* d, ImgAccessor* reader, ImgAccessor* writer) {
  const ImgAttributes& a = d->attributes;
  // The format is checked before the pcx member of formatInfo is read below.
  if (a.fileFormat != IPI_FILE_PCX) return imgFail(context, IPI_NON_PERMISSIBLE_OPTION);
  ImgPcxInfo group{};
  if (d->formatInfo) group = d->formatInfo->pcx;
  ImgObjectRecord* lut = imgPaletteTableOf(context, s, IPI_NONNEGATIVE);
  PcxPlan plan{};
  if (int code = planOf(context, s, d, lut != nullptr, &plan)) return code;
  if (a.compression != IPI_COMPRESSION_PCX_RLE) return imgFail(context, IPI_NON_PERMISSIBLE_OPTION);
  std::uint8_t header[kHeaderBytes] = {0x0A};
  header[1] = static_cast<std::uint8_t>(group.versionNumber);
  header[2] = 1;
  header[3] = static_cast<std::uint8_t>(plan.bitsPerPixel);
  // PCX stores the last column and row, not the extent. The window's origin in bytes 4 to 7 stays
  // 0, so width 640 is written as 639.
  imgPutLe16(header + 8, static_cast<std::uint32_t>(a.xDimension - 1));
  imgPutLe16(header + 10, static_cast<std::uint32_t>(a.yDimension - 1));
  imgPutLe16(header + 12, static_cast<std::uint32_t>(group.horizontalResolution));
  imgPutLe16(header + 14, static_cast<std::uint32_t>(group.verticalResolution));
  if (plan.kind == PcxKind::Bits1 || plan.kind == PcxKind::Bits4) {
    if (int code = headerMap(context, lut, header + 16)) return code;
  }
  header[65] = static_cast<std::uint8_t>(plan.planes);
  imgPutLe16(header + 66, static_cast<std::uint32_t>(plan.bytesPerLine));
  imgPutLe16(header + 68, static_cast<std::uint32_t>(plan.paletteInformation));
  if (int code = imgWriteAt(context, writer, 0, header, kHeaderBytes)) return code;
  auto* buffer = static_cast<std::uint8_t*>(imgAlloc(context, kCopyBytes));
  if (!buffer) return Ipi003b(context);
  const std::int64_t size = s->attributes.size;
  int code = imgCopyCodedBytes(context, reader, writer, kHeaderBytes, size, buffer, kCopyBytes);
  if (code == IPI_NO_ERROR && plan.kind == PcxKind::Bits8) {
    // The copy is finished, so its buffer can be reused; the palette's 769 bytes fit well within
    // its 16384.
    code = trailingPalette(context, lut, buffer);
    if (code == IPI_NO_ERROR) code = imgWriteAt(context, writer, kHeaderBytes + size, buffer, kPaletteBytes);
  }
  imgFree(context, buffer);
  return code;
}

}  // namespace

int imgWritePcx(ImgContext context, ImgObject source, ImgObject destination) {
  ImgObjectRecord* s = imgCheckObject(context, source);
  ImgObjectRecord* d = s ? imgCheckObject(context, destination) : nullptr;
  if (!d) return Ipi003b(context);
  // Each step runs only if the one before it succeeded, and a null at the end of the chain becomes
  // the code from Ipi003b. Both close calls are reached whether or not the opens worked.
  ImgAccessor* reader = imgOpenAccessor(context, source, "r", 1, nullptr, 0);
  ImgAccessor* writer = reader ? imgOpenAccessor(context, destination, "w", 0, nullptr, 0) : nullptr;
  const int code = writer ? writePcx(context, s, d, reader, writer) : Ipi003b(context);
  imgCloseAccessor(context, writer);
  imgCloseAccessor(context, reader);
  return code;
}
