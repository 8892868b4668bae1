// The form cache of an output: made at open, its entry lists and lookups by
// name, eviction, the load control of a form change and the release of
// every cached form at close.
#include "q9tvmplg/q9tvmplg.h"
#include "reader_tables.h"
#include "writer.h"

namespace {

// Substitute characters used when the environment gives none.
const BYTE kHalfSubstitute = '_';
const BYTE kFullSubstitute[2] = {0x81, 0x51};
// Capacity used when the environment gives none (MEDCNT absent or 0).
const WORD kDefaultCapacity = 16;

void unlink(PMedEntryList& list, PMedCacheEntry* e) {
  (e->previous ? e->previous->next : list.head) = e->next;
  (e->next ? e->next->previous : list.tail) = e->previous;
  e->previous = e->next = nullptr;
}

void pushHead(PMedEntryList& list, PMedCacheEntry* e) {
  e->previous = nullptr;
  e->next = list.head;
  (list.head ? list.head->previous : list.tail) = e;
  list.head = e;
}

void pushTail(PMedEntryList& list, PMedCacheEntry* e) {
  e->next = nullptr;
  e->previous = list.tail;
  (list.tail ? list.tail->next : list.head) = e;
  list.tail = e;
}

// A released media definition is no longer the output's current form; the
// output's next record that names it loads it again.
void forgetMedia(MpFormCache* c, const PMedDef* media) {
  MpOutput* o = c->output;
  if (!o || !media || o->media != media) return;
  o->media = nullptr;
  mpcDropFormReferences(o);
  if (o->currentFormName) o->currentFormName[0] = 0;
}

// Releases the entry's media definition and puts the entry back on the
// free list.
void dropEntry(MpFormCache* c, PMedCacheEntry* e) {
  forgetMedia(c, e->media);
  pmed_ReleaseEntry(e->media, e);
  e->media = nullptr;
  mpccm140_mdel(c, e);
}

void copyText(char* to, const char* from, size_t size) {
  std::strncpy(to, from ? from : "", size - 1);
  to[size - 1] = 0;
}

}  // namespace

MpFormCache* mpcFormCache(const MpOutput* o) { return static_cast<MpFormCache*>(o->formContext); }

int mpccm101_medts(MpStatusContext* s, MpOutput* o, WORD capacity, const char* formDirectory, const char* suffix,
                   BYTE readerFlag, BYTE recordCodeSystem, BYTE recordSwitch, BYTE byteOrderSwitch,
                   const BYTE halfSubstitute[2], const BYTE fullSubstitute[3], DWORD conversionOption,
                   EXMPTBL* module) {
  if (capacity == 0) capacity = kDefaultCapacity;
  ExMpSubArea list[3] = {
      {nullptr, sizeof(MpFormCache)}, {nullptr, DWORD(sizeof(PMedCacheEntry) * capacity)}, {nullptr, EXMP_SUBAREA_END}};
  DWORD errorWord = 0;
  HGLOBAL block = ExMpMemSpget(list, &errorWord);
  if (!block) {
    mpStatus(s, MpStatusWord('2', '1', 0x50, 0), LONG(errorWord));
    MP_TRACE(s, "mpccm101_medts err rtn", "ExMpMemSpget", errorWord);
    return -1;
  }
  auto* c = static_cast<MpFormCache*>(list[0].address);
  std::memset(c, 0, sizeof *c);
  std::memcpy(c->tag, "MEDT", 4);
  c->block = block;
  c->capacity = capacity;
  c->entries = static_cast<PMedCacheEntry*>(list[1].address);
  for (WORD i = 0; i < capacity; ++i) {
    c->entries[i] = PMedCacheEntry{};
    pushTail(c->freeList, &c->entries[i]);
  }
  copyText(c->formDirectory, formDirectory, sizeof c->formDirectory);
  // Without a form folder, forms are looked for beside the environment file.
  copyText(c->searchPath, o->environmentFolder, sizeof c->searchPath);
  copyText(c->suffix, suffix, sizeof c->suffix);
  if (o->environmentFlags & 0x8000) c->flagWord |= PMED_TRY_ALL_SUFFIXES;
  c->optionFlags = PMED_CHECK_EDITION;
  if (o->openFlags & MP_OPEN_TRACE_ATTRS) c->optionFlags |= PMED_EXTENDED_OUTPUT;
  PMedLoadParams& p = c->load;
  p.readerFlag = readerFlag;
  p.recordCodeSystem = recordCodeSystem;
  p.recordSwitch = recordSwitch;
  p.byteOrderSwitch = byteOrderSwitch;
  p.halfSubstitute[0] = halfSubstitute[0] ? halfSubstitute[0] : kHalfSubstitute;
  if (fullSubstitute[0])
    std::memcpy(p.fullSubstitute, fullSubstitute, 2);
  else
    std::memcpy(p.fullSubstitute, kFullSubstitute, 2);
  p.conversionOption = conversionOption;
  p.module = module;
  // Between calls the load reports through the output's own context, so
  // that a PMedChange outside a call never writes into a finished call's.
  p.status = &o->ownStatus;
  c->output = o;
  o->formContext = c;
  return 0;
}

