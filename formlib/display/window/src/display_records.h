// The records that both halves of the display engine share: the list links
// and pools, the request node (which is also the event record that window
// procedures fill), the window-information settings block, the session
// block WCT and the I/O-window block PCT. Each half adds here the fields that
// only its own code names; nobody declares a second copy.
#pragma once

#include <cstddef>

#include "q9tvmd10/q9tvmd10.h"
#include "q9tvura0/q9tvura0.h"
#include "w32base/w32base.h"
#include "w32gdi/w32gdi.h"

struct MEDT;  // a loaded form of the session's form cache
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

// ---------------------------------------------------------------------------
// Presence bits of the window-information settings block.
#define MD_SET_EMPHASIS_OPTION 0x0400
#define MD_SET_KEY_TABLE 0x0800
#define MD_SET_OPTION_WORD 0x4000
#define MD_SET_OPTION_BYTE 0x8000

// The parsed settings of a session's window-information file, read-only for
// the window layer. The file's parser fills it and owns the defaults.
struct MdWindowInfo {
  DWORD presence;  // MD_SET_*: which optional groups were given
  DWORD optionWord;
  BYTE optionByte;
  DWORD flags2;           // bit 15: scroll bars without input
  BYTE keyTable[8][256];  // key functions per shift state
  WORD rangeKeyCode;
  WORD rangeKeyShift;
  BYTE caretStyle8;
  BYTE caretStyle9;
  BYTE rightToLeftIndicator;
  DWORD statusLineOptions;
  // Windows.
  DWORD windowFlags;
  WORD showState;
  BYTE cellUnitFlags;
  WORD iconResource;
  char iconLibrary[MAX_PATH];
  // Fonts.
  char fontFace[LF_FACESIZE];
  WORD fontOrdinal;
  WORD fontHeight;
  DWORD fontOptions;
  WORD fieldHeight;
  // Frame.
  BYTE frameSizeLocked;
  BYTE frameRelativeToOwner;
  BYTE frameFollowsOwner;
  DWORD focusRestoreDelay;
  BYTE statusLine;
  BYTE statusLineHidden;
  // Colours.
  BYTE colourSwitch;
  char colourTexts[16][16];
  char foregroundLetter;
  char backgroundLetter;
  BYTE backgroundIndex;
  BYTE underlineColour;
  // Caret.
  WORD caretWidth;
  WORD caretHeight;
  BYTE caretStyle;
  // Keyboard.
  BYTE keyboardOption;
  BYTE keyboardSwitches;
  BYTE keepCapsLock;
  BYTE upperCaseOption;
  WORD keyAssignments[32][2];  // key code and shift state pairs
  BYTE remapTable[256];
  // Wedge devices.
  BYTE wedgeSwitches;
  BYTE barcodeNoticeMode;
  BYTE barcodeReadAll;
  BYTE cardContinuous;
  // Lines and frames.
  BYTE gridSwitch;
  BYTE lineSwitch;
  BYTE boxSwitch;
  BYTE border3dSwitch;
  BYTE lineColours[4];
  BYTE flat3dFrames;
  BYTE single3dFrames;
  BYTE windowItem3dFrames;
  // Characters.
  char maskCharacters[4];
  char substituteCharacters[4];
  BYTE wholeRun;
  BYTE userAreaKind;
  DWORD userAreaParameter;
  BYTE recordCharacterSet;
  char helpFolder[MAX_PATH];
  // Menus and scrolling.
  BYTE popupMenuMode;
  BYTE menuAsPopup;
  char menuLibrary[MAX_PATH];
  char menuName[32];
  BYTE noHorizontalScrollBar;
  BYTE noVerticalScrollBar;
  BYTE liveThumbTracking;
  BYTE blinkEnabled;
  DWORD blinkInterval;  // ms, default 500
  BYTE voidSoundOff;
  // Option group and words.
  BYTE optionGroup;
  DWORD optionWords[4];  // edit options bits 11-14, input options bits 15-18 ...
  // Mouse.
  BYTE mouseOption;  // bit 5 mouse keys, bit 6 click completes, bit 7 drag mode
  WORD leftMouseKey;
  WORD middleMouseKey;
  WORD rightMouseKey;
  // Hyperlinks and devices.
  char hyperlinkBase[MAX_PATH];
  BYTE hyperlinkBits;  // the base bit and the URL notification bit
  BYTE barcodeInputEnd;
  BYTE cardInputEverywhere;
  // Navigation and modes.
  BYTE refuseConfirmWithoutField;
  BYTE homeKeyOption;
  BYTE endKeyOption;
  BYTE navigationOptions;
  BYTE selectionOption;
  DWORD modeOptions;
  BYTE imeRule;
  DWORD imeRuleValue;
  void* ddeDefinitions;  // the DDEATTN list
  BYTE formReadOptions[2];
  char formExtension[4];
};

// ---------------------------------------------------------------------------
// Session state flags.
#define MD_WCT_ACTIVE 0x0008
#define MD_WCT_READS_PENDING 0x0010
#define MD_WCT_KEY_READS_PENDING 0x0020
#define MD_WCT_MOUSE_READ_PENDING 0x0040
#define MD_WCT_CANCEL_REQUESTED 0x0100
#define MD_WCT_INPUT_MODE_HELD 0x0400
#define MD_WCT_SOUND_OFF 0x2000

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

  // Codes.
  BYTE codeKind;  // 16: Unicode session
  BYTE codeType;
  BYTE codeOption;
  BYTE recordCodeType;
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
  BYTE wedgeCount;
  BYTE wedgeExpected;
  WORD wedgeBuffer[64];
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
  BYTE frame3d;
  BYTE cursorShapeSetting;  // 1: wait cursor during DDE
  BYTE cursorShape;
  void* backgroundPicture;

  // Exchange and helpers.
  void* graphLibrary;
  void* graphEntry;
  void* graphWork;
  MdListHead hyperlinkNotices;
  char helpDirectory[MAX_PATH];
  UraUrlOptions* urlOptions;  // held by pointer: no dump carries its password
};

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

// The I/O-window block, tag "PCT "; a block-window record (kind 1, a tag
// beginning with "S") has the same layout and names its owning PCT.
struct PCT {
  // Identity.
  MdListLinks links;
  BYTE kind;   // MD_PCT_IO_WINDOW or MD_PCT_BLOCK_WINDOW
  PCT* owner;  // a block window's I/O window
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
  void* controlTable;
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
  void* cellMap;
  void* fieldEntries;
  MdListHead selections[2];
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
};
