// Record splitting: one input field cut out of the record (XML, delimited
// and CSV, or fixed length), turned into an item's input data by its type,
// and moved from there into the output record.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "arithmetic.h"
#include "break_tables.h"
#include "case_operator.h"
#include "input_records.h"
#include "operator_binding.h"
#include "q9tvchcv/char_conv.h"
#include "string_operators.h"

namespace {

constexpr BYTE kSubKindText = 11;

// Set when a text field held more than its destination took: characters
// other than blanks were left out.
bool textLeftOut = false;

void noteLeftOut(const char* from, const char* to) {
  for (const char* p = from; p < to && !textLeftOut; ++p) textLeftOut = *p != ' ' && *p != '\0' && *p != '\n';
}

PrCvEnv* charEnv(const ZunRunTbl* run) { return static_cast<PrCvEnv*>(run->pEnvTbl->pCvEnv); }
bool ucs2Input(const ZunRunTbl* run) {
  const BYTE code = run->pEnvTbl->cInCode;
  return code == INCODE_UCS2_LE || code == INCODE_UCS2_BE;
}
bool base64Item(const ZunRunTbl* run, const MedItem* item) {
  return run->pEnvTbl->iBarBase64 == 1 && (item->cSubKind == 9 || item->cSubKind == 198);
}
bool delimited(const ZunRunTbl* run) { return run->cDelimiter != 0 && run->cDelimiter != ' '; }
bool xmlRecord(const ZunRunTbl* run) { return run->cFieldType == FIELD_XML; }
bool csv(const ZunRunTbl* run) { return run->cFieldType == FIELD_CSV; }
bool spaces(const ZunRunTbl* run) { return run->cDelimiter == DELIM_SPACES; }
// The byte that separates fields: SPACES stands for the blank; NONE (0x01)
// never occurs in text.
char delimiterByte(const ZunRunTbl* run) { return spaces(run) ? ' ' : char(run->cDelimiter); }
bool endsField(const ZunRunTbl* run, char c) { return c == '\0' || c == '\n' || c == delimiterByte(run); }

// One whole character while it fits; single bytes below 0x80 are one
// character in every code and go over directly.
int copyOne(const ZunRunTbl* run, char* to, const char* from, int room) {
  if (static_cast<unsigned char>(*from) < 0x80 && *from != '\0') {
    if (room < 1) return 0;
    *to = *from;
    return 1;
  }
  return PrCvCopyChar1(charEnv(run), to, from, room);
}

// Writes text right-aligned into the destination after the numeric
// grammar: commas dropped, the currency sign only at the left end, one
// sign at the left, one point, at most size - 2 digits. False for a field
// that breaks it.
bool parseNumber(const char* begin, const char* end, char* destination, int size, const ZunRunTbl* run) {
  const char currency = run->cCurrency ? char(run->cCurrency) : '\\';
  const bool utf8Yen = run->pEnvTbl->cCvCode == 3 && currency == '\\';
  bool seenCurrency = false, seenSign = false, seenPoint = false;
  int digits = 0;
  static std::vector<char> kept;
  kept.clear();
  for (const char* p = end; p > begin;) {
    const char c = *--p;
    if (seenCurrency || seenSign) return false;
    if (c == ',') continue;
    if (c == currency) {
      seenCurrency = true;
      continue;
    }
    if (utf8Yen && static_cast<unsigned char>(c) == 0xA5 && p > begin &&
        static_cast<unsigned char>(p[-1]) == 0xC2) {
      --p;
      seenCurrency = true;
      continue;
    }
    if (c == '+' || c == '-') {
      seenSign = true;
    } else if (c == '.') {
      if (seenPoint) return false;
      seenPoint = true;
    } else if (c >= '0' && c <= '9') {
      if (++digits > size - 2) return false;
    } else {
      return false;
    }
    kept.push_back(c);
  }
  if (int(kept.size()) > size) return false;
  std::memset(destination, ' ', size_t(size));
  char* out = destination + size;
  for (char c : kept) *--out = c;
  return true;
}

const char* badNumber(const MedItem* item) {
  zunerr(82, ZUN_MSG_ERROR, item->caName);
  return nullptr;
}

// Decodes a Base64 field into the destination from its third byte, its
// length before it, high byte first.
bool decodeBarcode(const char* text, int length, char* destination, int size, const MedItem* item) {
  if (size < 2) {
    zunerr(439, ZUN_MSG_ERROR, item->caName);
    return false;
  }
  int room = size - 2;
  const int result = DecodeBase64(text, length, reinterpret_cast<BYTE*>(destination + 2), &room);
  if (result == 438) {
    zunerr(438, ZUN_MSG_ERROR, item->caName);
    return false;
  }
  if (result != 0) {
    zunerr(175, ZUN_MSG_ERROR, "DecodeBase64");
    return false;
  }
  const int decoded = size - 2 - room;
  destination[0] = char((decoded >> 8) & 0xFF);
  destination[1] = char(decoded & 0xFF);
  return true;
}

const char* trimRight(const char* begin, const char* end) {
  while (end > begin && end[-1] == ' ') --end;
  return end;
}

void markTextEnd(char* destination, int size, int copied, const MedItem* item) {
  if (item->cSubKind == kSubKindText && copied < size) destination[copied] = '\0';
}

// FIELDTYPE XML: fields end at the delimiter byte.
const char* divideXml(const char* cursor, char* destination, int size, ZunRunTbl* run, MedItem* item) {
  const char delimiter = char(run->cDelimiter);
  const char* end = cursor;
  while (*end && *end != delimiter) ++end;
  if (ZunIsNumeric(item)) {
    if (!parseNumber(cursor, trimRight(cursor, end), destination, size, run)) return badNumber(item);
  } else if (base64Item(run, item)) {
    if (!decodeBarcode(cursor, int(end - cursor), destination, size, item)) return nullptr;
  } else {
    int copied = 0;
    const char* p = cursor;
    while (p < end) {
      const int n = copyOne(run, destination + copied, p, size - copied);
      if (n <= 0) break;
      copied += n;
      p += n;
    }
    noteLeftOut(p, end);
    markTextEnd(destination, size, copied, item);
  }
  const char* p = cursor;
  while (*p && *p != delimiter) {
    const char* next = PrCvSkipChar1(charEnv(run), p);
    if (next == p) {
      PvLogFile(run->pEnvTbl->caLogFile, run->pEnvTbl->dwLogSize, "PrCvSkipChar1() can't skip");
      break;
    }
    p = next;
  }
  while (*p && *p == delimiter) ++p;
  return p;
}

// A quoted CSV number: blanks after the opening quote skipped, the value up
// to the closing quote, only blanks after it.
const char* quotedNumberEnd(const char* open, ZunRunTbl* run, const char** valueBegin, const char** valueEnd) {
  const char* p = open + 1;
  while (*p == ' ') ++p;
  *valueBegin = p;
  while (*p && *p != '"' && *p != '\n') ++p;
  if (*p != '"') return nullptr;
  *valueEnd = trimRight(*valueBegin, p);
  ++p;
  while (*p == ' ') ++p;
  return endsField(run, *p) ? p : nullptr;
}

// A delimiter other than NUL and blank (a character, TAB, NONE, SPACES).
const char* divideDelimited(const char* cursor, char* destination, int size, ZunRunTbl* run, MedItem* item) {
  const bool quoting = csv(run) || spaces(run);
  const char* p = cursor;
  if (ZunIsNumeric(item)) {
    const char *begin = cursor, *end = nullptr;
    if (csv(run) && *cursor == '"') {
      p = quotedNumberEnd(cursor, run, &begin, &end);
      if (!p) return badNumber(item);
    } else {
      while (!endsField(run, *p)) ++p;
      end = trimRight(begin, p);
    }
    if (!parseNumber(begin, end, destination, size, run)) return badNumber(item);
  } else if (base64Item(run, item)) {
    const char* begin = cursor;
    if (quoting && *p == '"') {
      begin = ++p;
      while (*p && *p != '"' && *p != '\n') ++p;
      const char* end = p;
      if (*p == '"') ++p;
      if (!decodeBarcode(begin, int(end - begin), destination, size, item)) return nullptr;
    } else {
      while (!endsField(run, *p)) ++p;
      if (!decodeBarcode(begin, int(p - begin), destination, size, item)) return nullptr;
    }
    while (!endsField(run, *p)) ++p;
  } else {
    bool inQuotes = false;
    if (quoting && *p == '"') {
      inQuotes = true;
      ++p;
    }
    int copied = 0;
    for (;;) {
      if (*p == '\0' || *p == '\n') break;
      if (inQuotes && *p == '"' && endsField(run, p[1])) {
        ++p;
        inQuotes = false;
        break;
      }
      if (!inQuotes && *p == delimiterByte(run)) break;
      const int n = copyOne(run, destination + copied, p, size - copied);
      if (n <= 0) break;
      copied += n;
      p += n;
    }
    markTextEnd(destination, size, copied, item);
    // The rest of a field that did not fit.
    const char* rest = p;
    if (inQuotes && run->pEnvTbl->cCsvOverSeparate != 1) {
      while (*p && !(*p == '"' && endsField(run, p[1]))) ++p;
      noteLeftOut(rest, p);
      if (*p == '"') ++p;
      rest = p;
    }
    while (!endsField(run, *p)) ++p;
    noteLeftOut(rest, p);
  }
  if (*p == '\0' || *p == '\n') return p;
  ++p;  // the delimiter
  if (spaces(run))
    while (*p == ' ') ++p;
  return p;
}

// The span of a fixed-length field: definition-length bytes, or for UCS-2
// input (whose record text is UTF-8) definition length / 2 characters.
const char* fixedSpanEnd(const char* cursor, ZunRunTbl* run, int definitionLength) {
  const char* p = cursor;
  if (ucs2Input(run)) {
    for (int i = 0; i < definitionLength / 2 && *p && *p != '\n'; ++i) {
      const char* next = PrCvSkipChar1(charEnv(run), p);
      if (next == p) break;
      p = next;
    }
    return p;
  }
  while (p < cursor + definitionLength && *p && *p != '\n') ++p;
  return p;
}

// DELIMITER NUL or blank: fields of the user item's definition length.
const char* divideFixed(const char* cursor, char* destination, int size, ZunRunTbl* run, int definitionLength,
                        MedItem* item) {
  const char* end = fixedSpanEnd(cursor, run, definitionLength);
  if (ZunIsNumeric(item)) {
    if (!parseNumber(cursor, trimRight(cursor, end), destination, size, run)) return badNumber(item);
  } else if (base64Item(run, item)) {
    if (!decodeBarcode(cursor, int(end - cursor), destination, size, item)) return nullptr;
  } else if (ucs2Input(run)) {
    int copied = 0;
    for (const char* p = cursor; p < end;) {
      const int n = copyOne(run, destination + copied, p, size - copied);
      if (n < 0) break;
      const char* next = PrCvSkipChar1(charEnv(run), p);
      if (n > 0)
        copied += n;
      else
        noteLeftOut(p, next > p ? next : end);
      if (next == p) break;
      p = next;
    }
    markTextEnd(destination, size, copied, item);
  } else {
    const int room = std::min<int>(size, int(end - cursor));
    const int copied = room > 0 ? PrCvCopyMultiByteChar(charEnv(run), destination, cursor, room) : 0;
    noteLeftOut(cursor + (copied < 0 ? 0 : copied), end);
    markTextEnd(destination, size, copied < 0 ? 0 : copied, item);
  }
  return end;
}

int occurrenceIndex(int occurrence) { return iSheelf ? ii : occurrence; }

// The splitter's work area, kept between fields (one run at a time).
char* workArea(size_t bytes) {
  static std::vector<char> area;
  if (area.size() < bytes + 1) area.resize(bytes + 1);
  return area.data();
}

int fillerSize(const ZunRunTbl* run, const MedItem* item, int definitionLength) {
  const int twice = 2 * item->wLength;
  if (delimited(run) || xmlRecord(run)) return twice;
  return twice > definitionLength ? twice : definitionLength;
}

// Copies the first bytes of a cut field into the item's input area.
const char* fillFromWork(const char* cursor, MedItem* item, ZunRunTbl* run, int definitionLength, int occurrence,
                         int size, size_t bytes) {
  char* work = workArea(size_t(size));
  textLeftOut = false;
  const char* next = StringDiv(cursor, work, size, run, definitionLength, item);
  if (!next) return next;
  std::memcpy(item->pInput + size_t(occurrenceIndex(occurrence)) * item->wLength, work, bytes);
  noteLeftOut(work + bytes, work + size);
  return next;
}

// The text of a field was cut at the item's end: a warning.
void warnIfCut(const MedItem* item) {
  if (textLeftOut) PvRecordWarning(ZUN_MSG_TEXT_CUT, item);
  textLeftOut = false;
}

}  // namespace

