// Draws outside bytes as the data buffer of a read overlay (overlay files
// come from web servers) on a 600 dpi memory DC, by GDI and as a metafile,
// and writes them as a device form into a small chain.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "j9mrolod/overlay_loader.h"
#include "w32gdi/resolution.h"
#include "w32gdi/w32gdi.h"

extern "C" int p_foprintgdi(J9OverlayHolder* work, J9OverlayReadRequest* request);
extern "C" INT_PTR p_focreateenhmeta(INT_PTR, int* status, J9OverlayHolder* work, J9OverlayReadRequest* request);

// A node of the device-form chain as the back-end hands it over.
struct ChainNode {
  BYTE* data;
  ChainNode* next;
  WORD length;
};
extern "C" int p_fovditofm(ChainNode* chain, J9OverlayHolder* work, const J9OverlayReadRequest* request);

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  std::vector<BYTE> buffer(data, data + size);
  J9OverlayReadRequest request{};
  request.data = buffer.data();
  request.size = request.readSize = static_cast<LONG>(size);
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bitmap = CreateCompatibleBitmap(dc, 600, 600);
  HGDIOBJ old = SelectObject(dc, bitmap);
  ZunGdiSetDeviceResolution(dc, 600, 600);
  J9OverlayHolder work{};
  work.dc = dc;
  work.pixelX = 7;
  work.pixelY = 5;
  p_foprintgdi(&work, &request);
  int status = 0;
  if (HENHMETAFILE made = reinterpret_cast<HENHMETAFILE>(p_focreateenhmeta(0, &status, &work, &request)))
    DeleteEnhMetaFile(made);
  // Two device-form nodes and the figure table's node, laid out as the
  // back-end lays its blocks out.
  std::vector<BYTE> blocks(3 * 65504);
  ChainNode second{blocks.data() + 65504 + 2, nullptr, 0};
  ChainNode first{blocks.data() + 2, &second, 0};
  ChainNode table{blocks.data() + 2 * 65504, nullptr, 0};
  work.readChain = &table;
  p_fovditofm(&first, &work, &request);
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  return 0;
}
