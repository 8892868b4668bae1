// The installation home, drive letters and the conversion between the
// Windows paths the system's code sees and the Linux paths underneath.
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "delayed_moves.h"
#include "internal.h"

namespace zun {
namespace {

bool exists(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

bool isDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Removes ".", ".." and repeated slashes from an absolute path.
std::string normalizeAbsolute(const std::string& path) {
  std::vector<std::string> parts;
  size_t i = 0;
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    std::string part = path.substr(i, j - i);
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::string out;
  for (const auto& p : parts) out += "/" + p;
  return out.empty() ? "/" : out;
}

}  // namespace

std::string currentLinuxDirectory() {
  std::vector<char> buffer(4096);
  while (!getcwd(buffer.data(), buffer.size())) {
    if (errno != ERANGE) return "/";
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

std::string findEntryIgnoringCase(const std::string& folder, const std::string& name) {
  DIR* dir = opendir(folder.empty() ? "/" : folder.c_str());
  if (!dir) return {};
  std::string found;
  while (dirent* entry = readdir(dir)) {
    if (strcasecmp(entry->d_name, name.c_str()) == 0) {
      found = entry->d_name;
      break;
    }
  }
  closedir(dir);
  return found;
}

namespace {

bool endsWithIgnoringCase(const std::string& text, const char* suffix) {
  size_t n = std::strlen(suffix);
  return text.size() > n && strcasecmp(text.c_str() + text.size() - n, suffix) == 0;
}

// The file that stands for a Windows module file name in folder: X.DLL,
// X.OCX and X.DRV are X.so, X.EXE is the program X.
std::string moduleFileFor(const std::string& folder, const std::string& name) {
  for (const char* ending : {".dll", ".ocx", ".drv"}) {
    if (endsWithIgnoringCase(name, ending)) {
      return findEntryIgnoringCase(folder, name.substr(0, name.size() - 4) + ".so");
    }
  }
  if (endsWithIgnoringCase(name, ".exe")) {
    std::string stem = findEntryIgnoringCase(folder, name.substr(0, name.size() - 4));
    if (!stem.empty() && !isDirectory(folder + "/" + stem)) return stem;
  }
  return {};
}

// Walks an absolute normalised path and replaces each component that does not
// exist as written by an entry that matches it case-insensitively.
std::string resolveExisting(const std::string& path) {
  if (exists(path)) return path;
  std::string resolved;
  size_t i = 1;
  bool missing = false;
  while (i <= path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string::npos) j = path.size();
    std::string part = path.substr(i, j - i);
    i = j + 1;
    if (part.empty()) continue;
    std::string candidate = resolved + "/" + part;
    if (!missing && !exists(candidate)) {
      std::string match = findEntryIgnoringCase(resolved, part);
      if (match.empty() && j == path.size()) match = moduleFileFor(resolved.empty() ? "/" : resolved, part);
      if (!match.empty()) {
        candidate = resolved + "/" + match;
      } else {
        missing = true;  // the rest is kept as written
      }
    }
    resolved = candidate;
  }
  return resolved.empty() ? "/" : resolved;
}

// The drive of the current directory: its letter, or 0 for none.
char currentDrive(const std::string& cwd) {
  std::string win = toWindowsPath(cwd);
  return win.size() >= 2 && win[1] == ':' ? win[0] : 'Z';
}

}  // namespace

bool pathUnder(const std::string& path, const std::string& folder, std::string& rest) {
  if (path == folder) {
    rest.clear();
    return true;
  }
  if (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 && path[folder.size()] == '/') {
    rest = path.substr(folder.size() + 1);
    return true;
  }
  return false;
}

std::string homeDirectory() {
  const char* home = std::getenv("ZUN_HOME");
  std::string h;
  if (home && *home) {
    h = home;
  } else {
    const char* user = std::getenv("HOME");
    h = std::string(user && *user ? user : "/tmp") + "/.local/share/zun";
  }
  while (h.size() > 1 && h.back() == '/') h.pop_back();
  return h;
}

std::string driveFolder(char letter) {
  letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
  if (letter == 'Z') return "/";
  if (letter < 'A' || letter > 'Y') return {};
  std::string folder = homeDirectory() + "/drive_" + static_cast<char>(std::tolower(letter));
  if (letter == 'C' || exists(folder)) return folder;
  return {};
}

std::optional<std::string> toLinuxPath(std::string_view path) {
  runPendingBootOperations();  // the first use of a home after a boot
  std::string p = cp932ToUtf8(path);
  const bool windowsForm = p.find('\\') != std::string::npos;
  for (char& c : p) {
    if (c == '\\') c = '/';
  }
  if (p.rfind("//?/", 0) == 0) p.erase(0, 4);
  std::string absolute;
  if (p.size() >= 2 && std::isalpha(static_cast<unsigned char>(p[0])) && p[1] == ':') {
    std::string folder = driveFolder(p[0]);
    if (folder.empty()) {
      SetLastError(ERROR_PATH_NOT_FOUND);
      return std::nullopt;
    }
    std::string rest = p.substr(2);
    if (!rest.empty() && rest[0] != '/') {
      // Drive-relative: against the current directory when it is on that drive.
      std::string cwd = currentLinuxDirectory();
      char drive = currentDrive(cwd);
      rest = drive == std::toupper(static_cast<unsigned char>(p[0]))
                 ? cwd.substr(folder == "/" ? 0 : folder.size()) + "/" + rest
                 : "/" + rest;
    }
    absolute = (folder == "/" ? std::string() : folder) + "/" + rest;
  } else if (!p.empty() && p[0] == '/') {
    if (windowsForm && p.rfind("//", 0) != 0) {
      // "\x" is the root of the current drive.
      std::string folder = driveFolder(currentDrive(currentLinuxDirectory()));
      absolute = (folder == "/" ? std::string() : folder) + p;
    } else {
      absolute = p;
    }
  } else {
    absolute = currentLinuxDirectory() + "/" + p;
  }
  return resolveExisting(normalizeAbsolute(absolute));
}

namespace {

// The drive folders of a home (C: first) and what the home folder was when
// they were listed.
struct DriveList {
  std::string home;
  dev_t device = 0;
  ino_t inode = 0;
  timespec changed{};
  std::vector<std::pair<char, std::string>> drives;
};

std::vector<std::pair<char, std::string>> scanDrives(const std::string& home) {
  std::vector<std::pair<char, std::string>> drives;
  drives.emplace_back('C', normalizeAbsolute(home + "/drive_c"));
  if (DIR* dir = opendir(home.c_str())) {
    while (dirent* entry = readdir(dir)) {
      const char* n = entry->d_name;
      if (std::strncmp(n, "drive_", 6) == 0 && std::islower(static_cast<unsigned char>(n[6])) && n[7] == 0 &&
          n[6] != 'c' && n[6] != 'z') {
        drives.emplace_back(static_cast<char>(std::toupper(static_cast<unsigned char>(n[6]))),
                            normalizeAbsolute(home + "/" + n));
      }
    }
    closedir(dir);
  }
  return drives;
}

// Moves on with every listing of a home's drive folders.
std::atomic<std::uint64_t> listings{0};
std::uint64_t driveListings() { return listings.load(); }

// A folder's write time moves on with every entry made, removed or renamed
// in it, but only in the clock steps of the file system: a listing made in
// the same second as the last change is not kept, so a change that follows
// it in that step cannot leave the old time.
bool settledBefore(const timespec& changed, const timespec& now) { return changed.tv_sec + 1 < now.tv_sec; }

// The drive folders of the home: listed again only when the home folder
// changed (an entry made, removed or renamed, a link replaced), so that a
// path conversion costs one stat of the home instead of reading it.
std::vector<std::pair<char, std::string>> driveFolders(const std::string& home) {
  // Left to the end of the process: threads may convert paths during exit.
  static std::mutex& lock = *new std::mutex;
  static std::optional<DriveList>& kept = *new std::optional<DriveList>;
  struct stat st;
  const bool known = stat(home.c_str(), &st) == 0;
  std::lock_guard<std::mutex> hold(lock);
  if (known && kept && kept->home == home && kept->device == st.st_dev && kept->inode == st.st_ino &&
      kept->changed.tv_sec == st.st_mtim.tv_sec && kept->changed.tv_nsec == st.st_mtim.tv_nsec)
    return kept->drives;
  std::vector<std::pair<char, std::string>> drives = scanDrives(home);
  ++listings;
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  if (known && settledBefore(st.st_mtim, now))
    kept = DriveList{home, st.st_dev, st.st_ino, st.st_mtim, drives};
  else
    kept.reset();
  return drives;
}

std::string realPath(const std::string& path) {
  std::string out;
  if (char* real = realpath(path.c_str(), nullptr)) {
    out = real;
    std::free(real);
  }
  return out;
}

// The resolved path of a drive folder (empty when it reaches nothing). A
// folder reached through a link resolves anew when the link is replaced
// (the home changes) or the folder it reaches is another one; otherwise
// the last answer stands, and a conversion costs a stat, not a read of
// every link on the way.
std::string realDriveFolder(const std::string& folder) {
  struct Resolved {
    dev_t device;
    ino_t inode;
    std::string real;
  };
  static std::mutex& lock = *new std::mutex;  // left to the end of the process, as above
  static std::map<std::string, Resolved>& resolved = *new std::map<std::string, Resolved>;
  static std::uint64_t resolvedFor = 0;
  struct stat st;
  if (stat(folder.c_str(), &st) != 0) return {};
  std::lock_guard<std::mutex> hold(lock);
  if (resolvedFor != driveListings()) {
    resolved.clear();
    resolvedFor = driveListings();
  }
  if (auto it = resolved.find(folder);
      it != resolved.end() && it->second.device == st.st_dev && it->second.inode == st.st_ino)
    return it->second.real;
  std::string real = realPath(folder);
  resolved[folder] = {st.st_dev, st.st_ino, real};
  return real;
}

}  // namespace

std::string toWindowsPath(const std::string& linuxPath) {
  std::string path = linuxPath.empty() || linuxPath[0] != '/' ? currentLinuxDirectory() + "/" + linuxPath : linuxPath;
  path = normalizeAbsolute(path);
  const std::vector<std::pair<char, std::string>> drives = driveFolders(homeDirectory());
  char letter = 'Z';
  std::string rest = path.substr(1);
  bool matched = false;
  for (const auto& [drive, folder] : drives) {
    if (pathUnder(path, folder, rest)) {
      letter = drive;
      matched = true;
      break;
    }
  }
  // A path outside every drive folder as written may reach one through a
  // link: both sides are then compared as the system resolves them.
  const std::string canonical = matched ? std::string() : realPath(path);
  if (!matched && !canonical.empty()) {
    for (const auto& [drive, folder] : drives) {
      const std::string f = realDriveFolder(folder);
      if (f.empty()) continue;
      if (pathUnder(canonical, f, rest)) {
        letter = drive;
        matched = true;
        break;
      }
    }
    if (!matched) rest = path.substr(1);
  }
  std::string out;
  out += letter;
  out += ":\\";
  for (char c : rest) out += c == '/' ? '\\' : c;
  return utf8ToCp932(out);
}

DWORD copyOut(const std::string& text, char* buffer, DWORD size) {
  if (!buffer || text.size() + 1 > size) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return static_cast<DWORD>(text.size() + 1);
  }
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return static_cast<DWORD>(text.size());
}

}  // namespace zun
