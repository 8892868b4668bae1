// The record writer: the pending command buffer, the line and column
// tables, page control, group and field placement, the standard record
// write and the field text writer.
#pragma once

#include <vector>

#include "engine.h"

// ---- pending command buffer ---------------------------------------------------
int mpcCmdBare(MpStatusContext* s, MpOutput* o, BYTE code);
int mpcCmdValue(MpStatusContext* s, MpOutput* o, BYTE code, LONG value);
int mpcCmdBlock(MpStatusContext* s, MpOutput* o, BYTE code, const void* block, DWORD size);
int mpcCmdData(MpStatusContext* s, MpOutput* o, BYTE code, const void* data, DWORD length);
// Frees the pending buffer and the line table at close.
void mpcWriterFree(MpOutput* o);

// ---- page control -------------------------------------------------------------
int mpccm234_stmwt(MpStatusContext* s, MpOutput* o);
// Flush without the deferred-error report; a skipped page drops the commands.
int mpccm_QuietFlush(MpStatusContext* s, MpOutput* o);
int mpccm235_ioctl(MpStatusContext* s, MpOutput* o, int control);
int mpccm231_pgskp(MpStatusContext* s, MpOutput* o);
int Mpccm_SkipPage(MpStatusContext* s, MpOutput* o);
int Mpccm_SkipBlock(MpStatusContext* s, MpOutput* o, int merge);
int mpccm232_csins(MpStatusContext* s, MpOutput* o);
int mpccm233_csejc(MpStatusContext* s, MpOutput* o);
int mpccm237_pgctl(MpStatusContext* s, MpOutput* o);
bool mpcFormHasOverlays(const MpOutput* o);

// ---- line and column tables ------------------------------------------------
// Builds the tables from the loaded form; 0 or -1 ("21").
int mpcdt_FormLines(MpStatusContext* s, MpOutput* o);
DWORD mpcdt_LineIndex(const MpOutput* o, LONG position);
LONG mpcdt_LineHeight(MpOutput* o, LONG position);
LONG mpcdt_Distance(const MpOutput* o, LONG position, LONG lines);
LONG mpcdt_RelativeDistance(const MpOutput* o, LONG position, LONG lines);
// Top and bottom margin of margin keeping: 2 lines, 3 on fine line pitches.
LONG mpcdt_Margin(const MpOutput* o);
int mpcdt130_lndotpos(MpStatusContext* s, MpOutput* o, LONG distance, int mode);
int mpcdt131_colum(MpStatusContext* s, MpOutput* o, LONG x, WORD pitch);
#define MP_LINE_FLUSH 1
#define MP_LINE_MOVE 2
#define MP_LINE_NEW_PAGE 4
int mpcdt120_line(MpStatusContext* s, MpOutput* o, LONG position, LONG* distance);
int mpcdt102_fld(MpStatusContext* s, MpOutput* o);
int mpcdt103_lndotwrt(MpStatusContext* s, MpOutput* o, MpFeedbackArea* f, const void* record);

// ---- groups -----------------------------------------------------------------
int mpcdt101_grp(MpStatusContext* s, MpOutput* o);
int mpcdt100_all(MpStatusContext* s, MpOutput* o);
int mpcdt020_ftdotchk(MpStatusContext* s, MpOutput* o);
int mpcdt200_SetUnderLimit(MpStatusContext* s, MpOutput* o);
int mpcdt150_PmdFieldEmphasis(MpStatusContext* s, MpOutput* o);
// The emphasis field write: the text fields of the current group whose box
// follows the record (box flag 8) are run through the character control
// with DITBL::emphasisWriting set, which lays them out without drawing
// them; their overflow becomes the group growth that the group's frames
// and boxes then follow. In a group-sum break only the entry's field runs.
int mpcdt_EmphasisFieldWrite(MpStatusContext* s, MpOutput* o);
// Whether a field's box follows the record (box flag 8, or flags 4 and 8).
bool mpcdt_WrittenWithFrames(const PMedFieldHead* f);

