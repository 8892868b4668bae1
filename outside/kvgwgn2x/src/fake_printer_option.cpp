// The test stand-in of the printer-option library (module kind 27): every
// call is appended to the file ZUN_PRINTER_LIBRARY_LOG names.
// KvgwGetCurPrinterOp fills the buffer with the printer's current DEVMODE;
// KvgwSetFormOp marks it with A5 paper, so that a context made from it
// shows that it was used, and answers ZUN_KVGW_SETFORM (0 by default).
// Never installed.
#include <cstdio>
#include <cstdlib>

#include "w32spool/w32spool.h"

namespace {

void note(const char* line) {
  if (const char* log = std::getenv("ZUN_PRINTER_LIBRARY_LOG")) {
    if (FILE* f = std::fopen(log, "a")) {
      std::fprintf(f, "%s\n", line);
      std::fclose(f);
    }
  }
}

}  // namespace

ZUN_EXPORT int KvgwGetCurPrinterOp(HWND window, HANDLE printer, DEVMODEA* devMode, LPCSTR name, LPCSTR port) {
  char line[600];
  std::snprintf(line, sizeof line, "KvgwGetCurPrinterOp|%s|%s|%d", name, port, window != nullptr);
  note(line);
  return DocumentPropertiesA(window, printer, const_cast<LPSTR>(name), devMode, nullptr, DM_OUT_BUFFER) > 0 ? 0 : 1;
}

ZUN_EXPORT int KvgwSetFormOp(HWND, HANDLE, DEVMODEA* devMode, LPCSTR name, LPCSTR, LPCSTR path, WORD form, int, int) {
  char line[1200];
  std::snprintf(line, sizeof line, "KvgwSetFormOp|%s|%s|%u", name, path, unsigned(form));
  note(line);
  devMode->dmPaperSize = DMPAPER_A5;
  devMode->dmFields |= DM_PAPERSIZE;
  const char* result = std::getenv("ZUN_KVGW_SETFORM");
  return result ? std::atoi(result) : 0;
}

ZUN_EXPORT int KvgwSetCurPrinterOp(void) {
  note("KvgwSetCurPrinterOp");
  return 0;
}
