// VUD text as the VUD table libraries write and read it: single-byte
// characters, user-table entries and substitutes written into VUD (plain
// and narrow forms), and on the reading side the valid double bytes, the
// control sequences opened by 0x30 and the substitutes of characters that
// have no mapping in a target without shift codes.
#pragma once

#include "joqframe.h"

namespace joqframe {

// ---- into VUD ---------------------------------------------------------
// Substitutes the source character of srcLen bytes at the input position:
// the state's substitute byte without an extension, else by the extension's
// mode (narrow form under specmode 4). errLen is the offending length of an
// error 7 or 50. False after call.fail.
bool substituteIntoVud(Call& call, const joqext* ext, bool doubleByte, DWORD srcLen, DWORD errLen);
// A single-byte source character: through the single-byte map, or, in the
// narrow form, as its VUDDVTBL code (control characters keep the plain form).
// key is the byte that both maps are indexed by; srcLen is also the
// offending length of a failure.
bool singleIntoVud(Call& call, const joqext* ext, BYTE key, bool control, DWORD srcLen);
// A user-table entry found for the source character of srcLen bytes (its
// offending length too); doubleByte chooses the substitution mode's form.
bool entryIntoVud(Call& call, const joqext* ext, const joqudent& entry, bool doubleByte, DWORD srcLen);

// ---- out of VUD -------------------------------------------------------
// The VUD shift-in codes (0x28 and 0x38 are read) and the shift-out code.
inline bool vudShiftIn(BYTE b) { return b == 0x28 || b == 0x38; }
// A double byte that VUD text may hold: the space 0x4040, or lead 0x41-0xFE
// with trail 0xA1-0xFE, except 0xA1A1.
inline bool vudValidDouble(BYTE lead, BYTE trail) {
  if (lead == 0x40 && trail == 0x40) return true;
  return lead > 0x40 && lead != 0xFF && trail > 0xA0 && trail != 0xFF && !(lead == 0xA1 && trail == 0xA1);
}
// The length of the control sequence at the input position in double-byte
// mode (2, or 4 + its count after 0x30 0xFE); 0 after call.fail (error 22
// with the bytes left) when the input ends inside it.
DWORD vudControlLength(Call& call);
// Writes n bytes of a target without shift codes and consumes consumed
// input bytes; false after call.fail (error 7, errLen).
bool putPlain(Call& call, const BYTE* bytes, DWORD n, DWORD errLen, DWORD consumed);
// Substitutes k input bytes in a target without shift codes: the state's
// substitute byte without an extension, else by the extension's mode
// (the caller's sequence for mode 5 only when inDoubleByte). With
// kanaPrefix the caller's single-byte substitute is written behind SS2 when
// sbmode marks it as kana, as EUC targets write kana.
bool substituteOutOfVud(Call& call, const joqext* ext, bool inDoubleByte, DWORD k, bool kanaPrefix = false);
// A double-byte control sequence of n bytes (the second byte at the input
// position + 1): substituted by the basic routines, by specmode in the
// extended ones (2 dropped and counted, 3 error 50, 4 with 0xC0/0xC1 the
// narrow-form switch). A target without double bytes passes sequence false:
// substitution mode 5 then writes the caller's single byte.
bool controlOutOfVud(Call& call, const joqext* ext, DWORD n, bool kanaPrefix = false, bool sequence = true);
// Reads VUD text by the classes of map 0: the shift-in codes (class 4)
// and the shift-out code (class 5) change the width, leaving the double-byte
// run also ends a narrow-form run of the extended routines. Every other
// byte goes to the sink by the width: classes 1, 2 and 7 to
// sink.single(call, cls) or sink.pair(call), class 6 (0x30) to
// sink.singleControl(call) in single-byte mode and to sink.control(call)
// in double-byte mode. Each sink call checks and consumes its bytes and
// returns false after call.fail.
template <class Sink>
LONG decodeVud(Call& call, const joqext* ext, Sink& sink) {
  joqstate& st = call.state();
  while (!call.atEnd()) {
    const WORD cls = classOf(st.clsmap[0], call.peek());
    bool ok = true;
    if (st.width == 2) {
      switch (cls) {
        case 1:
        case 2:
        case 7:
          ok = sink.pair(call);
          break;
        case 4:
          call.consume(1);
          break;
        case 5:
          st.width = 1;
          if (ext) st.vudmode = 0;
          call.consume(1);
          break;
        case 6:
          ok = sink.control(call);
          break;
        default:
          return call.fail(JOQ_EILSEQ, 1);
      }
    } else {
      switch (cls) {
        case 1:
        case 2:
        case 7:
          ok = sink.single(call, cls);
          break;
        case 4:
          st.width = 2;
          call.consume(1);
          break;
        case 5:
          call.consume(1);
          break;
        case 6:
          ok = sink.singleControl(call);
          break;
        default:  // the VUD maps hold no other class
          return call.fail(JOQ_EILSEQ, 1);
      }
    }
    if (!ok) return -1;
  }
  return call.finish();
}
// The first index of VUDDVTBL that holds the code, -1 when none does.
int narrowByte(const joqext* ext, BYTE lead, BYTE trail);

}  // namespace joqframe
