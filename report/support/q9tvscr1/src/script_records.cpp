// Lines with more than one value or more than one occurrence: MAPINFO,
// MAPFONT, RECEIVER, RECEIVERS, SENDER, Text and PDF-DATADIR.
#include <cstdio>
#include <cstring>
#include <new>

#include "script_common.h"

namespace scr {

namespace {

// Gives callers typed access to script lines that pack several fields or occur repeatedly. Each
// exported function gets the script from its handle with enter, lets checkSection test the section
// against the flags it needs, and leaves through failed with a step number on error. Getters take
// their values from the key slots or the multi list. Setters build complete line text and pass it
// to setLine, replaceOccurrences or appendLine, so that new text goes through the line tables.
// Lines and occurrences are linked by index, and code that drops or rewrites one has to update the
// other.
const char* skipBlanks(const char* p) {
  while (isBlank(*p)) ++p;
  return p;
}

std::string_view trimBoth(std::string_view v) {
  while (!v.empty() && isBlank(v.front())) v.remove_prefix(1);
  while (!v.empty() && isBlank(v.back())) v.remove_suffix(1);
  return v;
}

bool onlyCommentAfter(const Section& s, const char* p) {
  p = skipBlanks(p);
  return *p == '\0' || isCommentChar(s.commentStyle, *p);
}

// A MAPINFO key named by number (10, 12, 14) or by a name "MAPINFO ...".
int mapinfoKey(Script& script, const Section& s, int key, const char* keyName, int place) {
  if (keyName) {
    std::string_view name = trimName(s, keyName);
    if (name.size() <= 8 || name.substr(0, 8) != "MAPINFO ") return fail(script, SCRIPT_STATE_PARAMETER, place);
  } else if (key != 10 && key != 12 && key != 14) {
    return fail(script, SCRIPT_STATE_PARAMETER, place);
  }
  return 0;
}

// Reads "first" "second" of a MAPFONT value; false refuses the line.
bool readMapFont(const char* line, const char* value, MapFontPair& pair) {
  // The value has to be separated from the key by a blank. The first test also keeps value[-1]
  // from reading before the start of the line.
  if (value == line || !isBlank(value[-1])) return false;
  const char* p = value;
  char* names[2] = {pair.first, pair.second};
  for (int i = 0; i < 2; ++i) {
    p = skipBlanks(p);
    if (*p != '"') return false;
    const char* close = std::strchr(p + 1, '"');
    // An empty name between the quotes refuses the line.
    if (!close || close == p + 1) return false;
    copyText(p + 1, size_t(close - p - 1), names[i], 256);
    p = close + 1;
    // A blank is required between the two names, so "A""B" is refused.
    if (i == 0 && !isBlank(*p)) return false;
  }
  return *skipBlanks(p) == '\0' || *skipBlanks(p) == '#' || *skipBlanks(p) == '*';
}

// Up to five comma-separated fields; false when a receiver has no first field.
bool readFields(const char* value, FaxAddressRecord& record, bool receiver) {
  std::memset(&record, 0, sizeof record);
  char* fields[5] = {record.field1, record.field2, record.field3, record.field4, record.field5};
  const int sizes[5] = {64, 64, 128, 128, 64};
  std::string_view rest = lineEnd(value);
  for (int i = 0; i < 5; ++i) {
    // The fifth field takes the whole rest of the line, further commas included.
    size_t comma = i < 4 ? rest.find(',') : std::string_view::npos;
    std::string_view field = trimBoth(rest.substr(0, comma));
    copyText(field.data(), field.size(), fields[i], sizes[i]);
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return !receiver || record.field1[0] != '\0';
}

// Empty fields at the end are dropped, but inner ones keep their comma so that later fields hold
// their position: only field1 "A" and field3 "C" give "A,,C". A record with no text gives an empty
// string.
std::string joinFields(const FaxAddressRecord& record) {
  const char* fields[5] = {record.field1, record.field2, record.field3, record.field4, record.field5};
  const size_t sizes[5] = {64, 64, 128, 128, 64};
  std::string_view trimmed[5];
  int last = -1;
  for (int i = 0; i < 5; ++i) {
    trimmed[i] = trimBoth({fields[i], strnlen(fields[i], sizes[i] - 1)});
    if (!trimmed[i].empty()) last = i;
  }
  std::string joined;
  for (int i = 0; i <= last; ++i) {
    if (i) joined += ',';
    joined.append(trimmed[i]);
  }
  return joined;
}

// Replaces the multi-valued occurrences of s by the lines made from records;
// on failure the old occurrences stay and the new lines go.
int replaceOccurrences(Script& script, int section, const std::vector<std::string>& lines, int place) {
  Section& s = script.sections[section];
  // A copy is needed because appendLine adds the new occurrences to s.multi itself.
  std::vector<Occurrence> old = s.multi;
  size_t firstNew = s.lines.size();
  for (const std::string& line : lines) {
    if (int state = appendLine(script, section, line)) {
      for (size_t i = firstNew; i < s.lines.size(); ++i) s.lines[i] = nullptr;
      s.multi = old;
      return fail(script, state, place);
    }
  }
  for (const Occurrence& o : old) s.lines[o.line] = nullptr;
  // Line numbers tell old from new. With 10 lines and old occurrences at 3 and 6, two new lines
  // land at 10 and 11, so everything below 10 is dropped.
  std::erase_if(s.multi, [&](const Occurrence& o) { return size_t(o.line) < firstNew; });
  return 0;
}

// Clears the line together with its occurrence. The erase moves the next occurrence to position i,
// so a loop must not advance after this call.
void removeOccurrence(Section& s, size_t i) {
  s.lines[s.multi[i].line] = nullptr;
  s.multi.erase(s.multi.begin() + long(i));
}

}  // namespace

}  // namespace scr

using namespace scr;

ZUN_EXPORT int PrScriptGetMAPINFO(PrScriptHandle handle, int section, int key, const char* keyName, char* name,
                                  int nameSize, char* text, int textSize, DWORD) {
  Script* script = enter(handle, 300);
  if (!script || checkSection(*script, section, kPresent | kPrinter, 301)) return failed(301);
  Section& s = script->sections[section];
  if (mapinfoKey(*script, s, key, keyName, 302)) return failed(302);
  // The comma expression calls fail first and then returns the result of failed.
  if (!name || !text || nameSize < 2 || textSize < 2) return fail(*script, SCRIPT_STATE_PARAMETER, 303), failed(303);
  KeyRef ref;
  if (resolveKey(*script, s, key, keyName, ref, 304)) return failed(304);
  // A record can exist without any line behind it, so the count is tested as well as the pointer.
  if (!ref.record || ref.record->count == 0) return failNoRecord(*script, SCRIPT_STATE_NO_KEY, 305), failed(305);
  const char* p = skipBlanks(ref.record->value);
  // The stored value still begins with the comma, as in ', abc = "text"', which gives the name abc
  // and the text between the quotes.
  const char* equals = *p == ',' ? std::strchr(p, '=') : nullptr;
  std::string_view mapName = equals ? trimBoth({p + 1, size_t(equals - p - 1)}) : std::string_view();
  const char* open = equals ? skipBlanks(equals + 1) : nullptr;
  const char* close = open && *open == '"' ? std::strchr(open + 1, '"') : nullptr;
  // A missing comma or equals sign leaves mapName empty, so this test stops before close and open
  // are used.
  if (mapName.empty() || !close || close == open + 1 || !onlyCommentAfter(s, close + 1))
    return fail(*script, SCRIPT_STATE_LINE_FORMAT, 306), failed(306);
  copyText(mapName.data(), mapName.size(), name, nameSize);
  return copyText(open + 1, size_t(close - open - 1), text, textSize);
}

ZUN_EXPORT int PrScriptSetMAPINFO(PrScriptHandle handle, int section, int key, const char* keyName, const char* name,
                                  const char* text, DWORD) {
  Script* script = enter(handle, 310);
  if (!script || checkSection(*script, section, kPrinter | kEdit, 311)) return failed(311);
  Section& s = script->sections[section];
  if (mapinfoKey(*script, s, key, keyName, 312)) return failed(312);
  if (!name || !text || trimBoth(name).empty() || trimBoth(lineEnd(text)).empty())
    return fail(*script, SCRIPT_STATE_PARAMETER, 313), failed(313);
  s.present = true;
  KeyRef ref;
  if (resolveKey(*script, s, key, keyName, ref, 314)) return failed(314);
  // For the key name "MAPINFO A", name " x " and text "y" the line is MAPINFO A,x="y". Name and
  // text are each cut at their first line end; the name is trimmed, the text keeps its blanks.
  std::string line = ref.name + "," + std::string(trimBoth(lineEnd(name))) + "=\"" + std::string(lineEnd(text)) + "\"";
  if (setLine(*script, section, ref, line, 315)) return failed(315);
  return 0;
}

ZUN_EXPORT int PrScriptGetMAPFONTCount(PrScriptHandle handle, int section) {
  Script* script = enter(handle, 320);
  if (!script || checkSection(*script, section, kPresent | kPrinter, 321)) return failed(321);
  // Counts occurrences without reading their values, so it can be higher than the number of pairs
  // PrScriptGetMAPFONT fills.
  return int(script->sections[section].multi.size());
}

ZUN_EXPORT int PrScriptGetMAPFONT(PrScriptHandle handle, int section, MapFontPair* pairs, int count, DWORD) {
  Script* script = enter(handle, 330);
  if (!script || checkSection(*script, section, kPresent | kPrinter, 331)) return failed(331);
  if (!pairs || count < 1) return fail(*script, SCRIPT_STATE_PARAMETER, 332), failed(332);
  Section& s = script->sections[section];
  int filled = 0;
  for (size_t i = 0; i < s.multi.size() && filled < count;) {
    MapFontPair pair{};
    if (!readMapFont(s.lines[s.multi[i].line], s.multi[i].value, pair)) {
      // A line that cannot be read is dropped from the section for good, so this getter can change
      // the script and lower a later count.
      removeOccurrence(s, i);
      continue;
    }
    pairs[filled++] = pair;
    ++i;
  }
  return filled;
}

ZUN_EXPORT int PrScriptSetMAPFONT(PrScriptHandle handle, int section, const MapFontPair* pairs, int count, DWORD) {
  Script* script = enter(handle, 340);
  if (!script || checkSection(*script, section, kPrinter | kEdit, 341)) return failed(341);
  if (!pairs && count != 0) return fail(*script, SCRIPT_STATE_PARAMETER, 342), failed(342);
  script->sections[section].present = true;
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) {
    auto first = trimBoth({pairs[i].first, strnlen(pairs[i].first, 255)});
    auto second = trimBoth({pairs[i].second, strnlen(pairs[i].second, 255)});
    // A pair with a blank half is skipped. With no lines left, replaceOccurrences just removes the
    // old ones.
    if (!first.empty() && !second.empty())
      lines.push_back("MAPFONT     \"" + std::string(first) + "\" \"" + std::string(second) + "\"");
  }
  if (replaceOccurrences(*script, section, lines, 343)) return failed(343);
  return 0;
}

