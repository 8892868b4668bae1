// Windows metafiles (WMF): a metafile DC records through the enhanced
// metafile recorder and its records become WMF records when it closes;
// playback replays WMF records, with or without a placeable header, through
// the layer's own calls. Coordinates are 16-bit: they are clamped.
#include <algorithm>
#include <cstring>
#include <map>
#include <set>

#include "metafile_record.h"

extern "C" {
#include <uemf.h>
}

using namespace zun::gdi;

namespace {

// A placeable header is 22 bytes put in front of the WMF header proper, which is 18 bytes or nine
// words. readWmf() takes the first off, so stored metafiles start at the second and their records
// at byte 18.
constexpr std::uint32_t kPlaceableKey = 0x9AC6CDD7u;
constexpr size_t kPlaceableSize = 22, kHeaderSize = 18;

// The functions the player handles. EmfToWmf writes part of them: kSaveDc, kRestoreDc,
// kIntersectClipRect, kMoveTo, kLineTo and kPolygon come from metafiles made elsewhere and are
// just played.
enum WmfFunction : std::uint16_t {
  kEof = 0x0000,
  kSaveDc = 0x001E,
  kSetBkMode = 0x0102,
  kSetMapMode = 0x0103,
  kSetRop2 = 0x0104,
  kSetPolyFillMode = 0x0106,
  kSetStretchBltMode = 0x0107,
  kRestoreDc = 0x0127,
  kSelectObject = 0x012D,
  kSetTextAlign = 0x012E,
  kDibCreatePatternBrush = 0x0142,
  kDeleteObject = 0x01F0,
  kSetBkColor = 0x0201,
  kSetTextColor = 0x0209,
  kSetWindowOrg = 0x020B,
  kSetWindowExt = 0x020C,
  kSetViewportOrg = 0x020D,
  kSetViewportExt = 0x020E,
  kLineTo = 0x0213,
  kMoveTo = 0x0214,
  kCreatePenIndirect = 0x02FA,
  kCreateFontIndirect = 0x02FB,
  kCreateBrushIndirect = 0x02FC,
  kPolygon = 0x0324,
  kPolyline = 0x0325,
  kIntersectClipRect = 0x0416,
  kEllipse = 0x0418,
  kRectangle = 0x041B,
  kSetPixel = 0x041F,
  kPolyPolygon = 0x0538,
  kRoundRect = 0x061C,
  kPatBlt = 0x061D,
  kExtTextOut = 0x0A32,
  kStretchDib = 0x0F43,
};

struct MetaFileObject : GdiObject {
  MetaFileObject() : GdiObject(OBJ_METAFILE) {}
  // Filled by readWmf() in newMetaFile(), so record sizes have been checked and the last record is
  // the end record. WmfPlayer::play() walks the bytes relying on that.
  std::vector<std::uint8_t> bytes;  // the WMF header and records
};

// Values are put together from single bytes, low byte first, so p needs no alignment; the 32-bit
// forms read the low word first.
std::uint16_t u16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }
std::int16_t i16(const std::uint8_t* p) { return static_cast<std::int16_t>(u16(p)); }
std::uint32_t u32(const std::uint8_t* p) { return u16(p) | std::uint32_t(u16(p + 2)) << 16; }
std::int32_t i32(const std::uint8_t* p) { return static_cast<std::int32_t>(u32(p)); }

// ---- writing -----------------------------------------------------------------------

class WmfWriter {
 public:
  // Record parameters are appended word by word, then end() closes it.
  void begin(std::uint16_t function) {
    // One record is open at a time and start_ is where it begins. The two zero words hold the
    // place of the record's size until end() knows it. Code that may write a record of its own, as
    // stockSlot() does, therefore has to run before the next begin().
    start_ = body_.size();
    word(0);
    word(0);
    word(function);
  }
  // Keeps the low 16 bits, low byte first: -2 becomes FE FF. Values that may lie outside 16 bits
  // go through coord() instead.
  void word(std::int32_t v) {
    body_.push_back(static_cast<std::uint8_t>(v & 0xFF));
    body_.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
  }
  // Clamping keeps a far coordinate on its own side: 40000 becomes 32767, where word() alone would
  // store a value that reads back as -25536.
  void coord(std::int32_t v) { word(std::clamp(v, -32768, 32767)); }
  void dword(std::uint32_t v) {
    word(static_cast<std::int32_t>(v & 0xFFFF));
    word(static_cast<std::int32_t>(v >> 16));
  }
  void bytes(const std::uint8_t* p, size_t n) {
    body_.insert(body_.end(), p, p + n);
    // Records are counted in 16-bit words, so an odd run of bytes gets a zero after it; readers
    // have to round the length up in the same way.
    if (n % 2) body_.push_back(0);
  }
  void end() {
    // The size is in words and counts the record's own three leading words: a kSelectObject record
    // with one parameter is 4 words. It is written low byte first over the four bytes begin()
    // left.
    const std::uint32_t words = static_cast<std::uint32_t>((body_.size() - start_) / 2);
    for (int k = 0; k < 4; ++k) body_[start_ + k] = static_cast<std::uint8_t>(words >> (8 * k));
    maxRecord_ = std::max(maxRecord_, words);
  }
  // Objects take the lowest free index, as WMF players expect.
  int allocate() {
    // Indices are not stored in the creation records; a player works them out by the same rule,
    // see WmfPlayer::keep(). With 0, 1 and 2 in use and 1 released, the next object gets 1.
    int slot = 0;
    while (used_.count(slot)) ++slot;
    used_.insert(slot);
    // The header states how many places a player needs, so this is the highest index used plus one
    // and does not shrink when objects are released.
    objects_ = std::max(objects_, slot + 1);
    return slot;
  }
  // Goes together with a kDeleteObject record for the same slot; one without the other would put
  // the writer's and the player's indices out of step.
  void release(int slot) { used_.erase(slot); }

