/*
 * Resolves code-set names to numbers, reads and normalises the conversion settings, and works out
 * which pairs have a library and which lead bytes their user areas span. readSettings fills the
 * settings that the name resolvers consult; normaliseSettings then fits them to the two codes
 * found. applyCallerOffsets can replace offsets after that, and the area functions read the
 * result. The order matters because normalising changes how Shift JIS offsets are stored. The pair
 * table does not depend on the settings.
 */
#include "core_codesets.h"

#include <array>
#include <cctype>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace joqcore {

namespace {

// Several names may share a code, but rows with the same code must carry the same family, because
// familyOf returns the first row it meets. The numbers also matter outside this table: the range
// tests such as isVud and isEbcdic need each group to stay contiguous.
constexpr NameRow kNames[] = {
    {"UJIS", 0x21, "uj"},
    {"U90", 0x21, "uj"},
    {"STDU90", 0x21, "uj"},
    {"SJIS", 0x22, "sj"},
    {"JISKANA7", 0x23, "j7"},
    {"JISKANA8", 0x24, "j8"},
    {"JISKANA", 0x25, "ji"},
    {"JIS", 0x25, "ji"},
    {"VUDAUGASCII", 0x26, "je"},
    {"VUDAUGKANA", 0x28, "je"},
    {"VUDAUGJAPANESE", 0x27, "je"},
    {"VUDCOREASCII", 0x29, "jc"},
    {"VUDCOREKANA", 0x2B, "jc"},
    {"VUDCOREJAPANESE", 0x2A, "jc"},
    {"VUDASCII", 0x26, "je"},
    {"VUDJAPANESE", 0x27, "je"},
    {"VUDKANA", 0x28, "je"},
    {"S90", 0x2C, "uj"},
    {"SJISDOS", 0x2D, "sj"},
    {"8859", 0x01, "1b"},
    {"646", 0x02, "1b"},
    {"646DE", 0x04, "1b"},
    {"646DA", 0x03, "1b"},
    {"646EN", 0x05, "1b"},
    {"646ES", 0x06, "1b"},
    {"646FR", 0x07, "1b"},
    {"646IT", 0x08, "1b"},
    {"646SV", 0x09, "1b"},
    {"ASCII", 0x11, "1b"},
    {"JIS8", 0x12, "1b"},
    {"EBCDICASCII", 0x13, "1b"},
    {"EBCDICJAPANESE", 0x14, "1b"},
    {"EBCDICKANA", 0x15, "1b"},
    {"USER", 0x30, "us"},
    {"SJISMS", 0x2E, "sj"},
    {"EUCJP", 0x21, "uj"},
    {"JIS7", 0x23, "j7"},
    {"ISO-2022-JP", 0x23, "j7"},
    {"EUCHP", 0x31, "uj"},
    {"SJISHP", 0x32, "sj"},
    {"UCS2", 0x33, "un"},
    {"UCS2LE", 0x34, "ul"},
    {"UTF8", 0x35, "u8"},
};
static_assert(std::size(kNames) == 43);

std::string upper(std::string_view s) {
  std::string u(s);
  // The cast to unsigned char is required, since toupper is undefined for negative values other
  // than EOF.
  for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

const NameRow* findRow(const std::string& name) {
  for (const NameRow& r : kNames) {
    if (name == r.name) return &r;
  }
  return nullptr;
}

// The VUD names that a VUD setting makes specific (0 or 1 augmented, 2 core).
std::string vudAlias(const std::string& name, LONG vud) {
  // Any other value, such as the -1 that readSettings uses for unset, keeps the name. VUDASCII and
  // VUDKANA then still match their own augmented rows, but VUDJAPAN has no row and does not
  // resolve.
  if (vud != 0 && vud != 1 && vud != 2) return name;
  const bool core = vud == 2;
  if (name == "VUDASCII") return core ? "VUDCOREASCII" : "VUDAUGASCII";
  if (name == "VUDKANA") return core ? "VUDCOREKANA" : "VUDAUGKANA";
  if (name == "VUDJAPAN") return core ? "VUDCOREJAPANESE" : "VUDAUGJAPANESE";
  return name;
}

// Both 0 and the unset value -1 fall to plain SJIS.
std::string sjisAlias(LONG sjistype) {
  switch (sjistype) {
    case 1:
      return "SJISDOS";
    case 2:
      return "SJISMS";
    case 3:
      return "SJISHP";
    default:
      return "SJIS";
  }
}

}  // namespace

std::span<const NameRow> nameTable() { return kNames; }

// Null marks a number that no row uses; bindPair and resolveMasterName rely on that to reject a
// code.
const char* familyOf(BYTE code) {
  for (const NameRow& r : kNames) {
    if (r.code == code) return r.family;
  }
  return nullptr;
}

// Returns 0 for a name that cannot be resolved and leaves family untouched then. On success it
// appends two characters, so calling it for the source and then the target with the same string
// builds the four-character pair.
BYTE resolveName(std::string_view name, LONG vud, DWORD jis, const joqsettings& s, std::string* family) {
  if (name.size() > 255) return 0;
  std::string n = upper(name);
  if (n == "VUDASCII" || n == "VUDKANA" || n == "VUDJAPAN") {
    n = vudAlias(n, vud);
  } else if (n == "JIS") {
    static const char* const byJis[] = {"JISKANA8", "JISKANA", "JISKANA7", "JISKANA8"};
    // jis is unsigned, so an unset -1 arrives as a huge value and fails this test. The name then
    // stays JIS, whose row has the same code as JISKANA.
    if (jis <= 3) n = byJis[jis];
  } else if (n == "U90" || n == "UJIS") {
    n = s.euctype == 0 ? "S90" : s.euctype == 2 ? "EUCHP" : "UJIS";
  } else if (n == "EUCJP") {
    if (s.eucjp == 0) n = "S90";
  } else if (n == "SJIS") {
    n = sjisAlias(s.sjistype);
  }
  const NameRow* row = findRow(n);
  if (!row) return 0;
  family->append(row->family);
  return row->code;
}

// Applies similar aliases to resolveName but takes the code from the master file's entries.
// mastercode and family are written only on success; 0 means failure.
BYTE resolveMasterName(const MasterFile& master, std::string_view name, LONG vud, LONG jis, const joqsettings& s,
                       WORD* mastercode, std::string* family) {
  if (name.size() > 255) return 0;
  std::string n = vudAlias(upper(name), vud);
  if (n == "JIS") {
    if (jis == 0 || jis == 3) n = "JISKANA8";
    if (jis == 1) n = "JISKANA";
    if (jis == 2) n = "JISKANA7";
  }
  if (n == "U90" || n == "UJIS") {
    if (s.euctype == 0) n = "S90";
    if (s.euctype == 2) n = "EUCHP";
  }
  // Runs after the U90 step on purpose of effect: EUCJP turned into U90 here is not changed again
  // by euctype, so with eucjp 1 and euctype 0 the lookup is for U90, not S90.
  if (n == "EUCJP") {
    if (s.eucjp == 0) n = "S90";
    if (s.eucjp == 1) n = "U90";
  }
  if (n == "SJIS") n = sjisAlias(s.sjistype);
  if (n.size() > 20) return 0;
  // The key is padded with zeros and compared over all 20 bytes, so an entry must be padded the
  // same way. A name of exactly 20 characters has no terminator.
  std::array<char, 20> key{};
  std::memcpy(key.data(), n.data(), n.size());
  for (const MasterName& entry : master.names) {
    if (entry.name != key) continue;
    const char* fam = entry.codeset == JOQ_USER ? "us" : familyOf(entry.codeset);
    if (!fam) return 0;  // a code set this front end does not know
    *mastercode = entry.mastercode;
    family->append(fam);
    return entry.codeset;
  }
  return 0;
}

namespace {

// One registry value: nullopt when its key cannot be opened; otherwise the
// text (upper case unless keepCase).
std::optional<std::string> value(const ValueReader& read, const char* key, const char* name, bool keepCase) {
  std::optional<std::string> v = read(key, name);
  // Overlong text becomes an empty string rather than nullopt, so readSettings treats it as an
  // unrecognised value and not as a missing key.
  if (v && v->size() > 79) v = std::string();
  if (v && !keepCase) *v = upper(*v);
  return v;
}

// A decimal number of one to three digits, or -1.
int smallNumber(const std::string& text) {
  // The length limit keeps the result at 999 or below, so n cannot overflow. Leading zeros are
  // accepted: "008" gives 8.
  if (text.empty() || text.size() > 3) return -1;
  int n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return -1;
    n = n * 10 + (c - '0');
  }
  return n;
}

bool equalsNoCase(const std::string& a, const char* b) { return upper(a) == upper(b); }

}  // namespace

