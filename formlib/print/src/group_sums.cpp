// Group sums: "GRPS" opens, for a group of a report form and a break key,
// the fields of the form that carry that key and the group-sum mark; while
// the run lasts those fields are captured instead of printed and the
// heights of the records written are added up; "GRPB" (or the forced break
// before a page or form change) prints each captured field once, at the
// top, in the middle or at the bottom of the height the run covered.
#include <cstdlib>
#include <cstring>

#include "code_conversion.h"
#include "media.h"
#include "writer.h"

namespace {

int fail(MpStatusContext* s, DWORD word, const char* routine, const char* callee = nullptr, DWORD detail = 0) {
  mpStatus(s, word, LONG(detail));
  MP_TRACE(s, routine, callee, detail);
  return -1;
}

int traced(MpStatusContext* s, const char* routine, const char* callee) {
  MP_TRACE(s, routine, callee, 0);
  return -1;
}

// The blank that pads a break key: the record's code decides.
char keyBlank(const MpOutput* o) { return o->codeSystems[0] >= 3 && o->codeSystems[0] <= 6 ? char(0x40) : ' '; }

BYTE lineControlOf(const MpOutput* o) { return BYTE(o->lineControl >> 8); }
LONG countOf(const MpOutput* o) { return LONG(o->lineControlCount); }

MpGroupSumList* listOfGroup(MpOutput* o, const PMedGroup* g) {
  if (!g) return nullptr;
  for (MpGroupSumList* l = o->groupSums; l; l = l->next)
    if (l->group == g) return l;
  return nullptr;
}

MpGroupSumEntry* entryOf(MpGroupSumList* l, const PMedFieldHead* f) {
  for (MpGroupSumEntry* e = l ? l->entries : nullptr; e; e = e->next)
    if (e->field == f) return e;
  return nullptr;
}

BYTE placementOf(const PMedFieldHead* f) {
  return (f->groupSumAttribute & 0x30) == 0x10 ? 2 : (f->groupSumAttribute & 0x30) == 0x20 ? 1 : 0;
}

DWORD fieldEnd(const PMedFieldHead* f) { return DWORD(f->dataOffset > 0 ? f->dataOffset : 0) + f->length; }

// The data area serves as the record at a break: it holds the form's data
// and at least the end of every captured field, and grows for a later form
// that needs more.
bool dataAreaFor(MpOutput* o, DWORD need) {
  if (need <= o->groupSumDataSize) return true;
  auto* grown = static_cast<BYTE*>(std::realloc(o->groupSumData, need));
  if (!grown) return false;
  std::memset(grown + o->groupSumDataSize, 0, need - o->groupSumDataSize);
  o->groupSumData = grown;
  o->groupSumDataSize = need;
  return true;
}

// The run values that a break resets.
void resetRun(MpGroupSumEntry* e) {
  e->runStart = e->runBase = e->latestBase = e->latestHeight = e->total = 0;
  e->otherPosition = e->otherHeight = 0;
}

// Where the field's group starts for its one print (Part of the break):
// the run's top, its bottom (the latest record, or below a later group's
// record written inside the run), or centred over the run's height.
// The run's bottom: its latest record, or below a later group's record
// written inside the run.
LONG runBottom(const MpGroupSumEntry* e) {
  LONG bottom = e->latestBase;
  if (bottom < e->otherPosition) bottom = e->otherPosition + e->otherHeight - e->latestHeight;
  return bottom;
}

LONG breakBase(const MpOutput* o, const MpGroupSumEntry* e) {
  const PMedFieldHead* f = e->field;
  const LONG offset = f->vertical;
  if (e->placement == 0) return e->runBase;
  const LONG bottom = runBottom(e);
  if (e->placement == 2) return bottom;
  const auto* c = reinterpret_cast<const PMedCharField*>(f);
  const BYTE rotation = BYTE(c->attr.rotation & 3);
  // Size A as the field text is written: the field's, the form's, 10.5 points.
  const PMedConst& k = o->media->constants;
  const LONG size = c->attr.charSize ? c->attr.charSize : k.defaultCharSize ? k.defaultCharSize : 105;
  const LONG extent = rotation == 0 || rotation == 2 ? size * 10 : f->extent;
  const LONG centred = e->runStart + (e->total - extent) / 2;
  return rotation <= 1 ? centred + extent - offset : centred - offset;
}

// A line setting's line number and its interval in 1/7200 inch.
bool lineSetting(const WORD setting[3], SHORT* number, MpInterval* interval) {
  if (!(setting[0] & 0x8000)) return false;
  *number = SHORT((setting[0] & 0x7FFF) * 2);
  *interval = MpInterval{LONG(setting[1]) * 5, LONG(setting[2]) * 5};
  return true;
}

}  // namespace

