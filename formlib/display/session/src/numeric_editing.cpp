// Numeric fields of a data write: zoned digits of the record shown edited
// (the sign of an overpunched last digit, the decimal character, zero
// suppression, grouping, a floating edit character, check protection,
// leading, trailing and floating signs, CR and DB, and the two date
// layouts).
#include <algorithm>
#include <cstring>
#include <string>

#include "cell_operations.h"
#include "window_form.h"

namespace {

constexpr WORD kEditSpace = 0x04;  // second flag word: EDTSPACE

bool isDigit(WORD c) { return c >= '0' && c <= '9'; }
bool isBlank(const MdDisplayCell& c) { return c.code == ' ' || c.code == 0; }

// A character the edit writes: a blank gets the blank-filled mark, any
// other character loses it.
void put(MdDisplayCell& c, WORD code) {
  c.code = code;
  c.flags = static_cast<BYTE>((c.flags & MD_CELL_MODES) | MD_CELL_START);
  if (code == ' ')
    c.attribute |= MD_AT_FILLED;
  else
    c.attribute &= static_cast<BYTE>(~MD_AT_FILLED);
}

// Moves cells [1, last] one place left (cell 0 is given up) and puts code
// at last.
void insertAt(MdDisplayCell* cells, int last, WORD code) {
  for (int i = 0; i < last; ++i) cells[i] = cells[i + 1];
  put(cells[last], code);
}

void shiftLeft(MdDisplayCell* cells, int count, int by) {
  for (int i = 0; i + by < count; ++i) cells[i] = cells[i + by];
}

// The edit character after every group digits counted from the right of
// cells [0, count): a blank before the next digit ends it, once stops
// after the first.
void insertGroups(MdDisplayCell* cells, int count, int group, WORD code, bool once) {
  if (group <= 0) return;
  int digits = 0;
  for (int i = count - 1; i > 0; --i) {
    if (!isDigit(cells[i].code)) {
      if (isBlank(cells[i])) return;
      continue;
    }
    if (++digits < group) continue;
    if (!isDigit(cells[i - 1].code)) return;
    insertAt(cells, i - 1, code);
    digits = 0;
    if (once) return;
    --i;  // the edit character just put
  }
}

char decimalOf(const PCT* window) {
  const MdWindowForm* wf = window ? MdfWindowFormOf(window) : nullptr;
  return wf && wf->settings.decimalCharacter ? wf->settings.decimalCharacter : '.';
}
char groupingOf(const PCT* window) {
  const MdWindowForm* wf = window ? MdfWindowFormOf(window) : nullptr;
  return wf && wf->settings.groupingCharacter ? wf->settings.groupingCharacter : ',';
}

bool switchOn(const PCT* window, MdWindowInfoSwitch which) {
  const WCT* session = window ? window->session : nullptr;
  return session && session->windowInfo && MdfSwitchOn(session->windowInfo, which);
}

// The date layout of a 10-cell field: digits 3 to 10 as year, month and
// day between edit characters; zero suppression blanks the year's leading
// zeros and the tens of month and day.
void editDate(WORD flags, MdDisplayCell* cells, WORD edit) {
  WORD d[8];
  for (int i = 0; i < 8; ++i) d[i] = cells[2 + i].code;
  const WORD layout[10] = {d[0], d[1], d[2], d[3], edit, d[4], d[5], edit, d[6], d[7]};
  for (int i = 0; i < 10; ++i) put(cells[i], layout[i]);
  if (!(flags & MD_EDIT_ZERO_SUPPRESS)) return;
  for (int i = 0; i < 3 && cells[i].code == '0'; ++i) put(cells[i], ' ');
  if (cells[5].code == '0') put(cells[5], ' ');
  if (cells[8].code == '0') put(cells[8], ' ');
}

}  // namespace

int MdfReadOverpunch(MdDisplayCell* cells, WORD count, int convention) {
  if (!count) return 0;
  MdDisplayCell& last = cells[count - 1];
  if (last.code > 0xFF) return 0;
  char c = static_cast<char>(last.code);
  const int sign = MdfNormaliseZonedSign(&c, convention);
  if (sign) last.code = static_cast<BYTE>(c);
  return sign;
}

