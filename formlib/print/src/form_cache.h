// The form cache of an output: its head ("MEDT") with the load parameters,
// its entries on the free and in-use lists, the load work area of one form
// file load, and the binding of the form-definition reader that a media
// definition read through the reader keeps until it is released.
#pragma once

#include "media.h"
#include "q9tvsmda/q9tvsmda.h"

// What a load hands to the form reading and to the form-definition reader.
struct PMedLoadParams {
  BYTE readerFlag;        // 1: bit 0 of the reader's conversion flag byte
  BYTE recordCodeSystem;  // the output's record code system (6 kept)
  BYTE recordSwitch;
  BYTE byteOrderSwitch;    // 1: UCS-2 records little endian
  BYTE halfSubstitute[2];  // one character, then 0
  BYTE fullSubstitute[3];  // two bytes, then 0
  DWORD conversionOption;  // 1 selects the reader's conversion option 3
  EXMPTBL* module;
  MpStatusContext* status;  // the running call's context during a load
};

// Entry kinds.
enum PMedEntryKind : BYTE { kEntryFree = 0, kEntryForm = 1, kEntryExtendedForm = 2, kEntryUserMedium = 3 };

struct PMedCacheEntry {
  char name[MP_NAME_SIZE];
  PMedDef* media;
  PMedCacheEntry* previous;
  PMedCacheEntry* next;
  BYTE kind;
};

struct PMedEntryList {
  PMedCacheEntry* head;
  PMedCacheEntry* tail;
};

// Flag word and option flags of the form cache.
#define PMED_TRY_ALL_SUFFIXES 0x8000u  // "pmd", "pxd", "smd" instead of the form suffix
#define PMED_CHECK_EDITION 0x0001u     // the reader road checks the extended-edition mark
#define PMED_EXTENDED_OUTPUT 0x0002u   // the output takes forms of the extended edition

// The form cache ("MEDT"): one sub-area block with the head and its entries.
struct MpFormCache {
  char tag[4];
  HGLOBAL block;
  PMedEntryList freeList;
  PMedEntryList inUse;      // head: the most recently used form
  PMedCacheEntry* current;  // the entry of the output's current form, or null
  WORD counters[4];         // entries of kinds 1, 2, 3 (index 0 unused)
  WORD capacity;
  LONG lastError;  // load error of the last failed load (0 none)
  LONG lastDetail;
  char formDirectory[MP_NAME_SIZE];  // folder list, "" when none
  char searchPath[MP_NAME_SIZE];     // folder list, "" when none
  char suffix[16];
  WORD flagWord;
  WORD optionFlags;
  PMedLoadParams load;
  char lastPath[MP_NAME_SIZE];  // the last form file found
  MpOutput* output;             // the output whose current form the cache holds
  PMedCacheEntry* entries;      // capacity entries
};

// The form-definition reader's entries.
using PMedReadEntry = INT (*)(FormDefRequest*, FormDefContext*, FormDefDiag*, INT);
using PMedFreeEntry = INT (*)(FormDefContext*, FormDefDiag*, INT);
using PMedWriteEntry = INT (*)(FormDefRequest*, FormDefContext*, FormDefDiag*, INT);

// The reader binding of a media definition read through the reader: the
// module, its three entries and the reader's records of the read, in one
// sub-area block.
#define PMED_SECTION_WORK_SIZE 948
struct PMedReaderBinding {
  HGLOBAL block;
  HMODULE module;
  PMedReadEntry fcrmain;
  PMedFreeEntry fcmfree;
  PMedWriteEntry fcwmain;
  FormDefRequest request;
  FormDefContext context;
  FormDefDiag diag;
  FormDefDirEntry directory[FORMDEF_DIRECTORY_ENTRIES];
  FormDefBlock blocks[FORMDEF_BLOCK_ENTRIES];
  BYTE fullSubstitute[4];  // this read's own full-width substitute (UCS-2 and two zero bytes)
  BYTE* sectionWork;       // PMED_SECTION_WORK_SIZE bytes; its first word keeps the block count
};