// Sets every output to its default before reading, so a key that cannot be opened leaves that
// default. Offsets are written from 1 in the registry and stored from 0, with -1 for unset or out
// of range: "9" is stored as 8.
void readSettings(const ValueReader& read, joqsettings* s, LONG* vud, LONG* jis, BYTE* udefctl) {
  *vud = -1;
  *jis = -1;
  s->euctype = s->eucoffset = s->vudoffset = s->sjisoffset = s->sjistype = -1;
  s->eucjp = 1;
  *udefctl = JOQ_UDEF_UNSET;

  if (auto v = value(read, kConvertTypeKey, "LANG", true)) {
    s->eucjp = 1;
    for (const char* s90 : {"ja_JP.S90", "ja_JP.EUC", "ja"}) {
      if (equalsNoCase(*v, s90)) s->eucjp = 0;
    }
  }
  // An unrecognised text gives 0, unlike a key that cannot be opened, which leaves -1. vudAlias
  // treats the two differently: 0 selects the augmented names.
  if (auto v = value(read, kConvertTypeKey, "VUD", false)) *vud = *v == "VUDAUG" ? 1 : *v == "VUDCORE" ? 2 : 0;
  if (auto v = value(read, kConvertTypeKey, "JIS", false)) {
    *jis = *v == "JISKANA" ? 1 : *v == "JISKANA7" ? 2 : *v == "JISKANA8" ? 3 : 0;
  }
  // Unlike VUD and JIS, an unrecognised text here leaves the setting at -1.
  if (auto v = value(read, kConvertTypeKey, "EUCTYPE", false)) {
    if (*v == "U90") s->euctype = 1;
    if (*v == "S90") s->euctype = 0;
  }
  if (auto v = value(read, kConvertTypeKey, "S-JISTYPE", false)) {
    if (*v == "R90") s->sjistype = 0;
    if (*v == "SJISDOS") s->sjistype = 1;
    if (*v == "SJISMS") s->sjistype = 2;
  }
  if (auto v = value(read, kOffsetKey, "VUDOFFSET", false); v && smallNumber(*v) >= 0) {
    const int n = smallNumber(*v);
    s->vudoffset = n >= 1 && n <= 33 ? n - 1 : -1;
  }
  if (auto v = value(read, kOffsetKey, "S-EUCOFFSET", false); v && smallNumber(*v) >= 0) {
    const int n = smallNumber(*v);
    s->eucoffset = n >= 1 && n <= 33 ? n - 1 : -1;
  }
  if (auto v = value(read, kOffsetKey, "S-JISOFFSET", false); v && smallNumber(*v) >= 0) {
    // The number is narrowed to a signed byte before the range check, so 257 counts as 1 and is
    // stored as 0, while 200 turns negative and is stored as -1.
    const int n = static_cast<std::int8_t>(smallNumber(*v) & 0xFF);
    s->sjisoffset = n >= 1 && n <= 20 ? n - 1 : -1;
  }
  if (auto v = value(read, kConvertTypeKey, "UDEFCTL", false)) {
    if (*v == "ONLY") *udefctl = JOQ_UDEF_ONLY;
    if (*v == "USE") *udefctl = JOQ_UDEF_USE;
    if (*v == "UNUSE") *udefctl = JOQ_UDEF_UNUSE;
  }
}

