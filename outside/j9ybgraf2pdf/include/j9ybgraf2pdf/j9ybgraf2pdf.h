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

// Line attributes of GRAF2PDF_lnes, GRAF2PDF_rect and GRAF2PDF_path. Caps
// and joins take PDF's numbers (cap 0 butt, 1 round, 2 projecting square;
// join 0 mitre, 1 round, 2 bevel); a width below 0 draws no outline.
struct Graf2PdfLineAttr {
  LONG cap;              // 0
  LONG join;             // 4
  LONG style;            // 8: 1 and 2 the special line styles, drawn solid
  LONG dashCount;        // 12: 0 solid
  const double* dashes;  // 16: dash, gap, dash ... in points
  double width;          // 24: points; below 0 no outline
  LONG colourSpace;      // 32: 3 red, green, blue
  BYTE reserved36[4];
  double rgb[3];  // 40: 0 to 1
  BYTE reserved64[8];
};
static_assert(offsetof(Graf2PdfLineAttr, dashes) == 16);
static_assert(offsetof(Graf2PdfLineAttr, width) == 24);
static_assert(offsetof(Graf2PdfLineAttr, colourSpace) == 32);
static_assert(offsetof(Graf2PdfLineAttr, rgb) == 40);
static_assert(sizeof(Graf2PdfLineAttr) == 72);

// Fill patterns of Graf2PdfFillAttr::pattern beside 1 to 9, the printer's
// shading patterns of 8 x 8 cells (a cell is 0.24 point, a 300 dpi dot);
// numbers above 9 fill solid.
#define GRAF2PDF_NO_FILL (-1)
#define GRAF2PDF_SOLID 0
struct Graf2PdfFillAttr {
  LONG pattern;  // 0
  BYTE reserved4[4];
  LONG colourSpace;  // 8: 3
  BYTE reserved12[4];
  double rgb[3];  // 16
  BYTE reserved40[8];
};
static_assert(offsetof(Graf2PdfFillAttr, colourSpace) == 8);
static_assert(offsetof(Graf2PdfFillAttr, rgb) == 16);
static_assert(sizeof(Graf2PdfFillAttr) == 48);

// Path operations: three consecutive curve points are the two control
// points and the end of one cubic Bezier segment.
#define GRAF2PDF_MOVE 0
#define GRAF2PDF_LINE 1
#define GRAF2PDF_CURVE 2
#define GRAF2PDF_CLOSE 3
struct Graf2PdfPathElement {
  LONG operation;
  BYTE reserved4[4];
  double x, y;
};
static_assert(offsetof(Graf2PdfPathElement, x) == 8);
static_assert(sizeof(Graf2PdfPathElement) == 24);

// A colour of GRAF2PDF_fimm and GRAF2PDF_olol.
struct Graf2PdfColour {
  LONG colourSpace;  // 0: 3
  BYTE reserved4[4];
  double rgb[3];  // 8: 0 to 1
  BYTE reserved32[8];
};
static_assert(offsetof(Graf2PdfColour, rgb) == 8);
static_assert(sizeof(Graf2PdfColour) == 40);

// Barcode attributes (docs/pdf-writer.md maps the flags).
#define GRAF2PDF_BC_FIXED 0x01        // the symbol's own size; with 0x02 set too, the postal forms
#define GRAF2PDF_BC_TEXT_SWITCH 0x02  // text position switch 2; Code 39 module sizes: quiet zones outside
#define GRAF2PDF_BC_NO_TEXT 0x04      // no human-readable text
#define GRAF2PDF_BC_CHECK 0x20        // the check character is added
#define GRAF2PDF_BC_GAP 0x40          // Code 39: the inter-character gap of the module width
#define GRAF2PDF_BC_ALWAYS 0x200
struct Graf2PdfBarcodeAttr {
  LONG flags;  // 0
  BYTE reserved4[4];
  double moduleWidth;  // 8: points
  double secondWidth;  // 16: points (wide element, or the bar width)
  LONG rotation;       // 24: degrees, 0, 90, 180, 270
  LONG qrLevel;        // 28: 0 L, 1 M, 2 Q, 3 H
  BYTE reserved32[8];
  double value40;  // 40: ITF 14 and 16 digits: 13.0 for the bearer bars
  double ratio;    // 48: wide to narrow
  BYTE reserved56[8];
  double value64;  // 64: postal: 9.0
};
static_assert(offsetof(Graf2PdfBarcodeAttr, moduleWidth) == 8);
static_assert(offsetof(Graf2PdfBarcodeAttr, rotation) == 24);
static_assert(offsetof(Graf2PdfBarcodeAttr, qrLevel) == 28);
static_assert(offsetof(Graf2PdfBarcodeAttr, value40) == 40);
static_assert(offsetof(Graf2PdfBarcodeAttr, ratio) == 48);
static_assert(offsetof(Graf2PdfBarcodeAttr, value64) == 64);
static_assert(sizeof(Graf2PdfBarcodeAttr) == 72);
// GRAF2PDF_mbcd: the main symbol's and the add-on's attributes.
struct Graf2PdfAddOnAttr {
  BYTE reserved0[8];
  Graf2PdfBarcodeAttr main;   // 8
  Graf2PdfBarcodeAttr addOn;  // 80
  BYTE reserved152[8];
};
static_assert(offsetof(Graf2PdfAddOnAttr, main) == 8);
static_assert(offsetof(Graf2PdfAddOnAttr, addOn) == 80);
static_assert(sizeof(Graf2PdfAddOnAttr) == 160);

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
// The document's title (code page 932), in place of the setting file's
// [Document] Title; GRAF2PDF_BAD_CALL for a title with a line break.
ZUN_EXPORT int GRAF2PDF_titl(Graf2PdfDoc* doc, const char* title);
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
// Lines, rectangles and paths with the line and fill attributes.
ZUN_EXPORT int GRAF2PDF_lnes(Graf2PdfDoc* doc, const Graf2PdfLineAttr* line, LONG count, const double* points);
ZUN_EXPORT int GRAF2PDF_rect(Graf2PdfDoc* doc, const Graf2PdfLineAttr* line, const Graf2PdfFillAttr* fill,
                             const double corner[2], const double opposite[2]);
