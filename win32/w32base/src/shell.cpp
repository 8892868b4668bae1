// The shell: ShellExecuteA and ShellExecuteExA start a program of the
// system as a process, and open a document, folder or URL with the open
// command of the settings (xdg-open by default); every call is written to
// the Application event log. SHFileOperationA deletes files and trees.
// docs/shell.md has the rules.
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "file_object.h"
#include "process_internal.h"

namespace {

// Starts programs and opens documents on request, and deletes files and trees. Both ShellExecute
// entry points pack their arguments into a Call for execute, which checks the folder, classifies
// the file, checks the verb, starts a process and logs the outcome. Errors travel as Win32 codes
// and are mapped to SE_ERR_ values only at the entry points. Deletion takes a separate path:
// SHFileOperationA walks its list of names, deleteName turns each into Linux paths, and deleteTree
// removes them, stopping at the first error. Callers' strings stay CP932 until a path lookup, an
// argv or a log text needs UTF-8.
constexpr const char* kSettingsKey = "SOFTWARE\\Zun\\Layer";
constexpr const char* kOpenCommandValue = "ShellOpenCommand";
constexpr const char* kDefaultOpenCommand = "xdg-open";
constexpr const char* kEventSource = "ZunShell";
constexpr DWORD kEventShellExecute = 3001;
constexpr DWORD kEventShellExecuteFailed = 3002;
constexpr UINT_PTR kSuccessInstance = 42;  // any value above 32 says success

// A string value of the layer's settings: the user's, else the machine's.
std::optional<std::string> setting(const char* name) {
  // The user's root comes first. A missing key, a missing value or a value that is not a string
  // moves on to the machine's root.
  for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) continue;
    char value[4096];
    // One byte is held back so that the terminator written at value[size] stays inside the buffer
    // even when the data fills all 4095 bytes. Registry strings need not be stored with a
    // terminator. Longer data makes the query fail, and the value counts as not set.
    DWORD size = sizeof value - 1, type = 0;
    const LONG r = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
    RegCloseKey(key);
    if (r == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ)) {
      value[size] = 0;
      return std::string(value);
    }
  }
  return std::nullopt;
}

// "http://x", "mailto:x", "file:///x": a scheme of two or more characters
// (one is a drive letter).
bool isUrl(const std::string& target) {
  const size_t colon = target.find(':');
  if (colon == std::string::npos || colon < 2 || !std::isalpha(static_cast<unsigned char>(target[0]))) return false;
  for (size_t i = 1; i < colon; ++i) {
    const char c = target[i];
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
  }
  return true;
}

bool hasFolder(const std::string& name) {
  // A drive prefix without a separator, as in "C:a.exe", counts as a folder too, so classify does
  // not put the call's directory in front of it.
  return name.find_first_of("\\/") != std::string::npos || (name.size() >= 2 && name[1] == ':');
}

enum class Kind { Program, Document, Url };

struct Target {
  Kind kind;
  std::string path;  // the program or document (Linux), or the URL (CP932)
};

// What lpFile names: a URL, an existing file or folder (a program when it
// may be executed), or a program found as CreateProcessA finds it.
DWORD classify(const std::string& file, const std::string& directory, Target& target) {
  if (isUrl(file)) {
    target = {Kind::Url, file};
    return ERROR_SUCCESS;
  }
  // Only a bare name is joined to the directory: "a.txt" with "C:\docs" becomes "C:\docs\a.txt".
  const std::string name = !hasFolder(file) && !directory.empty() ? directory + "\\" + file : file;
  if (std::optional<std::string> path = zun::toLinuxPath(name)) {
    struct stat st;
    if (stat(path->c_str(), &st) == 0) {
      // The test for a regular file is needed because a folder that may be searched also passes
      // X_OK; without it folders would be started as programs.
      const bool program = S_ISREG(st.st_mode) && access(path->c_str(), X_OK) == 0;
      target = {program ? Kind::Program : Kind::Document, *path};
      return ERROR_SUCCESS;
    }
  }
  std::string program;
  // Reached only when nothing exists at the name, so a file in the given directory wins over a
  // program found by the search. The search gets the name as the caller gave it, without the
  // directory.
  if (DWORD e = zun::findProgram(file, program)) return e;
  target = {Kind::Program, program};
  return ERROR_SUCCESS;
}

// The verb only decides whether the call goes ahead; the start functions do not look at it. Case
// is ignored, and an empty verb means open.
bool verbAllowed(const std::string& verb, Kind kind) {
  auto is = [&](const char* v) { return strcasecmp(verb.c_str(), v) == 0; };
  if (verb.empty() || is("open")) return true;
  if (kind == Kind::Program) return is("runas");
  return is("explore") || is("edit");
}

