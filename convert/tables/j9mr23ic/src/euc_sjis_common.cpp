/*
 * Picks the extension data a call may use, reads the user-row offsets and writes output for the
 * conversion engines. substitute chooses an empty, one-byte or two-byte sequence and passes it to
 * emit, which consumes the source bytes only once the whole output fits. Both return false after a
 * recorded failure, and the caller must then stop.
 */
#include "euc_sjis_common.h"

namespace j23 {

using namespace joqframe;

Extension extensionOf(const joqstate& st, bool extended) {
  Extension e;
  if (!extended) return e;
  e.ext = st.ext;
  e.table = chooseUserTable(st);
  e.only = onlyUserTable(st);
  return e;
}

// A zero or negative EUC offset counts as 0, while the Shift-JIS offset is passed on with its
// sign.
LONG eucOffset(const joqstate& st) { return st.settings && st.settings->eucoffset > 0 ? st.settings->eucoffset : 0; }
LONG sjisOffset(const joqstate& st) { return st.settings ? st.settings->sjisoffset : 0; }

bool emit(Call& call, const BYTE* bytes, DWORD n, DWORD srcLen) {
  if (!call.ensureRoom(n, srcLen)) return false;
  for (DWORD i = 0; i < n; ++i) call.put(bytes[i]);
  call.consume(srcLen);
  return true;
}

bool substitute(Call& call, const joqext* ext, bool doubleByte, DWORD srcLen, bool kanaPrefix) {
  const Substitute how = doubleByte ? doubleByteSubstitute(ext) : singleByteSubstitute(ext);
  BYTE seq[2];
  DWORD n = 0;
  switch (how) {
    case Substitute::Fail:
      call.fail(JOQ_ENOMAP, srcLen);
      return false;
    case Substitute::Drop:
      break;
    case Substitute::CallerCode:
      n = callerSequence(ext, seq);
      break;
    case Substitute::CallerByte:
    case Substitute::Plain: {
      const BYTE b = how == Substitute::CallerByte ? ext->sbsubst : call.state().substbyte;
      if (kanaPrefix && ext && ext->sbmode == 3) seq[n++] = 0x8E;
      seq[n++] = b;
      break;
    }
  }
  // Drop arrives here with n = 0, so the character is consumed without output yet still counted as
  // a substitution.
  if (!emit(call, seq, n, srcLen)) return false;
  call.countSubstitution();
  return true;
}

}  // namespace j23
