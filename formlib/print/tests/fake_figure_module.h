// What the recording overlay module of the Windows printer's figure tests
// saw last (read through its export fakeFigureCalls).
#pragma once

#include "q9tvovl1/ruled_lines.h"

struct FigureCalls {
  int lines, rectangles;  // calls so far
  int coordinates[4];
  FoLineAttr attr;
  FoBoxShape shape;
  int density, fillFlags;
  void* cache;
};
