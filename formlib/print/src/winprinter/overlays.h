// Overlays on the Windows printer: the overlay data area that lives from
// the overlay read to the page that shows the overlay, its buffer chains
// and the read request the overlay module fills.
#pragma once

#include "winprinter/winprinter.h"

// One buffer of a chain the overlay module reads into or writes to.
struct MpOverlayChainNode {
  BYTE* data;
  MpOverlayChainNode* next;  // null at the end
  WORD length;               // bytes filled
};

struct MpOverlayBlock {
  void* address;
  HGLOBAL handle;
};

// The overlay data area, held in the DEVTBL's overlay sub-area.
struct MpOverlayData {
  MpOverlayBlock* blocks;  // the 65,504-byte blocks, then the pair table itself
  HGLOBAL blockTable;
  DWORD blockCount;
  MpOverlayChainNode* deviceChain;  // device-form data (variants F, L, E)
  MpOverlayChainNode* readChain;
  HGLOBAL smallChain;  // nodes and 4,096-byte buffers in one allocation
  HGLOBAL pathHandle;
  HGLOBAL dataHandle;
  J9OverlayReadRequest request;
  ENHMETAHEADER* header;  // the cached metafile's header while it is replayed
  HGLOBAL headerHandle;
  // The device-overlay escape: a 16-bit length, then the bytes the module
  // appends; sent as one PASSTHROUGH escape.
  BYTE escape[2 + 4096];
};

// An entry of the overlay loader as its own type.
template <typename F>
F mpOverlayEntry(DEVTBL* b, MpOverlayLoaderEntry e) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(b->figures.loader[e]));
}
// An overlay failure: the status with its error value and the failing
// entry's result, one trace; -1.
int mpOverlayFail(MpStatusContext* status, const char* routine, const char* callee, const char* code, WORD detail,
                  DWORD error, LONG result);

inline MpOverlayData* mpOverlayData(DEVTBL* b) { return reinterpret_cast<MpOverlayData*>(b->overlayData); }

int mpfvd030_ovlrd(MpStatusContext* status, DITBL* device, DEVTBL* block);
int mpfvd300_d33rd(MpStatusContext* status, DITBL* device, DEVTBL* block);
// Frees the blocks, chains and path buffer; the data buffer is freed apart.
void mpfvd_ovlfree(DEVTBL* block);
void mpfvd_ovldatafree(DEVTBL* block);
// Copies the used overlay file into the print log's collection; a failed
// copy fails by the class of its error word ("20" and "18" with the disk
// detail, "21" with the memory detail).
int mpOverlayLogFile(MpStatusContext* status, const char* path, const char* routine, WORD diskDetail,
                     WORD memoryDetail);
// The overlay file of a name in the output's search paths.
bool mpOverlayFind(DITBL* device, const char* name, char* path, DWORD* error);
// The current overlay's name ("" when none).
const char* mpOverlayCurrentName(DEVTBL* block);

// The printer overlay library (module kind 26) and the printer-option
// library (kind 27), as the back-end calls them.
typedef int (*MpPrSetOverlay)(LPCSTR printer, LPCSTR path, DWORD* values, DEVMODEA* devMode, DWORD* error);
typedef int (*MpPrClearOverlay)(LPCSTR printer, DEVMODEA* devMode, DWORD* error);
typedef int (*MpKvgwGetCurPrinterOp)(HWND window, HANDLE printer, DEVMODEA* devMode, LPCSTR printerName, LPCSTR port);
typedef int (*MpKvgwSetFormOp)(HWND window, HANDLE printer, DEVMODEA* devMode, LPCSTR printerName, LPCSTR port,
                               LPCSTR path, WORD form, int reserved1, int reserved2);

// Model kind 9 with the output types "ESC", "EC3", "EG3": the overlay is a
// printer form set through the printer-option library.
bool mpOverlayPrinterForm(const DITBL* device);
// The printer form of the overlay (printer-option library).
int mpfvd310_ovcso(MpStatusContext* status, DITBL* device, DEVTBL* block);
int mpfvd_ovlclear(MpStatusContext* status, DITBL* device, DEVTBL* block);
// The close's clear of the device overlays (print method 3): the module's
// clear command for every overlay (number 1, or the shared one of model
// kind 8) as one pass-through escape on the current context.
void mpfcl_devovlend(DITBL* device, DEVTBL* block);
