// Overlay output per page on the Windows printer: the overlay read at the
// start of the page set is put on the page by the output's print method:
// an enhanced metafile made once and replayed on every page (0), drawn by
// the overlay module with GDI (2, 4), or sent once to the printer as a
// device overlay that the page end calls (3).
#include <cstring>

#include "overlays.h"

namespace {

constexpr int kPassThrough = 19;
// With its two length bytes an escape comes to 32,767 bytes at most, the largest signed 16-bit
// value.
constexpr DWORD kChunk = 32765;  // data bytes of one pass-through escape
constexpr WORD kHatchKind = 380;
constexpr WORD kSharedNumber = 128;  // model kind 8 keeps every device overlay under one number
constexpr BYTE kMethodChanged = 0x80;

J9OverlayHolder* work(DEVTBL* b) { return &b->figures.overlayWork; }
MpOverlayData& data(DEVTBL* b) { return *mpOverlayData(b); }

HDC deviceOf(DEVTBL* b) { return b->printerDc ? b->printerDc : b->drawing; }

// ---- the escape buffer ---------------------------------------------------------

void clearEscape(DEVTBL* b) { std::memset(data(b).escape, 0, 2); }
WORD escapeLength(DEVTBL* b) {
  WORD n;
  std::memcpy(&n, data(b).escape, 2);
  return n;
}
// Module entries write at this address first and grow counts the bytes afterwards; the pair is
// used for each piece of an escape.
BYTE* escapeEnd(DEVTBL* b) { return data(b).escape + 2 + escapeLength(b); }
void grow(DEVTBL* b, int appended) {
  // A negative result of an entry adds nothing, so after a clear a failed entry ends in sendEscape
  // seeing length 0 and sending nothing.
  if (appended <= 0) return;
  const WORD n = WORD(escapeLength(b) + appended);
  std::memcpy(data(b).escape, &n, 2);
}
void sendEscape(DEVTBL* b) {
  const WORD n = escapeLength(b);
  if (!n) return;
  DWORD error = 0;
  ExApi_Escape(deviceOf(b), kPassThrough, n + 2, reinterpret_cast<LPCSTR>(data(b).escape), nullptr, &error);
}

WORD overlayNumber(const DITBL* d, WORD number) { return d->printer->modelKind == 8 ? kSharedNumber : number; }
WORD currentNumber(const DEVTBL* b) {
  const MpDeviceHead& h = b->head;
  // currentOverlay counts from 1; 0 means no overlay and gives number 0.
  return h.currentOverlay ? h.overlays[h.currentOverlay - 1].number : 0;
}

// Each filled node of the device-form chain in chunks of at most 32,765
// bytes, each chunk's length written into the two bytes in front of it.
void sendChain(DEVTBL* b) {
  DWORD error = 0;
  for (MpOverlayChainNode* n = data(b).deviceChain; n; n = n->next) {
    for (DWORD at = 0; at < n->length;) {
      const WORD chunk = WORD(n->length - at < kChunk ? n->length - at : kChunk);
      // The length word covers the two bytes before the chunk: for the first chunk the room
      // allocateBlocks kept free, later the tail of data already sent. A node of 40,000 bytes goes
      // out as 32,765 and 7,235, the second length written at offset 32,763. Sending thus alters
      // the block's contents, so a chain can be sent only once.
      BYTE* front = n->data + at - 2;
      std::memcpy(front, &chunk, 2);
      ExApi_Escape(deviceOf(b), kPassThrough, chunk + 2, reinterpret_cast<LPCSTR>(front), nullptr, &error);
      at += chunk;
    }
  }
}

// The GDI settings of the work area (methods 2 and 4).
void fillGdiWork(DITBL* d, DEVTBL* b) {
  J9OverlayHolder& w = *work(b);
  const auto& o = d->winOverlay;
  w.settings[0] = o.settings[2];
  w.settings[1] = o.settings[0];
  w.settings[2] = o.settings[1];
  w.hatchMode = o.options[0] == 1 ? 4 : 0;
  w.codeKind10 = b->output && b->output->recordCodeKind == 10;
  w.zero52 = 0;
  w.secondOption = o.options[1] == 1;
}

void deleteMetafile(DEVTBL* b) {
  DWORD error = 0;
  if (b->modules.overlayMetafile) ExApi_DeleteEnhMetaFile(b->modules.overlayMetafile, &error);
  b->modules.overlayMetafile = nullptr;
}

// Draws straight onto the page's drawing context. The file data is freed whatever the result; the
// blocks are freed here only on failure, as mpfvd032_ovget frees them after a success.
int byGdi(MpStatusContext* s, DITBL* d, DEVTBL* b) {
  fillGdiWork(d, b);
  J9OverlayHolder& w = *work(b);
  w.dc = b->drawing;
  const int r =
      mpOverlayEntry<decltype(&foprintgdi)>(b, MP_FO_PRINTGDI)(&w, reinterpret_cast<INT_PTR>(&data(b).request));
  mpfvd_ovldatafree(b);
  if (r < 0) {
    mpfvd_ovlfree(b);
    return mpOverlayFail(s, "mpfvd032_ovget", "Foprintgdi", "91", 0x12A3, 0, r);
  }
  return 0;
}

int byMetafile(MpStatusContext* s, DITBL* d, DEVTBL* b) {
  auto create = mpOverlayEntry<decltype(&focreateenhmeta)>(b, MP_FO_CREATEENHMETA);
  int status = 0;
  const INT_PTR made = create(0, &status, work(b), reinterpret_cast<INT_PTR>(&data(b).request));
  b->errorWord = DWORD(status);
  // The earlier metafile goes only after the new one was attempted, and in either case: a failed
  // creation leaves a null handle, with which mpfvd033_ovref returns at once.
  deleteMetafile(b);
  b->modules.overlayMetafile = reinterpret_cast<HENHMETAFILE>(made);
  mpfvd_ovldatafree(b);
  if (!made) {
    mpfvd_ovlfree(b);
    return mpOverlayFail(s, "mpfvd032_ovget", "Focreateenhmeta", "91", 0x12A3, 0, status);
  }
  // The page at hand gets its overlay by this first replay. On failure mpfvd033_ovref frees and
  // reports by itself, so only a trace is added.
  if (mpfvd033_ovref(s, d, b) < 0) {
    MP_TRACE(s, "mpfvd032_ovget", "mpfvd033_ovref", 0);
    return -1;
  }
  return 0;
}

// The printer receives, in this order, the bytes of foprintdch, of the hatch, of foprintove1, the
// converted overlay chain and the bytes of foprintove0. One escape buffer serves all but the
// chain, hence the clear before each piece is built.
int byDevice(MpStatusContext* s, DITBL* d, DEVTBL* b) {
  J9OverlayHolder& w = *work(b);
  const SHORT resolution =
      mpOverlayEntry<decltype(&foprint_getdpi)>(b, MP_FO_GETDPI)(&w, reinterpret_cast<INT_PTR>(&data(b).request));
  // The SHORT is a resolution or, when negative, an error code; it is sign-extended into the error
  // word, so -1 is reported as 0xFFFFFFFF.
  if (resolution < 0) {
    mpfvd_ovlfree(b);
    mpfvd_ovldatafree(b);
    return mpOverlayFail(s, "mpfvd032_ovget", "Foprint_getdpi", "91", 0x12A2, DWORD(resolution), 0);
  }
  clearEscape(b);
  grow(b, mpOverlayEntry<decltype(&foprintdch)>(b, MP_FO_PRINTDCH)(reinterpret_cast<INT_PTR>(escapeEnd(b)), resolution,
                                                                   &w));
  sendEscape(b);
  const int filled = mpOverlayEntry<decltype(&fovditofm)>(b, MP_FO_VDITOFM)(
      reinterpret_cast<INT_PTR>(data(b).deviceChain), &w, reinterpret_cast<INT_PTR>(&data(b).request));
  // The overlay now sits converted in the device chain, so the file data can go; the chain itself
  // is needed until sendChain.
  mpfvd_ovldatafree(b);
  if (filled < 0) {
    mpfvd_ovlfree(b);
    return mpOverlayFail(s, "mpfvd032_ovget", "Fovditofm", "91", 0x12A2, 0, filled);
  }
  clearEscape(b);
  SHORT hatchLength = 0;
  mpOverlayEntry<decltype(&fosethatch)>(b, MP_FO_SETHATCH)(reinterpret_cast<INT_PTR>(escapeEnd(b)), kHatchKind,
                                                           reinterpret_cast<INT_PTR>(&hatchLength), &w);
  grow(b, hatchLength);
  sendEscape(b);
  clearEscape(b);
  w.number = overlayNumber(d, currentNumber(b));
  grow(b, mpOverlayEntry<decltype(&foprintove1)>(b, MP_FO_PRINTOVE1)(reinterpret_cast<INT_PTR>(escapeEnd(b)), &w));
  sendEscape(b);
  sendChain(b);
  clearEscape(b);
  w.number = overlayNumber(d, currentNumber(b));
  grow(b, mpOverlayEntry<decltype(&foprintove0)>(b, MP_FO_PRINTOVE0)(reinterpret_cast<INT_PTR>(escapeEnd(b)), &w));
  sendEscape(b);
  return 0;
}

}  // namespace

