/*
 * Converts single characters between VUD, JIS, Shift-JIS and EUC, and hands out 256-entry tables
 * between EBCDIC and JIS X 0201 bytes. Runs of codes are expanded into lookup tables on first use
 * and then kept for the life of the process. A conversion that has exceptions looks in the sorted
 * exception tables first and falls back on row arithmetic. Tables C and D come from built-in runs;
 * A and B come from installed files that pass checkTableFile, or else from built-in pairs; E1 and
 * E2 are the inverses of whichever A and B are in force.
 */
#include "kanji/code_tables.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

#include "w32base/w32base.h"

namespace smdakanji {

namespace {

// A run of codes: first to last map to value, value + 1 ...
struct Run {
  std::uint16_t first;
  std::uint16_t last;
  std::uint16_t value;
};

// Both ends of a run are included: {0x81, 0x8A, 0xB1} takes 0x81 to 0xB1 and 0x8A to 0xBA. A byte
// in no run, such as 0x04, has no mapping. Values must stay distinct, because invert turns the
// table round.
constexpr Run kKanaRuns[] = {
    {0x00, 0x03, 0x00}, {0x05, 0x05, 0x09}, {0x07, 0x07, 0x7F}, {0x0B, 0x13, 0x0B}, {0x15, 0x15, 0x0A},
    {0x16, 0x16, 0x08}, {0x18, 0x19, 0x18}, {0x1C, 0x1F, 0x1C}, {0x26, 0x26, 0x17}, {0x27, 0x27, 0x1B},
    {0x2D, 0x2F, 0x05}, {0x32, 0x32, 0x16}, {0x37, 0x37, 0x04}, {0x3C, 0x3D, 0x14}, {0x3F, 0x3F, 0x1A},
    {0x40, 0x40, 0x20}, {0x41, 0x49, 0xA1}, {0x4A, 0x4A, 0x5B}, {0x4B, 0x4B, 0x2E}, {0x4C, 0x4C, 0x3C},
    {0x4D, 0x4D, 0x28}, {0x4E, 0x4E, 0x2B}, {0x4F, 0x4F, 0x21}, {0x50, 0x50, 0x26}, {0x51, 0x56, 0xAA},
    {0x58, 0x58, 0xB0}, {0x5A, 0x5A, 0x5D}, {0x5B, 0x5B, 0x5C}, {0x5C, 0x5C, 0x2A}, {0x5D, 0x5D, 0x29},
    {0x5E, 0x5E, 0x3B}, {0x5F, 0x5F, 0x5E}, {0x60, 0x60, 0x2D}, {0x61, 0x61, 0x2F}, {0x6A, 0x6A, 0x7C},
    {0x6B, 0x6B, 0x2C}, {0x6C, 0x6C, 0x25}, {0x6D, 0x6D, 0x5F}, {0x6E, 0x6F, 0x3E}, {0x79, 0x79, 0x60},
    {0x7A, 0x7A, 0x3A}, {0x7B, 0x7B, 0x23}, {0x7C, 0x7C, 0x40}, {0x7D, 0x7D, 0x27}, {0x7E, 0x7E, 0x3D},
    {0x7F, 0x7F, 0x22}, {0x81, 0x8A, 0xB1}, {0x8C, 0x9A, 0xBB}, {0x9D, 0x9F, 0xCA}, {0xA1, 0xA1, 0x7E},
    {0xA2, 0xAA, 0xCD}, {0xAC, 0xAF, 0xD6}, {0xBA, 0xBF, 0xDA}, {0xC0, 0xC0, 0x7B}, {0xC1, 0xC9, 0x41},
    {0xD0, 0xD0, 0x7D}, {0xD1, 0xD9, 0x4A}, {0xE0, 0xE0, 0x24}, {0xE2, 0xE9, 0x53}, {0xF0, 0xF9, 0x30},
};

// Differs from the kana table in more than the letters: 0x5B and 0xE0 give 0x24 and 0x5C here, but
// 0x5C and 0x24 there.
constexpr Run kLowerRuns[] = {
    {0x00, 0x03, 0x00}, {0x05, 0x05, 0x09}, {0x07, 0x07, 0x7F}, {0x0B, 0x13, 0x0B}, {0x15, 0x15, 0x0A},
    {0x16, 0x16, 0x08}, {0x18, 0x19, 0x18}, {0x1C, 0x1F, 0x1C}, {0x26, 0x26, 0x17}, {0x27, 0x27, 0x1B},
    {0x2D, 0x2F, 0x05}, {0x32, 0x32, 0x16}, {0x37, 0x37, 0x04}, {0x3C, 0x3D, 0x14}, {0x3F, 0x3F, 0x1A},
    {0x40, 0x40, 0x20}, {0x4A, 0x4A, 0x5B}, {0x4B, 0x4B, 0x2E}, {0x4C, 0x4C, 0x3C}, {0x4D, 0x4D, 0x28},
    {0x4E, 0x4E, 0x2B}, {0x4F, 0x4F, 0x21}, {0x50, 0x50, 0x26}, {0x5A, 0x5A, 0x5D}, {0x5B, 0x5B, 0x24},
    {0x5C, 0x5C, 0x2A}, {0x5D, 0x5D, 0x29}, {0x5E, 0x5E, 0x3B}, {0x5F, 0x5F, 0x5E}, {0x60, 0x60, 0x2D},
    {0x61, 0x61, 0x2F}, {0x6A, 0x6A, 0x7C}, {0x6B, 0x6B, 0x2C}, {0x6C, 0x6C, 0x25}, {0x6D, 0x6D, 0x5F},
    {0x6E, 0x6F, 0x3E}, {0x79, 0x79, 0x60}, {0x7A, 0x7A, 0x3A}, {0x7B, 0x7B, 0x23}, {0x7C, 0x7C, 0x40},
    {0x7D, 0x7D, 0x27}, {0x7E, 0x7E, 0x3D}, {0x7F, 0x7F, 0x22}, {0x81, 0x89, 0x61}, {0x91, 0x99, 0x6A},
    {0xA1, 0xA1, 0x7E}, {0xA2, 0xA9, 0x73}, {0xC0, 0xC0, 0x7B}, {0xC1, 0xC9, 0x41}, {0xD0, 0xD0, 0x7D},
    {0xD1, 0xD9, 0x4A}, {0xE0, 0xE0, 0x5C}, {0xE2, 0xE9, 0x53}, {0xF0, 0xF9, 0x30},
};

// Table D: VUD codes whose JIS code is not the VUD code less 0x8080. The
// last 44 rows are the 22 kanji pairs that the 1983 JIS edition exchanged:
// VUD keeps them at their 1978 positions.
constexpr Run kTableD[] = {
    {0x76A7, 0x76A7, 0x224C}, {0x76A8, 0x76A8, 0x2268}, {0x76A9, 0x76A9, 0x2262}, {0x76AA, 0x76AA, 0x2261},
    {0x76D1, 0x76D1, 0x2272}, {0x76D3, 0x76D3, 0x2273}, {0x7CC0, 0x7CC0, 0x283A}, {0x7CC1, 0x7CC4, 0x2823},
    {0x7CC5, 0x7CC5, 0x2828}, {0x7CC6, 0x7CC6, 0x282A}, {0x7CC7, 0x7CC7, 0x2827}, {0x7CC8, 0x7CC8, 0x2829},
    {0x7CC9, 0x7CC9, 0x282B}, {0x7CCA, 0x7CCC, 0x2837}, {0x7CCD, 0x7CCD, 0x2840}, {0x7CCE, 0x7CCE, 0x283B},
    {0x7CD1, 0x7CD2, 0x2821}, {0x7CE6, 0x7CE9, 0x282E}, {0x7CF1, 0x7CF1, 0x2833}, {0x7CF2, 0x7CF2, 0x2835},
    {0x7CF3, 0x7CF3, 0x2832}, {0x7CF4, 0x7CF4, 0x2834}, {0x7CF5, 0x7CF5, 0x2836}, {0x7CF6, 0x7CF7, 0x282C},
    {0x7FA1, 0x7FA1, 0x283F}, {0x7FA2, 0x7FA4, 0x283C}, {0x7FD0, 0x7FD7, 0x223A}, {0x7FD8, 0x7FD9, 0x224A},
    {0x7FDA, 0x7FDD, 0x224D}, {0x7FDE, 0x7FE2, 0x225C}, {0x7FE3, 0x7FE7, 0x2263}, {0x7FE8, 0x7FE9, 0x2269},
    {0x7FEA, 0x7FEF, 0x2274}, {0x7FF0, 0x7FF0, 0x227E}, {0xB0B3, 0xB0B3, 0x724D}, {0xB2A9, 0xB2A9, 0x7274},
    {0xB3C2, 0xB3C2, 0x695A}, {0xB3C9, 0xB3C9, 0x5978}, {0xB3F6, 0xB3F6, 0x635E}, {0xB4C3, 0xB4C3, 0x5E75},
    {0xB4D2, 0xB4D2, 0x6B5D}, {0xB7DB, 0xB7DB, 0x7074}, {0xB9DC, 0xB9DC, 0x6268}, {0xBCC9, 0xBCC9, 0x6922},
    {0xBFD9, 0xBFD9, 0x7057}, {0xC1A8, 0xC1A8, 0x6C4D}, {0xC4DB, 0xC4DB, 0x5464}, {0xC5D7, 0xC5D7, 0x626A},
    {0xC5EE, 0xC5EE, 0x5B6D}, {0xC5F3, 0xC5F3, 0x5E39}, {0xC6F6, 0xC6F6, 0x6D6E}, {0xC7E8, 0xC7E8, 0x6A24},
    {0xC9B0, 0xC9B0, 0x5B58}, {0xCBF9, 0xCBF9, 0x5056}, {0xCCF9, 0xCCF9, 0x692E}, {0xCFB6, 0xCFB6, 0x6446},
    {0xD0D6, 0xD0D6, 0x4B79}, {0xD4E4, 0xD4E4, 0x445B}, {0xD9F8, 0xD9F8, 0x3349}, {0xDBD8, 0xDBD8, 0x4930},
    {0xDBED, 0xDBED, 0x456E}, {0xDEB9, 0xDEB9, 0x4573}, {0xDEF5, 0xDEF5, 0x3443}, {0xE2E8, 0xE2E8, 0x395C},
    {0xE2EA, 0xE2EA, 0x4557}, {0xE3DE, 0xE3DE, 0x3376}, {0xE4C6, 0xE4C6, 0x4F36}, {0xE9A2, 0xE9A2, 0x3C49},
    {0xE9AE, 0xE9AE, 0x4C79}, {0xE9DA, 0xE9DA, 0x3342}, {0xEAA4, 0xEAA4, 0x4768}, {0xEBDD, 0xEBDD, 0x3452},
    {0xECCD, 0xECCD, 0x4128}, {0xEDEE, 0xEDEE, 0x4676}, {0xF0D7, 0xF0D7, 0x3F59}, {0xF0F4, 0xF0F4, 0x375B},
    {0xF2CD, 0xF2CD, 0x3033}, {0xF2F4, 0xF2F4, 0x3229},
};

// Pairs of tables A and B known beyond what table D implies (the complete
// tables come with an installation).
constexpr CodePair kKnownA[] = {
    {0x43EE, 0xD1CB}, {0x44A4, 0xF4A5}, {0x71A1, 0xFAE1}, {0x74A1, 0xFAAC}, {0xFDF1, 0xF7D6},
};
// The values are code set 3 codes. The first pair answers the first pair of table A: 0x43EE takes
// two-byte 0xD1CB, so VUD 0xD1CB gets 0xA3EE, the code that row arithmetic gives 0x43EE (0x43 +
// 0x60 = 0xA3).
constexpr CodePair kKnownB[] = {
    {0xD1CB, 0xA3EE},
    {0xF4A1, 0xA7C8},
    {0xFAA1, 0xD7A1},
    {0xFDFE, 0xD5B6},
};

// Run ends index the table unchecked, so they must lie below 256.
std::array<std::uint8_t, 256> expandRuns(std::span<const Run> runs) {
  std::array<std::uint8_t, 256> table;
  // 0xFF stands for "no mapping", so no run may yield it as a real value.
  table.fill(0xFF);
  for (const Run& r : runs)
    for (unsigned c = r.first; c <= r.last; ++c) table[c] = static_cast<std::uint8_t>(r.value + (c - r.first));
  return table;
}

// The exact inverse of a forward table; kana also maps 0xA0 to the space.
std::array<std::uint8_t, 256> invert(const std::array<std::uint8_t, 256>& forward, bool kana) {
  std::array<std::uint8_t, 256> table;
  table.fill(0xFF);
  // A JIS byte that no EBCDIC byte reaches keeps 0xFF. If two EBCDIC bytes shared a value, the
  // higher one would win.
  for (unsigned e = 0; e < 256; ++e)
    if (forward[e] != 0xFF) table[forward[e]] = static_cast<std::uint8_t>(e);
  // No kana run yields 0xA0, so this overwrites nothing. It does not round-trip: 0x40 goes forward
  // to 0x20.
  if (kana) table[0xA0] = 0x40;
  return table;
}

// Members are initialized in the order declared, so kana and lower must stay above the reverse
// tables computed from them.
struct SingleByteTables {
  std::array<std::uint8_t, 256> kana = expandRuns(kKanaRuns);
  std::array<std::uint8_t, 256> lower = expandRuns(kLowerRuns);
  std::array<std::uint8_t, 256> kanaReverse = invert(kana, true);
  std::array<std::uint8_t, 256> lowerReverse = invert(lower, false);
};

const SingleByteTables& singleByteTables() {
  static const SingleByteTables tables;
  return tables;
}

// The EUC code that the row arithmetic gives a VUD code outside the tables
// (both bytes with bit 7 set); cs3 tells code set 3. Gives 1 for rows 0xF7
// and 0xF9.
int vudRowToEuc(std::uint16_t vud, std::uint16_t* euc, bool* cs3) {
  // The caller must have checked the row, as one below 0x41 would pass through unchanged. When the
  // result is 1, *euc is not written.
  const unsigned row = vud >> 8, cell = vud & 0xFF;
  unsigned out = row;
  *cs3 = false;
  // Rows 0x41-0x75 become 0xA1-0xD5: VUD 0x41A1 gives 0xA1A1 in code set 3.
  if (row >= 0x41 && row <= 0x75) {
    out = row + 0x60, *cs3 = true;
  } else if (row >= 0x76 && row <= 0x78) {
    // Rows 0x76-0x78 take the two-byte rows 0xF7-0xF9, so VUD rows of those numbers cannot keep
    // their place: 0xF8 moves to code set 3 and the other two have no code.
    out = row + 0x81;
  } else if (row >= 0x79 && row <= 0xA0) {
    // Rows 0x79-0xA0 become 0xD6-0xFD, going on where the first range stopped at 0xD5.
    out = row + 0x5D, *cs3 = true;
  } else if (row == 0xF8) {
    out = 0xFE, *cs3 = true;
  } else if (row == 0xF7 || row == 0xF9) {
    return 1;
  }
  *euc = static_cast<std::uint16_t>(out << 8 | cell);
  return 0;
}

// {0x7CC1, 0x7CC4, 0x2823} becomes four pairs, from 0x7CC1 with 0x2823 to 0x7CC4 with 0x2826.
std::vector<CodePair> expandPairs(std::span<const Run> runs) {
  std::vector<CodePair> pairs;
  for (const Run& r : runs)
    for (unsigned c = r.first; c <= r.last; ++c)
      pairs.push_back({static_cast<std::uint16_t>(c), static_cast<std::uint16_t>(r.value + (c - r.first))});
  return pairs;
}

// Leaves strictly ascending keys, which the binary searches need. std::sort does not keep the
// order of equal keys, so pairs that share a key should agree in value; otherwise it is not fixed
// which one survives.
void sortByKey(std::vector<CodePair>& pairs) {
  std::sort(pairs.begin(), pairs.end(), [](const CodePair& x, const CodePair& y) { return x.key < y.key; });
  pairs.erase(
      std::unique(pairs.begin(), pairs.end(), [](const CodePair& x, const CodePair& y) { return x.key == y.key; }),
      pairs.end());
}

// The swapped pairs are in the order of the old keys and must be sorted again. Keys that share a
// value would shrink to one.
std::vector<CodePair> inverse(std::span<const CodePair> pairs) {
  std::vector<CodePair> out;
  for (const CodePair& p : pairs) out.push_back({p.value, p.key});
  sortByKey(out);
  return out;
}

// d must be sorted by key. The zero in the probe plays no part in the comparison.
bool inTable(std::span<const CodePair> d, std::uint16_t key) {
  return std::binary_search(d.begin(), d.end(), CodePair{key, 0},
                            [](const CodePair& x, const CodePair& y) { return x.key < y.key; });
}

// What table D implies for tables A and B: each code of D goes to the EUC
// code of its JIS code, and the VUD code that held that EUC code by the row
// arithmetic takes the place the first code had (A when two-byte, B when of
// code set 3). The exchanged kanji pair among themselves.
void addTableDPairs(const std::vector<CodePair>& d, std::vector<CodePair>* a, std::vector<CodePair>* b) {
  // For example 0x7CC1 has JIS 0x2823, so A gets 0x7CC1 to 0xA8A3. Row arithmetic puts 0x7CC1 at
  // 0xD9C1 in code set 3, so B gets 0xA8A3 to 0xD9C1.
  for (const CodePair& p : d) {
    const std::uint16_t euc = static_cast<std::uint16_t>(p.value | 0x8080);
    a->push_back({p.key, euc});
    // An exchanged kanji ends here: 0xB0B3 goes to 0xF2CD, which has its own row in D leading back
    // to 0xB0B3. A second pair would give that key twice.
    if (inTable(d, euc)) continue;
    std::uint16_t home = 0;
    bool cs3 = false;
    if (vudRowToEuc(p.key, &home, &cs3) != 0) continue;
    (cs3 ? b : a)->push_back({euc, home});
  }
}

// Reads an installed table file; empty when absent or refused (a refusal
// is reported in the Application log).
std::vector<CodePair> installedTable(const std::filesystem::path& path, std::size_t pairs) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) return {};
  std::ifstream in(path, std::ios::binary);
  // One byte more than a correct file holds, so that a longer file shows up as a wrong size
  // instead of being cut to fit.
  std::vector<std::uint8_t> bytes(pairs * 4 + 1);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A short or unopened file sets failbit, not badbit, and is refused below by its size.
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  const std::string why = in.bad() ? "cannot be read" : checkTableFile(bytes, pairs);
  if (!why.empty()) {
    const std::string text = "kanji table file refused, built-in table kept: " + path.filename().string() + ": " + why;
    HANDLE log = RegisterEventSourceA(nullptr, "Q9TVSMDA");
    LPCSTR strings[] = {text.c_str()};
    if (log) {
      ReportEventA(log, EVENTLOG_WARNING_TYPE, 0, 1, nullptr, 1, 0, strings, nullptr);
      DeregisterEventSource(log);
    }
    return {};
  }
  // No sort is needed here, since checkTableFile has made sure that the keys ascend.
  std::vector<CodePair> out;
  for (std::size_t i = 0; i < pairs; ++i) {
    const std::uint8_t* q = &bytes[i * 4];
    out.push_back({static_cast<std::uint16_t>(q[0] << 8 | q[1]), static_cast<std::uint16_t>(q[2] << 8 | q[3])});
  }
  return out;
}

