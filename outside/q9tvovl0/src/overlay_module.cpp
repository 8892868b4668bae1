// The overlay module: reads an overlay file into the caller's data buffer,
// draws its records with GDI on the work area's device context (walked by
// the overlay renderer, the same walk the PDF writer's overlays take), and
// for variants F, L and E writes them as a device form with the commands
// that define, call and clear it on the printer. One library serves the
// four variants the loader asks for by name.
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "device_form.h"
#include "j9mrolod/overlay_loader.h"
#include "ovlrender/gdi_canvas.h"
#include "q9tvovl1/overlay_records.h"
#include "w32base/w32base.h"

namespace {

constexpr int kLengthPrefixedStream = 260;
// The request's kinds: an overlay of its own, a group file that names its
// overlays by identifier.
constexpr BYTE kOverlayFile = 1, kGroupFile = 2;
// Variants F, L and E: device-form blocks (65,502 bytes of form each) and
// one read block for the form's figure table.
constexpr int kDeviceBlocks = 3, kTableBlocks = 1;

// The variant letter: the eighth character of the module's own file name.
char variant() {
  char path[MAX_PATH] = {};
  const DWORD n = GetModuleFileNameA(ZunModuleOfAddress(reinterpret_cast<const void*>(&variant)), path, sizeof path);
  const char* name = path;
  for (DWORD i = 0; i < n; ++i)
    if (path[i] == '\\' || path[i] == '/') name = path + i + 1;
  return std::strlen(name) >= 8 ? static_cast<char>(std::toupper(static_cast<unsigned char>(name[7]))) : 'G';
}
bool deviceVariant() {
  const char v = variant();
  return v == 'F' || v == 'L' || v == 'E';
}

// Draws the overlay read into the request on dc, in device pixels moved by
// the work's pixel offsets; the DC's mapping is restored.
int drawOverlay(HDC dc, const J9OverlayHolder& work, const J9OverlayReadRequest& r) {
  if (!r.data || r.readSize <= kLengthPrefixedStream) return -6;
  if (r.kind == kGroupFile) return -2;  // a group head holds no records
  const int resolution = GetDeviceCaps(dc, LOGPIXELSX);
  if (resolution <= 0) return -6;
  const int saved = SaveDC(dc);
  SetMapMode(dc, MM_TEXT);
  SetWindowOrgEx(dc, 0, 0, nullptr);
  SetViewportOrgEx(dc, 0, 0, nullptr);
  ovlrender::GdiCanvas canvas(dc, resolution);
  const int rc = ovlrender::walkOverlay(r.data, static_cast<size_t>(r.readSize), resolution, canvas,
                                        {double(work.pixelX), double(work.pixelY)});
  RestoreDC(dc, saved);
  return rc;
}

BYTE* outOf(INT_PTR at) { return reinterpret_cast<BYTE*>(at); }

// A length-prefixed file whose stream is a group head in place of drawing
// records: the group type (the digit 1 or 2, in EBCDIC or ASCII), two zero
// bytes, the number of members at 263 and their 8-byte identifiers from
// 264, identifier i at 256 + 8 * i, where the identifier reader looks.
constexpr int kGroupType = 260, kGroupCount = 263, kGroupIdentifiers = 264, kIdentifierSize = 8;
bool groupHead(const BYTE* data, int readSize) {
  if (readSize < kGroupIdentifiers) return false;
  const BYTE type = data[kGroupType];
  const bool digit = type == 0xF1 || type == 0xF2 || type == '1' || type == '2';
  return digit && data[kGroupType + 1] == 0 && data[kGroupType + 2] == 0;
}
// A sound head counts at least one member and holds every identifier it counts.
bool groupHeadWhole(const BYTE* data, int readSize) {
  const int count = data[kGroupCount];
  return count > 0 && kGroupIdentifiers + kIdentifierSize * count <= readSize;
}

}  // namespace