// The form cache of an output, with the environment's form settings. The
// reader gives UCS-2 texts (for Unicode records) in the byte order of the
// output's own conversions, which read the form's texts (a PDF output's is
// big-endian whatever the environment says).
int mpcFormLoad(MpStatusContext* s, MpOutput* o) {
  const DolpEnvRecord* env = o->environment;
  const BYTE half[2] = {BYTE(env->substituteHalf), 0};
  const BYTE full[3] = {BYTE(env->substituteFull[0]), BYTE(env->substituteFull[1]), 0};
  return mpccm101_medts(s, o, env->formLoadWord, env->formFolder, env->formSuffix, env->readerSetting == 0,
                        o->recordCodeKind, o->recordSwitch, o->byteOrderSwitch, half, full, env->readerOption,
                        o->module);
}

void mpc_FormFree(MpOutput* o) {
  MpFormCache* c = mpcFormCache(o);
  o->media = nullptr;
  mpcDropFormReferences(o);
  o->formContext = nullptr;
  if (!c) return;
  c->output = nullptr;
  while (c->inUse.head) dropEntry(c, c->inUse.head);
  ExMpMemSpdel(c->block);
}

PMedCacheEntry* mpccm112_minfo(PMedCacheEntry* e, const char* name) {
  for (; e; e = e->next)
    if (std::strcmp(e->name, name) == 0) return e;
  return nullptr;
}

int mpccm140_mdel(MpFormCache* c, PMedCacheEntry* e) {
  if (e->kind < kEntryForm || e->kind > kEntryUserMedium) return -1;
  unlink(c->inUse, e);
  pushHead(c->freeList, e);
  --c->counters[e->kind];
  e->kind = kEntryFree;
  if (c->current == e) c->current = nullptr;
  return 0;
}

void pmed_ReleaseEntry(PMedDef* media, PMedCacheEntry* e) { pmed_Release(media, e->kind == kEntryUserMedium); }

void pmed_DropCurrent(MpFormCache* c) {
  c->current = nullptr;
  PMedCacheEntry* recent = c->inUse.head;
  if (recent && recent->kind != kEntryUserMedium) dropEntry(c, recent);
}

char* pmed_LastPath(MpFormCache* c) { return c->lastPath; }
void pmed_ClearLastPath(MpFormCache* c) { std::memset(c->lastPath, 0, sizeof c->lastPath); }

bool pmed_EvictOne(MpFormCache* c) {
  const BYTE kind = c->counters[kEntryForm] ? kEntryForm : c->counters[kEntryExtendedForm] ? kEntryExtendedForm : 0;
  if (!kind) return false;
  for (PMedCacheEntry* e = c->inUse.tail; e; e = e->previous) {
    if (e->kind != kind) continue;
    dropEntry(c, e);
    return true;
  }
  return false;
}

