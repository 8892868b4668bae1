// Code conversion of output text on the Windows printer: the front end's
// iconv bound at open with the descriptors of the record's code system,
// the display-information library for VUD characters and the ASCII-EBCDIC
// library for single EBCDIC bytes; single and double-byte characters
// converted to what the printer draws. Every call into the three libraries
// holds the platform layer's lock 0 (their tables are not re-entrant).
#include <cstring>
#include <string>

#include "winprinter.h"

namespace {

constexpr int kKindAsciiEbcdic = 22, kKindConverter = 23, kKindOutsideConverter = 24, kKindDisplayInfo = 25;
constexpr UINT kDisplayInfoEntry = 104;
constexpr BYTE kSingleShift2 = 0x8E, kExternal = 0xFF;
const char kRegistryKey[] = "SOFTWARE\\Halvex\\KORVEN\\Korven";
// iconv_open answers a failure with -1 cast to a pointer, not with null. openDescriptor turns that
// into null, so the rest of the code tests descriptors against null alone.
void* const kNoDescriptor = reinterpret_cast<void*>(-1);

bool isEuc(int code) { return code == 2 || code == 7; }
bool isVud(int code) { return code >= 3 && code <= 6; }

DEVTBL* devtblOf(DITBL* d) { return d->output ? reinterpret_cast<DEVTBL*>(mpccm_GetDevtbl(d->output)) : nullptr; }

// On failure the entry is left null, and the callers rely on that: several conversions test the
// entry pointer itself to decide whether a library can be used.
template <typename F>
bool bind(HMODULE module, const char* name, F* entry, DWORD* error) {
  *entry = reinterpret_cast<F>(reinterpret_cast<void*>(ExMpModGetAddress(module, name, error)));
  return *entry != nullptr;
}

void fail(MpStatusContext* s, const char* code, WORD detail, DWORD error, const char* routine, const char* callee) {
  mpWinStatus(s, code, detail, error);
  MP_TRACE(s, routine, callee, error);
}

// Holds lock 0 for the length of a scope. The bare blocks around the library calls keep that scope
// down to the call itself, and the lock is released on every way out.
struct Locked {
  Locked() { ExMpModLockThread(0); }
  ~Locked() { ExMpModUnlockThread(0); }
};

void* openDescriptor(MpWinConversion& c, const char* to, const char* from) {
  void* descriptor;
  {
    Locked lock;
    descriptor = c.iconvOpen(to, from);
  }
  return descriptor == kNoDescriptor ? nullptr : descriptor;
}

// Takes the slot by reference and clears it, so closing twice does nothing the second time.
// Without a bound iconvClose the descriptor is only forgotten, which is why mpfop330_code binds
// that entry before it opens anything.
void closeDescriptor(MpWinConversion& c, void*& descriptor) {
  if (descriptor && c.iconvClose) {
    Locked lock;
    c.iconvClose(descriptor);
  }
  descriptor = nullptr;
}

// The front end's file: module kind 24 in the folder the registry names
// (the product's own converter), else module kind 23.
std::string frontEndName(DITBL* d, DEVTBL* b) {
  DWORD error = 0;
  HKEY key = nullptr;
  char folder[EXMP_PATH_SIZE] = "";
  if (ExApi_RegOpenKeyEx(HKEY_LOCAL_MACHINE, kRegistryKey, 0, KEY_READ, &key, &error) == ERROR_SUCCESS) {
    DWORD size = sizeof folder - 1;
    DWORD type = 0;
    // A failed query may have left part of a value in the buffer; emptying it selects the ordinary
    // module below.
    if (ExApi_RegQueryValueEx(key, "insdir", nullptr, &type, reinterpret_cast<LPBYTE>(folder), &size, &error) !=
        ERROR_SUCCESS)
      folder[0] = 0;
    // A registry string may be stored without its terminator, so the last byte, kept out of the
    // size passed in, is forced to zero.
    folder[sizeof folder - 1] = 0;
    ExApi_RegCloseKey(key, &error);
  }
  if (!folder[0]) return ExMpModGetName(d->module, kKindConverter);
  // The flag is read again in mpfwr_jpncnv, where it sends user-defined EUC codes through iconv
  // instead of the arithmetic mapping.
  b->state |= MP_DEVTBL_CONV_PRODUCT;
  std::string path = folder;
  if (path.back() != '\\') path += '\\';
  const char* name = ExMpModGetName(d->module, kKindOutsideConverter);
  return path + (name ? name : "");
}

int openDescriptors(DITBL* d, MpWinConversion& c) {
  const int code = d->recordCodeSystem;
  bool ok = true;
  // The first failure stops the later opens. Descriptors opened before it stay in their slots, and
  // the caller closes them through unloadFrontEnd.
  auto open = [&](void*& slot, const char* to, const char* from) {
    if (ok) ok = (slot = openDescriptor(c, to, from)) != nullptr;
  };
  // Code 2 runs through this step and the next one: sourceA reads the EUC text, while sourceB and
  // kana form the Shift-JIS pair in both directions. With vudSwitch sourceA yields VUD codes,
  // which mpfwr_EucToVudKana then looks up.
  if (code == 2) open(c.sourceA, d->winText.vudSwitch ? "vudkana" : "sjis", "ujis");
  if (code == 2 || code == 3 || code == 6) {
    open(c.sourceB, "sjis", "vudkana");
    open(c.kana, "vudkana", "sjis");
  } else if (code == 4 || code == 5) {
    open(c.sourceB, "sjis", "vudascii");
    open(c.ascii, "vudascii", "sjis");
  } else if (code == 7) {
    open(c.sourceA, "sjis", "s90");
  }
  return ok ? 0 : -1;
}

void closeDescriptors(MpWinConversion& c) {
  for (void** slot : {&c.sourceA, &c.sourceB, &c.kana, &c.ascii}) closeDescriptor(c, *slot);
}

void unloadFrontEnd(MpWinConversion& c) {
  // The descriptors go first, because iconv_close is code inside the module unloaded next. The
  // entries are cleared afterwards so that later calls see them as absent.
  closeDescriptors(c);
  if (c.frontEnd) ExMpModUnload(c.frontEnd);
  c.frontEnd = nullptr;
  c.iconvOpen = nullptr;
  c.iconv = nullptr;
  c.iconvClose = nullptr;
}

void unloadDisplayInfo(MpWinConversion& c) {
  if (c.displayInfo) ExMpModUnload(c.displayInfo);
  c.displayInfo = nullptr;
  c.getCharInfo = nullptr;
}

void unloadAsciiEbcdic(MpWinConversion& c) {
  if (c.asciiEbcdic) ExMpModUnload(c.asciiEbcdic);
  c.asciiEbcdic = nullptr;
  c.chkEbcd = nullptr;
  c.cnvAscEb = nullptr;
}

int loadDisplayInfo(MpStatusContext* s, DITBL* d, MpWinConversion& c) {
  DWORD error = 0;
  c.displayInfo = ExMpModLoad(ExMpModGetName(d->module, kKindDisplayInfo), &error);
  if (!c.displayInfo) {
    fail(s, "GF", 0x0210, error, "mpfop330_code", "ExMpModLoad");
    return -1;
  }
  char entry[32] = "";
  // The entry name comes from this module's string table, so a missing resource fails in the same
  // way as a missing export.
  if (LoadStringA(mpModuleInstance(), kDisplayInfoEntry, entry, sizeof entry) <= 0 ||
      !bind(c.displayInfo, entry, &c.getCharInfo, &error)) {
    fail(s, "GF", 0x3211, error, "mpfop330_code", "ExMpModGetAddress");
    unloadDisplayInfo(c);
    return -1;
  }
  const BYTE option = d->winText.glyphOption;
  // Option 2 becomes 0, option 1 stays 1, and everything else becomes 2; mpfwr_VudLookup passes
  // the result to the library with each character.
  c.displayOption = option == 2 ? 0 : option == 1 ? 1 : 2;
  return 0;
}

// iconv of the whole source into the conversion buffer: the bytes written,
// or -1 when the front end reports any failure or substitution.
LONG convert(MpWinConversion& c, void* descriptor, const BYTE* source, DWORD length) {
  // Descriptors are opened for the record's code system only. A conversion asking for one that was
  // not opened ends here with -1, and the caller writes its substitute.
  if (!descriptor || !c.iconv) return -1;
  const BYTE* in = source;
  DWORD inLeft = length;
  BYTE* out = c.buffer;
  DWORD outLeft = sizeof c.buffer;
  LONG result;
  {
    Locked lock;
    result = c.iconv(descriptor, &in, &inLeft, &out, &outLeft);
  }
  // The length written is what iconv used up of the buffer: if 2 bytes were stored, outLeft has
  // dropped by 2. It can be 0 on success, so callers test for more than 0 before using the buffer.
  return result == 0 ? LONG(sizeof c.buffer - outLeft) : -1;
}

void put(MpConversionRecord* r, const BYTE* bytes, DWORD length) {
  // Output beyond the destination's capacity is cut off without an error, and outputLength holds
  // the bytes stored, not the bytes wanted. A four-byte external character with a capacity of 2
  // leaves only its first two bytes.
  const DWORD n = length < r->capacity ? length : r->capacity;
  std::memcpy(r->destination, bytes, n);
  r->outputLength = LONG(n);
}

void putSjisSubstitute(const DITBL* d, MpConversionRecord* r) {
  put(r, reinterpret_cast<const BYTE*>(d->systemSubstituteFull), 2);
}

// The display-information lookup of a VUD character: a four-byte external
// character with the selector of its output kind.
void mpfwr_VudLookup(const DITBL* d, const MpWinConversion& c, const BYTE* code, MpConversionRecord* r) {
  BYTE out[2] = {};
  BYTE kind = 0;
  // Starting at 1 makes a library that is not loaded look like a failed lookup, so the substitute
  // prepared in external stays in place.
  int answer = 1;
  if (c.getCharInfo) {
    Locked lock;
    // The first code byte goes into the low half of the word: bytes 0x76 0xA7 are passed as
    // 0xA776.
    answer = c.getCharInfo(WORD(code[0] | code[1] << 8), c.displayOption, out, &kind);
  }
  BYTE external[4] = {kExternal, 1, BYTE(d->systemSubstituteFull[0]), BYTE(d->systemSubstituteFull[1])};
  if (answer == 0) {
    // Kinds 1, 2 and 3 become selectors 2, 3 and 4. Any other kind gets selector 1, the one the
    // substitute carries as well.
    external[1] = kind == 1 ? 2 : kind == 2 ? 3 : kind == 3 ? 4 : 1;
    external[2] = out[0];
    external[3] = out[1];
  }
  put(r, external, 4);
  r->escapeState = 1;
}

void mpfwr_EucToVudKana(const DITBL* d, MpWinConversion& c, MpConversionRecord* r, DWORD length) {
  const BYTE* s = r->source;
  BYTE vud[2] = {};
  // The four codes 0xF7A7 to 0xF7AA bypass iconv: the lead becomes 0x76 and the trail is kept, so
  // 0xF7A8 gives 0x76A8.
  if (length == 2 && s[0] == 0xF7 && s[1] >= 0xA7 && s[1] <= 0xAA) {
    vud[0] = 0x76;
    vud[1] = s[1];
  } else {
    const LONG n = convert(c, c.sourceA, s, length);
    const BYTE* at = c.buffer;
    LONG left = n;
    // A leading 0x28 in the converted text is not part of the code and is skipped: 28 45 66 gives
    // 45 66. Whatever follows the two code bytes is ignored.
    if (left > 0 && at[0] == 0x28) ++at, --left;
    if (left < 2) {
      const BYTE code[2] = {};
      // The blank conversion record has no getCharInfo, so the lookup writes the substitute, still
      // in the four-byte external form. A failed convert also lands here, since -1 is below 2.
      mpfwr_VudLookup(d, MpWinConversion{}, code, r);
      return;
    }
    vud[0] = at[0];
    vud[1] = at[1];
  }
  mpfwr_VudLookup(d, c, vud, r);
}

// EUC user-defined rows mapped arithmetically onto Shift-JIS 0xF040 on;
// false when the code is not in the configured user-defined area.
bool mpfwr_EucUdcToSjis(const DITBL* d, const MpWinConversion& c, MpConversionRecord* r, DWORD length) {
  const BYTE* s = r->source;
  const BYTE* code = nullptr;
  // Form 1 is a two-byte code and form 3 a three-byte code whose first byte is skipped. Other
  // forms or lengths leave code null, and the caller goes on to iconv.
  if (c.eucForm == 1 && length == 2)
    code = s;
  else if (c.eucForm == 3 && length == 3)
    code = s + 1;
  if (!code || !c.firstLead || code[0] < c.firstLead) return false;
  const unsigned lead = code[0], trail = code[1], first = c.firstLead;
  // The area spans twenty lead bytes from the first one, or runs to the end of the byte range when
  // the first is above 234. A lead past the area is answered with the substitute and true, so
  // iconv is not tried for it.
  const unsigned end = first > 234 ? 256 : first + 20;
  if (lead >= end) {
    putSjisSubstitute(d, r);
    return true;
  }
  const unsigned row = lead - first;
  // Two EUC rows share one Shift-JIS lead byte: even rows fill trails 0x40 to 0x9E, odd rows 0x9F
  // to 0xFC. The increment steps over 0x7F, which is no Shift-JIS trail. With first lead 0xF5,
  // code F5 A1 gives F0 40, F5 E0 gives F0 80, and F6 A1 gives F0 9F.
  unsigned t = row % 2 == 0 ? trail - 0x61 : trail - 3;
  if (t >= 0x7F) ++t;
  const BYTE sjis[2] = {BYTE(0xF0 + row / 2), BYTE(t)};
  put(r, sjis, 2);
  return true;
}

void convertOrSubstitute(const DITBL* d, MpWinConversion& c, void* descriptor, MpConversionRecord* r, DWORD length) {
  const LONG n = convert(c, descriptor, r->source, length);
  if (n > 0)
    put(r, c.buffer, DWORD(n));
  else
    putSjisSubstitute(d, r);
}

void putRecordSubstitute(MpConversionRecord* r, const BYTE* text, BYTE length) { put(r, text, length); }

// The source length of a character conversion, all of it consumed; false
// when there is nothing to convert or no device block to convert with.
bool startConversion(DITBL* d, MpConversionRecord* r, DWORD* length, DEVTBL** b) {
  *length = r->sourceLength > 0 ? DWORD(r->sourceLength) : 0;
  // Set before the checks, so the whole source counts as consumed even when nothing can be
  // converted; the output length is then 0.
  r->consumedLength = LONG(*length);
  r->outputLength = 0;
  *b = devtblOf(d);
  return *length > 0 && *b;
}

int variantOf(int code) { return code == 4 ? 1 : code == 5 ? 2 : 0; }

}  // namespace

