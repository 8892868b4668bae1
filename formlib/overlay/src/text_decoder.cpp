// The text decoder: text attribute records, then one plain or boxed text
// record whose characters are counted by the text's code.
#include <cstring>

#include "decoder_internal.h"
#include "w32base/module_abi.h"

using namespace fodecode;

namespace {

// The two fonts whose texts are drawn as marked texts (names in EBCDIC).
constexpr BYTE kMarkedFonts[2][8] = {{0xC8, 0xE7, 0xC1, 0xC1, 0xC1, 0xC1, 0xC4, 0xC1},
                                     {0xC8, 0xE7, 0xC1, 0xC1, 0xC1, 0xC1, 0xD3, 0xC1}};

// Numbers count from 1, and 0 means no table entry. With entrySize 32, font 3 is compared at byte
// 64, by the first 8 bytes of its entry. Data kind 2 skips the lookup and gets textKind 4;
// otherwise the kind restarts at 0, so an earlier marked font does not linger.
void selectFont(unsigned number, FoTextInfo* info, const FoTextContext* ctx) {
  info->font1 = info->font2 = static_cast<SHORT>(number);
  if (ctx->dataKind == 2) {
    info->textKind = 4;
    return;
  }
  info->textKind = 0;
  if (!ctx->fontTable || number == 0 || ctx->entrySize < 8) return;
  const BYTE* entry = ctx->fontTable + static_cast<std::size_t>(number - 1) * ctx->entrySize;
  for (const auto& name : kMarkedFonts)
    if (std::memcmp(entry, name, 8) == 0) info->textKind = 2;
}

// The slant of a character direction as one of 45, 60, 75 and 90 degrees;
// t is its tangent in 16.16 fixed point.
SHORT slantAngle(long long t) {
  // The bounds are the tangents of 45, 60 and 75 degrees times 65536, each inclusive, so a slant
  // between two steps takes the larger angle: 1.5 is 98304 and gives 60. Zero and negative
  // tangents fall through to 90.
  if (t >= 1 && t <= 65536) return 45;
  if (t > 65536 && t <= 113512) return 60;
  if (t > 113512 && t <= 244584) return 75;
  return 90;
}

// A tangent t = (num·655360 / den + 5) / 10; a zero divisor is an upright slant.
long long tangent(long long num, long long den) { return den == 0 ? 0 : (num * 655360 / den + 5) / 10; }

void readDirection(const Record& r, FoTextInfo* info) {
  const int a = sbe16(r.p + 2), b = sbe16(r.p + 4), c = sbe16(r.p + 6), d = sbe16(r.p + 8);
  static constexpr struct {
    int a, b, c, d, orientation;
  } kUpright[] = {{0, 1, 1, 0, 0}, {-1, 0, 0, 1, 2}, {0, -1, -1, 0, 1}, {1, 0, 0, -1, 3}};
  // Upright directions may come as unit values, which the 1000-scaled tests below would not match.
  for (const auto& u : kUpright) {
    if (a == u.a && b == u.b && c == u.c && d == u.d) {
      info->orientation = static_cast<BYTE>(u.orientation);
      info->angle = 90;
      return;
    }
  }
  // The pair (c, d) picks the orientation and (a, b) the slant, with signs turned so that a
  // forward slant gives a positive quotient. For a = 268, b = 1000, c = 1000, d = 0 the tangent is
  // 244537, so the angle is 75.
  long long t = 0;
  if (c == 1000 && d == 0) {
    info->orientation = 0, t = tangent(b, a);
  } else if (c == 0 && d == 1000) {
    info->orientation = 2, t = tangent(-a, b);
  } else if (c == -1000 && d == 0) {
    info->orientation = 1, t = tangent(b, a);
  } else if (c == 0 && d == -1000) {
    info->orientation = 3, t = tangent(a, -b);
  } else {
    // An unknown direction leaves orientation and angle as they were, and the caller still counts
    // the record as applied.
    return;
  }
  info->angle = slantAngle(t);
}

void readLayout(const Record& r, FoTextInfo* info) {
  info->layoutPresent = r.p[2] || r.p[3];
  // The record stores these words in another order than layout does: layout[0] comes from byte 14,
  // layout[1] from byte 6.
  static constexpr int kOffsets[5] = {14, 6, 12, 10, 8};
  for (int k = 0; k < 5; ++k) info->layout[k] = static_cast<SHORT>(be16(r.p + kOffsets[k]));
  const unsigned mode = be16(r.p + 16);
  info->layout[5] = static_cast<SHORT>(mode == 0 ? 0 : mode == 1 ? 1 : 2);
  info->layoutFlags = static_cast<SHORT>(be16(r.p + 4) & 3);
}

// The two positions of class 0x5280, handed out once the text is read.
struct Positions {
  bool given = false;
  int first = 0, second = 0;
};

// Applies a text attribute record: 1 applied, 0 not one, -1 too short.
int applyTextAttribute(const Record& r, FoTextInfo* info, FoTextContext* ctx, int resolution,
                       const FoOptions* options, Positions* positions) {
  auto need = [&](int end) { return r.has(end) ? 1 : -1; };
  switch (r.cls) {
    case 0x5140:
      if (need(4) < 0) return -1;
      selectFont(be16(r.p + 2), info, ctx);
      return 1;
    case 0x5180:
      if (need(6) < 0) return -1;
      // Whole part and 16-bit fraction become hundredths, with the fraction rounded up: 10 and
      // 0x8000 give 1050, 10 and 1 give 1001.
      info->size5180 = static_cast<SHORT>(sbe16(r.p + 2) * 100 + (static_cast<long long>(be16(r.p + 4)) * 100 + 65535) / 65536);
      return 1;
    case 0x51A0:
      if (need(6) < 0) return -1;
      // Here a signed 16.16 value is cut toward zero instead: 0x00018000 gives 150. The 64-bit
      // product keeps large sizes from overflowing before the division.
      info->size51A0 = static_cast<SHORT>(static_cast<long long>(static_cast<int>(be32(r.p + 2))) * 100 / 65536);
      return 1;
    case 0x51C0:
      if (need(3) < 0) return -1;
      info->color = foprintcolor(r.p[2], options);
      return 1;
    case 0x51E0:
      if (need(4) < 0) return -1;
      info->value51E0 = static_cast<SHORT>(be16(r.p + 2));
      return 1;
    case 0x5200:
      if (need(10) < 0) return -1;
      readDirection(r, info);
      return 1;
    case 0x5220:
      if (need(4) < 0) return -1;
      info->attribute = r.p[3];
      return 1;
    case 0x5260:
      if (need(6) < 0) return -1;
      info->attributes5260[0] = r.p[4];
      info->attributes5260[1] = r.p[5];
      return 1;
    case 0x5280: {
      if (need(12) < 0) return -1;
      SHORT a[2], b[2];
      foprintchgpos(a, r.p + 4, resolution, options);
      foprintchgpos(b, r.p + 8, resolution, options);
      *positions = {true, pack(a), pack(b)};
      return 1;
    }
    case 0x5480:
      if (need(4) < 0) return -1;
      info->value5480 = static_cast<SHORT>(be16(r.p + 2));
      return 1;
    case 0x54A0:
      if (need(8) < 0) return -1;
      (r.p[2] == 1 ? info->font2 : info->font1) = static_cast<SHORT>(be16(r.p + 6));
      // Only one of the two fonts changes here. A later 0x5140 record sets both again and chooses
      // the kind anew, so the order of the records matters.
      info->textKind = 4;
      return 1;
    case 0x5500:
      if (need(18) < 0) return -1;
      readLayout(r, info);
      return 1;
    case kOption:
      if (need(3) < 0) return -1;
      switch (r.sub()) {
        // These options are accepted without effect; any other yields 0, which fordcharacter turns
        // into a failure.
        case 0x09: case 0x13: case 0x1D: case 0x48: case 0x49: case 0x4A: return 1;
        default: return 0;
      }
    default:
      return 0;
  }
}

// Mainframe text: shift bytes 0x28 and 0x29 around double-byte runs, 0x30
// with a second byte as control pairs. Counts the bytes of the first run.
void countMainframe(const BYTE* text, int length, FoTextInfo* info, const BYTE** first) {
  info->codeKind = 1;
  info->mixFlags = 2;
  // Skips leading shift and control bytes. A 0x29 ends the skipping, as does a 0x30 with no second
  // byte, which then leaves an empty run.
  int i = 0;
  while (i < length) {
    if (text[i] == 0x28) {
      ++i;
    } else if (text[i] == 0x30 && i + 1 < length) {
      if (text[i + 1] == 0xF7) info->textKind = 2;
      i += 2;
    } else if (text[i] == 0x29) {
      ++i;
      break;
    } else {
      break;
    }
  }
  *first = text + i;
  int run = 0;
  while (i + run < length && text[i + run] != 0x29 && text[i + run] != 0x30) ++run;
  // An odd last byte is dropped, since characters take two bytes: 28 45 66 45 67 29 gives count 4
  // and first at the 45 after the shift.
  info->count = static_cast<SHORT>(run / 2 * 2);
}

void countShiftJis(const BYTE* text, int length, FoTextInfo* info) {
  info->codeKind = 4;
  BYTE mix = 4;
  int count = 0;
  for (int i = 0; i < length; ++count) {
    // Bit 4 is always set; bit 1 records a character starting below 0x80, bit 2 one starting at or
    // above it. A character cut off by the end of the text still counts.
    mix |= text[i] < 0x80 ? 1 : 2;
    i += foclen_sjis(text[i]);
  }
  info->mixFlags = mix;
  info->count = static_cast<SHORT>(count);
}

}  // namespace