// ---- standard record write ------------------------------------------------------
int mpcwr010_stdwt(MpStatusContext* s, MpOutput* o, const char name[8]);
int mpcwr204_psrch(MpStatusContext* s, MpOutput* o);
// The item kind of a field record (MP_ITEM_*), -1 for a kind no writer takes.
int mpcwr_ItemKind(const PMedFieldHead* field);
int mpcwr207_dtwt(MpStatusContext* s, MpOutput* o);
int mpcwr021_ainld(MpStatusContext* s, MpOutput* o);
int mpcwr022_ainej(MpStatusContext* s, MpOutput* o);
// The item kinds of the classification.
#define MP_ITEM_GROUP 0
#define MP_ITEM_TEXT 1
#define MP_ITEM_MEMBER 2
#define MP_ITEM_ALL 3
#define MP_ITEM_POSTAL 9
#define MP_ITEM_DEVICE_BARCODE 10
#define MP_ITEM_ID 11
#define MP_ITEM_PROTECTION 12
#define MP_ITEM_FIRST_PAGE 13
#define MP_ITEM_BARCODE 14
#define MP_ITEM_NOTHING_2 16
#define MP_ITEM_NOTHING_3 32

// ---- field text -----------------------------------------------------------------
void mpfchr_SetField(MpOutput* o, PMedFieldHead* field);
int mpcwr213_flded(MpStatusContext* s, MpOutput* o);
// The edited value of the current field: 0 with the text, -3 nothing to print.
int mpcwr214_edadr(MpStatusContext* s, MpOutput* o, const BYTE** text, DWORD* length);
// The button step of form buttons (button kinds 4 and 5): the size, button
// and position commands, and the caption in place of the edit result; 0,
// or -3 with "09" for a caption that is blank after trimming.
int mpcwredt_wrtbtn(MpStatusContext* s, MpOutput* o, const BYTE** text, DWORD* length);

// ---- forced group-sum break, settings merge, check-mode save and restore -------
int mpccm415_GrpsForceBreak(MpStatusContext* s, MpOutput* o);
int Mpccm_MergeCtl(MpStatusContext* s, MpOutput* o);
int mpccm400_SaveInfo(MpStatusContext* s, MpOutput* o);
void mpccm401_RestoreInfo(MpOutput* o);

// ---- ruled lines, boxes and field emphasis -------------------------------------
// Free lines and boxes of the page (1: nothing drawn in print method 3 or the
// sheet-feed control modes), the lines of the current group, the break
// lines of a group sum over its interval, and the field underline.
int mpcwr100_otksn(MpStatusContext* s, MpOutput* o);
int mpcwr110_fpksn(MpStatusContext* s, MpOutput* o);
int mpcwr160_breakksn(MpStatusContext* s, MpOutput* o, SHORT lineNumber, LONG start, LONG end);
int mpcwr_FieldUnderline(MpStatusContext* s, MpOutput* o);
// An extent along a line that a running group sum covers.
struct MpInterval {
  LONG start, end;
};
// The parts of [lo, hi] outside the covered intervals, in order; their count
// (at most count + 1 are written).
int mpcwr_UncoveredSegments(LONG lo, LONG hi, const MpInterval* covered, int count, MpInterval* out);
// A line of the current group drawn around the intervals a group sum covers.
int mpcwr_DrawCutLine(MpStatusContext* s, MpOutput* o, const PMedLine* line, const MpInterval* covered, int count);
// The intervals of a line of the current group that its running group sums
// cover: the before-line settings of running entries and the after-line
// settings of every entry with the line's number (none during a break).
int mpccm_GrpsCoveredIntervals(const MpOutput* o, SHORT lineNumber, MpInterval* out, int capacity);
// The block codes of a line record.
BYTE mpcwr_LineKind(BYTE recordKind);
BYTE mpcwr_ColourCode(WORD own, WORD formDefault);
BYTE mpcwr_FillCode(const PMedDrawing& d, BYTE formPattern, BYTE* patternNumber);
LONG mpcwr_LineWidth(const MpOutput* o, DWORD widthWord);
// The two emphasis characters of the current field (1 when there are any),
// their colour and pattern codes (-1 none), and the emphasis boxes.
int mpcwr_epschars(MpOutput* o, char out[2]);
int mpcwr_EmphasisColour(char c);
int mpcwr_EmphasisPattern(char c);
int mpcwr400_WriteFldEps(MpStatusContext* s, MpOutput* o, const char marks[2]);

// ---- barcodes, postal codes, ID and protection marks --------------------------
// The writers of the current field; 0 or -1.
int mpcwr250_idwrt(MpStatusContext* s, MpOutput* o);
int mpcwr251_zip(MpStatusContext* s, MpOutput* o);
int mpcwr255_zip(MpStatusContext* s, MpOutput* o);
int mpcwr252_bcwrt(MpStatusContext* s, MpOutput* o);
int mpcwr253_prtct(MpStatusContext* s, MpOutput* o);
int mpcwr254_arbcd(MpStatusContext* s, MpOutput* o);
// The protection check number of decimal digits.
int mpcwr_ProtectionCheck(const BYTE* digits, DWORD count);
// Record data into the system code with its NUL characters kept (cut by
// length mode 2 at the first, 3 before the trailing ones; `toBuffer` for
// texts beside the field's), with the function characters of code 9, as
// QR Code data and as Shift-JIS; 0 or -1.
int mpcwr256_convoutnull(MpStatusContext* s, MpOutput* o, const BYTE* data, DWORD length, int lengthMode, bool toBuffer,
                         std::vector<BYTE>* out);
