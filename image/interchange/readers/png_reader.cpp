// The PNG reader (format 259): the chunk walk with every chunk's CRC, the
// header, palette, transparency and copyright text, and the IDAT contents
// copied back to back into the destination as deflate-coded data (264),
// which the deflate decoder turns into rows.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "readers/png.h"

namespace {

// Reads a PNG in two passes that share one PngReadState. The first pass walks the chunks up to
// IEND, checks their order through the seen flags, keeps the small chunks' contents and only notes
// where the palette and the first IDAT chunk lie. The image's attributes are then set on the
// source object, whose accessor is reopened. The second pass goes back to the noted offsets and,
// depending on the import mode, fills the destination's attributes and lookup table, its data, or
// both. The running offset and CRC in the state belong to whichever chunk is being read, so each
// step sets them before use.
constexpr std::uint8_t kSignature[8] = {0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A};
// The largest chunk length accepted, 2^31 - 1; the width and height are held to the same limit.
constexpr std::uint32_t kLongestChunk = 0x7FFFFFFFu;
constexpr std::int64_t kDeflateMostExpansion = 1032;
constexpr std::int32_t kColourSpaceRgb = 121;
constexpr char kCopyrightKeyword[] = "Copyright";  // with its zero byte: 10 bytes

// Packs the letters in the order in which imgGetU32 reads them, so a type from the source compares
// as one number: "IHDR" is 0x49484452. The casts to uint8_t keep a negative char from spreading
// its sign into the upper bytes.
constexpr std::uint32_t chunkType(const char (&name)[5]) {
  return static_cast<std::uint32_t>(static_cast<std::uint8_t>(name[0])) << 24 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(name[1])) << 16 |
         static_cast<std::uint32_t>(static_cast<std::uint8_t>(name[2])) << 8 | static_cast<std::uint8_t>(name[3]);
}
constexpr std::uint32_t kIhdr = chunkType("IHDR"), kPlte = chunkType("PLTE"), kIdat = chunkType("IDAT"),
                        kIend = chunkType("IEND"), kGama = chunkType("gAMA"), kTrns = chunkType("tRNS"),
                        kText = chunkType("tEXt");

int syntax(ImgContext context) { return imgFail(context, IPI_SYNTAX_ERROR); }

struct PngReader {
  ImgContext context;
  ImgObject source;
  ImgObject destination;
  // Replaced by readPng halfway through, so helpers fetch the view through viewOf at each use and
  // must not keep it.
  ImgAccessor* reader;
  PngReadState* state;
  std::int64_t sourceBytes;  // -1 when unknown
};

ImgStorage* viewOf(const PngReader& r) { return r.reader->dataView; }

int get(const PngReader& r, std::uint8_t* buffer, std::uint32_t n) {
  return imgPngGetChunk(r.context, viewOf(r), r.state, buffer, n);
}

// Reads the stored CRC after a chunk's data and compares it.
int checkCrc(const PngReader& r) {
  std::uint8_t b[4];
  if (imgReadBytes(r.context, viewOf(r), r.state->offset, b, 4) != 4) return Ipi003b(r.context);
  r.state->offset += 4;
  return imgCrcMatches(r.state, imgGetU32(b)) ? IPI_NO_ERROR : syntax(r.context);
}

// Feeds n bytes of chunk data through the work buffer into the CRC.
int skipThrough(const PngReader& r, std::int64_t n) {
  // A length that runs past a source of known size is refused before any reading. With the size
  // unknown, a short read in the loop finds it out.
  if (r.sourceBytes >= 0 && r.state->offset + n > r.sourceBytes) return imgFail(r.context, IPI_SYSTEM_ERROR);
  while (n > 0) {
    // With the work buffer of 8192 bytes, 20000 bytes go through in steps of 8192, 8192 and 3616.
    const auto step = static_cast<std::uint32_t>(std::min<std::int64_t>(n, r.state->workSize));
    if (int code = get(r, r.state->work, step)) return code;
    n -= step;
  }
  return IPI_NO_ERROR;
}

