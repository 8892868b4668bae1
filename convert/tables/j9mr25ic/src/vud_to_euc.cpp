// VUD text into EUC: the shift codes and control sequences of VUD read and
// dropped, single bytes through the EBCDIC map (kana behind SS2), double
// bytes by the pair exception table, the SS3 list and row table, the user
// area and the rows each EUC form lacks.
#include <initializer_list>

#include "euc_vud.h"
#include "joqvud.h"

namespace j25 {

using namespace joqframe;

namespace {

enum class Target { Uj, Uh, So };

Target targetOf(VudToEuc p) {
  switch (p) {
    case VudToEuc::JcUj:
    case VudToEuc::JeUj:
      return Target::Uj;
    case VudToEuc::JcUh:
    case VudToEuc::JeUh:
      return Target::Uh;
    default:
      return Target::So;
  }
}

bool coreSet(VudToEuc p) { return p == VudToEuc::JcUj || p == VudToEuc::JcUh || p == VudToEuc::JcSo; }

struct Tables {
  PairTable entries;
  const BYTE* ss3Walked = nullptr;  // JCUJ's SS3 list, walked from its start
  PairTable ss3;                    // JEUJ's indexed SS3 list
  PairTable list;                   // JESO's substitution list
  const BYTE* ss3Rows = nullptr;    // by lead - 0x40
};

Tables tablesOf(const joqstate& st, VudToEuc p) {
  Tables t;
  const BYTE* base = st.pairtbl;
  if (!base) return t;
  if (targetOf(p) == Target::So) {
    if (coreSet(p)) {
      t.entries = pairTableAt(base, 196);
    } else {
      t.entries = pairTableAt(base, 1472);
      t.list = pairTableAt(base, 1472, 1984, 3372);
    }
  } else if (coreSet(p)) {
    t.entries = pairTableAt(base, 1928);
    t.ss3Walked = base + 2440;
    t.ss3Rows = base + 2460;
  } else {
    t.entries = pairTableAt(base, 2072);
    t.ss3 = pairTableAt(base + 2584, 4356 - 2584);
    t.ss3Rows = base + 4868;
  }
  return t;
}

struct Context {
  Target target;
  Tables tables;
  const joqext* ext = nullptr;  // extended routines only
  const joqudtbl* userTable = nullptr;
  bool only = false;      // masterctl 1 with UDEFCTL ONLY
  bool udefOnly = false;  // UDEFCTL ONLY alone, as the U90 user area reads it
};

// What the double-byte rules decided: bytes to write, or a substitution.
struct Decision {
  enum Kind { Write, Substitute, Failed, Undecided } kind = Undecided;
  DWORD n = 0;
  BYTE bytes[3] = {};
};
Decision write(std::initializer_list<BYTE> b) {
  Decision d{Decision::Write};
  for (BYTE x : b) d.bytes[d.n++] = x;
  return d;
}
Decision code(WORD c) { return write({static_cast<BYTE>(c >> 8), static_cast<BYTE>(c)}); }
Decision substitute() { return {Decision::Substitute}; }

bool ss3Hit(const Tables& t, BYTE l, BYTE tr, WORD* c) {
  if (t.ss3Walked) {
    for (const BYTE* e = t.ss3Walked; e < t.ss3Rows && e[0] != 0; e += 4) {
      if (e[0] == l && e[1] == tr) return *c = codeBE(e, 2), true;
    }
    return false;
  }
  return lookupPair(t.ss3, l, tr, c);
}

Decision decideUj(const Context& cx, BYTE l, BYTE t) {
  WORD c = 0;
  if (lookupPair(cx.tables.entries, l, t, &c)) return code(c);
  if (ss3Hit(cx.tables, l, t, &c)) return write({0x8F, static_cast<BYTE>(c >> 8), static_cast<BYTE>(c)});
  if ((l >= 0x41 && l <= 0x75) || (l >= 0x79 && l <= 0xA0)) return write({0x8F, cx.tables.ss3Rows[l - 0x40], t});
  if (l >= 0x76 && l <= 0x78) return write({static_cast<BYTE>(l + 0x81), t});
  if (l == 0xF7 || l == 0xF9) return substitute();
  if (l == 0xF8) return write({0x8F, 0xFE, t});
  return write({l, t});
}

// An exception entry for the EUCHP and S90 targets: its room is needed
// first, and a target from the user-area lead up is set aside.
Decision entryBelow(Call& call, const Context& cx, BYTE l, BYTE t, BYTE limit) {
  WORD c = 0;
  if (!lookupPair(cx.tables.entries, l, t, &c)) return {};
  if (!call.room(2)) return call.fail(JOQ_E2BIG, 2), Decision{Decision::Failed};
  return (c >> 8) >= limit ? Decision{} : code(c);
}

Decision userArea(const Context& cx, const joqstate& st, BYTE l, BYTE t, int base) {
  if (cx.only) return substitute();
  return write({static_cast<BYTE>(l + base + eucOffset(st) - vudOffset(st)), t});
}

Decision decideUh(Call& call, const Context& cx, BYTE l, BYTE t) {
  if (Decision d = entryBelow(call, cx, l, t, 0xF7); d.kind != Decision::Undecided) return d;
  WORD c = 0;
  if (ss3Hit(cx.tables, l, t, &c)) return substitute();
  if (l >= 0xA1) return l <= 0xF6 ? write({l, t}) : substitute();
  if (inUserArea(call.state(), l)) return userArea(cx, call.state(), l, t, 0x77);
  return substitute();
}

Decision decideSo(Call& call, const Context& cx, BYTE l, BYTE t) {
  if (Decision d = entryBelow(call, cx, l, t, 0xF5); d.kind != Decision::Undecided) return d;
  if (listed(cx.tables.list, l, t)) return substitute();
  if (inUserArea(call.state(), l)) return userArea(cx, call.state(), l, t, 0x75);
  if (l >= 0xA1 && l <= 0xF4) return write({l, t});
  return substitute();
}

Decision decide(Call& call, const Context& cx, BYTE l, BYTE t) {
  if (l == 0x40 && t == 0x40) return write({0xA1, 0xA1});
  switch (cx.target) {
    case Target::Uj:
      // The extended routines move the VUD user rows to the U90 user area.
      if (cx.ext && call.state().udarea && l >= 0x80 && l <= 0xA0) {
        return cx.udefOnly ? substitute() : write({0x8F, static_cast<BYTE>(l + 0x5D), t});
      }
      return decideUj(cx, l, t);
    case Target::Uh:
      return decideUh(call, cx, l, t);
    case Target::So:
      return decideSo(call, cx, l, t);
  }
  return substitute();
}

bool substituteHere(Call& call, const Context& cx, bool inDoubleByte, DWORD k) {
  return substituteOutOfVud(call, cx.ext, inDoubleByte, k, true);
}

// A user-table entry into EUC; srcLen is 1 in single-byte mode, 2 for a
// double byte, and the offending length of its failures.
bool applyEntry(Call& call, const Context& cx, const joqudent& e, DWORD srcLen) {
  switch (e.kind) {
    case 1:
    case 2:
      return putPlain(call, e.target, 1, srcLen, srcLen);
    case 3:
    case 4:
      return putPlain(call, e.target, 2, srcLen, srcLen);
    case 5:
      if (cx.target == Target::Uj) return putPlain(call, e.target, 3, srcLen, srcLen);
      return substituteHere(call, cx, srcLen == 2, srcLen);
    case 6:
      return call.fail(JOQ_ENOMAP, srcLen), false;
    case 7:
      call.consume(srcLen);
      return true;
    default:
      return call.fail(JOQ_EBADENT, srcLen), false;
  }
}

bool convertDouble(Call& call, const Context& cx) {
  if (call.inputLeft() < 2) return call.fail(JOQ_EINVAL, call.inputLeft()), false;
  const BYTE l = call.peek(), t = call.peek(1);
  if (!vudValidDouble(l, t)) return call.fail(JOQ_EILSEQ, 2), false;
  if (cx.ext) {
    if (const joqudent* e = findDouble(cx.userTable, 4, l, t)) return applyEntry(call, cx, *e, 2);
    if (call.state().vudmode == 1) {
      const int j = narrowByte(cx.ext, l, t);
      if (j < 0) return substituteHere(call, cx, true, 2);
      const BYTE kana[2] = {0x8E, static_cast<BYTE>(j)};
      return j < 0x80 ? putPlain(call, kana + 1, 1, 2, 2) : putPlain(call, kana, 2, 2, 2);
    }
  }
  const Decision d = decide(call, cx, l, t);
  if (d.kind == Decision::Failed) return false;
  if (d.kind == Decision::Substitute) return substituteHere(call, cx, true, 2);
  return putPlain(call, d.bytes, d.n, 2, 2);
}

bool convertSingle(Call& call, const Context& cx, bool kana) {
  const BYTE b = call.peek();
  if (const joqudent* e = findIndexed(cx.userTable, kana ? 0x04 : 0x03, 1, b)) return applyEntry(call, cx, *e, 1);
  const BYTE m = call.state().sbmap[0][b];
  if (m == 0xFF) return substituteHere(call, cx, false, 1);
  const BYTE bytes[2] = {0x8E, m};
  return kana ? putPlain(call, bytes, 2, 1, 1) : putPlain(call, bytes + 1, 1, 1, 1);
}

// The VUD reader's sink: class 2 is kana, written behind SS2.
struct Reader {
  const Context& cx;
  bool single(Call& call, WORD cls) { return convertSingle(call, cx, cls == 2); }
  bool pair(Call& call) { return convertDouble(call, cx); }
  bool singleControl(Call& call) { return substituteHere(call, cx, false, 1); }
  bool control(Call& call) {
    const DWORD n = vudControlLength(call);
    return n != 0 && controlOutOfVud(call, cx.ext, n, true);
  }
};

}  // namespace

LONG convertVudToEuc(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft, VudToEuc pair,
                     bool extended) {
  Call call(st, in, inleft, out, outleft);
  Context cx{targetOf(pair), tablesOf(*st, pair)};
  if (extended) {
    cx.ext = st->ext;
    cx.userTable = chooseUserTable(*st);
    cx.only = onlyUserTable(*st);
    cx.udefOnly = st->udarea && st->udarea->udefctl == JOQ_UDEF_ONLY;
  }
  Reader reader{cx};
  return decodeVud(call, cx.ext, reader);
}

}  // namespace j25
