/*
 * Checks the separators of a registry path and splits it into root, key and value name. The
 * parsers do not check the form themselves, so callers run passesFormat first; both parsers then
 * resolve the root through one table.
 */
#include "registry_paths.h"

#include <strings.h>

#include "sdt_paths.h"

namespace sdt {

bool passesFormat(const std::string& text, unsigned bits) {
  const std::vector<size_t> separators = separatorOffsets(text);
  if ((bits & kNoLeadingSeparator) && !separators.empty() && separators.front() == 0) return false;
  if ((bits & kNoTrailingSeparator) && endsWithSeparator(text)) return false;
  if (bits & kNoDoubledSeparator) {
    // Neighbouring offsets mean a doubled separator: offsets 1 and 2 fail, 1 and 3 pass.
    for (size_t i = 1; i < separators.size(); ++i) {
      if (separators[i] == separators[i - 1] + 1) return false;
    }
  }
  return true;
}

namespace {

// Matches the full name in any letter case; a short form such as "HKLM" gives nullopt.
std::optional<HKEY> rootOf(const std::string& name) {
  const struct {
    const char* name;
    HKEY key;
  } roots[] = {
      {"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
      {"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
      {"HKEY_USERS", HKEY_USERS},
      {"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
      {"HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG},
  };
  for (const auto& r : roots) {
    if (strcasecmp(r.name, name.c_str()) == 0) return r.key;
  }
  return std::nullopt;
}

}  // namespace

std::optional<REG_HRS> parseKeyPath(const std::string& text) {
  const std::vector<size_t> separators = separatorOffsets(text);
  REG_HRS path;
  path.rootName = separators.empty() ? text : text.substr(0, separators.front());
  // Everything after the first separator is kept whole: "HKEY_USERS\A\B" gives "A\B".
  if (!separators.empty()) path.subkey = text.substr(separators.front() + 1);
  std::optional<HKEY> root = rootOf(path.rootName);
  if (!root) return std::nullopt;
  path.root = *root;
  return path;
}

std::optional<REG_HRSV> parseValuePath(const std::string& text) {
  const std::vector<size_t> separators = separatorOffsets(text);
  if (separators.empty()) return std::nullopt;
  REG_HRSV path;
  path.rootName = text.substr(0, separators.front());
  path.valueName = text.substr(separators.back() + 1);
  if (separators.size() > 1) {
    // The key lies between the first and last separators. In "HKEY_USERS\A\B\C" they are at 10 and
    // 14, so 3 characters from 11 give "A\B".
    path.key = text.substr(separators.front() + 1, separators.back() - separators.front() - 1);
  }
  std::optional<HKEY> root = rootOf(path.rootName);
  if (!root) return std::nullopt;
  path.root = *root;
  return path;
}

}  // namespace sdt
