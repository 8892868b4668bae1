// The database client library: handles, statements, defines, binds and
// piecewise fetch of long values over an embedded SQLite database (a file
// path or ":memory:"). Return codes, attribute numbers and type codes are the
// client's own; docs/database.md lists the type map and the error table.
#pragma once

#include <cstddef>
#include <cstdint>

#include "w32base/module_abi.h"

using sword = int32_t;
using sb4 = int32_t;
using ub4 = uint32_t;
using sb2 = int16_t;
using ub2 = uint16_t;
using ub1 = uint8_t;
using OraText = unsigned char;

// Callers hold these records only by pointer. OCIEnvInit makes the environment, and OCIHandleAlloc
// makes the error, server, service context, session and statement handles under it.
// OCIServerAttach opens the database on the server handle; OCIAttrSet ties server and session to
// the service context, and OCISessionBegin needs that server link before it can log on. Statements
// are then prepared, executed and fetched, and the details of a failed call are read from its
// error handle with OCIErrorGet.
struct OCIEnv;
struct OCIError;
struct OCIServer;
struct OCISvcCtx;
struct OCISession;
struct OCIStmt;
struct OCIDefine;
struct OCIBind;
struct OCIParam;
struct OCISnapshot;

// Return codes.
inline constexpr sword OCI_SUCCESS = 0;
inline constexpr sword OCI_SUCCESS_WITH_INFO = 1;
// Asks for a buffer for the next piece of a long value: the caller names one with
// OCIStmtSetPieceInfo and fetches again.
inline constexpr sword OCI_NEED_DATA = 99;
// Also OCIErrorGet's answer past the last record, which ends a loop that counts records up from 1.
inline constexpr sword OCI_NO_DATA = 100;
inline constexpr sword OCI_ERROR = -1;
// The handle checks write no error record with this code, so OCIErrorGet has no detail to give
// about it.
inline constexpr sword OCI_INVALID_HANDLE = -2;

inline constexpr ub4 OCI_DEFAULT = 0;
// Handle and descriptor types.
inline constexpr ub4 OCI_HTYPE_ENV = 1;
inline constexpr ub4 OCI_HTYPE_ERROR = 2;
inline constexpr ub4 OCI_HTYPE_SVCCTX = 3;
inline constexpr ub4 OCI_HTYPE_STMT = 4;
// Binds and defines come from OCIBindByPos and OCIDefineByPos; OCIHandleAlloc refuses both types.
inline constexpr ub4 OCI_HTYPE_BIND = 5;
inline constexpr ub4 OCI_HTYPE_DEFINE = 6;
inline constexpr ub4 OCI_HTYPE_SERVER = 8;
inline constexpr ub4 OCI_HTYPE_SESSION = 9;
// A column descriptor carries no handle head, so OCIAttrGet recognises it by this type number
// alone.
inline constexpr ub4 OCI_DTYPE_PARAM = 53;
// Attributes.
inline constexpr ub4 OCI_ATTR_DATA_SIZE = 1;
inline constexpr ub4 OCI_ATTR_DATA_TYPE = 2;
inline constexpr ub4 OCI_ATTR_SERVER = 6;
inline constexpr ub4 OCI_ATTR_SESSION = 7;
// Read into a ub4, whereas data type, data size and statement type are read into a ub2.
inline constexpr ub4 OCI_ATTR_PARAM_COUNT = 18;
inline constexpr ub4 OCI_ATTR_USERNAME = 22;
inline constexpr ub4 OCI_ATTR_PASSWORD = 23;
inline constexpr ub4 OCI_ATTR_STMT_TYPE = 24;
// Credentials, syntax, statement kinds.
inline constexpr ub4 OCI_CRED_RDBMS = 1;
// Logs on as the operating system's user; a name set earlier on the session is replaced and its
// password cleared.
inline constexpr ub4 OCI_CRED_EXT = 2;
inline constexpr ub4 OCI_NTV_SYNTAX = 1;
inline constexpr ub2 OCI_STMT_SELECT = 1;
inline constexpr ub2 OCI_STMT_UPDATE = 2;
inline constexpr ub2 OCI_STMT_DELETE = 3;
inline constexpr ub2 OCI_STMT_INSERT = 4;
inline constexpr ub2 OCI_STMT_CREATE = 5;
inline constexpr ub2 OCI_STMT_DROP = 6;
inline constexpr ub2 OCI_STMT_ALTER = 7;
inline constexpr ub2 OCI_STMT_BEGIN = 8;
inline constexpr ub2 OCI_STMT_DECLARE = 9;
// Fetch and define modes, pieces.
inline constexpr ub2 OCI_FETCH_NEXT = 2;
// Equal in value to OCI_FETCH_NEXT, but it belongs to the mode of OCIDefineByPos, not to the
// orientation of a fetch.
inline constexpr ub4 OCI_DYNAMIC_FETCH = 2;
inline constexpr ub1 OCI_PARAM_OUT = 2;
inline constexpr ub1 OCI_ONE_PIECE = 0;
inline constexpr ub1 OCI_FIRST_PIECE = 1;
inline constexpr ub1 OCI_NEXT_PIECE = 2;
inline constexpr ub1 OCI_LAST_PIECE = 3;
// External data types.
inline constexpr ub2 SQLT_CHR = 1;
inline constexpr ub2 SQLT_NUM = 2;
inline constexpr ub2 SQLT_LNG = 8;
inline constexpr ub2 SQLT_RID = 11;
inline constexpr ub2 SQLT_DAT = 12;
inline constexpr ub2 SQLT_BIN = 23;
inline constexpr ub2 SQLT_LBI = 24;
inline constexpr ub2 SQLT_AFC = 96;
inline constexpr ub2 SQLT_CLOB = 112;
inline constexpr ub2 SQLT_BLOB = 113;

