// Decoders of overlay drawing records: attribute records update a
// description, a drawing record ends the decoder with its converted
// positions. Every field read is checked against the record's bytes.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <climits>

#include "decoder_internal.h"
#include "w32base/module_abi.h"

namespace fodecode {

// Skips fillers and describes the next record without consuming it: the stream is left at the
// record, and the caller moves on with consume once it has accepted the contents. Errors of
// foreadclassid are passed through.
int nextRecord(const BYTE** stream, int* left, Record* r) {
  for (;;) {
    SHORT cls = 0;
    int length = 0;
    const int rc = foreadclassid(*stream, *left, &cls, &length);
    if (rc == -100) {
      // Two bytes are enough to recognise a filler, so the full four must be checked before
      // stepping over them.
      if (*left < 4) return -1;
      *stream += 4;
      *left -= 4;
      continue;
    }
    if (rc != 0) return rc;
    r->p = *stream;
    r->cls = static_cast<WORD>(cls);
    r->measured = length == 0;
    // A record without a length of its own is given all the bytes left, so field checks still have
    // a bound. Such a size must not be used to step to the next record.
    r->size = length ? length : *left;
    return 0;
  }
}

// Builds a Record for the exported readers that receive a bare pointer. The caller vouches for the
// bytes, so the length comes from the header alone; if the header cannot be read, class and size
// keep their defaults.
Record vouchedRecord(const BYTE* p) {
  Record r;
  SHORT cls = 0;
  int length = 0;
  r.p = p;
  if (foreadclassid(p, INT_MAX, &cls, &length) == 0) {
    r.cls = static_cast<WORD>(cls);
    r.size = length;
  }
  return r;
}

}  // namespace fodecode

using namespace fodecode;

