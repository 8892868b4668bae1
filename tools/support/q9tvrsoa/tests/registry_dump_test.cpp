// The registry dump of keys made through the registry API: one table of the
// value writers' cases, then the walk's own cases (missing and denied keys,
// malformed paths, reused data buffers).
#include "sdt_test_support.h"

namespace {

using sdttest::Folder;
namespace fs = std::filesystem;

// Creates HKEY_CURRENT_USER\<key> with the values, in this order.
struct Value {
  // An empty name stands for the key's default value.
  std::string name;
  DWORD type;
  // Raw data as stored. Texts with zeros inside need the constructor with a length, since a plain
  // literal would end at the first zero.
  std::string bytes;
};
// Missing levels of the path are created too, and an empty list leaves a key without values. A
// failed ASSERT leaves only this function; the calling test goes on.
void makeKey(const std::string& key, const std::vector<Value>& values) {
  HKEY handle = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr),
            ERROR_SUCCESS);
  for (const Value& v : values) {
    // The size is exactly that of the bytes given, with no zero added, which lets the cases store
    // unterminated texts and short numbers.
    ASSERT_EQ(RegSetValueExA(handle, v.name.c_str(), 0, v.type, reinterpret_cast<const BYTE*>(v.bytes.data()),
                             static_cast<DWORD>(v.bytes.size())),
              ERROR_SUCCESS);
  }
  RegCloseKey(handle);
}

// Removes the previous dump first, because SdtCmnRegList appends to an existing report. When no
// file was made, the returned text is empty.
std::string dumpOf(const std::string& keyPath, const Folder& f, DWORD* result = nullptr) {
  const std::string report = f.win("dump.txt");
  std::error_code ignored;
  fs::remove(f.lin("dump.txt"), ignored);
  const DWORD r = SdtCmnRegList(keyPath.c_str(), report.c_str());
  if (result) *result = r;
  return sdttest::readFile(f.lin("dump.txt"));
}

TEST(SdtRegList, ValueWriters) {
  Folder f("regdump");
  // One byte more than a row of 16, so the dump has to start a second row. The length is given
  // because the first byte is zero.
  const std::string seventeen("\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x0c\x0d\x0e\xff\x10", 17);
  const struct {
    const char* label;
    Value value;
    // Numbers are padded to eight characters with the "0x" counted in: 1 gives 0x000001, while 0
    // has no prefix and gives 00000000. A full value such as 0x78563412 takes ten. A multi-string
    // ends at its first empty string, so "a", "", "c" shows only "a".
    std::string lines;  // after the value-name line
  } cases[] = {
      {"multi-string",
       {"v", REG_MULTI_SZ, std::string("a\0b\0\0", 5)},
       " <DataType > REG_MULTI_SZ\r\n <Data     >\r\n    a\r\n    b\r\n\r\n"},
      {"multi-string with an empty string and no last zero",
       {"v", REG_MULTI_SZ, std::string("a\0\0c", 4)},
       " <DataType > REG_MULTI_SZ\r\n <Data     >\r\n    a\r\n\r\n"},
      {"17 bytes",
       {"v", REG_BINARY, seventeen},
       " <DataType > REG_BINARY\r\n <Data     >\r\n    00 01 02 03 04 05 06 07 08 09 0a 0b 0c 0d 0e ff\r\n    "
       "10\r\n\r\n"},
      {"default value", {"", REG_SZ, std::string("text\0", 5)}, " <DataType > REG_SZ\r\n <Data     > text\r\n\r\n"},
      {"dword 0",
       {"v", REG_DWORD, std::string("\0\0\0\0", 4)},
       " <DataType > REG_DWORD\r\n <Data     > 00000000\r\n\r\n"},
      {"dword 1",
       {"v", REG_DWORD, std::string("\1\0\0\0", 4)},
       " <DataType > REG_DWORD\r\n <Data     > 0x000001\r\n\r\n"},
      {"big-endian dword read little-endian",
       {"v", REG_DWORD_BIG_ENDIAN, std::string("\x12\x34\x56\x78", 4)},
       " <DataType > REG_DWORD_BIG_ENDIAN\r\n <Data     > 0x78563412\r\n\r\n"},
      {"unknown type",
       {"v", 0x1234, std::string("\xab\xcd", 2)},
       " <DataType > ????\r\n <Data     >\r\n    ab cd\r\n\r\n"},
      {"empty text", {"v", REG_EXPAND_SZ, ""}, " <DataType > REG_EXPAND_SZ\r\n <Data     >\r\n"},
      {"empty binary", {"v", REG_NONE, ""}, " <DataType > REG_NONE\r\n <Data     >\r\n\r\n"},
      // The registry keeps values byte for byte: a text without its zero and
      // a 32-bit value of two bytes show only their own bytes.
      {"text without its zero", {"v", REG_SZ, "abc"}, " <DataType > REG_SZ\r\n <Data     > abc\r\n\r\n"},
      {"dword of two bytes",
       {"v", REG_DWORD, std::string("\x34\x12", 2)},
       " <DataType > REG_DWORD\r\n <Data     > 0x001234\r\n\r\n"},
  };
  int i = 0;
  for (const auto& c : cases) {
    // Each case has a key of its own, so the value of an earlier case cannot appear in its dump.
    const std::string key = "Software\\SdtCase" + std::to_string(i++);
    makeKey(key, {c.value});
    DWORD result = 1;
    // The key header and the value-name line are put together here. For the default value the name
    // is empty, and the line keeps the space after <ValueName>.
    EXPECT_EQ(dumpOf("HKEY_CURRENT_USER\\" + key, f, &result),
              "[HKEY_CURRENT_USER\\" + key + "]\r\n <ValueName> " + c.value.name + "\r\n" + c.lines)
        << c.label;
    EXPECT_EQ(result, 0u) << c.label;
  }
}

