// The window layer's calls that the session half's open, close, form
// loading and output make: bitmaps, the frame and I/O windows, timers, the
// OLE client and graph library, and the open and close hooks.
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
