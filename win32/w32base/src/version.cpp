// The Windows version the layer reports (NT 5.1, build 2600, Service Pack 3,
// a workstation, unless the test API sets another), the Windows and system
// folders, the computer and user names, and the process's error mode.
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "internal.h"

namespace zun {
namespace {

struct VersionInfo {
  DWORD major = 5;
  DWORD minor = 1;
  DWORD build = 2600;
  DWORD platform = VER_PLATFORM_WIN32_NT;
  std::string csd = "Service Pack 3";
  WORD servicePackMajor = 3;
  WORD servicePackMinor = 0;
  WORD suiteMask = 0;
  BYTE productType = VER_NT_WORKSTATION;
};

struct VersionState {
  std::mutex mutex;
  VersionInfo info;
};

VersionState& versionState() {
  static auto* s = new VersionState;  // lives until exit; modules may call late
  return *s;
}

VersionInfo currentVersion() {
  VersionState& s = versionState();
  std::lock_guard lock(s.mutex);
  return s.info;
}

// The service pack number of a text such as "Service Pack 2", or 0.
WORD servicePackOf(const std::string& csd) {
  static constexpr char kPrefix[] = "Service Pack ";
  if (csd.rfind(kPrefix, 0) != 0) return 0;
  return static_cast<WORD>(std::atoi(csd.c_str() + sizeof kPrefix - 1));
}

std::atomic<UINT> errorMode{0};

std::string computerName() {
  char host[256] = {};
  if (gethostname(host, sizeof host - 1) != 0 || host[0] == 0) std::strcpy(host, "localhost");
  std::string name(host, strcspn(host, "."));  // the host part, as NetBIOS names have no domain
  name.resize(std::min<size_t>(name.size(), MAX_COMPUTERNAME_LENGTH));
  for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return utf8ToCp932(name);
}

std::string userName() {
  std::vector<char> buffer(16384);
  passwd pw;
  passwd* found = nullptr;
  if (getpwuid_r(geteuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_name) {
    return utf8ToCp932(found->pw_name);
  }
  const char* user = std::getenv("USER");
  return utf8ToCp932(user && *user ? user : "user");
}

}  // namespace
}  // namespace zun

using namespace zun;

// Low byte the major version, next byte the minor version, high word the
// build; the 9x family sets the high bit instead of giving a build.
W32API DWORD WINAPI GetVersion(void) {
  const VersionInfo v = currentVersion();
  const DWORD low = (v.major & 0xFF) | (v.minor & 0xFF) << 8;
  if (v.platform == VER_PLATFORM_WIN32_NT) return low | (v.build & 0x7FFF) << 16;
  return low | 0x80000000u;
}

W32API BOOL WINAPI GetVersionExA(LPOSVERSIONINFOA lpVersionInformation) {
  if (injectedFailure("GetVersionExA")) return FALSE;
  if (!lpVersionInformation) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const DWORD size = lpVersionInformation->dwOSVersionInfoSize;
  if (size != sizeof(OSVERSIONINFOA) && size != sizeof(OSVERSIONINFOEXA)) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  const VersionInfo v = currentVersion();
  OSVERSIONINFOA& info = *lpVersionInformation;
  info.dwMajorVersion = v.major;
  info.dwMinorVersion = v.minor;
  // The 9x family carries the version in the high word of the build number.
  info.dwBuildNumber =
      v.platform == VER_PLATFORM_WIN32_NT ? v.build : (v.major << 24 | (v.minor & 0xFF) << 16 | (v.build & 0xFFFF));
  info.dwPlatformId = v.platform;
  std::memset(info.szCSDVersion, 0, sizeof info.szCSDVersion);
  std::memcpy(info.szCSDVersion, v.csd.data(), std::min(v.csd.size(), sizeof info.szCSDVersion - 1));
  if (size == sizeof(OSVERSIONINFOEXA)) {
    auto& ex = reinterpret_cast<OSVERSIONINFOEXA&>(info);
    ex.wServicePackMajor = v.servicePackMajor;
    ex.wServicePackMinor = v.servicePackMinor;
    ex.wSuiteMask = v.suiteMask;
    ex.wProductType = v.productType;
    ex.wReserved = 0;
  }
  return TRUE;
}

W32API void ZunTestSetVersion(DWORD major, DWORD minor, DWORD build, DWORD platformId, const char* csdVersion,
                              BYTE productType, WORD suiteMask) {
  VersionInfo v;
  v.major = major;
  v.minor = minor;
  v.build = build;
  v.platform = platformId;
  v.csd = csdVersion ? csdVersion : "";
  v.servicePackMajor = servicePackOf(v.csd);
  v.servicePackMinor = 0;
  v.suiteMask = suiteMask;
  v.productType = productType;
  VersionState& s = versionState();
  std::lock_guard lock(s.mutex);
  s.info = v;
}

W32API void ZunTestResetVersion(void) {
  VersionState& s = versionState();
  std::lock_guard lock(s.mutex);
  s.info = VersionInfo{};
}

W32API UINT WINAPI GetWindowsDirectoryA(LPSTR lpBuffer, UINT uSize) {
  if (injectedFailure("GetWindowsDirectoryA")) return 0;
  return copyOut("C:\\WINDOWS", lpBuffer, uSize);
}

W32API UINT WINAPI GetSystemDirectoryA(LPSTR lpBuffer, UINT uSize) {
  if (injectedFailure("GetSystemDirectoryA")) return 0;
  return copyOut("C:\\WINDOWS\\system32", lpBuffer, uSize);
}

// *nSize: the buffer's size in, the name's length (without the zero) out; the
// size needed with the zero when the buffer is short.
W32API BOOL WINAPI GetComputerNameA(LPSTR lpBuffer, LPDWORD nSize) {
  if (injectedFailure("GetComputerNameA")) return FALSE;
  if (!nSize) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::string name = computerName();
  if (!lpBuffer || *nSize < name.size() + 1) {
    *nSize = static_cast<DWORD>(name.size() + 1);
    SetLastError(ERROR_BUFFER_OVERFLOW);
    return FALSE;
  }
  std::memcpy(lpBuffer, name.c_str(), name.size() + 1);
  *nSize = static_cast<DWORD>(name.size());
  return TRUE;
}

// *pcbBuffer: the buffer's size in, the name's size with its zero out (also
// when the buffer is short).
W32API BOOL WINAPI GetUserNameA(LPSTR lpBuffer, LPDWORD pcbBuffer) {
  if (injectedFailure("GetUserNameA")) return FALSE;
  if (!pcbBuffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::string name = userName();
  const DWORD needed = static_cast<DWORD>(name.size() + 1);
  if (!lpBuffer || *pcbBuffer < needed) {
    *pcbBuffer = needed;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(lpBuffer, name.c_str(), needed);
  *pcbBuffer = needed;
  return TRUE;
}

W32API UINT WINAPI SetErrorMode(UINT uMode) { return errorMode.exchange(uMode); }
