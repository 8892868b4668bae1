// The resources a resource description holds, as the parser reads them:
// named numbers, string tables, dialog templates, bitmaps and icons. Texts
// are already in the form they take in the module (CP932 for strings, UTF-16
// for templates); numbers are checked against the ranges of the resource
// format.
#pragma once

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace rcgen {

// A fault of the description at a line.
struct ScriptError : std::runtime_error {
  ScriptError(int line, const std::string& message) : std::runtime_error(message), line(line) {}
  int line;
};

// A resource's name: a number, or a text of letters, digits and "_".
struct ResourceName {
  bool isText = false;
  std::uint16_t number = 0;
  std::string text;
  bool operator<(const ResourceName& o) const {
    return isText != o.isText ? isText < o.isText : isText ? text < o.text : number < o.number;
  }
};

// A text or a number where the format takes either (0xFFFF, then the number).
struct TextOrNumber {
  bool isNumber = false;
  std::uint16_t number = 0;
  std::u16string text;
};

struct Placement {
  std::int16_t x = 0, y = 0, cx = 0, cy = 0;
};

struct Control {
  std::uint32_t id = 0;
  TextOrNumber cls;  // a number is one of the atoms 0x80-0x85
  TextOrNumber text;
  Placement at;
  std::uint32_t style = 0;
  std::uint32_t exStyle = 0;
  std::uint32_t help = 0;
};

struct Dialog {
  ResourceName name;
  int line = 0;
  bool extended = false;
  std::u16string caption;
  std::u16string cls;
  bool hasFont = false;
  std::uint16_t pointSize = 0;
  std::uint16_t weight = 0;
  std::uint8_t italic = 0;
  std::uint8_t charset = 0;
  std::u16string face;
  Placement at;
  std::uint32_t style = 0;
  std::uint32_t exStyle = 0;
  std::uint32_t help = 0;
  std::vector<Control> controls;
};

struct StringEntry {
  std::uint16_t id = 0;
  std::string cp932;
};

struct Colour {
  std::uint8_t r = 0, g = 0, b = 0;
  bool transparent = false;
};

// A picture: rows of palette letters, all of one width.
struct Picture {
  int line = 0;
  std::vector<std::string> rows;
  int width() const { return rows.empty() ? 0 : static_cast<int>(rows.front().size()); }
  int height() const { return static_cast<int>(rows.size()); }
};

// The letters of a bitmap or icon in the order written.
struct Palette {
  std::vector<char> letters;
  std::map<char, Colour> colours;
  int indexOf(char letter) const;
};

struct Bitmap {
  ResourceName name;
  Palette palette;
  Picture picture;
};

struct Icon {
  ResourceName name;
  Palette palette;
  std::vector<Picture> images;
};

// Data of a named type taken from a file ("AVI" 129 from clip.avi).
struct DataFile {
  ResourceName name;
  ResourceName type;
  std::string file;
  int line = 0;
};
struct Resources {
  std::vector<std::pair<std::string, long long>> definitions;  // in the order written
  std::vector<StringEntry> strings;
  std::vector<Dialog> dialogs;
  std::vector<Bitmap> bitmaps;
  std::vector<Icon> icons;
  std::vector<DataFile> dataFiles;
};

// Reads the description (UTF-8 text); throws ScriptError.
Resources parseScript(const std::string& text);

}  // namespace rcgen
