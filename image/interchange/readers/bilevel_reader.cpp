// The bilevel raster readers (formats 215 and 250): the mark 4B 4F 4C 31,
// numbers big-endian, the lines coded with line code 217 and copied
// unchanged. Format 215 carries an image colour for the two-entry lookup
// table; format 250's height is the count of line ends in its data.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "interchange.h"
#include "w32base/memory.h"

namespace {

// Both formats begin with this mark, so it cannot tell them apart; the caller's choice of reader
// does. A wrong mark is a syntax error in read215 but a class mismatch in read250.
constexpr std::uint8_t kMark[4] = {0x4B, 0x4F, 0x4C, 0x31};
constexpr std::int64_t k215Header = 27, k250Header = 32;
// The step of read250's copy loop and also the size of the buffer imgReadBilevel250 allocates for
// it; the two must stay equal.
constexpr std::int64_t kBlockBytes = 16384;

std::uint32_t be16(const std::uint8_t* p) { return static_cast<std::uint32_t>(p[0] << 8 | p[1]); }
std::uint32_t be32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 | be16(p + 2);
}

bool bilevelClass(ImgContext context, ImgObject object) {
  return imgObjectIs(context, object, IPI_GENERIC_IMAGE) || imgObjectIs(context, object, IPI_MONOCHROME_IMAGE);
}

// Describes the destination as still coded: size is the byte count of the line code, not of the
// width by height raster.
int describe(ImgContext context, ImgObject object, std::int64_t width, std::int64_t height, std::int64_t coded) {
  const ImgAttr header[] = {{"xDimension", static_cast<std::intptr_t>(width)},
                            {"yDimension", static_cast<std::intptr_t>(height)},
                            {"zDimension", 1},
                            {"tDimension", 1},
                            {"bDimension", 1},
                            {"dataType", IPI_BOOLEAN},
                            {"bitOrder", IPI_MSB_FIRST},
                            {"byteOrder", IPI_MSB_FIRST},
                            {"dataPrecision", 1},
                            {"compression", IPI_COMPRESSION_LINE_CODE},
                            {"size", static_cast<std::intptr_t>(coded)}};
  return Ipi006(context, object, header, static_cast<int>(std::size(header)));
}

// The two entries of the lookup table: the image colour, then black.
int fillTable(ImgContext context, ImgObject destination, std::uint8_t colour) {
  const auto lut = reinterpret_cast<ImgObject>(imgAttributeOf(context, destination, "lut"));
  // A destination without a lookup table is no error; the import goes on and the colour is
  // dropped.
  if (!lut || !imgObjectIs(context, lut, IPI_LOOKUP_TABLE)) return IPI_NO_ERROR;
  const ImgAttr table[] = {
      {"bitOrder", IPI_MSB_FIRST}, {"dataType", IPI_NONNEGATIVE}, {"xDimension", 2}, {"bDimension", 3}};
  if (int code = Ipi006(context, lut, table, static_cast<int>(std::size(table)))) return code;
  // White stands for every colour byte other than the three tested below.
  std::uint8_t rgb[3] = {255, 255, 255};
  if (colour == 0xF1) std::memcpy(rgb, "\xFF\x00\x00", 3);
  if (colour == 0xF2) std::memcpy(rgb, "\x00\x00\xFF", 3);
  if (colour == 0xF4) std::memcpy(rgb, "\x00\xFF\x00", 3);
  // The table is stored band by band, both entries of each band together. Colour F2 (blue)
  // therefore gives 0 0, 0 0, 255 0, with the second entry black throughout.
  const std::uint8_t planes[6] = {rgb[0], 0, rgb[1], 0, rgb[2], 0};
  ImgAccessor* writer = imgOpenAccessor(context, lut, "w", 1, nullptr, 0);
  if (!writer) return Ipi003b(context);
  const bool written = imgWriteBytes(context, writer->dataView, 0, planes, 6) == 6;
  imgCloseAccessor(context, writer);
  return written ? IPI_NO_ERROR : Ipi003b(context);
}

