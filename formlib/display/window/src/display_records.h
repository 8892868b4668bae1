// The records that both halves of the display engine share: the list links
// and pools, the request node (which is also the event record that window
// procedures fill), the window-information block, the session
// block WCT and the I/O-window block PCT. Each half adds here the fields that
// only its own code names; nobody declares a second copy.
#pragma once

#include <cstddef>

#include "q9tvmd10/q9tvmd10.h"
#include "q9tvura0/q9tvura0.h"
#include "w32base/w32base.h"
#include "w32gdi/w32gdi.h"
#include "w32user/dde.h"

struct MEDT;         // a loaded form of the session's form cache
struct MdPoolEntry;  // a pooled entry found by name (session_helpers.h)
struct MdFieldState;  // a field's state in an input request (session half, field_states.h)
struct PCT;

// ---------------------------------------------------------------------------
// Lists and pools. Every listed or pooled block starts with the links.
struct MdListLinks {
  char tag[4];
  MdListLinks* next;
  MdListLinks* previous;
};

struct MdListHead {
  MdListLinks* first;
  MdListLinks* last;
};

// A pool: count nodes of one size cut from one zeroed block; every node is
// on the free list or on the busy list.
struct MdPool {
  void* block;
  WORD count;
  WORD freeCount;
  MdListHead freeList;
  MdListHead busyList;
};

// ---------------------------------------------------------------------------
// Request classes (first byte of a request key).
#define MD_CLASS_READ 0
#define MD_CLASS_WRITE 1
#define MD_CLASS_CONTROL 2
#define MD_CLASS_NOTICE 3
#define MD_CLASS_EVENT 4

// Routing bits (second byte of a request key).
#define MD_ROUTE_FRAME 0x01
#define MD_ROUTE_SYNC 0x10
#define MD_ROUTE_ASYNC 0x20

// Node kinds.
#define MD_NODE_REQUEST 0
#define MD_NODE_COMPLETION 1
// The reply byte of a refused internal request.
#define MD_REPLY_REFUSED 255

// The request key: class, routing, operation and sub-operation (for window
// events a 16-bit event code in their place; device and timer events carry
// the class 4, a space and the request code), then the caller's option bits
// masked by the mode table.
struct MdRequestKey {
  BYTE requestClass;
  BYTE routing;
  union {
    struct {
      BYTE operation;  // the transfer mode for reads
      BYTE subOperation;
    } op;
    WORD eventCode;
  };
  DWORD optionBits;
};
static_assert(sizeof(MdRequestKey) == 8);

// The fields of a request from the API or between the engine's windows.
struct MdRequestFields {
  MpFeedbackArea* feedbackArea;
  void* recordArea;
  HWND notifyWindow;  // feedback word 92, else the session's default
  // Request data.
  void* boundObject;  // the bound form (MEDT), menu or saved window state
  WORD dataFlags;     // bit 0: the form is new to the window
  WORD itemNumber;    // field number, or its place in the form's list
  char outputMode;    // output scope letter of a write
  char readMode;      // read mode character
  BYTE step;          // input step requests
  BYTE stepFlags;
  void* alternativeItem;  // the form's alternative item entry
  void* recordCopy;       // the record area as the frame side bound it
};

// The fields of a window event that a window procedure fills.
struct MdEventFields {
  WORD eventWord;  // low byte the kind byte, high byte the class byte
  BYTE detail;
  BYTE held;       // buttons held
  WORD length;     // length in characters of a string event, width of a size event
  WORD modifiers;  // low byte: 1 Alt, 2 Shift, 4 Ctrl; height of a size event
  LONG_PTR x;      // also a text or data pointer, or an OLE item entry's address
  LONG y;
  DWORD messageTime;

  BYTE kind() const { return static_cast<BYTE>(eventWord & 0xFF); }
  BYTE eventClass() const { return static_cast<BYTE>(eventWord >> 8); }
  void setKindAndClass(BYTE kind, BYTE cls) { eventWord = static_cast<WORD>(kind | (cls << 8)); }
  void* data() const { return reinterpret_cast<void*>(x); }
};

// The request node: the queued request of a session ("RPB "), and the event
// record that window procedures fill and hand to the router. "The body" is
// everything after the links; MdfGetNode zeroes it.
struct MdRequestNode {
  MdListLinks links;
  BYTE kind;       // MD_NODE_REQUEST or MD_NODE_COMPLETION
  BYTE keepNode;   // bit 0: the sender keeps the node and returns it itself
  BYTE reply;      // set by the handler of an internal request
  BYTE cancelled;  // bit 0
  union {
    struct {
      MdRequestKey key;
      union {
        MdRequestFields request;
        MdEventFields event;
      };
    } body;
    DoldCompletion completion;  // kind MD_NODE_COMPLETION
  };
};
constexpr size_t kMdNodeBodyOffset = offsetof(MdRequestNode, kind);
constexpr size_t kMdNodeBodySize = sizeof(MdRequestNode) - kMdNodeBodyOffset;

// ---------------------------------------------------------------------------
// Device flags of a session.
#define MD_DEVICE_CARD_OPEN 0x01
#define MD_DEVICE_BARCODE_OPEN 0x02
#define MD_DEVICE_PANEL_STARTED 0x04

// The barcode reader driver's entries (16-bit status, 0 success).
typedef WORD (*MdBarcodeOpen)(HWND window, WORD port, WORD mode);
typedef WORD (*MdBarcodeRead)(HWND window, WORD port, BYTE* buffer, DWORD size, DWORD* length, DWORD reserved);
typedef WORD (*MdBarcodeClose)(HWND window, WORD port);
// The card reader driver's entries (0 success, any other answer a failure);
// its close takes the port first.
typedef int (*MdCardOpen)(HWND window, WORD port, WORD mode);
typedef int (*MdCardRead)(HWND window, WORD port, BYTE* buffer, DWORD size, DWORD* length, DWORD reserved);
typedef int (*MdCardClose)(WORD port, HWND window);

// ---------------------------------------------------------------------------
// The window-information block: the parsed settings of a window-information
// file. A fixed settings part, then from byte 512 a pool of NUL-separated
// texts that settings name by their 16-bit offset from the block's start.
// The block grows by 2,048 bytes when the pool is full; the C interface
// hands over a block of 512 bytes (its display ID block's open information)
// whose title, four words, background letter and option word stand where
// it writes them.
#define MD_WINFO_BLOCK_STEP 2048
#define MD_WINFO_POOL_START 512
// The largest block: its size is kept in 16 bits and its texts are named by
// 16-bit offsets.
#define MD_WINFO_SIZE_LIMIT 63488
#define MD_WINFO_TITLE_CHARS 128
#define MD_KEY_TABLE_SIZE 2048

