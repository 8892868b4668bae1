// The destination attribute files: names, sections and keys read back
// through the script library, failures that leave nothing behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "destination_edits.h"
#include "engine.h"
#include "engine_fixture.h"
#include "q9tvmi00/q9tvmi00.h"
#include "q9tvmp11/q9tvmp11.h"
#include "q9tvscr1/script.h"
#include "w32base/testapi.h"
#include "w32base/w32base.h"

namespace {

namespace fs = std::filesystem;

// Stands for a key the script library reports with a negative length. A key that is present but
// empty reads as "", so the two cases stay distinct in the comparisons.
constexpr const char* kAbsent = "<absent>";

// Gives a test its own folder with an environment file, a path for the script and a request of
// type 1 that asks for the job file as well. A test changes the request, calls PrMACreateFile and
// reads the results back with key(), mapinfo() or content().
class DestinationFiles : public zun1test::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // The scale outlives the test unless it is set back; EngineTest::TearDown returns it to 1.
    ZunTestSetSleepScale(0);
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    // GetTempPathA ends its path with a backslash, so none is added here. The test's name in the
    // folder name keeps the tests of this suite out of each other's listings.
    folder_ = std::string(temp) + "prma_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    CreateDirectoryA(folder_.c_str(), nullptr);
    env_path_ = folder_ + "\\PVE1.tmp";
    // Tests rely on these values: PRTDRV and MEDDIR are carried into the print file, PRTID gives
    // way to the title, and FORMKIND decides how paper bins are written. A test that needs other
    // values overwrites the file before it calls the engine.
    write(env_path_,
          "PRTID       old\nPRTDRV      \"EnvPrinter\"\nPRTNAME     x\nFORMKIND    F\nMEDDIR      C:\\forms\n"
          "OVLPDIR     C:\\ovl\nOVLPNAME    over\nOVLPSUF     ovd\nCOPYG       2\n");
    script_path_ = folder_ + "\\report.zun";
    request_.dwType = 1;
    request_.dwRequest = PRMA_REQUEST_VALID | PRMA_REQUEST_JOB;
    // The request holds bare pointers into script_path_ and env_path_. Changing either string
    // after this point could leave them dangling; rewriting the file's content is fine.
    request_.pScriptPath = script_path_.c_str();
    request_.pPrintEnvPath = env_path_.c_str();
    request_.pDefaultTitle = "Sales";
    request_.pDefaultMediaDir = "C:\\media";
  }
  void TearDown() override {
    // Failure rules go first, or a rule left by the test could strike the deletions below. The
    // engine then drops its result files, the rest of the folder is swept, and RemoveDirectoryA
    // comes last because it needs an empty folder.
    ZunTestClearFailures();
    PrMADeleteFile(&request_);
    for (const std::string& name : listing()) DeleteFileA((folder_ + "\\" + name).c_str());
    RemoveDirectoryA(folder_.c_str());
    EngineTest::TearDown();
  }
  static void write(const std::string& path, const std::string& text) {
    // CREATE_ALWAYS empties an existing file, so a test can call write() again on the same path to
    // replace a script or environment file between two engine calls.
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
  }
  void script(const std::string& text) { write(script_path_, text); }
  // Collects names into a set, so two listings compare equal whatever order the search returns. A
  // folder that cannot be searched gives an empty set.
  std::set<std::string> listing() const {
    std::set<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((folder_ + "\\*").c_str(), &found);
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
      // Skipping directories also drops the "." and ".." entries, which would otherwise spoil the
      // exact comparisons.
      if (!(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.insert(found.cFileName);
    } while (FindNextFileA(find, &found));
    FindClose(find);
    return names;
  }
  // A key of a result file, as the script library reads it back.
  std::string key(int file, int section, const char* name) {
    // A missing file and a failed open get texts of their own, so a test that expects kAbsent
    // cannot pass because the whole file is missing.
    if (!request_.pResultPath[file]) return "<no file>";
    const LONG h = PrScriptOpen(request_.pResultPath[file], file == 0 ? 0x408 : 8);
    if (h == PRSCRIPT_NO_HANDLE) return "<open failed>";
    char buffer[4096];
    const int length = PrScriptGetKeyValue(h, section, 0, name, buffer, sizeof buffer, 0);
    // Closed before the length is judged, so the absent case does not leave the result file open
    // either.
    PrScriptClose(h, 0x1000000);
    return length < 0 ? kAbsent : buffer;
  }
  // Joins the two strings of a MAPINFO entry with a bar, for example "F|Tray 2". It does not check
  // the path or the handle as key() does, so call it after PrMACreateFile has returned 0.
  std::string mapinfo(const char* name) {
    const LONG h = PrScriptOpen(request_.pResultPath[0], 0x408);
    char first[256], second[256];
    const int length = PrScriptGetMAPINFO(h, 1, 0, name, first, sizeof first, second, sizeof second, 0);
    PrScriptClose(h, 0x1000000);
    return length < 0 ? kAbsent : std::string(first) + "|" + second;
  }
  // Returns the raw bytes of a file, for checks that key() cannot make, such as line ends and the
  // exact spelling of numbered keys.
  static std::string content(const char* path) {
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    std::string text(GetFileSize(file, nullptr), '\0');
    DWORD read = 0;
    ReadFile(file, text.data(), static_cast<DWORD>(text.size()), &read, nullptr);
    CloseHandle(file);
    return text;
  }
  // The engine names result files after the environment file with a number added, so base(0) is
  // "PVE1.tmp0".
  std::string base(int n) const { return "PVE1.tmp" + std::to_string(n); }

  // These strings own the text that request_ points to and must live as long as it does.
  std::string folder_, env_path_, script_path_;
  PrMAParam request_{};
};

