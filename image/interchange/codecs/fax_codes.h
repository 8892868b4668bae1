// The T.4 and T.6 code tables shared by the fax coders: the run codes of
// both colours with the extended make-up codes, the two-dimensional mode
// codes, and the lookup tables the decoder builds from them once.
#pragma once

#include <cstdint>

// A run code: the run it stands for, its length in bits and its bits.
struct ImgFaxCode {
  std::int16_t run;
  std::uint8_t length;
  std::uint16_t bits;
};

// Terminating (0 to 63) and make-up codes (64 to 1728) of each colour, and
// the extended make-up codes (1792 to 2560) both colours share.
extern const ImgFaxCode kFaxWhiteCodes[91];
extern const ImgFaxCode kFaxBlackCodes[91];
extern const ImgFaxCode kFaxExtendedCodes[13];

// The run lookup: the entry of the next kFaxRunBits bits; length 0 where no
// code starts (eight or more zero bits among them).
constexpr int kFaxRunBits = 13;
struct ImgFaxRunEntry {
  std::int16_t run;
  std::uint8_t length;
};
const ImgFaxRunEntry* imgFaxWhiteRuns();
const ImgFaxRunEntry* imgFaxBlackRuns();

// The mode lookup on the next kFaxModeBits bits. Zeros: seven zero bits,
// the start of an EOL (length 0, nothing consumed); Extension: 0000001.
enum class ImgFaxMode : std::uint8_t { Pass, Horizontal, Vertical, Zeros, Extension };
constexpr int kFaxModeBits = 7;
struct ImgFaxModeEntry {
  ImgFaxMode mode;
  std::int8_t offset;  // of a vertical mode, -3 to 3
  std::uint8_t length;
};
const ImgFaxModeEntry* imgFaxModes();

// The 256 bytes with their bits reversed.
const std::uint8_t* imgFaxReversedBytes();
