// The media record stream parser: a tagged big-endian form file read in two
// passes, counting first and building the media definition's records second.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

#include "media.h"

namespace {

// One decoded sub-field.
struct Sub {
  // Set for an element that was met at all, even an empty one. When it is false the whole entry is
  // zero, so reading w[0] or d32 of an absent sub-field gives 0.
  bool present;
  WORD w[4];
  DWORD d32;
  BYTE raw[12];
  // Points into the stream and is not a copy, and nothing guarantees a closing NUL. Use it with
  // strLength, or go through terminated or textOf first.
  const BYTE* str;
  DWORD strLength;
};

// The sub-fields of one record and the types the kind gives its indexes.
struct Record {
  BYTE kind;
  const BYTE* body;  // class 1 body
  DWORD bodyLength;
  Sub sub[128];
  // Index 0 to 127 to value type. A type of 0 means the kind does not list the index: such an
  // element is marked present but no value is decoded.
  BYTE types[128];
};

// Decoder results.
enum { kNextRecord = 0, kEnd = 1 };

// The stream and an optional hook. Record keeps one Sub per index, so a sub-field that occurs
// several times in a record would leave its last value alone; the hook sees each occurrence as it
// is decoded.
struct Decoder {
  const BYTE* base;
  DWORD length;
  // Collector of repeated sub-fields, run as each element is decoded.
  void (*repeated)(void* context, int index, const Sub& sub) = nullptr;
  void* context = nullptr;
  // Indexes that trigger the hook. 0 marks an unused slot, so index 0 itself cannot be collected.
  BYTE repeatedIndexes[4] = {};
};

WORD be16(const BYTE* p) { return WORD(p[0] << 8 | p[1]); }

// A leading word, then `bytes` fixed bytes when the value goes past the word
// and, with `text`, the rest in place as a text when anything follows them.
// `scratch` is the value's first bytes, zero-padded.
void wordThenBytes(const BYTE* v, const BYTE* scratch, DWORD L, DWORD bytes, bool text, Sub& s) {
  s.w[0] = be16(scratch);
  // The copy takes a fixed count even when the value is shorter. At most 2 + 8 bytes of the
  // 16-byte scratch are read, and the missing ones are zero.
  if (L >= 3) std::memcpy(s.raw, scratch + 2, bytes);
  if (text && L >= 3 + bytes) {
    s.str = v + 2 + bytes;
    s.strLength = L - 2 - bytes;
  }
}

void decodeValue(BYTE type, const BYTE* v, DWORD L, Sub& s) {
  // Working from a zero-padded copy lets the cases read fixed widths without running past a short
  // value. Bytes beyond the sixteenth are reached only through v, by the types that carry a text.
  BYTE scratch[16] = {};
  std::memcpy(scratch, v, L < sizeof scratch ? L : sizeof scratch);
  const auto word = [&](int at) { return be16(scratch + at); };
  switch (type) {
    case 1:
      s.str = v;
      s.strLength = L;
      break;
    case 2:
      s.d32 = DWORD(word(0)) << 16 | word(2);
      std::memcpy(s.raw, scratch, 4);
      break;
    case 3:
      s.w[0] = word(0);
      break;
    case 4:
    case 5:
    case 6: {
      // Types 4, 5 and 6 hold 2, 3 and 4 words. A further word is stored once its first byte is
      // there: with L = 3, w[1] gets that byte as its high half and zero as its low half, and with
      // L = 2 it stays 0.
      const int count = type - 2;
      s.w[0] = word(0);
      for (int i = 1; i < count; ++i)
        if (L >= DWORD(2 * i + 1)) s.w[i] = word(2 * i);
      break;
    }
    case 7:
      s.raw[0] = scratch[0];
      s.raw[1] = scratch[1];
      break;
    case 8:
      std::memcpy(s.raw, scratch, 4);
      break;
    case 9:
      std::memcpy(s.raw, scratch, 8);
      break;
    case 10:
      wordThenBytes(v, scratch, L, 0, true, s);
      break;
    case 11:
      wordThenBytes(v, scratch, L, 4, true, s);
      break;
    case 12:
      wordThenBytes(v, scratch, L, 8, true, s);
      break;
    case 13:
      wordThenBytes(v, scratch, L, 2, false, s);
      break;
    case 14:
      wordThenBytes(v, scratch, L, 8, false, s);
      break;
    case 15:
    case 16:
      std::memcpy(s.raw, scratch, 12);
      break;
    default:
      break;
  }
}

// Decodes the elements from `at` up to the next class 1 element or the end;
// *used receives the bytes taken.
int decodeElements(const Decoder& dec, DWORD at, bool allowClass10, Record& r, DWORD* used) {
  const DWORD start = at;
  while (at < dec.length) {
    const BYTE* e = dec.base + at;
    const DWORD left = dec.length - at;
    const BYTE cls = e[0];
    if (cls == 1) break;
    // Class 255 is a single fill byte with no length field, so it must be handled before the
    // four-byte head is checked.
    if (cls == 255) {
      ++at;
      continue;
    }
    if (cls != 2 && cls != 3 && cls != 4 && cls != 10) return -1;
    if (left < 4) return -4;
    const DWORD L = be16(e + 2);
    if (4 + L > left) return -4;
    // Class 3 and 4 blocks are checked for size and stepped over; they leave no trace in the
    // record.
    if (cls == 3 || cls == 4) {
      if (L > PMED_MAX_BLOCK) return -6;
    } else {
      if (cls == 10 && !allowClass10) return -2;
      const BYTE index = e[1];
      if (index >= 128) return -3;
      const BYTE type = r.types[index];
      if (type > 16) return -5;
      // These types refer to the value in place as a text or carry no listed type, so their length
      // is limited. The other types look at the first 16 bytes at most, whatever L says.
      if ((type <= 1 || (type >= 10 && type <= 12)) && L > PMED_MAX_BLOCK) return -6;
      Sub& s = r.sub[index];
      // Clearing the slot first keeps a repeated sub-field from inheriting parts of the one before
      // it. The last occurrence is what stays in r.sub.
      s = Sub{};
      s.present = true;
      decodeValue(type, e + 4, L, s);
      if (dec.repeated)
        for (BYTE ri : dec.repeatedIndexes)
          if (ri && ri == index) dec.repeated(dec.context, index, s);
    }
    at += 4 + L;
  }
  *used = at - start;
  return at == dec.length ? kEnd : kNextRecord;
}

void setTypes(Record& r, std::initializer_list<std::pair<int, int>> types) {
  for (const auto& [index, type] : types) r.types[index] = BYTE(type);
}

// The value types of each record kind.
void kindTypes(BYTE kind, Record& r) {
  std::memset(r.types, 0, sizeof r.types);
  switch (kind) {
    case 1:
      setTypes(r, {{1, 1}});
      break;
    case 2:
      setTypes(r, {{2, 4}, {3, 3}, {4, 3}, {5, 3}, {6, 3}, {7, 3}, {8, 3}, {9, 3}, {10, 3}, {16, 1}});
      break;
    case 4:
      setTypes(r, {{2, 3},  {4, 10}, {5, 10}, {7, 4},  {8, 3},  {10, 3}, {11, 1}, {12, 4}, {13, 4}, {14, 4}, {15, 4},
                   {16, 5}, {17, 3}, {18, 3}, {19, 3}, {20, 3}, {21, 3}, {22, 4}, {24, 2}, {25, 9}, {27, 3}, {28, 4},
                   {29, 4}, {30, 6}, {31, 4}, {32, 3}, {33, 3}, {34, 4}, {36, 4}, {37, 4}, {38, 1}, {39, 3}, {40, 1},
                   {41, 3}, {42, 4}, {43, 4}, {44, 4}, {45, 4}, {46, 3}, {47, 3}, {48, 4}, {49, 5}});
      break;
    case 9:
      setTypes(r, {{2, 3}, {3, 3}, {4, 4}});
      break;
    case 10:
      setTypes(r, {{2, 3}});
      break;
    case 11:
      setTypes(r, {{1, 1},
                   {2, 5},
                   {3, 3},
                   {4, 10},
                   {5, 1},
                   {6, 1},
                   {7, 1},
                   {9, 3},
                   {11, 5},
                   {12, 3},
                   {13, 3},
                   {14, 3},
                   {15, 2}});
      break;
    case 14:
      setTypes(r, {{2, 1}, {3, 3}, {4, 3}});
      break;
    case 20:
      setTypes(r, {{2, 12}, {3, 3}, {4, 4}, {5, 4}, {6, 3}, {7, 3}, {8, 3}});
      break;
    case 22:
      setTypes(r, {{1, 9}});
      break;
    case 30:
      // Sub-fields 1 to 87 start as single words; the list after this overrides the exceptions, so
      // the order of the two steps matters.
      for (int i = 1; i <= 87; ++i) r.types[i] = 3;
      setTypes(r, {{1, 1},  {2, 4},  {3, 10}, {4, 10}, {5, 4},  {6, 4},  {7, 4},   {10, 7},  {16, 13},
                   {23, 7}, {24, 7}, {31, 1}, {37, 4}, {45, 1}, {47, 8}, {48, 10}, {49, 14}, {55, 1},
                   {58, 4}, {59, 4}, {60, 1}, {63, 1}, {64, 1}, {68, 4}, {69, 4},  {76, 1},  {85, 2},
                   {88, 1}, {89, 3}, {90, 5}, {91, 5}});
      break;
    case 40:
      setTypes(r, {{2, 3},
                   {3, 6},
                   {4, 5},
                   {5, 3},
                   {6, 3},
                   {7, 3},
                   {8, 3},
                   {9, 3},
                   {10, 3},
                   {11, 3},
                   {12, 3},
                   {13, 3},
                   {14, 6},
                   {15, 4},
                   {16, 4},
                   {17, 3}});
      break;
    default:
      break;
  }
}

// Pass 1 rejects the stream on a kind outside this set. Kinds listed here but not handled by
// passOneRecord or passTwoRecord are read, checked and otherwise ignored.
bool knownKind(BYTE kind) {
  return (kind >= 1 && kind <= 14) || kind == 20 || kind == 21 || kind == 22 || kind == 30 || kind == 31 ||
         kind == 40 || kind == 50 || kind == 51 || kind == 100;
}
// The kinds that end the group a kind 20 record opened.
bool closesGroup(BYTE kind) { return kind == 21 || kind == 50 || kind == 51 || kind == 100; }
// These kinds need a class 1 body of at least 8 bytes. readRecord enforces that, and name relies
// on it when it copies 8 bytes without a check of its own.
bool namedKind(BYTE kind) { return kind == 11 || kind == 14 || kind == 20 || kind == 22 || kind == 30; }

// ---- value tables ------------------------------------------------------------

SHORT pitchOf(WORD code, WORD value) {
  switch (code) {
    case 1:
      return 720;
    case 2:
      return 540;
    case 3:
      return 450;
    case 4:
      return 360;
    case 5:
      return 300;
    case 256:
      return 722;
    case 257:
      return 538;
    case 258:
      return 453;
    case 259:
      return 354;
    case 260:
      return 297;
    case 255:
      return value ? SHORT(36000u / value) : 0;  // 0: not given
    case 511:
      return SHORT(value / 4);
    default:
      return 0;
  }
}

// Line heights; 0 for code 255 with value 0 (the sub-field counts as absent).
WORD lineHeightOf(WORD code, WORD value) {
  switch (code) {
    case 2:
      return 900;
    case 3:
      return 600;
    case 256:
      return 1190;
    case 257:
      return 907;
    case 258:
      return 595;
    case 255:
      // Same scale as the fixed codes: value 80 gives 72000 / 80 = 900, the height of code 2. A
      // value of 0 must not reach the division.
      return value ? WORD(72000u / value) : 0;
    case 511:
      return WORD(value / 2);
    default:
      return 1200;
  }
}

const BYTE kDirectColours[16] = {0x10, 0x04, 0x08, 0x03, 0x07, 0x0B, 0x0F, 0x17,
                                 0x11, 0x30, 0x28, 0x23, 0x27, 0x2B, 0x2F, 0x37};

// Changes the colour part of an existing word and leaves its other bits alone. Code 0 marks a
// colour as given without a colour number, codes 1 to 16 go through the table, and 255 takes a
// palette index up to 15. Anything else, including 255 with index 16, withdraws the given and
// palette marks.
void applyColour(WORD& word, WORD code, WORD index) {
  if (code == 0) {
    word = WORD((word & ~0x403F) | PMED_COLOUR_GIVEN);
  } else if (code >= 1 && code <= 16) {
    word = WORD((word & ~0x403F) | PMED_COLOUR_GIVEN | kDirectColours[code - 1]);
  } else if (code == 255 && index <= 15) {
    word = WORD((word & ~0x000F) | PMED_COLOUR_GIVEN | PMED_COLOUR_PALETTE | index);
  } else {
    word = WORD(word & ~(PMED_COLOUR_GIVEN | PMED_COLOUR_PALETTE));
  }
}

// Unlike applyColour this builds the word afresh, so earlier bits do not survive, and an unknown
// code still leaves the colour marked as given.
void applyDefaultColour(WORD& word, WORD code, WORD index) {
  if (code >= 1 && code <= 16)
    word = WORD(PMED_COLOUR_GIVEN | kDirectColours[code - 1]);
  else if (code == 255)
    word = WORD(PMED_COLOUR_GIVEN | PMED_COLOUR_PALETTE | (index & 0xFF));
  else
    word = PMED_COLOUR_GIVEN;
}

// `otherwise` is the caller's fallback for codes outside 1 to 10: 246 for the form default, 0 for
// a drawn line.
BYTE patternOf(WORD code, BYTE otherwise) {
  static const BYTE table[10] = {231, 224, 246, 225, 227, 226, 228, 229, 230, 240};
  return code >= 1 && code <= 10 ? table[code - 1] : otherwise;
}

// A text that must end with a NUL inside its element.
bool terminated(const Sub& s) { return s.str && std::memchr(s.str, 0, s.strLength) != nullptr; }

// ---- the parse ---------------------------------------------------------------

struct Parser {
  PMedDef* m;
  PMedWork w{};
  Decoder dec;
  Record rec;
  DWORD at = 0;  // offset of the current class 1 element

