// The definition script parser: the ENVIRONMENT, DATA FORMAT, CONTROL,
// PRINTER, DB CONNECT and SQL sections of a report script become the run's
// settings, user items, paragraphs, conditions and statements. Text is bytes
// (code page 932); keywords are case-sensitive. Every error ends the parse
// with its message, most with the line number.
#include "script_parser.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "break_tables.h"
#include "case_operator.h"
#include "item_attributes.h"
#include "string_operators.h"
#include "paragraph_names_ja.h"
#include "database_input.h"
#include "script_text.h"
#include "w32base/w32base.h"

namespace {

using zunscript::isBlank;
using zunscript::isDigit;
using zunscript::skipBlanks;

constexpr int kLineBuffer = 2176;
constexpr int kLongNameLength = 90;
// These limits are the sizes of the run table's fields less the terminator: 781, 261 and 9 bytes
// for the directory, the data file and the form name. They must change together with those fields.
constexpr size_t kMedDirLength = 780;
constexpr size_t kPathLength = 260;
constexpr size_t kMedNameLength = 8;
// One less than "NONE" needs; that word is let through as an exception, and the 5 bytes of
// caMedSuf hold it with its terminator.
constexpr size_t kMedSufLength = 3;
constexpr size_t kPartitionLength = ZUN_PARTITION_SIZE - 1;
constexpr int kMaxRepeat = 999;
// The largest value of UsrRec::sLength, which is a short.
constexpr int kMaxLength = 32767;

// A failure already reported: the parse ends.
struct Stop {};

// None holds until the first header, and text found there is an error. Ignored covers unknown
// section names and a repeated SQL section, whose lines are skipped up to the next header.
enum class Section { None, Ignored, Environment, DataFormat, DataFormatRh, Control, Printer, DbConnect, SqlRh, Sql };

// Compares the beginning only, so in the tables searched with it a longer word has to stand before
// a shorter one that begins it.
bool startsWith(const char* p, const char* word) { return std::strncmp(p, word, std::strlen(word)) == 0; }

bool onlyBlanks(const char* p) {
  while (isBlank(*p)) ++p;
  return *p == '\0';
}

// Reports first, then throws. ScriptInfo and ConfigInfo catch Stop and return -1, so it does not
// leave the parser's entry points.
[[noreturn]] void fail(int msgNo, long value) {
  zunerr(msgNo, ZUN_MSG_ERROR, value);
  throw Stop{};
}

[[noreturn]] void failText(int msgNo, const char* text) {
  zunerr(msgNo, ZUN_MSG_ERROR, text);
  throw Stop{};
}

// The argument is the source line of the failed allocation, for the trace, and not the script line
// that other messages carry.
[[noreturn]] void failMemory(int line) {
  zunerr(10, ZUN_MSG_ERROR);
  PvErrorTrace(ZUN_EVENT_ALLOCATION_FAILED, 0, __FILE__, static_cast<DWORD>(line));
  throw Stop{};
}

[[noreturn]] void failFull(const char* table, size_t capacity) {
  zunerr(178, ZUN_MSG_ERROR, table, static_cast<long>(capacity));
  throw Stop{};
}

PvEnvTbl* envOf(const ZunRunTbl* run) { return run->pEnvTbl; }
// The environment table may be absent, and these three tests then answer false.
bool formChanging(const ZunRunTbl* run) { return envOf(run) && envOf(run)->cReportChange; }
bool multiFormMode(const ZunRunTbl* run) { return envOf(run) && envOf(run)->cMultiForm; }
// A multi-form output replays the reports of a TPAGE-ALL pass.
bool multiFormReplay(const ZunRunTbl* run) { return envOf(run) && envOf(run)->cReplay; }
// A VARIABLE or CSV record: its fields end at the delimiter and take no
// lengths, and DELIMITER NONE is its error (88, when the run starts).
bool delimitedRecord(const ZunRunTbl* run) {
  return run->cFieldType == FIELD_VARIABLE || run->cFieldType == FIELD_CSV;
}

// Writes one line to the print control file; a failure is message 12.
void writeControlLine(const char* key, const char* value) {
  // Without an open print control file there is nothing to write, and the caller goes on as if the
  // line had been written.
  if (!fpPrtCsen) return;
  const std::string line = std::string(key) + " " + value + "\n";
  if (Zun1Win32_fputs(line.c_str(), fpPrtCsen) < 0) {
    PvErrorTrace(ZUN_EVENT_SCRIPT_ENV_WRITE_FAILED, GetLastError(), __FILE__, __LINE__);
    zunerr(12, ZUN_MSG_ERROR);
    throw Stop{};
  }
}

// The form directory as written (quotes kept) goes to the print control
// file, then is kept without its quotes.
void storeMedDir(ZunRunTbl* run, const std::string& written) {
  // The line is left out while total pages are being counted, and when the printer driver or the
  // form came by option.
  if (!iTpgeNo && cPrtf != 2 && !cMedf) {
    writeControlLine("MEDDIR", written.c_str());
    // The overlay directory defaults to the form directory unless an OVLPDIR line of its own has
    // been noted in iOvlpf.
    if (!iOvlpf) writeControlLine("OVLPDIR", written.c_str());
  }
  size_t n = 0;
  for (char c : written)
    if (c != '"' && n < kMedDirLength) run->caMedDir[n++] = c;
  run->caMedDir[n] = '\0';
}

void storeMedSuf(ZunRunTbl* run, const char* suffix, bool fromScript) {
  // The counting pass holds back only a suffix from the script; one taken from config.zun is
  // written in that pass too.
  if (!(fromScript && iTpgeNo) && cPrtf != 2 && !cMedf) writeControlLine("MEDSUF", suffix);
  std::strncpy(run->caMedSuf, suffix, sizeof run->caMedSuf - 1);
}

// A command in a 128-byte block of the run pool, double quotes dropped.
char* commandBlock(const std::string& text) {
  auto* block = static_cast<char*>(ZunAlloc(ZUN_COMMAND_SIZE));
  if (!block) return nullptr;
  // keyCommand refuses a command of more than 127 bytes beforehand, while one from config.zun is
  // cut to that length here.
  size_t n = 0;
  for (char c : text)
    if (c != '"' && n < ZUN_COMMAND_SIZE - 1) block[n++] = c;
  return block;
}

// Counts what will be stored, since quotes are dropped on the way into the run table and must not
// use up the limit.
size_t unquotedLength(const std::string& text) {
  size_t n = 0;
  for (char c : text)
    if (c != '"') ++n;
  return n;
}

// State of one parse. parse() hands each line to parseLine, which sends a header to header() and
// other text to the handler of the current section. Items and paragraphs enter the run's tables
// before they are filled, so after a failure PvScriptTblFree still finds them there.
struct Parser {
  ZunRunTbl* run;
  ProcRec** procTbl;
  IfRec** ifTbl;
  int mode;
  const char* path;
  Zun1Win32File* file = nullptr;
  char caBuf[kLineBuffer] = {};
  long line = 0;
  Section section = Section::None;
  // Longest item name in bytes: 6 for ITEMTYPE AN, 16 for IT and 90 for long names, to which a
  // DATA FORMAT header returns. Operands, conditions and statements are read with the same limit.
  int nameLength = kLongNameLength;
  size_t usrCount = 0;
  size_t extCount = 0;
  size_t ifCount = 0;
  // It starts at 0 and the first run begins at slot 1, so slot 0 stays unused.
  size_t procEnd = 0;  // the slot that ends the latest statement run
  bool dataFormatSeen = false;
  bool sqlRhSeen = false;
  bool sqlSeen = false;
  // Where the next SET(%) takes its value from; null when the run gave no replacement text.
  char* setCursor = nullptr;
  // Set when ConfOpenf turned on during this parse's ConfigInfo call, so ScriptInfo knows that the
  // closing call is its own to make.
  bool configOpened = false;
  // The paragraph to which the following statements belong; null until the first one is read.
  ExtRec* latest = nullptr;