TEST_F(DestinationFiles, PrinterRunWithJobFile) {
  script("[ENVIRONMENT]\nCOMMENT monthly\n[JOB]\ntitle=old\nsavemode=1\ncopynum=5\n");
  // The exclamation mark sends the copies to the job file: copynum becomes 3 in place of the
  // script's 5, and COPYG is missing from the print file.
  request_.pCopies = "!3";
  ASSERT_EQ(PrMACreateFile(&request_), 0);
  EXPECT_EQ(listing(), (std::set<std::string>{"PVE1.tmp", "report.zun", base(0), base(1)}));
  EXPECT_EQ(std::string(request_.pResultPath[0]), folder_ + "\\" + base(0));
  EXPECT_EQ(std::string(request_.pResultPath[1]), folder_ + "\\" + base(1));
  for (int i = 2; i < 6; ++i) EXPECT_EQ(request_.pResultPath[i], nullptr);
  // The default title replaces both PRTID "old" of the environment file and title=old of the
  // script. The print file holds it in quotes, the job file without.
  EXPECT_EQ(key(0, 1, "PRTID"), "\"Sales\"");
  EXPECT_EQ(key(0, 1, "PRTDRV"), "\"EnvPrinter\"");
  // PRTNAME, COPYG and OVLPNAME all stand in the environment file, so their absence shows that
  // they are dropped and not merely unset.
  EXPECT_EQ(key(0, 1, "PRTNAME"), kAbsent);
  EXPECT_EQ(key(0, 1, "COPYG"), kAbsent);
  EXPECT_EQ(key(0, 1, "MEDIADIR"), "\"C:\\media\"");
  EXPECT_EQ(key(0, 1, "MEDCNT"), "1");
  EXPECT_EQ(key(0, 1, "QUALITYPRT"), "Y");
  EXPECT_EQ(key(0, 1, "OVLPNAME"), kAbsent);
  EXPECT_EQ(key(0, 1, "SUPLY"), "NO");
  EXPECT_EQ(key(1, 9, "copynum"), "3");
  EXPECT_EQ(key(1, 9, "printmode"), "@SPOOL");
  EXPECT_EQ(key(1, 9, "hresumeflag"), "@NO");
  EXPECT_EQ(key(1, 9, "savemode"), kAbsent);
  EXPECT_EQ(key(1, 9, "title"), "Sales");
  // COMMENT comes from the script's ENVIRONMENT section but ends up in the job file.
  EXPECT_EQ(key(1, 9, "comment"), "monthly");
  EXPECT_EQ(key(1, 9, "delabnormaljob"), "@YES");
  // PrMACreateFile also reports back through the request: these three fields are results, not
  // input.
  EXPECT_EQ(request_.dwHoldFlags, 0u);
  EXPECT_EQ(request_.dwCompactType, 1u);
  EXPECT_EQ(request_.dwPrintSideNo, 1u);
  // Deletion removes both result files and clears the path, while the script and the environment
  // file stay.
  PrMADeleteFile(&request_);
  EXPECT_EQ(listing(), (std::set<std::string>{"PVE1.tmp", "report.zun"}));
  EXPECT_EQ(request_.pResultPath[0], nullptr);
}

TEST_F(DestinationFiles, CopiesGoToPrinterOrJob) {
  script("[JOB]\ntitle=t\n");
  const struct {
    const char* copies;
    DWORD mode;
    const char* copyg;
    const char* copynum;
  } cases[] = {{"!3", 0, kAbsent, "3"}, {"3", 0, "3", kAbsent}, {"3", PRMA_MODE_NO_COPIES, kAbsent, kAbsent}};
  // The same number takes three ways: "!3" goes to copynum, "3" goes to COPYG, and "3" with
  // PRMA_MODE_NO_COPIES goes to neither. The environment file's COPYG 2 does not come through in
  // the two cases that expect it absent.
  for (const auto& c : cases) {
    request_.pCopies = c.copies;
    request_.dwMode = c.mode;
    ASSERT_EQ(PrMACreateFile(&request_), 0) << c.copies;
    EXPECT_EQ(key(0, 1, "COPYG"), c.copyg) << c.copies << " " << c.mode;
    EXPECT_EQ(key(1, 9, "copynum"), c.copynum) << c.copies << " " << c.mode;
    PrMADeleteFile(&request_);
  }
  request_.pCopies = "1000";
  // The last case left PRMA_MODE_NO_COPIES set. It is cleared so that 1000 copies are refused
  // while copies count.
  request_.dwMode = 0;
  EXPECT_EQ(PrMACreateFile(&request_), -2);
  EXPECT_EQ(listing(), (std::set<std::string>{"PVE1.tmp", "report.zun"}));
}

