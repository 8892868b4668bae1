// The C runtime's descriptors on the layer's file handles. A descriptor
// holds its handle, its mode and, in text mode, what reading has seen: a
// byte read ahead past a CR, and whether a Ctrl-Z ended the file.
#include "w32crt/crt.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "w32base/w32base.h"

namespace {

// Implements Windows-style file descriptors and streams over Win32 file handles, adding CR LF
// translation and Ctrl-Z in text mode. An open turns its flags into CreateFileA arguments and
// files the handle in a process-wide table whose index is the descriptor number. Reads, writes and
// seeks look the descriptor up under the table's lock, then work under the descriptor's own lock,
// so the handle's position and the text state change together. Streams are fopencookie wrappers
// whose callbacks lead back to the same descriptors. Failures go through failWith, which records
// the error for the calling thread.
constexpr char kCtrlZ = 0x1A;
// The limit counts slots, so the three standard descriptors are included.
constexpr int kMaxDescriptors = 2048;

// Kept per thread, like errno. A successful call does not reset it, so it has meaning only right
// after a failure.
thread_local int crtErrno = 0;

// Returns -1 so that a caller can record the error and return in one statement.
int failWith(int e) {
  crtErrno = e;
  errno = e;
  return -1;
}

struct Descriptor {
  HANDLE handle = INVALID_HANDLE_VALUE;
  bool text = true;
  bool append = false;
  // Once set, text reads return 0 until a seek clears it.
  bool endedByCtrlZ = false;
  std::optional<char> readAhead;  // the byte after a CR that was no LF
  std::mutex mutex;
};

struct Table {
  std::mutex mutex;
  // A null entry is a free number. Shared ownership keeps a descriptor, and the mutex inside it,
  // alive for a call still using it when _close empties the slot.
  std::vector<std::shared_ptr<Descriptor>> slots;
};

Table& table() {
  static Table* t = new Table;  // lives until exit; streams close late
  return *t;
}

// 0, 1 and 2 are the standard handles, in text mode as the runtime has them.
void addStandardDescriptors(Table& t) {
  // The caller must hold the table's lock. Slots are emptied but never removed, so this fills the
  // table once, and a closed standard descriptor is not brought back.
  if (!t.slots.empty()) return;
  for (DWORD which : {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
    auto d = std::make_shared<Descriptor>();
    d->handle = GetStdHandle(which);
    t.slots.push_back(d);
  }
}

// With 3, 4 and 5 open, closing 4 makes the next open return 4. The search starts at 3, so the
// standard numbers are not handed out again. On failure the handle still belongs to the caller.
int insert(std::shared_ptr<Descriptor> d) {
  Table& t = table();
  std::lock_guard guard(t.mutex);
  addStandardDescriptors(t);
  for (size_t i = 3; i < t.slots.size(); ++i) {  // the lowest free number, as the runtime gives
    if (!t.slots[i]) {
      t.slots[i] = std::move(d);
      return static_cast<int>(i);
    }
  }
  if (t.slots.size() >= kMaxDescriptors) return failWith(ZUN_CRT_EMFILE);
  t.slots.push_back(std::move(d));
  return static_cast<int>(t.slots.size() - 1);
}

// Holds the table's lock only for the lookup; callers lock the descriptor afterwards, so slow
// input or output on one file does not block the table. A null result has already recorded EBADF.
std::shared_ptr<Descriptor> find(int fd) {
  Table& t = table();
  std::lock_guard guard(t.mutex);
  addStandardDescriptors(t);
  if (fd < 0 || static_cast<size_t>(fd) >= t.slots.size() || !t.slots[static_cast<size_t>(fd)]) {
    failWith(ZUN_CRT_EBADF);
    return nullptr;
  }
  return t.slots[static_cast<size_t>(fd)];
}

int errnoOfError(DWORD e) {
  switch (e) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
      return ZUN_CRT_ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
    case ERROR_WRITE_PROTECT:
      return ZUN_CRT_EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS:
      return ZUN_CRT_EEXIST;
    case ERROR_TOO_MANY_OPEN_FILES:
      return ZUN_CRT_EMFILE;
    case ERROR_INVALID_HANDLE:
      return ZUN_CRT_EBADF;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
      return ZUN_CRT_ENOSPC;
    default:
      return ZUN_CRT_EINVAL;
  }
}

// Call this directly after the failed call, before another one can change the last error.
int failWithLastError() { return failWith(errnoOfError(GetLastError())); }

// The flags name what others are denied, the result what they are allowed: _SH_DENYWR becomes
// FILE_SHARE_READ. As 0 is a real answer (share nothing), an unknown flag needs the all-ones
// value.
DWORD shareOf(int shflag) {
  switch (shflag) {
    case _SH_DENYRW:
      return 0;
    case _SH_DENYWR:
      return FILE_SHARE_READ;
    case _SH_DENYRD:
      return FILE_SHARE_WRITE;
    case _SH_DENYNO:
      return FILE_SHARE_READ | FILE_SHARE_WRITE;
    default:
      return 0xFFFFFFFFu;
  }
}

DWORD dispositionOf(int oflag) {
  if (oflag & _O_CREAT) {
    // _O_EXCL counts only together with _O_CREAT, and it then outranks _O_TRUNC, since a file that
    // must be new has nothing to cut.
    if (oflag & _O_EXCL) return CREATE_NEW;
    return oflag & _O_TRUNC ? CREATE_ALWAYS : OPEN_ALWAYS;
  }
  return oflag & _O_TRUNC ? TRUNCATE_EXISTING : OPEN_EXISTING;
}

// Reads up to size raw bytes; the count read, or -1.
int readRaw(Descriptor& d, char* buffer, DWORD size) {
  DWORD got = 0;
  if (!ReadFile(d.handle, buffer, size, &got, nullptr)) {
    // A pipe whose writer is gone is at its end, as the runtime sees it.
    if (GetLastError() == ERROR_BROKEN_PIPE) return 0;
    return failWithLastError();
  }
  return static_cast<int>(got);
}

bool writeRaw(Descriptor& d, const char* data, size_t size) {
  // Appending moves to the end before every write, so an earlier seek has no effect on where the
  // data lands. INVALID_SET_FILE_POINTER can also be the low half of a real position, so only the
  // last error tells a failure.
  if (d.append && SetFilePointer(d.handle, 0, nullptr, FILE_END) == INVALID_SET_FILE_POINTER &&
      GetLastError() != NO_ERROR) {
    return false;
  }
  while (size > 0) {
    DWORD wrote = 0;
    // Goes out in pieces of at most 256 MiB, and the loop also carries on after a write that took
    // only part of the data.
    const DWORD chunk = size > 0x10000000u ? 0x10000000u : static_cast<DWORD>(size);
    if (!WriteFile(d.handle, data, chunk, &wrote, nullptr)) return false;
    // A write that succeeds with 0 bytes would repeat this loop forever, so it is reported as a
    // full disk.
    if (wrote == 0) {
      SetLastError(ERROR_DISK_FULL);
      return false;
    }
    data += wrote;
    size -= wrote;
  }
  return true;
}

// Text-mode reading: CR LF becomes LF, a CR before anything else stays,
// Ctrl-Z ends the file. A CR at the end of what was read looks at the next
// byte; when that is no LF it is kept for the next read.
int readText(Descriptor& d, char* out, unsigned int count) {
  if (d.endedByCtrlZ || count == 0) return 0;
  std::string raw;
  if (d.readAhead) {
    raw += *d.readAhead;
    d.readAhead.reset();
  }
  // A byte kept from the last call counts toward this one. With count 4 and one byte kept, 3 are
  // read in behind it; with count 1, nothing more is read here.
  const size_t want = count - raw.size();
  if (want > 0) {
    raw.resize(count);
    const int got = readRaw(d, raw.data() + (count - want), static_cast<DWORD>(want));
    if (got < 0) return -1;
    raw.resize(count - want + static_cast<size_t>(got));
  }
  unsigned int written = 0;
  // A raw byte yields at most one output byte, so out cannot overflow. Reading "a\r\nb" with count
  // 4 returns the 3 bytes "a\nb": a short result does not mean the end of the file.
  for (size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c == kCtrlZ) {
      d.endedByCtrlZ = true;
      break;
    }
    if (c != '\r') {
      out[written++] = c;
      continue;
    }
    if (i + 1 < raw.size()) {
      // For CR LF, i moves on to the LF and that is what gets stored. Otherwise i stays on the CR
      // and the next round judges the following byte, so "\r\r\n" gives a CR and then an LF.
      if (raw[i + 1] == '\n') ++i;
      out[written++] = raw[i] == '\n' ? '\n' : '\r';
      continue;
    }
    char next;
    // The CR is the last byte at hand, so one more raw byte decides its meaning. It is kept
    // untranslated if it is no LF, so the next call still recognises a Ctrl-Z or another CR in it.
    const int got = readRaw(d, &next, 1);
    if (got < 0) return -1;
    if (got == 1 && next == '\n') {
      out[written++] = '\n';
    } else {
      out[written++] = '\r';
      if (got == 1) d.readAhead = next;
    }
  }
  return static_cast<int>(written);
}

