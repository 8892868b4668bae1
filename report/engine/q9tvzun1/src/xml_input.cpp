// The XML input bridge. The parser thread writes records, each an
// 8-digit hexadecimal length and that many bytes, into the record file and
// signals the data event; the engine reads the file shared while the
// thread writes, waiting when it has caught up.
#include "xml_input.h"

#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "entry_options.h"
#include "q9tvacmn/common.h"
#include "temp_claims.h"
#include "w32base/errors.h"
#include "w32base/module.h"

namespace {

constexpr int kReadRounds = 100;
constexpr DWORD kShortReadWaitMs = 50;
constexpr size_t kPathSize = 261;

// Null means that the parser library supplies the routine.
LPTHREAD_START_ROUTINE gInstalledRoutine = nullptr;

void trace(DWORD detail, DWORD line) { PvErrorTrace(ZUN_EVENT_CALL_FAILED, detail, __FILE__, line); }

// Appends text to the block behind the parser record and moves the cursor past its NUL. Null stays
// null and takes no room, matching textSize, which sized the block.
char* copyText(char*& cursor, const char* text) {
  if (!text) return nullptr;
  char* start = cursor;
  const size_t n = std::strlen(text) + 1;
  std::memcpy(cursor, text, n);
  cursor += n;
  return start;
}

size_t textSize(const char* text) { return text ? std::strlen(text) + 1 : 0; }

// Accepts both failure values, null from events and threads and INVALID_HANDLE_VALUE from
// CreateFileA. Clearing the handle lets closeEverything run twice, as it does when a finished
// parser is closed later.
void closeHandle(HANDLE& h) {
  if (h && h != INVALID_HANDLE_VALUE) CloseHandle(h);
  h = nullptr;
}

void closeEverything(ZunXmlParser* p) {
  closeHandle(p->hThread);
  closeHandle(p->hDataEvent);
  closeHandle(p->hStopEvent);
  closeHandle(p->hRecordFile);
  closeHandle(p->hWorkFile);
}

// The options from config.zun: external parameter entities unless
// XML_EXPARAMENT is N, validation when XML_VALIDATION is Y; false after a
// key read error.
bool readOptions(DWORD* options) {
  *options = ZUN_XML_EXTERNAL_PARAMETERS;
  const char* value = zungetcfg0("XML_EXPARAMENT", nullptr);
  if (value == ZUN_CFG_ERROR) return false;
  // Only the single letter counts; a longer value such as "NO" leaves the default in place.
  if (value && (value[0] == 'N' || value[0] == 'n') && value[1] == '\0') *options &= ~ZUN_XML_EXTERNAL_PARAMETERS;
  value = zungetcfg0("XML_VALIDATION", nullptr);
  if (value == ZUN_CFG_ERROR) return false;
  if (value && (value[0] == 'Y' || value[0] == 'y') && value[1] == '\0') *options |= ZUN_XML_VALIDATION;
  return true;
}

// The digits carry no terminating NUL, so exactly eight are read: "0000001A" gives 26. Any other
// character, a blank included, makes the length invalid.
bool isHexLength(const char digits[8], size_t* value) {
  size_t n = 0;
  for (int i = 0; i < 8; ++i) {
    const char c = digits[i];
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return false;
    n = n * 16 + size_t(d);
  }
  *value = n;
  return true;
}

const char* statusFile(const ZunXmlParser* p) {
  if (p->pErrorFile) return p->pErrorFile;
  return p->pXmlFile ? p->pXmlFile : "";
}

}  // namespace

// The library is never released here, since the parser thread runs its code. On null the last
// error tells the caller why.
LPTHREAD_START_ROUTINE ZunXmlParserRoutine() {
  if (gInstalledRoutine) return gInstalledRoutine;
  HMODULE library = LoadLibraryA("Q9TVPXML.dll");
  if (!library) return nullptr;
  return reinterpret_cast<LPTHREAD_START_ROUTINE>(reinterpret_cast<void*>(GetProcAddress(library, MAKEINTRESOURCEA(1))));
}

void ZunSetXmlParserRoutine(LPTHREAD_START_ROUTINE routine) { gInstalledRoutine = routine; }

