// The platform layer under the print engine and the print log: module
// contexts, locks, module names by kind and edition, memory, environment
// queries and the ExApi_* Win32 call wrappers. Functions that make a Windows
// call take the caller's error word by address, as a rule last.
#pragma once

#include "q9tvmd12/q9tvmd12.h"
#include "q9tvmp12/exapi_members.h"
#include "q9tvura0/q9tvura0.h"
#include "w32base/w32base.h"
#include "w32gdi/w32gdi.h"

// Sizes of the module context's buffers.
#define EXMP_TAG "EXMPTBL"
#define EXMP_WORK_AREA_SIZE 8192
#define EXMP_FACE_NAME_SIZE 32
#define EXMP_FACE_TABLES 256
#define EXMP_COUNTRY_TEXT_SIZE 16
#define EXMP_SEARCH_PATH_SIZE 16384
#define EXMP_UCS2_AREA_SIZE 65536
#define EXMP_SYSTEM_CONVERSION_SIZE 131072
#define EXMP_WORK_BUFFER_SIZE 65536
#define EXMP_CONVERSION_SLOTS 6
#define EXMP_UCS2_LITTLE_ENDIAN 7
#define EXMP_MODULE_KINDS 39
#define EXMP_EDITIONS 13

// Platform levels of ExMpEnvPlatform.
#define EXMP_PLATFORM_FAILED (-1)
#define EXMP_PLATFORM_WIN95 0
#define EXMP_PLATFORM_WIN98 1
#define EXMP_PLATFORM_NT3 2
#define EXMP_PLATFORM_NT4_SP1_3 3
#define EXMP_PLATFORM_NT4_SP4 4
#define EXMP_PLATFORM_NT4 5
#define EXMP_PLATFORM_WIN2000 6
#define EXMP_PLATFORM_XP 7

// Module kinds the print engine and the layer itself load.
#define EXMP_KIND_PRINT_ENGINE 0
#define EXMP_KIND_PLATFORM 4
#define EXMP_KIND_COUNTRY 13
#define EXMP_KIND_URL_ACCESS 16
#define EXMP_KIND_CODE_CONVERSION 23

// The file and URL access library bound at module open: its module and the
// nine entries, in the order of the string resources 1, 8, 2, 3, 4, 9, 5, 6, 10.
struct ExMpUrlBinding {
  HGLOBAL memoryHandle;
  HMODULE library;
  decltype(&UraCreateFile) createFile;
  decltype(&UraWriteFile) writeFile;
  decltype(&UraReadFile) readFile;
  decltype(&UraCloseHandle) closeHandle;
  decltype(&UraSetFilePointer) setFilePointer;
  decltype(&UraDeleteFile) deleteFile;
  decltype(&UraGetFileSize) getFileSize;
  decltype(&UraSearchPath) searchPath;
  decltype(&UraCreateFileAsFile) createFileAsFile;
};

// One registered conversion routine of the code-conversion front end.
struct ExMpConversionSlot {
  void* descriptor;
  DWORD codeWord;
  void* routine;
  BYTE inUse;
};

// The character-width emulation's part of the module context: the width
// method per request kind and the steps of the text, chosen at
// ExApi_StartWin32Api, its work areas and its text state block.
#define EXMP_WIDTH_AREA_SIZE 65536
#define EXMP_TEXT_METRIC_SLOTS 16
struct ExMpWidthMethods {
  BYTE otherKind;   // method of width request kinds other than 1 and 2
  BYTE kind2;
  BYTE kind1;
  BYTE singleStep;  // bytes per character of character kinds other than 1
  BYTE doubleStep;  // bytes per character of character kind 1
  BYTE singleLayout;  // 1 one extent per code unit
  BYTE doubleLayout;  // 2 one extent per byte, the advance on the first
  BYTE codeUnitSize;
  BYTE outputMode;  // 2 one call per string, 1 one call per character
  DWORD getCharWidthUsable;
  DWORD getCharWidth32Usable;
  DWORD getCharacterPlacementUsable;
  DWORD getTextExtentExPointUsable;
};
// Width methods.
#define EXMP_WIDTH_DEFAULT 0
#define EXMP_WIDTH_GETCHARWIDTH 1
#define EXMP_WIDTH_GETCHARWIDTH32 2
#define EXMP_WIDTH_PLACEMENT 3
#define EXMP_WIDTH_EXTENT 4

// The text state block of ExApi_StartWin32Api.
struct ExMpTextState {
  DWORD colourValid;
  COLORREF colour;
  DWORD colourResult;
  DWORD alignValid;
  DWORD align;
  DWORD alignResult;
  INT defaultWidths[256];
  DWORD defaultWidthsValid;
  TEXTMETRICA metrics[EXMP_TEXT_METRIC_SLOTS];
};

