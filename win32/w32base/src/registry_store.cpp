// The registry store: the key tree of each root, its REGEDIT4 text and the
// cross-process protocol that keeps the files whole.
//
// Readers take no file lock: a file is only ever replaced by rename(), so a
// reader opens either the old or the new text. Every writer of the home
// bumps the root's change counter in $ZUN_HOME/registry/.changes, a small
// file every process maps shared, so a read answers from memory after one
// atomic load when no writer changed the root. Opening a key, and a call on
// a predefined root, also checks the file's identity (device, inode, size,
// modification time, one stat), so a file written by something other than
// the store is seen too. Writers hold
// an flock() on $ZUN_HOME/registry/.lock while they re-read, change and
// write back, so two writers never lose each other's changes.
#include "registry_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <mutex>

#include "delayed_moves.h"

namespace zun::reg {
namespace {

// ---- names ------------------------------------------------------------------

bool isHexDigit(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return c - 'A' + 10;
}

const char kHexDigits[] = "0123456789abcdef";

void appendHexByte(std::string& out, unsigned char byte) {
  out += kHexDigits[byte >> 4];
  out += kHexDigits[byte & 15];
}

bool hasControlCharacter(std::string_view text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7f;
  });
}

bool isAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// CP932 to UTF-8, true only when converting back gives the same bytes.
bool toUtf8Exactly(std::string_view cp932, std::string& utf8) {
  if (isAscii(cp932)) {
    utf8.assign(cp932);
    return true;
  }
  utf8 = cp932ToUtf8(cp932);
  return utf8ToCp932(utf8) == cp932;
}

// UTF-8 to CP932, true only when converting back gives the same text.
bool toCp932Exactly(std::string_view utf8, std::string& cp932) {
  if (isAscii(utf8)) {
    cp932.assign(utf8);
    return true;
  }
  cp932 = utf8ToCp932(utf8);
  return cp932ToUtf8(cp932) == utf8;
}

// ---- quoted text ------------------------------------------------------------

void appendEscapedUtf8(std::string& out, std::string_view utf8) {
  for (char c : utf8) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
}

// A CP932 name or string as a quoted file string. Characters that have no
// exact UTF-8 form, and control characters, are written as \xNN.
std::string quoteText(std::string_view cp932) {
  std::string out = "\"";
  std::string utf8;
  if (!hasControlCharacter(cp932) && toUtf8Exactly(cp932, utf8)) {
    appendEscapedUtf8(out, utf8);
    return out + '"';
  }
  for (size_t i = 0; i < cp932.size();) {
    auto c = static_cast<unsigned char>(cp932[i]);
    size_t length = isLeadByte(c) && i + 1 < cp932.size() ? 2 : 1;
    std::string_view character = cp932.substr(i, length);
    if (!hasControlCharacter(character) && toUtf8Exactly(character, utf8)) {
      appendEscapedUtf8(out, utf8);
    } else {
      for (char b : character) {
        out += "\\x";
        appendHexByte(out, static_cast<unsigned char>(b));
      }
    }
    i += length;
  }
  return out + '"';
}

// Reads a quoted file string starting at line[pos] == '"' into CP932 bytes;
// pos ends after the closing quote.
bool readQuoted(std::string_view line, size_t& pos, std::string& cp932) {
  cp932.clear();
  std::string run;  // UTF-8 text not yet converted
  auto flush = [&] {
    std::string converted;
    if (!toCp932Exactly(run, converted)) return false;
    cp932 += converted;
    run.clear();
    return true;
  };
  for (++pos; pos < line.size();) {
    char c = line[pos];
    if (c == '"') {
      ++pos;
      return flush();
    }
    if (c != '\\') {
      run += c;
      ++pos;
      continue;
    }
    if (pos + 1 >= line.size()) return false;
    char next = line[pos + 1];
    if (next == '\\' || next == '"') {
      run += next;
      pos += 2;
    } else if (next == 'x' && pos + 3 < line.size() && isHexDigit(line[pos + 2]) && isHexDigit(line[pos + 3])) {
      if (!flush()) return false;
      cp932 += static_cast<char>(hexValue(line[pos + 2]) * 16 + hexValue(line[pos + 3]));
      pos += 4;
    } else {
      return false;
    }
  }
  return false;
}

