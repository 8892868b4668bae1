// The process-wide table of open files. A UraHandle is 1500 plus the index
// of its entry; an open takes the free entry with the lowest index, so the
// handles of closed files come back at once. Taking, finding and freeing
// entries are serialised by one semaphore; the file calls run outside it.
#pragma once

#include "q9tvura0/q9tvura0.h"

namespace ura {

struct HandleEntry {
  INT_PTR object;  // a Win32 file handle, or the address of a URL memory file
  BYTE isUrl;      // 1: the object is a URL memory file
  BYTE inUse;      // 1 while the entry holds an open file
};

// Creates the table lock (at attach); false when it cannot be created.
bool createHandleTableLock();
// Frees the table and closes its lock (at detach). Files still open are not closed.
void destroyHandleTable();

// Stores the object in the lowest free entry, growing the table by 100
// entries when every entry is in use. Returns its handle, or 0 when no
// entry can be had.
UraHandle takeEntry(INT_PTR object, bool isUrl);
// The entry of an open handle; false for a handle that names none.
bool findEntry(UraHandle handle, HandleEntry& entry);
// Zeroes the entry of an open handle and returns what it held; false for a
// handle that names none.
bool freeEntry(UraHandle handle, HandleEntry& entry);

}  // namespace ura
