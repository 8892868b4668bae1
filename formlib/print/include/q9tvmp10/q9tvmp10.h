// The print engine: its exported print API, the caller areas that cross it
// (feedback area, open area), the status word and status context of every
// call, and the records that the output back-ends share with the core
// (device information DITBL, printer information PRINF, the common head of
// a device block) together with the seam through which a back-end plugs in.
#pragma once

#include <cstddef>

#include "q9tvmp11/q9tvmp11.h"
#include "q9tvmp12/q9tvmp12.h"

// ---------------------------------------------------------------------------
// Status word: return code in bits 8-15 (first character) and 0-7, site in
// bits 16-23, group in bits 24-31. Only 0x3030 is success.
#define MP_STATUS_OK 0x3030u
constexpr DWORD MpStatusWord(char first, char second, BYTE site, BYTE group) {
  return (DWORD(group) << 24) | (DWORD(site) << 16) | (DWORD(BYTE(first)) << 8) | BYTE(second);
}

// The guard value of DolpOpenPPEx, stamped into bytes 252-255 of an open
// area prepared for it (the display engine's open stamps the same value).
#define MP_OPEN_GUARD 0x5A4D5050u

// ---------------------------------------------------------------------------
// Bytes 38-79 of a display "#FMT", "#MDT" or "#SPR" request: the first two
// bytes of the item name, the caller's buffers for the field layout and the
// two attribute tables with their sizes, and the search result buffer.
struct __attribute__((packed)) MpCheckBuffers {
  char itemNameHead[2];
  void* layoutBuffer;      // 40
  void* attributeBuffer1;  // 48
  void* attributeBuffer2;  // 56
  WORD layoutSize;         // 64
  WORD attributeSize1;     // 66
  WORD attributeSize2;     // 68
  WORD searchCapacity;     // 70: "#SPR": the result buffer's capacity
  void* searchResult;      // 72: "#SPR": the result buffer
};
static_assert(sizeof(MpCheckBuffers) == 80 - 38);

// The feedback area: 256 bytes owned by the caller, given to every call but
// the window call. Offsets before the first pointer (100) are the
// documented ones; a pointer widens its slot.
struct MpFeedbackArea {
  char recordKind[2];      // 0: "  " data, "CT" control, "FW" line shift, "PW" partition
  union {
    char recordName[8];    // 2: group or field name, blank-padded
    struct {
      char recordNameHead[6];
      WORD itemNumberOut;  // 8: display engine, out: the item number of the field read
    };
  };
  char formName[8];        // 10: blank-padded; all blanks: no form name
  char verb[4];            // 18: control verb or positioning word
  char parameter[2];       // 22: two-digit parameter of some verbs
  DWORD callerWord;        // 24: display engine: the caller's word, returned in its completion
                           //     and matched by a read's cancel
  DWORD optionWord;        // 28: display engine: option bits of a read or write
  WORD partitionNumber;    // 32: display engine: the window partition (0 = 1)
  char scope;              // 34: display engine: 'A', 'V', 'X' output scope, 'R' read rule
  BYTE reserved35;         // 35
  WORD fieldNumber;        // 36: display engine: field number of a one-field scope
  union {
    char itemName[6];      // 38: display engine: item name ("@ALLF ", "@ALLVD")
    // Display requests that name buffers of the caller: the three pointers
    // of "#FMT" and "#MDT" stand at 40, 48 and 56 as on 32 bits, so their
    // 16-bit sizes (44, 52, 60 there) follow them at 64; the "#SPR" result
    // buffer stands at 72 with its capacity (76 there) at 70.
    MpCheckBuffers check;
  };
  char returnCode[2];      // 80: out
  union {
    WORD lineNumber;       // 82: out, 1-based line on the form
    WORD frameSizeValue;   // 82: display open, out: the session frame's size value
  };
  union {
    DWORD status;          // 84: out, the whole status word
    struct {
      WORD cellHeight;     // 84: display open, out: the cell height in pixels
      WORD cellWidth;      // 86: display open, out: the cell width in pixels
    };
  };
  char keyName[4];         // 88: display engine, out: the key that ended a read ("PF03")
  union {
    DWORD recordLength;    // 92: in, 0 = default
    DWORD notifyWindow;    // 92: display engine: the request's notification window (0: the session's)
  };
  WORD pageNumber;         // 96: out, pages output + 1 (after close: pages output)
  BYTE reserved98[2];      // 98
  union {
    const char* longFormName;  // 100: with open flags bit 28
    char groupNameOut[6];      // 96 of the 32-bit layout: display read, out: the group of the last item
  };
  // Display members from here keep the distance from fieldNumberOut that
  // the 32-bit layout gives them.
  WORD fieldNumberOut;     // 104 of the 32-bit layout: display engine, out: the field an input ended in
  WORD itemNumberOut2;     // 106: display engine, out: the item number of that field
  BYTE pendingKeyClass;    // 108: display read, out: the class of the first event still queued
  char dataStored;         // 109: display read, out: ' ' field data were stored, 'N' not
  WORD cursorPosition;     // 110: display read, out: the cursor in the current field, from 1
  char pageIndicator;      // 112: display read and write, out: 'P' the page changed, ' ' not
  char insertIndicator;    // 113: display read, out: 'I' insert mode on, ' ' off
  WORD pageShown;          // 114: display write, out: the page now shown
  BYTE keyBytes[2];        // 116: display read, out: the bytes of the key that ended it
  WORD keyValue;           // 118: display read, out: the 16-bit value of that key
  char scrollLetter;       // 120: display read, out: the last scroll letter
  BYTE reserved121;
  WORD thumbLine;          // 122: display read, out: the last thumb line
  WORD thumbColumn;        // 124: display read, out: the last thumb column
  WORD displayLines;       // 126: display write: the window's extent words (0: the form's lines)
  WORD displayFirstLine;   // 128: (0: 1)
  WORD displayColumns;     // 130: (0: the form's columns)
  WORD displayFirstColumn; // 132: (0: 1)
  WORD maximumLength;      // 134: display read: the longest input in characters (0 none)
  WORD startPosition;      // 136: display read: the input's start in the field (1-based, 0 none)
  BYTE reserved138[2];
  BYTE characterSize;      // 140: display read: the character-size mode of class 3 and 4 fields
  BYTE reserved141[2];
  char highlightCharacter; // 143: display write: the character highlighted
  BYTE reserved144[2];
  char highlightColour;    // 146: display write: its colour letter
  BYTE reserved147[5];
  char menuName[8];        // 152 of the 32-bit layout: display open: the initial menu, blank-ended
  WORD menuResources[2];   // 160, 162 of the 32-bit layout: its two resource values
  const void* userFormData;  // 164: form data of the user-form control records
  DWORD formEntryValue;    // 168: display "#EVD": the 32-bit value of the form entry
  LONG detail;             // 172: out
  union {
    DWORD detail2;         // 176: out
    DWORD optionItem;      // 176: display "#MDT" and "#FMT" with qualifier "IT": the item value
  };
  BYTE optionFlags;        // 180: display "#MDT" and "#FMT": option bits 0x1 and 0x2
  BYTE reserved181;
  char formEntryKind;      // 182: display "#EVD": the entry's kind letter ('B', 'T')
  BYTE reserved183;
  union {
    const void* dateRecord;  // 184: caller's date and time record, or null
    const void* keyList;     // 184: display "FK" read: the caller's key list
  };
  union {
    WORD partitionIndex;   // 188: out
    WORD pageRequest;      // 188: display write: the page to show (0: the current one)
  };
  WORD partitionCount;     // 190: out
  DWORD pageNumber32;      // 192: out
  union {
    struct {
      DWORD writerValue;   // 196: out
      BYTE reserved200[4];
    };
    const void* callerLineTable;  // 196: display write (option 0x0800): the caller's ruled-line table
  };
  DWORD formatSize;        // 204: display requests: the target's format size
  DWORD formRecordLength;  // 208 of the 32-bit layout: display engine: the form's record length or number
  WORD cancelKeyNumber;    // 212: display cancel: the key number of the read to cancel
  WORD clickedItem;        // 214: display mouse read, out: the item clicked
  BYTE reserved216[4];
  const char* formNamePointer;  // 220: display engine: the form name when bytes 10-17 name none
  // Display pointers whose 32-bit places (172, 192, 200) print members
  // hold here.
  const void* charAttributeTables;  // 172 of the 32-bit layout: display write (option 0x0800)
  const void* inquiryBlock;         // 192: display "#ISC"
  const void* callerBoxTable;       // 200: display write (option 0x0800): the caller's box table
  BYTE reserved272[4];
  DWORD controlParameter;  // 252: 32-bit parameter of some control verbs
};
static_assert(offsetof(MpFeedbackArea, optionWord) == 28);
static_assert(offsetof(MpFeedbackArea, scope) == 34);
static_assert(offsetof(MpFeedbackArea, fieldNumber) == 36);
static_assert(offsetof(MpFeedbackArea, returnCode) == 80);
static_assert(offsetof(MpFeedbackArea, status) == 84);
static_assert(offsetof(MpFeedbackArea, recordLength) == 92);
static_assert(offsetof(MpFeedbackArea, pageNumber) == 96);
static_assert(offsetof(MpFeedbackArea, longFormName) >= 100);
static_assert(offsetof(MpFeedbackArea, itemName) == 38);
static_assert(offsetof(MpFeedbackArea, check) + offsetof(MpCheckBuffers, layoutBuffer) == 40);
static_assert(offsetof(MpFeedbackArea, check) + offsetof(MpCheckBuffers, searchResult) == 72);
static_assert(offsetof(MpFeedbackArea, itemNumberOut) == 8);
static_assert(offsetof(MpFeedbackArea, frameSizeValue) == 82);
static_assert(offsetof(MpFeedbackArea, cellHeight) == 84);
static_assert(offsetof(MpFeedbackArea, cellWidth) == 86);
static_assert(offsetof(MpFeedbackArea, keyName) == 88);
static_assert(offsetof(MpFeedbackArea, notifyWindow) == 92);
// The display members after the first pointer keep their distance from
// fieldNumberOut that the 32-bit layout gives them.
static_assert(offsetof(MpFeedbackArea, keyBytes) - offsetof(MpFeedbackArea, fieldNumberOut) == 116 - 104);
static_assert(offsetof(MpFeedbackArea, menuName) - offsetof(MpFeedbackArea, fieldNumberOut) == 152 - 104);
static_assert(offsetof(MpFeedbackArea, highlightColour) - offsetof(MpFeedbackArea, fieldNumberOut) == 146 - 104);
static_assert(offsetof(MpFeedbackArea, pageShown) - offsetof(MpFeedbackArea, fieldNumberOut) == 114 - 104);
// The print members after the first pointer keep their places of this
// layout: the display members beside them change none.
static_assert(offsetof(MpFeedbackArea, userFormData) == 176);
static_assert(offsetof(MpFeedbackArea, detail) == 188);
static_assert(offsetof(MpFeedbackArea, optionFlags) == 196);
static_assert(offsetof(MpFeedbackArea, dateRecord) == 200);
static_assert(offsetof(MpFeedbackArea, partitionIndex) == 208);
static_assert(offsetof(MpFeedbackArea, writerValue) == 216);
static_assert(offsetof(MpFeedbackArea, formatSize) == 224);
static_assert(offsetof(MpFeedbackArea, formNamePointer) == 240);
static_assert(offsetof(MpFeedbackArea, controlParameter) == 276);
static_assert(sizeof(MpFeedbackArea) == 280);
static_assert(offsetof(MpFeedbackArea, cancelKeyNumber) - offsetof(MpFeedbackArea, formRecordLength) == 212 - 208);

// The record of a "CHKP" control record (check request): the group to
// check, its placement type and line count, the data reference and, by the
// qualifier (feedback bytes 22-23), the named group ("PT") or a position
// ("PG", "FR"). The check data proper starts at byte 8.
struct MpCheckPointRecord {
  char groupName[8];
  WORD placement;
  WORD lineCount;
  const void* data;        // the record data of the group to measure
  DWORD position;          // "PG", "FR"
  const char* namedGroup;  // "PT": 6-character group name
};