// ---- values -----------------------------------------------------------------

// True when a REG_SZ value's bytes are a clean string with its one
// terminating zero, so that "..." gives them back exactly.
bool writableAsString(const Value& value, std::string& utf8) {
  const std::string& d = value.data;
  if (value.type != REG_SZ || d.empty() || d.back() != '\0') return false;
  std::string_view text(d.data(), d.size() - 1);
  if (text.find('\0') != std::string_view::npos || hasControlCharacter(text)) return false;
  return toUtf8Exactly(text, utf8);
}

void appendHexList(std::string& line, std::string& out, std::string_view bytes) {
  for (size_t i = 0; i < bytes.size(); ++i) {
    appendHexByte(line, static_cast<unsigned char>(bytes[i]));
    if (i + 1 == bytes.size()) break;
    line += ',';
    if (line.size() > 76) {  // continue on the next line, as regedit does
      out += line + "\\\n";
      line = "  ";
    }
  }
  out += line;
}

void appendValue(std::string& out, const Value& value) {
  std::string line = value.name.empty() ? "@" : quoteText(value.name);
  line += '=';
  std::string utf8;
  if (writableAsString(value, utf8)) {
    line += '"';
    appendEscapedUtf8(line, utf8);
    out += line + "\"\n";
    return;
  }
  if (value.type == REG_DWORD && value.data.size() == 4) {
    DWORD n = 0;
    for (int i = 3; i >= 0; --i) n = (n << 8) | static_cast<unsigned char>(value.data[i]);
    char text[16];
    std::snprintf(text, sizeof text, "dword:%08x", n);
    out += line + text + "\n";
    return;
  }
  if (value.type == REG_BINARY) {
    line += "hex:";
  } else {
    char text[24];
    std::snprintf(text, sizeof text, "hex(%x):", value.type);
    line += text;
  }
  appendHexList(line, out, value.data);
  out += '\n';
}

bool parseHexList(std::string_view text, std::string& bytes) {
  bytes.clear();
  size_t pos = 0;
  auto skipBlanks = [&] {
    while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t')) ++pos;
  };
  skipBlanks();
  if (pos == text.size()) return true;
  for (;;) {
    skipBlanks();
    if (pos + 1 >= text.size() || !isHexDigit(text[pos]) || !isHexDigit(text[pos + 1])) return false;
    bytes += static_cast<char>(hexValue(text[pos]) * 16 + hexValue(text[pos + 1]));
    pos += 2;
    skipBlanks();
    if (pos == text.size()) return true;
    if (text[pos] != ',') return false;
    ++pos;
  }
}

// The data part of a value line (after '=').
bool parseValueData(std::string_view field, Value& value) {
  if (!field.empty() && field[0] == '"') {
    size_t pos = 0;
    std::string text;
    if (!readQuoted(field, pos, text)) return false;
    if (field.find_first_not_of(" \t", pos) != std::string_view::npos) return false;
    value.type = REG_SZ;
    value.data = text + '\0';
    return true;
  }
  if (field.rfind("dword:", 0) == 0) {
    std::string_view digits = field.substr(6);
    if (digits.empty() || digits.size() > 8 || !std::all_of(digits.begin(), digits.end(), isHexDigit)) return false;
    DWORD n = 0;
    for (char c : digits) n = n * 16 + static_cast<DWORD>(hexValue(c));
    value.type = REG_DWORD;
    value.data.clear();
    for (int i = 0; i < 4; ++i) value.data += static_cast<char>((n >> (8 * i)) & 0xff);
    return true;
  }
  if (field.rfind("hex:", 0) == 0) {
    value.type = REG_BINARY;
    return parseHexList(field.substr(4), value.data);
  }
  if (field.rfind("hex(", 0) == 0) {
    size_t close = field.find("):");
    if (close == std::string_view::npos || close == 4 || close > 12) return false;
    std::string_view digits = field.substr(4, close - 4);
    if (!std::all_of(digits.begin(), digits.end(), isHexDigit)) return false;
    DWORD type = 0;
    for (char c : digits) type = type * 16 + static_cast<DWORD>(hexValue(c));
    value.type = type;
    return parseHexList(field.substr(close + 2), value.data);
  }
  return false;
}

