// The system report of Windows 95/98/Me: name, version and folders at the
// start of the report file, then the dump of a registry key.
#include <string>

#include "q9tvrsoa/q9tvrsoa.h"
#include "sdt_paths.h"
#include "texts.h"

namespace {

// The name of a system of the Windows 95 family, or null for any other.
const char* nameOf9X(const OSVERSIONINFOA& version) {
  if (version.dwPlatformId != VER_PLATFORM_WIN32_WINDOWS) return nullptr;
  if (version.dwMajorVersion > 4) return "Windows Me";
  if (version.dwMajorVersion < 4) return nullptr;
  switch (version.dwMinorVersion) {
    case 0:
      return "Windows 95";
    case 10:
      return "Windows 98";
    case 90:
      return "Windows Me";
    default:
      return nullptr;
  }
}

// A system folder into a buffer of the path limit; a longer one is 206.
DWORD folderOf(UINT(WINAPI* query)(LPSTR, UINT), char (&folder)[MAX_PATH]) {
  const UINT length = query(folder, MAX_PATH);
  if (length == 0) return GetLastError();
  return length < MAX_PATH ? 0 : ERROR_FILENAME_EXCED_RANGE;
}

DWORD composeReport(const OSVERSIONINFOA& version, const char* name, std::string& report) {
  char section[1100];
  char versionText[200];
  wsprintfA(versionText, "%d.%d.%d %s", version.dwMajorVersion, version.dwMinorVersion, version.dwBuildNumber,
            version.szCSDVersion);
  wsprintfA(section, sdt::text(sdt::kOsVersionSection), name, versionText);
  report = section;
  char folder[MAX_PATH];
  DWORD result = folderOf(GetWindowsDirectoryA, folder);
  if (result != 0) return result;
  wsprintfA(section, sdt::text(sdt::kWindowsFolderSection), folder);
  report += section;
  result = folderOf(GetSystemDirectoryA, folder);
  if (result != 0) return result;
  wsprintfA(section, sdt::text(sdt::kSystemFolderSection), folder);
  report += section;
  return 0;
}

}  // namespace

ZUN_EXPORT DWORD SdtCmnGetOsInfo9X(LPCSTR reportFile, LPCSTR keyPath) {
  if (sdt::isBlank(reportFile) || sdt::isBlank(keyPath)) return ERROR_INVALID_PARAMETER;
  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = sizeof version;
  if (!GetVersionExA(&version)) return GetLastError();
  const char* name = nameOf9X(version);
  if (!name) return 0;
  std::string report;
  DWORD result = composeReport(version, name, report);
  if (result != 0) return result;
  HANDLE file =
      CreateFileA(reportFile, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return GetLastError();
  DWORD written = 0;
  result = WriteFile(file, report.data(), static_cast<DWORD>(report.size()), &written, nullptr) ? 0 : GetLastError();
  CloseHandle(file);
  if (result != 0) return result;
  return SdtCmnRegList(keyPath, reportFile);
}
