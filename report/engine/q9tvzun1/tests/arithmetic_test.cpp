// The numeric operators, MOVE and SET against Python's decimal module, the
// edge cases of placing a result, the character moves and the counters.
#include "arithmetic.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>

#include "form_load.h"
#include "q9tvchcv/char_conv.h"
#include "script_fixture.h"

namespace zun1test {
namespace {

// One item with its own field, input area and accumulators.
struct Slot {
  MedItem item{};
  char data[160] = {};
  char input[160] = {};
  // The rows have the wide accumulator size, but add() writes a packed zero only to the first
  // ZUN_PACKED_SIZE bytes; the rest stays binary zero.
  BYTE acc[5][ZUN_WIDE_ACC_SIZE] = {};
};

// Packed decimal keeps its sign in the low half of the last byte, 0x0C for plus. An accumulator of
// zero bytes alone would have no valid sign, so new items start from this value.
const BYTE kPlusZero[ZUN_PACKED_SIZE] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x0C};

// A small form: items made by the test, the table null-ended.
class Form {
 public:
  // The table keeps its place while items are added.
  Form() { table_.reserve(64); }
  // Returns a pointer that stays valid as long as the Form lives, because each Slot has its own
  // heap block and growing slots_ moves only the owning pointers. The name must fit caName, and
  // the length must stay within the 160 bytes of the slot's buffers.
  MedItem* add(const std::string& name, BYTE type, int length, int digits = 0, bool withInput = false) {
    slots_.push_back(std::make_unique<Slot>());
    Slot& s = *slots_.back();
    std::strcpy(s.item.caName, name.c_str());
    s.item.cType = type;
    s.item.wLength = WORD(length);
    s.item.wSlotWidth = WORD(length);
    s.item.wDigits = WORD(digits);
    s.item.pData = s.data;
    if (withInput) s.item.pInput = s.input;
    for (int i = 0; i < 5; ++i) {
      std::memcpy(s.acc[i], kPlusZero, sizeof kPlusZero);
      s.item.pAcc[i] = s.acc[i];
    }
    // Inserting before the last element keeps the null pointer at the end, where code that walks
    // the table stops.
    table_.insert(table_.end() - 1, &s.item);
    return &s.item;
  }
  // The pointer may be taken before the items are added: up to 63 items and the null fit the
  // reserved room, so insertions shift entries without moving the array.
  MedItem** table() { return table_.data(); }

 private:
  std::vector<std::unique_ptr<Slot>> slots_;
  // Starts with the terminating null, which add() relies on when it inserts at end() - 1.
  std::vector<MedItem*> table_{nullptr};
};

// Zoned digits with the sign zone on the last one ('+' 4, '-' 5, none 3).
void setZoned(MedItem* item, const std::string& signedDigits) {
  // For "-15" the sign is removed and the field receives 0x31 0x55; for "15" it receives 0x31
  // 0x35. At least one digit is needed, since the last digit carries the zone.
  BYTE zone = 3;
  std::string digits = signedDigits;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    zone = digits[0] == '-' ? 5 : 4;
    digits.erase(0, 1);
  }
  for (size_t i = 0; i < digits.size(); ++i) item->pData[i] = char(0x30 | (digits[i] - '0'));
  // Overwrites the last byte written by the loop, which had zone 3, with the wanted sign zone.
  item->pData[digits.size() - 1] = char((zone << 4) | (digits.back() - '0'));
}

// A numeric field as its digits, '/', and the last digit's zone; '?' for a
// byte that is no zoned digit.
std::string shown(const MedItem* item) {
  std::string out;
  for (int i = 0; i < item->wLength; ++i) {
    const BYTE b = BYTE(item->pData[i]);
    // Zone 3 is required on all digits but the last. There a different zone is legal, and it is
    // reported after the slash, so bytes 0x31 0x30 0x41 come out as "101/4".
    const bool ok = (b & 0x0F) <= 9 && (i == item->wLength - 1 || (b >> 4) == 3);
    out += ok ? char('0' + (b & 0x0F)) : '?';
  }
  return out + "/" + std::to_string(BYTE(item->pData[item->wLength - 1]) >> 4);
}

// Fills a packed accumulator with one repeated byte and a separate last byte, which holds the
// final digit and the sign.
void setAccumulator(MedItem* item, int slot, BYTE fill, BYTE last) {
  std::memset(item->pAcc[slot], fill, ZUN_PACKED_SIZE - 1);
  item->pAcc[slot][ZUN_PACKED_SIZE - 1] = last;
}

