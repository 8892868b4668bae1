// Text conversions between the record codes and the display code: UTF-8
// and ANSI to and from UCS-2, EUC to and from Shift-JIS with the
// user-defined rows mapped arithmetically, and record text to and from
// display text through the session's conversion handle or the VUD
// converter, with the shift codes "(" and ")" of VUD double-byte runs.
//
// Every walk takes a character's length from its first byte but never
// reads past the source: a character cut by the end of the source becomes
// the substitute character.
#include <cstring>
#include <string>

#include "window_layer.h"

namespace {

constexpr BYTE kShiftIn = 0x28;   // "(": a VUD double-byte run begins
constexpr BYTE kShiftOut = 0x29;  // ")": it ends
// Stands in for a character that does not fit the last byte of record room. Two of them are the
// record substitute when the display substitute has no usable record form.
constexpr BYTE kRecordSpace = 0x40;
constexpr BYTE kSs2 = 0x8E;
constexpr BYTE kSs3 = 0x8F;
constexpr WCHAR kUtf8Substitute = u'_';
// The start that MdwUserArea gives for parameter 85: 0xA1A1 + 84 * 0x100 = 0xF5A1.
constexpr WORD kUserAreaStart85 = 0xF5A1;

// A writer into a bounded destination.
struct Output {
  BYTE* at;
  size_t size;
  size_t used = 0;
  size_t room() const { return size - used; }
  bool put(BYTE b) {
    if (used >= size) return false;
    at[used++] = b;
    return true;
  }
  bool put(const BYTE* bytes, size_t n) {
    // All or nothing: a character that does not fit leaves the destination as it was, so callers
    // never store half of a pair. used stays within size, so room() cannot wrap.
    if (n > room()) return false;
    std::memcpy(at + used, bytes, n);
    used += n;
    return true;
  }
};

// The area is a rectangle of rows and cells, not a number range: with 0xA1A1 to 0xB3FE, 0xA280
// lies between the two numbers but is refused because its low byte is below 0xA1. A start of 0
// means there is no area.
bool insideArea(WORD pair, WORD start, WORD end) {
  const BYTE hi = pair >> 8, lo = pair & 0xFF;
  return start && hi >= (start >> 8) && hi <= (end >> 8) && lo >= (start & 0xFF) && lo <= (end & 0xFF);
}

WORD pairOf(const BYTE* p) { return static_cast<WORD>(p[0] << 8 | p[1]); }

bool isSjisLead(BYTE b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool isSjisTrail(BYTE b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }
// The bytes 0x80, 0xA0 and 0xFD to 0xFF count as double-byte here although isSjisLead refuses
// them, so the two tests are not opposites.
bool isSingleDisplay(BYTE b) { return b < 0x80 || (b >= 0xA1 && b <= 0xDF); }

// One piece through the session's conversion handle; the bytes written, or
// -1 when the library refused it or there is no handle.
int throughHandle(const WCT* session, const BYTE* in, WORD length, BYTE* out, WORD room) {
  const MdConversionHandle* handle = session ? session->conversion : nullptr;
  if (!handle || handle == MdNoConversion()) return -1;
  MdConversionRun run{in, out, length, room, 0};
  if (MdwConvertRun(handle, &run) != 0) return -1;
  return run.outputLength;
}

// An EUC character to two Shift-JIS bytes through the handle: false when it
// did not convert or came back as the single-byte substitute.
bool eucToSjisPair(const WCT* session, const MdConversionBlock* block, const BYTE* in, WORD length, BYTE out[2]) {
  BYTE result[4];
  const int n = throughHandle(session, in, length, result, sizeof(result));
  // Exactly two bytes are accepted, and out is written only on success, so a caller's preset
  // substitute survives a refusal.
  if (n != 2 || (result[0] == block->substituteSingle)) return false;
  out[0] = result[0];
  out[1] = result[1];
  return true;
}

LONG finish(MdConversionBlock* block, const Output& out, LONG answer) {
  block->resultLength = static_cast<WORD>(out.used);
  return answer;
}

// The UCS-2 text of a block (its bytes may be unaligned).
std::u16string wideOf(const BYTE* bytes, WORD characters) {
  // Copying into a string gives the code-page calls aligned characters; characters counts UCS-2
  // units, not bytes.
  std::u16string text(characters, u'\0');
  if (characters) std::memcpy(text.data(), bytes, characters * sizeof(WCHAR));
  return text;
}

// A size of 0 would ask the code-page calls for the size needed: no room
// is a failure here.
LONG wideToMultiByte(UINT codePage, MdConversionBlock* block) {
  // The comma sets the length and then returns the value after it. sourceLength counts characters
  // here, while destinationSize and resultLength count bytes.
  if (block->sourceLength == 0) return block->resultLength = 0, 0;
  if (block->destinationSize == 0) return block->resultLength = 0, -1;
  const std::u16string text = wideOf(block->source, block->sourceLength);
  const int n =
      WideCharToMultiByte(codePage, 0, text.data(), block->sourceLength, reinterpret_cast<char*>(block->destination),
                          block->destinationSize, nullptr, nullptr);
  // The call answers 0 on failure, which includes a destination that is too small. The length is
  // then 1, so the answer has to be tested before the length is used.
  if (n <= 0) return block->resultLength = 1, -1;
  block->resultLength = static_cast<WORD>(n);
  return 0;
}

// The VUD code kind that the converter's conversions are opened for.
int vudKind(const WCT* session) { return session->vudVariant; }

// A VUD double-byte character (wrapped in the shift codes) to two display
// bytes through the converter when it is loaded, else the handle; false
// when it gives no Shift-JIS pair or the converter substituted it.
bool vudPairToDisplay(const WCT* session, const BYTE* pair, BYTE out[2]) {
  // The shift codes go along with the pair because each character is converted on its own, and
  // without them the two bytes would read as single-byte text.
  const BYTE in[4] = {kShiftIn, pair[0], pair[1], kShiftOut};
  BYTE result[8];
  int n;
  if (MdwVudConverterLoaded()) {
    MdConversionRun run{in, result, 4, sizeof(result), 0};
    n = MdwXcnvEjConv(&run) == 0 ? run.outputLength : -1;
  } else {
    n = throughHandle(session, in, 4, result, sizeof(result));
  }
  // Testing both bytes rejects a single-byte substitute or a result that still begins with a shift
  // code.
  if (n < 2 || !isSjisLead(result[0]) || !isSjisTrail(result[1])) return false;
  // A converter can replace a character by a well-formed pair, which the byte tests above let
  // through; this comparison of source and result catches that.
  if (MdwVudConverterLoaded() && MdwIsSubstituted(pairOf(pair), pairOf(result), MD_TO_SJIS)) return false;
  out[0] = result[0];
  out[1] = result[1];
  return true;
}

// A single byte between VUD and the display code.
int convertByte(const WCT* session, BYTE in, BYTE* out, bool toDisplay) {
  BYTE result[8];
  int n;
  if (MdwVudConverterLoaded()) {
    MdConversionRun run{&in, result, 1, sizeof(result), 0};
    n = (toDisplay ? MdwXcnvEjConv(&run) : MdwXcnvJeConv(&run)) == 0 ? run.outputLength : -1;
  } else {
    n = throughHandle(session, &in, 1, result, sizeof(result));
  }
  if (n < 1) return -1;
  *out = result[0];
  return 0;
}

}  // namespace

// Gives the first and last code of the user-defined rows. Other kinds get 0 and 0, which
// insideArea and MdwSjisToEuc read as no area.
void MdwUserArea(int kind, int parameter, WORD* start, WORD* end) {
  if (kind != MD_USER_AREA_EUC2 && kind != MD_USER_AREA_EUC3) {
    *start = *end = 0;
    return;
  }
  *start = static_cast<WORD>(0xA1A1 + (parameter - 1) * 0x100);
  // Parameter 2 gives 0xA2A1 to 0xB6FE, since 2 + 0xB4 = 0xB6. Parameters 1 and 69 end earlier
  // than that formula would. From 76 on the sum passes 0xFF and would wrap to a low row, so the
  // end is fixed; 85 has its own end.
  if (parameter == 1)
    *end = 0xB3FE;
  else if (parameter == 69)
    *end = 0xF8FE;
  else if (parameter == 85)
    *end = 0xFEFE;
  else if (parameter < 76)
    *end = static_cast<WORD>(((parameter + 0xB4) % 256) * 0x100 + 0xFE);
  else
    *end = 0xFFFE;
}

// Answers 0 for a continuation byte and -1 for a byte that cannot begin a sequence; callers may
// treat both as n < 1. Lengths 5 and 6 are old forms that the strict conversion in MdwUtf8ToUcs2
// refuses.
int MdwUtf8SequenceLength(BYTE lead) {
  if (lead < 0x80) return 1;
  if (lead <= 0xBF) return 0;
  // 0xC0 and 0xC1 could only begin overlong forms of ASCII characters.
  if (lead <= 0xC1) return -1;
  if (lead <= 0xDF) return 2;
  if (lead <= 0xEF) return 3;
  if (lead <= 0xF7) return 4;
  if (lead <= 0xFB) return 5;
  if (lead <= 0xFD) return 6;
  return -1;
}

// destinationSize counts UCS-2 units but resultLength is set in bytes, unlike MdwAnsiToUcs2, which
// sets it in characters.
LONG MdwUtf8ToUcs2(MdConversionBlock* block) {
  const BYTE* s = block->source;
  const size_t length = block->sourceLength;
  size_t consumed = 0;
  size_t written = 0;
  auto put = [&](WCHAR c) {
    // Copied bytewise because the destination is a byte pointer that need not be aligned for
    // WCHAR.
    std::memcpy(block->destination + written * sizeof(WCHAR), &c, sizeof(WCHAR));
    ++written;
  };
  while (consumed < length && written < block->destinationSize) {
    const int n = MdwUtf8SequenceLength(s[consumed]);
    if (n < 1) {
      put(kUtf8Substitute);
      ++consumed;
      continue;
    }
    if (n == 1) {
      put(s[consumed++]);
      continue;
    }
    // The whole remainder becomes one substitute: a source ending in E3 81 gives a single "_", not
    // two.
    if (consumed + n > length) {  // cut by the end of the source
      put(kUtf8Substitute);
      consumed = length;
      break;
    }
    WCHAR units[2];
    const int got =
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, reinterpret_cast<const char*>(s + consumed), n, units, 2);
    // Only the lead byte is skipped, so a valid character right after a bad lead is still found.
    // The bytes E0 80 80 therefore give three substitutes, one for the lead and one for each stray
    // continuation byte.
    if (got <= 0) {
      put(kUtf8Substitute);
      ++consumed;
      continue;
    }
    // A four-byte sequence such as F0 9F 98 80 becomes the surrogates D83D DE00; stopping before
    // it avoids leaving a lone half at the end.
    if (static_cast<size_t>(got) > block->destinationSize - written) break;  // two units, one left
    for (int k = 0; k < got; ++k) put(units[k]);
    consumed += n;
  }
  block->resultLength = static_cast<WORD>(written * sizeof(WCHAR));
  return 0;
}

