// The CAL calculator: its error codes and offsets, and its results against
// an independent evaluator of the same rules written in Python.
#include "calculator.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "arithmetic.h"
#include "form_load.h"

namespace {

// Numeric items of a form and the calculator's work item.
class CalculatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The structures are zeroed before any field is set, so members this fixture does not name are
    // zero in each test, whatever the test before it left behind.
    std::memset(&run_, 0, sizeof run_);
    run_.cItemType = ITEMTYPE_LONG;
    run_.cRound = 'D';
    // This global outlives the fixture, so SetUp and TearDown both write it. With 0 a division by
    // zero is an error. ShortNamesAndZeroDivision switches it to 1, where the quotient counts as
    // 0.
    iZeroDiv = 0;
    // The drivers' state as a run outside a driver has it (a run before
    // may have ended with the items addressed by occurrence).
    cPatGrp = 0;
    iRepeat = 1;
    std::memset(&work_, 0, sizeof work_);
    // The work item writes into result_, which units() reads back, so the pointer must stay valid
    // for as long as work_ is used.
    work_.pWork = result_;
    work_.wLength = CAL_DIGITS;
    // As the CAL operator sets its work item up.
    work_.pAcc[MED_ACC_FIRST] = first_;
    work_.pAcc[MED_ACC_TOTAL] = total_;
    item("A", 3, 0, 7);
    item("B", 4, 1, 25);  // 2.5
    item("C", 2, 0, -4);
  }
  void TearDown() override { iZeroDiv = -1; }

  // A numeric item holding value / 10**scale in length zoned digits.
  void item(const std::string& name, int length, int scale, long long value) {
    // Negative values get type 0x85 and all others type 5. The digits are written from the right,
    // and digits that do not fit in length are dropped. B with length 4, scale 1 and value 25 is
    // stored as 0025 and stands for 2.5.
    auto med = std::make_unique<MedItem>();
    std::memset(med.get(), 0, sizeof(MedItem));
    std::snprintf(med->caName, sizeof med->caName, "%s", name.c_str());
    med->cType = value < 0 ? 0x85 : 5;
    med->wLength = static_cast<WORD>(length);
    med->wSlotWidth = static_cast<WORD>(length);
    med->wDigits = static_cast<WORD>(scale);
    auto data = std::make_unique<char[]>(static_cast<size_t>(length) + 1);
    unsigned long long m = value < 0 ? -value : value;
    for (int i = length - 1; i >= 0; --i, m /= 10) data[i] = static_cast<char>('0' + m % 10);
    // The last byte carries the sign in its high half and the digit in its low half: 0x45 ends
    // +25, and 0x54 ends C, which is -4.
    data[length - 1] = static_cast<char>((value < 0 ? 0x50 : 0x40) | (data[length - 1] & 0x0F));
    med->pInput = data.get();
    // data_ owns the digits that pInput points at. Moving the unique_ptr leaves the buffer where
    // it is, so the raw pointer stays good.
    data_.push_back(std::move(data));
    items_.push_back(std::move(med));
    // The table is rebuilt for each added item, because it must end in a null pointer and the
    // vector may move its storage when it grows. For that reason pMedTbl is also set again.
    table_.clear();
    for (auto& i : items_) table_.push_back(i.get());
    table_.push_back(nullptr);
    run_.pMedTbl = table_.data();
  }
  int cal(const std::string& expr) {
    // Clearing first keeps a failed run from showing the digits of the run before.
    std::memset(result_, 0, sizeof result_);
    // cCalf is raised only around the call and dropped again before returning. The value returned
    // is 0 for success, otherwise the offset times 65536 plus the error code.
    cCalf = 1;
    const int code = zuncal(expr.c_str(), &run_, &work_, 0, 0);
    cCalf = 0;
    return code;
  }
  // The work item's result as the signed count of units of 10**-18.
  std::string units() const {
    std::string digits;
    // Only the low half of each byte is a digit, so masking also strips the sign from the last
    // one. A result of 2.5 comes back as 25 followed by 17 zeros.
    for (int i = 0; i < CAL_DIGITS; ++i) digits += static_cast<char>('0' + (result_[i] & 0x0F));
    digits.erase(0, digits.find_first_not_of('0'));
    // A result of all zeros loses every digit in the erase above. It is returned as a plain 0
    // whatever its sign, so a negative zero compares equal to zero.
    if (digits.empty()) return "0";
    return ((result_[CAL_DIGITS - 1] >> 4) == 5 ? "-" : "") + digits;
  }

  ZunRunTbl run_{};
  MedItem work_{};
  BYTE first_[ZUN_WIDE_ACC_SIZE] = {};
  BYTE total_[ZUN_PACKED_SIZE] = {};
  char result_[CAL_RESULT_SIZE] = {};
  // items_ and data_ own the items and their digits. table_ only points at them, in the order they
  // were added.
  std::vector<std::unique_ptr<MedItem>> items_;
  std::vector<std::unique_ptr<char[]>> data_;
  std::vector<MedItem*> table_;
};

