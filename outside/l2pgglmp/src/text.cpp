/*
 * Turns request codes into Unicode characters marked single or double byte, and face names into
 * font files with measured advances. Both Shift-JIS readers convert through fromShiftJis, but
 * decodeText rejects the whole text on a bad code while systemToUtf8 skips it. The file that
 * chooseFont finds is what advanceOf measures. Both keep their results for the life of the process
 * in static maps, each behind its own mutex, so streams on different threads share them.
 */
#include "text.h"

#include <map>
#include <mutex>

#include "w32base/w32base.h"

namespace l2pg {
namespace {

// The gap between the two ranges, 0xA0 to 0xDF, holds the half-width katakana, which are single
// bytes.
bool leadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// One Shift-JIS character (one or two bytes) as UTF-16; 0 when it does not
// convert.
char32_t fromShiftJis(const unsigned char* bytes, int length) {
  WCHAR wide[2] = {};
  const int n = MultiByteToWideChar(932, MB_ERR_INVALID_CHARS, reinterpret_cast<const char*>(bytes), length, wide, 2);
  return n == 1 ? char32_t(wide[0]) : 0;
}

// UCS-2 codes are all two bytes long, so the width class comes from the code itself: Latin-1 and
// the half-width forms U+FF61 to U+FF9F count as single.
bool singleByteCharacter(char32_t c) { return c < 0x100 || (c >= 0xFF61 && c <= 0xFF9F); }

// Faces by what their names say, to the installed families; the table is
// docs/stream-library.md's.
struct FaceRule {
  const char* contains;  // UTF-8
  const char* pattern;
};
// The first rule found anywhere in the name wins, so the order matters: a name with both "Gothic"
// and "明朝" gets IPAGothic. The search is case-sensitive, hence the separate spellings.
constexpr FaceRule kFaceRules[] = {
    {"OCR-B", "OCR B"},         {"OCRB", "OCR B"},          {"ゴシック", "IPAGothic"}, {"Gothic", "IPAGothic"},
    {"GOTHIC", "IPAGothic"},    {"ＶＱ特殊", "IPAGothic"},  {"明朝", "IPAMincho"},     {"Mincho", "IPAMincho"},
    {"MINCHO", "IPAMincho"},    {"標準", "IPAMincho"},
};
constexpr const char* kDefaultPattern = "IPAMincho";

}  // namespace

// For example U+3042 takes the three-byte branch and gives E3 81 82.
void appendUtf8(std::string* out, char32_t c) {
  if (c < 0x80) {
    *out += char(c);
  } else if (c < 0x800) {
    *out += char(0xC0 | (c >> 6));
    *out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *out += char(0xE0 | (c >> 12));
    *out += char(0x80 | ((c >> 6) & 0x3F));
    *out += char(0x80 | (c & 0x3F));
  } else {
    *out += char(0xF0 | (c >> 18));
    *out += char(0x80 | ((c >> 12) & 0x3F));
    *out += char(0x80 | ((c >> 6) & 0x3F));
    *out += char(0x80 | (c & 0x3F));
  }
}

// After a false return, out may still hold the characters decoded before the bad code.
bool decodeText(const unsigned char* codes, size_t count, bool ucs2, std::vector<Character>* out) {
  out->clear();
  if (ucs2) {
    if (count % 2) return false;
    for (size_t i = 0; i < count; i += 2) {
      const char32_t c = char32_t(codes[i]) | char32_t(codes[i + 1]) << 8;
      // Surrogates are refused, so a character is always one 16-bit unit.
      if (c >= 0xD800 && c <= 0xDFFF) return false;
      if (c) out->push_back({c, !singleByteCharacter(c)});
    }
    return true;
  }
  for (size_t i = 0; i < count;) {
    const int length = leadByte(codes[i]) ? 2 : 1;
    if (i + length > count) return false;
    const char32_t c = fromShiftJis(codes + i, length);
    // fromShiftJis gives 0 both for a failure and for a real zero byte; the byte itself tells them
    // apart. Zero bytes are then dropped without an error.
    if (c == 0 && codes[i] != 0) return false;
    if (c) out->push_back({c, length == 2});
    i += size_t(length);
  }
  return true;
}

std::string systemToUtf8(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    const auto* b = reinterpret_cast<const unsigned char*>(text.data() + i);
    // A lead byte at the very end is tried alone, which keeps the read inside the text.
    const int length = leadByte(*b) && i + 1 < text.size() ? 2 : 1;
    if (const char32_t c = fromShiftJis(b, length)) appendUtf8(&out, c);
    i += size_t(length);
  }
  return out;
}

bool chooseFont(const std::string& faceName, FaceChoice* out) {
  std::string name = systemToUtf8(faceName);
  // The "@" is taken off before the rules are searched. A name that matches no rule, an empty one
  // included, gets the default pattern.
  out->vertical = !name.empty() && name[0] == '@';
  if (out->vertical) name.erase(0, 1);
  const char* pattern = kDefaultPattern;
  for (const FaceRule& rule : kFaceRules) {
    if (name.find(rule.contains) != std::string::npos) {
      pattern = rule.pattern;
      break;
    }
  }
  // fontconfig is asked once per pattern.
  static std::mutex lock;
  // Only successes are stored, so a pattern that failed is looked up again on the next call.
  static std::map<std::string, pagedraw::FontFile> found;
  std::lock_guard<std::mutex> hold(lock);
  auto at = found.find(pattern);
  if (at == found.end()) {
    pagedraw::FontFile file;
    if (!pagedraw::resolveFont(pattern, &file)) return false;
    at = found.emplace(pattern, file).first;
  }
  out->file = at->second;
  return true;
}

int advanceOf(const pagedraw::FontFile& file, char32_t c) {
  // Each font is measured once; its widths are kept by code.
  static std::mutex lock;
  static std::map<std::string, std::map<char32_t, int>> fonts;
  std::lock_guard<std::mutex> hold(lock);
  auto at = fonts.find(file.path + "#" + std::to_string(file.index));
  if (at == fonts.end()) {
    pagedraw::FontMetrics metrics;
    std::vector<pagedraw::CodeWidth> widths;
    std::map<char32_t, int> byCode;
    // A font that cannot be measured is still stored, with an empty map: its characters then give
    // -1 without another attempt.
    if (pagedraw::measureFont(file, &metrics, &widths))
      for (const pagedraw::CodeWidth& w : widths) byCode[w.code] = w.width;
    at = fonts.emplace(file.path + "#" + std::to_string(file.index), std::move(byCode)).first;
  }
  const auto width = at->second.find(c);
  return width == at->second.end() ? -1 : width->second;
}

}  // namespace l2pg