struct ExMpTextOutput {
  ExMpWidthMethods methods;
  BYTE extentArea[EXMP_WIDTH_AREA_SIZE];
  BYTE placementStringArea[EXMP_WIDTH_AREA_SIZE];
  BYTE placementGlyphArea[EXMP_WIDTH_AREA_SIZE];
  BYTE alignedTextArea[EXMP_WIDTH_AREA_SIZE];
  HGLOBAL stateHandle;
  ExMpTextState* state;
};

// The module context: one per print output, from ExMpModOpen to ExMpModClose.
struct EXMPTBL {
  char tag[8];  // "EXMPTBL"
  HGLOBAL blockHandle;
  ExMpUrlBinding* urlBinding;
  UraUrlOptions* urlOptions;
  char doubleSpace[EXMP_COUNTRY_TEXT_SIZE];  // the system code's double-width space
  BYTE ucs2DoubleSpace[4];                   // U+3000 little endian, two zero bytes
  BYTE systemBlankEscape[4];                 // 0xFF, 0x01, the system double-width space
  BYTE extendedBlankEscape[4];               // 0xFF, 0x23, 0xFF, 0x30
  char windowTitle[EXMP_COUNTRY_TEXT_SIZE];
  char printingText[EXMP_COUNTRY_TEXT_SIZE];
  char cancelText[EXMP_COUNTRY_TEXT_SIZE];
  char minchoFace[EXMP_FACE_NAME_SIZE];
  char gothicFace[EXMP_FACE_NAME_SIZE];
  char faceNames[EXMP_FACE_TABLES][EXMP_FACE_NAME_SIZE];
  BYTE apiCode;  // nonzero: multi-byte text and the ANSI calls
  BYTE edition;  // 0 until first needed
  char upperCaseBuffers[2][EXMP_WORK_AREA_SIZE];
  char byteReplacementArea[EXMP_WORK_AREA_SIZE];
  char stringReplacementArea[EXMP_WORK_AREA_SIZE];
  char blankCheckArea[EXMP_WORK_AREA_SIZE];
  char blankCheckPattern[4 + 1];
  char searchPathList[EXMP_SEARCH_PATH_SIZE];
  // UCS-2 work areas, aligned for the wide-character calls.
  alignas(4) char swapArea[EXMP_UCS2_AREA_SIZE];
  alignas(4) char ucs2Intermediate[EXMP_UCS2_AREA_SIZE];
  alignas(4) char systemConversionArea[EXMP_SYSTEM_CONVERSION_SIZE];
  DWORD workAreaSize;
  BYTE commonDoubleWidthTable[8192];
  HGLOBAL fontTableHandle;
  void* fontTables;
  BYTE* currentDoubleWidthTable;
  DWORD tableCapacity;
  DWORD tableCount;
  WORD currentTableIndex;
  WORD tableAges[EXMP_FACE_TABLES];
  BYTE allSpaceSwitch;
  HGLOBAL widthBufferHandle;
  void* widthBuffer;
  ExMpConversionSlot conversionSlots[EXMP_CONVERSION_SLOTS];
  char workBuffer[EXMP_WORK_BUFFER_SIZE];
  HANDLE privateHeap;
  HDC printerDc;
  void* widthInformationTable;
  const BYTE* defaultWidthTable1;
  const BYTE* defaultWidthTable2;
  BYTE widthTableMode;
  ExMpTextOutput textOutput;
};

// One sub-area of ExMpMemSpget: the address written back (0 for a size of
// 0) and the wanted size, rounded up to a multiple of 4 in place. A list
// ends with a size of EXMP_SUBAREA_END.
struct ExMpSubArea {
  void* address;
  DWORD size;
};
#define EXMP_SUBAREA_END 0xFFFFFFFFu

// Module context, locks and module names.
ZUN_EXPORT EXMPTBL* ExMpModOpen(LPDWORD errorWord);
ZUN_EXPORT int ExMpModClose(EXMPTBL* context);
ZUN_EXPORT HMODULE ExMpModLoad(LPCSTR fileName, LPDWORD errorWord);
ZUN_EXPORT void ExMpModUnload(HMODULE module);
ZUN_EXPORT FARPROC ExMpModGetAddress(HMODULE module, LPCSTR entryName, LPDWORD errorWord);
ZUN_EXPORT UraUrlOptions* ExMpModSetUrapara(EXMPTBL* context, UraUrlOptions* options);
ZUN_EXPORT UraUrlOptions* ExMpModGetUrapara(EXMPTBL* context);
ZUN_EXPORT void ExMpModSetWndHandle(EXMPTBL* context, HWND window);
ZUN_EXPORT void ExMpModLockThread(int lock);
ZUN_EXPORT void ExMpModUnlockThread(int lock);
ZUN_EXPORT BYTE ExMpModSetAPICode(EXMPTBL* context, BYTE apiCode);
ZUN_EXPORT BYTE ExMpModGetAPICode(EXMPTBL* context);
ZUN_EXPORT LPCSTR ExMpModGetName(EXMPTBL* context, int kind);
ZUN_EXPORT int ExMpModGetType(EXMPTBL* context);
ZUN_EXPORT int ExMpModGetExecProductID(void);
ZUN_EXPORT LPCSTR ExMpModGetEventSrcName(void);
ZUN_EXPORT void* ExMpModGetWorkBuff(EXMPTBL* context);
ZUN_EXPORT void ExMpModMediaLock(EXMPTBL* context);
ZUN_EXPORT void ExMpModMediaUnlock(EXMPTBL* context);
ZUN_EXPORT int ExMpEnvPlatform(LPDWORD major, LPDWORD minor, LPDWORD build, LPDWORD errorWord);