// ---- parsing ------------------------------------------------------------------

std::string_view trimBlanks(std::string_view text) {
  size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string_view::npos) return {};
  size_t end = text.find_last_not_of(" \t");
  return text.substr(begin, end - begin + 1);
}

// The longest line a read takes: a value of 1 MB (the most Windows
// stores) written as a hex list, with its name. The rest of a longer line is
// damage and is not kept.
constexpr size_t kLongestLine = size_t(4) << 20;

std::vector<std::string> splitLines(std::string_view text) {
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.remove_prefix(3);
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    // A cut line keeps one byte more than the limit, so that it reads as too long.
    std::string line(text.substr(pos, std::min(end - pos, kLongestLine + 1)));
    // Every CR before the LF goes: a line kept verbatim is written back with
    // an LF alone, so a CR left at its end would be lost on the next read.
    while (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    pos = end + 1;
  }
  return lines;
}

// The key that a section line "[ROOT\a\b]" names, created in the tree;
// null when the line is not a readable section of this root.
Key* keyOfSection(Root root, std::string_view line, Key& tree, long long fileTimeMs) {
  if (line.size() < 2 || line.front() != '[' || line.back() != ']') return nullptr;
  std::string_view path = line.substr(1, line.size() - 2);
  std::vector<std::string> names;
  size_t pos = 0;
  while (pos <= path.size()) {
    size_t end = path.find('\\', pos);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(pos, end - pos);
    pos = end + 1;
    if (part.empty()) continue;
    std::string name;
    if (!toCp932Exactly(part, name) || !storableKeyName(name)) return nullptr;
    names.push_back(std::move(name));
  }
  if (names.empty() || !sameName(names[0], rootName(root))) return nullptr;
  Key* key = &tree;
  bool created = false;
  for (size_t i = 1; i < names.size(); ++i) key = &key->subkeyOrNew(names[i], fileTimeMs, created);
  return key;
}

// Reads the name of a value line ("name"=data or @=data) and returns where
// its data starts, or npos when the line is not a value line.
size_t readValueName(std::string_view line, std::string& name) {
  size_t pos = 0;
  name.clear();
  if (line.empty()) return std::string_view::npos;
  if (line[0] == '@') {
    pos = 1;
  } else if (line[0] != '"' || !readQuoted(line, pos, name)) {
    return std::string_view::npos;
  }
  while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
  if (pos >= line.size() || line[pos] != '=') return std::string_view::npos;
  return pos + 1;
}

size_t valueDataStart(std::string_view line) {
  std::string name;
  return readValueName(line, name);
}

bool parseValueLine(std::string_view line, Value& value) {
  size_t dataStart = readValueName(line, value.name);
  return dataStart != std::string_view::npos && parseValueData(trimBlanks(line.substr(dataStart)), value);
}

std::string describeProblem(size_t lineNumber, const std::string& line) {
  std::string shown = line.size() > 80 ? line.substr(0, 80) + "..." : line;
  return "line " + std::to_string(lineNumber) + ": " + shown;
}

// ---- writing ------------------------------------------------------------------

void appendSection(std::string& out, const std::string& path, const Key& key) {
  out += '[' + path + "]\n";
  for (const Value& value : key.values) appendValue(out, value);
  for (const std::string& line : key.keptLines) out += line + '\n';
  out += '\n';
}

