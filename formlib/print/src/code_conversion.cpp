// Code conversion of records, form texts and system texts. Unicode records
// convert as whole strings through the platform layer; every other text
// goes character by character through the back-end's single-byte and
// double-byte converters, or the platform one character at a time when the
// target is Unicode.
#include "code_conversion.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "device_commands.h"

namespace {

// Platform code kinds of UCS-2 by the byte-order switch.
BYTE ucs2Kind(const MpOutput* o) { return o->byteOrderSwitch ? EXMP_CODE_UCS2_LE : EXMP_CODE_UCS2_BE; }

BYTE sourceSpace(BYTE codeSystem) { return codeSystem == 1 || codeSystem == 2 || codeSystem == 7 ? 0x20 : 0x40; }

// Length of a character by its class; classes without a length count one.
DWORD classLength(BYTE cls) {
  const DWORD n = cls & 0x0F;
  return n >= 1 && n <= 4 ? n : 1;
}

// The bytes of `text` that fit `capacity`, cut at a whole character of
// the code kind.
DWORD wholeCharacters(EXMPTBL* module, const BYTE* text, DWORD length, DWORD capacity, int codeKind) {
  if (length <= capacity) return length;
  BYTE shift = 0;
  DWORD at = 0;
  while (at < length) {
    const DWORD n = classLength(mpccm_CharType(module, text, at, length, 0, &shift, codeKind));
    if (at + n > capacity) break;
    at += n;
  }
  return at;
}

// Appends to a bounded buffer; false once it is full.
struct Sink {
  BYTE* at;
  DWORD used = 0;
  DWORD size;
  bool put(const BYTE* p, DWORD n) {
    if (used + n > size) return false;
    std::memcpy(at + used, p, n);
    used += n;
    return true;
  }
};

// The Unicode path: whole strings through the platform converter.
int unicodePath(MpOutput* o, MpConversionRecord* r) {
  BYTE* work = o->conversionWork[0];
  BYTE* converted = o->conversionWork[1];
  const DWORD n = DWORD(std::min<LONG>(r->sourceLength, MP_CONVERSION_SOURCE_MAX));
  std::memcpy(work, r->source, n);
  if (r->unicodeSource == EXMP_CODE_UCS2_BE || r->unicodeSource == EXMP_CODE_UCS2_LE) {
    // A zero unit becomes U+0020 in the record's byte order, a unit at a
    // time.
    const BYTE space[2] = {BYTE(r->unicodeSource == EXMP_CODE_UCS2_BE ? 0 : 0x20),
                           BYTE(r->unicodeSource == EXMP_CODE_UCS2_BE ? 0x20 : 0)};
    WORD blank = 0;
    std::memcpy(&blank, space, 2);
    for (DWORD i = 0; i + 1 < n; i += 2) {
      WORD unit = 0;
      std::memcpy(&unit, work + i, 2);
      unit = unit ? unit : blank;
      std::memcpy(work + i, &unit, 2);
    }
  } else {
    for (DWORD i = 0; i < n; ++i)
      if (!work[i]) work[i] = 0x20;
  }
  ExMpConvRequest& q = o->conversionRequest;
  q.sourceKind = r->unicodeSource;
  q.targetKind = r->unicodeTarget;
  q.source = work;
  q.sourceLength = n;
  q.destination = converted;
  q.substituteSelector = r->dataKind == 1 ? 1 : 0;
  const int result = ExMpCodStrConv(o->module, &q);
  r->consumedLength = LONG(q.secondCount);
  const int targetKind =
      r->unicodeTarget == EXMP_CODE_EUC || r->unicodeTarget == EXMP_CODE_EUC2 ? r->unicodeTarget : EXMP_CODE_SJIS;
  const DWORD fits = wholeCharacters(o->module, converted, q.outputLength, r->capacity, targetKind);
  std::memcpy(r->destination, converted, fits);
  r->outputLength = LONG(fits);
  if (result < 0) return result;
  return fits < q.outputLength || DWORD(r->sourceLength) > n ? MP_CONV_TOO_LONG : result;
}

// Steps 2 to 4 of the multi-byte path: NUL bytes, full-width spaces and
// the EUC expansion; the text ends in the first work buffer.
DWORD prepare(MpOutput* o, const MpConversionRecord* r, DWORD n) {
  BYTE* second = o->conversionWork[1];
  BYTE* first = o->conversionWork[0];
  const BYTE space = sourceSpace(r->sourceCode);
  DWORD m = 0;
  const bool pairs = r->dataKind == 1 && !(r->targetCode == 16 && r->sourceCode >= 3 && r->sourceCode <= 6);
  const BYTE* source = r->source;
  const bool euc = r->sourceCode == 2 || r->sourceCode == 7;
  const bool expands = euc && (r->dataKind == 1 || r->dataKind == 2);
  if (!pairs && !expands && !std::memchr(source, 0, n)) {
    // Nothing changes: the text goes straight to the first buffer.
    std::memcpy(first, source, n);
    return n;
  }
  if (!pairs) {
    for (DWORD i = 0; i < n; ++i) {
      const BYTE c = source[i];
      second[i] = c ? c : space;
    }
    m = n;
  } else {
    for (DWORD i = 0; i < n;) {
      const BYTE a = source[i] ? source[i] : space;
      const BYTE b = i + 1 < n ? (source[i + 1] ? source[i + 1] : space) : 0;
      if (i + 1 < n && a == space && b == space) {
        second[m++] = r->sourceCode == 1 ? 0x81 : 0xA1;
        second[m++] = r->sourceCode == 1 ? 0x40 : 0xA1;
        i += 2;
      } else {
        second[m++] = a;
        ++i;
      }
    }
  }
  DWORD k = 0;
  if (euc && r->dataKind == 1) {
    DWORD i = 0;
    for (; i + 1 < m; i += 2) {
      if (second[i + 1] & 0x80) {
        first[k++] = second[i];
        first[k++] = second[i + 1];
      } else {
        first[k++] = 0x8F;
        first[k++] = second[i];
        first[k++] = BYTE(second[i + 1] | 0x80);
      }
    }
    if (i < m) first[k++] = second[i];
  } else if (euc && r->dataKind == 2) {
    for (DWORD i = 0; i < m; ++i) {
      if (second[i] & 0x80) first[k++] = 0x8E;
      first[k++] = second[i];
    }
  } else {
    std::memcpy(first, second, m);
    k = m;
  }
  return k;
}

// One character to Unicode through the platform.
DWORD platformCharacter(MpOutput* o, const BYTE* c, DWORD n, int codeKind, bool full, BYTE* out) {
  ExMpConvRequest& q = o->conversionRequest;
  q.sourceKind = BYTE(codeKind);
  q.targetKind = EXMP_CODE_EXT_UNICODE;
  q.source = c;
  q.sourceLength = n;
  q.destination = out;
  q.substituteSelector = full ? 1 : 0;
  if (ExMpCodStrConv(o->module, &q) < 0 || q.outputLength == 0) return 0;
  return q.outputLength;
}

// One character through the back-end's converter into `out` (16 bytes);
// a back-end without converters copies it.
DWORD backendCharacter(MpOutput* o, MpConversionRecord* r, const BYTE* c, DWORD n, BYTE* out, bool full) {
  const MpCodeRoutines* codes = mpBackendCodes(o->device);
  auto* convert = codes ? (full ? codes->doubleByte : codes->singleByte) : nullptr;
  if (!convert) {
    std::memcpy(out, c, n);
    return n;
  }
  MpConversionRecord one = *r;
  one.source = c;
  one.sourceLength = LONG(n);
  one.destination = out;
  one.capacity = 16;
  one.outputLength = 0;
  one.escapeState = 0;
  convert(o->device, o->printer, &one);
  if (one.escapeState) r->escapeState = 1;
  return DWORD(std::min<LONG>(std::max<LONG>(one.outputLength, 0), 16));
}

// Step 7: one single-byte character.
DWORD singleByte(MpOutput* o, MpConversionRecord* r, const BYTE* c, DWORD n, int codeKind, BYTE* out) {
  if (r->targetCode != 16) return backendCharacter(o, r, c, n, out, false);
  BYTE b[2] = {c[0], 0};
  DWORD m = 1;
  if (o->device->passCharacters) {
    m = n;
    b[1] = n > 1 ? c[1] : 0;
  } else if (codeKind == EXMP_CODE_VUD_KANA || codeKind == EXMP_CODE_VUD_ALNUM) {
    if (b[0] == 0x4F)
      b[0] = 0x6A;
    else if (b[0] == 0x5A)
      b[0] = 0x4F;
    else if (codeKind == EXMP_CODE_VUD_ALNUM && b[0] == 0x5B)
      b[0] = 0xE0;
    else if (codeKind == EXMP_CODE_VUD_ALNUM && b[0] == 0xE0)
      b[0] = 0x5B;
  }
  const DWORD written = platformCharacter(o, b, m, codeKind, false, out);
  if (written) return written;
  MP_TRACE(o->statusContext, "mpfcd_ank", "ExMpCodStrConv", 0);
  out[0] = '_';
  return 1;
}

// Step 8: one double-byte character.
DWORD doubleByte(MpOutput* o, MpConversionRecord* r, const BYTE* c, DWORD n, int codeKind, BYTE* out) {
  if (r->targetCode != 16) return backendCharacter(o, r, c, n, out, true);
  BYTE wrapped[6];
  DWORD m = n;
  if (codeKind == EXMP_CODE_VUD_KANA || codeKind == EXMP_CODE_VUD_ALNUM || codeKind == EXMP_CODE_VUD_ALNUM2) {
    wrapped[0] = 0x28;
    wrapped[1] = c[0];
    wrapped[2] = n > 1 ? c[1] : 0;
    wrapped[3] = 0x29;
    m = 4;
  } else {
    std::memcpy(wrapped, c, n);
  }
  const DWORD written = platformCharacter(o, wrapped, m, codeKind, true, out);
  if (written) return written;
  MP_TRACE(o->statusContext, "mpfcd_jpn", "ExMpCodStrConv", 0);
  const bool big = ExMpEnvByteOrder() == 6;
  out[0] = 0xFF;
  out[1] = 0x21;
  out[2] = big ? 0xFF : 0x3F;
  out[3] = big ? 0x3F : 0xFF;
  return 4;
}

// Step 9: the escapes leave the text unless kept. A character that the
// text's end cuts is dropped, as the conversion loop drops it.
DWORD removeEscapes(MpOutput* o, MpConversionRecord* r, BYTE* text, DWORD n) {
  r->escapeState = 0;
  BYTE shift = 0;
  if (r->keepEscapes == 1) {
    for (DWORD at = 0; at < n;) {
      const BYTE cls = mpccm_CharType(o->module, text, at, n, 0, &shift, EXMP_CODE_SJIS);
      if (cls == 0x24 && at + 1 < n && text[at + 1] != 1) return n;
      at += classLength(cls);
    }
  }
  DWORD k = 0;
  for (DWORD at = 0; at < n;) {
    const BYTE cls = mpccm_CharType(o->module, text, at, n, 0, &shift, EXMP_CODE_SJIS);
    const DWORD len = classLength(cls);
    if (at + len > n) break;
    switch (cls) {
      case 0x11:
        text[k++] = text[at];
        break;
      case 0x12:
        text[k++] = text[at + 1];
        break;
      case 0x22:
      case 0x23:
      case 0x24:
        text[k++] = text[at + len - 2];
        text[k++] = text[at + len - 1];
        break;
      default:
        break;
    }
    at += len;
  }
  return k;
}

// Whether a text of the code kind goes into Unicode whole through the
// platform (a half-width kana of EUC converts by its first byte alone,
// character by character).
bool convertsWhole(const MpConversionRecord* r, int codeKind, const BYTE* text, DWORD n) {
  const bool euc = codeKind == EXMP_CODE_EUC || codeKind == EXMP_CODE_EUC2;
  if (r->targetCode != 16 || (codeKind != EXMP_CODE_SJIS && !euc) || n == 0) return false;
  return !euc || !std::memchr(text, 0x8E, n);
}

// Shift-JIS and EUC text into Unicode in one platform call, into `to`: the
// same result as character by character while every character converts;
// false (and the text goes character by character) when one does not.
bool wholeToUnicode(MpOutput* o, MpConversionRecord* r, int codeKind, const BYTE* text, DWORD n, BYTE* to,
                    DWORD* length) {
  if (!convertsWhole(r, codeKind, text, n)) return false;
  const bool euc = codeKind == EXMP_CODE_EUC || codeKind == EXMP_CODE_EUC2;
  ExMpConvRequest& q = o->conversionRequest;
  const BYTE substitute = q.substituteSwitch;
  q.substituteSwitch = 0;  // a character that does not convert must fail the call
  q.sourceKind = BYTE(codeKind);
  q.targetKind = EXMP_CODE_EXT_UNICODE;
  q.source = text;
  q.sourceLength = n;
  q.destination = to;
  const int result = ExMpCodStrConv(o->module, &q);
  q.substituteSwitch = substitute;
  // The count is what was consumed, or through a routine (EUC) what was
  // left over.
  if (result != 0 || q.secondCount != (euc ? 0 : n)) return false;
  *length = q.outputLength;
  return true;
}

// One character of a text: where it starts, its length and class.
struct Character {
  DWORD at;
  DWORD length;
  BYTE cls;
};

// The whole characters of a text; one that the text's end cuts is left out,
// as the conversion loop leaves it.
std::vector<Character> charactersOf(MpOutput* o, const BYTE* text, DWORD k, int mode, int codeKind) {
  std::vector<Character> characters;
  BYTE shift = 0;
  for (DWORD at = 0; at < k;) {
    const BYTE cls = mpccm_CharType(o->module, text, at, k, mode, &shift, codeKind);
    const DWORD len = classLength(cls);
    if (at + len > k) break;
    characters.push_back({at, len, cls});
    at += len;
  }
  return characters;
}

// One character through the character-by-character converters; false once
// the output is full.
bool putCharacter(MpOutput* o, MpConversionRecord* r, const BYTE* text, const Character& c, int codeKind, Sink& out) {
  BYTE piece[16];
  DWORD m = 0;
  if (c.cls == 0x11 || c.cls == 0x12)
    m = singleByte(o, r, text + c.at, c.length, codeKind, piece);
  else if (c.cls == 0x22 || c.cls == 0x23 || c.cls == 0x24)
    m = doubleByte(o, r, text + c.at, c.length, codeKind, piece);
  return out.put(piece, m);
}

// Characters that a whole conversion refused alone (the front end or the
// platform substitutes them), by code kind and bytes. A text is converted
// around them at once instead of being halved down to them again, so a
// record with such a character costs a call for each run between them.
// Only a hint: a listed character that would convert costs its own call
// and gives what its run would have given, so no result depends on the
// list.
class RefusedCharacters {
 public:
  bool has(int codeKind, const BYTE* text, const Character& c) const {
    const int at = slot(codeKind, text, c);
    return at >= 0 && marks_[size_t(at)];
  }
  void add(int codeKind, const BYTE* text, const Character& c) {
    const int at = slot(codeKind, text, c);
    if (at < 0) return;
    marks_[size_t(at)] = true;
    any_ = true;
  }
  bool empty() const { return !any_; }

