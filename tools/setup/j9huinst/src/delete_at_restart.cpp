// Deletion of a file at the next restart. The NT family keeps the deletion
// as a delayed move; the Windows 95 family carries out the [RENAME] section
// of WININIT.INI at start-up, where "NUL=<short path>" deletes the file.
#include <cstdio>
#include <cstring>
#include <string>

#include "j9huinst/j9huinst.h"
#include "w32crt/crt.h"

namespace {

constexpr int kPieceSize = 2048;  // pieces of at most 2,047 bytes and their zero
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

// A piece of a line as fgets gives it, and where it lies in its line.
struct Piece {
  char text[kPieceSize];
  bool startsLine = false;
  bool endsLine = false;
};

class PieceReader {
 public:
  explicit PieceReader(FILE* file) : file_(file) {}
  // The next piece; false at the end of the file or on a read error.
  bool next(Piece& piece) {
    piece.startsLine = atLineStart_;
    if (!std::fgets(piece.text, kPieceSize, file_)) return false;
    const size_t length = std::strlen(piece.text);
    atLineStart_ = length > 0 && piece.text[length - 1] == '\n';
    piece.endsLine = atLineStart_ || std::feof(file_);
    return true;
  }

 private:
  FILE* file_;
  bool atLineStart_ = true;
};

bool isComment(const Piece& piece) { return piece.startsLine && piece.text[0] == ';'; }

bool isSectionHeader(const Piece& piece) {
  return piece.startsLine && !isComment(piece) && startsWithIgnoringCase(piece.text, kHeader);
}

// The whole line is the entry, without regard to case; blanks after it do
// not count. (A line that merely begins with it names another file.)
bool isEntryLine(const Piece& piece, const std::string& entry) {
  if (!piece.startsLine || !piece.endsLine || isComment(piece)) return false;
  if (!startsWithIgnoringCase(piece.text, entry.c_str())) return false;
  for (const char* rest = piece.text + entry.size(); *rest; ++rest) {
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
  PieceReader reader(file);
  Piece piece;
  while (reader.next(piece)) {
    if (isEntryLine(piece, entry)) return Scan::Scheduled;
  }
  return std::ferror(file) ? Scan::Failed : Scan::NotScheduled;
}

enum class Copy { Inserted, NoSection, Failed };

// Copies in to out, with the entry on a line of its own right after the
// first [RENAME] header.
Copy copyWithEntry(FILE* in, FILE* out, const std::string& entry) {
  PieceReader reader(in);
  Piece piece;
  bool inserted = false, afterHeader = false;
  while (reader.next(piece)) {
    if (!inserted && isSectionHeader(piece)) afterHeader = true;
    if (std::fputs(piece.text, out) < 0) return Copy::Failed;
    if (afterHeader && piece.endsLine) {
      const bool lineFed = piece.text[0] && piece.text[std::strlen(piece.text) - 1] == '\n';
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