TEST_F(DestinationFiles, NamesSkipExistingFiles) {
  script("[JOB]\n");
  write(folder_ + "\\" + base(0), "kept");
  ASSERT_EQ(PrMACreateFile(&request_), 0);
  // With number 0 taken, file 0 gets number 1 and file 1 gets number 2. The number in a name is
  // therefore not the index in pResultPath; take the path from the request.
  EXPECT_EQ(std::string(request_.pResultPath[0]), folder_ + "\\" + base(1));
  EXPECT_EQ(std::string(request_.pResultPath[1]), folder_ + "\\" + base(2));
  DeleteFileA((folder_ + "\\" + base(0)).c_str());
}

TEST_F(DestinationFiles, RefusedRequestsCreateNothing) {
  script("[JOB]\n");
  const std::set<std::string> before = listing();
  // Each refusal starts from a fresh copy of the good request with one field changed, so the -2
  // has a single cause. The final listing covers all the calls together.
  PrMAParam bad = request_;
  bad.dwType = 9;
  EXPECT_EQ(PrMACreateFile(&bad), -2);
  bad = request_;
  bad.dwRequest = PRMA_REQUEST_JOB;
  EXPECT_EQ(PrMACreateFile(&bad), -2);
  bad = request_;
  bad.dwFileOutputKind = 3;
  EXPECT_EQ(PrMACreateFile(&bad), -2);
  EXPECT_EQ(PrMACreateFile(nullptr), -2);
  EXPECT_EQ(listing(), before);
}

TEST_F(DestinationFiles, MissingSourceAttributeFile) {
  script("[JOB]\n");
  const std::string missing = folder_ + "\\missing.atr";
  // The file named here does not exist. The call fails with -6, leaves no print file behind and
  // leaves all result paths null.
  request_.pSourceAttrFile[1] = missing.c_str();
  const std::set<std::string> before = listing();
  EXPECT_EQ(PrMACreateFile(&request_), -6);
  EXPECT_EQ(listing(), before);
  for (char* path : request_.pResultPath) EXPECT_EQ(path, nullptr);
}

TEST_F(DestinationFiles, InjectedFailuresLeaveTheFolderAsItWas) {
  script("[JOB]\ntitle=t\n");
  const std::set<std::string> before = listing();
  for (const char* call : {"CreateFileA", "CopyFileA", "WriteFile", "MoveFileExA"}) {
    // The CopyFileA round names the script as a source attribute file so that there is something
    // to copy; the other rounds go without.
    request_.pSourceAttrFile[1] = std::strcmp(call, "CopyFileA") == 0 ? script_path_.c_str() : nullptr;
    // Fails the first to the sixth call of the function in turn, one per run, so the error strikes
    // at a different stage each time.
    for (int k = 1; k <= 6; ++k) {
      ZunTestClearFailures();
      ZunTestFailCall(call, k, ERROR_ACCESS_DENIED);
      const int code = PrMACreateFile(&request_);
      // Cleared before PrMADeleteFile runs, so the rule cannot disturb the clean-up that the
      // listing below depends on.
      ZunTestClearFailures();
      // Code 0 is allowed here, for instance when the engine makes fewer than k such calls. The
      // results are then deleted, so the same folder check fits success and failure.
      if (code == 0) {
        PrMADeleteFile(&request_);
      } else {
        for (char* path : request_.pResultPath) EXPECT_EQ(path, nullptr);
      }
      EXPECT_EQ(listing(), before) << call << " " << k << " code " << code;
    }
  }
}