// Memory.
ZUN_EXPORT HGLOBAL ExMpMemSpget(ExMpSubArea* list, LPDWORD errorWord);
ZUN_EXPORT void ExMpMemSpdel(HGLOBAL handle);
ZUN_EXPORT HGLOBAL ExMpMemAlloc(DWORD size, LPDWORD errorWord);
ZUN_EXPORT HGLOBAL ExMpMemReAlloc(HGLOBAL handle, DWORD size, DWORD flags, LPDWORD errorWord);
ZUN_EXPORT void ExMpMemFree(HGLOBAL handle);
ZUN_EXPORT void* ExMpMemLock(HGLOBAL handle, LPDWORD errorWord);
ZUN_EXPORT void ExMpMemUnlock(HGLOBAL handle);
ZUN_EXPORT void* ExMpMemHpSpget(EXMPTBL* context, ExMpSubArea* list, LPDWORD errorWord);
ZUN_EXPORT void ExMpMemHpSpdel(EXMPTBL* context, void* block);
ZUN_EXPORT void* ExMpMemHpAlloc(EXMPTBL* context, DWORD size, LPDWORD errorWord);
ZUN_EXPORT BOOL ExMpMemHpFree(EXMPTBL* context, void* block);
ZUN_EXPORT void* ExMpMemHpReAlloc(EXMPTBL* context, void* block, DWORD size, DWORD unused, LPDWORD errorWord);
ZUN_EXPORT void* ExMpMemHpLock(EXMPTBL* context, void* block, LPDWORD errorWord);
ZUN_EXPORT void ExMpMemHpUnlock(EXMPTBL* context, void* block);
ZUN_EXPORT void ExMpMemNulClear(void* area, DWORD count);
ZUN_EXPORT void ExMpMemSet(void* area, BYTE value, DWORD count);
ZUN_EXPORT void ExMpMemFill(void* area, LPCSTR pattern, DWORD count);
ZUN_EXPORT DWORD ExMpMemChange(EXMPTBL* context, void* area, LPCSTR search, LPCSTR replacement, DWORD count);
ZUN_EXPORT void ExMpMemChangeNull(EXMPTBL* context, void* area, DWORD count);

// Environment queries.
#define EXMP_ENV_VALUE_SIZE 1040
ZUN_EXPORT int ExMpEnvSystemCode(void);
ZUN_EXPORT int ExMpEnvSystemlocaleCode(void);
ZUN_EXPORT int ExMpEnvByteOrder(void);
ZUN_EXPORT int ExMpEnvGetEnv(LPCSTR name, LPSTR value);
ZUN_EXPORT int ExMpEnvSetEnv(LPCSTR name, LPCSTR value);
ZUN_EXPORT LPCH ExMpEnvGetStr(void);
ZUN_EXPORT BOOL ExMpEnvFreeStr(LPCH block);
ZUN_EXPORT int ExMpEnvGetLand(void);
ZUN_EXPORT int ExMpEnvUnicodeSys(LPDWORD errorWord);
ZUN_EXPORT void ExMpEnvGetDoubleSpace(EXMPTBL* context, LPBYTE first, LPBYTE second, int codeKind);
ZUN_EXPORT LPCSTR ExMpEnvGetWindowTitle(EXMPTBL* context);
ZUN_EXPORT LPCSTR ExMpEnvGetPrinting(EXMPTBL* context);
ZUN_EXPORT LPCSTR ExMpEnvGetCancelButton(EXMPTBL* context);
ZUN_EXPORT LPCSTR ExMpEnvGetMinchoFont(EXMPTBL* context);
ZUN_EXPORT LPCSTR ExMpEnvGetGothicFont(EXMPTBL* context);
ZUN_EXPORT int ExMpPrtGetDefault(LPSTR name, DWORD size, LPDWORD errorWord);