// The switches (value Y or N): identifier, keyword as written in the file,
// the letter that counts when the keyword is not given.
// clang-format off
#define MD_WINFO_SWITCHES(X) \
  X(ACCESSNOW, "ACCESSNOW!!!", 'N') \
  X(ACTPOST, "ACTPOST", 'N') \
  X(ALLSTRREAD, "ALLSTRREAD", 'N') \
  X(ASPEBCCONV, "ASPEBCCONV", 'N') \
  X(ASPJPNSETN, "ASPJPNSETN", 'N') \
  X(ASPSCRL, "ASPSCRL!!!", 'N') \
  X(ATTENENT, "ATTENENT", 'N') \
  X(BCRINEND, "BCRINEND", 'N') \
  X(BCRNOTIME, "BCRNOTIME", 'N') \
  X(BLINK, "BLINK", 'N') \
  X(BORDER, "BORDER", 'N') \
  X(BUTTONSZ, "BUTTONSZ", 'N') \
  X(CANEND, "CANEND", 'N') \
  X(CENTERING, "CENTERING", 'N') \
  X(CHGUPPER, "CHGUPPER", 'N') \
  X(CLSASYNC, "CLSASYNC", 'N') \
  X(CLSPOST, "CLSPOST", 'N') \
  X(COMPATCOLOR, "COMPATCOLOR", 'N') \
  X(COMPOD, "COMPOD", 'N') \
  X(CSRESCGP, "CSRESCGP", 'N') \
  X(CSRNOTICE, "CSRNOTICE", 'N') \
  X(CURCNTL, "CURCNTL", 'N') \
  X(DOLICONV, "DOLICONV!!!", 'N') \
  X(DSMENUONELN, "DSMENUONELN", 'N') \
  X(EDITPAT, "EDITPAT", 'N') \
  X(ENDKEYCNTL, "ENDKEYCNTL", 'N') \
  X(ERRSAVE, "ERRSAVE", 'N') \
  X(EXTEDIT, "EXTEDIT!!!", 'N') \
  X(FIXSIZE, "FIXSIZE", 'N') \
  X(HOMEKEYCNTL, "HOMEKEYCNTL", 'N') \
  X(HSPACE, "HSPACE", 'N') \
  X(HYPERLINK, "HYPERLINK", 'N') \
  X(IFPOST, "IFPOST", 'N') \
  X(INAPOST, "INAPOST", 'N') \
  X(LINEBASE, "LINEBASE", 'N') \
  X(MENUFOCUS, "MENUFOCUS", 'N') \
  X(MINUSENTER, "MINUSENTER", 'N') \
  X(MOUSEEVT, "MOUSEEVT", 'N') \
  X(NLCNTL, "NLCNTL", 'N') \
  X(NOCHGMOUSP, "NOCHGMOUSP", 'N') \
  X(NOMVSLCT, "NOMVSLCT", 'N') \
  X(NOTBZR, "NOTBZR", 'N') \
  X(PADCNUMDSP, "PADCNUMDSP", 'N') \
  X(PADCRTYDSP, "PADCRTYDSP", 'N') \
  X(PADCZONE, "PADCZONE", 'N') \
  X(PRBSSCR, "PRBSSCR", 'N') \
  X(PRE, "PRE", 'N') \
  X(REFPOST, "REFPOST", 'N') \
  X(REMOVEEMPHASIS, "REMOVEEMPHASIS", 'N') \
  X(RSHIFT, "RSHIFT", 'N') \
  X(SETOVRMD, "SETOVRMD", 'N') \
  X(SIFTONIND, "SIFTONIND", 'N') \
  X(SIZEPOST, "SIZEPOST", 'N') \
  X(SLCSTATECHG, "SLCSTATECHG", 'N') \
  X(SLCTPASS, "SLCTPASS", 'N') \
  X(SYNCPOS, "SYNCPOS", 'N') \
  X(SYNCSCRL, "SYNCSCRL", 'N') \
  X(SYSMODE, "SYSMODE", 'N') \
  X(SYSOWNER, "SYSOWNER", 'N') \
  X(TOPMOST, "TOPMOST", 'N') \
  X(TOUCHPANEL, "TOUCHPANEL", 'N') \
  X(URLPOST, "URLPOST!!!", 'N') \
  X(VSPACE, "VSPACE", 'N') \
  X(WINPFK, "WINPFK", 'N') \
  X(YSUP, "YSUP", 'N') \
  X(ASPSPPAD, "ASPSPPAD", 'Y') \
  X(CAPSCNTL, "CAPSCNTL", 'Y') \
  X(ENGDTCHK, "ENGDTCHK", 'Y') \
  X(ENTERASE, "ENTERASE", 'Y') \
  X(HSCRLBAR, "HSCRLBAR", 'Y') \
  X(INDICATE, "INDICATE", 'Y') \
  X(LASTOVRD, "LASTOVRD", 'Y') \
  X(LINESHADE, "LINESHADE", 'Y') \
  X(MAXBOX, "MAXBOX", 'Y') \
  X(MENUAREA, "MENUAREA", 'Y') \
  X(MINBOX, "MINBOX", 'Y') \
  X(MIXLENG, "MIXLENG", 'Y') \
  X(MOUSEPRE, "MOUSEPRE", 'Y') \
  X(NONRSVMN, "NONRSVMN", 'Y') \
  X(PADCNOTICE, "PADCNOTICE", 'Y') \
  X(PAGELAP, "PAGELAP", 'Y') \
  X(RECTMENU, "RECTMENU", 'Y') \
  X(RSHIFTS, "RSHIFTS", 'Y') \
  X(SFTCNTL, "SFTCNTL", 'Y') \
  X(SIZEB, "SIZEB", 'Y') \
  X(SYSMENU, "SYSMENU", 'Y') \
  X(TTLBAR, "TTLBAR", 'Y') \
  X(VSCRLBAR, "VSCRLBAR", 'Y')
// clang-format on

#define MD_WINFO_SWITCH_ID(id, keyword, fallback) MD_SW_##id,
enum MdWindowInfoSwitch : BYTE { MD_WINFO_SWITCHES(MD_WINFO_SWITCH_ID) MD_SW_COUNT };
#undef MD_WINFO_SWITCH_ID

// The texts kept in the pool, by their offset.
enum MdWindowInfoText : BYTE {
  MD_TX_BACKMEDIA,
  MD_TX_COMPODPRJ,
  MD_TX_HELPDIR,
  MD_TX_HPLNKBASE,
  MD_TX_ICONRSRC,
  MD_TX_MEDDIR,
  MD_TX_MEDIADIR,
  MD_TX_MENUDIR,
  MD_TX_METAFILE,
  MD_TX_TRACEFILE,
  MD_TX_WDFONTNAME,
  MD_TX_COUNT
};
#define MD_COLOUR_COUNT 16

// Ports of the card and barcode readers: 1 to 5 are COM1 to COM5.
#define MD_PORT_KEYBOARD 6
// Bits of ENTERASEEX and OWCLR (letters 9, M, N, X).
#define MD_CLEAR_9 0x01
#define MD_CLEAR_M 0x02
#define MD_CLEAR_N 0x04
#define MD_CLEAR_X 0x08
// Bits of TRACECNTL (letters B, C, K, M, T).
#define MD_TRACE_B 0x01
#define MD_TRACE_C 0x02
#define MD_TRACE_K 0x04
#define MD_TRACE_M 0x08
#define MD_TRACE_T 0x10
// KEYBOARD marks: E marks the extended keyboard, K also wrote its keys.
#define MD_KEYBOARD_EXTENDED 0x01
#define MD_KEYBOARD_KEYS_WRITTEN 0x02
// Bits of cellForms: the window position or size was given in cells.
#define MD_CELLS_POSX 0x01
#define MD_CELLS_POSY 0x02
#define MD_CELLS_SIZEX 0x04
#define MD_CELLS_SIZEY 0x08
// The four window values, in the order of the C interface's words.
enum MdWindowValue : BYTE { MD_WIN_POSX, MD_WIN_POSY, MD_WIN_SIZEX, MD_WIN_SIZEY };

// One frame of a three-dimensional field kind: the joining mode ('|' or
// '&') and its two colour letters (0 when the value gave the mode alone).
struct MdFrame3d {
  char firstColour;
  char mode;
  char secondColour;
};

// One DDEATTN definition: a heap block holding its texts after it.
struct MdDdeDefinition {
  MdListLinks links;  // tag "DDE "
  char* name;
  char* topic;  // null when the definition names none
  char* items;  // itemCount items of four characters, back to back
  WORD itemCount;
  BYTE connectAtOpen;
};

