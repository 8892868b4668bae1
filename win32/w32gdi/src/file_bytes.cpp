// Whole files named by Windows paths, and object bytes handed to callers'
// buffers, as the metafile, font and printer calls need them.
#include "gdi_internal.h"

namespace zun::gdi {

// Moves whole files and byte buffers in one call each, all or nothing: a short read or write
// counts as failure, and the handle is closed on either outcome.
bool readWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes, DWORD maxSize) {
  HANDLE f = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  const DWORD size = GetFileSize(f, nullptr);
  // INVALID_FILE_SIZE is the largest DWORD, so the limit alone would let it through if maxSize
  // were that large.
  bool ok = size != INVALID_FILE_SIZE && size <= maxSize;
  if (ok) {
    bytes.resize(size);
    DWORD got = 0;
    ok = size == 0 || (ReadFile(f, bytes.data(), size, &got, nullptr) && got == size);
  }
  CloseHandle(f);
  // Set after CloseHandle so the close cannot disturb it; a failed open keeps CreateFileA's own
  // error.
  if (!ok) SetLastError(ERROR_INVALID_DATA);
  return ok;
}

bool writeWholeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (f == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  const bool ok =
      WriteFile(f, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) && written == bytes.size();
  CloseHandle(f);
  // CREATE_ALWAYS has already emptied any former file, so only a partial one is removed here.
  if (!ok) DeleteFileA(path.c_str());
  return ok;
}

UINT copyBytesOut(const std::vector<std::uint8_t>& bytes, UINT size, void* data) {
  if (!data) return static_cast<UINT>(bytes.size());
  // Nothing is copied in part: 10 bytes into a size of 8 gives 0.
  if (size < bytes.size()) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(data, bytes.data(), bytes.size());
  return static_cast<UINT>(bytes.size());
}

}  // namespace zun::gdi
