// EUC text into VUD: single bytes and SS2 kana through the EBCDIC map,
// 2-byte codes by the user area of EUCHP and S90, the pair exception table
// and the lead table, 3-byte codes by the SS3 list and the SS3 row table,
// with the shift codes VUD needs.
#include "euc_vud.h"
#include "joqvud.h"

namespace j25 {

using namespace joqframe;

namespace {

// Converts EUC text to VUD one character at a time. convertEucToVud classes the next byte by the
// descriptor's first class map and hands the character to the routine for its length. That routine
// checks any trailing bytes, then prefers a user-table entry to the fixed user-area shift and to
// the descriptor's tables. A Context built once per call carries the source form, the table
// pointers and the options of the extended routines, so both kinds of routine share one path. A
// false result from any step ends the call with -1.
enum class Source { Uj, Uh, So };

Source sourceOf(EucToVud p) {
  switch (p) {
    case EucToVud::UjJc:
    case EucToVud::UjJe:
      return Source::Uj;
    case EucToVud::UhJc:
    case EucToVud::UhJe:
      return Source::Uh;
    default:
      return Source::So;
  }
}

bool coreSet(EucToVud p) { return p == EucToVud::UjJc || p == EucToVud::UhJc || p == EucToVud::SoJc; }

struct Tables {
  PairTable entries;
  const BYTE* ss3Walked = nullptr;  // the core table's SS3 list, walked from its start
  PairTable ss3;                    // the augmented table's indexed SS3 list
  const BYTE* leadTable = nullptr;  // by lead - 0xA0
  const BYTE* ss3Rows = nullptr;    // by second byte - 0xA0
};

Tables tablesOf(const joqstate& st, EucToVud p) {
  Tables t;
  const BYTE* base = st.pairtbl;
  if (!base) return t;
  // S90 gets no SS3 tables because convertThreeByte refuses its 3-byte codes before any lookup.
  if (sourceOf(p) == Source::So) {
    t.entries = pairTableAt(base, coreSet(p) ? 200 : 1476);
    t.leadTable = base + (coreSet(p) ? 712 : 1988);
  } else if (coreSet(p)) {
    t.entries = pairTableAt(base, 2072);
    t.ss3Walked = base + 2584;
    t.leadTable = base + 2604;
    t.ss3Rows = base + 2700;
  } else {
    // ss3Walked stays null here, which is how threeByteLookup knows to search the indexed list
    // instead.
    t.entries = pairTableAt(base, 2072);
    t.ss3 = pairTableAt(base + 2584, 4356 - 2584);
    t.leadTable = base + 4868;
    t.ss3Rows = base + 4964;
  }
  return t;
}

struct Context {
  Source source;
  Tables tables;
  const joqext* ext = nullptr;  // extended routines only
  const joqudtbl* userTable = nullptr;
  bool only = false;
};

// Accepts 0xA1 to 0xFE, which also keeps the row index s - 0xA0 above zero.
bool validByte(BYTE b) { return b > 0xA0 && b != 0xFF; }

// The input is consumed only after the write succeeds, so a character that found no room is still
// unread when the caller repeats the call.
bool writeDouble(Call& call, BYTE first, BYTE second, DWORD srcLen) {
  if (!putVudDouble(call, static_cast<WORD>((first << 8) | second), srcLen)) return false;
  call.consume(srcLen);
  return true;
}

bool substitute(Call& call, const Context& cx, bool doubleByte, DWORD srcLen) {
  return substituteIntoVud(call, cx.ext, doubleByte, srcLen, srcLen);
}

// An exception entry decides the whole code; otherwise only the lead is replaced and the trail is
// kept.
WORD twoByteLookup(const Tables& t, BYTE l, BYTE tr) {
  WORD code = 0;
  if (lookupPair(t.entries, l, tr, &code)) return code;
  return static_cast<WORD>((t.leadTable[l - 0xA0] << 8) | tr);
}

WORD threeByteLookup(const Tables& t, BYTE s, BYTE u) {
  WORD code = 0;
  if (t.ss3Walked) {
    // Entries are four bytes, two of source and two of result. A zero first byte ends the list
    // early, and the lead table that follows bounds it: 2584 to 2604 holds at most five.
    for (const BYTE* e = t.ss3Walked; e < t.leadTable && e[0] != 0; e += 4) {
      if (e[0] == s && e[1] == u) return codeBE(e, 2);
    }
  } else if (lookupPair(t.ss3, s, u, &code)) {
    return code;
  }
  return static_cast<WORD>((t.ss3Rows[s - 0xA0] << 8) | u);
}

// The first VUD byte of an EUCHP or S90 user-area lead.
BYTE userLead(const joqstate& st, Source src, BYTE l) {
  // With a VUD offset of 8 and an EUC offset of 0, S90 lead 0xF5 gives 8 + 0xF5 - 0x75 = 0x88, and
  // EUCHP lead 0xF7 gives 0x88 as well.
  return static_cast<BYTE>(vudOffset(st) - eucOffset(st) + l - (src == Source::Uh ? 0x77 : 0x75));
}

bool convertSingle(Call& call, const Context& cx, bool control) {
  const BYTE b = call.peek();
  if (const joqudent* e = findIndexed(cx.userTable, 0x03, 1, b)) return entryIntoVud(call, cx.ext, *e, false, 1);
  return singleIntoVud(call, cx.ext, b, control, 1);
}

bool convertKana(Call& call, const Context& cx) {
  // A cut-off character is reported with the number of bytes present and left unread, so the
  // caller can offer it again with the rest.
  if (call.inputLeft() < 2) return call.fail(JOQ_EINVAL, call.inputLeft()), false;
  const BYTE k = call.peek(1);
  if (classOf(call.state().clsmap[1], k) != 2) return call.fail(JOQ_EILSEQ, 2), false;
  if (const joqudent* e = findIndexed(cx.userTable, 0x04, 3, k, 1)) return entryIntoVud(call, cx.ext, *e, false, 2);
  // VUD holds kana as a single byte, so SS2 is dropped, yet the source length is still 2.
  return singleIntoVud(call, cx.ext, k, false, 2);
}

bool convertTwoByte(Call& call, const Context& cx) {
  const joqstate& st = call.state();
  if (call.inputLeft() < 2) return call.fail(JOQ_EINVAL, call.inputLeft()), false;
  const BYTE l = call.peek(), t = call.peek(1);
  if (!validByte(t)) return call.fail(JOQ_EILSEQ, 2), false;
  // Looked up before the user area, so an entry still applies to a user-area code when ONLY blocks
  // the computed mapping.
  if (const joqudent* e = findDouble(cx.userTable, 4, l, t)) return entryIntoVud(call, cx.ext, *e, true, 2);
  if (cx.source != Source::Uj) {
    if (inUserArea(st, l)) {
      if (cx.only) return substitute(call, cx, true, 2);
      return writeDouble(call, userLead(st, cx.source, l), t, 2);
    }
    // The rows of the EUC user area that the limits leave out have no mapping.
    if (l >= (cx.source == Source::Uh ? 0xF7 : 0xF5)) return substitute(call, cx, true, 2);
  }
  const WORD code = twoByteLookup(cx.tables, l, t);
  return writeDouble(call, static_cast<BYTE>(code >> 8), static_cast<BYTE>(code), 2);
}

bool convertThreeByte(Call& call, const Context& cx) {
  // Tested before the length, so even a cut-off SS3 code in S90 is an illegal sequence of length
  // 1, not incomplete input.
  if (cx.source == Source::So) return call.fail(JOQ_EILSEQ, 1), false;
  if (call.inputLeft() < 3) return call.fail(JOQ_EINVAL, call.inputLeft()), false;
  const BYTE s = call.peek(1), u = call.peek(2);
  if (!validByte(s) || !validByte(u)) return call.fail(JOQ_EILSEQ, 3), false;
  // Substituted ahead of the user table, so no entry can give an EUCHP 3-byte code a mapping.
  if (cx.source == Source::Uh) return substitute(call, cx, true, 3);
  if (cx.ext) {
    if (const joqudent* e = findThreeByte(cx.userTable, s, u)) return entryIntoVud(call, cx.ext, *e, true, 3);
    // The U90 user area (second bytes 0xDD-0xFD) goes to the VUD user rows.
    if (s >= 0xDD && s <= 0xFD) {
      if (cx.only) return substitute(call, cx, true, 3);
      // 0xDD becomes 0x80 and 0xFD becomes 0xA0; vud_to_euc.cpp adds the same 0x5D on the way
      // back, so the two must change together.
      return writeDouble(call, static_cast<BYTE>(s - 0x5D), u, 3);
    }
  }
  const WORD code = threeByteLookup(cx.tables, s, u);
  return writeDouble(call, static_cast<BYTE>(code >> 8), static_cast<BYTE>(code), 3);
}

}  // namespace

// A negative offset counts as 0, as does a missing settings block.
LONG eucOffset(const joqstate& st) { return st.settings && st.settings->eucoffset > 0 ? st.settings->eucoffset : 0; }
LONG vudOffset(const joqstate& st) { return st.settings && st.settings->vudoffset > 0 ? st.settings->vudoffset : 0; }

bool inUserArea(const joqstate& st, BYTE lead) {
  const joqarea* area = st.udarea ? st.udarea->udlimits : nullptr;
  // A firstlead of 0 means no area is defined. Both limits are inclusive and are compared with the
  // lead of the text being read, EUC here and VUD in the other direction.
  return area && area->firstlead != 0 && lead >= area->firstlead && lead <= area->lastlead;
}

LONG convertEucToVud(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft, EucToVud pair,
                     bool extended) {
  Call call(st, in, inleft, out, outleft);
  Context cx{sourceOf(pair), tablesOf(*st, pair)};
  // Basic routines leave these null and false, so they skip the user entries for 3-byte codes and
  // the ONLY rule.
  if (extended) {
    cx.ext = st->ext;
    cx.userTable = chooseUserTable(*st);
    cx.only = onlyUserTable(*st);
  }
  while (!call.atEnd()) {
    bool ok = false;
    switch (classOf(st->clsmap[0], call.peek())) {
      case 1:
        ok = convertSingle(call, cx, false);
        break;
      case 7:
        ok = convertSingle(call, cx, true);
        break;
      case 2:
        ok = convertKana(call, cx);
        break;
      case 3:
        ok = convertTwoByte(call, cx);
        break;
      case 4:
        ok = convertThreeByte(call, cx);
        break;
      default:  // class 0
        ok = (call.fail(JOQ_EILSEQ, 1), false);
        break;
    }
    // Characters converted before the failure stay written, and finish is not called.
    if (!ok) return -1;
  }
  return call.finish();
}

}  // namespace j25
