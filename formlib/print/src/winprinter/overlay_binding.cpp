// Binding of the modules that draw overlays and complex figures: each is
// found by its module kind, loaded once per output and bound by entry names
// (most of them read from the engine's string table). A failed binding
// leaves the kind unloaded, so the next figure or page tries again.
#include <cstring>

#include "winprinter.h"

namespace {

// Keys that ExMpModGetName turns into a file name. Kinds 17, 19, 26 and 27 are loaded by bindKind;
// kind 18 is loaded by the kind 17 module, which is handed its file name.
constexpr int kKindOverlayLoader = 17, kKindOverlayModule = 18, kKindOverlayLines = 19;
constexpr int kKindPrinterOverlay = 26, kKindPrinterOption = 27;
constexpr UINT kOverlayLinesNames[] = {202, 203};
// Position here is position in figures.loader, which the MP_FO_ values index, so the ids may not
// be reordered. They skip 131: slot 15 takes 130 and slot 16 takes 132, so an id can't be worked
// out from its slot.
constexpr UINT kLoaderNames[MP_FO_ENTRIES] = {115, 116, 117, 118, 119, 120, 121, 122, 123,
                                              124, 125, 126, 127, 128, 129, 130, 132, 133};
constexpr UINT kPrinterOptionNames[] = {151, 152, 153};
const char* const kPrinterOverlayNames[] = {"Pr_SetOverlay", "Pr_ClearOverlay", "Pr_SetScale", "Pr_ClearScale"};
constexpr UINT kClassName = 171;
constexpr unsigned kWindowTitle = 2100;

// One binder's statuses: the name or the load failing, an entry missing.
struct Binder {
  const char* routine;
  const char* code;
  WORD loadDetail, entryDetail;
};

// An entry name: a string of the engine's table, or a literal.
struct EntryNames {
  const UINT* ids;
  const char* const* literal;
  size_t count;
  // The result may point into the caller's buffer and lives no longer than that. A string that
  // can't be loaded becomes an empty name, which bindKind treats as a missing entry.
  const char* at(size_t i, char buffer[32]) const {
    if (literal) return literal[i];
    buffer[0] = 0;
    if (LoadStringA(mpModuleInstance(), ids[i], buffer, 32) <= 0) buffer[0] = 0;
    return buffer;
  }
};

int fail(MpStatusContext* s, const Binder& binder, WORD detail, DWORD error, const char* callee, DWORD code) {
  mpWinStatus(s, binder.code, detail, error);
  MP_TRACE(s, binder.routine, callee, code);
  return -1;
}

// Loads the module of the kind and binds its entries in order; at the
// first missing entry the module is unloaded again.
int bindKind(MpStatusContext* s, DITBL* d, DEVTBL* b, int kind, const Binder& binder, const EntryNames& names,
             HMODULE* module, FARPROC* entries) {
  // A reference, so the last error of the load or the lookup stays readable in the DEVTBL after
  // the return.
  DWORD& error = b->figures.errorWord;
  error = 0;
  const char* file = ExMpModGetName(d->module, kind);
  if (!file || !file[0]) return fail(s, binder, binder.loadDetail, 0, "ExMpModGetName", 1);
  *module = ExMpModLoad(file, &error);
  if (!*module) return fail(s, binder, binder.loadDetail, error, "ExMpModLoad", error);
  for (size_t i = 0; i < names.count; ++i) {
    char buffer[32];
    const char* name = names.at(i, buffer);
    entries[i] = name[0] ? ExMpModGetAddress(*module, name, &error) : nullptr;
    if (!entries[i]) {
      // The module handle alone tells whether a binding holds: slots bound before the missing
      // entry aren't reset here.
      ExMpModUnload(*module);
      *module = nullptr;
      return fail(s, binder, binder.entryDetail, error, "ExMpModGetAddress", error);
    }
  }
  return 0;
}

template <typename F>
F entryAs(FARPROC p) {
  // The step through void* avoids compiler warnings about unlike function types; F has to match
  // the entry's real signature, as nothing checks it.
  return reinterpret_cast<F>(reinterpret_cast<void*>(p));
}

}  // namespace

int mpfvd024_loadoverlaylib(MpStatusContext* s, DITBL* d, DEVTBL* b) {
  MpWinFigures& f = b->figures;
  if (f.overlayLines) return 0;
  // Bound into a local array first, so the typed pointers change only when both entries were
  // found.
  FARPROC entries[2] = {};
  const Binder binder{"mpfvd024_loadoverlaylib", "9A", 0x02B1, 0x02B2};
  if (bindKind(s, d, b, kKindOverlayLines, binder, {kOverlayLinesNames, nullptr, 2}, &f.overlayLines, entries) < 0)
    return -1;
  f.extLine = entryAs<decltype(f.extLine)>(entries[0]);
  f.extRectangle = entryAs<decltype(f.extRectangle)>(entries[1]);
  return 0;
}

