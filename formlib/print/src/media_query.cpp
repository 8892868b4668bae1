// Queries of a media definition: fields and groups by name, walks of the
// fields, lines and groups, and the exported PMed* calls.
#include "form_cache.h"

namespace {

// Names compare as raw bytes, 6 of them when nameWidth is 1 and 8 otherwise, so the caller's name
// must be blank-padded to that width.
bool sameName(const PMedDef* m, const char* a, const char* b) {
  return std::memcmp(a, b, m->nameWidth == 1 ? 6 : 8) == 0;
}

void useGroupLists(PMedDef* m, PMedGroup* g) {
  PMedQuery& q = m->query;
  q.rangeEnd = g->memberCount;
  q.rangeLines = g->lineRecordCount;
  q.list = g->members;
  q.lineList = g->lines;
}

}  // namespace

// The table class and selector pick the array, and an index at or past that array's count gives
// null. Callers cast the result to PMedFieldHead, so the head must stay at the start of the record
// types.
void* pmed_EntryRecord(PMedDef* m, const PMedDirEntry* e) {
  if (e->tableClass == 2) return e->index < m->graphicFieldCount ? &m->graphicFields[e->index] : nullptr;
  switch (e->selector) {
    case 1:
    case 2:
    case 4:
    case 8: {
      const int t = e->selector == 1 ? 0 : e->selector == 2 ? 1 : e->selector == 4 ? 2 : 3;
      return e->index < m->optionFieldCount[t] ? &m->optionFields[t][e->index] : nullptr;
    }
    case 16:
      return e->index < m->barcodeFieldCount ? &m->barcodeFields[e->index] : nullptr;
    default:
      return e->index < m->charFieldCount ? &m->charFields[e->index] : nullptr;
  }
}

// Ends a walk without touching classFilter, groupCursor, walkFlags or currentGroup; a group found
// by name therefore stays current for the graphic search in PMedSchName.
void pmed_ClearQuery(PMedDef* m) {
  PMedQuery& q = m->query;
  q.cursor = 0;
  q.walkMode = 0;
  q.rangeEnd = 0;
  q.rangeLines = 0;
  q.list = nullptr;
  q.lineList = nullptr;
}

void pmed_ResetQuery(PMedDef* m) {
  pmed_ClearQuery(m);
  m->query.classFilter = 0;
  m->query.groupCursor = 0;
  m->query.walkFlags = 0;
}

PMedGroup* pmed_FirstGroup(PMedDef* m) {
  PMedQuery& q = m->query;
  q.walkFlags &= WORD(~3);
  q.cursor = 0;
  q.walkMode = 0;
  if (m->groupCount == 0) return nullptr;
  useGroupLists(m, &m->groups[0]);
  return &m->groups[0];
}

PMedLine* pmed_NextFreeLine(PMedDef* m) {
  PMedQuery& q = m->query;
  q.walkFlags &= WORD(~1);
  if (!(q.walkFlags & 2)) {
    q.walkFlags |= 2;
    q.cursor = 0;
  }
  if (q.cursor < m->freeLineCount) return &m->freeLines[q.cursor++];
  q.cursor = 0;
  return nullptr;
}

// Returns the kind that was found (0 group, 1 field, 2 graphic) or -1, and leaves *out unset on
// -1. Kind 0 goes on to the fields when no group has the name, so it can return 1.
ZUN_EXPORT int PMedSchName(void** out, PMedDef* m, const char* name, int kind) {
  PMedQuery& q = m->query;
  q.walkFlags &= WORD(~3);
  if (kind == 0) {
    for (WORD i = 0; i < m->groupCount; ++i) {
      PMedGroup* g = &m->groups[i];
      if (!sameName(m, g->name, name)) continue;
      *out = g;
      q.cursor = 0;
      q.walkMode = 0;
      useGroupLists(m, g);
      q.currentGroup = g;
      return 0;
    }
    kind = 1;
  }
  if (kind == 1) {
    for (DWORD i = 0; i < m->directoryCount; ++i) {
      const PMedDirEntry& e = m->directory[i];
      if (e.tableClass != 1 || !sameName(m, e.name, name)) continue;
      *out = pmed_EntryRecord(m, &e);
      pmed_ClearQuery(m);
      return 1;
    }
    return -1;
  }
  if (kind == 2) {
    auto search = [&](const PMedDirEntry* list, DWORD count) -> void* {
      for (DWORD i = 0; list && i < count; ++i)
        if (list[i].tableClass == 2 && sameName(m, list[i].name, name)) return pmed_EntryRecord(m, &list[i]);
      return nullptr;
    };
    // A graphic in the current group wins over one of the same name elsewhere in the directory.
    void* found = q.currentGroup ? search(q.currentGroup->members, q.currentGroup->memberCount) : nullptr;
    if (!found) found = search(m->directory, m->directoryCount);
    if (!found) return -1;
    *out = found;
    pmed_ClearQuery(m);
    return 2;
  }
  return -1;
}

