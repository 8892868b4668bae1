/*
 * Manages the buffer behind a control block, with bufferSize as its capacity and heldLength as the
 * part in use. Starting allocates, preparing grows it or changes the held length, and releasing
 * unlocks and frees it.
 */
#include "record_buffer.h"

#include "w32base/memory.h"

namespace q9tvmcmp {

namespace {

void clearBufferFields(CompressControl& control) {
  control.previous = nullptr;
  control.heldLength = 0;
  control.bufferSize = 0;
  control.bufferHandle = nullptr;
}

void freeBuffer(CompressControl& control) {
  if (control.bufferHandle) {
    GlobalUnlock(control.bufferHandle);
    GlobalFree(control.bufferHandle);
  }
  clearBufferFields(control);
}

bool allocateBuffer(CompressControl& control, DWORD size) {
  // The old handle is dropped without being freed, so a block that has a buffer must go through
  // freeBuffer first.
  clearBufferFields(control);
  if (size == 0) return true;
  HGLOBAL handle = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
  if (!handle) return false;
  auto* bytes = static_cast<BYTE*>(GlobalLock(handle));
  if (!bytes) {
    GlobalFree(handle);
    return false;
  }
  control.previous = bytes;
  control.bufferSize = size;
  control.bufferHandle = handle;
  return true;
}

}  // namespace

bool prepareBuffer(CompressControl& control) {
  if (control.recordLength == control.heldLength) return true;
  if (control.recordLength > control.bufferSize) {
    freeBuffer(control);
    if (!allocateBuffer(control, control.recordLength)) return false;
  }
  // Bytes past a shorter length stay in the buffer: lengths 30, 5, 30 leave bytes 5 to 29
  // available to the third record.
  control.heldLength = control.recordLength;
  return true;
}

void releaseBuffer(CompressControl& control) {
  if (!control.bufferHandle) return;
  // The library holds one lock of its own; any further lock is someone else's.
  if ((GlobalFlags(control.bufferHandle) & GMEM_LOCKCOUNT) > 1) return;
  freeBuffer(control);
}

bool startBuffer(CompressControl& control) {
  if (!allocateBuffer(control, control.recordLength)) return false;
  control.heldLength = control.recordLength;
  return true;
}

}  // namespace q9tvmcmp
