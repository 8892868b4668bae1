// BSTR: a block of a 32-bit byte length, the UTF-16 text and a 16-bit end;
// the BSTR points at the text. Blocks come from the C heap.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "com_internal.h"

namespace {

constexpr size_t kPrefix = sizeof(DWORD);

BYTE* blockOf(BSTR text) { return reinterpret_cast<BYTE*>(text) - kPrefix; }

// A BSTR of byteLength bytes copied from bytes (zero when bytes is null).
BSTR allocateBytes(const void* bytes, size_t byteLength) {
  if (byteLength > std::numeric_limits<DWORD>::max() - kPrefix - sizeof(OLECHAR) * 2) return nullptr;
  // The end is a whole OLECHAR after the bytes, also for an odd count.
  auto* block = static_cast<BYTE*>(std::malloc(kPrefix + byteLength + sizeof(OLECHAR) + 1));
  if (!block) return nullptr;
  const DWORD length = static_cast<DWORD>(byteLength);
  std::memcpy(block, &length, kPrefix);
  if (bytes) {
    std::memcpy(block + kPrefix, bytes, byteLength);
  } else {
    std::memset(block + kPrefix, 0, byteLength);
  }
  std::memset(block + kPrefix + byteLength, 0, sizeof(OLECHAR) + 1);
  return reinterpret_cast<BSTR>(block + kPrefix);
}

size_t wideLength(const OLECHAR* text) { return text ? std::char_traits<char16_t>::length(text) : 0; }

}  // namespace

W32API BSTR WINAPI SysAllocString(const OLECHAR* psz) {
  if (!psz) return nullptr;
  return allocateBytes(psz, wideLength(psz) * sizeof(OLECHAR));
}

W32API BSTR WINAPI SysAllocStringLen(const OLECHAR* strIn, UINT ui) {
  return allocateBytes(strIn, static_cast<size_t>(ui) * sizeof(OLECHAR));
}

W32API BSTR WINAPI SysAllocStringByteLen(LPCSTR psz, UINT len) { return allocateBytes(psz, len); }

W32API INT WINAPI SysReAllocStringLen(BSTR* pbstr, const OLECHAR* psz, unsigned int len) {
  if (!pbstr) return FALSE;
  BSTR copy = SysAllocStringLen(psz, len);  // psz may lie inside *pbstr
  if (!copy) return FALSE;
  SysFreeString(*pbstr);
  *pbstr = copy;
  return TRUE;
}

W32API INT WINAPI SysReAllocString(BSTR* pbstr, const OLECHAR* psz) {
  return SysReAllocStringLen(pbstr, psz, static_cast<unsigned>(wideLength(psz)));
}

W32API void WINAPI SysFreeString(BSTR bstrString) {
  if (bstrString) std::free(blockOf(bstrString));
}

W32API UINT WINAPI SysStringByteLen(BSTR bstr) {
  if (!bstr) return 0;
  DWORD length;
  std::memcpy(&length, blockOf(bstr), kPrefix);
  return length;
}

W32API UINT WINAPI SysStringLen(BSTR pbstr) { return SysStringByteLen(pbstr) / sizeof(OLECHAR); }

W32API BSTR WINAPI ZunBstrFromCp932(LPCSTR text, int length) {
  if (!text) return nullptr;
  const size_t n = length < 0 ? std::strlen(text) : static_cast<size_t>(length);
  std::u16string wide = zun::com::wideOf(std::string(text, n));
  return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

W32API int WINAPI ZunCp932FromBstr(BSTR text, LPSTR buffer, int size) {
  std::string ansi = zun::com::ansiOf(text, SysStringLen(text));
  if (size <= 0 || !buffer) return static_cast<int>(ansi.size());
  // Whole characters only: a double-byte character is never cut in two.
  size_t n = 0;
  while (n < ansi.size()) {
    const size_t step = IsDBCSLeadByteEx(932, static_cast<BYTE>(ansi[n])) ? 2 : 1;
    if (n + step > static_cast<size_t>(size - 1)) break;
    n += step;
  }
  std::memcpy(buffer, ansi.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(ansi.size());
}
