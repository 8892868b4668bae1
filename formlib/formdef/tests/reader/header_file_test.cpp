// Header rules, size limits, short images and open failures of fcrmain.
#include <gtest/gtest.h>

#include "support.h"

namespace {

using namespace fdtest;

// Builds an image that is zero except for the kind, the edition, the big-endian size at 16 to 19
// and code byte 4 at 32; size 0x60001, for example, is stored as 00 06 00 01. The size is only
// what the header claims, while bytes sets how much the image holds and must be above 32 for these
// writes to fit.
std::vector<BYTE> header(BYTE kind, BYTE edition, DWORD size, size_t bytes = 1024) {
  std::vector<BYTE> h(bytes, 0);
  h[9] = kind;
  h[13] = edition;
  h[16] = BYTE(size >> 24);
  h[17] = BYTE(size >> 16);
  h[18] = BYTE(size >> 8);
  h[19] = BYTE(size);
  h[32] = 4;
  return h;
}

// The session ends with this call, so only the code survives; a test that checks diagnostics or
// blocks keeps its own Session.
int readImage(const std::vector<BYTE>& image) {
  Session s;
  s.fromImage(image);
  return s.read();
}

struct HeaderCase {
  const char* what;
  BYTE kind, edition;
  DWORD size;
  int offset, value;  // one more byte to set (-1 none)
  int code;
};

class HeaderRules : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(HeaderRules, GiveTheirCodes) {
  const HeaderCase& c = GetParam();
  auto image = header(c.kind, c.edition, c.size);
  // Applied after header(), so a case at offset 32 replaces the default code 4.
  if (c.offset >= 0) image[size_t(c.offset)] = BYTE(c.value);
  // A case carries one extra byte, so this one is picked by its text; renaming it in the table
  // alone would drop the mark. Byte 508 is already 0.
  if (c.what == std::string("end mark 00 0D 0A 01")) {
    image[8] = 0x80;
    image[509] = 0x0D;
    image[510] = 0x0A;
    image[511] = 0x01;
  }
  EXPECT_EQ(readImage(image), c.code) << c.what;
}

// The images stay at 1024 bytes even where the size claims more, so the -253 cases also show that
// the size limit is reported ahead of -204.
INSTANTIATE_TEST_SUITE_P(
    Codes, HeaderRules,
    ::testing::Values(HeaderCase{"end mark 00 0D 0A 01", 0, 0x85, 1024, -1, 0, -254},
                      HeaderCase{"kind 5", 5, 1, 1024, -1, 0, -254},
                      HeaderCase{"kind 0 edition 14 below 1024", 0, 14, 1000, -1, 0, -254},
                      HeaderCase{"kind 16 at 384", 16, 1, 384, -1, 0, -254},
                      HeaderCase{"0x40001", 0, 5, 0x40001, -1, 0, -253},
                      HeaderCase{"extended 9 above 0x60000", 0, 0x89, 0x60001, -1, 0, -253},
                      HeaderCase{"kind 16 edition 8", 16, 8, 1024, -1, 0, -252},
                      HeaderCase{"extended 14", 0, 0x8E, 1024, -1, 0, -252},
                      HeaderCase{"byte 10 with extended 8", 0, 0x88, 1024, 10, 1, -252},
                      HeaderCase{"edition 16", 0, 16, 1024, -1, 0, -252},
                      HeaderCase{"code 5", 0, 5, 1024, 32, 5, -251},
                      HeaderCase{"VUD with overpunch", 0, 5, 1024, 32, 0x81, -251},
                      HeaderCase{"extended with EUC", 0, 0x85, 1024, 32, 3, -251}));

TEST(HeaderRules, RecordTheirCodeInTheDiagnostics) {
  auto image = header(0, 16, 1024);
  Session s;
  s.fromImage(image);
  EXPECT_EQ(s.read(), -252);
  EXPECT_EQ(s.diag.lastCode, -252);
  EXPECT_EQ(s.blocks[1].pointer, nullptr);  // nothing of the form remains
}

TEST(ShortImages, GiveMinus204) {
  auto pmd = header(0, 14, 2048);
  pmd.resize(1000);  // a 1024-byte header cut short
  EXPECT_EQ(readImage(pmd), -204);
  // Claims 512 bytes but holds 256. Setting byte 142 makes the big-endian position at 140 equal
  // 0x00000100, or 256, the first byte past the image.
  auto plain = header(0, 5, 512, 256);
  // Table 1 at 256 that the image does not hold.
  plain[140 + 2] = 1;
  EXPECT_EQ(readImage(plain), -204);
}

TEST(ShortImages, AnEmptyImageIsABadRequest) {
  std::vector<BYTE> none(4, 0);
  Session s;
  // The pointer is valid, so the length of 0 alone causes the refusal.
  s.fromImage(none.data(), 0);
  EXPECT_EQ(s.read(), -901);
}

TEST(Opening, AMissingFileAndAFolder) {
  const std::string missing = std::string(ZUN_TEST_OUT_DIR) + "/no-such-form.pmd";
  Session s(missing);
  EXPECT_EQ(s.read(), -209);
  Session folder(ZUN_TEST_OUT_DIR);
  EXPECT_EQ(folder.read(), -208);
  INT err = 0;
  UraHandle h = 0;
  EXPECT_EQ(fcsopenfile(missing.c_str(), FCS_MODE_READ, &h, &err, nullptr), -209);
  EXPECT_EQ(err, 2);
}

TEST(Opening, ThePseudoNameReadsNothing) {
  Session s("\\\\\\ZELM_CNV\\FCRMAIN\\MEDONMEMORY");
  // Even with the suffix search on, this name gives 0 and not -209, so a result of 0 does not
  // prove that a header exists.
  s.request.search = 1;
  EXPECT_EQ(s.read(), 0);
  EXPECT_EQ(s.context.readBlocks, 0);
  EXPECT_EQ(s.header(), nullptr);
}

TEST(FileLayer, WritesOfNothingAndEditions) {
  // 77 is a marker: finding it unchanged shows that a write of zero bytes leaves the error value
  // alone.
  INT err = 77;
  EXPECT_EQ(fcswrite(1500, "x", 0, &err), 0);
  EXPECT_EQ(err, 77);
  EXPECT_EQ(fccIsPmdFile(14), 1);
  EXPECT_EQ(fccIsPmdFile(0x81), 1);
  EXPECT_EQ(fccIsPmdFile(8), 0);
}

}  // namespace
