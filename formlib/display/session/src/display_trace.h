// The display trace's writers (docs/display-trace.md).
#pragma once

#include "session_calls.h"

// Trace mask bits of the log header (from TRACECNTL).
#define MD_TRACE_MASK_B 0x4000
#define MD_TRACE_MASK_C 0x0800
#define MD_TRACE_MASK_K 0x2000
#define MD_TRACE_MASK_M 0x8000
#define MD_TRACE_MASK_T 0x1000

// Starts the trace when the block asks for it and it is off: 0, or -1.
LONG MdfTraceOpen(const MdWindowInfo* info);
bool MdfTraceIsOn();
WORD MdfTraceMask();
void MdfTraceCloseIfIdle();
LONG MdfTraceWrite(const BYTE record[32]);
// Kinds 1 CLOS, 2 READ, 3 WRIT, 4 CANR.
void MdfTraceRequest(int kind, const WCT* session, const MpFeedbackArea* feedback);
// Kinds 0 OPEN (sessionOrOpen the open area), 2 R---, 3 W---, 4 C---.
void MdfTraceReturn(int kind, LONG_PTR result, const void* sessionOrOpen, const MpFeedbackArea* feedback);
void MdfTraceLoop();
void MdfTraceReturnCode(const char* code, int site);
void MdfTraceRecordData(const void* data, DWORD length);
void MdfTraceWindowInfo(const MdWindowInfo* block);
void MdfTraceWindowInfoFile(const char* name);
void MdfTraceFile(const char* name);
void MdfTraceText(const char tag[5], const char* text, size_t length);
void MdfTraceInstallInfo();
