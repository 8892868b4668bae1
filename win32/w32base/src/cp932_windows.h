// Where Windows' code page 932 differs from glibc's "CP932" conversion: the
// literal tables that the build's table generator and the layer share. Not
// part of the public header.
#pragma once

#include <array>
#include <cstdint>

namespace zun::cp932 {

struct Mapping {
  std::uint16_t code;
  char16_t unicode;
};

// Single bytes that glibc rejects and Windows maps.
inline constexpr std::array<Mapping, 5> kWindowsSingleBytes = {{
    {0x80, 0x0080},
    {0xA0, 0xF8F0},
    {0xFD, 0xF8F1},
    {0xFE, 0xF8F2},
    {0xFF, 0xF8F3},
}};

// One-way encodings: characters without a code of their own that Windows
// writes as the code of a look-alike.
inline constexpr std::array<Mapping, 9> kBestFit = {{
    {0x8191, 0x00A2},  // CENT SIGN -> FULLWIDTH CENT SIGN
    {0x8192, 0x00A3},  // POUND SIGN -> FULLWIDTH POUND SIGN
    {0x005C, 0x00A5},  // YEN SIGN -> REVERSE SOLIDUS (the yen sign of Japanese fonts)
    {0x81CA, 0x00AC},  // NOT SIGN -> FULLWIDTH NOT SIGN
    {0x815C, 0x2014},  // EM DASH -> HORIZONTAL BAR
    {0x8161, 0x2016},  // DOUBLE VERTICAL LINE -> PARALLEL TO
    {0x007E, 0x203E},  // OVERLINE -> TILDE
    {0x817C, 0x2212},  // MINUS SIGN -> FULLWIDTH HYPHEN-MINUS
    {0x8160, 0x301C},  // WAVE DASH -> FULLWIDTH TILDE
}};

// Where one character has several codes, the code written for it: JIS X 0208
// first, then the NEC row 13 (0x87), then the IBM extensions (0xFA-0xFC), and
// the NEC-selected IBM extensions (0xED, 0xEE) last. Lower ranks win.
constexpr int encodingRank(std::uint16_t code) {
  const unsigned lead = code >> 8;
  if (lead == 0xED || lead == 0xEE) return 3;
  if (lead >= 0xFA && lead <= 0xFC) return 2;
  if (lead == 0x87) return 1;
  return 0;
}

}  // namespace zun::cp932
