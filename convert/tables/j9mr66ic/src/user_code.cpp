// Conversion through the user-character table alone. The input switches
// between single-byte and double-byte characters by its shift bytes (or, in
// a text without them, by which table class holds the character); the
// output writes its shift bytes on every change of width when it has them.
// The input mode lives in the state's width, the output mode in its shift
// state, so both carry over between calls.
#include "user_code.h"

namespace j66 {

using namespace joqframe;

namespace {

constexpr LONG kSingle = 1;
constexpr LONG kDouble = 2;
constexpr BYTE kSs2 = 0x8E;
constexpr BYTE kSs3 = 0x8F;

struct Context {
  const joqudtbl* table = nullptr;
  const joqext* ext = nullptr;
  joqshift inShift{};
  joqshift outShift{};
  bool eucSource = false;
};

// One character of the input: its bytes and the entry the table holds.
struct Character {
  DWORD length = 0;
  const joqudent* entry = nullptr;
};

// A single-byte character; for an EUC source an SS2 kana pair is looked up
// in the kana class first, then the byte itself in classes 1 and 2.
Character singleByte(const Call& call, const Context& c) {
  const BYTE b = call.peek();
  if (c.eucSource && b == kSs2 && call.inputLeft() >= 2) {
    if (const joqudent* e = findIndexed(c.table, 0x04, 3, call.peek(1), 1)) return {2, e};
  }
  return {1, findIndexed(c.table, 0x03, 1, b, 0)};
}

// A double-byte character (three bytes for an EUC SS3 code); length 0 when
// the input ends inside it.
Character doubleByte(const Call& call, const Context& c) {
  const BYTE b = call.peek();
  if (c.eucSource && b == kSs3) {
    if (call.inputLeft() < 3) return {};
    return {3, findThreeByte(c.table, call.peek(1), call.peek(2))};
  }
  if (call.inputLeft() < 2) return {};
  return {2, findDouble(c.table, 4, b, call.peek(1))};
}

// Switches the output width, writing the shift byte when the output has
// them; false after call.fail when it does not fit.
bool outputWidth(Call& call, const Context& c, LONG width, DWORD len) {
  joqstate& st = call.state();
  if (st.jisstate == width) return true;
  if (c.outShift.flag == 1) {
    if (!call.ensureRoom(1, len)) return false;
    call.put(width == kDouble ? c.outShift.kanjiin : c.outShift.kanjiout);
  }
  st.jisstate = width;
  return true;
}

bool write(Call& call, const Context& c, LONG width, const BYTE* bytes, DWORD n, DWORD len) {
  if (!outputWidth(call, c, width, len)) return false;
  if (!call.ensureRoom(n, len)) return false;
  for (DWORD i = 0; i < n; ++i) call.put(bytes[i]);
  call.consume(len);
  return true;
}

DWORD leadingBytes(const BYTE* bytes, DWORD most) {
  DWORD n = 0;
  while (n < most && bytes[n] != 0) ++n;
  return n;
}

bool applyEntry(Call& call, const Context& c, const joqudent& e, DWORD len) {
  switch (e.kind) {
    case 1:
    case 2:
      return write(call, c, kSingle, e.target, 1, len);
    case 3:
      return write(call, c, kSingle, e.target, leadingBytes(e.target, 3), len);
    case 4:
      return write(call, c, kDouble, e.target, 2, len);
    case 5:
      return write(call, c, kDouble, e.target, 3, len);
    case 6:
      return call.fail(JOQ_ENOMAP, len), false;
    case 7:
      call.consume(len);
      return true;
    default:
      return call.fail(JOQ_EBADENT, len), false;
  }
}

// A character the table lacks, by the caller's substitution mode.
bool substitute(Call& call, const Context& c, bool isDouble, DWORD len) {
  const LONG mode = c.ext ? c.ext->substmode : 0;
  bool ok = true;
  if (mode == 2) {
    call.consume(len);
  } else if (mode == 3) {
    return call.fail(JOQ_EILSEQ, len), false;
  } else if (mode == 5 && isDouble) {
    BYTE seq[2];
    ok = write(call, c, kDouble, seq, callerSequence(c.ext, seq), len);
  } else {
    const BYTE b = c.ext ? c.ext->sbsubst : call.state().substbyte;
    ok = write(call, c, kSingle, &b, 1, len);
  }
  if (ok) call.countSubstitution();
  return ok;
}

bool convertCharacter(Call& call, const Context& c) {
  joqstate& st = call.state();
  const bool isDouble = st.width == kDouble;
  Character ch = isDouble ? doubleByte(call, c) : singleByte(call, c);
  if (!ch.entry && c.inShift.flag != 1) {
    // Without shift bytes the width is found by trying the other mode once
    // (also for a last byte that cannot start a double-byte character).
    const Character other = isDouble ? singleByte(call, c) : doubleByte(call, c);
    if (other.entry) {
      ch = other;
      st.width = isDouble ? kSingle : kDouble;
    }
  }
  if (ch.length == 0) return call.fail(JOQ_EINVAL, call.inputLeft()), false;
  if (ch.entry) return applyEntry(call, c, *ch.entry, ch.length);
  return substitute(call, c, isDouble, ch.length);
}

}  // namespace

LONG convertThroughUserTable(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  Call call(st, in, inleft, out, outleft);
  Context c;
  c.table = chooseUserTable(*st);
  if (!c.table) return call.fail(JOQ_ENOUDT, 0);
  c.ext = st->ext;
  if (st->settings) {
    c.inShift = st->settings->inshift;
    c.outShift = st->settings->outshift;
  }
  c.eucSource = st->fromcode == JOQ_UJIS;
  while (!call.atEnd()) {
    const BYTE b = call.peek();
    if (c.inShift.flag == 1 && (b == c.inShift.kanjiin || b == c.inShift.kanjiout)) {
      st->width = b == c.inShift.kanjiin ? kDouble : kSingle;
      call.consume(1);
      continue;
    }
    if (!convertCharacter(call, c)) return -1;
  }
  return call.finish();
}

}  // namespace j66
