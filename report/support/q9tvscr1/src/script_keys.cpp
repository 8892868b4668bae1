// Keys by number or name, whole sections as text, and lines with a cursor.
#include <algorithm>
#include <cstring>
#include <new>

#include "script_common.h"

namespace scr {

namespace {

// True when nothing but blanks stands before the end of the text, a line end or a comment
// character of the section's style. PrScriptSetKeyValue uses it to refuse such values in sections
// 0, 1 and 5.
bool valueIsEmpty(const Section& s, const char* value) {
  const char* p = value + std::strspn(value, " \t");
  return *p == '\0' || *p == '\r' || *p == '\n' || isCommentChar(s.commentStyle, *p);
}

// Shared by the two calls that read a value. On success found is true and the length n comes back
// as -n - 1, so 5 characters give -6 and an empty value gives -1. On failure found is false and
// the result is an error state, so callers must look at found first. It uses three place numbers
// in a row, starting at place.
int copyKey(Script& script, Section& s, int key, const char* name, char* buffer, int size, DWORD options, int place,
            bool& found) {
  found = false;
  if (!buffer || size < 2) return fail(script, SCRIPT_STATE_PARAMETER, place);
  KeyRef ref;
  if (int state = resolveKey(script, s, key, name, ref, place)) return state;
  // A key that may occur many times has no single winning value to copy, so it is refused here.
  if (ref.multi) return fail(script, SCRIPT_STATE_PARAMETER, place + 1);
  if (!ref.record || ref.record->count == 0) return failNoRecord(script, SCRIPT_STATE_NO_KEY, place + 2);
  found = true;
  return -copyLine(s, ref.record->value, options, buffer, size) - 1;
}

}  // namespace

// The start of the exported calls here. A bad handle has no script to hold the error, so it goes
// to the handle-independent one, with 100000 added to the place. For a good handle the reset
// clears what the previous call left, so the state read later belongs to this call.
Script* enter(PrScriptHandle handle, int place) {
  Script* script = lookup(handle);
  if (!script) {
    setOtherError(SCRIPT_STATE_BAD_HANDLE, 100000 + place);
    return nullptr;
  }
  script->reset();
  return script;
}

// Checks the section number before it is used as an index, then only the conditions whose bits are
// set in checks. The result is 0 or an error state, which PrScriptIsKeyExist tells apart.
int checkSection(Script& script, int section, unsigned checks, int place) {
  if (section < 0 || section >= kSections) return fail(script, SCRIPT_STATE_PARAMETER, place);
  Section& s = script.sections[section];
  if ((checks & kPresent) && !s.present) return failNoRecord(script, SCRIPT_STATE_NO_SECTION, place);
  if ((checks & kKeyed) && s.def->freeText) return fail(script, SCRIPT_STATE_PARAMETER, place);
  if ((checks & kPrinter) && section != 1) return fail(script, SCRIPT_STATE_PARAMETER, place);
  if ((checks & kFax) && section != 13 && section != 15) return fail(script, SCRIPT_STATE_PARAMETER, place);
  if ((checks & kText) && section != 17 && section != 19 && section != 23)
    return fail(script, SCRIPT_STATE_PARAMETER, place);
  // An edit may replace or clear the line table the cursor counts in. Dropping the cursor makes
  // the next continued read of this section fail with SCRIPT_STATE_CALL_ORDER until it is started
  // again with mode 0.
  if ((checks & kEdit) && script.cursor.set && script.cursor.section == section) script.cursor = Cursor{};
  return 0;
}

// Finds a key by number when name is null, otherwise by name, and then key is ignored. Success
// does not mean that the key occurs: a listed key may have count 0, and for an unlisted name
// ref.record may be null. Callers must test both. The record pointer refers to the section's own
// tables, so it must not be kept across a change to them.
int resolveKey(Script& script, Section& s, int key, const char* name, KeyRef& ref, int place) {
  int section = s.def->number;
  if (!name) {
    if (key < 0 || key >= int(s.slots.size())) return fail(script, SCRIPT_STATE_PARAMETER, place);
    ref.listed = key;
  } else {
    std::string_view trimmed = trimName(s, name);
    if (trimmed.empty()) return fail(script, SCRIPT_STATE_PARAMETER, place);
    ref.name.assign(trimmed);
    ref.listed = listedKey(s, trimmed);
    if (ref.listed < 0) {
      ref.record = addedKey(s, trimmed);
      return 0;
    }
  }
  ref.multi = ref.listed == multiValuedKey(section);
  ref.record = &s.slots[ref.listed];
  // From here the name is spelled as in the section's key table, not as the caller wrote it, so a
  // line built from ref.name gets the table's spelling.
  ref.name = (*s.def->keys)[ref.listed];
  return 0;
}

// Builds the text of a key line. The value is cut at its first line end, since a longer one would
// put a second line into a single table entry.
std::string buildLine(int section, std::string_view key, const char* value, DWORD options) {
  std::string_view v = lineEnd(value);
  bool quote = options & PRSCRIPT_SET_QUOTE;
  std::string line(key);
  if (spaceStyle(section)) {
    // For a value of blanks only, the search returns npos. The minimum turns that into the whole
    // length, so the value becomes empty instead of the prefix running past its end.
    if (!quote) v.remove_prefix(std::min(v.size(), v.find_first_not_of(" \t")));
    // Pads the key so that values line up at column 12: a key of 4 characters gets 8 spaces, one
    // of 12 or more gets a single space. After a key that starts with "MAPINFO " the value follows
    // directly.
    if (key.substr(0, 8) != "MAPINFO ") line.append(key.size() < 12 ? 12 - key.size() : 1, ' ');
  } else {
    line += '=';
  }
  if (quote) {
    // Adds only the quotes that are missing: abc and "abc both become "abc". The size test below
    // covers a value that is a lone quote, which must not count as both the opening and the
    // closing one, and an empty value, which becomes "".
    if (v.empty() || v.front() != '"') line += '"';
    line.append(v);
    if (v.size() <= 1 || v.back() != '"') line += '"';
  } else {
    line.append(v);
  }
  return line;
}

// Stores a built line for a resolved key. A key that already occurs keeps its position: only its
// winning line is replaced, and other lines with the same key stay as they are. A key that does
// not occur is appended through appendLine, which also parses it.
int setLine(Script& script, int section, KeyRef& ref, const std::string& line, int place) {
  Section& s = script.sections[section];
  if (ref.record && ref.record->count > 0 && ref.record->winner >= 0) {
    char* text = script.newLine(line);
    if (!text) return fail(script, SCRIPT_STATE_NO_MEMORY, place);
    const char *name, *value;
    size_t nameLength;
    // The new text is split before the table is touched, so a line that cannot be read back as a
    // key leaves the old line and its value in force.
    if (!splitKeyLine(s, text, &name, &nameLength, &value)) return fail(script, SCRIPT_STATE_LINE_FORMAT, place);
    s.lines[ref.record->winner] = text;
    ref.record->value = value;
    if (ref.listed < 0) {
      // The name of an added key points into its winning line, so it has to move to the new text
      // along with the value.
      ref.record->name = name;
      ref.record->nameLength = nameLength;
    }
    return 0;
  }
  if (int state = appendLine(script, section, line)) return fail(script, state, place);
  return 0;
}

// Lines are set to null rather than erased, because the other records and the multi list refer to
// lines by index. A listed key keeps its slot, now empty, while an added key is removed from the
// table. The record passed in must therefore not be used after this call.
void removeKeyLines(Section& s, KeyRecord& record) {
  std::vector<int> lines = record.lines;
  for (int index : lines) s.lines[index] = nullptr;
  record = KeyRecord{};
  std::erase_if(s.added, [](const KeyRecord& k) { return k.count == 0; });
}

}  // namespace scr

