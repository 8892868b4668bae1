// Builds the front end's 68 tables and writes them as C++ sources: the class
// maps, the single-byte maps, the VUD single-to-double-byte tables and the
// pair exception tables, at the sizes and offsets of table_layout.
//
// Sources of the data: the class maps and JIS maps as the system defines
// them; the EBCDIC forward tables of the built-in kanji code tables with
// their exact inverses; the ISO 646 national variants from the C library's
// converters; full-width forms and Shift-JIS codes through code page 932;
// and the exception entries that the system states (space entries, the 22
// kanji pairs that JIS X 0208:1983 exchanged, the rows it names).
//
// usage: joq_table_gen <tables.cpp> <resource rows.inc> <symbols.h>
#include <iconv.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "exchanged_kanji.h"
#include "table_layout.h"

namespace {

using Table = std::vector<std::uint8_t>;
using Pair = std::pair<std::uint16_t, std::uint16_t>;  // source code, target code

// ---- class maps -------------------------------------------------------------

struct Run {
  int first, last, cls;
};

Table classMap(std::initializer_list<Run> runs) {
  Table t(512, 0);
  for (const Run& r : runs) {
    for (int b = r.first; b <= r.last; ++b) t[2 * b] = static_cast<std::uint8_t>(r.cls);
  }
  return t;
}

std::map<std::string, Table> classMaps() {
  std::map<std::string, Table> m;
  m["M_646"] = classMap({{0x00, 0xFF, 1}});
  m["M_ASCII"] =
      classMap({{0x00, 0x0D, 7}, {0x0E, 0x0E, 5}, {0x0F, 0x1A, 7}, {0x1B, 0x1B, 4}, {0x1C, 0x1F, 7}, {0x20, 0x7F, 1}});
  m["M_EASCII"] = classMap({{0x00, 0x1F, 7},
                            {0x20, 0x27, 1},
                            {0x28, 0x28, 4},
                            {0x29, 0x29, 5},
                            {0x2A, 0x2F, 1},
                            {0x30, 0x30, 6},
                            {0x31, 0x37, 1},
                            {0x38, 0x38, 4},
                            {0x39, 0xFF, 1}});
  Table ekana = m["M_EASCII"];
  for (Run r : {Run{0x41, 0x49, 2},
                {0x51, 0x56, 2},
                {0x58, 0x58, 2},
                {0x81, 0x8A, 2},
                {0x8C, 0x9A, 2},
                {0x9D, 0x9F, 2},
                {0xA2, 0xAA, 2},
                {0xAC, 0xAF, 2},
                {0xBA, 0xBF, 2}}) {
    for (int b = r.first; b <= r.last; ++b) ekana[2 * b] = 2;
  }
  m["M_EKANA"] = ekana;
  m["M_JIS8"] =
      classMap({{0x00, 0x1A, 7}, {0x1B, 0x1B, 4}, {0x1C, 0x1F, 7}, {0x20, 0xA0, 1}, {0xA1, 0xDF, 2}, {0xE0, 0xFF, 1}});
  m["M_JKANA"] = classMap({{0x00, 0x0E, 7},
                           {0x0F, 0x0F, 6},
                           {0x10, 0x1A, 7},
                           {0x1B, 0x1B, 4},
                           {0x1C, 0x1F, 7},
                           {0x20, 0x20, 1},
                           {0x21, 0x5F, 2},
                           {0x60, 0x7F, 1}});
  m["M_SJIS"] =
      classMap({{0x00, 0x1F, 7}, {0x20, 0x7F, 1}, {0x81, 0x9F, 3}, {0xA0, 0xA0, 1}, {0xA1, 0xDF, 2}, {0xE0, 0xFC, 3}});
  m["M_UJIS"] = classMap({{0x00, 0x1F, 7}, {0x20, 0x7F, 1}, {0x8E, 0x8E, 2}, {0x8F, 0x8F, 4}, {0xA1, 0xFE, 3}});
  m["M_UNICODE"] = classMap({{0x00, 0x00, 7}, {0x01, 0xFF, 3}});
  return m;
}

// ---- single-byte maps ---------------------------------------------------------

constexpr std::uint8_t kNone = 0xFF;

Table noneMap() { return Table(256, kNone); }

// "first-last>value" runs with rising values; every other byte has none.
Table forwardTable(const char* runs) {
  Table t = noneMap();
  std::istringstream in(runs);
  std::string run;
  while (std::getline(in, run, ',')) {
    run.erase(std::remove(run.begin(), run.end(), ' '), run.end());
    const auto gt = run.find('>');
    const std::string keys = run.substr(0, gt);
    const auto dash = keys.find('-');
    const int first = std::stoi(keys.substr(0, dash), nullptr, 16);
    const int last = dash == std::string::npos ? first : std::stoi(keys.substr(dash + 1), nullptr, 16);
    const int value = std::stoi(run.substr(gt + 1), nullptr, 16);
    for (int b = first; b <= last; ++b) t[b] = static_cast<std::uint8_t>(value + b - first);
  }
  return t;
}

// EBCDIC with kana, and EBCDIC with lower-case letters, to JIS X 0201.
const char* kEkanaRuns =
    "00-03>00, 05>09, 07>7F, 0B-13>0B, 15>0A, 16>08, 18-19>18, 1C-1F>1C, 26>17, 27>1B, 2D-2F>05, 32>16, 37>04,"
    "3C-3D>14, 3F>1A, 40>20, 41-49>A1, 4A>5B, 4B>2E, 4C>3C, 4D>28, 4E>2B, 4F>21, 50>26, 51-56>AA, 58>B0, 5A>5D,"
    "5B>5C, 5C>2A, 5D>29, 5E>3B, 5F>5E, 60>2D, 61>2F, 6A>7C, 6B>2C, 6C>25, 6D>5F, 6E-6F>3E, 79>60, 7A>3A, 7B>23,"
    "7C>40, 7D>27, 7E>3D, 7F>22, 81-8A>B1, 8C-9A>BB, 9D-9F>CA, A1>7E, A2-AA>CD, AC-AF>D6, BA-BF>DA, C0>7B,"
    "C1-C9>41, D0>7D, D1-D9>4A, E0>24, E2-E9>53, F0-F9>30";
const char* kEasciiRuns =
    "00-03>00, 05>09, 07>7F, 0B-13>0B, 15>0A, 16>08, 18-19>18, 1C-1F>1C, 26>17, 27>1B, 2D-2F>05, 32>16, 37>04,"
    "3C-3D>14, 3F>1A, 40>20, 4A>5B, 4B>2E, 4C>3C, 4D>28, 4E>2B, 4F>21, 50>26, 5A>5D, 5B>24, 5C>2A, 5D>29, 5E>3B,"
    "5F>5E, 60>2D, 61>2F, 6A>7C, 6B>2C, 6C>25, 6D>5F, 6E-6F>3E, 79>60, 7A>3A, 7B>23, 7C>40, 7D>27, 7E>3D, 7F>22,"
    "81-89>61, 91-99>6A, A1>7E, A2-A9>73, C0>7B, C1-C9>41, D0>7D, D1-D9>4A, E0>5C, E2-E9>53, F0-F9>30";

// Both EBCDIC line feeds (0x15 and 0x25) read as LF; LF is written as 0x25.
constexpr int kEbcdicLf = 0x25;

Table ebcdicForward(const char* runs) {
  Table t = forwardTable(runs);
  t[kEbcdicLf] = 0x0A;
  return t;
}

// The inverse of a forward table over the values lo..hi; LF goes to 0x25.
Table inverse(const Table& forward, int lo, int hi) {
  Table t = noneMap();
  for (int e = 0; e < 256; ++e) {
    const int v = forward[e];
    if (v == kNone || v < lo || v > hi) continue;
    if (t[v] == kNone) t[v] = static_cast<std::uint8_t>(e);
  }
  if (lo <= 0x0A && hi >= 0x0A) t[0x0A] = kEbcdicLf;
  return t;
}

// One byte through the C library's converter; -1 when it has no such
// character.
int convertByte(const char* from, const char* to, std::uint8_t b) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error(std::string("no converter ") + from);
  char in[1] = {static_cast<char>(b)};
  char out[8];
  char* ip = in;
  char* op = out;
  std::size_t il = 1, ol = sizeof out;
  const std::size_t r = iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  if (r == static_cast<std::size_t>(-1) || op - out != 1) return -1;
  return static_cast<std::uint8_t>(out[0]);
}

