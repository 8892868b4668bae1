// Run parameters: option values copied and checked, the script path, path
// joining and splitting, output-method lists, registry strings, the call's
// conversion handles, the attribute-file request of a destination, and the
// release of the call's table.
#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "entry_options.h"
#include "multi_form.h"
#include "q9tvacmn/common.h"
#include "q9tvchcv/char_conv.h"
#include "w32base/w32base.h"

namespace {

// Room for 260 characters and the terminating zero; the length check in SubMakeScriptPath relies
// on that one spare byte.
constexpr size_t kPathRoom = 261;

// The copy is a Pvfralloc block that the caller owns and releases with Pvfrfree; null comes back
// only when that allocation fails.
char* copyUnquoted(const char* value) {
  const std::string text = PvUnquoted(value);
  char* copy = static_cast<char*>(Pvfralloc(text.size() + 1));
  if (copy) std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

// The caller passes its own __LINE__, so the trace names the place where memory ran out and not
// this helper.
void reportNoMemory(int line) {
  zunerr(10, ZUN_MSG_ERROR);
  PvErrorTrace(ZUN_EVENT_ALLOCATION_FAILED, GetLastError(), __FILE__, static_cast<DWORD>(line));
}

struct MethodWord {
  const char* word;
  BYTE bit;
};
// The order decides how a shortened word is read, because methodBit stops at the first match: "f"
// gives fax (0x04), while "fi" is needed to reach file (0x20).
constexpr MethodWord kMethodWords[] = {{"print", 0x01}, {"stream", 0x02}, {"fax", 0x04},   {"notes", 0x08},
                                       {"corv", 0x10},  {"file", 0x20},   {"email", 0x40}, {"apl", 0x80}};

// The bit of the first entry that word is a prefix of, 0 for none.
BYTE methodBit(const std::string& word) {
  for (const MethodWord& m : kMethodWords) {
    // The length test keeps a word longer than the entry from matching, so "faxes" is refused. An
    // empty word would match the first entry, which is why PvDivdParam stops before passing one.
    if (word.size() <= std::strlen(m.word) && strncasecmp(m.word, word.c_str(), word.size()) == 0) return m.bit;
  }
  return 0;
}

// Indexed by the root argument of PvGetRegString, so the order is part of that function's
// interface and its range check must follow the number of entries.
constexpr const char* kRegistryKeys[] = {"SOFTWARE\\Orvane\\ZUN2000", "SOFTWARE\\Halvex\\Tandrel/Skarn",
                                         "SOFTWARE\\Orvane\\ZUN2000\\EnvironSet\\Network"};

// Size must be at least 1. A value too long for the buffer makes the query fail, and a value that
// is not a string is refused; REG_EXPAND_SZ text is returned with its variables unexpanded.
bool queryString(HKEY key, const char* name, char* buffer, DWORD size) {
  DWORD type = 0;
  DWORD length = size;
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &length) != ERROR_SUCCESS)
    return false;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return false;
  // Registry strings need not be stored with a terminating zero, so a value that fills the buffer
  // exactly gives up its last character for one.
  buffer[size - 1] = '\0';
  return true;
}

// A root-1 value holds a product level above 5000 and its key names a
// product other than the refused one.
bool acceptedProductLevel(HKEY key, const char* value) {
  char* end = nullptr;
  const long level = std::strtol(value, &end, 10);
  // The whole text has to be a number: "5001" passes, while "5000", "6000a" and an empty value are
  // refused.
  if (end == value || *end != '\0' || level <= 5000) return false;
  char product[64] = {};
  // A key whose TargetProduct is absent or unreadable is refused as well, because the product can
  // then not be compared.
  return queryString(key, "TargetProduct", product, sizeof product) &&
         std::strcmp(product, ZUN_REG_FOREIGN_PRODUCT) != 0;
}

void copyFallback(char* buffer, DWORD size, const char* fallback) {
  if (!size) return;
  // strncpy writes no terminating zero when the text fills size - 1 bytes, hence the assignment
  // after it. A null fallback gives an empty string.
  std::strncpy(buffer, fallback ? fallback : "", size - 1);
  buffer[size - 1] = '\0';
}