int imgPngReadIhdr(const PngReader& r, std::uint32_t length) {
  PngReadState* s = r.state;
  // The seen flag is set only once every field has passed, and it makes a second IHDR an error.
  if (length != 13 || (s->seen & IPI_PNG_SEEN_IHDR)) return syntax(r.context);
  std::uint8_t b[13];
  if (int code = get(r, b, 13)) return code;
  s->width = imgGetU32(b);
  s->height = imgGetU32(b + 4);
  s->bitDepth = b[8];
  s->colourType = b[9];
  s->interlace = b[12];
  const std::uint8_t d = s->bitDepth;
  const bool anyDepth = d == 1 || d == 2 || d == 4 || d == 8 || d == 16;
  // Stays false for the colour types that have no case of their own, which the common test below
  // then rejects.
  bool depthFits = false;
  switch (s->colourType) {
    case 0:
      depthFits = anyDepth;
      s->channels = 1;
      break;
    case 2:
      depthFits = d == 8 || d == 16;
      s->channels = 3;
      break;
    case 3:
      depthFits = anyDepth && d != 16;
      s->channels = 1;
      break;
    case 6:
      depthFits = d == 8 || d == 16;
      s->channels = 4;
      break;
    default:  // 4 (grey with alpha) and the undefined types
      break;
  }
  if (s->width == 0 || s->height == 0 || s->width > kLongestChunk || s->height > kLongestChunk || !depthFits ||
      b[10] != 0 || b[11] != 0 || s->interlace > 1) {
    return syntax(r.context);
  }
  s->bitsPerPixel = static_cast<std::uint8_t>(d * s->channels);
  // Rows are rounded up to whole bytes: 5 pixels of 4 bits are 20 bits, and (20 + 7) / 8 gives 3.
  // The product is formed in 64 bits because the width may be close to 2^31.
  s->rowBytes = (static_cast<std::int64_t>(s->width) * s->bitsPerPixel + 7) / 8;
  s->seen |= IPI_PNG_SEEN_IHDR;
  return IPI_NO_ERROR;
}

// The palette's place is noted; it is read (and its CRC checked) when the
// lookup table takes it.
int imgPngNotePlte(const PngReader& r, std::uint32_t length) {
  PngReadState* s = r.state;
  if (!(s->seen & IPI_PNG_SEEN_IHDR) || (s->seen & IPI_PNG_SEEN_PLTE) || length % 3 != 0) return syntax(r.context);
  s->plteOffset = s->offset;
  s->paletteEntries = length / 3;
  s->seen |= IPI_PNG_SEEN_PLTE;
  // Steps over the data and the four CRC bytes. If the length passes the end of the source,
  // reading the next head in walkChunks fails.
  s->offset += static_cast<std::int64_t>(length) + 4;
  return IPI_NO_ERROR;
}

// Adds up the lengths without reading the data; imgPngCopyIdat reads it later and checks the CRCs
// then. An image with colour type 3 must have had its palette before this point.
int imgPngNoteIdat(const PngReader& r, std::uint32_t length) {
  PngReadState* s = r.state;
  if (!(s->seen & IPI_PNG_SEEN_IHDR) || (s->colourType == 3 && !(s->seen & IPI_PNG_SEEN_PLTE))) {
    return syntax(r.context);
  }
  // The offset is already past the 8-byte head. When IDAT directly follows IHDR, the offset is 41
  // here and the chunk begins at 8 + 8 + 13 + 4 = 33.
  if (!(s->seen & IPI_PNG_SEEN_IDAT)) s->firstIdat = s->offset - 8;
  s->seen |= IPI_PNG_SEEN_IDAT;
  s->idatTotal += length;
  if (s->idatTotal > IPI_MAX_DATA_BYTES) return syntax(r.context);
  s->offset += static_cast<std::int64_t>(length) + 4;
  return IPI_NO_ERROR;
}

// The value is read only so that its bytes reach the CRC; nothing keeps it. The chunk has to stand
// between IHDR and PLTE.
int imgPngReadGama(const PngReader& r, std::uint32_t length) {
  if (!(r.state->seen & IPI_PNG_SEEN_IHDR) || (r.state->seen & IPI_PNG_SEEN_PLTE) || length != 4) {
    return syntax(r.context);
  }
  std::uint8_t b[4];
  return get(r, b, 4);
}

