// UCS-2 (big or little endian, or UTF-8 by the source code) into the
// Japanese codes: a byte-order mark is dropped, codes go through the
// library's tables (EUC three-byte codes through the three-byte table), VUD
// output keeps its width across calls and shifts only when it changes.
#include "unicode.h"
#include "unicode_tables.h"

namespace j27 {

using namespace joqframe;

namespace {

constexpr WORD kSjisSubstitute = 0x8151;
constexpr WORD kEucSubstitute = 0xA1B2;
constexpr BYTE kSs2 = 0x8E;
constexpr BYTE kSs3 = 0x8F;

bool isEuc(Code code) { return code == Code::Ujis || code == Code::S90; }

// Reads one code in the source form; false after call.fail.
bool readCode(Call& call, WORD* u, DWORD* len) {
  const DWORD left = call.inputLeft();
  const BYTE form = call.state().fromcode;
  if (form != JOQ_UTF8) {
    if (left < 2) return call.fail(JOQ_EINVAL, left), false;
    const BYTE a = call.peek(), b = call.peek(1);
    *u = form == JOQ_UCS2LE ? static_cast<WORD>((b << 8) | a) : static_cast<WORD>((a << 8) | b);
    *len = 2;
    return true;
  }
  const BYTE b0 = call.peek();
  DWORD n;
  if (b0 < 0x80) {
    n = 1;
  } else if ((b0 & 0xE0) == 0xC0) {
    n = 2;
  } else if ((b0 & 0xF0) == 0xE0) {
    n = 3;
  } else {
    return call.fail(JOQ_EILSEQ, 1), false;
  }
  if (left < n) return call.fail(JOQ_EINVAL, left), false;
  unsigned v = n == 1 ? b0 : n == 2 ? (b0 & 0x1F) : (b0 & 0x0F);
  for (DWORD i = 1; i < n; ++i) {
    const BYTE t = call.peek(i);
    if ((t & 0xC0) != 0x80) return call.fail(JOQ_EILSEQ, 1), false;
    v = (v << 6) | (t & 0x3F);
  }
  if ((n == 2 && v < 0x80) || (n == 3 && v < 0x800)) return call.fail(JOQ_EILSEQ, 1), false;
  *u = static_cast<WORD>(v);
  *len = n;
  return true;
}

// Writes the target bytes of a code; a value below 0x100 is one byte.
bool putBytes(Call& call, const BYTE* b, DWORD n, DWORD len) {
  if (!call.ensureRoom(n, len)) return false;
  for (DWORD i = 0; i < n; ++i) call.put(b[i]);
  return true;
}

bool putSingle(Call& call, const Context& c, BYTE b, DWORD len) {
  if (c.code == Code::Vud) return putVudSingle(call, b, len);
  return putBytes(call, &b, 1, len);
}

bool putDouble(Call& call, const Context& c, WORD code, DWORD len) {
  if (c.code == Code::Vud) return putVudDouble(call, code, len);
  const BYTE b[2] = {static_cast<BYTE>(code >> 8), static_cast<BYTE>(code)};
  return putBytes(call, b, 2, len);
}

bool putValue(Call& call, const Context& c, WORD v, DWORD len) {
  return v < 0x100 ? putSingle(call, c, static_cast<BYTE>(v), len) : putDouble(call, c, v, len);
}

// A kana substitute or entry: with its SS2 in EUC.
bool putKana(Call& call, const Context& c, BYTE b, DWORD len) {
  if (isEuc(c.code)) return putDouble(call, c, static_cast<WORD>((kSs2 << 8) | b), len);
  return putSingle(call, c, b, len);
}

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
      break;
    case Substitute::CallerByte:
      ok = c.ext->sbmode == 3 ? putKana(call, c, c.ext->sbsubst, len) : putSingle(call, c, c.ext->sbsubst, len);
      break;
    case Substitute::CallerCode: {
      const DWORD n = callerSequence(c.ext, seq);
      if (n == 2) ok = putDouble(call, c, static_cast<WORD>((seq[0] << 8) | seq[1]), len);
      if (n == 1) ok = putSingle(call, c, seq[0], len);
      break;
    }
    case Substitute::Plain:
      if (!doubleByte) {
        ok = putSingle(call, c, call.state().substbyte, len);
      } else {
        ok = putDouble(call, c, c.code == Code::Sjis || c.code == Code::Ms ? kSjisSubstitute : kEucSubstitute, len);
      }
      break;
  }
  if (!ok) return false;
  call.countSubstitution();
  call.consume(len);
  return true;
}

