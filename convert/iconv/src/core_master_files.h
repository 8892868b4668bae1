// The external-character product's files that the master control reads:
// the master file (names, user areas, default settings, the name of the
// user-character file) and the user-character table file (columns of codes,
// one column per code set). Both are decoded byte by byte; nothing outside a
// file's data is ever read.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "joq.h"

namespace joqcore {

inline constexpr std::size_t kMasterBytes = 3494;
inline constexpr std::size_t kMasterNamesAt = 224;
inline constexpr std::size_t kMasterAreasAt = 1526;
inline constexpr std::size_t kMasterSettingsAt = 3366;
inline constexpr std::size_t kMasterNameSize = 26;
inline constexpr std::size_t kMasterMaxNames = (kMasterAreasAt - kMasterNamesAt) / kMasterNameSize;  // 50
inline constexpr std::size_t kMasterAreas = 20;
inline constexpr std::size_t kUserCharHeader = 1104;
inline constexpr std::size_t kUserCharMaxColumns = 20;

struct MasterName {
  WORD mastercode = 0;
  BYTE codeset = 0;
  std::array<char, 20> name{};  // upper case, zero-padded
};

struct MasterFile {
  std::string userCharFile;  // relative to the install folder
  std::vector<MasterName> names;
  std::array<joqarea, kMasterAreas> areas{};
  std::array<BYTE, 128> settings{};
};

enum class MasterStatus {
  Ok,
  NotMaster,  // wrong magic: no master control
  BadFormat,  // a count or name that does not fit the file's layout
};

// Decodes the first 3494 bytes of a master file (a shorter file reads as
// zeros behind its end).
MasterStatus readMasterFile(std::span<const std::uint8_t> file, MasterFile* out);
// The area record of a master code number, zeros when none has it.
joqarea masterArea(const MasterFile& master, WORD mastercode);

enum class UserCharStatus {
  Ok,
  Unusable,   // no such magic, not exactly one column per side, no entry
  BadFormat,  // counts, widths or records that do not fit the file
};

// One side of a conversion in the user-character file.
struct UserCharSide {
  WORD mastercode;
  BYTE codeset;
};

// Reads the entries of the from and to columns: one per record that has a
// character in both, up to the smaller of the columns' character counts.
UserCharStatus readUserCharFile(std::span<const std::uint8_t> file, UserCharSide from, UserCharSide to,
                                std::vector<joqudent>* entries);

}  // namespace joqcore