int readAt(ImgContext context, ImgAccessor* file, std::int64_t offset, void* bytes, std::int64_t count) {
  return imgReadBytes(context, file->dataView, offset, bytes, count) == count ? IPI_NO_ERROR : Ipi003b(context);
}

// Format 215's coded data through a movable global memory block.
int copy215(ImgContext context, ImgAccessor* file, ImgObject destination, std::int64_t coded) {
  // At least one byte is requested because a movable block of size 0 is created discarded, and
  // GlobalLock would return null for it. An empty picture would then end as a system error.
  HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE, static_cast<SIZE_T>(std::max<std::int64_t>(coded, 1)));
  auto* bytes = handle ? static_cast<std::uint8_t*>(GlobalLock(handle)) : nullptr;
  if (!bytes) {
    // A handle can exist although locking it failed, and it still has to be freed.
    if (handle) GlobalFree(handle);
    return imgFail(context, IPI_SYSTEM_ERROR);
  }
  int code = readAt(context, file, k215Header, bytes, coded);
  // The destination is opened for writing only after all coded bytes have been read, so a short
  // file leaves its data untouched.
  ImgAccessor* writer = code == IPI_NO_ERROR ? imgOpenAccessor(context, destination, "w", 1, nullptr, 0) : nullptr;
  if (code == IPI_NO_ERROR && !writer) code = Ipi003b(context);
  if (code == IPI_NO_ERROR && coded > 0 && imgWriteBytes(context, writer->dataView, 0, bytes, coded) != coded) {
    code = Ipi003b(context);
  }
  imgCloseAccessor(context, writer);
  GlobalUnlock(handle);
  GlobalFree(handle);
  return code;
}

int read215(ImgContext context, ImgObject source, ImgObject destination, std::int32_t mode, ImgAccessor* file) {
  // The source is checked here because it receives the image's dimensions and type below; read250
  // checks the destination instead.
  if (!bilevelClass(context, source)) return imgFail(context, IPI_MISMATCH_CLASS);
  std::uint8_t h[k215Header];
  if (int code = readAt(context, file, 0, h, k215Header)) return code;
  const std::uint32_t flags = be16(h + 10);
  // Besides the mark, the flags must be 0 or 0x8000, byte 20 must be C1 and byte 22 must be 1;
  // anything else is refused before either object is changed.
  if (std::memcmp(h, kMark, 4) != 0 || (flags != 0 && flags != 0x8000) || h[20] != 0xC1 || h[22] != 1) {
    return imgFail(context, IPI_SYNTAX_ERROR);
  }
  // The width sits at the odd offset 23, behind the single bytes 20 to 22, and is put together
  // bytewise: 06 C0 gives 1728. Width and height cannot exceed 65535, while the coded length has
  // 32 bits.
  const std::int64_t coded = be32(h + 4), height = be16(h + 8), width = be16(h + 23);
  const ImgAttr image[] = {{"xDimension", static_cast<std::intptr_t>(width)},
                           {"yDimension", static_cast<std::intptr_t>(height)},
                           {"zDimension", 1},
                           {"tDimension", 1},
                           {"bDimension", 1},
                           {"dataType", IPI_BOOLEAN},
                           {"dataPrecision", 1},
                           {"bitOrder", IPI_MSB_FIRST}};
  // Done in every mode, so the source already has its boolean type when the check before the copy
  // asks for it.
  if (int code = Ipi006(context, source, image, static_cast<int>(std::size(image)))) return code;
  // A data-only import leaves the destination's description alone, so the destination must already
  // be boolean, for instance from an earlier header import.
  if (mode != IPI_IMPORT_DATA) {
    if (int code = describe(context, destination, width, height, coded)) return code;
    if (int code = fillTable(context, destination, h[21])) return code;
  }
  if (mode == IPI_IMPORT_HEADER) return IPI_NO_ERROR;
  if (imgAttributeOf(context, source, "dataType") != IPI_BOOLEAN ||
      imgAttributeOf(context, destination, "dataType") != IPI_BOOLEAN) {
    return imgFail(context, IPI_MISMATCH_DATA_TYPE);
  }
  return copy215(context, file, destination, coded);
}