// The load work area of one form file load.
#define PMED_WORK_NAME_AREA 1024
#define PMED_WORK_AREA 16384
struct PMedLoadWork {
  LONG* lastError;  // the form cache's last load error and detail
  LONG* lastDetail;
  WORD optionFlags;  // a copy of the form cache's option flags
  BYTE* fileBlock;   // the form file read whole, until a road takes it
  DWORD fileLength;
  const BYTE* records;            // the start of the file's records
  FormDefContext* readerContext;  // the reader's context of a form read through the reader
  const BYTE* header;             // the reader's converted header (directory entry 100)
  char names[PMED_WORK_NAME_AREA];
  BYTE work[PMED_WORK_AREA];
};

// ---- the cache (form_cache.cpp) ----------------------------------------------
int mpccm110_mrfr(MpFormCache* cache, const char* name, PMedDef** media);
PMedCacheEntry* mpccm112_minfo(PMedCacheEntry* first, const char* name);
int mpccm140_mdel(MpFormCache* cache, PMedCacheEntry* entry);
void pmed_DropCurrent(MpFormCache* cache);
void pmed_ReleaseEntry(PMedDef* media, PMedCacheEntry* entry);
char* pmed_LastPath(MpFormCache* cache);
void pmed_ClearLastPath(MpFormCache* cache);
// Evicts the least recently used form file; false when none can go.
bool pmed_EvictOne(MpFormCache* cache);

// ---- user media (form_cache.cpp): forms a caller hands over as tables in the
// form-definition reader's layout (a converted header with its pointer table).
// 0 registered; -1 not built (the load error says why); -2 no entry could be
// freed; -3 the log copy failed (the status is set).
int mpccm113_umtbl(MpFormCache* cache, const char* name, const BYTE* table);
// Registers a user medium under the name: 0 or -1 with the status set.
int mpccm102_ument(MpStatusContext* s, MpFormCache* cache, const char* name, const BYTE* table);
// Removes the user medium of that name: 0 or -1 with the status set.
int mpccm103_umdel(MpStatusContext* s, MpOutput* o, const char* name);

// ---- loading a form file (form_file.cpp) -----------------------------------------
PMedLoadWork* pmed_NewWork(PMedLoadWork** work);
void pmed_FreeWork(PMedLoadWork* work);
// Finds, reads and builds the named form; null with the cache's load error.
PMedDef* pmed_LoadFormFile(MpFormCache* cache, const char* name);
// Reads a form file whole into a new block; 0, or the load error
// (-1 memory, -6 open, -7 size, -8 read failed, empty or short).
int pmed_ReadFormFile(EXMPTBL* module, const char* path, BYTE** block, DWORD* length);

// ---- the form-definition reader (form_reader.cpp) ----------------------------------
int PMedAddrset(PMedDef* media, const PMedLoadParams* load);
// The binding's context and diagnostic block for a read or write: the
// built-in layout tables, the address fix-up, the binding's own directory
// and block list, no classification of failures.
void pmed_BindContext(PMedReaderBinding* binding);
int PMedFcRead(PMedDef* media, PMedLoadWork* work, const char* name, const PMedLoadParams* load);
void PMedFcFree(PMedDef* media);
// Writes a user medium into the print log folder as a form-definition file
// (nothing without a log folder); 0 or -1. The caller's tables are not
// changed.
int PMedMdtlog(MpFormCache* cache, PMedDef* media, const BYTE* table, const PMedLoadParams* load, const char* name);
// The reader's request as PMedFcRead fills it before the call (also for
// tests, which compare it with what the reader is asked).
void pmed_FillRequest(FormDefRequest* request, BYTE fullSubstitute[4], const char* name, const PMedLoadParams* load);

// Builds a media definition from the reader's tables; 0, or -1 with the
// load error written through the work area.
int pmed_BuildFromTables(PMedDef* media, PMedLoadWork* work, FormDefContext* context, const PMedLoadParams* load);
