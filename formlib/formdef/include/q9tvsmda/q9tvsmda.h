// Q9TVSMDA: the form-definition reader and writer.
//
// fcrmain reads a form-definition file (a local path, a URL or an image in
// memory) into memory blocks that the caller's context lists, converting
// every table to the byte order, code set and numeric representation that
// the request asks for; fcwmain writes such a form back. The frmd* queries
// answer questions on a loaded form for the report engine; fralloc and
// frfree are the reader's memory blocks, which other libraries use as well.
//
// Records that callers share with the reader are structs below, with the
// fields in their documented order. The byte offsets that callers quote for
// the 32-bit system (request bytes 12 to 27, context bytes 0 to 3) hold for
// every field before the first widened pointer.
#pragma once

#include "q9tvsmda/kanji_text.h"
#include "q9tvura0/q9tvura0.h"
#include "w32base/module_abi.h"
#include "w32base/types.h"

// ---- request, context, directory, blocks, diagnostics ---------------------

// The caller's request of one read or write.
struct FormDefRequest {
  const char* name;     // file name or URL; with openState 2 the image in memory
  const BYTE* sub1;     // single-byte substitute (Shift-JIS), never null
  const BYTE* sub2;     // double-byte substitute (Shift-JIS), never null
  BYTE keep25;          // byte 12: 1 keeps table 25 unconverted
  BYTE keep26;          // byte 13: 1 keeps table 26 unconverted
  BYTE dropExtra;       // byte 14: 1 drops the text table after reading it
  BYTE search;          // byte 15: bit 0 suffix search, bit 1 report the suffix;
                        //          fcwmain: nonzero allows overwriting
  BYTE order;           // byte 16: 0 little-endian in memory, 1 big-endian
  BYTE textForm;        // byte 17, out: header byte 158 (kind 0) or 266
  BYTE kind;            // byte 18, out: header kind (0, 16, 17)
  BYTE edition;         // byte 19, out: header edition
  BYTE fileCode;        // byte 20, out: the file's code set 0 to 4
  BYTE target;          // byte 21: target code set 0 to 7, or 128 keep the file's
  BYTE openState;       // byte 22: 0 none, 1 file open in handle, 2 image in name
  BYTE openMode;        // byte 23: 1 read-only shared, else read-write exclusive
  BYTE fileNum;         // byte 24, out: the file's numeric representation 1 to 3
  BYTE targetNum;       // byte 25: representation in memory 1 to 3, 0 derive
  BYTE convMode;        // byte 26: kanji conversion mode 0 to 3
  BYTE flags;           // byte 27: bit 1 convert the substitutes, bit 0 converter flag
  INT handle;           // byte 28: UraHandle of the open file, or the image length
  DWORD size;           // byte 32, out: file size from the header
  UraUrlOptions* options;  // URL options of opens and searches, or null
  DWORD reserved;       // not used
};

// One table of the directory: entries 0 to 71 as read, 100 to 171 converted.
struct FormDefDirEntry {
  BYTE* data;
  WORD length;
  SHORT block;
};

// One memory block: entries 1 to 9 read side, 10 to 19 converted side.
struct FormDefBlock {
  BYTE* pointer;
  HGLOBAL handle;
  DWORD size;
  DWORD free;
};

#define FORMDEF_DIRECTORY_ENTRIES 204
#define FORMDEF_BLOCK_ENTRIES 20
#define FORMDEF_CONVERTED 100

// The caller's context: the directory and block list of a loaded form and
// the work areas of one call.
struct FormDefContext {
  BYTE loadTables;    // byte 0: 1 copies the built-in layout tables in
  BYTE fixup;         // byte 1: 1 publish table addresses after a read, 2 skip once
  BYTE callerBlocks;  // byte 2: nonzero, the caller owns the read-side blocks
  BYTE failFree;      // byte 3: fcmfree type after a failure (callers pass 2)
  WORD writeState;    // fcwmain: 0 convert and write, 1 write as is, else nothing
  void* tableList;    // this call's table list (72 rows)
  void* layouts;      // this call's record layouts (156)
  void* templates;    // this call's field templates (373)
  void* pairMasks;    // this call's code-pair masks (64)
  WORD readBlocks;
  WORD convBlocks;
  FormDefDirEntry* directory;  // FORMDEF_DIRECTORY_ENTRIES entries
  FormDefBlock* blocks;        // FORMDEF_BLOCK_ENTRIES entries
};

// The caller's diagnostic block (100 bytes, zeroed by the caller).
struct FormDefDiag {
  BYTE quiet;     // 1: no classification of failures for the message hook
  BYTE msgClass;  // the hook's answer
  INT hookWord;
  INT lastCode;   // code of the last recorded failure
  BYTE rest[88];
};

// ---- the header of a loaded form --------------------------------------------
//
// The converted header (directory entry 100) keeps the file layout byte for
// byte. Its 32-bit position slots keep the tables' positions in the
// converted file (nonzero for a present table); the tables' addresses stand
// in a pointer table beside the header, read with FormDefTable.
//
// Header bytes 20 and 22 (FORMDEF_H_VALUE1, FORMDEF_H_VALUE2) are two form
// values: the print and display engines read them as lines and columns,
// the item queries read offset 20 as the number of character columns.
#define FORMDEF_H_SIZE 16
#define FORMDEF_H_VALUE1 20
#define FORMDEF_H_VALUE2 22
#define FORMDEF_H_CODE 32
#define FORMDEF_H_LAYOUT 33

