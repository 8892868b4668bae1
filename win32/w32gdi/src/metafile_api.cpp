// Enhanced metafile handles: recording DCs, files and bytes, headers, and
// playback of the records onto any DC through the layer's own calls.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "metafile_record.h"

extern "C" {
#include <uemf_safe.h>
}

using namespace zun::gdi;

namespace {

// Joins the bytes low byte first, whatever the host's byte order and the alignment of p. The
// caller must have checked that four bytes are there.
std::uint32_t readU32(const std::uint8_t* p) {
  return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
std::int32_t readI32(const std::uint8_t* p) { return static_cast<std::int32_t>(readU32(p)); }

// The bytes of an EMF file are taken only if their header and record sizes
// hold together.
bool wellFormed(const std::vector<std::uint8_t>& b) {
  // The fields up to offset 88 are read without further checks later on, so shorter input is
  // refused before anything else is looked at.
  if (b.size() < 88 || readU32(b.data()) != EMR_HEADER || readU32(b.data() + 40) != ENHMETA_SIGNATURE) return false;
  size_t at = 0;
  while (at + 8 <= b.size()) {
    const std::uint32_t size = readU32(b.data() + at + 4);
    // The size is compared with what is left, b.size() - at, so that a huge value cannot wrap. A
    // size of zero would keep the walk on the same record for ever, and the minimum of 8 rules
    // that out.
    if (size < 8 || size % 4 != 0 || size > b.size() - at) return false;
    // Success needs an end record: running out of bytes first is a failure, while bytes after the
    // end record are accepted.
    if (readU32(b.data() + at) == U_EMR_EOF) return true;
    at += size;
  }
  return false;
}

// Every metafile handle made in this file comes through here, so GetEnhMetaFileHeader can read its
// fixed offsets unchecked. Callers hold the GDI lock.
HENHMETAFILE newMetafile(std::vector<std::uint8_t> bytes) {
  if (!wellFormed(bytes)) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  auto m = std::make_shared<EnhMetaFileObject>();
  m->bytes = std::move(bytes);
  return static_cast<HENHMETAFILE>(insertObject(m));
}

std::u16string descriptionOf(LPCSTR desc) {
  if (!desc) return {};
  // "application\0picture\0\0": both strings and their terminators.
  size_t n = std::strlen(desc) + 1;
  // For "app\0pic\0\0", n is 4 and then 8. The conversion gets that length, so the inner
  // terminators pass through, and the extra element set below is the closing one, making 9 units.
  n += std::strlen(desc + n) + 1;
  std::u16string out(n + 1, u'\0');
  const int m = MultiByteToWideChar(932, 0, desc, static_cast<int>(n), out.data(), static_cast<int>(n));
  out.resize(static_cast<size_t>(std::max(m, 0)) + 1);
  out.back() = u'\0';
  return out;
}

// Holds the output path of each open recording from CreateEnhMetaFileA until CloseEnhMetaFile
// takes it out. Both use it under the GDI lock.
std::map<HDC, std::string>& metafilePaths() {
  static std::map<HDC, std::string> paths;
  return paths;
}

}  // namespace

W32API HDC WINAPI CreateEnhMetaFileA(HDC ref, LPCSTR file, const RECT* frame, LPCSTR desc) {
  GdiLock lock(gdiMutex());
  if (ref && !lookupDc(ref)) return nullptr;
  HDC probe = ref ? ref : CreateCompatibleDC(nullptr);
  ReferenceDevice device{GetDeviceCaps(probe, HORZRES),    GetDeviceCaps(probe, VERTRES),
                         GetDeviceCaps(probe, HORZSIZE),   GetDeviceCaps(probe, VERTSIZE),
                         GetDeviceCaps(probe, LOGPIXELSX), GetDeviceCaps(probe, LOGPIXELSY),
                         GetDeviceCaps(probe, TECHNOLOGY)};
  if (!ref) DeleteDC(probe);
  // An empty frame, with equal edges, is accepted; only reversed edges are refused. The probe DC
  // is already deleted here, so this return leaves nothing behind.
  if (frame && (frame->right < frame->left || frame->bottom < frame->top)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  std::optional<RECT> frameRect;
  if (frame) frameRect = *frame;
  auto dc = std::make_shared<DcObject>(DcKind::Metafile);
  dc->vector = std::make_shared<EmfRecorder>(device, frameRect, descriptionOf(desc));
  initialiseDcState(*dc);
  HDC h = reinterpret_cast<HDC>(insertObject(dc));
  // The string is copied, so the caller's buffer may go. An empty path stands for a metafile kept
  // in memory, and the file itself is first written on closing.
  metafilePaths()[h] = file ? file : "";
  return h;
}

W32API HENHMETAFILE WINAPI CloseEnhMetaFile(HDC hdc) {
  GdiLock lock(gdiMutex());
  auto dc = lookupDc(hdc);
  auto* recorder = dc && dc->type == OBJ_ENHMETADC ? dynamic_cast<EmfRecorder*>(dc->vector.get()) : nullptr;
  if (!recorder) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // The records are taken out before the DC that owns the recorder is removed.
  std::vector<std::uint8_t> bytes = recorder->finish();
  const std::string path = metafilePaths()[hdc];
  metafilePaths().erase(hdc);
  removeObject(reinterpret_cast<HGDIOBJ>(hdc));
  // The DC is gone by now, so a failed write ends the recording and gives no handle.
  if (!path.empty() && !writeWholeFile(path, bytes)) return nullptr;
  return newMetafile(std::move(bytes));
}

W32API HENHMETAFILE WINAPI GetEnhMetaFileA(LPCSTR name) {
  std::vector<std::uint8_t> bytes;
  if (!name || !readWholeFile(name, bytes, kMaxMetafileFile)) return nullptr;
  GdiLock lock(gdiMutex());
  return newMetafile(std::move(bytes));
}

W32API HENHMETAFILE WINAPI CopyEnhMetaFileA(HENHMETAFILE h, LPCSTR file) {
  GdiLock lock(gdiMutex());
  auto m = lookupAs<EnhMetaFileObject>(h);
  if (!m) return nullptr;
  // Writing comes before the new handle is made, so that a failed write leaves no handle to clean
  // up.
  if (file && !writeWholeFile(file, m->bytes)) return nullptr;
  return newMetafile(m->bytes);
}

W32API UINT WINAPI GetEnhMetaFileBits(HENHMETAFILE h, UINT size, LPBYTE data) {
  GdiLock lock(gdiMutex());
  auto m = lookupAs<EnhMetaFileObject>(h);
  return m ? copyBytesOut(m->bytes, size, data) : 0;
}

W32API HENHMETAFILE WINAPI SetEnhMetaFileBits(UINT size, const BYTE* data) {
  if (!data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  GdiLock lock(gdiMutex());
  // The bytes are copied, so the caller keeps its buffer. A size of zero gives an empty vector,
  // which wellFormed refuses.
  return newMetafile(std::vector<std::uint8_t>(data, data + size));
}

W32API UINT WINAPI GetEnhMetaFileHeader(HENHMETAFILE h, UINT size, LPENHMETAHEADER header) {
  GdiLock lock(gdiMutex());
  auto m = lookupAs<EnhMetaFileObject>(h);
  if (!m) return 0;
  const std::uint8_t* b = m->bytes.data();
  // The record's size also counts the description behind the fixed fields: a header record of 140
  // bytes still gives 108 here, and an old one of 88 gives 88.
  const UINT full = std::min<UINT>(readU32(b + 4), sizeof(ENHMETAHEADER));
  if (!header) return full;
  ENHMETAHEADER out{};
  out.iType = readU32(b);
  out.nSize = readU32(b + 4);
  out.rclBounds = RECT{readI32(b + 8), readI32(b + 12), readI32(b + 16), readI32(b + 20)};
  out.rclFrame = RECT{readI32(b + 24), readI32(b + 28), readI32(b + 32), readI32(b + 36)};
  out.dSignature = readU32(b + 40);
  out.nVersion = readU32(b + 44);
  out.nBytes = readU32(b + 48);
  out.nRecords = readU32(b + 52);
  out.nHandles = static_cast<WORD>(b[56] | b[57] << 8);
  out.nDescription = readU32(b + 60);
  out.offDescription = readU32(b + 64);
  out.nPalEntries = readU32(b + 68);
  out.szlDevice = SIZE{readI32(b + 72), readI32(b + 76)};
  out.szlMillimeters = SIZE{readI32(b + 80), readI32(b + 84)};
  // Older headers end before these fields, and what follows is description or the next record. At
  // a size of 100 the pixel format is read and the micrometres stay zero.
  if (out.nSize >= 100) {
    out.cbPixelFormat = readU32(b + 88);
    out.offPixelFormat = readU32(b + 92);
    out.bOpenGL = readU32(b + 96);
  }
  if (out.nSize >= 108) out.szlMicrometers = SIZE{readI32(b + 100), readI32(b + 104)};
  const UINT n = std::min(size, full);
  std::memcpy(header, &out, n);
  return n;
}

W32API BOOL WINAPI DeleteEnhMetaFile(HENHMETAFILE h) {
  GdiLock lock(gdiMutex());
  // Looking the handle up as a metafile first keeps this call from removing an object of another
  // kind.
  if (!lookupAs<EnhMetaFileObject>(h)) return FALSE;
  return removeObject(h);
}
