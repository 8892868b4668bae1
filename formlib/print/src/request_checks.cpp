// The checks every request passes before it is written: its record kind and
// control verb against the engine's tables, the state check before ID and
// data writes, the per-record reset and the form name a request names.
#include "engine.h"

// Each row holds a verb padded with blanks to four characters, its code and its parameter kind,
// which mpccm205_dcchk switches on. The empty row must stay last, because findVerb has no other
// end to its search.
const MpControlVerb kMpControlVerbs[38] = {
    {{'I', 'N', 'S', ' '}, 1, 0},  {{'B', 'I', 'N', ' '}, 2, 0},  {{'A', 'I', 'N', ' '}, 3, 0},
    {{'R', 'S', 'T', ' '}, 4, 0},  {{'L', 'H', 'P', ' '}, 5, 0},  {{'L', 'M', 'S', ' '}, 6, 0},
    {{'U', 'M', 'S', ' '}, 7, 0},  {{'U', 'S', '1', ' '}, 8, 0},  {{'U', 'S', '2', ' '}, 9, 0},
    {{'P', 'A', 'G', 'E'}, 10, 0}, {{'L', 'V', 'P', ' '}, 11, 1}, {{'#', 'M', 'D', 'T'}, 12, 0},
    {{'#', 'M', 'D', 'L'}, 13, 0}, {{'#', 'N', 'U', 'M'}, 16, 2}, {{'#', 'S', 'T', 'P'}, 17, 1},
    {{'P', 'R', 'C', 'T'}, 18, 0}, {{'C', 'A', 'N', ' '}, 19, 0}, {{'B', 'L', 'C', 'K'}, 20, 0},
    {{'B', 'K', 'N', 'O'}, 21, 1}, {{'C', 'O', 'V', 'L'}, 22, 0}, {{'X', 'M', 'E', 'M'}, 23, 0},
    {{'X', 'I', 'N', 'F'}, 24, 0}, {{'P', 'A', 'P', 'R'}, 64, 3}, {{'F', 'T', 'Y', 'P'}, 65, 3},
    {{'S', 'P', 'L', 'Y'}, 66, 3}, {{'C', 'O', 'P', 'Y'}, 67, 0}, {{'B', 'O', 'T', 'H'}, 68, 3},
    {{'S', 'C', 'A', 'L'}, 69, 3}, {{'O', 'R', 'G', 'N'}, 70, 3}, {{'B', 'D', 'I', 'R'}, 71, 3},
    {{'B', 'W', 'I', 'D'}, 72, 3}, {{'X', 'F', 'I', 'L'}, 25, 0}, {{'C', 'H', 'K', 'P'}, 80, 4},
    {{'B', 'K', 'M', 'K'}, 81, 0}, {{'G', 'L', 'I', 'N'}, 82, 0}, {{'G', 'R', 'P', 'S'}, 83, 0},
    {{'G', 'R', 'P', 'B'}, 84, 0}, {{0, 0, 0, 0}, 0, 0},
};

namespace {

struct RecordKindRow {
  char kind[2];
  BYTE code;
  bool verbs;  // the verb table follows
};

const RecordKindRow kWriteKinds[] = {
    {{' ', ' '}, kRecordData, false},
    {{'C', 'T'}, kRecordControl, true},
    {{'F', 'W'}, kRecordLineShift, false},
    {{'P', 'W'}, kRecordPartition, false},
};
const RecordKindRow kReadKinds[] = {{{' ', ' '}, kRecordData, false}};

// The table is taken by reference so that its length comes from its type; the read and write
// tables differ in length.
template <size_t N>
const RecordKindRow* findKind(const RecordKindRow (&table)[N], const char kind[2]) {
  for (const RecordKindRow& row : table)
    if (row.kind[0] == kind[0] && row.kind[1] == kind[1]) return &row;
  return nullptr;
}

// From the first row up to the empty row after "GRPB".
const MpControlVerb* findVerb(const char verb[4]) {
  for (const MpControlVerb* row = kMpControlVerbs; row->verb[0]; ++row)
    if (std::memcmp(row->verb, verb, 4) == 0) return row;
  return nullptr;
}

int checkFailed(MpStatusContext* s, DWORD word, const char* routine, int result) {
  mpStatus(s, word);
  MP_TRACE(s, routine, nullptr, word);
  return result;
}

}  // namespace

