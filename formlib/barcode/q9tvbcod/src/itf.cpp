// Interleaved 2 of 5 (any even length, ITF-14, ITF-16, ITF-6) and
// Industrial 2 of 5.
#include <algorithm>
#include <climits>

#include "engine.h"

namespace bcod {

namespace {

// Turns a digit string into an Interleaved or Industrial 2 of 5 symbol. itfHandler checks the
// characters, a prepare function settles length and check digit, elementsOf spells the bars and
// spaces as N and W, and the handler then scales them to device units, builds the Plan, draws it
// if asked and reports the sizes. The order matters: the table lookups rely on digits only, and
// the interleaving relies on an even count. Each table row has five elements, two of them wide.
constexpr const char* kDigitWidths[10] = {"NNWWN", "WNNNW", "NWNNW", "WWNNN", "NNWNW",
                                          "WNWNN", "NWWNN", "NNNWW", "WNNWN", "NWNWN"};

bool allDigits(const std::string& d) {
  return std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Needs digits only, since the -1 of mod10Check would give a character that is no digit. For
// "1234" the weighted sum is 4*3 + 3 + 2*3 + 1 = 22, so the check is '8'.
char checkOf(const std::string& d) { return static_cast<char>('0' + mod10Check(d.data(), static_cast<int>(d.size()))); }

// Leaves d with an even length or returns an error. When adding, "123" becomes "1236" and "1234"
// becomes "012348"; the zero in front does not alter the check because weights count from the
// right. With replace as well, the last digit of an even datum is overwritten instead. Adding
// takes precedence over verifying.
short prepareItf(DWORD flags, std::string& d, char& check) {
  const bool add = flags & BCF_ADD_CHECK, replace = flags & BCF_REPLACE_CHECK, verify = flags & BCF_VERIFY_CHECK;
  if (add) {
    if (d.size() % 2 == 0) {
      if (replace)
        d.back() = checkOf(d.substr(0, d.size() - 1));
      else
        d = "0" + d + checkOf(d);
    } else {
      d += checkOf(d);
    }
    check = d.back();
    return 0;
  }
  if (d.size() % 2 == 1) {
    if (replace) return BCE_LENGTH;
    d = "0" + d;
  }
  if (verify) {
    check = checkOf(d.substr(0, d.size() - 1));
    if (check != d.back()) return BCE_CHECK;
  }
  return 0;
}

// Brings d to exactly n digits. For n = 6 with add, "1234" becomes "012348", while "123456"
// becomes "123457" because a full-length datum has its last digit recomputed, with or without
// replace.
short prepareFixed(DWORD flags, size_t n, std::string& d, char& check) {
  const bool add = flags & BCF_ADD_CHECK, replace = flags & BCF_REPLACE_CHECK, verify = flags & BCF_VERIFY_CHECK;
  if (d.size() == n - 2 && add && !replace) {
    d = "0" + d;
    d += checkOf(d);
  } else if (d.size() == n - 1 && !(!add && replace)) {
    if (add)
      d += checkOf(d);
    else
      d = "0" + d;
  } else if (d.size() == n) {
    if (add) d.back() = checkOf(d.substr(0, n - 1));
  } else {
    return BCE_LENGTH;
  }
  if (add) {
    check = d.back();
  } else if (verify) {
    check = checkOf(d.substr(0, n - 1));
    if (check != d.back()) return BCE_CHECK;
  }
  return 0;
}

short prepareIndustrial(DWORD flags, std::string& d, char& check) {
  if (flags & BCF_ADD_CHECK) {
    d += checkOf(d);
    check = d.back();
  } else if (flags & BCF_VERIFY_CHECK) {
    // A single digit leaves nothing to compute a check from.
    if (d.size() < 2) return BCE_CHECK;
    check = checkOf(d.substr(0, d.size() - 1));
    if (check != d.back()) return BCE_CHECK;
  }
  return 0;
}

// Element widths as N / W letters in reading order, bar first.
std::string elementsOf(const std::string& d, bool industrial) {
  std::string e;
  if (industrial) {
    // Industrial digits live in the bars alone, so a narrow space follows every bar of a digit.
    e = "WNWNNN";
    for (char c : d)
      for (int k = 0; k < 5; ++k) {
        e += kDigitWidths[c - '0'][k];
        e += 'N';
      }
    e += "WNNNW";
    return e;
  }
  e = "NNNN";
  // The first digit of a pair sets the bars, the second the spaces: "12" gives WNNWNNNNWW. An
  // unpaired last digit would be dropped, hence the padding in the prepare functions.
  for (size_t i = 0; i + 1 < d.size(); i += 2)
    for (int k = 0; k < 5; ++k) {
      e += kDigitWidths[d[i] - '0'][k];
      e += kDigitWidths[d[i + 1] - '0'][k];
    }
  e += "WNN";
  return e;
}

}  // namespace

int itfHandler(HDC hdc, BarCodeState& s, bool draw, DWORD type) {
  const bool industrial = type == BCT_INDUSTRIAL25, fixed = type != BCT_ITF && !industrial;
  DWORD kept = 0x92948005u | BCF_ADD_CHECK | BCF_VERIFY_CHECK | BCF_RATIO;
  if (type == BCT_ITF || industrial) kept |= BCF_CHECK_NOT_IN_TEXT;
  if (!industrial) kept |= BCF_REPLACE_CHECK;
  if (fixed) kept |= BCF_BEARER;
  // Options that do not apply to this type are dropped from the local copy; s.flags stays as the
  // caller set it.
  const DWORD flags = s.flags & (kept | 0x0C000000u);
  std::string d(s.data, static_cast<size_t>(std::max(0, s.length)));
  if (!allDigits(d)) return s.error = BCE_CHAR, 0;
  if (d.empty()) return s.error = BCE_LENGTH, 0;
  char check = 0;
  short e;
  if (industrial)
    e = prepareIndustrial(flags, d, check);
  else if (fixed)
    e = prepareFixed(flags, type == BCT_ITF14 ? 14 : type == BCT_ITF16 ? 16 : 6, d, check);
  else
    e = prepareItf(flags, d, check);
  if (e) return s.error = e, 0;
  if ((s.error = checkCommonFields(s, flags))) return 0;
  // The high byte holds the units of a narrow element, the low byte those of a wide one; the
  // default is 1 to 3.
  const WORD ratio = flags & BCF_RATIO ? s.ratio : 0x0103;
  const int nu = ratio >> 8, wu = ratio & 0xFF;
  if (nu < 1 || wu < 1) return s.error = BCE_PARAM, 0;
  // For these symbols quietWidth carries the bearer width, and it is written back as such below.
  const int bearer = flags & BCF_BEARER ? s.quietWidth : 0;
  std::string text = d;
  if (flags & BCF_CHECK_NOT_IN_TEXT) text.pop_back();
  const std::string elements = elementsOf(d, industrial);
  const Frame f = frameOf(s);
  const int along = f.along(), across = f.across();
  const int Q = deviceLength(hdc, s.angle, 5080);
  int u;
  if (flags & BCF_MODULE_WIDTH) {
    // Rounds down to whole units: a module width of 5 with 2 narrow units gives u = 2 and a narrow
    // bar of 4.
    u = std::max(1, s.moduleWidth / nu);
  } else {
    if (along <= 0) return s.error = BCE_PARAM, 0;
    long long K = 0;
    for (char c : elements) K += c == 'N' ? nu : wu;
    // Ten narrow elements of quiet zone on each side. "12" at 1:3 has K = 27 and E = 47, so 100
    // device units give u = 2.
    const long long E = K + 20LL * nu;
    const bool outside = flags & BCF_QUIET_OUTSIDE;
    u = static_cast<int>(std::max(1LL, outside ? along / K : (along - 2LL * bearer) / E));
    // The quiet zones would fall below 0.2 inch in total, so that fixed length is set aside and
    // the unit recomputed. In the example with Q = 46, u = (100 - 46) / 27 = 2, and the symbol
    // fills 54 + 46 = 100.
    if (20LL * u < Q) {
      // A divisor that is not positive (a ratio of nearly equal units) keeps
      // the unit found above.
      const long long div = outside ? K - 20 : E - 20;
      if (div > 0) u = static_cast<int>(std::max(1LL, ((outside ? along : along - 2LL * bearer) - Q) / div));
    }
  }
  const int N = nu * u, W = wu * u;
  Plan p;
  p.flags = flags;
  p.angle = s.angle;
  long long S = 0;
  for (char c : elements) {
    p.runs.push_back(c == 'N' ? N : W);
    S += p.runs.back();
  }
  // Keeps the cast of S to int and the lengths added to it in range.
  if (S > INT_MAX / 4) return s.error = BCE_OVERFLOW, 0;
  int z = 10 * N;
  // Same minimum as in the unit search: half of Q on each side.
  if (2 * z < Q) z = Q / 2;
  const int lead = z + bearer;
  const int T = static_cast<int>(S) + 2 * lead;
  const bool noText = flags & BCF_NO_TEXT;
  Across a;
  a.m.textGap = noText ? 0 : flags & BCF_TEXT_GAP ? s.textGap : 2;
  a.m.charWidth = (industrial ? 11 : 8) * N;
  const int t0 = static_cast<int>(bartext::TextHeightForWidth(static_cast<unsigned>(a.m.charWidth)));
  if ((s.error = fitAcross(s, flags, across, t0, 2 * bearer, 0, a))) return 0;
  placeAlong(flags, along, across, T, static_cast<int>(S), lead, p);
  p.box.v0 = 0;
  p.box.v1 = a.H;
  p.barsV = bearer;
  p.barHeight = a.B;
  p.frame = bearer;
  p.frameBarHeight = a.B;
  if (!noText) {
    // The text starts below the lower bearer, and is centred on the bars, not on the box.
    const int v0 = a.B + 2 * bearer + a.m.textGap;
    const int width = static_cast<int>(text.size()) * (a.m.charWidth + a.m.charGap);
    const int u0 = p.barsU + (static_cast<int>(S) - width) / 2;
    p.texts.push_back(TextItem{text, 0, a.m.charWidth, a.m.charGap, FrameRect{u0, v0, u0 + width, v0 + a.t}});
  }
  // Measuring differs from drawing only in this step; a drawing error leaves the result fields
  // unwritten.
  if (draw && (s.error = drawPlan(hdc, f, p))) return 0;
  if (s.size == 84) {
    writeBox(s, f, p);
    // The ratio goes back in device units, such as 0x0206 for widths 2 and 6. Passed in again with
    // moduleWidth 2 and both flags set, it yields the same widths.
    s.ratio = static_cast<WORD>((N << 8) | (W & 0xFF));
    s.moduleWidth = N;
    s.gap = 0;
    s.barHeight = a.B;
    // Stays 0 when no check digit was added or verified.
    s.checkChar = static_cast<unsigned char>(check);
    s.quietWidth = bearer;
    s.totalLength = T;
    s.barsLength = static_cast<int>(S);
    s.leadingQuiet = z;
    s.textGap = a.m.textGap;
    s.textHeight = a.t;
  }
  return 1;
}

}  // namespace bcod