// Sets the engine's switches to known values before each test and offers runCase(), which turns
// one line of text into items, a call of the matching operator and a printable result. Both the
// oracle test and the table of placing cases go through it.
class ArithmeticTest : public ScriptTest {
 protected:
  void SetUp() override {
    ScriptTest::SetUp();
    run_.cRound = 'D';
    // With 0 a zero divisor makes the division fail; DivisionChecksItsDivisor sets 1 to get a zero
    // result instead.
    iZeroDiv = 0;
    iRepeat = 1;
    cCalf = 0;
    cPatGrp = 0;
    // The tests of mixed fields with 2-byte lengths switch this to 0 for their own part.
    iFreep = 1000;
    run_.cPrefix = 0;
  }
  void TearDown() override {
    // Only some tests open a character conversion environment, so it is released here when
    // present, and the pointer is cleared before the base class tears down.
    if (env_.pCvEnv) PrCvCharResetEnv(static_cast<PrCvEnv*>(env_.pCvEnv));
    env_.pCvEnv = nullptr;
    // The table belonged to a Form local to the test body, which has been destroyed by now.
    run_.pMedTbl = nullptr;
    iZeroDiv = -1;
    iFreep = 0;
    ScriptTest::TearDown();
  }
  // An operand token of the oracle: a literal's text, or an item made for it.
  std::string operand(Form& f, const std::string& token, int k) {
    if (token[0] == 'L') return token.substr(1);
    // An item token is one letter, the scale, a colon and the digits. "I1:-25" with k = 0 makes
    // item A0 with two positions and one decimal place, holding -2.5, and the operand text becomes
    // "A0".
    const size_t colon = token.find(':');
    const int scale = std::stoi(token.substr(1, colon - 1));
    const std::string digits = token.substr(colon + 1);
    // The sign takes no position of its own because setZoned() puts it into the zone of the last
    // digit.
    const int count = int(digits.size()) - (digits[0] == '+' || digits[0] == '-');
    const std::string name = "A" + std::to_string(k);
    setZoned(f.add(name, MED_TYPE_NUMERIC, count, scale), digits);
    return name;
  }
  // Runs one oracle line; the field as shown, or what failed.
  std::string runCase(const std::string& line, std::string* expected) {
    // The line holds the operator, rounding letter, length, scale, type, operand count, the
    // operands and the expected field. "ADD H 3 2 5 2 L1.005 L0" adds two literals into a type 5
    // field of three digits, two of them decimals. Without an expected field the string passed in
    // stays empty.
    std::istringstream in(line);
    std::string op, round;
    int length, scale, type, count;
    in >> op >> round >> length >> scale >> type >> count;
    std::vector<std::string> tokens(size_t(count), "");
    for (std::string& t : tokens) in >> t;
    in >> *expected;
    Form f;
    MedItem* target = f.add("T", BYTE(type), length, scale);
    std::vector<std::string> texts;
    // The items for the operands must be in the form before an operator runs, since the operator
    // gets only their names and looks them up in the table.
    for (int k = 0; k < count; ++k) texts.push_back(operand(f, tokens[size_t(k)], k));
    run_.pMedTbl = f.table();
    const char r = round[0];
    auto setOperand = [&](int which, const std::string& text) { std::strcpy(target->caOperand[which], text.c_str()); };
    int result = 0;
    if (op == "ADD" || op == "SUB" || op == "MUL" || op == "DIV") {
      setOperand(0, texts[0]);
      setOperand(1, texts[1]);
      target->cOpr = op == "ADD" ? OPR_ADD : op == "SUB" ? OPR_SUB : op == "MUL" ? OPR_MUL : OPR_DIV;
      result = op == "MUL"   ? OperateMul(f.table(), target, 0, r, 0)
               : op == "DIV" ? OperateDiv(f.table(), target, 0, r, 0)
                             : OperateAddSub(f.table(), target, 0, op == "ADD" ? 1 : 2, r, 0);
    } else if (op == "SETOP") {
      // SETOP reaches SET through the item's own operator and operand, while SETST below runs it
      // as a statement that names its target.
      target->cOpr = OPR_SET;
      setOperand(0, texts[0]);
      result = OperateSet(&run_, target, 0, r, 0);
    } else if (op == "SETST" || op == "MOVE") {
      ProcRec slot{};
      slot.cKind = op == "MOVE" ? PROC_MOVE : PROC_SET;
      // The two statements use the record in opposite directions: MOVE has the source in caName
      // and the target in caOperand, SET has the target in caName and the value in caOperand.
      std::strcpy(slot.caName, op == "MOVE" ? texts[0].c_str() : "T");
      std::strcpy(slot.caOperand, op == "MOVE" ? "T" : texts[0].c_str());
      result = op == "MOVE" ? ProcMove(&slot, nullptr, &run_, 0, r, 0) : ProcSet(&slot, nullptr, &run_, 0, r, 0);
    } else {
      // The total starts at the far end of the range so that the first operand replaces it: the
      // largest negative number (sign D) for MAX, the largest positive one (sign C) for MIN.
      if (op == "MAX") setAccumulator(target, MED_ACC_TOTAL, 0x99, 0x9D);
      if (op == "MIN") setAccumulator(target, MED_ACC_TOTAL, 0x99, 0x9C);
      target->cOpr = op == "SUM" ? OPR_SUM : op == "MEAN" ? OPR_MEAN : op == "CNT" ? OPR_CNT : OPR_MAX;
      // Each operand plays the part of one record: the same item is run again with a new operand
      // while its accumulators carry over. MEAN of 1 and 2 is thus two calls. The loop stops at
      // the first failure, so that result is the one reported.
      for (int k = 0; k < count && result == 0; ++k) {
        setOperand(0, texts[size_t(k)]);
        result = op == "SUM"    ? OperateSum(f.table(), target, 0, r, 0, 0)
                 : op == "MEAN" ? OperateMean(f.table(), target, 0, r, 0)
                 : op == "CNT"  ? OperateCnt(f.table(), target, 0, 0, 0)
                                : OperateMaxMin(f.table(), target, 0, op == "MAX" ? 1 : 2, r, 0);
      }
    }
    // The form is destroyed on return, so the run table must not keep pointing to its items.
    run_.pMedTbl = nullptr;
    // A failure gives a text without a slash, which cannot be mistaken for a field as shown()
    // writes it.
    return result == 0 ? shown(target) : "result " + std::to_string(result);
  }
};