using namespace scr;

// Returns 1 or 0 for a valid section number. No presence check is asked for, so that an absent
// section gives 0 and not a failure.
ZUN_EXPORT int PrScriptIsSectionExist(PrScriptHandle handle, int section) {
  Script* script = enter(handle, 100);
  if (!script) return failed(100);
  if (checkSection(*script, section, 0, 101)) return failed(101);
  if (script->sections[section].present) return 1;
  failNoRecord(*script, SCRIPT_STATE_NO_SECTION, 102);
  return 0;
}

ZUN_EXPORT int PrScriptGetSectionDataSize(PrScriptHandle handle, int section) {
  Script* script = enter(handle, 110);
  if (!script || checkSection(*script, section, kPresent, 111)) return failed(111);
  size_t total = 0;
  // Counts two bytes per line for its CR LF: the lines abc and an empty one give 3 + 2 + 0 + 2 =
  // 7. The final NUL is not counted, so PrScriptGetSectionData needs a buffer of 8 to deliver this
  // section whole.
  for (const char* line : script->sections[section].lines)
    if (line) total += std::strlen(line) + 2;
  return int(total);
}

ZUN_EXPORT int PrScriptGetSectionData(PrScriptHandle handle, int section, char* buffer, int size, DWORD options) {
  Script* script = enter(handle, 120);
  if (!script || checkSection(*script, section, kPresent, 121)) return failed(121);
  if (!buffer || size < 2) return fail(*script, SCRIPT_STATE_PARAMETER, 122), failed(122);
  const Section& s = script->sections[section];
  DWORD lineOptions = options & (PRSCRIPT_READ_TRIM | PRSCRIPT_READ_CUT_COMMENT);
  int used = 0;
  buffer[0] = '\0';
  for (const char* line : s.lines) {
    if (!line) continue;
    int n = copyLine(s, line, lineOptions, buffer + used, size - used);
    // A line counts as empty after trimming and comment cutting, so with those options a line
    // holding only a comment is dropped too.
    if (n == 0 && (options & PRSCRIPT_READ_SKIP_EMPTY)) continue;
    used += n;
    // CR, LF and the closing NUL need three bytes. With less room the text ends after the line
    // just copied, without a line end, and the result is the length that did fit.
    if (size - used < 3) break;
    buffer[used++] = '\r';
    buffer[used++] = '\n';
    buffer[used] = '\0';
  }
  return used;
}

