// Code 128 with automatic code sets, GS1-128 and the 60 mm form with
// application identifier 91.
#include <climits>
#include <cstring>

#include "engine.h"

namespace bcod {

namespace {

// Patterns of values 0-105 (bar = 1, most significant module first) and the stop.
constexpr std::uint16_t kPatterns[106] = {
    0x6CC, 0x66C, 0x666, 0x498, 0x48C, 0x44C, 0x4C8, 0x4C4, 0x464, 0x648, 0x644, 0x624, 0x59C, 0x4DC, 0x4CE, 0x5CC,
    0x4EC, 0x4E6, 0x672, 0x65C, 0x64E, 0x6E4, 0x674, 0x76E, 0x74C, 0x72C, 0x726, 0x764, 0x734, 0x732, 0x6D8, 0x6C6,
    0x636, 0x518, 0x458, 0x446, 0x588, 0x468, 0x462, 0x688, 0x628, 0x622, 0x5B8, 0x58E, 0x46E, 0x5D8, 0x5C6, 0x476,
    0x776, 0x68E, 0x62E, 0x6E8, 0x6E2, 0x6EE, 0x758, 0x746, 0x716, 0x768, 0x762, 0x71A, 0x77A, 0x642, 0x78A, 0x530,
    0x50C, 0x4B0, 0x486, 0x42C, 0x426, 0x590, 0x584, 0x4D0, 0x4C2, 0x434, 0x432, 0x612, 0x650, 0x7BA, 0x614, 0x47A,
    0x53C, 0x4BC, 0x49E, 0x5E4, 0x4F4, 0x4F2, 0x7A4, 0x794, 0x792, 0x6DE, 0x6F6, 0x7B6, 0x578, 0x51E, 0x45E, 0x5E8,
    0x5E2, 0x7A8, 0x7A2, 0x5DE, 0x5EE, 0x75E, 0x7AE, 0x684, 0x690, 0x69C};
constexpr std::uint16_t kStop = 0x18EB;  // 13 modules

// 103 to 105 are the start codes and also serve as marks between runs of values. 106 is no symbol
// value: it marks a run that fits A or B alike, and code128Finish must replace it before modulesOf
// looks values up in the 106 patterns.
constexpr int kSetA = 103, kSetB = 104, kSetC = 105, kSetAB = 106, kNone = 0;
// The meaning of these values depends on the set in force: 99 is the digit pair 99 in set C, and
// 100 in set B and 101 in set A are FNC4 rather than a switch.
constexpr int kFnc1 = 102, kFnc2 = 97, kFnc3 = 96, kShift = 98, kCodeC = 99, kCodeB = 100, kCodeA = 101;

bool isDigit(std::uint8_t b) { return b >= '0' && b <= '9'; }

// The set a byte needs; 0 when it cannot be encoded.
int classOf(const std::uint8_t* d, int left) {
  const std::uint8_t b = d[0];
  // Two digits in a row ask for set C wherever they stand, so "12345" gives the pairs 12 and 34,
  // and the 5 left over falls in the class shared by A and B. The test of left comes first so that
  // nothing past the end is read.
  if (isDigit(b) && left > 1 && isDigit(d[1])) return kSetC;
  if (isDigit(b) || (b >= 32 && b <= 95)) return kSetAB;
  if (b >= 96 && b <= 127) return kSetB;
  if (b < 32) return kSetA;
  if (b >= 0xF1 && b <= 0xF3) return kSetAB;
  return kNone;
}

// Data and function values go no higher than 102, so a mark cannot be mistaken for a value in the
// same list.
bool isMark(int v) { return v >= kSetA && v <= kSetAB; }

}  // namespace

// Data bytes to set marks and values (the marks settle later).
bool code128ToValues(const std::uint8_t* d, int n, std::vector<int>& out) {
  // The result is a list of runs, each opened by the mark of its set: "AB12" gives 106, 33, 34,
  // 105, 12. The first entry is a mark for any non-empty input, which code128Finish and
  // mergeShortCRuns rely on.
  int current = kNone;
  for (int i = 0; i < n; ++i) {
    const std::uint8_t b = d[i];
    if (b == 0xF0) {
      // FNC1 has the same value in all three sets, so it needs no change of set; at the very start
      // it opens set C, ready for digit pairs.
      if (current == kNone) out.push_back(current = kSetC);
      out.push_back(kFnc1);
      continue;
    }
    if (b == 0xF1 || b == 0xF2) {
      // FNC2 and FNC3 do not exist in set C but have the same values in A and B, so the choice
      // between those two can stay open.
      if (current == kNone || current == kSetC) out.push_back(current = kSetAB);
      out.push_back(b == 0xF1 ? kFnc2 : kFnc3);
      continue;
    }
    if (b == 0xF3) {
      if (i + 1 >= n) {
        // The value to push differs between A and B, so an undecided run has to be settled here,
        // as A.
        if (current != kSetA && current != kSetB) out.push_back(current = kSetA);
        out.push_back(current == kSetB ? kCodeB : kCodeA);
        continue;
      }
      const std::uint8_t c = d[++i];
      if (c > 127) return false;  // a shift takes one ASCII character
      // The set stays if it can hold the character; otherwise a control character or one common to
      // both sets goes to A, and 96 to 127 go to B. The value pushed first is the code of the set
      // now in force, its FNC4. At the start of the data, 0xF3 with "a" gives 104, 100, 65.
      const int k = c < 32 ? kSetA : (c >= 96 && c <= 127) ? kSetB : kSetAB;
      if (!((current == kSetA && k != kSetB) || (current == kSetB && k != kSetA)))
        out.push_back(current = k == kSetB ? kSetB : kSetA);
      out.push_back(current == kSetB ? kCodeB : kCodeA);
      out.push_back(static_cast<std::uint8_t>(k == kSetA ? c + 64 : c - 32) & 0x7F);
      continue;
    }
    const int k = classOf(d + i, n - i);
    if (k == kNone) return false;
    // A mark is pushed at each change of class, even from A to the shared class, where no switch
    // is needed; code128Finish drops such marks.
    if (k != current) out.push_back(current = k);
    if (k == kSetC) {
      // classOf has already seen that the next byte is a digit, so reading d[i + 1] stays in
      // range.
      out.push_back((b - '0') * 10 + (d[i + 1] - '0'));
      ++i;
    } else if (k == kSetA) {
      out.push_back(b + 64);
    } else {
      out.push_back(b - 32);
    }
  }
  return true;
}

namespace {

// The first decided set among the marks after position i (stopping at C).
int lookAhead(const std::vector<int>& v, size_t i, int fallback) {
  // A run in set C needs a switch after it in any case, so what follows it has no bearing on the
  // choice between A and B here.
  for (size_t j = i + 1; j < v.size(); ++j) {
    if (v[j] == kSetA || v[j] == kSetB) return v[j];
    if (v[j] == kSetC) break;
  }
  return fallback;
}

}  // namespace

// Settles start code, code switches and shifts.
std::vector<int> code128Finish(const std::vector<int>& in, int undecidedStart) {
  // The first pass turns marks into a start code and switches: 106, 33, 34, 105, 12 with an
  // undecided start of A becomes 103, 33, 34, 99, 12. The second pass shortens some switches to
  // shifts.
  std::vector<int> out;
  int set = kNone;
  for (size_t i = 0; i < in.size(); ++i) {
    const int v = in[i];
    if (!isMark(v)) {
      out.push_back(v);
      continue;
    }
    if (set == kNone) {
      // The first mark becomes the start code itself, not a switch. If no later mark before a C
      // run decides between A and B, the caller's choice holds.
      set = v == kSetAB ? lookAhead(in, i, undecidedStart) : v;
      out.push_back(set);
      continue;
    }
    int want = v;
    if (v == kSetAB) {
      // Characters common to A and B can stay in whichever of the two is in force; only on leaving
      // C must one be chosen.
      if (set != kSetC) continue;
      want = lookAhead(in, i, kSetA);
    }
    if (want == set) continue;
    out.push_back(want == kSetA ? kCodeA : want == kSetB ? kCodeB : kCodeC);
    set = want;
  }
  // A lone value in the other set between two switches becomes a shift.
  std::vector<int> shifted;
  // With the data 01 "a" 02 the first pass gives 103, 65, 100, 65, 101, 66, and this one 103, 65,
  // 98, 65, 66: the shift covers a single value, so cur stays A and the switch back disappears.
  int cur = out.empty() ? kNone : out[0];
  for (size_t i = 0; i < out.size(); ++i) {
    const int v = out[i];
    if (i > 0 && i + 2 < out.size() &&
        ((cur == kSetA && v == kCodeB && out[i + 2] == kCodeA) ||
         (cur == kSetB && v == kCodeA && out[i + 2] == kCodeB))) {
      shifted.push_back(kShift);
      shifted.push_back(out[i + 1]);
      i += 2;
      continue;
    }
    // The values that mean something else inside their own set (101 in A, 100 in B, 99 in C) leave
    // cur as it was, so they need no separate test.
    if (i > 0 && v == kCodeA)
      cur = kSetA;
    else if (i > 0 && v == kCodeB)
      cur = kSetB;
    else if (i > 0 && v == kCodeC)
      cur = kSetC;
    shifted.push_back(v);
  }
  return shifted;
}

// The start code has weight 1 and each later value its position as weight: 104, 33, 34 gives 1 +
// 33 + 68 = 102. v must not be empty. A count below the size leaves out a check value already at
// the end.
int code128CheckValue(const std::vector<int>& v, size_t count) {
  long long sum = v[0] % 103;
  for (size_t i = 1; i < count; ++i) sum += static_cast<long long>(i) * v[i] % 103;
  return static_cast<int>(sum % 103);
}

namespace {

// The set in force after the values.
int finalSet(const std::vector<int>& v) {
  // A shift holds for one value only and so does not count here. The result decides how a check
  // value is written as text, or how many data bytes it takes up.
  int set = v[0];
  for (size_t i = 1; i < v.size(); ++i) {
    if (v[i] == kCodeA)
      set = kSetA;
    else if (v[i] == kCodeB && set != kSetB)
      set = kSetB;
    else if (v[i] == kCodeC && set != kSetC)
      set = kSetC;
  }
  return set;
}

// Drops control characters, DEL and the function bytes 0xF0 to 0xF3, which have no place in the
// line under the bars.
std::string printable(const std::string& text) {
  std::string out;
  for (unsigned char c : text)
    if (c >= 32 && c < 127) out += static_cast<char>(c);
  return out;
}

// The Code 128 symbol: values to modules and the common layout with one
// text line under the bars.
struct C128Symbol {
  // Start code, switches, data and, if used, the check value; the stop is left out because
  // modulesOf appends it.
  std::vector<int> values;
  std::string text;
  int check = 0;
};

// Each value gives 11 modules and the stop 13, so five values make 68. Every value must be below
// 106, the size of the pattern table.
std::vector<std::uint8_t> modulesOf(const std::vector<int>& values) {
  std::vector<std::uint8_t> m;
  for (int v : values)
    for (int b = 10; b >= 0; --b) m.push_back((kPatterns[v] >> b) & 1);
  for (int b = 12; b >= 0; --b) m.push_back((kStop >> b) & 1);
  return m;
}

// Works out module width, quiet zones, bars and text for plain Code 128 and GS1-128, and for
// measuring the 60 mm form. With draw false it does everything but the drawing, so a measured size
// follows the same arithmetic as a drawn one.
int layoutCode128(HDC hdc, BarCodeState& s, DWORD flags, const C128Symbol& sym, bool draw) {
  if ((s.error = checkCommonFields(s, flags))) return 0;
  const Frame f = frameOf(s);
  const int along = f.along(), across = f.across();
  const auto modules = modulesOf(sym.values);
  const int M = static_cast<int>(modules.size());
  const int Q = deviceLength(hdc, s.angle, 5080);
  int m = s.moduleWidth;
  if (!(flags & BCF_MODULE_WIDTH)) {
    // The comma sets the error and returns 0 in one statement, as on the other failure paths.
    if (along <= 0) return s.error = BCE_PARAM, 0;
    // Unless the quiet zones lie outside, 10 modules on each side share the space with the bars:
    // 68 modules in a length of 880 give 880 / 88 = 10.
    m = along / (flags & BCF_QUIET_OUTSIDE ? M : M + 20);
    if (m < 1) m = 1;
    // Q is the least the two quiet zones may take together. If 20 modules fall short of it, the
    // bars are fitted into what Q leaves: with M 68, a length of 200 and Q 120, the width of 2
    // drops to 80 / 68 = 1.
    if (20 * m < Q) m = std::max(1, (along - Q) / M);
  }
  const long long Lw = static_cast<long long>(M) * m;
  // Half of INT_MAX leaves room to add the quiet zones in int; a large module width from the
  // caller can get this far.
  if (Lw > INT_MAX / 2) return s.error = BCE_OVERFLOW, 0;
  const int L = static_cast<int>(Lw);
  // Half of Q is rounded up so that both zones together are not below Q.
  const int z = 20 * m < Q ? (Q + 1) / 2 : 10 * m;
  const int T = L + 2 * z;
  Plan p;
  p.flags = flags;
  p.angle = s.angle;
  if (!modulesToRuns(modules, m, p.runs)) return s.error = BCE_OVERFLOW, 0;
  Across a;
  const std::string text = flags & BCF_NO_TEXT ? std::string() : sym.text;
  int t0 = 0;
  if (!text.empty()) {
    a.m.textGap = flags & BCF_TEXT_GAP ? s.textGap : 2;
    // The characters share the length of the bars evenly, and the text height follows from the
    // width of one.
    a.m.charWidth = L / static_cast<int>(text.size());
    t0 = static_cast<int>(bartext::TextHeightForWidth(static_cast<unsigned>(a.m.charWidth)));
  }
  // Text that came out empty, for instance from control characters only, is laid out as if no text
  // had been asked for.
  if ((s.error = fitAcross(s, flags | (text.empty() ? BCF_NO_TEXT : 0), across, t0, 0, 0, a))) return 0;
  placeAlong(flags, along, across, T, L, z, p);
  p.box.v0 = 0;
  p.box.v1 = a.H;
  p.barsV = 0;
  p.barHeight = a.B;
  if (!text.empty()) {
    const int v0 = a.B + a.m.textGap;
    p.texts.push_back(TextItem{text, 0, a.m.charWidth, a.m.charGap, FrameRect{p.barsU, v0, p.barsU + L, v0 + a.t}});
  }
  if (draw && (s.error = drawPlan(hdc, f, p))) return 0;
  // Results go back only when the state has size 84. They overwrite input fields such as
  // moduleWidth and barHeight with the values used.
  if (s.size == 84) {
    writeBox(s, f, p);
    s.ratio = 0;
    s.moduleWidth = m;
    s.gap = 0;
    s.barHeight = a.B;
    s.totalLength = T;
    s.barsLength = L;
    s.leadingQuiet = z;
    s.quietWidth = 0;
    s.checkChar = sym.check;
    s.textGap = a.m.textGap;
    s.textHeight = a.t;
  }
  return 1;
}

}  // namespace

int code128Handler(HDC hdc, BarCodeState& s, bool draw) {
  // Keeps the flags that mean something here; the ones for gap and ratio, for instance, are
  // dropped, and both are reported as 0.
  const DWORD flags = s.flags & 0x9E9D9005u;
  if (s.length <= 0) return s.error = BCE_LENGTH, 0;
  C128Symbol sym;
  std::vector<int> raw;
  if (!code128ToValues(reinterpret_cast<const std::uint8_t*>(s.data), s.length, raw) || raw.empty())
    return s.error = BCE_CHAR, 0;
  sym.values = code128Finish(raw, kSetA);
  sym.text.assign(s.data, static_cast<size_t>(s.length));
  // Verifying wins over adding: the last value of the data is then taken as the check, so a start
  // code and one more value are the minimum.
  if (flags & BCF_VERIFY_CHECK) {
    if (sym.values.size() < 2 || code128CheckValue(sym.values, sym.values.size() - 1) != sym.values.back())
      return s.error = BCE_CHECK, 0;
    sym.check = sym.values.back();
  } else if (flags & BCF_ADD_CHECK) {
    const int c = code128CheckValue(sym.values, sym.values.size());
    if (!(flags & BCF_CHECK_NOT_IN_TEXT)) {
      // The check value is shown as the character it stands for in the set in force at the end: 33
      // is "A" in A or B, and 7 is "07" in C. Control characters and function values have no such
      // text and add nothing.
      const int set = finalSet(sym.values);
      if (set == kSetA && c < 64)
        sym.text += static_cast<char>(c + 32);
      else if (set == kSetB && c < 96)
        sym.text += static_cast<char>(c + 32);
      else if (set == kSetC && c < 100)
        sym.text += std::string{static_cast<char>('0' + c / 10), static_cast<char>('0' + c % 10)};
    }
    sym.values.push_back(c);
    sym.check = c;
  }
  sym.text = printable(sym.text);
  return layoutCode128(hdc, s, flags, sym, draw);
}

// ---- GS1-128 --------------------------------------------------------------

namespace {

// Kind n takes digits, p digits that FNC1 may end early, c characters from 1 to 127 that FNC1 may
// end early, and a the same characters without that early end. A kind of 0 ends the list.
struct AiField {
  char kind;
  int count;
};
// prefix selects the entry, while aiLength is how much goes into the brackets and can be longer:
// "31" matches and "(3103)" is shown. minLength is the shortest accepted match, identifier
// included.
struct AiEntry {
  const char* prefix;
  int aiLength;
  int minLength;
  AiField fields[3];
};

// The order matters: gs1Text takes the first entry that matches, so the broad "9" has to stay
// last. The first two entries go through exactParse, the others through patternParse, and the size
// 45 is repeated in the loop there.
constexpr AiEntry kAiTable[45] = {{"43", 2, 15, {{'n', 11}, {'c', 10}, {'n', 1}}},
                                  {"90", 2, 3, {{'c', 4}, {'c', 26}}},
                                  {"00", 2, 20, {{'n', 18}}},
                                  {"01", 2, 16, {{'n', 14}}},
                                  {"02", 2, 16, {{'n', 14}}},
                                  {"10", 2, 3, {{'c', 20}}},
                                  {"11", 2, 8, {{'n', 6}}},
                                  {"13", 2, 8, {{'n', 6}}},
                                  {"15", 2, 8, {{'n', 6}}},
                                  {"17", 2, 8, {{'n', 6}}},
                                  {"20", 2, 4, {{'n', 2}}},
                                  {"21", 2, 3, {{'c', 20}}},
                                  {"22", 2, 3, {{'c', 29}}},
                                  {"23", 3, 4, {{'n', 1}, {'c', 19}}},
                                  {"24", 3, 4, {{'n', 1}, {'c', 30}}},
                                  {"250", 3, 4, {{'c', 30}}},
                                  {"30", 2, 3, {{'p', 8}}},
                                  {"31", 4, 10, {{'n', 8}}},
                                  {"32", 4, 10, {{'n', 8}}},
                                  {"33", 4, 10, {{'n', 8}}},
                                  {"34", 4, 10, {{'n', 8}}},
                                  {"35", 4, 10, {{'n', 8}}},
                                  {"36", 4, 10, {{'n', 8}}},
                                  {"37", 2, 3, {{'p', 8}}},
                                  {"400", 3, 4, {{'c', 30}}},
                                  {"401", 3, 4, {{'c', 30}}},
                                  {"410", 3, 16, {{'n', 13}}},
                                  {"411", 3, 16, {{'n', 13}}},
                                  {"412", 3, 16, {{'n', 13}}},
                                  {"413", 3, 16, {{'n', 13}}},
                                  {"414", 3, 16, {{'n', 13}}},
                                  {"420", 3, 4, {{'c', 9}}},
                                  {"421", 3, 6, {{'a', 2}, {'c', 10}}},
                                  {"43", 2, 15, {{'n', 11}, {'a', 6}, {'c', 5}}},
                                  {"8001", 4, 18, {{'n', 14}}},
                                  {"8002", 4, 5, {{'c', 20}}},
                                  {"8003", 4, 19, {{'n', 14}, {'c', 16}}},
                                  {"8004", 4, 5, {{'c', 30}}},
                                  {"8005", 4, 10, {{'n', 6}}},
                                  {"8006", 4, 22, {{'n', 18}}},
                                  {"8018", 4, 22, {{'n', 18}}},
                                  {"8100", 4, 10, {{'n', 6}}},
                                  {"8101", 4, 14, {{'n', 10}}},
                                  {"8102", 4, 6, {{'n', 2}}},
                                  {"9", 2, 3, {{'n', 1}, {'c', 30}}}};

constexpr std::uint8_t kFnc1Byte = 0xF0;

bool fits(char kind, std::uint8_t c) {
  if (kind == 'n' || kind == 'p') return isDigit(c);
  return c >= 1 && c <= 127;
}

// Exact parse of entries 0 and 1: the element's length, or 0.
size_t exactParse(const AiEntry& e, const std::string& d, size_t at) {
  // The data may run out inside a field and still match, but a character of the wrong kind rejects
  // the whole entry, and something must follow the prefix.
  const size_t plen = std::strlen(e.prefix);
  if (d.compare(at, plen, e.prefix) != 0) return 0;
  size_t i = at + plen;
  if (i >= d.size()) return 0;
  for (const AiField& f : e.fields) {
    if (!f.kind) break;
    for (int k = 0; k < f.count && i < d.size(); ++k) {
      const std::uint8_t c = static_cast<std::uint8_t>(d[i]);
      if ((f.kind == 'p' || f.kind == 'c') && c == kFnc1Byte) {
        ++i;
        // Leaves the inner loop past the check for a closing FNC1 below, which would otherwise
        // swallow a second one.
        goto nextField;
      }
      if (!fits(f.kind, c)) return 0;
      ++i;
    }
    if ((f.kind == 'p' || f.kind == 'c') && i < d.size() && static_cast<std::uint8_t>(d[i]) == kFnc1Byte) ++i;
  nextField:;
  }
  return i - at;
}

// Pattern parse of entries 2 to 44: the matched length, or 0.
size_t patternParse(const AiEntry& e, const std::string& d, size_t at) {
  const size_t plen = std::strlen(e.prefix);
  if (d.compare(at, plen, e.prefix) != 0) return 0;
  // Unlike exactParse, a wrong character does not reject the entry: the length matched so far is
  // returned, and the caller compares it with minLength. FNC1 ends the element and is counted, so
  // "10AB" followed by FNC1 gives 5.
  size_t i = at + plen;
  for (const AiField& f : e.fields) {
    if (!f.kind) break;
    for (int k = 0; k < f.count; ++k) {
      if (i >= d.size()) return i - at;
      const std::uint8_t c = static_cast<std::uint8_t>(d[i]);
      if ((f.kind == 'p' || f.kind == 'c') && c == kFnc1Byte) return i + 1 - at;
      if (!fits(f.kind, c)) return i - at;
      ++i;
    }
  }
  return i - at;
}

// Splits the data into elements and brackets each identifier: "0112345678901231" followed by
// "10AB" becomes "(01)12345678901231(10)AB".
short gs1Text(const std::string& d, DWORD flags, std::string& text) {
  const bool spaces = flags & BCF_AI_SPACES;
  size_t at = 0;
  while (at < d.size()) {
    const std::uint8_t c = static_cast<std::uint8_t>(d[at]);
    // Function bytes between elements are skipped, such as an FNC1 after a field that reached its
    // full length in patternParse.
    if (c >= 0xF0 && c <= 0xF3) {
      ++at;
      continue;
    }
    const AiEntry* entry = nullptr;
    size_t len = 0;
    for (int k = 0; k < 2 && !entry; ++k)
      if ((len = exactParse(kAiTable[k], d, at)) > 0) entry = &kAiTable[k];
    for (int k = 2; k < 45 && !entry; ++k) {
      len = patternParse(kAiTable[k], d, at);
      // The smallest minLength is 3, so an accepted element has a length above 0 and the outer
      // loop moves forward.
      if (len >= static_cast<size_t>(kAiTable[k].minLength)) entry = &kAiTable[k];
    }
    if (!entry) return BCE_NO_AI91;
    text += spaces ? " " : "(";
    text += d.substr(at, static_cast<size_t>(entry->aiLength));
    text += spaces ? " " : ")";
    if (len > static_cast<size_t>(entry->aiLength)) text += d.substr(at + entry->aiLength, len - entry->aiLength);
    at += len;
  }
  if (spaces && !text.empty() && text[0] == ' ') text.erase(0, 1);
  // An FNC1 counted in an element was copied along with it and is removed here.
  text = printable(text);
  return 0;
}

// Merges away Code C runs of one digit pair next to A or B runs.
std::vector<int> mergeShortCRuns(const std::vector<int>& in) {
  struct Run {
    int set;
    std::vector<int> values;
  };
  std::vector<Run> runs;
  // Each mark opens a run, so the list has to start with one; code128ToValues sees to that.
  for (int v : in) {
    if (isMark(v))
      runs.push_back({v, {}});
    else
      runs.back().values.push_back(v);
  }
  // Digits have the values 16 to 25 in both A and B, so the pair 45 becomes 20, 21 whichever set
  // is chosen later.
  auto digitsOf = [](int pair) { return std::vector<int>{pair / 10 + 16, pair % 10 + 16}; };
  // Between other runs a single pair costs a switch, the pair and a switch back, three values
  // against two for plain digits. "A12B" goes from 106, 33, 105, 12, 106, 34 to 106, 33, 17, 18,
  // 106, 34, and code128Finish drops the second 106.
  for (size_t i = 0; i < runs.size(); ++i) {
    Run& r = runs[i];
    if (r.set != kSetC) continue;
    // An FNC1 that opens the symbol sits in the first C run but is no digit pair, so it is left
    // out of the count.
    const bool leadFnc1 = !r.values.empty() && r.values[0] == kFnc1 && i == 0;
    const size_t pairs = r.values.size() - (leadFnc1 ? 1 : 0);
    if (pairs != 1 || r.values.back() == kFnc1) continue;
    const bool last = i + 1 == runs.size();
    const bool nextAB = !last && runs[i + 1].set != kSetC;
    if (i == 0 && nextAB) {
      Run& next = runs[1];
      auto d = digitsOf(r.values.back());
      // The digits go in front of the next run first and FNC1 after them, so that FNC1 ends up
      // ahead of the digits.
      next.values.insert(next.values.begin(), d.begin(), d.end());
      if (leadFnc1) next.values.insert(next.values.begin(), kFnc1);
      runs.erase(runs.begin());
      // i is 0 and wraps round; the loop's ++i brings it back to 0, the run that has moved up.
      --i;
    } else if (i > 0 && (nextAB || last)) {
      auto d = digitsOf(r.values.back());
      runs[i - 1].values.insert(runs[i - 1].values.end(), d.begin(), d.end());
      runs.erase(runs.begin() + static_cast<long>(i));
      --i;
    }
  }
  std::vector<int> out;
  for (const Run& r : runs) {
    out.push_back(r.set);
    out.insert(out.end(), r.values.begin(), r.values.end());
  }
  return out;
}

}  // namespace

int gs1Handler(HDC hdc, BarCodeState& s, bool draw) {
  const DWORD flags = s.flags & 0x9E9DB005u;
  if (s.length <= 0) return s.error = BCE_LENGTH, 0;
  const auto* d = reinterpret_cast<const std::uint8_t*>(s.data);
  for (int i = 0; i < s.length; ++i)
    if (d[i] > 127 && (d[i] < 0xF0 || d[i] > 0xF3)) return s.error = BCE_CHAR, 0;
  std::vector<int> raw;
  if (!code128ToValues(d, s.length, raw) || raw.empty()) return s.error = BCE_CHAR, 0;
  C128Symbol sym;
  // A start that fits both A and B becomes B here, where plain Code 128 takes A.
  sym.values = code128Finish(mergeShortCRuns(raw), kSetB);
  std::string data(s.data, static_cast<size_t>(s.length));
  // Without a check to add, the last value of the data counts as the check, and it is compared
  // only when verifying was asked for.
  if (flags & BCF_ADD_CHECK && !(flags & BCF_VERIFY_CHECK)) {
    sym.check = code128CheckValue(sym.values, sym.values.size());
    sym.values.push_back(sym.check);
  } else {
    if (sym.values.size() < 2) return s.error = BCE_LENGTH, 0;
    if ((flags & BCF_VERIFY_CHECK) && code128CheckValue(sym.values, sym.values.size() - 1) != sym.values.back())
      return s.error = BCE_CHECK, 0;
    sym.check = sym.values.back();
    // The check stays out of the text: it takes two data bytes as a digit pair in set C, otherwise
    // one.
    data.erase(data.size() - std::min<size_t>(data.size(), finalSet(sym.values) == kSetC ? 2 : 1));
  }
  if ((s.error = gs1Text(data, flags, sym.text))) return 0;
  return layoutCode128(hdc, s, flags, sym, draw);
}

// ---- the 60 mm form with application identifier 91 ------------------------

int ai91Handler(HDC hdc, BarCodeState& s, bool draw) {
  const DWORD flags = s.flags & 0x9E8C0004u;
  if (s.length <= 1 || std::strncmp(s.data, "91", 2) != 0) return s.error = BCE_NO_AI91, 0;
  for (int i = 0; i < s.length; ++i)
    if (!isDigit(static_cast<std::uint8_t>(s.data[i]))) return s.error = BCE_CHAR, 0;
  if (s.length != 43 && s.length != 44) return s.error = BCE_LENGTH, 0;
  std::string digits(s.data, static_cast<size_t>(s.length));
  // 43 digits get their mod 10 check digit appended; with 44 the last digit is used as given.
  if (s.length == 43) digits += static_cast<char>('0' + mod10Check(digits.data(), 43));
  // FNC1 and 44 digits stay in set C throughout: a start code, FNC1 and 22 pairs make 24 values,
  // or 25 with the check value, which is 288 modules.
  std::string encoded = std::string(1, static_cast<char>(kFnc1Byte)) + digits;
  std::vector<int> raw;
  code128ToValues(reinterpret_cast<const std::uint8_t*>(encoded.data()), static_cast<int>(encoded.size()), raw);
  C128Symbol sym;
  sym.values = code128Finish(raw, kSetB);
  const Frame f = frameOf(s);
  if (s.width <= 0 || s.height <= 0) return s.error = BCE_SIZE_RANGE, 0;
  if (((flags & BCF_MODULE_WIDTH) && s.moduleWidth <= 0) || ((flags & BCF_BAR_HEIGHT) && s.barHeight < 0))
    return s.error = BCE_PARAM, 0;
  if (flags & BCF_ADD_CHECK) {
    sym.check = code128CheckValue(sym.values, sym.values.size());
    sym.values.push_back(sym.check);
  }
  // The groups of 2, 6, 28, 1, 6 and 1 digits with brackets and hyphens come to 50 characters,
  // which the drawing splits after 33.
  const std::string grouped = "(" + digits.substr(0, 2) + ")" + digits.substr(2, 6) + "-" + digits.substr(8, 28) + "-" +
                              digits.substr(36, 1) + "-" + digits.substr(37, 6) + "-" + digits.substr(43, 1);
  // Measuring uses the common layout with the text on one line; the 60 mm limit and the two text
  // lines below belong to drawing.
  if (!draw) {
    sym.text = grouped;
    return layoutCode128(hdc, s, flags, sym, false);
  }
  const auto modules = modulesOf(sym.values);
  const int M = static_cast<int>(modules.size());
  const int Q = deviceLength(hdc, s.angle, 5080), S60 = deviceLength(hdc, s.angle, 60000);
  int along = f.along();
  const int across = f.across();
  int m = s.moduleWidth;
  if (!(flags & BCF_MODULE_WIDTH)) {
    if (along <= 0) return s.error = BCE_PARAM, 0;
    // The symbol may use at most 60 mm even in a longer rectangle. With S60 1417, Q 120 and 288
    // modules, 1297 / 288 gives a module of 4, so L is 1152 and T 1272.
    along = std::min(along, S60) - (flags & BCF_QUIET_OUTSIDE ? 0 : Q);
    m = std::max(1, along / M);
  }
  const long long L = static_cast<long long>(M) * m, z = Q / 2, T = L + 2 * z;
  if (T > S60) return s.error = BCE_SIZE_RANGE, 0;
  const int dpi = GetDeviceCaps(hdc, LOGPIXELSX);
  // 8/72 inch rounded up: 67 pixels at 600 dpi.
  int h = (dpi * 8 + 71) / 72;
  int cw = static_cast<int>(bartext::TextWidthForHeight(static_cast<unsigned>(h), 1));
  // The first text line has 33 characters and is the longer one; if it would be wider than the
  // bars, the characters shrink to fit.
  if (33LL * cw > L) {
    cw = static_cast<int>(L / 33);
    h = static_cast<int>(bartext::TextHeightForWidth(static_cast<unsigned>(cw), 1));
  }
  const bool noText = flags & BCF_NO_TEXT;
  // Two lines of text, a fifth of a line above them and half a line between: 134 + 13 + 33 = 180
  // for h 67.
  int line = noText ? 0 : 2 * h + h / 5 + h / 2;
  int B, H;
  if (flags & BCF_BAR_HEIGHT) {
    B = s.barHeight;
    const int room = across - B;
    // With the bar height fixed, text that does not fit in the rest shrinks in proportion: a room
    // of 90 for 180 takes h from 67 to 33 and the block to 88. If the bars leave no room at all,
    // the text keeps its size.
    if (!noText && room > 0 && room < line) {
      h = std::max(1, room * h / line);
      cw = static_cast<int>(bartext::TextWidthForHeight(static_cast<unsigned>(h), 1));
      line = 2 * h + h / 5 + h / 2;
    }
    H = B + line;
  } else {
    // Without a given bar height the symbol fills the rectangle and the bars get what the text
    // leaves, down to 0.
    H = across;
    B = std::max(0, H - line);
  }
  Plan p;
  p.flags = flags;
  p.angle = s.angle;
  if (!modulesToRuns(modules, m, p.runs)) return s.error = BCE_OVERFLOW, 0;
  // Placement uses the full length of the frame, not the shortened along, so the symbol is
  // positioned within the caller's whole rectangle.
  placeAlong(flags, f.along(), across, static_cast<int>(T), static_cast<int>(L), static_cast<int>(z), p);
  p.box.v0 = 0;
  p.box.v1 = H;
  p.barsV = 0;
  p.barHeight = B;
  if (!noText) {
    // The block of 33 characters is centred under the bars, and the second line, 17 characters,
    // starts at the same left edge. The lower edge of the second line falls exactly on B + line.
    const int blockU = p.barsU + static_cast<int>(L - 33LL * cw) / 2, v0 = B + h / 5;
    p.texts.push_back(TextItem{grouped.substr(0, 33), 1, cw, 0, FrameRect{blockU, v0, blockU + 33 * cw, v0 + h}});
    const int v1 = v0 + h + h / 2;
    p.texts.push_back(TextItem{grouped.substr(33), 1, cw, 0, FrameRect{blockU, v1, blockU + 17 * cw, v1 + h}});
  }
  if ((s.error = drawPlan(hdc, f, p))) return 0;
  if (s.size == 84) {
    writeBox(s, f, p);
    s.ratio = 0;
    s.moduleWidth = m;
    s.gap = 0;
    s.barHeight = B;
    s.totalLength = static_cast<int>(T);
    s.barsLength = static_cast<int>(L);
    s.leadingQuiet = static_cast<int>(z);
    s.quietWidth = 0;
    s.checkChar = sym.check;
    s.textGap = h / 5;
    s.textHeight = h;
  }
  return 1;
}

}  // namespace bcod
