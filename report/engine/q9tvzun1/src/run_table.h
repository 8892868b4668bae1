// The run table of one report run and the records the definition script
// parser builds into it: user items, paragraphs, conditions and statements,
// the form's item records, and the control break tables.
#pragma once

#include <cstddef>

#include "engine.h"
#include "q9tvdiv1/division.h"

struct MedItem;
struct ZunDbTbl;
struct ZunCaseTbl;
struct ZunConnectStrTbl;
struct ZunAttrTbl;

// Lengths of names and operands, terminator included.
inline constexpr size_t ZUN_NAME_SIZE = 91;
inline constexpr size_t ZUN_OPERAND_SIZE = 201;
inline constexpr size_t ZUN_PARTITION_SIZE = 36;
inline constexpr size_t ZUN_EXPR_SIZE = 1024;
inline constexpr size_t ZUN_COMMAND_SIZE = 128;
inline constexpr int ZUN_BREAK_LEVELS = 16;
inline constexpr short ZUN_NO_BREAK = 32767;
inline constexpr size_t ZUN_PACKED_SIZE = 19;

// Slots of the four tables the parser fills.
inline constexpr size_t ZUN_USR_SLOTS = 2001;
inline constexpr size_t ZUN_EXT_SLOTS = 256;
inline constexpr size_t ZUN_IF_SLOTS = 601;
inline constexpr size_t ZUN_PROC_SLOTS = 1024;

// Operator codes of user items.
enum : unsigned char {
  OPR_ADD = 1,
  OPR_SUB = 2,
  OPR_MUL = 3,
  OPR_DIV = 4,
  OPR_CAL = 5,
  OPR_SUM = 6,
  OPR_SPAGE = 7,
  OPR_LINE = 8,
  OPR_BODY = 9,
  OPR_BODYT = 10,
  OPR_ALL = 11,
  OPR_SET = 12,
  OPR_STPAGE = 13,
  OPR_CVTZ2C = 14,
  OPR_BPAGE = 15,
  OPR_BREAK = 16,
  OPR_MEAN = 17,
  OPR_MAX = 18,
  OPR_MIN = 19,
  OPR_CNT = 20,
  OPR_MEDIA = 21,
  OPR_BSUM = 22,
  OPR_TSUM = 23,
  OPR_DASH = 32,
  OPR_SHARED = 48,
  OPR_PAGE = 80,
  OPR_TPAGE = 81,
  OPR_PAGE_ALL = 82,
  OPR_TPAGE_ALL = 83,
  OPR_BTPAGE = 84,
  OPR_CASE = 96,
  OPR_HEADSTR = 97,
  OPR_TAILSTR = 98,
  OPR_XMEDIA = 99,
  OPR_CONNECTSTR = 100,
};

// Paragraph kinds.
enum : unsigned char {
  PARA_PAGE_HEAD = 1,
  PARA_CNTL_HEAD = 2,
  PARA_DETAIL = 3,
  PARA_CNTL_FOOT = 4,
  PARA_PAGE_FOOT = 5,
  PARA_EXTRA_HEAD = 6,
  PARA_EXTRA_FOOT = 7,
  PARA_REPORT_HEAD = 8,
  PARA_HEAD = 9,
  PARA_FRAME = 10,
  PARA_BODY = 11,
  PARA_FOOT = 12,
  PARA_EOF_HEAD = 13,
  PARA_EOF_FOOT = 14,
};

// One data item of the script's DATA FORMAT sections.
struct UsrRec {
  BYTE cRh;
  char caName[ZUN_NAME_SIZE];
  short sLength;
  BYTE cWork1;
  unsigned char cOpr;
  BYTE cMediaKind;
  BYTE cWork2;
  short sBreakLevel;
  short sRepeat;
  BYTE caWork3[2];
  char* pExpr;  // ZUN_EXPR_SIZE bytes
  short sPageBreakLevel;
  short sTpageBreakLevel;
  short sSumBreakLevel;
  char caOperand1[ZUN_OPERAND_SIZE];
  char caOperand2[ZUN_OPERAND_SIZE];
  BYTE caWork4[4];
  MedItem* pOperandItem;
  ZunCaseTbl* pCaseTbl;
  ZunConnectStrTbl* pConnectStrTbl;
  ZunAttrTbl* pAttrTbl;
};