// Opens the conversion from `from` to `to` into *handle; reports and
// returns false on failure.
bool openConversion(void** handle, const char* to, const char* from) {
  int status = 0;
  *handle = PrCvStartCharConv(to, from, &status);
  if (*handle) return true;
  // Status 2 is reported with message 10, the one reportNoMemory uses; every other status becomes
  // message 400.
  zunerr(status == 2 ? 10 : 400, ZUN_MSG_ERROR);
  PvErrorTrace(ZUN_EVENT_CALL_FAILED, static_cast<DWORD>(status), __FILE__, __LINE__);
  return false;
}

// Takes the pointer by reference so that the field itself becomes null and cannot be freed a
// second time.
void freeText(char*& text) {
  if (text) Pvfrfree(text);
  text = nullptr;
}

}  // namespace

// Compares addresses, not text: the PARAM_ values are markers that ParamPLENV returns in place of
// a copy. Null is not tested for here, so the caller has to check for the lack of memory itself.
bool PvParamFailed(const char* value) {
  return value == PARAM_BAD || value == PARAM_NO_ACCESS || value == PARAM_SHARING || value == PARAM_MISSING;
}

// Has three kinds of result: an unquoted copy the caller owns, a PARAM_ marker naming the failure,
// or null when memory runs out. Kind 0 skips the check of the value. Markers are not allocated
// here, so they must be sorted out with PvParamFailed before anything frees the result.
char* ParamPLENV(const char* value, DWORD kind) {
  if (!value) return PARAM_BAD;
  if (kind != 0) {
    switch (PrMACheckParam(kind, value)) {
      case 0:
        break;
      case PRMA_ACCESS_DENIED:
        return PARAM_NO_ACCESS;
      case PRMA_FAILED:
        return PARAM_NO_ACCESS;
      case PRMA_SHARING:
        return PARAM_SHARING;
      case PRMA_NOT_FOUND:
        return PARAM_MISSING;
      case PRMA_NO_MEMORY:
        return nullptr;
      default:
        return PARAM_BAD;
    }
  }
  return copyUnquoted(value);
}

// A path that does not fit in 260 characters is refused like a missing
// name: message 1.
char* SubMakeScriptPath(PvEnvTbl* env, const char* name) {
  if (!name || !*name) {
    zunerr(1, ZUN_MSG_ERROR);
    return nullptr;
  }
  char* path = static_cast<char*>(Pvfralloc(kPathRoom));
  if (!path) {
    reportNoMemory(__LINE__);
    return nullptr;
  }
  std::memset(path, 0, kPathRoom);
  std::string joined;
  // A name that PrCmnCheckFilePath accepts, or any name when there is no pResDir, is used as it
  // stands; otherwise it is placed under pResDir.
  if (PrCmnCheckFilePath(name) || !env->pResDir) {
    joined = name;
  } else {
    // Wider than kPathRoom, so that a joined path of more than 260 characters can still be
    // measured by the check below.
    char buffer[1024] = {};
    PvConnectPath(env->pResDir, name, buffer, sizeof buffer);
    joined = buffer;
  }
  // Added without looking for an extension already there, so the name is expected without one:
  // "sales" becomes "sales.zun".
  joined += ".zun";
  // The extension counts towards the limit: 256 characters before it make 260 and pass, 257 are
  // refused. The block must be freed here because the caller gets only null.
  if (joined.size() > kPathRoom - 1) {
    Pvfrfree(path);
    zunerr(1, ZUN_MSG_ERROR);
    return nullptr;
  }
  std::memcpy(path, joined.c_str(), joined.size() + 1);
  return path;
}

void PvConnectPath(const char* folder, const char* name, char* buffer, size_t size) {
  ConnectPath(folder, name, buffer, static_cast<DWORD>(size));
}

