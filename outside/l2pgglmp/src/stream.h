// One stream: its PostScript document, the file it becomes, the page
// being drawn and the text state of the last attribute list.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "l2pgglmp/l2pgglmp.h"
#include "pagedraw/pagedraw.h"
#include "settings.h"

namespace l2pg {

struct TextState {
  double size = 200;  // 1/1440 inch
  std::string faces[2];
  int form = 1;       // code 3
  int shape = 0;      // code 4
  double percent[2] = {100, 100};
  bool vertical = false, italic = false, bold = false;
  double pitch = 0;   // 1/1440 inch; 0: the glyphs' own advance
  int colour = 0;      // code 10: a colour number, 8 for code 14's colour
  WORD rgb[3] = {0, 0, 0};
};

// The line and fill state of the drawing entries. Lengths in 1/1440 inch.
struct FigureState {
  LONG kind = 1;  // 1 solid, 2 dashed, 3 dotted, 4 dash-dot, 6 dash-dot-dot, 0 the dashes below
  WORD dashes[QK_DASHES] = {};
  LONG width = 20;
  LONG cap = 0;
  LONG colour = 0;
  bool outline = true;  // fills' outlines
  LONG interior = 3;
  LONG pattern = 11;
  LONG grey = 100;
  LONG fillColour = 0;
};

// An overlay recorded as a form of the stream's document.
struct OverlayForm {
  int number = -1;
  double height = 0;  // points
};

struct Stream {
  std::unique_ptr<pagedraw::Document> document;
  Settings settings;
  bool ucs2 = false;
  std::string output, temporary, printer, command;
  std::string documentName;  // the output's document name, in the system code
  HANDLE file = nullptr;  // the temporary file, made at the start
  LONG error = 0;         // what mgeterr answers
  bool pageOpen = false;
  // The sheet being filled with pages (2 or 4 a sheet): its layout and
  // cells and the next cell.
  int sheetLayout = 1;
  bool sheetDown = false;
  int nextCell = 0;
  double pageHeight = 0;  // 1/1440 inch
  WORD colours[32][3] = {};
  TextState text;
  FigureState figure;
  std::map<std::string, OverlayForm> overlays;  // by file path

  // A point of the library's page (1/1440 inch from the top left corner,
  // y down) in the drawing space (points from the bottom left, y up).
  double drawX(double x) const { return x / 20; }
  double drawY(double y) const { return (pageHeight - y) / 20; }
};

}  // namespace l2pg
