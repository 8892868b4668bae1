// The process environment as Windows programs see it: names compare without
// case, the Windows folders are set, TEMP and TMP hold Windows paths, and the
// command line is the program's argv in Windows form. The variables live in
// the process's own environment so that child processes inherit them.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ansi_text.h"
#include "internal.h"
#include "process_internal.h"

extern char** environ;

namespace zun {
namespace {

constexpr const char* kCommandLineVariable = "ZUN_COMMAND_LINE";
constexpr const char* kWindowsFolder = "C:\\WINDOWS";

struct EnvironmentState {
  std::mutex mutex;
  std::once_flag prepared;
  std::optional<std::string> handedCommandLine;  // from ZUN_COMMAND_LINE
  std::set<char*> blocks;                        // from GetEnvironmentStringsA
};

EnvironmentState& state() {
  static auto* s = new EnvironmentState;  // lives until exit; modules may call late
  return *s;
}

// The name part of an environment entry "NAME=value". A leading "=" belongs
// to the name, as in Windows' hidden "=C:" entries.
std::string_view nameOf(const char* entry) {
  const char* eq = std::strchr(entry + (entry[0] == '=' ? 1 : 0), '=');
  return eq ? std::string_view(entry, static_cast<size_t>(eq - entry)) : std::string_view(entry);
}

// The entry whose name matches name without case, or null. Caller holds the lock.
const char* findEntry(std::string_view name) {
  for (char** e = environ; e && *e; ++e) {
    if (compareIgnoringAsciiCase(nameOf(*e), name) == 0) return *e;
  }
  return nullptr;
}

std::optional<std::string> lookupLocked(std::string_view name) {
  const char* entry = findEntry(name);
  if (!entry) return std::nullopt;
  std::string_view n = nameOf(entry);
  return std::string(entry[n.size()] == '=' ? entry + n.size() + 1 : "");
}

// Removes every entry named name in any case. Caller holds the lock.
bool removeLocked(std::string_view name) {
  bool removed = false;
  while (const char* entry = findEntry(name)) {
    unsetenv(std::string(nameOf(entry)).c_str());
    removed = true;
  }
  return removed;
}

// Sets name to value, keeping the spelling of an existing entry (a Linux
// PATH stays PATH when a program sets "Path"). Caller holds the lock.
bool setLocked(std::string_view name, const char* value) {
  std::string spelling(name);
  if (const char* entry = findEntry(name)) spelling = std::string(nameOf(entry));
  removeLocked(name);
  return setenv(spelling.c_str(), value, 1) == 0;
}

// TEMP or TMP in Windows form: a Linux path becomes its drive path.
std::optional<std::string> windowsTempValue(std::string_view name) {
  std::optional<std::string> value = lookupLocked(name);
  if (value && !value->empty() && (*value)[0] == '/') return toWindowsPath(*value);
  if (value && value->empty()) return std::nullopt;
  return value;
}

// Runs once, at the first use of the environment by the layer.
void prepareEnvironment() {
  EnvironmentState& s = state();
  std::lock_guard lock(s.mutex);
  s.handedCommandLine = lookupLocked(kCommandLineVariable);
  removeLocked(kCommandLineVariable);
  setLocked("WinDir", kWindowsFolder);
  setLocked("SystemRoot", kWindowsFolder);
  setLocked("SystemDrive", "C:");
  // Missing ones take the other's value so that the two always agree, and
  // the Windows temporary folder when both are missing.
  std::optional<std::string> temp = windowsTempValue("TEMP");
  std::optional<std::string> tmp = windowsTempValue("TMP");
  if (!temp && !tmp) {
    makePrivateFolders("drive_c/windows/temp");
    temp = tmp = std::string(kWindowsFolder) + "\\TEMP";
  }
  setLocked("TEMP", (temp ? *temp : *tmp).c_str());
  setLocked("TMP", (tmp ? *tmp : *temp).c_str());
}

EnvironmentState& preparedState() {
  EnvironmentState& s = state();
  std::call_once(s.prepared, prepareEnvironment);
  return s;
}

std::vector<std::string> programArguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  const std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return splitAtZeros(all);
}

// A word with a character that code page 932 cannot hold would reach the
// program changed (a "?" in a file name is a wildcard), so the program does
// not start its work with it.
[[noreturn]] void refuseWord(const std::string& word, char32_t lacking) {
  std::fprintf(stderr,
               "%s: the command-line word \"%s\" holds %s, a character that code page 932 has no code for; "
               "write the word without it\n",
               program_invocation_short_name, word.c_str(), describeCharacter(lacking).c_str());
  std::exit(2);
}

// The program's words in code page 932: the program as a drive path when it
// was started by path, every other word from the locale's character set.
// A command line handed by a parent in the layer's own form is split as is.
std::vector<std::string> programWords(const std::optional<std::string>& handed) {
  if (handed) return splitCommandLine(*handed);
  std::vector<std::string> words = programArguments();
  for (size_t k = 0; k < words.size(); ++k) {
    if (k == 0 && words[k].find('/') != std::string::npos) {
      words[k] = toWindowsPath(words[k]);
      continue;
    }
    ExactCp932 word = localeTextToCp932(words[k]);
    if (word.status == ExactCp932::Lacking) refuseWord(words[k], word.lacking);
    words[k] = std::move(word.text);
  }
  return words;
}

// The words and their vector, made once and kept for the process's life,
// as the C runtime keeps __argv.
struct ProgramWords {
  std::vector<std::string> words;
  std::vector<char*> vector;
  int count = 0;
};

ProgramWords& programWordsOnce() {
  static ProgramWords* kept = [] {
    auto* w = new ProgramWords;
    w->words = programWords(preparedState().handedCommandLine);
    for (std::string& word : w->words) w->vector.push_back(word.data());
    w->vector.push_back(nullptr);
    w->count = static_cast<int>(w->words.size());
    return w;
  }();
  return *kept;
}

// The words joined with Windows quoting.
std::string windowsCommandLine() {
  std::string line;
  for (const std::string& word : programWordsOnce().words) {
    if (!line.empty()) line += ' ';
    line += quoteArgument(word);
  }
  return line;
}

// A value of the environment in code page 932; a value with a character
// code page 932 lacks is taken as missing, and said so once on standard
// error, rather than handed on changed.
std::optional<std::string> cp932Value(std::string_view name, std::optional<std::string> value) {
  if (!value) return value;
  ExactCp932 converted = localeTextToCp932(*value);
  if (converted.status != ExactCp932::Lacking) return std::move(converted.text);
  static std::set<std::string> told;
  if (told.insert(std::string(name)).second) {
    std::fprintf(stderr,
                 "%s: the environment variable %.*s holds %s, a character that code page 932 has no code for; "
                 "it is taken as unset\n",
                 program_invocation_short_name, static_cast<int>(name.size()), name.data(),
                 describeCharacter(converted.lacking).c_str());
  }
  return std::nullopt;
}

// The value as the program sees it. Caller holds the lock.
std::optional<std::string> lookupCp932Locked(std::string_view name) { return cp932Value(name, lookupLocked(name)); }

// "%NAME%" becomes the variable's value. An unknown name stays as written,
// and its closing "%" may open the next name, as in Windows.
std::string expandLocked(std::string_view src) {
  std::string out;
  size_t i = 0;
  while (i < src.size()) {
    const size_t open = src.find('%', i);
    if (open == std::string_view::npos) {
      out.append(src.substr(i));
      break;
    }
    out.append(src.substr(i, open - i));
    const size_t close = src.find('%', open + 1);
    if (close == std::string_view::npos) {
      out.append(src.substr(open));
      break;
    }
    std::string_view name = src.substr(open + 1, close - open - 1);
    std::optional<std::string> value = name.empty() ? std::nullopt : lookupCp932Locked(name);
    if (value) {
      out += *value;
      i = close + 1;
    } else {
      out.append(src.substr(open, close - open));
      i = close;
    }
  }
  return out;
}

bool validName(LPCSTR name) { return name && name[0] != 0 && !std::strchr(name + 1, '='); }

}  // namespace
}  // namespace zun

