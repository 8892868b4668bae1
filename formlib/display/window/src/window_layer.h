// The window layer's services to the session half of the display engine:
// engine-wide state, the API lock, request messages and routing, the private
// heap, devices, diagnostics and files.
#pragma once

#include "display_records.h"
#include "q9tvmd12/q9tvmd12.h"
#include "w32user/w32user.h"

// ---------------------------------------------------------------------------
// Request codes that the window procedures hand to the router.
#define MD_CODE_KEY 1
#define MD_CODE_MENU 16
#define MD_CODE_BUTTON 32
#define MD_CODE_SCROLL_LINE 48
#define MD_CODE_SCROLL_PAGE 49
#define MD_CODE_SCROLL_THUMB 50
#define MD_CODE_FOCUS 64
#define MD_CODE_ACTIVATION 80
#define MD_CODE_SIZE 96
#define MD_CODE_MOUSE 112
#define MD_CODE_CLOSE 128
#define MD_CODE_REQUEST 144
#define MD_CODE_CANCEL 145
#define MD_CODE_DEVICE 160
#define MD_CODE_TIMER 176
#define MD_CODE_OLE 208

// Post kinds of MdwPostRequest: 0 and 1 a request, others a completion.
#define MD_POST_REQUEST 0
#define MD_POST_QUEUED 1
#define MD_POST_COMPLETION 2

// The dispatchers of the session half, which it installs in the engine
// state: the frame request entry and the I/O-window request entry.
typedef LONG (*MdFrameDispatch)(WORD code, MdRequestNode* node, WCT* session);
typedef LONG (*MdIoDispatch)(WORD code, MdRequestNode* node, WCT* session, PCT* block);
// The optional judge library's entry.
typedef LONG (*MdJudgeEntry)(ULONG_PTR session, ULONG_PTR feedbackArea, ULONG_PTR recordedFeedback, ULONG_PTR zero);

// OS levels.
#define MD_OS_LEVEL_NT351 351
#define MD_OS_LEVEL_95 400
#define MD_OS_LEVEL_NT4 405
#define MD_OS_LEVEL_98 410
#define MD_OS_LEVEL_2000 500

#define MD_CLASS_NAME_CHARS 16  // characters of a class name, the end not counted
#define MD_STOCK_OBJECTS 5

// Engine-wide state: one set per process (per copy of the engine).
struct MdwEngine {
  DWORD versionWord;
  WORD osLevel;
  HINSTANCE instance;
  char classNames[4][MD_CLASS_NAME_CHARS + 1];
  WCHAR classNamesWide[4][MD_CLASS_NAME_CHARS + 1];
  WNDPROC ctrlProc;  // saved for the subclassing of buttons
  WNDPROC frameProc;
  HBRUSH controlBrush;
  HGDIOBJ stockObjects[MD_STOCK_OBJECTS];  // null brush, null pen, light grey, dark grey, black pen
  MdCountryRecord country;
  WORD ucs2DoubleSpace;
  HMODULE judgeLibrary;
  MdJudgeEntry judgeEntry;
  HANDLE heap;
  LPTOP_LEVEL_EXCEPTION_FILTER previousFilter;
  // The open sessions (WCT), under the API lock: the open processing links
  // each session here and the close unlinks it. DoldJudgeEx recognises a
  // completion node only in the node pool of a session on this list.
  MdListHead sessions;
  // The session half's request entries (MdfFrameRequest, MdfIoRequest); the
  // router serves nothing while they are unset.
  MdFrameDispatch frameDispatch;
  MdIoDispatch ioDispatch;
  WORD lastFailCode;  // two characters, first in the high byte
  HANDLE dumpHandle;  // the open exception dump
  // The bitmap of the last system caret (null solid, 1 grey, or the box
  // bitmap) and the box bitmap's memory, kept until the caret goes.
  HBITMAP caretBitmap;
  void* caretBits;
};

MdwEngine& MdwState();

