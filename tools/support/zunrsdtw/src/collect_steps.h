// Steps the collectors share: path texts, registry values of the product,
// copies of what is present.
#pragma once

#include <string>

#include "zunrsdt/zunrsdt.h"

namespace sdtw {

// Paths built from a folder and a name are held in buffers of this size.
constexpr DWORD kPathBuffer = MAX_PATH + 1;

// text with a "\" at its end (never after a double-byte character's lead
// byte); an empty text stays empty.
std::string withSeparator(const std::string& text);

// Reads one registry value as text (SdtCmnRegValue into a buffer of 261
// bytes); 2 when the key or value is absent.
DWORD readValue(LPCSTR valuePath, std::string& value);

// The product's install folder with its "\" (an empty value stays empty).
// present is false when the value is absent (the code is then 0).
DWORD readInstallFolder(std::string& folder, bool& present);

// ExpandEnvironmentStringsA into a buffer of size bytes; a result that does
// not fit gives 122.
DWORD expandText(LPCSTR text, DWORD size, std::string& expanded);

// Copy when present: probes probePath; a file (or a pattern whose first
// match is a file) copies source to destination with SdtCmnFileCopy's mode
// and pattern; a folder or nothing there gives 0; any other kind the
// probe's code.
DWORD copyWhenPresent(const std::string& probePath, const std::string& source, LPCSTR pattern,
                      const std::string& destination, DWORD mode);

// Whether a name read from the registry is a bare file name (no folder, no
// drive), which may be joined to the destination folder.
bool isBareName(const std::string& name);

// The registry dump of keyPath into dest + file; an absent key (2) gives 0.
DWORD dumpKey(LPCSTR keyPath, LPCSTR dest, LPCSTR file);

// A folder tree named by a registry value copied to dest + target; an
// absent value (2) gives 0.
DWORD copyTreeOfValue(LPCSTR valuePath, const std::string& destination);

}  // namespace sdtw