namespace {

bool either(BYTE f, BYTE t, BYTE code) { return f == code || t == code; }

}  // namespace

// The codes in the pair override the types read from the settings, and each offset is then checked
// against its type's range. Run it once per set of settings: for SJISDOS an offset of 1 becomes
// -9, and a second run would find -9 out of range and reset it to -10.
void normaliseSettings(joqsettings* s, BYTE f, BYTE t) {
  if (either(f, t, JOQ_UJIS)) {
    s->euctype = 1;
  } else if (either(f, t, JOQ_S90)) {
    s->euctype = 0;
  } else if (either(f, t, JOQ_EUCHP)) {
    s->euctype = 2;
  }
  // An offset outside the type's range falls back to a default, 8 for type 1 and 0 for the others.
  // With the type still -1, the offset is left alone.
  const LONG e = s->eucoffset;
  if (s->euctype == 0) s->eucoffset = e >= 0 && e <= 9 ? e : 0;
  if (s->euctype == 1) s->eucoffset = e >= 0 && e <= 32 ? e : 8;
  if (s->euctype == 2) s->eucoffset = e >= 0 && e <= 7 ? e : 0;
  if (s->vudoffset == -1) s->vudoffset = 8;
  if (either(f, t, JOQ_SJIS)) {
    s->sjistype = 0;
  } else if (either(f, t, JOQ_SJISDOS)) {
    s->sjistype = 1;
  } else if (either(f, t, JOQ_SJISMS)) {
    s->sjistype = 2;
  } else if (either(f, t, JOQ_SJISHP)) {
    s->sjistype = 3;
  }
  const LONG o = s->sjisoffset;
  if (s->sjistype == 1) {
    // SJISDOS offsets are stored 10 lower and SJISHP offsets 8 lower, so they are negative;
    // sjisOffsetOf adds the amount back.
    s->sjisoffset = o == 0 || o == 1 ? o - 10 : -10;
  } else if (s->sjistype == 3) {
    s->sjisoffset = o >= 0 && o <= 7 ? o - 8 : -8;
  } else if (o == -1) {
    s->sjisoffset = 0;
  }
}

