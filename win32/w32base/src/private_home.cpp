// The home's own parts are private to its user, as a Windows profile is:
// the home folder, what the layer keeps in it (registry store, logs, locks,
// boot id) and the temporary folder are made 0700 and their files 0600 at
// creation, whatever the umask. The drive folders are not the home's own:
// what is made there keeps the umask, as on an ordinary Linux folder.
// docs/home.md lists which is which.
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <set>
#include <sstream>
#include <vector>

#include "internal.h"

namespace zun {

namespace {

constexpr DWORD kEventOpenHome = 4001;

bool startsWithFolder(const std::string& rest, const char* folder) {
  std::string ignored;
  return pathUnder(rest, folder, ignored);
}

bool isDriveFolderName(const std::string& rest) {
  return rest.size() >= 7 && rest.compare(0, 6, "drive_") == 0 && rest[6] >= 'a' && rest[6] <= 'z' &&
         (rest.size() == 7 || rest[7] == '/');
}

std::string realFolder(const std::string& folder) {
  char resolved[PATH_MAX];
  return realpath(folder.c_str(), resolved) ? std::string(resolved) : folder;
}

// mkdir with the mode exactly, the umask notwithstanding.
bool makeFolderWithMode(const std::string& path, mode_t mode) {
  if (mkdir(path.c_str(), mode) != 0) return false;
  chmod(path.c_str(), mode);
  return true;
}

void reportOpenHome(const std::string& home, mode_t mode) {
  static std::mutex mutex;
  static std::set<std::string> reported;
  {
    std::lock_guard lock(mutex);
    if (!reported.insert(home).second) return;
  }
  std::ostringstream text;
  text << "The home " << home << " can be written by " << ((mode & S_IWGRP) ? "its group" : "")
       << ((mode & S_IWGRP) && (mode & S_IWOTH) ? " and " : "") << ((mode & S_IWOTH) ? "every local user" : "")
       << " (mode " << std::oct << (mode & 07777)
       << "); its settings, logs and forms may be read or changed by others. The mode is left as it is.";
  writeLayerEvent("System", "ZunHome", EVENTLOG_WARNING_TYPE, kEventOpenHome, text.str());
}

// A user's own temporary folder of the product, C:\Users\<user>\Zun\Temp
// (its names in any case), and what is in it: private as the profile it
// lies in is on Windows.
bool inUsersTemporaryFolder(const std::string& rest) {
  std::vector<std::string> parts;
  for (size_t from = 0; parts.size() < 5 && from <= rest.size();) {
    const size_t slash = std::min(rest.find('/', from), rest.size());
    parts.push_back(rest.substr(from, slash - from));
    from = slash + 1;
  }
  return parts.size() == 5 && parts[0] == "drive_c" && strcasecmp(parts[1].c_str(), "users") == 0 &&
         !parts[2].empty() && strcasecmp(parts[3].c_str(), "zun") == 0 && strcasecmp(parts[4].c_str(), "temp") == 0;
}

}  // namespace

bool inPrivatePart(const std::string& linuxPath) {
  const std::string home = homeDirectory();
  std::string rest;
  if (!pathUnder(linuxPath, home, rest) && !pathUnder(linuxPath, realFolder(home), rest)) return false;
  if (!isDriveFolderName(rest)) return true;
  return startsWithFolder(rest, "drive_c/windows/temp") || inUsersTemporaryFolder(rest);
}

bool makePrivateFolder(const std::string& path) {
  if (makeFolderWithMode(path, kPrivateFolderMode)) return true;
  if (errno != EEXIST) return false;
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool makePrivateFolders(const std::string& relative) {
  prepareHome();
  const std::string home = homeDirectory();
  for (size_t i = 1; i <= relative.size(); ++i) {
    if (i < relative.size() && relative[i] != '/') continue;
    if (!makePrivateFolder(home + "/" + relative.substr(0, i))) return false;
  }
  return true;
}

int openPrivateFile(const std::string& path, int flags) {
  for (int attempt = 0; attempt < 16; ++attempt) {
    int fd = open(path.c_str(), flags | O_CREAT | O_EXCL, kPrivateFileMode);
    if (fd >= 0) {
      fchmod(fd, kPrivateFileMode);
      return fd;
    }
    if (errno != EEXIST) return -1;
    fd = open(path.c_str(), flags & ~(O_CREAT | O_EXCL));
    if (fd >= 0 || errno != ENOENT) return fd;
  }
  return -1;
}

int createNewFile(const std::string& path, int flags, mode_t mode) {
  const bool own = inPrivatePart(path);
  if (own) mode &= kPrivateFolderMode;
  const int fd = open(path.c_str(), flags | O_CREAT | O_EXCL, mode);
  if (fd >= 0 && own) fchmod(fd, mode);
  return fd;
}

int createFolder(const std::string& path) {
  if (!inPrivatePart(path)) return mkdir(path.c_str(), 0777);
  return makeFolderWithMode(path, kPrivateFolderMode) ? 0 : -1;
}

void prepareHome() {
  thread_local std::string prepared;
  thread_local bool busy = false;  // the report writes in the home too
  const std::string home = homeDirectory();
  if (busy || home == prepared) return;
  busy = true;
  prepared = home;
  struct stat st;
  if (stat(home.c_str(), &st) != 0) {
    // Its parents are ordinary folders of the user's; only the home is private.
    for (size_t i = 1; i < home.size(); ++i) {
      if (home[i] == '/') mkdir(home.substr(0, i).c_str(), 0777);
    }
    makePrivateFolder(home);
  } else if (S_ISDIR(st.st_mode) && (st.st_mode & (S_IWGRP | S_IWOTH))) {
    reportOpenHome(home, st.st_mode);
  }
  busy = false;
}

}  // namespace zun