int mpfvd032_ovget(MpStatusContext* s, DITBL* d, DEVTBL* b) {
  const BYTE method = d->printMethod;
  if (method == 6 || d->skipMode == 1) return 0;
  if (method == 1 || method == 5) return 0;  // the media output draws the overlay file
  if (mpOverlayPrinterForm(d)) return 0;
  // Each print method frees the data buffer, so a later page stops here until the next read; with
  // method 0 it gets its overlay from mpfvd033_ovref.
  if (!work(b)->module || !data(b).request.data) return 0;  // nothing was read
  work(b)->ditblPair = d->winOverlay.pair;
  int r = 0;
  switch (method) {
    case 0:
      r = byMetafile(s, d, b);
      break;
    case 3:
      r = byDevice(s, d, b);
      break;
    default:
      r = byGdi(s, d, b);
      break;
  }
  if (r < 0) return -1;
  b->state |= MP_DEVTBL_OVERLAY_MADE;
  mpfvd_ovlfree(b);
  return 0;
}

int mpfvd033_ovref(MpStatusContext* s, DITBL* d, DEVTBL* b) {
  if (d->printMethod != 0 || d->skipMode == 1 || !b->modules.overlayMetafile) return 0;
  MpOverlayData& o = data(b);
  DWORD error = 0;
  // error is captured by reference and the cleanup doesn't write to it, so the status carries the
  // failing call's value. The metafile is deleted too, so later pages don't try the replay again.
  auto failed = [&](const char* code, WORD detail, const char* callee) {
    if (o.headerHandle) {
      ExMpMemUnlock(o.headerHandle);
      ExMpMemFree(o.headerHandle);
      o.headerHandle = nullptr;
    }
    mpfvd_ovlfree(b);
    mpfvd_ovldatafree(b);
    deleteMetafile(b);
    return mpOverlayFail(s, "mpfvd033_ovref", callee, code, detail, error, 0);
  };
  // A null buffer asks for the size only; the second call fills the memory.
  const UINT size = ExApi_GetEnhMetaFileHeader(b->modules.overlayMetafile, 0, nullptr, &error);
  if (!size) return failed("86", 0x2A0, "GetEnhMetaFileHeader");
  o.headerHandle = ExMpMemAlloc(size, &error);
  o.header = o.headerHandle ? static_cast<ENHMETAHEADER*>(ExMpMemLock(o.headerHandle, &error)) : nullptr;
  if (!o.header) return failed("21", 0x2A4, "ExMpMemSpget");
  if (!ExApi_GetEnhMetaFileHeader(b->modules.overlayMetafile, size, o.header, &error))
    return failed("86", 0x2A1, "GetEnhMetaFileHeader");
  // The frame is in hundredths of a millimetre, 2,540 to the inch, and becomes 1,440 to the inch;
  // the origin, 7,200 to the inch, is divided by 5 for the same unit. Left 2,540 with originX 720
  // gives 1,440 + 144 = 1,584.
  const RECTL& f = o.header->rclFrame;
  const RECT target{LONG(f.left * 1440 / 2540 + b->head.originX / 5), LONG(f.top * 1440 / 2540 + b->head.originY / 5),
                    LONG(f.right * 1440 / 2540 + b->head.originX / 5),
                    LONG(f.bottom * 1440 / 2540 + b->head.originY / 5)};
  if (!ExApi_PlayEnhMetaFile(b->drawing, b->modules.overlayMetafile, &target, &error))
    return failed("86", 0x2A2, "PlayEnhMetaFile");
  ExMpMemUnlock(o.headerHandle);
  ExMpMemFree(o.headerHandle);
  o.headerHandle = nullptr;
  o.header = nullptr;
  return 0;
}