LONG MdwUcs2ToUtf8(MdConversionBlock* block) { return wideToMultiByte(CP_UTF8, block); }

LONG MdwUcs2ToAnsi(MdConversionBlock* block) { return wideToMultiByte(CP_ACP, block); }

LONG MdwAnsiToUcs2(MdConversionBlock* block) {
  if (block->sourceLength == 0) return block->resultLength = 0, 0;
  if (block->destinationSize == 0) return block->resultLength = 0, -1;
  // The call writes into an aligned string first, and the result is then copied to the destination
  // bytes.
  std::u16string wide(block->destinationSize, u'\0');
  const int n = MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<const char*>(block->source), block->sourceLength,
                                    wide.data(), block->destinationSize);
  if (n <= 0) return block->resultLength = 1, -1;
  std::memcpy(block->destination, wide.data(), n * sizeof(WCHAR));
  block->resultLength = static_cast<WORD>(n);
  return 0;
}

// Two EUC rows share one lead byte: the first takes trails from 0x40, the second from 0x9F. With
// an area start of 0xF5A1, 0xF6A1 gives d = 0x100 and so F0 9F. The code must lie in the area with
// its low byte at 0xA1 or above, or the subtraction borrows from the row.
void MdwEucUserToSjis(WORD areaStart, WORD euc, BYTE out[2]) {
  const unsigned d = static_cast<unsigned>(euc - areaStart);
  out[0] = static_cast<BYTE>(0xF0 + d / 0x200);
  unsigned trail = (d & 0x100) ? (d % 0x100) + 0x9F : (d % 0x100) + 0x40;
  // Trail 0x7F does not exist, so the first row skips over it: 0xF5E0 has d = 0x3F, which gives
  // 0x7F and becomes 0x80.
  if (!(d & 0x100) && trail > 0x7E) ++trail;
  out[1] = static_cast<BYTE>(trail);
}

