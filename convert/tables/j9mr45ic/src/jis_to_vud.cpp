// JIS text into VUD: the designations and SO/SI follow the JIS state and
// write nothing; single bytes go through the state's EBCDIC map, kanji
// pairs by the pair exception table (the JIS X 0208 area plus 0x8080
// otherwise), with the shift codes VUD needs.
#include "jis_vud.h"
#include "joqvud.h"

namespace j45 {

using namespace joqframe;

namespace {

struct Context {
  JisForm form;
  bool core;
  PairTable table;
  const joqext* ext = nullptr;  // extended routines only
  const joqudtbl* userTable = nullptr;
};

// The user-table entry of a single byte: the Roman bytes of the 7-bit forms
// by the class-2 index, their kana by the class-3 index, every byte of the
// 8-bit form by the class-1 index.
const joqudent* findByte(const joqstate& st, const Context& cx, BYTE b) {
  const joqudtbl* t = cx.userTable;
  if (!t) return nullptr;
  if (cx.form == JisForm::EightBit) return findSingle(t, b);
  const bool kana = st.jisstate == 2;
  const int cls = kana ? 3 : 2;
  return findIndexed(t, kana ? 0x04 : 0x03, cls, b);
}

bool convertSingle(Call& call, const Context& cx, BYTE b, int map) {
  joqstate& st = call.state();
  if (const joqudent* e = findByte(st, cx, b)) return entryIntoVud(call, cx.ext, *e, false, 1);
  // The narrow form numbers VUDDVTBL by the JIS8 byte: kana bytes of the
  // 7-bit forms take their 8-bit place. Control bytes keep the plain form.
  if (narrowForm(cx.ext) && b >= 0x20) {
    const BYTE key = cx.form != JisForm::EightBit && st.jisstate == 2 ? static_cast<BYTE>(b + 0x80) : b;
    const WORD code = vudCode(cx.ext, 0, key);
    if (!code) return substituteIntoVud(call, cx.ext, false, 1, 1);
    if (!putVudNarrow(call, code, 1)) return false;
    call.consume(1);
    return true;
  }
  const BYTE m = st.sbmap[map][b];
  if (m == 0xFF) return substituteIntoVud(call, cx.ext, false, 1, 1);
  if (!putVudSingle(call, m, 1)) return false;
  call.consume(1);
  return true;
}

bool writeDouble(Call& call, WORD code) {
  if (!putVudDouble(call, code, 2)) return false;
  call.consume(2);
  return true;
}

bool convertPair(Call& call, const Context& cx) {
  if (call.inputLeft() < 2) return call.fail(JOQ_EINVAL, 1), false;
  const BYTE l = call.peek(), t = call.peek(1);
  if (!jisByte(l) || !jisByte(t)) return call.fail(JOQ_EILSEQ, 2), false;
  WORD code = 0;
  if (cx.ext) {
    if (const joqudent* e = findDouble(cx.userTable, 4, l, t)) return entryIntoVud(call, cx.ext, *e, true, 2);
    if (l == 0x21 && t == 0x21) return writeDouble(call, 0x4040);
    if (lookupPair(cx.table, l, t, &code)) return writeDouble(call, code);
    if (cx.core && listed(cx.table, l, t)) return substituteIntoVud(call, cx.ext, true, 2, 2);
    return writeDouble(call, static_cast<WORD>(((l << 8) | t) + 0x8080));
  }
  if (l == 0x21 && t == 0x21) return writeDouble(call, 0x4040);
  // A listed pair is substituted before any shift-in byte is written.
  if (cx.core && listed(cx.table, l, t)) return substituteIntoVud(call, nullptr, true, 2, 2);
  if (!lookupPair(cx.table, l, t, &code)) code = static_cast<WORD>(((l << 8) | t) + 0x8080);
  return writeDouble(call, code);
}

bool escape(Call& call, JisForm form) {
  return keepingWidth(call.state(), [&] { return readJisEscape(call, form); });
}

bool step(Call& call, const Context& cx) {
  joqstate& st = call.state();
  const BYTE b = call.peek();
  if (st.jisstate == 5) return b == 0x1B ? escape(call, cx.form) : convertPair(call, cx);
  const int map = jisInputMap(st, cx.form);
  switch (classOf(st.clsmap[map], b)) {
    case 4:
      return escape(call, cx.form);
    case 5:
    case 6:
      // SO and SI shift the kana of the SO/SI form; elsewhere they are
      // control bytes.
      if (cx.form == JisForm::Shifted) {
        st.jisstate = st.jisstate == 2 ? 1 : 2;
        call.consume(1);
        return true;
      }
      return convertSingle(call, cx, b, map);
    case 1:
    case 2:
    case 7:
      return convertSingle(call, cx, b, map);
    default:  // class 0: the 8-bit bytes of the 7-bit forms
      return call.fail(JOQ_EILSEQ, 1), false;
  }
}

}  // namespace

LONG convertJisToVud(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft, JisForm form, bool core,
                     bool extended) {
  Call call(st, in, inleft, out, outleft);
  Context cx{form, core, core ? pairTableAt(st->pairtbl, 2072, 2584) : pairTableAt(st->pairtbl, 2072)};
  if (extended) {
    cx.ext = st->ext;
    cx.userTable = chooseUserTable(*st);
  }
  while (!call.atEnd()) {
    if (!step(call, cx)) return -1;
  }
  return call.finish();
}

}  // namespace j45