 private:
  // A mark for each one- and two-byte code and each three-byte code by its
  // last two bytes, of Shift-JIS and of EUC; -1 for anything else.
  static int slot(int codeKind, const BYTE* text, const Character& c) {
    const int kind = codeKind == EXMP_CODE_SJIS ? 0 : codeKind == EXMP_CODE_EUC || codeKind == EXMP_CODE_EUC2 ? 1 : -1;
    if (kind < 0 || c.length < 1 || c.length > 3) return -1;
    const BYTE* b = text + c.at;
    const int code = c.length == 1 ? b[0] : c.length == 2 ? b[0] << 8 | b[1] : b[1] << 8 | b[2];
    return ((kind * 2 + (c.length == 3 ? 1 : 0)) << 16) | code;
  }
  std::vector<bool> marks_ = std::vector<bool>(4 << 16);
  bool any_ = false;
};

// One list a thread: a hint needs no lock.
RefusedCharacters& refusedCharacters() {
  thread_local RefusedCharacters list;
  return list;
}

// One character: whole when it converts alone (the same result as
// character by character), else noted as refused and character by
// character.
bool putSingle(MpOutput* o, MpConversionRecord* r, const BYTE* text, const Character& c, int codeKind, Sink& out) {
  DWORD length = 0;
  if (out.size - out.used >= 4 * c.length + 2 &&
      wholeToUnicode(o, r, codeKind, text + c.at, c.length, out.at + out.used, &length)) {
    out.used += length;
    return true;
  }
  if (convertsWhole(r, codeKind, text + c.at, c.length)) refusedCharacters().add(codeKind, text, c);
  return putCharacter(o, r, text, c, codeKind, out);
}

// Characters first to last (not included) into Unicode: whole where they
// convert whole and their result surely fits (four bytes a source byte and
// the terminator), else as two halves, down to single characters. A
// substituted character or a half-width kana thus costs a few calls, not a
// call for every character of the text, and the result is what the
// character-by-character loop writes. False once the output is full.
bool putHalving(MpOutput* o, MpConversionRecord* r, const BYTE* text, const std::vector<Character>& characters,
                size_t first, size_t last, int codeKind, Sink& out) {
  if (last - first == 1) return putSingle(o, r, text, characters[first], codeKind, out);
  const DWORD from = characters[first].at, to = characters[last - 1].at + characters[last - 1].length;
  DWORD length = 0;
  if (out.size - out.used >= 4 * (to - from) + 2 &&
      wholeToUnicode(o, r, codeKind, text + from, to - from, out.at + out.used, &length)) {
    out.used += length;
    return true;
  }
  const size_t middle = first + (last - first) / 2;
  return putHalving(o, r, text, characters, first, middle, codeKind, out) &&
         putHalving(o, r, text, characters, middle, last, codeKind, out);
}

// The characters into Unicode: the characters refused before go alone,
// the runs between them through putHalving.
bool putCharacters(MpOutput* o, MpConversionRecord* r, const BYTE* text, const std::vector<Character>& characters,
                   int codeKind, Sink& out) {
  const RefusedCharacters& refused = refusedCharacters();
  size_t run = 0;
  for (size_t i = 0; i < characters.size() && !refused.empty(); ++i) {
    if (!refused.has(codeKind, text, characters[i])) continue;
    if (run < i && !putHalving(o, r, text, characters, run, i, codeKind, out)) return false;
    if (!putCharacter(o, r, text, characters[i], codeKind, out)) return false;
    run = i + 1;
  }
  return run == characters.size() || putHalving(o, r, text, characters, run, characters.size(), codeKind, out);
}

// The multi-byte path.
int multiBytePath(MpOutput* o, MpConversionRecord* r) {
  const DWORD n = DWORD(std::min<LONG>(r->sourceLength, MP_CONVERSION_SOURCE_MAX));
  const int codeKind = mpccm_CodeKind(o, r->sourceCode);
  const DWORD k = prepare(o, r, n);
  BYTE* text = o->conversionWork[0];
  BYTE* result = text;
  DWORD length = k;
  bool cut = DWORD(std::max<LONG>(r->sourceLength, 0)) > n;
  if (r->sourceCode != r->targetCode && wholeToUnicode(o, r, codeKind, text, k, o->conversionWork[1], &length)) {
    result = o->conversionWork[1];
  } else if (r->sourceCode != r->targetCode && r->targetCode == 16 &&
             (codeKind == EXMP_CODE_SJIS || codeKind == EXMP_CODE_EUC || codeKind == EXMP_CODE_EUC2)) {
    Sink out{o->conversionWork[1], 0, MP_CONVERSION_BUFFER};
    const int mode = r->dataKind == 1 ? 1 : r->dataKind == 2 ? 2 : 0;
    const std::vector<Character> characters = charactersOf(o, text, k, mode, codeKind);
    if (!characters.empty() && !putCharacters(o, r, text, characters, codeKind, out)) cut = true;
    result = o->conversionWork[1];
    length = out.used;
  } else if (r->sourceCode != r->targetCode) {
    Sink out{o->conversionWork[1], 0, MP_CONVERSION_BUFFER};
    const int mode = r->dataKind == 1 ? 1 : r->dataKind == 2 ? 2 : 0;
    BYTE shift = 0;
    for (DWORD at = 0; at < k;) {
      const BYTE cls = mpccm_CharType(o->module, text, at, k, mode, &shift, codeKind);
      const DWORD len = classLength(cls);
      if (at + len > k) break;
      BYTE piece[16];
      DWORD m = 0;
      if (cls == 0x11 || cls == 0x12)
        m = singleByte(o, r, text + at, len, codeKind, piece);
      else if (cls == 0x22 || cls == 0x23 || cls == 0x24)
        m = doubleByte(o, r, text + at, len, codeKind, piece);
      if (!out.put(piece, m)) {
        cut = true;
        break;
      }
      at += len;
    }
    result = o->conversionWork[1];
    length = out.used;
    if (r->escapeState == 1) length = removeEscapes(o, r, result, length);
  }
  const int targetKind = mpccm_CodeKind(o, r->targetCode) == EXMP_CODE_EUC ? EXMP_CODE_EUC : EXMP_CODE_SJIS;
  const DWORD fits = wholeCharacters(o->module, result, length, r->capacity, targetKind);
  std::memcpy(r->destination, result, fits);
  r->outputLength = LONG(fits);
  return cut || fits < length ? MP_CONV_TOO_LONG : 0;
}

// Which target a selector asks for, and its Unicode target kind.
struct Target {
  BYTE codeSystem;
  BYTE unicodeKind;
};
Target targetOf(const MpOutput* o, int selector) {
  switch (selector) {
    case 10:
      return {o->codeSystems[1], EXMP_CODE_EXT_UNICODE};
    case 255:
      return {o->codeSystems[2], EXMP_CODE_ANSI};
    case 0:
      return {1, EXMP_CODE_SJIS};
    default: {
      const BYTE third = o->codeSystems[3];
      return {third, BYTE(third == 16 ? EXMP_CODE_UTF8 : third == 1 ? EXMP_CODE_SJIS : EXMP_CODE_EUC)};
    }
  }
}

// mpfcd_callreccnv and mpfcd_callmedcnv.
BYTE* callConversion(MpOutput* o, int which, const char* name, int selector, int dataKind, const BYTE* source,
                     LONG length, BYTE* destination, DWORD capacity, int keepEscapes, LONG* outLength,
                     MpStatusContext* s, int* error) {
  MpConversionRecord& r = o->conversions[which];
  const Target t = targetOf(o, selector);
  r.targetCode = t.codeSystem;
  r.unicodeTarget = t.unicodeKind;
  if (which == MP_CONV_RECORD) r.unicodeSource = dataKind == 1 ? ucs2Kind(o) : EXMP_CODE_UTF8;
  r.dataKind = BYTE(dataKind);
  r.source = source;
  r.sourceLength = length < 0 ? 0 : length;
  r.destination = destination;
  r.capacity = capacity;
  r.keepEscapes = BYTE(keepEscapes);
  r.outputLength = r.consumedLength = 0;
  r.escapeState = 0;
  const int result = mpfcd000_cdcnv(o, &r);
  if (outLength) *outLength = r.outputLength;
  if (error) *error = 0;
  if (result < 0) {
    MpStatusContext* trace = s ? s : o->statusContext;
    if (trace) MP_TRACE(trace, name, "mpfcd000_cdcnv", DWORD(result));
    if (s && error) *error = result;
  }
  return destination;
}

}  // namespace

