// The string operators of M items. Text is copied in whole characters of
// the run's input code, and each segment loses its trailing blanks.
#include "string_operators.h"

#include <cstring>
#include <string>

#include "arithmetic.h"
#include "form_load.h"
#include "case_operator.h"
#include "q9tvchcv/char_conv.h"
#include "script_text.h"

namespace {

// Handles the string operators in three steps that must run in order. Parsing turns the text of
// CONNECTSTR into a list of parts on the UsrRec. Binding checks the item types and stores the
// operands, item links and mark in the MedItem. The run step reads only what binding stored there:
// for a record and occurrence it describes each source as a Segment, copies it clipped to the
// field's wLength and fills the rest of the field. Parsing and binding report failure with the
// positive codes below, the run step with -1.
constexpr int kNoMemory = 10;
constexpr int kNotFound = 53;
constexpr int kBadArgument = 175;
constexpr int kMalformed = 304;
constexpr int kWrongItem = 305;
constexpr BYTE kTypeM = 4;
constexpr size_t kTextRoom = 2000;
constexpr const char* kWord = "CONNECTSTR";

// Reads parts until one isn't followed by a comma, then requires the closing parenthesis and the
// end of the text. Each node is linked before its part is read, so after a failure the caller can
// still reach and free the whole list.
int SubMakeConnectStrTbl(char** p, UsrRec* item, int nameLength) {
  ZunConnectStrTbl** link = &item->pConnectStrTbl;
  int commas = 0;
  for (;; ++commas) {
    auto* node = static_cast<ZunConnectStrTbl*>(Pvfralloc(sizeof(ZunConnectStrTbl)));
    if (!node) return kNoMemory;
    *link = node;
    link = &node->pNext;
    int kind = 0;
    if (const int rc =
            SubSkipParameter(p, CASE_KIND_LITERAL | CASE_KIND_ITEM | CASE_KIND_SPACE, nameLength, node->caText, &kind))
      return rc;
    zunscript::skipBlanks(*p);
    if (**p != ',') break;
    ++*p;
    zunscript::skipBlanks(*p);
  }
  // At least two parts are needed: (A,B) leaves the loop with commas at 1, (A) with 0 and is
  // refused.
  if (commas < 1) return kMalformed;
  if (const int rc = SubExpect(p, ')')) return rc;
  return **p == '\0' ? 0 : kMalformed;
}

bool isStringType(BYTE type) { return type == 2 || type == 3 || type == 4; }

// An item operand of a string operator: 0, 53 or 305.
int stringItem(ZunRunTbl* run, const char* name, MedItem** out) {
  MedItem* item = SubSearchMedTbl(run, name);
  if (!item) return kNotFound;
  if (!isStringType(item->cType) || (item->cLayout & 0x0A)) return kWrongItem;
  *out = item;
  return 0;
}

// The operand of HEADSTR, TAILSTR and XMEDIA: a quoted literal or a string item.
int bindOperand(ZunRunTbl* run, UsrRec* item, MedItem* med) {
  if (!run || !item || !med) return kBadArgument;
  if (!isStringType(med->cType)) return kWrongItem;
  const char* operand = item->caOperand1;
  MedItem* linked = nullptr;
  if (operand[0] != '"') {
    // Without a quote the operand must be an item name; an empty one or one that starts like a
    // number is refused before the lookup.
    if (operand[0] == '\0' || zunscript::startsNumber(operand[0])) return kWrongItem;
    if (const int rc = stringItem(run, operand, &linked)) return rc;
  }
  std::memcpy(med->caOperand[0], operand, ZUN_OPERAND_SIZE);
  item->pOperandItem = med->pOperandItem = linked;
  return 0;
}

// True for fields whose first two bytes hold the length of the text, high byte first.
bool lengthPrefixed(const ZunRunTbl* run, const MedItem* med) {
  return run->pEnvTbl && run->pEnvTbl->cBarNlEnd == 2 && (med->cSubKind == 9 || med->cSubKind == 198);
}

// The mark lies cPrefix bytes in front of the field; with cPrefix 0 there is none, and callers
// must test for null.
char* markOf(const ZunRunTbl* run, char* field) { return run->cPrefix ? field - run->cPrefix : nullptr; }

// Copies whole characters of a segment into the room; the bytes copied, or
// -1 after a trace.
int copyChars(ZunRunTbl* run, char* dest, const char* src, int length, int room) {
  // Clipping can leave half a character at the end. It isn't copied, so the result may be below
  // both length and room, and callers advance by the returned count.
  if (length > room) length = room;
  if (length <= 0) return 0;
  auto* env = run->pEnvTbl ? static_cast<PrCvEnv*>(run->pEnvTbl->pCvEnv) : nullptr;
  const int n = PrCvCopyMultiByteChar(env, dest, src, length);
  if (n < 0) PvErrorTrace(ZUN_EVENT_CALL_FAILED, static_cast<DWORD>(n), __FILE__, __LINE__);
  return n;
}

// A segment: its text and full length, trailing blanks dropped.
struct Segment {
  const char* text = nullptr;
  int length = 0;
};

bool SubConstStrDataSet(ZunRunTbl* run, const char* literal, Segment* out) {
  const size_t n = std::strlen(literal);
  if (n < 2 || literal[0] != '"' || literal[n - 1] != '"') return false;
  out->text = literal + 1;
  // The quotes don't count: for "AB  " n is 6, four characters are examined and the length becomes
  // 2.
  out->length = SubCountStrSizeExceptSpaceType4(run, literal + 1, static_cast<WORD>(n - 2));
  return true;
}

bool SubItemStrDataSet(ZunRunTbl* run, MedItem* item, int recordOffset, int occurrence, Segment* out) {
  int length = 0;
  const char* data = SubSearchItemLocation(item, recordOffset, occurrence, &length);
  if (!data) return false;
  if (lengthPrefixed(run, item)) {
    if (length < 2 || data[0] == ' ' || data[1] == ' ') {
      out->text = data;
      out->length = 0;
      return true;
    }
    // The unsigned casts keep bytes from 0x80 up from turning negative. The stored length is
    // capped by the field: bytes 1 and 2 give 258, but a 10-byte item yields at most 8.
    const int prefixed = (static_cast<unsigned char>(data[0]) << 8) | static_cast<unsigned char>(data[1]);
    data += 2;
    length = prefixed < length - 2 ? prefixed : length - 2;
  }
  out->text = data;
  out->length = SubCountStrSizeExceptSpaceType4(run, data, static_cast<WORD>(length));
  return true;
}

// Sets the length directly, because trimming would reduce this single blank to nothing.
bool SubSpaceStrDataSet(Segment* out) {
  out->text = " ";
  out->length = 1;
  return true;
}

// The operand of HEADSTR, TAILSTR or XMEDIA.
bool SubStrDataSet(ZunRunTbl* run, MedItem* med, int recordOffset, int occurrence, Segment* out) {
  if (med->pOperandItem) return SubItemStrDataSet(run, med->pOperandItem, recordOffset, occurrence, out);
  return SubConstStrDataSet(run, med->caOperand[0], out);
}

bool SubConnectStrDataSet(ZunRunTbl* run, const ZunConnectStrTbl* part, int recordOffset, int occurrence,
                          Segment* out) {
  switch (part->iKind) {
    case CASE_KIND_LITERAL:
      return SubConstStrDataSet(run, part->caText, out);
    case CASE_KIND_ITEM:
      return part->pItem && SubItemStrDataSet(run, part->pItem, recordOffset, occurrence, out);
    case CASE_KIND_SPACE:
      return SubSpaceStrDataSet(out);
    default:
      return false;
  }
}

// The test matters: a negative length cast to size_t would become a huge fill.
void SubPaddingSpaceType4(char* dest, int length) {
  if (length > 0) std::memset(dest, ' ', static_cast<size_t>(length));
}

}  // namespace

