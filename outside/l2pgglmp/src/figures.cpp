// Lines, arcs, polygons and sectors on the page: the line state (kind
// with its dash pattern, width, cap, colour) and the fill state (outline
// switch, pattern or grey tint, colour) of the drawing entries.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "figures.h"
#include "metafiles.h"
#include "w32base/w32base.h"

namespace l2pg {
namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kUnit = 20;  // 1/1440 inch in a point

void colourOf(const Stream* s, LONG number, double rgb[3]) {
  for (int c = 0; c < 3; ++c) rgb[c] = s->colours[number & 31][c] / 255.0;
}

// The dash pattern of a line kind, in points: the library's kinds in units
// of the line's width, kind 0 the dash block's lengths.
std::vector<double> dashesOf(const FigureState& f, double width) {
  const double w = std::max(width, 0.5);
  switch (f.kind) {
    case 2:
      return {6 * w, 2 * w};
    case 3:
      return {2 * w, 2 * w};
    case 4:
      return {6 * w, 2 * w, 2 * w, 2 * w};
    case 6:
      return {6 * w, 2 * w, 2 * w, 2 * w, 2 * w, 2 * w};
    case 0: {
      std::vector<double> out;
      for (WORD d : f.dashes)
        if (d) out.push_back(d / kUnit);
      if (out.size() % 2) out.pop_back();
      return out;
    }
    default:
      return {};
  }
}

pagedraw::LineStyle lineOf(const Stream* s) {
  const FigureState& f = s->figure;
  pagedraw::LineStyle line;
  line.width = std::max<LONG>(f.width, 2) / kUnit;
  line.cap = int(f.cap);
  line.dashes = dashesOf(f, line.width);
  colourOf(s, f.colour, line.rgb);
  return line;
}

// Pattern 0 is the fill colour as a tint of the grey percent over white;
// 12 to 20 the shading tiles 1 to 9; anything else solid.
pagedraw::FillStyle fillOf(const Stream* s) {
  const FigureState& f = s->figure;
  pagedraw::FillStyle fill;
  colourOf(s, f.fillColour, fill.rgb);
  if (f.pattern >= 12 && f.pattern <= 20) {
    fill.pattern = int(f.pattern - 11);
  } else {
    fill.pattern = 0;
    if (f.pattern == 0) {
      const double share = std::clamp<LONG>(f.grey, 0, 100) / 100.0;
      for (double& c : fill.rgb) c = 1 - share * (1 - c);
    }
  }
  return fill;
}

// The angle of a page direction (y down) in the drawing space (y up).
double angleOf(LONG x, LONG y) { return std::atan2(-double(y), double(x)); }

// An arc from the start to the end direction, counter-clockwise as seen,
// as cubic pieces of at most a quarter turn.
void appendArc(const Stream* s, const QkArcBlock& a, bool moveFirst, std::vector<pagedraw::PathPoint>* path) {
  const double cx = s->drawX(a.centreX), cy = s->drawY(a.centreY), r = a.radius / kUnit;
  double start = angleOf(a.startX, a.startY), end = angleOf(a.endX, a.endY);
  while (end <= start) end += 2 * kPi;
  const int pieces = std::max(1, int(std::ceil((end - start) / (kPi / 2) - 1e-9)));
  const double step = (end - start) / pieces;
  const double k = 4.0 / 3.0 * std::tan(step / 4);
  using P = pagedraw::PathPoint;
  const double x0 = cx + r * std::cos(start), y0 = cy + r * std::sin(start);
  path->push_back({moveFirst ? P::kMove : P::kLine, x0, y0});
  for (int i = 0; i < pieces; ++i) {
    const double a0 = start + i * step, a1 = a0 + step;
    path->push_back({P::kCurve, cx + r * (std::cos(a0) - k * std::sin(a0)), cy + r * (std::sin(a0) + k * std::cos(a0))});
    path->push_back({P::kCurve, cx + r * (std::cos(a1) + k * std::sin(a1)), cy + r * (std::sin(a1) - k * std::cos(a1))});
    path->push_back({P::kCurve, cx + r * std::cos(a1), cy + r * std::sin(a1)});
  }
}

bool validArc(const QkArcBlock& a) {
  return a.radius > 0 && (a.startX || a.startY) && (a.endX || a.endY);
}

}  // namespace

LONG setLineKind(Stream* s, LONG kind, const WORD* dashes) {
  if (kind < 0 || kind > 6 || kind == 5 || !dashes) return QK_ERROR_BAD_CALL;
  s->figure.kind = kind;
  std::copy(dashes, dashes + QK_DASHES, s->figure.dashes);
  return 0;
}

