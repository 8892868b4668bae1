// Builds Windows' code page 932 from glibc's "CP932" conversion and a literal
// table of where Windows differs.
#include "cp932_table.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cstring>

#include "ansi_text.h"

namespace zun::cp932 {
namespace {

struct Mapping {
  std::uint16_t code;
  char16_t unicode;
};

// Single bytes that glibc rejects and Windows maps.
constexpr std::array<Mapping, 5> kWindowsSingleBytes = {{
    {0x80, 0x0080},
    {0xA0, 0xF8F0},
    {0xFD, 0xF8F1},
    {0xFE, 0xF8F2},
    {0xFF, 0xF8F3},
}};

// One-way encodings: characters without a code of their own that Windows
// writes as the code of a look-alike.
constexpr std::array<Mapping, 9> kBestFit = {{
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
int encodingRank(std::uint16_t code) {
  const unsigned lead = code >> 8;
  if (lead == 0xED || lead == 0xEE) return 3;
  if (lead >= 0xFA && lead <= 0xFC) return 2;
  if (lead == 0x87) return 1;
  return 0;
}

// One conversion of bytes to exactly one UTF-16 unit, or 0.
char16_t decodeWithIconv(iconv_t cd, const unsigned char* bytes, size_t n) {
  char* in = const_cast<char*>(reinterpret_cast<const char*>(bytes));
  size_t inLeft = n;
  char16_t out[4];
  char* o = reinterpret_cast<char*>(out);
  size_t outLeft = sizeof out;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  if (iconv(cd, &in, &inLeft, &o, &outLeft) == static_cast<size_t>(-1) || inLeft != 0) return 0;
  if (sizeof out - outLeft != sizeof(char16_t)) return 0;
  return out[0];
}

void fillSingleBytes(Table& t, iconv_t cd) {
  for (unsigned b = 0; b < 256; ++b) {
    if (isCp932LeadByte(static_cast<unsigned char>(b))) continue;
    const unsigned char byte = static_cast<unsigned char>(b);
    t.single[b] = b < 0x80 ? static_cast<char16_t>(b) : decodeWithIconv(cd, &byte, 1);
  }
  for (const Mapping& m : kWindowsSingleBytes) t.single[m.code] = m.unicode;
}

void fillPairs(Table& t, iconv_t cd) {
  for (unsigned lead = 0x81; lead <= 0xFC; ++lead) {
    if (!isCp932LeadByte(static_cast<unsigned char>(lead))) continue;
    for (unsigned trail = 0x40; trail <= 0xFC; ++trail) {
      if (!isTrailByte(static_cast<unsigned char>(trail))) continue;
      const unsigned char bytes[2] = {static_cast<unsigned char>(lead), static_cast<unsigned char>(trail)};
      t.pair[lead << 8 | trail] = decodeWithIconv(cd, bytes, 2);
    }
  }
}

void fillEncoding(Table& t) {
  for (unsigned b = 0; b < 256; ++b) {
    if (!isCp932LeadByte(static_cast<unsigned char>(b)) && (b == 0 || t.single[b] != 0)) t.encode[t.single[b]] = b;
  }
  for (unsigned code = 0x8140; code <= 0xFCFC; ++code) {
    const char16_t u = t.pair[code];
    if (u == 0) continue;
    std::uint16_t& slot = t.encode[u];
    if (slot == 0 || (slot >= 0x100 && encodingRank(static_cast<std::uint16_t>(code)) < encodingRank(slot))) {
      slot = static_cast<std::uint16_t>(code);
    }
  }
  for (const Mapping& m : kBestFit) t.encode[m.unicode] = m.code;
}

const Table* buildTable() {
  auto* t = new Table;  // lives until exit: modules may convert text late
  iconv_t cd = iconv_open("UTF-16LE", "CP932");
  if (cd == reinterpret_cast<iconv_t>(-1)) return t;
  fillSingleBytes(*t, cd);
  fillPairs(*t, cd);
  iconv_close(cd);
  fillEncoding(*t);
  t->available = true;
  return t;
}

}  // namespace

const Table& table() {
  static const Table* t = buildTable();
  return *t;
}

bool isBestFit(char16_t c) {
  return std::any_of(kBestFit.begin(), kBestFit.end(), [c](const Mapping& m) { return m.unicode == c; });
}

}  // namespace zun::cp932
