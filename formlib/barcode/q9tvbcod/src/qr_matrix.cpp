// The QR Code module matrix: function patterns, data placement, the eight
// mask patterns with the two-stage choice and the format and version
// information.
#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "qr.h"

namespace bcod::qr {

namespace {

using Map = std::array<std::uint8_t, kMaxSize * kMaxSize>;

inline std::uint8_t& cell(Map& m, int x, int y) { return m[static_cast<size_t>(y * kMaxSize + x)]; }

// Sets a function module: its colour, and no longer a data module.
void setFunction(QrEncoderState& s, int x, int y, bool dark) {
  cell(s.modules, x, y) = dark;
  cell(s.dataArea, x, y) = 0;
}

void reserve(QrEncoderState& s, int x, int y) { cell(s.dataArea, x, y) = 0; }

void placeFinder(QrEncoderState& s, int left, int top, int n) {
  // Finder with its separator: the 8 x 8 corner square.
  for (int dy = -1; dy <= 7; ++dy)
    for (int dx = -1; dx <= 7; ++dx) {
      const int x = left + dx, y = top + dy;
      if (x < 0 || y < 0 || x >= n || y >= n) continue;
      const int d = std::max(std::abs(dx - 3), std::abs(dy - 3));
      setFunction(s, x, y, d != 2 && d != 4);
    }
}

void placeAlignment(QrEncoderState& s, int cx, int cy) {
  for (int dy = -2; dy <= 2; ++dy)
    for (int dx = -2; dx <= 2; ++dx) setFunction(s, cx + dx, cy + dy, std::max(std::abs(dx), std::abs(dy)) != 1);
}

// Alignment centres of a model 2 version (ISO/IEC 18004 Annex E).
std::vector<int> alignmentCentres(int version) {
  if (version == 1) return {};
  const int count = version / 7 + 2;
  const int n = 17 + 4 * version;
  const int step = version == 32 ? 26 : (version * 4 + count * 2 + 1) / (count * 2 - 2) * 2;
  std::vector<int> centres(static_cast<size_t>(count));
  centres[0] = 6;
  for (int i = count - 1, pos = n - 7; i >= 1; --i, pos -= step) centres[static_cast<size_t>(i)] = pos;
  return centres;
}

void placeCommonPatterns(QrEncoderState& s, int n) {
  placeFinder(s, 0, 0, n);
  placeFinder(s, n - 7, 0, n);
  placeFinder(s, 0, n - 7, n);
  for (int i = 8; i <= n - 9; ++i) {
    setFunction(s, i, 6, i % 2 == 0);
    setFunction(s, 6, i, i % 2 == 0);
  }
  for (int i = 0; i <= 7; ++i) {
    reserve(s, i, 8);
    reserve(s, 8, i);
    reserve(s, 8, n - 1 - i);
    reserve(s, n - 1 - i, 8);
  }
  reserve(s, 8, 8);
  setFunction(s, 8, n - 8, true);
}

void placeModel2Patterns(QrEncoderState& s, int n) {
  const int version = s.version + 1;
  const std::vector<int> centres = alignmentCentres(version);
  const size_t last = centres.size() - 1;
  for (size_t i = 0; i < centres.size(); ++i)
    for (size_t j = 0; j < centres.size(); ++j) {
      const bool meetsFinder = (i == 0 && j == 0) || (i == 0 && j == last) || (i == last && j == 0);
      if (!meetsFinder) placeAlignment(s, centres[i], centres[j]);
    }
  if (version < 7) return;
  const int bits = QrVersionBits(version);
  for (int k = 0; k < 18; ++k) {
    const bool dark = bits >> k & 1;
    setFunction(s, n - 11 + k % 3, k / 3, dark);
    setFunction(s, k / 3, n - 11 + k % 3, dark);
  }
}

void placeModel2Data(QrEncoderState& s, int n) {
  const int totalBits = s.placedCodewords * 8;
  int bit = 0;
  for (int right = n - 1; right >= 1; right -= 2) {
    if (right == 6) right = 5;
    const bool upward = ((right + 1) & 2) == 0;
    for (int step = 0; step < n; ++step) {
      const int y = upward ? n - 1 - step : step;
      for (int j = 0; j < 2; ++j) {
        const int x = right - j;
        if (!cell(s.dataArea, x, y) || bit >= totalBits) continue;
        cell(s.modules, x, y) = s.interleaved[static_cast<size_t>(bit >> 3)] >> (7 - (bit & 7)) & 1;
        ++bit;
      }
    }
  }
}

void placeModel1Patterns(QrEncoderState& s, int n) {
  for (int y = n - 2; y < n; ++y)
    for (int x = n - 2; x < n; ++x) reserve(s, x, y);
  for (int p = n - 9; p > 12; p -= 8)
    for (int a = p - 3; a <= p; ++a)
      for (int b = n - 2; b < n; ++b) {
        reserve(s, b, a);
        reserve(s, a, b);
      }
}

// Writes model 1 codewords into its fixed blocks of eight modules.
struct Model1Placer {
  QrEncoderState& s;
  int next = 0;
  void put(int x, int y, bool dark) { cell(s.modules, x, y) = dark; }
  void tall(int x, int y, int byte) {
    for (int i = 0; i < 8; ++i) put(x - (i & 1), y - i / 2, byte >> (7 - i) & 1);
  }
  void wide(int x, int y, int byte) {
    for (int i = 0; i < 8; ++i) put(x - (i & 3), y - i / 4, byte >> (7 - i) & 1);
  }
  int codeword() { return s.codewords[static_cast<size_t>(next++)]; }
};

void placeModel1Data(QrEncoderState& s, int n) {
  Model1Placer p{s};
  for (int y = n - 1; y > 8; y -= 4) {
    const bool extension = y != n - 1 && y >= 13 && (n - 1 - y) / 4 % 2 == 0;
    p.tall(n - 1, y, extension ? 0xAA : p.codeword());
  }
  for (int y = n - 1; y > 8; y -= 4) p.tall(n - 3, y, p.codeword());
  for (int y = n - 1; y > 8; y -= 2) p.wide(n - 5, y, p.codeword());
  for (int x = n - 9; x > 8; x -= 4) {
    const bool extension = !(x < 13 || (n - 1 - x) / 4 % 2 == 1);
    p.wide(x, n - 1, extension ? 0xF0 : p.codeword());
    // Rows n - 3, n - 5, ... 8, then 5, 3, 1 past the timing row.
    for (int y = n - 3; y > 0; y -= 2) {
      if (y == 6) y = 5;
      p.wide(x, y, p.codeword());
    }
  }
  for (int x : {8, 5, 3, 1})
    for (int y = n - 9; y > 8; y -= 4) p.tall(x, y, p.codeword());
}

// XORs the data modules with a mask pattern; the pattern's test is made
// once for the loop rather than chosen for every module.
template <class Bit>
void maskWith(QrEncoderState& s, int n, Bit bit) {
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const size_t i = static_cast<size_t>(y * kMaxSize + x);
      s.masked[i] = static_cast<std::uint8_t>(s.modules[i] ^ (s.dataArea[i] & bit(x, y)));
    }
}

void maskData(int mask, QrEncoderState& s, int n) {
  switch (mask) {
    case 0:
      return maskWith(s, n, [](int x, int y) { return (x + y) % 2 == 0; });
    case 1:
      return maskWith(s, n, [](int, int y) { return y % 2 == 0; });
    case 2:
      return maskWith(s, n, [](int x, int) { return x % 3 == 0; });
    case 3:
      return maskWith(s, n, [](int x, int y) { return (x + y) % 3 == 0; });
    case 4:
      return maskWith(s, n, [](int x, int y) { return (y / 2 + x / 3) % 2 == 0; });
    case 5:
      return maskWith(s, n, [](int x, int y) { return x * y % 2 + x * y % 3 == 0; });
    case 6:
      return maskWith(s, n, [](int x, int y) { return (x * y % 2 + x * y % 3) % 2 == 0; });
    default:
      return maskWith(s, n, [](int x, int y) { return (x * y % 3 + (x + y) % 2) % 2 == 0; });
  }
}

void placeFormat(QrEncoderState& s, int n, int bits) {
  auto bit = [&](int i) -> std::uint8_t { return bits >> i & 1; };
  for (int i = 0; i <= 5; ++i) cell(s.modules, 8, i) = bit(i);
  cell(s.modules, 8, 7) = bit(6);
  cell(s.modules, 8, 8) = bit(7);
  cell(s.modules, 7, 8) = bit(8);
  for (int i = 9; i < 15; ++i) cell(s.modules, 14 - i, 8) = bit(i);
  for (int i = 0; i < 8; ++i) cell(s.modules, n - 1 - i, 8) = bit(i);
  for (int i = 8; i < 15; ++i) cell(s.modules, 8, n - 15 + i) = bit(i);
}

// The runs of one line: at most one a module and the two outside runs.
class LineRuns {
 public:
  void push_back(int v) { runs_[size_++] = v; }
  int& back() { return runs_[size_ - 1]; }
  size_t size() const { return size_; }
  int operator[](size_t i) const { return runs_[i]; }

