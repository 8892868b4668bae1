// The recorder of metafile DCs: each drawing call becomes EMF records built
// with libuemf, in the DC's logical units after the records of its mapping
// (bounds and clip regions in device pixels of the reference device, as the
// format has them), so that other programs read the file as it was drawn.
#include "metafile_record.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace zun::gdi {

namespace {

U_RECTL rectl(const RECT& r) { return U_RECTL{r.left, r.top, r.right, r.bottom}; }
U_POINTL pointl(POINT p) { return U_POINTL{p.x, p.y}; }
// Leaves out the top byte of the COLORREF, since the record's fourth byte is reserved and written
// as zero.
U_COLORREF colourOf(COLORREF c) { return U_COLORREF{GetRValue(c), GetGValue(c), GetBValue(c), 0}; }
U_LOGBRUSH logBrush(uint32_t style, COLORREF c, uint32_t hatch) {
  U_LOGBRUSH lb{};
  lb.lbStyle = style;
  lb.lbColor = colourOf(c);
  lb.lbHatch = hatch;
  return lb;
}

// The raw bytes of a value, used to tell whether an object is the one written last. Every byte
// counts, so a field left unset could make equal objects differ; logBrush and syncFont therefore
// start from cleared structs.
template <class T>
std::string keyOf(const T& value) {
  return std::string(reinterpret_cast<const char*>(&value), sizeof(value));
}

// Needs at least one point. The right and bottom edges are exclusive: (10,10) and (20,10) with a
// grow of 1 give 9, 9, 22, 12.
RECT boxOf(const std::vector<POINT>& pts, int grow) {
  RECT r{pts[0].x, pts[0].y, pts[0].x, pts[0].y};
  for (const POINT& p : pts) {
    r.left = std::min<LONG>(r.left, p.x);
    r.top = std::min<LONG>(r.top, p.y);
    r.right = std::max<LONG>(r.right, p.x);
    r.bottom = std::max<LONG>(r.bottom, p.y);
  }
  return RECT{r.left - grow, r.top - grow, r.right + grow + 1, r.bottom + grow + 1};
}

// A 32-bit bottom-up DIB of 0x00RRGGBB pixels, as StretchDIBits reads it.
struct Dib {
  U_BITMAPINFOHEADER header{};
  std::vector<std::uint8_t> bits;
};
// The pixels come top row first and are stored bottom row first, so with a height of 3 row 0 goes
// to row 2. Rows of 32-bit pixels need no padding. The caller must supply w * h values.
Dib dibOf(int w, int h, const std::uint32_t* pixels) {
  Dib d;
  d.header = bitmapinfoheader_set(w, h, 1, 32, U_BI_RGB, static_cast<uint32_t>(w) * h * 4, 0, 0, 0, 0);
  d.bits.resize(static_cast<size_t>(w) * h * 4);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const std::uint32_t v = pixels[static_cast<size_t>(y) * w + x] & 0xFFFFFF;
      std::memcpy(&d.bits[(static_cast<size_t>(h - 1 - y) * w + x) * 4], &v, 4);
    }
  return d;
}

// The layer hands the recorder device pixels; records carry them back in
// the DC's logical units. A logical unit finer than a pixel gives the same
// pixels again when played; a coarser one the logical point they came from.
POINT logicalPoint(const DcState& s, POINT p) { return toLogical(s, p); }
// Converts the two corners on their own, so a mirrored mapping can give a left edge greater than
// the right one, and then negative sizes in the blit records.
RECT logicalRect(const DcState& s, const RECT& r) {
  const POINT a = toLogical(s, POINT{r.left, r.top}), b = toLogical(s, POINT{r.right, r.bottom});
  return RECT{a.x, a.y, b.x, b.y};
}
U_RECTL logicalRectl(const DcState& s, const RECT& r) { return rectl(logicalRect(s, r)); }