int mpccm_GrpsCoveredIntervals(const MpOutput* o, SHORT lineNumber, MpInterval* out, int capacity) {
  if (o->groupSumBreak || !o->currentGroup) return 0;
  int n = 0;
  for (const MpGroupSumList* l = o->groupSums; l; l = l->next) {
    if (l->group != o->currentGroup) continue;
    for (const MpGroupSumEntry* e = l->entries; e && n < capacity; e = e->next) {
      SHORT number = 0;
      MpInterval interval{};
      if (e->state == 2 && lineSetting(e->field->beforeLine, &number, &interval) && number == lineNumber)
        out[n++] = interval;
      if (n < capacity && lineSetting(e->field->afterLine, &number, &interval) && number == lineNumber)
        out[n++] = interval;
    }
  }
  return n;
}

int mpccm410_GrpsCheck(MpStatusContext* s, MpOutput* o, const MpFeedbackArea* f, const BYTE* record,
                       MpGroupSumRequest* out) {
  const char* const routine = "mpccm410_GrpsCheck";
  *out = MpGroupSumRequest{};
  if (o->environment->deviceMode == 1) return fail(s, MpStatusWord('7', 'B', 0x90, 0x30), routine);
  if (!o->media) return fail(s, MpStatusWord('2', '2', 0x50, 0x30), routine, "Med Not Exist");
  if (!(o->media->constants.layoutKind & (64 | 128))) return fail(s, MpStatusWord('3', '2', 0xB2, 0x30), routine);
  char name[16] = {};
  LONG n = 0;
  int error = 0;
  void* found = nullptr;
  if (!mpfcd_RecToOutBuf(o, 2, reinterpret_cast<const BYTE*>(f->recordName), 8, reinterpret_cast<BYTE*>(name),
                         sizeof name, &n, s, &error, 1) ||
      PMedSchName(&found, o->media, name, 0) != 0 || !found)
    return fail(s, MpStatusWord('2', '4', 0xB0, 0x30), routine);
  out->group = static_cast<PMedGroup*>(found);
  std::memcpy(out->name, name, 8);
  std::memset(out->key, keyBlank(o), sizeof out->key);
  out->keyLength = sizeof out->key;
  const BYTE given = record ? record[0] : 0;
  if (given) {
    BYTE key[64] = {};
    LONG length = 0;
    if (!mpfcd_RecToOutBuf(o, 2, record + 16, given, key, sizeof key, &length, s, &error, 1))
      return fail(s, MpStatusWord('2', '4', 0xB0, 0x30), routine);
    std::memcpy(out->key, key, size_t(length < LONG(sizeof out->key) ? length : LONG(sizeof out->key)));
  }
  return 0;
}

void mpccm411_GrpsRelease(MpOutput* o) {
  for (MpGroupSumList* l = o->groupSums; l;) {
    for (MpGroupSumEntry* e = l->entries; e;) {
      MpGroupSumEntry* next = e->next;
      std::free(e->captured);
      std::free(e);
      e = next;
    }
    MpGroupSumList* next = l->next;
    std::free(l);
    l = next;
  }
  o->groupSums = nullptr;
  o->groupSumList = nullptr;
  o->groupSumEntry = nullptr;
}

void mpccm_GrpsFree(MpOutput* o) {
  mpccm411_GrpsRelease(o);
  std::free(o->groupSumData);
  o->groupSumData = nullptr;
  o->groupSumDataSize = 0;
}