// Answers 0, or -2 for a wrong call or record kind, -3 for an unknown verb and -4 for a parameter
// that is not a number. The request fields are filled step by step, so after a failure they hold
// what was accepted up to then, and the rejected characters too.
int mpccm205_dcchk(MpStatusContext* s, MpCheckResult* result, MpFeedbackArea* f, MpOutput* o) {
  constexpr DWORD kBadKind = MpStatusWord('2', '5', 0x40, 0x30);
  if (o->callKind != kCallRead && o->callKind != kCallWrite) return checkFailed(s, kBadKind, "mpccm205_dcchk", -2);
  result->recordKind = result->verbCode = result->lineCount = 0;
  o->lineControlCount = 0;
  std::memcpy(o->request.kind, f->recordKind, 2);
  const RecordKindRow* kind =
      o->callKind == kCallRead ? findKind(kReadKinds, f->recordKind) : findKind(kWriteKinds, f->recordKind);
  if (!kind) return checkFailed(s, kBadKind, "mpccm205_dcchk", -2);
  result->recordKind = kind->code;
  o->request.kindCode = kind->code;
  // Only a record that arrives as a partition record keeps the position flags. The verb with
  // parameter kind 4 becomes one further down, after its flags are cleared here.
  if (kind->code != kRecordPartition) o->positionFlags = 0;
  if (!kind->verbs) return 0;
  std::memcpy(o->request.verb, f->verb, 4);
  const MpControlVerb* verb = findVerb(f->verb);
  if (!verb) return checkFailed(s, MpStatusWord('2', '6', 0x40, 0x30), "mpccm205_dcchk", -3);
  result->verbCode = verb->code;
  o->request.verbCode = verb->code;
  // The qualifier is not touched for a verb without a parameter, so it may still hold that of an
  // earlier request.
  if (verb->parameterKind == 0) return 0;
  std::memcpy(o->request.qualifier, f->parameter, 2);
  switch (verb->parameterKind) {
    case 1: {
      DWORD value = 0;
      if (ExMpStrStrToBin(f->parameter, 2, &value) < 0)
        return checkFailed(s, MpStatusWord('2', '6', 0x47, 0x30), "mpccm205_dcchk", -4);
      o->lineControlCount = value;
      break;
    }
    case 2:
      o->lineControlCount = f->controlParameter;
      break;
    case 4:
      result->recordKind = kRecordPartition;
      o->request.kindCode = kRecordPartition;
      // While checkMode is set, applyControlRecords in the settings merge does not alternate the
      // duplex side for the following page.
      o->checkMode = 1;
      o->lineControlCount = 0;
      break;
    default:  // the two characters stay as they are for the control record
      break;
  }
  // Only the low byte goes into the result: a count of 300 gives 44 here, while lineControlCount
  // keeps 300.
  result->lineCount = BYTE(o->lineControlCount & 0xFF);
  return 0;
}

// Kind 3 only sets a state bit, kind 1 runs the checks, and other kinds pass. The first check that
// fails decides the status, so their order matters to the caller.
int mpccm201_chk(MpStatusContext* s, MpOutput* o, int kind) {
  if (kind == 3) {
    o->writeState |= 0x40;
    return 0;
  }
  if (kind != 1) return 0;
  auto failed = [&](DWORD word) { return checkFailed(s, word, "mpccm201_chk", -1); };
  if (o->pageContentFlags & 0x7000) return failed(MpStatusWord('6', '3', 0xB0, 0x30));
  if (o->controlMode != 2 && o->controlMode != 4) return failed(MpStatusWord('8', '2', 0x90, 0x30));
  if (!(o->sheetState & 0x03)) return failed(MpStatusWord('7', '8', 0x90, 0x30));
  // With bits 0x04 and 0x20 both set, item kind 9 may go on once: 0x20 is cleared here, so the
  // next call fails on 0x04 unless 0x20 has been set again. It stays cleared even if the printer
  // check below fails.
  if ((o->sheetState & 0x24) == 0x24 && o->currentItemKind == 9)
    o->sheetState &= WORD(~0x20);
  else if (o->sheetState & 0x04)
    return failed(MpStatusWord('8', '1', 0x90, 0x30));
  if (!(o->printer->capabilityByte & 0x7F)) return failed(MpStatusWord('8', '0', 0x80, 0x30));
  o->sheetState |= 0x8000;
  return 0;
}

void mpcRecordReset(MpOutput* o) {
  if (o->recordWork) std::memset(o->recordWork, 0, MP_RECORD_WORK_SIZE);
  // Bits 0x04 to 0x20 outlast the record; the others are cleared.
  o->stateFlags &= 0x3C;
  o->lineControl = 0;
  o->lineControlCount = 0;
  o->lineOffset = 0;
  o->xOffset = 0;
  o->placementMode = 0;
  o->checkLimitFlags = 0;
  o->overflowMark = 0;
  // This record's own positioning word; the partition-write flags are the
  // request check's to keep or reset.
  o->positioningCode = 0;
  o->lineFlags = 0;
  o->positioningValue = 0;
}

void mpcRecordStateFree(MpOutput* o) { mpccm_RepeatTableFree(o); }

// The name is built in the output's own recordFormName, which requestIsLoadedForm reads later. The
// pointer returned is to that buffer, so the next call overwrites it.
char* mpccm_ReqFormName(MpOutput* o, const MpFeedbackArea* f) {
  char* name = o->recordFormName;
  if ((o->openFlags & MP_OPEN_LONG_NAME) && f->longFormName) {
    // Up to 518 bytes are taken, so with the closing zero the buffer needs room for 519.
    const size_t n = strnlen(f->longFormName, 518);
    std::memcpy(name, f->longFormName, n);
    name[n] = 0;
  } else if (std::memcmp(f->formName, "        ", 8) == 0) {
    // A blank name is kept as eight blanks and does not become an empty string.
    std::memcpy(name, f->formName, 8);
    name[8] = 0;
  } else {
    // The request's eight bytes need not end in a zero, so they go through a zeroed buffer of
    // nine.
    char eight[9] = {};
    std::memcpy(eight, f->formName, 8);
    ExMpStrDelBackSpace(o->module, name, eight, 8);
  }
  return name;
}

// Answers the group's option bit as 0 or 1, -1 when the state check fails, and -2 when the request
// does not name the loaded form, no group is current or the form has neither 0x21 flag.
int mpccm_GroupPrintFlag(MpStatusContext* s, MpOutput* o, const MpFeedbackArea* f) {
  if (mpcwr205_stchk(s, o, f->recordName) < 0) {
    MP_TRACE(s, "mpccm_GroupPrintFlag", "mpcwr205_stchk", 0);
    return -1;
  }
  // The whole name must match here, not just the first six bytes. The call also refreshes
  // recordFormName, but only when a form name is loaded.
  const bool loadedForm = o->currentFormName && std::strcmp(mpccm_ReqFormName(o, f), o->currentFormName) == 0;
  if (!loadedForm || !o->media || !(o->media->constants.recordFlags & 0x21) || !o->currentGroup) return -2;
  return o->currentGroup->optionByte & 0x01;
}