TEST_F(DestinationFiles, PaperBins) {
  script("[PRINTER]\n");
  request_.dwRequest = PRMA_REQUEST_VALID;
  // With FORMKIND F the bin h2 is written as CF, and a mapped bin name adds the entry "F|Tray 2".
  // With FORMKIND C the bin itself is written, in capitals, as H2.
  request_.pPaperBin = "h2";
  ASSERT_EQ(PrMACreateFile(&request_), 0);
  EXPECT_EQ(key(0, 1, "SUPLY"), "CF");
  EXPECT_EQ(mapinfo("MAPINFO FORMKIND"), kAbsent);
  PrMADeleteFile(&request_);
  request_.pMappedPaperBin = "Tray 2";
  ASSERT_EQ(PrMACreateFile(&request_), 0);
  EXPECT_EQ(key(0, 1, "SUPLY"), "CF");
  EXPECT_EQ(mapinfo("MAPINFO FORMKIND"), "F|Tray 2");
  PrMADeleteFile(&request_);
  // The environment file is read anew by the next call, so rewriting it is enough to change the
  // form kind.
  write(env_path_, "FORMKIND    C\n");
  request_.pMappedPaperBin = nullptr;
  ASSERT_EQ(PrMACreateFile(&request_), 0);
  EXPECT_EQ(key(0, 1, "SUPLY"), "H2");
  EXPECT_EQ(mapinfo("MAPINFO SUPLY"), kAbsent);
}

TEST_F(DestinationFiles, FaxReceiversFromAFile) {
  script("[FAX]\nRECEIVER0001=old\n[FAX JOB]\n");
  std::string lines;
  // 5000 receivers are more than the file takes: entries run from RECEIVER0001 to RECEIVER4095,
  // the rest are dropped without an error, and RECEIVERS holds 4095.
  for (int i = 1; i <= 5000; ++i) lines += "fax" + std::to_string(i) + "\n";
  const std::string list = folder_ + "\\receivers.txt";
  write(list, lines);
  request_.dwType = 3;
  request_.dwRequest = PRMA_REQUEST_VALID | PRMA_REQUEST_JOB | PRMA_REQUEST_FAX;
  request_.pFaxReceiverFile = list.c_str();
  request_.pFaxSender = "me";
  ASSERT_EQ(PrMACreateFile(&request_), 0);
  const std::string text = content(request_.pResultPath[3]);
  EXPECT_EQ(text.find("RECEIVER=old"), std::string::npos);
  // The list has bare line feeds, but the result file ends its lines with CR LF. The text after
  // substr shows the start of the file if the check fails.
  EXPECT_NE(text.find("RECEIVER0001=fax1\r\n"), std::string::npos) << text.substr(0, 200);
  EXPECT_NE(text.find("RECEIVER4095=fax4095\r\n"), std::string::npos);
  EXPECT_EQ(text.find("RECEIVER4096"), std::string::npos);
  EXPECT_EQ(key(3, 15, "RECEIVERS"), "4095");
  EXPECT_EQ(key(3, 15, "SENDER"), "me");
  EXPECT_EQ(key(3, 15, "COVERSHEET"), "@YES");
  EXPECT_EQ(key(1, 9, "pcode"), "@NO");
  // The environment file names EnvPrinter, yet this fax run does not take over its PRTDRV.
  EXPECT_EQ(key(0, 1, "PRTDRV"), kAbsent);
}

TEST_F(DestinationFiles, ConnectionsSplitAtCommas) {
  script("[ENVIRONMENT]\nPDFNOTESDRV nd\n[NOTES]\nUser=u\n");
  request_.dwType = 4;
  request_.dwRequest = PRMA_REQUEST_VALID | PRMA_REQUEST_DELIVERY;
  // Blanks around the parts are cut and the values are written in quotes. Three parts are too many
  // for this connection and give -2.
  request_.pNotesConnection = " alice , server1 ";
  ASSERT_EQ(PrMACreateFile(&request_), 0);
  EXPECT_EQ(key(4, 17, "User"), "\"alice\"");
  EXPECT_EQ(key(4, 17, "Server"), "\"server1\"");
  PrMADeleteFile(&request_);
  request_.pNotesConnection = "a,b,c";
  EXPECT_EQ(PrMACreateFile(&request_), -2);
  script("[CORVANEL]\nUser=kept\n");
  request_.dwType = 5;
  // The order here is password, user, server. The empty middle part leaves the script's User=kept
  // as it stands, without quotes. pNotesConnection still holds the refused "a,b,c", which does not
  // matter to type 5.
  request_.pGroupwareConnection = "secret,,host";
  ASSERT_EQ(PrMACreateFile(&request_), 0);
  EXPECT_EQ(key(4, 19, "Password"), "\"secret\"");
  EXPECT_EQ(key(4, 19, "User"), "kept");
  EXPECT_EQ(key(4, 19, "Server"), "\"host\"");
}

