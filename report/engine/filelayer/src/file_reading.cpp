// Reading through the file block: line readers over bytes and over UCS-2
// units (CR LF folded into LF, the form feed by the block's mode, Ctrl-Z as
// the end of the file), seeks that refill the buffer, and block reads.
#include <algorithm>
#include <cstring>

#include "file_block.h"
#include "filelayer/file_layer.h"
#include "platform_calls.h"
#include "w32base/errors.h"
#include "w32base/files.h"

using namespace zun::filelayer;

namespace {

// The control units of a line reader: CR, LF, FF and Ctrl-Z in one byte,
// or in two bytes of either order.
struct Controls {
  DWORD unit;  // bytes a unit
  const char* cr;
  const char* lf;
  const char* ff;
  const char* ctrlZ;
  Function function;
};

constexpr Controls kBytes = {1, "\r", "\n", "\f", "\x1a", kGets};
constexpr Controls kUcs2[2] = {
    {2, "\r\0", "\n\0", "\f\0", "\x1a\0", kGetsUcs2},
    {2, "\0\r", "\0\n", "\0\f", "\0\x1a", kGetsUcs2},
};

DWORD available(const Zun1Win32File* file) { return file->fill - file->position; }

// Makes at least want bytes available when the file has them: the rest of
// the buffer moves to its start and the room behind it is filled. Returns
// false on a read error (recorded, its error kept).
bool ensure(Zun1Win32File* file, DWORD want, Function function) {
  if (available(file) >= want) return true;
  DWORD rest = available(file);
  std::memmove(file->readBuffer, file->readBuffer + file->position, rest);
  file->position = 0;
  file->fill = rest;
  while (file->fill < want) {
    DWORD got = 0;
    if (!ReadFile(file->handle, file->readBuffer + file->fill, ZUN1_READ_UNIT - file->fill, &got, nullptr)) {
      fail(GetLastError(), function, __LINE__);
      return false;
    }
    if (got == 0) break;
    file->fill += got;
  }
  return true;
}

// Ctrl-Z: nothing after it is ever read.
void skipToEnd(Zun1Win32File* file) {
  SetFilePointer(file->handle, 0, nullptr, FILE_END);
  file->position = file->fill = 0;
}

bool unitIs(const char* at, const char* control, DWORD unit) { return std::memcmp(at, control, unit) == 0; }

// The state of one line being read.
struct Line {
  char* buffer;
  DWORD room;
  DWORD stored = 0;
  DWORD consumed = 0;
  DWORD lookAhead = 0;
  bool foldedCr = false;
};

bool lastStoredIs(const Line& line, const char* control, DWORD unit) {
  return line.stored >= unit && unitIs(line.buffer + line.stored - unit, control, unit);
}

void store(Line& line, const char* unitBytes, DWORD unit) {
  std::memcpy(line.buffer + line.stored, unitBytes, unit);
  line.stored += unit;
}

// Replaces the CR stored last with terminator, or stores terminator.
void endWith(Line& line, const char* terminator, const Controls& c) {
  if (lastStoredIs(line, c.cr, c.unit)) {
    std::memcpy(line.buffer + line.stored - c.unit, terminator, c.unit);
    line.foldedCr = true;
  } else {
    store(line, terminator, c.unit);
  }
}

// Page-break mode: an FF just behind an LF (CRs between skipped) turns the
// LF into FF, and an LF just behind the FF is taken with it.
void lookForPageBreak(Zun1Win32File* file, Line& line, const Controls& c) {
  const DWORD window = 4 * c.unit;
  if (!ensure(file, window, c.function)) return;
  const char* at = file->readBuffer + file->position;
  const DWORD limit = std::min(window, available(file));
  bool afterFf = lastStoredIs(line, c.ff, c.unit);
  DWORD taken = 0;
  for (DWORD i = 0; i + c.unit <= limit; i += c.unit) {
    if (unitIs(at + i, c.cr, c.unit)) continue;
    if (!afterFf && unitIs(at + i, c.ff, c.unit)) {
      std::memcpy(line.buffer + line.stored - c.unit, c.ff, c.unit);
      afterFf = true;
      taken = i + c.unit;
    } else if (afterFf && unitIs(at + i, c.lf, c.unit)) {
      taken = i + c.unit;
      break;
    } else {
      break;
    }
  }
  file->position += taken;
  line.consumed += taken;
  line.lookAhead = taken;
}

// The room used up on a CR: an LF (or FF) next in the file still ends the
// line as a folded pair.
void foldCutPair(Zun1Win32File* file, Line& line, const Controls& c) {
  if (!lastStoredIs(line, c.cr, c.unit) || !ensure(file, c.unit, c.function) || available(file) < c.unit) return;
  const char* next = file->readBuffer + file->position;
  bool lf = unitIs(next, c.lf, c.unit);
  bool ff = unitIs(next, c.ff, c.unit) && file->formFeedMode != ZUN1_FF_DATA;
  if (!lf && !ff) return;
  if (lf || file->formFeedMode == ZUN1_FF_PAGE_BREAK) {
    std::memcpy(line.buffer + line.stored - c.unit, lf ? c.lf : c.ff, c.unit);
  } else {
    line.stored -= c.unit;  // dropped with its FF
  }
  line.foldedCr = true;
  file->position += c.unit;
  line.consumed += c.unit;
}

char* readLine(char* buffer, int size, Zun1Win32File* file, const Controls& c) {
  if (!file || !file->readBuffer) {
    fail(ERROR_INVALID_HANDLE, c.function, __LINE__);
    return nullptr;
  }
  const DWORD room = c.unit == 1 ? static_cast<DWORD>(size) - 1 : (static_cast<DWORD>(size) & ~1u) - 2;
  if (!buffer || size < static_cast<int>(2 * c.unit) || room < c.unit) {
    fail(ERROR_INVALID_PARAMETER, c.function, __LINE__);
    return nullptr;
  }
  if (!ensure(file, c.unit, c.function)) return nullptr;
  if (available(file) < c.unit) {
    file->position = file->fill = 0;
    SetLastError(ERROR_SUCCESS);
    return nullptr;
  }
  file->lastConsumed = 0;
  Line line{buffer, room};
  bool endedByLf = false;
  for (;;) {
    if (!ensure(file, c.unit, c.function)) return nullptr;
    if (available(file) < c.unit) break;  // the last line has no terminator
    const char* at = file->readBuffer + file->position;
    if (c.unit == 1) {
      // Bytes that are no control of the line go over in one copy.
      const DWORD n = std::min(available(file), line.room - line.stored);
      DWORD k = 0;
      while (k < n && at[k] != *c.lf && at[k] != *c.ff && at[k] != *c.ctrlZ) ++k;
      if (k > 0) {
        std::memcpy(line.buffer + line.stored, at, k);
        line.stored += k;
        file->position += k;
        line.consumed += k;
        if (line.stored >= line.room) {
          foldCutPair(file, line, c);
          endedByLf = lastStoredIs(line, c.lf, c.unit) || lastStoredIs(line, c.ff, c.unit);
          break;
        }
        continue;
      }
    }
    if (unitIs(at, c.ctrlZ, c.unit)) {
      skipToEnd(file);
      if (line.stored == 0) {
        SetLastError(ERROR_SUCCESS);
        return nullptr;
      }
      break;
    }
    char unitBytes[2] = {at[0], c.unit == 2 ? at[1] : '\0'};
    file->position += c.unit;
    line.consumed += c.unit;
    if (unitIs(unitBytes, c.lf, c.unit)) {
      endWith(line, c.lf, c);
      endedByLf = true;
      break;
    }
    if (unitIs(unitBytes, c.ff, c.unit) && file->formFeedMode == ZUN1_FF_PAGE_BREAK) {
      endWith(line, c.ff, c);
      endedByLf = true;
      break;
    }
    if (unitIs(unitBytes, c.ff, c.unit) && file->formFeedMode == ZUN1_FF_DROPPED) {
      if (lastStoredIs(line, c.cr, c.unit)) line.stored -= c.unit;
      continue;
    }
    store(line, unitBytes, c.unit);
    if (line.stored >= line.room) {
      foldCutPair(file, line, c);
      endedByLf = lastStoredIs(line, c.lf, c.unit) || lastStoredIs(line, c.ff, c.unit);
      break;
    }
  }
  if (endedByLf && file->formFeedMode == ZUN1_FF_PAGE_BREAK) lookForPageBreak(file, line, c);
  std::memset(buffer + line.stored, 0, c.unit);
  file->lastConsumed = line.consumed;
  file->logicalPosition += line.consumed;
  if (c.unit == 2) file->ucs2LineLength = line.consumed - line.lookAhead - (line.foldedCr ? 2 : 0);
  SetLastError(ERROR_SUCCESS);
  return buffer;
}

}  // namespace

