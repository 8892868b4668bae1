// The QR Code command text: its parser, the automatic segmentation that
// chooses modes for a short bit stream, and the encode into a matrix.
#include <cctype>
#include <cstring>
#include <memory>

#include "qr.h"

namespace bcod::qr {

namespace {

// Turns a QR command text into a finished module matrix. QrEncodeSymbol creates the working state
// and copies the text; QrParseCommandText reads the header fields in fixed order and then fills
// the segment list, either from explicit segments or through QrSegmentAuto. The automatic way
// keeps a window of up to four runs of one character class and merges neighbours where that saves
// bits. Segments point into the text instead of owning data, so the text must stay alive until
// QrMakeSymbol has returned.
bool isAlphanumericClass(std::uint8_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || std::strchr(" $%*+-./:", c) != nullptr;
}

// Covers the Shift JIS codes 0x8140 to 0x9FFC and 0xE040 to 0xEBBF; the trail limit 0xBF applies
// to lead byte 0xEB alone.
bool isKanjiPair(std::uint8_t lead, std::uint8_t trail) {
  const bool leadOk =
      (lead >= 0x81 && lead <= 0x9F) || (lead >= 0xE0 && lead <= 0xEA) || (lead == 0xEB && trail <= 0xBF);
  return leadOk && trail >= 0x40 && trail <= 0xFC && trail != 0x7F;
}

// Narrowest mode that can hold both. It relies on the enum order numeric, alphanumeric, byte;
// kanji mixed with another mode falls back to byte.
int commonMode(int a, int b) {
  if (a == b) return a;
  if (a == kKanji || b == kKanji) return kByte;
  return a > b ? a : b;
}

// The segmentation window: three complete runs open to merging and the run
// being read, and the segment list it writes to.
struct Run {
  int mode = 0;
  int length = 0;
  const std::uint8_t* start = nullptr;
};

// Slots 0 to 2 hold complete runs once slot 3 is being read. Each rule removes one run by merging
// or output and moves the rest down.
struct Segmenter {
  QrEncoderState& s;
  // Version index whose character count widths price the runs; QrSegmentAuto raises it between
  // passes.
  int rangeVersion;
  Run slot[4];
  int count = 0;
  bool overflow = false;

  int cost(int mode, int length) const { return QrSegmentBits(mode, length, rangeVersion); }
  int cost(const Run& r) const { return cost(r.mode, r.length); }

  void output(const Run& r) {
    if (count >= kMaxSegments) {
      overflow = true;
      return;
    }
    s.segments[static_cast<size_t>(count++)] = QrSegment{static_cast<std::uint8_t>(r.mode), r.length, r.start};
  }
  void shiftFrom(int i) {
    for (int k = i; k < 3; ++k) slot[k] = slot[k + 1];
    slot[3] = Run{};
  }
  void merge(int first) {
    slot[first].mode = commonMode(slot[first].mode, slot[first + 1].mode);
    slot[first].length += slot[first + 1].length;
    shiftFrom(first + 1);
  }
  void outputFirst() {
    output(slot[0]);
    shiftFrom(0);
  }

  // Runs 0, 1, 2 complete; next is the class of the run after them, or -1
  // at the end of the data.
  void threeRunRule(int next) {
    const int x0 = cost(slot[0]), x1 = cost(slot[1]), x2 = cost(slot[2]);
    const int m01 = commonMode(slot[0].mode, slot[1].mode), m12 = commonMode(slot[1].mode, slot[2].mode);
    const int m012 = commonMode(m01, m12);
    const int x01 = cost(m01, slot[0].length + slot[1].length);
    const int x12 = cost(m12, slot[1].length + slot[2].length);
    const int x012 = cost(m012, slot[0].length + slot[1].length + slot[2].length);
    // Best price for runs 1 and 2, merged or apart, to set against drawing run 0 in.
    const int q = x12 < x1 + x2 ? x12 : x1 + x2;
    const bool merge12Pays = m12 != kByte && x12 <= x1 + x2;
    // Ties go to merging, which also keeps the segment list short.
    if (x012 <= x01 + x2) {
      if (x012 <= x0 + q) {
        const bool nextText = next == kNumeric || next == kAlphanumeric;
        // Run 0 would drag plain text into byte mode. When more text follows, runs 1 and 2 are
        // joined instead, so the text can grow into its own segment.
        if (m012 == kByte && x12 <= x1 + x2 && m12 == kAlphanumeric && nextText)
          merge(1);
        else
          merge(0);
      } else if (merge12Pays) {
        merge(1);
      } else {
        outputFirst();
      }
    } else if (x01 + x2 <= x0 + q) {
      merge(0);
    } else if (merge12Pays) {
      merge(1);
    } else {
      outputFirst();
    }
  }

