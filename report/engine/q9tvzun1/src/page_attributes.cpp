// Page attributes and blank pages (page_attributes.h).
#include "page_attributes.h"

#include <cstdio>
#include <cstring>

#include "q9tvmi00/q9tvmi00.h"

namespace {

// Changes paper, feed, copies and print side in the middle of a print session and keeps sheets
// whole by adding blank pages. The change functions turn attribute texts into form library codes
// through tables and send them with control; PvMFChangeAttributes calls them for the entries
// marked as changed. PvMFOutputWhitePages pads the current sheet when the side settings change and
// records the blanks in env->pWhitePages. PvMFConvertPMToOAPages uses that list to turn a page
// number that counts blanks back into one that does not.
constexpr int kChangeFailed = -11;
constexpr int kNotInTable = -1;
constexpr size_t kPaperBlock = 76;
constexpr size_t kTrayBlock = 68;
// Names are cut at 64 bytes. Both blocks are longer and start out zeroed, so a copied name is
// always followed by zero bytes.
constexpr size_t kNameLimit = 64;
constexpr DWORD kPaperOther = 13;
constexpr DWORD kPaperCustom = 14;
constexpr DWORD kPaperOfForm = 15;
constexpr DWORD kTrayByName = 903;

enum : int {
  kStepBlankOverlay = 21,
  kStepBlankPages = 22,
  kStepPaper = 23,
  kStepFeed = 24,
  kStepCopies = 25,
  kStepSide = 26,
};
enum : int { kControlPage = 0, kControlPaper = 8, kControlFeed = 10, kControlCopies = 11, kControlSide = 12 };

// The codes the form library takes for each text; "" is the text of an
// empty value.
constexpr PrAssocStr FormSizeDolmApiAssocTable[] = {
    {"A3", 2}, {"A4", 3},  {"A5", 4},  {"A6", 5},  {"B4", 7}, {"B5", 8},
    {"PS", 10}, {"LT", 11}, {"LG", 12}, {"NO", 15}, {"OT", 13}, {"", 3},
};
// An empty feed text gives the same code as CF.
constexpr PrAssocStr PrintBinDolmApiAssocTable[] = {
    {"CF", 900}, {"H1", 1}, {"H2", 2}, {"H3", 3}, {"H4", 4}, {"MA", 901}, {"NO", 904}, {"AT", 902}, {"", 900},
};
constexpr PrAssocStr PrintSideDolmApiAssocTable[] = {{"N", 78}, {"Y", 70}, {"", 78}};

// The row count is deduced from the array, so rows can be added to a table without changing a
// number elsewhere.
template <size_t N>
const PrAssocStr* codeOf(const PrAssocStr (&table)[N], const char* text) {
  return PrAssocStrGetData(table, int(N), text, 1);
}

// The form's own paper (its output kind) as a paper code; the custom size
// also fills the block.
DWORD formPaper(const ZunRunTbl* run, BYTE* block) {
  static constexpr struct {
    BYTE kind;
    DWORD code;
  } kKinds[] = {{3, 2}, {4, 3}, {5, 4}, {6, 5}, {7, 11}, {8, 12}, {20, 7}, {21, 8}};
  // Output kind 4 gives code 3, the same code the text table has for A4.
  for (const auto& k : kKinds)
    if (run->cOutKind == k.kind) return k.code;
  // Kind 15 gives the custom code with its size in the block; any other kind not listed gives
  // kPaperOfForm and leaves the block alone.
  if (run->cOutKind != 15) return kPaperOfForm;
  // The two values go into the block in reverse order, wOutValue[1] first.
  const DWORD size[2] = {run->wOutValue[1], run->wOutValue[0]};
  std::memcpy(block, size, sizeof size);
  return kPaperCustom;
}

// One page-attribute control record, logged as its operation step.
int control(ZunRunTbl* run, int step, int verb, DWORD number, const void* data, WORD* returnCode) {
  // The step is logged before the call, so a failed change is in the log as well. On failure the
  // library's code goes to returnCode and the result is -11, which tells it apart from the -1 of a
  // bad argument or text.
  PvLogOutput(step, run->pEnvTbl, nullptr);
  const int result = ps_control_printer(run->pSession, verb, int(number), data);
  if (result == 0) return 0;
  *returnCode = static_cast<WORD>(ps_get_return_code(run->pSession));
  PvErrLogOutput(run->pEnvTbl, "ps_control_printer", result, *returnCode);
  return kChangeFailed;
}

const char* valueOf(const PrRepAttr& entry) { return entry.pCurValue ? entry.pCurValue : ""; }

// Both values must be present and the entry marked as changed; a mark alone does not count.
bool changed(const PrRepAttr& entry) {
  return entry.pOptValue && entry.pCurValue && (entry.dwState & PRRA_STATE_CHANGED);
}

// Compact types 0 and 1 both mean one page per sheet side; type 4 means four.
int pagesPerSheet(const PrMAParam* request) { return request->dwCompactType > 1 ? int(request->dwCompactType) : 1; }

}  // namespace