// ---- pair table -------------------------------------------------------------

namespace {

using Codes = std::initializer_list<BYTE>;

const Codes kSixVud = {0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B};
const Codes kEbcdic = {0x13, 0x14, 0x15};
const Codes kJis = {0x23, 0x24, 0x25};
const Codes kSjisAll = {0x22, 0x2D, 0x2E, 0x32};
const Codes kEucAll = {0x21, 0x2C, 0x31};

// Holds two characters for each ordered pair of codes below 64. Direction counts: ASCII to SJIS is
// "11", but SJIS to ASCII is "13".
class PairTable {
 public:
  PairTable() {
    // "00" marks a pair without a library; pairs that no set call below names keep it.
    for (auto& e : entries_) e = {'0', '0'};
    const Codes iso = {0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09};
    set({0x01}, "11", iso);
    set(iso, "11", {0x01});
    for (BYTE sb : {JOQ_ASCII, JOQ_JIS8}) {
      set({sb}, "11", {static_cast<BYTE>(sb == JOQ_ASCII ? JOQ_JIS8 : JOQ_ASCII)});
      set({sb}, "11", kEbcdic);
      set({sb}, "11", {0x22, 0x24, 0x2D, 0x2E, 0x32});
      set({sb}, "11", kSixVud);
      set({sb}, "12", kEucAll);
      set({sb}, "14", {0x23, 0x25});
    }
    set(kEbcdic, "11", {0x11, 0x12, 0x22, 0x24, 0x2D, 0x2E, 0x32});
    set(kEbcdic, "12", kEucAll);
    set(kEbcdic, "14", {0x23, 0x25});
    for (BYTE euc : kEucAll) {
      set({euc}, "12", {0x11, 0x12, 0x13, 0x14, 0x15});
      set({euc}, "23", euc == JOQ_EUCHP ? Codes{0x22, 0x2D, 0x2E} : kSjisAll);
      set({euc}, "24", kJis);
      set({euc}, "25", kSixVud);
      if (euc != JOQ_EUCHP) set({euc}, "27", {JOQ_UCS2});
      set({euc}, "66", {JOQ_USER});
    }
    // SJISHP and EUCHP are left out of each other's lists, here and in the EUC loop, so that pair
    // stays "00" both ways.
    for (BYTE sj : kSjisAll) {
      set({sj}, "13", {0x11, 0x12, 0x13, 0x14, 0x15});
      set({sj}, "23", sj == JOQ_SJISHP ? Codes{0x21, 0x2C} : kEucAll);
      set({sj}, "34", kJis);
      set({sj}, "35", kSixVud);
      set({sj}, "66", {JOQ_USER});
    }
    set({JOQ_SJIS}, "27", {JOQ_UCS2});
    set({JOQ_SJISMS}, "27", {JOQ_UCS2, JOQ_UCS2LE, JOQ_UTF8});
    set(kJis, "14", {0x11, 0x12, 0x13, 0x14, 0x15});
    set(kJis, "24", kEucAll);
    set(kJis, "34", kSjisAll);
    set(kJis, "45", kSixVud);
    set(kJis, "66", {JOQ_USER});
    set(kSixVud, "15", {0x11, 0x12});
    set(kSixVud, "25", kEucAll);
    set({JOQ_VUDAUGASCII, JOQ_VUDAUGKANA}, "27", {JOQ_UCS2});
    set(kSixVud, "35", kSjisAll);
    set(kSixVud, "45", kJis);
    set(kSixVud, "66", {JOQ_USER});
    set({JOQ_USER}, "66",
        {0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x29, 0x2A, 0x2B, 0x2C, 0x2D, 0x2E, 0x30, 0x31, 0x32});
    set({JOQ_UCS2}, "27", {0x21, 0x22, 0x26, 0x28, 0x2C, 0x2E});
    set({JOQ_UCS2}, "77", {JOQ_UCS2LE, JOQ_UTF8});
    set({JOQ_UCS2LE, JOQ_UTF8}, "27", {JOQ_SJISMS});
    set({JOQ_UCS2LE}, "77", {JOQ_UCS2, JOQ_UTF8});
    set({JOQ_UTF8}, "77", {JOQ_UCS2, JOQ_UCS2LE});
  }
  std::string_view at(BYTE f, BYTE t) const {
    // The bound keeps the index inside the 64 by 64 array. The view returned below has no
    // terminator, so use its length.
    if (f >= 64 || t >= 64) return "00";
    return {entries_[f * 64 + t].data(), 2};
  }

