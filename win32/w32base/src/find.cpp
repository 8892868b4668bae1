// FindFirstFileA, FindNextFileA and FindClose. A search lists its folder
// once, keeps the names that match the pattern by Windows' rules (* and ?,
// without regard to case, with the MS-DOS forms "*.*", "*." and a ? before a
// dot), sorted as an NTFS folder lists them, and hands them out one by one.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "file_object.h"

namespace {

// Pattern characters after the MS-DOS rewriting: ? matches zero characters
// before a dot or the end; "." before a wildcard or the end also matches
// the end of the name; "*." stops at the name's last dot.
constexpr char32_t kDosQuestion = 0x110001;
constexpr char32_t kDosDot = 0x110002;
constexpr char32_t kDosStar = 0x110003;

// UTF-8 to code points; a byte that starts no valid sequence stands for
// itself, out of the range of real characters.
std::u32string decode(const std::string& utf8) {
  std::u32string out;
  for (size_t i = 0; i < utf8.size();) {
    unsigned char c = static_cast<unsigned char>(utf8[i]);
    // The lead byte's high bits give the number of continuation bytes, or -1 if it cannot start a
    // sequence. E3 81 82 has two and decodes to U+3042, so a ? in a pattern takes one whole
    // character rather than one byte.
    int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
    char32_t cp = extra == 0 ? c : extra == 1 ? c & 0x1F : extra == 2 ? c & 0x0F : c & 0x07;
    // The whole sequence must lie inside the string before its continuation bytes are read.
    bool valid = extra >= 0 && i + static_cast<size_t>(extra) < utf8.size();
    for (int k = 1; valid && k <= extra; ++k) {
      unsigned char t = static_cast<unsigned char>(utf8[i + k]);
      if ((t >> 6) != 2) valid = false;
      cp = (cp << 6) | (t & 0x3F);
    }
    if (!valid) {
      // Only the one bad byte is consumed; decoding starts afresh at the next, so a damaged name
      // keeps its readable characters.
      out.push_back(0x120000 + c);
      ++i;
      continue;
    }
    out.push_back(cp);
    i += static_cast<size_t>(extra) + 1;
  }
  return out;
}

// Folds ASCII letters only; others must match exactly. Folding to upper case matters for sorting:
// "_" comes after the letters, so "aab" precedes "a_b".
char32_t fold(char32_t c) { return c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c; }

// Rewrites in place from front to back, looking only at the character ahead, which is still the
// original one. "*." becomes kDosStar then kDosDot, which accepts "readme" but not "a.b". No plain
// ? is left afterwards, so Matcher has no case for it.
std::u32string rewriteDosWildcards(std::u32string p) {
  // Without this "*.*" would still be rewritten into DOS forms instead of the simple match for
  // every name.
  if (p == U"*.*") return U"*";
  for (size_t i = 0; i < p.size(); ++i) {
    char32_t next = i + 1 < p.size() ? p[i + 1] : 0;
    if (p[i] == '?') {
      p[i] = kDosQuestion;
    } else if (p[i] == '.' && (next == '?' || next == '*' || next == 0)) {
      p[i] = kDosDot;
    } else if (p[i] == '*' && next == '.') {
      p[i] = kDosStar;
    }
  }
  return p;
}

// Matches by recursion over positions in pattern and name, remembering each answer. It keeps
// references to both strings, so they must outlive it; a temporary name is fine only within the
// expression that also calls matches().
class Matcher {
 public:
  Matcher(const std::u32string& pattern, const std::u32string& name)
      : p_(pattern), n_(name), lastDot_(name.rfind('.')), memo_((p_.size() + 1) * (n_.size() + 1), -1) {}
  bool matches() { return at(0, 0); }

 private:
  // Each pair of positions is worked out once: -1 is unknown, 0 no, 1 yes. Without this, a pattern
  // with several stars could retry the same tails exponentially often. The reference stays valid
  // during the recursion because memo_ is never resized.
  bool at(size_t pi, size_t ni) {
    signed char& seen = memo_[pi * (n_.size() + 1) + ni];
    if (seen < 0) seen = compute(pi, ni) ? 1 : 0;
    return seen == 1;
  }