// The inverse of MdwEucUserToSjis: with an area start of 0xF5A1, F0 9F gives back 0xF6A1. The
// caller must have checked that the lead is at least 0xF0 and the trail is 0x40 to 0xFC.
void MdwSjisUserToEuc(WORD areaStart, WORD sjis, BYTE out[2], const BYTE substitute[2]) {
  const unsigned lead = sjis >> 8, trail = sjis & 0xFF;
  // 0x7F is no trail byte: the character has no place in the area.
  if (trail == 0x7F) {
    out[0] = substitute[0];
    out[1] = substitute[1];
    return;
  }
  const unsigned first = 2 * (lead - 0xF0) + (areaStart >> 8) + (trail >= 0x9F ? 1 : 0);
  // The three ranges undo the trail layout: 0x40 to 0x7E give 0xA1 to 0xDF, 0x80 to 0x9E give 0xE0
  // to 0xFE, and 0x9F to 0xFC give 0xA1 to 0xFE again.
  const unsigned second = trail < 0x7F ? trail + 0x61 : trail < 0x9F ? trail + 0x60 : trail + 2;
  const unsigned code = first << 8 | (second & 0xFF);
  // Ten lead bytes span twenty rows, more than an area that starts at 0xF5A1 can hold. F5 40 gives
  // row 0xFF, which still fits a byte, so the test on code has to refuse it; F6 40 gives row 0x101
  // and fails the first test.
  if (first > 0xFF || second > 0xFF || (areaStart == kUserAreaStart85 && (code < 0xA1A1 || code > 0xFEFF))) {
    out[0] = substitute[0];
    out[1] = substitute[1];
    return;
  }
  out[0] = static_cast<BYTE>(first);
  out[1] = static_cast<BYTE>(second);
}

