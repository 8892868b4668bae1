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

// The VUD reader's sink: a target without double bytes, whose control
// sequences are substituted by the caller's single byte.
struct Reader {
  const Context& cx;
  bool single(Call& call, WORD) { return convertSingle(call, cx); }
  bool pair(Call& call) { return convertDouble(call, cx); }
  bool singleControl(Call& call) { return substituteOutOfVud(call, cx.ext, false, 1); }
  bool control(Call& call) {
    const DWORD n = vudControlLength(call);
    return n != 0 && controlOutOfVud(call, cx.ext, n, false, false);
  }
};

}  // namespace

LONG convertVudToSingle(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft, bool extended) {
  Call call(st, in, inleft, out, outleft);
  Context cx;
  if (extended) {
    cx.ext = st->ext;
    cx.userTable = chooseUserTable(*st);
  }
  Reader reader{cx};
  return decodeVud(call, cx.ext, reader);
}

}  // namespace j15