struct MdWindowInfo {
  // A parse leaves 0 here; the C interface's display ID block puts 16. The
  // engine reads nothing of it.
  BYTE sourceMark;
  BYTE lineSize;  // LINESIZE: 4 in a new block
  BYTE lineSizeGiven;
  BYTE cellForms;                    // MD_CELLS_*
  BYTE keyboardMarks;                // MD_KEYBOARD_*
  BYTE enterEraseExtra;              // ENTERASEEX bits
  BYTE overwriteClear;               // OWCLR bits
  BYTE traceControl;                 // TRACECNTL bits
  char title[MD_WINFO_TITLE_CHARS];  // TITLE: NUL-terminated unless 128 characters long
  // WINPOSX/WINPOSCX, WINPOSY/WINPOSCY, WINSIZEX/WINSIZECX, WINSIZEY/WINSIZECY:
  // in pixels, or in cells where cellForms says so; 0 when never set.
  WORD window[4];
  // Choices: the letter given; word choices their place in the list from 1.
  char choice3dMode;           // 3DMODE I O S
  char alphaCase;              // ALPHA 1 UPPER 2 LOWER
  char ankMode;                // ANKMODE 1 AN 2 ANK
  char attentionIgnore;        // ATTNIGNO 0 to 3
  char windowBackColour;       // WINBC colour letter; 'S' from the C interface
  char autoActivate;           // AUTOACTIVATE N O R A
  char caret;                  // CARET P F H B U N T S C R
  char characterColour;        // CHARCL
  char systemDefaultColour;    // SYSDEFCL
  char underlineColour;        // UDLCOL
  char readBackColour;         // READBC
  char clickLineFeed;          // CLICKLF N E
  char clientEdge;             // CLIENTEDGE Y N S
  char compress;               // COMP!!! N R
  char inputMethodControl;     // CTLFEP Y N O K
  char editSpace;              // EDTSPACE N Y S
  DWORD sessionOptions;        // the session option bits
  char jisType;                // JISTYPE 1 "90" (new block), 2 "78", 3 "83"
  char japaneseShift;          // JPNSHIFT N J D
  char ucsReverse;             // JPUCDREV!!! Y N
  char kanaMode;               // KANAMODE 1 KANA 2 RKANA
  char keyboardType;           // KBTYPE L R H
  char keyboard;               // KEYBOARD N E K
  char cardKeyboard;           // MCRKBD 0 1 2
  char menuBar;                // MENUBAR Y N F
  char metaOut;                // METAOUT N M F
  char defaultInput;           // NDEFLT 1 ANK 2 JPN
  char notInhibit;             // NOTINHIBIT N A S
  char numericShift;           // NUMSHIFT N Y S
  char overwriteMode;          // OWMODE 0 1 2
  char owner;                  // OWNER 1 FIRST 2 LAST
  char retryCursor;            // RETRYCSR F E
  char traceMode;              // TRACEMODE 0 1 2
  char urlCache;               // URACASHE!!! Y N
  char urlProxyType;           // URAPROXYTYPE!!! 0 1 2
  char vudExtension;           // VUDEXTN N 1 Y 2
  char vudFont;                // WDVUDFONT M G
  char windowEdit;             // WINEDIT N Y R
  char windowOpen;             // WINOPEN N M H
  BYTE cardPort;               // MCRPORT: 1..5 COMn, MD_PORT_KEYBOARD
  BYTE barcodePort;            // BCRPORT
  char switches[MD_SW_COUNT];  // 'Y', 'N', or 0 for the keyword's fallback
  // Numbers; numbersGiven has bit MD_NUM_* for those given.
  DWORD numbersGiven;
  WORD baseScrollRows, baseScrollColumns, screenScrollRows, screenScrollColumns;
  WORD barcodeBps, cardBps, barcodeTime, cardTime, blinkTime;
  BYTE buttonFontHeight, fontHeight, fontSize;
  BYTE horizontalCaret, verticalCaret;
  BYTE vdtCount, formCacheCount;
  WORD iconId, pibCount, shiftTimer;
  WORD scrollKeys[8];  // UBSCRLSKY..RSSCRLSKY: key code, +0x200 Shift, +0x400 Ctrl
  // Short fixed texts.
  char formSuffix[4];      // MEDSUF: "smd" in a new block, empty for NONE
  BYTE doubleFill[2];      // REPKANJI
  char singleFill;         // REPANK
  char passwordChar;       // PASSWORDCHAR
  char mouseKeys[3][4];    // LMOUSE, MMOUSE, RMOUSE: four characters each
  char userCharacters[4];  // EUCGAIJI as given (up to four characters)
  MdFrame3d frames3d[4];   // 3DFLDI, 3DFLDO, 3DFLDL, 3DFLDM
  // Texts in the pool: offsets from the block's start, 0 when not set.
  WORD texts[MD_TX_COUNT];
  WORD colourTexts[MD_COLOUR_COUNT];  // RGB_BLUE .. RGB_GRAY
  // Hanging records, each from the private heap.
  BYTE* keyTable;                // KEYDEF, KEYBOARD K: [modifiers * 256 + physical key] = logical key
  MdListHead ddeDefinitions;     // DDEATTN: MdDdeDefinition
  MdListHead colourDefinitions;  // made from the RGB_ texts by the session open
  UraUrlOptions* urlAccess;      // the URL access record with its heap texts
  // The field input-mode options, which a parsed block gives (the file has
  // no keyword of them): the mode option word (MD_MODEOPT_*), the default
  // entry option bits (bit 0 mode 2, bit 1 mode 1) and the width option
  // (bit 0 width bit set, bit 1 clear, while the input method is held
  // closed).
  WORD modeOptions;
  BYTE entryOptions;
  BYTE widthOptions;
  BYTE imeRuleValue;  // the input-method rule's value (1 or 2)
  // Error emphasis: the option groups that a parsed block gives (the file
  // has no keyword of them). The presence word says which groups are in
  // force (MD_WINFO_PRESENT_*); the first option word holds the option
  // group's switch (MD_WINFO_OPTION_GROUP), the second is the option word
  // proper (MD_WINFO_OPTION_*, and the edit and input options).
  WORD presenceWord;
  DWORD optionWords[2];
  // Range selection (range_selection.cpp): the option byte, in force once
  // SLCTCTLSFT gave it; bit 0 (MD_OPTBYTE_CTRL_SHIFT_KEYS) leaves Ctrl+Shift
  // with Home, End and the keys 211 and 212 to the key dispatch.
  BYTE optionByte;
  BYTE optionByteInForce;
};
static_assert(offsetof(MdWindowInfo, title) == 8);
static_assert(offsetof(MdWindowInfo, window) == 136);
static_assert(offsetof(MdWindowInfo, windowBackColour) == 148);
static_assert(offsetof(MdWindowInfo, sessionOptions) == 160);
static_assert(sizeof(MdWindowInfo) <= MD_WINFO_POOL_START);
// The window information's option byte (range selection).
#define MD_OPTBYTE_CTRL_SHIFT_KEYS 0x01

// Which numbers were given (numbersGiven).
enum MdWindowInfoNumber : BYTE {
  MD_NUM_BASESCRR,
  MD_NUM_BASESCRC,
  MD_NUM_SCRNSCRR,
  MD_NUM_SCRNSCRC,
  MD_NUM_BCRBPS,
  MD_NUM_MCRBPS,
  MD_NUM_BCRTIME,
  MD_NUM_MCRTIME,
  MD_NUM_BLINKTIME,
  MD_NUM_BTFONTHIG,
  MD_NUM_WDFONTHIG,
  MD_NUM_WDFONTSIZE,
  MD_NUM_HCARET,
  MD_NUM_VCARET,
  MD_NUM_MEDCNT,
  MD_NUM_MEDIACNT,
  MD_NUM_ICONID,
  MD_NUM_PRECNT,
  MD_NUM_SHIFTTIMER,
  MD_NUM_COUNT
};

// The switch's letter in effect: as given, or the keyword's fallback.
char MdfSwitchLetter(const MdWindowInfo* info, MdWindowInfoSwitch which);
inline bool MdfSwitchOn(const MdWindowInfo* info, MdWindowInfoSwitch which) {
  return MdfSwitchLetter(info, which) == 'Y';
}

// ---------------------------------------------------------------------------
// Code conversion, display cells and session fonts (window layer).

// Code kinds of a conversion handle.
#define MD_CODE_SJIS 0
#define MD_CODE_EUC 1
#define MD_CODE_VUD 2

// An open code conversion of the engine, from its private heap. The
// descriptor is the iconv-family library's (a cached one for the pairs
// between Shift-JIS and one other code, else this handle's own).
struct MdConversionHandle {
  void* descriptor;
  WORD sourceKind;  // MD_CODE_*
  WORD targetKind;
  BYTE vudVariant;  // 0 kana, 1 and 2 ASCII
  BYTE option;      // 1: single bytes between Shift-JIS and VUD through the ASCII/EBCDIC library
};