bool ZunIsNumeric(const MedItem* item) { return item->cType == 1 || item->cType == 5 || item->cType == 0x85; }

const char* StringDiv(const char* cursor, char* destination, int size, ZunRunTbl* run, int definitionLength,
                      MedItem* item) {
  if (spaces(run) && run->cFieldType == FIELD_FIXED) {
    zunerr(117, ZUN_MSG_ERROR);
    return nullptr;
  }
  std::memset(destination, ' ', size_t(size));
  if (xmlRecord(run)) {
    const char* next = divideXml(cursor, destination, size, run, item);
    return next;
  }
  if (delimited(run)) return divideDelimited(cursor, destination, size, run, item);
  return divideFixed(cursor, destination, size, run, definitionLength, item);
}

const char* SetXdata(const char* cursor, MedItem* item, ZunRunTbl* run, int definitionLength, int occurrence) {
  const char* next = fillFromWork(cursor, item, run, definitionLength, occurrence,
                                  fillerSize(run, item, definitionLength), item->wLength);
  if (next) warnIfCut(item);
  return next;
}

int PvDoubleByteSpan(ZunRunTbl* run, const char* text, int bytes) {
  const PvEnvTbl* env = run ? run->pEnvTbl : nullptr;
  if (!env || env->cCvCode != INCODE_UTF8 || !env->pCvEnv) return bytes & ~1;
  int span = 0;
  while (span < bytes) {
    // A character that its lead byte says runs past the bytes ends the
    // span before the skip reads beyond them.
    const unsigned char lead = static_cast<unsigned char>(text[span]);
    const int needed = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (span + needed > bytes) break;
    const char* next = PrCvSkipChar1(charEnv(run), text + span);
    const int n = int(next - (text + span));
    if (n <= 0 || span + n > bytes) break;
    span += n;
  }
  return span;
}

