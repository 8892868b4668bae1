// The PDF writer library: documents of pages in points (origin lower
// left), text in the fonts its setting file lists, and the font metrics
// it reports. GRAF2PDF_initF lives in the module j9ybpdfinitf, every other
// entry in j9ybgraf2pdf. Document calls answer 0 for success, -4 when a
// file cannot be read or written, -3 when memory runs out and -2 for a
// call out of order or a bad argument.
#pragma once

#include <cstddef>

#include "w32base/module_abi.h"
#include "w32base/types.h"

#define GRAF2PDF_OK 0
#define GRAF2PDF_BAD_CALL (-2)
#define GRAF2PDF_NO_MEMORY (-3)
#define GRAF2PDF_FILE_ERROR (-4)
// GRAF2PDF_QFontInfo: no font of that number.
#define GRAF2PDF_NO_FONT 1

// The caller's document context: zeroed before GRAF2PDF_initF, which puts
// the address of the library's document object in it.
struct Graf2PdfDoc {
  void* document;
  BYTE reserved[24];
};
static_assert(sizeof(Graf2PdfDoc) == 32);

// The attributes of one text run.
struct Graf2PdfTextAttr {
  LONG fontNumber;         // 0
  LONG bold;               // 4: 1 synthesised or the font's bold
  LONG italic;             // 8
  LONG mode;               // 12: 1
  double size;             // 16: points
  double spacing;          // 24: added after each character, points
  double horizontalScale;  // 32: percent
  double matrix[6];        // 40: a, b, c, d, e, f (e and f are 0)
  BYTE reserved88[24];
  double lineWidth;  // 112: -1.0
  BYTE reserved120[40];
  LONG fillKind;  // 160: 0
  BYTE reserved164[4];
  LONG colourSpace;  // 168: 3 red, green, blue
  BYTE reserved172[4];
  double rgb[3];  // 176: 0 to 1
  BYTE reserved200[8];
};
static_assert(offsetof(Graf2PdfTextAttr, size) == 16);
static_assert(offsetof(Graf2PdfTextAttr, matrix) == 40);
static_assert(offsetof(Graf2PdfTextAttr, lineWidth) == 112);
static_assert(offsetof(Graf2PdfTextAttr, fillKind) == 160);
static_assert(offsetof(Graf2PdfTextAttr, colourSpace) == 168);
static_assert(offsetof(Graf2PdfTextAttr, rgb) == 176);
static_assert(sizeof(Graf2PdfTextAttr) == 208);

// Font kinds of Graf2PdfFontInfo::kind.
#define GRAF2PDF_FONT_ROTATED 1
#define GRAF2PDF_FONT_SINGLE_BYTE 2
#define GRAF2PDF_FONT_FIXED_PITCH 0x01  // bit of Graf2PdfFontInfo::flags
#define GRAF2PDF_WIDTH_VALUES 256

// What GRAF2PDF_QFontInfo tells of a font, in 1000 units per em. Codes are
// UCS-2 code points (single-byte fonts: the byte).
struct Graf2PdfFontInfo {
  LONG ascent;  // 0
  LONG reserved4;
  LONG descent;  // 8: negative below the baseline
  LONG flags;    // 12: GRAF2PDF_FONT_FIXED_PITCH
  BYTE reserved16[32];
  char faceName[256];    // 48: system code
  char faceName2[256];   // 304: the face name of GRAF2PDF_QFontInfo2
  char secondName[256];  // 560: the font file's family name
  BYTE reserved816[8];
  LONG numberedDefaultWidth;  // 824: default width of fonts numbered from 10000
  BYTE reserved828[276];
  LONG kind;       // 1104: GRAF2PDF_FONT_*, 0 two-byte
  LONG firstCode;  // 1108: code of widths[0] (fonts numbered from 10000)
  LONG lastCode;   // 1112: GRAF2PDF_QFontInfo2: the highest code of the ranges
  BYTE reserved1116[4];
  LONG defaultWidth;  // 1120
  BYTE reserved1124[12];
  LONG widthCount;                     // 1136: values in widths
  LONG widths[GRAF2PDF_WIDTH_VALUES];  // 1140: per code, or triples first, last, width
  BYTE reserved2164[4];
};
static_assert(offsetof(Graf2PdfFontInfo, descent) == 8);
static_assert(offsetof(Graf2PdfFontInfo, flags) == 12);
static_assert(offsetof(Graf2PdfFontInfo, faceName) == 48);
static_assert(offsetof(Graf2PdfFontInfo, faceName2) == 304);
static_assert(offsetof(Graf2PdfFontInfo, secondName) == 560);
static_assert(offsetof(Graf2PdfFontInfo, numberedDefaultWidth) == 824);
static_assert(offsetof(Graf2PdfFontInfo, kind) == 1104);
static_assert(offsetof(Graf2PdfFontInfo, firstCode) == 1108);
static_assert(offsetof(Graf2PdfFontInfo, lastCode) == 1112);
static_assert(offsetof(Graf2PdfFontInfo, defaultWidth) == 1120);
static_assert(offsetof(Graf2PdfFontInfo, widthCount) == 1136);
static_assert(offsetof(Graf2PdfFontInfo, widths) == 1140);
static_assert(sizeof(Graf2PdfFontInfo) == 2168);