// The ISO 646 variant to ISO 8859-1; characters that 8859-1 lacks and the
// bytes 0x80-0xFF give 0x5F. The international version is ASCII.
Table iso646To8859(const char* variant) {
  Table t(256, 0x5F);
  for (int b = 0; b < 0x80; ++b) {
    const int v = variant ? convertByte(variant, "ISO-8859-1", static_cast<std::uint8_t>(b)) : b;
    t[b] = static_cast<std::uint8_t>(v < 0 ? 0x5F : v);
  }
  return t;
}

// ISO 8859-1 to the variant: the variant's national positions and
// 0x80-0xFF give 0x5F, every other byte stays.
Table iso8859To646(const Table& to8859) {
  Table t(256, 0x5F);
  for (int b = 0; b < 0x80; ++b) t[b] = to8859[b] == b ? static_cast<std::uint8_t>(b) : 0x5F;
  return t;
}

std::map<std::string, Table> byteMaps() {
  std::map<std::string, Table> m;
  const std::pair<const char*, const char*> variants[] = {{"", nullptr},       {"DA", "ISO646-DK"}, {"DE", "ISO646-DE"},
                                                          {"EN", "ISO646-GB"}, {"ES", "ISO646-ES"}, {"FR", "ISO646-FR"},
                                                          {"IT", "ISO646-IT"}, {"SV", "ISO646-SE"}};
  for (const auto& [suffix, charset] : variants) {
    const Table to8859 = iso646To8859(charset);
    m[std::string("A646") + suffix + "28859"] = to8859;
    m[std::string("A88592646") + suffix] = iso8859To646(to8859);
  }
  Table ascii = noneMap(), jis82jis8 = noneMap(), jis82jis = noneMap(), jkana2jis8 = noneMap();
  for (int b = 0; b < 0x80; ++b) ascii[b] = static_cast<std::uint8_t>(b);
  for (int b = 0; b < 256; ++b) {
    if (b < 0x80 || (b >= 0xA0 && b <= 0xDF)) jis82jis8[b] = static_cast<std::uint8_t>(b);
    // JIS text keeps the kana bytes for the routine that shifts them.
    if ((b < 0x80 && b != 0x1B) || (b >= 0xA1 && b <= 0xDF)) jis82jis[b] = static_cast<std::uint8_t>(b);
    if (b <= 0x20 || b == 0x7F) jkana2jis8[b] = static_cast<std::uint8_t>(b);
    if (b >= 0x21 && b <= 0x5F) jkana2jis8[b] = static_cast<std::uint8_t>(b + 0x80);
  }
  m["ASCII2JIS8"] = ascii;
  // ASCII into JIS text: the shift and escape bytes would change the text's
  // state, so they have no mapping.
  Table ascii2jis = ascii;
  for (int b : {0x0E, 0x0F, 0x1B}) ascii2jis[b] = kNone;
  m["ASCII2JIS"] = ascii2jis;
  m["JIS82JIS8"] = jis82jis8;
  m["JIS82JIS"] = jis82jis;
  m["JKANA2JIS8"] = jkana2jis8;

  const Table ekana2jis8 = ebcdicForward(kEkanaRuns);
  const Table eascii2ascii = ebcdicForward(kEasciiRuns);
  m["EKANA2JIS8"] = ekana2jis8;
  m["EASCII2ASCII"] = eascii2ascii;
  Table ekana2ascii = ekana2jis8;
  for (auto& v : ekana2ascii) {
    if (v != kNone && v >= 0x80) v = kNone;
  }
  m["EKANA2ASCII"] = ekana2ascii;
  m["ASCII2EASCII"] = inverse(eascii2ascii, 0x00, 0x7F);
  m["ASCII2EKANA"] = inverse(ekana2jis8, 0x00, 0x7F);
  Table jis82ekana = inverse(ekana2jis8, 0x00, 0xFF);
  jis82ekana[0xA0] = 0x40;
  m["JIS82EKANA"] = jis82ekana;
  Table jkana2ekana = noneMap(), ekana2jkana = noneMap(), jis82jkana = noneMap();
  for (int b = 0; b < 256; ++b) {
    if (jkana2jis8[b] != kNone) jkana2ekana[b] = jis82ekana[jkana2jis8[b]];
    const int v = ekana2jis8[b];
    if (v != kNone && (v <= 0x20 || v == 0x7F)) ekana2jkana[b] = static_cast<std::uint8_t>(v);
    if (v != kNone && v >= 0xA1 && v <= 0xDF) ekana2jkana[b] = static_cast<std::uint8_t>(v - 0x80);
    if (b <= 0x20 || b == 0x7F) jis82jkana[b] = static_cast<std::uint8_t>(b);
    if (b >= 0xA1 && b <= 0xDF) jis82jkana[b] = static_cast<std::uint8_t>(b - 0x80);
  }
  m["JKANA2EKANA"] = jkana2ekana;
  m["EKANA2JKANA"] = ekana2jkana;
  m["JIS82JKANA"] = jis82jkana;
  return m;
}