// An entry of a library loaded by name, or null.
template <class Entry>
Entry MdwBindEntry(HMODULE module, const char* name) {
  return reinterpret_cast<Entry>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// Process attach and detach of the engine (the module entry calls them).
BOOL MdwAttach(HINSTANCE module);
BOOL MdwDetach();

// The API lock (re-entrant for its thread).
void MdwEnterLock();
void MdwLeaveLock();
// Lets go of every hold this thread has on the API lock and answers their
// number, for MdwRetakeLock to take them again.
int MdwReleaseLock();
void MdwRetakeLock(int depth);
// Stores the display code's double-byte space in the session.
WCT* MdwSetDoubleSpace(WCT* session);
// The window word 0 of a session window or an I/O window.
WCT* MdwSessionOfWindow(HWND window);
PCT* MdwBlockOfWindow(HWND window);

// ---------------------------------------------------------------------------
// Request messages and router.
LRESULT MdwSendRequest(HWND* window, MdRequestNode* node);
LONG MdwPostRequest(int kind, HWND* window, MdRequestNode* node);
LRESULT MdwForwardSavedMessage(WCT* session, PCT* block, int toBlock);
LONG MdwRouteRequest(WORD code, MdRequestNode* request, WCT* session, PCT* block);
LONG MdwPostNotify(HWND window, void* data);

// ---------------------------------------------------------------------------
// Private heap and barcode reader.
// A zeroed block of the engine's heap, or null when the heap is exhausted
// (never -1: every caller of both halves tests for null).
void* MdwHeapAlloc(size_t size);
LONG MdwHeapFree(void* block);
LONG MdwLoadBarcodeReader(WCT* session);
void MdwFreeBarcodeReader(WCT* session);
LONG MdwOpenBarcodeReader(WCT* session, WORD port, WORD mode);
LONG MdwCloseBarcodeReader(WCT* session);
LONG MdwReadBarcode(WCT* session);
// Routes device data (a 128-byte heap block, owned by the frame dispatcher
// from then on) as code 160: cut at CR, LF or NUL, or after 128 characters.
LONG MdwRouteCardData(WCT* session, BYTE* data, BYTE deviceKind);

#define MD_DEVICE_INPUT_CARD 1
#define MD_DEVICE_INPUT_BARCODE 2
#define MD_DEVICE_DATA_SIZE 128

// The length of device data cut at its first CR, LF (which becomes a NUL)
// or NUL, at most 128 characters.
template <typename Char>
WORD MdwDeviceDataLength(Char* data) {
  WORD length = 0;
  while (length < MD_DEVICE_DATA_SIZE && data[length] != 0) {
    if (data[length] == '\r' || data[length] == '\n') {
      data[length] = 0;
      break;
    }
    ++length;
  }
  return length;
}
// Routes a cut device data block of length characters as code 160 with
// the kind; the block is freed when nobody takes it over.
LONG MdwRouteDeviceBlock(WCT* session, void* block, WORD length, BYTE kind);

// ---------------------------------------------------------------------------
// Return-code box, environment and diagnostics.
// Called for every return code stored; it also remembers the site on this
// thread (the function identifier of the exception dump).
int MdwReportReturnCode(const char* code, int site);
DWORD MdwSearchDirsLength();
DWORD MdwGetSearchDirs(char* buffer, DWORD size);
DWORD MdwGetEnv(const char* name, char* buffer, DWORD size);
int MdwGetSystemCodeType();
int MdwCheckItemWindow(HWND window);
void MdwSetFailCode(WORD code);
// The last failure code, which the API reports with its next call.
WORD MdwGetFailCode();
DWORD MdwGetCurrentThreadId();
DWORD MdwGetCurrentDirectory(DWORD size, char* buffer);
int MdwMessageBox(const char* text, const char* caption);
void MdwWriteExceptionDump(WCT* session, const EXCEPTION_RECORD* record, WORD code, PCT* block,
                           const MdRequestNode* event);
void MdwWriteMemErrorLog(WCT* session, const char* tableName, const void* table, int kind, PCT* block);
void MdwDumpBlock(HANDLE file, const char* label, const void* block, size_t size);
void MdwWriteText(HANDLE file, const char* text);

// The date record of MdwGetLocalTime.
struct MdDateTime {
  WORD year, month, day, hour, minute, second;
};
LONG MdwGetLocalTime(MdDateTime* record);

// ---------------------------------------------------------------------------
// Files, URLs and programs.
#define MD_OPEN_CREATE 0x01
#define MD_OPEN_READ 0x02
#define MD_OPEN_WRITE 0x04
#define MD_FILE_FAILED (-1)

// A file of this layer: a Win32 handle for writing (and the dump), a
// UraHandle for reading.
typedef LONG_PTR MdFile;
struct MdFileTransfer {
  MdFile file;
  void* buffer;
  DWORD count;
};
struct MdSearchRequest {
  const char* path;
  const char* name;
  char* buffer;
  DWORD bufferLength;
  WCT* session;
};
struct MdDirectoryDump {
  const char* fileName;
  const char* folder;
  const char* heading;
};

MdFile MdwOpenFile(const char* name, DWORD* size, DWORD flags, WCT* session);
LONG MdwReadFile(const MdFileTransfer* transfer);
LONG MdwWriteFile(const MdFileTransfer* transfer);
LONG MdwCloseReadFile(MdFile file);
LONG MdwCloseFile(MdFile file);
DWORD MdwSeekFile(MdFile file, LONG distance, DWORD method);
DWORD MdwSearchPath(const MdSearchRequest* request);
INT MdwMakeUrl(const char* base, const char* relative, char* output, DWORD size, DWORD* needed, INT mode);
LONG MdwDeleteFile(const char* name);
LONG MdwCreateDirectory(const char* path);
LONG MdwCopyFile(const char* from, const char* to, BOOL failIfExists);
LONG MdwGetFileVersion(DWORD* mostSignificant, DWORD* leastSignificant);
LONG MdwShellExecute(const char* file);
DWORD MdwGetModulePath(char* buffer, DWORD size);
DWORD MdwGetTempPath(DWORD size, char* buffer);
LONG MdwListDirectory(const char* folder, HANDLE file);
LONG MdwWriteDirectoryDump(const MdDirectoryDump* dump);
int MdwModuleHook();

// ---------------------------------------------------------------------------
// Window procedures of the four classes.
ZUN_EXPORT LRESULT CALLBACK MdwFrameWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
ZUN_EXPORT LRESULT CALLBACK MdwClientWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
ZUN_EXPORT LRESULT CALLBACK MdwIOWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
ZUN_EXPORT LRESULT CALLBACK MdwBlockWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The subclass procedure of the button controls (export ordinal 24).
ZUN_EXPORT LRESULT CALLBACK MdwCtrlWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The OS level of a version word and platform (GetVersion, GetVersionExA).
WORD MdwOsLevel(DWORD versionWord, DWORD platformId);
// Builds the class names of the engine from its module file name.
void MdwBuildClassNames(const char* moduleFileName, MdwEngine& engine);
// The judge library's file name for the engine's module file name, or
// empty when the name is too short to carry it.
void MdwJudgeLibraryName(const char* moduleFileName, char* name, size_t size);

// ---------------------------------------------------------------------------
// Code-conversion and VUD library binding.
// The failure answer of MdwOpenConversion.
inline MdConversionHandle* MdNoConversion() { return reinterpret_cast<MdConversionHandle*>(-1); }

LONG MdwLoadIconv();
LONG MdwFreeIconv();
void MdwFreeIconvCache();
// 1 when the iconv family came from the external-character product's folder
// (EUC is then "U90", and its converter handles the user-defined rows).
bool MdwOutsideIconv();
MdConversionHandle* MdwOpenConversion(int sourceKind, int targetKind, const WCT* session);
LONG MdwCloseConversion(MdConversionHandle* handle);
// 0, or -1 when the library refused the run (the output length is still
// what it wrote).
LONG MdwConvertRun(const MdConversionHandle* handle, MdConversionRun* run);
#define MD_VUD_DISPLAY_INFO 1
#define MD_VUD_CONVERTER 2
LONG MdwLoadVudDll(int kind);
LONG MdwFreeVudDll();
bool MdwVudDisplayInfoLoaded();
bool MdwVudConverterLoaded();
// Display information of one double-byte VUD code (first byte high): the
// two output bytes and the output kind.
LONG MdwVudCharInfo(const MdConversionHandle* handle, WORD code, BYTE output[2], BYTE* kind);
LONG MdwXcnvJeOpen(int flag);
LONG MdwXcnvJeClose();
LONG MdwXcnvJeConv(MdConversionRun* run);
LONG MdwXcnvEjOpen(int flag);
LONG MdwXcnvEjClose();
LONG MdwXcnvEjConv(MdConversionRun* run);
#define MD_TO_SJIS 1
#define MD_TO_EUC 2
int MdwIsSubstituted(WORD source, WORD result, int direction);
// The grow-only work buffer of the conversions, or null when it cannot grow.
BYTE* MdwConversionBuffer(size_t size);
void MdwFreeConversionBuffer();

// ---------------------------------------------------------------------------
// Session fonts.
HGLOBAL MdwCreateFontSet(WCT* session, const char* face, int ordinal, int height, DWORD options);
#define MD_FONTSET_HEIGHT 0x01
#define MD_FONTSET_FIELD_HEIGHT 0x02
// The enumeration callback (export ordinal 25): keeps the ordinal-th font.
ZUN_EXPORT int CALLBACK MdwFontCallBack(const LOGFONTA* logFont, const TEXTMETRICA* metrics, DWORD fontType,
                                        LPARAM record);
LONG MdwFreeFontSet(HGLOBAL record);
// The request of MdwCharWidthClass.
struct MdCharWidthRequest {
  WCT* session;
  WCHAR character;
};
int MdwCharWidthClass(const MdCharWidthRequest* request);

// ---------------------------------------------------------------------------
// Text conversions. 0 on success, -1 on failure (the result length counts
// what was converted).
void MdwUserArea(int kind, int parameter, WORD* start, WORD* end);
int MdwUtf8SequenceLength(BYTE lead);
LONG MdwUtf8ToUcs2(MdConversionBlock* block);
LONG MdwUcs2ToUtf8(MdConversionBlock* block);
LONG MdwUcs2ToAnsi(MdConversionBlock* block);
LONG MdwAnsiToUcs2(MdConversionBlock* block);
LONG MdwEucToSjis(WCT* session, MdConversionBlock* block);
LONG MdwSjisToEuc(WCT* session, MdConversionBlock* block);
LONG MdwEucToSjisCopy(WCT* session, MdConversionBlock* block);
LONG MdwSjisToEucCopy(WCT* session, MdConversionBlock* block);
void MdwEucUserToSjis(WORD areaStart, WORD euc, BYTE out[2]);
void MdwSjisUserToEuc(WORD areaStart, WORD sjis, BYTE out[2], const BYTE substitute[2]);
LONG MdwConvertToDisplay(WCT* session, MdConversionBlock* block);
LONG MdwConvertToRecord(WCT* session, MdConversionBlock* block);
LONG MdwConvertInputToRecord(WCT* session, MdConversionBlock* block);
// The input method's calls that the conversions use.
// 1 when the current keyboard layout is the maker's input method.
int MdwIsQirImeActiveNow();
// Decodes the geta-mark escapes at the start of text (which ends in a zero)
// into double-byte codes (two bytes each, first byte first) in output; the
// bytes consumed, 7 per character.
LONG MdwDecodeGetaEscapes(const BYTE* text, BYTE* output);
// Writes the geta-mark escape of a double-byte code (7 bytes); the bytes
// written.
LONG MdwEncodeGetaEscape(WORD pair, BYTE* output);
// 1 for the keys that toggle (Caps Lock, Kana, Kanji, Num Lock, Scroll
// Lock and the two input-mode keys).
int MdwIsToggleKey(UINT key);

// ---------------------------------------------------------------------------
// Display cells.
int MdwSjisToCells(const BYTE* text, WORD length, MdDisplayCell* cells, WORD count, BYTE mode);
int MdwEucToCells(const MdConversionHandle* handle, const BYTE* text, WORD length, MdDisplayCell* cells, WORD count,
                  BYTE mode, const BYTE substitute[2]);
int MdwVudToCells(const MdConversionHandle* handle, const BYTE* text, WORD length, MdDisplayCell* cells, WORD count,
                  BYTE mode);
// format: low four bits 1 single-byte, 2 UCS-2, else UTF-8; high four bits
// the mode. byteOrder 2: UCS-2 low byte first.
int MdwUtf8ToCells(WCT* session, const BYTE* text, WORD length, MdDisplayCell* cells, WORD count, BYTE format,
                   int byteOrder);
int MdwCellsToSjis(const MdDisplayCell* cells, WORD count, BYTE* output, WORD room);
int MdwCellsToEuc(const MdConversionHandle* handle, const MdDisplayCell* cells, WORD count, BYTE* output, WORD room,
                  BYTE mode);
int MdwCellsToVud(const MdConversionHandle* handle, const MdDisplayCell* cells, WORD count, BYTE* output, WORD room,
                  BYTE mode);
int MdwCellsToUtf8(const MdDisplayCell* cells, WORD count, BYTE* output, WORD room, BYTE format, int byteOrder);
int MdwCellsToClipText(const WORD* codes, const MdCellPair* pairs, WORD count, BYTE* output, WORD room);
int MdwCellsToClipTextEsc(WCT* session, const WORD* codes, const MdCellPair* pairs, WORD count, BYTE* output, WORD room,
                          const BYTE substitute[2]);
int MdwCellsToCodes(const WORD* codes, const MdCellPair* pairs, WORD count, BYTE* output, WORD room);
int MdwSplitCells(const MdDisplayCell* cells, WORD* codes, MdCellPair* pairs, WORD count);
int MdwMakeCells(const WORD* codes, const MdCellPair* pairs, MdDisplayCell* cells, WORD count);
int MdwCountChars(const MdDisplayCell* cells, WORD count);
// The cells into a field's buffers: codes, and the state pairs' at_stflg
// (its reverse bit kept) and at_outflg (bits 0x80 and 0x10); the colour and
// block pairs are left as they are.
int MdwFillCells(const MdDisplayCell* cells, WORD count, WORD* characters, MdCellPair* colours, MdCellPair* states,
                 MdCellPair* blocks);

// ---------------------------------------------------------------------------
// Colours.
COLORREF MdwLookupColour(const COLORREF* table, BYTE index);
COLORREF MdwColour(const WCT* session, BYTE index);
// 0 (black) for a malformed text.
COLORREF MdwParseRgb(const char* text);
// The colour index of the window information's underline colour letter;
// the default foreground when none is given.
BYTE MdwUnderlineColourIndex(const MdWindowInfo* info);
void MdwLoadColourSettings(const MdWindowInfo* info, MdSessionDrawing* drawing);
// The slot of the default background (0 to 15, or 17 for another letter).
int MdwInitColours(const MdWindowInfo* info, MdSessionDrawing* drawing);

// ---------------------------------------------------------------------------
// Drawing context and GDI layer. A block is a session block (WCT) or an
// I/O-window or block-window record (PCT), told apart by its tag.
MdDrawContext* MdwDrawContextOf(void* block);
WCT* MdwSessionOfBlock(void* block);
// 1 a DC was already held, 0 taken, -1 GetDC failed.
int MdwBeginDraw(void* block);
void MdwEndDraw(void* block);
void MdwRepaint(void* block);
void MdwUpdateBlockWindows(void* block);
void MdwSetTextColour(MdDrawContext* context, COLORREF colour);
void MdwSetBkColour(MdDrawContext* context, COLORREF colour);
void MdwSetFillMode(MdDrawContext* context, BYTE mode);
// The drawing defaults: no inversion, the default foreground and
// background, copy mode, a solid pen of width 1.
void MdwResetDrawing(const WCT* session, MdDrawContext* context);
// style 0 solid, 1 dot, 2 dash-dot, 3 dash.
void MdwSetPen(MdDrawContext* context, BYTE width, int style);
#define MD_PATTERN_COUNT 10
void MdwSetPattern(MdDrawContext* context, int pattern);
void MdwFillRect(MdDrawContext* context, int x, int y, int width, int height);
void MdwDrawLine(MdDrawContext* context, int x1, int y1, int x2, int y2);
#define MD_RASTER_MASK 4
#define MD_RASTER_COPY 5
void MdwSetRasterMode(MdDrawContext* context, int mode);
void MdwPie(MdDrawContext* context, const RECT* rectangle, POINT point);
void MdwArc(MdDrawContext* context, const RECT* rectangle, POINT point);
// Style bit 1 draws; bit 0 asks for the sunken form.
#define MD_FRAME_DRAW 0x02
#define MD_FRAME_SUNKEN 0x01
void MdwDraw3dFrame(const WCT* session, MdDrawContext* context, int left, int top, int right, int bottom, BYTE style,
                    BYTE lightIndex, BYTE darkIndex);
// Run modes: bit 0x01 a single-byte run (one code a character), else two
// codes a character; bit 0x04 (with 0x01 clear) VUD pairs; the high four
// bits the character size (MD_CELL_WIDE, MD_CELL_TALL, both, MD_CELL_HALF).
#define MD_RUN_SINGLE 0x01
#define MD_RUN_VUD 0x04
void MdwTextOut(const WCT* session, MdDrawContext* context, int x, int y, const WORD* codes, int count, BYTE mode);
void MdwDrawTextRun(WCT* session, void* block, MdDrawContext* context, int x, int y, int cellWidth, const WORD* codes,
                    int count, BYTE mode);
#define MD_BLINK_TIMER 456
#define MD_BLINK_DEFAULT_MS 500
void MdwStartBlinkTimer(void* block);
void MdwStopBlinkTimer(void* block);
void MdwBlinkStep(void* block);
// The hooks of the drawing layer that have nothing to do here.
int MdwFieldWindowHook(void* block);
int MdwPaintHook(void* block);
int MdwEraseHook(void* block);
int MdwScrollHook(void* block);
int MdwSizeHook(void* block);
// The display-information entry of the VUD display library (first byte of
// the code low); tests bind their own and get the previous one back.
typedef int (*MdVudCharInfoEntry)(WORD code, BYTE option, BYTE* output, BYTE* kind);
MdVudCharInfoEntry MdwBindVudCharInfo(MdVudCharInfoEntry entry);

// The field drawing of the later Parts, bracketed by the wrappers below:
// what a field, the ruled lines, the boxes and the field frames of an area
// look like (they draw nothing until those Parts land).
LONG MdwPaintFieldText(WCT* session, PCT* block, WORD field, const void* text);
LONG MdwPaintRuledLines(WCT* session, PCT* block, const RECT* area);
LONG MdwPaintBoxes(WCT* session, PCT* block, const RECT* area);
LONG MdwPaintFieldFrames(PCT* block);
LONG MdwPaintFieldFrame(PCT* block, WORD field);
// The fields whose attributes mark blinking, redrawn by a blink step.
LONG MdwPaintBlinkingFields(WCT* session, PCT* block);
LONG MdwDrawFieldText(WCT* session, PCT* block, WORD field, const void* text);
LONG MdwDrawRuledLines(WCT* session, PCT* block, const RECT* area);
LONG MdwDrawBoxes(WCT* session, PCT* block, const RECT* area);
LONG MdwDrawFieldFrames(PCT* block);
LONG MdwDrawFieldFrame(PCT* block, WORD field);
// A button item drawn as text where the window hosts no controls: kind 2
// a push button (a rounded rectangle with the text centred), others the
// symbol of a radio (0) or check (1) item and the text two cells right,
// in grey. text holds length codes of the character plane.
#define MD_BUTTON_RADIO 0
#define MD_BUTTON_CHECK 1
#define MD_BUTTON_PUSH 2
LONG MdwDrawButtonItem(WCT* session, MdDrawContext* context, int x, int y, int columns, int lines, int cellWidth,
                       int cellHeight, int lineSpacing, const WORD* text, int length, BYTE kind);
// The self-drawn caret (kinds 5 to 7) hidden and shown again by inversion.
void MdwHideOwnCaret(PCT* block);
void MdwShowOwnCaret(PCT* block);

// ---------------------------------------------------------------------------
// Cell geometry. Rows and columns are 1-based and relative to the scroll
// origin; the second half of the line spacing stands above the first row.
struct MdCellMetrics {
  int width, height, spacing;
};
struct MdCellPosition {
  int row, column;
};
// A block window's metrics are its I/O window's.
MdCellMetrics MdwCellMetricsOf(const PCT* block);
POINT MdwCellToPixel(const MdCellMetrics& metrics, int row, int column);
MdCellPosition MdwPixelToCell(const MdCellMetrics& metrics, POINT pixel);

// ---------------------------------------------------------------------------
// Selection inversion.
struct MdInvertRequest {
  PCT* window;
  const MdSelectionNode* node;
};
// The node's cells with their line spacing inverted; in a block window only
// a node with both corners in it. -1 without a device context.
LONG MdwInvertRange(const MdInvertRequest* request);
// An I/O window with blocks inverts in the block of the node's start.
LONG MdwInvertSelection(PCT* window, MdSelectionNode* node);
LONG MdwInvertOneSelection(PCT* window, MdSelectionNode* node);
// Every node of the first list (of the I/O window of a block window).
LONG MdwInvertAllSelections(PCT* window);

// ---------------------------------------------------------------------------
// Ruled lines and boxes. Lines run through cell middles (W / 2 further
// right) unless edge placement is asked for. A repaint request (the area)
// draws every line and box, none only those marked always redrawn.
// 0 when the line is to be drawn.
int MdwLineWanted(const RECT* repaint, const MdLineRecord* line);
LONG MdwDrawRuledLine(WCT* session, MdDrawContext* context, int originColumn, int originRow, int w, int h, int s,
                      const MdLineRecord* line, int edgePlacement, int verticalOffset);
// The box's edges in pixels: the row boundaries below rows R1 and R2.
RECT MdwBoxRectangle(const PCT* block, const MdBoxRecord* box, int edgePlacement);
LONG MdwFillBox(WCT* session, MdDrawContext* context, const RECT* box, const MdCellMetrics* metrics,
                const MdBoxRecord* record, BYTE backgroundIndex);
LONG MdwFrameBox(WCT* session, MdDrawContext* context, const RECT* box, const MdCellMetrics* metrics,
                 const MdBoxRecord* record, BYTE backgroundIndex);
// The lines and boxes of a window's tables (a block window's of its mask
// and cells, the lines of the page shown).
LONG MdwDrawWindowLines(WCT* session, PCT* block, const MdLineTable* table, const RECT* repaint);
LONG MdwDrawWindowBoxes(WCT* session, PCT* block, const MdBoxTable* table, const RECT* repaint);

// ---------------------------------------------------------------------------
// Caret. The kind byte: bits 0 to 3 the kind, bit 7 right-aligned.
#define MD_CARET_SOLID 0     // system caret W - 1 x H
#define MD_CARET_BOX 1       // system caret from a hollow W x H bitmap
#define MD_CARET_GREY 2      // grey system caret W - 1 x H
#define MD_CARET_NARROW 3    // system caret (caret width - 1) x H
#define MD_CARET_LOW 4       // system caret (W - 1) x caret height at the cell's bottom
#define MD_CARET_CELL 5      // the cell inverted
#define MD_CARET_BAR 6       // caret width x H inverted
#define MD_CARET_UNDERBAR 7  // W x caret height inverted at the cell's bottom
#define MD_CARET_KIND_MASK 0x0F
#define MD_CARET_RIGHT 0x80
LONG MdwCreateCaret(WCT* session, PCT* block, WORD column, WORD line, BYTE kind);
LONG MdwShowCaret(WCT* session, PCT* block, WORD column, WORD line, BYTE kind);
LONG MdwMoveCaret(WCT* session, PCT* block, WORD column, WORD line, BYTE kind);
LONG MdwHideCaret(PCT* block, BYTE kind);
LONG MdwDestroyCaret(PCT* block, WORD column, WORD line, BYTE kind);
// The composition window at the caret of the window's block.
void MdwPlaceImeWindow(const MdWindowInfo* info, HWND window);
// A 1-bit hollow rectangle, rows padded to 16 bits; kept with its memory
// until the caret is destroyed. Null when it cannot be made.
HBITMAP MdwMakeBoxCaretBitmap(int width, int height);
// The self-drawn caret at the scroll origin of the time it was drawn.
POINT MdwSelfCaretPoint(POINT* point, const PCT* block);
LONG MdwInvertSelfCaret(PCT* block);
LONG MdwShowSelfCaret(PCT* block);
LONG MdwHideSelfCaret(PCT* block);
LONG MdwMoveSelfCaret(PCT* block, WORD column, WORD line, BYTE kind);

// ---------------------------------------------------------------------------
// Session frame window.
// The window flags that the window information's switches give.
#define MD_WINDOW_NO_CLIENT_EDGE 0x0001
#define MD_WINDOW_TOPMOST 0x0004
#define MD_WINDOW_NO_MAXBOX 0x0008
#define MD_WINDOW_NO_MINBOX 0x0010
#define MD_WINDOW_NO_MENU 0x0080
#define MD_WINDOW_NO_STATUS 0x0200
#define MD_WINDOW_NO_SYSMENU 0x0800
#define MD_WINDOW_FIXED_BORDER 0x1000
#define MD_WINDOW_NO_HSCROLL 0x2000
#define MD_WINDOW_NO_VSCROLL 0x4000
#define MD_WINDOW_NO_TITLE 0x8000
WORD MdwWindowFlags(const MdWindowInfo* info);
// The client size of columns x rows cells.
SIZE MdwCellClientSize(int columns, int rows, int cellWidth, int cellHeight, int lineSpacing);
void MdwAddFrameExtent(const MdSessionDrawing* drawing, const MdWindowInfo* info, WORD flags, int* width, int* height);
// 0 done; -1 a window, font or memory; -2 the icon library or an icon;
// -3 a Unicode session on an OS level that cannot show it.
LONG MdwCreateFrameWindow(WCT* session, const char* title);
// The record of MdwResizeFrame: unit 0 character cells, other pixels.
struct MdFramePlace {
  BYTE unit;
  SHORT x, y, width, height;
};
#define MD_RESIZE_POSITION 0x01
#define MD_RESIZE_SIZE 0x02
LONG MdwResizeFrame(WCT* session, const MdFramePlace* place, int what);
// mode 1 maximised, other values minimised.
LONG MdwShowFrameMinMax(WCT* session, int mode);
LONG MdwHideFrame(WCT* session);
LONG MdwShowFrameNormal(WCT* session);
LONG MdwDestroyFrameWindow(WCT* session);
void MdwBringToForeground(WCT* session);
void MdwMoveInOwner(HWND owner, HWND window, int x, int y, int width, int height, BOOL repaint);
void MdwRemoveCaption(HWND window);
// The libraries that the last frame releases.
void MdwReleaseConversionLibraries();
void MdwFreeTouchPanel();
// The GDI objects that the I/O-window procedure shares between sessions.
void MdwDeleteSharedObjects();

// ---------------------------------------------------------------------------
// Input method and keyboard state.
// Loads "user32.dll" and "imm32.dll" and binds their input-method entries
// (with the first session frame): 0 when a library does not load, 1
// otherwise. The last frame frees them; unbound entries answer 0.
int MdwLoadImeEntries();
void MdwFreeImeLibraries();
// The input mode word of the input method and the toggle keys.
DWORD MdwGetInputMode(HWND window);
// Applies a mode word: the toggle keys (Caps Lock kept with CAPSCNTL N),
// then the input method opened with its conversion mode, or closed.
void MdwSetInputMode(HWND window, DWORD mode, const MdWindowInfo* info);
// Opens (1) or closes (0) the input method when its status differs.
LONG MdwSetImeOpen(HWND window, int open);

// ---------------------------------------------------------------------------
// Frame and client window procedures.
#define MD_TIMER_FOCUS_RESTORE 1030
// The colour index of the session's default background.
#define MD_INDEX_BACKGROUND 0x80
#define MD_INDEX_FOREGROUND 0x40
// The timer procedure of the session timers: the frame procedure's
// WM_TIMER (a window procedure is never called as a timer procedure).
void CALLBACK MdwFrameTimerProc(HWND window, UINT message, UINT_PTR id, DWORD time);

// The status line and the menus that the procedures call.
void MdwDrawStatusLine(HDC dc, WCT* session);
void MdwRedrawModeIndicator(WCT* session);
// Greys the paste item of the block's menu while the clipboard holds no
// text, else enables it.
void MdwSetPasteItem(PCT* block);
// In right-button mode, unless the left or middle button is held: the
// block's menu (a block window's: its I/O window's) at the point of the
// window's client area; TrackPopupMenu's answer, or 0 when nothing shows.
LONG MdwTrackPopupMenu(WCT* session, PCT* block, HWND window, WORD mouseKeys, POINT position);

// ---------------------------------------------------------------------------
// The magnetic card reader ("w7qe0mcr.dll", bound into the session) and
// the touch panel ("w7touchp.dll", one per process). The card reader's
// calls answer 0 or -1; the touch panel's entries answer -1 for success.
LONG MdwLoadCardReader(WCT* session);
void MdwFreeCardReader(WCT* session);
LONG MdwOpenCardReader(WCT* session, WORD port, WORD mode);
LONG MdwCloseCardReader(WCT* session);
// Reads what the reader holds (every waiting card with ALLSTRREAD) and
// routes it as device input of kind 1.
LONG MdwPollCardReader(WCT* session);
LONG MdwLoadTouchPanel();
void MdwFreeTouchPanel();
LONG MdwStartTouchPanel(WCT* session);
LONG MdwEndTouchPanel(WCT* session);
// -2 while the session's panel start stands.
LONG MdwTouchChangePage(WCT* session, int page);
// The touch panel's shift state after a key or an input-method request of
// the old interface (no session then).
LONG MdwTouchChangeShift(WCT* session);
LONG MdwTouchGetPosition(HWND window, POINT* point);

// ---------------------------------------------------------------------------
// The DDE client of a session.
// What a data exchange pokes and requests: the poke data under its item
// and clipboard format, then the reply of the reply item and format into
// the reply buffer (cut to its size).
struct MdDdeExchange {
  const char* pokeItem;
  const char* pokeFormat;
  const BYTE* pokeData;
  DWORD pokeLength;
  const char* replyItem;
  const char* replyFormat;
  BYTE* reply;
  DWORD replySize;
  DWORD replyLength;  // out: the reply bytes copied (the server's reply cut to replySize)
};
// 0 connected (with testOnly the instance is given up again); -1 the
// server program could not start for lack of memory; -2 any other failure.
LONG MdwDdeConnect(int testOnly, WCT* session, const char* program, const char* service, const char* topic);
LONG MdwDdeExchange(WCT* session, MdDdeExchange* exchange);
LONG MdwDdeDisconnect(WCT* session);
ZUN_EXPORT HDDEDATA CALLBACK MdwDdeCallBack(UINT type, UINT format, HCONV conversation, HSZ first, HSZ second,
                                            HDDEDATA data, ULONG_PTR data1, ULONG_PTR data2);

// ---------------------------------------------------------------------------
// Help of the session's forms.
// What MdwGetHelpTopic fills: the help file (resolved against the help
// folder) and the keyword, in the system code, each ended with NUL.
#define MD_HELP_NAME_SIZE MAX_PATH
struct MdHelpTopic {
  HWND window;  // an I/O window of the session
  char file[MD_HELP_NAME_SIZE];
  char keyword[MD_HELP_NAME_SIZE];
};
// -1 when the help topic cannot be had, else WinHelpA's answer.
LONG MdwShowHelp(HWND window);
void MdwQuitHelp(HWND window);
// 0, or -1 when the form has no help or a conversion cannot be opened.
LONG MdwGetHelpTopic(MdHelpTopic* topic);

// ---------------------------------------------------------------------------
// Sessions of the alternative display engine ("Q9TVMD13.DLL", else
// "J9KDMD13.DLL"), forwarded unchanged; used under the API lock.
#define MD_ALT_SESSIONS 64
bool MdwIsAltSession(const WCT* session);
WCT* MdwAltOpen(DoldOpenArea* open, MpFeedbackArea* feedback, const char* file, const void* parsed);
LONG MdwAltRead(WCT* session, MpFeedbackArea* feedback, void* record);
LONG MdwAltWrite(WCT* session, MpFeedbackArea* feedback, void* record);
LONG MdwAltCancel(WCT* session, MpFeedbackArea* feedback, void* record);
LONG MdwAltClose(WCT* session, MpFeedbackArea* feedback);
// 1 (not an engine completion) while no alternative engine is loaded.
LONG MdwAltJudge(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DoldCompletion* completion);
int MdwLoadAltEngine();
int MdwFreeAltEngine();
// The number of alternative sessions open.
int MdwAltSessionCount();

// ---------------------------------------------------------------------------
// I/O-window and block-window procedures.
// The control-colour message of the 16-bit interface, which the windows
// library does not name (no control sends it).
#ifndef WM_CTLCOLOR
#define WM_CTLCOLOR 0x0019u
#endif
// Mouse event words, buttons (detail and held byte) and modifier bits.
#define MD_MOUSE_DOWN 1
#define MD_MOUSE_UP 2
#define MD_MOUSE_DOUBLE 4
#define MD_MOUSE_MOVE 8
#define MD_MOUSE_LEFT 1
#define MD_MOUSE_MIDDLE 2
#define MD_MOUSE_RIGHT 4
#define MD_MODIFIER_ALT 1
#define MD_MODIFIER_SHIFT 2
#define MD_MODIFIER_CTRL 4
// Button controls are numbered from this identifier.
#define MD_CONTROL_ID_BASE 100
// x and y (signed 16-bit, widened), the message time and the modifiers.
void MdwFillMouseEvent(MdRequestNode* event, WPARAM keys, LPARAM position);
// The cells (columns and lines) that an update rectangle touches, the far
// edge rounded up, shifted by the block's scroll origin.
RECT MdwCellRangeOf(const RECT& update, const WCT* session, const PCT* block);
// WM_IME_COMPOSITION with a result: the result string in a zeroed shareable
// block, sent to window as WM_IME_REPORT with IR_STRING.
LRESULT MdwReadImeResult(HWND window, HWND sessionWindow, bool unicode);
// WM_IME_REPORT with IR_STRING: the string's runs of one width class
// routed as code 1; 1.
LRESULT MdwSendImeResult(WCT* session, PCT* block, HGLOBAL text);

// The input method's request record (32 bytes on the old interface; its
// data is a global block).
#define MD_IME_SET_OPEN 4
#define MD_IME_GET_OPEN 5
#define MD_IME_COMPOSITION_WINDOW 8
#define MD_IME_SET_MODE 16
#define MD_IME_GET_MODE 17
#define MD_IME_COMPOSITION_FONT 25
#define MD_IME_PRIVATE 256
#define MD_IME_CANCEL_COMPOSITION 0
#define MD_IME_PLACE_COMPOSITION 3
struct MdImeRequest {
  WORD type;
  WORD flags;
  HGLOBAL data;    // type 25: a LOGFONT, or none for the system font
  POINT position;  // type 8 with flags 3: the composition window
  RECT area;
  DWORD mode;          // types 16 and 17: the mode bits set or read
  DWORD value;         // a private request's value
  BYTE characterSet;   // a private request's character set (of the record code)
  LPARAM answer;       // a private request's answer
};
// The private escape of the maker's input method and its data.
#define MD_QIR_ESCAPE 2048
#define MD_QIR_ESCAPE_SIZE 30
struct MdQirEscape {
  DWORD size;  // MD_QIR_ESCAPE_SIZE
  MdImeRequest* request;
};
// The input mode word.
#define MD_MODE_ALPHANUMERIC 0x001
#define MD_MODE_KATAKANA 0x002
#define MD_MODE_HIRAGANA 0x004
#define MD_MODE_SINGLE 0x008
#define MD_MODE_DOUBLE 0x010
#define MD_MODE_ROMAN 0x020
#define MD_MODE_NO_ROMAN 0x040
#define MD_MODE_CODE 0x080
#define MD_MODE_NO_CODE 0x100
#define MD_MODE_SCROLL_LOCK 0x10000
#define MD_MODE_NUM_LOCK 0x20000
#define MD_MODE_CAPS_LOCK 0x40000
#define MD_MODE_KANA_LOCK 0x80000
#define MD_MODE_IME_OPEN 0x8000000
// The field attributes that choose an input mode.
#define MD_FIELD_UPPER 0x0001         // alphanumeric with Caps Lock
#define MD_FIELD_ALPHANUMERIC 0x0002  // alphanumeric, Caps Lock off
#define MD_FIELD_HIRAGANA 0x0004
#define MD_FIELD_KATAKANA 0x0008  // with Kana lock
#define MD_FIELD_DOUBLE 0x0010
#define MD_FIELD_SINGLE 0x0020
#define MD_FIELD_NO_ROMAN 0x0040
#define MD_FIELD_ROMAN 0x0080
#define MD_FIELD_ALPHANUMERIC_ONLY 0x0400
#define MD_FIELD_MODE_KEPT 0x1000    // the field leaves the mode alone
#define MD_FIELD_ROMAN_FIXED 0x2000  // roman input is not chosen
// The mode word a field's attributes ask for, from the current one.
DWORD MdwFieldInputMode(DWORD current, DWORD attributes);
// Applies it to the session window, keeps it in the session and refreshes
// the indicators.
void MdwSetFieldInputMode(WCT* session, HWND window, DWORD attributes);
// The status line's indicator code of a mode word.
BYTE MdwInputIndicator(DWORD mode);
// 1 when the current layout's input method is the maker's.
int MdwIsQirImeActive(HWND window);
// Carries out a request through the window's input context (above level
// 350) or the old interface; the request's answer.
LONG MdwImeCall(HWND window, MdImeRequest* request);
// The session window's input method opened for a block (its Kana lock
// remembered) and closed again with the Kana lock put back; 1 when it is
// open.
LONG MdwSuspendIme(PCT* block);
LONG MdwResumeIme(PCT* block);
int MdwIsImeSuspended(const PCT* block);
// Routes the indicator code of the session window's mode as code 1 (kind
// 0, x 1, the code in the detail byte); the second takes no block too.
LONG MdwShowInputMode(PCT* block);
LONG MdwShowInputModeOf(PCT* block);
// The maker's input method: its special mode switched on or off, and the
// four fonts (field font, then the three external-character fonts) handed
// to it in a 240-byte block. 0 done, 1 refused, -1 nothing sent (that
// input method not active, or a font record missing).
#define MD_QIR_FONTS 4
#define MD_QIR_FONT_BLOCK_SIZE 240
LONG MdwQirSetMode(HWND window, int on, BYTE characterSet);
LONG MdwQirSetFonts(HWND window, const HGLOBAL fonts[MD_QIR_FONTS], BYTE characterSet);
LONG MdwQirSetSessionFonts(WCT* session, HWND window);
// The input hooks of a read: its start, its field and keyed input.
int MdwReadStartHook(PCT* block);
int MdwReadFieldHook(PCT* block);
int MdwInputHook(PCT* block);

// Repaints a rectangle of cells (1-based form columns and lines, the last
// included) of the window: planes is its character plane. The number of
// field entries drawn, or -1 without a device context.
LONG MdwRepaintCells(HWND window, PCT* screen, void* planes, const RECT* cells);
// 1 when the window information puts the menu on the right button.
int MdwPopupMenuMode(const WCT* session);

// ---------------------------------------------------------------------------
// Scroll bars. The translations fill the request (kind byte the direction:
// 1 up, 2 down, 4 left, 8 right, or the axis of a thumb position: 1
// horizontal, 2 vertical; class byte the unit: 1 line, 2 page; length word
// the thumb position) and answer the scroll code, or 0 for no request.
// source 1 the client window, 2 an I/O or block window.
LONG MdwTranslateHScroll(int source, WPARAM wParam, LPARAM lParam, MdRequestNode* request, WCT* session, PCT* block);
LONG MdwTranslateVScroll(int source, WPARAM wParam, LPARAM lParam, MdRequestNode* request, WCT* session, PCT* block);
struct MdScrollRange {
  int minimum, maximum;
};
// The range of one axis: from the origin, the form's extent and the last
// visible column or line.
MdScrollRange MdwScrollRange(int origin, int extent, int lastVisible);
// Nothing while the block holds a saved thumb position; 0.
LONG MdwSetClientScrollBars(WCT* session, PCT* block);
LONG MdwSetBlockScrollBars(PCT* block);
// Scrolls the block's window by whole cells, then updates it.
LONG MdwScrollClient(PCT* block, int columns, int lines);

// ---------------------------------------------------------------------------
// I/O windows and block windows.
// The I/O window (class 3, 3W for Unicode sessions) of a block in the
// session's client window, left hidden: a width or height of 0 is the
// client area's, a bordered window grows by twice the border. -1 when the
// window cannot be made.
LONG MdwCreateIoWindow(WCT* session, PCT* block);
// The block window (class 4) of a window item inside its I/O window, shown
// at once; -1 when the window cannot be made.
LONG MdwCreateBlockWindow(PCT* block);
// what: MD_RESIZE_POSITION and MD_RESIZE_SIZE from the block; the rest is
// kept. -1 when the window cannot be moved.
LONG MdwResizeChildWindow(WCT* session, PCT* block, int what);
// Centres the window at columns x lines cells, cut to the client area.
LONG MdwCenterChildWindow(WCT* session, PCT* block, int columns, int lines);
LONG MdwShowChildWindow(PCT* block);
LONG MdwHideChildWindow(PCT* block);
// focus 1 also gives it the focus.
LONG MdwActivateChildWindow(PCT* block, int focus);
// holder: the address of the window-handle field; flag 1 gives that window
// the focus, other values take it from every window.
LONG MdwSetFocus(const HWND* holder, int flag);
int MdwChildWindowHook(PCT* block, int flag);
// Clears the window's word 0, then destroys it.
LONG MdwDestroyChildWindow(PCT* block);

// ---------------------------------------------------------------------------
// Sounds, timers and the title.
// kind = a | b | c: 0 the void sound, 1 the alarm, 38 to 82 the long and
// short high, middle and low sounds; their wave file, else (c nonzero) a
// tone. Nothing for a session with sound off (NOTBZR) or another kind.
LONG MdwSound(WCT* session, BYTE a, BYTE b, BYTE c);
// A timer of an engine window by its record's tag: an I/O or block window
// gets WM_TIMER, the session window's timer runs MdwFrameTimerProc. -1 for
// another window, or when the timer cannot be set.
LONG MdwSetTimer(const HWND* holder, UINT interval, UINT identifier);
LONG MdwSetTitle(WCT* session, const char* text);
// KillTimer of the window's timer; 0.
LONG MdwKillTimer(HWND window, UINT_PTR identifier);

// ---------------------------------------------------------------------------
// Keyboard translation of the session window and its I/O windows (block:
// the I/O window's, none for the frame). The key message routed as code 1
// (kind 0 a function key of the key table, 1 a character or control
// combination, 2 a double-byte character in a 4-byte heap block), a
// keyboard-wedge sequence's text as code 160; the window procedure's result.
LRESULT MdwFrameKeyMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, WCT* session, PCT* block,
                           MdRequestNode* event);
