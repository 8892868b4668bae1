// The definition script parser, its condition and statement tables, and the
// calls it makes into the run's database table and the item operators.
#pragma once

#include "run_table.h"

// Reads the definition script at path into the run table and the tables it
// points to; mode's low byte 0 reads everything, any other value only the
// environment part. 0, or -1 after the error was reported.
int ScriptInfo(const char* path, ZunRunTbl* run, ProcRec** procTbl, IfRec** ifTbl, int mode);
// Fills every environment setting the script left open from config.zun.
int ConfigInfo(ZunRunTbl* run);
// Frees every record the parser made in the run's tables and clears the
// slots; the command blocks go with the run pool (ZunFree).
void PvScriptTblFree(ZunRunTbl* run, ProcRec** procTbl, IfRec** ifTbl);
// 0 when line begins with a key of the print environment file, else -1.
int PrtWordCheck(const char* line);

// A parenthesised condition at text into a record stored in *slot. Returns
// the address after the condition, nullptr when it is malformed, or
// IF_INFO_NO_MEMORY after message 10.
#define IF_INFO_NO_MEMORY (reinterpret_cast<char*>(-1))
char* IfInfo(char* text, IfRec** slot, int nameLength, long lineNo);
// One statement line into the slots from slot on, never at or past end.
// Returns the slot after the last record stored, nullptr after a message.
ProcRec** ProcInfo(char* line, ProcRec** slot, int nameLength, long lineNo, ProcRec** end);

// The comparison operators, two-character forms first.
struct ExprTableRow {
  int iCode;
  const char* pText;
  int iLength;
};
inline constexpr int EXPRTABLESIZE = 6;
extern const ExprTableRow ExprTable[EXPRTABLESIZE];
// The special right operands of conditions.
struct SpecialParamRow {
  int iCode;
  const char* pName;
  int iLength;
};
inline constexpr int SPPARAMTABLESIZE = 2;
extern const SpecialParamRow SpecialParamTable[SPPARAMTABLESIZE];

// The CASE and CONNECTSTR item parsers: 0 with *end behind what they read,
// 10 for no memory, or an error code.
int MakeCaseTbl(char* text, char** end, UsrRec* item, int nameLength);
int MakeConnectStrTbl(char* text, char** end, UsrRec* item, int nameLength);

// The run's pool of zeroed blocks, freed all at once when the run ends.
void* ZunAlloc(size_t bytes);
int ZunFree();
