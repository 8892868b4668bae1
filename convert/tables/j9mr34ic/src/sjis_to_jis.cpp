// Shift-JIS text into JIS: single bytes in Roman mode, kana in kana mode
// (or as 8-bit bytes), 2-byte codes as JIS X 0208 pairs in kanji mode; the
// user-defined area 0xF040-0xFCFC has no JIS form and is substituted.
#include "sjis_jis.h"

namespace j34 {

using namespace joqframe;

namespace {

// What stays fixed during one call. A null ext and table mean a basic routine, and the helpers
// below take it by const reference.
struct Context {
  JisForm form;
  bool extended = false;
  const joqext* ext = nullptr;
  const joqudtbl* table = nullptr;
};

// The mode change goes out before the character and stays written if the character then does not
// fit. The mode kept in the state prevents a second escape on the next call. None of these three
// helpers consumes input; their callers do so after success.
bool roman(Call& call, const Context& c, BYTE b, DWORD len) {
  return jisToRoman(call, c.form, len) && putBytes(call, &b, 1, len);
}
bool kana(Call& call, const Context& c, BYTE b, DWORD len) {
  return jisToKana(call, c.form, len) && putBytes(call, &b, 1, len);
}
bool kanji(Call& call, const BYTE* bytes, DWORD n, DWORD len) {
  return jisToKanji(call, len) && putBytes(call, bytes, n, len);
}

// Shift-JIS (lead, trail) to its JIS X 0208 pair, on 8-bit values.
void jisPair(BYTE lead, BYTE trail, BYTE out[2]) {
  int s1 = lead, s2 = trail;
  if (s1 >= 0xE0) s1 -= 0x40;
  if (s2 >= 0x80) s2 -= 1;
  int j1 = (2 * s1 + 0x1E) & 0xFF, j2 = (s2 - 0x1F) & 0xFF;
  if (j2 >= 0x7F) {
    j1 = (j1 + 1) & 0xFF;
    j2 -= 0x5E;
  }
  out[0] = static_cast<BYTE>(j1 + 1);
  out[1] = static_cast<BYTE>(j2);
}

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

// A character without mapping, of len bytes.
bool substitute(Call& call, const Context& c, bool doubleByte, DWORD len) {
  joqstate& st = call.state();
  bool ok = true;
  BYTE seq[2];
  // Only an extended call can get past Plain, so the cases below may read c.ext.
  const Substitute how = !c.extended  ? Substitute::Plain
                         : doubleByte ? doubleByteSubstitute(c.ext)
                                      : singleByteSubstitute(c.ext);
  switch (how) {
    case Substitute::Fail:
      return call.fail(JOQ_ENOMAP, len), false;
    case Substitute::Drop:
      break;
    case Substitute::CallerByte:
      ok = c.ext->sbmode == 3 ? kana(call, c, c.ext->sbsubst, len) : roman(call, c, c.ext->sbsubst, len);
      break;
    case Substitute::CallerCode:
      ok = kanji(call, seq, callerSequence(c.ext, seq), len);
      break;
    case Substitute::Plain:
      ok = roman(call, c, st.substbyte, len);
      break;
  }
  if (!ok) return false;
  // Counted only once the substitute is written, so a character retried after a full output is not
  // counted twice. A dropped character counts too.
  call.countSubstitution();
  call.consume(len);
  return true;
}

bool convertSingle(Call& call, const Context& c, WORD cls) {
  const BYTE b = call.peek();
  const bool eight = c.form == JisForm::EightBit;
  const unsigned bits = eight ? 0x07 : cls == 2 ? 0x04 : 0x03;
  if (const joqudent* e = findIndexed(c.table, bits, 1, b)) return applyEntry(call, c, *e, 1);
  const BYTE m = call.state().sbmap[0][b];
  if (m == 0xFF) return substitute(call, c, false, 1);
  // Kana mode carries 7-bit codes, so 0xB1 from the map goes out as 0x31. The 8-bit form needs no
  // kana mode and writes the byte as it is.
  const bool ok = (cls == 2 && !eight) ? kana(call, c, m & 0x7F, 1) : roman(call, c, m, 1);
  if (ok) call.consume(1);
  return ok;
}

bool convertTwoByte(Call& call, const Context& c) {
  if (call.inputLeft() < 2) return call.fail(JOQ_EINVAL, call.inputLeft()), false;
  const BYTE l = call.peek(), t = call.peek(1);
  if (t < 0x40 || t > 0xFC || t == 0x7F) return call.fail(JOQ_EILSEQ, 2), false;
  // The user table comes before the test for leads from 0xF0 up, so an entry can still map a
  // user-defined code. Without one the arithmetic would give 0xF0 0x40 the row 0x7F, past the last
  // JIS row 0x7E.
  if (const joqudent* e = findDouble(c.table, 4, l, t)) return applyEntry(call, c, *e, 2);
  if (l >= 0xF0) return substitute(call, c, true, 2);
  BYTE pair[2];
  jisPair(l, t, pair);
  if (!kanji(call, pair, 2, 2)) return false;
  call.consume(2);
  return true;
}

}  // namespace

LONG convertSjisToJis(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft, JisForm form,
                      bool extended) {
  Call call(st, in, inleft, out, outleft);
  Context c{form, extended};
  if (extended) {
    c.ext = st->ext;
    c.table = chooseUserTable(*st);
  }
  while (!call.atEnd()) {
    const WORD cls = classOf(st->clsmap[0], call.peek());
    bool ok = false;
    if (cls == 1 || cls == 2 || cls == 7) {
      ok = convertSingle(call, c, cls);
    } else if (cls == 3) {
      ok = convertTwoByte(call, c);
    } else {
      return call.fail(JOQ_EILSEQ, 1);
    }
    // The helper that failed has already reported the error, and the failing character has not
    // been consumed by this loop.
    if (!ok) return -1;
  }
  return call.finish();
}

}  // namespace j34