ZUN_EXPORT int PrScriptGetRECEIVERCount(PrScriptHandle handle, int section) {
  Script* script = enter(handle, 350);
  if (!script || checkSection(*script, section, kPresent | kFax, 351)) return failed(351);
  return int(script->sections[section].multi.size());
}

ZUN_EXPORT int PrScriptGetRECEIVER(PrScriptHandle handle, int section, FaxAddressRecord* records, int count, DWORD) {
  Script* script = enter(handle, 360);
  if (!script || checkSection(*script, section, kPresent | kFax, 361)) return failed(361);
  if (!records || count < 1) return fail(*script, SCRIPT_STATE_PARAMETER, 362), failed(362);
  Section& s = script->sections[section];
  int filled = 0;
  for (size_t i = 0; i < s.multi.size() && filled < count;) {
    // The record is filled in place and a refused one is reused for the next line, so entries past
    // the returned count may have been written to.
    if (!readFields(s.multi[i].value, records[filled], true)) {
      removeOccurrence(s, i);
      continue;
    }
    ++filled;
    ++i;
  }
  return filled;
}

ZUN_EXPORT int PrScriptSetRECEIVER(PrScriptHandle handle, int section, const FaxAddressRecord* records, int count,
                                   DWORD) {
  Script* script = enter(handle, 370);
  if (!script || checkSection(*script, section, kFax | kEdit, 371)) return failed(371);
  // 4095 is the highest number isReceiverName accepts, so a larger count could not be read back as
  // receivers.
  if ((!records && count != 0) || count >= 4096) return fail(*script, SCRIPT_STATE_PARAMETER, 372), failed(372);
  script->sections[section].present = true;
  std::vector<std::string> lines;
  for (int i = 0; i < count; ++i) {
    if (trimBoth({records[i].field1, strnlen(records[i].field1, 63)}).empty()) continue;
    char number[32];
    // Numbers follow the position in records, and skipped records leave gaps: with the second of
    // three empty, the lines are RECEIVER0001 and RECEIVER0003. The RECEIVERS line is not touched
    // here; PrScriptResetRECEIVERCount closes the gaps and writes the count.
    std::snprintf(number, sizeof number, "RECEIVER%.04d=", i + 1);
    lines.push_back(number + joinFields(records[i]));
  }
  if (replaceOccurrences(*script, section, lines, 373)) return failed(373);
  return 0;
}

