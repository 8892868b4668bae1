// Devices that keep no raster of their own: printer pages drawn as vectors
// and enhanced metafiles recording records. The drawing calls hand them the
// DC's state and their figures in device coordinates; each answers whether it
// drew (FALSE with the thread's error set otherwise).
#pragma once

#include <optional>
#include <vector>

#include "glyphs.h"

namespace zun::gdi {

enum class ShapeKind { Rectangle, Ellipse, RoundRect };

// Text laid out in device pixels: the frame's origin is the pen start on the
// baseline, every character has its advance along the baseline and every
// glyph its place in the frame.
struct TextRun {
  const RealFont* font = nullptr;
  std::vector<char32_t> chars;
  std::vector<int> advances;
  std::vector<PlacedGlyph> glyphs;
  RunFrame frame;
  UINT options = 0;          // ETO_OPAQUE, ETO_CLIPPED
  std::optional<RECT> rect;  // the opaque or clipping rectangle
  // The run's length, saturating however many advances add up.
  int total() const {
    long long sum = 0;
    for (int a : advances) sum += a;
    return saturateInt(sum);
  }
};

// A block transfer made ready for a vector device: the destination rectangle
// (normalised) and, when the raster operation reads a source, its pixels as
// 0xAARRGGBB covering the destination's w x h after mirroring, at the
// source's resolution (alpha 0 where the source has no pixel).
struct BlitImage {
  RECT dst{};
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;
  bool hasSource = false;
  DWORD rop = 0;
};

class VectorDevice {
 public:
  virtual ~VectorDevice() = default;
  // The drawable area in device pixels (the clip of a new DC).
  virtual SIZE size() const = 0;
  // A capability the device answers itself, or none for the display's value.
  virtual std::optional<int> deviceCaps(int index) const = 0;
  virtual bool polyline(const DcState& s, const std::vector<POINT>& pts) = 0;
  virtual bool polyPolygon(const DcState& s, const std::vector<std::vector<POINT>>& figures) = 0;
  virtual bool shape(const DcState& s, ShapeKind kind, const RECT& box, SIZE corner) = 0;
  // Fills with a brush whatever the ROP2 mode (FillRect, FrameRect, FillRgn).
  virtual bool fillRect(const DcState& s, const RECT& r, const BrushObject* brush) = 0;
  virtual bool invertRect(const DcState& s, const RECT& r) = 0;
  virtual bool blit(const DcState& s, const BlitImage& image) = 0;
  virtual bool text(const DcState& s, const TextRun& run) = 0;
  virtual bool setPixel(const DcState& s, POINT p, COLORREF color) = 0;
};

// Pens as the raster core draws them: the dash pattern of a thin pen in
// pixels (empty when solid), whether the pen draws, its width in pixels.
std::vector<int> dashPattern(const PenObject& pen);
bool drawsLines(const PenObject* pen);
int penDeviceWidth(const DcState& s);

// A printer or information DC of a printer named in the registry, with an
// optional DEVMODEA; fails with ERROR_INVALID_PRINTER_NAME for other names.
HDC createPrinterDcByName(LPCSTR device, const void* devmode, bool information);

// The vector device of a DC, or null for a raster DC.
inline VectorDevice* vectorOf(DcObject& dc) { return dc.vector.get(); }

// Pixel values of a raster operation for one pen or pattern (and source)
// value, as f(D) = b ^ (a & D): every bitwise function of the destination is
// a constant, the destination or its inverse, bit by bit.
struct RopSplit {
  std::uint32_t a = 0, b = 0;
  bool keepsDestination() const { return a == 0xFFFFFF && b == 0; }
  bool opaque() const { return a == 0; }
};
RopSplit splitRop2(int rop2, std::uint32_t pen);
RopSplit splitRop3(std::uint8_t code, std::uint32_t pat, std::uint32_t src);

// A brush made ready as 0x00RRGGBB values of its 8x8 cells.
RealBrush realizeColourBrush(const DcState& s, const BrushObject* brush);

// Reads the source pixels of a blit for a vector destination, with GDI's
// colour rule for monochrome bitmaps (0 bits take the destination's text
// colour, 1 bits its background colour).
BlitImage prepareBlitImage(const DcState& dst, int dx, int dy, int dw, int dh, const Surface* src, int sx, int sy,
                           int sw, int sh, DWORD rop);

}  // namespace zun::gdi
