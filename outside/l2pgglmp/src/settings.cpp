/*
 * Reads one key under HKEY_LOCAL_MACHINE into a fresh Settings. The values are read independently,
 * so a missing or wrongly typed one falls back to its default or an empty string without touching
 * the others, and the caller gets no error even when the key cannot be opened.
 */
#include "settings.h"

#include <optional>

#include "w32base/w32base.h"

namespace l2pg {
namespace {

constexpr const char* kKey = "SOFTWARE\\Orvane\\ZUN2000\\StreamLibrary";

std::optional<DWORD> number(HKEY key, const char* name) {
  DWORD value = 0, type = 0, size = sizeof value;
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) != ERROR_SUCCESS ||
      type != REG_DWORD) {
    return std::nullopt;
  }
  return value;
}

std::string text(HKEY key, const char* name) {
  DWORD type = 0, size = 0;
  if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ || size == 0)
    return {};
  std::string value(size, '\0');
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value.data()), &size) != ERROR_SUCCESS)
    return {};
  // A registry string may be stored without a terminator: the text is cut at the first zero byte,
  // else at the size the second query gave.
  value.resize(value.find('\0') == std::string::npos ? size : value.find('\0'));
  return value;
}

}  // namespace

Settings readSettings() {
  Settings s;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return s;
  // Exactly 1 turns submission on; a stored 2 counts as off, like a missing value.
  s.submit = number(key, "Submit").value_or(0) == 1;
  s.capabilities = number(key, "Capabilities").value_or(s.capabilities);
  s.cupsServer = text(key, "CUPS Server");
  s.overlayFolder = text(key, "Overlay Folder");
  RegCloseKey(key);
  return s;
}

}  // namespace l2pg
