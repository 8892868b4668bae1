// The PDF back-end: one PDF file per print output, drawn through the PDF
// writer library (module kinds 34 and 35). Its device block, the entries
// the stream back-end routes model kind 15 to and its internal steps.
// Positions are 1/100 point from the top of the page, which is what the
// core's 1/7200 inch amounts to; the library takes points from the bottom.
#pragma once

#include "j9ybgraf2pdf/j9ybgraf2pdf.h"
#include "q9tvmp10/q9tvmp10.h"

// The writer library's entries; the optional ones stay null until bound.
struct PdfEntries {
  decltype(&GRAF2PDF_initF) initF;
  decltype(&GRAF2PDF_bpag) bpag;
  decltype(&GRAF2PDF_epag) epag;
  decltype(&GRAF2PDF_moji) moji;  // GRAF2PDF_moji2 for the text options 0 and 1
  decltype(&GRAF2PDF_gogo) gogo;
  decltype(&GRAF2PDF_QFontInfo) fontInfo;
  decltype(&GRAF2PDF_Qgogo) quickGogo;
  decltype(&GRAF2PDF_QFontInfo2) fontInfo2;
  decltype(&GRAF2PDF_version) version;
  decltype(&GRAF2PDF_quit) quit;
  decltype(&GRAF2PDF_lnes) lines;
  decltype(&GRAF2PDF_rect) rectangle;
  decltype(&GRAF2PDF_path) path;
  decltype(&GRAF2PDF_arctocurve) arcToCurve;
  decltype(&GRAF2PDF_fjov) registerOverlay;
  decltype(&GRAF2PDF_doov) placeOverlay;
  decltype(&GRAF2PDF_ddxy) resolution;
  decltype(&GRAF2PDF_fimg) image;
  decltype(&GRAF2PDF_fimm) maskedImage;
  decltype(&GRAF2PDF_olol) outline;
  decltype(&GRAF2PDF_bcdeGetFunc) barcodeKinds;
  decltype(&GRAF2PDF_bcde) barcode;
  decltype(&GRAF2PDF_mbcd) barcodeAddOn;
  decltype(&GRAF2PDF_bcdeQuery) barcodeQuery;
  decltype(&GRAF2PDF_titl) title;  // optional: the job title as the document's title
};

// One font and style of the font table; widths in 1050 units per em.
#define PDF_STYLES 4
#define PDF_WIDTH_VALUES 256
struct PdfFontEntry {
  SHORT number;  // the library's font number
  char face[256];
  char secondName[256];
  BYTE proportional;
  BYTE style;    // 1 bold, 2 italic
  BYTE rotated;  // a vertical font
  LONG descent;
  LONG height;
  LONG singleWidths[PDF_WIDTH_VALUES];
  LONG rangeCount;                // values in ranges (or sharedRanges)
  LONG ranges[PDF_WIDTH_VALUES];  // triples first code, last code, width
  LONG defaultWidth;
  const LONG* sharedRanges;  // form 2: the font's ranges in the shared block
};

// The font slots: table indexes of fonts.
enum PdfSlot {
  kSlotAnkMincho,
  kSlotKanjiMincho,
  kSlotAnkGothic,
  kSlotKanjiGothic,
  kSlotAnkMinchoVertical,
  kSlotKanjiMinchoVertical,
  kSlotAnkGothicVertical,
  kSlotKanjiGothicVertical,
  kSlotOcrB,
  kPdfSlots
};

// The overlay control sub-area: the core fills it for each page.
struct PdfOverlayControl {
  char tag[8];  // "OVLCTL"
  BYTE present;
  char file[1040];
};

// An iconv of the code-conversion front end.
typedef void* (*PdfIconvOpen)(const char* to, const char* from);
typedef LONG (*PdfIconv)(void* descriptor, const BYTE** in, DWORD* inLeft, BYTE** out, DWORD* outLeft);
typedef LONG (*PdfIconvClose)(void* descriptor);
// The ASCII-EBCDIC library: an EBCDIC byte to ASCII, and back.
typedef BYTE (*PdfChkEbcd)(int mode, BYTE character, int table);
typedef BYTE (*PdfCnvAscEb)(BYTE character);

// Descriptor slots by conversion.
enum PdfDescriptor {
  kEucToSjis,
  kSjisToEuc,
  kEucToUcs2,
  kKanaToSjis,
  kSjisToKana,
  kKanaToUcs2,
  kAsciiToSjis,
  kSjisToAscii,
  kAsciiToUcs2,
  kPdfDescriptors = 14
};

// An overlay registered with the writer library (numbers from 1).
struct PdfOverlayEntry {
  DWORD size;  // of the entry
  DWORD number;
  char name[EXMP_PATH_SIZE];
  double width, height;  // points
};
#define PDF_OVERLAY_STEP 50