int mpfvd_ovlclear(MpStatusContext*, DITBL* d, DEVTBL* b) {
  const BYTE method = d->printMethod;
  const MpDeviceHead& h = b->head;
  // The clearing must suit the method that put the earlier overlay out, which may differ from the
  // present one; without a current overlay the present method stands in.
  const BYTE earlier = h.currentOverlay ? h.overlays[h.currentOverlay - 1].previousOutputKind : method;
  if (method == 6 || earlier == 6) return 0;
  // After a change of method, earlier media output needs no clear here, and earlier metafile
  // output needs only its cached metafile deleted.
  if (d->overlayState[1] & kMethodChanged) {
    if (earlier == 1 || earlier == 5) return 0;
    if (earlier == 0 && b->modules.overlayMetafile) {
      deleteMetafile(b);
      return 0;
    }
  }
  if (method == 1 || method == 5) return 0;
  if (method == 0 && b->modules.overlayMetafile) {
    deleteMetafile(b);
    return 0;
  }
  if (mpOverlayPrinterForm(d)) return 0;
  // Only device overlays are sent to the printer to be kept there, so only method 3 sends
  // foprintovcl, with the first entry's number or 128 for model kind 8.
  if (method == 3 && work(b)->module) {
    clearEscape(b);
    work(b)->number = overlayNumber(d, h.overlays[0].number);
    grow(b,
         mpOverlayEntry<decltype(&foprintovcl)>(b, MP_FO_PRINTOVCL)(reinterpret_cast<INT_PTR>(escapeEnd(b)), work(b)));
    sendEscape(b);
  }
  b->state &= ~MP_DEVTBL_OVERLAY_MADE;
  // Drops the bits 0x2000 and 0x0100 only: 0x2101 becomes 0x0001, and bit 0x01, which
  // mpOverlayModeLetter tests, survives.
  if (d->printer->modelKind == 5) d->printer->overlayCapability &= WORD(~0x2100);
  return 0;
}

