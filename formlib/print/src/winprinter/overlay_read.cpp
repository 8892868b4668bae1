// Overlay reading on the Windows printer: at the start of a document or page
// set the current overlay is found, copied into the print log's collection
// and read into memory by the overlay module, with the buffers the module
// asks for; the overlay get of the page that shows it frees them again.
#include <strings.h>

#include <cstring>
#include <initializer_list>

#include "overlays.h"

namespace {

// Bits of overlayState[1]. kOverlaysOff is set after a failure that was deferred and keeps
// mpfvd094_ovlent idle until mpfvd_ovlreset.
constexpr BYTE kWanted = 0x01, kClearFirst = 0x10, kOverlaysOff = 0x40;
constexpr DWORD kBlockSize = 65504, kSmallSize = 4096, kPathSize = 1040;
constexpr int kReadBoth = 3;
constexpr WORD kFormSet = 0x4000;   // PRINF overlay capability: the printer form is set
constexpr DWORD kOverlaysRead = 1;  // OVLCTL counter of the overlays the entry read

BYTE& overlayFlags(DITBL* d) { return d->overlayState[1]; }

J9OverlayHolder* work(DEVTBL* b) { return &b->figures.overlayWork; }

// Memory of the overlay data area: allocated and locked, or null with the
// layer's error word.
void* allocate(DWORD size, HGLOBAL* handle, DWORD* error) {
  *handle = ExMpMemAlloc(size, error);
  if (!*handle) return nullptr;
  void* p = ExMpMemLock(*handle, error);
  // Freed and nulled when the lock fails, so a non-null handle stands for locked memory; release
  // counts on that when it unlocks.
  if (!p) {
    ExMpMemFree(*handle);
    *handle = nullptr;
  }
  return p;
}
void release(HGLOBAL* handle) {
  if (!*handle) return;
  ExMpMemUnlock(*handle);
  ExMpMemFree(*handle);
  *handle = nullptr;
}

// c1 device-form blocks (room for a length word in front of each) and c2
// read blocks, each chained; every block is counted for the free.
bool allocateBlocks(DEVTBL* b, int c1, int c2, DWORD* error) {
  MpOverlayData& o = *mpOverlayData(b);
  const DWORD count = DWORD(c1 + c2);
  // One allocation holds count block records and behind them count nodes. With c1 = 2 and c2 = 3,
  // nodes 0 and 1 form the device chain, nodes 2 to 4 the read chain, and nodes 1 and 4 end them.
  const DWORD tableSize = count * sizeof(MpOverlayBlock) + count * sizeof(MpOverlayChainNode);
  auto* table = static_cast<BYTE*>(allocate(tableSize, &o.blockTable, error));
  if (!table) return false;
  std::memset(table, 0, tableSize);
  o.blocks = reinterpret_cast<MpOverlayBlock*>(table);
  auto* nodes = reinterpret_cast<MpOverlayChainNode*>(table + count * sizeof(MpOverlayBlock));
  for (DWORD i = 0; i < count; ++i) {
    MpOverlayBlock& block = o.blocks[i];
    block.address = allocate(kBlockSize, &block.handle, error);
    // Left half done: blockCount tells mpfvd_ovlfree, which the caller runs, how many blocks to
    // release.
    if (!block.address) return false;
    ++o.blockCount;
    const bool device = i < DWORD(c1);
    nodes[i].data = static_cast<BYTE*>(block.address) + (device ? 2 : 0);
    const bool last = device ? i + 1 == DWORD(c1) : i + 1 == count;
    nodes[i].next = last ? nullptr : &nodes[i + 1];
  }
  o.deviceChain = c1 ? nodes : nullptr;
  o.readChain = c2 ? nodes + c1 : nullptr;
  // The module finds the read chain in the work area; the device chain goes to fovditofm as an
  // argument.
  work(b)->readChain = o.readChain;
  return true;
}

bool allocateSmall(DEVTBL* b, int c3, DWORD* error) {
  MpOverlayData& o = *mpOverlayData(b);
  // Nodes first, then the buffers, in a single allocation: with c3 = 3 the last node's data starts
  // 8,192 bytes into the buffers. The one handle in smallChain frees it all.
  const DWORD size = DWORD(c3) * (sizeof(MpOverlayChainNode) + kSmallSize);
  auto* area = static_cast<BYTE*>(allocate(size, &o.smallChain, error));
  if (!area) return false;
  std::memset(area, 0, size);
  auto* nodes = reinterpret_cast<MpOverlayChainNode*>(area);
  BYTE* buffers = area + DWORD(c3) * sizeof(MpOverlayChainNode);
  for (int i = 0; i < c3; ++i) {
    nodes[i].data = buffers + DWORD(i) * kSmallSize;
    nodes[i].next = i + 1 < c3 ? &nodes[i + 1] : nullptr;
  }
  work(b)->smallChain = nodes;
  return true;
}

}  // namespace

