// The writer setting file: sections of "key=value" lines, ";" or "#"
// comments. [Fonts] lines are "number=face,font file or pattern[,options]"
// with the options "fixed" and "single" separated by blanks; [Document]
// takes Title and Creator.
#include "settings.h"

#include <algorithm>
#include <charconv>

#include "w32base/w32base.h"

namespace graf2pdf {
namespace {

// Turns the text of a setting file into a Settings record and reads whole files into memory.
// parseSettings walks the text line by line, remembers the section it is in, and gives font lines
// to parseFont, which passes trailing options to parseOptions. The first bad line stops the parse
// with a message that carries its number. The text is not copied while parsing: the helpers work
// on views into it, and only accepted values become strings.
constexpr size_t kFaceLimit = 255;  // the font information record's name field
constexpr LONG kNumberLimit = 20000;

// A carriage return is dropped at the end only, which is where it stands when lines ending in CR
// LF are split at the line feed.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Folds only the letters A to Z, so the result does not depend on the locale and the bytes of
// other characters must match exactly.
bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
           return lower(x) == lower(y);
         });
}

bool fail(std::string* error, size_t line, const std::string& what) {
  *error = "line " + std::to_string(line) + ": " + what;
  return false;
}

// Takes one word per round, in either order and with repeats. Empty text is accepted, while an
// unknown word makes the whole font line fail.
bool parseOptions(std::string_view text, FontSetting* font) {
  while (!(text = trim(text)).empty()) {
    const size_t end = std::min(text.find_first_of(" \t"), text.size());
    const std::string_view word = text.substr(0, end);
    if (equalsIgnoreCase(word, "fixed")) {
      font->fixedPitch = true;
    } else if (equalsIgnoreCase(word, "single")) {
      font->singleByte = true;
    } else {
      return false;
    }
    text.remove_prefix(end);
  }
  return true;
}

bool parseFont(std::string_view key, std::string_view value, FontSetting* font) {
  LONG number = -1;
  const auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), number);
  // The number must fill the whole key, so "12a" fails, and it runs from 0 to 19999.
  if (ec != std::errc() || end != key.data() + key.size() || number < 0 || number >= kNumberLimit) return false;
  const size_t comma = value.find(',');
  if (comma == std::string_view::npos) return false;
  const std::string_view face = trim(value.substr(0, comma));
  std::string_view rest = value.substr(comma + 1);
  const size_t comma2 = rest.find(',');
  // Without a second comma the source is the rest of the line. "3=@Face,a.ttf,fixed" gives number
  // 3, source "a.ttf", fixed pitch and a vertical font whose name keeps the "@".
  const std::string_view source = trim(rest.substr(0, comma2));
  if (face.empty() || face.size() > kFaceLimit || face == "@" || source.empty()) return false;
  font->number = number;
  font->face = std::string(face);
  font->source = std::string(source);
  font->vertical = face.front() == '@';
  return comma2 == std::string_view::npos || parseOptions(rest.substr(comma2 + 1), font);
}

}  // namespace

// Starts from empty settings, but on failure the output may hold what was read before the bad
// line, so callers must look at the result first.
bool parseSettings(std::string_view text, Settings* out, std::string* error) {
  *out = Settings{};
  // A byte order mark left in place would become part of the first line and hide a section name
  // there.
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  if (text.find('\0') != std::string_view::npos) return fail(error, 0, "a NUL byte");
  std::string section;
  size_t lineNumber = 0;
  while (!text.empty()) {
    ++lineNumber;
    const size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = trim(text.substr(0, end));
    // The last line may lack a line feed; the bound then keeps end + 1 from running past the text.
    text.remove_prefix(std::min(end + 1, text.size()));
    if (line.empty() || line.front() == ';' || line.front() == '#') continue;
    if (line.front() == '[') {
      if (line.back() != ']') return fail(error, lineNumber, "an unclosed section name");
      section = std::string(trim(line.substr(1, line.size() - 2)));
      continue;
    }
    // Only the first "=" splits the line, so a value may contain more of them.
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) return fail(error, lineNumber, "no '='");
    const std::string_view key = trim(line.substr(0, equals));
    const std::string_view value = trim(line.substr(equals + 1));
    if (equalsIgnoreCase(section, "Fonts")) {
      FontSetting font;
      if (!parseFont(key, value, &font)) return fail(error, lineNumber, "not a font line");
      for (const FontSetting& f : out->fonts) {
        // Fonts are looked up by number and the first match wins, so a second entry could never be
        // reached.
        if (f.number == font.number) return fail(error, lineNumber, "font number given twice");
      }
      out->fonts.push_back(std::move(font));
    } else if (equalsIgnoreCase(section, "Document")) {
      if (equalsIgnoreCase(key, "Title")) out->title = std::string(value);
      if (equalsIgnoreCase(key, "Creator")) out->creator = std::string(value);
    }
  }
  std::sort(out->fonts.begin(), out->fonts.end(),
            [](const FontSetting& a, const FontSetting& b) { return a.number < b.number; });
  if (out->fonts.empty()) return fail(error, lineNumber, "no fonts");
  return true;
}

// Succeeds only when the whole file was read. The output already has its new size when the read
// fails, so its content counts only after a true result.
bool readWholeFile(const char* name, DWORD limit, std::string* out) {
  HANDLE file =
      CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  const DWORD size = GetFileSize(file, nullptr);
  bool ok = size != INVALID_FILE_SIZE && size <= limit;
  if (ok) {
    out->resize(size);
    DWORD read = 0;
    ok = ReadFile(file, out->data(), size, &read, nullptr) && read == size;
  }
  CloseHandle(file);
  return ok;
}

}  // namespace graf2pdf
