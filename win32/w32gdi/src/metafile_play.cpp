// Playback of enhanced metafiles: the frame is mapped onto the target
// rectangle and each record becomes the layer's own drawing call on the
// target DC, so that memory, printer and metafile DCs all take them.
#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "metafile_record.h"

extern "C" {
#include <uemf_safe.h>
}

using namespace zun::gdi;

namespace {

// One record, read field by field with its size checked.
struct Record {
  const std::uint8_t* p;
  std::uint32_t size;
  // The length is compared by subtraction after off is known to fit. With off 0xFFFFFFFC and len
  // 8, a plain sum would wrap to 4 and pass.
  bool has(std::uint32_t off, std::uint32_t len) const { return off <= size && len <= size - off; }
  // count items of each bytes from off; counted wide, so that a huge count
  // cannot wrap round to a size that fits.
  bool hasArray(std::uint32_t off, std::uint32_t count, std::uint32_t each) const {
    return off <= size && std::uint64_t(count) * each <= size - off;
  }
  std::uint32_t u32(std::uint32_t off) const {
    // A field beyond the record reads as zero, so a short record gives zero fields and not a read
    // outside its bytes. point and rect inherit this for each coordinate.
    if (!has(off, 4)) return 0;
    return std::uint32_t(p[off]) | std::uint32_t(p[off + 1]) << 8 | std::uint32_t(p[off + 2]) << 16 |
           std::uint32_t(p[off + 3]) << 24;
  }
  std::int32_t i32(std::uint32_t off) const { return static_cast<std::int32_t>(u32(off)); }
  POINT point(std::uint32_t off) const { return POINT{i32(off), i32(off + 4)}; }
  RECT rect(std::uint32_t off) const { return RECT{i32(off), i32(off + 4), i32(off + 8), i32(off + 12)}; }
};

// Plays one metafile onto one DC. The constructor works out the frame and the target in device
// pixels, which must happen while the DC still has the caller's mapping; play then changes the DC,
// runs the records and puts it back. The bytes are held by reference and must outlive the player.
class Player {
 public:
  Player(HDC hdc, const std::vector<std::uint8_t>& bytes, const RECT& target) : hdc_(hdc), bytes_(bytes) {
    const Record header{bytes.data(), static_cast<std::uint32_t>(bytes.size())};
    const RECT frame = header.rect(24);
    const SIZE device{header.i32(72), header.i32(76)}, mm{header.i32(80), header.i32(84)};
    // Turns 0.01 mm into pixels of the recording device. With 1920 pixels over 508 mm, 2540
    // hundredths give 2540 * 1920 / 50800 = 96. A device without a size in millimetres gives 0 and
    // not a division by zero.
    auto px = [](long hundredths, long pixels, long millimetres) {
      return millimetres > 0 ? saturateInt(hundredths * double(pixels) / (millimetres * 100.0)) : 0;
    };
    frameOrg_ = POINT{px(frame.left, device.cx, mm.cx), px(frame.top, device.cy, mm.cy)};
    // The frame's right and bottom edges are inclusive, as EmfRecorder::finish writes them, hence
    // the added one. The minimum of 1 matters because toTarget divides by these extents.
    frameExt_ = SIZE{std::max(1, sumSaturated(extentBetween(frameOrg_.x, px(frame.right, device.cx, mm.cx)), 1)),
                     std::max(1, sumSaturated(extentBetween(frameOrg_.y, px(frame.bottom, device.cy, mm.cy)), 1))};
    POINT corners[2] = {{target.left, target.top}, {target.right, target.bottom}};
    // The target rectangle is in the caller's logical units. From here on it is kept in device
    // pixels, because play replaces the mapping it was given in.
    LPtoDP(hdc, corners, 2);
    viewOrg_ = corners[0];
    viewExt_ = SIZE{extentBetween(corners[0].x, corners[1].x), extentBetween(corners[0].y, corners[1].y)};
    // The table gets the size the header states, with at least one entry. Indexes beyond it are
    // caught by slot.
    handles_.assign(std::max<std::uint32_t>(1, header.u32(56) & 0xFFFF), nullptr);
  }

