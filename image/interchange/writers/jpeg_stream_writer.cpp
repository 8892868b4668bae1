// The format-235 writer: the marker segments of a baseline JPEG stream
// (JFIF 1.01 APP0, DQT, DHT, DRI, SOF0, SOS) around the entropy-coded data
// of the library's DCT coder, the tables taken from the coded object's
// JPEG group, then the end of image.
#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "writers/writers.h"

namespace {

constexpr std::int32_t kColourSpaceYcc = 219;
constexpr std::int64_t kSegmentBytes = 4096;
constexpr std::int64_t kCopyBytes = 65536;
constexpr std::int64_t kLargestExtent = 65535;

constexpr std::uint8_t kStart[] = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 0x4A, 0x46, 0x49, 0x46,
                                   0x00, 0x01, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00};
constexpr std::uint8_t kEnd[] = {0xFF, 0xD9};

struct Segments {
  std::uint8_t bytes[kSegmentBytes];
  std::int64_t length;
  void put(const void* p, std::int64_t n) {
    std::memcpy(bytes + length, p, static_cast<std::size_t>(n));
    length += n;
  }
  void put8(std::uint32_t v) { bytes[length++] = static_cast<std::uint8_t>(v); }
  void put16(std::uint32_t v) {
    imgStoreU16Be(bytes + length, v);
    length += 2;
  }
};

// One table class's tables from the group: quantization, DC and AC BITS
// and HUFFVAL, and the symbol counts the BITS add up to.
struct ClassTables {
  const std::uint8_t* quantization;
  const std::uint8_t* bits[2];    // DC, AC
  const std::uint8_t* values[2];  // DC, AC
  int count[2];
};

// A class's tables; 12 when one is missing or the counts add up to more
// symbols than its attribute holds (16 DC, 256 AC), so that no byte past
// a table is copied.
int classTables(ImgContext context, ImgObject source, const char* prefix, ClassTables* t) {
  const auto table = [&](const char* name) {
    const std::string full = std::string(prefix) + name;
    return reinterpret_cast<const std::uint8_t*>(imgAttributeOf(context, source, full.c_str()));
  };
  t->quantization = table("QuantizationTable");
  t->bits[0] = table("DCBITS");
  t->values[0] = table("DCHUFFVAL");
  t->bits[1] = table("ACBITS");
  t->values[1] = table("ACHUFFVAL");
  if (!t->quantization || !t->bits[0] || !t->values[0] || !t->bits[1] || !t->values[1]) {
    return imgFail(context, IPI_NON_PERMISSIBLE_OPTION);
  }
  const int slots[2] = {static_cast<int>(IPI_JPEG_DC_HUFFVAL_BYTES), static_cast<int>(IPI_JPEG_AC_HUFFVAL_BYTES)};
  for (int k = 0; k < 2; ++k) {
    t->count[k] = 0;
    for (int l = 0; l < 16; ++l) t->count[k] += t->bits[k][l];
    if (t->count[k] > slots[k]) return imgFail(context, IPI_NON_PERMISSIBLE_OPTION);
  }
  return IPI_NO_ERROR;
}

void buildSegments(const ImgAttributes& a, const ClassTables* tables, int classes, std::uint32_t restartInterval,
                   std::uint32_t sampling, Segments* s) {
  const bool colour = classes == 2;
  s->put(kStart, sizeof kStart);
  s->put16(0xFFDB);
  s->put16(2 + 65 * classes);
  for (int k = 0; k < classes; ++k) {
    s->put8(k);
    s->put(tables[k].quantization, 64);
  }
  s->put16(0xFFC4);
  std::int64_t huffmanLength = 2;
  for (int k = 0; k < classes; ++k) huffmanLength += 2 * 17 + tables[k].count[0] + tables[k].count[1];
  s->put16(static_cast<std::uint32_t>(huffmanLength));
  for (int k = 0; k < classes; ++k) {
    for (int dcac = 0; dcac < 2; ++dcac) {
      s->put8(dcac << 4 | k);
      s->put(tables[k].bits[dcac], 16);
      s->put(tables[k].values[dcac], tables[k].count[dcac]);
    }
  }
  s->put16(0xFFDD);
  s->put16(4);
  s->put16(restartInterval);
  s->put16(0xFFC0);
  s->put16(colour ? 17 : 11);
  s->put8(8);
  s->put16(static_cast<std::uint32_t>(a.yDimension));
  s->put16(static_cast<std::uint32_t>(a.xDimension));
  s->put8(colour ? 3 : 1);
  s->put(std::array<std::uint8_t, 3>{0x01, static_cast<std::uint8_t>(sampling), 0x00}.data(), 3);
  if (colour) s->put(std::array<std::uint8_t, 6>{0x02, 0x11, 0x01, 0x03, 0x11, 0x01}.data(), 6);
  s->put16(0xFFDA);
  s->put16(colour ? 12 : 8);
  s->put8(colour ? 3 : 1);
  s->put(std::array<std::uint8_t, 2>{0x01, 0x00}.data(), 2);
  if (colour) s->put(std::array<std::uint8_t, 4>{0x02, 0x11, 0x03, 0x11}.data(), 4);
  s->put(std::array<std::uint8_t, 3>{0x00, 0x3F, 0x00}.data(), 3);
}