// The address of table 1 to 71 of a form that fcrmain loaded with the
// address fix-up (context fixup 1, order 0), or null when it is absent.
ZUN_EXPORT BYTE* FormDefTable(const BYTE* header, INT table);

// The font-name table of a form that fcrmain loaded: a 16-bit size in bytes,
// then one 4-byte entry per font from byte 4 on, whose second 16-bit half is
// the offset (from the table's start) of the font's zero-terminated name.
// No table of a form definition carries the form's face names
// (docs/form-definitions.md), so the answer is null for every form.
ZUN_EXPORT const BYTE* FormDefFontNameTable(const FormDefContext* context);

// ---- reading, writing, releasing -------------------------------------------
ZUN_EXPORT INT fcrmain(FormDefRequest* request, FormDefContext* context, FormDefDiag* diag, INT closeAfter);
ZUN_EXPORT INT fcrcancel(FormDefRequest* request, FormDefContext* context, FormDefDiag* diag);
ZUN_EXPORT INT fcmfree(FormDefContext* context, FormDefDiag* diag, INT type);
ZUN_EXPORT INT fcwmain(FormDefRequest* request, FormDefContext* context, FormDefDiag* diag, INT closeAfter);
ZUN_EXPORT INT fcwcancel(FormDefRequest* request, FormDefDiag* diag);

// ---- queries on a loaded form ---------------------------------------------------
//
// The queries read a form that fcrmain loaded with the address fix-up
// (context fixup 1) in little-endian order (request order 0). Their results:
// 1 done, -1 nothing more, -4 level too high, -5 bad mode, 0 a null argument,
// no definition, or a record that lies outside its table. A text buffer
// receives at most 258 bytes: 16 text bytes and a NUL, or (texts with a
// prefix) the length byte, the kind byte, the text and a NUL.
#define FORMDEF_CONSTANTS_BLOCK 32
#define FORMDEF_ITEM_BLOCK 92
#define FORMDEF_GROUP_BLOCK 36
#define FORMDEF_ATTRIBUTE_BLOCK 24
#define FORMDEF_TEXT_MAX 258

// The caller's query handle. The item block's state at 80 and 84 holds the
// pending table-8 record's entry number and its offset in table 13 (32-bit
// each), not addresses.
struct FormDefQuery {
  BYTE* header;     // the converted header (directory entry 100's data)
  BYTE* constants;  // FORMDEF_CONSTANTS_BLOCK bytes, filled by frmdcst
  BYTE* item;       // FORMDEF_ITEM_BLOCK bytes, filled by frmditm
  BYTE* group;      // FORMDEF_GROUP_BLOCK bytes, filled by frmdgrp
  BYTE* attribute;  // FORMDEF_ATTRIBUTE_BLOCK bytes, filled by frmdatmn
};

ZUN_EXPORT INT frflvchk(INT kind, INT level);
ZUN_EXPORT INT frmedchk(FormDefQuery* query);
ZUN_EXPORT INT frmdinit(FormDefQuery* query);
ZUN_EXPORT INT frreadinit(INT level, FormDefQuery* query, INT kind);
ZUN_EXPORT INT frmdcst(INT level, FormDefQuery* query, char* text);
ZUN_EXPORT INT frmditm(INT level, FormDefQuery* query, char* text, INT mode);
ZUN_EXPORT INT frmdgrp(INT level, FormDefQuery* query, INT mode, char* text, const char* groupName, INT index,
                       char* memberName);
ZUN_EXPORT INT frmdatmn(INT level, FormDefQuery* query, char* text);

// ---- the file layer ---------------------------------------------------------
#define FCS_MODE_READWRITE 18
#define FCS_MODE_READ 32
#define FCS_MODE_CREATE 4112
ZUN_EXPORT INT fccIsPmdFile(INT edition);
ZUN_EXPORT INT fcsopenfile(const char* name, INT mode, UraHandle* handle, INT* err, UraUrlOptions* options);
ZUN_EXPORT INT fcsread(UraHandle handle, void* buffer, INT count, INT* err);
ZUN_EXPORT INT fcswrite(UraHandle handle, const void* buffer, INT count, INT* err);
ZUN_EXPORT INT fcslseek(UraHandle handle, LONG offset, INT method, INT* err);
ZUN_EXPORT INT fcsclose(UraHandle handle, INT* err);
ZUN_EXPORT INT fcsgetfileattr3(const char* name, DWORD* attributes, INT* result);

// ---- path checks and memory --------------------------------------------------
ZUN_EXPORT INT fckpathchk(const char* name, char* fullPath, BYTE needFile);
ZUN_EXPORT INT fckgetdirfile(const char* name, char* folder, char* file, INT split);
ZUN_EXPORT void* fralloc(DWORD bytes, HGLOBAL* handle);
ZUN_EXPORT INT frfree(void* pointer, HGLOBAL handle);
