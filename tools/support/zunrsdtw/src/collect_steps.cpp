/*
 * Small steps on path texts, registry values and file copies, several of which turn "not found"
 * into code 0 so that absent material does not count as a failure. Registry reads go through
 * readValue, whose text becomes the install folder or the source of a tree copy. A copy that
 * depends on a file being there asks PvrSdtCheckPath first, which sorts the outcome of one lookup
 * into the PVRSDT_PATH kinds. The functions share no state and hand texts back through reference
 * parameters.
 */
#include "collect_steps.h"

#include <cctype>

#include "q9tvrsoa/q9tvrsoa.h"

namespace sdtw {

std::string withSeparator(const std::string& text) {
  if (text.empty()) return text;
  // CharPrevA steps back one whole character, so a trail byte equal to "\" is not mistaken for a
  // separator: in code page 932 the bytes 95 5C are one character, and a "\" is still added.
  const char* last = CharPrevA(text.c_str(), text.c_str() + text.size());
  return *last == '\\' ? text : text + "\\";
}

DWORD readValue(LPCSTR valuePath, std::string& value) {
  char buffer[kPathBuffer] = {};
  const DWORD result = SdtCmnRegValue(valuePath, buffer, sizeof buffer, nullptr);
  // On a failure value keeps its earlier content, so callers must test the code first.
  if (result == 0) value = buffer;
  return result;
}

DWORD readInstallFolder(std::string& folder, bool& present) {
  present = false;
  const DWORD result = readValue("HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvane\\ZUN2000\\InstallPath", folder);
  if (result == ERROR_FILE_NOT_FOUND) return 0;
  if (result != 0) return result;
  present = true;
  folder = withSeparator(folder);
  return 0;
}

DWORD expandText(LPCSTR text, DWORD size, std::string& expanded) {
  std::string buffer(size, '\0');
  const DWORD needed = ExpandEnvironmentStringsA(text, buffer.data(), size);
  if (needed == 0) return GetLastError();
  // The count includes the terminating null, so needed equal to size still fits.
  if (needed > size) return ERROR_INSUFFICIENT_BUFFER;
  expanded = buffer.c_str();
  return 0;
}

DWORD copyWhenPresent(const std::string& probePath, const std::string& source, LPCSTR pattern,
                      const std::string& destination, DWORD mode) {
  DWORD code = 0;
  const DWORD kind = PvrSdtCheckPath(probePath.c_str(), &code);
  if (kind == PVRSDT_PATH_FILE) return SdtCmnFileCopy(source.c_str(), pattern, destination.c_str(), mode);
  if (kind == PVRSDT_PATH_FOLDER || kind == PVRSDT_PATH_MISSING) return 0;
  return code;
}

bool isBareName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (size_t i = 0; i < name.size(); ++i) {
    // Skips the trail byte, which may equal "\" without being a separator.
    if (IsDBCSLeadByte(static_cast<BYTE>(name[i])) && i + 1 < name.size()) {
      ++i;
    } else if (name[i] == '\\' || name[i] == '/' || name[i] == ':') {
      return false;
    }
  }
  return true;
}

DWORD dumpKey(LPCSTR keyPath, LPCSTR dest, LPCSTR file) {
  const std::string report = std::string(dest) + file;
  const DWORD result = SdtCmnRegList(keyPath, report.c_str());
  return result == ERROR_FILE_NOT_FOUND ? 0 : result;
}

DWORD copyTreeOfValue(LPCSTR valuePath, const std::string& destination) {
  std::string folder;
  DWORD result = readValue(valuePath, folder);
  if (result == 0) result = SdtCmnFileCopy(folder.c_str(), nullptr, destination.c_str(), SDTCMN_COPY_TREE);
  // A code 2 from the copy becomes 0 just like one from the registry read.
  return result == ERROR_FILE_NOT_FOUND ? 0 : result;
}

}  // namespace sdtw

DWORD PvrSdtCheckPath(LPCSTR path, DWORD* code) {
  DWORD ignored = 0;
  DWORD& result = code ? *code : ignored;
  if (path == nullptr || path[0] == '\0') {
    result = ERROR_PATH_NOT_FOUND;
    return PVRSDT_PATH_MISSING;
  }
  const std::string given = path;
  std::string target = given;
  // FindFirstFileA fails on a path ending with "\", so that one is dropped for the lookup.
  if (sdtw::withSeparator(target) == target) target.pop_back();
  if (GetDriveTypeA(given.substr(0, 3).c_str()) == DRIVE_NO_ROOT_DIR) {
    result = ERROR_PATH_NOT_FOUND;
    return PVRSDT_PATH_NO_DRIVE;
  }
  // A root such as "C:\" has no directory entry to find, so it is answered here, after the drive
  // type has been tested.
  if (given.size() == 3) {
    result = 0;
    return PVRSDT_PATH_FOLDER;
  }
  WIN32_FIND_DATAA entry;
  HANDLE find = FindFirstFileA(target.c_str(), &entry);
  if (find != INVALID_HANDLE_VALUE) {
    FindClose(find);
    result = 0;
    return (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? PVRSDT_PATH_FOLDER : PVRSDT_PATH_FILE;
  }
  result = GetLastError();
  switch (result) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
      return PVRSDT_PATH_MISSING;
    case ERROR_ACCESS_DENIED:
      return PVRSDT_PATH_DENIED;
    case ERROR_NOT_READY:
      return PVRSDT_PATH_NOT_READY;
    default:
      return PVRSDT_PATH_OTHER;
  }
}

void PvrSdtTrimText(std::string& text) {
  // The cast keeps bytes above 7F from reaching isspace as negative values, which is undefined.
  auto blank = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  size_t begin = 0;
  while (begin < text.size() && blank(text[begin])) ++begin;
  size_t end = text.size();
  while (end > begin && blank(text[end - 1])) --end;
  text = text.substr(begin, end - begin);
}