namespace {

// A width of an attribute record in output units.
int convertWidth(int w, int resolution) {
  // Input widths are in 1/1440 inch. At resolution 240 the divisor is 14400 / 240 = 60, so a width
  // of 24 gives 240 / 60 = 4. At 1440 the divisor is 10 and the result is halved, so 20 gives 10.
  const int q = static_cast<BYTE>(14400 / resolution);
  // Resolutions above 14400 give a quotient of 0, which must not reach the division.
  if (q == 0) return 0;
  const int v = w * 10 / q;
  return resolution == 1440 ? v / 2 : v;
}

// Maps a line kind to its slot in the definition table: 0xBFF0 to 0xBFFF take 0 to 15, kinds 0 and
// 0xFFFF take 16, and 1 to 5 take 17 to 21. Anything else shares slot 17 with kind 1. The table
// therefore needs at least 22 entries.
int lineDefIndex(unsigned kind) {
  if (kind >= 0xBFF0 && kind <= 0xBFFF) return static_cast<int>(kind - 0xBFF0);
  if (kind == 0xFFFF || kind == 0) return 16;
  if (kind >= 1 && kind <= 5) return static_cast<int>(16 + kind);
  return 17;
}

int penKindOf(unsigned kind) {
  switch (kind) {
    case 2: case 0xBFFF: return 3;
    case 3: case 0xBFFE: return 2;
    case 4: case 0xBFFD: return 4;
    case 0xBFFC: return 6;
    default: return 1;
  }
}

// Writes the lengths alone. The entry's count keeps its value, and copyPattern hands that count on
// with the lengths.
void setLineDef(FoLineDef* defs, unsigned kind, WORD a, WORD b, WORD c, WORD d) {
  FoLineDef& e = defs[lineDefIndex(kind)];
  e.length[0] = a;
  e.length[1] = b;
  e.length[2] = c;
  e.length[3] = d;
}

void copyPattern(const FoLineDef& e, FoLinePattern* out) {
  for (int i = 0; i < 4; ++i) out->length[i] = static_cast<SHORT>(e.length[i]);
  out->count = e.count;
}

// The line kind records: pen kind and the kind's pattern. The fixed dash
// kinds get their lengths written into the options first.
void readLineKind(unsigned kind, bool second, FoDrawInfo* info, FoLineDef* o) {
  // These six writes happen for every line kind record, whichever kind it names, so lengths that
  // an earlier definition record gave to 0xBFFD, 0xBFFE or 0xBFFF are replaced here.
  setLineDef(o, 2, 20, 5, 0, 0);
  setLineDef(o, 0xBFFF, 20, 5, 0, 0);
  setLineDef(o, 3, 5, 8, 0, 0);
  setLineDef(o, 0xBFFE, 5, 8, 0, 0);
  setLineDef(o, 4, 30, 5, 5, 5);
  setLineDef(o, 0xBFFD, 30, 5, 5, 5);
  unsigned entryKind = kind;
  // The second line takes its pattern from the upper slots: kind 2 becomes 0xBFFF, 3 becomes
  // 0xBFFE and 4 becomes 0xBFFD. The pen kind and the raw kind below still come from the value in
  // the record.
  if (second && kind >= 2 && kind <= 4) entryKind = 0xBFFF - (kind - 2);
  const FoLineDef& e = o[lineDefIndex(entryKind)];
  if (second) {
    info->secondPenKind = static_cast<BYTE>(penKindOf(kind));
    info->secondRawKind = static_cast<WORD>(kind);
    copyPattern(e, &info->secondPattern);
  } else {
    info->penKind = static_cast<BYTE>(penKindOf(kind));
    info->rawLineKind = static_cast<WORD>(kind);
    copyPattern(e, &info->pattern);
  }
}

// Extended line kinds: the offsets count from the class word of a record
// with a length word (0x54DF), two bytes less in a short record.
bool readExtLineKind(const Record& r, bool second, FoDrawInfo* info) {
  const int shift = r.p[1] == 0xDF ? 0 : -2;
  auto at = [&](int off) { return r.p + off + shift; };
  if (!r.has(6 + shift)) return false;
  static constexpr BYTE kPenKinds[] = {1, 2, 3, 4, 8, 9, 10, 11, 12, 13};
  const unsigned v = be16(at(4));
  // Values past the table fall back to pen 1. Value 8 selects pen 12, which needs one more word,
  // and value 9 selects pen 13, which brings a list.
  const int pen = v < 10 ? kPenKinds[v] : 1;
  FoExtLineData& ext = second ? info->secondExtended : info->extended;
  if (pen == 12) {
    if (!r.has(10 + shift)) return false;
    ext.value = static_cast<WORD>(be16(at(8)));
  } else if (pen == 13) {
    if (!r.has(16 + shift)) return false;
    const int count = static_cast<int>(be16(at(14)));
    const int fits = std::max(0, (r.size - (16 + shift)) / 2);
    // The list is cut to the stored count, to the words the record really holds and to 16. A
    // record of 40 bytes with a length word has room for (40 - 16) / 2 = 12 values, so a stored
    // count of 20 yields 12.
    const int n = std::min({count, fits, 16});
    ext.count = static_cast<WORD>(n);
    for (int i = 0; i < n; ++i) ext.values[i] = static_cast<WORD>(be16(at(16 + 2 * i)));
  }
  (second ? info->secondPenKind : info->penKind) = static_cast<BYTE>(pen);
  return true;
}

// A line definition record: lengths in 1/1440 inch to 1/240, at most 999.
bool readLineDef(const Record& r, FoDrawInfo* info, FoLineDef* o) {
  if (!r.has(18)) return false;
  const unsigned kind = be16(r.p + 6);
  // A definition for a kind outside the sixteen definable ones is accepted and ignored, so it does
  // not end the decoding.
  if (kind < 0xBFF0 || kind > 0xBFFF) return true;
  // A stored 120 becomes 20; a stored 6000 would become 1000 and is held at 999.
  auto len = [&](int off) { return static_cast<WORD>(std::min(be16(r.p + off) / 6, 999u)); };
  FoLineDef& e = o[kind - 0xBFF0];
  // Four lengths are taken only if the record reaches byte 22 and the word at 12 is 3 or more;
  // otherwise two are used and the rest are zeroed.
  const bool four = r.has(22) && be16(r.p + 12) >= 3;
  e.length[0] = len(14);
  e.length[1] = len(16);
  e.length[2] = four ? len(18) : 0;
  e.length[3] = four ? len(20) : 0;
  e.count = four ? 4 : 2;
  // A kind record may come before the definition of its kind, and it copied the entry as it stood
  // then. The pattern is copied again here so that the new lengths reach a line that has already
  // chosen this kind.
  if (info->rawLineKind == kind) copyPattern(e, &info->pattern);
  if (info->secondRawKind == kind) copyPattern(e, &info->secondPattern);
  return true;
}

// Applies an attribute record: 1 applied, 0 not an attribute of this
// decoder, -1 malformed.
int applyAttribute(const Record& r, FoDrawInfo* info, FoOptions* o, int resolution, bool closedShape) {
  // The value is read ahead for all the classes, but a record too short for it is rejected only by
  // the cases that use it.
  const bool v16 = r.has(4);
  const unsigned value = v16 ? be16(r.p + 2) : 0;
  switch (r.cls) {
    case 0x5040: if (!v16) return -1; readLineKind(value, false, info, o->lineDefs); return 1;
    case 0x5360: if (!v16) return -1; readLineKind(value, true, info, o->lineDefs); return 1;
    case 0x5060: if (!v16) return -1; info->lineWidth = static_cast<BYTE>(convertWidth(value, resolution)); return 1;
    case 0x5380: if (!v16) return -1; info->secondWidth = static_cast<BYTE>(convertWidth(value, resolution)); return 1;
    case 0x5080:
    case 0x53A0: if (!v16) return -1; info->lineColor = foprintcolor(static_cast<int>(value), o); return 1;
    case 0x52C0: if (!v16) return -1; info->lineFlag = value == 3; return 1;
    case 0x52E0: if (!v16) return -1; info->fillColor = foprintcolor(static_cast<int>(value), o); return 1;
    case 0x5300: if (!v16) return -1; info->fillPattern = foprinthatchidx(r.p); return 1;
    case 0x53C0: if (!v16) return -1; info->fillFlag = value == 1; return 1;
    case 0x54C0: return readExtLineKind(r, false, info) ? 1 : -1;
    case 0x54E0: return readExtLineKind(r, true, info) ? 1 : -1;
    case kOption:
      if (!r.has(3)) return -1;
      switch (r.sub()) {
        case 0x09:
        case 0x13: return 1;
        // Accepted ahead of rectangles, circles and ellipses; for the line decoders and
        // fordarchatch it counts as a foreign record.
        case 0x14: return closedShape ? 1 : 0;
        case 0x0B: if (!r.has(8)) return -1; info->endStyle = static_cast<SHORT>(fordlineend(r.p)); return 1;
        case 0x3F: return readLineDef(r, info, o->lineDefs) ? 1 : -1;
        default: return 0;
      }
    default: return 0;
  }
}

// Runs the attribute records up to the drawing record of class drawing,
// which is left at the stream position for the caller: 0, -1, or a read
// error.
int readAttributesUntil(const BYTE** stream, int* left, FoDrawInfo* info, FoOptions* o, int resolution,
                        unsigned drawing, bool closedShape, Record* out) {
  // Attributes are applied and consumed one at a time, so a failure further on leaves the stream
  // past those already read and info partly updated. A class that applyAttribute does not know
  // ends the run with -1 instead of being skipped.
  for (;;) {
    if (const int rc = nextRecord(stream, left, out); rc != 0) return rc;
    if (out->cls == drawing) return 0;
    const int applied = applyAttribute(*out, info, o, resolution, closedShape);
    // The size of a record without its own length is simply the rest of the stream, so consuming
    // it would swallow everything that follows.
    if (applied != 1 || out->measured) return -1;
    consume(stream, left, out->size);
  }
}

bool decoderArgs(const BYTE* const* stream, const int* left, const void* info, int resolution, const FoOptions* o) {
  return stream && *stream && left && info && o && validResolution(resolution);
}

int lineShape(const SHORT a[2], const SHORT b[2]) { return a[1] == b[1] ? 1 : a[0] == b[0] ? 2 : 3; }

}  // namespace