// Offsets count raw file bytes, including CRs that reading leaves out. With a byte kept and the
// handle at 10, the caller stands at 9, so a SEEK_CUR of 0 becomes -1 and returns 9. The caller
// must hold the descriptor's lock.
LONGLONG seek(Descriptor& d, LONGLONG offset, int origin) {
  DWORD method;
  switch (origin) {
    case SEEK_SET:
      method = FILE_BEGIN;
      break;
    case SEEK_CUR:
      method = FILE_CURRENT;
      break;
    case SEEK_END:
      method = FILE_END;
      break;
    default:
      return failWith(ZUN_CRT_EINVAL);
  }
  // A byte read ahead has not been read as far as the caller knows.
  if (origin == SEEK_CUR && d.readAhead) offset -= 1;
  LARGE_INTEGER distance, position;
  distance.QuadPart = offset;
  if (!SetFilePointerEx(d.handle, distance, &position, method)) return failWithLastError();
  // Cleared only after the move has succeeded, so a failed seek leaves the reading state as it
  // was.
  d.readAhead.reset();
  d.endedByCtrlZ = false;
  return position.QuadPart;
}

// ---- streams --------------------------------------------------------------------

struct StreamMode {
  int oflag = 0;
  // The mode given to fopencookie, which only settles whether the stream may read, write or both.
  // "a+" becomes "r+" here, while _O_APPEND in oflag does the appending.
  const char* cookieMode = "r";
};