// Renumbers the receiver lines in their present order and then writes their number to the
// RECEIVERS line. Receivers 0001 and 0003 become 0001 and 0002, followed by RECEIVERS=2. A section
// that is not present counts as success and is not created.
ZUN_EXPORT int PrScriptResetRECEIVERCount(PrScriptHandle handle, int section) {
  Script* script = enter(handle, 380);
  if (!script || checkSection(*script, section, kFax | kEdit, 381)) return failed(381);
  Section& s = script->sections[section];
  if (!s.present) return 0;
  // Lines beyond 4095 keep the number 4095: a receiver number has four digits
  // and no more than 4095 count.
  for (size_t i = 0; i < s.multi.size(); ++i) {
    char number[32];
    std::snprintf(number, sizeof number, "RECEIVER%.04d=", int(std::min<size_t>(i + 1, 4095)));
    std::string line = number + std::string(lineEnd(s.multi[i].value));
    char* text = script->newLine(line);
    if (!text) return fail(*script, SCRIPT_STATE_NO_MEMORY, 382), failed(382);
    // The line and its occurrence must move to the new block together, or the value would still
    // point at the old text.
    s.lines[s.multi[i].line] = text;
    // "RECEIVER0001=" is 13 characters long: 8 letters, 4 digits and the equals sign. This holds
    // because the number never exceeds 4095.
    s.multi[i].value = text + 13;
  }
  KeyRef ref;
  resolveKey(*script, s, 0, nullptr, ref, 383);
  std::string line = "RECEIVERS=" + std::to_string(std::min<size_t>(s.multi.size(), 4095));
  if (setLine(*script, section, ref, line, 384)) return failed(384);
  return 0;
}