// The media work area: the image file of the media being placed and the
// library's image kind of it (1 bitmap, 2 JPEG, 3 TIFF, 4 PNG).
struct PdfMediaArea {
  char tag[8];  // "STMVDI"
  HGLOBAL handle;
  WORD libraryKind;
  WORD zero;
  char folder[EXMP_PATH_SIZE];
  char base[EXMP_PATH_SIZE];
  char extension[EXMP_PATH_SIZE];
};

struct PdfDevice {
  MpDeviceHead head;  // tag "DEVTBL", the fields the core keeps current
  HGLOBAL blockHandle;
  PdfOverlayControl* overlayControl;
  EXMPTBL* module;
  // Code conversion.
  HMODULE iconvModule;
  PdfIconvOpen iconvOpen;
  PdfIconv iconv;
  PdfIconvClose iconvClose;
  void* currentDescriptor;
  void* descriptors[kPdfDescriptors];
  HMODULE aspModule;
  PdfChkEbcd chkEbcd;
  PdfCnvAscEb asciiToEbcdic;
  // The writer library.
  HMODULE initModule;    // kind 34
  HMODULE writerModule;  // kind 35
  PdfEntries entries;
  void (*lock)();
  void (*unlock)();
  int version;  // major x 100 + minor, 0 unknown
  // Writer options, copied at document start.
  const char* settingFile;
  const char* outputFile;
  DWORD option;
  char temporaryOutput[EXMP_PATH_SIZE];
  Graf2PdfDoc doc;
  // Page state.
  BYTE pageOpen;
  DWORD pagesEnded;
  double pageWidth, pageHeight;  // points
  LONG translation[2];
  // The page as the library's y conversion sees it: the width and height
  // in 1/100 point divided by the scales, and the translation so divided.
  double scaledWidth, scaledHeight;
  double scaledTranslation[2];
  // Fonts.
  HGLOBAL fontBlock;
  PdfFontEntry* fonts;  // fontCount x PDF_STYLES entries
  DWORD fontCount;
  HGLOBAL rangeBlock;
  LONG* sharedRanges;
  BYTE formTwo;  // the font table reads GRAF2PDF_QFontInfo2
  WORD slots[kPdfSlots];
  // The entries the current run draws with (mppdf_chrfont).
  const PdfFontEntry* runFonts[2];  // ANK, Japanese
  // Overlays: the table, grown 50 entries at a time, and the page's.
  HGLOBAL overlayHandle;
  PdfOverlayEntry* overlayTable;
  DWORD overlayCapacity, overlayCount;
  DWORD currentOverlay;  // 0 none
  double overlayWidth, overlayHeight;
  // Media and barcodes.
  PdfMediaArea* media;
  BYTE transparency;          // 1: images drop the transparent colour
  BYTE transparentColour[3];  // red, green, blue
  HGLOBAL barcodeHandle;
  BYTE* barcodeData;  // 64 KB, made at the first barcode
};

inline PdfDevice* pdfOf(MpDeviceHead* block) { return reinterpret_cast<PdfDevice*>(block); }

// One writer library call between the device block's lock routines.
template <class F, class... A>
int pdfLocked(PdfDevice* pdf, F entry, A... args) {
  pdf->lock();
  const int result = entry(args...);
  pdf->unlock();
  return result;
}

// An entry of a loaded module by name, or null.
template <class F>
void pdfBind(HMODULE module, const char* name, F* entry) {
  DWORD error = 0;
  *entry = reinterpret_cast<F>(reinterpret_cast<void*>(ExMpModGetAddress(module, name, &error)));
}

// Locations of the status word (its upper half).
constexpr DWORD pdfStatus(const char* code, WORD location) {
  return MpStatusWord(code[0], code[1], BYTE(location & 0xFF), BYTE(location >> 8));
}
// A writer library result of a document call as a status.
DWORD pdfLibraryStatus(int result, WORD location);

// Entries.
MpDeviceHead* mppdf_open(MpStatusContext* s, DITBL* device);
int mpfpdf_close(MpStatusContext* s, DITBL* device, MpDeviceHead* block);
void mppdf_SetPrinf(const DolpEnvRecord* environment, DITBL* device);
// Page control: the page's overlay registered, the page begun with its
// size, scale and translation, the background and overlay placed and the
// pending bookmark written; page set ends the page.
int mppdf_regovl(MpStatusContext* s, DITBL* device, MpDeviceHead* block);
int mppdf_pgctl(MpStatusContext* s, DITBL* device, MpDeviceHead* block);
int mppdf_pgset(MpStatusContext* s, DITBL* device, MpDeviceHead* block);
// The paper of a paper code in 1/100 point for an orientation (2 and 3
// swap the portrait size); code 0 the given size plus 2834 each way;
// false for a code without a size.
bool mppdf_papersize(BYTE orientation, WORD code, LONG* width, LONG* height);
void mppdf_freeovltbl(PdfDevice* pdf);

