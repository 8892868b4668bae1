// The run's seven report attributes: which are given by options, where
// their values come from (the option, the definition script, the data
// records), whether they apply to the current destination, and their
// current value with its changed mark.
#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "engine.h"
#include "q9tvscr1/script.h"

// A word of an option or a data record and the script value it stands for.
namespace {

constexpr WORD kModule = 0x2004;
constexpr DWORD kMapinfoValue = 0x20000;  // the value is the second string of the key's MAPINFO line
// This bit and kMapinfoValue are tested against the dwFlags column of PrRAttrInfoTbl. The form
// size's 0x50000 contains 0x40000, so a change from "a4" to "A4" does not count as a change.
constexpr DWORD kCaseless = 0x40000;      // compared without regard to case
constexpr DWORD kAnyDestination = 0;
constexpr DWORD kPrinter = 1;
constexpr int kValueRoom = 2049;
constexpr int kSectionEnvironment = 0;
constexpr int kSectionPrinter = 1;
constexpr int kSectionFlags = 8;
constexpr DWORD kScriptReadOptions = PRSCRIPT_READ_UNQUOTE | PRSCRIPT_READ_TRIM;

}  // namespace

// This table and the next split one option word between two attributes: "BOTHFOLLOW" gives "Y" for
// the print side here and "0" for the side change there. mapped() reads exactly four rows, so both
// must keep that length.
const PrStrMap PrintSideStrAssocTable[4] = {{"SINGLE", "N"}, {"BOTH", "Y"}, {"SINGLEFOLLOW", "N"}, {"BOTHFOLLOW", "Y"}};
const PrStrMap SideChangeStrAssocTable[4] = {
    {"SINGLE", "1"}, {"BOTH", "1"}, {"SINGLEFOLLOW", "0"}, {"BOTHFOLLOW", "0"}};

// Rows and PRRA_COUNT must grow together: a surplus row does not compile, and a missing one leaves
// a zeroed descriptor whose null member pointer PrRAMakeRepAttr would dereference. The last two
// rows share one option field on purpose.
const PrRAttrInfo PrRAttrInfoTbl[PRRA_COUNT] = {
    {PRRA_FORM_SIZE, "-itemformsize", kSectionEnvironment, "FORMSIZE", 0x50000, kAnyDestination, 0, "A4", nullptr,
     &PvEnvTbl::pItemFormSize},
    {PRRA_FORM_NAME, "-itemformname", kSectionEnvironment, "FORMNAME", 0x10000, kAnyDestination, 0, nullptr, nullptr,
     &PvEnvTbl::pItemFormName},
    {PRRA_PRINT_BIN, "-itemprintbin", kSectionPrinter, "SUPLY", 0x40000, kPrinter, PRMA_CHECK_PRINT_BIN, "CF", nullptr,
     &PvEnvTbl::pItemPrintBin},
    {PRRA_PRINT_BIN_NAME, "-itemprintbinname", kSectionPrinter, "MAPINFO SUPLY", 0x20000, kPrinter, 0, nullptr, nullptr,
     &PvEnvTbl::pItemPrintBinName},
    {PRRA_COPIES, "-itemcopy", kSectionPrinter, "COPYG", 0, kPrinter, PRMA_CHECK_NUMBER_999, "1", nullptr,
     &PvEnvTbl::pItemCopy},
    {PRRA_PRINT_SIDE, "-itemprintside", kSectionPrinter, "SIDE", 0x40000, kPrinter, PRMA_CHECK_PRINT_SIDE, "N",
     PrintSideStrAssocTable, &PvEnvTbl::pItemPrintSide},
    {PRRA_SIDE_CHANGE, "-itemprintside", kSectionFlags, "PCHANGEFLAG", 0x40000, kPrinter, 0, "0",
     SideChangeStrAssocTable, &PvEnvTbl::pItemPrintSide},
};

