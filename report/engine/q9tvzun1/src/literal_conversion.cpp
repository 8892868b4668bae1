// Literal conversion: each 201-byte literal area that begins with a double
// quote is converted in place, NUL-ended; substitute texts get new blocks.
#include "literal_conversion.h"

#include <cstring>
#include <string>

#include "case_operator.h"
#include "item_attributes.h"
#include "q9tvchcv/char_conv.h"
#include "string_operators.h"

namespace {

// Brings the literals that are later compared with or moved into data to the code of that data.
// PvDataCnv walks the user items, the substitute texts and, on some forms, the section tables, and
// every text goes through _CnvOperand with the run's Shift-JIS conversion handle. The first
// failure ends the walk after its message; texts converted before it stay converted.
constexpr int kNoMemory = 10;
constexpr int kConversionFailed = 400;

// One literal area in place; false after message 400.
bool convertArea(void* handle, char* area) {
  // An operand without a leading quote, such as an item name or a number, is left as it is.
  if (area[0] != '"') return true;
  char out[ZUN_OPERAND_SIZE];
  // One byte is held back for the NUL. A result that does not fit leaves input over, which
  // _CnvOperand reports as a failure.
  size_t size = sizeof out - 1;
  if (_CnvOperand(handle, area, std::strlen(area), out, &size) < 0) {
    zunerr(kConversionFailed, ZUN_MSG_ERROR);
    return false;
  }
  out[size] = '\0';
  // Converted by way of out because the result can be longer than the source, which would be
  // overwritten while still being read.
  std::memcpy(area, out, size + 1);
  return true;
}

bool convertConditions(void* handle, ZunCondTbl* cond) {
  for (; cond; cond = cond->pNext)
    if (!convertArea(handle, cond->caRight)) return false;
  return true;
}

bool convertUserItem(void* handle, UsrRec* item) {
  // The operator decides which of the item's tables hold literals. Attribute conditions are
  // independent of it and are converted below for every item.
  switch (item->cOpr) {
    case OPR_SET:
    case OPR_HEADSTR:
    case OPR_TAILSTR:
    case OPR_XMEDIA:
      if (!convertArea(handle, item->caOperand1)) return false;
      break;
    case OPR_CASE:
      for (ZunCaseTbl* node = item->pCaseTbl; node; node = node->pNext)
        if (!convertConditions(handle, node->pCond) || !convertArea(handle, node->caValue)) return false;
      break;
    case OPR_CONNECTSTR:
      for (ZunConnectStrTbl* part = item->pConnectStrTbl; part; part = part->pNext)
        if (!convertArea(handle, part->caText)) return false;
      break;
    default:
      break;
  }
  for (ZunAttrTbl* node = item->pAttrTbl; node; node = node->pNext)
    if (!convertConditions(handle, node->pCond)) return false;
  return true;
}

// A substitute text into a new block of 3 x length + 5 bytes.
bool convertSubstitute(void* handle, MedItem* med) {
  const size_t length = std::strlen(med->pSubstitute);
  // An empty text has nothing to convert and keeps its block.
  if (length == 0) return true;
  const size_t room = 3 * length + 5;
  auto* block = static_cast<char*>(Pvfralloc(room));
  if (!block) {
    zunerr(kNoMemory, ZUN_MSG_ERROR);
    PvErrorTrace(ZUN_EVENT_ALLOCATION_FAILED, 0, __FILE__, __LINE__);
    return false;
  }
  // For a text of 10 bytes the block has 35, of which 34 are offered to the conversion and one is
  // kept for the NUL.
  size_t size = room - 1;
  if (_CnvOperand(handle, med->pSubstitute, length, block, &size) < 0) {
    Pvfrfree(block);
    zunerr(kConversionFailed, ZUN_MSG_ERROR);
    return false;
  }
  block[size] = '\0';
  // The old text is freed only after success, so after a failure the item still owns its
  // unconverted text.
  Pvfrfree(med->pSubstitute);
  med->pSubstitute = block;
  return true;
}

// The literals of the paragraphs' statements and conditions.
bool convertSections(void* handle) {
  // The tables may have empty slots, and only PROC_SET statements have their operand converted.
  for (ProcRec* proc : pProcTbl)
    if (proc && proc->cKind == PROC_SET && !convertArea(handle, proc->caOperand)) return false;
  for (IfRec* cond : pIfTbl)
    if (cond)
      for (IfClause& clause : cond->clause)
        if (!convertArea(handle, clause.caOperand)) return false;
  return true;
}

}  // namespace

int _CnvOperand(void* handle, const char* source, size_t length, char* destination, size_t* size) {
  char* in = const_cast<char*>(source);
  size_t inLeft = length;
  char* out = destination;
  size_t outLeft = *size;
  int status = 0;
  const int rc = PrCvCharConv(static_cast<PrCvHandle*>(handle), &in, &inLeft, &out, &outLeft, &status);
  // Input left over counts as a failure even when the conversion itself reports none, so a literal
  // is never cut without notice. On success, a *size of 200 with 188 bytes unused becomes 12.
  if (rc < 0 || inLeft != 0) {
    PvErrorTrace(ZUN_EVENT_CALL_FAILED, static_cast<DWORD>(status), __FILE__, __LINE__);
    return rc < 0 ? rc : -1;
  }
  *size -= outLeft;
  return rc;
}

int PvDataCnv(ZunRunTbl* run) {
  // Without a run, an environment or a handle nothing is converted, and the run gets message 400.
  void* handle = run && run->pEnvTbl ? run->pEnvTbl->hSjisToCode : nullptr;
  if (!handle) {
    zunerr(kConversionFailed, ZUN_MSG_ERROR);
    PvErrorTrace(ZUN_EVENT_CALL_FAILED, 0, __FILE__, __LINE__);
    return -1;
  }
  for (size_t i = 0; run->ppUsrTbl && i < ZUN_USR_SLOTS && run->ppUsrTbl[i]; ++i)
    if (!convertUserItem(handle, run->ppUsrTbl[i])) return -1;
  for (MedItem** m = run->pMedTbl; m && *m; ++m)
    if ((*m)->pSubstitute && !convertSubstitute(handle, *m)) return -1;
  // Either bit, 0x80 or 0x20, marks a form whose section statements and conditions need converting
  // too.
  if ((run->cMedKind & 0x80) || (run->cMedKind & 0x20))
    if (!convertSections(handle)) return -1;
  return 0;
}
