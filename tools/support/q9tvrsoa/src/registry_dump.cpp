// The registry dump: a key, its values and its subkeys, appended to a report
// file as text with "\r\n" line ends.
#include <algorithm>
#include <string>
#include <vector>

#include "q9tvrsoa/q9tvrsoa.h"
#include "registry_paths.h"
#include "registry_text.h"
#include "sdt_paths.h"

namespace {

// Name buffers start at 256 bytes and grow by 256 whenever the system
// answers 234.
constexpr DWORD kNameStep = 256;

// What enumerating a key found: counts, the longest names and the largest data.
struct KeyCounts {
  DWORD subkeys = 0, values = 0;
  DWORD longestSubkey = 0, longestValue = 0, largestData = 0;
};

// Finds the number of subkeys and the longest name by enumerating until the system reports no more
// items; walkSubkeys sizes its buffer and bounds its loop from both.
DWORD countSubkeys(HKEY key, KeyCounts& counts) {
  std::vector<char> name(kNameStep);
  for (DWORD index = 0;;) {
    // Set again on every pass, because the call takes the buffer size in length and overwrites it
    // with the name's length without its zero.
    DWORD length = static_cast<DWORD>(name.size());
    const LONG status = RegEnumKeyExA(key, index, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
    if (status == ERROR_MORE_DATA) {
      // index stays as it is, so the same entry is asked for again with the larger buffer and none
      // is skipped.
      name.resize(name.size() + kNameStep);
      continue;
    }
    if (status == ERROR_NO_MORE_ITEMS) return 0;
    if (status != ERROR_SUCCESS) return static_cast<DWORD>(status);
    counts.longestSubkey = std::max(counts.longestSubkey, length);
    counts.subkeys = ++index;
  }
}

// Works as countSubkeys does, and also notes the largest data size by passing no data buffer. A
// value name of 600 characters fails at 256 and 512 bytes and is read at 768.
DWORD countValues(HKEY key, KeyCounts& counts) {
  std::vector<char> name(kNameStep);
  for (DWORD index = 0;;) {
    DWORD length = static_cast<DWORD>(name.size());
    DWORD dataSize = 0;
    const LONG status = RegEnumValueA(key, index, name.data(), &length, nullptr, nullptr, nullptr, &dataSize);
    if (status == ERROR_MORE_DATA) {
      name.resize(name.size() + kNameStep);
      continue;
    }
    if (status == ERROR_NO_MORE_ITEMS) return 0;
    if (status != ERROR_SUCCESS) return static_cast<DWORD>(status);
    counts.longestValue = std::max(counts.longestValue, length);
    counts.largestData = std::max(counts.largestData, dataSize);
    counts.values = ++index;
  }
}

// Needs the counts of countValues for the same key. The loop ends at the counted number, so a
// value added later at a higher index is not written.
DWORD writeValues(HKEY key, const KeyCounts& counts, sdt::DumpBuffer& out) {
  // The longest name was measured without its zero, hence the extra byte. A key with only an
  // unnamed value has a longest name of 0 and still gets a buffer of 1.
  std::vector<char> name(2 * counts.longestValue + 1);
  std::vector<BYTE> data(counts.largestData + 1);
  for (DWORD index = 0; index < counts.values; ++index) {
    // Cleared for each value: a short value never shows the bytes of the one before.
    std::fill(data.begin(), data.end(), BYTE(0));
    DWORD nameLength = static_cast<DWORD>(name.size());
    DWORD dataSize = static_cast<DWORD>(data.size());
    DWORD type = 0;
    const LONG status = RegEnumValueA(key, index, name.data(), &nameLength, nullptr, &type, data.data(), &dataSize);
    if (status != ERROR_SUCCESS) return static_cast<DWORD>(status);
    out.add(" <ValueName> " + std::string(name.data(), nameLength) + "\r\n");
    // The result of the add before this needs no test of its own: the buffer keeps its first
    // error, and addValueData returns it.
    if (sdt::addValueData(out, type, data.data(), dataSize) != 0) return out.error();
  }
  return out.error();
}

// Declared ahead because walkKey and walkSubkeys call each other, one level of the key tree at a
// time.
DWORD walkKey(HKEY parent, const std::string& parentPath, const std::optional<std::string>& subkey,
              sdt::DumpBuffer& out);

// Each name is copied into a string before walkKey goes deeper, and each level has its own name
// buffer, so the recursion leaves this loop's state alone.
DWORD walkSubkeys(HKEY key, const std::string& path, const KeyCounts& counts, sdt::DumpBuffer& out) {
  std::vector<char> name(2 * counts.longestSubkey + 1);
  for (DWORD index = 0; index < counts.subkeys; ++index) {
    DWORD length = static_cast<DWORD>(name.size());
    const LONG status = RegEnumKeyExA(key, index, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
    if (status != ERROR_SUCCESS) return static_cast<DWORD>(status);
    const DWORD result = walkKey(key, path, std::string(name.data(), length), out);
    // A subkey that vanished since it was counted is passed over.
    if (result != 0 && result != ERROR_FILE_NOT_FOUND) return result;
  }
  return out.error();
}

// Writes the header of parentPath\subkey, then its values and subkeys. A key
// that refuses reading keeps its header alone.
DWORD walkKey(HKEY parent, const std::string& parentPath, const std::optional<std::string>& subkey,
              sdt::DumpBuffer& out) {
  // The full path serves the headers only; the key is opened by its own name relative to parent.
  // With parentPath "HKEY_USERS" and subkey "A\B" the header reads "[HKEY_USERS\A\B]".
  const std::string path = subkey ? parentPath + "\\" + *subkey : parentPath;
  if (out.add("[" + path + "]\r\n") != 0) return out.error();
  HKEY key = nullptr;
  const LONG opened = RegOpenKeyExA(parent, subkey ? subkey->c_str() : nullptr, 0, KEY_READ, &key);
  // Returning 0 lets walkSubkeys go on with the next subkey instead of ending the dump.
  if (opened == ERROR_ACCESS_DENIED) return 0;
  if (opened != ERROR_SUCCESS) return static_cast<DWORD>(opened);
  KeyCounts counts;
  // Both counts must come before the writers, which size their buffers from them. Each step runs
  // only if the one before gave 0, and the key is closed whatever the outcome.
  DWORD result = countSubkeys(key, counts);
  if (result == 0) result = countValues(key, counts);
  if (result == 0) result = writeValues(key, counts, out);
  if (result == 0) result = walkSubkeys(key, path, counts, out);
  // Closed only after walkSubkeys, which opens the children relative to this handle; one handle
  // therefore stays open for each level of depth.
  RegCloseKey(key);
  return result;
}

DWORD writeAll(HANDLE file, const char* text, size_t length) {
  DWORD written = 0;
  return WriteFile(file, text, static_cast<DWORD>(length), &written, nullptr) ? 0 : GetLastError();
}

}  // namespace

// The arguments and the root name are checked before the file is opened, so a malformed path or
// unknown root creates no report file.
ZUN_EXPORT DWORD SdtCmnRegList(LPCSTR keyPath, LPCSTR reportFile) {
  if (sdt::isBlank(keyPath) || sdt::isBlank(reportFile)) return ERROR_INVALID_PARAMETER;
  // A leading separator is refused in the key path but passes in the report file, as in
  // "\out.txt".
  if (!sdt::passesFormat(keyPath, sdt::kNoLeadingSeparator | sdt::kNoTrailingSeparator | sdt::kNoDoubledSeparator) ||
      !sdt::passesFormat(reportFile, sdt::kNoTrailingSeparator | sdt::kNoDoubledSeparator)) {
    return ERROR_FILE_NOT_FOUND;
  }
  const std::optional<sdt::REG_HRS> key = sdt::parseKeyPath(keyPath);
  if (!key) return ERROR_FILE_NOT_FOUND;
  // OPEN_ALWAYS keeps what an existing report holds. SdtCmnGetOsInfo9X must close its own unshared
  // handle before calling here, or this open would fail.
  HANDLE file =
      CreateFileA(reportFile, GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return GetLastError();
  // INVALID_SET_FILE_POINTER can also be a real position, 4,294,967,295, so only the last error
  // tells a failure apart.
  if (SetFilePointer(file, 0, nullptr, FILE_END) == INVALID_SET_FILE_POINTER && GetLastError() != ERROR_SUCCESS) {
    const DWORD error = GetLastError();
    CloseHandle(file);
    return error;
  }
  sdt::DumpBuffer out([file](const char* text, size_t length) { return writeAll(file, text, length); });
  DWORD result = walkKey(key->root, key->rootName, key->subkey, out);
  // What was gathered before a failure is written all the same.
  const DWORD flushed = out.flush();
  // The walk's own error takes precedence over one from the final flush.
  if (result == 0) result = flushed;
  CloseHandle(file);
  return result;
}
