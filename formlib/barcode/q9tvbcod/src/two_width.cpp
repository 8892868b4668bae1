// Code 39, NW-7 and the Code 39 forms with data identifiers: symbols of
// narrow and wide elements with a gap between characters.
#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>

#include "engine.h"

namespace bcod {

namespace {

// Lays out and optionally draws bar codes whose elements have two widths. Both entry paths mask
// the caller's flags, test the data against a character table, and turn the framed string into
// element codes with elementsOf. They then pick a narrow width that fits the frame and fill a Plan
// with run widths, box and text for drawPlan. twoWidth serves plain Code 39 and NW-7 through a
// Symbology record, while code39DiHandler has its own checks and sizing for data with an
// identifier prefix. BarCodeState is both input and output: failures return 0 with s.error set,
// and a successful call can overwrite its size fields with the values used.
struct Entry {
  char key;
  const char* elements;  // 1 = wide
};

// The order is part of the data: an entry's index is its modulus 43 value, so '0' is 0, 'A' is 10
// and '%' is 42. '*' must stay last, at 43, where sum % 43 cannot reach it.
constexpr Entry kCode39[44] = {
    {'0', "000110100"}, {'1', "100100001"}, {'2', "001100001"}, {'3', "101100000"}, {'4', "000110001"},
    {'5', "100110000"}, {'6', "001110000"}, {'7', "000100101"}, {'8', "100100100"}, {'9', "001100100"},
    {'A', "100001001"}, {'B', "001001001"}, {'C', "101001000"}, {'D', "000011001"}, {'E', "100011000"},
    {'F', "001011000"}, {'G', "000001101"}, {'H', "100001100"}, {'I', "001001100"}, {'J', "000011100"},
    {'K', "100000011"}, {'L', "001000011"}, {'M', "101000010"}, {'N', "000010011"}, {'O', "100010010"},
    {'P', "001010010"}, {'Q', "000000111"}, {'R', "100000110"}, {'S', "001000110"}, {'T', "000010110"},
    {'U', "110000001"}, {'V', "011000001"}, {'W', "111000000"}, {'X', "010010001"}, {'Y', "110010000"},
    {'Z', "011010000"}, {'-', "010000101"}, {'.', "110000100"}, {' ', "011000100"}, {'$', "010101000"},
    {'/', "010100010"}, {'+', "010001010"}, {'%', "000101010"}, {'*', "010010100"}};

// Seven elements a character, then an eighth digit for the gap after it, read only when the
// table's own gaps are asked for. The index is the modulus 16 value, and with A to D at 16 to 19 a
// check character can never be a start or stop letter.
constexpr Entry kNw7[20] = {{'0', "00000111"}, {'1', "00001101"}, {'2', "00010011"}, {'3', "11000001"},
                            {'4', "00100101"}, {'5', "10000101"}, {'6', "01000011"}, {'7', "01001001"},
                            {'8', "01100001"}, {'9', "10010001"}, {'-', "00011001"}, {'$', "00110001"},
                            {':', "10001010"}, {'/', "10100010"}, {'.', "10101000"}, {'+', "00101010"},
                            {'A', "00110100"}, {'B', "01010010"}, {'C', "00010110"}, {'D', "00011100"}};

struct Symbology {
  const Entry* table;
  int entries;
  // Flags outside this mask are dropped before twoWidth reads any option.
  DWORD keptFlags;
  // 0 means there is no fixed start and stop character, so for NW-7 they have to come with the
  // data.
  char startStop;
  // Elements in one character, without the gap that follows it.
  int elements;
  int checkKind;  // 1 modulus 16, 2 modulus 43
};

constexpr Symbology kCode39Symbology{kCode39, 44, 0xFE9E9005u, '*', 9, 2};
constexpr Symbology kNw7Symbology{kNw7, 20, 0xFE9C9007u, 0, 7, 1};

// The index found doubles as the character's value in the check sums; -1 means not encodable. The
// match is case-sensitive.
int positionOf(const Symbology& sym, char c) {
  for (int i = 0; i < sym.entries; ++i)
    if (sym.table[i].key == c) return i;
  return -1;
}

bool isStopNw7(char c) { return c >= 'A' && c <= 'D'; }

// Check characters; 0 when a character is not in the table.
char mod43(const Symbology& sym, const std::string& d) {
  int sum = 0;
  for (char c : d) {
    if (c == '*') continue;
    const int p = positionOf(sym, c);
    if (p < 0) return 0;
    sum += p;
  }
  return sym.table[sum % 43].key;
}
// Start and stop letters count here, unlike the stars in mod43. The check brings the sum up to a
// multiple of 16: "A123A" gives 16 + 1 + 2 + 3 + 16 = 38, so the check has value 10, which is '-'.
// The outer % 16 turns 16 into 0 when the sum is already a multiple.
char mod16(const Symbology& sym, const std::string& d) {
  int sum = 0;
  for (char c : d) {
    const int p = positionOf(sym, static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    if (p < 0) return 0;
    sum += p;
  }
  return sym.table[(16 - sum % 16) % 16].key;
}

// Verifies or adds the check character and returns 0 or an error code. Verifying wins when both
// flags are set and leaves d as it is; adding changes d. d must not be empty, because back() is
// read without a test. check stays untouched when neither flag is set.
short settleCheck(const Symbology& sym, DWORD flags, std::string& d, char& check) {
  const bool verify = flags & BCF_VERIFY_CHECK, add = flags & BCF_ADD_CHECK;
  if (!verify && !add) return 0;
  if (sym.checkKind == 2) {
    if (verify) {
      std::string body = d;
      // A closing star is taken off first so that the character before it is read as the given
      // check. A leading star may stay, since mod43 skips it.
      if (!body.empty() && body.back() == '*') body.pop_back();
      if (body.size() < 2) return BCE_CHECK;
      const char given = body.back();
      body.pop_back();
      check = mod43(sym, body);
      if (!check) return BCE_CHAR;
      return check == given ? 0 : BCE_CHECK;
    }
    check = mod43(sym, d);
    if (!check) return BCE_CHAR;
    // The check goes inside the closing star: "*123*" has the sum 6 and becomes "*1236*".
    if (d.back() == '*')
      d.insert(d.size() - 1, 1, check);
    else
      d += check;
    return 0;
  }
  if (verify) {
    if (d.size() < 2) return BCE_CHECK;
    std::string others = d;
    // With a stop letter at the end the check is the character before it. Only the check is
    // erased, so the start and stop letters stay in the sum, as they do when a check is added.
    size_t at = isStopNw7(d.back()) ? d.size() - 2 : d.size() - 1;
    const char given = d[at];
    others.erase(at, 1);
    check = mod16(sym, others);
    if (!check) return BCE_CHAR;
    return check == given ? 0 : BCE_CHECK;
  }
  check = mod16(sym, d);
  if (!check) return BCE_CHAR;
  if (isStopNw7(d.back()))
    d.insert(d.size() - 1, 1, check);
  else
    d += check;
  return 0;
}

// Element codes: 0 narrow, 1 wide, 2 gap.
std::vector<std::uint8_t> elementsOf(const Symbology& sym, const std::string& bars, bool tableGap) {
  std::vector<std::uint8_t> e;
  for (size_t i = 0; i < bars.size(); ++i) {
    const char* el = sym.table[positionOf(sym, bars[i])].elements;
    // One more digit is read as the gap. For a nine-digit Code 39 string that is the terminating
    // zero, which compares unequal to '1' and gives a narrow gap.
    const int count = tableGap && i + 1 < bars.size() ? sym.elements + 1 : sym.elements;
    for (int k = 0; k < count; ++k) e.push_back(el[k] == '1');
    if (!tableGap && i + 1 < bars.size()) e.push_back(2);
  }
  return e;
}

struct Widths {
  int narrow, wide, gap;
};

int widthOf(std::uint8_t code, const Widths& w) { return code == 0 ? w.narrow : code == 1 ? w.wide : w.gap; }

// The ratio's narrow and wide units; 0 when invalid.
bool ratioUnits(const BarCodeState& s, DWORD flags, int& n, int& w) {
  // The high byte is narrow and the low byte wide, so the default 0x0103 is 1 to 3.
  const WORD r = flags & BCF_RATIO ? s.ratio : 0x0103;
  n = r >> 8;
  w = r & 0xFF;
  return n >= 1 && w >= 1;
}

// Replaces the request fields with the values really used, so a later call on the same state
// starts from these. The ratio is stored as widths rather than as the units asked for: narrow 2
// and wide 6 become 0x0206, and only the low byte of wide is kept.
void writeTwoWidth(BarCodeState& s, const Frame& f, const Plan& p, const Widths& w, const Across& a, int T, int L,
                   int z, char check) {
  writeBox(s, f, p);
  s.ratio = static_cast<WORD>(w.narrow * 256 + (w.wide & 0xFF));
  s.moduleWidth = w.narrow;
  s.gap = w.gap;
  s.barHeight = a.B;
  s.totalLength = T;
  s.barsLength = L;
  s.leadingQuiet = z;
  s.quietWidth = 0;
  s.checkChar = static_cast<unsigned char>(check);
  s.textGap = a.m.textGap;
  s.textHeight = a.t;
}

// Returns 1 on success, or 0 with s.error set. With draw false the whole layout is still computed
// and written back.
int twoWidth(HDC hdc, BarCodeState& s, bool draw, const Symbology& sym) {
  DWORD flags = s.flags & sym.keptFlags;
  // This looks at the data as given, before the upper-casing below, so a lower-case letter ends in
  // BCE_CHAR.
  for (int i = 0; i < s.length; ++i)
    if (positionOf(sym, s.data[i]) < 0) return s.error = BCE_CHAR, 0;
  if (s.length <= 0) return s.error = BCE_LENGTH, 0;
  std::string d(s.data, static_cast<size_t>(s.length));
  for (char& c : d) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  if (((flags & BCF_MODULE_WIDTH) && s.moduleWidth <= 0) || ((flags & BCF_GAP) && s.gap <= 0))
    return s.error = BCE_PARAM, 0;
  // One data character needs no caller's gap, so any gaps next to added stars take the default
  // width. The flag is cleared after the test above, so a bad s.gap is still refused.
  if (s.length == 1) flags &= ~BCF_GAP;
  if (((flags & BCF_TEXT_GAP) && s.textGap < 0) || ((flags & BCF_BAR_HEIGHT) && s.barHeight < 0))
    return s.error = BCE_PARAM, 0;
  int nu, wu;
  if (!ratioUnits(s, flags, nu, wu)) return s.error = BCE_PARAM, 0;
  // The stars go on before settleCheck, which then puts the check character inside them.
  if ((flags & BCF_START_STOP) && sym.startStop) d = sym.startStop + d + sym.startStop;
  const bool tableGap = flags & BCF_TABLE_GAP;
  // Table gaps are already among the elements. Setting BCF_GAP keeps the sizing below from adding
  // default gaps on top, and doing it after the parameter test means s.gap need not be valid.
  if (tableGap) flags |= BCF_GAP;
  char check = 0;
  if ((s.error = settleCheck(sym, flags, d, check))) return 0;
  std::string text = d;
  // Only the readable text loses the check; the bars keep it. In a framed text the stop is swapped
  // with the check before the last character goes: "*1236*" becomes "*123*6", then "*123*".
  if ((flags & BCF_CHECK_NOT_IN_TEXT) && check && text.size() >= 2) {
    const char mark = sym.checkKind == 1 ? 0 : '*';
    const bool framed = sym.checkKind == 1 ? isStopNw7(text.front()) && isStopNw7(text.back())
                                           : text.front() == mark && text.back() == mark;
    if (framed) std::swap(text[text.size() - 1], text[text.size() - 2]);
    text.pop_back();
  }
  const auto elements = elementsOf(sym, d, tableGap);
  const int chars = static_cast<int>(d.size());
  const Frame f = frameOf(s);
  const int along = f.along(), across = f.across();
  const int Q = deviceLength(hdc, s.angle, 5080);
  int u;
  if (flags & BCF_MODULE_WIDTH) {
    // Rounds down to a whole unit so that both widths stay exact multiples: width 7 at 2 to 5
    // gives u = 3, narrow 6 and wide 15.
    u = std::max(1, s.moduleWidth / nu);
  } else {
    if (along <= 0) return s.error = BCE_PARAM, 0;
    long long units = 0;
    for (std::uint8_t e : elements) units += e == 0 ? nu : e == 1 ? wu : 0;
    long long room = along;
    // A caller's gap is a fixed width and comes off the room, while a default gap scales with the
    // unit and counts as three narrow widths. This must match w.gap below.
    if (flags & BCF_GAP)
      room -= static_cast<long long>(chars - 1) * (tableGap ? 0 : s.gap);
    else
      units += 3LL * nu * (chars - 1);
    // Ten narrow widths of quiet zone on each side.
    const long long dq = units + 20LL * nu;
    if (dq <= 0) return s.error = BCE_OVERFLOW, 0;
    u = static_cast<int>(std::max(1LL, flags & BCF_QUIET_OUTSIDE ? room / units : room / dq));
    // Q is the least width for both quiet zones together. At 1 to 3, "*1*" has 45 + 6 = 51 units,
    // or 71 with quiet zones. In a room of 300 that gives u = 4, whose zones take 80. If Q is 100,
    // the bars share the other 200 and u becomes 200 / 51 = 3. The unit never drops under 1, so a
    // symbol can be longer than its frame.
    if (20 * u < Q) {
      const long long div = (flags & BCF_QUIET_OUTSIDE ? units : dq) - 20;
      const long long v = div > 0 ? (room - Q) / div : 0;
      u = v > 0 ? static_cast<int>(v) : 1;
    }
  }
  Widths w{nu * u, wu * u, 0};
  w.gap = tableGap ? 0 : (flags & BCF_GAP) ? s.gap : 3 * w.narrow;
  Plan p;
  p.flags = flags;
  p.angle = s.angle;
  long long L = 0;
  for (std::uint8_t e : elements) {
    const int width = widthOf(e, w);
    L += width;
    p.runs.push_back(width);
  }
  if (L <= 0) return s.error = BCE_PARAM, 0;
  // The sum is kept in 64 bits and limited here because it is cast to int from now on.
  if (L > INT_MAX / 2) return s.error = BCE_OVERFLOW, 0;
  int z = 10 * w.narrow;
  if (2 * z < Q) z = Q / 2;
  const int T = static_cast<int>(L) + 2 * z;
  Across a;
  const bool noText = flags & BCF_NO_TEXT;
  a.m.textGap = noText ? 0 : flags & BCF_TEXT_GAP ? s.textGap : 2;
  a.m.charWidth = 13 * w.narrow;
  const int t0 = static_cast<int>(bartext::TextHeightForWidth(static_cast<unsigned>(13 * w.narrow)));
  // The bar height, text height and total height in a are read only after this call, so the text
  // gap and character width have to be set before it.
  if ((s.error = fitAcross(s, flags, across, t0, 0, 0, a))) return 0;
  placeAlong(flags, along, across, T, static_cast<int>(L), z, p);
  p.box.v0 = 0;
  p.box.v1 = a.H;
  p.barHeight = a.B;
  if (!noText) {
    // The text goes under the bars, in a rectangle as long as the bars.
    const int v0 = a.B + a.m.textGap;
    p.texts.push_back(
        TextItem{text, 0, a.m.charWidth, a.m.charGap, FrameRect{p.barsU, v0, p.barsU + static_cast<int>(L), v0 + a.t}});
  }
  if (draw && (s.error = drawPlan(hdc, f, p))) return 0;
  if (s.size == 84) writeTwoWidth(s, f, p, w, a, T, static_cast<int>(L), z, check);
  return 1;
}

}  // namespace

int code39Handler(HDC hdc, BarCodeState& s, bool draw) { return twoWidth(hdc, s, draw, kCode39Symbology); }
int nw7Handler(HDC hdc, BarCodeState& s, bool draw) { return twoWidth(hdc, s, draw, kNw7Symbology); }

// ---- Code 39 with data identifiers -----------------------------------------

namespace {

// '*' is in the table but marks start and stop, so it may not appear inside the data.
bool inCode39(char c) { return positionOf(kCode39Symbology, c) >= 0 && c != '*'; }

// Length of the leading data identifier, or 0 when there is none; both forms refuse data without
// one.
size_t identifierLength(const std::string& d) {
  if (d.compare(0, 2, "3N") == 0 || d.compare(0, 2, "1P") == 0) return 2;
  if (!d.empty() && d[0] == 'Z') return 1;
  return 0;
}

// Words Code 39 can encode go into the bars, the others are left out.
std::string filterWords(const std::string& rest) {
  std::string out;
  size_t i = 0;
  while (i < rest.size()) {
    size_t end = rest.find(' ', i);
    const bool last = end == std::string::npos;
    if (last) end = rest.size();
    const std::string word = rest.substr(i, end - i);
    const bool encodable = std::all_of(word.begin(), word.end(), inCode39);
    if (encodable) out += word;
    if (!last) out += ' ';
    i = end + 1;
  }
  return out;
}

}  // namespace

// Kept options: module width, gap, ratio, bar height, no centring, angle,
// quiet zones outside, no text, keep text height, text gap, brushes and
// measure only; the text-only form also the yen and overline glyphs. Neither
// form has a check character.
constexpr DWORD kCode39DiFlags = 0xFE908005u;
constexpr DWORD kCode39DiTextFlags = kCode39DiFlags | BCF_YEN_OVERLINE;

// The bars form refuses data with any character outside Code 39. The text form shows such data in
// the readable line but encodes only the words that fit, while still reserving the length of the
// full data.
int code39DiHandler(HDC hdc, BarCodeState& s, bool draw, bool textForm) {
  DWORD flags = s.flags & (textForm ? kCode39DiTextFlags : kCode39DiFlags);
  const std::string data(s.data, static_cast<size_t>(std::max(0, s.length)));
  std::string text, bars;
  const size_t id = identifierLength(data);
  if (!textForm) {
    if (!std::all_of(data.begin(), data.end(), inCode39) || id == 0) return s.error = BCE_CHAR, 0;
    text = "(" + data.substr(0, id) + ")" + data.substr(id);
    bars = "*" + data + "*";
  } else {
    for (unsigned char c : data)
      if (!((c >= 0x20 && c <= 0x7F) || (c >= 0xA1 && c <= 0xDF))) return s.error = BCE_CHAR, 0;
    if (id == 0) return s.error = BCE_CHAR, 0;
    size_t head = id;
    if (data.compare(0, 2, "3N") == 0 && data.size() > 2) {
      if (!inCode39(data[2])) return s.error = BCE_CHAR, 0;
      // The character after "3N" was just tested, and counting it in the head keeps it in the bars
      // even if the word it begins is filtered out.
      head = 3;
    }
    std::string clean;
    // 0x7F passes the range test but is not shown. In the bars it drops out together with its
    // word, as it is not a Code 39 character.
    for (char c : data)
      if (c != 0x7F) clean += c;
    text = "(" + clean.substr(0, id) + ")" + clean.substr(id);
    const std::string filtered = data.substr(0, head) + filterWords(data.substr(head));
    if (filtered.empty()) return s.error = BCE_CHAR, 0;
    bars = "*" + filtered + "*";
  }
  if ((flags & BCF_MODULE_WIDTH) && s.moduleWidth <= 0) return s.error = BCE_PARAM, 0;
  if ((flags & BCF_GAP) && s.gap <= 0) return s.error = BCE_PARAM, 0;
  if (s.length == 1) flags &= ~BCF_GAP;
  if (((flags & BCF_TEXT_GAP) && s.textGap < 0) || ((flags & BCF_BAR_HEIGHT) && s.barHeight < 0))
    return s.error = BCE_PARAM, 0;
  int nu, wu;
  if (!ratioUnits(s, flags, nu, wu)) return s.error = BCE_PARAM, 0;
  const Frame f = frameOf(s);
  const int along = f.along(), across = f.across();
  const int Q3 = deviceLength(hdc, s.angle, 7620);
  const auto elements = elementsOf(kCode39Symbology, bars, false);
  // The text form counts every data character and two stars, encoded or not. "ZAB cd" counts as 8
  // although its bars, "*ZAB *", hold 6.
  const int n = textForm ? static_cast<int>(data.size()) + 2 : static_cast<int>(bars.size());
  int N;
  if (flags & BCF_MODULE_WIDTH) {
    // Taken as given, not rounded to a multiple of nu; the wide width is rounded down instead, so
    // 3 at 2 to 5 gives a wide width of 7.
    N = s.moduleWidth;
  } else {
    if (along <= 0) return s.error = BCE_PARAM, 0;
    // Each Code 39 character has six narrow and three wide elements, so the length follows from
    // the count alone.
    long long K = textForm ? static_cast<long long>(n) * 6 * nu + static_cast<long long>(n) * 3 * wu : 0;
    if (!textForm)
      for (std::uint8_t e : elements) K += e == 0 ? nu : e == 1 ? wu : 0;
    long long room = along;
    if (flags & BCF_GAP)
      room -= static_cast<long long>(n - 1) * s.gap;
    else
      K += static_cast<long long>(nu) * (n - 1);
    // Unlike in twoWidth, the quiet zones have a fixed width and do not grow with the narrow
    // width.
    if (!(flags & BCF_QUIET_OUTSIDE)) room -= Q3;
    // Ten characters at 1 to 3 need 150 units and 9 for gaps. A room of 500 gives 500 / 159 = 3,
    // and the symbol is 477 wide. The lower limit of 1 lets a symbol outgrow a small frame.
    N = nu * static_cast<int>(std::max(1LL, room / K));
  }
  Widths w{N, wu * N / nu, (flags & BCF_GAP) ? s.gap : N};
  Plan p;
  p.flags = flags;
  p.angle = s.angle;
  long long A = 0;
  for (std::uint8_t e : elements) {
    const int width = widthOf(e, w);
    A += width;
    p.runs.push_back(width);
  }
  // The length used for placing the symbol. In the text form it covers the left-out words too, so
  // it can exceed A, the sum of the runs really drawn.
  const long long S = textForm ? static_cast<long long>(n) * 6 * w.narrow + static_cast<long long>(n) * 3 * w.wide +
                                     static_cast<long long>(n - 1) * w.gap
                               : A;
  if (S <= 0) return s.error = BCE_PARAM, 0;
  if (S > INT_MAX / 2) return s.error = BCE_OVERFLOW, 0;
  const int z = Q3 / 2, T = static_cast<int>(S) + 2 * z;
  const bool noText = flags & BCF_NO_TEXT;
  Across a;
  a.m.textGap = noText ? 0 : flags & BCF_TEXT_GAP ? s.textGap : 2 * N;
  a.m.charWidth = static_cast<int>(bartext::TextWidthForHeight(static_cast<unsigned>(24 * N), 1));
  if ((s.error = fitAcross(s, flags, across, 24 * N, 0, 1, a))) return 0;
  placeAlong(flags, along, across, T, static_cast<int>(S), z, p);
  p.box.v0 = 0;
  p.box.v1 = a.H;
  // The bars sit at the bottom of the box because the text stands above them here.
  p.barsV = a.H - a.B;
  p.barHeight = a.B;
  // The bars of left-out words are missing at the far end: the turned frame
  // keeps them starting at the reading start at every angle.
  if (!noText) {
    const int advance = a.m.charWidth + a.m.charGap;
    // The last character has no gap after it.
    const int width = static_cast<int>(text.size()) * advance - a.m.charGap;
    const int v1 = p.barsV - a.m.textGap;
    p.texts.push_back(TextItem{text, 1, a.m.charWidth, a.m.charGap, FrameRect{p.barsU, v1 - a.t, p.barsU + width, v1}});
  }
  if (draw && (s.error = drawPlan(hdc, f, p))) return 0;
  // Runs only after drawing has succeeded, so a failed draw leaves the caller's sizes alone. The 0
  // stands for no check character.
  if (s.size == 84) writeTwoWidth(s, f, p, w, a, T, static_cast<int>(S), z, 0);
  return 1;
}

int code39DiBarsHandler(HDC hdc, BarCodeState& s, bool draw) { return code39DiHandler(hdc, s, draw, false); }
int code39DiTextHandler(HDC hdc, BarCodeState& s, bool draw) { return code39DiHandler(hdc, s, draw, true); }

}  // namespace bcod
