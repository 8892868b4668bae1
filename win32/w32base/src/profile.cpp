// Profile strings. The sections of the system profile that Windows NT keeps
// in the registry ([windows], [intl], [devices], [PrinterPorts]) are
// registry values; every other section, and every private profile, is a
// CP932 text file with CR LF line ends. A file is changed by reading it under
// a lock shared by the processes of the home, changing its lines and
// renaming a new file over it, so that every line that was not changed stays
// exactly as it was, unreadable ones included.
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>

#include "registry_store.h"

namespace {

using zun::reg::sameName;

// ---- the system profile's sections in the registry ------------------------------

struct MappedSection {
  const char* section;
  const char* keyPath;  // under HKEY_CURRENT_USER
};

constexpr MappedSection kMappedSections[] = {
    {"windows", "Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows"},
    {"intl", "Control Panel\\International"},
    {"devices", "Software\\Microsoft\\Windows NT\\CurrentVersion\\Devices"},
    {"PrinterPorts", "Software\\Microsoft\\Windows NT\\CurrentVersion\\PrinterPorts"},
};

const MappedSection* mappedSection(LPCSTR section) {
  if (!section) return nullptr;
  for (const MappedSection& m : kMappedSections) {
    if (sameName(section, m.section)) return &m;
  }
  return nullptr;
}

zun::reg::Key* findKey(zun::reg::Key& tree, const char* keyPath) {
  zun::reg::Key* key = &tree;
  for (const std::string& part : zun::reg::splitKeyPath(keyPath)) {
    key = key->findSubkey(part);
    if (!key) return nullptr;
  }
  return key;
}

// The values of a mapped section as name and text; nullopt when its key is missing.
std::optional<std::vector<std::pair<std::string, std::string>>> mappedEntries(const MappedSection& m) {
  std::optional<std::vector<std::pair<std::string, std::string>>> entries;
  zun::reg::withTree(zun::reg::Root::CurrentUser, zun::reg::Check::Counter, [&](zun::reg::Key& tree, bool&) -> LONG {
    zun::reg::Key* key = findKey(tree, m.keyPath);
    if (!key) return ERROR_FILE_NOT_FOUND;
    entries.emplace();
    for (const zun::reg::Value& v : key->values) {
      if (v.type != REG_SZ && v.type != REG_EXPAND_SZ) continue;
      entries->emplace_back(v.name, std::string(v.data.c_str()));  // up to the first zero
    }
    return ERROR_SUCCESS;
  });
  return entries;
}

DWORD writeMapped(const MappedSection& m, LPCSTR keyName, LPCSTR value) {
  LONG r = zun::reg::withTree(zun::reg::Root::CurrentUser, zun::reg::Check::Write, [&](zun::reg::Key& tree, bool& changed) -> LONG {
    zun::reg::Key* key = findKey(tree, m.keyPath);
    if (!keyName) {  // the whole section goes: its values
      if (key && !key->values.empty()) {
        key->values.clear();
        changed = true;
      }
      return ERROR_SUCCESS;
    }
    if (!value) {
      changed = key && key->removeValue(keyName);
      return ERROR_SUCCESS;
    }
    if (!key) {
      key = &tree;
      bool created = false;
      for (const std::string& part : zun::reg::splitKeyPath(m.keyPath)) {
        key = &key->subkeyOrNew(part, zun::nowUnixMilliseconds(), created);
      }
    }
    key->setValue(keyName, REG_SZ, std::string(value) + '\0');
    key->lastWriteMs = zun::nowUnixMilliseconds();
    changed = true;
    return ERROR_SUCCESS;
  });
  return static_cast<DWORD>(r);
}

// ---- profile files ------------------------------------------------------------------

enum class LineKind { Blank, Comment, Section, Entry, Unreadable };

struct Line {
  std::string text;  // as in the file, without its line end
  LineKind kind = LineKind::Blank;
  std::string name;   // the section or key name
  std::string value;  // an entry's value, blanks trimmed
};

std::string trimBlanks(std::string_view text) {
  size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return {};
  size_t end = text.find_last_not_of(" \t");
  return std::string(text.substr(begin, end - begin + 1));
}

Line classify(std::string text) {
  Line line;
  line.text = std::move(text);
  const std::string trimmed = trimBlanks(line.text);
  if (line.text.find('\0') != std::string::npos) {
    line.kind = LineKind::Unreadable;
  } else if (trimmed.empty()) {
    line.kind = LineKind::Blank;
  } else if (trimmed[0] == ';') {
    line.kind = LineKind::Comment;
  } else if (trimmed[0] == '[') {
    size_t close = trimmed.find(']');
    line.kind = close == std::string::npos ? LineKind::Unreadable : LineKind::Section;
    if (close != std::string::npos) line.name = trimBlanks(std::string_view(trimmed).substr(1, close - 1));
  } else {
    line.kind = LineKind::Entry;
    size_t equals = trimmed.find('=');
    line.name = trimBlanks(std::string_view(trimmed).substr(0, equals));
    if (equals != std::string::npos) line.value = trimBlanks(std::string_view(trimmed).substr(equals + 1));
  }
  return line;
}

// The longest line a read takes: Windows' profile calls handle sections of
// at most 32,767 characters, so a line of more is damage; only this much of
// it is kept.
constexpr size_t kLongestLine = 65536;

std::vector<Line> parseProfile(std::string_view text) {
  std::vector<Line> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view raw = text.substr(pos, end - pos);
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    if (raw.size() > kLongestLine) {
      lines.push_back(Line{std::string(raw.substr(0, kLongestLine)), LineKind::Unreadable, {}, {}});
    } else {
      lines.push_back(classify(std::string(raw)));
    }
    pos = end + 1;
  }
  return lines;
}