int PvMFChangeAttrFormSize(ZunRunTbl* run, const char* paper, const char* paperName, WORD* returnCode) {
  if (!run || !returnCode) return kNotInTable;
  // No paper text means no change and success, while a text missing from the table is refused.
  if (!paper) return 0;
  const PrAssocStr* row = codeOf(FormSizeDolmApiAssocTable, paper);
  if (!row) return kNotInTable;
  BYTE block[kPaperBlock] = {};
  DWORD code = row->dwValue;
  // The order of these steps matters. "OT" without a name becomes the form's own paper, which is
  // then looked up: with output kind 15 the code goes from 13 to 15 to 14 and the block carries
  // the size. With a name it stays 13 and the block carries the name.
  if (code == kPaperOther && (!paperName || !paperName[0])) code = kPaperOfForm;
  if (code == kPaperOther) std::memcpy(block, paperName, std::min(std::strlen(paperName), kNameLimit));
  if (code == kPaperOfForm) code = formPaper(run, block);
  const bool withData = code == kPaperOther || code == kPaperCustom;
  return control(run, kStepPaper, kControlPaper, code, withData ? block : nullptr, returnCode);
}

int PvMFChangeAttrPrintBin(ZunRunTbl* run, const char* feed, const char* trayName, WORD* returnCode) {
  if (!run || !returnCode) return kNotInTable;
  // A tray name wins over the feed text, which is then not even checked.
  if (trayName && trayName[0]) {
    BYTE block[kTrayBlock] = {};
    std::memcpy(block, trayName, std::min(std::strlen(trayName), kNameLimit));
    return control(run, kStepFeed, kControlFeed, kTrayByName, block, returnCode);
  }
  if (!feed) return 0;
  const PrAssocStr* row = codeOf(PrintBinDolmApiAssocTable, feed);
  if (!row) return kNotInTable;
  return control(run, kStepFeed, kControlFeed, row->dwValue, nullptr, returnCode);
}

int PvMFChangeAttrCopyG(ZunRunTbl* run, const char* copies, WORD* returnCode) {
  if (!run || !returnCode) return kNotInTable;
  WORD count = 0;
  if (PrMAGetDolmCopyG(copies, &count) != 0) return kNotInTable;
  return control(run, kStepCopies, kControlCopies, count, nullptr, returnCode);
}

int PvMFChangeAttrPrintSide(ZunRunTbl* run, const char* side, WORD* returnCode) {
  if (!run || !returnCode) return kNotInTable;
  // A missing side is treated as the empty text and gives 78, the same as N.
  const PrAssocStr* row = codeOf(PrintSideDolmApiAssocTable, side ? side : "");
  if (!row) return kNotInTable;
  return control(run, kStepSide, kControlSide, row->dwValue, nullptr, returnCode);
}

