// ID blocks: display blocks with their partition tables and printer
// blocks, listed in the ID list until released.
#include <cstring>

#include "interface.h"

namespace mi {

// Accepts either the address of a listed block or the address of one partition entry inside a
// display block's table. A partition match fills both fields, so callers can tell the two apart by
// testing partition. The id is only compared, not read through, so a stale or foreign pointer just
// yields an empty result, as null does.
IdFound findId(void* id) {
  IdFound found;
  if (!id) return found;
  for (State::IdEntry* e = state().ids.head; e; e = e->next) {
    if (e->block == id) {
      found.block = e->block;
      return found;
    }
    // Printer blocks carry no partition table, so reading openArea from one would interpret
    // unrelated bytes as a pointer.
    if (idTag(e->block) != PS_DISPLAY_ID_TAG) continue;
    auto* table = partitionBytes(static_cast<PsDisplayIdBlock*>(e->block)->openArea);
    WORD count = 0;
    std::memcpy(&count, table, sizeof count);
    for (WORD n = 0; n < count; ++n) {
      BYTE* entry = table + PS_PARTITION_TABLE_HEAD + PS_PARTITION_ENTRY * n;
      if (entry == id) {
        found.block = e->block;
        found.partition = entry;
        return found;
      }
    }
  }
  return found;
}

char idTag(const void* block) { return *static_cast<const char*>(block); }

// Frees only the list entry; the block itself stays with the caller. An unlisted block changes
// nothing. The return must follow release, because the loop step would read the freed entry.
void unlistId(void* block) {
  for (State::IdEntry* e = state().ids.head; e; e = e->next) {
    if (e->block == block) {
      state().ids.remove(e);
      release(e);
      return;
    }
  }
}

// The table is reachable only through the display block, so it has to go first. The flag must
// match the block's tag.
void freeIdBlock(void* block, bool display) {
  if (!block) return;
  if (display) release(partitionBytes(static_cast<PsDisplayIdBlock*>(block)->openArea));
  release(block);
}

}  // namespace mi

using namespace mi;

namespace {

// On false nothing was listed and the caller still owns the block. Caller holds the lock.
bool listId(void* block) {
  auto* entry = allocate<State::IdEntry>();
  if (!entry) return false;
  entry->block = block;
  state().ids.append(entry);
  return true;
}

// Copying bytes lets these store at offsets that need not be aligned.
void put16(BYTE* at, WORD value) { std::memcpy(at, &value, sizeof value); }
void put32(BYTE* at, DWORD value) { std::memcpy(at, &value, sizeof value); }

// A partition's address also yields its owning block, so entries that accept only whole blocks
// must test partition themselves.
PsDisplayIdBlock* displayBlock(const IdFound& f) {
  return f && idTag(f.block) == PS_DISPLAY_ID_TAG ? static_cast<PsDisplayIdBlock*>(f.block) : nullptr;
}

}  // namespace

// Returns the block's address, or 1 when count is too large or memory runs out. The lock is taken
// only for listing, since no other thread can find the block before that.
ZUN_EXPORT LONG_PTR WINAPI ps_create_displayID(int count) {
  if (count > PS_MAX_PARTITIONS) return 1;
  if (count < 1) count = 1;
  auto* block = allocate<PsDisplayIdBlock>();
  auto* table = allocate<BYTE>(PS_PARTITION_TABLE_HEAD + PS_PARTITION_ENTRY * size_t(count));
  if (!block || !table) {
    release(block);
    release(table);
    return 1;
  }
  block->tag = PS_DISPLAY_ID_TAG;
  block->openInformation[PS_DISPLAY_INFO_HEADER] = 16;
  block->openInformation[PS_DISPLAY_INFO_ATTRIBUTE] = 'S';
  put32(block->openInformation + PS_DISPLAY_INFO_FLAGS, 0x20000000u);
  // This count bounds the entry loops and index checks in findId and ps_get_iowindowSID, so it
  // must match the allocated size.
  put16(table, WORD(count));
  for (int n = 0; n < count; ++n) {
    BYTE* entry = table + PS_PARTITION_TABLE_HEAD + PS_PARTITION_ENTRY * n;
    entry[1] = 'S';
    // A starting value that ps_set_IDlong with kind 0 replaces.
    put32(entry + PS_PARTITION_LONG, 0x7FFFFFFFu);
  }
  block->openArea.partitionTable = static_cast<const DoldPartitionTable*>(static_cast<void*>(table));
  block->openArea.guard = 0;
  Locked lock;
  if (!listId(block)) {
    release(table);
    release(block);
    return 1;
  }
  return reinterpret_cast<LONG_PTR>(block);
}

ZUN_EXPORT LONG_PTR WINAPI ps_create_printerID(void) {
  auto* block = allocate<PsPrinterIdBlock>();
  if (!block) return 1;
  block->tag = PS_PRINTER_ID_TAG;
  Locked lock;
  // Counts listed blocks of both kinds before this one is added: an empty list gives 200, two
  // listed blocks give 202.
  block->idNumber = state().ids.count + 200;
  if (!listId(block)) {
    release(block);
    return 1;
  }
  return reinterpret_cast<LONG_PTR>(block);
}