std::filesystem::path tableFolder() {
  // ZUN_HOME set to an empty string counts as unset, and HOME is used instead.
  const char* home = std::getenv("ZUN_HOME");
  const char* user = std::getenv("HOME");
  std::filesystem::path folder =
      home && *home ? std::filesystem::path(home) : std::filesystem::path(user ? user : "") / ".local/share/zun";
  return folder / "formdef" / "tables";
}

// view holds spans into the six vectors, so these must not change once it is set, and a copied
// store would still view the original's vectors.
struct TableStore {
  std::vector<CodePair> a, b, c, d, e1, e2;
  ExceptionTables view;

  // The order matters: d must be sorted before addTableDPairs searches it, and e1 and e2 can be
  // made only when a and b are final.
  TableStore() {
    d = expandPairs(kTableD);
    sortByKey(d);
    c = inverse(d);
    a = installedTable(tableFolder() / "VUDEUCA.tbl", kTableAPairs);
    b = installedTable(tableFolder() / "VUDEUCB.tbl", kTableBPairs);
    // The two tables fall back separately: a good file for A stays in use when the one for B is
    // absent or refused.
    if (a.empty() || b.empty()) {
      std::vector<CodePair> builtA(std::begin(kKnownA), std::end(kKnownA));
      std::vector<CodePair> builtB(std::begin(kKnownB), std::end(kKnownB));
      addTableDPairs(d, &builtA, &builtB);
      sortByKey(builtA);
      sortByKey(builtB);
      if (a.empty()) a = std::move(builtA);
      if (b.empty()) b = std::move(builtB);
    }
    e1 = inverse(a);
    e2 = inverse(b);
    view = {a, b, c, d, e1, e2};
  }
};