// "r", "w", "a", then "+", "t", "b" and the runtime's hints (c n N S R T D).
bool parseMode(const char* mode, StreamMode& m) {
  if (!mode) return false;
  bool plus = std::strchr(mode, '+') != nullptr;
  switch (mode[0]) {
    case 'r':
      m.oflag = plus ? _O_RDWR : _O_RDONLY;
      break;
    case 'w':
      m.oflag = (plus ? _O_RDWR : _O_WRONLY) | _O_CREAT | _O_TRUNC;
      break;
    case 'a':
      m.oflag = (plus ? _O_RDWR : _O_WRONLY) | _O_CREAT | _O_APPEND;
      break;
    default:
      return false;
  }
  bool text = false, binary = false;
  for (const char* p = mode + 1; *p; ++p) {
    if (*p == 't') {
      text = true;
    } else if (*p == 'b') {
      binary = true;
    } else if (!std::strchr("+cnNSRTD", *p)) {
      // The loop stops before the end zero, which matters because strchr would find that zero in
      // the list and accept it.
      return false;
    }
  }
  if (text && binary) return false;
  m.oflag |= binary ? _O_BINARY : _O_TEXT;
  // The stream's own mode: appending is done by _write, not by the stream.
  m.cookieMode = plus ? "r+" : (mode[0] == 'r' ? "r" : "w");
  return true;
}