  PMedConst& k() { return m->constants; }
  // Texts are referenced in place; one that does not end inside its
  // element fails the record.
  bool badText = false;
  // Returns null for an absent text. For an unterminated one it still returns the pointer and sets
  // badText, which pass1 and pass2 test after each record, so callers need not check but the parse
  // fails before the next record is read.
  const char* textOf(int index) {
    if (sub(index).str && !terminated(sub(index))) badText = true;
    return reinterpret_cast<const char*>(sub(index).str);
  }
  Sub& sub(int i) { return rec.sub[i]; }
  bool has(int i) { return rec.sub[i].present; }

  // Decodes the record at `at`; the next record's offset goes to *next.
  int readRecord(DWORD* next, bool collectRepeated = false) {
    const BYTE* e = dec.base + at;
    const DWORD left = dec.length - at;
    if (left < 4) return -1;
    const DWORD L = be16(e + 2);
    // L comes from 16 bits, so 4 + L cannot wrap, and comparing with the bytes left keeps the body
    // inside the stream.
    if (4 + L > left) return -1;
    rec.kind = e[1];
    rec.body = e + 4;
    rec.bodyLength = L;
    // Without this, sub-fields of the previous record would look present in this one.
    std::memset(rec.sub, 0, sizeof rec.sub);
    kindTypes(rec.kind, rec);
    if (namedKind(rec.kind) && L < 8) return -1;
    // Works on a copy of the decoder so that switching the hook off lasts for this record alone.
    Decoder d = dec;
    if (!collectRepeated) d.repeated = nullptr;
    DWORD used = 0;
    // Class 10 elements are accepted in the header but not in records, hence the false.
    const int r = decodeElements(d, at + 4 + L, false, rec, &used);
    if (r < 0) return -1;
    *next = at + 4 + L + used;
    return 0;
  }

  void name(char out[8]) { std::memcpy(out, rec.body, 8); }

  // Steps `at` over fill bytes and class 3 and 4 blocks to the next element
  // of another class or the end; false when a block does not fit.
  bool skipToRecord() {
    while (at < dec.length) {
      const BYTE cls = dec.base[at];
      if (cls == 255) {
        ++at;
        continue;
      }
      if (cls != 3 && cls != 4) return true;
      if (dec.length - at < 4) return false;
      const DWORD L = be16(dec.base + at + 2);
      if (L > PMED_MAX_BLOCK || 4 + L > dec.length - at) return false;
      at += 4 + L;
    }
    return true;
  }

  // ---- pass 1 -------------------------------------------------------------
  int header() {
    Record& r = rec;
    std::memset(r.sub, 0, sizeof r.sub);
    std::memset(r.types, 0, sizeof r.types);
    r.types[1] = 3;
    r.types[6] = 3;
    DWORD used = 0;
    Decoder d = dec;
    d.repeated = nullptr;
    if (decodeElements(d, 0, true, r, &used) < 0) return -1;
    at = used;
    // Codes other than 1, and a missing sub-field, select 4.
    k().codeClass = has(1) && sub(1).w[0] == 1 ? 3 : 4;
    k().version = sub(6).w[0];
    // The separate result lets pmed_ParseStream report an unsupported version differently from a
    // malformed stream. A missing sub-field 6 reads as version 0 and passes.
    if (k().version > 4) return -2;
    return 0;
  }

  // Must run before records that use linePositions, layoutKind or lineCount, that is, the line
  // height records and the line height in the form defaults. Those skip the heights while
  // linePositions is null.
  int formLayout() {
    PMedConst& c = k();
    if (has(2)) {
      c.lineCount = sub(2).w[0];
      c.columnCount = sub(2).w[1];
    }
    // A second layout record replaces the array, so the earlier one is released first.
    std::free(c.linePositions);
    // The extra element means that a form with 0 lines still gets a real allocation, so null can
    // stand for failure. That last element stays 0, as the loops here stop at lineCount.
    c.linePositions = static_cast<WORD*>(std::calloc(DWORD(c.lineCount) + 1, sizeof(WORD)));
    if (!c.linePositions) return -1;
    for (LONG i = 0; i < c.lineCount; ++i) c.linePositions[i] = 1200;
    const WORD code = sub(3).w[0];
    const LONG lowLines = c.lineCount & 0xFF;
    // Code 2 gives 16, the layout with a repeated body, and code 3 gives 64, the report layout;
    // later code tests these numbers. Sub-field 9 matters only when the code is none of 2, 3 and
    // 4.
    c.layoutKind = code == 2 ? 16 : code == 3 ? 64 : code == 4 ? 2 : has(9) && sub(9).w[0] == 1 ? 8 : 0;
    // Sub-field 10 equal to 1 gives the form the overflow options that
    // line-follow groups of report forms need (a reader form takes them from
    // its record layout).
    if (has(10) && sub(10).w[0] == 1) c.formFlags = WORD(c.formFlags | 0x40);
    if (code == 2) {
      // Sub-field 4 is the body's first line, and the head takes the lines above it: 11 gives
      // bodyStart 11, headStart 1 and headSize 10. defineGroup works out the tail from bodyStart
      // later.
      const LONG count = has(4) ? sub(4).w[0] : 1;
      c.bodyStart = count;
      c.headStart = 1;
      c.headSize = count - 1;
    } else if (code == 3) {
      c.bodyStart = has(5) ? sub(5).w[0] : 1;
      c.headSize = has(6) ? sub(6).w[0] : lowLines;
      c.bodySize = has(7) ? sub(7).w[0] : lowLines;
      c.bodyCount = has(8) ? sub(8).w[0] : lowLines;
    }
    if (has(16)) c.formText2 = textOf(16);
    return 0;
  }