// On a miss *value is left alone, so a caller can go on to fill it by arithmetic.
bool find(std::span<const CodePair> table, std::uint16_t key, std::uint16_t* value) {
  auto it =
      std::lower_bound(table.begin(), table.end(), key, [](const CodePair& p, std::uint16_t k) { return p.key < k; });
  if (it == table.end() || it->key != key) return false;
  *value = it->value;
  return true;
}

bool isSjisLead(unsigned b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
bool isSjisTrail(unsigned b) { return b >= 0x40 && b <= 0xFC && b != 0x7F; }
bool isEucByte(unsigned b) { return b >= 0xA1 && b <= 0xFE; }

// Shift-JIS to JIS (rows 0x7F-0x98 are the user-defined area); -1 invalid.
int sjisToJis(std::uint16_t sjis, unsigned* row, unsigned* cell) {
  // 0x889F shows the steps: lead 0x88 gives row 0x2F, the trail drops to 0x9E and so moves to row
  // 0x30, cell 0x21, which makes JIS 0x3021.
  const unsigned lead = sjis >> 8;
  unsigned trail = sjis & 0xFF;
  if (!isSjisLead(lead) || !isSjisTrail(trail)) return -1;
  *row = (lead > 0x9F ? lead - 0xB1 : lead - 0x71) * 2 + 1;
  // Trail bytes skip 0x7F; closing that gap makes the cells run on without a break.
  if (trail > 0x7F) --trail;
  // Each lead byte covers two rows, and trails from here on belong to the second.
  if (trail >= 0x9E) {
    ++*row;
    *cell = trail - 0x7D;
  } else {
    *cell = trail - 0x1F;
  }
  return 0;
}

}  // namespace

