// The end of a read on a small generated form: the fields of the scope
// stored into the record area with their item control letters by record
// layout kind, the feedback fields of the end of a read, the return codes
// of the store errors and the kinds that store nothing, and the field
// states left behind.
#include <map>

#include "forms_fixture.h"
#include "read_completion.h"

namespace forms_test {
namespace {

// The fields of the form in item order: A and B text fields of 4 cells,
// r and s a radio group, X a text field the record closes ("X"), N a
// numeric field of 3 digits.
struct Spec {
  char letter;
  int col, len, kind, type;
};
const Spec kFields[] = {
    {'A', 1, 4, 1, 2}, {'B', 6, 4, 1, 2}, {'r', 11, 2, 2, 2}, {'s', 14, 2, 2, 2}, {'X', 17, 4, 1, 2}, {'N', 22, 3, 1, 1},
};
constexpr int kFieldCount = 6;

std::string formJson(int h28, int h27) {
  std::string entries;
  int record = 0;
  for (const Spec& f : kFields) {
    if (!entries.empty()) entries += ",";
    entries += R"({"row": 1, "col": )" + std::to_string(f.col) + R"(, "len": )" + std::to_string(f.len) +
               R"(, "kind": )" + std::to_string(f.kind) + R"(, "type": )" + std::to_string(f.type) + "}";
    record += 6 + f.len;
  }
  return R"({"layout": 2, "edition": 9, "columns": 30, "lines": 2, "record": )" + std::to_string(record) +
         R"(, "h28": )" + std::to_string(h28) + R"(, "h27": )" + std::to_string(h27) +
         R"(, "fields": true, "entries": [)" + entries + R"(], "selections": [{"kind": 0, "ext": 0, "members": [2, 3]}]})";
}

class ReadCompletion : public testing::Test {
 protected:
  void SetUp() override {
    std::memset(&pct_, 0, sizeof pct_);
    std::memcpy(pct_.links.tag, "PCT ", 4);
    pct_.session = s_.get();
    info_.assign(MD_WINFO_POOL_START, 0);
    s_.get()->windowInfo = reinterpret_cast<MdWindowInfo*>(info_.data());
    std::memset(&feedback_, 0, sizeof feedback_);
  }
  void TearDown() override {
    EXPECT_EQ(MdfReleaseWindowForm(&pct_), 0);
    s_.get()->windowInfo = nullptr;
  }

  // Shows the form with the record filled with fill and the given input
  // letters, marks the fields of an all-fields read and types text into
  // the fields given.
  void show(int h28, const std::map<char, char>& letters = {}, BYTE fill = '.', int h27 = 0) {
    const std::string name = "RD" + std::to_string(h28) + "_" + std::to_string(h27);
    writeForm(name, formJson(h28, h27));
    MEDT* form = nullptr;
    ASSERT_GE(MdfLoadForm(s_.get(), &pct_, name.c_str(), &form, nullptr), 0);
    MdRequestNode node{};
    node.body.request.boundObject = form;
    node.body.request.dataFlags = 1;
    ASSERT_EQ(MdfSetupWindowForm(&pct_, &node), 0);
    record_.assign(pct_.recordSize, fill);
    pct_.recordArea = record_.data();
    pct_.feedbackArea = &feedback_;
    for (const auto& [letter, input] : letters) control(letter)[inputByte()] = static_cast<BYTE>(input);
    pct_.fieldScope = MD_SCOPE_ALL;
    pct_.requestKind = 1;
    pct_.currentPage = 1;
    ASSERT_NE(MdfFieldStatesOf(&pct_), nullptr);
    MdfMarkReadFields(&pct_);
    pct_.readFlags |= MD_READ_ACTIVE;
  }
  WORD at(char letter) const {
    for (WORD k = 0; k < kFieldCount; ++k)
      if (kFields[k].letter == letter) return k;
    ADD_FAILURE() << letter;
    return 0;
  }
  BYTE* control(char letter) { return record_.data() + MdfWindowItem2(&pct_, at(letter))->attributeOffset; }
  BYTE* data(char letter) { return record_.data() + MdfWindowItem2(&pct_, at(letter))->dataOffset; }
  std::string dataText(char letter) {
    return std::string(reinterpret_cast<char*>(data(letter)), MdfWindowItem2(&pct_, at(letter))->dataLength);
  }
  int inputByte() const { return pct_.recordLayoutKind == 3 ? 0 : 3; }
  int caretByte() const { return pct_.recordLayoutKind == 3 ? 1 : 4; }
  MdFieldState* state(char letter) { return MdfFieldState(&pct_, at(letter)); }
  // Types text into a field's cells, as the input does, and marks it changed.
  void type(char letter, const std::string& text) {
    const MdIttElement* item = MdfWindowItem(&pct_, at(letter));
    WORD* codes = MdfWindowCharacters(&pct_);
    MdCellPair* pairs = MdfWindowPairs(&pct_, MD_WB_STATES);
    for (WORD i = 0; i < MdfWindowItem2(&pct_, at(letter))->cells; ++i) {
      codes[item->it_dbaddr + i] = i < text.size() ? BYTE(text[i]) : ' ';
      pairs[item->it_abaddr + i].flags = MD_CELL_START;
      if (i < text.size()) pairs[item->it_abaddr + i].attribute &= BYTE(~MD_ATTR_FILLER);
    }
    state(letter)->state |= MD_FS_CHANGED;
  }
  std::string code() const { return std::string(feedback_.returnCode, 2); }