// The record of an "XMEM" control record: the caller's memory buffer.
struct MpMemoryBlockRecord {
  DWORD length;
  const void* address;
};

// Open area flags (bytes 4-7).
#define MP_OPEN_ENV_PRIORITY 0x00100000u   // bit 20: the environment's given settings win over the form's
#define MP_OPEN_ENV_PRINTER 0x00200000u    // bit 21: the environment's printer settings win too
#define MP_OPEN_COLOUR_LIST 0x00400000u    // bit 22: colour list at 240 given
#define MP_OPEN_PREVIEW 0x00800000u        // bit 23: preview value at 244 given
#define MP_OPEN_NO_CONVERSION 0x02000000u  // bit 25: set = conversion switch off
#define MP_OPEN_TRACE_ATTRS 0x08000000u    // bit 27: trace the field attribute table
#define MP_OPEN_LONG_NAME 0x10000000u      // bit 28: long form name in the feedback area
#define MP_OPEN_FIELD_ATTRS 0x40000000u    // bit 30: field attribute table at 24 given
#define MP_OPEN_PAGE_CONTROL 0x80000000u   // bit 31: page-control mode

// One entry of the caller's field attribute table (open area byte 24, open
// flag bit 30), indexed by the field's item number less 1. The caller fills
// it before each write; the engine only reads it.
struct MpFieldAttribute {
  DWORD attributes;    // 0: binary attributes: colour (low byte), emphasis bit 8, extra mark
                       //    0x10 bit 9, line kinds bits 10-11, decoration bits 12-13, bits 14-15;
                       //    the mixed-text mark in bit 4 of byte 2
  BYTE reserved4[4];
  BYTE fill[2];        // 8: fill character (one or two bytes; blank or NUL: none)
  BYTE reserved10[6];
  BYTE area[8];        // 16: the field's 8-byte attribute area (form flags 0x02 and 0x04)
};
static_assert(sizeof(MpFieldAttribute) == 24);

// The open area: 256 bytes owned by the caller, first argument of the opens.
struct MpOpenArea {
  BYTE codeType;             // 0: 0 system code, 1-7 and 16 the code systems
  BYTE tableFlags;           // 1: bit 7 the fourth open argument is a print information table
  BYTE codeSwitch;           // 2
  BYTE codeOption;           // 3
  DWORD flags;               // 4
  DWORD defaultRecordLength; // 8
  DWORD ownerWindow;         // 12: 0 none
  BYTE recordSwitch;         // 16
  BYTE reserved17[7];
  const MpFieldAttribute* fieldAttributes;  // 24
  void* formContext;         // 28: out, the output's form cache (PMedChange)
  DWORD handleIndex;         // 32: during the open
  LONG outputIndex;          // 36: 0 ... N-1, or -1 without distribution
  BYTE reserved40[200];
  const BYTE* colourList;    // 240: 4-byte entries ended by a zero mark byte
  DWORD previewValue;        // 244
  DWORD backendValue;        // 248
  DWORD guard;               // 252: MP_OPEN_GUARD for DolpOpenPPEx
};
static_assert(offsetof(MpOpenArea, fieldAttributes) >= 24);
static_assert(offsetof(MpOpenArea, defaultRecordLength) == 8);

// ---------------------------------------------------------------------------
// The status context of a call (one in every output control block).
struct MpStatusContext {
  DWORD status;
  LONG detail;
  DWORD detail2;
  DWORD savedStatus;  // MP_STATUS_OK while none is saved
  LONG savedDetail;
  DWORD savedDetail2;
  EXMPTBL* module;
  void* log;             // the output's print log context
  const char* name;      // text named in error messages
  const char* message;   // "OPEN error." ...
  BYTE eventLogKind;     // 0 error, 1 information, 2 warning
  BYTE eventLogged;      // 1 once an error entry went to the event log
};

// ---------------------------------------------------------------------------
// Printer information, filled by the back-ends (the core only tests it).
#define MP_PRINTER_STREAM 14
#define MP_PRINTER_PDF 15
#define MP_PRINTER_XML 16
#define MP_PRINTER_UNICODE 18
// Capability bits.
#define MP_CAP_ID_READ 0x00000002u
#define MP_CAP_BARCODE_READ 0x00000008u
// Aligned to 8 so that the sub-area after it in an output's block stays
// aligned for its pointers.
struct alignas(8) PRINF {
  char tag[8];             // "PRINF"
  BYTE modelKind;          // 14 stream, 15 PDF, 16 XML, 18, others by family
  BYTE family;             // families 4 and 6 widen ruled lines; 4, 6, 10, 11 take long faces
  BYTE printerClass;       // 3 and 5 keep orientation 3
  BYTE paperHandling;      // 1, 3, 5
  WORD resolutionX;        // dpi
  WORD resolutionY;
  DWORD capabilities;      // MP_CAP_*: ID read, barcode read, ID write, drawn barcode ...
  BYTE doubleByteCaps;     // rotation, layouts A and B, style, enlargement, device fonts
  BYTE singleByteCaps;
  BYTE capabilityByte;     // bits 2 and 3
  BYTE offsetByte;         // bits 0 and 5
  WORD deviceFlags;        // bit 3, 4, 5, 6, 8; bit 12 keeps overlays by number
  BYTE overlayCapacity;
  BYTE paperFeedKind;      // 1 and 2 cut sheets
  char printerType[12];
  // The printer family's own fields, in the Windows printer back-end's
  // order; the role fields above are derived from them by the family table
  // (docs/print-engine.md, "Printer information").
  BYTE outputClass;        // 1 for every printer family and file output
  WORD functionFlags;      // 2 or 3; bit 5 bitmap copy, bit 6 DIB stretch
  BYTE capByte1, capByte2, capByte3;  // file outputs only
  BYTE colour;             // 1: colour printer
  BYTE capByte4;
  BYTE capByte5;           // 0 or 14
  DWORD capWord6;
  WORD commandSupport;     // MP_CMDSUP_*
  BYTE capByte7;           // 1 or 3
  BYTE capByte8;           // 16
  BYTE duplexForms;        // bit 0 duplex offered
  BYTE capByte9;
  WORD capWord10;          // file outputs only
  BYTE capByte11;          // file outputs only
  BYTE capByte12;
  WORD commandMasks[2];    // 3871 and 26399 for every printer family
  WORD overlayCapability;  // 0x10; bit 0 the printer holds overlays itself
  BYTE continuousPaper;    // the driver is marked for continuous forms
  BYTE specialPageControl; // set by the special-device open
  BYTE generalDriver;      // 1 for the general family (and PDF)
};

// What a PDF output takes from its print environment; the stream
// back-end's file-output set-up fills it before the PDF back-end's open.
struct MpPdfSettings {
  const char* settingFile;      // the writer library's setting file
  const char* outputFile;       // the PDF file; "": a temporary file is made
  DWORD option;                 // the writer's third option word
  BYTE deleteOutput;            // 1: the file is removed once written
  BYTE textOption;              // 0 and 1 take the writer's second text entry
  BYTE noAsciiEbcdic;           // 1: no ASCII-EBCDIC module is used
  const char* faces[4];         // ANK mincho, kanji mincho, ANK gothic, kanji gothic; null: default
  BYTE substituteSjis[2];       // two-byte Shift-JIS replacement
  BYTE substituteSjisHalf;      // one-byte Shift-JIS replacement
  BYTE substituteRecord[4];     // double-byte replacement in the record code
  BYTE substituteRecordLength;
  BYTE substituteRecordHalf[2]; // single-byte replacement in the record code
  BYTE substituteRecordHalfLength;
  // Boxes, page control, images and barcodes.
  BYTE hatchSwitch;             // 1: grey shading by pattern; 0: a tint of the fill colour
  LONG printOffsets[2][2];      // (x, y) in 1/100 point, portrait and landscape; x -1: none
  BYTE scaling;                 // 1: pages are scaled by scaleMode
  BYTE scaleMode;               // 0 by the form's paper, 1 and 2 by percentage; percentage 0: fit
  WORD scalePercent;
  LONG formSize[2];             // the form's width and height, 1/100 point (the fit's source)
  BYTE targetSwitch;            // 0 the page less 2834 each way, 1 targetSize
  LONG targetSize[2];
  BYTE independentAxes;         // 1: the fit scales the axes apart
  const char* backgroundPattern;  // a background file of every page; null or "": none
  const char* overlayFolder;    // where overlay files are searched
  const char* mediaFolder;      // where background images are searched
  BYTE continueOnError;         // 1: background and overlay failures let the page go on
  DWORD savedStatus;            // the first such failure
  LONG savedDetail;
  BYTE resolutionMode;          // 2: images are placed at imageResolution
  WORD imageResolution[2];      // dpi, x and y
  LONG barWidth;                // NW-7 and Code 39 bar width, 1/100 point; 0 the library's
  BYTE narrowRatio, wideRatio;  // wide to narrow ratio values; both 0: 3.0
  BYTE textPosition;            // 2: the barcode text position switch
};
// Bits of PRINF::commandSupport.
#define MP_CMDSUP_ID_READ 0x0002
#define MP_CMDSUP_ID_WRITE 0x0004
#define MP_CMDSUP_BARCODE_READ 0x0008
#define MP_CMDSUP_BARCODE_DATA 0x0010   // device command 66
#define MP_CMDSUP_BARCODE_BARS 0x0080   // device command 67
#define MP_CMDSUP_2D_CODES 0x1000       // QR Code symbols in device command 67

// Device kinds of DITBL.
#define MP_DEVICE_PRINTER1 1
#define MP_DEVICE_PRINTER2 2
#define MP_DEVICE_PRINTER3 3
#define MP_DEVICE_FILE 4

// Device state flags.
#define MP_DEVSTATE_OPENED 0x01
#define MP_DEVSTATE_FLUSH_PENDING 0x10
// Control flags.
#define MP_CONTROL_ENV_BIT3 0x08
#define MP_CONTROL_CANCEL 0x10
#define MP_CONTROL_PREVIEW 0x40
// Window flags.
#define MP_WINDOW_USES_OWNER 0x01
#define MP_WINDOW_OWNER_SET 0x02

// The bookmark of the next page of a PDF output, filled by the "BKMK"
// control record; the page control sets `pending` when `count` is not 0,
// and the PDF back-end writes the bookmark and clears both.
struct MpBookmarkBlock {
  BYTE pending;
  BYTE count;              // bookmarks given since the last page (at most 255)
  BYTE truncated;          // the title was cut to 512 bytes
  BYTE spare;
  DWORD word0, word4;      // the record's 32-bit words at 0 and 4
  BYTE codes[2];           // the record's bytes 8 and 9 in the system code
  WORD words[4];           // the record's 16-bit words at 10, 12, 14 and 16
  WORD titleLength;        // bytes of the title
  BYTE title[512];         // UCS-2
};

// The engine's paper codes and their sizes in 1/7200 inch (the millimetre
// sizes times 7200 / 25.4); code 0 ends the table.
struct MpPaperSize {
  WORD code;
  LONG width, height;
};
extern "C" const MpPaperSize MpPaperSizes[];

struct OVNAME;
struct MpOutput;  // the output control block (DOLCT)

// Colour table entry: three colour bytes and a spare byte.
struct MpColour {
  BYTE c[3];
  BYTE spare;
};
#define MP_COLOURS 176

// The device information table.
// A line-break character list: its head (maximum, count, code kind) and
// 8-byte entries (kind at 0: 1 one byte, 2 two bytes, 3 and 4 a 4-byte
// escape; the character's bytes at 4 to 7).
struct MpBreakEntry {
  BYTE kind;
  BYTE spare[3];
  BYTE bytes[4];
};
static_assert(sizeof(MpBreakEntry) == 8);
struct MpBreakListHead {
  WORD maximum;
  WORD count;
  BYTE codeKind;           // the code the entries are written in
  BYTE spare[3];
};
template <WORD N>
struct MpBreakList {
  MpBreakListHead head;
  MpBreakEntry entries[N];
};
// The line-break tables of an output: table A must not start a line, table
// B must not end one; the print environment's and the form's lists, and the
// built-in hanging and compressible characters.
struct MpBreakTables {
  MpBreakList<100> environmentA, environmentB;
  MpBreakList<255> formA, formB;
  MpBreakList<8> hanging;
  MpBreakList<32> compressible;
};