void appendTree(std::string& out, const std::string& parentPath, const Key& key) {
  for (const auto& sub : key.subkeys) {
    std::string name;
    toUtf8Exactly(sub->name, name);  // key names are checked when created or read
    std::string path = parentPath + '\\' + name;
    appendSection(out, path, *sub);
    appendTree(out, path, *sub);
  }
}

// ---- the shared store ---------------------------------------------------------

struct FileIdentity {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  long long mtimeNs = 0;
  bool operator==(const FileIdentity&) const = default;
};

FileIdentity identityOf(const struct stat& st) {
  return FileIdentity{true, st.st_dev, st.st_ino, st.st_size,
                      static_cast<long long>(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec};
}

struct HiveState {
  bool loaded = false;
  FileIdentity identity;
  std::uint64_t changeCount = 0;  // the root's change counter when the tree was last checked
  std::uint64_t generation = 0;   // bumped whenever the tree may have changed
  Hive hive;
  std::vector<std::string> reportedProblems;  // what this process last wrote to the event log
};

// The shared change counters, one a root. A writer (holding the lock) makes
// its root's counter odd before it replaces the file and even again after,
// so a reader that sees an odd count checks the file: a writer killed
// between the two leaves the count odd, and readers then check the file on
// every call until the next writer.
struct ChangeCounters {
  std::atomic<std::uint64_t> count[kRootCount];
};
static_assert(std::atomic<std::uint64_t>::is_always_lock_free, "the counters are shared between processes");
constexpr size_t kChangeFileSize = 4096;

struct Store {
  std::mutex mutex;
  std::string home;
  int lockFd = -1;
  bool countersTried = false;
  ChangeCounters* counters = nullptr;  // null without a writable registry folder: every call checks the file
  HiveState hives[kRootCount];
};

Store& store() {
  static Store* s = new Store;  // lives until exit: modules close keys late
  return *s;
}

std::string hivePath(const std::string& home, Root root) { return home + "/registry/" + rootName(root) + ".reg"; }

// Drops everything cached when $ZUN_HOME changed since the last call.
void followHome(Store& s) {
  std::string home = homeDirectory();
  if (home == s.home) return;
  s.home = home;
  if (s.lockFd >= 0) close(s.lockFd);
  s.lockFd = -1;
  if (s.counters) munmap(s.counters, kChangeFileSize);
  s.counters = nullptr;
  s.countersTried = false;
  for (HiveState& h : s.hives) {
    const std::uint64_t generation = h.generation + 1;  // what was read from the old home is stale
    h = HiveState{};
    h.generation = generation;
  }
}

// Maps $ZUN_HOME/registry/.changes, making it when missing; once a home.
void mapCounters(Store& s) {
  if (s.countersTried) return;
  s.countersTried = true;
  if (!makePrivateFolders("registry")) return;
  const int fd = openPrivateFile(s.home + "/registry/.changes", O_RDWR | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st;
  // A new file is grown to its size (by any number of processes at once: the
  // bytes past the end read as zero either way).
  if (fstat(fd, &st) == 0 && (st.st_size >= off_t(kChangeFileSize) || ftruncate(fd, kChangeFileSize) == 0)) {
    void* mapped = mmap(nullptr, kChangeFileSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mapped != MAP_FAILED) s.counters = static_cast<ChangeCounters*>(mapped);
  }
  close(fd);
}

std::atomic<std::uint64_t>* counterOf(Store& s, Root root) {
  mapCounters(s);
  return s.counters ? &s.counters->count[static_cast<int>(root)] : nullptr;
}

// Whether the cached tree is still the root's current one by its counter
// alone: loaded, no writer busy, and no write since it was checked.
bool unchangedByCounter(Store& s, Root root, const HiveState& state) {
  const std::atomic<std::uint64_t>* counter = counterOf(s, root);
  if (!counter || !state.loaded) return false;
  const std::uint64_t now = counter->load(std::memory_order_acquire);
  return now % 2 == 0 && now == state.changeCount;
}

LONG readWholeFile(int fd, std::string& text) {
  text.clear();
  char buffer[65536];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return static_cast<LONG>(errorFromErrno(errno));
    if (n == 0) return ERROR_SUCCESS;
    text.append(buffer, static_cast<size_t>(n));
  }
}

// Brings the cached tree up to the file's current text.
LONG refresh(const std::string& home, Root root, HiveState& state, std::vector<std::string>& problems) {
  const std::string path = hivePath(home, root);
  struct stat st;
  FileIdentity now;
  if (stat(path.c_str(), &st) == 0) {
    now = identityOf(st);
  } else if (errno != ENOENT && errno != ENOTDIR) {
    return static_cast<LONG>(errorFromErrno(errno));
  }
  if (state.loaded && now == state.identity) return ERROR_SUCCESS;
  ++state.generation;
  if (!now.exists) {
    state.hive = Hive{};
    state.hive.root.name = rootName(root);
    state.hive.root.lastWriteMs = nowUnixMilliseconds();
    state.identity = now;
    state.loaded = true;
    return ERROR_SUCCESS;
  }
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT ? refresh(home, root, state, problems) : static_cast<LONG>(errorFromErrno(errno));
  std::string text;
  LONG result = fstat(fd, &st) == 0 ? readWholeFile(fd, text) : static_cast<LONG>(errorFromErrno(errno));
  close(fd);
  if (result != ERROR_SUCCESS) return result;
  const long long fileTimeMs = static_cast<long long>(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
  std::vector<std::string> found;
  // A file that was written and is now empty has lost every key it held.
  if (text.empty()) found.push_back("the file is empty: the keys and values it held are lost");
  state.hive = parseHive(root, text, fileTimeMs, found);
  state.identity = identityOf(st);
  state.loaded = true;
  if (found != state.reportedProblems) {
    state.reportedProblems = found;
    if (!found.empty() && firstReportOfVersion(path, state.identity.size, state.identity.mtimeNs)) {
      std::string message =
          "The registry file " + path + " has lines that cannot be read; they are kept as they stand.";
      const size_t shown = std::min<size_t>(found.size(), 20);
      for (size_t i = 0; i < shown; ++i) message += "\n" + found[i];
      if (shown < found.size()) message += "\n(" + std::to_string(found.size() - shown) + " more)";
      problems.push_back(message);
    }
  }
  return ERROR_SUCCESS;
}

LONG writeAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return static_cast<LONG>(errorFromErrno(errno));
    done += static_cast<size_t>(n);
  }
  return ERROR_SUCCESS;
}