  // A record that fails makes the result false but does not stop the playback. A record whose size
  // does not fit ends the loop, since the next one could not be found.
  bool play() {
    saved_ = SaveDC(hdc_);
    original_ = CreateRectRgn(0, 0, 0, 0);
    // GetClipRgn returns 1 when a clip region is set and 0 when there is none. The copy is in
    // device pixels, and playClip keeps the picture's own clips inside it.
    hadClip_ = GetClipRgn(hdc_, original_) == 1;
    SetMapMode(hdc_, MM_ANISOTROPIC);
    // A picture recorded in the default mapping has no mapping records, so the frame must be
    // mapped onto the target before the first record is played.
    applyMapping();
    bool ok = true;
    for (size_t at = 0; at + 8 <= bytes_.size();) {
      const Record r{bytes_.data() + at, 0};
      // The size is read through a view of just the first 8 bytes, which the loop condition has
      // checked. The full record is formed once the size is known to fit.
      const std::uint32_t size = Record{r.p, 8}.u32(4);
      if (size < 8 || size > bytes_.size() - at) break;
      const Record rec{r.p, size};
      const std::uint32_t type = rec.u32(0);
      if (type == U_EMR_EOF) break;
      // The escape record carries its escape number before the data count,
      // which the record checks of libuemf do not know: its own play checks it.
      const bool safe = type == U_EMR_EXTESCAPE || U_emf_record_safe(reinterpret_cast<const char*>(rec.p));
      if (!safe || !playRecord(type, rec)) ok = false;
      at += size;
    }
    // Restoring comes before the deletions below, so that the DC has its own pen, brush and font
    // back and none of the picture's objects is still selected when deleted.
    RestoreDC(hdc_, saved_);
    // Objects the picture created but did not delete itself are still in the table.
    for (HGDIOBJ h : handles_)
      if (h) DeleteObject(h);
    DeleteObject(original_);
    return ok;
  }

 private:
  // The target's mapping: the picture's own (logical units to its device
  // pixels, from its mapping records) followed by the frame's onto the
  // target rectangle, as one anisotropic mapping.
  void applyMapping() {
    // A logical x becomes a recording pixel (x - wOrg) * vx / wx + vOrg, and that pixel is then
    // scaled by viewExt / frameExt. Multiplying the window extents by the frame and the viewport
    // extents by the target does both steps in one mapping.
    const long long wx = mapExt_[0], wy = mapExt_[1], vx = mapExt_[2], vy = mapExt_[3];
    auto origin = [](long long wOrg, long long vOrg, long long frameOrg, long long wExt, long long vExt) {
      // The logical point that lands on the frame's origin. With wOrg 0, vOrg 10, frameOrg 4, wExt
      // 2 and vExt 1 it is 0 - 6 * 2 = -12, and -12 / 2 + 10 is 4 again. The divisor vExt is not
      // zero because playRecord refuses zero extents and setMapMode sets none.
      return saturateInt(std::llround(double(wOrg) - double(vOrg - frameOrg) * double(wExt) / double(vExt)));
    };
    long long ex = wx * frameExt_.cx, ey = wy * frameExt_.cy, tx = vx * viewExt_.cx, ty = vy * viewExt_.cy;
    // Both extents of an axis shrink together while one is beyond 32 bits.
    auto fit = [](long long& a, long long& b) {
      // Halving both keeps their ratio but for rounding: 4000000000 and 1000 become 2000000000 and
      // 500.
      while (std::llabs(a) > INT32_MAX || std::llabs(b) > INT32_MAX) {
        a /= 2;
        b /= 2;
      }
      // Halving a small extent or an empty target can leave zero, which is no valid extent for a
      // mapping.
      if (a == 0) a = 1;
      if (b == 0) b = 1;
    };
    fit(ex, tx);
    fit(ey, ty);
    // These extents are taken as given because play has set MM_ANISOTROPIC; MM_ISOTROPIC would
    // adjust the viewport to equal scales.
    SetWindowOrgEx(hdc_, origin(mapOrg_[0], mapOrg_[2], frameOrg_.x, wx, vx),
                   origin(mapOrg_[1], mapOrg_[3], frameOrg_.y, wy, vy), nullptr);
    SetWindowExtEx(hdc_, static_cast<int>(ex), static_cast<int>(ey), nullptr);
    SetViewportOrgEx(hdc_, viewOrg_.x, viewOrg_.y, nullptr);
    SetViewportExtEx(hdc_, static_cast<int>(tx), static_cast<int>(ty), nullptr);
  }