ZUN_EXPORT sword OCIInitialize(ub4 mode, void* context, void* (*allocate)(void*, size_t),
                               void* (*reallocate)(void*, void*, size_t), void (*release)(void*, void*));
ZUN_EXPORT sword OCIEnvInit(OCIEnv** environment, ub4 mode, size_t extraSize, void** userMemory);
ZUN_EXPORT sword OCIHandleAlloc(const void* parent, void** handle, ub4 type, size_t extraSize, void** userMemory);
// Free the environment last: error, server and statement handles keep a pointer to it, and error
// texts are converted to its character set.
ZUN_EXPORT sword OCIHandleFree(void* handle, ub4 type);
ZUN_EXPORT sword OCIAttrSet(void* handle, ub4 handleType, void* value, ub4 size, ub4 attribute, OCIError* error);
ZUN_EXPORT sword OCIAttrGet(const void* handle, ub4 handleType, void* value, ub4* size, ub4 attribute, OCIError* error);
ZUN_EXPORT sword OCIServerAttach(OCIServer* server, OCIError* error, const OraText* name, sb4 nameLength, ub4 mode);
ZUN_EXPORT sword OCIServerDetach(OCIServer* server, OCIError* error, ub4 mode);
ZUN_EXPORT sword OCISessionBegin(OCISvcCtx* service, OCIError* error, OCISession* session, ub4 credential, ub4 mode);
ZUN_EXPORT sword OCISessionEnd(OCISvcCtx* service, OCIError* error, OCISession* session, ub4 mode);
ZUN_EXPORT sword OCIStmtPrepare(OCIStmt* statement, OCIError* error, const OraText* text, ub4 length, ub4 language,
                                ub4 mode);
ZUN_EXPORT sword OCIStmtExecute(OCISvcCtx* service, OCIStmt* statement, OCIError* error, ub4 iterations, ub4 rowOffset,
                                const OCISnapshot* in, OCISnapshot* out, ub4 mode);
ZUN_EXPORT sword OCIStmtFetch(OCIStmt* statement, OCIError* error, ub4 rows, ub2 orientation, ub4 mode);
ZUN_EXPORT sword OCIParamGet(const void* handle, ub4 handleType, OCIError* error, void** parameter, ub4 position);
// The define belongs to the statement and is deleted with it, so the caller must not use the
// pointer after freeing the statement.
ZUN_EXPORT sword OCIDefineByPos(OCIStmt* statement, OCIDefine** define, OCIError* error, ub4 position, void* value,
                                sb4 size, ub2 type, void* indicator, ub2* length, ub2* returnCode, ub4 mode);
ZUN_EXPORT sword OCIDefineArrayOfStruct(OCIDefine* define, OCIError* error, ub4 valueSkip, ub4 indicatorSkip,
                                        ub4 lengthSkip, ub4 returnCodeSkip);
// The value is read at execution, so its buffer must stay valid until then.
ZUN_EXPORT sword OCIBindByPos(OCIStmt* statement, OCIBind** bind, OCIError* error, ub4 position, void* value, sb4 size,
                              ub2 type, void* indicator, ub2* length, ub2* returnCode, ub4 maxElements,
                              ub4* currentElements, ub4 mode);
ZUN_EXPORT sword OCIBreak(void* handle, OCIError* error);
ZUN_EXPORT sword OCIErrorGet(void* handle, ub4 record, OraText* sqlState, sb4* code, OraText* buffer, ub4 size,
                             ub4 type);
ZUN_EXPORT sword OCIStmtGetPieceInfo(OCIStmt* statement, OCIError* error, void** handle, ub4* handleType,
                                     ub1* direction, ub4* iteration, ub4* index, ub1* piece);
ZUN_EXPORT sword OCIStmtSetPieceInfo(void* handle, ub4 handleType, OCIError* error, const void* buffer, ub4* length,
                                     ub1 piece, const void* indicator, ub2* returnCode);
