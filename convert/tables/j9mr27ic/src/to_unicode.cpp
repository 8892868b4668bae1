// Japanese text into UCS-2 (big or little endian, or UTF-8 by the target
// code): single and double bytes through the library's tables, EUC
// three-byte codes through the three-byte table, VUD shift bytes read as
// mode changes kept in the width across calls.
#include <algorithm>

#include "unicode.h"
#include "unicode_tables.h"

namespace j27 {

using namespace joqframe;

namespace {

constexpr WORD kWideUnderscore = 0xFF3F;  // fixed substitute of a double byte

// Writes one UCS-2 code in the target's form, consuming len source bytes.
bool putUnicode(Call& call, WORD u, DWORD len) {
  BYTE b[3];
  DWORD n = 0;
  const BYTE form = call.state().tocode;
  if (form == JOQ_UTF8) {
    if (u < 0x80) {
      b[n++] = static_cast<BYTE>(u);
    } else if (u < 0x800) {
      b[n++] = static_cast<BYTE>(0xC0 | (u >> 6));
      b[n++] = static_cast<BYTE>(0x80 | (u & 0x3F));
    } else {
      b[n++] = static_cast<BYTE>(0xE0 | (u >> 12));
      b[n++] = static_cast<BYTE>(0x80 | ((u >> 6) & 0x3F));
      b[n++] = static_cast<BYTE>(0x80 | (u & 0x3F));
    }
  } else if (form == JOQ_UCS2LE) {
    b[n++] = static_cast<BYTE>(u);
    b[n++] = static_cast<BYTE>(u >> 8);
  } else {
    b[n++] = static_cast<BYTE>(u >> 8);
    b[n++] = static_cast<BYTE>(u);
  }
  if (!call.ensureRoom(n, len)) return false;
  for (DWORD i = 0; i < n; ++i) call.put(b[i]);
  call.consume(len);
  return true;
}

// A character of len bytes without mapping.
bool substitute(Call& call, const Context& c, bool doubleByte, DWORD len) {
  const Substitute how = !c.extended  ? Substitute::Plain
                         : doubleByte ? doubleByteSubstitute(c.ext)
                                      : singleByteSubstitute(c.ext);
  bool ok = true;
  BYTE seq[2];
  switch (how) {
    case Substitute::Fail:
      return call.fail(JOQ_ENOMAP, len), false;
    case Substitute::Drop:
      call.consume(len);
      break;
    case Substitute::CallerByte:
      ok = putUnicode(call, c.ext->sbsubst, len);
      break;
    case Substitute::CallerCode: {
      const DWORD n = callerSequence(c.ext, seq);
      if (n == 0) {
        call.consume(len);
      } else {
        ok = putUnicode(call, n == 2 ? static_cast<WORD>((seq[0] << 8) | seq[1]) : seq[0], len);
      }
      break;
    }
    case Substitute::Plain:
      ok = putUnicode(call, doubleByte ? kWideUnderscore : call.state().substbyte, len);
      break;
  }
  if (ok) call.countSubstitution();
  return ok;
}

bool applyEntry(Call& call, const joqudent& e, DWORD len) {
  switch (entryAction(e)) {
    case EntryAction::SingleByte:
    case EntryAction::Kana:
    case EntryAction::DoubleByte:
      return putUnicode(call, static_cast<WORD>((e.target[0] << 8) | e.target[1]), len);
    case EntryAction::NoMapping:
      return call.fail(JOQ_ENOMAP, len), false;
    case EntryAction::Delete:
      call.consume(len);
      return true;
    default:
      return call.fail(JOQ_EBADENT, len), false;
  }
}

// The table value of code, or the substitution when it has none.
bool mapped(Call& call, const Context& c, unsigned code, bool doubleByte, DWORD len) {
  const std::uint16_t u = c.table[code];
  if (u == kNoMapping) return substitute(call, c, doubleByte, len);
  return putUnicode(call, u, len);
}

bool single(Call& call, const Context& c, BYTE b) {
  if (const joqudent* e = scanSingle(c.user, 1, c.code == Code::Ujis || c.code == Code::S90 ? 2 : 3, b))
    return applyEntry(call, *e, 1);
  return mapped(call, c, b, false, 1);
}

bool twoBytes(Call& call, const Context& c) {
  if (call.inputLeft() < 2) return call.fail(JOQ_EINVAL, call.inputLeft()), false;
  const BYTE l = call.peek(), t = call.peek(1);
  if (const joqudent* e = findDouble(c.user, 4, l, t)) return applyEntry(call, *e, 2);
  return mapped(call, c, (l << 8) | t, true, 2);
}

// EUC SS2 kana: the user table's class 3 through its index at the kana byte.
bool ss2Kana(Call& call, const Context& c) {
  if (call.inputLeft() < 2) return call.fail(JOQ_EINVAL, call.inputLeft()), false;
  const BYTE k = call.peek(1);
  const joqudtbl* t = c.user;
  if (t && (t->classbits & 0x04)) {
    const DWORD n = t->index[3][k];
    if (n >= t->start[3] && n < t->start[3] + t->count[3] && n < t->total && t->entries[n].source[1] == k)
      return applyEntry(call, t->entries[n], 2);
  }
  return mapped(call, c, 0x8E00 | k, true, 2);
}

bool threeBytes(Call& call, const Context& c) {
  if (c.code == Code::S90) return call.fail(JOQ_EILSEQ, 1), false;
  if (call.inputLeft() < 3) return call.fail(JOQ_EINVAL, call.inputLeft()), false;
  const BYTE b2 = call.peek(1), b3 = call.peek(2);
  if (b2 < 0xA1 || b2 > 0xFE || b3 < 0xA1 || b3 > 0xFE) return call.fail(JOQ_EILSEQ, 3), false;
  if (const joqudent* e = findThreeByte(c.user, b2, b3)) return applyEntry(call, *e, 3);
  const std::uint16_t u = b2 == 0xFE ? kNoMapping : kUjis3ToUcs[(b2 - 0xA0) * 256 + b3];
  if (u == kNoMapping) return substitute(call, c, true, 3);
  return putUnicode(call, u, 3);
}

bool shiftJisCharacter(Call& call, const Context& c, WORD cls) {
  if (cls == 1 || cls == 2 || cls == 7) return single(call, c, call.peek());
  if (cls == 3) return twoBytes(call, c);
  return call.fail(JOQ_EILSEQ, 1), false;
}

bool eucCharacter(Call& call, const Context& c, WORD cls) {
  switch (cls) {
    case 1:
    case 7:
      return single(call, c, call.peek());
    case 2:
      return ss2Kana(call, c);
    case 3:
      return twoBytes(call, c);
    case 4:
      return threeBytes(call, c);
    default:
      return call.fail(JOQ_EILSEQ, 1), false;
  }
}

// A 0x30 record of VUD double-byte mode: 2 bytes, or 4 plus the count in
// its fourth byte after 0x30 0xFE; each reads as one substitute.
bool vudRecord(Call& call, const Context& c) {
  const DWORD left = call.inputLeft();
  if (left < 2) return call.fail(JOQ_EINVAL, left), false;
  DWORD len = 2;
  if (call.peek(1) == 0xFE) {
    if (left < 4) return call.fail(JOQ_EINVAL, left), false;
    len = 4 + call.peek(3);
    if (left < len) return call.fail(JOQ_EINVAL, left), false;
  }
  return substitute(call, c, true, len);
}

bool vudPair(Call& call, const Context& c) {
  if (call.inputLeft() < 2) return call.fail(JOQ_EINVAL, call.inputLeft()), false;
  const BYTE l = call.peek(), t = call.peek(1);
  const bool valid = (l == 0x40 && t == 0x40) || (l >= 0x41 && l <= 0xFE && t >= 0xA1 && t <= 0xFE);
  if (!valid || (l == 0xA1 && t == 0xA1)) return call.fail(JOQ_EILSEQ, 2), false;
  return twoBytes(call, c);
}

bool vudCharacter(Call& call, const Context& c, WORD cls) {
  joqstate& st = call.state();
  if (st.width != 2) {
    if (cls == 4) st.width = 2;
    if (cls == 4 || cls == 5) {
      call.consume(1);
      return true;
    }
    if (cls == 6) return substitute(call, c, false, 1);
    return single(call, c, call.peek());
  }
  if (cls == 4 || cls == 5) {
    if (cls == 5) st.width = 1;
    call.consume(1);
    return true;
  }
  if (cls == 6) return vudRecord(call, c);
  return vudPair(call, c);
}

// Writes u in the form at out, if it fits before end; the bytes written, or 0.
template <BYTE Form>
DWORD writeUnicode(WORD u, BYTE* out, const BYTE* end) {
  const auto room = end - out;
  if (Form == JOQ_UTF8) {
    if (u < 0x80) {
      if (room < 1) return 0;
      out[0] = static_cast<BYTE>(u);
      return 1;
    }
    if (u < 0x800) {
      if (room < 2) return 0;
      out[0] = static_cast<BYTE>(0xC0 | (u >> 6));
      out[1] = static_cast<BYTE>(0x80 | (u & 0x3F));
      return 2;
    }
    if (room < 3) return 0;
    out[0] = static_cast<BYTE>(0xE0 | (u >> 12));
    out[1] = static_cast<BYTE>(0x80 | ((u >> 6) & 0x3F));
    out[2] = static_cast<BYTE>(0x80 | (u & 0x3F));
    return 3;
  }
  if (room < 2) return 0;
  out[0] = static_cast<BYTE>(Form == JOQ_UCS2LE ? u : u >> 8);
  out[1] = static_cast<BYTE>(Form == JOQ_UCS2LE ? u >> 8 : u);
  return 2;
}

// The characters that the table alone converts, in one loop, up to the first
// that needs more (a user table, a substitution, an error, a three-byte EUC
// code, room that runs out): that one and the rest go the general way. With
// no user table this writes what the general path writes. Shift-JIS: single
// bytes of classes 1, 2 and 7 and double bytes of class 3; EUC: single bytes
// of classes 1 and 7, SS2 kana (class 2) and double bytes of class 3.
template <BYTE Form, bool Euc>
void convertDirect(Call& call, const BYTE* classes, const std::uint16_t* table) {
  DirectWalk w(call);
  const bool copies = Form == JOQ_UTF8 && asciiUnchanged(call.inputLeft(), [&](BYTE b) {
                        const WORD cls = classOf(classes, b);
                        return (cls == 1 || cls == 7 || (!Euc && cls == 2)) && table[b] == b;
                      });
  while (w.in < w.end) {
    if (copies) {
      const std::size_t n = copyAsciiRun(w.in, w.out, std::min(w.inputLeft(), w.room()));
      w.in += n;
      w.out += n;
      if (w.in == w.end) break;
    }
    const BYTE b = *w.in;
    const WORD cls = classOf(classes, b);
    unsigned code;
    DWORD length = 1;
    if (cls == 1 || cls == 7 || (!Euc && cls == 2)) {
      code = b;
    } else if (cls == 3 || (Euc && cls == 2)) {
      if (w.inputLeft() < 2) break;
      code = Euc && cls == 2 ? 0x8E00u | w.in[1] : (static_cast<unsigned>(b) << 8) | w.in[1];
      length = 2;
    } else {
      break;
    }
    const std::uint16_t u = table[code];
    if (u == kNoMapping) break;
    const DWORD written = writeUnicode<Form>(u, w.out, w.outEnd);
    if (written == 0) break;
    w.out += written;
    w.in += length;
  }
}

using DirectLoop = void (*)(Call&, const BYTE*, const std::uint16_t*);

// The direct loop of the code and target form; none for VUD, whose shift
// bytes change the mode.
DirectLoop directLoopFor(Code code, BYTE form) {
  const bool euc = code == Code::Ujis || code == Code::S90;
  if (code == Code::Vud) return nullptr;
  if (form == JOQ_UTF8) return euc ? convertDirect<JOQ_UTF8, true> : convertDirect<JOQ_UTF8, false>;
  if (form == JOQ_UCS2LE) return euc ? convertDirect<JOQ_UCS2LE, true> : convertDirect<JOQ_UCS2LE, false>;
  return euc ? convertDirect<JOQ_UCS2, true> : convertDirect<JOQ_UCS2, false>;
}

}  // namespace

const joqudent* scanSingle(const joqudtbl* table, int first, int last, BYTE b) {
  if (!table) return nullptr;
  for (int k = first; k <= last; ++k) {
    if (!(table->classbits & (1u << (k - 1)))) continue;
    const DWORD end = table->start[k] + table->count[k];
    for (DWORD n = std::max(table->start[k], table->index[k][b]); n < end && n < table->total; ++n) {
      if (table->entries[n].source[0] == b) return &table->entries[n];
    }
  }
  return nullptr;
}

LONG convertToUnicode(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft, Code code,
                      bool extended) {
  Call call(st, in, inleft, out, outleft);
  Context c{code, tableToUcs(code, st->fromcode == JOQ_VUDAUGKANA)};
  st->sbmap[0] = reinterpret_cast<const BYTE*>(c.table);
  st->sbmap[1] = reinterpret_cast<const BYTE*>(tableFromUcs(code, st->fromcode == JOQ_VUDAUGKANA));
  if (extended) {
    c.extended = true;
    c.ext = st->ext;
    c.user = chooseUserTable(*st);
  }
  // Without a user table, runs of table-mapped characters take the direct loop.
  const DirectLoop direct = c.user ? nullptr : directLoopFor(code, st->tocode);
  while (!call.atEnd()) {
    if (direct) {
      direct(call, st->clsmap[0], c.table);
      if (call.atEnd()) break;
    }
    const WORD cls = classOf(st->clsmap[0], call.peek());
    bool ok;
    switch (code) {
      case Code::Sjis:
      case Code::Ms:
        ok = shiftJisCharacter(call, c, cls);
        break;
      case Code::Ujis:
      case Code::S90:
        ok = eucCharacter(call, c, cls);
        break;
      default:
        ok = vudCharacter(call, c, cls);
        break;
    }
    if (!ok) return -1;
  }
  return call.finish();
}

}  // namespace j27
