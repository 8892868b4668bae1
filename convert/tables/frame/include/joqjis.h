// JIS text as the table libraries write and read it: the mode changes of
// the three JIS forms on output (SO/SI, ESC ( F, ESC ( I, the kanji
// designation) and the escape sequences they accept on input. The mode
// lives in the descriptor's jisstate (1 Roman, 2 kana, 4/5 kanji) and width.
#pragma once

#include "joqframe.h"

namespace joqframe {

// The three JIS forms: kana shifted out with SO/SI, kana designated with
// ESC ( I, and kana as 8-bit bytes in Roman mode.
enum class JisForm { Shifted, Designated, EightBit };

inline bool inKanji(const joqstate& st) { return st.jisstate == 5 || st.jisstate == 4; }

// Writes n bytes when they all fit; else error 7 with lengthOnFail.
bool putBytes(Call& call, const BYTE* bytes, DWORD n, DWORD lengthOnFail);

// Each writes what the state needs before a character of that kind and
// records the new mode; false after call.fail (error 7) when a sequence
// does not fit. The sequence already written stays written and recorded.
bool jisToRoman(Call& call, JisForm form, DWORD lengthOnFail);
bool jisToKana(Call& call, JisForm form, DWORD lengthOnFail);
bool jisToKanji(Call& call, DWORD lengthOnFail);

// Reads the escape sequence at the input position, consumes it and sets the
// mode it selects; false after call.fail (22 when it is cut, 42 when the
// form does not accept it).
bool readJisEscape(Call& call, JisForm form);

// True for a JIS X 0208 byte (0x21-0x7E).
inline bool jisByte(BYTE b) { return b >= 0x21 && b <= 0x7E; }

// The class maps and byte map of the current input mode of JIS text: the
// single-byte mode (map 2, or map 0 for 8-bit JIS), the kana mode (map 1).
inline int jisInputMap(const joqstate& st, JisForm form) {
  if (st.jisstate == 2) return 1;
  return form == JisForm::EightBit ? 0 : 2;
}

// Reads JIS text: escape sequences and SO/SI change the mode; every other
// byte of the single-byte and kana modes goes to sink.single(call, b, cls,
// map) with its class and the mode's map number, every position of the
// kanji mode to sink.pair(call) (which checks and consumes its bytes). Each
// sink call returns false after call.fail.
template <class Sink>
LONG decodeJis(Call& call, JisForm form, Sink& sink) {
  joqstate& st = call.state();
  while (!call.atEnd()) {
    const BYTE b = call.peek();
    if (inKanji(st)) {
      const bool ok = classOf(st.clsmap[0], b) == 4 ? readJisEscape(call, form) : sink.pair(call);
      if (!ok) return -1;
      continue;
    }
    const int map = jisInputMap(st, form);
    const WORD cls = classOf(st.clsmap[map], b);
    bool ok = true;
    if (cls == 0) return call.fail(JOQ_EILSEQ, 1);
    if (cls == 4) {
      ok = readJisEscape(call, form);
    } else if (form == JisForm::Shifted && (cls == 5 || cls == 6)) {
      st.jisstate = cls == 5 ? 2 : 1;
      st.width = 1;
      call.consume(1);
    } else {
      ok = sink.single(call, b, cls, map);
    }
    if (!ok) return -1;
  }
  return call.finish();
}

}  // namespace joqframe
