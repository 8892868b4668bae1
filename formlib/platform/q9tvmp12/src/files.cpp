// Files, paths and URLs of the print engine and the print log: the calls
// through the bound file and URL access library (each under lock 1), path
// building and splitting that knows URLs, temporary names and folders, the
// classes of Windows errors, and the two finders of resource files.
#include <cstring>
#include <string>

#include "exapi_internal.h"
#include "platform_state.h"

namespace mp12 {
namespace {

// Opens, reads, writes, copies and finds files and URLs, and builds and splits their names. Calls
// through the context's urlBinding run under lock 1, and a failure leaves the Windows error in the
// error word. MpGetLocalFile joins the folders into the context's search list, lets MpFindFile
// probe the candidates, and then returns the found name or makes a local copy through
// ExMpFilDownLoad. The context's URL options block is shared by these calls, so OptionsForCall
// clears and restores it around a call that must not see it.
constexpr DWORD kPrintCancelled = 63;

const char* const kSchemes[] = {"HTTPS://", "HTTP://", "FTP://", "GOPHER://", "FILE://"};

size_t schemeLength(LPCSTR name) {
  if (!name) return 0;
  for (const char* scheme : kSchemes) {
    const size_t n = std::strlen(scheme);
    if (strncasecmp(name, scheme, n) == 0) return n;
  }
  return 0;
}

bool isUrl(LPCSTR name) { return schemeLength(name) != 0; }

// A null name counts as local and gives the backslash.
char separatorOf(LPCSTR name) { return isUrl(name) ? '/' : '\\'; }

// Local paths come with "\" or "/"; a URL only separates with "/".
bool isSeparator(LPCSTR name, char c) { return isUrl(name) ? c == '/' : (c == '\\' || c == '/'); }

const BYTE* bytes(LPCSTR p) { return reinterpret_cast<const BYTE*>(p); }

// A byte of 0xFF starts a four-byte character and a lead byte a two-byte one. The length is cut at
// the terminator, so a lead byte just before the final zero counts as 1 and a walk cannot step
// past the end.
DWORD charLengthIn(const BYTE* p) {
  DWORD n = 1;
  if (*p == 0xFF) {
    n = 4;
  } else {
    Lock1 lock;
    if (MdwGetCharType(p) == MD_CHAR_LEAD) n = 2;
  }
  for (DWORD i = 1; i < n; ++i) {
    if (p[i] == 0) return i;
  }
  return n;
}

// The offset of the last one-byte character that `matches`, walking whole
// characters; -1 when there is none.
template <typename Match>
long lastCharWhere(LPCSTR text, Match matches) {
  // The walk must start at the front: in Shift-JIS the second byte of a character can be 0x5C, the
  // code of the backslash, and a search from the end would take it for a separator.
  long found = -1;
  for (const BYTE* p = bytes(text); *p;) {
    const DWORD n = charLengthIn(p);
    if (n == 1 && matches(static_cast<char>(*p))) found = static_cast<long>(p - bytes(text));
    p += n;
  }
  return found;
}

// Compares the offset of the last real separator with the last byte, so a trail byte that looks
// like a backslash does not count. An empty folder gives false.
bool endsWithSeparator(LPCSTR folder) {
  const size_t n = std::strlen(folder);
  if (n == 0) return false;
  const long last = lastCharWhere(folder, [&](char c) { return isSeparator(folder, c); });
  return last >= 0 && static_cast<size_t>(last) == n - 1;
}

// A null target means that the caller does not want this part. There is no size check, so the
// buffer must have room for the text and its zero.
void copyOut(LPSTR to, const std::string& text) {
  if (to) std::memcpy(to, text.c_str(), text.size() + 1);
}

DWORD lastError() { return GetLastError(); }

// The options block a call passes: the context's own, or with use options 0
// a cleared one in its place, restored afterwards but for the two fields
// the library writes.
class OptionsForCall {
 public:
  // Calls may nest: an inner object saves the block that the outer one has cleared, and puts back
  // that cleared state when it ends.
  OptionsForCall(EXMPTBL* c, int useOptions) : context_(c), hide_(useOptions == 0) {
    std::memset(&local_, 0, sizeof local_);
    if (context_->urlOptions && hide_) {
      saved_ = *context_->urlOptions;
      std::memset(context_->urlOptions, 0, sizeof *context_->urlOptions);
    }
  }
  ~OptionsForCall() {
    if (context_->urlOptions && hide_) {
      // These two are results of the call, so they are read before the saved block is copied back
      // over them.
      const BYTE nameKind = context_->urlOptions->NameKind;
      const DWORD status = context_->urlOptions->HttpStatus;
      *context_->urlOptions = saved_;
      context_->urlOptions->NameKind = nameKind;
      context_->urlOptions->HttpStatus = status;
    }
  }
  // A copy would run the destructor a second time and restore the block twice.
  OptionsForCall(const OptionsForCall&) = delete;
  OptionsForCall& operator=(const OptionsForCall&) = delete;
  // Without a block in the context the library gets the cleared local one, so it is not handed a
  // null pointer.
  UraUrlOptions* block() { return context_->urlOptions ? context_->urlOptions : &local_; }