// ---- VUD single-to-double-byte tables -------------------------------------------

// Shift-JIS (lead, trail) to JIS X 0208 (row, cell).
std::uint16_t sjisToJis(std::uint16_t sjis) {
  int lead = sjis >> 8, trail = sjis & 0xFF;
  int row = (lead - (lead > 0x9F ? 0xB1 : 0x71)) * 2 + 1;
  if (trail > 0x7F) --trail;
  if (trail >= 0x9E) {
    ++row;
    trail -= 0x7D;
  } else {
    trail -= 0x1F;
  }
  return static_cast<std::uint16_t>((row << 8) | trail);
}

std::uint16_t jisToSjis(std::uint16_t jis) {
  const int row = jis >> 8, cell = jis & 0xFF;
  int trail = cell + ((row & 1) ? 0x1F : 0x7D);
  if (trail >= 0x7F) ++trail;
  int lead = ((row - 0x21) >> 1) + 0x81;
  if (lead > 0x9F) lead += 0x40;
  return static_cast<std::uint16_t>((lead << 8) | trail);
}

// The JIS X 0208 code of a Unicode character through code page 932.
std::uint16_t jisOf(char32_t u) {
  iconv_t cd = iconv_open("CP932", "UTF-32LE");
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("no CP932 converter");
  char in[4] = {static_cast<char>(u & 0xFF), static_cast<char>((u >> 8) & 0xFF), static_cast<char>((u >> 16) & 0xFF),
                0};
  char out[8];
  char* ip = in;
  char* op = out;
  std::size_t il = 4, ol = sizeof out;
  const std::size_t r = iconv(cd, &ip, &il, &op, &ol);
  iconv_close(cd);
  if (r == static_cast<std::size_t>(-1) || op - out != 2) {
    throw std::runtime_error("no double-byte form for U+" + std::to_string(static_cast<unsigned>(u)));
  }
  return sjisToJis(
      static_cast<std::uint16_t>((static_cast<std::uint8_t>(out[0]) << 8) | static_cast<std::uint8_t>(out[1])));
}

