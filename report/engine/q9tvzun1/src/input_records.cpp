// Input records: one line of the data file in the run's input code (UCS-2
// lines converted to UTF-8), a database row or an XML record, read into the
// current record buffer and split into the items of the form.
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "arithmetic.h"
#include "database_input.h"
#include "input_records.h"
#include "q9tvchcv/char_conv.h"
#include "w32base/errors.h"
#include "xml_input.h"

namespace {

char caInBuf[ZUN_RECORD_BUFFER_SIZE + 1];
char caInSave[ZUN_RECORD_BUFFER_SIZE + 1];

constexpr size_t kUcs2Area = 33816;

// Where each record came from, for the messages that name it: the line of
// the data file (the row of a database query, the record of XML input).
// A file's line follows from where its read began: right behind the line
// before, at the file's start, or at a record start that a seek went back
// to (multi-form input reads a record again, and its report's records
// again after a counting pass).
struct RecordLines {
  const Zun1Win32File* file = nullptr;
  DWORD lastStart = 0;  // file offset of the last line read
  DWORD end = 0;        // and behind it
  long last = 0;        // its line number
  std::map<DWORD, long> revisited;
  long rows = 0;               // database rows fetched
  long inBuf = 0, inSave = 0;  // the lines of the two record buffers
  long splitting = 0;          // the line of the record being split
  // The warnings given, so that a record split again (for the feet of a
  // break, or the printing pass after a counting pass) warns once.
  std::set<std::pair<long, std::string>> warned;

