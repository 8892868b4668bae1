// A tour of the Windows stand-in layer as the system's code sees it: the
// reported Windows version, the folders, the default printer from the
// system profile, and this program's own module name and version. Writes
// the tour to C:\samples\layer-tour.txt and prints where it went.
#include <cstdio>
#include <string>

#include "w32base/w32base.h"

namespace {

std::string line(const char* label, const std::string& value) { return std::string(label) + ": " + value + "\r\n"; }

std::string versionText() {
  OSVERSIONINFOEXA v{};
  v.dwOSVersionInfoSize = sizeof v;
  if (!GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&v))) return "unknown";
  char text[200];
  std::snprintf(text, sizeof text, "%u.%u build %u platform %u %s", v.dwMajorVersion, v.dwMinorVersion,
                v.dwBuildNumber, v.dwPlatformId, v.szCSDVersion);
  return text;
}

std::string folder(UINT (*query)(LPSTR, UINT)) {
  char buffer[MAX_PATH];
  UINT n = query(buffer, sizeof buffer);
  return n && n < sizeof buffer ? std::string(buffer, n) : std::string("?");
}

std::string tempFolder() {
  char buffer[MAX_PATH];
  DWORD n = GetTempPathA(sizeof buffer, buffer);
  return n && n < sizeof buffer ? std::string(buffer, n) : std::string("?");
}

std::string defaultPrinter() {
  char buffer[256];
  GetProfileStringA("windows", "device", "", buffer, sizeof buffer);
  return buffer;
}

std::string moduleName() {
  char buffer[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, buffer, sizeof buffer);
  return std::string(buffer, n);
}

std::string fileVersion(const std::string& file) {
  DWORD size = GetFileVersionInfoSizeA(file.c_str(), nullptr);
  std::string block(size, '\0');
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (!size || !GetFileVersionInfoA(file.c_str(), 0, size, block.data()) ||
      !VerQueryValueA(block.data(), "\\", reinterpret_cast<void**>(&fixed), &length)) {
    return "none";
  }
  char text[64];
  std::snprintf(text, sizeof text, "%u.%u.%u.%u", fixed->dwFileVersionMS >> 16, fixed->dwFileVersionMS & 0xFFFF,
                fixed->dwFileVersionLS >> 16, fixed->dwFileVersionLS & 0xFFFF);
  return text;
}

}  // namespace

int main() {
  std::string tour = line("Windows version", versionText());
  tour += line("Windows folder", folder(GetWindowsDirectoryA));
  tour += line("System folder", folder(GetSystemDirectoryA));
  tour += line("Temporary folder", tempFolder());
  tour += line("Default printer", defaultPrinter());
  const std::string self = moduleName();
  tour += line("This program", self);
  tour += line("Its file version", fileVersion(self));
  tour += line("Code page", std::to_string(GetACP()));

  const char* output = "C:\\samples\\layer-tour.txt";
  CreateDirectoryA("C:\\samples", nullptr);
  HANDLE file = CreateFileA(output, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "layer_tour: cannot write %s (error %u)\n", output, GetLastError());
    return 1;
  }
  DWORD written = 0;
  BOOL ok = WriteFile(file, tour.data(), static_cast<DWORD>(tour.size()), &written, nullptr);
  CloseHandle(file);
  if (!ok || written != tour.size()) {
    std::fprintf(stderr, "layer_tour: short write to %s (error %u)\n", output, GetLastError());
    return 1;
  }
  char full[MAX_PATH];
  GetFullPathNameA(output, sizeof full, full, nullptr);
  std::fputs(tour.c_str(), stdout);
  std::printf("layer tour written to %s\n", full);
  return 0;
}
