// Display cells: record text of every record code into a field's cells and
// back, cells into clipboard text, and the moves between cells and the
// field buffer's split form.
#include <cstring>
#include <string>

#include "window_layer.h"

namespace {

// These two codes bracket a double-byte run in VUD text. MdwVudToCells drops them, so they take no
// cells, and MdwCellsToVud puts them back where the run changes.
constexpr BYTE kShiftIn = 0x28;
constexpr BYTE kShiftOut = 0x29;
constexpr WORD kCellSubstitute = '_';

BYTE low(WORD code) { return static_cast<BYTE>(code & 0xFF); }

bool isLead(BYTE b) { return MdwGetCharType(&b) == MD_CHAR_LEAD; }

// The run's cells, written from the start: every cell carries the mode's
// flags, and a character takes twice its cells in the doubled layout.
struct CellWriter {
  // The cells belong to the caller. used stays at or below count, which keeps the subtraction in
  // single and pair from wrapping.
  MdDisplayCell* cells;
  size_t count;
  BYTE modes;
  size_t used = 0;

  CellWriter(MdDisplayCell* c, WORD n, BYTE m) : cells(c), count(n), modes(m) {
    // The whole output is cleared first, including cells the text may not reach. single and pair
    // only OR their flags in, so they depend on this.
    for (size_t i = 0; i < count; ++i) cells[i] = MdDisplayCell{modes, 0, 0};
  }
  bool doubled() const { return modes & MD_CELL_WIDE; }

  // In the doubled layout the second cell stays a filler without MD_CELL_START, so the readers
  // skip it. Returns false and writes nothing when the character does not fit.
  bool single(WORD code) {
    const size_t n = doubled() ? 2 : 1;
    if (count - used < n) return false;
    cells[used].code = code;
    // A zero code takes its place but gets no start mark, so the routines that turn cells back
    // into text leave it out.
    if (code) cells[used].flags |= MD_CELL_START;
    used += n;
    return true;
  }
  // A double-byte character: its two bytes in the first two cells.
  bool pair(BYTE first, BYTE second, BYTE attribute) {
    // In the doubled layout the four cells are flagged 3, 1, 1, 1 above the mode bits. The codes
    // stand in the first two, and the last two keep code 0.
    const size_t n = doubled() ? 4 : 2;
    if (count - used < n) return false;
    for (size_t k = 0; k < n; ++k) {
      cells[used + k].flags |= k == 0 ? MD_CELL_LEAD : MD_CELL_DOUBLE;
      cells[used + k].attribute = attribute;
    }
    cells[used].code = first;
    cells[used + 1].code = second;
    used += n;
    return true;
  }
};

// The flag byte of EUC and VUD runs: the mode's high four bits when they
// name one size mode.
BYTE recordModes(BYTE mode) {
  // Mode 0x31 gives 0x30 (wide and tall together), while an unlisted combination such as 0x60
  // gives 0.
  const BYTE high = mode & 0xF0;
  return high == 0x10 || high == 0x20 || high == 0x30 || high == 0x40 ? high : 0;
}

// Converts one character and returns its output length, or -1 on failure. Callers still check the
// length, because a successful run may yield another size than they can store.
int oneThrough(const MdConversionHandle* handle, const BYTE* in, WORD length, BYTE* out, WORD room) {
  if (!handle || handle == MdNoConversion()) return -1;
  MdConversionRun run{in, out, length, room, 0};
  return MdwConvertRun(handle, &run) == 0 ? run.outputLength : -1;
}

// A character of the split form at i: its length in cells (2 for a
// double-byte character).
bool pairStartsDouble(const MdCellPair* pairs, size_t i, size_t count) {
  // Both lead bits must be set, since a trailing cell carries MD_CELL_DOUBLE alone. A lead in the
  // last cell counts as a single, which keeps readers from going past the end.
  return (pairs[i].flags & MD_CELL_LEAD) == MD_CELL_LEAD && i + 1 < count;
}

struct ByteOutput {
  BYTE* at;
  size_t room;
  size_t used = 0;
  bool put(const BYTE* bytes, size_t n) {
    // A character goes in whole or not at all, so a full buffer never ends in half a character.
    if (n > room - used) return false;
    std::memcpy(at + used, bytes, n);
    used += n;
    return true;
  }
  bool put(BYTE b) { return put(&b, 1); }
};

// The UCS-2 character of the cells at i (a double-width one in two cells).
WCHAR wideAt(const MdDisplayCell* cells, size_t i, size_t count, size_t* cellsUsed) {
  if ((cells[i].flags & MD_CELL_LEAD) == MD_CELL_LEAD && i + 1 < count) {
    *cellsUsed = 2;
    // The first cell holds the low byte, as MdwUtf8ToCells stores it: 0x42 then 0x30 gives U+3042.
    return static_cast<WCHAR>(low(cells[i].code) | low(cells[i + 1].code) << 8);
  }
  *cellsUsed = 1;
  return static_cast<WCHAR>(cells[i].code);
}

// Clipboard bytes of the split form, the conversion of double-byte
// characters left to convert (null: the code bytes as they are).
template <class Convert>
int clipText(const WORD* codes, const MdCellPair* pairs, WORD count, BYTE* output, WORD room, Convert&& convert) {
  // Without this return, room - 1 below would wrap and there would be no place for the NUL.
  if (room == 0) return 0;
  ByteOutput out{output, static_cast<size_t>(room - 1)};  // the text ends with a NUL
  for (size_t i = 0; i < count; ++i) {
    if (!(pairs[i].flags & MD_CELL_START)) continue;
    if (pairStartsDouble(pairs, i, count)) {
      // convert rewrites these bytes in place and returns the new length. The array is longer than
      // a pair because an escape may replace the character.
      BYTE bytes[8] = {low(codes[i]), low(codes[i + 1])};
      const size_t n = convert(pairs[i], bytes);
      // Text that does not fit is cut at a character boundary and the call still returns 0. With
      // room 4, two double-byte characters give the first one and a NUL at index 2.
      if (!out.put(bytes, n)) break;
      ++i;
    } else if (!out.put(low(codes[i]))) {
      break;
    }
  }
  output[out.used] = 0;
  return 0;
}

}  // namespace