// Appending this to a whole number turns it into units of 10**-18. Values with one decimal take 17
// zeros instead, so 8.5 is 85 and 17 zeros.
const std::string kUnit = "000000000000000000";  // 18 decimal places

TEST_F(CalculatorTest, ResultsOfAcceptedExpressions) {
  const struct {
    const char* expr;
    std::string units;
  } cases[] = {
      {"A + B * C", "-3" + kUnit},                 // 7 + 2.5 * -4
      {"A - B - C", "85" + std::string(17, '0')},  // 7 - 2.5 + 4 = 8.5
      {"- A", "-7" + kUnit},
      {"- (A + B)", "-95" + std::string(17, '0')},
      {"- (- A)", "7" + kUnit},
      {"A + -5", "2" + kUnit},
      {"A * - C", "28" + kUnit},
      {"(A + C) / 2", "15" + std::string(17, '0')},
      {"10 / (4 / 2)", "5" + kUnit},
      {"1 / 3", "333333333333333333"},
      {"P + (Q + (R + (S + (T + U))))", "21" + kUnit},
  };
  // P is 1, Q is 2 and so on up to U at 6, so the nested sum is 21. It goes four parentheses deep,
  // the deepest nesting these cases accept.
  for (const char* name : {"P", "Q", "R", "S", "T", "U", "V"}) item(name, 1, 0, name[0] - 'O');
  for (const auto& c : cases) {
    EXPECT_EQ(cal(c.expr), 0) << c.expr;
    EXPECT_EQ(units(), c.units) << c.expr;
  }
}

TEST_F(CalculatorTest, ErrorCodesAndOffsets) {
  const struct {
    const char* expr;
    int offset;
    int code;
  } cases[] = {
      {"A+B", 2, CAL_ERR_NOT_SEPARATED},
      {"-A", 1, CAL_ERR_NOT_SEPARATED},
      {"A ** B", 4, CAL_ERR_NOT_SEPARATED},
      {"A *B", 3, CAL_ERR_NOT_SEPARATED},
      {"5-3", 3, CAL_ERR_SIGN_INSIDE},
      {"+5-3", 4, CAL_ERR_SIGNS},
      {"5A", 2, CAL_ERR_LETTER_IN_NUMBER},
      {"1.2.3", 5, CAL_ERR_POINTS},
      {"5.", 2, CAL_ERR_TRAILING_POINT},
      {"1234567890123456789", 19, CAL_ERR_NUMBER_LONG},
      {"(A + B", 6, CAL_ERR_UNCLOSED},
      {"A + B)", 6, CAL_ERR_UNOPENED},
      {") A", 1, CAL_ERR_UNOPENED},
      {"A +", 3, CAL_ERR_ORDER},
      {"A B", 3, CAL_ERR_ORDER},
      {"", 0, CAL_ERR_ORDER},
      {"   ", 3, CAL_ERR_ORDER},
      {"()", 2, CAL_ERR_ORDER},
      {"* A", 1, CAL_ERR_ORDER},
      {"(* A)", 2, CAL_ERR_ORDER},
      {"A + * B", 5, CAL_ERR_ORDER},
      {"- - A", 3, CAL_ERR_ORDER},
      {"(A , B)", 4, CAL_ERR_UNCLOSED},
      {"A , B", 3, CAL_ERR_SEPARATOR},
      {"A = B", 3, CAL_ERR_COMPARISON},
      {"(A >= B)", 5, CAL_ERR_UNCLOSED},
      {"A / 0", 5, CAL_ERR_FAILED},
      {"A / B", 5, CAL_ERR_FAILED},  // a divisor with decimal places
      {"A / (A / 2)", 11, CAL_ERR_FAILED},
      {"A + NOSUCH", 10, CAL_ERR_FAILED},
      {"P + (Q + (R + (S + (T + (U + V)))))", 31, CAL_ERR_ORDER},
  };
  // All seven names must exist so that the last case fails for its nesting and not for an unknown
  // name. It is five parentheses deep, and the error comes at offset 31, the first closing
  // parenthesis after V.
  for (const char* name : {"P", "Q", "R", "S", "T", "U", "V"}) item(name, 1, 0, 1);
  for (const auto& c : cases) EXPECT_EQ(cal(c.expr), c.offset * 65536 + c.code) << c.expr;
}