ZUN_EXPORT int PrScriptSetSectionData(PrScriptHandle handle, int section, const char* text, DWORD) {
  Script* script = enter(handle, 130);
  if (!script || checkSection(*script, section, kEdit, 131)) return failed(131);
  if (!text) return fail(*script, SCRIPT_STATE_PARAMETER, 132), failed(132);
  Section& s = script->sections[section];
  s.present = true;
  // Copies the line table and the key records, not the text. The pointers in it stay good because
  // clearing the table frees no line: the text belongs to the handle.
  Section saved = s;
  s.lines.clear();
  s.clearKeys();
  for (const char* p = text; *p;) {
    std::string_view line = lineEnd(p);
    p += line.size();
    // CR LF, a lone CR and a lone LF each end one line. A line end at the very end of the text
    // adds no empty line, since the loop stops at the NUL: "a\r\n" gives one line, "a\r\n\r\nb"
    // gives three.
    if (*p == '\r') ++p;
    if (*p == '\n') ++p;
    if (int state = appendLine(*script, section, line)) {
      // One refused line undoes the whole replacement, and the section gets its former lines and
      // keys back.
      s = std::move(saved);
      return fail(*script, state, 133), failed(133);
    }
  }
  return 0;
}

// Succeeds for an absent section as well. Lines kept in script.trailing for this section are not
// touched, and the write-back still writes them.
ZUN_EXPORT int PrScriptDeleteSection(PrScriptHandle handle, int section) {
  Script* script = enter(handle, 140);
  if (!script || checkSection(*script, section, kEdit, 141)) return failed(141);
  Section& s = script->sections[section];
  s.present = false;
  s.lines.clear();
  s.clearKeys();
  return 0;
}

