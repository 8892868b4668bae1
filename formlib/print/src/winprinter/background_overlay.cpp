// A background file that is no media, drawn once as an overlay with GDI:
// its own zeroed work area and read request, the overlay module loaded for
// this one drawing in its GDI variant and released again.
#include <cstring>

#include "overlays.h"

namespace {

// Takes one overlay file through the overlay module, from load to unload. The module is loaded
// into a holder and asked how many work buffers it wants; these hang on the holder as two chains.
// Then the file gets a buffer of the size the module reports, is read into it and drawn on the
// page's DC. The steps hand over through the holder and the read request, so their order is fixed.
// Once the load has succeeded, success and failure alike run through the clean-up at the end, and
// the result is 1 only after a successful drawing call.
constexpr DWORD kReadBuffer = 65536, kSmallBuffer = 4096;
constexpr int kReadBoth = 3;

// A chain of `count` buffers of `size` bytes in one allocation; the first
// node, or null (also for 0 buffers).
MpOverlayChainNode* chain(int count, DWORD size, HGLOBAL* handle, DWORD* error) {
  *handle = nullptr;
  // No buffers wanted is not a failure, so the caller must look at the count to tell this null
  // from a failed allocation.
  if (count <= 0) return nullptr;
  const DWORD bytes = DWORD(count) * (sizeof(MpOverlayChainNode) + size);
  *handle = ExMpMemAlloc(bytes, error);
  auto* area = *handle ? static_cast<BYTE*>(ExMpMemLock(*handle, error)) : nullptr;
  // If only the lock failed, the handle stays set, so the caller's release still frees the block.
  if (!area) return nullptr;
  std::memset(area, 0, bytes);
  auto* nodes = reinterpret_cast<MpOverlayChainNode*>(area);
  // The nodes come first and the buffers follow them. With 2 buffers of 4096 bytes, the first
  // starts after both nodes and the second 4096 bytes later.
  BYTE* buffers = area + DWORD(count) * sizeof(MpOverlayChainNode);
  for (int i = 0; i < count; ++i) {
    nodes[i].data = buffers + DWORD(i) * size;
    nodes[i].next = i + 1 < count ? &nodes[i + 1] : nullptr;
  }
  return nodes;
}

// Null handles are skipped, which lets the clean-up run whatever was allocated, and the reset
// makes a second call harmless.
void release(HGLOBAL* handle) {
  if (!*handle) return;
  ExMpMemUnlock(*handle);
  ExMpMemFree(*handle);
  *handle = nullptr;
}

}  // namespace