void mpfcd_SetCnvRecs(MpOutput* o) {
  o->byteOrderSwitch = mpccm_OutByteOrder(o) != 6;
  const BYTE record = o->codeSystems[0], output = o->codeSystems[1];
  const BYTE ucs2 = ucs2Kind(o);
  const struct {
    BYTE source, target, unicodeSource, unicodeTarget;
  } kinds[4] = {{record, output, ucs2, EXMP_CODE_EXT_UNICODE},
                {record, output, ucs2, EXMP_CODE_EXT_UNICODE},
                {o->codeSystems[2], output, EXMP_CODE_ANSI, EXMP_CODE_EXT_UNICODE},
                {record, 1, ucs2, EXMP_CODE_SJIS}};
  for (int i = 0; i < 4; ++i) {
    MpConversionRecord& r = o->conversions[i];
    r = MpConversionRecord{};
    r.sourceCode = kinds[i].source;
    r.targetCode = kinds[i].target;
    r.unicodeSource = kinds[i].unicodeSource;
    r.unicodeTarget = kinds[i].unicodeTarget;
    r.reserved = 0xFFFF;
  }
  o->conversionRequest = ExMpConvRequest{};
  if (o->device->commandInfo) o->device->commandInfo->byteOrder = o->byteOrderSwitch;
}

