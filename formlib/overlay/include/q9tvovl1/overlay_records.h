// The records of overlay files (pre-printed form backgrounds): walking a
// data stream record by record, the kind of the next drawing record, and
// the header fields the overlay module asks for. Numbers in overlay files
// are big-endian.
#pragma once

#include "w32base/types.h"

extern "C" {

// The kind of the next drawing record (foreadkindget).
enum OverlayRecordKind : int {
  FO_KIND_END = 0,
  FO_KIND_LINE = 1,
  FO_KIND_CIRCLE = 2,
  FO_KIND_RECTANGLE = 3,
  FO_KIND_OPTION_A = 4,  // 0x6020 records with 9 at offset 2, by the low nibble of byte 9
  FO_KIND_OPTION_B = 5,
  FO_KIND_OPTION_C = 6,
  FO_KIND_TEXT = 7,
  FO_KIND_ELLIPSE = 8,
  FO_KIND_AREA = 9,
  FO_KIND_SEGMENT_LINE = 10,
  FO_KIND_IMAGE = 11,
  FO_KIND_TEXT2 = 12,
};

// Class and length of the record at record: 0; -100 for a 4-byte F0 04
// filler (class not set); -1 when the record runs past available.
int foreadclassid(const BYTE* record, int available, SHORT* classId, int* length);
// The kind of the first drawing record from record on; -1 past the end; the
// failure of foreadclassid on a record.
int foreadkindget(const BYTE* record, int available);
// 1 when a segment-line record comes first, 0 a line record, -1 when a
// 0x6020 record with 0x13 at offset 2 ends the group, at the end record or
// on a malformed record.
int fogetlineid(const BYTE* record);
// Identifier number index of an overlay buffer as 8 characters (blanks
// become NUL bytes; mainframe-coded identifiers are converted to Shift-JIS):
// 0, -1 past the identifier count, or the conversion's error.
int pcom_fogetid(const BYTE* buffer, int index, char out[8]);
// 1 when buffer byte 260 is the EBCDIC digit 1, else 2; returns 0.
int pcom_fogetgrptype(const BYTE* buffer, char* out);
// The resolution of a mainframe overlay (data kind 1): 160, 240, 400, -1
// for another name; 0 for data kinds 2 and 3; -6 for no buffer.
SHORT pcom_foprint_getdpi(const BYTE* buffer, int dataKind);

// Byte helpers of the overlay module, as the standard functions.
void* fomemcpy(void* dst, const void* src, int n);
int fomemcmp(const void* a, const void* b, int n);
void* fomemset(void* dst, int value, int n);
char* fostrcpy(char* dst, const char* src);
char* fostrcat(char* dst, const char* src);
int fostrlen(const char* s);
char* foitoa(int value, char* buffer, int radix);

}  // extern "C"

#include "q9tvsmda/q9tvsmda.h"

extern "C" {

// Reads an overlay file (path or URL) into buffer: the 256-byte header, and
// for kind 1 the block header at 256 and the checked data stream at 384, for
// kind 2 the length and the stream at 256. mode 18 keeps the file open (its
// handle in *handle); other modes close it. wanted (low byte) 1 or 2 asks
// for that kind, 3 for either. Results: 0; the open error of fcsopenfile;
// -2 not an overlay or inconsistent; -3 unsupported content; -4 capacity too
// small; -5 read, seek or close failed.
int foreaddata(int mode, int wanted, const char* path, BYTE* buffer, int* capacity, int* readSize, char* kind,
               SHORT* textCode, SHORT* dataKind, UraHandle* handle, UraUrlOptions* options);
// foreaddata with mode 32 and no handle, output units 1440 an inch.
int pcom_foreadd33(int wanted, const char* path, BYTE* buffer, int* capacity, int* readSize, char* kind,
                   SHORT* textCode, SHORT* dataKind, UraUrlOptions* options);
// The buffer size to read a file with: its size rounded up to 32768, at
// least 131072. 0, the open error, or -5.
int pcom_fogetreadsize(const char* path, int* size, UraUrlOptions* options);

}  // extern "C"