// The descriptor number itself is stored in the cookie pointer, so nothing has to be allocated or
// freed for it. The size is capped at what an int result can report.
ssize_t cookieRead(void* cookie, char* buffer, size_t size) {
  const int r = _read(static_cast<int>(reinterpret_cast<intptr_t>(cookie)), buffer,
                      static_cast<unsigned>(size > 0x7FFFFFFF ? 0x7FFFFFFF : size));
  return r;
}

ssize_t cookieWrite(void* cookie, const char* buffer, size_t size) {
  // _write counts the caller's bytes and not the added CRs, so the stream's own accounting stays
  // right in text mode.
  const int r = _write(static_cast<int>(reinterpret_cast<intptr_t>(cookie)), buffer,
                       static_cast<unsigned>(size > 0x7FFFFFFF ? 0x7FFFFFFF : size));
  return r < 0 ? 0 : r;  // 0 tells the stream of an error
}

int cookieSeek(void* cookie, off64_t* offset, int whence) {
  auto d = find(static_cast<int>(reinterpret_cast<intptr_t>(cookie)));
  if (!d) return -1;
  std::lock_guard guard(d->mutex);
  // Uses seek directly because _lseek is limited to a LONG, while a stream's offset has 64 bits.
  // The new position must be stored back through offset for the stream.
  const LONGLONG position = seek(*d, *offset, whence);
  if (position < 0) return -1;
  *offset = position;
  return 0;
}

int cookieClose(void* cookie) { return _close(static_cast<int>(reinterpret_cast<intptr_t>(cookie))); }

}  // namespace