ZUN_EXPORT PMedConst* PMedGetConst(PMedDef* m) { return &m->constants; }

// Bit 15 of mode walks the whole directory, otherwise the lists set by the last group call are
// used. The low bits choose fields (1), graphics (2) or lines (3), and changing that choice
// restarts the cursor.
ZUN_EXPORT void* PMedGetFld(PMedDef* m, int mode) {
  PMedQuery& q = m->query;
  q.walkFlags &= WORD(~2);
  if ((mode & 0x8000) && !(q.walkFlags & 1)) {
    q.walkFlags |= 1;
    q.list = m->directory;
    q.rangeEnd = WORD(m->directoryCount);
    q.walkMode = 0;
    q.rangeLines = 0;
    q.lineList = nullptr;
  }
  const int walk = mode & 0x7FFF;
  if (walk == 1 || walk == 2 || walk == 3) {
    if (q.walkMode != walk) {
      q.walkMode = BYTE(walk);
      q.cursor = 0;
    }
    if (walk == 3) {
      if (q.lineList && q.cursor < q.rangeLines) return &q.lineList[q.cursor++];
    } else {
      while (q.list && q.cursor < q.rangeEnd) {
        const PMedDirEntry& e = q.list[q.cursor++];
        if (e.tableClass == walk) return pmed_EntryRecord(m, &e);
      }
    }
  }
  // Clearing bit 0 makes the next call with bit 15 load the directory again from its first entry.
  q.walkFlags &= WORD(~1);
  q.cursor = 0;
  return nullptr;
}

// Repeated calls with one class step through its groups, because groupCursor stays behind the last
// hit. After the null it stays there, until another class is asked for or pmed_ResetQuery runs.
ZUN_EXPORT PMedGroup* PMedGetGroup(PMedDef* m, int sectionClass) {
  PMedQuery& q = m->query;
  q.walkFlags &= WORD(~3);
  if (sectionClass != q.classFilter) {
    q.classFilter = SHORT(sectionClass);
    q.groupCursor = 0;
    q.cursor = 0;
    q.walkMode = 0;
  }
  for (WORD i = q.groupCursor; i < m->groupCount; ++i) {
    PMedGroup* g = &m->groups[i];
    if (g->sectionClass != sectionClass) continue;
    useGroupLists(m, g);
    q.groupCursor = WORD(i + 1);
    return g;
  }
  return nullptr;
}

// The search ends at the first entry that is neither field nor graphic; fields without a program
// name are passed over.
ZUN_EXPORT PMedDirEntry* PMedPrg2FldName(PMedDef* m, const char* externalName) {
  for (DWORD i = 0; i < m->directoryCount; ++i) {
    PMedDirEntry* e = &m->directory[i];
    if (e->tableClass != 1 && e->tableClass != 2) return nullptr;
    const auto* h = static_cast<const PMedFieldHead*>(pmed_EntryRecord(m, e));
    if (h && h->externalName && std::strcmp(h->externalName, externalName) == 0) return e;
  }
  return nullptr;
}

// Makes the named form the current form of the output whose form cache is
// given (the open area's formContext), loading it when it is not cached.
// The extended-edition check is left off for these loads.
ZUN_EXPORT PMedDef* PMedChange(void* formCache, const char* formName) {
  auto* cache = static_cast<MpFormCache*>(formCache);
  if (!cache) return nullptr;  // an output whose open could not make its form cache
  cache->optionFlags &= WORD(~PMED_CHECK_EDITION);
  PMedDef* media = nullptr;
  const int found = mpccm110_mrfr(cache, formName, &media);
  cache->optionFlags &= WORD(~PMED_CHECK_EDITION);
  return found < 0 ? nullptr : media;
}