int PvMFChangeAttributes(ZunRunTbl* run, PvEnvTbl* env, PrMAParam* request, WORD* returnCode) {
  if (!run || !env || !request || !returnCode) return kNotInTable;
  // The entries are read below by their PRRA index, so a table with fewer than PRRA_COUNT entries
  // is left alone. Nothing to change counts as success.
  if (!(env->cRepAttrBits & (PRRA_STATE_FROM_SCRIPT | PRRA_STATE_DIRECT)) || !env->pRepAttrTbl ||
      env->iRepAttrCount < PRRA_COUNT)
    return 0;
  const PrRepAttr* a = env->pRepAttrTbl;
  int r = 0;
  // The changes run in a fixed order and stop at the first failure; those already sent to the
  // session stay in force.
  if (changed(a[PRRA_FORM_SIZE]))
    r = PvMFChangeAttrFormSize(run, valueOf(a[PRRA_FORM_SIZE]),
                               changed(a[PRRA_FORM_NAME]) ? valueOf(a[PRRA_FORM_NAME]) : nullptr, returnCode);
  if (r == 0 && (changed(a[PRRA_PRINT_BIN]) || changed(a[PRRA_PRINT_BIN_NAME])))
    r = PvMFChangeAttrPrintBin(run, changed(a[PRRA_PRINT_BIN]) ? valueOf(a[PRRA_PRINT_BIN]) : nullptr,
                               changed(a[PRRA_PRINT_BIN_NAME]) ? valueOf(a[PRRA_PRINT_BIN_NAME]) : nullptr,
                               returnCode);
  if (r == 0 && changed(a[PRRA_COPIES])) r = PvMFChangeAttrCopyG(run, valueOf(a[PRRA_COPIES]), returnCode);
  // The print side is not changed while several pages share a sheet side. PvMFOutputWhitePages
  // keeps the old side count in the same case.
  if (r == 0 && changed(a[PRRA_PRINT_SIDE]) && pagesPerSheet(request) == 1)
    r = PvMFChangeAttrPrintSide(run, valueOf(a[PRRA_PRINT_SIDE]), returnCode);
  return r;
}

int PvMFGetPageAttr(const PrRepAttr* attributes, int count, DWORD* sideCount, DWORD* sideChange) {
  if (!sideCount || !sideChange) return kNotInTable;
  // Entries are found by iId, not by position, so a partial table works. An output with no
  // matching entry is not touched, so the caller has to preset both.
  for (int i = 0; attributes && i < count; ++i) {
    const PrRepAttr& entry = attributes[i];
    if (!entry.pCurValue) continue;
    if (entry.iId == PRRA_PRINT_SIDE) {
      const PrAssocStr* row = PrAssocStrGetData(PrMAPrintSideNumAssocTable, 2, entry.pCurValue, 1);
      // An empty text takes the default, 1 side or no change; an unknown text is an error.
      if (!row && entry.pCurValue[0]) return kNotInTable;
      *sideCount = row ? row->dwValue : 1;
    } else if (entry.iId == PRRA_SIDE_CHANGE) {
      const PrAssocStr* row = PrAssocStrGetData(PrMASideChangeAssocTable, 2, entry.pCurValue, 1);
      if (!row && entry.pCurValue[0]) return kNotInTable;
      *sideChange = row ? row->dwValue : 0;
    }
  }
  return 0;
}

