// PNG output of a bitmap: 8-bit RGB, one IDAT chunk compressed with zlib.
#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "gdi_internal.h"

using namespace zun::gdi;

namespace {

// Encodes the pixels of a bitmap, or of the surface a device context draws on, as a PNG in memory
// and then writes it to a file. encodePng builds the raw rows, compresses them and wraps header,
// data and end mark with putChunk; numbers go out most significant byte first, as PNG requires.
// The file is opened only once encoding has succeeded, so a failure there leaves an existing file
// as it was.
void putBigEndian(std::vector<unsigned char>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<unsigned char>(v >> shift));
}

void putChunk(std::vector<unsigned char>& out, const char* type, const std::vector<unsigned char>& data) {
  putBigEndian(out, static_cast<std::uint32_t>(data.size()));
  // Marks the spot after the length, because a chunk's CRC covers its type and data but not its
  // length.
  const size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  const uLong crc = crc32(0L, out.data() + start, static_cast<uInt>(out.size() - start));
  putBigEndian(out, static_cast<std::uint32_t>(crc));
}

bool encodePng(const Surface& s, std::vector<unsigned char>& png) {
  std::vector<unsigned char> raw;
  // Each row is one filter byte plus three bytes a pixel: 10 pixels take 31 bytes.
  raw.reserve(static_cast<size_t>(s.width * 3 + 1) * s.height);
  for (int y = 0; y < s.height; ++y) {
    raw.push_back(0);  // filter: none
    for (int x = 0; x < s.width; ++x) {
      const COLORREF c = s.toColor(s.get(x, y));
      raw.insert(raw.end(), {GetRValue(c), GetGValue(c), GetBValue(c)});
    }
  }
  // The worst-case size, so the output always fits; compress2 then sets packedSize to the real
  // length, and the resize cuts off the unused tail.
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::vector<unsigned char> packed(packedSize);
  if (compress2(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size()), 6) != Z_OK) return false;
  packed.resize(packedSize);
  static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  png.assign(signature, signature + 8);
  std::vector<unsigned char> header;
  putBigEndian(header, static_cast<std::uint32_t>(s.width));
  putBigEndian(header, static_cast<std::uint32_t>(s.height));
  header.insert(header.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, no filter choice, no interlace
  putChunk(png, "IHDR", header);
  putChunk(png, "IDAT", packed);
  putChunk(png, "IEND", {});
  return true;
}

}  // namespace

W32API BOOL WINAPI ZunGdiSaveBitmapPng(HGDIOBJ h, const char* path) {
  GdiLock lock(gdiMutex());
  // Borrowed from the object, whose shared pointer ends with the if; the lock stays held while the
  // pixels are read.
  const Surface* s = nullptr;
  if (auto bm = std::dynamic_pointer_cast<BitmapObject>(lookupObject(h)))
    s = bm->surface.get();
  else if (auto dc = std::dynamic_pointer_cast<DcObject>(lookupObject(h)))
    s = dc->surface();
  if (!s || !path) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::vector<unsigned char> png;
  if (!encodePng(*s, png)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
  FILE* f = std::fopen(path, "wb");
  if (!f) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return FALSE;
  }
  const bool ok = std::fwrite(png.data(), 1, png.size(), f) == png.size();
  // fclose comes first in the test so that the file is closed even after a short write; it can
  // also fail itself when buffered bytes cannot be written.
  if (std::fclose(f) != 0 || !ok) {
    SetLastError(ERROR_WRITE_FAULT);
    return FALSE;
  }
  return TRUE;
}
