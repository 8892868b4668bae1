// Pages and text runs of a stream.
#pragma once

#include <string>
#include <vector>

#include "stream.h"

namespace l2pg {

// What a page parameter list asks for. Sizes and offsets in 1/1440 inch.
struct PageSetup {
  double width = 11906, height = 16838;  // A4 portrait
  double scale[2] = {100, 100};          // percent
  double offset[2] = {0, 0};
  std::vector<std::string> features;     // the page's DSC set-up comments
  std::string overlay;                   // item 257's name, system code
  std::string overlayFile;               // item 258's path, system code
  int layout = 1;                        // pages a sheet (item 531): 1, 2 or 4
  bool down = false;                     // 4 a sheet: the cells' order runs down first
};

bool readPageList(const BYTE* list, PageSetup* out);
// The path of the page's overlay: item 258's file, else item 257's name
// in the overlay folder; empty when the page has none. False when item
// 257's overlay is not in the folder.
bool overlayPath(const Settings& settings, const PageSetup& page, std::string* path);
// Begins a page: a sheet of its own, or the next cell of the sheet that
// the pages before it of the same layout left open.
bool beginPage(Stream* s, const PageSetup& page);
// Ends the page, and its sheet when its last cell is drawn or when
// sheetToo.
bool endPage(Stream* s, bool sheetToo);

// The run state of an attribute list; false when it is malformed.
bool readTextAttributes(const BYTE* list, Stream* s);
// Draws a text request on the open page: 0 or the library's error code.
LONG drawTextRequest(Stream* s, const BYTE* request);

}  // namespace l2pg
