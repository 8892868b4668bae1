// The record walk: the overlay's data stream is read record by record with
// the overlay library's decoders, and each figure goes to the canvas.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "ovlrender/ovlrender.h"
#include "q9tvovl1/overlay_decoders.h"
#include "q9tvovl1/overlay_records.h"
#include "q9tvsmda/kanji_text.h"
#include "w32base/w32base.h"

namespace ovlrender {
namespace {

// Where the drawing records start: behind the length word of a
// length-prefixed overlay, behind the block header of a record-structured one.
constexpr size_t kLengthPrefixedStream = 260, kRecordStream = 384;
constexpr size_t kMagicLetterAt = 186 + 5;  // G or P of "**OVLG**", "**OVLP**"
constexpr BYTE kEbcdicG = 0xC7;
constexpr BYTE kPcText = 3;
constexpr SHORT kShiftJis = 3;
constexpr int kMostResolution = 14400;
constexpr double kDefaultTextSize = 10.5;  // points

// Texts are mainframe-coded in an overlay whose data kind (the header
// record 0x6020 with 0x44 at offset 2, its byte 6) is 0 or 1, and in an
// overlay with its magic in EBCDIC ("\x5C\x5C\xD6...") that names none.
constexpr size_t kMagicAt = 186;
constexpr BYTE kEbcdicO = 0xD6;
constexpr BYTE kMainframeText = 1;
constexpr BYTE kMainframeCode = 1;  // the text decoder's code kind of a double-byte run
constexpr unsigned kOptionRecord = 0x6020;
constexpr BYTE kDataKindRecord = 0x44;
bool mainframeOverlay(const BYTE* data) { return data[kMagicAt + 2] == kEbcdicO; }

size_t streamStart(const BYTE* data) {
  const BYTE letter = data[kMagicLetterAt];
  return letter == 'G' || letter == kEbcdicG ? kLengthPrefixedStream : kRecordStream;
}

Point pointOf(int packed) {
  return {double(static_cast<SHORT>(packed & 0xFFFF)), double(static_cast<SHORT>(unsigned(packed) >> 16))};
}

// A record's pen: its width, and the dash pattern of the pen kinds above
// the plain ones, converted to the walk's resolution.
Pen penOf(const FoDrawInfo& info, int resolution) {
  Pen pen;
  pen.width = info.lineWidth;
  const FoLinePattern& p = info.pattern;
  if (info.penKind > 1 && p.count > 0 && p.count <= 4) {
    SHORT length[4] = {};
    fordlinekind(&info, resolution, &length[0], &length[1], &length[2], &length[3]);
    double sum = 0;
    for (int i = 0; i < p.count; ++i) {
      pen.dashes.push_back(std::max<SHORT>(length[i], 0));
      sum += pen.dashes.back();
    }
    // An odd count repeats, as a stroke's dashes do; all zero is solid.
    if (sum <= 0) pen.dashes.clear();
  }
  return pen;
}

// The fill of a closed figure whose fill switch (0x53C0) is on: the
// density of its hatch index (0x5300), solid for none; 0 with the switch
// off. The indexes 47 to 52, line hatches with no dot pattern of their
// own, fill at half density.
Fill fillOf(const FoDrawInfo& info) {
  Fill fill;
  if (!info.fillFlag) return fill;
  static constexpr int kDensity[] = {1000, 50,  100, 125, 200, 250, 300, 375, 400, 500, 600, 625,
                                     700,  750, 800, 875, 900, 500, 500, 500, 500, 500, 500, 0};
  const int index = info.fillPattern;
  fill.density = index >= 30 && index <= 53 ? kDensity[index - 30] : 1000;
  return fill;
}

// Font definitions (class 0x11A0 with a length word) name the fonts that
// texts select by number.
constexpr unsigned kFontDefinition = 0x11A0;
// A mainframe text's double-byte run (VUD pairs, the shift bytes already
// behind it) in Shift-JIS, through the form-definition reader's kanji
// conversion as the overlay identifiers go: a pair without a Shift-JIS form
// becomes the full-width question mark. Empty when the run does not convert.
std::string mainframeShiftJis(const BYTE* run, int length) {
  if (!run || length <= 0) return {};
  std::string out(size_t(length) + 2, '\0');
  miconv_session session{};
  DWORD produced = 0;
  const LONG rc = ebvudtosjis(run, DWORD(length), reinterpret_cast<BYTE*>(out.data()), DWORD(out.size()), &produced, 1,
                              2, "?", "\x81\x48", 2, &session);
  miconv_relase(&session);
  if (rc < 0) return {};
  out.resize(std::min<size_t>(produced, out.size()));
  return out;
}

// A font name of a Gothic face: it starts with GOTH, in ASCII or EBCDIC.
bool gothicName(const BYTE* name) {
  static const BYTE kAscii[4] = {'G', 'O', 'T', 'H'}, kEbcdic[4] = {0xC7, 0xD6, 0xE3, 0xC8};
  return std::equal(kAscii, kAscii + 4, name) || std::equal(kEbcdic, kEbcdic + 4, name);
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

// Skips the attribute records and one drawing record of a kind not drawn:
// 0, or -1 on a malformed record.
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

// A PC text (Shift-JIS, single bytes among them) in UTF-8.
std::string utf8Of(const std::string& sjis) {
  if (sjis.empty()) return {};
  const char* bytes = sjis.data();
  const int length = static_cast<int>(sjis.size());
  const int wide = MultiByteToWideChar(932, 0, bytes, length, nullptr, 0);
  if (wide <= 0) return {};
  std::u16string w(static_cast<size_t>(wide), u'\0');
  MultiByteToWideChar(932, 0, bytes, length, reinterpret_cast<LPWSTR>(w.data()), wide);
  const int n =
      WideCharToMultiByte(CP_UTF8, 0, reinterpret_cast<LPCWSTR>(w.data()), wide, nullptr, 0, nullptr, nullptr);
  if (n <= 0) return {};
  std::string out(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, reinterpret_cast<LPCWSTR>(w.data()), wide, out.data(), n, nullptr, nullptr);
  return out;
}

DWORD le32(const BYTE* p) { return DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24; }

// The bytes of a bitmap the image decoder accepted: its header and colours
// (or bit fields), then its bits; 0 for a bit count a BMP file cannot hold.
// The decoder has checked that they lie inside the record.
size_t bitmapBytes(const BYTE* header, DWORD bitsSize) {
  const DWORD headerSize = le32(header);
  const unsigned bits = unsigned(header[14]) | unsigned(header[15]) << 8;
  const DWORD compression = le32(header + 16), used = le32(header + 32);
  size_t colours = 0;
  if ((bits == 16 || bits == 32) && compression == 3) {
    colours = 3;
  } else if (bits == 1 || bits == 4 || bits == 8) {
    colours = used ? used : size_t(1) << bits;
  } else if (bits == 16 || bits == 24 || bits == 32) {
    colours = used;
  } else {
    return 0;
  }
  return size_t(headerSize) + 4 * colours + bitsSize;
}

class Walk {
 public:
  Walk(int resolution, Canvas& canvas, Point origin, bool mainframe)
      : resolution_(resolution), canvas_(canvas), mainframe_(mainframe) {
    fosetlinedef(&options_);
    fosetorgpoint(&options_, static_cast<int>(origin.x), static_cast<int>(origin.y));
  }
  int run(const BYTE* stream, int left) {
    while (left > 0) {
      dataKind(stream, left);
      if (const int taken = fontDefinition(stream, left); taken != 0) {
        if (taken < 0) return -1;
        stream += taken;
        left -= taken;
        continue;
      }
      const int kind = startsHatchedArea(stream, left) ? kHatchedArea : foreadkindget(stream, left);
      if (kind == FO_KIND_END || kind == -1) return 0;
      if (kind < 0 || one(kind, &stream, &left) < 0) return -1;
    }
    return 0;
  }

 private:
  // The bytes of a font definition record at stream, its names kept; 0
  // for another record, -1 for a malformed definition.
  int fontDefinition(const BYTE* stream, int left) {
    SHORT cls = 0;
    int length = 0;
    if (foreadclassid(stream, left, &cls, &length) != 0) return 0;
    if ((static_cast<unsigned short>(cls) & 0xFFE0) != kFontDefinition) return 0;
    if (length <= 0 || length > left) return -1;
    if (foreadfontdef(stream, length, &fonts_, nullptr) != 1) return -1;
    return length;
  }
  // The data kind record says how the texts are coded.
  void dataKind(const BYTE* stream, int left) {
    SHORT cls = 0;
    int length = 0;
    if (foreadclassid(stream, left, &cls, &length) != 0 || length < 7 || length > left) return;
    if ((static_cast<unsigned short>(cls) & 0xFFE0) != kOptionRecord || stream[2] != kDataKindRecord) return;
    mainframe_ = stream[6] <= kMainframeText;
  }
  bool gothicFont(int number) const {
    if (number < 1 || number > fonts_.used / 8) return false;
    return gothicName(fonts_.names + (number - 1) * 8);
  }

  int one(int kind, const BYTE** s, int* left) {
    FoDrawInfo info{};
    int p1 = 0, p2 = 0, p3 = 0, r1 = 0, r2 = 0;
    const double square[4] = {0, 0, 0, 0};
    switch (kind) {
      case FO_KIND_LINE: {
        SHORT value = 0, width = 0;
        if (fordline(s, left, &info, resolution_, &p1, &p2, &p3, &value, &width, &options_) != 0) return -1;
        canvas_.line(pointOf(p1), pointOf(p2), penOf(info, resolution_));
        return 0;
      }
      case FO_KIND_SEGMENT_LINE:
        if (fordsegline(s, left, &info, resolution_, &p1, &p2, &options_) != 0) return -1;
        canvas_.line(pointOf(p1), pointOf(p2), penOf(info, resolution_));
        return 0;
      case FO_KIND_RECTANGLE:
        if (fordrect(s, left, &info, resolution_, &p1, &p2, &options_) != 0) return -1;
        canvas_.box(pointOf(p1), pointOf(p2), square, penOf(info, resolution_), fillOf(info));
        return 0;
      case kHatchedArea: {
        if (fordarchatch(s, left, &info, resolution_, &p1, &p2, &options_) != 0) return -1;
        double radii[4];
        for (int i = 0; i < 4; ++i) radii[i] = std::abs(info.radius[i]);
        canvas_.box(pointOf(p1), pointOf(p2), radii, penOf(info, resolution_), fillOf(info));
        return 0;
      }
      case FO_KIND_CIRCLE:
        if (fordcircle(s, left, &info, resolution_, &p1, &r1, &options_) != 0) return -1;
        canvas_.ellipse(pointOf(p1), std::abs(r1), std::abs(r1), penOf(info, resolution_), fillOf(info));
        return 0;
      case FO_KIND_ELLIPSE:
        if (fordellipse(s, left, &info, resolution_, &p1, &r1, &r2, &options_) != 0) return -1;
        canvas_.ellipse(pointOf(p1), std::abs(r1), std::abs(r2), penOf(info, resolution_), fillOf(info));
        return 0;
      case FO_KIND_TEXT:
      case FO_KIND_TEXT2:
        return text(s, left);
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
        if (fordbmpimg(s, left, &image, resolution_, &corners, &options_) != 0) return -1;
        if (const size_t bytes = bitmapBytes(image.header, image.byteSize)) {
          canvas_.image(pointOf(p1), pointOf(p2), image.header, bytes, bytes - image.byteSize);
        }
        return 0;
      }
      default:
        return skipDrawing(s, left);
    }
  }

  // A plain text starts in 1/1440 inch, a boxed one in the walk's units.
  int text(const BYTE** s, int* left) {
    FoTextInfo info{};
    int start = 0, p1 = 0, p2 = 0;
    FoTextContext context{};
    context.startOut = &start;
    context.position1 = &p1;
    context.position2 = &p2;
    context.dataKind = mainframe_ ? kMainframeText : kPcText;
    context.textCode = kShiftJis;
    if (fordcharacter(s, left, &info, resolution_, &context, &options_) != 0) return -1;
    Text t;
    t.start = pointOf(start);
    if (info.recordKind == 0) {
      t.start.x = t.start.x * resolution_ / 1440;
      t.start.y = t.start.y * resolution_ / 1440;
    }
    t.size = info.size5180 > 0 ? info.size5180 / 100.0 : info.size51A0 > 0 ? info.size51A0 / 100.0 : kDefaultTextSize;
    t.quarterTurns = info.orientation & 3;
    // A mainframe text's count is the bytes of its double-byte run; the
    // other texts of a mainframe overlay (single-byte EBCDIC) are passed over.
    if (info.codeKind == kMainframeCode)
      t.sjis = mainframeShiftJis(context.text, info.count);
    else if (!mainframe_ && context.text && info.length > 0)
      t.sjis.assign(reinterpret_cast<const char*>(context.text), info.length);
    t.utf8 = utf8Of(t.sjis);
    t.gothic = gothicFont(info.font1);
    if (!t.utf8.empty()) canvas_.text(t);
    return 0;
  }

  int resolution_;
  Canvas& canvas_;
  FoOptions options_{};
  bool mainframe_;
  FoFontTable fonts_{};
};

}  // namespace

int readOverlay(const char* path, std::vector<BYTE>* data) {
  if (!path || !data) return -2;
  int size = 0;
  if (const int rc = pcom_fogetreadsize(path, &size, nullptr); rc != 0) return rc;
  data->assign(static_cast<size_t>(size), 0);
  int capacity = size, readSize = 0;
  char kind = 0;
  SHORT textCode = 0, dataKind = 0;
  const int rc = pcom_foreadd33(3, path, data->data(), &capacity, &readSize, &kind, &textCode, &dataKind, nullptr);
  if (rc != 0) return rc;
  data->resize(static_cast<size_t>(std::clamp(readSize, 0, size)));
  return 0;
}

int walkOverlay(const BYTE* data, size_t size, int resolution, Canvas& canvas, Point origin) {
  if (!data || size <= kLengthPrefixedStream || resolution < 1 || resolution > kMostResolution) return -2;
  const size_t start = streamStart(data);
  if (size <= start) return -2;
  return Walk(resolution, canvas, origin, mainframeOverlay(data))
      .run(data + start, static_cast<int>(std::min<size_t>(size - start, 1u << 30)));
}

void ExtentCanvas::reach(double x, double y) {
  right_ = std::max(right_, x);
  bottom_ = std::max(bottom_, y);
}
void ExtentCanvas::line(Point from, Point to, const Pen&) {
  reach(from.x, from.y);
  reach(to.x, to.y);
}
void ExtentCanvas::box(Point low, Point high, const double*, const Pen&, const Fill&) {
  reach(low.x, low.y);
  reach(high.x, high.y);
}
void ExtentCanvas::ellipse(Point centre, double rx, double ry, const Pen&, const Fill&) {
  reach(centre.x + rx, centre.y + ry);
}
void ExtentCanvas::text(const Text& text) { reach(text.start.x, text.start.y); }
void ExtentCanvas::image(Point a, Point b, const BYTE*, size_t, size_t) {
  reach(a.x, a.y);
  reach(b.x, b.y);
}

}  // namespace ovlrender
