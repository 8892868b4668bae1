// Builds the conversion tables of J9MR27IC and writes them as one C++
// source: Shift-JIS, the Windows Shift-JIS, EUC (two- and three-byte), the
// S90 EUC and the two VUD codes, each to UCS-2 and back.
//
// The published parts come from the C library's converters (SHIFT_JIS,
// CP932, EUC-JP) and from the front end's EBCDIC maps; the system's own
// changes are applied on top: the six symbols read as in code page 932, the
// 35 kanji read as other ideographs, the 168 kanji without mapping, the
// user-defined areas in the private use area, the kanji pairs that VUD keeps
// at their 1978 positions. Where the system's own tables are not public
// (the symbols of Shift-JIS rows 0xEC-0xEF, the EUC three-byte table, the
// VUD extension kanji) only the entries the system documents are made.
//
// Every table from UCS-2 is checked to be the inverse of its table to UCS-2
// where that is the rule; the build fails otherwise.
//
// usage: j27_table_gen <tables.cpp>
#include <iconv.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "builtin_tables.h"
#include "exchanged_kanji.h"

namespace {

constexpr std::uint16_t kNone = 0xFFFF;
constexpr std::uint16_t kThreeByte = 0xFFFE;
using Table = std::vector<std::uint16_t>;

Table emptyTable(std::size_t n = 65536) { return Table(n, kNone); }

// ---- the C library's converters -----------------------------------------------

class Decoder {
 public:
  explicit Decoder(const char* from) : cd_(iconv_open("UCS-2BE", from)) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error(std::string("no converter ") + from);
  }
  ~Decoder() { iconv_close(cd_); }
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  // The UCS-2 code of one character, kNone when the converter refuses it or
  // gives more than one code.
  std::uint16_t decode(std::initializer_list<unsigned> bytes) {
    char in[4], out[8];
    std::size_t n = 0;
    for (unsigned b : bytes) in[n++] = static_cast<char>(b);
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    char* ip = in;
    char* op = out;
    std::size_t il = n, ol = sizeof out;
    if (iconv(cd_, &ip, &il, &op, &ol) == static_cast<std::size_t>(-1) || il != 0 || sizeof out - ol != 2) return kNone;
    return static_cast<std::uint16_t>((static_cast<unsigned char>(out[0]) << 8) | static_cast<unsigned char>(out[1]));
  }

 private:
  iconv_t cd_;
};

bool sjisTrail(unsigned t) { return t >= 0x40 && t <= 0xFC && t != 0x7F; }

// JIS X 0208 row and cell (0x21-0x7E each) to the Shift-JIS code.
unsigned jisToSjis(unsigned j) {
  const unsigned row = j >> 8, cell = j & 0xFF;
  unsigned trail = cell + ((row & 1) ? 0x1F : 0x7D);
  if (trail >= 0x7F) ++trail;
  unsigned lead = ((row - 0x21) >> 1) + 0x81;
  if (lead > 0x9F) lead += 0x40;
  return (lead << 8) | trail;
}

void set(Table& t, unsigned code, std::uint16_t u) { t.at(code) = u; }

void halfWidthKana(Table& t, unsigned prefix) {
  for (unsigned b = 0xA1; b <= 0xDF; ++b) set(t, (prefix << 8) | b, static_cast<std::uint16_t>(0xFF61 + b - 0xA1));
}

void ascii(Table& t) {
  for (unsigned b = 0; b < 0x80; ++b) set(t, b, static_cast<std::uint16_t>(b));
}

// The cells of rows first..last (trail bytes of the given kind) to the
// private use area from `from`, in code order; the next free code.
unsigned privateArea(Table& t, unsigned firstRow, unsigned lastRow, bool sjisTrails, unsigned from) {
  for (unsigned r = firstRow; r <= lastRow; ++r) {
    for (unsigned c = sjisTrails ? 0x40 : 0xA1; c <= (sjisTrails ? 0xFCu : 0xFEu); ++c) {
      if (sjisTrails && !sjisTrail(c)) continue;
      set(t, (r << 8) | c, static_cast<std::uint16_t>(from++));
    }
  }
  return from;
}

