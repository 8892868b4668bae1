// Code conversion of PDF output text: single characters between the
// record code and Shift-JIS through the code-conversion front end's iconv,
// single EBCDIC bytes through the ASCII-EBCDIC library, and the Unicode
// descriptors registered with the platform layer for output code 16.
// Every iconv_open, iconv and iconv_close holds the platform layer's lock 0.
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>

#include "engine.h"
#include "pdf/pdf_backend.h"

namespace {

// Converts single characters between the record code and Shift-JIS for PDF output. mppdf_OpenCode
// loads the converter and opens the descriptors for the record code system, and mppdf_LoadAsp adds
// the byte library for VUD codes; the PdfDevice holds what both obtain. mppdf_jpncnv then converts
// double-byte characters and mppdf_ankcnv single bytes, each falling back to a configured
// substitute when a conversion fails. mppdf_chgiconv can exchange the kana set for the ASCII set
// in between. mppdf_CloseCode and mppdf_FreeAsp release the two libraries.
constexpr int kKindAsciiEbcdic = 22;
constexpr int kKindConverter = 23;
constexpr int kKindOutsideConverter = 24;
constexpr BYTE kUnicodeOutput = 16;
constexpr BYTE kSingleShift2 = 0x8E;
const char kRegistryKey[] = "SOFTWARE\\Halvex\\KORVEN\\Korven";

bool isEuc(int code) { return code == 2 || code == 7; }
bool isVud(int code) { return code >= 3 && code <= 6; }

void fail(MpStatusContext* s, WORD location, DWORD error, const char* routine, const char* callee) {
  // Without a status context the error goes unrecorded, but the callers still return -1.
  if (!s) return;
  mpStatus(s, pdfStatus("GG", location), LONG(error));
  MP_TRACE(s, routine, callee, error);
}

// The file of the front end: module kind 24 in the folder the registry
// names, else module kind 23.
std::string mppdf_GetIconvName(DITBL* device) {
  DWORD error = 0;
  HKEY key = nullptr;
  char folder[EXMP_PATH_SIZE] = "";
  if (ExApi_RegOpenKeyEx(HKEY_LOCAL_MACHINE, kRegistryKey, 0, KEY_READ, &key, &error) == ERROR_SUCCESS) {
    // One byte is held back for the terminator, because a registry string may be stored without
    // one.
    DWORD size = sizeof folder - 1;
    DWORD type = 0;
    if (ExApi_RegQueryValueEx(key, "insdir", nullptr, &type, reinterpret_cast<LPBYTE>(folder), &size, &error) !=
        ERROR_SUCCESS) {
      // A failed query may have left part of a value; emptying the folder leads to the file of
      // module kind 23 below.
      folder[0] = 0;
    }
    folder[sizeof folder - 1] = 0;
    ExApi_RegCloseKey(key, &error);
  }
  if (!folder[0]) return ExMpModGetName(device->module, kKindConverter);
  char path[EXMP_PATH_SIZE * 2] = "";
  ExMpFilCreatePath(folder, ExMpModGetName(device->module, kKindOutsideConverter), nullptr, path);
  return path;
}

void* openUnderLock(PdfDevice* pdf, const char* to, const char* from) {
  ExMpModLockThread(0);
  void* descriptor = pdf->iconvOpen(to, from);
  ExMpModUnlockThread(0);
  // iconv_open reports failure as -1 and not as null. Turning it into null lets the rest of the
  // code test descriptors in one way.
  return descriptor == reinterpret_cast<void*>(-1) ? nullptr : descriptor;
}

// Takes the slot by reference in order to clear it, so closing the same slot twice has no effect.
void closeUnderLock(PdfDevice* pdf, void*& descriptor) {
  if (!descriptor) return;
  ExMpModLockThread(0);
  pdf->iconvClose(descriptor);
  ExMpModUnlockThread(0);
  // currentDescriptor is a second reference to one of the slots and must not outlive the
  // descriptor.
  if (pdf->currentDescriptor == descriptor) pdf->currentDescriptor = nullptr;
  descriptor = nullptr;
}

// One conversion set: record to Shift-JIS, back, and Unicode from the
// record for output code 16, registered under its code word.
struct ConversionSet {
  // The code's name as iconv_open takes it, used as source or as target depending on the
  // direction.
  const char* name;
  PdfDescriptor toSjis, fromSjis, toUnicode;
  // Used only for output code 16, when the Unicode descriptor is registered with the platform
  // layer.
  DWORD codeWord;
  WORD registerLocation;
};
constexpr ConversionSet kEuc{"u90", kEucToSjis, kSjisToEuc, kEucToUcs2, 0x10005, 0x0E12};
// Uses the same three slots as the set above and differs in name and code word, so only one of the
// two can be open at a time.
constexpr ConversionSet kS90{"s90", kEucToSjis, kSjisToEuc, kEucToUcs2, 0xB0005, 0x0E12};
constexpr ConversionSet kKana{"vudkana", kKanaToSjis, kSjisToKana, kKanaToUcs2, 0x20005, 0x0E14};
constexpr ConversionSet kAscii{"vudascii", kAsciiToSjis, kSjisToAscii, kAsciiToUcs2, 0x40005, 0x0E15};

// Opens the descriptors straight into their slots and closes nothing on failure; the caller must
// release what was opened. The slots have to be empty on entry, because they are overwritten
// without being closed.
int openSet(MpStatusContext* s, DITBL* device, PdfDevice* pdf, const ConversionSet& set) {
  void*& toSjis = pdf->descriptors[set.toSjis];
  void*& fromSjis = pdf->descriptors[set.fromSjis];
  toSjis = openUnderLock(pdf, "sjis", set.name);
  if (toSjis) fromSjis = openUnderLock(pdf, set.name, "sjis");
  if (!toSjis || !fromSjis) {
    fail(s, 0x4E10, 0, "mppdf_IconvOpenSub", "iconv_open");
    return -1;
  }
  // The Unicode descriptor is needed for output code 16 alone; for other outputs its slot is left
  // as it is.
  if (device->outputCodeSystem != kUnicodeOutput) return 0;
  void*& unicode = pdf->descriptors[set.toUnicode];
  unicode = openUnderLock(pdf, "UCS2", set.name);
  if (!unicode) {
    fail(s, 0x4E10, 0, "mppdf_IconvOpenSub", "iconv_open");
    return -1;
  }
  if (ExMpCodRegAdrIconv(device->module, unicode, set.codeWord, pdf->iconv) != 1) {
    fail(s, set.registerLocation, 0, "mppdf_IconvOpen", "ExMpCodRegAdrIconv");
    return -1;
  }
  return 0;
}

// Null means that the code system needs no converter, which mppdf_OpenCode treats as success.
const ConversionSet* setOf(int code) {
  switch (code) {
    case 2:
      return &kEuc;
    case 7:
      return &kS90;
    case 3:
    case 6:
      return &kKana;
    case 4:
    case 5:
      return &kAscii;
    default:
      return nullptr;
  }
}

int loadConverter(MpStatusContext* s, DITBL* device, PdfDevice* pdf) {
  DWORD error = 0;
  pdf->iconvModule = ExMpModLoad(mppdf_GetIconvName(device).c_str(), &error);
  if (!pdf->iconvModule) {
    fail(s, 0x0E10, error, "mppdf_OpenCode", "ExMpModLoad");
    return -1;
  }
  pdfBind(pdf->iconvModule, "iconv_open", &pdf->iconvOpen);
  pdfBind(pdf->iconvModule, "iconv", &pdf->iconv);
  pdfBind(pdf->iconvModule, "iconv_close", &pdf->iconvClose);
  if (!pdf->iconvOpen || !pdf->iconv || !pdf->iconvClose) {
    fail(s, 0x0E11, 0, "mppdf_GetIconvAdr", "ExMpModGetAddress");
    // Unloads the module and clears the entries that were found, so no half-bound converter stays
    // behind.
    mppdf_CloseCode(pdf);
    return -1;
  }
  return 0;
}

// One iconv of the whole source under lock 0: true when every byte was
// converted, with the produced length.
bool convert(PdfDevice* pdf, void* descriptor, const BYTE* source, DWORD length, BYTE* destination, DWORD capacity,
             LONG* produced) {
  if (!descriptor || !pdf->iconv) return false;
  // iconv moves the pointers and reduces the counts it is given, so it works on copies. With a
  // capacity of 8 and 6 bytes left over, the produced length is 2.
  const BYTE* in = source;
  DWORD inLeft = length;
  BYTE* out = destination;
  DWORD outLeft = capacity;
  ExMpModLockThread(0);
  const LONG result = pdf->iconv(descriptor, &in, &inLeft, &out, &outLeft);
  ExMpModUnlockThread(0);
  // iconv returns -1 on an error and a positive count for characters it could not convert
  // reversibly; both are treated as a failure here.
  if (result != 0) return false;
  *produced = LONG(capacity - outLeft);
  return true;
}

void put(MpConversionRecord* r, const BYTE* bytes, DWORD length) {
  // Output beyond the record's capacity is cut off without an error, and no terminator is added.
  const DWORD n = std::min<DWORD>(length, r->capacity);
  std::memcpy(r->destination, bytes, n);
  r->outputLength = LONG(n);
}

// The descriptor of a VUD conversion, the set opened for the code system.
void* vudDescriptor(const PdfDevice* pdf, int code, PdfDescriptor kana, PdfDescriptor ascii) {
  // Code 3 prefers the kana set and the others the ASCII set. Code 6 opens the kana set, so it
  // normally arrives here through the fallback, as does code 3 once mppdf_chgiconv has closed the
  // kana descriptors.
  void* preferred = pdf->descriptors[code == 3 ? kana : ascii];
  return preferred ? preferred : pdf->descriptors[code == 3 ? ascii : kana];
}

}  // namespace

