// Path texts of the library's operations. Every path an operation builds is
// checked against the system path limit (260 bytes with the zero) before it
// is used: a longer one ends the operation with 206, as the tool walks trees
// it does not control (a Linux tree is easily deeper than the limit).
#pragma once

#include <string>
#include <vector>

#include "w32base/w32base.h"

namespace sdt {

// Whether text fits the system path limit with its terminating zero.
inline bool fitsPathLimit(const std::string& text) { return text.size() + 1 <= MAX_PATH; }

// Whether the text's last character (not the second byte of a double-byte
// character) is a "\".
bool endsWithSeparator(const std::string& text);
std::string withSeparator(const std::string& text);
std::string withoutSeparator(const std::string& text);

// Null or empty.
inline bool isBlank(LPCSTR text) { return text == nullptr || text[0] == '\0'; }

// Whether a find entry is "." or "..".
bool isDotEntry(const WIN32_FIND_DATAA& entry);
inline bool isFolderEntry(const WIN32_FIND_DATAA& entry) {
  return (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Calls visit(entry) for every entry of folder\pattern (folder ends with
// "\") in the system's order, "." and ".." left out; visit returns 0 to go
// on, else the code that ends the walk. The result: visit's code, 0 when
// the walk ended, noMatch when nothing matched, or the lookup's failure.
template <typename Visit>
DWORD forEachEntry(const std::string& folder, const char* pattern, DWORD noMatch, Visit visit) {
  const std::string search = folder + pattern;
  if (!fitsPathLimit(search)) return ERROR_FILENAME_EXCED_RANGE;
  WIN32_FIND_DATAA entry;
  HANDLE find = FindFirstFileA(search.c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES ? noMatch : error;
  }
  DWORD result = 0;
  for (;;) {
    if (!isDotEntry(entry)) {
      result = visit(entry);
      if (result != 0) break;
    }
    if (!FindNextFileA(find, &entry)) {
      const DWORD error = GetLastError();
      if (error != ERROR_NO_MORE_FILES) result = error;
      break;
    }
  }
  FindClose(find);
  return result;
}

}  // namespace sdt

namespace sdt {

// Byte offsets of the "\" separators of text (never a double-byte
// character's second byte).
std::vector<size_t> separatorOffsets(const std::string& text);

}  // namespace sdt
