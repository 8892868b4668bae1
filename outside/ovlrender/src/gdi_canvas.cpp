// The overlay's figures on a device context: every figure in black, lines
// as the overlay library's ruled lines (dashes drawn segment by segment,
// so every device shows the same pattern), texts from their baseline.
#include "ovlrender/gdi_canvas.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "q9tvovl1/ruled_lines.h"

namespace ovlrender {
namespace {

int rounded(double v) { return static_cast<int>(std::lround(v)); }

// A pen as the ruled-line block: solid, or user dashes in the walk's
// units (an odd count of dash lengths repeats, as a stroke's does).
FoLineAttr attrOf(const Pen& pen, int resolution) {
  FoLineAttr a{};
  a.width = rounded(pen.width);
  a.endStyle = 1;
  a.color = static_cast<LONG>(RGB(0, 0, 0));
  a.unitsPerInch = resolution;
  a.style = FO_STYLE_SOLID;
  const size_t n = pen.dashes.size();
  if (n > 0 && n <= 3) {
    const size_t count = n % 2 ? 2 * n : n;
    for (size_t i = 0; i < count; ++i) a.dash[i] = std::max(1, rounded(pen.dashes[i % n]));
    a.dashCount = static_cast<LONG>(count);
    a.style = FO_STYLE_USER;
  } else if (n == 4) {
    for (size_t i = 0; i < 4; ++i) a.dash[i] = std::max(1, rounded(pen.dashes[i]));
    a.dashCount = 4;
    a.style = FO_STYLE_USER;
  }
  return a;
}

// The two Japanese faces texts are drawn in.
const char16_t kMincho[] = u"明朝";
const char16_t kGothic[] = u"ゴシック";

}  // namespace

GdiCanvas::GdiCanvas(HDC dc, int resolution) : dc_(dc), resolution_(resolution) {}

void GdiCanvas::line(Point from, Point to, const Pen& pen) {
  FoLineAttr a = attrOf(pen, resolution_);
  foExtLine(dc_, rounded(from.x), rounded(from.y), rounded(to.x), rounded(to.y), &a, nullptr);
}

void GdiCanvas::box(Point low, Point high, const double radii[4], const Pen& pen, const Fill& fill) {
  FoLineAttr a = attrOf(pen, resolution_);
  FoBoxShape shape{};
  const auto radius = [&](int i) { return static_cast<WORD>(std::clamp(rounded(radii[i]), 0, 0xFFFF)); };
  shape.radiusTopLeft = radius(0);
  shape.radiusTopRight = radius(1);
  shape.radiusBottomRight = radius(2);
  shape.radiusBottomLeft = radius(3);
  foExtRectangle(dc_, rounded(low.x), rounded(low.y), rounded(high.x), rounded(high.y), fill.density, 0, &a, &shape,
                 nullptr);
}

void GdiCanvas::ellipse(Point centre, double rx, double ry, const Pen& pen, const Fill& fill) {
  FoLineAttr a = attrOf(pen, resolution_);
  foExtEllipse(dc_, rounded(centre.x), rounded(centre.y), rounded(rx), rounded(ry), fill.density, 0, &a, nullptr);
}

// The text in its face at its size (points to units), turned by its
// quarter turns, its start on the baseline; the DC's text settings are
// restored.
void GdiCanvas::text(const Text& t) {
  if (t.sjis.empty()) return;
  LOGFONTW font{};
  font.lfHeight = -std::max(1, rounded(t.size * resolution_ / 72.0));
  font.lfEscapement = font.lfOrientation = (t.quarterTurns & 3) * 900;
  font.lfWeight = FW_NORMAL;
  font.lfCharSet = SHIFTJIS_CHARSET;
  const char16_t* face = t.gothic ? kGothic : kMincho;
  std::memcpy(font.lfFaceName, face, (std::char_traits<char16_t>::length(face) + 1) * sizeof(char16_t));
  HFONT made = CreateFontIndirectW(&font);
  if (!made) return;
  const int saved = SaveDC(dc_);
  SelectObject(dc_, made);
  SetTextAlign(dc_, TA_BASELINE | TA_LEFT | TA_NOUPDATECP);
  SetTextColor(dc_, RGB(0, 0, 0));
  SetBkMode(dc_, TRANSPARENT);
  ExtTextOutA(dc_, rounded(t.start.x), rounded(t.start.y), 0, nullptr, t.sjis.data(), static_cast<UINT>(t.sjis.size()),
              nullptr);
  RestoreDC(dc_, saved);
  DeleteObject(made);
}

// The bitmap stretched between its corners, top-down or bottom-up as its
// header says. It lies unaligned inside its record: its header, colours and
// bits are copied to aligned memory first, as a BITMAPINFO must be.
void GdiCanvas::image(Point a, Point b, const BYTE* bitmap, size_t size, size_t bitsAt) {
  if (!bitmap || bitsAt >= size || bitsAt < sizeof(BITMAPINFOHEADER)) return;
  std::vector<DWORD> info((bitsAt + 3) / 4), bits((size - bitsAt + 3) / 4);
  std::memcpy(info.data(), bitmap, bitsAt);
  std::memcpy(bits.data(), bitmap + bitsAt, size - bitsAt);
  const auto* bmi = reinterpret_cast<const BITMAPINFO*>(info.data());
  const BITMAPINFOHEADER& header = bmi->bmiHeader;
  const int l = rounded(std::min(a.x, b.x)), r = rounded(std::max(a.x, b.x));
  const int t = rounded(std::min(a.y, b.y)), bottom = rounded(std::max(a.y, b.y));
  if (r <= l || bottom <= t || header.biWidth <= 0 || header.biHeight == 0 || header.biHeight == INT32_MIN) return;
  // The bits the header implies must all be there (the record's own size
  // word may claim fewer).
  const std::uint64_t stride = (std::uint64_t(header.biWidth) * header.biBitCount + 31) / 32 * 4;
  if (stride * std::uint64_t(std::abs(header.biHeight)) > size - bitsAt) return;
  StretchDIBits(dc_, l, t, r - l, bottom - t, 0, 0, header.biWidth, std::abs(header.biHeight), bits.data(), bmi,
                DIB_RGB_COLORS, SRCCOPY);
}

}  // namespace ovlrender