// Pen widths: a pen of one device pixel stays the cosmetic pen of width 0.
int logicalPenWidth(const DcState& s, int device) { return device <= 1 ? 0 : std::max<int>(1, logicalX(s, device)); }

}  // namespace

EmfRecorder::EmfRecorder(const ReferenceDevice& ref, std::optional<RECT> frame, std::u16string description)
    : ref_(ref), frame_(frame), description_(std::move(description)) {
  // libuemf hands out the handle numbers of the records from this table, which starts with 32
  // entries and grows by 32. Its peak gives the handle count of the header in finish.
  emf_htable_create(32, 32, &handles_);
}

EmfRecorder::~EmfRecorder() { emf_htable_free(&handles_); }

// Answers for the reference device, so that a program measuring this DC sees the device the header
// describes. Other indexes give nullopt, leaving the answer to the caller.
std::optional<int> EmfRecorder::deviceCaps(int index) const {
  switch (index) {
    case TECHNOLOGY:
      return ref_.technology;
    case HORZRES:
      return ref_.horzRes;
    case VERTRES:
      return ref_.vertRes;
    case HORZSIZE:
      return ref_.horzSize;
    case VERTSIZE:
      return ref_.vertSize;
    case LOGPIXELSX:
      return ref_.dpiX;
    case LOGPIXELSY:
      return ref_.dpiY;
    default:
      return std::nullopt;
  }
}

// Takes ownership of a record from malloc and frees it once copied, so callers must not use it
// afterwards. Null, which a builder returns on failure, adds nothing and is not counted. The count
// must match the records held, as finish writes it into the header.
void EmfRecorder::add(char* record) {
  if (!record) return;
  U_EMR emr;
  std::memcpy(&emr, record, sizeof(emr));
  records_.insert(records_.end(), record, record + emr.nSize);
  ++count_;
  std::free(record);
}

void EmfRecorder::escape(int number, const BYTE* data, size_t size) {
  // Records must be a multiple of 4 bytes long. Five data bytes are padded to 8, giving a record
  // of 24, while the count field keeps the true 5 so that playback passes on just those.
  const std::uint32_t padded = static_cast<std::uint32_t>((size + 3) / 4 * 4);
  const std::uint32_t words[4] = {U_EMR_EXTESCAPE, 16 + padded, static_cast<std::uint32_t>(number),
                                  static_cast<std::uint32_t>(size)};
  const size_t at = records_.size();
  // The new bytes start as zero, so the padding is zero too.
  records_.resize(at + 16 + padded, 0);
  std::memcpy(records_.data() + at, words, sizeof words);
  if (size) std::memcpy(records_.data() + at + 16, data, size);
  ++count_;
}

void EmfRecorder::grow(const RECT& r) {
  // An empty rectangle covers no pixel and must not stretch the bounds towards its position. The
  // edges are half-open here; finish turns them into inclusive ones.
  if (r.right <= r.left || r.bottom <= r.top) return;
  if (!bounds_) {
    bounds_ = r;
    return;
  }
  bounds_->left = std::min(bounds_->left, r.left);
  bounds_->top = std::min(bounds_->top, r.top);
  bounds_->right = std::max(bounds_->right, r.right);
  bounds_->bottom = std::max(bounds_->bottom, r.bottom);
}

// Creates an object into a slot, selects it, and deletes the one it replaces.
void EmfRecorder::replace(std::uint32_t& slot, char* create, std::uint32_t handle) {
  add(create);
  // The new object is selected before the old one is deleted, so the player is not asked to delete
  // an object still in use.
  add(selectobject_set(handle, handles_));
  // Zero means that nothing was created for this slot yet, since handle 0 stands for the metafile
  // itself. Deleting also releases the number in the table, so it can be given out again.
  if (slot) add(deleteobject_set(&slot, handles_));
  slot = handle;
}