// A group starts to be written: the entries of its list that are not
// running take the run's start (A) and base (B); every entry takes B as
// the base of the run's latest record (L).
void mpccm_GrpsStartPositions(MpOutput* o) {
  MpGroupSumList* l = listOfGroup(o, o->currentGroup);
  if (!l || o->groupSumBreak) return;
  const LONG b = o->groupBase;
  LONG a = b;
  const LONG n = countOf(o);
  if (lineControlOf(o) == 0x08 && n >= 2) a = o->savedLinePosition + mpcdt_Distance(o, o->savedLinePosition, n - 1);
  for (MpGroupSumEntry* e = l->entries; e; e = e->next) {
    if (e->state == 1 || e->state == 3) {
      e->runStart = a;
      e->runBase = b;
    }
    e->latestBase = b;
  }
}

// A group was written: its own entries run and add its height; running
// entries of other groups add it too and remember where it stood.
void mpccm_GrpsTotals(MpOutput* o) {
  if (!o->groupSums || o->groupSumBreak) return;
  const LONG n = countOf(o);
  LONG a = o->groupHeight + o->device->groupGrowth;
  if (lineControlOf(o) == 0x08 && n >= 2) a += mpcdt_Distance(o, o->groupBase, n - 1);
  if (lineControlOf(o) == 0x04 && n > 1) a += mpcdt_Distance(o, o->groupBase, n - 1);
  for (MpGroupSumList* l = o->groupSums; l; l = l->next) {
    const bool own = l->group == o->currentGroup;
    for (MpGroupSumEntry* e = l->entries; e; e = e->next) {
      if (own && e->state >= 1 && e->state <= 3) {
        e->state = 2;
        e->latestHeight = a;
        e->total += a;
      } else if (!own && e->state == 2) {
        e->otherHeight = a;
        e->otherPosition = o->groupBase;
        e->total += a;
      }
    }
  }
}

// A field of the current group with a group-sum entry is kept instead of
// printed: its attribute area and data, up to what the record holds.
// 1 captured, 0 not a group-sum field, -1 no memory.
int mpccm_GrpsCapture(MpOutput* o, PMedFieldHead* f) {
  if (o->groupSumBreak) return 0;
  MpGroupSumEntry* e = entryOf(listOfGroup(o, o->currentGroup), f);
  if (!e) return 0;
  const BYTE* area = nullptr;
  BYTE kind = 0, attributeLength = 0;
  if (mpccm_AttrArea(o, &area, &kind, &attributeLength) < 0 || f->dataOffset < attributeLength) attributeLength = 0;
  const DWORD length = attributeLength + f->length;
  auto* copy = static_cast<BYTE*>(std::realloc(e->captured, length ? length : 1));
  if (!copy) return -1;
  std::memset(copy, 0, length);
  const DWORD from = DWORD(f->dataOffset) - attributeLength;
  if (o->record && from < o->recordLength) {
    const DWORD available = o->recordLength - from;
    std::memcpy(copy, o->record + from, length < available ? length : available);
  }
  e->captured = copy;
  e->capturedLength = length;
  e->attributeLength = attributeLength;
  return 1;
}

