// The TIFF writer (format 207): the header and, for each image, a
// directory built at fixed places after its offset D (entries at D + 2, the
// value areas at D + 392 ... D + 496, the data at D + 504, or the ColorMap
// at D + 504 and the data at D + 2040 for palette images); one image per
// member of a composite array gives a multi-page file. The data itself goes
// out through the TIFF image data writer.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

#include "writers/writers.h"

namespace {

// The first directory follows the 8-byte header directly, and the header's offset field holds this
// same number.
constexpr std::int64_t kFirstDirectory = 8;
// Places relative to the directory's offset. The entries must end before 392: 2 bytes of count, 12
// per entry and 4 for the next pointer leave room for 32 entries. The palette data starts at 2040
// because the largest ColorMap, for 8 bits, takes 3 * 256 * 2 = 1536 bytes after 504.
constexpr std::int64_t kStripOffsetsArea = 392, kStripCountsArea = 412, kBitsArea = 432, kMinimaArea = 444,
                       kMaximaArea = 456, kXResolutionArea = 488, kYResolutionArea = 496, kDataArea = 504,
                       kPaletteDataArea = 2040;
// Five 4-byte values fill the 20 bytes from 392 to 412, and five more those from 412 to 432. A
// larger number would make the strip offsets run into the counts.
constexpr int kMostPlanes = 5;  // the strip arrays' room between 392 and 432

// Group values.
constexpr std::int32_t kInch = 106, kCentimetre = 23;
constexpr std::int32_t kChunky = 248, kSeparate = 249;
constexpr std::int32_t kSubfileReduced = 253, kSubfilePage = 254, kSubfileFull = 252;
constexpr std::int32_t kPhotometricLab = 24, kPhotometricCmyk = 33, kPhotometricRgb = 121, kPhotometricYcc = 219,
                       kPhotometricPalette = 157, kPhotometricWhiteIsZero = 222, kPhotometricBlackIsZero = 17;
constexpr std::int32_t kSampling2x1 = 239, kSampling2x2 = 240;

enum : std::uint16_t { kShort = 3, kLong = 4, kRational = 5 };

// The file's byte order for the fields of the header and the directory.
struct Fields {
  // The same flag picks the header's MM or II mark, so the fields and the mark can't disagree.
  bool bigEndian;
  void u16(std::uint8_t* p, std::uint32_t v) const { bigEndian ? imgStoreU16Be(p, v) : imgPutLe16(p, v); }
  void u32(std::uint8_t* p, std::uint32_t v) const { bigEndian ? imgStoreU32Be(p, v) : imgPutLe32(p, v); }
};

// One directory entry; a single SHORT value stands in the first two bytes of its field.
struct Entry {
  std::uint16_t tag, type;
  // The value is either the data itself or, when that is too long for four bytes, the file offset
  // of the area holding it. putEntry lays it out by type and count alone.
  std::uint32_t count, value;
};

// Filled step by step in imgWriteTiffImage: the photometric choice sets the samples and the
// palette flag, these fix the data offset, planStrips adds the sizes, and buildEntries needs them
// all.
struct TiffPlan {
  int samples = 1;
  std::uint32_t photometric = 1;
  std::uint32_t compression = 1;
  bool palette = false;
  bool separate = false;  // one strip per plane, 3 planes or more
  std::int64_t dataOffset = 0;
  std::int64_t planeBytes[kMostPlanes] = {};
  std::int64_t dataBytes = 0;  // with each plane rounded up to 4 when separate
  std::vector<Entry> entries;
};

// The group points into the destination's own format block, so values stored through it stay with
// the object and are seen by the data writer. The lookup table is null when there is none to use.
struct TiffImage {
  ImgContext context;
  ImgObjectRecord* source;
  ImgObjectRecord* destination;
  ImgTiffInfo* group;
  ImgObjectRecord* lut;
  std::int64_t directory;
  Fields fields;
};

int refuse(ImgContext context) { return imgFail(context, IPI_NON_PERMISSIBLE_OPTION); }

// Generic images count as colour only with at least three bands on both sides; for colour images
// the class alone decides.
bool colourPair(const TiffImage& t) {
  const ImgClass s = t.source->objectClass, d = t.destination->objectClass;
  if (s != d) return false;
  return s == imgClass(IPI_COLOUR_IMAGE) ||
         (s == imgClass(IPI_GENERIC_IMAGE) && t.source->attributes.bDimension > 2 &&
          t.destination->attributes.bDimension > 2);
}

// Sets the photometric value for colour data and, for CMYK, raises the sample count from 3 to 4.
// The reference to the group's field lets a default chosen here be stored back.
int colourPhotometric(TiffImage& t, TiffPlan* plan) {
  std::int32_t& p = t.group->photometricInterpretation;
  const bool fourBands = t.source->attributes.bDimension >= 4 && t.destination->attributes.bDimension >= 4;
  std::int32_t chosen = p;
  if (p > kPhotometricYcc) {
    plan->photometric = 2;
    return IPI_NO_ERROR;
  }
  if (p == 0) {
    const std::int32_t space = t.destination->attributes.colourSpace;
    // An unset group value follows the destination's colour space if that is Lab, CMYK or YCC;
    // every other space is written as RGB.
    chosen = space == kPhotometricLab || space == kPhotometricCmyk || space == kPhotometricYcc ? space : kPhotometricRgb;
  }
  switch (chosen) {
    case kPhotometricLab:
      plan->photometric = 8;
      break;
    case kPhotometricCmyk:
      // The CMYK rows take bands 0 to 3, so both images must have them.
      if (!fourBands) return refuse(t.context);
      plan->photometric = 5;
      plan->samples = 4;
      break;
    case kPhotometricYcc:
      plan->photometric = 6;
      break;
    default:
      plan->photometric = 2;
      break;
  }
  // The data writer decides on CMYK rows from the group, not from the plan. Without this store, a
  // CMYK default would give a directory with 4 samples and data with 3.
  if (p == 0) p = chosen;
  return IPI_NO_ERROR;
}

bool faxCoded(std::int32_t compression) {
  return compression == IPI_COMPRESSION_T4_1D || compression == IPI_COMPRESSION_T4_2D ||
         compression == IPI_COMPRESSION_T6 || compression == IPI_COMPRESSION_MODIFIED_HUFFMAN;
}

// Handles everything that isn't 8-bit colour, with one sample per pixel. An unset group value is
// replaced by the one chosen; a set value is kept even where the directory says something else.
int greyPhotometric(TiffImage& t, TiffPlan* plan) {
  const ImgAttributes& d = t.destination->attributes;
  if (d.dataPrecision != 1 && d.dataPrecision != 4 && d.dataPrecision != 8 && d.dataPrecision != 16) {
    return refuse(t.context);
  }
  std::int32_t& p = t.group->photometricInterpretation;
  if (p == 0) {
    // Fax coding is tested before the lookup table, so a fax-coded image gets white-is-zero even
    // if it has a palette.
    if (faxCoded(d.compression)) {
      plan->photometric = 0;
      p = kPhotometricWhiteIsZero;
    } else if (t.lut) {
      plan->photometric = 3;
      p = kPhotometricPalette;
    } else {
      plan->photometric = 1;
      p = kPhotometricBlackIsZero;
    }
  } else {
    // A palette value without a lookup table falls back to 1, black-is-zero, as there would be
    // nothing to fill the ColorMap from.
    plan->photometric = p == kPhotometricPalette && t.lut ? 3 : p == kPhotometricWhiteIsZero ? 0 : 1;
  }
  plan->palette = plan->photometric == 3;
  // A ColorMap of 3 x 2^16 values would not fit before the data at D + 2040.
  if (plan->palette && d.dataPrecision == 16) return refuse(t.context);
  return IPI_NO_ERROR;
}

// Gives the number for the Compression tag, which buildEntries also uses to decide on the tags
// that depend on the coding.
int compressionOf(const TiffImage& t, std::uint32_t* value) {
  switch (t.destination->attributes.compression) {
    case IPI_COMPRESSION_NONE:
      *value = 1;
      return IPI_NO_ERROR;
    case IPI_COMPRESSION_MODIFIED_HUFFMAN:
      *value = 2;
      return IPI_NO_ERROR;
    // Both T4 kinds share the number 3; the two-dimensional one is told apart by bit 0 of tag 292
    // in buildEntries.
    case IPI_COMPRESSION_T4_1D:
    case IPI_COMPRESSION_T4_2D:
      *value = 3;
      return IPI_NO_ERROR;
    case IPI_COMPRESSION_T6:
      *value = 4;
      return IPI_NO_ERROR;
    case IPI_COMPRESSION_LZW:  // only the coded data of a TIFF file passes through
      *value = 5;
      return t.source->attributes.fileFormat == IPI_FILE_TIFF ? IPI_NO_ERROR : refuse(t.context);
    case IPI_COMPRESSION_PACKBITS:
      *value = 32773;
      return IPI_NO_ERROR;
    default:  // the DCT coder's tables have no place in a TIFF object's group
      return refuse(t.context);
  }
}

// The byte count of one plane of plain data, by precision.
std::int64_t planeBytesOf(const ImgAttributes& a, int samples, bool colour) {
  // Rows are rounded up to whole bytes before being multiplied by the height: with x = 10 a row
  // takes 2 bytes at 1 bit, 5 at 4 bits and 20 at 16 bits. The 64-bit copies keep the products
  // from overflowing 32 bits.
  const std::int64_t x = a.xDimension, y = a.yDimension;
  if (colour) return x * y * samples;
  switch (a.dataPrecision) {
    case 1:
      return (x + 7) / 8 * y;
    case 4:
      return (x + 1) / 2 * y;
    case 8:
      return x * y;
    default:
      return 2 * x * y;
  }
}

int tableValue(ImgContext context, std::int32_t value, const std::int32_t (&table)[][2], std::size_t n,
               std::uint32_t* out) {
  // A value absent from the table is refused rather than written as a default. The tables of
  // buildEntries each begin with a row for 0, which gives an unset field its default.
  for (std::size_t i = 0; i < n; ++i) {
    if (table[i][0] == value) {
      *out = static_cast<std::uint32_t>(table[i][1]);
      return IPI_NO_ERROR;
    }
  }
  return refuse(context);
}

// The separate planes' strips: the byte count of each plane and the group's
// strip count, which the data writer follows.
int planStrips(TiffImage& t, TiffPlan* plan, bool colour) {
  const ImgAttributes& d = t.destination->attributes;
  const bool coded = d.compression != IPI_COMPRESSION_NONE;
  // A single-sample image stays in one strip even when the group asks for separate planes.
  plan->separate = t.group->planarConfiguration == kSeparate && plan->samples >= 3;
  if (!plan->separate) {
    // Coded data is copied unchanged, so its length comes from the source; plain data is laid out
    // afresh and measured by the destination's dimensions.
    plan->dataBytes = coded ? t.source->attributes.size : planeBytesOf(d, plan->samples, colour);
    return IPI_NO_ERROR;
  }
  // The lengths of coded planes can't be computed from the dimensions, so the group must already
  // hold a count for each plane.
  if (coded && t.group->stripsPerImage < plan->samples) return refuse(t.context);
  for (int k = 0; k < plan->samples; ++k) {
    plan->planeBytes[k] = coded ? t.group->stripByteCounts[k] : planeBytesOf(d, 1, false);
    // The total includes the padding the data writer adds after each strip, while planeBytes keeps
    // the true length for tag 279. A plane of 10 bytes counts as 12 here.
    plan->dataBytes += (plan->planeBytes[k] + 3) / 4 * 4;
  }
  if (!coded) {
    if (int code = Ipi006a(t.context, imgHandleOf(t.destination), "stripsPerImage", plan->samples)) return code;
    // The pointer is taken again after the attribute call, so that the counts go into the format
    // block the record holds now.
    t.group = &t.destination->formatInfo->tiff;
    for (int k = 0; k < plan->samples; ++k) t.group->stripByteCounts[k] = static_cast<std::int32_t>(plan->planeBytes[k]);
  }
  return IPI_NO_ERROR;
}

// Collects the entries in ascending tag order, which TIFF requires; a new tag has to be inserted
// at its place in the sequence. Values that need their own area get only its offset here, and
// buildDirectory and buildColorMap fill the areas.
int buildEntries(TiffImage& t, TiffPlan* plan, std::uint32_t* pageNumber) {
  static constexpr std::int32_t kUnits[][2] = {{0, 2}, {kInch, 2}, {kCentimetre, 3}};
  static constexpr std::int32_t kOrientations[][2] = {{0, 1}, {117, 2}, {1, 3}, {208, 4},
                                                      {213, 5}, {2, 6},   {132, 7}, {3, 8}};
  static constexpr std::int32_t kPlanar[][2] = {{0, 1}, {kChunky, 1}, {kSeparate, 2}};
  static constexpr std::int32_t kSubfiles[][2] = {{0, 0}, {kSubfileFull, 0}, {kSubfileReduced, 1}, {kSubfilePage, 2}};
  const ImgAttributes& d = t.destination->attributes;
  const ImgTiffInfo& g = *t.group;
  std::uint32_t unit = 0, orientation = 0, planar = 0, subfile = 0;
  if (int code = tableValue(t.context, g.resolutionUnit, kUnits, std::size(kUnits), &unit)) return code;
  if (int code = tableValue(t.context, g.orientation, kOrientations, std::size(kOrientations), &orientation)) {
    return code;
  }
  if (int code = tableValue(t.context, g.planarConfiguration, kPlanar, std::size(kPlanar), &planar)) return code;
  if (int code = tableValue(t.context, g.newSubfileType, kSubfiles, std::size(kSubfiles), &subfile)) return code;
  std::uint32_t predictor = 1;
  if (plan->compression == 5) {
    // With LZW, eolState selects the predictor: 1 gives predictor 2, horizontal differencing, and
    // 0 gives none. Other values are refused.
    if (d.eolState != 0 && d.eolState != 1) return refuse(t.context);
    predictor = d.eolState == 1 ? 2 : 1;
  }
  const std::uint32_t D = static_cast<std::uint32_t>(t.directory);
  // The file offset of an area of the directory block (offsets are 32 bits).
  auto area = [D](std::int64_t offset) { return static_cast<std::uint32_t>(D + offset); };
  const bool many = plan->samples > 1;
  // For bilevel data, a context with byteBoundary set has the width tag take widthByteBoundary
  // instead of the pixel width.
  const bool byteWidth = t.context->attributes.byteBoundary && d.dataPrecision == 1;
  const std::uint32_t maximum = d.dataPrecision == 1 ? 1 : d.dataPrecision == 4 ? 15 : d.dataPrecision == 8 ? 255 : 32767;
  const std::uint32_t strips = plan->separate ? static_cast<std::uint32_t>(plan->samples) : 1;
  auto& e = plan->entries;
  e.push_back({254, kLong, 1, subfile});
  e.push_back({256, kLong, 1, static_cast<std::uint32_t>(byteWidth ? d.widthByteBoundary : d.xDimension)});
  e.push_back({257, kLong, 1, static_cast<std::uint32_t>(d.yDimension)});
  // Three or four SHORT values don't fit the entry's 4-byte field, so colour images point to the
  // area; a single sample has its value in the entry. Tags 280 and 281 follow the same rule.
  e.push_back({258, kShort, static_cast<std::uint32_t>(plan->samples),
               many ? area(kBitsArea) : static_cast<std::uint32_t>(d.dataPrecision)});
  e.push_back({259, kShort, 1, plan->compression});
  e.push_back({262, kShort, 1, plan->photometric});
  e.push_back({266, kShort, 1, d.bitOrder == IPI_LSB_FIRST ? 2u : 1u});
  // With one strip the entry holds the data offset itself; with separate planes it points to the
  // array of offsets.
  e.push_back({273, kLong, strips, plan->separate ? area(kStripOffsetsArea) : static_cast<std::uint32_t>(plan->dataOffset)});
  e.push_back({274, kShort, 1, orientation});
  e.push_back({277, kShort, 1, static_cast<std::uint32_t>(plan->samples)});
  // Rows per strip equals the full height, which makes each plane, or the whole interleaved image,
  // a single strip.
  e.push_back({278, kLong, 1, static_cast<std::uint32_t>(d.yDimension)});
  e.push_back({279, kLong, strips, plan->separate ? area(kStripCountsArea) : static_cast<std::uint32_t>(plan->dataBytes)});
  e.push_back({280, kShort, static_cast<std::uint32_t>(plan->samples), many ? area(kMinimaArea) : 0});
  e.push_back({281, kShort, static_cast<std::uint32_t>(plan->samples), many ? area(kMaximaArea) : maximum});
  e.push_back({282, kRational, 1, area(kXResolutionArea)});
  e.push_back({283, kRational, 1, area(kYResolutionArea)});
  e.push_back({284, kShort, 1, planar});
  if (plan->compression == 3) {
    // Bit 0 marks two-dimensional coding and bit 2 the fill bits before each end-of-line code, so
    // T4 2-D with eolState 1 gives 5.
    const std::uint32_t options = (d.compression == IPI_COMPRESSION_T4_2D ? 1u : 0u) | (d.eolState == 1 ? 4u : 0u);
    e.push_back({292, kLong, 1, options});
  }
  if (plan->compression == 4) e.push_back({293, kLong, 1, 0});
  e.push_back({296, kShort, 1, unit});
  // Two SHORTs packed in one value, the page's index in the high half and the page count in the
  // low half; putEntry splits them.
  if (subfile == 2) e.push_back({297, kShort, 2, *pageNumber});
  if (plan->compression == 5) e.push_back({317, kShort, 1, predictor});
  // Three tables of 2^bits values: 48 for 4 bits, 768 for 8 bits.
  if (plan->palette) e.push_back({320, kShort, 3u << d.dataPrecision, area(kDataArea)});
  if (plan->photometric == 6) {
    const std::int32_t s = d.samplingFactor;
    // The horizontal factor is in the high half and the vertical one in the low half, so 2x1 goes
    // out as 2, 1. An unknown or unset factor is written as 1, 1.
    e.push_back({530, kShort, 2, s == kSampling2x1 ? 0x00020001u : s == kSampling2x2 ? 0x00020002u : 0x00010001u});
  }
  return IPI_NO_ERROR;
}

void putEntry(const Fields& f, std::uint8_t* p, const Entry& e) {
  f.u16(p, e.tag);
  f.u16(p + 2, e.type);
  f.u32(p + 4, e.count);
  if (e.type == kShort && e.count == 1) {
    // A short value must stand at the front of the field. Written as 32 bits in a big-endian file,
    // an 8 would land in the last two bytes and be read as 0.
    f.u16(p + 8, e.value);
  } else if (e.type == kShort && e.count == 2) {  // the PageNumber and YCbCrSubSampling pairs
    f.u16(p + 8, e.value >> 16);
    f.u16(p + 10, e.value & 0xFFFF);
  } else {
    f.u32(p + 8, e.value);
  }
}

// The directory and its value areas, D to D + 504, zeros between them.
void buildDirectory(const TiffImage& t, const TiffPlan& plan, std::int64_t next, std::uint8_t* area) {
  // Relies on a zeroed area: the minima at 444 are never stored because 0 is already their value.
  const Fields& f = t.fields;
  f.u16(area, static_cast<std::uint32_t>(plan.entries.size()));
  for (std::size_t i = 0; i < plan.entries.size(); ++i) putEntry(f, area + 2 + 12 * i, plan.entries[i]);
  // Points to where a further directory would start, even for the last image; endChain clears it
  // afterwards.
  f.u32(area + 2 + 12 * plan.entries.size(), static_cast<std::uint32_t>(next));
  if (plan.separate) {
    // The offsets advance by padded lengths while the counts stay exact. imgWriteTiffImage repeats
    // this walk for the data writer, and the two must agree, or the directory would point away
    // from the strips.
    std::int64_t at = plan.dataOffset;
    for (int k = 0; k < plan.samples; ++k) {
      f.u32(area + kStripOffsetsArea + 4 * k, static_cast<std::uint32_t>(at));
      f.u32(area + kStripCountsArea + 4 * k, static_cast<std::uint32_t>(plan.planeBytes[k]));
      at += (plan.planeBytes[k] + 3) / 4 * 4;
    }
  }
  if (plan.samples > 1) {
    for (int k = 0; k < plan.samples; ++k) {
      // Only 8-bit colour has more than one sample here, so the depth and maximum are the same for
      // each.
      f.u16(area + kBitsArea + 2 * k, 8);
      f.u16(area + kMaximaArea + 2 * k, 255);
    }
  }
  const std::uint32_t* x = t.group->xResolution;
  const std::uint32_t* y = t.group->yResolution;
  // Each resolution is a numerator and a denominator; without one in the group, 75/1 is written.
  f.u32(area + kXResolutionArea, x ? x[0] : 75);
  f.u32(area + kXResolutionArea + 4, x ? x[1] : 1);
  f.u32(area + kYResolutionArea, y ? y[0] : 75);
  f.u32(area + kYResolutionArea + 4, y ? y[1] : 1);
}

// Three tables of 2^bits 16-bit values: the lookup table's bands, 8-bit
// values times 257, the rest 0.
int buildColorMap(const TiffImage& t, std::uint8_t* map) {
  const std::int64_t size = std::int64_t{1} << t.destination->attributes.dataPrecision;
  // A longer lookup table is cut to what the pixels can address; a shorter one leaves the rest of
  // each ColorMap table at 0.
  const std::int64_t count = std::min<std::int64_t>(size, t.lut->attributes.xDimension);
  std::vector<std::uint16_t> bands(static_cast<std::size_t>(3 * count));
  if (int code = imgReadPaletteBands(t.context, t.lut, count, bands.data())) return code;
  const bool wide = t.lut->attributes.dataType == IPI_SIGNED;
  for (int c = 0; c < 3; ++c) {
    for (std::int64_t i = 0; i < count; ++i) {
      const std::uint32_t v = bands[static_cast<std::size_t>(c * count + i)];
      // The source bands are packed count apart, the ColorMap tables size apart. With 100 entries
      // and 8 bits, band 1 begins at 100 in the source but at 256 in the map. The factor 257
      // spreads 8 bits over the full 16-bit range: 255 becomes 65535. Signed tables are stored as
      // they are.
      t.fields.u16(map + 2 * (c * size + i), wide ? v : v * 257);
    }
  }
  return IPI_NO_ERROR;
}

}  // namespace