// The DC's mapping as an anisotropic one (the effective extents of any map
// mode), written when it differs from the last one written; a DC that never
// left the default mapping writes none.
void EmfRecorder::syncMapping(const DcState& s) {
  const std::array<LONG, 8> m{s.windowOrg.x,   s.windowOrg.y,   s.windowExt.cx,   s.windowExt.cy,
                              s.viewportOrg.x, s.viewportOrg.y, s.viewportExt.cx, s.viewportExt.cy};
  const std::array<LONG, 8> identity{0, 0, 1, 1, 0, 0, 1, 1};
  // The first comparison is with the identity, later ones with the mapping last written. A DC that
  // leaves the default mapping and comes back to it therefore gets a second set of records.
  if (mapping_ ? *mapping_ == m : m == identity) return;
  // Written once, ahead of the extents, because extents take effect only in a mode that lets them
  // be set.
  if (!mapping_) add(U_EMRSETMAPMODE_set(U_MM_ANISOTROPIC));
  add(U_EMRSETWINDOWEXTEX_set(U_SIZEL{m[2], m[3]}));
  add(U_EMRSETWINDOWORGEX_set(U_POINTL{m[0], m[1]}));
  add(U_EMRSETVIEWPORTEXTEX_set(U_SIZEL{m[6], m[7]}));
  add(U_EMRSETVIEWPORTORGEX_set(U_POINTL{m[4], m[5]}));
  mapping_ = m;
}

// Writes the state that differs from what the file already holds. Each drawing method calls it
// before adding its own record, since a player applies records in order and would otherwise draw
// with the earlier state.
void EmfRecorder::syncAttributes(const DcState& s) {
  syncMapping(s);
  if (textColor_ != s.textColor) add(U_EMRSETTEXTCOLOR_set(colourOf(s.textColor)));
  if (bkColor_ != s.bkColor) add(U_EMRSETBKCOLOR_set(colourOf(s.bkColor)));
  if (bkMode_ != s.bkMode) add(U_EMRSETBKMODE_set(static_cast<uint32_t>(s.bkMode)));
  if (rop2_ != s.rop2) add(U_EMRSETROP2_set(static_cast<uint32_t>(s.rop2)));
  if (fillMode_ != s.polyFillMode) add(U_EMRSETPOLYFILLMODE_set(static_cast<uint32_t>(s.polyFillMode)));
  if (stretchMode_ != s.stretchMode) add(U_EMRSETSTRETCHBLTMODE_set(static_cast<uint32_t>(s.stretchMode)));
  // No origin is known before the first call, so that one writes it even when it is zero.
  if (!brushOrg_ || brushOrg_->x != s.brushOrg.x || brushOrg_->y != s.brushOrg.y)
    add(U_EMRSETBRUSHORGEX_set(pointl(s.brushOrg)));
  textColor_ = s.textColor;
  bkColor_ = s.bkColor;
  bkMode_ = s.bkMode;
  rop2_ = s.rop2;
  fillMode_ = s.polyFillMode;
  stretchMode_ = s.stretchMode;
  brushOrg_ = s.brushOrg;
  // The clip goes down in device pixels, so it does not depend on the mapping records written
  // above.
  syncClip(s);
}

// Pens go down at their device width; a pen that draws nothing is a null pen.
void EmfRecorder::syncPen(const DcState& s) {
  U_LOGPEN pen{U_PS_NULL, {0, 0}, colourOf(0)};
  if (drawsLines(s.pen.get())) {
    const int width = logicalPenWidth(s, penDeviceWidth(s));
    pen = U_LOGPEN{static_cast<uint32_t>(s.pen->dash()), {width, 0}, colourOf(s.pen->color)};
  }
  // The comparison is between the finished pens, so a new pen object with the same style, width
  // and colour writes nothing. The width is in logical units, so a change of mapping can call for
  // a new record with the same pen.
  const std::string key = keyOf(pen);
  if (pen_ && key == penKey_) return;
  uint32_t handle = 0;
  char* create = createpen_set(&handle, handles_, pen);
  replace(pen_, create, handle);
  penKey_ = key;
}

