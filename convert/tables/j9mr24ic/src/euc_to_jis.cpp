// EUC text into JIS: single bytes in Roman mode, SS2 kana in kana mode (or
// as 8-bit bytes), 2-byte codes as JIS X 0208 pairs in kanji mode, and a
// substitute in Roman mode for SS3 codes, which JIS cannot carry.
#include "euc_jis.h"

namespace j24 {

using namespace joqframe;

namespace {

bool eucByte(BYTE b) { return b >= 0xA1 && b <= 0xFE; }

struct Context {
  JisForm form;
  const joqext* ext = nullptr;
  const joqudtbl* table = nullptr;
};

bool roman(Call& call, const Context& c, BYTE b, DWORD len) {
  return jisToRoman(call, c.form, len) && putBytes(call, &b, 1, len);
}
bool kana(Call& call, const Context& c, BYTE b, DWORD len) {
  return jisToKana(call, c.form, len) && putBytes(call, &b, 1, len);
}
bool kanji(Call& call, const BYTE* bytes, DWORD n, DWORD len) {
  return jisToKanji(call, len) && putBytes(call, bytes, n, len);
}

// Writes a user-table entry and consumes the character; false after call.fail.
bool applyEntry(Call& call, const Context& c, const joqudent& e, DWORD len) {
  bool ok = true;
  switch (entryAction(e)) {
    case EntryAction::SingleByte:
      ok = roman(call, c, e.target[0], len);
      break;
    case EntryAction::Kana:
      ok = kana(call, c, e.target[0], len);
      break;
    case EntryAction::DoubleByte:
      ok = kanji(call, e.target, 2, len);
      break;
    case EntryAction::NoMapping:
      return call.fail(JOQ_ENOMAP, len), false;
    case EntryAction::Delete:
      break;
    default:
      return call.fail(JOQ_EBADENT, len), false;
  }
  if (ok) call.consume(len);
  return ok;
}

// The substitute of an SS3 code: the basic routines go to Roman mode by
// ESC ( F from any other mode; the extended ones follow the caller's mode.
bool substituteThreeByte(Call& call, const Context& c) {
  joqstate& st = call.state();
  bool ok = true;
  if (!c.ext) {
    if (st.jisstate != 1) {
      const BYTE seq[3] = {0x1B, 0x28, c.form == JisForm::EightBit ? BYTE('J') : st.jisfinal};
      if (!putBytes(call, seq, 3, 3)) return false;
      st.jisstate = st.width = 1;
    }
    ok = putBytes(call, &st.substbyte, 1, 3);
  } else {
    BYTE seq[2];
    switch (doubleByteSubstitute(c.ext)) {
      case Substitute::Fail:
        return call.fail(JOQ_ENOMAP, 3), false;
      case Substitute::Drop:
        break;
      case Substitute::CallerByte:
        ok = c.ext->sbmode == 3 ? kana(call, c, c.ext->sbsubst, 3) : roman(call, c, c.ext->sbsubst, 3);
        break;
      case Substitute::CallerCode:
        ok = kanji(call, seq, callerSequence(c.ext, seq), 3);
        break;
      case Substitute::Plain:
        ok = roman(call, c, st.substbyte, 3);
        break;
    }
  }
  if (!ok) return false;
  call.countSubstitution();
  call.consume(3);
  return true;
}

bool convertSingle(Call& call, const Context& c) {
  const BYTE b = call.peek();
  if (const joqudent* e = findIndexed(c.table, 0x03, 1, b)) return applyEntry(call, c, *e, 1);
  if (!roman(call, c, call.state().sbmap[0][b], 1)) return false;
  call.consume(1);
  return true;
}

bool convertKana(Call& call, const Context& c) {
  joqstate& st = call.state();
  if (call.inputLeft() < 2) return call.fail(JOQ_EINVAL, call.inputLeft()), false;
  const BYTE k = call.peek(1);
  if (classOf(st.clsmap[1], k) != 2) return call.fail(JOQ_EILSEQ, 2), false;
  if (const joqudent* e = findIndexed(c.table, 0x04, 3, k, 1)) return applyEntry(call, c, *e, 2);
  const BYTE m = st.sbmap[0][k];
  const bool ok = c.form == JisForm::EightBit ? roman(call, c, m, 2) : kana(call, c, m & 0x7F, 2);
  if (ok) call.consume(2);
  return ok;
}

bool convertTwoByte(Call& call, const Context& c) {
  if (call.inputLeft() < 2) return call.fail(JOQ_EINVAL, call.inputLeft()), false;
  const BYTE l = call.peek(), t = call.peek(1);
  if (!eucByte(t)) return call.fail(JOQ_EILSEQ, 2), false;
  if (const joqudent* e = findDouble(c.table, 4, l, t)) return applyEntry(call, c, *e, 2);
  const BYTE pair[2] = {static_cast<BYTE>(l & 0x7F), static_cast<BYTE>(t & 0x7F)};
  if (!kanji(call, pair, 2, 2)) return false;
  call.consume(2);
  return true;
}

bool convertThreeByte(Call& call, const Context& c) {
  const joqstate& st = call.state();
  if (!st.settings || st.settings->euctype != 1) return call.fail(JOQ_EILSEQ, 1), false;
  if (call.inputLeft() < 3) return call.fail(JOQ_EINVAL, call.inputLeft()), false;
  const BYTE b2 = call.peek(1), b3 = call.peek(2);
  if (!eucByte(b2) || !eucByte(b3)) return call.fail(JOQ_EILSEQ, 3), false;
  if (const joqudent* e = findThreeByte(c.table, b2, b3)) return applyEntry(call, c, *e, 3);
  return substituteThreeByte(call, c);
}

// The characters that need no mode change, user table or substitute, in one
// loop up to the first that does or no longer fits: single bytes while the
// output is in Roman mode, 2-byte codes while it is in kanji mode; the rest
// goes the general way.
void convertDirect(Call& call) {
  const joqstate& st = call.state();
  DirectWalk w(call);
  if (st.jisstate == 1) {
    while (w.in < w.end && w.room() > 0) {
      const WORD cls = classOf(st.clsmap[0], *w.in);
      if (cls != 1 && cls != 7) break;
      *w.out++ = st.sbmap[0][*w.in++];
    }
  } else if (inKanji(st)) {
    while (w.inputLeft() >= 2 && w.room() >= 2 && classOf(st.clsmap[0], w.in[0]) == 3 && eucByte(w.in[1])) {
      *w.out++ = static_cast<BYTE>(w.in[0] & 0x7F);
      *w.out++ = static_cast<BYTE>(w.in[1] & 0x7F);
      w.in += 2;
    }
  }
}

}  // namespace

LONG convertEucToJis(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft, JisForm form,
                     bool extended) {
  Call call(st, in, inleft, out, outleft);
  Context c{form};
  if (extended) {
    c.ext = st->ext;
    c.table = chooseUserTable(*st);
  }
  while (!call.atEnd()) {
    if (!c.table) {  // without a user table, runs in the output's mode take the direct loop
      convertDirect(call);
      if (call.atEnd()) break;
    }
    bool ok = false;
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
    if (!ok) return -1;
  }
  return call.finish();
}

}  // namespace j24
