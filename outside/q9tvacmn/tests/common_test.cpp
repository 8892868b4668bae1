// The common functions as the report engine uses them: name checks that read
// two-byte characters whole, path joining, the per-user temporary folder,
// registry numbers, the event report and the ordinals.
#include "q9tvacmn/common.h"

#include <gtest/gtest.h>
#include <strings.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "w32base/w32base.h"

namespace {

// "表" in code page 932: its second byte is a backslash.
const std::string kHyo = "\x95\x5c";
// "ソ": its second byte is also a backslash.
const std::string kSo = "\x83\x5c";

// Runs one table of texts through all three checks, since they differ on purpose: "a\b" is no file
// name but is a folder, and "." passes only as a folder. The entries with kHyo and kSo would fail
// if a trail byte were read as a backslash.
TEST(Names, FileNameChecks) {
  const struct {
    std::string text;
    BOOL file;
    BOOL folder;
    BOOL path;  // PrCmnCheckFilePath
  } cases[] = {
      {"report.zun", TRUE, TRUE, FALSE},  {kHyo + ".txt", TRUE, TRUE, FALSE}, {"a" + kSo, TRUE, TRUE, FALSE},
      {"", FALSE, FALSE, FALSE},          {".", FALSE, TRUE, FALSE},          {"..", FALSE, TRUE, FALSE},
      {"a*b", FALSE, FALSE, FALSE},       {"a?b", FALSE, FALSE, FALSE},       {"a|b", FALSE, FALSE, FALSE},
      {"a\"b", FALSE, FALSE, FALSE},      {"a<b>", FALSE, FALSE, FALSE},      {"a\tb", FALSE, FALSE, FALSE},
      {"a\\b", FALSE, TRUE, TRUE},        {"a/b", FALSE, TRUE, TRUE},         {"C:", FALSE, TRUE, TRUE},
      {"C:\\forms\\", FALSE, TRUE, TRUE}, {"\\forms", FALSE, TRUE, TRUE},     {"C:\\a\\\\b", FALSE, FALSE, TRUE},
      {"a:b", FALSE, TRUE, TRUE},                                         // drive a:, then a name
      {"ab:c", FALSE, FALSE, TRUE},       {"\x82", FALSE, FALSE, FALSE},  // a lead byte without its trail byte
  };
  for (const auto& c : cases) {
    // Names the failing text in the output, as the loop shares its lines among all cases.
    SCOPED_TRACE(c.text);
    EXPECT_EQ(PrCmnIsValidFileName(c.text.c_str()), c.file);
    EXPECT_EQ(PrCmnIsValidDirName(c.text.c_str()), c.folder);
    EXPECT_EQ(PrCmnCheckFilePath(c.text.c_str()), c.path);
  }
}

// The colon, star, question mark and bar make the four replacements, while the 0x5C bytes inside
// kHyo and kSo must survive.
TEST(Names, InvalidCharactersAreReplacedTwoByteOnesKept) {
  std::string text = "a:b*" + kHyo + "?c|" + kSo;
  EXPECT_EQ(PrCmnChgValidFileName(text.data(), "-"), 4);
  EXPECT_EQ(text, "a-b-" + kHyo + "-c-" + kSo);
  // The repaired text has to pass the check that belongs to the same rules.
  EXPECT_TRUE(PrCmnIsValidFileName(text.c_str()));
  std::string same = "plain";
  EXPECT_EQ(PrCmnChgValidFileName(same.data(), "-"), 0);
  // The replacement is judged before the text, so -1 comes back even though "plain" needs no
  // repair.
  EXPECT_EQ(PrCmnChgValidFileName(same.data(), "*"), -1) << "a forbidden replacement";
  EXPECT_EQ(PrCmnChgValidFileName(same.data(), ""), -1);
}

TEST(Paths, LastCharacterIsReadWhole) {
  EXPECT_TRUE(PrCmnIsLastChar("C:\\forms\\", '\\'));
  // The last byte is 0x5C here, but it belongs to a two-byte character; the next line adds a real
  // backslash.
  EXPECT_FALSE(PrCmnIsLastChar(("C:\\" + kHyo).c_str(), '\\'));
  EXPECT_TRUE(PrCmnIsLastChar(("C:\\" + kHyo + "\\").c_str(), '\\'));
  EXPECT_FALSE(PrCmnIsLastChar("", '\\'));
  EXPECT_TRUE(PrCmnIsLastChar("x", 'x'));
}

// Backslashes at the joint are reduced to one, whether they come from the folder, the name or
// both, and an empty folder adds none.
TEST(Paths, JoinWithOneBackslash) {
  const struct {
    std::string folder, name, joined;
  } cases[] = {
      {"C:\\forms", "a.zun", "C:\\forms\\a.zun"},       {"C:\\forms\\", "a.zun", "C:\\forms\\a.zun"},
      {"C:\\forms\\\\", "\\a.zun", "C:\\forms\\a.zun"}, {"", "a.zun", "a.zun"},
      {"C:\\" + kHyo, "a", "C:\\" + kHyo + "\\a"},
  };
  for (const auto& c : cases) {
    char result[MAX_PATH];
    // Size 0 stands for MAX_PATH, which is the size of result.
    EXPECT_EQ(PrCmnMakeFilePath(result, c.folder.c_str(), c.name.c_str(), 0), 0);
    EXPECT_EQ(std::string(result), c.joined);
  }
  // The joined path needs 15 bytes with its terminator; the old "x" shows that a failure empties
  // the buffer.
  char small[8] = "x";
  EXPECT_NE(PrCmnMakeFilePath(small, "C:\\forms", "a.zun", sizeof small), 0);
  EXPECT_STREQ(small, "");
  // The path has 12 characters, so 13 bytes are just enough with the terminator.
  char exact[13];
  EXPECT_EQ(PrCmnMakeFilePath(exact, "C:\\ab", "cd.zun", sizeof exact), 0);
  EXPECT_STREQ(exact, "C:\\ab\\cd.zun");
}

// The text ending in kHyo and the empty text must come back unchanged.
TEST(Paths, TrailingBackslashRemoved) {
  const struct {
    std::string text, after;
  } cases[] = {{"C:\\forms\\", "C:\\forms"}, {"C:\\forms", "C:\\forms"}, {"C:\\" + kHyo, "C:\\" + kHyo}, {"", ""}};
  for (const auto& c : cases) {
    std::string text = c.text;
    // The function takes the address of a pointer but edits the text in place, so p still points
    // at its start.
    char* p = text.data();
    PrCmnDelDirLastYen(&p);
    EXPECT_EQ(std::string(p), c.after);
  }
}

// Covers the form of the path, the folder on disk and the limits of the buffer size.
TEST(TempPath, PerUserFolderUnderTheHome) {
  char buffer[260];
  ASSERT_TRUE(PrGetTempPath(sizeof buffer, buffer));
  std::string path = buffer;
  EXPECT_EQ(path.rfind("C:\\Users\\", 0), 0u) << path;
  EXPECT_TRUE(PrCmnIsLastChar(buffer, '\\'));
  DWORD attributes = GetFileAttributesA(buffer);
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(attributes & FILE_ATTRIBUTE_DIRECTORY);
  // The folder is inside ZUN_HOME's drive C:.
  char name[MAX_PATH];
  // A unique number of 0 makes the call create the file, which the search below then finds on the
  // host's disk.
  ASSERT_NE(GetTempFileNameA(buffer, "ZUN", 0, name), 0u);
  const char* home = std::getenv("ZUN_HOME");
  ASSERT_NE(home, nullptr);
  bool found = false;
  for (const auto& e : std::filesystem::recursive_directory_iterator(std::filesystem::path(home) / "drive_c")) {
    std::string file = e.path().filename().string();
    // The extension is needed too, because the product folder "Zun" itself begins with the same
    // letters; case is ignored in both.
    found |= strncasecmp(file.c_str(), "ZUN", 3) == 0 && strcasecmp(e.path().extension().c_str(), ".tmp") == 0;
  }
  EXPECT_TRUE(found);
  DeleteFileA(name);
  char tiny[4];
  EXPECT_FALSE(PrGetTempPath(sizeof tiny, tiny));
  // path.size() leaves out the terminator, so this size is one byte short and the next call has
  // exactly enough.
  EXPECT_FALSE(PrGetTempPath(static_cast<DWORD>(path.size()), buffer)) << "no room for the terminator";
  EXPECT_TRUE(PrGetTempPath(static_cast<DWORD>(path.size() + 1), buffer));
}

// Three failures are tried: a value of another type, a missing value and a missing key.
TEST(Registry, NumbersOnlyFromDwordValues) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\ZunTest\\Common", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  DWORD seven = 7;
  RegSetValueExA(key, "Number", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&seven), sizeof seven);
  // Two bytes are the digit and its terminator, few enough to fit the number's buffer, so the
  // refusal must come from the type or length.
  RegSetValueExA(key, "Text", 0, REG_SZ, reinterpret_cast<const BYTE*>("7"), 2);
  RegCloseKey(key);
  DWORD value = 0;
  EXPECT_EQ(PrCmnGetRegDWord(HKEY_CURRENT_USER, "Software\\ZunTest\\Common", "Number", &value), 0);
  EXPECT_EQ(value, 7u);
  // A mark unlike the stored 7, kept through all three failing reads and checked at the end.
  value = 99;
  EXPECT_NE(PrCmnGetRegDWord(HKEY_CURRENT_USER, "Software\\ZunTest\\Common", "Text", &value), 0);
  EXPECT_NE(PrCmnGetRegDWord(HKEY_CURRENT_USER, "Software\\ZunTest\\Common", "Missing", &value), 0);
  EXPECT_NE(PrCmnGetRegDWord(HKEY_CURRENT_USER, "Software\\ZunTest\\Nothing", "Number", &value), 0);
  EXPECT_EQ(value, 99u) << "a value not read leaves the result alone";
}