  long lineAt(const Zun1Win32File* from, DWORD start, DWORD after) {
    long line = 0;
    if (start == 0)
      line = 1;
    else if (from == file && start == end)
      line = last + 1;
    else if (from == file && start == lastStart)
      line = revisited[start] = last;
    else if (const auto known = revisited.find(start); known != revisited.end())
      line = known->second;
    file = from;
    lastStart = start;
    end = after;
    last = line;
    return line;
  }
};

RecordLines& recordLines() {
  static RecordLines lines;
  return lines;
}
constexpr char kFormFeed = 0x0C;

bool ucs2LineFeedAt(const char* line, size_t at, bool bigEndian) {
  return bigEndian ? line[at] == 0 && line[at + 1] == '\n' : line[at] == '\n' && line[at + 1] == 0;
}

size_t ucs2Bytes(const char* line, size_t limit) {
  size_t n = 0;
  while (n + 1 < limit && !(line[n] == 0 && line[n + 1] == 0)) n += 2;
  return n;
}

char* readUcs2Line(char* buffer, Zun1Win32File* file, bool bigEndian, void* handle) {
  static thread_local char area[kUcs2Area + 2];
  std::memset(area, 0, sizeof area);
  char* got = bigEndian ? Zun1Win32_fgetsW_BE(area, int(kUcs2Area), file) : Zun1Win32_fgetsW(area, int(kUcs2Area), file);
  if (!got) return ZUN_DATA_END;
  const size_t bytes = ucs2Bytes(area, kUcs2Area);
  if (bytes > ZUN_LINE_LIMIT && !ucs2LineFeedAt(area, ZUN_LINE_LIMIT, bigEndian)) return ZUN_DATA_TOO_LONG;
  if (!handle) return ZUN_DATA_NO_HANDLE;
  char* in = area;
  size_t inLeft = bytes;
  char* out = buffer;
  size_t outLeft = ZUN_RECORD_BUFFER_SIZE - 1;
  int status = 0;
  if (bytes > 0 && PrCvCharConv(static_cast<PrCvHandle*>(handle), &in, &inLeft, &out, &outLeft, &status) < 0 &&
      status != 0)
    return ZUN_DATA_CONVERSION_FAILED;
  *out = '\0';
  return buffer;
}

// The data file's next record; the PvDataFgets results.
char* readLine(ZunRunTbl* run, char* buffer) {
  PvEnvTbl* env = run->pEnvTbl;
  const bool ucs2 = env->cInCode == INCODE_UCS2_LE || env->cInCode == INCODE_UCS2_BE;
  return PvDataFgets(buffer, ucs2 ? ZUN_FGETS_SIZE_UCS2 : ZUN_FGETS_SIZE_BYTES, run->fpIn, env->cInCode,
                     env->hUcs2ToUtf8);
}

bool databaseInput(const ZunRunTbl* run) {
  return run->pDbTbl && run->pDbTbl->pConnect && run->pDbTbl->pConnect->dbType == ZUN_DBTYPE_ORACLE;
}

// Record: a record was read; Last: the data ended while the record in hand
// was the last (the pending end): an empty record is split and the end
// comes with the next call.
enum class Got { Record, Last, End, Error };

// Reports a PvDataFgets failure.
Got lineResult(char* result, bool skipTooLong) {
  if (result == ZUN_DATA_TOO_LONG) {
    if (skipTooLong) {
      pcaInBuf[0] = '\0';  // skipped: read as an empty line
      return Got::Record;
    }
    zunerr(288, ZUN_MSG_ERROR);
    return Got::Error;
  }
  if (result == ZUN_DATA_CONVERSION_FAILED) {
    zunerr(400, ZUN_MSG_ERROR);
    return Got::Error;
  }
  if (result == ZUN_DATA_NO_HANDLE) {
    zunerr(401, ZUN_MSG_ERROR);
    return Got::Error;
  }
  return result == ZUN_DATA_END ? Got::End : Got::Record;
}

Got pendingOrEnd(ZunRunTbl* run) {
  if (run->cPendingEnd != 1) return Got::End;
  run->cPendingEnd = 0;
  pcaInBuf[0] = '\0';
  return Got::Last;
}

// One record from the XML reader or the data file into pcaInBuf.
Got readFromFile(ZunRunTbl* run, bool skipTooLong) {
  PvEnvTbl* env = run->pEnvTbl;
  if (env->cXmlInput) {
    // Room for two NULs behind the record: its fields are NUL-separated,
    // and the last one ends like every other.
    const DWORD start = run->fpIn->logicalPosition;
    const int r = ReadZunXmlData(env->pXmlParser, pcaInBuf, ZUN_RECORD_BUFFER_SIZE - 1, run->fpIn);
    if (r < 0) return Got::Error;
    if (r == 0) return pendingOrEnd(run);
    recordLines().inBuf = recordLines().lineAt(run->fpIn, start, run->fpIn->logicalPosition);
    const DWORD length = run->fpIn->lastConsumed >= 8 ? run->fpIn->lastConsumed - 8 : 0;
    pcaInBuf[length] = pcaInBuf[length + 1] = '\0';
    return Got::Record;
  }
  if (!run->fpIn) return pendingOrEnd(run);
  const DWORD start = run->fpIn->logicalPosition;
  const Got got = lineResult(readLine(run, pcaInBuf), skipTooLong);
  if (got == Got::Record) recordLines().inBuf = recordLines().lineAt(run->fpIn, start, run->fpIn->logicalPosition);
  return got == Got::End ? pendingOrEnd(run) : got;
}

Got readRecord(ZunRunTbl* run) {
  if (iTpgeNo) return readFromFile(run, false);
  if (databaseInput(run)) {
    const int r = DbDataRead(pcaInBuf, run->pDbTbl, 0);
    if (r < 0) return Got::Error;
    if (r > 0) {
      run->cPendingEnd = 0;
      return Got::End;
    }
    recordLines().inBuf = ++recordLines().rows;
    return Got::Record;
  }
  return readFromFile(run, false);
}

bool emptyLine(const char* record) { return record[0] == '\0' || (record[0] == '\n' && record[1] == '\0'); }

void appendLineFeed(char* record) {
  const size_t n = std::strlen(record);
  if ((n == 0 || record[n - 1] != '\n') && n + 1 < ZUN_RECORD_BUFFER_SIZE) {
    record[n] = '\n';
    record[n + 1] = '\0';
  }
}

// Copies the record into the counting pass's work file, so that the
// printing pass reads the same records; a failed write is only traced.
// A row's text ends at its first line feed for the splitter, so the copy
// ends there too: the printing pass reads one line a row.
void keepForPrintingPass(ZunRunTbl* run) {
  if (!run->fpTmp) return;
  if (databaseInput(run)) appendLineFeed(pcaInBuf);
  const char* lineFeed = std::strchr(pcaInBuf, '\n');
  const size_t n = lineFeed ? size_t(lineFeed - pcaInBuf) + 1 : std::strlen(pcaInBuf);
  if (Zun1Win32_fwrite(pcaInBuf, 1, n, run->fpTmp) != n)
    PvErrorTrace(ZUN_EVENT_CALL_FAILED, GetLastError(), __FILE__, __LINE__);
}

void endOfData(ZunRunTbl* run) { run->pEnvTbl->cEndOfData = 1; }

// Fills the items of one user item with the splitter of their type.
const char* fillItem(ZunRunTbl* run, const UsrRec* user, MedItem* item, const char* cursor) {
  const int occurrences = item->wRepeat > 1 ? item->wRepeat : 1;
  for (int k = 0; k < occurrences && cursor; ++k) {
    switch (item->cType) {
      case 1:
      case 5:
      case 0x85:
        cursor = SetS9data(cursor, item, run, user->sLength, k);
        break;
      case 2:
        cursor = SetXdata(cursor, item, run, user->sLength, k);
        break;
      case 3:
        cursor = SetNdata(cursor, item, run, user->sLength, k);
        break;
      case 4:
        cursor = SetMdata(cursor, item, run, user->sLength, k);
        break;
      default:
        return cursor;
    }
  }
  return cursor;
}

// A delimited record (VARIABLE or CSV) that holds more fields than the
// data items take.
bool fieldsLeft(const ZunRunTbl* run, const char* cursor) {
  if (run->cFieldType != FIELD_VARIABLE && run->cFieldType != FIELD_CSV) return false;
  if (run->cDelimiter == 0 || run->cDelimiter == ' ' || run->cDelimiter == DELIM_NONE) return false;
  return *cursor != '\0' && *cursor != '\n';
}

// Fills the items of the user items that the pass takes: mode 0 and 3 the
// body items, mode 1 the report-heading items (turning into mode 2 with
// the first item filled). Sets continued when a SHARED report-heading item
// asks for the body pass on the same or the next record.
int fillUserItems(ZunRunTbl* run, const char* cursor, int* mode, bool* continued) {
  const bool headPass = *mode == DATAREAD_REPORT_HEAD || *mode == 2;
  std::vector<MedItem*> shared;
  MedItem* lastFilled = nullptr;
  for (int i = 0; i < int(ZUN_USR_SLOTS) && pUsrTbl[i]; ++i) {
    const UsrRec* user = pUsrTbl[i];
    if (!headPass && user->cRh) continue;
    if (headPass && !user->cRh) break;
    MedItem* item = PvUsrMedItem(run, i);
    if (!item) continue;
    if (user->cOpr == OPR_SHARED) {
      if (headPass) {
        *continued = true;
        shared.push_back(item);
      }
      item->cBufferFlags &= BYTE(~MED_BUF_INPUT);
      continue;
    }
    if (!(item->cBufferFlags & MED_BUF_INPUT)) continue;
    cursor = fillItem(run, user, item, cursor);
    if (!cursor) {
      PvErrorTrace(ZUN_EVENT_CALL_FAILED, DWORD(i), __FILE__, __LINE__);
      return -1;
    }
    if (*mode == DATAREAD_REPORT_HEAD) *mode = 2;
    lastFilled = item;
  }
  if (!headPass && lastFilled && fieldsLeft(run, cursor)) PvRecordWarning(ZUN_MSG_EXTRA_FIELDS, lastFilled);
  // The body pass that follows fills the shared items.
  for (MedItem* item : shared) item->cBufferFlags |= MED_BUF_INPUT;
  return 0;
}

// Multi-form input: the data behind the record's report name. 0 to go on
// splitting at *cursor; 1 when the record names the next report (the file
// is moved back over it); -1 after a message.
int multiFormData(ZunRunTbl* run, const char* record, const char** cursor) {
  const char* result = PvMFDataChek(run, record, 0);
  if (!result) {
    if (Zun1Win32_fseek(run->fpIn, -long(run->fpIn->lastConsumed), 1) != 0) {
      zunerr(357, ZUN_MSG_ERROR);
      return -1;
    }
    return DATAREAD_END;
  }
  const long code = PvMFCode(result);
  if (code < 0 && code >= -10) {
    static const int messages[11] = {0, 357, 10, 358, 0, 360, 361, 0, 354, 400, 419};
    PvErrorTrace(ZUN_EVENT_RECORD_CHECK_FAILED, DWORD(-code), __FILE__, __LINE__);
    zunerr(messages[-code] ? messages[-code] : 175, ZUN_MSG_ERROR, "PvMFDataChek");
    return -1;
  }
  *cursor = result;
  return 0;
}

// Steps after the read: the form feed, frame identification, the leading
// blanks of SPACES, the items, and the body pass of a continued
// report-heading pass.
int splitRecord(ZunRunTbl* run, char* record, int mode) {
  PvEnvTbl* env = run->pEnvTbl;
  recordLines().splitting = record == pcaInSave ? recordLines().inSave : recordLines().inBuf;
  size_t length = std::strlen(record);
  const bool formFeed = length > 0 && record[length - 1] == kFormFeed && env->cFfCode == 1;
  if (formFeed) {
    run->cPageBreak = 1;
    record[--length] = '\0';
  }
  const char* cursor = record;
  if (env->cMultiForm) {
    if (cBunkaif && env->iNoData == 1 && mode == DATAREAD_BODY) run->cPendingEnd = 1;
    const int multi = multiFormData(run, record, &cursor);
    if (multi != 0) {
      if (formFeed) record[length] = kFormFeed;
      return multi;
    }
  }
  if (run->cFormType == 6 && env->cXmlInput && length >= 7) {
    std::memcpy(run->caFrameId, record, sizeof run->caFrameId);
    cursor += 7;
  }
  bool endPending = false;
  if (run->cPendingEnd == 2) {
    endPending = true;
    run->cPendingEnd = 0;
  }
  if (run->cDelimiter == DELIM_SPACES)
    while (*cursor == ' ') ++cursor;
  bool continued = false;
  const int rc = fillUserItems(run, cursor, &mode, &continued);
  if (formFeed) record[length] = kFormFeed;
  if (rc < 0) return DATAREAD_ERROR;
  if (mode == 2 && endPending) mode = DATAREAD_REPORT_HEAD;
  if (continued) {
    const BYTE pageBreak = run->cPageBreak;
    if (endPending) run->cPendingEnd = 1;
    int inner;
    if (mode == DATAREAD_REPORT_HEAD) {
      inner = DataRead(run, DATAREAD_SPLIT_AGAIN);
    } else {
      inner = DataRead(run, DATAREAD_BODY);
      if (inner == DATAREAD_OK) {
        std::memcpy(pcaInSave, pcaInBuf, ZUN_RECORD_BUFFER_SIZE);
        recordLines().inSave = recordLines().inBuf;
        cBunkaif = 1;
      }
    }
    run->cPendingEnd = 0;
    run->cPageBreak = pageBreak;
    if (inner != DATAREAD_OK) {
      PvErrorTrace(ZUN_EVENT_CALL_FAILED, DWORD(inner), __FILE__, __LINE__);
      return inner;
    }
  }
  return mode == DATAREAD_REPORT_HEAD ? DATAREAD_NO_HEAD : DATAREAD_OK;
}

}  // namespace

