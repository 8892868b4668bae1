// The code tables of ITU-T T.4 (shared by T.6) as constant data, and the
// decoder's lookup tables built from them on first use.
#include "codecs/fax_codes.h"

#include <array>

// Holds the T.4 run codes as constant rows and expands them into direct-lookup tables, so that the
// decoder finds a code with one index instead of matching bit by bit. The encoder reads the rows
// themselves, by position; the decoder reads only the expanded tables, indexed by the next bits of
// its stream. Each expanded table is built on the first call of its accessor and is then shared,
// read-only, by later calls.
const ImgFaxCode kFaxWhiteCodes[91] = {
    {0, 8, 0x35},    {1, 6, 0x7},     {2, 4, 0x7},     {3, 4, 0x8},     {4, 4, 0xB},     {5, 4, 0xC},
    {6, 4, 0xE},     {7, 4, 0xF},     {8, 5, 0x13},    {9, 5, 0x14},    {10, 5, 0x7},    {11, 5, 0x8},
    {12, 6, 0x8},    {13, 6, 0x3},    {14, 6, 0x34},   {15, 6, 0x35},   {16, 6, 0x2A},   {17, 6, 0x2B},
    {18, 7, 0x27},   {19, 7, 0xC},    {20, 7, 0x8},    {21, 7, 0x17},   {22, 7, 0x3},    {23, 7, 0x4},
    {24, 7, 0x28},   {25, 7, 0x2B},   {26, 7, 0x13},   {27, 7, 0x24},   {28, 7, 0x18},   {29, 8, 0x2},
    {30, 8, 0x3},    {31, 8, 0x1A},   {32, 8, 0x1B},   {33, 8, 0x12},   {34, 8, 0x13},   {35, 8, 0x14},
    {36, 8, 0x15},   {37, 8, 0x16},   {38, 8, 0x17},   {39, 8, 0x28},   {40, 8, 0x29},   {41, 8, 0x2A},
    {42, 8, 0x2B},   {43, 8, 0x2C},   {44, 8, 0x2D},   {45, 8, 0x4},    {46, 8, 0x5},    {47, 8, 0xA},
    {48, 8, 0xB},    {49, 8, 0x52},   {50, 8, 0x53},   {51, 8, 0x54},   {52, 8, 0x55},   {53, 8, 0x24},
    {54, 8, 0x25},   {55, 8, 0x58},   {56, 8, 0x59},   {57, 8, 0x5A},   {58, 8, 0x5B},   {59, 8, 0x4A},
    {60, 8, 0x4B},   {61, 8, 0x32},   {62, 8, 0x33},   {63, 8, 0x34},   {64, 5, 0x1B},   {128, 5, 0x12},
    {192, 6, 0x17},  {256, 7, 0x37},  {320, 8, 0x36},  {384, 8, 0x37},  {448, 8, 0x64},  {512, 8, 0x65},
    {576, 8, 0x68},  {640, 8, 0x67},  {704, 9, 0xCC},  {768, 9, 0xCD},  {832, 9, 0xD2},  {896, 9, 0xD3},
    {960, 9, 0xD4},  {1024, 9, 0xD5}, {1088, 9, 0xD6}, {1152, 9, 0xD7}, {1216, 9, 0xD8}, {1280, 9, 0xD9},
    {1344, 9, 0xDA}, {1408, 9, 0xDB}, {1472, 9, 0x98}, {1536, 9, 0x99}, {1600, 9, 0x9A}, {1664, 6, 0x18},
    {1728, 9, 0x9B},
};

// Row order matters in both colour tables, because the encoder computes the index: run % 64 for
// the terminating code and 63 + run / 64 for the make-up code. A run of 200 takes row 66 (192),
// then row 8.
const ImgFaxCode kFaxBlackCodes[91] = {
    {0, 10, 0x37},    {1, 3, 0x2},      {2, 2, 0x3},      {3, 2, 0x2},      {4, 3, 0x3},      {5, 4, 0x3},
    {6, 4, 0x2},      {7, 5, 0x3},      {8, 6, 0x5},      {9, 6, 0x4},      {10, 7, 0x4},     {11, 7, 0x5},
    {12, 7, 0x7},     {13, 8, 0x4},     {14, 8, 0x7},     {15, 9, 0x18},    {16, 10, 0x17},   {17, 10, 0x18},
    {18, 10, 0x8},    {19, 11, 0x67},   {20, 11, 0x68},   {21, 11, 0x6C},   {22, 11, 0x37},   {23, 11, 0x28},
    {24, 11, 0x17},   {25, 11, 0x18},   {26, 12, 0xCA},   {27, 12, 0xCB},   {28, 12, 0xCC},   {29, 12, 0xCD},
    {30, 12, 0x68},   {31, 12, 0x69},   {32, 12, 0x6A},   {33, 12, 0x6B},   {34, 12, 0xD2},   {35, 12, 0xD3},
    {36, 12, 0xD4},   {37, 12, 0xD5},   {38, 12, 0xD6},   {39, 12, 0xD7},   {40, 12, 0x6C},   {41, 12, 0x6D},
    {42, 12, 0xDA},   {43, 12, 0xDB},   {44, 12, 0x54},   {45, 12, 0x55},   {46, 12, 0x56},   {47, 12, 0x57},
    {48, 12, 0x64},   {49, 12, 0x65},   {50, 12, 0x52},   {51, 12, 0x53},   {52, 12, 0x24},   {53, 12, 0x37},
    {54, 12, 0x38},   {55, 12, 0x27},   {56, 12, 0x28},   {57, 12, 0x58},   {58, 12, 0x59},   {59, 12, 0x2B},
    {60, 12, 0x2C},   {61, 12, 0x5A},   {62, 12, 0x66},   {63, 12, 0x67},   {64, 10, 0xF},    {128, 12, 0xC8},
    {192, 12, 0xC9},  {256, 12, 0x5B},  {320, 12, 0x33},  {384, 12, 0x34},  {448, 12, 0x35},  {512, 13, 0x6C},
    {576, 13, 0x6D},  {640, 13, 0x4A},  {704, 13, 0x4B},  {768, 13, 0x4C},  {832, 13, 0x4D},  {896, 13, 0x72},
    {960, 13, 0x73},  {1024, 13, 0x74}, {1088, 13, 0x75}, {1152, 13, 0x76}, {1216, 13, 0x77}, {1280, 13, 0x52},
    {1344, 13, 0x53}, {1408, 13, 0x54}, {1472, 13, 0x55}, {1536, 13, 0x5A}, {1600, 13, 0x5B}, {1664, 13, 0x64},
    {1728, 13, 0x65},
};