std::string serializeProfile(const std::vector<Line>& lines) {
  std::string out;
  for (const Line& line : lines) out += line.text + "\r\n";
  return out;
}

// The lines [begin, end) of the first section named section; begin is the
// section line. Nothing found gives begin == lines.size().
std::pair<size_t, size_t> sectionRange(const std::vector<Line>& lines, std::string_view section) {
  size_t begin = lines.size();
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].kind == LineKind::Section && sameName(lines[i].name, section)) {
      begin = i;
      break;
    }
  }
  if (begin == lines.size()) return {begin, begin};
  size_t end = begin + 1;
  while (end < lines.size() && lines[end].kind != LineKind::Section) ++end;
  return {begin, end};
}

std::string withoutQuotes(const std::string& value) {
  if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0]) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  long long mtimeNs = 0;
  bool operator==(const FileIdentity&) const = default;
};

struct CachedProfile {
  FileIdentity identity;
  std::vector<Line> lines;
};

struct ProfileCache {
  std::mutex mutex;
  std::map<std::string, CachedProfile> files;
  std::map<std::string, FileIdentity> reported;  // damaged files already written to the event log
};

ProfileCache& cache() {
  static ProfileCache* c = new ProfileCache;
  return *c;
}

FileIdentity identityOf(const struct stat& st) {
  return FileIdentity{st.st_dev, st.st_ino, st.st_size,
                      static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
}

bool readFile(const std::string& path, std::string& text, struct stat& st) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  text.clear();
  char buffer[65536];
  while (ok) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) ok = false;
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  int saved = errno;
  close(fd);
  errno = saved;
  return ok;
}

// Writes the unreadable lines of a file to the event log, once for each
// version of the file.
void reportUnreadable(const std::string& path, const FileIdentity& identity, const std::vector<Line>& lines) {
  std::string message;
  size_t count = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i].kind != LineKind::Unreadable) continue;
    if (++count <= 20) {
      std::string shown = lines[i].text.substr(0, 80);
      std::replace(shown.begin(), shown.end(), '\0', ' ');
      message += "\nline " + std::to_string(i + 1) + ": " + zun::cp932ToUtf8(shown);
    }
  }
  if (count == 0) return;
  {
    ProfileCache& c = cache();
    std::lock_guard guard(c.mutex);
    auto it = c.reported.find(path);
    if (it != c.reported.end() && it->second == identity) return;
    c.reported[path] = identity;
  }
  if (!zun::firstReportOfVersion(path, identity.size, identity.mtimeNs)) return;
  zun::writeLayerEvent(
      "Application", "ZunProfile", EVENTLOG_WARNING_TYPE, 1002,
      "The profile file " + path + " has lines that cannot be read; they are kept as they stand." + message);
}