LONG MdwEucToSjis(WCT* session, MdConversionBlock* block) {
  const BYTE* s = block->source;
  const size_t length = block->sourceLength;
  Output out{block->destination, block->destinationSize};
  WORD start = 0, end = 0;
  MdwUserArea(block->userAreaKind, block->userAreaParameter, &start, &end);
  // When this is set, the arithmetic mapping of the user rows is bypassed and their characters go
  // through the handle like any others.
  const bool outside = MdwOutsideIconv();
  size_t i = 0;
  while (i < length && out.room() > 0) {
    const BYTE b = s[i];
    BYTE pair[2];
    if (b < 0x80) {
      out.put(b);
      ++i;
      continue;
    }
    if (b == kSs2) {
      // Half-width kana lose their prefix: 8E B1 becomes B1. For a cut character i steps past the
      // end, which ends the loop and still counts as all consumed.
      out.put(i + 1 < length ? s[i + 1] : block->substituteSingle);
      i += 2;
      continue;
    }
    // These bytes begin no EUC character. Just one byte is dropped, so the next one is read as a
    // first byte again.
    if ((b >= 0x80 && b <= 0x8D) || (b >= 0x90 && b <= 0xA0) || b == 0xFF) {
      out.put(block->substituteSingle);
      ++i;
      continue;
    }
    const size_t n = b == kSs3 ? 3 : 2;
    // Preset for the paths that convert nothing: a character cut by the end, or a three-byte one
    // that lies outside the user area.
    std::memcpy(pair, block->substituteDouble, 2);
    if (i + n <= length) {
      // Taking the last two bytes skips the 0x8F prefix, so two-byte and three-byte characters are
      // compared with the area in the same way.
      const WORD code = pairOf(s + i + n - 2);
      if (b == kSs3 && outside) {
        if (!eucToSjisPair(session, block, s + i, 3, pair)) std::memcpy(pair, block->substituteDouble, 2);
      } else if (b == kSs3) {
        if (block->userAreaKind == MD_USER_AREA_EUC3 && insideArea(code, start, end))
          MdwEucUserToSjis(start, code, pair);
      } else if (block->userAreaKind == MD_USER_AREA_EUC2 && !outside && insideArea(code, start, end)) {
        MdwEucUserToSjis(kUserAreaStart85, code, pair);
      } else if (!eucToSjisPair(session, block, s + i, 2, pair)) {
        std::memcpy(pair, block->substituteDouble, 2);
      }
    }
    // Reached with a pair to write and one byte of room; the loop condition only guarantees that
    // one byte.
    if (!out.put(pair, 2)) return finish(block, out, -1);
    i += n;
  }
  return finish(block, out, i < length ? -1 : 0);
}