// Text settings of the Windows printer back-end: the print environment's
// faces and the switches that font selection, text output and the code
// conversion of output text read (filled at the back-end's open, or by the
// caller of its entries). Null faces are not given.
struct MpWinTextSettings {
  const char* ankDefault;       // the environment's ANK face (ANKFONT)
  const char* japaneseDefault;  // the environment's Japanese face (FONTFACE)
  const char* gothicJapanese;   // Gothic faces by kind
  const char* gothicAnk;
  const char* minchoJapanese;   // Mincho faces by kind
  const char* minchoAnk;
  const char* commonMincho;     // tried after the Mincho face of the kind
  BYTE fontCheck;               // not 0: no device-font search, no Shift-JIS check
  BYTE gothicDeviceFont;        // 1: the Gothic chain searches the device fonts
  BYTE charsetSwitch;           // 1: a measuring font takes the face's character set
  BYTE cellHeightSwitch;        // 1: LOGFONT heights are cell heights, no 720-twip rounding
  BYTE doubleHeightSwitch;      // 1: double height stays with superscript and subscript
  BYTE topAlign;                // 1: text is placed by the top of its cell
  BYTE unicodeFont;             // 1: a UCS-2 output takes fonts that are not Shift-JIS
  BYTE vudSwitch;               // 1: EUC records carry VUD kana
  BYTE singleByteByIconv;       // set by the conversion set-up: no ASCII-EBCDIC library
  BYTE glyphOption;             // 1, 2: the display-information option
  WORD userDefinedArea;         // high byte EUC form (1, 3), low byte first user-defined row
  const char* glyphPaths[2];    // the glyph library's two path texts
  const char* glyphModule;      // the glyph library's module file and entry
  const char* glyphEntry;
  DWORD glyphInfoSize;          // bytes of the glyph information buffer
};

// Ruled lines, boxes and barcodes of the Windows printer back-end, filled
// from the print environment at open (or by the caller of its entries).
struct MpWinFigureSettings {
  BYTE lineModule;     // 1: every ruled line and box goes to the overlay drawing module
  BYTE lineOutline;    // 1: the module's line attributes carry the outline bit
  BYTE opaqueFill;     // 1: fills drawn by the module are opaque (with lineModule on)
  LONG barcodeGap;     // NW-7 and Code 39 inter-character gap, 1/7200 inch; 0 none
  WORD barcodeNarrow;  // narrow and wide ratio units; both 0: the library's default
  WORD barcodeWide;
  WORD quietZoneMode;  // 1 quiet zones inside the rectangle, 2 outside; other: the default
};

// Media (images, metafiles, OLE objects) and the background pattern of the
// Windows printer back-end, filled from the print environment at open (or
// by the caller of its entries).
struct MpWinMediaSettings {
  BYTE kindOverride;           // 1: a file's extension names its media kind even when the caller gives one
  WORD defaultResolution[2];   // dpi of images that state none, x and y; 0xFFFF: none
  BYTE patternSuppressed;      // 1: no background pattern is drawn
  BYTE backgroundOverlay;      // 1: a background file that is no media is drawn as an overlay
  BYTE resolutionMode;         // 0 the printer's, 1 the fixed pairs, 2 the picture's own
  BYTE resolutionVariant[2];   // 2 in the first: metafiles by their own; bit 0 of the second: the printer's
  BYTE transparencyMethod;     // 0 TransparentBlt, 1 raster masks
};

// What a page-description stream output (printer model kind 14) takes
// from its print environment: the stream file, the printer it is meant
// for and the parts of its print command text.
struct MpStreamSettings {
  const char* outputFile;          // the stream file
  const char* printerName;         // may be empty
  char printerInUse[260];          // set when the stream starts
  BYTE specialDevice;              // 1: a special-device output
  BYTE noAsciiEbcdic;              // 1: no ASCII-EBCDIC conversion is set up
  BYTE noBanner;                   // 1: "-o nobanner"
  WORD commandCopies;              // "-n"; 0 none
  const char* commandDestination;  // "-d"; null or "" none
  WORD messageSettings[2];         // "-s" unless the first is 1 or the second is not 0
  const char* commandOptions;      // "-y op=.../kol5"; null or "" none
  const char* commandTitle;        // "-t"; null or "" none
  // Page parameters that the page attributes and the PDF settings do not
  // hold (the stream takes its scale, print offsets and form size from
  // the PDF settings, which serve every file output).
  BYTE paperForm;                  // 2: paper by code, source, tray and duplex; other: by size
  const char* fileNameText;        // the environment's text of the file-name parameter
  const char* formPath;            // the current form file
  const char* generalPaperName;    // the paper name of a paper given by size
  BYTE bindingFlag;                // 1: the binding side is the short edge
  BYTE layoutWord;                 // 1 two pages a sheet, 2 four, 3 four in the second order
  BYTE formRotation;               // the form's rotation flags: bit 4 portrait, bit 5 landscape
  const char* overlayName;         // the page's overlay; null or "" none
  WORD overlayCopies;
  BYTE finePitch;                  // 1: text pitch in 1/7200 inch when the library takes it
  BYTE checkCharacter;             // barcodes' check characters: 0, 1 or 2 and more
};

// The XML information of an XML output (printer model kind 16): what the
// core's XML output control fills at open, for every read and write and
// for the control records "XMEM", "XINF" and "XFIL", and what the XML
// back-end hands to the XML library. It begins with the request's form
// name, the head of the caller's record that the library reads.
#define MP_XML_FILE_NAME_SIZE 520
#define MP_XML_VALUE_SIZE 16
struct MpXmlInfo {
  char formName[8];          // the request's form name, blank-padded
  void* workBuffer;          // the output's XML work buffer
  BYTE settings[4];          // mode (2, or 0), constant 1, code option, output code kind
  BYTE recordCodeKind;       // code system of the record data
  BYTE moreSettings[6];      // zoned-sign switch, sheet flag, double-width mode, box character,
                             // no-initial-value flag, attribute flag
  const char* formFolder;
  const char* writerName;    // "pmd" when the environment names none
  BYTE flagBytes[2];         // the two layout bytes
  WORD optionCharacters;     // the 2-byte value
  BYTE optionByte;
  BYTE detailBytes[4];       // FNC1 to FNC4
  const MpFieldAttribute* fieldAttributes;
  DWORD outputWord;          // the output's value after the check data
  BYTE modeBytes[2];         // low bytes of the environment's words at 912 and 914
  BYTE versionSetting;       // 1, 2 or 3; other values: none
  BYTE options[4];           // first to fourth option (barcode and QR length modes, two switches)
  BYTE unicodeCheck;         // 1: the XML text must be Unicode
  // "XMEM": the caller's memory block; `memorySupplied` until the back-end
  // took it, `memoryMode` while the output works on memory.
  BYTE* memory;
  DWORD memorySize;
  BYTE memorySupplied;
  BYTE memoryMode;
  // "XINF": where the information request puts the file name (520 bytes),
  // the value (16 bytes) and the result byte.
  char* fileNameOut;
  char* valueOut;
  BYTE* resultOut;
  // The record of a read or write: its address, its length (the bytes
  // written, or the bytes a read may fill) and its 6-character name.
  void* record;
  DWORD recordLength;
  char value[MP_XML_VALUE_SIZE];
  BYTE mode;                 // 1 read, 2 write: the mode of the next start
  char fileName[MP_XML_FILE_NAME_SIZE];  // "XFIL"
  BYTE started;              // the back-end started the document (the file name is fixed)
};