const char* SetNdata(const char* cursor, MedItem* item, ZunRunTbl* run, int definitionLength, int occurrence) {
  const int even = item->wLength & ~1;
  int size = fillerSize(run, item, definitionLength) & ~1;
  if (size < even) size = even;
  const char* next = fillFromWork(cursor, item, run, definitionLength, occurrence, size, size_t(even));
  if (next) {
    // The item keeps whole characters: in UTF-8 they need not end on a
    // pair of bytes.
    char* target = item->pInput + size_t(occurrenceIndex(occurrence)) * item->wLength;
    const int span = PvDoubleByteSpan(run, target, even);
    noteLeftOut(target + span, target + even);
    std::memset(target + span, ' ', size_t(even - span));
    warnIfCut(item);
  }
  return next;
}

const char* SetMdata(const char* cursor, MedItem* item, ZunRunTbl* run, int definitionLength, int occurrence) {
  const int length = item->wLength;
  char* work = workArea(size_t(length));
  textLeftOut = false;
  const char* next = StringDiv(cursor, work, length, run, definitionLength, item);
  if (next) {
    work[length] = '\0';
    char* target = item->pInput + size_t(occurrenceIndex(occurrence)) * size_t(length);
    std::memset(target, ' ', size_t(length));
    const int copied = PrCvCopyMultiByteChar(charEnv(run), target, work, length);
    if (copied >= 0) {
      noteLeftOut(work + copied, work + length);
      warnIfCut(item);
    }
    if (copied < 0) {
      zunerr(178, ZUN_MSG_ERROR, "PrCvCopyMultiByteChar", long(copied));
      next = nullptr;
    } else if (run->cOutputCodeKind == 1) {
      const BYTE k = item->cSubKind;
      if (k == 4 || k == 9 || k == 198 || k == 216 || k == 217) {
        int last = length;
        while (last > 0 && target[last - 1] == ' ') --last;
        if (last < length) target[last] = '\0';
      }
    }
  }
  return next;
}

