// VUD text into JIS: the VUD shift codes and control sequences read and
// dropped; single bytes through the EBCDIC map in the Roman or kana mode;
// double bytes in the kanji mode (the space, the first 25 user rows as
// computed bytes, the pair exception table, the JIS X 0208 area), with the
// escape sequences and SO/SI that each JIS form needs.
#include "jis_vud.h"
#include "joqvud.h"

namespace j45 {

using namespace joqframe;

namespace {

struct Context {
  JisForm form;
  PairTable table;
  const joqext* ext = nullptr;  // extended routines only
  const joqudtbl* userTable = nullptr;
};

bool toRoman(Call& call, const Context& cx, DWORD len) {
  return keepingWidth(call.state(), [&] { return jisToRoman(call, cx.form, len); });
}
bool toKana(Call& call, const Context& cx, DWORD len) {
  return keepingWidth(call.state(), [&] { return jisToKana(call, cx.form, len); });
}
bool toKanji(Call& call, DWORD len) {
  return keepingWidth(call.state(), [&] { return jisToKanji(call, len); });
}

// Writes bytes after the mode change, consuming k input bytes.
bool roman(Call& call, const Context& cx, BYTE b, DWORD k) {
  return toRoman(call, cx, k) && putPlain(call, &b, 1, k, k);
}
bool kana(Call& call, const Context& cx, BYTE b, DWORD k) { return toKana(call, cx, k) && putPlain(call, &b, 1, k, k); }
bool kanji(Call& call, BYTE first, BYTE second, DWORD k) {
  const BYTE bytes[2] = {first, second};
  return toKanji(call, k) && putPlain(call, bytes, 2, k, k);
}

// Substitutes k input bytes: the basic routines' substitute byte in the
// Roman mode; the extended ones by the substitution mode.
bool substitute(Call& call, const Context& cx, bool inDoubleByte, DWORD k) {
  joqstate& st = call.state();
  const Substitute mode = inDoubleByte ? doubleByteSubstitute(cx.ext) : singleByteSubstitute(cx.ext);
  bool ok = true;
  switch (mode) {
    case Substitute::Drop:
      call.consume(k);
      break;
    case Substitute::Fail:
      return call.fail(JOQ_ENOMAP, k), false;
    case Substitute::CallerCode: {
      BYTE seq[2];
      const DWORD d = callerSequence(cx.ext, seq);
      ok = toKanji(call, k) && putPlain(call, seq, d, k, k);
      break;
    }
    case Substitute::CallerByte:
      // The caller's byte is kana when sbmode says so (the 8-bit form
      // writes kana in the Roman mode).
      ok = cx.ext->sbmode == 3 && cx.form != JisForm::EightBit ? kana(call, cx, cx.ext->sbsubst, k)
                                                               : roman(call, cx, cx.ext->sbsubst, k);
      break;
    case Substitute::Plain:
      ok = roman(call, cx, st.substbyte, k);
      break;
  }
  if (ok) call.countSubstitution();
  return ok;
}

bool applyEntry(Call& call, const Context& cx, const joqudent& e, DWORD k) {
  switch (e.kind) {
    case 1:
    case 2:
      return roman(call, cx, e.target[0], k);
    case 3:
      return cx.form == JisForm::EightBit ? roman(call, cx, e.target[0], k) : kana(call, cx, e.target[0], k);
    case 4:
      return kanji(call, e.target[0], e.target[1], k);
    case 6:
      return call.fail(JOQ_ENOMAP, k), false;
    case 7:
      call.consume(k);
      return true;
    default:
      return call.fail(JOQ_EBADENT, k), false;
  }
}

bool convertSingle(Call& call, const Context& cx, WORD cls) {
  const BYTE b = call.peek();
  const bool kanaByte = cls == 2 && cx.form != JisForm::EightBit;
  const unsigned bits = cx.form == JisForm::EightBit ? 0x07 : kanaByte ? 0x04 : 0x03;
  if (const joqudent* e = findIndexed(cx.userTable, bits, 1, b)) return applyEntry(call, cx, *e, 1);
  const BYTE m = call.state().sbmap[0][b];
  // Kana bytes of the 7-bit forms go out with their top bit cleared; their
  // map is not tested for 0xFF.
  if (kanaByte) return kana(call, cx, static_cast<BYTE>(m & 0x7F), 1);
  if (m == 0xFF) return substitute(call, cx, false, 1);
  return roman(call, cx, m, 1);
}

bool listedCode(const Context& cx, BYTE l, BYTE t) { return listed(cx.table, l, t); }

bool convertDouble(Call& call, const Context& cx) {
  if (call.inputLeft() < 2) return call.fail(JOQ_EINVAL, call.inputLeft()), false;
  const BYTE l = call.peek(), t = call.peek(1);
  if (!vudValidDouble(l, t)) return call.fail(JOQ_EILSEQ, 2), false;
  if (cx.ext) {
    if (const joqudent* e = findDouble(cx.userTable, 4, l, t)) return applyEntry(call, cx, *e, 2);
    if (call.state().vudmode == 1) {
      const int j = narrowByte(cx.ext, l, t);
      if (j < 0) return substitute(call, cx, true, 2);
      if (j < 0x80 || cx.form == JisForm::EightBit) return roman(call, cx, static_cast<BYTE>(j), 2);
      return kana(call, cx, static_cast<BYTE>(j - 0x80), 2);
    }
  }
  if (l == 0x40 && t == 0x40) return kanji(call, 0x21, 0x21, 2);
  // The first 25 VUD user rows go out as computed bytes (0x7F-0x97), which
  // no JIS reader takes back.
  if (l >= 0x80 && l <= 0x98) return kanji(call, static_cast<BYTE>(l - 1), static_cast<BYTE>(t - 0x80), 2);
  WORD code = 0;
  if (lookupPair(cx.table, l, t, &code)) return kanji(call, static_cast<BYTE>(code >> 8), static_cast<BYTE>(code), 2);
  if (listedCode(cx, l, t) || l < 0xA1) return substitute(call, cx, true, 2);
  return kanji(call, static_cast<BYTE>(l - 0x80), static_cast<BYTE>(t - 0x80), 2);
}

bool controlSequence(Call& call, const Context& cx) {
  const DWORD n = vudControlLength(call);
  if (n == 0) return false;
  if (cx.ext) {
    joqstate& st = call.state();
    switch (cx.ext->specmode) {
      case 2:
        call.consume(n);
        call.countSubstitution();
        return true;
      case 3:
        return call.fail(JOQ_ENOMAP, n), false;
      case 4:
        if (n == 2 && (call.peek(1) == kVudNarrowOpen || call.peek(1) == kVudNarrowClose)) {
          st.vudmode = call.peek(1) == kVudNarrowOpen ? 1 : 0;
          call.consume(2);
          return true;
        }
        break;
      default:
        break;
    }
  }
  return substitute(call, cx, true, n);
}

// The VUD reader's sink.
struct Reader {
  const Context& cx;
  bool single(Call& call, WORD cls) { return convertSingle(call, cx, cls); }
  bool pair(Call& call) { return convertDouble(call, cx); }
  bool singleControl(Call& call) { return substitute(call, cx, false, 1); }
  bool control(Call& call) { return controlSequence(call, cx); }
};

}  // namespace

LONG convertVudToJis(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft, JisForm form, bool core,
                     bool extended) {
  Call call(st, in, inleft, out, outleft);
  Context cx{form, core ? pairTableAt(st->pairtbl, 1928, 2440) : pairTableAt(st->pairtbl, 2072, 2584, 3470)};
  if (extended) {
    cx.ext = st->ext;
    cx.userTable = chooseUserTable(*st);
  }
  Reader reader{cx};
  return decodeVud(call, cx.ext, reader);
}

}  // namespace j45
