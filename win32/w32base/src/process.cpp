// Processes. CreateProcessA finds the program as Windows does, splits the
// command line into argv by Windows' rules and starts the program with
// posix_spawn, never through a shell. The child's GetCommandLineA is the
// caller's command line unchanged: it travels in ZUN_COMMAND_LINE, which
// the child's layer takes out of its environment. A thread of the parent
// waits for the child and, when it ends, signals its process and thread
// handles and wakes every wait.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "file_object.h"
#include "process_internal.h"

extern char** environ;

namespace {

constexpr const char* kCommandLineVariable = "ZUN_COMMAND_LINE";

// Exit codes Windows gives a process that a fault ended.
constexpr DWORD kAccessViolation = 0xC0000005u;
constexpr DWORD kIntegerDivideByZero = 0xC0000094u;
constexpr DWORD kIllegalInstruction = 0xC000001Du;
constexpr DWORD kControlCExit = 0xC000013Au;

DWORD exitCodeOfSignal(int signal) {
  switch (signal) {
    case SIGSEGV:
    case SIGBUS:
      return kAccessViolation;
    case SIGFPE:
      return kIntegerDivideByZero;
    case SIGILL:
      return kIllegalInstruction;
    case SIGINT:
      return kControlCExit;
    default:
      return 128u + static_cast<DWORD>(signal);
  }
}

// What a child's process and thread handles share.
struct ChildState {
  explicit ChildState(pid_t pid) : pid(pid) {}
  const pid_t pid;
  std::mutex mutex;
  bool ended = false;
  DWORD exitCode = STILL_ACTIVE;
  std::optional<DWORD> terminatedWith;  // TerminateProcess's code
};

class ChildHandle : public zun::KernelObject {
 public:
  ChildHandle(zun::ObjectKind kind, std::shared_ptr<ChildState> state) : KernelObject(kind), state(std::move(state)) {}
  bool waitable() const override { return true; }
  DWORD tryAcquire() override {
    std::lock_guard guard(state->mutex);
    return state->ended ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
  }
  const std::shared_ptr<ChildState> state;
};

// Waits for the child to end without reaping it, then reaps it under the
// lock, so that TerminateProcess, which holds the lock, never signals a
// process id that another process has taken over.
void watchChild(const std::shared_ptr<ChildState>& state) {
  siginfo_t info{};
  int w;
  do {
    w = waitid(P_PID, static_cast<id_t>(state->pid), &info, WEXITED | WNOWAIT);
  } while (w < 0 && errno == EINTR);
  {
    std::lock_guard guard(state->mutex);
    int status = 0;
    pid_t r;
    do {
      r = waitpid(state->pid, &status, 0);
    } while (r < 0 && errno == EINTR);
    if (r < 0) {
      state->exitCode = 0;  // reaped by someone else: its code is lost
    } else if (WIFEXITED(status)) {
      state->exitCode = static_cast<DWORD>(WEXITSTATUS(status));
    } else if (state->terminatedWith && WTERMSIG(status) == SIGKILL) {
      state->exitCode = *state->terminatedWith;
    } else {
      state->exitCode = exitCodeOfSignal(WTERMSIG(status));
    }
    state->ended = true;
  }
  zun::notifyObjectChange();
}

bool isCurrentProcess(HANDLE h) { return reinterpret_cast<LONG_PTR>(h) == -1; }

std::shared_ptr<ChildState> childOf(HANDLE h) {
  auto handle = zun::lookupAs<ChildHandle>(h);
  if (!handle || handle->kind() != zun::ObjectKind::Process) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return handle->state;
}

// ---- finding the program --------------------------------------------------------

bool hasFolder(std::string_view name) {
  return name.find_first_of("\\/") != std::string_view::npos || (name.size() >= 2 && name[1] == ':');
}

bool hasExtension(std::string_view name) {
  const size_t separator = name.find_last_of("\\/:");
  const size_t dot = name.rfind('.');
  return dot != std::string_view::npos && (separator == std::string_view::npos || dot > separator);
}

std::string selfFolder() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  std::string exe(path, static_cast<size_t>(n));
  return exe.substr(0, exe.find_last_of('/'));
}

