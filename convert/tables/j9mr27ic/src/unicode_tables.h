// The conversion tables of J9MR27IC, made by j27_table_gen at build time.
// 65,536 UCS-2 or code values each (0xFFFF: no mapping), indexed by the
// code (a single byte at its own value); the EUC three-byte table by
// (b2 - 0xA0) * 256 + b3. In a table from UCS-2 a value below 0x100 is a
// single byte; 0xFFFE in kUcsToUjis sends the lookup to kUcsToUjis3.
#pragma once

#include <cstdint>

namespace j27 {

inline constexpr std::uint16_t kNoMapping = 0xFFFF;
inline constexpr std::uint16_t kThreeByteCode = 0xFFFE;

extern const std::uint16_t kSjisToUcs[65536];
extern const std::uint16_t kUcsToSjis[65536];
extern const std::uint16_t kMsToUcs[65536];
extern const std::uint16_t kUcsToMs[65536];
extern const std::uint16_t kUjisToUcs[65536];
extern const std::uint16_t kUcsToUjis[65536];
extern const std::uint16_t kUjis3ToUcs[0x5E * 256];
extern const std::uint16_t kUcsToUjis3[65536];
extern const std::uint16_t kS90ToUcs[65536];
extern const std::uint16_t kUcsToS90[65536];
extern const std::uint16_t kVudAlnumToUcs[65536];
extern const std::uint16_t kUcsToVudAlnum[65536];
extern const std::uint16_t kVudKanaToUcs[65536];
extern const std::uint16_t kUcsToVudKana[65536];

}  // namespace j27
