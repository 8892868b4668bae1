// The ANSI string helpers: lstr*, CharNext/CharPrev and the case mappings,
// all aware of code page 932's double-byte characters. Like Windows, the
// lstr* calls treat a null pointer as an empty string (or fail with null)
// instead of crashing.
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "ansi_text.h"
#include "internal.h"

namespace zun {
namespace {

unsigned char foldAscii(unsigned char c) { return c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c; }

// Applies map to every single-byte character of the n bytes at s, leaving
// both bytes of each double-byte character as they are.
template <class Map>
void mapSingleBytes(char* s, size_t n, Map map) {
  for (size_t i = 0; i < n; ++i) {
    auto b = static_cast<unsigned char>(s[i]);
    if (isCp932LeadByte(b) && i + 1 < n && s[i + 1] != 0) {
      ++i;
      continue;
    }
    s[i] = static_cast<char>(map(b));
  }
}

unsigned char toUpperAscii(unsigned char c) { return c >= 'a' && c <= 'z' ? static_cast<unsigned char>(c - 32) : c; }

int sign(int v) { return (v > 0) - (v < 0); }

}  // namespace

int compareIgnoringAsciiCase(std::string_view a, std::string_view b) {
  size_t i = 0;
  bool inPair = false;  // the byte at i is the second byte of a double-byte character
  for (; i < a.size() && i < b.size(); ++i) {
    auto x = static_cast<unsigned char>(a[i]);
    auto y = static_cast<unsigned char>(b[i]);
    if (!inPair) {
      x = foldAscii(x);
      y = foldAscii(y);
    }
    if (x != y) return x < y ? -1 : 1;
    inPair = !inPair && isCp932LeadByte(x);
  }
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

std::vector<std::string> splitAtZeros(std::string_view block) {
  std::vector<std::string> strings;
  size_t at = 0;
  while (at < block.size()) {
    size_t end = block.find('\0', at);
    if (end == std::string_view::npos) end = block.size();
    strings.emplace_back(block.substr(at, end - at));
    at = end + 1;
  }
  return strings;
}

}  // namespace zun

using namespace zun;

W32API int WINAPI lstrlenA(LPCSTR lpString) { return lpString ? static_cast<int>(std::strlen(lpString)) : 0; }

W32API int WINAPI lstrlenW(LPCWSTR lpString) {
  if (!lpString) return 0;
  int n = 0;
  while (lpString[n] != 0) ++n;
  return n;
}

W32API LPSTR WINAPI lstrcpyA(LPSTR lpString1, LPCSTR lpString2) {
  if (!lpString1 || !lpString2) return nullptr;
  std::memmove(lpString1, lpString2, std::strlen(lpString2) + 1);
  return lpString1;
}

// Copies at most iMaxLength - 1 bytes and always ends the copy with a zero.
// Like Windows it counts bytes, so a double-byte character may be cut.
W32API LPSTR WINAPI lstrcpynA(LPSTR lpString1, LPCSTR lpString2, int iMaxLength) {
  if (!lpString1 || !lpString2 || iMaxLength < 0) return nullptr;
  if (iMaxLength == 0) return lpString1;
  const size_t n = strnlen(lpString2, static_cast<size_t>(iMaxLength - 1));
  std::memmove(lpString1, lpString2, n);
  lpString1[n] = 0;
  return lpString1;
}

W32API LPSTR WINAPI lstrcatA(LPSTR lpString1, LPCSTR lpString2) {
  if (!lpString1 || !lpString2) return nullptr;
  std::memmove(lpString1 + std::strlen(lpString1), lpString2, std::strlen(lpString2) + 1);
  return lpString1;
}

// The word order of the ANSI string compare: letters compare without case
// first ("a" < "B"), and only equal texts are then ordered by case, lower case
// first ("a" < "A"). A null pointer is less than any string.
W32API int WINAPI lstrcmpA(LPCSTR lpString1, LPCSTR lpString2) {
  if (!lpString1 || !lpString2) return lpString1 == lpString2 ? 0 : (lpString1 ? 1 : -1);
  const int folded = compareIgnoringAsciiCase(lpString1, lpString2);
  if (folded != 0) return folded;
  // Same letters: the first differing letter decides, lower case first.
  return -sign(std::strcmp(lpString1, lpString2));
}

W32API int WINAPI lstrcmpiA(LPCSTR lpString1, LPCSTR lpString2) {
  if (!lpString1 || !lpString2) return lpString1 == lpString2 ? 0 : (lpString1 ? 1 : -1);
  return compareIgnoringAsciiCase(lpString1, lpString2);
}

W32API LPSTR WINAPI CharNextA(LPCSTR lpsz) {
  if (!lpsz) return nullptr;
  if (*lpsz == 0) return const_cast<LPSTR>(lpsz);
  if (isCp932LeadByte(static_cast<unsigned char>(lpsz[0])) && lpsz[1] != 0) return const_cast<LPSTR>(lpsz + 2);
  return const_cast<LPSTR>(lpsz + 1);
}

// Walks from the start, since a byte alone cannot tell whether it is the
// second byte of a double-byte character.
W32API LPSTR WINAPI CharPrevA(LPCSTR lpszStart, LPCSTR lpszCurrent) {
  if (!lpszStart || !lpszCurrent || lpszCurrent <= lpszStart) return const_cast<LPSTR>(lpszStart);
  const char* p = lpszStart;
  for (;;) {
    const char* next = p + (isCp932LeadByte(static_cast<unsigned char>(*p)) && p + 1 < lpszCurrent ? 2 : 1);
    if (next >= lpszCurrent) return const_cast<LPSTR>(p);
    p = next;
  }
}

// A pointer whose value fits in 16 bits carries a single character instead
// of a string; the mapped character comes back the same way.
W32API LPSTR WINAPI CharUpperA(LPSTR lpsz) {
  const auto value = reinterpret_cast<UINT_PTR>(lpsz);
  if (value <= 0xFFFF) return reinterpret_cast<LPSTR>(static_cast<UINT_PTR>(toUpperAscii(value & 0xFF)));
  mapSingleBytes(lpsz, std::strlen(lpsz), toUpperAscii);
  return lpsz;
}

W32API LPSTR WINAPI CharLowerA(LPSTR lpsz) {
  const auto value = reinterpret_cast<UINT_PTR>(lpsz);
  if (value <= 0xFFFF) return reinterpret_cast<LPSTR>(static_cast<UINT_PTR>(foldAscii(value & 0xFF)));
  mapSingleBytes(lpsz, std::strlen(lpsz), foldAscii);
  return lpsz;
}

W32API DWORD WINAPI CharUpperBuffA(LPSTR lpsz, DWORD cchLength) {
  if (!lpsz) return 0;
  mapSingleBytes(lpsz, cchLength, toUpperAscii);
  return cchLength;
}

W32API DWORD WINAPI CharLowerBuffA(LPSTR lpsz, DWORD cchLength) {
  if (!lpsz) return 0;
  mapSingleBytes(lpsz, cchLength, foldAscii);
  return cchLength;
}
