// The version block of a module file, read from the file without loading it.
// The build puts the block in the ELF section ".zunver" as "key=value" lines
// (docs/version-block.md); GetFileVersionInfoA lays it out in the caller's
// buffer so that VerQueryValueA can hand out pointers into that buffer.
#include <elf.h>
#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include "internal.h"
#include "module_internal.h"

namespace zun {
namespace {

// Turns the text of a module's ".zunver" section into one self-contained block and answers queries
// against it. loadBlob resolves the file name, readVersionSection extracts and checks the text,
// and buildBlob lays out header, entry table and strings. Both GetFileVersionInfo calls run that
// whole path afresh, sharing no state, so the size call merely measures what the second call
// copies out. VerQueryValueA never touches the file: it works on the caller's filled buffer,
// recognised by its magic bytes.
constexpr char kBlobMagic[8] = {'Z', 'U', 'N', 'V', 'E', 'R', 'B', '1'};
constexpr DWORD kTranslation = 0x03A40411;  // language 1041, code page 932

// What GetFileVersionInfoA writes, followed by the key and value texts.
struct VersionBlob {
  char magic[8];
  DWORD size;
  DWORD stringCount;
  VS_FIXEDFILEINFO fixed;
  DWORD translation;
  // Offsets count from the start of the blob, not from the table, so the block stays valid
  // wherever the caller's buffer lies.
  struct Entry {
    DWORD keyOffset;
    DWORD valueOffset;
    // For the value "5.2" this is 4.
    DWORD valueLength;  // characters with the terminating zero
  } entries[1];
};

// A short read counts as failure, so callers never work on a partly filled structure.
bool readAt(int fd, off_t offset, void* buffer, size_t size) {
  return pread(fd, buffer, size, offset) == static_cast<ssize_t>(size);
}

// The bytes of section ".zunver" of an ELF64 file; false with the last error
// set when the file cannot be read or has no such section.
bool readVersionSection(const std::string& path, std::string& text) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    setErrorFromErrno();
    return false;
  }
  bool found = false;
  Elf64_Ehdr header;
  // The entry size must match because the table is read straight into an array of Elf64_Shdr. The
  // index check keeps the lookup of the name section in bounds and also rules out an empty table.
  if (readAt(fd, 0, &header, sizeof header) && std::memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 &&
      header.e_ident[EI_CLASS] == ELFCLASS64 && header.e_shentsize == sizeof(Elf64_Shdr) &&
      header.e_shstrndx < header.e_shnum) {
    std::vector<Elf64_Shdr> sections(header.e_shnum);
    if (readAt(fd, static_cast<off_t>(header.e_shoff), sections.data(), sections.size() * sizeof(Elf64_Shdr))) {
      const Elf64_Shdr& names = sections[header.e_shstrndx];
      // The extra zero byte terminates the last name even if the section itself does not, which
      // strcmp below relies on.
      std::vector<char> nameText(names.sh_size + 1, 0);
      if (names.sh_size < (1u << 24) && readAt(fd, static_cast<off_t>(names.sh_offset), nameText.data(), names.sh_size)) {
        for (const Elf64_Shdr& s : sections) {
          if (s.sh_name >= names.sh_size || std::strcmp(&nameText[s.sh_name], ".zunver") != 0) continue;
          // The first section with this name decides: a wrong type or more than 64 KiB ends the
          // search with found still false.
          if (s.sh_type != SHT_PROGBITS || s.sh_size > 65536) break;
          text.resize(s.sh_size);
          found = readAt(fd, static_cast<off_t>(s.sh_offset), text.data(), s.sh_size);
          break;
        }
      }
    }
  }
  close(fd);
  // Whatever went wrong after the open is reported as a missing resource; only a failed open keeps
  // its own error.
  if (!found) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return false;
  }
  while (!text.empty() && text.back() == 0) text.pop_back();
  // parseLines skips this first line without looking at it, so text lacking it must be turned away
  // here.
  if (text.rfind("ZUNVER1\n", 0) != 0) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return false;
  }
  return true;
}