const std::uint8_t* forwardTable(int selector) {
  if (selector == 1) return singleByteTables().kana.data();
  if (selector == 2 || selector == 3) return singleByteTables().lower.data();
  return nullptr;
}

const std::uint8_t* reverseTable(int selector) {
  if (selector == 1) return singleByteTables().kanaReverse.data();
  if (selector == 2 || selector == 3) return singleByteTables().lowerReverse.data();
  return nullptr;
}

// The first call reads the installed files. Files put in place later have no effect until the
// process starts again.
const ExceptionTables& exceptionTables() {
  static const TableStore store;
  return store.view;
}

std::string checkTableFile(std::span<const std::uint8_t> bytes, std::size_t pairs) {
  if (bytes.size() != pairs * 4) return "size is not " + std::to_string(pairs * 4) + " bytes";
  std::vector<std::uint16_t> values;
  // Messages count pairs from 0.
  unsigned previous = 0;
  for (std::size_t i = 0; i < pairs; ++i) {
    const std::uint8_t* q = &bytes[i * 4];
    const unsigned key = q[0] << 8 | q[1];
    if (q[0] < 0x41 || q[0] > 0xFE || !isEucByte(q[1])) return "pair " + std::to_string(i) + ": not a VUD code";
    if (!isEucByte(q[2]) || !isEucByte(q[3])) return "pair " + std::to_string(i) + ": not an EUC code";
    // Strictly ascending keys are what find relies on; a repeated key is refused as well.
    if (i > 0 && key <= previous) return "pair " + std::to_string(i) + ": keys not ascending";
    previous = key;
    values.push_back(static_cast<std::uint16_t>(q[2] << 8 | q[3]));
  }
  // A repeated EUC code would leave two VUD codes for one entry when the table is inverted.
  std::sort(values.begin(), values.end());
  if (std::adjacent_find(values.begin(), values.end()) != values.end()) return "an EUC code given twice";
  return "";
}