TEST_F(ArithmeticTest, OperatorsMoveAndSetAgreeWithPythonDecimal) {
  // Each seed stands for one run of the script with 120 cases, so the twelve runs compare 1440
  // results.
  for (int seed = 1; seed <= 12; ++seed) {
    const std::string command =
        "/usr/bin/python3 '" ZUN_TEST_SOURCE_DIR "/tests/arithmetic_oracle.py' " + std::to_string(seed);
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    int lines = 0;
    char buffer[2048];
    while (std::fgets(buffer, sizeof buffer, pipe)) {
      std::string line(buffer);
      if (!line.empty() && line.back() == '\n') line.pop_back();
      std::string expected;
      // The call fills expected while the arguments are being evaluated. The comparison takes it
      // by reference and looks at it afterwards, so the order of the two arguments does not
      // matter.
      EXPECT_EQ(runCase(line, &expected), expected) << line;
      ++lines;
    }
    // A script that breaks off ends with a nonzero status; together with the line count this keeps
    // a short or empty output from passing as success.
    EXPECT_EQ(pclose(pipe), 0);
    EXPECT_EQ(lines, 120);
  }
}

// A signed field (type 133) keeps a negative value's minus zone and shows a
// positive value's digit.
TEST_F(ArithmeticTest, PlacingRoundsAndCutsAsTheFieldAllows) {
  // In two decimals 1.005 becomes 1.01 with H and U but 1.00 with D. Digits too high for the field
  // are dropped: 1234 leaves 234 in three places, and 999.1 rounded up to 1000 leaves 000.
  // Negative values round by magnitude, so H turns -12.345 into -12.35. The mean of 1 and 2 is
  // 1.5, placed as 2 with H and as 1 with D.
  struct Case {
    const char* line;
    const char* expected;
  } cases[] = {
      {"ADD H 3 2 5 2 L1.005 L0", "101/4"},   {"ADD U 3 2 5 2 L1.005 L0", "101/4"},
      {"ADD D 3 2 5 2 L1.005 L0", "100/4"},   {"SUM D 3 0 5 1 L1234", "234/4"},
      {"ADD U 3 0 5 2 L999.1 L0", "000/4"},   {"MAX D 2 0 5 3 L-5 L-3 L-7", "03/5"},
      {"MIN D 2 0 5 2 L2 L2", "02/4"},        {"MEAN H 2 0 5 2 I0:1 I0:2", "02/4"},
      {"MEAN D 2 0 5 2 I0:1 I0:2", "01/4"},   {"SETST H 4 2 5 1 L-12.345", "1235/5"},
      {"SETST D 4 2 5 1 L-12.345", "1234/5"}, {"SETST D 4 2 133 1 L-12.345", "1234/5"},
      {"ADD D 4 0 133 2 L-7 L0", "0007/5"},   {"ADD D 4 0 133 2 L7 L0", "0007/3"},
  };
  for (const Case& c : cases) {
    // These lines end after the operands, so nothing is read into this string.
    std::string ignored;
    EXPECT_EQ(runCase(c.line, &ignored), c.expected) << c.line;
  }
}