// "5.2.0.0" as the two words of the fixed file information.
void parseVersion(const std::string& text, DWORD& ms, DWORD& ls) {
  // Parts missing from the text stay 0: "5.2" gives ms 0x00050002 and ls 0.
  unsigned a = 0, b = 0, c = 0, d = 0;
  std::sscanf(text.c_str(), "%u.%u.%u.%u", &a, &b, &c, &d);
  ms = (a << 16) | (b & 0xFFFF);
  ls = (c << 16) | (d & 0xFFFF);
}

// Splits at the first "=", so a value may contain more of them. Lines without one are dropped,
// repeated keys are kept in file order, and the last line needs no newline. Only the values are
// converted to CP932.
std::vector<std::pair<std::string, std::string>> parseLines(const std::string& text) {
  std::vector<std::pair<std::string, std::string>> values;
  size_t i = std::strlen("ZUNVER1\n");
  while (i < text.size()) {
    size_t end = text.find('\n', i);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(i, end - i);
    size_t eq = line.find('=');
    if (eq != std::string::npos) values.emplace_back(line.substr(0, eq), utf8ToCp932(line.substr(eq + 1)));
    i = end + 1;
  }
  return values;
}

std::vector<char> buildBlob(const std::string& text, bool program) {
  auto values = parseLines(text);
  // The table's room is reserved first so that string offsets are final as they are appended. For
  // "FileVersion=5.2" as the first line, the key lies at head, the value at head + 12.
  size_t head = offsetof(VersionBlob, entries) + values.size() * sizeof(VersionBlob::Entry);
  std::vector<char> blob(head, 0);
  std::vector<VersionBlob::Entry> entries;
  for (const auto& [key, value] : values) {
    VersionBlob::Entry e;
    e.keyOffset = static_cast<DWORD>(blob.size());
    blob.insert(blob.end(), key.begin(), key.end());
    blob.push_back(0);
    e.valueOffset = static_cast<DWORD>(blob.size());
    blob.insert(blob.end(), value.begin(), value.end());
    blob.push_back(0);
    e.valueLength = static_cast<DWORD>(value.size() + 1);
    entries.push_back(e);
  }
  VersionBlob header{};
  std::memcpy(header.magic, kBlobMagic, sizeof kBlobMagic);
  header.size = static_cast<DWORD>(blob.size());
  header.stringCount = static_cast<DWORD>(values.size());
  header.fixed.dwSignature = VS_FFI_SIGNATURE;
  header.fixed.dwStrucVersion = 0x00010000;
  header.fixed.dwFileFlagsMask = 0x3F;
  header.fixed.dwFileOS = VOS_NT_WINDOWS32;
  header.fixed.dwFileType = program ? VFT_APP : VFT_DLL;
  for (const auto& [key, value] : values) {
    if (key == "FileVersion") parseVersion(value, header.fixed.dwFileVersionMS, header.fixed.dwFileVersionLS);
    if (key == "ProductVersion") {
      parseVersion(value, header.fixed.dwProductVersionMS, header.fixed.dwProductVersionLS);
    }
  }
  header.translation = kTranslation;
  // Stops short of the entries member, whose single declared element is only a placeholder; with
  // no strings the blob ends right here.
  std::memcpy(blob.data(), &header, offsetof(VersionBlob, entries));
  if (!entries.empty()) {
    std::memcpy(blob.data() + offsetof(VersionBlob, entries), entries.data(),
                entries.size() * sizeof(VersionBlob::Entry));
  }
  return blob;
}