  // Runs inside decodeElements, once per occurrence of sub-field 24, 25 or 40. For 24 the first
  // raw byte is the palette slot and the next three are its value; a slot above 15 is ignored.
  static void collectDefaults(void* context, int index, const Sub& s) {
    auto* p = static_cast<Parser*>(context);
    PMedDef* m = p->m;
    // nameList is a 16-byte head followed by ten 48-byte entries. head[0] counts the entries in
    // use, and bit 1 of head[1] says that they hold text pointers instead of 8-byte names.
    BYTE* head = m->nameList;
    if (index == 24) {
      const BYTE i = s.raw[0];
      if (i <= 15) std::memcpy(m->colours[i], s.raw + 1, 3);
      return;
    }
    // Name list: names of sub-field 25 win over the texts of 40.
    const bool text = index == 40;
    // The first name after texts throws the texts away and starts over. The entries must be zeroed
    // as well, since a name fills just 8 of the 48 bytes and old pointer bytes could remain.
    if (!text && (head[1] & 1)) {
      head[0] = 0;
      head[1] = 0;
      std::memset(head + 16, 0, 10 * 48);
    }
    // Once names are in the list, texts are dropped, so the outcome does not depend on which
    // sub-field comes first in the record.
    if (text && head[0] && !(head[1] & 1)) return;
    if (head[0] >= 10) return;
    BYTE* entry = head + 16 + 48 * head[0];
    if (text) {
      if (!terminated(s)) p->badText = true;
      // Stores the pointer value itself, not the characters, so the entry is usable only while the
      // stream stays in memory.
      std::memcpy(entry, &s.str, sizeof s.str);
      head[1] |= 1;
    } else {
      std::memcpy(entry, s.raw, 8);
    }
    ++head[0];
  }

  // Touches just the settings whose sub-fields are present, so a later defaults record adds to an
  // earlier one. Sub-fields 24, 25 and 40 have already gone through collectDefaults by the time
  // this runs.
  int formDefaults() {
    PMedConst& c = k();
    if (has(2)) {
      const bool comma = sub(2).w[0] == 2;
      // Copies two bytes so that the NUL goes along with the character.
      std::memcpy(c.decimalPoint, comma ? "," : ".", 2);
      std::memcpy(c.digitSeparator, comma ? "." : ",", 2);
    }
    if (has(4)) c.textA = sub(4).w[0] == 255 ? textOf(4) : c.textA;
    if (has(5)) c.textB = sub(5).w[0] == 255 ? textOf(5) : c.textB;
    if (has(7)) {
      const WORD code = sub(7).w[0];
      c.defaultCharSize = code == 1 ? 70 : code == 2 ? 90 : code == 4 ? 120 : code == 255 ? SHORT(sub(7).w[1]) : 105;
    }
    if (has(8)) c.value8 = sub(8).w[0];
    if (has(10)) c.value10 = sub(10).w[0];
    if (has(11)) c.defaultText = textOf(11);
    if (has(12) && c.linePositions) {
      const WORD height = lineHeightOf(sub(12).w[0], sub(12).w[1]);
      // A height of 0 means code 255 came without a value; the lines then keep the heights they
      // had.
      if (height)
        for (LONG i = 0; i < c.lineCount; ++i) c.linePositions[i] = height;
    }
    if (has(13)) c.defaultPitch = pitchOf(sub(13).w[0], sub(13).w[1]);
    if (has(14)) c.secondPitch = pitchOf(sub(14).w[0], sub(14).w[1]);
    if (has(15)) c.thirdPitch = pitchOf(sub(15).w[0], sub(15).w[1]);
    if (has(16)) {
      // Indexed by code 1 to 8, with entry 0 as padding. The result fills the low five bits of
      // paperCode: code 5 stores 20 there and leaves the upper bits as they were.
      static const BYTE paper[9] = {0, 3, 4, 5, 6, 20, 21, 7, 8};
      const WORD code = sub(16).w[0];
      if (code >= 1 && code <= 8) {
        c.paperCode = BYTE((c.paperCode & ~0x1F) | paper[code]);
      } else if (code == 255) {
        c.paperCode |= 0x20;
        c.customWidth = LONG(sub(16).w[1]) * 5;
        c.customHeight = LONG(sub(16).w[2]) * 5;
      } else {
        c.paperCode &= BYTE(~0x1F);
        c.optionFlags |= 0x3000;
      }
    }
    if (has(17)) c.flag17 = sub(17).w[0] == 2 ? 1 : 0;
    if (has(18)) {
      static const BYTE style1[7] = {0, 0, 1, 2, 3, 7, 6};
      const WORD v = sub(18).w[0];
      // The style sits in the top three bits: v = 5 picks 7, stored as 7 << 5 = 224. Values above
      // 6 count as 0.
      c.styleCode1 = BYTE((v <= 6 ? style1[v] : 0) << 5);
    }
    if (has(19)) {
      const WORD v = sub(19).w[0];
      // The top two bits hold v - 1, so 2, 3 and 4 become 64, 128 and 192, and other values become
      // 0.
      c.styleCode2 = BYTE((v >= 2 && v <= 4 ? v - 1 : 0) << 6);
    }
    if (has(20)) c.styleCode3 = sub(20).w[0] == 2 ? 2 : 1;
    if (has(21)) c.value21 = WORD(sub(21).w[0] * 720u);
    if (has(22)) {
      // 0xFFFF is an escape: the real value is then in the second word, and option bit 0x80
      // records that this form was used.
      if (sub(22).w[0] == 0xFFFF) {
        c.value22 = sub(22).w[1];
        c.optionFlags |= 0x80;
      } else {
        c.value22 = sub(22).w[0];
      }
    }
    if (has(27)) c.value27 = WORD(sub(27).w[0] * 30u);
    if (has(28)) {
      c.values28[0] = sub(28).w[0];
      c.values28[1] = sub(28).w[1];
    }
    if (has(29)) {
      c.values29[0] = sub(29).w[0];
      c.values29[1] = sub(29).w[1];
    }
    if (has(30)) std::memcpy(c.values30, sub(30).w, sizeof c.values30);
    if (has(31)) {
      // The two words are stored in swapped order here, as they are for sub-fields 43 and 48 below
      // but not for 28, 29, 42 and 44. Keep the index pairs as they are.
      c.values31[0] = sub(31).w[1];
      c.values31[1] = sub(31).w[0];
    }
    if (has(32)) c.value32 = sub(32).w[0];
    if (has(33)) c.defaultPattern = patternOf(sub(33).w[0], 246);
    const int colourIndexes[3] = {34, 36, 37};
    for (int i = 0; i < 3; ++i)
      if (has(colourIndexes[i]))
        applyDefaultColour(c.defaultColours[i], sub(colourIndexes[i]).w[0], sub(colourIndexes[i]).w[1]);
    if (has(38)) c.formText3 = textOf(38);
    if (has(39)) c.flag39 = sub(39).w[0] == 2;
    if (has(41)) c.flag41 = sub(41).w[0] == 2;
    if (has(42)) {
      c.margins[0][0] = sub(42).w[0] * 5;
      c.margins[0][1] = sub(42).w[1] * 5;
    }
    if (has(44)) {
      c.margins[1][0] = sub(44).w[0] * 5;
      c.margins[1][1] = sub(44).w[1] * 5;
    }
    if (has(43)) {
      c.margins[2][0] = sub(43).w[1] * 5;
      c.margins[2][1] = sub(43).w[0] * 5;
    }
    if (has(45)) {
      c.bodyGrid[0] = sub(45).w[0];
      c.bodyGrid[1] = sub(45).w[1];
      // Replaces the count that formLayout may have set from its own sub-field 8. A grid of 3 by 8
      // gives 24.
      c.bodyCount = LONG(DWORD(sub(45).w[0]) * sub(45).w[1]);
    }
    if (has(46)) c.bodyGridDirection = sub(46).w[0] == 1 ? 0 : 1;
    if (has(47) && sub(47).w[0] == 2) c.optionFlags |= 0x20;
    if (has(48)) {
      c.distances48[0] = sub(48).w[1] * 5;
      c.distances48[1] = sub(48).w[0] * 5;
      c.optionFlags |= 0x0100;
    }
    if (has(49)) {
      const WORD code = sub(49).w[0];
      if (code >= 1 && code <= 10) {
        c.code49 = code;
        c.optionWord |= 1;
      } else if (code == 255) {
        c.code49 = 16;
        c.distances49[0] = sub(49).w[1] * 5;
        c.distances49[1] = sub(49).w[2] * 5;
        c.optionWord |= 1;
      } else {
        c.code49 = 0;
        c.optionWord &= ~1u;
      }
    }
    return 0;
  }