  // In another mode the lines of DATA FORMAT, CONTROL, DB CONNECT and SQL are skipped, as are the
  // ENVIRONMENT keys marked skippedInMode. PRINTER lines do not depend on the mode.
  bool fullParse() const { return mode == 0; }
  ZunDbTbl* db() const { return run->pDbTbl; }
  bool oracle() const { return db() && db()->pConnect && db()->pConnect->dbType == ZUN_DBTYPE_ORACLE; }

  void parse();
  void parseLine(char* text);
  void header(char* p);
  void enterSection(Section s);
  void environment(char* p);
  void dataFormat(char* p);
  void control(char* p);
  void printer(char* p);
  void dbConnect(char* p);
  void sql(char* p, bool rh);
  void endOfFile();

  // ENVIRONMENT values.
  void endValue(const char* p) const {
    if (!onlyBlanks(p)) fail(16, line);
  }
  // Takes the bytes up to the next blank without skipping blanks first, so it returns an empty
  // string at the end of the line. Callers with a message for a missing value test for that before
  // the call.
  std::string word(char*& p) const {
    std::string w;
    while (*p && !isBlank(*p)) w += *p++;
    return w;
  }
  void keyMedDir(char* p);
  void keyDataFile(char* p);
  void keyChoice(char* p, int missing, std::initializer_list<std::pair<const char*, int>> choices, int& out);
  void keyCommand(char* p, char*& block);
  void keyPageDiv(char* p);

  // DATA FORMAT.
  UsrRec* newItem();
  void readOperator(UsrRec* item, char*& p);
  void readOperands(UsrRec* item, char*& p, int count);
  bool readOperand(char*& p, char* out, bool literalAllowed);
  void readExpression(UsrRec* item, char*& p);
  void readMediaKind(UsrRec* item, char*& p, bool required);
  void readTableOperator(UsrRec* item, char*& p, bool isCase);

