// The calls of the session half that the window layer makes.
#pragma once

#include "display_records.h"

// List operations on a list head: link at the head or the tail (the tail
// form returns the node), take the first node off (null when empty),
// unlink a given node.
void MdfListPushFront(MdListHead* list, MdListLinks* node);
MdListLinks* MdfListAppend(MdListHead* list, MdListLinks* node);
MdListLinks* MdfListPopFront(MdListHead* list);
void MdfListUnlink(MdListHead* list, MdListLinks* node);

// A request node from the session's pool with its body zeroed, or null
// when the pool is empty.
MdRequestNode* MdfGetNode(WCT* session);
// Returns a node to the end of the session's free list.
void MdfFreeNode(WCT* session, MdRequestNode* node);
// Trace records POST (kind 7) and SEND (kind 8) of a message and its node.
void MdfTraceMessage(int kind, HWND window, const MdRequestNode* node);
// Trace record JUDG of a judged completion.
void MdfTraceJudge(HWND window, const DoldCompletion* completion);

#define MD_TRACE_POST 7
#define MD_TRACE_SEND 8

// The name of the form the I/O window shows, blank-padded to 8
// characters; blanks when it shows none.
void MdfShownFormName(const PCT* window, char name[8]);

// The exception dump's parts of the form the I/O window shows (nothing
// when it shows none): the record area, the form's header and constant
// area, the field and item table heads, then every field's elements.
void MdfDumpWindowForm(HANDLE file, const PCT* window);

// The value of count zoned characters (count at least 1); style 1 or 0
// names the overpunched sign convention of the last character.
LONG MdfZonedToInt(const char* digits, int count, int style);
// Posts a completion (kind at record byte 20, data from byte 28 + a
// pointer) to the window: 0, -2 no node, -1 the post failed.
LONG MdfPostCompletion(WCT* session, HWND* window, const BYTE record[80]);

// Path kinds of MdfPathKind, and the resolution of a file name against a
// ";"-separated folder list (URL bases searched with the URL options).
#define MD_PATH_URL_KIND 2
int MdfPathKind(const char* name);
LONG MdfResolvePath(const char* folders, const char* name, char* result, DWORD resultSize, const UraUrlOptions* url);

// The two characters of a return code into a feedback area's return code,
// with the site that set it.
void MdfSetReturnCode(char* returnCode, WORD code, int site);

// What the help of a session's current field shows: the help folder, the
// form's help file and the keyword (the current item's, else the form's
// default), in the session's record code; lengths in bytes. 0, or -1 when
// the form has no help file or no keyword.
struct MdHelpInfo {
  const char* folder;  // the session's help folder ("" none)
  const BYTE* file;
  WORD fileLength;
  const BYTE* keyword;
  WORD keywordLength;
};
LONG MdfGetHelpInfo(PCT* block, MdHelpInfo* info);