TEST_F(DestinationFiles, ArchiveNeedsADriver) {
  script("[Ostrav]\nTITLE=x\n");
  request_.dwType = 2;
  request_.dwRequest = PRMA_REQUEST_VALID | PRMA_REQUEST_ARCHIVE;
  const std::set<std::string> before = listing();
  // PRTDRV of the environment file does not serve as the archive driver: without QKDRV in the
  // script the call fails with -3.
  EXPECT_EQ(PrMACreateFile(&request_), -3);
  EXPECT_EQ(listing(), before);
  script("[ENVIRONMENT]\nQKDRV qk\n[Ostrav]\nTITLE=x\n");
  request_.pArchiveDate = "20261219";
  ASSERT_EQ(PrMACreateFile(&request_), 0);
  // The eight digits come back as a Japanese date in CP932, hence the conversion of the expected
  // text.
  EXPECT_EQ(key(2, 10, "DATE"), zun1test::sjis("2026年12月19日"));
  EXPECT_EQ(key(2, 10, "DATE-TYPE"), "4");
  EXPECT_EQ(key(0, 1, "STREAM"), "QK");
  // The print file refers to the archive file by its full path in quotes, so the two belong
  // together and file 2 must not be moved on its own.
  EXPECT_EQ(key(0, 1, "STREAMENV"), "\"" + std::string(request_.pResultPath[2]) + "\"");
}

TEST_F(DestinationFiles, PdfFileValues) {
  script("[ENVIRONMENT]\n[FILE]\nFolder=C:\\out\n[MF-PDF]\n");
  request_.dwType = 6;
  request_.dwRequest = PRMA_REQUEST_VALID | PRMA_REQUEST_PDF;
  request_.pPdfEmbed = "font+vud";
  request_.pPdfOpenPassword = "open-secret";
  request_.cPdfPrint = 2;
  ASSERT_EQ(PrMACreateFile(&request_), 0);
  // The request's embed value is written in capitals. Of the values below, PDF-MODIFY is not set
  // by the test and shows what the engine fills in.
  EXPECT_EQ(key(5, 30, "PDF-EMBED"), "FONT+VUD");
  EXPECT_EQ(key(5, 30, "PDF-OPENPWD"), "open-secret");
  EXPECT_EQ(key(5, 30, "PDF-PRINT"), "OFF");
  EXPECT_EQ(key(5, 30, "PDF-MODIFY"), "ON");
  EXPECT_EQ(key(0, 1, "STREAM"), "PDF");
  EXPECT_EQ(key(0, 1, "STREAMFILE"), "\"C:\\out\"");
}

// The file destination's PDF route end to end: the print attribute file
// that names the PDF stream (STREAM PDF) opens a print session of the form
// library whose pages become the PDF file of the script's FILE section,
// which qpdf finds sound and pdftotext reads back.
TEST_F(DestinationFiles, TheFileDestinationPrintsItsPdf) {
  // Below ZUN_HOME, drive_c stands for drive C:, so C:\out\web.pdf in the script and the path in
  // pdf are the same file.
  const fs::path home = std::getenv("ZUN_HOME");
  fs::create_directories(home / "drive_c" / "out");
  fs::create_directories(home / "drive_c" / "forms");
  fs::copy_file(home / "pdf" / "graf2pdf.ini", home / "drive_c" / "out" / "graf2pdf.ini",
                fs::copy_options::overwrite_existing);
  fs::copy_file(ZUN_SAMPLE_REPORTS "/invoice/invoice.pmd", home / "drive_c" / "forms" / "INVOICE.pmd",
                fs::copy_options::overwrite_existing);
  const fs::path pdf = home / "drive_c" / "out" / "web.pdf";
  // A PDF from an earlier run would satisfy the exists check below, so it is removed first.
  fs::remove(pdf);
  write(env_path_, "PRTNAME     Files\nMEDDIR      C:\\forms\nMEDSUF      pmd\nPDFSETTING  C:\\out\\graf2pdf.ini\n");
  script("[ENVIRONMENT]\n[FILE]\nFolder=C:\\out\\web.pdf\n[MF-PDF]\n");
  request_.dwType = 6;
  request_.dwRequest = PRMA_REQUEST_VALID | PRMA_REQUEST_PDF;
  request_.dwFileOutputKind = 1;
  ASSERT_EQ(PrMACreateFile(&request_), 0);
  ASSERT_EQ(key(0, 1, "STREAM"), "PDF");

  WORD rc = 0;
  void* session = ps_open(request_.pResultPath[0], 0, &rc, nullptr);
  ASSERT_NE(session, nullptr) << std::hex << rc;
  // The invoice's detail: its fields behind their 5-byte attribute areas.
  std::string record(122, ' ');
  // Each replacement is as long as the text it covers, which keeps the record at 122 bytes. The
  // gaps are the attribute areas: the field at 80 takes 4 bytes, 5 more follow, and the next field
  // starts at 89; 89 + 6 + 5 gives 100.
  record.replace(44, 6, "C00042");
  record.replace(80, 4, "0007");
  record.replace(89, 6, "000250");
  record.replace(100, 8, "00001750");
  ASSERT_EQ(ps_set_formatsize(session, "INVOICE", int(record.size())), 0);
  EXPECT_EQ(ps_write_partition(session, "DE", 0, 1, record.data()), 0) << std::hex << ps_get_return_code(session);
  // The session is closed before the PDF is looked at, and its return code is shown if closing
  // fails.
  EXPECT_EQ(ps_close(session, &rc), 0) << std::hex << rc;

  ASSERT_TRUE(fs::exists(pdf));
  EXPECT_EQ(std::system(("qpdf --check '" + pdf.string() + "' > /dev/null").c_str()), 0);
  std::string text;
  FILE* pipe = popen(("pdftotext -layout '" + pdf.string() + "' -").c_str(), "r");
  // If popen fails, the loop is skipped and text stays empty, so the searches below fail instead
  // of the test crashing.
  for (char buffer[4096]; pipe && std::fgets(buffer, sizeof buffer, pipe);) text += buffer;
  if (pipe) pclose(pipe);
  EXPECT_NE(text.find("C00042"), std::string::npos) << text;
  EXPECT_NE(text.find("1,750"), std::string::npos) << text;  // edited as the sample form says
  // The PDF lies outside folder_, where TearDown does not look.
  fs::remove(pdf);
}