// Fills the key event; 1 when it is to be routed.
LONG MdwTranslateKey(WCT* session, MdRequestNode* event, UINT message, WPARAM wParam, LPARAM lParam);
// Nonzero when the message belongs to a wedge key sequence and is consumed.
LONG MdwKeySequenceInput(HWND window, UINT message, WPARAM wParam, LPARAM lParam, WCT* session, PCT* block,
                         MdRequestNode* event);
// Routes a device text (a heap block of 16-bit characters the frame
// dispatcher owns from then on, cut at CR, LF or NUL or after 128
// characters) as code 160 with the kind.
LONG MdwSendDeviceText(WCT* session, WORD* text, BYTE kind);
// Run after the session's 512-byte extension area is made: nothing to do.
void MdwInitExtArea(void* area);

// ---------------------------------------------------------------------------
// Menus (MdMenuRecord, MdMenuState). The right-button mode is MENUBAR F:
// the bar is a pop-up menu that MdwTrackPopupMenu shows at the mouse.
// Builds the menu of a definition (null: the built-in menu); the walk ends
// at a record of length 0, one that runs past definitionSize, or a group
// outside 1 to 8, and what was built stands. -1 when a menu cannot be made
// or a text not converted.
LONG MdwBuildMenu(WCT* session, const BYTE* definition, DWORD definitionSize, MdMenuRecord* menu, WORD itemCount,
                  WORD groupCount);