W32API int _sopen(const char* filename, int oflag, int shflag, int pmode) {
  const DWORD share = shareOf(shflag);
  if (!filename || share == 0xFFFFFFFFu || (oflag & _O_TEXT && oflag & _O_BINARY)) return failWith(ZUN_CRT_EINVAL);
  DWORD access;
  // The low two bits hold the access mode; the value 3 names none and is refused.
  switch (oflag & 3) {
    case _O_RDONLY:
      access = GENERIC_READ;
      break;
    case _O_WRONLY:
      access = GENERIC_WRITE;
      break;
    case _O_RDWR:
      access = GENERIC_READ | GENERIC_WRITE;
      break;
    default:
      return failWith(ZUN_CRT_EINVAL);
  }
  // pmode matters only with _O_CREAT: creating a file with just _S_IREAD makes it read-only,
  // though this handle may still write to it.
  const DWORD attributes = (oflag & _O_CREAT) && !(pmode & _S_IWRITE) ? FILE_ATTRIBUTE_READONLY : FILE_ATTRIBUTE_NORMAL;
  HANDLE handle = CreateFileA(filename, access, share, nullptr, dispositionOf(oflag), attributes, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return failWithLastError();
  auto d = std::make_shared<Descriptor>();
  d->handle = handle;
  d->text = !(oflag & _O_BINARY);
  d->append = (oflag & _O_APPEND) != 0;
  const int fd = insert(d);
  // insert took no ownership of the handle when it failed, so it is closed here or it would leak.
  if (fd < 0) CloseHandle(handle);
  return fd;
}

W32API int _open(const char* filename, int oflag, int pmode) { return _sopen(filename, oflag, _SH_DENYNO, pmode); }

W32API int _read(int fd, void* buffer, unsigned int count) {
  auto d = find(fd);
  if (!d) return -1;
  if (!buffer && count) return failWith(ZUN_CRT_EINVAL);
  if (count > 0x7FFFFFFFu) count = 0x7FFFFFFFu;
  // Held for the whole read, so two threads do not mix their pieces, and _setmode cannot change
  // the mode halfway.
  std::lock_guard guard(d->mutex);
  return d->text ? readText(*d, static_cast<char*>(buffer), count) : readRaw(*d, static_cast<char*>(buffer), count);
}

W32API int _write(int fd, const void* buffer, unsigned int count) {
  auto d = find(fd);
  if (!d) return -1;
  if (!buffer && count) return failWith(ZUN_CRT_EINVAL);
  if (count > 0x7FFFFFFFu) count = 0x7FFFFFFFu;
  const char* data = static_cast<const char*>(buffer);
  std::lock_guard guard(d->mutex);
  if (!d->text) return writeRaw(*d, data, count) ? static_cast<int>(count) : failWithLastError();
  std::string translated;
  translated.reserve(count + count / 8);
  // Every LF gets a CR, even one that already has it: "a\r\n" is stored as "a\r\r\n", and the call
  // returns 3 though 4 bytes were written.
  for (unsigned int i = 0; i < count; ++i) {
    if (data[i] == '\n') translated += '\r';
    translated += data[i];
  }
  // The count is of the caller's bytes, as the runtime counts it.
  return writeRaw(*d, translated.data(), translated.size()) ? static_cast<int>(count) : failWithLastError();
}

W32API LONG _lseek(int fd, LONG offset, int origin) {
  auto d = find(fd);
  if (!d) return -1;
  std::lock_guard guard(d->mutex);
  const LONGLONG position = seek(*d, offset, origin);
  if (position > 0x7FFFFFFF) return failWith(ZUN_CRT_EINVAL);
  return static_cast<LONG>(position);
}

W32API int _close(int fd) {
  // Declared before the lock taken on it below, so the mutex outlives that lock even when this is
  // the last reference.
  std::shared_ptr<Descriptor> d;
  {
    Table& t = table();
    std::lock_guard guard(t.mutex);
    addStandardDescriptors(t);
    if (fd < 0 || static_cast<size_t>(fd) >= t.slots.size() || !t.slots[static_cast<size_t>(fd)]) {
      return failWith(ZUN_CRT_EBADF);
    }
    // Leaves the slot null, which frees the number. The table's lock ends with this block, so
    // waiting for a running read on this descriptor does not hold up the others.
    d = std::move(t.slots[static_cast<size_t>(fd)]);
  }
  std::lock_guard guard(d->mutex);
  return CloseHandle(d->handle) ? 0 : failWithLastError();
}

W32API int _eof(int fd) {
  auto d = find(fd);
  if (!d) return -1;
  std::lock_guard guard(d->mutex);
  if (d->endedByCtrlZ) return 1;
  // Must come before the position check: reading one byte of "\rA" puts the handle at 2 of 2, yet
  // the "A" has not been delivered.
  if (d->readAhead) return 0;
  LARGE_INTEGER zero{}, position{}, size{};
  if (!SetFilePointerEx(d->handle, zero, &position, FILE_CURRENT) || !GetFileSizeEx(d->handle, &size)) {
    return failWithLastError();
  }
  return position.QuadPart >= size.QuadPart ? 1 : 0;
}

W32API int _setmode(int fd, int mode) {
  auto d = find(fd);
  if (!d) return -1;
  if (mode != _O_TEXT && mode != _O_BINARY) return failWith(ZUN_CRT_EINVAL);
  std::lock_guard guard(d->mutex);
  const int previous = d->text ? _O_TEXT : _O_BINARY;
  d->text = mode == _O_TEXT;
  return previous;
}

W32API FILE* _fsopen(const char* filename, const char* mode, int shflag) {
  StreamMode m;
  if (!parseMode(mode, m)) {
    failWith(ZUN_CRT_EINVAL);
    return nullptr;
  }
  // Asks for both permissions, so a file created through a stream is not read-only.
  const int fd = _sopen(filename, m.oflag, shflag, _S_IREAD | _S_IWRITE);
  if (fd < 0) return nullptr;
  const cookie_io_functions_t functions{cookieRead, cookieWrite, cookieSeek, cookieClose};
  FILE* stream = fopencookie(reinterpret_cast<void*>(static_cast<intptr_t>(fd)), m.cookieMode, functions);
  if (!stream) {
    _close(fd);
    // Set after _close, so that an error from closing does not replace this one.
    failWith(ZUN_CRT_EMFILE);
  }
  return stream;
}

W32API FILE* zun_crt_fopen(const char* filename, const char* mode) { return _fsopen(filename, mode, _SH_DENYNO); }

W32API int zun_crt_errno(void) { return crtErrno; }

W32API int _stat(const char* path, struct _stat* buffer) {
  if (!path || !buffer) return failWith(ZUN_CRT_EINVAL);
  // FindFirstFileA below would take these characters as a pattern and describe some matching file.
  if (std::strpbrk(path, "*?")) return failWith(ZUN_CRT_ENOENT);
  const DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return failWith(ZUN_CRT_ENOENT);
  const bool folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  DWORD size = 0;
  if (!folder) {
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA(path, &data);
    if (find == INVALID_HANDLE_VALUE) return failWith(ZUN_CRT_ENOENT);
    FindClose(find);
    size = data.nFileSizeLow;
  }
  std::memset(buffer, 0, sizeof *buffer);
  unsigned mode = (folder ? _S_IFDIR : _S_IFREG) | _S_IREAD;
  if (!(attributes & FILE_ATTRIBUTE_READONLY)) mode |= _S_IWRITE;
  buffer->st_mode = static_cast<unsigned short>(mode);
  buffer->st_nlink = 1;
  buffer->st_size = static_cast<LONG>(size);
  return 0;
}

W32API int _access(const char* path, int mode) {
  // Only bits 2 and 4 are allowed. Read access is not checked further: if the attributes can be
  // had, 4 succeeds.
  if (!path || (mode & ~6) != 0) return failWith(ZUN_CRT_EINVAL);
  const DWORD attributes = GetFileAttributesA(path);
  if (attributes == INVALID_FILE_ATTRIBUTES) return failWith(ZUN_CRT_ENOENT);
  if ((mode & 2) && (attributes & FILE_ATTRIBUTE_READONLY)) return failWith(ZUN_CRT_EACCES);
  return 0;
}

namespace {

// room includes the end zero, so the drive's 3 bytes hold "C:" exactly. A longer part is cut but
// still ended.
void copyPart(char* out, size_t room, const char* begin, const char* end) {
  if (!out) return;
  const size_t n = std::min(size_t(end - begin), room - 1);
  std::memcpy(out, begin, n);
  out[n] = '\0';
}

}  // namespace

// "C:\dir\a.tar.gz" splits into "C:", "\dir\", "a.tar" and ".gz". The dot is searched for only
// after the last separator, so a dot in a folder name starts no extension. A name such as
// ".profile" is all extension, with an empty file name. A null path fills the parts with empty
// strings.
W32API void _splitpath(const char* path, char* drive, char* dir, char* fname, char* ext) {
  const char* p = path ? path : "";
  const char* end = p + std::strlen(p);
  const char* afterDrive = (p[0] && p[1] == ':') ? p + 2 : p;
  copyPart(drive, _MAX_DRIVE, p, afterDrive);
  const char* name = afterDrive;
  for (const char* c = afterDrive; c < end; ++c)
    if (*c == '\\' || *c == '/') name = c + 1;
  copyPart(dir, _MAX_DIR, afterDrive, name);
  const char* dot = nullptr;
  for (const char* c = name; c < end; ++c)
    if (*c == '.') dot = c;
  copyPart(fname, _MAX_FNAME, name, dot ? dot : end);
  copyPart(ext, _MAX_EXT, dot ? dot : end, end);
}