TEST_F(CalculatorTest, ShortNamesAndZeroDivision) {
  // With this item type names may have six characters. ABCDEFG is refused at its seventh character
  // although an item of that name is in the table.
  run_.cItemType = ITEMTYPE_AN;
  item("ABCDEF", 1, 0, 2);
  item("ABCDEFG", 1, 0, 2);
  EXPECT_EQ(cal("ABCDEF * 2"), 0);
  EXPECT_EQ(units(), "4" + kUnit);
  EXPECT_EQ(cal("ABCDEFG * 2"), 7 * 65536 + CAL_ERR_NAME_LONG);
  run_.cItemType = ITEMTYPE_LONG;
  // With ITEMTYPE_LONG a name of 90 characters is still found: 12 + 1 gives 13.
  const std::string longName(90, 'L');
  item(longName, 2, 0, 12);
  EXPECT_EQ(cal(longName + " + 1"), 0);
  EXPECT_EQ(units(), "13" + kUnit);
  iZeroDiv = 1;
  // The quotient counts as 0 and the calculation goes on, so the result is 1. With iZeroDiv at 0
  // the same division gives CAL_ERR_FAILED.
  EXPECT_EQ(cal("A / 0 + 1"), 0);
  EXPECT_EQ(units(), "1" + kUnit);
}

// The intermediate result as the next step's operand text.
TEST(CalculatorText, IntermediateResultTexts) {
  CalValueSlot slot{};
  // Fills the slot with right-aligned digits over leading zeros and puts the sign into the last
  // byte, the same form units() reads. The digits must not be longer than CAL_DIGITS, or the copy
  // would start before the slot.
  const auto set = [&](const std::string& digits, bool negative, int scale) {
    std::memset(slot.caValue, '0', CAL_DIGITS);
    std::memcpy(slot.caValue + CAL_DIGITS - digits.size(), digits.data(), digits.size());
    slot.caValue[CAL_DIGITS - 1] = static_cast<BYTE>((negative ? 0x50 : 0x40) | (slot.caValue[CAL_DIGITS - 1] & 0x0F));
    slot.wScale = static_cast<WORD>(scale);
  };
  char text[CAL_RESULT_SIZE];
  set("25" + std::string(17, '0'), true, 18);
  // With false the decimals keep their full scale of 18. With true the trailing zeros go, and the
  // point goes too when no decimals are left, as the value 3 below shows.
  SetMidOpe(slot, text, false);
  EXPECT_STREQ(text, "-0000000000000002.500000000000000000");
  SetMidOpe(slot, text, true);
  EXPECT_STREQ(text, "-0000000000000002.5");
  set("3" + kUnit, false, 18);
  SetMidOpe(slot, text, true);
  EXPECT_STREQ(text, "+0000000000000003");
  set("42", false, 0);
  // Scale 0 gives a text without a point, and the zeros that end a whole number would have to
  // stay.
  SetMidOpe(slot, text, false);
  EXPECT_EQ(std::string(text), "+" + std::string(33, '0') + "42");
}

