// The GIF reader (format 92): the first image of a GIF87a or GIF89a file,
// its colour table (or a default one) into the lookup table, the graphic
// control's values, and the LZW data without its sub-block lengths, left
// coded (compression 136).
#include <algorithm>
#include <cstring>

#include "interchange.h"

namespace {

// Walks a GIF stream front to back with one shared cursor, offset, and turns its first image into
// destination attributes, lookup table planes and joined LZW data. Each step starts at the byte
// where the one before it stopped, so readGif's order of calls is the file's own order. The data
// is passed over twice: once to learn its total size, which goes into the header, and once more
// from the remembered start to copy it. The pixels are neither decoded nor put in order here.
// Steps return IPI_NO_ERROR or a failure code, and the first failure ends the read.
constexpr std::int32_t kVersion87a = 236;
constexpr std::int32_t kVersion89a = 237;
constexpr std::uint8_t kExtension = 0x21;
constexpr std::uint8_t kImageSeparator = 0x2C;
constexpr std::uint8_t kGraphicControl = 0xF9;

// Lookup table entries and default-table levels by size code.
constexpr std::int32_t kLutEntries[8] = {2, 16, 16, 16, 256, 256, 256, 256};
// The product of the three levels is the table's length, 2 << code: code 5 gives 4 x 4 x 4 = 64
// and code 6 gives 8 x 4 x 4 = 128. Codes 0 and 1 have no cube and are filled by hand.
constexpr int kRedLevels[8] = {0, 0, 2, 4, 4, 4, 8, 8};
constexpr int kGreenLevels[8] = {0, 0, 2, 2, 4, 4, 4, 8};
constexpr int kBlueLevels[8] = {0, 0, 2, 2, 2, 4, 4, 4};

// One read's whole state, zeroed by imgReadGif. The steps rely on those zeros: colours not filled
// in stay black, and without a graphic control transparency stays off.
struct GifReadState {
  ImgContext context;
  ImgObject source, destination;
  ImgAccessor* reader;
  std::int32_t mode;
  std::int32_t version;
  std::int32_t screenWidth, screenHeight;
  bool globalTable;
  int colourResolution;
  bool sortFlag;
  int globalSizeCode;
  int backgroundIndex, aspectRatio;
  std::int32_t left, top, imageWidth, imageHeight;
  bool localTable, interlace, localSort;
  int localSizeCode;
  int disposal;
  bool userInput, transparency;
  std::int32_t delay;
  int transparentIndex;
  int codeSize;
  std::int64_t dataSize;
  std::int64_t dataStart;  // the first sub-block's length byte
  std::int64_t offset;
  // Holds the largest table, 3 * (2 << 7) = 768 bytes. The global or default table and a local
  // table share it, each written from entry 0.
  std::uint8_t colours[3 * 256];
  // A sub-block's length is one byte, so at most 255 bytes land here at once.
  std::uint8_t scratch[256];
};

// Reads all n bytes or fails; the cursor moves only after a full read.
int read(GifReadState* s, void* into, std::int64_t n) {
  if (imgReadBytes(s->context, s->reader->dataView, s->offset, into, n) != n) {
    return imgFail(s->context, IPI_SYSTEM_ERROR);
  }
  s->offset += n;
  return IPI_NO_ERROR;
}

int readByte(GifReadState* s, std::uint8_t* b) { return read(s, b, 1); }

// The global table's code wins whenever that table exists. Otherwise the code comes from the image
// descriptor, so the descriptor must have been read first.
int sizeCodeThatCounts(const GifReadState* s) { return s->globalTable ? s->globalSizeCode : s->localSizeCode; }

int imgGifReadSignature(GifReadState* s) {
  char signature[6];
  if (int code = read(s, signature, 6)) return code;
  if (std::memcmp(signature, "GIF87a", 6) == 0) {
    s->version = kVersion87a;
  } else if (std::memcmp(signature, "GIF89a", 6) == 0) {
    s->version = kVersion89a;
  } else {
    return imgFail(s->context, IPI_SYNTAX_ERROR);
  }
  return IPI_NO_ERROR;
}

// The packed byte d[4] holds four values. For example 0xF7 means a global table, a colour
// resolution of 8, no sorting and size code 7, that is 256 entries.
int imgGifReadScreen(GifReadState* s) {
  std::uint8_t d[7];
  if (int code = read(s, d, 7)) return code;
  s->screenWidth = imgGetLe16(d);
  s->screenHeight = imgGetLe16(d + 2);
  s->globalTable = (d[4] & 0x80) != 0;
  s->colourResolution = ((d[4] >> 4) & 7) + 1;
  s->sortFlag = (d[4] & 0x08) != 0;
  s->globalSizeCode = d[4] & 7;
  s->backgroundIndex = d[5];
  s->aspectRatio = d[6];
  return IPI_NO_ERROR;
}

// The size code gives 2 << code entries of three bytes, so code 7 reads 768 bytes and fills
// colours exactly.
int imgGifReadGlobalTable(GifReadState* s) { return read(s, s->colours, 3 * (2 << s->globalSizeCode)); }

// Black and white; black, two greys and white; or a colour cube, red
// varying slowest.
void imgGifDefaultTable(GifReadState* s) {
  // The size code is used even though the file has no global table; it then picks the size of the
  // default one.
  const int code = s->globalSizeCode;
  if (code == 0) {
    // Entry 0 is not written because the zeroed state already makes it black; the same holds for
    // code 1 below.
    std::memset(s->colours + 3, 255, 3);
    return;
  }
  if (code == 1) {
    std::memset(s->colours + 3, 128, 3);
    std::memset(s->colours + 6, 192, 3);
    std::memset(s->colours + 9, 255, 3);
    return;
  }
  const int r = kRedLevels[code], g = kGreenLevels[code], b = kBlueLevels[code];
  for (int i = 0; i < r; ++i) {
    for (int j = 0; j < g; ++j) {
      for (int k = 0; k < b; ++k) {
        std::uint8_t* entry = s->colours + 3 * ((i * g + j) * b + k);
        // Levels are spaced 256 / r apart from 0, so four levels give 0, 64, 128 and 192.
        entry[0] = static_cast<std::uint8_t>(i * 256 / r);
        entry[1] = static_cast<std::uint8_t>(j * 256 / g);
        entry[2] = static_cast<std::uint8_t>(k * 256 / b);
      }
    }
  }
}

// Sub-blocks up to the zero-length one; each block's bytes go to take when
// it is given. *total gets their sum.
int walkSubBlocks(GifReadState* s, std::int64_t* total, ImgAccessor* take) {
  std::int64_t sum = 0;
  while (true) {
    std::uint8_t length = 0;
    if (int code = readByte(s, &length)) return code;
    if (length == 0) break;
    if (int code = read(s, s->scratch, length)) return code;
    if (take && imgWriteBytes(s->context, take->dataView, sum, s->scratch, length) != length) {
      return Ipi003b(s->context);
    }
    sum += length;
  }
  if (total) *total = sum;
  return IPI_NO_ERROR;
}

int readGraphicControl(GifReadState* s) {
  std::uint8_t size = 0;
  if (int code = readByte(s, &size)) return code;
  // Clearing the four bytes first makes fields that a shorter block leaves out read as zero, not
  // as bytes of an earlier sub-block.
  std::memset(s->scratch, 0, 4);
  if (int code = read(s, s->scratch, size)) return code;
  // For a packed byte of 0x09 this gives disposal 2, no user input and transparency on. A later
  // graphic control replaces all these values.
  s->disposal = (s->scratch[0] >> 2) & 7;
  s->userInput = (s->scratch[0] & 2) != 0;
  s->transparency = (s->scratch[0] & 1) != 0;
  s->delay = imgGetLe16(s->scratch + 1);
  s->transparentIndex = s->scratch[3];
  // Passes over what follows the control's block, up to and including the zero-length one.
  return walkSubBlocks(s, nullptr, nullptr);
}

// Extensions while the next byte introduces one; another byte is left.
int imgGifSkipExtensions(GifReadState* s) {
  while (true) {
    std::uint8_t b = 0;
    if (int code = readByte(s, &b)) return code;
    if (b != kExtension) {
      // Stepping back leaves the byte for the next step; before the image it is the separator that
      // the descriptor reads as d[0].
      --s->offset;
      return IPI_NO_ERROR;
    }
    std::uint8_t label = 0;
    if (int code = readByte(s, &label)) return code;
    const int code = label == kGraphicControl ? readGraphicControl(s) : walkSubBlocks(s, nullptr, nullptr);
    if (code != IPI_NO_ERROR) return code;
  }
}

int imgGifReadImageDescriptor(GifReadState* s) {
  std::uint8_t d[10];
  if (int code = read(s, d, 10)) return code;
  // Anything but an image here, such as the trailer of a file without images, is a syntax error.
  if (d[0] != kImageSeparator) return imgFail(s->context, IPI_SYNTAX_ERROR);
  s->left = imgGetLe16(d + 1);
  s->top = imgGetLe16(d + 3);
  s->imageWidth = imgGetLe16(d + 5);
  s->imageHeight = imgGetLe16(d + 7);
  s->localTable = (d[9] & 0x80) != 0;
  s->interlace = (d[9] & 0x40) != 0;
  s->localSort = (d[9] & 0x20) != 0;
  s->localSizeCode = d[9] & 7;
  return IPI_NO_ERROR;
}

// Overwrites colours from entry 0, so this must come before imgGifFillLut.
int imgGifReadLocalTable(GifReadState* s) { return read(s, s->colours, 3 * (2 << s->localSizeCode)); }

// The colours as three planes; entries past the file's table are black.
int imgGifFillLut(GifReadState* s) {
  const auto lut = reinterpret_cast<ImgObject>(imgAttributeOf(s->context, s->destination, "lut"));
  // A destination without a lookup table is accepted, and its colours are simply not delivered.
  if (!lut || !imgObjectIs(s->context, lut, IPI_LOOKUP_TABLE)) return IPI_NO_ERROR;
  const std::int32_t entries = kLutEntries[sizeCodeThatCounts(s)];
  if (int code = Ipi006a(s->context, lut, "dataType", IPI_NONNEGATIVE)) return code;
  if (int code = Ipi006a(s->context, lut, "entries", entries)) return code;
  if (int code = Ipi006a(s->context, lut, "bDimension", 3)) return code;
  std::uint8_t planes[3 * 256];
  for (std::int32_t i = 0; i < entries; ++i) {
    // Turns colour triples into planes: with 16 entries, the green of entry 2 moves from
    // colours[7] to planes[18].
    for (int c = 0; c < 3; ++c) planes[c * entries + i] = s->colours[3 * i + c];
  }
  ImgAccessor* writer = imgOpenAccessor(s->context, lut, "w", 1, nullptr, 0);
  if (!writer) return Ipi003b(s->context);
  const bool written = imgWriteBytes(s->context, writer->dataView, 0, planes, 3 * entries) == 3 * entries;
  imgCloseAccessor(s->context, writer);
  return written ? IPI_NO_ERROR : Ipi003b(s->context);
}

// The code size byte, checked against the table that counts; then the
// sub-blocks counted. The data is copied later, once its size is set. A
// code size above the table's bits is valid GIF (common writers use 8 for
// every palette); below them, or above 8, the data cannot be right.
int imgGifMeasureData(GifReadState* s) {
  constexpr int kLargestCodeSize = 8;
  std::uint8_t codeSize = 0;
  if (int code = readByte(s, &codeSize)) return code;
  s->codeSize = codeSize;
  const bool table = s->globalTable || s->localTable;
  const int sizeCode = s->globalTable ? s->globalSizeCode : s->localSizeCode;
  const int least = sizeCode == 0 ? 1 : sizeCode + 1;
  // Without a table there is no colour count to check against, and any code size passes.
  if (table && (codeSize < least || codeSize > kLargestCodeSize)) {
    return imgFail(s->context, IPI_SYNTAX_ERROR);
  }
  // Marks the first sub-block, just after the code size byte, for imgGifCopyData to return to.
  s->dataStart = s->offset;
  return walkSubBlocks(s, &s->dataSize, nullptr);
}

int imgGifCopyData(GifReadState* s) {
  ImgAccessor* writer = imgOpenAccessor(s->context, s->destination, "w", 0, nullptr, 0);
  if (!writer) return Ipi003b(s->context);
  // The cursor is already past the data, so it is moved back for the second walk and then
  // restored.
  const std::int64_t after = s->offset;
  s->offset = s->dataStart;
  const int code = walkSubBlocks(s, nullptr, writer);
  s->offset = after;
  imgCloseAccessor(s->context, writer);
  return code;
}

int imgGifSetHeader(GifReadState* s) {
  const int sizeCode = sizeCodeThatCounts(s);
  // A screen size of zero is replaced by the image's own size. The precision is the size code plus
  // one, so a 256-entry table gives 8 bits.
  const ImgAttr header[] = {
      {"version", s->version},
      {"screenWidth", s->screenWidth != 0 ? s->screenWidth : s->imageWidth},
      {"screenDepth", s->screenHeight != 0 ? s->screenHeight : s->imageHeight},
      {"left", s->left},
      {"top", s->top},
      {"xDimension", s->imageWidth},
      {"yDimension", s->imageHeight},
      {"zDimension", 1},
      {"tDimension", 1},
      {"bDimension", 1},
      {"dataType", sizeCode == 0 ? IPI_BOOLEAN : IPI_NONNEGATIVE},
      {"bitOrder", IPI_MSB_FIRST},
      {"dataPrecision", sizeCode + 1},
      {"codeSize", s->codeSize},
      {"interlacedImage", s->interlace ? 1 : 0},
      {"transparency", s->transparency ? 1 : 0},
      {"transparencyPaletteIndex", s->transparency ? s->transparentIndex : 0},
      {"compression", IPI_COMPRESSION_LZW},
      {"size", static_cast<std::intptr_t>(s->dataSize)},
  };
  for (const ImgAttr& a : header) {
    if (int code = Ipi006a(s->context, s->destination, a.name, a.value)) return code;
  }
  return IPI_NO_ERROR;
}

int readGif(GifReadState* s) {
  const bool fitting = imgObjectIs(s->context, s->destination, IPI_GENERIC_IMAGE) ||
                       imgObjectIs(s->context, s->destination, IPI_MONOCHROME_IMAGE);
  if (!fitting) return imgFail(s->context, IPI_MISMATCH_CLASS);
  if (int code = imgGifReadSignature(s)) return code;
  if (int code = imgGifReadScreen(s)) return code;
  if (s->globalTable) {
    if (int code = imgGifReadGlobalTable(s)) return code;
  } else {
    imgGifDefaultTable(s);
  }
  // Extensions before the image must be consumed here, since the descriptor expects the separator
  // at the cursor.
  if (int code = imgGifSkipExtensions(s)) return code;
  if (int code = imgGifReadImageDescriptor(s)) return code;
  if (s->localTable) {
    if (int code = imgGifReadLocalTable(s)) return code;
  }
  // Runs in every mode, and after both tables have had their chance to fill colours.
  if (int code = imgGifFillLut(s)) return code;
  if (int code = imgGifMeasureData(s)) return code;
  // This reads at least one byte after the data, so a file that ends right at the zero-length
  // block fails here.
  if (int code = imgGifSkipExtensions(s)) return code;
  // IPI_IMPORT_DATA leaves the header alone and IPI_IMPORT_HEADER leaves out the data; another
  // mode does both, header first.
  if (s->mode != IPI_IMPORT_DATA) {
    if (int code = imgGifSetHeader(s)) return code;
  }
  if (s->mode != IPI_IMPORT_HEADER) return imgGifCopyData(s);
  return IPI_NO_ERROR;
}

}  // namespace

int imgReadGif(ImgContext context, ImgObject source, ImgObject destination, std::int32_t mode) {
  auto* s = static_cast<GifReadState*>(imgAlloc(context, sizeof(GifReadState)));
  if (!s) return Ipi003b(context);
  std::memset(s, 0, sizeof(GifReadState));
  s->context = context;
  s->source = source;
  s->destination = destination;
  s->mode = mode;
  s->reader = imgOpenAccessor(context, source, "r", 1, nullptr, 0);
  const int code = s->reader ? readGif(s) : Ipi003b(context);
  imgCloseAccessor(context, s->reader);
  imgFree(context, s);
  return code;
}