struct DITBL {
  char tag[8];             // "DITBL"
  BYTE deviceKind;         // MP_DEVICE_*
  MpColour* colours;       // MP_COLOURS entries
  PRINF* printer;
  BYTE deviceState;        // MP_DEVSTATE_*
  OVNAME* overlayNames;
  BYTE windowFlags;        // MP_WINDOW_*
  BYTE controlFlags;       // MP_CONTROL_*
  HWND ownerWindow;
  HINSTANCE moduleInstance;
  DWORD pageCounter;       // pages output
  DWORD backendValue;      // open area bytes 248-251
  MpOutput* output;
  EXMPTBL* module;
  MpStatusContext* statusContext;
  BYTE recordCodeSystem;
  BYTE outputCodeSystem;
  BYTE systemCodeSystem;
  DWORD previewValue;
  DWORD handleIndex;
  BYTE conversionSwitch;   // open flags bit 25 clear
  BYTE thirdCodeSwitch;    // always 1
  BYTE cancelOnError;      // 1: write and close errors become "92"
  WORD outputMode;         // 0x100, 0x200, 0x300
  BYTE fileOutputKind;     // 1 stream, 2 PDF, 3 XML
  BYTE printing;           // the platform reports printing
  // Page control.
  BYTE pageSelectionSkip;
  BYTE holdFlag;
  BYTE pageType;           // 1, 2, 3 or other
  BYTE lastPageTurned;     // the last page was of type 2 or 3
  BYTE pageOutputKind;     // set by the back-end at every page start
  BYTE overlayState[2];    // first and second flag byte of the page's overlay state
  LONG commonOffset;       // -1: none
  LONG originPairs[2][2];  // first and second origin pair (x, y)
  WORD shiftWord;
  BYTE marginSwitch;
  WORD offsetWord;
  BYTE deferErrors;        // 1: overlay mismatches are deferred
  DWORD deferredStatus;    // written by a back-end after the fact
  LONG deferredDetail;
  char* formName;          // 260 bytes: the form handed to the device
  char* checkAnswer;       // 520 bytes: answer of the environment file check
  BYTE* deviceOptions;     // 1,176 bytes; word at 108 receives the colour list
  BYTE* logState;          // byte 1: a log write failed, word at 4: its error
  BYTE* glyphBitmaps[2];   // horizontal and vertical, 8,192 bytes each
  BYTE widthMode;          // 0-3
  const DolpEnvRecord* environment;
  struct MpCommandInfo* commandInfo;  // made at the first command, freed at close
  struct MpCharTable* charTable;      // character control table, grown, never shrunk
  // Page control and record writing.
  BYTE feedKind;           // 2 cut-sheet feeder, 3 sheet feed in control mode 1
  BYTE paperSource;
  BYTE outputStacker;
  BYTE pageAttribute;      // the loaded form's page attribute byte
  BYTE formPageFlag;       // bit 14 of the form's page flags (control modes 2 and 4)
  MpBookmarkBlock bookmark; // the PDF bookmark of the next page ("BKMK")
  BYTE trialMark;          // a check request's trial write runs
  BYTE checkModeMark;      // a group is measured, not written
  BYTE emphasisWriting;    // the emphasis fields are being written
  BYTE overflowFlag;
  BYTE groupCheckMark;     // the group being written has its check bit
  LONG groupGrowth;        // extra height that variable fields added to the group
  LONG pageLength;         // page length of line-shift writes
  BYTE lineShiftMargin;    // line-shift writes keep the top and bottom margin
  BYTE unicodeSwitch;      // the output writes Unicode text fields
  const char* unicodeNames[4];  // the environment's Unicode names; the second is the conversion name
  BYTE postalMark;         // 1: the device prints postal codes itself
  BYTE printingFlags;      // bit 1: line tops may be rounded to printer dots
  BYTE blankFields;        // bit 0 keep blank fields, bit 1 a blank field was printed
  // Substitutes of characters that do not convert: in the record code
  // (set by the record code system) and in the system code (from the
  // print environment).
  BYTE substituteFull[4];
  BYTE substituteFullLength;
  BYTE substituteHalf[4];
  BYTE substituteHalfLength;
  char systemSubstituteFull[2];
  char systemSubstituteHalf;
  BYTE passCharacters;     // 1: single-byte characters go to Unicode unchanged
  BYTE widthCorrectionMode;  // full-width correction: 0 when a line does not fit, 1 always, 2 never
  // Rectangle fields.
  MpBreakTables breakTables;  // filled when a form is set
  BYTE compressLineStarts; // the printer compresses lines to pull must-not-start characters back
  BYTE forceHanging;       // hanging characters whatever the field says
  BYTE trimTrailingSpaces; // written lines drop their trailing spaces
  BYTE useThirdHeight;     // report modes measure against the third height
  BYTE failOnOverflow;     // report mode fails with `overflowStatus`
  DWORD overflowStatus;
  LONG pageOverflow;       // the largest overflow of the page
  BYTE underlineOffset;    // in 5 units below the characters; 0 none
  // Settings of the Windows printer back-end, filled from the print
  // environment at open (or by the caller of the back-end's entries).
  BYTE deviceOverlays;     // 1: the output asks for device overlays (printer family)
  BYTE deviceClass;        // 1 special-device library, 2 Windows printer (family, open)
  BYTE printerOptions;     // the environment's option byte: bit 2 (family)
  BYTE driverOverlay;      // 2: overlays registered with the driver (print method)
  char outputType[8];      // "EMF", "WMF", "BMP" ... (print method)
  BYTE printMethod;        // chosen before every page (print method)
  WORD spoolRetryCount;    // page, document and ResetDC retries
  WORD spoolRetryInterval; // 100 ms units
  WORD printerRetryCount;  // OpenPrinter and DocumentProperties retries
  WORD printerRetryInterval;
  DWORD lastSpoolerError;  // the first error a retry wrapper met
  BYTE printCancelled;     // 1: the spooler answered ERROR_PRINT_CANCELLED
  BYTE skipMode;           // 1: the page is composed, not output (duplex state)
  BYTE orientationCode;    // page attributes: 0 none, 1 portrait, 2 landscape, 3 turned
  BYTE bindingBits;        // page attributes: bits 4 and 5 binding side
  WORD duplexPage;         // page attributes: 0x100, 0x201 front, 0x202 back
  BYTE paperCode;          // page attributes: 0 none, 3 A3, 4 A4 ... 0xF0 and 0xFF user size
  WORD pageCopies;         // page attributes: copies of the page
  LONG userLength, userWidth;  // page attributes: user paper size, 1/7200 inch (0 none)
  const char* paperNames[256]; // page attributes: configured paper name by paper code (null none)
  const char* binNames[256];   // page attributes: configured bin name by paper-source code
  const char* continuousBin;   // page attributes: configured bin of continuous forms
  BYTE paperByName;        // page attributes: 1 the paper is always chosen by its configured name
  BYTE paperSizeMode;      // page attributes: 0 default, 1 the form's size, others the configured name
  LONG pageWidth, pageHeight;  // page attributes: 1/7200 inch
  // Printer open and print dialog.
  char* firstPrinter;      // tried first; the dialog's choice replaces it
  char* secondPrinter;     // tried when the first is empty
  BYTE noFallback;         // 1: never fall back to the default printer
  BYTE previewMode;        // 0, 3 none; 1, 2 preview (a failed printer open is tolerated)
  BYTE dialogMode;         // bit 0 show, 1 cancel stops, 2 preset, 3 keep the form's attributes
  BYTE displayFlag;        // bit 0: the output draws on the screen context
  BYTE callerDevModeFlag;  // the open area's DEVMODE flag
  HGLOBAL callerDevMode;   // the caller's DEVMODE (dmSize + dmDriverExtra bytes)
  DWORD callerDevModeSize; // bytes the caller's block holds
  char extensionModule[260];  // DEVMODE-extension module and its parameter
  char extensionParameter[260];
  char exitModule[260];       // exit module and its parameter
  char exitParameter[260];
  char* printerAnswers[2]; // caller buffers that receive the printer used (4,096 bytes)
  WORD dialogCopies;       // 0xFFFF: none chosen
  BYTE duplexAnswer;       // 0 no duplex, 1 simplex selected, 2 duplex selected
  BYTE cancelButton;       // 1: the abort dialog offers its cancel button
  // Print job, page control and page metafiles of the Windows printer
  // back-end, filled from the print environment at open (or by the caller
  // of the back-end's entries).
  BYTE abortDialogFlags;   // bit 0: the abort dialog is shown and the cancel checks run
  BYTE dialogCancelled;    // 1: the user pressed cancel in the abort dialog, until it was handled
  const char* dialogTitle;   // the output's own title of the abort dialog; null or "": the country's
  const char* documentName;  // in the spooler queue and the abort dialog
  const char* datatype;      // the spooler datatype asked for; null or "": the driver's default
  BYTE contextChangeMode;  // 1 ResetDC; 2 ResetDC unless copies or duplex changed; other: a new context
  LONG marginSetting;      // -1: positions are not corrected for the unprintable margins
  BYTE specialOutputTypes; // with model kind 9 the output types "ESC", "EC3", "EG3" skip the overlay entry
  const char* backgroundImage;  // the page's background image; null or "": none
  BYTE exitModulePerPage;  // 1: the exit module asks for a new context on every page
  BYTE specialDeviceError; // the special-device library failed (close retries its print)
  BYTE metafileKind;       // 1-6: how page metafiles are named and framed
  const char* metafilePath;      // file, folder or prefix of the page metafiles; may be empty
  const char* metafileBaseName;  // base name of the page metafiles; may be empty
  BYTE pageNumberDigits;   // digits of the page number in page metafile names (5)
  char temporaryPageFile[1040];  // the current temporary page metafile (output mode 3)
  // The preview record (viewer call): the preview environment file's write
  // failure and error, the print log's job folder and job file, and the job's
  // copy of the print environment.
  BYTE previewFileFailed;
  DWORD previewFileError;
  const char* jobFolder;
  const char* jobFile;
  const char* environmentCopy;
  LONG paperWidth;         // the page's paper in 1/7200 inch (1/100 point); 0: not given
  LONG paperHeight;
  // Page settings that the settings merge lays over each other once a page.
  const char* userPaperName;  // user size 255 by name ("PAPR" "NA"), or null
  WORD secondCopies;
  WORD modeWord;              // 1, or 2 (the environment's mode setting 1) on the first page
  WORD duplexSetting;         // the output's copy of the environment's duplex setting
  WORD bindingDirection;      // four 4-bit codes; 0x4545 and 0x2323 the defaults
  BYTE bindingFlip[2];        // flags A and B of the direction word's code pairs
  LONG bindingWidth;          // -1: none
  LONG originOffsets[2][2];   // x and y, kept twice
  BYTE scalePercent;          // 100 normal
  BYTE scaleKind;             // 0 none, 1 percent, 2 fit
  BYTE scaleOptions;          // bit 0 the environment's fit, 1 and 2 the control record's fit switches
  LONG scaleOffsets[2];       // the size fitted to
  BYTE pageOptions;           // bits 0-3 of the page options
  MpPdfSettings pdf;       // PDF outputs (printer model kind 15)
  MpWinTextSettings winText;  // Windows printer text (fonts, text output, code conversion)
  MpWinFigureSettings winFigures;  // Windows printer ruled lines, boxes and barcodes
  MpWinMediaSettings winMedia;  // Windows printer media and background pattern
  // Barcodes: the function-character substitutes FNC1 to FNC4 (0 not set),
  // the barcode length mode (1: codes 9 and 198 begin with a length word;
  // 2, 3 cut at NUL bytes) and the QR Code length mode (0 to 4).
  BYTE barcodeFnc[4];
  BYTE barcodeLengthMode;
  BYTE qrLengthMode;
  // N-up: set by the Windows back-end while pages are merged onto sheets;
  // the back-end's work copy of this table and its 224-byte work area.
  BYTE nupActive;
  DITBL* nupCopy;
  BYTE* nupWork;
  // The preview copy of the print environment: whether print log items
  // were on, the metafile settings of the preview (output mode,
  // destination, two method bytes, folder), the print log collection
  // folder, a second log path and the environment copy.
  struct {
    BYTE logItems;
    BYTE metafileMode;
    BYTE metafileDestination;
    BYTE metafileMethod[2];
    char metafileFolder[1040];
    char collectionFolder[1040];
    char secondLogPath[1040];
    char environmentCopy[1040];
  } preview;
  // External characters: the folder of the character bitmaps (null when
  // it holds none), the glyph information buffer (one mark byte per
  // character, 1: its glyph file was written) and the glyph directory
  // ("" until made), and the four drawing bytes handed to the pictures.
  const char* externalFolder;
  BYTE* glyphInfo;
  DWORD glyphInfoBytes;
  char glyphDirectory[1040];
  BYTE pictureDrawing[4];
  MpStreamSettings stream;  // page-description stream outputs (printer model kind 14)
  // Overlays on the Windows printer: the folders searched for overlay files
  // (null: the module's own search) and the values copied into the overlay
  // module's work area, whose meaning is the module's (docs/overlay-module.md).
  struct {
    const char* searchPaths;
    DWORD pair[2];
    BYTE options[3];   // first, second, third overlay option
    BYTE settings[3];  // the three overlay setting bytes
    DWORD parameter;   // the overlay parameter word
    WORD formValue;    // handed to the printer-option library with a printer form
  } winOverlay;
  // Special devices (device class 1): the page settings the special-device
  // library is given, and the read-error mark of a failed ID read.
  struct {
    BYTE paperForm;     // 1 continuous paper, 2 cut sheets by the form
    BYTE feedMode;      // 1: continuous paper keeps its position words
    BYTE lineSpacing;   // line-spacing code: 8, 9, 16 or other
    BYTE deviceFlag;    // sheets are inserted in the device's own mode (0x8000)
    BYTE exactFeed;     // 1: a line prints at its own position, not 960 units above
    BYTE readError;     // set by a failed ID read
  } special;
  // N-up on the Windows printer: the settings the merge reads (from the
  // print environment and the form) and the marks the core sets: set-up
  // pending before the first sheet of a merge, flush when the job ends,
  // single-file mode. The page size, orientation, paper code (0: none),
  // side setting and side value are the page attributes' own fields.
  struct {
    BYTE mode;             // 0x01 2-up or 4-up, 0x02 grid, 0x04 reduction, 0x08 fixed size
    BYTE options[4];       // reduce to the form's paper; 1 percentage, 2 explicit area; area on; no fitting
    BYTE reduction;        // a percentage, or 'F'
    BYTE count;            // 1 2-up, 2 4-up across, 3 4-up down
    BYTE marginMode;       // bit 0: twice the printer's margins instead of 10 mm
    BYTE splitSetting;     // 2-up of orientation-2 pages: 1 splits the whole height
    BYTE formPaperCode;    // the form's paper: 1-8, 9 fixed size, 10 the page, 16 custom
    LONG defaultWidth, defaultHeight;  // the logical page without a paper code
    LONG customWidth, customHeight;    // the form's custom paper
    LONG areaWidth, areaHeight;        // the explicit sheet area
    WORD startCell;        // the job's start cell (1-based)
    const char* sheetBackground;  // the background of 2-up and 4-up sheets
    const char* pageBackground;   // the background of each logical page
    LONG gridWidth, gridHeight, gridGapX, gridGapY;  // the form's grid
    WORD gridColumns, gridRows;
    BYTE gridDirection;    // 1 across the row first, other down the column first
    BYTE setupPending, flush, singleFile;
  } nupSettings;
  MpXmlInfo xml;            // XML outputs (printer model kind 16)
};

// The overlay names of an output.
struct OVNAME {
  char tag[8];             // "OVNAME"
  WORD count;              // overlays of the page
  char currentName[1040];
  char* names[16];         // 1,040-byte overlay file names
};

// One overlay of a device block's overlay control.
struct MpOverlayEntry {
  char name[1040];
  WORD number;             // 1-based
  BYTE outputKind;
  BYTE previousOutputKind;
};
#define MP_OVERLAY_ENTRIES 16