char* pcaInBuf = caInBuf;
char* pcaInSave = caInSave;
BYTE cReadFirst = 0;
BYTE cBunkaif = 0;
MedItem* pMedSortTbl[ZUN_USR_SLOTS];
int ii = 0;

char* PvDataFgets(char* buffer, int size, Zun1Win32File* file, int inCode, void* ucs2Handle) {
  if (inCode == INCODE_UCS2_LE || inCode == INCODE_UCS2_BE)
    return readUcs2Line(buffer, file, inCode == INCODE_UCS2_BE, ucs2Handle);
  if (!Zun1Win32_fgets(buffer, size, file)) return ZUN_DATA_END;
  const size_t n = std::strlen(buffer);
  if (n > ZUN_LINE_LIMIT && buffer[ZUN_LINE_LIMIT] != '\n') return ZUN_DATA_TOO_LONG;
  if (inCode == INCODE_UTF8 && n >= 3 && static_cast<unsigned char>(buffer[0]) == 0xEF &&
      static_cast<unsigned char>(buffer[1]) == 0xBB && static_cast<unsigned char>(buffer[2]) == 0xBF)
    std::memmove(buffer, buffer + 3, n - 2);
  return buffer;
}

long PvRecordLine() { return recordLines().splitting; }

void PvResetRecordLines() { recordLines() = RecordLines(); }