  std::vector<std::uint8_t> finish() {
    // The end record goes through begin() and end() like the others. It is three words long, which
    // is also why maxRecord_ starts at 3.
    begin(kEof);
    end();
    std::vector<std::uint8_t> out;
    auto put16 = [&](std::uint32_t v) {
      out.push_back(static_cast<std::uint8_t>(v & 0xFF));
      out.push_back(static_cast<std::uint8_t>((v >> 8) & 0xFF));
    };
    // The whole length in words, header included: a metafile with no drawing is 9 + 3 = 12 words.
    const std::uint32_t words = static_cast<std::uint32_t>((kHeaderSize + body_.size()) / 2);
    put16(1);  // in memory
    put16(9);  // header words
    put16(0x0300);
    put16(words & 0xFFFF);
    put16(words >> 16);
    put16(static_cast<std::uint32_t>(objects_));
    put16(maxRecord_ & 0xFFFF);
    put16(maxRecord_ >> 16);
    // The ninth and last header word; body_ has to start right behind it, at byte 18.
    put16(0);
    out.insert(out.end(), body_.begin(), body_.end());
    return out;
  }

 private:
  std::vector<std::uint8_t> body_;
  size_t start_ = 0;
  std::uint32_t maxRecord_ = 3;
  std::set<int> used_;
  int objects_ = 0;
};

// Converts the records the enhanced metafile recorder writes, its mapping
// records included. Brush origins and clip regions have no WMF form here
// and are left out.
class EmfToWmf {
 public:
  // Holds a reference, so the bytes must outlive the converter.
  explicit EmfToWmf(const std::vector<std::uint8_t>& emf) : emf_(emf) {}

  std::vector<std::uint8_t> convert() {
    // Each round needs 8 bytes for type and size. A size below 8 would stop the walk from
    // advancing and one beyond the remaining bytes would read past the end; either ends the
    // conversion, and the records converted so far still make a finished metafile.
    for (size_t at = 0; at + 8 <= emf_.size();) {
      const std::uint8_t* r = emf_.data() + at;
      const std::uint32_t type = u32(r), size = u32(r + 4);
      if (size < 8 || size > emf_.size() - at || type == U_EMR_EOF) break;
      record(type, r, size);
      at += size;
    }
    return w_.finish();
  }

 private:
  void simple(std::uint16_t function, std::int32_t value) {
    w_.begin(function);
    w_.word(value);
    w_.end();
  }
  // A mapping record: its point or extent, y first as WMF has them.
  void pair(std::uint16_t function, std::int32_t x, std::int32_t y) {
    w_.begin(function);
    w_.coord(y);
    w_.coord(x);
    w_.end();
  }
  void colour(std::uint16_t function, std::uint32_t c) {
    w_.begin(function);
    w_.dword(c);
    w_.end();
  }
  // p points at a left, top, right, bottom rectangle of 32-bit values. They are written last one
  // first, which is why the player reads left from word 3 and bottom from word 0.
  void box(std::uint16_t function, const std::uint8_t* p) {
    w_.begin(function);
    w_.coord(i32(p + 12));
    w_.coord(i32(p + 8));
    w_.coord(i32(p + 4));
    w_.coord(i32(p));
    w_.end();
  }
  void dib(const std::uint8_t* r, std::uint32_t size, std::uint32_t offBmi, std::uint32_t cbBmi, std::uint32_t offBits,
           std::uint32_t cbBits) {
    // Each length is compared with what is left after its offset, so no sum can wrap. If a part
    // lies outside the record nothing is appended; the record keeps its parameters, and dibAt()
    // then finds no bitmap when it is played.
    if (offBmi > size || cbBmi > size - offBmi || offBits > size || cbBits > size - offBits) return;
    w_.bytes(r + offBmi, cbBmi);
    w_.bytes(r + offBits, cbBits);
  }