// Returns the number of cells used, which in the doubled layout is twice the bytes stored. If the
// cells run out, it stops before the character that does not fit.
int MdwSjisToCells(const BYTE* text, WORD length, MdDisplayCell* cells, WORD count, BYTE mode) {
  // Half width overrides the other sizes: mode 0x70 gives 0x40, and 0x31 gives 0x30.
  const BYTE modes = (mode & MD_CELL_HALF) ? MD_CELL_HALF : mode & (MD_CELL_WIDE | MD_CELL_TALL);
  CellWriter w(cells, count, modes);
  // This asks for one cell per byte, but the doubled layout needs two, so the loop can still run
  // out. The cells have already been cleared when -1 is returned.
  if (count < length) return -1;
  for (size_t i = 0; i < length;) {
    const BYTE b = text[i];
    if (!isLead(b)) {
      if (!w.single(b)) break;
      ++i;
      continue;
    }
    if (i + 1 >= length) {
      // A lead byte at the end: its cell and the next become cut spaces.
      for (size_t k = w.used; k < w.used + 2 && k < w.count; ++k) cells[k] = {BYTE(modes | 0x06), 0, ' '};
      w.used = w.used + 2 < w.count ? w.used + 2 : w.count;
      break;
    }
    if (!w.pair(b, text[i + 1], 0)) break;
    i += 2;
  }
  return static_cast<int>(w.used);
}

