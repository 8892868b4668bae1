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

// Where a copy that fills its rectangle lands: the image centred in its box.
RECT centredIn(const RECT& box, const bartext::BitImage& image) {
  const int x = box.left + (box.right - box.left - image.width) / 2;
  const int y = box.top + (box.bottom - box.top - image.height) / 2;
  return RECT{x, y, x + image.width, y + image.height};
}

bool isEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// The symbol's box as one monochrome picture in device pixels (1 bits
// white, 0 bits black), composed in memory and put onto the DC in one copy.
// On a bitmap's memory DC every part of a symbol is solid pixels that
// replace what lies under them, so the picture after each part in turn is
// what the parts leave in the box one by one; each pixel of the box is then
// written once instead of once for every part over it.
class BoxPicture {
 public:
  explicit BoxPicture(const RECT& box)
      : box_(box),
        width_(box.right - box.left),
        height_(box.bottom - box.top),
        stride_((static_cast<size_t>(width_) + 15) / 16 * 2),
        bits_(stride_ * static_cast<size_t>(height_), 0xFF) {}

  // Whether a part's rectangle lies in the box (an empty one paints nothing).
  bool holds(const RECT& r) const {
    return isEmpty(r) || (r.left >= box_.left && r.top >= box_.top && r.right <= box_.right && r.bottom <= box_.bottom);
  }
  void fill(const RECT& r, bool black) {
    if (isEmpty(r)) return;
    for (LONG y = r.top; y < r.bottom; ++y)
      bartext::bitrow_fill(row(y), r.left - box_.left, r.right - box_.left, !black);
  }
  // The bars, onto the box while it is still all white: rows between two
  // successive bar edges are alike, so each such band is composed once and
  // its first row copied down.
  void fillBars(const std::vector<RECT>& bars) {
    std::vector<LONG> edges;
    for (const RECT& r : bars) {
      edges.push_back(r.top);
      edges.push_back(r.bottom);
    }
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    for (size_t e = 0; e + 1 < edges.size(); ++e) {
      const LONG from = edges[e], to = edges[e + 1];
      std::uint8_t* first = row(from);
      for (const RECT& r : bars)
        if (r.top <= from && r.bottom >= to)
          bartext::bitrow_fill(first, r.left - box_.left, r.right - box_.left, false);
      for (LONG y = from + 1; y < to; ++y) std::memcpy(row(y), first, stride_);
    }
  }
  // A text image over its rectangle (which the box holds).
  void put(const bartext::BitImage& image, const RECT& at) {
    for (int y = 0; y < image.height; ++y)
      bartext::bitrow_copy(row(at.top + y), at.left - box_.left, &image.bits[static_cast<size_t>(y) * image.stride],
                           image.width);
  }
  short draw(HDC hdc) const { return copyMonochrome(hdc, bits_.data(), width_, height_, box_); }

 private:
  std::uint8_t* row(LONG y) { return &bits_[static_cast<size_t>(y - box_.top) * stride_]; }

  RECT box_;
  int width_, height_;
  size_t stride_;
  std::vector<std::uint8_t> bits_;
};

// The device rectangles of a plan, in the order they are drawn.
struct DeviceParts {
  RECT box;
  std::vector<RECT> bars, windows, frame;
};

DeviceParts devicePartsOf(const Frame& f, const Plan& p) {
  DeviceParts d{f.toDevice(p.box), {}, {}, {}};
  int u = p.barsU + p.barShift;
  for (size_t i = 0; i < p.runs.size(); ++i) {
    const RECT bar = f.toDevice(FrameRect{u, p.barsV, u + p.runs[i], p.barsV + p.barHeight});
    if (i % 2 == 0 && !isEmpty(bar)) d.bars.push_back(bar);
    u += p.runs[i];
  }
  for (const FrameRect& w : p.windows) d.windows.push_back(f.toDevice(w));
  if (p.frame > 0) {
    const int F = p.frame, u0 = p.box.u0, u1 = p.box.u1, v0 = p.box.v0, v1 = p.box.v0 + p.frameBarHeight + 2 * F;
    for (const FrameRect& band : {FrameRect{u0, v0, u1, v0 + F}, FrameRect{u0, v1 - F, u1, v1},
                                  FrameRect{u0, v0, u0 + F, v1}, FrameRect{u1 - F, v0, u1, v1}})
      d.frame.push_back(f.toDevice(band));
  }
  return d;
}

