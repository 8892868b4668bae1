// Output-only date and time fields: the placeholders of their text (YYYY,
// YY, ZZ for the year of the Japanese era, MM, DD; HH, MM, SS) filled from
// the local time, which the window layer reads (its test clock in tests).
#include <cstring>
#include <initializer_list>

#include "window_form.h"
#include "window_layer.h"

// The remainder drops the higher digits and the division the lower ones: 2024 with unit 10 gives
// 24, then 2. The value must not be negative, or the index would fall before the table.
char MdfDecimalDigit(int value, int unit) {
  static const char kDigits[] = "0123456789";
  return kDigits[(value % (10 * unit)) / unit];
}

BYTE MdfEraYear(const MdDateRecord& date) {
  // The era that began on 8 January 1989; the one before it for earlier
  // dates.
  const bool current = date.year > 1989 || (date.year == 1989 && (date.month > 1 || date.day > 7));
  // 2024 gives 36, while 7 January 1989 still gives 64.
  return static_cast<BYTE>(current ? date.year - 1988 : date.year - 1925);
}

void MdfFormatDateTime(MdDateRecord* date) {
  for (int i = 0; i < 4; ++i) {
    static const int kUnits[4] = {1000, 100, 10, 1};
    date->yearDigits[i] = MdfDecimalDigit(date->year, kUnits[i]);
  }
  // Keeps only the two lowest digits, with a leading zero: 5 becomes "05".
  auto two = [](char* out, int value) {
    out[0] = MdfDecimalDigit(value, 10);
    out[1] = MdfDecimalDigit(value, 1);
  };
  two(date->eraDigits, date->eraYear);
  two(date->monthDigits, date->month);
  two(date->dayDigits, date->day);
  two(date->hourDigits, date->hour);
  two(date->minuteDigits, date->minute);
  two(date->secondDigits, date->second);
}

void MdfSuppressDateZeros(MdDateRecord* date) {
  // Stops before the fourth digit, so year 0 still shows one "0". Zeros after another digit stay:
  // 2005 is unchanged.
  for (int i = 0; i < 3 && date->yearDigits[i] == '0'; ++i) date->yearDigits[i] = ' ';
  for (char* tens :
       {date->eraDigits, date->monthDigits, date->dayDigits, date->hourDigits, date->minuteDigits, date->secondDigits})
    if (tens[0] == '0') tens[0] = ' ';
}

namespace {

// The bound is checked before the cell is read, so callers may probe past the end.
bool letterAt(const MdDisplayCell* cells, WORD count, WORD at, char letter) {
  // A double-byte cell never matches.
  return at < count && !(cells[at].flags & MD_CELL_DOUBLE) && cells[at].code == WORD(BYTE(letter));
}

// Only the code changes; the cell's flags stay as they were.
void put(MdDisplayCell& cell, char c) { cell.code = static_cast<BYTE>(c); }

// Every pair of a letter, left to right, replaced by two characters.
void fillPairs(MdDisplayCell* cells, WORD count, char letter, const char* digits) {
  for (WORD i = 0; i + 1 < count; ++i)
    if (letterAt(cells, count, i, letter) && letterAt(cells, count, i + 1, letter)) {
      put(cells[i], digits[0]);
      put(cells[i + 1], digits[1]);
      // Skips the second cell of the pair, so "MMM" has its first two letters filled and the third
      // left alone.
      ++i;
    }
}

}  // namespace

void MdfFillDatePattern(MdDisplayCell* cells, WORD count, const MdDateRecord& date, bool suppressYy) {
  // Four-letter years must be filled before the pairs; otherwise YYYY would be taken as two YY and
  // 2024 would show as "2424".
  for (WORD i = 0; i + 3 < count; ++i)
    if (letterAt(cells, count, i, 'Y') && letterAt(cells, count, i + 1, 'Y') && letterAt(cells, count, i + 2, 'Y') &&
        letterAt(cells, count, i + 3, 'Y')) {
      for (int k = 0; k < 4; ++k) put(cells[i + k], date.yearDigits[k]);
      // Together with the loop's own step this passes all four cells.
      i += 3;
    }
  char yy[2] = {date.yearDigits[2], date.yearDigits[3]};
  // MdfSuppressDateZeros leaves the 0 in 2005 because a 2 precedes it, so the two-digit form needs
  // its own blanking: "05" becomes " 5".
  if (suppressYy && yy[0] == '0') yy[0] = ' ';
  fillPairs(cells, count, 'Y', yy);
  fillPairs(cells, count, 'Z', date.eraDigits);
  fillPairs(cells, count, 'M', date.monthDigits);
  fillPairs(cells, count, 'D', date.dayDigits);
}

void MdfFillTimePattern(MdDisplayCell* cells, WORD count, const MdDateRecord& date) {
  fillPairs(cells, count, 'H', date.hourDigits);
  // M stands for minutes here but for months in MdfFillDatePattern, so a field must go through
  // only one of the two.
  fillPairs(cells, count, 'M', date.minuteDigits);
  fillPairs(cells, count, 'S', date.secondDigits);
}

LONG MdfFillDateTime(MdDisplayCell* cells, WORD count, BYTE fieldType, WORD editFlags, const MdWindowInfo* info) {
  MdDateTime now{};
  // Read before any cell is touched, so on failure the field keeps its text.
  if (MdwGetLocalTime(&now) != 0) return -1;
  MdDateRecord date{};
  date.year = now.year;
  date.month = static_cast<BYTE>(now.month);
  date.day = static_cast<BYTE>(now.day);
  date.hour = static_cast<BYTE>(now.hour);
  date.minute = static_cast<BYTE>(now.minute);
  date.second = static_cast<BYTE>(now.second);
  const bool isDate = (fieldType & 0x0F) == MD_TYPE_DATE;
  if (isDate) date.eraYear = MdfEraYear(date);
  MdfFormatDateTime(&date);
  const bool suppress = editFlags & MD_EDIT_ZERO_SUPPRESS;
  // Must follow the formatting, which would write the zeros back.
  if (suppress) MdfSuppressDateZeros(&date);
  if (isDate) {
    // Blanking the zero of YY takes both the edit flag and the switch; null info counts as off.
    MdfFillDatePattern(cells, count, date, suppress && info && MdfSwitchOn(info, MD_SW_YSUP));
  } else {
    MdfFillTimePattern(cells, count, date);
  }
  return 0;
}