 private:
  void set(Codes from, const char* nn, Codes to) {
    for (BYTE f : from) {
      for (BYTE t : to) entries_[f * 64 + t] = {nn[0], nn[1]};
    }
  }
  std::array<std::array<char, 2>, 64 * 64> entries_;
};

}  // namespace

std::string_view pairLibrary(BYTE from, BYTE to) {
  // Built on the first call, with initialisation that C++ makes thread-safe, and only read
  // afterwards. The returned views stay valid because the table is static.
  static const PairTable table;
  return table.at(from, to);
}

// ---- user-area bounds -----------------------------------------------------------

bool isVud(BYTE c) { return c >= JOQ_VUDAUGASCII && c <= JOQ_VUDCOREKANA; }
bool isVudKana(BYTE c) { return c == JOQ_VUDAUGKANA || c == JOQ_VUDCOREKANA; }
bool isEuc(BYTE c) { return c == JOQ_UJIS || c == JOQ_S90 || c == JOQ_EUCHP; }
bool isSjis(BYTE c) { return c == JOQ_SJIS || c == JOQ_SJISDOS || c == JOQ_SJISMS || c == JOQ_SJISHP; }
bool isJis(BYTE c) { return c == JOQ_JISKANA7 || c == JOQ_JISKANA8 || c == JOQ_JISKANA; }
bool isEbcdic(BYTE c) { return c >= JOQ_EBCDICASCII && c <= JOQ_EBCDICKANA; }
bool isSingleByte(BYTE c) { return (c >= JOQ_8859 && c <= JOQ_646SV) || (c >= JOQ_ASCII && c <= JOQ_EBCDICKANA); }
bool isUnicode(BYTE c) { return c == JOQ_UCS2 || c == JOQ_UCS2LE || c == JOQ_UTF8; }