int MdfClassifyDigits(const PCT* window, const MdDisplayCell* cells, WORD count, WORD test, BYTE nullCharacter) {
  enum : unsigned { kNumber = 1, kTrailing = 2, kNoDigit = 4, kZeros = 8 };
  unsigned state = kNumber | kTrailing | kNoDigit | kZeros;
  const WCT* session = window ? window->session : nullptr;
  const bool editSpace = session && (session->flags2 & kEditSpace);
  const MdWindowForm* wf = window ? MdfWindowFormOf(window) : nullptr;
  const bool decimalEntry = wf && wf->decimalEntry;
  const WORD n = std::min(test, count);
  for (int i = count - 1; i >= int(count) - int(n); --i) {
    const MdDisplayCell& c = cells[i];
    if ((state & kTrailing) && nullCharacter && c.code == nullCharacter) {
      state = kTrailing;
      if (isDigit(nullCharacter)) state |= kNumber;
      if (nullCharacter == '0') state |= kZeros;
      continue;
    }
    if (isBlank(c)) {
      if (!(editSpace && !(c.attribute & MD_AT_FILLED))) state &= ~unsigned(kTrailing);
      continue;
    }
    if (c.code == '0') {
      state &= ~unsigned(kTrailing | kNoDigit);
    } else if (isDigit(c.code) || (decimalEntry && c.code == WORD(BYTE(decimalOf(window))))) {
      state &= ~unsigned(kTrailing | kNoDigit | kZeros);
    } else {
      return -1;
    }
  }
  if (state & kTrailing) return 1;
  if (state & kNoDigit) return 2;
  if (state & kZeros) return 3;
  if (state & kNumber) return 0;
  return -1;
}

void MdfEditNumber(WORD flags, const PCT* window, const MdFieldAttributes& a, WORD count, MdDisplayCell* cells,
                   int sign) {
  const int g = count;
  const int e = a.decimals;
  int l = e ? g - e - 1 : g;
  if (g <= 0 || l < 0) return;
  // 1. The characters (a Unicode session's edit character is its own
  // 16-bit character, as the byte is).
  const WORD edit = a.editCharacter ? a.editCharacter : ' ';
  const WORD point = static_cast<BYTE>(decimalOf(window));
  const WORD grouping = static_cast<BYTE>(groupingOf(window));
  // 2. The decimal character between the integer part and the fraction.
  if (e) {
    shiftLeft(cells, l + 1, 1);
    put(cells[l], point);
    for (int i = l + 1; i < g; ++i)
      if (isBlank(cells[i])) put(cells[i], '0');
  }
  // 3. The 10-cell date layout.
  if ((flags & MD_EDIT_DATE) && g == 10) {
    editDate(flags, cells, edit);
    return;
  }
  // 4. The edit character after every two digits.
  if (flags & MD_EDIT_PAIRS) {
    insertGroups(cells, g, 2, edit, false);
    if (flags & MD_EDIT_ZERO_SUPPRESS)
      for (int i = g - 2; i >= 0; i -= 3)
        if (cells[i].code == '0') put(cells[i], ' ');
    return;
  }
  // 5. Zero suppression of the integer part, its last position kept.
  if ((flags & MD_EDIT_ZERO_SUPPRESS) && l > 0) {
    for (int i = 0; i < l - 1 && (cells[i].code == '0' || isBlank(cells[i])); ++i) put(cells[i], ' ');
    if (isBlank(cells[l - 1])) put(cells[l - 1], '0');
  }
  // 6.
  constexpr WORD kSignPlaced = MD_EDIT_DB | MD_EDIT_TRAILING_SIGN | MD_EDIT_CR | MD_EDIT_FIRST_SIGN;
  if (l == 1 && cells[0].code == '0' && (flags & MD_EDIT_SIGNED) && !(flags & kSignPlaced)) put(cells[0], ' ');
  constexpr WORD kFloatingFirst = MD_EDIT_FLOATING | MD_EDIT_SIGNED | MD_EDIT_FIRST_SIGN;
  if (l == 2 && cells[1].code == '0' && (flags & kFloatingFirst) == kFloatingFirst) put(cells[1], ' ');
  // 7. Edit characters every (grouping & 7) digits over the field.
  if (flags & MD_EDIT_INSERT) insertGroups(cells, g, a.grouping & 7, edit, a.grouping & 0x08);
  // 8. The grouping character every three digits of the integer part.
  if (flags & MD_EDIT_GROUPING) insertGroups(cells, l, 3, grouping, false);
  // 9. The floating edit character left of the number.
  if (flags & MD_EDIT_FLOATING)
    for (int i = l - 1; i >= 0; --i)
      if (isBlank(cells[i])) {
        put(cells[i], edit);
        break;
      }
  // 10. Check protection: leading blanks and zeros become "*", up to the
  // integer part's last position, which keeps its digit (as zero
  // suppression keeps it), so that a value below 1 still shows its units.
  if (flags & MD_EDIT_CHECK_PROTECT)
    for (int i = 0; i < std::min(g, l) - 1 && (isBlank(cells[i]) || cells[i].code == '0'); ++i) put(cells[i], '*');
  // 11 and 12. The sign.
  bool last = false;
  if (flags & (MD_EDIT_DB | MD_EDIT_CR)) {
    shiftLeft(cells, g, 2);
    const bool credit = flags & MD_EDIT_CR;
    put(cells[g - 2], sign < 0 ? (credit ? 'C' : 'D') : ' ');
    put(cells[g - 1], sign < 0 ? (credit ? 'R' : 'B') : ' ');
    last = l == 3;
  } else if (flags & MD_EDIT_SIGNED) {
    const WORD s = sign < 0 ? '-' : (flags & MD_EDIT_PLUS) ? '+' : ' ';
    if (flags & MD_EDIT_FIRST_SIGN) {
      put(cells[0], s);
    } else if (flags & MD_EDIT_TRAILING_SIGN) {
      shiftLeft(cells, g, 1);
      put(cells[g - 1], s);
    } else {
      for (int i = g - 1; i >= 0; --i)
        if (isBlank(cells[i])) {
          put(cells[i], s);
          break;
        }
    }
    last = --l == 1;
  } else {
    last = l == 1;
  }
  // 13.
  if (last && cells[0].code == '0' && (flags & MD_EDIT_FLOATING)) put(cells[0], edit);
}