// Plans the image, writes header and directory, then the data. The two outputs are set once the
// directory is written: the offset for a next directory and the place of this directory's next
// pointer, which the caller needs to end the chain.
int imgWriteTiffImage(ImgContext context, ImgObject source, ImgObject destination, std::int64_t directoryOffset,
                      std::int64_t* state, std::int64_t* nextPointerPlace) {
  ImgObjectRecord* s = imgCheckObject(context, source);
  ImgObjectRecord* d = s ? imgCheckObject(context, destination) : nullptr;
  if (!d) return Ipi003b(context);
  if (d->attributes.fileFormat != IPI_FILE_TIFF || !d->formatInfo) return refuse(context);
  const std::int32_t byteOrder = d->attributes.byteOrder;
  if (byteOrder != IPI_LSB_FIRST && byteOrder != IPI_MSB_FIRST) return refuse(context);
  TiffImage t{context, s, d, &d->formatInfo->tiff, imgPaletteTableOf(context, s, IPI_NONNEGATIVE, IPI_SIGNED),
              directoryOffset, Fields{byteOrder == IPI_MSB_FIRST}};
  TiffPlan plan;
  const bool colour = colourPair(t) && d->attributes.dataPrecision == 8;
  if (colour) {
    plan.samples = 3;
    if (int code = colourPhotometric(t, &plan)) return code;
  } else if (int code = greyPhotometric(t, &plan)) {
    return code;
  }
  if (int code = compressionOf(t, &plan.compression)) return code;
  // The palette flag has to be settled by now, since the ColorMap moves the data from 504 to 2040;
  // the strip offsets and the entries build on this offset.
  plan.dataOffset = directoryOffset + (plan.palette ? kPaletteDataArea : kDataArea);
  if (int code = planStrips(t, &plan, colour)) return code;
  std::uint32_t pageNumber = static_cast<std::uint32_t>(t.group->pageNumber);
  if (int code = buildEntries(t, &plan, &pageNumber)) return code;

  std::vector<std::uint8_t> area(static_cast<std::size_t>(plan.dataOffset - directoryOffset), 0);
  // The next directory starts on a multiple of 4 after the data. For a first image without a
  // palette the data is at 8 + 504 = 512, and 10 bytes of it give 512 + 12 = 524.
  const std::int64_t next = plan.dataOffset + (plan.dataBytes + 3) / 4 * 4;
  buildDirectory(t, plan, next, area.data());
  if (plan.palette) {
    if (int code = buildColorMap(t, area.data() + kDataArea)) return code;
  }
  // Written again with every page. The bytes come out the same each time because imgWriteTiff
  // gives all pages the first one's byte order.
  std::uint8_t header[8] = {};
  header[0] = header[1] = t.fields.bigEndian ? 'M' : 'I';
  t.fields.u16(header + 2, 42);
  t.fields.u32(header + 4, kFirstDirectory);
  ImgAccessor* writer = imgOpenAccessor(context, destination, "w", 0, nullptr, 0);
  if (!writer) return Ipi003b(context);
  int code = imgWriteAt(context, writer, 0, header, sizeof header);
  if (code == IPI_NO_ERROR) {
    code = imgWriteAt(context, writer, directoryOffset, area.data(), static_cast<std::int64_t>(area.size()));
  }
  // Closed before the data goes out, as imgTiffWriteData opens its own writer on the same
  // destination.
  imgCloseAccessor(context, writer);
  if (code) return code;
  *state = next;
  *nextPointerPlace = directoryOffset + 2 + 12 * static_cast<std::int64_t>(plan.entries.size());
  std::int32_t offsets[kMostPlanes] = {};
  // Left at 0 unless the planes are separate; the data writer then works from the data offset
  // alone.
  for (std::int64_t k = 0, at = plan.dataOffset; k < plan.samples && plan.separate; ++k) {
    offsets[k] = static_cast<std::int32_t>(at);
    at += (plan.planeBytes[k] + 3) / 4 * 4;
  }
  return imgTiffWriteData(context, source, destination, plan.dataOffset, offsets);
}