  // CONTROL.
  ExtRec* newParagraph(BYTE kind);
  void paragraph(char* p, BYTE kind);
  void statement(char* p);
  bool readName(char*& p, char* out, size_t room) const;
  void readPartition(char*& p, ExtRec* ext) const;
  void readCondition(char*& p, ExtRec* ext, int msgNo);
  void defaultPartition(ExtRec* ext, const char* longName, int japaneseId, bool onlyLongMode);
};

void Parser::parse() {
  // The handle is kept in the member, not in a local, so that ScriptInfo can close it after a
  // throw as well.
  file = Zun1Win32_fopen(path, "r");
  if (!file) {
    PvffunctionTrace(ZUN_EVENT_OPEN_FAILED, path, __FILE__, __LINE__);
    failText(13, path);
  }
  while (Zun1Win32_fgets(caBuf, kLineBuffer, file)) {
    caBuf[kLineBuffer - 1] = '\0';
    ++line;
    ZunWinGetmsg();
    parseLine(caBuf);
  }
  // The loop ends the same way at the end of the file and on a read failure. Without this test a
  // script read only in part would pass as complete.
  if (Zun1Win32_ferror(file)) {
    PvffunctionTrace(ZUN_EVENT_READ_FAILED, path, __FILE__, __LINE__);
    failText(14, path);
  }
  endOfFile();
}

void Parser::parseLine(char* text) {
  bool quoted = false;
  for (char* c = text; *c; ++c) {
    if (*c == '"') quoted = !quoted;
    // A # starts a comment only outside double quotes: BEFEXEC "a#b" # note keeps "a#b" and loses
    // the note. After an unpaired quote, a # in the rest of the line counts as text.
    if ((*c == '#' && !quoted) || *c == '\n') {
      *c = '\0';
      break;
    }
  }
  char* p = text;
  skipBlanks(p);
  if (*p == '\0') return;
  // A bracket as the first character that is not blank starts a header in every section, even
  // among SQL lines.
  if (*p == '[') return header(p + 1);
  switch (section) {
    case Section::None:
      // fail does not return, so control cannot run on into the next case.
      fail(15, line);
    case Section::Ignored:
      return;
    case Section::Environment:
      return environment(p);
    case Section::DataFormat:
    case Section::DataFormatRh:
      if (fullParse()) dataFormat(p);
      return;
    case Section::Control:
      if (fullParse()) control(p);
      return;
    case Section::Printer:
      // The printer section gets the line with its leading blanks, because it is copied to the
      // print control file as written.
      return printer(text);
    case Section::DbConnect:
      return dbConnect(p);
    case Section::SqlRh:
    case Section::Sql:
      return sql(p, section == Section::SqlRh);
  }
}

void Parser::header(char* p) {
  // SQL RH stands before SQL, which would otherwise match first and leave RH where the closing
  // bracket is expected.
  static const struct {
    const char* name;
    Section section;
  } kSections[] = {{"ENVIRONMENT", Section::Environment},
                   {"DATA FORMAT", Section::DataFormat},
                   {"CONTROL", Section::Control},
                   {"PRINTER", Section::Printer},
                   {"DB CONNECT", Section::DbConnect},
                   {"SQL RH", Section::SqlRh},
                   {"SQL", Section::Sql}};
  skipBlanks(p);
  Section found = Section::Ignored;
  for (const auto& s : kSections) {
    if (!startsWith(p, s.name)) continue;
    found = s.section;
    p += std::strlen(s.name);
    // DATA FORMAT RH is told apart here by exactly one blank before RH.
    if (found == Section::DataFormat && startsWith(p, " RH")) {
      found = Section::DataFormatRh;
      p += 3;
    }
    break;
  }
  // An unknown section name is no error. A known name followed by anything but blanks and the
  // bracket is one, message 15.
  if (found == Section::Ignored) {
    section = Section::Ignored;
    return;
  }
  skipBlanks(p);
  if (*p != ']') fail(15, line);
  if (!onlyBlanks(p + 1)) fail(16, line);
  enterSection(found);
}

void Parser::enterSection(Section s) {
  section = s;
  if (s == Section::DataFormat || s == Section::DataFormatRh) {
    // The text is unwrapped once, at the first DATA FORMAT header of either kind. Doing it again
    // would take another quote off the text already shortened.
    if (!dataFormatSeen && fullParse() && db() && db()->pSetRepText && *db()->pSetRepText) {
      char* text = db()->pSetRepText;
      const size_t n = std::strlen(text);
      // The replacement text must stand in one outer pair of quotes; the length test refuses a
      // single quote that would be both its beginning and its end.
      if (text[0] != '"' || n < 2 || text[n - 1] != '"') {
        zunerr(138, ZUN_MSG_ERROR);
        throw Stop{};
      }
      // The closing quote is cut in place and the cursor set behind the opening one: "12;"AB""
      // leaves 12;"AB", from which the first SET(%) takes 12 and the second "AB".
      text[n - 1] = '\0';
      setCursor = text + 1;
    }
    dataFormatSeen = true;
    // The defaults of config.zun are fetched here because the item lines that follow are checked
    // against the field type and the delimiter. What ENVIRONMENT set before this point is kept.
    if (s == Section::DataFormat) {
      const int wasOpen = ConfOpenf;
      const int result = ConfigInfo(run);
      // Noted before the result is tested, so the closing call is made after a failed ConfigInfo
      // too.
      if (!wasOpen && ConfOpenf) configOpened = true;
      if (result != 0) throw Stop{};
    }
    nameLength = kLongNameLength;
    run->cItemType = ITEMTYPE_LONG;
    return;
  }
  if (s != Section::SqlRh && s != Section::Sql) return;
  bool& seen = s == Section::SqlRh ? sqlRhSeen : sqlSeen;
  // The first section of each kind counts; a second one is skipped whole.
  if (seen) {
    section = Section::Ignored;
    return;
  }
  seen = true;
  // Gives the list its first block, so sql() needs to enlarge it only after lines have been
  // stored.
  if (fullParse() && db() && SqlTblAlloc(db(), s == Section::SqlRh ? ZUN_SQL_RH : ZUN_SQL_BODY) != 0)
    failMemory(__LINE__);
}

// ---------------------------------------------------------------------------
// ENVIRONMENT

void Parser::keyMedDir(char* p) {
  std::string written;
  if (*p == '\0') fail(18, line);
  if (*p == '"') {
    // Reads quoted directories joined by semicolons. For "A";"B" the first pass appends "A" and
    // the semicolon, the second appends "B", and A;B is what storeMedDir keeps. A semicolon with
    // no quote directly after it is message 22.
    for (;;) {
      char* close = std::strchr(p + 1, '"');
      if (!close) fail(22, line);
      written.append(p, close + 1);
      p = close + 1;
      if (*p != ';') break;
      written += *p++;
      if (*p != '"') fail(22, line);
    }
  } else {
    written = word(p);
  }
  endValue(p);
  if (unquotedLength(written) > kMedDirLength) {
    zunerr(51, ZUN_MSG_ERROR, static_cast<long>(kPathLength));
    throw Stop{};
  }
  storeMedDir(run, written);
}

void Parser::keyDataFile(char* p) {
  std::string value;
  if (*p == '\0') fail(23, line);
  // Only the quoted form can hold blanks, since word() stops at the first one.
  if (*p == '"') {
    char* close = std::strchr(p + 1, '"');
    if (!close) fail(22, line);
    value.assign(p + 1, close);
    p = close + 1;
  } else {
    value = word(p);
  }
  endValue(p);
  if (value.size() > kPathLength) {
    zunerr(51, ZUN_MSG_ERROR, static_cast<long>(kPathLength));
    throw Stop{};
  }
  // The length test above makes this copy fit: 260 bytes and the terminator fill caDataFile.
  std::strcpy(run->caDataFile, value.c_str());
}

// A word among choices; missing gives its message, another word 22.
void Parser::keyChoice(char* p, int missing, std::initializer_list<std::pair<const char*, int>> choices, int& out) {
  if (*p == '\0') fail(missing, line);
  const std::string w = word(p);
  for (const auto& [text, value] : choices) {
    if (w == text) {
      // Trailing text is refused before the value is stored, so a bad line leaves the setting
      // untouched.
      endValue(p);
      out = value;
      return;
    }
  }
  fail(22, line);
}

void Parser::keyCommand(char* p, char*& block) {
  if (*p == '\0') fail(34, line);
  // A command is the whole rest of the line, blanks included, unlike the one-word values of other
  // keys.
  const std::string text = p;
  if (unquotedLength(text) > ZUN_COMMAND_SIZE - 1) fail(16, line);
  block = commandBlock(text);
  if (!block) failMemory(__LINE__);
}

void Parser::keyPageDiv(char* p) {
  if (!isDigit(*p)) fail(16, line);
  long value = 0;
  while (isDigit(*p)) {
    value = value * 10 + (*p++ - '0');
    if (value > 0x7FFFFFFF) fail(16, line);
  }
  endValue(p);
  iPrintDiv = static_cast<int>(value);
}

enum class Key {
  MedDir,
  MedName,
  MedSuf,
  ItemType,
  DataFile,
  FieldType,
  Delimiter,
  Round,
  Ovl,
  Paging,
  FormType,
  ZeroDiv,
  SkipBcd,
  BefExec,
  AftExec,
  PageDiv,
  ErrMsg,
  Currency,
  WarnMsg,
  Condition,
  GroupItemData,
};

struct KeyRow {
  const char* name;
  Key key;
  // Such a key is passed over while the environment table's cReportChange is set, which leaves the
  // run's present value alone.
  bool formKey;
  // Such a key is read in mode 0 only.
  bool skippedInMode;
};

// The search compares beginnings. No name here begins another, so the order is free; a new key
// that breaks this must put the longer name first.
const KeyRow kKeys[] = {
    {"MEDDIR", Key::MedDir, true, false},
    {"MEDNAME", Key::MedName, true, false},
    {"MEDSUF", Key::MedSuf, true, false},
    {"ITEMTYPE", Key::ItemType, true, true},
    {"DATAFILE", Key::DataFile, true, true},
    {"FIELDTYPE", Key::FieldType, false, true},
    {"DELIMITER", Key::Delimiter, false, true},
    {"ROUND", Key::Round, false, true},
    {"OVL", Key::Ovl, false, false},
    {"PAGING", Key::Paging, false, true},
    {"FORMTYPE", Key::FormType, true, false},
    {"ZERODIV", Key::ZeroDiv, true, true},
    {"SKIPBCD", Key::SkipBcd, false, true},
    {"BEFEXEC", Key::BefExec, true, true},
    {"AFTEXEC", Key::AftExec, true, true},
    {"PAGEDIV", Key::PageDiv, true, true},
    {"ERRMSG", Key::ErrMsg, false, false},
    {"CURRENCY", Key::Currency, false, false},
    {"WARNMSG", Key::WarnMsg, true, false},
    {"CONDITION", Key::Condition, false, true},
    {"GROUPITEMDATA", Key::GroupItemData, false, false},
};

void Parser::environment(char* p) {
  const KeyRow* row = nullptr;
  for (const KeyRow& k : kKeys) {
    if (k.formKey && formChanging(run)) continue;
    if (startsWith(p, k.name)) {
      row = &k;
      break;
    }
  }
  // An unknown keyword is skipped without a message, as is a key that does not apply in this mode.
  if (!row || (row->skippedInMode && !fullParse())) return;
  p += std::strlen(row->name);
  skipBlanks(p);
  int code = 0;
  switch (row->key) {
    case Key::MedDir:
      return keyMedDir(p);
    case Key::MedName: {
      if (*p == '\0') fail(19, line);
      const std::string w = word(p);
      endValue(p);
      if (w.size() > kMedNameLength) {
        zunerr(51, ZUN_MSG_ERROR, static_cast<long>(kMedNameLength));
        throw Stop{};
      }
      std::strcpy(run->caMedName, w.c_str());
      return;
    }
    case Key::MedSuf: {
      if (*p == '\0') fail(20, line);
      const std::string w = word(p);
      endValue(p);
      if (w.size() > kMedSufLength && w != "NONE") {
        zunerr(51, ZUN_MSG_ERROR, static_cast<long>(kMedSufLength));
        throw Stop{};
      }
      return storeMedSuf(run, w.c_str(), true);
    }
    case Key::ItemType:
      keyChoice(p, 21, {{"AN", 6}, {"IT", 16}}, nameLength);
      // keyChoice has put the name length, 6 or 16, straight into nameLength, and the item type
      // follows from it.
      run->cItemType = nameLength == 6 ? ITEMTYPE_AN : ITEMTYPE_IT;
      return;
    case Key::DataFile:
      return keyDataFile(p);
    case Key::FieldType:
      keyChoice(p, 24,
                {{"VARIABLE", FIELD_VARIABLE},
                 {"FIXED", FIELD_FIXED},
                 {"CSV", FIELD_CSV},
                 {"PRO", FIELD_PRO},
                 {"XML", FIELD_XML}},
                code);
      run->cFieldType = static_cast<BYTE>(code);
      return;
    case Key::Delimiter: {
      if (*p == '\0') fail(25, line);
      // SHARP, BLANK and TAB name characters that cannot be written as they are: parseLine cuts
      // the line at a bare # and blanks before the value are skipped.
      static const std::pair<const char*, char> kWords[] = {{"SHARP", '#'},       {"ASTERISK", '*'},
                                                            {"NONE", DELIM_NONE}, {"BLANK", ' '},
                                                            {"TAB", '\t'},        {"SPACES", DELIM_SPACES}};
      char* after = p;
      const std::string w = word(after);
      for (const auto& [text, value] : kWords) {
        if (w == text) {
          endValue(after);
          run->cDelimiter = static_cast<BYTE>(value);
          return;
        }
      }
      // Anything else is taken as the delimiter character itself and must be a single byte; a
      // lower-case tab gives 't' and then message 16 for the rest.
      run->cDelimiter = static_cast<BYTE>(*p);
      return endValue(p + 1);
    }
    case Key::Round:
      keyChoice(p, 64, {{"UP", 'U'}, {"DOWN", 'D'}, {"HALF", 'H'}}, code);
      run->cRound = static_cast<BYTE>(code);
      return;
    case Key::Ovl: {
      const std::string w = word(p);
      endValue(p);
      if (w != "Y" && w != "y" && w != "N" && w != "n") fail(16, line);
      // The value is checked even when there is no environment table to keep it.
      if (envOf(run)) envOf(run)->iOverlayOff = (w == "N" || w == "n") ? 1 : 0;
      return;
    }
    case Key::Paging:
      keyChoice(p, 69, {{"CF", 'C'}, {"PF", 'P'}, {"MD", 'M'}}, code);
      run->cPaging = static_cast<BYTE>(code);
      return;
    case Key::FormType:
      return keyChoice(p, 69, {{"LABEL", 1}, {"NONE", 0}}, iSheelf);
    case Key::ZeroDiv:
      return keyChoice(p, 69, {{"ZERO", 1}, {"ERR", 0}}, iZeroDiv);
    case Key::SkipBcd: {
      const std::string w = word(p);
      // Any word other than Y or y counts as no here, with no message, unlike OVL and ERRMSG.
      iNotPrBar = (w == "Y" || w == "y") ? 1 : 0;
      return;
    }
    case Key::BefExec:
      return keyCommand(p, run->pBefExec);
    case Key::AftExec:
      return keyCommand(p, run->pAftExec);
    case Key::PageDiv:
      return keyPageDiv(p);
    case Key::ErrMsg: {
      if (*p == '\0') fail(64, line);
      const std::string w = word(p);
      endValue(p);
      // The flag works the other way round from the keyword: N sets it to 1 and Y to 0.
      if (w == "N" || w == "n")
        cErrMsg = 1;
      else if (w == "Y" || w == "y")
        cErrMsg = 0;
      else
        fail(16, line);
      return;
    }
    case Key::Currency:
    case Key::WarnMsg: {
      const std::string w = word(p);
      endValue(p);
      // Exactly one byte is wanted, so a missing value is message 16 as well.
      if (w.size() != 1) fail(16, line);
      if (row->key == Key::Currency)
        run->cCurrency = static_cast<BYTE>(w[0]);
      else
        cWarn = w[0];
      return;
    }
    case Key::Condition:
      return keyChoice(p, 69, {{"ALL", 1}, {"ONCE", 0}}, iConditionf);
    case Key::GroupItemData: {
      const std::string w = word(p);
      endValue(p);
      if (w != "0" && w != "1") fail(16, line);
      run->cGroupItemData = static_cast<BYTE>(w[0] - '0');
      return;
    }
  }
}

// ---------------------------------------------------------------------------
// DATA FORMAT

UsrRec* Parser::newItem() {
  // The last slot stays null to end the table, which leaves room for 2000 items.
  if (usrCount >= ZUN_USR_SLOTS - 1) failFull("pUsrTbl", ZUN_USR_SLOTS);
  auto* item = static_cast<UsrRec*>(Pvfralloc(sizeof(UsrRec)));
  if (!item) failMemory(__LINE__);
  // The item is entered while still unfilled, so PvScriptTblFree can release it if the rest of its
  // line is refused.
  run->ppUsrTbl[usrCount++] = item;
  if (section == Section::DataFormatRh) {
    item->cRh = 1;
    ++run->iRhCount;
  }
  return item;
}

// Reads a decimal number at p, capped above limit.
long readDecimal(char*& p, long limit) {
  long value = 0;
  while (isDigit(*p)) {
    // Digits past the limit are consumed but no longer added, so a long number cannot overflow:
    // with limit 999, 12345 comes back as 1234, which the caller sees is too large. With no digits
    // the result is 0.
    if (value <= limit) value = value * 10 + (*p - '0');
    ++p;
  }
  return value;
}

// A line is a name, then an optional length, an optional REP count and an optional operator, in
// that order. In a fixed-length record QTY 5 REP 3 SUM(PRICE) gives sLength 5, sRepeat 3 and the
// operator SUM with the operand PRICE.
void Parser::dataFormat(char* p) {
  UsrRec* item = newItem();
  size_t n = 0;
  while (*p && !isBlank(*p) && static_cast<int>(n) < nameLength) item->caName[n++] = *p++;
  skipBlanks(p);
  if (isDigit(*p)) {
    // A digit at this place can only be a length, which a delimited record does not take.
    if (delimitedRecord(run)) fail(29, line);
    const long length = readDecimal(p, kMaxLength);
    if (length > kMaxLength) fail(39, line);
    item->sLength = static_cast<short>(length);
    skipBlanks(p);
  }
  if (startsWith(p, "REP")) {
    p += 3;
    skipBlanks(p);
    const long count = readDecimal(p, kMaxRepeat);
    // Zero is refused together with a missing count, because readDecimal returns 0 for both.
    if (count < 1 || count > kMaxRepeat) fail(84, line);
    item->sRepeat = static_cast<short>(count);
    skipBlanks(p);
  }
  if (*p == '\0') {
    if (item->sLength == 0 && run->cDelimiter == DELIM_NONE && !delimitedRecord(run)) fail(49, line);
    return;
  }
  readOperator(item, p);
  // The operator readers leave p just behind what they used, so anything other than blanks here is
  // surplus text.
  if (!onlyBlanks(p)) fail(403, line);
}

struct OperatorRow {
  const char* word;
  unsigned char code;
  int operands;  // -1: an expression
};

// The first row that begins the text wins, so PAGE-ALL and TPAGE-ALL stand before PAGE and TPAGE,
// and BODYT before BODY. DEFAULT has code 0 so that readOperator can refuse it with its own
// message when it is met on its own.
const OperatorRow kOperators[] = {
    {"ADD", OPR_ADD, 2},           {"SUB", OPR_SUB, 2},
    {"MUL", OPR_MUL, 2},           {"DIV", OPR_DIV, 2},
    {"CAL", OPR_CAL, -1},          {"SUM", OPR_SUM, 1},
    {"BSUM", OPR_BSUM, 1},         {"TSUM", OPR_TSUM, 1},
    {"PAGE-ALL", OPR_PAGE_ALL, 0}, {"TPAGE-ALL", OPR_TPAGE_ALL, 0},
    {"PAGE", OPR_PAGE, 0},         {"TPAGE", OPR_TPAGE, 0},
    {"SPAGE", OPR_SPAGE, 0},       {"STPAGE", OPR_STPAGE, 0},
    {"BPAGE", OPR_BPAGE, 0},       {"BTPAGE", OPR_BTPAGE, 0},
    {"LINE", OPR_LINE, 0},         {"BODYT", OPR_BODYT, 0},
    {"BODY", OPR_BODY, 0},         {"ALL", OPR_ALL, 1},
    {"SET", OPR_SET, 1},           {"CVTZ2C", OPR_CVTZ2C, 1},
    {"BREAK", OPR_BREAK, 0},       {"MEAN", OPR_MEAN, 1},
    {"MAX", OPR_MAX, 1},           {"MIN", OPR_MIN, 1},
    {"CNT", OPR_CNT, 0},           {"-", OPR_DASH, 0},
    {"SHARED", OPR_SHARED, 0},     {"MEDIA", OPR_MEDIA, 0},
    {"CASE", OPR_CASE, 0},         {"DEFAULT", 0, 0},
    {"HEADSTR", OPR_HEADSTR, 1},   {"TAILSTR", OPR_TAILSTR, 1},
    {"XMEDIA-", OPR_XMEDIA, 1},    {"CONNECTSTR", OPR_CONNECTSTR, 0},
};

void Parser::readMediaKind(UsrRec* item, char*& p, bool required) {
  // The kind is B unless a letter says otherwise. MEDIA takes an optional hyphen and letter, while
  // the hyphen of XMEDIA- belongs to the operator word, so its letter must follow. MEDIA gives B,
  // MEDIA-P gives P and MEDIA-T gives V.
  item->cMediaKind = 'B';
  if (!required) {
    if (*p != '-') return;
    ++p;
  }
  switch (*p) {
    case 'B':
    case 'J':
    case 'O':
    case 'P':
      item->cMediaKind = static_cast<BYTE>(*p);
      break;
    case 'T':
      item->cMediaKind = 'V';
      break;
    default:
      fail(30, line);
  }
  ++p;
}

void Parser::readTableOperator(UsrRec* item, char*& p, bool isCase) {
  char* end = p;
  // Unlike the other operators, these two are read from the operator word itself, and the cursor
  // moves only on success.
  const int result = isCase ? MakeCaseTbl(p, &end, item, nameLength) : MakeConnectStrTbl(p, &end, item, nameLength);
  if (result == 0) {
    p = end;
    return;
  }
  if (result == 10) failMemory(__LINE__);
  // These results are message numbers of their own and go out with the operator's name. Other
  // failures become message 175 with the name of the function.
  if (result == 304 || (isCase && result == 307)) failText(result, isCase ? "CASE" : "CONNECTSTR");
  failText(175, isCase ? "MakeCaseTbl" : "MakeConnectStrTbl");
}

void Parser::readOperator(UsrRec* item, char*& p) {
  const OperatorRow* row = nullptr;
  for (const OperatorRow& o : kOperators) {
    if (startsWith(p, o.word)) {
      row = &o;
      break;
    }
  }
  if (!row) fail(39, line);
  if (row->code == 0) failText(304, "DEFAULT");
  item->cOpr = row->code;
  if (row->code == OPR_CASE || row->code == OPR_CONNECTSTR) return readTableOperator(item, p, row->code == OPR_CASE);
  p += std::strlen(row->word);
  // A break level or media letter is read directly behind the operator word, before blanks are
  // skipped.
  switch (row->code) {
    case OPR_BSUM:
      if (PvCheckBreakNum(&item->sSumBreakLevel, &p) != 0) fail(503, line);
      break;
    case OPR_BPAGE:
      if (PvCheckBreakNum(&item->sPageBreakLevel, &p) != 0) fail(501, line);
      break;
    case OPR_BTPAGE:
      if (PvCheckBreakNum(&item->sTpageBreakLevel, &p) != 0) fail(502, line);
      break;
    case OPR_BREAK:
      if (PvCheckBreakNum(&item->sBreakLevel, &p) != 0) fail(42, line);
      break;
    case OPR_MEDIA:
      readMediaKind(item, p, false);
      break;
    case OPR_XMEDIA:
      readMediaKind(item, p, true);
      break;
    default:
      break;
  }
  // Operators that need a total raise the total-page mode and do not lower it: 0 becomes 1, and
  // TPAGE-ALL makes 0 or 1 into 3. Mode 2 stays, and a multi-form replay does not ask for the
  // total again.
  switch (row->code) {
    case OPR_BSUM:
    case OPR_TSUM:
    case OPR_TPAGE:
    case OPR_STPAGE:
    case OPR_BTPAGE:
      if (iTpage == 0) iTpage = 1;
      break;
    case OPR_TPAGE_ALL:
      if (!multiFormReplay(run) && iTpage != 2) iTpage = 3;
      break;
    default:
      break;
  }
  skipBlanks(p);
  if (row->operands == 0) {
    // A parenthesis behind an operator without operands gets message 30 here, not the general one
    // for surplus text.
    if (*p == '(') fail(30, line);
    return;
  }
  if (*p != '(') fail(30, line);
  ++p;
  if (row->operands < 0) return readExpression(item, p);
  readOperands(item, p, row->operands);
}

void Parser::readExpression(UsrRec* item, char*& p) {
  char* start = p;
  // Starts at 1 because the opening parenthesis is already consumed. In CAL((A+B)*C) the depth
  // goes to 2, back to 1 after B and to 0 at the last parenthesis, which leaves (A+B)*C.
  int depth = 1;
  while (*p) {
    if (*p == '(') ++depth;
    if (*p == ')' && --depth == 0) break;
    ++p;
  }
  if (*p != ')') fail(30, line);
  const size_t length = static_cast<size_t>(p - start);
  // An empty expression is refused, and so is one of more than 1024 bytes; the block has one byte
  // beyond that.
  if (length == 0 || length > ZUN_EXPR_SIZE) fail(30, line);
  item->pExpr = static_cast<char*>(Pvfralloc(ZUN_EXPR_SIZE + 1));
  if (!item->pExpr) failMemory(__LINE__);
  std::memcpy(item->pExpr, start, length);
  ++p;
}

bool Parser::readOperand(char*& p, char* out, bool literalAllowed) {
  skipBlanks(p);
  auto ends = [](char c) { return isBlank(c) || c == ')' || c == ',' || c == '\0'; };
  if (*p == '"') {
    if (!literalAllowed) return false;
    char* close = std::strchr(p + 1, '"');
    if (!close || static_cast<size_t>(close - p - 1) > zunscript::kLiteralRoom) return false;
    const size_t n = static_cast<size_t>(close - p) + 1;
    // The literal is kept with both quotes, in the same form that ScptSetRep gives its values.
    std::memcpy(out, p, n);
    out[n] = '\0';
    p += n;
    return true;
  }
  if (zunscript::startsNumber(*p)) return zunscript::copyNumber(p, out, ends);
  size_t n = 0;
  while (!ends(*p) && static_cast<int>(n) < nameLength) out[n++] = *p++;
  out[n] = '\0';
  // A name longer than nameLength stops in mid-word. The caller then finds neither a comma nor a
  // closing parenthesis and refuses the line.
  return n > 0;
}

void Parser::readOperands(UsrRec* item, char*& p, int count) {
  skipBlanks(p);
  // SET(%) takes the next value of the run's replacement text in place of an operand from the
  // script, so the values are used up in the order of such items.
  if (item->cOpr == OPR_SET && p[0] == '%' && (isBlank(p[1]) || p[1] == ')')) {
    // With no replacement text an empty string is passed, so that ScptSetRep itself reports the
    // missing value.
    char* cursor = setCursor ? setCursor : const_cast<char*>("");
    if (ScptSetRep(&cursor, item->caOperand1) != 0) throw Stop{};
    if (setCursor) setCursor = cursor;
    ++p;
  } else if (!readOperand(p, item->caOperand1, true)) {
    fail(30, line);
  }
  skipBlanks(p);
  if (count == 2) {
    if (*p != ',') fail(30, line);
    ++p;
    // The second operand of ADD, SUB, MUL and DIV may be a name or a number, but not a quoted
    // literal.
    if (!readOperand(p, item->caOperand2, false)) fail(30, line);
    skipBlanks(p);
  }
  if (*p != ')') fail(30, line);
  ++p;
}

// ---------------------------------------------------------------------------
// CONTROL

ExtRec* Parser::newParagraph(BYTE kind) {
  // As with the items, the last slot stays null to end the table, so 255 paragraphs fit.
  if (extCount >= ZUN_EXT_SLOTS - 1) failFull("pExtTbl", ZUN_EXT_SLOTS);
  auto* ext = static_cast<ExtRec*>(Pvfralloc(sizeof(ExtRec)));
  if (!ext) failMemory(__LINE__);
  ext->cKind = kind;
  run->ppExtTbl[extCount++] = ext;
  latest = ext;
  return ext;
}

// Copies at most room bytes and adds a terminator, so out must hold room + 1.
bool Parser::readName(char*& p, char* out, size_t room) const {
  skipBlanks(p);
  size_t n = 0;
  while (*p && !isBlank(*p) && n < room) out[n++] = *p++;
  out[n] = '\0';
  return n > 0;
}

// The partition name: at most 35 characters, a longer one is refused.
void Parser::readPartition(char*& p, ExtRec* ext) const {
  skipBlanks(p);
  size_t n = 0;
  while (p[n] && !isBlank(p[n])) ++n;
  if (n > kPartitionLength) fail(404, line);
  // With nothing left on the line this stores an empty name; the callers test for that, and DETAIL
  // alone then falls back on a default.
  std::memcpy(ext->caPartition, p, n);
  ext->caPartition[n] = '\0';
  p += n;
}

void Parser::readCondition(char*& p, ExtRec* ext, int msgNo) {
  skipBlanks(p);
  if (*p != '(') return;
  // The condition table may fill completely, because it is not ended by a null slot:
  // PvScriptTblFree goes through all of its slots.
  if (ifCount >= ZUN_IF_SLOTS) failFull("pIfTbl", ZUN_IF_SLOTS);
  IfRec** slot = ifTbl + ifCount;
  char* after = IfInfo(p, slot, nameLength, line);
  if (after == IF_INFO_NO_MEMORY) throw Stop{};
  ++ifCount;
  // The paragraph points at the slot, not at the record in it, and a paragraph without a condition
  // keeps a null ppIf.
  ext->ppIf = slot;
  // A null result is a syntax error and gets the caller's message: 33 for DETAIL, 504 for FRAME.
  if (!after) fail(msgNo, line);
  p = after;
}

// Chooses the partition name when the script gives none. IT mode looks up the Japanese name by its
// id; the other modes use the short Latin name, except that onlyLongMode limits it to long item
// names. Where no name applies, caPartition is left alone.
void Parser::defaultPartition(ExtRec* ext, const char* longName, int japaneseId, bool onlyLongMode) {
  const char* name = longName;
  if (run->cItemType == ITEMTYPE_IT) {
    name = nullptr;
    for (const ZunCp932Text& t : kParagraphNames)
      if (static_cast<int>(t.id) == japaneseId) name = t.text;
  } else if (onlyLongMode && run->cItemType != ITEMTYPE_LONG) {
    name = nullptr;
  }
  if (name) std::strncpy(ext->caPartition, name, kPartitionLength);
}

struct ParagraphRow {
  const char* word;
  BYTE kind;
};

const ParagraphRow kParagraphs[] = {
    {"REPORT-HEAD", PARA_REPORT_HEAD},
    {"PAGE-HEAD", PARA_PAGE_HEAD},
    {"CNTL-HEAD", PARA_CNTL_HEAD},
    {"EXTRA-HEAD", PARA_EXTRA_HEAD},
    {"DETAIL", PARA_DETAIL},
    {"EXTRA-FOOT", PARA_EXTRA_FOOT},
    {"CNTL-FOOT", PARA_CNTL_FOOT},
    {"PAGE-FOOT", PARA_PAGE_FOOT},
    {"HEAD", PARA_HEAD},
    {"FRAME", PARA_FRAME},
    {"BODY", PARA_BODY},
    {"FOOT", PARA_FOOT},
};

void Parser::control(char* p) {
  for (const ParagraphRow& row : kParagraphs) {
    // A paragraph word at the start of the line decides; every other line is taken as a statement
    // of the latest paragraph.
    if (startsWith(p, row.word)) return paragraph(p + std::strlen(row.word), row.kind);
  }
  statement(p);
}

void Parser::paragraph(char* p, BYTE kind) {
  ExtRec* ext = newParagraph(kind);
  // The run keeps the address of the table slot, from which the paragraphs that follow can be
  // reached as well. When a kind occurs twice, the later slot replaces the earlier one.
  ExtRec** slot = run->ppExtTbl + (extCount - 1);
  switch (kind) {
    case PARA_REPORT_HEAD:
      defaultPartition(ext, "RH", 0, true);
      break;
    case PARA_PAGE_HEAD:
      defaultPartition(ext, "PH", PARA_PAGE_HEAD, false);
      run->ppPageHead = slot;
      break;
    case PARA_PAGE_FOOT:
      defaultPartition(ext, "PF", PARA_PAGE_FOOT, false);
      run->ppPageFoot = slot;
      break;
    case PARA_HEAD:
      std::strcpy(ext->caPartition, "HEAD");
      run->ppPageHead = slot;
      break;
    case PARA_BODY:
      std::strcpy(ext->caPartition, "BODY");
      run->ppBody = slot;
      break;
    case PARA_FOOT:
      std::strcpy(ext->caPartition, "FOOT");
      run->ppPageFoot = slot;
      break;
    case PARA_CNTL_HEAD:
    case PARA_CNTL_FOOT: {
      if (!readName(p, ext->caName, static_cast<size_t>(nameLength))) fail(32, line);
      readPartition(p, ext);
      if (ext->caPartition[0] == '\0') fail(31, line);
      const bool head = kind == PARA_CNTL_HEAD;
      // $EOP turns a control heading or footing into the same kind that EXTRA-HEAD and EXTRA-FOOT
      // give, and fills the same run field. $EOF changes only the kind; no run field points at it.
      if (std::strcmp(ext->caName, "$EOP") == 0) {
        ext->cKind = head ? PARA_EXTRA_HEAD : PARA_EXTRA_FOOT;
        (head ? run->ppEopHead : run->ppEopFoot) = slot;
      } else if (std::strcmp(ext->caName, "$EOF") == 0) {
        ext->cKind = head ? PARA_EOF_HEAD : PARA_EOF_FOOT;
      }
      break;
    }
    case PARA_EXTRA_HEAD:
    case PARA_EXTRA_FOOT:
      readPartition(p, ext);
      if (ext->caPartition[0] == '\0') fail(31, line);
      (kind == PARA_EXTRA_HEAD ? run->ppEopHead : run->ppEopFoot) = slot;
      break;
    case PARA_DETAIL:
      readCondition(p, ext, 33);
      readPartition(p, ext);
      // The default must come after readPartition, which would overwrite it with an empty name.
      if (ext->caPartition[0] == '\0') defaultPartition(ext, "DE", PARA_DETAIL, false);
      break;
    case PARA_FRAME:
      readCondition(p, ext, 504);
      readPartition(p, ext);
      if (ext->caPartition[0] == '\0') fail(505, line);
      break;
    default:
      break;
  }
  // Kinds that read no name of their own, such as PAGE-HEAD or BODY, refuse any text behind the
  // word here.
  if (!onlyBlanks(p)) fail(404, line);
}

void Parser::statement(char* p) {
  if (!latest) fail(34, line);
  // Continues the latest paragraph's run by writing over the null slot that ended it.
  size_t first = procEnd;
  if (!latest->ppProc) {
    // A new run leaves that null slot standing. If one statement fills one slot, the first
    // paragraph uses slot 1 and ends at 2, its second statement goes to 2 and ends at 3, and the
    // next paragraph starts at 4.
    first = procEnd + 1;
    if (first >= ZUN_PROC_SLOTS - 1) failFull("pProcTbl", ZUN_PROC_SLOTS);
    latest->ppProc = procTbl + first;
  }
  // The limit passed is the last slot, so there is still room for the null that ends the run.
  ProcRec** end = ProcInfo(p, procTbl + first, nameLength, line, procTbl + (ZUN_PROC_SLOTS - 1));
  if (!end) throw Stop{};
  *end = nullptr;
  procEnd = static_cast<size_t>(end - procTbl);
}

// ---------------------------------------------------------------------------
// PRINTER, DB CONNECT, SQL

void Parser::printer(char* text) {
  // PRINTER lines are copied once, in the pass that prints: not while total pages are counted and
  // not when the form changes.
  if (formChanging(run) || iTpgeNo || !fpPrtCsen) return;
  const char* p = text;
  while (isBlank(*p)) ++p;
  // A driver chosen by option wins over the script's own PRTDRV line.
  if (cPrtf == 2 && startsWith(p, "PRTDRV")) return;
  if (iViewFlag && startsWith(p, "PRTDIALG")) return;
  const std::string written = std::string(text) + "\n";
  if (Zun1Win32_fputs(written.c_str(), fpPrtCsen) < 0)
    PvErrorTrace(ZUN_EVENT_TEMP_ENV_WRITE_FAILED, GetLastError(), __FILE__, __LINE__);
}

void Parser::dbConnect(char* p) {
  if (!fullParse() || multiFormMode(run)) return;
  // Without a database table a DB CONNECT line is an error, the same as a line that cannot be
  // read.
  const int result = db() ? ScptDbConnect(p, db()) : -1;
  if (result == -1) fail(405, line);
  if (result == -2) failMemory(__LINE__);
}

void Parser::sql(char* p, bool rh) {
  // The connection type is asked at each line, so SQL text read before an Oracle connection is
  // known is dropped.
  if (!fullParse() || multiFormMode(run) || !oracle()) return;
  int& count = rh ? db()->iRhLines : db()->iBodyLines;
  const int list = rh ? ZUN_SQL_RH : ZUN_SQL_BODY;
  // The list grows each time the count reaches a multiple of the step. Zero is left out because
  // enterSection has made the first block.
  if (count > 0 && count % ZUN_SQL_LINE_STEP == 0 && SqlTblAlloc(db(), list) != 0) failMemory(__LINE__);
  // The list pointer is read only now, after the growth that may have moved the list.
  if (ScptSql(p, rh ? db()->pRhSql : db()->pBodySql, count) != 0) failMemory(__LINE__);
  ++count;
}

void Parser::endOfFile() {
  if (fullParse() && oracle() && SetSqlToDbExeTbl(db()) != 0) throw Stop{};
  // XML records have no delimiter, but ConfigInfo fills one in for every type except fixed, so it
  // is cleared once the script has been read.
  if (run->cFieldType == FIELD_XML) run->cDelimiter = 0;
}

// ---------------------------------------------------------------------------
// config.zun

// The value of key, nullptr when absent; throws on a read error.
const char* config(const char* key, const char* path) {
  char* value = zungetcfg0(key, path);
  if (value == ZUN_CFG_ERROR) throw Stop{};
  return value;
}

void configDelimiter(ZunRunTbl* run, const char* path) {
  if (run->cFieldType == FIELD_FIXED) {
    // A fixed-length record knows no delimiter but NONE or blank.
    if (run->cDelimiter == 0) {
      const char* value = config("DELIMITER", path);
      // A fixed-length record takes only NONE from config.zun; any other character there, or no
      // entry, becomes a blank.
      run->cDelimiter = value && value[0] == DELIM_NONE ? BYTE{DELIM_NONE} : BYTE{' '};
    } else if (run->cDelimiter != DELIM_NONE) {
      run->cDelimiter = ' ';
    }
  } else if (run->cDelimiter == 0) {
    const char* value = config("DELIMITER", path);
    // With no entry in config.zun, CSV falls back on the comma and the other types on the vertical
    // bar.
    run->cDelimiter = value ? static_cast<BYTE>(value[0]) : run->cFieldType == FIELD_CSV ? ',' : '|';
  }
  // NONE means fixed-length fields where the record has no delimiter; a
  // delimited record keeps it, which the run then refuses.
  if (run->cDelimiter == DELIM_NONE && !delimitedRecord(run)) run->cDelimiter = 0;
}

void configCommand(char*& block, const char* key, const char* path) {
  // A command from the script wins, and config.zun is then not asked.
  if (block) return;
  const char* value = config(key, path);
  if (!value) return;
  block = commandBlock(value);
  if (!block) failMemory(__LINE__);
}

// Fills only the settings that are still unset, so the script's values win and a second call
// leaves what is set as it is. Several entries, such as ITEMTYPE and ROUND, count by their first
// byte alone.
void configInfo(ZunRunTbl* run) {
  const char* path = envOf(run) ? envOf(run)->pEnvFile : nullptr;
  const char* value = nullptr;
  if (run->caPrtInf[0] == '\0' && (value = config("PRTINF", path)))
    std::strncpy(run->caPrtInf, value, sizeof run->caPrtInf - 1);
  // Going through storeMedDir and storeMedSuf also puts the configured values into the print
  // control file, as for those from the script.
  if (run->caMedDir[0] == '\0' && (value = config("MEDDIR", path))) storeMedDir(run, value);
  if (run->caMedSuf[0] == '\0' && (value = config("MEDSUF", path))) storeMedSuf(run, value, false);
  if (run->cItemType == 0)
    run->cItemType = (value = config("ITEMTYPE", path)) ? static_cast<BYTE>(value[0]) : BYTE{ITEMTYPE_AN};
  if (run->cFieldType == 0)
    run->cFieldType = (value = config("FIELDTYPE", path)) ? static_cast<BYTE>(value[0]) : BYTE{FIELD_VARIABLE};
  configDelimiter(run, path);
  if (run->cRound == 0) run->cRound = (value = config("ROUND", path)) ? value[0] : 'D';
  if (run->cPaging == 0) run->cPaging = (value = config("PAGING", path)) ? value[0] : 'C';
  configCommand(run->pBefExec, "BEFEXEC", path);
  configCommand(run->pAftExec, "AFTEXEC", path);
  // Here -1 means not set, because 0 is a value the script can choose.
  if (iZeroDiv == -1) iZeroDiv = (value = config("ZERODIV", path)) && value[0] == 'Z' ? 1 : 0;
  if (iNotPrBar == -1) iNotPrBar = (value = config("SKIPBCD", path)) && (value[0] == 'Y' || value[0] == 'y') ? 1 : 0;
  if (iPrintDiv == -1 && (value = config("PAGEDIV", path))) {
    long pages = 0;
    for (const char* d = value; isDigit(*d) && pages <= 0x7FFFFFFF; ++d) pages = pages * 10 + (*d - '0');
    if (pages <= 0x7FFFFFFF) iPrintDiv = static_cast<int>(pages);
  }
  if (run->cCurrency == 0) run->cCurrency = (value = config("CURRENCY", path)) ? value[0] : 0x5C;
  // Only Y followed by nothing but blanks turns this on; any other entry, or none, gives N.
  if (cWarn == 0) cWarn = (value = config("WARNMSG", path)) && value[0] == 'Y' && onlyBlanks(value + 1) ? 'Y' : 'N';
}

// Marks the settings as not given. Zero is a real choice for the zero division, bar code and page
// division settings, so they start at -1; the currency and warning characters use 0. The form
// type, condition and message flags are not looked up in config.zun and get their defaults
// directly.
void resetRunSettings(ZunRunTbl* run) {
  iSheelf = 0;
  iZeroDiv = -1;
  iNotPrBar = -1;
  iPrintDiv = -1;
  iConditionf = 0;
  cWarn = 0;
  cErrMsg = 0;
  run->cCurrency = 0;
}

}  // namespace