struct IfRec;
struct ProcRec;

// One control paragraph of the CONTROL section.
struct ExtRec {
  BYTE cKind;
  char caName[ZUN_NAME_SIZE];
  char caPartition[ZUN_PARTITION_SIZE];
  IfRec** ppIf;      // its condition's slot, or null
  ProcRec** ppProc;  // its first statement's slot, or null
  BYTE cActive;      // set by the break detection of the section printers
};

// One clause of a condition; up to three are joined by AND.
struct IfClause {
  char caName[ZUN_NAME_SIZE];
  char caOpr[2];  // "= ", "!=", ... ; "EL" in the first clause for ELSE
  char caOperand[ZUN_OPERAND_SIZE];
};
inline constexpr int ZUN_IF_CLAUSES = 3;
struct IfRec {
  IfClause clause[ZUN_IF_CLAUSES];
};

// Statement kinds.
enum : BYTE { PROC_COMPUTE = 1, PROC_MOVE = 2, PROC_SET = 3 };
struct ProcRec {
  BYTE cKind;
  char caName[ZUN_NAME_SIZE];
  char caOperand[ZUN_OPERAND_SIZE];
};

// A record of the loaded form's fields (filled by the form load).
struct MedItem {
  char caName[ZUN_NAME_SIZE];
  char caShortName[7];
  BYTE cLayout;
  BYTE cType;
  BYTE cSign;
  BYTE cSubKind;
  BYTE cMark;
  WORD wLength;
  WORD wSlotWidth;
  WORD wDigits;
  WORD wResultScale;
  WORD wRecordLength;
  WORD wRecordOffset;
  WORD wFormValue;
  WORD wRepeat;
  char* pData;
  char* pInput;
  BYTE cBufferFlags;
  BYTE cGroupMark;
  char* pWork;
  unsigned char cOpr;
  char* pExpr;
  short sBreakLevel[3];  // BPAGE, BTPAGE, BSUM
  struct ItemTotalEntry* pBreakSum;
  char caOperand[2][ZUN_OPERAND_SIZE];
  BYTE* pAcc[5];  // 19-byte packed accumulators; [1] is the total of BSUM
  MedItem** ppMembers;
  char* pSubstitute;
  BYTE cBreakMessage;
  BYTE cAttrFlags;
  char* pLinkName;
  BYTE cExtFlag;
  MedItem* pOperandItem;
  ZunCaseTbl* pCaseList;
  ZunConnectStrTbl* pConnectStrList;
  ZunAttrTbl* pAttrList;
  // 1 for a field the form declares mixed, which the print engine reads
  // behind a 2-byte length; text fields that the long item names make M
  // items print their bytes as they stand.
  BYTE cLengthWord;
};
inline constexpr int MED_LEVEL_BPAGE = 0;
inline constexpr int MED_LEVEL_BTPAGE = 1;
inline constexpr int MED_LEVEL_BSUM = 2;
inline constexpr int MED_ACC_FIRST = 0;
inline constexpr int MED_ACC_TOTAL = 1;
inline constexpr int MED_ACC_COUNT = 2;

