// The fax encoder (Ipi700 for compressions 80, 81, 82 and 90): each line's
// changing elements found a byte at a time, coded one- or two-dimensionally
// by the codes of T.4 and T.6, the bits ORed into a 64 KiB block with two
// bytes of overflow that goes out whole.
#include <algorithm>
#include <bit>
#include <cstring>

#include "codecs/fax_codes.h"
#include "interchange.h"

namespace {

constexpr std::int64_t kBlockBytes = 65536;
constexpr std::int64_t kBlockBits = 8 * kBlockBytes;
constexpr std::int64_t kExtendedRun = 2560;
constexpr int kSentinels = 4;

enum class Scheme { OneD, TwoD, T6, ModifiedHuffman };

}  // namespace

// The encoder's state for one call.
struct ImgFaxWriter {
  ImgContext context;
  ImgAccessor* destination;
  std::uint8_t* block;       // kBlockBytes + 2, zero-filled
  std::int64_t bitPosition;  // in the block
  std::int64_t totalBits;
  std::int64_t blockLimit;
  std::int64_t writeOffset;  // of the block's first byte in the destination's data
  std::int64_t capacityBits;
  bool checkCapacity;  // the destination is not a file: it holds capacityBits at most
};

int imgFaxFlush(ImgFaxWriter* w) {
  if (w->checkCapacity && w->totalBits > w->capacityBits) return imgFail(w->context, IPI_INSUFFICIENT_SIZE);
  if (imgWriteBytes(w->context, w->destination->dataView, w->writeOffset, w->block, kBlockBytes) != kBlockBytes) {
    return Ipi003b(w->context);
  }
  w->writeOffset += kBlockBytes;
  w->bitPosition -= w->blockLimit;
  w->block[0] = w->block[kBlockBytes];
  w->block[1] = w->block[kBlockBytes + 1];
  std::memset(w->block + 2, 0, kBlockBytes);
  return IPI_NO_ERROR;
}