int vudToJis(std::uint16_t vud, std::uint16_t* jis) {
  // The first of the two spaces would fail the range check below, whose second byte starts at
  // 0xA1.
  if (vud == 0x4040 || vud == 0xA1A1) {
    *jis = 0x2121;
    return 0;
  }
  const unsigned first = vud >> 8, second = vud & 0xFF;
  if (first < 0x41 || first > 0xFE || !isEucByte(second)) return -1;
  // Table D must come before the range test, because codes such as 0x76A7 lie in rows that the
  // test turns away.
  if (find(exceptionTables().d, vud, jis)) return 0;
  // Rows 0x41-0x7F and 0x9A-0xA0 have no JIS row. Rows 0x80-0x99 pass and become rows 0x00-0x19,
  // which stand for the user-defined area.
  if (vud < 0x80A1 || (vud >= 0x9AA1 && vud <= 0xA1A0)) return 1;
  *jis = static_cast<std::uint16_t>(vud & 0x7F7F);
  return 0;
}

int vudchartosjis(std::uint16_t vud, std::uint16_t* sjis) {
  std::uint16_t jis = 0;
  const int r = vudToJis(vud, &jis);
  if (r != 0) return r;
  unsigned row = jis >> 8;
  const unsigned cell = jis & 0xFF;
  // Moves the user-defined rows to 0x7F-0x98: VUD 0x80A1 is JIS 0x0021, then row 0x7F, and ends as
  // Shift-JIS 0xF040.
  if (row <= 0x19) row += 0x7F;
  unsigned trail = cell + ((row & 1) ? 0x1F : 0x7D);
  // Steps over 0x7F, the reverse of the decrement in sjisToJis.
  if (trail >= 0x7F) ++trail;
  unsigned lead = ((row - 0x21) >> 1) + 0x81;
  if (lead > 0x9F) lead += 0x40;
  *sjis = static_cast<std::uint16_t>(lead << 8 | trail);
  return 0;
}