TEST_F(ArithmeticTest, DivisionChecksItsDivisor) {
  Form f;
  MedItem* target = f.add("T", MED_TYPE_NUMERIC, 4, 1);
  // One decimal place makes this divisor 1.5.
  setZoned(f.add("P", MED_TYPE_NUMERIC, 2, 1), "15");
  setZoned(f.add("Z", MED_TYPE_NUMERIC, 1), "0");
  target->cOpr = OPR_DIV;
  std::strcpy(target->caOperand[0], "10");
  std::strcpy(target->caOperand[1], "P");
  EXPECT_EQ(OperateDiv(f.table(), target, 0, 'D', 0), ZUN_OPR_FAILED);  // a divisor with decimal places
  // The value is whole, yet the literal is refused: the decimal places as written count, not the
  // value.
  std::strcpy(target->caOperand[1], "2.0");
  EXPECT_EQ(OperateDiv(f.table(), target, 0, 'D', 0), ZUN_OPR_FAILED);
  std::strcpy(target->caOperand[1], "Z");
  EXPECT_EQ(OperateDiv(f.table(), target, 0, 'D', 0), ZUN_OPR_FAILED);
  iZeroDiv = 1;
  // The old content differs from the expected zero, so the check proves that the field was really
  // written.
  setZoned(target, "9999");
  EXPECT_EQ(OperateDiv(f.table(), target, 0, 'D', 0), 0);
  EXPECT_EQ(shown(target), "0000/4");
}

TEST_F(ArithmeticTest, OperandErrorsAreReported) {
  Form f;
  MedItem* target = f.add("T", MED_TYPE_NUMERIC, 4);
  MedItem* empty = f.add("E", MED_TYPE_NUMERIC, 3);
  MedItem* repeated = f.add("R", MED_TYPE_NUMERIC, 3);
  repeated->wRepeat = 4;
  // R holds valid digits, so its repeat count is what makes SUM refuse it. E above keeps its zero
  // bytes, which are no zoned digits.
  setZoned(repeated, "123");
  (void)empty;
  struct Case {
    unsigned char opr;
    const char* operand;
    int result;
    std::string message;
  } cases[] = {
      {OPR_MEAN, "E", ZUN_OPR_REPORTED, "46:MEAN"},
      {OPR_SUM, "NONE", ZUN_OPR_REPORTED, "53:NONE"},
      {OPR_SUM, "R", ZUN_OPR_REPORTED, "87:SUM"},
      {OPR_SUM, "1.2.3", ZUN_OPR_FAILED, ""},
  };
  for (const Case& c : cases) {
    // Marks the log anew for each case, so messages() returns only what this operand caused.
    markMessages();
    target->cOpr = c.opr;
    std::strcpy(target->caOperand[0], c.operand);
    const int r =
        c.opr == OPR_MEAN ? OperateMean(f.table(), target, 0, 'D', 0) : OperateSum(f.table(), target, 0, 'D', 0, 0);
    EXPECT_EQ(r, c.result) << c.operand;
    const std::vector<std::string> m = messages();
    EXPECT_EQ(m.empty() ? "" : m[0], c.message) << c.operand;
  }
  // During a CAL evaluation the same operands fail without a message.
  markMessages();
  cCalf = 1;
  std::strcpy(target->caOperand[0], "NONE");
  EXPECT_EQ(OperateSum(f.table(), target, 0, 'D', 0, 0), ZUN_OPR_FAILED);
  cCalf = 0;
  EXPECT_TRUE(messages().empty());
  // CVTZ2C names an item of the form, or fails with message 53.
  target->cOpr = OPR_CVTZ2C;
  // The repeat count of 4 that SUM refused does not matter here.
  std::strcpy(target->caOperand[0], "R");
  EXPECT_EQ(OperateCVT(f.table(), target), 0);
  markMessages();
  std::strcpy(target->caOperand[0], "GONE");
  EXPECT_EQ(OperateCVT(f.table(), target), ZUN_OPR_REPORTED);
  ASSERT_EQ(newEvents().size() - mark_, 1u);
  EXPECT_EQ(newEvents().back().strings.at(2), "GONE");
  EXPECT_EQ(newEvents().back().strings.at(3), "CVTZ2C");
}

