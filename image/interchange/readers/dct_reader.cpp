// The DCT stream reader (format 235): a baseline JPEG stream of one or three
// components. The markers up to the start of scan give the tables, the
// sampling and the restart interval; the entropy-coded data after the scan
// header is copied unchanged with compression 114, for the library's own
// DCT decoder.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "interchange.h"

namespace {

constexpr std::int64_t kSearchWindow = 32767;  // windows overlap by one byte
// Must not exceed kSearchWindow, since copyData reuses the buffer that was allocated for the
// search.
constexpr std::int64_t kCopyBlock = 16384;
constexpr std::int32_t kColourSpaceYcc = 219;

// The second byte of each marker; readSegment has already checked the FF before it.
constexpr std::uint8_t kSoi = 0xD8, kSof0 = 0xC0, kDht = 0xC4, kDqt = 0xDB, kDri = 0xDD, kSos = 0xDA, kCom = 0xFE;

// The tables of one stream, each in its own slot.
struct Slots {
  std::uint8_t bits[4][16];  // luminance DC, chrominance DC, luminance AC, chrominance AC
  std::uint8_t values[4][256];
  // Tells which slots the stream has filled; describeDestination passes on only those.
  bool huffman[4];
  std::uint8_t quantization[2][64];  // luminance, chrominance (zigzag order)
  bool quantized[2];
  std::int32_t restartInterval;
};

// What the frame header says, filled by takeFrame. The sampling code is derived from the factors
// by samplingOf.
struct Frame {
  std::int32_t width = 0, height = 0, components = 0;
  std::uint8_t factors[3] = {};  // horizontal high nibble, vertical low nibble
  std::int32_t sampling = 0;
};

// The state of one import. The view is borrowed from the reader that imgReadDctStream holds open,
// and at moves forward as segments are consumed until it rests on the first entropy-coded byte.
struct Stream {
  ImgContext context;
  ImgStorage* view;
  std::int64_t length;
  std::int64_t at;  // the next byte
  // Holds the latest segment only; each readSegment overwrites it. A 16-bit length allows at most
  // 65535 - 2 = 65533 bytes, so any segment fits.
  std::uint8_t segment[65536];
  Slots slots;
  Frame frame;
};

// Testing against the source length first gives a truncated stream a definite error before any
// read is tried.
int readAt(Stream& s, std::int64_t offset, void* bytes, std::int64_t count) {
  if (offset + count > s.length) return imgFail(s.context, IPI_SYSTEM_ERROR);
  return imgReadBytes(s.context, s.view, offset, bytes, count) == count ? IPI_NO_ERROR : Ipi003b(s.context);
}

// Where the stream starts: right after the first FF D8 of the source.
int findStart(Stream& s, std::uint8_t* window) {
  if (s.length < 2) return imgFail(s.context, IPI_SYNTAX_ERROR);
  // Steps by 32766, one less than the window, so a marker split across two windows is still found:
  // with FF at 32766 and D8 at 32767, the second window starts exactly on the FF.
  for (std::int64_t from = 0; from + 1 < s.length; from += kSearchWindow - 1) {
    const std::int64_t n = std::min(kSearchWindow, s.length - from);
    if (int code = readAt(s, from, window, n)) return code;
    for (std::int64_t i = 0; i + 1 < n; ++i) {
      if (window[i] == 0xFF && window[i + 1] == kSoi) {
        // Bytes before the marker are passed over, and parsing begins right behind it.
        s.at = from + i + 2;
        return IPI_NO_ERROR;
      }
    }
  }
  return imgFail(s.context, IPI_SYNTAX_ERROR);
}

// The next marker and its segment (the bytes after the length field).
int readSegment(Stream& s, std::uint8_t* marker, std::int32_t* length) {
  // Expects s.at on a marker and leaves it on the next one.
  std::uint8_t head[4];
  if (int code = readAt(s, s.at, head, 4)) return code;
  if (head[0] != 0xFF) return imgFail(s.context, IPI_SYNTAX_ERROR);
  *marker = head[1];
  *length = head[2] << 8 | head[3];
  // The length field counts its own two bytes, so a smaller value would make the count below
  // negative.
  if (*length < 2) return imgFail(s.context, IPI_SYNTAX_ERROR);
  if (int code = readAt(s, s.at + 4, s.segment, *length - 2)) return code;
  // Two marker bytes plus the length: a segment at 100 with length 67 has its 65 bytes read from
  // 104, and the next marker is at 169.
  s.at += 2 + *length;
  return IPI_NO_ERROR;
}

// Huffman tables: 00 luminance DC, 01 chrominance DC, 10 luminance AC,
// 11 chrominance AC; any other class-and-number byte is stepped over.
int takeHuffman(Stream& s, std::int32_t n) {
  for (std::int32_t i = 0; i < n;) {
    const std::uint8_t kind = s.segment[i];
    const int slot = kind == 0x00 ? 0 : kind == 0x01 ? 1 : kind == 0x10 ? 2 : kind == 0x11 ? 3 : -1;
    if (slot < 0) {
      ++i;
      continue;
    }
    // A table starts with its kind byte and 16 counts, one for each code length; these 17 bytes
    // must be present before the counts are added up.
    if (i + 17 > n) return imgFail(s.context, IPI_SYNTAX_ERROR);
    int count = 0;
    for (int l = 0; l < 16; ++l) count += s.segment[i + 1 + l];
    // More symbols than the table's slot holds (16 for DC, 256 for AC).
    if (count > (slot < 2 ? 16 : 256) || i + 17 + count > n) return imgFail(s.context, IPI_SYNTAX_ERROR);
    std::memcpy(s.slots.bits[slot], s.segment + i + 1, 16);
    // A later table for the same slot replaces the earlier one; clearing first keeps old symbols
    // from remaining behind a shorter list.
    std::memset(s.slots.values[slot], 0, 256);
    std::memcpy(s.slots.values[slot], s.segment + i + 17, static_cast<std::size_t>(count));
    s.slots.huffman[slot] = true;
    // A table with 12 symbols takes 1 + 16 + 12 = 29 bytes, and another may follow in the same
    // segment.
    i += 17 + count;
  }
  return IPI_NO_ERROR;
}

// Quantization tables of 65 bytes: 00 luminance, 01 chrominance; others
// are stepped over, and so are bytes too few for another table.
void takeQuantization(Stream& s, std::int32_t n) {
  for (std::int32_t i = 0; i + 65 <= n; i += 65) {
    const std::uint8_t kind = s.segment[i];
    if (kind > 1) continue;
    // If a table number comes again, the last one wins.
    std::memcpy(s.slots.quantization[kind], s.segment + i + 1, 64);
    s.slots.quantized[kind] = true;
  }
}

// The tables and segments allowed around the frame header, up to the
// marker stop (the frame or the scan header), whose length *length receives.
int walkMarkers(Stream& s, std::uint8_t stop, std::int32_t* length) {
  // Called twice by readStream, first up to the frame header and then up to the scan header. On
  // success s.segment still holds the segment of the stop marker, which the caller reads before
  // the next walk overwrites it. Tables from both walks collect in the same slots.
  for (;;) {
    std::uint8_t marker = 0;
    if (int code = readSegment(s, &marker, length)) return code;
    const std::int32_t n = *length - 2;
    if (marker == stop) return IPI_NO_ERROR;
    int code = IPI_NO_ERROR;
    if (marker == kDht) {
      code = takeHuffman(s, n);
    } else if (marker == kDqt) {
      takeQuantization(s, n);
    } else if (marker == kDri) {
      // Two length bytes and a two-byte interval make exactly 4.
      if (*length != 4) return imgFail(s.context, IPI_SYNTAX_ERROR);
      s.slots.restartInterval = s.segment[0] << 8 | s.segment[1];
    } else if (!((marker >= 0xE0 && marker <= 0xEF) || marker == kCom)) {
      return imgFail(s.context, IPI_SYNTAX_ERROR);  // a frame of another process, or any other marker
    }
    if (code) return code;
  }
}

bool allowedFactor(int f) { return f == 1 || f == 2 || f == 4; }

// The MCU layout of the frame's sampling factors.
int samplingOf(ImgContext context, Frame& f) {
  auto h = [&f](int i) { return f.factors[i] >> 4; };
  auto v = [&f](int i) { return f.factors[i] & 15; };
  if (f.components == 1) {
    if (allowedFactor(h(0)) || allowedFactor(v(0)) || h(0) == v(0)) {
      f.sampling = 238;
      return IPI_NO_ERROR;
    }
    return imgFail(context, IPI_SYNTAX_ERROR);
  }
  for (int i = 0; i < 3; ++i) {
    if (!allowedFactor(h(i)) || !allowedFactor(v(i))) return imgFail(context, IPI_SYNTAX_ERROR);
  }
  // One code describes the whole layout, so both chrominance components must share their factors.
  if (f.factors[1] != f.factors[2]) return imgFail(context, IPI_SYNTAX_ERROR);
  // Luminance is compared with chrominance in each direction. Factors 11, 11, 11 give 238; 21, 11,
  // 11 give 239; 22, 11, 11 give 240; and 12, 11, 11 give 273.
  const bool horizontal = h(0) != h(1), vertical = v(0) != v(1);
  f.sampling = !horizontal && !vertical ? 238 : horizontal && !vertical ? 239 : horizontal ? 240 : 273;
  return IPI_NO_ERROR;
}

int takeFrame(Stream& s, std::int32_t length) {
  Frame& f = s.frame;
  const std::uint8_t* b = s.segment;
  // The length is 8 bytes plus 3 for each component, so 11 fits one component and 17 fits three.
  if (length != 11 && length != 17) return imgFail(s.context, IPI_SYNTAX_ERROR);
  f.height = b[1] << 8 | b[2];
  f.width = b[3] << 8 | b[4];
  f.components = b[5];
  // Only 8-bit samples are taken. Checking the component count here also keeps the loop below
  // within the three factor slots, and the length test refuses three components in a segment of
  // 11.
  if (b[0] != 8 || f.height == 0 || f.width == 0 || (f.components != 1 && f.components != 3) ||
      length < 8 + 3 * f.components) {
    return imgFail(s.context, IPI_SYNTAX_ERROR);
  }
  // Each component has three bytes, and the middle one holds the factors: for component 1 that is
  // b[10].
  for (int i = 0; i < f.components; ++i) f.factors[i] = b[6 + 3 * i + 1];
  return samplingOf(s.context, f);
}

// ---- attributes --------------------------------------------------------------------------

bool classFits(ImgContext context, ImgObject object, bool colour) {
  return imgObjectIs(context, object, IPI_GENERIC_IMAGE) ||
         imgObjectIs(context, object, colour ? IPI_COLOUR_IMAGE : IPI_MONOCHROME_IMAGE);
}

int describeSource(Stream& s, ImgObject source) {
  const Frame& f = s.frame;
  const ImgAttr image[] = {{"xDimension", f.width},
                           {"yDimension", f.height},
                           {"zDimension", 1},
                           {"tDimension", 1},
                           {"bDimension", f.components},
                           {"dataType", IPI_NONNEGATIVE},
                           {"dataPrecision", 8},
                           {"bitOrder", IPI_MSB_FIRST},
                           {"compression", IPI_COMPRESSION_DCT},
                           {f.components == 3 ? "colourSpace" : nullptr, kColourSpaceYcc}};
  return Ipi006(s.context, source, image, static_cast<int>(std::size(image)));
}

// Sets one table attribute (the group keeps its own copy).
int setTable(ImgContext context, ImgObject destination, const char* name, const std::uint8_t* bytes) {
  return Ipi006a(context, destination, name, reinterpret_cast<std::intptr_t>(bytes));
}

// Passes the parsed header and tables on as attributes, so that the coded data can be decoded
// later without its markers. It stops at the first attribute that fails, leaving the earlier ones
// set.
int describeDestination(Stream& s, ImgObject destination, std::int64_t coded) {
  const Frame& f = s.frame;
  const Slots& t = s.slots;
  ImgContext context = s.context;
  const ImgAttr image[] = {{"xDimension", f.width},
                           {"yDimension", f.height},
                           {"zDimension", 1},
                           {"tDimension", 1},
                           {"bDimension", f.components},
                           {"dataType", IPI_NONNEGATIVE},
                           {"dataPrecision", 8},
                           {"bitOrder", IPI_MSB_FIRST},
                           {"byteOrder", IPI_MSB_FIRST},
                           {"compression", IPI_COMPRESSION_DCT},
                           {"colourSpace", kColourSpaceYcc},
                           {"samplingFactor", f.sampling},
                           {"size", static_cast<std::intptr_t>(coded)}};
  if (int code = Ipi006(context, destination, image, static_cast<int>(std::size(image)))) return code;
  struct Pair {
    int slot;
    const char* bits;
    const char* values;
  };
  static const Pair kChrominance[] = {{3, "chrominanceACBITS", "chrominanceACHUFFVAL"},
                                      {1, "chrominanceDCBITS", "chrominanceDCHUFFVAL"}};
  static const Pair kLuminance[] = {{2, "luminanceACBITS", "luminanceACHUFFVAL"},
                                    {0, "luminanceDCBITS", "luminanceDCHUFFVAL"}};
  for (const Pair& p : kChrominance) {
    if (!t.huffman[p.slot]) continue;
    if (int code = setTable(context, destination, p.bits, t.bits[p.slot])) return code;
    if (int code = setTable(context, destination, p.values, t.values[p.slot])) return code;
  }
  // A colour stream with one quantization table uses it for all components.
  const std::uint8_t* chrominance = t.quantized[1]      ? t.quantization[1]
                                    : f.components >= 3 ? t.quantization[0]
                                                        : nullptr;
  if (chrominance) {
    if (int code = setTable(context, destination, "chrominanceQuantizationTable", chrominance)) return code;
  }
  for (const Pair& p : kLuminance) {
    if (!t.huffman[p.slot]) continue;
    if (int code = setTable(context, destination, p.bits, t.bits[p.slot])) return code;
    if (int code = setTable(context, destination, p.values, t.values[p.slot])) return code;
  }
  // Needs no test of the flag, since readStream refuses a stream without table 0.
  if (int code = setTable(context, destination, "luminanceQuantizationTable", t.quantization[0])) return code;
  return Ipi006a(context, destination, "restartInterval", t.restartInterval);
}

// The entropy-coded data, from start to the end of the source.
int copyData(Stream& s, ImgObject source, ImgObject destination, std::int64_t start, std::uint8_t* block) {
  // describeSource has just set the source's type, but in data-only mode the destination's type is
  // whatever was set on it before the import.
  if (imgAttributeOf(s.context, source, "dataType") != IPI_NONNEGATIVE ||
      imgAttributeOf(s.context, destination, "dataType") != IPI_NONNEGATIVE) {
    return imgFail(s.context, IPI_MISMATCH_DATA_TYPE);
  }
  ImgAccessor* writer = imgOpenAccessor(s.context, destination, "w", 1, nullptr, 0);
  if (!writer) return Ipi003b(s.context);
  int code = IPI_NO_ERROR;
  // Runs to the end of the source, so an end marker and anything after it are copied as well.
  const std::int64_t total = s.length - start;
  for (std::int64_t done = 0; done < total && code == IPI_NO_ERROR; done += kCopyBlock) {
    // 40000 bytes go as blocks of 16384, 16384 and 7232.
    const std::int64_t n = std::min(kCopyBlock, total - done);
    code = readAt(s, start + done, block, n);
    if (code == IPI_NO_ERROR && imgWriteBytes(s.context, writer->dataView, done, block, n) != n) {
      code = Ipi003b(s.context);
    }
  }
  imgCloseAccessor(s.context, writer);
  // Set again after the copy because data-only mode has not been through describeDestination.
  return code == IPI_NO_ERROR ? Ipi006a(s.context, destination, "size", static_cast<std::intptr_t>(total)) : code;
}

// The order is fixed by the stream: each step continues at s.at where the last one stopped. Class
// checks come after parsing, since the component count decides which class is wanted, but before
// any attribute is set. The buffer serves first as the search window and later as the copy block.
int readStream(Stream& s, ImgObject source, ImgObject destination, std::int32_t mode, std::uint8_t* buffer) {
  if (int code = findStart(s, buffer)) return code;
  std::int32_t length = 0;
  if (int code = walkMarkers(s, kSof0, &length)) return code;
  if (int code = takeFrame(s, length)) return code;
  if (int code = walkMarkers(s, kSos, &length)) return code;
  // A scan header is 6 bytes plus 2 for each component, 8 for one and 12 for three. Its component
  // count must equal the frame's, so a stream that spreads its components over several scans is
  // refused.
  if ((length != 8 && length != 12) || s.segment[0] != s.frame.components || !s.slots.quantized[0]) {
    return imgFail(s.context, IPI_SYNTAX_ERROR);
  }
  const bool colour = s.frame.components == 3;
  if (!classFits(s.context, source, colour) || !classFits(s.context, destination, colour)) {
    return imgFail(s.context, IPI_MISMATCH_CLASS);
  }
  if (int code = describeSource(s, source)) return code;
  // The scan header has just been consumed, so s.at is the first byte of entropy-coded data.
  const std::int64_t start = s.at;
  if (mode != IPI_IMPORT_DATA) {
    if (int code = describeDestination(s, destination, s.length - start)) return code;
  }
  if (mode != IPI_IMPORT_HEADER) return copyData(s, source, destination, start, buffer);
  return IPI_NO_ERROR;
}

}  // namespace