// Success requires the list to reach the end of the text, so end then points at its terminating
// null. When parsing fails, the item's list is freed and its pointer cleared, and end stays
// unchanged.
int MakeConnectStrTbl(char* text, char** end, UsrRec* item, int nameLength) {
  if (!text || !end || !item || std::strncmp(text, kWord, std::strlen(kWord)) != 0) return kBadArgument;
  if (std::strlen(text) > kTextRoom) return kMalformed;
  char* p = text + std::strlen(kWord);
  int rc = SubExpect(&p, '(');
  if (rc == 0) rc = SubMakeConnectStrTbl(&p, item, nameLength);
  if (rc != 0) {
    FreeConnectStrTbl(item->pConnectStrTbl);
    item->pConnectStrTbl = nullptr;
    return rc;
  }
  *end = p;
  return 0;
}

void FreeConnectStrTbl(ZunConnectStrTbl* first) { FreeNodeList(first); }

// Text of blanks alone gives 0. Only the byte 0x20 is dropped, and as that is never the second
// byte of a Shift-JIS character, none is cut in half.
int SubCountStrSizeExceptSpaceType4(ZunRunTbl*, const char* text, WORD length) {
  int n = length;
  while (n > 0 && text[n - 1] == ' ') --n;
  return n;
}

int SubMemcpyWithMultiByteCharType4(char* dest, const char* src, int count) {
  int n = 0;
  while (n < count) {
    const unsigned char c = static_cast<unsigned char>(src[n]);
    // Bytes from 0x80 up lead a double-byte character, except 0xA0 to 0xDF, which stand alone as
    // half-width katakana. With count 3 and two double-byte characters, the second would end at 4,
    // so 2 is returned.
    const int width = (c & 0x80) && !(c >= 0xA0 && c <= 0xDF) ? 2 : 1;
    if (n + width > count) break;
    std::memcpy(dest + n, src + n, static_cast<size_t>(width));
    n += width;
  }
  return n;
}

