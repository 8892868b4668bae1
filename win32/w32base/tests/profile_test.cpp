// Profile strings: private files with Windows' reading rules, the system
// profile's sections in the registry, writes that keep every other line.
#include <gtest/gtest.h>

#include "registry_helpers.h"
#include "w32base/w32base.h"

namespace {

// The tests write an ini file straight to disk, call the profile functions on it, and compare both
// the returned buffers and the bytes left in the file. Private files are named without a folder,
// which makes the functions look in the Windows folder that this path points to. The system
// profile is checked against the registry as well, because some of its sections live there and the
// rest in win.ini. Damaged files are also followed into the event log, where the newest record
// must describe the damage.
std::string windowsFolder() { return regtest::home() + "/drive_c/windows"; }

// Writes a profile file into the Windows folder and returns its bare name.
std::string makeProfile(const std::string& name, const std::string& text) {
  regtest::writeFile(windowsFolder() + "/" + name, text);
  return name;
}

// Takes the length from the caller, because lists hold zeros between their items and a plain C
// string would end at the first one.
std::string list(const char* buffer, DWORD length) { return std::string(buffer, length); }

// Shared by several tests, which depend on its details: the blanks and quotes around values, the
// order of the lines, and the CRLF line ends that have to come back unchanged after a write.
const char* kSample =
    "; a comment\r\n"
    "[Main]\r\n"
    "Name = \"Quoted Value\" \r\n"
    "Single='x'\r\n"
    "Count=  42\r\n"
    "Hex=0x1F\r\n"
    "Negative=-5\r\n"
    "Empty=\r\n"
    "[other]\r\n"
    "a=1\r\n"
    "b=2\r\n";

TEST(PrivateProfile, ReadsValuesByWindowsRules) {
  const std::string file = makeProfile("rules.ini", kSample);
  char buffer[64];
  struct Case {
    const char* section;
    const char* key;
    const char* fallback;
    const char* expected;
  } cases[] = {
      {"Main", "Name", "d", "Quoted Value"},  // blanks trimmed, then quotes stripped
      {"MAIN", "name", "d", "Quoted Value"},  // sections and keys ignore case
      {"Main", "Single", "d", "x"},
      {"Main", "Empty", "d", ""},
      {"Main", "Missing", "default  ", "default"},  // the default loses trailing blanks
      {"Main", "Missing", nullptr, ""},
      {"Nowhere", "Name", "dflt", "dflt"},
      {" other ", "b", "d", "2"},
  };
  for (const auto& c : cases) {
    // The count returned leaves out the final zero, so it equals strlen of the text for a single
    // value.
    DWORD n = GetPrivateProfileStringA(c.section, c.key, c.fallback, buffer, sizeof buffer, file.c_str());
    EXPECT_STREQ(buffer, c.expected) << c.section << "/" << c.key;
    EXPECT_EQ(n, std::strlen(c.expected));
  }
  EXPECT_EQ(GetPrivateProfileIntA("Main", "Count", 7, file.c_str()), 42u);
  // The 0x prefix selects hexadecimal: 0x1F is 16 + 15 = 31.
  EXPECT_EQ(GetPrivateProfileIntA("Main", "Hex", 7, file.c_str()), 31u);
  // The function returns an unsigned number, so -5 comes back as its two's complement and needs
  // the cast.
  EXPECT_EQ(static_cast<INT>(GetPrivateProfileIntA("Main", "Negative", 7, file.c_str())), -5);
  // A value that is present but has no digits counts as 0, whereas an empty or missing value gives
  // the default of 7.
  EXPECT_EQ(GetPrivateProfileIntA("Main", "Name", 7, file.c_str()), 0u);  // not a number
  EXPECT_EQ(GetPrivateProfileIntA("Main", "Empty", 7, file.c_str()), 7u);
  EXPECT_EQ(GetPrivateProfileIntA("Main", "Missing", 7, file.c_str()), 7u);
  // A full path names the same file.
  const std::string full = "C:\\WINDOWS\\" + file;
  // The folder is spelled in capitals here and in small letters on disk, so the path has to be
  // matched without regard to case.
  EXPECT_EQ(GetPrivateProfileIntA("main", "count", 0, full.c_str()), 42u);
}

TEST(PrivateProfile, ListsAndTruncation) {
  const std::string file = makeProfile("lists.ini", kSample);
  char buffer[64];
  // A null section asks for the names of all sections. "Main" and "other" with their zeros take 5
  // + 6 = 11 bytes, and the zero that ends the list makes the 12 compared below.
  DWORD n = GetPrivateProfileStringA(nullptr, nullptr, "", buffer, sizeof buffer, file.c_str());
  EXPECT_EQ(n, 11u);  // the final zero is not counted
  EXPECT_EQ(list(buffer, n + 1), std::string("Main\0other\0\0", 12));
  // A null key asks for the key names of one section, without their values.
  n = GetPrivateProfileStringA("other", nullptr, "", buffer, sizeof buffer, file.c_str());
  EXPECT_EQ(list(buffer, n + 1), std::string("a\0b\0\0", 5));
  // This call returns whole lines, key and value together: two of 4 bytes with their zeros, then
  // the final zero, 9 in all.
  n = GetPrivateProfileSectionA("other", buffer, sizeof buffer, file.c_str());
  EXPECT_EQ(list(buffer, n + 1), std::string("a=1\0b=2\0\0", 9));

  // Cut lists end in two zeros and return size - 2; a cut string returns size - 1.
  n = GetPrivateProfileStringA(nullptr, nullptr, "", buffer, 7, file.c_str());
  EXPECT_EQ(n, 5u);
  EXPECT_EQ(list(buffer, 7), std::string("Main\0\0\0", 7));
  // Six bytes leave 4, enough for "a=1" with its zero, followed by the two closing zeros.
  n = GetPrivateProfileSectionA("other", buffer, 6, file.c_str());
  EXPECT_EQ(n, 4u);
  EXPECT_EQ(list(buffer, 6), std::string("a=1\0\0\0", 6));
  n = GetPrivateProfileStringA("Main", "Name", "", buffer, 6, file.c_str());
  EXPECT_EQ(n, 5u);
  EXPECT_STREQ(buffer, "Quote");
  // A double-byte character that does not fit is left out whole.
  const std::string japanese = makeProfile("jp.ini", "[s]\r\nk=a\x96\xbe\x92\xa9\r\n");
  // Three bytes leave two for text: the letter a and the first half of a character. That half is
  // replaced by zero, yet the count is still 2.
  n = GetPrivateProfileStringA("s", "k", "", buffer, 3, japanese.c_str());
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(list(buffer, 3), std::string("a\0\0", 3));
  // One byte more holds the first character whole, and the second one is dropped.
  n = GetPrivateProfileStringA("s", "k", "", buffer, 4, japanese.c_str());
  EXPECT_EQ(list(buffer, 4), std::string("a\x96\xbe\0", 4));
}

TEST(PrivateProfile, WritesKeepEveryOtherLine) {
  const std::string file = makeProfile("write.ini", kSample);
  // Replaces the line where it stands, but writes it anew: the key takes the caller's spelling and
  // the blanks after the equals sign are gone, so "Count=  42" becomes "count=43".
  ASSERT_TRUE(WritePrivateProfileStringA("main", "count", "43", file.c_str()));
  // A new key goes to the end of its section, after "Empty=" and before "[other]", and not to the
  // end of the file.
  ASSERT_TRUE(WritePrivateProfileStringA("Main", "Added", "new", file.c_str()));
  // A null value deletes the key's line; the section stays even if it were the last key.
  ASSERT_TRUE(WritePrivateProfileStringA("other", "a", nullptr, file.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringA("Fresh", "k", "v", file.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringA(nullptr, nullptr, nullptr, file.c_str()));  // a flush
  EXPECT_EQ(regtest::readFile(windowsFolder() + "/" + file),
            "; a comment\r\n"
            "[Main]\r\n"
            "Name = \"Quoted Value\" \r\n"
            "Single='x'\r\n"
            "count=43\r\n"
            "Hex=0x1F\r\n"
            "Negative=-5\r\n"
            "Empty=\r\n"
            "Added=new\r\n"
            "[other]\r\n"
            "b=2\r\n"
            "[Fresh]\r\n"
            "k=v\r\n");
  // A null key deletes the whole section with its header, so only the other two names are left in
  // the list: 6 + 6 + 1 = 13 bytes.
  ASSERT_TRUE(WritePrivateProfileStringA("Main", nullptr, nullptr, file.c_str()));
  char buffer[64];
  GetPrivateProfileStringA(nullptr, nullptr, "", buffer, sizeof buffer, file.c_str());
  EXPECT_EQ(std::string(buffer, 13), std::string("other\0Fresh\0\0", 13));
  // A line end in a value would make lines that read back as something else.
  EXPECT_FALSE(WritePrivateProfileStringA("Main", "k", "a\r\nevil=1", file.c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // A new file is made in the Windows folder.
  ASSERT_TRUE(WritePrivateProfileStringA("S", "K", "V", "made.ini"));
  EXPECT_EQ(regtest::readFile(windowsFolder() + "/made.ini"), "[S]\r\nK=V\r\n");
}

TEST(PrivateProfile, ADamagedFileIsReportedAndItsLinesAreKept) {
  // The length is given because of the zero byte inside "bin\0ary"; without it the string would
  // end there. The five lines take 8 + 11 + 11 + 9 + 8 = 47 bytes.
  const std::string damaged = std::string("[Good]\r\nkey=value\r\nbin\0ary=x\r\n[Broken\r\nlost=1\r\n", 47);
  const std::string file = makeProfile("damaged.ini", damaged);
  char buffer[32];
  GetPrivateProfileStringA("Good", "key", "", buffer, sizeof buffer, file.c_str());
  EXPECT_STREQ(buffer, "value");
  const auto events = regtest::readEventLog("Application");
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().source, "ZunProfile");
  // The report shows the zero byte as a blank, so the text can be stored as a string that ends in
  // zero. Lines are counted from 1.
  EXPECT_NE(events.back().strings.at(0).find("line 3: bin ary=x"), std::string::npos) << events.back().strings[0];
  EXPECT_NE(events.back().strings.at(0).find("line 4: [Broken"), std::string::npos);

  ASSERT_TRUE(WritePrivateProfileStringA("Good", "key", "changed", file.c_str()));
  const std::string text = regtest::readFile(windowsFolder() + "/" + file);
  EXPECT_NE(text.find(std::string("\r\nbin\0ary=x\r\n[Broken\r\nlost=1\r\n", 27)), std::string::npos);
  EXPECT_NE(text.find("key=changed\r\n"), std::string::npos);
}

TEST(PrivateProfile, ALineLongerThanAnySectionIsCutAndReported) {
  // Longer than the 65536 bytes kept of one line, as the check on the rewritten file below shows.
  const std::string huge(100000, 'x');
  const std::string file = makeProfile("huge.ini", "[S]\r\nbefore=1\r\n" + huge + "\r\nafter=2\r\n");
  EXPECT_EQ(GetPrivateProfileIntA("S", "before", 0, file.c_str()), 1u);
  // The key after the long line must still be found, so the reader has to skip the rest of that
  // line and not take it for further lines.
  EXPECT_EQ(GetPrivateProfileIntA("S", "after", 0, file.c_str()), 2u);
  const auto events = regtest::readEventLog("Application");
  ASSERT_FALSE(events.empty());
  EXPECT_NE(events.back().strings.at(0).find("line 3: xxx"), std::string::npos);
  ASSERT_TRUE(WritePrivateProfileStringA("S", "new", "3", file.c_str()));
  const std::string text = regtest::readFile(windowsFolder() + "/" + file);
  // The write stores the line in its cut form: its first 65536 bytes and a line end. The remainder
  // is no longer in the file.
  EXPECT_NE(text.find("\r\n" + huge.substr(0, 65536) + "\r\n"), std::string::npos);
  // The other lines with their ends come to well under 100 bytes, so this fails if more of the
  // long line was kept anywhere.
  EXPECT_LT(text.size(), size_t(65536 + 100));
}

TEST(SystemProfile, MappedSectionsAreRegistryValues) {
  char buffer[64];
  DWORD n = GetProfileStringA("windows", "device", "", buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "ZUN PDF,winspool,PDF:");
  EXPECT_EQ(n, 21u);
  // The value is stored as text and converted by the call; the caller sees only the number.
  EXPECT_EQ(GetProfileIntA("intl", "iCountry", 0), 81u);
  n = GetProfileStringA("Devices", nullptr, "", buffer, sizeof buffer);
  EXPECT_EQ(list(buffer, n + 1), std::string("ZUN PDF\0\0", 9));

  ASSERT_TRUE(WriteProfileStringA("intl", "sDate", "/"));
  // This key is opened after the first write and stays open through the deletion, so the handle
  // must see the change made by the profile function.
  HKEY intl;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Control Panel\\International", 0, KEY_READ, &intl), ERROR_SUCCESS);
  char data[8];
  DWORD size = sizeof data;
  ASSERT_EQ(RegQueryValueExA(intl, "sDate", nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size), ERROR_SUCCESS);
  // The value is stored with its closing zero, so "/" takes two bytes.
  EXPECT_EQ(std::string(data, size), std::string("/\0", 2));
  ASSERT_TRUE(WriteProfileStringA("intl", "sDate", nullptr));
  EXPECT_EQ(RegQueryValueExA(intl, "sDate", nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
  RegCloseKey(intl);

  // The private calls on win.ini see the same mapping; other sections are in the file.
  GetPrivateProfileStringA("windows", "Device", "", buffer, sizeof buffer, "WIN.INI");
  EXPECT_STREQ(buffer, "ZUN PDF,winspool,PDF:");
  ASSERT_TRUE(WriteProfileStringA("ZunApp", "Mode", "2"));
  // The whole file is compared, which shows that sDate, written before to a mapped section, left
  // no line in it.
  EXPECT_EQ(regtest::readFile(windowsFolder() + "/win.ini"), "[ZunApp]\r\nMode=2\r\n");
  n = GetProfileStringA(nullptr, nullptr, "", buffer, sizeof buffer);
  // The mapped sections come first and those from the file after them. With their zeros the names
  // take 8 + 5 + 8 + 13 + 7 = 41 bytes, and the last zero makes 42.
  EXPECT_EQ(list(buffer, n + 1), std::string("windows\0intl\0devices\0PrinterPorts\0ZunApp\0\0", 42));
}

}  // namespace