void syncFolder(const std::string& folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

// Writes the hive to a temporary file beside its file and renames it over
// the file, so that the file holds the old or the new text, never a part.
// Only the holder of the lock writes, so the temporary name is fixed and a
// file left by a killed writer is simply overwritten.
LONG save(const std::string& home, Root root, HiveState& state) {
  const std::string path = hivePath(home, root);
  const std::string temporary = path + ".tmp";
  // A hive file keeps the mode its owner gave it; a new one is private.
  struct stat old;
  const mode_t mode = stat(path.c_str(), &old) == 0 ? old.st_mode & 07777 : kPrivateFileMode;
  int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, kPrivateFileMode);
  if (fd < 0) return static_cast<LONG>(errorFromErrno(errno));
  fchmod(fd, mode);
  LONG result = writeAll(fd, serializeHive(root, state.hive));
  if (result == ERROR_SUCCESS && fsync(fd) != 0) result = static_cast<LONG>(errorFromErrno(errno));
  if (close(fd) != 0 && result == ERROR_SUCCESS) result = static_cast<LONG>(errorFromErrno(errno));
  if (result == ERROR_SUCCESS && rename(temporary.c_str(), path.c_str()) != 0) {
    result = static_cast<LONG>(errorFromErrno(errno));
  }
  if (result != ERROR_SUCCESS) {
    unlink(temporary.c_str());
    return result;
  }
  syncFolder(home + "/registry");
  struct stat st;
  if (stat(path.c_str(), &st) == 0) {
    state.identity = identityOf(st);
  } else {
    state.loaded = false;
  }
  return ERROR_SUCCESS;
}