void PvRecordWarning(int msgNo, const MedItem* item) {
  RecordLines& lines = recordLines();
  if (iTpgeNo || !lines.warned.emplace(lines.splitting, std::to_string(msgNo) + item->caName).second) return;
  if (!iSvrFlag && !iViewFlag && cWarn == 'Y')
    zunerr(msgNo, ZUN_MSG_WARNING, item->caName, lines.splitting);
  else
    PvLogMessage(msgNo, item->caName, lines.splitting);
}

namespace {

void logRecordLine(const ZunRunTbl* run, const std::string& what, long line) {
  const PvEnvTbl* env = run->pEnvTbl;
  PvLogFileLevel1(env->caLogFile, env->dwLogSize, ("input data line " + std::to_string(line) + ": " + what).c_str());
}

bool blanks(const char* text, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (text[i] != ' ') return false;
  return true;
}

}  // namespace

bool PvOperandWithoutNumber(ZunRunTbl* run, const MedItem* item) {
  for (int k = 0; k < 2; ++k) {
    const char* name = item->caOperand[k];
    const MedItem* operand = name[0] ? PvFindItem(run->pMedTbl, name) : k == 0 ? item : nullptr;
    if (!operand || !ZunIsNumeric(operand) || !operand->pInput || !(operand->cBufferFlags & MED_BUF_INPUT)) continue;
    if (!blanks(operand->pInput, operand->wLength)) continue;
    zunerr(82, ZUN_MSG_ERROR, operand->caName);
    logRecordLine(run, std::string("no number for item <") + operand->caName + ">", recordLines().splitting);
    return true;
  }
  return false;
}