struct Call {
  std::string verb, file, parameters, directory;  // CP932
  // Set from SEE_MASK_NOCLOSEPROCESS. ShellExecuteA leaves it false because it has no way to hand
  // a process handle back.
  bool keepProcess = false;
};

DWORD startProgram(const Call& call, const Target& target, const std::string& folder, PROCESS_INFORMATION& info) {
  zun::ProcessRequest request;
  request.program = target.path;
  // The parameters are appended as the caller wrote them, so their own quotes decide how they are
  // split into words.
  request.commandLine = zun::quoteArgument(call.file) + (call.parameters.empty() ? "" : " " + call.parameters);
  request.argv = zun::splitCommandLine(request.commandLine);
  for (std::string& a : request.argv) a = zun::cp932ToUtf8(a);
  // Must follow the conversion loop: target.path is already a Linux path, and converting it again
  // from CP932 would garble names beyond ASCII.
  request.argv[0] = target.path;
  request.folder = folder;
  return zun::startProcess(request, info);
}

// The open command of the settings with the document's Linux path or the
// URL as its last argument.
DWORD startHandler(const Target& target, const std::string& folder, PROCESS_INFORMATION& info, std::string& command) {
  command = setting(kOpenCommandValue).value_or(kDefaultOpenCommand);
  std::vector<std::string> words = zun::splitCommandLine(command);
  if (words.empty()) return ERROR_NO_ASSOCIATION;
  zun::ProcessRequest request;
  // A missing handler is reported as a missing association; passed on unchanged, the error would
  // tell the caller that the document was not found.
  if (DWORD e = zun::findProgram(words[0], request.program))
    return e == ERROR_FILE_NOT_FOUND ? ERROR_NO_ASSOCIATION : e;
  const std::string argument = target.kind == Kind::Url ? zun::cp932ToUtf8(target.path) : target.path;
  for (std::string& w : words) w = zun::cp932ToUtf8(w);
  words[0] = request.program;
  // Added after the loop because the argument is already in its final encoding. The command line
  // below carries the Windows form of a document's path instead.
  words.push_back(argument);
  request.argv = words;
  request.commandLine =
      command + " " + zun::quoteArgument(target.kind == Kind::Url ? target.path : zun::toWindowsPath(target.path));
  request.folder = folder;
  return zun::startProcess(request, info);
}

std::string describe(const Call& call) {
  std::string text = "ShellExecute " + (call.verb.empty() ? std::string("open") : call.verb) + " \"" + call.file + "\"";
  if (!call.parameters.empty()) text += " with \"" + call.parameters + "\"";
  if (!call.directory.empty()) text += " in \"" + call.directory + "\"";
  return zun::cp932ToUtf8(text);
}

// Carries out one call and writes it to the event log: ERROR_SUCCESS or
// the error; the process handle stays open only when asked for.
DWORD execute(const Call& call, HANDLE& process) {
  process = nullptr;
  Target target{};
  std::string folder, handler;
  PROCESS_INFORMATION info{};
  // Each later step runs only while e is ERROR_SUCCESS, so a failure at any step still reaches the
  // event log below.
  DWORD e = call.file.empty() ? ERROR_FILE_NOT_FOUND : ERROR_SUCCESS;
  if (e == ERROR_SUCCESS && !call.directory.empty()) {
    std::optional<std::string> path = zun::toLinuxPath(call.directory);
    struct stat st;
    // A directory that does not exist fails the call even when the target is a URL. With no
    // directory given, folder stays empty.
    e = path && stat(path->c_str(), &st) == 0 && S_ISDIR(st.st_mode) ? ERROR_SUCCESS : ERROR_PATH_NOT_FOUND;
    if (path) folder = *path;
  }
  if (e == ERROR_SUCCESS) e = classify(call.file, call.directory, target);
  // Comes after classify because the verbs allowed depend on the kind of target.
  if (e == ERROR_SUCCESS && !verbAllowed(call.verb, target.kind)) e = ERROR_NO_ASSOCIATION;
  if (e == ERROR_SUCCESS) {
    e = target.kind == Kind::Program ? startProgram(call, target, folder, info)
                                     : startHandler(target, folder, info, handler);
  }
  std::string text = describe(call);
  if (e != ERROR_SUCCESS) {
    zun::writeLayerEvent("Application", kEventSource, EVENTLOG_WARNING_TYPE, kEventShellExecuteFailed,
                         text + ": failed with error " + std::to_string(e));
    return e;
  }
  text +=
      target.kind == Kind::Program ? ": started as a program" : ": opened with \"" + zun::cp932ToUtf8(handler) + "\"";
  zun::writeLayerEvent("Application", kEventSource, EVENTLOG_INFORMATION_TYPE, kEventShellExecute,
                       text + ", process " + std::to_string(info.dwProcessId));
  // The thread handle is never handed out. The process handle passes to the caller, who must close
  // it, only when keepProcess is set.
  CloseHandle(info.hThread);
  if (call.keepProcess) {
    process = info.hProcess;
  } else {
    CloseHandle(info.hProcess);
  }
  return ERROR_SUCCESS;
}