// Indexed by run / 64 - 28, so the order matters here too: a run of 2000 gives 31 and row 3
// (1984), then 16 as a terminating code. The last row, 2560, is what the encoder repeats for
// longer runs.
const ImgFaxCode kFaxExtendedCodes[13] = {
    {1792, 11, 0x8},  {1856, 11, 0xC},  {1920, 11, 0xD},  {1984, 12, 0x12}, {2048, 12, 0x13},
    {2112, 12, 0x14}, {2176, 12, 0x15}, {2240, 12, 0x16}, {2304, 12, 0x17}, {2368, 12, 0x1C},
    {2432, 12, 0x1D}, {2496, 12, 0x1E}, {2560, 12, 0x1F},
};

namespace {

using RunTable = std::array<ImgFaxRunEntry, 1 << kFaxRunBits>;

// Writes a code to every index that begins with its bits, whatever follows them. No code is a
// prefix of another, so the ranges never overlap and the order of entry does not matter.
void enter(RunTable& table, const ImgFaxCode* codes, int count) {
  for (int i = 0; i < count; ++i) {
    const ImgFaxCode& c = codes[i];
    const int free = kFaxRunBits - c.length;
    // White run 2 is 0111 in 4 bits: 9 bits stay free, first is 7 << 9 = 3584, and entries 3584 to
    // 4095 get it. A 13-bit black code fills a single entry.
    const int first = c.bits << free;
    for (int k = 0; k < 1 << free; ++k) table[first + k] = {c.run, c.length};
  }
}

RunTable buildRuns(const ImgFaxCode (&codes)[91]) {
  // Zeroed first, since entries no code reaches must keep length 0: readRun takes that as the sign
  // to count zero bits for an EOL.
  RunTable table{};
  enter(table, codes, 91);
  // These start with seven zero bits and the colour codes with six at most, so they fit into
  // either table without a clash.
  enter(table, kFaxExtendedCodes, 13);
  return table;
}

std::array<ImgFaxModeEntry, 1 << kFaxModeBits> buildModes() {
  struct Mode {
    ImgFaxMode mode;
    std::int8_t offset;
    std::uint8_t length;
    std::uint8_t bits;
  };
  constexpr Mode kModes[] = {
      {ImgFaxMode::Pass, 0, 4, 0x1},      {ImgFaxMode::Horizontal, 0, 3, 0x1}, {ImgFaxMode::Vertical, 0, 1, 0x1},
      {ImgFaxMode::Vertical, 1, 3, 0x3},  {ImgFaxMode::Vertical, 2, 6, 0x3},   {ImgFaxMode::Vertical, 3, 7, 0x3},
      {ImgFaxMode::Vertical, -1, 3, 0x2}, {ImgFaxMode::Vertical, -2, 6, 0x2},  {ImgFaxMode::Vertical, -3, 7, 0x2},
      {ImgFaxMode::Extension, 0, 7, 0x1}, {ImgFaxMode::Zeros, 0, 0, 0x0},
  };
  std::array<ImgFaxModeEntry, 1 << kFaxModeBits> table{};
  for (const Mode& m : kModes) {
    // Zeros is stored with length 0 so that the decoder consumes nothing and zerosToOne can count
    // all the zeros, but it must be placed as a 7-bit code. With its stored length it would fill
    // all 128 entries and, coming last, overwrite the other modes.
    const int length = m.mode == ImgFaxMode::Zeros ? kFaxModeBits : m.length;
    const int free = kFaxModeBits - length;
    for (int k = 0; k < 1 << free; ++k) table[(m.bits << free) + k] = {m.mode, m.offset, m.length};
  }
  return table;
}

std::array<std::uint8_t, 256> buildReversed() {
  std::array<std::uint8_t, 256> table{};
  for (int v = 0; v < 256; ++v) {
    int r = 0;
    // Bit b moves to bit 7 - b, so 0x35 becomes 0xAC.
    for (int b = 0; b < 8; ++b) r |= ((v >> b) & 1) << (7 - b);
    table[v] = static_cast<std::uint8_t>(r);
  }
  return table;
}

}  // namespace

const ImgFaxRunEntry* imgFaxWhiteRuns() {
  // A function-local static is initialised once, even with concurrent first calls, and the pointer
  // returned stays valid until static objects are destroyed at exit.
  static const RunTable table = buildRuns(kFaxWhiteCodes);
  return table.data();
}

const ImgFaxRunEntry* imgFaxBlackRuns() {
  static const RunTable table = buildRuns(kFaxBlackCodes);
  return table.data();
}

const ImgFaxModeEntry* imgFaxModes() {
  static const auto table = buildModes();
  return table.data();
}

const std::uint8_t* imgFaxReversedBytes() {
  static const auto table = buildReversed();
  return table.data();
}