TEST_F(DestinationFiles, HoldResumeTimeWithDays) {
  script("[PRPRINT FLAG]\nJOB-PRTMODE=1\n[JOB]\nhresumeflag=@YES\n");
  const long long clock = 1796000000LL;
  // The layer's clock is set in milliseconds, while the sums below use seconds.
  ZunTestSetClock(clock * 1000);
  // The first four digits are the time, 09:30, and the last three a number of days, 12. From this
  // clock, 30 November 2026 in UTC, that gives 12 December, so in that zone the key reads
  // 093012122026.
  request_.pHoldResumeTime = "0930012";
  ASSERT_EQ(PrMACreateFile(&request_), 0);
  ZunTestRealClock();
  const time_t then = static_cast<time_t>(clock + 12 * 86400);
  char expected[32];
  struct tm local;
  localtime_r(&then, &local);
  std::strftime(expected, sizeof expected, "0930%d%m%Y", &local);
  EXPECT_EQ(key(1, 9, "hresumetime"), expected);
  EXPECT_EQ(key(1, 9, "printmode"), "@HOLD");
  EXPECT_EQ(key(1, 9, "hresumeflag"), "@YES");
  EXPECT_EQ(request_.dwHoldFlags, 3u);
  // The date command works out the same day independently, which guards the expected value itself.
  // Its output ends in a line feed, so only the first 8 characters are compared.
  FILE* date = popen(("date -d @" + std::to_string(clock + 12 * 86400) + " +%d%m%Y").c_str(), "r");
  char text[32] = {};
  ASSERT_NE(date, nullptr);
  ASSERT_NE(fgets(text, sizeof text, date), nullptr);
  pclose(date);
  EXPECT_EQ(std::string("0930") + std::string(text, 8), expected);
}

// A printer key with its bin names; the keeper takes it away again.
void addBinPrinter(zun1test::RegistryKeeper& registry, const char* name, const char* bins) {
  HKEY key = nullptr;
  const std::string path = std::string("SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\") + name;
  // The keeper must hear of the path before the key is created, so that it can tell what was there
  // before.
  registry.keep(path, "Bins");
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
            0);
  // The size includes the closing null, as a REG_SZ value should.
  RegSetValueExA(key, "Bins", 0, REG_SZ, reinterpret_cast<const BYTE*>(bins),
                 static_cast<DWORD>(std::strlen(bins) + 1));
  RegCloseKey(key);
}

TEST_F(DestinationFiles, PrinterBinNames) {
  // The value is a list of number and name pairs. H2 picks the pair with number 2, "Lower tray";
  // AT picks number 7; a lower-case code works too.
  addBinPrinter(registry_, "ZunBinPrinter", "1,Upper tray;2,Lower tray;7,Auto");
  const struct {
    const char* code;
    const char* name;
  } cases[] = {{"H2", "Lower tray"}, {"h1", "Upper tray"}, {"AT", "Auto"}, {"MA", ""}, {"CF", ""}, {"ZZ", ""}};
  for (const auto& c : cases) {
    // Starting from "x" shows that the function empties the name when a code has no bin. It still
    // returns 0, so callers must look at the name.
    std::string name = "x";
    EXPECT_EQ(SubPrMappedPrintBinName("ZunBinPrinter", c.code, &name), 0);
    EXPECT_EQ(name, c.name) << c.code;
  }
  std::string name = "x";
  EXPECT_EQ(SubPrMappedPrintBinName("NoSuchPrinter", "H1", &name), 0);
  EXPECT_EQ(name, "");
}