using namespace zun;

W32API DWORD WINAPI GetEnvironmentVariableA(LPCSTR lpName, LPSTR lpBuffer, DWORD nSize) {
  if (injectedFailure("GetEnvironmentVariableA")) return 0;
  EnvironmentState& s = preparedState();
  std::optional<std::string> value;
  if (lpName) {
    std::lock_guard lock(s.mutex);
    value = lookupCp932Locked(lpName);
  }
  if (!value) {
    SetLastError(ERROR_ENVVAR_NOT_FOUND);
    return 0;
  }
  if (!lpBuffer || value->size() >= nSize) return static_cast<DWORD>(value->size() + 1);
  std::memcpy(lpBuffer, value->c_str(), value->size() + 1);
  if (value->empty()) SetLastError(ERROR_SUCCESS);  // tells an empty value from a missing one
  return static_cast<DWORD>(value->size());
}

W32API BOOL WINAPI SetEnvironmentVariableA(LPCSTR lpName, LPCSTR lpValue) {
  if (injectedFailure("SetEnvironmentVariableA")) return FALSE;
  if (!validName(lpName)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  EnvironmentState& s = preparedState();
  std::lock_guard lock(s.mutex);
  if (!lpValue) {
    removeLocked(lpName);
    return TRUE;
  }
  if (!setLocked(lpName, cp932ToLocaleText(lpValue).c_str())) {
    setErrorFromErrno();
    return FALSE;
  }
  return TRUE;
}

// A block of "NAME=value" strings, each with its zero, ended by one more zero.
W32API LPCH WINAPI GetEnvironmentStringsA(void) {
  if (injectedFailure("GetEnvironmentStringsA")) return nullptr;
  EnvironmentState& s = preparedState();
  std::lock_guard lock(s.mutex);
  std::string block;
  for (char** e = environ; e && *e; ++e) {
    const std::string_view name = nameOf(*e);
    std::optional<std::string> value = cp932Value(name, lookupLocked(name));
    if (!value) continue;
    block.append(name).append("=").append(*value);
    block += '\0';
  }
  if (block.empty()) block += '\0';
  block += '\0';
  auto* copy = static_cast<char*>(std::malloc(block.size()));
  if (!copy) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  std::memcpy(copy, block.data(), block.size());
  s.blocks.insert(copy);
  return copy;
}

W32API BOOL WINAPI FreeEnvironmentStringsA(LPCH penv) {
  EnvironmentState& s = state();
  std::lock_guard lock(s.mutex);
  if (s.blocks.erase(penv) == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::free(penv);
  return TRUE;
}

// Returns the size of the result with its zero. When it does not fit, the
// buffer gets an empty string rather than a cut-off text.
W32API DWORD WINAPI ExpandEnvironmentStringsA(LPCSTR lpSrc, LPSTR lpDst, DWORD nSize) {
  if (injectedFailure("ExpandEnvironmentStringsA")) return 0;
  if (!lpSrc || (nSize > 0 && !lpDst)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  EnvironmentState& s = preparedState();
  std::string result;
  {
    std::lock_guard lock(s.mutex);
    result = expandLocked(lpSrc);
  }
  const DWORD needed = static_cast<DWORD>(result.size() + 1);
  if (nSize >= needed) {
    std::memcpy(lpDst, result.c_str(), needed);
  } else if (nSize > 0) {
    lpDst[0] = 0;
  }
  return needed;
}

W32API LPSTR WINAPI GetCommandLineA(void) {
  static std::string* line = [] {
    EnvironmentState& s = preparedState();
    return new std::string(s.handedCommandLine ? *s.handedCommandLine : windowsCommandLine());
  }();
  return line->data();
}

W32API int* WINAPI __p___argc(void) { return &programWordsOnce().count; }

W32API char*** WINAPI __p___argv(void) {
  static char** vector = programWordsOnce().vector.data();
  return &vector;
}
