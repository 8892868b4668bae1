// J9MR15IC through the front end: VUD into ASCII and JIS8, the double bytes
// substituted or, in the extended routine, turned back into single bytes
// through the user table and the narrow form; single bytes through VUD and
// back with J9MR35IC, and the EBCDIC letters against the C library's IBM037.
#include <algorithm>

#include "joq_cases.h"

using namespace joqtest;
using namespace std::string_literals;

namespace {

TEST(VudSingle, BasicRoutine) {
  expectCases({
      {"ASCII", "VUDAUGASCII", "\xC1\x28\xB0\xA1\x40\x40\x29\xC2", "\x41\x5F\x5F\x42", 2},
      {"ASCII", "VUDCOREJAPANESE", "\x28\x30\xFE\x00\x01\x99\x30\x41\x29\x30\x29\x38\x28\xB0\xA1"s, "\x5F\x5F\x5F\x5F",
       4},
      {"JIS8", "VUDAUGKANA", "\x81\xC1\x4B", "\xB1\x41\x2E", 0},
      {"ASCII", "VUDAUGKANA", "\x81", "\x5F", 1},
  });
  // A call that ends inside double-byte mode leaves it for the next.
  Descriptor d("ASCII", "VUDAUGASCII");
  EXPECT_EQ(hex(step(d.get(), "\xC1\x28", 8).out), "41");
  EXPECT_EQ(hex(step(d.get(), "\xB0\xA1\x29\xC1", 8).out), "5F 41");
  // Errors: invalid double byte, a cut double byte, no room.
  Descriptor e("ASCII", "VUDAUGASCII");
  EXPECT_EQ(step(e.get(), "\x28\xA1\xA1", 8).error, 42);
  Descriptor f("ASCII", "VUDAUGASCII");
  EXPECT_EQ(step(f.get(), "\x28\xB0", 8).error, 22);
  Descriptor g("ASCII", "VUDAUGASCII");
  EXPECT_EQ(step(g.get(), "\x28\xB0\xA1", 0).error, 7);
}

// Every single byte of Shift-JIS goes into VUD (J9MR35IC) and comes back
// here; the EBCDIC letters and digits read as the C library's IBM037 does.
TEST(VudSingle, SingleBytesThroughVudAndTheCLibrarysEbcdic) {
  Bytes ascii, kana;
  for (int b = 0x00; b <= 0x7F; ++b) ascii += static_cast<char>(b);
  for (int b = 0xA1; b <= 0xDF; ++b) kana += static_cast<char>(b);
  const Step v = convert("VUDAUGASCII", "SJIS", ascii);
  ASSERT_EQ(v.result, 0);
  EXPECT_EQ(hex(convert("ASCII", "VUDAUGASCII", v.out).out), hex(ascii));
  const Step k = convert("VUDAUGKANA", "SJIS", kana);
  ASSERT_EQ(k.result, 0);
  EXPECT_EQ(hex(convert("JIS8", "VUDAUGKANA", k.out).out), hex(kana));
  const Bytes alnum = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789 .,()+-*/=";
  Bytes ebcdic;
  ASSERT_TRUE(glibc("IBM037", "ASCII", alnum, &ebcdic));
  EXPECT_EQ(convert("ASCII", "VUDAUGASCII", ebcdic).out, alnum);
}

struct ExtCase {
  LONG substmode;
  LONG specmode;
  Bytes in;
  Bytes out;
  LONG result;
  LONG error = 0;
};

void expectExtended(std::initializer_list<ExtCase> cases, std::initializer_list<joqudent> table = {}) {
  for (const ExtCase& c : cases) {
    Global block{GlobalAlloc(GHND, sizeof(joqext))}, list;
    auto* x = static_cast<joqext*>(GlobalLock(block.handle));
    x->substmode = c.substmode;
    x->specmode = c.specmode;
    x->sbsubst = 0x3F;
    x->dbsubst[0] = 0x81;
    x->dbsubst[1] = 0x48;
    if (table.size()) {
      list.handle = GlobalAlloc(GHND, table.size() * sizeof(joqudent));
      std::copy(table.begin(), table.end(), static_cast<joqudent*>(GlobalLock(list.handle)));
      GlobalUnlock(list.handle);
      x->memfmt = 1;
      x->memmode = 1;
      x->memdef = list.handle;
      x->memcount = static_cast<DWORD>(table.size());
    }
    GlobalUnlock(block.handle);
    Descriptor d("ASCII", "VUDAUGASCII");
    static const auto attach = bind<joq_iconv_ext_fn>(LoadLibraryA("Q9TVICNV"), "iconv_ext");
    ASSERT_EQ(attach(d.get(), block.handle), 0);
    const Step s = step(d.get(), c.in, 64);
    EXPECT_EQ(s.result, c.result) << c.substmode << "/" << c.specmode << ": " << hex(c.in);
    EXPECT_EQ(hex(s.out), hex(c.out)) << c.substmode << "/" << c.specmode << ": " << hex(c.in);
    EXPECT_EQ(s.error, c.error) << hex(c.in);
  }
}

TEST(VudSingle, ExtendedRoutine) {
  expectExtended({
      {0, 4, "\x28\x30\xC0\xA3\xC1\x30\xC1\x29", "\x41", 0},
      {0, 4, "\x28\x30\xC0\x40\x40\xB0\xA1\x30\xC1\xA3\xC1", "\x20\x5F\x5F", 2},
      {5, 0, "\x28\xB0\xA1\x30\x41\x29\x30", "\x3F\x3F\x3F", 3},
      {2, 0, "\xC1\x28\xB0\xA1\xB0\xA2\x29\xC2", "\x41\x42", 2},
      {3, 0, "\xC1\x28\xB0\xA1", "\x41", -1, 50},
      {0, 2, "\x28\x30\x41\xB0\xA1", "\x5F", 2},
      {0, 3, "\x28\x30\x41", "", -1, 50},
  });
  const std::initializer_list<joqudent> table = {{1, {0xC1}, 1, {0x61}},
                                                 {4, {0xB0, 0xA1}, 1, {0x2A}},
                                                 {4, {0xB0, 0xA2}, 7, {}},
                                                 {4, {0xB0, 0xA3}, 4, {0x81, 0x40}}};
  expectExtended({{0, 0, "\xC1\x28\xB0\xA1\xB0\xA2", "\x61\x2A", 0}, {0, 0, "\x28\xB0\xA3", "", -1, 54}}, table);
}

}  // namespace