ZUN_EXPORT int GRAF2PDF_path(Graf2PdfDoc* doc, const Graf2PdfLineAttr* line, const Graf2PdfFillAttr* fill, LONG zero,
                             LONG count, const Graf2PdfPathElement* elements);
// The quarter arc from start to end about centre as four points (start,
// two control points, end); arcs is 1. The number of points, or below 0.
ZUN_EXPORT int GRAF2PDF_arctocurve(double points[8], const double centre[2], const double start[2], const double end[2],
                                   double radius, LONG arcs);

// Overlays: the overlay file drawn once into a form object of the
// document under its number (each number once), its extent in points
// answered: from its origin (top left) to the rightmost and lowest point
// its records reach. Then placed on pages with a matrix that maps form
// space (y up, the origin at the extent's lower left corner) onto the
// page's drawing. -4: a file that is no overlay or a malformed record.
ZUN_EXPORT int GRAF2PDF_fjov(Graf2PdfDoc* doc, const char* overlayFile, LONG number, double* width, double* height);
ZUN_EXPORT int GRAF2PDF_doov(Graf2PdfDoc* doc, LONG number, const double matrix[6]);
// Images: the resolution of the next images (0 x 0: the file's own, or 72
// dpi), then a BMP, JPEG or PNG file placed in the rectangle of two
// corners (top left, bottom right): stretched to it; or, with stretch 0,
// fitted into it with its aspect ratio kept (freeAspect 0) or at its size
// (freeAspect 1), centred when centre is 1 (a picture larger than the
// rectangle shows its middle), and clipped to the rectangle.
ZUN_EXPORT int GRAF2PDF_ddxy(Graf2PdfDoc* doc, LONG xDpi, LONG yDpi);
ZUN_EXPORT int GRAF2PDF_fimg(Graf2PdfDoc* doc, const double corner[2], const double opposite[2], LONG zero,
                             LONG freeAspect, LONG stretch, LONG centre, LONG centre2, const char* imageFile);
// As GRAF2PDF_fimg, the pixels of the colours low to high transparent.
ZUN_EXPORT int GRAF2PDF_fimm(Graf2PdfDoc* doc, const double corner[2], const double opposite[2], LONG zero,
                             LONG freeAspect, LONG stretch, LONG centre, LONG centre2, const char* imageFile,
                             const Graf2PdfColour* low, const Graf2PdfColour* high);
// An outline entry for the open page: its level (0 top) and flags (bit 0
// shown open), colour, style (1 italic, 2 bold, 3 both), fit kind (0 the
// position and zoom of destination, 1 the page, 3 the width, 5 the
// height), destination (x, y, zoom) and title.
#define GRAF2PDF_OUTLINE_OPEN 0x01
ZUN_EXPORT int GRAF2PDF_olol(Graf2PdfDoc* doc, DWORD level, DWORD flags, const Graf2PdfColour* colour, LONG style,
                             LONG fit, const double destination[3], const Graf2PdfString* title);
// Barcodes: the kind bits drawn, a symbol in the rectangle from origin to
// end (points), or with an add-on, and the extent a symbol of a fixed size
// takes: end becomes the origin plus the extent with y growing down the
// page (a linear symbol answers its length only, along its direction).
ZUN_EXPORT DWORD GRAF2PDF_bcdeGetFunc();
ZUN_EXPORT int GRAF2PDF_bcde(Graf2PdfDoc* doc, const double origin[2], const double end[2], DWORD kind,
                             const BYTE* data, LONG length, const Graf2PdfBarcodeAttr* attributes);
ZUN_EXPORT int GRAF2PDF_mbcd(Graf2PdfDoc* doc, const double origin[2], const double end[2], DWORD kind,
                             const BYTE* data, LONG length, const Graf2PdfAddOnAttr* attributes);
ZUN_EXPORT int GRAF2PDF_bcdeQuery(Graf2PdfDoc* doc, double origin[2], double end[2], DWORD kind, const BYTE* data,
                                  LONG length, const Graf2PdfBarcodeAttr* attributes);

// Shared by the two modules: starts a document from a setting file's text.
ZUN_EXPORT int Graf2PdfStartDocument(Graf2PdfDoc* doc, const char* settingText, DWORD length);
