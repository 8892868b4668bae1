// One registry value as text: expansion, buffer sizes and the needed size.
#include "sdt_test_support.h"

namespace {

// With a null key the value goes straight under the root. The predefined root handle is then used
// as it is, and only a handle opened here is closed.
void setValue(HKEY root, const char* key, const char* name, DWORD type, const std::string& bytes) {
  HKEY handle = root;
  if (key) {
    ASSERT_EQ(RegCreateKeyExA(root, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &handle, nullptr), ERROR_SUCCESS);
  }
  ASSERT_EQ(RegSetValueExA(handle, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                           static_cast<DWORD>(bytes.size())),
            ERROR_SUCCESS);
  if (key) RegCloseKey(handle);
}

// Lets the system expand the text, so the expected result follows whatever Windows folder the test
// runs with.
std::string expanded(const char* text) {
  char out[1024];
  EXPECT_GT(ExpandEnvironmentStringsA(text, out, sizeof out), 0u);
  return out;
}

TEST(SdtRegValue, TextsNumbersSizesAndPaths) {
  // A fixed value of three characters makes the sizes in the table countable by hand.
  ASSERT_TRUE(SetEnvironmentVariableA("SDT_VAR", "abc"));
  setValue(HKEY_CURRENT_USER, "Software\\SdtValues", "plain", REG_SZ, std::string("%WinDir%\\x\0", 11));
  setValue(HKEY_CURRENT_USER, "Software\\SdtValues", "expand", REG_EXPAND_SZ, std::string("%SDT_VAR%\\x\0", 12));
  setValue(HKEY_CURRENT_USER, "Software\\SdtValues", "text", REG_SZ, std::string("hello\0", 6));
  setValue(HKEY_CURRENT_USER, "Software\\SdtValues", "number", REG_DWORD, std::string("\x2a\0\0\0", 4));
  setValue(HKEY_CURRENT_USER, "Software\\SdtValues", "binary", REG_BINARY, "\x01\x02");
  setValue(HKEY_CURRENT_USER, nullptr, "SdtRootValue", REG_SZ, std::string("at the root\0", 12));
  const std::string windir = expanded("%WinDir%\\x");
  // A "%" left over would mean that WinDir is not set, and the expansion case would then prove
  // nothing.
  ASSERT_EQ(windir.find('%'), std::string::npos);

  const struct {
    const char* path;
    DWORD size;
    // 234 is ERROR_MORE_DATA, 50 ERROR_NOT_SUPPORTED for the binary value, 2 a missing or
    // malformed path, and 87 an empty one.
    DWORD result;
    // The spare byte is counted only for expanded texts: "hello" needs 6, its length and the zero,
    // while the expanded "abc\x" needs 7. When the buffer is too small, the needed size is still
    // stored.
    DWORD needed;  // 0: not stored
    std::string text;
  } cases[] = {
      // A plain text with two "%" is expanded all the same.
      {"HKEY_CURRENT_USER\\Software\\SdtValues\\plain", 260, 0, static_cast<DWORD>(windir.size() + 2), windir},
      // "abc\x" needs its zero and one spare byte: 7.
      {"HKEY_CURRENT_USER\\Software\\SdtValues\\expand", 7, 0, 7, "abc\\x"},
      {"HKEY_CURRENT_USER\\Software\\SdtValues\\expand", 6, 234, 7, ""},
      {"HKEY_CURRENT_USER\\Software\\SdtValues\\text", 6, 0, 6, "hello"},
      {"HKEY_CURRENT_USER\\Software\\SdtValues\\text", 5, 234, 6, ""},
      // "0x0000002a" takes 11 bytes with its zero.
      {"HKEY_CURRENT_USER\\Software\\SdtValues\\number", 8, 234, 11, ""},
      {"HKEY_CURRENT_USER\\Software\\SdtValues\\number", 10, 234, 11, ""},
      {"HKEY_CURRENT_USER\\Software\\SdtValues\\number", 11, 0, 11, "0x0000002a"},
      {"HKEY_CURRENT_USER\\Software\\SdtValues\\binary", 260, 50, 0, ""},
      {"hkey_current_user\\SdtRootValue", 260, 0, 12, "at the root"},
      {"HKEY_CURRENT_USER\\Software\\SdtValues\\missing", 260, 2, 0, ""},
      {"HKEY_CURRENT_USER\\Software\\SdtNoKey\\text", 260, 2, 0, ""},
      {"HKEY_CURRENT_USER", 260, 2, 0, ""},
      {"HKEY_NOWHERE\\Software\\x", 260, 2, 0, ""},
      {"\\HKEY_CURRENT_USER\\x", 260, 2, 0, ""},
      {"HKEY_CURRENT_USER\\Software\\\\x", 260, 2, 0, ""},
      {"HKEY_CURRENT_USER\\Software\\", 260, 2, 0, ""},
      {"", 260, 87, 0, ""},
  };
  for (const auto& c : cases) {
    // The buffer is larger than the largest size passed, 260, and filled with a byte that no
    // expected text holds, so a write beyond the size shows up in the last 40 bytes or more.
    std::string buffer(300, '\x7f');
    DWORD needed = 0;
    EXPECT_EQ(SdtCmnRegValue(c.path, buffer.data(), c.size, &needed), c.result) << c.path << " " << c.size;
    EXPECT_EQ(needed, c.needed) << c.path << " " << c.size;
    // The text is compared only on success; for failures the table's empty text is a filler, and
    // the buffer's content is not checked.
    if (c.result == 0) {
      EXPECT_STREQ(buffer.c_str(), c.text.c_str()) << c.path;
    }
    // Nothing is written past the size given.
    EXPECT_EQ(buffer.find_first_not_of('\x7f', c.size), std::string::npos) << c.path << " " << c.size;
  }
  char small[4];
  // "hello" needs 6 bytes and gets 4. The pointer for the needed size may be null, and the result
  // is still 234.
  EXPECT_EQ(SdtCmnRegValue("HKEY_CURRENT_USER\\Software\\SdtValues\\text", small, sizeof small, nullptr), 234u);
  EXPECT_EQ(SdtCmnRegValue(nullptr, small, sizeof small, nullptr), 87u);
}

}  // namespace