// The full-width forms of the half-width katakana U+FF61-U+FF9F.
const char32_t kFullWidthKana[63] = {
    0x3002, 0x300C, 0x300D, 0x3001, 0x30FB, 0x30F2, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9, 0x30E3, 0x30E5,
    0x30E7, 0x30C3, 0x30FC, 0x30A2, 0x30A4, 0x30A6, 0x30A8, 0x30AA, 0x30AB, 0x30AD, 0x30AF, 0x30B1, 0x30B3,
    0x30B5, 0x30B7, 0x30B9, 0x30BB, 0x30BD, 0x30BF, 0x30C1, 0x30C4, 0x30C6, 0x30C8, 0x30CA, 0x30CB, 0x30CC,
    0x30CD, 0x30CE, 0x30CF, 0x30D2, 0x30D5, 0x30D8, 0x30DB, 0x30DE, 0x30DF, 0x30E0, 0x30E1, 0x30E2, 0x30E4,
    0x30E6, 0x30E8, 0x30E9, 0x30EA, 0x30EB, 0x30EC, 0x30ED, 0x30EF, 0x30F3, 0x309B, 0x309C};

constexpr std::uint16_t kVudSpace = 0x4040;

// The VUD double byte of a character given in Unicode (JIS + 0x8080).
std::uint16_t vudOf(char32_t u) { return static_cast<std::uint16_t>(jisOf(u) | 0x8080); }