int imgPngReadTrns(const PngReader& r, std::uint32_t length) {
  PngReadState* s = r.state;
  if (!(s->seen & IPI_PNG_SEEN_IHDR)) return syntax(r.context);
  std::uint8_t b[6];
  switch (s->colourType) {
    case 3:
      // A palette image may give alpha values for fewer entries than the palette has, but not for
      // more. A set paletteAlpha means that an earlier tRNS chunk was taken, and a second one
      // would lose that block.
      if (!(s->seen & IPI_PNG_SEEN_PLTE) || length > s->paletteEntries || length == 0 || s->paletteAlpha) {
        return syntax(r.context);
      }
      s->paletteAlpha = static_cast<std::uint8_t*>(imgAlloc(r.context, length));
      if (!s->paletteAlpha) return Ipi003b(r.context);
      // This count can also be 1 or 3, the values that stand for grey and RGB, so code that needs
      // the palette case must test paletteAlpha, as imgPngCopyHeader does.
      s->transparency = length;
      return get(r, s->paletteAlpha, length);
    case 2:
      if (length != 6) return syntax(r.context);
      if (int code = get(r, b, 6)) return code;
      s->transparentRed = imgGetU16(b);
      s->transparentGreen = imgGetU16(b + 2);
      s->transparentBlue = imgGetU16(b + 4);
      s->transparency = 3;
      return IPI_NO_ERROR;
    case 0:
      if (length != 2) return syntax(r.context);
      if (int code = get(r, b, 2)) return code;
      s->transparentGrey = imgGetU16(b);
      s->transparency = 1;
      return IPI_NO_ERROR;
    default:
      return syntax(r.context);
  }
}

// A tEXt chunk whose keyword is "Copyright" (its zero byte within the
// chunk) keeps the rest as the copyright text; other chunks are skipped.
int imgPngReadText(const PngReader& r, std::uint32_t length) {
  PngReadState* s = r.state;
  // Counts the zero byte as well, so comparing head bytes also proves that the keyword ends there
  // and is not merely the start of a longer one.
  const std::uint32_t head = sizeof kCopyrightKeyword;
  if (length < head) return skipThrough(r, length);
  std::uint8_t keyword[sizeof kCopyrightKeyword];
  if (int code = get(r, keyword, head)) return code;
  if (std::memcmp(keyword, kCopyrightKeyword, head) != 0 || s->copyright) return skipThrough(r, length - head);
  const std::uint32_t rest = length - head;
  // Checked before the allocation, so that a false length in a source of known size does not ask
  // for up to 2 GB.
  if (r.sourceBytes >= 0 && s->offset + rest > r.sourceBytes) return imgFail(r.context, IPI_SYSTEM_ERROR);
  // One byte more than the text for a closing zero. It also keeps the request above 0 when nothing
  // follows the keyword.
  s->copyright = static_cast<char*>(imgAlloc(r.context, static_cast<std::size_t>(rest) + 1));
  if (!s->copyright) return Ipi003b(r.context);
  return get(r, reinterpret_cast<std::uint8_t*>(s->copyright), rest);
}

