// Header probes of the bitmap converter. Files are read through the layer,
// a few bytes at a time; every malformed or truncated header simply ends the
// probe and leaves the resolution as it was.
#include "probes.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "w32base/files.h"
#include "w32base/sync.h"

namespace {

// The constants are single-precision values, multiplied in extended
// precision; 0.9 is a double.
constexpr float kInchesToCentimetres = 2.54f;
constexpr float kMetresToInches = 0.0254f;
constexpr float kInchesToMetres = 39.37008f;
constexpr double kRoundUp = 0.9;

// A file opened for reading through the layer, closed with the object.
class ProbeFile {
 public:
  explicit ProbeFile(const char* path)
      : handle_(
            CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)) {}
  ~ProbeFile() {
    if (open()) CloseHandle(handle_);
  }
  ProbeFile(const ProbeFile&) = delete;
  ProbeFile& operator=(const ProbeFile&) = delete;

  bool open() const { return handle_ != INVALID_HANDLE_VALUE; }
  // Exactly n bytes, else false (the end of the file or a failure).
  bool read(void* buffer, std::size_t n) {
    DWORD got = 0;
    return ReadFile(handle_, buffer, static_cast<DWORD>(n), &got, nullptr) && got == n;
  }
  std::int64_t size() const {
    LARGE_INTEGER bytes{};
    return open() && GetFileSizeEx(handle_, &bytes) ? bytes.QuadPart : -1;
  }
  bool skip(std::int64_t n) {
    LARGE_INTEGER distance{};
    distance.QuadPart = n;
    return SetFilePointerEx(handle_, distance, nullptr, FILE_CURRENT) != 0;
  }

 private:
  HANDLE handle_;
};

std::uint16_t big16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] << 8 | p[1]); }
std::uint32_t big32(const std::uint8_t* p) { return cnvExif32(p, false); }

// One APP0 body's density, when its unit is inches or centimetres.
void takeApp0(const std::uint8_t* body, std::int32_t* x, std::int32_t* y) {
  const std::uint8_t unit = body[7];
  const std::uint16_t dx = big16(body + 8), dy = big16(body + 10);
  if (unit == 1) {
    *x = dx;
    *y = dy;
  } else if (unit == 2) {
    *x = cnvDpiFromCentimetres(dx);
    *y = cnvDpiFromCentimetres(dy);
  }
}

constexpr std::uint16_t kTagXResolution = 282;
constexpr std::uint16_t kTagYResolution = 283;
constexpr std::uint16_t kTagResolutionUnit = 296;
constexpr std::size_t kExifHeader = 6;  // "Exif" and two zero bytes
constexpr std::size_t kEntryBytes = 12;

// Numerator over denominator of the rational at offset, unsigned; a zero
// denominator gives the numerator. False when it lies outside the data.
bool rationalAt(const std::uint8_t* tiff, std::size_t size, std::uint32_t offset, bool little, std::uint32_t* value) {
  if (offset > size || size - offset < 8) return false;
  const std::uint32_t numerator = cnvExif32(tiff + offset, little);
  const std::uint32_t denominator = cnvExif32(tiff + offset + 4, little);
  *value = denominator != 0 ? numerator / denominator : numerator;
  return true;
}

std::int32_t dpiOfExif(std::uint32_t value, std::uint16_t unit) {
  return unit == 3 ? cnvDpiFromCentimetres(value) : cnvClamp(value);
}

}  // namespace

std::int32_t cnvClamp(long double value) {
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0L) return INT32_MAX;
  if (value <= -2147483648.0L) return INT32_MIN;
  return static_cast<std::int32_t>(value);  // toward zero
}

std::int32_t cnvDpiFromCentimetres(long double value) {
  return cnvClamp(value * static_cast<long double>(kInchesToCentimetres) + static_cast<long double>(kRoundUp));
}

std::int32_t cnvDpiFromMetres(long double value) {
  return cnvClamp(value * static_cast<long double>(kMetresToInches) + static_cast<long double>(kRoundUp));
}

std::int32_t cnvMetresFromDpi(std::int32_t dpi) {
  return cnvClamp(static_cast<long double>(dpi) * static_cast<long double>(kInchesToMetres));
}