  int createPen(const LOGPEN& pen) {
    w_.begin(kCreatePenIndirect);
    w_.word(static_cast<std::int32_t>(pen.lopnStyle));
    w_.coord(pen.lopnWidth.x);
    // The width is a point in the record; its y is written as zero, which puts the colour at words
    // 3 and 4, where the player looks for it.
    w_.word(0);
    w_.dword(pen.lopnColor);
    w_.end();
    return w_.allocate();
  }
  int createBrush(const LOGBRUSH& brush) {
    w_.begin(kCreateBrushIndirect);
    w_.word(static_cast<std::int32_t>(brush.lbStyle));
    w_.dword(brush.lbColor);
    w_.word(static_cast<std::int32_t>(brush.lbHatch));
    w_.end();
    return w_.allocate();
  }
  int createFont(const LOGFONTA& lf) {
    w_.begin(kCreateFontIndirect);
    w_.coord(lf.lfHeight);
    w_.coord(lf.lfWidth);
    w_.coord(lf.lfEscapement);
    w_.coord(lf.lfOrientation);
    w_.coord(lf.lfWeight);
    const std::uint8_t flags[8] = {lf.lfItalic,       lf.lfUnderline,     lf.lfStrikeOut, lf.lfCharSet,
                                   lf.lfOutPrecision, lf.lfClipPrecision, lf.lfQuality,   lf.lfPitchAndFamily};
    w_.bytes(flags, 8);
    std::uint8_t face[32] = {};
    // At most 31 bytes are copied into the zeroed array, so the stored name keeps a terminating
    // zero even if lfFaceName fills its field.
    std::memcpy(face, lf.lfFaceName, std::min<size_t>(31, strnlen(lf.lfFaceName, LF_FACESIZE)));
    w_.bytes(face, 32);
    w_.end();
    return w_.allocate();
  }
  // A stock object has no WMF form: an object of its description stands
  // for it, made once.
  int stockSlot(std::uint32_t index) {
    // A slot of -1 is remembered too, so a stock object that cannot be described is not tried
    // again and its selection is left out.
    if (auto it = stock_.find(index); it != stock_.end()) return it->second;
    HGDIOBJ o = GetStockObject(static_cast<int>(index));
    int slot = -1;
    LOGPEN pen;
    LOGBRUSH brush;
    LOGFONTA font;
    // The creation record is written here, in the middle of handling a select record. The slots
    // are kept in stock_ and not in slots_, so a delete record does not release them and they stay
    // valid to the end of the metafile.
    switch (GetObjectType(o)) {
      case OBJ_PEN:
        if (GetObjectA(o, sizeof(pen), &pen)) slot = createPen(pen);
        break;
      case OBJ_BRUSH:
        if (GetObjectA(o, sizeof(brush), &brush)) slot = createBrush(brush);
        break;
      case OBJ_FONT:
        if (GetObjectA(o, sizeof(font), &font)) slot = createFont(font);
        break;
      default:
        break;
    }
    stock_[index] = slot;
    return slot;
  }
  void created(std::uint32_t handle, int slot) { slots_[handle] = slot; }

  void text(const std::uint8_t* r, std::uint32_t size) {
    const std::int32_t x = i32(r + 36), y = i32(r + 40);
    const std::uint32_t n = u32(r + 44), offString = u32(r + 48), options = u32(r + 52), offDx = u32(r + 72);
    // The string has two bytes a character and the advances four; dividing the room left, rather
    // than multiplying n, keeps a huge n from wrapping. A record whose parts do not fit is dropped
    // whole.
    if (offString > size || n > (size - offString) / 2 || offDx > size || n > (size - offDx) / 4) return;
    std::string bytes;
    std::vector<std::int32_t> dx;
    for (std::uint32_t i = 0; i < n; ++i) {
      // WMF text is counted in bytes with one advance for each, while the source has one for each
      // 16-bit unit. The first byte of a character takes the whole advance and the others get 0: a
      // two-byte character 16 wide gives 16, 0.
      const int m = appendCp932Unit(bytes, u16(r + offString + i * 2));
      dx.push_back(i32(r + offDx + i * 4));
      dx.resize(dx.size() + static_cast<size_t>(m - 1), 0);
    }
    w_.begin(kExtTextOut);
    w_.coord(y);
    w_.coord(x);
    w_.word(static_cast<std::int32_t>(bytes.size()));
    // The rectangle is written just when one of these two options is set. WmfPlayer::text() makes
    // the same test to find where the string starts, so both must change together.
    const bool hasRect = options & (ETO_OPAQUE | ETO_CLIPPED);
    w_.word(static_cast<std::int32_t>(options & (ETO_OPAQUE | ETO_CLIPPED)));
    if (hasRect)
      for (int k = 0; k < 4; ++k) w_.coord(i32(r + 56 + 4 * k));
    w_.bytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    for (std::int32_t d : dx) w_.coord(d);
    w_.end();
  }