// The folders a bare program name is looked for in, in Windows' order.
std::vector<std::string> searchFolders() {
  std::vector<std::string> folders{selfFolder(), "."};
  for (const char* windowsFolder : {"C:\\WINDOWS\\system32", "C:\\WINDOWS"}) {
    if (auto folder = zun::toLinuxPath(windowsFolder)) folders.push_back(*folder);
  }
  char path[32767];
  const DWORD n = GetEnvironmentVariableA("PATH", path, sizeof path);
  if (n == 0 || n >= sizeof path) return folders;
  const std::string value(path, n);
  // A Windows PATH is separated by ";"; a Linux one by ":".
  const bool windowsForm = value.find(';') != std::string::npos ||
                           (value.size() >= 2 && std::isalpha(static_cast<unsigned char>(value[0])) && value[1] == ':');
  const char separator = windowsForm ? ';' : ':';
  size_t at = 0;
  while (at <= value.size()) {
    size_t end = value.find(separator, at);
    if (end == std::string::npos) end = value.size();
    std::string entry = value.substr(at, end - at);
    if (!entry.empty()) {
      if (auto folder = zun::toLinuxPath(entry)) folders.push_back(*folder);
    }
    at = end + 1;
  }
  return folders;
}

// ERROR_SUCCESS with the program's Linux path, ERROR_BAD_EXE_FORMAT for a
// file that is no program, or the error of a name that names nothing.
DWORD programAt(const std::string& linuxPath, std::string& program) {
  struct stat st;
  if (stat(linuxPath.c_str(), &st) != 0) return zun::errorForPath(linuxPath, errno);
  if (!S_ISREG(st.st_mode) || access(linuxPath.c_str(), X_OK) != 0) return ERROR_BAD_EXE_FORMAT;
  program = linuxPath;
  return ERROR_SUCCESS;
}

}  // namespace

DWORD zun::findProgram(const std::string& name, std::string& program) {
  if (name.empty()) return ERROR_FILE_NOT_FOUND;
  const std::string withExtension = hasExtension(name) ? name : name + ".exe";
  if (hasFolder(name)) {
    std::optional<std::string> path = zun::toLinuxPath(withExtension);
    return path ? programAt(*path, program) : GetLastError();
  }
  for (const std::string& folder : searchFolders()) {
    std::optional<std::string> path = zun::toLinuxPath(folder + "/" + withExtension);
    if (!path) continue;
    DWORD e = programAt(*path, program);
    if (e != ERROR_FILE_NOT_FOUND && e != ERROR_PATH_NOT_FOUND) return e;
  }
  return ERROR_FILE_NOT_FOUND;
}

