// Printer open: the device block, the print dialog, the choice of the
// printer (with the fall-back to the default printer), the DEVMODE buffers,
// the printer or screen context, the capability lists and the brushes.
#include <strings.h>

#include <cstring>
#include <utility>

#include "overlays.h"
#include "winprinter.h"

namespace {

// Room for the DEVNAMES header and three names of kDevNamesText bytes each: 8 + 3 * 4096 = 12296.
// It has to change together with the offsets used by mpfop_dlgpreset.
constexpr DWORD kDevNamesSize = 12296;
constexpr DWORD kOverlayDataSize = sizeof(MpOverlayData);
constexpr DWORD kRangeRoom = 50000;
constexpr DWORD kLastPage = 99999;

void fail(MpStatusContext* s, const char* code, WORD detail, DWORD error) { mpWinStatus(s, code, detail, error); }

// In preview modes 1 and 2 a missing printer is no error: the callers then leave the status unset,
// and mpfop020_open goes on with the screen context.
bool previewTolerated(const DITBL* d) { return d->previewMode == 1 || d->previewMode == 2; }

// Takes a locked handle, as lockedBlock leaves it, and clears it afterwards. An empty handle is
// skipped, so the failure paths can call this for blocks that were never made and may call it
// twice.
void freeMemory(HGLOBAL* handle) {
  if (!*handle) return;
  ExMpMemUnlock(*handle);
  ExMpMemFree(*handle);
  *handle = nullptr;
}

// A locked zero-filled block of size bytes (null on failure).
void* lockedBlock(DWORD size, HGLOBAL* handle, DWORD* error) {
  *handle = ExMpMemAlloc(size, error);
  if (!*handle) return nullptr;
  void* p = ExMpMemLock(*handle, error);
  if (!p) {
    // A block that cannot be locked is given back at once. A null result therefore also means a
    // null handle, and callers have nothing of their own to free.
    ExMpMemFree(*handle);
    *handle = nullptr;
    return nullptr;
  }
  std::memset(p, 0, size);
  return p;
}

// Clears both fields, so a second call does nothing and no entry pointer outlives the library it
// points into.
void unloadModule(MpDevmodeModule* m) {
  if (m->module) FreeLibrary(m->module);
  m->module = nullptr;
  m->entry = nullptr;
}

void unloadDevmodeModules(DEVTBL* b) {
  unloadModule(&b->extension);
  unloadModule(&b->exitModule);
}

// An outside module named in the environment: loaded and bound, or left
// out (a missing module does not fail the open).
void loadDevmodeModule(const char* name, MpDevmodeModule* m) {
  // An empty name means no module is wanted. forgetModules relies on this: it blanks the
  // configured names, and the later load in mpfop302_edvmd then does nothing.
  if (!name[0]) return;
  m->module = LoadLibraryA(name);
  if (!m->module) return;
  m->entry =
      reinterpret_cast<MpSetDevmodeExtra>(reinterpret_cast<void (*)()>(GetProcAddress(m->module, "SetDEVMODEExtra")));
  // A library without the expected entry is unloaded again, so a non-null module comes with a
  // usable entry.
  if (!m->entry) unloadModule(m);
}

// Forgets a configured outside module with a trace naming why.
void forgetModules(MpStatusContext* s, DITBL* d, DEVTBL* b, const char* extensionWhy, const char* exitWhy) {
  // The names are blanked in the DITBL itself, not just skipped for this call. Both calls within
  // the open come before mpfop302_edvmd, so blanking the names is what keeps the modules from
  // being loaded there.
  if (d->extensionModule[0]) {
    MP_TRACE(s, "mpfop020_open", extensionWhy, d->lastSpoolerError);
    d->extensionModule[0] = 0;
  }
  if (d->exitModule[0]) {
    MP_TRACE(s, "mpfop020_open", exitWhy, d->lastSpoolerError);
    d->exitModule[0] = 0;
  }
  unloadDevmodeModules(b);
}

void releaseBlock(DEVTBL* b) {
  // The handle is copied out first because the field holding it lies inside the block being freed.
  // DEVTBL, OVLCTL, FONTTBL, the shadings and the name areas all share this block, so nothing
  // reached through b may be used afterwards.
  const HGLOBAL block = b->block;
  ExMpMemSpdel(block);
}

// Nulling the handle lets readPrinterInfo close the printer and mpfop_openfail run later without
// closing it twice.
void closePrinter(DEVTBL* b) {
  DWORD error = 0;
  if (b->printer) ExApi_ClosePrinter(b->printer, &error);
  b->printer = nullptr;
}

// ---- print dialog ------------------------------------------------------------

int dialogModeOf(const DITBL* d) {
  // Bit 0x01 turns the dialog on and 0x02 makes it mandatory: 0x03 gives 2, 0x01 gives 1, and 0x02
  // alone gives 0 because the first bit is missing.
  if (!(d->dialogMode & 0x01)) return 0;
  return (d->dialogMode & 0x02) ? 2 : 1;
}

}  // namespace

// The typed pointers are views into the three locked blocks, so they are cleared with them. Later
// code tests devMode for null to learn whether a DEVMODE exists.
void mpfop_freedevmode(DEVTBL* b) {
  freeMemory(&b->devModeMemory);
  freeMemory(&b->secondMemory);
  freeMemory(&b->thirdMemory);
  b->devMode = b->secondDevMode = b->thirdDevMode = nullptr;
}

// Undoes a partly finished open. brushesMade is the number of complete shadings, counted from
// index 0; pass 0 before makeBrushes has run. The block goes last because every step above it
// reads its handles from there, and the caller must not touch b once this returns.
void mpfop_openfail(DITBL*, DEVTBL* b, int brushesMade) {
  DWORD error = 0;
  mpTextRelease(b);
  for (int i = 0; i < brushesMade; ++i) {
    ExApi_DeleteObject(b->shadings[i].brush, &error);
    ExApi_DeleteObject(b->shadings[i].bitmap, &error);
  }
  if (b->printerDc) ExApi_DeleteDC(b->printerDc, &error);
  closePrinter(b);
  mpfop_freedevmode(b);
  freeMemory(&b->printerInfoMemory);
  mpfop_prtlistdel(&b->lists);
  unloadDevmodeModules(b);
  releaseBlock(b);
}

