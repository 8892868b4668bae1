// Deletion of a file at the next restart. The NT family keeps the deletion
// as a delayed move; the Windows 95 family carries out the [RENAME] section
// of WININIT.INI at start-up, where "NUL=<short path>" deletes the file.
#include <cstdio>
#include <cstring>
#include <string>

#include "j9huinst/j9huinst.h"
#include "w32crt/crt.h"

namespace {

constexpr int kChunkSize = 2048;  // chunks of at most 2,047 bytes and their zero
constexpr DWORD kShortPathSize = MAX_PATH;
constexpr const char kSection[] = "RENAME";
constexpr const char kHeader[] = "[RENAME]";
constexpr const char kKey[] = "NUL";

char foldCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool startsWithIgnoringCase(const char* text, const char* start) {
  for (; *start; ++text, ++start) {
    if (foldCase(*text) != foldCase(*start)) return false;
  }
  return true;
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// A chunk of a line as fgets gives it, and where it lies in its line.
struct Chunk {
  char text[kChunkSize];
  bool startsLine = false;
  bool endsLine = false;
};

class ChunkReader {
 public:
  explicit ChunkReader(FILE* file) : file_(file) {}
  // The next chunk; false at the end of the file or on a read error.
  bool next(Chunk& chunk) {
    chunk.startsLine = atLineStart_;
    if (!std::fgets(chunk.text, kChunkSize, file_)) return false;
    const size_t length = std::strlen(chunk.text);
    atLineStart_ = length > 0 && chunk.text[length - 1] == '\n';
    chunk.endsLine = atLineStart_ || std::feof(file_);
    return true;
  }

 private:
  FILE* file_;
  bool atLineStart_ = true;
};

bool isComment(const Chunk& chunk) { return chunk.startsLine && chunk.text[0] == ';'; }

bool isSectionHeader(const Chunk& chunk) {
  return chunk.startsLine && !isComment(chunk) && startsWithIgnoringCase(chunk.text, kHeader);
}

// The whole line is the entry, without regard to case; blanks after it do
// not count. (A line that merely begins with it names another file.)
bool isEntryLine(const Chunk& chunk, const std::string& entry) {
  if (!chunk.startsLine || !chunk.endsLine || isComment(chunk)) return false;
  if (!startsWithIgnoringCase(chunk.text, entry.c_str())) return false;
  for (const char* rest = chunk.text + entry.size(); *rest; ++rest) {
    if (!isBlank(*rest)) return false;
  }
  return true;
}

bool writeWithProfileFunction(const char* shortPath, const std::string& ini) {
  if (!WritePrivateProfileStringA(kSection, kKey, shortPath, ini.c_str())) return false;
  WritePrivateProfileStringA(nullptr, nullptr, nullptr, ini.c_str());  // flush the profile cache
  return true;
}

enum class Scan { Scheduled, NotScheduled, Failed };

Scan scanForEntry(FILE* file, const std::string& entry) {
  ChunkReader reader(file);
  Chunk chunk;
  while (reader.next(chunk)) {
    if (isEntryLine(chunk, entry)) return Scan::Scheduled;
  }
  return std::ferror(file) ? Scan::Failed : Scan::NotScheduled;
}

enum class Copy { Inserted, NoSection, Failed };

// Copies in to out, with the entry on a line of its own right after the
// first [RENAME] header.
Copy copyWithEntry(FILE* in, FILE* out, const std::string& entry) {
  ChunkReader reader(in);
  Chunk chunk;
  bool inserted = false, afterHeader = false;
  while (reader.next(chunk)) {
    if (!inserted && isSectionHeader(chunk)) afterHeader = true;
    if (std::fputs(chunk.text, out) < 0) return Copy::Failed;
    if (afterHeader && chunk.endsLine) {
      const bool lineFed = chunk.text[0] && chunk.text[std::strlen(chunk.text) - 1] == '\n';
      if ((!lineFed && std::fputs("\n", out) < 0) || std::fprintf(out, "%s\n", entry.c_str()) < 0) return Copy::Failed;
      inserted = true;
      afterHeader = false;
    }
  }
  if (std::ferror(in)) return Copy::Failed;
  return inserted ? Copy::Inserted : Copy::NoSection;
}

// The copy replaces WININIT.INI in one step, so that a failure or a crash
// leaves the old file or the new one, never neither.
bool replaceWithCopy(const std::string& temporary, const std::string& ini) {
  if (!MoveFileExA(temporary.c_str(), ini.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    DeleteFileA(temporary.c_str());
    return false;
  }
  return true;
}

bool closeBoth(FILE* in, FILE* out) {
  const bool closed = std::fclose(out) == 0;
  std::fclose(in);
  return closed;
}

// The caller's path becomes its short form when that fits in its place.
bool shortenPath(LPSTR path, char (&shortPath)[kShortPathSize]) {
  const DWORD length = GetShortPathNameA(path, shortPath, kShortPathSize);
  if (length == 0 || length >= kShortPathSize) return false;
  if (length <= std::strlen(path)) std::memcpy(path, shortPath, length + 1);
  return true;
}

bool scheduleThroughWininit(LPSTR path) {
  if (!*path) return false;
  char shortPath[kShortPathSize];
  if (!shortenPath(path, shortPath)) return false;
  const std::string entry = std::string(kKey) + "=" + shortPath;
  char windows[MAX_PATH];
  const UINT length = GetWindowsDirectoryA(windows, sizeof windows);
  if (length == 0 || length >= sizeof windows) return false;
  const std::string ini = std::string(windows) + "\\WININIT.INI";
  const std::string temporary = std::string(windows) + "\\WININIT.@@@";

  FILE* in = zun_crt_fopen(ini.c_str(), "r");
  if (!in) return writeWithProfileFunction(shortPath, ini);
  const Scan scan = scanForEntry(in, entry);
  if (scan != Scan::NotScheduled) {
    std::fclose(in);
    return scan == Scan::Scheduled;
  }
  std::rewind(in);
  FILE* out = zun_crt_fopen(temporary.c_str(), "w+");
  if (!out) {
    std::fclose(in);
    return false;
  }
  const Copy copy = copyWithEntry(in, out, entry);
  if (!closeBoth(in, out) || copy == Copy::Failed) {
    DeleteFileA(temporary.c_str());
    return false;
  }
  if (copy == Copy::Inserted) return replaceWithCopy(temporary, ini);
  DeleteFileA(temporary.c_str());
  return writeWithProfileFunction(shortPath, ini);
}

}  // namespace

ZUN_EXPORT int WINAPIV DeleteFileEx(LPSTR path) {
  if (!path) return 0;
  OSVERSIONINFOA version{};
  version.dwOSVersionInfoSize = sizeof version;
  if (!GetVersionExA(&version)) return 0;
  if (version.dwPlatformId == VER_PLATFORM_WIN32_NT) {
    return MoveFileExA(path, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) ? 1 : 0;
  }
  if (version.dwPlatformId != VER_PLATFORM_WIN32_WINDOWS) return 0;
  return scheduleThroughWininit(path) ? 1 : 0;
}