void MdfBuildEditPattern(char* text, const PCT* window, const MdFieldAttributes& a, WORD length) {
  const int n = length;
  const WORD flags = a.editFlags;
  const char edit = a.editCharacter ? static_cast<char>(a.editCharacter) : ' ';
  const bool suppress = flags & MD_EDIT_ZERO_SUPPRESS;
  // 1.
  std::memset(text, flags & MD_EDIT_Z_PATTERN ? 'Z' : '9', n);
  text[n] = 0;
  // 2 and 3. The date and pair layouts.
  if (flags & (MD_EDIT_DATE | MD_EDIT_PAIRS)) {
    const bool date = flags & MD_EDIT_DATE;
    for (int at = n - 3; at > (date ? 3 : 0); at -= 3) {
      text[at] = edit;
      if (suppress && at + 1 < n) text[at + 1] = 'Z';
    }
    if (suppress)
      for (int i = 0; i <= (date ? 2 : 0) && i < n; ++i) text[i] = 'Z';
    return;
  }
  // 4. The decimal character; zero suppression over the integer part.
  const int d = a.decimals ? n - a.decimals - 1 : n;
  if (a.decimals && d >= 0) text[d] = decimalOf(window);
  if (suppress)
    for (int i = 0; i <= d - ((flags & MD_EDIT_Z_PATTERN) ? 1 : 2) && i < n; ++i) text[i] = 'Z';
  // 5. The edit character every group.
  if (flags & MD_EDIT_INSERT) {
    const int k = ((a.grouping & 7) ? (a.grouping & 7) : 3) + 1;
    for (int at = n - k; at >= 0; at -= k) {
      text[at] = edit;
      if (a.grouping & 0x08) break;
    }
    return;
  }
  // 6.
  for (int i = 0; i <= d - 2 && i < n; ++i) {
    if (flags & MD_EDIT_CHECK_PROTECT) text[i] = '*';
    if (flags & MD_EDIT_FLOATING) text[i] = edit;
  }
  // 7. The sign.
  if (flags & MD_EDIT_SIGNED) {
    if (flags & (MD_EDIT_CR | MD_EDIT_DB)) {
      std::memmove(text, text + 2, std::max(0, n - 2));
      const bool credit = flags & MD_EDIT_CR;
      if (n >= 2) {
        text[n - 2] = credit ? 'C' : 'D';
        text[n - 1] = credit ? 'R' : 'B';
      }
    } else {
      const char sign = flags & MD_EDIT_PLUS ? '+' : '-';
      if (flags & MD_EDIT_FIRST_SIGN) {
        text[0] = sign;
      } else if (flags & MD_EDIT_TRAILING_SIGN) {
        std::memmove(text, text + 1, std::max(0, n - 1));
        text[n - 1] = sign;
      } else {
        for (int i = 0; i <= d - 2 && i < n; ++i) text[i] = sign;
      }
    }
  }
  // 8. The grouping character.
  if (flags & MD_EDIT_GROUPING)
    for (int at = d - 4; at > ((flags & MD_EDIT_FIRST_SIGN) ? 1 : 0); at -= 4) text[at] = groupingOf(window);
}