ZUN_EXPORT int PrScriptGetSENDER(PrScriptHandle handle, int section, FaxAddressRecord* record, DWORD) {
  Script* script = enter(handle, 390);
  if (!script || checkSection(*script, section, kPresent | kFax, 391)) return failed(391);
  if (!record) return fail(*script, SCRIPT_STATE_PARAMETER, 392), failed(392);
  const KeyRecord& sender = script->sections[section].slots[2];
  // A missing sender is no error; the caller gets a zeroed record and 0.
  if (sender.count == 0) {
    std::memset(record, 0, sizeof *record);
    return 0;
  }
  // The result can be ignored, as readFields refuses a record only when asked for a receiver.
  readFields(sender.value, *record, false);
  return 0;
}

ZUN_EXPORT int PrScriptSetSENDER(PrScriptHandle handle, int section, const FaxAddressRecord* record, DWORD) {
  Script* script = enter(handle, 400);
  if (!script || checkSection(*script, section, kFax | kEdit, 401)) return failed(401);
  if (!record) return fail(*script, SCRIPT_STATE_PARAMETER, 402), failed(402);
  Section& s = script->sections[section];
  s.present = true;
  KeyRef ref;
  resolveKey(*script, s, 2, nullptr, ref, 403);
  if (setLine(*script, section, ref, "SENDER=" + joinFields(*record), 404)) return failed(404);
  return 0;
}

