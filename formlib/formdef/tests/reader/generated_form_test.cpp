// Generated forms of each kind: read into the expected tables (checked
// against the generator's description), written back byte for byte, and
// damaged copies refused with their codes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>

#include "support.h"

namespace {

using namespace fdtest;

class GeneratedForm : public ::testing::TestWithParam<const char*> {
 protected:
  std::string path() { return generatedForms() + "/" + GetParam() + ".pmd"; }
  std::map<std::string, long> desc() { return description(generatedForms() + "/" + GetParam() + ".txt"); }
};

TEST_P(GeneratedForm, ReadsIntoTheDescribedTables) {
  auto d = desc();
  ASSERT_FALSE(d.empty()) << generatedForms();
  Session s(path());
  ASSERT_GE(s.read(), 0) << s.diag.lastCode;
  BYTE* h = s.header();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(s.request.kind, d["kind"]);
  EXPECT_EQ(s.request.fileCode, d["code"]);
  EXPECT_EQ(s.request.size, DWORD(d["size"]));
  EXPECT_EQ(s.table(0).length, d["header"]);
  EXPECT_EQ(le32(h + FORMDEF_H_SIZE), DWORD(d["memsize"]));
  EXPECT_EQ(le16(h + FORMDEF_H_VALUE1), 80u);
  EXPECT_EQ(le16(h + FORMDEF_H_VALUE2), 66u);
  for (int t : {1, 6, 7, 8, 9, 10, 12, 13, 17, 32, 66, 68}) {
    const std::string k = std::to_string(t);
    BYTE* table = FormDefTable(h, t);
    if (!d.count("pos." + k)) {
      EXPECT_EQ(table, nullptr) << t;
      continue;
    }
    ASSERT_NE(table, nullptr) << t;
    EXPECT_EQ(table, s.table(t).data) << t;
  }
  // Position slots keep the positions in the converted file.
  EXPECT_EQ(le32(h + 176), DWORD(d["pos.9"]));
  EXPECT_EQ(le32(h + 172), DWORD(d["pos.9"]));
  EXPECT_EQ(le16(h + 232), unsigned(d["len.9"]));
  EXPECT_EQ(h[136], d["len.1"] / 6);
  for (int o : {100, 106, 124, 126, 230})
    EXPECT_EQ(le16(h + o), unsigned(d["stat." + std::to_string(o)])) << o;
  // The items of table 9 in little-endian order.
  const BYTE* items = FormDefTable(h, 9);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(le16(items + 16 * i + 8), unsigned(d["item." + std::to_string(i) + ".a"]));
    EXPECT_EQ(le16(items + 16 * i + 10), unsigned(d["item." + std::to_string(i) + ".b"]));
    EXPECT_EQ(le16(items + 16 * i + 12), unsigned(d["item." + std::to_string(i) + ".key"]));
  }
  // Group references of table 6 are offsets of the in-memory groups.
  const BYTE* groups = FormDefTable(h, 6);
  for (int g = 0; g < 2; ++g)
    EXPECT_EQ(le16(groups + 8 * g + 6) & 0x7FFF, unsigned(d["group." + std::to_string(g) + ".offset"])) << g;
  const BYTE* t12 = FormDefTable(h, 12);
  EXPECT_EQ(le16(t12 + d["group.1.offset"]), le16(t12) - 4u);  // the second group has one member less
  // The item list after rotation into order B.
  if (!d.count("len.68")) return;
  EXPECT_EQ(s.table(68).length, d["len.68"]);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(FormDefTable(h, 68)) + 16, 6), "ITEM01");
}

TEST_P(GeneratedForm, WritesBackTheSameBytes) {
  Session s(path());
  ASSERT_GE(s.read(), 0) << s.diag.lastCode;
  const std::string out = std::string(ZUN_TEST_OUT_DIR) + "/rewrite." + std::to_string(getpid()) + "." + GetParam();
  FormDefRequest w = writerOf(s, out);
  ASSERT_EQ(fcwmain(&w, &s.context, &s.diag, 1), 0) << s.diag.lastCode;
  EXPECT_EQ(w.size, DWORD(desc()["size"]));
  EXPECT_EQ(readFile(out), readFile(path()));
  unlink(out.c_str());
}

