/*
 * Converts UCS-2 to and from UTF-8 and swaps UCS-2 byte order, one code per loop pass, through a
 * Call built on the caller's pointers and counts. Each pass checks the input and the output room
 * before it puts a byte and consumes the input last, so a character that fails is left unconsumed
 * with none of its bytes written.
 */
#include "unicode_forms.h"

namespace j77 {

using namespace joqframe;

LONG ucs2ToUtf8(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  Call call(st, in, inleft, out, outleft);
  const bool le = littleEndian(st->fromcode);
  while (!call.atEnd()) {
    if (call.inputLeft() < 2) return call.fail(JOQ_EINVAL, 1);
    const BYTE a = call.peek(), b = call.peek(1);
    const unsigned c = le ? (b << 8) | a : (a << 8) | b;
    // Dropped wherever it stands, not only at the start, and before the room check, so a full
    // output does not stop it.
    if (c == 0xFEFF) {
      call.consume(2);
      continue;
    }
    const DWORD n = c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
    if (!call.room(n)) return call.fail(JOQ_E2BIG, 2);
    if (n == 1) {
      call.put(static_cast<BYTE>(c));
    } else if (n == 2) {
      call.put(static_cast<BYTE>(0xC0 | (c >> 6)));
      call.put(static_cast<BYTE>(0x80 | (c & 0x3F)));
    } else {
      call.put(static_cast<BYTE>(0xE0 | (c >> 12)));
      call.put(static_cast<BYTE>(0x80 | ((c >> 6) & 0x3F)));
      call.put(static_cast<BYTE>(0x80 | (c & 0x3F)));
    }
    call.consume(2);
  }
  return call.finish();
}

LONG utf8ToUcs2(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  Call call(st, in, inleft, out, outleft);
  const bool le = littleEndian(st->tocode);
  while (!call.atEnd()) {
    const BYTE b0 = call.peek();
    // 0 marks a byte that starts no sequence here: a stray continuation byte, or 0xF0 and up, as
    // longer forms are not taken.
    const DWORD n = b0 < 0x80 ? 1 : (b0 & 0xE0) == 0xC0 ? 2 : (b0 & 0xF0) == 0xE0 ? 3 : 0;
    if (n == 0) return call.fail(JOQ_EILSEQ, 1);
    if (call.inputLeft() < n) return call.fail(JOQ_EINVAL, call.inputLeft());
    if (!call.room(2)) return call.fail(JOQ_E2BIG, n);
    unsigned c = n == 1 ? b0 : n == 2 ? (b0 & 0x1F) : (b0 & 0x0F);
    for (DWORD i = 1; i < n; ++i) {
      const BYTE t = call.peek(i);
      if ((t & 0xC0) != 0x80) return call.fail(JOQ_EILSEQ, 1);
      c = (c << 6) | (t & 0x3F);
    }
    // Overlong forms are refused: C1 81 gives 0x41, which fits in one byte.
    if ((n == 2 && c < 0x80) || (n == 3 && c < 0x800)) return call.fail(JOQ_EILSEQ, 1);
    const BYTE hi = static_cast<BYTE>(c >> 8), lo = static_cast<BYTE>(c);
    call.put(le ? lo : hi);
    call.put(le ? hi : lo);
    call.consume(n);
  }
  return call.finish();
}

// Serves both directions, since exchanging the two bytes is its own inverse; 0xFEFF is swapped
// like any other code, not dropped.
LONG swapUcs2(joqstate* st, const BYTE** in, DWORD* inleft, BYTE** out, DWORD* outleft) {
  Call call(st, in, inleft, out, outleft);
  while (!call.atEnd()) {
    if (call.inputLeft() < 2) return call.fail(JOQ_EINVAL, 1);
    if (!call.room(2)) return call.fail(JOQ_E2BIG, 2);
    const BYTE a = call.peek(), b = call.peek(1);
    call.put(b);
    call.put(a);
    call.consume(2);
  }
  return call.finish();
}

}  // namespace j77
