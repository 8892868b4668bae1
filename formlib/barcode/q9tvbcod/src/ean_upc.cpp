// EAN-13 / EAN-8, UPC-A / UPC-E and their 2- and 5-digit add-ons.
#include <climits>
#include <cstring>

#include "engine.h"

namespace bcod {

namespace {

// Set A patterns; set C is their complement, set B set C reversed.
constexpr const char* kSetA[10] = {"0001101", "0011001", "0010011", "0111101", "0100011",
                                   "0110001", "0101111", "0111011", "0110111", "0001011"};
// The first digit of an EAN-13 has no bars of its own; it picks this row, which gives the set for
// each of the six left digits. Row 0 is all A, so a leading 0 yields the same bars as the UPC-A
// symbol of the other twelve digits.
constexpr const char* kEan13Parity[10] = {"AAAAAA", "AABABB", "AABBAB", "AABBBA", "ABAABB",
                                          "ABBAAB", "ABBBAA", "ABABAB", "ABABBA", "ABBABA"};
// Indexed by the check digit, which UPC-E carries through this choice of sets alone.
constexpr const char* kUpcEParity[10] = {"BBBAAA", "BBABAA", "BBAABA", "BBAAAB", "BABBAA",
                                         "BAABBA", "BAAABB", "BABABA", "BABAAB", "BAABAB"};
// Indexed by the two-digit value modulo 4.
constexpr const char* kAddOn2Parity[4] = {"AA", "AB", "BA", "BB"};
// Indexed by a weighted digit sum modulo 10, worked out in addOnHandler.
constexpr const char* kAddOn5Parity[10] = {"BBAAA", "BABAA", "BAABA", "BAAAB", "ABBAA",
                                           "AABBA", "AAABB", "ABABA", "ABAAB", "AABAB"};

// Flags outside these masks are dropped before use, and writeBox later stores the masked value
// back in the state. The UPC mask lacks bit 0x00400000 and is otherwise equal.
constexpr DWORD kEanFlags = 0x9EDC8005u;
constexpr DWORD kUpcFlags = 0x9E9C8005u;

void appendBits(std::vector<std::uint8_t>& m, const char* bits) {
  for (; *bits; ++bits) m.push_back(*bits == '1');
}

// Appends seven modules, 1 for a bar. The digit indexes kSetA unchecked, so allDigits must have
// passed first. Digit 0 gives 0001101 in set A, 1110010 in C and 0100111 in B; a set letter other
// than A or B acts as C.
void appendDigit(std::vector<std::uint8_t>& m, char digit, char set) {
  const char* a = kSetA[digit - '0'];
  for (int i = 0; i < 7; ++i) {
    const int k = set == 'B' ? 6 - i : i;
    const bool bar = a[k] == '1';
    m.push_back(set == 'A' ? bar : !bar);
  }
}

// True for n = 0, so empty data is left to the callers' length tests.
bool allDigits(const char* d, int n) {
  for (int i = 0; i < n; ++i)
    if (d[i] < '0' || d[i] > '9') return false;
  return true;
}

enum class Form { Ean13, Ean8, UpcA, UpcE };

// Widths in modules: the bars alone, the quiet zone before them, and both quiet zones plus bars.
// For EAN-13 the bars are 3 + 42 + 5 + 42 + 3 = 95, and 113 - 11 - 95 leaves 7 after them.
struct FormInfo {
  int symbolModules, leadModules, totalModules;
};
FormInfo infoOf(Form f) {
  switch (f) {
    case Form::Ean8:
      return {67, 7, 81};
    case Form::UpcE:
      return {51, 7, 65};
    default:
      return {95, 11, 113};
  }
}

// UPC-E digits to the 11-digit UPC-A body and back.
std::string expandUpcE(const std::string& d) {
  // The last digit tells where the dropped zeros go; each case returns 11 digits with a leading 0.
  // "123450" becomes "01200000345".
  const char d6 = d[5];
  if (d6 <= '2') return std::string("0") + d[0] + d[1] + d6 + "0000" + d[2] + d[3] + d[4];
  if (d6 == '3') return std::string("0") + d[0] + d[1] + d[2] + "00000" + d[3] + d[4];
  if (d6 == '4') return std::string("0") + d[0] + d[1] + d[2] + d[3] + "00000" + d[4];
  return std::string("0") + d[0] + d[1] + d[2] + d[3] + d[4] + "0000" + d6;
}
// Expects a body built by expandUpcE, since other bodies may not be compressible. The order of
// tests settles bodies that several short forms share: "123405" expands to "01234000005", which
// comes back as "123454".
std::string compressUpcA(const std::string& a) {
  if (a[5] != '0') return a.substr(1, 5) + a[10];
  if (a[4] != '0') return a.substr(1, 4) + a[10] + "4";
  if (a[3] <= '2') return std::string() + a[1] + a[2] + a[8] + a[9] + a[10] + a[3];
  return std::string() + a[1] + a[2] + a[3] + a[9] + a[10] + "3";
}

// Validates the data and settles the check digit; the digits to encode.
short prepareDigits(const BarCodeState& s, DWORD flags, Form& form, std::string& digits, int& check, bool upc,
                    DWORD type) {
  // A bad character is reported ahead of a bad length. On success digits has full length, check
  // digit included, which modulesOf and the text layout rely on.
  if (!allDigits(s.data, s.length)) return BCE_CHAR;
  // Verifying wins when both flags are set: the digit is then compared and not replaced.
  const bool add = flags & BCF_ADD_CHECK, verify = flags & BCF_VERIFY_CHECK;
  const int n = s.length;
  int body;  // digits before the check digit
  if (!upc) {
    if ((n == 7 && add) || n == 8)
      form = Form::Ean8, body = 7;
    else if ((n == 12 && add) || n == 13)
      form = Form::Ean13, body = 12;
    else
      return BCE_LENGTH;
  } else if (type == BCT_UPCA) {
    if ((n == 11 && add) || n == 12)
      form = Form::UpcA, body = 11;
    else
      return BCE_LENGTH;
  } else {
    if ((n == 6 && add) || n == 7)
      form = Form::UpcE, body = 6;
    else
      return BCE_LENGTH;
  }
  short e = checkCommonFields(s, flags);
  if (e) return e;
  digits.assign(s.data, static_cast<size_t>(n));
  check = 0;
  // With neither flag the supplied check digit is encoded as it stands, and check stays 0 in the
  // results.
  if (!verify && !add) return 0;
  std::string base = digits.substr(0, static_cast<size_t>(body));
  if (form == Form::UpcE) {
    const std::string full = expandUpcE(base);
    const int c = mod10Check(full.data(), 11);
    if (c < 0) return BCE_CHAR;
    if (verify) {
      // The length test comes first because six digits are accepted when the add flag is set, and
      // digits[6] would then not be a check digit.
      if (n != 7 || digits[6] - '0' != c) return BCE_CHECK;
    } else {
      // Adding also rewrites the six digits to the form compressUpcA prefers, and replaces a
      // seventh digit that was supplied.
      digits = compressUpcA(full) + static_cast<char>('0' + c);
    }
    check = '0' + c;
    return 0;
  }
  // Weights run 3, 1, 3 from the right: "123456789012" sums to 92, so the check digit is 8.
  const int c = mod10Check(base.data(), body);
  if (verify) {
    if (n == body || digits[static_cast<size_t>(body)] - '0' != c) return BCE_CHECK;
  } else {
    digits = base + static_cast<char>('0' + c);
  }
  // Stored as a character code, not as the value 0 to 9.
  check = '0' + c;
  return 0;
}

// Needs the full-length digits from prepareDigits, as it indexes up to the check digit. The result
// starts with a bar.
std::vector<std::uint8_t> modulesOf(Form form, const std::string& d) {
  std::vector<std::uint8_t> m;
  appendBits(m, "101");
  if (form == Form::UpcE) {
    const char* parity = kUpcEParity[d[6] - '0'];
    for (int i = 0; i < 6; ++i) appendDigit(m, d[static_cast<size_t>(i)], parity[i]);
    // UPC-E has no centre guard and no right half, so the symbol ends here after 3 + 42 + 6 = 51
    // modules.
    appendBits(m, "010101");
    return m;
  }
  const std::string body = form == Form::Ean13 ? d.substr(1) : form == Form::UpcA ? d : d;
  const int half = form == Form::Ean8 ? 4 : 6;
  // EAN-8 reads just the first four letters of the all-A string.
  const char* parity = form == Form::Ean13 ? kEan13Parity[d[0] - '0'] : "AAAAAA";
  for (int i = 0; i < half; ++i) appendDigit(m, body[static_cast<size_t>(i)], parity[i]);
  appendBits(m, "01010");
  for (int i = half; i < 2 * half; ++i) appendDigit(m, body[static_cast<size_t>(i)], 'C');
  appendBits(m, "101");
  return m;
}

// Rounds down to whole pixels: 300 pixels for an EAN-13 give 300 / 113 = 2, or 300 / 95 = 3 with
// the quiet zones outside. The minimum of 1 means a symbol can be wider than its rectangle.
int moduleWidthFor(const BarCodeState& s, DWORD flags, int along, int total, int symbol) {
  if (flags & BCF_MODULE_WIDTH) return s.moduleWidth;
  const int m = along / (flags & BCF_QUIET_OUTSIDE ? symbol : total);
  return m < 1 ? 1 : m;
}

// Overwrites the state's rectangle through writeBox, so the frame has to be taken from the state
// beforehand.
void writeResults(BarCodeState& s, const Frame& f, const Plan& p, int m, const Across& a, int T, int S, int lead,
                  int check) {
  writeBox(s, f, p);
  s.moduleWidth = m;
  s.barHeight = a.B;
  s.totalLength = T;
  s.barsLength = S;
  s.leadingQuiet = lead;
  s.checkChar = check;
  s.textGap = a.m.textGap;
  s.textHeight = a.t;
  s.ratio = 0;
  s.gap = 0;
  s.quietWidth = 0;
}

// Takes both u bounds, then both v bounds, whereas FrameRect is ordered by corner.
TextItem textAt(const std::string& text, const Across& a, int u0, int u1, int v0, int v1) {
  return TextItem{text, 0, a.m.charWidth, a.m.charGap, FrameRect{u0, v0, u1, v1}};
}

// Returns 1 on success, or 0 with the reason in s.error. Without draw it does the same layout and
// leaves the DC alone, so a caller can obtain the measurements.
int eanUpc(HDC hdc, BarCodeState& s, bool draw, bool upc, DWORD type) {
  const DWORD flags = s.flags & (upc ? kUpcFlags : kEanFlags);
  Form form;
  std::string digits;
  int check = 0;
  if ((s.error = prepareDigits(s, flags, form, digits, check, upc, type))) return 0;
  const FormInfo info = infoOf(form);
  const Frame f = frameOf(s);
  const int along = f.along(), across = f.across();
  if (along <= 0 && !(flags & BCF_MODULE_WIDTH)) return s.error = BCE_PARAM, 0;
  const int m = moduleWidthFor(s, flags, along, info.totalModules, info.symbolModules);
  // Computed in 64 bits; once T fits an int, the smaller S, lead and 7 * m do too.
  const long long T = static_cast<long long>(info.totalModules) * m;
  if (T > INT_MAX) return s.error = BCE_OVERFLOW, 0;
  const int S = info.symbolModules * m, lead = info.leadModules * m;
  Plan p;
  p.flags = flags;
  p.angle = s.angle;
  if (!modulesToRuns(modulesOf(form, digits), m, p.runs)) return s.error = BCE_OVERFLOW, 0;
  Across a;
  a.m.textGap = flags & BCF_TEXT_GAP ? s.textGap : 2;
  // A digit's bars are seven modules wide, so its printed character gets the same width.
  a.m.charWidth = 7 * m;
  const int t0 = static_cast<int>(bartext::TextHeightForWidth(static_cast<unsigned>(7 * m)));
  if ((s.error = fitAcross(s, flags, across, t0, 0, 0, a))) return 0;
  const int H = a.H;
  // Bars run past the top of the text line so that the guards reach down between the digits. With
  // H = 100, text height 20 and gap 2, the line is 22 and E = 100 - 13 = 87, while the windows
  // start at 78. Without text E equals H.
  const int E = flags & BCF_BAR_HEIGHT ? (a.B > 0 ? H - a.t * 3 / 5 : 0) : H - a.m.line * 3 / 5;
  // Sets p.barsU and the box's u range, which the text positions below depend on.
  placeAlong(flags, along, across, static_cast<int>(T), S, lead, p);
  p.box.v0 = 0;
  p.box.v1 = H;
  p.barsV = 0;
  p.barHeight = E;
  if (!(flags & BCF_NO_TEXT)) {
    const int advance = a.m.charWidth + a.m.charGap;
    const int lineTop = H - a.m.line, textTop = H - a.t;
    const int startGuardEnd = p.barsU + 3 * m, endGuardStart = p.barsU + S - 3 * m;
    // Adds a white window and the digits in it. drawPlan paints windows after the bars and text
    // after the windows, so this shortens the bars above the digits and leaves uncovered guards
    // long.
    auto window = [&](int u0, int count, const std::string& text) {
      p.windows.push_back(FrameRect{u0, lineTop, u0 + advance * count, H});
      p.texts.push_back(textAt(text, a, u0, u0 + advance * count, textTop, H));
    };
    if (form == Form::Ean13 || form == Form::UpcA) {
      // The leading digit stands in the quiet zone, where there are no bars to cover, so it needs
      // no window.
      const int lv0 = flags & BCF_LEAD_DIGIT_CENTRED ? 0 : textTop, lv1 = flags & BCF_LEAD_DIGIT_CENTRED ? E : H;
      p.texts.push_back(textAt(digits.substr(0, 1), a, p.box.u0, p.barsU, lv0, lv1));
    }
    if (form == Form::Ean13) {
      // At an advance of 7 * m the windows cover modules 3 to 45 and 50 to 92, leaving the five
      // centre guard modules at full length.
      window(startGuardEnd, 6, digits.substr(1, 6));
      window(endGuardStart - 6 * advance, 6, digits.substr(7, 6));
    } else if (form == Form::Ean8) {
      window(startGuardEnd, 4, digits.substr(0, 4));
      window(endGuardStart - 4 * advance, 4, digits.substr(4, 4));
    } else if (form == Form::UpcA) {
      // Skipping seven modules at either end keeps the bars of the first and last digits as long
      // as the guards; those two digits are printed in the quiet zones.
      window(startGuardEnd + 7 * m, 5, digits.substr(1, 5));
      window(endGuardStart - 7 * m - 5 * advance, 5, digits.substr(6, 5));
      p.texts.push_back(textAt(digits.substr(11, 1), a, p.barsU + S, p.box.u1, textTop, H));
    } else {
      // The check digit is not printed.
      window(startGuardEnd, 6, digits.substr(0, 6));
    }
  }
  if (draw && (s.error = drawPlan(hdc, f, p))) return 0;
  // A state of another size keeps its fields apart from s.error.
  if (s.size == 84) writeResults(s, f, p, m, a, static_cast<int>(T), S, lead, check);
  return 1;
}

}  // namespace

// The type goes unread here, because prepareDigits tells EAN-8 from EAN-13 by length.
int eanHandler(HDC hdc, BarCodeState& s, bool draw) { return eanUpc(hdc, s, draw, false, 0); }

int upcAHandler(HDC hdc, BarCodeState& s, bool draw) { return eanUpc(hdc, s, draw, true, BCT_UPCA); }
int upcEHandler(HDC hdc, BarCodeState& s, bool draw) { return eanUpc(hdc, s, draw, true, BCT_UPCE); }

// Draws the add-on with its digits above the bars. It refuses a call without draw, and starts at
// the rectangle's near edge, since placeAlong is not used.
int addOnHandler(HDC hdc, BarCodeState& s, bool draw) {
  if (!draw) return s.error = BCE_PARAM, 0;
  const DWORD flags = s.flags;
  if (s.length != 2 && s.length != 5) return s.error = BCE_LENGTH, 0;
  if ((s.error = checkCommonFields(s, flags))) return 0;
  if (!allDigits(s.data, s.length)) return s.error = BCE_CHAR, 0;
  const std::string d(s.data, static_cast<size_t>(s.length));
  const char* parity;
  if (s.length == 2) {
    // "47" gives 47 % 4 = 3, so both digits use set B.
    parity = kAddOn2Parity[((d[0] - '0') * 10 + (d[1] - '0')) % 4];
  } else {
    // "12345" gives 3 * 9 + 9 * 6 = 81, so key 1 and "BABAA".
    const int key = (3 * (d[0] + d[2] + d[4] - 3 * '0') + 9 * (d[1] + d[3] - 2 * '0')) % 10;
    parity = kAddOn5Parity[key];
  }
  std::vector<std::uint8_t> modules;
  appendBits(modules, "1011");
  for (int i = 0; i < s.length; ++i) {
    // Separators go between digits and there is no end guard: 20 modules for two digits, 47 for
    // five.
    if (i > 0) appendBits(modules, "01");
    appendDigit(modules, d[static_cast<size_t>(i)], parity[i]);
  }
  const Frame f = frameOf(s);
  const int along = f.along(), across = f.across();
  const int symbolModules = static_cast<int>(modules.size());
  // Without a module width (only a direct call can ask for that) it fits the
  // rectangle like the main symbols do.
  if (!(flags & BCF_MODULE_WIDTH) && along <= 0) return s.error = BCE_PARAM, 0;
  // The five extra modules are the quiet zone after the bars.
  const int m = moduleWidthFor(s, flags, along, symbolModules + 5, symbolModules);
  Plan p;
  p.flags = flags;
  p.angle = s.angle;
  if (!modulesToRuns(modules, m, p.runs)) return s.error = BCE_OVERFLOW, 0;
  Across a;
  a.m.textGap = flags & BCF_TEXT_GAP ? s.textGap : 2;
  a.m.charWidth = 7 * m;
  // Matches the two-module separator, so the characters keep step with their bars.
  a.m.charGap = 2 * m;
  const int t0 = static_cast<int>(bartext::TextHeightForWidth(static_cast<unsigned>(7 * m)));
  if ((s.error = fitAcross(s, flags, across, t0, 0, 0, a))) return 0;
  const int line = a.m.line;
  const int S = symbolModules * m, T = S + 5 * m;
  // Text fills the first line and the bars run from there to H - line, the level where eanUpc
  // starts its windows for the same H and line. With H = 100 and line = 20 the bars span 20 to 80.
  p.box = FrameRect{0, 0, T, a.H - line};
  p.clip = FrameRect{0, 0, along, across};
  p.barsU = 0;
  p.barsV = line;
  p.barHeight = a.H - 2 * line;
  // Happens when the text line takes up half of H or more.
  if (p.barHeight <= 0) return s.error = BCE_PARAM, 0;
  if (!(flags & BCF_NO_TEXT)) {
    // Starts after the four-module start guard; the gap after the last character is not counted.
    const int u0 = 4 * m, width = s.length * (a.m.charWidth + a.m.charGap) - a.m.charGap;
    p.texts.push_back(textAt(d, a, u0, u0 + width, line - a.m.textGap - a.t, line - a.m.textGap));
  }
  if ((s.error = drawPlan(hdc, f, p))) return 0;
  if (s.size == 84) writeResults(s, f, p, m, a, T, S, 5 * m, 0);
  return 1;
}

}  // namespace bcod
