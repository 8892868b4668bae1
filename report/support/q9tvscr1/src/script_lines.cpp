// How a line becomes a key, a value or plain text, and the line tables.
#include <strings.h>

#include <cstring>
#include <new>

#include "filelayer/file_layer.h"
#include "script_internal.h"
#include "w32base/text.h"

namespace scr {

namespace {

// Splits the lines of a script section into names and values and keeps the tables that say which
// line holds which key. Text enters through appendLine, which stores it with Script::newLine and
// passes its index to parseLine; that picks the blank or the equals parser by section and files
// the result in slots, added or multi. Those tables hold line indexes and pointers into the stored
// text, so a removed line becomes null instead of moving the others. initSections has to run
// first, because the parsers rely on the definition and comment style it sets. copyLine and
// copyText bring stored text out to a caller's buffer.
const char* skipBlanks(const char* p) {
  while (*p == ' ' || *p == '\t') ++p;
  return p;
}

bool sameName(int section, const char* a, size_t aLength, const char* b, size_t bLength) {
  if (aLength != bLength) return false;
  return spaceStyle(section) ? std::memcmp(a, b, aLength) == 0 : strncasecmp(a, b, aLength) == 0;
}

bool isMapinfoKey(int key) { return key == 10 || key == 12 || key == 14; }

// RECEIVER0001 to RECEIVER4095, any case.
bool isReceiverName(std::string_view name) {
  if (name.size() != 12 || strncasecmp(name.data(), "RECEIVER", 8) != 0) return false;
  int number = 0;
  for (char c : name.substr(8)) {
    if (c < '0' || c > '9') return false;
    number = number * 10 + (c - '0');
  }
  return number >= 1 && number <= 4095;
}

void recordKey(KeyRecord& key, bool lastWins, int index, const char* value, const char* name, size_t nameLength) {
  ++key.count;
  key.lines.push_back(index);
  if (key.count == 1 || lastWins) {
    key.winner = index;
    key.value = value;
    key.name = name;
    key.nameLength = nameLength;
  }
}

// Both pointers point into the parsed line. The name has no closing zero, so it must be used
// together with nameLength.
struct ParsedKey {
  int listed = -1;  // key number, or -1 for an added key
  const char* name = nullptr;
  size_t nameLength = 0;
  const char* value = nullptr;
};

// Key-space-value lines (sections 0 to 7). 0, or 13 for a refused line.
int parseSpaceLine(const Section& s, const char* p, ParsedKey& key) {
  int section = s.def->number;
  const auto* keys = s.def->keys;
  if (keys) {
    // The first listed name that the line starts with wins, case included, so table order decides
    // when one listed name begins another.
    for (size_t k = 0; k < keys->size(); ++k) {
      size_t n = std::strlen((*keys)[k]);
      if (std::strncmp(p, (*keys)[k], n) != 0) continue;
      char after = p[n];
      // In section 1 the name must also end here, or a longer name would be taken for the shorter
      // listed one. Keys 10, 12 and 14 may have their comma directly after the name.
      if (section == 1 && !(after == '\0' || isBlank(after) || (isMapinfoKey(int(k)) && after == ','))) continue;
      const char* value = skipBlanks(p + n);
      if (*value == '\0' || isCommentChar(s.commentStyle, *value)) return SCRIPT_STATE_LINE_FORMAT;
      key = {int(k), p, n, value};
      return 0;
    }
  }
  // An unlisted MAPINFO name may contain blanks, so it runs to the comma. The value starts at the
  // comma itself: "MAPINFO X , a=..." gives the name "MAPINFO X" and the value ", a=...".
  if (section == 1 && std::strncmp(p, "MAPINFO ", 8) == 0) {
    const char* comma = std::strchr(p, ',');
    if (!comma) return SCRIPT_STATE_LINE_FORMAT;
    const char* end = comma;
    while (end > p && isBlank(end[-1])) --end;
    key = {-1, p, size_t(end - p), comma};
    return 0;
  }
  const char* end = p;
  while (*end && !isBlank(*end)) ++end;
  const char* value = skipBlanks(end);
  bool empty = *value == '\0' || isCommentChar(s.commentStyle, *value);
  // Sections 2 and 3 accept a name that stands alone; elsewhere a missing value refuses the line.
  if (empty && section != 2 && section != 3) return SCRIPT_STATE_LINE_FORMAT;
  key = {-1, p, size_t(end - p), value};
  return 0;
}

// Key-equals-value lines (sections 8 to 37). False for a plain line.
bool parseEqualsLine(const Section& s, const char* p, ParsedKey& key) {
  const char* equals = std::strchr(p, '=');
  if (!equals) return false;
  const char* end = equals;
  while (end > p && isBlank(end[-1])) --end;
  if (end == p) return false;
  size_t n = size_t(end - p);
  // The value starts right after the equals sign and keeps its leading blanks: "Name = x" gives
  // "Name" and " x".
  key = {-1, p, n, equals + 1};
  int section = s.def->number;
  if (s.def->keys) {
    for (size_t k = 0; k < s.def->keys->size(); ++k) {
      const char* name = (*s.def->keys)[k];
      if (sameName(section, p, n, name, std::strlen(name))) {
        key.listed = int(k);
        return true;
      }
    }
  }
  // The numbered receiver names all share key number 1, whatever their digits.
  if ((section == 13 || section == 15) && isReceiverName({p, n})) key.listed = 1;
  return true;
}

}  // namespace

// The results point into line and live as long as it does. When it returns false, the outputs are
// left untouched.
bool splitKeyLine(const Section& s, const char* line, const char** name, size_t* nameLength, const char** value) {
  const char* p = line;
  while (*p == ' ' || *p == '\t') ++p;
  ParsedKey key;
  bool found = spaceStyle(s.def->number) ? parseSpaceLine(s, p, key) == 0 : parseEqualsLine(s, p, key);
  if (!found) return false;
  *name = key.name;
  *nameLength = key.nameLength;
  *value = key.value;
  return true;
}

int listedKey(const Section& s, std::string_view name) {
  if (s.def->keys) {
    for (size_t k = 0; k < s.def->keys->size(); ++k) {
      const char* listed = (*s.def->keys)[k];
      if (sameName(s.def->number, name.data(), name.size(), listed, std::strlen(listed))) return int(k);
    }
  }
  int section = s.def->number;
  if ((section == 13 || section == 15) && isReceiverName(name)) return 1;
  return -1;
}

// The result points into s.added; removing a key erases elements there and can leave the pointer
// stale.
KeyRecord* addedKey(Section& s, std::string_view name) {
  for (KeyRecord& k : s.added)
    if (k.count > 0 && sameName(s.def->number, k.name, k.nameLength, name.data(), name.size())) return &k;
  return nullptr;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

void BlockDeleter::operator()(char* block) const { SubPrmkCallWin32API_free(block); }

char* Script::newLine(std::string_view text) {
  char* block = static_cast<char*>(SubPrmkCallWin32API_malloc(text.size() + 1));
  if (!block) return nullptr;
  // Ownership is taken before push_back, so the block is freed if the list cannot grow.
  Block owned(block);
  try {
    memory.push_back(std::move(owned));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  std::memcpy(block, text.data(), text.size());
  block[text.size()] = '\0';
  return block;
}

void Section::clearKeys() {
  // Slots are reset, not removed, because a key number is used directly as the index.
  for (KeyRecord& k : slots) k = KeyRecord{};
  added.clear();
  multi.clear();
}

void initSections(Script& script) {
  for (int i = 0; i < kSections; ++i) {
    Section& s = script.sections[i];
    s.def = &sectionDef(i);
    // Printer-only mode uses the star style in every section, whatever the section's definition
    // says.
    s.commentStyle = script.mode() == PRSCRIPT_MODE_PRINTER_ONLY ? kCommentStar : s.def->commentStyle;
    if (s.def->keys) s.slots.resize(s.def->keys->size());
  }
}

int parseLine(Script& script, int section, int index) {
  Section& s = script.sections[section];
  if (s.def->freeText) return 0;
  const char* p = s.lines[index];
  while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
  if (*p == '\0' || isCommentChar(s.commentStyle, *p)) return 0;
  ParsedKey key;
  if (spaceStyle(section)) {
    if (int state = parseSpaceLine(s, p, key)) return state;
  } else if (!parseEqualsLine(s, p, key)) {
    return 0;
  }
  try {
    // -1 marks an added key, so the sign is tested before the number is compared.
    if (key.listed >= 0 && key.listed == multiValuedKey(section)) {
      s.multi.push_back({index, key.value});
    } else if (key.listed >= 0) {
      recordKey(s.slots[key.listed], s.def->lastWins, index, key.value, key.name, key.nameLength);
    } else {
      for (KeyRecord& added : s.added) {
        if (sameName(section, added.name, added.nameLength, key.name, key.nameLength)) {
          recordKey(added, s.def->lastWins, index, key.value, key.name, key.nameLength);
          return 0;
        }
      }
      s.added.emplace_back();
      recordKey(s.added.back(), s.def->lastWins, index, key.value, key.name, key.nameLength);
    }
  } catch (const std::bad_alloc&) {
    return SCRIPT_STATE_NO_MEMORY;
  }
  return 0;
}

int appendLine(Script& script, int section, std::string_view text) {
  char* line = script.newLine(text);
  if (!line) return SCRIPT_STATE_NO_MEMORY;
  Section& s = script.sections[section];
  try {
    s.lines.push_back(line);
  } catch (const std::bad_alloc&) {
    return SCRIPT_STATE_NO_MEMORY;
  }
  int state = parseLine(script, section, int(s.lines.size() - 1));
  // A refused line leaves no entry behind; its text stays in the script's memory list.
  if (state) s.lines.pop_back();
  return state;
}

// Nulls the entry so that indexes held by other records stay right. A key losing its last line is
// reset, and an added one is erased; winner -1 marks a key whose winning line went while others
// remain.
void removeLine(Section& s, int index) {
  s.lines[index] = nullptr;
  auto drop = [index](KeyRecord& k) {
    std::erase(k.lines, index);
    if (k.lines.empty()) {
      k = KeyRecord{};
    } else if (k.winner == index) {
      k.winner = -1;
    }
    k.count = int(k.lines.size());
  };
  for (KeyRecord& k : s.slots) drop(k);
  for (KeyRecord& k : s.added) drop(k);
  std::erase_if(s.added, [](const KeyRecord& k) { return k.count == 0; });
  std::erase_if(s.multi, [index](const Occurrence& o) { return o.line == index; });
}

int resolveSectionLine(const char* line) {
  const char* p = skipBlanks(line);
  if (*p != '[') return -1;
  const char* close = std::strchr(p + 1, ']');
  if (!close) return -1;
  const char* start = skipBlanks(p + 1);
  const char* end = close;
  while (end > start && isBlank(end[-1])) --end;
  if (end == start) return -1;
  int section = findSection({start, size_t(end - start)});
  if (section < 0) return -1;
  const char* rest = skipBlanks(close + 1);
  // Text after the bracket must be a comment in the style of the section being named.
  if (*rest && !isCommentChar(sectionDef(section).commentStyle, *rest)) return -1;
  return section;
}

std::string_view lineEnd(const char* text) {
  size_t n = std::strcspn(text, "\r\n");
  return {text, n};
}

std::string_view trimName(const Section& s, const char* name) {
  const char* p = skipBlanks(name);
  const char* end = p;
  bool quoted = false;
  for (; *end && *end != '\r' && *end != '\n'; ++end) {
    if (*end == '"') quoted = !quoted;
    if (!quoted && isCommentChar(s.commentStyle, *end)) break;
  }
  while (end > p && isBlank(end[-1])) --end;
  return {p, size_t(end - p)};
}

// Needs size of at least 1, since the closing zero takes one byte. Returns the bytes copied
// without it.
int copyText(const char* text, size_t length, char* buffer, int size) {
  size_t room = size_t(size) - 1;
  size_t n = 0;
  while (n < length && n < room) {
    // A double-byte character is copied whole or not at all: with size 4, two such characters give
    // room 3, so just the first is copied and 2 is returned.
    size_t step = IsDBCSLeadByte(BYTE(text[n])) && n + 1 < length ? 2 : 1;
    if (n + step > room) break;
    n += step;
  }
  std::memcpy(buffer, text, n);
  buffer[n] = '\0';
  return int(n);
}

int copyLine(const Section& s, const char* text, DWORD options, char* buffer, int size) {
  const char* p = text;
  if (options & PRSCRIPT_READ_TRIM) p = skipBlanks(p);
  // The end of the text: a line end, or with the comment option the first
  // comment character outside double quotes; blanks before it do not count.
  const char* end = p;
  const char* comment = nullptr;
  bool quoted = false;
  for (; *end && *end != '\r' && *end != '\n'; ++end) {
    if (*end == '"') quoted = !quoted;
    if ((options & PRSCRIPT_READ_CUT_COMMENT) && !quoted && isCommentChar(s.commentStyle, *end)) {
      comment = end;
      break;
    }
  }
  // Without trimming, the text runs to its closing zero or to the cut comment, and blanks before
  // that comment stay: "ab  #c" gives "ab  ", but "ab" when trimmed.
  const char* stop = p + std::strlen(p);
  if (options & PRSCRIPT_READ_TRIM) {
    stop = end;
    while (stop > p && isBlank(stop[-1])) --stop;
  } else if (comment) {
    stop = comment;
  }
  std::string_view result(p, size_t(stop - p));
  if (options & PRSCRIPT_READ_UNQUOTE) {
    if (!result.empty() && result.front() == '"') result.remove_prefix(1);
    // Tested again for emptiness, because a lone quote is already used up by the line above.
    if (!result.empty() && result.back() == '"') result.remove_suffix(1);
  }
  return copyText(result.data(), result.size(), buffer, size);
}

}  // namespace scr
