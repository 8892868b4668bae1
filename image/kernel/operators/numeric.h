// Number conversions shared by the operators. Arithmetic that the 32-bit
// system cut to its low bits runs in 64 bits; a real converted to an integer
// is clamped to the target's range first, and not-a-number becomes 0, so
// that no conversion is undefined whatever the input.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

// Truncation toward zero, clamped to the 64-bit range.
inline std::int64_t imgTruncToInt64(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
  if (v <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(v);
}

// Truncation toward zero, clamped to the 32-bit range.
inline std::int32_t imgTruncToInt32(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);
}

// Rounded half away from zero: 0.5 added (subtracted for negative values)
// before truncating.
inline std::int64_t imgRoundHalfAway(double v) { return imgTruncToInt64(v >= 0 ? v + 0.5 : v - 0.5); }

// A real fitted into 0 ... 255: above 255 gives 255, below 0 gives 0, any
// other value v gives v + 0.5 truncated; not-a-number gives 0.
inline std::uint8_t imgRoundToByte(double v) {
  if (std::isnan(v) || v < 0) return 0;
  if (v > 255) return 255;
  return static_cast<std::uint8_t>(v + 0.5);
}

inline std::uint8_t imgClampByte(std::int64_t v) { return static_cast<std::uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v); }

// Elements of 16-bit and real lines, which need not be aligned in caller memory.
template <class T>
inline T imgLoad(const std::uint8_t* line, std::int64_t index) {
  T value;
  std::memcpy(&value, line + index * static_cast<std::int64_t>(sizeof(T)), sizeof(T));
  return value;
}

template <class T>
inline void imgStore(std::uint8_t* line, std::int64_t index, T value) {
  std::memcpy(line + index * static_cast<std::int64_t>(sizeof(T)), &value, sizeof(T));
}