// Adds 2 for the CR LF after each line. Quotes are counted although PrScriptGetText strips them:
// "ab" and "c" in quotes give 6 + 5 = 11, while the text read takes 7. The closing zero is not
// included, so a buffer needs one byte more.
ZUN_EXPORT int PrScriptGetTextSize(PrScriptHandle handle, int section) {
  Script* script = enter(handle, 410);
  if (!script || checkSection(*script, section, kPresent | kText, 411)) return failed(411);
  size_t total = 0;
  for (const Occurrence& o : script->sections[section].multi) total += std::strlen(o.value) + 2;
  return int(total);
}

ZUN_EXPORT int PrScriptGetText(PrScriptHandle handle, int section, char* buffer, int size, DWORD) {
  Script* script = enter(handle, 420);
  if (!script || checkSection(*script, section, kPresent | kText, 421)) return failed(421);
  if (!buffer || size < 2) return fail(*script, SCRIPT_STATE_PARAMETER, 422), failed(422);
  const Section& s = script->sections[section];
  int used = 0;
  buffer[0] = '\0';
  for (const Occurrence& o : s.multi) {
    used += copyLine(s, o.value, PRSCRIPT_READ_UNQUOTE, buffer + used, size - used);
    // CR, LF and the closing zero need 3 bytes. Stopping below that leaves at least 1 byte for the
    // next copyLine, which copyText requires.
    if (size - used < 3) break;
    buffer[used++] = '\r';
    buffer[used++] = '\n';
    buffer[used] = '\0';
  }
  return used;
}

ZUN_EXPORT int PrScriptSetText(PrScriptHandle handle, int section, const char* text, DWORD) {
  Script* script = enter(handle, 430);
  if (!script || checkSection(*script, section, kText | kEdit, 431)) return failed(431);
  if (!text) return fail(*script, SCRIPT_STATE_PARAMETER, 432), failed(432);
  script->sections[section].present = true;
  std::vector<std::string> lines;
  for (const char* p = text; *p;) {
    std::string_view line = lineEnd(p);
    p += line.size();
    // CR LF, a lone CR and a lone LF each end one line. An end after the last line adds no empty
    // line, as the loop stops at the closing zero.
    if (*p == '\r') ++p;
    if (*p == '\n') ++p;
    std::string made = "Text=";
    if (line.empty() || line.front() != '"') made += '"';
    made.append(line);
    // Quotes already present are not doubled. A single quote character serves as the opening one
    // and still gets a closing one, giving Text="", the same as an empty line.
    if (line.size() <= 1 || line.back() != '"') made += '"';
    lines.push_back(made);
  }
  if (replaceOccurrences(*script, section, lines, 433)) return failed(433);
  return 0;
}

// Adds lines after the existing ones instead of replacing them, so a repeated call with the same
// paths adds them again. Blank paths are skipped. If one line fails, those added before it stay.
ZUN_EXPORT int PrScriptSetPDFDATADIR(PrScriptHandle handle, int section, const char (*paths)[PRSCRIPT_PATH_ENTRY],
                                     int count, DWORD) {
  Script* script = enter(handle, 440);
  if (!script || checkSection(*script, section, kEdit, 441)) return failed(441);
  if (!paths || count == 0) return fail(*script, SCRIPT_STATE_PARAMETER, 442), failed(442);
  script->sections[section].present = true;
  for (int i = 0; i < count; ++i) {
    std::string_view path = trimBoth({paths[i], strnlen(paths[i], PRSCRIPT_PATH_ENTRY - 1)});
    if (path.empty()) continue;
    if (int state = appendLine(*script, section, "PDF-DATADIR=" + std::string(path)))
      return fail(*script, state, 443), failed(443);
  }
  return 0;
}