TEST_F(ArithmeticTest, AllSumsEveryOccurrence) {
  Form f;
  MedItem* target = f.add("T", MED_TYPE_NUMERIC, 3);
  MedItem* repeated = f.add("R", MED_TYPE_NUMERIC, 2);
  repeated->wRepeat = 3;
  // The occurrences lie one after another, two bytes each: 01, 02 and 03 add up to 6.
  std::memcpy(repeated->pData, "010203", 6);
  target->cOpr = OPR_ALL;
  std::strcpy(target->caOperand[0], "R");
  EXPECT_EQ(OperateAll(f.table(), target, 'D'), 0);
  EXPECT_EQ(shown(target), "006/4");
  std::strcpy(target->caOperand[0], "5");  // ALL needs an item
  EXPECT_EQ(OperateAll(f.table(), target, 'D'), ZUN_OPR_FAILED);
}

// The calculator's steps leave their results in the work item's buffer.
TEST_F(ArithmeticTest, WorkItemsKeepTheirResults) {
  Form f;
  MedItem* work = f.add("W", MED_TYPE_NUMERIC, 36);
  char result[ZUN_RESULT_SIZE] = {};
  // A work item has no field; its result goes to pWork, which is accepted only while cCalf is set.
  work->pData = nullptr;
  work->pWork = result;
  cCalf = 1;
  std::strcpy(work->caOperand[0], "-1.5");
  std::strcpy(work->caOperand[1], "0.25");
  EXPECT_EQ(OperateAddSub(f.table(), work, 0, 1, 'D', 0), 0);
  // The sum is -1.25 in 36 digits with 18 decimals: 17 zeros and the 1, then 25 and 16 zeros. The
  // last of those zeros carries the minus zone and is checked separately as 0x50.
  EXPECT_EQ(std::string(result, 35), std::string(17, '0') + "1" + "25" + std::string(15, '0'));
  EXPECT_EQ(BYTE(result[35]), 0x50);
  EXPECT_EQ(work->wResultScale, 18);
  // A product with more than 18 decimal places keeps 18 of them.
  std::strcpy(work->caOperand[0], "0.0000000001");
  std::strcpy(work->caOperand[1], "0.0000000003");
  EXPECT_EQ(OperateMul(f.table(), work, 0, 'D', 0), 0);
  // The exact product is 3 times 10 to the power -20, below the last place kept, so a positive
  // zero remains with 0x40 as its last byte.
  EXPECT_EQ(std::string(result, 36), std::string(36, '0').replace(35, 1, std::string(1, char(0x40))));
  EXPECT_EQ(work->wResultScale, 18);
  std::strcpy(work->caOperand[0], "7");
  std::strcpy(work->caOperand[1], "2");
  EXPECT_EQ(OperateMul(f.table(), work, 0, 'D', 0), 0);
  // Whole factors give scale 0, so 14 stands at the right end: the 1 in the next to last byte and
  // the 4 with a plus zone in the last.
  EXPECT_EQ(std::string(result, 35), std::string(34, '0') + "1");
  EXPECT_EQ(BYTE(result[35]), 0x44);
  EXPECT_EQ(work->wResultScale, 0);
  cCalf = 0;
  // Outside an evaluation an item without a data pointer has no field.
  EXPECT_EQ(OperateAddSub(f.table(), work, 0, 1, 'D', 0), ZUN_OPR_FAILED);
}