int mpcwr333_grpsbreakSub(MpStatusContext* s, MpOutput* o, MpGroupSumList* l, MpGroupSumEntry* e) {
  const char* const routine = "mpcwr333_grpsbreakSub";
  if (e->state != 2) return 0;
  if (o->commandLength && mpccm234_stmwt(s, o) < 0) return traced(s, routine, "mpccm234_stmwt");
  PMedFieldHead* f = e->field;
  DITBL* d = o->device;
  // What the break borrows and gives back.
  const LONG verticalPosition = o->verticalPosition, savedLinePosition = o->savedLinePosition;
  const LONG groupBase = o->groupBase, groupHeight = o->groupHeight;
  const BYTE* record = o->record;
  const DWORD recordLength = o->recordLength;
  PMedGroup* group = o->currentGroup;
  PMedFieldHead* field = o->currentField;
  const BYTE writeKind = o->writeKind;
  int result = 0;
  if (!dataAreaFor(o, fieldEnd(f))) {
    result = fail(s, MpStatusWord('2', '1', 0x91, 0x00), routine, "ExMpMemSpget");
  } else {
    o->groupSumBreak = 1;
    o->groupSumEntry = e;
    o->groupSumList = l;
    o->currentGroup = l->group;
    std::memset(o->groupSumData, 0, o->groupSumDataSize);
    const DWORD end = fieldEnd(f);
    const DWORD length = e->capturedLength < end ? e->capturedLength : end;
    if (length) std::memcpy(o->groupSumData + end - length, e->captured + e->capturedLength - length, length);
    o->record = o->groupSumData;
    o->recordLength = o->groupSumDataSize;
    d->emphasisWriting = 0;
    d->groupGrowth = 0;
    o->verticalPosition = 0;
    const PMedGroup* g = l->group;
    o->groupHeight = (g->placement & 1) ? mpcdt_Distance(o, 0, g->lineCount) : g->lineCount;
    // A field whose box follows the record is measured first, as the group
    // write measures it, so that its box and the frames follow what the run
    // printed; with box flag 0 the box starts at the run's top.
    if (mpcdt_WrittenWithFrames(f)) {
      const PMedFieldBox* box = reinterpret_cast<const PMedCharField*>(f)->attr.box;
      const LONG vertical = f->vertical;
      if (box->flags & 0x01) f->vertical = 0;
      if (mpcdt_EmphasisFieldWrite(s, o) < 0) result = traced(s, "mpcwr332_grpsbreakSub", "mpcdt_EmphasisFieldWrite");
      f->vertical = vertical;
    }
    o->groupBase = breakBase(o, e);
    o->verticalPosition = o->groupBase;
    // The emphasis frames at the field's break position: the data area holds
    // only this field's captured attribute area, so only its frames are drawn.
    if (result == 0 && mpcdt150_PmdFieldEmphasis(s, o) < 0)
      result = traced(s, "mpcwr332_grpsbreakSub", "mpcdt150_PmdFieldEmphasis");
    // The group's line after the run is drawn under the run's bottom record,
    // over the run's interval only.
    SHORT lineNumber = 0;
    MpInterval interval{};
    if (result == 0 && l->group->lineRecordCount && lineSetting(f->afterLine, &lineNumber, &interval)) {
      const LONG computed = o->groupBase;
      o->groupBase = runBottom(e);
      if (mpcwr160_breakksn(s, o, lineNumber, interval.start, interval.end) < 0)
        result = traced(s, "mpcwr332_grpsbreakSub", "mpcwr160_breakksn");
      o->groupBase = computed;
    }
    mpfchr_SetField(o, f);
    const int kind = mpcwr_ItemKind(f);
    o->writeKind = BYTE(kind < 0 ? MP_ITEM_NOTHING_3 : kind);
    // A field that the run never reached has nothing to print.
    if (result == 0) {
      if (e->captured && !mpccm_PrintSuppressed(o, f) && mpcdt102_fld(s, o) < 0)
        result = traced(s, "mpcwr332_grpsbreak", "mpcdt102_fld");
      else if (o->commandLength && mpccm234_stmwt(s, o) < 0)
        result = traced(s, "mpcwr332_grpsbreak", "mpccm234_stmwt");
    }
  }
  // Always, also after a failure: the run ends and the output gets back
  // what the break borrowed, the group's base and height included, since a
  // forced break can come inside another group's write (its new page).
  e->state = 3;
  resetRun(e);
  o->groupBase = groupBase;
  o->groupHeight = groupHeight;
  o->verticalPosition = verticalPosition;
  o->savedLinePosition = savedLinePosition;
  o->record = record;
  o->recordLength = recordLength;
  o->currentGroup = group;
  o->currentField = field;
  o->writeKind = writeKind;
  o->groupSumBreak = 0;
  d->groupGrowth = 0;
  return result;
}