// already 1: nothing; else the menu state of the session (toSession 1) or
// of the block, the bar set on the session window, the skipped groups marked.
LONG MdwAttachMenu(WCT* session, PCT* block, MdMenuRecord* menu, int already, int toSession);
LONG MdwDetachMenu(WCT* session, int already);
LONG MdwMarkMenuGroups(MdMenuState* state, const MdMenuRecord* menu);
// The item of a command: its flags and key code (four blanks and the kind
// answered for a special key kind); 0 with an empty key without a
// definition, -1 when no item has that command.
struct MdMenuKey {
  BYTE flags;
  char key[4];
};
LONG MdwFindMenuKey(const MdMenuRecord* menu, WORD command, MdMenuKey* result);
// type 0 and 1 clear and set the request's grey bit of every group, 16
// and 17 set and clear the input's; the bar's groups follow their state.
LONG MdwEnableMenuGroup(WCT* session, PCT* block, MdMenuRecord* menu, int already, int redraw, int type);
// list: a 16-bit count, then 4-byte entries: key codes, or without a
// definition 16-bit command identifiers.
LONG MdwEnableMenuItems(WCT* session, PCT* block, MdMenuRecord* menu, const BYTE* list, int already, int toSession,
                        int redraw, int grey);
LONG MdwCheckMenuItems(WCT* session, PCT* block, MdMenuRecord* menu, const BYTE* list, int already, int toSession,
                       int redraw, int check);
