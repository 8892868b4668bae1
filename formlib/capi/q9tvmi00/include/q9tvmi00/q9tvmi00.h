// The C interface Q9TVMI00: the flat ps_* API through which applications
// and the report engine drive printer sessions (the print engine, through
// the print API wrapper) and display sessions (the display engine, through
// the display API wrapper). Results: 0 success, 1 refused with a return
// code kept for ps_get_return_code, 2 unknown handle, a handle of another
// thread or the wrong session kind. docs/c-interface.md has the choices.
#pragma once

#include <cstddef>

#include "q9tvmd00/q9tvmd00.h"
#include "q9tvmp00/q9tvmp00.h"
#include "w32base/module_abi.h"
#include "w32base/types.h"
#include "w32user/w32user.h"

// ---------------------------------------------------------------------------
// ps_open flags.
#define PS_OPEN_DISPLAY 0x0001u       // a display session; clear: a printer session
#define PS_OPEN_ASYNCHRONOUS 0xF000u  // all four bits: an asynchronous session

// The ps return code of two status characters c0 c1: c0 x 256 + c1.
constexpr WORD PsReturnCode(char first, char second) { return WORD((BYTE(first) << 8) | BYTE(second)); }

// ID block tags.
#define PS_DISPLAY_ID_TAG 'D'
#define PS_PRINTER_ID_TAG 'P'
#define PS_MAX_PARTITIONS 32
#define PS_MAX_OVERLAYS 16
#define PS_OVERLAY_SLOT 520

// The display ID block (788 bytes on the 32-bit system): the open
// information that the display engine reads as a parsed window definition,
// the display open area and the post window. Offsets in the comments are
// those of the 32-bit block.
struct PsDisplayIdBlock {
  char tag;  // 0: 'D'
  BYTE reserved1[15];
  BYTE openInformation[512];  // 16: the display engine's bytes (byte layout)
  DoldOpenArea openArea;      // 528: partitionTable is the partition table's address
  DWORD postWindow;           // 784: handle number of the post window
};

// Bytes of the open information (counted from ID block byte 16).
#define PS_DISPLAY_INFO_HEADER 0  // 16
#define PS_DISPLAY_INFO_FORMAT 8  // 24: format name, up to 128 characters, terminated
#define PS_DISPLAY_INFO_FORMAT_SIZE 128
#define PS_DISPLAY_INFO_SHORTS 136     // 152, 154, 156, 158: four 16-bit values
#define PS_DISPLAY_INFO_ATTRIBUTE 148  // 164: 'S'
#define PS_DISPLAY_INFO_FLAGS 160      // 176: 0x20000000

// The partition table: a 16-bit count, two reserved bytes, then one 64-byte
// entry per partition: byte 1 'S', four 16-bit values at 4-10, a 32-bit
// value at 12. A partition ID is the address of its entry.
#define PS_PARTITION_TABLE_HEAD 4
#define PS_PARTITION_ENTRY 64
#define PS_PARTITION_SHORTS 4
#define PS_PARTITION_LONG 12

// The printer ID block (9,012 bytes on the 32-bit system): its ID number,
// the print information that the print engine reads as its print
// information table (the printer name in its first 16 bytes) and the
// printer open area.
#define PS_PRINT_INFORMATION_SIZE 8736
#define PS_PRINTER_NAME_SIZE 16
struct PsPrinterIdBlock {
  char tag;  // 0: 'P'
  BYTE reserved1[11];
  DWORD idNumber;                                    // 12: blocks in the ID list when it was made, plus 200
  BYTE printInformation[PS_PRINT_INFORMATION_SIZE];  // 16
  MpOpenArea openArea;                               // 8752
};
static_assert(offsetof(PsPrinterIdBlock, idNumber) == 12);

// End-session and query-end-session callbacks: five 32-bit words (the
// hidden window's handle number, 1 end or 2 query, wParam, lParam, the user
// word); a query callback answers 0 to refuse the end of the session.
typedef LONG(WINAPI* PsSessionCallback)(DWORD window, LONG which, DWORD wParam, LONG lParam, LONG user);

// Message numbers posted to the application window of an asynchronous
// session, by completion kind.
#define PS_MSG_READ_DONE 0x500
#define PS_MSG_WRITE_DONE 0x501
#define PS_MSG_CLOSE_BY_MENU 0x502
#define PS_MSG_CLOSE_FROM_OUTSIDE 0x503
#define PS_MSG_SIZE_CHANGED 0x504
#define PS_MSG_REDRAW 0x505
#define PS_MSG_ACTIVATED 0x506
#define PS_MSG_DEACTIVATED 0x507
#define PS_MSG_FOCUS_MOVED 0x508

