// The device command stream's parser and executor, the form buttons and the
// character-control steps that the text commands call.
#pragma once

#include "engine.h"

// One parsed command. For the data layout `data` points into the stream;
// blocks and headers are copied into the print state's parameter area.
struct MpCommand {
  BYTE code;
  LONG value;        // value layout; data length of the data layout
  const BYTE* data;  // data layout, or the data behind a header
  DWORD dataLength;
  DWORD size;  // bytes the command occupies
};

// The 16- and 32-bit little-endian values of command blocks and records.
inline WORD mpLe16(const BYTE* p) { return WORD(p[0] | p[1] << 8); }
inline LONG mpLe32(const BYTE* p) {
  return LONG(DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24);
}
inline void mpPutLe32(BYTE* p, LONG v) {
  for (int i = 0; i < 4; ++i) p[i] = BYTE(DWORD(v) >> (8 * i));
}

// Parse results beside 0.
#define MP_CMD_MALFORMED (-1)
#define MP_CMD_UNKNOWN (-2)
#define MP_CMD_OVERSIZED (-3)

// Parses the command at `p` (`left` bytes remain); blocks go into `state`.
int mpfwr_ParseCommand(const BYTE* p, DWORD left, MpPrintState* state, MpCommand* out);
// The command handlers of the output's back-end, or null.
const MpCommandRoutines* mpBackendCommands(const DITBL* d);
// The character metrics and text run routines of the output's back-end, or null.
const MpTextRoutines* mpBackendText(const DITBL* d);
const MpCodeRoutines* mpBackendCodes(const DITBL* d);

// The command capabilities of the printer that the core's executor reads
// (IDs, barcodes given as data and drawn as bars), derived from the
// back-end's command support bits, and the colour role from its colour
// byte; every back-end calls it once its command support is known.
void mpDeriveCommandCapabilities(PRINF* p);
const MpNupRoutines* mpBackendNup(const DITBL* d);
// Runs a whole stream against the output's back-end; 0 or -1.
int mpfwr000_write(MpStatusContext* s, DITBL* d, MpDeviceHead* b, const BYTE* stream, DWORD length);
// The output's command information, made at first use; null without memory.
MpCommandInfo* mpfwr_CommandInfo(DITBL* d);
// Frees it after deleting the form-button files that were made, and the
// character control table.
void mpfwr_FreeCommandInfo(DITBL* d);

// Form buttons (command 95).
int MpCtl_button(MpStatusContext* s, DITBL* d, MpDeviceHead* b, LONG kind);
// The built-in bitmap of a button kind (1-4) and size class (0-2) as a BMP
// file image.
const BYTE* mpButtonBitmap(int kind, int sizeClass, DWORD* size);

// Media of the device dispatch. The load first takes a local copy of the
// file (`copyKind` 1: without the URL options), recorded in the print log
// collection, and answers the handle or null (null with a good status
// while the page is skipped); a downloaded copy goes with a failed load,
// and with loads of other kinds than 0, 6 and 12 to 15 on printers.
void* mpfmd001_vdget(MpStatusContext* s, DITBL* d, MpDeviceHead* b, LPCSTR file, int kind, int* loadedKind,
                     int copyKind);
int mpfmd005_vdwrt(MpStatusContext* s, DITBL* d, MpDeviceHead* b, void* media, const RECT* rectangle, int option);
void mpfmd007_vddel(MpStatusContext* s, DITBL* d, MpDeviceHead* b, void* media);
int mpfmd000_vdstr(MpStatusContext* s, DITBL* d, MpDeviceHead* b);
int mpfmd002_vduet(MpStatusContext* s, DITBL* d, MpDeviceHead* b);
int mpfmd003_graph(MpStatusContext* s, DITBL* d, MpDeviceHead* b);
int mpfmd009_vdend(MpStatusContext* s, DITBL* d, MpDeviceHead* b);
int mpfmd010_vdrst(MpStatusContext* s, DITBL* d, MpDeviceHead* b);
int mpfol000_ole2wrt(MpStatusContext* s, DITBL* d, MpDeviceHead* b, LPCSTR file, const RECT* rectangle, int mode);

// Character control of the text commands (code conversion of records and
// the character control table come with their own steps).
int mpfcd_RecordConvert(MpStatusContext* s, DITBL* d, const BYTE* data, DWORD length, int dataKind, int sourceKind,
                        int step, DWORD limit, const BYTE** out, DWORD* outLength);
int mpfchr001_setcharctltbl(MpStatusContext* s, DITBL* d, MpDeviceHead* b, const BYTE* text, DWORD length,
                            MpCharTable** table);
// The character metrics of the page-description stream from the sizes,
// size modes, magnifications and percentages of the print state.
void mpfcm_StmCharInfo(DITBL* d, MpDeviceHead* b, MpCharTable* table);
// The character attributes of the device head (the file back-ends' view of
// the text) from the current print state.
void mpfcm_TextAttributes(MpDeviceHead* b);
int mpfchr_SingleLine(MpStatusContext* s, DITBL* d, MpDeviceHead* b, MpCharTable* table);
int mpfchr300_write(MpStatusContext* s, DITBL* d, MpDeviceHead* b, MpCharTable* table);
int mpfchr100_devwrtmain(MpStatusContext* s, DITBL* d, MpDeviceHead* b, MpCharTable* table);
// The rectangle settings of the print state from its field layout block.
void mpfchr_RectSettings(MpPrintState* p);
int mpfchr_StrikeOut(MpStatusContext* s, DITBL* d, MpDeviceHead* b, MpCharTable* table);
int mpfchr_Underline(MpStatusContext* s, DITBL* d, MpDeviceHead* b, MpCharTable* table);
void mpfchr_FreeTable(MpCharTable* table);
// External characters and glyph files: the glyph information buffer of a
// field's characters (flag 1 only), the glyph directory (made once), a
// code's glyph file, the deletion of a field's glyph files, and at close
// the directory and the buffer.
BYTE* mpfchr511_GetGlyphInfoAddr(MpStatusContext* s, DITBL* d, MpDeviceHead* b, int flag, DWORD characters);
const char* mpfchr520_GetGlyphDir(MpStatusContext* s, DITBL* d, MpDeviceHead* b);
void mpfchr_GlyphFileName(const DITBL* d, const MpDeviceHead* b, WORD code, char* out, int withoutDirectory);
void mpfchr_DelGlyphFiles(MpStatusContext* s, DITBL* d, MpDeviceHead* b, const MpCharTable* t);
void mpfchr_DelGlyphDir(MpStatusContext* s, DITBL* d);
void mpfchr_FreeGlyphInfo(DITBL* d);
// Loads a picture, draws it into the rectangle with the media letter and
// releases it; 0 or -1.
int mpfchr402_BitMapPrint(MpStatusContext* s, DITBL* d, MpDeviceHead* b, const RECT* rectangle, LPCSTR folder,
                          LPCSTR file, int letter);