void mpfcd_SetSubstChar(MpOutput* o) {
  DITBL* d = o->device;
  if (o->printer->modelKind == MP_PRINTER_XML) return;
  const DolpEnvRecord* env = o->environment;
  if (env) {
    d->systemSubstituteFull[0] = env->substituteFull[0];
    d->systemSubstituteFull[1] = env->substituteFull[1];
    d->systemSubstituteHalf = env->substituteHalf;
  }
  const bool big = ExMpEnvByteOrder() == 6;
  struct Pair {
    BYTE full[4];
    BYTE fullLength;
    BYTE half;
  };
  Pair p{};
  switch (o->codeSystems[0]) {
    case 1:
      p = {{0x81, 0x51}, 2, 0x5F};
      break;
    case 2:
    case 7:
      p = {{0xA1, 0xB2}, 2, 0x5F};
      break;
    case 3:
    case 4:
    case 5:
      p = {{0xA1, 0xB2}, 2, 0x6D};
      break;
    case 16:
      p = {{0xFF, 0x21, BYTE(big ? 0xFF : 0x3F), BYTE(big ? 0x3F : 0xFF)}, 4, 0x5F};
      break;
    default:
      break;
  }
  std::memcpy(d->substituteFull, p.full, 4);
  d->substituteFullLength = p.fullLength;
  d->substituteHalf[0] = p.half;
  d->substituteHalfLength = p.half ? 1 : 0;
  if (d->systemSubstituteHalf) {
    BYTE half[8];
    LONG n = 0;
    const BYTE system = BYTE(d->systemSubstituteHalf);
    mpfcd_systoaplcnvbuff(o, 2, &system, 1, half, sizeof half, &n, nullptr, nullptr);
    if (n >= 1) {
      const LONG k = std::min<LONG>(n, 4);
      std::memcpy(d->substituteHalf, half, size_t(k));
      d->substituteHalfLength = BYTE(k);
    }
  }
  ExMpConvRequest& q = o->conversionRequest;
  q.substituteSwitch = 1;
  q.oneByteSubstitute[0] = d->systemSubstituteHalf;
  q.twoByteSubstitute[0] = d->systemSubstituteFull[0];
  q.twoByteSubstitute[1] = d->systemSubstituteFull[1];
}