char* Zun1Win32_fgets(char* buffer, int size, Zun1Win32File* file) { return readLine(buffer, size, file, kBytes); }

char* Zun1Win32_fgetsW(char* buffer, int size, Zun1Win32File* file) { return readLine(buffer, size, file, kUcs2[0]); }

char* Zun1Win32_fgetsW_BE(char* buffer, int size, Zun1Win32File* file) {
  return readLine(buffer, size, file, kUcs2[1]);
}

int Zun1Win32_fseek(Zun1Win32File* file, long offset, int origin) {
  if (!file) {
    fail(ERROR_INVALID_HANDLE, kSeek, __LINE__);
    return -1;
  }
  if (origin != 0 && origin != 1) {
    fail(ERROR_INVALID_PARAMETER, kSeek, __LINE__);
    return -1;
  }
  long long target = (origin == 0 ? 0 : static_cast<long long>(file->logicalPosition)) + offset;
  if (target < 0 || target > 0xFFFFFFFELL) {
    fail(ERROR_NEGATIVE_SEEK, kSeek, __LINE__);
    return -1;
  }
  if (SetFilePointer(file->handle, static_cast<LONG>(target), nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER &&
      GetLastError() != ERROR_SUCCESS) {
    fail(GetLastError(), kSeek, __LINE__);
    return -1;
  }
  DWORD got = 0;
  if (file->readBuffer && !ReadFile(file->handle, file->readBuffer, ZUN1_READ_UNIT, &got, nullptr)) {
    fail(GetLastError(), kSeek, __LINE__);
    return -1;
  }
  file->position = 0;
  file->fill = got;
  file->lastConsumed = 0;
  file->logicalPosition = static_cast<DWORD>(target);
  return 0;
}

size_t Zun1Win32_fread(void* buffer, size_t size, size_t count, Zun1Win32File* file) {
  if (!file) {
    fail(ERROR_INVALID_HANDLE, kRead, __LINE__);
    return 0;
  }
  size_t bytes = size * count;
  if (!buffer || size == 0 || bytes / size != count || bytes > 0xFFFFFFFFu) {
    fail(ERROR_INVALID_PARAMETER, kRead, __LINE__);
    return 0;
  }
  DWORD got = 0;
  if (!ReadFile(file->handle, buffer, static_cast<DWORD>(bytes), &got, nullptr)) {
    fail(GetLastError(), kRead, __LINE__);
    return 0;
  }
  char* data = static_cast<char*>(buffer);
  size_t kept = 0;
  for (size_t i = 0; i < got; ++i) {
    if (data[i] == '\r' && i + 1 < got && data[i + 1] == '\n') continue;
    data[kept++] = data[i];
  }
  std::memset(data + kept, 0, got - kept);
  file->lastConsumed = got;
  file->logicalPosition += got;
  SetLastError(ERROR_SUCCESS);
  return kept / size;
}

size_t Zun1Win32_freadEx(void* buffer, size_t size, size_t count, Zun1Win32File* file) {
  if (!file || !file->readBuffer) {
    fail(ERROR_INVALID_HANDLE, kRead, __LINE__);
    return 0;
  }
  size_t bytes = size * count;
  if (!buffer || size == 0 || bytes / size != count) {
    fail(ERROR_INVALID_PARAMETER, kRead, __LINE__);
    return 0;
  }
  char* out = static_cast<char*>(buffer);
  size_t copied = 0;
  DWORD consumed = 0;
  while (copied < bytes) {
    if (!ensure(file, 1, kRead)) return 0;
    if (available(file) == 0) break;
    const char* at = file->readBuffer + file->position;
    DWORD take = static_cast<DWORD>(std::min<size_t>(available(file), bytes - copied));
    const void* ctrlZ = std::memchr(at, 0x1A, take);
    if (ctrlZ) take = static_cast<DWORD>(static_cast<const char*>(ctrlZ) - at);
    std::memcpy(out + copied, at, take);
    copied += take;
    file->position += take;
    consumed += take;
    if (ctrlZ) {
      skipToEnd(file);
      break;
    }
  }
  if (copied > 0 && out[copied - 1] == '\r' && ensure(file, 1, kRead) && available(file) > 0 &&
      file->readBuffer[file->position] == '\n') {
    out[copied - 1] = '\n';
    ++file->position;
    ++consumed;
  }
  file->lastConsumed = consumed;
  file->logicalPosition += consumed;
  SetLastError(ERROR_SUCCESS);
  return consumed / size;
}
