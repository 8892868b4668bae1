// The master control's files: the master file and the user-character file,
// their layouts, and files whose counts do not fit.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core_master_files.h"

using namespace joqcore;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Stores the low byte first, the order readMasterFile expects. Bits above the sixteenth are
// dropped, and the buffer is not grown, so at + 1 must already lie inside it.
void put16le(Bytes& d, std::size_t at, unsigned v) {
  d[at] = static_cast<std::uint8_t>(v);
  d[at + 1] = static_cast<std::uint8_t>(v >> 8);
}
// Stores the high byte first, as the user-character header needs: 300 becomes 0x01, 0x2C.
void put16be(Bytes& d, std::size_t at, unsigned v) {
  d[at] = static_cast<std::uint8_t>(v >> 8);
  d[at + 1] = static_cast<std::uint8_t>(v);
}

// Builds a small valid master file in a zeroed buffer, so texts copied without a terminator still
// end in a zero byte. Name entries are 26 bytes long, at 224 and 250. The field at 222 holds 1
// although two entries follow, so it counts one less than the entries read.
Bytes master() {
  Bytes m(kMasterBytes, 0);
  std::memcpy(m.data(), "ARMASTER", 8);
  std::memcpy(m.data() + 14, "DATA\\UCHAR", 10);
  put16le(m, 222, 1);
  put16le(m, 224, 81);
  m[226] = 0x21;
  std::memcpy(m.data() + 230, "UJIS", 4);
  put16le(m, 250, 82);
  m[252] = 0x22;
  std::memcpy(m.data() + 256, "SJIS", 4);
  // The area record of code 82. Lead bytes 0xF0 to 0xF9 are ten, and with 188 Shift-JIS trail
  // bytes each they give the 1880 characters stored at offset 18.
  put16le(m, 1526 + 92, 82);
  m[1526 + 92 + 14] = 0xF0;
  m[1526 + 92 + 16] = 0xF9;
  put16le(m, 1526 + 92 + 18, 1880);
  m[3366 + 8] = 1;
  return m;
}

TEST(MasterFile, Decoded) {
  MasterFile f;
  ASSERT_EQ(readMasterFile(master(), &f), MasterStatus::Ok);
  EXPECT_EQ(f.userCharFile, "DATA\\UCHAR");
  ASSERT_EQ(f.names.size(), 2u);
  EXPECT_EQ(f.names[1].mastercode, 82);
  EXPECT_EQ(f.names[1].codeset, 0x22);
  EXPECT_STREQ(f.names[1].name.data(), "SJIS");
  const joqarea a = masterArea(f, 82);
  EXPECT_EQ(a.firstlead, 0xF0);
  EXPECT_EQ(a.lastlead, 0xF9);
  EXPECT_EQ(a.udcount, 1880);
  // A code without an area record gives a zeroed area, not a failure.
  EXPECT_EQ(masterArea(f, 7).firstlead, 0);
  EXPECT_EQ(f.settings[8], 1);
}

TEST(MasterFile, WrongMagicShortFilesAndCountsThatDoNotFit) {
  MasterFile f;
  Bytes m = master();
  m[0] = 'X';
  EXPECT_EQ(readMasterFile(m, &f), MasterStatus::NotMaster);
  // A short file reads as zeros: its one name entry is empty.
  m = master();
  // The cut at 240 falls before the second entry at 250, so that entry's code reads as 0 while the
  // status stays Ok.
  m.resize(240);
  ASSERT_EQ(readMasterFile(m, &f), MasterStatus::Ok);
  EXPECT_EQ(f.names[1].mastercode, 0);
  // The field is one less than the entries, so 50 asks for 51, which would end at 224 + 51 * 26 =
  // 1550, past the areas' start at 1526. 0xFFFF would wrap to 0 if one were added in 16 bits.
  for (unsigned n : {50u, 0xFFFFu}) {
    m = master();
    put16le(m, 222, n);
    EXPECT_EQ(readMasterFile(m, &f), MasterStatus::BadFormat) << n;
  }
  m = master();
  std::memset(m.data() + 14, 'A', 222 - 14);  // a name without its end
  EXPECT_EQ(readMasterFile(m, &f), MasterStatus::BadFormat);
}