// The full-width VUD form of an ASCII byte (0 for none).
std::uint16_t fullWidthAscii(int a) {
  if (a == 0x20) return kVudSpace;
  if (a < 0x21 || a > 0x7E) return 0;
  return vudOf(0xFF01 + (a - 0x21));
}

// The full-width VUD form of a JIS X 0201 byte: its Roman half reads 0x5C
// as the yen sign and 0x7E as the overline.
std::uint16_t fullWidthJis8(int j) {
  if (j == 0x20 || j == 0xA0) return kVudSpace;
  if (j == 0x5C) return vudOf(0xFFE5);
  if (j == 0x7E) return vudOf(0xFFE3);
  if (j >= 0x21 && j <= 0x7E) return fullWidthAscii(j);
  if (j >= 0xA1 && j <= 0xDF) return vudOf(kFullWidthKana[j - 0xA1]);
  return 0;
}

Table wordTable(const std::array<std::uint16_t, 256>& codes) {
  Table t(512, 0);
  for (int b = 0; b < 256; ++b) {
    t[2 * b] = static_cast<std::uint8_t>(codes[b] >> 8);
    t[2 * b + 1] = static_cast<std::uint8_t>(codes[b]);
  }
  return t;
}

std::map<std::string, Table> vudMaps(const std::map<std::string, Table>& maps) {
  std::array<std::uint16_t, 256> dv{}, easc{}, ekana{};
  for (int b = 0; b < 256; ++b) {
    dv[b] = fullWidthJis8(b);
    const int a = maps.at("EASCII2ASCII")[b];
    easc[b] = a == kNone ? 0 : fullWidthAscii(a);
    const int k = maps.at("EKANA2JIS8")[b];
    ekana[b] = k == kNone ? 0 : fullWidthJis8(k);
  }
  return {{"VUDDVTBL", wordTable(dv)}, {"EASCII2VUD", wordTable(easc)}, {"EKANA2VUD", wordTable(ekana)}};
}

// ---- pair exception tables -------------------------------------------------------

enum class Side { Jis, Sjis, Euc };

std::uint16_t codeIn(Side side, std::uint16_t jis) {
  switch (side) {
    case Side::Jis:
      return jis;
    case Side::Sjis:
      return jisToSjis(jis);
    case Side::Euc:
      return static_cast<std::uint16_t>(jis | 0x8080);
  }
  return jis;
}

// The kanji pairs from VUD to the other side, and from it to VUD.
std::vector<Pair> outOfVud(Side side) {
  std::vector<Pair> v;
  for (const Pair& p : joqgen::kExchangedKanji) v.push_back({p.first, codeIn(side, p.second)});
  return v;
}
std::vector<Pair> intoVud(Side side) {
  std::vector<Pair> v;
  for (const Pair& p : joqgen::kExchangedKanji) v.push_back({codeIn(side, p.second), p.first});
  return v;
}

void put16LE(Table& t, std::size_t at, std::size_t v) {
  t[at] = static_cast<std::uint8_t>(v);
  t[at + 1] = static_cast<std::uint8_t>(v >> 8);
}

// Writes sorted 4-byte entries at the region, and their lead index when the
// region has one (a walked list has none).
void writeEntries(Table& t, const joqtables::Region& r, std::vector<Pair> pairs) {
  std::sort(pairs.begin(), pairs.end());
  if (4 * (pairs.size() + 1) > r.end - r.at) throw std::runtime_error("entries do not fit");
  std::array<long, 256> first;
  first.fill(-1);
  for (std::size_t n = 0; n < pairs.size(); ++n) {
    const std::size_t p = r.at + 4 * n;
    t[p] = static_cast<std::uint8_t>(pairs[n].first >> 8);
    t[p + 1] = static_cast<std::uint8_t>(pairs[n].first);
    t[p + 2] = static_cast<std::uint8_t>(pairs[n].second >> 8);
    t[p + 3] = static_cast<std::uint8_t>(pairs[n].second);
    if (first[pairs[n].first >> 8] < 0) first[pairs[n].first >> 8] = static_cast<long>(n);
  }
  if (r.index) {
    for (int b = 0; b < 256; ++b) put16LE(t, r.index + 2 * b, first[b] < 0 ? 0 : first[b]);
  }
}

