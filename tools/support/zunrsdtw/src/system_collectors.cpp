// The file lists of the Windows system folder and of the product, and the
// operating system's diagnostics report.
#include "collect_steps.h"
#include "q9tvrsoa/q9tvrsoa.h"

namespace {

// Writes file lists and the system report into the folder dest and returns 0 or a Windows error
// code. File names are appended to dest directly, so it must end with a backslash. The report
// comes from one of three routes chosen by PvrSdtObsFileOsDiagInfoGet from the system kind, so
// PvrSdtReadSystemKind has to run first. Whatever the route, the report ends up under the name
// held here.
constexpr const char* kOsReport = "ZUN_OsInfo.txt";

// Starts the diagnostics program named by programText (environment
// variables expanded into a buffer of size bytes) in dest and waits for it.
DWORD runDiagnostics(LPCSTR programText, DWORD size, const std::string& parameters, LPCSTR dest) {
  std::string program;
  const DWORD result = sdtw::expandText(programText, size, program);
  if (result != 0) return result;
  return SdtCmnStartupCommand(program.c_str(), parameters.c_str(), dest);
}

}  // namespace

DWORD CPVRSdtApp::PvrSdtObsFileSys32InfoGet(LPCSTR dest) {
  char windows[sdtw::kPathBuffer] = {};
  const UINT length = GetWindowsDirectoryA(windows, MAX_PATH);
  if (length == 0) return GetLastError();
  // For a buffer that is too small the call returns the size needed, not 0, so a length of
  // MAX_PATH or more means that no usable path was stored.
  if (length >= MAX_PATH) return ERROR_INSUFFICIENT_BUFFER;
  std::string folder = std::string(windows) + "\\System32";
  DWORD code = 0;
  // Where System32 isn't a folder, as on the 95 family, the list is taken from System instead.
  if (PvrSdtCheckPath(folder.c_str(), &code) != PVRSDT_PATH_FOLDER) folder = std::string(windows) + "\\System";
  return SdtCmnFileInfo(folder.c_str(), (std::string(dest) + "system_info.txt").c_str(), 1);
}

DWORD CPVRSdtApp::PvrSdtObsFilePVInfoGet(LPCSTR dest) {
  std::string install;
  bool present = false;
  const DWORD result = sdtw::readInstallFolder(install, present);
  // With present false this returns 0 and writes no list: an absent product isn't a failed item.
  // An entry that is there but empty is one.
  if (result != 0 || !present) return result;
  if (install.empty()) return ERROR_PATH_NOT_FOUND;
  return SdtCmnFileInfo(install.c_str(), (std::string(dest) + "ZUN_FileInfo.txt").c_str(), 1);
}

DWORD CPVRSdtApp::PvrSdtObsFileOsDiagInfoGet(LPCSTR dest) {
  if (!IsWinNT()) return PvrSdtObsFileOsDiagInfoGet9X(dest);
  return m_bNT4 ? PvrSdtObsFileOsDiagInfoGetNT(dest) : PvrSdtObsFileOsDiagInfoGet2000(dest);
}

DWORD CPVRSdtApp::PvrSdtObsFileOsDiagInfoGetNT(LPCSTR dest) {
  const DWORD result = runDiagnostics("%WinDir%\\system32\\Winmsd.exe", MAX_PATH - 1, "/a /f", dest);
  return result != 0 ? result : PvrSdtObsFileOsDiagChangeName(dest);
}

DWORD CPVRSdtApp::PvrSdtObsFileOsDiagInfoGet2000(LPCSTR dest) {
  // The quotes keep a destination with blanks together as one argument.
  const std::string parameters = "/report \"" + std::string(dest) + kOsReport + "\"";
  return runDiagnostics("%SystemDrive%\\Program Files\\Common Files\\Microsoft Shared\\MSInfo\\MSINFO32.EXE",
                        sdtw::kPathBuffer, parameters, dest);
}

DWORD CPVRSdtApp::PvrSdtObsFileOsDiagInfoGet9X(LPCSTR dest) {
  return SdtCmnGetOsInfo9X((std::string(dest) + kOsReport).c_str(),
                           "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment");
}

DWORD CPVRSdtApp::PvrSdtObsFileOsDiagChangeName(LPCSTR dest) {
  char computer[MAX_COMPUTERNAME_LENGTH + 1] = {};
  DWORD size = sizeof computer;
  if (!GetComputerNameA(computer, &size)) return GetLastError();
  // Winmsd names its report after the computer: on PC01, PC01.txt in dest becomes ZUN_OsInfo.txt.
  // MoveFileA doesn't overwrite, so a report already there makes the item fail.
  const std::string from = std::string(dest) + computer + ".txt";
  const std::string to = std::string(dest) + kOsReport;
  return MoveFileA(from.c_str(), to.c_str()) ? 0 : GetLastError();
}
