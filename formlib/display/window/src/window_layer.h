// The window layer's services to the session half of the display engine:
// engine-wide state, the API lock, request messages and routing, the private
// heap, devices, diagnostics and files.
#pragma once

#include "display_records.h"
#include "q9tvmd12/q9tvmd12.h"
#include "w32user/w32user.h"

// ---------------------------------------------------------------------------
// Request codes that the window procedures hand to the router.
#define MD_CODE_KEY 1
#define MD_CODE_MENU 16
#define MD_CODE_BUTTON 32
#define MD_CODE_SCROLL_LINE 48
#define MD_CODE_SCROLL_PAGE 49
#define MD_CODE_SCROLL_THUMB 50
#define MD_CODE_FOCUS 64
#define MD_CODE_ACTIVATION 80
#define MD_CODE_SIZE 96
#define MD_CODE_MOUSE 112
#define MD_CODE_CLOSE 128
#define MD_CODE_REQUEST 144
#define MD_CODE_CANCEL 145
#define MD_CODE_DEVICE 160
#define MD_CODE_TIMER 176
#define MD_CODE_OLE 208

// Post kinds of MdwPostRequest: 0 and 1 a request, others a completion.
#define MD_POST_REQUEST 0
#define MD_POST_QUEUED 1
#define MD_POST_COMPLETION 2

// The dispatchers of the session half, which it installs in the engine
// state: the frame request entry and the I/O-window request entry.
typedef LONG (*MdFrameDispatch)(WORD code, MdRequestNode* node, WCT* session);
typedef LONG (*MdIoDispatch)(WORD code, MdRequestNode* node, WCT* session, PCT* block);
// The optional judge library's entry.
typedef LONG (*MdJudgeEntry)(ULONG_PTR session, ULONG_PTR feedbackArea, ULONG_PTR recordedFeedback, ULONG_PTR zero);

// OS levels.
#define MD_OS_LEVEL_NT351 351
#define MD_OS_LEVEL_95 400
#define MD_OS_LEVEL_NT4 405
#define MD_OS_LEVEL_98 410
#define MD_OS_LEVEL_2000 500

#define MD_CLASS_NAME_CHARS 16  // characters of a class name, the end not counted
#define MD_STOCK_OBJECTS 5

// Engine-wide state: one set per process (per copy of the engine).
struct MdwEngine {
  DWORD versionWord;
  WORD osLevel;
  HINSTANCE instance;
  char classNames[4][MD_CLASS_NAME_CHARS + 1];
  WCHAR classNamesWide[4][MD_CLASS_NAME_CHARS + 1];
  WNDPROC ctrlProc;  // saved for the subclassing of buttons
  WNDPROC frameProc;
  HBRUSH controlBrush;
  HGDIOBJ stockObjects[MD_STOCK_OBJECTS];  // null brush, null pen, light grey, dark grey, black pen
  MdCountryRecord country;
  WORD ucs2DoubleSpace;
  HMODULE judgeLibrary;
  MdJudgeEntry judgeEntry;
  HANDLE heap;
  LPTOP_LEVEL_EXCEPTION_FILTER previousFilter;
  // The open sessions (WCT), under the API lock: the open processing links
  // each session here and the close unlinks it. DoldJudgeEx recognises a
  // completion node only in the node pool of a session on this list.
  MdListHead sessions;
  // The session half's request entries (MdfFrameRequest, MdfIoRequest); the
  // router serves nothing while they are unset.
  MdFrameDispatch frameDispatch;
  MdIoDispatch ioDispatch;
  WORD lastFailCode;  // two characters, first in the high byte
  HANDLE dumpHandle;  // the open exception dump
};

MdwEngine& MdwState();