  int lineHeights() {
    PMedConst& c = k();
    if (c.layoutKind == 64 || !c.linePositions) return 0;
    LONG first = has(2) ? sub(2).w[0] : 1, last = has(3) ? sub(3).w[0] : c.lineCount;
    // A bound outside the form falls back to the first or last line instead of failing. If first
    // still exceeds last, or the form has no lines, the loop below does nothing.
    if (first < 1 || first > c.lineCount) first = 1;
    if (last < 1 || last > c.lineCount) last = c.lineCount;
    const WORD height = has(4) ? lineHeightOf(sub(4).w[0], sub(4).w[1]) : 1200;
    if (!height) return 0;
    for (LONG i = first; i <= last; ++i) c.linePositions[i - 1] = height;
    return 0;
  }

  // Table of a field kind code: 0 character ... 6 graphic, -1 none.
  static int tableOf(WORD code) {
    if (code == 8 || code == 9 || code == 13) return 6;
    if (code == 10) return 4;
    if (code == 11) return 5;
    if (code == 12) return -1;
    return 0;
  }

  // Counts what defineField will create, so the tests for a skipped field (mode 2) and a repeated
  // one (mode 1) must stay the same in both. Repeated fields are counted apart because each
  // becomes repeatCount records.
  int countField() {
    const WORD code = sub(2).w[0];
    const bool repeatedForm = k().layoutKind == 16;
    const WORD mode = sub(14).w[0];
    if (repeatedForm && has(14) && mode == 2) return 0;
    const bool repeated = repeatedForm && has(14) && mode == 1;
    const int table = tableOf(code);
    if (table >= 0) ++w.counts.fields[table][repeated ? 1 : 0];
    // Code 2 gives its length in double-byte characters, so it takes twice as many bytes: length
    // 10 adds 20. defineField doubles it in the same way.
    const LONG length = LONG(sub(2).w[1]) * (code == 2 ? 2 : 1);
    k().totalDataLength += length;
    if (repeated) k().repeatedDataLength += length;
    const WORD option = sub(3).w[0];
    ++w.counts.optionCodes[option == 1 ? 0 : option == 3 ? 1 : 2];
    return 0;
  }

  static int sectionOf(WORD type) {
    // Types 101 to 113 stand for the same sections as 1 to 13, so 107 is treated like 7. groupType
    // makes the same reduction.
    const WORD t = type > 100 && type <= 113 ? WORD(type - 100) : type;
    switch (t) {
      case 3:
      case 7:
        return 2;
      case 5:
      case 12:
        return 5;
      case 6:
        return 1;
      case 8:
        return 3;
      case 11:
        return 4;
      case 13:
        return 6;
      default:
        return 0;
    }
  }

  // For type 4 or 104, sub-field 6 says how often the body repeats. A value outside 1 to 999, or
  // none, counts as 1, so the loops and allocations based on it have at least one repetition and a
  // bounded number of them.
  void countGroup() {
    const WORD type = sub(2).w[0];
    if (type == 4 || type == 104) {
      const WORD n = sub(6).w[0];
      w.counts.repeatCount = n >= 1 && n <= 999 ? n : 1;
      w.counts.sections[0] = w.counts.repeatCount;
    } else {
      ++w.counts.sections[sectionOf(type)];
    }
  }

  // Field records may come before the group that gives the repeat count, yet the number of copies
  // depends on it. Walking the whole stream first makes that count, and the table sizes, known
  // before a record is built.
  int pass1() {
    int r = header();
    if (r < 0) return r;
    w.counts.repeatCount = 1;
    // The stream length stands for "not found yet". If no field, group or line record turns up,
    // pass 2 starts at the end and finishes at once.
    w.pass2Start = dec.length;
    for (;;) {
      if (!skipToRecord()) return -1;
      if (at >= dec.length) return 0;
      if (dec.base[at] != 1) return -1;
      // When the class byte is the last byte of the stream there is no kind byte to read. The
      // fallback reads the 1 at `at` itself, and readRecord then fails because fewer than four
      // bytes are left.
      const BYTE kind = dec.base[at + 1 < dec.length ? at + 1 : at];
      if (!knownKind(kind)) return -1;
      if (w.pass2Start == dec.length &&
          (kind == 11 || kind == 12 || kind == 14 || kind == 20 || kind == 30 || kind == 40))
        w.pass2Start = at;
      DWORD next = 0;
      // Indexes 24, 25 and 40 have another meaning in other kinds, so the hook is attached for
      // form defaults alone.
      dec.repeated = kind == 4 ? collectDefaults : nullptr;
      if (readRecord(&next, kind == 4) < 0) return -1;
      if (passOneRecord() < 0 || badText) return -1;
      at = next;
    }
  }

  int passOneRecord() {
    if (closesGroup(rec.kind)) {
      w.inGroup = false;
      return 0;
    }
    switch (rec.kind) {
      case 1:
        if (has(1)) k().formText1 = textOf(1);
        return 0;
      case 2:
        return formLayout();
      case 4:
        return formDefaults();
      case 9:
        return lineHeights();
      case 10:
        if (sub(2).w[0] == 1 && has(2))
          k().recordFlags |= 1;
        else
          k().recordFlags &= BYTE(~1);
        return 0;
      case 11:
        return countField();
      case 14:
        // A constant takes a record in the character table, so it is counted there and not among
        // the repeated fields.
        ++w.counts.fields[0][0];
        return 0;
      case 20:
        w.inGroup = true;
        countGroup();
        return 0;
      case 22:
        w.counts.groupKeys = true;
        return 0;
      case 40:
        // Lines inside a group are counted by countAhead in pass 2; here just those outside one
        // are, which sets the limit that defineLine checks.
        if (!w.inGroup) ++w.counts.freeLines;
        return 0;
      default:
        return 0;
    }
  }

  // ---- pass 2 -------------------------------------------------------------
  PMedGroup* group() { return w.group >= 0 && w.group < m->groupCount ? &m->groups[w.group] : nullptr; }

  // Compares all 8 bytes with no regard to a NUL, and returns the first match. For a repeated
  // field or a second placement, whose entries come later, the lookup therefore goes by definition
  // order.
  PMedDirEntry* findEntry(const char name[8]) {
    for (DWORD i = 0; i < m->directoryCount; ++i)
      if (std::memcmp(m->directory[i].name, name, 8) == 0) return &m->directory[i];
    return nullptr;
  }

  // May move the directory, so entry pointers taken earlier are no longer valid afterwards; keep
  // an index across the call. New space is zeroed, which leaves a fresh entry unplaced and with
  // selector 0.
  PMedDirEntry* appendEntry() {
    if (m->directoryCount >= directoryCapacity) {
      const DWORD capacity = directoryCapacity ? directoryCapacity * 2 : 16;
      auto* grown = static_cast<PMedDirEntry*>(std::realloc(m->directory, capacity * sizeof(PMedDirEntry)));
      if (!grown) return nullptr;
      std::memset(grown + directoryCapacity, 0, (capacity - directoryCapacity) * sizeof(PMedDirEntry));
      m->directory = grown;
      directoryCapacity = capacity;
    }
    return &m->directory[m->directoryCount++];
  }

  DWORD directoryCapacity = 0;
  DWORD capacity[7] = {};

  // Each record type starts with its head, and the callers cast the returned pointer back to the
  // full record or copy recordSize bytes from it. That works while head stays the first member.
  PMedFieldHead* recordAt(int table, WORD index) {
    switch (table) {
      case 0:
        return &m->charFields[index].head;
      case 1:
      case 2:
      case 3:
      case 4:
        return &m->optionFields[table - 1][index].head;
      case 5:
        return &m->barcodeFields[index].head;
      default:
        return &m->graphicFields[index].head;
    }
  }
  WORD& tableUsed(int table) {
    switch (table) {
      case 0:
        return m->charFieldCount;
      case 1:
      case 2:
      case 3:
      case 4:
        return m->optionFieldCount[table - 1];
      case 5:
        return m->barcodeFieldCount;
      default:
        return m->graphicFieldCount;
    }
  }
  // The reverse of selectorOf: selector 8 gives table 4, and selectorOf(4) gives 8. Tables 0 and 6
  // share selector 0 and are told apart by tableClass, so change both functions together.
  static int tableOfEntry(const PMedDirEntry& e) {
    if (e.tableClass == 2) return 6;
    switch (e.selector) {
      case 1:
        return 1;
      case 2:
        return 2;
      case 4:
        return 3;
      case 8:
        return 4;
      case 16:
        return 5;
      default:
        return 0;
    }
  }
  static BYTE selectorOf(int table) {
    static const BYTE selectors[7] = {0, 1, 2, 4, 8, 16, 0};
    return selectors[table];
  }

  static size_t recordSize(int table) {
    static const size_t sizes[7] = {sizeof(PMedCharField),   sizeof(PMedOptionField), sizeof(PMedOptionField),
                                    sizeof(PMedOptionField), sizeof(PMedOptionField), sizeof(PMedBarcodeField),
                                    sizeof(PMedGraphicField)};
    return sizes[table];
  }

  // Grows a table by one record (a field placed a second time).
  bool growTable(int table) {
    const size_t size = recordSize(table);
    void** slot = table == 0   ? reinterpret_cast<void**>(&m->charFields)
                  : table <= 4 ? reinterpret_cast<void**>(&m->optionFields[table - 1])
                  : table == 5 ? reinterpret_cast<void**>(&m->barcodeFields)
                               : reinterpret_cast<void**>(&m->graphicFields);
    const DWORD n = capacity[table] + 1;
    // The table may move here, so head pointers into the same table must be fetched again with
    // recordAt. If it fails, the old table stays in place and the capacity is unchanged.
    void* grown = std::realloc(*slot, n * size);
    if (!grown) return false;
    std::memset(static_cast<BYTE*>(grown) + capacity[table] * size, 0, size);
    *slot = grown;
    capacity[table] = n;
    return true;
  }