TEST_F(ArithmeticTest, CalWithoutTheCalculatorFails) {
  Form f;
  MedItem* target = f.add("T", MED_TYPE_NUMERIC, 4);
  target->cOpr = OPR_CAL;
  char expression[] = "A + B";
  target->pExpr = expression;
  run_.pMedTbl = f.table();
  EXPECT_EQ(OperateCal(&run_, target, 0, 'D', 0), ZUN_OPR_FAILED);
  // The flag must be back at 0 even after a failure, because while it is set operand errors are
  // not reported.
  EXPECT_EQ(cCalf, 0);
  run_.pMedTbl = nullptr;
}

TEST_F(ArithmeticTest, CharacterMovesPadAndKeepWholeCharacters) {
  int status = 0;
  env_.pCvEnv = PrCvCharSetEnv(PRCV_CODE_SJIS, &status);
  ASSERT_NE(env_.pCvEnv, nullptr);
  Form f;
  // Set before the first item is added, which works because the form's table does not move.
  run_.pMedTbl = f.table();
  MedItem* x3 = f.add("X3", MED_TYPE_X, 3);
  MedItem* x5 = f.add("X5", MED_TYPE_X, 5, 0, true);
  MedItem* n4 = f.add("N4", MED_TYPE_N, 4);
  MedItem* n7 = f.add("N7", MED_TYPE_N, 7);
  MedItem* m6 = f.add("M6", MED_TYPE_M, 6);
  MedItem* m5 = f.add("M5", MED_TYPE_M, 5);
  std::memcpy(x3->pData, "ABC", 3);
  const std::string kanji = sjis("漢字");
  std::memcpy(n4->pData, kanji.data(), 4);
  const std::string mixed = sjis("AB漢字");
  std::memcpy(m6->pData, mixed.data(), 6);
  auto move = [&](const char* from, const char* to) {
    ProcRec slot{};
    slot.cKind = PROC_MOVE;
    std::strcpy(slot.caName, from);
    std::strcpy(slot.caOperand, to);
    return ProcMove(&slot, nullptr, &run_, 0, 'D', 0);
  };
  EXPECT_EQ(move("X3", "X5"), 0);
  // The shorter text is padded with blanks, and the input area of the target receives the same
  // bytes as its field.
  EXPECT_EQ(std::string(x5->pData, 5), "ABC  ");
  EXPECT_EQ(std::string(x5->pInput, 5), "ABC  ");
  EXPECT_EQ(move("N4", "N7"), 0);
  // The three bytes left over take one double-byte space (0x81 0x40) and, as half a character is
  // not possible, a single blank.
  EXPECT_EQ(std::string(n7->pData, 7), kanji + "\x81\x40 ");
  EXPECT_EQ(move("M6", "M5"), 0);
  const std::string field(m5->pData, 5);
  // Python's code page 932 decoder takes the copied part as whole characters.
  const std::string copied = field.substr(0, field.find_last_not_of(' ') + 1);
  const std::string path = std::string(ZUN_TEST_OUT_DIR) + "/Q9TVZUN1_tests.cp932." + std::to_string(getpid());
  // The unnamed stream is closed at the end of the statement, so the file is complete before
  // Python opens it.
  std::ofstream(path, std::ios::binary) << copied;
  const std::string decode =
      "/usr/bin/python3 -c \"import sys; open(sys.argv[1], 'rb').read().decode('cp932')\" '" + path + "'";
  EXPECT_EQ(std::system(decode.c_str()), 0);
  std::remove(path.c_str());
  // AB and the first kanji take four bytes; the second kanji needs two and only one is left, so
  // that byte becomes a blank.
  EXPECT_EQ(field, sjis("AB漢") + " ");
  // With 2-byte lengths in the form's mixed fields a length beyond the
  // field is cut to it; a text field that the long item names made an M
  // item takes the text as it stands.
  iFreep = 0;
  MedItem* m8 = f.add("M8", MED_TYPE_M, 8);
  m8->cLengthWord = 1;
  // The length is stored low byte first, and 8 is more than the six bytes that follow it. The
  // literal is split because A to F would otherwise be read as part of the hex escape.
  std::memcpy(m8->pData,
              "\x08\x00"
              "ABCDEF",
              8);
  MedItem* m6b = f.add("M6B", MED_TYPE_M, 6);
  m6b->cLengthWord = 1;
  EXPECT_EQ(move("M8", "M6B"), 0);
  // Two of the six bytes hold the length, which leaves room for four characters.
  EXPECT_EQ(std::string(m6b->pData, 6), std::string("\x04\x00"
                                                    "ABCD",
                                                    6));
  MedItem* text6 = f.add("T6", MED_TYPE_M, 6);
  MedItem* bar6 = f.add("B6", MED_TYPE_M, 6);
  bar6->cSubKind = 198;
  std::memcpy(text6->pData, "C00001", 6);
  for (MedItem* target : {m6b, bar6}) {
    const bool lengthWord = target->cLengthWord;
    EXPECT_EQ(move("T6", target->caName), 0);
    // With a length word the first byte of the text, C, is replaced by 4, the room behind the
    // length; the other five bytes arrive unchanged. Without one the text is copied whole.
    EXPECT_EQ(std::string(target->pData, 6), lengthWord ? std::string("\x04"
                                                                      "00001")
                                                        : std::string("C00001"))
        << target->caName;
  }
  iFreep = 1000;
  EXPECT_EQ(move("X3", "N7"), ZUN_OPR_FAILED);  // types differ: message 59
  EXPECT_EQ(move("X3", "GONE"), ZUN_OPR_FAILED);
  EXPECT_EQ(move("GONE", "X5"), ZUN_OPR_REPORTED);
  run_.pMedTbl = nullptr;
}