  CacheSession s_{4};
  PCT pct_;
  MpFeedbackArea feedback_;
  std::vector<BYTE> record_;
  std::vector<BYTE> info_;
};

TEST_F(ReadCompletion, StoreErrorsTurnIntoTheirReturnCodes) {
  const char* codes[] = {"49", "48", "47", "4A", "4B", "4C", "57", "54", "55", "56", "58", "CQ", "52", "53", "CX"};
  for (int error = -1; error >= -15; --error) {
    char c[2];
    ASSERT_TRUE(MdfStoreErrorCode(error, c)) << error;
    EXPECT_EQ(std::string(c, 2), codes[-error - 1]) << error;
  }
  char c[2];
  EXPECT_FALSE(MdfStoreErrorCode(0, c));
  EXPECT_FALSE(MdfStoreErrorCode(-16, c));
}

// Record layout kinds 0, 3, 5 and 6 (from bytes 28 and 27 of the form): the stored
// text, the input letters of the text and selection fields, and that a
// closed field keeps its "X".
TEST_F(ReadCompletion, RecordAreaByLayoutKind) {
  struct Case {
    int h28, h27, kind;
  } cases[] = {{0x00, 0, 0}, {0x08, 0, 3}, {0x0A, 0, 5}, {0x0A, 6, 6}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    TearDown();
    SetUp();
    show(c.h28, c.kind ? std::map<char, char>{{'A', ' '}, {'B', ' '}, {'X', 'X'}, {'r', ' '}, {'s', ' '}}
                       : std::map<char, char>{},
         '.', c.h27);
    ASSERT_EQ(pct_.recordLayoutKind, c.kind);
    type('A', "AB");
    state('r')->mark = 0;
    state('s')->mark = MD_SEL_SELECTED;
    const std::vector<BYTE> before = record_;
    pct_.completionKind = MD_END_KEY;
    ASSERT_EQ(MdfCompleteRead(&pct_, 1), 0);
    EXPECT_EQ(dataText('A'), "AB  ");
    if (c.kind == 0) {
      // No byte outside the data parts of the fields changes.
      std::vector<bool> inData(record_.size(), false);
      for (WORD k = 0; k < kFieldCount; ++k) {
        const MdItt2Element* e = MdfWindowItem2(&pct_, k);
        for (WORD i = 0; i < e->dataLength; ++i) inData[e->dataOffset + i] = true;
      }
      for (size_t i = 0; i < record_.size(); ++i) {
        if (!inData[i]) EXPECT_EQ(record_[i], before[i]) << "byte " << i;
      }
      continue;
    }
    EXPECT_EQ(control('A')[inputByte()], ' ');
    EXPECT_EQ(control('B')[inputByte()], 'Z');  // left empty
    EXPECT_EQ(control('s')[inputByte()], 'S');
    EXPECT_EQ(control('r')[inputByte()], ' ');
    EXPECT_EQ(control('X')[inputByte()], 'X');
    EXPECT_EQ(dataText('X'), "....");
    EXPECT_EQ(feedback_.dataStored, ' ');
  }
}

// The caret-letter option is bit 8 of the window information's option
// word, counted only while the presence word puts the option word in
// force; the same bit of the session option bits (VUDEXTN 2) is not it.
TEST_F(ReadCompletion, CaretLettersAreResetAndSetWithTheOption) {
  const struct {
    WORD presence;
    DWORD optionWord, sessionOptions;
    bool option;
  } cases[] = {
      {0, 0, 0, false},
      {MD_WINFO_PRESENT_OPTIONS, MD_WINFO_CARET_LETTER, 0, true},
      {0, MD_WINFO_CARET_LETTER, 0, false},                      // the option word not in force
      {MD_WINFO_PRESENT_OPTIONS, 0, MD_WINFO_CARET_LETTER, false},  // VUDEXTN 2's session bit
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.presence << " " << c.optionWord << " " << c.sessionOptions);
    TearDown();
    SetUp();
    show(0x0A, {{'A', ' '}, {'B', ' '}});
    control('A')[caretByte()] = 'C';
    control('B')[caretByte()] = 'K';
    auto* info = reinterpret_cast<MdWindowInfo*>(info_.data());
    info->presenceWord = c.presence;
    info->optionWords[1] = c.optionWord;
    info->sessionOptions |= c.sessionOptions;
    pct_.currentElement = WORD(at('B') + 1);
    pct_.completionKind = MD_END_NO_DATA;
    ASSERT_EQ(MdfCompleteRead(&pct_, 1), 0);
    EXPECT_EQ(control('A')[caretByte()], ' ');
    EXPECT_EQ(control('B')[caretByte()], c.option ? 'C' : 'K');
  }
}

TEST_F(ReadCompletion, FeedbackFieldsOfTheEnd) {
  show(0x08);
  pct_.fieldScope = MD_SCOPE_ONE;
  pct_.requestKind = 2;
  pct_.currentElement = WORD(at('B') + 1);
  type('B', "XY");
  MdfFieldState(&pct_, at('B'))->state |= MD_FS_INPUT;
  pct_.cursorIndex = 2;
  pct_.currentPage = 1;
  std::memcpy(pct_.attentionKey, "PF03", 4);
  pct_.keyNumber = 0x0103;
  pct_.attentionKeyBytes[0] = 0x41;
  pct_.attentionKeyBytes[1] = 0x42;
  pct_.lastScrollLetter = 'U';
  pct_.lastThumbLine = 7;
  pct_.lastThumbColumn = 9;
  s_.get()->insertMode = 1;
  feedback_.clickedItem = 5;
  pct_.completionKind = MD_END_KEY;
  ASSERT_EQ(MdfCompleteRead(&pct_, 1), 0);
  EXPECT_EQ(std::string(feedback_.keyName, 4), "PF03");
  EXPECT_EQ(feedback_.cursorPosition, 3);
  EXPECT_EQ(feedback_.pageIndicator, ' ');
  EXPECT_EQ(feedback_.insertIndicator, 'I');
  EXPECT_EQ(feedback_.pageShown, 1);
  EXPECT_EQ(feedback_.keyBytes[0], 0x42);
  EXPECT_EQ(feedback_.keyBytes[1], 0x03);
  EXPECT_EQ(feedback_.keyValue, 0x41);
  EXPECT_EQ(feedback_.scrollLetter, 'U');
  EXPECT_EQ(feedback_.thumbLine, 7);
  EXPECT_EQ(feedback_.thumbColumn, 9);
  EXPECT_EQ(pct_.lastScrollLetter, 0);
  EXPECT_EQ(pct_.lastThumbLine, 0);
  EXPECT_EQ(feedback_.clickedItem, 0);  // kind 15 alone keeps it
  EXPECT_EQ(feedback_.pendingKeyClass, 0);
  EXPECT_EQ(feedback_.dataStored, ' ');
  // The item request answers the field stored last: B is the form's second item.
  EXPECT_EQ(feedback_.fieldNumberOut, 2);
  EXPECT_EQ(dataText('B'), "XY  ");
  const BYTE zero[6] = {};
  EXPECT_EQ(std::memcmp(feedback_.groupNameOut, zero, 6), 0);  // no help entry
}

TEST_F(ReadCompletion, KindsWithoutDataStoreNothingAndAnswerTheirCodes) {
  struct Case {
    BYTE kind;
    const char* code;
    char stored;
  } cases[] = {{MD_END_NO_DATA, "00", 'N'}, {MD_END_AT_ONCE, "DC", 'N'}, {MD_END_SELECTION, "G2", 'N'},
               {MD_END_CANCEL, "..", 'N'}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.kind));
    TearDown();
    SetUp();
    show(0x08, {{'A', ' '}});
    std::memcpy(feedback_.returnCode, "..", 2);
    type('A', "QQ");
    state('A')->state |= MD_FS_KEEP;
    pct_.completionKind = c.kind;
    if (c.kind == MD_END_CANCEL) pct_.fieldScope = MD_SCOPE_NONE;
    ASSERT_EQ(MdfCompleteRead(&pct_, 1), 0);
    EXPECT_EQ(code(), c.code);
    EXPECT_EQ(feedback_.dataStored, c.stored);
    EXPECT_EQ(dataText('A'), "....");
    EXPECT_EQ(state('A')->state & MD_FS_KEEP, 0);
  }
}

