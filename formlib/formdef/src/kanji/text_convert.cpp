// The text conversions: each runs through the caller's session first and,
// when the mode allows it, again with the built-in tables. Every write of
// the built-in pass is bounded by the destination's size: output that would
// not fit gives -1, as the session path does.
#include <cstring>
#include <vector>

#include "kanji/code_tables.h"
#include "kanji/kanji.h"
#include "w32base/w32base.h"

namespace {

using smdakanji::forwardTable;
using smdakanji::reverseTable;

// The two ranges leave out 0xA0 to 0xDF, so the single-byte kana 0xA1 to 0xDF are never taken for
// the start of a pair.
bool isSjisLead(unsigned b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool isSjisTrail(unsigned b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }
bool isEucByte(unsigned b) { return b >= 0xA1 && b <= 0xFE; }
// Reads two bytes, so the caller must already know that a second byte exists; vudPair checks the
// length first.
bool isMarker(const BYTE* p) { return p[0] == 0x30 && (p[1] == 0xC0 || p[1] == 0xC1); }

// The bounded output of a built-in pass.
class Output {
 public:
  // Zeroing the caller's count here makes a built-in pass start again at the beginning of dst,
  // whatever the session pass counted before it. The count lives in the caller's memory, so it is
  // current at every return, failures included, and produced must be a valid pointer.
  Output(BYTE* dst, DWORD size, DWORD* produced) : dst_(dst), size_(size), produced_(produced) { *produced_ = 0; }
  // The bound is tested before the write, so a refused byte leaves both the buffer and the count
  // unchanged.
  bool put(unsigned b) {
    if (*produced_ >= size_) return false;
    dst_[(*produced_)++] = static_cast<BYTE>(b);
    return true;
  }
  // High byte first: 0x889F is written as 88 9F. With room for one byte only, the high byte is
  // written and counted before the call returns false.
  bool put2(unsigned code) { return put(code >> 8) && put(code & 0xFF); }
  // Stops at the NUL and does not write it. The cast to BYTE keeps characters above 0x7F from
  // being sign-extended.
  bool putString(const char* s) {
    for (; *s; ++s)
      if (!put(static_cast<BYTE>(*s))) return false;
    return true;
  }

 private:
  BYTE* dst_;
  DWORD size_;
  DWORD* produced_;
};

// The arguments of one built-in pass.
struct Pass {
  // Borrowed from the caller, as are the substitute strings; a Pass lives only for the length of
  // one call.
  const BYTE* src;
  DWORD len;
  Output out;
  WORD selector;
  BYTE form;      // low four bits of the text form
  bool standard;  // EUC in standard form
  // Both substitutes may be null. They are examined only when a character needs one, so a missing
  // substitute does no harm to text that converts fully.
  const char* sbsubst;
  const char* dbsubst;
  // Becomes the result of a successful pass: bit 1 says a substitute was written, bit 2 that a
  // marker pair was dropped, so 3 means both happened.
  LONG flags = 0;
};

// Failures are negative and loops stop on r < 0. A needed substitute that is missing or unfit
// gives -2 instead, so a caller can tell it from bad input or a full buffer.
constexpr LONG kFull = -1;  // invalid input, or output that does not fit

// Writes the single-byte substitute; leadRefused: a first byte that is a
// Shift-JIS lead byte is refused as well.
LONG putSingleSubstitute(Pass& p, bool leadRefused) {
  if (!p.sbsubst || !p.sbsubst[0]) return -2;
  // In Shift-JIS output a lone lead byte would pair up with whatever follows it, so callers that
  // write such output ask for this refusal.
  if (leadRefused && isSjisLead(static_cast<BYTE>(p.sbsubst[0]))) return -2;
  if (!p.out.putString(p.sbsubst)) return kFull;
  p.flags |= 1;
  return 0;
}

LONG putSjisSubstitute(Pass& p) {
  const char* d = p.dbsubst;
  // The lead byte is tested before d[1] is read. An empty string fails there, because NUL is no
  // lead byte, and the read never passes the terminator.
  if (!d || !isSjisLead(static_cast<BYTE>(d[0])) || !isSjisTrail(static_cast<BYTE>(d[1]))) return -2;
  if (!p.out.putString(d)) return kFull;
  p.flags |= 1;
  return 0;
}

LONG putEucSubstitute(Pass& p) {
  const char* d = p.dbsubst;
  if (!d || !d[0]) return -2;
  const auto* b = reinterpret_cast<const BYTE*>(d);
  // The standard form may carry a 0x8F prefix, as in 8F B0 A1, and the two bytes after it are then
  // the ones checked. Without the prefix the check starts at the first byte. A NUL fails
  // isEucByte, which ends the check before it can read past the string.
  if (p.standard) {
    const BYTE* pair = b[0] == 0x8F ? b + 1 : b;
    if (!isEucByte(pair[0]) || !isEucByte(pair[1])) return -2;
  } else {
    // Outside the standard form the first byte may also lie in 0x21 to 0x7E, while the second must
    // have its top bit set.
    const bool first = (b[0] >= 0x21 && b[0] <= 0x7E) || isEucByte(b[0]);
    if (!first || !isEucByte(b[1])) return -2;
  }
  if (!p.out.putString(d)) return kFull;
  p.flags |= 1;
  return 0;
}

// One byte through a single-byte table of the selector.
LONG putMapped(Pass& p, const BYTE* table, BYTE b, bool leadRefused, bool kanaPrefix) {
  if (!table) return -1;
  const BYTE v = table[b];
  // 0xFF in a table marks a byte with no counterpart. It is therefore never written as a mapped
  // value, and the substitute takes its place without a kana prefix.
  if (v == 0xFF) return putSingleSubstitute(p, leadRefused);
  // In standard EUC a kana byte must follow 0x8E, or a reader would take it for the first byte of
  // a pair. A mapped 0xB1 thus goes out as 8E B1.
  if (kanaPrefix && v >= 0xA1 && v <= 0xDF && !p.out.put(0x8E)) return kFull;
  return p.out.put(v) ? 0 : kFull;
}

// A source of text bound for VUD: which bytes begin a double-byte
// character, and how one character of each kind is converted (each
// advances i past what it read).
struct VudSource {
  bool (*isDouble)(unsigned b);
  LONG (*single)(Pass& p, const BYTE* table, DWORD& i);
  LONG (*pair)(Pass& p, DWORD& i);
};

// Text into VUD: form 1 holds single-byte characters, form 2 double-byte
// ones, form 3 both, where each run of double-byte characters is written
// between the shift codes 0x28 and 0x29.
LONG intoVudText(Pass& p, const VudSource& source) {
  const BYTE* table = reverseTable(p.selector);
  bool dbcs = false;
  for (DWORD i = 0; i < p.len;) {
    LONG r = 0;
    if (p.form == 1) {
      r = source.single(p, table, i);
    } else if (p.form == 2) {
      r = source.pair(p, i);
    } else if (p.form == 3) {
      const bool pair = source.isDouble(p.src[i]);
      // A shift code is written only where the kind of character changes, and before the character
      // itself. Adjacent pairs therefore share one 0x28.
      if (pair != dbcs && !p.out.put(pair ? 0x28 : 0x29)) return kFull;
      dbcs = pair;
      r = pair ? source.pair(p, i) : source.single(p, table, i);
    } else {
      return -1;
    }
    if (r < 0) return r;
  }
  // Text that ends inside a double-byte run still needs its closing shift code, and that byte
  // needs room in dst too.
  if (dbcs && !p.out.put(0x29)) return kFull;
  return p.flags;
}

// ---- VUD sources ------------------------------------------------------------

enum class VudTarget { Sjis, Euc };

// One VUD double-byte character (or NUL, or a marker pair) at i; advances i.
LONG vudPair(Pass& p, DWORD& i, VudTarget target) {
  // A NUL stands alone and takes one byte, not two, so it has to be handled before the check for a
  // complete pair. Only form 2 gets here with a NUL; form 3 sends it through the single-byte
  // table.
  if (p.src[i] == 0) {
    ++i;
    return p.out.put(0) ? 0 : kFull;
  }
  if (i + 1 >= p.len) return -1;
  const BYTE* q = p.src + i;
  // i moves on before the outcome is known; q still points at the pair being converted.
  i += 2;
  // Marker pairs 30 C0 and 30 C1 produce no output. The flag is the only trace they leave for the
  // caller.
  if (isMarker(q)) {
    p.flags |= 2;
    return 0;
  }
  const std::uint16_t vud = static_cast<std::uint16_t>(q[0] << 8 | q[1]);
  std::uint16_t code = 0;
  if (target == VudTarget::Sjis) {
    const int r = smdakanji::vudchartosjis(vud, &code);
    if (r < 0) return -1;
    // A result of 1 asks for the substitute, whereas a negative one ends the conversion.
    if (r == 1) return putSjisSubstitute(p);
    return p.out.put2(code) ? 0 : kFull;
  }
  bool cs3 = false;
  const int r = smdakanji::vudchartoeuc(vud, &code, &cs3);
  if (r < 0) return -1;
  if (r == 1) return putEucSubstitute(p);
  // The standard form marks these characters with a leading 0x8F, which makes three bytes of
  // output.
  if (cs3 && p.standard) return p.out.put(0x8F) && p.out.put2(code) ? 0 : kFull;
  // Without the prefix, the cleared top bit of the second byte carries the distinction: code
  // 0xB0A1 is written as B0 21. readEucChar recognises this and sets the bit again.
  if (cs3) return p.out.put2(code & 0xFF7F) ? 0 : kFull;
  return p.out.put2(code) ? 0 : kFull;
}

LONG vudText(Pass& p, VudTarget target) {
  const BYTE* table = forwardTable(p.selector);
  const bool euc = target == VudTarget::Euc;
  const bool kanaPrefix = euc && p.standard;
  // Mixed text needs the 0x8E prefix to tell kana from the first byte of a pair, and only the
  // standard form writes it.
  if (p.form == 3 && euc && !p.standard) return -1;
  bool dbcs = false;
  for (DWORD i = 0; i < p.len;) {
    LONG r = 0;
    const BYTE b = p.src[i];
    if (p.form == 1) {
      // Form 1 treats every byte as a character, so 0x28 and 0x29 are mapped through the table
      // here and do not act as shift codes.
      r = putMapped(p, table, b, true, kanaPrefix);
      ++i;
    } else if (p.form == 2) {
      r = vudPair(p, i, target);
    } else if (p.form == 3) {
      // Shift codes switch the state and are not copied to the output. They are looked for only at
      // a character boundary, because vudPair consumes both bytes of a pair; a second byte of 0x28
      // is thus not mistaken for one.
      if (b == 0x28 || b == 0x29) {
        dbcs = b == 0x28;
        ++i;
      } else if (!dbcs || b == 0) {
        // A substitute that is a Shift-JIS lead byte is refused only when the target is Shift-JIS,
        // where it would swallow the next byte; form 1 refuses it for both targets.
        r = putMapped(p, table, b, !euc, kanaPrefix);
        ++i;
      } else {
        r = vudPair(p, i, target);
      }
    } else {
      return -1;
    }
    if (r < 0) return r;
  }
  return p.flags;
}

// ---- Shift-JIS sources ------------------------------------------------------

enum class SjisTarget { Vud, Euc };

// One Shift-JIS pair at i (NUL alone in form 2); advances i.
LONG sjisPair(Pass& p, DWORD& i, SjisTarget target) {
  // Only form 2 treats a NUL as a whole character; in form 3 the callers route it to their
  // single-byte branch.
  if (p.src[i] == 0 && p.form == 2) {
    ++i;
    return p.out.put(0) ? 0 : kFull;
  }
  if (i + 1 >= p.len) return -1;
  const std::uint16_t sjis = static_cast<std::uint16_t>(p.src[i] << 8 | p.src[i + 1]);
  i += 2;
  std::uint16_t code = 0;
  if (target == SjisTarget::Vud) {
    // Any nonzero result ends the conversion. Unlike the VUD source, this direction never uses the
    // double-byte substitute.
    if (smdakanji::sjischartovud(sjis, &code) != 0) return -1;
    return p.out.put2(code) ? 0 : kFull;
  }
  bool cs3 = false;
  if (smdakanji::sjischartoeuc(sjis, &code, &cs3) != 0) return -1;
  // The OR sets the top bit of the second byte, as the three-byte form requires; the branch below
  // writes the code as it was returned.
  if (cs3 && p.standard) return p.out.put(0x8F) && p.out.put2(code | 0x0080) ? 0 : kFull;
  return p.out.put2(code) ? 0 : kFull;
}

// A single-byte Shift-JIS character into VUD through the reverse table.
LONG sjisSingleToVud(Pass& p, const BYTE* table, DWORD& i) {
  const BYTE b = p.src[i++];
  return isSjisLead(b) ? -1 : putMapped(p, table, b, false, false);
}

LONG sjisPairToVud(Pass& p, DWORD& i) { return sjisPair(p, i, SjisTarget::Vud); }

LONG sjisToVudText(Pass& p) { return intoVudText(p, {isSjisLead, sjisSingleToVud, sjisPairToVud}); }

LONG sjisToEucText(Pass& p) {
  // Bare kana bytes would be indistinguishable from first bytes of pairs, so mixed output is
  // accepted in the standard form alone.
  if (p.form == 3 && !p.standard) return -1;
  for (DWORD i = 0; i < p.len;) {
    LONG r = 0;
    const BYTE b = p.src[i];
    if (p.form == 1) {
      if (isSjisLead(b)) return -1;
      // The prefix is tried first and the || stops there if it does not fit. In the standard form
      // B1 becomes 8E B1; otherwise it stays B1.
      r = (b >= 0xA1 && b <= 0xDF && p.standard && !p.out.put(0x8E)) || !p.out.put(b) ? kFull : 0;
      ++i;
    } else if (p.form == 2) {
      r = sjisPair(p, i, SjisTarget::Euc);
    } else if (p.form == 3) {
      // Kana must be tested before the general high-bit branch, which would otherwise read the
      // byte and its neighbour as a pair.
      if (b >= 0xA1 && b <= 0xDF) {
        r = p.out.put(0x8E) && p.out.put(b) ? 0 : kFull;
        ++i;
      } else if (b & 0x80) {
        r = sjisPair(p, i, SjisTarget::Euc);
      } else {
        r = p.out.put(b) ? 0 : kFull;
        ++i;
      }
    } else {
      return -1;
    }
    if (r < 0) return r;
  }
  return p.flags;
}

// ---- EUC sources ------------------------------------------------------------

// Reads one EUC double-byte character at i (form 2 rules of the EUC form);
// -1 when the bytes are none.
LONG readEucChar(const Pass& p, DWORD& i, std::uint16_t* code, bool* cs3) {
  const BYTE* s = p.src;
  if (p.standard && s[i] == 0x8F) {
    // The length test comes first, so a sequence cut off at the end of the input is refused before
    // its missing bytes are read.
    if (i + 2 >= p.len || !isEucByte(s[i + 1]) || !isEucByte(s[i + 2])) return -1;
    *code = static_cast<std::uint16_t>(s[i + 1] << 8 | s[i + 2]);
    *cs3 = true;
    i += 3;
    return 0;
  }
  if (i + 1 >= p.len) return -1;
  const BYTE a = s[i], b = s[i + 1];
  if (!p.standard && a >= 0xA1 && b >= 0x21 && b <= 0x7E) {
    *code = static_cast<std::uint16_t>(a << 8 | b | 0x80);
    *cs3 = true;
  } else if (isEucByte(a) && isEucByte(b)) {
    *code = static_cast<std::uint16_t>(a << 8 | b);
    *cs3 = false;
  } else {
    return -1;
  }
  i += 2;
  return 0;
}

enum class EucTarget { Vud, Sjis };

LONG eucChar(Pass& p, DWORD& i, EucTarget target) {
  // A single NUL is one byte in and one byte out; readEucChar would refuse it.
  if (p.src[i] == 0) {
    ++i;
    return p.out.put(0) ? 0 : kFull;
  }
  std::uint16_t code = 0;
  bool cs3 = false;
  if (readEucChar(p, i, &code, &cs3) != 0) return -1;
  // No result code is checked for this target, so past readEucChar only a full buffer can fail it.
  if (target == EucTarget::Vud) return p.out.put2(smdakanji::euchartovud(code, cs3)) ? 0 : kFull;
  std::uint16_t sjis = 0;
  const int r = smdakanji::euchartosjis(code, cs3, &sjis);
  if (r < 0) return -1;
  if (r == 1) return putSjisSubstitute(p);
  return p.out.put2(sjis) ? 0 : kFull;
}

// A single-byte EUC character into VUD (a leading SS2 skipped).
LONG eucSingleToVud(Pass& p, const BYTE* table, DWORD& i) {
  // The increment happens only when 0x8E was seen. Input that ends right after the prefix finishes
  // successfully with nothing written for it.
  if (p.src[i] == 0x8E && ++i >= p.len) return 0;
  const BYTE b = p.src[i++];
  // Keeps out 0x8F and a second 0x8E as well as bytes that only make sense in a pair.
  if ((b >= 0x80 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC)) return -1;
  return putMapped(p, table, b, false, false);
}

LONG eucPairToVud(Pass& p, DWORD& i) { return eucChar(p, i, EucTarget::Vud); }
// 0x8E is deliberately not counted: in mixed text it goes to eucSingleToVud, which consumes the
// prefix and the kana byte together, so that byte is never examined here as a possible first byte.
bool isEucDouble(unsigned b) { return b >= 0xA1 || b == 0x8F; }

LONG eucToVudText(Pass& p) {
  if (p.form == 3 && !p.standard) return -1;
  return intoVudText(p, {isEucDouble, eucSingleToVud, eucPairToVud});
}

LONG eucToSjisText(Pass& p) {
  if (p.form == 3 && !p.standard) return -1;
  for (DWORD i = 0; i < p.len;) {
    LONG r = 0;
    const BYTE b = p.src[i];
    if (p.form == 1) {
      // The prefix has no place in Shift-JIS, so it is dropped: 8E B1 becomes B1. The next byte
      // goes through the loop as an ordinary single byte.
      if (p.standard && b == 0x8E) {
        ++i;
        continue;
      }
      if (isSjisLead(b)) return -1;
      r = p.out.put(b) ? 0 : kFull;
      ++i;
    } else if (p.form == 2) {
      r = eucChar(p, i, EucTarget::Sjis);
    } else if (p.form == 3) {
      if (b <= 0x7E) {
        r = p.out.put(b) ? 0 : kFull;
        ++i;
      } else if (b == 0x8E) {
        // Mixed text treats a prefix at the very end as an error, whereas form 1 lets it pass.
        if (i + 1 >= p.len) return -1;
        r = p.out.put(p.src[i + 1]) ? 0 : kFull;
        i += 2;
      } else {
        r = eucChar(p, i, EucTarget::Sjis);
      }
    } else {
      return -1;
    }
    if (r < 0) return r;
  }
  return p.flags;
}

// The session pass, then the built-in pass when the mode falls back.
template <typename Builtin>
LONG convertText(int kind, Builtin builtin, const BYTE* src, DWORD srclen, BYTE* dst, DWORD dstsize, DWORD* produced,
                 WORD selector, BYTE textform, const char* sbsubst, const char* dbsubst, BYTE mode,
                 miconv_session* session) {
  // A null src is accepted with a zero length and a null dst with a zero size, but produced is
  // required in every case.
  if (!produced || (srclen && !src) || (dstsize && !dst)) return -1;
  const LONG r =
      miconv_exec(src, srclen, dst, dstsize, produced, selector, textform, sbsubst, dbsubst, mode, kind, session);
  // Modes 0 and 3 fall back to the built-in tables on any session failure and on result 4. The
  // other modes fall back on 4 alone and hand every other result, failures included, straight to
  // the caller.
  if (mode == 0 || mode == 3) {
    if (r >= 0 && r != 4) return r;
  } else if (r != 4) {
    return r;
  }
  // Constructing Output resets *produced, so this must stay after the session's result has been
  // accepted or rejected. The built-in pass then converts src from its start and overwrites the
  // session's output.
  Pass p{src,
         srclen,
         Output(dst, dstsize, produced),
         selector,
         static_cast<BYTE>(textform & 0x0F),
         (textform & 0x10) != 0,
         sbsubst,
         dbsubst};
  return builtin(p);
}

}  // namespace

// The lambda fixes the target, because convertText calls its built-in converter with the Pass
// alone.
ZUN_EXPORT LONG ebvudtosjis(const BYTE* src, DWORD srclen, BYTE* dst, DWORD dstsize, DWORD* produced, WORD selector,
                            BYTE textform, const char* sbsubst, const char* dbsubst, BYTE mode,
                            miconv_session* session) {
  return convertText(
      KANJI_VUD_TO_SJIS, [](Pass& p) { return vudText(p, VudTarget::Sjis); }, src, srclen, dst, dstsize, produced,
      selector, textform, sbsubst, dbsubst, mode, session);
}

// The built-in pass ignores the 0x10 bit of textform and reads only the single-byte substitute; a
// pair it cannot convert gives -1.
ZUN_EXPORT LONG sjistoebvud(const BYTE* src, DWORD srclen, BYTE* dst, DWORD dstsize, DWORD* produced, WORD selector,
                            BYTE textform, const char* sbsubst, const char* dbsubst, BYTE mode,
                            miconv_session* session) {
  return convertText(KANJI_SJIS_TO_VUD, sjisToVudText, src, srclen, dst, dstsize, produced, selector, textform, sbsubst,
                     dbsubst, mode, session);
}

// Here the 0x10 bit describes the source text. The built-in pass can substitute pairs only; single
// bytes are copied or refused.
LONG cnvkind1(const BYTE* src, DWORD srclen, BYTE* dst, DWORD dstsize, DWORD* produced, WORD selector, BYTE textform,
              const char* sbsubst, const char* dbsubst, BYTE mode, miconv_session* session) {
  return convertText(KANJI_EUC_TO_SJIS, eucToSjisText, src, srclen, dst, dstsize, produced, selector, textform, sbsubst,
                     dbsubst, mode, session);
}

// The 0x10 bit again describes the source. Of the two substitutes, the built-in pass uses only the
// single-byte one.
LONG cnvkind2(const BYTE* src, DWORD srclen, BYTE* dst, DWORD dstsize, DWORD* produced, WORD selector, BYTE textform,
              const char* sbsubst, const char* dbsubst, BYTE mode, miconv_session* session) {
  return convertText(KANJI_EUC_TO_VUD, eucToVudText, src, srclen, dst, dstsize, produced, selector, textform, sbsubst,
                     dbsubst, mode, session);
}

// The 0x10 bit now describes the output. The built-in pass uses neither substitute, so it returns
// 0 or -1.
LONG cnvkind3(const BYTE* src, DWORD srclen, BYTE* dst, DWORD dstsize, DWORD* produced, WORD selector, BYTE textform,
              const char* sbsubst, const char* dbsubst, BYTE mode, miconv_session* session) {
  return convertText(KANJI_SJIS_TO_EUC, sjisToEucText, src, srclen, dst, dstsize, produced, selector, textform, sbsubst,
                     dbsubst, mode, session);
}

// The 0x10 bit describes the output and also decides which shape of double-byte substitute is
// accepted.
LONG cnvkind4(const BYTE* src, DWORD srclen, BYTE* dst, DWORD dstsize, DWORD* produced, WORD selector, BYTE textform,
              const char* sbsubst, const char* dbsubst, BYTE mode, miconv_session* session) {
  return convertText(
      KANJI_VUD_TO_EUC, [](Pass& p) { return vudText(p, VudTarget::Euc); }, src, srclen, dst, dstsize, produced,
      selector, textform, sbsubst, dbsubst, mode, session);
}

// There is no built-in pass for this conversion, so mode 0 is turned into 3 and the session's
// result is returned unchanged, even where the other conversions would fall back.
ZUN_EXPORT LONG EbvudToUCS2(const BYTE* src, DWORD srclen, BYTE* dst, DWORD dstsize, DWORD* produced, WORD selector,
                            BYTE textform, const char* sbsubst, const char* dbsubst, BYTE mode, BYTE byteorder,
                            miconv_session* session) {
  if (mode == 0) mode = 3;
  const int kind = byteorder == 1 ? KANJI_VUD_TO_UCS2LE : KANJI_VUD_TO_UCS2;
  return miconv_exec(src, srclen, dst, dstsize, produced, selector, textform, sbsubst, dbsubst, mode, kind, session);
}

// Mode 2 goes straight to the built-in table and mode 1 relies on the session alone. Any other
// mode tries the session first and uses the table if the result is negative. The table path writes
// *jis only when it returns 0.
ZUN_EXPORT LONG vudtojis(const BYTE* vud, WORD* jis, BYTE mode, miconv_session* session) {
  if (!vud || !jis) return -1;
  if (mode != 2) {
    const LONG r = miconv_vudtojis(vud, jis, mode, session);
    if (mode == 1 || r >= 0) return r;
  }
  std::uint16_t code = 0;
  const int r = smdakanji::vudToJis(static_cast<std::uint16_t>(vud[0] << 8 | vud[1]), &code);
  if (r == 0) *jis = code;
  return r;
}

ZUN_EXPORT LONG vudtojis2(const BYTE* vud, WORD* jis, const BYTE* replacement, BYTE mode, miconv_session* session) {
  if (!vud || !jis) return -1;
  LONG r = vudtojis(vud, jis, mode, session);
  // A conversion that succeeded but gave a high byte outside 0x21 to 0x7E is treated like one with
  // no counterpart, so it takes the replacement as well.
  if (r == 0 && ((*jis >> 8) < 0x21 || (*jis >> 8) > 0x7E)) r = 1;
  if (r != 1) return r;
  if (!replacement) return -2;
  // Both bytes are checked before *jis is overwritten, so an unfit replacement returns -2 without
  // being stored.
  for (int k = 0; k < 2; ++k)
    if (replacement[k] < 0x21 || replacement[k] > 0x7E) return -2;
  // The replacement is stored in memory order: its first byte is the low byte.
  *jis = static_cast<WORD>(replacement[0] | replacement[1] << 8);
  return 1;
}

LONG ansitoucs2(const BYTE* src, DWORD srclen, BYTE* dst, DWORD dstsize, DWORD* produced, BYTE textform,
                const char* /*sbsubst*/, const char* /*dbsubst*/, int kind) {
  if (srclen == 0) return 0;
  if (!src || !dst || !produced) return -1;
  const BYTE form = textform & 0x0F;
  // Form 1 copies the bytes unchanged and does no widening, so it needs only srclen bytes of room.
  if (form == 1) {
    if (srclen > dstsize) return -1;
    std::memcpy(dst, src, srclen);
    *produced = srclen;
    return 0;
  }
  if (form != 2 && form != 3) return -1;
  // The first call only measures. The size is then checked before anything is written to dst, so a
  // buffer that is too small is left untouched.
  const int count =
      MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<const char*>(src), static_cast<int>(srclen), nullptr, 0);
  // The product is computed in 64 bits so that a large count cannot wrap round and pass the test.
  // A count of 3 needs 6 bytes.
  if (count <= 0 || 2ull * static_cast<unsigned>(count) > dstsize) return -1;
  std::vector<WCHAR> wide(static_cast<std::size_t>(count));
  MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<const char*>(src), static_cast<int>(srclen), wide.data(), count);
  for (int k = 0; k < count; ++k) {
    const unsigned c = wide[static_cast<std::size_t>(k)];
    // KANJI_ANSI_TO_UCS2 puts the high byte first, so 0x0041 becomes 00 41; any other kind gives
    // 41 00. Splitting by shifts makes the result independent of the machine's byte order.
    dst[2 * k] = static_cast<BYTE>(kind == KANJI_ANSI_TO_UCS2 ? c >> 8 : c & 0xFF);
    dst[2 * k + 1] = static_cast<BYTE>(kind == KANJI_ANSI_TO_UCS2 ? c & 0xFF : c >> 8);
  }
  *produced = 2u * static_cast<DWORD>(count);
  return 0;
}