int sjischartovud(std::uint16_t sjis, std::uint16_t* vud) {
  unsigned row = 0, cell = 0;
  if (sjisToJis(sjis, &row, &cell) != 0) return -1;
  // The space goes to 0x4040; the arithmetic below would give 0xA1A1.
  if (sjis == 0x8140) {
    *vud = 0x4040;
    return 0;
  }
  // Back to rows 0x00-0x19, so that setting bit 7 gives VUD rows 0x80-0x99.
  if (row >= 0x7F && row <= 0x98) row -= 0x7F;
  const std::uint16_t jis = static_cast<std::uint16_t>(row << 8 | cell);
  // 0x849F is JIS 0x2821, which table C sends to 0x7CD1 instead of 0xA8A1.
  if (!find(exceptionTables().c, jis, vud)) *vud = static_cast<std::uint16_t>(jis | 0x8080);
  return 0;
}

int sjischartoeuc(std::uint16_t sjis, std::uint16_t* euc, bool* cs3) {
  unsigned row = 0, cell = 0;
  // User-defined rows 0x7F-0x98 become code set 3 rows 0xDD-0xF6: 0xF040 gives 0xDD21, its second
  // byte with bit 7 clear.
  if (sjisToJis(sjis, &row, &cell) != 0) return -1;
  *cs3 = row >= 0x7F && row <= 0x98;
  *euc = *cs3 ? static_cast<std::uint16_t>((row + 0x5E) << 8 | cell)
              : static_cast<std::uint16_t>((row << 8 | cell) | 0x8080);
  return 0;
}

