// The XML library (module kind 36): the records that the print engine's XML
// back-end hands to it, and its five entries. A document is written to a
// file (under a temporary name, renamed at close) or into the caller's
// memory block, and read back from either; the format is docs/xml-output.md.
#pragma once

#include <cstddef>

#include "w32base/module_abi.h"
#include "w32base/types.h"

// Capability bits of DolpXmlVersion: Unicode output, and the open-request
// fields at 27, 38 and 37 understood.
#define DOLPXML_CAP_UNICODE 0x01u
#define DOLPXML_CAP_VERSION_MODE 0x02u
#define DOLPXML_CAP_OPTION38 0x08u
#define DOLPXML_CAP_OPTION37 0x10u

#define DOLPXML_MODE_READ 1
#define DOLPXML_MODE_WRITE 2

#define DOLPXML_FILE_NAME_SIZE 520
#define DOLPXML_VALUE_SIZE 16
#define DOLPXML_MESSAGE_SIZE 1040

// Block 1, the open request. Offsets before the first pointer widening are
// the documented ones.
struct DolpXmlOpenRequest {
  const char* fileName;  // 0: the document's file; null: the memory block of block 2
  BYTE mode;             // 4: DOLPXML_MODE_*
  BYTE settings[3];      // 5: the second to fourth setting bytes
  BYTE codeKind;         // 8: code system of the record data (1 Shift-JIS, 2 and 7 EUC, 3-5 VUD, 16 UCS-2)
  BYTE moreSettings[6];  // 9
  BYTE lastSetting;      // 15
  void* workArea;        // 16
  const char* nameText;  // 20: the writer name, kept in the document
  BYTE flags[2];         // 24
  BYTE secondMode;       // 26
  BYTE versionMode;      // 27
  WORD optionChars;      // 28
  BYTE optionByte;       // 30
  BYTE firstMode;        // 31
  BYTE details[4];       // 32
  BYTE unicodeCheck;     // 36: the caller requires Unicode text
  BYTE option37;         // 37
  BYTE option38;         // 38
  BYTE option39;         // 39
  BYTE reserved40[8];
};
static_assert(offsetof(DolpXmlOpenRequest, fileName) == 0);

// The head of the caller's record that block 2 names: the form name of the
// request, 8 bytes padded with blanks. The print engine's XML information
// begins with it.
struct DolpXmlRecordHead {
  char formName[8];
};

// Block 2, the call block of read, write and close.
struct DolpXmlCallBlock {
  const DolpXmlRecordHead* record;  // 0: the caller's record (form name)
  DWORD memorySize;                 // 4: bytes of the caller's memory block
  BYTE* memory;                     // 8: the caller's memory block, null for a file
  BYTE handOver;                    // 12: 1 while a new memory block is handed over
  const char* valueField;           // 16: the record's name, 16 bytes (6 characters used)
  BYTE reserved[2];
  char status[2];                      // 26: written on failure
  LONG detail;                         // 28: written on failure
  char message[DOLPXML_MESSAGE_SIZE];  // 36: written on failure
  BYTE result;                         // 1076: 1 when the call moved a record
  char* fileNameBuffer;                // 1080: the document's file name ("" for a memory block)
  DWORD fileNameSize;                  // 1084: 520
  char* valueBuffer;                   // 1088: the name of the record read or written
  DWORD valueSize;                     // 1092: 16
  DWORD reserved1096;
  DWORD recordSize;  // 1100: write: bytes of the record; read: bytes the area holds
  BYTE reserved1104[16];
};
static_assert(offsetof(DolpXmlCallBlock, record) == 0);

// A document handle; 0 is none.
typedef UINT_PTR DolpXmlHandle;

// Failure statuses of the library.
#define DOLPXML_STATUS_FILE "22"       // a file that cannot be opened or written, a full memory block
#define DOLPXML_STATUS_FORMAT "79"     // a document not well formed or not of the schema
#define DOLPXML_STATUS_TEXT "80"       // a record's text that does not convert into the record code
#define DOLPXML_STATUS_LENGTH "28"     // a record longer than the caller's area
#define DOLPXML_STATUS_END "13"        // no record left to read
#define DOLPXML_STATUS_CALL "30"       // a call that does not fit the document (mode, handle, block)
#define DOLPXML_STATUS_CONVERTER "15"  // the code-conversion front end is missing

ZUN_EXPORT DWORD DolpXmlVersion(void);
ZUN_EXPORT DolpXmlHandle DolpXmlOpen(DolpXmlOpenRequest* request, DolpXmlCallBlock* call);
ZUN_EXPORT int DolpXmlRead(DolpXmlHandle handle, DolpXmlCallBlock* call, void* record);
ZUN_EXPORT int DolpXmlWrite(DolpXmlHandle handle, DolpXmlCallBlock* call, const void* record);
ZUN_EXPORT int DolpXmlClose(DolpXmlHandle handle, DolpXmlCallBlock* call);