// Generated expressions against the Python evaluator, with ZERODIV as ERR
// and as ZERO: the work item's result, and the target field that CAL fills
// from it under each rounding mode.
TEST_F(CalculatorTest, AgreesWithTheReferenceEvaluator) {
  // The target is a numeric field of ten digits, three of them decimals, so most of the 18 places
  // of a result have to be rounded away when CAL fills it.
  MedItem target;
  std::memset(&target, 0, sizeof target);
  char field[11] = {};
  target.cType = 5;
  target.wLength = 10;
  target.wSlotWidth = 10;
  target.wDigits = 3;
  target.pData = field;
  for (const char* zeroDiv : {"ERR", "ZERO"}) {
    // ZUN_CALC_REFERENCE is a string literal joined to its neighbours at compile time. The 400
    // passed here is the number of expressions checked at the end of each round.
    const std::string command = std::string("/usr/bin/python3 " ZUN_CALC_REFERENCE " 52 400 ") + zeroDiv;
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::string output;
    char buffer[4096];
    // The output is read to its end before pclose, so the script can finish writing, and its exit
    // status then shows whether it ran through.
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, n);
    ASSERT_EQ(pclose(pipe), 0);
    // The calculator must treat zero divisors the way the script was told to, or the two would
    // differ on each such division.
    iZeroDiv = std::string(zeroDiv) == "ZERO" ? 1 : 0;
    std::istringstream lines(output);
    int expressions = 0, values = 0;
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("ITEM ", 0) == 0) {
        std::istringstream in(line.substr(5));
        std::string name;
        int length = 0, scale = 0;
        long long value = 0;
        in >> name >> length >> scale >> value;
        // These items join the ones from SetUp and stay in the table for the second round too.
        item(name, length, scale, value);
        continue;
      }
      ASSERT_EQ(line.rfind("EXPR ", 0), 0u) << line;
      std::vector<std::string> parts;
      std::istringstream cells(line.substr(5));
      for (std::string cell; std::getline(cells, cell, '\t');) parts.push_back(cell);
      // The five cells are the expected result, the target value for each of the three rounding
      // modes, and the expression. The result is a count of units, or E and an error code.
      ASSERT_EQ(parts.size(), 5u) << line;
      const std::string& expected = parts[0];
      std::string expr = parts[4];
      const int result = cal(expr);
      ++expressions;
      if (expected[0] == 'E') {
        // Only the code in the low byte is compared, because the script gives no offset.
        EXPECT_EQ(result & 0xFF, std::stoi(expected.substr(1))) << expr;
        continue;
      }
      ++values;
      EXPECT_EQ(result, 0) << expr;
      if (result != 0) continue;
      EXPECT_EQ(units(), expected) << expr;
      // pExpr points into the local string, so expr has to outlive the OperateCal calls below.
      target.pExpr = expr.data();
      for (int mode = 0; mode < 3; ++mode) {
        // The mode letters D, U and H match cells 1, 2 and 3 in that order.
        ASSERT_EQ(OperateCal(&run_, &target, 0, "DUH"[mode], 0), 0) << expr;
        std::string digits;
        for (int i = 0; i < 10; ++i) digits += static_cast<char>('0' + (field[i] & 0x0F));
        const char sign = (field[9] >> 4) == 5 ? '-' : '+';
        const std::string& want = parts[1 + mode];
        EXPECT_EQ(digits, want.substr(1)) << "DUH"[mode] << " " << expr;
        // The sign is left out only when the exact result is zero. A small negative value that
        // rounds to 000 in the field must still carry its minus.
        if (expected != "0") {
          EXPECT_EQ(sign, want[0]) << "DUH"[mode] << " " << expr;
        }
      }
    }
    EXPECT_EQ(expressions, 400);
    // More than half the expressions must give a value, so a round made up mainly of errors cannot
    // pass.
    EXPECT_GT(values, 200);
  }
}

}  // namespace
