// The display engine: the records that cross it (the completion block that
// an application receives with message 0x500), the engine's messages and its
// exported entries. The feedback area of every display call is the print
// engine's (q9tvmp10.h): both engines and the C interface share its layout.
#pragma once

#include <cstddef>
#include <cstring>

#include "q9tvmp10/q9tvmp10.h"
#include "w32base/module_abi.h"
#include "w32base/types.h"

// A display session (the session block); its address is the session handle.
struct WCT;
// A window-information file read without a session (DoldEnvOpen).
struct DoldEnvHandle;
struct UraUrlOptions;

// ---------------------------------------------------------------------------
// The engine's messages.
#define MD_MSG_COMPLETION 0x500  // posted to the notification window: a completed request
#define MD_MSG_REQUEST 0x501     // sent or posted to a session or I/O window: a request node
#define MD_MSG_CANCEL 0x502      // posted to the session window: asynchronous cancel
#define MD_MSG_BARCODE 0x503     // posted by a barcode reader driver: data is waiting
#define MD_MSG_NOTIFY 0x504      // posted to a window: a notice with data

// wParam of a 0x500 that comes from the alternative display engine.
#define MD_ALT_ENGINE_COMPLETION 326

// Completion kinds.
#define MD_COMPLETION_READ 1
#define MD_COMPLETION_WRITE 2
#define MD_COMPLETION_CLOSE_FROM_OUTSIDE 3
#define MD_COMPLETION_CLOSE_BY_MENU 4
#define MD_COMPLETION_SIZE 5
#define MD_COMPLETION_VIEW_SIZE 6
#define MD_COMPLETION_ACTIVATED 7
#define MD_COMPLETION_DEACTIVATED 8
#define MD_COMPLETION_FOCUS_MOVED 9

// The completion block: what a display request gives back to the caller.
// The request data keep the byte positions that each kind gives them,
// counted from the start of data (offset 16 of the 32-bit layout).
struct DoldCompletion {
  WCT* session;
  WORD kind;                     // MD_COMPLETION_*
  DWORD callerWord;              // the feedback area's word 24
  MpFeedbackArea* feedbackArea;  // the caller's feedback area, or null
  BYTE data[48];

  DWORD dataDword(size_t at) const {
    DWORD v;
    std::memcpy(&v, data + at, sizeof v);
    return v;
  }
  WORD dataWord(size_t at) const {
    WORD v;
    std::memcpy(&v, data + at, sizeof v);
    return v;
  }
  void setDataDword(size_t at, DWORD v) { std::memcpy(data + at, &v, sizeof v); }
  void setDataWord(size_t at, WORD v) { std::memcpy(data + at, &v, sizeof v); }

  // Kinds 3 and 6: the session's frame window (a handle fits 32 bits).
  HWND frameWindow() const { return reinterpret_cast<HWND>(static_cast<ULONG_PTR>(dataDword(0))); }
  // Kind 7: the session's user word.
  DWORD userWord() const { return dataDword(0); }
  // Kind 6: the I/O window's number; kind 9: the window that gave the focus up.
  WORD windowNumber() const { return dataWord(4); }
  // Kind 5: the new client size in cells; kind 6: the computed visible size.
  WORD columns() const { return dataWord(8); }
  WORD lines() const { return dataWord(10); }
  // Kind 6: the visible size before the change.
  WORD previousColumns() const { return dataWord(12); }
  WORD previousLines() const { return dataWord(14); }
};

// ---------------------------------------------------------------------------
// Exports.

// Judges a message that the application's window received: 1 when it is no
// completion of this engine (or its window is gone), else the completion is
// copied into *completion and 0 or the judge library's verdict is returned.
ZUN_EXPORT LONG DoldJudgeEx(HWND window, UINT message, WPARAM wParam, LPARAM lParam, DoldCompletion* completion);

