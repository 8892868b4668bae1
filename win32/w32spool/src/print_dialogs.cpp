// PrintDlgA and PrintDlgExA, headless. The dialog opens on the printer its
// DEVNAMES (else its DEVMODE) names, else on the default printer; the answer
// (test API, settings, else the Print button with the settings shown) gives
// the printer, the pages and the copies. Printing and Apply hand back the
// chosen DEVMODE and DEVNAMES in movable blocks (the caller's own blocks,
// resized, where it gave them); printing also makes the DC asked for.
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "dialog_answers.h"
#include "printer_store.h"
#include "w32user/w32user.h"

using namespace zun::spool;

namespace {

constexpr const char* kDriverName = "winspool";

// What the two dialogs have in common, copied from and back to their records.
struct PrintDialog {
  bool ex = false;
  HWND owner = nullptr;
  HGLOBAL devMode = nullptr;
  HGLOBAL devNames = nullptr;
  HDC dc = nullptr;
  DWORD flags = 0;
  DWORD copies = 0;  // nCopies
  DWORD minPage = 0, maxPage = 0;
  DWORD maxRanges = 1;
  std::vector<PRINTPAGERANGE> ranges;  // those shown at the start; the chosen ones after
  DWORD action = PD_RESULT_CANCEL;
};

// A movable block's bytes, or nothing for a handle that is no block.
std::optional<std::vector<BYTE>> blockBytes(HGLOBAL block) {
  const SIZE_T size = GlobalSize(block);
  const void* p = size ? GlobalLock(block) : nullptr;
  if (!p) return std::nullopt;
  std::vector<BYTE> bytes(static_cast<const BYTE*>(p), static_cast<const BYTE*>(p) + size);
  GlobalUnlock(block);
  return bytes;
}

// The device name a DEVNAMES block holds; empty when it holds none.
std::string deviceOfDevNames(HGLOBAL block) {
  auto bytes = blockBytes(block);
  if (!bytes || bytes->size() < sizeof(DEVNAMES)) return {};
  DEVNAMES names;
  std::memcpy(&names, bytes->data(), sizeof names);
  if (names.wDeviceOffset < sizeof(DEVNAMES) || names.wDeviceOffset >= bytes->size()) return {};
  const char* start = reinterpret_cast<const char*>(bytes->data()) + names.wDeviceOffset;
  return std::string(start, strnlen(start, bytes->size() - names.wDeviceOffset));
}

// The caller's DEVMODE block when it holds a whole device mode.
std::optional<std::vector<BYTE>> devmodeOfBlock(HGLOBAL block) {
  auto bytes = blockBytes(block);
  if (!bytes || bytes->size() < offsetof(DEVMODEA, dmFields) + sizeof(DWORD)) return std::nullopt;
  DEVMODEA head;
  std::memcpy(&head, bytes->data(), std::min(bytes->size(), sizeof head));
  if (head.dmSize + static_cast<size_t>(head.dmDriverExtra) > bytes->size()) return std::nullopt;
  DEVMODEA check;
  if (!readDevmode(&head, check)) return std::nullopt;
  return bytes;
}

std::string deviceOfDevmode(const std::vector<BYTE>& bytes) {
  const char* name = reinterpret_cast<const char*>(bytes.data()) + offsetof(DEVMODEA, dmDeviceName);
  return std::string(name, strnlen(name, CCHDEVICENAME));
}

// The printer the dialog opens on, or the dialog error.
DWORD startingPrinter(const PrintDialog& d, std::string& name) {
  if (d.devNames) name = deviceOfDevNames(d.devNames);
  if (name.empty() && d.devMode) {
    if (auto dm = devmodeOfBlock(d.devMode)) name = deviceOfDevmode(*dm);
  }
  if (!name.empty()) return loadPrinter(name) ? 0 : PDERR_PRINTERNOTFOUND;
  name = defaultPrinterName();
  if (!name.empty() && loadPrinter(name)) return 0;
  return printerNames().empty() ? PDERR_NODEVICES : PDERR_NODEFAULTPRN;
}

bool rangesValid(const PrintDialog& d, const std::vector<PRINTPAGERANGE>& ranges) {
  if (ranges.empty()) return true;
  if ((d.flags & PD_NOPAGENUMS) || ranges.size() > d.maxRanges) return false;
  for (const PRINTPAGERANGE& r : ranges) {
    if (r.nFromPage > r.nToPage || r.nFromPage < d.minPage || r.nToPage > d.maxPage) return false;
  }
  return true;
}

std::string rangesText(const std::vector<PRINTPAGERANGE>& ranges) {
  if (ranges.empty()) return "all pages";
  std::string text;
  for (const PRINTPAGERANGE& r : ranges) {
    if (!text.empty()) text += ",";
    text += std::to_string(r.nFromPage);
    if (r.nToPage != r.nFromPage) text += "-" + std::to_string(r.nToPage);
  }
  return text;
}

// The answer as the dialog takes it: an answer it cannot take (an action
// the dialog lacks, an unknown printer, pages it does not offer) gives the
// default button, the settings shown.
PrintAnswer chooseAnswer(const PrintDialog& d, const std::string& printer, std::string& origin) {
  PrintAnswer fallback;
  fallback.printer = printer;
  if ((d.flags & PD_PAGENUMS) && !(d.flags & PD_NOPAGENUMS)) fallback.ranges = d.ranges;
  std::optional<PrintAnswer> given = takePrintTestAnswer();
  origin = "test";
  if (!given) {
    given = printSettingsAnswer();
    origin = "settings";
  }
  if (!given) {
    origin = "default";
    return fallback;
  }
  const bool actionValid = given->action == PD_RESULT_PRINT || given->action == PD_RESULT_CANCEL ||
                           (d.ex && given->action == PD_RESULT_APPLY);
  if (given->printer.empty()) given->printer = printer;
  if (!given->rangesGiven) given->ranges = fallback.ranges;
  if (!actionValid || !loadPrinter(given->printer) || !rangesValid(d, given->ranges)) {
    origin = "default (the answer given is not valid for the dialog)";
    return fallback;
  }
  return *given;
}

// A movable block holding bytes: the caller's block resized, else a new one.
HGLOBAL storeBlock(HGLOBAL block, const void* bytes, size_t size) {
  HGLOBAL target = block ? GlobalReAlloc(block, size, GMEM_MOVEABLE) : GlobalAlloc(GMEM_MOVEABLE, size);
  void* p = target ? GlobalLock(target) : nullptr;
  if (!p) return nullptr;
  std::memcpy(p, bytes, size);
  GlobalUnlock(target);
  return target;
}

std::vector<BYTE> devNamesBytes(const PrinterDescription& printer) {
  const std::string driver = kDriverName;
  std::vector<BYTE> bytes(sizeof(DEVNAMES));
  DEVNAMES names{};
  auto append = [&bytes](const std::string& text) {
    const WORD at = static_cast<WORD>(bytes.size());
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.push_back(0);
    return at;
  };
  names.wDriverOffset = append(driver);
  names.wDeviceOffset = append(printer.name);
  names.wOutputOffset = append(printer.port);
  names.wDefault = strcasecmp(defaultPrinterName().c_str(), printer.name.c_str()) == 0 ? DN_DEFAULTPRN : 0;
  std::memcpy(bytes.data(), &names, sizeof names);
  return bytes;
}

// The device mode chosen: the printer's default with the caller's settings
// merged in, then the copies.
std::optional<std::vector<BYTE>> chosenDevmode(const PrintDialog& d, const PrinterDescription& printer, DWORD copies) {
  std::vector<BYTE> out(sizeof(DEVMODEA) + kDriverExtra);
  std::string device = printer.name;
  std::optional<std::vector<BYTE>> in;
  if (d.devMode) in = devmodeOfBlock(d.devMode);
  DEVMODEA* input = in ? reinterpret_cast<DEVMODEA*>(in->data()) : nullptr;
  const DWORD mode = DM_OUT_BUFFER | (input ? DM_IN_BUFFER : 0);
  if (DocumentPropertiesA(nullptr, nullptr, device.data(), reinterpret_cast<DEVMODEA*>(out.data()), input, mode) < 0)
    return std::nullopt;
  DEVMODEA dm;
  std::memcpy(&dm, out.data(), sizeof dm);
  dm.dmCopies = static_cast<short>(std::clamp<DWORD>(copies, 1, static_cast<DWORD>(printer.maxCopies)));
  dm.dmFields |= DM_COPIES;
  std::memcpy(out.data(), &dm, sizeof dm);
  return out;
}

// The copies the dialog opens with: the device mode's when the caller lets
// the device mode carry them, else the record's.
DWORD startingCopies(const PrintDialog& d) {
  if (d.flags & PD_USEDEVMODECOPIESANDCOLLATE) {
    if (auto dm = d.devMode ? devmodeOfBlock(d.devMode) : std::nullopt) {
      const short copies = reinterpret_cast<const DEVMODEA*>(dm->data())->dmCopies;
      if (copies > 0) return static_cast<DWORD>(copies);
    }
    return 1;
  }
  return d.copies ? d.copies : 1;
}

// Hands back the settings chosen; the dialog error, 0 when all went well.
DWORD applyChoice(PrintDialog& d, const PrintAnswer& answer, bool makeDc) {
  auto printer = loadPrinter(answer.printer);
  if (!printer) return PDERR_PRINTERNOTFOUND;
  const DWORD copies = answer.copies ? answer.copies : startingCopies(d);
  const bool devmodeCopies = d.flags & PD_USEDEVMODECOPIESANDCOLLATE;
  auto devmode = chosenDevmode(d, *printer, devmodeCopies ? copies : 1);
  if (!devmode) return PDERR_GETDEVMODEFAIL;
  HDC dc = nullptr;
  if (makeDc && (d.flags & (PD_RETURNDC | PD_RETURNIC))) {
    const auto* dm = reinterpret_cast<const DEVMODEA*>(devmode->data());
    dc = (d.flags & PD_RETURNDC) ? CreateDCA(kDriverName, printer->name.c_str(), nullptr, dm)
                                 : CreateICA(kDriverName, printer->name.c_str(), nullptr, dm);
    if (!dc) return PDERR_CREATEICFAILURE;
  }
  const std::vector<BYTE> names = devNamesBytes(*printer);
  HGLOBAL devModeBlock = storeBlock(d.devMode, devmode->data(), devmode->size());
  HGLOBAL devNamesBlock = devModeBlock ? storeBlock(d.devNames, names.data(), names.size()) : nullptr;
  if (!devNamesBlock) {
    if (dc) DeleteDC(dc);
    if (devModeBlock && !d.devMode) GlobalFree(devModeBlock);
    return CDERR_MEMALLOCFAILURE;
  }
  d.devMode = devModeBlock;
  d.devNames = devNamesBlock;
  if (dc) d.dc = dc;
  d.copies = devmodeCopies ? 1 : copies;
  d.flags &= ~DWORD{PD_PAGENUMS | PD_SELECTION | PD_CURRENTPAGE};
  if (!answer.ranges.empty()) d.flags |= PD_PAGENUMS;
  d.ranges = answer.ranges;
  return 0;
}

const char* actionName(DWORD action) {
  switch (action) {
    case PD_RESULT_PRINT:
      return "PRINT";
    case PD_RESULT_APPLY:
      return "APPLY";
    default:
      return "CANCEL";
  }
}

// Runs a dialog; the dialog error, 0 for an answer (d.action says which).
DWORD runPrintDialog(PrintDialog& d) {
  if (d.owner && !IsWindow(d.owner)) return CDERR_DIALOGFAILURE;
  if (d.flags & (PD_ENABLEPRINTHOOK | PD_ENABLESETUPHOOK | PD_ENABLEPRINTTEMPLATE | PD_ENABLESETUPTEMPLATE |
                 PD_ENABLEPRINTTEMPLATEHANDLE | PD_ENABLESETUPTEMPLATEHANDLE))
    return CDERR_DIALOGFAILURE;  // hooks and templates need a dialog on a screen
  if (d.flags & PD_RETURNDEFAULT) {
    if (d.devMode || d.devNames) return PDERR_RETDEFFAILURE;
    std::string name = defaultPrinterName();
    if (name.empty() || !loadPrinter(name)) return printerNames().empty() ? PDERR_NODEVICES : PDERR_NODEFAULTPRN;
    PrintAnswer answer;
    answer.printer = name;
    d.action = PD_RESULT_PRINT;
    return applyChoice(d, answer, true);
  }
  std::string printer;
  if (DWORD error = startingPrinter(d, printer)) return error;
  std::string origin;
  const PrintAnswer answer = chooseAnswer(d, printer, origin);
  logDialog(d.ex ? "PrintDlgEx" : "PrintDlg", answer.printer,
            std::string(actionName(answer.action)) + " " + rangesText(answer.ranges), origin);
  d.action = answer.action;
  if (answer.action == PD_RESULT_CANCEL) return 0;
  return applyChoice(d, answer, answer.action == PD_RESULT_PRINT);
}

}  // namespace

