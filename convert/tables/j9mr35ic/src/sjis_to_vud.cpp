// Shift-JIS text into VUD: single bytes through the EBCDIC map, double
// bytes by the pair's rules (the substitution list, the FC row or the
// Windows rows 85-88, the user area, the rows outside it, the pair
// exception table, the JIS arithmetic), with the shift codes VUD needs.
#include "joqvud.h"
#include "sjis_vud.h"

namespace j35 {

using namespace joqframe;

namespace {

enum class Family { Sj, Ms, Sh };

Family familyOf(SjisToVud p) {
  switch (p) {
    case SjisToVud::SjJc:
    case SjisToVud::SjJe:
      return Family::Sj;
    case SjisToVud::MsJc:
    case SjisToVud::MsJe:
      return Family::Ms;
    default:
      return Family::Sh;
  }
}

// SJJC (SJIS and SJISHP into the core set) has a substitution list scanned
// before anything else; MSJE has an indexed one read after a table miss.
bool listFirst(SjisToVud p) { return p == SjisToVud::SjJc || p == SjisToVud::ShJc; }

PairTable tableOf(const joqstate& st, SjisToVud p) {
  switch (p) {
    case SjisToVud::SjJc:
    case SjisToVud::ShJc:
      return pairTableAt(st.pairtbl, 2072, 2584);
    case SjisToVud::SjJe:
    case SjisToVud::ShJe:
      return pairTableAt(st.pairtbl, 2072);
    case SjisToVud::MsJc:
      return pairTableAt(st.pairtbl, 200);
    case SjisToVud::MsJe:
      return pairTableAt(st.pairtbl, 1476, 1988, 2290);
  }
  return {};
}

struct Context {
  SjisToVud pair;
  Family family;
  PairTable table;
  const joqext* ext = nullptr;  // extended routines only
  const joqudtbl* userTable = nullptr;
  bool only = false;
};

bool validTrail(BYTE t) { return t >= 0x40 && t <= 0xFC && t != 0x7F; }

// A substituted double byte: the basic routines report length 1 when the
// shift-out code or the substitute does not fit, the extended ones 2.
bool substituteDouble(Call& call, const Context& cx) {
  return substituteIntoVud(call, cx.ext, true, 2, cx.ext ? 2 : 1);
}

bool writeDouble(Call& call, WORD code) {
  if (!putVudDouble(call, code, 2)) return false;
  call.consume(2);
  return true;
}

// The Shift-JIS row of a code counted from the first half of lead 0xF0,
// two rows per lead byte (negative below 0xF0).
int sjisRow(BYTE l, BYTE t) { return 2 * (l - 0xF0) + (t >= 0x9F ? 1 : 0); }

// The cell of a trail byte inside its half row (0-93).
int cellOf(BYTE t) { return t <= 0x7E ? t - 0x40 : t <= 0x9E ? t - 0x41 : t - 0x9F; }

// The user area: source row r goes to VUD row r - sjisoffset + vudoffset;
// rows before sjisoffset and rows past VUD row 32 are substituted (this also
// settles the half rows at both ends of firstlead and lastlead).
bool userArea(Call& call, const Context& cx, BYTE l, BYTE t) {
  const joqstate& st = call.state();
  if (cx.only) return substituteDouble(call, cx);
  const int so = st.settings ? st.settings->sjisoffset : 0;
  const int vo = st.settings && st.settings->vudoffset > 0 ? st.settings->vudoffset : 0;
  const int r = sjisRow(l, t);
  const int vudRow = r - so + vo;
  if (r < so || vudRow < 0 || vudRow > 32) return substituteDouble(call, cx);
  return writeDouble(call, static_cast<WORD>(((0x80 + vudRow) << 8) | (0xA1 + cellOf(t))));
}

bool inUserArea(const joqstate& st, BYTE l) {
  const joqarea* area = st.udarea ? st.udarea->udlimits : nullptr;
  return area && area->firstlead != 0 && l >= area->firstlead && l <= area->lastlead;
}

// The JIS X 0208 arithmetic: the JIS code plus 0x8080; leads 0xEC and 0xED
// (JIS rows 0x77-0x7A) land on VUD leads 0x76-0x79.
WORD arithmetic(BYTE lead, BYTE trail) {
  int l = lead, t = trail;
  if (l >= 0xE0) l -= 0x40;
  if (t >= 0x80) t -= 1;
  l = (2 * l + 0x1E) & 0xFF;
  t = (t - 0x1F) & 0xFF;
  if (t >= 0x7F) {
    l = (l + 1) & 0xFF;
    t -= 0x5E;
  }
  l = ((l + 1) | 0x80) & 0xFF;
  if (lead == 0xEC || lead == 0xED) l = (l + 0x7F) & 0xFF;
  return static_cast<WORD>((l << 8) | (t | 0x80));
}

bool outsideArea(const joqstate& st, Family f, BYTE l) {
  if (f != Family::Sj) return l >= 0xEB && l <= 0xFC;
  return (l >= 0xF0 && l <= 0xFC) || (l == 0xEB && st.settings && st.settings->sjistype == 1);
}

bool convertDouble(Call& call, const Context& cx) {
  joqstate& st = call.state();
  if (call.inputLeft() < 2) return call.fail(JOQ_EINVAL, call.inputLeft()), false;
  const BYTE l = call.peek(), t = call.peek(1);
  if (!validTrail(t)) return call.fail(JOQ_EILSEQ, 2), false;
  if (const joqudent* e = findDouble(cx.userTable, 4, l, t)) return entryIntoVud(call, cx.ext, *e, true, 2);
  if (listFirst(cx.pair) && listed(cx.table, l, t)) return substituteDouble(call, cx);
  // The shift-in byte (or the end of a narrow run) comes first and stays
  // written when the character is then substituted.
  if (!enterDoubleByte(call, 2)) return false;
  if (cx.family == Family::Sj && l == 0xFC && t <= 0x9E) {
    return writeDouble(call, static_cast<WORD>(0xF800 | (t <= 0x7E ? t + 0x61 : t + 0x60)));
  }
  if (cx.family == Family::Ms && ((l >= 0x85 && l <= 0x87) || (l == 0x88 && t <= 0x9E))) {
    return substituteDouble(call, cx);
  }
  if (inUserArea(st, l)) return userArea(call, cx, l, t);
  if (outsideArea(st, cx.family, l)) return substituteDouble(call, cx);
  if (!call.ensureRoom(2, 2)) return false;
  WORD code = 0;
  if (lookupPair(cx.table, l, t, &code)) return writeDouble(call, code);
  if (cx.pair == SjisToVud::MsJe && listed(cx.table, l, t)) return substituteDouble(call, cx);
  return writeDouble(call, arithmetic(l, t));
}

bool convertSingle(Call& call, const Context& cx, bool control) {
  const BYTE b = call.peek();
  if (const joqudent* e = findSingle(cx.userTable, b)) return entryIntoVud(call, cx.ext, *e, false, 1);
  return singleIntoVud(call, cx.ext, b, control, 1);
}

}  // namespace

LONG convertSjisToVud(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft, SjisToVud pair,
                      bool extended) {
  Call call(st, in, inleft, out, outleft);
  Context cx{pair, familyOf(pair), tableOf(*st, pair)};
  if (extended) {
    cx.ext = st->ext;
    cx.userTable = chooseUserTable(*st);
    cx.only = onlyUserTable(*st);
  }
  while (!call.atEnd()) {
    bool ok = false;
    switch (classOf(st->clsmap[0], call.peek())) {
      case 1:
      case 2:
        ok = convertSingle(call, cx, false);
        break;
      case 7:
        ok = convertSingle(call, cx, true);
        break;
      case 3:
        ok = convertDouble(call, cx);
        break;
      default:  // class 0, and any class the Shift-JIS map does not hold
        ok = (call.fail(JOQ_EILSEQ, 1), false);
        break;
    }
    if (!ok) return -1;
  }
  return call.finish();
}

}  // namespace j35
