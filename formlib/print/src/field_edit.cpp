// Field value editing: every character field turns its part of the data
// record (or its constant, initial value or pattern) into the text that is
// printed. Numbers get zero suppression, separators, decimal point, sign,
// currency and negative symbols; dates, times and page numbers come from
// edit patterns; texts are converted to the output code.
#include "code_conversion.h"

#include <algorithm>
#include <string>
#include <vector>

#include "writer.h"

namespace {

using Bytes = std::string;

const PMedCharField* charField(const MpOutput* o) { return reinterpret_cast<const PMedCharField*>(o->currentField); }
BYTE attributeKind(const PMedFieldAttr& a) { return BYTE(a.kind & 0x0F); }
bool isConstant(const PMedFieldAttr& a) { return a.kind & 0x10; }

bool allOf(const Bytes& b, char c) {
  for (char x : b)
    if (x != c) return false;
  return true;
}
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool allDigits(const Bytes& b) {
  for (char c : b)
    if (!isDigit(c)) return false;
  return !b.empty();
}
// Shift-JIS lead bytes.
bool leadByte(BYTE c) { return (c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC); }

bool samplePrint(const MpOutput* o) {
  return o->environment && o->environment->readDisabled != 0 && o->environment->samplePrint == 1;
}

// The texts of the editors.
const char* const kMonthNames[12] = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};
const char* const kMonthShort[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
const char* const kDayNames[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const kDayShort[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
// Shift-JIS: 明治 大正 昭和 平成 令和; Ｍ Ｔ Ｓ Ｈ Ｒ; 日 月 火 水 木 金 土; △ ▲.
const char* const kEraNames[5] = {"\x96\xbe\x8e\xa1", "\x91\xe5\x90\xb3", "\x8f\xba\x98\x61", "\x95\xbd\x90\xac",
                                  "\x97\xdf\x98\x61"};
const char* const kEraWide[5] = {"\x82\x6c", "\x82\x73", "\x82\x72", "\x82\x67", "\x82\x71"};
const char kEraLetters[5] = {'M', 'T', 'S', 'H', 'R'};
const char* const kDayKanji[7] = {"\x93\xfa", "\x8c\x8e", "\x89\xce", "\x90\x85", "\x96\xd8", "\x8b\xe0", "\x93\x79"};
const char* const kNegativeSymbols[3] = {nullptr, "\x81\xa2", "\x81\xa3"};

// ---- the result -----------------------------------------------------------------

struct Edit {
  MpStatusContext* s;
  MpOutput* o;
  const PMedCharField* f;
  const PMedFieldAttr& a;
  Bytes data;  // the field's bytes of the record; bytes past the record are NUL
  Bytes out;   // the edited text

  bool keepsBlanks() const { return o->device->blankFields & 0x01; }
  // One blank when the output keeps blank fields, else nothing to print.
  int blankOrNothing() {
    if (!keepsBlanks()) return -3;
    out = " ";
    o->device->blankFields |= 0x02;
    return 0;
  }
};

Bytes fieldData(const MpOutput* o) {
  const PMedFieldHead* f = o->currentField;
  Bytes b(f->length, '\0');
  if (!o->record || f->dataOffset < 0) return b;
  const DWORD start = DWORD(f->dataOffset);
  if (start >= o->recordLength) return b;
  const DWORD n = std::min<DWORD>(f->length, o->recordLength - start);
  std::memcpy(b.data(), o->record + start, n);
  return b;
}

// Removes trailing blanks (character by character, double-byte blanks too).
void trimBack(const MpOutput* o, Bytes& b) {
  if (b.empty()) return;
  b.push_back('\0');
  const DWORD n = ExMpStrDelBackSpace(o->module, b.data(), b.data(), DWORD(b.size() - 1));
  b.resize(n);
}
void trimFront(const MpOutput* o, Bytes& b) {
  if (b.empty()) return;
  b.push_back('\0');
  const DWORD n = ExMpStrDelFrontSpace(o->module, b.data(), b.data(), DWORD(b.size() - 1));
  b.resize(n);
}

// Where a text comes from: the record, the form, or the engine itself (the
// system code).
enum class From { kRecord, kForm, kSystem };

// Conversion of a text into the output code.
Bytes toOutput(MpOutput* o, int dataKind, const Bytes& text, From from) {
  Bytes out(text.size() * 4 + 16, '\0');
  LONG n = 0;
  int error = 0;
  const BYTE* source = reinterpret_cast<const BYTE*>(text.data());
  BYTE* target = reinterpret_cast<BYTE*>(out.data());
  const LONG length = LONG(text.size());
  const DWORD capacity = DWORD(out.size());
  switch (from) {
    case From::kRecord:
      mpfcd_RecToOutBuf(o, dataKind, source, length, target, capacity, &n, nullptr, &error, 0);
      break;
    case From::kForm:
      mpfcd_MedToOutBuf(o, dataKind, source, length, target, capacity, &n, nullptr, &error, 0);
      break;
    case From::kSystem:
      mpfcd_SysToOutBuf(o, dataKind, source, length, target, capacity, &n, nullptr, &error);
      break;
  }
  out.resize(size_t(n));
  return out;
}

// Record data in the system code (numbers are read there).
Bytes toSystem(MpOutput* o, const Bytes& data) {
  if (o->codeSystems[0] == o->codeSystems[2] || o->codeSystems[0] == 16) return data;
  Bytes out(data.size() * 4 + 16, '\0');
  LONG n = 0;
  int error = 0;
  mpfcd_RecToSysBuf(o, 2, reinterpret_cast<const BYTE*>(data.data()), LONG(data.size()),
                    reinterpret_cast<BYTE*>(out.data()), DWORD(out.size()), &n, nullptr, &error);
  out.resize(size_t(n));
  return out;
}

// ---- numbers ----------------------------------------------------------------------

struct Number {
  Bytes digits;  // "0"-"9", the field's length
  bool negative = false;
  bool zero = true;
};

// Zoned decimal with the sign in the last byte; false for any other byte.
bool readZoned(const Bytes& data, bool zonedSwitch, Number* n) {
  if (data.empty()) return false;
  n->digits = data;
  for (size_t i = 0; i + 1 < data.size(); ++i)
    if (!isDigit(data[i])) return false;
  const BYTE last = BYTE(data.back());
  int digit = -1;
  bool negative = false;
  if (isDigit(char(last))) {
    digit = last - '0';
  } else if (last >= 'A' && last <= 'I') {
    digit = last - 'A' + 1;
  } else if (zonedSwitch) {
    if (last == '{')
      digit = 0;
    else if (last == '}')
      digit = 0, negative = true;
    else if (last >= 'J' && last <= 'R')
      digit = last - 'J' + 1, negative = true;
  } else {
    if (last == 0x40)
      digit = 0;
    else if (last >= 'P' && last <= 'Y')
      digit = last - 'P', negative = true;
  }
  if (digit < 0) return false;
  n->digits.back() = char('0' + digit);
  n->zero = allOf(n->digits, '0');
  n->negative = negative && !n->zero;
  return true;
}

// The currency text of the field: its own text, or one character.
Bytes currencyOf(const PMedFieldAttr& a) {
  if (a.currencyText && a.currencyText[0]) return Bytes(a.currencyText, strnlen(a.currencyText, 64));
  const BYTE c = a.currency[0] ? a.currency[0] : 0x5C;
  return leadByte(c) && a.currency[1] ? Bytes(reinterpret_cast<const char*>(a.currency), 2) : Bytes(1, char(c));
}

Bytes formByte(const char pair[2], char fallback) {
  if (!pair[0]) return Bytes(1, fallback);
  return leadByte(BYTE(pair[0])) && pair[1] ? Bytes(pair, 2) : Bytes(1, pair[0]);
}
Bytes fieldSeparator(const PMedFieldAttr& a) { return formByte(reinterpret_cast<const char*>(a.separator), '.'); }

// A position of the edited number: empty, or a text; an empty position
// prints as `room` blanks.
struct Cell {
  Bytes text;
  size_t room = 1;
  bool digit = false;
  bool taken = false;  // part of the room of a currency text in a cell before it
  bool empty() const { return text.empty() && !taken; }
  Bytes printed() const { return taken ? Bytes() : text.empty() ? Bytes(room, ' ') : text; }
};

// A floating text (the currency, or the sign) goes into the empty positions
// just left of `first`: as many as its bytes need, so that the edited number
// never grows wider than its field. The text stands in the leftmost of them;
// the room the text does not fill is given back as blanks at the left end of
// the number. Positions already written (a currency fixed at the left end)
// are stepped over. Answers the index of that position (first when none is
// empty).
size_t floatInto(std::vector<Cell>& cells, size_t first, const Bytes& text) {
  while (first > 0 && !cells[first - 1].empty()) --first;
  size_t at = first, room = 0;
  while (at > 0 && cells[at - 1].empty() && room < text.size()) room += cells[--at].room;
  if (at == first) return first;
  for (size_t i = at + 1; i < first; ++i) cells[i].taken = true;
  cells[at].text = text;
  return at;
}

// The special forms: grouping, pairs, year-month-day, month-day-year.
bool specialForm(const Edit& e, WORD flags, const Bytes& digits, bool sample, Bytes* out) {
  const WORD forms = flags & 0x0407;
  if (!forms) return false;
  const Bytes sep = fieldSeparator(e.a);
  const bool suppress = flags & 0x8000;
  const size_t d = digits.size();
  std::vector<Bytes> groups;
  if (flags & 0x0001) {
    const size_t g = (e.a.grouping & 7) ? (e.a.grouping & 7) : 3;
    if (e.a.grouping & 0x08) {
      if (g < d)
        groups = {digits.substr(0, d - g), digits.substr(d - g)};
      else
        groups = {digits};
    } else {
      const size_t first = d % g ? d % g : std::min(g, d);
      groups.push_back(digits.substr(0, first));
      for (size_t at = first; at < d; at += g) groups.push_back(digits.substr(at, g));
    }
  } else if (flags & 0x0400) {
    for (size_t at = 0; at < d; at += 2) groups.push_back(digits.substr(at, 2));
  } else if (flags & 0x0004) {
    groups = {digits.substr(0, std::min<size_t>(4, d)), d > 4 ? digits.substr(4, 2) : "",
              d > 6 ? digits.substr(6) : ""};
  } else {
    groups = {digits.substr(0, std::min<size_t>(2, d)), d > 2 ? digits.substr(2, 2) : "",
              d > 4 ? digits.substr(4) : ""};
  }
  const bool yearFirst = !(flags & 0x0001) && !(flags & 0x0400) && (flags & 0x0004);
  out->clear();
  for (size_t i = 0; i < groups.size(); ++i) {
    Bytes g = groups[i];
    if (sample && suppress && !g.empty()) g[0] = 'Z';
    if (!sample && suppress && !g.empty()) {
      if (yearFirst && i == 0) {
        for (size_t k = 0; k + 1 < g.size() && g[k] == '0'; ++k) g[k] = ' ';
      } else if (g[0] == '0') {
        g[0] = ' ';
      }
    }
    if (i) *out += sep;
    *out += g;
  }
  return true;
}

// The general numeric form: steps 1 to 9 of the editing.
Bytes editNumber(const Edit& e, WORD flags, const Number& n, bool sample) {
  const PMedFieldAttr& a = e.a;
  const PMedConst& c = e.o->media->constants;
  // Decimals not below the length: the integer zero is kept before them
  // ("05" with three decimals is 0.005), so the digits are taken with
  // leading zeros up to one more than the decimals.
  const size_t p = a.decimals;
  const bool padded = p >= n.digits.size();
  const Bytes digits = padded ? Bytes(p + 1 - n.digits.size(), '0') + n.digits : n.digits;
  const size_t d = digits.size();
  const size_t intDigits = d - p;
  const bool suppress = flags & 0x8000;
  const bool suppressLast = suppress && (flags & 0x0010);
  const bool stars = suppress && (flags & 0x0080);
  const bool signed_ = flags & 0x1000;
  const bool plus = (flags & 0x1800) == 0x1800;
  const bool currency = flags & 0x2000;
  const bool pairSign = signed_ && (flags & 0x0048);
  const bool trailingSign = signed_ && (flags & 0x0068);
  const bool currencyAfter = currency && (a.rounding & 0x40);
  const bool currencyFixed = currency && !currencyAfter && (a.rounding & 0x08);
  const Bytes point = formByte(c.decimalPoint, '.');
  const Bytes separator = formByte(c.digitSeparator, ',');
  const Bytes money = currencyOf(a);

  size_t width = d;
  if ((flags & 0x4000) && intDigits > 0) width += (intDigits - 1) / 3;
  if (p > 0) width += 1;
  if (currency) width += money.size();
  if (signed_) width += pairSign ? 2 : 1;
  // Step 2: a zero value printed as blanks.
  if (!sample && n.zero && (flags & 0x0100)) return Bytes(width, ' ');

  // Step 1: the cells, the sign and currency cells before the number.
  std::vector<Cell> cells;
  if (signed_ && !trailingSign) cells.push_back({});
  if (currency && !currencyAfter) cells.push_back({Bytes(), money.size()});
  const size_t integerStart = cells.size();
  // Steps 4 and 5: zero suppression and the digit-group separators.
  bool significant = false;
  for (size_t i = 0; i < intDigits; ++i) {
    if (i > 0 && (flags & 0x4000) && (intDigits - i) % 3 == 0)
      cells.push_back({significant || !suppress || sample ? separator : Bytes(), separator.size()});
    const char digit = digits[i];
    if (digit != '0') significant = true;
    const bool suppressible = suppress && (i + 1 < intDigits || (suppressLast && (!padded || n.zero)));
    if (sample && suppressible)
      cells.push_back({Bytes(1, stars ? '*' : 'Z'), 1, true});
    else if (!sample && suppressible && !significant)
      cells.push_back({Bytes(), 1, true});
    else
      cells.push_back({Bytes(1, digit), 1, true});
  }
  size_t shown = integerStart;
  while (shown < cells.size() && cells[shown].empty()) ++shown;
  const bool integerEmpty = shown == cells.size();

  // Step 3: the decimals; a zero value that is fully suppressed has none.
  Bytes decimals = digits.substr(intDigits);
  bool withPoint = p > 0;
  const bool zeroGone = !sample && n.zero && suppressLast;
  size_t shorten = 0;
  if (zeroGone) {
    withPoint = stars && p > 0;
    decimals = stars ? Bytes(p, '*') : Bytes();
    if (!stars) shorten = 0;
  } else if (withPoint && (a.rounding & 0x10) && !sample) {
    size_t keep = decimals.size();
    while (keep > 0 && decimals[keep - 1] == '0') --keep;
    if (keep == 0 && !(a.rounding & 0x20)) keep = 1;
    decimals.resize(keep);
    if (keep == 0) {
      withPoint = false;
      if (a.rounding & 0x04) shorten = 1;
    }
  }

  // Step 7: currency and sign.
  if (currency && !currencyAfter && !zeroGone && !integerEmpty) {
    if (currencyFixed)
      cells[integerStart - 1].text = money;
    else
      shown = floatInto(cells, shown, money);
  }
  Bytes sign;
  if (signed_) {
    if (sample)
      sign = (flags & 0x0040) ? "CR" : (flags & 0x0008) ? "DB" : "-";
    else if (flags & 0x0040)
      sign = n.negative ? "CR" : "  ";
    else if (flags & 0x0008)
      sign = n.negative ? "DB" : "  ";
    else
      sign = n.negative ? "-" : (plus && !n.zero) ? "+" : "";
  }
  if (signed_ && !trailingSign && !sign.empty()) {
    // A floating sign takes the last empty position before the number; a
    // currency fixed at the left end keeps its position (the sign's own
    // position before it is always free).
    if ((flags & 0x0200) || sample)
      cells[0].text = sign;
    else
      shown = floatInto(cells, shown, sign);
  }
  // Step 6: check protection fills the empty digit positions.
  if (stars)
    for (size_t i = integerStart; i < cells.size(); ++i)
      if (cells[i].empty()) cells[i].text = Bytes(cells[i].room, '*');

  // Step 8: empty positions become blanks.
  Bytes text;
  for (const Cell& cell : cells) text += cell.printed();
  if (withPoint) text += point + decimals;
  const bool showCurrencyAfter = currencyAfter && !zeroGone && !integerEmpty;
  Bytes tail;
  if (trailingSign) tail = sign.empty() ? Bytes(pairSign ? 2 : 1, ' ') : sign;
  if (currencyAfter) {
    const Bytes m = showCurrencyAfter ? money : Bytes(money.size(), ' ');
    tail = (a.rounding & 0x08) ? m + tail : tail + m;
  }
  const size_t target = width - shorten;
  const size_t body = target > tail.size() ? target - tail.size() : 0;
  if (text.size() < body) text.insert(0, body - text.size(), ' ');
  text += tail;

  // Step 9: the negative symbol.
  if (n.negative && !sample) {
    Bytes symbol;
    if (a.negativeKind == 1 || a.negativeKind == 2)
      symbol = kNegativeSymbols[a.negativeKind];
    else if (a.negativeKind == 255 && a.negativeText)
      symbol = a.negativeText;
    if (!symbol.empty()) {
      Bytes replaced;
      for (char ch : text) replaced += ch == '-' ? symbol : Bytes(1, ch);
      text = replaced;
    }
  }
  return text;
}

// ---- dates ------------------------------------------------------------------------

struct Date {
  int year, month, day, weekday;
};

bool leapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
int monthLength(int y, int m) {
  static const int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leapYear(y) ? 29 : kDays[m - 1];
}
int weekdayOf(int y, int m, int d) {
  static const int kBefore[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
  const int e = y - 1;
  const int before = kBefore[m - 1] + (m > 2 && leapYear(y) ? 1 : 0);
  return (e / 400 + e / 4 + e - e / 100 + before + d) % 7;
}

Bytes twoDigits(int v, bool blankFill) {
  char t[3] = {char('0' + (v / 10) % 10), char('0' + v % 10), 0};
  if (blankFill && t[0] == '0') t[0] = ' ';
  return Bytes(t, 2);
}

// The run of equal letters at `at`.
size_t runAt(const Bytes& p, size_t at) {
  size_t n = 1;
  while (at + n < p.size() && p[at + n] == p[at]) ++n;
  return n;
}

// Scans a pattern: double-byte characters are copied whole; at every other
// position `token` gets the letter and the length of its run of equal
// letters, puts in the text for it and answers how many letters it took
// (0: the letter is copied and the scan goes on one letter later).
template <typename Token>
Bytes expandPattern(const Bytes& pattern, Token token) {
  Bytes out;
  for (size_t at = 0; at < pattern.size();) {
    const BYTE c = BYTE(pattern[at]);
    if (leadByte(c) && at + 1 < pattern.size()) {
      out += pattern.substr(at, 2);
      at += 2;
      continue;
    }
    Bytes piece;
    const size_t taken = token(c, runAt(pattern, at), &piece);
    if (taken) {
      out += piece;
      at += taken;
    } else {
      out += char(c);
      ++at;
    }
  }
  return out;
}

// True for a text path in Unicode: the double-byte texts are converted first.
bool unicodePath(const MpOutput* o) {
  const BYTE model = o->printer->modelKind;
  return o->recordCodeKind == 16 || model == MP_PRINTER_PDF || model == MP_PRINTER_UNICODE;
}

Bytes eraText(MpOutput* o, const Bytes& sjis) { return unicodePath(o) ? toOutput(o, 1, sjis, From::kSystem) : sjis; }

Bytes formatDate(MpOutput* o, const Bytes& pattern, const Date& d, bool suppress) {
  int eraYear = 0;
  const int era = mpfdv_Era(d.year, d.month, d.day, &eraYear);
  const bool yearBlank = suppress && o->environment && o->environment->yearBlankFill != 0;
  return expandPattern(pattern, [&](BYTE c, size_t run, Bytes* piece) -> size_t {
    switch (c) {
      case 'Y':
        if (run == 4) {
          const int y = ((d.year % 10000) + 10000) % 10000;
          *piece = twoDigits(y / 100, false) + twoDigits(y % 100, false);
        } else if (run == 2) {
          *piece = twoDigits(d.year % 100, yearBlank);
        } else {
          return 0;
        }
        return run;
      case 'M':
        if (run == 4)
          *piece = kMonthNames[d.month - 1];
        else if (run == 3)
          *piece = kMonthShort[d.month - 1];
        else if (run == 2)
          *piece = twoDigits(d.month, suppress);
        else
          return 0;
        return run;
      case 'D':
        if (run != 2) return 0;
        *piece = twoDigits(d.day, suppress);
        return run;
      case 'Z':
        if (run != 2) return 0;
        *piece = era < 0 ? Bytes(2, ' ') : twoDigits(eraYear % 100, suppress);
        return run;
      case 'G':
        if (run == 4)
          *piece = era < 0 ? Bytes(4, ' ') : eraText(o, kEraNames[era]);
        else if (run == 2)
          *piece = era < 0 ? Bytes(2, ' ') : eraText(o, kEraWide[era]);
        else if (run == 1)
          *piece = era < 0 ? Bytes(1, ' ') : Bytes(1, kEraLetters[era]);
        else
          return 0;
        return run;
      case 'W':
        if (run == 4)
          *piece = kDayNames[d.weekday];
        else if (run == 3)
          *piece = kDayShort[d.weekday];
        else
          return 0;
        return run;
      case 'S':
        if (run != 2) return 0;
        *piece = eraText(o, kDayKanji[d.weekday]);
        return run;
      default:
        return 0;
    }
  });
}

// "YYYYMMDD" of the data; false when it is not a valid date.
bool readDate(const Bytes& data, bool needsEra, Date* d) {
  if (data.size() < 8 || !allDigits(data.substr(0, 8))) return false;
  d->year = std::stoi(data.substr(0, 4));
  d->month = std::stoi(data.substr(4, 2));
  d->day = std::stoi(data.substr(6, 2));
  if (d->year == 0 || d->month < 1 || d->month > 12 || d->day < 1 || d->day > monthLength(d->year, d->month))
    return false;
  int eraYear = 0;
  if (needsEra && mpfdv_Era(d->year, d->month, d->day, &eraYear) < 0) return false;
  d->weekday = weekdayOf(d->year, d->month, d->day);
  return true;
}

Bytes patternOf(const Edit& e) {
  if ((e.a.editBits & PMED_EDIT_PATTERN) && e.a.pattern) return e.a.pattern;
  if (e.a.constant) return Bytes(e.a.constant, strnlen(e.a.constant, e.f->head.length ? e.f->head.length : 65535));
  return Bytes();
}

// The request's date and time record: the caller's, else the output's own.
const MpDateRecord* dateRecord(const MpOutput* o) {
  return o->callerDate ? static_cast<const MpDateRecord*>(o->callerDate) : o->date;
}

// ---- the editors ------------------------------------------------------------------

// Data of all NUL: the initial value, unless the field refuses it.
bool takesInitialValue(const Edit& e) {
  return e.o->useInitialValue && !(e.o->fieldEmphasis & 16) && e.f->head.initialValue;
}

int numericField(Edit& e) {
  const PMedFieldAttr& a = e.a;
  const WORD flags = a.editFlags;
  const bool sample = samplePrint(e.o);
  Bytes data = e.data;
  if (sample) {
    if (a.editBits & PMED_EDIT_PATTERN) {
      e.out = patternOf(e);
      return e.out.empty() ? -3 : 0;
    }
    data.assign(data.size(), '9');
  } else {
    if (allOf(data, '\0')) {
      if (!takesInitialValue(e)) return e.blankOrNothing();
      data.assign(reinterpret_cast<const char*>(e.f->head.initialValue), e.f->head.length);
      if (allOf(data, '\0')) return e.blankOrNothing();
    }
    data = toSystem(e.o, data);
    if (allOf(data, ' ')) return e.blankOrNothing();
    if (allOf(data, '0') && (a.editBits & PMED_EDIT_ZERO_NOTHING) && !(a.decimals && (a.rounding & 0x30) == 0x10))
      return -3;
    if (a.editBits & PMED_EDIT_PATTERN) {
      Date d{};
      const Bytes pattern = patternOf(e);
      if ((a.editBits & PMED_EDIT_BLANK_DATE) && allOf(data.substr(0, 8), '0')) return -3;
      if (!readDate(data, pattern.find("ZZ") != Bytes::npos, &d)) {
        e.out = toOutput(e.o, 2, data, From::kRecord);
        return 0;
      }
      e.out = formatDate(e.o, pattern, d, flags & 0x8000);
      return 0;
    }
  }
  Number n;
  if (flags & 0x0407) {
    Bytes text;
    if (!allDigits(data)) {
      e.out = toOutput(e.o, 2, data, From::kRecord);
      return -1;
    }
    if (!sample && allOf(data, '0') && (flags & 0x0100)) {
      specialForm(e, flags, data, sample, &text);
      e.out = Bytes(text.size(), ' ');
      return 0;
    }
    specialForm(e, flags, data, sample, &text);
    e.out = toOutput(e.o, 2, text, From::kSystem);
    return 0;
  }
  const bool zonedSwitch = e.o->recordSwitch || (e.o->recordCodeKind >= 3 && e.o->recordCodeKind <= 6);
  if (!readZoned(data, zonedSwitch, &n)) {
    e.out = toOutput(e.o, 2, e.data, From::kRecord);
    return -1;
  }
  Bytes text = editNumber(e, flags, n, sample);
  text = toOutput(e.o, 2, text, From::kSystem);
  if ((flags & 0x2000) && e.o->printer->modelKind == MP_PRINTER_PDF && unicodePath(e.o)) {
    // The yen sign of the system code becomes U+00A5 in extended Unicode.
    const Bytes yen = mpccm_OutByteOrder(e.o) == 6 ? Bytes("\xFF\xA3\xFF\xA5", 4) : Bytes("\xFF\xA2\xA5\xFF", 4);
    Bytes replaced;
    for (char ch : text) replaced += ch == '\\' ? yen : Bytes(1, ch);
    text = replaced;
  }
  e.out = text;
  return 0;
}

// Sample print shows a pattern field's pattern as it stands.
int showPattern(Edit& e, const Bytes& pattern) {
  e.out = pattern;
  return e.out.empty() ? -3 : 0;
}

int dateField(Edit& e) {
  const Bytes pattern = patternOf(e);
  if (samplePrint(e.o)) return showPattern(e, pattern);
  const MpDateRecord* r = dateRecord(e.o);
  if (!r) return -3;
  Date d{r->year, r->month, r->day, 0};
  if (d.month < 1 || d.month > 12 || d.day < 1 || d.day > 31) return -3;
  d.weekday = weekdayOf(d.year, d.month, d.day);
  e.out = formatDate(e.o, pattern, d, e.a.editFlags & 0x8000);
  return e.out.empty() ? -3 : 0;
}

int timeField(Edit& e) {
  const Bytes pattern = patternOf(e);
  if (samplePrint(e.o)) return showPattern(e, pattern);
  const MpDateRecord* r = dateRecord(e.o);
  if (!r) return -3;
  const bool blank = e.a.editFlags & 0x8000;
  e.out = expandPattern(pattern, [&](BYTE c, size_t run, Bytes* piece) -> size_t {
    if (run != 2 || (c != 'H' && c != 'M' && c != 'S')) return 0;
    *piece = twoDigits(c == 'H' ? r->hour : c == 'M' ? r->minute : r->second, blank);
    return 2;
  });
  return e.out.empty() ? -3 : 0;
}

int pageField(Edit& e) {
  const Bytes pattern = patternOf(e);
  if (samplePrint(e.o)) return showPattern(e, pattern);
  MpOutput* o = e.o;
  const DWORD page = o->pageCounted ? o->pageNumberCounter - 1 : o->pageNumberCounter;
  if (!o->pageCounted) {
    ++o->pageNumberCounter;
    o->pageCounted = 1;
  }
  const bool blank = e.a.editFlags & 0x8000;
  e.out = expandPattern(pattern, [&](BYTE c, size_t run, Bytes* piece) -> size_t {
    if (c != '#' || run > 8) return 0;
    Bytes number(run, '0');
    DWORD rest = page;
    for (size_t i = run; i-- > 0; rest /= 10) number[i] = char('0' + rest % 10);
    if (blank)
      for (size_t i = 0; i + 1 < number.size() && number[i] == '0'; ++i) number[i] = ' ';
    *piece = number;
    return run;
  });
  return e.out.empty() ? -3 : 0;
}

// Postal code and date text of a single-byte digit text.
void reshapeDigits(Edit& e) {
  for (char c : e.out)
    if (!isDigit(c) && c != ' ' && c != '\0') return;
  const PMedFieldAttr& a = e.a;
  if ((a.editBits & PMED_EDIT_POSTAL) && e.out.size() >= 4) {
    e.out.insert(3, toOutput(e.o, 2, fieldSeparator(a), From::kForm));
    return;
  }
  if (!(a.editBits & PMED_EDIT_DATE_TEXT) || e.out.size() < 8 || !allDigits(e.out.substr(0, 8))) return;
  const Bytes year = e.out.substr(0, 4), month = e.out.substr(4, 2);
  Bytes day = e.out.substr(6, 2);
  if ((a.editBits & PMED_EDIT_DAY_SUPPRESS) && day[0] == '0') day[0] = ' ';
  const int m = std::stoi(month);
  const bool known = m >= 1 && m <= 12;
  const Bytes longMonth = known ? kMonthNames[m - 1] : month;
  const Bytes shortMonth = known ? kMonthShort[m - 1] : month;
  const Bytes sep = fieldSeparator(a);
  switch (a.dateTextKind) {
    case 1:
      e.out = day + sep + longMonth + sep + year;
      break;
    case 2:
      e.out = day + sep + shortMonth + sep + year.substr(2);
      break;
    case 3:
      e.out = longMonth + sep + year;
      break;
    case 4:
      e.out = shortMonth + sep + year.substr(2);
      break;
    default:
      break;
  }
}

// A constant field's text: as long as the form gives it (a text read into
// UCS-2 holds NUL bytes, as "一" U+4E00 does), or up to its NUL.
Bytes constantText(const PMedFieldAttr& a) {
  if (!a.constant) return Bytes();
  return a.constantLength ? Bytes(a.constant, a.constantLength) : Bytes(a.constant);
}

int textField(Edit& e, int dataKind) {
  const PMedFieldAttr& a = e.a;
  if (isConstant(a)) {
    e.out = toOutput(e.o, dataKind, constantText(a), From::kForm);
    trimBack(e.o, e.out);
    return e.out.empty() ? -3 : 0;
  }
  if (!allOf(e.data, '\0')) {
    e.out = toOutput(e.o, dataKind, e.data, From::kRecord);
    trimBack(e.o, e.out);
  }
  if (e.out.empty() && takesInitialValue(e)) {
    const Bytes initial(reinterpret_cast<const char*>(e.f->head.initialValue), e.f->head.length);
    if (!allOf(initial, '\0')) {
      e.out = toOutput(e.o, dataKind, initial, From::kForm);
      trimBack(e.o, e.out);
    }
  }
  if (e.out.empty()) return e.blankOrNothing();
  if (dataKind == 2) reshapeDigits(e);
  return 0;
}

int mixedField(Edit& e) {
  const PMedFieldAttr& a = e.a;
  MpOutput* o = e.o;
  if (o->fieldExtraMarks & 0x11) {
    const Bytes alternate =
        a.alternateText ? Bytes(reinterpret_cast<const char*>(a.alternateText), a.alternateLength) : Bytes();
    e.out = toOutput(o, 0, alternate, From::kForm);
    trimBack(o, e.out);
    return e.out.empty() ? -3 : 0;
  }
  if (isConstant(a)) {
    Bytes text;
    if (a.editBits & PMED_EDIT_TEXT_TABLE) {
      if (!o->storedTexts || a.storedTextIndex > 15) return -3;
      const char* stored = reinterpret_cast<const char*>(o->storedTexts + a.storedTextIndex * MP_STORED_TEXT_SIZE);
      text.assign(stored, strnlen(stored, MP_STORED_TEXT_SIZE));
    } else {
      text = constantText(a);
    }
    if (text.empty()) return -3;
    e.out = toOutput(o, 0, text, From::kForm);
  } else {
    const bool noWord = (o->media->constants.optionFlags & 0x0200) ||
                        (o->environment && o->environment->noLengthWord == 1) || a.buttonKind == 4 || a.buttonKind == 5;
    Bytes data = e.data;
    if (!noWord) {
      if (data.size() < 2) return -1;
      const BYTE* w = reinterpret_cast<const BYTE*>(data.data());
      const bool bigEndian = o->recordCodeKind >= 3 && o->recordCodeKind <= 6;
      const DWORD n = bigEndian ? DWORD(w[0]) << 8 | w[1] : DWORD(w[1]) << 8 | w[0];
      if (n > data.size() - 2) {
        mpStatus(e.s, MpStatusWord('0', '9', 0xb0, 0x0b));
        return -1;
      }
      data = data.substr(2, n);
    }
    if (allOf(data, '\0')) data.clear();
    e.out = toOutput(o, 0, data, From::kRecord);
  }
  trimBack(o, e.out);
  if (e.out.empty()) return -3;
  reshapeDigits(e);
  return 0;
}

// UCS-2 data in the output's byte order, converted as Unicode records.
int unicodeField(Edit& e) {
  Bytes data = e.data;
  if (data.size() & 1) data.pop_back();
  if (allOf(data, '\0')) return -1;
  Bytes out(data.size() * 4 + 16, '\0');
  LONG n = 0;
  if (mpfcd_UnicodeToOutBuf(e.o, reinterpret_cast<const BYTE*>(data.data()), LONG(data.size()),
                            reinterpret_cast<BYTE*>(out.data()), DWORD(out.size()), &n) < 0)
    return -1;
  out.resize(size_t(n));
  trimBack(e.o, out);
  if (out.empty()) return -1;
  e.out = out;
  return 0;
}

const char* editorName(int kind) {
  switch (kind) {
    case 1:
      return "mpcwredt_numfld";
    case 2:
      return "mpcwredt_ankfld";
    case 4:
      return "mpcwredt_mixfld";
    case 5:
      return "mpcwredt_dayfld";
    case 6:
      return "mpcwredt_timefld";
    case 7:
      return "mpcwredt_pagefld";
    default:
      return "mpcwredt_jpnfld";
  }
}

int runEditor(Edit& e, int kind) {
  switch (kind) {
    case 1:
      return numericField(e);
    case 2:
      return textField(e, 2);
    case 4:
      return mixedField(e);
    case 5:
      return dateField(e);
    case 6:
      return timeField(e);
    case 7:
      return pageField(e);
    default:
      return textField(e, 1);
  }
}

}  // namespace

int mpcwr214_edadr(MpStatusContext* s, MpOutput* o, const BYTE** text, DWORD* length) {
  const PMedCharField* f = charField(o);
  const PMedFieldAttr& a = f->attr;
  Edit e{s, o, f, a, fieldData(o), {}};
  const int kind = (o->fieldExtraMarks & 0x11) ? 4 : attributeKind(a);
  const bool unicode = (a.editBits & PMED_EDIT_UNICODE_DATA) && o->device->unicodeSwitch == 1 && !isConstant(a);
  o->device->blankFields &= BYTE(~0x02);
  int r = unicode ? unicodeField(e) : runEditor(e, kind);
  const char* name = unicode ? "mpcwredt_unifld" : editorName(kind);
  if (r == -1 && !e.out.empty() && kind == 1) {
    // Numbers that cannot be read print as they stand.
    MP_TRACE(s, name, nullptr, 0);
    r = 0;
  }
  if (r == -3) {
    MP_TRACE(s, name, nullptr, 0);
    MP_TRACE(s, "mpcwr214_edadr", name, 0);
    return -3;
  }
  if (r < 0) {
    MP_TRACE(s, "mpcwr214_edadr", name, 0);
    return r;
  }
  const bool keptBlank = (o->device->blankFields & 0x03) == 0x03;
  if ((a.alignment & 0x0F) && !keptBlank) {
    if ((a.rounding & 0x02) && kind != 1) {
      trimBack(o, e.out);
    } else if (!(a.rounding & 0x02)) {
      trimBack(o, e.out);
      trimFront(o, e.out);
    }
    if (e.out.empty()) {
      MP_TRACE(s, "mpcwr214_edadr", name, 0);
      return -3;
    }
  }
  const DWORD n = DWORD(std::min<size_t>(e.out.size(), MP_EDIT_BUFFER_SIZE));
  std::memcpy(o->editBuffer, e.out.data(), n);
  *text = o->editBuffer;
  *length = n;
  return int(n);
}

int mpcwredt_wrtbtn(MpStatusContext* s, MpOutput* o, const BYTE** text, DWORD* length) {
  const PMedCharField* f = charField(o);
  const PMedFieldAttr& a = f->attr;
  MpFieldChars& ch = o->fieldChars;
  const LONG button = LONG(a.sizeA) * 10;
  if (ch.fieldWidth < button) {
    ch.fieldWidth = 1;
    *length = 0;
    return 0;
  }
  ch.fieldWidth = std::max<LONG>(1, ch.fieldWidth - button);
  // On when the field's data is the on-value text.
  Bytes value = toOutput(o, 0, fieldData(o), From::kRecord);
  trimBack(o, value);
  Bytes on = a.onValue ? toOutput(o, 0, a.onValue, From::kForm) : Bytes();
  trimBack(o, on);
  const bool selected = !value.empty() && value == on;
  const LONG state = a.buttonKind == 4 ? (selected ? 1 : 2) : (selected ? 3 : 4);
  if (mpcCmdValue(s, o, 24, a.sizeA) < 0 || mpcCmdValue(s, o, 95, state) < 0 ||
      mpcCmdValue(s, o, 17, o->currentField->horizontal + LONG(a.buttonOffset) * 10) < 0) {
    MP_TRACE(s, "mpcwredt_wrtbtn", "mpcCmdValue", 0);
    return -1;
  }
  if (*length == 0) return 0;
  Bytes caption(reinterpret_cast<const char*>(*text), *length);
  trimBack(o, caption);
  if (caption.empty()) {
    // A caption of blanks: the field write fails with a status of its own.
    mpStatus(s, MpStatusWord('0', '9', 0xb0, 0x0b));
    MP_TRACE(s, "mpcwredt_wrtbtn", nullptr, 0);
    return -3;
  }
  const DWORD n = DWORD(std::min<size_t>(caption.size(), MP_EDIT_BUFFER_SIZE));
  std::memcpy(o->editBuffer, caption.data(), n);
  *text = o->editBuffer;
  *length = n;
  return 0;
}