const char* SetS9data(const char* cursor, MedItem* item, ZunRunTbl* run, int definitionLength, int occurrence) {
  char work[ZUN_NUMERIC_WORK_SIZE + 1] = {};
  const char* span = cursor;
  int spanLength = definitionLength;
  if (!delimited(run) && !xmlRecord(run)) {
    const int step = ucs2Input(run) ? 2 : 1;
    while (spanLength > 0 && *span == ' ') {
      ++span;
      spanLength -= step;
    }
  }
  const char* next = StringDiv(span, work, int(ZUN_NUMERIC_WORK_SIZE), run, spanLength, item);
  if (!next) return nullptr;
  const char* value = work;
  while (*value == ' ') ++value;
  const int chars = int(std::strlen(value));
  const int length = item->wLength;
  char* target = item->pInput + size_t(occurrenceIndex(occurrence)) * size_t(length);
  if (chars == 0 && (run->pEnvTbl->cEnvFlags & 0x01)) {
    std::memset(target, ' ', size_t(length));
    return next;
  }
  const bool sign = chars > 0 && (value[0] == '-' || value[0] == '+');
  const bool minus = sign && value[0] == '-';
  const char* point = std::strchr(value, '.');
  const int i = chars - (point ? 1 : 0);
  const int f = point ? int(std::strlen(point + 1)) : 0;
  const int scale = item->wDigits;
  const int h = scale + i - (sign ? 1 : 0) - f - length;
  std::string digits;
  for (const char* p = value + (sign ? 1 : 0); *p; ++p)
    if (*p != '.') digits += *p;
  // digits: the integer digits then f decimals; align to the item's scale.
  if (f < scale)
    digits.append(size_t(scale - f), '0');
  else if (f > scale)
    digits.resize(digits.size() - size_t(f - scale));
  if (h < 0) {
    digits.insert(0, size_t(-h), '0');
  } else if (h > 0) {
    const size_t dropped = std::min(digits.size(), size_t(h));
    // High digits that do not fit would change the value (and every total
    // made from it): the record is refused.
    if (digits.find_first_not_of('0') < dropped) {
      zunerr(ZUN_MSG_NUMBER_TOO_LONG, ZUN_MSG_ERROR, item->caName, PvRecordLine());
      return nullptr;
    }
    digits.erase(0, dropped);
  }
  digits.resize(size_t(length), '0');
  std::memcpy(target, digits.data(), size_t(length));
  if (length > 0 && !(!sign && (item->cAttrFlags & MED_ATTR_LINKED_TO))) target[length - 1] = char(target[length - 1] + (minus ? 0x20 : 0x10));
  return next;
}