  // The extents of a map mode of fixed units, from the header's device size
  // in pixels and millimetres (y grows upwards); MM_TEXT is one to one.
  bool setMapMode(int mode) {
    const Record header{bytes_.data(), static_cast<std::uint32_t>(bytes_.size())};
    const double mmX = header.i32(80), mmY = header.i32(84);
    const long long px = header.i32(72), py = header.i32(76);
    double perMm = 0;
    switch (mode) {
      case MM_TEXT:
        mapExt_ = {1, 1, 1, 1};
        return true;
      // The extents stay as they are, and the caller applies the mapping again with them.
      case MM_ISOTROPIC:
      case MM_ANISOTROPIC:
        return true;  // the extents come in their own records
      // perMm is the number of logical units in a millimetre: 0.1 mm units give 10, and the units
      // based on inches are divided by 25.4.
      case MM_LOMETRIC:
        perMm = 10;
        break;
      case MM_HIMETRIC:
        perMm = 100;
        break;
      case MM_LOENGLISH:
        perMm = 100 / 25.4;
        break;
      case MM_HIENGLISH:
        perMm = 1000 / 25.4;
        break;
      case MM_TWIPS:
        perMm = 1440 / 25.4;
        break;
      default:
        return false;
    }
    // Without a usable device size the mode fails and the earlier extents stay in force.
    if (mmX <= 0 || mmY <= 0 || px <= 0 || py <= 0) return false;
    // The whole device is the window and its pixels are the viewport. In MM_LOMETRIC a device 508
    // mm and 1920 pixels wide gets 5080 units over 1920 pixels. The negative height turns y
    // upwards.
    mapExt_ = {std::max(1LL, std::llround(mmX * perMm)), std::max(1LL, std::llround(mmY * perMm)), px, -py};
    return true;
  }

  // A device point of the recording to a device point of the target.
  POINT toTarget(POINT p) const {
    auto axis = [](LONG v, LONG from, LONG fromExt, LONG to, LONG toExt) {
      return saturateInt(to + std::round((double(v) - from) * toExt / fromExt));
    };
    return POINT{axis(p.x, frameOrg_.x, frameExt_.cx, viewOrg_.x, viewExt_.cx),
                 axis(p.y, frameOrg_.y, frameExt_.cy, viewOrg_.y, viewExt_.cy)};
  }

  HGDIOBJ& slot(std::uint32_t ih) {
    static HGDIOBJ none = nullptr;
    none = nullptr;
    return ih < handles_.size() ? handles_[ih] : none;
  }

  // The table owns its objects. The one being replaced is deleted here, and a null object just
  // empties the slot.
  void keep(std::uint32_t ih, HGDIOBJ object) {
    HGDIOBJ& s = slot(ih);
    if (s) DeleteObject(s);
    s = object;
  }

  std::vector<POINT> points(const Record& r, std::uint32_t off, std::uint32_t count) const {
    std::vector<POINT> out;
    // The count is checked against the record before the loop, so a false count yields an empty
    // list and no long allocation. The polygon-list case detects this by comparing the size with
    // the count it asked for.
    if (!r.hasArray(off, count, 8)) return out;
    for (std::uint32_t i = 0; i < count; ++i) out.push_back(r.point(off + i * 8));
    return out;
  }

