// Text on the Windows printer: the font request and the font table of font
// selection, the back-end's text state (external-character selector, work
// buffers, conversion set-up, glyph library), and the entries of character
// cells, character information, text output, code conversion of output
// text and glyph files.
#pragma once

#include "engine.h"

struct DEVTBL;

// Scaling flags of a font request (the layout marks of the print state).
#define MP_FONT_HALF_WIDTH 0x01
#define MP_FONT_SUPERSCRIPT 0x02
#define MP_FONT_SUBSCRIPT 0x04
#define MP_FONT_DOUBLE_WIDTH 0x10
#define MP_FONT_DOUBLE_HEIGHT 0x20
// Pitch flags.
#define MP_FONT_PROPORTIONAL 0x01
#define MP_FONT_WIDTH_FROM_FONT 0x02
// Font classes.
#define MP_FONT_CLASS_ORDINARY 0
#define MP_FONT_CLASS_GOTHIC 1
#define MP_FONT_CLASS_OCRB 2
// Request kinds.
#define MP_FONT_KIND_ANK 1
#define MP_FONT_KIND_JAPANESE 2

// One font selection's request: the character attributes in, the face and
// the metrics of the selected font out.
struct MpFontRequest {
  SHORT size;       // 1/10 point; clamped to 30..3000
  WORD rotation;    // degrees: 0, 90, 180, 270
  BYTE magnify;     // bit 7: the two factors below apply
  BYTE decoration;  // bit 0 italic, bit 1 bold
  BYTE scaling;     // MP_FONT_* scaling flags
  BYTE factorX, factorY;
  BYTE vertical;       // 1: vertical writing ("@" face, no escapement)
  BYTE pitchFlags;     // MP_FONT_PROPORTIONAL, MP_FONT_WIDTH_FROM_FONT
  BYTE fontClass;      // MP_FONT_CLASS_*
  LONG pitch;          // 1/100 point
  LONG nominalWidth;   // 1/100 point
  LONG measuredWidth;  // 1/100 point: tmAveCharWidth x 5 of the face
  BYTE measure;        // bit 0: test the face and measure its width now
  BYTE kind;           // MP_FONT_KIND_*, 0 the default font
  BYTE rememberFace;   // 1: the Mincho chain's face becomes the remembered face
  char face[LF_FACESIZE];
  TEXTMETRICA metrics;  // of the selected font
};

// The font table's fields beside its tag (FONTTBL).
struct MpFontTable {
  HFONT ownFont;  // the context's own font, saved at the first selection
  HFONT created;  // the font created last
  BYTE ownSaved;
  LOGFONTA requested;      // what the request asks for
  LOGFONTA current;        // what the current font was created from
  LOGFONTA candidates[3];  // device-font search: exact name, prefix, contained
  BYTE candidatesMode;     // the search mode the candidates are of, 0 none
};

// One face's character information (Japanese and ANK).
struct MpFaceInfo {
  BYTE uniformAdvance;  // 1: every character advances by the cell pitch
  BYTE proportional;    // the font is proportional
  BYTE atFace;          // an "@" face serves horizontal text
  BYTE specialFace;     // the selector-3 special face of set 2
  LONG lineHeight;      // 1/100 point
  LONG descent;
  LONG averageWidth;
  char face[LF_FACESIZE];
};

// The conversion set-up of the output text.
typedef void* (*MpIconvOpen)(const char* to, const char* from);
typedef LONG (*MpIconv)(void* descriptor, const BYTE** in, DWORD* inLeft, BYTE** out, DWORD* outLeft);
typedef LONG (*MpIconvClose)(void* descriptor);
typedef int (*MpDisplayInfo)(WORD code, BYTE option, BYTE* output, BYTE* kind);
typedef BYTE (*MpChkEbcd)(int mode, BYTE character, int variant);
typedef BYTE (*MpCnvAscEb)(BYTE character);
struct MpWinConversion {
  HMODULE frontEnd;
  MpIconvOpen iconvOpen;
  MpIconv iconv;
  MpIconvClose iconvClose;
  void* sourceA;   // EUC or "s90" to Shift-JIS (or EUC to "vudkana")
  void* sourceB;   // "vudkana" or "vudascii" to Shift-JIS
  void* kana;      // Shift-JIS to "vudkana"
  void* ascii;     // Shift-JIS to "vudascii"
  BYTE eucForm;    // 1 two-byte, 3 three-byte user-defined codes
  BYTE firstLead;  // lead byte of the first EUC user-defined row
  HMODULE displayInfo;
  MpDisplayInfo getCharInfo;
  BYTE displayOption;
  HMODULE asciiEbcdic;
  MpChkEbcd chkEbcd;
  MpCnvAscEb cnvAscEb;
  BYTE buffer[16];  // one converted character
};

// The glyph library of glyph-file fields.
typedef int (*MpGlyphEntry)(struct MpGlyphRequest* request);
struct MpGlyphBinding {
  HMODULE module;
  MpGlyphEntry entry;
  HGLOBAL infoBlock;  // the glyph information buffer
  void* info;
  DWORD infoSize;
  char folder[EXMP_PATH_SIZE];  // the output's glyph folder
};