bool applyEntry(Call& call, const Context& c, const joqudent& e, DWORD len) {
  bool ok = true;
  switch (entryAction(e)) {
    case EntryAction::SingleByte:
      ok = putSingle(call, c, e.target[0], len);
      break;
    case EntryAction::Kana:
      ok = putKana(call, c, e.target[0], len);
      break;
    case EntryAction::DoubleByte:
      ok = putDouble(call, c, static_cast<WORD>((e.target[0] << 8) | e.target[1]), len);
      break;
    case EntryAction::ThreeBytes:
      if (c.code != Code::Ujis) return call.fail(JOQ_EBADENT, len), false;
      ok = putBytes(call, e.target, 3, len);
      break;
    case EntryAction::NoMapping:
      return call.fail(JOQ_ENOMAP, len), false;
    case EntryAction::Delete:
      break;
    default:
      return call.fail(JOQ_EBADENT, len), false;
  }
  if (ok) call.consume(len);
  return ok;
}

// An entry keyed by both bytes in any of classes 1 to 4, scanned.
const joqudent* scanBoth(const joqudtbl* t, BYTE hi, BYTE lo) {
  if (!t) return nullptr;
  for (int k = 1; k <= 4; ++k) {
    if (!(t->classbits & (1u << (k - 1)))) continue;
    const DWORD end = t->start[k] + t->count[k];
    for (DWORD n = t->start[k]; n < end && n < t->total; ++n) {
      if (t->entries[n].source[0] == hi && t->entries[n].source[1] == lo) return &t->entries[n];
    }
  }
  return nullptr;
}

// The user-defined entry of a code, by its range; *refuse is set when the
// high byte's class is 0 and no class holds it.
const joqudent* findEntry(const Context& c, WORD u, WORD cls, bool* refuse) {
  const BYTE hi = static_cast<BYTE>(u >> 8), lo = static_cast<BYTE>(u);
  if (cls == 0) {
    for (int k = 1; k <= 4; ++k) {
      if (const joqudent* e = findDouble(c.user, k, hi, lo)) return e;
    }
    *refuse = true;
    return nullptr;
  }
  if (!c.user) return nullptr;
  if (hi == 0) return scanSingle(c.user, 1, 1, lo);
  if (hi == 0xFF) return scanBoth(c.user, hi, lo);
  return findDouble(c.user, 4, hi, lo);
}

bool threeByteCode(Call& call, const Context& c, WORD u, DWORD len) {
  const std::uint16_t v = kUcsToUjis3[u];
  if (v == kNoMapping) return substitute(call, c, true, len);
  const BYTE b[3] = {kSs3, static_cast<BYTE>(v >> 8), static_cast<BYTE>(v)};
  if (!putBytes(call, b, 3, len)) return false;
  call.consume(len);
  return true;
}

bool character(Call& call, const Context& c) {
  WORD u;
  DWORD len;
  if (!readCode(call, &u, &len)) return false;
  if (u == 0xFEFF) {
    call.consume(len);
    return true;
  }
  const WORD cls = classOf(call.state().clsmap[0], static_cast<BYTE>(u >> 8));
  if (c.user || cls == 0) {
    bool refuse = false;
    const joqudent* e = c.user ? findEntry(c, u, cls, &refuse) : nullptr;
    if (e) return applyEntry(call, c, *e, len);
    if (cls == 0) return call.fail(JOQ_EILSEQ, len), false;
  }
  const std::uint16_t v = c.table[u];
  if (v == kThreeByteCode && c.code == Code::Ujis) return threeByteCode(call, c, u, len);
  if (v == kNoMapping || v == kThreeByteCode) return substitute(call, c, cls != 7, len);
  if (!putValue(call, c, v, len)) return false;
  call.consume(len);
  return true;
}