LONG MdwSjisToEuc(WCT* session, MdConversionBlock* block) {
  const BYTE* s = block->source;
  const size_t length = block->sourceLength;
  Output out{block->destination, block->destinationSize};
  LONG answer = 0;
  // The substitute in the record code.
  BYTE substitute[4];
  int substituteLength = throughHandle(session, block->substituteDouble, 2, substitute, sizeof(substitute));
  // The walk goes on with the display substitute unconverted, and -2 tells the caller so unless
  // running out of room turns the answer into -1.
  if (substituteLength < 2) {
    answer = -2;
    std::memcpy(substitute, block->substituteDouble, 2);
    substituteLength = 2;
  }
  WORD start = 0, end = 0;
  MdwUserArea(block->userAreaKind, block->userAreaParameter, &start, &end);
  const bool outside = MdwOutsideIconv();
  size_t i = 0;
  while (i < length) {
    const BYTE b = s[i];
    if (b < 0x80) {
      if (!out.put(b)) return finish(block, out, -1);
      ++i;
      continue;
    }
    if (b >= 0xA1 && b <= 0xDF) {
      const BYTE kana[2] = {kSs2, b};
      if (!out.put(kana, 2)) return finish(block, out, -1);
      ++i;
      continue;
    }
    BYTE result[4];
    const BYTE* bytes = substitute;
    // The converted substitute may be longer than two bytes, so its own length is kept beside it.
    size_t n = substituteLength;
    if (i + 1 < length) {
      const BYTE trail = s[i + 1];
      // User rows are computed only when there is an area and MdwOutsideIconv is false; otherwise
      // they go to the handle below. In a three-byte area the result begins with 0x8F, so n is 3
      // instead of 2.
      if (b >= 0xF0 && b <= 0xF9 && trail >= 0x40 && trail <= 0xFC && !outside && start) {
        size_t at = 0;
        if (block->userAreaKind == MD_USER_AREA_EUC3) result[at++] = kSs3;
        MdwSjisUserToEuc(start, pairOf(s + i), result + at, substitute);
        bytes = result;
        n = at + 2;
      } else if (!(b == 0xFC && trail >= 0x9F)) {
        const int got = throughHandle(session, s + i, 2, result, sizeof(result));
        // A result that begins with the single-byte substitute counts as not converted, and the
        // double-byte one stays in place.
        if (got >= 2 && result[0] != block->substituteSingle) {
          bytes = result;
          n = got;
        }
      }
    }
    if (!out.put(bytes, n)) return finish(block, out, -1);
    i += 2;
  }
  return finish(block, out, answer);
}

// The packed record form carries no prefixes: kana stand alone, and a three-byte character is a
// pair whose second byte has its high bit clear. This rebuilds proper EUC in a work buffer and
// hands it to MdwEucToSjis.
LONG MdwEucToSjisCopy(WCT* session, MdConversionBlock* block) {
  // Twice the display room is enough for text that fits: kana take two work bytes for one display
  // byte, three-byte characters take three for two, and the rest take no more than they give.
  const size_t room = 2 * static_cast<size_t>(block->destinationSize);
  BYTE* work = MdwConversionBuffer(room ? room : 1);
  if (!work) return -1;
  Output built{work, room < 0xFFFF ? room : 0xFFFF};
  const BYTE* s = block->source;
  size_t i = 0;
  bool full = false;
  while (i < block->sourceLength && !full) {
    const BYTE b = s[i];
    if (b < 0x80) {
      full = !built.put(b);
      ++i;
    } else if (!block->wholeRun) {
      // Outside a whole run a byte in this range is a kana; in a whole run the same value is the
      // first byte of a pair, so wholeRun has to be tested first.
      if (b >= 0xA1 && b <= 0xDF) {
        const BYTE kana[2] = {kSs2, b};
        full = !built.put(kana, 2);
      } else {
        full = !built.put(b);
      }
      ++i;
    } else if (i + 1 >= block->sourceLength) {
      full = !built.put(b);  // a cut pair: the conversion gives its substitute
      ++i;
    } else if (s[i + 1] & 0x80) {
      full = !built.put(s + i, 2);
      i += 2;
    } else {
      // The packed pair B0 21 becomes 8F B0 A1.
      const BYTE triple[3] = {kSs3, b, static_cast<BYTE>(s[i + 1] | 0x80)};
      full = !built.put(triple, 3);
      i += 2;
    }
  }
  MdConversionBlock proper = *block;
  proper.source = work;
  proper.sourceLength = static_cast<WORD>(built.used);
  const LONG answer = MdwEucToSjis(session, &proper);
  block->resultLength = proper.resultLength;
  // full covers a last character that did not fit, because i has already moved past it by then.
  return full || i < block->sourceLength ? -1 : answer;
}