bool PvRecordCodeChecked(ZunRunTbl* run, const char* record) {
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(record); *p; ++p) {
    if (!((*p >= 0x81 && *p <= 0x9F) || (*p >= 0xE0 && *p <= 0xFC))) continue;
    const unsigned char trail = p[1];
    if ((trail >= 0x40 && trail <= 0x7E) || (trail >= 0x80 && trail <= 0xFC)) {
      ++p;
      continue;
    }
    zunerr(400, ZUN_MSG_ERROR);
    const long at = long(reinterpret_cast<const char*>(p) - record) + 1;
    logRecordLine(run, "not Shift-JIS text (see -indatacode) at byte " + std::to_string(at), recordLines().inBuf);
    return false;
  }
  return true;
}

MedItem* PvUsrMedItem(ZunRunTbl* run, int index) {
  if (pMedSortTbl[index]) return pMedSortTbl[index];
  const UsrRec* user = pUsrTbl[index];
  for (MedItem** it = run->pMedTbl; it && *it; ++it) {
    if (std::strcmp((*it)->caName, user->caName) == 0) return pMedSortTbl[index] = *it;
  }
  return nullptr;
}

int DataRead(ZunRunTbl* run, int mode) {
  PvEnvTbl* env = run->pEnvTbl;
  run->cPageBreak = 0;
  char* record = nullptr;
  if (cBunkaif) {
    record = cBunkaif == 1 ? pcaInSave : pcaInBuf;
    cBunkaif = 0;
  } else {
    cReadFirst = cReadFirst == 255 ? 0 : cReadFirst < 2 ? BYTE(cReadFirst + 1) : 2;
    if (mode == DATAREAD_SPLIT_AGAIN) {
      record = pcaInBuf;
    } else {
      std::swap(pcaInBuf, pcaInSave);
      std::swap(recordLines().inBuf, recordLines().inSave);
      pcaInBuf[0] = '\0';
      Got got = readRecord(run);
      const bool fileInput = !databaseInput(run) && !env->cXmlInput;
      // Empty lines are no records unless LF code keeps them.
      while (got == Got::Record && fileInput && !env->cLfCode && emptyLine(pcaInBuf))
        got = readFromFile(run, iTpgeNo != 0);
      if (got == Got::Record && iSvrFlag == 1) appendLineFeed(pcaInBuf);
      if (got == Got::Record && iTpage && (iSvrFlag || databaseInput(run))) keepForPrintingPass(run);
      while (got == Got::Record && run->cFieldType == FIELD_PRO && pcaInBuf[0] == kFormFeed) {
        got = readFromFile(run, iTpgeNo != 0);
        while (got == Got::Record && fileInput && !env->cLfCode && emptyLine(pcaInBuf))
          got = readFromFile(run, iTpgeNo != 0);
      }
      if (got == Got::Record && fileInput && env->cInCode == INCODE_SJIS && !PvRecordCodeChecked(run, pcaInBuf))
        got = Got::Error;
      if (got == Got::Error) return DATAREAD_ERROR;
      if (got == Got::End) {
        endOfData(run);
        return DATAREAD_END;
      }
      record = pcaInBuf;
    }
  }
  return splitRecord(run, record, mode);
}
