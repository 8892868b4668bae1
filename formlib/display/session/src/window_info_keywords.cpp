// The keyword vocabulary of window-information files: what each keyword
// accepts and which setting of the block it fills.
#include <cstring>
#include <string>
#include <vector>

#include "session_helpers.h"
#include "window_info.h"
#include "window_layer.h"

namespace {

// ---------------------------------------------------------------------------
// Session option bits.
struct SwitchBit {
  MdWindowInfoSwitch which;
  char letter;  // the value that sets the bit
  DWORD bit;
};
// A switch without a row here keeps only its letter. The bits 0x4, 0x8, 0x100, 0x800, 0x4000 and
// 0x8000 are left out because setChoiceBits sets them for keywords with more than two choices; a
// new row must not use them.
constexpr SwitchBit kSwitchBits[] = {
    {MD_SW_PAGELAP, 'N', 0x00000001},   {MD_SW_NLCNTL, 'Y', 0x00000002},    {MD_SW_NOCHGMOUSP, 'Y', 0x00000010},
    {MD_SW_MENUFOCUS, 'Y', 0x00000020}, {MD_SW_SIFTONIND, 'Y', 0x00000040}, {MD_SW_SETOVRMD, 'Y', 0x00000080},
    {MD_SW_PRBSSCR, 'Y', 0x00000200},   {MD_SW_SFTCNTL, 'N', 0x00000400},   {MD_SW_NONRSVMN, 'Y', 0x00001000},
    {MD_SW_NOTBZR, 'Y', 0x00002000},    {MD_SW_BCRINEND, 'Y', 0x00010000},  {MD_SW_CURCNTL, 'Y', 0x00020000},
    {MD_SW_IFPOST, 'Y', 0x00040000},    {MD_SW_INAPOST, 'Y', 0x00080000},   {MD_SW_ACTPOST, 'Y', 0x00100000},
    {MD_SW_REFPOST, 'Y', 0x00200000},   {MD_SW_SIZEPOST, 'Y', 0x00400000},  {MD_SW_SYNCSCRL, 'Y', 0x00800000},
    {MD_SW_CANEND, 'Y', 0x01000000},    {MD_SW_ATTENENT, 'Y', 0x02000000},  {MD_SW_MOUSEPRE, 'N', 0x04000000},
    {MD_SW_MOUSEEVT, 'Y', 0x08000000},  {MD_SW_WINPFK, 'Y', 0x10000000},    {MD_SW_CLSASYNC, 'Y', 0x20000000},
    {MD_SW_CLSPOST, 'Y', 0x40000000},
};

#define MD_SWITCH_KEYWORD(id, keyword, fallback) keyword,
// This array and kSwitchFallbacks expand the same list, so one position means the same switch in
// both. Both are indexed with MdWindowInfoSwitch values, which must therefore follow the order of
// the list.
constexpr const char* kSwitchKeywords[] = {MD_WINFO_SWITCHES(MD_SWITCH_KEYWORD)};
#undef MD_SWITCH_KEYWORD
#define MD_SWITCH_FALLBACK(id, keyword, fallback) fallback,
constexpr char kSwitchFallbacks[] = {MD_WINFO_SWITCHES(MD_SWITCH_FALLBACK)};
#undef MD_SWITCH_FALLBACK

void setBits(MdWindowInfo* b, DWORD bits, bool on) {
  if (on) {
    b->sessionOptions |= bits;
  } else {
    b->sessionOptions &= ~bits;
  }
}

// ---------------------------------------------------------------------------
// Value forms.
constexpr char kColourLetters[] = "ABCDEFGIJKOPRTWY";
constexpr char kColourLettersS[] = "ABCDEFGIJKOPRTWYS";
constexpr char kFrameColours[] = "SBRPGTYWADOKFJEIC";

bool isOneOf(const char* value, const char* letters) {
  return value[0] != '\0' && value[1] == '\0' && std::strchr(letters, value[0]) != nullptr;
}

// A run of decimal digits as a number up to limit; false for anything else
// (a number longer than the limit included).
bool parseNumber(const char* value, unsigned long limit, unsigned long& number) {
  if (value[0] == '\0') return false;
  number = 0;
  for (const char* p = value; *p; ++p) {
    if (*p < '0' || *p > '9') return false;
    number = number * 10 + static_cast<unsigned long>(*p - '0');
    // Tested after each digit, so the number never passes ten times the limit plus nine and cannot
    // overflow with the limits used here, 65535 at most. Leading zeros are accepted: "007" gives
    // 7.
    if (number > limit) return false;
  }
  return true;
}

// Splits a value at commas.
std::vector<std::string> splitCommas(const char* value) {
  // There is at least one part, and empty parts are kept: "A,,B" gives "A", "" and "B", and an
  // empty value gives one empty part. The setters rely on this to refuse stray commas.
  std::vector<std::string> parts(1);
  for (const char* p = value; *p; ++p) {
    if (*p == ',') {
      parts.emplace_back();
    } else {
      parts.back() += *p;
    }
  }
  return parts;
}

// ---------------------------------------------------------------------------
// The keyword table. Each entry's setter gets the entry's parameters.
struct Entry;
struct Target {
  const UraUrlOptions* url;
  MdWindowInfo* block;
  DWORD size;
};
typedef LONG (*Setter)(Target& t, const Entry& e, const char* value);
struct Entry {
  const char* keyword;
  Setter set;
  size_t offset;       // of the setting in the block
  const void* values;  // letters, or a null-ended list of words
  // The bounds mean what the setter makes of them: the number range in setNumber, the length range
  // in setFixedText, and in setWindowValue low tells the pixel form 0 from the cell form 1.
  unsigned long low;
  unsigned long high;
  // Also read per setter: a switch number, a bit of numbersGiven, a slot of an array, a case of
  // setChoiceBits, or in setFixedText the count of bytes to clear.
  int index;
};

BYTE* at(Target& t, const Entry& e) { return reinterpret_cast<BYTE*>(t.block) + e.offset; }

LONG setSwitch(Target& t, const Entry& e, const char* value) {
  if (!isOneOf(value, "YN")) return MD_SET_INVALID;
  const auto which = static_cast<MdWindowInfoSwitch>(e.index);
  // The letter is kept for MdfSwitchLetter beside the option bit. For PAGELAP the bit's letter is
  // 'N', so N sets 0x1 and Y clears it.
  t.block->switches[which] = value[0];
  for (const SwitchBit& s : kSwitchBits) {
    if (s.which == which) setBits(t.block, s.bit, value[0] == s.letter);
  }
  return MD_SET_DONE;
}

LONG setLetter(Target& t, const Entry& e, const char* value) {
  if (!isOneOf(value, static_cast<const char*>(e.values))) return MD_SET_INVALID;
  *at(t, e) = static_cast<BYTE>(value[0]);
  return MD_SET_DONE;
}

// Word choices keep their place in the list, counted from 1.
LONG setWord(Target& t, const Entry& e, const char* value) {
  // Counting from 1 keeps 0 from standing for a word. JISTYPE 83 is the third word of kJisType and
  // stores 3, so reordering a word list changes the stored values.
  const auto* words = static_cast<const char* const*>(e.values);
  for (int i = 0; words[i]; ++i) {
    if (std::strcmp(words[i], value) == 0) {
      *at(t, e) = static_cast<BYTE>(i + 1);
      return MD_SET_DONE;
    }
  }
  return MD_SET_INVALID;
}

// setLetter checks and stores the letter first; the bits follow only for an accepted one. Cases 0
// to 2 write both of their bits, so the new choice fully replaces the old: CTLFEP O sets 0x4 and
// 0x4000, N only 0x4000, Y and K neither.
LONG setChoiceBits(Target& t, const Entry& e, const char* value) {
  const LONG r = setLetter(t, e, value);
  if (r != MD_SET_DONE) return r;
  const char c = value[0];
  switch (e.index) {
    case 0:  // CTLFEP
      setBits(t.block, 0x00000004, c == 'O');
      setBits(t.block, 0x00004000, c == 'N' || c == 'O');
      break;
    case 1:  // WINEDIT
      setBits(t.block, 0x00000008, c == 'R');
      setBits(t.block, 0x00008000, c == 'Y' || c == 'R');
      break;
    case 2:  // VUDEXTN
      setBits(t.block, 0x00000100, c == '2');
      setBits(t.block, 0x00000800, c == '1' || c == 'Y');
      break;
    default:  // METAOUT: any output also hides the window
      // M and F write windowOpen, the setting of WINOPEN, so of a METAOUT and a WINOPEN line the
      // later one decides. N leaves it as it is.
      if (c != 'N') t.block->windowOpen = 'H';
      break;
  }
  return MD_SET_DONE;
}

LONG setNumber(Target& t, const Entry& e, const char* value) {
  unsigned long n = 0;
  if (!parseNumber(value, e.high, n) || n < e.low) return MD_SET_INVALID;
  // The upper limit also tells the field's width: above 255 a WORD is written, otherwise a single
  // byte. A limit raised past 255 in the table needs a WORD field, or the write runs into the next
  // setting.
  if (e.high > 255) {
    const WORD w = static_cast<WORD>(n);
    std::memcpy(at(t, e), &w, sizeof w);
  } else {
    *at(t, e) = static_cast<BYTE>(n);
  }
  // Marks the number as given, which tells a 0 from a line, allowed for BASESCRR for one, from a
  // number never set.
  t.block->numbersGiven |= 1u << e.index;
  return MD_SET_DONE;
}

// WDFONTSIZE: any nonzero number, kept modulo 256.
LONG setModuloByte(Target& t, const Entry& e, const char* value) {
  unsigned n = 0;
  bool nonzero = false;
  if (value[0] == '\0') return MD_SET_INVALID;
  for (const char* p = value; *p; ++p) {
    if (*p < '0' || *p > '9') return MD_SET_INVALID;
    nonzero = nonzero || *p != '0';
    // The remainder is taken at each digit, so a number of any length fits: "300" goes 3, 30, 44.
    // "256" gives 0 and is still accepted, because nonzero looks at the digits and not at the
    // remainder.
    n = (n * 10 + static_cast<unsigned>(*p - '0')) % 256;
  }
  if (!nonzero) return MD_SET_INVALID;
  *at(t, e) = static_cast<BYTE>(n);
  t.block->numbersGiven |= 1u << e.index;
  return MD_SET_DONE;
}

// The window's position and size: low bits of index the value, e.low 1 for
// the cell form. A pixel form is ignored once the cell form was given.
LONG setWindowValue(Target& t, const Entry& e, const char* value) {
  unsigned long n = 0;
  if (!parseNumber(value, 65535, n) || n < 1) return MD_SET_INVALID;
  const BYTE cellBit = static_cast<BYTE>(1u << e.index);
  // The cell form wins in either order: WINPOSX 10, then WINPOSCX 3, leaves 3 in window[0] with
  // its bit set, and a WINPOSX 20 after that is accepted but changes nothing.
  if (e.low == 0 && (t.block->cellForms & cellBit)) return MD_SET_DONE;
  t.block->window[e.index] = static_cast<WORD>(n);
  if (e.low == 1) t.block->cellForms |= cellBit;
  return MD_SET_DONE;
}

LONG setLineSize(Target& t, const Entry&, const char* value) {
  static const struct {
    char letter;
    BYTE size;
  } kLetters[] = {{'0', 0}, {'S', 4}, {'L', 2}, {'M', 6}};
  // The letters go first because "0" is a letter here and the number test below would refuse it.
  for (const auto& l : kLetters) {
    if (value[0] == l.letter && value[1] == '\0') {
      t.block->lineSize = l.size;
      t.block->lineSizeGiven = 1;
      return MD_SET_DONE;
    }
  }
  unsigned long n = 0;
  if (!parseNumber(value, 255, n) || n < 1) return MD_SET_INVALID;
  // Sizes above 1 are rounded down to an even number, 7 to 6 and 255 to 254; 1 stays 1.
  // lineSizeGiven is kept apart because 0 is a valid size.
  t.block->lineSize = static_cast<BYTE>(n > 1 ? n & ~1ul : n);
  t.block->lineSizeGiven = 1;
  return MD_SET_DONE;
}

// Stores a text in the pool after the first pair of zero bytes at or after
// byte 512; MD_SET_POOL_FULL when it does not fit.
LONG storeText(Target& t, const char* value, WORD& offset) {
  const auto* bytes = reinterpret_cast<const BYTE*>(t.block);
  const size_t length = std::strlen(value);
  DWORD p = MD_WINFO_POOL_START;
  if (bytes[p] != 0) {
    while (p + 1 < t.size && !(bytes[p] == 0 && bytes[p + 1] == 0)) ++p;
    // The first zero of the pair ends the last text and stays; the new text begins on the second.
    // After "ABC" at 512 to 514 the pair is 515 and 516, and the next text starts at 516. A search
    // that finds no pair ends at the block's size and fails the test below.
    ++p;
  }
  // The text, its NUL and one zero byte after it for the next search.
  if (p + length + 2 > t.size) return MD_SET_POOL_FULL;
  // Nothing has been written up to this point, so after MD_SET_POOL_FULL the same call can be
  // repeated with a larger block. A text set again is added at the end, and the old one stays in
  // the pool.
  std::memcpy(reinterpret_cast<BYTE*>(t.block) + p, value, length + 1);
  // An offset and not a pointer, so it stays right when the block is moved to grow.
  offset = static_cast<WORD>(p);
  return MD_SET_DONE;
}

LONG setPoolText(Target& t, const Entry& e, const char* value) {
  WORD offset = 0;
  const LONG r = storeText(t, value, offset);
  if (r == MD_SET_DONE) std::memcpy(at(t, e), &offset, sizeof offset);
  return r;
}

// The URL access record, made by the first of its keywords.
UraUrlOptions* urlAccess(MdWindowInfo* b) {
  // Its mere presence has an effect: DoldEnvOpen copies the caller's URL options only into a block
  // without this record.
  if (!b->urlAccess) b->urlAccess = static_cast<UraUrlOptions*>(MdwHeapAlloc(sizeof(UraUrlOptions)));
  return b->urlAccess;
}

LONG setUrlText(Target& t, const Entry& e, const char* value) {
  UraUrlOptions* url = urlAccess(t.block);
  if (!url) return MD_SET_NO_MEMORY;
  // The copy is made before the old text is freed, so a memory shortage leaves the earlier value
  // in place.
  char* copy = MdfHeapCopy(value);
  if (!copy) return MD_SET_NO_MEMORY;
  // The order must match kUrlTexts in keywordTable, whose position is e.index; CGIPATH!!!, for
  // one, fills ServerBaseName at 2.
  LPCSTR* fields[] = {&url->UserName, &url->Password, &url->ServerBaseName, &url->ProxyName, &url->ProxyBypass};
  LPCSTR& field = *fields[e.index];
  if (field) MdwHeapFree(const_cast<char*>(field));
  field = copy;
  return MD_SET_DONE;
}

LONG setUrlChoice(Target& t, const Entry& e, const char* value) {
  if (!isOneOf(value, static_cast<const char*>(e.values))) return MD_SET_INVALID;
  // The record is fetched before the letter is stored, so when memory is short neither changes.
  // Afterwards both hold the choice: URACASHE!!! N gives the letter N and NoCacheSwitch 1,
  // URAPROXYTYPE!!! 2 the letter 2 and ProxyMode 2.
  UraUrlOptions* url = urlAccess(t.block);
  if (!url) return MD_SET_NO_MEMORY;
  *at(t, e) = static_cast<BYTE>(value[0]);
  if (e.index == 0) {
    url->NoCacheSwitch = value[0] == 'N' ? 1 : 0;
  } else {
    url->ProxyMode = static_cast<BYTE>(value[0] - '0');
  }
  return MD_SET_DONE;
}

// Fixed texts: up to e.high characters (exactly, when e.low is e.high).
LONG setFixedText(Target& t, const Entry& e, const char* value) {
  const size_t n = std::strlen(value);
  if (n < e.low || n > e.high) return MD_SET_INVALID;
  BYTE* field = at(t, e);
  // Clears the whole field, so a shorter text leaves nothing of a longer one. Fields whose upper
  // length equals their size, such as REPKANJI with 2, hold no terminator when full and must be
  // read by length.
  std::memset(field, 0, static_cast<size_t>(e.index));
  std::memcpy(field, value, n);
  return MD_SET_DONE;
}

LONG setFormSuffix(Target& t, const Entry& e, const char* value) {
  if (std::strcmp(value, "NONE") == 0) {
    std::memset(t.block->formSuffix, 0, sizeof t.block->formSuffix);
    return MD_SET_DONE;
  }
  return setFixedText(t, e, value);
}

// EUCGAIJI: the value is kept, but only the three known tables are valid.
LONG setUserCharacters(Target& t, const Entry&, const char* value) {
  // A fixed field of 4 characters without a terminator when full.
  std::memset(t.block->userCharacters, 0, sizeof t.block->userCharacters);
  std::memcpy(t.block->userCharacters, value, strnlen(value, sizeof t.block->userCharacters));
  for (const char* known : {"G369", "G301", "G185"}) {
    if (std::strcmp(value, known) == 0) return MD_SET_DONE;
  }
  return MD_SET_INVALID;
}

// Function keys 1..24, page up 25 and down 26 with their key codes.
WORD functionKeyCode(unsigned long key) {
  // The codes run in four stretches that do not join: 1 gives 0xF1, 10 gives 0x7A, 13 gives 0xC1,
  // 21 gives 0xC9 and 24 gives 0x4C. Callers must limit the key to 1..26, as larger values also
  // end as 0x5C.
  if (key <= 9) return static_cast<WORD>(0xF0 + key);
  if (key <= 12) return static_cast<WORD>(0x7A + key - 10);
  if (key <= 21) return static_cast<WORD>(0xC1 + key - 13);
  if (key <= 24) return static_cast<WORD>(0x4A + key - 22);
  return key == 25 ? 0x5B : 0x5C;
}

LONG setScrollKey(Target& t, const Entry& e, const char* value) {
  WORD extra = 0;
  if (std::strncmp(value, "S+", 2) == 0) {
    extra = 0x200;
    value += 2;
  } else if (std::strncmp(value, "C+", 2) == 0) {
    extra = 0x400;
    value += 2;
  }
  unsigned long key = 0;
  // At most one prefix is taken: "S+C+5" still has a letter here and is refused. "S+13" has 0x200
  // added to 0xC1 and stores 0x2C1.
  if (!parseNumber(value, 26, key) || key < 1) return MD_SET_INVALID;
  t.block->scrollKeys[e.index] = static_cast<WORD>(functionKeyCode(key) + extra);
  return MD_SET_DONE;
}

// Comma-separated option letters: each sets its bit.
LONG setLetterList(Target& t, const Entry& e, const char* value) {
  const char* letters = static_cast<const char*>(e.values);
  BYTE bits = 0;
  for (const std::string& part : splitCommas(value)) {
    // The place of the letter is its bit: in "9MNX", "9,N" gives bits 0 and 2, the value 5. The
    // bits are gathered apart, so one wrong part leaves the field unchanged. They are then added
    // to those of earlier lines, and no value clears them.
    const char* found = part.size() == 1 ? std::strchr(letters, part[0]) : nullptr;
    if (!found) return MD_SET_INVALID;
    bits |= static_cast<BYTE>(1u << (found - letters));
  }
  *at(t, e) |= bits;
  return MD_SET_DONE;
}

LONG setFrame3d(Target& t, const Entry& e, const char* value) {
  MdFrame3d& f = t.block->frames3d[e.index];
  const auto joiner = [](char c) { return c == '|' || c == '&'; };
  // kFrameColours contains S, which a frame colour may not be, and strchr would also find the
  // terminator; both are ruled out first.
  const auto colour = [](char c) { return c != 'S' && c != '\0' && std::strchr(kFrameColours, c) != nullptr; };
  if (joiner(value[0]) && value[1] == '\0') {
    f = {0, value[0], 0};
    return MD_SET_DONE;
  }
  if (std::strlen(value) == 3 && colour(value[0]) && joiner(value[1]) && colour(value[2])) {
    f = {value[0], value[1], value[2]};
    return MD_SET_DONE;
  }
  return MD_SET_INVALID;
}

LONG setPort(Target& t, const Entry& e, const char* value) {
  BYTE port = 0;
  if (std::strcmp(value, "KBD") == 0) {
    port = MD_PORT_KEYBOARD;
  } else if (std::strncmp(value, "COM", 3) == 0 && value[3] >= '1' && value[3] <= '5' && value[4] == '\0') {
    port = static_cast<BYTE>(value[3] - '0');
  } else {
    return MD_SET_INVALID;
  }
  *at(t, e) = port;
  return MD_SET_DONE;
}

// DDEATTN name,flag[,+topic],item,...: one definition with its texts.
LONG setDde(Target& t, const Entry&, const char* value) {
  std::vector<std::string> parts = splitCommas(value);
  // All checks come before the allocation, so a refused line has nothing to free.
  // "SRV,Y,+SALES,F001,F002" has five parts: the topic is "SALES", first moves to 3, and two items
  // remain.
  if (parts.size() < 3 || parts[0].empty() || parts[1].size() != 1 || !std::strchr("YN", parts[1][0])) {
    return MD_SET_INVALID;
  }
  size_t first = 2;
  std::string topic;
  const bool hasTopic = parts[2].size() > 1 && parts[2][0] == '+';
  if (hasTopic) topic = parts[first++].substr(1);
  if (first >= parts.size()) return MD_SET_INVALID;
  for (size_t i = first; i < parts.size(); ++i) {
    if (parts[i].size() != 4) return MD_SET_INVALID;
  }
  const size_t items = parts.size() - first;
  // One heap piece holds the record and its texts. In the example that is 4 bytes for "SRV", 6 for
  // "SALES" and 8 for the items, after the record itself; without a topic its terminator byte is
  // still counted.
  const size_t size = sizeof(MdDdeDefinition) + parts[0].size() + 1 + topic.size() + 1 + items * 4;
  auto* d = static_cast<MdDdeDefinition*>(MdwHeapAlloc(size));
  if (!d) return MD_SET_NO_MEMORY;
  std::memcpy(d->links.tag, "DDE ", 4);
  char* text = reinterpret_cast<char*>(d + 1);
  d->name = text;
  std::memcpy(text, parts[0].c_str(), parts[0].size() + 1);
  text += parts[0].size() + 1;
  if (hasTopic) {
    d->topic = text;
    std::memcpy(text, topic.c_str(), topic.size() + 1);
  }
  // Steps over the topic's byte even when no topic was given, in line with the size computed
  // above.
  text += topic.size() + 1;
  d->items = text;
  // Items are packed four characters each without terminators, so a reader has to go by itemCount.
  for (size_t i = first; i < parts.size(); ++i, text += 4) std::memcpy(text, parts[i].data(), 4);
  d->itemCount = static_cast<WORD>(items);
  d->connectAtOpen = parts[1][0] == 'Y';
  MdfListAppend(&t.block->ddeDefinitions, &d->links);
  return MD_SET_DONE;
}

// ---------------------------------------------------------------------------
// Key names.
struct KeyName {
  const char* name;
  BYTE code;
};

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A name of two letters and a two-digit number: the number, else -1.
int numberedName(const std::string& name, const char* letters) {
  if (name.size() != 4 || name.compare(0, 2, letters) != 0 || !isDigit(name[2]) || !isDigit(name[3])) return -1;
  return (name[2] - '0') * 10 + (name[3] - '0');
}

// Function keys PF01..PF24 are named by number for both kinds of names.
bool functionKeyName(const std::string& name, BYTE& code) {
  const int n = numberedName(name, "PF");
  if (n < 1 || n > 24) return false;
  code = static_cast<BYTE>(functionKeyCode(static_cast<unsigned long>(n)));
  return true;
}

// Logical and physical names are separate sets: HELP is 0xA8 here and 0xD8 in kPhysicalKeys, and
// ENTER is found only here.
constexpr KeyName kLogicalKeys[] = {
    {"ENTER", 0x7D},  {"SLCTMODE", 0xA9}, {"HELP", 0xA8},    {"ERASE", 0x80},  {"EL", 0x81},     {"CLEAR", 0x6D},
    {"STOP", 0x69},   {"PLUS", 0xA3},     {"TAB", 0x59},     {"BKTAB", 0x5A},  {"MINUS", 0xA6},  {"INPUTCLR", 0xA7},
    {"UBSCRL", 0x9C}, {"DBSCRL", 0x9D},   {"LBSCRL", 0x9E},  {"RBSCRL", 0x9F}, {"USSCRL", 0xAC}, {"DSSCRL", 0xAD},
    {"LSSCRL", 0xAE}, {"RSSCRL", 0xAF},   {"NEWLINE", 0x5D},
};

// XF01 0x40, XF02..XF64 0x01..0x3F, XF65..XF88 in four runs of six.
bool extendedKeyName(const std::string& name, BYTE& code) {
  const int n = numberedName(name, "XF");
  if (n < 1 || n > 88) return false;
  if (n == 1) {
    code = 0x40;
  } else if (n <= 64) {
    code = static_cast<BYTE>(n - 1);
  } else {
    // Each run holds six codes and the next starts 0x10 higher: XF65 is 0xCA, XF70 0xCF, XF71 0xDA
    // and XF88 0xFF.
    const int run = (n - 65) / 6;
    code = static_cast<BYTE>(0xCA + run * 0x10 + (n - 65) % 6);
  }
  return true;
}

constexpr KeyName kPhysicalKeys[] = {
    {"NEWLINE", 0x5D}, {"PLUS", 0xA3},     {"TAB", 0x59},   {"BKTAB", 0x5A},   {"CSRUP", 0x5E},    {"CSRDOWN", 0x5F},
    {"CSRLEFT", 0x4E}, {"CSRRIGHT", 0x4F}, {"HOME", 0x58},  {"PAGEUP", 0x5B},  {"PAGEDOWN", 0x5C}, {"ESC", 0x6A},
    {"END", 0x8E},     {"INS", 0x87},      {"DEL", 0x88},   {"BKSPACE", 0x89}, {"PAUSE", 0x8F},    {"BREAK", 0x8D},
    {"COPY", 0x90},    {"CUT", 0xB0},      {"PASTE", 0xB1}, {"HELP", 0xD8},    {"CANCEL", 0x69},   {"PA1", 0x6C},
    {"PA2", 0x6E},     {"PA3", 0x6B},      {"EXT1", 0xA4},  {"EXT2", 0xA5},    {"CLEAR", 0x6D},    {"SysReq", 0x8A},
    {"RESET", 0x8B},   {"ATTN", 0x8C},
};

template <size_t N>
bool findKey(const KeyName (&names)[N], const std::string& name, BYTE& code) {
  for (const KeyName& k : names) {
    if (name == k.name) {
      code = k.code;
      return true;
    }
  }
  return false;
}

bool logicalKey(const std::string& name, BYTE& code) {
  return functionKeyName(name, code) || extendedKeyName(name, code) || findKey(kLogicalKeys, name, code);
}

bool physicalKey(const std::string& name, BYTE& code) {
  return functionKeyName(name, code) || findKey(kPhysicalKeys, name, code);
}

BYTE* keyTable(MdWindowInfo* b) {
  if (!b->keyTable) b->keyTable = static_cast<BYTE*>(MdwHeapAlloc(MD_KEY_TABLE_SIZE));
  return b->keyTable;
}

// KEYDEF /LOGICAL/PHYSICAL[+A][+S][+C],...: the assignments before an
// unknown name stay.
LONG setKeyDefinition(Target& t, const Entry&, const char* value) {
  if (value[0] != '/') return MD_SET_INVALID;
  const char* slash = std::strchr(value + 1, '/');
  if (!slash) return MD_SET_INVALID;
  BYTE logical = 0;
  if (!logicalKey(std::string(value + 1, slash), logical)) return MD_SET_INVALID;
  BYTE* table = keyTable(t.block);
  if (!table) return MD_SET_NO_MEMORY;
  for (const std::string& part : splitCommas(slash + 1)) {
    // Without a plus sign, plus is npos and substr takes the whole part. Because the sign
    // separates modifiers, the plus key is written PLUS.
    const size_t plus = part.find('+');
    BYTE physical = 0;
    if (!physicalKey(part.substr(0, plus), physical)) return MD_SET_INVALID;
    int modifiers = 0;
    for (size_t p = plus; p != std::string::npos; p = part.find('+', p + 1)) {
      // Takes the text between this plus sign and the next; at the last one the count runs past
      // the end and substr cuts it. An empty modifier, as in "PF01+", matches none of the letters
      // and is refused.
      const std::string m = part.substr(p + 1, part.find('+', p + 1) - p - 1);
      if (m == "A") {
        modifiers |= 1;
      } else if (m == "S") {
        modifiers |= 2;
      } else if (m == "C") {
        modifiers |= 4;
      } else {
        return MD_SET_INVALID;
      }
    }
    // One page of 256 codes per combination of modifiers, up to 7 * 256 + 255 = 2047.
    // "/ENTER/PF13+S,PF14" puts 0x7D at 2 * 256 + 0xC1 = 705 and at 0xC2 = 194. Several physical
    // keys may carry the same logical key, and a later line replaces an earlier assignment.
    table[modifiers * 256 + physical] = logical;
  }
  return MD_SET_DONE;
}

LONG setKeyboard(Target& t, const Entry& e, const char* value) {
  if (!isOneOf(value, "NEK")) return MD_SET_INVALID;
  MdWindowInfo* b = t.block;
  if (value[0] == 'K') {
    BYTE* table = keyTable(b);
    if (!table) return MD_SET_NO_MEMORY;
    MdfWriteKeyboardSet(table);
    b->keyboardMarks = MD_KEYBOARD_EXTENDED | MD_KEYBOARD_KEYS_WRITTEN;
  } else if (value[0] == 'E') {
    // Added to the marks, so the record of keys written by an earlier K survives until an N clears
    // them.
    b->keyboardMarks |= MD_KEYBOARD_EXTENDED;
  } else {
    // Only keys written by K are taken back; a table made by KEYDEF lines alone is not touched.
    if ((b->keyboardMarks & MD_KEYBOARD_KEYS_WRITTEN) && b->keyTable) MdfClearKeyboardSet(b->keyTable);
    b->keyboardMarks = 0;
  }
  *at(t, e) = static_cast<BYTE>(value[0]);
  return MD_SET_DONE;
}

// SLCTCTLSFT Y|N: the option byte's bit 0, the option byte in force
// either way.
LONG setCtrlShiftKeys(Target& t, const Entry&, const char* value) {
  if (!isOneOf(value, "YN")) return MD_SET_INVALID;
  MdWindowInfo* b = t.block;
  if (value[0] == 'Y')
    b->optionByte |= MD_OPTBYTE_CTRL_SHIFT_KEYS;
  else
    b->optionByte &= static_cast<BYTE>(~MD_OPTBYTE_CTRL_SHIFT_KEYS);
  b->optionByteInForce = 1;
  return MD_SET_DONE;
}

// ---------------------------------------------------------------------------
#define OFF(field) offsetof(MdWindowInfo, field)
constexpr const char* kAlpha[] = {"UPPER", "LOWER", nullptr};
constexpr const char* kAnkMode[] = {"AN", "ANK", nullptr};
constexpr const char* kJisType[] = {"90", "78", "83", nullptr};
constexpr const char* kKanaMode[] = {"KANA", "RKANA", nullptr};
constexpr const char* kDefaultInput[] = {"ANK", "JPN", nullptr};
constexpr const char* kOwner[] = {"FIRST", "LAST", nullptr};

// Built on the first call and never changed afterwards, so the pointers that findKeyword returns
// stay good. C++ runs the initialisation of a local static once even when threads arrive together,
// which matters as the DoldEnv calls take no API lock.
const std::vector<Entry>& keywordTable() {
  static const std::vector<Entry> table = [] {
    std::vector<Entry> t;
    for (int i = 0; i < MD_SW_COUNT; ++i) t.push_back({kSwitchKeywords[i], setSwitch, 0, nullptr, 0, 0, i});
    const auto letter = [&t](const char* k, size_t off, const char* letters) {
      t.push_back({k, setLetter, off, letters, 0, 0, 0});
    };
    const auto word = [&t](const char* k, size_t off, const char* const* words) {
      t.push_back({k, setWord, off, words, 0, 0, 0});
    };
    letter("3DMODE", OFF(choice3dMode), "IOS");
    word("ALPHA", OFF(alphaCase), kAlpha);
    word("ANKMODE", OFF(ankMode), kAnkMode);
    letter("ATTNIGNO", OFF(attentionIgnore), "0123");
    letter("AUTOACTIVATE", OFF(autoActivate), "NORA");
    letter("CARET", OFF(caret), "PFHBUNTSCR");
    letter("CHARCL", OFF(characterColour), kColourLetters);
    letter("SYSDEFCL", OFF(systemDefaultColour), kColourLetters);
    letter("UDLCOL", OFF(underlineColour), kColourLetters);
    letter("WINBC", OFF(windowBackColour), kColourLettersS);
    letter("READBC", OFF(readBackColour), kFrameColours);
    letter("CLICKLF", OFF(clickLineFeed), "NE");
    letter("CLIENTEDGE", OFF(clientEdge), "YNS");
    letter("COMP!!!", OFF(compress), "NR");
    // The last number picks the case in setChoiceBits: CTLFEP 0, WINEDIT 1, VUDEXTN 2 and METAOUT
    // 3.
    t.push_back({"CTLFEP", setChoiceBits, OFF(inputMethodControl), "YNOK", 0, 0, 0});
    letter("EDTSPACE", OFF(editSpace), "NYS");
    word("JISTYPE", OFF(jisType), kJisType);
    letter("JPNSHIFT", OFF(japaneseShift), "NJD");
    letter("JPUCDREV!!!", OFF(ucsReverse), "YN");
    word("KANAMODE", OFF(kanaMode), kKanaMode);
    letter("KBTYPE", OFF(keyboardType), "LRH");
    t.push_back({"KEYBOARD", setKeyboard, OFF(keyboard), nullptr, 0, 0, 0});
    t.push_back({"LINESIZE", setLineSize, 0, nullptr, 0, 0, 0});
    letter("MCRKBD", OFF(cardKeyboard), "012");
    letter("MENUBAR", OFF(menuBar), "YNF");
    t.push_back({"METAOUT", setChoiceBits, OFF(metaOut), "NMF", 0, 0, 3});
    word("NDEFLT", OFF(defaultInput), kDefaultInput);
    letter("NOTINHIBIT", OFF(notInhibit), "NAS");
    letter("NUMSHIFT", OFF(numericShift), "NYS");
    letter("OWMODE", OFF(overwriteMode), "012");
    word("OWNER", OFF(owner), kOwner);
    letter("RETRYCSR", OFF(retryCursor), "FE");
    letter("TRACEMODE", OFF(traceMode), "012");
    t.push_back({"URACASHE!!!", setUrlChoice, OFF(urlCache), "YN", 0, 0, 0});
    t.push_back({"URAPROXYTYPE!!!", setUrlChoice, OFF(urlProxyType), "012", 0, 0, 1});
    t.push_back({"VUDEXTN", setChoiceBits, OFF(vudExtension), "N1Y2", 0, 0, 2});
    letter("WDVUDFONT", OFF(vudFont), "MG");
    t.push_back({"WINEDIT", setChoiceBits, OFF(windowEdit), "NYR", 0, 0, 1});
    letter("WINOPEN", OFF(windowOpen), "NMH");

    // given is the bit number in numbersGiven, so the MD_NUM values must differ from each other
    // and stay below 32.
    const auto number = [&t](const char* k, size_t off, unsigned long low, unsigned long high, int given) {
      t.push_back({k, setNumber, off, nullptr, low, high, given});
    };
    number("BASESCRR", OFF(baseScrollRows), 0, 65535, MD_NUM_BASESCRR);
    number("BASESCRC", OFF(baseScrollColumns), 0, 65535, MD_NUM_BASESCRC);
    number("SCRNSCRR", OFF(screenScrollRows), 0, 65535, MD_NUM_SCRNSCRR);
    number("SCRNSCRC", OFF(screenScrollColumns), 0, 65535, MD_NUM_SCRNSCRC);
    number("BCRBPS", OFF(barcodeBps), 300, 19200, MD_NUM_BCRBPS);
    number("MCRBPS", OFF(cardBps), 300, 19200, MD_NUM_MCRBPS);
    number("BCRTIME", OFF(barcodeTime), 1, 65535, MD_NUM_BCRTIME);
    number("MCRTIME", OFF(cardTime), 1, 65535, MD_NUM_MCRTIME);
    number("BLINKTIME!!!", OFF(blinkTime), 1, 65535, MD_NUM_BLINKTIME);
    number("BTFONTHIG", OFF(buttonFontHeight), 1, 255, MD_NUM_BTFONTHIG);
    number("WDFONTHIG", OFF(fontHeight), 1, 255, MD_NUM_WDFONTHIG);
    number("HCARET", OFF(horizontalCaret), 1, 10, MD_NUM_HCARET);
    number("VCARET", OFF(verticalCaret), 1, 10, MD_NUM_VCARET);
    number("ICONID", OFF(iconId), 1, 65535, MD_NUM_ICONID);
    number("MEDCNT", OFF(vdtCount), 1, 99, MD_NUM_MEDCNT);
    number("MEDIACNT", OFF(formCacheCount), 1, 99, MD_NUM_MEDIACNT);
    number("PRECNT", OFF(pibCount), 1, 65535, MD_NUM_PRECNT);
    number("SHIFTTIMER", OFF(shiftTimer), 1, 65535, MD_NUM_SHIFTTIMER);
    t.push_back({"WDFONTSIZE", setModuloByte, OFF(fontSize), nullptr, 0, 0, MD_NUM_WDFONTSIZE});
    const char* windowKeywords[2][4] = {{"WINPOSX", "WINPOSY", "WINSIZEX", "WINSIZEY"},
                                        {"WINPOSCX", "WINPOSCY", "WINSIZECX", "WINSIZECY"}};
    // cells becomes the entry's low, which setWindowValue reads as the form. Both rows list the
    // same four slots, so WINPOSX and WINPOSCX share window[0]; DoldEnvRead keeps a list in the
    // same order.
    for (unsigned long cells = 0; cells < 2; ++cells) {
      for (int i = 0; i < 4; ++i) t.push_back({windowKeywords[cells][i], setWindowValue, 0, nullptr, cells, 0, i});
    }

    static const char* const kTexts[MD_TX_COUNT] = {"BACKMEDIA", "COMPODPRJ", "HELPDIR",   "HPLNKBASE",
                                                    "ICONRSRC",  "MEDDIR",    "MEDIADIR",  "MENUDIR",
                                                    "METAFILE",  "TRACEFILE", "WDFONTNAME"};
    // Each setting is a WORD holding a pool offset, so a name's place in the list fixes its slot;
    // moving names changes which setting they fill.
    for (int i = 0; i < MD_TX_COUNT; ++i) {
      t.push_back({kTexts[i], setPoolText, OFF(texts) + i * sizeof(WORD), nullptr, 0, 0, i});
    }
    static const char* const kColours[MD_COLOUR_COUNT] = {
        "RGB_BLUE",      "RGB_RED",      "RGB_PINK",       "RGB_GREEN",    "RGB_CYAN",    "RGB_YELLOW",
        "RGB_WHITE",     "RGB_BLACK",    "RGB_DARKGRAY",   "RGB_DARKBLUE", "RGB_DARKRED", "RGB_DARKPINK",
        "RGB_DARKGREEN", "RGB_DARKCYAN", "RGB_DARKYELLOW", "RGB_GRAY"};
    for (int i = 0; i < MD_COLOUR_COUNT; ++i) {
      t.push_back({kColours[i], setPoolText, OFF(colourTexts) + i * sizeof(WORD), nullptr, 0, 0, i});
    }
    static const char* const kUrlTexts[] = {"URAUSERNAME!!!", "URAPASSWORD!!!", "CGIPATH!!!", "URAPROXY!!!",
                                            "URAPROXYBYPASS!!!"};
    for (int i = 0; i < 5; ++i) t.push_back({kUrlTexts[i], setUrlText, 0, nullptr, 0, 0, i});

    // Fixed texts: low and high length, index the field's size.
    t.push_back({"TITLE", setFixedText, OFF(title), nullptr, 1, MD_WINFO_TITLE_CHARS, MD_WINFO_TITLE_CHARS});
    t.push_back({"MEDSUF", setFormSuffix, OFF(formSuffix), nullptr, 1, 3, 4});
    t.push_back({"REPKANJI", setFixedText, OFF(doubleFill), nullptr, 2, 2, 2});
    t.push_back({"REPANK", setFixedText, OFF(singleFill), nullptr, 1, 1, 1});
    t.push_back({"PASSWORDCHAR", setFixedText, OFF(passwordChar), nullptr, 1, 1, 1});
    t.push_back({"LMOUSE", setFixedText, OFF(mouseKeys[0]), nullptr, 4, 4, 4});
    t.push_back({"MMOUSE", setFixedText, OFF(mouseKeys[1]), nullptr, 4, 4, 4});
    t.push_back({"RMOUSE", setFixedText, OFF(mouseKeys[2]), nullptr, 4, 4, 4});
    t.push_back({"EUCGAIJI", setUserCharacters, 0, nullptr, 0, 0, 0});

    static const char* const kScrollKeys[8] = {"UBSCRLSKY", "DBSCRLSKY", "LBSCRLSKY", "RBSCRLSKY",
                                               "USSCRLSKY", "DSSCRLSKY", "LSSCRLSKY", "RSSCRLSKY"};
    for (int i = 0; i < 8; ++i) t.push_back({kScrollKeys[i], setScrollKey, 0, nullptr, 0, 0, i});
    // The order of these letters gives their bits in setLetterList, so new ones may only be added
    // at the end, up to eight.
    t.push_back({"ENTERASEEX", setLetterList, OFF(enterEraseExtra), "9MNX", 0, 0, 0});
    t.push_back({"OWCLR", setLetterList, OFF(overwriteClear), "9MNX", 0, 0, 0});
    t.push_back({"TRACECNTL", setLetterList, OFF(traceControl), "BCKMT", 0, 0, 0});
    static const char* const kFrames[4] = {"3DFLDI", "3DFLDO", "3DFLDL", "3DFLDM"};
    for (int i = 0; i < 4; ++i) t.push_back({kFrames[i], setFrame3d, 0, nullptr, 0, 0, i});
    t.push_back({"DDEATTN", setDde, 0, nullptr, 0, 0, 0});
    t.push_back({"KEYDEF", setKeyDefinition, 0, nullptr, 0, 0, 0});
    t.push_back({"MCRPORT", setPort, OFF(cardPort), nullptr, 0, 0, 0});
    t.push_back({"BCRPORT", setPort, OFF(barcodePort), nullptr, 0, 0, 0});
    t.push_back({"SLCTCTLSFT", setCtrlShiftKeys, 0, nullptr, 0, 0, 0});
    return t;
  }();
  return table;
}
#undef OFF

const Entry* findKeyword(const char* keyword) {
  for (const Entry& e : keywordTable()) {
    if (std::strcmp(e.keyword, keyword) == 0) return &e;
  }
  return nullptr;
}

// The keywords that a strict check (DOLMWDCHK Y) refuses.
constexpr const char* kRefusedInStrictCheck[] = {
    "PRE",
    "PRECNT",
    "RECTMENU",
    "SYSMODE",
    "CLSASYNC",
    "WINPFK",
    "MOUSEEVT",
    "MOUSEPRE",
    "ATTENENT",
    "SIZEPOST",
    "REFPOST",
    "ACTPOST",
    "INAPOST",
    "IFPOST",
    "NLCNTL",
    "PAGELAP",
    "BCRINEND",
    "NOTBZR",
    "MENUFOCUS",
    "NOCHGMOUSP",
    "HCARET",
    "VCARET",
    "MENUDIR",
    "ALPHA",
    "MEDIACNT",
    "DSMENUONELN",
    "LINESIZE",
    "KANAMODE",
    "MCRPORT",
    "MCRBPS",
    "MCRTIME",
    "BCRPORT",
    "BCRBPS",
    "BCRTIME",
    "UBSCRLSKY",
    "DBSCRLSKY",
    "LBSCRLSKY",
    "RBSCRLSKY",
    "USSCRLSKY",
    "DSSCRLSKY",
    "LSSCRLSKY",
    "RSSCRLSKY",
    "REPKANJI",
    "REPANK",
    "LINEBASE",
    "BUTTONSZ",
    "KBTYPE",
    "TRACEFILE",
    "TRACEMODE",
    "TRACECNTL",
    "ALLSTRREAD",
    "BCRNOTIME",
    "HSPACE",
    "SYSOWNER",
    "EDITPAT",
    "ENGDTCHK",
    "SLCTPASS",
    "URLPOST!!!",
    "ACCESSNOW!!!",
    "ASPSCRL!!!",
    "COMP!!!",
    "JPUCDREV!!!",
    "DOLICONV!!!",
    "METAOUT",
    "METAFILE",
    "JPNSHIFT",
    "CLICKLF",
    "CGIPATH!!!",
    "URAUSERNAME!!!",
    "URAPASSWORD!!!",
    "URAPROXY!!!",
    "URACASHE!!!",
    "URAPROXYBYPASS!!!",
    "URAPROXYTYPE!!!",
    "BLINKTIME!!!",
    "COMPOD",
    "COMPODPRJ",
};
// A missing comma would silently join two names into one; the count then drops and the build
// stops. The number has to be changed with the list.
static_assert(sizeof kRefusedInStrictCheck / sizeof kRefusedInStrictCheck[0] == 77);

}  // namespace

char MdfSwitchLetter(const MdWindowInfo* info, MdWindowInfoSwitch which) {
  // 0 means that no line gave the switch. setSwitch stores only Y or N, so a given letter is never
  // mistaken for that.
  const char given = info->switches[which];
  return given ? given : kSwitchFallbacks[which];
}

bool MdfCheckRefuses(const char* keyword) {
  for (const char* k : kRefusedInStrictCheck) {
    if (std::strcmp(k, keyword) == 0) return true;
  }
  return false;
}

LONG MdfSetKeyword(const UraUrlOptions* url, const char* keyword, const char* value, MdWindowInfo* block, DWORD size) {
  const Entry* e = findKeyword(keyword);
  if (!e) return MD_SET_UNKNOWN;
  // The block is not enlarged here: MD_SET_POOL_FULL goes back to the caller, and
  // MdfSetKeywordGrowing is the one that tries again with more room.
  Target t{url, block, size};
  return e->set(t, *e, value);
}
