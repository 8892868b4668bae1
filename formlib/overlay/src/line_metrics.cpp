// The device's pixel grid in logical units, and the dash patterns of the
// line styles.
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "line_internal.h"

namespace {

// Converts lengths between logical units and device pixels and builds dash patterns from the
// results. Lengths are measured by converting two points through the DC's mapping and subtracting,
// so origin offsets cancel. Under MM_TEXT several functions take a shortcut, since a logical unit
// there is a pixel. foGetLineStyle combines these measures to turn a style into mark and gap
// lengths that are whole multiples of the pixel size.
bool isText(HDC hdc) { return GetMapMode(hdc) == MM_TEXT; }

// |DPtoLP(d, d) - DPtoLP(0, 0)| along x.
int logicalOfDevice(HDC hdc, int d) {
  POINT p[2] = {{0, 0}, {d, d}};
  DPtoLP(hdc, p, 2);
  return std::abs(p[1].x - p[0].x);
}

int deviceLength(HDC hdc, int length, bool alongX) {
  POINT p[2] = {{0, 0}, {length, length}};
  LPtoDP(hdc, p, 2);
  return alongX ? std::abs(p[1].x - p[0].x) : std::abs(p[1].y - p[0].y);
}

// The patterns of styles 2 to 7 in units of one point.
struct Pattern {
  int count;
  int entry[6];
};
// Indexed by style - 2. Marks and gaps alternate, starting with a mark, so each count is even.
const Pattern kPatterns[] = {
    {2, {2, 2}},              // 2 dotted
    {2, {6, 2}},              // 3 dashed
    {4, {6, 2, 2, 2}},        // 4 dash-dot
    {2, {8, 3}},              // 5 long dash
    {4, {8, 3, 3, 3}},        // 6 long dash-dot
    {6, {8, 3, 3, 3, 3, 3}},  // 7 long dash-dot-dot
};

int unitsPerInchOf(HDC hdc, int unitsPerInch) {
  if (unitsPerInch) return unitsPerInch;
  const int res = GetDeviceCaps(hdc, HORZRES), size = GetDeviceCaps(hdc, HORZSIZE);
  if (size <= 0) return 0;
  // HORZSIZE is in millimetres: 1920 pixels over 508 mm is 20 inches, giving 96 pixels per inch.
  const int ppi = static_cast<int>(res / (size * 10 / 254.0));
  return logicalOfDevice(hdc, ppi);
}

}  // namespace

int deviceLengthAlong(HDC hdc, int length, bool alongX) { return deviceLength(hdc, length, alongX); }
int logicalLengthOf(HDC hdc, int devicePixels) {
  if (isText(hdc)) return devicePixels;
  return logicalOfDevice(hdc, devicePixels);
}

ZUN_EXPORT int GetPixToLog(HDC hdc) {
  if (!hdc) return 0;
  if (isText(hdc)) return 1;
  const int d = logicalOfDevice(hdc, 1);
  // A pixel smaller than half a unit rounds to 0; returning 1 keeps the divisions by this value
  // valid.
  return d ? d : 1;
}

ZUN_EXPORT int GetMinimumLength(HDC hdc) { return GetPixToLog(hdc); }

ZUN_EXPORT int RoundLineWidth(HDC hdc, int width) {
  if (isText(hdc) || width >= 32767) return width;
  const int dx = deviceLength(hdc, width, true), dy = deviceLength(hdc, width, false);
  // With different scales on the two axes no single pixel count fits, so the width stays as given.
  if (dx != dy) return width;
  if (dx <= 1) return 1;
  // At 10 units per pixel, a width of 34 covers 3 pixels and becomes 30.
  const int w = logicalOfDevice(hdc, dx);
  return w ? w : 1;
}

ZUN_EXPORT void RoundLinePosition(HDC hdc, POINT* pt) {
  if (!pt || isText(hdc)) return;
  LPtoDP(hdc, pt, 1);
  DPtoLP(hdc, pt, 1);
}

void GetAxisSign(HDC hdc, int out[2]) {
  POINT origin{};
  GetWindowOrgEx(hdc, &origin);
  LPtoDP(hdc, &origin, 1);
  POINT p{std::abs(origin.x) + 1, std::abs(origin.y) + 1};
  DPtoLP(hdc, &p, 1);
  out[0] = p.x < 0 ? -1 : 1;
  out[1] = p.y < 0 ? -1 : 1;
}

void GetPixelSize(HDC hdc, int* px, int* py, const POINT* at) {
  if (isText(hdc)) {
    *px = *py = 1;
    return;
  }
  const POINT from = at ? *at : POINT{0, 0};
  POINT p = from;
  LPtoDP(hdc, &p, 1);
  p.x += 1;
  p.y += 1;
  DPtoLP(hdc, &p, 1);
  *px = std::abs(p.x - from.x);
  *py = std::abs(p.y - from.y);
}

double GetArcStep(HDC hdc, int radius) {
  constexpr double kPi = 3.14159265358979323846;
  if (radius >= 32767) return kPi / 64;
  const int d = std::min(deviceLength(hdc, radius, true), deviceLength(hdc, radius, false));
  // About one step per two pixels of radius in a quarter turn, at most 32: radius 20 gives 10
  // steps of 9 degrees.
  int n = (d + 1) / 2;
  if (n == 0 || n > 32) n = 32;
  return (kPi / 2) / n;
}

// The cast truncates towards zero, so 2.5 becomes 3 and -2.5 becomes -3.
int RoundHalfAway(double value) { return static_cast<int>(value > 0 ? value + 0.5 : value - 0.5); }

ZUN_EXPORT int foGetLineStyle(HDC hdc, int style, int width, const int* userDash, int userCount, int* out,
                              int outCapacity, int unitsPerInch) {
  if (!hdc || !out) return -1;
  if (style == FO_STYLE_NONE) return 0;
  if (style == FO_STYLE_SOLID || style == FO_STYLE_DOUBLE || style == FO_STYLE_WAVE) return 1;
  // A local copy lets userDash and out be the same array.
  int entries[6];
  int count = 0;
  if (style == FO_STYLE_USER) {
    if (!userDash || userCount <= 0 || userCount % 2 || userCount > outCapacity || userCount > 6) return -1;
    count = userCount;
    std::copy(userDash, userDash + count, entries);
  } else {
    // Styles outside 2 to 7 are drawn dotted.
    const Pattern& p = kPatterns[style >= 2 && style <= 7 ? style - 2 : 0];
    if (p.count > outCapacity) return -1;
    count = p.count;
    std::copy(p.entry, p.entry + count, entries);
  }
  const int upi = unitsPerInchOf(hdc, unitsPerInch);
  // One point in logical units: 1440 units per inch give 20, 600 give 8.
  int unit = upi ? upi * 20 / 1440 : GetMinimumLength(hdc);
  // The pattern grows with the stroke, so wide lines keep visible gaps.
  if (unit < width) unit = width;
  const int pix = GetPixToLog(hdc);
  for (int i = 0; i < count; ++i) {
    int length = style == FO_STYLE_USER ? std::max(entries[i], unit) : entries[i] * unit;
    // Rounds to the nearest whole pixel: with pix = 15, a length of 40 becomes 45.
    length = (pix / 2 + length) / pix * pix;
    out[i] = length ? length : pix;
  }
  return count;
}
