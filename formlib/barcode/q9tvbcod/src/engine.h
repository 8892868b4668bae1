// The working state of one linear symbol, the symbol plan that every
// symbology produces, and the common layout and drawing steps.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "bartext/bartext.h"
#include "q9tvbcod/q9tvbcod.h"

namespace bcod {

// The working state handed to a symbology handler.
struct BarCodeState {
  DWORD size = 84;  // a handler writes results back only when it finds 84
  DWORD flags = 0;
  const char* data = nullptr;
  int length = 0;
  int left = 0, top = 0, width = 0, height = 0;  // device units
  int moduleWidth = 0;
  int barHeight = 0;
  WORD ratio = 0;
  short error = 0;
  int gap = 0;
  int angle = 0;
  int quietWidth = 0;
  int textGap = 0;
  // results
  int totalLength = 0;
  int barsLength = 0;
  int leadingQuiet = 0;
  int checkChar = 0;
  int textHeight = 0;
};

// Reduces an angle to 0, 90, 180 or 270 (negative angles included).
int normaliseAngle(long angle);

// A rectangle in the symbol's own frame: u along the reading direction from
// the rectangle's reading start, v across from the side the bars' top faces.
struct FrameRect {
  int u0, v0, u1, v1;
};

// One text line: its bitmap is centred in the frame box.
struct TextItem {
  std::string text;
  int font = 0;
  int charWidth = 0;
  int charGap = 0;
  FrameRect box{};
};

// Everything a symbology hands to the drawing steps.
struct Plan {
  DWORD flags = 0;
  int angle = 0;
  std::vector<int> runs;                    // bar, space, bar ... in reading order, device units
  int barsU = 0, barsV = 0, barHeight = 0;  // where the bars start and how tall
  int barShift = 0;                         // the bars alone move along by this
  FrameRect box{};                          // the symbol's box
  FrameRect clip{};                         // the drawing clip
  int frame = 0;                            // bearer frame width
  int frameBarHeight = 0;                   // bar area height inside the frame
  std::vector<FrameRect> windows;           // cleared after the bars (EAN/UPC text windows)
  std::vector<TextItem> texts;
};

// The rectangle of the state and the frame mapping derived from it.
struct Frame {
  int left, top, right, bottom;  // device units
  int angle;
  int along() const { return angle == 90 || angle == 270 ? bottom - top : right - left; }
  int across() const { return angle == 90 || angle == 270 ? right - left : bottom - top; }
  RECT toDevice(const FrameRect& r) const;
};
Frame frameOf(const BarCodeState& s);

// The device's 0.2 inch (5080 / 25400 of its pixels an inch) along the
// reading direction, and other lengths in thousandths of a millimetre.
int deviceLength(HDC hdc, int angle, int micrometres);

// Text metrics of a single line and the fit of the symbol across the bars.
struct Across {
  int H = 0;  // symbol height
  int B = 0;  // bar height
  int t = 0;  // text height
  bartext::TextMetrics m;
};
// Fits bars, text gap and text into the across length (the rules shared by
// every linear symbology). extra is added to the height (bearers); font is
// the text's. Returns 0 or an error.
short fitAcross(const BarCodeState& s, DWORD flags, int across, int textHeight, int extra, int font, Across& a);

// Places a box of length T along (bars of length L at lead from its start)
// in the rectangle by the centring rules; sets barsU and box.u0/u1.
void placeAlong(DWORD flags, int along, int across, int T, int L, int lead, Plan& p);

// Runs of equal modules (1 = bar) as widths; false on overflow.
bool modulesToRuns(const std::vector<std::uint8_t>& modules, int moduleWidth, std::vector<int>& runs);

// Draws the plan: clip, clear, bars, windows, texts, frame; restores the clip.
short drawPlan(HDC hdc, const Frame& f, const Plan& p);
// Draws one text bitmap centred in a device box (no clear).
short drawTextBitmap(HDC hdc, const Frame& f, const TextItem& item, DWORD flags);

// Checks the common numeric fields of a symbol (module width above 0, text
// gap and bar height at least 0 when given); 0 or 256.
short checkCommonFields(const BarCodeState& s, DWORD flags);

// Writes the plan's box and the common results into the state.
void writeBox(BarCodeState& s, const Frame& f, const Plan& p);

// Handlers: 1, or 0 with s.error set.
int eanHandler(HDC, BarCodeState&, bool draw);
int upcAHandler(HDC, BarCodeState&, bool draw);
int upcEHandler(HDC, BarCodeState&, bool draw);
int addOnHandler(HDC, BarCodeState&, bool draw);
int nw7Handler(HDC, BarCodeState&, bool draw);
int code39Handler(HDC, BarCodeState&, bool draw);
int code39DiBarsHandler(HDC, BarCodeState&, bool draw);
int code39DiTextHandler(HDC, BarCodeState&, bool draw);
int code128Handler(HDC, BarCodeState&, bool draw);
int gs1Handler(HDC, BarCodeState&, bool draw);
int ai91Handler(HDC, BarCodeState&, bool draw);
int itfHandler(HDC, BarCodeState&, bool draw, DWORD type);
// Runs the type's draw or measure handler; 256 for a type without one.
int runHandler(HDC hdc, DWORD type, BarCodeState& s, bool draw);

// Modulus 10 with weights 3, 1 from the rightmost digit; -1 on a non-digit.
int mod10Check(const char* digits, int count);

// The mapping-mode switch to device units and back, with the extents saved
// per call.
struct MapModeSave {
  int mode = 0;
  bool scaled = false;
  SIZE windowExt{}, viewportExt{};
  POINT windowOrg{}, viewportOrg{};
};
int switchMapMode(HDC hdc, int mode, POINT* points, int count, MapModeSave& save);

}  // namespace bcod