// The Win32 call wrappers: the Windows call's arguments in order, then the
// error word; the Windows call's result. Members and their rules are listed
// in exapi_members.h.
#define EXAPI_PARAMS_WITH_ERROR(...) __VA_ARGS__ __VA_OPT__(, ) LPDWORD errorWord
#define EXAPI_DECLARE(lockClass, rule, type, name, call, params, args) \
  ZUN_EXPORT type ExApi_##name(EXAPI_PARAMS_WITH_ERROR params);
EXAPI_EXPORTED_MEMBERS(EXAPI_DECLARE)
EXAPI_SPOOLER_MEMBERS(EXAPI_DECLARE)
EXAPI_PLACEMENT_MEMBERS(EXAPI_DECLARE)
EXAPI_WINDOW_MEMBERS(EXAPI_DECLARE)
#undef EXAPI_DECLARE

ZUN_EXPORT LPSTR ExApi_CharNext(LPCSTR text, LPDWORD errorWord);
// ResetDCA, repeated (result 0, error 8) only on the NT family.
ZUN_EXPORT HDC ExApi_ResetDC(HDC dc, const DEVMODEA* devMode, LPDWORD errorWord);
// CreateDialogParamA under lock 1 after the foreground step for its parent,
// repeated while it gives no window with error 8.
ZUN_EXPORT HWND ExApi_CreateDialogParam(HINSTANCE instance, LPCSTR templateName, HWND parent, DLGPROC procedure,
                                        LPARAM parameter, LPDWORD errorWord);
ZUN_EXPORT void ExApi_Sleep(DWORD milliseconds, LPDWORD errorWord);
ZUN_EXPORT void ExApi_ZeroMemory(void* address, SIZE_T count);

// Code conversion. Code kinds: 0 Shift-JIS (the system code), 1 and 11 EUC,
// 2 VUD kana, 3 and 4 VUD alphanumeric, 5 UCS-2 of a registered routine, 6
// UCS-2 big endian, 7 UCS-2 little endian, 8 UTF-8, 9 the system code of the
// blank tests, 10 extended Unicode, 16 UCS-2 with per-face width tables, 255
// the ANSI code page. Results: 0 or one of the EXMP_CONV_* codes.
#define EXMP_CODE_SJIS 0
#define EXMP_CODE_EUC 1
#define EXMP_CODE_VUD_KANA 2
#define EXMP_CODE_VUD_ALNUM 3
#define EXMP_CODE_VUD_ALNUM2 4
#define EXMP_CODE_UCS2_ROUTINE 5
#define EXMP_CODE_UCS2_BE 6
#define EXMP_CODE_UCS2_LE 7
#define EXMP_CODE_UTF8 8
#define EXMP_CODE_BLANK_TEST 9
#define EXMP_CODE_EXT_UNICODE 10
#define EXMP_CODE_EUC2 11
#define EXMP_CODE_UCS2_FACES 16
#define EXMP_CODE_ANSI 255

#define EXMP_CONV_PAIR_NOT_CONVERTED (-1)
#define EXMP_CONV_NO_FORM (-2)
#define EXMP_CONV_BAD_SUBSTITUTE (-3)
#define EXMP_CONV_NOTHING_CONVERTED (-4)
#define EXMP_CONV_NO_ROUTINE (-5)
#define EXMP_CONV_UTF8_LONG_BASE (-10)   // -14 to -16: a 4- to 6-byte sequence
#define EXMP_CONV_UTF8_BAD_LEAD (-21)
#define EXMP_CONV_UTF8_SHORT_BASE (-20)  // -22 to -26: a 2- to 6-byte sequence cut short

// A conversion routine of the code-conversion front end, called like iconv.
typedef LONG (*ExMpIconvRoutine)(void* descriptor, const BYTE** in, DWORD* inLeft, BYTE** out, DWORD* outLeft);

// The request of ExMpCodStrConv; the field order is fixed.
struct ExMpConvRequest {
  BYTE sourceKind;
  BYTE targetKind;
  const BYTE* source;
  DWORD sourceLength;
  DWORD secondCount;  // out: source bytes consumed (left unconverted, through a routine)
  BYTE* destination;
  DWORD outputLength;  // out: bytes written, without the terminating zero bytes
  BYTE substituteSwitch;    // 1: use one of the substitutes below
  BYTE substituteSelector;  // 0: the one-byte substitute; 1: the two-byte one
  char oneByteSubstitute[2];
  char twoByteSubstitute[2];
};

