// The config.zun reader: every value form, comments, long lines and the
// messages of a bad file.
#include <fstream>

#include "engine_fixture.h"

using zun1test::EngineTest;

namespace {

// Checks zungetcfg0 by writing small configuration files and comparing each lookup with an
// expected text. A test passes the file's text to write, which closes the reader's current file
// before replacing it and keeps the new path in path_. After that, read looks up one key and turns
// a value, a missing value or a reported error into one comparable string. The reader holds its
// file open between lookups, and ConfOpenf shows that state. The last tests call the reader and
// ZunFgets directly.
class ConfigTest : public EngineTest {
 protected:
  std::string write(const std::string& content) {
    zungetcfg0(nullptr, nullptr);
    path_ = zun1test::writeTempFile("test-config.zun", content);
    return path_;
  }
  // The value, "<NULL>", or "<92:line>" for a reported bad line.
  std::string read(const char* key) {
    // Counting the events first lets the check below insist on exactly one new message, even when
    // earlier lookups in the same test reported some.
    const size_t before = newEvents().size();
    char* value = zungetcfg0(key, path_.c_str());
    if (!value) return "<NULL>";
    if (value != ZUN_CFG_ERROR) return value;
    const std::vector<zun1test::Event> events = newEvents();
    if (events.size() != before + 1) return "<error without one message>";
    const zun1test::Event& e = events.back();
    if (e.id == 0xC4020000u + 1091) return "<91>";
    // The third of the four inserts must be the file's path; the fourth is the line number that
    // goes into the result.
    if (e.id != 0xC4020000u + 1092 || e.strings.size() != 4 || e.strings[2] != path_) return "<bad message>";
    return "<92:" + e.strings[3] + ">";
  }
  std::string path_;
};

const std::string kFile = std::string() +
                          "# defaults\n"
                          "  RESOURCEDIR \"C:\\ZUN\\my forms\"   # the form folder\n"
                          "ROUND\tUPX\n"
                          "#ERRMSG N\n"
                          "MAXLEN-TTL 0\n"
                          "MAXLEN-ATTL-TTL 999  \n"
                          "DELIMITER ;\n"
                          "FIELDTYPE CSV\n"
                          "ITEMTYPE IT\n"
                          "PAGING MD\n"
                          "MEDDIR \"C:\\a\";\"C:\\b c\"\n"
                          "MEDSUF NONE\n"
                          "ZUNCODE sjis\n"
                          "BEFEXEC cmd /c  echo a \n"
                          "WARNMSG\n"
                          "NUMNULL SUPPRESS\n"
                          "BARNULL SPACE\n"
                          "LPQID y\n"
                          "PAGEDIV 0012\n"
                          "CURRENCY $\n"
                          "ZERODIV ERR\n"
                          "ZUNTMOUT 12a\n"
                          "XML_VALIDATION ON\n" +
                          std::string(300, 'x') +
                          "\n"
                          "ZUNDIR C:\\below\n";

TEST_F(ConfigTest, EveryValueFormAndEdgeCase) {
  write(kFile);
  struct Case {
    const char* key;
    std::string expected;
  };
  const Case cases[] = {
      {"RESOURCEDIR", "C:\\ZUN\\my forms"},
      {"ROUND", "<92:3>"},
      {"ERRMSG", "<92:24>"},  // not above the long line: not found before it
      {"MAXLEN-TTL", "0"},
      {"MAXLEN-ATTL-TTL", "999  "},
      {"DELIMITER", ";"},
      {"FIELDTYPE", "\x03"},
      {"ITEMTYPE", "\x02"},
      {"PAGING", "M"},
      {"MEDDIR", "\"C:\\a\";\"C:\\b c\""},
      {"MEDSUF", "NONE"},
      {"ZUNCODE", "sjis"},
      {"BEFEXEC", "cmd /c  echo a "},
      {"WARNMSG", "<NULL>"},
      {"NUMNULL", "S"},
      {"BARNULL", "P"},
      {"LPQID", "y"},
      {"PAGEDIV", "0012"},
      {"CURRENCY", "$"},
      {"ZERODIV", "E"},
      {"ZUNTMOUT", "<92:22>"},
      {"XML_VALIDATION", "ON"},
      {"ZUNDIR", "<92:24>"},
      {"UNKNOWNKEY", "<92:24>"},
  };
  for (const Case& c : cases) EXPECT_EQ(read(c.key), c.expected) << c.key;
  EXPECT_EQ(ConfOpenf, 1);
}

TEST_F(ConfigTest, DelimiterWordsAndKeysThatAreMissing) {
  struct Case {
    std::string line;
    std::string expected;
  };
  // DELIMITER without a value is an error, while WARNMSG without one simply gave no value in the
  // test above.
  const Case cases[] = {
      {"DELIMITER SPACES\n", "\x02"},   {"DELIMITER SHARP\n", "#"},    {"DELIMITER NONE\n", "\x01"},
      {"DELIMITER TAB\n", "\t"},        {"DELIMITER BLANK\n", " "},    {"DELIMITER ab\n", "<92:1>"},
      {"DELIMITER\n", "<92:1>"},        {"# DELIMITER ;\n", "<NULL>"}, {"DELIMITER ; x\n", "<92:1>"},
      {"\n\n  \t\nDELIMITER *\n", "*"},
  };
  for (const Case& c : cases) {
    write(c.line);
    EXPECT_EQ(read("DELIMITER"), c.expected) << c.line;
  }
  write("ROUND UP\nRESOURCEDIR \"C:\\a\"b\nMEDSUF ABCD\nRESOURCEDIR2 x\n");
  EXPECT_EQ(read("ROUND"), "U");
  EXPECT_EQ(read("RESOURCEDIR"), "<92:2>");
  EXPECT_EQ(read("MEDSUF"), "<92:3>");
}

TEST_F(ConfigTest, MissingFileReportsMessage91AndATrace) {
  path_ = "C:\\no\\such\\config.zun";
  EXPECT_EQ(read("ROUND"), "<91>");
  EXPECT_EQ(ConfOpenf, 0);
  std::vector<qalg::Record> engine;
  for (const qalg::Record& r : qalg::readOperationLog())
    if (r.module == "ZUNS") engine.push_back(r);
  ASSERT_EQ(engine.size(), 1u);
  EXPECT_EQ(engine[0].event, ZUN_EVENT_OPEN_FAILED);
  EXPECT_EQ(engine[0].values[0].text, path_);
}

TEST_F(ConfigTest, OpenOnlyCloseAndTheDefaultFile) {
  // An open-only call returns null on success too, so ConfOpenf has to show that the file was
  // opened.
  EXPECT_EQ(zungetcfg0(ZUN_CFG_OPEN_ONLY, nullptr), nullptr);
  EXPECT_EQ(ConfOpenf, 1);
  const char* folder = zungetcfg("RESOURCEDIR");
  ASSERT_NE(folder, nullptr);
  EXPECT_STREQ(folder, "C:\\ZUN\\reports");
  EXPECT_EQ(zungetcfg0(nullptr, nullptr), nullptr);
  EXPECT_EQ(ConfOpenf, 0);
  EXPECT_TRUE(newEvents().empty());
}

TEST_F(ConfigTest, ZunFgetsRefusesOverlongLines) {
  write(std::string(ZUN_FGETS_LONGEST, 'a') + "\n" + std::string(ZUN_FGETS_LONGEST + 1, 'b') + "\n");
  Zun1Win32File* file = Zun1Win32_fopen(path_.c_str(), "r");
  ASSERT_NE(file, nullptr);
  // The buffer has 16 bytes to spare, so the refusal comes from ZunFgets's own limit and not from
  // the size passed in.
  std::vector<char> buffer(ZUN_FGETS_LONGEST + 16);
  const int size = static_cast<int>(buffer.size());
  EXPECT_EQ(ZunFgets(buffer.data(), size, file), buffer.data());
  EXPECT_EQ(ZunFgets(buffer.data(), size, file), reinterpret_cast<char*>(-2));
  // End of file here shows that the refused line was consumed whole, with no remainder handed out
  // as another line.
  EXPECT_EQ(ZunFgets(buffer.data(), size, file), nullptr);
  Zun1Win32_fclose(file);
}

}  // namespace