void EmfRecorder::syncBrush(const DcState& s, const BrushObject* brush) {
  // The null brush is the start value and remains for no brush at all or for BS_NULL, so that
  // figures are left unfilled.
  U_LOGBRUSH lb = logBrush(U_BS_NULL, 0, 0);
  if (brush && brush->style == BS_HATCHED)
    lb = logBrush(U_BS_HATCHED, brush->color, static_cast<uint32_t>(brush->hatch));
  else if (brush && brush->style != BS_NULL && !brush->pattern)
    lb = logBrush(U_BS_SOLID, brush->color, 0);
  if (brush && brush->pattern) {
    // A pattern brush goes down as its 8x8 cells in colour.
    const RealBrush real = realizeColourBrush(s, brush);
    std::uint32_t cells[64];
    for (int i = 0; i < 64; ++i) cells[i] = real.value[i];
    // The key holds the realised cells and not the brush object, so the same brush is written
    // again when the DC's state gives it other cells. The prefix keeps it apart from the keys of
    // plain brushes.
    const std::string key = "pattern" + std::string(reinterpret_cast<const char*>(cells), sizeof(cells));
    if (brush_ && key == brushKey_) return;
    Dib dib = dibOf(8, 8, cells);
    U_BITMAPINFO bmi{};
    bmi.bmiHeader = dib.header;
    uint32_t handle = 0;
    // The builder below takes a finished handle, unlike createpen_set and createbrushindirect_set,
    // so the number is taken from the table here.
    emf_htable_insert(&handle, handles_);
    char* create =
        U_EMRCREATEDIBPATTERNBRUSHPT_set(handle, U_DIB_RGB_COLORS, &bmi, static_cast<uint32_t>(dib.bits.size()),
                                         reinterpret_cast<char*>(dib.bits.data()));
    replace(brush_, create, handle);
    brushKey_ = key;
    return;
  }
  const std::string key = keyOf(lb);
  if (brush_ && key == brushKey_) return;
  uint32_t handle = 0;
  char* create = createbrushindirect_set(&handle, handles_, lb);
  replace(brush_, create, handle);
  brushKey_ = key;
}

// The font at its device size, named by its face in UTF-16.
void EmfRecorder::syncFont(const DcState& s, const RealFont& font) {
  const LOGFONTA lf = s.font ? s.font->logfont : LOGFONTA{};
  U_LOGFONT_PANOSE elf{};
  U_LOGFONT& f = elf.elfLogFont;
  // A negative height asks for the em height and not the cell height. It is at least 1 because a
  // height of 0 would mean a default size.
  f.lfHeight = -std::max<int32_t>(1, logicalY(s, font.em));
  // Zero lets the player choose the width that goes with the height.
  f.lfWidth = lf.lfWidth > 0 ? std::abs(lf.lfWidth) : 0;
  f.lfEscapement = lf.lfEscapement;
  f.lfOrientation = lf.lfOrientation;
  f.lfWeight = lf.lfWeight;
  f.lfItalic = lf.lfItalic;
  f.lfUnderline = lf.lfUnderline;
  f.lfStrikeOut = lf.lfStrikeOut;
  f.lfCharSet = lf.lfCharSet;
  f.lfOutPrecision = lf.lfOutPrecision;
  f.lfClipPrecision = lf.lfClipPrecision;
  f.lfQuality = lf.lfQuality;
  f.lfPitchAndFamily = lf.lfPitchAndFamily;
  WCHAR face[LF_FACESIZE] = {};
  // strnlen stops at the array's end, as a full name has no terminator. One unit fewer is offered
  // for the result, so that the last one stays zero.
  MultiByteToWideChar(932, 0, lf.lfFaceName, static_cast<int>(strnlen(lf.lfFaceName, LF_FACESIZE)), face,
                      LF_FACESIZE - 1);
  std::memcpy(f.lfFaceName, face, sizeof(f.lfFaceName));
  const std::string key = keyOf(elf);
  if (font_ && key == fontKey_) return;
  uint32_t handle = 0;
  // The library copies the font into the record, so the local struct may go.
  char* create = extcreatefontindirectw_set(&handle, handles_, nullptr, reinterpret_cast<const char*>(&elf));
  replace(font_, create, handle);
  fontKey_ = key;
}

