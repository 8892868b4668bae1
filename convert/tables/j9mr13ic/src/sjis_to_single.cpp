// Shift-JIS into a single-byte code: single bytes through the front end's
// byte map 0, every double-byte character replaced by one substitute byte
// (a single-byte code has no form for it) unless a user-defined entry
// gives one.
#include "sjis_single.h"

namespace j13 {

using namespace joqframe;

namespace {

struct Context {
  const joqext* ext = nullptr;
  const joqudtbl* user = nullptr;
};

bool single(Call& call, const Context& c) {
  const BYTE b = call.peek();
  if (const joqudent* e = findSingle(c.user, b)) return entryIntoSingle(call, *e, 1);
  const BYTE m = call.state().sbmap[0][b];
  if (m == 0xFF) return substituteIntoSingle(call, c.ext, false, 1);
  return putSingle(call, m, 1);
}

bool doubleByte(Call& call, const Context& c) {
  if (call.inputLeft() < 2) return call.fail(JOQ_EINVAL, call.inputLeft()), false;
  const BYTE l = call.peek(), t = call.peek(1);
  if (t < 0x40 || t > 0xFC || t == 0x7F) return call.fail(JOQ_EILSEQ, 2), false;
  if (const joqudent* e = findDouble(c.user, 4, l, t)) return entryIntoSingle(call, *e, 2);
  return substituteIntoSingle(call, c.ext, true, 2);
}

}  // namespace

LONG convertSjisToSingleByte(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft, bool extended) {
  Call call(st, in, inleft, out, outleft);
  Context c;
  if (extended) {
    c.ext = st->ext;
    c.user = chooseUserTable(*st);
  }
  while (!call.atEnd()) {
    const WORD cls = classOf(st->clsmap[0], call.peek());
    bool ok;
    if (cls == 1 || cls == 2 || cls == 7) {
      ok = single(call, c);
    } else if (cls == 3) {
      ok = doubleByte(call, c);
    } else {
      return call.fail(JOQ_EILSEQ, 1);
    }
    if (!ok) return -1;
  }
  return call.finish();
}

}  // namespace j13