W32API BOOL WINAPI PrintDlgA(LPPRINTDLGA pd) {
  if (!pd) return setDialogError(CDERR_INITIALIZATION), FALSE;
  if (pd->lStructSize != sizeof(PRINTDLGA)) return setDialogError(CDERR_STRUCTSIZE), FALSE;
  PrintDialog d;
  d.owner = pd->hwndOwner;
  d.devMode = pd->hDevMode;
  d.devNames = pd->hDevNames;
  d.flags = pd->Flags;
  d.copies = pd->nCopies;
  d.minPage = pd->nMinPage;
  d.maxPage = pd->nMaxPage;
  if ((d.flags & PD_PAGENUMS) && !(d.flags & PD_NOPAGENUMS)) {
    if (pd->nFromPage > pd->nToPage || pd->nFromPage < pd->nMinPage || pd->nToPage > pd->nMaxPage)
      return setDialogError(PDERR_INITFAILURE), FALSE;
    d.ranges = {{pd->nFromPage, pd->nToPage}};
  }
  const DWORD error = runPrintDialog(d);
  setDialogError(error);
  if (error || d.action != PD_RESULT_PRINT) return FALSE;
  pd->hDevMode = d.devMode;
  pd->hDevNames = d.devNames;
  if (d.dc) pd->hDC = d.dc;
  pd->Flags = d.flags;
  pd->nCopies = static_cast<WORD>(std::min<DWORD>(d.copies, 0xFFFF));
  if (!d.ranges.empty()) {
    pd->nFromPage = static_cast<WORD>(d.ranges.front().nFromPage);
    pd->nToPage = static_cast<WORD>(d.ranges.front().nToPage);
  }
  return TRUE;
}