LONG openLock(Store& s) {
  if (s.lockFd >= 0) return ERROR_SUCCESS;
  if (!makePrivateFolders("registry")) return static_cast<LONG>(errorFromErrno(errno));
  s.lockFd = openPrivateFile(s.home + "/registry/.lock", O_RDWR | O_CLOEXEC);
  return s.lockFd >= 0 ? ERROR_SUCCESS : static_cast<LONG>(errorFromErrno(errno));
}

}  // namespace

const char* rootName(Root root) {
  switch (root) {
    case Root::ClassesRoot:
      return "HKEY_CLASSES_ROOT";
    case Root::CurrentUser:
      return "HKEY_CURRENT_USER";
    case Root::LocalMachine:
      return "HKEY_LOCAL_MACHINE";
    case Root::Users:
      return "HKEY_USERS";
    case Root::CurrentConfig:
      return "HKEY_CURRENT_CONFIG";
  }
  return "";
}

bool isLeadByte(unsigned char byte) { return (byte >= 0x81 && byte <= 0x9f) || (byte >= 0xe0 && byte <= 0xfc); }

std::string foldName(std::string_view cp932) {
  std::string out(cp932);
  for (size_t i = 0; i < out.size(); ++i) {
    auto c = static_cast<unsigned char>(out[i]);
    if (!isLeadByte(c) || i + 1 == out.size()) {
      if (c >= 'a' && c <= 'z') out[i] = static_cast<char>(c - 32);
      continue;
    }
    auto t = static_cast<unsigned char>(out[i + 1]);
    if (c == 0x82 && t >= 0x81 && t <= 0x9a) t = static_cast<unsigned char>(t - 0x21);  // full-width Latin
    if (c == 0x83 && t >= 0xbf && t <= 0xd6) t = static_cast<unsigned char>(t - 0x20);  // Greek
    if (c == 0x84 && t >= 0x70 && t <= 0x7e) t = static_cast<unsigned char>(t - 0x30);  // Cyrillic
    if (c == 0x84 && t >= 0x80 && t <= 0x91) t = static_cast<unsigned char>(t - 0x31);  // Cyrillic after the gap
    out[i + 1] = static_cast<char>(t);
    ++i;
  }
  return out;
}

bool sameName(std::string_view a, std::string_view b) { return a.size() == b.size() && foldName(a) == foldName(b); }

std::vector<std::string> splitKeyPath(std::string_view cp932) {
  std::vector<std::string> parts;
  std::string part;
  for (size_t i = 0; i < cp932.size(); ++i) {
    auto c = static_cast<unsigned char>(cp932[i]);
    if (isLeadByte(c) && i + 1 < cp932.size()) {
      part += cp932.substr(i, 2);
      ++i;
    } else if (c == '\\') {
      if (!part.empty()) parts.push_back(std::move(part));
      part.clear();
    } else {
      part += static_cast<char>(c);
    }
  }
  if (!part.empty()) parts.push_back(std::move(part));
  return parts;
}

bool storableKeyName(std::string_view cp932) {
  std::string utf8;
  return !cp932.empty() && !hasControlCharacter(cp932) && toUtf8Exactly(cp932, utf8);
}

Key* Key::findSubkey(std::string_view name) const {
  const std::string folded = foldName(name);
  auto it = std::lower_bound(subkeys.begin(), subkeys.end(), folded,
                             [](const std::unique_ptr<Key>& k, const std::string& f) { return foldName(k->name) < f; });
  return it != subkeys.end() && foldName((*it)->name) == folded ? it->get() : nullptr;
}

Key& Key::subkeyOrNew(std::string_view name, long long nowMs, bool& created) {
  const std::string folded = foldName(name);
  auto it = std::lower_bound(subkeys.begin(), subkeys.end(), folded,
                             [](const std::unique_ptr<Key>& k, const std::string& f) { return foldName(k->name) < f; });
  created = it == subkeys.end() || foldName((*it)->name) != folded;
  if (!created) return **it;
  auto key = std::make_unique<Key>();
  key->name = std::string(name);
  key->lastWriteMs = nowMs;
  lastWriteMs = nowMs;
  return **subkeys.insert(it, std::move(key));
}

