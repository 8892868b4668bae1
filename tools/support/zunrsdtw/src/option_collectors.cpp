// The optional items: the form library's formatting logs, the Dr. Watson
// crash dump and log, the product work folder and the query definitions.
#include <initializer_list>

#include "collect_steps.h"
#include "q9tvrsoa/q9tvrsoa.h"

namespace {

// Collects the optional items into the destination folder, each method returning 0 or a Windows
// error code. A collector first finds its source, from a registry value or from the usual places,
// and then hands it to a shared copy routine. Target names are simply appended to dest, so dest
// must end with "\". Where a collector has two sources, a failure of the first keeps the second
// from being tried.
constexpr const char* kWorkDir = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvane\\ZUNV2000\\EnvironSet\\Network\\WorkDir";
constexpr const char* kDrWatsonKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\DrWatson\\";

// The print logs' collection folder DOLMPLOG of folder, copied whole to
// dest + target when it is a folder; missing (or a file) gives 0.
DWORD copyPrintLogs(const std::string& folder, LPCSTR dest, LPCSTR target) {
  // A folder of "C:\Work" gives "C:\Work\DOLMPLOG".
  const std::string logs = sdtw::withSeparator(folder) + "DOLMPLOG";
  DWORD code = 0;
  const DWORD kind = PvrSdtCheckPath(logs.c_str(), &code);
  if (kind == PVRSDT_PATH_FOLDER) {
    return SdtCmnFileCopy(logs.c_str(), nullptr, (std::string(dest) + target).c_str(), SDTCMN_COPY_TREE);
  }
  // Absence is no failure, as the logs exist only on some systems; any other outcome passes on the
  // probe's own code.
  return kind == PVRSDT_PATH_FILE || kind == PVRSDT_PATH_MISSING ? 0 : code;
}

// %TMP% in long names.
DWORD temporaryFolder(std::string& folder) {
  std::string temp;
  const DWORD result = sdtw::expandText("%TMP%", sdtw::kPathBuffer, temp);
  if (result != 0) return result;
  // Checked before the copy below, which would otherwise have no bound of its own.
  if (temp.size() >= MAX_PATH) return ERROR_FILENAME_EXCED_RANGE;
  char buffer[sdtw::kPathBuffer] = {};
  // std::string::copy writes no ending null; the zeroed buffer supplies it.
  temp.copy(buffer, temp.size());
  const DWORD rewritten = SdtCmnGetLongFileName(buffer);
  // folder is set on success alone, so a caller must test the result before using it.
  if (rewritten == 0) folder = buffer;
  return rewritten;
}

// The search of a Dr. Watson file: the path that complete makes of the
// registry value when the value can be read; else the first candidate
// that is a file; else the last candidate, unchecked. A candidate whose
// probe fails for another reason than its absence ends the search.
template <typename Complete>
DWORD findDrWatsonFile(LPCSTR valueName, std::initializer_list<LPCSTR> candidates, LPCSTR fallback, Complete complete,
                       std::string& name) {
  std::string value;
  // Any failure to read the value, not just its absence, leads on to the candidates.
  if (sdtw::readValue((std::string(kDrWatsonKey) + valueName).c_str(), value) == 0) {
    name = complete(value);
    return 0;
  }
  for (LPCSTR candidate : candidates) {
    std::string path;
    const DWORD expanded = sdtw::expandText(candidate, sdtw::kPathBuffer, path);
    if (expanded != 0) return expanded;
    DWORD code = 0;
    const DWORD kind = PvrSdtCheckPath(path.c_str(), &code);
    if (kind == PVRSDT_PATH_FILE) {
      name = path;
      return 0;
    }
    // A missing candidate, or one that is not a file but gives code 0, lets the search go on.
    if (kind != PVRSDT_PATH_MISSING && code != 0) return code;
  }
  return sdtw::expandText(fallback, sdtw::kPathBuffer, name);
}

}  // namespace

// Gathers the print logs from the work folder and from the temporary folder. Each source has its
// own target, DOLMLOG1 or DOLMLOG2, so files of the same name cannot overwrite each other. A
// missing work folder value skips just the first source; another read error ends the method.
DWORD CPVRSdtApp::PvrSdtObsFormatLogGet(LPCSTR dest) {
  std::string workFolder;
  const DWORD read = sdtw::readValue(kWorkDir, workFolder);
  if (read != 0 && read != ERROR_FILE_NOT_FOUND) return read;
  if (read == 0) {
    const DWORD copied = copyPrintLogs(workFolder, dest, "DOLMLOG1");
    if (copied != 0) return copied;
  }
  std::string temp;
  const DWORD result = temporaryFolder(temp);
  return result != 0 ? result : copyPrintLogs(temp, dest, "DOLMLOG2");
}