// The lines of a profile file, from the cache while the file is unchanged.
// A missing file has no lines.
std::vector<Line> loadProfile(const std::string& path) {
  struct stat st;
  if (stat(path.c_str(), &st) != 0) return {};
  {
    ProfileCache& c = cache();
    std::lock_guard guard(c.mutex);
    auto it = c.files.find(path);
    if (it != c.files.end() && it->second.identity == identityOf(st)) return it->second.lines;
  }
  std::string text;
  if (!readFile(path, text, st)) return {};
  CachedProfile entry{identityOf(st), parseProfile(text)};
  reportUnreadable(path, entry.identity, entry.lines);
  ProfileCache& c = cache();
  std::lock_guard guard(c.mutex);
  if (c.files.size() > 32) c.files.clear();  // a small cache: most programs use a few files
  c.files[path] = entry;
  return entry.lines;
}

// The Linux path of a profile file name; a bare name is in the Windows folder.
std::optional<std::string> profilePath(LPCSTR fileName) {
  std::string name = fileName ? fileName : "win.ini";
  if (name.find_first_of("\\/:") == std::string::npos) name = "C:\\WINDOWS\\" + name;
  return zun::toLinuxPath(name);
}

// True when the file is the system profile, whose mapped sections live in the registry.
bool isSystemProfile(LPCSTR fileName) {
  if (!fileName || strcasecmp(fileName, "win.ini") == 0) return true;
  auto path = profilePath(fileName);
  auto system = profilePath(nullptr);
  return path && system && strcasecmp(path->c_str(), system->c_str()) == 0;
}

int lockProfiles() {
  const std::string path = zun::homeDirectory() + "/.profile-lock";
  int fd = zun::openPrivateFile(path, O_RDWR | O_CLOEXEC);
  if (fd < 0) return -1;
  if (!zun::lockWholeFile(fd, LOCK_EX)) {
    close(fd);
    return -1;
  }
  return fd;
}

// Writes lines to path through a temporary file and a rename.
DWORD storeProfile(const std::string& path, const std::vector<Line>& lines, mode_t mode) {
  const std::string temporary = path + ".zun-" + std::to_string(getpid()) + ".tmp";
  // A new file in the home's own parts is private; an existing one keeps its mode.
  if (mode == 0 && zun::inPrivatePart(path)) mode = zun::kPrivateFileMode;
  int fd =
      open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode ? mode & zun::kPrivateFolderMode : 0666);
  if (fd < 0) return zun::errorFromErrno(errno);
  const std::string text = serializeProfile(lines);
  DWORD result = ERROR_SUCCESS;
  for (size_t done = 0; done < text.size() && result == ERROR_SUCCESS;) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) result = zun::errorFromErrno(errno);
    if (n > 0) done += static_cast<size_t>(n);
  }
  if (result == ERROR_SUCCESS && mode != 0) fchmod(fd, mode);
  if (result == ERROR_SUCCESS && fsync(fd) != 0) result = zun::errorFromErrno(errno);
  if (close(fd) != 0 && result == ERROR_SUCCESS) result = zun::errorFromErrno(errno);
  if (result == ERROR_SUCCESS && rename(temporary.c_str(), path.c_str()) != 0) result = zun::errorFromErrno(errno);
  if (result != ERROR_SUCCESS) unlink(temporary.c_str());
  return result;
}