// The run of MdwConvertRun: the output length is written.
struct MdConversionRun {
  const BYTE* input;
  BYTE* output;
  WORD inputLength;
  WORD outputRoom;
  WORD outputLength;
};

// User-defined area kinds of a conversion block.
#define MD_USER_AREA_EUC2 1  // two-byte EUC rows
#define MD_USER_AREA_EUC3 3  // three-byte (SS3) EUC rows

// The request record of the text conversions: the caller fills it, the
// routines write only the result length. Lengths count bytes, or UCS-2
// characters for a UCS-2 source or destination.
struct MdConversionBlock {
  const BYTE* source;
  BYTE* destination;
  WORD sourceLength;
  WORD destinationSize;
  BYTE wholeRun;  // 1: the record text is one double-byte run without shift codes
  WORD resultLength;
  BYTE substituteDouble[2];  // in the display code
  BYTE substituteSingle;
  BYTE userAreaKind;  // MD_USER_AREA_*, other values none
  BYTE userAreaParameter;
};

// Cell flags.
#define MD_CELL_DOUBLE 0x01  // part of a double-byte (double-width) character
#define MD_CELL_START 0x02   // the cell starts a (nonzero) character
#define MD_CELL_LEAD 0x03    // the first cell of a double-byte character
#define MD_CELL_CUT 0x04     // a character cut at the end of the text
#define MD_CELL_WIDE 0x10    // double width: the doubled layout
#define MD_CELL_TALL 0x20    // double height
#define MD_CELL_HALF 0x40    // half width
#define MD_CELL_MODES 0xF0
// Cell attributes the window layer gives meaning to.
#define MD_ATTR_RECORD_CODE 0x80  // a double-byte character of the record's own code
#define MD_ATTR_CARRIED 0x10
// The field logic's "changed" mark in a split-form pair.
#define MD_PAIR_CHANGED 0x80

// One character position of a field.
struct MdDisplayCell {
  BYTE flags;
  BYTE attribute;
  WORD code;
};
static_assert(sizeof(MdDisplayCell) == 4);
static_assert(offsetof(MdDisplayCell, flags) == 0 && offsetof(MdDisplayCell, attribute) == 1 &&
              offsetof(MdDisplayCell, code) == 2);

// A flag/attribute pair of the split form (in the attribute buffer, the
// state pair at_stflg / at_outflg); the other pairs are colour and block.
struct MdCellPair {
  BYTE flags;
  BYTE attribute;
};
static_assert(sizeof(MdCellPair) == 2);

// The six fonts of a session, in this order.
enum MdFontVariant : int {
  MD_FONT_NORMAL,
  MD_FONT_DOUBLE_WIDTH,
  MD_FONT_DOUBLE_HEIGHT,
  MD_FONT_DOUBLE_BOTH,
  MD_FONT_HALF_WIDTH,
  MD_FONT_FIELD_HEIGHT,
  MD_FONT_COUNT
};

// The font record of a session, held in a movable global block.
struct MdFontRecord {
  LOGFONTA logFont;
  HFONT fonts[MD_FONT_COUNT];
  DWORD fontType;
  BYTE ordinal;         // the enumerated font wanted, from 1
  BYTE count;           // fonts enumerated so far
  TEXTMETRICA metrics;  // of the normal font
};

// ---------------------------------------------------------------------------
// Drawing (window layer).

// The colour table: sixteen palette slots, then the default foreground and
// the default background (COLORREF, red in the low byte).
#define MD_COLOUR_SLOTS 18
#define MD_COLOUR_FOREGROUND 16
#define MD_COLOUR_BACKGROUND 17
// Blink flags of a drawing context.
#define MD_BLINK_HIDDEN 0x01  // the current phase hides the blinking fields
#define MD_BLINK_STEP 0x02    // a blink step is being drawn
#define MD_BLINK_ON 0x10
// The system metrics a session keeps, in this order.
enum MdSessionMetric : int {
  MD_METRIC_CAPTION,
  MD_METRIC_MENU,
  MD_METRIC_HSCROLL,
  MD_METRIC_VSCROLL,
  MD_METRIC_FRAME_Y,
  MD_METRIC_FRAME_X,
  MD_METRIC_BORDER_Y,
  MD_METRIC_BORDER_X,
  MD_METRIC_DLGFRAME_Y,
  MD_METRIC_DLGFRAME_X,
  MD_METRIC_COUNT
};
#define MD_WORK_BLOCK_SIZE 2048
#define MD_SPECIAL_FONTS 3

// The drawing record of one window: the session window's in its session
// block, an I/O window's and a block window's in their PCT.
struct MdDrawContext {
  HWND window;
  HDC dc;                 // while an operation holds one
  HBITMAP patternBitmap;  // the one-shot pattern of the next fill
  HBRUSH patternBrush;
  BYTE lineWidth;  // 1, or 2: a second line one pixel beside
  int penStyle;    // PS_SOLID, PS_DASH, PS_DOT, PS_DASHDOT
  COLORREF foreground;
  COLORREF background;
  BYTE fillMode;  // 1: fills invert
  BYTE clipFlag;  // nonzero: text clipped to its own extent
  BYTE caretShown;
  BYTE caretKind;  // MD_CARET_*: up to 4 the system caret, 5 to 7 drawn by inversion
  WORD caretColumn, caretLine;
  WORD caretOriginColumn, caretOriginLine;  // the scroll origin when a self-drawn caret was drawn
  BYTE caretWidth, caretHeight;             // of the window information, for kinds 6 and 7
  BYTE blinkFlags;  // MD_BLINK_*
  WORD blinkingFields;
};

// What the session's windows draw with (one per session, beside the
// session window's drawing context). The frame and client windows are the
// session block's; the session font record is its fontSet.
struct MdSessionDrawing {
  HICON icon;
  HICON smallIcon;
  HMODULE iconLibrary;
  HCURSOR cursors[2];  // the arrow and the busy cursor
  BYTE busyIndex;
  HGLOBAL specialFonts[MD_SPECIAL_FONTS];  // the external-character fonts (font kinds 1 to 3)
  WORD statusLineHeight;
  int metrics[MD_METRIC_COUNT];
  void* workBlock;      // MD_WORK_BLOCK_SIZE bytes
  DWORD openInputMode;  // the input mode word (keyboard state) at open
  BYTE sizeLocked;
  COLORREF colours[MD_COLOUR_SLOTS];
  HMODULE menuLibrary;
  void* oleClient;
  void* oleStream;
  WORD linkedObjects;
  WORD followerCount;  // child sessions that follow this frame (kept on WM_WINDOWPOSCHANGING)
  BYTE liveTracking;   // 1: a dragged scroll-bar thumb scrolls at once
};

