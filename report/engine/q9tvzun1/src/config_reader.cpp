// The reader of the environment file config.zun: one key a call, the file
// scanned from its top each time and kept open between calls.
#include <cstring>
#include <string>
#include <string_view>

#include "engine.h"

// Looks up one setting in a line-based text file and hands its value back as text in a static
// buffer. zungetcfg0 opens the file when needed, findKey walks the lines, and parseValue picks the
// form the key's value must have and turns it into a word, a list or a short code. The open file,
// its path and the result sit in one static ConfigFile, so a lookup that finds a value overwrites
// the text an earlier one returned. Null means no value, ZUN_CFG_ERROR a failure already reported.
// ConfOpenf is 1 while the file is open.
int ConfOpenf = 0;

namespace {

// The line buffer holds this many characters and a NUL, so the longest accepted line is 254
// characters and its newline.
constexpr int kLineRoom = 255;
constexpr size_t kPathSize = 260;
constexpr size_t kResultSize = 780;
constexpr size_t kLongWord = 260;
constexpr size_t kCommandRoom = 128;
constexpr const char* kFileName = "config.zun";

// State kept between calls: file is null while nothing is open, path is the name shown in messages
// and traces, and result is the memory callers get a pointer into.
struct ConfigFile {
  Zun1Win32File* file = nullptr;
  char path[kPathSize] = {};
  char result[kResultSize] = {};
};

ConfigFile& config() {
  static ConfigFile c;
  return c;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// A value is bad: message 92 with the path and the line number.
char* badLine(const ConfigFile& c, long line) {
  zunerr(92, ZUN_MSG_ERROR, c.path, line);
  return ZUN_CFG_ERROR;
}

// Cuts a comment (a # outside double quotes) and the line end.
void cutComment(char* line) {
  // An unclosed quote keeps a later # as text up to the line end. ZUNNET A # x is cut to ZUNNET A
  // and one blank, which takeWord accepts as a trailing blank.
  bool quoted = false;
  for (char* p = line; *p; ++p) {
    if (*p == '"') quoted = !quoted;
    if ((*p == '#' && !quoted) || *p == '\n' || *p == '\r') {
      *p = '\0';
      return;
    }
  }
}

// An empty rest counts as blank too, so a value may end right at the line end.
bool onlyBlanks(std::string_view rest) {
  for (char c : rest)
    if (!isBlank(c)) return false;
  return true;
}

// The first word of text and whether only blanks follow it.
bool takeWord(std::string_view text, std::string& word) {
  size_t end = 0;
  while (end < text.size() && !isBlank(text[end])) ++end;
  // The word is stored even when the result is false, so callers may use it only after true.
  word.assign(text.substr(0, end));
  return !word.empty() && onlyBlanks(text.substr(end));
}

// Double-quoted texts joined by semicolons, quotes kept.
bool takeQuotedList(std::string_view text, std::string& value) {
  // "a";"b" followed by blanks gives "a";"b". A blank after the semicolon or a semicolon at the
  // end fails, because each round must start on a quote.
  size_t p = 0;
  for (;;) {
    if (p >= text.size() || text[p] != '"') return false;
    const size_t close = text.find('"', p + 1);
    if (close == std::string_view::npos) return false;
    p = close + 1;
    if (p < text.size() && text[p] == ';') {
      ++p;
      continue;
    }
    break;
  }
  value.assign(text.substr(0, p));
  return onlyBlanks(text.substr(p));
}

// One word, or a double-quoted text whose closing quote ends the value.
bool takeFolder(std::string_view text, std::string& value) {
  // Unlike takeQuotedList, this drops the quotes: "my dir" gives my dir. Quotes are needed for a
  // folder name with blanks, and an empty pair is refused.
  if (text.empty() || text[0] != '"') return takeWord(text, value);
  const size_t close = text.find('"', 1);
  if (close == std::string_view::npos) return false;
  if (close + 1 < text.size() && !isBlank(text[close + 1])) return false;
  value.assign(text.substr(1, close - 1));
  return !value.empty() && onlyBlanks(text.substr(close + 1));
}

// A word as it stands in the file and the text the caller gets in its place.
struct WordCode {
  const char* word;
  const char* code;
};

// Words must match in exact case, which is why LPQID lists both Y and y. A word outside the list
// makes the line bad.
bool takeChoice(std::string_view text, std::initializer_list<WordCode> choices, std::string& value) {
  std::string word;
  if (!takeWord(text, word)) return false;
  for (const WordCode& choice : choices) {
    if (word == choice.word) {
      value = choice.code;
      return true;
    }
  }
  return false;
}

// True for an empty word as well; the callers run takeWord first, which refuses one.
bool allDigits(const std::string& word) {
  for (char c : word)
    if (c < '0' || c > '9') return false;
  return true;
}

// The shapes of value that need no translation; Unknown sends the key on to the special cases in
// parseValue.
enum class Form { Unknown, Word, LongWord, Rest, CommandRest, Warn, Digits, LongDigits, OneChar };

bool keyIs(const char* key, std::initializer_list<const char*> names) {
  for (const char* name : names)
    if (std::strcmp(key, name) == 0) return true;
  return false;
}

Form simpleForm(const char* key) {
  if (keyIs(key, {"PRTINF", "ZUNDIR", "ZUXDIR", "ZUNTMPDIR"})) return Form::LongWord;
  if (keyIs(key,
            {"ZUNNET", "CONTSPOOL", "RECORDCAL", "BARNLEND", "AUTOMEDIATYPE!!!", "XML_EXPARAMENT", "XML_VALIDATION",
             "EFPF-OLD-OPERATE", "CSVOVERSEPARATE", "QKUNDEFFONT!!!", "CMPCTEVEN2E", "OVLCORRECT"}))
    return Form::Word;
  if (keyIs(key, {"BEFEXEC", "AFTEXEC"})) return Form::CommandRest;
  if (keyIs(key, {"SKIPBCD", "ERRMSG", "ZUNRETRY", "MAXLEN-TTL", "ATTL-MODE", "MAXLEN-ATTL-TTL", "MAXLEN-ATTL-KEY",
                  "MAXLEN-ATTL-NUM", "MAXLEN-PTTL-TTL", "MAXLEN-PTTL-NUM"}))
    return Form::Rest;
  if (keyIs(key, {"WARNMSG"})) return Form::Warn;
  if (keyIs(key, {"PAGEDIV"})) return Form::Digits;
  if (keyIs(key, {"ZUNTMOUT"})) return Form::LongDigits;
  if (keyIs(key, {"CURRENCY"})) return Form::OneChar;
  return Form::Unknown;
}

// Outcome of reading a line's value: Value ends the search with a result, Bad with message 92,
// Missing with null, and Skip lets the search go on to the next line.
enum class Parse { Value, Bad, Skip, Missing };

// The value may be written even when the outcome is Bad. The Rest, CommandRest and Warn forms keep
// inner and trailing blanks, while the others accept a single word.
Parse parseSimple(Form form, std::string_view text, std::string& value) {
  switch (form) {
    case Form::Word:
      return takeWord(text, value) ? Parse::Value : Parse::Bad;
    case Form::LongWord:
      return takeWord(text, value) && value.size() <= kLongWord ? Parse::Value : Parse::Bad;
    case Form::Rest:
      value.assign(text);
      return value.empty() ? Parse::Bad : Parse::Value;
    case Form::CommandRest:
      value.assign(text);
      return !value.empty() && value.size() <= kCommandRoom ? Parse::Value : Parse::Bad;
    case Form::Warn:
      value.assign(text);
      // An empty warning text is no error: the caller gets null, just as when the key is absent.
      return value.empty() ? Parse::Missing : Parse::Value;
    case Form::Digits:
      return takeWord(text, value) && allDigits(value) ? Parse::Value : Parse::Bad;
    case Form::LongDigits:
      return takeWord(text, value) && allDigits(value) && value.size() <= kLongWord ? Parse::Value : Parse::Bad;
    case Form::OneChar:
      return takeWord(text, value) && value.size() == 1 ? Parse::Value : Parse::Bad;
    case Form::Unknown:
      break;
  }
  return Parse::Skip;
}

bool parseDelimiter(std::string_view text, std::string& value) {
  std::string word;
  if (!takeWord(text, word)) {
    return false;
  }
  // These words stand for characters that cannot be written directly: cutComment would remove a
  // bare #, and blanks and tabs are stripped as separators. NONE and SPACES yield control codes in
  // place of a real delimiter.
  static const WordCode kWords[] = {{"SHARP", "#"}, {"ASTERISK", "*"}, {"NONE", "\x01"},
                                    {"BLANK", " "}, {"TAB", "\t"},     {"SPACES", "\x02"}};
  for (const WordCode& w : kWords) {
    if (word == w.word) {
      value = w.code;
      return true;
    }
  }
  // Anything that is not one of the words must be a single character, which then is the delimiter
  // itself: a comma gives a comma, while two commas are bad.
  if (word.size() != 1) return false;
  value = word;
  return true;
}

// The value of key on a line whose text after the key is text.
Parse parseValue(const char* key, std::string_view text, std::string& value) {
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  const Form form = simpleForm(key);
  if (form != Form::Unknown) return parseSimple(form, text, value);
  bool ok = false;
  if (keyIs(key, {"MEDDIR"})) {
    // Only a value that starts with a quote is read as a list; otherwise one bare word is
    // expected.
    ok = !text.empty() && text[0] == '"' ? takeQuotedList(text, value) : takeWord(text, value);
  } else if (keyIs(key, {"MEDSUF"})) {
    // NONE has four characters and so needs its own exception from the limit of three.
    ok = takeWord(text, value) && (value.size() <= 3 || value == "NONE");
  } else if (keyIs(key, {"RESOURCEDIR"})) {
    ok = takeFolder(text, value) && value.size() <= kLongWord;
  } else if (keyIs(key, {"DELIMITER"})) {
    ok = parseDelimiter(text, value);
  } else if (keyIs(key, {"ITEMTYPE"})) {
    ok = takeChoice(text, {{"AN", "\x01"}, {"IT", "\x02"}}, value);
  } else if (keyIs(key, {"FIELDTYPE"})) {
    ok = takeChoice(text, {{"VARIABLE", "\x01"}, {"FIXED", "\x02"}, {"CSV", "\x03"}}, value);
  } else if (keyIs(key, {"ROUND"})) {
    ok = takeChoice(text, {{"UP", "U"}, {"DOWN", "D"}, {"HALF", "H"}}, value);
  } else if (keyIs(key, {"PAGING"})) {
    ok = takeChoice(text, {{"CF", "C"}, {"PF", "P"}, {"MD", "M"}}, value);
  } else if (keyIs(key, {"ZERODIV"})) {
    ok = takeChoice(text, {{"ZERO", "Z"}, {"ERR", "E"}}, value);
  } else if (keyIs(key, {"LPQID"})) {
    ok = takeChoice(text, {{"Y", "Y"}, {"N", "N"}, {"y", "y"}, {"n", "n"}}, value);
  } else if (keyIs(key, {"ZUNCODE"})) {
    ok = takeChoice(text, {{"euc", "euc"}, {"sjis", "sjis"}}, value);
  } else if (keyIs(key, {"NUMNULL"})) {
    ok = takeChoice(text, {{"ZERO", "Z"}, {"SUPPRESS", "S"}}, value);
  } else if (keyIs(key, {"BARNULL"})) {
    ok = takeChoice(text, {{"SPACE", "P"}, {"SUPPRESS", "S"}}, value);
  } else {
    return Parse::Skip;
  }
  return ok ? Parse::Value : Parse::Bad;
}

// A null or empty path selects config.zun in the product directory. The path matters only here:
// while the file stays open, zungetcfg0 ignores the one it is given.
bool openConfig(ConfigFile& c, const char* path) {
  char defaultPath[kPathSize] = {};
  if (!path || !*path) {
    char install[kPathSize] = {};
    GetProductDirectory(install, sizeof install);
    ConnectPath(install, kFileName, defaultPath, sizeof defaultPath);
    path = defaultPath;
  }
  // The limit leaves room for the ending NUL, so the copy into c.path below cannot overrun.
  if (std::strlen(path) >= kPathSize) {
    PvffunctionTrace(ZUN_EVENT_OPEN_FAILED, path, __FILE__, __LINE__);
    return false;
  }
  std::strcpy(c.path, path);
  c.file = Zun1Win32_fopen(c.path, "r");
  if (!c.file) {
    PvffunctionTrace(ZUN_EVENT_OPEN_FAILED, c.path, __FILE__, __LINE__);
    return false;
  }
  ConfOpenf = 1;
  return true;
}

// Clearing the pointer along with ConfOpenf makes the next lookup open the file again.
void closeConfig(ConfigFile& c) {
  if (c.file) Zun1Win32_fclose(c.file);
  c.file = nullptr;
  ConfOpenf = 0;
}

// Returns the value from the first line whose value parses, null when there is none, or
// ZUN_CFG_ERROR after a message.
char* findKey(ConfigFile& c, const char* key) {
  // Back to the top, since the previous lookup left the position behind the line it stopped at.
  if (Zun1Win32_fseek(c.file, 0, 0) != 0) {
    PvffunctionTrace(ZUN_EVENT_READ_FAILED, c.path, __FILE__, __LINE__);
    zunerr(91, ZUN_MSG_ERROR);
    return ZUN_CFG_ERROR;
  }
  const size_t keyLength = std::strlen(key);
  char line[kLineRoom + 1];
  long number = 0;
  while (Zun1Win32_fgets(line, sizeof line, c.file)) {
    ZunWinGetmsg();
    ++number;
    const size_t length = std::strlen(line);
    // A full buffer without a newline means the line was cut. This is tested before the key is
    // compared, so an overlong line stops the lookup of a key that stands below it.
    if (length == kLineRoom && line[length - 1] != '\n') return badLine(c, number);
    cutComment(line);
    const char* start = line;
    while (isBlank(*start)) ++start;
    if (*start == '\0' || std::strncmp(start, key, keyLength) != 0) continue;
    std::string value;
    switch (parseValue(key, start + keyLength, value)) {
      case Parse::Skip:
        // A key that has no known form is passed over wherever it occurs, so its lookup ends in
        // null and not in an error.
        continue;
      case Parse::Bad:
        return badLine(c, number);
      case Parse::Missing:
        return nullptr;
      case Parse::Value:
        std::memcpy(c.result, value.c_str(), std::min(value.size() + 1, kResultSize));
        c.result[kResultSize - 1] = '\0';
        return c.result;
    }
  }
  // fgets returns null both at the end and on a read error; only this test tells an absent key
  // from a failed read.
  if (Zun1Win32_ferror(c.file)) {
    PvffunctionTrace(ZUN_EVENT_READ_FAILED, c.path, __FILE__, __LINE__);
    zunerr(91, ZUN_MSG_ERROR);
    return ZUN_CFG_ERROR;
  }
  return nullptr;
}

}  // namespace

// Three uses share this entry: a null key closes the file, ZUN_CFG_OPEN_ONLY opens it without a
// lookup, and any other key is searched for. The returned text belongs to the static state and
// must not be freed.
char* zungetcfg0(const char* key, const char* path) {
  ConfigFile& c = config();
  // Closing a file that is not open has nothing to do (and nothing to report).
  if (!key && !c.file) {
    ConfOpenf = 0;
    return nullptr;
  }
  if (!c.file && !openConfig(c, path)) {
    zunerr(91, ZUN_MSG_ERROR);
    return ZUN_CFG_ERROR;
  }
  if (!key) {
    closeConfig(c);
    return nullptr;
  }
  // Compared by address, not by text, and before findKey so that the marker is not searched for as
  // a key.
  if (key == ZUN_CFG_OPEN_ONLY) return nullptr;
  return findKey(c, key);
}

ZUN_EXPORT char* zungetcfg(const char* key) { return zungetcfg0(key, nullptr); }
