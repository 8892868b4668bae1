// The page set-up that printer DCs of the drawing layer take from the
// printer descriptions.
#include <strings.h>

#include <cstring>

#include "printer_store.h"

using namespace zun::spool;

namespace {

// The length test must come first: for a string shorter than the tail, the pointer would land
// before its start. Case is ignored, so a port "OUT.PS" matches ".ps".
bool endsWith(const std::string& s, const char* tail) {
  const size_t n = std::strlen(tail);
  return s.size() >= n && strcasecmp(s.c_str() + s.size() - n, tail) == 0;
}

}  // namespace

W32API BOOL WINAPI ZunSpoolPrinterSetup(LPCSTR printer, const DEVMODEA* devmode, ZunPrinterSetup* setup,
                                        LPSTR outputPath, DWORD outputSize) {
  // A null outputPath is allowed and skips the path; a buffer that is given needs at least one
  // byte, or outputSize - 1 below would wrap round.
  if (!printer || !setup || (outputPath && outputSize == 0)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto p = loadPrinter(printer);
  if (!p) return FALSE;
  DEVMODEA dm = defaultDevmode(*p);
  DEVMODEA in;
  // The caller's settings are laid over the printer's default; a device mode that readDevmode
  // turns down is passed over and the default stands.
  if (devmode && readDevmode(devmode, in)) mergeDevmode(*p, in, dm);
  const bool postscript = strcasecmp(p->port.c_str(), "PS:") == 0 || endsWith(p->port, ".ps");
  const bool file = isFilePort(p->port);
  // The Png kind wins over what the port says; a printer matching neither test gets PDF.
  const int format = p->kind == PrinterKind::Png ? ZUN_PRINT_PNG : postscript ? ZUN_PRINT_POSTSCRIPT : ZUN_PRINT_PDF;
  *setup = ZunPrinterSetup{nullptr,           format,
                           dm.dmPaperWidth,   dm.dmPaperLength,
                           dm.dmPrintQuality, dm.dmYResolution,
                           dm.dmOrientation,  p->offsetX,
                           p->offsetY};
  if (outputPath) {
    const std::string out = file ? p->port : "";
    const size_t n = std::min<size_t>(out.size(), outputSize - 1);
    std::memcpy(outputPath, out.data(), n);
    outputPath[n] = '\0';
  }
  return TRUE;
}

W32API BOOL WINAPI ZunSpoolDocumentOutput(LPCSTR printer, LPCSTR docName, int format, LPSTR outputPath,
                                          DWORD outputSize) {
  if (!printer || !outputPath || outputSize == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto p = loadPrinter(printer);
  if (!p) return FALSE;
  // A format that is neither PNG nor PostScript gets ".pdf".
  const char* ending = format == ZUN_PRINT_PNG ? ".png" : format == ZUN_PRINT_POSTSCRIPT ? ".ps" : ".pdf";
  const std::string out = documentOutputPath(*p, docName, nextJobId(), ending);
  // Equal sizes fail too, as the terminator needs a byte: a path of 10 characters needs a buffer
  // of 11.
  if (out.size() >= outputSize) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(outputPath, out.c_str(), out.size() + 1);
  return TRUE;
}