// Converts a point of two signed big-endian words in 1/1440 inch to output units, turning y round
// and adding 1 to both. At resolution 240 the stored point (720, -1440) becomes (121, 241) before
// the origin is added. The caller must have checked that four bytes are there.
ZUN_EXPORT void foprintchgpos(SHORT out[2], const BYTE* point, int resolution, const FoOptions* options) {
  int x = sbe16(point) * resolution / 1440 + 1;
  int y = -sbe16(point + 2) * resolution / 1440 + 1;
  if (options) {
    x += options->originX;
    y += options->originY;
  }
  out[0] = static_cast<SHORT>(x);
  out[1] = static_cast<SHORT>(y);
}

// Edition 2 passes the code through unmapped. Otherwise codes outside 0 to 15 give 1, and a mapped
// 8 also turns into 1 when colorFlag is set.
ZUN_EXPORT BYTE foprintcolor(int code, const FoOptions* options) {
  if (options && options->formEdition == 2) return static_cast<BYTE>(code);
  static constexpr BYTE kMap[16] = {17, 7, 2, 3, 4, 5, 6, 0, 8, 1, 0, 0, 0, 0, 0, 0};
  const BYTE c = code < 0 || code > 15 ? 1 : kMap[code];
  return c == 8 && options && options->colorFlag ? 1 : c;
}

