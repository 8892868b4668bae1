// One registry value as text, and the system report of Windows 95/98/Me.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "q9tvrsoa/q9tvrsoa.h"
#include "registry_paths.h"
#include "sdt_paths.h"

namespace {

// Copies text with its zero when the buffer holds `need` bytes; else 234.
DWORD answer(const std::string& text, DWORD need, LPSTR buffer, DWORD size, LPDWORD needed) {
  if (needed) *needed = need;
  if (size < need) return ERROR_MORE_DATA;
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return 0;
}

// A text with environment variables expanded; the buffer must hold it, its
// zero and one spare byte.
DWORD printExpanded(const std::string& text, LPSTR buffer, DWORD size, LPDWORD needed) {
  const DWORD length = ExpandEnvironmentStringsA(text.c_str(), nullptr, 0);
  if (length == 0) return GetLastError();
  std::vector<char> expanded(length + 1, 0);
  if (ExpandEnvironmentStringsA(text.c_str(), expanded.data(), length + 1) == 0) return GetLastError();
  const std::string result = expanded.data();
  return answer(result, static_cast<DWORD>(result.size()) + 2, buffer, size, needed);
}

// A plain text holding two "%" or more is expanded as an expandable one.
bool looksExpandable(const std::string& text) { return std::count(text.begin(), text.end(), '%') >= 2; }

// The value's bytes, with one zero after them.
DWORD readValue(const sdt::REG_HRSV& path, DWORD& type, std::vector<BYTE>& data) {
  HKEY key = nullptr;
  LONG status = RegOpenKeyExA(path.root, path.key ? path.key->c_str() : nullptr, 0, KEY_QUERY_VALUE, &key);
  if (status != ERROR_SUCCESS) return static_cast<DWORD>(status);
  DWORD size = 0;
  status = RegQueryValueExA(key, path.valueName.c_str(), nullptr, &type, nullptr, &size);
  if (status == ERROR_SUCCESS) {
    data.assign(size + 1, 0);
    status = RegQueryValueExA(key, path.valueName.c_str(), nullptr, &type, data.data(), &size);
    data.resize(size + 1);
  }
  RegCloseKey(key);
  return static_cast<DWORD>(status);
}

}  // namespace

ZUN_EXPORT DWORD SdtCmnRegValue(LPCSTR valuePath, LPSTR buffer, DWORD size, LPDWORD needed) {
  if (sdt::isBlank(valuePath) || !buffer) return ERROR_INVALID_PARAMETER;
  if (!sdt::passesFormat(valuePath, sdt::kNoLeadingSeparator | sdt::kNoTrailingSeparator | sdt::kNoDoubledSeparator)) {
    return ERROR_FILE_NOT_FOUND;
  }
  const std::optional<sdt::REG_HRSV> path = sdt::parseValuePath(valuePath);
  if (!path) return ERROR_FILE_NOT_FOUND;
  DWORD type = 0;
  std::vector<BYTE> data;
  const DWORD read = readValue(*path, type, data);
  if (read != 0) return read;
  const DWORD dataSize = static_cast<DWORD>(data.size() - 1);
  if (type == REG_SZ || type == REG_EXPAND_SZ) {
    const std::string text(reinterpret_cast<const char*>(data.data()));
    if (type == REG_EXPAND_SZ || looksExpandable(text)) return printExpanded(text, buffer, size, needed);
    return answer(text, static_cast<DWORD>(text.size()) + 1, buffer, size, needed);
  }
  if (type == REG_DWORD) {
    // A value shorter than four bytes reads only its own bytes.
    DWORD value = 0;
    for (DWORD i = 0; i < dataSize && i < 4; ++i) value |= DWORD(data[i]) << (8 * i);
    // "0x" and eight digits take 11 bytes with the zero: a buffer of 9 or 10
    // bytes would be written past its end, so the needed size is 11.
    char text[16];
    wsprintfA(text, "0x%08x", value);
    return answer(text, static_cast<DWORD>(std::strlen(text)) + 1, buffer, size, needed);
  }
  return ERROR_NOT_SUPPORTED;
}
