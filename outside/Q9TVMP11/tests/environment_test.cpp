// The print environment library on files written by hand.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "q9tvmp11/q9tvmp11.h"

namespace {

namespace fs = std::filesystem;

fs::path driveC() { return fs::path(std::getenv("ZUN_HOME")) / "drive_c"; }

void writeFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string valueOf(DolpEnvRecord* record, const char* key) {
  const void* value = nullptr;
  DWORD count = 0, detail = 0;
  EXPECT_EQ(DolpEnvRead(record, key, &value, &count, &detail), 0);
  return value ? std::string(static_cast<const char*>(value), count) : std::string("<absent>");
}

// A file as a user writes it: comments, TAB and spaces, LF and CR LF lines,
// a repeated key, two MAPFONT lines and a MAPINFO line.
const char kHandWritten[] =
    "* printer settings\r\n"
    "PRTNAME     Office Laser\r\n"
    "PRTDRV\tLIPS3\n"
    "  * indented comment\n"
    "STREAM      2\r\n"
    "STREAMENV   0x300\r\n"
    "LFCODE      6\r\n"
    "FORMSIZE\t4\r\n"
    "MEDDIR      C:\\forms\r\n"
    "MAPFONT     MINCHO,Serif\r\n"
    "MAPFONT     GOTHIC,Sans\r\n"
    "MAPINFO FORMSIZE,A4,9\r\n"
    "PRTNAME     Second Laser\r\n"
    "DISTRIBUTE  C:\\env\\a.env, C:\\env\\b.env\r\n"
    "\r\n";

TEST(PrintEnvironment, HandWrittenFileOpensReadsAndSavesBackTheSameKeys) {
  writeFile(driveC() / "env" / "hand.env", kHandWritten);
  DWORD detail = 99;
  DolpEnvRecord* record = DolpEnvOpenEx(nullptr, nullptr, "C:\\env\\hand.env", nullptr, nullptr, 1,
                                        &detail, nullptr);
  ASSERT_NE(record, nullptr) << detail;
  EXPECT_STREQ(record->tag, DOLPENV_TAG);
  EXPECT_STREQ(record->printerName, "Second Laser");  // the last one wins
  EXPECT_EQ(std::string(record->printerType, 5), "LIPS3");
  EXPECT_EQ(record->fileOutputKind, 2);
  EXPECT_EQ(record->outputMode, 0x300);
  EXPECT_EQ(record->linesPerInch, 6);
  EXPECT_EQ(record->paperSize, 4);
  EXPECT_STREQ(record->formFolder, "C:\\forms");
  EXPECT_EQ(valueOf(record, "MAPINFO FORMSIZE"), ",A4,9");
  EXPECT_EQ(valueOf(record, "MAPFONT"), "MINCHO,Serif");
  EXPECT_EQ(valueOf(record, "NOSUCHKEY"), "<absent>");

  const void* names = nullptr;
  DWORD count = 0;
  ASSERT_EQ(DolpEnvRead(record, "DISTRIBUTE", &names, &count, &detail), 0);
  ASSERT_EQ(count, 2u);
  EXPECT_STREQ(static_cast<const char*>(names), "C:\\env\\a.env");
  EXPECT_STREQ(static_cast<const char*>(names) + DOLPENV_NAME_SIZE, "C:\\env\\b.env");

  ASSERT_EQ(DolpEnvSaveFile(record, nullptr, "C:\\env\\saved.env", -1, 1, 1, &detail), 0);
  EXPECT_EQ(readFile(driveC() / "env" / "saved.env"),
            "PRTNAME     Second Laser\r\n"
            "PRTDRV      LIPS3\r\n"
            "STREAM      2\r\n"
            "STREAMENV   0x300\r\n"
            "LFCODE      6\r\n"
            "FORMSIZE    4\r\n"
            "MEDDIR      C:\\forms\r\n"
            "MAPFONT     MINCHO,Serif\r\n"
            "MAPFONT     GOTHIC,Sans\r\n"
            "MAPINFO FORMSIZE,A4,9\r\n"
            "DISTRIBUTE  C:\\env\\a.env, C:\\env\\b.env\r\n");

  // The saved file reads back into the same record.
  DolpEnvRecord* again = DolpEnvOpenEx(nullptr, nullptr, "C:\\env\\saved.env", nullptr, nullptr, 1,
                                       &detail, nullptr);
  ASSERT_NE(again, nullptr);
  for (const char* key : {"PRTNAME", "PRTDRV", "STREAM", "STREAMENV", "LFCODE", "FORMSIZE", "MEDDIR",
                          "MAPINFO FORMSIZE", "DISTRIBUTE"})
    EXPECT_EQ(valueOf(again, key), valueOf(record, key)) << key;
  EXPECT_EQ(again->distributeCount, 2u);
  EXPECT_EQ(DolpEnvClose(again, nullptr, &detail), 0);
  EXPECT_EQ(DolpEnvClose(record, nullptr, &detail), 0);
}

TEST(PrintEnvironment, OpenFailuresGiveTheirDetails) {
  DWORD detail = 0;
  EXPECT_EQ(DolpEnvOpenEx(nullptr, nullptr, "C:\\env\\missing.env", nullptr, nullptr, 1, &detail,
                          nullptr),
            nullptr);
  EXPECT_EQ(detail, static_cast<DWORD>(DOLPENV_DETAIL_FILE));
  writeFile(driveC() / "env" / "bad.env", "PRTNAME Laser\r\nLONELYWORD\r\n");
  EXPECT_EQ(DolpEnvOpenEx(nullptr, nullptr, "C:\\env\\bad.env", nullptr, nullptr, 1, &detail, nullptr),
            nullptr);
  EXPECT_EQ(detail, static_cast<DWORD>(DOLPENV_DETAIL_FORMAT));
  // Read switch 0: an empty record, whatever the name.
  DolpEnvRecord* empty = DolpEnvOpenEx(nullptr, nullptr, nullptr, nullptr, nullptr, 0, &detail, nullptr);
  ASSERT_NE(empty, nullptr);
  const void* names = &detail;
  DWORD count = 7;
  EXPECT_EQ(DolpEnvRead(empty, "DISTRIBUTE", &names, &count, &detail), 0);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(DolpEnvClose(empty, nullptr, &detail), 0);
}

TEST(PrintEnvironment, ConvertsPrintInformationTablesAndTaggedRecords) {
  DWORD detail = 0;
  DolpEnvRecord* record = DolpEnvOpenEx(nullptr, nullptr, nullptr, nullptr, nullptr, 0, &detail, nullptr);
  ASSERT_NE(record, nullptr);
  auto table = std::make_unique<DolpPrintInfoTable>();
  std::memset(table.get(), 0, sizeof *table);
  std::memcpy(table->printerName, "SIXTEEN-CHAR-PRN", 16);  // no terminating zero
  ASSERT_EQ(DolpEnvConv(record, nullptr, table.get(), nullptr, &detail), 0);
  EXPECT_STREQ(record->printerName, "SIXTEEN-CHAR-PRN");

  DolpEnvRecord* copy = DolpEnvOpenEx(nullptr, nullptr, nullptr, nullptr, nullptr, 0, &detail, nullptr);
  ASSERT_EQ(DolpEnvWrite(record, "MEDSUF", "pmd", 3, &detail), 0);
  ASSERT_EQ(DolpEnvConv(copy, nullptr, record, nullptr, &detail), 0);
  EXPECT_STREQ(copy->formSuffix, "pmd");
  EXPECT_EQ(valueOf(copy, "PRTNAME"), "SIXTEEN-CHAR-PRN");
  EXPECT_NE(copy->entries, record->entries);
  // A value with a line break would change the file's lines: refused.
  EXPECT_EQ(DolpEnvWrite(record, "TITLE", "a\r\nSTREAM 1", 11, &detail), -1);
  EXPECT_EQ(DolpEnvClose(copy, nullptr, &detail), 0);
  EXPECT_EQ(DolpEnvClose(record, nullptr, &detail), 0);
}

TEST(PrintEnvironment, CheckFileAnswersTheOutputFile) {
  DWORD detail = 0;
  DolpEnvRecord* record = DolpEnvOpenEx(nullptr, nullptr, nullptr, nullptr, nullptr, 0, &detail, nullptr);
  char answer[DOLPENV_CHECK_ANSWER_SIZE];
  EXPECT_EQ(DolpEnvCheckFile(record, nullptr, "PRTFILE", -1, "", nullptr, answer, &detail), 0);
  EXPECT_STREQ(answer, "PRTFILE");
  fs::create_directories(driveC() / "out");
  ASSERT_EQ(DolpEnvWrite(record, "STREAM", "2", 1, &detail), 0);
  ASSERT_EQ(DolpEnvWrite(record, "STREAMFILE", "C:\\out\\page.pdf", 15, &detail), 0);
  EXPECT_EQ(DolpEnvCheckFile(record, nullptr, "PRTFILE", 1, "", nullptr, answer, &detail), 0);
  EXPECT_STREQ(answer, "C:\\out\\page_1.pdf");
  ASSERT_EQ(DolpEnvWrite(record, "STREAMFILE", "C:\\nowhere\\page.pdf", 19, &detail), 0);
  EXPECT_EQ(DolpEnvCheckFile(record, nullptr, "PRTFILE", -1, "", nullptr, answer, &detail), -1);
  EXPECT_EQ(detail, static_cast<DWORD>('<'));
  EXPECT_EQ(DolpEnvClose(record, nullptr, &detail), 0);
}

}  // namespace