// The class of the file object: 1 grey, 2 colour (table classes), else an error code (negative).
int componentClasses(ImgContext context, const ImgObjectRecord* d) {
  const ImgClass cls = d->objectClass;
  const bool generic = cls == imgClass(IPI_GENERIC_IMAGE);
  if (cls == imgClass(IPI_COLOUR_IMAGE) || (generic && d->attributes.bDimension > 2)) {
    if (d->attributes.colourSpace != kColourSpaceYcc) return -imgFail(context, IPI_NON_PERMISSIBLE_OPTION);
    return 2;
  }
  if (cls == imgClass(IPI_MONOCHROME_IMAGE) || generic) return 1;
  return -imgFail(context, IPI_MISMATCH_CLASS);
}

// The sampling byte of component 1; 0 for a layout the stream has no byte for.
std::uint32_t samplingByte(bool colour, std::int32_t samplingFactor) {
  if (!colour) return 0x11;
  switch (samplingFactor) {
    case 238:
      return 0x11;
    case 239:
      return 0x21;
    case 240:
      return 0x22;
    default:
      return 0;
  }
}

int writeStream(ImgContext context, ImgObject source, const ImgObjectRecord* s, const ImgObjectRecord* d,
                ImgAccessor* reader, ImgAccessor* writer) {
  const int classes = componentClasses(context, d);
  if (classes < 0) return -classes;
  const ImgAttributes& a = d->attributes;
  if (a.compression != IPI_COMPRESSION_DCT || a.xDimension < 1 || a.xDimension > kLargestExtent ||
      a.yDimension < 1 || a.yDimension > kLargestExtent || a.dataPrecision != 8) {
    return imgFail(context, IPI_NON_PERMISSIBLE_OPTION);
  }
  const std::uint32_t sampling = samplingByte(classes == 2, static_cast<std::int32_t>(imgAttributeOf(context, source, "samplingFactor")));
  // DRI holds 16 bits: a longer interval would tell a decoder other restart points than the data has.
  const std::intptr_t restartInterval = imgAttributeOf(context, source, "restartInterval");
  if (sampling == 0 || restartInterval < 0 || restartInterval > kLargestExtent) {
    return imgFail(context, IPI_NON_PERMISSIBLE_OPTION);
  }
  ClassTables tables[2];
  if (int code = classTables(context, source, "luminance", &tables[0])) return code;
  if (classes == 2) {
    if (int code = classTables(context, source, "chrominance", &tables[1])) return code;
  }
  auto* segments = static_cast<Segments*>(imgAlloc(context, sizeof(Segments)));
  auto* buffer = segments ? static_cast<std::uint8_t*>(imgAlloc(context, kCopyBytes)) : nullptr;
  int code = buffer ? IPI_NO_ERROR : Ipi003b(context);
  if (code == IPI_NO_ERROR) {
    segments->length = 0;
    buildSegments(a, tables, classes, static_cast<std::uint32_t>(restartInterval), sampling, segments);
    code = imgWriteAt(context, writer, 0, segments->bytes, segments->length);
  }
  if (code == IPI_NO_ERROR && (s->attributes.dataType != IPI_NONNEGATIVE || a.dataType != IPI_NONNEGATIVE)) {
    code = imgFail(context, IPI_MISMATCH_DATA_TYPE);
  }
  const std::int64_t size = std::max<std::int64_t>(s->attributes.size, 0);
  if (code == IPI_NO_ERROR) code = imgCopyCodedBytes(context, reader, writer, segments->length, size, buffer, kCopyBytes);
  if (code == IPI_NO_ERROR) code = imgWriteAt(context, writer, segments->length + size, kEnd, sizeof kEnd);
  imgFree(context, buffer);
  imgFree(context, segments);
  return code;
}

}  // namespace

int imgWriteJpegStream(ImgContext context, ImgObject source, ImgObject destination) {
  ImgObjectRecord* s = imgCheckObject(context, source);
  ImgObjectRecord* d = s ? imgCheckObject(context, destination) : nullptr;
  if (!d) return Ipi003b(context);
  ImgAccessor* reader = imgOpenAccessor(context, source, "r", 1, nullptr, 0);
  ImgAccessor* writer = reader ? imgOpenAccessor(context, destination, "w", 0, nullptr, 0) : nullptr;
  const int code = writer ? writeStream(context, source, s, d, reader, writer) : Ipi003b(context);
  imgCloseAccessor(context, writer);
  imgCloseAccessor(context, reader);
  return code;
}