LONG MdwSjisToEucCopy(WCT* session, MdConversionBlock* block) {
  // Unpacked EUC can be up to twice as long as its packed form, as with kana, so the work buffer
  // is sized for that.
  const size_t room = 2 * static_cast<size_t>(block->destinationSize);
  BYTE* work = MdwConversionBuffer(room ? room : 1);
  if (!work) return -1;
  MdConversionBlock proper = *block;
  proper.destination = work;
  proper.destinationSize = static_cast<WORD>(room < 0xFFFF ? room : 0xFFFF);
  const LONG answer = MdwSjisToEuc(session, &proper);
  Output out{block->destination, block->destinationSize};
  bool fits = true;
  for (size_t i = 0; i < proper.resultLength && fits;) {
    const BYTE b = work[i];
    if (b == kSs2 && i + 1 < proper.resultLength) {
      fits = out.put(work[i + 1]);
      i += 2;
    } else if (b == kSs3 && i + 2 < proper.resultLength) {
      // The cleared high bit is what marks the pair as a three-byte character once its prefix is
      // gone: 8F B0 A1 becomes B0 21.
      const BYTE packed[2] = {work[i + 1], static_cast<BYTE>(work[i + 2] & 0x7F)};
      fits = out.put(packed, 2);
      i += 3;
    } else if (b >= 0x80 && i + 1 < proper.resultLength) {
      fits = out.put(work + i, 2);
      i += 2;
    } else {
      fits = out.put(b);
      ++i;
    }
  }
  block->resultLength = static_cast<WORD>(out.used);
  // An answer of -2 from the conversion is passed on, but a lack of room takes precedence.
  return fits ? answer : -1;
}

LONG MdwConvertToDisplay(WCT* session, MdConversionBlock* block) {
  BYTE* work = MdwConversionBuffer(block->sourceLength + 2u);
  if (!work) return -1;
  const BYTE* s = block->source;
  size_t length = block->sourceLength;
  if (block->wholeRun) {
    // The source of a whole run has no shift codes, so they are added here and the walk below
    // needs one path for both forms; hence the two extra bytes of buffer.
    work[0] = kShiftIn;
    if (length) std::memcpy(work + 1, block->source, length);
    work[length + 1] = kShiftOut;
    length += 2;
    s = work;
  }
  if (MdwXcnvEjOpen(vudKind(session)) != 0) return -1;
  Output out{block->destination, block->destinationSize};
  bool run = false;
  size_t i = 0;
  while (i < length) {
    const BYTE b = s[i];
    // Tested before the room is, so a closing ")" after the last character that fits does not
    // count as text left over. Only first bytes are tested: inside a run i moves by two, so a
    // second byte of 0x28 or 0x29 is not taken for a shift code.
    if (b == kShiftIn || b == kShiftOut) {
      run = b == kShiftIn;
      ++i;
      continue;
    }
    if (out.room() == 0) break;
    if (!run) {
      BYTE c;
      out.put(convertByte(session, b, &c, true) == 0 ? c : block->substituteSingle);
      ++i;
      continue;
    }
    // Half a pair must not be shown, so a space fills the last byte and the character counts as
    // consumed.
    if (out.room() == 1) {
      out.put(' ');
    } else {
      BYTE pair[2];
      if (i + 1 >= length || !vudPairToDisplay(session, s + i, pair)) std::memcpy(pair, block->substituteDouble, 2);
      out.put(pair, 2);
    }
    i += 2;
  }
  LONG answer = i < length ? -1 : 0;
  // The converter stays open through the walk, which has no early return, so this one close
  // matches the open above.
  if (MdwXcnvEjClose() != 0) answer = -1;
  return finish(block, out, answer);
}

namespace {

// The copy of converted record text beside its display text
// (MdwConvertToRecord step 4).
struct RecordCopy {
  const MdConversionBlock* block;
  const BYTE* converted;
  size_t convertedLength;
  BYTE substitute[2];
  Output out;
  // c and s move together but at different rates: shift codes advance c alone, and each character
  // advances both by its length in its own text.
  size_t c = 0;  // converted position
  size_t s = 0;  // display position
  bool convertedRun = false;
  bool openRun = false;  // a "(" written and not yet closed
  bool stopped = false;

  bool displayDoubleAt(size_t at) const { return at < block->sourceLength && !isSingleDisplay(block->source[at]); }