  bool playClip(const Record& r) {
    const std::uint32_t cb = r.u32(8);
    // No region data means the default clip. For the target that is the clip the caller had, if
    // there was one, so the picture cannot draw outside it.
    if (cb == 0) return SelectClipRgn(hdc_, hadClip_ ? original_ : nullptr) != ERROR;
    const std::uint32_t count = r.u32(24);
    if (!r.hasArray(48, count, 16)) return false;
    // The region starts empty and the rectangles are joined to it. A count of zero leaves it
    // empty, and then nothing is drawn until the next clip record.
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    for (std::uint32_t i = 0; i < count; ++i) {
      const RECT q = r.rect(48 + i * 16);
      // Clip rectangles are recorded in device pixels, so they are scaled here and not by the
      // mapping.
      const POINT a = toTarget(POINT{q.left, q.top}), b = toTarget(POINT{q.right, q.bottom});
      HRGN piece = CreateRectRgn(a.x, a.y, b.x, b.y);
      CombineRgn(region, region, piece, RGN_OR);
      DeleteObject(piece);
    }
    if (hadClip_) CombineRgn(region, region, original_, RGN_AND);
    const bool ok = SelectClipRgn(hdc_, region) != ERROR;
    // SelectClipRgn works with a copy of the region, so this one is still ours to delete.
    DeleteObject(region);
    return ok;
  }

  // A record's DIB: its BITMAPINFO (copied so that it is aligned) and its
  // rows. The drawing calls trust a DIB's header, so the header, masks and
  // colour table must fit in the info's bytes and every row in the bits'.
  struct Dib {
    std::vector<std::uint32_t> words;
    const BITMAPINFO* info = nullptr;
    const std::uint8_t* bits = nullptr;
  };
  static Dib dibOf(const Record& r, std::uint32_t offInfo, std::uint32_t cbInfo, std::uint32_t offBits,
                   std::uint32_t cbBits) {
    Dib d;
    // Every failure returns a Dib with a null info, which is what the callers test before they
    // draw.
    if (cbInfo < sizeof(BITMAPINFOHEADER) || !r.has(offInfo, cbInfo) || !r.has(offBits, cbBits)) return d;
    // Rounded up to whole words: 41 bytes take 11 words, and the spare bytes are zero.
    d.words.resize((cbInfo + 3) / 4);
    std::memcpy(d.words.data(), r.p + offInfo, cbInfo);
    const auto* bmi = reinterpret_cast<const BITMAPINFO*>(d.words.data());
    const BITMAPINFOHEADER& h = bmi->bmiHeader;
    const long long bpp = h.biBitCount, width = h.biWidth;
    // A negative height marks rows stored top-down. It is widened before the sign changes because
    // the lowest 32-bit value has no positive counterpart.
    const long long rows = h.biHeight < 0 ? -static_cast<long long>(h.biHeight) : h.biHeight;
    // The limits also keep the sums below in range: a width under 2^23 at 32 bits gives a stride
    // of at most 2^25, and times the rows at most 2^48.
    if (h.biSize < sizeof(BITMAPINFOHEADER) || bpp < 1 || bpp > 32 || width <= 0 || width > 0x7FFFFF || rows == 0 ||
        rows > 0x7FFFFF)
      return d;
    // Zero colours used means a full table. At 8 bits that is 256 entries; a stated 16 gives 16,
    // and a larger number is cut to 256. Above 8 bits no table is counted.
    const long long colours = bpp <= 8 ? (h.biClrUsed ? std::min<long long>(h.biClrUsed, 1LL << bpp) : 1LL << bpp) : 0;
    const long long masks = h.biCompression == BI_BITFIELDS ? 3 * sizeof(DWORD) : 0;
    // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, and (120 + 31) / 32 * 4 gives
    // 16 bytes.
    const long long stride = (width * bpp + 31) / 32 * 4;
    // Run-length coded rows take the image size the header states.
    const bool coded = h.biCompression == BI_RLE8 || h.biCompression == BI_RLE4;
    const long long rowBytes = coded ? static_cast<long long>(h.biSizeImage) : stride * rows;
    // A 1-bit image with a 40-byte header needs 40 + 2 * 4 = 48 bytes of info. Anything shorter is
    // refused.
    if (h.biSize + masks + colours * static_cast<long long>(sizeof(RGBQUAD)) > cbInfo || rowBytes > cbBits) return d;
    // info points into the heap buffer of words, and moving the Dib out of this function keeps
    // that buffer. bits points into the record itself, so the metafile's bytes must outlive the
    // Dib.
    d.info = bmi;
    d.bits = r.p + offBits;
    return d;
  }