int mppdf_OpenCode(MpStatusContext* s, DITBL* device, PdfDevice* pdf) {
  const ConversionSet* set = setOf(device->recordCodeSystem);
  if (!set) return 0;
  if (loadConverter(s, device, pdf) != 0) return -1;
  if (openSet(s, device, pdf, *set) != 0) {
    mppdf_CloseCode(pdf);
    return -1;
  }
  // Set for the EUC codes only; with a VUD code it stays as it was.
  if (isEuc(device->recordCodeSystem)) pdf->currentDescriptor = pdf->descriptors[kEucToSjis];
  return 0;
}

int mppdf_LoadAsp(MpStatusContext* s, DITBL* device, PdfDevice* pdf) {
  if (device->pdf.noAsciiEbcdic) return 0;
  const int code = device->recordCodeSystem;
  if (!isVud(code)) {
    // Remembers that the library is not wanted for this record code, so later calls return at
    // once.
    device->pdf.noAsciiEbcdic = 1;
    return 0;
  }
  DWORD error = 0;
  pdf->aspModule = ExMpModLoad(ExMpModGetName(device->module, kKindAsciiEbcdic), &error);
  if (!pdf->aspModule) {
    fail(s, 0x0E17, error, "mppdf_LoadAsp", "ExMpModLoad");
    return -1;
  }
  pdfBind(pdf->aspModule, "ChkEbcd", &pdf->chkEbcd);
  // Codes 4 and 5 each have their own table function; 3 and 6 share the third one.
  pdfBind(pdf->aspModule, code == 4 ? "CnvAscEbs" : code == 5 ? "CnvAscEba" : "CnvAscEbk", &pdf->asciiToEbcdic);
  if (!pdf->chkEbcd || !pdf->asciiToEbcdic) {
    fail(s, 0x0E18, 0, "mppdf_GetAspAdr", "ExMpModGetAddress");
    // mppdf_ankcnv tests only the module before it calls the entries, so a module with an entry
    // missing must not stay loaded.
    mppdf_FreeAsp(pdf);
    return -1;
  }
  return 0;
}