namespace {

// Overwrites the last directory's next pointer with 0, the end mark of the chain. Zero reads the
// same in both byte orders, so no Fields object is needed.
int endChain(ImgContext context, ImgObject destination, std::int64_t place) {
  ImgAccessor* writer = imgOpenAccessor(context, destination, "w", 0, nullptr, 0);
  if (!writer) return Ipi003b(context);
  const std::uint8_t zero[4] = {};
  const int code = imgWriteAt(context, writer, place, zero, 4);
  imgCloseAccessor(context, writer);
  return code;
}

void setPage(ImgObjectRecord* d, std::uint32_t value) {
  // The page number is stored only for destinations marked as pages of a multi-page file, the case
  // in which buildEntries writes tag 297.
  if (d->formatInfo && d->attributes.fileFormat == IPI_FILE_TIFF && d->formatInfo->tiff.newSubfileType == kSubfilePage) {
    d->formatInfo->tiff.pageNumber = static_cast<std::int32_t>(value);
  }
}

}  // namespace

int imgWriteTiff(ImgContext context, ImgObject source, ImgObject destination) {
  ImgObjectRecord* s = imgCheckObject(context, source);
  ImgObjectRecord* d = s ? imgCheckObject(context, destination) : nullptr;
  if (!d) return Ipi003b(context);
  std::int64_t offset = kFirstDirectory, place = 0;
  if (s->objectClass != imgClass(IPI_COMPOSITE_ID_ARRAY)) {
    // The value 1 means index 0 in the high half and a count of 1 in the low half.
    setPage(d, 1);
    if (int code = imgWriteTiffImage(context, source, destination, offset, &offset, &place)) return code;
    return endChain(context, destination, place);
  }
  const std::int32_t count = s->attributes.xDimension;
  ImgObject last = nullptr;
  std::int32_t byteOrder = 0;
  for (std::int32_t i = 0; i < count; ++i) {
    const ImgObject page = Ipi010(context, source, i), file = Ipi010(context, destination, i);
    ImgObjectRecord* pd = page && file ? imgFindObject(context, file) : nullptr;
    if (!pd) return imgFail(context, IPI_INVALID_INSTANCE);
    if (i == 0) {
      // One header serves the whole file, so the byte order of the first page is kept and imposed
      // on the pages after it.
      byteOrder = pd->attributes.byteOrder;
    } else {
      // The later pages write into the file the first one made.
      if (int code = Ipi006a(context, file, "byteOrder", byteOrder)) return code;
      pd->flags |= IPI_FLAG_INITED;
    }
    // Index in the high half, count in the low half: the second of three pages gets 0x00010003.
    setPage(pd, static_cast<std::uint32_t>(count) | static_cast<std::uint32_t>(i) << 16);
    // The offset is passed in as this page's directory and comes back as the next one's, which
    // links the pages. The place is overwritten each time, so after the loop it belongs to the
    // last page.
    if (int code = imgWriteTiffImage(context, page, file, offset, &offset, &place)) return code;
    last = file;
  }
  // An empty array writes nothing and succeeds; otherwise the chain is ended through the last
  // page's file.
  return last ? endChain(context, last, place) : IPI_NO_ERROR;
}
