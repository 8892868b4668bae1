// The layer's system report program, which the operating system's
// diagnostics programs (Winmsd.exe, MSINFO32.EXE) stand for in a home: it
// describes the Linux machine as the layer presents it.
//
//   msinfo32 /report "<path>"   writes the report to path
//   msinfo32 /a /f              writes it as <computer name>.txt into the
//                               current folder
//
// Any other words end it with 1 and write nothing; a report that cannot be
// written ends it with 2.
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "w32base/w32base.h"

namespace {

// One "label: value" line with its CR LF.
std::string line(const char* label, const std::string& value) { return std::string(label) + ": " + value + "\r\n"; }

// The system line: the version GetVersionExA reports.
std::string systemLine() {
  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = sizeof version;
  if (!GetVersionExA(&version)) return "unknown";
  const bool nt = version.dwPlatformId == VER_PLATFORM_WIN32_NT;
  // The Windows 95 family keeps major and minor version in the build's high word.
  const DWORD build = nt ? version.dwBuildNumber : version.dwBuildNumber & 0xFFFF;
  char text[256];
  wsprintfA(text, "%s %lu.%lu build %lu %s", nt ? "Windows NT" : "Windows", version.dwMajorVersion,
            version.dwMinorVersion, build, version.szCSDVersion);
  std::string result = text;
  while (!result.empty() && result.back() == ' ') result.pop_back();
  return result;
}

template <typename Query>
std::string textOf(Query query) {
  char buffer[MAX_PATH + 1] = {};
  DWORD size = sizeof buffer;
  return query(buffer, &size) ? buffer : "";
}

std::string folderOf(UINT(WINAPI* query)(LPSTR, UINT)) {
  char buffer[MAX_PATH + 1] = {};
  const UINT length = query(buffer, MAX_PATH);
  return length > 0 && length < MAX_PATH ? buffer : "";
}

// The distribution's name from os-release, in code page 932 as the report's
// other texts.
std::string distribution() {
  std::ifstream release("/etc/os-release");
  std::string entry;
  while (std::getline(release, entry)) {
    if (entry.rfind("PRETTY_NAME=", 0) != 0) continue;
    std::string value = entry.substr(12);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    WCHAR wide[512];
    const int count = MultiByteToWideChar(CP_UTF8, 0, value.c_str(), -1, wide, 512);
    char ansi[1024];
    const int bytes = count > 0 ? WideCharToMultiByte(932, 0, wide, count, ansi, sizeof ansi, nullptr, nullptr) : 0;
    return bytes > 0 ? ansi : "";
  }
  return "";
}

std::string composeReport() {
  utsname machine{};
  uname(&machine);
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  const long long megabytes = pages > 0 && pageSize > 0 ? static_cast<long long>(pages) * pageSize / 1048576 : 0;
  std::string report = "[System summary]\r\n";
  report += line("System", systemLine());
  report += line("Kernel", machine.sysname);
  report += line("Kernel release", machine.release);
  report += line("Kernel version", machine.version);
  report += line("Distribution", distribution());
  report += line("Machine", machine.machine);
  report += line("Computer name", textOf(GetComputerNameA));
  report += line("Host name", machine.nodename);
  report += line("User name", textOf(GetUserNameA));
  report += line("Windows folder", folderOf(GetWindowsDirectoryA));
  report += line("System folder", folderOf(GetSystemDirectoryA));
  report += line("Processors", std::to_string(sysconf(_SC_NPROCESSORS_ONLN)));
  report += line("Physical memory", std::to_string(megabytes) + " MB");
  return report;
}

DWORD writeReport(const std::string& path, const std::string& report) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return GetLastError();
  DWORD written = 0;
  const BOOL ok = WriteFile(file, report.data(), static_cast<DWORD>(report.size()), &written, nullptr);
  const DWORD result = ok && written == report.size() ? 0 : GetLastError();
  CloseHandle(file);
  return result;
}

// The report's path from the words, or empty when they are not a known form.
std::string reportPath(int count, char** words) {
  if (count == 3 && lstrcmpiA(words[1], "/report") == 0 && words[2][0] != '\0') return words[2];
  if (count == 3 && lstrcmpiA(words[1], "/a") == 0 && lstrcmpiA(words[2], "/f") == 0) {
    const std::string computer = textOf(GetComputerNameA);
    return computer.empty() ? "" : computer + ".txt";
  }
  return "";
}

}  // namespace

int main() {
  const std::string path = reportPath(__argc, __argv);
  if (path.empty()) {
    std::fprintf(stderr, "usage: msinfo32 /report \"<path>\" | /a /f\n");
    return 1;
  }
  const DWORD error = writeReport(path, composeReport());
  if (error != 0) {
    std::fprintf(stderr, "msinfo32: the report %s could not be written (system code %lu)\n", path.c_str(),
                 static_cast<unsigned long>(error));
    return 2;
  }
  return 0;
}