  bool playText(const Record& r) {
    const POINT ref = r.point(36);
    const std::uint32_t n = r.u32(44), offString = r.u32(48), options = r.u32(52), offDx = r.u32(72);
    // Both offsets count from the start of the record. The string takes 2 bytes for each unit and
    // the advances 4.
    if (!r.hasArray(offString, n, 2) || !r.hasArray(offDx, n, 4)) return false;
    // The string is copied because its offset in the record need not be aligned for WCHAR.
    std::vector<WCHAR> text(n);
    if (n) std::memcpy(text.data(), r.p + offString, n * 2);
    std::vector<INT> dx(n);
    for (std::uint32_t i = 0; i < n; ++i) dx[i] = r.i32(offDx + i * 4);
    const RECT rc = r.rect(56);
    // The rectangle has a meaning only with one of these options. The recorder writes options of
    // zero for text without a rectangle, and null is passed on then.
    const bool hasRect = options & (ETO_OPAQUE | ETO_CLIPPED);
    return ExtTextOutW(hdc_, ref.x, ref.y, options, hasRect ? &rc : nullptr, text.data(), n, dx.data());
  }

  // Returns false when a record could not be played, which play reports at the end. The fields
  // start at offset 8, after the type and the size.
  bool playRecord(std::uint32_t type, const Record& r) {
    switch (type) {
      case U_EMR_HEADER:
        return true;
      case U_EMR_SETTEXTCOLOR:
        return SetTextColor(hdc_, r.u32(8)) != CLR_INVALID;
      case U_EMR_SETBKCOLOR:
        return SetBkColor(hdc_, r.u32(8)) != CLR_INVALID;
      case U_EMR_SETBKMODE:
        return SetBkMode(hdc_, r.i32(8)) != 0;
      case U_EMR_SETROP2:
        return SetROP2(hdc_, r.i32(8)) != 0;
      case U_EMR_SETPOLYFILLMODE:
        return SetPolyFillMode(hdc_, r.i32(8)) != 0;
      case U_EMR_SETSTRETCHBLTMODE:
        return SetStretchBltMode(hdc_, r.i32(8)) != 0;
      case U_EMR_SETTEXTALIGN:
        // The result is the previous alignment, and zero is a valid one (left and top), so it is
        // not tested as a failure.
        SetTextAlign(hdc_, r.u32(8));
        return true;
      case U_EMR_SETMAPMODE:
        if (!setMapMode(r.i32(8))) return false;
        applyMapping();
        return true;
      case U_EMR_SETWINDOWEXTEX:
      case U_EMR_SETVIEWPORTEXTEX: {
        const POINT e = r.point(8);
        // A zero extent would make applyMapping divide by zero, so the record fails and the
        // earlier mapping stays.
        if (e.x == 0 || e.y == 0) return false;
        // mapExt_ and mapOrg_ hold the window pair at 0 and 1 and the viewport pair at 2 and 3.
        const size_t at = type == U_EMR_SETWINDOWEXTEX ? 0 : 2;
        mapExt_[at] = e.x;
        mapExt_[at + 1] = e.y;
        applyMapping();
        return true;
      }
      case U_EMR_SETWINDOWORGEX:
      case U_EMR_SETVIEWPORTORGEX: {
        const POINT o = r.point(8);
        const size_t at = type == U_EMR_SETWINDOWORGEX ? 0 : 2;
        mapOrg_[at] = o.x;
        mapOrg_[at + 1] = o.y;
        applyMapping();
        return true;
      }
      case U_EMR_SETBRUSHORGEX: {
        // The brush origin is in device pixels: it goes through the mapping.
        const POINT p = toTarget(r.point(8));
        return SetBrushOrgEx(hdc_, p.x, p.y, nullptr);
      }
      case U_EMR_EXTSELECTCLIPRGN:
        return playClip(r);
      case U_EMR_CREATEPEN:
        // The record holds the width as a point; its y at offset 20 has no use for a pen and is
        // passed over.
        keep(r.u32(8), CreatePen(r.i32(12), r.i32(16), r.u32(24)));
        return true;
      case U_EMR_CREATEBRUSHINDIRECT: {
        const LOGBRUSH lb{r.u32(12), r.u32(16), r.u32(20)};
        keep(r.u32(8), CreateBrushIndirect(&lb));
        return true;
      }
      case U_EMR_CREATEDIBPATTERNBRUSHPT: {
        const Dib dib = dibOf(r, r.u32(16), r.u32(20), r.u32(24), r.u32(28));
        if (!dib.info) return false;
        HBITMAP bm = CreateDIBitmap(nullptr, &dib.info->bmiHeader, CBM_INIT, dib.bits, dib.info, DIB_RGB_COLORS);
        keep(r.u32(8), CreatePatternBrush(bm));
        // The bitmap serves just to make the brush, which keeps its own copy of the pattern.
        DeleteObject(bm);
        return true;
      }
      case U_EMR_EXTCREATEFONTINDIRECTW: {
        if (!r.has(12, sizeof(LOGFONTW))) return false;
        LOGFONTW lf;
        std::memcpy(&lf, r.p + 12, sizeof(lf));
        // A face name in the record may fill all its units without a terminator.
        lf.lfFaceName[LF_FACESIZE - 1] = 0;
        keep(r.u32(8), CreateFontIndirectW(&lf));
        return true;
      }
      case U_EMR_SELECTOBJECT: {
        const std::uint32_t ih = r.u32(8);
        // The top bit marks a stock object and the rest is its number: 0x80000007 is stock object
        // 7, the black pen. Other values index the picture's own table, where an empty slot makes
        // the record fail.
        HGDIOBJ o = (ih & 0x80000000u) ? GetStockObject(static_cast<int>(ih & 0x7FFFFFFF)) : slot(ih);
        return o && SelectObject(hdc_, o);
      }
      case U_EMR_DELETEOBJECT:
        keep(r.u32(8), nullptr);
        return true;
      case U_EMR_MOVETOEX:
        return MoveToEx(hdc_, r.i32(8), r.i32(12), nullptr);
      case U_EMR_LINETO:
        return LineTo(hdc_, r.i32(8), r.i32(12));
      case U_EMR_POLYLINE:
      case U_EMR_POLYGON: {
        const std::vector<POINT> pts = points(r, 28, r.u32(24));
        const int n = static_cast<int>(pts.size());
        return type == U_EMR_POLYLINE ? Polyline(hdc_, pts.data(), n) : Polygon(hdc_, pts.data(), n);
      }
      case U_EMR_POLYPOLYGON:
      case U_EMR_POLYPOLYLINE: {
        const std::uint32_t figures = r.u32(24), total = r.u32(28);
        // This check also keeps 32 + figures * 4 below from wrapping.
        if (!r.hasArray(32, figures, 4)) return false;
        const std::vector<POINT> pts = points(r, 32 + figures * 4, total);
        std::vector<INT> counts(figures);
        std::vector<DWORD> dcounts(figures);
        std::uint64_t sum = 0;
        // A negative count turns into a DWORD of at least 2^31, more than the points any record
        // can hold, so the comparison below refuses it. The 64-bit sum cannot wrap. Both arrays
        // are filled because PolyPolygon takes INT counts and PolyPolyline takes DWORD ones.
        for (std::uint32_t i = 0; i < figures; ++i) sum += dcounts[i] = counts[i] = r.i32(32 + i * 4);
        if (pts.size() != total || sum != total) return false;
        return type == U_EMR_POLYPOLYGON ? PolyPolygon(hdc_, pts.data(), counts.data(), static_cast<int>(figures))
                                         : PolyPolyline(hdc_, pts.data(), dcounts.data(), figures);
      }
      case U_EMR_RECTANGLE:
      case U_EMR_ELLIPSE: {
        const RECT b = r.rect(8);
        return type == U_EMR_RECTANGLE ? Rectangle(hdc_, b.left, b.top, b.right, b.bottom)
                                       : Ellipse(hdc_, b.left, b.top, b.right, b.bottom);
      }
      case U_EMR_ROUNDRECT: {
        const RECT b = r.rect(8);
        return RoundRect(hdc_, b.left, b.top, b.right, b.bottom, r.i32(24), r.i32(28));
      }
      case U_EMR_SETPIXELV:
        return SetPixel(hdc_, r.i32(8), r.i32(12), r.u32(16)) != CLR_INVALID;
      case U_EMR_BITBLT: {
        // Not four edges: right and bottom hold the width and height here, as the calls below take
        // them.
        const RECT d{r.i32(24), r.i32(28), r.i32(32), r.i32(36)};
        const DWORD rop = r.u32(40);
        // No bitmap info means a blit without a source, the form addSourcelessBlt writes for fills
        // and inversions.
        if (r.u32(88) == 0) return PatBlt(hdc_, d.left, d.top, d.right, d.bottom, rop);
        const Dib dib = dibOf(r, r.u32(84), r.u32(88), r.u32(92), r.u32(96));
        if (!dib.info) return false;
        // A BITBLT record has one size for both sides, so the source is taken at the size of the
        // destination.
        return StretchDIBits(hdc_, d.left, d.top, d.right, d.bottom, r.i32(44), r.i32(48), d.right, d.bottom, dib.bits,
                             dib.info, r.u32(80), rop) != 0;
      }
      case U_EMR_STRETCHDIBITS: {
        const Dib dib = dibOf(r, r.u32(48), r.u32(52), r.u32(56), r.u32(60));
        if (!dib.info) return false;
        // The destination size stands at the end of this record, at 72 and 76, after the usage and
        // the raster operation.
        return StretchDIBits(hdc_, r.i32(24), r.i32(28), r.i32(72), r.i32(76), r.i32(32), r.i32(36), r.i32(40),
                             r.i32(44), dib.bits, dib.info, r.u32(64), r.u32(68)) != 0;
      }
      case U_EMR_EXTTEXTOUTW:
        return playText(r);
      case U_EMR_EXTESCAPE: {
        const std::uint32_t n = r.u32(12);
        // Escape takes the count as an int, so a larger one cannot be passed on.
        if (!r.has(16, n) || n > 0x7FFFFFFF) return false;
        // A DC that takes no device bytes passes them over.
        Escape(hdc_, static_cast<int>(r.u32(8)), static_cast<int>(n), reinterpret_cast<LPCSTR>(r.p + 16), nullptr);
        return true;
      }
      default:
        return true;  // records this layer never writes change nothing
    }
  }

  HDC hdc_;
  // Refers to the copy made in PlayEnhMetaFile, which lives until play returns.
  const std::vector<std::uint8_t>& bytes_;
  POINT frameOrg_{}, viewOrg_{};
  SIZE frameExt_{1, 1}, viewExt_{1, 1};
  // The picture's mapping: window x, y and viewport x, y origins; window
  // cx, cy and viewport cx, cy extents.
  std::array<long long, 4> mapOrg_{0, 0, 0, 0}, mapExt_{1, 1, 1, 1};
  // Objects created by the picture, indexed by the handle numbers in its records; null marks a
  // free slot.
  std::vector<HGDIOBJ> handles_;
  int saved_ = 0;
  HRGN original_ = nullptr;
  bool hadClip_ = false;
};

}  // namespace

W32API BOOL WINAPI PlayEnhMetaFile(HDC hdc, HENHMETAFILE h, const RECT* rect) {
  GdiLock lock(gdiMutex());
  auto dc = lookupDc(hdc);
  auto m = lookupAs<EnhMetaFileObject>(h);
  if (!dc || !m) return FALSE;
  if (!rect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::vector<std::uint8_t> bytes = m->bytes;  // the handle may go while its records play
  return Player(hdc, bytes, *rect).play();
}