// Open steps.
PdfDevice* mppdf_GetSpace(MpStatusContext* s, DITBL* device);
int mpfpdf_LoadPdfLib(MpStatusContext* s, DITBL* device, PdfDevice* pdf);
int mppdf_GetPdfAdr(MpStatusContext* s, DITBL* device, PdfDevice* pdf);
void mppdf_ChkVersion(DITBL* device, PdfDevice* pdf);
int mppdf_ChkOutPdf(MpStatusContext* s, DITBL* device, PdfDevice* pdf);
int mppdf_StartPdf(MpStatusContext* s, DITBL* device, PdfDevice* pdf);
int mppdf_EndPdf(MpStatusContext* s, DITBL* device, PdfDevice* pdf);
void mppdf_FreePdfLib(PdfDevice* pdf);
void mppdf_FreeSpace(PdfDevice* pdf);

// Text.
int mppdf_InitFontTbl(MpStatusContext* s, DITBL* device, PdfDevice* pdf);
void mppdf_FreeFontTbl(PdfDevice* pdf);
void mppdf_chrsize(DITBL* device, MpDeviceHead* block, MpCharTable* table);
void mppdf_chrfont(DITBL* device, PdfDevice* pdf);
void mppdf_chrwidth(DITBL* device, MpDeviceHead* block, MpCharTable* table);
int mppdf_write(MpStatusContext* s, DITBL* device, MpDeviceHead* block, MpCharTable* table);

// Code conversion.
int mppdf_OpenCode(MpStatusContext* s, DITBL* device, PdfDevice* pdf);
int mppdf_LoadAsp(MpStatusContext* s, DITBL* device, PdfDevice* pdf);
void mppdf_jpncnv(DITBL* device, MpDeviceHead* block, MpConversionRecord* request);
void mppdf_ankcnv(DITBL* device, MpDeviceHead* block, MpConversionRecord* request);
int mppdf_chgiconv(DITBL* device, MpDeviceHead* block, int codeSystem);
void mppdf_CloseCode(PdfDevice* pdf);
void mppdf_FreeAsp(PdfDevice* pdf);

// Ruled lines and boxes: the ruled-line record (48-byte line attribute,
// x1, y1, x2, y2) and the box record (four corner radii, the line
// attribute, fill code, fill colour, grey percentage, outline kind, the
// corners), positions in 1/100 point from the top left of the page.
int mppdf_ksn(MpStatusContext* s, DITBL* device, MpDeviceHead* block, const BYTE* rule);
int mppdf_box(MpStatusContext* s, DITBL* device, MpDeviceHead* block, const BYTE* box);
// A line attribute record and the dash lengths it points at.
struct PdfLineAttr {
  Graf2PdfLineAttr record;
  double dashes[6];
  PdfLineAttr() = default;
  PdfLineAttr(const PdfLineAttr&) = delete;
  PdfLineAttr& operator=(const PdfLineAttr&) = delete;
};
void mppdf_lineattr(const DITBL* device, const BYTE* attribute, PdfLineAttr* out);
void mppdf_fillattr(const DITBL* device, BYTE fillCode, BYTE grey, BYTE colour, Graf2PdfFillAttr* out);
// A palette entry as red, green and blue from 0 to 1 (black when the index
// lies outside the table).
void pdfPaletteColour(const DITBL* device, BYTE index, double rgb[3]);
// A point of the page (1/100 point, y down) in library points (y up).
void pdfPoint(const PdfDevice* pdf, double x, double y, double out[2]);

// Media: the work area made and freed, an engine media kind's work area
// when the library takes its images (null otherwise), the image placed in
// a rectangle (1/100 point from the drawing origin) by draw options.
int mppdf_vdstr(MpStatusContext* s, DITBL* device, MpDeviceHead* block, int start);
PdfMediaArea* mppdf_vdget(MpStatusContext* s, DITBL* device, MpDeviceHead* block, int mediaKind);
int mppdf_vdwrt(MpStatusContext* s, DITBL* device, MpDeviceHead* block, PdfMediaArea* media, const RECT* rectangle,
                int options);
int mppdf_vdend(MpStatusContext* s, DITBL* device, MpDeviceHead* block);
// The work area's file, split from a path.
void mppdf_setmedia(PdfMediaArea* media, const char* path);
// The engine's media kind of a file by its extension (or the default
// extension when it has none); -1 when it is no media file.
SHORT mppdf_mediakind(const char* name, const char* defaultExtension);
// One barcode of the device command stream's barcode record.
int mppdf070_wrrbcd(MpStatusContext* s, DITBL* device, MpDeviceHead* block, const BYTE* record);
void mppdf_freebarcode(PdfDevice* pdf);

// The kind-15 text routines and converters for the stream back-end's
// tables (which adapt the converters' second argument).
extern const MpTextRoutines kPdfTextRoutines;
