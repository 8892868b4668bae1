// The lines of a start-up batch file that set the search path, and the
// edits that put a folder on them or take it off. Letters are compared
// without regard to case; a line is given with its line feed, if any.
#pragma once

#include <optional>
#include <string>

namespace q9wlpath {

// The line to extend when adding: PATH or SET PATH, each followed by a blank,
// a tab or "=" (the SET form with blanks or tabs before PATH), never REM.
bool isPathLine(const std::string& line);
// The lines searched and edited for the folder: SET or PATH after leading
// blanks, the SET form continuing with PATH; no separator required.
bool isSetPathLine(const std::string& line);
// Whether a SET/PATH line holds the folder, followed by the end of the line,
// a line feed or ";".
bool holdsFolder(const std::string& line, const std::string& folder);
// The PATH line with the folder put first on it ("folder;" before the old
// value), or nothing for a SET form without "=", which has no place for it.
std::optional<std::string> withFolderFirst(const std::string& line, const std::string& folder);
// A SET/PATH line without the folder; nothing when the line is to be dropped
// (the value left empty, or only "%PATH%").
std::optional<std::string> withoutFolder(const std::string& line, const std::string& folder);

}  // namespace q9wlpath