// Copies the used overlay file into the print log's collection; a failed
// copy fails by the class of its error word.
int mpOverlayLogFile(MpStatusContext* s, const char* path, const char* routine, WORD diskDetail, WORD memoryDetail) {
  // The copy's outcome is fetched from the log's error state, which is why that state is
  // initialised ahead of the copy.
  mpclg_LogErrInit(s->log);
  MpLogTrc_DownloadFile(s, 3, path);
  DWORD error = 0;
  if (!mpclg_LogErrGet(s->log, &error)) return 0;
  switch (ExMpComErrorChk(error)) {
    case 1:
      return mpOverlayFail(s, routine, "MpGetLocalFile", "20", diskDetail, error, 0);
    case 2:
      return mpOverlayFail(s, routine, "MpGetLocalFile", "21", memoryDetail, error, 0);
    default:
      return mpOverlayFail(s, routine, "MpGetLocalFile", "18", diskDetail, error, 0);
  }
}

bool mpOverlayFind(DITBL* d, const char* name, char* path, DWORD* error) {
  return MpFindFile(d->module, d->winOverlay.searchPaths, name, path, 0, error) == 1;
}

const char* mpOverlayCurrentName(DEVTBL* b) {
  const MpDeviceHead& h = b->head;
  return h.currentOverlay ? h.overlays[h.currentOverlay - 1].name : "";
}

int mpOverlayFail(MpStatusContext* s, const char* routine, const char* callee, const char* code, WORD detail,
                  DWORD error, LONG result) {
  mpWinStatus(s, code, detail, error);
  s->detail2 = DWORD(result);
  // The trace carries the error word, or the entry's result when that word is 0: error 0 with
  // result -3 shows as 0xFFFFFFFD.
  MP_TRACE(s, routine, callee, error ? error : DWORD(result));
  return -1;
}

bool mpOverlayPrinterForm(const DITBL* d) {
  if (!d->specialOutputTypes || d->printer->modelKind != 9) return false;
  // Case doesn't matter, and the comparison ends at the field's size, so a full field needs no
  // terminator.
  for (const char* type : {"ESC", "EC3", "EG3"})
    if (strncasecmp(d->outputType, type, sizeof d->outputType) == 0) return true;
  return false;
}

void mpfvd_ovlfree(DEVTBL* b) {
  MpOverlayData& o = *mpOverlayData(b);
  // The handles lie in the block table, so the table is released after the blocks. With the count
  // at 0 and the handles null, a further call frees nothing.
  for (DWORD i = 0; i < o.blockCount; ++i) release(&o.blocks[i].handle);
  o.blockCount = 0;
  release(&o.blockTable);
  o.blocks = nullptr;
  o.deviceChain = o.readChain = nullptr;
  release(&o.smallChain);
  release(&o.pathHandle);
  o.request.path = nullptr;
  J9OverlayHolder& w = *work(b);
  w.readChain = w.smallChain = nullptr;
}

