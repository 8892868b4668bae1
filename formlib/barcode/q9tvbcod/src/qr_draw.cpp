// The QR Code entries: the request check, the command text built from the
// caller's segments and options, the layout of a symbol in its rectangle,
// the painting of its dark modules and the size query.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "engine.h"
#include "qr.h"

namespace bcod::qr {

namespace {

// Turns a request for a QR symbol into painted modules, or into the size they would take. Both the
// drawing and the size entry first let checkRequest fill a TwoDCodeRequest, and the steps after
// that read it without changing it. A command text is built from it, QrEncodeSymbol turns the text
// into a module matrix, a layout step places the matrix in the rectangle and QrPaint fills its
// dark runs. With TDF_APPEND the data is first split over 2 to 16 symbols of one common version.
// The check must run before the switch to MM_TEXT, because the module size arrives in the caller's
// units.
constexpr short kBadParam = 16, kBadKind = 256, kNoBrush = 4, kRectSmall = 19;

// The validated request.
struct TwoDCodeRequest {
  int kind = 0;
  // True for several segments or for a single one with a mode of its own; false leaves the choice
  // of modes to the automatic segmentation.
  bool explicitSegments = false;
  DWORD flags = 0;
  int count = 0;
  const TwoDCodeSegment* segments = nullptr;
  // Filled by F2DCodeDraw after the mapping switch; the size query leaves these at 0 and never
  // reads them.
  int left = 0, top = 0, width = 0, height = 0;  // device units
  // 0 means not requested: the version is then the smallest that fits, and the error correction
  // level falls back to M.
  int version = 0, eccPercent = 0;
  // Measured along the symbol's own axes, so at 90 or 270 degrees moduleWidth runs vertically on
  // the device.
  int moduleWidth = 0, moduleHeight = 0;  // device units
  int angle = 0;
  // A position from 1 to appendCount draws that one symbol; -1 to -4 draw the whole series, as a
  // column for -1 and -2 and as a row for -3 and -4.
  int appendPosition = 0, appendCount = 0, appendParity = 0;
};

// Place of one symbol on the device. Unlike the request, its module width and height are already
// swapped for a quarter turn, so painting needs the angle for the matrix alone.
struct QrLayout {
  int left = 0, top = 0, totalHeight = 0, totalWidth = 0, quietZone = 0, moduleWidth = 0, moduleHeight = 0, angle = 0;
};

// Converts a module size in the DC's current mapping to device units.
void moduleSizeToDevice(HDC hdc, const TwoDCodeParam& p, int& width, int& height) {
  // The difference of two converted points cancels the window and viewport origins, and abs
  // removes the sign of a mapping whose axis runs the other way.
  POINT pts[2] = {{0, 0}, {p.lModuleWidth, p.lModuleHeight}};
  LPtoDP(hdc, pts, 2);
  width = std::abs(pts[1].x - pts[0].x);
  height = std::abs(pts[1].y - pts[0].y);
}

// Copies an optional field only when its flag is set, so a field without its flag may hold
// anything and the request keeps its 0 default.
short checkParam(HDC hdc, int kind, const TwoDCodeParam& p, TwoDCodeRequest& r) {
  r.flags = p.dwFlags;
  if (p.dwFlags & TDF_MODULE_SIZE) {
    moduleSizeToDevice(hdc, p, r.moduleWidth, r.moduleHeight);
    // A logical size that rounds to 0 device units is refused here, since a module would then have
    // no pixels.
    if (r.moduleWidth < 1 || r.moduleHeight < 1) return kBadParam;
  }
  if (p.dwFlags & TDF_VERSION) {
    if (p.lVersion < 1 || p.lVersion > (kind == 1 ? 14 : 40)) return kBadParam;
    r.version = p.lVersion;
  }
  if (p.dwFlags & TDF_ECC) {
    if (p.lEccPercent != 7 && p.lEccPercent != 15 && p.lEccPercent != 25 && p.lEccPercent != 30) return kBadParam;
    r.eccPercent = p.lEccPercent;
  }
  if (p.dwFlags & TDF_ANGLE) {
    if (p.lAngle != 0 && p.lAngle != 90 && p.lAngle != 180 && p.lAngle != 270) return kBadParam;
    r.angle = p.lAngle;
  }
  if (p.dwFlags & TDF_APPEND) {
    if (p.lAppendCount < 2 || p.lAppendCount > 16) return kBadParam;
    // Position 0 is neither a symbol of the series nor one of the four arrangements, so it is
    // refused.
    const bool position = p.lAppendPosition >= 1 && p.lAppendPosition <= p.lAppendCount;
    if (!position && (p.lAppendPosition < -4 || p.lAppendPosition > -1)) return kBadParam;
    r.appendPosition = p.lAppendPosition;
    r.appendCount = p.lAppendCount;
  }
  return kOk;
}

// The request check shared by drawing and measuring (in the DC's current
// mapping mode, so that the module size converts with the caller's units).
short checkRequest(HDC hdc, int kind, int count, const TwoDCodeSegment* segments, const TwoDCodeParam* param,
                   TwoDCodeRequest& r) {
  if (kind != 1 && kind != 2) return kBadKind;
  r.kind = kind;
  if (param) {
    const short result = checkParam(hdc, kind, *param, r);
    if (result) return result;
  }
  // The count has to be checked before segments[0] is read below.
  if (count < 1 || count > kMaxSegments) return kBadParam;
  r.count = count;
  r.segments = segments;
  r.explicitSegments = count > 1 || segments[0].mode != TDM_AUTO;
  for (int i = 0; i < count; ++i) {
    const TwoDCodeSegment& s = segments[i];
    if (s.length < 1 || !s.data) return kBadParam;
    // The mode later indexes the letter and mode tables, so a value outside this range must not
    // get past this point.
    if (r.explicitSegments && (s.mode < TDM_NUMERIC || s.mode > TDM_BYTE)) return kBadParam;
  }
  // The parity is the XOR of the bytes of the whole request, not of one symbol's share, so it is
  // the same in every symbol of the series. The two bytes 0x41 and 0x42 give 0x03.
  if (r.flags & TDF_APPEND)
    for (int i = 0; i < count; ++i)
      for (int j = 0; j < segments[i].length; ++j) r.appendParity ^= static_cast<std::uint8_t>(segments[i].data[j]);
  return kOk;
}

// Has to agree with levelLetter: the series split measures with this index, while the symbols are
// encoded by the letter. A request without a percentage gives M in both.
int levelIndex(const TwoDCodeRequest& r) {
  return r.eccPercent == 7 ? 0 : r.eccPercent == 25 ? 2 : r.eccPercent == 30 ? 3 : 1;
}

char levelLetter(const TwoDCodeRequest& r) {
  switch (r.eccPercent) {
    case 7:
      return 'L';
    case 25:
      return 'Q';
    case 30:
      return 'H';
    default:
      return 'M';
  }
}

// Text for a single symbol: optional version, level, A or M for automatic or explicit modes, then
// the data. At level M and version 5, a numeric segment 123 followed by a byte segment ab becomes
// "V05,MM,N123,B0002ab".
short QrBuildCommandText(const TwoDCodeRequest& r, std::string& text) {
  long total = 0;
  for (int i = 0; i < r.count; ++i) total += r.segments[i].length;
  // Besides bounding the text, this limit keeps the byte count below within its four digits.
  if (total > kMaxData) return kTooLong;
  text.clear();
  if (r.flags & TDF_VERSION) {
    char field[8];
    std::snprintf(field, sizeof field, "V%02d,", r.version);
    text += field;
  }
  text += levelLetter(r);
  text += r.explicitSegments ? "M," : "A,";
  if (!r.explicitSegments) {
    // Appended by length, so data containing zero bytes goes in whole.
    text.append(r.segments[0].data, static_cast<size_t>(r.segments[0].length));
    return kOk;
  }
  static constexpr char kLetters[] = "?NAKB";
  for (int i = 0; i < r.count; ++i) {
    const TwoDCodeSegment& s = r.segments[i];
    if (i) text += ',';
    text += kLetters[s.mode];
    if (s.mode == TDM_BYTE) {
      char count[8];
      std::snprintf(count, sizeof count, "%04d", static_cast<int>(s.length));
      text += count;
    }
    text.append(s.data, static_cast<size_t>(s.length));
  }
  return kOk;
}

// Offset within the slack by a two-bit placement value.
int placement(DWORD bits, int slack) { return bits == 1 ? 0 : bits == 3 ? slack : slack / 2; }

// Fits a block of modulesX x modulesY (symbol axes) into the rectangle; the
// layout's total extents are those of one symbol of n + 2q modules.
short layoutBlock(const TwoDCodeRequest& r, int n, int modulesX, int modulesY, int shiftX, int shiftY, QrLayout& out) {
  // Everything up to ox and oy is worked out in symbol axes. For a quarter turn the symbol's x
  // axis runs down the device, so it has the rectangle's height available.
  const bool turned = r.angle == 90 || r.angle == 270;
  const int ax = turned ? r.height : r.width, ay = turned ? r.width : r.height;
  int mw = r.moduleWidth, mh = r.moduleHeight;
  if (r.flags & TDF_MODULE_SIZE) {
    // A given module size is never shrunk to fit; without one, the largest whole number of device
    // units that fits both ways is taken, and the modules are square.
    if (ax < modulesX * mw || ay < modulesY * mh) return kRectSmall;
  } else {
    mw = mh = std::min(ax / modulesX, ay / modulesY);
    if (mw <= 0) return kRectSmall;
  }
  out.quietZone = r.flags & TDF_NO_QUIET_ZONE ? 0 : 4;
  const int s = n + 2 * out.quietZone;
  out.moduleWidth = turned ? mh : mw;
  out.moduleHeight = turned ? mw : mh;
  out.totalWidth = s * out.moduleWidth;
  out.totalHeight = s * out.moduleHeight;
  out.angle = r.angle;
  // Bits 0-1 of the flags place the block along the symbol's x axis and bits 2-3 along its y axis,
  // so the placement turns with the symbol. The shift then moves on to this symbol's place within
  // a series block.
  const int ox = placement(r.flags & 3, ax - modulesX * mw) + shiftX * mw;
  const int oy = placement(r.flags >> 2 & 3, ay - modulesY * mh) + shiftY * mh;
  // The symbol's own block start is the device left, top, right or bottom.
  int dx = ox, dy = oy;
  // Example for 90 degrees: a 200 x 300 rectangle and 29 x 29 modules give ax 300, ay 200 and a
  // module of min(10, 6) = 6, so the block is 174. Centred, ox is 63 and oy is 13. The symbol's y
  // axis runs leftwards, hence dx = 200 - 174 - 13 = 13, and dy = 63.
  switch (r.angle) {
    case 90:
      dx = r.width - out.totalWidth - oy, dy = ox;
      break;
    case 180:
      dx = r.width - out.totalWidth - ox, dy = r.height - out.totalHeight - oy;
      break;
    case 270:
      dx = oy, dy = r.height - out.totalHeight - ox;
      break;
    default:
      break;
  }
  out.left = r.left + dx;
  out.top = r.top + dy;
  return kOk;
}

short QrLayoutSingle(const TwoDCodeRequest& r, const QrSymbolMatrix& m, QrLayout& out) {
  const int s = m.size + (r.flags & TDF_NO_QUIET_ZONE ? 0 : 8);
  return layoutBlock(r, m.size, s, s, 0, 0, out);
}

// The matrix turned clockwise by the angle into a grid of the same size.
void QrRotateMatrix(int angle, const QrSymbolMatrix& m, std::vector<std::uint8_t>& grid) {
  // With n = 21 and 90 degrees, the top left module (0, 0) goes to row 0, column 20, and the
  // bottom left one (20, 0) to row 0, column 0.
  const int n = m.size;
  grid.assign(static_cast<size_t>(n * n), 0);
  for (int r = 0; r < n; ++r)
    for (int c = 0; c < n; ++c) {
      int gr = r, gc = c;
      if (angle == 90)
        gr = c, gc = n - 1 - r;
      else if (angle == 180)
        gr = n - 1 - r, gc = n - 1 - c;
      else if (angle == 270)
        gr = n - 1 - c, gc = r;
      grid[static_cast<size_t>(gr * n + gc)] = m.cells[static_cast<size_t>(r * n + c)];
    }
}

short QrPaint(HDC hdc, const QrSymbolMatrix& m, const QrLayout& l) {
  // The white is painted first, as the dark modules are the only thing drawn after it. Symbols of
  // a series stand 4 modules apart, so the white margin of one ends exactly where its neighbour's
  // modules begin and does not erase them.
  RECT area{l.left, l.top, l.left + l.totalWidth, l.top + l.totalHeight};
  if (l.quietZone == 0) {
    // No quiet zone of its own: the white reaches 4 modules beyond the area.
    area.left -= 4 * l.moduleWidth;
    area.top -= 4 * l.moduleHeight;
    area.right += 4 * l.moduleWidth;
    area.bottom += 4 * l.moduleHeight;
  }
  FillRect(hdc, &area, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  const HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  if (!black) return kNoBrush;
  std::vector<std::uint8_t> grid;
  QrRotateMatrix(l.angle, m, grid);
  const int n = m.size;
  // One fill for each run of dark modules along a row.
  for (int i = 0; i < n; ++i) {
    const std::uint8_t* row = grid.data() + static_cast<size_t>(i * n);
    for (int j = 0; j < n;) {
      if (!row[j]) {
        ++j;
        continue;
      }
      const int start = j;
      while (j < n && row[j]) ++j;
      const int x = l.left + (l.quietZone + start) * l.moduleWidth, y = l.top + (l.quietZone + i) * l.moduleHeight;
      // FillRect leaves out the right and bottom edges, so adjoining runs and rows meet without
      // overlap or gap.
      const RECT run{x, y, x + (j - start) * l.moduleWidth, y + l.moduleHeight};
      FillRect(hdc, &run, black);
    }
  }
  return kOk;
}

short encodeRequest(const TwoDCodeRequest& r, QrSymbolMatrix& m) {
  std::string text;
  const short built = QrBuildCommandText(r, text);
  if (built) return built;
  // Kind 1 is the encoder's model 0, kind 2 its model 1.
  return QrEncodeSymbol(text, r.kind == 1 ? 0 : 1, m);
}

short QrDrawSingle(HDC hdc, const TwoDCodeRequest& r) {
  QrSymbolMatrix m;
  const short encoded = encodeRequest(r, m);
  if (encoded) return encoded;
  QrLayout layout;
  const short laid = QrLayoutSingle(r, m, layout);
  if (laid) return laid;
  return QrPaint(hdc, m, layout);
}

// ---- structured append: one request spread over 2 ... 16 symbols ----------

// One character of the request: where it lies, its size and its estimate.
struct SeriesChar {
  // offset and bytes count within the caller's segment. A two-byte character is one entry, so a
  // split between entries cannot cut it in half.
  int segment, offset, bytes;
  double estimate;
};

// The data of one symbol of a series: pieces of the caller's segments.
struct SeriesPiece {
  int segment, offset, length;
};
using QrSeriesPart = std::vector<SeriesPiece>;

// Measures how characters of the request fit into symbols. It keeps a reference to the request,
// which must outlive it, and classify has to fill chars before the other measurements are used.
struct Series {
  const TwoDCodeRequest& r;
  int model, level;
  std::vector<SeriesChar> chars;

  int mode(int segment) const {
    static constexpr int kModeOf[5] = {kByte, kNumeric, kAlphanumeric, kKanji, kByte};
    return kModeOf[r.segments[segment].mode];
  }
  const std::uint8_t* bytes(int segment) const {
    return reinterpret_cast<const std::uint8_t*>(r.segments[segment].data);
  }

  void classify() {
    // Approximate bits for a character, indexed by QrMode: three digits take 10 bits, two
    // alphanumerics 11, a byte 8 and a kanji 13. They only balance the split; whether a part
    // really fits is decided by fitsIn.
    static constexpr double kEstimate[4] = {3.3, 5.5, 8, 13};
    for (int sgm = 0; sgm < r.count; ++sgm) {
      const std::uint8_t* d = bytes(sgm);
      const int length = r.segments[sgm].length;
      for (int i = 0; i < length;) {
        int size = 1, cls = mode(sgm);
        if (!r.explicitSegments)
          cls = QrCharClass(d + i, d + length, size);
        else if (cls == kKanji)
          size = 2;
        // A two-byte character cut off at the segment's end counts as one byte, which keeps the
        // pieces inside the data.
        size = std::min(size, length - i);
        chars.push_back(SeriesChar{sgm, i, size, kEstimate[cls]});
        i += size;
      }
    }
  }

  // The pieces of characters [from, to).
  QrSeriesPart piecesOf(int from, int to) const {
    QrSeriesPart part;
    for (int i = from; i < to; ++i) {
      const SeriesChar& c = chars[static_cast<size_t>(i)];
      // A new piece starts only where the segment changes. Characters of one segment lie next to
      // each other, so adding up their bytes is enough to extend it.
      if (part.empty() || part.back().segment != c.segment) part.push_back(SeriesPiece{c.segment, c.offset, 0});
      part.back().length += c.bytes;
    }
    return part;
  }

  // Version index of a symbol holding characters [from, to), -1 when none.
  int versionOf(int from, int to) const {
    // The state holds three full-size module maps, about 94 KB together, so it is kept on the
    // heap.
    auto s = std::make_unique<QrEncoderState>();
    QrResetState(*s, model, level);
    // Set after the reset and before measuring, since every symbol of a series carries the append
    // header.
    s->appendPresent = 1;
    const QrSeriesPart part = piecesOf(from, to);
    if (part.empty()) return -1;  // no character: nothing for a symbol of the series to hold
    if (!r.explicitSegments) {
      const SeriesPiece& p = part.front();
      if (QrSegmentAuto(bytes(p.segment) + p.offset, p.length, *s) < 0) return -1;
      return s->version;
    }
    std::vector<QrSegment> segments;
    for (const SeriesPiece& p : part)
      segments.push_back(QrSegment{static_cast<std::uint8_t>(mode(p.segment)), p.length, bytes(p.segment) + p.offset});
    return QrChooseVersion(segments.data(), static_cast<int>(segments.size()), *s);
  }
  bool fitsIn(int from, int to, int v) const {
    const int found = versionOf(from, to);
    return found >= 0 && found <= v;
  }

  int numericCapacity(int v) const {
    // The character count field grows with the version: 10 bits up to version 9, 12 up to 26 and
    // 14 above; v is one less than the version.
    const int countBits = v < 9 ? 10 : v < 26 ? 12 : 14;
    const int bits = 8 * QrDataCodewords(model, v, level) - 4 - countBits - (model == 0 ? 4 : 0);
    // Three digits take 10 bits, a remaining two 7 and a remaining one 4. With 16 data codewords
    // at version 1 of model 2, 128 - 14 = 114 bits hold 33 digits, and the 4 bits left hold one
    // more: 34.
    return bits / 10 * 3 + (bits % 10 >= 7 ? 2 : bits % 10 >= 4 ? 1 : 0);
  }

  // The end of the fullest symbol at version v starting at character from.
  int fillToMaximum(int from, int v) const {
    const int total = static_cast<int>(chars.size());
    const int low = QrCapacity(model, v, level) - 6;
    if (r.explicitSegments) {
      int bytesHeld = 0, end = from;
      while (end < total) {
        bytesHeld += chars[static_cast<size_t>(end)].bytes;
        if (bytesHeld >= low && !fitsIn(from, end + 1, v)) break;
        ++end;
      }
      return end;
    }
    // Answering the whole remainder first also means that total can serve as the failing upper end
    // of the search below.
    if (fitsIn(from, total, v)) return total;
    // Bisection on the prefix: lo fits, hi does not.
    int lo = from, hi = total, held = 0;
    // Moves the lower end up by byte count alone, which spares most of the costly trial
    // segmentations.
    for (int i = from; i < total && held + chars[static_cast<size_t>(i)].bytes <= low; ++i)
      held += chars[static_cast<size_t>(i)].bytes, lo = i + 1;
    held = 0;
    for (int i = from; i < total; ++i) {
      held += chars[static_cast<size_t>(i)].bytes;
      if (held >= numericCapacity(v)) {
        hi = std::min(total, i + 1);
        break;
      }
    }
    if (hi <= lo) hi = lo + 1;
    while (hi - lo > 1) {
      const int mid = (lo + hi) / 2;
      (fitsIn(from, mid, v) ? lo : hi) = mid;
    }
    return lo;
  }

  // Fills symbol after symbol as full as possible. Running out of characters before the last
  // symbol still counts as fitting; a symbol that cannot take even one character fails at once.
  bool fitsSeries(int v) const {
    const int total = static_cast<int>(chars.size());
    int from = 0;
    for (int symbol = 0; symbol < r.appendCount && from < total; ++symbol) {
      const int end = fillToMaximum(from, v);
      if (end == from) return false;
      from = end;
    }
    return from >= total;
  }

  // The common version index, or -1.
  int QrSeriesVersion() const {
    // A rough bit total that only picks where the search starts, so it need not be exact;
    // fitsSeries has the last word. Eight digits count 20 + 7 + 18 = 45 bits.
    long bits = 0;
    for (int sgm = 0; sgm < r.count; ++sgm) {
      const int L = r.segments[sgm].length;
      if (!r.explicitSegments)
        bits += 8L * L + 20;
      else if (mode(sgm) == kNumeric)
        bits += 10L * (L / 3) + (L % 3 == 0 ? 0 : L % 3 == 1 ? 4 : 7) + 18;
      else if (mode(sgm) == kAlphanumeric)
        bits += 11L * (L / 2) + (L % 2 ? 6 : 0) + 17;
      else if (mode(sgm) == kKanji)
        bits += 13L * L + 16;
      else
        bits += 8L * L + 20;
    }
    const int last = QrLastVersion(model) - 1;
    int start = last;
    for (int v = 0; v <= last; ++v)
      if (8L * QrCapacity(model, v, level) >= bits / r.appendCount + 8) {
        start = v;
        break;
      }
    // A fitting start is lowered until the next smaller version fails; otherwise the search goes
    // upwards to the model's last version.
    if (fitsSeries(start)) {
      while (start > 0 && fitsSeries(start - 1)) --start;
      return start;
    }
    for (int v = start + 1; v <= last; ++v)
      if (fitsSeries(v)) return v;
    return -1;
  }
};

// Splits the request into one part per symbol (character ranges).
short QrSplitSeries(const TwoDCodeRequest& r, std::vector<QrSeriesPart>& parts, int& versionIndex) {
  Series series{r, r.kind == 1 ? 0 : 1, levelIndex(r), {}};
  series.classify();
  const int total = static_cast<int>(series.chars.size());
  // Every symbol needs at least one character.
  if (total < r.appendCount) return kTooLong;
  versionIndex = series.QrSeriesVersion();
  if (versionIndex < 0) return kTooLong;
  // A requested version may be larger than the one found but not smaller. The split is still
  // measured at the version found.
  if ((r.flags & TDF_VERSION) && r.version - 1 < versionIndex) return kTooLong;
  double sum = 0;
  for (const SeriesChar& c : series.chars) sum += c.estimate;
  // Each symbol's share of the estimated bits, so that the series comes out evenly filled rather
  // than full at the front.
  const double budget = sum / r.appendCount;
  std::vector<int> ends(static_cast<size_t>(r.appendCount));
  int fixed = 0, fixedEnd = 0;
  // Each round spreads the characters over the symbols not yet fixed. If one of them fails, the
  // first unfixed symbol is filled to its maximum and the rest is spread again; as every round
  // fixes one symbol, the loop ends after at most appendCount rounds.
  while (true) {
    // Proportional pass over the unfixed symbols.
    double b = 0;
    int from = fixedEnd, failed = -1;
    for (int symbol = fixed; symbol < r.appendCount; ++symbol) {
      int end = from;
      if (symbol == r.appendCount - 1) {
        end = total;
      } else {
        // Unused budget carries over to the next symbol, and the first character is taken whatever
        // it costs. Ten byte characters over four symbols have a budget of 20 each: the first
        // takes 2 and leaves 4, the second 2 and leaves 8, the third 3, and the last gets the
        // remaining 3.
        b += budget;
        if (end < total) b -= series.chars[static_cast<size_t>(end++)].estimate;
        while (end < total && b - series.chars[static_cast<size_t>(end)].estimate > 0)
          b -= series.chars[static_cast<size_t>(end++)].estimate;
      }
      ends[static_cast<size_t>(symbol)] = end;
      if (failed < 0 && (end == from || !series.fitsIn(from, end, versionIndex))) failed = symbol;
      from = end;
    }
    if (failed < 0) break;
    // The first unfixed symbol takes as much as it can hold and is fixed.
    fixedEnd = series.fillToMaximum(fixedEnd, versionIndex);
    ends[static_cast<size_t>(fixed)] = fixedEnd;
    if (++fixed == r.appendCount) {
      if (fixedEnd < total) return kTooLong;
      break;
    }
  }
  parts.clear();
  for (int symbol = 0, from = 0; symbol < r.appendCount; ++symbol) {
    parts.push_back(series.piecesOf(from, ends[static_cast<size_t>(symbol)]));
    from = ends[static_cast<size_t>(symbol)];
  }
  return kOk;
}

// The command text of symbol i (1-based) of the series.
std::string QrSeriesText(const TwoDCodeRequest& r, const std::vector<QrSeriesPart>& parts, int versionIndex, int i) {
  char head[32];
  const int version = r.flags & TDF_VERSION ? r.version : versionIndex + 1;
  // Symbol 2 of 3 with parity 0x5a, version 5, level M and automatic modes starts
  // "D02035a,V05,MA,". Naming the version in every symbol gives them all the same size, which the
  // series layout relies on.
  std::snprintf(head, sizeof head, "D%02d%02d%02x,V%02d,%c%c,", i, r.appendCount, r.appendParity, version,
                levelLetter(r), r.explicitSegments ? 'M' : 'A');
  std::string text = head;
  static constexpr char kLetters[] = "?NAKB";
  bool first = true;
  for (const SeriesPiece& p : parts[static_cast<size_t>(i - 1)]) {
    const TwoDCodeSegment& s = r.segments[p.segment];
    if (r.explicitSegments) {
      if (!first) text += ',';
      text += kLetters[s.mode];
      if (s.mode == TDM_BYTE) {
        char count[8];
        // The count is that of the piece, not of the segment: a segment divided between two
        // symbols starts afresh in each with its own letter and count.
        std::snprintf(count, sizeof count, "%04d", p.length);
        text += count;
      }
    }
    first = false;
    text.append(s.data + p.offset, static_cast<size_t>(p.length));
  }
  return text;
}

short QrLayoutSeries(const TwoDCodeRequest& r, const QrSymbolMatrix& m, int i, QrLayout& out) {
  const int n = m.size, q = r.flags & TDF_NO_QUIET_ZONE ? 0 : 4;
  // Neighbours share one gap of 4 modules, so the pitch is n + 4 and the last gap is dropped.
  // Three symbols of 21 modules with quiet zones need 3 * 25 + 8 - 4 = 79 modules.
  const int across = n + 2 * q, along = r.appendCount * (n + 4) + 2 * q - 4;
  const bool horizontal = r.appendPosition <= -3;
  // -1 and -3 put the first symbol at the start of the block, -2 and -4 at its end.
  const int k = r.appendPosition == -1 || r.appendPosition == -3 ? i - 1 : r.appendCount - i;
  const int shift = k * (n + 4);
  return horizontal ? layoutBlock(r, n, along, across, shift, 0, out) : layoutBlock(r, n, across, along, 0, shift, out);
}

short QrDrawSeries(HDC hdc, const TwoDCodeRequest& r) {
  std::vector<QrSeriesPart> parts;
  int versionIndex = 0;
  // The split covers the whole series even when one symbol is drawn, because that symbol's share
  // and version depend on all the others.
  const short split = QrSplitSeries(r, parts, versionIndex);
  if (split) return split;
  const int first = r.appendPosition >= 1 ? r.appendPosition : 1;
  const int last = r.appendPosition >= 1 ? r.appendPosition : r.appendCount;
  for (int i = first; i <= last; ++i) {
    QrSymbolMatrix m;
    // Symbols are encoded and painted in turn, so an error in a later one leaves the earlier ones
    // on the device.
    const short encoded = QrEncodeSymbol(QrSeriesText(r, parts, versionIndex, i), r.kind == 1 ? 0 : 1, m);
    if (encoded) return encoded;
    QrLayout layout;
    const short laid = r.appendPosition >= 1 ? QrLayoutSingle(r, m, layout) : QrLayoutSeries(r, m, i, layout);
    if (laid) return laid;
    const short painted = QrPaint(hdc, m, layout);
    if (painted) return painted;
  }
  return kOk;
}

// Modules across and along of a series drawing: n each for one symbol.
short QrSeriesSize(const TwoDCodeRequest& r, int& modulesX, int& modulesY) {
  std::vector<QrSeriesPart> parts;
  int versionIndex = 0;
  const short split = QrSplitSeries(r, parts, versionIndex);
  if (split) return split;
  QrSymbolMatrix m;
  // One symbol is enough to learn n, as the whole series has the same version.
  const short encoded = QrEncodeSymbol(QrSeriesText(r, parts, versionIndex, 1), r.kind == 1 ? 0 : 1, m);
  if (encoded) return encoded;
  const int n = m.size, row = n * r.appendCount + 4 * (r.appendCount - 1);
  modulesX = r.appendPosition == -3 || r.appendPosition == -4 ? row : n;
  modulesY = r.appendPosition == -1 || r.appendPosition == -2 ? row : n;
  return kOk;
}

short QrDraw(HDC hdc, const TwoDCodeRequest& r) {
  return r.flags & TDF_APPEND ? QrDrawSeries(hdc, r) : QrDrawSingle(hdc, r);
}

// Extent of the symbol or series in device units (width, height).
short QrGetSize(const TwoDCodeRequest& r, int& width, int& height) {
  int modulesX = 0, modulesY = 0;
  if (r.flags & TDF_APPEND) {
    const short result = QrSeriesSize(r, modulesX, modulesY);
    if (result) return result;
  } else {
    QrSymbolMatrix m;
    const short encoded = encodeRequest(r, m);
    if (encoded) return encoded;
    modulesX = modulesY = m.size;
  }
  const int q = r.flags & TDF_NO_QUIET_ZONE ? 0 : 8;
  width = (modulesX + q) * r.moduleWidth;
  height = (modulesY + q) * r.moduleHeight;
  // The extents were worked out in symbol axes; a quarter turn exchanges them on the device.
  if (r.angle == 90 || r.angle == 270) std::swap(width, height);
  return kOk;
}

void setError(short* error, short code) {
  if (error) *error = code;
}

}  // namespace

}  // namespace bcod::qr

using namespace bcod;
using namespace bcod::qr;

ZUN_EXPORT DWORD WINAPI F2DCodeGetFunc(void) { return 3; }

ZUN_EXPORT BOOL WINAPI F2DCodeDraw(HDC hdc, RECT* rect, int kind, int count, const TwoDCodeSegment* segments,
                                   const TwoDCodeParam* param, short* error) {
  // Without an error pointer the call fails before anything is drawn, even when the other
  // arguments are good.
  if (!hdc || !rect || !segments || count <= 0) return setError(error, kBadParam), FALSE;
  if (!error) return FALSE;
  *error = 0;
  TwoDCodeRequest r;
  // The module size converts in the caller's mapping, the rest in device units.
  short result = checkRequest(hdc, kind, count, segments, param, r);
  POINT corners[2] = {{rect->left, rect->top}, {rect->right, rect->bottom}};
  MapModeSave save;
  // Done even when the check has failed, so that both exits below can switch back in the same way.
  const int previous = switchMapMode(hdc, MM_TEXT, corners, 2, save);
  if (!result) {
    // A mapping with an axis running the other way can swap the corners, so the rectangle is put
    // in order here.
    r.left = std::min(corners[0].x, corners[1].x);
    r.top = std::min(corners[0].y, corners[1].y);
    r.width = std::abs(corners[1].x - corners[0].x);
    r.height = std::abs(corners[1].y - corners[0].y);
    result = QrDraw(hdc, r);
  }
  if (result) {
    // No points are passed back on failure, and the caller's rectangle stays as it was.
    switchMapMode(hdc, previous, nullptr, 0, save);
    *error = result;
    return FALSE;
  }
  switchMapMode(hdc, previous, corners, 2, save);
  *rect = RECT{corners[0].x, corners[0].y, corners[1].x, corners[1].y};
  return TRUE;
}

ZUN_EXPORT BOOL WINAPI FGet2DCodeSize(HDC hdc, int kind, int count, const TwoDCodeSegment* segments,
                                      const TwoDCodeParam* param, int size[2], short* error) {
  if (!hdc || !segments || !size || count <= 0) return setError(error, kBadParam), FALSE;
  if (!error) return FALSE;
  *error = 0;
  TwoDCodeRequest r;
  short result = checkRequest(hdc, kind, count, segments, param, r);
  // There is no rectangle to derive a module size from here, so the caller has to give one.
  if (!result && !(r.flags & TDF_MODULE_SIZE)) result = kBadParam;
  int width = 0, height = 0;
  if (!result) result = QrGetSize(r, width, height);
  if (result) return *error = result, FALSE;
  // Device extents back to the caller's logical units.
  POINT pts[2] = {{0, 0}, {width, height}};
  // The mapping mode was not changed in this entry, so the caller's own mapping is still in force.
  // As in moduleSizeToDevice, taking the difference of two points removes the origins.
  DPtoLP(hdc, pts, 2);
  size[0] = std::abs(pts[1].x - pts[0].x);
  size[1] = std::abs(pts[1].y - pts[0].y);
  return TRUE;
}
