// A printer DC's pages drawn through cairo as PDF, PostScript or one PNG
// picture a page.
#pragma once

#include <cairo.h>

#include <optional>
#include <string>
#include <vector>

#include "vector_device.h"
#include "w32gdi/printer.h"

namespace zun::gdi {

// Paper and device in pixels of the printer's resolution.
struct PrinterGeometry {
  int dpiX = 600, dpiY = 600;
  int physicalWidth = 0, physicalHeight = 0;  // the whole sheet
  int offsetX = 0, offsetY = 0;               // unprintable margin left and top
  double widthPt = 0, heightPt = 0;           // the sheet in points
  int printableWidth() const { return physicalWidth - 2 * offsetX; }
  int printableHeight() const { return physicalHeight - 2 * offsetY; }
};
PrinterGeometry geometryOf(const ZunPrinterSetup& setup);

// The file a PDF or PostScript document is written to, with the bytes not
// yet written.
struct DocumentFile {
  HANDLE handle = INVALID_HANDLE_VALUE;
  std::vector<unsigned char> pending;
  // Writes what is pending; false when the file does not take all of it.
  bool flush() {
    if (pending.empty()) return true;
    DWORD written = 0;
    const bool ok = WriteFile(handle, pending.data(), DWORD(pending.size()), &written, nullptr) &&
                    written == pending.size();
    pending.clear();
    return ok;
  }
};

class PrinterDevice : public VectorDevice {
 public:
  PrinterDevice(const ZunPrinterSetup& setup, bool information);
  ~PrinterDevice() override;
  PrinterDevice(const PrinterDevice&) = delete;
  PrinterDevice& operator=(const PrinterDevice&) = delete;

  SIZE size() const override { return SIZE{geometry_.printableWidth(), geometry_.printableHeight()}; }
  std::optional<int> deviceCaps(int index) const override;
  bool polyline(const DcState& s, const std::vector<POINT>& pts) override;
  bool polyPolygon(const DcState& s, const std::vector<std::vector<POINT>>& figures) override;
  bool shape(const DcState& s, ShapeKind kind, const RECT& box, SIZE corner) override;
  bool fillRect(const DcState& s, const RECT& r, const BrushObject* brush) override;
  bool invertRect(const DcState& s, const RECT& r) override;
  bool blit(const DcState& s, const BlitImage& image) override;
  bool text(const DcState& s, const TextRun& run) override;
  bool setPixel(const DcState& s, POINT p, COLORREF color) override;

  int startDoc(const DOCINFOA* info);
  int startPage();
  int endPage();
  int endDoc();
  int abortDoc();
  const std::string& outputPath() const { return outputPath_; }

  // The printer of the store the DC was made for (empty for one made from
  // a set-up), which ResetDCA asks the spooler about.
  const std::string& deviceName() const { return deviceName_; }
  void setDeviceName(const std::string& name) { deviceName_ = name; }
  // The device mode the DC was made or last reset with (empty for none),
  // which the spooler is given with every finished document.
  const std::vector<BYTE>& devmode() const { return devmode_; }
  void setDevmode(const DEVMODEA* dm);
  // The DC's own handle, which the abort procedure is given.
  void setHandle(HDC dc) { handle_ = dc; }
  const ZunPrinterSetup& setup() const { return setup_; }
  // A new page set-up (paper, orientation, resolution) for the pages that
  // start after it (made during a page, from the next one); the output and
  // its format stay.
  void reset(const ZunPrinterSetup& setup);
  // The procedure EndPage asks whether the job goes on; FALSE cancels it.
  void setAbortProc(ABORTPROC proc) { abortProc_ = proc; }
  bool inDocument() const { return inDocument_; }
  bool inPage() const { return inPage_; }
  // The PASSTHROUGH data of the current or last document, in the order
  // sent, each with the page it came with (1 the first; data sent between
  // pages goes with the page that follows). The printers draw nothing
  // from them.
  struct PassThrough {
    int page;
    std::vector<BYTE> bytes;
  };
  void passThrough(const BYTE* data, size_t size) { passed_.push_back({pages_ + 1, {data, data + size}}); }
  const std::vector<PassThrough>& passedThrough() const { return passed_; }

 private:
  // The page's cairo context with the DC's clip applied, or null outside a
  // page (drawing there is dropped, as no page takes it).
  cairo_t* begin(const DcState& s);
  void end();
  void closeDocument();
  // Removes everything the current document has written.
  void discardOutput();
  bool writePngPage();

  ZunPrinterSetup setup_;
  std::string setupOutput_;
  PrinterGeometry geometry_;
  bool information_;
  DocumentFile file_;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  bool inDocument_ = false, inPage_ = false;
  int jobs_ = 0;
  std::string outputPath_;
  std::string partialPath_;  // where a PDF or PostScript document is written until it ends
  std::vector<std::string> pageFiles_;  // the PNG pages written so far
  int pages_ = 0;
  std::string deviceName_;
  ABORTPROC abortProc_ = nullptr;
  bool cancelled_ = false;  // the abort procedure cancelled the document
  HDC handle_ = nullptr;
  std::optional<ZunPrinterSetup> pending_;  // a reset made during a page, for the next one
  std::vector<BYTE> devmode_;
  std::vector<PassThrough> passed_;
  std::string docName_;
  bool outputNamed_ = false;  // the document named its output file
};

// The printer device of a printer DC, or null (last error
// ERROR_INVALID_HANDLE); the caller holds the drawing lock.
PrinterDevice* printerDeviceOf(HDC hdc);
// Hands a finished document of a printer of the store to the spooler (a
// CUPS queue prints it); false (last error set) when the spooler fails it.
bool handOverDocument(const PrinterDevice& p, const std::string& docName, const std::string& path, bool outputNamed);
// The spooler's file for a document of a printer of the store that names
// no output (by document name and time in the printer's output folder);
// empty without the spooler or for a printer it does not know.
std::string spoolerDocumentOutput(const PrinterDevice& p, const std::string& docName);
// The page set-up a device mode gives a printer DC; false (last error set)
// when the spooler refuses it.
bool setupForReset(const PrinterDevice& p, const DEVMODEA* dm, ZunPrinterSetup& setup);

}  // namespace zun::gdi