int mpfvd300_d33rd(MpStatusContext* s, DITBL* d, DEVTBL* b) {
  J9OverlayHolder& w = *work(b);
  MpOverlayData& o = *mpOverlayData(b);
  const PRINF& p = *d->printer;
  w.dc = b->drawing;
  w.number = 1;
  w.zero32 = w.zero34 = 0;
  // Base 1 or 3, with 0x10 added for outlined lines: an output mode other than 1 with lineOutline
  // 1 gives 0x13.
  w.readMode = BYTE((mpOutputMode(d) == 1 ? 1 : 3) | (d->winFigures.lineOutline == 1 ? 0x10 : 0));
  // Origins count 7,200 to the inch: at 600 dots per inch an originX of 720 becomes 60 pixels.
  w.pixelX = WORD(LONG(p.resolutionX) * b->head.originX / 7200);
  w.pixelY = WORD(LONG(p.resolutionY) * b->head.originY / 7200);
  w.colour = p.colour == 1 ? 1 : 2;
  w.urlOptions = ExMpModGetUrapara(d->module);
  if (d->winOverlay.parameter) w.parameter = d->winOverlay.parameter;
  w.thirdOption = d->winOverlay.options[2] == 1;
  w.deviceOption = w.thirdOption && d->deviceOptions && (d->deviceOptions[0] & 1);
  auto read = mpOverlayEntry<decltype(&foreadd33)>(b, MP_FO_READD33);
  const int first = read(kReadBoth, &w, &o.request);
  if (first < 0) {
    MP_TRACE(s, "mpfvd300_d33rd", "Foreadd33", DWORD(first));
    return first;
  }
  // Kind 2 makes the module name a further file: it is looked up, logged and read after the first,
  // through the same path buffer. The second read's kind isn't examined, so there is one such step
  // at most.
  if (o.request.kind != 2) return first;
  char name[kPathSize] = {};
  auto getId = mpOverlayEntry<decltype(&fogetid)>(b, MP_FO_GETID);
  if (getId(1, reinterpret_cast<INT_PTR>(name), &w, reinterpret_cast<INT_PTR>(&o.request)) < 0) {
    MP_TRACE(s, "mpfvd300_d33rd", "Fogetid", 0);
    return -1;
  }
  DWORD error = 0;
  if (!mpOverlayFind(d, name, o.request.path, &error)) {
    MP_TRACE(s, "mpfvd300_d33rd", "MpFindFile", error);
    return -1;
  }
  if (mpOverlayLogFile(s, o.request.path, "mpfvd300_d33rd", 0x2A1, 0x2AC) < 0) return -1;
  return read(kReadBoth, &w, &o.request);
}

int mpfvd030_ovlrd(MpStatusContext* s, DITBL* d, DEVTBL* b) {
  const BYTE method = d->printMethod;
  if (method == 1 || method == 5 || method == 6) return 0;
  // A form already set isn't set twice; printer forms need none of the buffers below.
  if (mpOverlayPrinterForm(d)) return (d->printer->overlayCapability & kFormSet) ? 0 : mpfvd310_ovcso(s, d, b);
  if (mpfvd350_ovlld(s, d, b) < 0) return -1;
  // The loader has to come first, as it loads the overlay module, which then stays for later
  // reads.
  if (!work(b)->module && mpfvd301_dllld(s, d, b, mpOverlayModeLetter(d->printer)) < 0) return -1;
  J9OverlayHolder& w = *work(b);
  MpOverlayData& o = *mpOverlayData(b);
  const char* routine = "mpfvd030_ovlrd";
  // From here on mpfvd_ovlfree may run, and it walks blockCount entries.
  o.blockCount = 0;
  auto getWork1 = mpOverlayEntry<decltype(&foprint_getwork1)>(b, MP_FO_GETWORK1);
  // Argument 1 asks for the number of device-form blocks, 2 for that of the read blocks; a
  // negative count is an error, and nothing needs freeing yet.
  const int c1 = getWork1(1, &w);
  if (c1 < 0) return mpOverlayFail(s, routine, "Foprint_getwork1", "21", 0x2A4, 0, c1);
  const int c2 = getWork1(2, &w);
  if (c2 < 0) return mpOverlayFail(s, routine, "Foprint_getwork1", "21", 0x2A4, 0, c2);
  DWORD error = 0;
  if (c1 && c2 && !allocateBlocks(b, c1, c2, &error)) {
    mpfvd_ovlfree(b);
    return mpOverlayFail(s, routine, "ExMpMemSpget", "21", 0x2A4, error, 0);
  }
  const int c3 = mpOverlayEntry<decltype(&foprint_getwork2)>(b, MP_FO_GETWORK2)(&w);
  if (c3 < 0) {
    mpfvd_ovlfree(b);
    return mpOverlayFail(s, routine, "Foprint_getwork2", "21", 0x2A4, 0, c3);
  }
  if (c3 && !allocateSmall(b, c3, &error)) {
    mpfvd_ovlfree(b);
    return mpOverlayFail(s, routine, "ExMpMemSpget", "21", 0x2A4, error, 0);
  }
  o.request.path = static_cast<char*>(allocate(kPathSize, &o.pathHandle, &error));
  if (!o.request.path) {
    mpfvd_ovlfree(b);
    return mpOverlayFail(s, routine, "ExMpMemSpget", "21", 0x2A4, error, 0);
  }
  if (!mpOverlayFind(d, mpOverlayCurrentName(b), o.request.path, &error)) {
    mpfvd_ovlfree(b);
    return mpOverlayFail(s, routine, "MpFindFile", "91", 0x12A0, error, 0);
  }
  if (mpOverlayLogFile(s, o.request.path, routine, 0x2A0, 0x2AB) < 0) {
    mpfvd_ovlfree(b);
    return -1;
  }
  w.urlOptions = ExMpModGetUrapara(d->module);
  auto readSize = mpOverlayEntry<decltype(&fogetreadsize)>(b, MP_FO_GETREADSIZE);
  // Puts the size into the request, which fixes the length of the data buffer below.
  const int sized = readSize(reinterpret_cast<INT_PTR>(o.request.path), reinterpret_cast<INT_PTR>(&o.request.size), &w);
  if (sized < 0) {
    mpfvd_ovlfree(b);
    return mpOverlayFail(s, routine, "Fogetreadsize", "21", 0x2A4, DWORD(sized), 0);
  }
  // After a success this buffer and the chains stay allocated; mpfvd032_ovget uses and frees them.
  o.request.data = static_cast<BYTE*>(allocate(DWORD(o.request.size), &o.dataHandle, &error));
  if (!o.request.data) {
    mpfvd_ovlfree(b);
    return mpOverlayFail(s, routine, "ExMpMemSpget", "21", 0x2A4, error, 0);
  }
  const int read = mpfvd300_d33rd(s, d, b);
  if (read < 0) {
    mpfvd_ovlfree(b);
    mpfvd_ovldatafree(b);
    return mpOverlayFail(s, routine, "mpfvd300_d33rd", "91", 0x12A0, 0, read);
  }
  return 0;
}