LONG MdfShowEditPattern(PCT* window, const BYTE*, const BYTE*, WORD element) {
  const MdItt2Element& e = *MdfWindowItem2(window, element);
  const MdFieldAttributes& a = e.attributes;
  MdDisplayCell* cells = MdfWindowWork(window);
  const WORD count = e.cells;
  const bool doubleWidth = (a.flags & MD_FA_MARKS) && (a.marks & 0x0020);
  const WORD n = doubleWidth ? count / 2 : count;
  char text[512];
  MdfBlankCells(cells, count);
  MdfBuildEditPattern(text, window, a, std::min<WORD>(n, sizeof text - 1));
  for (WORD i = 0; i < n && text[i]; ++i) put(cells[count - n + i], static_cast<BYTE>(text[i]));
  if (a.flags & MD_FA_MARKS) {
    BYTE marks = 0;
    if (a.marks2 & 0x0010) marks |= 0x20;
    if (a.marks2 & 0x0020) marks |= 0x10;
    if (marks) MdfWidenCells(cells, count, marks);
  }
  MdfCopyFieldCells(window, element, cells);
  return 0;
}

int MdfParseDisplayNumber(const PCT* window, MdDisplayCell* cells, WORD count, BYTE decimals) {
  const MdWindowForm* wf = window ? MdfWindowFormOf(window) : nullptr;
  const WORD point = wf && wf->settings.decimalCharacter ? static_cast<BYTE>(wf->settings.decimalCharacter) : '.';
  const WORD grouping = wf && wf->settings.groupingCharacter ? static_cast<BYTE>(wf->settings.groupingCharacter) : ',';
  std::string whole, fraction;
  bool negative = false, inFraction = false, started = false;
  for (WORD i = 0; i < count; ++i) {
    const WORD c = cells[i].code;
    if (isDigit(c)) {
      (inFraction ? fraction : whole) += static_cast<char>(c);
      started = true;
    } else if (c == '-') {
      if (negative) return 0;
      negative = true;
    } else if (c == point) {
      if (inFraction) return 0;
      inFraction = true;
      if (whole.empty()) whole = "0";
      started = true;
    } else if (c == grouping) {
      continue;
    } else if (c == ' ' || c == 0) {
      if (started) return 0;
    } else {
      return 0;
    }
  }
  if (whole.empty() && fraction.empty()) return 0;
  if (fraction.size() > decimals) return 0;
  fraction.append(decimals - fraction.size(), '0');
  const std::string digits = whole + fraction;
  if (digits.size() > count) return 0;
  const WORD first = static_cast<WORD>(count - digits.size());
  for (WORD i = 0; i < count; ++i) put(cells[i], i < first ? ' ' : static_cast<BYTE>(digits[i - first]));
  return negative ? -1 : 1;
}