// Turns the two-byte EUC form into the standard one with its 0x8E and 0x8F prefixes. Form 3 text
// is copied as it is, still bounded by room.
LONG euctosplit(const BYTE* src, DWORD srclen, BYTE* dst, DWORD room, DWORD* produced, BYTE textform) {
  Output out(dst, room, produced);
  const BYTE form = textform & 0x0F;
  if (form < 1 || form > 3) return -1;
  for (DWORD i = 0; i < srclen;) {
    const BYTE a = src[i];
    bool ok = true;
    if (form == 1) {
      // Kana get their prefix first; for other bytes the || is satisfied by the range test and no
      // prefix is written.
      ok = (a < 0xA1 || a > 0xDF || out.put(0x8E)) && out.put(a);
      ++i;
    } else if (form == 2) {
      if (i + 1 >= srclen) return -1;
      const BYTE b = src[i + 1];
      i += 2;
      // A pair that begins with NUL is written as two NULs, whatever its second byte holds.
      if (a == 0) {
        ok = out.put(0) && out.put(0);
      } else if (!isEucByte(a) || !((b >= 0x21 && b <= 0x7E) || isEucByte(b))) {
        return -1;
      } else if (b <= 0x7E) {
        // A second byte without its top bit marks the extra set: B0 21 becomes 8F B0 A1, so a pair
        // can grow from two bytes to three.
        ok = out.put(0x8F) && out.put(a) && out.put(b | 0x80);
      } else {
        ok = out.put(a) && out.put(b);
      }
    } else {
      ok = out.put(a);
      ++i;
    }
    if (!ok) return -1;
  }
  return 0;
}