// Gives the offset counted from 0 again after normalisation: a stored -9 for SJISDOS is 1.
LONG sjisOffsetOf(const joqsettings& s, BYTE code) {
  if (code == JOQ_SJISDOS) return s.sjisoffset + 10;
  if (code == JOQ_SJISHP) return s.sjisoffset + 8;
  return s.sjisoffset;
}

namespace {

// The number of user-area rows the target has, and how many of them its offset skips.
struct TargetRows {
  int rows, offset;
};

TargetRows targetRows(const joqsettings& s, BYTE to) {
  switch (to) {
    case JOQ_SJIS:
    case JOQ_SJISMS:
      return {20, sjisOffsetOf(s, to)};
    case JOQ_SJISDOS:
      return {2, sjisOffsetOf(s, to)};
    case JOQ_SJISHP:
      return {8, sjisOffsetOf(s, to)};
    case JOQ_UJIS:
      return {33, s.eucoffset};
    case JOQ_S90:
      return {10, s.eucoffset};
    case JOQ_EUCHP:
      return {8, s.eucoffset};
    default:
      return {33, s.vudoffset};
  }
}

// Only pairs between two different groups out of EUC, Shift JIS and VUD have bounds to compute;
// within one group, or with any other code, the area is left untouched.
bool servesArea(BYTE f, BYTE t) {
  const bool fromOk = isEuc(f) || isSjis(f) || isVud(f);
  const bool toOk = isEuc(t) || isSjis(t) || isVud(t);
  const bool sameGroup = (isEuc(f) && isEuc(t)) || (isSjis(f) && isSjis(t)) || (isVud(f) && isVud(t));
  return fromOk && toOk && !sameGroup;
}

// A sum past 0xFF wraps to a small value, which the test against first catches. S90 to VUD with
// offsets 0 and 8 gives 0xF5 + 24 = 0x10D, cut to 0x0D, so the limit 0xFE is used.
BYTE clampLast(int last, int first, int limit) {
  last &= 0xFF;
  return static_cast<BYTE>(last > limit || last < first ? limit : last);
}

// The bounds; firstOnly keeps the last lead byte of the fixed pairs.
void bounds(const joqsettings& s, BYTE f, BYTE t, joqarea* area, bool recompute) {
  if (!servesArea(f, t)) return;
  // The first computation ignores the offset and sets the full range; a recomputation moves only
  // the first lead byte. With eucoffset 8 that is 0xDD + 8 = 0xE5.
  if (f == JOQ_UJIS && isVud(t)) {
    area->firstlead = recompute ? static_cast<BYTE>(0xDD + s.eucoffset) : 0xDD;
    if (!recompute) area->lastlead = 0xFD;
    return;
  }
  if (isVud(f) && t == JOQ_UJIS) {
    area->firstlead = recompute ? static_cast<BYTE>(0x80 + s.vudoffset) : 0x80;
    if (!recompute) area->lastlead = 0xA0;
    return;
  }
  if (f == JOQ_SJISDOS) {
    if (!recompute) area->firstlead = area->lastlead = 0xEB;
    return;
  }
  const TargetRows tr = targetRows(s, t);
  if (isSjis(f)) {
    if (f == JOQ_SJISHP && t == JOQ_EUCHP) return;
    const int base = f == JOQ_SJISHP ? 0xEC : 0xF0, limit = f == JOQ_SJISHP ? 0xEF : 0xF9;
    const int w = sjisOffsetOf(s, f);
    // A Shift JIS lead byte covers two rows, hence the halving. SJIS to S90 with both offsets 0
    // leaves 10 target rows: (0 + 10 - 0 - 1) / 2 = 4, so the area runs from 0xF0 to 0xF4.
    area->lastlead = clampLast(base + (((w + tr.rows - tr.offset - 1) & 0xFF) / 2), base, limit);
    area->firstlead = static_cast<BYTE>(base + w / 2);
    return;
  }
  int first = 0, limit = 0;
  if (f == JOQ_UJIS) first = 0xDD + s.eucoffset, limit = 0xFD;
  if (f == JOQ_S90) first = 0xF5 + s.eucoffset, limit = 0xFE;
  if (f == JOQ_EUCHP) first = 0xF7 + s.eucoffset, limit = 0xFE;
  if (isVud(f)) first = 0x80 + s.vudoffset, limit = 0xA0;
  first &= 0xFF;
  area->firstlead = static_cast<BYTE>(first);
  // In EUC and VUD each lead byte is one row, so nothing is halved. UJIS to SJIS with offsets 8
  // and 0 starts at 0xE5 and ends at 0xE5 + 20 - 0 - 1 = 0xF8, below the limit 0xFD.
  area->lastlead = clampLast(first + tr.rows - tr.offset - 1, first, limit);
}

}  // namespace