// The six symbols that read as in code page 932, by their JIS X 0208 code.
struct Symbol {
  unsigned jis;
  std::uint16_t ucs;
};
const Symbol kSixSymbols[6] = {{0x2141, 0xFF5E}, {0x2142, 0x2225}, {0x215D, 0xFF0D},
                               {0x2171, 0xFFE0}, {0x2172, 0xFFE1}, {0x224C, 0xFFE2}};

// ---- Shift-JIS -----------------------------------------------------------------

struct Remap {
  unsigned sjis;
  std::uint16_t ucs;
};
// Kanji that the system reads as other ideographs than JIS X 0208's.
const Remap kRemappedKanji[35] = {
    {0x88A0, 0x555E}, {0x8952, 0x5653}, {0x898B, 0x7130}, {0x89A8, 0x9DD7}, {0x8A9A, 0x5699}, {0x8BA0, 0x4FE0},
    {0x8BEB, 0x8EC0}, {0x8C71, 0x7E6B}, {0x8CB2, 0x9E7C}, {0x8D8D, 0x9EB4}, {0x8DF2, 0x6805}, {0x8EC6, 0x5C62},
    {0x8F4A, 0x7E61}, {0x8FD3, 0x8523}, {0x8FDD, 0x91AC}, {0x90E4, 0x87EC}, {0x917E, 0x6414}, {0x9189, 0x7626},
    {0x91CB, 0x9A52}, {0x925C, 0x7C1E}, {0x92CD, 0x6451}, {0x9355, 0x5861}, {0x935E, 0x985A}, {0x9398, 0x79B1},
    {0x93C0, 0x7006}, {0x9458, 0x56CA}, {0x948D, 0x525D}, {0x94AC, 0x6F51}, {0x94AE, 0x91B1}, {0x966A, 0x9830},
    {0x96CB, 0x9EB5}, {0x9789, 0x840A}, {0x9858, 0x881F}, {0x9BA0, 0x5C5B}, {0x9DB7, 0x6522}};

// Kanji that the system leaves without mapping.
const unsigned kUnmappedKanji[168] = {
    0x88B0, 0x88B9, 0x88EC, 0x88EF, 0x88F1, 0x88FA, 0x8949, 0x8954, 0x8958, 0x895C, 0x8961, 0x89A6, 0x89DE, 0x89E5,
    0x89F8, 0x8A41, 0x8A8B, 0x8A93, 0x8AC0, 0x8ACB, 0x8AE3, 0x8B4A, 0x8B5F, 0x8B82, 0x8B88, 0x8B94, 0x8BA8, 0x8BC0,
    0x8BCD, 0x8BE9, 0x8BF2, 0x8BF9, 0x8BFB, 0x8C56, 0x8C91, 0x8C9D, 0x8C9E, 0x8CBF, 0x8D4A, 0x8D94, 0x8D99, 0x8DD1,
    0x8DE5, 0x8E46, 0x8E49, 0x8E4B, 0x8E58, 0x8E60, 0x8EDB, 0x8EDC, 0x8F55, 0x8F8C, 0x8F92, 0x8F93, 0x8FA3, 0x8FB1,
    0x8FE2, 0x9049, 0x9080, 0x90A0, 0x90EF, 0x90F7, 0x90F8, 0x90FA, 0x90FB, 0x9146, 0x9158, 0x916B, 0x91B5, 0x91BB,
    0x91DA, 0x91E1, 0x91ED, 0x91FB, 0x9246, 0x9248, 0x924C, 0x924D, 0x9295, 0x929C, 0x92BB, 0x92C6, 0x92C8, 0x9341,
    0x9346, 0x934D, 0x9365, 0x9367, 0x936A, 0x9370, 0x9371, 0x9384, 0x93D2, 0x93D9, 0x93E4, 0x93E5, 0x93E8, 0x93F4,
    0x9448, 0x9449, 0x9476, 0x9487, 0x9489, 0x94A2, 0x94BE, 0x94D2, 0x94F3, 0x9541, 0x9542, 0x954E, 0x9551, 0x9554,
    0x955F, 0x956D, 0x95C1, 0x95CB, 0x95D1, 0x95D8, 0x95F7, 0x9648, 0x9690, 0x9698, 0x96D7, 0x96DD, 0x96E0, 0x96F8,
    0x96FA, 0x9751, 0x9773, 0x97F8, 0x97F9, 0x97FA, 0x9840, 0x9850, 0x995C, 0x996C, 0x9A4F, 0x9A59, 0x9A7D, 0x9AC2,
    0x9B5C, 0x9B83, 0x9CA2, 0x9D80, 0x9D8C, 0x9E64, 0x9E8B, 0x9FCE, 0xE0DD, 0xE14A, 0xE1ED, 0xE269, 0xE2B7, 0xE2E2,
    0xE358, 0xE35A, 0xE365, 0xE484, 0xE492, 0xE4B9, 0xE5BB, 0xE5ED, 0xE651, 0xE686, 0xE6E7, 0xE7A7, 0xE9CC, 0xEA70};

