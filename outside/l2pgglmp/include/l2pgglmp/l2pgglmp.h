// The page-description stream library (module kind 29): its entries, in
// the order the stream back-end binds them, the blocks and lists they
// take, and the error codes that mgeterr answers. Every entry but mintqkv
// and minqqkv takes the stream handle first and answers 0 on success;
// mgeterr then gives the error code. Positions and lengths are in 1/1440
// inch; every value is little-endian.
#pragma once

#include <cstddef>

#include "w32base/types.h"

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

// Items of the page parameter list.
#define QK_PAGE_COPIES 256
#define QK_PAGE_OVERLAY 257
#define QK_PAGE_OVERLAY_FILE 258  // the address of the page's overlay file path
#define QK_PAGE_FILE_NAMES 513
#define QK_PAGE_DIRECTION 528
#define QK_PAGE_LAYOUT 531
#define QK_PAGE_SCALE 534
#define QK_PAGE_PAPER 544
#define QK_PAGE_SIZE 545
#define QK_PAGE_CUSTOM_PAPER 547
#define QK_PAGE_DUPLEX 576
#define QK_PAGE_BINDING 577
#define QK_PAGE_SOURCE 592
#define QK_PAGE_GENERAL_PAPER 597
#define QK_PAGE_TRAY 608
#define QK_PAGE_OPTION 609
#define QK_PAGE_ROTATION 624
#define QK_PAGE_OFFSET 625
#define QK_PAGE_PRINT_PAPER 640

// The value of item 257: the command option text's address, the overlay
// copies and the overlay's name (44 bytes, in the list without padding).
#pragma pack(push, 4)
struct QkOverlayItem {
  const char* options;
  WORD copies;
  WORD zero;
  char name[32];
};
#pragma pack(pop)
static_assert(sizeof(QkOverlayItem) == 44);
// Item 258 (after 257 or in its place): the address of the path of the
// overlay file that the page shows (system code, Windows or Linux path),
// an overlay beside the form that no printer holds. The library draws it
// in place of item 257's overlay.

// The colour table of msetdtc: colour numbers from `start`, red, green
// and blue from 0 to 255.
struct QkColourTable {
  WORD start;  // 0
  WORD count;  // 32
  WORD rgb[32][3];
};
static_assert(sizeof(QkColourTable) == 196);

// Codes of the text attribute list (msettfat): a 16-bit total length and
// count, then each code with its 16-bit values; code 15 carries two
// addresses (the single-byte and double-byte face names, system code).
#define QK_TEXT_SIZE 2         // unit (3: 1/1440 inch), size
#define QK_TEXT_FORM 3         // 1 normal, 5 double width, 6 double height, 2 both
#define QK_TEXT_SHAPE 4        // 1 half width, 2 subscript, 3 superscript
#define QK_TEXT_PERCENT 5      // horizontal percent, vertical percent
#define QK_TEXT_PITCH 7        // unit (3: 1/1440, 4: 1/7200 inch), advance
#define QK_TEXT_COLOUR 10      // colour number, or 8 with code 14
#define QK_TEXT_RGB 14         // red, green, blue
#define QK_TEXT_FACES 15       // two addresses
#define QK_TEXT_BOLD 16        // 0 or 1
#define QK_TEXT_ITALIC 17      // 0 or 1
#define QK_TEXT_VERTICAL 18    // 0 or 1
#define QK_TEXT_MAX_BYTES 4100  // a text request's codes: 4,096 bytes and one item

// A text request (mputtf): the baseline point, the byte count and the
// codes.
struct QkTextRequest {
  LONG x;
  LONG y;
  DWORD count;
  BYTE codes[QK_TEXT_MAX_BYTES];
};

// Lines and fills. msetlnk takes the line kind (1 solid, 2 dashed, 3
// dotted, 4 dash-dot, 6 dash-dot-dot, 0 the dash block's own lengths) and
// the dash block of six 16-bit lengths; msetlnw the width, msetolcps the
// cap (0 butt, 1 round, 2 square), msetlnc and msetfec a colour number of
// the msetdtc table. msetolnv switches outlines of fills (0 off, 1 on),
// msetflis sets the interior style (3: the msethi pattern), msethi the
// pattern (0 a tint of the grey percent, 11 solid, 12 to 20 the shading
// tiles 1 to 9) with its grey percent.
#define QK_DASHES 6
typedef LONG (*QkSetlnkFn)(QkHandle stream, const LONG* kind, const WORD* dashes);
typedef LONG (*QkSetWordFn)(QkHandle stream, const LONG* value);  // msetlnw, msetolcps, msetlnc, msetolnv, msetflis, msetfec
typedef LONG (*QkSethiFn)(QkHandle stream, const LONG* pattern, const LONG* grey);
// mputpl (a polyline) and mputplg (a filled polygon): the point count and
// x, y pairs.
typedef LONG (*QkPointsFn)(QkHandle stream, const LONG* count, const LONG* points);