ZUN_EXPORT BYTE foprinthatchidx(const BYTE* record) {
  static constexpr struct {
    SHORT value;
    BYTE index;
  } kTable[] = {{-25, 0},  {-9, 39},  {-32, 38}, {-10, 37}, {-31, 36}, {-29, 35}, {-30, 34}, {-28, 33}, {-27, 32},
                {-26, 31}, {-16, 30}, {-11, 40}, {-12, 41}, {-13, 42}, {-14, 43}, {-15, 44}, {-17, 45}, {-18, 46},
                {-19, 47}, {-20, 48}, {-21, 49}, {-22, 50}, {-23, 51}, {-24, 52}, {0, 53}};
  const int v = sbe16(record + 2);
  for (const auto& e : kTable)
    if (e.value == v) return e.index;
  // An unlisted value gets the same index as -16.
  return 30;
}

ZUN_EXPORT int fordlineend(const BYTE* record) {
  const unsigned v = be16(record + 6);
  return v == 0 ? 3 : v == 1 ? 2 : 1;
}

namespace {
void convertPattern(const FoLinePattern& p, int resolution, SHORT* a, SHORT* b, SHORT* c, SHORT* d) {
  SHORT* out[4] = {a, b, c, d};
  // Patterns are held in 1/240 inch, and adding 120 rounds to the nearest unit: a length of 5 at
  // resolution 600 gives (3000 + 120) / 240 = 13. Null outputs are skipped, so a caller may ask
  // for just some of the lengths.
  for (int i = 0; i < 4; ++i)
    if (out[i]) *out[i] = static_cast<SHORT>(resolution == 240 ? p.length[i] : (p.length[i] * resolution + 120) / 240);
}
}  // namespace

ZUN_EXPORT int fordlinekind(const FoDrawInfo* info, int resolution, SHORT* a, SHORT* b, SHORT* c, SHORT* d) {
  convertPattern(info->pattern, resolution, a, b, c, d);
  return 0;
}

ZUN_EXPORT int fordlinekind2(const FoDrawInfo* info, int resolution, SHORT* a, SHORT* b, SHORT* c, SHORT* d) {
  convertPattern(info->secondPattern, resolution, a, b, c, d);
  return 0;
}

ZUN_EXPORT int foclen_sjis(BYTE lead) {
  // The two ranges are the lead bytes of two-byte Shift-JIS characters; any other byte stands
  // alone.
  return (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xFC) ? 2 : 1;
}

// Reads the kind at offset 2 without a length check, so the caller must supply at least 4 bytes,
// and a definition table that readLineKind may write to.
ZUN_EXPORT int foreadlinekind(const BYTE* record, FoDrawInfo* info, FoLineDef* lineDefs) {
  readLineKind(be16(record + 2), false, info, lineDefs);
  return 0;
}

ZUN_EXPORT int foreadlinekind2(const BYTE* record, FoDrawInfo* info, FoLineDef* lineDefs) {
  readLineKind(be16(record + 2), true, info, lineDefs);
  return 0;
}

// The result is 0 even for a record that is too short; info then stays as it was.
ZUN_EXPORT int foreadlinekindEx(const BYTE* record, FoDrawInfo* info, FoLineDef*) {
  readExtLineKind(vouchedRecord(record), false, info);
  return 0;
}

ZUN_EXPORT int foreadlinekindEx2(const BYTE* record, FoDrawInfo* info, FoLineDef*) {
  readExtLineKind(vouchedRecord(record), true, info);
  return 0;
}

ZUN_EXPORT int foreadlinedef(const BYTE* record, FoDrawInfo* info, FoLineDef* lineDefs) {
  readLineDef(vouchedRecord(record), info, lineDefs);
  return 0;
}

