// Conditional print attributes of data items (the script's
// ATTRIBUTE_DEFINITION section) and the message numbers of the script
// library's error states.
#pragma once

#include "case_operator.h"
#include "q9tvscr1/script.h"
#include "run_table.h"

inline constexpr int ATTR_SECTION = 35;
inline constexpr int ATTR_KEYS = 5;
inline constexpr int ATTR_BYTES = 5;

// One conditional attribute of an item, in key order.
struct ZunAttrTbl {
  ZunCondTbl* pCond;
  int iKey;                 // 1 to 5
  char caAttr[ATTR_BYTES];  // double line, underline style, colour 1, colour 2, pattern
  BYTE caPad[3];
  ZunAttrTbl* pNext;
};

// The letters of the attribute indexes; an index outside a table gives its
// first entry.
extern const char ATTR_ITEM_COLOR_STR[];
extern const char ATTR_ITEM_PATTERN_STR[];
extern const char ATTR_ITEM_STYLEULINE_STR[];
extern const char ATTR_ITEM_DLINE_STR[];

// Kinds of PvErrMapByScript: what the failed call was.
enum : int { SCRIPT_ERR_OPEN = 0, SCRIPT_ERR_KEY = 1, SCRIPT_ERR_SECTION = 2 };

int MakeAttributeTbl(const char* scriptPath, ZunRunTbl* run, int nameLength, char** itemName, int* keyNumber);
void FreeAttributeTbl(ZunAttrTbl* first);
// One value of the section into a node: 0, 10, 175, 493 or 496.
int SubMakeAttributeTbl(char* value, int key, int nameLength, ZunAttrTbl** node);
int AttributeOperatorSet(ZunRunTbl* run, UsrRec* item, MedItem* med, char** operandText, char** itemName,
                         int* keyNumber);
int OperateAttribute(ZunRunTbl* run, int recordOffset, int occurrence);

// The message number of the handle's last error state for a call of the
// given kind (0 when there is nothing to report), traced when nonzero.
int PvErrMapByScript(PrScriptHandle handle, const char* source, int line, int kind, int unused);
// The message number of a state for a call of the given kind.
int PvErrMapScriptState(int state, int kind);
