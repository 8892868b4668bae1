/*
 * Joins, tidies, checks, compares and formats the texts that the form-selection dialog works with.
 * The functions share no state and leave their arguments unchanged. Where a backslash, a bar or a
 * letter matters, they recognise double-byte characters first, so a trail byte of the same value
 * is not mistaken for one.
 */
#include "folder_text.h"

#include <cctype>
#include <cstring>

#include "cp932_bytes.h"

std::string joinFolder(const std::string& folder, const std::string& name) {
  if (folder.empty() || endsInSeparator(folder)) return folder + name;
  return folder + "\\" + name;
}

std::string folderForBrowser(const std::string& text) {
  std::string line = text.substr(0, text.find_first_of("\r\n"));
  const size_t first = line.find_first_not_of(" \t");
  if (first == std::string::npos) return {};
  line = line.substr(first, line.find_last_not_of(" \t") - first + 1);
  const bool driveRoot = line.size() == 3 && std::isalpha(static_cast<unsigned char>(line[0])) && line[1] == ':';
  // Two 0x5C bytes at the end may be a trail byte and one separator; testing the text without its
  // last byte tells them apart.
  const bool doubleEnd = line.size() >= 2 && line.compare(line.size() - 2, 2, "\\\\") == 0 &&
                         endsInSeparator(line.substr(0, line.size() - 1));
  if (endsInSeparator(line) && !driveRoot && !doubleEnd) line.pop_back();
  return line;
}

bool folderTextAllowed(const std::string& text) {
  for (size_t i = 0; i < text.size();) {
    if (isCp932Pair(text, i)) {
      i += 2;  // a trail byte 0x7C is part of its character
      continue;
    }
    // strchr also finds the terminator, so a NUL byte needs its own test to pass.
    if (std::strchr("#\"*,/;<>?|", text[i]) && text[i] != '\0') return false;
    ++i;
  }
  return true;
}

namespace {

// The character at i (a double-byte one as lead * 256 + trail, ASCII
// capitals as small letters) and its length.
unsigned characterAt(const std::string& text, size_t i, size_t& length) {
  if (isCp932Pair(text, i)) {
    length = 2;
    return static_cast<unsigned char>(text[i]) * 256u + static_cast<unsigned char>(text[i + 1]);
  }
  length = 1;
  const unsigned char c = static_cast<unsigned char>(text[i]);
  return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c;
}

}  // namespace

int compareWithoutCase(const std::string& a, const std::string& b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    size_t la = 0, lb = 0;
    const unsigned ca = characterAt(a, i, la);
    const unsigned cb = characterAt(b, j, lb);
    // A double-byte value is at least 0x8140, so it sorts after every single-byte character.
    if (ca != cb) return ca < cb ? -1 : 1;
    i += la;
    j += lb;
  }
  // With a common beginning the shorter text comes first: "ab" against "a" gives 1.
  if (i < a.size()) return 1;
  return j < b.size() ? -1 : 0;
}

std::string formatText(const char* format, const std::string& first, const std::string& second) {
  std::string out;
  int used = 0;
  for (const char* p = format; *p; ++p) {
    if (p[0] == '%' && p[1] == 's') {
      // Inserted text is not scanned again, so a "%s" inside a folder name stays as it is.
      out += used++ == 0 ? first : second;
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}