LONG drawPolyline(Stream* s, LONG count, const LONG* xy, bool filled) {
  if (!s->pageOpen) return QK_ERROR_SEQUENCE;
  if (!xy || count < (filled ? 3 : 2) || count > 65536) return QK_ERROR_BAD_CALL;
  std::vector<pagedraw::PathPoint> path;
  for (LONG i = 0; i < count; ++i)
    path.push_back({i ? pagedraw::PathPoint::kLine : pagedraw::PathPoint::kMove, s->drawX(xy[2 * i]),
                    s->drawY(xy[2 * i + 1])});
  pagedraw::LineStyle line = lineOf(s);
  pagedraw::FillStyle fill;
  if (filled) {
    path.push_back({pagedraw::PathPoint::kClose, 0, 0});
    fill = fillOf(s);
    if (!s->figure.outline) line.width = -1;
  }
  return s->document->drawPath(path, line, fill) ? 0 : QK_ERROR_NO_MEMORY;
}

LONG drawArc(Stream* s, const QkArcBlock& arc, bool sector) {
  if (!s->pageOpen) return QK_ERROR_SEQUENCE;
  if (!validArc(arc)) return QK_ERROR_BAD_CALL;
  std::vector<pagedraw::PathPoint> path;
  pagedraw::LineStyle line = lineOf(s);
  pagedraw::FillStyle fill;
  if (sector) {
    path.push_back({pagedraw::PathPoint::kMove, s->drawX(arc.centreX), s->drawY(arc.centreY)});
    appendArc(s, arc, false, &path);
    path.push_back({pagedraw::PathPoint::kClose, 0, 0});
    fill = fillOf(s);
    if (!s->figure.outline) line.width = -1;
  } else {
    appendArc(s, arc, true, &path);
  }
  return s->document->drawPath(path, line, fill) ? 0 : QK_ERROR_NO_MEMORY;
}

namespace {

// A TIFF file that states no resolution is taken at 72 dpi, as the PDF
// writer takes it.
constexpr double kTiffDpi = 72;

// A file's bytes through the layer, so that Windows paths work; false when
// it cannot be read or is larger than a picture may be.
bool readFile(const char* path, std::string* out) {
  HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const DWORD size = GetFileSize(file, nullptr);
  bool ok = size != INVALID_FILE_SIZE && size <= (256u << 20);
  if (ok) {
    out->resize(size);
    DWORD got = 0;
    ok = size == 0 || (ReadFile(file, out->data(), size, &got, nullptr) && got == size);
  }
  CloseHandle(file);
  return ok;
}

// Metafiles are played at this resolution, less for a picture that would
// be more than kMostMetafileDots a side.
constexpr double kMetafileDpi = 300;
constexpr double kMostMetafileDots = 6000;

// A metafile played at the box's size (width x height points), or, unless
// stretched, at the largest size of its own proportions that the box holds.
bool playToFit(const std::string& bytes, double width, double height, bool stretched, pagedraw::Picture* out) {
  const double aspect = metafileAspect(bytes);
  if (!stretched && aspect > 0) {
    if (width / height > aspect)
      width = height * aspect;
    else
      height = width / aspect;
  }
  const double dpi = std::min(kMetafileDpi, kMostMetafileDots * 72 / std::max(width, height));
  const int across = std::max(1, int(width / 72 * dpi + 0.5)), down = std::max(1, int(height / 72 * dpi + 0.5));
  return playMetafile(bytes, across, down, dpi, out);
}

}  // namespace

LONG drawMedia(Stream* s, const QkMediaBlock& m) {
  if (!s->pageOpen) return QK_ERROR_SEQUENCE;
  if (!m.path || m.width <= 0 || m.height <= 0) return QK_ERROR_BAD_CALL;
  std::string bytes;
  pagedraw::Picture picture;
  const double left = s->drawX(m.x), top = s->drawY(m.y), width = m.width / kUnit, height = m.height / kUnit;
  if (!readFile(m.path, &bytes)) return QK_ERROR_MEDIA;
  if (pagedraw::isTiff(bytes) && !pagedraw::tiffAsBmp(m.path, kTiffDpi, &bytes)) return QK_ERROR_MEDIA;
  if (isMetafile(bytes)) {
    if (!playToFit(bytes, width, height, m.switches[0] != 0, &picture)) return QK_ERROR_MEDIA;
  } else if (!pagedraw::loadPicture(bytes, &picture)) {
    return QK_ERROR_MEDIA;
  }
  pagedraw::Area place{left, top - height, width, height};
  if (m.switches[1] && !m.switches[0]) {
    // The picture's proportions (its dots by their resolutions), fitted.
    const double across = picture.width / (picture.dpiX > 0 ? picture.dpiX : 1);
    const double down = picture.height / (picture.dpiY > 0 ? picture.dpiY : 1);
    const double scale = std::min(width / across, height / down);
    place.width = across * scale;
    place.height = down * scale;
    place.x = m.switches[2] ? left + (width - place.width) / 2 : left;
    place.y = m.switches[2] ? top - height + (height - place.height) / 2 : top - place.height;
  }
  pagedraw::Area clip{-1e6, -1e6, 2e6, 2e6};
  if (m.switches[3]) clip.x = left, clip.width = width;
  if (m.switches[4]) clip.y = top - height, clip.height = height;
  return s->document->drawPicture(picture, place, clip) ? 0 : QK_ERROR_NO_MEMORY;
}

}  // namespace l2pg