  // Each step moves on by one pattern character, so the recursion ends and never comes back to an
  // answer still being computed.
  bool compute(size_t pi, size_t ni) {
    if (pi == p_.size()) return ni == n_.size();
    const char32_t c = p_[pi];
    const bool end = ni == n_.size();
    switch (c) {
      case '*':
        // k may reach the end of the name, so a star can match nothing or everything that is left.
        for (size_t k = ni; k <= n_.size(); ++k) {
          if (at(pi + 1, k)) return true;
        }
        return false;
      case kDosStar:
        // Any characters, but never the name's last dot.
        for (size_t k = ni; k <= n_.size(); ++k) {
          if (at(pi + 1, k)) return true;
          // The rest is tried at the last dot before giving up, so the dot itself can still match
          // the next pattern character. A name without a dot has lastDot_ at npos, and the star
          // then runs to the end.
          if (k < n_.size() && k == lastDot_) return false;
        }
        return false;
      case kDosQuestion:
        if (end || n_[ni] == '.') return at(pi + 1, ni);
        return at(pi + 1, ni + 1);
      case kDosDot:
        // A name that has ended counts as having a final dot, which lets "a*.*" match "abc".
        if (end) return at(pi + 1, ni);
        return n_[ni] == '.' && at(pi + 1, ni + 1);
      default:
        return !end && fold(c) == fold(n_[ni]) && at(pi + 1, ni + 1);
    }
  }

  // These must stay declared before memo_, whose size is computed from them during construction.
  const std::u32string& p_;
  const std::u32string& n_;
  size_t lastDot_;
  std::vector<signed char> memo_;
};

// Holds the finished list and the position in it. Since the entries were collected beforehand,
// files created or deleted later do not change what a running search returns.
class FindObject : public zun::KernelObject {
 public:
  explicit FindObject(std::vector<WIN32_FIND_DATAA> found)
      : KernelObject(zun::ObjectKind::Find), found_(std::move(found)) {}
  // The next entry, false when none is left.
  bool next(WIN32_FIND_DATAA* data) {
    // Reading and advancing happen under one lock, so two threads stepping through the same search
    // get different entries.
    std::lock_guard guard(mutex_);
    if (index_ >= found_.size()) return false;
    *data = found_[index_++];
    return true;
  }

 private:
  std::mutex mutex_;
  std::vector<WIN32_FIND_DATAA> found_;
  size_t index_ = 0;
};

bool findData(const std::string& folder, const std::string& name, WIN32_FIND_DATAA& data) {
  const std::string windowsName = zun::utf8ToCp932(name);
  // cFileName has MAX_PATH bytes including the terminator, so a longer name is left out rather
  // than cut. The length counts CP932 bytes, not characters.
  if (windowsName.size() >= MAX_PATH) return false;
  const std::string path = folder == "/" ? "/" + name : folder + "/" + name;
  struct stat st;
  // stat follows links, so a link is described by its target; lstat takes over for a link whose
  // target is missing.
  if (stat(path.c_str(), &st) != 0 && lstat(path.c_str(), &st) != 0) return false;  // gone meanwhile
  zun::FileTimes times = zun::fileTimesOf(AT_FDCWD, path.c_str(), 0, st);
  // Clears the caller's uninitialised structure, which also leaves the alternate name empty and a
  // folder's size zero.
  data = {};
  data.dwFileAttributes = zun::attributesOf(st);
  struct stat link;
  // A second look without following the link, since the attributes above may be those of its
  // target.
  if (lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) data.dwFileAttributes |= FILE_ATTRIBUTE_REPARSE_POINT;
  data.ftCreationTime = times.creation;
  data.ftLastAccessTime = times.lastAccess;
  data.ftLastWriteTime = times.lastWrite;
  if (!S_ISDIR(st.st_mode)) {
    const auto size = static_cast<unsigned long long>(st.st_size);
    // A file of 5 GiB, 0x140000000 bytes, is stored as high 1 and low 0x40000000.
    data.nFileSizeHigh = static_cast<DWORD>(size >> 32);
    data.nFileSizeLow = static_cast<DWORD>(size);
  }
  std::memcpy(data.cFileName, windowsName.c_str(), windowsName.size() + 1);
  return true;
}

// The names of folder that match pattern, sorted without regard to case.
// Windows matches a pattern against the short name of an entry as well.
std::vector<std::string> matchingNames(const std::string& folder, const std::u32string& pattern,
                                       const std::map<std::string, std::string>& shortNames) {
  std::vector<std::string> names;
  DIR* dir = opendir(folder.c_str());
  // An unreadable folder yields no names, which FindFirstFileA reports as file not found.
  if (!dir) return names;
  // The root of a drive has no "." and "..".
  const std::string windowsFolder = zun::toWindowsPath(folder);
  const bool root = windowsFolder.size() == 3 && windowsFolder[1] == ':';
  while (dirent* entry = readdir(dir)) {
    const char* n = entry->d_name;
    if (root && (std::strcmp(n, ".") == 0 || std::strcmp(n, "..") == 0)) continue;
    // The map is keyed by the long Linux name, and the short name is kept in CP932, hence the
    // conversion before matching.
    auto alias = shortNames.find(n);
    if (Matcher(pattern, decode(n)).matches() ||
        (alias != shortNames.end() && Matcher(pattern, decode(zun::cp932ToUtf8(alias->second))).matches())) {
      // The name is copied because readdir may reuse its entry on the next call.
      names.emplace_back(n);
    }
  }
  closedir(dir);
  auto key = [](const std::string& s) {
    std::string k = s;
    for (char& c : k) c = static_cast<char>(fold(static_cast<unsigned char>(c)));
    return k;
  };
  std::sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
    std::string ka = key(a), kb = key(b);
    // A Linux folder can hold names that differ only in case; comparing their raw bytes gives
    // those a fixed order.
    return ka != kb ? ka < kb : a < b;
  });
  return names;
}