// Drive and folder (with the final backslash), file name and extension
// without its dot; each buffer holds MAX_PATH bytes.
void PvDividePath(const char* path, char* folder, char* name, char* extension) {
  // A null path is treated as an empty one and gives three empty parts.
  const std::string text = path ? path : "";
  size_t cut = std::string::npos;
  for (size_t i = 0; i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    // These are the lead bytes of two-byte characters. In the pair 0x95 0x5C the second byte looks
    // like a backslash, and without the skip the path would be split inside the character. The
    // single-byte katakana from 0xA1 to 0xDF lie outside both ranges and are not skipped.
    if ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC)) {
      ++i;  // a Shift-JIS trail byte may be 0x5C
      continue;
    }
    if (c == '\\' || c == '/' || c == ':') cut = i;
  }
  const std::string head = cut == std::string::npos ? "" : text.substr(0, cut + 1);
  const std::string file = cut == std::string::npos ? text : text.substr(cut + 1);
  // Only the last dot separates the extension: "C:\a\b.c.txt" gives "C:\a\", "b.c" and "txt". No
  // lead-byte test is needed, since a dot (0x2E) is never a Shift-JIS trail byte.
  const size_t dot = file.rfind('.');
  const std::string base = dot == std::string::npos ? file : file.substr(0, dot);
  const std::string ext = dot == std::string::npos ? "" : file.substr(dot + 1);
  // A null buffer means the caller does not want that part. Longer parts are cut to 259 bytes to
  // leave room for the zero.
  auto put = [](char* out, const std::string& s) {
    if (!out) return;
    const size_t n = std::min(s.size(), static_cast<size_t>(MAX_PATH - 1));
    std::memcpy(out, s.data(), n);
    out[n] = '\0';
  };
  put(folder, head);
  put(name, base);
  put(extension, ext);
}

// Adds the bits of a comma-separated word list to *set, keeping those already there. The bits are
// gathered separately first, so a list that fails with -1 leaves *set unchanged. Words beyond
// maxWords are not looked at: "print,fax,file" with maxWords 2 adds 0x05.
int PvDivdParam(const char* list, BYTE* set, int maxWords, int) {
  if (!list || !set) return -1;
  BYTE bits = 0;
  const char* p = list;
  for (int n = 0; n < maxWords; ++n) {
    const char* comma = std::strchr(p, ',');
    const std::string word = comma ? std::string(p, comma) : std::string(p);
    // An empty word ends the list without an error: "print,,fax" adds only 0x01.
    if (word.empty()) break;
    const BYTE bit = methodBit(word);
    if (!bit) return -1;
    bits |= bit;
    if (!comma) break;
    p = comma + 1;
  }
  // Reached without bits when the list is empty, starts with a comma, or maxWords is not positive.
  if (!bits) return -1;
  *set |= bits;
  return 0;
}

void PvGetRegString(const char* valueName, char* buffer, DWORD size, const char* fallback, int root) {
  if (!buffer || !size) return;
  if (root < 0 || root > 2) {
    copyFallback(buffer, size, fallback);
    return;
  }
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRegistryKeys[root], 0, KEY_READ, &key) != ERROR_SUCCESS) {
    copyFallback(buffer, size, fallback);
    return;
  }
  // For root 1 the value just read is itself the product level to be judged. The check still reads
  // from the key, so it must come before RegCloseKey.
  const bool read = queryString(key, valueName, buffer, size) && (root != 1 || acceptedProductLevel(key, buffer));
  RegCloseKey(key);
  // After a refusal the buffer may already hold the rejected value, which the fallback overwrites.
  if (!read) copyFallback(buffer, size, fallback);
}

// Opens only the conversions the codes ask for. On -1 the handles opened so far stay in env, and
// PvFree ends them. An open handle would be overwritten, so call this once between releases.
int PvOpenCnvHandle(PvEnvTbl* env) {
  if (env->cCvCode == 3 || env->cCvCode == 4) {
    const char* code = env->cCvCode == 3 ? "UTF8" : "u90";
    if (!openConversion(&env->hSjisToCode, code, "sjis") || !openConversion(&env->hCodeToSjis, "sjis", code)) return -1;
  }
  if (env->cInCode == 1 && !openConversion(&env->hUcs2ToUtf8, "UTF8", "UCS2LE")) return -1;
  if (env->cInCode == 2 && !openConversion(&env->hUcs2ToUtf8, "UTF8", "UCS2")) return -1;
  return 0;
}