int mpfop330_code(MpStatusContext* s, DITBL* d, DEVTBL* b) {
  const int code = d->recordCodeSystem;
  // These code systems need no converter, so nothing is loaded and the open succeeds.
  if (code < 2 || code == 16) return 0;
  MpWinConversion& c = b->textState.conversion;
  DWORD error = 0;
  c.frontEnd = ExMpModLoad(frontEndName(d, b).c_str(), &error);
  if (!c.frontEnd) {
    fail(s, "GG", 0x0210, error, "mpfop330_code", "ExMpModLoad");
    return -1;
  }
  // Both entries are needed before openDescriptors: one to open, the other so that unloadFrontEnd
  // can close what was opened when a later step fails.
  if (!bind(c.frontEnd, "iconv_open", &c.iconvOpen, &error) ||
      !bind(c.frontEnd, "iconv_close", &c.iconvClose, &error)) {
    fail(s, "GG", 0x0210, error, "mpfop330_code", "ExMpModGetAddress");
    unloadFrontEnd(c);
    return -1;
  }
  if (openDescriptors(d, c) != 0) {
    fail(s, "GG", 0x0210, 0, "mpfop330_code", "iconv_open");
    unloadFrontEnd(c);
    return -1;
  }
  if (!bind(c.frontEnd, "iconv", &c.iconv, &error)) {
    fail(s, "GG", 0x0210, error, "mpfop330_code", "ExMpModGetAddress");
    unloadFrontEnd(c);
    return -1;
  }
  // Code 2 with vudSwitch needs the library too, because its double-byte characters end in the
  // same lookup as those of the VUD codes. loadDisplayInfo cleans up after itself, so only the
  // front end is released here.
  if ((isVud(code) || d->winText.vudSwitch) && loadDisplayInfo(s, d, c) != 0) {
    unloadFrontEnd(c);
    return -1;
  }
  if (code == 2 && d->winText.userDefinedArea) {
    c.eucForm = BYTE(d->winText.userDefinedArea >> 8);
    // Subtracting 96 in a byte equals adding 160, which turns a row number into its EUC lead: 85
    // gives 245, or 0xF5. A result of 0 means no area to mpfwr_EucUdcToSjis.
    c.firstLead = BYTE((d->winText.userDefinedArea & 0xFF) - 96);
  }
  return 0;
}