// ShellExecute's result for a failure: the SE_ERR_ value of the error.
UINT_PTR instanceForError(DWORD e) {
  switch (e) {
    case ERROR_FILE_NOT_FOUND:
      return SE_ERR_FNF;
    case ERROR_PATH_NOT_FOUND:
    case ERROR_DIRECTORY:
      return SE_ERR_PNF;
    case ERROR_ACCESS_DENIED:
      return SE_ERR_ACCESSDENIED;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
      return SE_ERR_OOM;
    case ERROR_BAD_EXE_FORMAT:
      // There is no SE_ERR_ name for this case; ERROR_BAD_FORMAT is 11, which is still within the
      // failure range of 32 and below.
      return ERROR_BAD_FORMAT;
    case ERROR_SHARING_VIOLATION:
      return SE_ERR_SHARE;
    default:
      return SE_ERR_NOASSOC;
  }
}

std::string expanded(LPCSTR text, bool expand) {
  if (!text) return {};
  if (!expand) return text;
  // The first call only measures, and its count includes the terminator that resize drops: text
  // expanding to "C:\t\a" gives 7 and leaves 6 characters. A failure gives 0 and so an empty
  // string.
  const DWORD size = ExpandEnvironmentStringsA(text, nullptr, 0);
  std::string out(size, '\0');
  ExpandEnvironmentStringsA(text, out.data(), size);
  out.resize(size ? size - 1 : 0);
  return out;
}

// ---- deleting -----------------------------------------------------------------

// A drive's root or the Linux root: never deleted.
bool isRoot(const std::string& linuxPath) {
  const std::string windows = zun::toWindowsPath(linuxPath);
  return linuxPath == "/" || (windows.size() == 3 && windows[1] == ':');
}

// Deletes a file, or a folder with everything in it. A symbolic link is
// removed itself, never followed. Files that an open refuses to share for
// deletion stop the walk with ERROR_SHARING_VIOLATION.
DWORD deleteTree(const std::string& path) {
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return zun::errorForPath(path, errno);
  if (!S_ISDIR(st.st_mode)) {
    // The unlink runs while the gate's lock is held, so no open that uses the gate can slip in
    // between check and removal. A symbolic link cannot be opened with O_NOFOLLOW, so it is
    // unlinked without a check.
    return zun::withSharingChecked(path, zun::kShareDelete, [&]() -> DWORD {
      return unlink(path.c_str()) == 0 ? ERROR_SUCCESS : zun::errorForPath(path, errno);
    });
  }
  // Names are collected and the folder closed before anything is deleted, so readdir never walks a
  // changing folder and deep trees do not hold a descriptor per level.
  std::vector<std::string> entries;
  if (DIR* dir = opendir(path.c_str())) {
    while (dirent* entry = readdir(dir)) {
      if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
        entries.push_back(path + "/" + entry->d_name);
      }
    }
    closedir(dir);
  } else {
    return zun::errorForPath(path, errno);
  }
  for (const std::string& entry : entries) {
    // Nothing is rolled back: entries deleted before the failing one stay deleted.
    if (DWORD e = deleteTree(entry)) return e;
  }
  return rmdir(path.c_str()) == 0 ? ERROR_SUCCESS : zun::errorForPath(path, errno);
}

bool hasWildcard(const std::string& name) {
  // Only the last part of the name is searched, so "C:\a*\b.txt" is treated as a plain name.
  const size_t separator = name.find_last_of("\\/");
  return name.find_first_of("*?", separator == std::string::npos ? 0 : separator + 1) != std::string::npos;
}