TEST_F(ArithmeticTest, LengthPrefixedDataKeepsItsLength) {
  int status = 0;
  env_.pCvEnv = PrCvCharSetEnv(PRCV_CODE_SJIS, &status);
  env_.cBarNlEnd = 2;
  Form f;
  run_.pMedTbl = f.table();
  MedItem* source = f.add("S", MED_TYPE_M, 8);
  MedItem* target = f.add("T", MED_TYPE_M, 4);
  source->cSubKind = 9;
  target->cSubKind = 9;
  // Here the length has its high byte first: 5, followed by ABCDE and one unused byte.
  std::memcpy(source->pData,
              "\x00\x05"
              "ABCDE\x00",
              8);
  ProcRec slot{PROC_MOVE, "S", "T"};
  EXPECT_EQ(ProcMove(&slot, nullptr, &run_, 0, 'D', 0), 0);
  // The target has two bytes for text, so the length is cut from 5 to 2 along with it.
  EXPECT_EQ(std::string(target->pData, 4), std::string("\x00\x02"
                                                       "AB",
                                                       4));
  ProcRec set{PROC_SET, "T", "\"Z  \""};
  EXPECT_EQ(ProcSet(&set, nullptr, &run_, 0, 'D', 0), 0);
  // The length counts the text without its trailing blanks, which gives 1, although a blank fills
  // the second byte.
  EXPECT_EQ(std::string(target->pData, 4), std::string("\x00\x01"
                                                       "Z ",
                                                       4));
  run_.pMedTbl = nullptr;
}

TEST_F(ArithmeticTest, SetLiteralsByTargetType) {
  int status = 0;
  env_.pCvEnv = PrCvCharSetEnv(PRCV_CODE_SJIS, &status);
  Form f;
  run_.pMedTbl = f.table();
  MedItem* x = f.add("X", MED_TYPE_X, 4);
  MedItem* n = f.add("N", MED_TYPE_N, 5);
  MedItem* m = f.add("M", MED_TYPE_M, 6);
  MedItem* num = f.add("D", MED_TYPE_NUMERIC, 3, 1);
  auto set = [&](const char* name, const char* value) {
    ProcRec slot{};
    slot.cKind = PROC_SET;
    std::strcpy(slot.caName, name);
    std::strcpy(slot.caOperand, value);
    // Each call starts a new mark, so the messages checked after it are its own.
    markMessages();
    return ProcSet(&slot, nullptr, &run_, 0, 'H', 0);
  };
  EXPECT_EQ(set("X", "\"AB\""), 0);
  EXPECT_EQ(std::string(x->pData, 4), "AB  ");
  EXPECT_EQ(set("N", ("\"" + sjis("漢") + "\"").c_str()), 0);
  EXPECT_EQ(std::string(n->pData, 5), sjis("漢") + "\x81\x40 ");
  EXPECT_EQ(set("M", "\"ABC\""), 0);
  EXPECT_EQ(std::string(m->pData, 6), "ABC   ");
  // With 2-byte lengths in the form's mixed fields the text follows the
  // length; a text field made an M item by the long item names takes the
  // text alone.
  iFreep = 0;
  EXPECT_EQ(set("M", "\"2026/12/28\""), 0);
  // Without a length word all six bytes take text, and the date is cut after them.
  EXPECT_EQ(std::string(m->pData, 6), "2026/1");
  m->cLengthWord = 1;
  EXPECT_EQ(set("M", "\"ABC\""), 0);
  // The length is 4, the whole room for text, so the padding blank is counted.
  EXPECT_EQ(std::string(m->pData, 6), std::string("\x04\x00"
                                                  "ABC ",
                                                  6));
  EXPECT_EQ(set("D", "+1.25"), 0);
  // Rounding H brings 1.25 to 1.3 in one decimal place, stored as 013.
  EXPECT_EQ(shown(num), "013/4");
  EXPECT_EQ(set("D", "ABC"), ZUN_OPR_FAILED);
  EXPECT_EQ(messages(), std::vector<std::string>{"61:D"});
  EXPECT_EQ(set("GONE", "1"), ZUN_OPR_FAILED);
  EXPECT_EQ(messages(), std::vector<std::string>{"60:GONE"});
  EXPECT_EQ(set("X", "\"unclosed"), ZUN_OPR_FAILED);
  run_.pMedTbl = nullptr;
}