ZUN_EXPORT BYTE ExMpStrCharType(EXMPTBL* context, const BYTE* character, int mode, LPBYTE shiftState, int codeKind);
ZUN_EXPORT int ExMpCodStrConv(EXMPTBL* context, ExMpConvRequest* request);
ZUN_EXPORT int ExMpCodRegAdrIconv(EXMPTBL* context, void* descriptor, DWORD codeWord, ExMpIconvRoutine routine);
#define EXMP_DIRECT_CONVERTER_PARAMS                                                                    \
  EXMPTBL *context, BYTE *destination, const BYTE *source, DWORD sourceLength, int ucs2Kind,            \
      const char *substitute, DWORD substituteLength, LPDWORD outputLength, LPDWORD consumed
ZUN_EXPORT int ExMpCodStrUCS2ToUTF8(EXMP_DIRECT_CONVERTER_PARAMS);
ZUN_EXPORT int ExMpCodStrUTF8ToUCS2(EXMP_DIRECT_CONVERTER_PARAMS);
ZUN_EXPORT int ExMpCodStrUCS2ToExtUni(EXMP_DIRECT_CONVERTER_PARAMS);
ZUN_EXPORT int ExMpCodStrExtUniToUCS2(EXMP_DIRECT_CONVERTER_PARAMS);
ZUN_EXPORT int ExMpCodStrUTF8ToExtUni(EXMP_DIRECT_CONVERTER_PARAMS);
ZUN_EXPORT int ExMpCodStrExtUniToUTF8(EXMP_DIRECT_CONVERTER_PARAMS);
ZUN_EXPORT int ExMpCodStrUTF8ToSys(EXMP_DIRECT_CONVERTER_PARAMS);
ZUN_EXPORT int ExMpCodStrSysToUTF8(EXMP_DIRECT_CONVERTER_PARAMS);
ZUN_EXPORT int ExMpCodStrExtUniToSys(EXMP_DIRECT_CONVERTER_PARAMS);
ZUN_EXPORT int ExMpCodStrSysToExtUni(EXMP_DIRECT_CONVERTER_PARAMS);
ZUN_EXPORT int ExMpCodStrExtUniToSJIS(EXMP_DIRECT_CONVERTER_PARAMS);
ZUN_EXPORT int ExMpCodStrExtUniToEUC(EXMP_DIRECT_CONVERTER_PARAMS);
ZUN_EXPORT int ExMpCodStrExtUniToEBCK(EXMP_DIRECT_CONVERTER_PARAMS);
ZUN_EXPORT int ExMpCodStrExtUniToEBCA(EXMP_DIRECT_CONVERTER_PARAMS);

// Strings in the system code, stepped one whole character at a time, and
// number, hexadecimal and Base64 texts.
ZUN_EXPORT DWORD ExMpStrGetLeng(LPCSTR text);
ZUN_EXPORT LPSTR ExMpStrCopy(LPSTR destination, LPCSTR source);
ZUN_EXPORT LPSTR ExMpStrCat(LPSTR destination, LPCSTR source);
ZUN_EXPORT LPSTR ExMpStrNCopy(LPSTR destination, LPCSTR source, DWORD n);
ZUN_EXPORT int ExMpStrComp(LPCSTR a, LPCSTR b);
ZUN_EXPORT int ExMpStrCompi(EXMPTBL* context, LPCSTR a, LPCSTR b);
ZUN_EXPORT int ExMpStrNComp(LPCSTR a, LPCSTR b, DWORD n);
ZUN_EXPORT int ExMpStrNCompi(EXMPTBL* context, LPCSTR a, LPCSTR b, DWORD n);
ZUN_EXPORT LPSTR ExMpStrSearch(LPCSTR text, LPCSTR search);
ZUN_EXPORT LPSTR ExMpStrStrrchr(LPCSTR text, LPCSTR character);
ZUN_EXPORT LPSTR ExMpStrGetLastChar(LPCSTR text, LPDWORD length);
ZUN_EXPORT DWORD ExMpStrChange(EXMPTBL* context, LPSTR text, LPCSTR search, LPCSTR replacement, DWORD n);
ZUN_EXPORT int ExMpStrToUpper(LPSTR destination, LPCSTR source, DWORD n);
ZUN_EXPORT int ExMpStrCheckChar(const void* area, LPCSTR pattern, DWORD n);
ZUN_EXPORT DWORD ExMpStrCharCount(EXMPTBL* context, const void* area, DWORD n, LPDWORD halfWidth, LPDWORD fullWidth);
ZUN_EXPORT DWORD ExMpStrCharCountUCS2(EXMPTBL* context, const void* area, DWORD n, LPDWORD halfWidth,
                                      LPDWORD fullWidth);