// The symbols of rows 0xEC-0xEF that the system documents.
const Remap kOwnSymbols[5] = {{0xEC40, 0xFFE4}, {0xED40, 0x249C}, {0xEE44, 0x2504}, {0xEF45, 0xFE33}, {0xEF92, 0x3305}};

// JIS X 0208 as the C library maps it for Shift_JIS, ASCII kept in 0x00-0x7F.
// `lost` collects the ideographs that the system's changes take away.
Table sjisToUcs(std::vector<std::uint16_t>* lost) {
  Decoder d("SHIFT_JIS");
  Table t = emptyTable();
  ascii(t);
  halfWidthKana(t, 0);
  for (unsigned l = 0x81; l <= 0xEF; ++l) {
    if (l > 0x9F && l < 0xE0) continue;
    for (unsigned c = 0x40; c <= 0xFC; ++c) {
      if (sjisTrail(c)) set(t, (l << 8) | c, d.decode({l, c}));
    }
  }
  for (const Symbol& s : kSixSymbols) set(t, jisToSjis(s.jis), s.ucs);
  for (const Remap& r : kRemappedKanji) {
    lost->push_back(t.at(r.sjis));
    set(t, r.sjis, r.ucs);
  }
  for (unsigned c : kUnmappedKanji) {
    lost->push_back(t.at(c));
    set(t, c, kNone);
  }
  set(t, 0x82F2, 0x3094);
  for (const Remap& r : kOwnSymbols) set(t, r.sjis, r.ucs);
  privateArea(t, 0xF0, 0xF9, true, 0xE000);
  return t;
}

// Code page 932 as the C library decodes it (0x80, 0xA0 and 0xFD-0xFF have
// no mapping there).
Table msToUcs() {
  Decoder d("CP932");
  Table t = emptyTable();
  for (unsigned b = 0; b <= 0xFF; ++b) set(t, b, d.decode({b}));
  for (unsigned l = 0x81; l <= 0xFC; ++l) {
    if (l > 0x9F && l < 0xE0) continue;
    for (unsigned c = 0x40; c <= 0xFC; ++c) {
      if (sjisTrail(c)) set(t, (l << 8) | c, d.decode({l, c}));
    }
  }
  return t;
}

// Which of several codes of one character code page 932 writes: JIS X 0208
// first, then the 0x87 row, then 0xFA-0xFC; never the rows 0xED-0xEE.
int msPreference(unsigned code) {
  const unsigned lead = code >> 8;
  if (lead == 0x87) return 1;
  if (lead >= 0xFA && lead <= 0xFC) return 2;
  if (lead == 0xED || lead == 0xEE) return 3;
  return 0;
}

Table msFromUcs(const Table& to) {
  Table t = emptyTable();
  for (unsigned code = 0; code < 65536; ++code) {
    const std::uint16_t u = to[code];
    if (u == kNone || msPreference(code) == 3) continue;
    if (t[u] == kNone || msPreference(code) < msPreference(t[u])) t[u] = static_cast<std::uint16_t>(code);
  }
  return t;
}

// The exact inverse; the build stops when two codes share a character.
Table inverse(const Table& to, const char* name) {
  Table t = emptyTable();
  for (unsigned code = 0; code < to.size(); ++code) {
    const std::uint16_t u = to[code];
    if (u == kNone) continue;
    if (t[u] != kNone) {
      char msg[128];
      std::snprintf(msg, sizeof msg, "%s: U+%04X has the codes %04X and %04X", name, u, t[u], code);
      throw std::runtime_error(msg);
    }
    t[u] = static_cast<std::uint16_t>(code);
  }
  return t;
}