 private:
  EXMPTBL* context_;
  bool hide_;
  UraUrlOptions saved_{};
  UraUrlOptions local_{};
};

// The found buffer must hold EXMP_PATH_SIZE bytes. A longer name counts as not found and leaves
// the buffer and the error word as they were.
bool probe(EXMPTBL* c, const std::string& name, LPSTR found, int useOptions, LPDWORD errorWord) {
  if (name.size() >= EXMP_PATH_SIZE) return false;
  LPSTR filePart = nullptr;
  return ExMpFilUrlSearchPath(c, nullptr, name.c_str(), nullptr, EXMP_PATH_SIZE, found, &filePart, useOptions,
                              errorWord) == 0;
}

// The separator follows the folder's kind, "/" after a URL. An empty folder would turn the name
// into one at the root, which is why probeList skips empty elements.
std::string joined(const std::string& folder, LPCSTR name) {
  std::string path = folder;
  if (!endsWithSeparator(folder.c_str())) path += separatorOf(folder.c_str());
  return path + name;
}

// Probes each element of a search-path list joined with the name.
bool probeList(EXMPTBL* c, LPCSTR list, LPCSTR name, LPSTR found, int useOptions, LPDWORD errorWord) {
  // One element can be no longer than the whole list, so this size fits each of them.
  std::string element(list ? std::strlen(list) + 1 : 1, '\0');
  for (LPCSTR rest = list && *list ? list : nullptr; rest;) {
    // The return value is the rest of the list, or null after the last element. "C:\a;;D:\b"
    // probes C:\a and D:\b, and the first hit ends the search.
    rest = ExMpFilGetDirName(rest, element.data());
    if (element[0] && probe(c, joined(element.c_str(), name), found, useOptions, errorWord)) return true;
  }
  return false;
}

// Part 0 is the folder, 1 the name without extension and 2 the extension without its dot. The
// buffers start out zeroed because an empty path leaves them untouched, and returning c_str()
// drops the unused tail.
std::string splitPart(LPCSTR path, int which) {
  std::string folder(std::strlen(path) + 1, '\0'), name = folder, extension = folder;
  ExMpFilSplitPath(path, folder.data(), name.data(), extension.data(), 1);
  const std::string& part = which == 0 ? folder : which == 1 ? name : extension;
  return part.c_str();
}

// Mode 0 leaves the extension on the name.
std::string fileNameOf(LPCSTR path) {
  std::string name(std::strlen(path) + 1, '\0');
  ExMpFilSplitPath(path, nullptr, name.data(), nullptr, 0);
  return name.c_str();
}

// "C:\t\ab1.tmp" with "ovl" becomes "C:\t\ab1.ovl"; an empty extension leaves the bare name. The 3
// extra bytes are for the separator, the dot and the final zero.
std::string withExtension(LPCSTR path, const std::string& extension) {
  const std::string folder = splitPart(path, 0), name = splitPart(path, 1);
  std::string result(folder.size() + name.size() + extension.size() + 3, '\0');
  ExMpFilCreatePath(folder.c_str(), name.c_str(), extension.c_str(), result.data());
  return result.c_str();
}

bool exists(EXMPTBL* c, const std::string& name) {
  char found[EXMP_PATH_SIZE];
  DWORD ignored = 0;
  return probe(c, name, found, 0, &ignored);
}

// The result is ignored, and a local error word keeps a failed delete from replacing the error the
// caller is about to report.
void removeFile(EXMPTBL* c, const std::string& name) {
  DWORD ignored = 0;
  ExMpFilUrlDeleteFile(c, name.c_str(), 0, &ignored);
}

// With flag 4 the copy is made with the URL options hidden.
int copyInto(EXMPTBL* c, LPCSTR found, const std::string& local, BYTE flags, LPDWORD errorWord) {
  OptionsForCall options(c, (flags & EXMP_FIND_NO_OPTIONS) ? 0 : 1);
  // CREATE_NEW refuses to replace a file that is already there; copyUnderPrefix relies on that
  // error to try another name.
  return ExMpFilDownLoad(c, found, FILE_SHARE_WRITE, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, local.c_str(), errorWord);
}

// The folder list joined with ";" into the context's search-path list; false
// when it does not fit there.
bool joinFolders(EXMPTBL* c, LPCSTR* folders) {
  std::string list;
  // The array ends at a null pointer or an empty string, but the first element may be empty: "",
  // "C:\a", "" gives ";C:\a".
  for (LPCSTR* f = folders; f && *f && (f != folders || **f); ++f) {
    if (!list.empty() || f != folders) list += ';';
    list += *f;
  }
  // The test leaves room for the final zero; a list that is too long leaves the context's old one
  // in place.
  if (list.size() >= sizeof c->searchPathList) return false;
  copyOut(c->searchPathList, list);
  return true;
}

bool wantsCopy(EXMPTBL* c, LPCSTR found, BYTE flags) {
  if (flags & EXMP_FIND_ALWAYS_COPY) return true;
  if (!(flags & EXMP_FIND_DOWNLOAD)) return false;
  if (isUrl(found)) return true;
  // A name that looks local still needs a copy when the URL options name a server base, unless
  // this call hides the options.
  return !(flags & EXMP_FIND_NO_OPTIONS) && c->urlOptions && c->urlOptions->ServerBaseName &&
         c->urlOptions->ServerBaseName[0];
}

int copyUnderPrefix(EXMPTBL* c, LPCSTR found, const std::string& folder, LPCSTR prefix, const std::string& extension,
                    BYTE flags, LPSTR localName, LPDWORD errorWord) {
  const bool keepExtension = (flags & EXMP_FIND_KEEP_EXTENSION) != 0;
  // Each round takes a new temporary name. The loop ends with a finished copy or with an error
  // other than an existing target.
  for (;;) {
    char temporary[EXMP_PATH_SIZE];
    if (ExMpFilGetTempFile(folder.c_str(), prefix, temporary, errorWord) != 0) return -1;
    std::string target = temporary;
    if (keepExtension) {
      target = withExtension(temporary, extension);
      // When the extension gives back the temporary name itself, the file is the placeholder just
      // created and not a clash.
      while (strcasecmp(target.c_str(), temporary) != 0 && exists(c, target)) {
        const std::string previous = temporary;
        if (ExMpFilGetTempFile(folder.c_str(), prefix, temporary, errorWord) != 0) {
          removeFile(c, previous);
          return -1;
        }
        // The old placeholder is deleted after the new name is taken, so the same name cannot be
        // handed out again.
        removeFile(c, previous);
        target = withExtension(temporary, extension);
      }
    }
    const bool sameName = strcasecmp(target.c_str(), temporary) == 0;
    // The placeholder has the target's own name here, and CREATE_NEW would fail on it.
    if (sameName) removeFile(c, temporary);
    const int copied = copyInto(c, found, target, flags, errorWord);
    // With a different extension the placeholder stays during the copy and so keeps its name
    // reserved.
    if (!sameName) removeFile(c, temporary);
    if (copied == 0) {
      copyOut(localName, target);
      return 1;
    }
    // Another file took the target name between the check and the copy, so a new name is tried.
    if (*errorWord != ERROR_FILE_EXISTS) return -1;
  }
}

bool inList(DWORD error, std::initializer_list<DWORD> list) {
  for (DWORD e : list) {
    if (e == error) return true;
  }
  return false;
}

// The three lists share no number, so their order does not matter. 0 means that the error is in
// none of them, and the two callers turn that into different results.
int errorClass(DWORD error) {
  if (inList(error, {39, 112})) return 1;
  if (inList(error, {8, 14, 84, 147, 1130})) return 2;
  if (inList(error, {2,   3,   5,   12,  15,  19,  21,  26,  29,  30,   32,   33,   53,   55,
                     64,  65,  66,  67,  80,  82,  85,  106, 108, 110,  111,  123,  161,  183,
                     206, 208, 267, 994, 1126, 1127, 1128, 1395, 1807, 1808, 1809}))
    return 3;
  return 0;
}

}  // namespace
}  // namespace mp12