void mpfvd_ovldatafree(DEVTBL* b) {
  MpOverlayData& o = *mpOverlayData(b);
  release(&o.dataHandle);
  // The null pointer is also the sign for mpfvd032_ovget that nothing is waiting.
  o.request.data = nullptr;
  o.request.size = o.request.readSize = 0;
}

int mpfvd094_ovlent(MpStatusContext* s, DITBL* d, DEVTBL* b, int countFlag) {
  BYTE& flags = overlayFlags(d);
  if (d->skipMode == 1 || (flags & kOverlaysOff)) return 0;
  // The clear comes before the read and also runs when no new overlay is wanted.
  if ((flags & kClearFirst) && mpfvd_ovlclear(s, d, b) < 0) return -1;
  if (!(flags & kWanted)) return 0;
  if (mpfvd030_ovlrd(s, d, b) < 0) {
    b->head.overlayActive = 0;
    if (d->deferErrors != 1) {
      MP_TRACE(s, "mpfvd094_ovlent", "mpfvd030_ovlrd", 0);
      return -1;
    }
    // Only the first deferred failure is kept: a stored status that isn't ok is left alone. The
    // current status then returns to ok, so the output goes on without overlays.
    if (d->deferredStatus == 0 || mpIsOk(d->deferredStatus)) {
      d->deferredStatus = s->status;
      d->deferredDetail = s->detail;
    }
    flags |= kOverlaysOff;
    mpStatus(s, MP_STATUS_OK);
    return 0;
  }
  if (countFlag) ++b->overlayControl->counters[kOverlaysRead];
  return 0;
}

void mpfvd_ovlreset(DITBL* d, MpDeviceHead* head) {
  // 0x8E clears 0x01, 0x10, 0x20 and 0x40, so overlays switched off by a deferred failure are read
  // again; the method-changed bit 0x80 is among those kept.
  overlayFlags(d) &= 0x8E;
  // The cast requires head to be the first member of a DEVTBL, so a free-standing head may not be
  // passed.
  OVLCTL* control = reinterpret_cast<DEVTBL*>(head)->overlayControl;
  if (!control) return;
  std::memset(control->currentName, 0, sizeof control->currentName);
  std::memset(control->counters, 0, sizeof control->counters);
}