  void record(std::uint32_t type, const std::uint8_t* r, std::uint32_t size) {
    switch (type) {
      case U_EMR_SETBKCOLOR:
        return colour(kSetBkColor, u32(r + 8));
      case U_EMR_SETTEXTCOLOR:
        return colour(kSetTextColor, u32(r + 8));
      case U_EMR_SETBKMODE:
        return simple(kSetBkMode, i32(r + 8));
      case U_EMR_SETROP2:
        return simple(kSetRop2, i32(r + 8));
      case U_EMR_SETPOLYFILLMODE:
        return simple(kSetPolyFillMode, i32(r + 8));
      case U_EMR_SETSTRETCHBLTMODE:
        return simple(kSetStretchBltMode, i32(r + 8));
      case U_EMR_SETTEXTALIGN:
        return simple(kSetTextAlign, i32(r + 8));
      case U_EMR_SETMAPMODE:
        return simple(kSetMapMode, i32(r + 8));
      case U_EMR_SETWINDOWEXTEX:
        return pair(kSetWindowExt, i32(r + 8), i32(r + 12));
      case U_EMR_SETWINDOWORGEX:
        return pair(kSetWindowOrg, i32(r + 8), i32(r + 12));
      case U_EMR_SETVIEWPORTEXTEX:
        return pair(kSetViewportExt, i32(r + 8), i32(r + 12));
      case U_EMR_SETVIEWPORTORGEX:
        return pair(kSetViewportOrg, i32(r + 8), i32(r + 12));
      case U_EMR_CREATEPEN: {
        const LOGPEN pen{u32(r + 12), POINT{i32(r + 16), 0}, u32(r + 24)};
        return created(u32(r + 8), createPen(pen));
      }
      case U_EMR_CREATEBRUSHINDIRECT: {
        const LOGBRUSH brush{u32(r + 12), u32(r + 16), u32(r + 20)};
        return created(u32(r + 8), createBrush(brush));
      }
      // Style and colour usage take two words, so the bitmap starts at parameter byte 4, the
      // offset the player gives dibAt().
      case U_EMR_CREATEDIBPATTERNBRUSHPT:
        w_.begin(kDibCreatePatternBrush);
        w_.word(BS_DIBPATTERNPT);
        w_.word(static_cast<std::int32_t>(u32(r + 12)));
        dib(r, size, u32(r + 16), u32(r + 20), u32(r + 24), u32(r + 28));
        w_.end();
        return created(u32(r + 8), w_.allocate());
      case U_EMR_EXTCREATEFONTINDIRECTW: {
        if (size < 12 + sizeof(LOGFONTW)) return;
        LOGFONTW wide;
        std::memcpy(&wide, r + 12, sizeof(wide));
        LOGFONTA lf{};
        // LOGFONTA and LOGFONTW have the same layout up to the face name, so the fields before it
        // are copied as a block and just the name is converted.
        std::memcpy(&lf, &wide, offsetof(LOGFONTA, lfFaceName));
        int n = 0;
        while (n < LF_FACESIZE && wide.lfFaceName[n]) ++n;
        // n leaves out the terminator, so the call does not write one. The zeroed lf and the byte
        // held back from the buffer size supply it.
        WideCharToMultiByte(932, 0, wide.lfFaceName, n, lf.lfFaceName, LF_FACESIZE - 1, nullptr, nullptr);
        return created(u32(r + 8), createFont(lf));
      }
      case U_EMR_SELECTOBJECT: {
        const std::uint32_t h = u32(r + 8);
        // The top bit marks a stock object and the other bits are its index: 0x80000005 asks for
        // stock object 5. Other handles are looked up among the objects created so far, and an
        // unknown one gives -1 and no record.
        const int slot = (h & 0x80000000u) ? stockSlot(h & 0x7FFFFFFFu) : slots_.count(h) ? slots_[h] : -1;
        if (slot >= 0) simple(kSelectObject, slot);
        return;
      }
      case U_EMR_DELETEOBJECT: {
        const auto it = slots_.find(u32(r + 8));
        if (it == slots_.end()) return;
        simple(kDeleteObject, it->second);
        // Freed after the delete record, so that the next creation takes this index just as the
        // player's keep() will. The handle is forgotten as well, since the recorder may use its
        // number again.
        w_.release(it->second);
        slots_.erase(it);
        return;
      }
      case U_EMR_POLYLINE: {
        const std::uint32_t count = u32(r + 24);
        if (count > (size - 28) / 8) return;
        w_.begin(kPolyline);
        // The count is a signed 16-bit word, so a longer line is cut: of 40000 points the first
        // 32767 are written. The loop uses the same limit, as count and points must agree.
        w_.word(static_cast<std::int32_t>(std::min<std::uint32_t>(count, 0x7FFF)));
        for (std::uint32_t i = 0; i < std::min<std::uint32_t>(count, 0x7FFF); ++i) {
          w_.coord(i32(r + 28 + i * 8));
          w_.coord(i32(r + 32 + i * 8));
        }
        return w_.end();
      }
      case U_EMR_POLYPOLYGON: {
        const std::uint32_t polys = u32(r + 24), total = u32(r + 28);
        // Both counts are limited before the sizes are added up, and a figure set too large for
        // 16-bit counts is left out whole, because cutting it would break the match between the
        // polygon counts and the points.
        if (polys > 0x7FFF || total > 0x7FFF || 32 + polys * 4 + total * 8ull > size) return;
        w_.begin(kPolyPolygon);
        w_.word(static_cast<std::int32_t>(polys));
        for (std::uint32_t i = 0; i < polys; ++i) w_.word(static_cast<std::int32_t>(u32(r + 32 + i * 4)));
        const std::uint8_t* pts = r + 32 + polys * 4;
        for (std::uint32_t i = 0; i < total; ++i) {
          w_.coord(i32(pts + i * 8));
          w_.coord(i32(pts + i * 8 + 4));
        }
        return w_.end();
      }
      case U_EMR_RECTANGLE:
        return box(kRectangle, r + 8);
      case U_EMR_ELLIPSE:
        return box(kEllipse, r + 8);
      case U_EMR_ROUNDRECT:
        // The corner's height and width come first and the box follows from bottom back to left,
        // so the player finds left, top, right, bottom at words 5 to 2 and the corner at words 1
        // and 0.
        w_.begin(kRoundRect);
        w_.coord(i32(r + 28));
        w_.coord(i32(r + 24));
        for (int k = 3; k >= 0; --k) w_.coord(i32(r + 8 + 4 * k));
        return w_.end();
      case U_EMR_SETPIXELV:
        w_.begin(kSetPixel);
        w_.dword(u32(r + 16));
        w_.coord(i32(r + 12));
        w_.coord(i32(r + 8));
        return w_.end();
      case U_EMR_BITBLT:
        w_.begin(kPatBlt);
        w_.dword(u32(r + 40));
        w_.coord(i32(r + 36));
        w_.coord(i32(r + 32));
        w_.coord(i32(r + 28));
        w_.coord(i32(r + 24));
        return w_.end();
      case U_EMR_STRETCHDIBITS:
        // The parameters fill 11 words, the bitmap thus starting at byte 22: the raster operation
        // at words 0 and 1, the usage at 2, the source size and origin at 3 to 6 and the
        // destination size and origin at 7 to 10, y before x in each pair.
        w_.begin(kStretchDib);
        w_.dword(u32(r + 68));
        w_.word(static_cast<std::int32_t>(u32(r + 64)));
        w_.coord(i32(r + 44));
        w_.coord(i32(r + 40));
        w_.coord(i32(r + 36));
        w_.coord(i32(r + 32));
        w_.coord(i32(r + 76));
        w_.coord(i32(r + 72));
        w_.coord(i32(r + 28));
        w_.coord(i32(r + 24));
        dib(r, size, u32(r + 48), u32(r + 52), u32(r + 56), u32(r + 60));
        return w_.end();
      case U_EMR_EXTTEXTOUTW:
        return text(r, size);
      default:
        return;
    }
  }