// The reverse of euctosplit: prefixes are removed and their meaning moves back into the bytes
// themselves.
LONG eucjoin(const BYTE* src, DWORD srclen, BYTE* dst, DWORD room, DWORD* produced, BYTE textform) {
  Output out(dst, room, produced);
  const BYTE form = textform & 0x0F;
  if (form < 1 || form > 3) return -1;
  for (DWORD i = 0; i < srclen;) {
    const BYTE a = src[i];
    bool ok = true;
    if (form == 1) {
      if (a == 0x8E) {
        // A prefix at the end of the input has nothing to introduce, so the loop ends and the call
        // succeeds.
        if (++i >= srclen) break;
        ok = out.put(src[i++]);
      } else if (a >= 0xA1 && a <= 0xDF) {
        return -1;
      } else {
        ok = out.put(a);
        ++i;
      }
    } else if (form == 2) {
      const bool cs3 = a == 0x8F;
      // Stepping over the prefix first lets the length check and the reads below serve both kinds
      // of character.
      if (cs3) ++i;
      if (i + 1 >= srclen) return -1;
      const BYTE x = src[i], y = src[i + 1];
      i += 2;
      // After a 0x8F prefix a NUL is no longer padding, so it falls through to the range check and
      // is refused.
      if (x == 0 && !cs3) {
        ok = out.put(0) && out.put(0);
      } else if (!isEucByte(x) || !isEucByte(y)) {
        return -1;
      } else {
        // Clearing the top bit of the second byte replaces the prefix: 8F B0 A1 becomes B0 21. The
        // range check guarantees a result between 0x21 and 0x7E.
        ok = out.put(x) && out.put(cs3 ? y & 0x7F : y);
      }
    } else {
      ok = out.put(a);
      ++i;
    }
    if (!ok) return -1;
  }
  return 0;
}