// ---------------------------------------------------------------------------
// A ruled line of a form's line table.
#define MD_LINE_TOP 0x00     // horizontal at the top of row R2
#define MD_LINE_BOTTOM 0x80  // horizontal at the bottom of row R2
#define MD_LINE_MIDDLE 0x40  // vertical through column C2
#define MD_LINE_RIGHT 0x10   // vertical along the right edge of column C2
#define MD_LINE_KIND_MASK 0xD0
#define MD_LINE_STYLE_MASK 0x0F  // 0 solid, 1 dotted, 2 dash-dot, 3 dashed
#define MD_LINE_THICK 0x20
#define MD_LINE_ALWAYS 0x02     // option: drawn without a repaint request too
#define MD_LINE_TWO_POINT 0x80  // option: from (C2, R2) to (C1, R1)
#define MD_LINE_SUPPRESSIBLE 0x05  // option: both bits mark a line the window information may suppress
struct MdLineRecord {
  BYTE position;  // kind (MD_LINE_KIND_MASK), style, MD_LINE_THICK
  BYTE colour;
  BYTE options;
  BYTE page;
  WORD blockMask;
  WORD c1;  // the length, or the second point's column
  WORD r1;
  WORD c2;
  WORD r2;
};
// A box of a form's box table.
#define MD_BOX_FRAME 0x01
#define MD_BOX_FILL 0x02
#define MD_BOX_ROUNDED 0x04
struct MdBoxRecord {
  BYTE kind;     // MD_BOX_*
  BYTE options;  // MD_LINE_ALWAYS
  WORD blockMask;
  BYTE frameStyle;  // line style bits 0 to 3, MD_LINE_THICK
  BYTE frameColour;
  BYTE fillPattern;  // hatch pattern in bits 0 to 3
  BYTE fillColour;
  WORD c1, r1, c2, r2;
};
struct MdLineTable {
  WORD count;
  BYTE edgePlacement;  // 1: the lines run along cell edges
  MdLineRecord* lines;
  BYTE fieldsFramed;  // 1: the table marks the fields as framed
};
struct MdBoxTable {
  WORD count;
  MdBoxRecord* boxes;
};
// What the window information says of lines and boxes (the session half
// fills it).
// The 3-D border of one field kind: its two switches (the first raised,
// the second sunken) and its light and dark colour indexes.
struct MdBorderKind {
  BYTE raised;
  BYTE sunken;
  BYTE light;
  BYTE dark;
};
// The field kinds with 3-D borders, in the order of MdRuleSettings::borders.
#define MD_BORDER_KINDS 4  // field kinds 1, 2, 4 and 5
struct MdRuleSettings {
  BYTE linesOff;
  BYTE boxesOff;
  BYTE suppressMarked;  // skip the lines marked MD_LINE_SUPPRESSIBLE
  BYTE edgePlacement;   // 1: the lines run along cell edges
  // Field drawing.
  BYTE shortBackground;  // run backgrounds and inversions over the character height only
  BYTE fieldInset;       // every field starts one pixel right of its cell edge
  BYTE fieldFrames;      // fields with frame bits start one pixel right
  BYTE framesOff;        // no field is inset for its frame bits
  // 3-D field borders.
  BYTE bordersOn;
  BYTE everyFieldBorder;  // the form header lets every field have its border
  BYTE wideBorder;        // the border stands 2 pixels further out left and right
  MdBorderKind borders[MD_BORDER_KINDS];
};

// ---------------------------------------------------------------------------
// Menus built from a form's menu definition (window layer).
#define MD_MENU_GROUPS 8
#define MD_MENU_SPECIAL_FIRST 250  // key kinds 250 to 255 are special keys
#define MD_MENU_SPECIAL_KINDS 6
#define MD_MENU_PASTE_KIND 250
#define MD_MENU_COPY_KIND 253
// A menu of a session or a block: the bar (a pop-up in right-button mode)
// and the pop-up of each group 1 to 8 at handles[group], the definition it
// was built from, and the command of each special key kind.
struct MdMenuRecord {
  HMENU bar;
  HMENU handles[MD_MENU_GROUPS + 1];  // handles[0] is the bar
  const BYTE* definition;
  DWORD definitionSize;
  WORD itemCount;
  WORD groupCount;
  BYTE hasDefinition;
  BYTE specialGroup;
  WORD specialCommands[MD_MENU_SPECIAL_KINDS];  // 0: no item of that kind
};
// The menu state of a session or a block (20 bytes): the menu in use and
// one state per group; a group is shown greyed while any bit is set.
#define MD_MENU_GREY_REQUEST 0x0001
#define MD_MENU_GREY_INPUT 0x0010
#define MD_MENU_SKIPPED 0x0080
struct MdMenuState {
  DWORD menuId;
  WORD groups[MD_MENU_GROUPS];
};
static_assert(sizeof(MdMenuState) == 20);

// ---------------------------------------------------------------------------
// Session state flags.
#define MD_WCT_ACTIVE 0x0008
#define MD_WCT_READS_PENDING 0x0010
#define MD_WCT_KEY_READS_PENDING 0x0020
#define MD_WCT_MOUSE_READ_PENDING 0x0040
#define MD_WCT_CANCEL_REQUESTED 0x0100
#define MD_WCT_INPUT_MODE_HELD 0x0400  // the session keeps its input mode
#define MD_WCT_RESTORE_MODE_ON_TIMER 0x0800
#define MD_WCT_SOUND_OFF 0x2000

// Libraries a session holds (conversionLibraries).
#define MD_LIBRARY_ICONV 0x01
#define MD_LIBRARY_VUD 0x02

// Code kind of a Unicode session.
#define MD_CODE_KIND_UNICODE 16

// The session block, tag "WCT "; its address is the session handle. The
// session's window words 0 hold it.
struct WCT {
  // Identity and links.
  MdListLinks links;  // the engine's list of sessions
  HWND frameWindow;
  HWND clientWindow;
  HWND notifyWindow;  // the default notification window
  DWORD openFlags;    // child of a parent, owned by an owner
  HWND parentWindow;
  HWND ownerWindow;
  RECT followRect;
  SHORT initialX, initialY, initialWidth, initialHeight;
  RECT rememberedFrame;
  RECT heldFrame;
  SIZE clientSize;
  DWORD userWord;

  // State.
  DWORD stateFlags;  // MD_WCT_*
  BYTE closing;
  DWORD inputState;
  WORD pendingReads;
  DWORD options;
  DWORD sessionOptions;
  WORD flags2;  // the second flag word; 0x20: Unicode text high byte first

  // Codes.
  BYTE codeKind;  // 16: Unicode session
  BYTE codeType;
  BYTE codeOption;
  BYTE recordCodeKind;
  DWORD codeParameters;
  BYTE conversionOption;
  BYTE ebcdicVariant;
  BYTE ebcdicDoubleByteOption;
  BYTE signConvention;
  BYTE settingsByte;
  BYTE recordBlank;
  BYTE recordDoubleBlank[2];
  WORD doubleSpace;  // the display code's double-byte space (UCS-2, or first byte high)
  BYTE substitute[2];
  BYTE placeholderSingle;
  BYTE placeholderFirst;
  BYTE placeholderSecond;
  BYTE vudOptions;
  BYTE userCharacterSettings;
  void* workBuffer;

  // Settings.
  MdWindowInfo* windowInfo;
  BYTE keyMask[512];
  BYTE sessionKeyCount;
  BYTE sessionKeys[32][6];
  DWORD keySuppression;

  // Windows and I/O windows.
  WORD ioWindowCount;
  MdListHead ioWindows;
  PCT* activeIoWindow;
  BYTE pageKeyOn;
  WORD pageKeyWindowNumber;
  PCT* pageKeyWindow;
  WORD pageKeyCodes[2];
  BYTE scrollTargetOn;
  WORD scrollTargetNumber;
  PCT* scrollTargetWindow;
  WORD scrollTargetValues[2];
  WORD scrollLineAmount;
  WORD scrollPageAmount;
  WORD horizontalLineStep;
  WORD verticalLineStep;
  WORD verticalPageOverlap;
  WORD horizontalPageOverlap;
  BYTE scrollStepsEnabled;
  WORD scrollKeys[8][2];  // code and shift state
  WORD verticalScrollBarWidth;
  WORD horizontalScrollBarHeight;
  BYTE cellWidth;
  BYTE cellHeight;
  BYTE lineSpacing;

  // The last window message that a window procedure saved.
  UINT savedMessage;
  WPARAM savedWParam;
  LPARAM savedLParam;

  // Input.
  DWORD inputModeWord;
  BYTE kanaLockRemembered;
  BYTE insertMode;
  BYTE forcedInsert;
  BYTE numericFlag;
  BYTE keyboardState[16];
  BYTE characterModes[5];
  DWORD savedKeyboardState;
  DWORD openKeyboardState;
  DWORD keypadCharacterOption;
  DWORD pendingInput;
  BYTE focusNotified;
  BYTE wedgeState;
  WORD wedgeCount;
  WORD wedgeExpected;
  WORD wedgeBuffer[100];  // a key sequence's length has two digits
  BYTE mouseHeld;
  BYTE mouseButtonsDown;
  WORD mousePress;
  BYTE mouseCaptureOption;
  BYTE mouseCaptureMark;
  MdListHead mouseEvents;
  MpFeedbackArea* mouseReadFeedback;
  void* mouseReadRecord;
  BYTE mouseReadWaiting;
  MdListHead keyReads;
  WORD keyReadCount;

