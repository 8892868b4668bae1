// The checks of a numeric field before it is stored: editing characters
// stripped, then blanks, signs, decimal points, digit counts, check digits,
// bounds and value lists; and the overpunch of the sign into the last
// digit. The cells are one per character; code 0 is an empty slot.
#include <cstring>

#include "field_checks.h"
#include "window_layer.h"

namespace {

constexpr WORD kSpace = 0x20;
// Stands for an offset that leads to no entry; MdfCheckNumeric skips such an entry when it
// converts the range texts.
constexpr WORD kNoOffset = 0xFFFF;

bool isDigit(WORD code) { return code >= '0' && code <= '9'; }
bool isEmpty(const MdDisplayCell& c) { return c.code == 0; }
// Builds a whole new cell, so whatever the old one held besides its code is lost. It takes other
// codes as well: finishSign uses it for the minus sign.
MdDisplayCell digitCell(WORD code) { return MdDisplayCell{MD_CELL_START, 0, code}; }
void clearCell(MdDisplayCell* c) { *c = MdDisplayCell{0, 0, 0}; }

// High byte first, whatever the machine's own order: bytes 01 02 give 258.
WORD be16(const BYTE* p) { return static_cast<WORD>(p[0] << 8 | p[1]); }

// Empty slots to the left of the found cell do not matter; -1 means that no cell is used, so
// callers may add 1 to get a length of 0.
int lastUsed(const MdDisplayCell* cells, WORD count) {
  for (int i = count - 1; i >= 0; --i)
    if (!isEmpty(cells[i])) return i;
  return -1;
}

// Removes cell i, moving the rest left; the last cell becomes empty.
void removeAt(MdDisplayCell* cells, WORD count, WORD i) {
  // The index must be below count. For the last cell the size is 0 and the move does nothing.
  std::memmove(&cells[i], &cells[i + 1], sizeof(MdDisplayCell) * (count - i - 1));
  clearCell(&cells[count - 1]);
}

// Collapses every pair of the two letters into one minus sign.
void collapsePair(MdDisplayCell* cells, WORD count, WORD first, WORD second) {
  for (WORD i = 0; i + 1 < count; ++i) {
    if (cells[i].code == first && cells[i + 1].code == second) {
      cells[i].code = '-';
      // The minus stays at i and the cell after the pair moves to i + 1, where the loop goes on: C
      // R 5 becomes - 5.
      removeAt(cells, count, static_cast<WORD>(i + 1));
    }
  }
}

// The date-like layouts, read from the last character to the first.
bool dateLayoutMatches(const MdItemDefinition* item, MdDisplayCell* cells, WORD count, WORD special) {
  int i = lastUsed(cells, count);
  int first = 0;
  while (first < count && isEmpty(cells[first])) ++first;
  // Read from the right, a group is a units digit that must be there, a tens digit that may be
  // blank, then a separator. The text "2024/ 5/17" with MD_EDIT_DATE_GROUPS passes 17, a
  // separator, 5 with its blank turned into 0, a second separator, and then 2024 with no further
  // separator expected.
  enum { Digit, DigitOrBlank, Separator } state = Digit;
  int digits = 0, separators = 0;
  for (; i >= first; --i) {
    MdDisplayCell& c = cells[i];
    switch (state) {
      case Digit:
        if (!isDigit(c.code)) return false;
        ++digits;
        state = DigitOrBlank;
        break;
      case DigitOrBlank:
        // The zero goes into the caller's cells at once and stays there even if a later character
        // makes the layout fail.
        if (isEmpty(c) || c.code == kSpace)
          c = digitCell('0');
        else if (!isDigit(c.code))
          return false;
        ++digits;
        // The groups layout stops expecting separators after the second one, the slashes layout
        // after four digits, which leaves it a single separator before the last two digits.
        state = ((item->editFlags & MD_EDIT_DATE_GROUPS) && separators >= 2) ||
                        ((item->editFlags & MD_EDIT_DATE_SLASHES) && digits >= 4)
                    ? Digit
                    : Separator;
        break;
      case Separator:
        if (c.code != special) return false;
        ++separators;
        state = Digit;
        break;
    }
  }
  // The scan may end in any state, so a text that stops early still matches; the number of digits
  // is not judged here.
  return true;
}

// The entry's text and its length (a final zero byte left out).
const BYTE* entryText(const BYTE* entry, WORD* length) {
  *length = entry[0] >= 2 ? static_cast<WORD>(entry[0] - 2) : 0;
  // The first byte counts the whole entry with its two leading bytes. An entry of length 5 holding
  // 1, 2 and a zero byte gives the text "12" with length 2.
  const BYTE* text = entry + 2;
  if (*length && text[*length - 1] == 0) --*length;
  return text;
}

// The range definition's bounds and values in the display code: for VUD
// records a converted copy of the check area's entries, else the check
// area itself.
struct RangeTexts {
  const BYTE* area = nullptr;
  // Owned by this object, so each return of MdfCheckNumeric frees it; the area pointer is only
  // borrowed. A copied object would free the same block twice.
  BYTE* copy = nullptr;
  ~RangeTexts() {
    if (copy) MdwHeapFree(copy);
  }
};

// Copies count entries at offset of the check area, each converted to the
// display code, into out; false on failure.
bool convertEntries(const MdConversionHandle* handle, const BYTE* area, WORD offset, int count, BYTE* out,
                    DWORD* used) {
  const BYTE* entry = area + offset;
  for (int k = 0; k < count; ++k) {
    // A length byte of 0 or 1 is taken as 2, an entry without text, so that the walk still moves
    // on and the size below cannot go negative.
    const BYTE length = entry[0] >= 2 ? entry[0] : 2;
    BYTE converted[256] = {};
    MdConversionRun run{entry + 2, converted, static_cast<WORD>(length - 2), sizeof(converted) - 2, 0};
    if (length > 2 && MdwConvertRun(handle, &run) != 0) return false;
    // With the two leading bytes the new length has to fit in one byte, hence 253. It also keeps a
    // converted entry within the 256 bytes the caller reserves for it.
    const WORD n = run.outputLength > 253 ? 253 : run.outputLength;
    out[*used] = static_cast<BYTE>(n + 2);
    out[*used + 1] = 0;
    std::memcpy(out + *used + 2, converted, n);
    *used += n + 2u;
    // Steps by the length in the source, which can differ from the length just written because the
    // conversion may change the number of bytes.
    entry += length;
  }
  return true;
}

}  // namespace

