// Repeat printing: fields that the repeat control hides, and the repeat
// table of the group being written, through which a value repeated from the
// row above in the same block is not printed again.
#include "engine.h"

namespace {

// The request names the loaded form (the first six bytes of its name).
bool requestIsLoadedForm(const MpOutput* o) {
  return o->media && std::strncmp(o->recordFormName, o->currentFormName, 6) == 0;
}

// Rows and columns count from 1 and the table has a spare row 0 and column 0, so with 5 columns
// row 2, column 3 is entry 2 * 6 + 3 = 15. Callers test for the null that a position outside the
// table gives.
MpRepeatEntry* entryAt(const MpOutput* o, WORD row, WORD column) {
  if (!o->repeatTable || row < 1 || column < 1 || row > o->repeatRows || column > o->repeatColumns) return nullptr;
  return &o->repeatTable[size_t(row) * (o->repeatColumns + 1u) + column];
}

bool isTextField(const PMedCharField& field) {
  const BYTE kind = field.attr.kind & 0x0F;
  return kind >= 1 && kind <= 4;
}

// The field's data inside the record, or null.
const BYTE* fieldData(const MpOutput* o, const PMedFieldHead* field) {
  if (!o->record || field->dataOffset < 0) return nullptr;
  // A field may end exactly at the record's end: offset 10 with length 5 needs at least 15 bytes.
  if (DWORD(field->dataOffset) + field->length > o->recordLength) return nullptr;
  return o->record + field->dataOffset;
}

// The repeat mark of the current field from its attributes.
BYTE repeatMark(MpOutput* o) {
  mpccm_FieldAttr(o, 0);
  if (o->fieldEmphasis == 8) return 8;
  if (o->fieldEmphasis == 1) return 1;
  return 0;
}

}  // namespace

int mpccm_PrintSuppressed(const MpOutput* o, const PMedFieldHead* field) {
  if (!requestIsLoadedForm(o) || !(o->media->constants.repeatOptions & 0x24)) return 0;
  switch (field->repeatKind) {
    case 32:
      return o->repeatControl.secondSwitch != 0;
    case 128:
      return o->repeatControl.firstSwitch != 0;
    case 64:
      // A lastRow of 0 turns the row window off. With a window of 3 to 5, rows 2 and 6 are hidden.
      return o->repeatControl.lastRow != 0 &&
             (field->repeatRow < o->repeatControl.firstRow || field->repeatRow > o->repeatControl.lastRow);
    default:
      return 0;
  }
}

int mpccm_RepeatTableMake(MpStatusContext* s, MpOutput* o) {
  mpccm_RepeatTableFree(o);
  const PMedConst& c = o->media->constants;
  // Worked out in 64 bits, because rows times columns can pass a DWORD. A size too large becomes 0
  // below and takes the failure path without a request for storage.
  const unsigned long long size = (c.repeatRows + 1ull) * (c.repeatColumns + 1ull) * sizeof(MpRepeatEntry);
  ExMpSubArea list[2] = {};
  list[0].size = size < EXMP_SUBAREA_END ? DWORD(size) : 0;
  list[1].size = EXMP_SUBAREA_END;
  DWORD errorWord = 0;
  o->repeatTableHandle = list[0].size ? ExMpMemSpget(list, &errorWord) : nullptr;
  if (!o->repeatTableHandle) {
    mpStatus(s, MpStatusWord('2', '1', 0xB0, 0x00), LONG(errorWord));
    MP_TRACE(s, "mpcdt101_grp", "ExMpMemSpget", errorWord);
    return -1;
  }
  o->repeatTable = static_cast<MpRepeatEntry*>(list[0].address);
  // A zeroed entry has null data, which mpccm_RepeatCheck takes as no value above.
  std::memset(o->repeatTable, 0, list[0].size);
  o->repeatRows = c.repeatRows;
  o->repeatColumns = c.repeatColumns;
  return 0;
}

void mpccm_RepeatTableFill(MpOutput* o) {
  if (!o->repeatTable) return;
  PMedFieldHead* const current = o->currentField;
  for (WORD i = 0; i < o->media->charFieldCount; ++i) {
    PMedCharField& field = o->media->charFields[i];
    if (!field.head.repeatField || !isTextField(field)) continue;
    MpRepeatEntry* entry = entryAt(o, field.head.repeatRow, field.head.repeatColumn);
    const BYTE* data = fieldData(o, &field.head);
    if (!entry || !data) continue;
    o->currentField = &field.head;
    // The entry points into the record and holds no copy, so the record must stay in place,
    // unchanged, while the table is in use.
    entry->data = data;
    entry->length = field.head.length;
    entry->mark = repeatMark(o);
  }
  // repeatMark works on the current field, so the loop moved it. Put it back and work out its
  // attributes again, or those of the last table field would remain.
  o->currentField = current;
  if (current) mpccm_FieldAttr(o, 0);
}

void mpccm_RepeatTableFree(MpOutput* o) {
  if (o->repeatTableHandle) ExMpMemSpdel(o->repeatTableHandle);
  o->repeatTableHandle = nullptr;
  o->repeatTable = nullptr;
  o->repeatRows = o->repeatColumns = 0;
}

void mpccm_RepeatCheck(MpOutput* o) {
  o->repeatSuppressed = 0;
  const PMedFieldHead* field = o->currentField;
  if (!field || !field->repeatField || !o->media) return;
  const WORD row = field->repeatRow;
  const WORD block = o->media->constants.repeatBlockRows;
  // With blocks of 3 rows, rows 1, 4 and 7 start a block and print their value. Row 1 starts one
  // in either case, so row - 1 below is at least 1.
  const bool blockStart = block ? (row - 1) % block == 0 : row == 1;
  if (blockStart || !entryAt(o, row, field->repeatColumn)) return;
  const MpRepeatEntry* upper = entryAt(o, WORD(row - 1), field->repeatColumn);
  const BYTE* data = fieldData(o, field);
  if (!upper || !upper->data || upper->mark || !data) return;
  // The comparison is with the record's value above, printed or not, so in a run of equal values
  // each row after the first is suppressed until a new block or a marked entry.
  if (upper->length == field->length && std::memcmp(upper->data, data, field->length) == 0) o->repeatSuppressed = 1;
}