TEST(EventReport, GoesToTheApplicationLog) {
  const char* inserts[] = {"first insert", "second insert"};
  // The two high bits are 3, so this is reported as an error event.
  ASSERT_TRUE(PsCmnReportEvent_Zun(0xC0000000u | 1042u, 2, inserts, nullptr, 0));
  const char* home = std::getenv("ZUN_HOME");
  std::ifstream log(std::filesystem::path(home) / "log" / "Application.evt", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  // The log is searched as raw bytes for an insert and the source name, without relying on its
  // record layout.
  EXPECT_NE(bytes.find("second insert"), std::string::npos);
  EXPECT_NE(bytes.find(PRCMN_EVENT_SOURCE), std::string::npos);
}

// Callers import by number, so each ordinal must stay with its function.
TEST(Exports, Ordinals) {
  // This finds only a module already loaded in the process and does not load one.
  HMODULE module = GetModuleHandleA("Q9TVACMN.DLL");
  ASSERT_NE(module, nullptr);
  const struct {
    WORD ordinal;
    const char* name;
  } exports[] = {{1, "PrCmnChgValidFileName"}, {2, "PrCmnIsValidFileName"}, {5, "PrCmnIsValidDirName"},
                 {8, "PrCmnDelDirLastYen"},    {10, "PrCmnIsLastChar"},     {11, "PsCmnReportEvent_Zun"},
                 {12, "PrCmnCheckFilePath"},   {13, "PrCmnMakeFilePath"},   {17, "PrGetTempPath"},
                 {22, "PrCmnGetRegDWord"}};
  for (const auto& e : exports) {
    FARPROC proc = GetProcAddress(module, MAKEINTRESOURCE(e.ordinal));
    EXPECT_NE(proc, nullptr) << e.name;
    // Looking up the name as well catches two ordinals that were swapped, which a null check alone
    // would miss.
    EXPECT_EQ(proc, GetProcAddress(module, e.name)) << e.name;
  }
}

}  // namespace