void computeAreaBounds(const joqsettings& s, BYTE f, BYTE t, joqarea* area) { bounds(s, f, t, area, false); }
// Expects an area that computeAreaBounds has already filled, because for the UJIS and VUD pairs
// and for SJISDOS sources it keeps values set there.
void recomputeAreaBounds(const joqsettings& s, BYTE f, BYTE t, joqarea* area) { bounds(s, f, t, area, true); }

// Caller offsets count from 1; zero or a value out of range keeps the current setting. Call it
// after normaliseSettings, because it picks the storage form by sjistype and writes offsets as
// that function leaves them.
void applyCallerOffsets(joqsettings* s, BYTE f, BYTE t, BYTE eucoff, BYTE vudoff, BYTE sjisoff) {
  if (eucoff >= 1 && eucoff <= 33) {
    // S90 has only 10 user rows and EUCHP 8, so a larger offset is ignored rather than cut down.
    const bool fits = !(either(f, t, JOQ_S90) && eucoff > 10) && !(either(f, t, JOQ_EUCHP) && eucoff > 8);
    if (fits) s->eucoffset = eucoff - 1;
  }
  if (vudoff >= 1 && vudoff <= 33) s->vudoffset = vudoff - 1;
  if (sjisoff >= 1 && sjisoff <= 20) {
    if (s->sjistype == 1) {
      // Subtracts 1 for the count from 1 and 10 for the stored form: a caller's 2 becomes -9,
      // which sjisOffsetOf reads as 1.
      if (sjisoff <= 2) s->sjisoffset = sjisoff - 11;
    } else if (s->sjistype == 3) {
      if (sjisoff <= 8) s->sjisoffset = sjisoff - 9;
    } else {
      s->sjisoffset = sjisoff - 1;
    }
  }
}

}  // namespace joqcore