// Field types of MedItem::cType; MED_TYPE_SIGNED marks a signed numeric.
enum : BYTE {
  MED_TYPE_X = 2,
  MED_TYPE_N = 3,
  MED_TYPE_M = 4,
  MED_TYPE_NUMERIC = 5,
  MED_TYPE_POSTAL = 6,
  MED_TYPE_SIGNED = 0x80,
};
// Layout flags of MedItem::cLayout.
enum : BYTE {
  MED_LAYOUT_BODY = 0x01,
  MED_LAYOUT_MEMBER = 0x02,
  MED_LAYOUT_NO_USER_ITEM = 0x04,
  MED_LAYOUT_HEADER = 0x08,
};
// Attribute flags of MedItem::cAttrFlags.
enum : BYTE {
  MED_ATTR_COMPUTED_OFFSET = 0x01,
  MED_ATTR_LINKED_TO = 0x40,
  MED_ATTR_LINKS = 0x80,
};
// Buffer flags of MedItem::cBufferFlags.
enum : BYTE { MED_BUF_INPUT = 0x01, MED_BUF_WORK = 0x02, MED_BUF_GROUPED = 0x04 };
// Members of a repeating group and items of a partition.
inline constexpr int MED_MAX_MEMBERS = 256;
inline constexpr int MED_GROUP_ITEMS = 128;
inline constexpr int MED_PART_AREAS = 112;

// A group (a partition in the form library's terms) and the items in it.
struct MedGroup {
  char caShortName[7];
  BYTE cAttr1;  // bit 7 fixed line, else the line offset in the low 7 bits
  BYTE cAttr2;  // low 7 bits extra lines after the group; bit 7 a page end follows
  WORD wFixedLine;
  WORD wHeight;
  WORD wValue[2];
  BYTE cAttr3;
  BYTE cAttr4;
  char caName[7];  // the short name again
  BYTE cVariable;  // the group's height follows its items (variable height)
  int iItems;
  MedItem* pItems[MED_GROUP_ITEMS + 1];  // null-ended
};
// One area of a partition of a frame form and the groups inside it.
struct MedArea {
  WORD wValue[4];
  MedGroup** ppGroups;  // null-ended, room for every group of the form
  // Filled by the frame driver before the first page.
  WORD wLineLimit;    // where details and floating groups must end
  WORD wWorkHeight;   // the whole height, for fixed groups
};
struct ExtRec;
struct GrpSupQueue;
// A partition of a frame form (a frame): its areas in definition order and
// its run state while the frame driver places paragraphs in it.
struct MedPart {
  BYTE cKind;  // 0 a vertical frame, else horizontal
  char caName[7];
  int iAreas;
  MedArea* pAreas[MED_PART_AREAS + 1];  // null-ended
  ExtRec** ppResume;   // where the frame goes on on the next page, or null
  ExtRec** ppSaved;    // where a heading or footing interrupted the frame
  ExtRec** ppEopHead;  // the frame's end-of-page and end-of-frame paragraphs
  ExtRec** ppEofHead;
  ExtRec** ppEopFoot;
  ExtRec** ppEofFoot;
  GrpSupQueue* pGrpQueue;  // the frame's group indication, or null
  BYTE cOverflow;          // a partition did not fit once
};

// Control break tables: pages of each group for BTPAGE, sums of each group
// for BSUM, one node a group in the counting pass.
struct PageNode {
  PageNode* pPrev;
  PageNode* pNext;
  int iValue;
};
struct BreakPageLevel {
  PageNode* pFirst;
  PageNode* pCurrent;
  int iCounter;
  BYTE cPending;
  BYTE cDone;
  BYTE caPad[2];
};
struct BreakPageTbl {
  BreakPageLevel level[ZUN_BREAK_LEVELS];
};
struct SumNode {
  SumNode* pPrev;
  SumNode* pNext;
  BYTE caValue[ZUN_PACKED_SIZE];
  BYTE cPad;
};
struct LevelTotalEntry {
  SumNode* pFirst;
  SumNode* pCurrent;
  BYTE cPending;
  BYTE cDone;
  BYTE caPad[2];
};
struct LevelTotalTbl {
  LevelTotalEntry level[ZUN_BREAK_LEVELS];
};
inline constexpr size_t ZUN_TOTAL_NAME_SIZE = 112;
inline constexpr BYTE ZUN_TOTAL_END = 0xFF;
struct ItemTotalEntry {
  LevelTotalTbl* pLevels;
  char caName[ZUN_TOTAL_NAME_SIZE];
};