// Error codes of the window-information calls (0: success).
#define DOLD_ENV_NO_MEMORY 10
#define DOLD_ENV_NO_NAME 20
#define DOLD_ENV_NOT_FOUND 21
#define DOLD_ENV_NO_HANDLE 30
#define DOLD_ENV_BAD_KEYWORD 50
#define DOLD_ENV_NO_VALUE 51
#define DOLD_ENV_NO_BUFFER 52

// Search mode of DoldEnvOpen: look through DOLMDIR first.
#define DOLD_ENV_SEARCH_DOLMDIR 1

// Reads a window-information file into a handle: the name (given a 3-letter
// suffix when suffix is not null) is looked for through DOLMDIR (search mode
// 1), then in the ';'-separated folders or URL bases, then as given. The
// URL options, which may be null, serve the reads and become the block's URL
// access settings. The handle, or null with *error set.
ZUN_EXPORT DoldEnvHandle* DoldEnvOpen(LONG_PTR reserved1, LONG_PTR reserved2, const char* name, const char* folders,
                                      const char* suffix, LONG searchMode, LONG* error, const UraUrlOptions* url);
// Sets a keyword as a file line would; 0, or -1 with *error set. An invalid
// value is ignored, as in a file.
ZUN_EXPORT LONG DoldEnvWrite(DoldEnvHandle* handle, const char* keyword, const char* value, LONG_PTR reserved,
                             LONG* error);
// Reads MENUBAR, AUTOACTIVATE or a window position or size as a text; 0, or
// -1 with *error set (a value kept in the other unit: 0 with error 50).
ZUN_EXPORT LONG DoldEnvRead(DoldEnvHandle* handle, const char* keyword, char* output, LONG_PTR reserved, LONG* error);
// Frees the handle with everything it holds; 0, or -1 with *error set.
ZUN_EXPORT LONG DoldEnvClose(DoldEnvHandle* handle, LONG_PTR reserved, LONG* error);

// ---------------------------------------------------------------------------
// The display API.

// One partition definition of an open: position and size in pixels (flags
// bit 0) or in character cells counted from 1; a zero field takes the
// default definition's value (pixels, 0, 0, 0x5FFF, 0x5FFF).
struct DoldPartitionDef {
  BYTE flags;      // 0: bit 0 pixels
  BYTE attribute;  // 1: character attribute, 0 the window information's default
  BYTE flags2;     // 2: bit 0 kept in the partition
  BYTE reserved3;
  WORD x, y, width, height;  // 4
  DWORD value;               // 12
  WORD flagWord;             // 16: bit 1 the partition's special mode
  BYTE flagByte;             // 18
  BYTE reserved19;
  DWORD values[4];  // 20
  BYTE reserved36[28];
};
static_assert(sizeof(DoldPartitionDef) == 64);
static_assert(offsetof(DoldPartitionDef, x) == 4);
static_assert(offsetof(DoldPartitionDef, value) == 12);
static_assert(offsetof(DoldPartitionDef, values) == 20);

// The partition table of an open: a 16-bit count, two bytes, then the
// definitions.
#define DOLD_MAX_PARTITIONS 64
struct DoldPartitionTable {
  WORD count;
  BYTE reserved2[2];
  DoldPartitionDef partitions[DOLD_MAX_PARTITIONS];
};
static_assert(offsetof(DoldPartitionTable, partitions) == 4);

// Flags of the open area's byte 1.
#define DOLD_OPEN_BINARY_DEF 0x20
#define DOLD_OPEN_DEF_TEXT 0x40
#define DOLD_OPEN_PARSED_BLOCK 0x80
// Flags of its byte 2.
#define DOLD_OPEN_OWNER 0x01
#define DOLD_OPEN_PARENT 0x02

