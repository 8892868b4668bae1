// Process internals shared within w32base.
#pragma once

#include <string>
#include <vector>

#include "internal.h"

namespace zun {

// A command line (CP932) split as Windows' C runtime splits it into argv:
// the program name up to its closing quote or first blank, then arguments
// with Windows' quote and backslash rules.
std::vector<std::string> splitCommandLine(const std::string& line);

// One argument (CP932) quoted so that splitCommandLine gives it back
// whole: an empty one or one with white space or a quote is put in quotes, and
// backslashes are doubled only before a quote and at the end.
std::string quoteArgument(const std::string& arg);

// The program a name (CP932) names, as CreateProcessA finds it: as given
// when it holds a folder, else in the application, current, system and
// Windows folders and PATH; ".exe" is added to a name without an
// extension, and "x.exe" finds our program x. ERROR_SUCCESS with its Linux
// path, ERROR_BAD_EXE_FORMAT for a file that is no program, or the error of
// a name that names nothing.
DWORD findProgram(const std::string& name, std::string& program);

struct ProcessRequest {
  std::string program;            // Linux path of the file to run
  std::vector<std::string> argv;  // UTF-8, argv[0] included
  std::string commandLine;        // what the child's GetCommandLineA returns, CP932
  std::string folder;             // Linux path of its current folder; empty for ours
  DWORD flags = 0;                // CREATE_NEW_PROCESS_GROUP, DETACHED_PROCESS
  LPVOID environment = nullptr;   // an ANSI block, or null for ours
  const STARTUPINFOA* startup = nullptr;
};

// Starts a process and fills info as CreateProcessA does: ERROR_SUCCESS or
// the error.
DWORD startProcess(const ProcessRequest& request, PROCESS_INFORMATION& info);

}  // namespace zun
