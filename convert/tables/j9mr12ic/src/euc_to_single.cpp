// EUC into a single-byte code: single bytes and SS2 kana through byte map
// 0; two-byte and (EUC type U90) three-byte codes, which a single-byte code
// cannot hold, become one substitute byte unless a user entry gives one.
#include "single_euc.h"

namespace j12 {

using namespace joqframe;

namespace {

struct Context {
  // Both pointers stay null in the basic routine, so the lookups and substitutions below then run
  // without user settings.
  const joqext* ext = nullptr;
  const joqudtbl* table = nullptr;
};

// len counts the input bytes the character occupies, 1 for a plain byte and 2 for SS2 kana; the
// output is one byte either way. Without map 0 the byte passes unchanged, and 0xFF means the
// target has no form for it.
bool mapped(Call& call, const Context& c, BYTE b, DWORD len) {
  const BYTE m = call.state().sbmap[0] ? call.state().sbmap[0][b] : b;
  if (m == 0xFF) return substituteIntoSingle(call, c.ext, false, len);
  return putSingle(call, m, len);
}

bool convertSingle(Call& call, const Context& c) {
  const BYTE b = call.peek();
  if (const joqudent* e = findIndexed(c.table, 0x03, 1, b)) return entryIntoSingle(call, *e, 1);
  return mapped(call, c, b, 1);
}

// SS2 only selects the kana set: for 8E B1 the byte B1 alone is checked against class map 1 and
// then mapped.
bool convertKana(Call& call, const Context& c) {
  if (call.inputLeft() < 2) return call.fail(JOQ_EINVAL, call.inputLeft()), false;
  const BYTE k = call.peek(1);
  if (classOf(call.state().clsmap[1], k) != 2) return call.fail(JOQ_EILSEQ, 2), false;
  if (const joqudent* e = findIndexed(c.table, 0x04, 3, k, 1)) return entryIntoSingle(call, *e, 2);
  return mapped(call, c, k, 2);
}

bool convertTwoByte(Call& call, const Context& c) {
  if (call.inputLeft() < 2) return call.fail(JOQ_EINVAL, call.inputLeft()), false;
  if (const joqudent* e = findDouble(c.table, 4, call.peek(), call.peek(1))) return entryIntoSingle(call, *e, 2);
  return substituteIntoSingle(call, c.ext, true, 2);
}

bool convertThreeByte(Call& call, const Context& c) {
  const joqstate& st = call.state();
  // The type is tested before the length, so outside type 1 even a cut sequence is invalid with
  // length 1, while in type 1 a cut 8F A1 reports incomplete input with length 2.
  if (!st.settings || st.settings->euctype != 1) return call.fail(JOQ_EILSEQ, 1), false;
  if (call.inputLeft() < 3) return call.fail(JOQ_EINVAL, call.inputLeft()), false;
  if (const joqudent* e = findThreeByte(c.table, call.peek(1), call.peek(2))) return entryIntoSingle(call, *e, 3);
  return substituteIntoSingle(call, c.ext, true, 3);
}

}  // namespace

LONG convertEucToSingleByte(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft, bool extended) {
  Call call(st, in, inleft, out, outleft);
  Context c;
  if (extended) {
    c.ext = st->ext;
    c.table = chooseUserTable(*st);
  }
  while (!call.atEnd()) {
    bool ok;
    switch (classOf(st->clsmap[0], call.peek())) {
      case 1:
      case 7:
        ok = convertSingle(call, c);
        break;
      case 2:
        ok = convertKana(call, c);
        break;
      case 3:
        ok = convertTwoByte(call, c);
        break;
      case 4:
        ok = convertThreeByte(call, c);
        break;
      default:
        return call.fail(JOQ_EILSEQ, 1);
    }
    // Characters already converted stay consumed, so the caller finds the input stopped at the
    // failing one.
    if (!ok) return -1;
  }
  return call.finish();
}

}  // namespace j12
