// EUC text into Shift-JIS: single bytes and SS2 kana through the byte map,
// 2-byte codes by each pair's rules (user arithmetic, substituted rows, the
// pair exception table, the JIS arithmetic), SS3 codes of the U90 form.
#include "euc_sjis_common.h"

namespace j23 {

using namespace joqframe;

namespace {

enum class Source { U90, S90, EucHp };

Source sourceOf(EucToSjis p) {
  switch (p) {
    case EucToSjis::UjSj:
    case EucToSjis::UjMs:
    case EucToSjis::UjSh:
      return Source::U90;
    case EucToSjis::UhSj:
    case EucToSjis::UhMs:
      return Source::EucHp;
    default:
      return Source::S90;
  }
}

// Accepts 0xA1 to 0xFE, the 94 cells of a row.
bool validTrail(BYTE b) { return b > 0xA0 && b != 0xFF; }

// The parts of the pair's exception table that this call reads.
struct Tables {
  PairTable ss3;      // UJMS entries of SS3 codes
  PairTable twoByte;  // UJMS or SOMS entries and substitution list
};

// Without a pair table, or for a pair not named here, the default Tables is returned and the rules
// fall back on ranges and arithmetic.
Tables tablesOf(const joqstate& st, EucToSjis p) {
  Tables t;
  const BYTE* base = st.pairtbl;
  if (!base) return t;
  if (p == EucToSjis::UjMs) {
    t.ss3 = pairTableAt(base, 820);
    // The two-byte part starts 1332 bytes in, and its offsets are taken from that start, hence the
    // subtractions: 1984 becomes 652.
    t.twoByte = pairTableAt(base + 1332, 1984 - 1332, 2496 - 1332, 2906 - 1332);
  } else if (p == EucToSjis::UhMs) {
    t.twoByte = pairTableAt(base, 44, 556, 864);
  } else if (p == EucToSjis::SoSj) {
    // This pair has only a list of codes to substitute, with no replacement targets, so
    // twoByteRule asks listed and not lookupPair.
    t.twoByte.list = base;
    t.twoByte.listIndex = base + 410;
  }
  return t;
}

// The user arithmetic: EUC user row r lands in Shift-JIS row r - eo + so.
WORD userCode(const joqstate& st, Source src, BYTE row, BYTE trail) {
  // The lead constant depends on the source form. For S90 with equal offsets, row 0xF5 gives j1 =
  // 0x75, and 0x3A - 0x4A wraps to lead 0xF0.
  const int k = src == Source::U90 ? 0x3E : src == Source::S90 ? 0x4A : 0x4B;
  int j1 = ((row - 0x80) + (sjisOffset(st) - eucOffset(st))) & 0xFF;
  int j2 = trail - 0x80;
  // Two EUC rows share one Shift-JIS lead. An even row joins the odd row before it and takes the
  // upper half of the trail range: S90 F6 A1 with equal offsets becomes F0 9F, where F5 A1 becomes
  // F0 40.
  if ((j1 & 1) == 0) {
    j1 = (j1 - 1) & 0xFF;
    j2 += 0x5E;
  }
  const int s1 = ((j1 >> 1) - k) & 0xFF;
  int s2 = (j2 + 0x1F) & 0xFF;
  // Shift-JIS never uses 0x7F as a trail byte, so values from there on move up by one.
  if (s2 >= 0x7F) ++s2;
  return static_cast<WORD>((s1 << 8) | (s2 & 0xFF));
}

// What a rule decided for a code.
struct Outcome {
  bool write;  // false: substitute
  WORD code;
};
constexpr Outcome kSubstitute{false, 0};
Outcome written(WORD c) { return {true, c}; }

// The rules of the pair for a 2-byte code, in order; userArea tells whether
// the user arithmetic would take it (for the ONLY restriction).
Outcome twoByteRule(const joqstate& st, EucToSjis p, const Tables& t, BYTE l, BYTE tr, bool only) {
  const Source src = sourceOf(p);
  const bool user = src != Source::U90 && inUserArea(st, l);
  // The user table is searched before these rules run, so under the ONLY rule a user-area code
  // that gets here had no entry and is substituted instead of computed.
  const auto byUser = [&] { return only ? kSubstitute : written(userCode(st, src, l, tr)); };
  const auto arith = [&] { return written(eucToSjisCode(l, tr)); };
  WORD target = 0;
  switch (p) {
    case EucToSjis::UjSj:
      // Rows 0xF5 and 0xF6 are refused only for sjistype 1; otherwise the arithmetic takes them,
      // F5 A1 becoming EB 40.
      if ((l == 0xF5 || l == 0xF6) && st.settings && st.settings->sjistype == 1) return kSubstitute;
      return arith();
    case EucToSjis::UjMs:
      // The exception table must come first: an entry in rows 0xA9 to 0xAF or from 0xF5 up would
      // otherwise be lost to the range test below.
      if (lookupPair(t.twoByte, l, tr, &target)) return written(target);
      if (listed(t.twoByte, l, tr) || (l >= 0xA9 && l <= 0xAF) || l >= 0xF5) return kSubstitute;
      return arith();
    case EucToSjis::UjSh:
      return l >= 0xF5 ? kSubstitute : arith();
    case EucToSjis::UhSj:
      if (user) return byUser();
      return l >= 0xF5 ? kSubstitute : arith();
    case EucToSjis::UhMs:
      // The user area goes before the 0xF5 limit, since user rows at or above it would otherwise
      // all be substituted. Unlike UjMs, the limit here also precedes the exception table.
      if (user) return byUser();
      if (l >= 0xF5) return kSubstitute;
      if (lookupPair(t.twoByte, l, tr, &target)) return written(target);
      if (listed(t.twoByte, l, tr) || (l >= 0xA9 && l <= 0xAF)) return kSubstitute;
      return arith();
    case EucToSjis::SoSj:
      if (user) return byUser();
      if (l >= 0xF5 || listed(t.twoByte, l, tr)) return kSubstitute;
      return arith();
    case EucToSjis::SoMs:
      if (user) return byUser();
      if (l >= 0xF5 || (l >= 0xA9 && l <= 0xAF)) return kSubstitute;
      return arith();
    case EucToSjis::SoSh:
      // Rows below 0xF5 use the JIS arithmetic even if the configured user area covers them, so
      // the area matters only from 0xF5 up.
      if (l < 0xF5) return arith();
      if (user) return byUser();
      return kSubstitute;
  }
  return kSubstitute;
}

// The rules of a U90-form pair for SS3 b2 b3.
Outcome threeByteRule(const joqstate& st, EucToSjis p, const Tables& t, BYTE b2, BYTE b3, bool only) {
  WORD target = 0;
  // Row 0xFE maps straight onto lead 0xFC: trail 0xA1 gives 0x40, 0xDF gives 0x7E, and 0xE0 skips
  // 0x7F to give 0x80. This precedes the user-area test, so neither the offsets nor the ONLY rule
  // affect it.
  if (p == EucToSjis::UjSj && b2 == 0xFE) {
    int s2 = b3 - 0x61;
    if (s2 >= 0x7F) ++s2;
    return written(static_cast<WORD>(0xFC00 | s2));
  }
  if (p == EucToSjis::UjMs && lookupPair(t.ss3, b2, b3, &target)) return written(target);
  if (inUserArea(st, b2)) return only ? kSubstitute : written(userCode(st, Source::U90, b2, b3));
  return kSubstitute;
}

// Writes a user-table entry into Shift-JIS; false after call.fail.
bool applyEntry(Call& call, const joqudent& e, DWORD srcLen) {
  // The output length follows the entry's kind and not the source length, so a three-byte code may
  // become one byte. Delete consumes the source without counting a substitution.
  switch (entryAction(e)) {
    case EntryAction::SingleByte:
    case EntryAction::Kana:
      return emit(call, e.target, 1, srcLen);
    case EntryAction::DoubleByte:
      return emit(call, e.target, 2, srcLen);
    case EntryAction::NoMapping:
      return call.fail(JOQ_ENOMAP, srcLen), false;
    case EntryAction::Delete:
      call.consume(srcLen);
      return true;
    default:
      return call.fail(JOQ_EBADENT, srcLen), false;
  }
}

bool putOutcome(Call& call, const Extension& x, Outcome o, DWORD srcLen) {
  // The double-byte substitution mode applies to three-byte sources too, and no SS2 prefix is
  // asked for because Shift-JIS writes kana as a single byte.
  if (!o.write) return substitute(call, x.ext, true, srcLen, false);
  const BYTE bytes[2] = {static_cast<BYTE>(o.code >> 8), static_cast<BYTE>(o.code)};
  return emit(call, bytes, 2, srcLen);
}

// One single byte (class 1 or 7).
bool convertSingle(Call& call, const Extension& x) {
  const BYTE b = call.peek();
  call.state().width = 1;
  if (const joqudent* e = findIndexed(x.table, 0x03, 1, b)) return applyEntry(call, *e, 1);
  const BYTE m = call.state().sbmap[0][b];
  // 0xFF in the byte map marks a byte with no target; a user entry for the same byte has already
  // taken precedence.
  if (m == 0xFF) return substitute(call, x.ext, false, 1, false);
  return emit(call, &m, 1, 1);
}

// SS2 and a kana byte.
bool convertKana(Call& call, const Extension& x) {
  joqstate& st = call.state();
  if (call.inputLeft() < 2) return call.fail(JOQ_EINVAL, call.inputLeft()), false;
  const BYTE k = call.peek(1);
  // The second byte is judged by the second-position class map. Only then is the width set and the
  // user table searched, so an invalid byte never reaches an entry.
  if (classOf(st.clsmap[1], k) != 2) return call.fail(JOQ_EILSEQ, 2), false;
  st.width = 1;
  if (const joqudent* e = findIndexed(x.table, 0x04, 3, k, 1)) return applyEntry(call, *e, 2);
  return emit(call, &st.sbmap[0][k], 1, 2);
}

bool convertTwoByte(Call& call, EucToSjis p, const Tables& t, const Extension& x) {
  if (call.inputLeft() < 2) return call.fail(JOQ_EINVAL, call.inputLeft()), false;
  const BYTE l = call.peek(), tr = call.peek(1);
  if (!validTrail(tr)) return call.fail(JOQ_EILSEQ, 2), false;
  call.state().width = 2;
  // A user entry overrides every pair rule, including the rows that the rules would substitute.
  if (const joqudent* e = findDouble(x.table, 4, l, tr)) return applyEntry(call, *e, 2);
  return putOutcome(call, x, twoByteRule(call.state(), p, t, l, tr, x.only), 2);
}

bool convertThreeByte(Call& call, EucToSjis p, const Tables& t, const Extension& x) {
  const Source src = sourceOf(p);
  // S90 has no SS3 codes, so the byte is rejected as a one-byte error before the length test; a
  // cut sequence is therefore not reported as incomplete input.
  if (src == Source::S90) return call.fail(JOQ_EILSEQ, 1), false;
  if (call.inputLeft() < 3) return call.fail(JOQ_EINVAL, call.inputLeft()), false;
  const BYTE b2 = call.peek(1), b3 = call.peek(2);
  if (!validTrail(b2) || !validTrail(b3)) return call.fail(JOQ_EILSEQ, 3), false;
  call.state().width = 2;
  // EUCHP consumes all three bytes as one substituted character, without consulting the user
  // table.
  if (src == Source::EucHp) return substitute(call, x.ext, true, 3, false);
  if (const joqudent* e = findThreeByte(x.table, b2, b3)) return applyEntry(call, *e, 3);
  return putOutcome(call, x, threeByteRule(call.state(), p, t, b2, b3, x.only), 3);
}

}  // namespace

// JIS arithmetic on 8-bit values. B0 A1 has the even row 0x30, which becomes 0x2F with j2 = 0x7F;
// the lead is 0x17 + 0x71 = 0x88 and the trail 0x9E steps to 0x9F, giving 0x889F.
WORD eucToSjisCode(BYTE lead, BYTE trail) {
  int j1 = lead - 0x80, j2 = trail - 0x80;
  if ((j1 & 1) == 0) {
    j1 -= 1;
    j2 += 0x5E;
  }
  int s1 = ((j1 >> 1) + 0x71) & 0xFF;
  int s2 = (j2 + 0x1F) & 0xFF;
  // Leads jump over 0xA0 to 0xDF, which hold the single-byte kana: row 0xDF computes 0xA0 and
  // becomes 0xE0.
  if (s1 >= 0xA0) s1 = (s1 + 0x40) & 0xFF;
  if (s2 >= 0x7F) s2 = (s2 + 1) & 0xFF;
  return static_cast<WORD>((s1 << 8) | s2);
}

LONG convertEucToSjis(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft, EucToSjis pair,
                      bool extended) {
  Call call(st, in, inleft, out, outleft);
  // The tables and extension are fixed once per call, while each character is dispatched by the
  // class of its first byte.
  const Tables tables = tablesOf(*st, pair);
  const Extension x = extensionOf(*st, extended);
  while (!call.atEnd()) {
    bool ok = false;
    switch (classOf(st->clsmap[0], call.peek())) {
      case 1:
      case 7:
        ok = convertSingle(call, x);
        break;
      case 2:
        ok = convertKana(call, x);
        break;
      case 3:
        ok = convertTwoByte(call, pair, tables, x);
        break;
      case 4:
        ok = convertThreeByte(call, pair, tables, x);
        break;
      default:
        return call.fail(JOQ_EILSEQ, 1);
    }
    // The helper has already recorded the error, so the loop only reports it; characters converted
    // earlier stay written and consumed.
    if (!ok) return -1;
  }
  return call.finish();
}

}  // namespace j23
