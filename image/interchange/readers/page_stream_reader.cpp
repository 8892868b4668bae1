// The page-image stream reader (format 216): an EBCDIC-digit header, then
// tagged records; each page's image content is a run of small items, one
// of which holds the coding, resolution, size and data of the page. Coded
// pages stay coded (T.4, T.6); uncompressed rows are copied bit for bit.
#include <algorithm>
#include <cstring>
#include <iterator>

#include "interchange.h"

namespace {

constexpr std::int64_t kPiece = 32768;
constexpr std::int32_t kPerInch = 106, kPerMetre = 145;

struct Resolution {
  std::uint8_t code;
  std::int32_t x, y, unit;
};
constexpr Resolution kResolutions[] = {
    {0xB1, 480, 480, kPerInch},    {0xB3, 400, 400, kPerInch},    {0xC0, 160, 160, kPerInch},
    {0xC1, 240, 240, kPerInch},    {0xC2, 180, 180, kPerInch},    {0xC3, 200, 200, kPerInch},
    {0xC4, 300, 300, kPerInch},    {0xD0, 80, 80, kPerInch},      {0xD1, 120, 120, kPerInch},
    {0xF0, 8000, 3850, kPerMetre}, {0xF1, 8000, 7700, kPerMetre}, {0xF2, 6000, 3850, kPerMetre},
    {0xF3, 6000, 5780, kPerMetre}};

// The stream, its image content (one block, or segments) and the item being read.
struct Reader {
  ImgContext context;
  ImgStorage* view;
  std::int64_t length = 0;  // of the stream
  std::int64_t at = 0;      // the next byte of the stream
  // content
  bool segmented = false;
  std::int64_t left = 0;  // bytes of the block or of the current segment
  bool contentEnded = false;
  // item
  bool chunked = false, lastChunk = false;
  std::int64_t itemLeft = 0;  // bytes of the item's data or of its current chunk
};

int syntax(Reader& r) { return imgFail(r.context, IPI_SYNTAX_ERROR); }

// n bytes of the stream; a record, segment, item or chunk whose length runs
// past the stream's end is 22.
int readStream(Reader& r, void* bytes, std::int64_t n) {
  if (r.at + n > r.length) return syntax(r);
  if (imgReadBytes(r.context, r.view, r.at, bytes, n) != n) return Ipi003b(r.context);
  r.at += n;
  return IPI_NO_ERROR;
}

int readTag(Reader& r, std::uint8_t* tag) { return readStream(r, tag, 4); }

bool tagIs(const std::uint8_t* t, std::uint8_t a, std::uint8_t b, int c = -1, int d = -1) {
  return t[0] == a && t[1] == b && (c < 0 || t[2] == c) && (d < 0 || t[3] == d);
}

// The next segment of segmented content; the header that ends them ends
// the content.
int nextSegment(Reader& r) {
  std::uint8_t h[4];
  if (int code = readTag(r, h)) return code;
  if ((h[0] == 0xF0 && h[1] == 0x00) || (h[2] & 0x80)) {
    r.contentEnded = true;
    return IPI_NO_ERROR;
  }
  if (!tagIs(h, 0xF0, 0x04)) return syntax(r);
  r.left = (h[2] << 8 | h[3]);
  return IPI_NO_ERROR;
}

// n bytes of the image content; more than it holds is 22.
int readContent(Reader& r, std::uint8_t* bytes, std::int64_t n) {
  while (n > 0) {
    while (r.left == 0) {
      if (!r.segmented || r.contentEnded) return syntax(r);
      if (int code = nextSegment(r)) return code;
    }
    const std::int64_t step = std::min(n, r.left);
    if (int code = readStream(r, bytes, step)) return code;
    bytes += step;
    n -= step;
    r.left -= step;
  }
  return IPI_NO_ERROR;
}

// What is left of the content, segments up to their end header included.
int skipContent(Reader& r) {
  r.at += r.left;
  r.left = 0;
  while (r.segmented && !r.contentEnded) {
    if (int code = nextSegment(r)) return code;
    r.at += r.left;
    r.left = 0;
  }
  return r.at <= r.length ? IPI_NO_ERROR : syntax(r);
}

// The image start, the parameter block and the content header.
int openContent(Reader& r, bool* closedByTag) {
  std::uint8_t t[4];
  if (int code = readTag(r, t)) return code;
  if (!tagIs(t, 0xF1, 0x10)) return syntax(r);
  *closedByTag = t[2] == 0x80 && t[3] == 0x00;
  if (int code = readTag(r, t)) return code;
  if (!tagIs(t, 0xF5, 0x00) || (t[2] & 0x80)) return syntax(r);
  r.at += t[2] << 8 | t[3];
  if (r.at > r.length) return syntax(r);
  if (int code = readTag(r, t)) return code;
  r.contentEnded = false;
  if (tagIs(t, 0xF4, 0x01)) {
    r.segmented = false;
    r.left = (t[2] & 0x7F) << 8 | t[3];
  } else if (tagIs(t, 0xF5, 0x01)) {
    r.segmented = true;
    r.left = 0;
  } else {
    return syntax(r);
  }
  return IPI_NO_ERROR;
}

// ---- items --------------------------------------------------------------------------------

int itemHeader(Reader& r, int* group, int* number) {
  std::uint8_t h[2];
  if (int code = readContent(r, h, 2)) return code;
  const int v = h[0] << 8 | h[1];
  *group = v >> 12;
  *number = (v >> 5) & 0x7F;
  const int n = v & 31;
  r.chunked = n == 31;
  r.lastChunk = !r.chunked;
  r.itemLeft = r.chunked ? 0 : n;
  return IPI_NO_ERROR;
}

// Up to n bytes of the item's data; *got 0 at its end.
int readItem(Reader& r, std::uint8_t* bytes, std::int64_t n, std::int64_t* got) {
  *got = 0;
  while (n > 0) {
    if (r.itemLeft == 0) {
      if (r.lastChunk) return IPI_NO_ERROR;
      std::uint8_t h[2];
      if (int code = readContent(r, h, 2)) return code;
      r.lastChunk = !(h[0] & 0x80);
      r.itemLeft = (h[0] & 0x7F) << 8 | h[1];
      continue;
    }
    const std::int64_t step = std::min(n, r.itemLeft);
    if (int code = readContent(r, bytes, step)) return code;
    bytes += step;
    n -= step;
    *got += step;
    r.itemLeft -= step;
  }
  return IPI_NO_ERROR;
}

int skipItem(Reader& r, std::uint8_t* buffer) {
  for (std::int64_t got = 1; got > 0;) {
    if (int code = readItem(r, buffer, kPiece, &got)) return code;
  }
  return IPI_NO_ERROR;
}

bool skippedItem(int g, int e) {
  return (g == 0 && (e == 1 || e == 3 || e == 4 || e == 5)) || (g == 1 && e == 1) || (g == 2 && e == 7) ||
         (g == 5 && e == 34) || (g == 6 && e == 1);
}

// ---- a page -------------------------------------------------------------------------------

struct Page {
  ImgCompression compression = IPI_COMPRESSION_NONE;
  Resolution resolution{};
  std::int32_t width = 0, height = 0;
  std::int32_t corners[4] = {};
  std::int64_t coded = 0;
};

int descriptor(Reader& r, Page* p) {
  std::uint8_t d[24];
  std::int64_t got = 0;
  if (int code = readItem(r, d, 24, &got)) return code;
  if (got < 24 || d[0] != 0xF0 || d[1] != 0x07) return imgFail(r.context, IPI_SYSTEM_ERROR);
  switch (d[2]) {
    case 0xF2:
      p->compression = IPI_COMPRESSION_T4_1D;
      break;
    case 0xF3:
    case 0xF4:
      p->compression = IPI_COMPRESSION_T4_2D;
      break;
    case 0xF5:
      p->compression = IPI_COMPRESSION_T6;
      break;
    case 0xF9:
      p->compression = IPI_COMPRESSION_NONE;
      break;
    default:
      return syntax(r);
  }
  const Resolution* found = nullptr;
  for (const Resolution& res : kResolutions) {
    if (res.code == d[3]) found = &res;
  }
  if (!found) return syntax(r);
  p->resolution = *found;
  p->width = d[4] << 8 | d[5];
  p->height = d[6] << 8 | d[7];
  return IPI_NO_ERROR;
}

struct Work {
  ImgContext context;
  ImgAccessor* file;
  std::uint8_t* buffer;  // kPiece bytes
};

// Uncompressed rows of (width + 7) / 8 bytes into the destination's lines,
// byte-wise when a line starts on a byte boundary, bit by bit otherwise.
// With the context's "matchPointState" on, the two objects' x match points
// shift the columns (column x goes to x + the destination's match point -
// the file object's).
int copyRows(Reader& r, Work& w, const Page& p, ImgObject destination) {
  ImgAccessor* writer = imgOpenAccessor(w.context, destination, "w", 1, nullptr, 0);
  if (!writer) return Ipi003b(w.context);
  const std::int64_t rowBytes = (static_cast<std::int64_t>(p.width) + 7) / 8;
  const std::int64_t shift = w.context->attributes.matchPointState
                                 ? imgAttributeOf(w.context, destination, "xMatchPoint") -
                                       imgAttributeOf(w.context, w.file->object, "xMatchPoint")
                                 : 0;
  const std::int64_t from = std::max<std::int64_t>(0, -shift);
  const std::int64_t to = std::min<std::int64_t>(p.width, writer->xDimension - shift);
  int code = rowBytes <= kPiece ? IPI_NO_ERROR : syntax(r);
  for (std::int64_t y = 0; y < p.height && y < writer->yDimension && code == IPI_NO_ERROR; ++y) {
    std::int64_t got = 0;
    if ((code = readItem(r, w.buffer, rowBytes, &got))) break;
    if (got < rowBytes) {
      code = syntax(r);  // a short row
      break;
    }
    const std::int64_t offset = y * writer->xDimension;
    std::uint8_t* line = imgLineForWrite(w.context, writer->dataView, offset);
    if (!line) {
      code = Ipi003b(w.context);
      break;
    }
    const std::int64_t start = offset % 8 + shift;
    std::int64_t x = from;
    if (start == 0 && to > 0) {
      std::memcpy(line, w.buffer, static_cast<std::size_t>(to / 8));
      x = to / 8 * 8;
    }
    for (; x < to; ++x) {
      const auto mask = static_cast<std::uint8_t>(0x80 >> ((start + x) & 7));
      const bool black = (w.buffer[x >> 3] >> (7 - (x & 7))) & 1;
      std::uint8_t& b = line[(start + x) >> 3];
      b = black ? static_cast<std::uint8_t>(b | mask) : static_cast<std::uint8_t>(b & ~mask);
    }
    if (!imgCommitLine(w.context, writer->dataView, offset)) code = Ipi003b(w.context);
  }
  imgCloseAccessor(w.context, writer);
  return code;
}

// The items of one pass: the header pass notes the corners, the descriptor
// and the coded length; the data pass copies the image data.
int walkItems(Reader& r, Work& w, Page* p, ImgObject destination, bool copy) {
  for (;;) {
    int g = 0, e = 0;
    if (int code = itemHeader(r, &g, &e)) return code;
    if (g == 0 && e == 2) return skipItem(r, w.buffer);
    if (g == 2 && e == 6 && !copy) {
      std::uint8_t c[8] = {};
      std::int64_t got = 0;
      if (int code = readItem(r, c, 8, &got)) return code;
      for (int k = 0; k < 4; ++k) p->corners[k] = c[2 * k] << 8 | c[2 * k + 1];
      if (int code = skipItem(r, w.buffer)) return code;
    } else if (g == 4 && e == 10) {
      if (int code = descriptor(r, p)) return code;
      if (!copy) {
        p->coded = 0;
        for (std::int64_t got = 1; got > 0; p->coded += got) {
          if (int code = readItem(r, w.buffer, kPiece, &got)) return code;
        }
      } else if (p->compression != IPI_COMPRESSION_NONE) {
        ImgAccessor* writer = imgOpenAccessor(w.context, destination, "w", 1, nullptr, 0);
        if (!writer) return Ipi003b(w.context);
        int code = IPI_NO_ERROR;
        for (std::int64_t got = 1, done = 0; got > 0 && code == IPI_NO_ERROR; done += got) {
          code = readItem(r, w.buffer, kPiece, &got);
          if (code == IPI_NO_ERROR && got > 0 &&
              imgWriteBytes(w.context, writer->dataView, done, w.buffer, got) != got) {
            code = Ipi003b(w.context);
          }
        }
        imgCloseAccessor(w.context, writer);
        if (code) return code;
      } else {
        if (int code = copyRows(r, w, *p, destination)) return code;
        if (int code = skipItem(r, w.buffer)) return code;
      }
    } else if (skippedItem(g, e) || (g == 2 && e == 6)) {
      if (int code = skipItem(r, w.buffer)) return code;
    } else {
      return syntax(r);
    }
  }
}

int describePage(ImgContext context, ImgObject file, ImgObject destination, const Page& p) {
  const ImgAttr image[] = {{"xDimension", p.width},    {"yDimension", p.height}, {"zDimension", 1},
                           {"tDimension", 1},          {"bDimension", 1},        {"dataType", IPI_BOOLEAN},
                           {"bitOrder", IPI_MSB_FIRST}};
  if (int code = Ipi006(context, file, image, static_cast<int>(std::size(image)))) return code;
  if (int code = Ipi006(context, destination, image, static_cast<int>(std::size(image)))) return code;
  const bool coded = p.compression != IPI_COMPRESSION_NONE;
  const ImgAttr page[] = {{"dataPrecision", 1},
                          {"compression", p.compression},
                          {"xResolution", p.resolution.x},
                          {"yResolution", p.resolution.y},
                          {"resolutionUnit", p.resolution.unit},
                          {"xVDC1stCorner", p.corners[0]},
                          {"yVDC1stCorner", p.corners[1]},
                          {"xVDC2ndCorner", p.corners[2]},
                          {"yVDC2ndCorner", p.corners[3]},
                          {"eolState", 0},
                          {coded ? "size" : nullptr, static_cast<std::intptr_t>(p.coded)}};
  return Ipi006(context, destination, page, static_cast<int>(std::size(page)));
}

// The end of a page: the rest of the content, the image end when the
// image start asked for one, the page end.
int closePage(Reader& r, bool closedByTag) {
  if (int code = skipContent(r)) return code;
  std::uint8_t t[4];
  if (closedByTag) {
    if (int code = readTag(r, t)) return code;
    if (!tagIs(t, 0xF0, 0x00, 0x00, 0x00)) return syntax(r);
  }
  if (int code = readTag(r, t)) return code;
  return tagIs(t, 0xF0, 0x00, 0x00, 0x00) ? IPI_NO_ERROR : syntax(r);
}

// One page from the page start at r.at into destination.
int readPage(Reader& r, Work& w, ImgObject file, ImgObject destination, std::int32_t mode) {
  std::uint8_t t[4], header[24];
  if (int code = readTag(r, t)) return code;
  if (!tagIs(t, 0xF1, 0x10, 0x80, 0x00)) return syntax(r);
  if (int code = readStream(r, header, 24)) return code;
  if (header[12] != 0xF1) return syntax(r);
  const std::int64_t afterHeader = r.at;
  Page p;
  bool closedByTag = false;
  if (int code = openContent(r, &closedByTag)) return code;
  if (int code = walkItems(r, w, &p, destination, false)) return code;
  if (mode != IPI_IMPORT_DATA) {
    if (int code = describePage(w.context, file, destination, p)) return code;
  }
  if (mode != IPI_IMPORT_HEADER) {
    r.at = afterHeader;
    if (int code = openContent(r, &closedByTag)) return code;
    if (int code = walkItems(r, w, &p, destination, true)) return code;
  }
  return closePage(r, closedByTag);
}

// Pages into the members of a composite: xMatchPoint pages passed over, at
// most xDimension read; the composite keeps its number of members.
int readPages(Reader& r, Work& w, ImgObject file, ImgObject composite, std::int32_t mode) {
  const std::intptr_t first = imgAttributeOf(w.context, composite, "xMatchPoint");
  const std::intptr_t most = imgAttributeOf(w.context, composite, "xDimension");
  if (first < 0) return imgFail(w.context, IPI_NON_PERMISSIBLE_OPTION);
  std::uint8_t t[4];
  for (std::intptr_t k = 0; k < first; ++k) {
    if (imgReadBytes(w.context, r.view, r.at, t, 4) != 4) return Ipi003b(w.context);
    if (tagIs(t, 0xF0, 0x00, 0x00, 0x00)) return imgFail(w.context, IPI_NON_PERMISSIBLE_OPTION);
    if (int code = readPage(r, w, file, file, IPI_IMPORT_HEADER)) return code;  // passed over
  }
  for (std::intptr_t k = 0; k < most; ++k) {
    if (imgReadBytes(w.context, r.view, r.at, t, 4) != 4) return Ipi003b(w.context);
    if (tagIs(t, 0xF0, 0x00, 0x00, 0x00)) break;
    if (!tagIs(t, 0xF1, 0x10, 0x80, 0x00)) return syntax(r);
    const ImgObject member = Ipi010(w.context, composite, static_cast<std::int32_t>(k));
    if (!member) break;
    if (int code = Ipi006a(w.context, member, "fileFormat", IPI_FILE_PAGE_STREAM)) return code;
    if (int code = readPage(r, w, file, member, mode)) return code;
  }
  return IPI_NO_ERROR;
}

}  // namespace

