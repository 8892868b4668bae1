// The file information list: one line per file with its version, size,
// last-write time and attributes, as far as each could be gathered.
#include <string>
#include <vector>

#include "q9tvrsoa/q9tvrsoa.h"
#include "sdt_paths.h"
#include "texts.h"

namespace {

const char kPathOnly[] = "%s\tFileVersion : \tFileSize : \t\tFileTime : \t\tAttributes : \n";
const char kWithVersion[] = "%s\tFileVersion : %s\tFileSize : \t\tFileTime : \t\tAttributes : \n";
const char kWithSize[] = "%s\tFileVersion : %s\tFileSize : %d\tFileTime : \t\tAttributes : \n";
const char kWithTime[] = "%s\tFileVersion : %s\tFileSize : %d\tFileTime : %d/%d/%d %d:%d\tAttributes : \n";
const char kComplete[] = "%s\tFileVersion : %s\tFileSize : %d\tFileTime : %d/%d/%d %d:%d\tAttributes : 0x%x\n";

// wsprintfA writes at most 1,024 characters; a path of 259 and the fixed
// fields stay well inside.
typedef char LineBuffer[1025];

DWORD writeText(HANDLE file, const char* text) {
  DWORD written = 0;
  const DWORD length = static_cast<DWORD>(std::char_traits<char>::length(text));
  return WriteFile(file, text, length, &written, nullptr) ? 0 : GetLastError();
}

// The FileVersion text of the file's version block. nullopt: the path-only
// line stands (no block for a missing or locked file, or a block that could
// not be read); a file without a block of its own gets a single tab.
bool versionText(const std::string& path, std::string& version) {
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeA(path.c_str(), &handle);
  if (size == 0) {
    const DWORD reason = GetLastError();
    if (reason == ERROR_FILE_NOT_FOUND || reason == ERROR_PATH_NOT_FOUND || reason == ERROR_SHARING_VIOLATION) {
      return false;
    }
    version = "\t";
    return true;
  }
  std::vector<char> block(size, 0);
  if (!GetFileVersionInfoA(path.c_str(), handle, size, block.data())) return false;
  LPVOID translation = nullptr;
  UINT length = 0;
  if (!VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &translation, &length) || length < 4) return false;
  const DWORD first = *static_cast<const DWORD*>(translation);
  char subBlock[64];
  wsprintfA(subBlock, "\\StringFileInfo\\%.4x%.4x\\FileVersion", LOWORD(first), HIWORD(first));
  LPVOID text = nullptr;
  if (!VerQueryValueA(block.data(), subBlock, &text, &length)) return false;
  version = static_cast<const char*>(text);
  return true;
}

// The line of one file, as complete as the file allows.
void fileLine(const std::string& path, LineBuffer line) {
  wsprintfA(line, kPathOnly, path.c_str());
  std::string version;
  if (!versionText(path, version)) return;
  wsprintfA(line, kWithVersion, path.c_str(), version.c_str());
  HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return;
  DWORD high = 0;
  const DWORD low = GetFileSize(file, &high);
  FILETIME written{}, local{};
  SYSTEMTIME time{};
  const bool sized = low != INVALID_FILE_SIZE || GetLastError() == ERROR_SUCCESS;
  const bool timed = sized && GetFileTime(file, nullptr, nullptr, &written) &&
                     FileTimeToLocalFileTime(&written, &local) && FileTimeToSystemTime(&local, &time);
  CloseHandle(file);
  if (!sized) return;
  // The size is the low 32 bits in signed decimal: a file of 4 GB or more
  // shows its low part.
  const int size = static_cast<int>(low);
  if (!timed) {
    wsprintfA(line, kWithSize, path.c_str(), version.c_str(), size);
    return;
  }
  const DWORD attributes = GetFileAttributesA(path.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) {
    wsprintfA(line, kWithTime, path.c_str(), version.c_str(), size, time.wYear, time.wMonth, time.wDay, time.wHour,
              time.wMinute);
    return;
  }
  wsprintfA(line, kComplete, path.c_str(), version.c_str(), size, time.wYear, time.wMonth, time.wDay, time.wHour,
            time.wMinute, attributes);
}

// Writes the lines of folder (with its "\"), into subfolders when recurse is 1.
DWORD listFolder(HANDLE report, const std::string& folder, DWORD recurse) {
  return sdt::forEachEntry(folder, "*.*", 0, [&](const WIN32_FIND_DATAA& entry) -> DWORD {
    const std::string path = folder + entry.cFileName;
    if (sdt::isFolderEntry(entry)) {
      if (recurse != 1) return 0;
      const std::string subfolder = path + "\\";
      return sdt::fitsPathLimit(subfolder) ? listFolder(report, subfolder, recurse) : ERROR_FILENAME_EXCED_RANGE;
    }
    if (!sdt::fitsPathLimit(path)) return ERROR_FILENAME_EXCED_RANGE;
    LineBuffer line;
    fileLine(path, line);
    return writeText(report, line);
  });
}

// Creates the report, or opens it at its end with an empty line after the
// sections already there.
HANDLE openReport(LPCSTR reportFile, DWORD& error) {
  HANDLE report =
      CreateFileA(reportFile, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (report != INVALID_HANDLE_VALUE) return report;
  if (GetLastError() != ERROR_FILE_EXISTS) {
    error = GetLastError();
    return report;
  }
  report =
      CreateFileA(reportFile, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (report == INVALID_HANDLE_VALUE) {
    error = GetLastError();
    return report;
  }
  error = SetFilePointer(report, 0, nullptr, FILE_END) == INVALID_SET_FILE_POINTER ? GetLastError() : 0;
  if (error == 0) error = writeText(report, "\n");
  if (error != 0) {
    CloseHandle(report);
    return INVALID_HANDLE_VALUE;
  }
  return report;
}

}  // namespace

ZUN_EXPORT DWORD SdtCmnFileInfo(LPCSTR folder, LPCSTR reportFile, DWORD recurse) {
  if (sdt::isBlank(folder) || sdt::isBlank(reportFile)) return ERROR_INVALID_PARAMETER;
  const std::string listed = sdt::withSeparator(folder);
  if (!sdt::fitsPathLimit(listed)) return ERROR_FILENAME_EXCED_RANGE;
  DWORD error = 0;
  HANDLE report = openReport(reportFile, error);
  if (report == INVALID_HANDLE_VALUE) return error;
  LineBuffer header;
  wsprintfA(header, sdt::text(sdt::kFileListHeader), sdt::withoutSeparator(folder).c_str());
  error = writeText(report, header);
  if (error == 0) error = listFolder(report, listed, recurse);
  CloseHandle(report);
  return error;
}