  // The room left cannot take the next double-byte character.
  void closeForRoom() {
    // A whole run, or a destination with nothing in it yet, gets a space; an open run gets its
    // ")"; after single-byte text nothing is added.
    if (block->wholeRun || out.used == 0)
      out.put(kRecordSpace);
    else if (openRun)
      out.put(kShiftOut);
    openRun = false;
    stopped = true;
  }

  // Room a double-byte character needs: its two bytes and, in a run with
  // shift codes, the ")" that will close it.
  size_t pairRoom() const { return block->wholeRun ? 2 : 3; }

  void putRecordPair(const BYTE pair[2]) {
    // Keeps one byte free for the ")" whenever a run is open: with three bytes left the pair goes
    // in and one remains, with two left the run is closed instead.
    if (out.room() < pairRoom()) return closeForRoom();
    out.put(pair, 2);
    openRun = true;
  }

  void shiftIn() {
    convertedRun = true;
    ++c;
    if (block->wholeRun || openRun) return;
    // The smallest run takes four bytes, "(", a pair and ")", so with less room none is begun.
    if (out.room() < 1 + pairRoom()) return closeForRoom();
    out.put(kShiftIn);
    openRun = true;
  }

  void shiftOut() {
    convertedRun = false;
    ++c;
    if (block->wholeRun) return;
    const bool nextSingle = !displayDoubleAt(s);
    // When another double-byte character follows, the ")" is held back and the next shiftIn finds
    // the run still open, so adjoining runs merge: "(" A ")" "(" B ")" is stored as "(" A B ")".
    if (openRun && (out.room() == 1 || nextSingle)) {
      out.put(kShiftOut);
      openRun = false;
    }
  }

  void single() {
    if (openRun && !block->wholeRun) {
      // On a stop c is left where it was, so MdwConvertToRecord sees unconsumed text and answers
      // -1.
      if (!out.put(kShiftOut)) return void(stopped = true);
      openRun = false;
    }
    if (!out.put(converted[c])) return void(stopped = true);
    ++c;
    ++s;
  }

  void doubleInRun() {
    const BYTE* display = block->source + s;
    // The same range, FC 9F and above, that MdwSjisToEuc keeps from the handle; here it gets the
    // record substitute whatever the converter returned.
    const bool userDefined = display[0] == 0xFC && display[1] >= 0x9F && display[1] <= 0xFC;
    const bool fromConverter =
        MdwVudConverterLoaded() && MdwIsSubstituted(pairOf(display), pairOf(converted + c), MD_TO_EUC);
    putRecordPair(userDefined || fromConverter ? substitute : converted + c);
    c += 2;
    s += 2;
  }

  // A double-byte display character that the converter gave no run for:
  // the record substitute inside a run. (A ")" is written only before a
  // single-byte character or in the last byte of room, so there is never
  // one to take back here.)
  void doubleOutsideRun() {
    if (openRun || block->wholeRun) {
      putRecordPair(substitute);
    } else if (out.room() >= 1 + pairRoom()) {
      out.put(kShiftIn);
      openRun = true;
      putRecordPair(substitute);
    } else {
      out.put(kRecordSpace);
      stopped = true;
    }
    // The converter gave a single byte for this two-byte character, so c moves by one and s by two
    // to keep the texts aligned.
    ++c;
    s += 2;
  }

  void walk() {
    while (!stopped && c < convertedLength && out.room() > 0) {
      const BYTE b = converted[c];
      // The state is part of the test: a shift code that repeats the current state is treated as a
      // character. Otherwise the display text decides between one byte and two, and the converted
      // text only supplies the bytes.
      if (b == kShiftIn && !convertedRun) {
        shiftIn();
      } else if (b == kShiftOut && convertedRun) {
        shiftOut();
      } else if (!displayDoubleAt(s)) {
        single();
      } else if (convertedRun) {
        const bool cut = c + 1 >= convertedLength || s + 1 >= block->sourceLength;
        if (cut) {
          putRecordPair(substitute);
          // Moving both positions to the end finishes the walk and lets the caller count the text
          // as consumed.
          c = convertedLength;
          s = block->sourceLength;
        } else {
          doubleInRun();
        }
      } else {
        doubleOutsideRun();
      }
    }
    // A run the converted text left open ends with the text.
    if (openRun && !block->wholeRun && !stopped) out.put(kShiftOut);
  }
};

// Display text to record text through the converter or the handle.
int displayToRecord(const WCT* session, const BYTE* in, WORD length, BYTE* out, WORD room, bool* failed) {
  MdConversionRun run{in, out, length, room, 0};
  LONG rc;
  if (MdwVudConverterLoaded()) {
    rc = MdwXcnvJeConv(&run);
  } else {
    const MdConversionHandle* handle = session->conversion;
    rc = handle && handle != MdNoConversion() ? MdwConvertRun(handle, &run) : -1;
  }
  // The flag is only ever raised here, so the caller must clear it first. The length is returned
  // even on failure, and MdwConvertToRecord still copies what was converted.
  if (rc != 0) *failed = true;
  return run.outputLength;
}

}  // namespace

