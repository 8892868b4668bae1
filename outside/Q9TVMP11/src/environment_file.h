// Reading and writing the print environment file, and the fields of the
// record that its keys fill.
#pragma once

#include <string>
#include <vector>

#include "q9tvmp11/q9tvmp11.h"

struct DolpEnvEntries {
  struct Entry {
    std::string key;
    std::string value;
  };
  std::vector<Entry> list;
  // The face alias table's texts and lines, made from the MAPFONT entries.
  std::vector<std::string> aliasTexts;
  std::vector<DolpEnvFaceAlias> aliases;
};

namespace mp11 {

// Parses the text of a file into entries; false with the 1-based line number
// of the first line that is neither a comment nor key and value.
bool parseEnvironmentText(const std::string& text, DolpEnvEntries& entries, int& badLine);

// The file text of the entries: key, spaces up to column 12, value, CR LF.
std::string formatEnvironmentText(const DolpEnvEntries& entries);

// Sets a key: a multi-valued key adds an entry, another key replaces the
// value of its entry (the last wins) or adds one.
void setEntry(DolpEnvEntries& entries, const std::string& key, const std::string& value);
const std::string* findEntry(const DolpEnvEntries& entries, const std::string& key);
// Removes every occurrence of a key.
void removeEntry(DolpEnvEntries& entries, const std::string& key);

// Fills the record's fields from the entries (fields of absent keys keep
// their values).
void applyEntries(DolpEnvRecord& record, DolpEnvEntries& entries);
// Makes the face alias table from the MAPFONT entries ("name,alias").
void indexFaceAliases(DolpEnvRecord& record, DolpEnvEntries& entries);
// Fills the field of one key (keys without a field change nothing).
void applyEntry(DolpEnvRecord& record, const std::string& key, const std::string& value);

// Writes the fields back into the entries before a save: a field whose
// value differs from its key's text replaces that text; untouched keys keep
// their text as read.
void refreshEntries(const DolpEnvRecord& record, DolpEnvEntries& entries);

bool readWholeFile(LPCSTR path, std::string& text);
bool writeWholeFile(LPCSTR path, const std::string& text);

}  // namespace mp11
