// Multi-form output (multi_form.h).
#include "multi_form.h"

#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "break_tables.h"
#include "entry_options.h"
#include "input_records.h"
#include "q9tvchcv/char_conv.h"
#include "xml_input.h"

namespace {

constexpr size_t kNameBuffer = 261;
constexpr size_t kNameLimit = 64;
constexpr size_t kXmlRecordLimit = 33792;
constexpr size_t kUcs2LineSize = 33798;

bool ucs2(const PvEnvTbl* env) { return env->cInCode == INCODE_UCS2_LE || env->cInCode == INCODE_UCS2_BE; }
bool convertedCode(const PvEnvTbl* env) { return env->cInCode >= 1 && env->cInCode <= 4; }
bool fixedField(const PvEnvTbl* env) { return env->cGrpDelimit == 1 || env->cGrpDelimit == 2; }
bool blankOrQuote(char c) { return c == ' ' || c == '"'; }
bool shiftJisLead(unsigned char c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

// The record's end before its line feed.
const char* lineEnd(const char* record) {
  const char* end = record + std::strlen(record);
  if (end > record && end[-1] == '\n') --end;
  if (end > record && end[-1] == '\r') --end;
  return end;
}

bool onlyLineFeed(const char* record) { return record[0] != '\0' && lineEnd(record) == record; }

// A record that passes through untouched: only a line feed (empty lines
// kept as records) or only a form feed (form feeds asking for pages).
bool passesThrough(const PvEnvTbl* env, const char* record) {
  if (env->cLfCode && onlyLineFeed(record)) return true;
  return env->cFfCode == 1 && record[0] == '\f' && lineEnd(record) == record + 1;
}

struct NameField {
  const char* begin = nullptr;  // the trimmed name
  const char* end = nullptr;
  const char* data = nullptr;   // the record's data behind the field
};

// The name field of a FIXED or FIXED_DELIMIT record: iGrpBytes bytes, or
// iGrpBytes / 2 characters of a UCS-2 record (which the reader turned into
// UTF-8).
int fixedName(const PvEnvTbl* env, const char* record, NameField* f) {
  const char* end = lineEnd(record);
  if (end - record < env->iGrpBytes) return -5;
  const char* p = record;
  if (ucs2(env)) {
    for (int i = 0; i < env->iGrpBytes / 2 && p < end; ++i) {
      const char* next = PrCvSkipChar1(static_cast<PrCvEnv*>(env->pCvEnv), p);
      if (next == p || next > end) {
        char line[512];
        std::snprintf(line, sizeof line, "PrCvSkipChar1() can't skip [%s-%d-%.400s]", __FILE__, __LINE__, record);
        PvLogFile(env->caLogFile, env->dwLogSize, line);
        break;
      }
      p = next;
    }
  } else {
    p += env->iGrpBytes;
  }
  f->begin = record;
  f->end = p;
  f->data = env->cGrpDelimit == 2 && p < end ? p + 1 : p;
  return 0;
}

// The name before the first delimiter: byte-wise for converted inputs,
// over whole characters for Shift-JIS.
int delimitedName(const PvEnvTbl* env, const char* record, NameField* f) {
  const char delimiter = char(env->cGrpDelimit);
  const char* p = record;
  while (*p && *p != delimiter) p += (!convertedCode(env) && shiftJisLead(BYTE(*p)) && p[1]) ? 2 : 1;
  if (*p != delimiter || delimiter == '\0') return -8;
  f->begin = record;
  f->end = p;
  f->data = p + 1;
  return 0;
}

// The name of an XML record: its first field, which ends at the NUL that
// separates the parser's fields; the data are the fields behind it (the
// readers close a record with two NULs).
int xmlName(const char* record, NameField* f) {
  f->begin = record;
  f->end = record + std::strlen(record);
  f->data = f->end + 1;
  return 0;
}

bool xmlNameField(const PvEnvTbl* env) { return env->cXmlInput && env->cGrpDelimit == 0; }

int locateName(const PvEnvTbl* env, const char* record, NameField* f) {
  const int located = fixedField(env)     ? fixedName(env, record, f)
                      : xmlNameField(env) ? xmlName(record, f)
                                          : delimitedName(env, record, f);
  if (located != 0) return located;
  while (f->begin < f->end && blankOrQuote(*f->begin)) ++f->begin;
  while (f->end > f->begin && blankOrQuote(f->end[-1])) --f->end;
  return 0;
}

// The name in Shift-JIS into out (kNameBuffer bytes): 0, -3 too long, -9
// no handle, -10 conversion failure.
int shiftJisName(const PvEnvTbl* env, const NameField& f, char* out) {
  const size_t length = size_t(f.end - f.begin);
  if (!convertedCode(env)) {
    if (length > kNameLimit) return -3;
    std::memcpy(out, f.begin, length);
    out[length] = '\0';
    return 0;
  }
  if (!env->hCodeToSjis) return -9;
  std::string input(f.begin, length);
  char* in = input.data();
  size_t inLeft = length;
  char converted[kNameBuffer] = {};
  char* cursor = converted;
  size_t outLeft = sizeof converted - 1;
  int status = 0;
  if (length > 0 && PrCvCharConv(static_cast<PrCvHandle*>(env->hCodeToSjis), &in, &inLeft, &cursor, &outLeft,
                                 &status) < 0)
    return -10;
  if (inLeft != 0) return -3;  // more than the buffer holds: far over the limit
  const size_t used = size_t(cursor - converted);
  if (used > kNameLimit) return -3;
  std::memcpy(out, converted, used);
  out[used] = '\0';
  return 0;
}

// A report name that would take the script path out of the form storage
// folder (a rooted path, a drive, or a ".." step): the data names reports,
// not files elsewhere. The name is Shift-JIS: a trail byte 0x5C is no
// separator.
bool leavesFolder(const char* name) {
  if (name[0] == '\\' || name[0] == '/' || (name[0] && name[1] == ':')) return true;
  const char* part = name;
  for (const char* p = name;; ++p) {
    if (shiftJisLead(BYTE(*p)) && p[1]) {
      ++p;
      continue;
    }
    if (*p == '\\' || *p == '/' || *p == '\0') {
      if (p - part == 2 && part[0] == '.' && part[1] == '.') return true;
      if (*p == '\0') return false;
      part = p + 1;
    }
  }
}

void copyRaw(const NameField& f, char* out) {
  const size_t length = std::min(size_t(f.end - f.begin), kNameBuffer - 1);
  std::memcpy(out, f.begin, length);
  out[length] = '\0';
}

bool hasData(const char* data) { return lineEnd(data) > data; }

// Data behind the name: for an XML record, fields behind its first (the
// last read's record length tells where the record ends, as a field may be
// empty); for a line, text before its line feed.
bool recordHasData(const ZunRunTbl* run, const char* record, const char* data) {
  if (!xmlNameField(run->pEnvTbl)) return hasData(data);
  const DWORD consumed = run->fpIn ? run->fpIn->lastConsumed : 0;
  const size_t length = consumed >= 8 ? consumed - 8 : std::strlen(record);
  return size_t(data - record) < length;
}

char* newText(const char* text) {
  const size_t n = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(Pvfralloc(n));
  if (copy) std::memcpy(copy, text, n);
  return copy;
}

bool nameBuffer(char*& field) {
  if (!field) field = static_cast<char*>(Pvfralloc(kNameBuffer));
  if (field) std::memset(field, 0, kNameBuffer);
  return field != nullptr;
}

void freeNodeTables(PvReportNode* node) {
  if (node->pBreakPages) PvBreakTblFree(node->pBreakPages);
  if (node->pBreakFlags) PvItemTOprTblFree(node->pBreakFlags);
  node->pBreakPages = nullptr;
  node->pBreakFlags = nullptr;
}

void freeNode(PvReportNode* node) {
  freeNodeTables(node);
  if (node->pName) Pvfrfree(node->pName);
  Pvfrfree(node);
}

// The first record of the data file or of the XML record file, lines that
// begin with a line feed or a form feed skipped: 0 or a PvMFStart code.
int readFirstRecord(PvEnvTbl* env, Zun1Win32File* file, char* buffer) {
  if (env->cXmlInput) {
    const int read = ReadZunXmlData(env->pXmlParser, buffer, kXmlRecordLimit, file);
    if (read > 0) {
      const DWORD length = file->lastConsumed >= 8 ? file->lastConsumed - 8 : 0;
      buffer[length] = buffer[length + 1] = '\0';
    }
    return read < 0 ? -12 : read == 0 ? -4 : 0;
  }
  const int size = ucs2(env) ? int(kUcs2LineSize) : ZUN_FGETS_SIZE_BYTES;
  for (;;) {
    char* line = PvDataFgets(buffer, size, file, env->cInCode, env->hUcs2ToUtf8);
    if (line == ZUN_DATA_CONVERSION_FAILED) return -10;
    if (line == ZUN_DATA_NO_HANDLE) return -9;
    if (line == ZUN_DATA_END || line == ZUN_DATA_TOO_LONG) return -1;
    if (buffer[0] != '\n' && buffer[0] != '\f') return 0;
  }
}

int takeFirstName(PvEnvTbl* env, const char* record) {
  NameField f;
  if (const int located = locateName(env, record, &f); located != 0) return located;
  if (f.begin == f.end) return -4;
  if (const int named = shiftJisName(env, f, env->pMfReportName); named != 0) return named;
  if (leavesFolder(env->pMfReportName)) return -1;
  if (convertedCode(env)) {
    copyRaw(f, env->pInCodeReportName);
    copyRaw(f, env->pInCodeFirstReportName);
  }
  auto* first = static_cast<PvReportNode*>(env->pMfState);
  if (first->pName) Pvfrfree(first->pName);
  first->pName = newText(env->pMfReportName);
  return first->pName ? 0 : -2;
}

// A node's kept state back into the run: the report's total pages and its
// break tables.
void restoreNode(ZunRunTbl* run, PvReportNode* node) {
  iTpgeNo = node->iPages;
  run->pEnvTbl->dwReportStart = node->dwStart;
  run->pBreakTbl = node->pBreakPages;
  run->pItemTotalTbl = node->pBreakFlags;
  node->pBreakPages = nullptr;
  node->pBreakFlags = nullptr;
}

// The finished report's pages into its node and a node for the next
// report: the next node, or -2.
PvReportNode* recordFinished(ZunRunTbl* run, PvReportNode* node) {
  PvEnvTbl* env = run->pEnvTbl;
  const int pages = env->iRunPages - env->iJobPageTotal;
  node->iPages = pages > 0 ? pages : 0;
  env->iJobPageTotal += node->iPages;
  PvReportNode* next = PvNewReportNode();
  if (next) next->pName = newText(env->pMfReportName);
  if (!next || !next->pName) {
    if (next) freeNode(next);
    return reinterpret_cast<PvReportNode*>(intptr_t(-2));
  }
  next->pPrev = node;
  node->pNext = next;
  if (iTpage == 2 || iTpage == 3) {
    node->pBreakPages = run->pBreakTbl;
    node->pBreakFlags = run->pItemTotalTbl;
    run->pBreakTbl = nullptr;
    run->pItemTotalTbl = nullptr;
  }
  if (iTpage == 3) iTpgeNo = 0;
  return next;
}

// The page range over the whole job: a counting pass starts every report
// from the range as given; the print pass takes off the pages the
// finished report printed.
void carryPageRange(PvEnvTbl* env, int finishedPages) {
  int* copy = env->iPageRangeCopy;
  if (iTpage == 0) {
    if (copy[0] > 0) copy[0] = std::max(copy[0] - finishedPages, 0);
    if (copy[1] > 0) copy[1] = std::max(copy[1] - finishedPages, 0);
  }
  iPageRet = copy[0];
  iEndPage = copy[1];
}

// The next report's names and script path: 0, -9 or -10.
int nameNextReport(PvEnvTbl* env, const PvReportNode* next, char* scriptPath) {
  std::snprintf(env->pMfReportName, kNameBuffer, "%s", next->pName);
  PvConnectPath(env->pResDir, next->pName, env->pReportPath, sizeof env->pReportPath);
  std::snprintf(scriptPath, MAX_PATH + 1, "%s.zun", env->pReportPath);
  if (!convertedCode(env)) return 0;
  if (!env->hSjisToCode) return -9;
  std::string input(next->pName);
  char* in = input.data();
  size_t inLeft = input.size();
  char* cursor = env->pInCodeReportName;
  size_t outLeft = kNameBuffer - 1;
  int status = 0;
  if (inLeft > 0 &&
      PrCvCharConv(static_cast<PrCvHandle*>(env->hSjisToCode), &in, &inLeft, &cursor, &outLeft, &status) < 0)
    return -10;
  *cursor = '\0';
  return 0;
}

PvReportNode* codeOf(int code) { return reinterpret_cast<PvReportNode*>(intptr_t(code)); }

}  // namespace

PvReportNode* PvNewReportNode() {
  auto* node = static_cast<PvReportNode*>(Pvfralloc(sizeof(PvReportNode)));
  if (node) std::memset(node, 0, sizeof *node);
  return node;
}

int PvMFStart(PvEnvTbl* env) {
  if (!env->pMfState || !nameBuffer(env->pMfReportName) || !nameBuffer(env->pInCodeReportName) ||
      !nameBuffer(env->pInCodeFirstReportName))
    return -2;
  Zun1Win32File* file =
      env->cXmlInput ? Zun1Win32_fopenS(env->pDataFile, "r") : Zun1Win32_fopen(env->pDataFile, "r");
  if (!file) return -7;
  if (env->cFfCode) file->formFeedMode = env->cFfCode;
  auto* buffer = static_cast<char*>(Pvfralloc(ZUN_RECORD_BUFFER_SIZE));
  int result = buffer ? readFirstRecord(env, file, buffer) : -2;
  if (result == 0) result = takeFirstName(env, buffer);
  if (buffer) Pvfrfree(buffer);
  Zun1Win32_fclose(file);
  return result;
}

const char* PvMFDataChek(ZunRunTbl* run, const char* record, int mode) {
  PvEnvTbl* env = run->pEnvTbl;
  if (passesThrough(env, record)) return record;
  NameField f;
  if (const int located = locateName(env, record, &f); located != 0)
    return reinterpret_cast<const char*>(intptr_t(located));
  if (f.begin == f.end) {
    if (!recordHasData(run, record, f.data)) return reinterpret_cast<const char*>(intptr_t(-6));
    return f.data;
  }
  char name[kNameBuffer] = {};
  if (const int named = shiftJisName(env, f, name); named != 0) return reinterpret_cast<const char*>(intptr_t(named));
  if (leavesFolder(name)) return reinterpret_cast<const char*>(intptr_t(-1));
  if (mode == 0) {
    char raw[kNameBuffer] = {};
    copyRaw(f, raw);
    const char* current = convertedCode(env) ? env->pInCodeReportName : env->pMfReportName;
    if (strcasecmp(convertedCode(env) ? raw : name, current ? current : "") != 0) {
      std::snprintf(env->pMfReportName, kNameBuffer, "%s", name);
      if (convertedCode(env)) std::snprintf(env->pInCodeReportName, kNameBuffer, "%s", raw);
      env->cReportChange = 1;
      return nullptr;
    }
  }
  if (!recordHasData(run, record, f.data)) {
    if (env->iNoData != 1) return reinterpret_cast<const char*>(intptr_t(-6));
    env->iNoData = 2;  // a report may start without data once
  }
  return f.data;
}

PvReportNode* PvChangeForm(ZunRunTbl* run, PvReportNode* node, char* scriptPath) {
  PvEnvTbl* env = run->pEnvTbl;
  PvReportNode* next = nullptr;
  if (env->cReplay) {
    next = node->pNext;
    if (!next) return nullptr;
    restoreNode(run, next);
  } else if (node->iPages != 0 && node->pNext) {
    next = node->pNext;
    env->cSavedInput = 0;
  } else {
    next = recordFinished(run, node);
    if (PvChangeFormCode(next) == -2) return next;
    if (env->cEndOfData) {
      if (iTpage == 2) return nullptr;
      if (iTpage == 3 && env->pResumeNode) {
        next = static_cast<PvReportNode*>(env->pResumeNode);
        env->cEndOfData = 0;
        env->cReplay = 1;
        restoreNode(run, next);
      }
    }
  }
  carryPageRange(env, node->iPages);
  env->iReportPages = 1;
  if (const int named = nameNextReport(env, next, scriptPath); named != 0) return codeOf(named);
  if (iPageRet >= 0 && iEndPage >= 0) iEndPage -= iPageRet;
  return next;
}

void PvMFReset(PvEnvTbl* env) {
  if (!env->cMultiForm) return;
  auto* first = static_cast<PvReportNode*>(env->pMfState);
  if (first && first->pName && env->pMfReportName) {
    std::snprintf(env->pMfReportName, kNameBuffer, "%s", first->pName);
    PvConnectPath(env->pResDir, first->pName, env->pReportPath, sizeof env->pReportPath);
  }
  if (env->pInCodeReportName && env->pInCodeFirstReportName)
    std::snprintf(env->pInCodeReportName, kNameBuffer, "%s", env->pInCodeFirstReportName);
  env->cReportChange = env->cSavedInput = env->cReplay = env->cJobStarted = env->cSessionOpened = 0;
  env->cEndOfData = 0;
  env->pResumeNode = nullptr;
  env->iPageRangeCopy[0] = env->iPageRange[0];
  env->iPageRangeCopy[1] = env->iPageRange[1];
  env->iReportPages = 1;
  env->iJobPages = env->iJobPageTotal = 0;
  env->hKeptInput = env->hReportInput = nullptr;
  if (first) {
    for (PvReportNode* node = first->pNext; node;) {
      PvReportNode* after = node->pNext;
      freeNode(node);
      node = after;
    }
    first->pNext = nullptr;
    freeNodeTables(first);
    first->iPages = 0;
  }
  env->pCurrentNode = first;
  if (env->pWhitePages) Pvfrfree(env->pWhitePages);
  env->pWhitePages = nullptr;
  env->iWhitePages = env->iWhitePageCapacity = 0;
}

int PvPagesBefore(const PvEnvTbl* env, const PvReportNode* node) {
  int pages = 0;
  for (const auto* n = static_cast<const PvReportNode*>(env->pMfState); n && n != node; n = n->pNext) pages += n->iPages;
  return pages;
}

void PvMFFreeChain(PvEnvTbl* env) {
  if (!env->pMfState) return;
  const BYTE multi = env->cMultiForm;
  env->cMultiForm = 1;
  PvMFReset(env);
  env->cMultiForm = multi;
  freeNode(static_cast<PvReportNode*>(env->pMfState));
  env->pMfState = nullptr;
  env->pCurrentNode = nullptr;
}
