// Calls of the window layer whose code lands later: their signatures, with
// the least behaviour until then.
#pragma once

#include "display_records.h"

// The size of a bitmap record of the window layer.
#define MD_BITMAP_RECORD_SIZE sizeof(MdImageRecord)

// Reads a BMP file into a bitmap with its palette (window_layer.h); -1 on
// failure.
LONG MdwLoadBitmapFile(HWND window, void* bitmapRecord, const char* folders, const char* name, WCT* session);
LONG MdwFreeBitmap(void* bitmapRecord);

// Session open and close. Frame window: 0, or -1 (window not created), -2,
// -3 for the layer's further failure kinds; it leaves the cell sizes in the
// session. Each other call: 0, or -1 on failure.
LONG MdwCreateFrameWindow(WCT* session, const char* name);
LONG MdwCreateIoWindow(WCT* session, PCT* partition);
LONG MdwDestroyFrameWindow(WCT* session);
void MdwBringToForeground(WCT* session);
LONG MdwKillTimer(HWND window, UINT_PTR id);
LONG MdwFreeOleClient(WCT* session);
LONG MdwFreeGraph(WCT* session);
void MdwOpenDoneHook(WCT* session);
void MdwCloseHook(WCT* session);
#define MD_DEVICE_TIMER 123

// Button controls of a form's button fields (their Part of the window
// layer lands later): buttons are made and destroyed for the window's
// button table, and a control is created, shown, hidden, enabled or
// selected by its mode (3 and 7 create or show, 4 disable, 5 show with the
// skip attributes, 8 enable, 16 selected, 32 deselected, 128 re-show, 256
// hide). 0, or -1 when the layer refuses.
LONG MdwCreateButtons(HWND window, void* buttonTable, void* buttonArea);
LONG MdwDestroyButtons(HWND window, void* buttonTable, void* buttonArea);
LONG MdwUpdateControls(HWND window, void* buttonEntry, void* controlRecord, int mode);