// The glyph request and its drawing options (the glyph library's records).
struct MpGlyphOptions {
  DWORD resolution;  // the printer's horizontal dpi
  DWORD size;        // Japanese character size, 1/10 point
  BYTE colour[3];    // red, green, blue
  BYTE pad11;
  BYTE background[3];  // 255, 255, 255
  BYTE pad15;
  BYTE reserved[20];
  DWORD one;  // 1
};
static_assert(sizeof(MpGlyphOptions) == 40);
struct MpGlyphRequest {
  DWORD one;  // 1
  const char* firstPath;
  const char* secondPath;
  const BYTE* text;
  DWORD two;  // 2
  DWORD infoSize;
  const char* directory;
  DWORD zero;
  MpGlyphOptions* options;
  DWORD error;    // out
  DWORD alsoOne;  // 1
  void* info;
  DWORD detail;     // out
  BYTE detailWord;  // out: nonzero the first detail word, 0 the second
  BYTE reserved[8];
};

// The text state of a Windows printer output (in DEVTBL).
#define MP_WIN_WIDTHS 16384
struct MpWinText {
  BYTE selector;        // current external-character selector: 1 ordinary, 2-4 the VUD sets
  BYTE mixedSelectors;  // the field mixes external-character selectors
  BYTE faceReplaced;    // the last face test replaced the face
  BYTE modeBits;        // bits 1 and 5: the device commands ask for a face test
  BYTE pageDirection;   // 0-3: 0, 90, 180, 270 degrees
  MpFaceInfo japanese, ank;
  HGLOBAL workBlock;   // the buffers below, made at first use
  BYTE* text;          // a run's bytes
  BYTE* externalText;  // the two-byte form of external characters
  INT* widths;         // width and advance arrays, closed by 0
  DWORD* indexes;      // the cells the measured bytes belong to
  MpWinConversion conversion;
  MpGlyphBinding glyphs;
};

// Font selection.
int mpfwr355_slakft(DITBL* d, DEVTBL* b, MpCharTable* t, MpFontRequest* r);
int mpfwr356_sljpft(DITBL* d, DEVTBL* b, MpCharTable* t, MpFontRequest* r);
int mpfwr357_defft(DITBL* d, DEVTBL* b);
int mpfcm_FontReset(DEVTBL* b, MpFontTable* fonts);
int mpfcm310_slfnt(DITBL* d, DEVTBL* b, const char* face, MpFontRequest* r);
int mpfcm311_gtfnt(DEVTBL* b, MpFontRequest* r);
int mpfcm312_crfnt(DEVTBL* b, MpFontRequest* r);
ZUN_EXPORT int CALLBACK mpfcm319_fonts(const LOGFONTA* font, const TEXTMETRICA* metrics, DWORD type, LPARAM context);

// The font request of a character class from the print state (kind 1 ANK,
// 2 Japanese).
void mpFontRequestOf(const DEVTBL* b, int kind, MpFontRequest* r);
// The work buffers of the text state; false when they cannot be made.
bool mpTextBuffers(DEVTBL* b);
void mpTextRelease(DEVTBL* b);

// Character cells, information and the text hooks.
void mpfchr_charsize(DITBL* d, MpDeviceHead* block, MpCharTable* t);
int mpfchr_charinfo(DITBL* d, MpDeviceHead* block, MpCharTable* t);
int mpfchr_wrchk(MpStatusContext* s, DITBL* d, MpDeviceHead* block, MpCharTable* t);
int mpfchr_chkline(MpStatusContext* s, DITBL* d, MpDeviceHead* block, MpCharTable* t);

// Unicode outputs: the platform layer measures and draws UCS-2
// little-endian text with the wide calls (API code 0), one code unit a cell.
bool mpWideText(const DITBL* d);
// A 4-byte escape of extended Unicode (flag bits 5 and 6 equal to 1 and 0),
// not an external character of a font selector.
bool mpUnicodeEscape(const MpCharEntry& e);
// The UCS-2 unit of a cell: extended Unicode decoded, system-code
// characters (and the code bytes of external characters) converted; a cell
// that does not convert gives the output's substitute.
WCHAR mpWideUnit(const DITBL* d, const MpCharEntry& e);

// Text output. Advances of a run from 1/100-point extents into twips with
// the remainder carried across the run, closed by a 0 entry.
int mpfwr_CharWrite(MpStatusContext* s, DITBL* d, MpDeviceHead* block, MpCharTable* t);
void mpfwr_PitchArray(const LONG* extents, DWORD count, INT* out);

// Code conversion of output text.
void mpfwr_jpncnv(DITBL* d, PRINF* p, MpConversionRecord* r);
void mpfwr_ankcnv(DITBL* d, PRINF* p, MpConversionRecord* r);
int mpfwr33C_chgiconv(DITBL* d, PRINF* p, int codeSystem);
int mpfcm_CodeCheck(MpStatusContext* s, int codeKind);
int mpfcd_outcode(int codeKind);
int mpfcd_reccode(int codeKind);
int mpfcd_devcode();
void mpfcl_CloseCode(DEVTBL* b);
// The print environment's faces into the text settings that are not given.
void mpfop_textsettings(DITBL* d);

// Glyph files.
int mpfchr_GetGlyphFile(MpStatusContext* s, DITBL* d, MpDeviceHead* block, const WCHAR* text);
void mpfchr_FreeGlyphLibrary(DEVTBL* b);
// The glyph information buffer of at least `size` bytes and the glyph
// folder of the output (null on failure).
void* mpfchr511_GetGlyphInfoAddr(DITBL* d, MpDeviceHead* block, DWORD size);
const char* mpfchr520_GetGlyphDir(DITBL* d, MpDeviceHead* block);

extern const MpTextRoutines kMpWinTextRoutines;
extern const MpCodeRoutines kMpWinCodeRoutines;
