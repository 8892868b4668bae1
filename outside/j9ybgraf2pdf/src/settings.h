// The writer setting file: the fonts of the library and document options
// (docs/pdf-writer.md).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "w32base/types.h"

namespace graf2pdf {

struct FontSetting {
  LONG number = 0;     // 0 upwards, or 10000 upwards
  std::string face;    // UTF-8; a leading "@" makes a vertical face
  std::string source;  // font file or fontconfig pattern
  bool singleByte = false;
  bool fixedPitch = false;
  bool vertical = false;
};

struct Settings {
  std::vector<FontSetting> fonts;  // in number order
  std::string title;
  std::string creator;
};

// Parses the file's text (UTF-8, an optional byte-order mark); false with
// a message for a text that is no setting file.
bool parseSettings(std::string_view text, Settings* out, std::string* error);

// A file's bytes read through the layer (names may be Windows paths);
// false when it cannot be read or is larger than limit.
bool readWholeFile(const char* name, DWORD limit, std::string* out);

}  // namespace graf2pdf
