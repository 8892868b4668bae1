// The character tables of line breaking: the built-in hanging and
// compressible characters, and the must-not-start and must-not-end lists of
// the print environment and of the form, each in the output code, one
// character an entry, blanks left out.
#include <algorithm>
#include <cstring>

#include "char_layout.h"
#include "code_conversion.h"
#include "writer.h"

namespace {

// "。、｡､．，,." and the 32 brackets and punctuation marks, in Shift-JIS.
constexpr BYTE kHanging[] = {0x81, 0x42, 0x81, 0x41, 0xA1, 0xA4, 0x81, 0x44, 0x81, 0x43, 0x2C, 0x2E};
constexpr BYTE kCompressible[] = {
    0x87, 0x80, 0x87, 0x81, 0x81, 0x65, 0x81, 0x66, 0x81, 0x67, 0x81, 0x68, 0x81, 0x6B, 0x81, 0x6C,
    0x81, 0x69, 0x81, 0x6A, 0x81, 0x73, 0x81, 0x74, 0x81, 0x6D, 0x81, 0x6E, 0x81, 0x71, 0x81, 0x72,
    0x81, 0x75, 0x81, 0x76, 0x81, 0x77, 0x81, 0x78, 0x81, 0x6F, 0x81, 0x70, 0x81, 0x79, 0x81, 0x7A,
    0x81, 0x41, 0x81, 0x42, 0x81, 0x43, 0x81, 0x44, 0x81, 0x49, 0x81, 0x46, 0x81, 0x47, 0x81, 0x48};

bool isBlank(const MpOutput* o, const BYTE* c, DWORD n, const BYTE space[2]) {
  if (n == 1) return c[0] == ' ';
  if (n != 2) return false;
  const bool ucs2Blank = o->byteOrderSwitch == 1 ? (c[0] == 0x20 && c[1] == 0) : (c[0] == 0 && c[1] == 0x20);
  return ucs2Blank || (c[0] == space[0] && c[1] == space[1]);
}

// Fills the list from text in the output code.
template <WORD N>
void fill(MpOutput* o, MpBreakList<N>& list, const BYTE* text, DWORD length) {
  const int kind = charctl::textCodeKind(o->device);
  list.head = {N, 0, BYTE(kind), {}};
  BYTE space[2] = {};
  ExMpEnvGetDoubleSpace(o->module, &space[0], &space[1], kind);
  BYTE shift = 0;
  for (DWORD at = 0; at < length && list.head.count < N;) {
    BYTE c[4] = {};
    std::memcpy(c, text + at, std::min<DWORD>(4, length - at));
    const DWORD n = std::min<DWORD>(std::max<DWORD>(1, ExMpStrCharType(o->module, c, 0, &shift, kind) & 0x0F), 4);
    if (at + n > length) break;
    if (!isBlank(o, c, n, space)) {
      MpBreakEntry& e = list.entries[list.head.count++];
      e = {};
      e.kind = BYTE(n);
      std::memcpy(e.bytes, c, n);
    }
    at += n;
  }
}

// A text of the system code (the built-in ones) or of the record code (the
// environment's) converted to the output code; an empty list when it does
// not convert.
template <WORD N>
void fillConverted(MpStatusContext* s, MpOutput* o, MpBreakList<N>& list, const BYTE* text, DWORD length,
                   bool systemText) {
  list.head = {N, 0, BYTE(charctl::textCodeKind(o->device)), {}};
  if (length == 0) return;
  BYTE converted[4 * 256 + 16];
  LONG n = 0;
  int error = 0;
  const BYTE* done = systemText ? mpfcd_SysToOutBuf(o, 0, text, LONG(length), converted, sizeof converted, &n, s, &error)
                                : mpfcd_RecToOutBuf(o, 0, text, LONG(length), converted, sizeof converted, &n, s, &error, 1);
  if (done && n > 0) fill(o, list, converted, DWORD(n));
}

}  // namespace

void mpccm_SetCharTables(MpStatusContext* s, MpOutput* o, int kind) {
  MpBreakTables& t = o->device->breakTables;
  // A text that does not convert leaves its table empty; the call itself
  // does not fail, so the conversions answer into a status of their own.
  MpStatusContext scratch;
  mpccm_StatusInit(&scratch);
  scratch.module = s->module;
  switch (kind) {
    case 0:
      fillConverted(&scratch, o, t.hanging, kHanging, sizeof kHanging, true);
      fillConverted(&scratch, o, t.compressible, kCompressible, sizeof kCompressible, true);
      break;
    case 1:
      // The forms of the media record stream carry no break texts.
      t.formA.head = {255, 0, BYTE(charctl::textCodeKind(o->device)), {}};
      t.formB.head = {255, 0, BYTE(charctl::textCodeKind(o->device)), {}};
      break;
    default: {
      const DolpEnvRecord* env = o->environment;
      const auto length = [](const char* text) { return DWORD(strnlen(text, DOLPENV_BREAK_TEXT_SIZE)); };
      fillConverted(&scratch, o, t.environmentA, reinterpret_cast<const BYTE*>(env->breakTextA),
                    length(env->breakTextA), false);
      fillConverted(&scratch, o, t.environmentB, reinterpret_cast<const BYTE*>(env->breakTextB),
                    length(env->breakTextB), false);
      break;
    }
  }
}