int euchartosjis(std::uint16_t code, bool cs3, std::uint16_t* sjis) {
  unsigned row = code >> 8, cell = code & 0xFF;
  if (!isEucByte(row) || !isEucByte(cell)) return -1;
  if (cs3) {
    // Code set 3 rows outside these have no place in the Shift-JIS user-defined area.
    if (row < 0xDD || row > 0xF6) return 1;
    row -= 0x5E;
  }
  // An odd row takes the lower trail bytes and an even row the upper: 0xB0A1 becomes row 0x8F and
  // cell 0x9E, then lead 0x88 and trail 0x9F.
  if (row & 1) {
    row -= 0x20;
    cell -= 0x61;
  } else {
    row -= 0x21;
    cell -= 0x03;
  }
  unsigned lead = (row >> 1) + 0x41;
  if (lead >= 0xA0) lead += 0x40;
  // Reached by code set 3 rows, whose leads come out as 0x70-0x7C and must be 0xF0-0xFC.
  if (lead < 0x81) lead += 0x80;
  if (cell >= 0x7F) ++cell;
  *sjis = static_cast<std::uint16_t>(lead << 8 | cell);
  return 0;
}

int vudchartoeuc(std::uint16_t vud, std::uint16_t* euc, bool* cs3) {
  if (vud == 0x4040) {
    *euc = 0xA1A1;
    *cs3 = false;
    return 0;
  }
  const unsigned first = vud >> 8, second = vud & 0xFF;
  if (first < 0x41 || first > 0xFE || !isEucByte(second)) return -1;
  const ExceptionTables& t = exceptionTables();
  // The exceptions must be tried before the row arithmetic, which would give such a code a
  // different EUC code.
  if (find(t.a, vud, euc)) {
    *cs3 = false;
    return 0;
  }
  if (find(t.b, vud, euc)) {
    *cs3 = true;
    return 0;
  }
  return vudRowToEuc(vud, euc, cs3);
}