int mpccm415_GrpsForceBreak(MpStatusContext* s, MpOutput* o) {
  // A page that a break's own field starts, or a measuring pass: nothing
  // is broken.
  if (o->groupSumBreak || o->checkMode) return 0;
  for (MpGroupSumList* l = o->groupSums; l; l = l->next)
    for (MpGroupSumEntry* e = l->entries; e; e = e->next)
      if (mpcwr333_grpsbreakSub(s, o, l, e) < 0) return traced(s, "mpccm415_GrpsForceBreak", "mpcwr333_grpsbreakSub");
  return 0;
}

int mpcwr331_grpsstart(MpStatusContext* s, MpOutput* o, MpFeedbackArea* f, const BYTE* record) {
  const char* const routine = "mpcwr331_grpsstart";
  MpGroupSumRequest request;
  if (mpccm410_GrpsCheck(s, o, f, record, &request) < 0) return traced(s, routine, "mpccm410_GrpsCheck");
  MpGroupSumList* l = listOfGroup(o, request.group);
  if (!l) {
    l = static_cast<MpGroupSumList*>(std::calloc(1, sizeof *l));
    if (!l) return fail(s, MpStatusWord('2', '1', 0x91, 0x00), routine, "ExMpMemSpget");
    std::memcpy(l->name, request.name, 8);
    l->group = request.group;
    MpGroupSumList** end = &o->groupSums;
    while (*end) end = &(*end)->next;
    *end = l;
  }
  // Every character field of the form with this key and the mark joins.
  bool found = false;
  DWORD need = DWORD(o->media->constants.dataLength > 0 ? o->media->constants.dataLength : 0);
  MpGroupSumEntry** tail = &l->entries;
  while (*tail) tail = &(*tail)->next;
  for (DWORD i = 0; i < o->media->directoryCount; ++i) {
    auto* field = static_cast<PMedFieldHead*>(pmed_EntryRecord(o->media, &o->media->directory[i]));
    if (!field || field->kind != 1 || !field->groupSumMark || !field->breakKey[0] ||
        std::memcmp(field->breakKey, request.key, sizeof request.key) != 0)
      continue;
    found = true;
    if (fieldEnd(field) > need) need = fieldEnd(field);
    if (entryOf(l, field)) continue;
    auto* e = static_cast<MpGroupSumEntry*>(std::calloc(1, sizeof(MpGroupSumEntry)));
    if (!e) return fail(s, MpStatusWord('2', '1', 0x91, 0x00), routine, "ExMpMemSpget");
    e->field = field;
    e->dataLength = field->length;
    e->keyLength = request.keyLength;
    std::memcpy(e->key, request.key, sizeof e->key);
    e->placement = placementOf(field);
    e->state = 1;
    *tail = e;
    tail = &e->next;
  }
  if (!found) return fail(s, MpStatusWord('2', '4', 0xB1, 0x30), "mpccm410_GrpsCheck");
  if (!dataAreaFor(o, need)) return fail(s, MpStatusWord('2', '1', 0x91, 0x00), routine, "ExMpMemSpget");
  return 0;
}

int mpcwr332_grpsbreak(MpStatusContext* s, MpOutput* o, MpFeedbackArea* f, const BYTE* record) {
  const char* const routine = "mpccm332_grpsbreak";
  MpGroupSumRequest request;
  if (mpccm410_GrpsCheck(s, o, f, record, &request) < 0) return traced(s, "mpcwr332_grpsbreak", "mpccm410_GrpsCheck");
  MpGroupSumList* l = listOfGroup(o, request.group);
  if (!l) return fail(s, MpStatusWord('2', '4', 0x90, 0x30), routine);
  bool found = false;
  for (MpGroupSumEntry* e = l->entries; e; e = e->next) {
    if (e->keyLength != request.keyLength || std::memcmp(e->key, request.key, sizeof e->key) != 0) continue;
    found = true;
    if (mpcwr333_grpsbreakSub(s, o, l, e) < 0) return traced(s, routine, "mpcwr333_grpsbreakSub");
  }
  return found ? 0 : fail(s, MpStatusWord('2', '4', 0x91, 0x30), routine);
}