// Item name modes.
enum : BYTE { ITEMTYPE_AN = 1, ITEMTYPE_IT = 2, ITEMTYPE_LONG = 3 };
// Input formats.
enum : BYTE { FIELD_VARIABLE = 1, FIELD_FIXED = 2, FIELD_CSV = 3, FIELD_PRO = 4, FIELD_XML = 5 };
// Delimiter codes beside a character.
enum : BYTE { DELIM_NONE = 1, DELIM_SPACES = 2 };

// The group indication queue (group_indication.h): elements in ascending
// level order.
struct GrpSupElement {
  GrpSupElement* pNext;
  GrpSupElement** ppPrev;  // the previous element's next field, or the header's first-element field
  MedItem* pItem;
  DWORD dwLevel;
  char caName[ZUN_NAME_SIZE];
  BYTE cBreak;
  BYTE cChanged;
};

struct GrpSupQueue {
  int iCount;
  GrpSupElement** ppLast;  // the last element's next field; the first-element field when empty
  GrpSupElement* pFirst;
  DWORD dwReserved;
};

// The run table of one report run. Later parts of the run add their fields.
struct ZunRunTbl {
  BYTE cMode;
  char caPrtInf[261];
  char caMedName[9];
  char caMedDir[781];
  char caMedSuf[5];
  BYTE cItemType;
  char caDataFile[261];
  BYTE cFieldType;
  BYTE cDelimiter;
  BYTE cRound;
  BYTE cPaging;
  BYTE cCurrency;
  BYTE cGroupItemData;
  UsrRec** ppUsrTbl;
  ExtRec** ppExtTbl;
  ExtRec** ppPageHead;
  ExtRec** ppPageFoot;
  ExtRec** ppEopHead;
  ExtRec** ppEopFoot;
  ExtRec** ppBody;
  char* pBefExec;
  char* pAftExec;
  ZunDbTbl* pDbTbl;
  PvEnvTbl* pEnvTbl;
  int iRhCount;
  // Control breaks.
  BreakPageTbl* pBreakTbl;
  ItemTotalEntry* pItemTotalTbl;
  short sBreakLevelNow;
  MedItem* pBreakItem[ZUN_BREAK_LEVELS];
  MedItem** pMedTbl;  // the form's items, null-ended
  // The loaded form (set by MedInfo).
  MedGroup** pGrpTbl;  // the form's groups, null-ended
  MedPart** pPartTbl;  // the partitions of newer editions, null-ended
  int iMedSlots;       // slots of pMedTbl
  int iGrpSlots;       // slots of pGrpTbl
  BYTE cMedKind;       // form kind (after the classification)
  WORD wPageValue;
  BYTE cFormType;  // 6: frame form
  WORD wBodyLines;
  WORD wConstB;
  WORD wConstA;
  BYTE cConstByte;
  BYTE cOutKind;
  WORD wOutValue[2];  // only for output kind 15
  BYTE cPrefix;       // record prefix before every field: 0, 3 or 5 bytes
  // The output record's layout and the input records.
  BYTE cOutputCodeKind;  // 1 or 2
  int iLineWidth;        // bytes of one body line in the output record
  Zun1Win32File* fpIn;   // the data file (or the XML record file)
  Zun1Win32File* fpTmp;  // the counting pass's copy of database and server records
  BYTE cPageBreak;       // the record ended with a form feed
  BYTE cPendingEnd;      // 0, 1 (the record in hand is the last) or 2 (the end is pending)
  char caFrameId[6];     // frame forms with XML input
  GrpSupQueue grpQueue;  // the grouped items of the detail partitions
  // The report run's own fields.
  BYTE cPartMark;        // the form marks its partitions with 0x80
  BYTE cVariableHeight;  // the form has a partition of variable height
  BYTE cGroupBreakCom;   // PRPRINT FLAG's GROUP-BREAK-COM is 1
  BYTE cItemDivision;    // division at every change of the division item
  WORD wDataLength;      // the sum of the lengths of the data items in use
  WORD wRecLen;          // length of one output record
  int iPageDivision;     // pages per division, 0 for none
  int iDivItem;          // index in pMedTbl of the division item, -1 for none
  char* pDivValue[2];    // the two division values of PrGetDivisionInfo
  char* pDivItemData;    // the division item's data of the current record
  BYTE cDivisionPending;  // the division item changed: the next part starts at a page end
  DWORD dwAutoTitleNumber;               // running number of the last automatic title
  char caAutoTitleKey[DIV_TITLE_SIZE];   // the item value of the last automatic title
  MedItem* pScratch[18];
  void* pSession;               // the print session, null while none is open
  Zun1Win32File* fpRecordCopy;  // the counting pass's copy of standard input
  char* pRecBuf[2];             // two record buffers of wRecLen bytes
  char* pFormWork;              // work buffer of a variable-height form
  void* pItemOprTbl;
  // The section printers' page state.
  BYTE cExtraLine;          // second attribute byte of the last written partition (bit 7: a page end follows)
  BYTE cForcedPage;         // the record just read ended with a form feed
  BYTE cFootPrinted;        // a page or control foot was printed since the last detail
  BYTE cSuppressSave;       // group indication saves the next detail's values
  BYTE cPreviousSplit;      // the items hold the previous record's values for the feet of a break
  BYTE cBreakMessage;       // caBreakMessage holds the text of the key that broke
  char caBreakMessage[ZUN_OPERAND_SIZE];
  int iRunPage;             // pages of the run so far
  int iPageLimit;           // the page-footing line of a summary form
  // Frame forms.
  struct FrameEntry** ppFrameTbl;  // one entry a FRAME paragraph, null-ended
  int iLinesAfter;                 // lines after the last written partition
  BYTE cNewPage;                   // the record placed last asked for a new page
};