namespace {

bool isFromScript(const char* value) { return strcasecmp(PrMACleanValue(value).c_str(), "!REPORT") == 0; }

const char* mapped(const PrStrMap* map, const char* word) {
  for (int i = 0; i < 4; ++i)
    if (strcasecmp(map[i].pWord, word) == 0) return map[i].pValue;
  return nullptr;
}

bool sameValue(const char* a, const char* b, DWORD state) {
  // Two NULLs are equal and NULL differs from any string, including an empty one.
  if (!a || !b) return a == b;
  return (state & kCaseless ? strcasecmp(a, b) : std::strcmp(a, b)) == 0;
}

// Stores a copy of value (NULL frees) as the current value and sets or
// clears the changed mark; -1 when the copy cannot be made.
int replaceCurrent(PrRepAttr* entry, const char* value) {
  char* copy = nullptr;
  // Copying before anything else changes keeps the old value and its mark intact when memory runs
  // out.
  if (value && !(copy = strdup(value))) return PRMA_NO_MEMORY;
  // The comparison needs the old string, so it must come before the free below.
  if (sameValue(entry->pCurValue, value, entry->dwState))
    entry->dwState &= ~PRRA_STATE_CHANGED;
  else
    entry->dwState |= PRRA_STATE_CHANGED;
  std::free(entry->pCurValue);
  entry->pCurValue = copy;
  return PRMA_OK;
}

// The script's value of the descriptor's place, NULL for not given, or a
// result code in *code.
bool readScriptValue(LONG script, const PrRAttrInfo* info, char* buffer, int* code) {
  *code = PRMA_OK;
  int length = -1;
  if (info->dwFlags & kMapinfoValue) {
    // Takes the first string of the MAPINFO line, which is dropped; only the second reaches the
    // caller's buffer, which must hold kValueRoom bytes.
    char name[kValueRoom];
    length = PrScriptGetMAPINFO(script, info->iSection, 0, info->pKey, name, sizeof name, buffer, kValueRoom, 0);
  } else {
    length = PrScriptGetKeyValue(script, info->iSection, 0, info->pKey, buffer, kValueRoom, kScriptReadOptions);
  }
  // Length 0 counts as found, so a key with an empty value yields "" and not the default.
  if (length >= 0) return true;
  const int state = PrScriptGetLastError(script, nullptr, 0);
  // A missing key or section is no error: *code stays PRMA_OK and the caller falls back to the
  // default. Since false also covers real failures, callers must look at *code.
  if (state == SCRIPT_STATE_NO_KEY || state == SCRIPT_STATE_NO_SECTION) return false;
  *code = PrMAScriptStateCode(state);
  PrMALogRecord(0xC401057C, kModule, __LINE__, static_cast<DWORD>(state), info->pKey);
  return false;
}

bool appliesTo(const PrRAttrInfo* info, const PvEnvTbl* env) {
  // Only the low seven bits of cOutDest select the destination, so 0x81 matches kPrinter just as 1
  // does.
  return info->dwDestination == kAnyDestination || info->dwDestination == (env->cOutDest & 0x7Fu);
}

}  // namespace

int PrRAMakeRepAttr(PvEnvTbl* env) {
  if (!env) {
    PrMALogRecord(0xC401057C, kModule, __LINE__, 0, "PrRAMakeRepAttr");
    return PRMA_BAD_VALUE;
  }
  auto* table = static_cast<PrRepAttr*>(std::calloc(PRRA_COUNT, sizeof(PrRepAttr)));
  if (!table) {
    PrMALogRecord(0xC401057D, kModule, __LINE__, 0, "PrRAMakeRepAttr");
    return PRMA_NO_MEMORY;
  }
  env->cRepAttrBits = 0;
  for (int i = 0; i < PRRA_COUNT; ++i) {
    const PrRAttrInfo& info = PrRAttrInfoTbl[i];
    PrRepAttr& entry = table[i];
    entry.iId = info.iId;
    // Descriptor flags and PRRA_STATE_ bits share this word from here on, so their bit values must
    // not overlap.
    entry.dwState = info.dwFlags;
    entry.pInfo = &info;
    // The option string is borrowed from env, not copied; it must stay valid as long as the table
    // is used and is not freed with it.
    entry.pOptValue = env->*info.pOptionField;
    if (!entry.pOptValue) continue;
    const DWORD bit = isFromScript(entry.pOptValue) ? PRRA_STATE_FROM_SCRIPT : PRRA_STATE_DIRECT;
    entry.dwState |= bit;
    // Collects which kinds of source occur in the whole run. The cast keeps eight bits, so both
    // source bits must lie in the low byte.
    env->cRepAttrBits |= static_cast<BYTE>(bit);
  }
  env->pRepAttrTbl = table;
  env->iRepAttrCount = PRRA_COUNT;
  return PRMA_OK;
}

void PrRAFreeRepAttr(PvEnvTbl* env) {
  if (!env) {
    PrMALogRecord(0xC401057C, kModule, __LINE__, 0, "PrRAFreeRepAttr");
    return;
  }
  if (env->pRepAttrTbl)
    for (int i = 0; i < env->iRepAttrCount; ++i) std::free(env->pRepAttrTbl[i].pCurValue);
  std::free(env->pRepAttrTbl);
  // Clearing the pointer and the count makes a repeated call harmless.
  env->pRepAttrTbl = nullptr;
  env->iRepAttrCount = 0;
}

