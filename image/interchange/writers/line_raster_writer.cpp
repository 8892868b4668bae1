// The format-215 writer: the 27-byte header of a bilevel raster and its
// line-code 217 data, already coded, copied behind it. The header is the
// one the format-215 reader reads: the mark 4B 4F 4C 31 and big-endian
// numbers.
#include <algorithm>
#include <cstring>

#include "writers/writers.h"

namespace {

constexpr std::int64_t kHeaderBytes = 27;
constexpr std::int64_t kLargestExtent = 65535;  // the header's fields have 16 bits

void buildHeader(std::uint8_t* header, std::uint32_t codedBytes, std::uint32_t width, std::uint32_t height) {
  std::memset(header, 0, kHeaderBytes);
  header[0] = 0x4B;
  header[1] = 0x4F;
  header[2] = 0x4C;
  header[3] = 0x31;
  imgStoreU32Be(header + 4, codedBytes);
  imgStoreU16Be(header + 8, height);
  imgStoreU16Be(header + 10, 0);  // the flag word
  header[20] = 0xC1;
  header[21] = 0x00;  // the colour byte: white
  header[22] = 0x01;
  imgStoreU16Be(header + 23, width);
}

int writeRaster(ImgContext context, ImgObjectRecord* s, ImgObjectRecord* d, ImgAccessor* reader,
                ImgAccessor* writer) {
  const ImgAttributes& a = d->attributes;
  const std::int64_t block =
      a.dataType == IPI_BOOLEAN ? ((static_cast<std::int64_t>(a.xDimension) + 7) / 8 + 1) / 2 * 2 : a.xDimension;
  const std::int64_t bufferBytes = std::max<std::int64_t>(256, block);
  auto* buffer = static_cast<std::uint8_t*>(imgAlloc(context, static_cast<std::size_t>(bufferBytes)));
  if (!buffer) return Ipi003b(context);
  std::uint8_t header[kHeaderBytes];
  const std::int64_t size = std::max<std::int64_t>(s->attributes.size, 0);
  buildHeader(header, static_cast<std::uint32_t>(size), static_cast<std::uint32_t>(a.xDimension),
              static_cast<std::uint32_t>(a.yDimension));
  int code = imgWriteAt(context, writer, 0, header, kHeaderBytes);
  if (code == IPI_NO_ERROR && (s->attributes.dataType != IPI_BOOLEAN || a.dataType != IPI_BOOLEAN)) {
    code = imgFail(context, IPI_MISMATCH_DATA_TYPE);
  }
  if (code == IPI_NO_ERROR) {
    code = imgCopyCodedBytes(context, reader, writer, kHeaderBytes, size, buffer, std::max<std::int64_t>(block, 1));
  }
  imgFree(context, buffer);
  return code;
}

}  // namespace

int imgWriteLineCodeRaster(ImgContext context, ImgObject source, ImgObject destination) {
  ImgObjectRecord* s = imgCheckObject(context, source);
  ImgObjectRecord* d = s ? imgCheckObject(context, destination) : nullptr;
  if (!d) return Ipi003b(context);
  if (d->attributes.compression != IPI_COMPRESSION_LINE_CODE) return imgFail(context, IPI_NON_PERMISSIBLE_OPTION);
  // Extents the 16-bit fields cannot hold are refused before anything is written.
  if (d->attributes.xDimension > kLargestExtent || d->attributes.yDimension > kLargestExtent) {
    return imgFail(context, IPI_NON_PERMISSIBLE_OPTION);
  }
  if (int code = Ipi006a(context, destination, "bitOrder", IPI_MSB_FIRST)) return code;
  ImgAccessor* reader = imgOpenAccessor(context, source, "r", 1, nullptr, 0);
  ImgAccessor* writer = reader ? imgOpenAccessor(context, destination, "w", 0, nullptr, 0) : nullptr;
  const int code = writer ? writeRaster(context, s, d, reader, writer) : Ipi003b(context);
  imgCloseAccessor(context, writer);
  imgCloseAccessor(context, reader);
  return code;
}
