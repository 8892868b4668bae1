// A single-byte code into JIS text: graphic and control bytes in Roman
// mode, kana bytes (their top bit cleared) in kana mode; the extended
// routines write user entries in the mode of their kind, a double-byte
// entry after the kanji designation.
#include "single_jis.h"

namespace j14 {

using namespace joqframe;

namespace {

struct Context {
  JisForm form;
  const joqext* ext = nullptr;
  const joqudtbl* table = nullptr;
};

bool roman(Call& call, const Context& c, BYTE b) {
  if (!jisToRoman(call, c.form, 1) || !putBytes(call, &b, 1, 1)) return false;
  call.consume(1);
  return true;
}

bool kana(Call& call, const Context& c, BYTE b) {
  const BYTE k = b & 0x7F;
  if (!jisToKana(call, c.form, 1) || !putBytes(call, &k, 1, 1)) return false;
  call.consume(1);
  return true;
}

bool kanji(Call& call, const BYTE* pair) {
  if (!jisToKanji(call, 1) || !putBytes(call, pair, 2, 1)) return false;
  call.consume(1);
  return true;
}

bool substitute(Call& call, const Context& c) {
  const bool asKana = c.ext && c.ext->sbmode == 3;
  return substituteByByte(call, c.ext, false, 1, [&](BYTE b) { return asKana ? kana(call, c, b) : roman(call, c, b); });
}

bool applyEntry(Call& call, const Context& c, const joqudent& e) {
  switch (entryAction(e)) {
    case EntryAction::SingleByte:
      return roman(call, c, e.target[0]);
    case EntryAction::Kana:
      return kana(call, c, e.target[0]);
    case EntryAction::DoubleByte:
      return kanji(call, e.target);
    case EntryAction::NoMapping:
      return call.fail(JOQ_ENOMAP, 1), false;
    case EntryAction::Delete:
      call.consume(1);
      return true;
    default:
      return call.fail(JOQ_EBADENT, 1), false;
  }
}

bool convertByte(Call& call, const Context& c, bool isKana) {
  const BYTE b = call.peek();
  if (const joqudent* e = findSingle(c.table, b)) return applyEntry(call, c, *e);
  const BYTE m = call.state().sbmap[0] ? call.state().sbmap[0][b] : b;
  if (m == 0xFF) return substitute(call, c);
  return isKana ? kana(call, c, m) : roman(call, c, m);
}

}  // namespace

LONG convertSingleByteToJis(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft, JisForm form,
                            bool extended) {
  Call call(st, in, inleft, out, outleft);
  Context c{form};
  if (extended) {
    c.ext = st->ext;
    c.table = chooseUserTable(*st);
  }
  while (!call.atEnd()) {
    // ESC and SO of ASCII and ESC of JIS8 (classes 3 to 6) go through the
    // byte map like any other byte; the JIS maps give them no form, so they
    // are substituted rather than let change the state of the JIS text.
    const WORD cls = classOf(st->clsmap[0], call.peek());
    if (cls == 0) return call.fail(JOQ_EILSEQ, 1);
    if (!convertByte(call, c, cls == 2)) return -1;
  }
  return call.finish();
}

}  // namespace j14