// The request must arrive initialised: dwMode is only added to, and pPrinterDriver is left alone
// for some destinations. It borrows the strings of env, so PvFree may run only once the request is
// done with.
int PvAttrFile(PvEnvTbl* env, PrMAParam* request, const char* scriptPath, const char* printControlPath) {
  // The low seven bits are the destination and the top bit is a separate switch: 0x82 is
  // destination 2 without PRMA_REQUEST_JOB.
  const DWORD type = env->cOutDest & 0x7F;
  const bool product = env->iDranthState == 1;
  request->dwType = type;
  request->dwRequest = (env->cOutDest & 0x80) ? PRMA_REQUEST_VALID : (PRMA_REQUEST_VALID | PRMA_REQUEST_JOB);
  if (type == 2) request->dwRequest |= PRMA_REQUEST_ARCHIVE;
  if (type == 3) request->dwRequest |= PRMA_REQUEST_FAX;
  // Destination 6 depends on iDranthState: with 1 it becomes a PDF request without a device name,
  // otherwise it is a delivery like 4, 5, 7 and 8.
  if (type == 4 || type == 5 || type == 7 || type == 8 || (type == 6 && !product))
    request->dwRequest |= PRMA_REQUEST_DELIVERY;
  if (type == 6 && product) request->dwRequest |= PRMA_REQUEST_PDF;
  if (type == 1) {
    request->pPrinterDriver = env->pPrinterName;
  } else if (type >= 2 && type <= 8 && !(type == 6 && product)) {
    // Device names start at destination 2, so destination 2 uses entry 0 and destination 8 entry
    // 6.
    request->pPrinterDriver = env->pDeviceName[type - 2];
  }
  const bool metafile = (env->cEnvFlags & 0x80) != 0;
  request->dwFileOutputKind = metafile ? 2 : 1;
  if (metafile && !env->pPrinterName) request->dwMode |= PRMA_MODE_NO_PRTDRV;
  request->pScriptPath = scriptPath;
  request->pPrintEnvPath = printControlPath;
  request->pTitle = env->pTitle;
  request->pDefaultTitle = env->pReportName;
  request->pDefaultMediaDir = env->pResDir;
  request->pMediaDir1 = env->pVisualDir;
  request->pCopies = env->pCopies;
  request->pSourceAttrFile[PRMA_PRINT_FILE] = env->pPrtInfoFile;
  request->pSourceAttrFile[PRMA_JOB_FILE] = env->pAttrFile;
  request->pPaperBin = env->pPrintBin;
  request->pMappedPaperBin = env->pPrintBinName;
  request->pPrintSide = env->pDuplex;
  request->pSideChange = env->pSideChange;
  request->pComment = env->pTtlComment;
  request->dwRepAttrBits = env->cRepAttrBits;
  request->dwRepAttrCount = static_cast<DWORD>(env->iRepAttrCount);
  request->pRepAttrTbl = env->pRepAttrTbl;
  return PvCreateAttributeFiles(request);
}

// Reports each failure itself and returns the result unchanged, so callers need only act on it and
// not report it again.
int PvCreateAttributeFiles(PrMAParam* request) {
  const int result = PvMACreateFiles(request, true);
  switch (result) {
    case 0:
      break;
    case PRMA_ACCESS_DENIED:
    case PRMA_SHARING:
      zunerr(287, ZUN_MSG_ERROR);
      break;
    case PRMA_NO_RESOURCES:
    case PRMA_NOT_FOUND:
      zunerr(210, ZUN_MSG_ERROR);
      break;
    case PRMA_DISK_FULL:
      zunerr(209, ZUN_MSG_ERROR, "PrMACreateFile");
      break;
    case PRMA_NO_DRIVER:
      zunerr(202, ZUN_MSG_ERROR);
      break;
    case PRMA_NO_MEMORY:
      reportNoMemory(__LINE__);
      break;
    default:
      zunerr(175, ZUN_MSG_ERROR, "PrMACreateFile");
      break;
  }
  return result;
}