  void twoRunRule() {
    const int m = commonMode(slot[0].mode, slot[1].mode);
    // With the standard's widths for versions 1 to 9, "A1" costs 19 + 18 = 37 bits as two segments
    // but 24 as one alphanumeric segment, so it is merged.
    if (cost(m, slot[0].length + slot[1].length) <= cost(slot[0]) + cost(slot[1]))
      merge(0);
    else
      outputFirst();
    // Either branch leaves exactly one run in slot 0, and this writes it out.
    output(slot[0]);
  }

  // One pass over the data; returns the characters read.
  int pass(const std::uint8_t* data, int length) {
    const std::uint8_t* end = data + length;
    int open = 0, characters = 0;
    const std::uint8_t* p = data;
    for (; p < end && characters < kMaxData && !overflow; ++characters) {
      int bytes = 1;
      const int cls = QrCharClass(p, end, bytes);
      if (characters == 0) {
        slot[0] = Run{cls, 0, p};
      } else if (cls != slot[open].mode) {
        // A run's length is known only when the next one starts; until then it stays 0 and just
        // start counts.
        slot[open].length = static_cast<int>(p - slot[open].start);
        slot[++open] = Run{cls, 0, p};
        if (open == 3) {
          threeRunRule(cls);
          // The rule has freed one slot, so the run being read has moved from slot 3 to slot 2.
          open = 2;
        }
      }
      p += bytes;
    }
    if (characters == 0) return 0;
    slot[open].length = static_cast<int>(p - slot[open].start);
    if (open == 0) {
      output(slot[0]);
    } else if (open == 1) {
      twoRunRule();
    } else {
      // At the end the last of three runs is complete too. This call reduces them to two, as
      // twoRunRule expects.
      threeRunRule(-1);
      twoRunRule();
    }
    return characters;
  }
};

// Versions 1 to 9, 10 to 26 and 27 to 40 each share one set of character count widths.
int rangeOf(int versionIndex) { return versionIndex < 9 ? 0 : versionIndex < 26 ? 1 : 2; }

bool isDigit(std::uint8_t c) { return c >= '0' && c <= '9'; }

int hexValue(std::uint8_t c) {
  if (isDigit(c)) return c - '0';
  c = static_cast<std::uint8_t>(std::toupper(c));
  return c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
}

// Explicit segments must hold characters of their mode: anything else
// would be written as a wrong value into the symbol.
bool segmentHoldsItsMode(const QrSegment& seg) {
  const std::uint8_t* d = seg.data;
  switch (seg.mode) {
    case kNumeric:
      for (int i = 0; i < seg.length; ++i)
        if (!isDigit(d[i])) return false;
      return true;
    case kAlphanumeric:
      for (int i = 0; i < seg.length; ++i)
        if (!isAlphanumericClass(static_cast<std::uint8_t>(std::toupper(d[i])))) return false;
      return true;
    case kKanji:
      if (seg.length % 2) return false;
      for (int i = 0; i < seg.length; i += 2)
        if (!isKanjiPair(d[i], d[i + 1])) return false;
      return true;
    default:
      return true;
  }
}

// Reads a number of one or two digits: two when the first is 0 or 1.
int readSmallNumber(const std::uint8_t*& p, const std::uint8_t* end) {
  if (p >= end || !isDigit(*p)) return -1;
  int value = *p++ - '0';
  // "12" reads as 12, but "35" reads as 3 and leaves the 5 for the next field. A position of 1
  // therefore has to be written 01 when the total follows.
  if ((value == 0 || value == 1) && p < end && isDigit(*p)) value = value * 10 + (*p++ - '0');
  return value;
}

short parseAppendField(const std::uint8_t*& p, const std::uint8_t* end, QrEncoderState& s) {
  ++p;
  const int position = readSmallNumber(p, end);
  const int total = readSmallNumber(p, end);
  if (position < 1 || position > 16 || total < 2 || total > 16 || total < position) return kMalformed;
  // Two hex digits and one separator of any kind must remain.
  if (end - p < 3) return kMalformed;
  const int high = hexValue(p[0]), low = hexValue(p[1]);
  if (high < 0 || low < 0) return kMalformed;
  p += 3;  // the parity and the separator
  s.appendPresent = 1;
  // Position 3 of 5 gives 2 * 16 + 4 = 36.
  s.appendPosition = static_cast<std::uint8_t>((position - 1) * 16 + (total - 1));
  s.appendParity = static_cast<std::uint8_t>(high * 16 + low);
  return kOk;
}

int modeOfLetter(std::uint8_t c) {
  switch (std::toupper(c)) {
    case 'N':
      return kNumeric;
    case 'A':
      return kAlphanumeric;
    case 'K':
      return kKanji;
    case 'B':
      return kByte;
    default:
      return -1;
  }
}

short parseExplicitSegments(const std::uint8_t* p, const std::uint8_t* end, QrEncoderState& s) {
  int count = 0, total = 0;
  while (p < end) {
    int mode = modeOfLetter(*p);
    QrSegment seg;
    if (mode == kByte) {
      ++p;
      // A byte segment states its length in four digits, so its data may contain commas and line
      // ends: "B0003a,b" holds the three bytes a,b.
      if (end - p < 4) return kMalformed;
      int length = 0;
      for (int i = 0; i < 4; ++i, ++p) {
        if (!isDigit(*p)) return kMalformed;
        length = length * 10 + (*p - '0');
      }
      if (end - p < length) return kMalformed;
      seg = QrSegment{kByte, length, p};
      p += length;
      while (p < end && *p != ',' && *p != '\n') ++p;
      if (p < end) ++p;
    } else {
      if (mode < 0)
        mode = kAlphanumeric;  // the letter is read again as data
      else
        ++p;
      const std::uint8_t* start = p;
      while (p < end && *p != ',' && *p != '\r' && p - start < kMaxData) ++p;
      seg = QrSegment{static_cast<std::uint8_t>(mode), static_cast<int>(p - start), start};
      // Accepts a comma, CR, LF or CR LF after the CR stop, so a segment may end with a line.
      if (p < end && *p == '\r') ++p;
      if (p < end && (*p == ',' || *p == '\n')) ++p;
    }
    total += seg.length;
    // Checked before storing, since count is the index of the next free entry.
    if (count >= kMaxSegments || total > kMaxData) return kTooLong;
    if (!segmentHoldsItsMode(seg)) return kMalformed;
    s.segments[static_cast<size_t>(count++)] = seg;
  }
  s.segmentCount = count;
  return kOk;
}

}  // namespace

int QrCharClass(const std::uint8_t* p, const std::uint8_t* end, int& bytes) {
  bytes = 1;
  if (isDigit(*p)) return kNumeric;
  if (isAlphanumericClass(*p)) return kAlphanumeric;
  if (end - p >= 2 && isKanjiPair(p[0], p[1])) {
    bytes = 2;
    return kKanji;
  }
  return kByte;
}

int QrSegmentAuto(const std::uint8_t* data, int length, QrEncoderState& s) {
  int rangeVersion = 0, characters = 0;
  for (int pass = 0; pass < 4; ++pass) {
    // Each pass starts with a fresh window and overwrites the segments of the pass before.
    Segmenter seg{s, rangeVersion, {}, 0, false};
    characters = seg.pass(data, length);
    if (seg.overflow) return -1;
    s.segmentCount = seg.count;
    s.version = QrChooseVersion(s.segments.data(), s.segmentCount, s);
    // Wider count fields change which merges pay, so the data is cut again when the version lands
    // in a higher range. Starting from index 0, a result of 12 leads to a second pass priced for
    // 12. A version of -1 also ends the loop and is left for the caller to test.
    if (s.version < 0 || rangeOf(s.version) <= rangeOf(rangeVersion)) break;
    rangeVersion = s.version;
  }
  return characters;
}

short QrParseCommandText(const std::uint8_t* text, int length, QrEncoderState& s) {
  const std::uint8_t* p = text;
  const std::uint8_t* end = text + length;
  // The order is append field, version, level, then A or M with one character after it, then the
  // data. "V05,QA,123" asks for version 5, level Q and automatic segmentation of 123.
  if (p < end && std::toupper(*p) == 'D') {
    const short result = parseAppendField(p, end, s);
    if (result) return result;
  }
  int requestedVersion = 0;
  if (p < end && std::toupper(*p) == 'V') {
    ++p;
    int digits = 0;
    while (p < end && isDigit(*p) && digits < 2) requestedVersion = requestedVersion * 10 + (*p++ - '0'), ++digits;
    if (digits == 0 || p >= end) return kMalformed;
    ++p;  // separator
    if (requestedVersion < 1) return kMalformed;
  }
  // Level M applies when no letter is given. It must be settled before QrSegmentAuto, because the
  // version choice depends on it.
  s.eccLevel = 1;
  if (p < end) {
    static constexpr char kLevels[] = "LMQH";
    const char* level = std::strchr(kLevels, std::toupper(*p));
    // strchr also finds the terminator for a zero byte; the second test rules that out.
    if (level && *level) {
      s.eccLevel = static_cast<int>(level - kLevels);
      ++p;
    }
  }
  s.mask = -1;
  // An M is read as the level first, so explicit segments at level M need "MM".
  if (end - p < 2 || (std::toupper(*p) != 'A' && std::toupper(*p) != 'M')) return kMalformed;
  s.automatic = std::toupper(*p) == 'A';
  p += 2;
  if (end - p > kMaxData) return kTooLong;
  if (s.automatic) {
    if (QrSegmentAuto(p, static_cast<int>(end - p), s) < 0) return kTooLong;
    if (s.version < 0) return kTooLong;
  } else {
    const short result = parseExplicitSegments(p, end, s);
    if (result) return result;
  }
  if (s.segmentCount == 0) return kMalformed;
  return QrMakeSymbol(s.segments.data(), s.segmentCount, requestedVersion, s) ? kOk : kTooLong;
}

short QrEncodeSymbol(const std::string& text, int model, QrSymbolMatrix& out) {
  // The three module maps alone take 3 * 177 * 177 = 93987 bytes, so the state lives on the heap.
  auto s = std::make_unique<QrEncoderState>();
  QrResetState(*s, model, 1);
  // The segments point into this copy for the length of the encode.
  const std::vector<std::uint8_t> copy(text.begin(), text.end());
  const short result = QrParseCommandText(copy.data(), static_cast<int>(copy.size()), *s);
  if (result) return result;
  out.size = s->size;
  out.cells.assign(static_cast<size_t>(s->size * s->size), 0);
  // The state's rows are kMaxSize apart, the result's only size apart: at size 21, row 2 moves
  // from offset 354 to 42.
  for (int y = 0; y < s->size; ++y)
    std::memcpy(&out.cells[static_cast<size_t>(y * s->size)], &s->masked[static_cast<size_t>(y * kMaxSize)],
                static_cast<size_t>(s->size));
  return kOk;
}

}  // namespace bcod::qr