// Arcs (mputacax, outline) and sectors (mputacca, filled): the centre, the
// start and end directions (the arc runs counter-clockwise on the page
// from the one to the other) and the radius; then a zero word.
struct QkArcBlock {
  LONG centreX, centreY;
  LONG startX, startY;
  LONG endX, endY;
  LONG radius;
};
static_assert(sizeof(QkArcBlock) == 28);
#pragma pack(push, 2)
struct QkSectorBlock {
  QkArcBlock arc;
  WORD one;  // 1
};
#pragma pack(pop)
static_assert(sizeof(QkSectorBlock) == 30);
typedef LONG (*QkPutacaxFn)(QkHandle stream, const QkArcBlock* arc, const LONG* zero);
typedef LONG (*QkPutaccaFn)(QkHandle stream, const QkSectorBlock* sector, const LONG* zero);

// The media block of msetmda: the image file placed in a box. The media
// kind (1 bitmap, 3 TIFF and the like, 5 BMP, PNG and others, 6 JPEG, 7
// WMF, 8 EMF, 9 kind 8's), unit 2, the full path's address (aligned for
// it: 48 bytes in all), the box, and five switches: 1 stretch to the box,
// 2 keep the picture's proportions, 3 centre it, 4 and 5 clip it to the
// box across and down.
struct QkMediaBlock {
  WORD kind;
  WORD unit;  // 2
  const char* path;
  LONG x, y, width, height;
  WORD switches[5];
  WORD zero[3];
};
static_assert(sizeof(QkMediaBlock) == 48);
typedef LONG (*QkSetmdaFn)(QkHandle stream, const QkMediaBlock* media);

// Barcodes. mlocbb draws a one-dimensional barcode of a library kind (0 to
// 23) from its geometry (position, size, direction; dots of 1/1440 inch),
// a data block (32-bit length, then the bytes) and a 64-byte attribute
// block of 16-bit words; mlocmwb a data barcode (geometry without
// direction, at most 34 bytes, nine attribute words); mloc2bb a
// two-dimensional code (kind 1 or 2, a count of 1, a data block of a zero
// word, the length and the bytes, sixteen attribute words).
struct QkBarGeometry {
  LONG x, y, width, height;
  LONG directionX, directionY;
};
static_assert(sizeof(QkBarGeometry) == 24);
struct QkBoxGeometry {
  LONG x, y, width, height;
};
#define QK_BAR_WORDS 32
#define QK_DATA_BAR_WORDS 9
#define QK_2D_WORDS 16
#define QK_DATA_BAR_MAX 34
typedef LONG (*QkLocbbFn)(QkHandle stream, const QkBarGeometry* geometry, const LONG* kind, const BYTE* data,
                          const WORD* attributes);
typedef LONG (*QkLocmwbFn)(QkHandle stream, const QkBoxGeometry* geometry, const LONG* kind, const BYTE* data,
                           const WORD* attributes);
typedef LONG (*QkLoc2bbFn)(QkHandle stream, const QkBoxGeometry* geometry, const LONG* kind, const LONG* count,
                           const BYTE* data, const WORD* attributes);

// Capability bits that minqqkv answers.
#define QK_CAP_2D_CODES 0x01
#define QK_CAP_LEVEL7_PARAMETERS 0x04
#define QK_CAP_BARCODES1 0x08
#define QK_CAP_LEVEL7 0x10
#define QK_CAP_LEVEL8 0x20
#define QK_CAP_FINE_PITCH 0x80

// The library's error codes (mgeterr, the level block, mtrmqkv's answer).
#define QK_ERROR_BAD_CALL 1001        // no such stream, a missing block, a malformed list
#define QK_ERROR_SEQUENCE 1002        // drawing with no page open, a page begun twice
#define QK_ERROR_NO_MEMORY 1003
#define QK_ERROR_TOO_MANY 1004        // every stream slot in use
#define QK_ERROR_OUTPUT_FILE 2001     // the output file cannot be made, written or renamed
#define QK_ERROR_TEXT 2004            // text that does not convert
#define QK_ERROR_FONT 2005            // a face that no installed font serves
#define QK_ERROR_MEDIA 2006           // a media file missing, unreadable or of a kind not drawn
#define QK_ERROR_SUBMIT 4001          // the print system refused the job (the file is kept)
#define QK_ERROR_BARCODE_DATA 3501    // barcode data the barcode library refuses
#define QK_ERROR_2D_DATA 3522         // two-dimensional code data the library refuses
#define QK_ERROR_OVERLAY 8101         // the page's overlay is not in the overlay folder, or no overlay
#define QK_ERROR_NOT_SUPPORTED 9001   // an entry this library does not carry out

// The entries, bound by name (the library defines them with C linkage).
typedef QkHandle (*QkIntqkvFn)(QkLevelBlock* level, QkCodeBlock* code, const BYTE* openList);
typedef LONG (*QkTrmqkvFn)(QkHandle stream, LONG* cancel);
typedef LONG (*QkGeterrFn)(QkHandle stream, LONG* code);
typedef LONG (*QkInqqkvFn)(LONG* capabilities, LONG* word1, LONG* word2);
typedef LONG (*QkSetbwpFn)(QkHandle stream, const BYTE* pageList);
typedef LONG (*QkChgpagFn)(QkHandle stream);
typedef LONG (*QkSetdtcFn)(QkHandle stream, const QkColourTable* table);
typedef LONG (*QkSettfatFn)(QkHandle stream, const BYTE* attributes);
typedef LONG (*QkPuttfFn)(QkHandle stream, const BYTE* request);
