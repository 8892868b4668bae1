// The built-in double-width tables (generated at build time) and the
// double-width test behind the UCS-2 character class.
#include <cstring>
#include <string>

#include "double_width.h"
#include "platform_state.h"

namespace mp12 {
#include "mp12_width_tables.inc"

// Holds one bit per UCS-2 code point for double width, and merges changes for single font faces
// into these bits. ExMpUniInfoTblCtl hands out mask areas kept in a header. ExMpUniCharWidthComCrt
// merges the header's common entry into the context's common table, and ExMpUniCharWidthFntCrt
// builds one table per face. ExMpUniCharWidthUse then points the context at one of these tables,
// and isDoubleWidth reads whichever is current. Face tables must be built before they can be
// selected; until then the common table is used.
const BYTE* defaultWidthTable1() { return kWidthTable1; }
const BYTE* defaultWidthTable2() { return kWidthTable2; }

void installWidthTables(EXMPTBL* context) {
  context->defaultWidthTable1 = kWidthTable1;
  context->defaultWidthTable2 = kWidthTable2;
  // The context gets a copy of its own because later merges write into the common table, while the
  // built-in table must stay unchanged.
  std::memcpy(context->commonDoubleWidthTable, kWidthTable1, kWidthTableBytes);
  context->currentDoubleWidthTable = context->commonDoubleWidthTable;
}

bool isDoubleWidth(EXMPTBL* context, unsigned codePoint) {
  // Answered before the lock is taken, so no table or merge can make these characters double
  // width.
  if (codePoint <= 0x7F) return false;
  Lock1 lock;
  // For 0x3042 this reads byte 0x608 with bit mask 0x20, since 0x3042 leaves 2 when divided by 8.
  // Bits above the low 16 are dropped, so 0x13042 reads the same bit.
  return tableBit(context->currentDoubleWidthTable, codePoint);
}

}  // namespace mp12