ZUN_EXPORT int PrScriptAddSectionData(PrScriptHandle destination, int destinationSection, DWORD, PrScriptHandle source,
                                      int sourceSection, DWORD) {
  Script* to = enter(destination, 150);
  if (!to || checkSection(*to, destinationSection, kEdit, 151)) return failed(151);
  // The source is only looked up, not entered, so its own error state is left alone. Errors of
  // this call are kept on the destination handle, which is why the handle-independent error is
  // cleared below.
  Script* from = lookup(source);
  if (!from || sourceSection < 0 || sourceSection >= kSections) {
    failNoRecord(*to, from ? SCRIPT_STATE_PARAMETER : SCRIPT_STATE_BAD_HANDLE, 152);
    setOtherError(0, 0);
    return failed(152);
  }
  to->sections[destinationSection].present = true;
  // The lines there when the call began, also when source and destination
  // are the same section.
  std::vector<std::string> lines;
  for (const char* line : from->sections[sourceSection].lines)
    if (line) lines.emplace_back(line);
  // A refused line ends the call, and the lines appended before it stay.
  for (const std::string& line : lines)
    if (int state = appendLine(*to, destinationSection, line)) return fail(*to, state, 153), failed(153);
  return 0;
}

namespace {

// The next line from the cursor for owner (0x100 or 0x200); null at the end.
const char* nextLine(Script& script, int section, int mode, int owner, DWORD options, int place, int& state) {
  state = 0;
  Cursor& c = script.cursor;
  // Mode 0 starts at the first line and mode 1 continues. A script has one cursor, so a start in
  // another section or by the other reading call ends the earlier reading. The owner check keeps
  // PrScriptGetLine and PrScriptGetLineAddr from continuing each other's.
  if (mode == 0) {
    c = {true, owner, section, 0};
  } else if (mode != 1) {
    state = fail(script, SCRIPT_STATE_PARAMETER, place);
    return nullptr;
  } else if (!c.set || c.owner != owner || c.section != section) {
    state = fail(script, SCRIPT_STATE_CALL_ORDER, place);
    return nullptr;
  }
  Section& s = script.sections[section];
  // Room for one whole two-byte character: a line that starts with one is
  // not empty.
  char probe[3];
  while (c.position < s.lines.size()) {
    // The position moves on before the line is judged, so deleted and skipped lines are not looked
    // at again. At the end it stays at the table size, and further calls with mode 1 report the
    // end again.
    const char* line = s.lines[c.position++];
    if (!line) continue;
    if ((options & PRSCRIPT_READ_SKIP_EMPTY) &&
        copyLine(s, line, options & (PRSCRIPT_READ_TRIM | PRSCRIPT_READ_CUT_COMMENT), probe, sizeof probe) == 0)
      continue;
    return line;
  }
  return nullptr;
}

}  // namespace

ZUN_EXPORT int PrScriptGetLine(PrScriptHandle handle, int section, char* buffer, int size, int mode, DWORD options,
                               int* end) {
  Script* script = enter(handle, 160);
  if (!script || checkSection(*script, section, kPresent, 161)) return failed(161);
  if (!buffer || size < 2) return fail(*script, SCRIPT_STATE_PARAMETER, 162), failed(162);
  int state;
  const char* line = nextLine(*script, section, mode, 0x100, options, 163, state);
  if (state) return failed(163);
  // An empty line and the end both give an empty buffer and the result 0. Only end tells them
  // apart.
  if (end) *end = line ? 0 : 1;
  if (!line) {
    buffer[0] = '\0';
    return 0;
  }
  return copyLine(script->sections[section], line, options & (PRSCRIPT_READ_TRIM | PRSCRIPT_READ_CUT_COMMENT), buffer,
                  size);
}

