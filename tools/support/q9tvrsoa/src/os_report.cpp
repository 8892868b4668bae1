// The system report of Windows 95/98/Me: name, version and folders at the
// start of the report file, then the dump of a registry key.
#include <string>

#include "q9tvrsoa/q9tvrsoa.h"
#include "sdt_paths.h"

namespace {

// The texts of the report, in code page 932.
const char kVersionSection[] =
    "[OS\x83o\x81[\x83W\x83\x87\x83\x93\x8f\xee\x95\xf1]\nOS\x96\xbc : %s\nOS\x83o\x81[\x83W\x83\x87\x83\x93 \x81"
    "F %s\n\n";
const char kWindowsSection[] =
    "[Windows\x83"
    "f\x83"
    "B\x83\x8c\x83N\x83g\x83\x8a]\n%s\n\n";
const char kSystemSection[] =
    "[\x83V\x83X\x83"
    "e\x83\x80\x83"
    "f\x83"
    "B\x83\x8c\x83N\x83g\x83\x8a]\n%s\n\n[\x8a\xc2\x8b\xab\x95\xcf\x90\x94]\n";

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

DWORD composeReport(const OSVERSIONINFOA& version, const char* name, std::string& report) {
  char text[1100];
  char versionText[200];
  wsprintfA(versionText, "%d.%d.%d %s", version.dwMajorVersion, version.dwMinorVersion, version.dwBuildNumber,
            version.szCSDVersion);
  wsprintfA(text, kVersionSection, name, versionText);
  report = text;
  char folder[MAX_PATH];
  if (GetWindowsDirectoryA(folder, sizeof folder) == 0) return GetLastError();
  wsprintfA(text, kWindowsSection, folder);
  report += text;
  if (GetSystemDirectoryA(folder, sizeof folder) == 0) return GetLastError();
  wsprintfA(text, kSystemSection, folder);
  report += text;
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
