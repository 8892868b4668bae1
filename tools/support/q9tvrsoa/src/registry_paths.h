// Registry paths of the dump and the value reader: "ROOT\key\...\name".
#pragma once

#include <optional>
#include <string>

#include "w32base/w32base.h"

namespace sdt {

// Bits of the path format test.
constexpr unsigned kNoLeadingSeparator = 1;
constexpr unsigned kNoTrailingSeparator = 2;
constexpr unsigned kNoDoubledSeparator = 4;
bool passesFormat(const std::string& text, unsigned bits);

// A parsed key path: the root, its name as typed and the subkey path
// (absent when the text holds no separator).
struct REG_HRS {
  HKEY root;
  std::string rootName;
  std::optional<std::string> subkey;
};
// A parsed value path: the root, its name as typed, the key path (absent
// when only a value name follows the root) and the value name.
struct REG_HRSV {
  HKEY root;
  std::string rootName;
  std::optional<std::string> key;
  std::string valueName;
};

// Nullopt for an unrecognised root (and, for a value path, a path without a
// separator).
std::optional<REG_HRS> parseKeyPath(const std::string& text);
std::optional<REG_HRSV> parseValuePath(const std::string& text);

}  // namespace sdt
