/*
 * Finds, adds and removes "\" in paths by scanning from the start, since a byte's role depends on
 * the one before it.
 */
#include "sdt_paths.h"

namespace sdt {

bool endsWithSeparator(const std::string& text) {
  bool last = false;
  for (size_t i = 0; i < text.size(); ++i) {
    // In code page 932 the second byte of a character can equal "\", as in 0x83 0x5C, so the pair
    // is skipped. A lead byte at the very end counts as a single character.
    if (IsDBCSLeadByte(static_cast<BYTE>(text[i])) && i + 1 < text.size()) {
      ++i;
      last = false;
    } else {
      last = text[i] == '\\';
    }
  }
  return last;
}

std::string withSeparator(const std::string& text) { return endsWithSeparator(text) ? text : text + "\\"; }

std::string withoutSeparator(const std::string& text) {
  return endsWithSeparator(text) ? text.substr(0, text.size() - 1) : text;
}

bool isDotEntry(const WIN32_FIND_DATAA& entry) {
  const std::string name = entry.cFileName;
  return name == "." || name == "..";
}

}  // namespace sdt

namespace sdt {

std::vector<size_t> separatorOffsets(const std::string& text) {
  std::vector<size_t> offsets;
  for (size_t i = 0; i < text.size(); ++i) {
    if (IsDBCSLeadByte(static_cast<BYTE>(text[i])) && i + 1 < text.size()) {
      ++i;
    } else if (text[i] == '\\') {
      offsets.push_back(i);
    }
  }
  return offsets;
}

}  // namespace sdt