// Writes 2-byte codes at the region, with their index when it has one.
void writeCodes(Table& t, const joqtables::Region& r, std::vector<std::uint16_t> codes) {
  std::sort(codes.begin(), codes.end());
  if (2 * (codes.size() + 1) > r.end - r.at) throw std::runtime_error("codes do not fit");
  std::array<long, 256> first;
  first.fill(-1);
  for (std::size_t n = 0; n < codes.size(); ++n) {
    t[r.at + 2 * n] = static_cast<std::uint8_t>(codes[n] >> 8);
    t[r.at + 2 * n + 1] = static_cast<std::uint8_t>(codes[n]);
    if (first[codes[n] >> 8] < 0) first[codes[n] >> 8] = static_cast<long>(n);
  }
  if (r.index) {
    for (int b = 0; b < 256; ++b) put16LE(t, r.index + 2 * b, first[b] < 0 ? 0 : first[b]);
  }
}

// Lead table of an EUC source (by lead - 0xA0): the VUD first byte of a
// two-byte code that no entry names.
void writeEucLeadTable(Table& t, std::size_t at) {
  for (int lead = 0xA1; lead <= 0xFE; ++lead) {
    t[at + lead - 0xA0] = static_cast<std::uint8_t>(lead >= 0xF7 && lead <= 0xF9 ? lead - 0x81 : lead);
  }
}

// SS3 row table of an EUC source (by second byte - 0xA0).
void writeEucSs3Rows(Table& t, std::size_t at) {
  for (int b = 0xA1; b <= 0xFE; ++b) {
    int v = b <= 0xD5 ? b - 0x60 : b - 0x5D;
    if (b == 0xFE) v = 0xF8;
    t[at + b - 0xA0] = static_cast<std::uint8_t>(v);
  }
}

// SS3 row table of a VUD source (by lead - 0x40): the byte after 0x8F.
void writeVudSs3Rows(Table& t, std::size_t at) {
  for (int lead = 0x41; lead <= 0xA0; ++lead) {
    if (lead <= 0x75) t[at + lead - 0x40] = static_cast<std::uint8_t>(lead + 0x60);
    if (lead >= 0x79) t[at + lead - 0x40] = static_cast<std::uint8_t>(lead + 0x5D);
  }
}

// A 4-byte SS3 list of (VUD code, two bytes after 0x8F), walked or indexed.
std::vector<Pair> ss3(std::initializer_list<Pair> pairs) { return pairs; }

std::map<std::string, Table> exceptionTables() {
  std::map<std::string, Table> m;
  for (const joqtables::Layout& l : joqtables::layouts()) {
    if (l.kind == joqtables::TableKind::Exception) m[std::string(l.name)] = Table(l.size, 0);
  }
  auto region = [](const char* name, std::size_t n) -> const joqtables::Region& {
    return joqtables::findLayout(name)->regions.at(n);
  };
  const Pair sjisSpace{0x8140, kVudSpace}, eucSpace{0xA1A1, kVudSpace};
  auto with = [](std::vector<Pair> v, Pair extra) {
    v.push_back(extra);
    return v;
  };
  // Into VUD: space entries and the kanji pairs read the other way.
  for (const char* name : {"SJJC", "SJJE", "MSJC", "MSJE"}) {
    writeEntries(m[name], region(name, 0), with(intoVud(Side::Sjis), sjisSpace));
  }
  for (const char* name : {"UJJC", "UJJE", "SOJC", "SOJE"}) {
    writeEntries(m[name], region(name, 0), with(intoVud(Side::Euc), eucSpace));
  }
  for (const char* name : {"JIJC", "JIJE"}) writeEntries(m[name], region(name, 0), intoVud(Side::Jis));
  writeCodes(m["JIJC"], region("JIJC", 1), {0x7D75, 0x7D76});
  writeEntries(m["UJJE"], region("UJJE", 1), {});
  writeEucLeadTable(m["UJJC"], 2604);
  writeEucSs3Rows(m["UJJC"], 2700);
  writeEucLeadTable(m["UJJE"], 4868);
  writeEucSs3Rows(m["UJJE"], 4964);
  writeEucLeadTable(m["SOJC"], 712);
  writeEucSs3Rows(m["SOJC"], 808);
  writeEucLeadTable(m["SOJE"], 1988);
  writeEucSs3Rows(m["SOJE"], 2084);

  // Out of VUD.
  for (const char* name : {"JCJI", "JEJI"}) writeEntries(m[name], region(name, 0), outOfVud(Side::Jis));
  writeCodes(m["JCJI"], region("JCJI", 1), {0x7AB8});
  writeCodes(m["JEJI"], region("JEJI", 1), {});
  for (const char* name : {"JCSJ", "JESJ", "JCMS", "JEMS"}) {
    writeEntries(m[name], region(name, 0), outOfVud(Side::Sjis));
  }
  writeCodes(m["JESJ"], region("JESJ", 1), {0xF4A6});
  writeCodes(m["JEMS"], region("JEMS", 1), {});
  writeEntries(m["JCUJ"], region("JCUJ", 0), outOfVud(Side::Euc));
  writeEntries(m["JCUJ"], region("JCUJ", 1), ss3({{0x7AB8, 0xD4A2}}));
  writeVudSs3Rows(m["JCUJ"], 2460);
  writeEntries(m["JEUJ"], region("JEUJ", 0), with(outOfVud(Side::Euc), {0x7AB8, 0xFAAD}));
  writeEntries(m["JEUJ"], region("JEUJ", 1), ss3({{0xFAA1, 0xD7A1}}));
  writeVudSs3Rows(m["JEUJ"], 4868);
  writeEntries(m["JCSO"], region("JCSO", 0), outOfVud(Side::Euc));
  writeEntries(m["JESO"], region("JESO", 0), outOfVud(Side::Euc));
  writeCodes(m["JESO"], region("JESO", 1), {0xF4A1});

  // Windows Shift-JIS to EUC: the row-84 and NEC codes that land on JIS.
  writeEntries(m["MSUJ"], region("MSUJ", 1), {{0x849F, 0xA8A1}, {0xEA9F, 0xF4A1}});
  return m;
}

