// The entry's options into the call's table, the checks after the scan,
// and the report run's own options into the run globals and the database
// table.
#include "entry_options.h"

#include "multi_form.h"

#include <strings.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "multi_form.h"
#include "q9tvacmn/common.h"
#include "w32base/w32base.h"

// Turns the call's command line into settings in two scans that share one scanner.
// PvReadEntryOptions fills the environment table and the record of what was found,
// PvCheckEntryOptions then tests combinations that make sense only once the whole vector is read,
// and PvReadRunOptions scans for the run's own letters. Each scan accepts the other's letters and
// passes over them, while -n is read by both. Text values are mostly heap texts that a field owns
// once stored. A failed step ends its scan or check at once with a negative result.
char caMedFname[261] = {};
char caMedName[261] = {};
BYTE cMedf = 0;
BYTE cPrtf = 0;

namespace {

// Lengths in bytes without the terminating zero, so a target buffer needs one byte more.
constexpr size_t kDataFileLongest = 259;
constexpr size_t kPrinterNameLongest = 220;
constexpr size_t kTitleLongest = 64;
constexpr size_t kTtlInfoLongest = 260;

// Replaces *field with a new text (the last occurrence wins).
void store(char*& field, char* value) {
  // Takes ownership of value and releases the old text, so both must come from the allocator that
  // Pvfrfree serves. A null value is accepted and leaves the field empty.
  if (field) Pvfrfree(field);
  field = value;
}

// The messages of ParamPLENV's results: a bad value, a file that cannot be
// accessed, a missing file. Returns the text, or NULL after the message.
struct ValueMessages {
  int bad;
  // Zero here or in missing means the case has no message of its own and bad is used.
  int noAccess;
  int missing;
};

// Sorts the three outcomes of ParamPLENV: null for a failed allocation, a negative code disguised
// as a pointer, or a heap text. The caller gets just the text, which it must store or free.
// Failures are already reported, so callers must not report them again.
char* checkedValue(const char* value, DWORD kind, ValueMessages m) {
  char* text = ParamPLENV(value, kind);
  if (!text) {
    zunerr(10, ZUN_MSG_ERROR);
    PvErrorTrace(ZUN_EVENT_ALLOCATION_FAILED, GetLastError(), __FILE__, __LINE__);
    return nullptr;
  }
  // From here on text is a code such as -6 cast to a pointer, so it must be neither read nor
  // freed.
  if (!PvParamFailed(text)) return text;
  int message = m.bad;
  // Example: a missing file for -in0 gives 268, while -c passes no extra numbers and gives 169 for
  // each failing code.
  if ((text == PARAM_NO_ACCESS || text == PARAM_SHARING) && m.noAccess) message = m.noAccess;
  if (text == PARAM_MISSING && m.missing) message = m.missing;
  zunerr(message, ZUN_MSG_ERROR);
  return nullptr;
}

// The field changes only after the new value has passed, so a refused value leaves the earlier
// text in place.
bool storeChecked(char*& field, const char* value, DWORD kind, int bad, int noAccess = 0, int missing = 0) {
  char* text = checkedValue(value, kind, {bad, noAccess, missing});
  if (!text) return false;
  store(field, text);
  return true;
}

// Decimal digits only, optionally in one pair of double quotes, at least 1.
bool pageNumber(const char* value, int* page) {
  if (!value) return false;
  const std::string text = PvUnquoted(value);
  // Nine digits give at most 999999999, which fits an int, so neither strtol nor the cast below
  // can overflow.
  if (text.empty() || text.size() > 9) return false;
  for (char c : text)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  const long number = std::strtol(text.c_str(), nullptr, 10);
  // Refuses "0" and "000", which pass the digit test; "007" is accepted as 7.
  if (number < 1) return false;
  *page = static_cast<int>(number);
  return true;
}

// The index of value among words (case-insensitive), -1 for none.
int choice(const char* value, std::initializer_list<const char*> words) {
  if (!value) return -1;
  int i = 0;
  for (const char* w : words) {
    if (strcasecmp(value, w) == 0) return i;
    ++i;
  }
  return -1;
}

// A plain-text value (kind 0) compared with words; -1 after the message.
int choiceValue(const char* value, std::initializer_list<const char*> words, int message) {
  char* text = checkedValue(value, 0, {message, 0, 0});
  // checkedValue has already reported this failure; only a readable text that matches no word gets
  // its message below.
  if (!text) return -1;
  const int index = choice(text, words);
  Pvfrfree(text);
  if (index < 0) zunerr(message, ZUN_MSG_ERROR);
  return index;
}

bool readDataFile(PvEnvTbl* env, const char* value) {
  char* text = checkedValue(value, 0, {290, 0, 0});
  if (!text) return false;
  // The text is copied into the room at pDataFile instead of replacing a pointer, so that room
  // must hold 260 bytes. A longer text leaves the old name untouched.
  const bool fits = std::strlen(text) <= kDataFileLongest;
  if (fits) std::strcpy(env->pDataFile, text);
  Pvfrfree(text);
  if (!fits) zunerr(290, ZUN_MSG_ERROR);
  return fits;
}

bool readMessageRoute(PvEnvTbl* env, const char* value, ZunEntryOptions* found) {
  // The value is compared raw, without ParamPLENV, so the quoted spellings are listed as words of
  // their own. The order matters for the remainder below: "m" in quotes has index 3, and 3 % 2 is
  // 1, the same as plain m.
  const int index = choice(value, {"e", "m", "\"e\"", "\"m\""});
  if (index < 0) {
    zunerr(1, ZUN_MSG_ERROR);
    return false;
  }
  env->iMsgBox = index % 2;
  // Makes -l win over ERRMSG in either order: a later -in0 sees the flag and leaves iMsgBox alone,
  // and an earlier one is overwritten here.
  found->bMsgBoxGiven = true;
  return true;
}

// A text of at most longest bytes: message bad for a failed value, tooLong
// for a longer one.
bool storeLimited(char*& field, const char* value, size_t longest, int bad, int tooLong) {
  char* text = checkedValue(value, 0, {bad, 0, 0});
  if (!text) return false;
  // Measures the text ParamPLENV returned, not the raw option value. On refusal the text is freed
  // here because no field owns it yet.
  if (std::strlen(text) > longest) {
    Pvfrfree(text);
    zunerr(tooLong, ZUN_MSG_ERROR);
    return false;
  }
  store(field, text);
  return true;
}

// The title notification file: its folder, name and extension must be
// acceptable names before it is made (replaced when it exists).
bool readTitleInfo(PvEnvTbl* env, const char* value, ZunEntryOptions* found) {
  char* text = checkedValue(value, 0, {255, 0, 0});
  if (!text) return false;
  // The record owns the text from here on, so the failure paths below must not free it.
  store(found->pTtlInfo, text);
  char folder[MAX_PATH], name[MAX_PATH], extension[MAX_PATH];
  PvDividePath(text, folder, name, extension);
  if (std::strlen(text) > kTtlInfoLongest || !PrCmnIsValidDirName(folder) || !PrCmnIsValidFileName(name) ||
      !PrCmnIsValidFileName(extension)) {
    zunerr(255, ZUN_MSG_ERROR);
    return false;
  }
  // A repeated option would otherwise leave the earlier file's handle open. Null and
  // INVALID_HANDLE_VALUE both count as no file.
  if (env->hTitleInfo && env->hTitleInfo != INVALID_HANDLE_VALUE) CloseHandle(env->hTitleInfo);
  env->hTitleInfo = CreateFileA(text, GENERIC_WRITE, FILE_SHARE_WRITE, nullptr, CREATE_ALWAYS, 0, nullptr);
  if (env->hTitleInfo == INVALID_HANDLE_VALUE) {
    // Keeps null as the one mark for no file after a failed open.
    env->hTitleInfo = nullptr;
    zunerr(257, ZUN_MSG_ERROR);
    return false;
  }
  return true;
}

bool readMethods(const char* value, BYTE* set, bool* given, int message) {
  char* text = checkedValue(value, 0, {message, 0, 0});
  if (!text) return false;
  // The set counts only when *given is true, which happens after the whole list was accepted. The
  // text is freed before the result is tested, so both paths release it.
  const int result = PvDivdParam(text, set, 9, 0);
  Pvfrfree(text);
  if (result != 0) {
    zunerr(message, ZUN_MSG_ERROR);
    return false;
  }
  *given = true;
  return true;
}

// Splits "code;Y" in two: "A4;Y" stores "A4" and "@YES", while "A4;N" and plain "A4" store "A4"
// and "@NO". Only a capital Y directly after the semicolon counts. The value check sees the whole
// text, before the split.
bool readObPaperCode(PvEnvTbl* env, const char* value) {
  char* text = checkedValue(value, 0x1c0000, {520, 0, 0});
  if (!text) return false;
  char* semicolon = std::strchr(text, ';');
  const bool yes = semicolon && (semicolon[1] == 'Y');
  if (semicolon) *semicolon = '\0';
  store(env->pObPaperCode, text);
  // ParamPLENV serves here to make a heap copy, since the field is later released with Pvfrfree
  // and cannot hold a literal.
  char* message = ParamPLENV(yes ? "@YES" : "@NO", 0);
  if (!message) {
    zunerr(10, ZUN_MSG_ERROR);
    return false;
  }
  store(env->pObPaperMsg, message);
  return true;
}

bool readGroupDelimiter(PvEnvTbl* env, const char* value) {
  char* text = checkedValue(value, 0, {351, 0, 0});
  if (!text) return false;
  // Runs parallel to the word list below, so both must change together: "tab" gives 9, "XML" gives
  // 0. Any other text must be a single byte, which is its own code, as "," gives 0x2C.
  static constexpr BYTE kCodes[] = {9, 0x20, 1, 2, 0};
  const int index = choice(text, {"TAB", "SPACE", "FIXED", "FIXED_DELIMIT", "XML"});
  // Length and first byte are taken now because the text is freed before they are used.
  const size_t length = std::strlen(text);
  const BYTE single = static_cast<BYTE>(text[0]);
  Pvfrfree(text);
  if (index < 0 && length != 1) {
    zunerr(351, ZUN_MSG_ERROR);
    return false;
  }
  env->cGrpDelimit = index >= 0 ? kCodes[index] : single;
  // XML has code 0 as its delimiter, so this flag is what tells it apart.
  if (index == 4) env->cXmlInput = 1;
  env->cMultiForm = 1;
  // A repeated option keeps the node made the first time.
  if (!env->pMfState) {
    env->pMfState = PvNewReportNode();
    if (!env->pMfState) {
      zunerr(10, ZUN_MSG_ERROR);
      return false;
    }
  }
  return true;
}

bool readGroupBytes(PvEnvTbl* env, const char* value, ZunEntryOptions* found) {
  char* text = checkedValue(value, 0, {352, 0, 0});
  if (!text) return false;
  char* end = nullptr;
  // strtol sets errno on overflow but never clears it, so an old value would look like a failure.
  errno = 0;
  const long number = std::strtol(text, &end, 10);
  // The first-digit test refuses blanks and signs that strtol would skip, and *end refuses a tail
  // as in "80x". Where long has 64 bits, 3000000000 sets no errno, and the upper limit catches it.
  // Zero passes here; PvCheckEntryOptions refuses it for the fixed layouts.
  const bool ok =
      *text && std::isdigit(static_cast<unsigned char>(*text)) && *end == '\0' && errno == 0 && number <= 0x7FFFFFFF;
  Pvfrfree(text);
  if (!ok) {
    zunerr(352, ZUN_MSG_ERROR);
    return false;
  }
  env->iGrpBytes = static_cast<int>(number);
  found->bGrpBytes = true;
  return true;
}

bool readXmlRoot(PvEnvTbl* env, const char* value) {
  char* text = checkedValue(value, 0, {437, 0, 0});
  if (!text) return false;
  // A leading '-' is accepted in place of '/', so "-a/b/" ends up as "/a/b".
  if (text[0] == '-') text[0] = '/';
  if (text[0] != '/') {
    Pvfrfree(text);
    zunerr(437, ZUN_MSG_ERROR);
    return false;
  }
  const size_t length = std::strlen(text);
  // The length test keeps a lone "/", which would otherwise become empty.
  if (length > 1 && text[length - 1] == '/') text[length - 1] = '\0';
  store(env->pXmlRoot, text);
  return true;
}

// -in0: another environment file; ERRMSG is read from it unless -l came.
bool readEnvironmentFile(PvEnvTbl* env, const char* value, ZunEntryOptions* found) {
  if (!storeChecked(env->pEnvFile, value, PRMA_CHECK_FILE, 256, 267, 268)) return false;
  zungetcfg0(nullptr, nullptr);
  if (found->bMsgBoxGiven) return true;
  const char* errmsg = zungetcfg0("ERRMSG", env->pEnvFile);
  if (errmsg == ZUN_CFG_ERROR) return false;
  // Only the first letter counts: "No" gives 0, any other text gives 1. An absent key leaves
  // iMsgBox as it was.
  if (errmsg) env->iMsgBox = (errmsg[0] == 'N' || errmsg[0] == 'n') ? 0 : 1;
  return true;
}

// The long words of the letters a, g, i, t and v. Returns 1 when handled
// well, 0 after its message, -1 for a word not in the tables.
int readLongWord(int letter, const char* word, const char* value, PvEnvTbl* env, ZunEntryOptions* found) {
  // The scanner has split off the first letter, so -atmethod arrives as letter 'a' with the word
  // "tmethod". The rest of the word is matched in any case.
  auto is = [word](const char* w) { return strcasecmp(word, w) == 0; };
  int index = 0;
  switch (letter) {
    case 'a':
      if (is("ssetsdir")) {
        // A true flag spares PvCheckEntryOptions the RESOURCEDIR lookup.
        found->bAssetsDir = storeChecked(env->pResDir, value, 0, 170);
        return found->bAssetsDir;
      }
      // Readers that return bool fit the result here: true becomes 1 and false 0, so -1 stays
      // reserved for unknown words.
      if (is("tmethod")) return readMethods(value, &found->cMethodSet, &found->bMethod, 243);
      if (is("tdirect")) return readMethods(value, &found->cDirectSet, &found->bDirect, 435);
      if (is("tprtmode")) {
        if (choiceValue(value, {"output"}, 242) < 0) return 0;
        env->iPrtMode = 1;
        return 1;
      }
      if (is("tprintbin")) return storeChecked(env->pPrintBin, value, PRMA_CHECK_PRINT_BIN, 365);
      if (is("tprintbinname")) return storeChecked(env->pPrintBinName, value, 0, 366);
      if (is("tprintside")) return storeChecked(env->pPrintSide, value, PRMA_CHECK_PRINT_SIDE, 415);
      if (is("toutputscale")) {
        if (!storeChecked(env->pOutputScale, value, PRMA_CHECK_OUTPUT_SCALE, 416)) return 0;
        env->iOutputScale = 1;
        return 1;
      }
      if (is("tpos")) return storeChecked(env->pAtPos, value, PRMA_CHECK_POSITION, 424);
      if (is("tlfcode")) {
        if ((index = choiceValue(value, {"skip", "do"}, 459)) < 0) return 0;
        env->cLfCode = static_cast<BYTE>(index);
        return 1;
      }
      if (is("tffcode")) {
        // The word's position is the stored number, and the order differs from -atlfcode: skip is
        // 2 here but 0 there.
        if ((index = choiceValue(value, {"none", "do", "skip"}, 460)) < 0) return 0;
        env->cFfCode = static_cast<BYTE>(index);
        return 1;
      }
      if (is("tnodata")) {
        if ((index = choiceValue(value, {"no", "yes"}, 491)) < 0) return 0;
        env->iNoData = index;
        // Only "yes" clears the lowest flag bit; "no" leaves it as it is.
        if (index == 1) env->cEnvFlags &= static_cast<BYTE>(~0x01);
        return 1;
      }
      if (is("tpapercode")) return storeChecked(env->pPaperCode, value, PRMA_CHECK_TEXT_64, 519);
      if (is("obpapercode")) return readObPaperCode(env, value);
      return -1;
    case 'g':
      if (is("rpdelimit")) return readGroupDelimiter(env, value);
      if (is("rpbytes")) return readGroupBytes(env, value, found);
      if (is("bardata")) {
        if ((index = choiceValue(value, {"NONE", "BASE64"}, 436)) < 0) return 0;
        env->iBarBase64 = index;
        return 1;
      }
      if (is("xmlroot")) return readXmlRoot(env, value);
      return -1;
    case 'i':
      if (is("n0")) return readEnvironmentFile(env, value, found);
      if (is("n1")) return storeChecked(env->pAttrFile, value, 1, 163, 269, 270);
      if (is("ndatacode")) {
        // Parallel to the words below: euc is stored as 4, sjis as 0, utf8 as 3, ucs2le as 1 and
        // ucs2be as 2.
        static constexpr BYTE kCodes[] = {4, 0, 3, 1, 2};
        if ((index = choiceValue(value, {"euc", "sjis", "utf8", "ucs2le", "ucs2be"}, 226)) < 0) return 0;
        env->cInCode = kCodes[index];
        return 1;
      }
      if (is("novdfile")) return storeChecked(env->pOvdFile, value, PRMA_CHECK_FILE, 251, 281, 282);
      if (is("temprintbin")) return storeChecked(env->pItemPrintBin, value, 0, 407);
      if (is("temprintbinname")) return storeChecked(env->pItemPrintBinName, value, 0, 408);
      if (is("temcopy")) return storeChecked(env->pItemCopy, value, 0, 409);
      if (is("temprintside")) return storeChecked(env->pItemPrintSide, value, 0, 410);
      return -1;
    case 't':
      if (is("itle")) return storeLimited(env->pTitle, value, kTitleLongest, 191, 191);
      if (is("tlinfo")) return readTitleInfo(env, value, found);
      if (is("tlcomment")) return storeChecked(env->pTtlComment, value, 0, 364);
      return -1;
    case 'v':
      if (is("isualdir")) return storeChecked(env->pVisualDir, value, 0, 171);
      return -1;
    default:
      return -1;
  }
}

// One option of the entry's scan; false after its message.
bool readEntryOption(int letter, PvEnvTbl* env, ZunEntryOptions* found) {
  const char* value = zun_optarg;
  int page = 0;
  switch (letter) {
    case 'c':
      return storeChecked(env->pCopies, value, PRMA_CHECK_COPIES, 169);
    case 'e':
      if (!pageNumber(value, &page)) {
        zunerr(119, ZUN_MSG_ERROR);
        return false;
      }
      iEndPage = page;
      return true;
    case 'f':
      return readDataFile(env, value);
    case 'l':
      return readMessageRoute(env, value, found);
    case 'n':
      return storeLimited(env->pPrinterName, value, kPrinterNameLongest, 168, 291);
    case 'p':
      return storeChecked(env->pPrtInfoFile, value, PRMA_CHECK_FILE, 167, 283, 284);
    case 'r':
      if (!pageNumber(value, &page)) {
        zunerr(113, ZUN_MSG_ERROR);
        return false;
      }
      // The first page is kept counted from zero, so -r 5 stores 4 and -1 remains free to mean no
      // page was given. The last page in iEndPage is kept as typed.
      iPageRet = page - 1;
      return true;
    case 'b':
    case 'm':
    case 'o':
    case 'q':
    case 's':
    case 'u':
    case 'w':
    case 'y':
      return true;  // the report run reads these
    case 'a':
    case 'g':
    case 'i':
    case 't':
    case 'v': {
      // A long word takes its value from the next word of the vector, so one at the very end fails
      // here.
      if (!optarg2) {
        zunerr(1, ZUN_MSG_ERROR);
        return false;
      }
      // Tells the scanner that the next word is used up as a value; otherwise it would be scanned
      // as an argument of its own.
      optflg = 1;
      const int handled = readLongWord(letter, zun_optarg, optarg2, env, found);
      // readLongWord is silent about an unknown word, so the message and the -2 result are set
      // here. For a 0 the message has already been given.
      if (handled < 0) {
        zunerr(1, ZUN_MSG_ERROR);
        found->iResult = -2;
      }
      return handled > 0;
    }
    default:
      zunerr(1, ZUN_MSG_ERROR);
      // These letters stand in ZUN_ENTRY_OPTIONS, so the scanner delivers them, but they have no
      // reader and end like an unknown long word.
      if (letter == 'j' || letter == 'k' || letter == 'z') found->iResult = -2;
      return false;
  }
}

// One -atprintside word and the two separate settings it stands for.
struct SideRow {
  const char* word;
  const char* duplex;
  const char* sideChange;
};
constexpr SideRow kPrintSides[] = {
    {"SINGLE", "N", "1"}, {"BOTH", "Y", "1"}, {"SINGLEFOLLOW", "N", "0"}, {"BOTHFOLLOW", "Y", "0"}};

// Expands the stored word into pDuplex and pSideChange, so "bothfollow" gives "Y" and "0". Without
// the option both fields stay as they are.
bool applyPrintSide(PvEnvTbl* env) {
  if (!env->pPrintSide) return true;
  for (const SideRow& row : kPrintSides) {
    if (strcasecmp(env->pPrintSide, row.word) != 0) continue;
    char* duplex = ParamPLENV(row.duplex, 0);
    char* side = ParamPLENV(row.sideChange, 0);
    // Both results are stored before the null test, so a copy that succeeded is owned by env even
    // when the other failed.
    store(env->pDuplex, duplex);
    store(env->pSideChange, side);
    if (!duplex || !side) {
      zunerr(10, ZUN_MSG_ERROR);
      return false;
    }
    return true;
  }
  zunerr(175, ZUN_MSG_ERROR, "PrAssocStrGetData");
  return false;
}

}  // namespace

