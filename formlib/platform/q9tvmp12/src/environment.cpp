// Queries about the system the print engine runs on: the platform level,
// environment variables, the system code, the country texts of a module
// context and the default printer.
#include <cstring>
#include <initializer_list>

#include "exapi_internal.h"
#include "platform_state.h"

namespace mp12 {
namespace {

constexpr DWORD kPlatformWindows = 1;  // Windows 95, 98 and Me
constexpr DWORD kPlatformNt = 2;
constexpr int kSystemCodeShiftJis = 0;
constexpr int kUcs2BigEndian = 6;
constexpr int kJapan = 81;

static_assert(sizeof(OSVERSIONINFOA) == 148, "the version record is 148 bytes");

int ntLevel(const OSVERSIONINFOA& v) {
  if (v.dwMajorVersion < 4) return EXMP_PLATFORM_NT3;
  if (v.dwMajorVersion == 4) {
    for (const char* pack : {"Service Pack 1", "Service Pack 2", "Service Pack 3"}) {
      if (std::strcmp(v.szCSDVersion, pack) == 0) return EXMP_PLATFORM_NT4_SP1_3;
    }
    return std::strcmp(v.szCSDVersion, "Service Pack 4") == 0 ? EXMP_PLATFORM_NT4_SP4 : EXMP_PLATFORM_NT4;
  }
  return v.dwMinorVersion != 0 ? EXMP_PLATFORM_XP : EXMP_PLATFORM_WIN2000;
}

// The device entry "printer,driver,port" up to its first comma.
bool printerFromProfile(LPSTR name, DWORD size) {
  DWORD error = 0;
  ExApi_GetProfileString("windows", "device", ",,,", name, size, &error);
  if (char* comma = std::strchr(name, ',')) *comma = 0;
  return name[0] != 0;
}

}  // namespace
}  // namespace mp12

ZUN_EXPORT int ExMpEnvPlatform(LPDWORD major, LPDWORD minor, LPDWORD build, LPDWORD errorWord) {
  OSVERSIONINFOA v;
  std::memset(&v, 0, sizeof v);
  v.dwOSVersionInfoSize = sizeof v;
  if (!ExApi_GetVersionEx(&v, errorWord)) return EXMP_PLATFORM_FAILED;
  int level;
  if (v.dwPlatformId == mp12::kPlatformWindows) {
    level = v.dwMinorVersion != 0 ? EXMP_PLATFORM_WIN98 : EXMP_PLATFORM_WIN95;
  } else if (v.dwPlatformId == mp12::kPlatformNt) {
    level = mp12::ntLevel(v);
  } else {
    *errorWord = 0;
    return EXMP_PLATFORM_FAILED;
  }
  *major = v.dwMajorVersion;
  *minor = v.dwMinorVersion;
  *build = v.dwBuildNumber & 0xFFFF;
  return level;
}

ZUN_EXPORT int ExMpEnvSystemCode(void) { return mp12::kSystemCodeShiftJis; }

ZUN_EXPORT int ExMpEnvSystemlocaleCode(void) { return 0; }

ZUN_EXPORT int ExMpEnvByteOrder(void) { return EXMP_UCS2_LITTLE_ENDIAN; }

// 0 with the value in the buffer, -1 when the variable is not set or its
// value does not fit in the 1,040 bytes (the buffer is then empty).
ZUN_EXPORT int ExMpEnvGetEnv(LPCSTR name, LPSTR value) {
  value[0] = 0;
  mp12::Lock1 lock;
  SetLastError(0);
  const DWORD length = GetEnvironmentVariableA(name, value, EXMP_ENV_VALUE_SIZE);
  if (length >= EXMP_ENV_VALUE_SIZE) {
    value[0] = 0;
    return -1;
  }
  if (length == 0 && GetLastError() == ERROR_ENVVAR_NOT_FOUND) return -1;
  return 0;
}

ZUN_EXPORT int ExMpEnvSetEnv(LPCSTR name, LPCSTR value) {
  if (!name || !*name) return 0;
  mp12::Lock1 lock;
  return SetEnvironmentVariableA(name, value) ? 0 : -1;
}

ZUN_EXPORT LPCH ExMpEnvGetStr(void) {
  mp12::Lock1 lock;
  return GetEnvironmentStringsA();
}

ZUN_EXPORT BOOL ExMpEnvFreeStr(LPCH block) {
  mp12::Lock1 lock;
  return FreeEnvironmentStringsA(block);
}

ZUN_EXPORT int ExMpEnvGetLand(void) {
  mp12::Lock1 lock;
  return MdfGetCountryCode() == mp12::kJapan ? 0 : 1;
}

ZUN_EXPORT int ExMpEnvUnicodeSys(LPDWORD errorWord) {
  DWORD major = 0, minor = 0, build = 0;
  const int level = ExMpEnvPlatform(&major, &minor, &build, errorWord);
  if (level == EXMP_PLATFORM_FAILED) return -1;
  return level <= EXMP_PLATFORM_NT4_SP1_3 ? 0 : 1;
}

ZUN_EXPORT void ExMpEnvGetDoubleSpace(EXMPTBL* context, LPBYTE first, LPBYTE second, int codeKind) {
  if (codeKind == EXMP_UCS2_LITTLE_ENDIAN) {
    *first = 0x00;
    *second = 0x30;
  } else if (codeKind == mp12::kUcs2BigEndian) {
    *first = 0x30;
    *second = 0x00;
  } else {
    *first = static_cast<BYTE>(context->doubleSpace[0]);
    *second = static_cast<BYTE>(context->doubleSpace[1]);
  }
}

ZUN_EXPORT LPCSTR ExMpEnvGetWindowTitle(EXMPTBL* context) { return context->windowTitle; }
ZUN_EXPORT LPCSTR ExMpEnvGetPrinting(EXMPTBL* context) { return context->printingText; }
ZUN_EXPORT LPCSTR ExMpEnvGetCancelButton(EXMPTBL* context) { return context->cancelText; }
ZUN_EXPORT LPCSTR ExMpEnvGetMinchoFont(EXMPTBL* context) { return context->minchoFace; }
ZUN_EXPORT LPCSTR ExMpEnvGetGothicFont(EXMPTBL* context) { return context->gothicFace; }

// The spooler's default printer on Windows 2000 and later, else (or when
// the spooler has none) the profile's device entry up to its first comma.
ZUN_EXPORT int ExMpPrtGetDefault(LPSTR name, DWORD size, LPDWORD errorWord) {
  DWORD major = 0, minor = 0, build = 0, ignored = 0;
  const int level = ExMpEnvPlatform(&major, &minor, &build, &ignored);
  *errorWord = 0;
  if (level == EXMP_PLATFORM_WIN2000 || level == EXMP_PLATFORM_XP) {
    DWORD length = size;
    if (ExApi_GetDefaultPrinter(name, &length, errorWord)) return 1;
  }
  return mp12::printerFromProfile(name, size) ? 1 : 0;
}
