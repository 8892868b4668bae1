// dpad, dpsd, dpmd and dpdd: generated operands judged by Python's decimal
// module, worked examples, the quotient layout and bad input. Every
// buffer is a vector of exactly the field's size, so AddressSanitizer catches
// any write outside the caller's bytes.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "q9tvzun2/decimal.h"
#include "test_support.h"

using namespace q9tvzun2_test;

namespace {

using Operation = int (*)(BYTE*, DWORD, const BYTE*, DWORD);

Operation operationNamed(const std::string& name) {
  if (name == "dpad") return dpad;
  if (name == "dpsd") return dpsd;
  if (name == "dpmd") return dpmd;
  if (name == "dpdd") return dpdd;
  return nullptr;
}

DWORD bytesOf(DWORD digits) { return digits / 2 + 1; }

// Runs one operation on copies of the operands. For dpdd the area holds the
// b2 zeroed bytes in front of the dividend; the result is the whole area.
struct Outcome {
  int code;
  std::string area;
  std::string divisor;
};

Outcome run(Operation op, const std::vector<BYTE>& op1, DWORD digits1, const std::vector<BYTE>& op2, DWORD digits2) {
  const size_t front = op == dpdd ? bytesOf(digits2) : 0;
  std::vector<BYTE> area(front, 0);
  area.insert(area.end(), op1.begin(), op1.end());
  std::vector<BYTE> divisor = op2;
  const int code = op(area.data() + front, digits1, divisor.data(), digits2);
  return {code, toHex(area), toHex(divisor)};
}

TEST(DecimalArithmetic, MatchesPythonDecimalOnGeneratedOperands) {
  requireProgram(kPython);
  const std::vector<std::string> lines = oracleLines("arith", 20240617, 500);
  ASSERT_EQ(lines.size(), 2000u);
  int failures = 0;
  for (const std::string& line : lines) {
    std::istringstream in(line);
    std::string name, op1, op2, expected;
    DWORD digits1, digits2;
    int code;
    in >> name >> digits1 >> op1 >> digits2 >> op2 >> code >> expected;
    const Outcome outcome = run(operationNamed(name), fromHex(op1), digits1, fromHex(op2), digits2);
    const bool ok = outcome.code == code && outcome.area == expected && outcome.divisor == op2;
    if (!ok && ++failures <= 5) {
      ADD_FAILURE() << line << "\n  got code " << outcome.code << " result " << outcome.area << " operand 2 "
                    << outcome.divisor;
    }
  }
  EXPECT_EQ(failures, 0);
}

struct Example {
  const char* what;
  Operation op;
  const char* op1;
  DWORD digits1;
  const char* op2;
  DWORD digits2;
  int code;
  const char* result;  // op1 after the call (for dpdd the whole area)
};

TEST(DecimalArithmetic, WorkedExamples) {
  const Example examples[] = {
      {"999 + 1 overflows", dpad, "999c", 3, "1c", 1, DP_TRUNCATED, "000c"},
      {"the carry lands in the pad nibble", dpad, "099c", 2, "1c", 1, DP_TRUNCATED, "100c"},
      {"+5 - +5 is +0", dpsd, "5c", 1, "5c", 1, DP_OK, "0c"},
      {"-0 + -0 is +0", dpad, "0d", 1, "0d", 1, DP_OK, "0c"},
      {"-0 - +0 is +0", dpsd, "000d", 3, "0c", 1, DP_OK, "000c"},
      {"alternate signs read: +A + -B", dpad, "123a", 3, "023b", 3, DP_OK, "100c"},
      {"op1 digits above op2 take part", dpsd, "10000c", 5, "1c", 1, DP_OK, "09999c"},
      {"a smaller op1 takes op2's sign", dpad, "3c", 1, "00010d", 4, DP_OK, "7d"},
      {"a sum longer than op1 keeps its low digits", dpad, "5c", 1, "00995c", 4, DP_TRUNCATED, "0c"},
      {"-0 times +5 keeps the minus", dpmd, "000d", 3, "5c", 1, DP_OK, "000d"},
      {"product of two negatives", dpmd, "0000012d", 7, "3d", 1, DP_OK, "0000036c"},
      {"product too long for op1", dpmd, "999c", 3, "099c", 2, DP_TRUNCATED, "901c"},
      {"-7 / 2: quotient -3, remainder -1", dpdd, "7d", 1, "2c", 1, DP_OK, "3d1d"},
      {"3 / -7: quotient -0, remainder +3", dpdd, "3c", 1, "7d", 1, DP_OK, "0d3c"},
      {"divide by zero", dpdd, "5d", 1, "000d", 3, DP_DIVIDE_BY_ZERO, "00005c"},
  };
  for (const Example& e : examples) {
    const Outcome outcome = run(e.op, fromHex(e.op1), e.digits1, fromHex(e.op2), e.digits2);
    EXPECT_EQ(outcome.code, e.code) << e.what;
    EXPECT_EQ(outcome.area, e.result) << e.what;
  }
}

TEST(DecimalArithmetic, PackedLayoutOfSmallValues) {
  // +123 of 3 and 4 digits, -5 of 1 digit, written by adding to zero.
  const struct {
    const char* zero;
    DWORD digits;
    const char* value;
    DWORD valueDigits;
    const char* packed;
  } cases[] = {{"000c", 3, "123c", 3, "123c"}, {"00000c", 4, "123c", 3, "00123c"}, {"0c", 1, "5d", 1, "5d"}};
  for (const auto& c : cases) {
    EXPECT_EQ(run(dpad, fromHex(c.zero), c.digits, fromHex(c.value), c.valueDigits).area, c.packed);
  }
}

// The report engine's division: 36-digit operands, the quotient in the 19
// zeroed bytes before the dividend and the remainder in the dividend's bytes.
TEST(DecimalArithmetic, QuotientFillsTheBytesBeforeTheDividend) {
  const std::string zeros(34, '0');
  const std::string dividend = zeros + "100c";  // pad, 36 digits and sign: 19 bytes
  const std::string seven = zeros + "007c";
  std::vector<BYTE> area(19, 0);
  const std::vector<BYTE> op1 = fromHex(dividend);
  area.insert(area.end(), op1.begin(), op1.end());
  ASSERT_EQ(area.size(), 38u);
  const std::vector<BYTE> op2 = fromHex(seven);
  EXPECT_EQ(dpdd(area.data() + 19, 36, op2.data(), 36), DP_OK);
  EXPECT_EQ(toHex(area.data(), 19), zeros + "014c");
  EXPECT_EQ(toHex(area.data() + 19, 19), zeros + "002c");

  // A one-digit divisor takes one byte in front: the quotient then reaches
  // into the dividend's bytes and the remainder is its last byte.
  const Outcome short_divisor = run(dpdd, fromHex(dividend), 36, fromHex("7c"), 1);
  EXPECT_EQ(short_divisor.code, DP_OK);
  EXPECT_EQ(short_divisor.area, zeros + "014c" + "2c");
}

TEST(DecimalArithmetic, ZeroDivisorOnlyMakesTheDividendPlus) {
  const Outcome outcome = run(dpdd, fromHex("12345d"), 5, fromHex("00000f"), 5);
  EXPECT_EQ(outcome.code, DP_DIVIDE_BY_ZERO);
  EXPECT_EQ(outcome.area,
            "000000"
            "12345c");
  EXPECT_EQ(outcome.divisor, "00000f");
}

TEST(DecimalArithmetic, OperandsMayShareTheirBytes) {
  std::vector<BYTE> value = fromHex("00450d");
  EXPECT_EQ(dpad(value.data(), 4, value.data(), 4), DP_OK);
  EXPECT_EQ(toHex(value), "00900d");
  EXPECT_EQ(dpsd(value.data(), 4, value.data(), 4), DP_OK);
  EXPECT_EQ(toHex(value), "00000c");
  value = fromHex("012c");
  EXPECT_EQ(dpmd(value.data(), 3, value.data(), 3), DP_OK);
  EXPECT_EQ(toHex(value), "144c");
}

struct BadInput {
  const char* what;
  Operation op;
  const char* op1;
  DWORD digits1;
  const char* op2;
  DWORD digits2;
  int code;
  const char* result;  // nullptr: op1 (and the area) unchanged
};

TEST(DecimalArithmetic, BadInputGivesItsCodeAndStaysInsideTheBuffers) {
  const BadInput cases[] = {
      {"zero length 1", dpad, "5c", 0, "5c", 1, DP_OK, nullptr},
      {"zero length 2", dpmd, "5c", 1, "5c", 0, DP_OK, nullptr},
      {"zero length divides nothing", dpdd, "5c", 1, "0c", 0, DP_OK, nullptr},
      {"sum length 256", dpad, "5c", 1, "0c", 256, DP_BAD_LENGTH, nullptr},
      {"difference length 256", dpsd, "0c", 256, "5c", 1, DP_BAD_LENGTH, nullptr},
      {"product length 73", dpmd, "0c", 73, "5c", 1, DP_BAD_LENGTH, nullptr},
      {"quotient length 37", dpdd, "5c", 1, "0c", 37, DP_BAD_LENGTH, nullptr},
      {"digit nibble above 9", dpad, "1a3c", 3, "1c", 1, DP_INVALID, nullptr},
      {"sign nibble 0-9", dpsd, "1c", 1, "19", 1, DP_INVALID, nullptr},
      {"bad pad nibble of op2", dpad, "1c", 1, "f01c", 2, DP_INVALID, nullptr},
      {"bad nibble still multiplies", dpmd, "00ac", 3, "2c", 1, DP_INVALID, "020c"},
      {"bad sign still multiplies as plus", dpmd, "003c", 3, "23", 1, DP_INVALID, "006c"},
      {"bad nibble still divides", dpdd, "0a2c", 3, "4c", 1, DP_INVALID, "025c2c"},
  };
  for (const BadInput& c : cases) {
    // A length above the limit is refused before the operands are read: the
    // short buffers here would show any access.
    const Outcome outcome = run(c.op, fromHex(c.op1), c.digits1, fromHex(c.op2), c.digits2);
    EXPECT_EQ(outcome.code, c.code) << c.what;
    const size_t front = c.op == dpdd ? bytesOf(c.digits2) : 0;
    const std::string unchanged = std::string(2 * front, '0') + c.op1;
    EXPECT_EQ(outcome.area, c.result ? std::string(c.result) : unchanged) << c.what;
    EXPECT_EQ(outcome.divisor, c.op2) << c.what;
  }
}

TEST(DecimalArithmetic, MissingOperandIsRefused) {
  BYTE value[] = {0x5C};
  EXPECT_EQ(dpad(nullptr, 1, value, 1), DP_BAD_LENGTH);
  EXPECT_EQ(dpmd(value, 1, nullptr, 1), DP_BAD_LENGTH);
  EXPECT_EQ(dpdd(nullptr, 1, value, 1), DP_BAD_LENGTH);
  EXPECT_EQ(value[0], 0x5C);
}

}  // namespace