W32API HRESULT WINAPI PrintDlgExA(LPPRINTDLGEXA pd) {
  if (!pd) return setDialogError(CDERR_INITIALIZATION), E_INVALIDARG;
  if (pd->lStructSize != sizeof(PRINTDLGEXA)) return setDialogError(CDERR_STRUCTSIZE), E_INVALIDARG;
  if (!pd->hwndOwner || !IsWindow(pd->hwndOwner)) return setDialogError(CDERR_DIALOGFAILURE), E_HANDLE;
  const bool pageNumbers = !(pd->Flags & PD_NOPAGENUMS);
  if (pageNumbers && (pd->nMaxPageRanges == 0 || !pd->lpPageRanges || pd->nPageRanges > pd->nMaxPageRanges ||
                      pd->nMinPage > pd->nMaxPage))
    return setDialogError(CDERR_INITIALIZATION), E_INVALIDARG;
  if (pd->nPropertyPages || pd->lpCallback) return setDialogError(CDERR_DIALOGFAILURE), E_FAIL;
  PrintDialog d;
  d.ex = true;
  d.owner = pd->hwndOwner;
  d.devMode = pd->hDevMode;
  d.devNames = pd->hDevNames;
  d.flags = pd->Flags;
  d.copies = pd->nCopies;
  d.minPage = pd->nMinPage;
  d.maxPage = pd->nMaxPage;
  if (pageNumbers) {
    d.maxRanges = pd->nMaxPageRanges;
    d.ranges.assign(pd->lpPageRanges, pd->lpPageRanges + pd->nPageRanges);
  }
  const DWORD error = runPrintDialog(d);
  setDialogError(error);
  if (error) return error == CDERR_MEMALLOCFAILURE ? E_OUTOFMEMORY : E_FAIL;
  pd->dwResultAction = d.action;
  if (d.action == PD_RESULT_CANCEL) return S_OK;
  pd->hDevMode = d.devMode;
  pd->hDevNames = d.devNames;
  if (d.dc) pd->hDC = d.dc;
  pd->Flags = d.flags;
  pd->nCopies = d.copies;
  if (pageNumbers) {
    std::copy(d.ranges.begin(), d.ranges.end(), pd->lpPageRanges);
    pd->nPageRanges = static_cast<DWORD>(d.ranges.size());
  }
  return S_OK;
}
