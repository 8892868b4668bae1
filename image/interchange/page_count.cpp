// Ipi704 and Ipi704w: the pages of a TIFF file (its directory chain) or of
// a page-image stream (format 216, its page records), read through a
// temporary object over the file or the memory block.
#include <cstring>
#include <unordered_set>

#include "interchange.h"

namespace {

// Reads through the temporary object; a memory block is checked against
// its size before each read (8 when a read would end beyond it).
struct Walk {
  ImgContext context;
  ImgStorage* view;
  // False for a named file, whose size is passed as 0 and never consulted; there only a short
  // count from imgReadBytes shows that the data has ended.
  bool memory;
  std::int64_t size;
  bool read(std::int64_t offset, void* bytes, std::int64_t count) {
    // A read may end exactly at size: with 10 bytes, two bytes at offset 8 pass and two at offset
    // 9 are refused.
    if (memory && (offset < 0 || offset + count > size)) {
      imgReportError(context, IPI_INSUFFICIENT_SIZE);
      return false;
    }
    return imgReadBytes(context, view, offset, bytes, count) == count;
  }
};

// Unlike imgFail this answers 0, not the code, because its callers return a page count and 0 is
// their failure value.
std::int32_t fail(ImgContext context, int code) {
  imgReportError(context, code);
  return 0;
}

// The directories of the chain; 22 as soon as an offset comes back.
std::int32_t countTiff(Walk& w) {
  // Eight bytes hold only the header, so a block needs more than that before a directory can
  // exist.
  if (w.memory && w.size <= 8) return fail(w.context, IPI_INSUFFICIENT_SIZE);
  std::uint8_t h[8];
  if (!w.read(0, h, 8)) return 0;
  const bool little = h[0] == 'I' && h[1] == 'I';
  if (!little && !(h[0] == 'M' && h[1] == 'M')) return fail(w.context, IPI_SYNTAX_ERROR);
  // Both lambdas follow the byte order chosen by the first two bytes, so every later field must be
  // read through them.
  auto u16 = [little](const std::uint8_t* p) {
    return little ? imgGetLe16(p) : static_cast<std::uint16_t>(p[0] << 8 | p[1]);
  };
  auto u32 = [little](const std::uint8_t* p) {
    return little ? imgGetLe32(p)
                  : static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
                        static_cast<std::uint32_t>(p[2]) << 8 | p[3];
  };
  if (u16(h + 2) != 42) return fail(w.context, IPI_SYNTAX_ERROR);
  // Holds each directory offset already visited. Without it, a chain that points back to an
  // earlier directory would never end.
  std::unordered_set<std::uint32_t> seen;
  std::int32_t count = 0;
  // Offset 0 ends the chain, so a header whose first offset is 0 gives a count of 0 without an
  // error being recorded here.
  for (std::uint32_t offset = u32(h + 4); offset != 0;) {
    if (!seen.insert(offset).second) return fail(w.context, IPI_SYNTAX_ERROR);  // the chain loops
    ++count;
    std::uint8_t n[2], next[4];
    if (!w.read(offset, n, 2)) return 0;
    // The next offset follows the two-byte entry count and its 12-byte entries: a directory at 8
    // with 3 entries has it at 8 + 2 + 36 = 46. The sum is 64-bit so that an offset near 2^32
    // cannot wrap to a low one.
    if (!w.read(static_cast<std::int64_t>(offset) + 2 + 12 * static_cast<std::int64_t>(u16(n)), next, 4)) return 0;
    offset = u32(next);
  }
  return count;
}

// ---- format 216 ---------------------------------------------------------------------------

struct Record {
  std::uint8_t tag[2];
  std::uint32_t length;  // 0x8000: open length
};

// Takes two tag bytes and a big-endian length, so F1 10 80 00 is tag F1 10 with open length. The
// position moves on only when the read succeeds.
bool readRecord(Walk& w, std::int64_t* at, Record* r) {
  std::uint8_t b[4];
  if (!w.read(*at, b, 4)) return false;
  *at += 4;
  r->tag[0] = b[0];
  r->tag[1] = b[1];
  r->length = static_cast<std::uint32_t>(b[2] << 8 | b[3]);
  return true;
}

bool is(const Record& r, std::uint8_t a, std::uint8_t b) { return r.tag[0] == a && r.tag[1] == b; }
bool isEnd(const Record& r) { return is(r, 0xF0, 0x00) && r.length == 0; }
bool open(const Record& r) { return r.length == 0x8000; }

// Steps over a record's byte count (checked against a memory block's size).
int skipCount(Walk& w, std::int64_t* at, const Record& r) {
  // Refuses the open length and any other with the top bit set, so one step covers at most 32767
  // bytes. Records of open length must be walked to their end record instead.
  if (r.length & 0x8000) return imgFail(w.context, IPI_SYNTAX_ERROR);
  if (w.memory && *at + r.length > w.size) return imgFail(w.context, IPI_INSUFFICIENT_SIZE);
  *at += r.length;
  return IPI_NO_ERROR;
}

// -1: a read failed (its code recorded); else 0 or the recorded code.
constexpr int kReadFailed = -1000;

// Turns the reader's bool into a code, letting the walkers pass any nonzero value straight up.
// countPageStream tests only for nonzero, so this value never reaches a caller of the entries.
int next(Walk& w, std::int64_t* at, Record* r) { return readRecord(w, at, r) ? IPI_NO_ERROR : kReadFailed; }

// Starts just behind an image record of open length and consumes everything through its end
// record, which leaves the position at the record that follows.
int walkImage(Walk& w, std::int64_t* at) {
  for (;;) {
    Record r{};
    if (int code = next(w, at, &r)) return code;
    if (isEnd(r)) return IPI_NO_ERROR;
    if (is(r, 0xF5, 0x00) || is(r, 0xF4, 0x01)) {
      if (int code = skipCount(w, at, r)) return code;
    } else if (is(r, 0xF5, 0x01) && open(r)) {
      for (;;) {  // a run of F0 04 records, each with its byte count
        if (int code = next(w, at, &r)) return code;
        // This end closes only the F5 01 run; the image needs a further end record of its own,
        // which the outer loop looks for.
        if (isEnd(r)) break;
        if (!is(r, 0xF0, 0x04)) return imgFail(w.context, IPI_SYNTAX_ERROR);
        if (int code = skipCount(w, at, r)) return code;
      }
    } else {
      return imgFail(w.context, IPI_SYNTAX_ERROR);
    }
  }
}

// Starts behind the page's opening record and accepts one descriptor, one image record and one end
// record, in that order.
int walkPage(Walk& w, std::int64_t* at) {
  Record r{};
  if (int code = next(w, at, &r)) return code;
  if (!is(r, 0xF0, 0x04)) return imgFail(w.context, IPI_SYNTAX_ERROR);  // the page descriptor
  if (int code = skipCount(w, at, r)) return code;
  if (int code = next(w, at, &r)) return code;
  if (!is(r, 0xF1, 0x10)) return imgFail(w.context, IPI_SYNTAX_ERROR);  // the image record
  // An image of open length is walked record by record, while one with a byte count is stepped
  // over whole and its contents are not looked at.
  if (open(r)) {
    if (int code = walkImage(w, at)) return code;
  } else if (int code = skipCount(w, at, r)) {
    return code;
  }
  if (int code = next(w, at, &r)) return code;
  return isEnd(r) ? IPI_NO_ERROR : imgFail(w.context, IPI_SYNTAX_ERROR);  // the page record's end
}

std::int32_t countPageStream(Walk& w) {
  if (w.memory && w.size < 4) return fail(w.context, IPI_INSUFFICIENT_SIZE);
  std::uint8_t h[4];
  if (!w.read(0, h, 4)) return 0;
  auto digit = [](std::uint8_t b) { return b >= 0xF0 && b <= 0xF9; };
  if (!digit(h[0]) || !digit(h[1]) || h[2] != 0x23) return fail(w.context, IPI_SYNTAX_ERROR);
  // Bytes F0 to F9 stand for 0 to 9, and the two digits count 256-byte units: F1 F2 gives 12 * 256
  // = 3072, where the document record starts. F0 F0 gives 0, and the header's own bytes then fail
  // the document record test.
  std::int64_t at = (10 * (h[0] - 0xF0) + (h[1] - 0xF0)) * 256;
  if (w.memory && at > w.size - 4) return fail(w.context, IPI_INSUFFICIENT_SIZE);
  Record r{};
  if (!readRecord(w, &at, &r)) return 0;
  if (!is(r, 0xF1, 0x11) || !open(r)) return fail(w.context, IPI_SYNTAX_ERROR);  // the document record
  std::int32_t count = 0;
  for (;;) {
    if (!readRecord(w, &at, &r)) return 0;
    // The document's end record is the sole successful exit. Data that stops before it yields 0,
    // not the pages counted so far.
    if (isEnd(r)) return count;
    if (!is(r, 0xF1, 0x10) || !open(r)) return fail(w.context, IPI_SYNTAX_ERROR);
    ++count;
    if (walkPage(w, &at) != IPI_NO_ERROR) return 0;
  }
}

std::int32_t countPages(ImgContext context, const ImgAttr* attributes, int count, ImgFileFormat fileFormat, bool memory,
                        std::int64_t size) {
  if (fileFormat != IPI_FILE_TIFF && fileFormat != IPI_FILE_PAGE_STREAM) {
    return fail(context, IPI_NON_PERMISSIBLE_OPTION);
  }
  // Once the object exists, every path reaches Ipi002 below, and an opened accessor is closed
  // before that.
  ImgObject file = Ipi000(context, nullptr, imgClass(IPI_GENERIC_IMAGE), nullptr, attributes, count);
  if (!file) return 0;
  std::int32_t pages = 0;
  if (Ipi006a(context, file, "fileFormat", fileFormat) == IPI_NO_ERROR) {
    if (ImgAccessor* reader = imgOpenAccessor(context, file, "r", 1, nullptr, 0)) {
      Walk w{context, reader->dataView, memory, size};
      pages = fileFormat == IPI_FILE_TIFF ? countTiff(w) : countPageStream(w);
      imgCloseAccessor(context, reader);
    }
  }
  Ipi002(context, file);
  return pages;
}

}  // namespace

ZUN_EXPORT std::int32_t Ipi704(ImgContext context, const char* fileName, ImgFileFormat fileFormat) {
  if (imgCheckContext(context) != IPI_NO_ERROR) return 0;
  const ImgAttr file[] = {{"repository", IPI_FILE}, {"fileName", reinterpret_cast<std::intptr_t>(fileName)}};
  // The false and 0 switch off the bounds check in Walk, as the length of a named file is not
  // asked for here.
  return countPages(context, file, 2, fileFormat, false, 0);
}

ZUN_EXPORT std::int32_t Ipi704w(ImgContext context, const void* address, ImgFileFormat fileFormat, std::int32_t size) {
  if (imgCheckContext(context) != IPI_NO_ERROR) return 0;
  const ImgAttr memory[] = {{"repository", IPI_CALLER_MEMORY},
                            {"applicationAddressSpace", reinterpret_cast<std::intptr_t>(address)},
                            {"size", size}};
  // The size goes in twice: as an attribute of the object and as the limit that Walk checks. A
  // negative size fails the first test of either counter.
  return countPages(context, memory, 3, fileFormat, true, size);
}