namespace {

struct Encoder {
  ImgFaxWriter* w;
  Scheme scheme;
  std::int64_t width;
  bool eolAligned;  // "eolState" 1
  int k;
  int code;  // the first failure of a flush
};

// n bits (at most 13) of bits, most significant first.
inline void put(Encoder& e, std::uint32_t bits, int n) {
  if (e.code) return;  // a block that could not go out stays full
  ImgFaxWriter* w = e.w;
  const std::int64_t at = w->bitPosition >> 3;
  const int shift = static_cast<int>(w->bitPosition & 7);
  const std::uint32_t v = bits << (24 - n - shift);
  w->block[at] |= static_cast<std::uint8_t>(v >> 16);
  w->block[at + 1] |= static_cast<std::uint8_t>(v >> 8);
  w->block[at + 2] |= static_cast<std::uint8_t>(v);
  w->bitPosition += n;
  w->totalBits += n;
  if (w->bitPosition >= w->blockLimit) e.code = imgFaxFlush(w);
}

// Zero bits up to the next total that leaves remainder modulo 8.
inline void padTo(Encoder& e, int remainder) {
  const int n = static_cast<int>(((remainder - e.w->totalBits) % 8 + 8) % 8);
  if (n) put(e, 0, n);
}

inline void putCode(Encoder& e, const ImgFaxCode& c) { put(e, c.bits, c.length); }

void putRun(Encoder& e, std::int64_t run, bool black) {
  const ImgFaxCode* codes = black ? kFaxBlackCodes : kFaxWhiteCodes;
  if (run > kExtendedRun) {
    for (std::int64_t n = (run - 1) / kExtendedRun; n > 0; --n) putCode(e, kFaxExtendedCodes[12]);
    run = (run - 1) % kExtendedRun + 1;
  }
  if (run >= 64) {
    const std::int64_t m = run / 64;
    putCode(e, m <= 27 ? codes[63 + m] : kFaxExtendedCodes[m - 28]);
  }
  putCode(e, codes[run % 64]);
}

void putEol(Encoder& e) { put(e, 1, 12); }

// The changing elements of a line of width pixels (most significant bit
// first from bit 0 of row): the first pixel of every run but a leading white
// one, then kSentinels copies of the width.
std::int64_t changes(const std::uint8_t* row, std::int64_t width, std::int32_t* list) {
  const std::int64_t bytes = (width + 7) / 8;
  std::int64_t n = 0, pos = 0;
  bool black = false;  // the colour of the run at pos
  for (;;) {
    std::int64_t i = pos >> 3;
    const std::uint8_t flip = black ? 0xFF : 0x00;  // bits of the other colour become 1
    std::uint8_t b = i < bytes ? static_cast<std::uint8_t>((row[i] ^ flip) & (0xFF >> (pos & 7))) : 0;
    while (!b && ++i < bytes) {
      const std::uint8_t whole = static_cast<std::uint8_t>(row[i] ^ flip);
      if (whole) b = whole;
    }
    if (i >= bytes) break;
    pos = 8 * i + std::countl_zero(b);
    if (pos >= width) break;
    list[n++] = static_cast<std::int32_t>(pos);
    black = !black;
  }
  for (int s = 0; s < kSentinels; ++s) list[n + s] = static_cast<std::int32_t>(width);
  return n;
}

void codeOneD(Encoder& e, const std::int32_t* line) {
  std::int64_t at = 0;
  bool black = false;
  for (int i = 0;; ++i) {
    const std::int64_t next = line[i];
    putRun(e, next - at, black);
    if (next >= e.width) return;
    at = next;
    black = !black;
  }
}

void putVertical(Encoder& e, std::int64_t d) {
  static constexpr std::uint8_t kBits[7] = {0x2, 0x2, 0x2, 0x1, 0x3, 0x3, 0x3};
  static constexpr std::uint8_t kLengths[7] = {7, 6, 3, 1, 3, 6, 7};
  put(e, kBits[d + 3], kLengths[d + 3]);
}

void codeTwoD(Encoder& e, const std::int32_t* line, const std::int32_t* reference) {
  const std::int64_t width = e.width;
  std::int64_t a0 = -1;
  int colour = 0;  // 0 white, 1 black: the colour of a0
  std::int64_t ia = 0, jb = 0;
  while (a0 < width) {
    // b1: the first reference element past a0 that changes to the other colour.
    std::int64_t j = jb > 0 ? jb - 1 : 0;
    while (reference[j] <= a0) ++j;
    if ((j & 1) != colour) ++j;
    jb = j;
    const std::int64_t b1 = reference[j], b2 = reference[j + 1], a1 = line[ia];
    if (b2 < a1) {
      put(e, 0x1, 4);  // pass
      a0 = b2;
    } else if (a1 - b1 >= -3 && a1 - b1 <= 3) {
      putVertical(e, a1 - b1);
      a0 = a1;
      colour ^= 1;
      ++ia;
    } else {
      const std::int64_t a2 = line[ia + 1];
      put(e, 0x1, 3);  // horizontal
      putRun(e, a1 - std::max<std::int64_t>(a0, 0), colour != 0);
      putRun(e, a2 - a1, colour == 0);
      a0 = a2;
      ia += 2;
    }
  }
}

struct Lines {
  const ImgAccessor* reader;
  std::uint8_t* aligned;  // one line, most significant bit first from bit 0
  const std::uint8_t* reversed;
};

// The line at element offset from the source, shifted to bit 0 and in
// most significant bit first order.
const std::uint8_t* lineOf(ImgContext context, Lines& l, std::int64_t offset, std::int64_t width) {
  const std::uint8_t* in = imgLineForRead(context, l.reader->dataView, offset);
  if (!in) return nullptr;
  const int shift = static_cast<int>(offset % 8);
  const bool lsbFirst = l.reader->bitOrder == IPI_LSB_FIRST;
  if (shift == 0 && !lsbFirst) return in;
  const std::int64_t bytes = (width + 7) / 8, have = (shift + width + 7) / 8;
  auto at = [&](std::int64_t i) -> std::uint32_t { return i < have ? (lsbFirst ? l.reversed[in[i]] : in[i]) : 0; };
  for (std::int64_t i = 0; i < bytes; ++i) {
    l.aligned[i] = static_cast<std::uint8_t>((at(i) << shift | at(i + 1) >> (8 - shift)) & 0xFF);
  }
  return l.aligned;
}

int schemeOf(ImgContext context, std::int32_t compression, Scheme* scheme) {
  switch (compression) {
    case IPI_COMPRESSION_T4_1D:
      *scheme = Scheme::OneD;
      return IPI_NO_ERROR;
    case IPI_COMPRESSION_T4_2D:
      *scheme = Scheme::TwoD;
      return IPI_NO_ERROR;
    case IPI_COMPRESSION_T6:
      *scheme = Scheme::T6;
      return IPI_NO_ERROR;
    case IPI_COMPRESSION_MODIFIED_HUFFMAN:
      *scheme = Scheme::ModifiedHuffman;
      return IPI_NO_ERROR;
    default:
      return imgFail(context, IPI_NON_PERMISSIBLE_OPTION);
  }
}

// The options of the destination; *tiffCounts the strip byte counts of a
// TIFF destination that wants the coded length, else null.
int optionsOf(ImgContext context, ImgObjectRecord* d, Encoder* e, std::int32_t** tiffCounts) {
  const ImgAttributes& a = d->attributes;
  if (int code = schemeOf(context, a.compression, &e->scheme)) return code;
  e->eolAligned = (e->scheme == Scheme::OneD || e->scheme == Scheme::TwoD) && a.eolState == 1;
  e->k = a.k;
  if (e->scheme == Scheme::TwoD && e->k != 2 && e->k != 4) return imgFail(context, IPI_NON_PERMISSIBLE_OPTION);
  *tiffCounts = nullptr;
  switch (a.fileFormat) {
    case IPI_FILE_TIFF: {
      const ImgTiffInfo* tiff = d->formatInfo ? &d->formatInfo->tiff : nullptr;
      const std::int32_t strips = tiff ? tiff->stripsPerImage : 0;
      if (strips < 0) return imgFail(context, IPI_NON_PERMISSIBLE_OPTION);
      if (strips > 0) {
        if (tiff->rowsPerStrip <= 0 || !tiff->stripByteCounts) return imgFail(context, IPI_NON_PERMISSIBLE_OPTION);
        *tiffCounts = tiff->stripByteCounts;
      }
      return IPI_NO_ERROR;
    }
    case IPI_FILE_PAGE_STREAM:
      return e->eolAligned ? imgFail(context, IPI_NON_PERMISSIBLE_OPTION) : IPI_NO_ERROR;
    case IPI_FILE_RAW:
      return e->scheme == Scheme::ModifiedHuffman ? imgFail(context, IPI_NON_PERMISSIBLE_OPTION) : IPI_NO_ERROR;
    default:
      return imgFail(context, IPI_NON_PERMISSIBLE_OPTION);
  }
}

int codePlanes(Encoder& e, Lines& lines, const ImgRanges& r, std::int32_t* current, std::int32_t* reference) {
  const ImgAccessor* a = lines.reader;
  const std::int64_t width = e.width;
  for (std::int64_t b = 0; b < r.b; ++b) {
    for (std::int64_t t = 0; t < r.t; ++t) {
      for (std::int64_t z = 0; z < r.z; ++z) {
        for (int s = 0; s < kSentinels; ++s) reference[s] = static_cast<std::int32_t>(width);  // a white line
        for (std::int64_t y = 0; y < r.y; ++y) {
          const std::int64_t offset = (((b * a->tDimension + t) * a->zDimension + z) * a->yDimension + y) * a->xDimension;
          const std::uint8_t* row = lineOf(e.w->context, lines, offset, width);
          if (!row) return Ipi003b(e.w->context);
          changes(row, width, current);
          const bool twoD = e.scheme == Scheme::T6 || (e.scheme == Scheme::TwoD && y % e.k != 0);
          if (e.scheme == Scheme::OneD) putEol(e);
          if (e.scheme == Scheme::TwoD) put(e, twoD ? 0x2 : 0x3, 13);  // EOL and the tag bit
          if (twoD) {
            codeTwoD(e, current, reference);
          } else {
            codeOneD(e, current);
          }
          if (e.eolAligned && y + 1 < r.y) padTo(e, 4);
          if (e.scheme == Scheme::ModifiedHuffman) padTo(e, 0);
          if (e.code) return e.code;
          std::swap(current, reference);
        }
        switch (e.scheme) {
          case Scheme::OneD:
            if (e.eolAligned) padTo(e, 0);
            for (int i = 0; i < 6; ++i) putEol(e);
            break;
          case Scheme::TwoD:
            if (e.eolAligned) padTo(e, 2);
            for (int i = 0; i < 6; ++i) put(e, 0x3, 13);
            break;
          case Scheme::T6:
            putEol(e);
            putEol(e);
            break;
          case Scheme::ModifiedHuffman:
            break;
        }
        if (e.code) return e.code;
      }
    }
  }
  return IPI_NO_ERROR;
}

}  // namespace

