// The module-wide table of open outputs. Every operation runs wholly under
// lock 0 of the platform layer and calls nothing else while holding it.
#include "engine.h"

namespace {

struct HandleEntry {
  WORD inUse;
  WORD index;
  UINT_PTR slots[8];
};

HandleEntry table[MP_HANDLE_ENTRIES];

// Holds lock 0 until the end of the enclosing scope, so early returns release it too. Copying is
// barred because a copy would unlock a second time.
class TableLock {
 public:
  TableLock() { ExMpModLockThread(0); }
  ~TableLock() { ExMpModUnlockThread(0); }
  TableLock(const TableLock&) = delete;
  TableLock& operator=(const TableLock&) = delete;
};

// The slot bound matches the array in HandleEntry. Callers that have only a slot pass index 0,
// which leaves just the slot tested.
bool validIndex(int index, int slot) {
  return index >= 0 && index < MP_HANDLE_ENTRIES && slot >= 0 && slot < 8;
}

// The caller must already hold the lock. Free entries are skipped, and among duplicate values the
// lowest index wins.
int findLocked(int slot, UINT_PTR value) {
  for (int i = 0; i < MP_HANDLE_ENTRIES; ++i)
    if (table[i].inUse && table[i].slots[slot] == value) return i;
  return -1;
}

}  // namespace

void mpccm_HandleClear() {
  TableLock lock;
  for (int i = 0; i < MP_HANDLE_ENTRIES; ++i) table[i] = HandleEntry{0, WORD(i), {}};
}

// Takes the lowest free entry, or gives -1 when the table is full. Slots are not reset here; this
// relies on mpccm_HandleClear and mpccm_HandleFree having zeroed them.
int mpccm_HandleTake() {
  TableLock lock;
  for (int i = 0; i < MP_HANDLE_ENTRIES; ++i) {
    if (!table[i].inUse) {
      table[i].inUse = 1;
      return i;
    }
  }
  return -1;
}

void mpccm_SetSlot(int index, int slot, UINT_PTR value) {
  if (!validIndex(index, slot)) return;
  TableLock lock;
  table[index].slots[slot] = value;
}

void mpccm_GetSlot(int index, int slot, UINT_PTR* value) {
  // An index or slot out of range leaves *value as the caller set it.
  if (!validIndex(index, slot)) return;
  TableLock lock;
  *value = table[index].slots[slot];
}

void mpccm_HandleFree(int index) {
  if (!validIndex(index, 0)) return;
  TableLock lock;
  table[index].inUse = 0;
  for (UINT_PTR& s : table[index].slots) s = 0;
}

int mpccm_HandleFind(int slot, UINT_PTR value) {
  if (!validIndex(0, slot)) return -1;
  TableLock lock;
  return findLocked(slot, value);
}

int mpccm_SrchSlot(int slot, UINT_PTR value, int otherSlot, UINT_PTR* out) {
  if (!validIndex(0, slot) || !validIndex(0, otherSlot)) return -1;
  TableLock lock;
  // Search and read share one lock, so the entry cannot be freed in between.
  const int index = findLocked(slot, value);
  if (index < 0) return -1;
  *out = table[index].slots[otherSlot];
  return 0;
}

int mpccm_TestSetSlot(int index, int slot, UINT_PTR value) {
  if (!validIndex(index, slot)) return -1;
  TableLock lock;
  // Compare and store under one lock let just one of two callers bringing the same value succeed;
  // the other gets -1.
  if (table[index].slots[slot] == value) return -1;
  table[index].slots[slot] = value;
  return 0;
}

// Finds the output's entry and marks it busy in one step, so that a second
// call on the same output fails with "CC" at once.
int mpccm_HandleEnter(MpOutput* output, MpFeedbackArea* feedback, MpStatusContext* s, int* index) {
  int found = -1;
  bool busy = false;
  {
    TableLock lock;
    found = findLocked(kSlotOutput, reinterpret_cast<UINT_PTR>(output));
    if (found >= 0) {
      busy = table[found].slots[kSlotBusy] == 1;
      if (!busy) table[found].slots[kSlotBusy] = 1;
    }
  }
  *index = found;
  // The lock is released by now, so status and log calls run outside it. *index names the entry
  // even when it was busy, so only the status tells whether this call marked it.
  if (found < 0 || busy) {
    mpStatus(s, found < 0 ? MpStatusWord('0', '3', 0x31, 0x30) : MpStatusWord('C', 'C', 0x30, 0x30));
    mpLogClearErrorSnapshots(s->log);
  }
  return mpccm_SetStatus(feedback, s);
}