int HeadStrAndTailStrOperatorSet(ZunRunTbl* run, UsrRec* item, MedItem* med) { return bindOperand(run, item, med); }

int XMediaOperatorSet(ZunRunTbl* run, UsrRec* item, MedItem* med) {
  if (const int rc = bindOperand(run, item, med)) return rc;
  // Kept for the run step, where OperateXMedia writes it in front of the field.
  med->cMark = item->cMediaKind;
  med->cBufferFlags &= static_cast<BYTE>(~1);
  return 0;
}

// errText follows the part being bound, so after a failed lookup the caller can name the part at
// fault.
int ConnectStrOperatorSet(ZunRunTbl* run, UsrRec* item, MedItem* med, char** errText) {
  if (!run || !item || !med || !errText) return kBadArgument;
  if (med->cType == 2 || med->cType == 3) return kBadArgument;
  if (med->cType != kTypeM) return kWrongItem;
  for (ZunConnectStrTbl* part = item->pConnectStrTbl; part; part = part->pNext) {
    *errText = part->caText;
    part->pItem = nullptr;
    if (part->caText[0] == '"') {
      part->iKind = CASE_KIND_LITERAL;
    } else if (std::strcmp(part->caText, "_SPACE_") == 0) {
      // Tested before the item lookup, so an item of this name can't be used as a part.
      part->iKind = CASE_KIND_SPACE;
    } else {
      if (const int rc = stringItem(run, part->caText, &part->pItem)) return rc;
      part->iKind = CASE_KIND_ITEM;
    }
  }
  // The list is shared, not copied: it must outlive the use of med, and freeing it through item
  // leaves this pointer dangling.
  med->pConnectStrList = item->pConnectStrTbl;
  med->cBufferFlags &= static_cast<BYTE>(~1);
  return 0;
}