// One frame of a frame form's script: its FRAME paragraph, the paragraphs
// that follow it up to the next FRAME or BODY, and its partition.
struct FrameEntry {
  ExtRec** ppFrame;
  int iParagraphs;
  MedPart* pPart;
  BYTE cDone;  // the frame takes nothing more on this page
};

// The tables the report run owns and the parser fills.
extern UsrRec* pUsrTbl[ZUN_USR_SLOTS];
extern ExtRec* pExtTbl[ZUN_EXT_SLOTS];
extern IfRec* pIfTbl[ZUN_IF_SLOTS];
extern ProcRec* pProcTbl[ZUN_PROC_SLOTS];

// Run globals the parser reads and sets.
extern int iTpgeNo;               // the counting pass of total pages is running
extern int iTpage;                // total-page mode: 0 none, 1 needed, 2 page count, 3 over all forms
extern BYTE cPrtf;                // 2: the printer driver was given by option
extern BYTE cMedf;                // the form was given by option
extern int iOvlpf;                // an OVLPDIR line was written
extern int iViewFlag;             // preview
extern Zun1Win32File* fpPrtCsen;  // the print control file
extern int iSheelf;
extern int iZeroDiv;
extern int iNotPrBar;
extern int iPrintDiv;
extern int iConditionf;
extern char cWarn;
// The report run's globals.
extern int iSvrFlag;   // the run mode, 0 for modes 10 to 12
extern int MsgBoxFlag;
extern char cWeb;      // _QW_ID is set
extern int iWebStartPage;
extern int iWebEndPage;
extern BYTE cQidSet;   // the script set DOLPQID
extern char caPrtCsen[261];   // the print control file
extern char caZunName[261];   // the script path
extern char caDataFile[261];  // the data path of the run
