// Pictures from files: BMP by an own reader that checks every size and
// offset against the file, JPEG by its frame header (the file itself goes
// into the PDF), PNG through cairo.
#include <cairo.h>

#include <cstring>

#include "pagedraw/pagedraw.h"

namespace pagedraw {
namespace {

// Turns the bytes of a BMP, JPEG or PNG into a Picture, with loadPicture choosing the reader by
// the leading bytes. BMP and PNG end as rows of 0xAARRGGBB pixels, top row first, with jpeg
// cleared. A JPEG is not decoded: its size and density are read, its bytes are kept in jpeg, and
// pixels is emptied. maskColours works on finished pixels and so changes nothing in a JPEG. After
// a false return the Picture may be partly filled and must not be used.
uint32_t le16(const unsigned char* p) { return uint32_t(p[0] | p[1] << 8); }
uint32_t le32(const unsigned char* p) {
  // Each byte is widened before its shift, so a top byte of 0x80 or more does not run into the
  // sign bit of an int.
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

constexpr int kMostPixels = 1 << 28;  // 256 megapixels
// Run-length data is refused when its pixels are out of proportion to its
// bytes: a run pair gives at most 255 pixels, and a page picture needs far
// fewer than 2^26 pixels.
constexpr int64_t kMostRlePixels = int64_t(1) << 26;
// By this ratio a picture of 1024 by 1024 pixels needs at least 256 bytes of run data.
constexpr int64_t kRlePixelsPerByte = 4096;
constexpr uint32_t kOpaque = 0xFF000000u;

// The colour table of a paletted bitmap.
struct Palette {
  uint32_t colours[256] = {};
  // Entries in use; readBmp paints an index at or above this opaque black.
  unsigned count = 0;
};

// The bits of a channel mask as 0 to 255.
uint32_t channel(uint32_t pixel, uint32_t mask) {
  // Without this return an empty mask would keep the loop below from ever finding a set bit.
  if (!mask) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  // The mask 0x7C00 gives shift 10 and max 31, so a field of 31 becomes 255 and one of 16 becomes
  // 131.
  const uint32_t max = mask >> shift;
  return ((pixel & mask) >> shift) * 255 / max;
}

// RLE8 and RLE4 runs into indexes, bottom-up; false on a malformed run.
bool decodeRle(const unsigned char* p, const unsigned char* end, int bits, int width, int height,
               std::vector<unsigned char>* indexes) {
  // Pixels that a delta or an early end of line skips keep index 0.
  indexes->assign(size_t(width) * height, 0);
  int x = 0, y = 0;
  while (p + 1 < end) {
    const unsigned count = p[0], value = p[1];
    p += 2;
    if (count > 0) {
      // A run that passes the right edge is cut there and does not wrap into the next row.
      for (unsigned i = 0; i < count && x < width; ++i, ++x) {
        // RLE4 alternates the two halves of the byte, high half first: count 5 with value 0x12
        // gives 1, 2, 1, 2, 1.
        const unsigned v = bits == 8 ? value : (i % 2 == 0 ? value >> 4 : value & 0x0F);
        // y may equal height here, after the end of the last line, so the row is checked before
        // writing.
        if (y < height) (*indexes)[size_t(y) * width + x] = static_cast<unsigned char>(v);
      }
      continue;
    }
    if (value == 0) {  // end of line
      x = 0;
      ++y;
    } else if (value == 1) {  // end of bitmap
      return true;
    } else if (value == 2) {  // delta
      if (p + 1 >= end) return false;
      x += p[0];
      y += p[1];
      p += 2;
    } else {  // literal run
      const unsigned bytes = bits == 8 ? value : (value + 1) / 2;
      // Literal data is padded to an even length: five RLE8 pixels take 6 bytes, five RLE4 pixels
      // take 3 and are padded to 4.
      const unsigned padded = (bytes + 1) & ~1u;
      if (size_t(end - p) < padded) return false;
      for (unsigned i = 0; i < value && x < width; ++i, ++x) {
        const unsigned v = bits == 8 ? p[i] : (i % 2 == 0 ? p[i / 2] >> 4 : p[i / 2] & 0x0F);
        if (y < height) (*indexes)[size_t(y) * width + x] = static_cast<unsigned char>(v);
      }
      // The whole run is stepped over even when its pixels were cut at the edge, so the next pair
      // is read from the right place.
      p += padded;
    }
    // y equal to height is allowed, because an end of line may follow the last row before the end
    // of the bitmap.
    if (y > height) return false;
  }
  // Data that stops without an end mark is accepted with the pixels read so far.
  return true;
}

}  // namespace

bool readBmp(const unsigned char* data, size_t size, Picture* out) {
  // 26 bytes are the 14-byte file header and the smallest info header of 12 bytes.
  if (size < 26 || data[0] != 'B' || data[1] != 'M') return false;
  const uint32_t pixelsAt = le32(data + 10);
  const uint32_t headerSize = le32(data + 14);
  if (headerSize < 12 || headerSize > size - 14) return false;
  const unsigned char* h = data + 14;
  int64_t width = 0, height = 0;
  uint32_t bits = 0, compression = 0, used = 0, ppmX = 0, ppmY = 0;
  // Red, green and blue masks for 32-bit pixels when the file brings none of its own.
  uint32_t masks[4] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0};
  if (headerSize == 12) {
    width = le16(h + 4);
    height = int16_t(le16(h + 6));
    bits = le16(h + 10);
  } else {
    if (headerSize < 40) return false;
    width = int32_t(le32(h + 4));
    height = int32_t(le32(h + 8));
    bits = le16(h + 14);
    compression = le32(h + 16);
    ppmX = le32(h + 24);
    ppmY = le32(h + 28);
    used = le32(h + 32);
    if (compression == 3 || compression == 6) {
      const unsigned char* m = headerSize >= 52 ? h + 40 : data + 14 + 40;
      if (size_t(m - data) + 12 > size) return false;
      for (int i = 0; i < 3; ++i) masks[i] = le32(m + 4 * i);
      masks[3] = headerSize >= 56 || compression == 6 ? (size_t(m - data) + 16 <= size ? le32(m + 12) : 0) : 0;
    } else if (bits == 16) {
      // Plain 16-bit pixels hold five bits for each colour.
      masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
    }
  }
  const bool topDown = height < 0;
  // A negative height marks rows stored top first; in 64 bits even the lowest 32-bit value can be
  // negated.
  if (topDown) height = -height;
  if (width <= 0 || height <= 0 || width * height > kMostPixels) return false;
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
  const bool rle = compression == 1 || compression == 2;
  if (compression > 3 && compression != 6) return false;
  // Run-length data must be bottom-up, with 8 bits for compression 1 and 4 bits for compression 2.
  if (rle && (topDown || (compression == 1 && bits != 8) || (compression == 2 && bits != 4))) return false;
  if ((compression == 3 || compression == 6) && bits != 16 && bits != 32) return false;
  Palette palette;
  if (bits <= 8) {
    const unsigned entry = headerSize == 12 ? 3 : 4;
    // A count of zero, or one larger than the depth allows, means the full table: 16 entries at 4
    // bits.
    palette.count = used && used <= (1u << bits) ? used : 1u << bits;
    const size_t at = 14 + headerSize;
    if (at + size_t(palette.count) * entry > size) return false;
    for (unsigned i = 0; i < palette.count; ++i) {
      const unsigned char* c = data + at + i * entry;
      // The table stores blue, green, red.
      palette.colours[i] = kOpaque | uint32_t(c[2]) << 16 | uint32_t(c[1]) << 8 | c[0];
    }
  }
  if (pixelsAt >= size) return false;
  // Checked before the pixel and index buffers are allocated, so a few bytes cannot ask for a huge
  // picture.
  if (rle && (width * height > kMostRlePixels || width * height > int64_t(size - pixelsAt) * kRlePixelsPerByte))
    return false;
  const int w = int(width), ht = int(height);
  out->width = w;
  out->height = ht;
  // Pixels per metre to pixels per inch: 3780 becomes about 96, and 0 stays 0.
  out->dpiX = ppmX * 0.0254;
  out->dpiY = ppmY * 0.0254;
  out->jpeg.clear();
  out->alpha = false;
  out->pixels.assign(size_t(w) * ht, kOpaque);
  const unsigned char* pixels = data + pixelsAt;
  const unsigned char* end = data + size;
  const auto colourOf = [&](unsigned index) { return index < palette.count ? palette.colours[index] : kOpaque; };
  if (rle) {
    std::vector<unsigned char> indexes;
    if (!decodeRle(pixels, end, int(bits), w, ht, &indexes)) return false;
    for (int y = 0; y < ht; ++y) {
      // decodeRle counts rows from the bottom, so its row 0 lands in the last row of the picture.
      for (int x = 0; x < w; ++x) out->pixels[size_t(ht - 1 - y) * w + x] = colourOf(indexes[size_t(y) * w + x]);
    }
    return true;
  }
  // Rows are padded to four bytes: 5 pixels of 24 bits are 120 bits, which take 16 bytes.
  const size_t stride = (size_t(w) * bits + 31) / 32 * 4;
  if (stride * size_t(ht) > size_t(end - pixels)) return false;
  for (int y = 0; y < ht; ++y) {
    const unsigned char* row = pixels + stride * size_t(y);
    uint32_t* target = out->pixels.data() + size_t(topDown ? y : ht - 1 - y) * w;
    for (int x = 0; x < w; ++x) {
      uint32_t c = kOpaque;
      switch (bits) {
        case 1:
          // The leftmost pixel sits in the highest bit of the byte.
          c = colourOf((row[x / 8] >> (7 - x % 8)) & 1);
          break;
        case 4:
          c = colourOf(x % 2 == 0 ? row[x / 2] >> 4 : row[x / 2] & 0x0F);
          break;
        case 8:
          c = colourOf(row[x]);
          break;
        case 16: {
          const uint32_t v = le16(row + 2 * x);
          c = kOpaque | channel(v, masks[0]) << 16 | channel(v, masks[1]) << 8 | channel(v, masks[2]);
          break;
        }
        case 24:
          c = kOpaque | uint32_t(row[3 * x + 2]) << 16 | uint32_t(row[3 * x + 1]) << 8 | row[3 * x];
          break;
        default: {
          const uint32_t v = le32(row + 4 * x);
          c = kOpaque | channel(v, masks[0]) << 16 | channel(v, masks[1]) << 8 | channel(v, masks[2]);
          break;
        }
      }
      target[x] = c;
    }
  }
  return true;
}

bool readJpeg(const std::string& bytes, Picture* out) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  if (n < 4 || p[0] != 0xFF || p[1] != 0xD8) return false;
  out->dpiX = out->dpiY = 0;
  size_t at = 2;
  while (at + 4 <= n) {
    if (p[at] != 0xFF) return false;
    const unsigned marker = p[at + 1];
    // 0xFF may be repeated as fill before a marker, so only one byte is skipped.
    if (marker == 0xFF) {
      ++at;
      continue;
    }
    // The length counts its own two bytes but not the marker, hence the 2 added when checking and
    // stepping on.
    const size_t length = size_t(p[at + 2]) << 8 | p[at + 3];
    if (length < 2 || at + 2 + length > n) return false;
    const unsigned char* segment = p + at + 4;
    // Only unit 1, dots per inch, is taken over; with other units the density stays 0.
    if (marker == 0xE0 && length >= 16 && std::memcmp(segment, "JFIF", 5) == 0 && segment[7] == 1) {
      out->dpiX = segment[8] << 8 | segment[9];
      out->dpiY = segment[10] << 8 | segment[11];
    }
    // 0xC4, 0xC8 and 0xCC lie among the frame markers but do not start a frame.
    const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (frame && length >= 8) {
      // segment[0] is the sample precision; height comes before width.
      out->height = segment[1] << 8 | segment[2];
      out->width = segment[3] << 8 | segment[4];
      if (out->width <= 0 || out->height <= 0 || int64_t(out->width) * out->height > kMostPixels) return false;
      out->jpeg = bytes;
      out->pixels.clear();
      out->alpha = false;
      return true;
    }
    at += 2 + length;
  }
  return false;
}