bool loadBlob(LPCSTR fileName, std::vector<char>& blob) {
  if (!fileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  // A bare file name is searched for as LoadLibraryA searches modules.
  std::optional<std::string> path;
  if (!std::strpbrk(fileName, "\\/:")) {
    std::string found = locateModuleFile(fileName);
    if (!found.empty()) path = found;
  }
  if (!path) path = toLinuxPath(fileName);
  if (!path) return false;
  std::string text;
  if (!readVersionSection(*path, text)) return false;
  // The last dot or slash tells programs from libraries: "/a.b/game" stops at the slash and is a
  // program, "/a/game.so" stops at the dot and is a DLL.
  size_t dot = path->find_last_of("./");
  bool program = dot == std::string::npos || (*path)[dot] == '/';
  blob = buildBlob(text, program);
  return true;
}

}  // namespace
}  // namespace zun

using namespace zun;

W32API DWORD WINAPI GetFileVersionInfoSizeA(LPCSTR lptstrFilename, LPDWORD lpdwHandle) {
  if (lpdwHandle) *lpdwHandle = 0;
  std::vector<char> blob;
  if (!loadBlob(lptstrFilename, blob)) return 0;
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(blob.size());
}

W32API BOOL WINAPI GetFileVersionInfoA(LPCSTR lptstrFilename, DWORD, DWORD dwLen, LPVOID lpData) {
  std::vector<char> blob;
  if (!lpData) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!loadBlob(lptstrFilename, blob)) return FALSE;
  if (dwLen < blob.size()) {
    // As Windows: what fits is copied and the call fails.
    std::memcpy(lpData, blob.data(), dwLen);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  std::memcpy(lpData, blob.data(), blob.size());
  SetLastError(ERROR_SUCCESS);
  return TRUE;
}

// Results point into pBlock, so they last only as long as the caller's buffer and are not freed
// separately. The length is in bytes for the two binary answers, but in characters with the
// terminating zero for strings.
W32API BOOL WINAPI VerQueryValueA(LPCVOID pBlock, LPCSTR lpSubBlock, LPVOID* lplpBuffer, PUINT puLen) {
  auto* blob = static_cast<const VersionBlob*>(pBlock);
  if (!blob || !lpSubBlock || !lplpBuffer || std::memcmp(blob->magic, kBlobMagic, sizeof kBlobMagic) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::string sub = lpSubBlock;
  for (char& c : sub) {
    if (c == '/') c = '\\';
  }
  if (sub.empty() || sub == "\\") {
    *lplpBuffer = const_cast<VS_FIXEDFILEINFO*>(&blob->fixed);
    if (puLen) *puLen = sizeof(VS_FIXEDFILEINFO);
    return TRUE;
  }
  if (strcasecmp(sub.c_str(), "\\VarFileInfo\\Translation") == 0) {
    *lplpBuffer = const_cast<DWORD*>(&blob->translation);
    if (puLen) *puLen = sizeof(DWORD);
    return TRUE;
  }
  // Comparing without the array's terminating zero makes this a prefix test.
  const char kPrefix[] = "\\StringFileInfo\\";
  if (strncasecmp(sub.c_str(), kPrefix, sizeof kPrefix - 1) == 0) {
    std::string rest = sub.substr(sizeof kPrefix - 1);
    size_t slash = rest.find('\\');
    char wanted[16];
    // Language comes first, then code page, so the low word is printed before the high one:
    // 0x03A40411 becomes "041103a4".
    std::snprintf(wanted, sizeof wanted, "%04x%04x", blob->translation & 0xFFFF, blob->translation >> 16);
    if (slash != std::string::npos && strcasecmp(rest.substr(0, slash).c_str(), wanted) == 0) {
      std::string key = rest.substr(slash + 1);
      const char* base = static_cast<const char*>(pBlock);
      for (DWORD i = 0; i < blob->stringCount; ++i) {
        const VersionBlob::Entry& e = blob->entries[i];
        // Keys match without regard to case, and the first of several equal keys wins.
        if (strcasecmp(base + e.keyOffset, key.c_str()) == 0) {
          *lplpBuffer = const_cast<char*>(base + e.valueOffset);
          if (puLen) *puLen = e.valueLength;
          return TRUE;
        }
      }
    }
  }
  // Reached for an unknown sub-block, a different language and code page, or a key the file does
  // not have.
  SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
  return FALSE;
}