// Double-byte characters are stored as Shift-JIS and marked MD_ATTR_RECORD_CODE, which tells
// MdwCellsToEuc to convert them back. Characters that cannot be converted become the substitute,
// and the result is the number of cells used.
int MdwEucToCells(const MdConversionHandle* handle, const BYTE* text, WORD length, MdDisplayCell* cells, WORD count,
                  BYTE mode, const BYTE substitute[2]) {
  CellWriter w(cells, count, recordModes(mode));
  // A character of the record's code in Shift-JIS, or the substitute.
  auto converted = [&](const BYTE* in, WORD n) {
    BYTE out[4];
    if (oneThrough(handle, in, n, out, sizeof(out)) == 2) return w.pair(out[0], out[1], MD_ATTR_RECORD_CODE);
    return w.pair(substitute[0], substitute[1], MD_ATTR_RECORD_CODE);
  };
  for (size_t i = 0; i < length;) {
    const BYTE b = text[i];
    const size_t left = length - i;
    bool fits;
    // With mode bit 0x01, bytes 0xA0 to 0xDF are single characters. Without it they fall through
    // to the multi-byte branches.
    if (b < 0x80 || ((mode & 0x01) && b >= 0xA0 && b <= 0xDF)) {
      fits = w.single(b);
      i += 1;
    } else if (b == 0x8E && left >= 2) {
      // The 0x8E prefix is dropped, so two bytes of text take one character's place. MdwCellsToEuc
      // restores the prefix under its mode bit 0x04.
      fits = w.single(text[i + 1]);
      i += 2;
    } else if (b == 0x8F && left >= 3) {
      fits = text[i + 1] == 0xFE && text[i + 2] >= 0xA1 ? w.pair(substitute[0], substitute[1], MD_ATTR_RECORD_CODE)
                                                        : converted(text + i, 3);
      i += 3;
    } else if (b != 0x8F && left >= 2 && !(text[i + 1] & 0x80)) {
      // A three-byte character whose second byte lost its high bit.
      const BYTE triple[3] = {0x8F, b, static_cast<BYTE>(text[i + 1] | 0x80)};
      fits = triple[1] == 0xFE && triple[2] >= 0xA1 ? w.pair(substitute[0], substitute[1], MD_ATTR_RECORD_CODE)
                                                    : converted(triple, 3);
      i += 2;
    } else if (b != 0x8E && b != 0x8F && left >= 2) {
      // The double-byte space is stored without the record-code mark, and MdwCellsToEuc writes A1
      // A1 for a pair that lacks it.
      fits = b == 0xA1 && text[i + 1] == 0xA1 ? w.pair(0x81, 0x40, 0) : converted(text + i, 2);
      i += 2;
    } else {
      // Cut by the end of the text.
      fits = w.pair(substitute[0], substitute[1], MD_ATTR_RECORD_CODE);
      // Whatever is left shows as one substitute, even when it is two bytes, such as 0x8F and one
      // more.
      i = length;
    }
    if (!fits) break;
  }
  return static_cast<int>(w.used);
}

// Unlike the EUC routine, this keeps double-byte characters in their record code, marked
// MD_ATTR_RECORD_CODE. Single bytes are converted for display. Returns the number of cells used.
int MdwVudToCells(const MdConversionHandle* handle, const BYTE* text, WORD length, MdDisplayCell* cells, WORD count,
                  BYTE mode) {
  CellWriter w(cells, count, recordModes(mode));
  // Mode bit 0x02 starts inside a double-byte run, for text stored without shift codes.
  bool run = mode & 0x02;
  for (size_t i = 0; i < length;) {
    const BYTE b = text[i];
    bool fits;
    // Shift codes are tested at character boundaries only. The second byte of a pair is stepped
    // over with its first, so a value of 0x28 or 0x29 there does not switch the run.
    if (b == kShiftIn || b == kShiftOut) {
      run = b == kShiftIn;
      ++i;
      continue;
    }
    if (run) {
      // The length test must come first, as it guards the read of text[i + 1].
      if (i + 1 >= length || (b == 0x40 && text[i + 1] == 0x40))
        fits = w.pair(0x81, 0x40, 0);  // the double-byte space; a cut pair shows as one
      else
        fits = w.pair(b, text[i + 1], MD_ATTR_RECORD_CODE);
      i += 2;
    } else {
      BYTE out[4];
      fits = w.single(oneThrough(handle, &b, 1, out, sizeof(out)) >= 1 ? out[0] : kCellSubstitute);
      ++i;
    }
    if (!fits) break;
  }
  return static_cast<int>(w.used);
}

