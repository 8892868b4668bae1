// Path checks before a read or a write, the exported path utilities, the
// reader's memory blocks and the status writer.
#include <cstring>

#include "reader.h"
#include "w32base/w32base.h"

namespace {

// Checks paths before a read or write, splits them, and allocates and frees the reader's memory
// blocks. fcrchkpath and fcwchkpath turn file attributes or the system error into negative codes,
// most of which pass through frseterr, which records them in the diag and looks up a message
// number. fckpathchk and fckgetdirfile share fullPath, filePartOf and isShortName. fralloc returns
// a locked block that frfree unlocks and releases.
bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A file part of 1 to 12 characters: a name of 1 to 8 letters and digits
// starting with a letter, then optionally a point and 1 to 3 characters.
bool isShortName(const char* part) {
  const size_t n = std::strlen(part);
  if (n < 1 || n > 12) return false;
  const char* dot = std::strchr(part, '.');
  const size_t base = dot ? size_t(dot - part) : n;
  if (base < 1 || base > 8 || !isLetter(part[0])) return false;
  for (size_t i = 1; i < base; ++i)
    if (!isLetter(part[i]) && !isDigit(part[i])) return false;
  if (dot) {
    // "REPORT.DAT" gives 10 - 6 = 4 and passes; "REPORT." gives 1 and is refused.
    const size_t ext = n - base;  // the point and what follows
    if (ext < 2 || ext > 4) return false;
  }
  return true;
}

// The full path of name (the current folder for an empty name) into out.
int fullPath(const char* name, char* out) {
  if (std::strlen(name) >= 256) return -111;
  char* filePart = nullptr;
  const DWORD n = *name ? GetFullPathNameA(name, 256, out, &filePart) : GetCurrentDirectoryA(256, out);
  if (n == 0) return -113;
  // With too small a buffer the call returns the size it needs, so a result of 256 or more means
  // out holds no usable path.
  if (n >= 256) return -111;
  return 0;
}

// The file part of a full path: what follows the last separator.
char* filePartOf(char* path) {
  char* last = nullptr;
  for (char* p = path; *p; ++p)
    if (*p == '\\' || *p == '/' || *p == ':') last = p;
  // A path that ends in a separator gives an empty string, which the callers test for.
  return last ? last + 1 : path;
}

int messageNumber(int code) {
  struct Range { int from, to, number; };
  static const Range table[] = {
      {-104, -101, 1}, {-109, -106, 1}, {-111, -111, 2}, {-113, -113, 3}, {-114, -114, 4}, {-112, -112, 10},
      {-115, -115, 1001}, {-116, -116, 5599}, {-201, -201, 14}, {-202, -202, 13}, {-224, -224, 13},
      {-204, -203, 16}, {-207, -206, 16}, {-209, -208, 12}, {-212, -211, 12}, {-225, -225, 12},
      {-214, -213, 221}, {-223, -223, 221}, {-226, -226, 221}, {-216, -216, 18}, {-217, -217, 20},
      {-219, -218, 11}, {-251, -251, 4503}, {-252, -252, 24}, {-253, -253, 23}, {-254, -254, 12},
      {-301, -301, 43}, {-302, -302, 61}, {-303, -303, 45}, {-307, -305, 45}, {-308, -308, 42},
      {-312, -311, 42}, {-310, -310, 44}, {-314, -313, 221}, {-315, -315, 47}, {-316, -316, 49},
      {-317, -317, 40}, {-319, -318, 41}, {-323, -323, 221}, {-326, -326, 221}, {-324, -324, 61},
      {-325, -325, 42}, {-353, -353, 4600}, {-399, -399, 1000}, {-401, -401, 211}, {-904, -904, 9},
      {-905, -905, 1002}};
  // Both ends are inclusive: -208 lies in -209 to -208 and gives 12. A code in no range, such as
  // -222, gives 0 and brings up no message.
  for (const Range& r : table)
    if (code >= r.from && code <= r.to) return r.number;
  return 0;
}

// The message hook of this system shows nothing and gives no class.
int messageHook(int /*hookWord*/, int /*number*/) { return 0; }

}  // namespace

