// The TIFF reader (format 207): the header, the chain of image file
// directories, each directory's tags as attributes of the file object and
// the destination, and the strips: coded strips copied coded, plain rows
// rearranged into the destination's planes. Fields are decoded in the
// file's byte order one by one; offsets are computed in 64 bits.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "codecs/fax_codes.h"
#include "interchange.h"

namespace {

// TIFF field types by their number in the file: a SHORT takes 2 bytes, a LONG 4, and a RATIONAL 8
// as two LONGs, numerator first.
constexpr std::uint16_t kShort = 3, kLong = 4, kRational = 5;
constexpr std::uint32_t kAnyCount = 0xFFFFFFFFu;
constexpr std::int32_t kBottomUp = 225;

// One directory entry, kept undecoded apart from type and count. The four raw bytes hold the value
// itself when it fits in them, otherwise the file offset where the values lie, so they can be
// interpreted only together with type, count and the file's byte order.
struct Entry {
  bool present = false;
  std::uint16_t type = 0;
  std::uint32_t count = 0;
  std::uint8_t raw[4] = {};
};

// One directory's values.
struct TiffPage {
  // The three handles and the view are set by imgReadTiffPage before parsing. The view belongs to
  // that function's accessor and is set to null once the accessor is closed, so nothing in the
  // strip transfer may use readAt.
  ImgContext context = nullptr;
  ImgObject file = nullptr;
  ImgObject destination = nullptr;
  ImgStorage* view = nullptr;
  // Taken from the header before the first entry is decoded; get16, get32 and valueOf depend on
  // it.
  bool little = true;
  // These initial values stand for tags the directory leaves out, which is why a fresh TiffPage is
  // made for each page. A samples value of 0 means the tag was absent, and the later tests treat
  // it like one sample.
  std::uint32_t subfile = 0, width = 1, length = 1, compression = 1, photometric = 0, orientation = 1, samples = 0,
                planar = 1, t4Options = 0, resolutionUnit = 2, pageNumber = 0, predictor = 1;
  // Holds the tag's value at first; imgTiffReadStrips replaces it with the number of rows really
  // used per strip, which readRow then divides by.
  std::uint32_t rowsPerStrip = 0;
  bool rowsGiven = false;
  std::int32_t fillOrder = IPI_MSB_FIRST;
  std::uint32_t subsampling[2] = {1, 1};
  // Kept whole because they may be arrays or offsets; they are resolved later, when the other tags
  // that give them meaning are known.
  Entry bits, offsets, byteCounts, xResolution, yResolution, colorMap;
  // worked out
  ImgDataType dataType = IPI_BOOLEAN;
  // Bits per sample in the file: 1, 4, 8 or 16 once sampleLayout has succeeded.
  std::int32_t precision = 1;
  std::int32_t planes = 1;
  ImgCompression coding = IPI_COMPRESSION_NONE;
  // The width in pixels, rounded up to a multiple of 8 for uncompressed bilevel pages when the
  // context asks for byte boundaries. Code that needs the width stored in the file uses width
  // instead.
  std::int64_t xDimension = 1;
  // Parallel arrays, cut to the computed strip count, so index i in both means the same strip.
  std::vector<std::uint32_t> stripOffsets, stripCounts;
  // The sum of stripCounts; it becomes the destination's "size" for a coded page.
  std::int64_t codedBytes = 0;
  std::int64_t sourceBytes = -1;  // the length of the file or memory block, -1 when unknown
};

// True when count bytes can lie in the data: tables that a damaged count
// would make huge are refused before anything is allocated for them.
bool withinData(const TiffPage& p, std::int64_t count) {
  // An unknown source length leaves the general data limit as the sole bound.
  return count <= IPI_MAX_DATA_BYTES && (p.sourceBytes < 0 || count <= p.sourceBytes);
}

// Decodes two bytes at any alignment. For example 01 02 gives 258 in a big-endian file and 513 in
// a little-endian one.
std::uint32_t get16(bool little, const std::uint8_t* b) {
  return little ? imgGetLe16(b) : static_cast<std::uint32_t>(b[0] << 8 | b[1]);
}
std::uint32_t get32(bool little, const std::uint8_t* b) {
  return little ? imgGetLe32(b)
                : static_cast<std::uint32_t>(b[0]) << 24 | static_cast<std::uint32_t>(b[1]) << 16 |
                      static_cast<std::uint32_t>(b[2]) << 8 | b[3];
}
// A SHORT or LONG value held in the entry.
std::uint32_t valueOf(const TiffPage& p, const Entry& e) {
  // A SHORT sits in the first two of the four bytes, so the type must decide the width. In a
  // big-endian file the SHORT 5 is 00 05 00 00; read as a LONG it would come out as 327680.
  return e.type == kShort ? get16(p.little, e.raw) : get32(p.little, e.raw);
}

int syntax(ImgContext context) { return imgFail(context, IPI_SYNTAX_ERROR); }

bool readAt(TiffPage& p, std::int64_t offset, void* buffer, std::int64_t count) {
  // A short read counts as failure, so callers never work on a partly filled buffer.
  return imgReadBytes(p.context, p.view, offset, buffer, count) == count;
}

// The entry's field type must be one of the two given and its count the one
// given (kAnyCount: any).
bool fits(const Entry& e, std::uint16_t a, std::uint16_t b, std::uint32_t count) {
  return (e.type == a || e.type == b) && (count == kAnyCount || e.count == count);
}

// Checks the type and count of one entry and stores its value in the page. A known tag in an
// unexpected form ends the page with a syntax error, while an unknown tag is passed over. If a tag
// occurs twice, the later entry replaces the earlier one.
int keepEntry(TiffPage& p, std::uint16_t tag, const Entry& e) {
  // Decoded before the type is known to suit the tag; the cases below use v just for entries that
  // passed a check for a single SHORT or LONG.
  const std::uint32_t v = valueOf(p, e);
  auto one = [&](std::uint16_t a, std::uint16_t b, std::uint32_t* target) {
    // On a misfit the target keeps its initial value and the false result becomes a syntax error
    // at the end of keepEntry.
    if (!fits(e, a, b, 1)) return false;
    *target = v;
    return true;
  };
  bool ok = true;
  switch (tag) {
    case 254:
      ok = one(kLong, kLong, &p.subfile);
      break;
    case 255:
      ok = fits(e, kShort, kShort, 1);
      // The older tag counts from 1 where tag 254 counts from 0, so 2 is stored as 1. A value
      // outside 1 to 3 is ignored rather than refused.
      if (ok && v >= 1 && v <= 3) p.subfile = v - 1;
      break;
    case 256:
      ok = one(kShort, kLong, &p.width);
      break;
    case 257:
      ok = one(kShort, kLong, &p.length);
      break;
    case 258:
      // The entry is stored even when its type does not fit, which does no harm because the failed
      // check stops the page before sampleLayout reads it.
      ok = fits(e, kShort, kShort, kAnyCount), p.bits = e;
      break;
    case 259:
      ok = one(kShort, kShort, &p.compression);
      break;
    case 262:
      ok = one(kShort, kShort, &p.photometric);
      break;
    case 266:
      // Unlike most values here, the range is checked at once, since the next line maps anything
      // but 2 to most significant bit first.
      ok = fits(e, kShort, kShort, 1) && (v == 1 || v == 2);
      p.fillOrder = v == 2 ? IPI_LSB_FIRST : IPI_MSB_FIRST;
      break;
    case 273:
    case 324:
      ok = fits(e, kShort, kLong, kAnyCount), p.offsets = e;
      break;
    case 274:
      ok = one(kShort, kLong, &p.orientation);
      break;
    case 277:
      ok = one(kShort, kShort, &p.samples);
      break;
    case 278:
      // The flag tells a missing tag, meaning one strip for the whole page, from a written 0,
      // which imgTiffReadStrips refuses.
      ok = one(kShort, kLong, &p.rowsPerStrip), p.rowsGiven = true;
      break;
    case 279:
    case 325:
      ok = fits(e, kShort, kLong, kAnyCount), p.byteCounts = e;
      break;
    case 280:
    // Type-checked only; the value has no effect on the page.
    case 281:
      ok = fits(e, kShort, kShort, kAnyCount);
      break;
    case 282:
      ok = fits(e, kRational, kRational, 1), p.xResolution = e;
      break;
    case 283:
      ok = fits(e, kRational, kRational, 1), p.yResolution = e;
      break;
    case 284:
      ok = one(kShort, kShort, &p.planar);
      break;
    case 292:
      ok = one(kShort, kLong, &p.t4Options);
      break;
    case 293:
    case 322:
    case 323:
      ok = fits(e, kShort, kLong, 1);
      break;
    case 296:
      ok = one(kShort, kShort, &p.resolutionUnit);
      break;
    case 297:
      ok = fits(e, kShort, kShort, 2);
      // Two SHORTs share the four raw bytes: the page number goes into the high half and the page
      // total into the low half, so 2 and 5 give 2 * 65536 + 5 = 131077.
      p.pageNumber = get16(p.little, e.raw) * 65536u + get16(p.little, e.raw + 2);
      break;
    case 317:
      ok = one(kShort, kShort, &p.predictor);
      break;
    case 320:
      ok = fits(e, kShort, kShort, kAnyCount), p.colorMap = e;
      break;
    case 512:
      ok = fits(e, kShort, kShort, 1);
      break;
    case 519:
    case 520:
    case 521:
      ok = fits(e, kLong, kLong, kAnyCount);
      break;
    case 530:
      ok = fits(e, kShort, kShort, 2);
      // Both SHORTs fit in the entry, horizontal factor first. They matter only for photometric
      // value 6, where imgTiffApplyTags checks the pair.
      p.subsampling[0] = get16(p.little, e.raw);
      p.subsampling[1] = get16(p.little, e.raw + 2);
      break;
    default:
      break;  // tags not listed are skipped
  }
  return ok ? IPI_NO_ERROR : syntax(p.context);
}

// Walks the directory at offset and hands each entry to keepEntry, stopping at the first read
// error or refused entry. It collects values without relating them to each other; that is left to
// imgTiffApplyTags, as the tags a value depends on may come later.
int imgTiffParseDirectory(TiffPage& p, std::int64_t offset) {
  std::uint8_t b[12];
  if (!readAt(p, offset, b, 2)) return Ipi003b(p.context);
  const std::uint32_t n = get16(p.little, b);
  for (std::uint32_t i = 0; i < n; ++i) {
    // A 2-byte entry count is followed by 12-byte entries, so in a directory at offset 8 entry 3
    // starts at 8 + 2 + 36 = 46.
    if (!readAt(p, offset + 2 + 12 * static_cast<std::int64_t>(i), b, 12)) return Ipi003b(p.context);
    Entry e;
    e.present = true;
    // Within the 12 bytes the tag is at 0, the type at 2, the count at 4 and the value or offset
    // at 8.
    e.type = static_cast<std::uint16_t>(get16(p.little, b + 2));
    e.count = get32(p.little, b + 4);
    // Copied without decoding, because the layout of these bytes depends on type and count.
    std::memcpy(e.raw, b + 8, 4);
    if (int code = keepEntry(p, static_cast<std::uint16_t>(get16(p.little, b)), e)) return code;
  }
  return IPI_NO_ERROR;
}

// The sample layout by BitsPerSample.
int sampleLayout(TiffPage& p) {
  // One bit per sample is the result when the tag is absent.
  std::uint32_t values[4] = {1, 0, 0, 0};
  const std::uint32_t count = p.bits.present ? p.bits.count : 0;
  if (count == 1) values[0] = get16(p.little, p.bits.raw);
  // Three or four SHORTs need 6 or 8 bytes, too many for the entry, so raw holds their file offset
  // here.
  if (count == 3 || count == 4) {
    std::uint8_t b[8];
    if (!readAt(p, get32(p.little, p.bits.raw), b, 2 * count)) return Ipi003b(p.context);
    for (std::uint32_t i = 0; i < count; ++i) values[i] = get16(p.little, b + 2 * i);
  }
  // The accepted layouts are one sample of 1, 4, 8 or 16 bits, and three or four samples of 8 bits
  // each. Everything else is a syntax error: 5, 6, 5 fails the all-equal-to-8 test, and a count of
  // 2 matches no branch.
  if (count <= 1 && values[0] == 1) {
    p.dataType = IPI_BOOLEAN;
    p.precision = 1;
  } else if (count == 1 && (values[0] == 4 || values[0] == 8 || values[0] == 16)) {
    p.dataType = IPI_NONNEGATIVE;
    p.precision = static_cast<std::int32_t>(values[0]);
  } else if ((count == 3 || count == 4) &&
             std::all_of(values, values + count, [](std::uint32_t v) { return v == 8; })) {
    p.dataType = IPI_NONNEGATIVE;
    p.precision = 8;
  } else {
    return syntax(p.context);
  }
  return IPI_NO_ERROR;
}

// Translates the Compression tag into the library's coding. It must run after sampleLayout, since
// the LZW case tests the precision.
int compressionOf(TiffPage& p) {
  switch (p.compression) {
    case 1:
      p.coding = IPI_COMPRESSION_NONE;
      return IPI_NO_ERROR;
    case 2:
      p.coding = IPI_COMPRESSION_MODIFIED_HUFFMAN;
      return IPI_NO_ERROR;
    case 3:
      // Bit 0 of the T4 options selects two-dimensional coding; bit 2 is used separately for
      // "eolState".
      p.coding = (p.t4Options & 1) ? IPI_COMPRESSION_T4_2D : IPI_COMPRESSION_T4_1D;
      return IPI_NO_ERROR;
    case 4:
      p.coding = IPI_COMPRESSION_T6;
      return IPI_NO_ERROR;
    case 5:
      p.coding = IPI_COMPRESSION_LZW;
      // LZW is accepted with no predictor (1) or horizontal differencing (2), and not for 16-bit
      // samples.
      return (p.predictor == 1 || p.predictor == 2) && p.precision != 16 ? IPI_NO_ERROR : syntax(p.context);
    case 32773:
      p.coding = IPI_COMPRESSION_PACKBITS;
      return IPI_NO_ERROR;
    default:
      return syntax(p.context);  // 6 and the others
  }
}

// A code from a table of TIFF values 0, 1, 2, ...; false outside it.
bool lookup(std::uint32_t value, std::initializer_list<std::int32_t> codes, std::int32_t* code) {
  // A negative table entry marks a value inside the range that has no code, so it is refused just
  // like a value past the end. With {-1, 0, 106, 23}, value 2 gives 106 while 0 and 4 both fail.
  if (value >= codes.size() || codes.begin()[value] < 0) return false;
  *code = codes.begin()[value];
  return true;
}

// The SHORT or LONG values of an array entry: held in the entry when they fit.
bool readArray(TiffPage& p, const Entry& e, std::uint32_t n, std::vector<std::uint32_t>* out) {
  // Any type other than SHORT is taken as LONG; keepEntry has already limited the strip arrays to
  // these two.
  const std::int64_t width = e.type == kShort ? 2 : 4;
  // Comparing the error code from imgFail with 0 yields false, so the error is recorded and the
  // bool result still reports failure. The product is computed in 64 bits, so a count near 2^32
  // cannot wrap.
  if (!withinData(p, n * width)) return imgFail(p.context, IPI_SYSTEM_ERROR) == 0;
  out->assign(n, 0);
  // Two SHORTs or one LONG fill the four bytes exactly and are read from the entry; three SHORTs
  // already need 6 bytes and lie at an offset.
  if (n * width <= 4) {
    for (std::uint32_t i = 0; i < n; ++i)
      (*out)[i] = e.type == kShort ? get16(p.little, e.raw + 2 * i) : get32(p.little, e.raw);
    return true;
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(n * width));
  if (!readAt(p, get32(p.little, e.raw), bytes.data(), n * width)) return false;
  for (std::uint32_t i = 0; i < n; ++i) {
    (*out)[i] = width == 2 ? get16(p.little, &bytes[2 * i]) : get32(p.little, &bytes[4 * i]);
  }
  return true;
}

// Loads the strip offsets and byte counts and checks them against the page's length. On success
// both vectors have one element per strip and rowsPerStrip is non-zero, which readRow and
// copyCoded rely on.
int imgTiffReadStrips(TiffPage& p) {
  // An uncompressed page may omit the byte counts if it has a single strip, as its size follows
  // from the dimensions. A compressed page without them is refused, because nb becomes 0.
  const std::uint32_t nb = p.byteCounts.present ? p.byteCounts.count : (p.compression == 1 ? 1 : 0);
  const std::uint32_t no = p.offsets.present ? p.offsets.count : 0;
  if (nb == 0 || no == 0 || nb != no) return syntax(p.context);
  if (p.rowsGiven && p.rowsPerStrip == 0) return syntax(p.context);  // no strip count
  // 0xFFFFFFFF is the format's way of saying that the whole page is one strip, the same as leaving
  // the tag out.
  const std::uint32_t rows = !p.rowsGiven || p.rowsPerStrip == 0xFFFFFFFFu ? p.length : p.rowsPerStrip;
  if (rows == 0) return syntax(p.context);
  p.rowsPerStrip = rows;
  // Rounds up so that a short last strip counts: 100 rows at 32 per strip give 131 / 32 = 4. The
  // 64-bit sum keeps a large length from wrapping.
  const std::uint32_t strips = static_cast<std::uint32_t>((static_cast<std::uint64_t>(p.length) + rows - 1) / rows);
  if (!readArray(p, p.offsets, no, &p.stripOffsets)) return Ipi003b(p.context);
  if (p.byteCounts.present) {
    if (!readArray(p, p.byteCounts, nb, &p.stripCounts)) return Ipi003b(p.context);
  } else {  // one uncompressed strip of the whole page
    // The zero is a placeholder; rows are located through the offset and the row size, so the
    // count is not needed to read them.
    p.stripCounts.assign(1, 0);
  }
  // One surplus entry is tolerated when there are at least four and the last has a byte count of
  // 0. A page needing 3 strips may thus list 4, and the resize below drops the extra one.
  if (nb != strips && !(nb >= 4 && nb == strips + 1 && p.stripCounts.back() == 0)) return syntax(p.context);
  p.stripOffsets.resize(strips);
  p.stripCounts.resize(strips);
  p.codedBytes = 0;
  // Summed in 64 bits, as many 32-bit counts can exceed 32 bits together.
  for (std::uint32_t c : p.stripCounts) p.codedBytes += c;
  return IPI_NO_ERROR;
}

// A generic image accepts any page; otherwise the destination's class must be the one the page
// calls for.
bool expectedClass(ImgContext context, ImgObject destination, ImgClassIndex expected) {
  return imgObjectIs(context, destination, IPI_GENERIC_IMAGE) || imgObjectIs(context, destination, expected);
}

// The tags as attributes of the file object.
int imgTiffApplyTags(TiffPage& p) {
  // Validates the collected tags, works out the derived fields and sets them all on the file
  // object. imgTiffCopyHeader reads several of them back from there, so this has to succeed first.
  // It also runs when just the data is imported, because the strip transfer needs the derived
  // fields.
  ImgContext context = p.context;
  if (p.width == 0 || p.length == 0) return syntax(context);  // a page without pixels
  if (int code = sampleLayout(p)) return code;
  if (int code = compressionOf(p)) return code;
  p.xDimension = p.width;
  // For example a width of 13 gives an xDimension of 16. The file already pads each bilevel row to
  // whole bytes, so the added pixels are the padding bits of the 2-byte row.
  if (p.precision == 1 && p.compression == 1 && context->attributes.byteBoundary) {
    p.xDimension = (p.xDimension + 7) / 8 * 8;
  }
  std::int32_t photometric = 0, orientation = 0, unit = 0, subfile = 0, sampling = 0;
  // Each table is indexed by the tag's value, and -1 marks values that are refused, such as
  // photometric 7 or orientation 0. Planar configuration must be 1, samples of a pixel stored
  // together, as the row conversion assumes.
  if (!lookup(p.photometric, {222, 17, 121, 157, 209, 33, 219, -1, 24}, &photometric) ||
      !lookup(p.orientation, {-1, 0, 117, 1, 208, 213, 2, 132, 3}, &orientation) || p.planar != 1 ||
      !lookup(p.resolutionUnit, {-1, 0, 106, 23}, &unit) || !lookup(p.subfile, {252, 253, 254}, &subfile)) {
    return syntax(context);
  }
  if (p.photometric == 6) {
    const std::uint32_t h = p.subsampling[0], v = p.subsampling[1];
    // The accepted horizontal by vertical factors are 1x1, 2x1 and 2x2. Zero serves as "no match",
    // which works because no accepted code is 0.
    sampling = h == 1 && v == 1 ? 238 : h == 2 && v == 1 ? 239 : h == 2 && v == 2 ? 240 : 0;
    if (!sampling) return syntax(context);
  }
  if (int code = imgTiffReadStrips(p)) return code;
  ImgClassIndex expected = IPI_MONOCHROME_IMAGE;
  // One bit a pixel has one sample: bilevel "colour" would make planes the
  // strips do not hold.
  if (p.dataType == IPI_BOOLEAN && p.samples > 1) return imgFail(context, IPI_SEMANTIC_ERROR);
  // One 16-bit sample a pixel is grey (reduced to its high byte) unless the
  // page says RGB, where it holds 5-bit red, green and blue.
  const bool packedRgb = p.precision == 16 && p.samples <= 1 && p.photometric == 2;
  if (p.precision == 16 && p.samples <= 1 && !packedRgb && p.photometric > 1) {
    return imgFail(context, IPI_NON_PERMISSIBLE_OPTION);
  }
  // A packed RGB page has one stored sample per pixel but still fills three destination planes, so
  // planes can differ from samples.
  if (p.samples == 3 || packedRgb) {
    p.planes = 3;
    expected = IPI_COLOUR_IMAGE;
  } else if (p.samples == 4 && p.photometric == 5) {
    p.planes = 4;
    expected = IPI_COLOUR_IMAGE;
  } else if (p.samples > 1) {
    return imgFail(context, IPI_SEMANTIC_ERROR);
  }
  // Zero means no colour space is named, and the attribute is then left out of the list below.
  const std::int32_t colourSpace = p.photometric == 2   ? 121
                                   : p.photometric == 5 ? 33
                                   : p.photometric == 6 ? 219
                                   : p.photometric == 8 ? 24
                                                        : 0;
  // Numerator and denominator for x and y. They stay 0 for an absent tag, and their attribute then
  // gets no name.
  std::uint32_t resolutions[2][2] = {};
  for (int i = 0; i < 2; ++i) {
    const Entry& e = i == 0 ? p.xResolution : p.yResolution;
    std::uint8_t b[8];
    if (!e.present) continue;
    // A RATIONAL never fits in the entry, so raw is the offset of its 8 bytes.
    if (!readAt(p, get32(p.little, e.raw), b, 8)) return Ipi003b(context);
    resolutions[i][0] = get32(p.little, b);
    resolutions[i][1] = get32(p.little, b + 4);
  }
  // A null name marks an attribute that does not apply to this page: the predictor without LZW, or
  // the sampling factor without photometric value 6, for instance.
  const ImgAttr file[] = {
      {"xDimension", static_cast<std::intptr_t>(p.xDimension)},
      {"yDimension", static_cast<std::intptr_t>(p.length)},
      {"zDimension", 1},
      {"tDimension", 1},
      {"bDimension", p.planes},
      {context->attributes.byteBoundary ? "widthByteBoundary" : nullptr, static_cast<std::intptr_t>(p.width)},
      {"dataType", p.dataType},
      {"dataPrecision", p.precision},
      {"bitOrder", p.fillOrder},
      {"byteOrder", p.little ? IPI_LSB_FIRST : IPI_MSB_FIRST},
      {"compression", p.coding},
      {"eolState", (p.t4Options & 4) ? 1 : 0},
      {p.coding == IPI_COMPRESSION_LZW ? "predictor" : nullptr, p.predictor == 2 ? 1 : 0},
      {colourSpace ? "colourSpace" : nullptr, colourSpace},
      {sampling ? "samplingFactor" : nullptr, sampling},
      {"photometricInterpretation", photometric},
      {"orientation", orientation},
      {"planarConfiguration", 248},
      {"resolutionUnit", unit},
      {"newSubfileType", subfile},
      {"pageNumber", static_cast<std::intptr_t>(p.pageNumber)},
      {"rowsPerStrip", static_cast<std::intptr_t>(p.rowsPerStrip)},
      {"stripsPerImage", static_cast<std::intptr_t>(p.stripCounts.size())},
      {p.xResolution.present ? "xResolution" : nullptr, reinterpret_cast<std::intptr_t>(resolutions[0])},
      {p.yResolution.present ? "yResolution" : nullptr, reinterpret_cast<std::intptr_t>(resolutions[1])},
  };
  if (int code = Ipi006(context, p.file, file, static_cast<int>(std::size(file)))) return code;
  // The attributes take arrays of signed 32-bit values, so the strip tables are converted first.
  std::vector<std::int32_t> counts(p.stripCounts.begin(), p.stripCounts.end()),
      offsets(p.stripOffsets.begin(), p.stripOffsets.end());
  const ImgAttr strips[] = {{"stripByteCounts", reinterpret_cast<std::intptr_t>(counts.data())},
                            {"stripOffsets", reinterpret_cast<std::intptr_t>(offsets.data())}};
  if (int code = Ipi006(context, p.file, strips, 2)) return code;
  return expectedClass(context, p.destination, expected) ? IPI_NO_ERROR : imgFail(context, IPI_MISMATCH_CLASS);
}

// The destination's header: the file object's attributes and group.
int imgTiffCopyHeader(TiffPage& p) {
  // Runs after imgTiffApplyTags, whose attributes on the file object it copies. It is skipped when
  // only data is imported, so the caller's own destination settings then stay in force.
  ImgContext context = p.context;
  const char* names[] = {"xDimension", "yDimension", "zDimension",     "tDimension",       "bDimension",
                         "dataType",   "bitOrder",   "byteOrder",      "compression",      "colourSpace",
                         "eolState",   "predictor",  "samplingFactor", "widthByteBoundary"};
  std::vector<ImgAttr> header;
  for (const char* name : names) {
    // imgTiffApplyTags sets this attribute under the same condition, so without it there is no
    // value from this page to copy.
    if (std::strcmp(name, "widthByteBoundary") == 0 && !context->attributes.byteBoundary) continue;
    header.push_back({name, imgAttributeOf(context, p.file, name)});
  }
  // 16-bit pages arrive as 8-bit samples, either the high byte of a grey value or a widened 5-bit
  // colour, so the destination is described with 8.
  header.push_back({"dataPrecision", p.precision == 16 ? 8 : p.precision});
  // copyCoded reads this size back as the byte count of a page with a single strip.
  if (p.coding != IPI_COMPRESSION_NONE) header.push_back({"size", static_cast<std::intptr_t>(p.codedBytes)});
  // Layout details of the file format are passed on only to a destination that is itself marked as
  // TIFF; readPages marks each member that way before its page is read.
  if (imgAttributeOf(context, p.destination, "fileFormat") == IPI_FILE_TIFF) {
    for (const char* name :
         {"orientation", "planarConfiguration", "resolutionUnit", "photometricInterpretation", "rowsPerStrip",
          "newSubfileType", "pageNumber", "stripsPerImage", "stripByteCounts", "stripOffsets"}) {
      header.push_back({name, imgAttributeOf(context, p.file, name)});
    }
    for (const char* name : {"xResolution", "yResolution"}) {
      // A zero pointer means the page gave no resolution, so the attribute is left alone.
      if (const std::intptr_t pair = imgAttributeOf(context, p.file, name)) header.push_back({name, pair});
    }
  }
  if (int code = Ipi006(context, p.destination, header.data(), static_cast<int>(header.size()))) return code;
  // The ColorMap's high bytes into the lookup table.
  const auto lut = reinterpret_cast<ImgObject>(imgAttributeOf(context, p.destination, "lut"));
  // A destination without a lookup table is no error; the colour map is then simply not kept.
  if (!lut || !imgObjectIs(context, lut, IPI_LOOKUP_TABLE)) return IPI_NO_ERROR;
  const std::uint32_t c = p.colorMap.present ? p.colorMap.count : 0;
  // The table size follows from the bit depth, not from the map's length: a 4-bit page gets 16
  // entries even if the map is longer or shorter. Fewer than three values cannot supply all three
  // bands and count as no map.
  const std::int64_t entries = c < 3              ? 0
                               : p.precision == 1 ? 2
                               : p.precision == 4 ? 16
                               : p.precision == 8 ? 256
                                                  : c / 3;
  // The dimension is kept at 1 or more, so a page without a usable map still leaves a table of
  // valid size.
  const ImgAttr table[] = {{"bitOrder", IPI_MSB_FIRST},
                           {"dataType", IPI_NONNEGATIVE},
                           {"xDimension", static_cast<std::intptr_t>(std::max<std::int64_t>(entries, 1))},
                           {"bDimension", 3}};
  if (int code = Ipi006(context, lut, table, 4)) return code;
  if (entries == 0) return IPI_NO_ERROR;
  if (!withinData(p, 2 * static_cast<std::int64_t>(c))) return imgFail(context, IPI_SYSTEM_ERROR);
  std::vector<std::uint8_t> values(2 * static_cast<std::size_t>(c)), planes(3 * static_cast<std::size_t>(entries));
  // The map has at least three SHORTs here, 6 bytes, so raw is an offset.
  if (!readAt(p, get32(p.little, p.colorMap.raw), values.data(), 2 * static_cast<std::int64_t>(c)))
    return Ipi003b(context);
  // The map stores all reds, then all greens, then all blues, per values each. With 48 values for
  // an 8-bit page, per is 16 and entries is 256: the first 16 entries of each band are filled and
  // the rest stay 0.
  const std::int64_t per = c / 3, shown = std::min<std::int64_t>(per, entries);
  for (int band = 0; band < 3; ++band) {
    for (std::int64_t i = 0; i < shown; ++i) {
      // Source bands are per values apart and destination bands entries values apart. A 16-bit
      // intensity is cut to its high byte, so 0x80FF becomes 0x80.
      planes[band * entries + i] = static_cast<std::uint8_t>(get16(p.little, &values[2 * (band * per + i)]) >> 8);
    }
  }
  // Opened after the table's attributes are set, so that the accessor sees the new dimensions.
  ImgAccessor* writer = imgOpenAccessor(context, lut, "w", 1, nullptr, 0);
  if (!writer) return Ipi003b(context);
  const bool written =
      imgWriteBytes(context, writer->dataView, 0, planes.data(), static_cast<std::int64_t>(planes.size())) ==
      static_cast<std::int64_t>(planes.size());
  // Closed before the result is examined, so a failed write does not leave the accessor open.
  imgCloseAccessor(context, writer);
  return written ? IPI_NO_ERROR : Ipi003b(context);
}

// ---- strips ----------------------------------------------------------------------------

struct Strips {
  // What the copying functions share for one page. The row buffer is allocated and freed by
  // imgTiffTransferStrips and holds exactly rowBytes bytes; each readRow overwrites it.
  TiffPage& p;
  ImgAccessor* file;
  ImgAccessor* destination;
  std::int64_t rowBytes;  // c
  std::uint8_t* row;
};

// Coded strips back to back from offset 0; one strip: the destination's size.
int copyCoded(const Strips& s) {
  TiffPage& p = s.p;
  std::int64_t written = 0;
  const std::size_t strips = p.stripOffsets.size();
  for (std::size_t i = 0; i < strips; ++i) {
    const std::int64_t offset = p.stripOffsets[i];
    // A single strip uses the destination's "size", so when only data is imported the value comes
    // from the caller rather than from the file's byte count.
    const std::int64_t count = strips == 1 ? imgAttributeOf(p.context, p.destination, "size") : p.stripCounts[i];
    // Offsets and counts must fit in a signed 32-bit value. The size attribute is signed, so a
    // negative one is refused too.
    if (offset > INT32_MAX || count > INT32_MAX || count < 0) return syntax(p.context);
    for (std::int64_t done = 0; done < count;) {
      // The row buffer doubles as the copy buffer: with rowBytes 80, a strip of 200 bytes moves as
      // 80, 80 and 40. The width is at least 1, so a step is never 0 and the loop ends.
      const std::int64_t step = std::min(s.rowBytes, count - done);
      if (imgReadBytes(p.context, s.file->dataView, offset + done, s.row, step) != step ||
          imgWriteBytes(p.context, s.destination->dataView, written + done, s.row, step) != step) {
        return Ipi003b(p.context);
      }
      done += step;
    }
    // The next strip starts right behind this one, so gaps between strips in the file disappear.
    written += count;
  }
  if (strips == 1) return IPI_NO_ERROR;
  // The joined strips have a new total length, so the size and dimensions are set again from what
  // was written. A single strip was copied at its given size and needs no update.
  const ImgAttr coded[] = {{"size", static_cast<std::intptr_t>(written)},
                           {"xDimension", static_cast<std::intptr_t>(p.xDimension)},
                           {"yDimension", static_cast<std::intptr_t>(p.length)},
                           {"bDimension", p.planes}};
  return Ipi006(p.context, p.destination, coded, 4);
}

// Expands 5 bits to 8 by filling the low bits with ones, so that full intensity stays full: 31
// becomes 255, 1 becomes 15, and 0 stays 0.
std::uint8_t widen5(std::uint32_t v) { return v == 0 ? 0 : static_cast<std::uint8_t>((v << 3) | 7); }

// Mirrors four bits, so 0011 becomes 1100.
std::uint8_t reverseNibble(std::uint32_t v) {
  return static_cast<std::uint8_t>((v & 1) << 3 | (v & 2) << 1 | (v & 4) >> 1 | (v & 8) >> 3);
}

// The ways a file row can be turned into a destination line, one chosen per page by chooseCase and
// carried out by putSamples.
enum class Case { Cmyk, Rgb, Rgb16, Grey16, Nibbles, NibblesReversed, Bytes, Bits, BitByBit };

// Source row r of the page lies in strip r / rowsPerStrip.
bool readRow(const Strips& s, std::int64_t r) {
  TiffPage& p = s.p;
  // With 32 rows per strip, row 70 is row 6 of strip 2, so it is read from that strip's offset
  // plus 6 * rowBytes.
  const std::size_t strip = static_cast<std::size_t>(r / p.rowsPerStrip);
  // The index is checked because a row can come from the destination's settings as well as the
  // file; the comparison with 0 turns the recorded error into false.
  if (strip >= p.stripOffsets.size()) return imgFail(p.context, IPI_SYNTAX_ERROR) == 0;
  const std::int64_t offset = p.stripOffsets[strip] + (r % p.rowsPerStrip) * s.rowBytes;
  return imgReadBytes(p.context, s.file->dataView, offset, s.row, s.rowBytes) == s.rowBytes;
}

// The high bytes of n 16-bit samples in the file's byte order.
void highBytes(const TiffPage& p, const std::uint8_t* row, std::int64_t n, std::uint8_t* line) {
  for (std::int64_t i = 0; i < n; ++i) line[i] = static_cast<std::uint8_t>(get16(p.little, row + 2 * i) >> 8);
}

// Extracts one band from the row buffer into line without changing the buffer, so convertRows can
// read a row once and call this for each band in turn. The n samples must lie within the buffer,
// which convertRows checks beforehand.
void putSamples(const Strips& s, Case c, int band, std::int64_t n, std::int64_t lineOffset, std::uint8_t* line) {
  const std::uint8_t* row = s.row;
  switch (c) {
    case Case::Cmyk:
      imgTakeBand(row + band, 4, line, n);
      break;
    case Case::Rgb:
      imgTakeBand(row + band, 3, line, n);
      break;
    case Case::Rgb16: {
      const int shift = band == 0 ? 5 : band == 1 ? 10 : 0;
      for (std::int64_t i = 0; i < n; ++i) line[i] = widen5((imgGetLe16(row + 2 * i) >> shift) & 31);
      break;
    }
    case Case::Grey16:
      highBytes(s.p, row, n, line);
      break;
    case Case::Nibbles:
      // Two pixels per byte, the left one in the high half: 0x3A gives 3, then 10.
      for (std::int64_t i = 0; i < n; ++i) line[i] = i % 2 == 0 ? row[i / 2] >> 4 : row[i / 2] & 0x0F;
      break;
    case Case::NibblesReversed:
      // With the bit order reversed, the left pixel is in the low half and mirrored. The byte 0x2C
      // gives C mirrored, 3, and then 2 mirrored, 4.
      for (std::int64_t i = 0; i < n; ++i) line[i] = reverseNibble(i % 2 == 0 ? row[i / 2] & 0x0F : row[i / 2] >> 4);
      break;
    case Case::Bytes:
      std::memcpy(line, row, static_cast<std::size_t>(n));
      break;
    case Case::Bits:
      // Whole bytes can be copied because chooseCase picks this case only if the bit orders agree
      // and both n and the line length are multiples of 8.
      std::memcpy(line, row, static_cast<std::size_t>(n / 8));
      break;
    case Case::BitByBit: {
      const ImgAccessor* d = s.destination;
      const std::uint8_t* sourceMasks = s.file->setMasks;
      // Destination lines are not padded to bytes, so a line may begin inside one: with an
      // xDimension of 13, row 1 starts at element 13, bit 5 of its byte.
      const std::int64_t start = lineOffset % 8;
      for (std::int64_t i = 0; i < n; ++i) {
        const std::int64_t bit = start + i;
        // Each bit is cleared before it may be set, so the neighbouring lines that share the first
        // or last byte keep their pixels. The source and destination masks are separate because
        // their bit orders can differ.
        line[bit / 8] &= d->clearMasks[bit % 8];
        if (row[i / 8] & sourceMasks[i % 8]) line[bit / 8] |= d->setMasks[bit % 8];
      }
      break;
    }
  }
}

// Picks the conversion from the page's layout and the destination's class. The order of the tests
// matters: four-plane pages are tried before RGB, which would also match a colour image, and the
// 16-bit colour test precedes the grey one.
Case chooseCase(const Strips& s, std::int64_t n) {
  const TiffPage& p = s.p;
  const ImgAccessor* d = s.destination;
  const bool colourClass = imgObjectIs(p.context, p.destination, IPI_COLOUR_IMAGE);
  const bool generic = imgObjectIs(p.context, p.destination, IPI_GENERIC_IMAGE);
  const bool bytes = p.dataType == IPI_NONNEGATIVE;
  if (p.planes >= 4 && d->bDimension >= 4 && (colourClass || generic) && bytes && p.precision == 8 &&
      p.photometric == 5) {
    return Case::Cmyk;
  }
  // A generic destination counts as colour only if both it and the page have at least three
  // planes; otherwise a single plane is written.
  const bool colour = colourClass || (generic && p.planes >= 3 && d->bDimension >= 3);
  if (colour && bytes && p.precision == 8) return Case::Rgb;
  if (colour && bytes && p.precision == 16) return Case::Rgb16;
  if (p.precision == 16) return Case::Grey16;
  if (p.precision == 4) return p.fillOrder == IPI_LSB_FIRST ? Case::NibblesReversed : Case::Nibbles;
  if (bytes) return Case::Bytes;
  return p.fillOrder == d->bitOrder && d->xDimension % 8 == 0 && n % 8 == 0 ? Case::Bits : Case::BitByBit;
}

int convertRows(const Strips& s) {
  TiffPage& p = s.p;
  const ImgAccessor* d = s.destination;
  // Page and destination may differ in size after a data-only import, so the common part is
  // converted and anything beyond it in the destination is left untouched.
  const std::int64_t n = std::min<std::int64_t>(d->xDimension, p.xDimension);
  const std::int64_t rows = std::min<std::int64_t>(d->yDimension, p.length);
  const Case c = chooseCase(s, n);
  const int bands = c == Case::Cmyk ? 4 : (c == Case::Rgb || c == Case::Rgb16) ? 3 : 1;
  // Bands are stored as whole planes one after another. For 640 by 480, band 1 of row 2 starts at
  // 307200 + 1280 = 308480.
  const std::int64_t planeElements =
      static_cast<std::int64_t>(d->xDimension) * d->yDimension * d->zDimension * d->tDimension;
  // Bytes per pixel that the chosen case reads from the row buffer.
  const std::int64_t widest = c == Case::Cmyk                           ? 4
                              : c == Case::Rgb                          ? 3
                              : (c == Case::Rgb16 || c == Case::Grey16) ? 2
                                                                        : 1;
  // Keeps putSamples from reading past the row buffer. Bilevel and 4-bit rows are exempt because
  // several of their pixels share a byte, and the multiplication would not describe them.
  if (p.precision != 1 && p.precision != 4 && n * widest > s.rowBytes) return imgFail(p.context, IPI_SYNTAX_ERROR);
  for (std::int64_t r = 0; r < rows; ++r) {
    if (!readRow(s, r)) return Ipi003b(p.context);
    // Planes the destination does not have are skipped rather than written past its end.
    for (int band = 0; band < std::min(bands, d->bDimension); ++band) {
      const std::int64_t offset = band * planeElements + r * d->xDimension;
      std::uint8_t* line = imgLineForWrite(p.context, d->dataView, offset);
      if (!line) return Ipi003b(p.context);
      putSamples(s, c, band, n, offset, line);
      // Paired with imgLineForWrite for the same offset; the line must be committed before the
      // next one is requested.
      if (!imgCommitLine(p.context, d->dataView, offset)) return Ipi003b(p.context);
    }
  }
  // putSamples has already mirrored the samples, so the order copied from the file's header no
  // longer describes them and is corrected here.
  if (c == Case::NibblesReversed) return Ipi006a(p.context, p.destination, "bitOrder", IPI_MSB_FIRST);
  return IPI_NO_ERROR;
}

// The pixel-interleaved, bottom-up form ("pixelInterpretation" 225): each
// file row goes whole to destination row last - r, colour pixels as blue,
// green, red, 16-bit pixels expanded, 4-bit rows packed (FillOrder 2 with
// each byte's bits reversed), 8-bit and bilevel rows copied.
int convertInterleaved(const Strips& s) {
  TiffPage& p = s.p;
  const ImgAccessor* d = s.destination;
  const bool colour = p.planes >= 3 && (p.precision == 8 || p.precision == 16);
  if (p.planes >= 4 && p.photometric == 5) return imgFail(p.context, IPI_NON_PERMISSIBLE_OPTION);
  // The stored width, not xDimension, which may have been rounded up.
  const std::int64_t w = p.width;
  // Bytes in one output row. A width of 5 gives 15 for colour, 3 for 4-bit, 1 for bilevel and 5
  // for 8-bit or 16-bit grey, which is reduced to one byte a pixel.
  const std::int64_t interleaved = colour ? 3 * w : p.precision == 4 ? (w + 1) / 2 : p.precision == 1 ? (w + 7) / 8 : w;
  // The destination's row in bytes, rounded up: 100 elements of 24 bits give 300.
  const std::int64_t destinationRow = (static_cast<std::int64_t>(d->xDimension) * d->precision + 7) / 8;
  const std::int64_t read = !colour && p.precision == 16 ? 2 * w : interleaved;
  if (interleaved > destinationRow || read > s.rowBytes) return imgFail(p.context, IPI_OUT_OF_RANGE);
  const std::int64_t rows = std::min<std::int64_t>(d->yDimension, p.length);
  const std::uint8_t* reversed = imgFaxReversedBytes();
  for (std::int64_t r = 0; r < rows; ++r) {
    if (!readRow(s, r)) return Ipi003b(p.context);
    // Counted from the destination's height, so with 10 destination rows and a page of 8, file row
    // 0 goes to row 9, row 7 goes to row 2, and rows 0 and 1 are not written.
    const std::int64_t offset = (d->yDimension - 1 - r) * d->xDimension;
    std::uint8_t* line = imgLineForWrite(p.context, d->dataView, offset);
    if (!line) return Ipi003b(p.context);
    const std::uint8_t* row = s.row;
    if (colour && p.precision == 8) {
      for (std::int64_t i = 0; i < w; ++i) {
        line[3 * i] = row[3 * i + 2];
        line[3 * i + 1] = row[3 * i + 1];
        line[3 * i + 2] = row[3 * i];
      }
    } else if (colour) {
      for (std::int64_t i = 0; i < w; ++i) {
        const std::uint32_t v = imgGetLe16(row + 2 * i);
        line[3 * i] = widen5(v & 31);
        line[3 * i + 1] = widen5((v >> 10) & 31);
        line[3 * i + 2] = widen5((v >> 5) & 31);
      }
    } else if (p.precision == 16) {
      highBytes(p, row, w, line);
    } else if (p.precision == 4 && p.fillOrder == IPI_LSB_FIRST) {
      // Mirroring a whole byte swaps its two halves and reverses each, which is both changes a
      // reversed 4-bit row needs: 0x2C becomes 0x34.
      for (std::int64_t i = 0; i < interleaved; ++i) line[i] = reversed[row[i]];
    } else {
      std::memcpy(line, row, static_cast<std::size_t>(interleaved));
    }
    if (!imgCommitLine(p.context, d->dataView, offset)) return Ipi003b(p.context);
  }
  return IPI_NO_ERROR;
}

// The length of one uncompressed file row in bytes, also used as the size of the row buffer. Rows
// end on a byte boundary, so 13 bilevel pixels take 2 bytes and 5 pixels of 4 bits take 3.
std::int64_t rowBytesOf(const TiffPage& p, ImgContext context, const ImgAccessor* d) {
  const bool colourClass = imgObjectIs(context, p.destination, IPI_COLOUR_IMAGE);
  const bool generic = imgObjectIs(context, p.destination, IPI_GENERIC_IMAGE);
  const std::int64_t w = p.width;
  if (p.precision == 8 && p.planes >= 3 && (colourClass || (generic && p.planes >= 3))) {
    // Samples of a pixel lie side by side, so a row holds three bytes per pixel, or four for
    // photometric value 5 with four planes.
    return p.planes > 3 && p.photometric == 5 ? 4 * w : 3 * w;
  }
  (void)d;
  switch (p.precision) {
    case 1:
      return (w + 7) / 8;
    case 4:
      return (w + 1) / 2;
    case 16:
      return 2 * w;
    default:
      return w;
  }
}

// Moves the pixel data, choosing between a plain copy of coded strips, the interleaved bottom-up
// form and separate planes. It opens its own accessors, and imgTiffApplyTags must have run before
// it.
int imgTiffTransferStrips(TiffPage& p) {
  ImgContext context = p.context;
  // Matters mainly when only data is imported, where the destination's type was not just copied
  // from the page.
  if (imgAttributeOf(context, p.destination, "dataType") != p.dataType) return imgFail(context, IPI_MISMATCH_DATA_TYPE);
  const std::intptr_t destinationCoding = imgAttributeOf(context, p.destination, "compression");
  const bool coded = p.coding != IPI_COMPRESSION_NONE && destinationCoding != IPI_COMPRESSION_NONE;
  // With one side coded and the other not, no strip is moved and the call still returns success,
  // so a caller cannot take success alone as proof that pixels were written.
  if (!coded && (p.coding != IPI_COMPRESSION_NONE || destinationCoding != IPI_COMPRESSION_NONE)) return IPI_NO_ERROR;
  const bool interleaved = !coded && imgAttributeOf(context, p.destination, "pixelInterpretation") == kBottomUp;
  ImgAccessor* file = imgOpenAccessor(context, p.file, "r", 1, nullptr, 0);
  // Opened only if the source could be opened, so that the first error is the one reported.
  ImgAccessor* writer = file ? imgOpenAccessor(context, p.destination, "w", 1, nullptr, 0) : nullptr;
  int code = writer ? IPI_NO_ERROR : Ipi003b(context);
  std::uint8_t* row = nullptr;
  if (code == IPI_NO_ERROR) {
    const std::int64_t length = imgSourceLength(context, p.file, file->dataView);
    const std::int64_t c = rowBytesOf(p, context, writer);
    // A row longer than the data cannot be read: refused before its buffer is made.
    if (c > IPI_MAX_DATA_BYTES || (length >= 0 && c > length)) code = imgFail(context, IPI_SYSTEM_ERROR);
    // convertRows writes one byte per sample for this data type, so the destination's elements
    // must be 8 bits wide. The coded and bottom-up paths write bytes in their own layout and are
    // exempt.
    if (code == IPI_NO_ERROR && !coded && !interleaved && p.dataType == IPI_NONNEGATIVE &&
        writer->dataView->elementBits != 8) {
      code = imgFail(context, IPI_MISMATCH_DATA_TYPE);
    }
    row = code == IPI_NO_ERROR ? static_cast<std::uint8_t*>(imgAlloc(context, static_cast<std::size_t>(c))) : nullptr;
    if (code == IPI_NO_ERROR && !row) code = Ipi003b(context);
    if (code == IPI_NO_ERROR) {
      const Strips s{p, file, writer, c, row};
      code = coded ? copyCoded(s) : interleaved ? convertInterleaved(s) : convertRows(s);
    }
  }
  // Success and failure both end here, so row, writer and file may be null when an earlier step
  // failed.
  imgFree(context, row);
  imgCloseAccessor(context, writer);
  imgCloseAccessor(context, file);
  return code;
}

// ---- pages -----------------------------------------------------------------------------

bool readHeader(ImgContext context, ImgStorage* view, bool* little, std::uint32_t* first) {
  // Checks the 8-byte file header: "II" for little-endian or "MM" for big-endian, the number 42 in
  // that order, then the offset of the first directory. The outputs are complete only when true is
  // returned.
  std::uint8_t h[8];
  if (imgReadBytes(context, view, 0, h, 8) != 8) return false;
  if (!((h[0] == 'I' && h[1] == 'I') || (h[0] == 'M' && h[1] == 'M'))) return imgFail(context, IPI_SYNTAX_ERROR) == 0;
  *little = h[0] == 'I';
  // The number is decoded with the order just found, so it also confirms the two letters.
  if (get16(*little, h + 2) != 42) return imgFail(context, IPI_SYNTAX_ERROR) == 0;
  *first = get32(*little, h + 4);
  return true;
}

int imgReadTiffPage(ImgContext context, ImgObject file, ImgObject destination, std::int32_t mode,
                    std::int64_t directory) {
  // Reads one page in a fixed order: parse the directory, check and apply the tags, copy the
  // header, then move the strips. Each step runs only if the ones before it succeeded, and mode
  // can leave out the header or the data.
  TiffPage p;
  p.context = context;
  p.file = file;
  p.destination = destination;
  ImgAccessor* reader = imgOpenAccessor(context, file, "r", 1, nullptr, 0);
  if (!reader) return Ipi003b(context);
  p.view = reader->dataView;
  p.sourceBytes = imgSourceLength(context, file, p.view);
  std::uint32_t first = 0;
  // The header is read again for the byte order; the first directory's offset goes unused here, as
  // the caller says which directory to read.
  int code = readHeader(context, p.view, &p.little, &first) ? IPI_NO_ERROR : Ipi003b(context);
  if (code == IPI_NO_ERROR) code = imgTiffParseDirectory(p, directory);
  if (code == IPI_NO_ERROR) code = imgTiffApplyTags(p);
  // The destination is marked as not initialised while its header and pixels change. The mark is
  // set back to 1 at the end, on failure as well.
  if (code == IPI_NO_ERROR) code = Ipi006a(context, destination, "inited", 0);
  if (code == IPI_NO_ERROR && mode != IPI_IMPORT_DATA) code = imgTiffCopyHeader(p);
  // Released before the transfer opens its own accessors on the same file; parsing is finished by
  // then and nothing later needs the view.
  imgCloseAccessor(context, reader);
  p.view = nullptr;
  if (code == IPI_NO_ERROR && mode != IPI_IMPORT_HEADER) code = imgTiffTransferStrips(p);
  Ipi006a(context, destination, "inited", 1);
  return code;
}

// The next directory's offset after the one at offset.
bool nextDirectory(ImgContext context, ImgStorage* view, bool little, std::int64_t offset, std::uint32_t* next) {
  // The link follows the last entry: a directory at offset 8 with 10 entries has it at 8 + 2 + 120
  // = 130. An offset of 0 there marks the last page.
  std::uint8_t b[4];
  if (imgReadBytes(context, view, offset, b, 2) != 2) return false;
  const std::int64_t entries = get16(little, b);
  if (imgReadBytes(context, view, offset + 2 + 12 * entries, b, 4) != 4) return false;
  *next = get32(little, b);
  return true;
}

// Pages xMatchPoint on of the file into the members of composite, at most
// its xDimension of them; the composite is cut to the pages read.
int readPages(ImgContext context, ImgObject file, ImgObject composite, std::int32_t mode, ImgStorage* view, bool little,
              std::uint32_t first) {
  const std::intptr_t skip = imgAttributeOf(context, composite, "xMatchPoint");
  const std::intptr_t most = imgAttributeOf(context, composite, "xDimension");
  // An offset of 0 in the header means a file without pages.
  if (skip < 0 || first == 0) return imgFail(context, IPI_NON_PERMISSIBLE_OPTION);
  // Offsets of all directories visited, the skipped ones included, since a link back to any of
  // them would make the walk endless.
  std::vector<std::uint32_t> seen{first};
  std::uint32_t offset = first;
  auto follow = [&](std::uint32_t* next) -> int {
    if (!nextDirectory(context, view, little, offset, next)) return Ipi003b(context);
    if (*next != 0 && std::find(seen.begin(), seen.end(), *next) != seen.end()) return syntax(context);  // a loop
    seen.push_back(*next);
    return IPI_NO_ERROR;
  };
  for (std::intptr_t i = 0; i < skip; ++i) {
    std::uint32_t next = 0;
    if (int code = follow(&next)) return code;
    // The chain ended before the wanted first page, which is an error, unlike running out of pages
    // later on.
    if (next == 0) return imgFail(context, IPI_NON_PERMISSIBLE_OPTION);
    offset = next;
  }
  std::vector<ImgObject> pages;
  // Stops at the requested number, at the first index for which no member is obtained, or at the
  // end of the chain, whichever comes first.
  for (std::intptr_t j = 0; j < most; ++j) {
    const ImgObject member = Ipi010(context, composite, static_cast<std::int32_t>(j));
    if (!member) break;
    if (int code = Ipi006a(context, member, "fileFormat", IPI_FILE_TIFF)) return code;
    if (int code = imgReadTiffPage(context, file, member, mode, offset)) return code;
    pages.push_back(member);
    std::uint32_t next = 0;
    // Also done after the last page wanted, so an unreadable or looping link behind it still fails
    // the call.
    if (int code = follow(&next)) return code;
    if (next == 0) break;
    offset = next;
  }
  // A data-only import leaves the composite's structure as the caller set it.
  if (pages.empty() || mode == IPI_IMPORT_DATA) return IPI_NO_ERROR;
  // The size is set first; then each page read is handed to the composite again at its own index.
  if (int code = Ipi006a(context, composite, "xDimension", static_cast<std::intptr_t>(pages.size()))) return code;
  for (std::size_t j = 0; j < pages.size(); ++j) {
    if (int code = Ipi011(context, pages[j], composite, static_cast<std::int32_t>(j))) return code;
  }
  return IPI_NO_ERROR;
}

}  // namespace

// Entry point of the reader: a composite destination receives a series of pages, any other object
// just the first one. The source is marked as initialised at the end even if reading failed,
// except when it could not be opened at all.
int imgReadTiff(ImgContext context, ImgObject source, ImgObject destination, std::int32_t mode) {
  ImgAccessor* reader = imgOpenAccessor(context, source, "r", 1, nullptr, 0);
  if (!reader) return Ipi003b(context);
  bool little = true;
  std::uint32_t first = 0;
  int code = readHeader(context, reader->dataView, &little, &first) ? IPI_NO_ERROR : Ipi003b(context);
  if (code == IPI_NO_ERROR && imgObjectIs(context, destination, IPI_COMPOSITE_ID_ARRAY)) {
    code = readPages(context, source, destination, mode, reader->dataView, little, first);
  } else if (code == IPI_NO_ERROR) {
    code = imgReadTiffPage(context, source, destination, mode, first);
  }
  imgCloseAccessor(context, reader);
  Ipi006a(context, source, "inited", 1);
  return code;
}