void Zone2Str(char* text) {
  const size_t n = std::strlen(text);
  if (n == 0) return;
  const unsigned char last = static_cast<unsigned char>(text[n - 1]);
  if (last >= 0x40 && last <= 0x4F) {
    text[n - 1] = char(last - 0x10);
    return;
  }
  text[n - 1] = char(last - 0x20);
  std::memmove(text + 1, text, n + 1);
  text[0] = '-';
}

int cnvDivItemData(char* data, int length, void* conversion) {
  char* out = workArea(size_t(length));
  char* in = data;
  size_t inLeft = strnlen(data, size_t(length));
  char* cursor = out;
  size_t outLeft = size_t(length);
  int status = 0;
  const int written = PrCvCharConv(static_cast<PrCvHandle*>(conversion), &in, &inLeft, &cursor, &outLeft, &status);
  if (written < 0 && status != 0) {
    zunerr(400, ZUN_MSG_ERROR);
    return -1;
  }
  const size_t used = size_t(length) - outLeft;
  std::memcpy(data, out, used);
  std::memset(data + used, ' ', size_t(length) - used);
  return 0;
}

namespace {

constexpr BYTE kSignedNumeric = MED_TYPE_NUMERIC | MED_TYPE_SIGNED;

int prefixOf(const ZunRunTbl* run) { return run->cPrefix; }

// Arithmetic and the CASE and string operators run on forms of kinds
// below 0x20 and on forms with bit 0x40.
bool operatorsRun(const ZunRunTbl* run) { return run->cMedKind < 0x20 || (run->cMedKind & 0x40); }

// The blank value of an item's type over length bytes.
void writeBlank(const ZunRunTbl* run, const MedItem* item, char* at) {
  const size_t n = item->wLength;
  if (ZunIsNumeric(item)) {
    std::memset(at, '0', n);
  } else if (item->cType == 3) {
    for (size_t i = 0; i + 1 < n; i += 2) {
      at[i] = char(0x81);
      at[i + 1] = char(0x40);
    }
    if (n % 2) at[n - 1] = ' ';
  } else {
    std::memset(at, ' ', n);
    if (item->cType == 4 && run->cOutputCodeKind == 2 && (item->cSubKind == 9 || item->cSubKind == 198) && n >= 2) {
      at[0] = char(((n - 2) >> 8) & 0xFF);
      at[1] = char((n - 2) & 0xFF);
    }
  }
}

// A header blanks each member in turn, stepping over each member's prefix.
void blankSlot(const ZunRunTbl* run, const MedItem* item, char* at) {
  if (!(item->cLayout & MED_LAYOUT_HEADER) || !item->ppMembers) {
    writeBlank(run, item, at);
    return;
  }
  for (MedItem** m = item->ppMembers; *m; ++m) {
    writeBlank(run, *m, at);
    at += (*m)->wLength + prefixOf(run);
  }
}

bool allBlank(const char* text, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (text[i] != ' ') return false;
  return true;
}

char* markByte(const ZunRunTbl* run, char* data) { return prefixOf(run) > 0 ? data - prefixOf(run) : nullptr; }

void setMark(const ZunRunTbl* run, char* data, char mark) {
  if (char* m = markByte(run, data)) *m = mark;
}

// The signed numeric shows its last digit: a plus zone becomes 0x30. A
// minus zone stays, so that the print engine edits the value as negative
// and prints its sign (a digit there would print a negative value as
// positive).
void showSignedDigit(const MedItem* item, char* data) {
  if (item->cType != kSignedNumeric || item->wLength == 0) return;
  char& last = data[item->wLength - 1];
  if (last != ' ' && (BYTE(last) >> 4) != 0x5) last = char((last & 0x0F) | 0x30);
}

// Copies one occurrence of the item's input into the output record.
int copyOccurrence(const ZunRunTbl* run, const MedItem* item, const char* source, char* destination) {
  if (item->cLayout & MED_LAYOUT_HEADER && item->ppMembers) {
    for (MedItem** m = item->ppMembers; *m; ++m) {
      const size_t n = (*m)->wLength;
      if ((*m)->cType == 4) {
        std::memset(destination, ' ', n);
        const int copied = PrCvCopyMultiByteChar(charEnv(run), destination, source, int(n));
        if (copied < 0) {
          zunerr(178, ZUN_MSG_ERROR, "PrCvCopyMultiByteChar", long(copied));
          return -1;
        }
      } else {
        std::memcpy(destination, source, n);
      }
      source += n;
      destination += n + size_t(prefixOf(run));
    }
    return 0;
  }
  if (item->cMark && allBlank(source, item->wLength)) {
    setMark(run, destination, 'X');
    std::memset(destination, 0, item->wLength);
    return 0;
  }
  std::memcpy(destination, source, item->wLength);
  showSignedDigit(item, destination);
  return 0;
}

}  // namespace