TEST_F(ArithmeticTest, ClearingAndMarkBytes) {
  Form f;
  MedItem* num = f.add("D", MED_TYPE_NUMERIC, 3, 0, true);
  MedItem* media = f.add("M", MED_TYPE_M, 4);
  MedItem* x = f.add("X", MED_TYPE_X, 2);
  std::memcpy(x->pData, "AB", 2);
  run_.cPrefix = 3;
  // Fields lie behind their record prefix; the first prefix byte is the mark.
  media->pData += 3;
  media->cMark = 'M';
  EXPECT_EQ(ProcSetNull(&run_, num, 0, 0, 0), 0);
  EXPECT_EQ(std::string(num->pData, 3), "000");
  EXPECT_EQ(std::string(num->pInput, 3), "000");
  // This flag makes a cleared numeric field blank instead of zero.
  env_.cEnvFlags = 0x01;
  EXPECT_EQ(ProcSetNull(&run_, num, 0, 0, 0), 0);
  EXPECT_EQ(std::string(num->pData, 3), "   ");
  EXPECT_EQ(ProcSetNull(&run_, media, 0, 0, 0), 0);
  // Clearing the M item marks it X and fills its data with zero bytes, while the X item below
  // keeps its text.
  EXPECT_EQ(media->pData[-3], 'X');
  EXPECT_EQ(std::string(media->pData, 4), std::string(4, '\0'));
  EXPECT_EQ(ProcSetNull(&run_, x, 0, 0, 0), 0);
  EXPECT_EQ(std::string(x->pData, 2), "AB");
  std::memcpy(media->pData, "DATA", 4);
  SetPrintItemAttr(&run_, media, media->pData, 4, media->pData - 3);
  // With data present again the item's own mark from cMark replaces the X.
  EXPECT_EQ(media->pData[-3], 'M');
}

TEST_F(ArithmeticTest, CountersOfSevenDigits) {
  Form f;
  MedItem* narrow = f.add("P5", MED_TYPE_NUMERIC, 5);
  MedItem* wide = f.add("P9", MED_TYPE_NUMERIC, 9);
  narrow->cOpr = OPR_SPAGE;
  EXPECT_EQ(OperatePgeLin(narrow, 1234567), 0);
  // A number longer than the field loses its leading digits.
  EXPECT_EQ(std::string(narrow->pData, 5), "34567");
  EXPECT_EQ(pDenPgef, narrow->pData);
  wide->cOpr = OPR_BPAGE;
  iBPageNo = 42;
  EXPECT_EQ(OperatePgeLin(wide, 7), 0);
  iBPageNo = 0;
  // The value comes from iBPageNo, not from the 7 passed in, and is filled up with zeros on the
  // left.
  EXPECT_EQ(std::string(wide->pData, 9), "000000042");
  EXPECT_EQ(pDenPgef2, wide->pData);
  // Body lines count across pages: line 2 of the third page, 3 lines a page.
  run_.wBodyLines = 3;
  wide->cOpr = OPR_BODY;
  EXPECT_EQ(OperateBody(&run_, wide, 2, 2), 0);
  EXPECT_EQ(std::string(wide->pData, 9), "000000008");
  EXPECT_EQ(pBodyf, wide->pData);
}

}  // namespace
}  // namespace zun1test