bool isLetter(std::uint8_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// Takes every type that walkChunks has no handler for. Four bytes that are not all letters mean
// that this is no chunk head, and the walk ends there.
int imgPngSkipChunk(const PngReader& r, const std::uint8_t* type, std::uint32_t length) {
  if (!std::all_of(type, type + 4, isLetter)) return syntax(r.context);
  return skipThrough(r, length);
}

// The chunk loop up to IEND.
int walkChunks(const PngReader& r) {
  PngReadState* s = r.state;
  // The first chunk follows the 8-byte signature.
  s->offset = 8;
  for (;;) {
    std::uint8_t head[8];
    if (imgReadBytes(r.context, viewOf(r), s->offset, head, 8) != 8) return Ipi003b(r.context);
    s->offset += 8;
    const std::uint32_t length = imgGetU32(head), type = imgGetU32(head + 4);
    if (length > kLongestChunk) return syntax(r.context);
    // The CRC covers the type and the data but not the length, so the sum starts afresh here and
    // takes the last four bytes of the head first.
    imgCrcReset(s);
    if (int code = imgCrcUpdate(r.context, s, head + 4, 4)) return code;
    int code = IPI_NO_ERROR;
    // These two handlers move the offset past the chunk's CRC themselves. The handlers in the
    // other branch must leave it just behind the data, where checkCrc expects it.
    if (type == kPlte) {
      code = imgPngNotePlte(r, length);
    } else if (type == kIdat) {
      code = imgPngNoteIdat(r, length);
    } else {
      if (type == kIhdr) {
        code = imgPngReadIhdr(r, length);
      } else if (type == kIend) {
        code = length == 0 ? IPI_NO_ERROR : syntax(r.context);
      } else if (type == kGama) {
        code = imgPngReadGama(r, length);
      } else if (type == kTrns) {
        code = imgPngReadTrns(r, length);
      } else if (type == kText) {
        code = imgPngReadText(r, length);
      } else {
        code = imgPngSkipChunk(r, head + 4, length);
      }
      if (code == IPI_NO_ERROR) code = checkCrc(r);
    }
    if (code != IPI_NO_ERROR) return code;
    // IEND is the one way out with success, and only after its own CRC has matched; a source that
    // ends earlier fails at the next head.
    if (type == kIend) return IPI_NO_ERROR;
  }
}

bool expectedClass(ImgContext context, ImgObject object, ImgClassIndex expected) {
  return imgObjectIs(context, object, IPI_GENERIC_IMAGE) || imgObjectIs(context, object, expected);
}

// The image's attributes on the source object at IEND.
int imgPngSetUpImage(const PngReader& r, ImgDataType* type) {
  const PngReadState* s = r.state;
  if (!(s->seen & IPI_PNG_SEEN_IHDR) || !(s->seen & IPI_PNG_SEEN_IDAT)) return syntax(r.context);
  if (s->bitDepth == 1) {
    *type = IPI_BOOLEAN;
  } else if (s->bitDepth == 4 || s->bitDepth == 8) {
    *type = IPI_NONNEGATIVE;
  } else {
    return syntax(r.context);  // 2 and 16 bits
  }
  // Deflate gives at most 1032 bytes for one coded byte: more rows than the
  // IDAT data can hold would only run it dry after the image was made.
  if (static_cast<std::int64_t>(s->height) * s->rowBytes / kDeflateMostExpansion > s->idatTotal) {
    return syntax(r.context);
  }
  // Palette images have one channel, so they count as monochrome here and get no colourSpace.
  const bool colour = s->channels > 2;
  const ImgAttr image[] = {{"xDimension", static_cast<std::intptr_t>(s->width)},
                           {"yDimension", static_cast<std::intptr_t>(s->height)},
                           {"zDimension", 1},
                           {"tDimension", 1},
                           {"bDimension", colour ? s->channels : 1},
                           {"dataType", *type},
                           {"dataPrecision", s->bitDepth},
                           {"bitOrder", IPI_MSB_FIRST},
                           {colour ? "colourSpace" : nullptr, kColourSpaceRgb},
                           {s->copyright ? "copyright" : nullptr, reinterpret_cast<std::intptr_t>(s->copyright)}};
  // These attributes go to the source object, which is why readPng has to open its accessor again
  // afterwards.
  if (int code = Ipi006(r.context, r.source, image, static_cast<int>(std::size(image)))) return code;
  return expectedClass(r.context, r.destination, colour ? IPI_COLOUR_IMAGE : IPI_MONOCHROME_IMAGE)
             ? IPI_NO_ERROR
             : imgFail(r.context, IPI_MISMATCH_CLASS);
}

std::int32_t colourTypeCode(std::uint8_t type) {
  switch (type) {
    case 0:
      return 265;
    case 2:
      return 266;
    case 3:
      return 157;
    case 4:
      return 267;
    // Colour type 6, the one remaining type that imgPngReadIhdr lets through.
    default:
      return 268;
  }
}

// The palette from its chunk (CRC checked) into the table's three planes.
int imgPngReadPalette(const PngReader& r, ImgObject lut, std::uint32_t entries) {
  PngReadState* s = r.state;
  const std::uint32_t bytes = s->paletteEntries * 3;
  // Asks for at least one byte, so that an empty palette never turns into a request for 0 bytes.
  // The state owns this block and imgReadPng frees it, while planes is freed at the end of this
  // function.
  s->palette = static_cast<std::uint8_t*>(imgAlloc(r.context, std::max<std::uint32_t>(bytes, 1)));
  auto* planes =
      s->palette ? static_cast<std::uint8_t*>(imgAlloc(r.context, 3 * static_cast<std::size_t>(entries))) : nullptr;
  if (!planes) return Ipi003b(r.context);
  // Goes back to the noted data. The chunk's head is not read again, so its type is fed into the
  // CRC from a constant.
  s->offset = s->plteOffset;
  imgCrcReset(s);
  const std::uint8_t type[4] = {'P', 'L', 'T', 'E'};
  int code = imgCrcUpdate(r.context, s, type, 4);
  // The whole palette is read even if the table has room for fewer entries, because the CRC covers
  // all of it.
  if (code == IPI_NO_ERROR) code = get(r, s->palette, bytes);
  if (code == IPI_NO_ERROR) code = checkCrc(r);
  // The chunk may hold more or fewer colours than the table, and the smaller count keeps the loop
  // inside both arrays. With 16 entries, the blue of entry 2 moves from palette[8] to planes[34].
  const std::uint32_t shown = std::min(entries, s->paletteEntries);
  for (std::uint32_t i = 0; code == IPI_NO_ERROR && i < shown; ++i) {
    for (std::uint32_t c = 0; c < 3; ++c) planes[c * entries + i] = s->palette[3 * i + c];
  }
  // From here on each step runs only while code is still clean, so that every failure reaches the
  // release of writer and planes below.
  ImgAccessor* writer = code == IPI_NO_ERROR ? imgOpenAccessor(r.context, lut, "w", 1, nullptr, 0) : nullptr;
  if (code == IPI_NO_ERROR && !writer) code = Ipi003b(r.context);
  if (code == IPI_NO_ERROR &&
      imgWriteBytes(r.context, writer->dataView, 0, planes, 3 * static_cast<std::int64_t>(entries)) !=
          3 * static_cast<std::int64_t>(entries)) {
    code = Ipi003b(r.context);
  }
  imgCloseAccessor(r.context, writer);
  imgFree(r.context, planes);
  return code;
}

int imgPngCopyHeader(const PngReader& r, ImgDataType type) {
  ImgContext context = r.context;
  const PngReadState* s = r.state;
  const bool colour = s->channels > 2;
  // The attributes that only PNG objects have are given a name only when the destination's file
  // format is PNG.
  const bool png = imgAttributeOf(context, r.destination, "fileFormat") == IPI_FILE_PNG;
  const ImgAttr header[] = {
      {"xDimension", static_cast<std::intptr_t>(s->width)},
      {"yDimension", static_cast<std::intptr_t>(s->height)},
      {"zDimension", 1},
      {"tDimension", 1},
      {"bDimension", colour ? s->channels : 1},
      {"dataType", type},
      {"dataPrecision", s->bitDepth},
      {colour ? "colourSpace" : nullptr, kColourSpaceRgb},
      {"bitOrder", IPI_MSB_FIRST},
      {"byteOrder", IPI_MSB_FIRST},
      {"compression", IPI_COMPRESSION_DEFLATE},
      {"size", static_cast<std::intptr_t>(s->idatTotal)},
      {png ? "interlacedImage" : nullptr, s->interlace},
      {png ? "colourType" : nullptr, colourTypeCode(s->colourType)},
      {png ? "transparency" : nullptr, s->transparency ? 1 : 0},
      {png ? "transparencyGray" : nullptr, s->transparentGrey},
      {png ? "transparencyRed" : nullptr, s->transparentRed},
      {png ? "transparencyGreen" : nullptr, s->transparentGreen},
      {png ? "transparencyBlue" : nullptr, s->transparentBlue},
      {png ? "transparencyEntry" : nullptr, s->paletteAlpha ? static_cast<std::intptr_t>(s->transparency) : 0},
      {png && s->paletteAlpha ? "transparencyPaletteIndex" : nullptr, reinterpret_cast<std::intptr_t>(s->paletteAlpha)},
      {png ? "compressionDataSize" : nullptr, static_cast<std::intptr_t>(s->idatTotal)},
      {png && s->copyright ? "copyright" : nullptr, reinterpret_cast<std::intptr_t>(s->copyright)},
  };
  if (int code = Ipi006(context, r.destination, header, static_cast<int>(std::size(header)))) return code;
  const auto lut = reinterpret_cast<ImgObject>(imgAttributeOf(context, r.destination, "lut"));
  if (!lut || !imgObjectIs(context, lut, IPI_LOOKUP_TABLE)) return IPI_NO_ERROR;
  // The table has an entry for each value a sample can take, not for each colour in the chunk: 4
  // bits give 16. The depth is at most 8 here, since imgPngSetUpImage refuses 16.
  const std::uint32_t entries = (s->seen & IPI_PNG_SEEN_PLTE) ? 1u << s->bitDepth : 0;
  const ImgAttr table[] = {{"bitOrder", IPI_MSB_FIRST},
                           {"dataType", IPI_NONNEGATIVE},
                           {"bDimension", 3},
                           {"xDimension", static_cast<std::intptr_t>(entries)}};
  // The 4 is the number of rows in table and must change with them.
  if (int code = Ipi006(context, lut, table, 4)) return code;
  return entries ? imgPngReadPalette(r, lut, entries) : IPI_NO_ERROR;
}

// The IDAT chunks from the first one, back to back into the destination.
int imgPngCopyIdat(const PngReader& r) {
  ImgContext context = r.context;
  PngReadState* s = r.state;
  ImgAccessor* writer = imgOpenAccessor(context, r.destination, "w", 0, nullptr, 0);
  if (!writer) return Ipi003b(context);
  std::int64_t written = 0;
  int code = IPI_NO_ERROR;
  // This pass does not depend on where the walk or the palette left the offset.
  s->offset = s->firstIdat;
  while (code == IPI_NO_ERROR) {
    std::uint8_t head[8];
    if (imgReadBytes(context, viewOf(r), s->offset, head, 8) != 8) {
      code = Ipi003b(context);
      break;
    }
    // The first chunk of another type ends the copy. Its head has been read, but the offset has
    // not moved.
    if (imgGetU32(head + 4) != kIdat) break;
    s->offset += 8;
    std::int64_t length = imgGetU32(head);
    imgCrcReset(s);
    code = imgCrcUpdate(context, s, head + 4, 4);
    while (code == IPI_NO_ERROR && length > 0) {
      const auto step = static_cast<std::uint32_t>(std::min<std::int64_t>(length, s->workSize));
      code = get(r, s->work, step);
      // Tested before the write, so that no more than the bytes counted in the walk reach the
      // destination.
      if (code == IPI_NO_ERROR && written + step > s->idatTotal) code = syntax(context);
      if (code == IPI_NO_ERROR && imgWriteBytes(context, writer->dataView, written, s->work, step) != step) {
        code = Ipi003b(context);
      }
      written += step;
      length -= step;
    }
    // An IDAT chunk of length 0 skips the inner loop but still has its CRC checked, which also
    // moves the offset on to the next head.
    if (code == IPI_NO_ERROR) code = checkCrc(r);
  }
  imgCloseAccessor(context, writer);
  // The walk counted the IDAT chunks wherever they stood, while this loop stops at the first gap.
  // IDAT chunks with another chunk between them therefore give a smaller sum here and a syntax
  // error.
  if (code == IPI_NO_ERROR && written != s->idatTotal) code = syntax(context);
  // When only the data is imported, imgPngCopyHeader has not run, so the size is set here.
  if (code == IPI_NO_ERROR) code = Ipi006a(context, r.destination, "size", static_cast<std::intptr_t>(written));
  return code;
}

int readPng(PngReader& r, std::int32_t mode) {
  ImgContext context = r.context;
  std::uint8_t signature[8];
  if (imgReadBytes(context, viewOf(r), 0, signature, 8) != 8) return Ipi003b(context);
  if (std::memcmp(signature, kSignature, 8) != 0) return syntax(context);
  // Needed in every mode, because the place and the total of the IDAT data come from the walk.
  if (int code = walkChunks(r)) return code;
  ImgDataType type = IPI_BOOLEAN;
  if (int code = imgPngSetUpImage(r, &type)) return code;
  // The source's attributes changed: its view is made anew.
  imgCloseAccessor(context, r.reader);
  // The new accessor is stored in the caller's PngReader, so imgReadPng closes this one at the end
  // and not the one already closed.
  r.reader = imgOpenAccessor(context, r.source, "r", 1, nullptr, 0);
  if (!r.reader) return Ipi003b(context);
  if (mode != IPI_IMPORT_DATA) {
    if (int code = imgPngCopyHeader(r, type)) return code;
  }
  return mode != IPI_IMPORT_HEADER ? imgPngCopyIdat(r) : IPI_NO_ERROR;
}

}  // namespace