void EmfRecorder::syncClip(const DcState& s) {
  // No value means that nothing is clipped; a value with no rectangles is a region that clips
  // everything. The two must not be mixed up in the comparison or in the records.
  std::optional<std::vector<RECT>> clip;
  if (s.clip) clip = s.clip->rects;
  auto same = [](const std::optional<std::vector<RECT>>& a, const std::optional<std::vector<RECT>>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a ||
           (a->size() == b->size() && (a->empty() || std::memcmp(a->data(), b->data(), a->size() * sizeof(RECT)) == 0));
  };
  // clipKnown_ tells a clip not yet written from one written as having no region, so the first
  // call writes a record in either case.
  if (clipKnown_ && same(clip, clip_)) return;
  if (!clip) {
    // A copy without a region puts the default clip back.
    U_EMREXTSELECTCLIPRGN rec{};
    rec.emr.iType = U_EMR_EXTSELECTCLIPRGN;
    // The record ends where the region data would begin, and playClip takes a data size of zero as
    // the default clip.
    rec.emr.nSize = offsetof(U_EMREXTSELECTCLIPRGN, RgnData);
    rec.cbRgnData = 0;
    rec.iMode = U_RGN_COPY;
    // Allocated with malloc because add releases its records with free.
    char* bytes = static_cast<char*>(std::malloc(rec.emr.nSize));
    std::memcpy(bytes, &rec, rec.emr.nSize);
    add(bytes);
  } else {
    std::vector<U_RECTL> rects;
    RECT box{0, 0, 0, 0};
    // An empty region has no box to work out, and the zero rectangle goes into the header.
    if (!clip->empty()) box = Region{*clip}.box();
    for (const RECT& r : *clip) rects.push_back(rectl(r));
    U_RGNDATAHEADER header = rgndataheader_set(static_cast<U_NUM_RECTL>(rects.size()), rectl(box));
    U_RGNDATA* data = rgndata_set(header, rects.data());
    add(U_EMREXTSELECTCLIPRGN_set(U_RGN_COPY, data));
    // The region data has been copied into the record, so this buffer is freed here.
    std::free(data);
  }
  clip_ = clip;
  clipKnown_ = true;
}

bool EmfRecorder::polyline(const DcState& s, const std::vector<POINT>& pts) {
  syncAttributes(s);
  syncPen(s);
  std::vector<U_POINTL> p;
  for (const POINT& q : pts) p.push_back(pointl(logicalPoint(s, q)));
  // The record's bounds are in device pixels, taken from the points as they came, while the points
  // written are logical. The pen width widens the box so that thick lines lie inside it.
  const RECT box = boxOf(pts, penDeviceWidth(s));
  add(U_EMRPOLYLINE_set(rectl(box), static_cast<uint32_t>(p.size()), p.data()));
  grow(box);
  return true;
}