TEST_F(DestinationFiles, BannerBinFromTheDefaultPrinter) {
  addBinPrinter(registry_, "ZunBannerPrinter", "1,Upper tray;2,Banner tray");
  char saved[512];
  // EngineTest does not restore the profile, so the default printer is saved here and put back by
  // the test itself.
  GetProfileStringA("windows", "device", "", saved, sizeof saved);
  WriteProfileStringA("windows", "device", "ZunBannerPrinter,winspool,PDF:");
  write(env_path_, "FORMKIND    C\n");
  script("[PRPRINT FLAG]\nJOB-BANNERSUPLYFLAG=1\nJOB-BANNERSUPLY=H2\n[JOB]\nbanner=@yes\n");
  const int code = PrMACreateFile(&request_);
  // Restored before the code is asserted, because a failing ASSERT leaves the test at once. A null
  // value removes the entry if there was none before.
  WriteProfileStringA("windows", "device", saved[0] ? saved : nullptr);
  ASSERT_EQ(code, 0);
  // The script's H2 is looked up among the bins of the default printer, where number 2 is "Banner
  // tray", and the name is written instead of the code.
  EXPECT_EQ(key(1, 9, "bannersuply"), "Banner tray");
  PrMADeleteFile(&request_);
  write(env_path_, "FORMKIND    F\n");  // continuous forms take no banner bin
  ASSERT_EQ(PrMACreateFile(&request_), 0);
  EXPECT_EQ(key(1, 9, "bannersuply"), kAbsent);
}

// Passwords reach their files and never the operation log, also when the
// call fails after writing them.
TEST_F(DestinationFiles, PasswordsStayOutOfTheLog) {
  script("[ENVIRONMENT]\nPDFRQDRV d\n[CORVANEL]\n");
  request_.dwType = 5;
  request_.dwRequest = PRMA_REQUEST_VALID | PRMA_REQUEST_DELIVERY | PRMA_REQUEST_PDF;
  request_.pGroupwareConnection = "GroupSecret1,user,server";
  request_.pPdfOpenPassword = "PdfSecret2";
  ASSERT_EQ(PrMACreateFile(&request_), 0);
  EXPECT_EQ(key(4, 19, "Password"), "\"GroupSecret1\"");
  EXPECT_EQ(key(5, 30, "PDF-OPENPWD"), "PdfSecret2");
  PrMADeleteFile(&request_);
  // The second rename fails, so the call breaks off with -7 at a point where the new files have
  // already been written.
  ZunTestFailCall("MoveFileExA", 2, ERROR_DISK_FULL);
  EXPECT_EQ(PrMACreateFile(&request_), -7);
  // EngineTest::SetUp clears the operation log, so these records cover the successful and the
  // failing call. Both passwords contain "Secret", which lets one search find either.
  for (const qalg::Record& r : qalg::readOperationLog())
    for (const qalg::Value& v : r.values) {
      EXPECT_EQ(v.text.find("Secret"), std::string::npos) << std::hex << r.event << " " << v.text;
    }
}

// One expected value, with file and section numbered as key() takes them. A value of kAbsent means
// that the key must be missing.
struct SampleKey {
  int file;
  int section;
  const char* key;
  const char* value;
};

// A sample script with the type and request bits it is run with, and the keys to check afterwards.
struct SampleCase {
  const char* script;
  DWORD type;
  DWORD request;
  std::vector<SampleKey> keys;
};