int BufferInit(MedItem** items, int lineWidth, int bodyLines, int carriedLine, ZunRunTbl* run) {
  if (iSheelf) {
    for (MedItem** it = items; *it; ++it)
      if (!((*it)->cLayout & MED_LAYOUT_NO_USER_ITEM) && (*it)->pInput)
        std::memset((*it)->pInput, 0, size_t((*it)->wLength) * size_t(iRepeat));
  }
  char* saved = nullptr;
  char* firstLine = nullptr;
  if (carriedLine > 0) {
    for (MedItem** it = items; *it && !firstLine; ++it)
      if (((*it)->cLayout & MED_LAYOUT_BODY) && (*it)->pData) firstLine = (*it)->pData - prefixOf(run);
    if (firstLine) {
      saved = static_cast<char*>(Pvfralloc(size_t(lineWidth)));
      if (!saved) {
        zunerr(10, ZUN_MSG_ERROR);
        return -1;
      }
      std::memcpy(saved, firstLine + size_t(carriedLine - 1) * size_t(lineWidth), size_t(lineWidth));
    }
  }
  for (MedItem** it = items; *it; ++it) {
    MedItem* item = *it;
    if ((item->cLayout & MED_LAYOUT_NO_USER_ITEM) || !item->pData) continue;
    if (item->cLayout & MED_LAYOUT_BODY) {
      for (int line = 0; line < bodyLines; ++line) blankSlot(run, item, item->pData + size_t(line) * size_t(lineWidth));
    } else if (carriedLine <= 0) {
      const bool label = iSheelf != 0;
      const int count = label ? iRepeat : item->wRepeat > 1 ? item->wRepeat : 1;
      const size_t step = label ? size_t(lineWidth) : size_t(item->wSlotWidth ? item->wSlotWidth : item->wLength + prefixOf(run));
      for (int k = 0; k < count; ++k) blankSlot(run, item, item->pData + size_t(k) * step);
    }
  }
  if (saved) {
    std::memcpy(firstLine, saved, size_t(lineWidth));
    Pvfrfree(saved);
  }
  return 0;
}

