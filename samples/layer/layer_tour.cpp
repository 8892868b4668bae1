// A tour of the Windows stand-in layer as the system's code sees it: the
// reported Windows version, the folders, the default printer from the
// system profile, and this program's own module name and version. Writes
// the tour to C:\samples\layer-tour.txt and prints where it went, then
// shows the tour in a window with a menu bar and asks with a message box
// (headless, the box takes its default answer; with the presentation
// switched on, ZUN_PRESENTATION=x11, a person sees both and answers).
#include <cstdio>
#include <sstream>
#include <string>

#include "w32base/w32base.h"
#include "w32gdi/w32gdi.h"
#include "w32user/w32user.h"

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

std::string shownTour;

LRESULT CALLBACK tourProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    std::istringstream lines(shownTour);
    std::string text;
    for (int y = 8; std::getline(lines, text); y += 18) {
      if (!text.empty() && text.back() == '\r') text.pop_back();
      TextOutA(dc, 8, y, text.c_str(), static_cast<int>(text.size()));
    }
    EndPaint(hwnd, &ps);
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wp, lp);
}

// The tour in a window, and a message box about it; the box's answer.
int showTour(const std::string& tour) {
  shownTour = tour;
  WNDCLASSA c{};
  c.lpfnWndProc = tourProc;
  c.lpszClassName = "LayerTour";
  c.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  RegisterClassA(&c);
  HMENU bar = CreateMenu();
  HMENU file = CreatePopupMenu();
  AppendMenuA(file, MF_STRING, 1, "&Close");
  AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File");
  HWND hwnd = CreateWindowExA(0, "LayerTour", "ZUN layer tour", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 720, 240,
                              nullptr, bar, nullptr, nullptr);
  UpdateWindow(hwnd);
  const int answer = MessageBoxA(hwnd, "The tour is shown in its window.", "Layer tour", MB_OK | MB_ICONASTERISK);
  DestroyWindow(hwnd);
  return answer;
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
  std::printf("layer tour window shown, message box answered %d\n", showTour(tour));
  return 0;
}