// Changes the lines of one section of a file: key null removes the section,
// value null removes the key, otherwise the key gets the value.
bool changeLines(std::vector<Line>& lines, const std::string& section, LPCSTR key, LPCSTR value) {
  auto [begin, end] = sectionRange(lines, section);
  if (!key) {
    if (begin == lines.size()) return false;
    lines.erase(lines.begin() + static_cast<long>(begin), lines.begin() + static_cast<long>(end));
    return true;
  }
  const std::string keyName = trimBlanks(key);
  if (begin != lines.size()) {
    for (size_t i = begin + 1; i < end; ++i) {
      if (lines[i].kind != LineKind::Entry || !sameName(lines[i].name, keyName)) continue;
      if (!value) {
        lines.erase(lines.begin() + static_cast<long>(i));
      } else {
        lines[i] = classify(keyName + "=" + value);
      }
      return true;
    }
  }
  if (!value) return false;
  if (begin == lines.size()) {
    lines.push_back(classify("[" + section + "]"));
    lines.push_back(classify(keyName + "=" + value));
    return true;
  }
  size_t at = begin + 1;  // after the last entry of the section
  for (size_t i = begin + 1; i < end; ++i) {
    if (lines[i].kind == LineKind::Entry) at = i + 1;
  }
  lines.insert(lines.begin() + static_cast<long>(at), classify(keyName + "=" + value));
  return true;
}

DWORD writeProfileFile(const std::string& path, const std::string& section, LPCSTR key, LPCSTR value) {
  int lock = lockProfiles();
  if (lock < 0) return zun::errorFromErrno(errno);
  std::string text;
  struct stat st;
  std::vector<Line> lines;
  mode_t mode = 0;
  DWORD result = ERROR_SUCCESS;
  if (readFile(path, text, st)) {
    lines = parseProfile(text);
    mode = st.st_mode & 07777;
    reportUnreadable(path, identityOf(st), lines);
  } else if (errno != ENOENT) {
    result = zun::errorFromErrno(errno);
  }
  if (result == ERROR_SUCCESS && changeLines(lines, section, key, value)) result = storeProfile(path, lines, mode);
  close(lock);
  return result;
}

// ---- what the Get calls hand back ----------------------------------------------------

// Copies a string, truncated to size - 1 bytes. A double-byte character that
// does not fit is left out whole, and the return is still size - 1, the sign
// of truncation that callers test.
DWORD returnString(const std::string& text, LPSTR buffer, DWORD size) {
  if (!buffer || size == 0) return 0;
  if (text.size() < size) {
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<DWORD>(text.size());
  }
  size_t cut = 0;
  while (cut < size - 1) {
    size_t length = zun::reg::isLeadByte(static_cast<unsigned char>(text[cut])) ? 2 : 1;
    if (cut + length > size - 1) break;
    cut += length;
  }
  std::memcpy(buffer, text.data(), cut);
  std::memset(buffer + cut, 0, size - cut);
  return size - 1;
}

// Copies names as a list of zero-terminated strings ended by a second zero.
// A list that does not fit is cut, still ends in two zeros, and the return
// is size - 2.
DWORD returnList(const std::vector<std::string>& names, LPSTR buffer, DWORD size) {
  if (!buffer || size == 0) return 0;
  std::string all;
  for (const std::string& n : names) all += n + '\0';
  if (all.size() + 1 <= size) {
    std::memcpy(buffer, all.data(), all.size());
    buffer[all.size()] = '\0';
    if (all.empty() && size >= 2) buffer[1] = '\0';
    return static_cast<DWORD>(all.size());
  }
  if (size < 2) {
    buffer[0] = '\0';
    return 0;
  }
  size_t cut = 0;
  while (cut < size - 2) {
    size_t length = all[cut] != '\0' && zun::reg::isLeadByte(static_cast<unsigned char>(all[cut])) ? 2 : 1;
    if (cut + length > size - 2) break;
    cut += length;
  }
  std::memcpy(buffer, all.data(), cut);
  std::memset(buffer + cut, 0, size - cut);
  return size - 2;
}

std::string trimmedDefault(LPCSTR lpDefault) {
  std::string text = lpDefault ? lpDefault : "";
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
  return text;
}