#define MP_ESC 0x1B
#define MP_DEL 0x7F
#define MP_PARAMETER_AREA 65535
#define MP_FACE_BUFFER 512
#define MP_BUTTON_PATHS 12

// The current print state that the commands set (beside the position fields
// of the device head). "db" fields serve double-byte text, "sb" single-byte.
// The rectangle settings of a field with a box (layout bit 5), decoded from
// the field layout block (command 101); the caller may point
// `overflowAmount` at a LONG that receives the field's overflow.
struct MpRectSettings {
  LONG heights[3];         // normal, second and third box height
  LONG width;              // box width
  LONG linePitch;          // 0: the larger character height
  LONG topOffset, topMargin;
  LONG leftMargin, rightMargin;
  BYTE verticalAlign;      // 2 centred
  BYTE boxFlags;           // bit 0 third height, bit 1 line pitch first, bits 2-3 overflow mode
  BYTE breakFlags;         // bits 2 justify, 3, 4 form lists, 5 hanging, 7 word wrap
  BYTE lineEndMode;        // 0 none; else `lineEnd` ends a line
  BYTE lineEnd[2];
  LONG* overflowAmount;    // null: not reported
};

struct MpPrintState {
  SHORT baselineOffset;    // 97, 100
  BYTE lineMarks;          // bits 0-1 underline kind, 2-4 and 6-7 strike-out kind
  BYTE colour;             // 11
  BYTE textFlow;           // 48
  LONG dbPitch, sbPitch;   // 21, 22; 18, 19
  WORD dbSize, sbSize;     // 24; 56
  WORD dbAngle, sbAngle;   // 81; 82
  BYTE dbStyle;            // 14
  WORD sbStyle;            // 12
  BYTE dbEnlarge, sbEnlarge;        // mode bits 0-3, bit 7 on (72, 73; 88, 89)
  BYTE dbFactors[2], sbFactors[2];  // high half, low half
  BYTE dbLayout, sbLayout;          // high nibble layout A, low nibble layout B
  BYTE dbWeight, sbWeight;          // 15; 13
  BYTE dbRotation, sbRotation;      // 29; 28
  BYTE textCodeKind;       // 9
  BYTE spacingMarks;       // 76
  WORD dashA[2], dashB[2]; // 40
  WORD dashDot[4];         // 41
  WORD textKind;           // 8: 1 double-byte, 2 single-byte, 0 mixed
  BYTE auxiliaryMode;      // 4
  LONG fieldWidth;         // 6, 99
  BYTE decorationMarks;    // 5
  BYTE widthScale, heightScale;  // 98
  BYTE unicodeText;        // 102
  WORD fixedLinePitch;     // 100
  BYTE textRotation;       // 103
  BYTE fieldLayout[64];    // 101
  MpRectSettings rect;     // 101, decoded
  BYTE glyphFileField;     // 1: the field's characters come from glyph files
  BYTE parameters[MP_PARAMETER_AREA];  // blocks and headers of the running command
  char dbFace[MP_FACE_BUFFER];         // 91
  char sbFace[MP_FACE_BUFFER];         // 92
};

// The character attributes of one character class (ANK or Japanese) that
// character control keeps current for the file back-ends.
#define MP_ATTR_ITALIC 0x01       // attributes
#define MP_ATTR_BOLD 0x02
#define MP_SWITCH_SLANT 0x08      // switches
#define MP_SWITCH_MAGNIFY 0x80
#define MP_SCALE_DOUBLE_WIDTH 0x10  // scaling
#define MP_SCALE_DOUBLE_HEIGHT 0x20
#define MP_SCALE_HALF_WIDTH 0x01
#define MP_SCALE_SUPERSCRIPT 0x02
#define MP_SCALE_SUBSCRIPT 0x04
struct MpCharAttributes {
  WORD size;               // 1/10 point
  LONG pitch;              // 1/100 point
  const char* face;        // face name in the system code, null or "" for none
  BYTE typeface;           // 1 gothic (ANK: OCR-B), 2 mincho, 3 gothic (ANK)
  BYTE vertical;           // 1: the vertical ("@") form
  BYTE attributes;         // MP_ATTR_*
  BYTE switches;           // MP_SWITCH_*
  BYTE scaling;            // MP_SCALE_*
  BYTE factors[2];         // magnification: horizontal, vertical
};
struct MpTextAttributes {
  MpCharAttributes ank;    // class 0
  MpCharAttributes kanji;  // class 1
  WORD scaleX, scaleY;     // percent, 0 none
  BYTE fixedPitch;         // 1: proportional widths are not used
  BYTE colour;             // index into DITBL's colour table
  BYTE rotation;           // 0, 1 = 90, 2 = 180, 3 = 270 degrees
};

// The head that every device block (DEVTBL, STMVDI, DEVXML) starts with:
// the fields the core reads and resets.
struct MpDeviceHead {
  char tag[8];
  LONG currentX, currentY;
  LONG originX, originY;
  LONG positionX, positionY, savedY;
  DWORD partitionWord;     // cleared at each non-control write
  // Page state reset at the first page and for page type 3.
  LONG pageState32[2];     // 1,440 and 720
  WORD pageState16[2];     // 105 and 105
  WORD pageStateWords[8];  // 2, 6, 12, 4, 20, 4, 4, 4
  WORD linePitch16;        // 1,200 for every page
  LONG pageValue32;        // 0 for every page
  BYTE pageWork[2][512];
  // Overlay control.
  MpOverlayEntry overlays[MP_OVERLAY_ENTRIES];
  WORD overlaysInUse;
  WORD currentOverlay;     // 1-based, 0 none
  BYTE overlayActive;
  BYTE overlayChanged;
  SHORT paperMap[18];      // A3 ... AUTO: the printer's numbers
  MpPrintState print;      // the state the device command stream sets
  MpTextAttributes text;   // the character attributes character control keeps current
};

// ---------------------------------------------------------------------------
// The seam between the core and the back-ends: one table of routines per
// family (printers, file outputs). Each routine returns 0 (or the device
// block) on success and a negative value after setting the status.
#define MP_BACKEND_PRINTER 0
#define MP_BACKEND_FILE 1
struct MpBackendTable {
  // Printers: the printer-type choice (0, 1, 2 for the three families).
  // Files: the file-output set-up (0, or negative).
  int (*chooseKind)(MpStatusContext* status, DITBL* device, const DolpEnvRecord* environment);
  MpDeviceHead* (*open)(MpStatusContext* status, DITBL* device);
  // Device controls 1 page control, 2 page set, 3 sheet insert, 4 sheet
  // eject, 5 print, 6 print clear.
  int (*control)(MpStatusContext* status, DITBL* device, MpDeviceHead* block, int control);
  // Page start: the back-end sets the page's output kind.
  int (*pageStart)(MpStatusContext* status, DITBL* device, MpDeviceHead* block);
  int (*read)(MpStatusContext* status, DITBL* device, MpDeviceHead* block, int kind, void* data);
  int (*close)(MpStatusContext* status, DITBL* device, MpDeviceHead* block);
  // The local date and time (the Windows back-end's clock call).
  int (*localTime)(SYSTEMTIME* now);
  const struct MpCommandRoutines* commands;  // the device command handlers
  const struct MpTextRoutines* text;         // character metrics and text runs
  const struct MpCodeRoutines* codes;        // character converters of records
  // The printer's unprintable margins (x, y) in 1/7200 inch.
  void (*margins)(DITBL* device, MpDeviceHead* block, LONG out[2]);
  const struct MpNupRoutines* nup;           // the N-up steps (printers)
  const struct MpXmlRoutines* xml;           // the XML outputs' entries (files)
  // A skipped page set: the back-end clears its overlay state (printers).
  void (*overlayReset)(DITBL* device, MpDeviceHead* block);
  // The width and length (1/7200 inch) of a paper the device names, left
  // as they are when it has no such paper (the file outputs have none).
  void (*paperSize)(DITBL* device, MpDeviceHead* block, const char* name, LONG* width, LONG* height);
};

// The XML back-end's entries, hung on the file table's MpBackendTable::xml:
// open answers the device block; the others answer 0 or -1 with the status
// set. Each works on the output's XML information (DITBL::xml).
struct MpXmlRoutines {
  MpDeviceHead* (*open)(MpStatusContext* status, DITBL* device);
  int (*close)(MpStatusContext* status, DITBL* device, MpDeviceHead* block);
  int (*read)(MpStatusContext* status, DITBL* device, MpDeviceHead* block);
  int (*write)(MpStatusContext* status, DITBL* device, MpDeviceHead* block);
  int (*information)(MpStatusContext* status, DITBL* device, MpDeviceHead* block);
};

// The read requests of ID and barcode fields (the `read` routine's data
// for read kinds 1 and 2). The back-end answers the bytes read and their
// count.
struct MpIdReadBlock {
  BYTE request[4];         // byte 2: bit 14 of the form's option word
  WORD length;             // answer: bytes read
  BYTE data[64];
};
struct MpBarcodeReadBlock {
  LONG x;                  // the read position
  LONG offsetY;            // the field's y less the page's origin
  LONG fieldX, fieldY;     // the field's x, its y plus 720
  BYTE kind;               // the field's kind nibble (3 is sent as 2)
  BYTE flags;              // bit 0 from the field
  WORD length;             // answer: bytes read
  BYTE data[256];
};

#define MP_NUP_WORK_SIZE 224
// The N-up steps of a back-end: merge set-up at a sheet's start, cell
// layouts, the merged sheet's write, cell deletion, the page step and the
// paper size (orientation, paper code, width in and out, height in and
// out). Each answers 0 or -1 (the pattern check 1 when a merge is set up).
struct MpNupRoutines {
  int (*setMain)(MpStatusContext* status, DITBL* device, MpDeviceHead* block);
  int (*patternCheck)(MpStatusContext* status, DITBL* device, MpDeviceHead* block);
  int (*setMerge)(MpStatusContext* status, DITBL* device, MpDeviceHead* block);
  int (*patternRect)(DITBL* device, MpDeviceHead* block);
  int (*gridRect)(DITBL* device, MpDeviceHead* block);
  int (*reduce)(DITBL* device, MpDeviceHead* block);
  int (*paper)(DITBL* device, MpDeviceHead* block);
  int (*writeMain)(MpStatusContext* status, DITBL* device, MpDeviceHead* block);
  int (*sheetSet)(DITBL* device, MpDeviceHead* block);
  int (*write)(MpStatusContext* status, DITBL* device, MpDeviceHead* block);
  int (*cellWrite)(MpStatusContext* status, DITBL* device, MpDeviceHead* block, const RECT* cell, LPCSTR file,
                   int flag);
  int (*remove)(MpStatusContext* status, DITBL* device, MpDeviceHead* block, int flag);
  int (*pageSkip)(MpStatusContext* status, DITBL* device, MpDeviceHead* block);
  int (*deleteFile)(DITBL* device, MpDeviceHead* block, LPCSTR file);
  int (*paperSize)(int orientation, int paperCode, LONG widthIn, LONG* widthOut, LONG heightIn, LONG* heightOut);
};

// Installs the routines of a family (null removes them); returns the
// previous table.
ZUN_EXPORT const MpBackendTable* MpSetBackend(int family, const MpBackendTable* table);

// ---------------------------------------------------------------------------
// The print API.
ZUN_EXPORT void* DolpOpenEx(MpOpenArea* open, MpFeedbackArea* feedback, LPCSTR environmentFile,
                            const void* printInfoTable);
ZUN_EXPORT void* DolpOpenPPEx(MpOpenArea* open, MpFeedbackArea* feedback, LPCSTR environmentFile,
                              const void* printInfoTable);
