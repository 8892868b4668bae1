// The three mode tables of the display API and the eight qualifier tables
// of the control table: a request's mode or control name gives its request
// key, the checks it must pass and the state masks that may refuse it.
#include <cstring>

#include "display_api.h"

namespace {

// Check bits.
constexpr BYTE kNeedsFormName = 0x01;
// A row's check byte combines these bits: 0x11 asks for both tests, 0x00 for neither.
constexpr BYTE kChecksPartition = 0x10;

// The mode must stay the first member, because findRow compares from the start of the row. For
// reads, orMask is applied before andNotMask, so a bit in both ends up cleared.
struct ModeRow {
  char mode[2];
  BYTE check;
  BYTE key[4];
  MdStateMask mask;
  DWORD orMask;
  DWORD andNotMask;
};

// The name must stay first here too, for findRow. When qualifierTable is not 0, the qualifier's
// row supplies the mask and the last key byte, and the values given here for those two are not
// used.
struct ControlRow {
  char name[4];
  BYTE check;
  BYTE key[4];
  MdStateMask mask;
  BYTE qualifierTable;  // 0 none, 1..8
};

// A non-zero classOverride replaces the routing byte of the key and also forces the operation to
// 3.
struct QualifierRow {
  char qualifier[2];
  BYTE classOverride;  // 0: the control's class
  BYTE subKind;
  MdStateMask mask;
};

// A mask of zeros refuses nothing: no bit is required and none is forbidden. Control rows that
// have a qualifier table use it as a filler.
constexpr MdStateMask kNone{0, 0, 0, 0};
constexpr MdStateMask kP20{0, 0, 0, 0x0020};
constexpr MdStateMask kP10{0, 0, 0, 0x0010};
constexpr MdStateMask kP30{0, 0, 0, 0x0030};
constexpr MdStateMask kS70P20{0, 0x0070, 0, 0x0020};
constexpr MdStateMask kS70{0, 0x0070, 0, 0};
constexpr MdStateMask kRP1P30{0, 0, 0x0001, 0x0030};
constexpr MdStateMask kRP1P20{0, 0, 0x0001, 0x0020};
constexpr MdStateMask kRP2P20{0, 0, 0x0002, 0x0020};
constexpr MdStateMask kRP3P20{0, 0, 0x0003, 0x0020};

// clang-format off
constexpr ModeRow kReadModes[] = {
  {{' ', ' '}, 0x11, {0, 0x21, 1, 0}, kP30, 0, 0x20038000},
  {{'C', 'L'}, 0x11, {0, 0x21, 3, 0}, kP30, 0, 0x20038000},
  {{'N', 'E'}, 0x11, {0, 0x21, 2, 0}, kP30, 0, 0x00028000},
  {{'A', 'L'}, 0x11, {0, 0x21, 2, 0}, kP30, 0x40000000, 0x00028000},
  {{'N', 'I'}, 0x11, {0, 0x21, 2, 0}, kP30, 0x20000000, 0x00028000},
  {{'A', 'I'}, 0x11, {0, 0x21, 2, 0}, kP30, 0x60000000, 0x00028000},
  {{'R', 'C'}, 0x11, {0, 0x21, 7, 0}, kP30, 0x08000000, 0xC0018000},
  {{'A', 'C'}, 0x11, {0, 0x21, 7, 0}, kP30, 0x48000000, 0x80018000},
  {{'S', 'L'}, 0x11, {0, 0x21, 1, 0}, kP30, 0, 0x20038000},
  {{'R', 'W'}, 0x11, {0, 0x21, 4, 0}, kP30, 0, 0},
  {{'A', 'R'}, 0x11, {0, 0x21, 4, 0}, kP30, 0x40000000, 0},
  {{'S', 'N'}, 0x11, {0, 0x21, 8, 0}, kP30, 0, 0x276F8002},
  {{'A', 'S'}, 0x11, {0, 0x21, 8, 0}, kP30, 0x40000000, 0x276F8002},
  {{'F', 'K'}, 0x00, {0, 0x21, 5, 0}, kNone, 0, 0xAFFFC003},
  {{'M', 'E'}, 0x00, {0, 0x11, 6, 0}, {0, 0x0040, 0, 0}, 0, 0x3FFFC003},
};

// Rows of group 0 send the lookup to the control table.
constexpr ModeRow kWriteModes[] = {
  {{' ', ' '}, 0x11, {1, 0x21, 0, 0}, kP30, 0, 0},
  {{'C', 'L'}, 0x11, {1, 0x21, 1, 0}, kP30, 0, 0},
  {{'M', 'D'}, 0x11, {1, 0x21, 2, 0}, kP30, 0, 0x00008800},
  {{'N', 'T'}, 0x11, {1, 0x21, 3, 0}, kP30, 0, 0x00008800},
  {{'C', 'T'}, 0x00, {0, 0, 0, 0}, kNone, 0, 0},
  {{'P', 'F'}, 0x00, {0, 0, 0, 0}, kNone, 0, 0},
  {{'P', 'N'}, 0x00, {0, 0, 0, 0}, kNone, 0, 0},
};

// All four bytes of a name are compared, so shorter names need their trailing blank. The ##PF and
// ##PN rows serve the write modes PF and PN, for which MdfLookupWriteMode builds these names. As
// an example, #WIN with qualifier SZ gives the key 2, 0x21, 0x02, 2 and the mask kP20.
constexpr ControlRow kControls[] = {
  {{'#', 'I', 'D', 'C'}, 0x00, {2, 0x21, 0x00, 0x00}, kP20, 0},
  {{'#', 'T', 'L', 'C'}, 0x00, {2, 0x21, 0x01, 0x00}, kP20, 0},
  {{'#', 'W', 'I', 'N'}, 0x00, {2, 0x21, 0x02, 0x00}, kNone, 1},
  {{'#', 'P', 'A', 'N'}, 0x10, {2, 0x22, 0x10, 0x00}, kNone, 2},
  {{'#', 'W', 'I', 'D'}, 0x00, {2, 0x11, 0x04, 0x00}, kP20, 0},
  {{'B', 'S', 'T', 'R'}, 0x00, {2, 0x11, 0x05, 0x01}, kS70P20, 0},
  {{'B', 'S', 'T', 'P'}, 0x00, {2, 0x11, 0x05, 0x02}, kS70P20, 0},
  {{'B', 'C', 'L', 'R'}, 0x00, {2, 0x11, 0x05, 0x03}, kS70P20, 0},
  {{'#', 'F', 'M', 'T'}, 0x01, {2, 0x11, 0x06, 0x00}, kNone, 3},
  {{'#', 'M', 'D', 'T'}, 0x01, {2, 0x11, 0x07, 0x00}, kNone, 3},
  {{'#', 'M', 'D', 'L'}, 0x01, {2, 0x11, 0x08, 0x00}, kP20, 0},
  {{'#', 'I', 'S', 'C'}, 0x11, {2, 0x12, 0x23, 0x00}, kNone, 5},
  {{'#', 'O', 'P', 'G'}, 0x10, {2, 0x11, 0x09, 0x00}, kS70P20, 0},
  {{'#', 'P', 'G', 'C'}, 0x10, {2, 0x22, 0x1B, 0x00}, kNone, 4},
  {{'#', 'O', 'S', 'C'}, 0x10, {2, 0x11, 0x0A, 0x00}, kP20, 0},
  {{'#', 'P', 'S', 'C'}, 0x10, {2, 0x22, 0x1C, 0x00}, kNone, 6},
  {{'B', 'Z', '1', ' '}, 0x00, {2, 0x11, 0x0B, 0x00}, kP20, 0},
  {{'B', 'Z', '1', '2'}, 0x00, {2, 0x11, 0x0B, 0x02}, kP20, 0},
  {{'B', 'Z', '2', ' '}, 0x00, {2, 0x11, 0x0B, 0x08}, kP20, 0},
  {{'B', 'Z', '2', '2'}, 0x00, {2, 0x11, 0x0B, 0x0A}, kP20, 0},
  {{'B', 'Z', '3', ' '}, 0x00, {2, 0x11, 0x0B, 0x04}, kP20, 0},
  {{'B', 'Z', '3', '2'}, 0x00, {2, 0x11, 0x0B, 0x06}, kP20, 0},
  {{'#', 'B', '1', ' '}, 0x00, {2, 0x11, 0x0B, 0x10}, kP20, 0},
  {{'#', 'B', '1', '2'}, 0x00, {2, 0x11, 0x0B, 0x12}, kP20, 0},
  {{'#', 'B', '2', ' '}, 0x00, {2, 0x11, 0x0B, 0x18}, kP20, 0},
  {{'#', 'B', '2', '2'}, 0x00, {2, 0x11, 0x0B, 0x1A}, kP20, 0},
  {{'#', 'B', '3', ' '}, 0x00, {2, 0x11, 0x0B, 0x14}, kP20, 0},
  {{'#', 'B', '3', '2'}, 0x00, {2, 0x11, 0x0B, 0x16}, kP20, 0},
  {{'#', 'E', 'V', 'D'}, 0x01, {2, 0x11, 0x0C, 0x00}, kP20, 0},
  {{'#', 'D', 'V', 'D'}, 0x01, {2, 0x11, 0x0D, 0x00}, kP20, 0},
  {{'C', 'V', 'D', ' '}, 0x11, {2, 0x22, 0x1A, 0x00}, kRP1P30, 0},
  {{'#', 'C', 'G', 'M'}, 0x10, {2, 0x21, 0x11, 0x00}, kRP1P30, 0},
  {{'#', 'C', 'D', 'M'}, 0x00, {2, 0x21, 0x26, 0x00}, kNone, 0},
  {{'#', 'D', 'L', 'M'}, 0x10, {2, 0x22, 0x27, 0x00}, kRP1P30, 0},
  {{'#', 'D', 'D', 'M'}, 0x00, {2, 0x21, 0x28, 0x00}, kNone, 0},
  {{'S', 'P', 'M', ' '}, 0x10, {2, 0x22, 0x12, 0x00}, kNone, 7},
  {{'S', 'A', 'M', ' '}, 0x10, {2, 0x22, 0x13, 0x00}, kNone, 7},
  {{'M', 'D', 'N', ' '}, 0x10, {2, 0x22, 0x14, 0x00}, kRP1P30, 0},
  {{'M', 'R', 'S', ' '}, 0x10, {2, 0x22, 0x15, 0x00}, kRP1P30, 0},
  {{'M', 'C', 'S', ' '}, 0x10, {2, 0x22, 0x16, 0x00}, kNone, 7},
  {{'M', 'C', 'C', ' '}, 0x10, {2, 0x22, 0x17, 0x00}, kNone, 7},
  {{'M', 'B', 'S', ' '}, 0x10, {2, 0x22, 0x18, 0x00}, kNone, 7},
  {{'M', 'B', 'C', ' '}, 0x10, {2, 0x22, 0x19, 0x00}, kNone, 7},
  {{'#', 'S', 'K', 'Y'}, 0x00, {2, 0x11, 0x0E, 0x00}, kP10, 0},
  {{'#', 'A', 'D', 'A'}, 0x10, {2, 0x12, 0x24, 0x00}, kP30, 0},
  {{'#', 'G', 'C', 'P'}, 0x10, {2, 0x12, 0x1E, 0x00}, kRP1P30, 0},
  {{'#', 'S', 'C', 'P'}, 0x10, {2, 0x12, 0x1D, 0x00}, kRP1P30, 0},
  {{'G', 'M', 'C', 'N'}, 0x10, {2, 0x12, 0x2C, 0x00}, kRP1P30, 0},
  {{'#', 'Q', 'V', 'W'}, 0x10, {2, 0x12, 0x1F, 0x00}, kRP1P30, 0},
  {{'#', 'S', 'V', 'B'}, 0x10, {2, 0x22, 0x20, 0x00}, kRP1P20, 0},
  {{'#', 'R', 'A', 'R'}, 0x10, {2, 0x22, 0x21, 0x00}, kRP1P20, 0},
  {{'#', 'R', 'I', 'R'}, 0x10, {2, 0x22, 0x22, 0x00}, kRP1P20, 0},
  {{'#', '#', 'P', 'F'}, 0x11, {2, 0x21, 0x12, 0x02}, kP30, 0},
  {{'#', '#', 'P', 'N'}, 0x11, {2, 0x21, 0x13, 0x02}, kP30, 0},
  {{'#', 'S', 'P', 'R'}, 0x10, {2, 0x12, 0x25, 0x00}, kRP1P30, 0},
  {{'M', 'A', 'S', 'K'}, 0x00, {2, 0x21, 0x29, 0x00}, kNone, 8},
  {{'#', 'E', 'K', 'Y'}, 0x00, {2, 0x11, 0x2A, 0x00}, kP10, 0},
};

// The subKind goes into the request key, so it is the value that matters and not the row's
// position: UZ stands fifth and has subKind 0.
constexpr QualifierRow kTable1[] = {
  {{'M', 'V'}, 0, 1, kP20}, {{'S', 'Z'}, 0, 2, kP20}, {{'M', 'S'}, 0, 3, kP20}, {{'Z', 'M'}, 0, 4, kP20},
  {{'U', 'Z'}, 0, 0, kP20}, {{'H', 'D'}, 0, 5, kP20}, {{'A', 'C'}, 0, 6, kP20}, {{'I', 'C'}, 0, 7, kP20},
};
// AP and AR are the rows with an override. They turn the #PAN key 2, 0x22, 0x10 into 2, 0x21, 3,
// followed by 5 or 6.
constexpr QualifierRow kTable2[] = {
  {{'M', 'V'}, 0, 0, kP20}, {{'S', 'Z'}, 0, 1, kP20}, {{'M', 'S'}, 0, 2, kP20},
  {{'F', 'A'}, 0, 4, kRP1P20}, {{'F', 'C'}, 0, 3, kRP3P20},
  {{'H', 'D'}, 0, 7, kRP1P30}, {{'D', 'L'}, 0, 8, kRP1P30},
  {{'A', 'P'}, 0x21, 5, kRP2P20}, {{'A', 'R'}, 0x21, 6, kP20},
};
// The row of two blanks lets #FMT and #MDT be used without a qualifier. The parameter must then
// hold blanks, since two zero bytes match no row and give -4.
constexpr QualifierRow kTable3[] = {{{'I', 'T'}, 0, 1, kP20}, {{' ', ' '}, 0, 0, kP20}};
constexpr QualifierRow kTable4[] = {
  {{'B', 'F'}, 0, 0, kRP1P30}, {{'A', 'F'}, 0, 1, kRP1P30}, {{'F', 'T'}, 0, 2, kRP1P30},
  {{'L', 'T'}, 0, 3, kRP1P30}, {{'P', 'G'}, 0, 4, kRP1P30},
};
constexpr QualifierRow kTable5[] = {
  {{'V', 'W'}, 0, 0, kRP1P20}, {{'F', 'R'}, 0, 1, kRP1P20}, {{'A', 'N'}, 0, 2, kRP1P20},
  {{'N', 'E'}, 0, 3, kRP1P20}, {{'F', 'T'}, 0, 4, kRP1P20}, {{'B', 'T'}, 0, 5, kRP1P20},
  {{'P', 'F'}, 0, 6, kRP1P20}, {{'P', 'N'}, 0, 7, kRP1P20}, {{'N', 'L'}, 0, 8, kRP1P20},
};
constexpr QualifierRow kTable6[] = {
  {{'B', 'U'}, 0, 0, kRP1P30}, {{'B', 'D'}, 0, 1, kRP1P30}, {{'B', 'R'}, 0, 2, kRP1P30},
  {{'B', 'L'}, 0, 3, kRP1P30}, {{'D', 'U'}, 0, 4, kRP1P30}, {{'D', 'D'}, 0, 5, kRP1P30},
  {{'D', 'R'}, 0, 6, kRP1P30}, {{'D', 'L'}, 0, 7, kRP1P30}, {{'A', 'B'}, 0, 8, kRP1P30},
};
// Shared by six controls, SPM, SAM, MCS, MCC, MBS and MBC; the operation byte of the control's own
// row keeps their requests apart.
constexpr QualifierRow kTable7[] = {{{'M', 'D'}, 0, 0, kRP1P30}, {{'R', 'C'}, 0, 1, kRP1P30}};
constexpr QualifierRow kTable8[] = {{{'O', 'N'}, 0, 0, kS70}, {{'O', 'F'}, 0, 1, kS70}};
// clang-format on

struct QualifierTable {
  // The tables differ in length, so each pointer travels with its row count.
  const QualifierRow* rows;
  size_t count;
};
// The count is deduced from the array, so a row added to a table is searched without any other
// change.
template <size_t N>
constexpr QualifierTable table(const QualifierRow (&rows)[N]) {
  return {rows, N};
}
// The order here is what ControlRow's qualifierTable refers to, counted from 1: the value 3
// selects kTable3. A table inserted in the middle would shift the numbers of those after it.
constexpr QualifierTable kQualifierTables[] = {table(kTable1), table(kTable2), table(kTable3), table(kTable4),
                                               table(kTable5), table(kTable6), table(kTable7), table(kTable8)};

// These two must equal the third key byte of the #EVD and #DVD rows, since lookupControl
// recognises the controls by that byte.
constexpr BYTE kKindEvd = 0x0C;
constexpr BYTE kKindDvd = 0x0D;

// W comes from the name array, so two bytes are compared for modes and four for controls, and no
// terminating NUL is needed. The first matching row wins.
template <class Row, size_t N, size_t W>
const Row* findRow(const Row (&rows)[N], const char (&name)[W]) {
  for (const Row& row : rows) {
    if (std::memcmp(&row, name, W) == 0) return &row;
  }
  return nullptr;
}

// The number must be 1 to 8; 0 would index before the array, so lookupControl tests for it before
// calling. Two bytes of the qualifier are compared.
const QualifierRow* findQualifier(BYTE tableNumber, const char* qualifier) {
  const QualifierTable& t = kQualifierTables[tableNumber - 1];
  for (size_t i = 0; i < t.count; ++i) {
    if (std::memcmp(t.rows[i].qualifier, qualifier, 2) == 0) return &t.rows[i];
  }
  return nullptr;
}

WORD partitionState(WCT* session, const MpFeedbackArea* feedback) {
  // A number that names no partition is tested with a state of 0; the
  // frame side reports it.
  const PCT* partition = MdfFindPartition(session, feedback->partitionNumber);
  // A state of 0 passes every test for forbidden partition bits but fails a mask that requires
  // one.
  return partition ? static_cast<WORD>(partition->stateFlags) : 0;
}

// A pointer that counts and is not null decides alone: if it leads to an empty string the name is
// missing, even when formName is filled.
bool formNameGiven(const MpFeedbackArea* feedback, bool pointerCounts) {
  const char* pointer = pointerCounts ? feedback->formNamePointer : nullptr;
  if (pointer) return pointer[0] != '\0';
  return feedback->formName[0] != '\0';
}

// The form name is tested before the partition, so a request that fails both gets -1.
LONG checkRequest(WCT* session, const MpFeedbackArea* feedback, BYTE check, bool pointerCounts) {
  if ((check & kNeedsFormName) && !formNameGiven(feedback, pointerCounts)) return -1;
  // A number equal to the count is accepted: with a count of 3, partition 3 passes and 4 gives -2.
  if ((check & kChecksPartition) && feedback->partitionNumber > session->ioWindowCount) return -2;
  return 0;
}

// The lookups call this as their last step, so a refused request leaves the caller's key
// unchanged.
void setKey(MdRequestKey* key, const BYTE bytes[4], DWORD options) {
  key->requestClass = bytes[0];
  key->routing = bytes[1];
  key->op.operation = bytes[2];
  key->op.subOperation = bytes[3];
  key->optionBits = options;
}

// Returns -4 for an unknown control or qualifier, -1 or -2 from the request checks and -5 when a
// state mask refuses. An unknown name is thus reported before a missing form name.
LONG lookupControl(const char (&name)[4], const MpFeedbackArea* feedback, WCT* session, MdRequestKey* key) {
  const ControlRow* row = findRow(kControls, name);
  if (!row) return -4;
  // The bytes are copied because a qualifier may change them, while the table row is constant.
  BYTE bytes[4] = {row->key[0], row->key[1], row->key[2], row->key[3]};
  MdStateMask mask = row->mask;
  if (row->qualifierTable) {
    const QualifierRow* q = findQualifier(row->qualifierTable, feedback->parameter);
    if (!q) return -4;
    bytes[3] = q->subKind;
    mask = q->mask;
    // For #PAN with AP, the bytes 2, 0x22, 0x10, 0x00 become 2, 0x21, 3, 5.
    if (q->classOverride) {
      bytes[1] = q->classOverride;
      bytes[2] = 3;
    }
  }
  // #EVD and #DVD need the name in formName itself; a form name pointer does not satisfy their
  // check. The test reads the row and not the copied bytes, which an override may have changed.
  const bool pointerCounts = row->key[2] != kKindEvd && row->key[2] != kKindDvd;
  const LONG checked = checkRequest(session, feedback, row->check, pointerCounts);
  if (checked != 0) return checked;
  if (MdfCheckStateMasks(static_cast<WORD>(session->stateFlags), partitionState(session, feedback), mask) != 0) {
    return -5;
  }
  setKey(key, bytes, feedback->optionWord);
  return 0;
}

}  // namespace