DWORD CPVRSdtApp::PvrSdtGetCrashDumpFileName(std::string& name) {
  return findDrWatsonFile(
      "CrashDumpFile",
      {"%WinDir%\\user.dmp", "%SystemDrive%\\Documents and Settings\\All Users\\Documents\\DrWatson\\user.dmp"},
      "%SystemDrive%\\Documents and Settings\\All users\\Application Data\\Microsoft\\Dr Watson\\user.dmp",
      [](const std::string& value) { return value; }, name);
}

// Off Windows NT there is nothing to collect, and that counts as success.
DWORD CPVRSdtApp::PvrSdtObsCrashDumpGet(LPCSTR dest) {
  if (!IsWinNT()) return 0;
  std::string name;
  const DWORD result = PvrSdtGetCrashDumpFileName(name);
  if (result != 0) return result;
  return sdtw::copyWhenPresent(name, name, nullptr, std::string(dest) + "user.dmp", SDTCMN_COPY_FILE);
}

// The result differs by system: on Windows NT it is the path of one log file, elsewhere a folder
// ending in "\". PvrSdtObsDrWatsonLogGet makes the same IsWinNT choice, so the two must be changed
// together.
DWORD CPVRSdtApp::PvrSdtGetDrWatsonLogFileName(std::string& name) {
  if (!IsWinNT()) {
    std::string folder;
    if (sdtw::readValue((std::string(kDrWatsonKey) + "LogFileDir").c_str(), folder) != 0) {
      const DWORD expanded = sdtw::expandText("%WinDir%\\DrWatson", sdtw::kPathBuffer, folder);
      if (expanded != 0) return expanded;
    }
    name = sdtw::withSeparator(folder);
    return 0;
  }
  return findDrWatsonFile(
      "LogFilePath",
      {"%WinDir%\\drwtsn32.log", "%SystemDrive%\\Documents and Settings\\All Users\\Documents\\DrWatson\\drwtsn32.log"},
      "%SystemDrive%\\Documents and Settings\\All users\\Application Data\\Microsoft\\Dr Watson\\Drwtsn32.log",
      [](const std::string& value) { return sdtw::withSeparator(value) + "drwtsn32.log"; }, name);
}

DWORD CPVRSdtApp::PvrSdtObsDrWatsonLogGet(LPCSTR dest) {
  std::string name;
  const DWORD result = PvrSdtGetDrWatsonLogFileName(name);
  if (result != 0) return result;
  if (IsWinNT()) {
    return sdtw::copyWhenPresent(name, name, nullptr, std::string(dest) + "drwtsn32.log", SDTCMN_COPY_FILE);
  }
  // On these systems the log is a set of numbered files, so the pattern is joined to the folder
  // for the probe and passed alone for the copy.
  return sdtw::copyWhenPresent(name + "Watson*.wlg", name, "Watson*.wlg", dest, SDTCMN_COPY_MATCHING);
}

DWORD CPVRSdtApp::PvrSdtObsPVTempGet(LPCSTR dest) {
  return sdtw::copyTreeOfValue(kWorkDir, std::string(dest) + "ZUNTEMP");
}

// Creates QUERY first, because both collectors called below copy into subfolders of it. A QUERY
// folder left from before is accepted, but a file of that name is not, and its error is returned.
DWORD CPVRSdtApp::PvrSdtObsQueryGet(LPCSTR dest) {
  const std::string query = std::string(dest) + "QUERY";
  if (!CreateDirectoryA(query.c_str(), nullptr)) {
    // Read at once, since the attribute query on the next line can replace the thread's last
    // error.
    const DWORD error = GetLastError();
    const DWORD attributes = GetFileAttributesA(query.c_str());
    const bool folder = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (error != ERROR_ALREADY_EXISTS || !folder) return error;
  }
  const DWORD work = PvrSdtObsQueryWorkGet(dest);
  return work != 0 ? work : PvrSdtObsQueryTempGet(dest);
}

DWORD CPVRSdtApp::PvrSdtObsQueryWorkGet(LPCSTR dest) {
  return sdtw::copyTreeOfValue("HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvane\\ZUN2000\\Query\\WorkDirectory",
                               std::string(dest) + "QUERY\\WORK");
}

DWORD CPVRSdtApp::PvrSdtObsQueryTempGet(LPCSTR dest) {
  return sdtw::copyTreeOfValue("HKEY_LOCAL_MACHINE\\SOFTWARE\\Orvane\\ZUN2000\\Query\\TempDirectory",
                               std::string(dest) + "QUERY\\TEMP");
}