// Packs the used cells to the left in place; out never passes i, so no unread cell is overwritten.
// " - 12 " becomes "-12", while "1 2" and "12 -" answer -1 with the cells perhaps already partly
// moved.
int MdfRemoveBlanks(MdDisplayCell* cells, WORD count) {
  WORD out = 0;
  bool leading = true, blankSeen = false;
  for (WORD i = 0; i < count; ++i) {
    const MdDisplayCell c = cells[i];
    // An empty slot is not a blank: digits on both sides of one are simply joined.
    if (isEmpty(c)) continue;
    if (c.code == kSpace) {
      if (!leading) blankSeen = true;
      continue;
    }
    // A sign does not end the leading part, so blanks between it and the first digit are still
    // dropped. Several signs pass here and are left to the count in MdfCheckNumeric.
    if (leading && (c.code == '-' || c.code == '+')) {
      cells[out++] = c;
      continue;
    }
    if (blankSeen) return -1;
    leading = false;
    cells[out++] = c;
  }
  for (WORD i = out; i < count; ++i) clearCell(&cells[i]);
  return 0;
}

int MdfCountNumeric(PCT* block, const MdDisplayCell* cells, WORD count, WORD point, int* points, int* minusSigns,
                    int* plusSigns) {
  const WORD fill = static_cast<BYTE>(block->fillCharacter);
  // In fill mode the fill character counts as a digit, and it is tested before the point and the
  // signs. A fill character of 0 switches this off, since 0 marks an empty slot.
  const bool fillMode = (block->requestOptions & MD_REQUEST_FILL_MODE) && fill;
  int digits = 0;
  *points = *minusSigns = *plusSigns = 0;
  for (WORD i = 0; i < count; ++i) {
    const WORD code = cells[i].code;
    if (code == 0) continue;
    if (isDigit(code) || (fillMode && code == fill))
      ++digits;
    else if (point && code == point)
      ++*points;
    else if (code == '-')
      ++*minusSigns;
    else if (code == '+')
      ++*plusSigns;
    else
      return -1;
  }
  return digits;
}