// Reads attributes up to a class 0x4140 record of sub-type 12 and returns its three points packed.
// The outputs and the step past the record come after the size and sub-type checks, so a rejected
// record stays at the stream position. Each output pointer may be null.
ZUN_EXPORT int fordline(const BYTE** stream, int* left, FoDrawInfo* info, int resolution, int* p1, int* p2, int* p3,
                        SHORT* value, SHORT* width, FoOptions* options) {
  if (!decoderArgs(stream, left, info, resolution, options)) return -1;
  Record r;
  if (const int rc = readAttributesUntil(stream, left, info, options, resolution, 0x4140, false, &r); rc) return rc;
  if (!r.has(30) || be16(r.p + 4) != 12) return -1;
  SHORT a[2], b[2], c[2];
  foprintchgpos(a, r.p + 8, resolution, options);
  foprintchgpos(b, r.p + 12, resolution, options);
  foprintchgpos(c, r.p + 16, resolution, options);
  // The line's own width: w + 1, or 1 - v when that gives 0.
  int w = convertWidth(static_cast<int>(be16(r.p + 26)) + 1, resolution);
  if (w == 0) w = convertWidth(1 - static_cast<int>(be16(r.p + 28)), resolution);
  info->shape = static_cast<BYTE>(lineShape(a, b));
  if (p1) *p1 = pack(a);
  if (p2) *p2 = pack(b);
  if (p3) *p3 = pack(c);
  if (value) *value = static_cast<SHORT>(be16(r.p + 22));
  if (width) *width = static_cast<SHORT>(w);
  consume(stream, left, r.size);
  return 0;
}

ZUN_EXPORT int fordsegline(const BYTE** stream, int* left, FoDrawInfo* info, int resolution, int* p1, int* p2,
                           FoOptions* options) {
  if (!decoderArgs(stream, left, info, resolution, options)) return -1;
  Record r;
  if (const int rc = readAttributesUntil(stream, left, info, options, resolution, 0x4040, false, &r); rc) return rc;
  // Ten bytes hold the header and two points. Further points in a longer record are not decoded
  // but passed over with it.
  if (!r.has(10)) return -1;
  SHORT a[2], b[2];
  foprintchgpos(a, r.p + 2, resolution, options);
  foprintchgpos(b, r.p + 6, resolution, options);
  info->shape = static_cast<BYTE>(lineShape(a, b));
  if (p1) *p1 = pack(a);
  if (p2) *p2 = pack(b);
  consume(stream, left, r.size);
  return 0;
}

ZUN_EXPORT int fordrect(const BYTE** stream, int* left, FoDrawInfo* info, int resolution, int* low, int* high,
                        FoOptions* options) {
  if (!decoderArgs(stream, left, info, resolution, options)) return -1;
  Record r;
  if (const int rc = readAttributesUntil(stream, left, info, options, resolution, 0x4160, true, &r); rc) return rc;
  if (!r.has(10)) return -1;
  SHORT a[2], b[2];
  foprintchgpos(a, r.p + 2, resolution, options);
  foprintchgpos(b, r.p + 6, resolution, options);
  info->shape = 0x10;
  // The stored corners may come in any order, so each axis is sorted separately: (121, 41) and
  // (11, 241) give low (11, 41) and high (121, 241).
  if (low) *low = pack(std::min(a[0], b[0]), std::min(a[1], b[1]));
  if (high) *high = pack(std::max(a[0], b[0]), std::max(a[1], b[1]));
  consume(stream, left, r.size);
  return 0;
}

ZUN_EXPORT int fordcircle(const BYTE** stream, int* left, FoDrawInfo* info, int resolution, int* centre, int* radius,
                          FoOptions* options) {
  if (!decoderArgs(stream, left, info, resolution, options)) return -1;
  Record r;
  if (const int rc = readAttributesUntil(stream, left, info, options, resolution, 0x4180, true, &r); rc) return rc;
  if (!r.has(8)) return -1;
  SHORT c[2];
  foprintchgpos(c, r.p + 2, resolution, options);
  info->shape = 0x30;
  if (centre) *centre = pack(c);
  // A distance, so it is scaled without the added 1, the origin or the sign change that
  // foprintchgpos gives a position: 720 at resolution 240 is 120.
  if (radius) *radius = static_cast<int>(be16(r.p + 6)) * resolution / 1440;
  consume(stream, left, r.size);
  return 0;
}