// String kinds of Graf2PdfString::kind.
#define GRAF2PDF_STRING_UCS2 2         // two bytes a character, high byte first
#define GRAF2PDF_STRING_SINGLE_BYTE 5  // one byte a character, single-byte fonts
struct Graf2PdfString {
  LONG kind;
  LONG byteCount;
  const BYTE* bytes;
};
static_assert(offsetof(Graf2PdfString, bytes) == 8);
static_assert(sizeof(Graf2PdfString) == 16);

struct Graf2PdfVersion {
  WORD major;
  WORD minor;
};

// j9ybpdfinitf: reads the setting file and starts a document in doc.
ZUN_EXPORT int GRAF2PDF_initF(Graf2PdfDoc* doc, const char* settingFile);
// j9ybgraf2pdf.
ZUN_EXPORT int GRAF2PDF_bpag(Graf2PdfDoc* doc, LONG pageNumber, const double matrix[6], double width, double height);
ZUN_EXPORT int GRAF2PDF_epag(Graf2PdfDoc* doc);
// Write the document under a temporary name in the output's folder and
// rename it, then release the document (written or not).
ZUN_EXPORT int GRAF2PDF_gogo(Graf2PdfDoc* doc, const char* outputName);
ZUN_EXPORT int GRAF2PDF_Qgogo(Graf2PdfDoc* doc, const char* outputName);
// Releases a document without writing it (a job that ended no page).
ZUN_EXPORT int GRAF2PDF_quit(Graf2PdfDoc* doc);
ZUN_EXPORT int GRAF2PDF_moji(Graf2PdfDoc* doc, const Graf2PdfTextAttr* attributes, const double position[2],
                             const Graf2PdfString* text);
ZUN_EXPORT int GRAF2PDF_moji2(Graf2PdfDoc* doc, const Graf2PdfTextAttr* attributes, const double position[2],
                              const Graf2PdfString* text);
// 0 filled, GRAF2PDF_NO_FONT, or GRAF2PDF_NO_MEMORY.
ZUN_EXPORT int GRAF2PDF_QFontInfo(LONG fontNumber, LONG bold, LONG italic, Graf2PdfFontInfo* info);
// As GRAF2PDF_QFontInfo for the plain style, the widths going to entries
// as triples (first, last, width): *count 0 asks for the number of values,
// else the buffer holds *count values. rangeCount and highCode tell the
// number of triples and the highest code covered.
ZUN_EXPORT int GRAF2PDF_QFontInfo2(LONG fontNumber, Graf2PdfFontInfo* info, LONG* count, LONG* entries,
                                   LONG* rangeCount, LONG* highCode);
ZUN_EXPORT int GRAF2PDF_version(Graf2PdfVersion* version);

// Shared by the two modules: starts a document from a setting file's text.
ZUN_EXPORT int Graf2PdfStartDocument(Graf2PdfDoc* doc, const char* settingText, DWORD length);