// Whether the parts of a plan can be composed as one picture of its box: on
// a bitmap's memory DC (no printer or metafile behind it, no scaling) where
// pen lines paint as fills do, with every part inside a box of a size a
// monochrome bitmap takes.
bool composable(HDC hdc, const DeviceParts& d, bool brush) {
  if (GetObjectType(hdc) != OBJ_MEMDC || GetMapMode(hdc) != MM_TEXT || (!brush && GetROP2(hdc) != R2_COPYPEN))
    return false;
  const long long w = static_cast<long long>(d.box.right) - d.box.left;
  const long long h = static_cast<long long>(d.box.bottom) - d.box.top;
  if (w <= 0 || h <= 0 || w > (1 << 20) || w * h > (1LL << 28)) return false;
  return true;
}

bool holdsAll(const BoxPicture& picture, const std::vector<RECT>& parts) {
  return std::all_of(parts.begin(), parts.end(), [&](const RECT& r) { return picture.holds(r); });
}

// A text item's image; 0 or the rendering's error.
short renderText(const TextItem& item, DWORD flags, int angle, bartext::BitImage& image) {
  const std::string text = flags & BCF_YEN_OVERLINE ? swapGlyphs(item.text) : item.text;
  return bartext::RenderTextLine(text.data(), static_cast<int>(text.size()), item.font, item.charWidth, item.charGap,
                                 angle, image);
}

}  // namespace

short drawTextBitmap(HDC hdc, const Frame& f, const TextItem& item, DWORD flags) {
  if (item.text.empty()) return 0;
  bartext::BitImage image;
  if (const short error = renderText(item, flags, f.angle, image)) return error;
  const RECT at = centredIn(f.toDevice(item.box), image);
  return copyMonochrome(hdc, image.bits.data(), image.width, image.height, at);
}

short checkCommonFields(const BarCodeState& s, DWORD flags) {
  if ((flags & BCF_MODULE_WIDTH) && s.moduleWidth <= 0) return BCE_PARAM;
  if ((flags & BCF_TEXT_GAP) && s.textGap < 0) return BCE_PARAM;
  if ((flags & BCF_BAR_HEIGHT) && s.barHeight < 0) return BCE_PARAM;
  return 0;
}

namespace {

// The parts one call each, in order: clear, bars, windows, texts, frame.
short drawEachPart(HDC hdc, const Frame& f, const Plan& p, const DeviceParts& d) {
  const bool brush = p.flags & BCF_BRUSH;
  const bool turned = f.angle == 90 || f.angle == 270;
  paint(hdc, d.box, false, brush, false);
  for (const RECT& bar : d.bars) paint(hdc, bar, true, brush, !turned);
  for (const RECT& w : d.windows) paint(hdc, w, false, brush, false);
  short error = 0;
  if (!(p.flags & BCF_NO_TEXT))
    for (const TextItem& t : p.texts)
      if (!error) error = drawTextBitmap(hdc, f, t, p.flags);
  for (const RECT& band : d.frame) paint(hdc, band, true, brush, false);
  return error;
}

// The parts composed as one picture of the box, as drawEachPart leaves
// them; false (nothing drawn) where a part lies outside the box or the
// picture cannot be put onto the DC. error is the first text's error, after
// which no further text is drawn, as part by part.
bool drawComposed(HDC hdc, const Frame& f, const Plan& p, const DeviceParts& d, short& error) {
  BoxPicture picture(d.box);
  if (!holdsAll(picture, d.bars) || !holdsAll(picture, d.windows) || !holdsAll(picture, d.frame)) return false;
  picture.fillBars(d.bars);
  for (const RECT& w : d.windows) picture.fill(w, false);
  error = 0;
  if (!(p.flags & BCF_NO_TEXT))
    for (const TextItem& t : p.texts) {
      if (t.text.empty()) continue;
      bartext::BitImage image;
      if ((error = renderText(t, p.flags, f.angle, image))) break;
      const RECT at = centredIn(f.toDevice(t.box), image);
      if (!picture.holds(at)) return false;
      picture.put(image, at);
    }
  for (const RECT& band : d.frame) picture.fill(band, true);
  return picture.draw(hdc) == 0;
}

}  // namespace

short drawPlan(HDC hdc, const Frame& f, const Plan& p) {
  HRGN saved = saveClip(hdc);
  const RECT clip = f.toDevice(p.clip);
  IntersectClipRect(hdc, clip.left, clip.top, clip.right, clip.bottom);
  const DeviceParts d = devicePartsOf(f, p);
  short error = 0;
  if (!composable(hdc, d, p.flags & BCF_BRUSH) || !drawComposed(hdc, f, p, d, error))
    error = drawEachPart(hdc, f, p, d);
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