ZUN_EXPORT int fordellipse(const BYTE** stream, int* left, FoDrawInfo* info, int resolution, int* centre, int* rx,
                           int* ry, FoOptions* options) {
  if (!decoderArgs(stream, left, info, resolution, options)) return -1;
  Record r;
  if (const int rc = readAttributesUntil(stream, left, info, options, resolution, 0x4220, true, &r); rc) return rc;
  if (!r.has(14)) return -1;
  SHORT c[2], a[2], b[2];
  foprintchgpos(c, r.p + 2, resolution, options);
  foprintchgpos(a, r.p + 6, resolution, options);
  foprintchgpos(b, r.p + 10, resolution, options);
  // The first axis point gives the x semi-axis unless it lies on the
  // centre's vertical, when the two points swap roles.
  const bool swapped = c[0] == a[0];
  const SHORT* xs = swapped ? b : a;
  const SHORT* ys = swapped ? a : b;
  info->shape = 0x50;
  if (centre) *centre = pack(c);
  if (rx) *rx = std::abs(xs[0] - c[0]);
  if (ry) *ry = std::abs(ys[1] - c[1]);
  consume(stream, left, r.size);
  return 0;
}

namespace {

// Starts inside out, so the first point added sets both corners. If nothing is added, the low
// corner stays at 32767 and the high one at -32767.
struct Box {
  int lx = 32767, ly = 32767, hx = -32767, hy = -32767;
  void add(const SHORT p[2]) {
    lx = std::min<int>(lx, p[0]);
    ly = std::min<int>(ly, p[1]);
    hx = std::max<int>(hx, p[0]);
    hy = std::max<int>(hy, p[1]);
  }
};

// A rounded corner: its radius (the x distance of its two points) goes to
// the corner the end point lies towards.
void readCornerArc(const SHORT s[2], const SHORT e[2], FoDrawInfo* info) {
  // From (100, 50) to (80, 70) x falls and y grows, which selects corner 2 with a radius of 20.
  // Equal coordinates count as not smaller.
  const bool smallerX = e[0] < s[0], smallerY = e[1] < s[1];
  const int corner = smallerX && smallerY ? 4 : smallerX ? 2 : smallerY ? 3 : 1;
  info->radius[corner - 1] = static_cast<SHORT>(std::abs(s[0] - e[0]));
}

}  // namespace

// Gathers an area outline up to the control record of sub-kind 0x13. Lines and corner arcs widen
// one bounding box, arcs also fill the corner radii, and attribute records update info as they do
// for the other shapes. If the stream ends before that control record, the read error is returned
// and low and high are not written.
ZUN_EXPORT int fordarchatch(const BYTE** stream, int* left, FoDrawInfo* info, int resolution, int* low, int* high,
                            FoOptions* options) {
  if (!decoderArgs(stream, left, info, resolution, options)) return -1;
  std::memset(info->radius, 0, sizeof(info->radius));
  Box box;
  for (;;) {
    Record r;
    if (const int rc = nextRecord(stream, left, &r); rc) return rc;
    SHORT a[2], b[2];
    bool end = false;
    if (r.cls == 0x4020) {
      if (!r.has(10)) return -1;
      foprintchgpos(a, r.p + 2, resolution, options);
      foprintchgpos(b, r.p + 6, resolution, options);
      box.add(a);
      box.add(b);
    } else if (r.cls == 0x41A0) {
      if (!r.has(14)) return -1;
      foprintchgpos(a, r.p + 2, resolution, options);
      // The arc record holds three points; the middle one at offset 6 is left out, and the box and
      // radius rest on the two ends.
      foprintchgpos(b, r.p + 10, resolution, options);
      readCornerArc(a, b, info);
      box.add(a);
      box.add(b);
    } else if (r.cls == 0x4140) {
      if (r.measured) return -1;  // an image inside the area: its length is not known here
    } else if (r.cls == kOption && r.has(3) && r.sub() == 0x13) {
      end = true;
    } else if (r.cls == kOption && r.has(3) && r.sub() != 9 && r.sub() != 0x3F) {
      return -1;
    } else if (applyAttribute(r, info, options, resolution, false) != 1) {
      return -1;
    }
    consume(stream, left, r.size);
    if (end) break;
  }
  if (low) *low = pack(box.lx, box.ly);
  if (high) *high = pack(box.hx, box.hy);
  return 0;
}