// The display open area: what the caller of DoldOpenEx prepares. Window
// handles fit 32 bits.
struct DoldOpenArea {
  BYTE codeType;                             // 0: 1 Shift-JIS, 2 EUC, 3 to 6 VUD variants, 16 Unicode, 0 the system's
  BYTE flags;                                // 1: DOLD_OPEN_*
  BYTE windowFlags;                          // 2: DOLD_OPEN_OWNER, DOLD_OPEN_PARENT
  BYTE codeOption;                           // 3: 1 the session's code-option flag
  DWORD optionWord;                          // 4: OR-ed into the session flags
  DWORD notifyWindow;                        // 8: the default notification window
  const DoldPartitionTable* partitionTable;  // 12 in the 32-bit layout; null: one default partition
  DWORD ownerWindow;                         // owner window (byte 2 bit 0)
  DWORD parentWindow;                        // parent window (byte 2 bit 1)
  BYTE recordForm;                           // 28 in the 32-bit layout: 1 the record-form flag
  BYTE reserved29;
  BYTE highByteFirst;  // 30 in the 32-bit layout: 1 Unicode text high byte first
  BYTE reserved31;
  DWORD value;                 // kept in the session
  const char* definitionText;  // window-definition text (flags DOLD_OPEN_DEF_TEXT)
  WORD definitionLength;
  const BYTE* binaryDefinition;  // binary window definition (flags DOLD_OPEN_BINARY_DEF)
  DWORD guard;                   // MP_OPEN_GUARD, stamped by DoldOpenEx
};
static_assert(offsetof(DoldOpenArea, optionWord) == 4);
static_assert(offsetof(DoldOpenArea, notifyWindow) == 8);

// Opens a display session: the session handle, or -1 with the return code
// in the feedback area. DoldOpenEx stamps the guard and converts a binary
// window definition; DoldOpenPPEx refuses an open area without the guard.
ZUN_EXPORT WCT* DoldOpenEx(DoldOpenArea* open, MpFeedbackArea* feedback, const char* windowInfoFile,
                           const void* parsedBlock);
ZUN_EXPORT WCT* DoldOpenPPEx(DoldOpenArea* open, MpFeedbackArea* feedback, const char* windowInfoFile,
                             const void* parsedBlock);
// A read: 1 accepted (completed later by message 0x500), -1 refused.
ZUN_EXPORT LONG DoldReadEx(WCT* session, MpFeedbackArea* feedback, void* record);
// A write or control: 1 accepted (asynchronous), 0 done with "00", -1.
ZUN_EXPORT LONG DoldWriteEx(WCT* session, MpFeedbackArea* feedback, void* record);
ZUN_EXPORT LONG DoldCloseEx(WCT* session, MpFeedbackArea* feedback);
ZUN_EXPORT LONG DoldCancelEx(WCT* session, MpFeedbackArea* feedback, void* record);
ZUN_EXPORT void DoldTraceEx(LONG_PTR unused);
// flag 0: the frame window of the first active session with a barcode
// reader in use and open; otherwise null.
ZUN_EXPORT HWND DoldGetInfEx(LONG flag);

// ---------------------------------------------------------------------------
// The hyperlink notice that a read posts with MD_MSG_NOTIFY (lParam: the
// notice) when the window information asks for URL notification: the
// application reads it and gives it back by setting inUse to 0; the engine
// reuses only notices given back. Numbers are little-endian; the strings
// are the base URL, one zero byte, then the link text.
struct DoldHyperlinkNotice {
  BYTE inUse;         // 0: 1 while the application holds the notice
  BYTE reserved1[3];
  char itemName[6];   // 4: the field's item name, zeros without a field
  BYTE reserved10[6];
  WORD baseOffset;    // 16: of the base URL in strings (always 0)
  WORD baseLength;    // 18
  WORD textOffset;    // 20: of the link text in strings (base length + 1)
  WORD textLength;    // 22
  BYTE reserved24[12];
  char strings[1];    // 36
};
static_assert(offsetof(DoldHyperlinkNotice, itemName) == 4);
static_assert(offsetof(DoldHyperlinkNotice, baseOffset) == 16);
static_assert(offsetof(DoldHyperlinkNotice, textLength) == 22);
static_assert(offsetof(DoldHyperlinkNotice, strings) == 36);