// Accepts the sign only in cell 0 or in the last used cell, so the text must already be packed to
// the left, as MdfRemoveBlanks leaves it. "12-" and "-12" both give "12"; "1-2" answers -1.
int MdfRemoveSign(MdDisplayCell* cells, WORD count, WORD sign) {
  const int last = lastUsed(cells, count);
  if (last < 0) return -1;
  if (cells[0].code == sign) {
    removeAt(cells, count, 0);
    return 0;
  }
  if (cells[last].code == sign) {
    clearCell(&cells[last]);
    return 0;
  }
  return -1;
}

// Answers the number of used cells before the character, not its index; the two agree only in
// packed text. For "12.5" and a point the result is 2, which MdfAlignDecimal takes as the count of
// integer digits.
int MdfFindChar(const MdDisplayCell* cells, WORD count, WORD character) {
  int before = 0;
  for (WORD i = 0; i < count; ++i) {
    if (cells[i].code == character) return before;
    if (!isEmpty(cells[i])) ++before;
  }
  return -1;
}

void MdfRemoveChar(MdDisplayCell* cells, WORD count, WORD character) {
  for (WORD i = 0; i < count;) {
    // After a removal i stays, because the next cell has moved into its place. Without the test
    // for code 0 an empty cell would be replaced by another empty one and the loop would not end.
    if (cells[i].code == character && character)
      removeAt(cells, count, i);
    else
      ++i;
  }
}

void MdfRemoveLeading(MdDisplayCell* cells, WORD count, WORD character) {
  WORD first = 0;
  while (first < count && isEmpty(cells[first])) ++first;
  while (first < count && cells[first].code == character && character) removeAt(cells, count, first);
}

// Checks leftwards from the point, or from the end if there is none. "1,234.5" has three digits
// right of the separator and one left of it, and becomes "1234.5"; "12,34" answers -1 and keeps
// its cells unchanged. Text without separators passes with any number of digits.
int MdfCheckSeparators(MdDisplayCell* cells, WORD count, WORD separator, WORD point) {
  int end = lastUsed(cells, count) + 1;
  for (int i = 0; i < end; ++i)
    if (point && cells[i].code == point) {
      end = i;
      break;
    }
  int group = 0, separators = 0;
  for (int i = end - 1; i >= 0; --i) {
    const WORD code = cells[i].code;
    if (code == 0) continue;
    if (isDigit(code)) {
      ++group;
    } else if (code == separator) {
      if (group != 3) return -1;
      ++separators;
      group = 0;
    } else {
      // A sign or an asterisk ends the integer part, and what stands left of it is not checked.
      break;
    }
  }
  // The leftmost group has no separator on its left to test it, so it is tested here, and it may
  // be shorter than three.
  if (separators && (group < 1 || group > 3)) return -1;
  MdfRemoveChar(cells, count, separator);
  return 0;
}

int MdfStripNumericEdit(const MdItemDefinition* item, MdDisplayCell* cells, WORD count, WORD separator, WORD point,
                        WORD special) {
  const WORD flags = item->editFlags;
  if (flags & (MD_EDIT_DATE_FULL | MD_EDIT_DATE_GROUPS | MD_EDIT_DATE_SLASHES)) {
    if (!dateLayoutMatches(item, cells, count, special)) return -1;
    MdfRemoveChar(cells, count, special);
    return 0;
  }
  // The signed flag is masked out, so it does not matter for this case; any other edit flag leads
  // to the steps below.
  if ((flags & ~MD_EDIT_SIGNED) == MD_EDIT_SPECIAL_ONLY) {
    MdfRemoveChar(cells, count, special);
    return 0;
  }
  MdDisplayCell* rest = cells;
  WORD left = count;
  if (flags & MD_EDIT_CR) collapsePair(cells, count, 'C', 'R');
  if (flags & MD_EDIT_DB) collapsePair(cells, count, 'D', 'B');
  // The steps below work behind a leading sign: asterisks after it count as leading ("-**12"
  // becomes "-12"), and a special character that equals the sign cannot remove it.
  if (!(flags & (MD_EDIT_CR | MD_EDIT_DB))) {
    WORD first = 0;
    while (first < count && isEmpty(cells[first])) ++first;
    if (first < count && (cells[first].code == '-' || cells[first].code == '+')) {
      rest = cells + first + 1;
      left = static_cast<WORD>(count - first - 1);
    }
  }
  if (flags & MD_EDIT_SEPARATORS) MdfCheckSeparators(rest, left, separator, point);
  if (flags & MD_EDIT_ASTERISKS) MdfRemoveLeading(rest, left, '*');
  if (flags & MD_EDIT_REMOVE_SPECIAL) MdfRemoveChar(rest, left, special);
  return 0;
}