int mpfop_dlgmode(DITBL* d) { return dialogModeOf(d); }

// Turns the page ranges chosen in the dialog into the environment's page bitmap. Returns 0 when
// all ranges were taken and -1 when there is no environment or a page number lies outside 1 to
// kLastPage.
int mpfop_dlgpages(DITBL* d, const ExMpPrintDialogRequest* r) {
  auto* env = const_cast<DolpEnvRecord*>(d->environment);
  if (!env) return -1;
  BYTE* bits = env->pageSelectionBitmap;
  // Pages count from the high bit of each byte: page 10 is byte 1, mask 0x80 >> 2 = 0x20. Page
  // 99999 falls in byte 12499, so the bitmap needs at least 12500 bytes.
  auto set = [bits](DWORD page) { bits[page / 8] |= BYTE(0x80 >> (page % 8)); };
  // The newer dialog delivers a list of ranges; the older one delivers a single from/to pair,
  // which is handled as one range.
  const DWORD ranges = (r->pageSelection & EXMP_PAGES_NEWER_DIALOG) ? r->pageRanges : 1;
  for (DWORD i = 0; i < ranges; ++i) {
    DWORD first = (r->pageSelection & EXMP_PAGES_NEWER_DIALOG) ? r->ranges[i].nFromPage : r->fromPage;
    DWORD last = (r->pageSelection & EXMP_PAGES_NEWER_DIALOG) ? r->ranges[i].nToPage : r->toPage;
    if (first < 1 || first > kLastPage || last < 1 || last > kLastPage) {
      // Page 0 does not exist, so its bit serves as the mark that the selection is valid. A bad
      // range clears it, and it is set only after every range has passed. Bits of earlier ranges
      // stay in the map, so a reader has to look at this mark first.
      bits[0] &= BYTE(~0x80);
      return -1;
    }
    // A range entered backwards, such as 9 to 4, is taken as 4 to 9; without the swap the loop
    // would select nothing.
    if (first > last) std::swap(first, last);
    for (DWORD p = first; p <= last; ++p) set(p);
  }
  bits[0] |= 0x80;
  return 0;
}

namespace {

// Offsets of the three strings in the DEVNAMES block: the driver follows the 8-byte header, the
// device starts at 8 + 4096 = 4104 and the port at 4104 + 4096 = 8200.
constexpr WORD kDevNamesDriver = 8, kDevNamesDevice = 4104, kDevNamesPort = 8200, kDevNamesText = 4096;
constexpr DWORD kDefaultNameSize = 4096;

// Tries the configured printer, then the system default. defaultName is filled only on the second
// way, so while it is still empty after a successful open, the configured printer is the one that
// was opened.
HANDLE openPresetPrinter(DITBL* d, char* defaultName, DWORD* error) {
  HANDLE printer = nullptr;
  if (d->firstPrinter && d->firstPrinter[0] && ExApi_OpenPrinter(d->firstPrinter, &printer, nullptr, error))
    return printer;
  if (ExMpPrtGetDefault(defaultName, kDefaultNameSize, error) != 1 || !defaultName[0]) return nullptr;
  return ExApi_OpenPrinter(defaultName, &printer, nullptr, error) ? printer : nullptr;
}

// Copies at most 4095 characters into a 4096-byte slot. The block was zero-filled by lockedBlock,
// so the last byte stays as terminator; a null name leaves the slot empty.
void putName(BYTE* block, WORD at, const char* name) {
  if (name) std::strncpy(reinterpret_cast<char*>(block + at), name, kDevNamesText - 1);
}

}  // namespace