void mpfcl_devovlend(DITBL* d, DEVTBL* b) {
  if (d->printMethod != 3 || !b->modules.overlayLoader || !b->overlayData) return;
  clearEscape(b);
  work(b)->number = d->printer->modelKind == 8 ? kSharedNumber : 1;
  grow(b, mpOverlayEntry<decltype(&foprintovcl)>(b, MP_FO_PRINTOVCL)(reinterpret_cast<INT_PTR>(escapeEnd(b)), work(b)));
  sendEscape(b);
}

int mpfvd_ovlchgsel(DITBL* d, DEVTBL* b) {
  if (d->printMethod != 6) return 0;
  BYTE& flags = d->overlayState[1];
  if (flags & (0x10 | 0x01)) return 1;
  const MpDeviceHead& h = b->head;
  // No current overlay counts as kind 6, so the clear is requested then as well; after another
  // kind the answer is 0.
  const BYTE earlier = h.currentOverlay ? h.overlays[h.currentOverlay - 1].previousOutputKind : 6;
  if (earlier != 6) return 0;
  flags |= 0x10;
  return 1;
}

// The registered device overlay called around the page's end: the bytes
// that foprintcovcm1 (before the end, with the page's copies) or
// foprintovcm0 (after it) appends, sent as one pass-through escape.
int mpfwr_devovlesc(MpStatusContext*, DITBL* d, DEVTBL* b, int atEnd) {
  // Without the loader there is no entry to call and without overlayData no buffer to build the
  // escape in; neither case is an error.
  if (!b->modules.overlayLoader || !b->overlayData) return 0;  // the overlay loader never came
  clearEscape(b);
  work(b)->number = overlayNumber(d, currentNumber(b));
  const INT_PTR behind = reinterpret_cast<INT_PTR>(escapeEnd(b));
  const int appended = atEnd ? mpOverlayEntry<decltype(&foprintcovcm1)>(b, MP_FO_PRINTCOVCM1)(
                                   behind, INT_PTR(BYTE(d->pageCopies)), work(b))
                             : mpOverlayEntry<decltype(&foprintovcm0)>(b, MP_FO_PRINTOVCM0)(behind, work(b));
  grow(b, appended);
  sendEscape(b);
  return 0;
}
