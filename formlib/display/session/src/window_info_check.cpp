// The check report of a window-information file (DOLMWDCHK): a copy of the
// file in which every invalid line is marked.
#include <cstring>
#include <string>

#include "session_helpers.h"
#include "window_info.h"
#include "window_layer.h"

namespace {

constexpr char kInvalidMark[] = "*(INVALID) : ";
constexpr size_t kReportNameLimit = 260;

bool isLineEnd(char c) { return c == '\r' || c == '\n' || c == 0x1A; }

std::string environment(const char* name) {
  char value[MAX_PATH + 1] = {};
  const DWORD n = MdwGetEnv(name, value, sizeof value);
  return n > 0 && n < sizeof value ? std::string(value, n) : std::string();
}

// The name without its folder: after its last '/', ':' or '\'.
const char* baseName(const char* name) {
  const char* base = name;
  for (const char* p = name; *p; ++p) {
    if (*p == '/' || *p == ':' || *p == '\\') base = p + 1;
  }
  return base;
}

// DOLMTMP (else the temporary folder), its DOLMDSP folder, made when
// missing, and the file's name with ".TXT"; empty when too long.
std::string reportName(const char* fileName) {
  std::string folder = environment("DOLMTMP");
  if (folder.empty()) {
    char temp[MAX_PATH + 1] = {};
    const DWORD n = MdwGetTempPath(sizeof temp, temp);
    if (n == 0 || n >= sizeof temp) return {};
    folder.assign(temp, n);
  }
  if (!folder.empty() && folder.back() != '\\' && folder.back() != '/') folder += '\\';
  folder += "DOLMDSP";
  if (folder.size() > kReportNameLimit) return {};
  MdwCreateDirectory(folder.c_str());
  std::string name = folder + "\\" + baseName(fileName) + ".TXT";
  return name.size() <= kReportNameLimit ? name : std::string();
}

bool writeAll(MdFile file, const char* bytes, size_t count) {
  if (count == 0) return true;
  const MdFileTransfer transfer{file, const_cast<char*>(bytes), static_cast<DWORD>(count)};
  return MdwWriteFile(&transfer) == static_cast<LONG>(count);
}

// Whether one line is invalid: parsed alone into a scratch block. -1 when
// memory ran short.
int lineIsInvalid(const char* line, size_t length, int mode, const MdParseContext& ctx) {
  DWORD size = MD_WINFO_BLOCK_STEP;
  MdWindowInfo* scratch = MdfNewWindowInfo();
  if (!scratch) return -1;
  const LONG r = MdfParseLines(line, length, &scratch, &size, ctx, mode);
  MdfFreeWindowInfo(scratch);
  return r < 0 ? -1 : r;
}

}  // namespace

int MdfCheckMode() {
  const std::string mode = environment("DOLMWDCHK");
  if (mode == "Y") return MD_PARSE_CHECK_STRICT;
  if (mode == "ALL") return MD_PARSE_CHECK_ALL;
  return 0;
}

LONG MdfCheckWindowInfo(const char* name, const char* text, size_t length, const MdParseContext& ctx) {
  const int mode = MdfCheckMode();
  if (mode == 0) return 0;
  const std::string report = reportName(name);
  if (report.empty()) return -2;
  DWORD ignored = 0;
  const MdFile file = MdwOpenFile(report.c_str(), &ignored, MD_OPEN_CREATE | MD_OPEN_WRITE, nullptr);
  if (file == MD_FILE_FAILED) return -2;
  LONG result = 0;
  size_t start = 0;
  while (start < length && result == 0) {
    size_t end = start;
    while (end < length && !isLineEnd(text[end])) ++end;
    // A line ends with CR LF, CR, LF or 0x1A.
    size_t next = end;
    if (next < length) next += (text[next] == '\r' && next + 1 < length && text[next + 1] == '\n') ? 2 : 1;
    const bool copied = end == start || text[start] == '*';
    if (!copied) {
      const int invalid = lineIsInvalid(text + start, end - start, mode, ctx);
      if (invalid < 0) {
        result = -1;
        break;
      }
      if (invalid && !writeAll(file, kInvalidMark, sizeof kInvalidMark - 1)) result = -2;
    }
    if (result == 0 && !writeAll(file, text + start, next - start)) result = -2;
    start = next;
  }
  MdwCloseFile(file);
  return result;
}