namespace {

// The bytes of the image bits of a width by height bitmap (both signed in
// the header) of bits per pixel, rows padded to 32 bits; -1 when that does
// not fit in 32 bits. Width times bits fits in 64 bits, the product with the
// height need not, so it is checked before it is formed.
long long imageBytes(DWORD widthField, DWORD heightField, int bits) {
  // Widened before the absolute value is taken, so the smallest 32-bit value does not overflow. A
  // width of 100 at 24 bits gives rows of (2400 + 31) / 32 * 4 = 300 bytes.
  const long long width = std::llabs(static_cast<long long>(static_cast<int>(widthField)));
  const long long height = std::llabs(static_cast<long long>(static_cast<int>(heightField)));
  const long long row = (width * bits + 31) / 32 * 4;
  constexpr long long kLargest = 0xFFFFFFFFLL;
  if (row != 0 && height > kLargest / row) return -1;
  return height * row;
}

// The bytes of a bitmap record behind its 36-byte prefix: the header part
// and the image bits; -1 for a header the record cannot hold.
long long bitmapExtent(const BYTE* h, int available, DWORD* byteSize) {
  if (available < 40) return -1;
  const long long headerSize = le32(h);
  const int bits = le16(h + 14);
  const DWORD compression = le32(h + 16);
  const DWORD imageSize = le32(h + 20);
  const DWORD used = le32(h + 32);
  // A stored image size of 0 means that it has to be worked out from width, height and depth.
  const long long size = imageSize ? imageSize : imageBytes(le32(h + 4), le32(h + 8), bits);
  if (size < 0) return -1;
  long long colours = used;
  // Without a stored colour count, depths up to 8 bits have a full palette: 4 bits give 16
  // entries, so a 40-byte header with its palette takes 40 + 4 * 16 = 104 bytes.
  if (!used) colours = bits == 1 || bits == 4 || bits == 8 ? 1LL << bits : 0;
  long long part = 0;
  // Compression 3 at these depths puts three 4-byte colour masks behind the header, hence the 12.
  if ((bits == 16 || bits == 32) && compression == 3)
    part = headerSize + 12;
  else if (bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32)
    part = headerSize + 4 * colours;
  *byteSize = static_cast<DWORD>(size);
  // The sum is not compared with available here; fordbmpimg checks it against the bytes left
  // before it steps on.
  return part + size;
}

// The control records before an image: sub-kind 8 sets the colour, 9 and
// 0x13 have no effect; false for any other or a record too short.
bool applyImageOption(const Record& r, FoImageInfo* info, const FoOptions* options) {
  if (!r.has(3)) return false;
  if (r.sub() == 8) {
    if (!r.has(7)) return false;
    // The colour sits in bits 8 to 15 of the flags, and the other bits are kept. It is stored
    // before the image record is reached, which is why fordbmpimg carries these bits over when it
    // rebuilds the flags.
    info->flags = (info->flags & ~0xFF00u) | static_cast<DWORD>(foprintcolor(r.p[6], options)) << 8;
    return true;
  }
  return r.sub() == 9 || r.sub() == 0x13;
}

}  // namespace

ZUN_EXPORT int fordbmpimg(const BYTE** stream, int* left, FoImageInfo* info, int resolution,
                          const FoImageCorners* corners, FoOptions* options) {
  if (!decoderArgs(stream, left, info, resolution, options) || !corners || !corners->first || !corners->second)
    return -1;
  const DWORD keep8 = info->capacity, keep9 = info->word9;
  SHORT a[2] = {0, 0}, b[2] = {0, 0};
  for (;;) {
    Record r;
    if (const int rc = nextRecord(stream, left, &r); rc) return rc;
    if (r.cls == kOption) {
      if (!applyImageOption(r, info, options)) return -1;
    } else if (r.cls == 0x4140) {
      if (!r.has(36) || be16(r.p + 4) != 18) return -1;
      const BYTE type = r.p[16], variant = r.p[33];
      if (type < 0xF0 || type > 0xF3 || variant > 2) return -1;
      DWORD byteSize = 0;
      const long long extent = bitmapExtent(r.p + 36, r.size - 36, &byteSize);
      // Sub-type 18 is reported without a length, so the step is the 36-byte prefix plus the
      // extent found from the bitmap header. It is kept in 64 bits until the comparison with left
      // shows that it fits an int.
      const long long advance = (r.measured ? 0 : r.size) + 36 + extent;
      if (extent < 0 || advance > *left) return -1;
      foprintchgpos(a, r.p + 8, resolution, options);
      foprintchgpos(b, r.p + 12, resolution, options);
      info->kind = (type - 0xF0 + 1) | be16(r.p + 20) << 16;
      info->word2 = (info->word2 & 0xFFFF0000u) | be16(r.p + 22);
      info->word3 = be32(r.p + 24);
      info->word4 = be32(r.p + 28);
      info->flags = r.p[32] | (info->flags & 0xFF00u) | (variant == 1 ? 1u << 16 : 0) | (variant == 2 ? 1u << 17 : 0);
      info->byteSize = byteSize;
      // Points into the caller's stream and is not a copy, so info can be used only as long as
      // those bytes live.
      info->header = r.p + 36;
      consume(stream, left, static_cast<int>(advance));
      break;
    }
    // Records of other classes ahead of the image are passed over unread.
    consume(stream, left, r.size);
  }
  info->capacity = keep8;
  info->word9 = keep9;
  *corners->first = pack(a);
  *corners->second = pack(b);
  return 0;
}