// Returns the handle's own text without copying it, so the pointer must not be used after
// PrScriptClose. Null means failure and the address 1 means the end of the section; neither may be
// read through. Empty lines are returned too, since no options reach nextLine.
ZUN_EXPORT const char* PrScriptGetLineAddr(PrScriptHandle handle, int section, int mode, DWORD, int* end) {
  Script* script = enter(handle, 170);
  if (!script || checkSection(*script, section, kPresent, 171)) return failed(171, 0), nullptr;
  int state;
  const char* line = nextLine(*script, section, mode, 0x200, 0, 172, state);
  if (state) return failed(172, 0), nullptr;
  if (end) *end = line ? 0 : 1;
  return line ? line : reinterpret_cast<const char*>(1);
}

ZUN_EXPORT int PrScriptAddLastLine(PrScriptHandle handle, int section, const char* text, DWORD) {
  Script* script = enter(handle, 180);
  if (!script || checkSection(*script, section, kEdit, 181)) return failed(181);
  if (!text) return fail(*script, SCRIPT_STATE_PARAMETER, 182), failed(182);
  script->sections[section].present = true;
  // Only the text up to its first line end is added; whatever follows is ignored.
  if (int state = appendLine(*script, section, lineEnd(text))) return fail(*script, state, 183), failed(183);
  return 0;
}

ZUN_EXPORT int PrScriptIsKeyExist(PrScriptHandle handle, int section, int key, const char* name) {
  Script* script = enter(handle, 190);
  if (!script) return failed(190);
  if (int state = checkSection(*script, section, kPresent | kKeyed, 191))
    return state == SCRIPT_STATE_NO_SECTION ? -1 : failed(191);
  Section& s = script->sections[section];
  KeyRef ref;
  if (resolveKey(*script, s, key, name, ref, 192)) return failed(192);
  // Occurrences of a multi-valued key are kept in s.multi, so the count of its slot is not asked.
  // For an unlisted name the record may be null, which means the key does not occur.
  bool occurs = ref.multi ? !s.multi.empty() : ref.record && ref.record->count > 0;
  if (occurs) return 1;
  failNoRecord(*script, SCRIPT_STATE_NO_KEY, 193);
  return 0;
}

ZUN_EXPORT int PrScriptGetKeyValue(PrScriptHandle handle, int section, int key, const char* name, char* buffer,
                                   int size, DWORD options) {
  Script* script = enter(handle, 200);
  if (!script || checkSection(*script, section, kPresent | kKeyed, 201)) return -1;
  bool found;
  int result = copyKey(*script, script->sections[section], key, name, buffer, size, options, 202, found);
  // Undoes the encoding of copyKey: -6 becomes 5 and -1 becomes 0. A result of 0 is thus a key
  // with an empty value, while a missing key and every failure give -1.
  return found ? -result - 1 : -1;
}

ZUN_EXPORT int PrScriptIsKeyExistAndGetKeyValue(PrScriptHandle handle, int section, int key, char* buffer, int size,
                                                DWORD options) {
  Script* script = enter(handle, 210);
  if (!script || checkSection(*script, section, kPresent | kKeyed, 211)) return failed(211);
  bool found;
  copyKey(*script, script->sections[section], key, nullptr, buffer, size, options, 212, found);
  if (found) return 1;
  // copyKey leaves SCRIPT_STATE_NO_KEY in the script when the key is valid but does not occur.
  // That is the answer 0; any other state is a failure.
  return script->state == SCRIPT_STATE_NO_KEY ? 0 : failed(212);
}