int PvMFOutputWhitePages(ZunRunTbl* run, PvEnvTbl* env, PrMAParam* request, WORD* returnCode) {
  if (!run || !env || !request || !returnCode) return kNotInTable;
  const DWORD sides = request->dwPrintSideNo ? request->dwPrintSideNo : 1;
  // Preset with the present settings, which stay valid when the attribute table does not mention
  // them.
  DWORD newSides = sides, change = request->dwSideChangeNo;
  if (PvMFGetPageAttr(request->pRepAttrTbl, int(request->dwRepAttrCount), &newSides, &change) != 0)
    return kNotInTable;
  if (pagesPerSheet(request) > 1) newSides = sides;
  // Counts the pages since the last check, not since the start of the run.
  const int written = env->iRunPages - env->iWhiteCheckPages;
  if ((newSides != sides || change) && written > 0) {
    // A sheet holds the pages per side times the old number of sides, because the pages being
    // completed were printed under the old setting. With 1 page per side, 2 sides and 5 pages
    // written, the remainder is 1 and one blank page is added.
    const int sheet = pagesPerSheet(request) * int(sides);
    if (written % sheet != 0) {
      const int blanks = sheet - written % sheet;
      PvLogOutput(kStepBlankOverlay, env, nullptr);
      // A blank overlay name is set first so that the blank pages do not carry the form's overlay.
      // The previous overlay is not put back here.
      const char* overlays[] = {"        "};
      if (ps_set_overlay(run->pSession, 1, overlays) != 0) {
        *returnCode = static_cast<WORD>(ps_get_return_code(run->pSession));
        PvErrLogOutput(env, "ps_set_overlay", 1, *returnCode);
        return kChangeFailed;
      }
      PvLogOutput(kStepBlankPages, env, nullptr);
      for (int i = 0; i < blanks; ++i)
        if (ps_control_printer(run->pSession, kControlPage, 0, nullptr) != 0) {
          *returnCode = static_cast<WORD>(ps_get_return_code(run->pSession));
          PvErrLogOutput(env, "ps_control_printer", 1, *returnCode);
          return kChangeFailed;
        }
      // The blanks are noted as following page iRunPages, a count that does not include them.
      if (const int added = PvMFAddWhitePageInfo(env, env->iRunPages, blanks); added != 0) return added;
    }
  }
  // The new settings are stored only after the padding worked; after a failure the request and the
  // check position keep their old values.
  request->dwPrintSideNo = newSides;
  request->dwSideChangeNo = change;
  env->iWhiteCheckPages = env->iRunPages;
  return 0;
}

int PvMFAddWhitePageInfo(PvEnvTbl* env, int page, int count) {
  if (!env) return kNotInTable;
  auto* pairs = static_cast<PvWhitePage*>(env->pWhitePages);
  // The list grows by 16 entries at a time. The old block is freed only after its entries are
  // copied, and stays in use if the allocation fails.
  if (env->iWhitePages >= env->iWhitePageCapacity) {
    const int capacity = env->iWhitePageCapacity + 16;
    auto* grown = static_cast<PvWhitePage*>(Pvfralloc(sizeof(PvWhitePage) * size_t(capacity)));
    if (!grown) {
      PvErrorTrace(ZUN_EVENT_ALLOCATION_FAILED, 0, __FILE__, __LINE__);
      return -2;
    }
    if (pairs) {
      std::memcpy(grown, pairs, sizeof(PvWhitePage) * size_t(env->iWhitePages));
      Pvfrfree(pairs);
    }
    env->pWhitePages = pairs = grown;
    env->iWhitePageCapacity = capacity;
  }
  // Entries are appended as they come. PvMFConvertPMToOAPages relies on them standing in rising
  // page order.
  pairs[env->iWhitePages++] = PvWhitePage{page, count};
  return 0;
}

int PvMFConvertPMToOAPages(PvEnvTbl* env, int page) {
  const auto* pairs = static_cast<const PvWhitePage*>(env->pWhitePages);
  // Blanks passed so far are added to each entry's page to get its place in the full count. With
  // entries {3,1} and {6,2}, page 3 stays 3, page 4 is a blank and gives 3, page 5 gives 4, page 8
  // is a blank and gives 6, and page 10 gives 7.
  int blanks = 0;
  for (int i = 0; pairs && i < env->iWhitePages; ++i) {
    if (page <= pairs[i].iPage + blanks) return page - blanks;
    if (page <= pairs[i].iPage + blanks + pairs[i].iCount) return pairs[i].iPage;
    blanks += pairs[i].iCount;
  }
  // Behind the last entry all blanks are taken off; without a list the page comes back unchanged.
  return page - blanks;
}