void addUnique(std::vector<std::string>& names, const std::string& name) {
  for (const std::string& n : names) {
    if (sameName(n, name)) return;
  }
  names.push_back(name);
}

std::vector<std::string> sectionNames(const std::vector<Line>& lines) {
  std::vector<std::string> names;
  for (const Line& line : lines) {
    if (line.kind == LineKind::Section) addUnique(names, line.name);
  }
  return names;
}

struct Lookup {
  bool found = false;
  std::string value;
  std::vector<std::string> keys;
};

// The value of key in section of the file, or the keys when key is null.
Lookup lookupFile(const std::vector<Line>& lines, const std::string& section, LPCSTR key) {
  Lookup result;
  auto [begin, end] = sectionRange(lines, section);
  if (begin == lines.size()) return result;
  for (size_t i = begin + 1; i < end; ++i) {
    if (lines[i].kind != LineKind::Entry) continue;
    if (!key) {
      addUnique(result.keys, lines[i].name);
    } else if (sameName(lines[i].name, trimBlanks(key))) {
      result.found = true;
      result.value = withoutQuotes(lines[i].value);
      return result;
    }
  }
  result.found = !key;
  return result;
}

Lookup lookupMapped(const MappedSection& m, LPCSTR key) {
  Lookup result;
  auto entries = mappedEntries(m);
  if (!entries) return result;
  for (const auto& [name, value] : *entries) {
    if (!key) {
      result.keys.push_back(name);
    } else if (sameName(name, trimBlanks(key))) {
      result.found = true;
      result.value = value;
      return result;
    }
  }
  result.found = !key;
  return result;
}

DWORD getProfileString(LPCSTR section, LPCSTR key, LPCSTR lpDefault, LPSTR buffer, DWORD size, LPCSTR fileName) {
  const bool system = isSystemProfile(fileName);
  auto path = profilePath(fileName);
  std::vector<Line> lines = path ? loadProfile(*path) : std::vector<Line>{};
  if (!section) {
    std::vector<std::string> names;
    if (system) {
      for (const MappedSection& m : kMappedSections) {
        if (mappedEntries(m)) names.push_back(m.section);
      }
    }
    for (const std::string& n : sectionNames(lines)) addUnique(names, n);
    return returnList(names, buffer, size);
  }
  const MappedSection* mapped = system ? mappedSection(section) : nullptr;
  Lookup found = mapped ? lookupMapped(*mapped, key) : lookupFile(lines, trimBlanks(section), key);
  if (!key) return returnList(found.keys, buffer, size);
  if (!found.found) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return returnString(trimmedDefault(lpDefault), buffer, size);
  }
  return returnString(found.value, buffer, size);
}

// The number at the start of text: blanks, a sign, then decimal digits or
// 0x and hexadecimal digits. No digits give 0.
UINT parseProfileInt(const std::string& text) {
  size_t pos = text.find_first_not_of(" \t");
  if (pos == std::string::npos) return 0;
  bool negative = false;
  if (text[pos] == '-' || text[pos] == '+') negative = text[pos++] == '-';
  unsigned base = 10;
  if (pos + 1 < text.size() && text[pos] == '0' && (text[pos + 1] == 'x' || text[pos + 1] == 'X')) {
    base = 16;
    pos += 2;
  }
  UINT n = 0;
  for (; pos < text.size(); ++pos) {
    auto c = static_cast<unsigned char>(text[pos]);
    unsigned digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (base == 16 && std::isxdigit(c)) {
      digit = static_cast<unsigned>(std::tolower(c) - 'a' + 10);
    } else {
      break;
    }
    n = n * base + digit;
  }
  return negative ? 0u - n : n;
}

UINT getProfileInt(LPCSTR section, LPCSTR key, INT nDefault, LPCSTR fileName) {
  if (!section || !key) return static_cast<UINT>(nDefault);
  char buffer[1024];
  DWORD length = getProfileString(section, key, "", buffer, sizeof buffer, fileName);
  if (length == 0) return static_cast<UINT>(nDefault);
  return parseProfileInt(buffer);
}