// Flattens the figures into one list of points and a list of counts: a triangle and a square give
// counts 3 and 4 and 7 points. On playback the counts must add up to the number of points.
bool EmfRecorder::polyPolygon(const DcState& s, const std::vector<std::vector<POINT>>& figures) {
  syncAttributes(s);
  syncPen(s);
  syncBrush(s, s.brush.get());
  std::vector<U_POINTL> p;
  std::vector<uint32_t> counts;
  std::vector<POINT> all;
  for (const auto& f : figures) {
    counts.push_back(static_cast<uint32_t>(f.size()));
    for (const POINT& q : f) {
      p.push_back(pointl(logicalPoint(s, q)));
      // The device points are kept beside the logical ones because the bounds need pixels.
      all.push_back(q);
    }
  }
  const RECT box = boxOf(all, penDeviceWidth(s));
  add(U_EMRPOLYPOLYGON_set(rectl(box), static_cast<uint32_t>(counts.size()), counts.data(),
                           static_cast<uint32_t>(p.size()), p.data()));
  grow(box);
  return true;
}

bool EmfRecorder::shape(const DcState& s, ShapeKind kind, const RECT& box, SIZE corner) {
  syncAttributes(s);
  syncPen(s);
  syncBrush(s, s.brush.get());
  switch (kind) {
    case ShapeKind::Rectangle:
      add(U_EMRRECTANGLE_set(logicalRectl(s, box)));
      break;
    case ShapeKind::Ellipse:
      add(U_EMRELLIPSE_set(logicalRectl(s, box)));
      break;
    case ShapeKind::RoundRect:
      // The corner is a size, so it is converted as lengths and not as a point that the origins
      // would shift.
      add(U_EMRROUNDRECT_set(logicalRectl(s, box), U_SIZEL{logicalX(s, corner.cx), logicalY(s, corner.cy)}));
      break;
  }
  const int w = penDeviceWidth(s);
  // The box already has exclusive edges, so the pen width is all that is added: 10 to 20 with a
  // width of 1 becomes 9 to 21.
  grow(RECT{box.left - w, box.top - w, box.right + w, box.bottom + w});
  return true;
}

void EmfRecorder::addSourcelessBlt(const DcState& s, const RECT& r, DWORD rop) {
  const RECT l = logicalRect(s, r);
  const U_POINTL size{l.right - l.left, l.bottom - l.top};
  // With no bitmap the record's info size is zero, which makes playRecord use PatBlt. The bounds
  // are device pixels and the destination logical units.
  add(U_EMRBITBLT_set(rectl(r), pointl(POINT{l.left, l.top}), size, U_POINTL{0, 0}, xform_set(1, 0, 0, 1, 0, 0),
                      colourOf(0), U_DIB_RGB_COLORS, rop, nullptr, 0, nullptr));
}

// A brush fill is a pattern copy with that brush, the DC's own brush put back
// before the next figure needs it.
bool EmfRecorder::fillRect(const DcState& s, const RECT& r, const BrushObject* brush) {
  syncAttributes(s);
  // The brush becomes the one last written, so the next syncBrush sees another key and selects the
  // DC's own brush again.
  syncBrush(s, brush);
  addSourcelessBlt(s, r, PATCOPY);
  grow(r);
  return true;
}

bool EmfRecorder::invertRect(const DcState& s, const RECT& r) {
  syncAttributes(s);
  // DSTINVERT works on the destination alone, so no brush is synchronised first.
  addSourcelessBlt(s, r, DSTINVERT);
  grow(r);
  return true;
}

bool EmfRecorder::blit(const DcState& s, const BlitImage& image) {
  syncAttributes(s);
  // The raster operation may combine the brush with the image, so the brush has to be current even
  // for a blit with a source.
  syncBrush(s, s.brush.get());
  const RECT& d = image.dst;
  if (!image.hasSource) {
    addSourcelessBlt(s, d, image.rop);
  } else {
    const RECT l = logicalRect(s, d);
    const U_POINTL dest{l.left, l.top}, size{l.right - l.left, l.bottom - l.top};
    Dib dib = dibOf(image.width, image.height, image.pixels.data());
    U_BITMAPINFO bmi{};
    bmi.bmiHeader = dib.header;
    // The whole image is the source, in pixels, and is stretched to the destination's logical
    // size. The player does any scaling.
    add(U_EMRSTRETCHDIBITS_set(rectl(d), dest, size, U_POINTL{0, 0}, U_POINTL{image.width, image.height},
                               U_DIB_RGB_COLORS, image.rop, &bmi, static_cast<uint32_t>(dib.bits.size()),
                               reinterpret_cast<char*>(dib.bits.data())));
  }
  grow(d);
  return true;
}

