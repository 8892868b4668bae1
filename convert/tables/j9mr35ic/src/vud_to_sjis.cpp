// VUD text into Shift-JIS: the shift codes and control sequences of VUD
// read and dropped, single bytes through the EBCDIC map, double bytes by
// each pair's order of rules (exception entries, substitution list, the F8
// row, the rows 0x76-0x78, the user area, the rows the target lacks, the JIS
// arithmetic).
#include "joqvud.h"
#include "sjis_vud.h"

namespace j35 {

using namespace joqframe;

namespace {

// Selects the rule function in decide(): S runs decideS, H1 and H2 run decideH, M1 and M2 run
// decideM. The 2 variants pass augmented as true.
enum class Order { S, H1, H2, M1, M2 };

Order orderOf(VudToSjis p) {
  switch (p) {
    case VudToSjis::JcSj:
    case VudToSjis::JeSj:
      return Order::S;
    case VudToSjis::JcSh:
      return Order::H1;
    case VudToSjis::JeSh:
      return Order::H2;
    case VudToSjis::JcMs:
      return Order::M1;
    case VudToSjis::JeMs:
      return Order::M2;
  }
  return Order::S;
}

// The SJIS and HP targets share one table per source set, although their rule orders differ. The
// MS targets have a table of their own for each set.
PairTable tableOf(const joqstate& st, VudToSjis p) {
  switch (p) {
    case VudToSjis::JcSj:
    case VudToSjis::JcSh:
      return pairTableAt(st.pairtbl, 1928, 2440);
    case VudToSjis::JeSj:
    case VudToSjis::JeSh:
      return pairTableAt(st.pairtbl, 2072, 2584, 3470);
    case VudToSjis::JcMs:
      return pairTableAt(st.pairtbl, 196);
    case VudToSjis::JeMs:
      return pairTableAt(st.pairtbl, 1472, 1984, 2508);
  }
  return {};
}

struct Context {
  Order order;
  PairTable table;
  const joqext* ext = nullptr;  // extended routines only
  const joqudtbl* userTable = nullptr;
  bool only = false;
};

// The result of the double-byte rules: a code, a substitution, or an error
// already reported.
struct Decision {
  // Undecided is the default, so a rule that returns {} does not apply and the next one is tried.
  enum Kind { Code, Substitute, Failed, Undecided } kind = Undecided;
  WORD code = 0;
};
Decision code(WORD c) { return {Decision::Code, c}; }
Decision substitute() { return {Decision::Substitute, 0}; }

// The JIS X 0208 row j1 and cell j2 as a Shift-JIS code.
WORD jisArithmetic(int j1, int j2) {
  // The inverse of the Shift-JIS folding: 0x30 0x21 gives lead 0x18 + 0x70 = 0x88 and, the row
  // being even, trail 0x9F. From row 0x5F the leads continue at 0xE0. In odd rows, cells above
  // 0x5F skip trail 0x7F.
  const int lead = j1 <= 0x5E ? (j1 + 1) / 2 + 0x70 : (j1 + 1) / 2 + 0xB0;
  const int trail = (j1 & 1) ? (j2 <= 0x5F ? j2 + 0x1F : j2 + 0x20) : j2 + 0x7E;
  return static_cast<WORD>(((lead & 0xFF) << 8) | (trail & 0xFF));
}

// The user area: VUD row L - 0x80 - vudoffset becomes Shift-JIS row
// n counted from the row of 0xF040.
WORD userArithmetic(const joqstate& st, BYTE l, BYTE t) {
  const int so = st.settings ? st.settings->sjisoffset : 0;
  const int vo = st.settings && st.settings->vudoffset > 0 ? st.settings->vudoffset : 0;
  const int n = l - 0x80 - vo + so;
  // Integer division truncates toward zero, so a negative n needs its own form. For n = -1 a plain
  // n / 2 would give lead 0xF0 instead of 0xEF.
  const int half = n >= 0 ? n / 2 : -((1 - n) / 2);  // floor(n / 2)
  const int lead = (0xF0 + half) & 0xFF;
  // Odd rows take the upper trail half, even rows the lower one without 0x7F. With both offsets 0,
  // 0x80 0xA1 becomes 0xF040 and 0x81 0xA1 becomes 0xF09F.
  const int trail = (n & 1) ? t - 2 : (t <= 0xDF ? t - 0x61 : t - 0x60);
  return static_cast<WORD>((lead << 8) | (trail & 0xFF));
}

bool inUserArea(const joqstate& st, BYTE l) {
  const joqarea* area = st.udarea ? st.udarea->udlimits : nullptr;
  // A firstlead of 0 means that no user area is set; both limits are inclusive.
  return area && area->firstlead != 0 && l >= area->firstlead && l <= area->lastlead;
}

// The exception entry of the code. With the 0xEB cut the target needs its
// room first, and a target from lead 0xEB up is substituted.
Decision entry(Call& call, const Context& cx, BYTE l, BYTE t, bool cut) {
  WORD c = 0;
  if (!lookupPair(cx.table, l, t, &c)) return {};
  if (!cut) return code(c);
  // Tested before the cut, so a full output ends the call even where the entry would have been
  // substituted.
  if (!call.room(2)) return call.fail(JOQ_E2BIG, 2), Decision{Decision::Failed, 0};
  return (c >> 8) >= 0xEB ? substitute() : code(c);
}

Decision userRule(Call& call, const Context& cx, BYTE l, BYTE t) {
  if (!inUserArea(call.state(), l)) return {};
  return cx.only ? substitute() : code(userArithmetic(call.state(), l, t));
}

Decision listRule(const Context& cx, BYTE l, BYTE t) { return listed(cx.table, l, t) ? substitute() : Decision{}; }

Decision decideS(Call& call, const Context& cx, BYTE l, BYTE t) {
  const joqstate& st = call.state();
  if (Decision d = entry(call, cx, l, t, false); d.kind != Decision::Undecided) return d;
  if (Decision d = listRule(cx, l, t); d.kind != Decision::Undecided) return d;
  // Row 0xF8 maps onto the lower half of lead 0xFC: trail 0xA1 gives 0xFC40, 0xDF gives 0xFC7E and
  // 0xE0 gives 0xFC80.
  if (l == 0xF8) return code(static_cast<WORD>(0xFC00 | (t <= 0xDF ? t - 0x61 : t - 0x60)));
  // These leads lie one below their JIS row, hence l + 1: 0x76 0xA1 is row 0x77, cell 0x21, and
  // becomes 0xEC40. This must precede the test for leads under 0xA1, which would substitute them.
  if (l >= 0x76 && l <= 0x78) return code(jisArithmetic(l + 1, t - 0x80));
  if (Decision d = userRule(call, cx, l, t); d.kind != Decision::Undecided) return d;
  if (l < 0xA1 || l == 0xF7 || l == 0xF9) return substitute();
  // Both rows would land on lead 0xEB, which sjistype 1 leaves out.
  if ((l == 0xF5 || l == 0xF6) && st.settings && st.settings->sjistype == 1) return substitute();
  return {};
}

Decision decideH(Call& call, const Context& cx, BYTE l, BYTE t, bool augmented) {
  // The augmented order gives the user area priority over the exception table and substitutes the
  // rest of 0x80-0xA0 before any lookup. The core order lets table and list decide first.
  if (augmented) {
    if (Decision d = userRule(call, cx, l, t); d.kind != Decision::Undecided) return d;
    if (l >= 0x80 && l <= 0xA0) return substitute();
  }
  if (Decision d = entry(call, cx, l, t, true); d.kind != Decision::Undecided) return d;
  if (Decision d = listRule(cx, l, t); d.kind != Decision::Undecided) return d;
  if (!augmented) {
    if (Decision d = userRule(call, cx, l, t); d.kind != Decision::Undecided) return d;
  }
  // Lead 0xF5 is JIS row 0x75, the first that the arithmetic would put on Shift-JIS lead 0xEB.
  // This matches the cut in entry().
  if (l < 0xA1 || l >= 0xF5) return substitute();
  return {};
}

Decision decideM(Call& call, const Context& cx, BYTE l, BYTE t, bool augmented) {
  // The user area wins over the exception table in both variants. The range tests come after the
  // table, so an entry can still map a code from a row that is otherwise substituted.
  if (Decision d = userRule(call, cx, l, t); d.kind != Decision::Undecided) return d;
  if (Decision d = entry(call, cx, l, t, true); d.kind != Decision::Undecided) return d;
  if (l < 0xA1) return substitute();
  if (augmented) {
    if (Decision d = listRule(cx, l, t); d.kind != Decision::Undecided) return d;
  }
  if ((l >= 0xA8 && l <= 0xAF) || (l >= 0xF4 && l <= 0xFE)) return substitute();
  return {};
}

Decision decide(Call& call, const Context& cx, BYTE l, BYTE t) {
  // The double-byte space lies outside the normal rows. Without this case the tests for leads
  // under 0xA1 would substitute it unless a table or the user area claimed it.
  if (l == 0x40 && t == 0x40) return code(0x8140);
  Decision d;
  switch (cx.order) {
    case Order::S:
      d = decideS(call, cx, l, t);
      break;
    case Order::H1:
    case Order::H2:
      d = decideH(call, cx, l, t, cx.order == Order::H2);
      break;
    case Order::M1:
    case Order::M2:
      d = decideM(call, cx, l, t, cx.order == Order::M2);
      break;
  }
  // No rule applied, so the code is plain JIS plus 0x8080: 0xB0 0xA1 is taken as 0x30 0x21 and
  // becomes 0x889F.
  return d.kind == Decision::Undecided ? code(jisArithmetic(l - 0x80, t - 0x80)) : d;
}

// A user-table entry into Shift-JIS; srcLen is 1 in single-byte mode, 2 for
// a double byte (its error length too, except error 7 in single-byte mode).
bool applyEntry(Call& call, const joqudent& e, DWORD srcLen) {
  switch (entryAction(e)) {
    case EntryAction::SingleByte:
    case EntryAction::Kana:
      return putPlain(call, e.target, 1, srcLen, srcLen);
    case EntryAction::DoubleByte:
      return putPlain(call, e.target, 2, srcLen, srcLen);
    case EntryAction::NoMapping:
      return call.fail(JOQ_ENOMAP, srcLen), false;
    case EntryAction::Delete:
      call.consume(srcLen);
      return true;
    case EntryAction::ThreeBytes:
    case EntryAction::Invalid:
      break;
  }
  // Three-byte targets end here along with invalid entries, as bad entries.
  return call.fail(JOQ_EBADENT, srcLen), false;
}

bool convertDouble(Call& call, const Context& cx) {
  if (call.inputLeft() < 2) return call.fail(JOQ_EINVAL, call.inputLeft()), false;
  const BYTE l = call.peek(), t = call.peek(1);
  if (!vudValidDouble(l, t)) return call.fail(JOQ_EILSEQ, 2), false;
  if (cx.ext) {
    if (const joqudent* e = findDouble(cx.userTable, 4, l, t)) return applyEntry(call, *e, 2);
    // In this mode narrowByte replaces the pair rules altogether: the pair becomes one byte, or is
    // substituted when the result is negative. The user table has already had its chance.
    if (call.state().vudmode == 1) {
      const int j = narrowByte(cx.ext, l, t);
      if (j < 0) return substituteOutOfVud(call, cx.ext, true, 2);
      const BYTE b = static_cast<BYTE>(j);
      return putPlain(call, &b, 1, 2, 2);
    }
  }
  const Decision d = decide(call, cx, l, t);
  // entry() has reported the error already; the character must be neither substituted nor consumed
  // here.
  if (d.kind == Decision::Failed) return false;
  if (d.kind == Decision::Substitute) return substituteOutOfVud(call, cx.ext, true, 2);
  const BYTE bytes[2] = {static_cast<BYTE>(d.code >> 8), static_cast<BYTE>(d.code)};
  return putPlain(call, bytes, 2, 2, 2);
}

bool convertSingle(Call& call, const Context& cx) {
  const BYTE b = call.peek();
  if (const joqudent* e = findSingle(cx.userTable, b)) return applyEntry(call, *e, 1);
  const BYTE m = call.state().sbmap[0][b];
  // 0xFF in the map means no mapping, not an output byte.
  if (m == 0xFF) return substituteOutOfVud(call, cx.ext, false, 1);
  return putPlain(call, &m, 1, 1, 1);
}

// The VUD reader's sink.
struct Reader {
  const Context& cx;
  bool single(Call& call, WORD) { return convertSingle(call, cx); }
  bool pair(Call& call) { return convertDouble(call, cx); }
  bool singleControl(Call& call) { return substituteOutOfVud(call, cx.ext, false, 1); }
  bool control(Call& call) {
    const DWORD n = vudControlLength(call);
    // A length of 0 stops the conversion without touching the control sequence.
    return n != 0 && controlOutOfVud(call, cx.ext, n);
  }
};

}  // namespace

LONG convertVudToSjis(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft, VudToSjis pair,
                      bool extended) {
  Call call(st, in, inleft, out, outleft);
  Context cx{orderOf(pair), tableOf(*st, pair)};
  // Basic routines keep ext and userTable null and only false, which turns off user entries and
  // the narrow form and leaves the user area to the arithmetic.
  if (extended) {
    cx.ext = st->ext;
    cx.userTable = chooseUserTable(*st);
    cx.only = onlyUserTable(*st);
  }
  Reader reader{cx};
  return decodeVud(call, cx.ext, reader);
}

}  // namespace j35
