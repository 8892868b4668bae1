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

// ZUN_HOME must be set before the tests run, because a null pointer from getenv cannot become a
// path. The tests write and check files through this host path, while the library opens the same
// files as C:\..., so both names must lead to the same folder.
fs::path driveC() { return fs::path(std::getenv("ZUN_HOME")) / "drive_c"; }

// Makes the parent folders first, so a test can name a folder that does not exist yet. An existing
// file is replaced, which lets the loops below reuse one name.
void writeFile(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  // Binary mode keeps each LF and CR LF as given. The stream is a temporary that closes at the end
  // of this statement, so the text is on disk before the library opens the file.
  std::ofstream(path, std::ios::binary) << text;
}

std::string readFile(const fs::path& path) {
  // Binary again, so that CR LF pairs reach the comparison unchanged. A file that cannot be opened
  // gives an empty string, which then fails against the expected text.
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Builds the string from the pointer and the length the call returns, without relying on a
// terminating zero. A null pointer becomes "<absent>", so a missing key can be told from an empty
// value.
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
  // The sixth argument is the read switch: 1 loads the named file, 0 gives an empty record.
  DolpEnvRecord* record = DolpEnvOpenEx(nullptr, nullptr, "C:\\env\\hand.env", nullptr, nullptr, 1,
                                        &detail, nullptr);
  ASSERT_NE(record, nullptr) << detail;
  EXPECT_STREQ(record->tag, DOLPENV_TAG);
  EXPECT_STREQ(record->printerName, "Second Laser");  // the last one wins
  // printerType is a raw field: decodeValue pads it with zeros but adds no terminator when the
  // text fills it. It is therefore compared by length and not as a C string.
  EXPECT_EQ(std::string(record->printerType, 5), "LIPS3");
  EXPECT_EQ(record->fileOutputKind, 2);
  EXPECT_EQ(record->outputMode, 0x300);
  EXPECT_EQ(record->linesPerInch, 6);
  EXPECT_EQ(record->paperSize, 4);
  EXPECT_STREQ(record->formFolder, "C:\\forms");
  // A MAPINFO line splits at its first comma, not at the first blank, and the comma stays with the
  // value: "MAPINFO FORMSIZE,A4,9" gives the key "MAPINFO FORMSIZE" and the value ",A4,9".
  EXPECT_EQ(valueOf(record, "MAPINFO FORMSIZE"), ",A4,9");
  // MAPFONT is the one key whose repeats are all kept; a read by name answers the first of them,
  // while the alias table below shows both.
  EXPECT_EQ(valueOf(record, "MAPFONT"), "MINCHO,Serif");
  EXPECT_EQ(valueOf(record, "NOSUCHKEY"), "<absent>");
  ASSERT_EQ(record->faceAliasCount, 2u);  // the face alias table of the MAPFONT lines
  EXPECT_STREQ(record->faceAliases[0].name, "MINCHO");
  EXPECT_STREQ(record->faceAliases[0].alias, "Serif");
  EXPECT_STREQ(record->faceAliases[1].name, "GOTHIC");
  EXPECT_STREQ(record->faceAliases[1].alias, "Sans");

  const void* names = nullptr;
  DWORD count = 0;
  // For this key the count is a number of names, not a length. Each name fills a slot of
  // DOLPENV_NAME_SIZE bytes, so the second starts that far in. The blank after the comma in the
  // file is trimmed away.
  ASSERT_EQ(DolpEnvRead(record, "DISTRIBUTE", &names, &count, &detail), 0);
  ASSERT_EQ(count, 2u);
  EXPECT_STREQ(static_cast<const char*>(names), "C:\\env\\a.env");
  EXPECT_STREQ(static_cast<const char*>(names) + DOLPENV_NAME_SIZE, "C:\\env\\b.env");

  ASSERT_EQ(DolpEnvSaveFile(record, nullptr, "C:\\env\\saved.env", -1, 1, 1, &detail), 0);
  // Comments and the blank line are gone because parsing makes no entries for them. The repeated
  // PRTNAME stands in the place of its first line with the value of its second, since setEntry
  // overwrites in place. 0x300 keeps its hex form because its text still decodes to the value in
  // the field.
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

// One key of a file holding every key: its value as written and what the
// record shows of it (no reader: the key has no field and is read by name).
struct KeyRow {
  const char* key;
  // The text as it stands in the file, quotes and hex prefix included; a read by name and the
  // saved line must both give exactly this.
  const char* value;
  // A plain function pointer, so the lambdas in the table must not capture anything.
  std::string (*field)(const DolpEnvRecord&);
  const char* expected;
};

// Numbers are compared as decimal text, so 0x300 in the file is expected as "768". TXT reads up to
// the first zero and suits only fields that are always terminated, which is why PRTDRV has a
// reader of its own with a fixed length.
#define NUM(member) [](const DolpEnvRecord& r) { return std::to_string(r.member); }
#define TXT(member) [](const DolpEnvRecord& r) { return std::string(r.member); }

// Apart from MAPFONT, a key may stand here only once: setEntry would overwrite the earlier entry
// and the saved file would lack a line that the test expects. Row order is also the order of the
// saved lines. PRTITEMCTL shows a flag field: 5 is stored as 1, yet the file keeps 5, because
// decoding 5 again gives the same 1.
const KeyRow kEveryKey[] = {
    {"PRTID", "PRT01", TXT(printerId), "PRT01"},
    {"PRTDRV", "ESC/Page", [](const DolpEnvRecord& r) { return std::string(r.printerType, 8); },
     "ESC/Page"},
    {"PRTNAME", "Office Laser", TXT(printerName), "Office Laser"},
    {"PRTDEV", "LPT1:", TXT(printerDevice), "LPT1:"},
    {"STREAM", "1", NUM(fileOutputKind), "1"},
    {"STREAMENV", "0x300", NUM(outputMode), "768"},
    {"STREAMFILE", "\"C:\\out\\job 1.prn\"", TXT(streamFile), "C:\\out\\job 1.prn"},
    {"PDFSETTING", "C:\\zun\\pdf\\graf2pdf.ini", TXT(pdfSettingFile), "C:\\zun\\pdf\\graf2pdf.ini"},
    {"MAPFONT", "\"Mincho\" \"Serif\"", nullptr, nullptr},
    {"PRTFORM", "2", NUM(orientation), "2"},
    {"COPYG", "3", NUM(copies), "3"},
    {"FORMKIND", "1", NUM(formKind), "1"},
    {"MAPINFO FORMKIND", ",1,CUT", nullptr, nullptr},
    {"SUPLY", "240", NUM(paperSource), "240"},
    {"MAPINFO SUPLY", ",240,Tray 3", nullptr, nullptr},
    {"FORMSIZE", "4", NUM(paperSize), "4"},
    {"MAPINFO FORMSIZE", ",A4,9", nullptr, nullptr},
    {"JALIGN", "2", NUM(widthMode), "2"},
    {"PRTDIALG", "Y", TXT(printDialog), "Y"},
    {"SETPRTDIALOG", "4", NUM(dialogSetting), "4"},
    {"PREVIEW", "4", NUM(previewSetting), "4"},
    {"PRTPOSX", "-15", NUM(originX), "-15"},
    {"PRTPOSY", "20", NUM(originY), "20"},
    {"PRTMPOSX", "5", NUM(secondOriginX), "5"},
    {"PRTMPOSY", "-6", NUM(secondOriginY), "-6"},
    {"PHYPAGE", "1", NUM(formSwitch), "1"},
    {"SIDE", "513", NUM(duplexSetting), "513"},
    {"BSUP", "Y", nullptr, nullptr},
    {"MEDDIR", "\"C:\\forms\"", TXT(formFolder), "C:\\forms"},
    {"MEDSUF", "pmd", TXT(formSuffix), "pmd"},
    {"MEDIADIR", "C:\\media", TXT(mediaFolder), "C:\\media"},
    {"MEDCNT", "8", NUM(formLoadWord), "8"},
    {"OVLPDIR", "C:\\overlays", TXT(overlayFolder), "C:\\overlays"},
    {"OVLPNAME", "letterhead", TXT(overlayFile), "letterhead"},
    {"OVLPSUF", "ovd", TXT(overlaySuffix), "ovd"},
    {"BANNER", "N", TXT(banner), "N"},
    {"TITLE", "Monthly invoices", TXT(messageName), "Monthly invoices"},
    {"PRTFONT", "C:\\glyphs", TXT(glyphFolder), "C:\\glyphs"},
    {"FONTFACE", "\"Gothic\"", TXT(defaultFace), "Gothic"},
    {"PARAACT", "Y", nullptr, nullptr},
    {"PRTDOT", "50", NUM(lineDots), "50"},
    {"ANKFONT", "Courier", TXT(singleByteFace), "Courier"},
    {"CMPCTPRT", "2", NUM(codeSwitch), "2"},
    {"CMPCTTYPE", "7", NUM(formWord), "7"},
    {"QUALITYPRT", "Y", nullptr, nullptr},
    {"LFCODE", "6", NUM(linesPerInch), "6"},
    {"CONTSPOOL", "1", NUM(controlSwitch), "1"},
    {"PRTITEMCTL", "5", NUM(readDisabled), "1"},
    {"FONT", "Mincho", nullptr, nullptr},
    {"METADC", "DSP", TXT(metafileDestination), "DSP"},
    {"LPCMPCT", "Y", nullptr, nullptr},
    {"METAOUT", "RP", TXT(metafileOutput), "RP"},
    {"METAFILE", "\"C:\\meta\\page.emf\"", TXT(metafileFolder), "C:\\meta\\page.emf"},
    {"EDITPAT", "N", nullptr, nullptr},
    {"CGIPATH!!!", "/cgi-bin/zun", nullptr, nullptr},
    {"VUDEXTN", "Y", nullptr, nullptr},
    {"BAR128DATALEN", "LEN", nullptr, nullptr},
    {"AUTOMEDIATYPE!!!", "Y", nullptr, nullptr},
    {"CORRECTPOS", "NONE", nullptr, nullptr},
    {"QKUNDEFFONT!!!", "FLD", nullptr, nullptr},
    {"CMPCTEVEN2E", "Y", nullptr, nullptr},
    {"OVLCORRECT", "Y", nullptr, nullptr},
    {"PRTPAGE", "2-9", [](const DolpEnvRecord& r) {
       // Shows three fields at once: "2-9" must switch the selection on and set both ends, giving
       // "1:2-9".
       return std::to_string(r.pageSelection) + ":" + std::to_string(r.firstSelectablePage) + "-" +
              std::to_string(r.lastSelectablePage);
     }, "1:2-9"},
    {"ENVFLAG", "0x8000", NUM(environmentFlags), "32768"},
    {"ERRCANCEL", "1", NUM(errorsBecomeCancel), "1"},
    {"DCCHANGE", "3", NUM(contextChangeMode), "3"},
    {"NUP", "2", NUM(nupSetting), "2"},
    {"NUPRATIO", "50", NUM(nupRatio), "50"},
    {"NUPPAPER", "2", NUM(nupPaperSize), "2"},
    {"DEVCLASS", "1", NUM(deviceClass), "1"},
    {"PRTLOG", "0", NUM(logSetting), "0"},
    {"PRTLOGERR", "1", NUM(logSwitches[0]), "1"},
    {"PRTLOGPRT", "2", NUM(logSwitches[1]), "2"},
    {"PRTLOGFONT", "3", NUM(logSwitches[2]), "3"},
    {"PRTLOGTRC", "4", NUM(logSwitches[3]), "4"},
    {"PRTLOGLEVEL", "9", NUM(logDetail), "9"},
    {"DISTRIBUTE", "C:\\env\\a.env,C:\\env\\b.env", NUM(distributeCount), "2"},
};

#undef NUM
#undef TXT

// The line as the library writes it: key, blanks to column 12, value.
std::string savedLine(const KeyRow& row) {
  const std::string key = row.key;
  // At least one blank must follow the key, or the parser could not tell where it ends. PRTID has
  // 5 characters and gets 7 blanks; SETPRTDIALOG has 12 and BAR128DATALEN 13, so each gets one.
  std::string pad(key.size() < 12 ? 12 - key.size() : 1, ' ');
  // A MAPINFO value brings its own comma as separator, so nothing goes between key and value.
  if (key.compare(0, 8, "MAPINFO ") == 0) pad.clear();
  return key + pad + row.value + "\r\n";
}

TEST(PrintEnvironment, EveryKeyFillsItsFieldAndSavesBackAsWritten) {
  // Written by hand: TAB or blanks after the key, LF or CR LF, comments.
  std::string file = "* every key\r\n";
  // Grown in the same loop as the input, so both hold the rows in the same order; the comment
  // lines go into the input only.
  std::string expected;
  int n = 0;
  for (const KeyRow& row : kEveryKey) {
    const std::string key = row.key;
    const bool mapInfo = key.compare(0, 8, "MAPINFO ") == 0;
    // The remainders by 2 and by 3 mix the separators with the line ends: rows 0 to 3 already
    // cover blanks with CR LF, TAB with LF, blanks with LF and TAB with CR LF.
    file += key + (mapInfo ? "" : (n % 2 ? "\t" : "   ")) + row.value + (n % 3 ? "\n" : "\r\n");
    // The indent matters: a line is trimmed before its first character is tested for the asterisk.
    if (n % 10 == 0) file += "  * a comment line\r\n";
    expected += savedLine(row);
    ++n;
  }
  writeFile(driveC() / "env" / "every.env", file);
  DWORD detail = 0;
  DolpEnvRecord* record = DolpEnvOpenEx(nullptr, nullptr, "C:\\env\\every.env", nullptr, nullptr, 1,
                                        &detail, nullptr);
  ASSERT_NE(record, nullptr) << detail;
  for (const KeyRow& row : kEveryKey) {
    // Its count is the number of names, so valueOf would not return the written text.
    if (std::strcmp(row.key, "DISTRIBUTE") != 0) {  // read by name, it answers the names
      // Read by name, STREAMFILE still has its quotes; the field checked next has lost them.
      EXPECT_EQ(valueOf(record, row.key), row.value) << row.key;
    }
    if (row.field) {
      EXPECT_EQ(row.field(*record), row.expected) << row.key;
    }
  }
  ASSERT_EQ(DolpEnvSaveFile(record, nullptr, "C:\\env\\every-saved.env", -1, 1, 1, &detail), 0);
  // Comparing the whole file also catches extra lines: a field that is set but has no key in the
  // file would add one on save.
  EXPECT_EQ(readFile(driveC() / "env" / "every-saved.env"), expected);
  EXPECT_EQ(DolpEnvClose(record, nullptr, &detail), 0);
}

// STREAM holds a number, or the word PDF that the destination attribute
// files of the PDF file output write; a saved file keeps the line as written.
TEST(PrintEnvironment, StreamTakesTheWordOfThePdfFileOutput) {
  // The word is matched whole, in either case and with or without quotes. Other text goes to the
  // number reader, which finds no digits in "PDFX" or "QK" and gives 0.
  const struct {
    const char* value;
    WORD kind;
  } cases[] = {{"2", 2}, {"PDF", DOLPENV_STREAM_PDF}, {"pdf", 2}, {"\"PDF\"", 2}, {"1", 1}, {"PDFX", 0}, {"QK", 0}};
  for (const auto& c : cases) {
    const std::string line = std::string("STREAM      ") + c.value + "\r\n";
    writeFile(driveC() / "env" / "stream.env", line);
    DWORD detail = 0;
    DolpEnvRecord* record =
        DolpEnvOpenEx(nullptr, nullptr, "C:\\env\\stream.env", nullptr, nullptr, 1, &detail, nullptr);
    ASSERT_NE(record, nullptr) << c.value;
    EXPECT_EQ(record->fileOutputKind, c.kind) << c.value;
    ASSERT_EQ(DolpEnvSaveFile(record, nullptr, "C:\\env\\stream-saved.env", -1, 1, 1, &detail), 0);
    // Only the first line is compared. Even "PDFX" stays as written, because its text decodes to 0
    // and the field holds 0, so refreshField leaves the entry alone.
    EXPECT_EQ(readFile(driveC() / "env" / "stream-saved.env").substr(0, line.size()), line) << c.value;
    EXPECT_EQ(DolpEnvClose(record, nullptr, &detail), 0);
  }
}

TEST(PrintEnvironment, ChangedFieldsAreWrittenBackOnSave) {
  writeFile(driveC() / "env" / "change.env",
            "STREAMENV   0x300\r\nOVLPNAME    letterhead\r\nPRTPAGE     3-\r\nTITLE       x\r\n");
  DWORD detail = 0;
  DolpEnvRecord* record = DolpEnvOpenEx(nullptr, nullptr, "C:\\env\\change.env", nullptr, nullptr, 1,
                                        &detail, nullptr);
  ASSERT_NE(record, nullptr) << detail;
  // "3-" has nothing after the dash; that reads as 0, and a last page that is not above 0 becomes
  // 99999, meaning no upper end.
  EXPECT_EQ(record->lastSelectablePage, 99999u);
  record->outputMode = 0x200;          // changed: the key takes the new value
  // One zero byte is enough: a text field counts as unset when its first byte is zero, whatever
  // follows.
  record->overlayFile[0] = 0;          // cleared text: the key goes
  record->pageSelection = 0;           // page selection off: PRTPAGE goes
  record->copies = 2;                  // set without a key: the key is added
  std::strcpy(record->printerDevice, " LPT2: ");  // blanks at the ends survive in quotes
  ASSERT_EQ(DolpEnvSaveFile(record, nullptr, "C:\\env\\changed.env", -1, 1, 1, &detail), 0);
  // The changed number comes back in decimal, 0x200 as 512, since encodeValue does not keep the
  // hex form. Keys already in the file hold their places, and new ones are appended in the order
  // of kFieldKeys, so PRTDEV comes before COPYG although copies was set first.
  EXPECT_EQ(readFile(driveC() / "env" / "changed.env"),
            "STREAMENV   512\r\nTITLE       x\r\nPRTDEV      \" LPT2: \"\r\nCOPYG       2\r\n");
  DolpEnvRecord* again = DolpEnvOpenEx(nullptr, nullptr, "C:\\env\\changed.env", nullptr, nullptr, 1,
                                       &detail, nullptr);
  ASSERT_NE(again, nullptr);
  // Trimming stops at the quotes, and only then is the enclosing pair removed, so the inner blanks
  // survive the round trip.
  EXPECT_STREQ(again->printerDevice, " LPT2: ");
  EXPECT_EQ(again->outputMode, 0x200);
  EXPECT_EQ(DolpEnvClose(again, nullptr, &detail), 0);
  EXPECT_EQ(DolpEnvClose(record, nullptr, &detail), 0);
}

TEST(PrintEnvironment, OpenFailuresGiveTheirDetails) {
  DWORD detail = 0;
  EXPECT_EQ(DolpEnvOpenEx(nullptr, nullptr, "C:\\env\\missing.env", nullptr, nullptr, 1, &detail,
                          nullptr),
            nullptr);
  EXPECT_EQ(detail, static_cast<DWORD>(DOLPENV_DETAIL_FILE));
  // The first line is valid; the second has a key without a value, which parseLine rejects, and
  // one such line makes the whole open fail.
  writeFile(driveC() / "env" / "bad.env", "PRTNAME Laser\r\nLONELYWORD\r\n");
  EXPECT_EQ(DolpEnvOpenEx(nullptr, nullptr, "C:\\env\\bad.env", nullptr, nullptr, 1, &detail, nullptr),
            nullptr);
  EXPECT_EQ(detail, static_cast<DWORD>(DOLPENV_DETAIL_FORMAT));
  // Read switch 0: an empty record, whatever the name.
  DolpEnvRecord* empty = DolpEnvOpenEx(nullptr, nullptr, nullptr, nullptr, nullptr, 0, &detail, nullptr);
  ASSERT_NE(empty, nullptr);
  // Both outputs start with values that are not the answer, so the count of 0 must come from the
  // call itself.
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
  // The name takes all 16 bytes copied, so the conversion has to limit the length itself and
  // terminate the text in the record.
  std::memcpy(table->printerName, "SIXTEEN-CHAR-PRN", 16);  // no terminating zero
  ASSERT_EQ(DolpEnvConv(record, nullptr, table.get(), nullptr, &detail), 0);
  EXPECT_STREQ(record->printerName, "SIXTEEN-CHAR-PRN");

  DolpEnvRecord* copy = DolpEnvOpenEx(nullptr, nullptr, nullptr, nullptr, nullptr, 0, &detail, nullptr);
  // The length 3 leaves out the terminating zero. Writing before the next conversion lets the copy
  // show that a value set by key travels with the record.
  ASSERT_EQ(DolpEnvWrite(record, "MEDSUF", "pmd", 3, &detail), 0);
  ASSERT_EQ(DolpEnvConv(copy, nullptr, record, nullptr, &detail), 0);
  EXPECT_STREQ(copy->formSuffix, "pmd");
  // No file was read here: the name came in through the table, went on to the copy, and must still
  // answer by its key.
  EXPECT_EQ(valueOf(copy, "PRTNAME"), "SIXTEEN-CHAR-PRN");
  // Each record needs an entry list of its own, because the two are changed and closed separately.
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
  // With neither STREAM nor STREAMFILE set, the answer is the name passed in.
  EXPECT_EQ(DolpEnvCheckFile(record, nullptr, "PRTFILE", -1, "", nullptr, answer, &detail), 0);
  EXPECT_STREQ(answer, "PRTFILE");
  // The folder must exist before the check at page_1.pdf; the last case uses a folder that was not
  // created and expects a refusal.
  fs::create_directories(driveC() / "out");
  ASSERT_EQ(DolpEnvWrite(record, "STREAM", "2", 1, &detail), 0);
  ASSERT_EQ(DolpEnvWrite(record, "STREAMFILE", "C:\\out\\page.pdf", 15, &detail), 0);
  // Passing 1 where the call above passes -1 puts "_1" before the extension.
  EXPECT_EQ(DolpEnvCheckFile(record, nullptr, "PRTFILE", 1, "", nullptr, answer, &detail), 0);
  EXPECT_STREQ(answer, "C:\\out\\page_1.pdf");
  ASSERT_EQ(DolpEnvWrite(record, "STREAMFILE", "C:\\nowhere\\page.pdf", 19, &detail), 0);
  EXPECT_EQ(DolpEnvCheckFile(record, nullptr, "PRTFILE", -1, "", nullptr, answer, &detail), -1);
  EXPECT_EQ(detail, static_cast<DWORD>('<'));
  EXPECT_EQ(DolpEnvClose(record, nullptr, &detail), 0);
}

// PRTPAGE's range becomes the page-selection bitmap: bit 7 of byte 0 on,
// page n at bit 7 - (n mod 8) of byte n / 8.
TEST(PrintEnvironment, PageRangeFillsTheSelectionBitmap) {
  struct Case {
    const char* range;
    DWORD first, last;
  };
  // Worked bytes: "2-3" gives byte 0 the bits 0x20 and 0x10, with 0x80 on top, so 0xB0. "1-9"
  // crosses a byte: byte 0 is 0xFF and byte 1 is 0xC0 for pages 8 and 9. "7-" runs to the end of
  // the bitmap.
  for (const Case& c : {Case{"2-3", 2, 3}, Case{"7-", 7, 99999}, Case{"1-9", 1, 9}}) {
    writeFile(driveC() / "env" / "pages.env", std::string("PRTPAGE     ") + c.range + "\r\n");
    DWORD detail = 0;
    DolpEnvRecord* record = DolpEnvOpenEx(nullptr, nullptr, "C:\\env\\pages.env", nullptr, nullptr, 1,
                                          &detail, nullptr);
    ASSERT_NE(record, nullptr) << detail;
    const BYTE* bits = record->pageSelectionBitmap;
    // This bit is in the place of page 0 and is set for every range, so the loop below starts at
    // page 1.
    EXPECT_TRUE(bits[0] & 0x80) << c.range;
    for (DWORD page = 1; page < 8 * DOLPENV_PAGE_BITMAP_SIZE; ++page) {
      const bool on = bits[page / 8] & (0x80 >> (page % 8));
      // ASSERT ends the test at the first wrong page; EXPECT could report thousands of them.
      ASSERT_EQ(on, page >= c.first && page <= c.last) << c.range << " page " << page;
    }
    DolpEnvClose(record, nullptr, &detail);
  }
}

}  // namespace
