// The preview program's stand-in: takes the viewer command line of the print
// engine (-i"job file" -pi"environment copy" -f"job folder" -p -w -e"pvw"
// -ep"pages" and log options), checks that the job file, the environment
// copy and the job folder exist, records the whole command line in the
// event log (source "q9tvprvw") and exits 0, or with the code that the
// environment variable Q9TVPRVW_EXIT names.
#include <cstdlib>
#include <cstring>
#include <string>

#include "w32base/w32base.h"

namespace {

// The quoted value of an option such as -i"...", or empty.
std::string quotedOption(const std::string& line, const std::string& option) {
  const std::string marker = " " + option + "\"";
  const size_t at = line.find(marker);
  if (at == std::string::npos) return {};
  const size_t start = at + marker.size();
  const size_t end = line.find('"', start);
  return end == std::string::npos ? std::string() : line.substr(start, end - start);
}

bool isFile(const std::string& path) {
  const DWORD a = GetFileAttributesA(path.c_str());
  return !path.empty() && a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool isFolder(const std::string& path) {
  const DWORD a = GetFileAttributesA(path.c_str());
  return !path.empty() && a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

void record(const std::string& line, bool complete) {
  HANDLE source = RegisterEventSourceA(nullptr, "q9tvprvw");
  if (!source) return;
  const char* strings[1] = {line.c_str()};
  ReportEventA(source, WORD(complete ? EVENTLOG_INFORMATION_TYPE : EVENTLOG_ERROR_TYPE), 0, complete ? 1 : 2, nullptr,
               1, 0, strings, nullptr);
  DeregisterEventSource(source);
}

}  // namespace

int main() {
  const std::string line = GetCommandLineA();
  const bool complete =
      isFile(quotedOption(line, "-i")) && isFile(quotedOption(line, "-pi")) && isFolder(quotedOption(line, "-f"));
  record(line, complete);
  if (!complete) return 2;
  const char* code = std::getenv("Q9TVPRVW_EXIT");
  return code ? std::atoi(code) : 0;
}