namespace {

using zun::findProgram;

// The program of a command line: a quoted first token as it stands; an
// unquoted one that holds spaces is tried at each space in turn, as
// Windows tries "C:\Program Files\x.exe" before "C:\Program".
DWORD programOfCommandLine(const std::string& line, std::string& program) {
  size_t at = line.find_first_not_of(" \t");
  if (at == std::string::npos) return ERROR_FILE_NOT_FOUND;
  if (line[at] == '"') {
    const size_t close = line.find('"', at + 1);
    return findProgram(line.substr(at + 1, (close == std::string::npos ? line.size() : close) - at - 1), program);
  }
  DWORD first = ERROR_FILE_NOT_FOUND;
  for (size_t end = at;; ++end) {
    if (end == line.size() || line[end] == ' ' || line[end] == '\t') {
      const DWORD e = findProgram(line.substr(at, end - at), program);
      if (e == ERROR_SUCCESS) return e;
      if (first == ERROR_FILE_NOT_FOUND) first = e;
      if (end == line.size()) return first;
    }
  }
}

// ---- starting it ------------------------------------------------------------------

std::vector<std::string> environmentFor(LPVOID block, const std::string& commandLine) {
  std::vector<std::string> entries;
  if (block) {
    // The caller's block is in code page 932; the child reads its
    // environment in the locale's set, as this process stores its own.
    for (const char* e = static_cast<const char*>(block); *e; e += std::strlen(e) + 1) {
      entries.push_back(zun::cp932ToLocaleText(e));
    }
  } else {
    for (char** e = environ; e && *e; ++e) entries.emplace_back(*e);
  }
  const std::string prefix = std::string(kCommandLineVariable) + "=";
  std::erase_if(entries, [&](const std::string& e) { return e.rfind(prefix, 0) == 0; });
  entries.push_back(prefix + commandLine);
  return entries;
}

std::vector<char*> pointersTo(std::vector<std::string>& strings) {
  std::vector<char*> out;
  for (std::string& s : strings) out.push_back(s.data());
  out.push_back(nullptr);
  return out;
}

int fdOfHandle(HANDLE h) {
  auto file = std::dynamic_pointer_cast<zun::FileObject>(zun::lookupHandle(h));
  return file ? file->fd() : -1;
}

// Standard handles of the child: those of STARTF_USESTDHANDLES, nothing
// for a detached process, else the parent's own.
void addStandardHandles(posix_spawn_file_actions_t& actions, DWORD flags, const STARTUPINFOA* startup) {
  if (startup && (startup->dwFlags & STARTF_USESTDHANDLES)) {
    const HANDLE handles[3] = {startup->hStdInput, startup->hStdOutput, startup->hStdError};
    for (int target = 0; target < 3; ++target) {
      const int fd = fdOfHandle(handles[target]);
      if (fd < 0) {
        posix_spawn_file_actions_addopen(&actions, target, "/dev/null", target == 0 ? O_RDONLY : O_WRONLY, 0);
      } else {
        posix_spawn_file_actions_adddup2(&actions, fd, target);
      }
    }
  } else if (flags & DETACHED_PROCESS) {
    for (int target = 0; target < 3; ++target) {
      posix_spawn_file_actions_addopen(&actions, target, "/dev/null", target == 0 ? O_RDONLY : O_WRONLY, 0);
    }
  }
}

// The Linux folder of a Windows folder name, or ERROR_DIRECTORY.
DWORD folderOf(LPCSTR windowsFolder, std::string& folder) {
  if (!windowsFolder) return ERROR_SUCCESS;
  std::optional<std::string> path = zun::toLinuxPath(windowsFolder);
  struct stat st;
  if (!path || stat(path->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return ERROR_DIRECTORY;
  folder = *path;
  return ERROR_SUCCESS;
}

DWORD spawn(const zun::ProcessRequest& request, pid_t& pid) {
  std::vector<std::string> args = request.argv;
  if (args.empty()) args.push_back(request.program);
  std::vector<std::string> env = environmentFor(request.environment, request.commandLine);
  std::vector<char*> argv = pointersTo(args), envp = pointersTo(env);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  short spawnFlags = POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  if (request.flags & CREATE_NEW_PROCESS_GROUP) {
    spawnFlags |= POSIX_SPAWN_SETPGROUP;
    posix_spawnattr_setpgroup(&attributes, 0);
  }
  posix_spawnattr_setflags(&attributes, spawnFlags);
  addStandardHandles(actions, request.flags, request.startup);
  if (!request.folder.empty()) posix_spawn_file_actions_addchdir_np(&actions, request.folder.c_str());
  const int r = posix_spawn(&pid, request.program.c_str(), &actions, &attributes, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (r == 0) return ERROR_SUCCESS;
  return r == ENOEXEC ? ERROR_BAD_EXE_FORMAT : zun::errorFromErrno(r);
}

constexpr DWORD kRefusedFlags = DEBUG_PROCESS | DEBUG_ONLY_THIS_PROCESS | CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT;

}  // namespace

namespace zun {

std::vector<std::string> splitCommandLine(const std::string& line) {
  std::vector<std::string> args;
  size_t i = line.find_first_not_of(" \t");
  if (i == std::string::npos) return args;
  // The program name: up to the closing quote or the first blank; a
  // backslash is an ordinary character in it.
  std::string program;
  if (line[i] == '"') {
    const size_t close = line.find('"', i + 1);
    program = line.substr(i + 1, (close == std::string::npos ? line.size() : close) - i - 1);
    i = close == std::string::npos ? line.size() : close + 1;
  } else {
    const size_t end = line.find_first_of(" \t", i);
    program = line.substr(i, (end == std::string::npos ? line.size() : end) - i);
    i = end == std::string::npos ? line.size() : end;
  }
  args.push_back(program);
  // The arguments: 2n backslashes and a quote give n backslashes and open
  // or close quoting, 2n+1 give n and a literal quote, other backslashes
  // stand as they are, and "" inside quotes is a literal quote. A
  // double-byte character is copied whole.
  while (true) {
    i = line.find_first_not_of(" \t", i);
    if (i == std::string::npos) break;
    std::string arg;
    bool quoted = false;
    while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
      if (isLeadByte932(static_cast<unsigned char>(line[i])) && i + 1 < line.size()) {
        arg.append(line, i, 2);  // a trail byte 0x5C is no backslash
        i += 2;
      } else if (line[i] == '\\') {
        size_t backslashes = 0;
        while (i < line.size() && line[i] == '\\') ++backslashes, ++i;
        if (i < line.size() && line[i] == '"') {
          arg.append(backslashes / 2, '\\');
          if (backslashes % 2) {
            arg += '"';
            ++i;
          }
        } else {
          arg.append(backslashes, '\\');
        }
      } else if (line[i] == '"') {
        if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
          arg += '"';
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else {
        arg += line[i++];
      }
    }
    args.push_back(arg);
  }
  return args;
}

std::string quoteArgument(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) return arg;
  std::string out = "\"";
  size_t backslashes = 0;
  for (size_t i = 0; i < arg.size(); ++i) {
    const char c = arg[i];
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
    out += c;
    backslashes = 0;
    // A double-byte character goes whole: its trail byte 0x5C is no
    // backslash, as the splitter reads it.
    if (isLeadByte932(static_cast<unsigned char>(c)) && i + 1 < arg.size()) out += arg[++i];
  }
  out.append(backslashes * 2, '\\');
  out += '"';
  return out;
}

}  // namespace zun

W32API BOOL WINAPI CreateProcessA(LPCSTR lpApplicationName, LPSTR lpCommandLine, LPSECURITY_ATTRIBUTES,
                                  LPSECURITY_ATTRIBUTES, BOOL, DWORD dwCreationFlags, LPVOID lpEnvironment,
                                  LPCSTR lpCurrentDirectory, LPSTARTUPINFOA lpStartupInfo,
                                  LPPROCESS_INFORMATION lpProcessInformation) {
  if (zun::injectedFailure("CreateProcessA")) return FALSE;
  if ((!lpApplicationName && !lpCommandLine) || !lpProcessInformation || !lpStartupInfo) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (dwCreationFlags & kRefusedFlags) {
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
  }
  zun::ProcessRequest request;
  request.commandLine = lpCommandLine ? lpCommandLine : lpApplicationName;
  request.flags = dwCreationFlags;
  request.environment = lpEnvironment;
  request.startup = lpStartupInfo;
  DWORD e = lpApplicationName ? findProgram(lpApplicationName, request.program)
                              : programOfCommandLine(request.commandLine, request.program);
  if (e == ERROR_SUCCESS) e = folderOf(lpCurrentDirectory, request.folder);
  if (e == ERROR_SUCCESS) {
    request.argv = zun::splitCommandLine(request.commandLine);
    for (std::string& a : request.argv) a = zun::cp932ToUtf8(a);
    // argv[0] names the file that runs, as Linux programs expect.
    if (!request.argv.empty()) request.argv[0] = request.program;
    e = zun::startProcess(request, *lpProcessInformation);
  }
  return zun::succeeded(e);
}

DWORD zun::startProcess(const ProcessRequest& request, PROCESS_INFORMATION& info) {
  pid_t pid = -1;
  if (DWORD e = spawn(request, pid)) return e;
  auto state = std::make_shared<ChildState>(pid);
  std::thread(watchChild, state).detach();
  info.hProcess = insertHandle(std::make_shared<ChildHandle>(ObjectKind::Process, state));
  info.hThread = insertHandle(std::make_shared<ChildHandle>(ObjectKind::Thread, state));
  info.dwProcessId = static_cast<DWORD>(pid);
  info.dwThreadId = static_cast<DWORD>(pid);  // a main thread's id is its process's
  return ERROR_SUCCESS;
}

W32API UINT WINAPI WinExec(LPCSTR lpCmdLine, UINT uCmdShow) {
  // An injected failure answers the rule's error when it is one of the
  // call's own answers (below 32: 8 is out of memory), else 0.
  if (zun::injectedFailure("WinExec")) return GetLastError() < 32 ? GetLastError() : 0;
  if (!lpCmdLine) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESHOWWINDOW;
  startup.wShowWindow = static_cast<WORD>(uCmdShow);
  PROCESS_INFORMATION info{};
  std::string line = lpCmdLine;
  if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info)) {
    switch (const DWORD e = GetLastError()) {
      case ERROR_FILE_NOT_FOUND:
      case ERROR_PATH_NOT_FOUND:
        return e;
      case ERROR_BAD_EXE_FORMAT:
        return ERROR_BAD_FORMAT;
      default:
        return 0;
    }
  }
  CloseHandle(info.hThread);
  CloseHandle(info.hProcess);
  return 33;  // any value above 31 says success
}