// The low four bits of format choose the input: 1 single bytes, 2 two-byte units, otherwise UTF-8.
// The high four bits go to the cells as they are. Returns 0 even when the cells run out, so the
// caller does not learn how many were used.
int MdwUtf8ToCells(WCT* session, const BYTE* text, WORD length, MdDisplayCell* cells, WORD count, BYTE format,
                   int byteOrder) {
  CellWriter w(cells, count, format & 0xF0);
  const int input = format & 0x0F;
  auto put = [&](WCHAR c) {
    const MdCharWidthRequest request{session, c};
    // A double-width character is split over two cells, low byte first, while a narrow one keeps
    // its 16-bit code in one cell. wideAt reverses both.
    if (MdwCharWidthClass(&request) == 2) return w.pair(low(c), static_cast<BYTE>(c >> 8), 0);
    return w.single(c);
  };
  for (size_t i = 0; i < length;) {
    WCHAR c = kCellSubstitute;
    size_t n = 1;
    if (input == 1) {
      if (text[i] <= 0x7E) c = text[i];
    } else if (input == 2) {
      // The step is two even for an odd last byte, which then shows as one substitute and ends the
      // loop.
      n = 2;
      if (i + 1 < length)
        c = byteOrder == 2 ? static_cast<WCHAR>(text[i] | text[i + 1] << 8)
                           : static_cast<WCHAR>(text[i] << 8 | text[i + 1]);
    } else {
      const int sequence = MdwUtf8SequenceLength(text[i]);
      if (sequence == 1) {
        c = text[i];
      } else if (sequence > 1 && i + sequence > length) {
        n = length - i;  // cut by the end of the text
      } else if (sequence > 1) {
        WCHAR units[2];
        // An invalid sequence makes this return 0. n then stays 1, so one substitute is written
        // and reading resumes at the next byte.
        const int got = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, reinterpret_cast<const char*>(text + i),
                                            sequence, units, 2);
        // A character outside the 16-bit range has no cell.
        if (got >= 1) n = sequence;
        if (got == 1) c = units[0];
      }
    }
    if (!put(c)) break;
    i += n;
  }
  return 0;
}

// Returns the bytes written. When the room runs out the text is cut before the character that does
// not fit, where the EUC, VUD and UTF-8 counterparts return -1.
int MdwCellsToSjis(const MdDisplayCell* cells, WORD count, BYTE* output, WORD room) {
  ByteOutput out{output, room};
  for (size_t i = 0; i < count; ++i) {
    // This skips trailing cells, fillers and zero codes alike, so empty cells leave no gap in the
    // text.
    if (!(cells[i].flags & MD_CELL_START)) continue;
    if ((cells[i].flags & MD_CELL_LEAD) == MD_CELL_LEAD && i + 1 < count) {
      const BYTE bytes[2] = {low(cells[i].code), low(cells[i + 1].code)};
      if (!out.put(bytes, 2)) break;
    } else if (!out.put(low(cells[i].code))) {
      break;
    }
  }
  return static_cast<int>(out.used);
}

// Returns the bytes written, or -1 when the room is too small or a character has no conversion.
int MdwCellsToEuc(const MdConversionHandle* handle, const MdDisplayCell* cells, WORD count, BYTE* output, WORD room,
                  BYTE mode) {
  ByteOutput out{output, room};
  bool failed = false;
  for (size_t i = 0; i < count; ++i) {
    if (!(cells[i].flags & MD_CELL_START)) continue;
    bool fits = true;
    if ((cells[i].flags & MD_CELL_LEAD) == MD_CELL_LEAD && i + 1 < count) {
      if (cells[i].attribute & MD_ATTR_RECORD_CODE) {
        const BYTE pair[2] = {low(cells[i].code), low(cells[i + 1].code)};
        BYTE euc[4];
        const int n = oneThrough(handle, pair, 2, euc, sizeof(euc));
        if (n == 3 && (mode & 0x02)) {
          // The 0x8F prefix is dropped and the last byte loses its high bit, so 8F B0 A1 is
          // written as B0 21.
          const BYTE packed[2] = {euc[1], static_cast<BYTE>(euc[2] & 0x7F)};
          fits = out.put(packed, 2);
        } else if (n == 2 || n == 3) {
          fits = out.put(euc, n);
        } else {
          // The loop goes on after a failed conversion, so the output may hold the other
          // characters although the result is -1.
          failed = true;
        }
      } else {
        static constexpr BYTE kSpace[2] = {0xA1, 0xA1};
        fits = out.put(kSpace, 2);
      }
    } else {
      const BYTE b = low(cells[i].code);
      if (b >= 0xA0 && b <= 0xDF && (mode & 0x04)) {
        const BYTE kana[2] = {0x8E, b};
        fits = out.put(kana, 2);
      } else {
        fits = out.put(b);
      }
    }
    if (!fits) return -1;
  }
  return failed ? -1 : static_cast<int>(out.used);
}