// Builds the DEVMODE and DEVNAMES with which the print dialog starts. On success both handles are
// unlocked and belong to the caller; on failure both are null and everything made here has been
// released.
int mpfop_dlgpreset(DITBL* d, DEVTBL* b, HGLOBAL* devModeOut, HGLOBAL* devNamesOut) {
  *devModeOut = *devNamesOut = nullptr;
  DWORD error = 0;
  char defaultName[kDefaultNameSize] = {};
  HANDLE printer = openPresetPrinter(d, defaultName, &error);
  if (!printer) return -1;
  // The name must match the printer that was really opened: an empty defaultName shows that
  // openPresetPrinter did not need the fall-back.
  char* name = d->firstPrinter && d->firstPrinter[0] && !defaultName[0] ? d->firstPrinter : defaultName;
  HGLOBAL devModeMemory = nullptr, infoMemory = nullptr, namesMemory = nullptr;
  MpCapabilityLists lists{};
  // The one exit for errors once the printer is open. Handles not yet made are still null and
  // lists may be empty; both are skipped by the release functions.
  auto failed = [&] {
    freeMemory(&devModeMemory);
    freeMemory(&infoMemory);
    freeMemory(&namesMemory);
    mpfop_prtlistdel(&lists);
    ExApi_ClosePrinter(printer, &error);
    return -1;
  };
  // With mode 0 and no buffers the call only reports the size needed, including the driver's
  // private part, which is why sizeof(DEVMODEA) is not used.
  const LONG size = ExApi_DocumentProperties(b->owner, printer, name, nullptr, nullptr, 0, &error);
  auto* dm = size > 0 ? static_cast<DEVMODEA*>(lockedBlock(DWORD(size), &devModeMemory, &error)) : nullptr;
  if (!dm || ExApi_DocumentProperties(b->owner, printer, name, dm, nullptr, DM_OUT_BUFFER, &error) < 0) return failed();
  DWORD needed = 0;
  // The first call is expected to fail; it is made for the byte count in needed. The strings of
  // PRINTER_INFO_2 lie in the same buffer behind the structure.
  ExApi_GetPrinter(printer, 2, nullptr, 0, &needed, &error);
  auto* info = needed ? static_cast<PRINTER_INFO_2A*>(lockedBlock(needed, &infoMemory, &error)) : nullptr;
  if (!info || !ExApi_GetPrinter(printer, 2, reinterpret_cast<LPBYTE>(info), needed, &needed, &error)) return failed();
  auto* names = static_cast<BYTE*>(lockedBlock(kDevNamesSize, &namesMemory, &error));
  if (!names) return failed();
  const DEVNAMES head{kDevNamesDriver, kDevNamesDevice, kDevNamesPort, 0};
  std::memcpy(names, &head, sizeof head);
  putName(names, kDevNamesDriver, info->pDriverName);
  putName(names, kDevNamesDevice, name);
  putName(names, kDevNamesPort, info->pPortName);
  if (mpfop_prtlist(name, &lists, &error, d->module) < 0) return failed();
  // The form's page attributes go into the preset as into the working
  // DEVMODE: the device block's lists and DEVMODE stand in for the call.
  const MpCapabilityLists ownLists = b->lists;
  DEVMODEA* const ownDevMode = b->devMode;
  const DWORD ownFields = b->driverFields;
  // mpfop_codetable and mpfop_pagedevmode take their data from the device block, so lists, DEVMODE
  // and driverFields are lent to it for these two calls. All three must be put back before the
  // local lists are freed, or b would keep pointers into released memory.
  b->lists = lists;
  b->devMode = dm;
  b->driverFields = dm->dmFields;
  mpfop_codetable(b);
  mpfop_pagedevmode(d, b);
  b->lists = ownLists;
  b->devMode = ownDevMode;
  b->driverFields = ownFields;
  mpfop_prtlistdel(&lists);
  freeMemory(&infoMemory);
  ExApi_ClosePrinter(printer, &error);
  ExMpMemUnlock(devModeMemory);
  ExMpMemUnlock(namesMemory);
  *devModeOut = devModeMemory;
  *devNamesOut = namesMemory;
  return 0;
}

// Returns 1 when a printer was chosen, -1 when the dialog could not be shown, and 0 when it ended
// without either a choice or an error. mpfop_prtdlg treats the last two differently.
int mpfop393_DisplayPrintDialog(DITBL* d, DEVTBL* b) {
  MpStatusContext* s = d->statusContext;
  ExMpPrintDialogRequest r{};
  r.keepFlags = EXMP_KEEP_DEVMODE | EXMP_KEEP_DEVNAMES;
  // Without a preset the dialog opens on its own choice.
  if ((d->dialogMode & 0x04) && mpfop_dlgpreset(d, b, &r.devMode, &r.devNames) < 0)
    MP_TRACE(s, "mpfop393_DisplayPrintDialog", "mpfop_dlgpreset", 0);
  r.owner = d->ownerWindow;
  r.dialogFlags = PD_RETURNDC | PD_NOSELECTION | PD_USEDEVMODECOPIESANDCOLLATE | PD_HIDEPRINTTOFILE;
  // Page ranges are offered only outside preview and when the high byte of outputMode is 1;
  // otherwise the page fields are disabled and no range memory is needed.
  const bool pages = !previewTolerated(d) && (d->outputMode >> 8) == 1;
  HGLOBAL rangeMemory = nullptr;
  DWORD error = 0;
  if (!pages) {
    r.dialogFlags |= PD_NOPAGENUMS;
  } else {
    auto* ranges = static_cast<PRINTPAGERANGE*>(lockedBlock(kRangeRoom * sizeof(PRINTPAGERANGE), &rangeMemory, &error));
    if (!ranges) {
      MP_TRACE(s, "mpfop393_DisplayPrintDialog", "ExMpMemAlloc or ExMpMemLock", error);
      return -1;
    }
    r.fromPage = 1;
    r.toPage = 65534;
    r.minPage = 1;
    r.maxPage = 65534;
    r.minPageEx = 1;
    r.maxPageEx = kLastPage;
    // The dialog starts with one range covering everything. The list has room for kRangeRoom
    // entries, and pageRanges tells how many are in use.
    ranges[0] = PRINTPAGERANGE{1, kLastPage};
    r.pageRanges = 1;
    r.maxPageRanges = kRangeRoom;
    r.ranges = ranges;
  }
  char step[64] = {};
  const int answer = ExApi_PrintDlgDisp(&r, &error, step);
  // Both unsuccessful outcomes give back whatever handles the request holds, including the preset
  // blocks made above. Only answer 0 carries an error and is traced.
  if (answer != 1) {
    if (answer == 0) MP_TRACE(s, "mpfop393_DisplayPrintDialog", step, error);
    if (r.devMode) ExMpMemFree(r.devMode);
    if (r.devNames) ExMpMemFree(r.devNames);
    if (r.printerDc) ExApi_DeleteDC(r.printerDc, &error);
    freeMemory(&rangeMemory);
    return answer == 0 ? -1 : 0;
  }
  std::memcpy(b->dialogPrinterName, r.printerName, MP_DIALOG_PRINTER_NAME);
  b->dialogPrinterName[MP_DIALOG_PRINTER_NAME - 1] = 0;
  // The chosen printer replaces the configured one, so mpfop300_gtdev tries it first. The pointer
  // leads into the device block and is valid only as long as that block lives.
  d->firstPrinter = b->dialogPrinterName;
  if (r.devNames) ExMpMemFree(r.devNames);
  // The dialog's context is not kept: mpfop040_schop creates its own from the DEVMODE that
  // mpfop302_edvmd has run through the driver.
  if (r.printerDc) ExApi_DeleteDC(r.printerDc, &error);
  if (r.devMode) {
    // Ownership of the dialog's DEVMODE passes to the device block. mpfop302_edvmd later takes it
    // out again as the base for the working buffers.
    b->devModeMemory = r.devMode;
    b->state |= MP_DEVTBL_DIALOG_DEVMODE;
  }
  if (pages && (r.pageSelection & EXMP_PAGES_NUMBERS)) mpfop_dlgpages(d, &r);
  freeMemory(&rangeMemory);
  return 1;
}

