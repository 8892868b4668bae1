// Folder creation, deletion and copying.
#include <string>

#include "q9tvrsoa/q9tvrsoa.h"
#include "sdt_paths.h"

namespace {

DWORD lastErrorUnless(BOOL ok) { return ok ? 0 : GetLastError(); }

// Deletes the contents of folder (with its "\") and then the folder. A
// folder entry that is a link (reparse point) is removed as a link, never
// entered, so that a link to a folder outside the tree leaves that folder as
// it is.
DWORD deleteTree(const std::string& folder) {
  const DWORD failure = sdt::forEachEntry(folder, "*.*", 0, [&](const WIN32_FIND_DATAA& entry) -> DWORD {
    const std::string child = folder + entry.cFileName;
    const bool link = (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    if (sdt::isFolderEntry(entry) && !link) {
      return sdt::fitsPathLimit(child + "\\") ? deleteTree(child + "\\") : ERROR_FILENAME_EXCED_RANGE;
    }
    return sdt::fitsPathLimit(child) ? lastErrorUnless(DeleteFileA(child.c_str())) : ERROR_FILENAME_EXCED_RANGE;
  });
  if (failure != 0) return failure;
  return lastErrorUnless(RemoveDirectoryA(sdt::withoutSeparator(folder).c_str()));
}

// Copies the files (not folders) of source matching pattern into
// destination under the same names, overwriting. Both end with "\".
DWORD copyMatching(const std::string& source, const char* pattern, const std::string& destination) {
  return sdt::forEachEntry(source, pattern, 0, [&](const WIN32_FIND_DATAA& entry) -> DWORD {
    if (sdt::isFolderEntry(entry)) return 0;
    const std::string from = source + entry.cFileName;
    const std::string to = destination + entry.cFileName;
    if (!sdt::fitsPathLimit(from) || !sdt::fitsPathLimit(to)) return ERROR_FILENAME_EXCED_RANGE;
    return lastErrorUnless(CopyFileA(from.c_str(), to.c_str(), FALSE));
  });
}

// Copies the tree of source into destination (one level made here; an
// existing folder is taken as it is). Links to folders are followed.
DWORD copyTree(const std::string& source, const std::string& destination) {
  if (!CreateDirectoryA(sdt::withoutSeparator(destination).c_str(), nullptr) &&
      GetLastError() != ERROR_ALREADY_EXISTS) {
    return GetLastError();
  }
  const DWORD files = copyMatching(source, "*.*", destination);
  if (files != 0) return files;
  return sdt::forEachEntry(source, "*.*", 0, [&](const WIN32_FIND_DATAA& entry) -> DWORD {
    if (!sdt::isFolderEntry(entry)) return 0;
    const std::string from = source + entry.cFileName + "\\";
    const std::string to = destination + entry.cFileName + "\\";
    if (!sdt::fitsPathLimit(from) || !sdt::fitsPathLimit(to)) return ERROR_FILENAME_EXCED_RANGE;
    return copyTree(from, to);
  });
}

}  // namespace

ZUN_EXPORT DWORD SdtCmnCreateDirectory(LPCSTR path) {
  if (sdt::isBlank(path)) return ERROR_INVALID_PARAMETER;
  const std::string full = sdt::withSeparator(path);
  if (!sdt::fitsPathLimit(full)) return ERROR_FILENAME_EXCED_RANGE;
  for (size_t offset : sdt::separatorOffsets(full)) {
    // A drive ("C:") and the empty text before a leading "\" are no folders to make.
    if (offset == 0 || offset == 2) continue;
    const std::string level = full.substr(0, offset);
    const DWORD attributes = GetFileAttributesA(level.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
      if (!CreateDirectoryA(level.c_str(), nullptr)) return GetLastError();
    } else if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
      return ERROR_FILE_EXISTS;
    }
  }
  return 0;
}

ZUN_EXPORT DWORD SdtCmnDeleteDirectory(LPCSTR path) {
  if (sdt::isBlank(path)) return ERROR_INVALID_PARAMETER;
  const std::string folder = sdt::withSeparator(path);
  if (!sdt::fitsPathLimit(folder)) return ERROR_FILENAME_EXCED_RANGE;
  return deleteTree(folder);
}

ZUN_EXPORT DWORD SdtCmnFileCopy(LPCSTR source, LPCSTR pattern, LPCSTR destination, DWORD mode) {
  if (sdt::isBlank(source) || sdt::isBlank(destination)) return ERROR_INVALID_PARAMETER;
  if (mode == SDTCMN_COPY_FILE) {
    if (!sdt::fitsPathLimit(source) || !sdt::fitsPathLimit(destination)) return ERROR_FILENAME_EXCED_RANGE;
    return lastErrorUnless(CopyFileA(source, destination, FALSE));
  }
  const std::string from = sdt::withSeparator(source);
  const std::string to = sdt::withSeparator(destination);
  if (!sdt::fitsPathLimit(from) || !sdt::fitsPathLimit(to)) return ERROR_FILENAME_EXCED_RANGE;
  if (mode == SDTCMN_COPY_MATCHING) return copyMatching(from, pattern ? pattern : "*.*", to);
  return copyTree(from, to);
}