// Needs packed digits without a sign. With length 5 and "12" it moves the digits three cells right
// and fills in zeros: "00012".
int MdfAlignInteger(const MdItemDefinition* item, MdDisplayCell* cells, WORD count, int digits) {
  const int length = item->length;
  // Has to come before the move: it keeps zeros from going negative and the writes within count.
  if (digits > length || length > count) return MD_STORE_TOO_LONG;
  if (digits < length && (item->checkWord & MD_CHECK_FULL_LENGTH)) return MD_STORE_SHORT;
  const int zeros = length - digits;
  // The digits move before the zeros are written, which would otherwise overwrite them.
  std::memmove(&cells[zeros], &cells[0], sizeof(MdDisplayCell) * digits);
  for (int i = 0; i < zeros; ++i) cells[i] = digitCell('0');
  for (int i = length; i < count; ++i) clearCell(&cells[i]);
  return 0;
}

int MdfCheckIntegerText(const MdItemDefinition* item, int digits) {
  // In edited text the sign takes up one position of the item: length 5 leaves four digits.
  const int room = item->length - ((item->editFlags & MD_EDIT_SIGNED) ? 1 : 0);
  return digits > room ? MD_STORE_TOO_LONG : 0;
}

// Puts the point behind a fixed number of integer places. With length 5 and 2 places, "1.5"
// becomes "001.50", and the caller then removes the point to get "00150". Without a point "12" is
// a whole number and becomes "01200".
int MdfAlignDecimal(const MdItemDefinition* item, MdDisplayCell* cells, WORD count, int digits, WORD point) {
  const int length = item->length, places = item->decimalPlaces;
  const int integerPlaces = length - places;
  if (digits < length && (item->checkWord & MD_CHECK_FULL_LENGTH)) return MD_STORE_SHORT;
  const int at = MdfFindChar(cells, count, point);
  if (at < 0) {
    if (digits > integerPlaces || length > count) return MD_STORE_TOO_LONG;
    const int zeros = integerPlaces - digits;
    std::memmove(&cells[zeros], &cells[0], sizeof(MdDisplayCell) * digits);
    for (int i = 0; i < zeros; ++i) cells[i] = digitCell('0');
    for (int i = integerPlaces; i < length; ++i) cells[i] = digitCell('0');
    if (length < count) clearCell(&cells[length]);
    return 0;
  }
  const int fraction = digits - at;
  // One cell more than the length is needed, as the point is still in the text during the
  // alignment.
  if (at > integerPlaces || fraction > places || length + 1 > count) return MD_STORE_TOO_LONG;
  const int zeros = integerPlaces - at;
  // The extra cell moved is the point, which digits does not count.
  std::memmove(&cells[zeros], &cells[0], sizeof(MdDisplayCell) * (digits + 1));
  for (int i = 0; i < zeros; ++i) cells[i] = digitCell('0');
  for (int i = zeros + digits + 1; i < length + 1; ++i) cells[i] = digitCell('0');
  return 0;
}

int MdfCheckDecimalText(const MdItemDefinition* item, const MdDisplayCell* cells, WORD count, int digits, WORD point) {
  const int signRoom = (item->editFlags & MD_EDIT_SIGNED) ? 1 : 0;
  // The point and the sign use up positions of the length: 7 with 2 places and a sign leaves three
  // integer digits, as in "-123.45".
  const int integerRoom = item->length - item->decimalPlaces - 1 - signRoom;
  const int at = MdfFindChar(cells, count, point);
  if (at < 0) return digits > integerRoom ? MD_STORE_TOO_LONG : 0;
  return at > integerRoom || digits - at > item->decimalPlaces ? MD_STORE_TOO_LONG : 0;
}

