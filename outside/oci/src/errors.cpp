// Error records: "ORA-nnnnn: text" with the numbers this client raises.
#include <cstdio>
#include <cstring>

#include "client.h"

namespace {

// Builds the error records that the client's calls leave on an OCIError. A call clears the old
// records, then reports a failure with fail, whose result it can return directly, or adds a note
// with addInfo. SQLite failures get their number from errorFromSqlite. Texts come from one table,
// and OCIErrorGet later reads the records by position.
struct Message {
  sb4 code;
  const char* text;
};

const Message kMessages[] = {
    {900, "invalid SQL statement"},
    {904, "invalid identifier"},
    {942, "table or view does not exist"},
    {1013, "user requested cancel of current operation"},
    {1017, "invalid username/password; logon denied"},
    {1036, "illegal variable name/number"},
    {1405, "fetched column value is NULL"},
    {1406, "fetched column value was truncated"},
    {1008, "not all variables bound"},
    {1012, "not logged on"},
    {1031, "insufficient privileges"},
    {1722, "invalid number"},
    {1861, "literal does not match format string"},
    {3114, "not connected to ORACLE"},
    {12154, "TNS:could not resolve the connect identifier specified"},
    {24337, "statement handle not prepared"},
    {24338, "statement handle not executed"},
    {24345, "A Truncation or null fetch error occurred"},
    {24374, "define not done before fetch or execute and fetch"},
    {24307, "invalid length for piece"},
    {932, "inconsistent datatypes"},
    {24334, "no descriptor for this position"},
    {1007, "variable not in select list"},
    {24315, "illegal attribute type"},
    {24309, "already connected to a server"},
    {24324, "service handle not initialized"},
    {24333, "zero iteration count"},
    {1000, "maximum open cursors exceeded"},
    {1089, "immediate shutdown in progress - no operations are permitted"},
    {1, "unique constraint violated"},
    {1400, "cannot insert NULL"},
    {600, "internal error code"},
};

// A code missing from the table keeps its own number in the record but gets the text of 600.
const char* messageOf(sb4 code) {
  for (const Message& m : kMessages)
    if (m.code == code) return m.text;
  return "internal error code";
}

std::string recordText(sb4 code, const std::string& detail) {
  // "ORA-", five digits, colon and space take 11 characters, so 16 bytes leave room for the
  // terminator; 942 becomes "ORA-00942: ".
  char head[16];
  std::snprintf(head, sizeof head, "ORA-%05d: ", static_cast<int>(code));
  std::string text = head;
  text += messageOf(code);
  if (!detail.empty()) text += " (" + detail + ")";
  return text + "\n";
}

}  // namespace

namespace oci {

void clearErrors(OCIError* error) {
  if (error) error->records.clear();
}

// Appends without clearing, so several records can stand for one call. A null error handle loses
// the detail but still yields OCI_ERROR.
sword fail(OCIError* error, sb4 code, const std::string& detail) {
  if (error) {
    bool ok = true;
    std::string text = recordText(code, detail);
    std::string converted =
        fromUtf8(error->environment ? error->environment->charset : ClientCharset::Cp932, text, &ok);
    // If the text cannot be converted to the client character set, the unconverted text is kept so
    // that the record is not lost.
    error->records.push_back({code, ok ? converted : text});
  }
  return OCI_ERROR;
}

// Adds each code once, however many columns or rows raise it. The table's texts are plain ASCII,
// so no conversion is needed.
void addInfo(OCIError* error, sb4 code) {
  if (!error) return;
  for (const ErrorRecord& r : error->records)
    if (r.code == code) return;
  error->records.push_back({code, recordText(code, {})});
}

// The message is examined before the constraint and access codes because SQLite reports a missing
// table, a missing column and bad syntax all under its general error code.
sb4 errorFromSqlite(int sqliteCode, const char* message) {
  const std::string m = message ? message : "";
  if (sqliteCode == SQLITE_INTERRUPT) return 1013;
  if (m.rfind("no such table", 0) == 0) return 942;
  if (m.rfind("no such column", 0) == 0) return 904;
  if (m.find("syntax error") != std::string::npos || m.rfind("incomplete input", 0) == 0) return 900;
  // Extended codes keep the primary code in the low byte: 2067 (unique) and 1299 (not null) both
  // mask to 19, SQLITE_CONSTRAINT. The message then separates 1400 from 1.
  if ((sqliteCode & 0xff) == SQLITE_CONSTRAINT) return m.find("NOT NULL") != std::string::npos ? 1400 : 1;
  if ((sqliteCode & 0xff) == SQLITE_READONLY || (sqliteCode & 0xff) == SQLITE_PERM ||
      (sqliteCode & 0xff) == SQLITE_AUTH)
    return 1031;
  if ((sqliteCode & 0xff) == SQLITE_RANGE) return 1036;
  return 600;
}

}  // namespace oci