std::uint16_t cnvExif16(const std::uint8_t* p, bool littleEndian) {
  return littleEndian ? static_cast<std::uint16_t>(p[0] | p[1] << 8) : static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

std::uint32_t cnvExif32(const std::uint8_t* p, bool littleEndian) {
  const std::uint32_t a = cnvExif16(p, littleEndian), b = cnvExif16(p + 2, littleEndian);
  return littleEndian ? a | b << 16 : a << 16 | b;
}

void cnvExifResolution(const std::uint8_t* body, std::size_t length, std::int32_t* x, std::int32_t* y) {
  if (length < kExifHeader + 8) return;
  const std::uint8_t* tiff = body + kExifHeader;
  const std::size_t size = length - kExifHeader;
  const bool little = tiff[0] == 'I' && tiff[1] == 'I';
  const std::uint32_t directory = cnvExif32(tiff + 4, little);
  if (directory > size || size - directory < 2) return;
  const std::uint16_t count = cnvExif16(tiff + directory, little);
  std::uint16_t unit = 2;
  bool haveX = false, haveY = false;
  std::uint32_t valueX = 0, valueY = 0;
  for (std::uint16_t i = 0; i < count; ++i) {
    const std::size_t entry = directory + 2 + kEntryBytes * static_cast<std::size_t>(i);
    if (entry > size || size - entry < kEntryBytes) return;  // outside the body: nothing changes
    const std::uint8_t* e = tiff + entry;
    const std::uint16_t tag = cnvExif16(e, little);
    if (tag == kTagXResolution) {
      if (!rationalAt(tiff, size, cnvExif32(e + 8, little), little, &valueX)) return;
      haveX = true;
    } else if (tag == kTagYResolution) {
      if (!rationalAt(tiff, size, cnvExif32(e + 8, little), little, &valueY)) return;
      haveY = true;
    } else if (tag == kTagResolutionUnit) {
      unit = cnvExif16(e + 8, little);
    }
  }
  if (unit != 2 && unit != 3) return;
  if (haveX) *x = dpiOfExif(valueX, unit);
  if (haveY) *y = dpiOfExif(valueY, unit);
}

void cnvJpegResolution(const char* path, std::int32_t* x, std::int32_t* y) {
  ProbeFile file(path);
  std::uint8_t marker[2];
  if (!file.open() || !file.read(marker, 2)) return;  // past the start of image
  while (file.read(marker, 2)) {
    if (marker[0] == 0xFF && marker[1] == 0xDA) return;    // start of scan
    if (marker[0] == 0xFF && marker[1] == 0xD0) continue;  // no length
    std::uint8_t field[2];
    if (!file.read(field, 2)) return;
    const std::uint16_t length = big16(field);
    if (length < 2) return;
    const std::size_t body = length - 2u;
    if (marker[0] == 0xFF && marker[1] == 0xE1) {
      std::vector<std::uint8_t> app1(body);
      if (file.read(app1.data(), body) && body >= 4 && std::memcmp(app1.data(), "Exif", 4) == 0) {
        cnvExifResolution(app1.data(), body, x, y);
      }
      return;
    }
    if (marker[0] == 0xFF && marker[1] == 0xE0) {
      std::uint8_t app0[14];
      if (file.read(app0, sizeof app0)) takeApp0(app0, x, y);
      return;
    }
    if (!file.skip(static_cast<std::int64_t>(body))) return;
  }
}

std::int64_t cnvFileBytes(const char* path) { return ProbeFile(path).size(); }

void cnvPngResolution(const char* path, std::int32_t* x, std::int32_t* y) {
  ProbeFile file(path);
  if (!file.open() || !file.skip(8)) return;  // the signature, not checked
  std::uint8_t chunk[8];
  while (file.read(chunk, sizeof chunk)) {
    if (std::memcmp(chunk + 4, "pHYs", 4) == 0) {
      std::uint8_t phys[9];
      if (file.read(phys, sizeof phys) && phys[8] == 1) {
        *x = cnvDpiFromMetres(big32(phys));
        *y = cnvDpiFromMetres(big32(phys + 4));
      }
      return;
    }
    if (!file.skip(static_cast<std::int64_t>(big32(chunk)) + 4)) return;
  }
}
