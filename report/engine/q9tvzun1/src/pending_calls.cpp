// The least behaviour of the calls that the report run makes into parts of
// the engine still being built (pending_calls.h).
#include "pending_calls.h"

#include <cstring>
#include <vector>

#include "q9tvscr1/script.h"
#include "q9tvsmda/q9tvsmda.h"

namespace {

constexpr int kItemClassGroup = 16;
constexpr size_t kShortNameLength = 6;

WORD word16(const BYTE* block, size_t offset) {
  WORD value = 0;
  std::memcpy(&value, block + offset, sizeof value);
  return value;
}

// The form-definition reader's request as the report engine fills it.
struct FormRead {
  FormDefDirEntry directory[FORMDEF_DIRECTORY_ENTRIES]{};
  FormDefBlock blocks[FORMDEF_BLOCK_ENTRIES]{};
  FormDefRequest request{};
  FormDefContext context{};
  FormDefDiag diag{};

  explicit FormRead(const char* path) {
    static const BYTE sub1[] = {'_', 0}, sub2[] = {0x81, 0x51, 0};
    request.name = path;
    request.sub1 = sub1;
    request.sub2 = sub2;
    request.keep25 = request.keep26 = 1;
    request.target = 4;
    request.openMode = 1;
    request.targetNum = 2;
    context.loadTables = context.fixup = 1;
    context.failFree = 2;
    context.directory = directory;
    context.blocks = blocks;
    diag.quiet = 1;
  }
  ~FormRead() { fcrcancel(&request, &context, &diag); }
};

MedItem* newItem(const BYTE* block, const char* longName) {
  auto* item = static_cast<MedItem*>(Pvfralloc(sizeof(MedItem)));
  if (!item) return nullptr;
  size_t n = 0;
  while (n < kShortNameLength && block[n] != ' ' && block[n] != '\0') {
    item->caShortName[n] = static_cast<char>(block[n]);
    ++n;
  }
  std::strncpy(item->caName, longName[0] ? longName : item->caShortName, sizeof item->caName - 1);
  const BYTE kind = block[16] & 0x0F;
  item->cType = kind == 1 || kind == 8 ? 5 : kind == 6 ? 6 : kind == 3 ? 3 : 4;
  item->wLength = word16(block, 58);
  item->wRepeat = word16(block, 62);
  item->wFormValue = word16(block, 8);
  item->wDigits = block[31];
  return item;
}

int readItems(FormDefQuery* query, ZunRunTbl* run) {
  std::vector<MedItem*> items;
  char name[FORMDEF_TEXT_MAX] = {};
  int result = 0;
  while ((result = frmditm(1, query, name, 1)) == 1) {
    if (query->item[60] == kItemClassGroup) continue;  // its members follow as items
    MedItem* item = newItem(query->item, name + 2);
    if (!item) {
      zunerr(10, ZUN_MSG_ERROR);
      for (MedItem* made : items) Pvfrfree(made);
      return -1;
    }
    if (item->cType == 6) run->cPost = 1;
    items.push_back(item);
    std::memset(query->item, 0, 68);
  }
  auto** table = static_cast<MedItem**>(Pvfralloc((items.size() + 1) * sizeof(MedItem*)));
  if (result != -1 || !table) {
    if (table) Pvfrfree(table);
    for (MedItem* made : items) Pvfrfree(made);
    zunerr(table ? 6 : 10, ZUN_MSG_ERROR, static_cast<long>(result));
    return -1;
  }
  WORD offset = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    items[i]->wSlotWidth = items[i]->wLength;
    items[i]->wRecordOffset = offset;
    offset = static_cast<WORD>(offset + items[i]->wLength * (items[i]->wRepeat > 1 ? items[i]->wRepeat : 1));
    table[i] = items[i];
  }
  run->pMedTbl = table;
  if (!run->wRecLen) run->wRecLen = offset;
  return 0;
}

}  // namespace

int MedInfo(const char* path, ZunRunTbl* run) {
  run->cPost = 0;
  FormRead read(path);
  const INT code = fcrmain(&read.request, &read.context, &read.diag, 1);
  ZunWinGetmsg();
  if (code < 0) {
    PvErrLogOutput(run->pEnvTbl, "fcrmain", code, 0);
    zunerr(128, ZUN_MSG_ERROR, path, static_cast<long>(code));
    return -1;
  }
  BYTE constants[FORMDEF_CONSTANTS_BLOCK] = {}, item[FORMDEF_ITEM_BLOCK] = {}, group[FORMDEF_GROUP_BLOCK] = {},
       attribute[FORMDEF_ATTRIBUTE_BLOCK] = {};
  FormDefQuery query{read.directory[FORMDEF_CONVERTED].data, constants, item, group, attribute};
  char name[FORMDEF_TEXT_MAX] = {};
  const INT check = frmedchk(&query);
  if (check != 1 || !frmdinit(&query) || frmdcst(1, &query, name) != 1) {
    zunerr(check != 1 ? 5 : 6, ZUN_MSG_ERROR, static_cast<long>(check));
    return -1;
  }
  run->cFormKind = constants[16];
  run->wRecLen = word16(constants, 12);
  run->cFormType = query.header[912];
  return readItems(&query, run);
}

int checkPmdSize(const char*, DWORD) { return 0; }

int MakeAttributeTbl(const char*, ZunRunTbl*, int, char*, int*) { return 0; }
void FreeAttributeTbl(ZunAttrTbl*) {}
int AttributeOperatorSet(ZunRunTbl*, UsrRec*, MedItem*, char*, char*, int*) { return 0; }
int PvDataCnv(ZunRunTbl*) { return 0; }
int PvErrMapByScript(LONG script, const char*, int, int, int) {
  const int state = PrScriptGetLastError(script, nullptr, 0);
  return state == SCRIPT_STATE_NO_SECTION || state == SCRIPT_STATE_NO_KEY ? 0 : 13;
}

int DataRead(ZunRunTbl*, int) { return 1; }
int RecDataSet(ZunRunTbl*, MedItem*, int, int, int) { return 0; }
int OperatorSet(ZunRunTbl*, UsrRec*, MedItem*) { return 0; }

int ZunBill(ZunRunTbl*) { return 0; }
int ZunShukei(ZunRunTbl*) { return 0; }
int GrpSupScrRead(ZunRunTbl*, const char*) { return 0; }
int FrmGrpSupScrRead(ZunRunTbl*, const char*) { return 0; }
int InitFrameTable(ZunRunTbl*) {
  zunerr(178, ZUN_MSG_ERROR, "InitFrameTable", 0L);
  return -1;
}
int ZunFrame(ZunRunTbl*) {
  zunerr(178, ZUN_MSG_ERROR, "ZunFrame", 0L);
  return -1;
}

void* PvChangeForm(ZunRunTbl*, void* node, char*) { return node; }
int PvMFOutputWhitePages(ZunRunTbl*, PvEnvTbl*, PrMAParam*, WORD*) { return 0; }
int PvMFChangeAttrFormSize(ZunRunTbl*, const char*, const char*, WORD*) { return 0; }
int PvMFChangeAttributes(ZunRunTbl*, PvEnvTbl*, PrMAParam*, WORD*) { return 0; }
void PvMFReset(PvEnvTbl*) {}
int PvAttrParseDataAttributes(ZunRunTbl*) { return 1; }
int PvMFConvertPMToOAPages(PvEnvTbl*, int pages) { return pages; }