// Decides whether the dialog is shown and what its outcome means for the open. A result of -1
// means the device block has already been released here.
int mpfop_prtdlg(MpStatusContext* s, DITBL* d, DEVTBL* b) {
  b->state &= ~(MP_DEVTBL_CALLER_DEVMODE | MP_DEVTBL_DIALOG_OK);
  // A caller that sets the flag gets no dialog, even when its DEVMODE handle is null; in that case
  // the driver's defaults are used later.
  if (d->callerDevModeFlag) {
    if (d->callerDevMode) b->state |= MP_DEVTBL_CALLER_DEVMODE;
    return 0;
  }
  const int mode = mpfop_dlgmode(d);
  if (mode == 0) return 0;
  forgetModules(s, d, b, "ExtDEVMODE-Show PrintDialog", "ExitModProc-Show PrintDialog");
  const int answer = mpfop393_DisplayPrintDialog(d, b);
  if (answer == 1) {
    if (!(d->dialogMode & 0x08)) b->state |= MP_DEVTBL_DIALOG_OK;
    return 0;
  }
  // Only the mandatory dialog can end the open. Answer 0 ends it even in preview, while answer -1
  // is tolerated there. With mode 1 the open continues with the configured printers in both cases.
  if (mode == 2 && (answer == 0 || !previewTolerated(d))) {
    fail(s, "9L", 0x0210, 0);
    MP_TRACE(s, "mpfop_prtdlg", "mpfop393_DisplayPrintDialog", 0);
    freeMemory(&b->devModeMemory);
    unloadDevmodeModules(b);
    releaseBlock(b);
    return -1;
  }
  return 0;
}

// ---- the printer ----------------------------------------------------------------

namespace {

bool openNamed(DITBL* d, DEVTBL* b, char* name) {
  return name && name[0] && mpfpg395_OpenPrinter(d, b, name, &b->printer, nullptr) >= 0;
}

// The warning of the fall-back to the default printer, into the event log.
void warnFallback(MpStatusContext* s) {
  static const char kText[] =
      "Tried to print with the default printer, because failed to open the specified printer. Please confirm the "
      "network environment.";
  // The context is borrowed for the log entry, so message and kind are saved and put back;
  // otherwise the caller would find this warning as its own message.
  const char* previous = s->message;
  const BYTE kind = s->eventLogKind;
  mpStatus(s, MP_STATUS_OK);
  s->message = kText;
  s->eventLogKind = 2;
  MpLogTrc_EventLog(s);
  s->message = previous;
  s->eventLogKind = kind;
}

// On success the info block stays locked, since driverName and portName point into it; it must
// live as long as those are used. On failure the printer is closed again, and outside preview a
// status is set.
int readPrinterInfo(MpStatusContext* s, DITBL* d, DEVTBL* b) {
  DWORD error = 0, needed = 0;
  ExApi_GetPrinter(b->printer, 2, nullptr, 0, &needed, &error);
  auto* info = needed ? static_cast<PRINTER_INFO_2A*>(lockedBlock(needed, &b->printerInfoMemory, &error)) : nullptr;
  if (!info) {
    if (!previewTolerated(d)) fail(s, "21", 0x0212, error);
    closePrinter(b);
    return -1;
  }
  if (!ExApi_GetPrinter(b->printer, 2, reinterpret_cast<LPBYTE>(info), needed, &needed, &error)) {
    if (!previewTolerated(d)) fail(s, "10", 0x0212, error);
    freeMemory(&b->printerInfoMemory);
    closePrinter(b);
    return -1;
  }
  b->printerInfo = info;
  b->printerInfoSize = needed;
  b->driverName = info->pDriverName;
  b->portName = info->pPortName;
  return 0;
}

}  // namespace

// Opens the first printer that works: firstPrinter if named, else secondPrinter, and then the
// system default. secondPrinter is not tried when a named firstPrinter fails. In preview the
// failures are traced but set no status, because the open can continue on the screen.
int mpfop300_gtdev(MpStatusContext* s, DITBL* d, DEVTBL* b) {
  char* chosen = nullptr;
  const bool strict = !previewTolerated(d);
  if (d->firstPrinter && d->firstPrinter[0]) {
    if (openNamed(d, b, d->firstPrinter)) {
      chosen = d->firstPrinter;
    } else {
      warnFallback(s);
      // The outside modules were configured for the printer that could not be opened, so they are
      // dropped before another one is tried.
      forgetModules(s, d, b, "ExtDEVMODE-PRTDRV Open Err", "ExitMod-PRTDRV Open Err");
    }
  } else if (openNamed(d, b, d->secondPrinter)) {
    chosen = d->secondPrinter;
  }
  if (!chosen) {
    if (d->noFallback == 1) {
      if (strict) fail(s, "10", 0x0210, d->lastSpoolerError);
      MP_TRACE(s, "mpfop300_gtdev", "mpfpg395_OpenPrinter", d->lastSpoolerError);
      return -1;
    }
    DWORD error = 0;
    // printerName still points to its own area in the device block here and receives the default
    // name; only after a successful open is it redirected to the chosen string.
    if (ExMpPrtGetDefault(b->printerName, MP_PRINTER_NAME, &error) <= 0 || !b->printerName[0]) {
      if (strict) fail(s, "10", 0x0210, error);
      MP_TRACE(s, "mpfop300_gtdev", "ExMpPrtGetDefault", error);
      return -1;
    }
    if (!openNamed(d, b, b->printerName)) {
      if (strict) fail(s, "C4", 0x3211, d->lastSpoolerError);
      MP_TRACE(s, "mpfop300_gtdev", "mpfpg395_OpenPrinter", d->lastSpoolerError);
      return -1;
    }
    chosen = b->printerName;
  }
  // Only the pointer is set, not a copy. With a configured printer the string belongs to the DITBL
  // and must outlast the device block's use of it.
  b->printerName = chosen;
  return readPrinterInfo(s, d, b);
}