LONG MdfCheckRequest(WCT* session, const MpFeedbackArea* feedback, BYTE check) {
  return checkRequest(session, feedback, check, true);
}

// All required bits must be set, but a single forbidden bit is enough to refuse. If 0x0003 is
// required, a state of 0x0001 fails; if 0x0030 is forbidden, 0x0010 alone fails.
LONG MdfCheckStateMasks(WORD sessionState, WORD partitionState, const MdStateMask& mask) {
  if ((sessionState & mask.requiredSession) != mask.requiredSession) return -1;
  if (sessionState & mask.forbiddenSession) return -1;
  if ((partitionState & mask.requiredPartition) != mask.requiredPartition) return -1;
  if (partitionState & mask.forbiddenPartition) return -1;
  return 0;
}

// Returns -3 for an unknown mode, -1 or -2 from the request checks and -4 for a refused state. The
// write lookup reports a refused state as -5, so callers cannot treat the two sets of codes alike.
LONG MdfLookupReadMode(const MpFeedbackArea* feedback, WCT* session, MdRequestKey* key) {
  const ModeRow* row = findRow(kReadModes, feedback->recordKind);
  if (!row) return -3;
  const LONG checked = MdfCheckRequest(session, feedback, row->check);
  if (checked != 0) return checked;
  if (MdfCheckStateMasks(static_cast<WORD>(session->stateFlags), partitionState(session, feedback), row->mask) != 0) {
    return -4;
  }
  // For RC, an option word of 0x80000000 first becomes 0x88000000 and then, with 0xC0018000
  // cleared, 0x08000000.
  DWORD options = (row->orMask | feedback->optionWord) & ~row->andNotMask;
  // The R rule: a read of record-form data, but for the RC and AC modes.
  if (feedback->scope == 'R' && row->mode[1] != 'C') {
    // This runs after the row's own masks and overrules them: AL loses the 0x40000000 that its
    // orMask has just set. RC and AC are the read modes ending in C, so the test of the second
    // letter singles them out.
    options = (options & ~(0x80000000u | 0x40000000u | 0x00010000u)) | 0x08000000u;
  }
  setKey(key, row->key, options);
  return 0;
}

LONG MdfLookupWriteMode(const MpFeedbackArea* feedback, WCT* session, MdRequestKey* key) {
  const ModeRow* row = findRow(kWriteModes, feedback->recordKind);
  if (!row) return -3;
  // CT, PF and PN have no key of their own; the control table supplies the key, the checks and the
  // mask.
  if (row->key[0] == MD_CLASS_READ) {
    char name[4] = {'#', '#', row->mode[0], row->mode[1]};
    // CL also begins with C but has a class of its own, so CT is the mode that gets here. Its
    // control name is the four bytes of the verb, while PF becomes ##PF.
    if (row->mode[0] == 'C') std::memcpy(name, feedback->verb, 4);
    return lookupControl(name, feedback, session, key);
  }
  const LONG checked = MdfCheckRequest(session, feedback, row->check);
  if (checked != 0) return checked;
  if (MdfCheckStateMasks(static_cast<WORD>(session->stateFlags), partitionState(session, feedback), row->mask) != 0) {
    return -5;
  }
  // Bits are only cleared here; orMask is not applied, and the write rows all hold 0 in it. For
  // MD, 0x00008900 becomes 0x00000100.
  setKey(key, row->key, feedback->optionWord & ~row->andNotMask);
  return 0;
}
