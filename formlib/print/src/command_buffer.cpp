// The writer side of the device command stream: every record writer appends
// its commands to the output's pending buffer, which the page control runs
// and empties. The buffer grows as needed; a command that cannot be
// appended whole leaves the buffer as it was and fails with "21".
#include <cstdlib>

#include "writer.h"

namespace {

// Room for `extra` more bytes; false (status "21") when it cannot grow.
bool reserve(MpStatusContext* s, MpOutput* o, DWORD extra) {
  const unsigned long long need = static_cast<unsigned long long>(o->commandLength) + extra;
  if (need <= o->commandCapacity) return true;
  unsigned long long capacity = o->commandCapacity ? o->commandCapacity : 4096;
  while (capacity < need) capacity *= 2;
  void* grown = capacity > 0xFFFFFFFFull ? nullptr : std::realloc(o->commands, size_t(capacity));
  if (!grown) {
    mpStatus(s, MpStatusWord('2', '1', 0xb0, 0x00));
    MP_TRACE(s, "mpcCmdAppend", "realloc", 0);
    return false;
  }
  o->commands = static_cast<BYTE*>(grown);
  o->commandCapacity = DWORD(capacity);
  return true;
}

void put(MpOutput* o, const void* data, DWORD length) {
  if (length) std::memcpy(o->commands + o->commandLength, data, length);
  o->commandLength += length;
}

void putByte(MpOutput* o, BYTE b) { o->commands[o->commandLength++] = b; }

void putLong(MpOutput* o, LONG value) {
  const DWORD v = DWORD(value);
  const BYTE bytes[4] = {BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24)};
  put(o, bytes, 4);
}

}  // namespace

int mpcCmdBare(MpStatusContext* s, MpOutput* o, BYTE code) {
  if (!reserve(s, o, 2)) return -1;
  putByte(o, MP_ESC);
  putByte(o, code);
  o->stateFlags |= 0x02;
  return 0;
}

int mpcCmdValue(MpStatusContext* s, MpOutput* o, BYTE code, LONG value) {
  if (!reserve(s, o, 7)) return -1;
  putByte(o, MP_ESC);
  putByte(o, code);
  putLong(o, value);
  putByte(o, MP_DEL);
  o->stateFlags |= 0x02;
  return 0;
}

int mpcCmdBlock(MpStatusContext* s, MpOutput* o, BYTE code, const void* block, DWORD size) {
  if (!reserve(s, o, size + 3)) return -1;
  putByte(o, MP_ESC);
  putByte(o, code);
  put(o, block, size);
  putByte(o, MP_DEL);
  o->stateFlags |= 0x02;
  return 0;
}

int mpcCmdData(MpStatusContext* s, MpOutput* o, BYTE code, const void* data, DWORD length) {
  if (!reserve(s, o, length + 7)) return -1;
  putByte(o, MP_ESC);
  putByte(o, code);
  putLong(o, LONG(length));
  putByte(o, MP_DEL);
  put(o, data, length);
  o->stateFlags |= 0x02;
  return 0;
}

void mpcWriterFree(MpOutput* o) {
  std::free(o->commands);
  o->commands = nullptr;
  o->commandLength = o->commandCapacity = 0;
  std::free(o->lineBoundaries);
  o->lineBoundaries = nullptr;
  o->lineTableCapacity = o->lineCount = 0;
  mpccm_CheckFree(o);
  mpccm_GrpsFree(o);
}