namespace {

// A read position in bytes owned by the caller; it is needed only while cairo creates the surface.
struct PngReader {
  const std::string* bytes;
  size_t at;
};
cairo_status_t readPng(void* closure, unsigned char* data, unsigned int length) {
  auto* r = static_cast<PngReader*>(closure);
  // at never passes the size, so the subtraction cannot wrap; a short read is an error and copies
  // nothing.
  if (r->bytes->size() - r->at < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, r->bytes->data() + r->at, length);
  r->at += length;
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

bool loadPicture(const std::string& bytes, Picture* out) {
  if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') {
    return readBmp(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), out);
  }
  if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF) return readJpeg(bytes, out);
  if (bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) return false;
  PngReader reader{&bytes, 0};
  cairo_surface_t* png = cairo_image_surface_create_from_png_stream(readPng, &reader);
  // cairo returns an error surface rather than null, and that too has to be destroyed.
  if (cairo_surface_status(png) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(png);
    return false;
  }
  cairo_surface_flush(png);
  const int w = cairo_image_surface_get_width(png), h = cairo_image_surface_get_height(png);
  const int stride = cairo_image_surface_get_stride(png);
  // ARGB32 pixels are premultiplied by their alpha and are copied as such.
  const bool alpha = cairo_image_surface_get_format(png) == CAIRO_FORMAT_ARGB32;
  const unsigned char* data = cairo_image_surface_get_data(png);
  out->width = w;
  out->height = h;
  out->dpiX = out->dpiY = 0;
  out->jpeg.clear();
  out->alpha = alpha;
  out->pixels.resize(size_t(w) * h);
  for (int y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * stride);
    // Without alpha cairo leaves the top byte undefined, so it is set to opaque.
    for (int x = 0; x < w; ++x) out->pixels[size_t(y) * w + x] = alpha ? row[x] : (row[x] | kOpaque);
  }
  cairo_surface_destroy(png);
  return true;
}

// Makes opaque pixels transparent when red, green and blue all lie within low and high, both ends
// included. With low 250 and high 255 throughout, 0xFFFAFFFF becomes 0 while 0xFFF9FFFF stays.
void maskColours(Picture* picture, const unsigned char low[3], const unsigned char high[3]) {
  for (uint32_t& p : picture->pixels) {
    const unsigned c[3] = {(p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF};
    // Pixels already partly transparent are left alone.
    bool inside = (p >> 24) == 0xFF;
    for (int i = 0; i < 3 && inside; ++i) inside = c[i] >= low[i] && c[i] <= high[i];
    if (inside) {
      p = 0;
      picture->alpha = true;
    }
  }
}

}  // namespace pagedraw
