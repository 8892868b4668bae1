// Test helpers of the client: a session through the calls, a long value
// in pieces, a break from another thread, and batch buffers laid out as the
// database access library lays them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "oci/oci.h"

namespace ocitest {

struct Session {
  OCIEnv* env = nullptr;
  OCIError* err = nullptr;
  OCIServer* server = nullptr;
  OCISvcCtx* svc = nullptr;
  OCISession* user = nullptr;
  OCIStmt* stmt = nullptr;

  Session() {
    OCIInitialize(OCI_DEFAULT, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(OCIEnvInit(&env, OCI_DEFAULT, 0, nullptr), OCI_SUCCESS);
    OCIHandleAlloc(env, reinterpret_cast<void**>(&err), OCI_HTYPE_ERROR, 0, nullptr);
    OCIHandleAlloc(env, reinterpret_cast<void**>(&server), OCI_HTYPE_SERVER, 0, nullptr);
    OCIHandleAlloc(env, reinterpret_cast<void**>(&svc), OCI_HTYPE_SVCCTX, 0, nullptr);
    OCIHandleAlloc(env, reinterpret_cast<void**>(&user), OCI_HTYPE_SESSION, 0, nullptr);
    OCIHandleAlloc(env, reinterpret_cast<void**>(&stmt), OCI_HTYPE_STMT, 0, nullptr);
  }
  ~Session() {
    if (user) OCISessionEnd(svc, err, user, OCI_DEFAULT);
    OCIServerDetach(server, err, OCI_DEFAULT);
    OCIHandleFree(stmt, OCI_HTYPE_STMT);
    OCIHandleFree(user, OCI_HTYPE_SESSION);
    OCIHandleFree(server, OCI_HTYPE_SERVER);
    OCIHandleFree(svc, OCI_HTYPE_SVCCTX);
    OCIHandleFree(err, OCI_HTYPE_ERROR);
    OCIHandleFree(env, OCI_HTYPE_ENV);
  }
  sword attach(const std::string& name) {
    return OCIServerAttach(server, err, reinterpret_cast<const OraText*>(name.c_str()), static_cast<sb4>(name.size()),
                           OCI_DEFAULT);
  }
  sword begin(const std::string& name, const std::string& login, const std::string& password) {
    if (sword attached = attach(name); attached != OCI_SUCCESS) return attached;
    OCIAttrSet(svc, OCI_HTYPE_SVCCTX, server, 0, OCI_ATTR_SERVER, err);
    OCIAttrSet(user, OCI_HTYPE_SESSION, const_cast<char*>(login.data()), static_cast<ub4>(login.size()),
               OCI_ATTR_USERNAME, err);
    OCIAttrSet(user, OCI_HTYPE_SESSION, const_cast<char*>(password.data()), static_cast<ub4>(password.size()),
               OCI_ATTR_PASSWORD, err);
    OCIAttrSet(svc, OCI_HTYPE_SVCCTX, user, 0, OCI_ATTR_SESSION, err);
    return OCISessionBegin(svc, err, user, OCI_CRED_RDBMS, OCI_DEFAULT);
  }
  void logOn(const std::string& name, const std::string& login = "scott", const std::string& password = "tiger") {
    ASSERT_EQ(begin(name, login, password), OCI_SUCCESS) << firstError();
  }
  std::string firstError() {
    const auto records = errors();
    return records.empty() ? std::string() : records.front().second;
  }
  sword prepareOn(OCIStmt* statement, const std::string& sql) {
    return OCIStmtPrepare(statement, err, reinterpret_cast<const OraText*>(sql.data()), static_cast<ub4>(sql.size()),
                          OCI_NTV_SYNTAX, OCI_DEFAULT);
  }
  sword prepare(const std::string& sql) { return prepareOn(stmt, sql); }
  sword run(const std::string& sql, ub4 iterations = 0) {
    if (sword rc = prepare(sql); rc != OCI_SUCCESS) return rc;
    return OCIStmtExecute(svc, stmt, err, iterations, 0, nullptr, nullptr, OCI_DEFAULT);
  }
  std::vector<std::pair<sb4, std::string>> errors() {
    std::vector<std::pair<sb4, std::string>> out;
    for (ub4 n = 1;; ++n) {
      sb4 code = 0;
      char text[512];
      if (OCIErrorGet(err, n, nullptr, &code, reinterpret_cast<OraText*>(text), sizeof text, OCI_HTYPE_ERROR) !=
          OCI_SUCCESS)
        break;
      out.emplace_back(code, text);
    }
    return out;
  }
};

// The first row of the running statement fetched while another thread
// breaks the statement after `delay`: the fetch's return code and how long
// the fetch took.
struct BrokenFetch {
  sword rc;
  std::chrono::steady_clock::duration took;
};

inline BrokenFetch fetchWithBreakAfter(Session& s, std::chrono::milliseconds delay) {
  std::thread breaker([&s, delay] {
    std::this_thread::sleep_for(delay);
    EXPECT_EQ(OCIBreak(s.svc, s.err), OCI_SUCCESS);
  });
  const auto start = std::chrono::steady_clock::now();
  BrokenFetch fetch{OCIStmtFetch(s.stmt, s.err, 1, OCI_FETCH_NEXT, OCI_DEFAULT), {}};
  breaker.join();
  fetch.took = std::chrono::steady_clock::now() - start;
  return fetch;
}

// One column's cell as the database layer lays it out: indicator, length,
// return code and a spare word.
struct Cell {
  sb2 indicator;
  ub2 length;
  ub2 returnCode;
  ub2 reserved;
};

// Buffers for n rows of columns of the given widths, strided by the row size
// and by one cell per column, defined as text.
struct Batch {
  ub4 rows, rowSize = 0;
  std::vector<ub4> offsets, widths;
  std::vector<char> data;
  std::vector<Cell> cells;