extern "C" {

// The buffer size for the file at path into *size.
ZUN_EXPORT int p_fogetreadsize(const char* path, LONG* size, void* options) {
  if (!path || !size) return -6;
  int n = 0;
  const int rc = pcom_fogetreadsize(path, &n, static_cast<UraUrlOptions*>(options));
  if (rc == 0) *size = n;
  return rc;
}

// Reads the request's file into its data buffer; the request's kind is 2
// for a group file (a length-prefixed file holding a group head), else 1,
// an overlay of its own. A group head that counts no member or more
// identifiers than it holds makes the file inconsistent (-2).
ZUN_EXPORT int p_foreadd33(BYTE wanted, J9OverlayReadRequest* r) {
  if (!r || !r->path || !r->data || r->size <= 0) return -6;
  r->readSize = 0;
  r->kind = 0;
  int capacity = r->size, readSize = 0;
  char kind = 0;
  SHORT textCode = 0, dataKind = 0;
  const int rc = pcom_foreadd33(wanted, r->path, r->data, &capacity, &readSize, &kind, &textCode, &dataKind,
                                static_cast<UraUrlOptions*>(r->urlOptions));
  if (rc != 0) return rc;
  const bool group = kind == kGroupFile && groupHead(r->data, readSize);
  if (group && !groupHeadWhole(r->data, readSize)) return -2;
  r->readSize = readSize;
  r->kind = group ? kGroupFile : kOverlayFile;
  return 0;
}

// The identifier number index of the overlay read into the request's buffer.
ZUN_EXPORT int p_fogetid(BYTE index, char* out, J9OverlayReadRequest* r) {
  if (!out || !r || !r->data) return -6;
  return pcom_fogetid(r->data, index, out);
}

// Reading needs no blocks, the data buffer holds the whole file; variants
// F, L and E ask for device-form blocks (1) and a block for the form's
// figure table (2).
ZUN_EXPORT int p_foprint_getwork1(INT_PTR which) {
  if (!deviceVariant()) return 0;
  return which == 1 ? kDeviceBlocks : which == 2 ? kTableBlocks : 0;
}
ZUN_EXPORT int p_foprint_getwork2() { return 0; }

// Draws the overlay on the work's DC: 0; -6 no DC or nothing read; -2 no
// records; -1 a malformed record (what came before it is drawn).
ZUN_EXPORT int p_foprintgdi(J9OverlayHolder* work, J9OverlayReadRequest* r) {
  if (!work || !work->dc || !r) return -6;
  return drawOverlay(work->dc, *work, *r);
}

// The overlay as an enhanced metafile whose frame is the work DC's page,
// drawn in that DC's device pixels: the handle, or 0 with the failure in
// *status.
ZUN_EXPORT INT_PTR p_focreateenhmeta(INT_PTR, int* status, J9OverlayHolder* work, J9OverlayReadRequest* r) {
  int ignored = 0;
  int& result = status ? *status : ignored;
  result = -6;
  if (!work || !work->dc || !r) return 0;
  const RECT frame{0, 0, GetDeviceCaps(work->dc, HORZSIZE) * 100, GetDeviceCaps(work->dc, VERTSIZE) * 100};
  HDC metafile = CreateEnhMetaFileA(work->dc, nullptr, &frame, nullptr);
  if (!metafile) return 0;
  result = drawOverlay(metafile, *work, *r);
  HENHMETAFILE made = CloseEnhMetaFile(metafile);
  if (result < 0) {
    DeleteEnhMetaFile(made);
    return 0;
  }
  if (!made) result = -1;
  return reinterpret_cast<INT_PTR>(made);
}

// The resolution of the device forms the module writes.
ZUN_EXPORT SHORT p_foprint_getdpi(const J9OverlayReadRequest* r) {
  if (!r || !r->data || r->readSize <= kLengthPrefixedStream) return -6;
  return ovl0::kFormResolution;
}

// The overlay read into the request as a device form in the chain.
ZUN_EXPORT int p_fovditofm(ovl0::ChainNode* chain, J9OverlayHolder* work, const J9OverlayReadRequest* r) {
  if (!work || !r) return -6;
  if (r->kind == kGroupFile) return -2;
  return ovl0::writeDeviceForm(chain, *work, *r);
}

// The commands, written at out: the bytes written.
ZUN_EXPORT SHORT p_foprintdch(INT_PTR out, WORD resolution, J9OverlayHolder*) {
  return static_cast<SHORT>(ovl0::writeCommand(outOf(out), ovl0::kResolution, {resolution}));
}
ZUN_EXPORT int p_fosethatch(INT_PTR out, WORD kind, SHORT* length) {
  const int n = ovl0::writeCommand(outOf(out), ovl0::kHatch, {kind});
  if (length) *length = static_cast<SHORT>(n);
  return n;
}
ZUN_EXPORT SHORT p_foprintove1(INT_PTR out, INT_PTR number) {
  return static_cast<SHORT>(ovl0::writeCommand(outOf(out), ovl0::kDefineStart, {WORD(number)}));
}
ZUN_EXPORT SHORT p_foprintove0(INT_PTR out) {
  return static_cast<SHORT>(ovl0::writeCommand(outOf(out), ovl0::kDefineEnd, {}));
}
ZUN_EXPORT SHORT p_foprintcovcm1(INT_PTR out, WORD copies, J9OverlayHolder* work) {
  if (!work) return 0;
  return static_cast<SHORT>(ovl0::writeCommand(outOf(out), ovl0::kCall, {work->number, copies}));
}
ZUN_EXPORT SHORT p_foprintovcm0(INT_PTR out, INT_PTR number) {
  return static_cast<SHORT>(ovl0::writeCommand(outOf(out), ovl0::kCallEnd, {WORD(number)}));
}
ZUN_EXPORT SHORT p_foprintovcl(INT_PTR out, J9OverlayHolder* work) {
  if (!work) return 0;
  return static_cast<SHORT>(ovl0::writeCommand(outOf(out), ovl0::kClear, {work->number}));
}

}  // extern "C"