int SubZunerrFromGetLastError(DWORD error, const char* function, const char* source, DWORD line) {
  switch (error) {
    case 4:
    case 36:
    case 100:
    case 147:
    case 155:
    case 164:
    case 170:
    case 1450:
    case 1721:
      zunerr(210, ZUN_MSG_ERROR, function);
      return 210;
    case 5:
      zunerr(287, ZUN_MSG_ERROR);
      return 287;
    case 8:
    case 14:
    case 84:
    case 1130:
      PvErrorTrace(ZUN_EVENT_ALLOCATION_FAILED, error, source, line);
      zunerr(10, ZUN_MSG_ERROR);
      return 10;
    case 39:
    case 112:
      zunerr(209, ZUN_MSG_ERROR, function);
      return 209;
    default:
      PvErrorTrace(ZUN_EVENT_CALL_FAILED, error, source, line);
      zunerr(175, ZUN_MSG_ERROR, function);
      return 175;
  }
}

// Statuses 0 and -8 both count as a normal end and show no message; any other status shows one and
// returns its number.
int SubZunerrFromThreadStatus(const ZunXmlParser* p, LONG status, const char* function) {
  PvErrorTrace(ZUN_EVENT_CALL_FAILED, DWORD(status), __FILE__, __LINE__);
  const char* file = statusFile(p);
  switch (status) {
    case 0:
    case -8:
      return 0;
    case -3:
      zunerr(10, ZUN_MSG_ERROR);
      return 10;
    case -4:
      zunerr(209, ZUN_MSG_ERROR, function);
      return 209;
    case -5:
      zunerr(210, ZUN_MSG_ERROR, function);
      return 210;
    case -6:
      zunerr(400, ZUN_MSG_ERROR);
      return 400;
    case -7:
      zunerr(440, ZUN_MSG_ERROR, file);
      return 440;
    case -9:
      zunerr(437, ZUN_MSG_ERROR);
      return 437;
    case -10:
      zunerr(446, ZUN_MSG_ERROR);
      return 446;
    case -101:
      zunerr(4, ZUN_MSG_ERROR, file, long(status));
      return 4;
    case -102:
      zunerr(441, ZUN_MSG_ERROR, file);
      return 441;
    case -103:
      zunerr(127, ZUN_MSG_ERROR, file, long(status));
      return 127;
    case -104:
      zunerr(128, ZUN_MSG_ERROR, file, long(status));
      return 128;
    case -105:
      zunerr(442, ZUN_MSG_ERROR, file);
      return 442;
    case -106:
      zunerr(418, ZUN_MSG_ERROR);
      return 418;
    case -107:
      zunerr(443, ZUN_MSG_ERROR, file);
      return 443;
    case -109:
      zunerr(444, ZUN_MSG_ERROR, file);
      return 444;
    default:
      zunerr(175, ZUN_MSG_ERROR, function);
      return 175;
  }
}

// The caller owns the returned path and frees it with Pvfrfree; the file itself has to be deleted
// separately.
char* SubGetTmpFilePath(const char* prefix) {
  auto* path = static_cast<char*>(Pvfralloc(kPathSize));
  if (!path) {
    zunerr(10, ZUN_MSG_ERROR);
    return nullptr;
  }
  if (PvMakeTempFile(prefix, path) == 0) {
    const DWORD error = GetLastError();
    trace(error, __LINE__);
    SubZunerrFromGetLastError(error, "SubGetTmpFilePath", __FILE__, __LINE__);
    Pvfrfree(path);
    return nullptr;
  }
  return path;
}