bool Key::removeSubkey(std::string_view name) {
  const std::string folded = foldName(name);
  auto it = std::find_if(subkeys.begin(), subkeys.end(),
                         [&](const std::unique_ptr<Key>& k) { return foldName(k->name) == folded; });
  if (it == subkeys.end()) return false;
  subkeys.erase(it);
  return true;
}

Value* Key::findValue(std::string_view name) {
  for (Value& v : values) {
    if (sameName(v.name, name)) return &v;
  }
  return nullptr;
}

void Key::setValue(std::string_view name, DWORD type, std::string data) {
  if (Value* existing = findValue(name)) {
    existing->type = type;
    existing->data = std::move(data);
    return;
  }
  values.push_back(Value{std::string(name), type, std::move(data)});
}

bool Key::removeValue(std::string_view name) {
  auto it = std::find_if(values.begin(), values.end(), [&](const Value& v) { return sameName(v.name, name); });
  if (it == values.end()) return false;
  values.erase(it);
  return true;
}

std::string serializeHive(Root root, const Hive& hive) {
  std::string out = "REGEDIT4\n";
  for (const std::string& line : hive.preface) out += line + '\n';
  out += '\n';
  const std::string rootPath = rootName(root);
  if (!hive.root.values.empty() || !hive.root.keptLines.empty()) appendSection(out, rootPath, hive.root);
  appendTree(out, rootPath, hive.root);
  for (const auto& block : hive.strayBlocks) {
    for (const std::string& line : block) out += line + '\n';
    out += '\n';
  }
  return out;
}

Hive parseHive(Root root, std::string_view text, long long fileTimeMs, std::vector<std::string>& problems) {
  Hive hive;
  hive.root.name = rootName(root);
  hive.root.lastWriteMs = fileTimeMs;
  std::vector<std::string> lines = splitLines(text);
  Key* current = nullptr;
  std::vector<std::string>* stray = nullptr;
  auto keep = [&](const std::string& line) {
    if (stray) {
      stray->push_back(line);
    } else if (current) {
      current->keptLines.push_back(line);
    } else {
      hive.preface.push_back(line);
    }
  };
  bool sawHeader = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string& line = lines[i];
    if (line.size() > kLongestLine) {
      line.resize(kLongestLine);
      problems.push_back(describeProblem(i + 1, line) + " (longer than " + std::to_string(kLongestLine) +
                         " bytes: the rest is not kept)");
      keep(line);
      continue;
    }
    std::string_view trimmed = trimBlanks(line);
    if (trimmed.empty()) continue;
    if (!sawHeader) {
      sawHeader = true;
      if (trimmed == "REGEDIT4") continue;
      problems.push_back(describeProblem(i + 1, line) + " (no REGEDIT4 header)");
      if (trimmed.front() != '[') {
        keep(line);
        continue;
      }
    }
    if (trimmed.front() == ';') {
      keep(line);  // a comment: kept, not a fault
      continue;
    }
    if (trimmed.front() == '[') {
      if (Key* key = keyOfSection(root, trimmed, hive.root, fileTimeMs)) {
        current = key;
        stray = nullptr;
      } else {
        problems.push_back(describeProblem(i + 1, line));
        current = nullptr;
        stray = &hive.strayBlocks.emplace_back();
        stray->push_back(line);
      }
      continue;
    }
    if (stray) {  // under a section that could not be read: reported with it
      stray->push_back(line);
      continue;
    }
    // A hex list may continue over lines that end in a backslash.
    std::string joined(trimmed);
    size_t last = i;
    const size_t dataStart = valueDataStart(joined);
    const bool hexData =
        dataStart != std::string::npos && trimBlanks(std::string_view(joined).substr(dataStart)).rfind("hex", 0) == 0;
    while (hexData && !joined.empty() && joined.back() == '\\' && last + 1 < lines.size() &&
           joined.size() <= kLongestLine) {
      joined.pop_back();
      joined += trimBlanks(lines[++last]);
    }
    Value value;
    if (current && (trimmed.front() == '"' || trimmed.front() == '@') && joined.size() <= kLongestLine &&
        parseValueLine(joined, value)) {
      current->setValue(value.name, value.type, std::move(value.data));
      i = last;
      continue;
    }
    problems.push_back(describeProblem(i + 1, line));
    keep(line);
  }
  return hive;
}