// ---- DEVMODE buffers ----------------------------------------------------------

int mpfop302_edvmd(MpStatusContext* s, DITBL* d, DEVTBL* b) {
  DWORD error = 0;
  const LONG size = mpfpg396_DocumentProperties(d, b, b->owner, b->printer, b->printerName, nullptr, nullptr, 0);
  if (size <= 0) {
    fail(s, "10", 0x0215, d->lastSpoolerError);
    MP_TRACE(s, "mpfop302_edvmd", "mpfpg396_DocumentProperties", d->lastSpoolerError);
    return -1;
  }
  // The dialog's DEVMODE (kept in devModeMemory) or the caller's is the base.
  HGLOBAL base = b->devModeMemory;
  // The field is needed for the new working buffer, so the dialog's block is moved to base and its
  // ownership with it.
  b->devModeMemory = nullptr;
  if (b->state & MP_DEVTBL_CALLER_DEVMODE) base = d->callerDevMode;
  const DEVMODEA* given = base ? static_cast<const DEVMODEA*>(ExMpMemLock(base, &error)) : nullptr;
  // The first size test makes sure that dmSize and dmDriverExtra, which lie before dmFields, can
  // be read at all; the second uses them. A header with dmSize 156 and dmDriverExtra 1000 needs a
  // block of at least 1156 bytes.
  if (given && (b->state & MP_DEVTBL_CALLER_DEVMODE)) {
    // The caller's block must hold what its header says.
    if (d->callerDevModeSize < offsetof(DEVMODEA, dmFields) + sizeof(DWORD) ||
        d->callerDevModeSize < DWORD(given->dmSize) + given->dmDriverExtra) {
      ExMpMemUnlock(base);
      fail(s, "10", 0x0216, 0);
      MP_TRACE(s, "mpfop302_edvmd", "DEVMODE size", d->callerDevModeSize);
      return -1;
    }
  }
  b->devModeSize = DWORD(size);
  // Three zeroed buffers of the driver's size. If one fails, the others stay recorded in their
  // handles and the caller's mpfop_openfail frees them.
  b->devMode = static_cast<DEVMODEA*>(lockedBlock(b->devModeSize, &b->devModeMemory, &error));
  b->secondDevMode = static_cast<DEVMODEA*>(lockedBlock(b->devModeSize, &b->secondMemory, &error));
  b->thirdDevMode = static_cast<DEVMODEA*>(lockedBlock(b->devModeSize, &b->thirdMemory, &error));
  if (!b->devMode || !b->secondDevMode || !b->thirdDevMode) {
    if (base) ExMpMemUnlock(base);
    fail(s, "21", 0x0215, error);
    MP_TRACE(s, "mpfop302_edvmd", "ExMpMemAlloc", error);
    return -1;
  }
  // With a base DEVMODE the driver merges and checks its settings into the output buffer; without
  // one it writes its defaults.
  const DWORD mode = DM_OUT_BUFFER | (given ? DM_IN_BUFFER : 0);
  const LONG filled = mpfpg396_DocumentProperties(d, b, b->owner, b->printer, b->printerName, b->devMode,
                                                  const_cast<DEVMODEA*>(given), mode);
  if (base) {
    ExMpMemUnlock(base);
    // The dialog's DEVMODE was owned by the open and is finished with. The caller's block is only
    // unlocked, since it stays the caller's property.
    if (!(b->state & MP_DEVTBL_CALLER_DEVMODE)) ExMpMemFree(base);
  }
  if (filled < 0) {
    fail(s, "10", 0x0215, d->lastSpoolerError);
    MP_TRACE(s, "mpfop302_edvmd", "mpfpg396_DocumentProperties", d->lastSpoolerError);
    return -1;
  }
  // Records which fields the driver itself filled in, before later steps change the DEVMODE. The
  // two copies take devModeSize bytes so that the driver's private data behind the structure comes
  // along.
  b->driverFields = b->devMode->dmFields;
  std::memcpy(b->secondDevMode, b->devMode, b->devModeSize);
  std::memcpy(b->thirdDevMode, b->devMode, b->devModeSize);
  loadDevmodeModule(d->extensionModule, &b->extension);
  loadDevmodeModule(d->exitModule, &b->exitModule);
  return 0;
}

// ---- device contexts ------------------------------------------------------------