ZUN_EXPORT int PrScriptSetKeyValue(PrScriptHandle handle, int section, int key, const char* name, const char* value,
                                   DWORD options) {
  Script* script = enter(handle, 220);
  if (!script || checkSection(*script, section, kKeyed | kEdit, 221)) return failed(221);
  if (!value) return fail(*script, SCRIPT_STATE_PARAMETER, 222), failed(222);
  Section& s = script->sections[section];
  s.present = true;
  bool quote = options & PRSCRIPT_SET_QUOTE;
  if ((section == 0 || section == 1 || section == 5) && !quote && valueIsEmpty(s, value))
    return fail(*script, SCRIPT_STATE_PARAMETER, 223), failed(223);
  // With this option a named key of section 13 or 15 is stored without going through parseLine.
  // Neither table is searched for the name, so each call adds a new line and a new record, even
  // for a name that is already there.
  if ((section == 13 || section == 15) && (options & PRSCRIPT_SET_UNPARSED) && name) {
    std::string_view trimmed = trimName(s, name);
    if (trimmed.empty()) return fail(*script, SCRIPT_STATE_PARAMETER, 224), failed(224);
    std::string line = buildLine(section, trimmed, value, options);
    char* text = script->newLine(line);
    if (!text) return fail(*script, SCRIPT_STATE_NO_MEMORY, 225), failed(225);
    try {
      s.lines.push_back(text);
      KeyRecord added;
      added.count = 1;
      added.winner = int(s.lines.size() - 1);
      added.lines = {added.winner};
      added.name = text;
      added.nameLength = trimmed.size();
      // The value is taken to start one character behind the name: in abc=1 the name has length 3
      // and the value starts at offset 4.
      added.value = text + trimmed.size() + 1;
      s.added.push_back(std::move(added));
    } catch (const std::bad_alloc&) {
      return fail(*script, SCRIPT_STATE_NO_MEMORY, 226), failed(226);
    }
    return 0;
  }
  KeyRef ref;
  if (resolveKey(*script, s, key, name, ref, 227)) return failed(227);
  if (ref.multi) return fail(*script, SCRIPT_STATE_PARAMETER, 228), failed(228);
  if (setLine(*script, section, ref, buildLine(section, ref.name, value, options), 229)) return failed(229);
  return 0;
}

// Only a null or zero-length value deletes. A value of blanks goes on to PrScriptSetKeyValue,
// which has its own rule for it. The result of the deletion is not passed on.
ZUN_EXPORT int PrScriptSetOrDeleteKeyValue(PrScriptHandle handle, int section, int key, const char* value,
                                           DWORD options) {
  if (!value || !*value) {
    PrScriptDeleteKey(handle, section, key, nullptr);
    return 0;
  }
  return PrScriptSetKeyValue(handle, section, key, nullptr, value, options);
}

ZUN_EXPORT int PrScriptDeleteKey(PrScriptHandle handle, int section, int key, const char* name) {
  Script* script = enter(handle, 240);
  if (!script || checkSection(*script, section, kKeyed | kEdit, 241)) return failed(241);
  Section& s = script->sections[section];
  // Having nothing to delete counts as success. These tests come before resolveKey because it
  // would record a number out of range or a blank name as a parameter error.
  if (!s.present) return 0;
  if (!name && (key < 0 || key >= int(s.slots.size()))) return 0;
  if (name && trimName(s, name).empty()) return 0;
  KeyRef ref;
  if (resolveKey(*script, s, key, name, ref, 242)) return failed(242);
  if (ref.multi) {
    for (const Occurrence& o : s.multi) s.lines[o.line] = nullptr;
    s.multi.clear();
  } else if (ref.record && ref.record->count > 0) {
    removeKeyLines(s, *ref.record);
  }
  return 0;
}

