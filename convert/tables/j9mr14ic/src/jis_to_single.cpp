// JIS text into a single-byte code: the escape sequences and shifts set the
// mode; Roman and kana bytes go through the mode's byte map; a kanji pair,
// which a single-byte code cannot hold, becomes one substitute byte unless
// a user entry gives one.
#include "single_jis.h"

namespace j14 {

using namespace joqframe;

namespace {

struct SingleByteSink {
  JisForm form;
  const joqext* ext = nullptr;
  const joqudtbl* table = nullptr;
  bool extended = false;

  bool single(Call& call, BYTE b, WORD cls, int map) {
    if (extended) {
      const joqudent* e = cls != 2                    ? findIndexed(table, 0x03, 1, b)
                          : form == JisForm::EightBit ? findIndexed(table, 0x04, 1, b)
                                                      : findIndexed(table, 0x04, 3, b);
      if (e) return entryIntoSingle(call, *e, 1);
    }
    const BYTE* bytes = call.state().sbmap[map];
    const BYTE m = bytes ? bytes[b] : b;
    if (m == 0xFF) return substituteIntoSingle(call, ext, false, 1);
    return putSingle(call, m, 1);
  }

  bool pair(Call& call) {
    if (call.inputLeft() < 2) return call.fail(JOQ_EINVAL, 1), false;
    if (!extended) return substituteIntoSingle(call, ext, true, 2);
    const BYTE l = call.peek(), t = call.peek(1);
    if (!jisByte(l) || !jisByte(t)) return call.fail(JOQ_EILSEQ, 2), false;
    if (const joqudent* e = findDouble(table, 4, l, t)) return entryIntoSingle(call, *e, 2);
    return substituteIntoSingle(call, ext, true, 2);
  }
};

}  // namespace

LONG convertJisToSingleByte(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft, JisForm form,
                            bool extended) {
  Call call(st, in, inleft, out, outleft);
  SingleByteSink sink{form};
  if (extended) {
    sink.extended = true;
    sink.ext = st->ext;
    sink.table = chooseUserTable(*st);
  }
  return decodeJis(call, form, sink);
}

}  // namespace j14