// The sample scripts of every destination type and the keys their files get.
TEST_F(DestinationFiles, SampleScriptsOfEveryType) {
  const DWORD all = PRMA_REQUEST_VALID | PRMA_REQUEST_JOB;
  const std::vector<SampleCase> cases = {
      {"printer.zun",
       1,
       all,
       {{1, 9, "printmode", "@HOLD"},
        {1, 9, "sendmsghost", "host1"},
        {1, 9, "savemode", "@SAVE"},
        {1, 9, "savetime", kAbsent},
        {1, 9, "saveday", kAbsent},
        {1, 9, "pcodestr", kAbsent},
        {1, 9, "hresumeflag", "@NO"},
        {1, 9, "comment", "monthly sales"},
        {1, 9, "title", "Sales"},
        {0, 1, "COPYG", "2"},
        {0, 1, "STREAM", kAbsent}}},
      {"archive.zun",
       2,
       all | PRMA_REQUEST_ARCHIVE,
       {{1, 9, "printmode", "@SPOOL"},
        {1, 9, "hresumeflag", "@NO"},
        {0, 1, "PRTDRV", "\"ArchiveDriver\""},
        {0, 1, "STREAM", "QK"},
        {0, 1, "COPYG", kAbsent},
        {2, 10, "TERM", "30"},
        {2, 10, "DELTYPE", "1"},
        {2, 10, "TOL-FLG", "1"},
        {2, 10, "TOL-REC", "rec"},
        {2, 10, "TOL-OVL", "2"},
        {2, 10, "TITLE", "Sales"},
        {2, 10, "OVL-NAME", "C:\\ovl\\over.ovd"},
        {2, 15, "SENDER", "archive"},
        {2, 15, "COVERSHEET", "@YES"},
        {2, 15, "HEADER", "@OUTSIDE"}}},
      {"fax.zun",
       3,
       all | PRMA_REQUEST_FAX,
       {{1, 9, "printmode", "@SPOOL"},
        {1, 9, "savemode", kAbsent},
        {1, 9, "pcode", "@NO"},
        {0, 1, "PRTDRV", "\"FaxDriver\""},
        {3, 15, "RECEIVERS", "1"}}},
      {"notes.zun",
       4,
       all | PRMA_REQUEST_DELIVERY,
       {{4, 17, "Proxy", "proxy1"}, {4, 17, "Title", kAbsent}, {0, 1, "PRTDRV", "\"NotesDriver\""}}},
      {"groupware.zun", 5, all | PRMA_REQUEST_DELIVERY, {{4, 19, "Proxy", kAbsent}, {1, 9, "pcode", "@NO"}}},
      {"file.zun",
       6,
       all | PRMA_REQUEST_DELIVERY | PRMA_REQUEST_PDF,
       {{0, 1, "STREAM", "PDF"},
        {0, 1, "STREAMFILE", "\"C:\\out\""},
        {0, 1, "PRTDRV", "\"EnvPrinter\""},
        {4, 21, "Folder", "C:\\out"},
        {5, 30, "PDF-EMBED", "font"},
        {5, 30, "PDF-DIRCREATE", "ON"},
        {5, 30, "PDF-TITLE", "Sales"}}},
      {"email.zun",
       7,
       all | PRMA_REQUEST_DELIVERY,
       {{4, 23, "AttachLimit", kAbsent}, {0, 1, "PRTDRV", "\"MailDriver\""}}},
      {"application.zun", 8, all, {{1, 9, "pcode", "@NO"}, {0, 1, "PRTDRV", "\"AplDriver\""}}},
  };
  for (const SampleCase& c : cases) {
    std::ifstream in(std::string(ZUN_ATTRIBUTE_SAMPLES) + "/" + c.script, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    // A sample that cannot be opened reads as empty text. Stopping here keeps that from looking
    // like a fault of the engine.
    ASSERT_FALSE(text.str().empty()) << c.script;
    script(text.str());
    request_.dwType = c.type;
    request_.dwRequest = c.request;
    ASSERT_EQ(PrMACreateFile(&request_), 0) << c.script;
    // File 0 is expected in every run, and file i when bit i - 1 of the request is set: bit 0 asks
    // for file 1, bit 4 for file 5.
    for (int i = 0; i < 6; ++i)
      EXPECT_EQ(request_.pResultPath[i] != nullptr, i == 0 || (c.request & (1u << (i - 1)))) << c.script << " " << i;
    for (const SampleKey& k : c.keys) EXPECT_EQ(key(k.file, k.section, k.key), k.value) << c.script << " " << k.key;
    // The request is used again for the next sample, so its result files are removed first.
    PrMADeleteFile(&request_);
  }
}

// The print environment library reads what the print attribute file holds.
TEST_F(DestinationFiles, PrintFileOpensInThePrintEnvironment) {
  script("[ENVIRONMENT]\n");
  // No job file is asked for, so the copies go to the print file, where the record reads them as
  // 4.
  request_.dwRequest = PRMA_REQUEST_VALID;
  request_.pTitle = "Sales/2026";
  request_.pCopies = "4";
  request_.pMediaDir2 = "C:\\media2";
  request_.pPrinterDriver = "Drv";
  request_.pPrintSide = "Y";
  ASSERT_EQ(PrMACreateFile(&request_), 0);
  DWORD detail = 0;
  DolpEnvRecord* record =
      DolpEnvOpenEx(nullptr, nullptr, request_.pResultPath[0], nullptr, nullptr, 1, &detail, nullptr);
  ASSERT_NE(record, nullptr) << detail;
  // The slash of the title is written as a hyphen, and pTitle wins over the default title. In the
  // same way pMediaDir2 wins over pDefaultMediaDir below.
  EXPECT_STREQ(record->printerId, "Sales-2026");
  EXPECT_STREQ(record->printerType, "Drv");
  EXPECT_EQ(record->copies, 4);
  EXPECT_EQ(record->formLoadWord, 1);
  EXPECT_STREQ(record->formFolder, "C:\\forms");
  EXPECT_STREQ(record->mediaFolder, "C:\\media2");
  EXPECT_STREQ(record->overlayFolder, "C:\\ovl");
  // The overlay folder comes through from the environment file, but the overlay name "over" does
  // not.
  EXPECT_STREQ(record->overlayFile, "");
  EXPECT_NE(record->readDisabled, 0) << "PRTITEMCTL 5";
  EXPECT_EQ(record->paperSource, 0) << "SUPLY NO";
  EXPECT_NE(record->duplexSetting, 256);
  EXPECT_STREQ(record->printerName, "");
  DolpEnvClose(record, nullptr, &detail);
  // Print side "Y" is reported back as 2; the printer run that leaves it unset gets 1.
  EXPECT_EQ(request_.dwPrintSideNo, 2u);
}

}  // namespace
