// JIS text into Shift-JIS: single bytes and kana through the mode's byte
// map, kanji pairs by the JIS X 0208 arithmetic; the input mode carries
// over between calls.
#include "sjis_jis.h"

namespace j34 {

using namespace joqframe;

namespace {

// decodeJis hands each character to single() or pair(). Both try the user table first, then the
// mode's byte map or the kanji arithmetic. ext and table stay null for the basic routines.
struct SjisSink {
  JisForm form;
  bool extended = false;
  const joqext* ext = nullptr;
  const joqudtbl* table = nullptr;

  // The input is consumed only after the bytes are written, so a character that does not fit is
  // still there for the next call.
  bool emit(Call& call, const BYTE* bytes, DWORD n, DWORD len) {
    if (!putBytes(call, bytes, n, len)) return false;
    call.consume(len);
    return true;
  }

  bool apply(Call& call, const joqudent& e, DWORD len) {
    switch (entryAction(e)) {
      case EntryAction::SingleByte:
      case EntryAction::Kana:
        return emit(call, e.target, 1, len);
      case EntryAction::DoubleByte:
        return emit(call, e.target, 2, len);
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
    return substituteByByte(call, ext, false, 1, [&](BYTE b) { return emit(call, &b, 1, 1); });
  }

  bool single(Call& call, BYTE b, WORD, int map) {
    const joqstate& st = call.state();
    const joqudent* e = nullptr;
    if (form == JisForm::EightBit) {
      e = findIndexed(table, 0x07, 1, b);
    } else if (st.jisstate == 2) {
      e = findIndexed(table, 0x04, 3, b);
    } else {
      e = findIndexed(table, 0x03, 2, b);
    }
    if (e) return apply(call, *e, 1);
    const BYTE m = st.sbmap[map][b];
    // 0xFF marks a byte without mapping, so the map itself can never yield that value.
    if (m == 0xFF) return substitute(call);
    return emit(call, &m, 1, 1);
  }

  bool pair(Call& call) {
    if (call.inputLeft() < 2) return call.fail(JOQ_EINVAL, 1), false;
    const BYTE l = call.peek(), t = call.peek(1);
    if (!jisByte(l) || !jisByte(t)) return call.fail(JOQ_EILSEQ, 2), false;
    if (const joqudent* e = findDouble(table, 4, l, t)) return apply(call, *e, 2);
    int j1 = l, j2 = t;
    // Two JIS rows share one lead byte, so an even row is folded onto the odd row below it with
    // its cell moved up. 0x30 0x21 becomes 0x2F 0x7F, then 0x88 0x9E, and the step over trail 0x7F
    // makes it 0x88 0x9F.
    if ((j1 & 1) == 0) {
      j1 -= 1;
      j2 += 0x5E;
    }
    int s1 = (j1 >> 1) + 0x71;
    int s2 = j2 + 0x1F;
    // Leads jump from 0x9F to 0xE0: row 0x75 gives 0xAB here and 0xEB after the jump.
    if (s1 >= 0xA0) s1 += 0x40;
    if (s2 > 0x7E) s2 += 1;
    const BYTE bytes[2] = {static_cast<BYTE>(s1), static_cast<BYTE>(s2)};
    return emit(call, bytes, 2, 2);
  }
};

}  // namespace

LONG convertJisToSjis(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft, JisForm form,
                      bool extended) {
  Call call(st, in, inleft, out, outleft);
  SjisSink sink{form, extended};
  if (extended) {
    sink.ext = st->ext;
    sink.table = chooseUserTable(*st);
  }
  return decodeJis(call, form, sink);
}

}  // namespace j34
