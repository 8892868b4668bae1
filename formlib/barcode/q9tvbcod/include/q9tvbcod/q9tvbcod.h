// The barcode library Q9TVBCOD: draws and measures linear barcodes, the
// POSTNET bars and FIM marks on any device context, in any mapping mode.
// Every entry returns 1 for success and 0 for failure with the error code in
// the caller's 16-bit variable.
#pragma once

#include "w32base/module_abi.h"
#include "w32gdi/w32gdi.h"

// ---- symbologies (BarCodeType: one bit) ----------------------------------
#define BCT_EAN 0x00000001u  // also 2, 4 and 8: the data length picks EAN-13 or EAN-8
#define BCT_EAN_ADDON_MAIN8 0x00000004u
#define BCT_EAN_ADDON_MAIN13 0x00000008u
#define BCT_NW7 0x00000010u
#define BCT_CODE39 0x00000020u
#define BCT_CODE128 0x00000080u
#define BCT_ITF 0x00000100u
#define BCT_INDUSTRIAL25 0x00000200u
#define BCT_ITF14 0x00001000u
#define BCT_ITF16 0x00002000u
#define BCT_ITF6 0x00004000u
#define BCT_UPCA 0x00010000u
#define BCT_UPCE 0x00040000u
#define BCT_CODE39_DI 0x00100000u
#define BCT_CODE39_DI_TEXT 0x00200000u
#define BCT_GS1_128 0x01000000u
#define BCT_GS1_128_AI91 0x02000000u
#define BCT_ADDON 0x0800000Fu  // the 2- or 5-digit add-on, drawn by FMultiBarCodeDraw only
#define BCT_SUPPORTED 0x033573BFu

// ---- BarCodeParam flags ---------------------------------------------------
#define BCF_MODULE_WIDTH 0x80000000u
#define BCF_GAP 0x40000000u
#define BCF_RATIO 0x20000000u
#define BCF_BAR_HEIGHT 0x10000000u
#define BCF_NO_CENTRE 0x08000000u
#define BCF_ANGLE 0x04000000u
#define BCF_QUIET_OUTSIDE 0x02000000u
#define BCF_NO_TEXT 0x00800000u
#define BCF_LEAD_DIGIT_CENTRED 0x00400000u
#define BCF_REPLACE_CHECK 0x00200000u
#define BCF_KEEP_TEXT_HEIGHT 0x00100000u
#define BCF_VERIFY_CHECK 0x00080000u
#define BCF_ADD_CHECK 0x00040000u
#define BCF_START_STOP 0x00020000u
#define BCF_YEN_OVERLINE 0x00010000u
#define BCF_TEXT_GAP 0x00008000u
#define BCF_BEARER 0x00004000u
#define BCF_AI_SPACES 0x00002000u
#define BCF_CHECK_NOT_IN_TEXT 0x00001000u
#define BCF_BRUSH 0x00000004u
#define BCF_TABLE_GAP 0x00000002u
#define BCF_MEASURE 0x00000001u

// ---- error codes ----------------------------------------------------------
#define BCE_MEMORY 1
#define BCE_GDI 16
#define BCE_OVERFLOW 17
#define BCE_PARAM 256
#define BCE_LENGTH 257
#define BCE_CHAR 258
#define BCE_CHECK 259
#define BCE_NO_AI91 260
#define BCE_RECT_SMALL 512
#define BCE_SIZE_RANGE 513

// Parameters of one linear symbol (32 bytes, in/out).
typedef struct tagBarCodeParam {
  DWORD dwFlags;
  LONG lModuleWidth;  // device units; the narrow element of two-width symbols
  LONG lGap;          // inter-character gap (Code 39, NW-7)
  LONG lAngle;        // degrees, turned clockwise
  DWORD dwReserved1;
  LONG lQuietWidth;  // extra quiet-zone (bearer) width
  WORD wRatio;       // high byte narrow units, low byte wide units
  WORD wReserved2;
  LONG lBarHeight;
} BarCodeParam;

// A main symbol and its add-on (72 bytes, in/out).
typedef struct tagMultiBarCodeParam {
  DWORD dwFlags;  // 0x01000010: lGap given; 0x08000000: the pair is not centred
  BarCodeParam main;
  BarCodeParam addOn;
  LONG lGap;  // between the two symbols, device units
} MultiBarCodeParam;

// POSTNET and FIM sizes (20 bytes).
typedef struct tagUspBarCodeParam {
  DWORD dwFlags;
  LONG lBarWidth;
  LONG lPitch;
  LONG lBarHeight;
  LONG lShortBarHeight;
} UspBarCodeParam;