// A user-character file with columns (code, characters, width).
Bytes userChars(std::initializer_list<std::array<unsigned, 3>> columns, const Bytes& records, unsigned count) {
  // Columns are 48 bytes each from offset 144 and must fit in the header. The record count is
  // written as given, not derived from the records, so a test can state a wrong one.
  Bytes d(kUserCharHeader, 0);
  const std::uint8_t magic[] = {0xC1, 0xD9, 0xE4, 0xE2, 0xD9, 0xE3, 0xC2, 0xD3};
  std::memcpy(d.data(), magic, 8);
  put16be(d, 8, kUserCharHeader);
  put16be(d, 10, count);
  put16be(d, 140, static_cast<unsigned>(columns.size()));
  std::size_t at = 144;
  for (const auto& c : columns) {
    put16be(d, at, c[0]);
    put16be(d, at + 2, c[1]);
    put16be(d, at + 4, c[2]);
    at += 48;
  }
  d.insert(d.end(), records.begin(), records.end());
  return d;
}

TEST(UserCharFile, EntriesOfTheTwoColumns) {
  // Columns: SJIS (82, width 2) before UJIS (81, width 3), records in file
  // order; the middle record has no SJIS character.
  const Bytes records = {0xF0, 0x40, 0x8F, 0xA1, 0xA1, 0x00, 0x00, 0xA4, 0xA2, 0x00, 0xF0, 0x41, 0xA4, 0xA2, 0x00};
  // Each record is 2 + 3 bytes in column order. The third is 0xF0 0x41 and then 0xA4 0xA2 with a
  // zero as padding, which makes its source a two-byte code.
  const Bytes file = userChars({{82, 9, 2}, {81, 9, 3}}, records, 3);
  std::vector<joqudent> entries;
  // The from side is the second column here, so columns must be found by their code and not by
  // their position.
  ASSERT_EQ(readUserCharFile(file, {81, JOQ_UJIS}, {82, JOQ_SJIS}, &entries), UserCharStatus::Ok);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].cls, 5);  // three-byte EUC code
  EXPECT_EQ(entries[0].source[0], 0x8F);
  EXPECT_EQ(entries[0].kind, 4);
  EXPECT_EQ(entries[0].target[0], 0xF0);
  EXPECT_EQ(entries[1].cls, 4);
  EXPECT_EQ(entries[1].target[1], 0x41);
  // The smaller character count stops the reading.
  ASSERT_EQ(readUserCharFile(userChars({{82, 1, 2}, {81, 9, 3}}, records, 3), {81, JOQ_UJIS}, {82, JOQ_SJIS}, &entries),
            UserCharStatus::Ok);
  EXPECT_EQ(entries.size(), 1u);
}

TEST(UserCharFile, UnusableAndBadFiles) {
  const Bytes records = {0xF0, 0x40, 0x8F, 0xA1, 0xA1};
  std::vector<joqudent> entries;
  const UserCharSide from{81, JOQ_UJIS}, to{82, JOQ_SJIS};
  struct Case {
    const char* what;
    Bytes file;
    UserCharStatus status;
  };
  Bytes wrongMagic = userChars({{82, 9, 2}, {81, 9, 3}}, records, 1);
  // Only one magic byte differs; the columns and the record stay good, so the magic alone decides
  // this case.
  wrongMagic[0] = 0;
  const Case cases[] = {
      {"two columns of the from code", userChars({{81, 9, 3}, {82, 9, 2}, {81, 9, 3}}, records, 1),
       UserCharStatus::Unusable},
      {"no column of the to code", userChars({{81, 9, 3}}, records, 1), UserCharStatus::Unusable},
      {"wrong magic", wrongMagic, UserCharStatus::Unusable},
      {"no character on one side", userChars({{82, 9, 2}, {81, 9, 3}}, {0, 0, 0x8F, 0xA1, 0xA1}, 1),
       UserCharStatus::Unusable},
      {"records beyond the file", userChars({{82, 9, 2}, {81, 9, 3}}, records, 2), UserCharStatus::BadFormat},
      {"record count far beyond", userChars({{82, 9, 2}, {81, 9, 3}}, records, 0xFFFF), UserCharStatus::BadFormat},
      {"width of 4", userChars({{82, 9, 4}, {81, 9, 3}}, records, 1), UserCharStatus::BadFormat},
      {"width of 0", userChars({{82, 9, 0}, {81, 9, 3}}, records, 1), UserCharStatus::BadFormat},
      {"header cut", Bytes(100, 0xC1), UserCharStatus::Unusable},
  };
  for (const Case& c : cases) EXPECT_EQ(readUserCharFile(c.file, from, to, &entries), c.status) << c.what;
  Bytes many = userChars({}, records, 1);
  // The count is patched in afterwards, as the builder would otherwise have to write 21 columns.
  put16be(many, 140, 21);
  EXPECT_EQ(readUserCharFile(many, from, to, &entries), UserCharStatus::BadFormat);
}

}  // namespace