using mp12::OptionsForCall;

// ---- through the file and URL access library ----------------------------------

ZUN_EXPORT UraHandle ExMpFilUrlCreateFile(EXMPTBL* context, LPCSTR name, int mode, DWORD shareMode,
                                          DWORD creationDisposition, DWORD flagsAndAttributes, int useOptions,
                                          LPDWORD errorWord) {
  // Must live until the library returns, since the call below works on the block it provides.
  OptionsForCall options(context, useOptions);
  mp12::Lock1 lock;
  *errorWord = 0;
  // Mode 0 opens for reading and every other mode for writing alone.
  const UraHandle file = context->urlBinding->createFile(name, mode == 0 ? GENERIC_READ : GENERIC_WRITE, shareMode,
                                                         nullptr, creationDisposition, flagsAndAttributes, nullptr,
                                                         options.block());
  // Two different values mean failure and both go back unchanged, so callers must test for each.
  if (file == URA_HANDLE_REFUSED || file == URA_HANDLE_FAILED) *errorWord = mp12::lastError();
  return file;
}

ZUN_EXPORT int ExMpFilUrlReadFile(EXMPTBL* context, void* buffer, DWORD count, LPDWORD bytesRead, UraHandle file,
                                  LPOVERLAPPED overlapped, LPDWORD errorWord) {
  mp12::Lock1 lock;
  *errorWord = 0;
  // A short read also returns 0 here, so a caller that needs all bytes must compare bytesRead with
  // its count.
  if (context->urlBinding->readFile(file, buffer, count, bytesRead, overlapped) == 1) return 0;
  *errorWord = mp12::lastError();
  return -1;
}