int mpfop304_stprt(MpStatusContext*, DITBL* d, DEVTBL* b) {
  DWORD error = 0;
  PRINF* p = d->printer;
  const int raster = ExApi_GetDeviceCaps(b->printerDc, RASTERCAPS, &error);
  if (raster & RC_BITBLT) p->functionFlags |= 0x20;
  if (raster & RC_STRETCHDIB) p->functionFlags |= 0x40;
  // Continuous paper: the special-device library's settings file marks the
  // driver; a missing file gives "NO".
  char continuous[16] = {};
  // The driver name is the section looked up in the settings file. The flag is only ever set here,
  // so any answer other than YES leaves its former value.
  ExApi_GetPrivateProfileString(b->driverName ? b->driverName : "", "RENCHOU", "NO", continuous, sizeof continuous,
                                "L2PKINFO.INI", &error);
  if (strcasecmp(continuous, "YES") == 0) p->continuousPaper = 1;
  p->resolutionX = WORD(ExApi_GetDeviceCaps(b->printerDc, LOGPIXELSX, &error));
  p->resolutionY = WORD(ExApi_GetDeviceCaps(b->printerDc, LOGPIXELSY, &error));
  const LONG colours =
      ExApi_DeviceCapabilities(b->printerName, b->portName, DC_COLORDEVICE, nullptr, b->devMode, &error);
  p->colour = colours == 1 ? 1 : 0;
  if (colours == 1)
    p->capabilities |= MP_CAP_COLOUR;
  else
    p->capabilities &= ~MP_CAP_COLOUR;
  const LONG duplex = ExApi_DeviceCapabilities(b->printerName, b->portName, DC_DUPLEX, nullptr, b->devMode, &error);
  if (duplex == 1) {
    p->duplexForms |= 0x01;
    // duplexAnswer is 0 without duplex support, 1 when the printer can do it but the DEVMODE is
    // simplex, and 2 when the DEVMODE asks for either duplex form.
    d->duplexAnswer = b->devMode && b->devMode->dmDuplex > DMDUP_SIMPLEX ? 2 : 1;
  } else {
    d->duplexAnswer = 0;
  }
  // Code page 932 is Japanese Shift-JIS; under any other system code page this overlay capability
  // is withdrawn.
  if (GetACP() != 932) p->overlayCapability &= ~0x01;
  // A special device has no working DEVMODE.
  if (b->devMode && (b->devMode->dmFields & DM_COPIES))
    d->dialogCopies = (b->state & MP_DEVTBL_DIALOG_DEVMODE) ? WORD(b->devMode->dmCopies) : 0xFFFF;
  return 0;
}

// The DEVMODE must exist before the context, because CreateDC takes its settings from it. On
// failure the caller cleans up with mpfop_openfail, which finds whatever was already made in b.
int mpfop040_schop(MpStatusContext* s, DITBL* d, DEVTBL* b) {
  if (mpfop302_edvmd(s, d, b) < 0) return -1;
  DWORD error = 0;
  b->printerDc = ExApi_CreateDC(b->driverName, b->printerName, nullptr, b->devMode, &error);
  if (!b->printerDc) {
    fail(s, "10", 0x0213, error);
    MP_TRACE(s, "mpfop040_schop", "ExApi_CreateDC", error);
    return -1;
  }
  b->drawing = b->printerDc;
  mpccm_SetSlot(int(d->handleIndex), kSlotPrinterDc, reinterpret_cast<UINT_PTR>(b->printerDc));
  // Unless the high byte of outputMode is 1, drawing goes into an enhanced metafile that uses the
  // printer context as reference. drawing and printerDc are then two different contexts.
  if ((d->outputMode >> 8) != 1) {
    const RECT frame{0, 0, 1440, 1440};
    b->drawing = ExApi_CreateEnhMetaFile(b->printerDc, nullptr, &frame, nullptr, &error);
    if (!b->drawing) {
      fail(s, "10", 0x0214, error);
      MP_TRACE(s, "mpfop040_schop", "ExApi_CreateEnhMetaFile", error);
      return -1;
    }
    b->state |= MP_DEVTBL_METAFILE_OPEN;
  }
  return mpfop304_stprt(s, d, b);
}

// Returns 1 with the resolution and the scale of 1440 twips per inch, or 0 when the context
// reports no usable resolution, in which case the twips fields stay untouched.
int mpfop355_getreso(MpStatusContext*, DITBL*, DEVTBL* b) {
  DWORD error = 0;
  b->screenX = ExApi_GetDeviceCaps(b->printerDc, LOGPIXELSX, &error);
  b->screenY = ExApi_GetDeviceCaps(b->printerDc, LOGPIXELSY, &error);
  if (b->screenX <= 0 || b->screenY <= 0) return 0;
  b->screenTwipsX = b->screenTwipsY = 1440;
  return 1;
}

// Used when no printer is available or wanted: a screen context takes the place of the printer's
// in the same fields, so later steps need not tell them apart. No DEVMODE buffers are made on this
// way.
int mpfop042_dspop(MpStatusContext* s, DITBL* d, DEVTBL* b) {
  DWORD error = 0;
  b->printerDc = ExApi_CreateDC("DISPLAY", nullptr, nullptr, nullptr, &error);
  if (!b->printerDc) {
    fail(s, "10", 0x0217, error);
    MP_TRACE(s, "mpfop042_dspop", "ExApi_CreateDC", error);
    return -1;
  }
  b->drawing = b->printerDc;
  mpccm_SetSlot(int(d->handleIndex), kSlotPrinterDc, reinterpret_cast<UINT_PTR>(b->printerDc));
  ExApi_SetMapMode(b->printerDc, MM_TWIPS, &error);
  mpfop355_getreso(s, d, b);
  d->printer->resolutionX = WORD(b->screenX);
  d->printer->resolutionY = WORD(b->screenY);
  return 0;
}

// ---- capability lists ------------------------------------------------------------