// Renames an added key of section 2 or 3. Returns 1 when renamed and 0 when the section or the old
// name is missing. A new name that is already in the added table is refused, and that includes
// renaming a key to itself.
ZUN_EXPORT int PrScriptRenameKey(PrScriptHandle handle, int section, const char* oldName, const char* newName, DWORD) {
  Script* script = enter(handle, 250);
  if (!script || checkSection(*script, section, kKeyed | kEdit, 251)) return failed(251);
  if (section != 2 && section != 3) return fail(*script, SCRIPT_STATE_PARAMETER, 252), failed(252);
  Section& s = script->sections[section];
  if (!oldName || !newName || trimName(s, oldName).empty() || trimName(s, newName).empty())
    return fail(*script, SCRIPT_STATE_PARAMETER, 253), failed(253);
  if (!s.present) return failNoRecord(*script, SCRIPT_STATE_NO_SECTION, 254), 0;
  KeyRecord* old = addedKey(s, trimName(s, oldName));
  if (!old) return failNoRecord(*script, SCRIPT_STATE_NO_KEY, 255), 0;
  std::string_view fresh = trimName(s, newName);
  if (addedKey(s, fresh)) return fail(*script, SCRIPT_STATE_KEY_EXISTS, 256), failed(256, -2);
  std::string line = buildLine(section, fresh, old->value, 0);
  // A key without a value gets a line with the name alone, without the separator buildLine puts
  // behind it.
  if (*old->value == '\0') line = std::string(fresh);
  char* text = script->newLine(line);
  if (!text) return fail(*script, SCRIPT_STATE_NO_MEMORY, 257), failed(257);
  const char *name, *value;
  size_t nameLength;
  if (!splitKeyLine(s, text, &name, &nameLength, &value))
    return fail(*script, SCRIPT_STATE_LINE_FORMAT, 258), failed(258);
  for (int index : old->lines)
    if (index != old->winner) s.lines[index] = nullptr;
  s.lines[old->winner] = text;
  old->lines = {old->winner};
  old->count = 1;
  old->name = name;
  old->nameLength = nameLength;
  old->value = value;
  return 1;
}

// Returns 1 when the value was copied, 0 when the source section or key is missing, and -1 when
// the final set fails. Errors are reported on the destination handle.
ZUN_EXPORT int PrScriptCopyKeyValue(PrScriptHandle destination, int destinationSection, int destinationKey,
                                    const char* destinationName, DWORD destinationOptions, PrScriptHandle source,
                                    int sourceSection, int sourceKey, const char* sourceName, DWORD sourceOptions) {
  Script* to = enter(destination, 260);
  if (!to || checkSection(*to, destinationSection, kKeyed | kEdit, 261)) return failed(261);
  to->sections[destinationSection].present = true;
  Script* from = lookup(source);
  if (!from || sourceSection < 0 || sourceSection >= kSections || sectionDef(sourceSection).freeText) {
    failNoRecord(*to, from ? SCRIPT_STATE_PARAMETER : SCRIPT_STATE_BAD_HANDLE, 262);
    setOtherError(0, 0);
    return failed(262);
  }
  Section& s = from->sections[sourceSection];
  if (!s.present) return failNoRecord(*to, SCRIPT_STATE_NO_SECTION, 263), 0;
  KeyRef ref;
  int state = resolveKey(*from, s, sourceKey, sourceName, ref, 264);
  if (!state && ref.multi) state = fail(*from, SCRIPT_STATE_PARAMETER, 265);
  if (!state && (!ref.record || ref.record->count == 0)) state = SCRIPT_STATE_NO_KEY;
  if (state) {
    failNoRecord(*to, state, 266);
    // resolveKey or fail may have left an error on the source, which is cleared because the
    // destination now carries it. When both are the same script, the reset would wipe the state
    // just set.
    if (from != to) from->reset();
    return state == SCRIPT_STATE_NO_KEY ? 0 : failed(266);
  }
  std::string value;
  DWORD options = sourceOptions & (PRSCRIPT_READ_UNQUOTE | PRSCRIPT_READ_TRIM | PRSCRIPT_READ_CUT_COMMENT);
  if (options) {
    // The size given to copyLine includes the NUL, hence the extra byte: abc needs 4, and the
    // second resize shrinks the string to the length actually copied.
    value.resize(std::strlen(ref.record->value) + 1);
    value.resize(size_t(copyLine(s, ref.record->value, options, value.data(), int(value.size()))));
  } else {
    value = ref.record->value;
  }
  // This call enters the destination again and does its own checks. Only the quote option is
  // passed on, so the line always takes the parsed way there.
  if (PrScriptSetKeyValue(destination, destinationSection, destinationKey, destinationName, value.c_str(),
                          destinationOptions & PRSCRIPT_SET_QUOTE) != 0)
    return -1;
  return 1;
}
