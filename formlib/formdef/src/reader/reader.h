// Internal declarations of the form-definition reader: codes, the layout
// tables, the conversion state and the helpers its parts share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "q9tvsmda/q9tvsmda.h"

namespace fdr {

// ---- result codes ------------------------------------------------------------
enum Code : int {
  kOk = 0,
  kShortRead = -204,
  kOpenOther = -222,
  kCloseFailed = -221,
  kBadCodeByte = -251,
  kBadEdition = -252,
  kTooLarge = -253,
  kBadHeader = -254,
  kWriteShort = -305,
  kWriteClose = -321,
  kWriteTooLarge = -353,
  kNoMemory = -401,
  kBadRequest = -901,   // also: a table whose structure points outside its data
  kBadField = -903,
  kTextOther = -905,
  kNeedsLibrary = -109,
  kTextTooLong = -116,
};

constexpr int kTables = 72;      // rows 0 (header) to 71
constexpr int kScratch = 0x20000;

// ---- big- and little-endian values --------------------------------------------
inline unsigned get16(const BYTE* p, bool little) {
  return little ? unsigned(p[0]) | unsigned(p[1]) << 8 : unsigned(p[0]) << 8 | p[1];
}
inline DWORD get32(const BYTE* p, bool little) {
  return little ? DWORD(p[0]) | DWORD(p[1]) << 8 | DWORD(p[2]) << 16 | DWORD(p[3]) << 24
                : DWORD(p[0]) << 24 | DWORD(p[1]) << 16 | DWORD(p[2]) << 8 | p[3];
}
inline void put16(BYTE* p, unsigned v, bool little) {
  if (little) {
    p[0] = BYTE(v);
    p[1] = BYTE(v >> 8);
  } else {
    p[0] = BYTE(v >> 8);
    p[1] = BYTE(v);
  }
}
inline void put32(BYTE* p, DWORD v, bool little) {
  if (little) {
    for (int i = 0; i < 4; ++i) p[i] = BYTE(v >> (8 * i));
  } else {
    for (int i = 0; i < 4; ++i) p[i] = BYTE(v >> (24 - 8 * i));
  }
}

// ---- layout tables --------------------------------------------------------------
struct TableRow {  // 12 bytes, as the context's table list holds them
  WORD posSlot;
  WORD lenSlot;
  BYTE layout;
  BYTE endClass;
  BYTE converter;
  BYTE zero1;
  WORD mask;
  WORD zero2;
};
static_assert(sizeof(TableRow) == 12);

struct Layout {  // field count, first template, record size, repeat count
  WORD fields;
  WORD first;
  WORD size;
  WORD repeat;
};

struct Template {  // element size, offset, count, conversion kind
  WORD size;
  WORD offset;
  WORD count;
  WORD kind;
};

constexpr int kLayoutCount = 156;
constexpr int kTemplateCount = 400;
constexpr int kPairMasks = 64;

// Conversion kinds of the field templates and the table masks.
constexpr WORD kMixedText = 0x8000, kDoubleText = 0x4000, kSingleText = 0x2000, kInt16 = 0x1000,
               kInt32 = 0x0800, kZoned = 0x0400;

// The work areas of one fcrmain or fcwmain, hung on the context.
struct WorkAreas {
  TableRow rows[kTables];
  Layout layouts[kLayoutCount];
  Template templates[kTemplateCount];
  WORD pairMasks[kPairMasks];
};

void zeroWorkAreas(FormDefContext* context, WorkAreas* work);
INT fcrlayouttbl(FormDefContext* context);
INT fcrtbllist(FormDefContext* context, int orderA);
inline TableRow* rows(FormDefContext* c) { return static_cast<TableRow*>(c->tableList); }
inline Layout* layouts(FormDefContext* c) { return static_cast<Layout*>(c->layouts); }
inline Template* templates(FormDefContext* c) { return static_cast<Template*>(c->templates); }
inline WORD* pairMasks(FormDefContext* c) { return static_cast<WORD*>(c->pairMasks); }

// ---- the conversion state -------------------------------------------------------
// The kanji conversion session of one read or write, released at its end.
struct KanjiSession {
  miconv_session block{};
  KanjiSession() = default;
  KanjiSession(const KanjiSession&) = delete;
  KanjiSession& operator=(const KanjiSession&) = delete;
  ~KanjiSession() { miconv_relase(&block); }
};

// The conversion parameters and working fields, cleared before each pass.
struct ConvParams {
  const BYTE* sub1;
  const BYTE* sub2;
  BYTE keep25, keep26;
  BYTE passIn, passOut;
  BYTE pair;
  BYTE order;
  BYTE kind;
  BYTE edition;
  BYTE textForm;
  BYTE mode;
  BYTE fileNum;
  BYTE targetNum;
  BYTE sub1Buf[4];
  BYTE sub2Buf[4];
  // working fields of the converters
  DWORD outLen;
  WORD curMask;
  BYTE curTable;
  BYTE valueOrder;  // 1: converted values are little-endian
  BYTE startMod4;
  WORD effective;   // the effective conversion value (code-pair mask and kinds)
  bool write() const { return passIn == 3; }
};

// The state of one read or write: its parameters and its kanji session,
// which lives through both passes of a read.
struct ConvState : ConvParams {
  KanjiSession kanji;
  void clearParameters() { static_cast<ConvParams&>(*this) = ConvParams{}; }
};

// File code and target code of a state's code pair (target 128 keeps the code).
struct CodePair {
  int file;
  int target;
};
// target 128 stores fileCode * 9, which reads back as target = fileCode.
inline CodePair codePair(const ConvState& s) { return {s.pair / 8, s.pair % 8}; }
// The code a conversion writes: the file's on a write, the target's on a read.
inline int outputCode(const ConvState& s) {
  const CodePair cp = codePair(s);
  return s.write() ? cp.file : cp.target;
}

// ---- memory blocks, status, cleanup -------------------------------------------
INT frseterr(INT code, FormDefDiag* diag);
INT fcrchkpath(FormDefRequest* request, FormDefDiag* diag);
INT fcwchkpath(FormDefRequest* request, FormDefContext* context, FormDefDiag* diag);
INT fcrcleanup(FormDefRequest* request, FormDefRequest* other, FormDefContext* context, FormDefDiag* diag);
int openErrorCode(DWORD error);
// Closes the request's file and forgets its handle and open state; false
// when the close fails.
bool closeRequestFile(FormDefRequest* request);

// ---- header ------------------------------------------------------------------------
int headerSize(const BYTE* header);  // 256, 384 or 1024 by bytes 9 and 13
INT fcrchkhdr(const BYTE* header, FormDefRequest* request);

// ---- header slot operations -------------------------------------------------------
INT fcrhdrflag(FormDefContext* context, int which, int flagKind);
void fcrlenfrompos(FormDefContext* context, int sameOrder);
void fcrputlen(FormDefContext* context, int sameOrder);
void fcrgetpos(FormDefContext* context, DWORD* positions, int sameOrder);
void fcrputpos(FormDefContext* context, const DWORD* positions, int sameOrder);
void fcrputaddr(FormDefContext* context, int sameOrder);
void fcrrotate(FormDefContext* context, int direction);
bool slotCounts(FormDefContext* context, unsigned slot);
INT fcrplace(FormDefContext* context, bool converted, int table);
INT fcrnewblk(FormDefContext* context, FormDefDiag* diag);
// Room for the pointer table that FormDefTable reads, after the header:
// each table's address, then its position in the converted file and its
// length (which the queries use to keep every read inside its table).
constexpr int kAddressTable = kTables * int(sizeof(BYTE*) + 2 * sizeof(DWORD));
inline int addressTableOffset(int headerLength) { return (headerLength + 7) & ~7; }
struct TablePlace {
  const BYTE* data;  // null when the table is absent or the form was read without the fix-up
  DWORD position;
  DWORD length;
};
TablePlace tablePlace(const BYTE* header, int table);

// ---- field conversion ---------------------------------------------------------
// Output sink bounded by the scratch: every write checks its room.
struct Out {
  BYTE* base;
  DWORD cap;
  DWORD len;
  bool room(DWORD n) const { return n <= cap && len <= cap - n; }
};
// Input bounded by its table.
struct In {
  const BYTE* base;
  DWORD len;
  bool has(DWORD at, DWORD n) const { return at <= len && n <= len - at; }
};

WORD effectiveValue(const ConvState& s, const WORD* pairMasks);
int convertRecords(const BYTE* src, DWORD srcRoom, Out& out, const Layout& layout, int count, ConvState& s,
                   FormDefContext* context, FormDefDiag* diag);
int convertFields(const BYTE* src, DWORD srcRoom, Out& out, int fieldCount, int firstTemplate, ConvState& s,
                  FormDefContext* context, FormDefDiag* diag, DWORD* consumed);
int convertZoned(const BYTE* src, BYTE* dst, int n, const ConvState& s);
int convertText(WORD kind, const BYTE* src, int length, Out& out, ConvState& s, FormDefDiag* diag);
int endBytes(Out& out, DWORD endPosition, int endClass);

// ---- pools ------------------------------------------------------------------------
// What the item-data pool converter needs of the driver: the converted
// items and attributes (whose references it rewrites) and table 11's old and
// new positions.
struct ItemPool {
  ConvState& s;
  FormDefContext* c;
  FormDefDiag* diag;
  BYTE* items;
  DWORD itemsLength;
  const BYTE* attrs;
  DWORD attrsLength;
  DWORD attrPosition;  // table 10's position in the source
  DWORD oldPosition;   // table 11's position in the source
  DWORD newPosition;   // table 11's position in the converted file
  bool large;
  int headerKind;
  bool rawLittle;
};
// Calls visit(item) on each 16-byte item of table 9 up to the one that
// begins with 0xFFFF; the first negative answer ends the walk and is given.
template <typename Visit>
int forEachItem(const ItemPool& pool, Visit visit) {
  const bool lt = pool.s.valueOrder == 1;
  for (DWORD at = 0; at + 16 <= pool.itemsLength; at += 16) {
    BYTE* item = pool.items + at;
    if (get16(item, lt) == 0xFFFF) break;
    const int r = visit(item);
    if (r < 0) return r;
  }
  return 0;
}
// The attribute record (table 10) of a converted item, or null when its
// `need` bytes lie outside table 10.
const BYTE* attributeOf(const ItemPool& pool, const BYTE* item, DWORD need);
// Does the item's data reference lead into table 14?
bool refersToTable14(const ItemPool& pool, unsigned ref, BYTE type);
// The table-14 record that such a reference leads to, or null when its
// `need` bytes lie outside table 14.
BYTE* table14Record(const ItemPool& pool, const FormDefDirEntry& t14, unsigned ref, DWORD need);
int convertItemPool(ItemPool& pool, In in, Out& out);
// Table 15: the texts of table-14 records that items and table-13 records
// reach; table 19: the short data of table-18 records.
int convertTextPool(ItemPool& pool, const FormDefDirEntry& t13, const FormDefDirEntry& t14, const BYTE* header, In in,
                    Out& out);
int convertShortDataPool(ItemPool& pool, const FormDefDirEntry& t14, const FormDefDirEntry& t18, In in, Out& out);

// ---- strings and described data ---------------------------------------------------
struct TableIo {
  ConvState& s;
  FormDefContext* c;
  FormDefDiag* diag;
  bool rawLittle;  // raw tables are little-endian (the write road, order 0)
};
// Keeps at most `width` bytes of a converted text without splitting a
// character of the target code; returns the number of bytes given up.
DWORD safeCut(BYTE* text, DWORD width, int target);
int convertStringTable(TableIo& io, const Layout& base, const Layout& entry, In in, Out& out);
int convertOneString(TableIo& io, const Layout& head, In in, Out& out);
int convertDescribedData(TableIo& io, In in, const FormDefDirEntry& description, Out& out);
// One pool string at `at` (16-bit length, text) behind its new 2-byte length,
// cut to 255 bytes with `cutFlag`.
int convertPoolString(TableIo& io, In in, DWORD at, Out& out, int cutFlag);
int convertStringPool(ItemPool& pool, const FormDefDirEntry& t14, const FormDefDirEntry& t16, const Layout& head,
                      In in, Out& out);

// ---- the table conversion driver ----------------------------------------------
struct HeaderBlock {
  BYTE* data;
  HGLOBAL handle;
  DWORD size;
  WORD length;
};
int convertForm(ConvState& s, FormDefContext* context, HeaderBlock* pass1Header, FormDefDiag* diag);
INT fcrsetconv(FormDefRequest* request, ConvState* state, FormDefDiag* diag, int passIn, int passOut);

}  // namespace fdr
