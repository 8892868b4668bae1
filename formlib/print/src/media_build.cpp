// Build helpers of media definitions: the definition block with its
// templates, sizing and allocation of the tables, sorting by reading order
// and the expansion of a repeated body into numbered group copies.
#include <cstdlib>
#include <utility>

#include "form_cache.h"

namespace {

// Default palette, entries as 0x00BBGGRR.
const DWORD kPalette[16] = {0x00FF00, 0xFFFFFF, 0x0000FF, 0xFFFF00, 0x00FFFF, 0xFF00FF, 0xFF0000, 0xC0C0C0,
                            0x000000, 0x008000, 0x000080, 0x808000, 0x008080, 0x800080, 0x800000, 0x808080};

// Resetting the whole block first means every field not set below is zero. The palette and name
// list pointers are wiped too, so pmed_NewDef sets them after this call.
void constantsTemplate(PMedConst& c) {
  c = PMedConst{};
  c.recordFlags = 6;
  std::memcpy(c.decimalPoint, ".", 2);
  std::memcpy(c.digitSeparator, ",", 2);
  // Both texts start as an all-ones pointer, which a test for null does not catch.
  c.textA = c.textB = reinterpret_cast<const char*>(-1);
  c.value32 = 90;
  c.defaultFlag = 1;
  c.value22 = 100;
  c.styleCode3 = 1;
  c.value10 = 240;
  c.value8 = 100;
  c.optionFlags = 0x3800;
  for (WORD& w : c.defaultColours) w = PMED_COLOUR_GIVEN;
  c.defaultPattern = 246;
  c.value27 = 30;
  c.values28[0] = 360;
  c.values28[1] = 120;
  c.values29[0] = 60;
  c.values29[1] = 180;
  c.values30[0] = 600;
  c.values30[1] = c.values30[2] = c.values30[3] = 120;
  c.margins[0][0] = c.margins[0][1] = -1;
  c.bodyGridDirection = 1;
  c.optionWord = 0x10000;
}

// Null stands both for an empty table and for a failed allocation, so a caller has to look at the
// count as well.
template <typename T>
T* zeroed(DWORD count) {
  return count ? static_cast<T*>(std::calloc(count, sizeof(T))) : nullptr;
}

// A fixed part plus a part for each repeat: 3 fixed and 2 repeated fields with a repeat count of
// 10 give 23.
DWORD tableCount(const PMedCounts& c, int table) { return c.fields[table][0] + c.fields[table][1] * c.repeatCount; }

}  // namespace

PMedDef* pmed_NewDef() {
  auto* m = static_cast<PMedDef*>(std::calloc(1, sizeof(PMedDef)));
  if (!m) return nullptr;
  std::memcpy(m->tag, "PMACSTBL", 8);
  constantsTemplate(m->constants);
  for (int i = 0; i < 16; ++i) {
    // The lowest byte of the entry goes first, so 0x0000FF is stored as 255, 0, 0.
    m->colours[i][0] = BYTE(kPalette[i]);
    m->colours[i][1] = BYTE(kPalette[i] >> 8);
    m->colours[i][2] = BYTE(kPalette[i] >> 16);
  }
  // The palette pointer leads into this same allocation, so a bytewise copy of the definition
  // would still refer to the old block.
  m->constants.colours = m->colours;
  m->constants.nameList = m->nameList;
  return m;
}

// Frees the lists of owning groups only. The copies made by pmed_ExpandBody point into the member
// array of the body group, and freeing through them would hit the same memory again.
void pmed_FreeGroupLists(PMedDef* m) {
  for (WORD i = 0; m->groups && i < m->groupCount; ++i) {
    PMedGroup& g = m->groups[i];
    if (g.ownsLists) {
      std::free(g.members);
      std::free(g.lines);
      std::free(g.keys);
    }
    g.members = nullptr;
    g.lines = nullptr;
    g.keys = nullptr;
    g.ownsLists = 0;
  }
}

void pmed_FreeTables(PMedDef* m) {
  // The group lists go first because they are reached through the group table, which is freed
  // next.
  pmed_FreeGroupLists(m);
  std::free(m->directory);
  std::free(m->groups);
  std::free(m->freeLines);
  std::free(m->charFields);
  for (PMedOptionField*& t : m->optionFields) {
    std::free(t);
    t = nullptr;
  }
  std::free(m->barcodeFields);
  std::free(m->graphicFields);
  std::free(m->initialValues);
  // With the pointers cleared the call can be repeated: free ignores null, and the group loop
  // stops on a null table although groupCount keeps its value.
  m->directory = nullptr;
  m->groups = nullptr;
  m->freeLines = nullptr;
  m->charFields = nullptr;
  m->barcodeFields = nullptr;
  m->graphicFields = nullptr;
  m->initialValues = nullptr;
}