// Answers 1 when single bytes go through iconv, 0 when the ASCII-EBCDIC library is ready and -1 on
// failure. The choice of iconv is stored in singleByteByIconv, which mpfwr_ankcnv and
// mpfwr33C_chgiconv read.
int mpfop332_kcode(MpStatusContext* s, DITBL* d, DEVTBL* b) {
  const int code = d->recordCodeSystem;
  if (d->winText.singleByteByIconv) return 1;
  if (code <= 2 || code == 7 || code == 16) {
    d->winText.singleByteByIconv = 1;
    return 1;
  }
  MpWinConversion& c = b->textState.conversion;
  DWORD error = 0;
  c.asciiEbcdic = ExMpModLoad(ExMpModGetName(d->module, kKindAsciiEbcdic), &error);
  if (!c.asciiEbcdic) {
    fail(s, "GG", 0x0210, error, "mpfop332_kcode", "ExMpModLoad");
    return -1;
  }
  // The variant is picked by entry name here, since cnvAscEb takes only the byte; chkEbcd gets it
  // as an argument from variantOf. A code outside these has no entry and fails the load.
  const char* entry = code == 4 ? "CnvAscEbs" : code == 5 ? "CnvAscEba" : isVud(code) ? "CnvAscEbk" : nullptr;
  if (!bind(c.asciiEbcdic, "ChkEbcd", &c.chkEbcd, &error) || !entry ||
      !bind(c.asciiEbcdic, entry, &c.cnvAscEb, &error)) {
    fail(s, "GG", 0x0210, error, "mpfop332_kcode", "ExMpModGetAddress");
    unloadAsciiEbcdic(c);
    return -1;
  }
  return 0;
}