// A described form whose first item has numeric edit settings (a 32-byte
// item record) and whose second has none: the read returns the settings in
// the item record (16-bit values in the read's order, the currency text
// as text) and the write gives back the file's bytes.
TEST(GeneratedForms, EditSettingsOfAnItemReadAndWriteBack) {
  const std::string base = std::string(ZUN_TEST_OUT_DIR) + "/edited." + std::to_string(getpid());
  std::ofstream(base + ".json") << R"({"edition": 133, "engine": {"header": {"36": ["B", 64]},
    "items": [{"name": "AMT", "kind": 17, "a": 14, "b": 9, "key": 0, "b7": 128,
               "edit": {"zero_suppress": true, "separators": true, "sign": "trailing", "decimals": 2,
                        "currency": "円", "currency_place": "after", "strip_decimal_zeros": true,
                        "negative": "▲", "suppress_last_zero": true}},
              {"name": "QTY", "kind": 17, "a": 5, "b": 5, "key": 9}],
    "list": [{"name": "AMT", "length": 9, "detail": true}, {"name": "QTY", "length": 5, "detail": true}],
    "groups": [{"name": "ALLF", "members": ["AMT", "QTY"]}]}})";
  const std::string generate = "/usr/bin/python3 '" ZUN_TEST_SOURCE_DIR "/tests/gen/formgen.py' --described '" + base +
                               ".json' '" + base + ".pmd'";
  ASSERT_EQ(std::system(generate.c_str()), 0);
  Session s(base + ".pmd");
  const BYTE* t10 = nullptr;
  ASSERT_TRUE(s.readTable(10, &t10));
  const BYTE* r = t10;
  ASSERT_EQ(r[0], 32);
  EXPECT_EQ(r[11], 2);               // the decimals
  EXPECT_EQ(le16(r + 20), 0x0305u);  // present, the last zero too, separators (format 3)
  EXPECT_EQ(r[22], 0x10 | 0x40);     // strip trailing decimal zeros, currency after the number
  EXPECT_EQ(r[23], 2);               // ▲
  EXPECT_EQ(r[24], 1);               // a sign ...
  EXPECT_EQ(r[25], 2);               // ... after the number
  EXPECT_EQ(r[27], 4);               // zero suppression with the currency sign
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(r + 28), 4), std::string("\x89\x7e\0\0", 4));  // 円
  EXPECT_EQ(r[32], 12) << "the next item has no settings";
  const std::string out = base + ".written.pmd";
  FormDefRequest w = writerOf(s, out);
  ASSERT_EQ(fcwmain(&w, &s.context, &s.diag, 1), 0) << s.diag.lastCode;
  EXPECT_EQ(readFile(out), readFile(base + ".pmd"));
  for (const char* suffix : {".json", ".pmd", ".written.pmd"}) unlink((base + suffix).c_str());
}

// No text routine starts from UCS-2 or from the second EUC form, so a form
// held in one of those codes is refused before anything is written.
TEST(GeneratedForms, FormsHeldInUcs2OrTheSecondEucFormAreNotWritten) {
  const std::string out = std::string(ZUN_TEST_OUT_DIR) + "/unwritten." + std::to_string(getpid());
  for (BYTE target : {5, 6, 7}) {
    SCOPED_TRACE(int(target));
    // Target 7 needs the conversion library to read; the writer looks at
    // the request's target alone.
    Session s(generatedForms() + "/pool.pmd", target == 7 ? 4 : target);
    ASSERT_GE(s.read(), 0) << s.diag.lastCode;
    FormDefRequest w = writerOf(s, out);
    w.target = target;
    EXPECT_EQ(fcwmain(&w, &s.context, &s.diag, 1), -901);
    EXPECT_FALSE(std::filesystem::exists(out));
  }
}