// The options of ps_register_med and ps_get_user_info ("#MDT", "#FMT").
// Offsets in the comments are those of the 32-bit record.
#define PS_MEDIA_ITEM 0x8000u  // qualifier "IT", itemValue to area bytes 176-179
#define PS_MEDIA_FLAG_BITS 0x3u
struct PsMediaOptions {
  DWORD flags;       // 0: PS_MEDIA_ITEM; bits PS_MEDIA_FLAG_BITS to area byte 180
  const void* data;  // 4: the record of the request
  WORD itemValue;    // 8
  BYTE reserved10[2];
  // The caller's buffers for the field layout and the two attribute
  // tables, each with its size (the area's check buffers).
  void* layoutBuffer;
  WORD layoutSize;
  void* attributeBuffer1;
  WORD attributeSize1;
  void* attributeBuffer2;
  WORD attributeSize2;
};

// ---------------------------------------------------------------------------
// Sessions.
ZUN_EXPORT void* WINAPI ps_open(const char* name, DWORD flags, WORD* returnCode, void* id);
ZUN_EXPORT int WINAPI ps_close(void* handle, WORD* returnCode);
ZUN_EXPORT int WINAPI ps_get_return_code(void* handle);
ZUN_EXPORT int WINAPI ps_get_attention(void* handle, char* out);
ZUN_EXPORT void WINAPI ps_set_codetype(int type, int option);
ZUN_EXPORT int WINAPI ps_set_window(void* handle, HWND window);
ZUN_EXPORT int WINAPI ps_set_endproc(void* handle, PsSessionCallback proc, LONG user);
ZUN_EXPORT int WINAPI ps_register_callback(void* handle, int which, PsSessionCallback proc, LONG user);
// A new target of a display session: its address, or 1 or 2.
ZUN_EXPORT LONG_PTR WINAPI ps_get_iowindow(void* handle, int number);

// ID blocks: the create entries answer the block's address, or 1.
ZUN_EXPORT LONG_PTR WINAPI ps_create_displayID(int count);
ZUN_EXPORT LONG_PTR WINAPI ps_create_printerID(void);
ZUN_EXPORT int WINAPI ps_release_idata(void* id);
ZUN_EXPORT int WINAPI ps_set_IDstring(void* id, int kind, const char* text);
ZUN_EXPORT int WINAPI ps_set_IDshort(void* id, int kind, int value);
ZUN_EXPORT int WINAPI ps_set_IDlong(void* id, int kind, LONG value);
ZUN_EXPORT int WINAPI ps_setID_message(void* id, DWORD flags);
ZUN_EXPORT int WINAPI ps_setID_codetype(void* id, int code);
ZUN_EXPORT int WINAPI ps_setID_post_window(void* id, HWND window);
// The partition ID of entry number (1-based), or 1 or 2.
ZUN_EXPORT LONG_PTR WINAPI ps_get_iowindowSID(void* id, int number);
ZUN_EXPORT LONG_PTR WINAPI ps_get_WindowSID(LONG_PTR value);

// ---------------------------------------------------------------------------
// Records and printer controls.
ZUN_EXPORT int WINAPI ps_set_format(void* handle, const char* formName);
ZUN_EXPORT int WINAPI ps_set_formatsize(void* handle, const char* formName, DWORD size);
ZUN_EXPORT int WINAPI ps_write(void* handle, int kind, const char* group, const void* record, LONG_PTR extra);
ZUN_EXPORT int WINAPI ps_read(void* handle, int kind, const char* group, void* record, LONG_PTR extra);
ZUN_EXPORT int WINAPI ps_write_through(void* handle, MpFeedbackArea* requestArea, const void* record);
ZUN_EXPORT int WINAPI ps_read_through(void* handle, MpFeedbackArea* requestArea, void* record);
ZUN_EXPORT int WINAPI ps_write_partition(void* handle, const char* group, int kind, int value, const void* record);
ZUN_EXPORT int WINAPI ps_write_lineshift(void* handle, const char* group, int kind, int value, const void* record);
ZUN_EXPORT int WINAPI ps_control_printer(void* handle, int kind, int qualifier, const void* data);
ZUN_EXPORT int WINAPI ps_set_overlay(void* handle, int count, const char* const* names);
ZUN_EXPORT int WINAPI ps_set_hwnd(void* handle, HWND window);

