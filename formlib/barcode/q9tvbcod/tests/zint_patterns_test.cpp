// Symbols that neither reader reads (Industrial 2 of 5, POSTNET, FIM),
// compared element by element with zint's module dump of the same data.
#include <string>
#include <vector>

#include "test_support.h"

namespace {

using namespace bcodtest;

// zint's --dump as rows of module bits, trailing spaces dropped.
std::vector<std::string> zintRows(int symbology, const std::string& data) {
  const std::string hex = run("zint -b " + std::to_string(symbology) + " -d '" + data + "' --dump");
  std::vector<std::string> rows(1);
  for (char c : hex) {
    if (c == '\n') {
      rows.emplace_back();
    } else if (c != ' ') {
      const int v = std::stoi(std::string(1, c), nullptr, 16);
      for (int bit = 3; bit >= 0; --bit) rows.back() += (v >> bit) & 1 ? '1' : '0';
    }
  }
  for (std::string& row : rows) row.erase(row.find_last_not_of('0') + 1);
  return rows;
}

// One canvas row as a module string, from its first black pixel to its last,
// at a module width of unit pixels.
std::string rowModules(const Canvas& c, int y, int unit) {
  const std::vector<std::uint8_t> map = c.blackMap();
  const std::uint8_t* row = &map[static_cast<size_t>(y) * c.width];
  int first = 0, last = c.width - 1;
  while (first < c.width && !row[first]) ++first;
  while (last >= 0 && !row[last]) --last;
  std::string out;
  for (int x = first; x <= last;) {
    int end = x;
    while (end <= last && row[end] == row[x]) ++end;
    EXPECT_EQ((end - x) % unit, 0) << "run at " << x;
    out += std::string(static_cast<size_t>((end - x) / unit), row[x] ? '1' : '0');
    x = end;
  }
  return out;
}

TEST(ZintPatterns, Industrial2of5AtTheDefaultRatio) {
  for (const char* data : {"1234", "0", "9876543210"}) {
    Canvas canvas(1600, 300);
    RECT r{100, 50, 1500, 250};
    BarCodeParam p{};
    p.dwFlags = BCF_MODULE_WIDTH | BCF_NO_TEXT | BCF_BRUSH;
    p.lModuleWidth = 3;
    short error = 0;
    ASSERT_TRUE(FBarCodeDraw(canvas.dc, &r, BCT_INDUSTRIAL25, data, &p, &error)) << error;
    EXPECT_EQ(rowModules(canvas, 150, 3), zintRows(7, data)[0]) << data;
  }
}

// POSTNET as its tall (T) and short (s) bars, left to right.
std::string postnetBars(const Canvas& c) {
  const std::vector<std::uint8_t> map = c.blackMap();
  const RECT box = blackBox(c);
  std::string out;
  const int bottom = box.bottom - 1;
  for (int x = box.left; x < box.right; ++x) {
    if (!map[static_cast<size_t>(bottom) * c.width + x] ||
        (x > 0 && map[static_cast<size_t>(bottom) * c.width + x - 1]))
      continue;
    int top = bottom;
    while (top > 0 && map[static_cast<size_t>(top - 1) * c.width + x]) --top;
    out += top == box.top ? 'T' : 's';
  }
  return out;
}

std::string zintPostnet(const std::string& digits) {
  const std::vector<std::string> rows = zintRows(40, digits);
  std::string out;
  for (size_t i = 0; i < rows[1].size(); ++i)
    if (rows[1][i] == '1') out += i < rows[0].size() && rows[0][i] == '1' ? 'T' : 's';
  return out;
}

TEST(ZintPatterns, PostnetTallAndShortBars) {
  for (const char* zip : {"12345", "123456789", "55555123401"}) {
    Canvas canvas(1900, 300);
    RECT r{50, 50, 1850, 250};
    short error = 0;
    ASSERT_TRUE(FUspBarCodeDraw(canvas.dc, &r, zip, nullptr, &error)) << error;
    const std::string bars = postnetBars(canvas);
    EXPECT_EQ(bars.size(), 5 * (std::string(zip).size() + 1) + 2);  // frame bars, digits, check digit
    EXPECT_EQ(bars, zintPostnet(zip)) << zip;
  }
}

TEST(ZintPatterns, PostnetExtentAt600Dpi) {
  Canvas canvas(1600, 300);
  RECT r{50, 50, 1550, 250};
  short error = 0;
  ASSERT_TRUE(FUspBarCodeDraw(canvas.dc, &r, "12345", nullptr, &error)) << error;
  const RECT box = blackBox(canvas);
  EXPECT_EQ(box.right - box.left, 849);  // 27 x (5 x 5 + 6) + 12
  EXPECT_EQ(box.bottom - box.top, 75);   // 0.125 inch
}

// FIM bars by position: one bar pitch per zint module pair.
TEST(ZintPatterns, FimPatternsAreZintsAToC) {
  const char* letters[] = {"A", "B", "C"};
  for (int pattern = 1; pattern <= 3; ++pattern) {
    Canvas canvas(600, 500);
    RECT r{50, 50, 550, 450};
    short error = 0;
    ASSERT_TRUE(FFIMDraw(canvas.dc, &r, pattern, nullptr, &error)) << error;
    const std::vector<std::uint8_t> map = canvas.blackMap();
    const RECT box = blackBox(canvas);
    EXPECT_EQ(box.right - box.left, 315);
    EXPECT_EQ(box.bottom - box.top, 375);
    std::string ours;
    for (int position = 0; position < 9; ++position)
      ours += map[static_cast<size_t>(box.top + 10) * canvas.width + box.left + position * 37 + 9] ? '1' : '0';
    std::string theirs;
    const std::string row = zintRows(49, letters[pattern - 1])[0];
    for (size_t i = 0; i < 17; i += 2) theirs += i < row.size() ? row[i] : '0';
    EXPECT_EQ(ours, theirs) << pattern;
  }
}

}  // namespace
