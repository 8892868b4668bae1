// The description's grammar (docs/resources.md): one statement a line,
// blocks from "strings", "dialog", "bitmap" or "icon" to "end".
#include "script.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <optional>
#include <set>
#include <sstream>

#include "names.h"
#include "text.h"

namespace rcgen {

// Turns the text of a description into a Resources value, line by line. The parse loop trims a
// line, splits off its keyword and sends the rest on by the open block: picture lines go on as raw
// text, since '"' and '|' may be palette letters, while the others become tokens that a Statement
// hands out from left to right. A name in an expression is looked up through the Parser, so a
// define has to stand before its use. Dialog, bitmap and icon lines fill the last element of their
// list in out_. A fault throws ScriptError with its line and ends the parse.
int Palette::indexOf(char letter) const {
  const auto at = std::find(letters.begin(), letters.end(), letter);
  return at == letters.end() ? -1 : static_cast<int>(at - letters.begin());
}

namespace {

// The style of a dialog until a "style" statement replaces it whole; together the bits are
// 0x80C80080.
constexpr std::uint32_t kDefaultDialogStyle =
    0x80000000u /*WS_POPUP*/ | 0x00C00000u /*WS_CAPTION*/ | 0x00080000u /*WS_SYSMENU*/ | 0x80u /*DS_MODALFRAME*/;
// Tells the reader of a template that font fields follow, so dialogStatement sets it whenever a
// font is given.
constexpr std::uint32_t kSetFont = 0x40u;      // DS_SETFONT
constexpr std::uint32_t kChild = 0x40000000u;  // WS_CHILD
constexpr std::uint32_t kVisible = 0x10000000u;
constexpr std::uint32_t kDisabled = 0x08000000u;
// An icon directory keeps each side in one byte, where 0 stands for 256, so nothing larger can be
// written.
constexpr int kLargestIcon = 256;

// The kind keeps a quoted "at" apart from the word at: takeWord accepts only the latter. A Text
// holds its value with the quotes gone and the escapes resolved.
struct Token {
  enum Kind { Word, Text, Bar } kind;
  std::string text;
};

// A leading digit is refused so that no word can be both a number and a name. The casts matter
// because isalnum is undefined for negative char values.
bool isIdentifier(const std::string& s) {
  if (s.empty() || std::isdigit(static_cast<unsigned char>(s[0]))) return false;
  return std::all_of(s.begin(), s.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

// The carriage return counts as blank, so lines that end in CR LF parse like those that end in LF.
std::string trimmed(const std::string& s) {
  const size_t first = s.find_first_not_of(" \t\r");
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

// Splits a line at blanks, bars and quotes. For example, 5 edit "a|b" style X|Y gives the words 5,
// edit, style, X and Y, one text a|b and one bar between X and Y.
std::vector<Token> tokensOf(int line, const std::string& text) {
  std::vector<Token> tokens;
  for (size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
    } else if (c == '|') {
      tokens.push_back({Token::Bar, "|"});
      ++i;
    } else if (c == '"') {
      std::string value;
      // The loop has no end condition of its own: it leaves at the closing quote or by a throw. An
      // escaped quote is consumed with its backslash below and so does not close the text.
      for (++i;; ++i) {
        if (i >= text.size()) throw ScriptError(line, "a text has no closing '\"'");
        if (text[i] == '"') break;
        if (text[i] == '\\') {
          if (++i >= text.size()) throw ScriptError(line, "a text has no closing '\"'");
          const char e = text[i];
          if (e == 'n')
            value += '\n';
          else if (e == 't')
            value += '\t';
          else if (e == 'r')
            value += '\r';
          else if (e == '"' || e == '\\')
            value += e;
          else
            throw ScriptError(line, std::string("unknown escape '\\") + e + "'");
        } else {
          value += text[i];
        }
      }
      ++i;
      tokens.push_back({Token::Text, value});
    } else {
      // The branches above took blanks, bars and quotes, so the word has at least one character
      // and the outer loop moves on.
      const size_t end = text.find_first_of(" \t\r|\"", i);
      tokens.push_back({Token::Word, text.substr(i, end == std::string::npos ? std::string::npos : end - i)});
      i = end == std::string::npos ? text.size() : end;
    }
  }
  return tokens;
}

// Reads decimal, or hexadecimal after 0x, with an optional minus: -0x10 is -16 and 010 is ten, not
// octal. Whatever is no number gives nullopt rather than a fault, so that callers can try the word
// as a name; a bare 0x is refused at its x.
std::optional<long long> numberOf(const std::string& word) {
  size_t i = 0;
  const bool negative = !word.empty() && word[0] == '-';
  if (negative) ++i;
  int base = 10;
  if (word.size() > i + 2 && word[i] == '0' && (word[i + 1] == 'x' || word[i + 1] == 'X')) {
    base = 16;
    i += 2;
  }
  if (i >= word.size()) return std::nullopt;
  long long value = 0;
  for (; i < word.size(); ++i) {
    const int digit = std::isdigit(static_cast<unsigned char>(word[i])) ? word[i] - '0'
                      : base == 16 && std::isxdigit(static_cast<unsigned char>(word[i]))
                          ? std::tolower(static_cast<unsigned char>(word[i])) - 'a' + 10
                          : -1;
    if (digit < 0) return std::nullopt;
    value = value * base + digit;
    // Checked after each digit, so the next multiplication starts from at most 32 bits and cannot
    // overflow. It bounds the size without the sign; narrower ranges are left to the callers.
    if (value > 0xFFFFFFFFLL) return std::nullopt;
  }
  return negative ? -value : value;
}

// The words of a control's style besides names and numbers.
struct StyleWords {
  // Kept apart from the style bits because hidden has to clear a bit, which joining terms with "|"
  // cannot do.
  bool hidden = false;
  bool disabled = false;
};

class Parser;

// One statement's tokens after its keyword.
class Statement {
 public:
  // Keeps a reference, so the parser must outlive the statement; parse() makes a new one for each
  // line it tokenizes.
  Statement(const Parser& parser, int line, std::vector<Token> tokens)
      : parser_(parser), line_(line), tokens_(std::move(tokens)) {}

  int line() const { return line_; }
  bool done() const { return at_ >= tokens_.size(); }
  [[noreturn]] void fail(const std::string& message) const { throw ScriptError(line_, message); }

  // Moves on only when the word matches, so callers can try one keyword after another on the same
  // token.
  bool takeWord(const char* word) {
    if (done() || tokens_[at_].kind != Token::Word || tokens_[at_].text != word) return false;
    ++at_;
    return true;
  }
  bool nextIsText() const { return !done() && tokens_[at_].kind == Token::Text; }

  // The reference stays valid while the statement lives, since tokens_ does not change after
  // construction.
  const Token& next(const std::string& what) {
    if (done()) fail("expected " + what + " at the end of the line");
    return tokens_[at_++];
  }
  std::string word(const std::string& what) {
    const Token& t = next(what);
    if (t.kind != Token::Word) fail("expected " + what + ", not '" + t.text + "'");
    return t.text;
  }
  std::u16string text(const std::string& what) {
    const Token& t = next(what);
    if (t.kind != Token::Text) fail("expected " + what + " as a text in quotes, not '" + t.text + "'");
    return utf16(t.text);
  }
  // Gives the UTF-8 bytes without the code page check that text() makes; resource names and file
  // names are read this way.
  std::string rawText(const std::string& what) {
    const Token& t = next(what);
    if (t.kind != Token::Text) fail("expected " + what + " as a text in quotes, not '" + t.text + "'");
    return t.text;
  }
  // Also tries the conversion to code page 932, though only the UTF-16 form is returned.
  // stringStatement relies on that when it converts the text again without testing the result.
  std::u16string utf16(const std::string& utf8) const {
    auto text = utf16FromUtf8(utf8);
    if (!text) fail("a text is not UTF-8");
    if (!cp932FromUtf16(*text)) fail("a text has a character that code page 932 cannot hold");
    return *text;
  }

  // Only a caller that passes words accepts hidden and disabled; for the others they are ordinary
  // names.
  long long term(const std::string& what, StyleWords* words = nullptr);
  // Terms joined by "|".
  long long expression(const std::string& what, StyleWords* words = nullptr) {
    long long value = term(what, words);
    // A bar demands another term, so a line that ends in "|" fails instead of dropping it.
    while (!done() && tokens_[at_].kind == Token::Bar) {
      ++at_;
      value |= term(what, words);
    }
    return value;
  }
  // Both limits are inclusive and apply to the joined value, not to each term.
  long long ranged(const std::string& what, long long low, long long high) {
    const long long v = expression(what);
    if (v < low || v > high)
      fail(what + " " + std::to_string(v) + " is outside " + std::to_string(low) + ".." + std::to_string(high));
    return v;
  }
  // Takes the signed and the unsigned reading of 32 bits: -1 becomes 0xFFFFFFFF, and 0x80000000
  // stays as it is.
  std::uint32_t bits(const std::string& what, StyleWords* words = nullptr) {
    const long long v = expression(what, words);
    if (v < INT32_MIN || v > 0xFFFFFFFFLL) fail(what + " does not fit 32 bits");
    return static_cast<std::uint32_t>(v);
  }
  // Four expressions follow each other without separators, as in 10 10 80 14; each ends where no
  // bar follows. The position may be negative, the size may not, and all must fit the 16-bit
  // fields of a template.
  Placement placement() {
    Placement p;
    p.x = static_cast<std::int16_t>(ranged("x", SHRT_MIN, SHRT_MAX));
    p.y = static_cast<std::int16_t>(ranged("y", SHRT_MIN, SHRT_MAX));
    p.cx = static_cast<std::int16_t>(ranged("width", 0, SHRT_MAX));
    p.cy = static_cast<std::int16_t>(ranged("height", 0, SHRT_MAX));
    return p;
  }
  ResourceName name(const std::string& what);
  void end() const {
    if (!done()) fail("unexpected '" + tokens_[at_].text + "'");
  }

 private:
  const Parser& parser_;
  int line_;
  std::vector<Token> tokens_;
  size_t at_ = 0;
};

// Holds the state of one parse and serves for one only, since parse() moves out_ away at its end.
class Parser {
 public:
  Resources parse(const std::string& text);
  // The order of the two lookups never decides a value, because topStatement refuses to define a
  // name that either of them knows.
  std::optional<long long> valueOf(const std::string& name) const {
    if (auto d = defined_.find(name); d != defined_.end()) return d->second;
    const auto& builtIn = builtInNames();
    if (auto b = builtIn.find(name); b != builtIn.end()) return b->second;
    return std::nullopt;
  }

 private:
  enum class Block { None, Strings, Dialog, Bitmap, Icon };

  void topStatement(const std::string& keyword, Statement& s);
  void stringStatement(const std::string& keyword, Statement& s);
  void dialogStatement(const std::string& keyword, Statement& s);
  void pictureStatement(const std::string& keyword, const std::string& rest, int line);
  void endBlock(int line);
  void colour(Palette& palette, const std::string& rest, int line, bool icons);
  void row(Palette& palette, Picture& picture, const std::string& rest, int line);
  template <class T>
  void checkUnique(std::set<ResourceName>& seen, const T& resource, int line, const char* kind) {
    // The set orders names by ResourceName's operator<, so a number and a text never count as the
    // same name.
    if (!seen.insert(resource.name).second) throw ScriptError(line, std::string("a second ") + kind + " of that name");
  }

  Resources out_;
  std::map<std::string, long long> defined_;
  // Shared by all "strings" blocks, so an id may not come back in a later block either.
  std::set<std::uint16_t> stringIds_;
  // One set for each kind: dialog 1 and bitmap 1 may stand side by side, two dialogs 1 may not.
  std::set<ResourceName> dialogNames_, bitmapNames_, iconNames_;
  Block block_ = Block::None;
  // The line that opened the block, for faults that show only at its end or at the end of the
  // text.
  int blockLine_ = 0;
  // A flag of its own, because a place of 0 0 0 0 is valid and looks like an untouched Placement.
  bool dialogPlaced_ = false;
};

// Tries the style words first, then numbers, then names. In a control's style, hidden therefore
// means the style word even if a define has that name.
long long Statement::term(const std::string& what, StyleWords* words) {
  const std::string w = word(what);
  // The comma records the word and yields 0, which adds no bits to the expression.
  if (words && w == "hidden") return words->hidden = true, 0;
  if (words && w == "disabled") return words->disabled = true, 0;
  if (auto n = numberOf(w)) return *n;
  if (isIdentifier(w)) {
    if (auto v = parser_.valueOf(w)) return *v;
    fail("unknown name '" + w + "'");
  }
  fail("expected " + what + ", not '" + w + "'");
}

// A name in quotes has to be an identifier, which also rules out an empty one. Without quotes it
// is an expression from 1 to 65535, so a defined id works and 0 does not.
ResourceName Statement::name(const std::string& what) {
  ResourceName n;
  if (nextIsText()) {
    n.isText = true;
    n.text = rawText(what);
    if (!isIdentifier(n.text)) fail("a name in quotes is letters, digits and '_', not starting with a digit");
    return n;
  }
  n.number = static_cast<std::uint16_t>(ranged(what, 1, 0xFFFF));
  return n;
}

// The rest of the line is a letter and its value, as in R #FF0000. The letter itself may be '#',
// because parse() takes that sign for a comment only at the start of a line.
void Parser::colour(Palette& palette, const std::string& rest, int line, bool icons) {
  if (rest.empty() || static_cast<unsigned char>(rest[0]) <= 0x20 || static_cast<unsigned char>(rest[0]) >= 0x7F)
    throw ScriptError(line, "a colour's letter is one printable ASCII character");
  const char letter = rest[0];
  if (rest.size() > 1 && rest[1] != ' ' && rest[1] != '\t')
    throw ScriptError(line, "a colour's letter is one character, then the colour");
  if (palette.colours.count(letter)) throw ScriptError(line, std::string("a second colour for '") + letter + "'");
  const std::string value = trimmed(rest.substr(1));
  Colour c;
  if (value == "transparent") {
    if (!icons) throw ScriptError(line, "only an icon has transparent pixels");
    c.transparent = true;
  } else {
    // With exactly '#' and six hexadecimal digits assured here, stoul below cannot throw.
    const bool hex = value.size() == 7 && value[0] == '#' && std::all_of(value.begin() + 1, value.end(), [](char h) {
                       return std::isxdigit(static_cast<unsigned char>(h));
                     });
    if (!hex) throw ScriptError(line, "a colour is #RRGGBB" + std::string(icons ? " or transparent" : ""));
    const unsigned long rgb = std::stoul(value.substr(1), nullptr, 16);
    // The casts keep the low eight bits: #12A0FF shifted by 8 is 0x12A0, of which 0xA0 remains as
    // green.
    c.r = static_cast<std::uint8_t>(rgb >> 16);
    c.g = static_cast<std::uint8_t>(rgb >> 8);
    c.b = static_cast<std::uint8_t>(rgb);
  }
  // The vector keeps the order written, which the sorted map loses and indexOf reports. Both have
  // to be filled together.
  palette.letters.push_back(letter);
  palette.colours[letter] = c;
}

// Each pixel must already have its colour, so colour lines come before the rows that use them. The
// picture is touched only after all the checks.
void Parser::row(Palette& palette, Picture& picture, const std::string& rest, int line) {
  if (rest.empty()) throw ScriptError(line, "a row has no pixels");
  for (size_t i = 0; i < rest.size(); ++i) {
    if (palette.indexOf(rest[i]) < 0)
      throw ScriptError(line,
                        std::string("pixel ") + std::to_string(i + 1) + " '" + rest[i] + "' is no colour's letter");
  }
  // The first row sets the width: after "aa" a row "a" is refused.
  if (!picture.rows.empty() && rest.size() != picture.rows.front().size())
    throw ScriptError(line, "a row of " + std::to_string(rest.size()) + " pixels in a picture " +
                                std::to_string(picture.rows.front().size()) + " wide");
  if (picture.rows.empty()) picture.line = line;
  picture.rows.push_back(rest);
}

void Parser::topStatement(const std::string& keyword, Statement& s) {
  if (keyword == "define") {
    const std::string name = s.word("a name");
    if (!isIdentifier(name)) s.fail("'" + name + "' is no name");
    // valueOf knows the built-in names too, so defining IDC_STATIC fails like a second define.
    if (valueOf(name)) s.fail("'" + name + "' is already defined");
    // The value is read before the name is entered, so a define cannot refer to itself. After
    // define A 1, the line define B A|2 gives 3.
    const long long value = s.expression("a number");
    s.end();
    defined_[name] = value;
    out_.definitions.emplace_back(name, value);
    return;
  }
  if (keyword == "strings") {
    s.end();
    block_ = Block::Strings;
  } else if (keyword == "dialog") {
    Dialog d;
    d.name = s.name("a dialog's name");
    d.extended = s.takeWord("extended");
    d.line = s.line();
    s.end();
    checkUnique(dialogNames_, d, s.line(), "dialog");
    d.style = kDefaultDialogStyle;
    out_.dialogs.push_back(std::move(d));
    // Has to be reset here, or the place of an earlier dialog would count for this one.
    dialogPlaced_ = false;
    block_ = Block::Dialog;
  } else if (keyword == "bitmap") {
    Bitmap b;
    b.name = s.name("a bitmap's name");
    s.end();
    checkUnique(bitmapNames_, b, s.line(), "bitmap");
    out_.bitmaps.push_back(std::move(b));
    block_ = Block::Bitmap;
  } else if (keyword == "icon") {
    Icon i;
    i.name = s.name("an icon's name");
    s.end();
    checkUnique(iconNames_, i, s.line(), "icon");
    out_.icons.push_back(std::move(i));
    block_ = Block::Icon;
  } else if (keyword == "data") {
    DataFile f;
    f.name = s.name("a resource's name");
    f.type = s.name("a resource type");
    f.file = s.rawText("a file name");
    f.line = s.line();
    s.end();
    // Capitals come before the comparison below, so "AVI" and "avi" count as one type.
    if (f.type.isText) {
      for (char& c : f.type.text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    for (const DataFile& other : out_.dataFiles) {
      // ResourceName has only operator<, so two names are equal when neither is less than the
      // other.
      if (!(other.type < f.type) && !(f.type < other.type) && !(other.name < f.name) && !(f.name < other.name)) {
        s.fail("a second resource of that type and name");
      }
    }
    out_.dataFiles.push_back(std::move(f));
    return;
  } else if (keyword == "end") {
    s.fail("'end' outside a block");
  } else {
    s.fail("unknown statement '" + keyword + "'");
  }
  // Reached only by the statements that open a block: define and data have returned, the rest have
  // thrown.
  blockLine_ = s.line();
}

void Parser::stringStatement(const std::string& keyword, Statement& s) {
  // The keyword itself is the id, a single number or name; A|B is neither and fails.
  const auto id = numberOf(keyword) ? numberOf(keyword) : isIdentifier(keyword) ? valueOf(keyword) : std::nullopt;
  if (!id) s.fail("expected a string's id, not '" + keyword + "'");
  if (*id < 0 || *id > 0xFFFF) s.fail("a string's id " + std::to_string(*id) + " is outside 0..65535");
  const std::u16string text = s.text("the string");
  s.end();
  if (!stringIds_.insert(static_cast<std::uint16_t>(*id)).second)
    s.fail("a second string of id " + std::to_string(*id));
  // The conversion has a result here, because text() refuses what code page 932 cannot hold.
  out_.strings.push_back({static_cast<std::uint16_t>(*id), *cp932FromUtf16(text)});
}

// Works on the dialog that topStatement appended last. A repeated caption, class or place replaces
// the earlier one.
void Parser::dialogStatement(const std::string& keyword, Statement& s) {
  Dialog& d = out_.dialogs.back();
  if (keyword == "caption") {
    d.caption = s.text("the caption");
  } else if (keyword == "class") {
    d.cls = s.text("the dialog's class");
  } else if (keyword == "font") {
    d.hasFont = true;
    d.pointSize = static_cast<std::uint16_t>(s.ranged("the point size", 1, 0xFFFF));
    d.face = s.text("the face name");
    d.charset = 128;  // SHIFTJIS_CHARSET
    // The three values after the face go by position: to give the character set, the weight and
    // the italic mark must stand before it.
    if (!s.done()) d.weight = static_cast<std::uint16_t>(s.ranged("the weight", 0, 1000));
    if (!s.done()) d.italic = static_cast<std::uint8_t>(s.ranged("the italic mark", 0, 1));
    if (!s.done()) d.charset = static_cast<std::uint8_t>(s.ranged("the character set", 0, 255));
    d.style |= kSetFont;
  } else if (keyword == "at") {
    d.at = s.placement();
    dialogPlaced_ = true;
  } else if (keyword == "style") {
    // Replaces the default style but keeps the font bit if "font" came first. If it comes later it
    // sets the bit itself, so either order ends the same.
    d.style = s.bits("a style") | (d.hasFont ? kSetFont : 0);
  } else if (keyword == "exstyle") {
    d.exStyle = s.bits("an extended style");
  } else if (keyword == "help") {
    if (!d.extended) s.fail("a help id needs an extended dialog");
    d.help = s.bits("a help id");
  } else if (keyword == "control") {
    Control c;
    // A plain template has 16 bits for an id, an extended one 32. So 70000 needs an extended
    // dialog, and -1 becomes 0xFFFF in the one and 0xFFFFFFFF in the other.
    const long long id =
        d.extended ? s.ranged("a control's id", INT32_MIN, 0xFFFFFFFFLL) : s.ranged("a control's id", SHRT_MIN, 0xFFFF);
    c.id = static_cast<std::uint32_t>(d.extended ? id : id & 0xFFFF);
    // The order is that of the class atoms from 0x80 on and must not change: listbox at index 3
    // becomes 0x83.
    static const char* const kAtoms[] = {"button", "edit", "static", "listbox", "scrollbar", "combobox"};
    if (s.nextIsText()) {
      c.cls.text = s.text("the control's class");
      if (c.cls.text.empty()) s.fail("a control's class is not empty");
    } else {
      std::string word = s.word("the control's class");
      std::string lower = word;
      for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      const auto* atom = std::find(std::begin(kAtoms), std::end(kAtoms), lower);
      long long number = 0;
      if (atom != std::end(kAtoms)) {
        number = 0x80 + (atom - std::begin(kAtoms));
      } else if (auto n = numberOf(word) ? numberOf(word) : valueOf(word)) {
        number = *n;
      } else {
        s.fail("unknown control class '" + word + "'");
      }
      if (number < 0x80 || number > 0x85) s.fail("a class by number is one of the atoms 0x80-0x85");
      c.cls.isNumber = true;
      c.cls.number = static_cast<std::uint16_t>(number);
    }
    if (s.nextIsText()) {
      c.text.text = s.text("the control's text");
    } else {
      c.text.isNumber = true;
      c.text.number = static_cast<std::uint16_t>(s.ranged("the control's text or resource number", 0, 0xFFFF));
    }
    if (!s.takeWord("at")) s.fail("expected 'at' and the control's place");
    c.at = s.placement();
    StyleWords words;
    // The options may come in any order and run to the end of the line.
    while (!s.done()) {
      if (s.takeWord("style")) {
        c.style = s.bits("a style", &words);
      } else if (s.takeWord("exstyle")) {
        c.exStyle = s.bits("an extended style");
      } else if (s.takeWord("help")) {
        if (!d.extended) s.fail("a help id needs an extended dialog");
        c.help = s.bits("a help id");
      } else {
        s.fail("unexpected '" + s.word("style") + "'");
      }
    }
    c.style |= kChild | (words.hidden ? 0 : kVisible) | (words.disabled ? kDisabled : 0);
    // The style may have brought the visible bit itself, as in WS_VISIBLE|hidden, so leaving it
    // out above is not enough.
    if (words.hidden) c.style &= ~kVisible;
    d.controls.push_back(std::move(c));
  } else {
    s.fail("unknown statement '" + keyword + "' in a dialog");
  }
  s.end();
}

void Parser::pictureStatement(const std::string& keyword, const std::string& rest, int line) {
  const bool icon = block_ == Block::Icon;
  // The palette belongs to the icon, so all its images share one set of letters.
  Palette& palette = icon ? out_.icons.back().palette : out_.bitmaps.back().palette;
  if (keyword == "colour") {
    colour(palette, rest, line, icon);
  } else if (keyword == "row") {
    // Rows may start without an "image" statement; the first image is then made here.
    if (icon && out_.icons.back().images.empty()) out_.icons.back().images.emplace_back();
    Picture& picture = icon ? out_.icons.back().images.back() : out_.bitmaps.back().picture;
    row(palette, picture, rest, line);
    if (picture.width() > kLargestIcon && icon) throw ScriptError(line, "an icon is at most 256 pixels wide");
    if (picture.height() > kLargestIcon && icon) throw ScriptError(line, "an icon is at most 256 pixels high");
  } else if (keyword == "image" && icon) {
    if (!rest.empty()) throw ScriptError(line, "unexpected '" + rest + "'");
    auto& images = out_.icons.back().images;
    // An image has to have rows before the next begins. For the first "image" of an icon there is
    // none to check.
    if (!images.empty() && images.back().rows.empty()) throw ScriptError(line, "an image without rows");
    images.emplace_back();
  } else {
    throw ScriptError(line, "unknown statement '" + keyword + "' in " + (icon ? "an icon" : "a bitmap"));
  }
}

void Parser::endBlock(int line) {
  if (block_ == Block::Dialog && !dialogPlaced_) throw ScriptError(blockLine_, "a dialog needs 'at' and its place");
  if (block_ == Block::Bitmap && out_.bitmaps.back().picture.rows.empty())
    throw ScriptError(blockLine_, "a bitmap without rows");
  if (block_ == Block::Icon) {
    const auto& images = out_.icons.back().images;
    // Only the last image can lack rows, since "image" refuses to leave an empty one behind.
    // Without images the fault points at the block's first line, otherwise at its "end".
    if (images.empty() || images.back().rows.empty())
      throw ScriptError(images.empty() ? blockLine_ : line, "an icon image without rows");
  }
  block_ = Block::None;
}

Resources Parser::parse(const std::string& text) {
  // A byte order mark is no part of the first statement.
  std::istringstream in(text.rfind("\xEF\xBB\xBF", 0) == 0 ? text.substr(3) : text);
  std::string raw;
  int line = 0;
  while (std::getline(in, raw)) {
    ++line;
    const std::string content = trimmed(raw);
    if (content.empty() || content[0] == '#') continue;
    const size_t space = content.find_first_of(" \t");
    const std::string keyword = content.substr(0, space);
    const std::string rest = space == std::string::npos ? "" : trimmed(content.substr(space));
    // Tested before the block's own statements, so "end" cannot serve as a string's id. Outside a
    // block it goes on to topStatement, which reports it.
    if (keyword == "end" && block_ != Block::None) {
      if (!rest.empty()) throw ScriptError(line, "unexpected '" + rest + "'");
      endBlock(line);
      continue;
    }
    if (block_ == Block::Bitmap || block_ == Block::Icon) {
      pictureStatement(keyword, rest, line);
      continue;
    }
    Statement s(*this, line, tokensOf(line, rest));
    if (block_ == Block::None)
      topStatement(keyword, s);
    else if (block_ == Block::Strings)
      stringStatement(keyword, s);
    else
      dialogStatement(keyword, s);
  }
  if (block_ != Block::None) throw ScriptError(blockLine_, "a block without 'end'");
  // A member is not moved by a plain return, so the move is spelled out to avoid a copy of all
  // resources.
  return std::move(out_);
}

}  // namespace

Resources parseScript(const std::string& text) { return Parser().parse(text); }

}  // namespace rcgen