// ---------------------------------------------------------------------------
// Display completions, waiting and asynchronous requests. The waits answer
// the report's result (0, 1 with the return code kept, -1 for a session
// closed from outside), 2 for a bad handle; handleOut receives the handle
// whose request completed, or 0.
ZUN_EXPORT int WINAPI ps_wait(void* handle, void** handleOut);
// One pass: mode 1 removes the reported completion, any other mode leaves it.
ZUN_EXPORT int WINAPI ps_check(void* handle, void** handleOut, int mode);
ZUN_EXPORT int WINAPI ps_aread(void* handle, int kind, const char* group, void* record, LONG_PTR extra);
ZUN_EXPORT int WINAPI ps_awrite(void* handle, int kind, const char* group, const void* record, LONG_PTR extra);
ZUN_EXPORT int WINAPI ps_post_aread(void* handle, int kind, const char* group, void* record, LONG_PTR extra);
ZUN_EXPORT int WINAPI ps_post_awrite(void* handle, int kind, const char* group, const void* record, LONG_PTR extra);
ZUN_EXPORT int WINAPI ps_aread_through(void* handle, MpFeedbackArea* requestArea, void* record, WORD* pendingOut);
ZUN_EXPORT int WINAPI ps_awrite_through(void* handle, MpFeedbackArea* requestArea, const void* record,
                                        WORD* pendingOut);
ZUN_EXPORT int WINAPI ps_get_messageID(void* handle, DWORD* messageOut);
ZUN_EXPORT int WINAPI ps_get_redrawsize(void* handle, SHORT* out);
ZUN_EXPORT int WINAPI ps_get_sizechanged(void* handle, SHORT* out);
ZUN_EXPORT int WINAPI ps_cancel_aread(void* handle);
ZUN_EXPORT int WINAPI ps_cancel_read(HWND window, DWORD word);

// ---------------------------------------------------------------------------
// Display control requests.
ZUN_EXPORT int WINAPI ps_get_caret_lc(void* handle, LONG* position);
ZUN_EXPORT int WINAPI ps_set_caret_lc(void* handle, const LONG* position);
ZUN_EXPORT int WINAPI ps_buzzer(void* handle, int flags);
ZUN_EXPORT HWND WINAPI ps_get_window(void* handle, LONG_PTR unused);
ZUN_EXPORT int WINAPI ps_get_clicked_field(void* handle);
ZUN_EXPORT int WINAPI ps_control_preread(void* handle, int kind);
ZUN_EXPORT int WINAPI ps_write_indicater(void* handle, const void* data, LONG_PTR unused1, LONG_PTR unused2);
ZUN_EXPORT int WINAPI ps_add_attention(void* handle, const void* data);
ZUN_EXPORT int WINAPI ps_delete_attention(void* handle);
ZUN_EXPORT int WINAPI ps_enable_attention(void* handle, int enable, int count, const char* const* names);
ZUN_EXPORT int WINAPI ps_register_attention(void* handle, DWORD mask);
ZUN_EXPORT int WINAPI ps_register_endkey(void* handle, DWORD mask);
ZUN_EXPORT int WINAPI ps_modify_menu(void* handle, int kind, int count, const char* const* items);
ZUN_EXPORT int WINAPI ps_enable_menu(void* handle, int flag);
ZUN_EXPORT int WINAPI ps_move_window_lc(void* handle, int kind, const LONG* position, const LONG* size);
ZUN_EXPORT int WINAPI ps_move_window(void* handle, int kind, const LONG* position, const LONG* size);
ZUN_EXPORT int WINAPI ps_handle_window(void* handle, int kind, LONG_PTR unused);
ZUN_EXPORT int WINAPI ps_set_title(void* handle, const char* title);
ZUN_EXPORT int WINAPI ps_clear_media(void* handle, int flag, const char* group, const void* record, LONG_PTR extra);
ZUN_EXPORT int WINAPI ps_register_med(void* handle, const char* formName, DWORD value, const PsMediaOptions* options);
ZUN_EXPORT int WINAPI ps_unregister_med(void* handle, const char* formName);
ZUN_EXPORT int WINAPI ps_get_user_info(void* handle, const char* formName, const PsMediaOptions* options);
ZUN_EXPORT int WINAPI ps_set_field_number(void* handle, int mode, int field);
ZUN_EXPORT int WINAPI ps_get_field_number(void* handle);

// The hidden windows' procedure.
ZUN_EXPORT LRESULT WINAPI MiWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