int imgFaxCompress(ImgContext context, ImgObject source, ImgObject destination) {
  ImgObjectRecord* s = imgCheckObject(context, source);
  ImgObjectRecord* d = s ? imgCheckObject(context, destination) : nullptr;
  if (!d) return Ipi003b(context);
  ImgAccessor* reader = imgOpenAccessor(context, source, "r", 1, nullptr, 0);
  // The coded bytes are exactly what is written: a view without lines pads nothing.
  ImgAccessor* writer = reader ? imgOpenAccessor(context, destination, "w", 0, nullptr, 0) : nullptr;
  if (!writer) {
    imgCloseAccessor(context, reader);
    return Ipi003b(context);
  }
  const ImgRanges r = imgCommonRanges(reader, writer);
  ImgFaxWriter w{context, writer, nullptr, 0, 0, kBlockBits, 0, 0, d->attributes.repository != IPI_FILE};
  Encoder e{&w, Scheme::T6, r.x, false, 2, IPI_NO_ERROR};
  std::int32_t* counts = nullptr;
  int code = optionsOf(context, d, &e, &counts);
  std::int32_t* lists = nullptr;
  std::uint8_t* aligned = nullptr;
  if (code == IPI_NO_ERROR) {
    const auto entries = static_cast<std::size_t>(r.x + kSentinels);
    w.block = static_cast<std::uint8_t*>(imgAlloc(context, kBlockBytes + 2));
    lists = static_cast<std::int32_t*>(imgAlloc(context, 2 * entries * sizeof(std::int32_t)));
    aligned = static_cast<std::uint8_t*>(imgAlloc(context, static_cast<std::size_t>((r.x + 7) / 8 + 1)));
    if (!w.block || !lists || !aligned) code = Ipi003b(context);
    const ImgAttributes& a = d->attributes;
    w.capacityBits = static_cast<std::int64_t>(a.xDimension) * a.yDimension * a.zDimension * a.tDimension * a.bDimension;
    if (code == IPI_NO_ERROR && (reader->dataType != IPI_BOOLEAN || writer->dataType != IPI_BOOLEAN)) {
      code = imgFail(context, IPI_MISMATCH_DATA_TYPE);
    }
    if (code == IPI_NO_ERROR) {
      Lines lines{reader, aligned, imgFaxReversedBytes()};
      code = codePlanes(e, lines, r, lists, lists + entries);
    }
  }
  if (code == IPI_NO_ERROR) {
    const std::int64_t bytes = (w.totalBits + 7) / 8;
    const std::int64_t last = (w.bitPosition + 7) / 8;
    if (w.checkCapacity && w.totalBits > w.capacityBits) {
      code = imgFail(context, IPI_INSUFFICIENT_SIZE);
    } else if (last > 0 && imgWriteBytes(context, writer->dataView, w.writeOffset, w.block, last) != last) {
      code = Ipi003b(context);
    } else {
      if (counts) counts[0] = static_cast<std::int32_t>(bytes);
      code = Ipi006a(context, destination, "size", static_cast<std::intptr_t>(bytes));
    }
  }
  imgFree(context, aligned);
  imgFree(context, lists);
  imgFree(context, w.block);
  imgCloseAccessor(context, writer);
  imgCloseAccessor(context, reader);
  return code;
}
