// Deleting a run's work files after it: a form's files in an asset folder,
// the data file and the asset folder itself. Read-only files are made
// writable and deleted again; files already gone count as deleted.
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <string>

#include "engine.h"
#include "filelayer/file_layer.h"
#include "q9tvacmn/common.h"
#include "w32base/w32base.h"

namespace {

constexpr WORD kModule = 0x2002;
constexpr DWORD kBadArgument = 0xC401057B;
constexpr DWORD kDeleteForm = 0x01;
constexpr DWORD kRemoveFolder = 0x02;
constexpr DWORD kDeleteData = 0x04;
const char* const ExtNameList[] = {"psf", "ovd", "pmd", "zun"};

// A missing folder on the way to the file counts the same as a missing file, so a repeated cleanup
// succeeds.
bool gone(DWORD error) { return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND; }

void record(DWORD event, DWORD line, DWORD detail, const char* text) {
  PrMALogRecord(event, kModule, line, detail, text);
}

// The flag text: one leading and one trailing double quote ignored, empty
// for no flags, else a whole 32-bit hexadecimal number.
bool parseFlags(const char* text, DWORD* flags) {
  std::string t(text);
  // Each quote is optional by itself. A lone quote is removed here, and the empty check before
  // back() then keeps it from reading an empty string.
  if (!t.empty() && t.front() == '"') t.erase(0, 1);
  if (!t.empty() && t.back() == '"') t.pop_back();
  *flags = 0;
  if (t.empty()) return true;
  // strtoull would accept leading blanks, a sign or a 0x prefix; this check refuses them, so "-1"
  // and "0x07" fail.
  for (char c : t)
    if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
  errno = 0;
  const unsigned long long value = std::strtoull(t.c_str(), nullptr, 16);
  // errno catches numbers beyond 64 bits, the comparison those beyond 32. Only the low byte is
  // then kept: "107" passes and yields 0x07, all three actions.
  if (errno || value > 0xFFFFFFFFull) return false;
  *flags = static_cast<DWORD>(value) & 0xFF;
  return true;
}

// An action whose argument is missing is recorded and fails.
bool given(const char* argument, const char* what) {
  if (argument) return true;
  record(kBadArgument, __LINE__, 0, what);
  return false;
}

}  // namespace

// Clears just the given attribute bits and leaves the others set. Returns 1 without writing when
// none of them is set, and 0 after recording a failed call.
int SubPrprintResetAttributes(const char* path, DWORD attributes) {
  const DWORD current = SubPrmkCallWin32API_GetFileAttributes(path);
  if (current == INVALID_FILE_ATTRIBUTES) {
    record(ZUN1_EVENT_GET_ATTRIBUTES, __LINE__, GetLastError(), path);
    return 0;
  }
  if (!(current & attributes)) return 1;
  if (!SubPrmkCallWin32API_SetFileAttributes(path, current & ~attributes)) {
    record(ZUN1_EVENT_SET_ATTRIBUTES, __LINE__, GetLastError(), path);
    return 0;
  }
  return 1;
}

int SubPrprintDeleteFile(const char* path) {
  if (SubPrmkCallWin32API_DeleteFile(path) || gone(GetLastError())) return 1;
  // Attributes are touched only after a plain delete has failed. If the file was not read-only,
  // the reset still returns 1 and this is simply a second try.
  if (SubPrprintResetAttributes(path, FILE_ATTRIBUTE_READONLY) && SubPrmkCallWin32API_DeleteFile(path)) return 1;
  record(ZUN1_EVENT_DELETE_FILE, __LINE__, GetLastError(), path);
  return 0;
}