ZUN_EXPORT int DolpReadEx(void* handle, MpFeedbackArea* feedback, void* data);
ZUN_EXPORT int DolpWriteEx(void* handle, MpFeedbackArea* feedback, const void* record);
ZUN_EXPORT int DolpPgctlEx(void* handle, MpFeedbackArea* feedback, const void* pageControl);
ZUN_EXPORT int DolpChgovlEx(void* handle, MpFeedbackArea* feedback, const void* overlayList);
ZUN_EXPORT int DolpLWriteEx(void* handle, MpFeedbackArea* feedback, const void* lineRecord);
ZUN_EXPORT int DolpCloseEx(void* handle, MpFeedbackArea* feedback);
ZUN_EXPORT int DolpHwndEx(void* handle, HWND window);
ZUN_EXPORT int DolpCancelEx(void* handle, MpFeedbackArea* feedback);

// The first window class's procedure (the second one's does the same).
ZUN_EXPORT LRESULT mpfcm300_wproc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The Windows printer's abort dialog procedure and the spooler's abort
// procedure.
ZUN_EXPORT INT_PTR mpfcm302_abdlg(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
ZUN_EXPORT BOOL mpfcm301_abprc(HDC dc, int code);

// ===========================================================================
// The device command stream: ESC, a command code, a parameter part and (for
// all but code 3) DEL. Values are 32-bit little endian.
// Printer capability bits of PRINF::capabilities beside the two above.
#define MP_CAP_ID_WRITE 0x00000004u
#define MP_CAP_DRAWN_BARCODE 0x00000010u
#define MP_CAP_PROTECTION 0x00000020u
#define MP_CAP_COLOUR 0x00000040u
#define MP_CAP_LINE_MARKS 0x00000080u
#define MP_CAP_ORIENTATION3 0x00000100u
#define MP_CAP_BARCODE 0x00000200u
#define MP_CAP_EXACT_PITCH 0x00000400u
#define MP_CAP_BOTTOM_PLACEMENT 0x00000800u
#define MP_CAP_SHEET_INSERT 0x00001000u  // inserts single sheets ("INS ", "LMS ")
#define MP_CAP_AUTO_INSERT 0x00002000u   // inserts sheets by itself ("AIN ", "LHP ")
#define MP_CAP_POSTAL5 0x00004000u       // prints 5-digit postal codes itself
#define MP_CAP_POSTAL7 0x00008000u       // prints 7-digit postal codes itself
#define MP_CAP_QR_CODE 0x00010000u       // draws QR Code barcodes
#define MP_CAP_UNDERLINE_OFFSET 0x00020000u  // underlines sit 1 unit above the line end
// PMedConst::formFlags: the form is printed on inserted sheets.
#define MP_FORM_INSERT_MARK 0x8000
// Bits of PRINF::doubleByteCaps and singleByteCaps.
#define MP_TEXTCAP_ROTATION 0x01
#define MP_TEXTCAP_LAYOUT_A 0x02
#define MP_TEXTCAP_LAYOUT_B 0x04
#define MP_TEXTCAP_STYLE 0x08        // double-byte only
#define MP_TEXTCAP_ENLARGE 0x10
#define MP_TEXTCAP_ENLARGE_MODE 0x20
#define MP_TEXTCAP_DEVICE_FONT_A 0x40  // single-byte only
#define MP_TEXTCAP_DEVICE_FONT_B 0x80  // single-byte only

// What the device command executor needs of a back-end: one table per
// family, hung on MpBackendTable::commands. A null routine does nothing and
// succeeds. Blocks are the copies in the parameter area.
struct MpCommandRoutines {
  int (*carriageReturn)(MpStatusContext* status, DITBL* device, MpDeviceHead* block);
  int (*horizontalPosition)(MpStatusContext* status, DITBL* device, MpDeviceHead* block, LONG value);
  int (*ruledLine)(MpStatusContext* status, DITBL* device, MpDeviceHead* block, const BYTE* rule64);
  int (*box)(MpStatusContext* status, DITBL* device, MpDeviceHead* block, const BYTE* box88);
  int (*barcodeData)(MpStatusContext* status, DITBL* device, MpDeviceHead* block, const BYTE* header12,
                     const BYTE* data, WORD length);
  int (*barcodeBars)(MpStatusContext* status, DITBL* device, MpDeviceHead* block, const BYTE* header28,
                     const BYTE* data, WORD length);
  int (*postalCode)(MpStatusContext* status, DITBL* device, MpDeviceHead* block, const BYTE* block13);
  int (*idWrite)(MpStatusContext* status, DITBL* device, MpDeviceHead* block, const BYTE* header4,
                 const BYTE* data, WORD length);
  // Media (form buttons, external characters, image fields): load a file
  // of a media kind (bit 15: the kind of its extension), answering a handle
  // or null and the kind loaded; draw it into a rectangle with an option
  // word; release it (deleting the file when the load was asked to).
  void* (*mediaLoad)(MpStatusContext* status, DITBL* device, MpDeviceHead* block, LPCSTR file, int kind,
                     int* loadedKind, int deleteFlag);
  int (*mediaDraw)(MpStatusContext* status, DITBL* device, MpDeviceHead* block, void* media,
                   const RECT* rectangle, int option);
  void (*mediaRelease)(MpStatusContext* status, DITBL* device, MpDeviceHead* block, void* media);
  // The page's temporary files: closeFlag 1 first closes the open page
  // metafile; the listed files are deleted.
  int (*deleteTemporaryFiles)(MpStatusContext* status, DITBL* device, MpDeviceHead* block,
                              const struct MpTempFileList* files, int closeFlag);
  // Media start, use, graphics, end and reset of a job, and the drawing of
  // an embedded object file into a rectangle with a drawing mode.
  int (*mediaStart)(MpStatusContext* status, DITBL* device, MpDeviceHead* block);
  int (*mediaUse)(MpStatusContext* status, DITBL* device, MpDeviceHead* block);
  int (*mediaGraphics)(MpStatusContext* status, DITBL* device, MpDeviceHead* block);
  int (*mediaEnd)(MpStatusContext* status, DITBL* device, MpDeviceHead* block);
  int (*mediaReset)(MpStatusContext* status, DITBL* device, MpDeviceHead* block);
  int (*oleDraw)(MpStatusContext* status, DITBL* device, MpDeviceHead* block, LPCSTR file, const RECT* rectangle,
                 int mode);
  // Protection marks (command 69): the 6-byte header and the digits.
  int (*protection)(MpStatusContext* status, DITBL* device, MpDeviceHead* block, const BYTE* header6,
                    const BYTE* data, WORD length);
};

// A list of temporary files of a page: `used` of its `count` names are set.
struct MpTempFileList {
  WORD count;
  WORD used;
  char (*names)[1040];
};

// ===========================================================================
// Character control: the text of one write cut into characters, with the
// metrics the back-end gives and the state of the line being laid out.

// One character (20 bytes).
struct MpCharEntry {
  BYTE character[4];  // 0-terminated when shorter than 4
  BYTE length;        // 1-4
  BYTE classes;       // MP_CHAR_*
  BYTE fullWidth;     // 1 for a full-width character
  BYTE escapeKind;    // 4-byte escapes: the kind byte when 2-4, else 1; 0 otherwise
  LONG advance;       // to the next character; 0: the width is used
  LONG width;         // the character's own width
  BYTE widthCorrection;
  BYTE glyphFile;     // 1: printed from a glyph file
  BYTE reduced;       // bit 0: printed at the reduced size
  BYTE pitchMark;     // 1: the character advances by its class's pitch
};
static_assert(sizeof(MpCharEntry) == 20);
#define MP_CHAR_SPACE 0x01
#define MP_CHAR_HANGS 0x04
#define MP_CHAR_COMPRESSIBLE 0x08
#define MP_CHAR_FORCED_END 0x10
#define MP_CHAR_WORD 0x20
#define MP_CHAR_NO_START 0x40
#define MP_CHAR_NO_END 0x80

// The metrics of one character width class, from the back-end.
struct MpCharMetrics {
  LONG pitch;
  LONG width;
  LONG height;
  LONG ascent;
  LONG descent;
  LONG size;  // character size in 1/720 inch
};

// The character control table: its head, then one entry per character. The
// table lives in DITBL, is grown for a longer text and never shrunk.
struct MpCharTable {
  HGLOBAL block;         // the allocation
  DWORD capacity;        // entries the block holds
  DWORD count;           // characters of the text
  DWORD byteCount;       // total bytes counted
  DWORD lastByteCount;   // bytes of the last character counted
  DWORD start;           // first character of the current line (run)
  DWORD lineCount;       // characters of the current line (run)
  LONG startX, endX;     // horizontal extent of the current line
  LONG baselineY;        // vertical position of the characters
  LONG originX, originY; // the field origin that turned text turns about
  LONG availableWidth;   // field width, or the line width in a rectangle
  BYTE rightAligned;
  BYTE oneByOne;
  BYTE direction;        // 0, 1 horizontal; 2, 3, 4 rotated fonts
  BYTE decorationSelector;  // 0 mixed, 1 full-width only, 2 half-width only
  BYTE forcedBreak;
  BYTE correction;       // results of the line-break compression
  BYTE reductionPercent;
  BYTE reductionFlags;
  BYTE breakSwitches;    // which line-break tables apply (bits 3, 4, 5)
  MpCharMetrics fullWidth;
  MpCharMetrics halfWidth;
  // Per class (0 half-width, 1 full-width), from the back-end's widths: the
  // text is laid out proportionally; the font itself is proportional.
  BYTE proportional[2];
  BYTE fontProportional[2];
  BYTE linePosition;     // the line-position mark: 1 above, 0 below the line
  LONG fixedTotal;       // when not 0: the measured length of the line
  const BYTE* text;      // the text the entries were cut from
  DWORD textLength;
  MpCharEntry* entries;  // `capacity` entries behind the head
};

// What character control needs of a back-end: one table per family, hung
// on MpBackendTable::text. Each takes the output's character control table
// but the glyph-file routine, which takes the field's UCS-2 text.
struct MpTextRoutines {
  // The full-width and half-width metrics of the current sizes.
  void (*charSize)(DITBL* device, MpDeviceHead* block, MpCharTable* table);
  // Each entry's advance and width for proportional text; 0 or -1.
  int (*charInfo)(DITBL* device, MpDeviceHead* block, MpCharTable* table);
  // Draws the table's current run (start, lineCount) at its start x and
  // baseline with the current font; 0 or -1 with the status set.
  int (*runWrite)(MpStatusContext* status, DITBL* device, MpDeviceHead* block, MpCharTable* table);
  int (*writeCheck)(MpStatusContext* status, DITBL* device, MpDeviceHead* block, MpCharTable* table);
  int (*lineCheck)(MpStatusContext* status, DITBL* device, MpDeviceHead* block, MpCharTable* table);
  int (*glyphFiles)(MpStatusContext* status, DITBL* device, MpDeviceHead* block, const WCHAR* text);
};

// ===========================================================================
// Code conversion: one engine conversion record per conversion kind of an
// output (record to output, form to output, system to output, record to
// system), handed to the back-end's character converters.
struct MpConversionRecord {
  BYTE sourceCode;       // code system of the text
  BYTE targetCode;       // code system wanted
  BYTE dataKind;         // 1 double-byte field, 2 single-byte field, 0 mixed text
  const BYTE* source;
  LONG sourceLength;
  BYTE* destination;
  LONG outputLength;     // out: bytes written
  DWORD capacity;        // bytes the destination holds
  BYTE keepEscapes;      // 1: 4-byte escapes stay in the output
  BYTE escapeState;      // set to 1 by a converter that wrote a 4-byte escape
  BYTE unicodeSource;    // platform code kinds of Unicode records
  BYTE unicodeTarget;
  WORD reserved;         // 0xFFFF
  LONG consumedLength;   // out: source bytes consumed
};

// What the conversion of records needs of a back-end: one table per
// family, hung on MpBackendTable::codes.
struct MpCodeRoutines {
  // One single-byte and one double-byte character of the record.
  void (*singleByte)(DITBL* device, PRINF* printer, MpConversionRecord* record);
  void (*doubleByte)(DITBL* device, PRINF* printer, MpConversionRecord* record);
  // Re-binds the conversions for a new record code system; 0 or -1.
  int (*change)(DITBL* device, PRINF* printer, int codeSystem);
  // The code system of an open area's code type, 255 for none.
  int (*codeCheck)(MpStatusContext* status, int codeType);
  int (*recordCode)(int codeSystem);
  int (*outputCode)(int codeKind);
  int (*deviceCode)();
};

// The device information the executor reads beside DITBL's own fields:
// one per output, reached through DITBL::commandInfo.
struct MpCommandInfo {
  BYTE orientation;        // 3: output only with MP_CAP_ORIENTATION3 or printer class 3, 5
  BYTE skipOverride;       // run the stream although the page is skipped
  BYTE widthTableSwitch;   // 1: no width-table selection before text
  BYTE fixedPitch;         // 1: double-byte pitch stays 1080
  BYTE unicodeOutput;      // the output takes Unicode text (command 102)
  BYTE byteOrder;          // 1: Unicode text is big endian
  char defaultFace[32];
  char faces[2][2][32];    // face families 1 and 2, first and second face
  char buttonPaths[MP_BUTTON_PATHS][1040];  // kind by size class, "" until made
};

// ===========================================================================
// Media definitions: a loaded form as plain records. Positions are grid
// values (line or column x 10, from 1) until the build converts them into
// 1/7200 inch. Names are 8 bytes padded with spaces.

// Colour words: bit 15 given, bit 14 palette index (low 4 bits), else a
// direct colour in the low 6 bits (2 bits each of red, green, blue).
#define PMED_COLOUR_GIVEN 0x8000u
#define PMED_COLOUR_PALETTE 0x4000u

// Field directory entry (32 bytes); also the layout of group members.
struct PMedDirEntry {
  char name[8];
  LONG key;           // reading order: x + (columns + 1) x y x 10
  WORD index;         // of the record in its table
  BYTE tableClass;    // 1 character, option, barcode; 2 graphic
  BYTE placed;        // bit 0: placed in a group
  BYTE reserved16[4];
  BYTE selector;      // class 1: 0 character, 1 A, 2 B, 4 C, 8 D, 16 barcode
  BYTE reserved21[11];
};
static_assert(sizeof(PMedDirEntry) == 32);

// A group's key entry: the key field's name and its external name.
struct PMedKeyEntry {
  char name[8];
  const char* externalName;
};

// The field attribute block of a character field (256 bytes on 64 bits).
struct PMedFieldAttr {
  BYTE kind;            // 0: low 4 bits 1 numeric, 2 single-byte, 3 double-byte, 4 mixed,
                        //    5 date, 6 time, 7 page number; bit 4 constant
  BYTE fill;            // 1: ' ' or '0'
  WORD editFlags;       // 2: numeric edit flags
  BYTE currency[2];     // 4: default 0x5C
  BYTE separator[2];    // 6: default '.'
  SHORT charSize;       // 8: tenths of a point, 0 not given
  SHORT pitch[3];       // 10: first, second, third pitch, 0 not given
  SHORT linePitch;      // 16
  WORD style;           // 18: style word
  WORD style2;          // 20: second style word
  BYTE decoration;      // 22: low 4 bits decoration code
  BYTE decoration2;     // 23: bit 6 with decoration codes 7-10
  WORD colour;          // 24: colour word
  BYTE rotation;        // 26: 0-3 for 0, 90, 180, 270 degrees
  BYTE options;         // 27: bit 0 constant option, bit 1 flag of sub-field 83
  WORD subValue;        // 28: numeric sub-value (field kinds 5 and 7)
  SHORT values52[2];    // 30: two values kept
  BYTE optionCode;      // 34: 1, 2, 3, 5 or 0
  BYTE value84;         // 35: 1, 2 or 0
  BYTE value86;         // 36: 1-2 or 0
  BYTE value87;         // 37: 1-4 or 0
  WORD useCount;        // 38: counters of repeated use
  WORD useCount2;       // 40
  WORD secondTextLength;  // 42
  WORD constantLength;  // 44
  // What the field text writer reads beside the values above.
  BYTE textFlags;       // 46: PMED_TEXT_*
  BYTE alignment;       // 47: low 4 bits alignment code; bit 7 hidden
  WORD layout;          // 48: bit 1 scale, bits 4-5 layout A, bits 8-10 layout B
  BYTE styleA;          // 50: bit 1 outline, bits 2-3 weight, bit 6 underline, bit 7 double strike-out
  BYTE styleB;          // 51
  BYTE enlargeA[2];     // 52: the two factors of set A
  BYTE enlargeB[2];     // 54
  BYTE enlargeModeA;    // 56: mode bits 3-5
  BYTE enlargeModeB;    // 57
  WORD angleA;          // 58: 0 the form's angle
  WORD angleB;          // 60
  SHORT sizeB;          // 62: size of set B, 0 as set A
  SHORT pitchCommon;    // 64: the common pitch of size-pitch forms
  WORD negativeColour;  // 66: colour word of negative values, 0 none
  BYTE faceIndex;       // 68: entry of the environment's face table (face-from-table bit)
  BYTE buttonKind;      // 69: 4 and 5 buttons
  BYTE boxKind;         // 70: the box-kind byte of the field layout block
  // Value editing.
  BYTE decimals;        // 71: decimal places of a numeric field
  BYTE rounding;        // 72: bit 1 keep leading blanks, bit 2 one shorter without the point,
                        //     bit 3 currency fixed (or before the sign), bit 4 strip trailing
                        //     decimal zeros, bit 5 with bit 4 strip all, bit 6 currency after
  BYTE grouping;        // 73: low 3 bits digits per group (0: 3), bit 3 one separator only
  BYTE negativeKind;    // 74: 1 "△", 2 "▲", 255 negativeText, other none
  BYTE editBits;        // 75: PMED_EDIT_*
  BYTE dateTextKind;    // 76: 1-4, the reshaping of a date text
  BYTE sizeA;           // 77: button size A (x 10 of the field width)
  BYTE storedTextIndex; // 78: 0-15, the output's stored text of a text-from-table field
  BYTE reserved79;
  WORD alternateLength; // 80: bytes of alternateText
  SHORT buttonOffset;   // 82: x 10 added to the button's position
  BYTE readerPitch;     // 84: reader road: 1 pitch given, 2 the standard pitch, 0 the line's pitch
  BYTE reserved85[75];  // 85
  const char* text1;      // 160: attribute text of sub-field 3, or (char*)-1
  const char* text2;      // 168: of sub-field 4, or (char*)-1
  const char* secondText; // 176: with the second-text flag
  const char* constant;   // 184: the text of a constant field
  const char* faceA;      // 192: face name of set A, or null
  const char* faceB;      // 200: face name of set B, or null
  const struct PMedFieldBox* box;  // 208: the field box record, or null
  const char* pattern;       // 216: edit pattern of date, time, page and numeric date fields
  const char* currencyText;  // 224: up to 64 bytes; null: the one-character currency
  const char* negativeText;  // 232: the field's own negative symbol (kind 255)
  const BYTE* alternateText; // 240: printed when the record marks the field as mixed
  const char* onValue;       // 248: button fields: the data that turns the button on
};
static_assert(sizeof(PMedFieldAttr) == 256);
// Bits of PMedFieldAttr::editBits.
#define PMED_EDIT_ZERO_NOTHING 0x01  // a value of all "0" prints nothing
#define PMED_EDIT_PATTERN 0x02       // the field has an edit pattern text
#define PMED_EDIT_BLANK_DATE 0x04    // a date of all "0" prints nothing
#define PMED_EDIT_POSTAL 0x08        // a digit text gets the separator after its third byte
#define PMED_EDIT_DATE_TEXT 0x10     // a digit text is rewritten by dateTextKind
#define PMED_EDIT_DAY_SUPPRESS 0x20  // a day "0n" of a date text becomes " n"
#define PMED_EDIT_TEXT_TABLE 0x40    // a constant field prints a stored text of the output
#define PMED_EDIT_UNICODE_DATA 0x80  // the field's data is UCS-2
// Bits of PMedFieldAttr::textFlags.
#define PMED_TEXT_FACE_TABLE 0x01
#define PMED_TEXT_FIXED_PITCH 0x02
#define PMED_TEXT_SET_B_PITCH 0x04
#define PMED_TEXT_SUPPRESS 0x08
#define PMED_TEXT_HASH 0x10      // data beginning with "#" is not printed
#define PMED_TEXT_BLANK 0x20     // prints blanks of its length
#define PMED_TEXT_SPACING 0x40   // character-spacing bit
#define PMED_TEXT_WIDTH 0x80     // the field width is sent

// A field's box of its own (32 bytes): flags, kind and seven distances.
struct PMedFieldBox {
  BYTE flags;
  BYTE kind;
  BYTE spare[2];
  LONG values[7];
};
static_assert(sizeof(PMedFieldBox) == 32);

// Option fields A to D: four 32-bit option words. For D (device barcode)
// the first word's bytes are symbology, a spare byte, options, rotation.
struct PMedOptionBlock {
  BYTE symbology;
  BYTE spare;
  BYTE options;    // bit 0 check digit (default set), bit 1, bit 2
  BYTE rotation;   // low 2 bits
  DWORD words[3];  // option words 2 to 4
};
static_assert(sizeof(PMedOptionBlock) == 16);

// Barcode fields drawn by the engine (32 bytes).
struct PMedBarcodeBlock {
  BYTE symbology;
  BYTE spare;
  BYTE options;
  BYTE rotation;
  LONG height;         // a line count x 10, device units after the build
  LONG width;          // tenths of columns, device units after the build
  LONG moduleWidth;
  BYTE checkOptions[16];
};
static_assert(sizeof(PMedBarcodeBlock) == 32);

// Graphic fields (48 bytes).
struct PMedGraphicBlock {
  BYTE graphicClass;   // 1, 2, 3
  BYTE style;          // 128, 129, 130; bit 6 by sub-field 38
  BYTE options;
  BYTE colour;
  DWORD optionValue;   // sub-field 15
  LONG geometry[4];    // line, column, line count x 10, width in tenths of columns
  const char* texts[3];  // sub-fields 5, 6, 7
};
static_assert(sizeof(PMedGraphicBlock) == 48);

// The common part of every field record and of a line record.
struct PMedFieldHead {
  BYTE kind;           // 1, 3 character; 4-7 option A-D; 8 barcode; 9 graphic
  BYTE flags;          // bit 0 sub-field 56, bit 1 layout element, bit 3 option, bit 5 key field
  WORD length;
  LONG vertical;
  LONG horizontal;
  LONG extent;
  LONG dataOffset;
  LONG groupDataOffset;
  SHORT itemNumber;
  SHORT parentNumber;
  LONG conversionPitch;
  BYTE* initialValue;
  const char* text64;
  const char* text60;
  const char* externalName;
  WORD occurrences;
  BYTE occurrenceFlags;
  BYTE reserved;
  WORD firstStep;
  WORD secondStep;
  WORD optionValue1;
  WORD optionValue2;
  const void* sourceLink;
  char controlHead[8];   // "CHn" or first byte 0
  char controlFoot[8];   // "CFn" or first byte 0
  // Group sums: the break key (6 bytes, blank-padded; first byte 0: none),
  // the group-sum mark (1: the field prints once for a run of its group's
  // records) and the group-sum attribute byte (0x10 at the run's bottom,
  // 0x20 in its middle, other values at its top).
  char breakKey[6];
  BYTE groupSumMark;
  BYTE groupSumAttribute;
  // The group sum's line settings, before and after the run: bit 15 of the
  // first word marks one present, its low 15 bits doubled are the number of
  // the group's line it cuts; the second and third words are the start and
  // end of the run's interval across that line (1/1440 inch).
  WORD beforeLine[3];
  WORD afterLine[3];
  // Repeat printing of the record interpretation (reader road; 0 on the
  // stream road, which has no sub-field for them).
  BYTE repeatKind;       // print suppression: 32 second switch, 128 first switch, 64 row field
  BYTE repeatField;      // 1: a field of the form's repeat table
  WORD repeatRow;        // 1-based row and column of the repeat table (and the row of kind 64)
  WORD repeatColumn;
  // ---- reader road: the field's place in the form's data layout (the
  // occurrence numbers of up to three repeated levels, ended by -1).
  SHORT elementPath[4];
  // The part of the extended layout the field belongs to (reader road):
  // 128 head, 64 body, 32 tail, 0 none; the body's repetition number.
  BYTE partRole;
  WORD partRepetition;
};

struct PMedCharField { PMedFieldHead head; PMedFieldAttr attr; };
struct PMedOptionField { PMedFieldHead head; PMedOptionBlock option; };
struct PMedBarcodeField { PMedFieldHead head; PMedBarcodeBlock barcode; };
struct PMedGraphicField { PMedFieldHead head; PMedGraphicBlock graphic; };

// The drawing part of a line record (112 bytes).
struct PMedDrawing {
  BYTE shape;            // 10 line, 11 three-value shape, 12 box
  BYTE lineStyle;        // 0-3
  BYTE option;
  BYTE boxFlags;         // bits 0-3
  LONG corner;           // boxes: corner style
  LONG geometry[4];      // line: v1, h1, v2, h2; box: h1, v1, h2, v2
  SHORT style[3];
  WORD spare;
  LONG boxValues[4];
  DWORD width;           // bit 31 set when given
  BYTE pattern;
  BYTE spare2;
  WORD lineColour;
  WORD fillColour;
  WORD spare3;
  SHORT cornerValues[8]; // style 1: 0-1, style 3: 2-3, style 2: 4-7
  BYTE reserved[36];
};
static_assert(sizeof(PMedDrawing) == 112);

struct PMedLine { PMedFieldHead head; PMedDrawing draw; };

// Group record: a section, a repeated body or a head, body or tail part.
struct PMedGroup {
  BYTE placement;       // bit 0 placement kind; bits 5, 6; bit 7
  BYTE optionBits;
  BYTE role;            // 128 head, 64 body, 32 tail
  SHORT repetition;
  WORD keyCount;
  LONG lineCount;
  PMedKeyEntry* keys;
  char name[8];
  const BYTE* detailText;
  WORD detailLength;
  BYTE optionByte;
  BYTE lineHeightFlag;  // bit 0: lines of the form differ in height
  LONG start;
  LONG keyNumber;
  LONG offsets[2];
  void* frameLink;
  PMedDirEntry* members;
  PMedLine* lines;
  WORD memberCount;
  WORD lineRecordCount;
  WORD sectionClass;    // 1 RH, 2 PH, 3 CH, 4 detail or body, 5 CF, 6 PF, 7 RF
  BYTE groupFlags;      // bit 0 placement code 2, bit 1 a line count given
  BYTE ownsLists;       // 1: members, lines and keys are this record's own blocks
};

// One entry of the page part table (16 bytes): width and gap that a change
// to the next partition adds to the left origin.
struct PMedPagePart {
  LONG width;
  LONG gap;
  LONG spare[2];
};
static_assert(sizeof(PMedPagePart) == 16);

// The form-wide record.
struct PMedConst {
  LONG lineCount;
  LONG columnCount;
  LONG dataLength;
  LONG totalDataLength;
  LONG repeatedDataLength;
  WORD version;
  BYTE recordFlags;       // bit 0 fixed data offsets; template 6. Attribute areas of the
                          // fields: 0x02 8 bytes before the data, with 0x04 in the caller's
                          // field attribute table instead; 0x10 short areas before the
                          // data: 0x20 3 bytes, 0x40 5 bytes
  BYTE conversionFlags;   // bit 2 grid converted; bit 7 extended edition
  const char* formText1;
  const void* dataArea;
  BYTE codeClass;         // 3 or 4
  BYTE layoutKind;        // 0, 2, 8, 16 repeated block, 32 head-body-tail, 64 report, 128
  char decimalPoint[2];
  char digitSeparator[2];
  const char* textA;      // (char*)-1 when absent
  const char* textB;
  SHORT defaultCharSize;
  SHORT defaultPitch;
  SHORT secondPitch;
  SHORT thirdPitch;
  WORD values31[2];
  WORD value32;
  BYTE defaultFlag;
  BYTE flag39;
  const char* formText3;
  const char* defaultText;
  const char* formText2;
  WORD* linePositions;    // line count entries: bits 0-14 height, bit 15 12 cpi
  BYTE (*colours)[4];     // the form's 16 palette entries
  BYTE* nameList;         // 16-byte head, then 10 entries of 48 bytes
  WORD value22;
  BYTE styleCode2;
  BYTE styleCode4;
  BYTE styleCode1;
  BYTE paperCode;
  BYTE flag17;
  BYTE styleCode3;
  WORD value21;
  WORD value10;
  WORD value8;
  LONG customHeight;
  LONG customWidth;
  WORD optionFlags;       // template 0x3800
  WORD defaultColours[3];
  BYTE defaultPattern;
  BYTE flag41;
  WORD value27;
  WORD values28[2];
  WORD values29[2];
  WORD values30[4];
  WORD tableCounts[11];
  WORD keyFieldCount;
  WORD secondTextCount;
  WORD groupLineTotal;
  DWORD directorySize;
  LONG margins[3][2];
  WORD bodyGrid[2];
  BYTE bodyGridDirection;
  WORD firstLineHeight;
  LONG distances48[2];
  LONG formWidth;
  LONG formHeight;
  char defaultGroup[8];
  DWORD optionWord;       // template 0x10000
  WORD code49;
  LONG distances49[2];
  WORD otherGroups;       // section counters: groups of no named section
  BYTE sectionCounts[6];  // RH, PH or head, CH, CF, PF or tail, RF
  // Section geometry: starts are lines (device units after the build).
  LONG headStart, headSize, tailStart, tailSize, bodyStart, bodySize, bodyCount;
  // Page layout that the reader road fills (zero on the stream road).
  WORD formFlags;          // 0x08, 0x40 overflow options; MP_FORM_INSERT_MARK
  BYTE pitchFlag;          // 1: columns use the form's pitch
  BYTE printDefinition;    // the print-definition flag
  BYTE sizePitch;          // pitches follow the character sizes
  BYTE pageAttribute;      // handed to the device at every page control
  WORD pageFlags;          // bit 14 taken in control modes 2 and 4
  WORD pagePartCount;      // entries of the page part table
  const PMedPagePart* pageParts;
  // Repeat tables of the record interpretation (reader road; 0 on the
  // stream road): the options 0x20 repeat tables, 0x04 row range, 0x01
  // group print flags; the table's rows and columns; the rows of a block.
  BYTE repeatOptions;
  WORD repeatRows;
  WORD repeatColumns;
  WORD repeatBlockRows;
  // ---- reader road: what the form-definition reader's header gives
  // beside the values above (zero on the stream road).
  BYTE edition;            // the header's edition byte
  BYTE readerLayout;       // 4: the extended layout (flag byte 36 bit 3)
  BYTE readerOptionByte;   // header byte 58
  BYTE readerOptionCode;   // header byte 62: 1 to 6, else 0
  BYTE readerHeaderByte;   // header byte 10
  BYTE extendedFlags;      // header byte 71 (editions from 14)
  LONG extendedDistances[2][2];  // byte 71 bits 3 and 2: two distances each (x 5)
  BYTE extendedCode;       // byte 71 bit 1: the code byte
  BYTE option97;           // header byte 97 (1 or 2), else 0
  LONG distance97;         // its distance (x 5)
  WORD layoutElements;     // elements of the data layout minus 1 (0 without one)
  BYTE postcardKind;       // 0 to 6: the postcard the postal codes and protection marks are placed on
};

// The query state of a media definition.
struct PMedQuery {
  WORD cursor;
  BYTE walkMode;          // 0 none, 1 class-1 fields, 2 graphic fields, 3 lines
  WORD rangeEnd;
  WORD rangeLines;
  PMedDirEntry* list;
  PMedLine* lineList;
  PMedGroup* currentGroup;
  SHORT classFilter;
  WORD groupCursor;
  WORD walkFlags;         // bit 0 whole-form field walk, bit 1 free-line walk
};

// A media definition ("PMACSTBL"): one per loaded form.
struct PMedDef {
  char tag[8];
  PMedConst constants;
  BYTE* source;           // the whole form file; texts point into it
  DWORD sourceLength;
  const BYTE* records;
  BYTE nameWidth;         // 0: names compare on 8 bytes, 1: on 6
  PMedDirEntry* directory;
  DWORD directoryCount;
  PMedGroup* groups;
  WORD groupCount;
  PMedLine* freeLines;
  WORD freeLineCount;
  PMedCharField* charFields;
  WORD charFieldCount;
  PMedOptionField* optionFields[4];  // A, B, C, D
  WORD optionFieldCount[4];
  PMedBarcodeField* barcodeFields;
  WORD barcodeFieldCount;
  PMedGraphicField* graphicFields;
  WORD graphicFieldCount;
  BYTE* initialValues;    // one data length
  BYTE colours[16][4];
  BYTE nameList[16 + 10 * 48];
  PMedQuery query;
  const void* loadParameters;
  // The form-definition reader's module and tables of a form read through
  // the reader, kept until the definition is released; null otherwise.
  struct PMedReaderBinding* reader;
  // ---- reader road: the records a form read through the form-definition
  // reader has beside the shared ones (null and 0 on the stream road).
  const BYTE* readerHeader;    // the reader's converted header the form was built from
  PMedFieldBox* fieldBoxes;    // one per character field with a box of its own
  WORD fieldBoxCount;
  PMedPagePart* pagePartTable; // 16-byte head (count at byte 2), then the entries
  BYTE userMedium;             // 1: the tables are a caller's user media table
  struct PMedProgramName* programNames;  // the name table: item names and their program names
  WORD programNameCount;
  struct PMedFrame* frames;    // the frames of the reader's frame table
  WORD frameCount;
  WORD frameLinkCount;         // groups that a frame names
  struct PMedFrameLink* frameLinks;  // the areas of a frame form, in the reader's order
  WORD frameLinkRecordCount;
};

// A frame link (reader road): one writing area of a frame form. Its
// distances are device units (the reader's form units times 5); next is the
// area that follows on the same page, null for the last one; head is the
// first area of its chain, where a new page starts.
struct PMedFrameLink {
  char name[6];
  BYTE flag;                 // the area's kind byte
  BYTE continued;            // 1: an area after the first of its chain
  LONG top, height, x, width;
  PMedFrameLink* next;
  PMedFrameLink* head;
  BYTE spare[8];
};
static_assert(sizeof(PMedFrameLink) == 48);

// A frame (reader road): the key field whose change breaks the groups from
// the first to the last one.
struct PMedFrame {
  char keyName[8];
  const char* programName;   // the key field's program name, or null
  WORD value;                // the key field's value of its layout entry
  BYTE flags;                // bit 0 always; bits 1 and 2 from the entry's flag bits 0 and 1
  WORD extra;                // the entry's value at 22 when bit 4 of its byte 9 is set
  PMedGroup* first;          // or null
  PMedGroup* last;           // or null
};

// One entry of a form's name table (reader road): an item's 6-character
// name and its program name (NUL-terminated, or UCS-2 with two zero bytes).
struct PMedProgramName {
  char name[6];
  const char* text;
};

// Media queries (exported).
ZUN_EXPORT int PMedSchName(void** out, PMedDef* media, const char* name, int kind);
ZUN_EXPORT PMedConst* PMedGetConst(PMedDef* media);
ZUN_EXPORT void* PMedGetFld(PMedDef* media, int mode);
ZUN_EXPORT PMedGroup* PMedGetGroup(PMedDef* media, int sectionClass);
ZUN_EXPORT PMedDirEntry* PMedPrg2FldName(PMedDef* media, const char* externalName);
ZUN_EXPORT PMedDef* PMedChange(void* formCache, const char* formName);