void imgCrcMakeTable(PngReadState* state) {
  for (std::uint32_t n = 0; n < 256; ++n) {
    std::uint32_t c = n;
    // Entry 128 shows the steps: seven shifts bring it down to 1, and the eighth shifts that bit
    // out and leaves EDB88320.
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    state->crcTable[0][n] = c;
  }
  // A loop of its own because c & 0xFF can pick any entry of table 0, which must therefore be
  // complete. Entry n of table k is the effect of byte n with k zero bytes after it.
  for (std::uint32_t n = 0; n < 256; ++n) {
    for (int k = 1; k < 8; ++k) {
      const std::uint32_t c = state->crcTable[k - 1][n];
      state->crcTable[k][n] = state->crcTable[0][c & 0xFF] ^ (c >> 8);
    }
  }
  state->crcTablePresent = true;
}

// The sum is kept in the state without the final inversion, so data may be fed in pieces of any
// size with the same result; imgCrcMatches does the inverting. 13 bytes take one step of eight and
// five single ones.
int imgCrcUpdate(ImgContext, PngReadState* state, const std::uint8_t* bytes, std::uint32_t length) {
  if (!state->crcTablePresent) imgCrcMakeTable(state);
  const auto& t = state->crcTable;
  std::uint32_t c = state->crc, i = 0;
  for (; i + 8 <= length; i += 8) {
    // The four bytes are put together lowest first by shifts, so the host's byte order does not
    // matter. The first byte goes through table 7 because seven more bytes follow it in the step.
    const std::uint32_t low =
        c ^ (static_cast<std::uint32_t>(bytes[i]) | static_cast<std::uint32_t>(bytes[i + 1]) << 8 |
             static_cast<std::uint32_t>(bytes[i + 2]) << 16 | static_cast<std::uint32_t>(bytes[i + 3]) << 24);
    c = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^ t[3][bytes[i + 4]] ^
        t[2][bytes[i + 5]] ^ t[1][bytes[i + 6]] ^ t[0][bytes[i + 7]];
  }
  for (; i < length; ++i) c = t[0][(c ^ bytes[i]) & 0xFF] ^ (c >> 8);
  state->crc = c;
  return IPI_NO_ERROR;
}

