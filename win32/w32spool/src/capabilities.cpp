// DeviceCapabilitiesA: what a printer of the store offers.
#include <cstring>

#include "printer_store.h"

using namespace zun::spool;

namespace {

template <class T, class F>
int list(const std::vector<T>& items, LPSTR out, size_t stride, F&& write) {
  if (out)
    for (size_t i = 0; i < items.size(); ++i) write(reinterpret_cast<BYTE*>(out) + i * stride, items[i]);
  return static_cast<int>(items.size());
}

void putName(BYTE* at, size_t width, const std::string& name) {
  std::memset(at, 0, width);
  std::memcpy(at, name.data(), std::min(name.size(), width - 1));
}

template <class V>
void put(BYTE* at, V value) {
  std::memcpy(at, &value, sizeof(V));
}

int extent(const PrinterDescription& p, bool largest) {
  int w = p.papers.front().width, l = p.papers.front().length;
  for (const Paper& paper : p.papers) {
    w = largest ? std::max(w, paper.width) : std::min(w, paper.width);
    l = largest ? std::max(l, paper.length) : std::min(l, paper.length);
  }
  return static_cast<int>((static_cast<DWORD>(l & 0xFFFF) << 16) | static_cast<DWORD>(w & 0xFFFF));
}

int capability(const PrinterDescription& p, WORD what, LPSTR out) {
  switch (what) {
    case DC_FIELDS:
      return static_cast<int>(defaultDevmode(p).dmFields);
    case DC_PAPERS:
      return list(p.papers, out, sizeof(WORD), [](BYTE* at, const Paper& x) { put<WORD>(at, x.code); });
    case DC_PAPERNAMES:
      return list(p.papers, out, CCHPAPERNAME, [](BYTE* at, const Paper& x) { putName(at, CCHPAPERNAME, x.name); });
    case DC_PAPERSIZE:
      return list(p.papers, out, sizeof(POINT), [](BYTE* at, const Paper& x) { put(at, POINT{x.width, x.length}); });
    case DC_MINEXTENT:
      return extent(p, false);
    case DC_MAXEXTENT:
      return extent(p, true);
    case DC_BINS:
      return list(p.bins, out, sizeof(WORD), [](BYTE* at, const Bin& x) { put<WORD>(at, x.code); });
    case DC_BINNAMES: {
      std::vector<Bin> named;
      for (const Bin& b : p.bins)
        if (!b.name.empty()) named.push_back(b);
      return list(named, out, CCHBINNAME, [](BYTE* at, const Bin& x) { putName(at, CCHBINNAME, x.name); });
    }
    case DC_ENUMRESOLUTIONS:
      return list(p.resolutions, out, 2 * sizeof(LONG), [](BYTE* at, const Resolution& r) {
        put<LONG>(at, r.x);
        put<LONG>(at + sizeof(LONG), r.y);
      });
    case DC_DUPLEX:
      return p.duplex ? 1 : 0;
    case DC_SIZE:
      return sizeof(DEVMODEA);
    case DC_EXTRA:
      return kDriverExtra;
    case DC_VERSION:
      return DM_SPECVERSION;
    case DC_DRIVER:
      return kDriverVersion;
    case DC_FILEDEPENDENCIES:
      return 0;
    // Pages of the PDF routes embed the glyphs; PNG pages are pictures.
    case DC_TRUETYPE:
      return p.kind == PrinterKind::Png ? DCTT_BITMAP : DCTT_DOWNLOAD;
    case DC_ORIENTATION:
      return 90;
    case DC_COPIES:
      return p.maxCopies;
    case DC_BINADJUST:
      return DCBA_FACEUPNONE;
    case DC_COLLATE:
      return 1;
    case DC_COLORDEVICE:
      return p.color ? 1 : 0;
    default:
      SetLastError(ERROR_NOT_SUPPORTED);
      return -1;
  }
}

}  // namespace

W32API int WINAPI DeviceCapabilitiesA(LPCSTR pDevice, LPCSTR, WORD fwCapability, LPSTR pOutput, const DEVMODEA*) {
  if (!pDevice) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  auto p = loadPrinter(pDevice);
  if (!p) return -1;
  return capability(*p, fwCapability, pOutput);
}
