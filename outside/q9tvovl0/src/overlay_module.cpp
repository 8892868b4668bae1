// The overlay module: reads an overlay file into the caller's data buffer
// and draws its records with GDI on the work area's device context. One
// library serves the four variants the loader asks for by name; reading
// and GDI drawing are the same in each.
#include <cstdlib>
#include <cstring>

#include "j9mrolod/overlay_loader.h"
#include "q9tvovl1/overlay_decoders.h"
#include "q9tvovl1/overlay_records.h"
#include "q9tvovl1/ruled_lines.h"

namespace {

// Where the drawing records start: behind the length word of a
// length-prefixed overlay, behind the block header of a record-structured one.
constexpr int kLengthPrefixedStream = 260, kRecordStream = 384;
constexpr int kMagicLetterAt = 186 + 5;  // G or P of "**OVLG**", "**OVLP**"
constexpr BYTE kEbcdicG = 0xC7;
constexpr BYTE kPcText = 3;
constexpr SHORT kShiftJis = 3;

int streamStart(const BYTE* data) {
  const BYTE letter = data[kMagicLetterAt];
  return letter == 'G' || letter == kEbcdicG ? kLengthPrefixedStream : kRecordStream;
}

SHORT lowOf(int packed) { return static_cast<SHORT>(packed & 0xFFFF); }
SHORT highOf(int packed) { return static_cast<SHORT>(static_cast<unsigned>(packed) >> 16); }

// The line attributes of a record in device pixels: solid for the plain pen
// kinds, the record's dash pattern otherwise.
FoLineAttr lineAttr(const FoDrawInfo& info, int resolution) {
  FoLineAttr a{};
  a.width = info.lineWidth;
  a.endStyle = 1;
  a.color = static_cast<LONG>(RGB(0, 0, 0));
  a.unitsPerInch = resolution;
  a.style = FO_STYLE_SOLID;
  const FoLinePattern& p = info.pattern;
  if (info.penKind > 1 && p.count > 0 && p.count <= 4) {
    a.style = FO_STYLE_USER;
    for (int i = 0; i < p.count; ++i) a.dash[i] = p.length[i];
    a.dashCount = p.count;
  }
  return a;
}

// A hatched area: edges and corner arcs up to its end record, which the
// record kinds do not name.
constexpr int kHatchedArea = 100;
bool startsHatchedArea(const BYTE* record, int left) {
  while (left > 0) {
    SHORT cls16 = 0;
    int length = 0;
    if (foreadclassid(record, left, &cls16, &length) != 0 || length <= 0 || length > left) return false;
    const unsigned cls = static_cast<unsigned short>(cls16);
    if (cls == 0x4020 || cls == 0x41A0) return true;
    if (cls < 0x5000) return false;
    record += length;
    left -= length;
  }
  return false;
}

// Skips the attribute records and one drawing record of a kind not drawn
// here: 0, or -1 on a malformed record.
int skipDrawing(const BYTE** stream, int* left) {
  while (*left > 0) {
    SHORT cls = 0;
    int length = 0;
    if (foreadclassid(*stream, *left, &cls, &length) != 0 || length <= 0 || length > *left) return -1;
    *stream += length;
    *left -= length;
    const unsigned c = static_cast<unsigned short>(cls);
    if (c >= 0x4000 && c < 0x5000) return 0;
  }
  return -1;
}

class Renderer {
 public:
  Renderer(HDC dc, int resolution, const J9OverlayHolder& work) : dc_(dc), resolution_(resolution) {
    fosetlinedef(&options_);
    fosetorgpoint(&options_, work.pixelX, work.pixelY);
  }
  // Draws every record up to the end record: 0, or -1 on a malformed one.
  int run(const BYTE* stream, int left) {
    while (left > 0) {
      const int kind = startsHatchedArea(stream, left) ? kHatchedArea : foreadkindget(stream, left);
      if (kind == FO_KIND_END || kind == -1) return 0;
      if (kind < 0 || one(kind, &stream, &left) < 0) return -1;
    }
    return 0;
  }

