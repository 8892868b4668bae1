// Result codes and their texts, the last result, and the error list that
// ZunDbGetLastError hands out.
#include <cstdio>
#include <cstring>

#include "result_texts_ja.h"
#include "session.h"

namespace zundb {
namespace {

// Turns client return codes into the library's results, remembers the last one, and builds the
// error list from it. checkClient maps a code and stores it through setLast; buildClientList later
// reads that stored result and either collects the client's own records or makes one entry from
// the text tables. The lists handed out are memory of the session, so callers do not free them and
// the next request overwrites them. The order of this table is fixed, since the low part of a
// result code is its index.
const char* const kEnglish[] = {
    "an error occurred ",
    "the module is not found or the module is incorrect ",
    "memory resource shortage occurred ",
    "system resource shortage occurred ",
    "internal error occurred ",
    "internal error occurred (parameter) ",
    "internal error occurred (the order of function call) ",
    "invalid database type ",
    "invalid database name ",
    "invalid user name ",
    "invalid password ",
    "invalid SQL ",
    "invalid delimiter ",
    "an error occurred while accessing database (ERROR)",
    "an error occurred while accessing database ",
    "an error occurred while accessing database (NEED DATA)",
    "an error occurred while accessing database (INVALID HANDLE)",
    "the data type which cannot be treated is included in SQL ",
    "interrupted",
    "data of one record is too long ",
    "character code conversion failed ",
};

// Removes the base bit: 0x80000006 gives 6, the text about the order of calls. A number past the
// table gives 0, the general text.
unsigned indexOf(Result code) {
  const unsigned n = code & ~ZUNDB_RESULT_BASE;
  return n < std::size(kEnglish) ? n : 0;
}

}  // namespace

// Searches by id, so this table may be in any order, but its first entry has to be the general
// text because it serves as the fallback.
const char* japaneseText(Result code) {
  const unsigned n = indexOf(code);
  for (size_t i = 0; i < kResultTexts_count; ++i)
    if (kResultTexts[i].id == n) return kResultTexts[i].text;
  return kResultTexts[0].text;
}

const char* englishText(Result code) { return kEnglish[indexOf(code)]; }

Result setLast(Result code, int position) {
  session().last = {code, position};
  return code;
}

// Return codes without a case of their own become ZUNDB_CLIENT_OTHER. OCI_NO_DATA becomes
// kNoMoreRows, which failed() does not count as a failure.
Result checkClient(sword rc, int position) {
  Result code;
  switch (rc) {
    case OCI_SUCCESS:
      code = kOk;
      break;
    case OCI_SUCCESS_WITH_INFO:
      code = kInfo;
      break;
    case OCI_NEED_DATA:
      code = ZUNDB_CLIENT_NEED_DATA;
      break;
    case OCI_NO_DATA:
      code = kNoMoreRows;
      break;
    case OCI_ERROR:
      code = ZUNDB_CLIENT_ERROR;
      break;
    case OCI_INVALID_HANDLE:
      code = ZUNDB_CLIENT_INVALID_HANDLE;
      break;
    default:
      code = ZUNDB_CLIENT_OTHER;
      break;
  }
  setLast(code, code == kOk ? 0 : position);
  // These are the two codes for which buildClientList also reads the client's records.
  if (rc == OCI_SUCCESS_WITH_INFO || rc == OCI_ERROR) traceClientRecords();
  return code;
}

namespace {

// "ORA-00942: ..." kept (converted to Shift-JIS); any other form, or a
// failed conversion, becomes "Oracle-nnnnn".
std::string clientText(const char* raw, sb4 clientCode) {
  Session& s = session();
  const size_t length = std::strlen(raw);
  bool usual = length > 7;
  // Checks the five digits after the four-character prefix, at 4 to 8. "ORA-00942: x" passes;
  // "ORA-942: x" fails at the colon and with code 942 becomes "Oracle-00942".
  for (size_t i = 4; usual && i < 9; ++i) usual = i < length && raw[i] >= '0' && raw[i] <= '9';
  std::string converted;
  if (usual && !failed(convertText(s.clientCode, s.engineCode, raw, &converted))) return converted;
  char text[32];
  std::snprintf(text, sizeof text, "Oracle-%05d", static_cast<int>(clientCode));
  return text;
}

// Reads the client's record n into entry; false when there is none.
bool readRecord(ub4 n, ZunDbErrorEntry* entry) {
  Session& s = session();
  char raw[512] = {};
  sb4 code = 0;
  if (s.client.errorGet(s.error, n, nullptr, &code, reinterpret_cast<OraText*>(raw), sizeof raw, OCI_HTYPE_ERROR) !=
      OCI_SUCCESS)
    return false;
  if (functionLog()) {
    char line[48];
    std::snprintf(line, sizeof line, "OCI error code:%d\n", static_cast<int>(code));
    traceLog(line);
  }
  std::string text = clientText(raw, code);
  // The line feed goes first, since in a CR LF ending the carriage return is last only after that.
  if (!text.empty() && text.back() == '\n') text.pop_back();
  if (!text.empty() && text.back() == '\r') text.pop_back();
  char suffix[24];
  std::snprintf(suffix, sizeof suffix, "(%d)", s.last.position);
  // Keeps space for the position and the terminating zero, so a long message loses its own end and
  // not the position. For "(20013)" that is 512 - 1 - 7 = 504 bytes.
  const size_t room = sizeof entry->text - 1 - std::strlen(suffix);
  if (text.size() > room) text.resize(room);
  text += suffix;
  *entry = {};
  entry->clientCode = code;
  entry->position = s.last.position;
  entry->result = s.last.code;
  std::memcpy(entry->text, text.c_str(), text.size() + 1);
  return true;
}

// Without both a code and a position the general text is used and the raw values are shown: code
// 0x80000005 at position 0 ends in "(80000005-0)".
void fillOwnEntry(ZunDbErrorEntry* entry, Result code, int position) {
  *entry = {};
  entry->position = position;
  entry->result = code;
  if (position != 0 && code != 0)
    std::snprintf(entry->text, sizeof entry->text, "%s(%d)", japaneseText(code), position);
  else
    std::snprintf(entry->text, sizeof entry->text, "%s(%08x-%d)", japaneseText(0), code, position);
}

}  // namespace

void traceClientRecords() {
  Session& s = session();
  // A failure can occur before the error handle exists, for instance in envInit, and then there
  // are no records to read.
  if (!functionLog() || !s.client.errorGet || !s.error) return;
  // Records count from 1, and the first return other than OCI_SUCCESS ends the loop.
  for (ub4 n = 1;; ++n) {
    char raw[512] = {};
    sb4 code = 0;
    if (s.client.errorGet(s.error, n, nullptr, &code, reinterpret_cast<OraText*>(raw), sizeof raw, OCI_HTYPE_ERROR) !=
        OCI_SUCCESS)
      break;
    char line[600];
    std::snprintf(line, sizeof line, "%08x:%s\n", static_cast<unsigned>(code), raw);
    traceLog(line);
  }
}

// The client layer's list: the client's records for 1 and ERROR, else one
// entry of the library's own.
int buildClientList(ZunDbErrorEntry** list) {
  Session& s = session();
  traceLog("SubZunDbGetLastError:IN");
  // Ends the life of the array handed out by the previous request.
  s.errorList.clear();
  *list = nullptr;
  if (s.last.code == kOk) {
    traceLog("SubZunDbGetLastError:OUT(RC:0)");
    return 0;
  }
  if ((s.last.code == kInfo || s.last.code == ZUNDB_CLIENT_ERROR) && s.client.module && s.error) {
    ZunDbErrorEntry entry;
    // The list is complete before its address is taken, because push_back may move the elements.
    for (ub4 n = 1; readRecord(n, &entry); ++n) s.errorList.push_back(entry);
    if (!s.errorList.empty()) {
      *list = s.errorList.data();
      traceLog("SubZunDbGetLastError:OUT(RC:" + std::to_string(s.errorList.size()) + ")");
      return static_cast<int>(s.errorList.size());
    }
  }
  // Reached for the library's own codes, and also when the client had no record to give.
  fillOwnEntry(&s.singleEntry, s.last.code, s.last.position);
  char line[600];
  std::snprintf(line, sizeof line, "%08x:%s\n", 0u, s.singleEntry.text);
  traceLog(line);
  traceLog("SubZunDbGetLastError:OUT(ERROR)(RC:1)");
  *list = &s.singleEntry;
  return 1;
}

// Shares singleEntry with buildClientList, so an entry handed out earlier by either one is
// overwritten.
int dispatchEntry(ZunDbErrorEntry** list) {
  Session& s = session();
  fillOwnEntry(&s.singleEntry, s.dispatchLast.code, s.dispatchLast.position);
  *list = &s.singleEntry;
  return 1;
}

}  // namespace zundb