// ---- EUC -------------------------------------------------------------------------

// The two-byte area through the JIS arithmetic from the Shift-JIS table,
// rows 0xF5-0xFE included; 0xDFF3 has no mapping; SS2 kana.
Table ujisToUcs(const Table& sjis) {
  Table t = emptyTable();
  ascii(t);
  halfWidthKana(t, 0x8E);
  for (unsigned r = 0xA1; r <= 0xFE; ++r) {
    for (unsigned c = 0xA1; c <= 0xFE; ++c) {
      const unsigned euc = (r << 8) | c;
      set(t, euc, sjis.at(jisToSjis(euc - 0x8080)));
    }
  }
  set(t, 0xDFF3, kNone);
  return t;
}

// The three-byte table, indexed by (b2 - 0xA0) * 256 + b3: the entries the
// system documents, then the ideographs that the two-byte area gave up,
// from 0x8FB0A1 in order, so that each of them still has an EUC code.
constexpr std::size_t kThreeByteEntries = 0x5E * 256;
struct ThreeByte {
  unsigned code;  // b2 b3
  std::uint16_t ucs;
};
const ThreeByte kDocumentedThreeByte[5] = {
    {0xA1A1, 0x4E02}, {0xA1A3, 0x4E24}, {0xA1A7, 0x5F0E}, {0xE0A1, 0xEA48}, {0xFDA1, 0xE8D0}};

Table ujis3ToUcs(const std::vector<std::uint16_t>& lost, const Table& ujis) {
  Table t = emptyTable(kThreeByteEntries);
  auto index = [](unsigned code) { return ((code >> 8) - 0xA0) * 256 + (code & 0xFF); };
  for (const ThreeByte& e : kDocumentedThreeByte) t.at(index(e.code)) = e.ucs;
  unsigned next = 0xB0A1;
  for (std::uint16_t u : lost) {
    bool inTwoBytes = false;
    for (unsigned code = 0; code < 65536 && !inTwoBytes; ++code) inTwoBytes = ujis[code] == u;
    if (u == kNone || inTwoBytes) continue;
    t.at(index(next)) = u;
    next = (next & 0xFF) == 0xFE ? next + 0x100 - 0x5D : next + 1;
  }
  return t;
}

Table ujis3FromUcs(const Table& three) {
  Table t = emptyTable();
  for (std::size_t i = 0; i < three.size(); ++i) {
    if (three[i] == kNone) continue;
    if (t[three[i]] != kNone) throw std::runtime_error("three-byte table: a character twice");
    t[three[i]] = static_cast<std::uint16_t>(((i / 256 + 0xA0) << 8) | (i % 256));
  }
  return t;
}

// UCS-2 to EUC: the two-byte inverse, 0xFFFE where the three-byte table
// holds the character.
Table ujisFromUcs(const Table& ujis, const Table& fromThree) {
  Table t = inverse(ujis, "UJIS");
  for (unsigned u = 0; u < 65536; ++u) {
    if (fromThree[u] != kNone && t[u] == kNone) t[u] = kThreeByte;
  }
  return t;
}

// JIS X 0208 as the C library maps it for EUC-JP, the six symbols as in code
// page 932, SS2 kana, and rows 0xF5-0xFE in the private use area.
Table s90ToUcs() {
  Decoder d("EUC-JP");
  Table t = emptyTable();
  ascii(t);
  halfWidthKana(t, 0x8E);
  for (unsigned r = 0xA1; r <= 0xF4; ++r) {
    for (unsigned c = 0xA1; c <= 0xFE; ++c) set(t, (r << 8) | c, d.decode({r, c}));
  }
  for (const Symbol& s : kSixSymbols) set(t, s.jis + 0x8080, s.ucs);
  privateArea(t, 0xF5, 0xFE, false, 0xE000);
  return t;
}

// ---- VUD -------------------------------------------------------------------------

const std::uint8_t* frontEndMap(std::string_view name) {
  for (const joqtables::BuiltinTable& t : joqtables::kBuiltinTables) {
    if (name == t.name) return t.data;
  }
  throw std::runtime_error("front end table missing: " + std::string(name));
}

