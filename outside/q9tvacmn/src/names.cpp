// Checks and repairs of file and folder names, read character by character
// so that the second byte of a two-byte character (0x5C, 0x7C ...) is never
// taken for a separator or a forbidden character.
#include <cstring>
#include <string_view>

#include "q9tvacmn/common.h"
#include "sjis_text.h"
#include "w32base/text.h"

namespace q9tvacmn {

size_t characterLength(const char* text) { return IsDBCSLeadByte(static_cast<BYTE>(*text)) && text[1] != '\0' ? 2 : 1; }

}  // namespace q9tvacmn

using q9tvacmn::characterLength;

namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// Single-byte characters no file name holds.
bool forbiddenInName(char c) {
  return static_cast<unsigned char>(c) < 0x20 || std::strchr("\\/:*?\"<>|", c) != nullptr;
}

// A lead byte with no trail byte is no character.
bool brokenCharacter(const char* p) { return IsDBCSLeadByte(static_cast<BYTE>(*p)) && p[1] == '\0'; }

bool validName(std::string_view name) { return !name.empty() && name != "." && name != ".."; }

}  // namespace

ZUN_EXPORT BOOL PrCmnCheckFilePath(const char* name) {
  if (!name) return FALSE;
  for (const char* p = name; *p; p += characterLength(p)) {
    if (isSeparator(*p) || *p == ':') return TRUE;
  }
  return FALSE;
}

ZUN_EXPORT BOOL PrCmnIsValidFileName(const char* text) {
  if (!text || !validName(text)) return FALSE;
  for (const char* p = text; *p; p += characterLength(p)) {
    if (brokenCharacter(p) || (characterLength(p) == 1 && forbiddenInName(*p))) return FALSE;
  }
  return TRUE;
}

// An optional drive ("C:"), then names apart by backslashes or slashes; a
// leading separator (the root) and a trailing one are allowed.
ZUN_EXPORT BOOL PrCmnIsValidDirName(const char* text) {
  if (!text || !*text) return FALSE;
  const char* p = text;
  if (((p[0] | 0x20) >= 'a' && (p[0] | 0x20) <= 'z') && p[1] == ':') p += 2;
  if (isSeparator(*p)) ++p;
  while (*p) {
    const char* start = p;
    for (; *p && !isSeparator(*p); p += characterLength(p)) {
      if (brokenCharacter(p) || (characterLength(p) == 1 && forbiddenInName(*p))) return FALSE;
    }
    if (p == start) return FALSE;  // two separators in a row
    if (*p) ++p;
  }
  return TRUE;
}

ZUN_EXPORT int PrCmnChgValidFileName(char* text, const char* replacement) {
  if (!text || !replacement || !*replacement || forbiddenInName(*replacement) ||
      IsDBCSLeadByte(static_cast<BYTE>(*replacement))) {
    return -1;
  }
  int replaced = 0;
  for (char* p = text; *p; p += characterLength(p)) {
    if (brokenCharacter(p) || (characterLength(p) == 1 && forbiddenInName(*p))) {
      *p = *replacement;
      ++replaced;
    }
  }
  return replaced;
}
