// The DDE exchange of an attention key at the end of an input request: the
// screen's data poked to the application's server program, its reply
// asked for and acted on (docs/display-dde.md).
#pragma once

#include <cstddef>

#include "window_layer.h"

// The DDE state byte of an I/O window (PCT::ddeState).
#define MD_DDE_RUNNING 0x01       // the data block is built, the exchange runs
#define MD_DDE_CLOSE_GREYED 0x02  // this exchange greyed the session's close item
#define MD_DDE_CANCELLED 0x10     // a cancel arrived while the exchange ran
// The DDE status byte (PCT::ddeStatus), reported by MdfReportDdeStatus.
#define MD_DDE_NO_MEMORY_START 1  // the server program could not start for lack of memory
#define MD_DDE_NO_CONVERSATION 2
#define MD_DDE_EXCHANGE_FAILED 3  // the poke or the request failed
#define MD_DDE_NO_BUFFERS 5

// The poked data block: a 64-byte head, then the record (L bytes); every
// number little-endian.
#define MD_DDE_HEAD 64
#define MD_DDE_FORM_NAME 0     // 8 bytes
#define MD_DDE_GROUP_NAME 8    // 6 bytes
#define MD_DDE_ITEM_NAME 16    // 6 bytes
#define MD_DDE_CURSOR_COLUMN 24
#define MD_DDE_CURSOR_LINE 26
#define MD_DDE_KEY 28          // 4 bytes
#define MD_DDE_CODE_KIND 32
// The reply: status (2 bytes), two bytes not read, the key (4 bytes, zero
// none), then the record (L bytes).
#define MD_DDE_REPLY_HEAD 8
#define MD_DDE_REPLY_STATUS 0
#define MD_DDE_REPLY_KEY 4

// 0 no exchange (or the input completes as it stands), 1 the input
// completes now as a key without data, 2 the input continues, -1 failure.
LONG MdfRunDdeExchange(PCT* io);
// After result 2, in this order: the first field and the input resumed.
LONG MdfDdeResumeField(PCT* io);
LONG MdfDdeResumeInput(PCT* io);
// What the exchange makes of the reply it read (length bytes of a buffer
// of L + 8): as MdfRunDdeExchange answers. The record area and the fields
// change only for a complete reply of status 0.
LONG MdfTakeDdeReply(PCT* io, const BYTE* reply, size_t length);
// The reply's record (L bytes) into the fields of the request's scope,
// redrawn; 0, or -1 when a conversion or the output failed.
LONG MdfPutDdeReply(PCT* io, const BYTE* record);
// The service name of a server program: its file name up to the first dot,
// cut to size - 1 characters in a zeroed buffer.
void MdfDdeServiceName(const char* program, char* buffer, size_t size);
// The first definition whose key list holds the 4-byte key, or null.
const MdDdeDefinition* MdfFindDdeEntry(const MdListHead* definitions, const char key[4]);
// The DDE status into the request's return code ("G7", "G6", "G9", "21"),
// then reset.
void MdfReportDdeStatus(PCT* io);
// The session's cancel processing while an exchange runs: the cancel is
// noted for the exchange's end; true when it was taken so.
bool MdfNoteDdeCancel(PCT* io);