void mpfwr_ankcnv(DITBL* d, PRINF*, MpConversionRecord* r) {
  DWORD length = 0;
  DEVTBL* b = nullptr;
  if (!startConversion(d, r, &length, &b)) return;
  MpWinConversion& c = b->textState.conversion;
  const bool byIconv = d->winText.singleByteByIconv;
  const BYTE byte = r->source[0];
  // The source code is tested before the target code, so the target matters only when the source
  // is neither EUC nor VUD. In the EUC case a half-width katakana loses its shift byte: 8E B1
  // gives B1.
  if (isEuc(r->sourceCode)) {
    const BYTE single = byte == kSingleShift2 && length >= 2 ? r->source[1] : byte;
    put(r, &single, 1);
  } else if (isVud(r->sourceCode)) {
    if (!byIconv && c.chkEbcd) {
      BYTE ascii;
      {
        Locked lock;
        ascii = c.chkEbcd(1, byte, variantOf(r->sourceCode));
      }
      put(r, &ascii, 1);
    } else {
      const LONG n = convert(c, c.sourceB, &byte, 1);
      if (n > 0)
        put(r, c.buffer, DWORD(n));
      else
        put(r, reinterpret_cast<const BYTE*>(&d->systemSubstituteHalf), 1);
    }
  } else if (isEuc(r->targetCode)) {
    // The reverse of the EUC source case: B1 becomes 8E B1, while 41 stays a single byte.
    const BYTE shifted[2] = {kSingleShift2, byte};
    put(r, byte >= 0x80 ? shifted : &byte, byte >= 0x80 ? 2 : 1);
  } else if (isVud(r->targetCode)) {
    if (!byIconv && c.cnvAscEb) {
      BYTE ebcdic;
      {
        Locked lock;
        ebcdic = c.cnvAscEb(byte);
      }
      put(r, &ebcdic, 1);
    } else {
      const LONG n = convert(c, r->targetCode == 4 || r->targetCode == 5 ? c.ascii : c.kana, &byte, 1);
      if (n > 0)
        put(r, c.buffer, DWORD(n));
      else
        putRecordSubstitute(r, d->substituteHalf, d->substituteHalfLength);
    }
  } else {
    put(r, r->source, length);
  }
}

