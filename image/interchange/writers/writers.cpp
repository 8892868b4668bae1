// The file writers' shared helpers.
#include "writers/writers.h"

#include <algorithm>

// Finds a source's palette, reads its colour bands into 16-bit values, and moves bytes into a
// file's data. A palette should pass the first check before its bands are read, since the reader
// relies on three bands and one- or two-byte samples. Failures come back as the context's recorded
// error code.
ImgObjectRecord* imgPaletteTableOf(ImgContext context, const ImgObjectRecord* source, ImgDataType type,
                                   ImgDataType otherType) {
  ImgObjectRecord* lut =
      imgFindObject(context, reinterpret_cast<ImgObject>(static_cast<std::uintptr_t>(source->attributes.lut)));
  if (!lut || lut->objectClass != imgClass(IPI_LOOKUP_TABLE)) return nullptr;
  const ImgAttributes& t = lut->attributes;
  const bool typed = t.dataType == type || t.dataType == otherType;
  return t.xDimension > 0 && t.bDimension > 2 && typed && t.bitOrder == IPI_MSB_FIRST ? lut : nullptr;
}

int imgReadPaletteBands(ImgContext context, ImgObjectRecord* table, std::int64_t count, std::uint16_t* values) {
  ImgAccessor* reader = imgOpenAccessor(context, imgHandleOf(table), "r", 1, nullptr, 0);
  if (!reader) return Ipi003b(context);
  const std::int64_t entries = table->attributes.xDimension;
  const bool wide = reader->dataType == IPI_SIGNED;
  int code = IPI_NO_ERROR;
  for (int c = 0; c < 3 && code == IPI_NO_ERROR; ++c) {
    const std::uint8_t* line = imgLineForRead(context, reader->dataView, c * entries);
    if (!line) {
      code = Ipi003b(context);
      break;
    }
    for (std::int64_t i = 0; i < count; ++i) {
      std::uint16_t wideValue = 0;
      if (wide) std::copy(line + 2 * i, line + 2 * i + 2, reinterpret_cast<std::uint8_t*>(&wideValue));
      // Bands lie entries apart in the table but count apart in values: with 256 entries and count
      // 16, band 1 is read from element 256 and stored from values[16].
      values[c * count + i] = wide ? wideValue : line[i];
    }
  }
  // A failed band also leaves the loop through here, so the accessor is closed either way.
  imgCloseAccessor(context, reader);
  return code;
}

int imgWriteAt(ImgContext context, ImgAccessor* writer, std::int64_t offset, const void* bytes, std::int64_t count) {
  if (count <= 0) return IPI_NO_ERROR;
  return imgWriteBytes(context, writer->dataView, offset, bytes, count) == count ? IPI_NO_ERROR : Ipi003b(context);
}

int imgCopyCodedBytes(ImgContext context, ImgAccessor* reader, ImgAccessor* writer, std::int64_t at,
                      std::int64_t size, std::uint8_t* buffer, std::int64_t bufferBytes) {
  for (std::int64_t done = 0; done < size;) {
    // bufferBytes must be positive, or done would not advance; 10 bytes through a 4-byte buffer go
    // as 4, 4 and 2.
    const std::int64_t step = std::min(bufferBytes, size - done);
    if (imgReadBytes(context, reader->dataView, done, buffer, step) != step) return Ipi003b(context);
    if (int code = imgWriteAt(context, writer, at + done, buffer, step)) return code;
    done += step;
  }
  return IPI_NO_ERROR;
}