namespace {

// The fixed bytes of an image placed in an area; the image bits follow.
constexpr int kAreaImageFixed = 30;

// A stored size scaled by the factor of size code code, rounded up (the
// rounding the half factor is given, for every factor); -1 for a code
// without a factor. 0xF1 is six fifths: its own listing wins over the
// range 0xF0 to 0xF3 of the factor one.
long long scaleAreaImage(unsigned v, BYTE code) {
  int num = 0, den = 1;
  switch (code) {
    case 0xB1: num = 1; den = 2; break;
    case 0xB3: num = 3; den = 5; break;
    case 0xC0: num = 3; den = 2; break;
    case 0xC1: case 0xF0: case 0xF2: case 0xF3: num = 1; break;
    case 0xC2: num = 4; den = 3; break;
    case 0xC3: case 0xF1: num = 6; den = 5; break;
    case 0xC4: num = 4; den = 5; break;
    case 0xD0: num = 3; break;
    case 0xD1: num = 2; break;
    default: return -1;
  }
  // Adding den - 1 rounds up: 5 at one half gives (5 + 1) / 2 = 3, and 7 at six fifths gives (42 +
  // 4) / 5 = 9.
  return (static_cast<long long>(v) * num + den - 1) / den;
}

}  // namespace

// Finds the next image placed in an area, applying image options and passing over other classes on
// the way. A class 0x4140 record that is not such an image ends the search with -1.
ZUN_EXPORT int fordimg(const BYTE** stream, int* left, FoImageInfo* info, int resolution, int* corner,
                       const BYTE** record, int* width, int* byteSize, FoOptions* options) {
  if (!decoderArgs(stream, left, info, resolution, options)) return -1;
  for (;;) {
    Record r;
    if (const int rc = nextRecord(stream, left, &r); rc) return rc;
    if (r.cls == kOption) {
      if (!applyImageOption(r, info, options)) return -1;
      consume(stream, left, r.size);
      continue;
    }
    if (r.cls != 0x4140) {
      consume(stream, left, r.size);
      continue;
    }
    // The record's own length covers only its fixed part; the bits follow
    // it and are bounded by the bytes left.
    if (!r.has(kAreaImageFixed) || be16(r.p + 4) != 4 || r.p[22] != 0xF9) return -1;
    // Width and height are stored low byte first, unlike the positions and the sub-type in the
    // same record.
    const long long w = scaleAreaImage(le16(r.p + 24), r.p[23]);
    const long long h = scaleAreaImage(le16(r.p + 26), r.p[23]);
    if (w < 0 || h < 0) return -1;
    // One bit per pixel, with the height rounded up to a multiple of 8: 100 by 30 is counted as
    // 100 by 32, or 400 bytes. The scaled sizes can multiply beyond 32 bits, so the product stays
    // 64 bits wide until it is checked against left.
    const long long size = (h + 7) / 8 * 8 * w / 8;
    if (kAreaImageFixed + size > *left) return -1;
    SHORT a[2], b[2], c[2];
    foprintchgpos(a, r.p + 8, resolution, options);
    foprintchgpos(b, r.p + 12, resolution, options);
    foprintchgpos(c, r.p + 16, resolution, options);
    if (corner) *corner = pack(std::min({a[0], b[0], c[0]}), std::min({a[1], b[1], c[1]}));
    if (record) *record = r.p;
    if (width) *width = static_cast<int>(w);
    if (byteSize) *byteSize = static_cast<int>(size);
    // The outputs are already set and the image is not consumed, so after -4 a caller can read the
    // size needed, provide that capacity and call again from the same position.
    if (info->capacity < size + kAreaImageFixed) return -4;
    consume(stream, left, static_cast<int>(kAreaImageFixed + size));
    return 0;
  }
}