ZUN_EXPORT DWORD WINAPI FBarCodeGetFunc(void);
ZUN_EXPORT BOOL WINAPI FBarCodeDraw(HDC hdc, RECT* rect, DWORD type, const char* data, BarCodeParam* param,
                                    short* error);
ZUN_EXPORT BOOL WINAPI FMultiBarCodeDraw(HDC hdc, RECT* rect, DWORD type, const char* data, MultiBarCodeParam* param,
                                         short* error);
ZUN_EXPORT int WINAPI FGetBarCodeSize(HDC hdc, DWORD type, const char* data, BarCodeParam* param, short* error);
ZUN_EXPORT BOOL WINAPI FGetBarCodeInfo(HDC hdc, DWORD type, BarCodeParam* param, short* error);
ZUN_EXPORT BOOL WINAPI FBarCodeDrawEx(HDC hdc, RECT* rect, DWORD type, const char* data, int length,
                                      BarCodeParam* param, short* error);
ZUN_EXPORT int WINAPI FGetBarCodeSizeEx(HDC hdc, DWORD type, const char* data, int length, BarCodeParam* param,
                                        short* error);
ZUN_EXPORT BOOL WINAPI FUspBarCodeDraw(HDC hdc, RECT* rect, const char* digits, DWORD* options, short* error);
ZUN_EXPORT BOOL WINAPI FUspBarCodeDrawEx(HDC hdc, RECT* rect, const char* digits, UspBarCodeParam* param, short* error);
ZUN_EXPORT BOOL WINAPI FGetUspBarCodeSize(HDC hdc, int digitCount, int size[2], DWORD* options, short* error);
ZUN_EXPORT BOOL WINAPI FGetUspBarCodeSizeEx(HDC hdc, int digitCount, UspBarCodeParam* param, int size[2], short* error);
ZUN_EXPORT BOOL WINAPI FFIMDraw(HDC hdc, RECT* rect, int pattern, DWORD* options, short* error);
ZUN_EXPORT BOOL WINAPI FFIMDrawEx(HDC hdc, RECT* rect, int pattern, UspBarCodeParam* param, short* error);
ZUN_EXPORT BOOL WINAPI FGetFIMSize(HDC hdc, int size[2], short* error);
ZUN_EXPORT BOOL WINAPI FGetFIMSizeEx(HDC hdc, UspBarCodeParam* param, int size[2], short* error);

// ---- two-dimensional symbols (QR Code) --------------------------------------
#define TDK_QR_MODEL1 1
#define TDK_QR_MODEL2 2

// TwoDCodeParam flags
#define TDF_VERSION 0x80000000u
#define TDF_ECC 0x40000000u
#define TDF_APPEND 0x20000000u
#define TDF_MODULE_SIZE 0x10000000u
#define TDF_ANGLE 0x08000000u
#define TDF_NO_QUIET_ZONE 0x04000000u
// Placement along the symbol's x axis (bits 0-1) and y axis (bits 2-3):
// 1 start, 3 end, 0 or 2 centre.
#define TDF_X_START 0x00000001u
#define TDF_X_END 0x00000003u
#define TDF_Y_START 0x00000004u
#define TDF_Y_END 0x0000000Cu

// Segment modes: 0 lets the library choose (a single segment only).
#define TDM_AUTO 0
#define TDM_NUMERIC 1
#define TDM_ALPHANUMERIC 2
#define TDM_KANJI 3
#define TDM_BYTE 4

typedef struct tagTwoDCodeSegment {
  LONG mode;
  LONG length;  // bytes of data
  const char* data;
} TwoDCodeSegment;

typedef struct tagTwoDCodeParam {
  DWORD dwFlags;
  LONG lVersion;
  LONG lEccPercent;   // 7, 15, 25 or 30
  LONG lModuleWidth;  // caller's logical units
  LONG lModuleHeight;
  LONG lAngle;           // 0, 90, 180, 270 clockwise
  LONG lAppendPosition;  // 1 ... count, or -1 ... -4 for the whole series
  LONG lAppendCount;     // 2 ... 16
} TwoDCodeParam;

ZUN_EXPORT BOOL WINAPI F2DCodeDraw(HDC hdc, RECT* rect, int kind, int count, const TwoDCodeSegment* segments,
                                   const TwoDCodeParam* param, short* error);
ZUN_EXPORT DWORD WINAPI F2DCodeGetFunc(void);
ZUN_EXPORT BOOL WINAPI FGet2DCodeSize(HDC hdc, int kind, int count, const TwoDCodeSegment* segments,
                                      const TwoDCodeParam* param, int size[2], short* error);