void mppdf_jpncnv(DITBL* device, MpDeviceHead* block, MpConversionRecord* r) {
  PdfDevice* pdf = pdfOf(block);
  const MpPdfSettings& o = device->pdf;
  // A negative source length counts as 0.
  const DWORD length = DWORD(std::max<LONG>(r->sourceLength, 0));
  LONG produced = 0;
  // The source code is tested first: a record code there means conversion to Shift-JIS, and
  // otherwise the target code decides.
  if (isEuc(r->sourceCode) || isVud(r->sourceCode)) {
    bool ok;
    if (isEuc(r->sourceCode)) {
      ok = convert(pdf, pdf->descriptors[kEucToSjis], r->source, length, r->destination, r->capacity, &produced);
    } else {
      // A VUD double-byte character stands between its shift codes.
      const BYTE wrapped[4] = {0x28, length > 0 ? r->source[0] : BYTE(0), length > 1 ? r->source[1] : BYTE(0), 0x29};
      // The source bytes 45 66 go in as 28 45 66 29. A missing byte is filled with 0, and the
      // length is 4 in each case.
      ok = convert(pdf, vudDescriptor(pdf, r->sourceCode, kKanaToSjis, kAsciiToSjis), wrapped, 4, r->destination,
                   r->capacity, &produced);
    }
    // A conversion that succeeds but produces nothing also gets the substitute, so the character
    // does not vanish from the output.
    if (ok && produced > 0) {
      r->outputLength = produced;
    } else {
      put(r, o.substituteSjis, 2);
    }
  } else if (isEuc(r->targetCode) || isVud(r->targetCode)) {
    void* descriptor = isEuc(r->targetCode) ? pdf->descriptors[kSjisToEuc]
                                            : vudDescriptor(pdf, r->targetCode, kSjisToKana, kSjisToAscii);
    if (convert(pdf, descriptor, r->source, length, r->destination, r->capacity, &produced) && produced > 0) {
      r->outputLength = produced;
    } else {
      put(r, o.substituteRecord, o.substituteRecordLength);
    }
  } else {
    put(r, r->source, length);
  }
  // The whole source counts as consumed even when a substitute was written, so the caller can move
  // on.
  r->consumedLength = LONG(length);
}

