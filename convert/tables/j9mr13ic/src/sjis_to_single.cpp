// Shift-JIS into a single-byte code: single bytes through the front end's
// byte map 0, every double-byte character replaced by one substitute byte
// (a single-byte code has no form for it) unless a user-defined entry
// gives one.
#include "sjis_single.h"

namespace j13 {

using namespace joqframe;

namespace {

struct Context {
  bool extended = false;
  const joqext* ext = nullptr;
  const joqudtbl* user = nullptr;
};

bool putByte(Call& call, BYTE b, DWORD len) {
  if (!call.room(1)) return call.fail(JOQ_E2BIG, len), false;
  call.put(b);
  call.consume(len);
  return true;
}

// A character without a form in the target: the target is single-byte, so
// every writing mode writes one substitute byte.
bool substitute(Call& call, const Context& c, bool doubleByte, DWORD len) {
  const Substitute how = !c.extended  ? Substitute::Plain
                         : doubleByte ? doubleByteSubstitute(c.ext)
                                      : singleByteSubstitute(c.ext);
  bool ok = true;
  switch (how) {
    case Substitute::Fail:
      return call.fail(JOQ_ENOMAP, len), false;
    case Substitute::Drop:
      call.consume(len);
      break;
    case Substitute::CallerByte:
    case Substitute::CallerCode:
      ok = putByte(call, c.ext->sbsubst, len);
      break;
    case Substitute::Plain:
      ok = putByte(call, call.state().substbyte, len);
      break;
  }
  if (ok) call.countSubstitution();
  return ok;
}

bool applyEntry(Call& call, const joqudent& e, DWORD len) {
  switch (entryAction(e)) {
    case EntryAction::SingleByte:
    case EntryAction::Kana:
      return putByte(call, e.target[0], len);
    case EntryAction::NoMapping:
      return call.fail(JOQ_ENOMAP, len), false;
    case EntryAction::Delete:
      call.consume(len);
      return true;
    default:
      return call.fail(JOQ_EBADENT, len), false;
  }
}

bool single(Call& call, const Context& c) {
  const BYTE b = call.peek();
  if (const joqudent* e = findSingle(c.user, b)) return applyEntry(call, *e, 1);
  const BYTE m = call.state().sbmap[0][b];
  if (m == 0xFF) return substitute(call, c, false, 1);
  return putByte(call, m, 1);
}

bool doubleByte(Call& call, const Context& c) {
  if (call.inputLeft() < 2) return call.fail(JOQ_EINVAL, call.inputLeft()), false;
  const BYTE l = call.peek(), t = call.peek(1);
  if (t < 0x40 || t > 0xFC || t == 0x7F) return call.fail(JOQ_EILSEQ, 2), false;
  if (const joqudent* e = findDouble(c.user, 4, l, t)) return applyEntry(call, *e, 2);
  return substitute(call, c, true, 2);
}

}  // namespace

LONG convertSjisToSingleByte(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft, bool extended) {
  Call call(st, in, inleft, out, outleft);
  Context c;
  if (extended) {
    c.extended = true;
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
