// The text routines of the field conversion, chosen by the code pair, and
// the substitutes converted into the target code.
#include "text_route.h"

#include <cstring>
#include <memory>
#include <new>

#include "kanji/kanji.h"

namespace fdr {
namespace {

using Routine = LONG (*)(const BYTE*, DWORD, BYTE*, DWORD, DWORD*, WORD, BYTE, const char*, const char*, BYTE,
                         miconv_session*);

// One element gets at most this much output, 20480 bytes, even when the output buffer has more
// room left.
constexpr DWORD kElementRoom = 0x5000;

bool isVud(int code) { return code >= 0 && code <= 2; }

// Text form of a conversion kind: the EUC side's routines take the standard
// form bit with mixed text; ebvudtosjis and sjistoebvud take form 3.
BYTE textFormOf(WORD kind, bool standardEuc) {
  if (kind == kMixedText) return standardEuc ? 0x13 : 0x03;
  return kind == kDoubleText ? 2 : 1;
}

// The reader's code of a text routine's negative result.
int mapped(LONG r, bool toUcs2, bool ansi) {
  // The order matters: -1 is a bad field except on the ansitoucs2 road, and -2 is one only on the
  // miconv_exec road to UCS-2. Elsewhere -2 falls through to kTextOther.
  if (r == -1) return ansi ? kTextOther : kBadField;
  if (r == -2 && toUcs2) return kBadField;
  if (r == -3) return kTextTooLong;
  if (r == -4) return kNoMemory;
  return kTextOther;
}

}  // namespace

// Picks one routine by the source and destination codes and lets it write straight to the end of
// out. out.len moves only after success, so after an error the buffer still ends where it did,
// though bytes past that end may have changed.
int convertText(WORD kind, const BYTE* src, int length, Out& out, ConvState& s, FormDefDiag* /*diag*/) {
  const CodePair cp = codePair(s);
  // A write runs the pair backwards: the state's target code is the source and the file's code the
  // destination.
  const int from = s.write() ? cp.target : cp.file;
  const int to = s.write() ? cp.file : cp.target;
  const BYTE mode = BYTE(s.mode & 0x0F);
  const char* sub1 = reinterpret_cast<const char*>(s.sub1);
  const char* sub2 = reinterpret_cast<const char*>(s.sub2);
  const DWORD room = out.cap - out.len < kElementRoom ? out.cap - out.len : kElementRoom;
  BYTE* dst = out.base + out.len;
  DWORD produced = 0;
  LONG r = 0;
  bool toUcs2 = false, ansi = false;
  auto run = [&](Routine f, WORD selector, bool standardEuc) {
    return f(src, DWORD(length), dst, room, &produced, selector, textFormOf(kind, standardEuc), sub1, sub2, mode,
             &s.kanji.block);
  };
  auto exec = [&](int conversion, WORD selector, BYTE execMode) {
    return miconv_exec(src, DWORD(length), dst, room, &produced, selector, textFormOf(kind, true), sub1, sub2,
                       execMode, conversion, &s.kanji.block);
  };
  // The routines take the VUD code as a selector counted from 1, so codes 0 to 2 are passed as 1
  // to 3.
  if (isVud(from) && to == 3) r = run(cnvkind4, WORD(from + 1), true);
  else if (isVud(from) && to == 4) r = run(ebvudtosjis, WORD(from + 1), false);
  else if (from == 3 && isVud(to)) r = run(cnvkind2, WORD(to + 1), true);
  else if (from == 3 && to == 4) r = run(cnvkind1, 0, true);
  else if (from == 4 && isVud(to)) r = run(sjistoebvud, WORD(to + 1), false);
  else if (from == 4 && to == 3) r = run(cnvkind3, 0, true);
  else if ((isVud(from) || from == 4) && to == 7) {
    if (mode == 2) return kNeedsLibrary;
    r = exec(from == 4 ? KANJI_SJIS_TO_S90 : KANJI_VUD_TO_S90, WORD(isVud(from) ? from + 1 : 0), mode);
  } else if ((isVud(from) || from == 3) && (to == 5 || to == 6)) {
    if (mode == 2) return kNeedsLibrary;
    toUcs2 = true;
    int conversion = 0;
    // Single-byte text is only brought to SJIS here and is still narrow afterwards, even for a
    // UCS-2 target; widenToUcs2 is the step that widens such text.
    if (kind == kSingleText) conversion = from == 3 ? KANJI_EUC_TO_SJIS : KANJI_VUD_TO_SJIS;
    else if (from == 3) conversion = to == 5 ? KANJI_EUC_TO_UCS2 : KANJI_EUC_TO_UCS2LE;
    else conversion = to == 5 ? KANJI_VUD_TO_UCS2 : KANJI_VUD_TO_UCS2LE;
    // On this road mode 0 is handed on as 3; other modes pass unchanged.
    r = exec(conversion, WORD(isVud(from) ? from + 1 : 0), mode == 0 ? 3 : mode);
  } else if (from == 4 && (to == 5 || to == 6)) {
    ansi = true;
    r = ansitoucs2(src, DWORD(length), dst, room, &produced, textFormOf(kind, false), sub1, sub2,
                   to == 5 ? KANJI_ANSI_TO_UCS2 : KANJI_ANSI_TO_UCS2LE);
  } else {
    // Pairs without a routine end here, such as two VUD codes, or 3 to 7. textInto copies the text
    // itself when the mask leaves its kind out, and so does not come here for it.
    return kBadRequest;
  }
  if (r < 0) return mapped(r, toUcs2, ansi);
  if (produced > room) return kBadRequest;
  out.len += produced;
  return int(r);
}

int widenToUcs2(Out& out, DWORD from, int target) {
  const DWORD n = out.len - from;
  if (n == 0) return 0;
  std::unique_ptr<BYTE[]> narrow(new (std::nothrow) BYTE[n]);
  if (!narrow) return kNoMemory;
  std::memcpy(narrow.get(), out.base + from, n);
  DWORD produced = 0;
  const LONG r = ansitoucs2(narrow.get(), n, out.base + from, out.cap - from, &produced, 3, nullptr, nullptr,
                            target == 5 ? KANJI_ANSI_TO_UCS2 : KANJI_ANSI_TO_UCS2LE);
  if (r < 0 || produced > out.cap - from) return kBadRequest;
  out.len = from + produced;
  return 0;
}

// The substitutes in the target code: 1 and 2 bytes, else -901.
int convertSubstitutes(const FormDefRequest* q, ConvState* s) {
  // The request gives its substitutes in SJIS, code 4, and each is converted like a one-character
  // text, with no substitutes of its own to fall back on.
  const BYTE mode = BYTE(q->convMode);
  const char* none = nullptr;
  DWORD n1 = 0, n2 = 0;
  LONG r1 = 0, r2 = 0;
  const int to = q->target;
  if (isVud(to)) {
    r1 = sjistoebvud(q->sub1, 1, s->sub1Buf, 4, &n1, WORD(to + 1), 1, none, none, mode, &s->kanji.block);
    r2 = sjistoebvud(q->sub2, 2, s->sub2Buf, 4, &n2, WORD(to + 1), 2, none, none, mode, &s->kanji.block);
  } else if (to == 3) {
    r1 = cnvkind3(q->sub1, 1, s->sub1Buf, 4, &n1, 0, 1, none, none, mode, &s->kanji.block);
    r2 = cnvkind3(q->sub2, 2, s->sub2Buf, 4, &n2, 0, 2, none, none, mode, &s->kanji.block);
  } else if (to == 5 || to == 6) {
    // For UCS-2 targets the single-byte substitute stays narrow, matching the single-byte text
    // that convertText leaves narrow.
    s->sub1Buf[0] = q->sub1[0];
    n1 = 1;
    r2 = ansitoucs2(q->sub2, 2, s->sub2Buf, 4, &n2, 2, none, none, to == 5 ? KANJI_ANSI_TO_UCS2 : KANJI_ANSI_TO_UCS2LE);
  } else if (to == 7) {
    if (mode == 2) return kNeedsLibrary;
    r1 = miconv_exec(q->sub1, 1, s->sub1Buf, 4, &n1, 0, 1, none, none, mode, KANJI_SJIS_TO_S90, &s->kanji.block);
    r2 = miconv_exec(q->sub2, 2, s->sub2Buf, 4, &n2, 0, 2, none, none, mode, KANJI_SJIS_TO_S90, &s->kanji.block);
  } else {
    return kBadRequest;
  }
  // Anything but exactly one and two bytes is refused, because the terminators below are put at
  // fixed places.
  if (r1 < 0 || r2 < 0 || n1 != 1 || n2 != 2) return kBadRequest;
  // The substitutes are handed on as NUL-terminated strings.
  s->sub1Buf[1] = 0;
  s->sub2Buf[2] = 0;
  // The pointers are set last, so a failed call leaves those of the state as they were.
  s->sub1 = s->sub1Buf;
  s->sub2 = s->sub2Buf;
  return 0;
}

}  // namespace fdr