ZUN_EXPORT DWORD ExMpStrGetLengUCS2(const void* text);
ZUN_EXPORT int ExMpStrCheckSpace(EXMPTBL* context, const void* area, DWORD n, int codeKind);
ZUN_EXPORT DWORD ExMpStrCntBackSpace(EXMPTBL* context, const void* area, DWORD n);
ZUN_EXPORT DWORD ExMpStrDelBackSpace(EXMPTBL* context, LPSTR destination, LPCSTR source, DWORD n);
ZUN_EXPORT DWORD ExMpStrDelFrontSpace(EXMPTBL* context, LPSTR destination, LPCSTR source, DWORD n);
ZUN_EXPORT int ExMpStrAllSpaceCtl(EXMPTBL* context, int operation);
ZUN_EXPORT void ExMpStrBinToStr(LPSTR destination, int fillSwitch, DWORD value, DWORD width);
ZUN_EXPORT int ExMpStrStrToBin(LPCSTR text, DWORD n, LPDWORD value);
ZUN_EXPORT int ExMpStrHexstrToBin(LPCSTR text, DWORD n, LPDWORD value);
ZUN_EXPORT int ExMpStrBinToHexstr(DWORD value, DWORD byteCount, LPSTR destination);
ZUN_EXPORT int ExMpStrBase64Encode(const void* source, DWORD sourceLength, LPSTR destination, LPDWORD size,
                                   int lineLength);
ZUN_EXPORT int ExMpStrBase64Decode(LPCSTR source, DWORD sourceLength, void* destination, LPDWORD size);
ZUN_EXPORT DWORD ExMpStrBase64BinToStrleng(DWORD byteCount, int lineLength);
ZUN_EXPORT DWORD ExMpStrBase64StrToBinleng(DWORD textLength);
ZUN_EXPORT DWORD ExMpNumReduce(LPDWORD pair);
ZUN_EXPORT WORD ExMpNumDoubleToStr(LPSTR destination, double value, WORD width);
ZUN_EXPORT double ExClib_pow(double x, double y);
ZUN_EXPORT double ExClib_sqrt(double x);
ZUN_EXPORT double ExClib_fmod(double x, double y);
ZUN_EXPORT int ExClib_wsprintf(LPSTR destination, LPCSTR format, ...);
ZUN_EXPORT long ExClib_clock(void);

// Files, paths and URLs. Names are local paths (split at "\" and "/",
// joined with "\") or URLs (joined with "/"). Files go through the bound
// file and URL access library; a use-options argument of 0 hides the
// context's URL options for the call. Results 0 or -1 with the error word,
// unless said otherwise.
#define EXMP_PATH_SIZE 1040
ZUN_EXPORT UraHandle ExMpFilUrlCreateFile(EXMPTBL* context, LPCSTR name, int mode, DWORD shareMode,
                                          DWORD creationDisposition, DWORD flagsAndAttributes, int useOptions,
                                          LPDWORD errorWord);
ZUN_EXPORT int ExMpFilUrlReadFile(EXMPTBL* context, void* buffer, DWORD count, LPDWORD bytesRead, UraHandle file,
                                  LPOVERLAPPED overlapped, LPDWORD errorWord);
ZUN_EXPORT int ExMpFilUrlWriteFile(EXMPTBL* context, const void* buffer, DWORD count, LPDWORD bytesWritten,
                                   UraHandle file, LPOVERLAPPED overlapped, LPDWORD errorWord);
ZUN_EXPORT int ExMpFilUrlCloseHandle(EXMPTBL* context, UraHandle file, LPDWORD errorWord);
ZUN_EXPORT int ExMpFilUrlDeleteFile(EXMPTBL* context, LPCSTR name, DWORD unused, LPDWORD errorWord);
ZUN_EXPORT int ExMpFilUrlGetFileSize(EXMPTBL* context, UraHandle file, LPDWORD size, LPDWORD sizeHigh,
                                     LPDWORD errorWord);
ZUN_EXPORT int ExMpFilUrlSetFilePointer(EXMPTBL* context, LONG distance, PLONG distanceHigh, UraHandle file,
                                        DWORD moveMethod, LPDWORD newPosition, LPDWORD errorWord);
ZUN_EXPORT int ExMpFilUrlSearchPath(EXMPTBL* context, LPCSTR searchPath, LPCSTR name, LPCSTR extension,
                                    DWORD bufferLength, LPSTR buffer, LPSTR* filePart, int useOptions,
                                    LPDWORD errorWord);
ZUN_EXPORT int ExMpFilDownLoad(EXMPTBL* context, LPCSTR source, DWORD shareMode, DWORD creationDisposition,
                               DWORD flagsAndAttributes, LPCSTR localName, LPDWORD errorWord);