std::uint16_t euchartovud(std::uint16_t euc, bool cs3) {
  const ExceptionTables& t = exceptionTables();
  std::uint16_t vud = 0;
  // Displaced codes are caught here: with the built-in tables, code set 3 0xD9C1 gives 0xA8A3,
  // where the arithmetic would give 0x7CC1.
  if (find(cs3 ? t.e2 : t.e1, euc, &vud)) return vud;
  const unsigned row = euc >> 8, cell = euc & 0xFF;
  if (!cs3) {
    // VUD 0x4040 and 0xA1A1 share this EUC code, so 0xA1A1 does not survive a round trip.
    if (euc == 0xA1A1) return 0x4040;
    if (row >= 0xF7 && row <= 0xF9) return static_cast<std::uint16_t>((row - 0x81) << 8 | cell);
    return euc;
  }
  // Undoes the two code set 3 ranges of vudRowToEuc; the one row left, 0xFE, is VUD row 0xF8.
  if (row <= 0xD5) return static_cast<std::uint16_t>((row - 0x60) << 8 | cell);
  if (row <= 0xFD) return static_cast<std::uint16_t>((row - 0x5D) << 8 | cell);
  return static_cast<std::uint16_t>(0xF8 << 8 | cell);
}

}  // namespace smdakanji
