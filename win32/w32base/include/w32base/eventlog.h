// Reading the event log: the records that ReportEventA appended, read back
// one after another or from a record number, forwards or backwards, and
// copied to a backup file.
#pragma once

#include "w32base/types.h"

#define EVENTLOG_SEQUENTIAL_READ 0x0001u
#define EVENTLOG_SEEK_READ 0x0002u
#define EVENTLOG_FORWARDS_READ 0x0004u
#define EVENTLOG_BACKWARDS_READ 0x0008u

// A record as ReadEventLogA returns it: the fixed part, then the source and
// computer names, the strings and the data at the offsets it gives, and
// its length again in its last four bytes.
typedef struct _EVENTLOGRECORD {
  DWORD Length;
  DWORD Reserved;
  DWORD RecordNumber;
  DWORD TimeGenerated;
  DWORD TimeWritten;
  DWORD EventID;
  WORD EventType;
  WORD NumStrings;
  WORD EventCategory;
  WORD ReservedFlags;
  DWORD ClosingRecordNumber;
  DWORD StringOffset;
  DWORD UserSidLength;
  DWORD UserSidOffset;
  DWORD DataLength;
  DWORD DataOffset;
} EVENTLOGRECORD, *PEVENTLOGRECORD;

W32API HANDLE WINAPI OpenEventLogA(LPCSTR lpUNCServerName, LPCSTR lpSourceName);
W32API BOOL WINAPI ReadEventLogA(HANDLE hEventLog, DWORD dwReadFlags, DWORD dwRecordOffset, LPVOID lpBuffer,
                                 DWORD nNumberOfBytesToRead, DWORD* pnBytesRead, DWORD* pnMinNumberOfBytesNeeded);
W32API BOOL WINAPI BackupEventLogA(HANDLE hEventLog, LPCSTR lpBackupFileName);
W32API BOOL WINAPI GetNumberOfEventLogRecords(HANDLE hEventLog, PDWORD NumberOfRecords);
W32API BOOL WINAPI GetOldestEventLogRecord(HANDLE hEventLog, PDWORD OldestRecord);
W32API BOOL WINAPI CloseEventLog(HANDLE hEventLog);

#define OpenEventLog OpenEventLogA
#define ReadEventLog ReadEventLogA
#define BackupEventLog BackupEventLogA