  const std::vector<std::uint8_t>& emf_;
  WmfWriter w_;
  std::map<std::uint32_t, int> slots_;
  std::map<std::uint32_t, int> stock_;
};

// ---- reading and playing ------------------------------------------------------

// WMF bytes without a placeable header, if their header and record sizes
// hold together and they end with an end record; a placeable header is
// checked (its checksum) and taken off.
bool readWmf(const std::uint8_t* p, size_t n, std::vector<std::uint8_t>& out) {
  if (n >= kPlaceableSize && u32(p) == kPlaceableKey) {
    std::uint16_t sum = 0;
    // The checksum is the exclusive or of the ten words before it, the key included.
    for (int k = 0; k < 10; ++k) sum ^= u16(p + 2 * k);
    if (sum != u16(p + 20)) return false;
    p += kPlaceableSize;
    n -= kPlaceableSize;
  }
  // Type 1 is a metafile in memory and type 2 one on disk; both are taken. The header must be nine
  // words, as the records are looked for at byte 18.
  if (n < kHeaderSize || (u16(p) != 1 && u16(p) != 2) || u16(p + 2) != 9) return false;
  for (size_t at = kHeaderSize; at + 6 <= n;) {
    // Doubled in 64 bits, since a size of 0x80000001 words would wrap to 2 in 32 bits. The least
    // size, 6 bytes, covers the size and function fields and makes the walk advance.
    const std::uint64_t size = std::uint64_t(u32(p + at)) * 2;
    if (size < 6 || size > n - at) return false;
    if (u16(p + at + 4) == kEof) {
      // Bytes behind the end record are dropped. out is written just here, so a failed check
      // leaves it as it was.
      out.assign(p, p + at + size);
      return true;
    }
    at += size;
  }
  return false;
}

// Used for converted recordings, files and bytes from the caller alike, so they all pass the same
// check. The callers hold the GDI lock around it.
HMETAFILE newMetaFile(std::vector<std::uint8_t> bytes) {
  auto m = std::make_shared<MetaFileObject>();
  if (!readWmf(bytes.data(), bytes.size(), m->bytes)) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  return static_cast<HMETAFILE>(insertObject(m));
}

class WmfPlayer {
 public:
  explicit WmfPlayer(HDC hdc) : hdc_(hdc) {}
  // Deletes what the records created and did not delete themselves.
  ~WmfPlayer() {
    for (HGDIOBJ o : objects_)
      if (o) DeleteObject(o);
  }
  WmfPlayer(const WmfPlayer&) = delete;
  WmfPlayer& operator=(const WmfPlayer&) = delete;

  void play(const std::vector<std::uint8_t>& bytes) {
    for (size_t at = kHeaderSize; at + 6 <= bytes.size();) {
      // Needs no check here: readWmf() has made sure that the size is at least 6 and stays inside
      // the bytes, so size - 6 cannot wrap.
      const size_t size = size_t(u32(bytes.data() + at)) * 2;
      const std::uint16_t function = u16(bytes.data() + at + 4);
      if (function == kEof) break;
      // p_ and n_ describe the parameters of the current record, without its size and function.
      // They point into bytes and change with each record, so the helpers below are meaningful
      // only inside record().
      p_ = bytes.data() + at + 6;
      n_ = size - 6;
      record(function);
      at += size;
    }
  }

 private:
  // Parameter word k of the record (0 when the record is too short).
  std::int16_t w(size_t k) const { return 2 * k + 2 <= n_ ? i16(p_ + 2 * k) : 0; }
  // The casts to unsigned 16 bits stop sign extension: a low word of 0x8000 would otherwise set
  // all the upper bits too.
  std::uint32_t dw(size_t k) const { return std::uint32_t(std::uint16_t(w(k))) | std::uint32_t(std::uint16_t(w(k + 1))) << 16; }