int mpfcd001_chgiconv(DITBL* d, PRINF* p, int codeSystem) {
  const MpCodeRoutines* codes = mpBackendCodes(d);
  if (!codes || !codes->change) return 0;
  return codes->change(d, p, codeSystem) < 0 ? -1 : 0;
}

int mpfcd_NeedSysCnv(const MpOutput* o) { return o->codeSystems[2] == 2 && o->codeSystems[0] != 16 ? 0 : 1; }

int mpfcd000_cdcnv(MpOutput* o, MpConversionRecord* r) {
  const BYTE* source = r->source;
  const LONG length = r->sourceLength;
  const int result = o->codeSystems[0] == 16 ? unicodePath(o, r) : multiBytePath(o, r);
  r->source = source;
  r->sourceLength = length;
  return result;
}

#define MP_CONV_OWN(buffer) o->buffer, MP_CONVERSION_BUFFER
BYTE* mpfcd_RecToOut(MP_CONV_ENTRY_ARGS, int keepEscapes) {
  return callConversion(o, MP_CONV_RECORD, "mpfcd_RecToOut", 10, dataKind, source, length,
                        MP_CONV_OWN(recordTextBuffer), keepEscapes, outLength, s, error);
}
BYTE* mpfcd_RecToOutBuf(MP_CONV_BUFFER_ARGS, int keepEscapes) {
  return callConversion(o, MP_CONV_RECORD, "mpfcd_RecToOutBuf", 10, dataKind, source, length, destination, capacity,
                        keepEscapes, outLength, s, error);
}
BYTE* mpfcd_RecToSys(MP_CONV_ENTRY_ARGS) {
  return callConversion(o, MP_CONV_RECORD, "mpfcd_RecToSys", 255, dataKind, source, length,
                        MP_CONV_OWN(recordTextBuffer), 0, outLength, s, error);
}
BYTE* mpfcd_RecToSysBuf(MP_CONV_BUFFER_ARGS) {
  return callConversion(o, MP_CONV_RECORD, "mpfcd_RecToSysBuf", 255, dataKind, source, length, destination, capacity, 0,
                        outLength, s, error);
}
BYTE* mpfcd_RecToSjis(MP_CONV_ENTRY_ARGS) {
  return callConversion(o, MP_CONV_RECORD, "mpfcd_RecToSjis", 1, dataKind, source, length,
                        MP_CONV_OWN(recordTextBuffer), 0, outLength, s, error);
}
BYTE* mpfcd_RecToSjisBuf(MP_CONV_BUFFER_ARGS) {
  return callConversion(o, MP_CONV_RECORD, "mpfcd_RecToSjisBuf", 1, dataKind, source, length, destination, capacity, 0,
                        outLength, s, error);
}
BYTE* mpfcd_RecToSjisRaw(MP_CONV_ENTRY_ARGS) {
  return callConversion(o, MP_CONV_RECORD, "mpfcd_RecToSjisRaw", 0, dataKind, source, length,
                        MP_CONV_OWN(recordTextBuffer), 0, outLength, s, error);
}
BYTE* mpfcd_MedToOut(MP_CONV_ENTRY_ARGS, int keepEscapes) {
  return callConversion(o, MP_CONV_FORM, "mpfcd_MedToOut", 10, dataKind, source, length, MP_CONV_OWN(formTextBuffer),
                        keepEscapes, outLength, s, error);
}
BYTE* mpfcd_MedToOutBuf(MP_CONV_BUFFER_ARGS, int keepEscapes) {
  return callConversion(o, MP_CONV_FORM, "mpfcd_MedToOutBuf", 10, dataKind, source, length, destination, capacity,
                        keepEscapes, outLength, s, error);
}
BYTE* mpfcd_MedToSys(MP_CONV_ENTRY_ARGS) {
  return callConversion(o, MP_CONV_FORM, "mpfcd_MedToSys", 255, dataKind, source, length, MP_CONV_OWN(formTextBuffer),
                        0, outLength, s, error);
}
BYTE* mpfcd_MedToSysBuf(MP_CONV_BUFFER_ARGS) {
  return callConversion(o, MP_CONV_FORM, "mpfcd_MedToSysBuf", 255, dataKind, source, length, destination, capacity, 0,
                        outLength, s, error);
}
BYTE* mpfcd_MedToSysBufX(MP_CONV_BUFFER_ARGS, int keepEscapes) {
  return callConversion(o, MP_CONV_FORM, "mpfcd_MedToSysBufX", 255, dataKind, source, length, destination, capacity,
                        keepEscapes, outLength, s, error);
}
BYTE* mpfcd_MedToSjis(MP_CONV_ENTRY_ARGS) {
  return callConversion(o, MP_CONV_FORM, "mpfcd_MedToSjis", 1, dataKind, source, length, MP_CONV_OWN(formTextBuffer), 0,
                        outLength, s, error);
}
BYTE* mpfcd_MedToSjisBuf(MP_CONV_BUFFER_ARGS) {
  return callConversion(o, MP_CONV_FORM, "mpfcd_MedToSjisBuf", 1, dataKind, source, length, destination, capacity, 0,
                        outLength, s, error);
}
#undef MP_CONV_OWN