namespace fdr {

// Returns the code unchanged, so callers can record and return in one step. A null diag is
// accepted and nothing is recorded.
INT frseterr(INT code, FormDefDiag* diag) {
  if (!diag) return code;
  if (diag->quiet == 0) {
    const int number = messageNumber(code);
    // A code without a number leaves msgClass as it was.
    if (number) diag->msgClass = BYTE(messageHook(diag->hookWord, number));
  }
  diag->lastCode = code;
  return code;
}

INT fcrchkpath(FormDefRequest* request, FormDefDiag* diag) {
  const DWORD a = GetFileAttributesA(request->name);
  int code = 0;
  if (a == INVALID_FILE_ATTRIBUTES) {
    switch (GetLastError()) {
      case 2: case 5: code = -209; break;
      case 3: case 53: case 123: case 206: code = -212; break;
      case 21: code = -216; break;
      case 65: code = -201; break;
      // Error 80 counts as a file that is there, so the check passes.
      case 80: code = 0; break;
      case 1006: case 1392: code = -207; break;
      // Returned directly, so diag->lastCode keeps its earlier value.
      default: return -222;
    }
  } else if (a & FILE_ATTRIBUTE_DIRECTORY) {
    code = -208;
  } else if (a & (FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN)) {
    code = -225;
  }
  return code ? frseterr(code, diag) : 0;
}

// Returns 0 when the name may be written: the file does not exist, or request->search already
// allows an existing one. Unlike fcrchkpath it reads diag itself once a file is found, so diag
// must not be null.
INT fcwchkpath(FormDefRequest* request, FormDefContext* context, FormDefDiag* diag) {
  const DWORD a = GetFileAttributesA(request->name);
  if (a == INVALID_FILE_ATTRIBUTES) {
    switch (GetLastError()) {
      case 2: return 0;
      // The recorded code and the returned one differ here: lastCode gets -212, the caller -312.
      case 3: case 53: case 123: frseterr(-212, diag); return -312;
      case 206: return frseterr(-312, diag);
      case 65: return frseterr(-301, diag);
      case 1006: case 1392: return frseterr(-307, diag);
      case 80: break;
      default: return -322;
    }
  } else if (a & FILE_ATTRIBUTE_DIRECTORY) {
    return frseterr(-208, diag);
  } else if (a & (FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_HIDDEN)) {
    return frseterr(-225, diag);
  } else if (a & FILE_ATTRIBUTE_READONLY) {
    return frseterr(-318, diag);
  }
  if (request->search) return 0;
  // With quiet 1 an existing file is refused without a question, and writeState tells the context
  // so.
  if (diag->quiet == 1) {
    frseterr(-310, diag);
    context->writeState = 1;
    return -310;
  }
  frseterr(-399, diag);
  // Class 32 accepts the existing file and sets search, so a later check of this request passes
  // directly. Any other class returns -310, while lastCode stays -399.
  if (diag->msgClass == 32) {
    request->search = 1;
    return 0;
  }
  return -310;
}

}  // namespace fdr

// fullPathOut must hold 256 bytes, the size fullPath passes on. After -114 it still contains the
// full path.
ZUN_EXPORT INT fckpathchk(const char* name, char* fullPathOut, BYTE needFile) {
  if (!name || !fullPathOut) return -113;
  const int code = fullPath(name, fullPathOut);
  if (code) return code;
  if (needFile == 1) {
    const char* part = filePartOf(fullPathOut);
    if (!*part || !isShortName(part)) return -114;
  }
  return 0;
}

ZUN_EXPORT INT fckgetdirfile(const char* name, char* folder, char* file, INT split) {
  if (!name || !folder) return -113;
  // An empty name gives an empty folder here, not the current folder as in fckpathchk.
  if (!*name) {
    folder[0] = 0;
    if (split == 1 && file) file[0] = 0;
    return 0;
  }
  const int code = fullPath(name, folder);
  // Without a split, folder keeps the full path including its file part.
  if (code || split == 0) return code;
  char* part = filePartOf(folder);
  if (!*part || !isShortName(part)) return -114;
  // Copied before the cut below, since part points into folder. "C:\DATA\A.TXT" leaves "C:\DATA\"
  // with its separator and "A.TXT".
  if (file) std::strcpy(file, part);
  *part = 0;
  return 0;
}

ZUN_EXPORT void* fralloc(DWORD bytes, HGLOBAL* handle) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
  // One more attempt, made if compacting reports a large enough free block.
  if (!h && GlobalCompact(bytes) >= bytes) h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, bytes);
  if (!h) return nullptr;
  void* p = GlobalSize(h) >= bytes ? GlobalLock(h) : nullptr;
  if (!p) {
    GlobalFree(h);
    return nullptr;
  }
  if (handle) *handle = h;
  return p;
}

ZUN_EXPORT INT frfree(void* pointer, HGLOBAL handle) {
  // The handle found from the pointer comes first; the one passed in serves when there is none.
  HGLOBAL h = pointer ? GlobalHandle(pointer) : nullptr;
  if (!h) h = handle;
  if (!h) return -1;
  // GlobalUnlock returns 0 both on failure and when the last lock goes, so the error is cleared
  // first to tell them apart. Error 158 means the block was not locked, and it is then not freed.
  SetLastError(0);
  if (!GlobalUnlock(h) && GetLastError() == 158) return -1;
  // GlobalFree returns null on success and the handle on failure.
  return GlobalFree(h) ? -1 : 0;
}