// Returns 1 when nothing matches or the folder is missing. The first file that cannot be deleted
// ends the search with 0, leaving later matches in place.
int SubSearchAndDeleteFile(const char* folder, const char* pattern) {
  char* path = static_cast<char*>(SubPrmkCallWin32API_malloc(MAX_PATH + 1));
  if (!path) {
    record(ZUN1_EVENT_MALLOC, __LINE__, GetLastError(), folder);
    return 0;
  }
  int result = 0;
  WIN32_FIND_DATAA found;
  HANDLE find = INVALID_HANDLE_VALUE;
  if (PrCmnMakeFilePath(path, folder, pattern, MAX_PATH + 1) != 0) {
    record(kBadArgument, __LINE__, 0, folder);
  } else if ((find = SubPrmkCallWin32API_FindFirstFile(path, &found)) == INVALID_HANDLE_VALUE) {
    const DWORD error = GetLastError();
    result = gone(error) ? 1 : 0;
    if (!result) record(ZUN1_EVENT_FIND_FIRST, __LINE__, error, path);
  } else {
    result = 1;
    do {
      // Also skips the "." and ".." entries. Subfolders stay, so a folder that contains one cannot
      // be removed afterwards.
      if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
      if (PrCmnMakeFilePath(path, folder, found.cFileName, MAX_PATH + 1) != 0 || !SubPrprintDeleteFile(path)) {
        result = 0;
        break;
      }
    } while (SubPrmkCallWin32API_FindNextFile(find, &found));
    // After a break result is 0, so the error code is read only when FindNextFile ended the loop.
    // It must be read before FindClose, which may change it.
    if (result && GetLastError() != ERROR_NO_MORE_FILES) {
      record(ZUN1_EVENT_FIND_NEXT, __LINE__, GetLastError(), folder);
      result = 0;
    }
    FindClose(find);
  }
  SubPrmkCallWin32API_free(path);
  return result;
}

int SubPrprintRemoveDir(const char* folder) {
  // RemoveDirectory works only on an empty folder, so the files go first and a failure there ends
  // the removal.
  if (!SubSearchAndDeleteFile(folder, "*.*")) return 0;
  if (SubPrmkCallWin32API_RemoveDirectory(folder) || gone(GetLastError())) return 1;
  if (SubPrprintResetAttributes(folder, FILE_ATTRIBUTE_READONLY) && SubPrmkCallWin32API_RemoveDirectory(folder))
    return 1;
  record(ZUN1_EVENT_REMOVE_DIRECTORY, __LINE__, GetLastError(), folder);
  return 0;
}

int SubPrprintDeleteForm(const char* folder, const char* formName) {
  std::string base(folder);
  if (!PrCmnIsLastChar(folder, '\\')) base += '\\';
  base += formName;
  base += '.';
  int result = 1;
  // A failed delete does not stop the loop; the remaining extensions are still tried and the
  // result stays 0.
  for (const char* extension : ExtNameList)
    if (!SubPrprintDeleteFile((base + extension).c_str())) result = 0;
  return result;
}

int PrprintDeleteAssets(const char* flagText, const char* formName, const char* folder, const char* dataFile) {
  if (!flagText) return 1;
  // The error mode applies to the whole process, so every path below runs on to the restoring call
  // instead of returning early.
  const UINT oldMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
  int result = 1;
  DWORD flags = 0;
  if (!parseFlags(flagText, &flags)) {
    record(kBadArgument, __LINE__, 0, flagText);
    result = 0;
  } else {
    // given() stands first in the chain, so a null name or folder never reaches the string
    // building.
    if ((flags & kDeleteForm) &&
        !(given(formName, "form name") && given(folder, "folder") && SubPrprintDeleteForm(folder, formName)))
      result = 0;
    if ((flags & kDeleteData) && !(given(dataFile, "data file") && SubPrprintDeleteFile(dataFile))) result = 0;
    // The folder comes last because the form and data files may lie in it. Each action runs even
    // if an earlier one failed; with flags "6" the data file is deleted, then the folder.
    if ((flags & kRemoveFolder) && !(given(folder, "folder") && SubPrprintRemoveDir(folder))) result = 0;
  }
  SetErrorMode(oldMode);
  return result;
}
