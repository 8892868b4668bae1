// Drawing a loaded bitmap or metafile into the rectangle of a field or a
// page background: the picture's resolution, its placement in the
// rectangle, the clip, and the GDI calls (StretchDIBits, a memory metafile
// on printers without device-independent bitmaps, two transparent methods,
// metafile playback). Rectangles come in 1/100 point; the drawing context
// works in twips, its clip region in device pixels.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "device_commands.h"
#include "winprinter.h"

namespace {

int fail(MpStatusContext* s, const char* code, WORD detail, DWORD error, const char* routine, const char* callee) {
  mpWinStatus(s, code, detail, error);
  MP_TRACE(s, routine, callee, error);
  return -1;
}

// A failure of the transparent methods, reclassified by the platform's
// class of the Windows error.
int transparentFail(MpStatusContext* s, const char* code, WORD detail, DWORD error, const char* routine,
                    const char* callee) {
  // The trace and the first status carry the caller's code. A class of 1 or 2 then sets the status
  // again with "20" or "21"; for other classes the caller's code stands.
  fail(s, code, detail, error, routine, callee);
  const int kind = ExMpComErrorChk(error);
  if (kind == 1) mpWinStatus(s, "20", 0x00B2, error);
  if (kind == 2) mpWinStatus(s, "21", 0x00B5, error);
  return -1;
}

LONG within32(int64_t v) { return LONG(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }
// Truncated towards zero like a conversion, held within the 32-bit range.
LONG within32(double v) {
  // NaN becomes 0 because a clamp lets NaN through and its conversion to an integer is undefined.
  // The fraction goes before the clamp, so -2.7 gives -2.
  return std::isnan(v) ? 0 : LONG(std::clamp(std::trunc(v), double(INT32_MIN), double(INT32_MAX)));
}

LONG width(const MpRect& r) { return r.right - r.left; }
LONG height(const MpRect& r) { return r.bottom - r.top; }

// The target rectangle in twips: (position + the origin offset) / 5.
MpRect targetTwips(const DEVTBL* b, const RECT* r) {
  // A twip is 1/20 point, hence 5 units of 1/100 point: 7200 units with an origin offset of 0 give
  // 1440 twips, one inch. The offset is added before the division, so only one rounding takes
  // place.
  return {(r->left + b->head.originX) / 5, (r->top + b->head.originY) / 5, (r->right + b->head.originX) / 5,
          (r->bottom + b->head.originY) / 5};
}

// Converts both corners by the mapping mode in force at the call, so callers that change the mode
// convert their twips first.
MpRect toDevice(HDC dc, const MpRect& r) {
  POINT p[2] = {{r.left, r.top}, {r.right, r.bottom}};
  DWORD error = 0;
  ExApi_LPtoDP(dc, p, 2, &error);
  return {p[0].x, p[0].y, p[1].x, p[1].y};
}

// A length in picture twips as picture units, rounded to the nearest.
LONG twipsToUnits(LONG twips, LONG resolution) { return LONG((int64_t(twips) * resolution + 720) / 1440); }

// The clip region of the draw; 0 or -1.
int clipTo(HDC dc, const MpRect& k, DWORD* error) {
  const MpRect c = toDevice(dc, k);
  HRGN region = ExApi_CreateRectRgn(c.left, c.top, c.right, c.bottom, error);
  if (!region) return -1;
  // Windows copies the region on selection, so the handle can be deleted at once.
  ExApi_SelectClipRgn(dc, region, error);
  ExApi_DeleteObject(region, error);
  return 0;
}

// The BITMAPINFO of a BMP file held in memory (a core header becomes an
// info header, 3-byte colour entries become RGBQUADs) and its colours.
struct DibInfo {
  std::vector<BYTE> bytes;
  const BITMAPINFO* info() const { return reinterpret_cast<const BITMAPINFO*>(bytes.data()); }
  // Points into the locked file, not into `bytes`: it is valid only while the media object stays
  // locked.
  const BYTE* bits = nullptr;
  MpBmpLayout layout{};
  std::vector<RGBQUAD> colours;
};

// Checks the layout against the loaded size before it reads the tables, then packs header, colour
// masks and colour table one behind the other, the order in which GDI reads a BITMAPINFO. The
// pixels are not copied.
bool dibOf(const MpMediaDescriptor* m, const BYTE* file, DibInfo* out) {
  if (!mpBmpLayout(file, m->objectSize, &out->layout)) return false;
  const MpBmpLayout& l = out->layout;
  for (DWORD i = 0; i < l.colours; ++i) {
    // Blue, green, red is the order both of the file and of an RGBQUAD; a fourth byte is replaced
    // by 0. With a core header the table starts at 26, so entry 2 lies at 26 + 2 * 3 = 32.
    const BYTE* e = file + l.tableOffset + i * l.entryBytes;
    out->colours.push_back(RGBQUAD{e[0], e[1], e[2], 0});
  }
  const bool masks = l.compression == BI_BITFIELDS;
  out->bytes.assign(sizeof(BITMAPINFOHEADER) + (masks ? 12 : 0) + out->colours.size() * sizeof(RGBQUAD), 0);
  BITMAPINFOHEADER h{};
  h.biSize = sizeof h;
  h.biWidth = l.width;
  // The sign is kept: a negative height tells GDI that the rows run from the top.
  h.biHeight = l.height;
  h.biPlanes = 1;
  h.biBitCount = l.bits;
  h.biCompression = l.compression;
  h.biClrUsed = DWORD(out->colours.size());
  // Run-length coded rows are as long as the file holds after their offset.
  if (l.compression == BI_RLE8 || l.compression == BI_RLE4) h.biSizeImage = m->objectSize - l.pixelOffset;
  std::memcpy(out->bytes.data(), &h, sizeof h);
  BYTE* after = out->bytes.data() + sizeof h;
  if (masks) {
    std::memcpy(after, l.masks, 12);
    after += 12;
  }
  if (!out->colours.empty()) std::memcpy(after, out->colours.data(), out->colours.size() * sizeof(RGBQUAD));
  out->bits = file + l.pixelOffset;
  return true;
}

// A logical palette from the colour table, selected and realised.
HPALETTE selectPalette(HDC dc, const std::vector<RGBQUAD>& colours) {
  if (colours.empty()) return nullptr;
  const size_t count = colours.size() < 256 ? colours.size() : 256;
  std::vector<BYTE> bytes(sizeof(LOGPALETTE) + count * sizeof(PALETTEENTRY));
  auto* palette = reinterpret_cast<LOGPALETTE*>(bytes.data());
  palette->palVersion = 0x300;
  palette->palNumEntries = WORD(count);
  for (size_t i = 0; i < count; ++i)
    palette->palPalEntry[i] = PALETTEENTRY{colours[i].rgbRed, colours[i].rgbGreen, colours[i].rgbBlue, 0};
  DWORD error = 0;
  HPALETTE made = ExApi_CreatePalette(palette, &error);
  if (!made) return nullptr;
  // The palette stays selected on return. The caller owns it and must restore the context before
  // deleting it.
  ExApi_SelectPalette(dc, made, FALSE, &error);
  ExApi_RealizePalette(dc, &error);
  return made;
}

// The source rectangle in picture pixels (a bottom-up DIB counts its rows
// from the bottom).
struct PixelSource {
  int x, y, w, h;
};
// Turns the source part from twips back into pixels and holds it within the picture. At 300 dpi a
// width of 2880 twips gives 600 pixels; 2879, one less for the exact size, still gives (2879 * 300
// + 720) / 1440 = 600.
PixelSource pixelSource(const MpPlacement& p, const MpMediaDescriptor* m, LONG rx, LONG ry, const DibInfo& dib) {
  auto clamp = [](LONG v, LONG hi) { return v < 0 ? 0 : v > hi ? hi : v; };
  const LONG x0 = clamp(twipsToUnits(p.s.left, rx), m->width), x1 = clamp(twipsToUnits(p.s.right, rx), m->width);
  const LONG y0 = clamp(twipsToUnits(p.s.top, ry), m->height), y1 = clamp(twipsToUnits(p.s.bottom, ry), m->height);
  const int h = int(y1 - y0);
  // With 400 rows and the part from 50 to 250, a bottom-up picture starts at 400 - 250 = 150 and a
  // top-down one at 50. The sign comes from the file's layout because the descriptor's height is
  // already positive.
  const int y = dib.layout.height > 0 ? int(m->height - y1) : int(y0);
  return {int(x0), y, int(x1 - x0), h};
}

// What one draw needs, handed to whichever method is chosen. `dib` is a reference and must outlive
// it. The destination is in twips for the plain and metafile ways, in pixels for the transparent
// methods.
struct BitmapDraw {
  MpStatusContext* s;
  DITBL* d;
  DEVTBL* b;
  HDC dc;
  const DibInfo& dib;
  MpPlacement p;
  PixelSource src;
};

int plainBitmap(const BitmapDraw& w, HDC target) {
  DWORD error = 0;
  const int lines = ExApi_StretchDIBits(target, w.p.d.left, w.p.d.top, width(w.p.d), height(w.p.d), w.src.x, w.src.y,
                                        w.src.w, w.src.h, w.dib.bits, w.dib.info(), DIB_RGB_COLORS, SRCCOPY, &error);
  if (lines == 0 || lines == int(GDI_ERROR)) return fail(w.s, "44", 0x02A3, error, "mpfmd322_wrbmp", "StretchDIBits");
  return 0;
}

// The picture stretched to the destination's pixels in a compatible bitmap
// selected into the memory context (`old` what it held); the bitmap, or
// null after the status.
HBITMAP stretchedPicture(const BitmapDraw& w, const char* routine, const MpRect& device, HDC memory, bool* drawn,
                         HGDIOBJ* old) {
  *drawn = false;
  *old = nullptr;
  DWORD error = 0;
  // Made for `w.dc`, not for `memory`: a new memory context holds a monochrome bitmap, and a
  // bitmap compatible with that would lose the colours.
  HBITMAP picture = ExApi_CreateCompatibleBitmap(w.dc, width(device), height(device), &error);
  if (!picture) {
    transparentFail(w.s, "21", 0x02A1, error, routine, "CreateCompatibleBitmap");
    return nullptr;
  }
  *old = ExApi_SelectObject(memory, picture, &error);
  if (!*old) {
    ExApi_DeleteObject(picture, &error);
    transparentFail(w.s, "44", 0x0CA6, error, routine, "SelectObject");
    return nullptr;
  }
  // This mode drops pixels instead of mixing them, so the transparent colour survives a reduction
  // unchanged and can still be matched exactly.
  ExApi_SetStretchBltMode(memory, COLORONCOLOR, &error);
  const int lines = ExApi_StretchDIBits(memory, 0, 0, width(device), height(device), w.src.x, w.src.y, w.src.w, w.src.h,
                                        w.dib.bits, w.dib.info(), DIB_RGB_COLORS, SRCCOPY, &error);
  // The bitmap is still selected at this point, and a selected bitmap cannot be deleted; the
  // caller has to put the old one back first.
  if (lines == 0 || lines == int(GDI_ERROR)) {
    transparentFail(w.s, "44", 0x02A3, error, routine, "StretchDIBits");
    return picture;  // the caller deletes it
  }
  *drawn = true;
  return picture;
}

COLORREF transparentColour(const DEVTBL* b) {
  return RGB(b->media.transparentColour[0], b->media.transparentColour[1], b->media.transparentColour[2]);
}

// Transparent pixels by raster masks: the mask ANDed onto the page, the
// picture (its transparent pixels made black) ORed on top.
int mpfmd400_wrbmpRaster(const BitmapDraw& w) {
  const char* const routine = "mpfmd400_wrbmpRaster";
  MpStatusContext* s = w.s;
  DWORD error = 0;
  if (mpfmd320_ibmp(s, w.d, w.b) < 0) return -1;
  const MpRect device = toDevice(w.dc, w.p.d);
  const int cx = int(width(device)), cy = int(height(device));
  if (cx <= 0 || cy <= 0) return 0;
  HDC memory = w.b->media.memoryDc;
  HGDIOBJ before = nullptr;
  int r = 0;
  bool stretched = false;
  HBITMAP picture = stretchedPicture(w, routine, device, memory, &stretched, &before);
  HBITMAP mask = nullptr, inverse = nullptr;
  HDC maskDc = nullptr, inverseDc = nullptr;
  // Keeps the first failure only; `r` then makes the later steps pass. The GDI call is an
  // argument, so `error` is already set when the body reads it.
  auto step = [&](bool ok, const char* code, WORD detail, const char* callee) {
    if (!ok && r == 0) r = transparentFail(s, code, detail, error, routine, callee);
    return r == 0;
  };
  if (!stretched) r = -1;
  if (r == 0) {
    mask = ExApi_CreateBitmap(cx, cy, 1, 1, nullptr, &error);
    step(mask != nullptr, "21", 0x02A1, "CreateBitmap");
  }
  if (r == 0) {
    inverse = ExApi_CreateBitmap(cx, cy, 1, 1, nullptr, &error);
    step(inverse != nullptr, "21", 0x02A1, "CreateBitmap");
  }
  if (r == 0) {
    maskDc = ExApi_CreateCompatibleDC(w.dc, &error);
    step(maskDc != nullptr, "42", 0x02A3, "CreateCompatibleDC");
  }
  if (r == 0) {
    inverseDc = ExApi_CreateCompatibleDC(w.dc, &error);
    step(inverseDc != nullptr, "42", 0x02A3, "CreateCompatibleDC");
  }
  if (r == 0) step(ExApi_SelectObject(maskDc, mask, &error) != nullptr, "44", 0x0CA6, "SelectObject");
  if (r == 0) step(ExApi_SelectObject(inverseDc, inverse, &error) != nullptr, "44", 0x0CA6, "SelectObject");
  // In a copy from colour to monochrome, pixels equal to the background colour become 1 and all
  // others 0. So this colour makes the mask: 1 for transparent, 0 for picture.
  if (r == 0) step(ExApi_SetBkColor(memory, transparentColour(w.b), &error) != CLR_INVALID, "44", 0x02A3, "SetBkColor");
  if (r == 0) step(ExApi_BitBlt(maskDc, 0, 0, cx, cy, memory, 0, 0, SRCCOPY, &error), "44", 0x02A3, "BitBlt");
  if (r == 0) step(ExApi_BitBlt(inverseDc, 0, 0, cx, cy, maskDc, 0, 0, NOTSRCCOPY, &error), "44", 0x02A3, "BitBlt");
  if (r == 0) {
    // The background put back: the inverted mask's 0 bits become black.
    ExApi_SetTextColor(memory, RGB(0, 0, 0), &error);
    ExApi_SetBkColor(memory, RGB(255, 255, 255), &error);
    step(ExApi_BitBlt(memory, 0, 0, cx, cy, inverseDc, 0, 0, SRCAND, &error), "44", 0x02A3, "BitBlt");
  }
  if (r == 0) {
    // Monochrome sources take the target's colours: white keeps the page.
    ExApi_SetTextColor(w.dc, RGB(0, 0, 0), &error);
    ExApi_SetBkColor(w.dc, RGB(255, 255, 255), &error);
    step(ExApi_BitBlt(w.dc, int(device.left), int(device.top), cx, cy, maskDc, 0, 0, SRCAND, &error), "44", 0x02A3,
         "BitBlt");
  }
  // For a transparent pixel the mask kept the page and the picture is black by now: page OR 0 is
  // the page. For another pixel the mask made the page black: 0 OR picture is the picture. Without
  // the two AND steps the colours would mix.
  if (r == 0)
    step(ExApi_BitBlt(w.dc, int(device.left), int(device.top), cx, cy, memory, 0, 0, SRCPAINT, &error), "44", 0x02A3,
         "BitBlt");
  if (before) ExApi_SelectObject(memory, before, &error);
  // The masks are still selected in these contexts, so the contexts go first and the bitmaps after
  // them.
  for (HDC dc : {maskDc, inverseDc})
    if (dc) ExApi_DeleteDC(dc, &error);
  for (HBITMAP bitmap : {mask, inverse, picture})
    if (bitmap) ExApi_DeleteObject(bitmap, &error);
  return r;
}

// Transparent pixels by TransparentBlt of "msimg32.dll", bound once per
// output.
int mpfmd401_wrbmpTrans(const BitmapDraw& w) {
  const char* const routine = "mpfmd401_wrbmpTrans";
  MpStatusContext* s = w.s;
  DWORD error = 0;
  MpWinMedia& media = w.b->media;
  if (!media.transparentBlt) {
    HMODULE& module = w.b->modules.mediaImage;
    if (!module) module = ExMpModLoad("msimg32.dll", &error);
    if (module)
      media.transparentBlt = reinterpret_cast<MpTransparentBlt>(
          reinterpret_cast<void*>(ExMpModGetAddress(module, "TransparentBlt", &error)));
    if (!media.transparentBlt) {
      // The module is given back and its field cleared, so the next draw tries to bind again from
      // the start.
      if (module) ExMpModUnload(module);
      module = nullptr;
      return fail(s, "44", 0x0CA4, error, routine, "TransparentBlt");
    }
  }
  if (mpfmd320_ibmp(s, w.d, w.b) < 0) return -1;
  const MpRect device = toDevice(w.dc, w.p.d);
  const int cx = int(width(device)), cy = int(height(device));
  if (cx <= 0 || cy <= 0) return 0;
  HDC memory = media.memoryDc;
  HGDIOBJ before = nullptr;
  bool stretched = false;
  HBITMAP picture = stretchedPicture(w, routine, device, memory, &stretched, &before);
  int r = stretched ? 0 : -1;
  // Source and destination have the same size: the stretching was done in the memory context, so
  // this call only copies and leaves out the transparent colour.
  if (r == 0 && !ExApi_TransparentBlt(w.dc, int(device.left), int(device.top), cx, cy, memory, 0, 0, cx, cy,
                                      transparentColour(w.b), media.transparentBlt, &error))
    r = fail(s, "44", 0x0CA5, error, routine, "TransparentBlt");
  if (before) ExApi_SelectObject(memory, before, &error);
  if (picture) ExApi_DeleteObject(picture, &error);
  return r;
}

// On a printer without device-independent bitmaps: the same StretchDIBits
// recorded in a memory Windows metafile and played.
int throughMetafile(const BitmapDraw& w) {
  DWORD error = 0;
  HDC recorder = ExApi_CreateMetaFile(nullptr, &error);
  if (!recorder) return fail(w.s, "CX", 0x02AC, error, "mpfmd322_wrbmp", "CreateMetaFile");
  const int drawn = plainBitmap(w, recorder);
  // Closed even after a failed draw: closing ends the recording context and gives the handle that
  // is deleted below.
  HMETAFILE metafile = ExApi_CloseMetaFile(recorder, &error);
  if (!metafile) return fail(w.s, "CX", 0x02AD, error, "mpfmd322_wrbmp", "CloseMetaFile");
  int r = drawn;
  if (r == 0 && !ExApi_PlayMetaFile(w.dc, metafile, &error))
    r = fail(w.s, "44", 0x02A4, error, "mpfmd322_wrbmp", "PlayMetaFile");
  ExApi_DeleteMetaFile(metafile, &error);
  return r;
}

}  // namespace

// The choice falls through in this order: a metafile under variant 2 takes its own resolution if
// it has one; bit 0 of the second variant forces the printer's; mode 1 takes a fixed pair; mode 2
// takes the picture's own. What is left keeps the printer's horizontal resolution on both axes.
// With a 600 dpi printer and a 300 dpi bitmap, mode 2 gives 300 and mode 0 gives 600. Both results
// are above 0, which mpMediaTwips needs for its divisions.
void mpfmd_Resolution(const DITBL* d, const DEVTBL* b, const MpMediaDescriptor* m, int option, bool metafile, LONG* x,
                      LONG* y) {
  const MpWinMediaSettings& settings = d->winMedia;
  // Option bits of the single draw win over the setting, and the bit for mode 0 wins over the one
  // for mode 2.
  const int mode = option & MP_PLACE_RESOLUTION0 ? 0 : option & MP_PLACE_RESOLUTION2 ? 2 : settings.resolutionMode;
  const LONG printer = d->printer->resolutionX;
  const bool own = m->resolutionX > 0 && m->resolutionY > 0;
  *x = *y = printer;
  if (metafile && settings.resolutionVariant[0] == 2) {
    if (own) *x = m->resolutionX, *y = m->resolutionY;
  } else if (settings.resolutionVariant[1] & 1) {
  } else if (mode == 1) {
    const LONG* pair = b->media.fixedResolutions[settings.resolutionVariant[0] == 2 ? 1 : 0];
    *x = pair[0];
    *y = pair[1];
  } else if (mode == 2 && own) {
    *x = m->resolutionX;
    *y = m->resolutionY;
  }
  // A fixed pair that was never set: the printer's resolution.
  if (*x <= 0 || *y <= 0) *x = *y = printer > 0 ? printer : 1;
}

// 1440 twips make an inch: 101 pixels at 600 dpi are 242.4 twips, so 242, or 243 when rounded up.
// Both resolutions must be above 0.
void mpMediaTwips(const MpMediaDescriptor* m, LONG x, LONG y, bool roundUp, LONG* w, LONG* h) {
  const int64_t up = roundUp ? 1 : 0;
  *w = LONG((int64_t(m->width) * 1440 + (up ? x - 1 : 0)) / x);
  *h = LONG((int64_t(m->height) * 1440 + (up ? y - 1 : 0)) / y);
}

// Starts with the rectangle as destination and clip and the whole picture, in twips, as source;
// each branch changes what it must. Without MP_PLACE_NO_STRETCH the centre and aspect options have
// no effect.
MpPlacement mpfmd_Placement(const MpRect& r, LONG w, LONG h, int option, bool exactSize) {
  MpPlacement p{r, {0, 0, w, h}, r};
  if (!(option & MP_PLACE_NO_STRETCH)) {
    if (exactSize) --p.s.right, --p.s.bottom;
    return p;
  }
  const bool centre = option & MP_PLACE_CENTRE;
  if (option & MP_PLACE_KEEP_ASPECT) {
    if (w == 0 || h == 0) return p;  // nothing to keep: stretched with the whole picture
    // A picture of extreme proportions gives sizes beyond the 32-bit
    // range: they are computed wide and held at its ends.
    const double t = double(width(r)) - double(w) / h * height(r);
    // `t` is the width left over when the picture fills the height. Negative means too wide, so
    // the width is filled and the height fitted: 200 x 100 in 1000 x 1000 gives t = -1000, a
    // height of 500 and, centred, 250 to 750.
    if (t < 0) {
      const int64_t fitted = within32(double(h) / w * width(r));
      const int64_t spare = int64_t(height(r)) - fitted;
      p.d.top = within32(r.top + (centre ? spare / 2 : 0));
      p.d.bottom = within32(p.d.top + fitted);
    } else {
      const int64_t spare = within32(t);
      p.d.left = within32(r.left + (centre ? spare / 2 : 0));
      p.d.right = within32(p.d.left + (int64_t(width(r)) - spare));
    }
    p.k = p.d;
    return p;
  }
  if (!centre) {
    p.d = {r.left, r.top, r.left + w, r.top + h};
    // The destination keeps the full natural size so that the scale stays right; the clip alone
    // cuts what hangs over. A width of 1500 in 1000 is drawn to 1500 and clipped at 1000.
    p.k = {p.d.left, p.d.top, p.d.right < r.right ? p.d.right : r.right, p.d.bottom < r.bottom ? p.d.bottom : r.bottom};
    return p;
  }
  // Centres one axis. A size of 400 in 1000 lands at 300 to 700; a size of 1500 fills the 1000 and
  // shows its middle, source 250 to 1250. Each axis is decided alone, so a picture can be cut in
  // width and centred in height.
  auto axis = [](LONG from, LONG to, LONG size, LONG* d0, LONG* d1, LONG* s0, LONG* s1) {
    const LONG room = to - from;
    if (size <= room) {
      *d0 = from + (room - size) / 2;
      *d1 = *d0 + size;
      *s0 = 0;
      *s1 = size;
    } else {
      *d0 = from;
      *d1 = to;
      *s0 = (size - room) / 2;
      *s1 = *s0 + room;
    }
  };
  axis(r.left, r.right, w, &p.d.left, &p.d.right, &p.s.left, &p.s.right);
  axis(r.top, r.bottom, h, &p.d.top, &p.d.bottom, &p.s.top, &p.s.bottom);
  p.k = p.d;
  return p;
}

int mpfmd322_wrbmp(MpStatusContext* s, DITBL* d, DEVTBL* b, MpMediaDescriptor* m, const RECT* rectangle, int option) {
  DWORD error = 0;
  const BYTE* file = static_cast<const BYTE*>(ExMpMemLock(m->object, &error));
  DibInfo dib;
  if (!file || !dibOf(m, file, &dib)) {
    if (file) ExMpMemUnlock(m->object);
    return fail(s, "44", 0x02A3, error, "mpfmd322_wrbmp", "BITMAPINFO");
  }
  LONG rx = 0, ry = 0, w = 0, h = 0;
  mpfmd_Resolution(d, b, m, option, false, &rx, &ry);
  mpMediaTwips(m, rx, ry, b->media.exactSize == 1, &w, &h);
  const MpPlacement p = mpfmd_Placement(targetTwips(b, rectangle), w, h, option, b->media.exactSize == 1);
  HDC dc = b->drawing;
  // Clip, stretch mode, palette and mapping mode change below; the restore at the end undoes them
  // together.
  ExApi_SaveDC(dc, &error);
  clipTo(dc, p.k, &error);
  ExApi_SetStretchBltMode(dc, COLORONCOLOR, &error);
  HPALETTE palette = selectPalette(dc, dib.colours);
  const BitmapDraw draw{s, d, b, dc, dib, p, pixelSource(p, m, rx, ry, dib)};
  const WORD flags = d->printer->functionFlags;
  int r = 0;
  if (draw.src.w <= 0 || draw.src.h <= 0 || width(p.d) <= 0 || height(p.d) <= 0) {
    r = 0;  // nothing of the picture reaches the rectangle
  } else if (flags & 0x40) {
    if ((flags & 0x20) && !(option & MP_PLACE_OPAQUE) && b->media.transparent) {
      // The transparent methods work in device pixels (the clip region
      // already is).
      BitmapDraw onPixels = draw;
      // Converted before the switch to MM_TEXT, because afterwards the twips would be read as
      // pixels.
      onPixels.p.d = toDevice(dc, p.d);
      ExApi_SetMapMode(dc, MM_TEXT, &error);
      const BYTE method = d->winMedia.transparencyMethod;
      r = method == 1 ? mpfmd400_wrbmpRaster(onPixels) : method == 0 ? mpfmd401_wrbmpTrans(onPixels) : 0;
    } else {
      r = plainBitmap(draw, dc);
    }
  } else {
    r = throughMetafile(draw);
  }
  // The restore takes the palette out of the context, so it comes before the deletion.
  ExApi_RestoreDC(dc, -1, &error);
  if (palette) ExApi_DeleteObject(palette, &error);
  ExMpMemUnlock(m->object);
  return r;
}

// PlayMetaFile takes no rectangle, so size and position are given through the viewport: its extent
// serves the scale of a placeable metafile, its origin the place.
int mpfmd310_wrmf(MpStatusContext* s, DITBL* d, DEVTBL* b, MpMediaDescriptor* m, const RECT* rectangle, int option) {
  DWORD error = 0;
  const MpRect r = targetTwips(b, rectangle);
  LONG rx = 0, ry = 0, w = 0, h = 0;
  mpfmd_Resolution(d, b, m, option, true, &rx, &ry);
  mpMediaTwips(m, rx, ry, false, &w, &h);
  // Without a known size, or with a target left of or above 0, the placement options are passed
  // over and the whole rectangle is used.
  const bool placed = m->width && m->height && r.left >= 0 && r.top >= 0;
  const MpPlacement p = placed ? mpfmd_Placement(r, w, h, option, false) : MpPlacement{r, {0, 0, w, h}, r};
  HDC dc = b->drawing;
  const MpRect dd = toDevice(dc, p.d), kd = toDevice(dc, p.k);
  const MpRect sd = toDevice(dc, p.s);
  const bool natural = placed && (option & MP_PLACE_NO_STRETCH) && !(option & MP_PLACE_KEEP_ASPECT);
  ExApi_SaveDC(dc, &error);
  if (m->form == MP_METAFILE_PLACEABLE) {
    const MpRect picture = toDevice(dc, {0, 0, w, h});
    const LONG vx = natural ? width(picture) : width(dd), vy = natural ? height(picture) : height(dd);
    ExApi_SetViewportExtEx(dc, int(vx), int(vy), nullptr, &error);
  } else {
    ExApi_SetMapMode(dc, MM_TEXT, &error);
  }
  // The corners are already device pixels, so the region is made here directly; clipTo would
  // convert them a second time under the changed mapping.
  HRGN region = ExApi_CreateRectRgn(kd.left, kd.top, kd.right, kd.bottom, &error);
  if (region) {
    ExApi_SelectClipRgn(dc, region, &error);
    ExApi_DeleteObject(region, &error);
  }
  // Moves the origin back by the part cut off at the left and top: destination 100 with a cut of
  // 30 gives 70, so that picture position 30 lands on 100. A negative value counts as no cut.
  const LONG ox = dd.left - (sd.left > 0 ? sd.left : 0), oy = dd.top - (sd.top > 0 ? sd.top : 0);
  ExApi_SetViewportOrgEx(dc, int(ox), int(oy), nullptr, &error);
  int result = 0;
  if (!ExApi_PlayMetaFile(dc, static_cast<HMETAFILE>(m->object), &error))
    result = fail(s, "44", 0x02A0, error, "mpfmd310_wrmf", "PlayMetaFile");
  ExApi_RestoreDC(dc, -1, &error);
  return result;
}

// PlayEnhMetaFile scales the picture into a rectangle of logical units, so the twips go in as they
// are and neither mapping mode nor viewport changes.
int mpfmd312_wremf(MpStatusContext* s, DITBL* d, DEVTBL* b, MpMediaDescriptor* m, const RECT* rectangle, int option) {
  DWORD error = 0;
  const MpRect r = targetTwips(b, rectangle);
  LONG rx = 0, ry = 0, w = 0, h = 0;
  mpfmd_Resolution(d, b, m, option, true, &rx, &ry);
  mpMediaTwips(m, rx, ry, false, &w, &h);
  const bool placed = m->width && m->height;
  const MpPlacement p = placed ? mpfmd_Placement(r, w, h, option, false) : MpPlacement{r, {0, 0, w, h}, r};
  // A picture cut by its natural size keeps its scale: the playback
  // rectangle is the whole picture, moved back by the cut.
  RECT play{p.d.left, p.d.top, p.d.right, p.d.bottom};
  // A width of 1500 centred in 0 to 1000 has the source 250 to 1250: playback runs from -250 to
  // 1250 and the clip leaves 0 to 1000.
  if (placed && (option & MP_PLACE_NO_STRETCH) && !(option & MP_PLACE_KEEP_ASPECT)) {
    play.left = p.d.left - p.s.left;
    play.top = p.d.top - p.s.top;
    play.right = play.left + w;
    play.bottom = play.top + h;
  }
  HDC dc = b->drawing;
  ExApi_SaveDC(dc, &error);
  clipTo(dc, p.k, &error);
  int result = 0;
  if (!ExApi_PlayEnhMetaFile(dc, m->enhanced, &play, &error))
    result = fail(s, "44", 0x02A0, error, "mpfmd312_wremf", "PlayEnhMetaFile");
  ExApi_RestoreDC(dc, -1, &error);
  return result;
}
