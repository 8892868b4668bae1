// The system kind, the registry dumps, the event logs and the product's
// print, log-service and client function logs.
#include "collect_steps.h"
#include "q9tvrsoa/q9tvrsoa.h"

namespace {

constexpr const char* kLogServiceKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvane\\ZUN2000\\Log Service\\ZUNS\\";
constexpr const char* kClientLogDir =
    "HKEY_CLASSES_ROOT\\CLSID\\{0FF3B393-9C99-11d3-9990-0050DA0ABCBE}\\Logging\\ulLogDir";

// Backs the local event log up to dest + file; the log is closed in any case.
DWORD backUpEventLog(LPCSTR log, LPCSTR dest, LPCSTR file) {
  HANDLE handle = OpenEventLogA(nullptr, log);
  if (handle == nullptr) return GetLastError();
  const std::string backup = std::string(dest) + file;
  const DWORD result = BackupEventLogA(handle, backup.c_str()) ? 0 : GetLastError();
  CloseEventLog(handle);
  return result;
}

// Copies every file of folder (with its "\") that matches pattern into dest
// when the first match is a file.
DWORD copyMatchingWhenPresent(const std::string& folder, const std::string& pattern, LPCSTR dest) {
  return sdtw::copyWhenPresent(folder + pattern, folder, pattern.c_str(), dest, SDTCMN_COPY_MATCHING);
}

// The log-service file named by the value ObsFileName, when there is one.
// The name is joined to the destination folder, so only a bare file name is
// taken (123 otherwise): a name with folders would write outside it.
DWORD copyLogServiceFile(const std::string& trace, LPCSTR dest) {
  std::string name;
  const DWORD read = sdtw::readValue((std::string(kLogServiceKey) + "ObsFileName").c_str(), name);
  if (read == ERROR_FILE_NOT_FOUND) return 0;
  if (read != 0 || name.empty()) return read;
  if (!sdtw::isBareName(name)) return ERROR_INVALID_NAME;
  return sdtw::copyWhenPresent(trace + name, trace + name, nullptr, dest + name, SDTCMN_COPY_FILE);
}

// The automatic log-service files <prefix>Auto*.log, the prefix read from
// the value ObsAutoFMT (a bare name, as it names files of the trace folder).
DWORD copyLogServiceAutoFiles(const std::string& trace, LPCSTR dest) {
  std::string prefix;
  const DWORD read = sdtw::readValue((std::string(kLogServiceKey) + "ObsAutoFMT").c_str(), prefix);
  if (read == ERROR_FILE_NOT_FOUND) return 0;
  if (read != 0) return read;
  if (!prefix.empty() && !sdtw::isBareName(prefix)) return ERROR_INVALID_NAME;
  return copyMatchingWhenPresent(trace, prefix + "Auto*.log", dest);
}

// The folder of the client function logs: the logging value of the print
// control's class, else the user's temporary folder in long names.
DWORD clientLogFolder(std::string& folder) {
  if (sdtw::readValue(kClientLogDir, folder) == 0) return 0;
  char temp[sdtw::kPathBuffer] = {};
  const DWORD length = GetTempPathA(MAX_PATH, temp);
  if (length == 0) return GetLastError();
  if (length >= MAX_PATH) return ERROR_INSUFFICIENT_BUFFER;
  const DWORD result = SdtCmnGetLongFileName(temp);
  if (result != 0) return result;
  folder = temp;
  PvrSdtTrimText(folder);
  return 0;
}

}  // namespace

DWORD CPVRSdtApp::PvrSdtReadSystemKind() {
  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = sizeof version;
  if (!GetVersionExA(&version)) return GetLastError();
  m_dwPlatform = version.dwPlatformId == VER_PLATFORM_WIN32_NT ? VER_PLATFORM_WIN32_NT : VER_PLATFORM_WIN32_WINDOWS;
  m_bNT4 = IsWinNT() && version.dwMajorVersion == 4;
  return 0;
}

DWORD CPVRSdtApp::PvrSdtObsRegSoftwareInfoGet(LPCSTR dest) {
  return sdtw::dumpKey("HKEY_LOCAL_MACHINE\\SOFTWARE", dest, "HLM_ZUN_SOFT.txt");
}

DWORD CPVRSdtApp::PvrSdtObsRegServiceInfoGet(LPCSTR dest) {
  return sdtw::dumpKey("HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services", dest, "HLM_PV_SERVICE.txt");
}

DWORD CPVRSdtApp::PvrSdtObsRegPrinterInfoGet(LPCSTR dest) {
  return sdtw::dumpKey("HKEY_LOCAL_MACHINE\\System\\CurrentControlSet\\Control\\Print", dest, "HLM_ZUN_PRT.txt");
}

DWORD CPVRSdtApp::PvrSdtObsRegUserInfoGet(LPCSTR dest) {
  return sdtw::dumpKey("HKEY_CURRENT_USER\\SOFTWARE\\Orvane\\ZUN2000", dest, "HCU_ZUN_USER.txt");
}

DWORD CPVRSdtApp::PvrSdtObsAppEventLogGet(LPCSTR dest) { return backUpEventLog("Application", dest, "AppEvent.Evt"); }

DWORD CPVRSdtApp::PvrSdtObsSysEventLogGet(LPCSTR dest) { return backUpEventLog("System", dest, "SysEvent.Evt"); }

DWORD CPVRSdtApp::PvrSdtObsUmEventLogGet(LPCSTR dest) {
  std::string install;
  bool present = false;
  const DWORD result = sdtw::readInstallFolder(install, present);
  if (result != 0 || !present || install.empty()) return result;
  const std::string source = install + "Trace\\zunevent.log";
  return sdtw::copyWhenPresent(source, source, nullptr, std::string(dest) + "zunevent.log", SDTCMN_COPY_FILE);
}

DWORD CPVRSdtApp::PvrSdtObsPrintLogInfoGet(LPCSTR dest) {
  std::string install;
  bool present = false;
  const DWORD result = sdtw::readInstallFolder(install, present);
  if (result != 0 || !present) return result;
  const std::string source = install + "Log\\prprint.log";
  return sdtw::copyWhenPresent(source, source, nullptr, std::string(dest) + "prprint.log", SDTCMN_COPY_FILE);
}

DWORD CPVRSdtApp::PvrSdtObsLogServiceLogInfoGet(LPCSTR dest) {
  std::string install;
  bool present = false;
  const DWORD result = sdtw::readInstallFolder(install, present);
  if (result != 0 || !present) return result;
  const std::string trace = install + "Trace\\";
  if (!IsWinNT()) return copyMatchingWhenPresent(trace, "q9wlobsclog.*", dest);
  const DWORD named = copyLogServiceFile(trace, dest);
  if (named != 0) return named;
  return copyLogServiceAutoFiles(trace, dest);
}

DWORD CPVRSdtApp::PvrSdtClientLogGet(LPCSTR dest) {
  std::string folder;
  const DWORD result = clientLogFolder(folder);
  if (result != 0 || folder.empty()) return result;
  return copyMatchingWhenPresent(sdtw::withSeparator(folder), "q9tvwweblog.*", dest);
}