int mpcwr257_convBarFNCn(MpStatusContext* s, MpOutput* o, const BYTE* data, DWORD length, std::vector<BYTE>* out);
int mpcwr258_qrcodecnv(MpStatusContext* s, MpOutput* o, const BYTE* data, DWORD length, std::vector<BYTE>* out);
int mpcwr281_convBarToSjis(MpStatusContext* s, MpOutput* o, const BYTE* data, DWORD length, std::vector<BYTE>* out);
// The field reset sequence that opens every field's commands.
int mpcwr_FieldReset(MpStatusContext* s, MpOutput* o);

// ---- read fields --------------------------------------------------------------
// May this output read (0), the ID and barcode reads of the current field
// into the caller's record, and the barcode read itself; 0 or -1.
int mpcrd001_rdchk(MpStatusContext* s, MpOutput* o);
int mpcrd010_idctl(MpStatusContext* s, MpOutput* o, BYTE* record);
int mpcrd020_bcctl(MpStatusContext* s, MpOutput* o, BYTE* record);
int mpcrd021_bcdrd(MpStatusContext* s, MpOutput* o, MpBarcodeReadBlock* read);

// ---- image fields ---------------------------------------------------------------
// An image field as the form describes it: its item kind, the picture's
// source (1 a file name in the record, 2 image data), its flags, the
// form's default name and colour, and its rectangle (form units).
#define MP_IMAGE_FLAG4 0x0001         // drawing modes 6 and 7
#define MP_IMAGE_FLAG6 0x0002         // drawing modes 4 and 6
#define MP_IMAGE_COLOUR 0x0004        // the field gives its own colour bytes
#define MP_IMAGE_COLOURLESS 0x0008    // with the colour bit: colour off
#define MP_IMAGE_NO_COLOUR 0x0010     // the form's colour is black
#define MP_IMAGE_ENV_SETTING 0x0020   // drawn only when the environment's image setting is 1
#define MP_IMAGE_RECORD_NAMES 0x0040  // the record's name only, never the form's
struct MpImageField {
  const PMedFieldHead* head;  // the field's data in the record (name or image data)
  BYTE itemKind;
  BYTE source;
  WORD flags;
  const char* formName;       // the form's default file name, or null
  BYTE formColour;            // the form's colour number
  BYTE colours[3];
  const void* subRecord;      // the field's image sub-record, or null
  BYTE subRecordBits;         // bit 0: drawing mode + 16
  LONG top, left, height, width;
  WORD unit;                  // the form's unit (0: 720)
};
// The media kind of an item kind (by the media letter for item kind 32).
BYTE mpcvd_MediaKind(BYTE itemKind, char letter);
// The colour code of a colour letter, else `formColour`.
BYTE mpcvd_ColourLetter(char letter, BYTE formColour);
BYTE mpcvd_FormColour(const MpImageField* f);
// The attributes of the field's attribute area (kind 0 8 bytes, 1 5 bytes,
// 2 3 bytes, 255 none) into the image state; false when the media letter
// says nothing is drawn.
bool mpcvd_Attr(MpOutput* o, const MpImageField* f, const BYTE* area, BYTE areaKind);
void mpcvd_Rect(MpOutput* o, const MpImageField* f);
int mpcvd_DrawingMode(const MpImageField* f);
// Reads the attributes and sets the rectangle; 1 when there is something to draw.
int mpcvd_SetImage(MpOutput* o, const BYTE* record, const MpImageField* f, const void* subRecord);
// The drawing colour bytes: on (1) with the three colours, off (0), or the
// device's default drawing bytes.
void mpcvd_SetColour(const MpOutput* o, const MpImageField* f, BYTE out[4]);
int mpcvd106_vdseq(MpStatusContext* s, MpOutput* o);
int mpcvd012_onevd(MpStatusContext* s, MpOutput* o, const BYTE* record, const MpImageField* f);
int mpcvd000_vdwrt(MpStatusContext* s, MpOutput* o, const BYTE* record, const MpImageField* f);
// The image fields of the current group.
int mpcvd000_vdwrt(MpStatusContext* s, MpOutput* o);
