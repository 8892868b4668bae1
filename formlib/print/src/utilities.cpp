// Small routines the whole engine shares: code-system mapping, accessors of
// the output control block, the NUL-filling copy, the character class within
// a text, the glyph-file scan and the Unicode width tables.
#include <algorithm>
#include <cstdio>

#include "engine.h"

BYTE mpccm_CodeSys(const MpOutput*, int codeKind) {
  switch (codeKind) {
    case 0:
    case 9:
      return 1;
    case 1:
      return 2;
    case 2:
      return 3;
    case 3:
      return 4;
    case 4:
      return 5;
    case 11:
      return 7;
    case 5:
    case 6:
    case 7:
    case 8:
    case 10:
      return 16;
    default:
      return ExMpEnvSystemCode() != 0 ? 2 : 1;
  }
}

int mpccm_CodeKind(const MpOutput*, int codeSystem) {
  switch (codeSystem) {
    case 1:
      return 0;
    case 2:
      return 1;
    case 3:
    case 6:
      return 2;
    case 4:
      return 3;
    case 5:
      return 4;
    case 7:
      return 11;
    case 16:
      return 10;
    default:
      return ExMpEnvSystemCode();
  }
}

BYTE mpccm_SideCode(int value) { return value == 1 || value == 2 ? BYTE(value) : 0; }

int mpccm_OutCodeKind(const MpOutput* o) {
  const BYTE model = o->printer->modelKind;
  return o->codeSystems[0] == 16 || model == MP_PRINTER_PDF || model == MP_PRINTER_UNICODE ? 10 : 255;
}

int mpccm_OutByteOrder(const MpOutput* o) { return o->printer->modelKind == MP_PRINTER_PDF ? 6 : ExMpEnvByteOrder(); }

BYTE mpccm_CharType(EXMPTBL* module, const BYTE* text, DWORD at, DWORD length, int mode, BYTE* shift, int codeKind) {
  // The platform's class looks past the character's first byte (a 0xFF
  // escape at its next one, a UTF-8 lead at up to five more), so it is
  // asked of a copy padded with zeros: nothing after the text is read, and
  // what its buffer holds there never decides the class.
  BYTE c[8] = {};
  if (at < length) std::memcpy(c, text + at, std::min<DWORD>(sizeof c - 1, length - at));
  return ExMpStrCharType(module, c, mode, shift, codeKind);
}

int mpccm_FillCopy(void* destination, const void* source, BYTE fill, DWORD length) {
  auto* to = static_cast<BYTE*>(destination);
  const auto* from = static_cast<const BYTE*>(source);
  for (DWORD i = 0; i < length; ++i) to[i] = from[i] ? from[i] : fill;
  return 0;
}

DITBL* mpccm_GetDitbl(MpOutput* o) { return o->device; }
MpDeviceHead* mpccm_GetDevtbl(MpOutput* o) { return o->deviceBlock; }
EXMPTBL* mpccm_GetModCtx(MpOutput* o) { return o->module; }
MpStatusContext* mpccm_GetErrCtx(MpOutput* o) { return o->statusContext; }

namespace {

// A four-character hexadecimal name registers its code in the bitmap.
bool registerGlyph(BYTE* bitmap, const char* name, size_t length) {
  if (length != 4) return false;
  unsigned code = 0;
  for (size_t i = 0; i < 4; ++i) {
    const char c = name[i];
    const int digit = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                             : -1;
    if (digit < 0) return false;
    code = code * 16 + unsigned(digit);
  }
  bitmap[code / 8] |= BYTE(0x80 >> (code % 8));
  return true;
}

}  // namespace

// Scans the external-character folder for glyph files named after their
// code ("00A1.BMP", vertical "V00A1.BMP").
int mpc_GlyphScan(DITBL* d, LPCSTR folder) {
  if (!folder || !*folder) return -1;
  char pattern[MP_NAME_SIZE];
  const size_t n = std::strlen(folder);
  const bool separator = folder[n - 1] == '\\' || folder[n - 1] == '/';
  if (n + 7 >= sizeof pattern) return -1;
  std::snprintf(pattern, sizeof pattern, "%s%s*.BMP", folder, separator ? "" : "\\");
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA(pattern, &found);
  if (find == INVALID_HANDLE_VALUE) return -1;
  int registered = -1;
  do {
    const char* name = found.cFileName;
    const char* dot = std::strrchr(name, '.');
    if (!dot || std::strcmp(dot + 1, "BMP") != 0) continue;
    const size_t length = size_t(dot - name);
    const bool vertical = length == 5 && name[0] == 'V';
    BYTE* bitmap = d->glyphBitmaps[vertical ? 1 : 0];
    if (registerGlyph(bitmap, vertical ? name + 1 : name, vertical ? 4 : length)) registered = 0;
  } while (FindNextFileA(find, &found));
  FindClose(find);
  return registered;
}

// The status of a failed log or file write by the platform's error class:
// "20" disk full, "21" memory (at its own site), "18" any other.
DWORD mpLogErrorWord(DWORD error, BYTE site, BYTE memorySite) {
  switch (ExMpComErrorChk(error)) {
    case 1:
      return MpStatusWord('2', '0', site, 0);
    case 2:
      return MpStatusWord('2', '1', memorySite, 0);
    default:
      return MpStatusWord('1', '8', site, 0);
  }
}

char mpcwr_cdigit(const char* digits, int count) {
  int sum = 0;
  for (int i = 0; i < count; ++i) {
    int weight = (count - 1 - i) % 2 == 0 ? 3 : 1;
    sum += weight * (static_cast<unsigned char>(digits[i]) - 48);
  }
  int rest = sum % 10;
  if (rest < 0) rest += 10;
  return rest == 0 ? '0' : static_cast<char>(48 + 10 - rest);
}
