// The two exports: the boot folder from the registry, the start-up file and
// its temporary copy in the C runtime's text mode (so the file keeps its
// CR LF line ends), and the replacement of the file by the copy.
#include <sys/types.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "path_lines.h"
#include "q9wlpath/q9wlpath.h"
#include "w32base/testapi.h"
#include "w32crt/crt.h"

namespace {

using q9wlpath::holdsFolder;
using q9wlpath::isPathLine;
using q9wlpath::isSetPathLine;

constexpr const char kSetupKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SETUP";
constexpr DWORD kBootDirSize = 5;  // up to four characters and the zero

// The boot folder, such as "C:\". A value of more than four characters, or
// one of five bytes without its zero, is refused: the text would not end.
std::optional<std::string> bootFolder() {
  HKEY key = nullptr;
  LONG result = RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSetupKey, 0, KEY_ALL_ACCESS, &key);
  if (result != ERROR_SUCCESS) {
    SetLastError(static_cast<DWORD>(result));
    return std::nullopt;
  }
  char value[kBootDirSize + 1] = {};
  DWORD size = kBootDirSize;
  result = RegQueryValueExA(key, "BootDir", nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(key);
  if (result != ERROR_SUCCESS) {
    SetLastError(static_cast<DWORD>(result));
    return std::nullopt;
  }
  if (value[kBootDirSize - 1] != '\0') return std::nullopt;
  return std::string(value);
}

// One whole line with its line feed, whatever its length; false at the end.
bool readLine(FILE* file, std::string& line) {
  char* text = nullptr;
  size_t room = 0;
  const ssize_t length = getline(&text, &room, file);
  if (length >= 0) line.assign(text, static_cast<size_t>(length));
  std::free(text);
  return length >= 0;
}

bool writeText(FILE* file, const std::string& text) {
  return std::fwrite(text.data(), 1, text.size(), file) == text.size();
}

// The start-up file and its temporary copy, open; closes what is open.
class Copy {
 public:
  Copy(const std::string& startup, const std::string& temporary, const char* startupMode)
      : startup_(startup), temporary_(temporary) {
    in_ = zun_crt_fopen(startup.c_str(), startupMode);
    if (in_) out_ = zun_crt_fopen(temporary.c_str(), "w");
    if (out_) ZunTestCheckpoint("Q9wlpath.copy-open");
  }
  Copy(const Copy&) = delete;
  Copy& operator=(const Copy&) = delete;
  ~Copy() { discard(); }

  bool open() const { return in_ && out_; }
  FILE* in() const { return in_; }
  FILE* out() const { return out_; }

  // Closes both and drops the copy; the start-up file stays as it was.
  void discard() {
    closeBoth();
    if (wroteCopy_) DeleteFileA(temporary_.c_str());
    wroteCopy_ = false;
  }

  // Closes both and puts the copy in the file's place in one step, so that a
  // failure or a crash leaves the old file or the new one, never neither.
  bool replace() {
    if (!closeBoth()) return false;
    ZunTestCheckpoint("Q9wlpath.copy-written");
    if (!MoveFileExA(temporary_.c_str(), startup_.c_str(), MOVEFILE_REPLACE_EXISTING)) return false;
    wroteCopy_ = false;
    ZunTestCheckpoint("Q9wlpath.replaced");
    return true;
  }

 private:
  // False when the copy could not be written out whole.
  bool closeBoth() {
    bool closed = true;
    if (out_) {
      closed = std::fclose(out_) == 0;
      wroteCopy_ = true;
    }
    if (in_) std::fclose(in_);
    in_ = out_ = nullptr;
    return closed;
  }

  std::string startup_, temporary_;
  FILE* in_ = nullptr;
  FILE* out_ = nullptr;
  bool wroteCopy_ = false;
};

// The number of the last PATH line (from 0), or -1 when there is none.
long lastPathLine(FILE* file) {
  long last = -1, number = 0;
  for (std::string line; readLine(file, line); ++number) {
    if (isPathLine(line)) last = number;
  }
  return last;
}

// A start-up file that does not exist is made empty; false when it cannot be
// made or cannot be written.
bool writableStartupFile(const std::string& path) {
  if (_access(path.c_str(), 0) != 0) {
    FILE* made = zun_crt_fopen(path.c_str(), "w");
    if (!made || std::fclose(made) != 0) return false;
  }
  return _access(path.c_str(), 2) == 0;
}

enum class Outcome { Copied, FolderThere, Failed };

// Copies the file with the folder first on its last PATH line, or with a new
// PATH line appended when it has none.
Outcome copyWithFolder(Copy& copy, const std::string& folder) {
  const long pathLine = lastPathLine(copy.in());
  if (std::ferror(copy.in())) return Outcome::Failed;
  std::rewind(copy.in());
  long number = 0;
  for (std::string line; readLine(copy.in(), line); ++number) {
    if (isSetPathLine(line) && holdsFolder(line, folder)) return Outcome::FolderThere;
    if (number == pathLine) {
      const std::optional<std::string> extended = q9wlpath::withFolderFirst(line, folder);
      if (!extended) return Outcome::Failed;  // a SET form without "=": no place for the folder
      line = *extended;
    }
    if (!writeText(copy.out(), line)) return Outcome::Failed;
  }
  if (std::ferror(copy.in())) return Outcome::Failed;
  if (pathLine < 0 && std::fprintf(copy.out(), "%s=%s;\n", "PATH", folder.c_str()) < 0) return Outcome::Failed;
  return Outcome::Copied;
}

// Copies the file with the folder taken off its SET/PATH lines.
bool copyWithoutFolder(Copy& copy, const std::string& folder) {
  for (std::string line; readLine(copy.in(), line);) {
    if (isSetPathLine(line)) {
      const std::optional<std::string> kept = q9wlpath::withoutFolder(line, folder);
      if (!kept) continue;
      line = *kept;
    }
    if (!writeText(copy.out(), line)) return false;
  }
  return !std::ferror(copy.in());
}

bool usableFolder(LPCSTR folder) { return folder && *folder; }

}  // namespace

ZUN_EXPORT int WINAPIV AddToStartupFile(LPCSTR folder) {
  if (!usableFolder(folder)) return 0;
  const std::optional<std::string> boot = bootFolder();
  if (!boot) return 0;
  const std::string startup = *boot + "AUTOEXEC.BAT";
  if (!writableStartupFile(startup)) return 0;
  Copy copy(startup, startup.substr(0, 3) + "autoexec.$$$", "r+");
  if (!copy.open()) return 0;
  switch (copyWithFolder(copy, folder)) {
    case Outcome::FolderThere:
      return 1;
    case Outcome::Failed:
      return 0;
    case Outcome::Copied:
      break;
  }
  return copy.replace() ? 1 : 0;
}

ZUN_EXPORT int WINAPIV DeleteFromStartupFile(LPCSTR folder) {
  if (!usableFolder(folder)) return 0;
  const std::optional<std::string> boot = bootFolder();
  if (!boot) return 0;
  const std::string startup = *boot + "AUTOEXEC.BAT";
  Copy copy(startup, *boot + "AUTOEXEC.$$$", "r");
  if (!copy.open()) return 0;
  if (!copyWithoutFolder(copy, folder)) return 0;
  return copy.replace() ? 1 : 0;
}
