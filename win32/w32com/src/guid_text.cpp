// GUID texts as COM prints and reads them: {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}.
#include <cstdio>
#include <cstring>

#include "com_internal.h"

namespace zun::com {

// Converts between GUIDs, their 38-character texts and the two string encodings the library uses.
// The exported functions at the end are thin layers over guidText, parseGuid and taskCopy.
// Registry paths are built from the same guidText, so printed ids and key names agree. Conversions
// ask for the length first and then fill a string of exactly that size.
std::string guidText(REFGUID g) {
  char text[40];
  std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return text;
}

namespace {

int hexDigit(char16_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// Reads `digits` hexadecimal digits at text[at].
bool readHex(const std::u16string& text, size_t at, int digits, unsigned long long& value) {
  // The caller makes sure that the digits lie inside the text; parseGuid does so by testing the
  // length first. Each step shifts by one digit, so "1F" gives 1, then 1 * 16 + 15 = 31.
  value = 0;
  for (int i = 0; i < digits; ++i) {
    int d = hexDigit(text[at + i]);
    if (d < 0) return false;
    value = value * 16 + static_cast<unsigned>(d);
  }
  return true;
}

}  // namespace

bool parseGuid(const std::u16string& text, GUID& g) {
  if (text.size() != 38 || text.front() != u'{' || text.back() != u'}') return false;
  // With the braces at 0 and 37, the groups start at 1, 10, 15, 20 and 25, each behind one of
  // these dashes.
  for (size_t dash : {9u, 14u, 19u, 24u}) {
    if (text[dash] != u'-') return false;
  }
  unsigned long long v;
  if (!readHex(text, 1, 8, v)) return false;
  // Fields are stored as they are read, so a bad digit further on leaves g partly written. The
  // result counts only when true is returned.
  g.Data1 = static_cast<DWORD>(v);
  if (!readHex(text, 10, 4, v)) return false;
  g.Data2 = static_cast<WORD>(v);
  if (!readHex(text, 15, 4, v)) return false;
  g.Data3 = static_cast<WORD>(v);
  // Where each byte's two digits start. The step from 22 to 25 passes over the dash at 24.
  static constexpr size_t kByteAt[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (int i = 0; i < 8; ++i) {
    if (!readHex(text, kByteAt[i], 2, v)) return false;
    g.Data4[i] = static_cast<BYTE>(v);
  }
  return true;
}

// Widens byte by byte without a code page. That is enough here, because a byte outside ASCII
// cannot become a brace, dash or digit and the text is rejected.
bool parseGuid(const std::string& text, GUID& g) { return parseGuid(std::u16string(text.begin(), text.end()), g); }

std::u16string wideOf(const std::string& ansi) {
  // MultiByteToWideChar treats a length of 0 as an error, so empty text is answered without it.
  if (ansi.empty()) return {};
  int n = MultiByteToWideChar(932, 0, ansi.data(), static_cast<int>(ansi.size()), nullptr, 0);
  std::u16string wide(static_cast<size_t>(n), u'\0');
  MultiByteToWideChar(932, 0, ansi.data(), static_cast<int>(ansi.size()), wide.data(), n);
  return wide;
}

std::string ansiOf(const WCHAR* wide, size_t length) {
  if (!wide || length == 0) return {};
  // The length is passed explicitly, so no terminator is needed or counted, and a zero inside the
  // text is converted like any other character.
  int n = WideCharToMultiByte(932, 0, wide, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
  std::string ansi(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(932, 0, wide, static_cast<int>(length), ansi.data(), n, nullptr, nullptr);
  return ansi;
}

std::string ansiOf(LPCOLESTR wide) {
  if (!wide) return {};
  return ansiOf(wide, std::char_traits<char16_t>::length(wide));
}

LPOLESTR taskCopy(const std::u16string& text) {
  // One more unit than size() makes room for the terminating zero, which c_str() supplies to the
  // copy.
  auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(OLECHAR)));
  if (!copy) return nullptr;
  std::memcpy(copy, text.c_str(), (text.size() + 1) * sizeof(OLECHAR));
  return copy;
}

}  // namespace zun::com

using namespace zun::com;

W32API int WINAPI StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax) {
  // The text takes 38 units and its zero goes to lpsz[38]. A smaller buffer gets nothing at all,
  // not a shortened id.
  if (!lpsz || cchMax < CHARS_IN_GUID) return 0;
  std::string text = guidText(rguid);
  for (size_t i = 0; i < text.size(); ++i) lpsz[i] = static_cast<OLECHAR>(text[i]);
  lpsz[text.size()] = 0;
  return CHARS_IN_GUID;
}

W32API HRESULT WINAPI StringFromCLSID(REFCLSID rclsid, LPOLESTR* lplpsz) {
  if (!lplpsz) return E_INVALIDARG;
  std::string text = guidText(rclsid);
  *lplpsz = taskCopy(std::u16string(text.begin(), text.end()));
  return *lplpsz ? S_OK : E_OUTOFMEMORY;
}

W32API HRESULT WINAPI StringFromIID(REFIID rclsid, LPOLESTR* lplpsz) { return StringFromCLSID(rclsid, lplpsz); }

W32API HRESULT WINAPI IIDFromString(LPCOLESTR lpsz, LPIID lpiid) {
  if (!lpiid) return E_INVALIDARG;
  // A null text stands for the null id and is a success, not an error.
  if (!lpsz) {
    *lpiid = IID_NULL;
    return S_OK;
  }
  return parseGuid(std::u16string(lpsz), *lpiid) ? S_OK : CO_E_IIDSTRING;
}

W32API HRESULT WINAPI CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid) {
  if (!pclsid) return E_INVALIDARG;
  if (!lpsz) {
    *pclsid = CLSID_NULL;
    return S_OK;
  }
  // The first character decides. A text opening with a brace must be a full GUID and is never
  // looked up in the registry; anything else is taken as a ProgID.
  if (lpsz[0] == u'{') return parseGuid(std::u16string(lpsz), *pclsid) ? S_OK : CO_E_CLASSSTRING;
  return CLSIDFromProgID(lpsz, pclsid);
}