int mpccm110_mrfr(MpFormCache* c, const char* name, PMedDef** media) {
  if (PMedCacheEntry* found = mpccm112_minfo(c->inUse.head, name)) {
    if (c->inUse.head != found) {
      unlink(c->inUse, found);
      pushHead(c->inUse, found);
    }
    pmed_ResetQuery(found->media);
    *media = found->media;
    if (c->current == found) return 2;
    c->current = found;
    return 1;
  }
  c->current = nullptr;
  PMedDef* loaded = pmed_LoadFormFile(c, name);
  if (!loaded) return -1;
  if (!c->freeList.head && !pmed_EvictOne(c)) {
    pmed_Release(loaded, 0);
    return -3;
  }
  PMedCacheEntry* e = c->freeList.head;
  unlink(c->freeList, e);
  pushHead(c->inUse, e);
  copyText(e->name, name, sizeof e->name);
  e->media = loaded;
  e->kind = (loaded->constants.conversionFlags & 0x80) ? kEntryExtendedForm : kEntryForm;
  ++c->counters[e->kind];
  c->current = e;
  *media = loaded;
  return 0;
}

namespace {

struct LoadStatus {
  LONG lastError;
  char first, second;
  BYTE site, group;
};

// The status of a failed load by the form cache's last load error.
const LoadStatus kLoadStatuses[] = {
    {-11, '3', '2', 0x52, 0x30}, {-5, '3', '2', 0x51, 0x30}, {-4, '3', '8', 0x50, 0x30},
    {-3, '3', '2', 0x50, 0x30},  {-2, 'C', '7', 0x50, 0x00}, {-1, '2', '3', 0x50, 0x00},
};

// The media record reader's details of a load error -1 that say the form's
// tables contradict themselves (-10 a zero pitch or count that the layout
// divides by, -15 a table or record that does not fit): the form's fault,
// reported as a form definition error (26), not as memory (23).
bool damagedForm(LONG lastError, LONG detail) { return lastError == -1 && (detail == -10 || detail == -15); }

DWORD loadFailureStatus(LONG lastError, LONG detail) {
  if (damagedForm(lastError, detail)) return MpStatusWord('2', '6', 0x50, 0x30);
  for (const LoadStatus& l : kLoadStatuses)
    if (l.lastError == lastError) return MpStatusWord(l.first, l.second, l.site, l.group);
  return MpStatusWord('2', '2', 0x50, 0x30);
}

}  // namespace

int mpccm100_mcntl(MpStatusContext* s, MpOutput* o, const char* name) {
  MpFormCache* c = mpcFormCache(o);
  o->media = nullptr;
  mpcDropFormReferences(o);
  PMedDef* media = nullptr;
  c->load.status = s;
  const int found = mpccm110_mrfr(c, name, &media);
  c->load.status = &o->ownStatus;
  if (found < 0) {
    if (found == -3)
      mpStatus(s, MpStatusWord('C', '8', 0x50, 0x30));
    else if (found == -2)
      mpStatus(s, MpStatusWord('3', '8', 0x50, 0x30));
    else
      mpStatus(s, loadFailureStatus(c->lastError, c->lastDetail), c->lastDetail);
    MP_TRACE(s, "mpccm100_mcntl", "mpccm110_mrfr(MedLoad)", DWORD(c->lastError));
    return -1;
  }
  const PMedConst* constants = PMedGetConst(media);
  if (o->recordLength && o->recordLength < DWORD(constants->dataLength)) {
    pmed_DropCurrent(c);
    mpStatus(s, MpStatusWord('0', '8', 0x50, 0x30));
    MP_TRACE(s, "mpccm100_mcntl", "PMedGetConst", o->recordLength);
    return -1;
  }
  o->media = media;
  if (mpcdt_FormLines(s, o) < 0) {
    o->media = nullptr;
    MP_TRACE(s, "mpccm100_mcntl", "mpcdt_FormLines", 0);
    return -1;
  }
  mpccm_SetCharTables(s, o, 1);
  if (o->controlMode != 2) o->pageHasContent = 1;
  return 0;
}

// ---- user media ---------------------------------------------------------------------

