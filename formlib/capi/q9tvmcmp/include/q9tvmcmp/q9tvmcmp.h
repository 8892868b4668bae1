// The record compression library Q9TVMCMP: a stream of fixed-layout records
// is sent as the difference of each record from the one before it, with long
// runs of 0x00 or of a chosen fill character coded as fill items. The sender
// calls Compress for every record, the receiver Decompress; each side keeps
// the previous record in a buffer that its own control block holds. The
// compressed format is described in docs/record-compression.md.
#pragma once

#include "w32base/module_abi.h"

// Longest record the format can address (its offsets are 16 bits).
#define CMP_MAX_RECORD 65535u
// Longest literal block and largest count of a fill item.
#define CMP_MAX_BLOCK 32767u
// Largest compressed record that Compress makes of a record of n bytes: the
// size of the output area a caller provides (Compress does not check it).
#define CMP_MAX_OUTPUT(n) ((n) + 4u + 4u * ((n) / CMP_MAX_BLOCK))

// The caller's control block; allocate sizeof(CompressControl) and leave the
// library's fields (previous to bufferHandle) to the library.
typedef struct tagCompressControl {
  BYTE* data;          // compressed data: Compress's output, Decompress's input
  DWORD dataLength;    // length of the compressed data (Decompress's input)
  BYTE* record;        // the record: Compress's input, Decompress's output
  DWORD recordLength;  // bytes in the record, at most CMP_MAX_RECORD
  BYTE fillChar;       // byte whose runs Compress codes as fill items, beside 0x00
  BYTE reserved[7];
  BYTE* previous;        // previous-record buffer (the library's, locked)
  DWORD heldLength;      // length of the record held in the buffer
  DWORD bufferSize;      // bytes in the buffer
  HGLOBAL bufferHandle;  // movable memory block of the buffer
} CompressControl;

// Allocates a zero-filled previous-record buffer of the record length
// (none for a length of 0). 0, or -1 when the buffer cannot be had or the
// length exceeds CMP_MAX_RECORD.
ZUN_EXPORT int WINAPI InitiateCompress(CompressControl* control);
// Codes the record against the buffer into the data area and keeps the
// record in the buffer; returns the compressed length. A record longer than
// the buffer restarts the buffer at zero first, as Decompress does. -1 when
// such a buffer cannot be had or the length exceeds CMP_MAX_RECORD.
ZUN_EXPORT int WINAPI Compress(CompressControl* control);
// Applies the compressed data to the buffer and copies the record (record
// length bytes) to the record address; returns the record length. -2 when
// the data is malformed (the buffer is then left as it was), -1 when a larger
// buffer cannot be had or the length exceeds CMP_MAX_RECORD.
ZUN_EXPORT int WINAPI Decompress(CompressControl* control);
// Frees the buffer and clears the library's fields; does nothing when there
// is no buffer or the buffer is locked elsewhere.
ZUN_EXPORT void WINAPI TerminateCompress(CompressControl* control);