// An entry of a library loaded by name, or null.
template <class Entry>
Entry MdwBindEntry(HMODULE module, const char* name) {
  return reinterpret_cast<Entry>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// Process attach and detach of the engine (the module entry calls them).
BOOL MdwAttach(HINSTANCE module);
BOOL MdwDetach();

// The API lock (re-entrant for its thread).
void MdwEnterLock();
void MdwLeaveLock();
// Stores the display code's double-byte space in the session.
WCT* MdwSetDoubleSpace(WCT* session);
// The window word 0 of a session window or an I/O window.
WCT* MdwSessionOfWindow(HWND window);
PCT* MdwBlockOfWindow(HWND window);

// ---------------------------------------------------------------------------
// Request messages and router.
LRESULT MdwSendRequest(HWND* window, MdRequestNode* node);
LONG MdwPostRequest(int kind, HWND* window, MdRequestNode* node);
LRESULT MdwForwardSavedMessage(WCT* session, PCT* block, int toBlock);
LONG MdwRouteRequest(WORD code, MdRequestNode* request, WCT* session, PCT* block);
LONG MdwPostNotify(HWND window, void* data);

// ---------------------------------------------------------------------------
// Private heap and barcode reader.
// A zeroed block of the engine's heap, or null when the heap is exhausted
// (never -1: every caller of both halves tests for null).
void* MdwHeapAlloc(size_t size);
LONG MdwHeapFree(void* block);
LONG MdwLoadBarcodeReader(WCT* session);
void MdwFreeBarcodeReader(WCT* session);
LONG MdwOpenBarcodeReader(WCT* session, WORD port, WORD mode);
LONG MdwCloseBarcodeReader(WCT* session);
LONG MdwReadBarcode(WCT* session);
// Routes device data (a 128-byte heap block, owned by the frame dispatcher
// from then on) as code 160: cut at CR, LF or NUL, or after 128 characters.
LONG MdwRouteCardData(WCT* session, BYTE* data, BYTE deviceKind);

#define MD_DEVICE_INPUT_CARD 1
#define MD_DEVICE_INPUT_BARCODE 2
#define MD_DEVICE_DATA_SIZE 128

// ---------------------------------------------------------------------------
// Return-code box, environment and diagnostics.
// Called for every return code stored; it also remembers the site on this
// thread (the function identifier of the exception dump).
int MdwReportReturnCode(const char* code, int site);
DWORD MdwSearchDirsLength();
DWORD MdwGetSearchDirs(char* buffer, DWORD size);
DWORD MdwGetEnv(const char* name, char* buffer, DWORD size);
int MdwGetSystemCodeType();
int MdwCheckItemWindow(HWND window);
void MdwSetFailCode(WORD code);
// The last failure code, which the API reports with its next call.
WORD MdwGetFailCode();
DWORD MdwGetCurrentThreadId();
DWORD MdwGetCurrentDirectory(DWORD size, char* buffer);
int MdwMessageBox(const char* text, const char* caption);
void MdwWriteExceptionDump(WCT* session, const EXCEPTION_RECORD* record, WORD code, PCT* block,
                           const MdRequestNode* event);
void MdwWriteMemErrorLog(WCT* session, const char* tableName, const void* table, int kind, PCT* block);
void MdwDumpBlock(HANDLE file, const char* label, const void* block, size_t size);
void MdwWriteText(HANDLE file, const char* text);

// The date record of MdwGetLocalTime.
struct MdDateTime {
  WORD year, month, day, hour, minute, second;
};
LONG MdwGetLocalTime(MdDateTime* record);

// ---------------------------------------------------------------------------
// Files, URLs and programs.
#define MD_OPEN_CREATE 0x01
#define MD_OPEN_READ 0x02
#define MD_OPEN_WRITE 0x04
#define MD_FILE_FAILED (-1)

// A file of this layer: a Win32 handle for writing (and the dump), a
// UraHandle for reading.
typedef LONG_PTR MdFile;
struct MdFileTransfer {
  MdFile file;
  void* buffer;
  DWORD count;
};
struct MdSearchRequest {
  const char* path;
  const char* name;
  char* buffer;
  DWORD bufferLength;
  WCT* session;
};
struct MdDirectoryDump {
  const char* fileName;
  const char* folder;
  const char* heading;
};

MdFile MdwOpenFile(const char* name, DWORD* size, DWORD flags, WCT* session);
LONG MdwReadFile(const MdFileTransfer* transfer);
LONG MdwWriteFile(const MdFileTransfer* transfer);
LONG MdwCloseReadFile(MdFile file);
LONG MdwCloseFile(MdFile file);
DWORD MdwSeekFile(MdFile file, LONG distance, DWORD method);
DWORD MdwSearchPath(const MdSearchRequest* request);
INT MdwMakeUrl(const char* base, const char* relative, char* output, DWORD size, DWORD* needed, INT mode);
LONG MdwDeleteFile(const char* name);
LONG MdwCreateDirectory(const char* path);
LONG MdwCopyFile(const char* from, const char* to, BOOL failIfExists);
LONG MdwGetFileVersion(DWORD* mostSignificant, DWORD* leastSignificant);
LONG MdwShellExecute(const char* file);
DWORD MdwGetModulePath(char* buffer, DWORD size);
DWORD MdwGetTempPath(DWORD size, char* buffer);
LONG MdwListDirectory(const char* folder, HANDLE file);
LONG MdwWriteDirectoryDump(const MdDirectoryDump* dump);
int MdwModuleHook();

// ---------------------------------------------------------------------------
// Window procedures of the four classes. Until the frame, client, I/O-window
// and control Parts of this layer land, they route the engine's request and
// cancel messages and leave everything else to the default procedure.
LRESULT CALLBACK MdwFrameWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK MdwClientWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK MdwIOWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK MdwBlockWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK MdwCtrlWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// The OS level of a version word and platform (GetVersion, GetVersionExA).
WORD MdwOsLevel(DWORD versionWord, DWORD platformId);
// Builds the class names of the engine from its module file name.
void MdwBuildClassNames(const char* moduleFileName, MdwEngine& engine);
// The judge library's file name for the engine's module file name, or
// empty when the name is too short to carry it.
void MdwJudgeLibraryName(const char* moduleFileName, char* name, size_t size);