 private:
  int one(int kind, const BYTE** s, int* left) {
    FoDrawInfo info{};
    int p1 = 0, p2 = 0, p3 = 0, r1 = 0, r2 = 0;
    switch (kind) {
      case FO_KIND_LINE: {
        SHORT value = 0, width = 0;
        if (fordline(s, left, &info, resolution_, &p1, &p2, &p3, &value, &width, &options_) != 0) return -1;
        FoLineAttr a = lineAttr(info, resolution_);
        foExtLine(dc_, lowOf(p1), highOf(p1), lowOf(p2), highOf(p2), &a, nullptr);
        return 0;
      }
      case FO_KIND_RECTANGLE: {
        if (fordrect(s, left, &info, resolution_, &p1, &p2, &options_) != 0) return -1;
        FoLineAttr a = lineAttr(info, resolution_);
        FoBoxShape shape{};
        foExtRectangle(dc_, lowOf(p1), highOf(p1), lowOf(p2), highOf(p2), FO_FILL_NONE, 0, &a, &shape, nullptr);
        return 0;
      }
      case FO_KIND_CIRCLE: {
        if (fordcircle(s, left, &info, resolution_, &p1, &r1, &options_) != 0) return -1;
        FoLineAttr a = lineAttr(info, resolution_);
        foExtEllipse(dc_, lowOf(p1), highOf(p1), std::abs(r1), std::abs(r1), FO_FILL_NONE, 0, &a, nullptr);
        return 0;
      }
      case FO_KIND_ELLIPSE: {
        if (fordellipse(s, left, &info, resolution_, &p1, &r1, &r2, &options_) != 0) return -1;
        FoLineAttr a = lineAttr(info, resolution_);
        foExtEllipse(dc_, lowOf(p1), highOf(p1), std::abs(r1), std::abs(r2), FO_FILL_NONE, 0, &a, nullptr);
        return 0;
      }
      case kHatchedArea: {
        if (fordarchatch(s, left, &info, resolution_, &p1, &p2, &options_) != 0) return -1;
        FoLineAttr a = lineAttr(info, resolution_);
        FoBoxShape shape{};
        shape.radiusTopLeft = static_cast<WORD>(std::abs(info.radius[0]));
        shape.radiusTopRight = static_cast<WORD>(std::abs(info.radius[1]));
        shape.radiusBottomRight = static_cast<WORD>(std::abs(info.radius[2]));
        shape.radiusBottomLeft = static_cast<WORD>(std::abs(info.radius[3]));
        foExtRectangle(dc_, lowOf(p1), highOf(p1), lowOf(p2), highOf(p2), FO_FILL_NONE, 0, &a, &shape, nullptr);
        return 0;
      }
      case FO_KIND_SEGMENT_LINE: {
        if (fordsegline(s, left, &info, resolution_, &p1, &p2, &options_) != 0) return -1;
        FoLineAttr a = lineAttr(info, resolution_);
        foExtLine(dc_, lowOf(p1), highOf(p1), lowOf(p2), highOf(p2), &a, nullptr);
        return 0;
      }
      case FO_KIND_AREA: {
        FoImageInfo image{};
        image.capacity = static_cast<DWORD>(*left);
        const BYTE* record = nullptr;
        int width = 0, byteSize = 0;
        return fordimg(s, left, &image, resolution_, &p1, &record, &width, &byteSize, &options_) == 0 ? 0 : -1;
      }
      case FO_KIND_IMAGE: {
        FoImageInfo image{};
        FoImageCorners corners{&p1, &p2};
        return fordbmpimg(s, left, &image, resolution_, &corners, &options_) == 0 ? 0 : -1;
      }
      case FO_KIND_TEXT:
      case FO_KIND_TEXT2: {
        FoTextInfo text{};
        int start = 0;
        FoTextContext context{};
        context.startOut = &start;
        context.position1 = &p1;
        context.position2 = &p2;
        context.dataKind = kPcText;
        context.textCode = kShiftJis;
        return fordcharacter(s, left, &text, resolution_, &context, &options_) == 0 ? 0 : -1;
      }
      default:
        return skipDrawing(s, left);
    }
  }