void mpfvd_freeoverlaylib(DITBL*, DEVTBL* b) {
  MpWinFigures& f = b->figures;
  if (!f.overlayLines) return;
  ExMpModUnload(f.overlayLines);
  f.overlayLines = nullptr;
  f.extLine = nullptr;
  f.extRectangle = nullptr;
}

// Fills the table that mpOverlayEntry indexes, so it has to succeed before an overlay entry is
// called.
int mpfvd350_ovlld(MpStatusContext* s, DITBL* d, DEVTBL* b) {
  if (b->modules.overlayLoader) return 0;
  const Binder binder{"mpfvd350_ovlld", "9A", 0x02B0, 0x02B0};
  return bindKind(s, d, b, kKindOverlayLoader, binder, {kLoaderNames, nullptr, MP_FO_ENTRIES},
                  &b->modules.overlayLoader, b->figures.loader);
}

// No check for an earlier load is made here: mpfvd030_ovlrd calls this only while
// overlayWork.module is null.
int mpfvd301_dllld(MpStatusContext* s, DITBL* d, DEVTBL* b, char letter) {
  MpWinFigures& f = b->figures;
  const Binder binder{"mpfvd301_dllld", "9A", 0x02B0, 0x02B0};
  const char* file = ExMpModGetName(d->module, kKindOverlayModule);
  if (!file || !file[0]) return fail(s, binder, 0x02B0, 0, "ExMpModGetName", 1);
  // The overlay module is loaded through the loader's own entry. Without a bound loader the result
  // stays -1 and is reported like a failed Foprintload; a positive result fails too, since only 0
  // counts as loaded.
  auto load = b->modules.overlayLoader ? entryAs<decltype(&foprintload)>(f.loader[MP_FO_PRINTLOAD]) : nullptr;
  f.loadError = 0;
  const int result = load ? load(file, letter, &f.loadError, &f.overlayWork) : -1;
  if (result != 0) return fail(s, binder, 0x02B0, DWORD(f.loadError), "Foprintload", DWORD(result));
  b->modules.overlayDrawing = f.overlayWork.module;
  return 0;
}

int mpfvd351_devovlld(MpStatusContext* s, DITBL* d, DEVTBL* b) {
  if (b->modules.printerOverlay) return 0;
  const Binder binder{"mpfvd351_devovlld", "9E", 0x02B0, 0x02B0};
  return bindKind(s, d, b, kKindPrinterOverlay, binder, {nullptr, kPrinterOverlayNames, 4}, &b->modules.printerOverlay,
                  b->figures.printerOverlay);
}

int mpfvd355_csold(MpStatusContext* s, DITBL* d, DEVTBL* b) {
  if (b->modules.printerOption) return 0;
  const Binder binder{"mpfvd355_csold", "9A", 0x02B3, 0x02B3};
  return bindKind(s, d, b, kKindPrinterOption, binder, {kPrinterOptionNames, nullptr, 3}, &b->modules.printerOption,
                  b->figures.printerOption);
}

int mpfvd_ovlwindow(DITBL*, DEVTBL* b, HINSTANCE instance) {
  char className[32] = "";
  // Failures here return -1 without a status or trace. The window class must be registered
  // beforehand, or the creation fails.
  if (LoadStringA(mpModuleInstance(), kClassName, className, sizeof className) <= 0) return -1;
  DWORD error = 0;
  HWND window =
      ExApi_CreateWindow(className, mpWinText(kWindowTitle), WS_OVERLAPPEDWINDOW | WS_DISABLED, CW_USEDEFAULT,
                         CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, instance, nullptr, &error);
  if (!window) return -1;
  b->modules.printerOptionWindow = window;
  ExApi_ShowWindow(window, SW_HIDE, &error);
  return 0;
}

char mpOverlayModeLetter(const PRINF* p) {
  // Bit 0x01 decides before the model kind does: kind 5 with capability 0x2101 gives 'L', with
  // 0x2100 it gives 'G'. mpfvd030_ovlrd passes the letter on to mpfvd301_dllld.
  if (!(p->overlayCapability & 0x01)) return 'G';
  switch (p->modelKind) {
    case 1:
      return 'F';
    case 5:
      return 'L';
    case 8:
      return 'E';
    default:
      return 'G';
  }
}

void mpfvd_freeoverlayloader(DEVTBL* b) {
  MpWinFigures& f = b->figures;
  // The delete entry lives in the loader module, so the overlay module goes first and the loader
  // is unloaded after it.
  if (f.overlayWork.module && b->modules.overlayLoader)
    entryAs<decltype(&foprintdelete)>(f.loader[MP_FO_PRINTDELETE])(&f.overlayWork);
  f.overlayWork.module = nullptr;
  b->modules.overlayDrawing = nullptr;
  if (b->modules.overlayLoader) ExMpModUnload(b->modules.overlayLoader);
  b->modules.overlayLoader = nullptr;
  std::memset(f.loader, 0, sizeof f.loader);
}