ZUN_EXPORT int ExMpFilUrlWriteFile(EXMPTBL* context, const void* buffer, DWORD count, LPDWORD bytesWritten,
                                   UraHandle file, LPOVERLAPPED overlapped, LPDWORD errorWord) {
  mp12::Lock1 lock;
  *errorWord = 0;
  if (context->urlBinding->writeFile(file, buffer, count, bytesWritten, overlapped) == 1) return 0;
  *errorWord = mp12::lastError();
  return -1;
}

ZUN_EXPORT int ExMpFilUrlCloseHandle(EXMPTBL* context, UraHandle file, LPDWORD errorWord) {
  mp12::Lock1 lock;
  *errorWord = 0;
  if (context->urlBinding->closeHandle(file)) return 0;
  *errorWord = mp12::lastError();
  return -1;
}

ZUN_EXPORT int ExMpFilUrlDeleteFile(EXMPTBL* context, LPCSTR name, DWORD /*unused*/, LPDWORD errorWord) {
  mp12::Lock1 lock;
  *errorWord = 0;
  if (context->urlBinding->deleteFile(name)) return 0;
  *errorWord = mp12::lastError();
  return -1;
}

ZUN_EXPORT int ExMpFilUrlGetFileSize(EXMPTBL* context, UraHandle file, LPDWORD size, LPDWORD sizeHigh,
                                     LPDWORD errorWord) {
  mp12::Lock1 lock;
  *errorWord = 0;
  *size = context->urlBinding->getFileSize(file, sizeHigh);
  // 0xFFFFFFFF is the library's failure value; the upper half of the size goes straight into
  // sizeHigh.
  if (*size != 0xFFFFFFFFu) return 0;
  *errorWord = mp12::lastError();
  return -1;
}

ZUN_EXPORT int ExMpFilUrlSetFilePointer(EXMPTBL* context, LONG distance, PLONG distanceHigh, UraHandle file,
                                        DWORD moveMethod, LPDWORD newPosition, LPDWORD errorWord) {
  mp12::Lock1 lock;
  *errorWord = 0;
  const DWORD position = context->urlBinding->setFilePointer(file, distance, distanceHigh, moveMethod);
  if (position == 0xFFFFFFFFu) {
    *errorWord = mp12::lastError();
    return -1;
  }
  // The new position is optional, and it is left alone when the move fails.
  if (newPosition) *newPosition = position;
  return 0;
}

