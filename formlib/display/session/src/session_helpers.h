// The session half's lists, pools, byte helpers and the routines that free
// a session's blocks. Every block comes from the window layer's private
// heap (MdwHeapAlloc, MdwHeapFree).
#pragma once

#include <cstddef>

#include "session_calls.h"

// The common head of a pooled entry that is found by name: the form cache
// ("MEDT"), menus ("RMCT"), VDT and PIB entries. The name is either an
// 8-byte blank-padded name inline or, when its first byte is 0, the
// address of a NUL-terminated name.
struct MdEntryName {
  char inlineName[8];
  const char* address;
};
struct MdPoolEntry {
  MdListLinks links;
  MdEntryName name;
  WORD useCount;   // 0: not in use
  BYTE useFlags;   // bit 0: held
  BYTE menuFlags;  // bit 0: the entry owns all of its menus, else its one menu bar
  WORD key;
  WORD key2;  // a menu's second resource value
};

// An entry of the session's "RMCT" pool: a menu loaded from a menu
// library, or a form's own menu, with its menu record.
struct MdMenuEntry {
  MdPoolEntry entry;
  MdMenuRecord record;
};
inline MdMenuEntry* MdfMenuEntryOf(MdPoolEntry* entry) { return reinterpret_cast<MdMenuEntry*>(entry); }

// Lists (no allocation).
MdListLinks* MdfListPopBack(MdListHead* list);
void MdfListClear(MdListHead* list);

// Pools over one zeroed allocation of count nodes of size bytes.
void MdfPoolInit(MdPool* pool, void* block, WORD count, size_t size, const char tag[4]);
MdListLinks* MdfPoolTake(MdPool* pool);
void MdfPoolGive(MdPool* pool, MdListLinks* node);
MdPoolEntry* MdfPoolFindByName(MdPool* pool, const char* name);
MdPoolEntry* MdfPoolFindByNameAndKey(MdListHead* list, const char* name, WORD key);
LONG MdfPoolGiveByName(MdPool* pool, const char* name, WORD key);
MdPoolEntry* MdfPoolReclaim(MdPool* pool);
// Frees the entries of a PIB pool and the pool's block (kind 0 the first
// pool, 1 the second); -1 when the heap refused the block.
LONG MdfReleasePibPool(MdPool* pool, int kind);

// The name of an entry against an 8-byte blank-padded or NUL-terminated
// name: equal up to the first blank or NUL of both.
bool MdfFormNameMatches(const MdEntryName* entry, const char* name);

// Byte helpers.
void MdfCopyBytes(const void* source, void* target, size_t count);
void MdfCopyAligned(const void* source, void* target, size_t count);
int MdfCompareBytes(const void* first, const void* second, size_t count);
int MdfCompareAligned(const void* first, const void* second, size_t count);
void MdfZeroBytes(void* buffer, size_t count);
void MdfZeroAligned(void* buffer, size_t count);
void MdfFillBytes(void* buffer, BYTE value, size_t count);
void MdfFillChar2(const WCT* session, void* buffer, WORD character, size_t characters);
int MdfKeywordMatch(const char* word, const char* text);
BYTE MdfToUpper(BYTE character, BYTE code);

// Freeing; -1 when a step failed (every step is still tried).
// Frees an I/O window's buffers: its form's, its work buffers and its
// extension area; 0, or -1 when a free failed (the rest is still freed).
LONG MdfReleaseWindowBuffers(PCT* window);
LONG MdfFreePartition(WCT* session, PCT* partition);
LONG MdfFreeSession(WCT* session);
LONG MdfFreeList(MdListHead* list, void* sharedBlock);
LONG MdfFreeWindowInfo(MdWindowInfo* info);

// The extended keyboard's fixed assignments, written where an entry is 0;
// KEYBOARD K writes them over (overwrite true); KEYBOARD N takes them back.
void MdfKeyTableDefaults(BYTE* table);
void MdfWriteKeyboardSet(BYTE* table);
void MdfClearKeyboardSet(BYTE* table);

// The full-width counterpart of a single-byte character in the session's
// record code; two bytes, first byte first (UCS-2 for Unicode sessions).
LONG MdfConvertChar(WCT* session, BYTE character, BYTE output[2]);

// Backgrounds of the session (partition null) and of a partition.
LONG MdfLoadBackground(WCT* session, PCT* partition);
LONG MdfFreeBackground(WCT* session, PCT* partition);
