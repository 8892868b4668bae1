// The special-device library (module kind 28): the records and entry types
// through which the Windows printer back-end drives printers that are not
// served by the spooler. Every entry takes the device handle first and
// answers a 16-bit code, 0 for success; 256 asks Impp_GetError for the
// detail.
#pragma once

#include <cstddef>

#include "w32base/w32base.h"
#include "w32gdi/w32gdi.h"

// The open block handed to Impp_Open: its size (20 on the 32-bit system),
// the address of the output's document name, and three zero words.
struct ImppOpenBlock {
  DWORD size;
  const char* documentName;
  DWORD reserved[3];
};
static_assert(offsetof(ImppOpenBlock, documentName) == sizeof(void*));

// The 48-byte position block handed to Impp_Poc: 16-bit words at their
// byte positions, no pointers.
struct ImppPositionBlock {
  WORD paperSelection;  // 0
  WORD continuousCase;  // 2: 1 for continuous paper
  WORD formWidth;       // 4: left offset + form width, 0.1 mm
  WORD formLength;      // 6: top offset + form length, 0.1 mm
  WORD linePitch;       // 8
  WORD duplex;          // 10
  WORD colour;          // 12: 2 colour, 1 monochrome
  WORD reserved14;      // 14
  WORD reserved16;      // 16
  WORD one;             // 18
  WORD continuousMark;  // 20: 0xFFFF for continuous paper
  WORD reserved22;      // 22
  WORD reserved24;      // 24
  WORD reserved26;      // 26
  WORD fill[3];         // 28, 30, 32: 0xFFFF
  WORD tail[7];         // 34 ... 46
};
static_assert(sizeof(ImppPositionBlock) == 48);
static_assert(offsetof(ImppPositionBlock, continuousMark) == 20);
static_assert(offsetof(ImppPositionBlock, fill) == 28);

typedef WORD (*ImppOpenEntry)(HDC none, HDC* device, LPCSTR printerName, ImppOpenBlock* block, WORD mode);
typedef WORD (*ImppCloseEntry)(HDC device);
typedef WORD (*ImppWriteIdEntry)(HDC device, WORD value, const BYTE* data);
typedef WORD (*ImppWriteBarEntry)(HDC device, const BYTE* data);
typedef WORD (*ImppReadIdEntry)(HDC device, WORD mode, BYTE* buffer16);
typedef WORD (*ImppReadBarEntry)(HDC device, WORD mode, WORD kind, DWORD second, LONG first, WORD zero,
                                 BYTE* buffer40);
typedef WORD (*ImppMailCodeEntry)(HDC device, WORD code, const char* text);
typedef WORD (*ImppMailLocEntry)(HDC device, LONG x, LONG y);
typedef WORD (*ImppCsfInEntry)(HDC device, WORD mode);
typedef WORD (*ImppCsfOutEntry)(HDC device, WORD mode);
typedef WORD (*ImppOcrEntry)(HDC device, const BYTE* data);
typedef WORD (*ImppPocEntry)(HDC device, ImppPositionBlock* block);
typedef WORD (*ImppStartPrintEntry)(HDC device);
typedef WORD (*ImppPrintEntry)(HDC device, LONG feed);
typedef WORD (*ImppGetErrorEntry)(HDC device);
typedef WORD (*ImppRetryEntry)(HDC device, WORD mode);

#define IMPP_ID_BUFFER 16
#define IMPP_BAR_BUFFER 40