namespace {

// Brings the cached tree up to date for a call: by the change counter alone
// when that suffices, else by the file's identity. The counter is read before
// the file, so a write that lands after the check moves it on and the next
// call looks again.
LONG bringUpToDate(Store& s, Root root, HiveState& state, Check check, std::vector<std::string>& problems) {
  if (check == Check::Counter && unchangedByCounter(s, root, state)) return ERROR_SUCCESS;
  const std::atomic<std::uint64_t>* counter = counterOf(s, root);
  const std::uint64_t count = counter ? counter->load(std::memory_order_acquire) : 0;
  const LONG result = refresh(s.home, root, state, problems);
  if (result == ERROR_SUCCESS) state.changeCount = count;
  return result;
}

// Replaces the file with the changed tree, the root's counter odd meanwhile.
LONG saveCounted(Store& s, Root root, HiveState& state) {
  std::atomic<std::uint64_t>* counter = counterOf(s, root);
  std::uint64_t count = counter ? counter->load(std::memory_order_relaxed) : 0;
  if (counter) {
    count += count % 2 == 0 ? 1 : 2;
    counter->store(count, std::memory_order_release);
  }
  const LONG saved = save(s.home, root, state);
  ++state.generation;
  if (counter) {
    counter->store(++count, std::memory_order_release);
    state.changeCount = count;
  }
  return saved;
}

}  // namespace

LONG withTree(Root root, Check check, const TreeFunction& fn) {
  prepareHome();               // the layer's first use of a home makes it
  runPendingBootOperations();  // the first use of a home after a boot
  Store& s = store();
  std::vector<std::string> problems;
  LONG result;
  {
    std::lock_guard guard(s.mutex);
    followHome(s);
    HiveState& state = s.hives[static_cast<int>(root)];
    if (check != Check::Write) {
      result = bringUpToDate(s, root, state, check, problems);
      bool unused = false;
      if (result == ERROR_SUCCESS) result = fn(state.hive.root, unused);
    } else if ((result = openLock(s)) == ERROR_SUCCESS) {
      if (!lockWholeFile(s.lockFd, LOCK_EX)) {
        result = static_cast<LONG>(errorFromErrno(errno));
      } else {
        result = bringUpToDate(s, root, state, Check::File, problems);
        bool changed = false;
        if (result == ERROR_SUCCESS) result = fn(state.hive.root, changed);
        if (changed) {
          LONG saved = saveCounted(s, root, state);
          if (saved != ERROR_SUCCESS) {
            state.loaded = false;  // the change did not reach the file: forget it
            result = saved;
          }
        }
        flock(s.lockFd, LOCK_UN);
      }
    }
  }
  for (const std::string& message : problems) {
    writeLayerEvent("System", "ZunRegistry", EVENTLOG_WARNING_TYPE, 1001, message);
  }
  return result;
}

std::uint64_t changeStamp(Root root) {
  Store& s = store();
  std::vector<std::string> problems;
  std::uint64_t stamp = 0;
  {
    std::lock_guard guard(s.mutex);
    followHome(s);
    HiveState& state = s.hives[static_cast<int>(root)];
    bringUpToDate(s, root, state, Check::Counter, problems);
    stamp = state.generation;
  }
  for (const std::string& message : problems) {
    writeLayerEvent("System", "ZunRegistry", EVENTLOG_WARNING_TYPE, 1001, message);
  }
  return stamp;
}

}  // namespace zun::reg