int imgReadPageStream(ImgContext context, ImgObject source, ImgObject destination, std::int32_t mode) {
  ImgAccessor* file = imgOpenAccessor(context, source, "r", 1, nullptr, 0);
  auto* buffer = file ? static_cast<std::uint8_t*>(imgAlloc(context, kPiece)) : nullptr;
  int code = buffer ? IPI_NO_ERROR : Ipi003b(context);
  if (code == IPI_NO_ERROR) {
    Reader r;
    r.context = context;
    r.view = file->dataView;
    r.length = imgSourceLength(context, source, file->dataView);
    Work w{context, file, buffer};
    std::uint8_t h[4];
    code = readStream(r, h, 4);
    auto digit = [](std::uint8_t b) { return b >= 0xF0 && b <= 0xF9; };
    if (code == IPI_NO_ERROR && (!digit(h[0]) || !digit(h[1]) || h[2] != 0x23)) code = syntax(r);
    if (code == IPI_NO_ERROR) {
      r.at = (10 * (h[0] - 0xF0) + (h[1] - 0xF0)) * 256;
      code = readTag(r, h);
    }
    if (code == IPI_NO_ERROR && !tagIs(h, 0xF1, 0x11, 0x80, 0x00)) code = syntax(r);
    if (code == IPI_NO_ERROR) {
      code = imgObjectIs(context, destination, IPI_COMPOSITE_ID_ARRAY) ? readPages(r, w, source, destination, mode)
                                                                       : readPage(r, w, source, destination, mode);
    }
  }
  imgFree(context, buffer);
  imgCloseAccessor(context, file);
  Ipi006a(context, source, "inited", 1);
  Ipi006a(context, destination, "inited", 1);
  return code;
}