void mpfwr_jpncnv(DITBL* d, PRINF*, MpConversionRecord* r) {
  DWORD length = 0;
  DEVTBL* b = nullptr;
  if (!startConversion(d, r, &length, &b)) return;
  MpWinConversion& c = b->textState.conversion;
  const int source = r->sourceCode;
  if (source == 2 && d->winText.vudSwitch) {
    mpfwr_EucToVudKana(d, c, r, length);
  } else if (source == 2) {
    if ((b->state & MP_DEVTBL_CONV_PRODUCT) || !mpfwr_EucUdcToSjis(d, c, r, length))
      convertOrSubstitute(d, c, c.sourceA, r, length);
  } else if (isVud(source)) {
    // A source of one byte is completed with zero, so the lookup always has two bytes to read.
    const BYTE code[2] = {r->source[0], length > 1 ? r->source[1] : BYTE(0)};
    mpfwr_VudLookup(d, c, code, r);
  } else if (source == 7) {
    convertOrSubstitute(d, c, c.sourceA, r, length);
  } else if (isVud(r->targetCode)) {
    const LONG n = convert(c, c.kana, r->source, length);
    if (n > 0)
      put(r, c.buffer, DWORD(n));
    else
      putRecordSubstitute(r, d->substituteFull, d->substituteFullLength);
  } else {
    put(r, r->source, length);
  }
}