W32API BOOL WINAPI GetExitCodeProcess(HANDLE hProcess, LPDWORD lpExitCode) {
  if (zun::injectedFailure("GetExitCodeProcess")) return FALSE;
  if (!lpExitCode) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (isCurrentProcess(hProcess)) {
    *lpExitCode = STILL_ACTIVE;
    return TRUE;
  }
  auto state = childOf(hProcess);
  if (!state) return FALSE;
  std::lock_guard guard(state->mutex);
  *lpExitCode = state->exitCode;
  return TRUE;
}

W32API BOOL WINAPI TerminateProcess(HANDLE hProcess, UINT uExitCode) {
  if (zun::injectedFailure("TerminateProcess")) return FALSE;
  if (isCurrentProcess(hProcess)) _exit(static_cast<int>(uExitCode));
  auto state = childOf(hProcess);
  if (!state) return FALSE;
  std::lock_guard guard(state->mutex);
  if (state->ended) {  // Windows refuses to end a process that has ended
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  if (!state->terminatedWith) state->terminatedWith = uExitCode;
  // The watcher has not reaped the child while ended is false, so the pid
  // still names it.
  if (kill(state->pid, SIGKILL) != 0) {
    zun::setErrorFromErrno();
    return FALSE;
  }
  return TRUE;
}

// There are no input queues to go idle: a started process is ready at once.
W32API DWORD WINAPI WaitForInputIdle(HANDLE hProcess, DWORD) {
  if (zun::injectedFailure("WaitForInputIdle")) return WAIT_FAILED;
  if (isCurrentProcess(hProcess)) return 0;
  return childOf(hProcess) ? 0 : WAIT_FAILED;
}

W32API DWORD WINAPI GetProcessId(HANDLE Process) {
  if (isCurrentProcess(Process)) return static_cast<DWORD>(getpid());
  auto state = childOf(Process);
  return state ? static_cast<DWORD>(state->pid) : 0;
}

W32API void WINAPI ExitProcess(UINT uExitCode) { std::exit(static_cast<int>(uExitCode)); }
