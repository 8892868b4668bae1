// Helpers of the tests that judge a display window by its pixels: outside
// commands, the pixel rectangle of a field, a saved picture of the window
// and tesseract's reading of a field's crop.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "forms_fixture.h"
#include "q9tvsmda/kanji_text.h"
#include "w32user/testapi.h"
#include "window_form.h"

namespace forms_test {

// What a command writes on its standard output.
inline std::string run(const std::string& command) {
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[512];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
    pclose(p);
  }
  return out;
}

inline std::string withoutBlanks(const std::string& s) {
  std::string out;
  for (char c : s)
    if (c != ' ' && c != '\n' && c != '\r' && c != '\t' && c != '\f') out += c;
  return out;
}

// Shift-JIS text as VUD by the form-definition reader's conversion.
inline std::string vudOf(const std::string& sjis) {
  miconv_session s{};
  BYTE out[64] = {};
  DWORD produced = 0;
  const LONG rc = sjistoebvud(reinterpret_cast<const BYTE*>(sjis.data()), static_cast<DWORD>(sjis.size()), out,
                              sizeof(out), &produced, 1, 3, "?", "\x81\x48", 2, &s);
  miconv_relase(&s);
  return rc < 0 ? std::string() : std::string(reinterpret_cast<char*>(out), produced);
}

// The pixel rectangle of an element's first line of cells in the window.
inline RECT fieldRect(PCT* w, WORD element) {
  const MdItt2Element* e = MdfWindowItem2(w, element);
  const MdCellMetrics m = MdwCellMetricsOf(w);
  const POINT p = MdwCellToPixel(m, e->row - w->originLine + 1, e->column - w->originColumn + 1);
  return RECT{p.x, p.y, p.x + m.width * e->cellsPerLine, p.y + m.height};
}

// The window saved as a PNG in the forms' folder.
inline std::string snapshot(PCT* w, const std::string& name) {
  const std::string png = formFolder() + "/" + name + ".png";
  EXPECT_TRUE(ZunTestSaveWindowPng(w->window, png.c_str()));
  return png;
}

// The text that tesseract reads in a field's crop, scaled four times.
inline std::string ocrField(PCT* w, const std::string& png, WORD element, const char* language) {
  const RECT r = fieldRect(w, element);
  const std::string crop = png + "." + std::to_string(element) + ".png";
  const std::string geometry = std::to_string(r.right - r.left + 8) + "x" + std::to_string(r.bottom - r.top + 8) +
                               "+" + std::to_string(std::max<LONG>(0, r.left - 4)) + "+" +
                               std::to_string(std::max<LONG>(0, r.top - 4));
  EXPECT_EQ(std::system(("convert '" + png + "' -crop " + geometry + " +repage -scale 400% -bordercolor white " +
                         "-border 20 '" + crop + "'")
                            .c_str()),
            0);
  return withoutBlanks(run("tesseract '" + crop + "' - --psm 7 -l " + language + " 2>/dev/null"));
}

// A rectangle of form cells, its first and last cell included.
struct CellRect {
  WORD firstColumn, firstLine, lastColumn, lastLine;
};

// The picture before with the rectangles' cells (and their line spacing,
// as the layer's inversion covers them) negated by ImageMagick, compared
// with the picture now: compare's count of differing pixels.
inline std::string negatedDifference(PCT* w, const std::string& before, const std::string& now,
                                     const std::vector<CellRect>& rects) {
  const MdCellMetrics m = MdwCellMetricsOf(w);
  std::string regions;
  for (const CellRect& r : rects) {
    const POINT from = MdwCellToPixel(m, r.firstLine - w->originLine + 1, r.firstColumn - w->originColumn + 1);
    const POINT to = MdwCellToPixel(m, r.lastLine - w->originLine + 2, r.lastColumn - w->originColumn + 2);
    int y = from.y - m.spacing / 2, height = to.y - from.y;
    if (y < 0) height += y, y = 0;
    regions += " -region " + std::to_string(to.x - from.x) + "x" + std::to_string(height) + "+" +
               std::to_string(from.x) + "+" + std::to_string(y) + " -negate +region";
  }
  const std::string expected = before + ".negated.png";
  EXPECT_EQ(std::system(("convert '" + before + "'" + regions + " '" + expected + "'").c_str()), 0);
  return withoutBlanks(run("compare -metric AE '" + expected + "' '" + now + "' null: 2>&1"));
}

}  // namespace forms_test
