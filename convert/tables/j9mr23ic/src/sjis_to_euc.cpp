// Shift-JIS text into EUC: single bytes through the byte map, kana behind
// SS2, 2-byte codes by each pair's rules (the FE row, the user area,
// substituted rows, the pair exception table, the JIS arithmetic).
#include <algorithm>
#include <initializer_list>

#include "euc_sjis_common.h"

namespace j23 {

using namespace joqframe;

namespace {

enum class Target { U90, S90, EucHp };

Target targetOf(SjisToEuc p) {
  switch (p) {
    case SjisToEuc::SjUj:
    case SjisToEuc::MsUj:
    case SjisToEuc::ShUj:
      return Target::U90;
    case SjisToEuc::SjUh:
    case SjisToEuc::MsUh:
      return Target::EucHp;
    default:
      return Target::S90;
  }
}

// Pairs whose user entries of kind 5 write an SS3 code.
bool takesThreeBytes(SjisToEuc p) {
  return p == SjisToEuc::SjUj || p == SjisToEuc::MsUj || p == SjisToEuc::ShUj || p == SjisToEuc::MsUh;
}

struct Tables {
  PairTable first;   // MSUJ SS3 entries, MSSO first entries, SJSO list
  PairTable second;  // MSUJ and MSSO 2-byte entries
};

Tables tablesOf(const joqstate& st, SjisToEuc p) {
  Tables t;
  const BYTE* base = st.pairtbl;
  if (!base) return t;
  if (p == SjisToEuc::MsUj) {
    t.first = pairTableAt(base, 820);
    t.second = pairTableAt(base + 1332, 1984 - 1332);
  } else if (p == SjisToEuc::MsUh) {
    t.first = pairTableAt(base, 272);
    t.second = pairTableAt(base + 784, 1060 - 784);
  } else if (p == SjisToEuc::SjSo) {
    t.first.list = base;
    t.first.listIndex = base + 410;
  }
  return t;
}

bool validTrail(BYTE t) { return t >= 0x40 && t <= 0xFC && t != 0x7F; }

bool msSpecial(BYTE l, BYTE t) {
  const WORD c = static_cast<WORD>((l << 8) | t);
  return c == 0x98C1 || (c >= 0x849F && c <= 0x84FC) || l == 0x85 || l == 0x86 || l == 0x87 ||
         (c >= 0x8840 && c <= 0x889E) || (c >= 0xEA9F && c <= 0xEAFC);
}

// A decided result: up to three bytes, or a substitution.
struct Outcome {
  DWORD n = 0;  // 0: substitute
  BYTE bytes[3] = {};
};
Outcome bytesOf(std::initializer_list<BYTE> b) {
  Outcome o;
  for (BYTE x : b) o.bytes[o.n++] = x;
  return o;
}
Outcome codeOf(WORD c) { return bytesOf({static_cast<BYTE>(c >> 8), static_cast<BYTE>(c)}); }

// The user area: Shift-JIS row k lands in target row k - so + eo.
Outcome userArea(const joqstate& st, Target target, BYTE l, BYTE t) {
  const int k = 2 * (l - 0xF0) + (t >= 0x9F ? 1 : 0);
  const int so = sjisOffset(st);
  const int r = k - so + eucOffset(st);
  const int rows = target == Target::U90 ? 33 : target == Target::S90 ? 10 : 8;
  if (k < so || r < 0 || r >= rows) return {};
  const int n = t <= 0x7E ? t - 0x40 : t <= 0x9E ? t - 0x41 : t - 0x9F;
  const BYTE cell = static_cast<BYTE>(0xA1 + n);
  if (target == Target::U90) return bytesOf({0x8F, static_cast<BYTE>(0xDD + r), cell});
  return bytesOf({static_cast<BYTE>((target == Target::S90 ? 0xF5 : 0xF7) + r), cell});
}

Outcome twoByteRule(const joqstate& st, SjisToEuc p, const Tables& tb, BYTE l, BYTE t, bool only) {
  const Target target = targetOf(p);
  WORD code = 0;
  if (p == SjisToEuc::SjUj && l == 0xFC && t <= 0x9E) {
    return bytesOf({0x8F, 0xFE, static_cast<BYTE>(t < 0x7F ? t + 0x61 : t + 0x60)});
  }
  if (inUserArea(st, l)) return only ? Outcome{} : userArea(st, target, l, t);
  if (p == SjisToEuc::SjUj) {
    if (l >= 0xF0 || (l == 0xEB && st.settings && st.settings->sjistype == 1)) return {};
    return codeOf(sjisToEucCode(l, t));
  }
  if (l >= 0xEB && l <= 0xFC) return {};
  switch (p) {
    case SjisToEuc::SjSo:
      if (listed(tb.first, l, t)) return {};
      break;
    case SjisToEuc::MsUj:
      if (lookupPair(tb.second, l, t, &code)) return codeOf(code);
      if (lookupPair(tb.first, l, t, &code))
        return bytesOf({0x8F, static_cast<BYTE>(code >> 8), static_cast<BYTE>(code)});
      if (msSpecial(l, t)) return {};
      break;
    case SjisToEuc::MsUh:
      if (lookupPair(tb.second, l, t, &code)) return codeOf(code);
      if (lookupPair(tb.first, l, t, &code) || msSpecial(l, t)) return {};
      break;
    case SjisToEuc::MsSo:
      if (msSpecial(l, t)) return {};
      break;
    default:
      break;
  }
  return codeOf(sjisToEucCode(l, t));
}

// Writes a user-table entry into EUC; false after call.fail.
bool applyEntry(Call& call, SjisToEuc p, const Extension& x, const joqudent& e, DWORD srcLen) {
  switch (entryAction(e)) {
    case EntryAction::SingleByte:
      return emit(call, e.target, 1, srcLen);
    case EntryAction::Kana:
    case EntryAction::DoubleByte:
      return emit(call, e.target, 2, srcLen);
    case EntryAction::ThreeBytes:
      if (takesThreeBytes(p)) return emit(call, e.target, 3, srcLen);
      return substitute(call, x.ext, srcLen == 2, srcLen, true);
    case EntryAction::NoMapping:
      return call.fail(JOQ_ENOMAP, srcLen), false;
    case EntryAction::Delete:
      call.consume(srcLen);
      return true;
    default:
      return call.fail(JOQ_EBADENT, srcLen), false;
  }
}

bool convertSingle(Call& call, SjisToEuc p, const Extension& x) {
  const BYTE b = call.peek();
  call.state().width = 1;
  if (const joqudent* e = findIndexed(x.table, 0x03, 1, b)) return applyEntry(call, p, x, *e, 1);
  const BYTE m = call.state().sbmap[0][b];
  if (m == 0xFF) return substitute(call, x.ext, false, 1, true);
  return emit(call, &m, 1, 1);
}

bool convertKana(Call& call, SjisToEuc p, const Extension& x) {
  const BYTE b = call.peek();
  call.state().width = 1;
  if (const joqudent* e = findIndexed(x.table, 0x04, 1, b)) return applyEntry(call, p, x, *e, 1);
  const BYTE bytes[2] = {0x8E, call.state().sbmap[0][b]};
  return emit(call, bytes, 2, 1);
}

bool convertTwoByte(Call& call, SjisToEuc p, const Tables& tb, const Extension& x) {
  if (call.inputLeft() < 2) return call.fail(JOQ_EINVAL, call.inputLeft()), false;
  const BYTE l = call.peek(), t = call.peek(1);
  if (!validTrail(t)) return call.fail(JOQ_EILSEQ, 2), false;
  call.state().width = 2;
  if (const joqudent* e = findDouble(x.table, 4, l, t)) return applyEntry(call, p, x, *e, 2);
  const Outcome o = twoByteRule(call.state(), p, tb, l, t, x.only);
  if (o.n == 0) return substitute(call, x.ext, true, 2, true);
  return emit(call, o.bytes, o.n, 2);
}

// The characters that need no user table, substitution or error, in one
// loop up to the first that does or no longer fits: single bytes through the
// byte map, kana behind SS2, 2-byte codes by their pair's rules; the rest
// goes the general way. Leaves the width of the last one converted.
void convertDirect(Call& call, SjisToEuc p, const Tables& tb) {
  joqstate& st = call.state();
  DirectWalk w(call);
  int width = 0;
  const bool copies = asciiUnchanged(call.inputLeft(), [&](BYTE b) {
    const WORD cls = classOf(st.clsmap[0], b);
    return (cls == 1 || cls == 7) && st.sbmap[0][b] == b;
  });
  while (w.in < w.end) {
    if (copies) {
      const std::size_t n = copyAsciiRun(w.in, w.out, std::min(w.inputLeft(), w.room()));
      w.in += n;
      w.out += n;
      if (n) width = 1;
      if (w.in == w.end) break;
    }
    const BYTE b = *w.in;
    const WORD cls = classOf(st.clsmap[0], b);
    if (cls == 1 || cls == 7) {
      const BYTE m = st.sbmap[0][b];
      if (m == 0xFF || w.room() < 1) break;
      *w.out++ = m;
      ++w.in;
      width = 1;
    } else if (cls == 2) {
      if (w.room() < 2) break;
      *w.out++ = 0x8E;
      *w.out++ = st.sbmap[0][b];
      ++w.in;
      width = 1;
    } else if (cls == 3) {
      if (w.inputLeft() < 2 || !validTrail(w.in[1])) break;
      // The common case of the plain pair first: JIS X 0208 by arithmetic.
      const bool plain = p == SjisToEuc::SjUj && b < 0xEB && !inUserArea(st, b);
      const Outcome o = plain ? codeOf(sjisToEucCode(b, w.in[1])) : twoByteRule(st, p, tb, b, w.in[1], false);
      if (o.n == 0 || w.room() < static_cast<std::ptrdiff_t>(o.n)) break;
      w.out[0] = o.bytes[0];
      if (o.n > 1) w.out[1] = o.bytes[1];
      if (o.n > 2) w.out[2] = o.bytes[2];
      w.out += o.n;
      w.in += 2;
      width = 2;
    } else {
      break;
    }
  }
  if (width) st.width = width;
}

}  // namespace

WORD sjisToEucCode(BYTE lead, BYTE trail) {
  int l = lead, t = trail;
  if (l >= 0xE0) l -= 0x40;
  if (t >= 0x80) t -= 1;
  l = (2 * l + 0x1E) & 0xFF;
  t = (t - 0x1F) & 0xFF;
  if (t >= 0x7F) {
    l = (l + 1) & 0xFF;
    t -= 0x5E;
  }
  l = (l + 1) & 0xFF;
  return static_cast<WORD>(((l | 0x80) << 8) | (t | 0x80));
}

LONG convertSjisToEuc(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft, SjisToEuc pair,
                      bool extended) {
  Call call(st, in, inleft, out, outleft);
  const Tables tables = tablesOf(*st, pair);
  const Extension x = extensionOf(*st, extended);
  while (!call.atEnd()) {
    if (!x.table) {  // without a user table, runs of plain characters take the direct loop
      convertDirect(call, pair, tables);
      if (call.atEnd()) break;
    }
    bool ok = false;
    switch (classOf(st->clsmap[0], call.peek())) {
      case 1:
      case 7:
        ok = convertSingle(call, pair, x);
        break;
      case 2:
        ok = convertKana(call, pair, x);
        break;
      case 3:
        ok = convertTwoByte(call, pair, tables, x);
        break;
      default:
        return call.fail(JOQ_EILSEQ, 1);
    }
    if (!ok) return -1;
  }
  return call.finish();
}

}  // namespace j23