namespace {

// Weights the digits before the last from left to right and compares the last with 11 less the
// remainder of the sum by 11. Descending, "12345" gives 7 + 12 + 15 + 16 = 50, remainder 6, so 5
// is expected and it passes.
int checkDigit(const MdDisplayCell* cells, WORD count, int firstWeight, int step) {
  int last = lastUsed(cells, count);
  if (last < 0 || !isDigit(cells[last].code)) return -1;
  int sum = 0, weighted = 0, weight = firstWeight;
  for (int i = 0; i < last; ++i) {
    if (isEmpty(cells[i])) continue;
    if (!isDigit(cells[i].code)) return -1;
    sum += (cells[i].code - '0') * weight;
    ++weighted;
    weight += step;
    // The weights run round within 2 to 7 in either direction. Empty cells are skipped above and
    // use up no weight.
    if (weight < 2) weight = 7;
    if (weight > 7) weight = 2;
  }
  if (weighted < 1) return -1;
  const int r = sum % 11;
  // Remainders 0 and 1 would give 11 and 10, which do not fit in one digit, so both expect 0.
  const int expected = r <= 1 ? 0 : 11 - r;
  return cells[last].code - '0' == expected ? 0 : -1;
}

}  // namespace

int MdfCheckDigitDescending(const MdDisplayCell* cells, WORD count, int) { return checkDigit(cells, count, 7, -1); }
int MdfCheckDigitAscending(const MdDisplayCell* cells, WORD count, int) { return checkDigit(cells, count, 2, 1); }

// Tells how the cells stand to the value: -1 below, 1 above. The length decides first, so numbers
// compare rightly only when padded alike: "0099" counts as above "100".
int MdfCompareDigits(const BYTE* value, const MdDisplayCell* cells, WORD valueLength, WORD cellCount) {
  if (valueLength && value[valueLength - 1] == 0) --valueLength;
  if (cellCount < valueLength) return -1;
  if (cellCount > valueLength) return 1;
  for (WORD i = 0; i < valueLength; ++i) {
    if (cells[i].code < value[i]) return -1;
    if (cells[i].code > value[i]) return 1;
  }
  return 0;
}

int MdfCompareBound(const BYTE* bound, const MdDisplayCell* cells, WORD length, int negative, int convention) {
  WORD n = 0;
  const BYTE* text = entryText(bound, &n);
  BYTE copy[256];
  // A copy is needed because the last digit is replaced below and the bound must stay as it is. An
  // entry has at most 253 text bytes, so it fits.
  std::memcpy(copy, text, n);
  int boundSign = 1;
  if (n) {
    char last = static_cast<char>(copy[n - 1]);
    boundSign = MdfNormaliseZonedSign(&last, convention) < 0 ? -1 : 1;
    copy[n - 1] = static_cast<BYTE>(last);
  }
  // Different signs decide without a look at the digits, so a negative zero is below a positive
  // one.
  if (negative && boundSign > 0) return -1;
  if (!negative && boundSign < 0) return 1;
  const int r = MdfCompareDigits(copy, cells, n, length);
  // Between two negative numbers the larger digits are the smaller value: -70 against a bound of
  // -50 compares 1 by digits and answers -1.
  return negative ? -r : r;
}

int MdfMatchValueList(const BYTE* list, const MdDisplayCell* cells, int values, WORD count) {
  const BYTE* entry = list;
  for (int k = 0; k < values; ++k) {
    // A length below 2 cannot be a whole entry, and 0 would keep the walk on the same spot.
    if (entry[0] < 2) return -1;
    WORD n = 0;
    const BYTE* text = entryText(entry, &n);
    if (MdfCompareDigits(text, cells, n, count) == 0) return 0;
    entry += entry[0];
  }
  return -1;
}

