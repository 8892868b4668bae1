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
// Dispatch records of the frame window (kind 5: BASE, B---) and of an I/O
// window (kind 6: I/OW, I---) around a request or a window event, with
// JAPN after a text-input event. hideText: the event's characters were
// typed into a field shown with the password character, and are written
// as blanks. The start answers 1 when the filter wrote the record.
#define MD_TRACE_FRAME 5
#define MD_TRACE_IO 6
bool MdfTraceSelects(WORD mask, const MdRequestNode* node);
LONG MdfTraceDispatch(int kind, LONG value, const MdRequestNode* node, bool hideText);
void MdfTraceDispatchEnd(int kind, LONG value, const MdRequestNode* node, bool hideText);
void MdfTraceFormName(const char* name);
// The I/O window's current field as an input step settles it (CURF).
void MdfTraceCursor(const PCT* partition);
// Compares count bytes of memory with what is expected: 0 when equal;
// otherwise "09" (site 3000) into returnCode and a memory-error record,
// -1.
LONG MdfCheckMemory(const void* memory, const void* expected, size_t count, char* returnCode, WCT* session,
                    const char* tableName, int kind, PCT* block);