ZUN_EXPORT int ExMpFilUrlSearchPath(EXMPTBL* context, LPCSTR searchPath, LPCSTR name, LPCSTR extension,
                                    DWORD bufferLength, LPSTR buffer, LPSTR* filePart, int useOptions,
                                    LPDWORD errorWord) {
  // Emptied first, so the buffer holds no old name if the search fails before writing to it.
  if (bufferLength > 0) buffer[0] = 0;
  OptionsForCall options(context, useOptions);
  mp12::Lock1 lock;
  *errorWord = 0;
  if (context->urlBinding->searchPath(searchPath, name, extension, bufferLength, buffer, filePart, options.block()) !=
      0)
    return 0;
  *errorWord = mp12::lastError();
  return -1;
}

namespace mp12 {
namespace {

// A local source read whole into one sub-area and written into the local
// file; every byte must be read and written, or the copy fails.
int copyLocalFile(EXMPTBL* c, LPCSTR source, DWORD shareMode, DWORD disposition, DWORD attributes, LPCSTR localName,
                  LPDWORD errorWord) {
  // Opened with the options in use, though copyInto may have cleared them for the whole copy. The
  // target below is opened with them hidden.
  const UraHandle in = ExMpFilUrlCreateFile(c, source, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                                            FILE_ATTRIBUTE_NORMAL, 1, errorWord);
  if (in == URA_HANDLE_FAILED || in == URA_HANDLE_REFUSED) return -1;
  DWORD ignored = 0, size = 0, high = 0;
  if (ExMpFilUrlGetFileSize(c, in, &size, &high, errorWord) != 0) {
    ExMpFilUrlCloseHandle(c, in, &ignored);
    return -1;
  }
  // An empty file still asks for one byte, so that no area of size 0 is requested.
  ExMpSubArea list[] = {{nullptr, size ? size : 1}, {nullptr, EXMP_SUBAREA_END}};
  HGLOBAL memory = ExMpMemSpget(list, errorWord);
  if (!memory) {
    ExMpFilUrlCloseHandle(c, in, &ignored);
    return -1;
  }
  DWORD done = 0;
  const bool read = size == 0 || ExMpFilUrlReadFile(c, list[0].address, size, &done, in, nullptr, errorWord) == 0;
  // A close error is reported only after a good read; otherwise the read error stays in the error
  // word.
  const bool closed = ExMpFilUrlCloseHandle(c, in, read ? errorWord : &ignored) == 0;
  if (!read || !closed || done < size) {
    // The read ended early without an error of its own, so one is set here for the caller.
    if (read && closed) *errorWord = ERROR_HANDLE_EOF;
    ExMpMemSpdel(memory);
    return -1;
  }
  const UraHandle out = ExMpFilUrlCreateFile(c, localName, 1, shareMode, disposition, attributes, 0, errorWord);
  // Nothing is deleted on this path, because a refused target may be a file that was there before.
  if (out == URA_HANDLE_FAILED || out == URA_HANDLE_REFUSED) {
    ExMpMemSpdel(memory);
    return -1;
  }
  DWORD written = 0;
  const bool wrote = size == 0 || ExMpFilUrlWriteFile(c, list[0].address, size, &written, out, nullptr, errorWord) == 0;
  // A short write that reports success is treated as a full disk.
  if (wrote && written < size) *errorWord = ERROR_DISK_FULL;
  const bool whole = wrote && written == size;
  const bool outClosed = ExMpFilUrlCloseHandle(c, out, whole ? errorWord : &ignored) == 0;
  ExMpMemSpdel(memory);
  if (whole && outClosed) return 0;
  // A cut copy is not left behind as if it were the file.
  DWORD kept = *errorWord;
  removeFile(c, localName);
  *errorWord = kept;
  return -1;
}

}  // namespace
}  // namespace mp12

ZUN_EXPORT int ExMpFilDownLoad(EXMPTBL* context, LPCSTR source, DWORD shareMode, DWORD creationDisposition,
                               DWORD flagsAndAttributes, LPCSTR localName, LPDWORD errorWord) {
  // A local source with a target name is copied here; URLs, and calls without a target name, go to
  // the library.
  if (localName && *localName && !mp12::isUrl(source))
    return mp12::copyLocalFile(context, source, shareMode, creationDisposition, flagsAndAttributes, localName,
                               errorWord);
  UraUrlOptions cleared{};
  UraUrlOptions* options = context->urlOptions ? context->urlOptions : &cleared;
  mp12::Lock1 lock;
  *errorWord = 0;
  const UraHandle file = context->urlBinding->createFileAsFile(source, GENERIC_READ | GENERIC_WRITE, shareMode, nullptr,
                                                               creationDisposition, flagsAndAttributes, nullptr,
                                                               options, localName);
  // Closing is part of the success test, and a handle of 0 or below counts as failure.
  if (file > 0 && context->urlBinding->closeHandle(file)) return 0;
  *errorWord = mp12::lastError();
  return -1;
}