// Options are read from left to right and the scan stops at the first failure. What was stored
// before it stays in env and found, so the caller has to release both even after -1.
int PvReadEntryOptions(int argc, char** argv, PvEnvTbl* env, ZunEntryOptions* found) {
  ZunResetGetopt();
  for (int letter; (letter = ZUNgetopt(argc, argv, ZUN_ENTRY_OPTIONS)) != -1;) {
    if (letter == '?') {
      zunerr(1, ZUN_MSG_ERROR);
      return -1;
    }
    if (!readEntryOption(letter, env, found)) return -1;
  }
  return 0;
}

int PvCheckEntryOptions(PvEnvTbl* env, const ZunEntryOptions* found) {
  if (!applyPrintSide(env)) return -1;
  // Codes 1 and 2 are FIXED and FIXED_DELIMIT, which need a byte count. Testing after the scan
  // lets -grpbytes come before or after -grpdelimit.
  if ((env->cGrpDelimit == 1 || env->cGrpDelimit == 2) && env->cMultiForm && env->iGrpBytes == 0) {
    zunerr(353, ZUN_MSG_ERROR);
    return -1;
  }
  // "OT" and a paper code belong together: a paper code with another scale gives 521, "OT" without
  // a paper code gives 522. A paper code with no scale at all passes.
  const bool scaleOt = env->pOutputScale && std::strcmp(env->pOutputScale, "OT") == 0;
  if (env->pPaperCode && env->pOutputScale && !scaleOt) {
    zunerr(521, ZUN_MSG_ERROR);
    return -1;
  }
  if (scaleOt && !env->pPaperCode) {
    zunerr(522, ZUN_MSG_ERROR);
    return -1;
  }
  if (!found->bAssetsDir) {
    // Must run after the scan, because -in0 may have replaced pEnvFile. Without -assetsdir the key
    // is required.
    const char* folder = zungetcfg0("RESOURCEDIR", env->pEnvFile);
    if (folder == ZUN_CFG_ERROR) return -1;
    if (!folder) {
      zunerr(254, ZUN_MSG_ERROR);
      return -1;
    }
    // pResDir needs a heap copy of its own, since store releases the field with Pvfrfree.
    char* copy = ParamPLENV(folder, 0);
    if (!copy) {
      zunerr(10, ZUN_MSG_ERROR);
      return -1;
    }
    store(env->pResDir, copy);
  }
  return 0;
}