ZUN_EXPORT DWORD ExMpFilUrlCheck(LPCSTR name);
ZUN_EXPORT char ExMpFilGetDirCode(LPCSTR name, LPDWORD headLength);
ZUN_EXPORT char ExMpFilGetPathCode(void);
ZUN_EXPORT void ExMpFilCreatePath(LPCSTR folder, LPCSTR name, LPCSTR extension, LPSTR result);
ZUN_EXPORT void ExMpFilSplitPath(LPCSTR path, LPSTR folder, LPSTR name, LPSTR extension, int mode);
ZUN_EXPORT LPCSTR ExMpFilGetDirName(LPCSTR list, LPSTR first);
ZUN_EXPORT int ExMpFilFullpathCheck(LPCSTR path);
ZUN_EXPORT int ExMpFilGetTempPath(LPSTR buffer, LPDWORD errorWord);
ZUN_EXPORT int ExMpFilGetTempFile(LPCSTR folder, LPCSTR prefix, LPSTR result, LPDWORD errorWord);
ZUN_EXPORT int ExMpFilCreateDirectory(LPCSTR path, LPDWORD errorWord);
ZUN_EXPORT int ExMpFilDeleteDirectory(LPCSTR path, LPDWORD errorWord);
ZUN_EXPORT int ExMpFilCheckDir(LPCSTR path, LPDWORD errorWord);
ZUN_EXPORT HANDLE ExMpFilFindFirstFile(LPCSTR pattern, LPSTR name, LPDWORD errorWord);
ZUN_EXPORT BOOL ExMpFilFindNextFile(HANDLE find, LPSTR name, LPDWORD errorWord);
ZUN_EXPORT BOOL ExMpFilFindClose(HANDLE find, LPDWORD errorWord);
ZUN_EXPORT int ExMpFilErrorChk(DWORD error);
ZUN_EXPORT int ExMpComErrorChk(DWORD error);
ZUN_EXPORT int ExMpFilSetContDownload(DWORD first, DWORD second);

// MpGetLocalFile flags.
#define EXMP_FIND_DOLMDIR 1
#define EXMP_FIND_NO_BARE_NAME 2
#define EXMP_FIND_NO_OPTIONS 4
#define EXMP_FIND_DOWNLOAD 8
#define EXMP_FIND_ALWAYS_COPY 16
#define EXMP_FIND_KEEP_EXTENSION 32
ZUN_EXPORT int MpFindFile(EXMPTBL* context, LPCSTR searchPaths, LPCSTR name, LPSTR found, BYTE flags,
                          LPDWORD errorWord);
ZUN_EXPORT int MpGetLocalFile(EXMPTBL* context, LPCSTR* folders, LPCSTR name, LPCSTR defaultExtension, LPSTR found,
                              LPCSTR tempFolder, LPCSTR tempPrefix, LPSTR localName, BYTE flags, LPDWORD errorWord);

// Double-width tables: 8,192 bytes, one bit per UCS-2 code point (bit
// 0x80 >> (c % 8) of byte c / 8), a set bit meaning double width. The width
// information table hands the user's adjustments over: per face and for all
// faces, a mask (set: adjusted) and a value (set: double width).
#define EXMP_WIDTH_TABLE_SIZE 8192
#define EXMP_WIDTH_FACES 256
#define EXMP_WIDTH_STATUS_NO_MEMORY 1
#define EXMP_WIDTH_STATUS_TOO_MANY_FACES 2
#define EXMP_WIDTH_STATUS_NO_HEADER 3

struct ExMpUniFaceEntry {
  ExMpUniFaceEntry* next;
  HGLOBAL nextHandle;
  char faceName[EXMP_FACE_NAME_SIZE];
  BYTE mask[EXMP_WIDTH_TABLE_SIZE];
  BYTE value[EXMP_WIDTH_TABLE_SIZE];
};

struct ExMpUniCommonEntry {
  BYTE mask[EXMP_WIDTH_TABLE_SIZE];
  BYTE value[EXMP_WIDTH_TABLE_SIZE];
};

struct ExMpUniInfoHeader {
  DWORD capacity;
  DWORD faceCount;
  HGLOBAL handle;
  ExMpUniFaceEntry* firstFace;
  HGLOBAL firstFaceHandle;
  ExMpUniCommonEntry* common;
  HGLOBAL commonHandle;
};

// Operation 0: a new header; 1: the common entry's mask; 2: the face's mask.
ZUN_EXPORT void* ExMpUniInfoTblCtl(int operation, ExMpUniInfoHeader* header, LPCSTR faceName, LPDWORD status);
ZUN_EXPORT void ExMpUniInfoTblDel(ExMpUniInfoHeader* header);
ZUN_EXPORT ExMpUniInfoHeader* ExMpUniInfoTblAdrSet(EXMPTBL* context, ExMpUniInfoHeader* header);
ZUN_EXPORT void ExMpUniCharWidthComCrt(EXMPTBL* context, ExMpUniInfoHeader* header, int mode);
ZUN_EXPORT int ExMpUniCharWidthFntCrt(EXMPTBL* context, ExMpUniInfoHeader* header, int mode, LPDWORD errorWord);
ZUN_EXPORT void ExMpUniCharWidthUse(EXMPTBL* context, LPCSTR faceName, int codeKind);
ZUN_EXPORT HDC ExMpUniSetDChpr(EXMPTBL* context, HDC printerDc);