// Each destination starts without current values: a direct option value
// names the data item whose value the first record gives.
int PrRAInit(PvEnvTbl* env) {
  if (!env || !env->pRepAttrTbl) {
    PrMALogRecord(0xC401057C, kModule, __LINE__, 0, "PrRAInit");
    return PRMA_BAD_VALUE;
  }
  for (int i = 0; i < env->iRepAttrCount; ++i) {
    PrRepAttr& entry = env->pRepAttrTbl[i];
    // Attributes without an option never get the applies mark, so PrRAGetScriptAttr passes over
    // them.
    if (!entry.pOptValue) continue;
    std::free(entry.pCurValue);
    entry.pCurValue = nullptr;
    if (!appliesTo(entry.pInfo, env)) {
      // The table is reused between destinations, so marks left from the previous one must be
      // cleared here.
      entry.dwState &= ~(PRRA_STATE_APPLIES | PRRA_STATE_CHANGED);
      continue;
    }
    // The changed mark is set while the value is still NULL. The first replaceCurrent decides it
    // anew: "A4" differs from NULL and keeps the mark, while a NULL default equals it and clears
    // the mark.
    entry.dwState |= PRRA_STATE_APPLIES | PRRA_STATE_CHANGED;
  }
  return PRMA_OK;
}

int SubPrRAGetAttrData(LONG script, PrRepAttr* entry) {
  if (!entry || !entry->pInfo) return PRMA_BAD_VALUE;
  char* buffer = static_cast<char*>(std::malloc(kValueRoom));
  if (!buffer) return PRMA_NO_MEMORY;
  int code = PRMA_OK;
  const bool found = readScriptValue(script, entry->pInfo, buffer, &code);
  // After a read error the current value stays as it was. The default is used only when the script
  // simply lacks the key, and it may itself be NULL, as for the form name.
  if (code == PRMA_OK) code = replaceCurrent(entry, found ? buffer : entry->pInfo->pDefault);
  std::free(buffer);
  return code;
}

// With a path the script is opened and closed here; without one the caller's handle is used and
// left open. PrRAInit must have run for the destination, because only entries it marked as
// applying are read.
int PrRAGetScriptAttr(const char* scriptPath, LONG script, PrMAParam* request) {
  if (!request) return PRMA_BAD_VALUE;
  LONG handle = script;
  if (scriptPath) {
    handle = PrScriptOpen(scriptPath, PRSCRIPT_OPEN_TOLERANT);
    if (handle == PRSCRIPT_NO_HANDLE) {
      const int state = PrScriptGetLastError(PRSCRIPT_NO_HANDLE, nullptr, 0);
      PrMALogRecord(0xC401057C, kModule, __LINE__, static_cast<DWORD>(state), scriptPath);
      PrMALogRecord(ZUN_EVENT_DESTINATION_FIRST, kModule, __LINE__, 0, "PrRAGetScriptAttr");
      return PrMAScriptStateCode(state);
    }
  }
  int code = PRMA_OK;
  // The first failure ends the loop; entries handled before it keep their new values.
  for (DWORD i = 0; request->pRepAttrTbl && i < request->dwRepAttrCount && code == PRMA_OK; ++i) {
    PrRepAttr& entry = request->pRepAttrTbl[i];
    const DWORD wanted = PRRA_STATE_FROM_SCRIPT | PRRA_STATE_APPLIES;
    if (entry.pOptValue && (entry.dwState & wanted) == wanted) code = SubPrRAGetAttrData(handle, &entry);
  }
  // Reached after a failed read as well, so a handle opened here is not leaked.
  if (scriptPath) PrScriptClose(handle, 0x1000000);
  if (code != PRMA_OK) PrMALogRecord(ZUN_EVENT_DESTINATION_FIRST, kModule, __LINE__, static_cast<DWORD>(code), "");
  return code;
}

int PrRASetAttrDataFromFile(PrRepAttr* entry, const char* value) {
  if (!entry || !value || !entry->pInfo) return PRMA_BAD_VALUE;
  const std::string word = PrMACleanValue(value);
  if (word.empty()) {
    // An empty field in a record means no change: the previous value remains current.
    entry->dwState &= ~PRRA_STATE_CHANGED;
    return PRMA_OK;
  }
  const char* stored = word.c_str();
  // A word outside the map is refused before the entry is touched. Without a map the cleaned word
  // itself is stored; replaceCurrent copies it, so the local string may go away.
  if (entry->pInfo->pMap && !(stored = mapped(entry->pInfo->pMap, stored))) return PRMA_BAD_VALUE;
  return replaceCurrent(entry, stored);
}