// State bit 2 stays after a read of mode "NI" (its option bit) and goes
// after any other; the input and error bits always go.
TEST_F(ReadCompletion, KeepBitFollowsTheReadMode) {
  for (const bool keep : {true, false}) {
    TearDown();
    SetUp();
    show(0x08);
    pct_.requestOptions = keep ? MD_READ_KEEPS_STATES : 0;
    state('A')->state |= MD_FS_KEEP | MD_FS_ERROR;
    pct_.completionKind = MD_END_KEY;
    ASSERT_EQ(MdfCompleteRead(&pct_, 1), 0);
    EXPECT_EQ(state('A')->state & MD_FS_KEEP, keep ? MD_FS_KEEP : 0) << keep;
    EXPECT_EQ(state('A')->state & (MD_FS_INPUT | MD_FS_ERROR), 0);
  }
}

// A field that its store conversion refuses gives the read the error's
// return code and its input letter "E".
TEST_F(ReadCompletion, StoreErrorSetsItsCode) {
  struct Case {
    const char* typed;
    const char* code;
  } cases[] = {{"1A", "54"}, {"-", "CQ"}, {".", "CQ"}};
  for (const Case& c : cases) {
    TearDown();
    SetUp();
    show(0x08, {{'N', ' '}});
    type('N', c.typed);
    pct_.completionKind = MD_END_KEY;
    ASSERT_EQ(MdfCompleteRead(&pct_, 0), 0);
    EXPECT_EQ(code(), c.code) << c.typed;
    EXPECT_EQ(control('N')[0], 'E') << c.typed;
  }
}

