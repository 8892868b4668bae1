// A printer DC's pages drawn through cairo as PDF or PostScript.
#pragma once

#include <cairo.h>

#include <string>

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

 private:
  // The page's cairo context with the DC's clip applied, or null outside a
  // page (drawing there is dropped, as no page takes it).
  cairo_t* begin(const DcState& s);
  void end();
  void closeDocument();

  ZunPrinterSetup setup_;
  std::string setupOutput_;
  PrinterGeometry geometry_;
  bool information_;
  HANDLE file_ = INVALID_HANDLE_VALUE;
  cairo_surface_t* surface_ = nullptr;
  cairo_t* cr_ = nullptr;
  bool inDocument_ = false, inPage_ = false;
  int jobs_ = 0;
  std::string outputPath_;
};

}  // namespace zun::gdi