BYTE* mpfcd_systoaplcnvbuff(MP_CONV_BUFFER_ARGS) {
  MpConversionRecord& r = o->conversions[MP_CONV_SYSTEM];
  const BYTE target = r.targetCode;
  const BYTE unicodeTarget = r.unicodeTarget;
  r.targetCode = o->codeSystems[0];
  r.unicodeTarget = EXMP_CODE_ANSI;
  // The system conversion record converts from the system code whatever
  // the record's code is: the multi-byte path runs on its own code systems.
  r.dataKind = BYTE(dataKind);
  r.source = source;
  r.sourceLength = length;
  r.destination = destination;
  r.capacity = capacity;
  r.keepEscapes = 0;
  r.escapeState = 0;
  r.outputLength = 0;
  const int result = multiBytePath(o, &r);
  if (outLength) *outLength = r.outputLength;
  if (error) *error = s && result < 0 ? result : 0;
  if (result < 0) MP_TRACE(s ? s : o->statusContext, "mpfcd_systoaplcnvbuff", "mpfcd000_cdcnv", DWORD(result));
  r.source = source;
  r.targetCode = target;
  r.unicodeTarget = unicodeTarget;
  return destination;
}

BYTE* mpfcd_SysToOutBuf(MP_CONV_BUFFER_ARGS) {
  MpConversionRecord& r = o->conversions[MP_CONV_SYSTEM];
  r.targetCode = o->codeSystems[1];
  r.dataKind = BYTE(dataKind);
  r.source = source;
  r.sourceLength = length;
  r.destination = destination;
  r.capacity = capacity;
  r.keepEscapes = 0;
  r.escapeState = 0;
  r.outputLength = 0;
  int result = 0;
  if (r.targetCode == 16 && o->codeSystems[2] != 16) {
    // System text into Unicode: the platform converts it whole.
    ExMpConvRequest& q = o->conversionRequest;
    BYTE* converted = o->conversionWork[1];
    const DWORD n = DWORD(std::min<LONG>(std::max<LONG>(length, 0), MP_CONVERSION_SOURCE_MAX));
    q.sourceKind = BYTE(mpccm_CodeKind(o, o->codeSystems[2]));
    q.targetKind = EXMP_CODE_EXT_UNICODE;
    q.source = source;
    q.sourceLength = n;
    q.destination = converted;
    q.substituteSelector = dataKind == 1 ? 1 : 0;
    result = ExMpCodStrConv(o->module, &q);
    const DWORD fits = wholeCharacters(o->module, converted, q.outputLength, capacity, EXMP_CODE_SJIS);
    std::memcpy(destination, converted, fits);
    r.outputLength = LONG(fits);
    if (result >= 0 && (fits < q.outputLength || DWORD(std::max<LONG>(length, 0)) > n)) result = MP_CONV_TOO_LONG;
  } else {
    result = multiBytePath(o, &r);
  }
  if (outLength) *outLength = r.outputLength;
  if (error) *error = s && result < 0 ? result : 0;
  if (result < 0) MP_TRACE(s ? s : o->statusContext, "mpfcd_SysToOutBuf", "mpfcd000_cdcnv", DWORD(result));
  r.source = source;
  return destination;
}