// Returns 0 once a text record is read, nextRecord's own nonzero code if that stops the loop, and
// otherwise -1. Attributes applied before a failure stay in info and their records stay consumed,
// while the start, the positions and the text pointer are written only on success.
ZUN_EXPORT int fordcharacter(const BYTE** stream, int* left, FoTextInfo* info, int resolution,
                             FoTextContext* context, FoOptions* options) {
  if (!stream || !*stream || !left || !info || !context || !options || !validResolution(resolution)) return -1;
  // At 600 dpi the divisor is 24 and its half 12; an odd divisor has its half rounded up. The
  // resolution check above must come first, as this divides by it.
  context->divisor = static_cast<BYTE>(14400 / resolution);
  context->halfDivisor = static_cast<BYTE>((context->divisor + 1) / 2);
  Record r;
  Positions positions;
  for (;;) {
    if (const int rc = nextRecord(stream, left, &r); rc) return rc;
    if (r.cls == 0x4080 || r.cls == 0x4280) break;
    // An unknown record and one that is too short both end the decoding, and the record is left
    // unconsumed.
    if (r.measured || applyTextAttribute(r, info, context, resolution, options, &positions) != 1) return -1;
    consume(stream, left, r.size);
  }
  // Offsets count from the class word of a record with a length word (409F,
  // 429F); a short record has none, so its fields sit two bytes earlier.
  const bool boxed = r.cls == 0x4280;
  const int shift = r.p[1] == 0x9F ? 0 : -2;
  const int textAt = (boxed ? 22 : 12) + shift;
  // The fixed fields are checked before the length word is read from them, then the whole text.
  // For a short boxed record that means 18 bytes, with the length at 16 and the text from 20.
  if (!r.has((boxed ? 20 : 12) + shift)) return -1;
  auto at = [&](int offset) { return r.p + offset + shift; };
  const int length = static_cast<int>(be16(at(boxed ? 18 : 10)));
  if (!r.has(textAt + length)) return -1;
  // The origin in 1/1440 inch for the stored-unit start of plain text.
  const int originX = options->originX * 1440 / resolution, originY = options->originY * 1440 / resolution;
  int start = 0;
  if (boxed) {
    SHORT p[2];
    foprintchgpos(p, at(4), resolution, options);
    start = pack(p);
    info->boxWidth = static_cast<WORD>(be16(at(8)) * 1440 / resolution);
    info->boxHeight = static_cast<WORD>(be16(at(10)) * 1440 / resolution);
  } else {
    // Must run before countMainframe, which may raise the kind to 2 again on a 0x30 0xF7 pair. For
    // data kind 0 this drops the kind set by the font records.
    if (context->dataKind == 0) info->textKind = 0;
    // The vertical value changes sign: with no origin, 100 and -200 become 101 and 201.
    start = pack(sbe16(at(4)) + 1 + originX, 1 - sbe16(at(6)) + originY);
  }
  info->recordKind = boxed ? 1 : 0;
  info->length = static_cast<SHORT>(length);
  const BYTE* text = r.p + textAt;
  const BYTE* first = text;
  // Boxed text is counted by textCode even for data kinds 0 and 1. Codes other than 3 count one
  // character per byte.
  if (context->dataKind <= 1 && !boxed) {
    countMainframe(text, length, info, &first);
  } else if (context->textCode == 3) {
    countShiftJis(text, length, info);
  } else {
    info->codeKind = 2;
    info->mixFlags = 1;
    info->count = static_cast<SHORT>(length);
  }
  consume(stream, left, r.size);
  if (context->startOut) *context->startOut = start;
  // Without a 0x5280 record the caller's positions keep their old values; of several such records
  // the last one counts.
  if (positions.given && context->position1) *context->position1 = positions.first;
  if (positions.given && context->position2) *context->position2 = positions.second;
  // Points into the record's bytes rather than a copy, past any leading shift or control bytes,
  // whereas info->length still covers the whole text.
  context->text = first;
  return 0;
}