// block is the caller's buffer of kBlockBytes, used again for each piece of the data.
int read250(ImgContext context, ImgObject destination, std::int32_t mode, ImgAccessor* file, std::uint8_t* block) {
  std::uint8_t h[k250Header];
  if (int code = readAt(context, file, 0, h, k250Header)) return code;
  if (std::memcmp(h, kMark, 4) != 0 || !bilevelClass(context, destination)) {
    return imgFail(context, IPI_MISMATCH_CLASS);
  }
  const std::int64_t width = be16(h + 10), coded = be32(h + 12);
  ImgAccessor* writer = nullptr;
  // A header import opens no writer but still runs the loop below, since the height is known only
  // after all coded bytes have been scanned.
  if (mode != IPI_IMPORT_HEADER && !(writer = imgOpenAccessor(context, destination, "w", 1, nullptr, 0))) {
    return Ipi003b(context);
  }
  std::int64_t lineEnds = 0;
  int code = IPI_NO_ERROR;
  for (std::int64_t done = 0; done < coded && code == IPI_NO_ERROR; done += kBlockBytes) {
    // The last piece may be shorter: 40000 coded bytes are moved as 16384, 16384 and 7232.
    const std::int64_t n = std::min(kBlockBytes, coded - done);
    code = readAt(context, file, k250Header + done, block, n);
    if (code == IPI_NO_ERROR && mode != IPI_IMPORT_DATA) {
      // Either byte value counts as one line end. As each is a single byte, a line end cannot be
      // split between two pieces, and the counts simply add up.
      lineEnds += std::count_if(block, block + n, [](std::uint8_t b) { return b == 0x7E || b == 0x7F; });
    }
    // The data offset is that of the file less the 32-byte header, so the line code starts at byte
    // 0 of the destination.
    if (code == IPI_NO_ERROR && writer && imgWriteBytes(context, writer->dataView, done, block, n) != n) {
      code = Ipi003b(context);
    }
  }
  imgCloseAccessor(context, writer);
  // A data-only import ends here: it counted no lines and has no height to set.
  if (code != IPI_NO_ERROR || mode == IPI_IMPORT_DATA) return code;
  // Comes after the loop because lineEnds is complete only then, and after the writer is closed,
  // so the description changes with no accessor of this function open on the destination.
  if (int rc = describe(context, destination, width, lineEnds, coded)) return rc;
  if (int rc = Ipi006a(context, destination, "dataType", IPI_BOOLEAN)) return rc;
  return Ipi006a(context, destination, "fileFormat", IPI_FILE_LINE_RASTER32);
}

// Called once the import's code is settled, on failure as well as success. The results of both
// calls are dropped, so they cannot replace that code.
void markInited(ImgContext context, ImgObject source, ImgObject destination) {
  Ipi006a(context, source, "inited", 1);
  Ipi006a(context, destination, "inited", 1);
}

}  // namespace

int imgReadBilevel215(ImgContext context, ImgObject source, ImgObject destination, std::int32_t mode) {
  ImgAccessor* file = imgOpenAccessor(context, source, "r", 1, nullptr, 0);
  const int code = file ? read215(context, source, destination, mode, file) : Ipi003b(context);
  imgCloseAccessor(context, file);
  markInited(context, source, destination);
  return code;
}

int imgReadBilevel250(ImgContext context, ImgObject source, ImgObject destination, std::int32_t mode) {
  ImgAccessor* file = imgOpenAccessor(context, source, "r", 1, nullptr, 0);
  auto* block = file ? static_cast<std::uint8_t*>(imgAlloc(context, kBlockBytes)) : nullptr;
  // A null block means that either the open or the allocation failed; both cases answer with the
  // code from Ipi003b.
  const int code = block ? read250(context, destination, mode, file, block) : Ipi003b(context);
  imgFree(context, block);
  imgCloseAccessor(context, file);
  markInited(context, source, destination);
  return code;
}
