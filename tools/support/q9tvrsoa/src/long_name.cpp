// Long path names, rebuilt level by level from what the file system reports.
#include <string>

#include "q9tvrsoa/q9tvrsoa.h"
#include "sdt_paths.h"

namespace {

// The name the file system holds for path's last level, or false when it
// cannot be found.
bool reportedName(const std::string& path, std::string& name, bool& folder) {
  WIN32_FIND_DATAA entry;
  HANDLE find = FindFirstFileA(path.c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return false;
  FindClose(find);
  name = entry.cFileName;
  folder = sdt::isFolderEntry(entry);
  return true;
}

}  // namespace

ZUN_EXPORT DWORD SdtCmnGetLongFileName(LPSTR path) {
  if (sdt::isBlank(path)) return ERROR_INVALID_PARAMETER;
  const std::string given = sdt::withSeparator(path);
  const std::vector<size_t> separators = sdt::separatorOffsets(given);
  // The first level stays as typed.
  std::string rebuilt = given.substr(0, separators.front() + 1);
  for (size_t i = 1; i < separators.size(); ++i) {
    const size_t start = separators[i - 1] + 1;
    const std::string lookup = rebuilt + given.substr(start, separators[i] - start);
    std::string name;
    bool folder = false;
    if (!sdt::fitsPathLimit(lookup) || !reportedName(lookup, name, folder)) {
      rebuilt += given.substr(start);
      break;
    }
    rebuilt += name;
    if (folder) rebuilt += "\\";
  }
  // The caller's buffer holds the system path limit: a longer result leaves it as it was.
  if (!sdt::fitsPathLimit(rebuilt)) return ERROR_FILENAME_EXCED_RANGE;
  std::char_traits<char>::copy(path, rebuilt.c_str(), rebuilt.size() + 1);
  return 0;
}