int RecDataSetPlain(ZunRunTbl* run, MedItem* item, int bodyLine) {
  if (!item->pData || !item->pInput) return 0;
  const int labels = iSheelf ? iRepeat : 1;
  const size_t prefix = size_t(prefixOf(run));
  for (int l = 0; l < labels; ++l) {
    if (iSheelf) ii = l;
    char* destination = item->pData;
    if (iSheelf)
      destination += size_t(l) * size_t(run->iLineWidth);
    else if (item->cLayout & MED_LAYOUT_BODY)
      destination += size_t(bodyLine) * size_t(run->iLineWidth);
    if (item->cMark) {
      const bool lineMark = run->cMedKind == 0x20 && (item->cLayout & MED_LAYOUT_BODY);
      setMark(run, lineMark ? destination : item->pData, char(item->cMark));
    }
    const char* source = item->pInput + size_t(item->wLength) * size_t(l);
    if (iSheelf && source[0] == '\0' && (item->cSubKind || item->cMark)) setMark(run, destination, 'X');
    if ((run->pEnvTbl->cEnvFlags & 0x02) && item->cSubKind)
      setMark(run, destination, allBlank(source, item->wLength) ? 'X' : ' ');
    if (item->cOpr == OPR_HEADSTR || item->cOpr == OPR_TAILSTR) {
      if (!operatorsRun(run)) continue;
      const int offset = int(destination - item->pData);
      if (OperateHeadStrTailStr(run, destination, const_cast<char*>(source), item, offset, l) != 0) {
        zunerr(46, ZUN_MSG_ERROR, PvOperatorName(item->cOpr));
        return -1;
      }
      continue;
    }
    if (copyOccurrence(run, item, source, destination) < 0) return -1;
    for (int k = 1; k < item->wRepeat; ++k) {
      char* next = destination + size_t(k) * (item->wLength + prefix);
      if (item->cMark) setMark(run, next, char(item->cMark));
      if (copyOccurrence(run, item, item->pInput + size_t(k) * item->wLength, next) < 0) return -1;
      SetPrintItemAttr(run, item, next, item->wLength, markByte(run, next));
    }
  }
  return 0;
}

