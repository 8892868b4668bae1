// The engine's file layer: reading goes through the file and URL access
// library, so that a name may be a URL; writing goes straight to Win32
// files. Also the shell, the engine's own version and path, and directory
// listings for support.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "window_layer.h"

namespace {

// MdwReadFile fills the buffer with this byte before it reads, so it also stands behind the data
// of a short read.
constexpr BYTE kFillByte = 0x1A;
constexpr size_t kSizeFieldChars = 14;

// The session's URL options, or a zeroed record when it has none.
UraUrlOptions* urlOptionsOf(WCT* session, UraUrlOptions& zeroed) {
  // The record belongs to the caller and must live until the library call is over, since the
  // returned pointer may point to it.
  zeroed = UraUrlOptions{};
  return session && session->urlOptions ? session->urlOptions : &zeroed;
}

// An MdFile carries either a Win32 handle or one of the access library, and nothing in the value
// tells which; the function that opened the file decides.
HANDLE win32Handle(MdFile file) { return reinterpret_cast<HANDLE>(file); }
UraHandle uraHandle(MdFile file) { return static_cast<UraHandle>(file); }
// The null test comes first, so that with no dump open a null file is not taken for the dump.
bool isDumpHandle(MdFile file) { return MdwState().dumpHandle && win32Handle(file) == MdwState().dumpHandle; }

void writeLine(HANDLE file, const std::string& line) { MdwWriteText(file, line.c_str()); }

// The size right-aligned in 14 characters with "," between groups of three
// digits; a size too long for the field widens it rather than losing digits.
std::string sizeField(unsigned long long size) {
  const std::string digits = std::to_string(size);
  std::string grouped;
  for (size_t i = 0; i < digits.size(); ++i) {
    // A comma goes in wherever the digits left are a multiple of three: 1234567 becomes 1,234,567,
    // nine characters, and gets five blanks in front.
    if (i > 0 && (digits.size() - i) % 3 == 0) grouped += ',';
    grouped += digits[i];
  }
  if (grouped.size() < kSizeFieldChars) grouped.insert(0, kSizeFieldChars - grouped.size(), ' ');
  return grouped;
}

bool isDots(const char* name) { return std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0; }

// A folder that a link names is listed as an entry but not entered: a link
// to a parent folder would make the listing endless.
bool isFolderToEnter(const WIN32_FIND_DATAA& entry) {
  return (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
         !(entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) && !isDots(entry.cFileName);
}

// Files and folder links are listed. The entries "." and ".." pass neither this test nor
// isFolderToEnter, so they drop out of the listing.
bool isListedEntry(const WIN32_FIND_DATAA& entry) {
  return !(entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ||
         (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool entryLine(const WIN32_FIND_DATAA& entry, std::string& line) {
  FILETIME local;
  SYSTEMTIME t;
  // The stamp is in local time. A time that cannot be converted gives false, which ends the whole
  // listing with -1.
  if (!FileTimeToLocalFileTime(&entry.ftLastWriteTime, &local) || !FileTimeToSystemTime(&local, &t)) return false;
  char stamp[64];
  std::snprintf(stamp, sizeof stamp, "%04d/%02d/%02d %02d:%02d:%02d", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
                t.wSecond);
  // The size comes in two 32-bit halves; the cast before the shift keeps the high one.
  const unsigned long long size = (static_cast<unsigned long long>(entry.nFileSizeHigh) << 32) | entry.nFileSizeLow;
  line = std::string(stamp) + "    " + sizeField(size) + "    " + entry.cFileName + "\r\n";
  return true;
}

}  // namespace

MdFile MdwOpenFile(const char* name, DWORD* size, DWORD flags, WCT* session) {
  const bool create = flags & MD_OPEN_CREATE;
  const bool read = flags & MD_OPEN_READ;
  const DWORD disposition = create ? CREATE_ALWAYS : OPEN_EXISTING;
  const DWORD attributes = create ? FILE_ATTRIBUTE_ARCHIVE : 0;
  // Any open for writing gives a Win32 handle, to be closed with MdwCloseFile; the others give a
  // library handle for MdwCloseReadFile.
  if (flags & MD_OPEN_WRITE) {
    HANDLE file =
        CreateFileA(name, GENERIC_WRITE | (read ? GENERIC_READ : 0), FILE_SHARE_WRITE | (read ? FILE_SHARE_READ : 0),
                    nullptr, disposition, attributes, nullptr);
    if (file == INVALID_HANDLE_VALUE) return MD_FILE_FAILED;
    // Only the low 32 bits of the size are reported; callers that do not need it pass null.
    if (size) *size = GetFileSize(file, nullptr);
    return reinterpret_cast<MdFile>(file);
  }
  UraUrlOptions zeroed;
  const UraHandle file = UraCreateFile(name, read ? GENERIC_READ : 0, flags & MD_OPEN_READ, nullptr, disposition,
                                       attributes, nullptr, urlOptionsOf(session, zeroed));
  // The library has two failure values; callers only have to test for MD_FILE_FAILED.
  if (file == URA_HANDLE_FAILED || file == URA_HANDLE_REFUSED) return MD_FILE_FAILED;
  if (size) *size = UraGetFileSize(file, nullptr);
  return file;
}

LONG MdwReadFile(const MdFileTransfer* transfer) {
  // Done before the read, so that when 4 of 10 bytes arrive, bytes 4 to 9 hold the fill byte and
  // not old contents.
  std::memset(transfer->buffer, kFillByte, transfer->count);
  DWORD done = 0;
  // The dump file is held as a Win32 handle, so it is read past the library; other files go
  // through it. Reading at the end of the file returns 0, not -1.
  const BOOL ok = isDumpHandle(transfer->file)
                      ? ReadFile(win32Handle(transfer->file), transfer->buffer, transfer->count, &done, nullptr)
                      : UraReadFile(uraHandle(transfer->file), transfer->buffer, transfer->count, &done, nullptr);
  return ok ? static_cast<LONG>(done) : -1;
}

LONG MdwWriteFile(const MdFileTransfer* transfer) {
  DWORD done = 0;
  // Works on Win32 handles only. The count written is returned, so a caller can tell a partial
  // write from a full one.
  if (!WriteFile(win32Handle(transfer->file), transfer->buffer, transfer->count, &done, nullptr)) return -1;
  return static_cast<LONG>(done);
}

LONG MdwCloseReadFile(MdFile file) {
  // The same split as in MdwReadFile: each handle must go back to the interface that made it.
  if (isDumpHandle(file)) {
    CloseHandle(win32Handle(file));
  } else {
    UraCloseHandle(uraHandle(file));
  }
  return 0;
}

LONG MdwCloseFile(MdFile file) {
  CloseHandle(win32Handle(file));
  return 0;
}

DWORD MdwSeekFile(MdFile file, LONG distance, DWORD method) {
  // Without a high half the distance is a signed 32-bit value and the result is the low half of
  // the new position.
  return SetFilePointer(win32Handle(file), distance, nullptr, method);
}

DWORD MdwSearchPath(const MdSearchRequest* request) {
  UraUrlOptions zeroed;
  LPSTR filePart = nullptr;
  return UraSearchPath(request->path, request->name, nullptr, request->bufferLength, request->buffer, &filePart,
                       urlOptionsOf(request->session, zeroed));
}

INT MdwMakeUrl(const char* base, const char* relative, char* output, DWORD size, DWORD* needed, INT mode) {
  return UraMakeURL(base, relative, output, size, needed, mode);
}

LONG MdwDeleteFile(const char* name) { return UraDeleteFile(name); }

LONG MdwCreateDirectory(const char* path) {
  SECURITY_ATTRIBUTES attributes{};
  attributes.nLength = sizeof attributes;
  CreateDirectoryA(path, &attributes);
  // The open that follows reports a folder that could not be made.
  return 0;
}

LONG MdwCopyFile(const char* from, const char* to, BOOL failIfExists) {
  if (CopyFileA(from, to, failIfExists)) return 0;
  // With failIfExists set, a target that is already there counts as success and keeps its
  // contents.
  return GetLastError() == ERROR_FILE_EXISTS ? 0 : -1;
}

LONG MdwGetFileVersion(DWORD* mostSignificant, DWORD* leastSignificant) {
  char path[MAX_PATH] = {};
  if (!GetModuleFileNameA(MdwState().instance, path, sizeof path)) return -1;
  DWORD handle = 0;
  const DWORD size = GetFileVersionInfoSizeA(path, &handle);
  if (size == 0) return -1;
  // The string serves as a plain byte buffer. The pointer that VerQueryValueA returns leads into
  // it, so both numbers are copied out before it goes.
  std::string block(size, '\0');
  if (!GetFileVersionInfoA(path, handle, size, block.data())) return -1;
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  if (!VerQueryValueA(block.data(), "\\", reinterpret_cast<LPVOID*>(&fixed), &length) || !fixed) return -1;
  *mostSignificant = fixed->dwFileVersionMS;
  *leastSignificant = fixed->dwFileVersionLS;
  return 0;
}

LONG MdwShellExecute(const char* file) {
  // The lock is free while the shell runs, so that the engine's windows keep
  // answering.
  MdwLeaveLock();
  ShellExecuteA(GetDesktopWindow(), nullptr, file, nullptr, "", SW_SHOWNORMAL);
  // The caller must hold the lock on entry and holds it again on return, but what it protects may
  // have changed in between.
  MdwEnterLock();
  return 0;
}

DWORD MdwGetModulePath(char* buffer, DWORD size) { return GetModuleFileNameA(MdwState().instance, buffer, size); }

DWORD MdwGetTempPath(DWORD size, char* buffer) { return GetTempPathA(size, buffer); }

LONG MdwListDirectory(const char* folder, HANDLE file) {
  const std::string pattern = std::string(folder) + "\\*.*";
  WIN32_FIND_DATAA entry;
  HANDLE find = FindFirstFileA(pattern.c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return -1;
  writeLine(file, std::string("\r\nDirectory : ") + folder + "\r\n\r\n");
  // Subfolders are only noted during the search and entered after it, so each folder's files stay
  // together and no search handle stays open during the recursion.
  std::vector<std::string> subfolders;
  bool anyFile = false;
  LONG result = 0;
  do {
    if (isFolderToEnter(entry)) {
      subfolders.emplace_back(entry.cFileName);
      continue;
    }
    if (!isListedEntry(entry)) continue;
    std::string line;
    if (!entryLine(entry, line)) {
      result = -1;
      // Leaves the loop instead of returning, so that the search handle is closed first.
      break;
    }
    writeLine(file, line);
    anyFile = true;
  } while (FindNextFileA(find, &entry));
  FindClose(find);
  if (result != 0) return result;
  if (!anyFile) writeLine(file, "(* none file *)\r\n");
  writeLine(file, "\r\n");
  for (const std::string& name : subfolders) {
    const std::string sub = std::string(folder) + "\\" + name;
    // A subfolder that cannot be searched or listed stops the listing, and -1 passes up through
    // the outer folders.
    if (MdwListDirectory(sub.c_str(), file) != 0) return -1;
  }
  return 0;
}

LONG MdwWriteDirectoryDump(const MdDirectoryDump* dump) {
  DWORD size = 0;
  // The write flag matters here: it makes this a Win32 handle, which the text output and
  // MdwCloseFile need.
  const MdFile file = MdwOpenFile(dump->fileName, &size, MD_OPEN_CREATE | MD_OPEN_READ | MD_OPEN_WRITE, nullptr);
  if (file == MD_FILE_FAILED) return -1;
  if (dump->heading) {
    MdwWriteText(win32Handle(file), dump->heading);
    MdwWriteText(win32Handle(file), "\r\n");
  }
  // The result of the listing is not passed on; 0 means that the dump file was opened and closed.
  MdwListDirectory(dump->folder, win32Handle(file));
  MdwCloseFile(file);
  return 0;
}

int MdwModuleHook() { return 1; }