// ---- paths and folders ---------------------------------------------------------

ZUN_EXPORT DWORD ExMpFilUrlCheck(LPCSTR name) {
  const size_t scheme = mp12::schemeLength(name);
  if (scheme == 0) return 0;
  const size_t head = std::strcspn(name + scheme, "/;");
  return static_cast<DWORD>(scheme + head);
}

ZUN_EXPORT char ExMpFilGetDirCode(LPCSTR name, LPDWORD headLength) {
  const DWORD head = name ? ExMpFilUrlCheck(name) : 0;
  if (headLength) *headLength = head;
  return mp12::separatorOf(name);
}

// joinFolders, ExMpFilUrlCheck and ExMpFilGetDirName use the same character directly, so a change
// must reach them too.
ZUN_EXPORT char ExMpFilGetPathCode(void) { return ';'; }

// "C:\a", "b" and "txt" give "C:\a\b.txt", and ".txt" gives the same. Without a name the extension
// is dropped. The result needs room for the three parts and 3 more bytes.
ZUN_EXPORT void ExMpFilCreatePath(LPCSTR folder, LPCSTR name, LPCSTR extension, LPSTR result) {
  std::string path;
  if (folder && *folder) {
    path = folder;
    if (!mp12::endsWithSeparator(folder)) path += mp12::separatorOf(folder);
  }
  if (name && *name) {
    path += name;
    if (extension && *extension) {
      if (*extension != '.') path += '.';
      path += extension;
    }
  }
  mp12::copyOut(result, path);
}

ZUN_EXPORT void ExMpFilSplitPath(LPCSTR path, LPSTR folder, LPSTR name, LPSTR extension, int mode) {
  // An empty path leaves the output buffers as they are, so the caller must set them beforehand.
  if (!path || !*path) return;
  // Working on a copy allows an output buffer to be the path's own.
  const std::string copy = path;
  if (name) name[0] = 0;
  if (extension) extension[0] = 0;
  const long last = mp12::lastCharWhere(copy.c_str(), [&](char c) { return mp12::isSeparator(copy.c_str(), c); });
  // A path that ends in a separator is all folder, and here the folder keeps that separator.
  if (last >= 0 && static_cast<size_t>(last) == copy.size() - 1) {
    mp12::copyOut(folder, copy);
    return;
  }
  const std::string rest = last >= 0 ? copy.substr(static_cast<size_t>(last) + 1) : copy;
  mp12::copyOut(folder, last >= 0 ? copy.substr(0, static_cast<size_t>(last)) : std::string());
  if (rest.empty()) return;
  // Mode 1 splits at the last dot: "C:\d\a.b.txt" gives "C:\d", "a.b" and "txt". In other modes,
  // or without a dot, the name stays whole.
  const long dot = mode == 1 ? mp12::lastCharWhere(rest.c_str(), [](char c) { return c == '.'; }) : -1;
  if (dot < 0) {
    mp12::copyOut(name, rest);
    return;
  }
  mp12::copyOut(name, rest.substr(0, static_cast<size_t>(dot)));
  mp12::copyOut(extension, rest.substr(static_cast<size_t>(dot) + 1));
}

ZUN_EXPORT LPCSTR ExMpFilGetDirName(LPCSTR list, LPSTR first) {
  if (!list || !*list) {
    if (first) first[0] = 0;
    return nullptr;
  }
  const DWORD head = ExMpFilUrlCheck(list);
  const char* semicolon = std::strchr(list + head, ';');
  if (!semicolon) {
    mp12::copyOut(first, list);
    return nullptr;
  }
  mp12::copyOut(first, std::string(list, semicolon));
  return semicolon + 1;
}

// A path that starts with "/" is a full Linux path.
ZUN_EXPORT int ExMpFilFullpathCheck(LPCSTR path) {
  // 0 means a full path and -1 a relative one. A colon anywhere is enough for 0, and the path must
  // not be null.
  if (mp12::isUrl(path) || path[0] == '\\' || path[0] == '/' || std::strchr(path, ':')) return 0;
  return -1;
}