int mpfvd040_bkovl(MpStatusContext* s, DITBL* d, DEVTBL* b, LPCSTR path) {
  const char* const routine = "mpfvd040_bkovl";
  if (mpfvd350_ovlld(s, d, b) < 0) return 0;
  J9OverlayHolder w{};
  J9OverlayReadRequest request{};
  const char* name = ExMpModGetName(d->module, 18);
  int loadError = 0;
  auto load = mpOverlayEntry<decltype(&foprintload)>(b, MP_FO_PRINTLOAD);
  // The load is called only with a non-empty name; without one loadError stays 0. Nothing is
  // loaded or allocated at this return, so it bypasses the clean-up.
  if (!name || !name[0] || load(name, 'G', &loadError, &w) != 0) {
    mpOverlayFail(s, routine, "Foprintload", "9A", 0x02B0, DWORD(loadError), 0);
    return 0;
  }
  HGLOBAL reads = nullptr, smalls = nullptr, buffer = nullptr;
  char file[MP_NAME_SIZE] = {};
  // The array is zeroed and its last byte is never written, so a path that is too long is cut but
  // still terminated.
  std::strncpy(file, path, sizeof file - 1);
  DWORD error = 0;
  int drawn = 0;
  auto getWork1 = mpOverlayEntry<decltype(&foprint_getwork1)>(b, MP_FO_GETWORK1);
  // A failed count makes the later ones -1 without calling the module again. The sum of c1 and c2
  // sizes the chain of large buffers, c3 the chain of small ones.
  const int c1 = getWork1(1, &w), c2 = c1 < 0 ? -1 : getWork1(2, &w);
  const int c3 = c2 < 0 ? -1 : mpOverlayEntry<decltype(&foprint_getwork2)>(b, MP_FO_GETWORK2)(&w);
  if (c1 < 0 || c2 < 0 || c3 < 0) {
    mpOverlayFail(s, routine, c3 < 0 && c2 >= 0 ? "Foprint_getwork2" : "Foprint_getwork1", "21", 0x2A4, 0, -1);
  } else if ((w.readChain = chain(c1 + c2, kReadBuffer, &reads, &error), c1 + c2 > 0 && !w.readChain) ||
             (w.smallChain = chain(c3, kSmallBuffer, &smalls, &error), c3 > 0 && !w.smallChain)) {
    // Reached when a chain with a count above 0 came back null; a count of 0 passes on with a null
    // chain.
    mpOverlayFail(s, routine, "ExMpMemSpget", "21", 0x2A4, error, 0);
  } else {
    w.urlOptions = ExMpModGetUrapara(d->module);
    request.path = file;
    const int sized = mpOverlayEntry<decltype(&fogetreadsize)>(b, MP_FO_GETREADSIZE)(
        reinterpret_cast<INT_PTR>(file), reinterpret_cast<INT_PTR>(&request.size), &w);
    // A reported size of 0 or less gets no buffer and so ends in the failure below.
    buffer = sized >= 0 && request.size > 0 ? ExMpMemAlloc(DWORD(request.size), &error) : nullptr;
    request.data = buffer ? static_cast<BYTE*>(ExMpMemLock(buffer, &error)) : nullptr;
    if (!request.data) {
      mpOverlayFail(s, routine, sized < 0 ? "Fogetreadsize" : "ExMpMemSpget", "21", 0x2A4, error, sized);
    } else {
      const PRINF& p = *d->printer;
      w.dc = b->drawing;
      w.number = 1;
      w.zero32 = w.zero34 = 0;
      // Origins are in 1/7200 inch: 720 at 600 dpi gives 600 * 720 / 7200 = 60 pixels.
      w.pixelX = WORD(LONG(p.resolutionX) * b->head.originX / 7200);
      w.pixelY = WORD(LONG(p.resolutionY) * b->head.originY / 7200);
      w.readMode = d->winFigures.lineOutline == 1 ? 0x10 : 0;  // the line-outline bit only
      w.colour = p.colour == 1 ? 1 : 2;
      w.thirdOption = d->winOverlay.options[2] == 1;
      // Counts only together with the third option, and the null test must come before the first
      // byte is read.
      w.deviceOption = w.thirdOption && d->deviceOptions && (d->deviceOptions[0] & 1);
      const int read = mpOverlayEntry<decltype(&foreadd33)>(b, MP_FO_READD33)(kReadBoth, &w, &request);
      if (read < 0) {
        mpOverlayFail(s, routine, "Foreadd33", "91", 0x12A0, 0, read);
      } else {
        const auto& o = d->winOverlay;
        // The holder has these in another order than the DITBL: 2, 0, 1. A straight copy would put
        // all three in the wrong slots.
        w.settings[0] = o.settings[2];
        w.settings[1] = o.settings[0];
        w.settings[2] = o.settings[1];
        w.hatchMode = o.options[0] == 1 ? 4 : 0;
        w.codeKind10 = b->output && b->output->recordCodeKind == 10;
        w.secondOption = o.options[1] == 1;
        w.ditblPair = o.pair;
        const int r = mpOverlayEntry<decltype(&foprintgdi)>(b, MP_FO_PRINTGDI)(&w, reinterpret_cast<INT_PTR>(&request));
        if (r < 0)
          mpOverlayFail(s, routine, "Foprintgdi", "91", 0x12A3, 0, r);
        else
          drawn = 1;
      }
    }
  }
  // Runs before the releases because the holder still points into both chains.
  mpOverlayEntry<decltype(&foprintdelete)>(b, MP_FO_PRINTDELETE)(&w);
  release(&buffer);
  release(&reads);
  release(&smalls);
  return drawn;
}