// Reads one code of the form at p, if whole and valid before end; its
// length, or 0 for the general path to judge.
template <BYTE Form>
DWORD readDirect(const BYTE* p, const BYTE* end, WORD* u) {
  const auto left = end - p;
  if (Form != JOQ_UTF8) {
    if (left < 2) return 0;
    *u = Form == JOQ_UCS2LE ? static_cast<WORD>((p[1] << 8) | p[0]) : static_cast<WORD>((p[0] << 8) | p[1]);
    return 2;
  }
  const BYTE b0 = p[0];
  if (b0 < 0x80) {
    *u = b0;
    return 1;
  }
  if ((b0 & 0xE0) == 0xC0) {
    if (left < 2 || (p[1] & 0xC0) != 0x80) return 0;
    const unsigned v = ((b0 & 0x1Fu) << 6) | (p[1] & 0x3Fu);
    if (v < 0x80) return 0;
    *u = static_cast<WORD>(v);
    return 2;
  }
  if ((b0 & 0xF0) == 0xE0) {
    if (left < 3 || (p[1] & 0xC0) != 0x80 || (p[2] & 0xC0) != 0x80) return 0;
    const unsigned v = ((b0 & 0x0Fu) << 12) | ((p[1] & 0x3Fu) << 6) | (p[2] & 0x3Fu);
    if (v < 0x800) return 0;
    *u = static_cast<WORD>(v);
    return 3;
  }
  return 0;
}

// The codes that the table alone converts, in one loop, up to the first that
// needs more (a class-0 high byte, a three-byte EUC code, a substitution, an
// error, room that runs out): that one and the rest go the general way.
// Byte-order marks are dropped as the general path drops them. Only for
// targets other than VUD and without a user table, where this writes what
// the general path writes.
template <BYTE Form>
void convertDirect(Call& call, const BYTE* classes, const std::uint16_t* table) {
  DirectWalk w(call);
  while (w.in < w.end) {
    WORD u;
    const DWORD length = readDirect<Form>(w.in, w.end, &u);
    if (length == 0) break;
    if (u != 0xFEFF) {
      if (classOf(classes, static_cast<BYTE>(u >> 8)) == 0) break;
      const std::uint16_t v = table[u];
      if (v == kNoMapping || v == kThreeByteCode) break;
      if (v < 0x100) {
        if (w.room() < 1) break;
        *w.out++ = static_cast<BYTE>(v);
      } else {
        if (w.room() < 2) break;
        *w.out++ = static_cast<BYTE>(v >> 8);
        *w.out++ = static_cast<BYTE>(v);
      }
    }
    w.in += length;
  }
}

using DirectLoop = void (*)(Call&, const BYTE*, const std::uint16_t*);

DirectLoop directLoopFor(BYTE form) {
  if (form == JOQ_UTF8) return convertDirect<JOQ_UTF8>;
  if (form == JOQ_UCS2LE) return convertDirect<JOQ_UCS2LE>;
  return convertDirect<JOQ_UCS2>;
}

}  // namespace

LONG convertFromUnicode(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft, Code code,
                        bool extended) {
  Call call(st, in, inleft, out, outleft);
  Context c{code, tableFromUcs(code, st->tocode == JOQ_VUDAUGKANA)};
  st->sbmap[0] = reinterpret_cast<const BYTE*>(tableToUcs(code, st->tocode == JOQ_VUDAUGKANA));
  st->sbmap[1] = reinterpret_cast<const BYTE*>(c.table);
  if (extended) {
    c.extended = true;
    c.ext = st->ext;
    c.user = chooseUserTable(*st);
  }
  // Without a user table, runs of table-mapped codes take the direct loop.
  const DirectLoop direct = c.user || code == Code::Vud ? nullptr : directLoopFor(st->fromcode);
  while (!call.atEnd()) {
    if (direct) {
      direct(call, st->clsmap[0], c.table);
      if (call.atEnd()) break;
    }
    if (!character(call, c)) return -1;
  }
  return call.finish();
}

}  // namespace j27
