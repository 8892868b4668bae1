// Check mode: a "CHKP" request asks whether a group would fit where it
// would be printed. The group is placed and measured by the normal write
// path with nothing printed; the output's state is saved before and
// restored after, and the caller learns the measured height.
#include <cstdlib>
#include <cstring>

#include "code_conversion.h"
#include "writer.h"

// What a check saves of the output. The device information table and the
// print state are copied whole but for the print state's parameter area
// and face buffers, which no measuring pass needs back.
struct MpCheckSave {
  DITBL device;
  BYTE printState[offsetof(MpPrintState, parameters)];
  LONG xOffset, verticalPosition, groupBase, savedLeftOrigin, frameX;
  WORD partitionIndex, partitionCount, pageContentFlags;
  PMedFrameLink* currentFrame;
  BYTE pageOpen, pageOutput;
};

namespace {

int fail(MpStatusContext* s, DWORD word, const char* routine) {
  mpStatus(s, word);
  MP_TRACE(s, routine, nullptr, 0);
  return -1;
}

// The placement types: line control, positioning code and how the count
// is taken.
struct Placement {
  WORD type;
  BYTE control;
  BYTE code;
};
constexpr Placement kPlacements[] = {{0, 0x08, '1'}, {1, 0x04, '0'}, {2, 0x01, '2'}, {3, 0x20, '5'},
                                     {4, 0x10, '4'}, {5, 0x80, '8'}, {6, 0x40, '7'}, {99, 0x08, '1'}};

}  // namespace

int mpccm402_SetCheckData(MpStatusContext* s, MpOutput* o, const void* data) {
  const char* routine = "mpccm402_SetCheckData";
  if (!o->checkMode) return 0;
  const auto* r = static_cast<const MpCheckPointRecord*>(data);
  if (!r) return fail(s, MpStatusWord('2', '6', 0x49, 0x30), routine);
  MpCheckLimit& limit = o->checkLimit;
  limit = MpCheckLimit{};
  if (mpQualifierIs(o, "  ")) {
    limit.kind = 1;
  } else if (mpQualifierIs(o, "PT")) {
    limit.kind = 2;
    char name[16] = {};
    LONG n = 0;
    int error = 0;
    if (!r->namedGroup || !o->media ||
        !mpfcd_RecToOutBuf(o, 2, reinterpret_cast<const BYTE*>(r->namedGroup), 8, reinterpret_cast<BYTE*>(name),
                           sizeof name, &n, s, &error, 1))
      return fail(s, MpStatusWord('2', '4', 0x40, 0x00), routine);
    void* found = nullptr;
    if (PMedSchName(&found, o->media, name, 0) != 0 || !found || std::memcmp(name, "@ALLF", 5) == 0)
      return fail(s, MpStatusWord('2', '4', 0x40, 0x00), routine);
    limit.namedGroup = static_cast<PMedGroup*>(found);
  } else if (mpQualifierIs(o, "PG") || mpQualifierIs(o, "FR")) {
    limit.kind = mpQualifierIs(o, "PG") ? 3 : 4;
    limit.position = LONG(r->position);
  } else {
    return fail(s, MpStatusWord('2', '6', 0x47, 0x30), routine);
  }
  const Placement* p = nullptr;
  for (const Placement& k : kPlacements)
    if (k.type == r->placement) p = &k;
  if (!p || (r->placement == 2 && r->lineCount == 0)) return fail(s, MpStatusWord('2', '6', 0x49, 0x30), routine);
  o->positionFlags = p->control;
  o->positioningCode = p->code;
  o->positioningValue = r->placement == 2 ? DWORD(r->lineCount - 1) : r->placement == 99 ? 0 : r->lineCount;
  limit.topCheck = r->placement == 99;
  limit.verbCode = p->code;
  limit.lineCount = WORD(o->positioningValue);
  std::memcpy(limit.groupName, r->groupName, 8);
  // The group to measure waits in the pending-group area; its record data
  // is the caller's.
  std::memset(o->pendingGroup, 0, 16);
  o->pendingGroup[0] = 1;
  std::memcpy(o->pendingGroup + 4, r->groupName, 8);
  o->checkData = static_cast<const BYTE*>(r->data);
  return 0;
}

// The measuring pass has added the group's growth to its height.
void mpccm403_CheckReport(MpOutput* o) { o->writerValue = DWORD(o->groupHeight); }

int mpccm400_SaveInfo(MpStatusContext* s, MpOutput* o) {
  if (!o->checkMode) return 0;
  if (!o->checkSave) o->checkSave = static_cast<MpCheckSave*>(std::calloc(1, sizeof(MpCheckSave)));
  if (!o->checkSave) return fail(s, MpStatusWord('0', '9', 0x90, 0x30), "mpccm400_SaveInfo");
  MpCheckSave& k = *o->checkSave;
  k.device = *o->device;
  std::memcpy(k.printState, &o->deviceBlock->print, sizeof k.printState);
  k.xOffset = o->xOffset;
  k.verticalPosition = o->verticalPosition;
  k.groupBase = o->groupBase;
  k.savedLeftOrigin = o->savedLeftOrigin;
  k.frameX = o->frameX;
  k.partitionIndex = o->partitionIndex;
  k.partitionCount = o->partitionCount;
  k.currentFrame = o->currentFrame;
  k.pageContentFlags = o->pageContentFlags;
  k.pageOpen = o->pageOpen;
  k.pageOutput = o->pageOutput;
  return 0;
}

// The restore puts the saved state back, but every field that owns memory
// or points back keeps its present value, so that a buffer grown or made
// during the check is neither leaked nor freed twice.
void mpccm401_RestoreInfo(MpOutput* o) {
  if (!o->checkMode || !o->checkSave) return;
  const MpCheckSave& k = *o->checkSave;
  DITBL* d = o->device;
  const DITBL now = *d;
  *d = k.device;
  d->charTable = now.charTable;
  d->commandInfo = now.commandInfo;
  d->breakTables = now.breakTables;
  d->output = now.output;
  d->module = now.module;
  d->statusContext = now.statusContext;
  d->pageCounter = now.pageCounter;
  d->deferredStatus = now.deferredStatus;
  d->groupGrowth = now.groupGrowth;
  d->deferredDetail = now.deferredDetail;
  d->printerOptions = BYTE(d->printerOptions | (now.printerOptions & 0x10));
  std::memcpy(&o->deviceBlock->print, k.printState, sizeof k.printState);
  o->xOffset = k.xOffset;
  o->verticalPosition = k.verticalPosition;
  o->groupBase = k.groupBase;
  o->savedLeftOrigin = k.savedLeftOrigin;
  o->frameX = k.frameX;
  o->partitionIndex = k.partitionIndex;
  o->partitionCount = k.partitionCount;
  o->currentFrame = k.currentFrame;
  o->pageContentFlags = k.pageContentFlags;
  o->pageOpen = k.pageOpen;
  o->pageOutput = k.pageOutput;
}

void mpccm_CheckFree(MpOutput* o) {
  std::free(o->checkSave);
  o->checkSave = nullptr;
}