namespace {

char roundOf(const ZunRunTbl* run) { return char(run->cRound ? run->cRound : 'D'); }

// The recorded group sum of a BSUM item in the printing pass, from the
// break-sum table's current node; false when there is none.
bool recordedSum(MedItem* item) {
  ItemTotalEntry* entry = item->pBreakSum;
  const short level = item->sBreakLevel[MED_LEVEL_BSUM];
  if (!entry || !entry->pLevels || level < 1 || level > ZUN_BREAK_LEVELS || !item->pAcc[MED_ACC_TOTAL]) return false;
  const SumNode* node = entry->pLevels->level[level - 1].pCurrent;
  if (!node) return false;
  std::memcpy(item->pAcc[MED_ACC_TOTAL], node->caValue, ZUN_PACKED_SIZE);
  return true;
}

// The page number that a page operator writes.
int pageValue(const ZunRunTbl* run, const MedItem* item, int page) {
  switch (item->cOpr) {
    case OPR_STPAGE:
    case OPR_TPAGE:
      return iTpgeNo;
    case OPR_PAGE_ALL:
      return run->pEnvTbl->iReportPages + page;
    case OPR_TPAGE_ALL:
      // The pages of every report of the job, known once they were counted.
      if (!run->pEnvTbl->cMultiForm) return iTpgeNo;
      return run->pEnvTbl->cReplay ? run->pEnvTbl->iJobPageTotal : run->pEnvTbl->iJobPages;
    case OPR_BTPAGE: {
      const short level = item->sBreakLevel[MED_LEVEL_BTPAGE];
      const BreakPageTbl* table = run->pBreakTbl;
      if (table && level >= 1 && level <= ZUN_BREAK_LEVELS && table->level[level - 1].pCurrent)
        return table->level[level - 1].pCurrent->iValue;
      return page;
    }
    default:
      return page;
  }
}

int failedOperator(ZunRunTbl* run, const MedItem* item, int rc) {
  if (rc == -1 && !PvOperandWithoutNumber(run, item))
    zunerr(46, ZUN_MSG_ERROR, PvOperatorName(item->cOpr));
  else
    PvErrorTrace(ZUN_EVENT_CALL_FAILED, DWORD(rc), __FILE__, __LINE__);
  return -1;
}

// One arithmetic step of the item at a record offset and occurrence.
int arithmetic(ZunRunTbl* run, MedItem* item, int offset, int occurrence) {
  MedItem** table = run->pMedTbl;
  const char round = roundOf(run);
  switch (item->cOpr) {
    case OPR_ADD:
    case OPR_SUB:
      return OperateAddSub(table, item, offset, item->cOpr, round, occurrence);
    case OPR_MUL:
      return OperateMul(table, item, offset, round, occurrence);
    case OPR_DIV:
      return OperateDiv(table, item, offset, round, occurrence);
    case OPR_CAL:
      return OperateCal(run, item, offset, round, occurrence);
    case OPR_SET:
      return OperateSet(run, item, offset, round, occurrence);
    case OPR_SUM:
      return OperateSum(table, item, offset, round, occurrence, 0);
    case OPR_MEAN:
      return OperateMean(table, item, offset, round, occurrence);
    case OPR_MAX:
      return OperateMaxMin(table, item, offset, 1, round, occurrence);
    case OPR_MIN:
      return OperateMaxMin(table, item, offset, 2, round, occurrence);
    case OPR_CNT:
      return OperateCnt(table, item, offset, 0, occurrence);
    default:
      return 0;
  }
}

int occurrencesOf(const MedItem* item) { return item->wRepeat > 1 ? item->wRepeat : 1; }

int runOperator(ZunRunTbl* run, MedItem* item, int bodyLine, int page, int line) {
  const int lineOffset = (item->cLayout & MED_LAYOUT_BODY) ? bodyLine * run->iLineWidth : 0;
  int rc = 0;
  switch (item->cOpr) {
    case OPR_SPAGE:
    case OPR_STPAGE:
    case OPR_BPAGE:
    case OPR_PAGE:
    case OPR_TPAGE:
    case OPR_PAGE_ALL:
    case OPR_TPAGE_ALL:
    case OPR_BTPAGE:
      rc = OperatePgeLin(item, pageValue(run, item, page));
      break;
    case OPR_LINE:
      rc = OperatePgeLin(item, line + item->wFormValue);
      break;
    case OPR_BODY:
    case OPR_BODYT:
      rc = OperateBody(run, item, bodyLine + 1, page > 0 ? page - 1 : 0);
      break;
    case OPR_BSUM:
    case OPR_TSUM:
      // Summary forms count their group sums through the statements of the
      // counting pass; the printing pass shows the sum recorded for the
      // group, in a control head as well as in a foot.
      if (iTpage && run->cMedKind >= 0x80) return 0;
      rc = !iTpage && recordedSum(item) ? OperateSum(run->pMedTbl, item, lineOffset, roundOf(run), 0, 1)
                                        : OperateSum(run->pMedTbl, item, lineOffset, roundOf(run), 0, 0);
      break;
    case OPR_ADD:
    case OPR_SUB:
    case OPR_MUL:
    case OPR_DIV:
    case OPR_CAL:
    case OPR_SET: {
      if (!operatorsRun(run)) return 0;
      rc = arithmetic(run, item, lineOffset, 0);
      for (int l = 1; rc == 0 && iSheelf && l < iRepeat; ++l) rc = arithmetic(run, item, l * run->iLineWidth, 0);
      for (int k = 1; rc == 0 && k < occurrencesOf(item); ++k) rc = arithmetic(run, item, lineOffset, k);
      break;
    }
    case OPR_SUM:
    case OPR_MEAN:
    case OPR_MAX:
    case OPR_MIN:
    case OPR_CNT:
      if (!operatorsRun(run)) return 0;
      for (int k = 0; rc == 0 && k < occurrencesOf(item); ++k) rc = arithmetic(run, item, lineOffset, k);
      break;
    case OPR_ALL:
      if (run->cMedKind < 4) rc = OperateAll(run->pMedTbl, item, roundOf(run));
      break;
    case OPR_CVTZ2C:
      for (int k = 0; rc == 0 && k < occurrencesOf(item); ++k) rc = OperateCVT(run->pMedTbl, item);
      if (rc != 0) {
        zunerr(46, ZUN_MSG_ERROR, "CVTZ2C");
        return -1;
      }
      break;
    case OPR_CASE:
      if (!operatorsRun(run)) return 0;
      rc = OperateCase(run, item, lineOffset, 0);
      break;
    case OPR_XMEDIA:
      if (!operatorsRun(run)) return 0;
      rc = OperateXMedia(run, item, lineOffset, 0);
      break;
    case OPR_CONNECTSTR:
      if (!operatorsRun(run)) return 0;
      rc = OperateConnectStr(run, item, lineOffset, 0);
      break;
    default:
      return 0;
  }
  return rc == 0 ? 0 : failedOperator(run, item, rc);
}

}  // namespace

int RecDataSet(ZunRunTbl* run, MedItem* item, int bodyLine, int page, int line) {
  if ((item->cOpr == OPR_SHARED || (item->cBufferFlags & MED_BUF_INPUT)) && RecDataSetPlain(run, item, bodyLine) < 0)
    return -1;
  return runOperator(run, item, bodyLine, page, line);
}

int RecDataSet_RecordOnly(ZunRunTbl* run, int pass, int bodyLine, int page, int line) {
  const BYTE wanted = pass == 1 ? 0x03 : 0x05;
  MedItem* owner = nullptr;
  for (MedItem** it = run->pMedTbl; it && *it; ++it) {
    MedItem* item = *it;
    if (!(item->cLayout & MED_LAYOUT_NO_USER_ITEM)) owner = item;
    if ((item->cAttrFlags & wanted) != wanted || !owner) continue;
    if (const int rc = RecDataSet(run, owner, bodyLine, page, line)) return rc;
  }
  return 0;
}