ZUN_EXPORT int ExMpFilGetTempPath(LPSTR buffer, LPDWORD errorWord) {
  // The variable goes before the system's folder. The buffer must hold EXMP_ENV_VALUE_SIZE bytes,
  // the limit that ExMpEnvGetEnv works with.
  if (ExMpEnvGetEnv("DOLMTMP", buffer) == 0 && buffer[0]) return 0;
  if (ExApi_GetTempPath(EXMP_PATH_SIZE - 1, buffer, errorWord) != 0) return 0;
  return -1;
}

ZUN_EXPORT int ExMpFilGetTempFile(LPCSTR folder, LPCSTR prefix, LPSTR result, LPDWORD errorWord) {
  if (!folder || !prefix || !result) return -1;
  // With 0 as its number Windows picks a free name and creates an empty file there, which the
  // caller then has to delete or use.
  return ExApi_GetTempFileName(folder, prefix, 0, result, errorWord) != 0 ? 0 : -1;
}

ZUN_EXPORT int ExMpFilCreateDirectory(LPCSTR path, LPDWORD errorWord) {
  mp12::Lock1 lock;
  *errorWord = 0;
  if (CreateDirectoryA(path, nullptr)) return 0;
  *errorWord = GetLastError();
  return -1;
}

// The name list of the delete operation is ended here with its two zero
// bytes, whatever the caller's buffer holds after the path.
ZUN_EXPORT int ExMpFilDeleteDirectory(LPCSTR path, LPDWORD errorWord) {
  std::string names = path;
  names.append(2, '\0');
  SHFILEOPSTRUCTA operation{};
  operation.wFunc = FO_DELETE;
  operation.pFrom = names.c_str();
  operation.fFlags = FOF_NOCONFIRMATION | FOF_SILENT;
  mp12::Lock1 lock;
  *errorWord = 0;
  // This function returns its error code directly, so the error word takes the result and not the
  // last error.
  const int result = SHFileOperationA(&operation);
  if (result == 0) return 0;
  *errorWord = static_cast<DWORD>(result);
  return -1;
}

ZUN_EXPORT int ExMpFilCheckDir(LPCSTR path, LPDWORD errorWord) {
  const DWORD attributes = ExApi_GetFileAttributes(path, errorWord);
  // An existing plain file also gives -1.
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) ? 0 : -1;
}

ZUN_EXPORT HANDLE ExMpFilFindFirstFile(LPCSTR pattern, LPSTR name, LPDWORD errorWord) {
  WIN32_FIND_DATAA data{};
  mp12::Lock1 lock;
  // Cleared so that a successful search leaves 0 in the error word.
  SetLastError(0);
  HANDLE find = FindFirstFileA(pattern, &data);
  *errorWord = GetLastError();
  if (find == INVALID_HANDLE_VALUE) {
    name[0] = 0;
    // Failure is null here and not INVALID_HANDLE_VALUE, so callers test for null.
    return nullptr;
  }
  std::strcpy(name, data.cFileName);
  return find;
}

ZUN_EXPORT BOOL ExMpFilFindNextFile(HANDLE find, LPSTR name, LPDWORD errorWord) {
  WIN32_FIND_DATAA data{};
  mp12::Lock1 lock;
  SetLastError(0);
  const BOOL found = FindNextFileA(find, &data);
  *errorWord = GetLastError();
  if (!found) {
    name[0] = 0;
    return FALSE;
  }
  std::strcpy(name, data.cFileName);
  return found;
}

ZUN_EXPORT BOOL ExMpFilFindClose(HANDLE find, LPDWORD errorWord) {
  mp12::Lock1 lock;
  *errorWord = 0;
  const BOOL closed = FindClose(find);
  if (!closed) *errorWord = GetLastError();
  return closed;
}

ZUN_EXPORT int ExMpFilErrorChk(DWORD error) {
  const int c = mp12::errorClass(error);
  // Errors without a class become 4, even error 0, so this is meant for use after a failure.
  return c ? c : 4;
}

ZUN_EXPORT int ExMpComErrorChk(DWORD error) {
  const int c = mp12::errorClass(error);
  if (c) return c;
  // Here an unlisted error gives 0, and 4 stands for a cancelled print, unlike the 4 of
  // ExMpFilErrorChk.
  return error == mp12::kPrintCancelled ? 4 : 0;
}