LONG MdfOutputNumeric(PCT* window, const BYTE* part, const BYTE* data, WORD element) {
  WCT* session = window->session;
  const MdItt2Element& e = *MdfWindowItem2(window, element);
  const MdFieldAttributes& a = e.attributes;
  // 1. The edit pattern in place of the value.
  if (switchOn(window, MD_SW_EDITPAT)) return MdfShowEditPattern(window, part, data, element);
  MdDisplayCell* cells = MdfWindowWork(window);
  const WORD count = e.cells;
  const WORD length = e.dataLength;
  MdfBlankCells(cells, count);
  // 2. The null character counts for input items of kind 1 that name one.
  const BYTE nullCharacter = e.outputKind == 1 && (a.flags & MD_FA_NULL) ? a.nullCharacter : 0;
  LONG result = 0;
  const bool parts = MdfWindowFormOf(window)->settings.attributePartLength != 0;
  if (!data) {
    MdfCopyFieldCells(window, element, cells);
    return 0;
  }
  if (parts && part && part[0] == '*') {
    // 3. Every cell the first data character.
    MdDisplayCell first[2];
    MdfBlankCells(first, 2);
    if (length && data[0] && MdfCellsFromRecord(window, data, 1, first, 1, 0) >= 0 && first[0].code) {
      for (WORD i = 0; i < count; ++i) put(cells[i], first[0].code);
    } else {
      for (WORD i = 0; i < count; ++i) put(cells[i], ' ');
    }
  } else if (MdfCellsFromRecord(window, data, length, cells, count, 0) < 0) {
    MdfBlankCells(cells, count);
    result = -1;
  } else if (count && cells[0].code) {
    // 5. Right-justified, the sign read from the last digit.
    MdfRightJustify(session, cells, count, session && (session->flags2 & kEditSpace) ? MD_BLANK_EMPTY : MD_BLANK_ANY);
    // 6. The sign: of a number given as displayed text, or overpunched.
    const bool displayed = a.numberForm & MD_NUMBER_DISPLAYED;
    int sign = displayed ? MdfParseDisplayNumber(window, cells, count, a.decimals)
                         : MdfReadOverpunch(cells, count, session ? session->recordForm : 1);
    WORD flags = a.editFlags;
    // 7. Classification.
    int kind = displayed && sign == 0 ? -1 : MdfClassifyDigits(window, cells, count, count, nullCharacter);
    if (switchOn(window, MD_SW_PADCNUMDSP) && kind == 1 && isDigit(nullCharacter)) {
      kind = 0;
      if (sign && nullCharacter == '0') {
        sign = 0;
        flags &= static_cast<WORD>(~MD_EDIT_SIGNED);
      }
    }
    if (!switchOn(window, MD_SW_EXTEDIT)) flags &= static_cast<WORD>(~MD_EDIT_INSERT);
    const bool doubleWidth = (a.flags & MD_FA_MARKS) && (a.marks & 0x0020);
    const WORD edited = doubleWidth ? count / 2 : count;
    MdDisplayCell* target = cells + (count - edited);
    switch (kind) {
      case -1:
        result = -1;
        break;
      case 1:
      case 2:
        for (WORD i = 0; i < count; ++i) put(cells[i], ' ');
        MdfWindowItem2(window, element)->flags &= static_cast<BYTE>(~MD_IT2_INITIAL);
        break;
      case 3:
        if (flags & (MD_EDIT_Z_PATTERN | MD_EDIT_BLANK_ZERO)) {
          for (WORD i = 0; i < count; ++i) put(cells[i], ' ');
          break;
        }
        MdfEditNumber(flags, window, a, edited, target, sign);
        break;
      default:
        if (sign < 0 && (flags & (MD_EDIT_INSERT | MD_EDIT_PAIRS))) {
          result = -1;
          break;
        }
        MdfEditNumber(flags, window, a, edited, target, sign);
        break;
    }
  }
  MdfBlankEmptyCells(cells, count);
  // 9. The form marks.
  if (a.flags & MD_FA_MARKS) {
    const WORD word = (e.outputKind == 1 || e.outputKind == 3) ? a.marks2 : a.marks;
    BYTE marks = 0;
    if (word & 0x0010) marks |= 0x20;
    if (word & 0x0020) marks |= 0x10;
    if (marks) MdfWidenCells(cells, count, marks);
  }
  // 10.
  MdfCopyFieldCells(window, element, cells);
  return result;
}
