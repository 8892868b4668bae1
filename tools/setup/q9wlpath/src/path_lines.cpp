/*
 * Recognises PATH statements in a single batch line and edits the line as a string, with no file
 * access and no kept state. For adding, isPathLine picks the line that withFolderFirst extends.
 * isSetPathLine admits more forms and must have accepted a line before holdsFolder or
 * withoutFolder gets it, since both rely on afterPathWord, which steps over PATH without checking
 * for it. An empty optional means there is no line to write.
 */
#include "path_lines.h"

#include <cstddef>

namespace q9wlpath {

namespace {

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// Whether the line holds word at position at, without regard to case.
bool wordAt(const std::string& line, size_t at, const char* word) {
  // Only the line's letters are raised, so word must be given in capitals. It matches as a
  // beginning: PATHS passes for PATH unless the caller also checks the separator.
  for (; *word; ++word, ++at) {
    if (at >= line.size() || upper(line[at]) != *word) return false;
  }
  return true;
}

bool separatorAt(const std::string& line, size_t at) {
  return at < line.size() && (isBlank(line[at]) || line[at] == '=');
}

size_t skipBlanks(const std::string& line, size_t at) {
  while (at < line.size() && isBlank(line[at])) ++at;
  return at;
}

// The place of the first occurrence of folder from at on, without regard to
// case; npos when there is none.
size_t findFolder(const std::string& text, const std::string& folder, size_t at) {
  // An empty folder would match everywhere, and withoutFolder would never finish on an empty
  // value.
  if (folder.empty()) return std::string::npos;
  for (; at + folder.size() <= text.size(); ++at) {
    size_t i = 0;
    while (i < folder.size() && upper(text[at + i]) == upper(folder[i])) ++i;
    if (i == folder.size()) return at;
  }
  return std::string::npos;
}

// Where the text after the word PATH of a SET/PATH line starts.
size_t afterPathWord(const std::string& line) {
  // In "SET PATH=C:\" PATH starts at 4, so the result is 8, the "=".
  size_t at = skipBlanks(line, 0);
  if (wordAt(line, at, "SET")) at = skipBlanks(line, at + 3);
  return at + 4;
}

bool sameIgnoringCase(const std::string& text, const char* word) {
  // Without the length test, "%PATH%;C:\DOS" would pass for "%PATH%".
  return text.size() == std::char_traits<char>::length(word) && wordAt(text, 0, word);
}

}  // namespace

bool isPathLine(const std::string& line) {
  const size_t at = skipBlanks(line, 0);
  if (wordAt(line, at, "REM")) return false;
  if (wordAt(line, at, "PATH")) return separatorAt(line, at + 4);
  if (!wordAt(line, at, "SET") || !separatorAt(line, at + 3)) return false;
  const size_t path = skipBlanks(line, at + 3);
  // At least one blank must follow SET: "SET=PATH=" passes the separator test above but fails
  // here.
  return path > at + 3 && wordAt(line, path, "PATH") && separatorAt(line, path + 4);
}

bool isSetPathLine(const std::string& line) {
  const size_t at = skipBlanks(line, 0);
  if (wordAt(line, at, "SET")) return wordAt(line, skipBlanks(line, at + 3), "PATH");
  return wordAt(line, at, "PATH");
}

bool holdsFolder(const std::string& line, const std::string& folder) {
  for (size_t at = findFolder(line, folder, afterPathWord(line)); at != std::string::npos;
       at = findFolder(line, folder, at + 1)) {
    const size_t after = at + folder.size();
    // With folder C:\APP, the match inside C:\APPS is passed over and the search goes on.
    if (after == line.size() || line[after] == '\n' || line[after] == ';') return true;
  }
  return false;
}

std::optional<std::string> withFolderFirst(const std::string& line, const std::string& folder) {
  size_t at = skipBlanks(line, 0);
  if (at < line.size() && upper(line[at]) == 'P') {
    while (at < line.size() && !separatorAt(line, at)) ++at;
    while (separatorAt(line, at)) ++at;
    return line.substr(0, at) + folder + ";" + line.substr(at);
  }
  const size_t equals = line.find('=', at);
  if (equals == std::string::npos) return std::nullopt;
  // Blanks after "=" are dropped, so "SET PATH= C:\DOS" becomes "SET PATH=C:\APP;C:\DOS".
  return line.substr(0, equals + 1) + folder + ";" + line.substr(skipBlanks(line, equals + 1));
}

std::optional<std::string> withoutFolder(const std::string& line, const std::string& folder) {
  const size_t feed = line.find('\n');
  const std::string text = line.substr(0, feed);
  size_t start = afterPathWord(text);
  while (start < text.size() && separatorAt(text, start)) ++start;
  std::string value = text.substr(start < text.size() ? start : text.size());
  bool removed = false;
  // An occurrence counts when ";" or the end follows it; at the start it goes
  // with the character after it, elsewhere with the one in front of it.
  for (size_t at = findFolder(value, folder, 0); at != std::string::npos; at = findFolder(value, folder, at)) {
    const size_t after = at + folder.size();
    if (after < value.size() && value[after] != ';') {
      // Moves on by one, or the same occurrence would be found forever.
      ++at;
      continue;
    }
    if (at == 0) {
      value.erase(0, after < value.size() ? after + 1 : after);
    } else {
      // In "C:\DOS;C:\APP;C:\WIN" the match is at 7; seven characters go from 6, leaving
      // "C:\DOS;C:\WIN".
      value.erase(at - 1, folder.size() + 1);
      --at;
    }
    removed = true;
  }
  // A line that was already empty or only %PATH% is kept, since nothing was removed from it.
  if (removed && (value.empty() || sameIgnoringCase(value, "%PATH%"))) return std::nullopt;
  return text.substr(0, start < text.size() ? start : text.size()) + value + (feed == std::string::npos ? "" : "\n");
}

}  // namespace q9wlpath