int mpfwr33C_chgiconv(DITBL* d, PRINF*, int codeSystem) {
  // Only single bytes converted by iconv and the code systems 4 and 5 call for the switch; in
  // other cases the open descriptors stay as they are and 0 is returned.
  if (!d->winText.singleByteByIconv || (codeSystem != 4 && codeSystem != 5)) return 0;
  DEVTBL* b = devtblOf(d);
  if (!b) return 0;
  MpWinConversion& c = b->textState.conversion;
  if (!c.iconvOpen) return 0;
  // mpfwr_ReopenAsciiConv: the ASCII pair replaces the kana pair (an ASCII
  // descriptor already open is closed first so that none is left behind).
  for (void** slot : {&c.sourceB, &c.kana, &c.ascii}) closeDescriptor(c, *slot);
  c.sourceB = openDescriptor(c, "sjis", "vudascii");
  c.ascii = c.sourceB ? openDescriptor(c, "vudascii", "sjis") : nullptr;
  // After a failure the missing slots are null, so conversions through them write substitutes; a
  // sourceB that did open is released by mpfcl_CloseCode.
  if (!c.sourceB || !c.ascii) {
    if (d->statusContext) MP_TRACE(d->statusContext, "mpfwr33C_chgiconv", "iconv_open", 0);
    return -1;
  }
  return 0;
}

int mpfcm_CodeCheck(MpStatusContext* s, int codeKind) {
  if (codeKind == 0) return mpccm_CodeSys(nullptr, ExMpEnvSystemCode());
  if ((codeKind >= 1 && codeKind <= 7) || codeKind == 16) return codeKind;
  if (s) MP_TRACE(s, "mpfcm_CodeCheck", "code kind", DWORD(codeKind));
  // An unknown kind keeps its upper bits and gets 0xFF as its low byte: 0x0109 gives 0x01FF, which
  // mpfcd_reccode and mpfcd_outcode reduce to 0xFF.
  return (codeKind & ~0xFF) | 0xFF;
}

int mpfcd_outcode(int codeKind) { return codeKind & 0xFF; }
int mpfcd_reccode(int codeKind) { return codeKind & 0xFF; }
int mpfcd_devcode() { return 1; }

// Works after a partial or skipped open as well, because each unload step tests its own pointer.
void mpfcl_CloseCode(DEVTBL* b) {
  MpWinConversion& c = b->textState.conversion;
  unloadFrontEnd(c);
  unloadDisplayInfo(c);
  unloadAsciiEbcdic(c);
}

void mpfop_textsettings(DITBL* d) {
  MpWinTextSettings& w = d->winText;
  const DolpEnvRecord* e = d->environment;
  if (!e) return;
  // Fills a slot only if it is still unset and the environment's text is not empty. The slot
  // points into the environment record without a copy, so that record must outlive the settings.
  auto take = [](const char*& slot, const char* face) {
    if (!slot && face[0]) slot = face;
  };
  take(w.ankDefault, e->singleByteFace);
  take(w.japaneseDefault, e->defaultFace);
  take(w.minchoJapanese, e->faceFamily1[0]);
  take(w.minchoAnk, e->faceFamily1[1]);
  take(w.gothicJapanese, e->faceFamily2[0]);
  take(w.gothicAnk, e->faceFamily2[1]);
  if (!w.glyphPaths[0] && e->glyphFolder[0]) w.glyphPaths[0] = e->glyphFolder;
  if (!w.glyphModule && e->glyphModule[0]) w.glyphModule = e->glyphModule;
  if (!w.glyphEntry && e->glyphEntry[0]) w.glyphEntry = e->glyphEntry;
}

// The initialisers follow the member order of MpCodeRoutines. mpfcd_reccode and mpfcd_outcode have
// the same signature, so swapping them would still compile.
const MpCodeRoutines kMpWinCodeRoutines = {mpfwr_ankcnv,  mpfwr_jpncnv,  mpfwr33C_chgiconv, mpfcm_CodeCheck,
                                           mpfcd_reccode, mpfcd_outcode, mpfcd_devcode};