// Single bytes through the front end's EBCDIC maps (to ASCII, or to JIS8 for
// the kana code); then the double bytes.
Table vudToUcs(bool kana, const Table& s90) {
  Table t = emptyTable();
  const std::uint8_t* map = frontEndMap(kana ? "EKANA2JIS8" : "EASCII2ASCII");
  for (unsigned b = 0; b <= 0xFF; ++b) {
    const unsigned m = map[b];
    if (m == 0xFF) continue;
    if (m >= 0xA1 && m <= 0xDF) {
      set(t, b, static_cast<std::uint16_t>(0xFF61 + m - 0xA1));
    } else if (m < 0x80) {
      set(t, b, static_cast<std::uint16_t>(m));
    }
  }
  set(t, 0x4040, 0x3000);
  for (unsigned r = 0xA1; r <= 0xF4; ++r) {
    for (unsigned c = 0xA1; c <= 0xFE; ++c) set(t, (r << 8) | c, s90.at((r << 8) | c));
  }
  for (const auto& [vud, jis] : joqgen::kExchangedKanji) set(t, vud, s90.at(jis + 0x8080));
  set(t, 0xA1A1, kNone);  // the ideographic space is 0x4040
  set(t, 0x41A1, 0x4E02);
  const unsigned next = privateArea(t, 0x88, 0xA0, false, 0xE000);
  privateArea(t, 0x80, 0x87, false, next);
  return t;
}

// The inverse; LF is written 0x25 though 0x15 reads as LF too, and any
// other character of two single bytes takes the lower one.
Table vudFromUcs(const Table& to) {
  Table t = emptyTable();
  for (unsigned code = 0; code < 65536; ++code) {
    const std::uint16_t u = to[code];
    if (u == kNone || t[u] != kNone) continue;
    t[u] = static_cast<std::uint16_t>(code);
  }
  if (to[0x25] == 0x000A) t[0x000A] = 0x25;
  return t;
}

// ---- output ----------------------------------------------------------------------

void write(std::ofstream& out, const char* name, const Table& t) {
  out << "extern const std::uint16_t " << name << "[" << t.size() << "] = {\n";
  char buf[8];
  for (std::size_t i = 0; i < t.size(); ++i) {
    std::snprintf(buf, sizeof buf, "0x%X,", t[i]);
    out << buf << ((i % 16 == 15) ? "\n" : "");
  }
  out << "};\n";
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <tables.cpp>\n", argv[0]);
    return 2;
  }
  try {
    std::vector<std::uint16_t> lost;
    const Table sjis = sjisToUcs(&lost);
    const Table ms = msToUcs();
    const Table ujis = ujisToUcs(sjis);
    const Table three = ujis3ToUcs(lost, ujis);
    const Table fromThree = ujis3FromUcs(three);
    const Table s90 = s90ToUcs();
    const Table alnum = vudToUcs(false, s90);
    const Table kana = vudToUcs(true, s90);
    std::ofstream out(argv[1]);
    out << "// Made by j27_table_gen; do not edit.\n#include \"unicode_tables.h\"\nnamespace j27 {\n";
    write(out, "kSjisToUcs", sjis);
    write(out, "kUcsToSjis", inverse(sjis, "SJIS"));
    write(out, "kMsToUcs", ms);
    write(out, "kUcsToMs", msFromUcs(ms));
    write(out, "kUjisToUcs", ujis);
    write(out, "kUcsToUjis", ujisFromUcs(ujis, fromThree));
    write(out, "kUjis3ToUcs", three);
    write(out, "kUcsToUjis3", fromThree);
    write(out, "kS90ToUcs", s90);
    write(out, "kUcsToS90", inverse(s90, "S90"));
    write(out, "kVudAlnumToUcs", alnum);
    write(out, "kUcsToVudAlnum", vudFromUcs(alnum));
    write(out, "kVudKanaToUcs", kana);
    write(out, "kUcsToVudKana", vudFromUcs(kana));
    out << "}  // namespace j27\n";
    if (!out) throw std::runtime_error("cannot write the tables");
  } catch (const std::exception& e) {
    std::fprintf(stderr, "j27_table_gen: %s\n", e.what());
    return 1;
  }
  return 0;
}