LONG MdwConvertToRecord(WCT* session, MdConversionBlock* block) {
  // Leaves room for one pair of shift codes beyond the destination, capped because the conversion
  // takes its room as a WORD.
  const WORD room = static_cast<WORD>(block->destinationSize + 2u > 0xFFFF ? 0xFFFF : block->destinationSize + 2u);
  BYTE* work = MdwConversionBuffer(room);
  if (!work) return -1;
  if (MdwXcnvJeOpen(vudKind(session)) != 0) return -1;
  bool failed = false;
  const int converted = displayToRecord(session, block->source, block->sourceLength, work, room, &failed);
  RecordCopy copy{block,
                  work,
                  static_cast<size_t>(converted),
                  {kRecordSpace, kRecordSpace},
                  Output{block->destination, block->destinationSize}};
  BYTE substitute[8];
  bool substituteFailed = false;
  const int n = displayToRecord(session, block->substituteDouble, 2, substitute, sizeof(substitute), &substituteFailed);
  // A double-byte substitute comes back as "(", two bytes and perhaps ")", so the pair starts at
  // index 1. In any other form the two record spaces stay. This has to run before the converter is
  // closed.
  if (n >= 3 && substitute[0] == kShiftIn) std::memcpy(copy.substitute, substitute + 1, 2);
  if (MdwXcnvJeClose() != 0) return -1;
  copy.walk();
  block->resultLength = static_cast<WORD>(copy.out.used);
  return failed || copy.c < copy.convertedLength ? -1 : 0;
}

LONG MdwConvertInputToRecord(WCT* session, MdConversionBlock* block) {
  if (!MdwVudDisplayInfoLoaded() || !MdwIsQirImeActiveNow()) return MdwConvertToRecord(session, block);
  const size_t length = strnlen(reinterpret_cast<const char*>(block->source), block->sourceLength);
  // One block holds the text and, from length + 1, the decoded escapes. Those need less room than
  // the text, since seven source bytes give two.
  auto* text = static_cast<BYTE*>(MdwHeapAlloc(2 * length + 1));
  if (!text) return -1;
  std::memcpy(text, block->source, length);
  BYTE* decoded = text + length + 1;
  Output out{block->destination, block->destinationSize};
  bool open = false;
  auto openRun = [&] {
    // open follows what was really written: it stays false when "(" did not fit, and in closeRun
    // it stays true when ")" did not.
    if (!open) open = out.put(kShiftIn);
  };
  auto closeRun = [&] {
    if (open) open = !out.put(kShiftOut);
  };
  size_t i = 0;
  while (i < length && out.room() > 0) {
    const LONG consumed = MdwDecodeGetaEscapes(text + i, decoded);
    // Escapes are seven bytes long and give one pair each: 14 consumed bytes give 2 * (14 / 7) = 4
    // decoded bytes.
    if (consumed >= 7) {
      openRun();
      out.put(decoded, 2 * (consumed / 7));
      i += consumed;
      continue;
    }
    const BYTE b = text[i];
    BYTE result[8];
    const bool dbcs = ((b >= 0x80 && b <= 0x9F) || b > 0xDF) && i + 1 < length;
    const WORD inLength = dbcs ? 2 : 1;
    int n = throughHandle(session, text + i, inLength, result, sizeof(result));
    if (n < 0) n = 0;
    // Only the characters: the run's shift codes are this walk's own.
    int from = 0;
    if (n > 0 && (result[0] == kShiftIn || result[0] == kShiftOut)) from = 1;
    // A pair that comes back as "(", two bytes and ")" has n = 4 and from = 1; dropping the ")"
    // makes n 3, so n - from leaves the two character bytes.
    if (n > from && result[n - 1] == kShiftOut && dbcs) --n;
    if (dbcs)
      openRun();
    else
      closeRun();
    out.put(result + from, n > from ? n - from : 0);
    i += inLength;
  }
  closeRun();
  MdwHeapFree(text);
  block->resultLength = static_cast<WORD>(out.used);
  return 0;
}