int imgPngGetChunk(ImgContext context, ImgStorage* source, PngReadState* state, std::uint8_t* buffer, std::uint32_t n) {
  if (n == 0) return IPI_NO_ERROR;
  if (imgReadBytes(context, source, state->offset, buffer, n) != n) return Ipi003b(context);
  state->offset += n;
  return imgCrcUpdate(context, state, buffer, n);
}

int imgReadPng(ImgContext context, ImgObject source, ImgObject destination, std::int32_t mode) {
  PngReader r{context, source, destination, imgOpenAccessor(context, source, "r", 1, nullptr, 0), nullptr, -1};
  int code = r.reader ? IPI_NO_ERROR : Ipi003b(context);
  if (code == IPI_NO_ERROR) {
    r.sourceBytes = imgSourceLength(context, source, r.reader->dataView);
    // Nothing here gives seen, idatTotal or the state's pointers a starting value, so the code
    // counts on imgAlloc handing out zeroed memory.
    r.state = static_cast<PngReadState*>(imgAlloc(context, sizeof(PngReadState)));
    if (r.state) r.state->work = static_cast<std::uint8_t*>(imgAlloc(context, IPI_PNG_WORK_BYTES));
    if (!r.state || !r.state->work) code = Ipi003b(context);
  }
  if (code == IPI_NO_ERROR) {
    r.state->workSize = IPI_PNG_WORK_BYTES;
    code = readPng(r, mode);
  }
  if (r.state) {
    // These are the blocks the state owns; they go before the state that holds their pointers. A
    // new buffer in PngReadState has to join this list.
    for (void* block : {static_cast<void*>(r.state->work), static_cast<void*>(r.state->palette),
                        static_cast<void*>(r.state->paletteAlpha), static_cast<void*>(r.state->copyright)}) {
      imgFree(context, block);
    }
    imgFree(context, r.state);
  }
  imgCloseAccessor(context, r.reader);
  // Both objects are marked whether the read succeeded or not, and code keeps the result of the
  // read.
  Ipi006a(context, source, "inited", 1);
  Ipi006a(context, destination, "inited", 1);
  return code;
}