// The Linux paths a name with wildcards matches.
DWORD matchesOf(const std::string& pattern, bool filesOnly, std::vector<std::string>& paths) {
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA(pattern.c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return GetLastError();
  const size_t separator = pattern.find_last_of("\\/");
  // The separator is kept because the search returns bare names: "C:\t\*.tmp" gives "C:\t\" plus
  // "a.tmp".
  const std::string folder = separator == std::string::npos ? std::string() : pattern.substr(0, separator + 1);
  do {
    // Without this, "*" would delete the folder itself and its parent.
    if (!std::strcmp(found.cFileName, ".") || !std::strcmp(found.cFileName, "..")) continue;
    if (filesOnly && (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
    if (std::optional<std::string> path = zun::toLinuxPath(folder + found.cFileName)) paths.push_back(*path);
  } while (FindNextFileA(find, &found));
  FindClose(find);
  return ERROR_SUCCESS;
}

DWORD deleteName(const std::string& name, FILEOP_FLAGS flags) {
  std::vector<std::string> paths;
  if (hasWildcard(name)) {
    // FOF_FILESONLY matters only for wildcards; a folder named outright is deleted with its
    // contents. If the flag filters out every match, the list is empty and the call succeeds.
    if (DWORD e = matchesOf(name, (flags & FOF_FILESONLY) != 0, paths)) return e;
  } else {
    std::optional<std::string> path = zun::linuxPathOf(name.c_str());
    if (!path) return GetLastError();
    paths.push_back(*path);
  }
  for (const std::string& path : paths) {
    if (isRoot(path)) return ERROR_ACCESS_DENIED;
    if (DWORD e = deleteTree(path)) return e;
  }
  return ERROR_SUCCESS;
}

}  // namespace

W32API HINSTANCE WINAPI ShellExecuteA(HWND, LPCSTR lpOperation, LPCSTR lpFile, LPCSTR lpParameters, LPCSTR lpDirectory,
                                      INT) {
  if (zun::injectedFailure("ShellExecuteA")) return reinterpret_cast<HINSTANCE>(static_cast<UINT_PTR>(SE_ERR_NOASSOC));
  Call call{lpOperation ? lpOperation : "", lpFile ? lpFile : "", lpParameters ? lpParameters : "",
            lpDirectory ? lpDirectory : ""};
  HANDLE process;
  const DWORD e = execute(call, process);
  SetLastError(e);
  return reinterpret_cast<HINSTANCE>(e == ERROR_SUCCESS ? kSuccessInstance : instanceForError(e));
}

W32API BOOL WINAPI ShellExecuteExA(LPSHELLEXECUTEINFOA pExecInfo) {
  if (zun::injectedFailure("ShellExecuteExA")) return FALSE;
  if (!pExecInfo || pExecInfo->cbSize != sizeof(SHELLEXECUTEINFOA)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const bool expand = pExecInfo->fMask & SEE_MASK_DOENVSUBST;
  // Environment variables are expanded in the file and directory only; the parameters pass through
  // unchanged.
  Call call{pExecInfo->lpVerb ? pExecInfo->lpVerb : "", expanded(pExecInfo->lpFile, expand),
            pExecInfo->lpParameters ? pExecInfo->lpParameters : "", expanded(pExecInfo->lpDirectory, expand),
            (pExecInfo->fMask & SEE_MASK_NOCLOSEPROCESS) != 0};
  HANDLE process = nullptr;
  const DWORD e = execute(call, process);
  // Written on failure too, so the caller finds null there unless it asked for the handle and the
  // start succeeded.
  pExecInfo->hProcess = process;
  pExecInfo->hInstApp = reinterpret_cast<HINSTANCE>(e == ERROR_SUCCESS ? kSuccessInstance : instanceForError(e));
  return zun::succeeded(e);
}

W32API int WINAPI SHFileOperationA(LPSHFILEOPSTRUCTA lpFileOp) {
  if (zun::injectedFailure("SHFileOperationA")) return static_cast<int>(GetLastError());
  if (!lpFileOp || !lpFileOp->pFrom) return ERROR_INVALID_PARAMETER;
  lpFileOp->fAnyOperationsAborted = FALSE;
  if (lpFileOp->wFunc != FO_DELETE) return ERROR_NOT_SUPPORTED;
  // An empty list would skip the loop and report success, so it is rejected first.
  if (!*lpFileOp->pFrom) return ERROR_INVALID_PARAMETER;
  // Names lie one after another, each ended by a zero, and an empty name ends the list. For "a"
  // followed by "b", the step is 1 + 1 = 2 bytes and lands on "b".
  for (const char* name = lpFileOp->pFrom; *name; name += std::strlen(name) + 1) {
    if (DWORD e = deleteName(name, lpFileOp->fFlags)) return static_cast<int>(e);
  }
  return 0;
}