LONG MdwEnableCloseMenu(WCT* session);
// Greys the close item of the session window's system menu; -1 when the
// window has no system menu or no close item.
LONG MdwDisableCloseMenu(WCT* session);
// Loads menu resource menuName from the library named by the 8 blank-padded
// characters with ".DLL" (31 characters at most) into the record's bar; the
// session's earlier menu library is freed first. -1 when the library or
// the menu does not load.
LONG MdwLoadMenuDll(WCT* session, const char* library, WORD menuName, MdMenuRecord* menu);
// Destroy every menu handle of a record (MdwDestroyMenus) or its bar alone
// (MdwDestroyMenu), clearing them; -1 when a DestroyMenu fails.
LONG MdwDestroyMenus(MdMenuRecord* menu);
LONG MdwDestroyMenu(MdMenuRecord* menu);
int MdwMenuControlHook(void* block);
int MdwMenuInputHook(void* block);

// ---------------------------------------------------------------------------
// Clipboard text. The block MdwGetClipboardText makes, freed by
// MdwFreeClipboardText: the format asked for, the text's length in bytes
// (UCS-2: twice its characters) and a heap copy of the clipboard's data
// with a terminator after it.
struct MdClipboardText {
  DWORD format;
  DWORD length;
  BYTE* text;
};
// 0 with the text block in *block; 1 when the clipboard does not offer
// the format, -1 when its data cannot be read. The window is the session's
// frame window (a wide one reads CF_UNICODETEXT).
LONG MdwGetClipboardText(HWND window, UINT format, MdClipboardText** block);
// text: a block of the private heap, copied whole; -1 when the clipboard
// cannot be emptied.
LONG MdwSetClipboardText(const void* text, HWND window);
LONG MdwFreeClipboardText(MdClipboardText* block);
// Greys or enables an item of the block's menu: below 100 a position, else
// a command; -1 when there is no such item.
LONG MdwEnableMenuItem(PCT* block, WORD item, int grey);