int mpccm113_umtbl(MpFormCache* c, const char* name, const BYTE* table) {
  if (!c->freeList.head && !pmed_EvictOne(c)) return -2;
  PMedDef* m = pmed_NewDef();
  PMedLoadWork* w = nullptr;
  if (!m || !pmed_NewWork(&w)) {
    c->lastError = -1;
    c->lastDetail = m ? -2 : -1;
    pmed_Release(m, 1);
    return -1;
  }
  w->lastError = &c->lastError;
  w->lastDetail = &c->lastDetail;
  w->optionFlags = c->optionFlags;
  m->userMedium = 1;
  MpStatusContext* s = c->load.status;
  if (PMedMdtlog(c, m, table, &c->load, name) < 0 && s && (mpLogFlags(s->log) & LOG_FLAG_ERROR_LOGGING)) {
    mpStatus(s, MpStatusWord('1', '8', 0x51, 0));
    MP_TRACE(s, "mpccm113_umtbl", "PMedMdtlog", 0);
    pmed_FreeWork(w);
    pmed_Release(m, 1);
    return -3;
  }
  const bool built = pmed_BuildFromHeader(m, w, table, &c->load) == 0;
  pmed_FreeWork(w);
  if (built && !(m->constants.conversionFlags & 4) && pmed_ConvertGrid(m) < 0) {
    c->lastError = -1;
    c->lastDetail = -7;
    pmed_Release(m, 1);
    return -1;
  }
  if (!built) {
    pmed_Release(m, 1);
    return -1;
  }
  pmed_ResetQuery(m);
  PMedCacheEntry* e = c->freeList.head;
  unlink(c->freeList, e);
  pushTail(c->inUse, e);
  copyText(e->name, name, sizeof e->name);
  e->media = m;
  e->kind = kEntryUserMedium;
  ++c->counters[kEntryUserMedium];
  return 0;
}

int mpccm102_ument(MpStatusContext* s, MpFormCache* c, const char* name, const BYTE* table) {
  if (PMedCacheEntry* e = mpccm112_minfo(c->inUse.head, name)) {
    if (e->kind != kEntryUserMedium) {
      mpStatus(s, MpStatusWord('C', 'G', 0x50, 0x30));
      MP_TRACE(s, "mpccm102_ument err rtn", "mpccm112_minfo", 0);
      return -1;
    }
    dropEntry(c, e);
  }
  MpStatusContext* kept = c->load.status;
  c->load.status = s;
  const int r = mpccm113_umtbl(c, name, table);
  c->load.status = kept;
  if (r == -2) {
    mpStatus(s, MpStatusWord('C', '8', 0x50, 0x30));
  } else if (r == -1) {
    const LONG e = c->lastError;
    const bool told = e == -11 || e == -5 || e == -3 || e == -1;
    mpStatus(s, told ? loadFailureStatus(e, c->lastDetail) : MpStatusWord('2', '2', 0x50, 0x30), c->lastDetail);
  }
  if (r < 0) {
    MP_TRACE(s, "mpccm102_ument err rtn", "mpccm113_umtbl", DWORD(r));
    return -1;
  }
  return 0;
}

int mpccm103_umdel(MpStatusContext* s, MpOutput* o, const char* name) {
  MpFormCache* c = mpcFormCache(o);
  PMedCacheEntry* e = mpccm112_minfo(c->inUse.head, name);
  if (!e || e->kind != kEntryUserMedium) {
    mpStatus(s, MpStatusWord('C', '9', e ? 0x50 : 0x51, 0x30));
    MP_TRACE(s, "mpccm103_umdel err rtn", "mpccm112_minfo", 0);
    return -1;
  }
  // The page of the medium ends before it goes.
  const bool pageOpen = !o->pageEnded && (o->pageHasContent || o->lineIndex != 0);
  if (o->controlMode < 2 && pageOpen && mpccm231_pgskp(s, o) < 0) {
    MP_TRACE(s, "mpccm103_umdel err rtn", "mpccm231_pgskp", 0);
    return -1;
  }
  if (o->controlMode == 4 && pageOpen) {
    mpStatus(s, MpStatusWord('6', '8', 0x90, 0x30));
    MP_TRACE(s, "mpccm103_umdel err rtn", nullptr, 0);
    return -1;
  }
  if (o->currentFormName) std::memset(o->currentFormName, 0, MP_NAME_SIZE);
  dropEntry(c, e);
  return 0;
}