// Shift codes are written only where the run changes: a single, a double and a single give six
// bytes, two of them shifts. Returns the bytes written, or -1 on lack of room or a single byte
// without conversion.
int MdwCellsToVud(const MdConversionHandle* handle, const MdDisplayCell* cells, WORD count, BYTE* output, WORD room,
                  BYTE mode) {
  ByteOutput out{output, room};
  // Mode bit 0x02 leaves the shift codes out, matching the bit that makes MdwVudToCells start
  // inside a run.
  const bool shifts = !(mode & 0x02);
  bool run = false;
  for (size_t i = 0; i < count; ++i) {
    if (!(cells[i].flags & MD_CELL_START)) continue;
    bool fits = true;
    if ((cells[i].flags & MD_CELL_LEAD) == MD_CELL_LEAD && i + 1 < count) {
      if (!run && shifts) fits = out.put(kShiftIn);
      run = true;
      const BYTE pair[2] = {low(cells[i].code), low(cells[i + 1].code)};
      static constexpr BYTE kSpace[2] = {0x40, 0x40};
      // A pair without the record-code mark is written as the double-byte space, whatever its code
      // bytes are.
      fits = fits && out.put(cells[i].attribute & MD_ATTR_RECORD_CODE ? pair : kSpace, 2);
    } else {
      if (run && shifts) fits = out.put(kShiftOut);
      run = false;
      const BYTE b = low(cells[i].code);
      BYTE vud[4];
      if (oneThrough(handle, &b, 1, vud, sizeof(vud)) < 1) return -1;
      fits = fits && out.put(vud[0]);
    }
    if (!fits) return -1;
  }
  // A run still open at the end is closed, and the closing code needs room too.
  if (run && shifts && !out.put(kShiftOut)) return -1;
  return static_cast<int>(out.used);
}

// Format 2 writes two-byte units and other formats UTF-8. Returns the bytes written, or -1 when a
// character does not fit or cannot be converted.
int MdwCellsToUtf8(const MdDisplayCell* cells, WORD count, BYTE* output, WORD room, BYTE format, int byteOrder) {
  ByteOutput out{output, room};
  for (size_t i = 0; i < count;) {
    if (!(cells[i].flags & MD_CELL_START)) {
      ++i;
      continue;
    }
    size_t used = 1;
    const WCHAR c = wideAt(cells, i, count, &used);
    i += used;
    if ((format & 0x0F) == 2) {
      // Byte order 2 puts the low byte first: U+3042 is written as 42 30, otherwise as 30 42.
      const BYTE bytes[2] = {byteOrder == 2 ? low(c) : static_cast<BYTE>(c >> 8),
                             byteOrder == 2 ? static_cast<BYTE>(c >> 8) : low(c)};
      if (!out.put(bytes, 2)) return -1;
      continue;
    }
    char utf8[4];
    const int n = WideCharToMultiByte(CP_UTF8, 0, &c, 1, utf8, sizeof(utf8), nullptr, nullptr);
    if (n <= 0 || !out.put(reinterpret_cast<const BYTE*>(utf8), n)) return -1;
  }
  return static_cast<int>(out.used);
}

int MdwCellsToClipText(const WORD* codes, const MdCellPair* pairs, WORD count, BYTE* output, WORD room) {
  return clipText(codes, pairs, count, output, room, [](const MdCellPair&, BYTE*) { return size_t{2}; });
}