// ---------------------------------------------------------------------------
// The status line (the country record's texts): its strip repainted whole,
// the insert indicator's part, the input-mode indicator's part, and the
// message number (0 none, else the busy text) stored and shown.
void MdwRedrawStatusLine(WCT* session);
void MdwRedrawIndicator(WCT* session);
LONG MdwSetStatusText(WCT* session, WORD message);

// ---------------------------------------------------------------------------
// Mouse capture and cursor.
// capture 1 takes the mouse for the block's window; otherwise a capture of
// that window is released with the cursor clip.
LONG MdwCaptureMouse(PCT* block, int capture);
// The edge bits of MdwClampCursor: the cursor one pixel beyond that edge of
// the client area; none puts it at the centre.
#define MD_EDGE_ABOVE 0x01
#define MD_EDGE_BELOW 0x02
#define MD_EDGE_LEFT 0x04
#define MD_EDGE_RIGHT 0x08
// holder: the address of the window-handle field; (x, y) in its client
// coordinates. A point inside the client area leaves the cursor alone.
LONG MdwClampCursor(const HWND* holder, int x, int y, int edges);
// Remembers the session's cursor index and shows that cursor.
void MdwSetCursorShape(WCT* session, BYTE index);

// ---------------------------------------------------------------------------
// Image items, metafiles and window snapshots.
// The whole file in a heap block (its size in *size), read through the file
// and URL access library with the session's URL options; null on failure.
BYTE* MdwReadWholeFile(const char* name, DWORD* size, WCT* session);
// Fetches a path or URL into a local file: 1 done, 0 failed.
int MdwFetchToFile(const char* name, const char* localFile, UraUrlOptions* options);
// A temporary file name in folder: the process id, "-", the tick count,
// "-", the process's next sequence number, then the suffix; -1 when it does
// not fit.
LONG MdwTempImageName(char* buffer, size_t size, const char* folder, DWORD processId, DWORD tick, const char* suffix);
// An image file (or URL) as a temporary BMP file whose name goes into
// output (MAX_PATH characters): 0; -1 the download failed; -2 no temporary
// folder, or the conversion failed. kind "J" downloads as a JPEG file.
LONG MdwConvertImageFile(const char* name, char* output, WCT* session, char kind);
LONG MdwLoadImageBytes(WCT* session, MdImageRecord* image, const char* name);
LONG MdwFreeImageBytes(WCT* session, MdImageRecord* image);
// The bitmap, palette and memory DC of BMP bytes (checked to lie inside
// the bytes), made on the window's DC.
LONG MdwBitmapFromBytes(HWND window, MdImageRecord* image, const BYTE* bytes, DWORD size);
// record: an MdImageRecord. The name is resolved against the folder list.
LONG MdwLoadBitmapFile(HWND window, void* record, const char* folders, const char* name, WCT* session);
LONG MdwFreeBitmap(void* record);
LONG MdwCreateItemBitmap(HWND window, MdPictureItem* item, BYTE flags);
// A metafile handle of metafile bytes: enhanced, placeable or Windows.
LONG MdwMetafileFromBytes(MdImageRecord* image, const BYTE* bytes, DWORD size);
LONG MdwLoadMetafile(WCT* session, MdImageRecord* image, const char* name);
LONG MdwDeleteMetafile(MdImageRecord* image);
// The item's size in pixels: its columns and rows of cells with their
// line spacing.
SIZE MdwItemPixelSize(const PCT* block, const MdPictureItem* item);
RECT MdwItemRectangle(const PCT* block, const MdPictureItem* item);
LONG MdwRenderMetafileBitmap(HWND window, MdPictureItem* item);
LONG MdwDrawImageItem(PCT* block, MdPictureItem* item);
LONG MdwDrawBackgroundPicture(PCT* block);
// The background picture and every picture item of the window: what a
// repaint of its cells draws before the fields.
LONG MdwDrawWindowPictures(PCT* block);
LONG MdwClearImageItem(PCT* block, MdPictureItem* item);
LONG MdwFreeImageItem(PCT* block, MdPictureItem* item);
// The window's whole form as an enhanced metafile file; -1 without a file
// name or when the metafile cannot be made.
LONG MdwSaveWindowMetafile(PCT* block, const char* fileName);