  // Requests.
  MdPool nodePool;  // "RPB " request nodes: an array of MdRequestNode in one block
  MdPool eventQueue;
  MpFeedbackArea* currentFeedback;
  void* currentRecord;
  void* currentRecord2;
  MpFeedbackArea* recordedFeedback;  // the feedback area recorded for the current request

  // Forms.
  MdPool formPool;
  MdListHead registeredForms;
  MdListHead keptForms;
  MdListHead ordinaryForms;
  MdListHead formsInUse;
  MdListHead formSearchList;
  void* ownFormDefinition;
  char ownFormKey[8];
  void* ownFormWork;

  // Menus.
  MdPool menuPool;  // "RMCT" entries
  MdListHead loadedMenus;
  MdPool formMenuPool;
  MdPool pibPools[2];  // "PIB " entries: PRECNT of them, and 20
  MdListHead formMenus;
  BYTE closeItemGrey;  // bit 0 grey during processing, bit 1 greyed now

  // Status line.
  BYTE statusLineOn;
  BYTE statusLineHidden;
  WORD statusMessage;
  char statusText[128];
  WORD statusTextLength;

  // Devices.
  BYTE deviceFlags;  // MD_DEVICE_*
  BYTE devicesRequested;
  DWORD pollInterval;
  WORD cardPort;
  WORD cardMode;
  WORD barcodePort;
  WORD barcodeMode;
  HMODULE barcodeDriver;
  MdBarcodeOpen barcodeOpen;
  MdBarcodeRead barcodeRead;
  MdBarcodeClose barcodeClose;
  BYTE deviceInputStarted;
  BYTE deviceInputWaiting;
  MdListHead deviceInputs;

  // Drawing.
  COLORREF emphasisBackground;
  BYTE frame3d;  // 1: the window items of the form get 3-D frames
  MdRuleSettings rules;
  BYTE cursorShapeSetting;  // 1: wait cursor during DDE
  BYTE cursorShape;
  void* backgroundPicture;  // the session's background bitmap record

  // Exchange and helpers.
  void* graphLibrary;
  void* graphEntry;
  void* graphWork;
  MdListHead hyperlinkNotices;
  char helpDirectory[MAX_PATH];
  UraUrlOptions* urlOptions;  // held by pointer: no dump carries its password

  // Session open and close.
  WCT* parentSession;        // the session this one depends on, or null
  BYTE dependentCount;       // sessions that depend on this one
  BYTE recordForm;           // 1: the record-form flag
  BYTE vudVariant;           // 0, 1 or 2 by code type
  BYTE conversionLibraries;  // MD_LIBRARY_*: holds released by the close
  BYTE frameSizeValue;       // the size value the frame window creation keeps
  BYTE fillDouble[2];        // REPKANJI in the record code
  BYTE fillSingle;           // REPANK in the record code
  WORD passwordCharacter;    // UCS-2 in Unicode sessions
  DWORD ownerThread;
  DWORD openValue;  // the open area's value
  WORD cardPortCode, cardSpeed, barcodePortCode, barcodeSpeed;
  WORD deviceTimerInterval;
  WORD pendingKeyReads;    // pending function-key reads
  WORD scrollSteps[4];     // SCRNSCRC, SCRNSCRR, BASESCRC, BASESCRR
  char* formDirectory;     // a copy of the window-information file's folder when MEDDIR is not given
  BYTE ownFormDirectory;   // 1: formDirectory is a heap copy
  void* conversionBuffer;  // 2,048 bytes when record codes are converted
  void* extensionArea;     // 512 bytes
  MdPool vdtPool;          // "VDT " entries
  MdPoolEntry* initialMenu;

  // Code conversion of the window layer.
  MdConversionHandle* conversion;  // the handle the session's text conversions use
  HGLOBAL fontSet;                 // the session's MdFontRecord (MdwCreateFontSet)
  MdMenuRecord* menuRecord;        // the session's menu, when one is built
  MdMenuState* menuState;          // made when a menu is first attached

  // Drawing of the window layer.
  MdDrawContext draw;  // of the session window
  MdSessionDrawing drawing;

  // Mouse presses (mouse_press.cpp): a left-button drag selects a range,
  // and the range selection is switched off for now.
  BYTE dragSelection;
  BYTE dragOff;
  // The input mode of the current field (input_modes.cpp): a mode still to
  // be applied because the session does not drive the input method.
  BYTE modePending;
  // The card reader and the DDE conversation of the window layer (kept in
  // one block after the earlier members).
  HMODULE cardDriver;
  MdCardOpen cardOpen;
  MdCardRead cardRead;
  MdCardClose cardClose;
  DWORD ddeInstance;     // 0 none
  HCONV ddeConversation;  // null none
  // The field input modes (field_attributes.cpp): the mark that the
  // current field's mode was applied, and that the field holds the input
  // method closed.
  BYTE modeApplied;
  BYTE imeHeldClosed;
  // The mode memory: the half-width and full-width modes, the selector and
  // the held flag saved when a class 1 field was entered, while kept.
  BYTE modeMemory[4];
  BYTE modeMemoryKept;
  // Frame controls (frame_controls.cpp): the marks of the frame's window
  // controls (MD_FRAME_*; the held-back place is heldFrame: x, y, width,
  // height in pixels) and the menu that "#CDM" made the session's own.
  BYTE frameMarks;
  MdPoolEntry* currentMenu;
};

// A selected rectangle of cells of an I/O window (1-based cells of the I/O
// window), on one of its two selection lists; the block windows that hold
// its two corners when the window has blocks.
struct MdSelectionNode {
  MdListLinks links;
  WORD startColumn, startRow;
  WORD endColumn, endRow;
  PCT* startBlock;
  PCT* endBlock;
};

// The screen planes of an I/O window hold formColumns x formLines cells,
// row after row: the character plane a 16-bit code per cell, the colour
// plane (foreground, background), the attribute plane (two attribute
// bytes) and the shading plane (colour index, hatch pattern) two bytes
// per cell.
// First attribute byte.
#define MD_PLANE_DOUBLE 0x01  // a double-byte character
#define MD_PLANE_FIRST 0x02   // the first cell of a character
#define MD_PLANE_STYLE 0x70   // character style 0 to 4
#define MD_PLANE_REVERSE 0x80
// Second attribute byte.
#define MD_PLANE_HIDDEN 0x01     // non-display
#define MD_PLANE_UNDERLINE 0x02  // read at the first cell of each field line
#define MD_PLANE_CHANGED 0x04
#define MD_PLANE_SPECIAL 0x80

// One cell of an I/O window's cell map.
#define MD_CELLMAP_FIELD 0x40  // the cell belongs to a field
#define MD_CELLMAP_LINES 0x80  // the cell overlaps ruled lines
struct MdCellMapEntry {
  BYTE flags;  // MD_CELLMAP_*
  BYTE attribute;
  BYTE colour;
  BYTE reserved;
  WORD position;  // the cell's place in its field
  WORD field;     // the index of its field entry
};

// What the window layer draws of a field entry beyond the item table:
// the field's option bytes, its lines and its frame bits.
#define MD_FIELD_SECRET 0x01       // options[0]: stored characters masked
#define MD_FIELD_HIGHLIGHT 0x02    // options[0]: the field's lines inverted
#define MD_FIELD_BLINK_SHOWN 0x08  // options[1]: shown in the hidden phase of blinking too
struct MdFieldDrawing {
  BYTE options[2];
  BYTE lines;       // lines of a multi-line field; 0 and 1 one line
  BYTE frameBits;   // the two frame bits of the field's kind
  BYTE buttonKind;  // a drawn button item: 0 radio, 1 check, 2 push
};
// Bits of backgroundFlags.
#define MD_BACKGROUND_FULL_PITCH 0x01  // fields are first filled over the whole pitch
#define MD_BACKGROUND_SHORT 0x02       // run backgrounds over the character height

