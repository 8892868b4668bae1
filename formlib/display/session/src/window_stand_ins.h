// Calls of the window layer whose code lands later: their signatures, with
// the least behaviour until then.
#pragma once

#include "display_records.h"

// The size of a bitmap record of the window layer.
#define MD_BITMAP_RECORD_SIZE 32

// Destroys a menu node's pop-up menus or its menu bar; -1 on failure.
LONG MdwDestroyMenus(void* menuNode);
LONG MdwDestroyMenu(void* menuNode);
// Reads an image file into a device-independent bitmap; -1 on failure.
LONG MdwLoadBitmapFile(HWND window, void* bitmapRecord, const char* folders, const char* name, WCT* session);
LONG MdwFreeBitmap(void* bitmapRecord);

// A conversion of the window layer: source text in, target text out.
struct MdConversionBlock {
  const BYTE* source;
  DWORD sourceLength;
  BYTE* target;
  DWORD targetSize;
  DWORD resultLength;
};
LONG MdwSjisToEuc(WCT* session, MdConversionBlock* block);
LONG MdwAnsiToUcs2(WCT* session, MdConversionBlock* block);
LONG MdwVudToDisplay(WCT* session, MdConversionBlock* block);
LONG MdwDisplayToVud(WCT* session, MdConversionBlock* block);