  // Returns null only when the table is full and cannot grow. The record's contents are left for
  // the caller to set, and the pointer holds until the next growth of the same table.
  PMedFieldHead* newRecord(int table, WORD* index) {
    WORD& used = tableUsed(table);
    if (used >= capacity[table] && !growTable(table)) return nullptr;
    *index = used++;
    return recordAt(table, *index);
  }

  static void attributeTemplate(PMedFieldAttr& a, BYTE kind, BYTE fill) {
    a = PMedFieldAttr{};
    a.kind = kind;
    a.fill = fill;
    a.currency[0] = 0x5C;
    a.separator[0] = '.';
    a.decoration = 1;
    // The address -1 means "no text chosen", as distinct from null. It must be compared and never
    // followed; applyAttributes stores the same marker.
    a.text1 = a.text2 = reinterpret_cast<const char*>(-1);
  }

  // A repeated field gets repeatCount records and directory entries in one go, right after each
  // other. repeatField depends on that adjacency to find them again.
  int defineField() {
    const bool repeatedForm = k().layoutKind == 16;
    const WORD mode = sub(14).w[0];
    if (repeatedForm && has(14) && mode == 2) return 0;
    const WORD code = sub(2).w[0];
    const int table = tableOf(code);
    if (table < 0) return 0;
    const bool repeated = repeatedForm && has(14) && mode == 1;
    const DWORD copies = repeated ? w.counts.repeatCount : 1;
    const WORD length = WORD(sub(2).w[1] * (code == 2 ? 2 : 1));
    if (has(1) && !terminated(sub(1))) return -1;
    char name[8];
    this->name(name);
    // The loop below derives the name of each further copy from the one before. A name that cannot
    // take a suffix fails the record.
    if (repeated && !pmed_StartSuffix(name)) return -1;
    const LONG offset = w.dataOffset;
    const SHORT sequence = w.sequence++;
    // Advanced once per field, not once per copy: the copies share the offset and the item number.
    // Two fields of lengths 10 and 4 get the offsets 0 and 10, and the next one 14.
    w.dataOffset += length;
    for (DWORD copy = 0; copy < copies; ++copy) {
      WORD index = 0;
      PMedFieldHead* h = newRecord(table, &index);
      PMedDirEntry* e = appendEntry();
      // Both calls come before the check, and the entry is fetched after the record, so neither
      // pointer is stale when it is filled in.
      if (!h || !e) return -1;
      std::memcpy(e->name, name, 8);
      pmed_NextSuffix(name);
      e->index = index;
      e->tableClass = table == 6 ? 2 : 1;
      e->selector = selectorOf(table);
      *h = PMedFieldHead{};
      h->length = length;
      h->extent = length;
      h->dataOffset = h->groupDataOffset = offset;
      h->itemNumber = h->parentNumber = sequence;
      h->occurrences = 1;
      fieldKindPart(table, code, h);
      applyFieldOptions(table, h);
    }
    return 0;
  }

  void fieldKindPart(int table, WORD code, PMedFieldHead* h) {
    if (table == 0) {
      h->kind = 1;
      auto* f = reinterpret_cast<PMedCharField*>(h);
      // Codes 4 to 7 are numeric and filled with '0'; the others are filled with blanks. Codes 5
      // and 7 bring a third word, kept as subValue.
      const bool numeric = code >= 4 && code <= 7;
      const BYTE kind = numeric ? 1 : code == 2 ? 3 : code == 3 ? 4 : 2;
      attributeTemplate(f->attr, kind, numeric ? '0' : ' ');
      if (code == 5 || code == 7) f->attr.subValue = sub(2).w[2];
    } else if (table == 6) {
      h->kind = 9;
      auto* g = reinterpret_cast<PMedGraphicField*>(h);
      g->graphic = PMedGraphicBlock{};
      g->graphic.graphicClass = code == 8 ? 1 : code == 9 ? 2 : 3;
      g->graphic.style = 128;
      if (code != 8) {
        for (int i = 0; i < 3; ++i)
          if (has(5 + i)) g->graphic.texts[i] = textOf(5 + i);
        // Reads 0 when sub-field 15 is absent, since unused sub-fields are zero.
        g->graphic.optionValue = sub(15).d32;
      }
    } else if (table == 5) {
      h->kind = 8;
      auto* b = reinterpret_cast<PMedBarcodeField*>(h);
      b->barcode = PMedBarcodeBlock{};
      b->barcode.symbology = 4;
      b->barcode.options = 1;
    } else {
      // The option tables 1 to 4 take the kinds 4 to 7, between the character kind 1 and the
      // barcode kind 8.
      h->kind = BYTE(3 + table);
      auto* o = reinterpret_cast<PMedOptionField*>(h);
      o->option = PMedOptionBlock{};
      o->option.symbology = 4;
      o->option.options = 1;
    }
  }

  void applyFieldOptions(int table, PMedFieldHead* h) {
    if (has(1)) h->externalName = textOf(1);
    if (has(3)) {
      const WORD code = sub(3).w[0];
      if (code == 1)
        h->flags |= 0x08;
      else if (code == 3)
        h->flags |= 0x02;
      else
        h->flags &= BYTE(~0x08);
    }
    // Needs the length and data offset that defineField has just set, because they choose the
    // bytes to fill.
    if (has(4)) writeInitialValue(h);
    if (has(9)) h->occurrences = sub(9).w[0];
    if (has(11)) {
      h->occurrenceFlags = BYTE((sub(11).w[0] == 2 ? 32 : 16) | (sub(11).w[2] ? 1 : 0));
      h->firstStep = sub(11).w[1];
      h->secondStep = sub(11).w[2];
    }
    if (has(12)) h->optionValue1 = sub(12).w[0];
    if (has(13)) h->optionValue2 = sub(13).w[0];
    (void)table;
  }

  void writeInitialValue(PMedFieldHead* h) {
    // The field's bytes must lie wholly within the data area; otherwise nothing is written and
    // initialValue stays null.
    if (!m->initialValues || h->dataOffset < 0 || h->dataOffset + h->length > k().dataLength) return;
    BYTE* target = m->initialValues + h->dataOffset;
    const WORD code = sub(4).w[0];
    if (code == 1) {
      std::memset(target, ' ', h->length);
    } else if (code == 2) {
      // 0x81 0x40 is the double-byte blank of Shift-JIS. It is written in pairs, so with an odd
      // length such as 5 the last byte is left as it was.
      for (WORD i = 0; i + 1 < h->length; i += 2) {
        target[i] = 0x81;
        target[i + 1] = 0x40;
      }
    } else if (code == 4 && sub(4).str && h->length) {
      // Leaves the last byte of the field alone even when the text is longer: a field of 8 bytes
      // takes at most 7. A field of length 0 must not get here, as length - 1 would wrap.
      const DWORD n = std::min<DWORD>(sub(4).strLength, DWORD(h->length - 1));
      std::memcpy(target, sub(4).str, n);
    } else {
      std::memset(target, 0, h->length);
    }
    h->initialValue = target;
  }

  int constantField() {
    // At least one byte is required because the length below leaves out the closing NUL; an empty
    // element would wrap to a huge length.
    if (!has(2) || sub(2).strLength < 1) return -1;
    WORD index = 0;
    PMedFieldHead* h = newRecord(0, &index);
    PMedDirEntry* e = appendEntry();
    if (!h || !e) return -1;
    name(e->name);
    e->index = index;
    e->tableClass = 1;
    auto* f = reinterpret_cast<PMedCharField*>(h);
    *h = PMedFieldHead{};
    h->kind = 1;
    h->length = WORD(sub(2).strLength - 1);
    h->extent = h->length;
    h->itemNumber = h->parentNumber = w.sequence++;
    h->occurrences = 1;
    const WORD kind = sub(3).w[0];
    // 0x10 marks a constant, and the low four bits hold the attribute kind. Sub-field 3 values 1
    // to 3 give 0x15 to 0x17 and others 0x12, which applyAttributes treats as text.
    attributeTemplate(f->attr, BYTE(0x10 | (kind >= 1 && kind <= 3 ? 4 + kind : 2)), ' ');
    f->attr.constant = textOf(2);
    f->attr.constantLength = h->length;
    if (has(4)) f->attr.options = BYTE(sub(4).w[0] == 1 ? f->attr.options | 1 : f->attr.options & ~1);
    return 0;
  }

  // Scans the group's elements ahead for its key, member and line counts.
  void countAhead(DWORD* keys, DWORD* members, DWORD* lines) {
    *keys = *members = *lines = 0;
    DWORD p = nextAt;
    // Each step needs four readable bytes. An element length that runs past the end simply ends
    // the loop, and p grows each time, so the scan finishes.
    while (p + 4 <= dec.length) {
      const BYTE cls = dec.base[p];
      if (cls == 255) {
        ++p;
        continue;
      }
      const DWORD L = be16(dec.base + p + 2);
      if (cls == 1) {
        const BYTE kind = dec.base[p + 1];
        if (kind == 20 || closesGroup(kind)) break;
        if (kind == 22) ++*keys;
        if (kind == 30) ++*members;
        if (kind == 40) ++*lines;
      }
      p += 4 + L;
    }
  }
  // Offset of the record after the current one. pass2 sets it before calling passTwoRecord, so
  // defineGroup can look ahead from it.
  DWORD nextAt = 0;