namespace {

// The first index is the convention, the second the digit; the size of 11 includes the closing
// zero. Under convention 1 a final 3 becomes C when positive and L when negative.
constexpr char kPositive[2][11] = {"@ABCDEFGHI", "{ABCDEFGHI"};
constexpr char kNegative[2][11] = {"PQRSTUVWXY", "}JKLMNOPQR"};
// The same letters in EBCDIC.
constexpr BYTE kEbcdicPositive[2][10] = {{0x7C, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9},
                                         {0xC0, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9}};
constexpr BYTE kEbcdicNegative[2][10] = {{0xD7, 0xD8, 0xD9, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8},
                                         {0xD0, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7, 0xD8, 0xD9}};

}  // namespace

void MdfOverpunchCells(MdDisplayCell* last, int negative, int convention) {
  // Other conventions and a last cell that is no digit, such as a fill character, leave the cell
  // unchanged.
  if ((convention != 0 && convention != 1) || !isDigit(last->code)) return;
  const int d = last->code - '0';
  last->code = static_cast<BYTE>(negative ? kNegative[convention][d] : kPositive[convention][d]);
}

void MdfOverpunchRecord(BYTE* last, int negative, int convention, int recordCodeKind) {
  if (convention != 0 && convention != 1) return;
  if (recordCodeKind == 5) {
    // Here the digits 0 to 9 are the bytes F0 to F9, so the test and the digit value differ from
    // the other branch.
    if (*last < 0xF0 || *last > 0xF9) return;
    const int d = *last - 0xF0;
    *last = negative ? kEbcdicNegative[convention][d] : kEbcdicPositive[convention][d];
    return;
  }
  if (!isDigit(*last)) return;
  const int d = *last - '0';
  *last = static_cast<BYTE>(negative ? kNegative[convention][d] : kPositive[convention][d]);
}