int mpfcd_UnicodeToOutBuf(MpOutput* o, const BYTE* source, LONG length, BYTE* destination, DWORD capacity,
                          LONG* outLength) {
  MpConversionRecord r = o->conversions[MP_CONV_RECORD];
  r.unicodeSource = mpccm_OutByteOrder(o) == 6 ? EXMP_CODE_UCS2_BE : EXMP_CODE_UCS2_LE;
  r.unicodeTarget = EXMP_CODE_EXT_UNICODE;
  r.dataKind = 1;
  r.source = source;
  r.sourceLength = length;
  r.destination = destination;
  r.capacity = capacity;
  const int result = unicodePath(o, &r);
  *outLength = r.outputLength;
  return result < 0 ? result : 0;
}

BYTE* mpfcd_medtoreccnvbuff(MP_CONV_BUFFER_ARGS, int keepEscapes) {
  return callConversion(o, MP_CONV_TO_SJIS, "mpfcd_medtoreccnvbuff", 0, dataKind, source, length, destination, capacity,
                        keepEscapes, outLength, s, error);
}

// The record conversion of the text commands 7 and 99: the record's code
// into the output's, into the output's record buffer.
int mpfcd_RecordConvert(MpStatusContext* s, DITBL* d, const BYTE* data, DWORD length, int dataKind, int sourceKind, int,
                        DWORD limit, const BYTE** out, DWORD* outLength) {
  MpOutput* o = d->output;
  if (!o || !o->recordTextBuffer) {
    *out = data;
    *outLength = length;
    return 0;
  }
  const DWORD n = std::min(length, limit ? limit : length);
  LONG written = 0;
  int error = 0;
  callConversion(o, MP_CONV_RECORD, "mpfcd_RecordConvert", 10, dataKind, data, LONG(n), o->recordTextBuffer,
                 MP_CONVERSION_BUFFER, 0, &written, s, &error);
  (void)sourceKind;  // the record's data kind gives the same UCS-2 or UTF-8 kind
  *out = o->recordTextBuffer;
  *outLength = DWORD(written);
  return error < 0 ? -1 : 0;
}
