// The rules of a job's font list "qvf.fntembed": its lines split into
// fields, the field checks, and the alias face names.
#pragma once

#include <memory>
#include <string>
#include <vector>

// The parts of text between delimiters, empty parts included (the
// delimiter is appended first); with dropQuotes every '"' is deleted
// before. Null (logged) when memory runs out.
std::unique_ptr<std::vector<std::string>> split(const std::string& text, const std::string& delimiter, int dropQuotes);
// The field rules of one line: at least five fields, form and replacement
// font named, an EUDC file that is not "tte", and the TTC order that the
// font file's kind allows.
bool validListFields(const std::vector<std::string>& fields);
// Whether the EUDC file (fontsName, the fonts sub-folder, then field 3,
// both relative to the work folder) stays inside the work folder: no drive,
// no leading backslash, no ".." above it.
bool eudcPathStaysInside(const std::string& fontsName, const std::string& eudcField);
// The last component of a folder (trailing backslashes removed first).
std::string lastComponent(const std::string& folder);
// stem + line number ("%s%03d"), the stem cut at a character boundary so
// that the name fits the 31 bytes of a face name.
std::string aliasFaceName(const std::string& stem, int lineNumber);
// field 4 as a decimal number (digits only; large values saturate).
int ttcOrderOf(const std::string& field);