  void keep(HGDIOBJ o) {
    // The first empty place is taken before the list grows, the mirror of WmfWriter::allocate().
    // Records name objects by this position, so the order of creation and deletion matters.
    auto free = std::find(objects_.begin(), objects_.end(), nullptr);
    if (free == objects_.end()) free = objects_.insert(objects_.end(), nullptr);
    *free = o;
  }
  HGDIOBJ object(size_t slot) const { return slot < objects_.size() ? objects_[slot] : nullptr; }
  std::vector<POINT> points(size_t first, size_t count) const {
    std::vector<POINT> out;
    // Stops at the last point that lies whole in the record, so the result may be shorter than
    // count; callers either draw what there is or compare the sizes.
    for (size_t i = 0; i < count && 2 * (first + 2 * i + 2) <= n_; ++i) out.push_back(POINT{w(first + 2 * i), w(first + 2 * i + 1)});
    return out;
  }
  // A packed DIB from byte on, copied so that its header is aligned; its
  // rows follow the header, the bit-field masks and the colour table, if
  // they all fit in the record.
  struct Dib {
    std::vector<std::uint32_t> words;
    // info and bits point into words. Moving a Dib keeps the vector's buffer and so the pointers;
    // a copy would still point into the original. Both stay null if the bitmap is refused, which
    // callers test through bits.
    const BITMAPINFO* info = nullptr;
    const void* bits = nullptr;
  };
  Dib dibAt(size_t byte) const {
    Dib d;
    if (byte + sizeof(BITMAPINFOHEADER) > n_) return d;
    const size_t n = n_ - byte;
    d.words.resize((n + 3) / 4);
    std::memcpy(d.words.data(), p_ + byte, n);
    const auto* bmi = reinterpret_cast<const BITMAPINFO*>(d.words.data());
    const BITMAPINFOHEADER& h = bmi->bmiHeader;
    if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biSize > n) return d;
    const int bpp = h.biBitCount;
    // Without a stated count, a bitmap of up to 8 bits a pixel has a full table: 8 bits give 256
    // entries, 1024 bytes, so after a 40-byte header the rows start at 1064.
    const size_t colours = bpp <= 8 ? (h.biClrUsed ? h.biClrUsed : size_t(1) << bpp) : h.biClrUsed;
    // Top-down bitmaps have a negative height. It is widened before the sign is changed, as the
    // lowest 32-bit value has no positive counterpart.
    const size_t rows = static_cast<size_t>(h.biHeight < 0 ? -static_cast<long long>(h.biHeight) : h.biHeight);
    // Rows are padded to four bytes: 10 pixels of 24 bits are 240 bits, rounded up to 8 units of
    // 32 bits, 32 bytes.
    const size_t stride = ((static_cast<size_t>(std::max<LONG>(h.biWidth, 0)) * bpp + 31) / 32) * 4;
    const size_t masks = h.biCompression == BI_BITFIELDS ? 3 * sizeof(DWORD) : 0;
    const size_t offset = h.biSize + masks + colours * sizeof(RGBQUAD);
    // Run-length coded rows take the image size the header states.
    const bool coded = h.biCompression == BI_RLE8 || h.biCompression == BI_RLE4;
    if (colours > 256 || offset > n || (stride && rows > (n - offset) / stride) ||
        (coded && h.biSizeImage > n - offset))
      return d;
    d.info = bmi;
    d.bits = reinterpret_cast<const std::uint8_t*>(d.words.data()) + offset;
    return d;
  }

  void text() {
    // Read as unsigned, so a count above 32767 does not turn negative.
    const int y = w(0), x = w(1), count = static_cast<std::uint16_t>(w(2)), options = w(3);
    size_t at = 4;
    RECT rc{};
    const bool hasRect = options & (ETO_OPAQUE | ETO_CLIPPED);
    if (hasRect) {
      rc = RECT{w(4), w(5), w(6), w(7)};
      at = 8;
    }
    if (2 * at + count > n_) return;
    const char* text = reinterpret_cast<const char*>(p_ + 2 * at);
    // at counts words, the string bytes, padded to a whole word: 5 bytes from word 4 take three
    // words and the advances start at word 7.
    const size_t dxAt = at + (count + 1) / 2;
    std::vector<INT> dx;
    // The advances are optional. If they do not all fit in the record, none are used and
    // ExtTextOutA gets null, which spaces the text by the font's own widths.
    if (2 * (dxAt + count) <= n_)
      for (int i = 0; i < count; ++i) dx.push_back(w(dxAt + i));
    ExtTextOutA(hdc_, x, y, options, hasRect ? &rc : nullptr, text, count, dx.empty() ? nullptr : dx.data());
  }

  void record(std::uint16_t function) {
    switch (function) {
      case kSetBkColor:
        SetBkColor(hdc_, dw(0));
        break;
      case kSetTextColor:
        SetTextColor(hdc_, dw(0));
        break;
      case kSetBkMode:
        SetBkMode(hdc_, w(0));
        break;
      case kSetRop2:
        SetROP2(hdc_, w(0));
        break;
      case kSetPolyFillMode:
        SetPolyFillMode(hdc_, w(0));
        break;
      case kSetStretchBltMode:
        SetStretchBltMode(hdc_, w(0));
        break;
      case kSetTextAlign:
        SetTextAlign(hdc_, static_cast<std::uint16_t>(w(0)));
        break;
      case kSetMapMode:
        SetMapMode(hdc_, w(0));
        break;
      case kSetWindowOrg:
        SetWindowOrgEx(hdc_, w(1), w(0), nullptr);
        break;
      case kSetWindowExt:
        SetWindowExtEx(hdc_, w(1), w(0), nullptr);
        break;
      case kSetViewportOrg:
        SetViewportOrgEx(hdc_, w(1), w(0), nullptr);
        break;
      case kSetViewportExt:
        SetViewportExtEx(hdc_, w(1), w(0), nullptr);
        break;
      case kSaveDc:
        SaveDC(hdc_);
        break;
      case kRestoreDc:
        RestoreDC(hdc_, w(0));
        break;
      case kIntersectClipRect:
        // Rectangles are stored bottom, right, top, left, so the words are read backwards here and
        // for kRectangle and kEllipse.
        IntersectClipRect(hdc_, w(3), w(2), w(1), w(0));
        break;
      case kCreatePenIndirect:
        keep(CreatePen(w(0), w(1), dw(3)));
        break;
      case kCreateBrushIndirect: {
        const LOGBRUSH lb{static_cast<UINT>(w(0)), dw(1), static_cast<ULONG_PTR>(static_cast<std::uint16_t>(w(3)))};
        keep(CreateBrushIndirect(&lb));
        break;
      }
      case kDibCreatePatternBrush: {
        const Dib d = dibAt(4);
        HBITMAP bm = d.bits ? CreateDIBitmap(nullptr, &d.info->bmiHeader, CBM_INIT, d.bits, d.info, DIB_RGB_COLORS)
                            : nullptr;
        // A bitmap that cannot be used still yields an object, a black brush, so that its place is
        // taken and the indices of later objects do not shift. The pattern brush does not depend
        // on the bitmap after creation, so that is deleted at once.
        keep(bm ? CreatePatternBrush(bm) : CreateSolidBrush(0));
        if (bm) DeleteObject(bm);
        break;
      }
      case kCreateFontIndirect: {
        LOGFONTA lf{};
        lf.lfHeight = w(0);
        lf.lfWidth = w(1);
        lf.lfEscapement = w(2);
        lf.lfOrientation = w(3);
        lf.lfWeight = w(4);
        // The eight fields from lfItalic to lfPitchAndFamily are single bytes in a row and are
        // filled by one copy from byte 10. The name follows at byte 18 and may be shorter than the
        // field; lf is zeroed, so the rest stays empty.
        if (n_ >= 18) std::memcpy(&lf.lfItalic, p_ + 10, 8);
        if (n_ > 18) std::memcpy(lf.lfFaceName, p_ + 18, std::min<size_t>(n_ - 18, LF_FACESIZE - 1));
        lf.lfFaceName[LF_FACESIZE - 1] = '\0';
        keep(CreateFontIndirectA(&lf));
        break;
      }
      case kSelectObject:
        // An index outside the list or of a deleted object leaves the current selection alone.
        if (HGDIOBJ o = object(static_cast<std::uint16_t>(w(0)))) SelectObject(hdc_, o);
        break;
      case kDeleteObject: {
        const size_t slot = static_cast<std::uint16_t>(w(0));
        if (slot < objects_.size() && objects_[slot]) {
          DeleteObject(objects_[slot]);
          // Emptying the place makes it free for keep() and stops the destructor from deleting the
          // object a second time.
          objects_[slot] = nullptr;
        }
        break;
      }
      case kMoveTo:
        MoveToEx(hdc_, w(1), w(0), nullptr);
        break;
      case kLineTo:
        LineTo(hdc_, w(1), w(0));
        break;
      case kPolyline:
      case kPolygon: {
        const std::vector<POINT> pts = points(1, static_cast<std::uint16_t>(w(0)));
        if (function == kPolyline)
          Polyline(hdc_, pts.data(), static_cast<int>(pts.size()));
        else
          Polygon(hdc_, pts.data(), static_cast<int>(pts.size()));
        break;
      }
      case kPolyPolygon: {
        const size_t polys = static_cast<std::uint16_t>(w(0));
        std::vector<INT> counts;
        size_t total = 0;
        for (size_t i = 0; i < polys; ++i) {
          counts.push_back(static_cast<std::uint16_t>(w(1 + i)));
          total += static_cast<size_t>(counts.back());
        }
        const std::vector<POINT> pts = points(1 + polys, total);
        // PolyPolygon reads as many points as the counts add up to, so it is called only if the
        // record held them all; a short record draws nothing.
        if (pts.size() == total) PolyPolygon(hdc_, pts.data(), counts.data(), static_cast<int>(polys));
        break;
      }
      case kRectangle:
        Rectangle(hdc_, w(3), w(2), w(1), w(0));
        break;
      case kEllipse:
        Ellipse(hdc_, w(3), w(2), w(1), w(0));
        break;
      case kRoundRect:
        RoundRect(hdc_, w(5), w(4), w(3), w(2), w(1), w(0));
        break;
      case kSetPixel:
        SetPixel(hdc_, w(3), w(2), dw(0));
        break;
      case kPatBlt:
        PatBlt(hdc_, w(5), w(4), w(3), w(2), dw(0));
        break;
      case kStretchDib: {
        const Dib d = dibAt(22);
        if (d.bits)
          StretchDIBits(hdc_, w(10), w(9), w(8), w(7), w(6), w(5), w(4), w(3), d.bits, d.info,
                        static_cast<UINT>(w(2)), dw(0));
        break;
      }
      case kExtTextOut:
        text();
        break;
      default:
        break;  // records outside the subset change nothing
    }
  }

  HDC hdc_;
  const std::uint8_t* p_ = nullptr;
  size_t n_ = 0;
  std::vector<HGDIOBJ> objects_;
};