TEST_P(GeneratedForm, ReadsFromAnImageAsFromTheFile) {
  const auto bytes = readFile(path());
  Session file(path()), image;
  ASSERT_GE(file.read(), 0);
  image.fromImage(bytes);
  ASSERT_GE(image.read(), 0) << image.diag.lastCode;
  for (int t = 0; t < 72; ++t) {
    ASSERT_EQ(file.table(t).length, image.table(t).length) << t;
    if (t && file.table(t).length) {
      EXPECT_EQ(0, std::memcmp(file.table(t).data, image.table(t).data, file.table(t).length)) << t;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, GeneratedForm, ::testing::Values("plain", "extended", "pmd", "ordera", "overpunch", "queries", "textpool", "packed",
                                                                  "rows", "euc", "vud", "pool", "kind16", "kind17"));

TEST(GeneratedForms, BigEndianReadKeepsTheFileBytes) {
  const std::string path = generatedForms() + "/plain.pmd";
  Session s(path);
  s.request.order = 1;
  s.context.fixup = 0;
  ASSERT_GE(s.read(), 0);
  const auto bytes = readFile(path);
  const BYTE* items = s.table(9).data;
  const long at = description(generatedForms() + "/plain.txt")["pos.9"];
  ASSERT_GT(at, 0);
  EXPECT_EQ(0, std::memcmp(items, bytes.data() + at, 16));
}

// A raw table's length is the distance to the next table's position, so it
// runs on over its end bytes and any fill, and the read drops its trailing
// 0xFF bytes; a single one is the table's own last byte and stays.
TEST(GeneratedForms, ASingleTrailing0xFFOfATableStays) {
  auto d = description(generatedForms() + "/plain.txt");
  auto bytes = readFile(generatedForms() + "/plain.pmd");
  const long length = d["len.1"];  // table 1 has no end bytes
  ASSERT_GT(length, 0);
  bytes[size_t(d["pos.1"] + length - 1)] = 0xFF;
  Session s;
  s.fromImage(bytes);
  ASSERT_GE(s.read(), 0) << s.diag.lastCode;
  ASSERT_EQ(s.table(1).length, length);
  EXPECT_EQ(s.table(1).data[length - 1], 0xFF);
}

TEST(GeneratedForms, CloseAfterZeroLeavesTheFileOpenUntilCancel) {
  Session s(generatedForms() + "/plain.pmd");
  ASSERT_GE(s.read(0), 0);
  EXPECT_EQ(s.request.openState, 1);
  EXPECT_EQ(fcrcancel(&s.request, &s.context, &s.diag), 0);
  EXPECT_EQ(s.request.openState, 0);
  EXPECT_EQ(s.context.convBlocks, 0);
}

TEST(GeneratedForms, SuffixSearchFindsTheFirstSuffixPresent) {
  const std::string base = std::string(ZUN_TEST_OUT_DIR) + "/suffix" + std::to_string(getpid());
  writeFile(base + ".SMD", readFile(generatedForms() + "/plain.pmd"));
  char name[300] = {};
  std::strcpy(name, base.c_str());
  Session s;
  s.request.name = name;
  s.request.search = 3;
  EXPECT_GE(s.read(), 0) << s.diag.lastCode;
  EXPECT_EQ(std::string(name), base + ".SMD");
  EXPECT_EQ(s.request.name, name);
  Session none((base + "X").c_str());
  none.request.search = 1;
  EXPECT_EQ(none.read(), -209);
  unlink((base + ".SMD").c_str());
}

// Damaged copies of the plain form: bytes changed at an offset in the
// header (table 0) or in a table.
struct Damage {
  const char* what;
  int table;
  size_t offset;
  std::vector<BYTE> bytes;
  int code;
};

class DamagedForm : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedForm, IsRefusedWithItsCode) {
  const Damage& c = GetParam();
  auto bytes = readFile(generatedForms() + "/plain.pmd");
  const size_t at = c.offset + size_t(c.table ? description(generatedForms() + "/plain.txt")["pos." + std::to_string(c.table)] : 0);
  ASSERT_GT(bytes.size(), at + c.bytes.size());
  std::copy(c.bytes.begin(), c.bytes.end(), bytes.begin() + long(at));
  Session s;
  s.fromImage(bytes);
  EXPECT_EQ(s.read(), c.code) << c.what;
  EXPECT_EQ(s.context.convBlocks, 0) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Table, DamagedForm,
    ::testing::Values(Damage{"file size beyond the image", 0, 16, {0, 0, 0x10, 0}, -204},
                      Damage{"group with a huge member count", 12, 0, {0x7F, 0xF0}, -901},
                      Damage{"table 9 placed after the end", 0, 176, {0, 0, 0x7F, 0}, -204},
                      Damage{"zoned kind byte", 0, 9, {3}, -254},
                      Damage{"code byte 5", 0, 32, {5}, -251}));

}  // namespace