void mppdf_ankcnv(DITBL* device, MpDeviceHead* block, MpConversionRecord* r) {
  PdfDevice* pdf = pdfOf(block);
  const MpPdfSettings& o = device->pdf;
  const DWORD length = DWORD(std::max<LONG>(r->sourceLength, 0));
  // Only the first character is converted, yet the full length is reported as consumed.
  r->consumedLength = LONG(length);
  if (length == 0) {
    r->outputLength = 0;
    return;
  }
  const BYTE byte = r->source[0];
  LONG produced = 0;
  if (isEuc(r->sourceCode)) {
    // In EUC a half-width kana follows the single shift 8E, and its second byte is already the
    // Shift-JIS code: 8E B1 becomes B1. A shift byte without a successor is passed on as it
    // stands.
    const BYTE single = byte == kSingleShift2 && length >= 2 ? r->source[1] : byte;
    put(r, &single, 1);
  } else if (isVud(r->sourceCode)) {
    if (pdf->aspModule) {
      // The last argument chooses the table: 1 for code 4, 2 for code 5 and 0 for codes 3 and 6,
      // matching the function picked in mppdf_LoadAsp.
      const BYTE ascii = pdf->chkEbcd(1, byte, r->sourceCode == 4 ? 1 : r->sourceCode == 5 ? 2 : 0);
      put(r, &ascii, 1);
    } else if (convert(pdf, vudDescriptor(pdf, r->sourceCode, kKanaToSjis, kAsciiToSjis), &byte, 1, r->destination,
                       r->capacity, &produced) &&
               produced > 0) {
      r->outputLength = produced;
    } else {
      put(r, &o.substituteSjisHalf, 1);
    }
  } else if (isEuc(r->targetCode)) {
    const BYTE shifted[2] = {kSingleShift2, byte};
    // The reverse of the EUC case above: B1 becomes 8E B1, while a byte below 80 such as 41 stays
    // single.
    if (byte >= 0x80) {
      put(r, shifted, 2);
    } else {
      put(r, &byte, 1);
    }
  } else if (isVud(r->targetCode)) {
    if (pdf->aspModule) {
      const BYTE ebcdic = pdf->asciiToEbcdic(byte);
      put(r, &ebcdic, 1);
    } else if (convert(pdf, vudDescriptor(pdf, r->targetCode, kSjisToKana, kSjisToAscii), &byte, 1, r->destination,
                       r->capacity, &produced) &&
               produced > 0) {
      r->outputLength = produced;
    } else {
      put(r, o.substituteRecordHalf, o.substituteRecordHalfLength);
    }
  } else {
    put(r, r->source, 1);
  }
}

int mppdf_chgiconv(DITBL* device, MpDeviceHead* block, int codeSystem) {
  if (codeSystem != 4 && codeSystem != 5) return 0;
  PdfDevice* pdf = pdfOf(block);
  // An open ASCII set already serves both codes, so a repeated change does nothing.
  if (pdf->descriptors[kAsciiToSjis]) return 0;
  MpStatusContext* s = device->statusContext;
  if (!pdf->iconvModule && loadConverter(s, device, pdf) != 0) return -1;
  // Closed before the ASCII set is opened, so vudDescriptor cannot pick a kana descriptor
  // afterwards.
  for (PdfDescriptor d : {kKanaToSjis, kSjisToKana, kKanaToUcs2}) closeUnderLock(pdf, pdf->descriptors[d]);
  if (openSet(s, device, pdf, kAscii) != 0) {
    // openSet leaves closing to its caller. After this failure neither VUD set is open, and
    // characters that need iconv get the substitute.
    for (PdfDescriptor d : {kAsciiToSjis, kSjisToAscii, kAsciiToUcs2}) closeUnderLock(pdf, pdf->descriptors[d]);
    return -1;
  }
  return 0;
}

void mppdf_CloseCode(PdfDevice* pdf) {
  // The descriptors must be closed while the module is still loaded, since iconvClose points into
  // it. If that entry was not bound, no descriptor was opened.
  if (pdf->iconvClose) {
    for (void*& d : pdf->descriptors) closeUnderLock(pdf, d);
  }
  if (pdf->iconvModule) ExMpModUnload(pdf->iconvModule);
  pdf->iconvModule = nullptr;
  pdf->iconvOpen = nullptr;
  pdf->iconv = nullptr;
  pdf->iconvClose = nullptr;
  pdf->currentDescriptor = nullptr;
}

void mppdf_FreeAsp(PdfDevice* pdf) {
  if (pdf->aspModule) ExMpModUnload(pdf->aspModule);
  // Clearing the module sends mppdf_ankcnv back to its iconv path, so the entries are no longer
  // called.
  pdf->aspModule = nullptr;
  pdf->chkEbcd = nullptr;
  pdf->asciiToEbcdic = nullptr;
}