namespace mp12 {
namespace {

// Bits set in the mask are taken from the value and the others keep their state: table 0xF0, mask
// 0x3C and value 0x0C give 0xCC. The value is ORed in whole, so it must have no bits outside its
// mask. All three blocks must be kWidthTableBytes long.
void applyEntry(BYTE* table, const BYTE* mask, const BYTE* value) {
  for (DWORD at = 0; at < kWidthTableBytes; at += 4) {
    DWORD t, m, v;
    std::memcpy(&m, mask + at, 4);
    if (m == 0) continue;
    std::memcpy(&t, table + at, 4);
    std::memcpy(&v, value + at, 4);
    t = (t & ~m) | v;
    std::memcpy(table + at, &t, 4);
  }
}

// One zero-filled block of the given size, or null with the status set.
void* zeroedBlock(DWORD size, HGLOBAL* handle, LPDWORD status) {
  // The second element ends the list; the address of the block comes back in the first.
  ExMpSubArea list[] = {{nullptr, size}, {nullptr, EXMP_SUBAREA_END}};
  *handle = ExMpMemSpget(list, status);
  if (!*handle) {
    *status = EXMP_WIDTH_STATUS_NO_MEMORY;
    return nullptr;
  }
  return list[0].address;
}

bool sameFace(const char* a, const char* b) { return std::strncmp(a, b, EXMP_FACE_NAME_SIZE) == 0; }

// Slots lie 8192 bytes apart, so slot 2 starts at offset 16384. The caller keeps the slot below
// tableCapacity.
BYTE* faceTable(EXMPTBL* c, DWORD slot) { return static_cast<BYTE*>(c->fontTables) + slot * kWidthTableBytes; }

void makeCommonCurrent(EXMPTBL* c) {
  c->currentDoubleWidthTable = c->commonDoubleWidthTable;
  // The capacity is one past the last slot, so ExMpUniCharWidthUse cannot take this index for a
  // selected face.
  c->currentTableIndex = static_cast<WORD>(c->tableCapacity);
}

// A name of 32 bytes or more is kept, and so looked up, as its first 31.
void* faceMask(ExMpUniInfoHeader* header, LPCSTR faceName, LPDWORD status) {
  const std::string name = std::string(faceName).substr(0, EXMP_FACE_NAME_SIZE - 1);
  ExMpUniFaceEntry* last = nullptr;
  ExMpUniFaceEntry* entry = header->firstFace;
  for (DWORD i = 0; entry && i < header->faceCount; ++i, entry = entry->next) {
    if (name == entry->faceName) return entry->mask;
    // Remembering the tail lets a new face be appended, and the list order later decides which
    // slot each face gets.
    last = entry;
  }
  if (header->faceCount >= header->capacity) {
    *status = EXMP_WIDTH_STATUS_TOO_MANY_FACES;
    return nullptr;
  }
  HGLOBAL handle = nullptr;
  auto* made = static_cast<ExMpUniFaceEntry*>(zeroedBlock(sizeof(ExMpUniFaceEntry), &handle, status));
  if (!made) return nullptr;
  std::memcpy(made->faceName, name.c_str(), name.size() + 1);
  if (last) {
    last->next = made;
    // The handle is kept beside the pointer because ExMpUniInfoTblDel frees by handle.
    last->nextHandle = handle;
  } else {
    header->firstFace = made;
    header->firstFaceHandle = handle;
  }
  ++header->faceCount;
  return made->mask;
}

}  // namespace

// The first entry with this face name wins and the common entry is then left out. The merge stays
// in the current table, so the table must be selected before this call.
void applyWidthInformation(EXMPTBL* context, LPCSTR faceName) {
  auto* header = static_cast<ExMpUniInfoHeader*>(context->widthInformationTable);
  if (!header) return;
  ExMpUniFaceEntry* entry = header->firstFace;
  for (DWORD i = 0; entry && i < header->faceCount; ++i, entry = entry->next) {
    if (sameFace(entry->faceName, faceName)) {
      applyEntry(context->currentDoubleWidthTable, entry->mask, entry->value);
      return;
    }
  }
  if (header->common) applyEntry(context->currentDoubleWidthTable, header->common->mask, header->common->value);
}

}  // namespace mp12

ZUN_EXPORT void* ExMpUniInfoTblCtl(int operation, ExMpUniInfoHeader* header, LPCSTR faceName, LPDWORD status) {
  *status = 0;
  // Operation 0 makes a new header and ignores the one passed in; 1 returns the common mask and 2
  // the mask of a face.
  if (operation == 0) {
    HGLOBAL handle = nullptr;
    auto* made = static_cast<ExMpUniInfoHeader*>(mp12::zeroedBlock(sizeof(ExMpUniInfoHeader), &handle, status));
    if (!made) return nullptr;
    made->capacity = EXMP_WIDTH_FACES;
    made->handle = handle;
    return made;
  }
  if (!header || (operation != 1 && operation != 2) || (operation == 2 && !faceName)) {
    *status = EXMP_WIDTH_STATUS_NO_HEADER;
    return nullptr;
  }
  if (operation == 2) return mp12::faceMask(header, faceName, status);
  // The common entry is made on the first request, and later requests return the same mask with
  // its contents kept.
  if (!header->common) {
    header->common =
        static_cast<ExMpUniCommonEntry*>(mp12::zeroedBlock(sizeof(ExMpUniCommonEntry), &header->commonHandle, status));
    if (!header->common) return nullptr;
  }
  return header->common->mask;
}

ZUN_EXPORT void ExMpUniInfoTblDel(ExMpUniInfoHeader* header) {
  if (!header) return;
  ExMpUniFaceEntry* entry = header->firstFace;
  HGLOBAL handle = header->firstFaceHandle;
  while (entry) {
    // Both links are read before the entry is freed, since the handle of each following entry is
    // stored in the one before it.
    ExMpUniFaceEntry* next = entry->next;
    HGLOBAL nextHandle = entry->nextHandle;
    ExMpMemSpdel(handle);
    entry = next;
    handle = nextHandle;
  }
  if (header->commonHandle) ExMpMemSpdel(header->commonHandle);
  ExMpMemSpdel(header->handle);
}