int imgReadDctStream(ImgContext context, ImgObject source, ImgObject destination, std::int32_t mode) {
  if (!imgFindObject(context, source) || !imgFindObject(context, destination)) {
    return imgFail(context, IPI_NON_PERMISSIBLE_OPTION);
  }
  // Stream contains a 64 KB segment buffer, so it is allocated instead of being placed on the
  // stack.
  auto* s = static_cast<Stream*>(imgAlloc(context, sizeof(Stream)));
  auto* buffer = s ? static_cast<std::uint8_t*>(imgAlloc(context, kSearchWindow)) : nullptr;
  ImgAccessor* reader = buffer ? imgOpenAccessor(context, source, "r", 1, nullptr, 0) : nullptr;
  int code = reader ? IPI_NO_ERROR : Ipi003b(context);
  if (code == IPI_NO_ERROR) {
    s->context = context;
    // The view belongs to the reader, which must therefore stay open until readStream returns.
    s->view = reader->dataView;
    s->length = imgSourceLength(context, source, reader->dataView);
    // The marker search and the copy both run up to the length, so a source of unknown length
    // cannot be read.
    if (s->length < 0) code = imgFail(context, IPI_SYSTEM_ERROR);
  }
  if (code == IPI_NO_ERROR) code = readStream(*s, source, destination, mode, buffer);
  imgCloseAccessor(context, reader);
  imgFree(context, buffer);
  imgFree(context, s);
  // Reached after failures past the object check too; the results are ignored so that the import's
  // own code is returned.
  Ipi006a(context, source, "inited", 1);
  Ipi006a(context, destination, "inited", 1);
  return code;
}