// The cursor position output: the caret's line and column into the
// position record at 16, the current area into the numbers at 24, 28, 32
// and 36 (first column, first line, last column, last line): the first
// block of the main or an ordinary area (a block of a special area, index
// 32, comes first in the list and is passed over), a block without a size
// ending where it begins, or the window's own view. Nothing else of the
// record changes.
TEST_F(ReadCompletion, CursorPositionAndCurrentArea) {
  const std::string head = R"({"layout": 2, "edition": 9, "columns": 40, "lines": 20, "record": 40,
    "position": 16, "cursorarea": [24, 28, 32, 36],
    "entries": [{"row": 1, "col": 1, "len": 4, "kind": 1, "type": 2}])";
  const std::string blocks = R"(, "blocks": [{"index": 32, "type": 2, "line": 1, "col": 1, "lines": 2, "cols": 40},
    {"index": 0, "type": 1, "line": 3, "col": 1, "lines": 17, "cols": 40}])";
  struct Case {
    const char* name;
    bool blocks;
    WORD column, line, columns, lines;  // the origin and visible size set
    const char* numbers;                // the record's bytes 16 to 39
  } cases[] = {
      {"CURWIN", false, 2, 3, 39, 12, "000700120002000300400014"},
      {"CURBLK", true, 5, 4, 30, 6, "000700120005000400340009"},
      {"CURBLK", true, 5, 4, 0, 6, "000700120005000400050004"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.columns));
    TearDown();
    SetUp();
    writeForm(c.name, head + (c.blocks ? blocks : "") + "}");
    MEDT* form = nullptr;
    ASSERT_GE(MdfLoadForm(s_.get(), &pct_, c.name, &form, nullptr), 0);
    MdRequestNode node{};
    node.body.request.boundObject = form;
    node.body.request.dataFlags = 1;
    ASSERT_EQ(MdfSetupWindowForm(&pct_, &node), 0);
    record_.assign(pct_.recordSize, '.');
    pct_.recordArea = record_.data();
    PCT* area = &pct_;
    for (MdListLinks* l = pct_.blocks.first; l; l = l->next)
      if (reinterpret_cast<PCT*>(l)->blockIndex == 0) area = reinterpret_cast<PCT*>(l);
    ASSERT_EQ(area != &pct_, c.blocks);
    area->originColumn = c.column;
    area->originLine = c.line;
    area->visibleColumns = c.columns;
    area->visibleLines = c.lines;
    pct_.caretLine = 7;
    pct_.caretColumn = 12;
    EXPECT_EQ(MdfPutCursorPosition(&pct_), 0);
    const std::string bytes(record_.begin(), record_.end());
    EXPECT_EQ(bytes.substr(16, 24), c.numbers);
    EXPECT_EQ(bytes.substr(0, 16), std::string(16, '.'));
  }
}

}  // namespace
}  // namespace forms_test