ZUN_EXPORT int ExMpFilSetContDownload(DWORD /*first*/, DWORD /*second*/) { return 0; }

// ---- resource files ------------------------------------------------------------

ZUN_EXPORT int MpFindFile(EXMPTBL* context, LPCSTR searchPaths, LPCSTR name, LPSTR found, BYTE flags,
                          LPDWORD errorWord) {
  const int useOptions = (flags & EXMP_FIND_NO_OPTIONS) ? 0 : 1;
  *errorWord = 0;
  found[0] = 0;
  const std::string folder = mp12::splitPart(name, 0);
  if (!folder.empty()) {
    if (mp12::probe(context, name, found, useOptions, errorWord)) return 1;
    // A full path that was not found ends the search. A relative one such as "sub\a" goes on and
    // is joined to each folder of the lists.
    if (ExMpFilFullpathCheck(folder.c_str()) == 0) return 0;
  }
  // The folders of DOLMDIR come before the caller's own; an unset or empty variable is passed
  // over.
  if (flags & EXMP_FIND_DOLMDIR) {
    char list[EXMP_ENV_VALUE_SIZE];
    if (ExMpEnvGetEnv("DOLMDIR", list) == 0 && list[0] &&
        mp12::probeList(context, list, name, found, useOptions, errorWord))
      return 1;
  }
  if (mp12::probeList(context, searchPaths, name, found, useOptions, errorWord)) return 1;
  if (flags & EXMP_FIND_NO_BARE_NAME) return 0;
  return mp12::probe(context, name, found, useOptions, errorWord) ? 1 : 0;
}

// Returns -1 on failure, 0 when the found file is used in place, and 1 when localName is a new
// copy.
ZUN_EXPORT int MpGetLocalFile(EXMPTBL* context, LPCSTR* folders, LPCSTR name, LPCSTR defaultExtension, LPSTR found,
                              LPCSTR tempFolder, LPCSTR tempPrefix, LPSTR localName, BYTE flags, LPDWORD errorWord) {
  *errorWord = 0;
  const std::string extension = mp12::splitPart(name, 2);
  std::string searchName = name;
  // The default extension is added only to a name that has none; a path without a name part stays
  // as it is.
  if (!mp12::splitPart(name, 1).empty() && extension.empty() && defaultExtension && *defaultExtension)
    searchName += std::string(".") + defaultExtension;
  if (!mp12::joinFolders(context, folders)) {
    *errorWord = ERROR_FILENAME_EXCED_RANGE;
    return -1;
  }
  if (!MpFindFile(context, context->searchPathList, searchName.c_str(), found,
                  static_cast<BYTE>(flags & ~EXMP_FIND_KEEP_EXTENSION), errorWord))
    return -1;
  if (!mp12::wantsCopy(context, found, flags)) {
    std::strcpy(localName, found);
    return 0;
  }
  const std::string filePart = mp12::fileNameOf(found);
  char folder[EXMP_PATH_SIZE];
  if (tempFolder && *tempFolder) {
    mp12::copyOut(folder, std::string(tempFolder).substr(0, EXMP_PATH_SIZE - 1));
  } else if (ExApi_GetTempPath(EXMP_PATH_SIZE - 1, folder, errorWord) == 0) {
    return -1;
  }
  // A prefix asks for a unique temporary name; without one the copy keeps the found file's name,
  // and an older copy is replaced.
  if (tempPrefix && *tempPrefix)
    return mp12::copyUnderPrefix(context, found, folder, tempPrefix, extension, flags, localName, errorWord);
  std::string local(std::strlen(folder) + filePart.size() + 2, '\0');
  ExMpFilCreatePath(folder, filePart.c_str(), nullptr, local.data());
  // Drops the unused zero bytes, so later steps work on the path alone.
  local = local.c_str();
  if (flags & EXMP_FIND_KEEP_EXTENSION) local = mp12::withExtension(local.c_str(), extension);
  // The found file itself is never deleted to make room for its copy.
  if (strcasecmp(local.c_str(), found) == 0) {
    std::strcpy(localName, found);
    return 0;
  }
  // An earlier copy has to go first, since copyInto does not overwrite.
  if (mp12::exists(context, local)) mp12::removeFile(context, local);
  if (mp12::copyInto(context, found, local, flags, errorWord) != 0) return -1;
  mp12::copyOut(localName, local);
  return 1;
}
