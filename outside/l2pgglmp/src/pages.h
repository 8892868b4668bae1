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
};

bool readPageList(const BYTE* list, PageSetup* out);
bool overlayFound(const Settings& settings, const std::string& name);
bool beginPage(Stream* s, const PageSetup& page);

// The run state of an attribute list; false when it is malformed.
bool readTextAttributes(const BYTE* list, Stream* s);
// Draws a text request on the open page: 0 or the library's error code.
LONG drawTextRequest(Stream* s, const BYTE* request);

}  // namespace l2pg