// ownData must have wLength readable bytes. With wLength 10, operand "No." and own data "1234",
// HEADSTR gives "No.1234" and TAILSTR "1234No.", each with three blanks after it. With wLength 5,
// HEADSTR keeps "No.12".
int OperateHeadStrTailStr(ZunRunTbl* run, char* dest, char* ownData, MedItem* med, int recordOffset, int occurrence) {
  if (!run || !dest || !ownData || !med || med->cType != kTypeM) return -1;
  const int room = med->wLength;
  // The own data may lie in the destination itself.
  const std::string own(ownData, static_cast<size_t>(room));
  Segment operand;
  if (!SubStrDataSet(run, med, recordOffset, occurrence, &operand)) return -1;
  int used = 0;
  const auto append = [&](const char* text, int length) {
    const int n = copyChars(run, dest + used, text, length, room - used);
    if (n < 0) return false;
    used += n;
    return true;
  };
  // Any operator other than HEADSTR is run as TAILSTR.
  const bool head = med->cOpr == OPR_HEADSTR;
  if (head && !append(operand.text, operand.length)) return -1;
  if (!append(own.data(), SubCountStrSizeExceptSpaceType4(run, own.data(), static_cast<WORD>(room)))) return -1;
  if (!head && !append(operand.text, operand.length)) return -1;
  SubPaddingSpaceType4(dest + used, room - used);
  return 0;
}

int OperateXMedia(ZunRunTbl* run, MedItem* med, int recordOffset, int occurrence) {
  if (!run || !med || med->cType != kTypeM) return -1;
  char* field = SubFieldLocation(med, recordOffset, occurrence);
  if (!field) return -1;
  char* mark = markOf(run, field);
  if (mark) *mark = static_cast<char>(med->cMark);
  Segment operand;
  if (!SubStrDataSet(run, med, recordOffset, occurrence, &operand)) return -1;
  const int used = copyChars(run, field, operand.text, operand.length, med->wLength);
  if (used < 0) return -1;
  // Decides by what actually arrived in the field. If nothing but blanks did, the mark becomes 'X'
  // and the field is filled with zero bytes instead of blanks.
  if (SubCountStrSizeExceptSpaceType4(run, field, static_cast<WORD>(used)) > 0) {
    SubPaddingSpaceType4(field + used, med->wLength - used);
    return 0;
  }
  if (mark) *mark = 'X';
  std::memset(field, 0, med->wLength);
  return 0;
}

int OperateConnectStr(ZunRunTbl* run, MedItem* med, int recordOffset, int occurrence) {
  if (!run || !med) return -1;
  char* field = SubFieldLocation(med, recordOffset, occurrence);
  if (!field) return -1;
  const bool prefixed = lengthPrefixed(run, med);
  if (prefixed && med->wLength < 2) return -1;
  char* text = prefixed ? field + 2 : field;
  // The two length bytes reduce the room: a wLength of 12 leaves 10 for text.
  const int room = prefixed ? med->wLength - 2 : med->wLength;
  int used = 0;
  for (const ZunConnectStrTbl* part = med->pConnectStrList; part && used < room; part = part->pNext) {
    Segment segment;
    if (!SubConnectStrDataSet(run, part, recordOffset, occurrence, &segment)) return -1;
    const int n = copyChars(run, text + used, segment.text, segment.length, room - used);
    if (n < 0) return -1;
    used += n;
    // A segment that was cut ends the list. Otherwise, when a double-byte character doesn't fit in
    // the last byte, a later one-byte part would slip in behind the cut text.
    if (n < segment.length) break;
  }
  char* mark = markOf(run, field);
  // Runs before the padding and gets used, so it is told the length of the text alone.
  SetPrintItemAttr(run, med, text, used, mark);
  SubPaddingSpaceType4(text + used, room - used);
  if (prefixed) {
    // High byte first, as SubItemStrDataSet reads it: 300 is stored as 0x01 0x2C.
    field[0] = static_cast<char>(used >> 8);
    field[1] = static_cast<char>(used & 0xFF);
    // An empty result blanks the length bytes too, which SubItemStrDataSet reads back as an empty
    // segment.
    if (used == 0) {
      if (mark) *mark = 'X';
      SubPaddingSpaceType4(field, med->wLength);
    }
  }
  return 0;
}
