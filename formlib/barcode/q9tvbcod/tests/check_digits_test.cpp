// Check characters: GTIN modulus 10 judged by python3-stdnum, GS1 element
// strings judged by stdnum's GS1-128 parser, and the modulus 43, 16 and 103
// characters of the worked examples, through the verify option.
#include <string>

#include "test_support.h"

namespace {

using namespace bcodtest;

std::string python(const std::string& code) { return run("/usr/bin/python3 -c \"" + code + "\" 2>&1"); }

std::string stdnumCheckDigit(const std::string& digits) {
  return python("from stdnum import ean; print(ean.calc_check_digit('" + digits + "'))");
}

// The UPC-A digits (without check) that a UPC-E number stands for.
std::string expandUpcE(const std::string& e) {
  const char d6 = e[5];
  std::string body;
  if (d6 <= '2')
    body = e.substr(0, 2) + d6 + "0000" + e.substr(2, 3);
  else if (d6 == '3')
    body = e.substr(0, 3) + "00000" + e.substr(3, 2);
  else if (d6 == '4')
    body = e.substr(0, 4) + "00000" + e.substr(4, 1);
  else
    body = e.substr(0, 5) + "0000" + d6;
  return "0" + body;
}

// Measures the symbol with the verify option; 0 when accepted.
short verifyError(DWORD type, const std::string& data, DWORD flags = 0) {
  Canvas canvas(8, 8);
  RECT r{0, 0, 3000, 600};
  BarCodeParam p{};
  p.dwFlags = BCF_VERIFY_CHECK | BCF_MEASURE | flags;
  short error = 0;
  return FBarCodeDraw(canvas.dc, &r, type, data.c_str(), &p, &error) ? 0 : error;
}

struct GtinCase {
  DWORD type;
  const char* body;  // the digits before the check digit
};

TEST(CheckDigits, ModulusTenAgreesWithStdnum) {
  const GtinCase cases[] = {{BCT_EAN, "490123456789"}, {BCT_EAN, "4512345"},         {BCT_EAN, "978030640615"},
                            {BCT_UPCA, "03600029145"}, {BCT_ITF14, "1456789012345"}, {BCT_ITF16, "123456789012345"},
                            {BCT_ITF, "1234567"},      {BCT_INDUSTRIAL25, "98765"},  {BCT_ITF6, "12345"}};
  for (const GtinCase& c : cases) {
    const std::string digit = stdnumCheckDigit(c.body);
    ASSERT_EQ(digit.size(), 1u) << digit;
    const char wrong = static_cast<char>('0' + (digit[0] - '0' + 1) % 10);
    EXPECT_EQ(verifyError(c.type, c.body + digit), 0) << c.body << digit;
    EXPECT_EQ(verifyError(c.type, c.body + std::string(1, wrong)), BCE_CHECK) << c.body << wrong;
  }
}

TEST(CheckDigits, UpcEChecksItsExpansion) {
  for (const char* e : {"042100", "123453", "654324", "111118", "012347"}) {
    const std::string digit = stdnumCheckDigit(expandUpcE(e));
    ASSERT_EQ(digit.size(), 1u) << digit;
    const char wrong = static_cast<char>('0' + (digit[0] - '0' + 3) % 10);
    EXPECT_EQ(verifyError(BCT_UPCE, e + digit), 0) << e << digit;
    EXPECT_EQ(verifyError(BCT_UPCE, e + std::string(1, wrong)), BCE_CHECK) << e << wrong;
  }
  EXPECT_EQ(stdnumCheckDigit(expandUpcE("042100")), "1");
}

TEST(CheckDigits, WorkedExamples) {
  EXPECT_EQ(verifyError(BCT_EAN, "4901234567894"), 0);
  EXPECT_EQ(verifyError(BCT_EAN, "4901234567890"), BCE_CHECK);
  // Code 39: (10 + 11 + 12) mod 43 = 33, the entry X.
  EXPECT_EQ(verifyError(BCT_CODE39, "ABCX", BCF_START_STOP), 0);
  EXPECT_EQ(verifyError(BCT_CODE39, "ABCY", BCF_START_STOP), BCE_CHECK);
  // NW-7: 43 mod 16 = 11, the entry 16 - 11 = 5.
  EXPECT_EQ(verifyError(BCT_NW7, "A12345B"), 0);
  EXPECT_EQ(verifyError(BCT_NW7, "A12346B"), BCE_CHECK);
  // Code 128 AB12 is START A, 33, 34, CODE C, 12: (103 + 33 + 68 + 297 + 48)
  // mod 103 = 34, the code set C pair 34.
  EXPECT_EQ(verifyError(BCT_CODE128, "AB1234"), 0);
  EXPECT_EQ(verifyError(BCT_CODE128, "AB1235"), BCE_CHECK);
}

// The AI 91 form appends the modulus 10 digit of its 43 digits.
TEST(CheckDigits, Ai91FormAppendsStdnumsDigit) {
  const std::string digits = "9100000000000000000000000000000000000012345";
  Canvas canvas(2400, 600);
  RECT r{150, 100, 2250, 500};
  BarCodeParam p{};
  p.dwFlags = BCF_ADD_CHECK;
  short error = 0;
  ASSERT_TRUE(FBarCodeDraw(canvas.dc, &r, BCT_GS1_128_AI91, digits.c_str(), &p, &error)) << error;
  EXPECT_EQ(zbar(savePng(canvas.dc, "ai91_check")), digits + stdnumCheckDigit(digits));
}

// GS1-128 symbols whose element strings stdnum's parser takes apart into the
// same application identifiers (GTIN check digit and dates included).
TEST(CheckDigits, Gs1ElementStringsParseWithStdnum) {
  const std::string gtin = "0491234512345";
  const std::string full = gtin + stdnumCheckDigit(gtin);
  const std::string data =
      "\xF0"
      "01" +
      full +
      "17201231"
      "3103000123"
      "10ABC";
  Canvas canvas(2800, 600);
  RECT r{150, 100, 2650, 500};
  BarCodeParam p{};
  p.dwFlags = BCF_ADD_CHECK;
  short error = 0;
  ASSERT_TRUE(FBarCodeDraw(canvas.dc, &r, BCT_GS1_128, data.c_str(), &p, &error)) << error;
  const std::string read = zxing(savePng(canvas.dc, "gs1_stdnum"));
  EXPECT_EQ(
      python("from stdnum import gs1_128 as g; i = g.info('" + read + "'); print(i['01'], i['17'], i['310'], i['10'])"),
      full + " 2020-12-31 0.123 ABC");
}

}  // namespace