// ---- output -----------------------------------------------------------------

std::string identifier(std::string_view name) { return "g_" + std::string(name); }

void writeSources(const std::map<std::string, Table>& tables, const std::string& cppPath, const std::string& incPath,
                  const std::string& headerPath) {
  std::ofstream cpp(cppPath), inc(incPath), header(headerPath);
  cpp << "// Generated by joq_table_gen; do not edit.\n#include \"builtin_tables.h\"\n#include \"table_symbols.h\"\n\n"
      << "namespace joqtables {\n\n";
  header
      << "// Generated by joq_table_gen; do not edit. The data of every table.\n#pragma once\n\n#include <cstdint>\n\n"
      << "namespace joqtables {\n";
  inc << "// Generated by joq_table_gen; do not edit. Rows of the resource table.\n";
  std::ostringstream list;
  for (const joqtables::Layout& l : joqtables::layouts()) {
    const Table& t = tables.at(std::string(l.name));
    if (t.size() != l.size) throw std::runtime_error("wrong size of " + std::string(l.name));
    const std::string why = joqtables::checkTable(l, t);
    if (!why.empty()) throw std::runtime_error(std::string(l.name) + ": " + why);
    header << "extern std::uint8_t " << identifier(l.name) << "[" << t.size() << "];\n";
    cpp << "std::uint8_t " << identifier(l.name) << "[" << t.size() << "] = {";
    for (std::size_t i = 0; i < t.size(); ++i) cpp << (i % 24 ? "" : "\n   ") << ' ' << int(t[i]) << ',';
    cpp << "\n};\n";
    list << "    {\"" << l.name << "\", " << identifier(l.name) << ", " << t.size() << "},\n";
    inc << "{RT_RCDATA, \"" << l.name << "\", 0x0411, joqtables::" << identifier(l.name) << ", " << t.size() << "},\n";
  }
  cpp << "\nconst BuiltinTable kBuiltinTables[kBuiltinTableCount] = {\n"
      << list.str() << "};\n\n}  // namespace joqtables\n";
  header << "}  // namespace joqtables\n";
  if (!cpp || !inc || !header) throw std::runtime_error("cannot write the sources");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s <out.cpp> <out.inc> <out.h>\n", argv[0]);
    return 2;
  }
  try {
    std::map<std::string, Table> tables = classMaps();
    tables.merge(byteMaps());
    tables.merge(vudMaps(tables));
    tables.merge(exceptionTables());
    writeSources(tables, argv[1], argv[2], argv[3]);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "joq_table_gen: %s\n", e.what());
    return 1;
  }
  return 0;
}