// The file each open metafile DC is to be written to, empty for one kept in memory.
// CreateMetaFileA adds the entry and CloseMetaFile removes it, both under the GDI lock.
std::map<HDC, std::string>& wmfPaths() {
  static std::map<HDC, std::string> paths;
  return paths;
}

}  // namespace

W32API HDC WINAPI CreateMetaFileA(LPCSTR file) {
  GdiLock lock(gdiMutex());
  // Recording goes to memory even when a file is named, because the enhanced records have to be
  // converted first; the file is written on closing.
  HDC hdc = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
  auto dc = lookupDc(hdc);
  if (!dc) return nullptr;
  // Marks the DC as a Windows metafile's, the type CloseMetaFile insists on.
  dc->type = OBJ_METADC;
  wmfPaths()[hdc] = file ? file : "";
  return hdc;
}

W32API HMETAFILE WINAPI CloseMetaFile(HDC hdc) {
  GdiLock lock(gdiMutex());
  auto dc = lookupDc(hdc);
  if (!dc || dc->type != OBJ_METADC) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // Undoes the type set on creation, so that CloseEnhMetaFile is handed the enhanced metafile DC
  // it was created as.
  dc->type = OBJ_ENHMETADC;
  // Taken out before the DC is closed, since the handle is the key and may be given to another DC
  // later.
  const std::string path = wmfPaths()[hdc];
  wmfPaths().erase(hdc);
  HENHMETAFILE emf = CloseEnhMetaFile(hdc);
  if (!emf) return nullptr;
  // The first call asks for the size and the second copies the bytes. They are the converter's
  // own, so the enhanced metafile can be deleted before the conversion.
  std::vector<std::uint8_t> emfBytes(GetEnhMetaFileBits(emf, 0, nullptr));
  GetEnhMetaFileBits(emf, static_cast<UINT>(emfBytes.size()), emfBytes.data());
  DeleteEnhMetaFile(emf);
  std::vector<std::uint8_t> wmf = EmfToWmf(emfBytes).convert();
  if (!path.empty()) {
    // The type is the header's first word, low byte first, so changing 1 to 2 touches one byte. If
    // the file cannot be written no metafile is returned, and the recording is gone.
    wmf[0] = 2;  // a metafile on disk
    if (!writeWholeFile(path, wmf)) return nullptr;
  }
  return newMetaFile(std::move(wmf));
}