// ---------------------------------------------------------------------------
// I/O-window kinds.
#define MD_PCT_IO_WINDOW 0
#define MD_PCT_BLOCK_WINDOW 1
// I/O-window flags.
#define MD_PCT_BORDER 0x0001
#define MD_PCT_VSCROLL 0x0004
#define MD_PCT_HSCROLL 0x0008
#define MD_PCT_READ_PENDING 0x0010
#define MD_PCT_WRITE_PENDING 0x0020
#define MD_PCT_OWN_MENU 0x0100

// One entry of a block's control table: the button control of a selection
// field, its item number, the mark byte (bit 0 checked) and the attribute
// pair of its field (low four bits: the text and the background colour).
// The mark byte holds the item flags too: bit 7 the item is a control,
// bit 6 it is visible. The control's own window procedure is kept at its
// subclassing.
#define MD_CONTROL_CHECKED 0x01
#define MD_CONTROL_VISIBLE 0x40
#define MD_CONTROL_IS_CONTROL 0x80
struct MdControlEntry {
  HWND window;
  WORD item;
  BYTE mark;
  BYTE attributes[2];
  WNDPROC procedure = nullptr;
};
struct MdControlTable {
  WORD count;
  MdControlEntry* entries;
};

// The I/O-window block, tag "PCT "; a block-window record (kind 1, tag
// "SPCT") has the same layout and names its owning PCT: its extent is its
// formColumns and formLines, its scroll origin originColumn and
// originLine, and the block fields below hold the rest of its area.
struct PCT {
  // Identity.
  MdListLinks links;
  BYTE kind;   // MD_PCT_IO_WINDOW or MD_PCT_BLOCK_WINDOW
  PCT* owner;  // a block window's I/O window
  WORD itemNumber;  // a block window's window item (its child identifier)
  BYTE itemFrame;   // 1: that window item asks for a frame
  WCT* session;
  HWND window;
  WORD number;
  DWORD identifier;
  RECT position;
  SHORT cellLeft, cellTop, cellWidthCount, cellHeightCount;
  DWORD flags;  // MD_PCT_*
  DWORD stateFlags;
  BYTE focusByEngine;
  BYTE busy;  // bit 0 busy, 0x10 cancel when the modal step ends
  BYTE keyWait;

  // Geometry.
  BYTE cellWidth;
  BYTE cellHeight;
  BYTE lineSpacing;
  WORD scrollBarWidth;
  WORD scrollBarHeight;
  WORD areaColumns, areaLines, areaFirstColumn, areaFirstLine;
  WORD formColumns, formLines;
  WORD originColumn, originLine;
  WORD savedOriginColumn, savedOriginLine;
  WORD visibleColumns, visibleLines;
  WORD firstVisibleColumn, lastVisibleColumn, firstVisibleLine, lastVisibleLine;
  WORD lastThumbColumn, lastThumbLine;
  BYTE resendMark;  // set before a saved thumb-track scroll is sent again
  char lastScrollLetter;
  DWORD horizontalLinks;
  DWORD verticalLinks;

  // Pages.
  BYTE pageListFlag;
  MdListHead pages;
  void* currentPageEntry;
  WORD currentPage, pageCount, lastPage;
  BYTE pageDirection;

  // Form.
  MEDT* form;
  MdListHead forms;
  void* itemTable;
  void* fieldTable;
  void* controlTable;  // MdControlTable
  DWORD recordSize;
  BYTE recordLayoutKind;  // 0, 3, 5, 6
  DWORD controlLetterOffset;
  char* supplementaryNames;  // six bytes per field
  MdListHead images;
  MdListHead pictureItems;
  MdListHead graphItems;

  // Screen.
  void* characterPlane;
  void* colourPlane;
  void* attributePlane;
  void* shadingPlane;
  void* cellMap;       // MdCellMapEntry per cell of the form
  void* fieldEntries;  // MdIttElement (the session half's item table) per field entry
  WORD fieldEntryCount;
  MdFieldDrawing* fieldDrawing;  // per field entry, beside fieldEntries
  WORD guideColumn, guideRow;    // 0: no guide
  WORD lastCursorColumn, lastCursorLine;  // the cursor position before the current one
  BYTE backgroundFlags;          // MD_BACKGROUND_*
  BYTE buttonsAsText;            // 1: the window draws button items instead of hosting controls
  MdListHead selections[2];  // of MdSelectionNode
  MdLineTable* lineTable;    // the ruled lines and field frames of the form shown
  MdBoxTable* boxTable;      // its boxes
  MdLineTable* callerLineTable;  // the caller's ruled lines, drawn with the form's
  MdBoxTable* callerBoxTable;    // the caller's boxes
  WORD blockMask;      // a block window's bit among the form's blocks
  BYTE lineOffset;     // pixels the window's lines stand lower
  void* blinkFlags;
  WORD blinkingFields;

  // Request.
  MdRequestNode* currentRequest;
  MdRequestKey requestKey;
  BYTE requestKind;  // 1, or 2 for item requests
  BYTE transferMode;
  DWORD requestOptions;
  MpFeedbackArea* feedbackArea;
  void* recordArea;
  void* workRecord;
  void* savedWorkRecord;
  DWORD requestFlags;
  DWORD inputFlags;
  DWORD savedInputFlags;
  BYTE completionKind;
  char attentionKey[4];
  BYTE attentionKeyBytes[2];
  WORD rawKeyCode;
  BYTE rawKeyExtra;
  BYTE rawKeyShift;
  WORD keyNumber;
  BYTE lastKeyFunction;

  // Fields.
  BYTE fieldScope;
  WORD fieldListCount;
  WORD* fieldList;
  void* currentField;
  DWORD currentFieldId;
  void* cellBuffer;
  void* cellWork;
  DWORD cellBufferSize;
  WORD cellCount;
  WORD cursorIndex;
  BYTE fieldKind;
  BYTE sizeMode;
  BYTE fieldLines;
  BYTE cellsPerLine;
  WORD fieldColumn;
  WORD fieldLine;
  DWORD numericSettings;
  WORD signCharacter;
  char decimalPoint;
  char thousandsSeparator;
  BYTE decimalPlaces;
  char fillCharacter;
  BYTE inputModeFlags;
  WORD editStart;
  BYTE caretKind;
  BYTE caretForm;
  WORD caretColumn, caretLine;
  WORD wantedColumn, wantedLine;
  WORD keptClick;
  WORD targetField;
  BYTE targetPending;
  BYTE emphasis[3];  // input, error, selection display
  COLORREF emphasisColours[3];
  BYTE emphasisOption;
  BYTE emphasisFlags;
  BYTE mouseState;
  WORD pressedField;
  POINT pressedPosition;

  // Keys and menus.
  void* requestKeys;
  void* exclusiveKeys;
  void* userKeys;
  void* trappedKeys;
  void* callerKeys;
  void* keyDefinitions;
  void* pendingFormMenu;

  // Blocks and exchange.
  WORD blockCount;
  MdListHead blocks;
  PCT* currentBlock;
  WORD blockWidth, blockHeight;
  BYTE ddeState;
  BYTE ddeStatus;
  BYTE exchangeRunning;
  WORD selectionGroup;
  void* extensionArea;
  void* workBuffers[2];
  void* background;       // the partition's background bitmap record
  BYTE backgroundShared;  // 1: background is the session's

  // A block window's area of the form (kind 1).
  WORD linkMask;     // its type's bit: 1 -> 0x01 ... 6 -> 0x20
  BYTE blockIndex;   // the area's number: 0 the main area, 32 and more special areas
  BYTE blockType;    // 1 to 6
  BYTE blockFrame;   // 1: the form's window record asks for frames
  BYTE blockLinks;   // 0x40 does not follow vertical, 0x80 not horizontal scrolling
  char blockName[2];
  WORD homeColumn, homeLine;
  WORD pendingColumns, pendingLines;  // a scroll still to be made
  BYTE scrollMark;