// ---------------------------------------------------------------------------
// Graph items: the outside graph library draws from a data file into a
// metafile of a fixed space (logical (0, 0) the item's centre, y upward,
// 10000 x 10000 over the item), rendered into a bitmap of the item's size.
#define MD_GRAPH_WORK_SIZE 128
#define MD_GRAPH_CODE_OFFSET 12  // the library's two-character error code in its work area
typedef int (*MdGraphInit)(void* work);
typedef int (*MdGraphGenerate)(void* work, const char* dataFile, HDC metafile, const void* parameter, int codeMode);
typedef int (*MdGraphTerm)(void* work);
// 0; -1 the library or one of its entries missing; -3 its initialisation
// failed; -4 the graph could not be made. The library is loaded once a
// session.
LONG MdwLoadGraph(HWND window, MdPictureItem* item, MdGraphPicture* picture, const void* parameter,
                  const char* dataFile, char* returnCode);
// 0, or -1 (the library's code in returnCode when it refused the data).
LONG MdwMakeGraph(HWND window, MdPictureItem* item, MdGraphPicture* picture, const void* parameter,
                  const char* dataFile, char* returnCode);
LONG MdwRenderGraph(const COLORREF* colours, HWND window, BYTE backgroundIndex, MdGraphPicture* picture,
                    HMETAFILE metafile, int width, int height);