  // Fills in defaults by type; defineGroup then lets the sub-fields override them, so it has to
  // run first. It reads headStart, headSize and bodyStart, which pass 1 has already set.
  void groupType(PMedGroup& g, WORD type) {
    const WORD t = type > 100 && type <= 113 ? WORD(type - 100) : type;
    PMedConst& c = k();
    g.sectionClass = 4;
    switch (t) {
      case 2:
      case 9:
      case 10:
        g.placement = 1;
        break;
      case 3:
        g.sectionClass = 2;
        g.start = c.headStart;
        g.lineCount = c.headSize;
        break;
      case 4:
        g.start = c.bodyStart;
        break;
      case 5:
        g.sectionClass = 6;
        break;
      case 6:
        g.sectionClass = 1;
        break;
      case 7:
        g.sectionClass = 2;
        break;
      case 8:
        g.sectionClass = 3;
        g.placement = 1;
        break;
      case 11:
        g.sectionClass = 5;
        g.placement = 1;
        break;
      case 12:
        g.sectionClass = 6;
        break;
      case 13:
        g.sectionClass = 7;
        break;
      default:
        g.start = 1;
        g.lineCount = c.lineCount;
        break;
    }
  }

  int defineGroup() {
    w.inGroup = true;
    // Leaves the slots behind the body free for its further repetitions. With the body at index 1
    // and a repeat count of 10, the next group goes to index 11.
    if (w.body >= 0 && w.group == w.body) w.group += LONG(w.counts.repeatCount) - 1;
    ++w.group;
    PMedGroup* g = group();
    if (!g) return -1;
    *g = PMedGroup{};
    const WORD type = sub(2).w[0];
    std::memcpy(g->name, sub(2).raw, 8);
    // This text is kept with its length and without a NUL check, so readers must go by
    // detailLength.
    if (type >= 101 && type <= 113 && sub(2).str) {
      g->detailText = sub(2).str;
      g->detailLength = WORD(sub(2).strLength);
    }
    groupType(*g, type);
    const bool repeatedForm = k().layoutKind == 16;
    if (has(3)) {
      g->lineCount = sub(3).w[0];
      g->groupFlags |= 2;
    }
    if (has(4) && !repeatedForm) {
      if (sub(4).w[0] == 2) {
        g->placement &= BYTE(~1);
        g->groupFlags |= 1;
      } else {
        g->placement |= 1;
      }
      g->start = sub(4).w[1] & 0xFF;
    }
    if (has(5)) {
      if (sub(5).w[0] == 2)
        g->optionBits |= 1;
      else
        g->keyNumber = sub(5).w[1] & 0xFF;
    }
    if (has(7)) g->optionBits = BYTE(sub(7).w[0] == 1 ? g->optionBits | 2 : g->optionBits & ~2);
    if (has(8) && !repeatedForm) g->optionBits = BYTE(sub(8).w[0] == 2 ? g->optionBits | 4 : g->optionBits & ~4);
    PMedConst& c = k();
    if (type == 4 || type == 104) {
      // The body takes one line unless told otherwise. With bodyStart 11, 4 lines and 10
      // repetitions the tail starts at 11 + 40 = 51, and on a form of 66 lines it has 66 - 51 + 1
      // = 16 lines.
      if (!has(3)) g->lineCount = 1;
      c.bodySize = g->lineCount;
      // The tail follows the whole repeated area.
      c.tailStart = c.bodyStart + g->lineCount * LONG(w.counts.repeatCount);
      c.tailSize = c.lineCount - c.tailStart + 1;
      w.body = w.group;
    } else if (type == 5 || type == 105) {
      w.foot = w.group;
    }
    DWORD keys, members, lines;
    countAhead(&keys, &members, &lines);
    // repeatField adds a member for each repetition, so 3 fields repeated 10 times need room for
    // 30.
    if (w.body == w.group) members *= w.counts.repeatCount;
    g->keys = keys ? static_cast<PMedKeyEntry*>(std::calloc(keys, sizeof(PMedKeyEntry))) : nullptr;
    g->members = members ? static_cast<PMedDirEntry*>(std::calloc(members, sizeof(PMedDirEntry))) : nullptr;
    g->lines = lines ? static_cast<PMedLine*>(std::calloc(lines, sizeof(PMedLine))) : nullptr;
    // Set before the allocation check, so that a group with some of its lists missing is still
    // marked as owning the rest.
    g->ownsLists = 1;
    memberCapacity = members;
    keyCapacity = keys;
    lineCapacity = lines;
    if ((keys && !g->keys) || (members && !g->members) || (lines && !g->lines)) return -1;
    return 0;
  }
  // Limits for the lists of the group defined last. They are replaced by the next defineGroup,
  // which is enough because a group is filled before another one opens.
  DWORD memberCapacity = 0, keyCapacity = 0, lineCapacity = 0;

  int groupKey() {
    PMedGroup* g = w.inGroup ? group() : nullptr;
    // A key outside a group, or beyond the counted ones, is ignored and does not fail the parse.
    if (!g || g->keyCount >= keyCapacity) return 0;
    PMedKeyEntry& key = g->keys[g->keyCount++];
    std::memcpy(key.name, sub(1).raw, 8);
    // The external name can be found only if the field's definition came earlier in the stream;
    // otherwise the key keeps its name alone.
    if (const PMedDirEntry* e = findEntry(key.name))
      key.externalName =
          pmed_EntryRecord(m, e) ? static_cast<PMedFieldHead*>(pmed_EntryRecord(m, e))->externalName : nullptr;
    return 0;
  }

  // Two prefix characters plus the level, left-aligned in six, make exactly 8: "CH" and 3 give
  // "CH3" followed by five blanks. The ninth byte of the buffer takes the NUL, which is not
  // copied.
  static bool controlName(char out[8], const char* prefix, WORD level) {
    if (level < 1 || level > 16) return false;
    char text[9];
    std::snprintf(text, sizeof text, "%s%-6u", prefix, unsigned(level));
    std::memcpy(out, text, 8);
    return true;
  }

  int applyAttributes(PMedFieldHead* h, int table);

  // Group sums of a field: sub-field 88 the break key (at most 6 bytes,
  // padded with blanks), 89 where the field prints for a run (1 top, 2
  // middle, 3 bottom; it marks the field as a group-sum field).
  void groupSumSettings(PMedFieldHead* h) {
    std::memset(h->breakKey, 0, sizeof h->breakKey);
    if (has(88) && sub(88).str && sub(88).strLength && sub(88).str[0]) {
      std::memset(h->breakKey, ' ', sizeof h->breakKey);
      for (DWORD i = 0; i < sub(88).strLength && i < sizeof h->breakKey && sub(88).str[i]; ++i)
        h->breakKey[i] = char(sub(88).str[i]);
    }
    const WORD placement = has(89) ? sub(89).w[0] : 0;
    // The mark tells a top placement (1) from none, as both leave groupSumAttribute at 0.
    h->groupSumMark = placement >= 1 && placement <= 3;
    h->groupSumAttribute = placement == 2 ? 0x20 : placement == 3 ? 0x10 : 0;
    // 90 and 91: the line settings before and after the run, the line's
    // number and the interval's start and end in 1/1440 inch.
    for (const auto& [number, setting] : {std::pair{90, h->beforeLine}, std::pair{91, h->afterLine}}) {
      setting[0] = setting[1] = setting[2] = 0;
      if (!has(number)) continue;
      // The high bit separates a given setting from an absent one, which is 0. A first word of 10
      // gives 0x8005, and a first word of 0 still gives 0x8000.
      setting[0] = WORD(0x8000 | ((sub(number).w[0] / 2) & 0x7FFF));
      setting[1] = sub(number).w[1];
      setting[2] = sub(number).w[2];
    }
  }

  // Symbology, option bits and rotation of barcode and device barcode fields.
  template <typename Block>
  void setBarcodeOptions(Block& block) {
    static const BYTE symbologies[10] = {4, 2, 3, 4, 5, 6, 1, 7, 8, 209};
    const WORD code = sub(73).w[0];
    // An absent sub-field 73 or a code above 9 falls back to symbology 4, the same value
    // fieldKindPart starts with.
    block.symbology = has(73) && code <= 9 ? symbologies[code] : 4;
    block.options = BYTE(has(78) && sub(78).w[0] == 2 ? block.options | 4 : block.options & ~4);
    block.options = BYTE(has(79) && sub(79).w[0] == 1 ? block.options & ~1 : block.options | 1);
    block.options = BYTE(has(80) && sub(80).w[0] == 2 ? block.options | 2 : block.options & ~2);
    if (!has(82)) {
      block.rotation &= BYTE(~3);
    } else {
      const WORD r = sub(82).w[0];
      // The low two bits hold quarter turns, so 270 becomes 3. An angle other than 90, 180 or 270
      // leaves the rotation unchanged.
      if (r == 90 || r == 180 || r == 270) block.rotation = BYTE((block.rotation & ~3) | (r / 90));
    }
  }

  // Orders fields from top to bottom and then from left to right. With 80 columns, one unit of
  // vertical weighs 81 * 10 = 810, so vertical 20 and horizontal 50 give 16250, and a horizontal
  // below 810 cannot outweigh a lower row.
  LONG readingKey(const PMedFieldHead* h) {
    // Unsigned arithmetic: the key wraps as a 32-bit value.
    return LONG(DWORD(h->horizontal) + (DWORD(k().columnCount) + 1) * DWORD(h->vertical) * 10u);
  }

