// Fuzz target: data lines read and split into items. The first byte picks
// the field type and delimiter, the second the input code, the rest is the
// data file.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "input_records.h"
#include "w32base/w32base.h"
#include "q9tvchcv/char_conv.h"

namespace {

// One row fills both a MedItem and its matching UsrRec; definition becomes the UsrRec's sLength
// and may be shorter than, equal to or longer than length (X 5 against 6, N 4 against 4, S 9
// against 8).
struct Item {
  const char* name;
  BYTE type;
  WORD length, digits, repeat;
  short definition;
};
// Keep B last: the setup loop gives cSubKind 9 to index kCount - 1, whichever row stands there.
const Item kItems[] = {{"X", 2, 6, 0, 0, 5}, {"N", 3, 4, 0, 0, 4}, {"M", 4, 7, 0, 2, 6},
                       {"S", 0x85, 8, 2, 0, 9}, {"U", 5, 3, 0, 0, 3}, {"B", 4, 9, 0, 0, 8}};
constexpr int kCount = int(sizeof kItems / sizeof kItems[0]);

// CREATE_ALWAYS empties the file of the previous input, so a shorter input leaves no old tail
// behind.
std::string writeData(const uint8_t* data, size_t size) {
  char folder[MAX_PATH];
  GetTempPathA(sizeof folder, folder);
  const std::string path = std::string(folder) + "input-records-fuzz.dat";
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  DWORD written = 0;
  WriteFile(file, data, DWORD(size), &written, nullptr);
  CloseHandle(file);
  return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  zunerr(ZUN_MSG_HOLD, ZUN_MSG_ERROR);
  static const BYTE fieldTypes[] = {FIELD_CSV, FIELD_VARIABLE, FIELD_FIXED, FIELD_XML, FIELD_PRO};
  static const BYTE delimiters[] = {',', '\t', 0, ' ', DELIM_SPACES, DELIM_NONE, '#', '|'};
  PvEnvTbl env{};
  ZunRunTbl run{};
  run.pEnvTbl = &env;
  // The modulo uses the whole byte, so the type also shifts with the bits read below. For 0x4B
  // (75), 75 % 5 = 0 gives FIELD_CSV, bits 3-5 give 1 (tab), and bit 6 sets '$'.
  run.cFieldType = fieldTypes[data[0] % 5];
  run.cDelimiter = delimiters[(data[0] >> 3) & 7];
  run.cCurrency = (data[0] & 0x40) ? '$' : 0;
  env.iBarBase64 = (data[0] & 0x80) ? 1 : 0;
  env.cInCode = BYTE(data[1] % 5);
  // Input codes 1 and 2 both run with conversion code 3, and only they open a UCS2 converter
  // below; otherwise the handle stays null.
  env.cCvCode = env.cInCode == 1 || env.cInCode == 2 ? 3 : env.cInCode;
  env.cLfCode = data[1] & 0x10 ? 1 : 0;
  env.cFfCode = data[1] & 0x20 ? 1 : 0;
  env.cEnvFlags = BYTE((data[1] >> 6) & 3);
  env.cCsvOverSeparate = data[1] & 0x08 ? 1 : 0;
  int status = 0;
  env.pCvEnv = PrCvCharSetEnv(env.cCvCode, &status);
  if (env.cInCode == 1) env.hUcs2ToUtf8 = PrCvStartCharConv("UTF8", "UCS2LE", &status);
  if (env.cInCode == 2) env.hUcs2ToUtf8 = PrCvStartCharConv("UTF8", "UCS2", &status);
  MedItem items[kCount] = {};
  UsrRec users[kCount] = {};
  // The extra slot stays null and ends the table.
  MedItem* table[kCount + 1] = {};
  std::string inputs[kCount];
  for (int i = 0; i < kCount; ++i) {
    const Item& k = kItems[i];
    std::strcpy(items[i].caName, k.name);
    items[i].cType = k.type;
    items[i].wLength = k.length;
    items[i].wDigits = k.digits;
    items[i].wRepeat = k.repeat;
    items[i].cSubKind = i == kCount - 1 ? 9 : 0;
    items[i].cBufferFlags = 1;
    // A repeat of 0 still needs one occurrence: X gets 6 bytes, M gets 7 * 2 = 14.
    inputs[i].assign(size_t(k.length) * (k.repeat ? k.repeat : 1), '\0');
    items[i].pInput = inputs[i].data();
    std::strcpy(users[i].caName, k.name);
    users[i].sLength = k.definition;
    pUsrTbl[i] = &users[i];
    table[i] = &items[i];
  }
  pUsrTbl[kCount] = nullptr;
  run.pMedTbl = table;
  std::memset(pMedSortTbl, 0, sizeof pMedSortTbl);
  cReadFirst = cBunkaif = 0;
  const std::string path = writeData(data + 2, size - 2);
  run.fpIn = Zun1Win32_fopen(path.c_str(), "r");
  // The cap of 64 records bounds the time one input can take.
  for (int n = 0; run.fpIn && n < 64; ++n)
    if (DataRead(&run, DATAREAD_BODY) != DATAREAD_OK) break;
  if (run.fpIn) Zun1Win32_fclose(run.fpIn);
  // These globals outlive the call, but the records they point to are locals, so the slots must be
  // cleared before returning.
  for (UsrRec*& slot : pUsrTbl) slot = nullptr;
  std::memset(pMedSortTbl, 0, sizeof pMedSortTbl);
  if (env.hUcs2ToUtf8) PrCvEndCharConv(static_cast<PrCvHandle*>(env.hUcs2ToUtf8));
  PrCvCharResetEnv(static_cast<PrCvEnv*>(env.pCvEnv));
  return 0;
}
