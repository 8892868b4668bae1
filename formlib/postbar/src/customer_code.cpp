// Encoding of the postal customer code into code characters and bars.
#include "customer_code.h"

namespace pbar {

namespace {

// Bars of the code with each check value (0-9, '-', CC1-CC8).
constexpr std::uint8_t kPatterns[19][3] = {{3, 0, 0}, {3, 3, 0}, {3, 2, 1}, {2, 3, 1}, {3, 1, 2}, {3, 0, 3}, {2, 1, 3},
                                           {1, 3, 2}, {1, 2, 3}, {0, 3, 3}, {0, 3, 0}, {2, 1, 0}, {2, 0, 1}, {1, 2, 0},
                                           {0, 2, 1}, {1, 0, 2}, {0, 1, 2}, {0, 0, 3}, {3, 3, 3}};

// Maps a code byte to 0-18: digits to themselves, '-' to 10 and CC1 to CC8 to 11 to 18. The result
// indexes kPatterns unchecked, so pass only bytes that encode() produces.
int checkValue(std::uint8_t code) {
  if (code >= '0' && code <= '9') return code - '0';
  if (code == '-') return 10;
  return code - kCC1 + 11;
}

std::uint8_t codeOfValue(int value) {
  if (value <= 9) return static_cast<std::uint8_t>('0' + value);
  if (value == 10) return '-';
  return static_cast<std::uint8_t>(kCC1 + value - 11);
}

bool isLetter(char c) { return c >= 'A' && c <= 'Z'; }
bool isCodeCharacter(char c) { return (c >= '0' && c <= '9') || c == '-' || isLetter(c); }

// A letter is a control code and a digit: A-J CC1, K-T CC2, U-Z CC3.
std::uint8_t letterControl(char c) { return static_cast<std::uint8_t>(kCC1 + (c - 'A') / 10); }
// For 'M', 12 places after 'A', letterControl gives CC2 and this gives '2'.
std::uint8_t letterDigit(char c) { return static_cast<std::uint8_t>('0' + (c - 'A') % 10); }

}  // namespace

LONG validate(const PostBarCodeParam* param) {
  if (!param) return PBE_NO_PARAM;
  if (!param->data) return PBE_NO_DATA;
  const std::string_view data(param->data);
  // Characters are checked before the length, so "12a" reports PBE_DATA_CHAR, not PBE_SHORT_DATA.
  for (char c : data)
    if (!isCodeCharacter(c)) return PBE_DATA_CHAR;
  if (data.size() <= 6) return PBE_SHORT_DATA;
  if (param->size < 80 || param->size > 115) return PBE_SIZE;
  if (param->angle != 0 && param->angle != 90 && param->angle != 270) return PBE_ANGLE;
  return 0;
}

std::string prepareData(std::string_view data) {
  // The cut to 20 comes before the hyphens are removed, so later characters do not move up.
  // "123-4567-1-2-3ABC" becomes "12345671-2-3ABC"; index 7 is right only once the first hyphen is
  // gone.
  std::string prepared(data.substr(0, kCodePositions));
  if (prepared.size() > 3 && prepared[3] == '-') prepared.erase(3, 1);
  if (prepared.size() > 7 && prepared[7] == '-') prepared.erase(7, 1);
  return prepared;
}

Codes encode(std::string_view prepared) {
  Codes codes{};
  int n = 0;
  for (char c : prepared) {
    if (n == kCodePositions) break;
    if (!isLetter(c)) {
      codes[n++] = static_cast<std::uint8_t>(c);
      continue;
    }
    codes[n++] = letterControl(c);
    // The letter's digit would take the check character's place: dropped.
    if (n < kCodePositions) codes[n++] = letterDigit(c);
  }
  while (n < kCodePositions) codes[n++] = kCC4;
  // For that example 12 plain characters and three letters fill 18 positions, and two CC4 follow.
  // The values sum to 118, 118 % 19 is 4, and the check value 15 is CC5.
  codes[kCodePositions] = checkCharacter(codes.data(), kCodePositions);
  return codes;
}

std::uint8_t checkCharacter(const std::uint8_t* codes, int count) {
  int sum = 0;
  for (int i = 0; i < count; ++i) sum += checkValue(codes[i]);
  const int rest = sum % 19;
  // A remainder of 0 must give 0, because 19 lies outside the table. Sum plus check value is then
  // a multiple of 19.
  return codeOfValue(rest == 0 ? 0 : 19 - rest);
}

Bars barSequence(const Codes& codes) {
  Bars bars{};
  int n = 0;
  bars[n++] = 3;  // start code
  bars[n++] = 2;
  for (std::uint8_t code : codes)
    for (std::uint8_t bar : kPatterns[checkValue(code)]) bars[n++] = bar;
  bars[n++] = 2;  // stop code
  bars[n++] = 3;
  return bars;
}

std::string textLine(std::string_view prepared, std::uint8_t check) {
  std::string text;
  int positions = 0;
  for (char c : prepared) {
    if (positions >= kCodePositions) break;
    text += c;
    // Counts positions as encode() does, so a letter stays visible even when its digit was
    // dropped.
    positions += isLetter(c) ? 2 : 1;
  }
  for (; positions < kCodePositions; ++positions) text += '*';
  text += check >= kCC1 && check <= kCC8 ? '*' : static_cast<char>(check);
  return text;
}

BarGeometry barGeometry(int dpiAlong, int dpiAcross, int size) {
  BarGeometry g;
  // Size 100 means 3.6 mm. Multiplying before dividing keeps the precision: at 600 dpi the long
  // bar is 85 dots, timing 28, pitch 28 and width 14.
  g.longBar = dpiAcross * 36 * size / 25400;
  g.timing = dpiAcross * 12 * size / 25400;
  g.pitch = dpiAlong * 12 * size / 25400;
  g.width = dpiAlong * 6 * size / 25400;
  // Too narrow a gap would merge the bars on coarse devices: bar and gap
  // then share the pitch evenly.
  if (g.pitch - g.width < 4) {
    // At 120 dpi and size 100, pitch 5 and width 2 become width 3 and pitch 6. Width must be set
    // first, since the new pitch is built from it.
    g.width = g.pitch - g.width;
    g.pitch = 2 * g.width;
  }
  return g;
}

TextGeometry textGeometry(int dpiAcross, int size, int pitch) {
  TextGeometry t;
  t.height = size * 7 / 6 * dpiAcross / 720;
  t.cell = 3 * pitch;
  t.glyphWidth = t.height * 45 / 61;
  if (t.glyphWidth > t.cell) t.glyphWidth = t.cell;
  // Recomputed from the possibly limited width to keep the 45:61 proportion; adding 44 rounds up.
  t.glyphHeight = (t.glyphWidth * 61 + 44) / 45;
  t.gap = dpiAcross * 25 / 254;
  return t;
}

}  // namespace pbar