  // Placing needs an earlier definition with the same name. Outside a group the attributes are
  // still applied and the entry marked, but no member is added.
  int placeField() {
    char name[8];
    this->name(name);
    PMedDirEntry* e = findEntry(name);
    if (!e) return -1;
    PMedGroup* g = w.inGroup ? group() : nullptr;
    int table = tableOfEntry(*e);
    if (g && (e->placed & 1)) {
      // On other layouts the first placement in force wins and later ones are skipped without an
      // error.
      if (k().layoutKind != 64) return 0;
      // A second placement on a report form: a new record and entry.
      WORD index = 0;
      // Taken as an index because appendEntry below may move the directory and leave `e` pointing
      // at released memory.
      const DWORD entryIndex = DWORD(e - m->directory);
      PMedFieldHead* copy = newRecord(table, &index);
      if (!copy) return -1;
      // The source is looked up after newRecord, since growing the table may have moved it. The
      // copy starts with the settings of the earlier placement, and applyAttributes then overrides
      // them.
      std::memcpy(copy, recordAt(table, m->directory[entryIndex].index), recordSize(table));
      PMedDirEntry* added = appendEntry();
      if (!added) return -1;
      *added = m->directory[entryIndex];
      added->index = index;
      e = added;
    }
    PMedFieldHead* h = recordAt(table, e->index);
    if (applyAttributes(h, table) < 0) return -1;
    e->key = readingKey(h);
    e->placed |= 1;
    if (!g) return 0;
    if (g->memberCount >= memberCapacity) return -1;
    // The member is a copy of the entry, so key and placed have to be set before this line.
    g->members[g->memberCount++] = *e;
    if (w.body >= 0 && w.group == w.body) return repeatField(g, e, table);
    return 0;
  }

  // The further repetitions of a field placed in the repeated body.
  int repeatField(PMedGroup* g, PMedDirEntry* e, int table) {
    PMedFieldHead* previous = recordAt(table, e->index);
    const size_t entry = size_t(e - m->directory);
    for (DWORD k = 1; k < w.counts.repeatCount; ++k) {
      const size_t at = entry + k;
      if (at >= m->directoryCount || g->memberCount >= memberCapacity) break;
      PMedDirEntry& next = m->directory[at];
      if (tableOfEntry(next) != table) break;
      PMedFieldHead* h = recordAt(table, next.index);
      std::memcpy(h, previous, recordSize(table));
      // Works from the previous repetition, so the distance adds up: with a 2-line group and the
      // first field at 50, the next ones land at 70 and 90.
      h->vertical = previous->vertical + g->lineCount * 10;
      // Undoes an offset that the placement may have set on the first repetition; the shared group
      // offset applies to the further ones.
      h->dataOffset = h->groupDataOffset;
      if (table == 6) {
        auto* graphic = reinterpret_cast<PMedGraphicField*>(h);
        graphic->graphic.geometry[0] = h->vertical;
        graphic->graphic.geometry[1] = h->horizontal;
      }
      next.key = readingKey(h);
      next.placed |= 1;
      g->members[g->memberCount++] = next;
      previous = h;
    }
    return 0;
  }

  // The limits come from the counting scans, so reaching one means that the count and the build
  // disagree, and the parse stops.
  int defineLine() {
    PMedGroup* g = w.inGroup ? group() : nullptr;
    PMedLine* line = nullptr;
    if (g) {
      if (g->lineRecordCount >= lineCapacity) return -1;
      line = &g->lines[g->lineRecordCount++];
    } else {
      if (m->freeLineCount >= w.counts.freeLines) return -1;
      line = &m->freeLines[m->freeLineCount++];
    }
    *line = PMedLine{};
    applyLine(line->draw);
    // Sub-field 17: the line's number, which a group sum's line settings name.
    if (has(17)) line->head.itemNumber = SHORT(sub(17).w[0]);
    return 0;
  }

  void applyLine(PMedDrawing& d);

  int pass2() {
    w.group = -1;
    w.body = w.foot = -1;
    w.inGroup = false;
    w.sequence = 1;
    at = w.pass2Start;
    // These capacities must equal what the tables were allocated with, because newRecord writes up
    // to them without growing. The directory is taken to have room for the sum of the seven.
    for (int t = 0; t < 7; ++t) capacity[t] = DWORD(m->constants.tableCounts[t]);
    directoryCapacity = 0;
    for (int t = 0; t < 7; ++t) directoryCapacity += capacity[t];
    for (;;) {
      if (!skipToRecord()) return -1;
      if (at >= dec.length) return 0;
      if (dec.base[at] != 1) return -1;
      // Collecting stays off here, so the defaults gathered in pass 1 are not entered a second
      // time.
      if (readRecord(&nextAt) < 0) return -1;
      if (passTwoRecord() < 0 || badText) return -1;
      at = nextAt;
    }
  }

  int passTwoRecord() {
    if (closesGroup(rec.kind)) {
      w.inGroup = false;
      return 0;
    }
    switch (rec.kind) {
      case 11:
        return defineField();
      case 14:
        return constantField();
      case 20:
        return defineGroup();
      case 22:
        return groupKey();
      case 30:
        return placeField();
      case 40:
        return defineLine();
      default:
        return 0;
    }
  }

