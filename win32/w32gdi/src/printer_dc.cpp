// Printer and information DCs: creation from a printer of the registry or
// from the spooler's set-up, and the document and page calls.
#include <strings.h>

#include <cstring>

#include "printer_page.h"

namespace zun::gdi {

namespace {

constexpr char kPrintersKey[] = "SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\";

struct PaperSize {
  short code;
  int width, length;  // tenths of a millimetre, portrait
};
constexpr PaperSize kPapers[] = {
    {DMPAPER_LETTER, 2159, 2794}, {DMPAPER_LEGAL, 2159, 3556}, {DMPAPER_A3, 2970, 4200}, {DMPAPER_A4, 2100, 2970},
    {DMPAPER_A5, 1480, 2100},     {DMPAPER_B4, 2570, 3640},    {DMPAPER_B5, 1820, 2570},
};

// The port of a printer of the registry, or nothing when there is no such
// printer.
bool printerPort(LPCSTR name, std::string& port) {
  if (!name || !*name || std::strchr(name, '\\')) return false;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, (std::string(kPrintersKey) + name).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
    return false;
  char value[MAX_PATH] = {};
  DWORD size = sizeof(value) - 1, type = 0;
  if (RegQueryValueExA(key, "Port", nullptr, &type, reinterpret_cast<BYTE*>(value), &size) == ERROR_SUCCESS &&
      type == REG_SZ)
    port.assign(value, strnlen(value, sizeof(value)));
  RegCloseKey(key);
  return true;
}

// The page set-up a device mode asks for; fields it does not name keep A4
// portrait at 600 dots an inch.
void applyDevmode(const DEVMODEA* dm, ZunPrinterSetup& setup) {
  if (!dm || dm->dmSize < offsetof(DEVMODEA, dmFormName)) return;
  if ((dm->dmFields & DM_ORIENTATION) && (dm->dmOrientation == DMORIENT_LANDSCAPE))
    setup.orientation = DMORIENT_LANDSCAPE;
  if (dm->dmFields & DM_PAPERSIZE)
    for (const PaperSize& p : kPapers)
      if (p.code == dm->dmPaperSize) {
        setup.paperWidth = p.width;
        setup.paperLength = p.length;
      }
  if ((dm->dmFields & DM_PAPERWIDTH) && dm->dmPaperWidth > 0) setup.paperWidth = dm->dmPaperWidth;
  if ((dm->dmFields & DM_PAPERLENGTH) && dm->dmPaperLength > 0) setup.paperLength = dm->dmPaperLength;
  if ((dm->dmFields & DM_PRINTQUALITY) && dm->dmPrintQuality > 0) setup.dpiX = setup.dpiY = dm->dmPrintQuality;
  if ((dm->dmFields & DM_YRESOLUTION) && dm->dmYResolution > 0) setup.dpiY = dm->dmYResolution;
}

HDC newPrinterDc(const ZunPrinterSetup& setup, bool information, const std::string& device = {},
                 const void* devmode = nullptr) {
  auto dc = std::make_shared<DcObject>(information ? DcKind::Information : DcKind::Printer);
  auto printer = std::make_shared<PrinterDevice>(setup, information);
  printer->setDeviceName(device);
  printer->setDevmode(static_cast<const DEVMODEA*>(devmode));
  dc->vector = printer;
  initialiseDcState(*dc);
  HDC handle = reinterpret_cast<HDC>(insertObject(dc));
  printer->setHandle(handle);
  return handle;
}

PrinterDevice* printerOf(HDC hdc) {
  auto dc = lookupDc(hdc);
  auto* p = dc ? dynamic_cast<PrinterDevice*>(dc->vector.get()) : nullptr;
  if (!p) SetLastError(ERROR_INVALID_HANDLE);
  return p;
}

template <class F>
int onPrinter(HDC hdc, F&& f) {
  GdiLock lock(gdiMutex());
  PrinterDevice* p = printerOf(hdc);
  return p ? f(*p) : SP_ERROR;
}

}  // namespace

namespace {

// The spooler's page set-up for a printer of its store (papers, resolutions
// and margins of the printer's description); nothing when no spooler is
// installed.
using SpoolSetupFn = BOOL(WINAPI*)(LPCSTR, const DEVMODEA*, ZunPrinterSetup*, LPSTR, DWORD);
SpoolSetupFn spoolerSetup() {
  HMODULE spooler = GetModuleHandleA("winspool.drv");
  return spooler
             ? reinterpret_cast<SpoolSetupFn>(reinterpret_cast<void*>(GetProcAddress(spooler, "ZunSpoolPrinterSetup")))
             : nullptr;
}

}  // namespace

// A port of "PS:" or a file ending in .ps prints PostScript; a port naming a
// file is the default output; everything else prints PDF.
// The spooler, when installed, knows every printer (its store's and the
// CUPS server's queues).
HDC createPrinterDcByName(LPCSTR device, const void* devmode, bool information) {
  SpoolSetupFn fromSpooler = device ? spoolerSetup() : nullptr;
  if (fromSpooler) {
    ZunPrinterSetup setup{};
    char output[MAX_PATH] = {};
    if (!fromSpooler(device, static_cast<const DEVMODEA*>(devmode), &setup, output, sizeof(output))) return nullptr;
    setup.outputPath = output[0] ? output : nullptr;
    return newPrinterDc(setup, information, device, devmode);
  }
  std::string port;
  if (!printerPort(device, port)) {
    SetLastError(ERROR_INVALID_PRINTER_NAME);
    return nullptr;
  }
  ZunPrinterSetup setup{nullptr, ZUN_PRINT_PDF, 2100, 2970, 600, 600, DMORIENT_PORTRAIT, 0, 0};
  const bool postscript = strcasecmp(port.c_str(), "PS:") == 0 ||
                          (port.size() > 3 && strcasecmp(port.c_str() + port.size() - 3, ".ps") == 0);
  if (postscript) setup.format = ZUN_PRINT_POSTSCRIPT;
  const bool file = port.size() > 2 && port.back() != ':';
  if (file) setup.outputPath = port.c_str();
  applyDevmode(static_cast<const DEVMODEA*>(devmode), setup);
  return newPrinterDc(setup, information, device);
}

PrinterDevice* printerDeviceOf(HDC hdc) { return printerOf(hdc); }

bool handOverDocument(const PrinterDevice& p, const std::string& docName, const std::string& path, bool outputNamed) {
  using DocumentDoneFn = BOOL(WINAPI*)(LPCSTR, LPCSTR, LPCSTR, const DEVMODEA*, BOOL);
  HMODULE spooler = GetModuleHandleA("winspool.drv");
  auto done = spooler ? reinterpret_cast<DocumentDoneFn>(
                            reinterpret_cast<void*>(GetProcAddress(spooler, "ZunSpoolDocumentDone")))
                      : nullptr;
  if (!done) return true;
  const auto* dm = p.devmode().empty() ? nullptr : reinterpret_cast<const DEVMODEA*>(p.devmode().data());
  return done(p.deviceName().c_str(), docName.c_str(), path.c_str(), dm, outputNamed);
}

std::string spoolerDocumentOutput(const PrinterDevice& p, const std::string& docName) {
  using DocumentOutputFn = BOOL(WINAPI*)(LPCSTR, LPCSTR, int, LPSTR, DWORD);
  HMODULE spooler = p.deviceName().empty() ? nullptr : GetModuleHandleA("winspool.drv");
  auto output = spooler ? reinterpret_cast<DocumentOutputFn>(
                              reinterpret_cast<void*>(GetProcAddress(spooler, "ZunSpoolDocumentOutput")))
                        : nullptr;
  char path[MAX_PATH] = {};
  if (!output || !output(p.deviceName().c_str(), docName.c_str(), p.setup().format, path, sizeof(path))) return {};
  return path;
}

// The page set-up a device mode gives a printer DC: the spooler's, merged
// into the printer's description, else the drawing layer's own rules on
// the DC's present set-up.
bool setupForReset(const PrinterDevice& p, const DEVMODEA* dm, ZunPrinterSetup& setup) {
  setup = p.setup();
  if (SpoolSetupFn fromSpooler = spoolerSetup(); fromSpooler && !p.deviceName().empty()) {
    char output[MAX_PATH] = {};
    return fromSpooler(p.deviceName().c_str(), dm, &setup, output, sizeof(output));
  }
  applyDevmode(dm, setup);
  return true;
}

}  // namespace zun::gdi

