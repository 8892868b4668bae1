// The postal customer barcode library J9MRPBAR: draws the four-state bars of
// a postal code and address display number, with its modulus-19 check
// character and optionally the data as text, on any device context, and
// reports the symbol's extent. Both entries return 1 for success and 0 for
// failure with the error code in the caller's 32-bit variable.
#pragma once

#include "w32base/module_abi.h"
#include "w32gdi/w32gdi.h"

// The caller's parameter block.
typedef struct tagPostBarCodeParam {
  LONG left;  // target rectangle, logical units
  LONG top;
  LONG right;
  LONG bottom;
  const char* data;  // '0'-'9', '-', 'A'-'Z', NUL-terminated
  LONG size;         // tenths of a point, 80 to 115
  LONG angle;        // 0, 90 or 270 degrees
  LONG text;         // nonzero: the data as text beside the bars
} PostBarCodeParam;

// ---- error codes ----------------------------------------------------------
#define PBE_NO_PARAM ((LONG)0x80003021)
#define PBE_SIZE ((LONG)0x80003022)
#define PBE_ANGLE ((LONG)0x80003023)
#define PBE_NO_DATA ((LONG)0x80003031)
#define PBE_SHORT_DATA ((LONG)0x80003032)
#define PBE_DATA_CHAR ((LONG)0x80003041)
#define PBE_SIZE_ANGLE ((LONG)0x80004011)
#define PBE_ALLOC ((LONG)0x104031)
#define PBE_COPY ((LONG)0x103051)
#define PBE_LOCK_ENCODE ((LONG)0x102101)
#define PBE_LOCK_SEQUENCE ((LONG)0x102031)
#define PBE_LOCK_DRAW ((LONG)0x1020D1)
#define PBE_MEMORY_DC ((LONG)0x202071)
#define PBE_BITMAP ((LONG)0x302081)
#define PBE_SELECT ((LONG)0x312091)
#define PBE_BITMAP_SIZE ((LONG)0x3120A1)

// Draws the symbol in the block's rectangle.
ZUN_EXPORT BOOL WINAPI FDrawPostBarCode(HDC hdc, PostBarCodeParam* param, LONG* error);
// The symbol's extent (text line included when the block asks for it) in
// the DC's logical units; reads only the block's size, angle and text flag.
ZUN_EXPORT BOOL WINAPI FGetSizePostBarCode(HDC hdc, PostBarCodeParam* param, SIZE* extent, LONG* error);