int mpfop_prtlist(const char* printerName, MpCapabilityLists* l, DWORD* errorWord, EXMPTBL* module) {
  *l = MpCapabilityLists{};
  // The list was just overwritten without freeing, so callers must pass one that is empty or
  // already released. A negative answer from the driver counts as no entries.
  auto count = [printerName, errorWord](WORD which) {
    const int n = ExApi_DeviceCapabilities(printerName, nullptr, which, nullptr, nullptr, errorWord);
    return n < 0 ? 0 : n;
  };
  // Editions 7 and 8 size the number lists from the names, with room for 32 more.
  const int edition = ExMpModGetType(module);
  const bool roomy = edition == 7 || edition == 8;
  const int binNames = count(DC_BINNAMES), paperNames = count(DC_PAPERNAMES);
  int bins = roomy ? binNames + 32 : count(DC_BINS);
  int papers = roomy ? paperNames + 32 : count(DC_PAPERS);
  if (!binNames && !paperNames && !bins && !papers) return 0;
  // All five arrays share one block. Bin and paper numbers take 2 bytes each, and every paper
  // number also gets a POINT for its size.
  const DWORD size = DWORD(binNames) * MP_BIN_NAME + DWORD(paperNames) * MP_PAPER_NAME + DWORD(bins) * 2 +
                     DWORD(papers) * 2 + DWORD(papers) * sizeof(POINT) + 16;
  auto* p = static_cast<BYTE*>(lockedBlock(size, &l->memory, errorWord));
  if (!p) return -1;
  l->paperSizes = reinterpret_cast<POINT*>(p);  // first: the 32-bit pairs stay aligned
  p += DWORD(papers) * sizeof(POINT);
  l->binNames = reinterpret_cast<char(*)[MP_BIN_NAME]>(p);
  p += DWORD(binNames) * MP_BIN_NAME;
  l->paperNames = reinterpret_cast<char(*)[MP_PAPER_NAME]>(p);
  p += DWORD(paperNames) * MP_PAPER_NAME;
  l->bins = reinterpret_cast<WORD*>(p);
  p += DWORD(bins) * 2;
  l->papers = reinterpret_cast<WORD*>(p);
  auto fill = [printerName, errorWord](WORD which, void* out) {
    return ExApi_DeviceCapabilities(printerName, nullptr, which, static_cast<LPSTR>(out), nullptr, errorWord);
  };
  // The numbers fetched must fit the room the names gave them.
  auto numbers = [&](WORD which, void* out, int* room) {
    // With three bin names the room is 3 + 32 = 35 numbers. If the driver now reports 40, the
    // fetch is refused before it can write past the array; if it delivers 3, the count shrinks
    // from 35 to 3.
    if (roomy && count(which) > *room) return false;
    const int got = fill(which, out);
    if (roomy) *room = got < 0 ? 0 : got;
    return true;
  };
  if (binNames) {
    fill(DC_BINNAMES, l->binNames);
    if (!numbers(DC_BINS, l->bins, &bins)) {
      mpfop_prtlistdel(l);
      return -1;
    }
  }
  if (paperNames) {
    fill(DC_PAPERNAMES, l->paperNames);
    if (!numbers(DC_PAPERS, l->papers, &papers)) {
      mpfop_prtlistdel(l);
      return -1;
    }
    fill(DC_PAPERSIZE, l->paperSizes);
  }
  // The counts are stored last, so a list abandoned on the way never shows entries.
  l->binNameCount = WORD(binNames);
  l->paperNameCount = WORD(paperNames);
  l->binCount = WORD(bins);
  l->paperCount = WORD(papers);
  return 0;
}

void mpfop_prtlistdel(MpCapabilityLists* l) {
  freeMemory(&l->memory);
  *l = MpCapabilityLists{};
}

// Unlike mpfop040_schop, this cleans up by itself on failure, so mpfop020_open must return
// directly and not call mpfop_openfail a second time.
int mpfop305_gtmap(MpStatusContext* s, DITBL* d, DEVTBL* b) {
  DWORD error = 0;
  if (mpfop_prtlist(b->printerName, &b->lists, &error, d->module) < 0) {
    fail(s, "21", 0x0218, error);
    MP_TRACE(s, "mpfop305_gtmap", "mpfop_prtlist", error);
    mpfop_openfail(d, b, 0);
    return -1;
  }
  return 0;
}

// ---- the open ---------------------------------------------------------------------

namespace {

int makeBrushes(MpStatusContext* s, DITBL* d, DEVTBL* b) {
  DWORD error = 0;
  for (int i = 0; i < MP_SHADINGS; ++i) {
    // A monochrome bitmap's rows are padded to 16 bits, so the 8 by 8 pattern takes one WORD per
    // row.
    WORD rows[8];
    mpShadingPattern(i, rows);
    b->shadings[i].bitmap = ExApi_CreateBitmap(8, 8, 1, 1, rows, &error);
    if (b->shadings[i].bitmap) b->shadings[i].brush = ExApi_CreatePatternBrush(b->shadings[i].bitmap, &error);
    // The test is also reached when the bitmap failed and no brush was tried, so it depends on the
    // shading area starting out zeroed.
    if (!b->shadings[i].brush) {
      fail(s, "10", 0x0219, error);
      MP_TRACE(s, "mpfop020_open", b->shadings[i].bitmap ? "ExApi_CreatePatternBrush" : "ExApi_CreateBitmap", error);
      if (b->shadings[i].bitmap) ExApi_DeleteObject(b->shadings[i].bitmap, &error);
      // i counts the complete pairs. If shading 3 fails, its bitmap is deleted above and
      // mpfop_openfail deletes 0 to 2.
      mpfop_openfail(d, b, i);
      return -1;
    }
  }
  return 0;
}

// Nothing here can fail the open; a failed start is only traced. Width mode 2 measures the system
// fixed font on the desktop context, otherwise the widths are reset for the first face name of the
// environment, or the second if the first is empty.
void startTextEmulation(MpStatusContext* s, DITBL* d, DEVTBL* b) {
  DWORD error = 0;
  if (ExApi_StartWin32Api(d->module, &error) < 0) MP_TRACE(s, "mpfop020_open", "ExApi_StartWin32Api", error);
  if (mpWideText(d) && b->drawing) ExMpUniSetDChpr(d->module, b->drawing);
  if (d->widthMode == 2) {
    HDC desktop = ExApi_GetDC(nullptr, &error);
    if (desktop) {
      ExApi_SelectObject(desktop, ExApi_GetStockObject(SYSTEM_FIXED_FONT, &error), &error);
      ExAPi_MdwGetCharWidth(d->module, desktop);
      ExApi_ReleaseDC(nullptr, desktop, &error);
    }
  } else if (d->environment) {
    const char* face =
        d->environment->faceFamily1[0][0] ? d->environment->faceFamily1[0] : d->environment->faceFamily1[1];
    ExAPi_ResetCharWidth(d->module, face);
  }
}

}  // namespace