// Works on the cells in place and answers 0 or an MD_STORE code; after a failure they may already
// be changed. The sign is taken off first, so that alignment and bounds see plain digits, and is
// put back by finishSign.
int MdfCheckNumeric(PCT* block, const MdItemDefinition* item, const BYTE* checkArea, MdDisplayCell* cells,
                    WORD count) {
  WCT* session = block->session;
  const WORD point = static_cast<BYTE>(block->decimalPoint ? block->decimalPoint : '.');
  const bool edited = item->checkFlags2 & MD_CHECKDEF_EDITED;
  const bool isSigned = item->editFlags & MD_EDIT_SIGNED;
  const int convention = session ? session->signConvention : 1;
  // Comes first because MdfRemoveSign and the alignment rely on packed cells.
  if (MdfRemoveBlanks(cells, count) != 0) return MD_STORE_INVALID;
  int points = 0, minus = 0, plus = 0;
  const int digits = MdfCountNumeric(block, cells, count, point, &points, &minus, &plus);
  if (digits < 0) return MD_STORE_INVALID;
  if (digits == 0) return MD_STORE_NO_DIGIT;
  bool negative = false;
  if (isSigned) {
    if (minus + plus > 1) return MD_STORE_SIGN;
    if (minus && MdfRemoveSign(cells, count, '-') != 0) return MD_STORE_SIGN_PLACE;
    if (plus && MdfRemoveSign(cells, count, '+') != 0) return MD_STORE_SIGN_PLACE;
    negative = minus > 0;
  } else if (minus + plus > 0) {
    return MD_STORE_SIGN;
  }
  int answer = 0;
  if (item->decimalPlaces > 0) {
    if (points > 1) return MD_STORE_POINT;
    if (edited) {
      answer = MdfCheckDecimalText(item, cells, count, digits, point);
    } else {
      answer = MdfAlignDecimal(item, cells, count, digits, point);
      if (answer == 0) MdfRemoveChar(cells, count, point);
    }
  } else {
    if (points > 0) return MD_STORE_POINT;
    // Runs before the alignment, since leading zeros would shift the weights: "12345" passes
    // descending, but as "0012345" the sum is 30 and 3 would be expected.
    if ((item->checkWord & MD_CHECK_DIGIT_DESCENDING) && MdfCheckDigitDescending(cells, count, digits) != 0)
      return MD_STORE_CHECK_DIGIT;
    if ((item->checkWord & MD_CHECK_DIGIT_ASCENDING) && MdfCheckDigitAscending(cells, count, digits) != 0)
      return MD_STORE_CHECK_DIGIT;
    answer = edited ? MdfCheckIntegerText(item, digits) : MdfAlignInteger(item, cells, count, digits);
  }
  if (answer) return answer;
  // Measured without the sign, which the bounds comparison receives separately.
  const WORD valueLength = edited ? static_cast<WORD>(lastUsed(cells, count) + 1) : item->length;
  auto finishSign = [&] {
    if (!isSigned) return;
    // Digits to be stored get an overpunch for a positive sign too; edited text gets a character
    // only for a minus. The test on valueLength makes sure that the last cell, which the shift
    // gives up, is empty.
    if (!edited) {
      MdfOverpunchCells(&cells[item->length - 1], negative, convention);
    } else if (negative && valueLength < count) {
      // Edited text carries its minus as a character.
      std::memmove(&cells[1], &cells[0], sizeof(MdDisplayCell) * (count - 1));
      cells[0] = digitCell('-');
    }
  };
  if (!(item->checkFlags & MD_CHECKDEF_RANGE) || !checkArea) {
    finishSign();
    return 0;
  }
  const BYTE* range = checkArea + item->rangeOffset;
  const WORD flags = be16(range + 2);
  // Bounds and values of VUD records compare in the display code.
  RangeTexts texts;
  texts.area = checkArea;
  // These offsets count from the start of the check area, not from the range definition.
  WORD upper = be16(range + 10), lower = be16(range + 12), list = be16(range + 8);
  const int values = range[6];
  if (session && session->recordCodeKind == 5) {
    const MdConversionHandle* handle = MdwOpenConversion(MD_CODE_VUD, MD_CODE_SJIS, session);
    const bool open = handle && handle != MdNoConversion();
    // Room for the two bounds and the listed values at 256 bytes each, more than convertEntries
    // writes for one.
    texts.copy = static_cast<BYTE*>(MdwHeapAlloc(256u * (values + 2)));
    DWORD used = 0;
    bool ok = open && texts.copy;
    WORD at[3] = {upper, lower, list};
    const int counts[3] = {1, 1, values};
    const WORD wanted[3] = {MD_RANGE_UPPER, MD_RANGE_LOWER, MD_RANGE_VALUES};
    for (int k = 0; ok && k < 3; ++k) {
      // The three arrays share the order upper, lower, list. The list comes last, so each start
      // follows at most two entries and fits in a WORD.
      if (!(flags & wanted[k]) || at[k] == kNoOffset) continue;
      const DWORD start = used;
      ok = convertEntries(handle, checkArea, at[k], counts[k], texts.copy, &used);
      at[k] = static_cast<WORD>(start);
    }
    // Closed before the result is tested, so a failed conversion does not leave the handle open.
    if (open) MdwCloseConversion(const_cast<MdConversionHandle*>(handle));
    if (!ok) return MD_STORE_NO_MEMORY;
    texts.area = texts.copy;
    upper = at[0];
    lower = at[1];
    list = at[2];
  }
  // Counts the digits as entered, not the zeros of the alignment: "12" in an item of length 5 has
  // two.
  if ((flags & MD_RANGE_MIN_LENGTH) && digits < be16(range + 4)) return MD_STORE_BELOW_MINIMUM;
  if ((flags & MD_RANGE_UPPER) && MdfCompareBound(texts.area + upper, cells, valueLength, negative, convention) > 0)
    return MD_STORE_OUT_OF_BOUNDS;
  if ((flags & MD_RANGE_LOWER) && MdfCompareBound(texts.area + lower, cells, valueLength, negative, convention) < 0)
    return MD_STORE_OUT_OF_BOUNDS;
  // The bounds need plain digits and the sign apart, whereas the list is compared with the signed
  // form. Under convention 1 a stored -123 matches an entry "12L", not "123".
  finishSign();
  if ((flags & MD_RANGE_VALUES) &&
      MdfMatchValueList(texts.area + list, cells, values, edited ? static_cast<WORD>(lastUsed(cells, count) + 1)
                                                                 : item->length) != 0)
    return MD_STORE_NOT_LISTED;
  return 0;
}
