// The page-description stream library (module kind 29): its entries, in
// the order the stream back-end binds them, and the blocks and lists its
// start takes. Every entry but mintqkv and minqqkv takes the stream handle
// first and answers 0 on success; mgeterr then gives the error code.
// Positions and lengths are in 1/1440 inch.
#pragma once

#include <cstddef>

#include "q9tvmp12/q9tvmp12.h"

typedef LONG QkHandle;  // 0: no stream

// The binding list; qkOptional names the optional entries.
enum QkEntry {
  kQkIntqkv,
  kQkTrmqkv,
  kQkGeterr,
  kQkSetbwp,
  kQkChgpag,
  kQkLocbb,
  kQkLocmwb,
  kQkSettfat,
  kQkPuttf,
  kQkSetclrt,
  kQkPutpl,
  kQkPutpls,
  kQkPutacax,
  kQkPutplg,
  kQkPutra,
  kQkPutacca,
  kQkSetlnk,
  kQkSetlnw,
  kQkSetlnc,
  kQkSetflis,
  kQkSetfec,
  kQkSethi,
  kQkSetolnk,
  kQkSetolnw,
  kQkSetolnc,
  kQkSetolnv,
  kQkSetdtc,
  kQkSetolcps,
  kQkSetmda,
  kQkInqqkv,
  kQkLoc2bb,
  kQkEntries
};
inline constexpr const char* kQkEntryNames[kQkEntries] = {
    "mintqkv",  "mtrmqkv",  "mgeterr", "msetbwp",   "mchgpag",  "mlocbb",  "mlocmwb",  "msettfat",
    "mputtf",   "msetclrt", "mputpl",  "mputpls",   "mputacax", "mputplg", "mputra",   "mputacca",
    "msetlnk",  "msetlnw",  "msetlnc", "msetflis",  "msetfec",  "msethi",  "msetolnk", "msetolnw",
    "msetolnc", "msetolnv", "msetdtc", "msetolcps", "msetmda",  "minqqkv", "mloc2bb"};
inline constexpr bool qkOptional(int entry) { return entry == kQkPutra || entry == kQkInqqkv || entry == kQkLoc2bb; }

// Level block of the start: the stream level (0, 7 or 8), the resolution,
// and the error code the library fills when it refuses to start.
struct QkLevelBlock {
  WORD level;
  WORD resolutionX;  // 1440
  WORD resolutionY;  // 1440
  WORD zero;
  LONG errorCode;
};
static_assert(sizeof(QkLevelBlock) == 12);

// Code block of the start: the code set of the text, "4002" UCS-2 (low
// byte first), "2000" Shift-JIS.
struct QkCodeBlock {
  WORD ten;   // 10
  WORD six;   // 6
  DWORD one;  // 1
  char codeSet[4];
  BYTE zero[12];
};
static_assert(sizeof(QkCodeBlock) == 24);

// Tag and length lists (the open list, the page parameter list): a 32-bit
// total length counting itself, then items of a 16-bit tag, a 16-bit value
// length (a multiple of 4) and the value. An address in a value is
// pointer-sized.
#define QK_OPEN_DOCUMENT 1
#define QK_OPEN_PRINTER 2
#define QK_OPEN_OUTPUT 258
#define QK_OPEN_COMMAND 260  // the print command text's address

// The entries the back-end calls.
typedef QkHandle (*QkIntqkvFn)(QkLevelBlock* level, QkCodeBlock* code, const BYTE* openList);
typedef LONG (*QkTrmqkvFn)(QkHandle stream, LONG* cancel);
typedef LONG (*QkGeterrFn)(QkHandle stream, LONG* code);
typedef LONG (*QkInqqkvFn)(LONG* capabilities, LONG* word1, LONG* word2);
typedef LONG (*QkSetbwpFn)(QkHandle stream, const BYTE* pageList);
typedef LONG (*QkChgpagFn)(QkHandle stream);

// The colour table of msetdtc: colour numbers from `start`, red, green
// and blue from 0 to 255.
struct QkColourTable {
  WORD start;  // 0
  WORD count;  // 32
  WORD rgb[32][3];
};
static_assert(sizeof(QkColourTable) == 196);
typedef LONG (*QkSetdtcFn)(QkHandle stream, const QkColourTable* table);

// msettfat takes an attribute list (16-bit total length and count, then
// 16-bit codes and values); mputtf a text request: x, y and byte count
// (32 bits each), then the character codes.
typedef LONG (*QkSettfatFn)(QkHandle stream, const BYTE* attributes);
typedef LONG (*QkPuttfFn)(QkHandle stream, const BYTE* request);

// Capability bits that minqqkv answers.
#define QK_CAP_2D_CODES 0x01
#define QK_CAP_LEVEL7_PARAMETERS 0x04
#define QK_CAP_BARCODES1 0x08
#define QK_CAP_LEVEL7 0x10
#define QK_CAP_LEVEL8 0x20
#define QK_CAP_FINE_PITCH 0x80