void pmed_Release(PMedDef* m, int userMedium) {
  if (!m) return;
  // A user medium's tables belong to the caller that handed them over.
  if (!userMedium) PMedFcFree(m);
  pmed_FreeTables(m);
  std::free(m->pagePartTable);
  std::free(m->fieldBoxes);
  std::free(m->programNames);
  std::free(m->frames);
  std::free(m->frameLinks);
  std::free(m->constants.linePositions);
  std::free(m->source);
  std::free(m);
}

// Has to run before pmed_AllocTables, which takes the size of the initial values from dataLength.
void pmed_SizeTables(PMedDef* m, PMedWork* w) {
  PMedCounts& c = w->counts;
  PMedConst& k = m->constants;
  const LONG total = k.totalDataLength;
  // Without the single flag, 200 bytes in total and 40 repeated bytes with a repeat count of 5
  // give 400.
  k.dataLength = c.single ? total : LONG(total + LONG(c.repeatCount) * k.repeatedDataLength);
  for (int t = 0; t < 7 && t < 11; ++t) k.tableCounts[t] = WORD(tableCount(c, t));
  DWORD groups = 0;
  for (DWORD s : c.sections) groups += s;
  // Cut to 16 bits here without a test; pmed_AllocTables checks the full sums and refuses larger
  // ones.
  k.tableCounts[7] = WORD(groups);
  k.tableCounts[8] = WORD(c.freeLines);
}

// On failure the tables already allocated stay attached to the definition, for pmed_FreeTables or
// pmed_Release to free.
int pmed_AllocTables(PMedDef* m, PMedWork* w) {
  const PMedCounts& c = w->counts;
  DWORD fields = 0;
  // The directory gets one entry for each field of the seven tables, so their sum sizes it.
  for (int t = 0; t < 7; ++t) fields += tableCount(c, t);
  DWORD groups = 0;
  for (DWORD s : c.sections) groups += s;
  if (fields > 0xFFFF || groups > 0xFFFF || c.freeLines > 0xFFFF) return -1;
  m->directory = zeroed<PMedDirEntry>(fields);
  m->charFields = zeroed<PMedCharField>(tableCount(c, 0));
  for (int t = 0; t < 4; ++t) m->optionFields[t] = zeroed<PMedOptionField>(tableCount(c, t + 1));
  m->barcodeFields = zeroed<PMedBarcodeField>(tableCount(c, 5));
  m->graphicFields = zeroed<PMedGraphicField>(tableCount(c, 6));
  m->groups = zeroed<PMedGroup>(groups);
  m->freeLines = zeroed<PMedLine>(c.freeLines);
  const LONG dataLength = m->constants.dataLength;
  m->initialValues = dataLength > 0 ? zeroed<BYTE>(DWORD(dataLength)) : nullptr;
  const bool failed = (fields && !m->directory) || (tableCount(c, 0) && !m->charFields) ||
                      (tableCount(c, 5) && !m->barcodeFields) || (tableCount(c, 6) && !m->graphicFields) ||
                      (groups && !m->groups) || (c.freeLines && !m->freeLines) ||
                      (dataLength > 0 && !m->initialValues) || [&] {
                        for (int t = 0; t < 4; ++t)
                          if (tableCount(c, t + 1) && !m->optionFields[t]) return true;
                        return false;
                      }();
  return failed ? -1 : 0;
}

// An exchange sort by the unsigned reading-order key; equal keys keep
// their order and a sorted list is passed once.
void pmed_SortEntries(PMedDirEntry* e, DWORD count) {
  // Each pass moves the largest remaining key to the end, so the next pass can stop one entry
  // earlier. Lists of 0 or 1 entries get no pass.
  for (DWORD end = count; end > 1; --end) {
    bool exchanged = false;
    for (DWORD i = 0; i + 1 < end; ++i) {
      if (DWORD(e[i].key) > DWORD(e[i + 1].key)) {
        std::swap(e[i], e[i + 1]);
        exchanged = true;
      }
    }
    if (!exchanged) break;
  }
}

void pmed_SortFields(PMedDef* m) {
  const BYTE layout = m->constants.layoutKind;
  // Layout kinds 64 and 8 keep the directory in its existing order; group members are sorted for
  // every kind.
  if (layout != 64 && layout != 8) pmed_SortEntries(m->directory, m->directoryCount);
  for (WORD i = 0; i < m->groupCount; ++i) pmed_SortEntries(m->groups[i].members, m->groups[i].memberCount);
}