ZUN_EXPORT ExMpUniInfoHeader* ExMpUniInfoTblAdrSet(EXMPTBL* context, ExMpUniInfoHeader* header) {
  context->widthInformationTable = header;
  return header;
}

ZUN_EXPORT void ExMpUniCharWidthComCrt(EXMPTBL* context, ExMpUniInfoHeader* header, int mode) {
  // Mode 2 starts again from table 2. With another mode the merge goes on top of what the common
  // table already holds.
  if (mode == 2) std::memcpy(context->commonDoubleWidthTable, mp12::kWidthTable2, mp12::kWidthTableBytes);
  if (header && header->common)
    mp12::applyEntry(context->commonDoubleWidthTable, header->common->mask, header->common->value);
  context->widthTableMode = static_cast<BYTE>(mode);
}

// Each build starts again at slot 0 and never goes past the block's slots.
ZUN_EXPORT int ExMpUniCharWidthFntCrt(EXMPTBL* context, ExMpUniInfoHeader* header, int mode, LPDWORD errorWord) {
  if (!header || header->faceCount == 0) return 0;
  if (!context->fontTables) {
    const DWORD faces = header->faceCount < EXMP_FACE_TABLES ? header->faceCount : EXMP_FACE_TABLES;
    ExMpSubArea list[] = {{nullptr, faces * mp12::kWidthTableBytes}, {nullptr, EXMP_SUBAREA_END}};
    context->fontTableHandle = ExMpMemSpget(list, errorWord);
    if (!context->fontTableHandle) return -1;
    context->fontTables = list[0].address;
    context->tableCapacity = faces;
    // The capacity has just changed, so the index that marks the common table must be set again.
    mp12::makeCommonCurrent(context);
  }
  const BYTE* base = mode == 2 ? mp12::kWidthTable2 : mp12::kWidthTable1;
  context->tableCount = 0;
  ExMpUniFaceEntry* entry = header->firstFace;
  // The first build fixes the capacity: a block made for 3 faces still gives 3 tables when the
  // header later has 5.
  for (DWORD slot = 0; entry && slot < header->faceCount && slot < context->tableCapacity;
       ++slot, entry = entry->next) {
    std::memset(context->faceNames[slot], 0, EXMP_FACE_NAME_SIZE);
    std::memcpy(context->faceNames[slot], entry->faceName, EXMP_FACE_NAME_SIZE - 1);
    BYTE* table = mp12::faceTable(context, slot);
    std::memcpy(table, base, mp12::kWidthTableBytes);
    mp12::applyEntry(table, entry->mask, entry->value);
    ++context->tableCount;
  }
  return 0;
}

ZUN_EXPORT void ExMpUniCharWidthUse(EXMPTBL* context, LPCSTR faceName, int codeKind) {
  if (codeKind != EXMP_CODE_UCS2_FACES) return;
  if (!faceName || !*faceName || context->tableCount == 0) {
    mp12::makeCommonCurrent(context);
    return;
  }
  const DWORD current = context->currentTableIndex;
  // A face that is already current needs no search; the test on tableCount rules out the common
  // table's index.
  if (current < context->tableCount && mp12::sameFace(context->faceNames[current], faceName)) return;
  for (DWORD slot = 0; slot < context->tableCount; ++slot) {
    if (mp12::sameFace(context->faceNames[slot], faceName)) {
      context->currentTableIndex = static_cast<WORD>(slot);
      context->currentDoubleWidthTable = mp12::faceTable(context, slot);
      return;
    }
  }
  mp12::makeCommonCurrent(context);
}

ZUN_EXPORT HDC ExMpUniSetDChpr(EXMPTBL* context, HDC printerDc) {
  context->printerDc = printerDc;
  return printerDc;
}