// The character-width emulation. Character kind 1 is double-byte text;
// width request kinds 1, 2 and others choose the method.
ZUN_EXPORT int ExApi_StartWin32Api(EXMPTBL* context, LPDWORD errorWord);
ZUN_EXPORT void ExApi_ResetWin32Api(EXMPTBL* context);
ZUN_EXPORT void ExApi_EndWin32Api(EXMPTBL* context);
ZUN_EXPORT UINT ExApi_SetTextAlignEx(EXMPTBL* context, HDC dc, UINT align, LPDWORD errorWord);
ZUN_EXPORT COLORREF ExApi_SetTextColorEx(EXMPTBL* context, HDC dc, COLORREF colour, LPDWORD errorWord);
ZUN_EXPORT int ExApi_SetTextMetricEx(EXMPTBL* context, const TEXTMETRICA* metrics, int slot);
ZUN_EXPORT TEXTMETRICA* ExApi_GetTextMetricEx(EXMPTBL* context, int slot);
ZUN_EXPORT void ExApi_SetDefAnkCharWidth(EXMPTBL* context, HDC dc);
ZUN_EXPORT int ExApi_GetCharWidthOfStr(EXMPTBL* context, HDC dc, LPCSTR text, int length, LPINT widths,
                                       int characterKind, int requestKind, LPCSTR* methodName, LPDWORD errorWord);
ZUN_EXPORT int ExApi_ExtTextOutEx(EXMPTBL* context, HDC dc, int x, int y, UINT options, const RECT* rect,
                                  LPCSTR text, int length, const INT* advances, int characterKind,
                                  LPDWORD errorWord);
ZUN_EXPORT BOOL ExApi_GetCharWidthEx(EXMPTBL* context, HDC dc, UINT first, UINT last, LPINT widths,
                                     LPDWORD errorWord);
ZUN_EXPORT BOOL ExApi_GetCharWidth32Ex(EXMPTBL* context, HDC dc, UINT first, UINT last, LPINT widths,
                                       LPDWORD errorWord);
ZUN_EXPORT DWORD ExApi_GetCharacterPlacementEx(EXMPTBL* context, HDC dc, LPCSTR text, int count, int maxExtent,
                                               void* results, DWORD flags, LPDWORD errorWord);
ZUN_EXPORT BOOL ExApi_GetTextExtentExPointEx(EXMPTBL* context, HDC dc, LPCSTR text, int count, int maxExtent,
                                             LPINT fit, LPINT extents, LPSIZE size, LPDWORD errorWord);
ZUN_EXPORT void ExAPi_ResetCharWidth(EXMPTBL* context, LPCSTR faceName);
ZUN_EXPORT void ExAPi_MdwGetCharWidth(EXMPTBL* context, HDC dc);
ZUN_EXPORT int ExAPi_EnumFontFamExProc(const LOGFONTA* font, const TEXTMETRICA* metrics, DWORD fontType,
                                       LPARAM buffer);

// The print dialog request of ExApi_PrintDlgDisp.
#define EXMP_PRINTER_NAME_SIZE 520
#define EXMP_KEEP_DC 1
#define EXMP_KEEP_DEVMODE 2
#define EXMP_KEEP_DEVNAMES 4
// Page selection bits: all pages or page numbers, and whether the newer dialog chose.
#define EXMP_PAGES_ALL 1
#define EXMP_PAGES_NUMBERS 2
#define EXMP_PAGES_NEWER_DIALOG 4
struct ExMpPrintDialogRequest {
  DWORD keepFlags;
  HDC printerDc;
  HWND owner;  // null: a hidden owner window is made
  DWORD dialogFlags;  // PD_*; PD_NOPAGENUMS also means no page information
  HGLOBAL devMode;
  HGLOBAL devNames;
  char printerName[EXMP_PRINTER_NAME_SIZE];
  BYTE pageSelection;
  WORD fromPage;  // older dialog
  WORD toPage;
  WORD minPage;
  WORD maxPage;
  DWORD minPageEx;  // newer dialog
  DWORD maxPageEx;
  DWORD pageRanges;
  DWORD maxPageRanges;
  LPPRINTPAGERANGE ranges;
};

// 1 print chosen, 2 cancelled (or applied in the newer dialog), 0 a failure
// whose step is named in stepName (at least 16 bytes).
ZUN_EXPORT int ExApi_PrintDlgDisp(ExMpPrintDialogRequest* request, LPDWORD errorWord, LPSTR stepName);
ZUN_EXPORT BOOL ExApi_PrintDlg(LPPRINTDLGA dialog, LPDWORD errorWord);