  MdDrawContext draw;  // of the I/O window or block window
  MdMenuRecord* menuRecord;  // the block's form menu, when one is built
  MdMenuState* menuState;    // made when a menu is first attached to the block

  // Field logic of input requests (session half: field_states.cpp and the
  // navigation): one state record per field entry of the form shown, the
  // current field, and the page mark word of the last input (0x10000 it
  // moved a page back, 0x20000 forward).
  MdFieldState* fieldStates;
  WORD fieldStateCount;
  WORD currentElement;  // the current field's element + 1, 0 none
  DWORD pageMarks;
  // The caret of the current field (caret_place.cpp): caretKind, caretForm,
  // caretColumn and caretLine above; the field's entry geometry.
  BYTE caretOn;
  BYTE caretCreated;
  WORD inputStart;    // the request's input start position, 1-based, 0 none
  WORD linkedColumn, linkedLine;  // the caret position a linked window last sent (0: none)
  DWORD inputState;   // of the current field (read_scope.cpp): 1, 3, 4, 5, 7 with bits 16 and 17 kept
  // The end of an input request (read_completion.cpp): the request's flag
  // word (MD_READ_*) and the element + 1 of the field stored last.
  DWORD readFlags;
  WORD lastStoredElement;
  // Range selection of the I/O window (range_selection.cpp): a linear run
  // of form cells from an anchor to an end (1-based columns and lines; a
  // column one past the area's last stands for after the line's end), the
  // area it stays in, the press of a drag that may begin one, the origin
  // kept while it scrolls, and its inverted runs in a 288-byte block.
  struct RangeSelection {
    BYTE flags;    // MD_RS_ACTIVE, MD_RS_EXTENDED, MD_RS_TIMER
    BYTE display;  // MD_RS_REDRAW ... MD_RS_AREA_SWITCHED
    BYTE action;   // the last action code
    BYTE directions;  // auto-scroll: 0x01 left, 0x02 right, 0x10 up, 0x20 down
    WORD anchorColumn, anchorLine;
    WORD newColumn, newLine;
    WORD endColumn, endLine;
    WORD firstColumn, lastColumn, firstLine, lastLine;
    WORD pressColumn, pressLine;
    LONG pressX, pressY;
    LONG mouseX, mouseY;
    WORD savedOriginColumn, savedOriginLine;
    BYTE originSaved;
    BYTE caretKept;  // the selection holds the request's caret
    BYTE caretKind;
    BYTE runCount;
    void* runs;  // up to three MdSelectionNode, 96 bytes apart
  } rangeSelection;
  // The current field's input attributes (field_attributes.cpp): its
  // editing flags (MD_EDITING_*), which choose the entry mode of the field,
  // and the input state its input mode gave (1, 2 or 4; 0 none).
  BYTE editingFlags;
  BYTE inputModeState;
  // Menus of the control requests (io_controls.cpp): the menu entry
  // attached to the window (the session's "RMCT" pool) and whether it is
  // attached to the session window now.
  MdPoolEntry* attachedMenu;
  BYTE menuAttached;
  // Request key blocks (read_request.cpp): the one heap block that holds
  // the read's key list, user-key list and trapped-key table made from its
  // caller's key list (requestKeys, exclusiveKeys, userKeys and trappedKeys
  // point into it); null when the read made none.
  void* requestKeyBlock;
};

// ---------------------------------------------------------------------------
// Pictures of a form (window layer): image items, graph items and OLE items.

// Fit modes of a picture in its cell rectangle, and the item flags that
// choose them.
#define MD_FIT_OWN_SIZE 0  // at its own size from the top-left, cut to the rectangle
#define MD_FIT_TOP_LEFT 1  // scaled to fit, aspect kept, at the top-left
#define MD_FIT_CENTRED 2   // scaled to fit, aspect kept, centred along the axis with room
#define MD_ITEM_FLAG_OWN_SIZE 0x40
#define MD_ITEM_FLAG_CENTRED 0x10
// Metafile kinds of an image record.
#define MD_METAFILE_NONE 0
#define MD_METAFILE_ENHANCED 1
#define MD_METAFILE_WINDOWS 2
#define MD_METAFILE_PLACEABLE 3  // a Windows metafile whose 22-byte placeable header was removed

// The image record of an item, and the session's or a partition's
// background picture: the file's bytes while they are kept, the metafile,
// the memory DC holding the bitmap, the palette (may be null), the
// picture's size in pixels, the fit mode and the metafile kind. A
// placeable metafile keeps its header's bounding box for the playback.
struct MdImageRecord {
  BYTE* bytes;
  DWORD size;
  HANDLE metafile;  // HENHMETAFILE (kind 1) or HMETAFILE (kinds 2 and 3)
  HDC memoryDc;
  HBITMAP bitmap;
  HPALETTE palette;
  int width, height;
  BYTE fitMode;       // MD_FIT_*
  BYTE metafileKind;  // MD_METAFILE_*
  RECT placeableBounds;
};

// The picture record of a graph item: the graph's metafile and the bitmap
// it was rendered into, in its memory DC.
struct MdGraphPicture {
  HMETAFILE metafile;
  HDC memoryDc;
  HBITMAP bitmap;
};

// The OLE slot of an item: its client object, the memory DC and bitmap of
// the object's last drawing with the size drawn, and the fit mode.
struct MdOleObject;
struct MdOleSlot {
  MdOleObject* object;
  HDC memoryDc;
  HBITMAP bitmap;
  int drawnWidth, drawnHeight;
  BYTE fitMode;  // MD_FIT_TOP_LEFT, or MD_FIT_CENTRED with the item's flag 0x10
};

// A picture item of an I/O window (field kind 4: image, graph or object
// item), on the window's images list: its first cell (1-based, in cells
// of the form), its size in cells, the item flags (MD_ITEM_FLAG_*), the
// colour index of its background, the kind letter of its file ("J" a JPEG
// file) and its three picture records.
struct MdPictureItem {
  MdListLinks links;  // tag "PICT"
  WORD column, row;
  WORD columns, rows;
  BYTE flags;
  BYTE background;
  char kind;
  MdImageRecord image;
  MdGraphPicture graph;
  MdOleSlot ole;
};

// ---------------------------------------------------------------------------
// OLE 1 client items (window layer). The client and stream tables hold the
// engine's callbacks; the OLE library reaches them through the client
// object and the stream record, whose first member is the table's address.
struct MdOleClientTable {
  int (*callBack)(void* client, int notification, void* object);
};
struct MdOleStreamTable {
  DWORD (*get)(void* stream, void* buffer, DWORD count);
  DWORD (*put)(void* stream, const void* buffer, DWORD count);
};
// The session's client record (a shareable global block): the table's
// address, then the table itself.
struct MdOleClientRecord {
  MdOleClientTable* table;
  MdOleClientTable entries;
};
// The stream record (a shareable global block): the table's address, the
// stream's file handle (an HFILE), then the table itself.
struct MdOleStreamRecord {
  MdOleStreamTable* table;
  int file;
  MdOleStreamTable entries;
};
// The client object of an OLE item (from the private heap): the client
// table's address first, as the OLE library expects of a client; the
// ready flag (the first change notice after the link seen), the object
// and client document, the I/O window, the item and its OLE slot.
struct MdOleObject {
  MdOleClientTable* table;
  BYTE ready;
  void* object;
  LONG_PTR document;
  PCT* block;
  MdPictureItem* item;
  MdOleSlot* slot;
};

// Error emphasis: the window information's presence word and option words.
#define MD_WINFO_PRESENT_EMPHASIS 0x0400     // the emphasis option itself
#define MD_WINFO_PRESENT_OPTIONS 0x4000      // the option word is in force
#define MD_WINFO_OPTION_ERROR_ATTRIBUTE 0x02 // option word: the error display settles the emphasis attribute
#define MD_WINFO_OPTION_GROUP 0x00004000u    // first option word: the option group is on