// dataPath is both input and output: it names the XML file on entry and, once the thread has
// started, receives the record file's path. On failure it is left unchanged, and the temporary
// files, handles and memory are released.
void* CreateZunXmlParser(PvEnvTbl*, const char* resDir, const char* reportName, char* dataPath, const char* xmlRoot,
                         int inCode) {
  if (!resDir) {
    zunerr(175, ZUN_MSG_ERROR, "CreateZunXmlParser");
    return nullptr;
  }
  if (!reportName && (!dataPath || !dataPath[0])) {
    zunerr(355, ZUN_MSG_ERROR);
    return nullptr;
  }
  std::string xmlFile;
  if (dataPath && dataPath[0]) {
    xmlFile = dataPath;
  } else {
    char base[kPathSize] = {};
    // Without a data path the input is the report's own file: resDir joined with reportName, plus
    // ".dat".
    PvConnectPath(resDir, reportName, base, sizeof base);
    xmlFile = std::string(base) + ".dat";
  }
  char* recordPath = SubGetTmpFilePath("PVX");
  if (!recordPath) return nullptr;
  char* workPath = SubGetTmpFilePath("PVM");
  if (!workPath) {
    DeleteFileA(recordPath);
    Pvfrfree(recordPath);
    return nullptr;
  }
  ZunXmlParser* p = nullptr;
  auto failAt = [&](DWORD line) -> void* {
    // The error is fetched first because the clean-up calls below may overwrite it. No thread can
    // be running here, as a failed CreateThread is the last use.
    const DWORD error = GetLastError();
    SubZunerrFromGetLastError(error, "CreateZunXmlParser", __FILE__, line);
    if (p) {
      closeEverything(p);
      Pvfrfree(p);
    }
    DeleteFileA(recordPath);
    DeleteFileA(workPath);
    Pvfrfree(recordPath);
    Pvfrfree(workPath);
    return nullptr;
  };
  DWORD options = 0;
  if (!readOptions(&options)) {
    DeleteFileA(recordPath);
    DeleteFileA(workPath);
    Pvfrfree(recordPath);
    Pvfrfree(workPath);
    return nullptr;
  }
  // Must list the same strings as the copyText calls below, or they would run past the block.
  const size_t strings = textSize(resDir) + textSize(reportName) + textSize(xmlFile.c_str()) + textSize(xmlRoot) +
                         textSize(recordPath);
  p = static_cast<ZunXmlParser*>(Pvfralloc(sizeof(ZunXmlParser) + strings));
  if (!p) {
    zunerr(10, ZUN_MSG_ERROR);
    DeleteFileA(recordPath);
    DeleteFileA(workPath);
    Pvfrfree(recordPath);
    Pvfrfree(workPath);
    return nullptr;
  }
  // Clears all the handles, so that closeEverything works on a record that is only partly set up.
  new (p) ZunXmlParser{};
  std::memcpy(p->caMark, "PXML", 4);
  p->dwOptions = options;
  p->iInCode = inCode;
  char* cursor = reinterpret_cast<char*>(p + 1);
  p->pResDir = copyText(cursor, resDir);
  p->pReportName = copyText(cursor, reportName);
  p->pXmlFile = copyText(cursor, xmlFile.c_str());
  p->pXmlRoot = copyText(cursor, xmlRoot);
  p->pRecordFile = copyText(cursor, recordPath);
  // Read sharing lets the engine open the file while the thread still writes. TRUNCATE_EXISTING
  // needs the file to be there already.
  p->hRecordFile = CreateFileA(recordPath, GENERIC_WRITE, FILE_SHARE_READ, nullptr, TRUNCATE_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  if (p->hRecordFile == INVALID_HANDLE_VALUE) return failAt(__LINE__);
  // The system removes this file when its handle is closed, so no path is kept in the record.
  p->hWorkFile = CreateFileA(workPath, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                             FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (p->hWorkFile == INVALID_HANDLE_VALUE) return failAt(__LINE__);
  p->hDataEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  if (!p->hDataEvent) return failAt(__LINE__);
  p->hStopEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  if (!p->hStopEvent) return failAt(__LINE__);
  LPTHREAD_START_ROUTINE routine = ZunXmlParserRoutine();
  if (!routine) {
    // A missing routine may leave no error code; one is set so that the message has a cause to
    // report.
    if (GetLastError() == ERROR_SUCCESS) SetLastError(ERROR_MOD_NOT_FOUND);
    return failAt(__LINE__);
  }
  // The thread may read the record at once, so every field it needs is filled before this call.
  p->hThread = CreateThread(nullptr, 0, routine, p, 0, &p->dwThreadId);
  if (!p->hThread) return failAt(__LINE__);
  if (dataPath) std::snprintf(dataPath, kPathSize, "%s", recordPath);
  Pvfrfree(recordPath);
  Pvfrfree(workPath);
  return p;
}

// Returns 1 while the thread runs, 0 when it has ended normally or was already dealt with, and -1
// after an error message. The first call that sees the end closes all handles, so the status is
// reported once.
int SubCheckParserThread(ZunXmlParser* p) {
  if (!p->hThread) return 0;
  const DWORD wait = WaitForSingleObject(p->hThread, 0);
  if (wait == WAIT_TIMEOUT) return 1;
  if (wait == WAIT_FAILED) {
    SubZunerrFromGetLastError(GetLastError(), "SubCheckParserThread", __FILE__, __LINE__);
    return -1;
  }
  const int message = SubZunerrFromThreadStatus(p, p->lThreadStatus, "SubCheckParserThread");
  closeEverything(p);
  return message == 0 ? 0 : -1;
}

int SubReadZunXmlData(ZunXmlParser* p, char* destination, size_t count, Zun1Win32File* file) {
  size_t done = 0;
  for (int round = 0; round < kReadRounds; ++round) {
    // The thread is checked before the read on purpose. If it had already ended, everything it
    // wrote is in the file and an empty read is the true end; checked afterwards, data written
    // between the two steps could be missed.
    const int thread = SubCheckParserThread(p);
    if (thread < 0) return -1;
    const size_t got = Zun1Win32_freadEx(destination + done, 1, count - done, file);
    done += got;
    if (done == count) return 1;
    // Part of the data has come: with 5 of 8 bytes read, the next round asks for the other 3 after
    // a short pause.
    if (got > 0) {
      Sleep(kShortReadWaitMs);
      continue;
    }
    if (thread == 0) {
      if (done == 0) return 0;
      // The thread ended inside a record: the record is lost, not the end.
      zunerr(401, ZUN_MSG_ERROR);
      return -1;
    }
    // Waiting on the thread handle as well wakes the engine when the thread ends without
    // signalling new data. Both handles are open, as the thread was still running at the check.
    HANDLE both[2] = {p->hDataEvent, p->hThread};
    WaitForMultipleObjects(2, both, FALSE, INFINITE);
  }
  // Reached when the rounds are used up before the request is complete.
  const DWORD error = GetLastError();
  zunerr(401, ZUN_MSG_ERROR);
  trace(error, __LINE__);
  return -1;
}

int ReadZunXmlData(void* parser, char* buffer, size_t size, Zun1Win32File* file) {
  auto* p = static_cast<ZunXmlParser*>(parser);
  if (!p) {
    zunerr(175, ZUN_MSG_ERROR, "ReadZunXmlData");
    return -1;
  }
  char digits[8];
  int result = SubReadZunXmlData(p, digits, sizeof digits, file);
  if (result <= 0) return result;
  size_t length = 0;
  // An oversized record is refused before any of its bytes are read, so the buffer can't overflow.
  if (!isHexLength(digits, &length) || length > size) {
    zunerr(445, ZUN_MSG_ERROR);
    return -1;
  }
  result = length == 0 ? 1 : SubReadZunXmlData(p, buffer, length, file);
  // The count includes the length digits: a record of 26 bytes gives 34.
  file->lastConsumed = DWORD(length + sizeof digits);
  return result;
}

// Asks the thread to stop and waits without limit, because it still uses the record and its
// handles. The files are closed before the deletion, which the open write handle would otherwise
// block.
void CloseZunXmlParser(void* parser) {
  auto* p = static_cast<ZunXmlParser*>(parser);
  if (!p) return;
  if (p->hThread) {
    if (!SetEvent(p->hStopEvent)) trace(GetLastError(), __LINE__);
    if (WaitForSingleObject(p->hThread, INFINITE) == WAIT_FAILED) trace(GetLastError(), __LINE__);
  }
  closeEverything(p);
  if (p->pRecordFile && !p->cKeepRecordFile) DeleteFileA(p->pRecordFile);
  Pvfrfree(p);
}

// Has to be called before CloseZunXmlParser, which deletes the record file unless this mark is
// set.
void ZunXmlKeepRecordFile(void* parser) {
  if (parser) static_cast<ZunXmlParser*>(parser)->cKeepRecordFile = 1;
}