// Runs the open steps in order. Every return of -1 leaves the device block released, either by the
// step itself or by the cleanup call beside it, and a new step has to keep to this.
int mpfop020_open(MpStatusContext* s, DITBL* d, DEVTBL* b) {
  b->output = d->output;
  b->correctedX = b->correctedY = -1;
  b->owner = d->ownerWindow;
  if (!d->cancelButton) b->cancelDisabled = 1;
  DWORD error = 0;
  ExApi_SetErrorMode(0x8000, &error);
  if (!(d->displayFlag & 0x01)) {
    if (mpfop_prtdlg(s, d, b) < 0) return -1;
    if (mpfop300_gtdev(s, d, b) < 0) {
      if (!previewTolerated(d)) {
        unloadDevmodeModules(b);
        mpfop_freedevmode(b);
        releaseBlock(b);
        return -1;
      }
      // Preview continues without a printer: the status is reset, the display flag steers the
      // branch below to the screen, and the dialog's DEVMODE is freed because mpfop302_edvmd will
      // not run to take it over.
      mpStatus(s, MP_STATUS_OK);
      d->displayFlag |= 0x01;
      freeMemory(&b->devModeMemory);
    }
  }
  if (d->deviceClass == 1) {
    if (mpfop041_imdop(s, d, b) < 0) {
      mpfop_openfail(d, b, 0);
      return -1;
    }
    if (mpfop305_gtmap(s, d, b) < 0) return -1;
    mpfop_codetable(b);
    MpLogTrc_PrtInfo(s, b);
  } else if (!(d->displayFlag & 0x01)) {
    if (mpfop040_schop(s, d, b) < 0) {
      mpfop_openfail(d, b, 0);
      return -1;
    }
    if (mpfop305_gtmap(s, d, b) < 0) return -1;
    mpfop_codetable(b);
    MpLogTrc_PrtInfo(s, b);
    MpLogTrc_Devmode(s, b, b->devMode);
  } else if (mpfop042_dspop(s, d, b) < 0) {
    mpfop_openfail(d, b, 0);
    return -1;
  }
  if (makeBrushes(s, d, b) < 0) return -1;
  mpfop_textsettings(d);
  if (mpfop330_code(s, d, b) < 0 || mpfop332_kcode(s, d, b) < 0) {
    // By now all brushes exist, so the full count is passed.
    mpfop_openfail(d, b, MP_SHADINGS);
    return -1;
  }
  startTextEmulation(s, d, b);
  const char* used = b->printerName ? b->printerName : "";
  // strncpy pads with zeros to the full length, so each answer buffer must have room for at least
  // MP_PRINTER_NAME - 1 bytes even when the name is short.
  for (char* answer : d->printerAnswers)
    if (answer) std::strncpy(answer, used, MP_PRINTER_NAME - 1);
  return 0;
}

MpDeviceHead* mpfop_open(MpStatusContext* s, DITBL* d) {
  // These indexes must follow the order of the list below. The static_assert checks only the
  // number of names, not that each one matches its entry.
  enum { kHead, kOvl, kFonts, kShadings, kName, kText1, kFace, kText2, kText3, kOverlayData, kText4, kDialog, kEnd };
  // Sizes rounded up to 16 bytes keep every sub-area aligned for its records.
  auto aligned = [](size_t size) { return DWORD((size + 15) & ~size_t(15)); };
  ExMpSubArea list[] = {{nullptr, aligned(sizeof(DEVTBL))},  {nullptr, aligned(sizeof(OVLCTL))},
                        {nullptr, aligned(sizeof(FONTTBL))}, {nullptr, aligned(sizeof(MpShading) * MP_SHADINGS)},
                        {nullptr, aligned(MP_PRINTER_NAME)}, {nullptr, aligned(MP_TEXT_AREA)},
                        {nullptr, aligned(MP_FACE_NAME)},    {nullptr, aligned(MP_TEXT_AREA)},
                        {nullptr, aligned(MP_TEXT_AREA)},    {nullptr, aligned(kOverlayDataSize)},
                        {nullptr, aligned(MP_TEXT_AREA)},    {nullptr, aligned(MP_DIALOG_PRINTER_NAME)},
                        {nullptr, EXMP_SUBAREA_END}};
  static_assert(kEnd == 12);
  DWORD error = 0;
  // One allocation serves all sub-areas and fills in their addresses, so a single release frees
  // them together.
  HGLOBAL handle = ExMpMemSpget(list, &error);
  if (!handle) {
    fail(s, "21", 0x0210, error);
    MP_TRACE(s, "mpfop_open", "ExMpMemSpget", error);
    return nullptr;
  }
  auto* b = static_cast<DEVTBL*>(list[kHead].address);
  std::memcpy(b->head.tag, "DEVTBL", 7);
  b->block = handle;
  b->overlayControl = static_cast<OVLCTL*>(list[kOvl].address);
  std::memcpy(b->overlayControl->tag, "OVLCTL", 7);
  b->fonts = static_cast<FONTTBL*>(list[kFonts].address);
  std::memcpy(b->fonts->tag, "FONTTBL", 8);
  // This is the same handle as b->block, not a second allocation; it must be freed only once.
  b->fonts->block = handle;
  b->shadings = static_cast<MpShading*>(list[kShadings].address);
  b->printerName = static_cast<char*>(list[kName].address);
  b->textArea[0] = static_cast<char*>(list[kText1].address);
  b->rememberedFace = static_cast<char*>(list[kFace].address);
  b->textArea[1] = static_cast<char*>(list[kText2].address);
  b->textArea[2] = static_cast<char*>(list[kText3].address);
  b->overlayData = static_cast<BYTE*>(list[kOverlayData].address);
  b->textArea[3] = static_cast<char*>(list[kText4].address);
  b->dialogPrinterName = static_cast<char*>(list[kDialog].address);
  // The failed open has already released the block, so b must not be read or freed here.
  if (mpfop020_open(s, d, b) < 0) {
    MP_TRACE(s, "mpfop_open", "mpfop020_open", 0);
    return nullptr;
  }
  return &b->head;
}
