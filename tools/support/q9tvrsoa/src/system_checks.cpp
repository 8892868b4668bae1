// The administrator test, the free-space test, start-and-wait of a program,
// the path-form check and the export kept without effect.
#include "q9tvrsoa/q9tvrsoa.h"
#include "sdt_paths.h"
#include "w32user/windows.h"

namespace {

// Enables the named privilege in the process's token; true when the system
// reports no error (a token without it reports that not all were assigned).
bool enablePrivilege(LPCSTR name) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY, &token)) return false;
  TOKEN_PRIVILEGES privileges{};
  privileges.PrivilegeCount = 1;
  privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  bool enabled = false;
  if (LookupPrivilegeValueA(nullptr, name, &privileges.Privileges[0].Luid)) {
    AdjustTokenPrivileges(token, FALSE, &privileges, 0, nullptr, nullptr);
    enabled = GetLastError() == ERROR_SUCCESS;
  }
  CloseHandle(token);
  return enabled;
}

typedef BOOL(WINAPI* FreeSpaceEntry)(LPCSTR, PULARGE_INTEGER, PULARGE_INTEGER, PULARGE_INTEGER);

}  // namespace

ZUN_EXPORT DWORD SdtCmnAdminCheck(void) {
  // Holding the take-ownership privilege stands for membership of the
  // administrators; it stays enabled for the rest of the process.
  return enablePrivilege("SeTakeOwnershipPrivilege") ? 1 : 0;
}

ZUN_EXPORT DWORD SdtCmnDiskFreeSpace(LPCSTR path, DWORD megabytes) {
  if (sdt::isBlank(path)) return 0;
  HMODULE kernel = GetModuleHandleA("kernel32.dll");
  HMODULE loaded = nullptr;
  if (!kernel) kernel = loaded = LoadLibraryA("kernel32.dll");
  // A system that cannot tell passes the test.
  if (!kernel) return 1;
  DWORD result = 1;
  auto entry = reinterpret_cast<FreeSpaceEntry>(reinterpret_cast<void*>(GetProcAddress(kernel, "GetDiskFreeSpaceExA")));
  if (entry) {
    ULARGE_INTEGER available{}, total{}, free{};
    const ULONGLONG required = ULONGLONG(megabytes) * 1048576u;
    result = entry(path, &available, &total, &free) && available.QuadPart >= required ? 1 : 0;
  }
  if (loaded) FreeLibrary(loaded);
  return result;
}

ZUN_EXPORT DWORD SdtCmnStartupCommand(LPCSTR program, LPCSTR parameters, LPCSTR folder) {
  if (sdt::isBlank(program)) return ERROR_INVALID_PARAMETER;
  SHELLEXECUTEINFOA info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
  info.hwnd = GetDesktopWindow();
  info.lpVerb = "open";
  info.lpFile = program;
  info.lpParameters = parameters;
  info.lpDirectory = folder;
  info.nShow = SW_SHOWNORMAL;
  if (!ShellExecuteExA(&info)) return GetLastError();
  // A document opened without a process of its own gives no handle: the
  // wait on nothing fails with the system's code.
  const DWORD result = WaitForSingleObject(info.hProcess, INFINITE) == WAIT_FAILED ? GetLastError() : 0;
  if (info.hProcess) CloseHandle(info.hProcess);
  return result;
}

ZUN_EXPORT DWORD SdtCmnPathChk(LPCSTR path) {
  if (!path) return ERROR_INVALID_PARAMETER;
  const std::string text = path;
  if (text.size() < 3) return ERROR_INVALID_PARAMETER;
  const unsigned char drive = static_cast<unsigned char>(text[0]);
  const bool letter = (drive >= 'A' && drive <= 'Z') || (drive >= 'a' && drive <= 'z');
  if (!letter || text[1] != ':' || text[2] != '\\') return ERROR_INVALID_PARAMETER;
  size_t previous = std::string::npos;
  for (size_t offset : sdt::separatorOffsets(text)) {
    if (previous != std::string::npos && offset == previous + 1) return ERROR_INVALID_PARAMETER;
    if (offset > 0 && text[offset - 1] == ' ') return ERROR_INVALID_PARAMETER;
    previous = offset;
  }
  return 0;
}

ZUN_EXPORT DWORD SdtCmnPressInfo(LPCSTR, LPCSTR) { return 0; }
