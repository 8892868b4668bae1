/*
 * Moves JIS text between its Roman, kana and kanji modes, on output by writing the sequence needed
 * and on input by reading one. A writer returns at once when jisstate already fits; otherwise it
 * puts the bytes first and calls setMode once they are out. Where a change takes two sequences,
 * each is recorded on its own, so a retry writes only the missing one.
 */
#include "joqjis.h"

namespace joqframe {

namespace {

constexpr BYTE kEsc = 0x1B;
constexpr BYTE kShiftOut = 0x0E;
constexpr BYTE kShiftIn = 0x0F;

void setMode(joqstate& st, LONG mode) {
  st.jisstate = mode;
  st.width = mode == 5 ? 2 : 1;
}

bool putRomanDesignation(Call& call, BYTE final, DWORD lengthOnFail) {
  const BYTE seq[3] = {kEsc, 0x28, final};
  if (!putBytes(call, seq, 3, lengthOnFail)) return false;
  setMode(call.state(), 1);
  return true;
}

}  // namespace

bool putBytes(Call& call, const BYTE* bytes, DWORD n, DWORD lengthOnFail) {
  if (!call.ensureRoom(n, lengthOnFail)) return false;
  for (DWORD i = 0; i < n; ++i) call.put(bytes[i]);
  return true;
}

bool jisToRoman(Call& call, JisForm form, DWORD lengthOnFail) {
  joqstate& st = call.state();
  if (st.jisstate == 1) return true;
  if (form == JisForm::Shifted && st.jisstate == 2) {
    if (!putBytes(call, &kShiftIn, 1, lengthOnFail)) return false;
    setMode(st, 1);
    return true;
  }
  // Kana needs no mode of its own in this form, so outside kanji the state is set to Roman without
  // output.
  if (form == JisForm::EightBit) {
    if (!inKanji(st)) {
      setMode(st, 1);
      return true;
    }
    return putRomanDesignation(call, 'J', lengthOnFail);
  }
  return putRomanDesignation(call, st.jisfinal, lengthOnFail);
}

bool jisToKana(Call& call, JisForm form, DWORD lengthOnFail) {
  joqstate& st = call.state();
  if (form == JisForm::EightBit) return jisToRoman(call, form, lengthOnFail);
  if (st.jisstate == 2) return true;
  if (form == JisForm::Shifted) {
    // From kanji the Roman designation comes first and is recorded; if the shift-out then finds no
    // room, a retry starts from Roman and writes 0x0E alone.
    if (inKanji(st) && !putRomanDesignation(call, st.jisfinal, lengthOnFail)) return false;
    if (!putBytes(call, &kShiftOut, 1, lengthOnFail)) return false;
  } else {
    const BYTE seq[3] = {kEsc, 0x28, 0x49};
    if (!putBytes(call, seq, 3, lengthOnFail)) return false;
  }
  setMode(st, 2);
  return true;
}

bool jisToKanji(Call& call, DWORD lengthOnFail) {
  joqstate& st = call.state();
  if (inKanji(st)) return true;
  // One array serves both settings: kanjiesc 1 writes its last three bytes, kanjiesc 2 all six.
  static const BYTE kDesignation[6] = {kEsc, 0x26, 0x40, kEsc, 0x24, 0x42};
  if (st.kanjiesc == 1 && !putBytes(call, kDesignation + 3, 3, lengthOnFail)) return false;
  if (st.kanjiesc == 2 && !putBytes(call, kDesignation, 6, lengthOnFail)) return false;
  setMode(st, 5);
  return true;
}

// Nothing is consumed until the whole sequence is accepted, so a failure leaves the position on
// the escape byte. ESC & @ with only three bytes left is reported as cut, with length 3.
bool readJisEscape(Call& call, JisForm form) {
  const DWORD left = call.inputLeft();
  if (left < 3) return call.fail(JOQ_EINVAL, left), false;
  const BYTE b1 = call.peek(1), b2 = call.peek(2);
  joqstate& st = call.state();
  if (b1 == 0x26) {
    if (left < 6) return call.fail(JOQ_EINVAL, left), false;
    if (b2 != 0x40 || call.peek(3) != kEsc || call.peek(4) != 0x24 || call.peek(5) != 0x42) {
      return call.fail(JOQ_EILSEQ, 6), false;
    }
    call.consume(6);
    setMode(st, 5);
    return true;
  }
  if (b1 == 0x24 && (b2 == 0x40 || b2 == 0x42)) {
    setMode(st, 5);
  } else if (b1 == 0x28 && (b2 == 0x48 || b2 == 0x4A || (b2 == 0x42 && form != JisForm::EightBit))) {
    setMode(st, 1);
  } else if (b1 == 0x28 && b2 == 0x49 && form == JisForm::Designated) {
    setMode(st, 2);
  } else {
    return call.fail(JOQ_EILSEQ, 3), false;
  }
  call.consume(3);
  return true;
}

}  // namespace joqframe