 private:
  std::array<int, kMaxSize + 2> runs_;  // only the first size_ are set
  size_t size_ = 0;
};

// N1 and N3 over one line of n modules.
int linePenalty(const std::uint8_t* line, int n) {
  if (n <= 0) return 0;
  // The lengths of the line's runs, found without a branch for each module.
  std::array<int, kMaxSize> lengths;
  int count = 0, start = 0;
  for (int i = 1; i < n; ++i) {
    lengths[count] = i - start;
    const bool boundary = line[i] != line[i - 1];
    count += boundary;
    start = boundary ? i : start;
  }
  lengths[count++] = n - start;
  int penalty = 0;
  for (int k = 0; k < count; ++k) penalty += lengths[k] >= 5 ? lengths[k] - 2 : 0;
  LineRuns runs;  // alternate light, dark, ...; first and last light runs unlimited
  runs.push_back(INT_MAX / 8);
  int k = 0;
  if (line[0] == 0) runs.back() += lengths[k++];  // a light run at the start joins the outside
  for (; k < count; ++k) runs.push_back(lengths[k]);
  if (line[n - 1] == 1)
    runs.push_back(INT_MAX / 8);
  else
    runs.back() = INT_MAX / 8;
  int finders = 0;
  // Dark runs sit at odd indexes.
  for (size_t i = 1; i + 5 < runs.size(); i += 2) {
    const int r = runs[i];
    if (runs[i + 1] == r && runs[i + 2] == 3 * r && runs[i + 3] == r && runs[i + 4] == r &&
        (runs[i - 1] >= 4 * r || runs[i + 5] >= 4 * r))
      ++finders;
  }
  return penalty + 40 * finders;
}

}  // namespace

