// The XML input bridge: the parser thread of the XML parser library writes
// length-framed records into a temporary record file, which the engine
// reads back one record at a time.
#pragma once

#include "engine.h"
#include "entry_options.h"
#include "w32base/sync.h"

// The parser record of one engine call; its address is the thread's
// argument. The strings are copies that live in the same block.
struct ZunXmlParser {
  char caMark[4];  // "PXML"
  HANDLE hRecordFile;
  HANDLE hWorkFile;
  HANDLE hThread;
  DWORD dwThreadId;
  DWORD dwOptions;  // ZUN_XML_*
  int iInCode;
  char* pResDir;
  char* pReportName;
  char* pXmlFile;
  char* pXmlRoot;
  char* pRecordFile;
  // Set by the thread: its status when it ends, and the file name that its
  // status messages name (null: the XML data file).
  volatile LONG lThreadStatus;
  char* pErrorFile;
  HANDLE hDataEvent;  // auto-reset: the thread wrote data
  HANDLE hStopEvent;  // manual-reset: the engine asks the thread to stop
  BYTE cKeepRecordFile;  // the record file goes back to the caller
};
inline constexpr DWORD ZUN_XML_EXTERNAL_PARAMETERS = 0x01;
inline constexpr DWORD ZUN_XML_VALIDATION = 0x02;

// The thread routine: the XML parser library's entry of ordinal 1, or the
// routine a test installs in its place (null restores the library's).
LPTHREAD_START_ROUTINE ZunXmlParserRoutine();
void ZunSetXmlParserRoutine(LPTHREAD_START_ROUTINE routine);

// CreateZunXmlParser and CloseZunXmlParser are declared with the entry's
// calls (entry_options.h); the data path buffer holds 261 bytes.
// 1 one record in buffer (not terminated), 0 no more records, -1 error.
int ReadZunXmlData(void* parser, char* buffer, size_t size, Zun1Win32File* recordFile);
int SubReadZunXmlData(ZunXmlParser* parser, char* destination, size_t count, Zun1Win32File* recordFile);
int SubCheckParserThread(ZunXmlParser* parser);
// A new temporary file's path (261 bytes from Pvfralloc), or null after a
// message.
char* SubGetTmpFilePath(const char* prefix);
// The record file outlives the parser: its path went back to the caller.
void ZunXmlKeepRecordFile(void* parser);
int SubZunerrFromGetLastError(DWORD error, const char* function, const char* source, DWORD line);
int SubZunerrFromThreadStatus(const ZunXmlParser* parser, LONG status, const char* function);