// Text goes down laid out: at its pen start on the baseline, left-aligned,
// with the advance of every character.
bool EmfRecorder::text(const DcState& s, const TextRun& run) {
  syncAttributes(s);
  syncFont(s, *run.font);
  // One record is enough for the whole file: every run is written from its baseline start,
  // whatever alignment the DC has.
  if (!textAlignSet_) add(U_EMRSETTEXTALIGN_set(TA_BASELINE | TA_LEFT));
  textAlignSet_ = true;
  std::u16string wide;
  std::vector<uint32_t> dx;
  // Advances in logical units from the pen positions, so that rounding does
  // not add up along the run.
  long long pen = 0;
  LONG logicalPen = 0;
  for (size_t i = 0; i < run.chars.size(); ++i) {
    const char32_t c = run.chars[i];
    pen += run.advances[i];
    // The running position is rounded, not the single advance. With a window of 1 over a viewport
    // of 2, advances of 5, 5, 5 end at 2.5, 5 and 7.5, rounded to 3, 5 and 8. The steps are 3, 2,
    // 3, while rounding each advance would give 9 in all.
    const LONG next = static_cast<LONG>(std::lround(double(pen) * s.windowExt.cx / s.viewportExt.cx));
    // A mirrored mapping makes the steps negative, and the record holds unsigned advances.
    const auto advance = static_cast<uint32_t>(std::abs(next - logicalPen));
    logicalPen = next;
    // Beyond 16 bits a character takes two units: 0x1F600 gives 0xF600 after the subtraction, and
    // so 0xD83D and 0xDE00. The second unit gets an advance of zero, which keeps dx as long as the
    // string.
    if (c >= 0x10000) {
      wide += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
      wide += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
      dx.push_back(advance);
      dx.push_back(0);
    } else {
      wide += static_cast<char16_t>(c);
      dx.push_back(advance);
    }
  }
  // The bounds of the cell, turned with the run.
  const int total = run.total();
  // Starts inside out, so that the first corner sets all four edges. All four corners are needed
  // because the box of a turned run may touch any of them. Rounding goes outwards to take in
  // partly covered pixels.
  RECT cell{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
  for (const auto& [u, v] : {std::pair<double, double>{0, run.font->ascent},
                             {total, run.font->ascent},
                             {0, -run.font->descent},
                             {total, -run.font->descent}}) {
    double x = 0, y = 0;
    run.frame.toDevice(u, v, x, y);
    cell.left = std::min<LONG>(cell.left, static_cast<LONG>(std::floor(x)));
    cell.top = std::min<LONG>(cell.top, static_cast<LONG>(std::floor(y)));
    cell.right = std::max<LONG>(cell.right, static_cast<LONG>(std::ceil(x)));
    cell.bottom = std::max<LONG>(cell.bottom, static_cast<LONG>(std::ceil(y)));
  }
  const RECT r = run.rect.value_or(RECT{0, 0, 0, 0});
  const POINT origin{static_cast<LONG>(std::lround(run.frame.ox)), static_cast<LONG>(std::lround(run.frame.oy))};
  // The length counts UTF-16 units, not characters, and 2 is the size of a unit. Without a
  // rectangle the options are zero, by which playText knows to pass none.
  char* body = emrtext_set(pointl(logicalPoint(s, origin)), static_cast<U_NUM_STR>(wide.size()), 2, wide.data(),
                           run.rect ? run.options : 0, run.rect ? logicalRectl(s, r) : rectl(r), dx.data());
  add(U_EMREXTTEXTOUTW_set(rectl(cell), U_GM_COMPATIBLE, 1, 1, reinterpret_cast<PU_EMRTEXT>(body)));
  // The text body was copied into the record above.
  std::free(body);
  grow(cell);
  // The rectangle can reach beyond the text, so it counts towards the bounds on its own.
  if (run.rect) grow(r);
  return true;
}

bool EmfRecorder::setPixel(const DcState& s, POINT p, COLORREF color) {
  syncAttributes(s);
  add(U_EMRSETPIXELV_set(pointl(logicalPoint(s, p)), colourOf(color)));
  // One pixel, in half-open edges; anything narrower would be ignored by grow as empty.
  grow(RECT{p.x, p.y, p.x + 1, p.y + 1});
  return true;
}

// Bounds are inclusive device pixels; a frame not given is the bounds in
// 0.01 mm of the reference device.
std::vector<std::uint8_t> EmfRecorder::finish() {
  // When nothing was drawn the bounds are the single pixel at the origin, which becomes 0, 0, 0, 0
  // in inclusive edges.
  const RECT b = bounds_.value_or(RECT{0, 0, 1, 1});
  const U_RECTL bounds{b.left, b.top, b.right - 1, b.bottom - 1};
  auto hundredthsX = [&](long px) {
    // With 1920 pixels over 508 mm, pixel 96 lies at 96 * 508 * 100 / 1920 = 2540 hundredths. The
    // Player's constructor does the reverse.
    return static_cast<int32_t>(std::lround(px * ref_.horzSize * 100.0 / ref_.horzRes));
  };
  auto hundredthsY = [&](long px) {
    return static_cast<int32_t>(std::lround(px * ref_.vertSize * 100.0 / ref_.vertRes));
  };
  const U_RECTL frame = frame_ ? rectl(*frame_)
                               : U_RECTL{hundredthsX(bounds.left), hundredthsY(bounds.top), hundredthsX(bounds.right),
                                         hundredthsY(bounds.bottom)};
  std::u16string desc = description_;
  // The description's length counts its terminators, which descriptionOf has already put in place.
  char* header = U_EMRHEADER_set(bounds, frame, nullptr, static_cast<U_CBSTR>(desc.size()),
                                 desc.empty() ? nullptr : reinterpret_cast<uint16_t*>(desc.data()),
                                 U_SIZEL{ref_.horzRes, ref_.vertRes}, U_SIZEL{ref_.horzSize, ref_.vertSize}, 0);
  // U_EMREOF_set asks for a track to update, but the recorder keeps its own totals, so this one is
  // empty and dropped.
  EMFTRACK track{};
  char* eof = U_EMREOF_set(0, nullptr, &track);
  U_EMR h, e;
  std::memcpy(&h, header, sizeof(h));
  std::memcpy(&e, eof, sizeof(e));
  // The header comes first and the end record last, as wellFormed requires. The header's length
  // varies with the description, so it is taken from the record itself.
  std::vector<std::uint8_t> out(header, header + h.nSize);
  out.insert(out.end(), records_.begin(), records_.end());
  out.insert(out.end(), eof, eof + e.nSize);
  std::free(header);
  std::free(eof);
  U_EMRHEADER fixed;
  std::memcpy(&fixed, out.data(), sizeof(fixed));
  // The totals are known only now that everything is joined. The header is copied out, corrected
  // and copied back because the byte vector gives no typed access.
  fixed.nBytes = static_cast<uint32_t>(out.size());
  // The two added are the header and the end record, which did not pass through add.
  fixed.nRecords = count_ + 2;
  // Handle 0 belongs to the metafile, so a peak of 3 makes 4 handles. The Player sizes its table
  // by this number, and handle 3 must still fit in it.
  fixed.nHandles = static_cast<uint16_t>(handles_->peak + 1);
  std::memcpy(out.data(), &fixed, sizeof(fixed));
  return out;
}

}  // namespace zun::gdi