// Counts the leading members up to and including the bound. It stops at the first larger key, so
// the list must already be sorted.
WORD pmed_CountMembers(const PMedDirEntry* members, DWORD bound, WORD count) {
  WORD n = 0;
  while (n < count && DWORD(members[n].key) <= bound) ++n;
  return n;
}

namespace {

// Puts "001" behind the base name (at most 5 characters); false without room.
bool startSuffix(char name[8]) {
  int at = 0;
  while (at < 8 && name[at] != ' ' && name[at] != 0) ++at;
  // Five characters and three digits fill all 8 bytes, and such a name has no terminator.
  if (at > 5) return false;
  std::memcpy(name + at, "001", 3);
  return true;
}

// The three digits that end the name count up with decimal carry.
void nextSuffix(char name[8]) {
  int end = 0;
  while (end < 8 && name[end] != ' ' && name[end] != 0) ++end;
  // Only the last three characters change: "BODY009" becomes "BODY010", and 999 wraps to 000
  // without touching the base name.
  for (int i = end - 1; i >= end - 3 && i >= 0; --i) {
    if (name[i] < '9') {
      ++name[i];
      return;
    }
    name[i] = '0';
  }
}

}  // namespace

bool pmed_StartSuffix(char name[8]) { return startSuffix(name); }
void pmed_NextSuffix(char name[8]) { nextSuffix(name); }

// Splits the sorted member list of the body into consecutive slices, one for each copy. The copies
// overwrite the group slots right after the body, and no member entry is moved or duplicated.
int pmed_ExpandBody(PMedDef* m, PMedWork* w) {
  if (w->body < 0) return 0;
  PMedGroup* body = &m->groups[w->body];
  if (!startSuffix(body->name)) return -1;
  const DWORD repeat = w->counts.repeatCount;
  const DWORD across = DWORD(m->constants.columnCount) + 1;
  const LONG lines = body->lineCount;
  // The largest key still inside the first copy. With start 10, 2 lines and 80 columns it is 12 *
  // 81 * 100 = 97200, and each further copy adds 16200.
  DWORD bound = DWORD(body->start + lines) * across * 100;
  WORD remaining = body->memberCount;
  body->memberCount = pmed_CountMembers(body->members, bound, remaining);
  remaining = WORD(remaining - body->memberCount);
  for (DWORD k = 1; k < repeat && DWORD(w->body) + k < m->groupCount; ++k) {
    // Copying from the previous group rather than the body lets the start line and the name suffix
    // advance one step at a time.
    const PMedGroup& previous = m->groups[w->body + k - 1];
    PMedGroup& copy = m->groups[w->body + k];
    copy = previous;
    // The member slice lies inside the array of the body, so a copy must never free it.
    copy.ownsLists = 0;
    copy.frameLink = nullptr;
    copy.lines = nullptr;
    copy.lineRecordCount = 0;
    copy.start = previous.start + lines;
    nextSuffix(copy.name);
    // Starts where the previous slice ended, which is why the previous memberCount must already be
    // final.
    copy.members = previous.members + previous.memberCount;
    bound += DWORD(lines) * across * 100;
    copy.memberCount = pmed_CountMembers(copy.members, bound, remaining);
    remaining = WORD(remaining - copy.memberCount);
  }
  return 0;
}

// Each code first clears its own bits and then sets those chosen, so an unlisted code value leaves
// them cleared.
void pmed_ApplyEditCodes(WORD& f, const PMedEditCodes& c) {
  // Bit 0x1000 is shared by sign and place and is in neither mask; clearing it for place would
  // drop what sign has just set. Sign 2 with place 3 gives 0x1800 | 0x1200 = 0x1A00.
  f &= WORD(~(0x0800 | 0x0040 | 0x0008));
  f |= c.sign == 1 ? 0x1000 : c.sign == 2 ? 0x1800 : c.sign == 3 ? 0x1040 : c.sign == 4 ? 0x1008 : 0;
  f &= WORD(~(0x0200 | 0x0020));
  f |= c.place == 1 ? 0x1000 : c.place == 2 ? 0x1020 : c.place == 3 ? 0x1200 : 0;
  f &= WORD(~(0x0400 | 0x4000 | 0x0004 | 0x0002 | 0x0001));
  f |= c.format == 2 ? 0x0400 : c.format == 3 ? 0x4000 : c.format == 4 ? 0x0004 : c.format == 5 ? 0x0002 : 0;
  f &= WORD(~(0x8000 | 0x0080 | 0x2000));
  // Codes 3 and 4 extend code 2: both keep 0x8000 and add 0x0080 or 0x2000.
  f |= c.suppress == 2 ? 0x8000 : c.suppress == 3 ? 0x8080 : c.suppress == 4 ? 0xA000 : 0;
  f = WORD(c.zero == 2 ? f | 0x0100 : f & ~0x0100);
}