  HDC dc_;
  int resolution_;
  FoOptions options_{};
};

}  // namespace

extern "C" {

// The buffer size for the file at path into *size.
ZUN_EXPORT int p_fogetreadsize(const char* path, LONG* size, void* options) {
  if (!path || !size) return -6;
  int n = 0;
  const int rc = pcom_fogetreadsize(path, &n, static_cast<UraUrlOptions*>(options));
  if (rc == 0) *size = n;
  return rc;
}

// Reads the request's file into its data buffer; the request's kind is 1,
// an overlay of its own.
ZUN_EXPORT int p_foreadd33(BYTE wanted, J9OverlayReadRequest* r) {
  if (!r || !r->path || !r->data || r->size <= 0) return -6;
  int capacity = r->size, readSize = 0;
  char kind = 0;
  SHORT textCode = 0, dataKind = 0;
  const int rc = pcom_foreadd33(wanted, r->path, r->data, &capacity, &readSize, &kind, &textCode, &dataKind,
                                static_cast<UraUrlOptions*>(r->urlOptions));
  if (rc != 0) return rc;
  r->readSize = readSize;
  r->kind = 1;
  return 0;
}

// The identifier number index of the overlay read into the request's buffer.
ZUN_EXPORT int p_fogetid(BYTE index, char* out, J9OverlayReadRequest* r) {
  if (!out || !r || !r->data) return -6;
  return pcom_fogetid(r->data, index, out);
}

// Reading needs no blocks: the data buffer holds the whole file.
ZUN_EXPORT int p_foprint_getwork1(INT_PTR) { return 0; }
ZUN_EXPORT int p_foprint_getwork2() { return 0; }

namespace {

// Draws the overlay read into the request on dc, in device pixels moved by
// the work's pixel offsets; the DC's mapping is restored.
int drawOverlay(HDC dc, const J9OverlayHolder& work, const J9OverlayReadRequest& r) {
  if (!r.data || r.readSize <= kLengthPrefixedStream) return -6;
  const int start = streamStart(r.data);
  if (r.readSize <= start) return -2;
  const int resolution = GetDeviceCaps(dc, LOGPIXELSX);
  if (resolution <= 0) return -6;
  const int saved = SaveDC(dc);
  SetMapMode(dc, MM_TEXT);
  SetWindowOrgEx(dc, 0, 0, nullptr);
  SetViewportOrgEx(dc, 0, 0, nullptr);
  const int rc = Renderer(dc, resolution, work).run(r.data + start, r.readSize - start);
  RestoreDC(dc, saved);
  return rc;
}

}  // namespace

ZUN_EXPORT int p_foprintgdi(J9OverlayHolder* work, J9OverlayReadRequest* r) {
  if (!work || !work->dc || !r) return -6;
  return drawOverlay(work->dc, *work, *r);
}

// The overlay as an enhanced metafile whose frame is the work DC's page,
// drawn in that DC's device pixels: the handle, or 0 with the failure in
// *status.
ZUN_EXPORT INT_PTR p_focreateenhmeta(INT_PTR, int* status, J9OverlayHolder* work, J9OverlayReadRequest* r) {
  int ignored = 0;
  int& result = status ? *status : ignored;
  result = -6;
  if (!work || !work->dc || !r) return 0;
  const RECT frame{0, 0, GetDeviceCaps(work->dc, HORZSIZE) * 100, GetDeviceCaps(work->dc, VERTSIZE) * 100};
  HDC metafile = CreateEnhMetaFileA(work->dc, nullptr, &frame, nullptr);
  if (!metafile) return 0;
  result = drawOverlay(metafile, *work, *r);
  HENHMETAFILE made = CloseEnhMetaFile(metafile);
  if (result < 0) {
    DeleteEnhMetaFile(made);
    return 0;
  }
  if (!made) result = -1;
  return reinterpret_cast<INT_PTR>(made);
}

}  // extern "C"