// A section name with "]" or a line end, a key with "=" or a line end, or a
// value with a line end would write lines that read back as something else.
bool writableText(LPCSTR section, LPCSTR key, LPCSTR value) {
  auto has = [](LPCSTR text, const char* forbidden) { return text && std::strpbrk(text, forbidden); };
  return !has(section, "]\r\n") && !has(key, "=\r\n") && !has(value, "\r\n");
}

BOOL writeProfileString(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName) {
  if (!section) {
    if (!key && !value) return TRUE;  // a flush: every write is already in the file
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!writableText(section, key, value)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  DWORD result;
  const MappedSection* mapped = isSystemProfile(fileName) ? mappedSection(section) : nullptr;
  if (mapped) {
    result = writeMapped(*mapped, key, value);
  } else {
    auto path = profilePath(fileName);
    result = path ? writeProfileFile(*path, trimBlanks(section), key, value) : ERROR_PATH_NOT_FOUND;
  }
  if (result != ERROR_SUCCESS) {
    SetLastError(result);
    return FALSE;
  }
  return TRUE;
}

}  // namespace

W32API DWORD WINAPI GetProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault, LPSTR lpReturnedString,
                                      DWORD nSize) {
  if (zun::injectedFailure("GetProfileStringA")) return 0;
  return getProfileString(lpAppName, lpKeyName, lpDefault, lpReturnedString, nSize, nullptr);
}

W32API UINT WINAPI GetProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault) {
  if (zun::injectedFailure("GetProfileIntA")) return static_cast<UINT>(nDefault);
  return getProfileInt(lpAppName, lpKeyName, nDefault, nullptr);
}

W32API BOOL WINAPI WriteProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString) {
  if (zun::injectedFailure("WriteProfileStringA")) return FALSE;
  return writeProfileString(lpAppName, lpKeyName, lpString, nullptr);
}

W32API DWORD WINAPI GetPrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpDefault,
                                             LPSTR lpReturnedString, DWORD nSize, LPCSTR lpFileName) {
  if (zun::injectedFailure("GetPrivateProfileStringA")) return 0;
  return getProfileString(lpAppName, lpKeyName, lpDefault, lpReturnedString, nSize, lpFileName);
}

W32API UINT WINAPI GetPrivateProfileIntA(LPCSTR lpAppName, LPCSTR lpKeyName, INT nDefault, LPCSTR lpFileName) {
  if (zun::injectedFailure("GetPrivateProfileIntA")) return static_cast<UINT>(nDefault);
  return getProfileInt(lpAppName, lpKeyName, nDefault, lpFileName);
}

W32API DWORD WINAPI GetPrivateProfileSectionA(LPCSTR lpAppName, LPSTR lpReturnedString, DWORD nSize,
                                              LPCSTR lpFileName) {
  if (zun::injectedFailure("GetPrivateProfileSectionA")) return 0;
  if (!lpAppName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::vector<std::string> entries;
  const MappedSection* mapped = isSystemProfile(lpFileName) ? mappedSection(lpAppName) : nullptr;
  if (mapped) {
    if (auto values = mappedEntries(*mapped)) {
      for (const auto& [name, value] : *values) entries.push_back(name + "=" + value);
    }
  } else if (auto path = profilePath(lpFileName)) {
    std::vector<Line> lines = loadProfile(*path);
    auto [begin, end] = sectionRange(lines, trimBlanks(lpAppName));
    for (size_t i = begin + 1; i < end; ++i) {
      if (lines[i].kind == LineKind::Entry) entries.push_back(trimBlanks(lines[i].text));
    }
  }
  return returnList(entries, lpReturnedString, nSize);
}

W32API BOOL WINAPI WritePrivateProfileStringA(LPCSTR lpAppName, LPCSTR lpKeyName, LPCSTR lpString, LPCSTR lpFileName) {
  if (zun::injectedFailure("WritePrivateProfileStringA")) return FALSE;
  if (!lpFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return writeProfileString(lpAppName, lpKeyName, lpString, lpFileName);
}
