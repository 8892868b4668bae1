// The common layout and drawing steps of the linear symbols.
#include "engine.h"

#include <algorithm>
#include <climits>

namespace bcod {

int normaliseAngle(long angle) {
  long a = angle % 360;
  if (a < 0) a += 360;
  return static_cast<int>(a / 90 * 90);
}

RECT Frame::toDevice(const FrameRect& r) const {
  switch (angle) {
    case 90:
      return RECT{right - r.v1, top + r.u0, right - r.v0, top + r.u1};
    case 180:
      return RECT{right - r.u1, bottom - r.v1, right - r.u0, bottom - r.v0};
    case 270:
      return RECT{left + r.v0, bottom - r.u1, left + r.v1, bottom - r.u0};
    default:
      return RECT{left + r.u0, top + r.v0, left + r.u1, top + r.v1};
  }
}

Frame frameOf(const BarCodeState& s) { return Frame{s.left, s.top, s.left + s.width, s.top + s.height, s.angle}; }

int deviceLength(HDC hdc, int angle, int micrometres) {
  const int dpi = GetDeviceCaps(hdc, angle == 90 || angle == 270 ? LOGPIXELSY : LOGPIXELSX);
  return static_cast<int>(static_cast<long long>(dpi) * micrometres / 25400);
}

short fitAcross(const BarCodeState& s, DWORD flags, int across, int textHeight, int extra, int font, Across& a) {
  const bool noText = flags & BCF_NO_TEXT;
  const bool keep = flags & BCF_KEEP_TEXT_HEIGHT;
  const int g = a.m.textGap;
  int t = noText ? 0 : textHeight;
  long long H;
  if (flags & BCF_BAR_HEIGHT) {
    a.B = s.barHeight;
    const long long room = static_cast<long long>(across) - (static_cast<long long>(a.B) + g + extra);
    if (!keep && !noText && room > 0 && room < t) {
      const int width = static_cast<int>(bartext::TextWidthForHeight(static_cast<unsigned>(room), font));
      a.m.charGap = a.m.charWidth + a.m.charGap - width;
      a.m.charWidth = width;
      t = static_cast<int>(room);
    }
    H = static_cast<long long>(a.B) + g + t + extra;
    if (H > INT_MAX) return BCE_OVERFLOW;
  } else {
    H = across;
    if (H <= 0) return BCE_PARAM;
    if (!noText && H < 4LL * t) {
      if (keep) {
        H = 4LL * t;
        if (H > INT_MAX) return BCE_OVERFLOW;
      } else {
        t = static_cast<int>(H / 4);
        a.m.line = t + g;
        bartext::FitTextHeight(t, a.m, font);
      }
    }
    a.B = static_cast<int>(H) - g - t - extra;
    if (a.B <= 0) return BCE_PARAM;
  }
  a.H = static_cast<int>(H);
  a.t = t;
  a.m.line = noText ? 0 : t + g;
  return 0;
}

void placeAlong(DWORD flags, int along, int across, int T, int L, int lead, Plan& p) {
  const bool outside = flags & BCF_QUIET_OUTSIDE;
  const int spare = along - (outside ? L : T);
  const int offset = (flags & BCF_NO_CENTRE) || spare < 0 ? 0 : spare / 2;
  p.box.u0 = outside ? offset - lead : offset;
  p.box.u1 = p.box.u0 + T;
  p.barsU = p.box.u0 + lead;
  p.clip = FrameRect{outside ? std::min(0, p.box.u0) : 0, 0, along, across};
}

bool modulesToRuns(const std::vector<std::uint8_t>& modules, int moduleWidth, std::vector<int>& runs) {
  runs.clear();
  for (size_t i = 0; i < modules.size();) {
    size_t j = i;
    while (j < modules.size() && modules[j] == modules[i]) ++j;
    const long long w = static_cast<long long>(j - i) * moduleWidth;
    if (w > INT_MAX) return false;
    if (runs.empty() && modules[i] == 0) runs.push_back(0);  // runs start with a bar
    runs.push_back(static_cast<int>(w));
    i = j;
  }
  return true;
}

namespace {

// Paints a device rectangle black or white: filled with a stock brush, or
// as one-pixel stock-pen lines along the bars (vertical) or across (rows).
void paint(HDC hdc, const RECT& r, bool black, bool brush, bool vertical) {
  if (r.right <= r.left || r.bottom <= r.top) return;
  if (brush) {
    FillRect(hdc, &r, static_cast<HBRUSH>(GetStockObject(black ? BLACK_BRUSH : WHITE_BRUSH)));
    return;
  }
  HGDIOBJ old = SelectObject(hdc, GetStockObject(black ? BLACK_PEN : WHITE_PEN));
  if (vertical) {
    for (int x = r.left; x < r.right; ++x) {
      MoveToEx(hdc, x, r.top, nullptr);
      LineTo(hdc, x, r.bottom);
    }
  } else {
    for (int y = r.top; y < r.bottom; ++y) {
      MoveToEx(hdc, r.left, y, nullptr);
      LineTo(hdc, r.right, y);
    }
  }
  SelectObject(hdc, old);
}

// Copies a monochrome bitmap of width x height bits (rows padded to 16
// bits) onto the DC's rectangle, stretched to it: 0 bits black ink, 1 bits
// white (a monochrome source takes on the DC's text and background colours,
// which are set for the copy and given back afterwards). 0, BCE_OVERFLOW
// when the bitmap cannot be made, BCE_GDI when its DC or the copy fails.
short copyMonochrome(HDC hdc, const void* bits, int width, int height, const RECT& to) {
  HBITMAP mono = CreateBitmap(width, height, 1, 1, bits);
  if (!mono) return BCE_OVERFLOW;
  HDC monoDc = CreateCompatibleDC(hdc);
  if (!monoDc) {
    DeleteObject(mono);
    return BCE_GDI;
  }
  HGDIOBJ oldMono = SelectObject(monoDc, mono);
  const COLORREF oldText = SetTextColor(hdc, RGB(0, 0, 0));
  const COLORREF oldBack = SetBkColor(hdc, RGB(255, 255, 255));
  const int w = to.right - to.left, h = to.bottom - to.top;
  const BOOL copied = w == width && h == height
                          ? BitBlt(hdc, to.left, to.top, w, h, monoDc, 0, 0, SRCCOPY)
                          : StretchBlt(hdc, to.left, to.top, w, h, monoDc, 0, 0, width, height, SRCCOPY);
  SetTextColor(hdc, oldText);
  SetBkColor(hdc, oldBack);
  SelectObject(monoDc, oldMono);
  DeleteDC(monoDc);
  DeleteObject(mono);
  return copied ? 0 : BCE_GDI;
}

// On a bitmap's memory DC (no printer or metafile behind it, no scaling)
// the bars of an upright symbol, which share their top and bottom, are one
// row of bits stretched down over their height: the pixels the bars' own
// fills give, written a row at a time instead of a bar at a time. False
// where it does not apply or fails; the caller then fills bar by bar.
bool paintBarsAsRow(HDC hdc, const std::vector<RECT>& bars, bool brush) {
  if (bars.empty() || GetObjectType(hdc) != OBJ_MEMDC || GetMapMode(hdc) != MM_TEXT ||
      (!brush && GetROP2(hdc) != R2_COPYPEN))
    return false;
  const LONG top = bars.front().top, bottom = bars.front().bottom;
  LONG left = INT_MAX, right = INT_MIN;
  for (const RECT& r : bars) {
    if (r.top != top || r.bottom != bottom) return false;
    left = std::min(left, r.left);
    right = std::max(right, r.right);
  }
  const long long width = static_cast<long long>(right) - left;
  if (width <= 0 || width > (1 << 20)) return false;
  // Set bits are the white spaces, clear bits the bars: a monochrome source
  // takes the DC's background colour for 1 and its text colour for 0.
  std::vector<BYTE> bits(static_cast<size_t>((width + 15) / 16 * 2), 0xFF);
  for (const RECT& r : bars)
    for (long long x = r.left - left; x < r.right - left; ++x) bits[x >> 3] &= static_cast<BYTE>(~(0x80 >> (x & 7)));
  return copyMonochrome(hdc, bits.data(), static_cast<int>(width), 1, RECT{left, top, right, bottom}) == 0;
}

// The DC's clip region, or none, saved for the restore.
HRGN saveClip(HDC hdc) {
  HRGN saved = CreateRectRgn(0, 0, 0, 0);
  if (saved && GetClipRgn(hdc, saved) != 1) {
    DeleteObject(saved);
    saved = nullptr;
  }
  return saved;
}

void restoreClip(HDC hdc, HRGN saved) {
  SelectClipRgn(hdc, saved);
  if (saved) DeleteObject(saved);
}

// Copies the monochrome text bitmap, centred in its box, onto the DC in one
// transfer.
short blitText(HDC hdc, const RECT& box, const bartext::BitImage& image) {
  const int x = box.left + (box.right - box.left - image.width) / 2;
  const int y = box.top + (box.bottom - box.top - image.height) / 2;
  return copyMonochrome(hdc, image.bits.data(), image.width, image.height,
                        RECT{x, y, x + image.width, y + image.height});
}

// "\" and "~" drawn as the yen sign and the overline of the built-in fonts.
std::string swapGlyphs(const std::string& text) {
  std::string out = text;
  for (char& c : out) {
    if (c == '\\')
      c = static_cast<char>(0x80);
    else if (c == '~')
      c = static_cast<char>(0x81);
  }
  return out;
}

}  // namespace

short drawTextBitmap(HDC hdc, const Frame& f, const TextItem& item, DWORD flags) {
  if (item.text.empty()) return 0;
  bartext::BitImage image;
  const std::string text = flags & BCF_YEN_OVERLINE ? swapGlyphs(item.text) : item.text;
  const short error = bartext::RenderTextLine(text.data(), static_cast<int>(text.size()), item.font, item.charWidth,
                                              item.charGap, f.angle, image);
  if (error) return error;
  return blitText(hdc, f.toDevice(item.box), image);
}

short checkCommonFields(const BarCodeState& s, DWORD flags) {
  if ((flags & BCF_MODULE_WIDTH) && s.moduleWidth <= 0) return BCE_PARAM;
  if ((flags & BCF_TEXT_GAP) && s.textGap < 0) return BCE_PARAM;
  if ((flags & BCF_BAR_HEIGHT) && s.barHeight < 0) return BCE_PARAM;
  return 0;
}

short drawPlan(HDC hdc, const Frame& f, const Plan& p) {
  const bool brush = p.flags & BCF_BRUSH;
  const bool turned = f.angle == 90 || f.angle == 270;
  HRGN saved = saveClip(hdc);
  const RECT clip = f.toDevice(p.clip);
  IntersectClipRect(hdc, clip.left, clip.top, clip.right, clip.bottom);
  paint(hdc, f.toDevice(p.box), false, brush, false);
  std::vector<RECT> bars;
  int u = p.barsU + p.barShift;
  for (size_t i = 0; i < p.runs.size(); ++i) {
    const RECT bar = f.toDevice(FrameRect{u, p.barsV, u + p.runs[i], p.barsV + p.barHeight});
    if (i % 2 == 0 && bar.right > bar.left && bar.bottom > bar.top) bars.push_back(bar);
    u += p.runs[i];
  }
  if (turned || !paintBarsAsRow(hdc, bars, brush))
    for (const RECT& bar : bars) paint(hdc, bar, true, brush, !turned);
  for (const FrameRect& w : p.windows) paint(hdc, f.toDevice(w), false, brush, false);
  short error = 0;
  if (!(p.flags & BCF_NO_TEXT))
    for (const TextItem& t : p.texts)
      if (!error) error = drawTextBitmap(hdc, f, t, p.flags);
  if (p.frame > 0) {
    const int F = p.frame, u0 = p.box.u0, u1 = p.box.u1, v0 = p.box.v0, v1 = p.box.v0 + p.frameBarHeight + 2 * F;
    for (const FrameRect& band : {FrameRect{u0, v0, u1, v0 + F}, FrameRect{u0, v1 - F, u1, v1},
                                  FrameRect{u0, v0, u0 + F, v1}, FrameRect{u1 - F, v0, u1, v1}})
      paint(hdc, f.toDevice(band), true, brush, false);
  }
  restoreClip(hdc, saved);
  return error;
}

void writeBox(BarCodeState& s, const Frame& f, const Plan& p) {
  const RECT r = f.toDevice(p.box);
  s.left = r.left;
  s.top = r.top;
  s.width = r.right - r.left;
  s.height = r.bottom - r.top;
  s.flags = p.flags;
  s.angle = p.angle;
}

int mod10Check(const char* digits, int count) {
  int sum = 0;
  for (int i = 0; i < count; ++i) {
    const char c = digits[count - 1 - i];
    if (c < '0' || c > '9') return -1;
    sum += (c - '0') * (i % 2 == 0 ? 3 : 1);
  }
  return (10 - sum % 10) % 10;
}

int switchMapMode(HDC hdc, int mode, POINT* points, int count, MapModeSave& save) {
  const int previous = GetMapMode(hdc);
  if (count > 0) LPtoDP(hdc, points, count);
  if (previous == MM_ANISOTROPIC || previous == MM_ISOTROPIC) {
    GetWindowExtEx(hdc, &save.windowExt);
    GetViewportExtEx(hdc, &save.viewportExt);
    GetWindowOrgEx(hdc, &save.windowOrg);
    GetViewportOrgEx(hdc, &save.viewportOrg);
    save.scaled = true;
  }
  SetMapMode(hdc, mode);
  if ((mode == MM_ANISOTROPIC || mode == MM_ISOTROPIC) && save.scaled) {
    SetWindowExtEx(hdc, save.windowExt.cx, save.windowExt.cy, nullptr);
    SetViewportExtEx(hdc, save.viewportExt.cx, save.viewportExt.cy, nullptr);
    SetWindowOrgEx(hdc, save.windowOrg.x, save.windowOrg.y, nullptr);
    SetViewportOrgEx(hdc, save.viewportOrg.x, save.viewportOrg.y, nullptr);
  }
  if (count > 0) DPtoLP(hdc, points, count);
  return previous;
}

}  // namespace bcod