namespace {

// -m: the form file path and its name without folder and extension.
bool readFormFile(const char* value) {
  const std::string text = PvUnquoted(value ? value : "");
  // 259 bytes and the terminating zero fit caMedFname. An absent value is handled as an empty
  // text.
  if (text.size() > 259) {
    zunerr(289, ZUN_MSG_ERROR);
    return false;
  }
  std::strcpy(caMedFname, text.c_str());
  char name[MAX_PATH];
  PvDividePath(caMedFname, nullptr, name, nullptr);
  std::strcpy(caMedName, name);
  // Raised last, so the flag is set only when both names are in place.
  cMedf = 1;
  return true;
}

// A text option of the connection record; false after message 1 or 10.
bool readConnectText(const char*& field, const char* value) {
  if (!value) {
    zunerr(1, ZUN_MSG_ERROR);
    return false;
  }
  // The new text is made before the old one is freed, so a failure keeps the earlier value.
  char* text = ParamBUWQS(value);
  if (!text) {
    zunerr(10, ZUN_MSG_ERROR);
    return false;
  }
  // Whatever the record holds before the scan must be null or a Pvfrfree text, because it is
  // released here. The cast removes the const of the record's field.
  if (field) Pvfrfree(const_cast<char*>(field));
  field = text;
  return true;
}

bool readReplacement(char*& field, const char* value) {
  // Unlike readConnectText, an absent value is no error here and stores an empty text.
  char* text = ParamBUWQS(value ? value : "");
  if (!text) {
    zunerr(10, ZUN_MSG_ERROR);
    return false;
  }
  store(field, text);
  return true;
}

int readRunOption(int letter, ZunDbTbl* db) {
  const char* value = zun_optarg;
  switch (letter) {
    case 'm':
      return readFormFile(value) ? 0 : -1;
    case 'n':
      // Only notes that a printer was named; readEntryOption stores the name itself.
      cPrtf = 1;
      return 0;
    case 'b':
      return readConnectText(db->pConnect->startup.database, value) ? 0 : -1;
    case 'u':
      return readConnectText(db->pConnect->startup.user, value) ? 0 : -1;
    case 'w':
      return readConnectText(db->pConnect->startup.password, value) ? 0 : -1;
    case 'q':
      return readReplacement(db->pSqlRepText, value) ? 0 : -1;
    case 's':
      return readReplacement(db->pSetRepText, value) ? 0 : -1;
    case 'o':
      if (ParamDbTmout(value, db) != 0) {
        zunerr(144, ZUN_MSG_ERROR);
        return -1;
      }
      return 0;
    case 'y':
      // ParamDbType returns the number of the message to show, with 0 for success.
      if (const int message = ParamDbType(value, db->pConnect)) {
        zunerr(message, ZUN_MSG_ERROR);
        return -1;
      }
      return 0;
    case 'a':
    case 'g':
    case 'i':
    case 't':
    case 'v':
      // The run ignores long words but must still claim their values, or the scanner would go on
      // with the value as the next argument.
      if (optarg2) optflg = 1;  // the long word's value
      return 0;
    case 'c':
    case 'e':
    case 'f':
    case 'p':
    case 'r':
    case 'l':
      return 0;
    default:
      zunerr(1, ZUN_MSG_ERROR);
      return -2;
  }
}

}  // namespace

// db->pConnect must be set before the call, since -b, -u, -w and -y work through it. The first
// nonzero result ends the scan, and options already read stay stored.
int PvReadRunOptions(int argc, char** argv, ZunDbTbl* db) {
  ZunResetGetopt();
  for (int letter; (letter = ZUNgetopt(argc, argv, ZUN_RUN_OPTIONS)) != -1;) {
    // The same scanner failure gives -2 here but -1 in PvReadEntryOptions.
    if (letter == '?') {
      zunerr(1, ZUN_MSG_ERROR);
      return -2;
    }
    if (const int result = readRunOption(letter, db)) return result;
  }
  return 0;
}