using namespace zun::gdi;

W32API HDC WINAPI ZunGdiCreatePrinterDC(const ZunPrinterSetup* setup, BOOL informationOnly) {
  if (!setup ||
      (setup->format != ZUN_PRINT_PDF && setup->format != ZUN_PRINT_POSTSCRIPT && setup->format != ZUN_PRINT_PNG) ||
      setup->paperWidth < 0 ||
      setup->paperLength < 0 || setup->dpiX < 0 || setup->dpiY < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  GdiLock lock(gdiMutex());
  return newPrinterDc(*setup, informationOnly != FALSE);
}

W32API DWORD WINAPI ZunGdiGetPrinterOutput(HDC hdc, LPSTR buffer, DWORD size) {
  GdiLock lock(gdiMutex());
  PrinterDevice* p = printerOf(hdc);
  if (!p || p->outputPath().empty()) return 0;
  const std::string& path = p->outputPath();
  if (buffer && size > 0) {
    const size_t n = std::min<size_t>(path.size(), size - 1);
    std::memcpy(buffer, path.data(), n);
    buffer[n] = '\0';
  }
  return static_cast<DWORD>(path.size());
}

// The test API's ZunTestFailCall fails the k-th call of each of these.
W32API int WINAPI StartDocA(HDC hdc, const DOCINFOA* info) {
  if (ZunTestCallFails("StartDocA")) return SP_ERROR;
  return onPrinter(hdc, [&](PrinterDevice& p) { return p.startDoc(info); });
}
W32API int WINAPI StartPage(HDC hdc) {
  if (ZunTestCallFails("StartPage")) return SP_ERROR;
  return onPrinter(hdc, [](PrinterDevice& p) { return p.startPage(); });
}
W32API int WINAPI EndPage(HDC hdc) {
  if (ZunTestCallFails("EndPage")) return SP_ERROR;
  return onPrinter(hdc, [](PrinterDevice& p) { return p.endPage(); });
}
W32API int WINAPI EndDoc(HDC hdc) {
  if (ZunTestCallFails("EndDoc")) return SP_ERROR;
  return onPrinter(hdc, [](PrinterDevice& p) { return p.endDoc(); });
}
W32API int WINAPI AbortDoc(HDC hdc) {
  return onPrinter(hdc, [](PrinterDevice& p) { return p.abortDoc(); });
}