void PvFree(PvEnvTbl* env) {
  if (!env) return;
  // The list holds the addresses of the fields, which lets freeText set each one to null. A new
  // owned string in the table has to be added here to be released.
  for (char** text : {&env->pTitle,
                      &env->pResDir,
                      &env->pVisualDir,
                      &env->pEnvFile,
                      &env->pAttrFile,
                      &env->pPrtInfoFile,
                      &env->pPrinterName,
                      &env->pCopies,
                      &env->pOverlayName,
                      &env->pCopiedForm,
                      &env->pPlaceholder,
                      &env->pOverlayFile,
                      &env->pOvdFile,
                      &env->pAssets,
                      &env->pDummyMeta,
                      &env->pMfReportName,
                      &env->pTtlComment,
                      &env->pPrintBin,
                      &env->pPrintBinName,
                      &env->pItemFormSize,
                      &env->pItemFormName,
                      &env->pItemPrintBin,
                      &env->pItemPrintBinName,
                      &env->pItemCopy,
                      &env->pItemPrintSide,
                      &env->pPrintSide,
                      &env->pDuplex,
                      &env->pSideChange,
                      &env->pOutputScale,
                      &env->pAtPos,
                      &env->pPaperCode,
                      &env->pObPaperCode,
                      &env->pObPaperMsg,
                      &env->pInstallPath,
                      &env->pXmlRoot,
                      &env->pSetText,
                      &env->pInCodeReportName,
                      &env->pInCodeFirstReportName})
    freeText(*text);
  for (char*& name : env->pDeviceName) freeText(name);
  PvMFFreeChain(env);
  // Both null and INVALID_HANDLE_VALUE can stand for no open handle, and neither may reach
  // CloseHandle.
  if (env->hTitleInfo && env->hTitleInfo != INVALID_HANDLE_VALUE) CloseHandle(env->hTitleInfo);
  env->hTitleInfo = nullptr;
  if (env->pXmlParser) CloseZunXmlParser(env->pXmlParser);
  env->pXmlParser = nullptr;
  PrRAFreeRepAttr(env);
  if (env->pCvEnv) PrCvCharResetEnv(static_cast<PrCvEnv*>(env->pCvEnv));
  env->pCvEnv = nullptr;
  // Ends what PvOpenCnvHandle opened, including the handles left by a call that failed halfway.
  for (void** handle : {&env->hUcs2ToUtf8, &env->hSjisToCode, &env->hCodeToSjis}) {
    if (*handle) PrCvEndCharConv(static_cast<PrCvHandle*>(*handle));
    *handle = nullptr;
  }
}

// Changes the environment of the whole process, so later temporary-path lookups in every thread
// see it. Both names are set because GetTempPath tries TMP before TEMP.
BOOL PvSetEnvTemp(const char* folder) {
  if (!folder || !*folder) return FALSE;
  return SetEnvironmentVariableA("TMP", folder) && SetEnvironmentVariableA("TEMP", folder);
}

namespace {

// Loads library and finds entry; logs the failure with the source
// position and the system error and gives the "missing" result.
FARPROC loadCheckEntry(const char* library, const char* entry, HMODULE* module, int line) {
  // When only the entry is missing, the result is null but *module stays loaded. The caller must
  // therefore decide on FreeLibrary by the module, not by the returned entry.
  char text[160];
  *module = LoadLibraryA(library);
  if (!*module) {
    std::snprintf(text, sizeof text, "%s LoadLibrary Err[%s-%d-%d]", library, __FILE__, line,
                  static_cast<int>(GetLastError()));
    PvLogFile(nullptr, 0, text);
    return nullptr;
  }
  FARPROC proc = GetProcAddress(*module, entry);
  if (!proc) {
    std::snprintf(text, sizeof text, "%s GetProcAddress() Err[%s-%d-%d]", library, __FILE__, line,
                  static_cast<int>(GetLastError()));
    PvLogFile(nullptr, 0, text);
  }
  return proc;
}

// The check entries take nothing and answer an int.
int callCheck(FARPROC proc) { return reinterpret_cast<int (*)()>(reinterpret_cast<void*>(proc))(); }

}  // namespace

// Gives 0 when the library cannot be loaded, 1 when it loads but lacks the entry, and otherwise
// the answer of the entry.
int PvCheckSkGw() {
  HMODULE module = nullptr;
  FARPROC proc = loadCheckEntry("j9hu1com.dll", "PrGw_CheckFuncEnable", &module, __LINE__);
  if (!module) return 0;
  const int result = proc ? callCheck(proc) : 1;
  FreeLibrary(module);
  return result;
}

// Unlike PvCheckSkGw, a missing entry gives 0 here. The second entry is asked only when the first
// one answers 0, and its answer then replaces that 0.
int PvCheckSkFax() {
  HMODULE module = nullptr;
  FARPROC first = loadCheckEntry("j9hu2chk.dll", "PrFax_CheckInstall", &module, __LINE__);
  if (!module) return 0;
  int result = 0;
  if (first) {
    result = callCheck(first);
    if (result == 0) {
      // Loading the same library again raises its reference count, so this handle needs its own
      // FreeLibrary; the library stays loaded until the last one below.
      HMODULE again = nullptr;
      FARPROC second = loadCheckEntry("j9hu2chk.dll", "PrFax_CheckNTClientInstall", &again, __LINE__);
      if (second) result = callCheck(second);
      if (again) FreeLibrary(again);
    }
  }
  FreeLibrary(module);
  return result;
}