  // A repeated-block form's foot follows the repeated area.
  void placeFoot() {
    if (k().layoutKind != 16 || w.body < 0 || w.foot < 0) return;
    m->groups[w.foot].start = k().tailStart;
    m->groups[w.foot].lineCount = k().tailSize;
  }
};

int Parser::applyAttributes(PMedFieldHead* h, int table) {
  const bool character = h->kind == 1;
  PMedFieldAttr* a = character ? &reinterpret_cast<PMedCharField*>(h)->attr : nullptr;
  // Read before sub-field 36 can change the kind, so the edit codes below follow the kind from the
  // field's definition. The mask drops the 0x10 that marks a constant.
  const BYTE attrKind = a ? BYTE(a->kind & 0x0F) : 0;
  const bool numericOrText = a && (attrKind == 1 || attrKind == 2);
  if (has(1)) {
    if (!terminated(sub(1))) return -1;
    h->externalName = textOf(1);
  }
  if (has(2)) {
    h->vertical = sub(2).w[0];
    h->horizontal = sub(2).w[1];
  }
  if (a) {
    if (has(3)) a->text1 = sub(3).w[0] == 255 ? textOf(3) : reinterpret_cast<const char*>(-1);
    if (has(4)) a->text2 = sub(4).w[0] == 255 ? textOf(4) : reinterpret_cast<const char*>(-1);
    if (has(6)) {
      const WORD code = sub(6).w[0];
      a->charSize = code == 1     ? 70
                    : code == 2   ? 90
                    : code == 3   ? 105
                    : code == 4   ? 120
                    : code == 255 ? SHORT(sub(6).w[1])
                                  : 0;
    }
    if (has(7)) a->pitch[0] = pitchOf(sub(7).w[0], sub(7).w[1]);
    if (has(68)) a->pitch[1] = pitchOf(sub(68).w[0], sub(68).w[1]);
    if (has(69)) a->pitch[2] = pitchOf(sub(69).w[0], sub(69).w[1]);
  }
  if (numericOrText) {
    auto code = [&](int index) { return has(index) ? sub(index).w[0] : WORD(0); };
    pmed_ApplyEditCodes(a->editFlags, PMedEditCodes{code(18), code(19), code(20), code(21), code(22)});
    if (has(23)) std::memcpy(a->currency, sub(23).raw, 2);
    if (has(24)) std::memcpy(a->separator, sub(24).raw, 2);
    a->value86 = has(86) && sub(86).w[0] >= 1 && sub(86).w[0] <= 2 ? BYTE(sub(86).w[0]) : 0;
    a->value87 = has(87) && sub(87).w[0] >= 1 && sub(87).w[0] <= 4 ? BYTE(sub(87).w[0]) : 0;
  }
  if (a) {
    static const WORD styles[7] = {0, 0x0100, 0x0400, 0x0200, 0x0020, 0x0010, 0x0030};
    // 0x0730 is the union of the bits in the table, so the old style goes away completely, also
    // when sub-field 35 is absent.
    a->style &= WORD(~0x0730);
    if (has(35) && sub(35).w[0] >= 1 && sub(35).w[0] <= 6) a->style |= styles[sub(35).w[0]];
    if (has(36)) {
      const WORD v = sub(36).w[0];
      const BYTE kind = v == 3 ? 2 : v == 4 ? 1 : v == 10 ? 3 : 0;
      if (kind) a->kind = BYTE((a->kind & 0xF0) | kind);
    }
    static const BYTE decorations[11] = {1, 1, 2, 9, 5, 10, 13, 1, 9, 5, 13};
    const WORD code = has(51) ? sub(51).w[0] : 1;
    a->decoration = BYTE((a->decoration & 0xF0) | (code <= 10 ? decorations[code] : 1));
    // Codes 7 to 10 reuse the decoration values of codes 1, 3, 4 and 6; this bit is what tells
    // them apart.
    if (code >= 7 && code <= 10) a->decoration2 |= 0x40;
    a->values52[0] = has(52) ? SHORT(sub(52).w[0]) : 0;
    a->values52[1] = has(53) ? SHORT(sub(53).w[0]) : 0;
    if (has(54) && sub(54).w[0] == 1) {
      a->style |= 0x1000;
      ++k().secondTextCount;
      if (has(55) && sub(55).strLength) {
        a->secondText = textOf(55);
        // The stored length leaves out the closing NUL, and textOf fails the record if there is
        // none.
        a->secondTextLength = WORD(sub(55).strLength - 1);
      }
    } else {
      a->style &= WORD(~0x1000);
    }
    // Must follow the last change to style above, as it takes over the finished value.
    a->style2 = a->style;
    const WORD option = sub(57).w[0];
    a->optionCode = has(57) && (option == 1 || option == 2 || option == 3 || option == 5) ? BYTE(option) : 0;
    if (has(58)) applyColour(a->colour, sub(58).w[0], sub(58).w[1]);
    a->options = BYTE(has(83) && sub(83).w[0] != 2 ? a->options | 2 : a->options & ~2);
    a->value84 = has(84) && (sub(84).w[0] == 1 || sub(84).w[0] == 2) ? BYTE(sub(84).w[0]) : 0;
  }
  if (has(37)) {
    if (table == 6) {
      auto* g = reinterpret_cast<PMedGraphicField*>(h);
      g->graphic.geometry[2] = sub(37).w[0];
      g->graphic.geometry[3] = sub(37).w[1];
    } else if (table >= 1 && table <= 4) {
      auto* o = reinterpret_cast<PMedOptionField*>(h);
      o->option.words[0] = sub(37).w[0];
      o->option.words[1] = sub(37).w[1];
    } else if (table == 5) {
      auto* b = reinterpret_cast<PMedBarcodeField*>(h);
      b->barcode.height = sub(37).w[0];
      b->barcode.width = sub(37).w[1];
    }
  }
  if (table == 6 && has(38)) {
    auto* g = reinterpret_cast<PMedGraphicField*>(h);
    if (sub(38).w[0] != 2) g->graphic.style |= 0x40;
  }
  h->flags = BYTE(has(56) && sub(56).w[0] == 1 ? h->flags | 1 : h->flags & ~1);
  if (has(60)) h->text60 = textOf(60);
  if (has(64)) h->text64 = textOf(64);
  // An empty first byte means no control name. It is cleared first so that a copied record does
  // not keep the names of the earlier placement.
  h->controlHead[0] = h->controlFoot[0] = 0;
  if (has(61) && !controlName(h->controlHead, "CH", sub(61).w[0])) return -1;
  if (has(62) && !controlName(h->controlFoot, "CF", sub(62).w[0])) return -1;
  if (has(61) || has(62)) {
    h->flags |= 0x20;
    ++k().keyFieldCount;
  } else {
    h->flags &= BYTE(~0x20);
  }
  groupSumSettings(h);
  if (has(65)) h->extent = sub(65).w[0];
  // When the record flag is set, the offsets assigned in defineField stand and those in the stream
  // are ignored. Otherwise the 32-bit sub-field 85 wins over the 16-bit 66, being applied last.
  if (!(k().recordFlags & 1)) {
    if (has(66)) h->dataOffset = sub(66).w[0];
    if (has(85)) h->dataOffset = LONG(sub(85).d32);
  }
  if (table == 5) setBarcodeOptions(reinterpret_cast<PMedBarcodeField*>(h)->barcode);
  if (table == 4) setBarcodeOptions(reinterpret_cast<PMedOptionField*>(h)->option);
  return 0;
}

void Parser::applyLine(PMedDrawing& d) {
  const WORD code = sub(2).w[0];
  // Codes 3 to 12 share shape 12, with corner 1 to 10 telling them apart; code 2 is shape 11 and
  // the rest shape 10. Many settings below depend on the shape, so it is decided first.
  d.shape = code == 2 ? 11 : code >= 3 && code <= 12 ? 12 : 10;
  if (d.shape == 12) d.corner = LONG(code) - 2;
  d.width = 30 | 0x80000000u;
  d.lineColour = PMED_COLOUR_GIVEN;
  if (has(3)) {
    const WORD* v = sub(3).w;
    if (d.shape == 10) {
      for (int i = 0; i < 4; ++i) d.geometry[i] = v[i];
    } else if (d.shape == 12) {
      // Shape 12 stores each pair of words swapped, where shape 10 keeps the stream's order.
      d.geometry[0] = v[1];
      d.geometry[1] = v[0];
      d.geometry[2] = v[3];
      d.geometry[3] = v[2];
    } else {
      const WORD slots[3] = {v[1], v[0], v[2]};
      std::memcpy(d.geometry, slots, sizeof slots);
    }
  }
  if (has(4)) {
    d.style[0] = SHORT(sub(4).w[0]);
    d.style[1] = SHORT(sub(4).w[2]);
    d.style[2] = SHORT(sub(4).w[1]);
  }
  if (has(5)) {
    const WORD v = sub(5).w[0];
    // Has to come before sub-field 14, which picks its slots by this value: v = 3 leads to slots 0
    // and 1, v = 2 to slots 2 and 3, and v = 4 to slots 4 to 7.
    d.lineStyle = v == 2 ? 3 : v == 3 ? 1 : v == 4 ? 2 : 0;
  }
  if (has(6) && d.shape != 10) d.option = BYTE(sub(6).w[0] == 1 ? d.option | 3 : (d.option | 2) & ~1);
  if (has(7) && d.shape == 12)
    for (LONG& v : d.boxValues) v = sub(7).w[0];
  for (int i = 0; i < 4 && d.shape == 12; ++i)
    if (has(8 + i)) d.boxFlags = BYTE(sub(8 + i).w[0] == 1 ? d.boxFlags | (1 << i) : d.boxFlags & ~(1 << i));
  // A value of 2 gives 60 with the top bit set, the same form as the default of 30 above.
  if (has(12)) d.width = DWORD(WORD(sub(12).w[0] * 30u)) | 0x80000000u;
  if (has(13) && d.shape != 10) d.pattern = patternOf(sub(13).w[0], 0);
  if (has(14)) {
    const WORD* v = sub(14).w;
    if (d.lineStyle == 1) {
      d.cornerValues[0] = SHORT(v[0]);
      d.cornerValues[1] = SHORT(v[1]);
    } else if (d.lineStyle == 3) {
      d.cornerValues[2] = SHORT(v[0]);
      d.cornerValues[3] = SHORT(v[1]);
    } else if (d.lineStyle == 2)
      for (int i = 0; i < 4; ++i) d.cornerValues[4 + i] = SHORT(v[i]);
  }
  if (has(15)) applyColour(d.lineColour, sub(15).w[0], sub(15).w[1]);
  if (has(16) && d.shape != 10) applyColour(d.fillColour, sub(16).w[0], sub(16).w[1]);
}

}  // namespace

// Looks at the first element's class byte and at the first four bytes of its value, which must be
// a big-endian 1. The length test comes first so that short input is not read past its end.
bool pmed_IsMediaStream(const BYTE* p, DWORD length) {
  return length >= 8 && p[0] < 0x80 && p[4] == 0 && p[5] == 0 && p[6] == 0 && p[7] == 1;
}

// The definition keeps pointers into `source`, so the buffer must stay unchanged in place for as
// long as `m` is used. On failure `m` is left partly filled and the caller has to release it.
int pmed_ParseStream(PMedDef* m, BYTE* source, DWORD length) {
  m->source = source;
  m->sourceLength = length;
  m->records = source;
  // On the heap, since a parser contains a whole record with its 128 sub-fields.
  auto parser = std::make_unique<Parser>();
  Parser& p = *parser;
  p.m = m;
  p.dec.base = source;
  p.dec.length = length;
  p.dec.context = &p;
  p.dec.repeatedIndexes[0] = 24;
  p.dec.repeatedIndexes[1] = 25;
  p.dec.repeatedIndexes[2] = 40;
  const int first = p.pass1();
  if (first < 0) return first == -2 ? -2 : -1;
  pmed_SizeTables(m, &p.w);
  if (pmed_AllocTables(m, &p.w) < 0) return -1;
  // Must be set before pass 2, because group() rejects an index that is not below groupCount.
  m->groupCount = m->constants.tableCounts[7];
  if (p.pass2() < 0) return -1;
  p.placeFoot();
  // Sorting has to wait until pass 2 is over: repeatField finds the copies of a field by their
  // position in definition order.
  pmed_SortFields(m);
  if (m->constants.layoutKind == 16 && pmed_ExpandBody(m, &p.w) < 0) return -1;
  m->constants.directorySize = m->directoryCount;
  m->constants.optionFlags |= 0x0045;
  if (!(m->constants.conversionFlags & 4) && pmed_ConvertGrid(m) < 0) return -1;
  pmed_ResetQuery(m);
  return 0;
}

// Parses a private copy, so the caller may drop `data` afterwards. On failure it returns null with
// *error set to -10 for an unsupported version and -1 for anything else.
PMedDef* pmed_LoadStream(const BYTE* data, DWORD length, int* error) {
  *error = -1;
  PMedDef* m = pmed_NewDef();
  // Asking for at least one byte keeps an empty input from looking like a failed allocation, since
  // malloc(0) may return null.
  BYTE* copy = static_cast<BYTE*>(std::malloc(length ? length : 1));
  if (!m || !copy) {
    std::free(copy);
    pmed_Release(m, 0);
    return nullptr;
  }
  if (length) std::memcpy(copy, data, length);
  const int r = pmed_ParseStream(m, copy, length);
  // The copy is already recorded in m->source here, so this path does not free it separately as
  // the one above does.
  if (r < 0) {
    *error = r == -2 ? -10 : -1;
    pmed_Release(m, 0);
    return nullptr;
  }
  *error = 0;
  return m;
}
