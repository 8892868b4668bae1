// The statement side: executing SELECT statements, describing and defining
// their columns, fetching batches and turning rows into delimited lines.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "client_layer.h"

namespace zundb {
namespace {

// Runs SELECT statements through the client's function table and turns the fetched rows into
// delimited text lines owned by the session. A statement goes through executeOne, then
// describeAndDefine, which lays out the row buffers and binds them to the client; fetchBatch may
// follow only while that description is alive. The three query entries share one statement handle,
// one Description and one Lines array in the session. oracleSqlExecute leaves the detail rows
// pending for oracleSqlGetNextLine, which pulls them batch by batch, while oracleSqlGet collects
// them at once and oracleSqlCheck stops before fetching.
constexpr ub4 kPieceSize = 2048;
constexpr uint32_t kMaxRows = 1024;

// Allocations retry for a while before the step gives up with 0x80000002.
char* allocateZeroed(size_t size) {
  // A hundred tries with 50 ms after each hold the caller up for about five seconds before it gets
  // nullptr. The zeroed memory is what terminates the strings copied into it, and it is released
  // with std::free.
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (void* p = std::calloc(size, 1)) return static_cast<char*>(p);
    Sleep(50);
  }
  return nullptr;
}

// The result lies in 1 to 1024: 0 gives 16, 5 stays 5 and 5000 gives 1024. Since it is at least 1,
// a batch that succeeds without reaching the end brings at least one line.
uint32_t rowsFromBlock(DWORD rows) { return rows == 0 ? 16 : rows > kMaxRows ? kMaxRows : rows; }

bool emptyText(const char* text) { return !text || !*text; }

// Buffer width of a column by its client type; 0 for a refused type.
ub2 widthOf(ub2 type, ub2 described, bool utf8) {
  // Character columns grow threefold for a UTF-8 client, so a described width of 10 gives 30
  // bytes. Numbers, dates and row identifiers take fixed widths because they are fetched as text,
  // not in their binary form.
  switch (type) {
    case SQLT_NUM:
      return 50;
    case SQLT_DAT:
      return 128;
    case SQLT_CHR:
    case SQLT_AFC:
    case 105:
    case 106:
      return static_cast<ub2>(utf8 ? described * 3 : described);
    case SQLT_RID:
    case 104:
      return static_cast<ub2>(utf8 ? 60 : 20);
    default:
      return 0;
  }
}

Result describeColumn(ub4 p, Column* column, int* longCount) {
  Session& s = session();
  void* param = nullptr;
  Result r = checkClient(s.client.paramGet(s.statement, OCI_HTYPE_STMT, s.error, &param, p), 20101);
  if (!failed(r))
    r = checkClient(s.client.attrGet(param, OCI_DTYPE_PARAM, &column->type, nullptr, OCI_ATTR_DATA_TYPE, s.error),
                    20102);
  if (failed(r)) return r;
  if (functionLog()) traceLog(std::to_string(p) + " of data type is " + std::to_string(column->type) + "\n");
  // A LONG gets no width and no place in the row buffer, as its value arrives in pieces. A second
  // one is refused because Description has a single longValue.
  if (column->type == SQLT_LNG) {
    column->isLong = true;
    if (++*longCount > 1) return setLast(ZUNDB_BAD_DATA_TYPE, 20103);
    return kOk;
  }
  // The probe with a described width of 1 separates a refused type from an accepted character
  // column whose real width may be 0.
  const bool known = widthOf(column->type, 1, false) != 0;
  if (!known) return setLast(ZUNDB_BAD_DATA_TYPE, 20104);
  ub2 described = 0;
  r = checkClient(s.client.attrGet(param, OCI_DTYPE_PARAM, &described, nullptr, OCI_ATTR_DATA_SIZE, s.error), 20105);
  if (failed(r)) return r;
  if (functionLog()) traceLog(std::to_string(p) + " of field width is " + std::to_string(described) + "\n");
  column->width = widthOf(column->type, described, s.clientCode == 4);
  return kOk;
}

Result defineColumns() {
  Session& s = session();
  Description& d = s.description;
  // The cells lie row after row, so the same column of the next row is one full row of cells
  // further on. With three columns of 8-byte cells the step is 24 bytes.
  const ub4 cellSkip = static_cast<ub4>(sizeof(Cell) * d.columns.size());
  for (ub4 c = 0; c < d.columns.size(); ++c) {
    Column& column = d.columns[c];
    Cell& cell = d.cells[c];
    const bool label = column.type == 105 || column.type == 106;
    // A LONG is defined without a buffer; OCI_DYNAMIC_FETCH makes the fetch return OCI_NEED_DATA
    // so that fetchLongValue can supply one for each piece. The other columns point at their place
    // in row 0 and are converted to text by the client, except types 105 and 106, which keep their
    // own type.
    Result r = column.isLong ? checkClient(s.client.defineByPos(s.statement, &column.define, s.error, c + 1, nullptr,
                                                                ZUNDB_LINE_LIMIT, SQLT_LNG, &cell.indicator,
                                                                &cell.length, &cell.returnCode, OCI_DYNAMIC_FETCH),
                                           20110)
                             : checkClient(s.client.defineByPos(s.statement, &column.define, s.error, c + 1,
                                                                d.data.data() + column.offset, column.width,
                                                                label ? column.type : SQLT_CHR, &cell.indicator,
                                                                &cell.length, &cell.returnCode, OCI_DEFAULT),
                                           20111);
    // The define above covers row 0 only; the steps tell the client where the following rows go. A
    // single row needs none.
    if (!failed(r) && d.rows >= 2)
      r = checkClient(s.client.defineArrayOfStruct(column.define, s.error, d.rowSize, cellSkip, cellSkip, cellSkip),
                      20112);
    if (failed(r)) return r;
  }
  return kOk;
}

// Drains what the client still has pending of a LONG value nobody defined.
void drainPieces() {
  Session& s = session();
  char scratch[kPieceSize];
  sword rc = OCI_NEED_DATA;
  // The pieces go to a scratch buffer and are dropped. The client calls bypass checkClient, so the
  // session's last result stays as it was until the caller sets its own.
  while (rc == OCI_NEED_DATA) {
    void* handle = nullptr;
    ub4 type = 0, iteration = 0, index = 0;
    ub1 direction = 0, piece = 0;
    if (s.client.stmtGetPieceInfo(s.statement, s.error, &handle, &type, &direction, &iteration, &index, &piece) !=
        OCI_SUCCESS)
      return;
    ub4 length = sizeof scratch;
    s.client.stmtSetPieceInfo(handle, type, s.error, scratch, &length, piece, nullptr, nullptr);
    rc = s.client.stmtFetch(s.statement, s.error, 1, OCI_FETCH_NEXT, OCI_DEFAULT);
  }
}

// True when every client record tells of a NULL or cut value only.
bool onlyNullOrTruncation() {
  Session& s = session();
  bool any = false;
  // Client records are numbered from 1, and the first unsuccessful read ends the list. Without a
  // single record the answer is false, so an unexplained error remains an error.
  for (ub4 n = 1;; ++n) {
    sb4 code = 0;
    if (s.client.errorGet(s.error, n, nullptr, &code, nullptr, 0, OCI_HTYPE_ERROR) != OCI_SUCCESS) break;
    if (code != 1405 && code != 1406 && code != 24345) return false;
    any = true;
  }
  return any;
}

Result fetchLongValue() {
  Session& s = session();
  Description& d = s.description;
  logIn("SubZunDbGetDymanicData");
  size_t longColumn = d.columns.size();
  for (size_t c = 0; c < d.columns.size(); ++c)
    if (d.columns[c].isLong) longColumn = c;
  // The client asks for pieces although the description has no LONG: the pending data is drained
  // first, then the call fails as an internal error.
  if (longColumn == d.columns.size()) {
    drainPieces();
    Result r = setLast(ZUNDB_INTERNAL, 20120);
    logOut("SubZunDbGetDymanicData", r);
    return r;
  }
  // The column number alone is enough as index, since describeAndDefine cuts the batch to one row
  // when there is a LONG.
  Cell& cell = d.cells[longColumn];
  std::string& text = d.longValue;
  text.clear();
  Result r = kOk;
  // Each pass enlarges the text by 2048 bytes, registers that space with the client, fetches into
  // it and trims to the length reported. If the client fills its pieces, a value of 5000 bytes
  // grows to 2048, 4096 and then 5000. The text must not be resized between stmtSetPieceInfo and
  // stmtFetch, because the client holds a pointer into it.
  for (;;) {
    const size_t used = text.size();
    text.resize(used + kPieceSize, '\0');
    void* handle = nullptr;
    ub4 type = 0, iteration = 0, index = 0;
    ub1 direction = 0, piece = 0;
    r = checkClient(
        s.client.stmtGetPieceInfo(s.statement, s.error, &handle, &type, &direction, &iteration, &index, &piece), 20121);
    if (failed(r)) break;
    ub4 length = kPieceSize;
    r = checkClient(s.client.stmtSetPieceInfo(handle, type, s.error, text.data() + used, &length, piece,
                                              &cell.indicator, &cell.returnCode),
                    20122);
    if (failed(r)) break;
    const sword rc = s.client.stmtFetch(s.statement, s.error, 1, OCI_FETCH_NEXT, OCI_DEFAULT);
    text.resize(used + std::min(length, kPieceSize));
    if (rc == OCI_NEED_DATA) continue;
    // OCI_NO_DATA here finishes the value and not the query; the next fetchBatch finds out whether
    // more rows follow.
    if (rc == OCI_SUCCESS || rc == OCI_SUCCESS_WITH_INFO || rc == OCI_NO_DATA) {
      r = setLast(kOk, 0);
      break;
    }
    // A NULL or cut LONG comes back as an error, yet the row is still good, so the result is reset
    // to success.
    if (rc == OCI_ERROR && onlyNullOrTruncation()) {
      r = setLast(kOk, 0);
      break;
    }
    r = checkClient(rc, 20123);
    break;
  }
  // The value ends at its first zero byte. This also removes the unused zero tail left when a step
  // failed before the trimming.
  if (const size_t nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
  logOut("SubZunDbGetDymanicData", r);
  return r;
}

// A NUMBER as the client gives it, with the digit 0 before a leading point.
void appendNumber(std::string* line, const char* value) {
  // ".5" becomes "0.5" and "-.5" becomes "-0.5"; in the second case the pointer moves past the
  // sign, which is already written.
  if (value[0] == '.')
    *line += '0';
  else if (value[0] == '-' && value[1] == '.') {
    *line += "-0";
    ++value;
  }
  *line += value;
}

Result makeLine(uint32_t row, char** out) {
  Session& s = session();
  Description& d = s.description;
  std::string line;
  line.reserve(d.longValue.size() + 1 + d.rowSize + d.columns.size() + 1);
  for (size_t c = 0; c < d.columns.size(); ++c) {
    const Column& column = d.columns[c];
    const Cell& cell = d.cells[row * d.columns.size() + c];
    // A NULL adds no text but keeps its delimiter, so the following cells stay in their columns.
    if (cell.indicator != -1) {
      if (column.isLong)
        line += d.longValue;
      else {
        const char* value = d.data.data() + static_cast<size_t>(row) * d.rowSize + column.offset;
        // The search for the end is limited to the column width, so a value that fills its width
        // completely does not run on into the next column.
        const std::string text(value, strnlen(value, column.width));
        if (column.type == SQLT_NUM)
          appendNumber(&line, text.c_str());
        else
          line += text;
      }
      // Once over the limit the line is refused below anyway, so the remaining columns are not
      // appended.
      if (line.size() > static_cast<size_t>(ZUNDB_LINE_LIMIT)) break;
    }
    line += s.delimiter;
  }
  // n columns give n - 1 delimiters: the last one comes off again.
  if (!line.empty() && line.back() == s.delimiter && line.size() <= static_cast<size_t>(ZUNDB_LINE_LIMIT) + 1)
    line.pop_back();
  // The closing delimiter is already off, so a line of exactly 32768 bytes passes and one of 32769
  // is refused.
  if (line.size() > static_cast<size_t>(ZUNDB_LINE_LIMIT)) {
    traceLog("SubZunDbMakeOneLine:OUT(ERROR)(RC:-1)(20130:80000013)");
    return setLast(ZUNDB_LINE_TOO_LONG, 20130);
  }
  // The extra byte stays zero and ends the string. The copy passes to the caller, and *out is set
  // on success only.
  char* copy = allocateZeroed(line.size() + 1);
  if (!copy) return setLast(ZUNDB_NO_MEMORY, 20131);
  std::memcpy(copy, line.data(), line.size());
  *out = copy;
  return kOk;
}

}  // namespace

// Recognised by its address and not by its content: it must never be passed to std::free, while an
// empty line built by makeLine is an ordinary allocation that must be.
char* sharedEmptyLine() {
  static char empty[1] = {0};
  return empty;
}

// Walks the whole array and not just the first count entries, so lines beyond count are released
// too. Line pointers and the array handed to the caller earlier are invalid afterwards.
void freeLines() {
  Lines& lines = session().lines;
  for (char* line : lines.entries)
    if (line && line != sharedEmptyLine()) std::free(line);
  lines.entries.clear();
  lines.count = lines.position = lines.handedOut = 0;
}

void freeDescription() { session().description.clear(); }

// Every step runs only if the ones before it succeeded, so the first failure is what the caller
// sees. The step is added to the position: with 20180 as the start, a statement that is no SELECT
// is reported at 20184. The statement handle is allocated once and then used again.
Result executeOne(const char* text, int position) {
  Session& s = session();
  logIn("SubZunDbSqlExec");
  Result r = kOk;
  if (!s.statement)
    r = checkClient(s.client.handleAlloc(s.env, reinterpret_cast<void**>(&s.statement), OCI_HTYPE_STMT, 0, nullptr),
                    position);
  std::string converted;
  if (!failed(r)) {
    r = convertText(s.engineCode, s.clientCode, text, &converted);
    if (failed(r)) setLast(r, position + 1);
  }
  if (!failed(r))
    r = checkClient(s.client.stmtPrepare(s.statement, s.error, reinterpret_cast<const OraText*>(converted.data()),
                                         static_cast<ub4>(converted.size()), OCI_NTV_SYNTAX, OCI_DEFAULT),
                    position + 2);
  ub2 kind = 0;
  if (!failed(r))
    r = checkClient(s.client.attrGet(s.statement, OCI_HTYPE_STMT, &kind, nullptr, OCI_ATTR_STMT_TYPE, s.error),
                    position + 3);
  // The kind is known after the prepare, so an UPDATE or DELETE is turned away before it can run.
  if (!failed(r) && kind != OCI_STMT_SELECT) r = setLast(ZUNDB_BAD_SQL, position + 4);
  if (!failed(r) && has(kBreakRequested)) r = setLast(ZUNDB_INTERRUPTED, position + 5);
  if (!failed(r)) {
    // With an iteration count of 0 a SELECT is executed without fetching, as no columns are
    // defined yet.
    r = checkClient(s.client.stmtExecute(s.service, s.statement, s.error, 0, 0, nullptr, nullptr, OCI_DEFAULT),
                    position + 6);
    if (r == kNoMoreRows) r = setLast(kOk, 0);
  }
  logOut("SubZunDbSqlExec", r);
  return r;
}

// Takes the batch size from rowsPerFetch, which the caller must set first. All columns are
// described before the buffers are allocated, because the row size and a possible LONG decide how
// large they are. On failure no half-built description remains.
Result describeAndDefine() {
  Session& s = session();
  logIn("SubZunDbSetColumnInfo");
  freeDescription();
  Description& d = s.description;
  d.rows = s.rowsPerFetch;
  ub4 count = 0;
  Result r =
      checkClient(s.client.attrGet(s.statement, OCI_HTYPE_STMT, &count, nullptr, OCI_ATTR_PARAM_COUNT, s.error), 20100);
  if (functionLog()) traceLog("number of column is " + std::to_string(count) + "\n");
  int longCount = 0;
  logIn("SubZunDbSetColumnInfoDetail");
  for (ub4 p = 1; !failed(r) && p <= count; ++p) {
    Column column;
    r = describeColumn(p, &column, &longCount);
    if (failed(r)) break;
    column.offset = d.rowSize;
    // Each column gets its width plus a byte for the terminating zero, rounded up to a multiple of
    // 4. A number of width 50 takes 52 bytes and a row identifier of width 20 takes 24, which
    // gives offsets 0 and 52 and a row size of 76.
    if (!column.isLong) d.rowSize += (column.width + 1u + 3u) / 4u * 4u;
    d.hasLong |= column.isLong;
    d.columns.push_back(column);
  }
  logOut("SubZunDbSetColumnInfoDetail", r);
  // longValue holds the LONG of one row, so several rows in a batch would have no place for
  // theirs.
  if (!failed(r) && d.hasLong && d.rows != 1) {
    traceLog("LinePerOnce:" + std::to_string(d.rows) + "->1\n");
    d.rows = 1;
  }
  if (!failed(r)) {
    // The defines give the client addresses inside both vectors, so neither may be resized while
    // the statement is still fetched. The extra byte keeps data from being empty when the only
    // column is a LONG.
    d.cells.assign(static_cast<size_t>(d.rows) * d.columns.size(), Cell{});
    d.data.assign(static_cast<size_t>(d.rows) * d.rowSize + 1, 0);
    logIn("SubZunDbSetDefine");
    r = defineColumns();
    logOut("SubZunDbSetDefine", r);
  }
  if (failed(r)) freeDescription();
  logOut("SubZunDbSetColumnInfo", r);
  return r;
}

// Lines finished before a failure are still in *lines and counted in *made; they belong to the
// caller even when the result is an error. kNoMoreRows can come together with lines, namely those
// of the last, partly filled batch.
Result fetchBatch(std::vector<char*>* lines, size_t* made) {
  Session& s = session();
  Description& d = s.description;
  logIn("SubZunDbGetLineData");
  *made = 0;
  Result r = kOk;
  uint32_t rows = 0;
  if (has(kBreakRequested)) r = setLast(ZUNDB_INTERRUPTED, 20140);
  if (!failed(r)) {
    const sword rc = s.client.stmtFetch(s.statement, s.error, d.rows, OCI_FETCH_NEXT, OCI_DEFAULT);
    r = checkClient(rc, 20141);
    if (r == kOk || r == kInfo)
      rows = d.rows;
    else if (rc == OCI_NEED_DATA && d.hasLong) {
      r = fetchLongValue();
      rows = d.rows;
    } else if (r == kNoMoreRows) {
      // At the end of the rows the client may have filled part of the batch. Cells are zeroed
      // before each fetch, so the first row whose leading cell is still all zero was not written.
      // With a batch of 16 and three rows left, row 3 stops the count at 3; a NULL in the first
      // column has indicator -1 and counts as a row.
      while (rows < d.rows) {
        const Cell& first = d.cells[static_cast<size_t>(rows) * d.columns.size()];
        if (first.indicator == 0 && first.length == 0 && first.returnCode == 0) break;
        ++rows;
      }
    }
  }
  // Noted before the lines are made, since a failing makeLine replaces r and then takes precedence
  // over the end of the rows.
  const bool end = r == kNoMoreRows;
  for (uint32_t row = 0; !failed(r) && row < rows; ++row) {
    char* line = nullptr;
    const Result made1 = makeLine(row, &line);
    if (failed(made1)) {
      r = made1;
      break;
    }
    lines->push_back(line);
    ++*made;
  }
  d.longValue.clear();
  // The row count at the end depends on zeroed cells. They are filled in place because the client
  // keeps the addresses from the define.
  std::fill(d.cells.begin(), d.cells.end(), Cell{});
  std::fill(d.data.begin(), d.data.end(), 0);
  if (!failed(r) && end) r = setLast(kNoMoreRows, 0);
  if (failed(r))
    traceLog("SubZunDbGetLineData:OUT(ERROR)(RC:0)(" + std::to_string(s.last.position) + ")");
  else
    logOut("SubZunDbGetLineData", kOk);
  return r;
}

namespace {

Result checkSqlBlock(const ZunDbSqlFields& f) {
  if (emptyText(f.heading) && emptyText(f.detail)) return setLast(ZUNDB_BAD_SQL, 20150);
  // Only the lowest byte counts: 0x11f gives 0x1f, while 0x100 is refused like 0.
  if ((f.delimiter & 0xff) == 0) return setLast(ZUNDB_BAD_DELIMITER, 20151);
  return kOk;
}

// The heading statement's first row as the first line (the shared empty
// line without a row).
Result runHeading(const char* heading, bool trace) {
  Session& s = session();
  // Callers must set rowsPerFetch again before the detail statement, and must have given the lines
  // array at least one entry.
  s.rowsPerFetch = 1;
  Result r = executeOne(heading, 20160);
  if (!failed(r)) r = describeAndDefine();
  std::vector<char*> made;
  size_t count = 0;
  if (!failed(r)) r = fetchBatch(&made, &count);
  // The line is a copy of its own, so the buffers can go before the detail statement is described.
  freeDescription();
  if (failed(r)) return r;
  char* line = count > 0 ? made[0] : sharedEmptyLine();
  for (size_t i = 1; i < made.size(); ++i) std::free(made[i]);
  s.lines.entries[0] = line;
  s.lines.count = 1;
  if (trace) traceData(line);
  // A heading with one row or none may end in kNoMoreRows, which must not look like the end of the
  // detail lines.
  return setLast(kOk, 0);
}

void logSqlBlock(const char* name, ZunDbParam* block) {
  logIn(name);
  traceBlock(block, offsetof(ZunDbParam, sql) + sizeof(ZunDbSqlFields));
  // traceLog takes a std::string, which must not be built from a null pointer.
  traceLog(block->sql.heading ? block->sql.heading : "");
  traceLog(block->sql.detail ? block->sql.detail : "");
}

}  // namespace

Result oracleSqlExecute(ZunDbParam* block) {
  Session& s = session();
  logSqlBlock("Oracle_ZunDbSqlExecute", block);
  Result r;
  if (has(kBreakRequested))
    r = setLast(ZUNDB_INTERRUPTED, 20170);
  else if (enterCall(Entry::Other, &r)) {
    // leaveCall below pairs with every accepted enterCall, including when the client library turns
    // out not to be loaded.
    if (clientLoaded(&r)) {
      logIn("SubZunDbSqlExecute");
      const ZunDbSqlFields& f = block->sql;
      r = checkSqlBlock(f);
      if (!failed(r)) {
        freeLines();
        const uint32_t rows = rowsFromBlock(f.rowsPerFetch);
        // Room for one full batch and the NULL behind it; at least two entries, so a heading alone
        // also fits with its NULL.
        s.lines.entries.assign(rows + 1, nullptr);
        s.delimiter = static_cast<char>(f.delimiter & 0xff);
        if (!emptyText(f.heading)) r = runHeading(f.heading, false);
      }
      if (!failed(r) && !emptyText(f.detail)) {
        s.rowsPerFetch = rowsFromBlock(f.rowsPerFetch);
        r = executeOne(f.detail, 20180);
        if (!failed(r)) r = describeAndDefine();
        // No detail row is fetched here. After the heading is handed out, position equals count
        // and this flag makes oracleSqlGetNextLine fetch the first batch.
        if (!failed(r)) setFlag(kRowsPending);
      } else if (!failed(r)) {
        ++s.lines.count;  // the NULL behind the heading line ends the lines
      }
      if (!failed(r)) setFlag(kExecuted);
      logOut("SubZunDbSqlExecute", r);
    }
    leaveCall(&r);
  }
  block->result = r;
  logOut("Oracle_ZunDbSqlExecute", r);
  return r;
}

char* oracleSqlGetNextLine(ZunDbParam* block) {
  Session& s = session();
  logIn("Oracle_ZunDbSqlGetNextLine");
  traceBlock(block, offsetof(ZunDbParam, startup));
  Result r;
  char* line = ZUNDB_LINE_FAILED;
  if (has(kBreakRequested))
    r = setLast(ZUNDB_INTERRUPTED, 20190);
  else if (enterCall(Entry::GetNextLine, &r)) {
    logIn("SubZunDbSqlGetNextLine");
    Lines& lines = s.lines;
    if (lines.position >= lines.count) {
      // With nothing pending there is nothing left to read: a further call after the NULL at the
      // end fails with 0x80000006 instead of returning NULL again.
      if (!has(kRowsPending))
        r = setLast(ZUNDB_BAD_ORDER, 20191);
      else {
        // The previous batch is released here, so a line handed out stays valid only until the
        // next batch is fetched. With batches of 16 and no heading, the first 16 lines last until
        // the 17th call.
        for (char*& entry : lines.entries) {
          if (entry && entry != sharedEmptyLine()) std::free(entry);
          entry = nullptr;
        }
        std::vector<char*> made;
        size_t n = 0;
        r = fetchBatch(&made, &n);
        if (lines.entries.size() < n + 1) lines.entries.resize(n + 1, nullptr);
        for (size_t i = 0; i < made.size(); ++i) lines.entries[i] = made[i];
        if (r == kNoMoreRows) {
          lines.entries[n] = nullptr;
          // The closing NULL counts as an entry: a last batch of three lines gives count 4, and
          // the fourth call returns NULL. If the rows end exactly at a batch boundary, the next
          // fetch brings no lines and count becomes 1.
          lines.count = n + 1;
          clearFlag(kRowsPending);
          r = setLast(kOk, 0);
        } else {
          lines.count = n;
        }
        lines.position = 0;
      }
    }
    if (!failed(r)) {
      line = lines.entries[lines.position++];
      if (line) {
        ++lines.handedOut;
        traceData(line);
      }
    }
    if (functionLog()) {
      char text[64];
      if (failed(r))
        std::snprintf(text, sizeof text, "SubZunDbSqlGetNextLine:OUT(ERROR)(RC:-1)(%d:%08x)", s.last.position, r);
      else
        std::snprintf(text, sizeof text, "SubZunDbSqlGetNextLine:OUT(RC:%p)", static_cast<void*>(line));
      traceLog(text);
    }
    leaveCall(&r);
  }
  block->result = r;
  // leaveCall receives r by pointer, so the result is looked at again before the line goes out.
  if (failed(r)) line = ZUNDB_LINE_FAILED;
  if (functionLog()) {
    char text[64];
    std::snprintf(text, sizeof text, "Oracle_ZunDbSqlGetNextLine:OUT(%p)", static_cast<void*>(line));
    traceLog(text);
  }
  return line;
}

char** oracleSqlGet(ZunDbParam* block) {
  Session& s = session();
  logSqlBlock("Oracle_ZunDbSqlGet", block);
  Result r;
  char** result = nullptr;
  if (has(kBreakRequested))
    r = setLast(ZUNDB_INTERRUPTED, 20200);
  else if (enterCall(Entry::Other, &r)) {
    if (clientLoaded(&r)) {
      logIn("SubZunDbSqlGet");
      const ZunDbSqlFields& f = block->sql;
      r = checkSqlBlock(f);
      if (!failed(r)) {
        freeLines();
        // Enough for a heading, one batch of 1024 lines and the closing NULL.
        s.lines.entries.assign(1026, nullptr);
        s.delimiter = static_cast<char>(f.delimiter & 0xff);
        if (!emptyText(f.heading)) r = runHeading(f.heading, true);
      }
      if (!failed(r) && !emptyText(f.detail)) {
        s.rowsPerFetch = rowsFromBlock(f.rowsPerFetch);
        r = executeOne(f.detail, 20210);
        if (!failed(r)) r = describeAndDefine();
        while (!failed(r)) {
          std::vector<char*> made;
          size_t n = 0;
          r = fetchBatch(&made, &n);
          // Lines are taken over even when the fetch failed after making them, so that the next
          // freeLines releases them.
          for (char* line : made) {
            // Keeps at least one entry free behind the new line; resize fills with NULL, which
            // ends the array for the caller.
            if (s.lines.count + 1 >= s.lines.entries.size()) s.lines.entries.resize(s.lines.entries.size() + 1024);
            s.lines.entries[s.lines.count++] = line;
            traceData(line);
          }
          if (s.lines.count + s.description.rows >= s.lines.entries.size())
            s.lines.entries.resize(s.lines.entries.size() + 1024, nullptr);
          // kNoMoreRows does not count as failed, so the loop condition alone would go on
          // fetching.
          if (r == kNoMoreRows) break;
        }
        if (r == kNoMoreRows) r = setLast(kOk, 0);
        freeDescription();
      }
      if (!failed(r)) {
        s.lines.handedOut = s.lines.count;
        // Taken after the last resize, which may move the array. The array and its lines remain
        // the session's; the caller must not free them, and the next freeLines ends their
        // validity.
        result = s.lines.entries.data();
      }
      if (functionLog()) {
        char text[80];
        if (failed(r))
          std::snprintf(text, sizeof text, "SubZunDbSqlGet:OUT(ERROR)(RC:0)(%d:%08x)", s.last.position, r);
        else
          std::snprintf(text, sizeof text, "SubZunDbSqlGet:OUT(RC:%p)", static_cast<void*>(result));
        traceLog(text);
      }
    }
    leaveCall(&r);
  }
  block->result = r;
  if (failed(r)) result = nullptr;
  if (functionLog()) {
    char text[80];
    if (failed(r))
      std::snprintf(text, sizeof text, "Oracle_ZunDbSqlGet:OUT(ERROR)(RC:0)(%d:%08x)", s.last.position, r);
    else
      std::snprintf(text, sizeof text, "Oracle_ZunDbSqlGet:OUT(%p)", static_cast<void*>(result));
    traceLog(text);
  }
  return result;
}

Result oracleSqlCheck(ZunDbParam* block) {
  Session& s = session();
  logSqlBlock("Oracle_ZunDbSqlCheck", block);
  Result r;
  if (has(kBreakRequested))
    r = setLast(ZUNDB_INTERRUPTED, 20220);
  else if (enterCall(Entry::Other, &r)) {
    if (clientLoaded(&r)) {
      logIn("SubZunDbSqlCheck");
      // The statement to check is expected in heading; a text in detail alone is refused.
      if (emptyText(block->sql.heading)) r = setLast(ZUNDB_BAD_SQL, 20221);
      if (!failed(r)) {
        s.rowsPerFetch = 1;
        r = executeOne(block->sql.heading, 20230);
      }
      if (!failed(r)) r = describeAndDefine();
      // Runs after success and failure alike, as the check needs no buffers once the columns have
      // been defined.
      freeDescription();
      logOut("SubZunDbSqlCheck", r);
    }
    leaveCall(&r);
  }
  block->result = r;
  logOut("Oracle_ZunDbSqlCheck", r);
  return r;
}

}  // namespace zundb