W32API HMETAFILE WINAPI GetMetaFileA(LPCSTR name) {
  std::vector<std::uint8_t> bytes;
  // The file is read before the lock is taken, so slow reading does not hold up other drawing.
  if (!name || !readWholeFile(name, bytes, kMaxMetafileFile)) return nullptr;
  GdiLock lock(gdiMutex());
  return newMetaFile(std::move(bytes));
}

W32API HMETAFILE WINAPI SetMetaFileBitsEx(UINT size, const BYTE* data) {
  if (!data) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  GdiLock lock(gdiMutex());
  return newMetaFile(std::vector<std::uint8_t>(data, data + size));
}

W32API UINT WINAPI GetMetaFileBitsEx(HMETAFILE h, UINT size, LPVOID data) {
  GdiLock lock(gdiMutex());
  auto m = lookupAs<MetaFileObject>(h);
  // The bytes start at the WMF header, even if the metafile was set or loaded with a placeable
  // one.
  return m ? copyBytesOut(m->bytes, size, data) : 0;
}

W32API BOOL WINAPI PlayMetaFile(HDC hdc, HMETAFILE h) {
  GdiLock lock(gdiMutex());
  auto m = lookupAs<MetaFileObject>(h);
  if (!m || !lookupDc(hdc)) return FALSE;
  // The level is kept as a number, so RestoreDC goes back to it directly and also drops levels the
  // records saved and did not restore.
  const int saved = SaveDC(hdc);
  {
    // The inner block ends the player's life, and so deletes its leftover objects, before the DC
    // is restored.
    WmfPlayer player(hdc);
    player.play(m->bytes);
  }
  RestoreDC(hdc, saved);
  return TRUE;
}

W32API BOOL WINAPI DeleteMetaFile(HMETAFILE h) {
  GdiLock lock(gdiMutex());
  // Makes sure the handle is a Windows metafile's, so that handles of other GDI objects are not
  // removed through this call.
  if (!lookupAs<MetaFileObject>(h)) return FALSE;
  return removeObject(h);
}