// -1 when no library is loaded or its end entry fails.
LONG MdwFreeGraph(WCT* session);
// The metafile, memory DC and bitmap of a graph item.
void MdwFreeGraphPicture(MdGraphPicture* picture);

// ---------------------------------------------------------------------------
// OLE 1 client items through "olecli32.dll", loaded on first use; without
// the library (or one of its eight entries) every call answers status 1.
#define MD_OLE_OK 0
#define MD_OLE_WAIT_FOR_RELEASE 1
#define MD_OLE_BUSY 2
#define MD_OLE_CHANGED 0  // the notification of a changed object
#define MD_OLE_CHUNK 61440u
#define MD_OLE_WHOLE_LIMIT 65535u
// The session's client and stream records; -1 when global memory cannot
// be had. Freeing: -1 when either was missing or a free failed.
LONG MdwInitOleClient(WCT* session);
LONG MdwFreeOleClient(WCT* session);
// The stream callbacks (exports 28 and 29): the bytes moved, in chunks of
// 61,440 bytes above 65,535; a short chunk ends the transfer.
ZUN_EXPORT DWORD MdwReadStream(void* stream, void* buffer, DWORD count);
ZUN_EXPORT DWORD MdwWriteStream(void* stream, const void* buffer, DWORD count);
// The client callback (export 27): always 1.
ZUN_EXPORT int MdwOleCallBack(void* client, int notification, void* object);
// 0; -1 the client records cannot be made; -2 the document cannot be
// registered or the client object allocated; -5 the file is not found or
// the link fails (or the wait for its release).
LONG MdwCreateOleLink(PCT* block, MdPictureItem* item, const char* fileName);
LONG MdwDeleteOleItem(PCT* block, MdPictureItem* item);
// The object drawn into the item's memory bitmap at its size (scaled down
// to the item keeping its aspect); flags: the item's, 0x10 centring it.
LONG MdwDrawOleItem(PCT* block, MdPictureItem* item, BYTE flags);
LONG MdwActivateOleItem(MdPictureItem* item, PCT* block, UINT verb);
// Messages taken, translated and dispatched while the object is busy: 0
// done; -1 when GetMessageA fails or takes WM_QUIT (posted again).
LONG MdwWaitForRelease(void* object);

// ---------------------------------------------------------------------------
// The key as it was pressed behind a key event whose code the key table
// gave for a modifier combination (Ctrl+Home 109, Ctrl+Delete 129, Shift+Tab
// 90, ...): the code the same key gives without the combination and the
// shift state with the modifiers the table cleared. False when the code
// comes from no such combination, or the key gives the same code without it
// (the event does not tell them apart).
bool MdwKeyAsPressed(WORD code, BYTE shift, WORD* pressedCode, BYTE* pressedShift);