bool hasWildcard(std::string_view text) { return text.find_first_of("*?") != std::string_view::npos; }

}  // namespace

W32API HANDLE WINAPI FindFirstFileA(LPCSTR lpFileName, LPWIN32_FIND_DATAA lpFindFileData) {
  if (zun::injectedFailure("FindFirstFileA")) return INVALID_HANDLE_VALUE;
  if (!lpFileName || !lpFindFileData) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  const std::string_view text(lpFileName);
  const size_t sep = zun::lastSeparator(text);
  std::string folderText, patternText;
  if (sep != std::string_view::npos) {
    // The separator stays with the folder, so "C:\*.txt" searches the root of the drive and not
    // "C:".
    folderText = std::string(text.substr(0, sep + 1));
    patternText = std::string(text.substr(sep + 1));
  } else if (text.size() >= 2 && text[1] == ':') {
    // "C:*.txt" has no separator and is split after the colon.
    folderText = std::string(text.substr(0, 2));
    patternText = std::string(text.substr(2));
  } else {
    folderText = ".";
    patternText = std::string(text);
  }
  // A path that ends in a separator names no entry to look for.
  if (patternText.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  // Wildcards are allowed in the last part of the path only.
  if (hasWildcard(folderText)) {
    SetLastError(ERROR_INVALID_NAME);
    return INVALID_HANDLE_VALUE;
  }
  std::optional<std::string> folder = zun::toLinuxPath(folderText);
  struct stat st;
  if (!folder || stat(folder->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  const std::u32string pattern = rewriteDosWildcards(decode(zun::cp932ToUtf8(patternText)));
  std::vector<WIN32_FIND_DATAA> found;
  const std::map<std::string, std::string> shortNames = zun::shortNamesOf(*folder);
  for (const std::string& name : matchingNames(*folder, pattern, shortNames)) {
    WIN32_FIND_DATAA data;
    // An entry that vanished since the listing, or whose name is too long, is skipped without
    // ending the search.
    if (!findData(*folder, name, data)) continue;
    auto alias = shortNames.find(name);
    // The strict comparison leaves room for the terminator; a short name that does not fit is left
    // empty.
    if (alias != shortNames.end() && alias->second.size() < sizeof data.cAlternateFileName) {
      std::memcpy(data.cAlternateFileName, alias->second.c_str(), alias->second.size() + 1);
    }
    found.push_back(data);
  }
  // Tested after the details are read, as every matching name may have been skipped. No handle is
  // created for an empty search.
  if (found.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  auto search = std::make_shared<FindObject>(std::move(found));
  // The first entry is taken before the handle exists, so no other caller can get it, and
  // FindNextFileA goes on with the second.
  search->next(lpFindFileData);
  return zun::insertHandle(search);
}

W32API BOOL WINAPI FindNextFileA(HANDLE hFindFile, LPWIN32_FIND_DATAA lpFindFileData) {
  if (zun::injectedFailure("FindNextFileA")) return FALSE;
  auto search = zun::lookupAs<FindObject>(hFindFile);
  if (!search) return FALSE;
  if (!lpFindFileData) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (search->next(lpFindFileData)) return TRUE;
  // Reaching the end does not close the search; the handle stays in place until FindClose.
  SetLastError(ERROR_NO_MORE_FILES);
  return FALSE;
}

W32API BOOL WINAPI FindClose(HANDLE hFindFile) {
  if (zun::injectedFailure("FindClose")) return FALSE;
  // Checks the kind first, so a handle that is not a search is not removed by mistake.
  if (!zun::lookupAs<FindObject>(hFindFile)) return FALSE;
  zun::removeHandle(hFindFile);
  return TRUE;
}
