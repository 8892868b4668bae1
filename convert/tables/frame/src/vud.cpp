/*
 * Builds VUD output from single-byte characters and user-table entries, and replaces what VUD
 * input holds that a plain target cannot take. The paths that write consume the source only after
 * the output has fitted, so a character that failed is still at the input position. A character
 * without a mapping goes to the substitution routines, which also count it.
 */
#include "joqvud.h"

namespace joqframe {

namespace {

bool consumeCounted(Call& call, DWORD srcLen) {
  call.consume(srcLen);
  call.countSubstitution();
  return true;
}

}  // namespace

bool substituteIntoVud(Call& call, const joqext* ext, bool doubleByte, DWORD srcLen, DWORD errLen) {
  joqstate& st = call.state();
  const Substitute mode = doubleByte ? doubleByteSubstitute(ext) : singleByteSubstitute(ext);
  switch (mode) {
    case Substitute::Drop:
      return consumeCounted(call, srcLen);
    case Substitute::Fail:
      call.fail(JOQ_ENOMAP, errLen);
      return false;
    // From single-byte mode a two-byte sequence takes three bytes with the shift-in; an open
    // narrow run is closed first.
    case Substitute::CallerCode: {
      BYTE seq[2];
      const DWORD d = callerSequence(ext, seq);
      if (!enterDoubleByte(call, errLen)) return false;
      if (!call.ensureRoom(d, errLen)) return false;
      for (DWORD i = 0; i < d; ++i) call.put(seq[i]);
      return consumeCounted(call, srcLen);
    }
    case Substitute::CallerByte:
    case Substitute::Plain:
      break;
  }
  // CallerByte arises only with an extension, as a null ext yields Plain, so ext can be read here.
  const BYTE b = mode == Substitute::CallerByte ? ext->sbsubst : st.substbyte;
  if (narrowForm(ext)) {
    // The narrow form writes the substitute's EBCDIC double byte; the
    // caller's byte falls back to the state's when the table has none.
    WORD code = vudCode(ext, 1, b);
    if (!code && mode == Substitute::CallerByte) code = vudCode(ext, 1, st.substbyte);
    if (code) {
      if (!putVudNarrow(call, code, errLen)) return false;
      return consumeCounted(call, srcLen);
    }
  }
  // Reached in the plain form, and in the narrow form when table 1 offers no code.
  if (!putVudSingle(call, b, errLen)) return false;
  return consumeCounted(call, srcLen);
}

bool singleIntoVud(Call& call, const joqext* ext, BYTE key, bool control, DWORD srcLen) {
  if (narrowForm(ext) && !control) {
    const WORD code = vudCode(ext, 0, key);
    if (!code) return substituteIntoVud(call, ext, false, srcLen, srcLen);
    if (!putVudNarrow(call, code, srcLen)) return false;
    call.consume(srcLen);
    return true;
  }
  const BYTE mapped = call.state().sbmap[0][key];
  // 0xFF in the map marks a byte without a mapping, so it cannot serve as a real target.
  if (mapped == 0xFF) return substituteIntoVud(call, ext, false, srcLen, srcLen);
  if (!putVudSingle(call, mapped, srcLen)) return false;
  call.consume(srcLen);
  return true;
}

bool entryIntoVud(Call& call, const joqext* ext, const joqudent& entry, bool doubleByte, DWORD srcLen) {
  const DWORD errLen = srcLen;
  bool ok = true;
  switch (entryAction(entry)) {
    case EntryAction::SingleByte:
    case EntryAction::Kana:
      // Kinds 2 and 3 take the narrow form under specmode 4; kind 1 stays a
      // single byte.
      if (entry.kind != 1 && narrowForm(ext)) {
        const WORD code = vudCode(ext, 1, entry.target[0]);
        if (!code) return substituteIntoVud(call, ext, doubleByte, srcLen, errLen);
        ok = putVudNarrow(call, code, errLen);
      } else {
        ok = putVudSingle(call, entry.target[0], errLen);
      }
      break;
    case EntryAction::DoubleByte:
      ok = putVudDouble(call, static_cast<WORD>((entry.target[0] << 8) | entry.target[1]), errLen);
      break;
    // The entry itself says that the character has no mapping, so this fails whatever the
    // substitution mode.
    case EntryAction::NoMapping:
      call.fail(JOQ_ENOMAP, errLen);
      return false;
    // Writes nothing and is not counted as a substitution; the source is still consumed below.
    case EntryAction::Delete:
      break;
    case EntryAction::ThreeBytes:
    case EntryAction::Invalid:
      call.fail(JOQ_EBADENT, errLen);
      return false;
  }
  if (ok) call.consume(srcLen);
  return ok;
}

// The fourth byte counts the data behind it: 0x30 0xFE 0x00 0x02 opens a sequence of 6 bytes. The
// input left is checked before each read, and the longest result is 4 + 255 = 259.
DWORD vudControlLength(Call& call) {
  const DWORD left = call.inputLeft();
  if (left < 2) return call.fail(JOQ_EINVAL, left), 0;
  if (call.peek(1) != 0xFE) return 2;
  if (left < 4) return call.fail(JOQ_EINVAL, left), 0;
  const DWORD n = 4u + call.peek(3);
  if (left < n) return call.fail(JOQ_EINVAL, left), 0;
  return n;
}

bool putPlain(Call& call, const BYTE* bytes, DWORD n, DWORD errLen, DWORD consumed) {
  if (!call.ensureRoom(n, errLen)) return false;
  for (DWORD i = 0; i < n; ++i) call.put(bytes[i]);
  call.consume(consumed);
  return true;
}

bool substituteOutOfVud(Call& call, const joqext* ext, bool inDoubleByte, DWORD k, bool kanaPrefix) {
  const Substitute mode = inDoubleByte ? doubleByteSubstitute(ext) : singleByteSubstitute(ext);
  BYTE bytes[2] = {call.state().substbyte, 0};
  DWORD n = 1;
  switch (mode) {
    // The empty output still goes through putPlain, which consumes the k bytes, and it is counted
    // below.
    case Substitute::Drop:
      n = 0;
      break;
    case Substitute::Fail:
      call.fail(JOQ_ENOMAP, k);
      return false;
    case Substitute::CallerCode:
      n = callerSequence(ext, bytes);
      break;
    case Substitute::CallerByte:
      bytes[0] = ext->sbsubst;
      break;
    case Substitute::Plain:
      break;
  }
  // The caller's substitute is kana when sbmode says so; the state's
  // substitute byte is never written behind SS2 (it is no kana byte).
  if (mode == Substitute::CallerByte && kanaPrefix && ext->sbmode == 3) {
    // A caller's byte 0xB1 becomes 0x8E 0xB1; bytes[0] has to be moved before it is overwritten.
    bytes[1] = bytes[0];
    bytes[0] = 0x8E;
    n = 2;
  }
  if (!putPlain(call, bytes, n, k, k)) return false;
  call.countSubstitution();
  return true;
}

bool controlOutOfVud(Call& call, const joqext* ext, DWORD n, bool kanaPrefix, bool sequence) {
  // Without an extension the mode is Plain, where the kana prefix has no effect, so it is not
  // passed on.
  if (!ext) return substituteOutOfVud(call, nullptr, true, n);
  joqstate& st = call.state();
  switch (ext->specmode) {
    case 2:
      call.consume(n);
      call.countSubstitution();
      return true;
    case 3:
      call.fail(JOQ_ENOMAP, n);
      return false;
    case 4:
      // Only the two-byte switches change the state, writing nothing and counting nothing; other
      // controls go on to substitution.
      if (n == 2 && (call.peek(1) == kVudNarrowOpen || call.peek(1) == kVudNarrowClose)) {
        st.vudmode = call.peek(1) == kVudNarrowOpen ? 1 : 0;
        call.consume(2);
        return true;
      }
      break;
    default:
      break;
  }
  return substituteOutOfVud(call, ext, sequence, n, kanaPrefix);
}

// Reverses table 0 by a linear scan: 0xA3C1 gives 0x41 when that code is stored at byte offset
// 130.
int narrowByte(const joqext* ext, BYTE lead, BYTE trail) {
  if (!ext || !ext->vudmap[0]) return -1;
  const WORD code = static_cast<WORD>((lead << 8) | trail);
  for (int j = 0; j < 256; ++j) {
    if (codeBE(ext->vudmap[0], 2u * j) == code) return j;
  }
  return -1;
}

}  // namespace joqframe
