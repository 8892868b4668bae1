// A single-byte code into VUD. Single bytes go out in single-byte mode; a
// double-byte entry in double-byte mode (shift-in byte before, 0x29 after).
// With the extension's double-byte mode 4 the graphic bytes are written as
// VUD double bytes inside the narrow run (0x30 0xC0 ... 0x30 0xC1).
#include "single_byte.h"

namespace j11 {

using namespace joqframe;

namespace {

constexpr int kSourceForms = 0;  // VUDDVTBL, by source byte
constexpr int kTargetForms = 1;  // EASCII2VUD / EKANA2VUD, by target byte

struct Context {
  const joqext* ext = nullptr;
  const joqudtbl* table = nullptr;
};

bool single(Call& call, BYTE b) {
  if (!putVudSingle(call, b, 1)) return false;
  call.consume(1);
  return true;
}

bool narrow(Call& call, WORD code) {
  if (!putVudNarrow(call, code, 1)) return false;
  call.consume(1);
  return true;
}

// Substitutes the byte at the input by the extension's mode; in the narrow
// form the substitute goes out through its double-byte form when it has one
// (the state's substitute byte when the caller gave none).
bool substitute(Call& call, const Context& c, bool inNarrowForm) {
  BYTE b = call.state().substbyte;
  switch (singleByteSubstitute(c.ext)) {
    case Substitute::Fail:
      return call.fail(JOQ_ENOMAP, 1), false;
    case Substitute::Drop:
      call.consume(1);
      call.countSubstitution();
      return true;
    case Substitute::CallerByte:
    case Substitute::CallerCode:
      if (c.ext->sbsubst) b = c.ext->sbsubst;
      break;
    case Substitute::Plain:
      break;
  }
  const WORD code = inNarrowForm ? vudCode(c.ext, kTargetForms, b) : 0;
  if (!(code ? narrow(call, code) : single(call, b))) return false;
  call.countSubstitution();
  return true;
}

bool mapped(Call& call, const Context& c) {
  BYTE m;
  if (!mapByte(call.state(), call.peek(), &m)) return substitute(call, c, false);
  return single(call, m);
}

bool applyEntry(Call& call, const Context& c, const joqudent& e, bool inNarrowForm) {
  switch (entryAction(e)) {
    case EntryAction::SingleByte:
    case EntryAction::Kana:
      if (inNarrowForm && e.kind != 1) {
        if (const WORD code = vudCode(c.ext, kTargetForms, e.target[0])) return narrow(call, code);
        return substitute(call, c, true);
      }
      return single(call, e.target[0]);
    case EntryAction::DoubleByte:
      if (!putVudDouble(call, codeBE(e.target, 0), 1)) return false;
      call.consume(1);
      return true;
    case EntryAction::NoMapping:
      return call.fail(JOQ_ENOMAP, 1), false;
    case EntryAction::Delete:
      call.consume(1);
      return true;
    default:
      return call.fail(JOQ_EBADENT, 1), false;
  }
}

bool convertByte(Call& call, const Context& c, WORD cls) {
  const BYTE b = call.peek();
  // ESC and SO of ASCII, ESC of JIS8 and the VUD shift bytes of the EBCDIC
  // codes carry no user entry: they are mapped like any other byte.
  if (cls >= 3 && cls <= 6) return mapped(call, c);
  const bool inNarrowForm = narrowForm(c.ext) && (cls == 1 || cls == 2);
  if (narrowForm(c.ext) && !inNarrowForm) return mapped(call, c);
  if (const joqudent* e = findSingle(c.table, b)) return applyEntry(call, c, *e, inNarrowForm);
  if (!inNarrowForm) return mapped(call, c);
  if (const WORD code = vudCode(c.ext, kSourceForms, b)) return narrow(call, code);
  return substitute(call, c, true);
}

}  // namespace

LONG convertSingleByteToVud(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  Call call(st, in, inleft, out, outleft);
  const Context c{st->ext, chooseUserTable(*st)};
  while (!call.atEnd()) {
    const WORD cls = classOf(st->clsmap[0], call.peek());
    if (cls == 0) return call.fail(JOQ_EILSEQ, 1);
    if (!convertByte(call, c, cls)) return -1;
  }
  return call.finish();
}

}  // namespace j11