int QrFormatBits(int model, int eccLevel, int mask) {
  static constexpr int kLevelIndicator[4] = {1, 0, 3, 2};
  const int data = kLevelIndicator[eccLevel] << 3 | mask;
  int remainder = data << 10;
  for (int i = 14; i >= 10; --i)
    if (remainder >> i & 1) remainder ^= 0x537 << (i - 10);
  return (data << 10 | remainder) ^ (model == 0 ? 0x2825 : 0x5412);
}

int QrVersionBits(int version) {
  int remainder = version << 12;
  for (int i = 17; i >= 12; --i)
    if (remainder >> i & 1) remainder ^= 0x1F25 << (i - 12);
  return version << 12 | remainder;
}

void QrBuildMatrix(QrEncoderState& s) {
  const int n = 17 + 4 * (s.version + 1);
  s.modules.fill(0);
  s.dataArea.fill(0);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) cell(s.dataArea, x, y) = 1;
  placeCommonPatterns(s, n);
  if (s.model == 1) {
    placeModel2Patterns(s, n);
    placeModel2Data(s, n);
  } else {
    placeModel1Patterns(s, n);
    placeModel1Data(s, n);
    // The leading four 0 bits land on the corner square; its corner module
    // is dark all the same.
    cell(s.modules, n - 1, n - 1) = 1;
  }
}