// A short value after a long one shows none of the long one's bytes.
TEST(SdtRegList, ShortValueAfterLongOne) {
  Folder f("regreuse");
  // The order matters: the long value must be read before the short ones, and neither short one
  // fills its natural size. With old bytes left in a shared buffer, "ab" would read "ablong text
  // value", and the single byte 07 could become 0x6f6c6207 instead of 0x000007.
  makeKey("Software\\SdtReuse", {{"long", REG_SZ, std::string("a long text value\0", 18)},
                                 {"short", REG_SZ, "ab"},
                                 {"num", REG_DWORD, std::string("\x07", 1)}});
  EXPECT_EQ(dumpOf("HKEY_CURRENT_USER\\Software\\SdtReuse", f),
            "[HKEY_CURRENT_USER\\Software\\SdtReuse]\r\n"
            " <ValueName> long\r\n <DataType > REG_SZ\r\n <Data     > a long text value\r\n\r\n"
            " <ValueName> short\r\n <DataType > REG_SZ\r\n <Data     > ab\r\n\r\n"
            " <ValueName> num\r\n <DataType > REG_DWORD\r\n <Data     > 0x000007\r\n\r\n");
}

TEST(SdtRegList, MissingDeniedAndMalformed) {
  Folder f("regwalk");
  DWORD result = 0;
  // A missing key writes its header and gives 2.
  EXPECT_EQ(dumpOf("HKEY_CURRENT_USER\\Software\\SdtNoSuchKey", f, &result),
            "[HKEY_CURRENT_USER\\Software\\SdtNoSuchKey]\r\n");
  // 2 is ERROR_FILE_NOT_FOUND. It comes back although the header has been written, so a report
  // file alone does not mean that the key existed.
  EXPECT_EQ(result, 2u);

  // A denied subkey keeps its header; the walk goes on.
  makeKey("Software\\SdtWalk\\A", {{"x", REG_SZ, std::string("1\0", 2)}});
  // B lies between A and C: its value y must not show, and C's header after it proves that the
  // walk went on.
  makeKey("Software\\SdtWalk\\B", {{"y", REG_SZ, std::string("2\0", 2)}});
  makeKey("Software\\SdtWalk\\C", {});
  ZunTestDenyRegistryKey("HKEY_CURRENT_USER\\Software\\SdtWalk\\B", TRUE);
  // The root is typed in lower case here and in capitals for the denial. It is found all the same,
  // and every header repeats the caller's spelling.
  EXPECT_EQ(dumpOf("hkey_current_user\\Software\\SdtWalk", f, &result),
            "[hkey_current_user\\Software\\SdtWalk]\r\n"
            "[hkey_current_user\\Software\\SdtWalk\\A]\r\n <ValueName> x\r\n <DataType > REG_SZ\r\n <Data     > "
            "1\r\n\r\n"
            "[hkey_current_user\\Software\\SdtWalk\\B]\r\n"
            "[hkey_current_user\\Software\\SdtWalk\\C]\r\n");
  EXPECT_EQ(result, 0u);
  // Lifts the denial again. The checks before it are EXPECTs, so a mismatch in the dump does not
  // skip this line.
  ZunTestDenyRegistryKey("HKEY_CURRENT_USER\\Software\\SdtWalk\\B", FALSE);

  // Malformed paths and unknown roots give 2 and make no file.
  for (const char* path : {"\\HKEY_CURRENT_USER", "HKEY_CURRENT_USER\\Software\\", "HKEY_CURRENT_USER\\\\Software",
                           "HKEY_NOWHERE\\Software"}) {
    EXPECT_EQ(SdtCmnRegList(path, f.win("bad.txt").c_str()), 2u) << path;
    EXPECT_FALSE(fs::exists(f.lin("bad.txt"))) << path;
  }
  // The key is valid here; it is the report path, ending in a backslash and so naming no file,
  // that gives 2.
  EXPECT_EQ(SdtCmnRegList("HKEY_CURRENT_USER\\Software", f.win("bad\\").c_str()), 2u);
  // An empty key path or a null report is an invalid parameter, 87, unlike the malformed key paths
  // above, which give 2.
  EXPECT_EQ(SdtCmnRegList("", f.win("bad.txt").c_str()), 87u);
  EXPECT_EQ(SdtCmnRegList("HKEY_CURRENT_USER", nullptr), 87u);
}

// Two dumps into one report follow one another.
TEST(SdtRegList, AppendsToTheReport) {
  Folder f("regappend");
  makeKey("Software\\SdtAppend", {});
  const std::string report = f.win("r.txt");
  // Called directly and not through dumpOf, which would delete the first dump before the second.
  // Nothing separates the two in the file.
  EXPECT_EQ(SdtCmnRegList("HKEY_CURRENT_USER\\Software\\SdtAppend", report.c_str()), 0u);
  EXPECT_EQ(SdtCmnRegList("HKEY_CURRENT_USER\\Software\\SdtAppend", report.c_str()), 0u);
  EXPECT_EQ(sdttest::readFile(f.lin("r.txt")),
            "[HKEY_CURRENT_USER\\Software\\SdtAppend]\r\n[HKEY_CURRENT_USER\\Software\\SdtAppend]\r\n");
}

}  // namespace
