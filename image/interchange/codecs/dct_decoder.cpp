// Decoding of compression 114: the entropy-coded data of a baseline scan,
// from the tables of the source's JPEG group, into one plane (grey) or the
// three planes red, green, blue of an 8-bit image, every z and t plane in
// turn from the one stream.
#include <algorithm>
#include <cstring>

#include "codecs/dct.h"

namespace {

// A dequantized coefficient is held within this bound: no block of 8-bit
// samples has one beyond it, and with it no step of the transform can
// overflow 32 bits, whatever damaged data says.
constexpr std::int64_t kCoefficientBound = 1 << 17;

// ---- the coded bytes and their bits ------------------------------------------------------

struct BitReader {
  const std::uint8_t* data;
  std::int64_t size;
  std::int64_t position;  // the next byte to take into the buffer
  std::uint64_t buffer;   // the low `bits` bits are the next ones, most significant first
  int bits;
  int padding;    // zero bits put in past a marker or the end of the data
  bool atMarker;  // the filling stopped at 0xFF followed by neither 0x00 nor the end
};

// Fills the buffer to more than 56 bits: stuffed 0xFF 0x00 pairs give 0xFF;
// past a marker or the data's end zero bits are put in and counted.
void fill(BitReader& r) {
  while (r.bits <= 56) {
    std::uint32_t byte = 0;
    if (r.padding == 0 && r.position < r.size) {
      byte = r.data[r.position];
      if (byte != 0xFF) {
        ++r.position;
      } else if (r.position + 1 < r.size && r.data[r.position + 1] == 0x00) {
        r.position += 2;
      } else {
        r.atMarker = r.position + 1 < r.size;
        byte = 0;
        r.padding += 8;
      }
    } else {
      r.padding += 8;
    }
    r.buffer = r.buffer << 8 | byte;
    r.bits += 8;
  }
}

inline std::uint32_t peek(BitReader& r, int n) {
  if (r.bits < n) fill(r);
  return static_cast<std::uint32_t>(r.buffer >> (r.bits - n)) & ((1u << n) - 1);
}

inline void skip(BitReader& r, int n) { r.bits -= n; }

inline std::uint32_t take(BitReader& r, int n) {
  const std::uint32_t v = peek(r, n);
  skip(r, n);
  return v;
}

// The code of reading past the data: 19 at a marker, 8 at the end; 0 while
// every bit taken was a bit of the data.
inline int overrun(const BitReader& r) {
  if (r.bits >= r.padding) return IPI_NO_ERROR;
  return r.atMarker ? IPI_SEMANTIC_ERROR : IPI_INSUFFICIENT_SIZE;
}

// At a restart point: the rest of the current byte is dropped and the two
// marker bytes are read without being examined.
int restart(BitReader& r) {
  const int dataBits = r.bits - r.padding;
  // The whole bytes still in the buffer go back to the data.
  for (int k = dataBits / 8; k > 0; --k) {
    r.position -= r.position >= 2 && r.data[r.position - 1] == 0x00 && r.data[r.position - 2] == 0xFF ? 2 : 1;
  }
  r.buffer = 0;
  r.bits = 0;
  r.padding = 0;
  r.atMarker = false;
  if (r.position + 2 > r.size) {
    r.position = r.size;
    return IPI_INSUFFICIENT_SIZE;
  }
  r.position += 2;
  return IPI_NO_ERROR;
}

// ---- Huffman symbols and blocks ------------------------------------------------------------

// One symbol: the lookup of the next 9 bits, else the code grown bit by bit
// up to 16 bits (T.81 Figure F.16).
inline int decodeSymbol(BitReader& r, const ImgJpegDecodeTable& t, int* symbol) {
  const std::uint32_t prefix = peek(r, IPI_JPEG_LOOKUP_BITS);
  if (const std::uint16_t e = t.lookup[prefix]) {
    skip(r, e >> 8);
    *symbol = e & 0xFF;
    return IPI_NO_ERROR;
  }
  for (int l = IPI_JPEG_LOOKUP_BITS + 1; l <= 16; ++l) {
    const auto code = static_cast<std::int32_t>(peek(r, l));
    if (code <= t.maxCode[l]) {
      skip(r, l);
      *symbol = t.values[(t.firstIndex[l] + code - t.minCode[l]) & 0xFF];
      return IPI_NO_ERROR;
    }
  }
  return IPI_SYNTAX_ERROR;
}

// The value of s bits with its sign extended (T.81 Figure F.12).
inline std::int32_t extend(std::uint32_t v, int s) {
  return v < (1u << (s - 1)) ? static_cast<std::int32_t>(v) + 1 - (1 << s) : static_cast<std::int32_t>(v);
}

inline std::int32_t dequantize(std::int64_t value, std::int32_t multiplier) {
  return static_cast<std::int32_t>(std::clamp(value * multiplier, -kCoefficientBound, kCoefficientBound));
}

// An AC value has at most 15 bits and a multiplier at most 12 (255 x 15.4):
// the product fits 32 bits.
inline std::int32_t dequantizeAc(std::int32_t value, std::int32_t multiplier) {
  return std::clamp<std::int32_t>(value * multiplier, -kCoefficientBound, kCoefficientBound);
}

struct Component {
  const ImgJpegDecodeTable* dc;
  const ImgJpegDecodeTable* ac;
  const std::int32_t* multipliers;  // zigzag order
  std::int32_t predictor;
};

// One block's coefficients (times their multipliers, in the transform's
// arrangement) into out; *dcOnly tells that no AC coefficient was coded.
int decodeBlock(BitReader& r, Component& c, std::int32_t* out, bool* dcOnly, std::uint8_t* written, int* count) {
  int symbol = 0;
  if (int code = decodeSymbol(r, *c.dc, &symbol)) return code;
  if (symbol > 11) return IPI_SYNTAX_ERROR;  // no DC category of baseline data is above 11
  if (symbol > 0) {                          // damaged data may add up past 32 bits: the sum wraps
    const std::int32_t difference = extend(take(r, symbol), symbol);
    c.predictor =
        static_cast<std::int32_t>(static_cast<std::uint32_t>(c.predictor) + static_cast<std::uint32_t>(difference));
  }
  out[0] = dequantize(c.predictor, c.multipliers[0]);
  *dcOnly = true;
  for (int k = 1;;) {
    if (int code = decodeSymbol(r, *c.ac, &symbol)) return code;
    const int s = symbol & 15, run = symbol >> 4;
    if (s == 0) {
      if (run != 15) break;  // end of block
      if (k + 16 > 64) return IPI_SYNTAX_ERROR;
      k += 16;
      continue;
    }
    k += run;
    if (k > 63) return IPI_SYNTAX_ERROR;  // the run would leave the block
    const int at = imgJpegTransformPosition[k];
    out[at] = dequantizeAc(extend(take(r, s), s), c.multipliers[k]);
    written[(*count)++] = static_cast<std::uint8_t>(at);
    *dcOnly = false;
    if (k == 63) break;
    ++k;
  }
  return overrun(r);
}

// The samples of a block whose only coefficient is its DC: what the
// transform makes of it, every other entry staying 0 on the way.
inline std::int32_t dcSample(std::int32_t w) { return ((16 * w + 8) / 16 / 8) / 8 + 128; }

void transformBlock(const std::int32_t* coefficients, bool dcOnly, std::int32_t* samples) {
  if (dcOnly) {
    std::fill(samples, samples + 64, dcSample(coefficients[0]));
  } else {
    imgJpegInverseDctArranged(coefficients, samples);
  }
}

inline std::uint8_t clampSample(std::int32_t v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

// ---- tables from the attributes ----------------------------------------------------------

struct Tables {
  std::int32_t multipliers[2][64];  // zigzag order
  ImgJpegDecodeTable dc[2], ac[2];
};

std::uint8_t* groupTable(ImgContext context, ImgObject source, const char* name) {
  return reinterpret_cast<std::uint8_t*>(imgAttributeOf(context, source, name));
}

// Table set k (0 luminance, 1 chrominance) from the group: the quantization
// table into multipliers, the Huffman tables when all four are present.
// A table that decoding needs and the group lacks gives 22 before anything
// is decoded.
int buildTables(ImgContext context, ImgObject source, int k, Tables* t) {
  static const char* const kNames[2][5] = {
      {"luminanceQuantizationTable", "luminanceDCBITS", "luminanceDCHUFFVAL", "luminanceACBITS", "luminanceACHUFFVAL"},
      {"chrominanceQuantizationTable", "chrominanceDCBITS", "chrominanceDCHUFFVAL", "chrominanceACBITS",
       "chrominanceACHUFFVAL"}};
  std::uint8_t* table[5];
  for (int i = 0; i < 5; ++i) {
    table[i] = groupTable(context, source, kNames[k][i]);
    if (!table[i]) return imgFail(context, IPI_SYNTAX_ERROR);
  }
  std::int32_t steps[64], natural[64];
  for (int z = 0; z < 64; ++z) steps[imgJpegNaturalOrder[z]] = table[0][z];
  imgJpegScaledTable(steps, natural);
  for (int z = 0; z < 64; ++z) t->multipliers[k][z] = natural[imgJpegNaturalOrder[z]];
  if (!imgJpegBuildDecodeTable(table[1], table[2], IPI_JPEG_DC_HUFFVAL_BYTES, &t->dc[k]) ||
      !imgJpegBuildDecodeTable(table[3], table[4], IPI_JPEG_AC_HUFFVAL_BYTES, &t->ac[k])) {
    return imgFail(context, IPI_SYNTAX_ERROR);
  }
  return IPI_NO_ERROR;
}

// ---- the MCU loop --------------------------------------------------------------------------

struct Decoding {
  ImgContext context;
  BitReader bits;
  ImgAccessor* writer;
  Tables* tables;
  int mcuWidth, mcuHeight;
  int lumaBlocks;  // 1 grey; 1, 2 or 4 with Cb and Cr after them
  bool colour;
  std::int32_t restartInterval;
  std::int64_t mcusSinceRestart;
  Component components[3];
  std::int32_t* coefficients;  // the 64 of the block being decoded
  std::int32_t* samples;       // 64 per block of the MCU
  std::uint8_t* rows;          // per band, mcuHeight lines of the image's width
  std::int64_t width, height;
  int bands;  // planes written: 1, or up to 3
};

template <int W>
inline void putSamples(std::uint8_t* out, const std::int32_t* samples, std::int64_t n) {
  for (std::int64_t c = 0; c < n; ++c) out[c] = static_cast<std::uint8_t>(samples[c]);
}

// The colour MCU's pixels inside the image, from column c0, into the row
// buffers: each chroma sample's share of red, green and blue is taken once
// for the pixels it covers, so that the pixel loops run over whole lines.
template <int W, int H>
[[gnu::always_inline]] inline void storeColour(Decoding& d, std::int64_t c0, std::int64_t lines) {
  constexpr int xShift = W == 16 ? 1 : 0, yShift = H == 16 ? 1 : 0;
  const std::int64_t columns = std::min<std::int64_t>(W, d.width - c0);
  const std::int64_t plane = static_cast<std::int64_t>(H) * d.width;
  const std::int32_t* cb = d.samples + 64 * (W * H / 64);
  const std::int32_t* cr = cb + 64;
  for (std::int64_t r = 0; r < lines; ++r) {
    std::int32_t y[W], red[W], green[W], blue[W];
    const std::int32_t* cbRow = cb + 8 * (r >> yShift);
    const std::int32_t* crRow = cr + 8 * (r >> yShift);
    for (int c = 0; c < W; ++c) {
      const std::int32_t u = cbRow[c >> xShift] - 128, v = crRow[c >> xShift] - 128;
      red[c] = 359 * v + 128;
      green[c] = -88 * u - 183 * v + 128;
      blue[c] = 454 * u + 128;
    }
    const std::int32_t* luma = d.samples + 64 * ((W / 8) * (r / 8)) + 8 * (r % 8);
    for (int c = 0; c < W; ++c) y[c] = 256 * luma[64 * (c / 8) + c % 8];
    std::uint8_t* out = d.rows + r * d.width + c0;
    for (int c = 0; c < W; ++c) {
      red[c] = std::clamp((y[c] + red[c]) >> 8, 0, 255);
      green[c] = std::clamp((y[c] + green[c]) >> 8, 0, 255);
      blue[c] = std::clamp((y[c] + blue[c]) >> 8, 0, 255);
    }
    if (columns == W) {  // whole MCUs: loops of a known length
      putSamples<W>(out, red, W);
      putSamples<W>(out + plane, green, W);
      putSamples<W>(out + 2 * plane, blue, W);
    } else {
      putSamples<W>(out, red, columns);
      putSamples<W>(out + plane, green, columns);
      putSamples<W>(out + 2 * plane, blue, columns);
    }
  }
}

void storeGrey(Decoding& d, std::int64_t c0, std::int64_t lines) {
  const std::int64_t columns = std::min<std::int64_t>(8, d.width - c0);
  for (std::int64_t r = 0; r < lines; ++r) {
    std::uint8_t* out = d.rows + r * d.width + c0;
    for (std::int64_t c = 0; c < columns; ++c) out[c] = clampSample(d.samples[8 * r + c]);
  }
}

// Each layout's conversion compiled for AVX2 and for the machine's
// baseline; the loader picks one.
#define IPI_COLOUR_LAYOUT(name, w, h)                                                                             \
  IPI_AVX2_CLONES void name(Decoding& d, std::int64_t c0, std::int64_t lines) { \
    storeColour<w, h>(d, c0, lines);                                                                              \
  }
IPI_COLOUR_LAYOUT(storeColour1x1, 8, 8)
IPI_COLOUR_LAYOUT(storeColour2x1, 16, 8)
IPI_COLOUR_LAYOUT(storeColour1x2, 8, 16)
IPI_COLOUR_LAYOUT(storeColour2x2, 16, 16)
#undef IPI_COLOUR_LAYOUT

// The MCU's pixels inside the image, from column c0, into the row buffers.
void storeMcu(Decoding& d, std::int64_t c0, std::int64_t lines) {
  if (!d.colour) return storeGrey(d, c0, lines);
  if (d.mcuWidth == 8) return d.mcuHeight == 8 ? storeColour1x1(d, c0, lines) : storeColour1x2(d, c0, lines);
  return d.mcuHeight == 8 ? storeColour2x1(d, c0, lines) : storeColour2x2(d, c0, lines);
}

// The coefficient buffer stays all zero between blocks: the entries a
// block wrote are cleared once it is transformed.
int decodeMcu(Decoding& d) {
  const int blocks = d.lumaBlocks + (d.colour ? 2 : 0);
  std::int32_t* coefficients = d.coefficients;
  for (int b = 0; b < blocks; ++b) {
    Component& c = d.components[b < d.lumaBlocks ? 0 : b - d.lumaBlocks + 1];
    bool dcOnly = false;
    std::uint8_t written[64];
    int count = 0;
    const int code = decodeBlock(d.bits, c, coefficients, &dcOnly, written, &count);
    if (code == IPI_NO_ERROR) transformBlock(coefficients, dcOnly, d.samples + 64 * b);
    coefficients[0] = 0;
    for (int i = 0; i < count; ++i) coefficients[written[i]] = 0;
    if (code) return imgFail(d.context, code);
  }
  if (d.restartInterval > 0 && ++d.mcusSinceRestart == d.restartInterval) {
    d.mcusSinceRestart = 0;
    for (Component& c : d.components) c.predictor = 0;
    if (int code = restart(d.bits)) return imgFail(d.context, code);
  }
  return IPI_NO_ERROR;
}

// The lines of one MCU row, from the row buffers into each band's plane.
int writeRows(Decoding& d, std::int64_t planeOffset, std::int64_t bandStep, std::int64_t r0, std::int64_t lines) {
  ImgStorage* view = d.writer->dataView;
  for (int band = 0; band < d.bands; ++band) {
    for (std::int64_t r = 0; r < lines; ++r) {
      const std::int64_t offset = band * bandStep + planeOffset + (r0 + r) * d.width;
      std::uint8_t* line = imgLineForWrite(d.context, view, offset);
      if (!line) return Ipi003b(d.context);
      std::memcpy(line, d.rows + (band * d.mcuHeight + r) * d.width, static_cast<std::size_t>(d.width));
      if (!imgCommitLine(d.context, view, offset)) return Ipi003b(d.context);
    }
  }
  return IPI_NO_ERROR;
}

int decodePlanes(Decoding& d) {
  const ImgAccessor* w = d.writer;
  const std::int64_t zStep = d.width * d.height, tStep = zStep * w->zDimension, bStep = tStep * w->tDimension;
  for (std::int64_t t = 0; t < w->tDimension; ++t) {
    for (std::int64_t z = 0; z < w->zDimension; ++z) {
      for (std::int64_t r0 = 0; r0 < d.height; r0 += d.mcuHeight) {
        const std::int64_t lines = std::min<std::int64_t>(d.mcuHeight, d.height - r0);
        for (std::int64_t c0 = 0; c0 < d.width; c0 += d.mcuWidth) {
          if (int code = decodeMcu(d)) return code;
          storeMcu(d, c0, lines);
        }
        if (int code = writeRows(d, t * tStep + z * zStep, bStep, r0, lines)) return code;
      }
    }
  }
  return IPI_NO_ERROR;
}

// The coded bytes: a memory view's own, or a file's read whole into *copy.
int codedBytes(ImgContext context, ImgObject source, ImgAccessor* reader, BitReader* r, std::uint8_t** copy) {
  std::int64_t size = imgAttributeOf(context, source, "size");
  ImgStorage* view = reader->dataView;
  if (size < 0) size = 0;
  if (imgIsMemoryView(view)) {
    r->data = view->data;
    r->size = std::min(size, view->dataSize);
    return IPI_NO_ERROR;
  }
  *copy = static_cast<std::uint8_t*>(imgAlloc(context, static_cast<std::size_t>(size) + 1));
  if (!*copy) return Ipi003b(context);
  if (size > 0 && imgReadBytes(context, view, 0, *copy, size) != size) return Ipi003b(context);
  r->data = *copy;
  r->size = size;
  return IPI_NO_ERROR;
}

int decode(ImgContext context, ImgObject source, ImgObject destination, int mcuWidth, int mcuHeight, bool colour) {
  auto* tables = static_cast<Tables*>(imgAlloc(context, sizeof(Tables)));
  if (!tables) return Ipi003b(context);
  Decoding d{};
  d.context = context;
  d.tables = tables;
  d.mcuWidth = mcuWidth;
  d.mcuHeight = mcuHeight;
  d.colour = colour;
  d.lumaBlocks = colour ? mcuWidth * mcuHeight / 64 : 1;
  int code = buildTables(context, source, 0, tables);
  if (code == IPI_NO_ERROR && colour) code = buildTables(context, source, 1, tables);
  if (code == IPI_NO_ERROR && (imgAttributeOf(context, destination, "dataType") != IPI_NONNEGATIVE ||
                               imgAttributeOf(context, destination, "dataPrecision") != 8)) {
    code = imgFail(context, IPI_MISMATCH_DATA_TYPE);
  }
  ImgAccessor* reader = nullptr;
  std::uint8_t* copy = nullptr;
  if (code == IPI_NO_ERROR) {
    d.restartInterval = static_cast<std::int32_t>(imgAttributeOf(context, source, "restartInterval"));
    reader = imgOpenAccessor(context, source, "r", 1, nullptr, 0);
    d.writer = reader ? imgOpenAccessor(context, destination, "w", 1, nullptr, 0) : nullptr;
    code = d.writer ? codedBytes(context, source, reader, &d.bits, &copy) : Ipi003b(context);
  }
  if (code == IPI_NO_ERROR) {
    d.width = d.writer->xDimension;
    d.height = d.writer->yDimension;
    d.bands = colour ? std::min(3, d.writer->bDimension) : std::min(1, d.writer->bDimension);
    const int chroma = colour ? 1 : 0;
    d.components[0] = {&tables->dc[0], &tables->ac[0], tables->multipliers[0], 0};
    d.components[1] = {&tables->dc[chroma], &tables->ac[chroma], tables->multipliers[chroma], 0};
    d.components[2] = d.components[1];
    const std::size_t blocks = static_cast<std::size_t>(d.lumaBlocks + 2);
    d.coefficients = static_cast<std::int32_t*>(imgAlloc(context, 64 * sizeof(std::int32_t)));
    d.samples = static_cast<std::int32_t*>(imgAlloc(context, 64 * sizeof(std::int32_t) * blocks));
    d.rows = static_cast<std::uint8_t*>(
        imgAlloc(context, static_cast<std::size_t>(3 * mcuHeight) * static_cast<std::size_t>(d.width) + 1));
    code = d.coefficients && d.samples && d.rows ? IPI_NO_ERROR : Ipi003b(context);
  }
  if (code == IPI_NO_ERROR && d.width > 0 && d.height > 0) code = decodePlanes(d);
  imgFree(context, d.rows);
  imgFree(context, d.samples);
  imgFree(context, d.coefficients);
  imgFree(context, copy);
  imgCloseAccessor(context, d.writer);
  imgCloseAccessor(context, reader);
  imgFree(context, tables);
  return code;
}

}  // namespace

int imgJpegDecodeGrey(ImgContext context, ImgObject source, ImgObject destination, int, int) {
  return decode(context, source, destination, 8, 8, false);
}

int imgJpegDecodeColour(ImgContext context, ImgObject source, ImgObject destination, int mcuWidth, int mcuHeight) {
  return decode(context, source, destination, mcuWidth, mcuHeight, true);
}

int imgJpegCodec(ImgContext context, ImgObject source, ImgObject destination, std::int32_t mode) {
  if (mode != IPI_DCT_ENCODE && mode != IPI_DCT_DECODE) return imgFail(context, IPI_OUT_OF_RANGE);
  const ImgObject coded = mode == IPI_DCT_ENCODE ? destination : source;
  std::intptr_t format = 0, sampling = 0, bands = 0;
  const ImgAttr get[] = {{"fileFormat", reinterpret_cast<std::intptr_t>(&format)},
                         {"samplingFactor", reinterpret_cast<std::intptr_t>(&sampling)},
                         {"bDimension", reinterpret_cast<std::intptr_t>(&bands)}};
  if (int code = Ipi005(context, coded, get, 3)) return code;
  if (format != IPI_FILE_JPEG_STREAM) return imgFail(context, IPI_NON_PERMISSIBLE_OPTION);
  const bool encoding = mode == IPI_DCT_ENCODE;
  if (bands == 1) {
    return encoding ? imgJpegEncodeGrey(context, source, destination, 8, 8)
                    : imgJpegDecodeGrey(context, source, destination, 8, 8);
  }
  int width = 8, height = 8;
  switch (sampling) {
    case IPI_SAMPLING_1X1:
      break;
    case IPI_SAMPLING_2X1:
      width = 16;
      break;
    case IPI_SAMPLING_1X2:
      height = 16;
      break;
    case IPI_SAMPLING_2X2:
      width = height = 16;
      break;
    default:
      return imgFail(context, IPI_NON_PERMISSIBLE_OPTION);
  }
  return encoding ? imgJpegEncodeColour(context, source, destination, width, height)
                  : imgJpegDecodeColour(context, source, destination, width, height);
}

int imgDctDecompress(ImgContext context, ImgObject source, ImgObject destination) {
  return imgJpegCodec(context, source, destination, IPI_DCT_DECODE);
}
