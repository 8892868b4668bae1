// The in-memory copy of an open script: its lines (in the file's buffer or in
// blocks of the handle), the sections with their keys, and the handle table.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "q9tvscr1/script.h"
#include "section_map.h"

namespace scr {

// A listed or added key: how often it occurs, the winning line and where
// its value starts, and every line that holds it.
struct KeyRecord {
  int count = 0;
  int winner = -1;
  const char* value = nullptr;
  std::vector<int> lines;
  const char* name = nullptr;  // added keys: the name inside the winning line
  size_t nameLength = 0;
};

struct Occurrence {
  int line;
  const char* value;
};

struct Section {
  bool present = false;
  const SectionDef* def = nullptr;
  int commentStyle = 0;
  std::vector<char*> lines;  // null entries are deleted lines
  std::vector<KeyRecord> slots;
  std::vector<KeyRecord> added;
  std::vector<Occurrence> multi;
  void clearKeys();
};

struct Cursor {
  bool set = false;
  int owner = 0;  // 0x100 PrScriptGetLine, 0x200 PrScriptGetLineAddr
  int section = 0;
  size_t position = 0;
};

struct BlockDeleter {
  void operator()(char* block) const;
};
using Block = std::unique_ptr<char, BlockDeleter>;

struct Script {
  PrScriptHandle handle = PRSCRIPT_NO_HANDLE;
  DWORD flags = 0;
  std::string path;
  Block buffer;
  size_t bufferSize = 0;
  std::vector<char*> header;
  Cursor cursor;
  int detail = 0;
  int state = 0;
  std::vector<Block> memory;
  std::array<std::vector<char*>, kSections> trailing;
  std::array<Section, kSections> sections;

  DWORD mode() const { return flags & 0xF00; }
  void reset() { detail = state = 0; }
  // A copy of text as a new line owned by the handle; null when memory runs out.
  char* newLine(std::string_view text);
};

// The module numbers of the records: the library, and its file query.
inline constexpr int kModuleLibrary = 1;
inline constexpr int kModuleFileQuery = 2;

// How an open completed an interrupted write-back (the value of its record).
inline constexpr int kRecoveredNewFile = 1;  // the flushed new file moved onto the path
inline constexpr int kRecoveredBackup = 2;   // the backup, the only copy, moved back

// Error handling: sets the state and its detail and writes the records.
int fail(Script& script, int state, int place);
int failNoRecord(Script& script, int state, int place);
void traceResult(int place, int result);
void traceInner(int place, int result);
void traceSystemCall(DWORD event, int place, int module = kModuleLibrary);
// An information record: an open found the path missing after an
// interrupted write-back and put a whole copy back (how, the copy's path).
void traceRecovered(int place, int how, const std::string& path);
void setOtherError(int state, int detail);
void otherError(int& state, int& detail);
int stateFromWindowsError(DWORD error);

// Handles.
Script* lookup(PrScriptHandle handle);
PrScriptHandle insertScript(std::unique_ptr<Script> script);
std::unique_ptr<Script> removeScript(PrScriptHandle handle);

// Lines: parsing one line of a known section into its keys (0, 13 or 7).
int parseLine(Script& script, int section, int index);
int appendLine(Script& script, int section, std::string_view text);
void removeLine(Section& s, int index);
int resolveSectionLine(const char* line);
bool splitKeyLine(const Section& s, const char* line, const char** name, size_t* nameLength, const char** value);
int listedKey(const Section& s, std::string_view name);
KeyRecord* addedKey(Section& s, std::string_view name);
void initSections(Script& script);

// Copying into callers' buffers, never splitting a two-byte character.
int copyText(const char* text, size_t length, char* buffer, int size);
int copyLine(const Section& s, const char* text, DWORD options, char* buffer, int size);
std::string_view lineEnd(const char* text);
bool isBlank(char c);
std::string_view trimName(const Section& s, const char* name);

}  // namespace scr
