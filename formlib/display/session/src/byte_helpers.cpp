// Small byte helpers of the session logic.
#include <cstdint>
#include <cstring>

#include "session_helpers.h"

namespace {

bool aligned(const void* p) { return (reinterpret_cast<std::uintptr_t>(p) & 3) == 0; }

}  // namespace

void MdfCopyBytes(const void* source, void* target, size_t count) { std::memmove(target, source, count); }

void MdfCopyAligned(const void* source, void* target, size_t count) {
  if (!aligned(source) || !aligned(target)) {
    MdfCopyBytes(source, target, count);
    return;
  }
  const size_t words = count / 4;
  std::memmove(target, source, words * 4);
  std::memmove(static_cast<BYTE*>(target) + words * 4, static_cast<const BYTE*>(source) + words * 4, count % 4);
}

int MdfCompareBytes(const void* first, const void* second, size_t count) {
  return std::memcmp(first, second, count) == 0 ? 0 : -1;
}

int MdfCompareAligned(const void* first, const void* second, size_t count) {
  return MdfCompareBytes(first, second, count);
}

void MdfZeroBytes(void* buffer, size_t count) { std::memset(buffer, 0, count); }

// An aligned buffer is cleared in whole 4-byte words only: a count that is
// no multiple of 4 leaves its last bytes as they were.
void MdfZeroAligned(void* buffer, size_t count) {
  if (!aligned(buffer)) {
    MdfZeroBytes(buffer, count);
    return;
  }
  std::memset(buffer, 0, count / 4 * 4);
}

void MdfFillBytes(void* buffer, BYTE value, size_t count) { std::memset(buffer, value, count); }

// Unicode sessions whose second flag word lacks 0x20 keep characters low
// byte first; every other session high byte first.
void MdfFillChar2(const WCT* session, void* buffer, WORD character, size_t characters) {
  const bool lowFirst = session->codeKind == MD_CODE_KIND_UNICODE && !(session->flags2 & 0x20);
  const BYTE first = static_cast<BYTE>(lowFirst ? character & 0xFF : character >> 8);
  const BYTE second = static_cast<BYTE>(lowFirst ? character >> 8 : character & 0xFF);
  auto* bytes = static_cast<BYTE*>(buffer);
  for (size_t i = 0; i < characters; ++i) {
    bytes[2 * i] = first;
    bytes[2 * i + 1] = second;
  }
}

int MdfKeywordMatch(const char* word, const char* text) {
  const size_t n = std::strlen(word);
  return std::strncmp(word, text, n) == 0 && text[n] == '\0' ? static_cast<int>(n) : -1;
}

// Code 5 is EBCDIC: its lower-case letters stand at 0x81..0x89, 0x91..0x99
// and 0xA2..0xA9, 0x40 below their upper-case forms.
BYTE MdfToUpper(BYTE character, BYTE code) {
  if (code == 5) {
    const bool lower = (character >= 0x81 && character <= 0x89) || (character >= 0x91 && character <= 0x99) ||
                       (character >= 0xA2 && character <= 0xA9);
    return lower ? static_cast<BYTE>(character + 0x40) : character;
  }
  return character >= 'a' && character <= 'z' ? static_cast<BYTE>(character - 'a' + 'A') : character;
}