int MdwCellsToClipTextEsc(WCT* session, const WORD* codes, const MdCellPair* pairs, WORD count, BYTE* output, WORD room,
                          const BYTE substitute[2]) {
  const bool escapes = MdwVudDisplayInfoLoaded() && MdwIsQirImeActiveNow();
  return clipText(codes, pairs, count, output, room, [&](const MdCellPair& pair, BYTE* bytes) {
    // Pairs without the mark, and those of sessions with another record code, go out with their
    // bytes unchanged.
    if (!(pair.attribute & MD_ATTR_RECORD_CODE) || session->recordCodeKind != 5) return size_t{2};
    // A VUD character: its Shift-JIS form, or its escape when it has none.
    const BYTE vud[2] = {bytes[0], bytes[1]};
    BYTE sjis[2] = {substitute[0], substitute[1]};
    // The pair is passed as one double-byte run, since its cells hold no shift codes.
    MdConversionBlock block{vud, sjis, 2, 2, 1, 0, {substitute[0], substitute[1]}, ' ', 0, 0};
    if (MdwConvertToDisplay(session, &block) != 0 || block.resultLength != 2) std::memcpy(sjis, substitute, 2);
    // Comparing with the substitute catches both a failed call and a conversion that produced the
    // substitute itself.
    if (escapes && std::memcmp(sjis, substitute, 2) == 0)
      return static_cast<size_t>(MdwEncodeGetaEscape(static_cast<WORD>(vud[0] << 8 | vud[1]), bytes));
    std::memcpy(bytes, sjis, 2);
    return size_t{2};
  });
}

// Writes two bytes per character, without a NUL: a pair gives its two cells' low bytes, a single
// its code with the low byte first, so 0x0041 becomes 41 00. Returns 0 even when the room cuts the
// output short.
int MdwCellsToCodes(const WORD* codes, const MdCellPair* pairs, WORD count, BYTE* output, WORD room) {
  ByteOutput out{output, room};
  for (size_t i = 0; i < count; ++i) {
    if (!(pairs[i].flags & MD_CELL_START)) continue;
    BYTE bytes[2];
    if (pairStartsDouble(pairs, i, count)) {
      bytes[0] = low(codes[i]);
      bytes[1] = low(codes[i + 1]);
      ++i;
    } else {
      bytes[0] = low(codes[i]);
      bytes[1] = static_cast<BYTE>(codes[i] >> 8);
    }
    if (!out.put(bytes, 2)) break;
  }
  return 0;
}

int MdwSplitCells(const MdDisplayCell* cells, WORD* codes, MdCellPair* pairs, WORD count) {
  constexpr BYTE kCarried = MD_ATTR_RECORD_CODE | MD_ATTR_CARRIED;
  for (size_t i = 0; i < count; ++i) {
    codes[i] = cells[i].code;
    // The changed mark belongs to the pair and survives; the other flags come from the cell. A
    // pair of 0x80 and a cell of 0x03 give 0x83.
    pairs[i].flags = static_cast<BYTE>((pairs[i].flags & MD_PAIR_CHANGED) | (cells[i].flags & ~MD_PAIR_CHANGED));
    // Only the two carried bits are replaced: a pair's 0x81 and a cell's 0x10 give 0x11.
    pairs[i].attribute = static_cast<BYTE>((pairs[i].attribute & ~kCarried) | (cells[i].attribute & kCarried));
  }
  return 0;
}

// The reverse of MdwSplitCells. The changed mark and the attribute bits not carried stay behind in
// the pairs, so a later split into the same pairs finds them intact.
int MdwMakeCells(const WORD* codes, const MdCellPair* pairs, MdDisplayCell* cells, WORD count) {
  for (size_t i = 0; i < count; ++i)
    cells[i] = MdDisplayCell{static_cast<BYTE>(pairs[i].flags & ~MD_PAIR_CHANGED),
                             static_cast<BYTE>(pairs[i].attribute & (MD_ATTR_RECORD_CODE | MD_ATTR_CARRIED)), codes[i]};
  return 0;
}

// Returns a length in bytes, not characters. In the doubled layout a double-byte character is four
// cells and two bytes, a single two cells and one byte. Elsewhere one cell counts as one byte,
// empty cells included.
int MdwCountChars(const MdDisplayCell* cells, WORD count) {
  int bytes = 0;
  for (size_t i = 0; i < count;) {
    if (cells[i].flags & MD_CELL_WIDE) {
      const bool lead = isLead(low(cells[i].code));
      bytes += lead ? 2 : 1;
      i += lead ? 4 : 2;
    } else {
      ++bytes;
      ++i;
    }
  }
  return bytes;
}

// Only characters and states are written; the two unnamed arrays are left untouched.
int MdwFillCells(const MdDisplayCell* cells, WORD count, WORD* characters, MdCellPair*, MdCellPair* states,
                 MdCellPair*) {
  // The state pair's reverse bit is the split form's changed mark.
  return MdwSplitCells(cells, characters, states, count);
}
