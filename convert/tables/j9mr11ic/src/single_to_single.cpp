// A single-byte code into a single-byte code, Shift-JIS or 8-bit JIS: every
// byte of the source goes through the front end's byte map 0; the extended
// routines look the byte up in the user table first, and into Shift-JIS and
// 8-bit JIS a double-byte entry writes its two bytes (in 8-bit JIS after the
// kanji designation, single bytes after ESC ( J).
#include "joqjis.h"
#include "single_byte.h"

namespace j11 {

using namespace joqframe;

namespace {

struct Context {
  Target target;
  const joqext* ext = nullptr;
  const joqudtbl* table = nullptr;
  bool extended = false;
};

bool writeSingle(Call& call, const Context& c, BYTE b) {
  if (c.target == Target::Jis8 && !jisToRoman(call, JisForm::EightBit, 1)) return false;
  if (!putBytes(call, &b, 1, 1)) return false;
  call.consume(1);
  return true;
}

bool writeDouble(Call& call, const Context& c, const BYTE* pair) {
  if (c.target == Target::Jis8 && !jisToKanji(call, 1)) return false;
  if (!putBytes(call, pair, 2, 1)) return false;
  call.consume(1);
  return true;
}

// A byte the map has no value for: the target is single-byte wherever a
// substitute is written, so every writing mode writes one byte.
bool substitute(Call& call, const Context& c) {
  const Substitute how = c.extended ? singleByteSubstitute(c.ext) : Substitute::Plain;
  bool ok = true;
  switch (how) {
    case Substitute::Fail:
      return call.fail(JOQ_ENOMAP, 1), false;
    case Substitute::Drop:
      call.consume(1);
      break;
    case Substitute::CallerByte:
    case Substitute::CallerCode:
      ok = writeSingle(call, c, c.ext->sbsubst);
      break;
    case Substitute::Plain:
      ok = writeSingle(call, c, call.state().substbyte);
      break;
  }
  if (ok) call.countSubstitution();
  return ok;
}

bool applyEntry(Call& call, const Context& c, const joqudent& e) {
  switch (entryAction(e)) {
    case EntryAction::SingleByte:
    case EntryAction::Kana:
      return writeSingle(call, c, e.target[0]);
    case EntryAction::DoubleByte:
      if (c.target == Target::SingleByte) return call.fail(JOQ_EBADENT, 1), false;
      return writeDouble(call, c, e.target);
    case EntryAction::NoMapping:
      return call.fail(JOQ_ENOMAP, 1), false;
    case EntryAction::Delete:
      call.consume(1);
      return true;
    default:
      return call.fail(JOQ_EBADENT, 1), false;
  }
}

bool convertByte(Call& call, const Context& c) {
  const BYTE b = call.peek();
  if (const joqudent* e = findSingle(c.table, b)) return applyEntry(call, c, *e);
  BYTE mapped;
  if (!mapByte(call.state(), b, &mapped)) return substitute(call, c);
  return writeSingle(call, c, mapped);
}

}  // namespace

LONG convertSingleByte(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft, Target target,
                       bool extended) {
  Call call(st, in, inleft, out, outleft);
  Context c{target};
  if (extended) {
    c.extended = true;
    c.ext = st->ext;
    c.table = chooseUserTable(*st);
  }
  while (!call.atEnd()) {
    if (classOf(st->clsmap[0], call.peek()) == 0) return call.fail(JOQ_EILSEQ, 1);
    if (!convertByte(call, c)) return -1;
  }
  return call.finish();
}

}  // namespace j11
