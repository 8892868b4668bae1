// Encoding of compression 114: one plane (grey) or the three planes red,
// green, blue of an 8-bit image, every z and t plane in turn, into the
// entropy-coded data of a baseline scan, with the tables published as
// the destination's JPEG group.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "codecs/dct.h"

namespace {

// The largest values the baseline categories hold: AC category 10, DC
// difference category 11.
constexpr std::int32_t kLargestAc = 1023;
constexpr std::int32_t kLargestDcDifference = 2047;
// A step is stored as a byte: the steps are held to what the table keeps.
constexpr std::int32_t kLargestStep = 255;
constexpr int kZeroRun = 0xF0;
constexpr int kEndOfBlock = 0x00;
constexpr std::size_t kBlockBytes = 16384;

// ---- the coded bytes --------------------------------------------------------------------

// Bits gathered most significant first in a word, whole bytes (each 0xFF
// followed by a stuffed 0x00) in a block that goes to the destination's
// stream when nearly full.
struct BitSink {
  ImgContext context;
  ImgStorage* view;
  std::uint64_t word;  // the low `bits` bits are the ones not yet in bytes
  int bits;
  std::uint8_t* block;
  std::size_t used;
  int code;  // the first failure: nothing is written after it
};

// The block into the stream: a memory view takes what its data (and the
// caller's block, when its "size" bounds it) holds, 8 past it with the
// bytes before kept; a file view takes the whole block.
void drain(BitSink& s) {
  if (s.code != IPI_NO_ERROR || s.used == 0) return;
  ImgStorage* view = s.view;
  const auto used = static_cast<std::int64_t>(s.used);
  if (imgIsMemoryView(view)) {
    const std::int64_t room = std::min(view->dataSize, view->capacity) - view->byteCounter;
    const std::int64_t n = std::clamp<std::int64_t>(room, 0, used);
    if (n > 0) std::memcpy(view->data + view->byteCounter, s.block, static_cast<std::size_t>(n));
    view->byteCounter += n;
    if (n < used) s.code = imgFail(s.context, IPI_INSUFFICIENT_SIZE);
  } else if (imgWriteStorage(s.context, view, s.block, used)) {
    view->byteCounter += used;
  } else {
    s.code = IPI_SYSTEM_ERROR;
  }
  s.used = 0;
}

inline void putByte(BitSink& s, std::uint32_t byte) {
  s.block[s.used++] = static_cast<std::uint8_t>(byte);
  if (byte == 0xFF) s.block[s.used++] = 0x00;
}

// The 32 oldest bits as four bytes; a word without a 0xFF byte goes whole.
inline void putWord(BitSink& s) {
  s.bits -= 32;
  const auto w = static_cast<std::uint32_t>(s.word >> s.bits);
  const std::uint32_t inverse = ~w;
  if (((inverse - 0x01010101u) & ~inverse & 0x80808080u) == 0) {
    std::uint8_t* out = s.block + s.used;
    out[0] = static_cast<std::uint8_t>(w >> 24);
    out[1] = static_cast<std::uint8_t>(w >> 16);
    out[2] = static_cast<std::uint8_t>(w >> 8);
    out[3] = static_cast<std::uint8_t>(w);
    s.used += 4;
  } else {
    for (int shift = 24; shift >= 0; shift -= 8) putByte(s, w >> shift & 0xFF);
  }
  if (s.used > kBlockBytes - 16) drain(s);
}

// n (at most 32) bits of value, which holds no bits above them.
inline void put(BitSink& s, std::uint32_t value, int n) {
  s.word = s.word << n | value;
  s.bits += n;
  if (s.bits >= 32) putWord(s);
}

// The current byte completed with 0 bits, and every whole byte out.
void alignToByte(BitSink& s) {
  if (s.bits % 8 != 0) put(s, 0, 8 - s.bits % 8);
  while (s.bits >= 8) {
    s.bits -= 8;
    putByte(s, static_cast<std::uint32_t>(s.word >> s.bits) & 0xFF);
  }
  if (s.used > kBlockBytes - 16) drain(s);
}

// ---- Huffman coding ----------------------------------------------------------------------

// Code and code length by symbol.
struct EncodeTable {
  std::uint32_t code[256];
  std::uint8_t length[256];
};

void buildEncodeTable(const ImgJpegHuffmanSpec& spec, EncodeTable* table) {
  ImgJpegCode codes[256];
  imgJpegBuildCodeTable(spec.bits, spec.count, codes);
  std::memset(table, 0, sizeof *table);
  for (int k = 0; k < spec.count; ++k) {
    table->code[spec.values[k]] = codes[k].code;
    table->length[spec.values[k]] = codes[k].length;
  }
}

inline int categoryOf(std::int32_t v) {
  const auto magnitude = static_cast<std::uint32_t>(v < 0 ? -v : v);
  return magnitude == 0 ? 0 : 32 - __builtin_clz(magnitude);
}

// The symbol's code followed by the s value bits of v: v itself when
// positive, v - 1 when negative (T.81 F.1.2.1).
inline void putSymbolAndValue(BitSink& s, const EncodeTable& t, int symbol, std::int32_t v, int category) {
  const std::uint32_t bits = static_cast<std::uint32_t>(v < 0 ? v - 1 : v) & ((1u << category) - 1);
  put(s, t.code[symbol] << category | bits, t.length[symbol] + category);
}

struct Component {
  const EncodeTable* dc;
  const EncodeTable* ac;
  const double* reciprocals;
  std::int32_t predictor;
};

// The zigzag position of each forward-transform output, and the zigzag
// bits of each byte of a mask kept in the transform's order: byte j of
// such a mask with value v stands for the zigzag bits spread[j][v].
struct ZigzagPlaces {
  std::uint8_t at[64];
  std::uint64_t spread[8][256];
  ZigzagPlaces() : at(), spread() {
    std::uint8_t zigzagOf[64];
    for (int k = 0; k < 64; ++k) {
      const int natural = imgJpegNaturalOrder[k];
      at[k] = static_cast<std::uint8_t>(imgJpegForwardPosition(natural / 8, natural % 8));
      zigzagOf[at[k]] = static_cast<std::uint8_t>(k);
    }
    for (int j = 0; j < 8; ++j) {
      for (int v = 0; v < 256; ++v) {
        for (int bit = 0; bit < 8; ++bit) {
          if (v >> bit & 1) spread[j][v] |= std::uint64_t{1} << zigzagOf[8 * j + bit];
        }
      }
    }
  }
};

// One block: DC difference, AC runs with ZRL for every sixteen zeros, and
// EOB unless coefficient 63 is not zero. Values beyond the baseline
// categories are held at the largest value of the largest category, and
// the predictor follows what was coded.
IPI_AVX2_CLONES void encodeBlock(BitSink& s, Component& c, const std::int32_t* arranged, const ZigzagPlaces& places) {
  std::uint8_t flags[64];  // 1 where the coefficient is not zero, in the transform's order
  for (int i = 0; i < 64; ++i) flags[i] = arranged[i] != 0;
  // Eight flags at a time into a byte (the multiplication moves flag i of
  // a little-endian word to bit 56 + i), each byte into its zigzag bits.
  std::uint64_t nonzero = 0;
  for (int j = 0; j < 8; ++j) {
    std::uint64_t word;
    std::memcpy(&word, flags + 8 * j, 8);
    nonzero |= places.spread[j][(word * 0x0102040810204080u) >> 56];
  }
  const std::int32_t difference = std::clamp(arranged[0] - c.predictor, -kLargestDcDifference, kLargestDcDifference);
  c.predictor += difference;
  const int dcCategory = categoryOf(difference);
  putSymbolAndValue(s, *c.dc, dcCategory, difference, dcCategory);
  nonzero &= ~std::uint64_t{1};  // the DC is coded apart
  int last = 0;
  while (nonzero != 0) {
    const int k = __builtin_ctzll(nonzero);
    nonzero &= nonzero - 1;
    int run = k - last - 1;
    for (; run > 15; run -= 16) put(s, c.ac->code[kZeroRun], c.ac->length[kZeroRun]);
    const std::int32_t v = std::clamp(arranged[places.at[k]], -kLargestAc, kLargestAc);
    const int category = categoryOf(v);
    putSymbolAndValue(s, *c.ac, run << 4 | category, v, category);
    last = k;
  }
  if (last != 63) put(s, c.ac->code[kEndOfBlock], c.ac->length[kEndOfBlock]);
}

// ---- tables into the attributes ------------------------------------------------------------

struct Tables {
  double reciprocals[2][64];  // at the forward transform's positions
  EncodeTable dc[2], ac[2];
};

// The steps of one table from "quarityFactor", held to a byte, in
// natural order and in zigzag order for the attribute.
void stepsOf(std::int32_t q, const std::uint8_t* base, std::int32_t* steps, std::uint8_t* zigzag) {
  imgJpegQuantizationFrom(q, base, steps);
  for (int i = 0; i < 64; ++i) steps[i] = std::min(steps[i], kLargestStep);
  for (int k = 0; k < 64; ++k) zigzag[k] = static_cast<std::uint8_t>(steps[imgJpegNaturalOrder[k]]);
}

std::intptr_t addressOf(const void* p) { return reinterpret_cast<std::intptr_t>(p); }

// The quantization and Huffman tables of the run: published on the
// destination (a grey image's chrominance attributes set to null, which
// leaves them as they are) and turned into the working tables.
int encodeTables(ImgContext context, ImgObject destination, bool colour, Tables* t) {
  const auto q = static_cast<std::int32_t>(imgAttributeOf(context, destination, "quarityFactor"));
  std::int32_t steps[2][64], divisors[64];
  std::uint8_t zigzag[2][IPI_JPEG_QUANTIZATION_BYTES];
  for (int k = 0; k < (colour ? 2 : 1); ++k) {
    stepsOf(q, k == 0 ? imgJpegLuminanceBase : imgJpegChrominanceBase, steps[k], zigzag[k]);
    imgJpegScaledTable(steps[k], divisors);
    imgJpegForwardReciprocals(divisors, t->reciprocals[k]);
  }
  const auto chroma = [colour](const void* p) { return colour ? addressOf(p) : 0; };
  const ImgAttr published[] = {
      {"luminanceQuantizationTable", addressOf(zigzag[0])},
      {"chrominanceQuantizationTable", chroma(zigzag[1])},
      {"luminanceDCBITS", addressOf(imgJpegLuminanceDc.bits)},
      {"luminanceDCHUFFVAL", addressOf(imgJpegLuminanceDc.values)},
      {"luminanceACBITS", addressOf(imgJpegLuminanceAc.bits)},
      {"luminanceACHUFFVAL", addressOf(imgJpegLuminanceAc.values)},
      {"chrominanceDCBITS", chroma(imgJpegChrominanceDc.bits)},
      {"chrominanceDCHUFFVAL", chroma(imgJpegChrominanceDc.values)},
      {"chrominanceACBITS", chroma(imgJpegChrominanceAc.bits)},
      {"chrominanceACHUFFVAL", chroma(imgJpegChrominanceAc.values)},
  };
  if (int code = Ipi006(context, destination, published, static_cast<int>(std::size(published)))) return code;
  buildEncodeTable(imgJpegLuminanceDc, &t->dc[0]);
  buildEncodeTable(imgJpegLuminanceAc, &t->ac[0]);
  buildEncodeTable(imgJpegChrominanceDc, &t->dc[1]);
  buildEncodeTable(imgJpegChrominanceAc, &t->ac[1]);
  return IPI_NO_ERROR;
}

// ---- the MCU loop ------------------------------------------------------------------------------

struct Encoding {
  ImgContext context;
  ImgAccessor* reader;
  BitSink sink;
  Component components[3];
  int mcuWidth, mcuHeight;
  bool colour;
  std::int32_t restartInterval;
  std::int64_t mcusSinceRestart;
  std::uint32_t markers;
  std::int64_t width, height;
  std::int64_t paddedWidth;  // the width rounded up to whole MCUs
  std::uint8_t* rows;        // per band, mcuHeight lines of paddedWidth samples
  const std::uint8_t* lines[3][16];  // colour: the MCU row's lines of each band
  std::uint8_t* luma;        // colour: the Y samples of those lines
  std::uint8_t* chroma;      // colour: eight lines of Cb, then eight of Cr
};

// The source lines of one MCU row: lines right of the image repeat its
// last column, lines below it its last line. Grey lines are copied into
// the row buffer, one after the other; colour lines held in memory as wide
// as the MCUs are read where they are.
int fetchRows(Encoding& e, std::int64_t planeOffset, std::int64_t bandStep, std::int64_t r0) {
  ImgStorage* view = e.reader->dataView;
  const bool inPlace = e.colour && imgIsMemoryView(view) && e.paddedWidth == e.width;
  const int bands = e.colour ? 3 : 1;
  for (int band = 0; band < bands; ++band) {
    for (std::int64_t r = 0; r < e.mcuHeight; ++r) {
      std::uint8_t* to = e.rows + (band * e.mcuHeight + r) * e.paddedWidth;
      if (r0 + r >= e.height) {
        if (e.colour) {
          e.lines[band][r] = e.lines[band][r - 1];
        } else {
          std::memcpy(to, to - e.paddedWidth, static_cast<std::size_t>(e.paddedWidth));
        }
        continue;
      }
      const std::uint8_t* line = imgLineForRead(e.context, view, band * bandStep + planeOffset + (r0 + r) * e.width);
      if (!line) return Ipi003b(e.context);
      if (inPlace) {
        e.lines[band][r] = line;
        continue;
      }
      std::memcpy(to, line, static_cast<std::size_t>(e.width));
      std::memset(to + e.width, to[e.width - 1], static_cast<std::size_t>(e.paddedWidth - e.width));
      e.lines[band][r] = to;
    }
  }
  return IPI_NO_ERROR;
}

// Y of every pixel of n, and Cb, Cr of every step-th pixel of m.
IPI_AVX2_CLONES void lumaOf(const std::uint8_t* r, const std::uint8_t* g, const std::uint8_t* b, std::uint8_t* y,
                            std::int64_t n) {
  for (std::int64_t i = 0; i < n; ++i) y[i] = static_cast<std::uint8_t>((77 * r[i] + 150 * g[i] + 29 * b[i] + 128) >> 8);
}

template <int Step>
[[gnu::always_inline]] inline void chromaOfPixels(const std::uint8_t* r, const std::uint8_t* g, const std::uint8_t* b,
                                                  std::uint8_t* cb, std::uint8_t* cr, std::int64_t m) {
  for (std::int64_t i = 0; i < m; ++i) {
    const int red = r[Step * i], green = g[Step * i], blue = b[Step * i];
    cb[i] = static_cast<std::uint8_t>((128 * blue - 85 * green - 43 * red + 32768) >> 8);
    cr[i] = static_cast<std::uint8_t>((128 * red - 107 * green - 21 * blue + 32768) >> 8);
  }
}

IPI_AVX2_CLONES void chromaOfEvery(const std::uint8_t* r, const std::uint8_t* g, const std::uint8_t* b,
                                   std::uint8_t* cb, std::uint8_t* cr, std::int64_t m) {
  chromaOfPixels<1>(r, g, b, cb, cr, m);
}

IPI_AVX2_CLONES void chromaOfEven(const std::uint8_t* r, const std::uint8_t* g, const std::uint8_t* b,
                                  std::uint8_t* cb, std::uint8_t* cr, std::int64_t m) {
  chromaOfPixels<2>(r, g, b, cb, cr, m);
}

// The MCU row's Y, Cb and Cr: the chroma of a group of pixels is that of
// its first pixel (of the even row, the even column), no averaging.
void convertRows(Encoding& e) {
  const auto& [red, green, blue] = e.lines;
  for (int r = 0; r < e.mcuHeight; ++r) lumaOf(red[r], green[r], blue[r], e.luma + r * e.paddedWidth, e.paddedWidth);
  const int xStep = e.mcuWidth / 8, yStep = e.mcuHeight / 8;
  const std::int64_t chromaWidth = e.paddedWidth / xStep;
  for (int r = 0; r < 8; ++r) {
    const int at = r * yStep;
    std::uint8_t* cb = e.chroma + r * chromaWidth;
    std::uint8_t* cr = cb + 8 * chromaWidth;
    if (xStep == 1) {
      chromaOfEvery(red[at], green[at], blue[at], cb, cr, chromaWidth);
    } else {
      chromaOfEven(red[at], green[at], blue[at], cb, cr, chromaWidth);
    }
  }
}

void restartPoint(Encoding& e) {
  if (e.restartInterval <= 0 || ++e.mcusSinceRestart < e.restartInterval) return;
  e.mcusSinceRestart = 0;
  alignToByte(e.sink);
  e.sink.block[e.sink.used++] = 0xFF;
  e.sink.block[e.sink.used++] = static_cast<std::uint8_t>(0xD0 + e.markers++ % 8);
  for (Component& c : e.components) c.predictor = 0;
}

void encodeMcuRow(Encoding& e) {
  static const ZigzagPlaces kPlaces;
  alignas(32) std::int32_t arranged[64];
  const std::uint8_t* luma = e.colour ? e.luma : e.rows;
  const std::int64_t chromaWidth = e.paddedWidth / (e.mcuWidth / 8);
  for (std::int64_t c0 = 0; c0 < e.width && e.sink.code == IPI_NO_ERROR; c0 += e.mcuWidth) {
    for (int by = 0; by < e.mcuHeight; by += 8) {
      for (int bx = 0; bx < e.mcuWidth; bx += 8) {
        imgJpegForwardDct(luma + by * e.paddedWidth + c0 + bx, e.paddedWidth, e.components[0].reciprocals, arranged);
        encodeBlock(e.sink, e.components[0], arranged, kPlaces);
      }
    }
    if (e.colour) {
      const std::int64_t at = c0 / (e.mcuWidth / 8);
      for (int k = 1; k <= 2; ++k) {
        imgJpegForwardDct(e.chroma + (k - 1) * 8 * chromaWidth + at, chromaWidth, e.components[k].reciprocals,
                          arranged);
        encodeBlock(e.sink, e.components[k], arranged, kPlaces);
      }
    }
    restartPoint(e);
  }
}

int encodePlanes(Encoding& e) {
  const ImgAccessor* a = e.reader;
  const std::int64_t zStep = e.width * e.height, tStep = zStep * a->zDimension, bStep = tStep * a->tDimension;
  for (std::int64_t t = 0; t < a->tDimension; ++t) {
    for (std::int64_t z = 0; z < a->zDimension; ++z) {
      for (std::int64_t r0 = 0; r0 < e.height; r0 += e.mcuHeight) {
        if (int code = fetchRows(e, t * tStep + z * zStep, bStep, r0)) return code;
        if (e.colour) convertRows(e);
        encodeMcuRow(e);
        if (e.sink.code != IPI_NO_ERROR) return e.sink.code;
      }
    }
  }
  alignToByte(e.sink);  // the last byte completed with 0 bits
  drain(e.sink);
  return e.sink.code;
}

int encode(ImgContext context, ImgObject source, ImgObject destination, int mcuWidth, int mcuHeight, bool colour) {
  Encoding e{};
  e.context = context;
  e.mcuWidth = mcuWidth;
  e.mcuHeight = mcuHeight;
  e.colour = colour;
  e.reader = imgOpenAccessor(context, source, "r", 1, nullptr, 0);
  ImgAccessor* writer = e.reader ? imgOpenAccessor(context, destination, "w", 0, nullptr, 0) : nullptr;
  auto* tables = writer ? static_cast<Tables*>(imgAlloc(context, sizeof(Tables))) : nullptr;
  int code = tables ? encodeTables(context, destination, colour, tables) : Ipi003b(context);
  if (code == IPI_NO_ERROR && (imgAttributeOf(context, source, "dataType") != IPI_NONNEGATIVE ||
                               imgAttributeOf(context, source, "dataPrecision") != 8)) {
    code = imgFail(context, IPI_MISMATCH_DATA_TYPE);
  }
  if (code == IPI_NO_ERROR) {
    e.restartInterval = static_cast<std::int32_t>(imgAttributeOf(context, destination, "restartInterval"));
    e.width = e.reader->xDimension;
    e.height = e.reader->yDimension;
    e.paddedWidth = (e.width + mcuWidth - 1) / mcuWidth * mcuWidth;
    const int chroma = colour ? 1 : 0;
    e.components[0] = {&tables->dc[0], &tables->ac[0], tables->reciprocals[0], 0};
    e.components[1] = {&tables->dc[chroma], &tables->ac[chroma], tables->reciprocals[chroma], 0};
    e.components[2] = e.components[1];
    const auto lines = static_cast<std::size_t>(mcuHeight * e.paddedWidth);
    const auto chromaLines = static_cast<std::size_t>(colour ? 2 * 8 * e.paddedWidth : 0);
    e.rows = static_cast<std::uint8_t*>(imgAlloc(context, (colour ? 4 : 1) * lines + chromaLines + 1));
    if (e.rows && colour) {
      e.luma = e.rows + 3 * lines;
      e.chroma = e.luma + lines;
    }
    e.sink = {context, writer->dataView, 0, 0, static_cast<std::uint8_t*>(imgAlloc(context, kBlockBytes)), 0, 0};
    code = e.rows && e.sink.block ? IPI_NO_ERROR : Ipi003b(context);
  }
  if (code == IPI_NO_ERROR && e.width > 0 && e.height > 0) code = encodePlanes(e);
  imgFree(context, e.sink.block);
  imgFree(context, e.rows);
  imgFree(context, tables);
  imgCloseAccessor(context, writer);
  imgCloseAccessor(context, e.reader);
  return code;
}

}  // namespace

int imgJpegEncodeGrey(ImgContext context, ImgObject source, ImgObject destination, int, int) {
  return encode(context, source, destination, 8, 8, false);
}

int imgJpegEncodeColour(ImgContext context, ImgObject source, ImgObject destination, int mcuWidth, int mcuHeight) {
  return encode(context, source, destination, mcuWidth, mcuHeight, true);
}

int imgDctCompress(ImgContext context, ImgObject source, ImgObject destination) {
  return imgJpegCodec(context, source, destination, IPI_DCT_ENCODE);
}