// Catches Stop here, so a caller sees a failure only as -1; enterSection throws again to end the
// parse.
int ConfigInfo(ZunRunTbl* run) {
  try {
    configInfo(run);
  } catch (const Stop&) {
    return -1;
  }
  return 0;
}

int ScriptInfo(const char* path, ZunRunTbl* run, ProcRec** procTbl, IfRec** ifTbl, int mode) {
  resetRunSettings(run);
  // Only the low byte of mode decides whether this is a full parse.
  Parser parser{run, procTbl, ifTbl, mode & 0xFF, path};
  int result = 0;
  try {
    parser.parse();
  } catch (const Stop&) {
    result = -1;
  }
  // The clean-up stands behind the catch and so runs after success and failure alike. The tables
  // are not released on failure; what was read stays in them for PvScriptTblFree.
  if (parser.configOpened) zungetcfg0(nullptr, nullptr);
  if (parser.file) Zun1Win32_fclose(parser.file);
  return result;
}

// Tells whether a line begins with a known print control keyword: 0 if so, else -1. The comparison
// starts at the first byte, so leading blanks must be gone.
int PrtWordCheck(const char* line) {
  static const char* const kWords[] = {"PRTID",
                                       "PRTDRV",
                                       "PRTFONT",
                                       "FONTFACE",
                                       "FONT",
                                       "PRTFORM",
                                       "COPYG",
                                       "FORMKIND",
                                       "MAPINFO FORMKIND",
                                       "SUPLY",
                                       "MAPINFO SUPLY",
                                       "FORMSIZE",
                                       "MAPINFO FORMSIZE",
                                       "JALIGN",
                                       "PARAACT",
                                       "PRTDIALG",
                                       "PHYPAGE",
                                       "SIDE",
                                       "BSUP",
                                       "OVLPDIR",
                                       "OVLPNAME",
                                       "OVLPSUF",
                                       "MEDIADIR",
                                       "PRTPOSX",
                                       "PRTMPOSX",
                                       "PRTMPOSY",
                                       "METADC",
                                       "LPCMPCT",
                                       "METAOUT",
                                       "METAFILE",
                                       "EDITPAT",
                                       "CGIPATH!!!",
                                       "MAPFONT",
                                       "PRTNAME",
                                       "PRTDEV",
                                       "BANNER",
                                       "TITLE",
                                       "CMPCTPRT",
                                       "CMPCTTYPE",
                                       "QUALITYPRT",
                                       "PRTPOSY"};
  for (const char* word : kWords) {
    if (!startsWith(line, word)) continue;
    if (std::strcmp(word, "OVLPDIR") == 0) {
      // Noting the line keeps storeMedDir from writing the form directory as a default overlay
      // directory.
      iOvlpf = 1;
      if (cMedf) cMedf = 2;
    }
    return 0;
  }
  return -1;
}