// Releases whole blocks only; a partition's address gets 2, since its memory belongs to the
// block's table.
ZUN_EXPORT int WINAPI ps_release_idata(void* id) {
  Locked lock;
  const IdFound found = findId(id);
  if (!found || found.partition) return 2;
  // openArea points inside the block, so both pointers are cleared before the memory goes.
  for (Session* s = state().sessions.head; s; s = s->next) {
    if (s->idBlock == found.block) {
      s->idBlock = nullptr;
      s->openArea = nullptr;
    }
  }
  unlistId(found.block);
  freeIdBlock(found.block, idTag(found.block) == PS_DISPLAY_ID_TAG);
  return 0;
}

// Kind 0 goes with a display block and any other kind with a printer block; a mismatch gives 2.
ZUN_EXPORT int WINAPI ps_set_IDstring(void* id, int kind, const char* text) {
  Locked lock;
  const IdFound found = findId(id);
  if (!found || found.partition || !text) return 2;
  if (kind == 0 && idTag(found.block) == PS_DISPLAY_ID_TAG) {
    char* format =
        reinterpret_cast<char*>(static_cast<PsDisplayIdBlock*>(found.block)->openInformation + PS_DISPLAY_INFO_FORMAT);
    // Longer text is cut, and strncpy zero-fills after shorter text, so nothing of an earlier
    // value remains.
    std::strncpy(format, text, PS_DISPLAY_INFO_FORMAT_SIZE - 1);
    format[PS_DISPLAY_INFO_FORMAT_SIZE - 1] = '\0';
    return 0;
  }
  if (kind != 0 && idTag(found.block) == PS_PRINTER_ID_TAG) {
    char* printer = reinterpret_cast<char*>(static_cast<PsPrinterIdBlock*>(found.block)->printInformation);
    // Clearing one byte more than is copied keeps a terminator even for a name of full length.
    std::memset(printer, 0, PS_PRINTER_NAME_SIZE + 1);
    std::strncpy(printer, text, PS_PRINTER_NAME_SIZE);
    return 0;
  }
  return 2;
}

// Kinds 0 to 3 need the block's own address, 4 to 7 a partition's. Kind 6, for example, lands 4
// bytes past PS_PARTITION_SHORTS. Other kinds store nothing yet return 0.
ZUN_EXPORT int WINAPI ps_set_IDshort(void* id, int kind, int value) {
  Locked lock;
  const IdFound found = findId(id);
  PsDisplayIdBlock* block = displayBlock(found);
  if (!block) return 2;
  if (kind >= 0 && kind <= 3) {
    if (found.partition) return 2;
    put16(block->openInformation + PS_DISPLAY_INFO_SHORTS + 2 * kind, WORD(value));
  } else if (kind >= 4 && kind <= 7) {
    if (!found.partition) return 2;
    put16(found.partition + PS_PARTITION_SHORTS + 2 * (kind - 4), WORD(value));
  }
  return 0;
}

ZUN_EXPORT int WINAPI ps_set_IDlong(void* id, int kind, LONG value) {
  Locked lock;
  const IdFound found = findId(id);
  if (!displayBlock(found) || !found.partition) return 2;
  if (kind == 0) put32(found.partition + PS_PARTITION_LONG, DWORD(value));
  return 0;
}

// Bits accumulate over calls and are not cleared here: flags 0x1100 adds 0x20400000 to the option
// word. Unlisted bits are ignored.
ZUN_EXPORT int WINAPI ps_setID_message(void* id, DWORD flags) {
  static constexpr struct {
    DWORD request;
    DWORD message;
  } kFlags[] = {{0x100, 0x20000000},  {0x1000, 0x400000},   {0x10000, 0x200000},
                {0x100000, 0x100000}, {0x1000000, 0x80000}, {0x10000000, 0x40000}};
  Locked lock;
  PsDisplayIdBlock* block = displayBlock(findId(id));
  if (!block) return 2;
  for (const auto& f : kFlags) {
    if (flags & f.request) block->openArea.optionWord |= f.message;
  }
  return 0;
}

// Only the low three bits count, and 7 is stored as 6: code 9 gives 1, code 15 gives 6.
ZUN_EXPORT int WINAPI ps_setID_codetype(void* id, int code) {
  Locked lock;
  PsDisplayIdBlock* block = displayBlock(findId(id));
  if (!block) return 2;
  const int type = code & 7;
  block->openArea.codeType = BYTE(type == 7 ? 6 : type);
  return 0;
}

ZUN_EXPORT int WINAPI ps_setID_post_window(void* id, HWND window) {
  Locked lock;
  PsDisplayIdBlock* block = displayBlock(findId(id));
  if (!block) return 2;
  block->postWindow = DWORD(reinterpret_cast<ULONG_PTR>(window));
  return 0;
}

// Numbers start at 1, so 3 selects the entry at index 2. The address can be passed to the setters
// as an id and is valid until the block is released. Results 1 and 2 are refusals, not addresses.
ZUN_EXPORT LONG_PTR WINAPI ps_get_iowindowSID(void* id, int number) {
  Locked lock;
  const IdFound found = findId(id);
  PsDisplayIdBlock* block = displayBlock(found);
  if (!block || found.partition) return 2;
  auto* table = partitionBytes(block->openArea);
  WORD count = 0;
  std::memcpy(&count, table, sizeof count);
  if (number < 1 || number > count) return 1;
  return reinterpret_cast<LONG_PTR>(table + PS_PARTITION_TABLE_HEAD + PS_PARTITION_ENTRY * (number - 1));
}

ZUN_EXPORT LONG_PTR WINAPI ps_get_WindowSID(LONG_PTR value) { return value; }
