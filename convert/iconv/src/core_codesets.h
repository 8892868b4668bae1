// Code-set names and their numbers and families, the machine-wide settings,
// the normalisation at open, the pair table and the user-area bounds.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core_master_files.h"
#include "joq.h"

namespace joqcore {

struct NameRow {
  const char* name;
  BYTE code;
  const char* family;
};

// The 43 rows of the name table, searched in order.
std::span<const NameRow> nameTable();
// The family of a code-set number (its first row), null when none.
const char* familyOf(BYTE code);

// chkword: the code-set number of a name (0 when it is none), with its
// family appended to family. vud and jis are the VUD and JIS settings.
BYTE resolveName(std::string_view name, LONG vud, DWORD jis, const joqsettings& settings, std::string* family);

// keywdchk: the same against a master file's name table; stores the master
// code number.
BYTE resolveMasterName(const MasterFile& master, std::string_view name, LONG vud, LONG jis, const joqsettings& settings,
                       WORD* mastercode, std::string* family);

// Reads one registry string value: nullopt when the key cannot be opened,
// empty text when the value is missing or too long.
using ValueReader = std::function<std::optional<std::string>(const char* key, const char* value)>;

inline constexpr const char* kConvertTypeKey = "SOFTWARE\\Halvex\\KORVEN\\CONVERT TYPE";
inline constexpr const char* kOffsetKey = "SOFTWARE\\Halvex\\KORVEN\\OFFSET";
inline constexpr const char* kProductKey = "SOFTWARE\\Halvex\\KORVEN\\Korven";

// joqatst: presets, then the registry settings.
void readSettings(const ValueReader& read, joqsettings* settings, LONG* vud, LONG* jis, BYTE* udefctl);

// The normalisation at open for the pair (from, to).
void normaliseSettings(joqsettings* settings, BYTE from, BYTE to);

// The pair table's library number for (from, to), "00" when none.
std::string_view pairLibrary(BYTE from, BYTE to);

// The zero-based Shift-JIS offset of a code from the stored form.
LONG sjisOffsetOf(const joqsettings& settings, BYTE code);

// The first and last lead byte of the source's user-defined area.
void computeAreaBounds(const joqsettings& settings, BYTE from, BYTE to, joqarea* area);
// The same after iconv_ext applied offsets: the fixed pairs between UJIS and
// VUD only move their first lead byte, and SJISDOS keeps its area.
void recomputeAreaBounds(const joqsettings& settings, BYTE from, BYTE to, joqarea* area);

// The caller's 1-based offsets of an extension block applied to settings.
void applyCallerOffsets(joqsettings* settings, BYTE from, BYTE to, BYTE eucoff, BYTE vudoff, BYTE sjisoff);

// Code-set groups.
bool isVud(BYTE code);
bool isVudKana(BYTE code);
bool isEuc(BYTE code);
bool isSjis(BYTE code);
bool isJis(BYTE code);
bool isEbcdic(BYTE code);
bool isSingleByte(BYTE code);
bool isUnicode(BYTE code);

}  // namespace joqcore
