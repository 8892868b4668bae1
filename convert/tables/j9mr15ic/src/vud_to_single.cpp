// VUD text into a single-byte code set: the single-byte characters through
// the EBCDIC map; the double bytes, which have no single-byte form, are
// substituted, except where the extension's user table or the narrow form
// (0x30 0xC0 ... 0x30 0xC1, through VUDDVTBL) gives their single byte. The
// target has no double bytes, so every substitute is one byte (the caller's
// single byte for substitution mode 5 as well) or nothing.
#include "joqvud.h"
#include "vud_single.h"

namespace j15 {

using namespace joqframe;

namespace {

struct Context {
  const joqext* ext = nullptr;  // the extended routine only
  const joqudtbl* userTable = nullptr;
};

// A user-table entry: only single-byte targets exist here. srcLen is 1 in
// single-byte mode, 2 for a double byte, and the offending length.
bool applyEntry(Call& call, const joqudent& e, DWORD srcLen) {
  switch (entryAction(e)) {
    case EntryAction::SingleByte:
    case EntryAction::Kana:
      return putPlain(call, e.target, 1, srcLen, srcLen);
    case EntryAction::NoMapping:
      return call.fail(JOQ_ENOMAP, srcLen), false;
    case EntryAction::Delete:
      call.consume(srcLen);
      return true;
    case EntryAction::DoubleByte:
    case EntryAction::ThreeBytes:
    case EntryAction::Invalid:
      break;
  }
  return call.fail(JOQ_EBADENT, srcLen), false;
}

bool convertSingle(Call& call, const Context& cx) {
  const BYTE b = call.peek();
  if (const joqudent* e = findSingle(cx.userTable, b)) return applyEntry(call, *e, 1);
  const BYTE m = call.state().sbmap[0][b];
  if (m == 0xFF) return substituteOutOfVud(call, cx.ext, false, 1);
  return putPlain(call, &m, 1, 1, 1);
}

bool convertDouble(Call& call, const Context& cx) {
  if (call.inputLeft() < 2) return call.fail(JOQ_EINVAL, call.inputLeft()), false;
  const BYTE l = call.peek(), t = call.peek(1);
  if (!vudValidDouble(l, t)) return call.fail(JOQ_EILSEQ, 2), false;
  if (cx.ext) {
    if (const joqudent* e = findDouble(cx.userTable, 4, l, t)) return applyEntry(call, *e, 2);
    if (call.state().vudmode == 1) {
      const int j = narrowByte(cx.ext, l, t);
      if (j >= 0) {
        const BYTE b = static_cast<BYTE>(j);
        return putPlain(call, &b, 1, 2, 2);
      }
    }
  }
  return substituteOutOfVud(call, cx.ext, false, 2);
}

bool singleMode(Call& call, const Context& cx, WORD cls) {
  switch (cls) {
    case 1:
    case 2:
    case 7:
      return convertSingle(call, cx);
    case 4:
      call.state().width = 2;
      call.consume(1);
      return true;
    case 5:
      call.consume(1);
      return true;
    case 6:
      return substituteOutOfVud(call, cx.ext, false, 1);
    default:  // the VUD maps hold no other class
      return call.fail(JOQ_EILSEQ, 1), false;
  }
}

bool doubleMode(Call& call, const Context& cx, WORD cls) {
  joqstate& st = call.state();
  switch (cls) {
    case 1:
    case 2:
    case 7:
      return convertDouble(call, cx);
    case 4:
      call.consume(1);
      return true;
    case 5:
      st.width = 1;
      if (cx.ext) st.vudmode = 0;
      call.consume(1);
      return true;
    case 6: {
      const DWORD n = vudControlLength(call);
      return n != 0 && controlOutOfVud(call, cx.ext, n, false, false);
    }
    default:
      return call.fail(JOQ_EILSEQ, 1), false;
  }
}

}  // namespace

LONG convertVudToSingle(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft, bool extended) {
  Call call(st, in, inleft, out, outleft);
  Context cx;
  if (extended) {
    cx.ext = st->ext;
    cx.userTable = chooseUserTable(*st);
  }
  while (!call.atEnd()) {
    const WORD cls = classOf(st->clsmap[0], call.peek());
    const bool ok = st->width == 2 ? doubleMode(call, cx, cls) : singleMode(call, cx, cls);
    if (!ok) return -1;
  }
  return call.finish();
}

}  // namespace j15
