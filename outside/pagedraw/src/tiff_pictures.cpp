// TIFF pictures through the bitmap converter (module kind 38, loaded at
// run time): the writers carry no TIFF reader of their own, so a TIFF
// file's first page becomes a BMP file, which pagedraw reads.
#include <cstdint>
#include <string>

#include "pagedraw/pagedraw.h"
#include "q9tvmcnv/q9tvmcnv.h"
#include "w32base/w32base.h"

namespace pagedraw {
namespace {

constexpr DWORD kMostBmpBytes = 1u << 30;

// A file's bytes through the layer; false when it cannot be read or is
// larger than limit.
bool readLayerFile(const char* path, DWORD limit, std::string* out) {
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const DWORD size = GetFileSize(file, nullptr);
  bool ok = size != INVALID_FILE_SIZE && size <= limit;
  if (ok) {
    out->resize(size);
    DWORD got = 0;
    ok = size == 0 || (ReadFile(file, out->data(), size, &got, nullptr) && got == size);
  }
  CloseHandle(file);
  return ok;
}

}  // namespace

bool isTiff(const std::string& bytes) {
  return bytes.size() >= 4 && (bytes.compare(0, 4, "II*\0", 4) == 0 || bytes.compare(0, 4, "MM\0*", 4) == 0);
}

bool tiffAsBmp(const char* file, double defaultDpi, std::string* bmp) {
  static const auto convert = [] {
    HMODULE converter = LoadLibraryA("q9tvmcnv.dll");  // kept: loaded once for the process
    return converter ? reinterpret_cast<decltype(&ConvertToBitmapDPI)>(
                           reinterpret_cast<void*>(GetProcAddress(converter, "ConvertToBitmapDPI")))
                     : nullptr;
  }();
  char folder[MAX_PATH] = "", temporary[MAX_PATH] = "";
  if (!convert || !GetTempPathA(MAX_PATH, folder) || !GetTempFileNameA(folder, "pdt", 0, temporary)) return false;
  std::int32_t detail = 0;
  const bool converted = (convert(file, temporary, &detail, defaultDpi, defaultDpi, 0) & 0xFFFF) == CNV_WRITTEN &&
                         readLayerFile(temporary, kMostBmpBytes, bmp);
  DeleteFileA(temporary);
  return converted;
}

}  // namespace pagedraw