void PvScriptTblFree(ZunRunTbl* run, ProcRec** procTbl, IfRec** ifTbl) {
  // Items and paragraphs fill their tables without gaps, so the first null slot ends each of these
  // two loops.
  for (size_t i = 0; run->ppUsrTbl && i < ZUN_USR_SLOTS && run->ppUsrTbl[i]; ++i) {
    // What hangs on an item has to go before the item, which holds the only pointers used to reach
    // it here.
    FreeCaseTbl(run->ppUsrTbl[i]->pCaseTbl);
    FreeConnectStrTbl(run->ppUsrTbl[i]->pConnectStrTbl);
    FreeAttributeTbl(run->ppUsrTbl[i]->pAttrTbl);
    Pvfrfree(run->ppUsrTbl[i]->pExpr);
    Pvfrfree(run->ppUsrTbl[i]);
    run->ppUsrTbl[i] = nullptr;
  }
  for (size_t i = 0; run->ppExtTbl && i < ZUN_EXT_SLOTS && run->ppExtTbl[i]; ++i) {
    Pvfrfree(run->ppExtTbl[i]);
    run->ppExtTbl[i] = nullptr;
  }
  // Conditions and statements do not end at the first empty slot.
  for (size_t i = 0; ifTbl && i < ZUN_IF_SLOTS; ++i) {
    Pvfrfree(ifTbl[i]);
    ifTbl[i] = nullptr;
  }
  for (size_t i = 0; procTbl && i < ZUN_PROC_SLOTS; ++i) {
    Pvfrfree(procTbl[i]);
    procTbl[i] = nullptr;
  }
  // These fields point at slots of the paragraph table, which are empty now.
  run->ppPageHead = run->ppPageFoot = run->ppEopHead = run->ppEopFoot = run->ppBody = nullptr;
  // The command blocks come from the run pool through ZunAlloc, so they are only forgotten here,
  // not freed.
  run->pBefExec = run->pAftExec = nullptr;
}
