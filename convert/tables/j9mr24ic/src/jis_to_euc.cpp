// JIS text into EUC: single bytes as they map, kana behind SS2, kanji
// pairs with the high bit set; the input mode carries over between calls.
#include "euc_jis.h"

namespace j24 {

using namespace joqframe;

namespace {

// Handed to decodeJis to write the EUC side. Both pointers stay null in the basic routines, so
// user entries and the caller's substitution settings apply only to the extended ones.
struct EucSink {
  JisForm form;
  const joqext* ext = nullptr;
  const joqudtbl* table = nullptr;

  // Consumes the input only after the bytes are written, so a character that does not fit stays
  // unread for the next call.
  bool emit(Call& call, const BYTE* bytes, DWORD n, DWORD len) {
    if (!putBytes(call, bytes, n, len)) return false;
    call.consume(len);
    return true;
  }

  // A kana entry writes two bytes, so its target must already hold the SS2 prefix.
  bool apply(Call& call, const joqudent& e, DWORD len) {
    switch (entryAction(e)) {
      case EntryAction::SingleByte:
        return emit(call, e.target, 1, len);
      case EntryAction::Kana:
      case EntryAction::DoubleByte:
        return emit(call, e.target, 2, len);
      case EntryAction::ThreeBytes:
        return emit(call, e.target, 3, len);
      case EntryAction::NoMapping:
        return call.fail(JOQ_ENOMAP, len), false;
      case EntryAction::Delete:
        call.consume(len);
        return true;
      default:
        return call.fail(JOQ_EBADENT, len), false;
    }
  }

  bool substitute(Call& call) {
    return substituteByByte(call, ext, false, 1, [&](BYTE b) {
      BYTE seq[2];
      DWORD n = 0;
      // In mode 3 the substitute is a kana byte, which EUC needs behind SS2.
      if (ext && ext->sbmode == 3) seq[n++] = 0x8E;
      seq[n++] = b;
      return emit(call, seq, n, 1);
    });
  }

  // User entries come before the byte map, so an entry can supply a byte that the map marks 0xFF,
  // its sign for no mapping. The map argument picks the sbmap row.
  bool single(Call& call, BYTE b, WORD cls, int map) {
    joqstate& st = call.state();
    if (cls == 2) {
      const joqudent* e = form == JisForm::EightBit ? findIndexed(table, 0x04, 1, b) : findIndexed(table, 0x04, 3, b);
      if (e) return apply(call, *e, 1);
      const BYTE bytes[2] = {0x8E, st.sbmap[map][b]};
      return emit(call, bytes, 2, 1);
    }
    if (const joqudent* e = findIndexed(table, 0x03, 1, b)) return apply(call, *e, 1);
    const BYTE m = st.sbmap[map][b];
    if (m == 0xFF) return substitute(call);
    return emit(call, &m, 1, 1);
  }

  // The user table is searched with the 7-bit codes, before the high bits are set. Without an
  // entry, 30 21 becomes B0 A1.
  bool pair(Call& call) {
    if (call.inputLeft() < 2) return call.fail(JOQ_EINVAL, 1), false;
    const BYTE l = call.peek(), t = call.peek(1);
    if (!jisByte(l) || !jisByte(t)) return call.fail(JOQ_EILSEQ, 2), false;
    if (const joqudent* e = findDouble(table, 4, l, t)) return apply(call, *e, 2);
    const BYTE bytes[2] = {static_cast<BYTE>(l | 0x80), static_cast<BYTE>(t | 0x80)};
    return emit(call, bytes, 2, 2);
  }
};

}  // namespace

LONG convertJisToEuc(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft, JisForm form,
                     bool extended) {
  Call call(st, in, inleft, out, outleft);
  EucSink sink{form};
  if (extended) {
    sink.ext = st->ext;
    sink.table = chooseUserTable(*st);
  }
  return decodeJis(call, form, sink);
}

}  // namespace j24