  Batch(Session& s, ub4 rowCount, const std::vector<ub4>& columnWidths) : rows(rowCount), widths(columnWidths) {
    for (ub4 w : widths) {
      offsets.push_back(rowSize);
      rowSize += (w + 1 + 3) / 4 * 4;
    }
    data.assign(static_cast<size_t>(rows) * rowSize, 0);
    cells.assign(static_cast<size_t>(rows) * widths.size(), Cell{});
    const ub4 cellSkip = static_cast<ub4>(sizeof(Cell) * widths.size());
    for (ub4 c = 0; c < widths.size(); ++c) {
      OCIDefine* d = nullptr;
      Cell& cell = cells[c];
      EXPECT_EQ(OCIDefineByPos(s.stmt, &d, s.err, c + 1, &data[offsets[c]], static_cast<sb4>(widths[c]), SQLT_CHR,
                               &cell.indicator, &cell.length, &cell.returnCode, OCI_DEFAULT),
                OCI_SUCCESS);
      EXPECT_EQ(OCIDefineArrayOfStruct(d, s.err, rowSize, cellSkip, cellSkip, cellSkip), OCI_SUCCESS);
    }
  }
  // A row was delivered when its first cell is not all zero.
  bool filled(ub4 row) {
    const Cell& c = cell(row, 0);
    return c.indicator != 0 || c.length != 0 || c.returnCode != 0;
  }
  Cell& cell(ub4 row, ub4 column) { return cells[row * widths.size() + column]; }
  std::string value(ub4 row, ub4 column) {
    if (cell(row, column).indicator == -1) return "<null>";
    return std::string(&data[row * rowSize + offsets[column]], cell(row, column).length);
  }
  void clear() {
    std::fill(data.begin(), data.end(), 0);
    std::fill(cells.begin(), cells.end(), Cell{});
  }
};

// A row of a key and a long value: the key defined as text of `keyWidth`
// bytes, the long value for a dynamic fetch, taken in pieces of at most
// 2048 bytes as the client asks for them.
struct LongRow {
  char key[51] = {};
  Cell keyCell{}, bodyCell{};
  OCIDefine* keyDefine = nullptr;
  OCIDefine* bodyDefine = nullptr;
  // Of the last fetchInPieces: each piece's handle and piece code, the
  // pieces put together and the return code of the fetch that ended it.
  std::vector<void*> pieceHandles;
  std::vector<ub1> pieceCodes;
  std::string body;
  sword rc = OCI_SUCCESS;

  void define(Session& s, sb4 keyWidth) {
    ASSERT_EQ(OCIDefineByPos(s.stmt, &keyDefine, s.err, 1, key, keyWidth, SQLT_CHR, &keyCell.indicator,
                             &keyCell.length, &keyCell.returnCode, OCI_DEFAULT),
              OCI_SUCCESS);
    ASSERT_EQ(OCIDefineByPos(s.stmt, &bodyDefine, s.err, 2, nullptr, 32768, SQLT_LNG, &bodyCell.indicator,
                             &bodyCell.length, &bodyCell.returnCode, OCI_DYNAMIC_FETCH),
              OCI_SUCCESS);
  }
  int pieces() const { return static_cast<int>(pieceCodes.size()); }
  void fetchInPieces(Session& s) {
    pieceHandles.clear();
    pieceCodes.clear();
    body.clear();
    rc = OCIStmtFetch(s.stmt, s.err, 1, OCI_FETCH_NEXT, OCI_DEFAULT);
    while (rc == OCI_NEED_DATA) {
      void* handle = nullptr;
      ub4 type = 0, iteration = 0, index = 0;
      ub1 direction = 0, piece = 0;
      ASSERT_EQ(OCIStmtGetPieceInfo(s.stmt, s.err, &handle, &type, &direction, &iteration, &index, &piece),
                OCI_SUCCESS);
      pieceHandles.push_back(handle);
      pieceCodes.push_back(piece);
      char buffer[2048];
      ub4 length = sizeof buffer;
      ASSERT_EQ(
          OCIStmtSetPieceInfo(handle, type, s.err, buffer, &length, piece, &bodyCell.indicator, &bodyCell.returnCode),
          OCI_SUCCESS);
      rc = OCIStmtFetch(s.stmt, s.err, 1, OCI_FETCH_NEXT, OCI_DEFAULT);
      body.append(buffer, length);
    }
  }
};

}  // namespace ocitest