void QrApplyMask(int mask, QrEncoderState& s) {
  const int n = 17 + 4 * (s.version + 1);
  placeFormat(s, n, QrFormatBits(s.model, s.eccLevel, mask));
  maskData(mask, s, n);
}

namespace {

std::uint64_t eightBytes(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, 8);
  return v;
}

// The windows at x to x + 7 whose four modules are alike, eight at a time:
// a byte of the OR of the differences is zero where all four agree.
int alikeWindows(const std::uint8_t* p) {
  constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
  const std::uint64_t a = eightBytes(p);
  const std::uint64_t d = (a ^ eightBytes(p + 1)) | (a ^ eightBytes(p + kMaxSize)) | (a ^ eightBytes(p + kMaxSize + 1));
  const std::uint64_t zero = ~(((d & kLow7) + kLow7) | d | kLow7);
  // One high bit a window: their count gathers in the top byte.
  return static_cast<int>(((zero >> 7) * 0x0101010101010101ull) >> 56);
}

}  // namespace

int QrFirstStagePenalty(const std::uint8_t* m, int n) {
  int blocks = 0;
  for (int y = 0; y + 1 < n; ++y) {
    const std::uint8_t* row = m + y * kMaxSize;
    int x = 0;
    // Eight windows reach 9 modules across; the last ones go one by one.
    for (; x + 9 <= n; x += 8) blocks += alikeWindows(row + x);
    for (; x + 1 < n; ++x) {
      const std::uint8_t* p = row + x;
      if (p[0] == p[1] && p[0] == p[kMaxSize] && p[0] == p[kMaxSize + 1]) ++blocks;
    }
  }
  return 3 * blocks;
}

int QrSecondStagePenalty(const std::uint8_t* m, int n) {
  int penalty = 0, dark = 0;
  // The columns are read from a turned copy, a line at a time in memory.
  std::vector<std::uint8_t> columns(static_cast<size_t>(n) * n);
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) columns[static_cast<size_t>(x) * n + y] = m[y * kMaxSize + x];
  for (int i = 0; i < n; ++i) {
    penalty += linePenalty(m + i * kMaxSize, n);
    penalty += linePenalty(columns.data() + static_cast<size_t>(i) * n, n);
    for (int x = 0; x < n; ++x) dark += m[i * kMaxSize + x];
  }
  const int percent = dark / (n * n / 100);
  return penalty + 10 * std::abs((percent - 50) / 5);
}

void QrChooseMask(QrEncoderState& s) {
  if (s.mask >= 0) {
    QrApplyMask(s.mask, s);
    return;
  }
  const int n = 17 + 4 * (s.version + 1);
  // First stage: the three masks with the fewest single-colour 2 x 2 windows.
  int kept[3] = {-1, -1, -1};
  int keptPenalty[3] = {INT_MAX, INT_MAX, INT_MAX};
  for (int mask = 0; mask < 8; ++mask) {
    QrApplyMask(mask, s);
    const int penalty = QrFirstStagePenalty(s.masked.data(), n);
    for (int k = 0; k < 3; ++k)
      if (penalty < keptPenalty[k]) {
        for (int j = 2; j > k; --j) {
          kept[j] = kept[j - 1];
          keptPenalty[j] = keptPenalty[j - 1];
        }
        kept[k] = mask;
        keptPenalty[k] = penalty;
        break;
      }
  }
  // Second stage over the kept masks, best first; ties keep the earlier.
  int best = kept[0], bestTotal = INT_MAX;
  for (int k = 0; k < 3; ++k) {
    QrApplyMask(kept[k], s);
    const int total = keptPenalty[k] + QrSecondStagePenalty(s.masked.data(), n);
    if (total < bestTotal) {
      bestTotal = total;
      best = kept[k];
    }
  }
  s.mask = best;
  QrApplyMask(best, s);
}

}  // namespace bcod::qr
