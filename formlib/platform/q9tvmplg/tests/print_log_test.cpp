// The print log as the print engine's hooks drive it: the DOLMPLOG folder,
// each record kind's file and text, the saved write error and the event log.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "q9tvmplg/q9tvmplg.h"

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as an empty string, so a record that was not written fails
// the text comparison instead of throwing. Binary mode keeps the line ends and trace bytes as they
// are on disk.
std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// text against a pattern where N stands for a decimal digit and X for a
// hexadecimal one.
bool matches(const std::string& text, const std::string& pattern) {
  // Equal length is demanded first: it keeps pattern[i] in range and makes a match cover the whole
  // text, so trailing characters count as a mismatch.
  if (text.size() != pattern.size()) return false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    // The casts matter because isdigit and isxdigit are undefined for negative values, which
    // Shift-JIS bytes would give where char is signed.
    if (pattern[i] == 'N' ? !std::isdigit(static_cast<unsigned char>(c))
        : pattern[i] == 'X' ? !std::isxdigit(static_cast<unsigned char>(c))
                            : c != pattern[i]) {
      return false;
    }
  }
  return true;
}

// Shift-JIS of a UTF-8 text, as the log files hold it.
std::string sjis(const char* utf8) {
  WCHAR wide[512];
  // Length -1 makes both conversions count the terminating NUL, which is why m - 1 is the text's
  // length. A failed conversion yields an empty string.
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide, 512);
  char out[1024];
  int m = WideCharToMultiByte(932, 0, wide, n, out, sizeof out, nullptr, nullptr);
  return std::string(out, m > 0 ? m - 1 : 0);
}

// Each test gets its own folder, named after the test, as DOLMTMP, plus a fresh module table and
// log table. No log folder or saved error is carried from one test to the next, so file counts can
// be exact.
class PrintLog : public testing::Test {
 protected:
  void SetUp() override {
    root = fs::path(std::getenv("ZUN_HOME")) / ("mplg_" + std::string(
                                        testing::UnitTest::GetInstance()->current_test_info()->name()));
    // An interrupted run skips TearDown and may leave its folder behind; an old HED file there
    // would upset the counts and the choice made by logFolder().
    fs::remove_all(root);
    fs::create_directories(root);
    // The variable can still be changed after the log is opened: the saved-error test redirects it
    // later and its trace record then fails. It is therefore still consulted when a record is
    // written.
    SetEnvironmentVariableA("DOLMTMP", root.string().c_str());
    DWORD error = 0;
    module = ExMpModOpen(&error);
    ASSERT_NE(module, nullptr) << error;
    log = MpLog_LibraryOpen(&error);
    ASSERT_NE(log, nullptr) << error;
    // The log table does not get its module by itself; the caller links the two before any hook
    // runs and closes both separately.
    log->moduleContext = module;
    ZunTestSetSleepScale(0);
  }
  // GoogleTest runs this even after a fatal assertion in SetUp, hence the null checks. The log
  // goes first because it points to the module. Clearing the injected failures keeps them from
  // hitting the next test's calls.
  void TearDown() override {
    if (log) MpLog_LibraryClose(log);
    if (module) ExMpModClose(module);
    ZunTestClearFailures();
    fs::remove_all(root);
  }

  fs::path collection() const { return root / "DOLMPLOG"; }
  // The one HED file and its log folder.
  std::vector<fs::path> hedFiles() const {
    std::vector<fs::path> files;
    // directory_iterator throws on a missing folder, and a log that has written nothing has no
    // DOLMPLOG yet; that case is reported as no files.
    if (!fs::exists(collection())) return files;
    for (const auto& e : fs::directory_iterator(collection())) {
      if (e.is_regular_file()) files.push_back(e.path());
    }
    return files;
  }
  // The folder shares the HED file's stem: HED01AF.TMP belongs to DOLMPLOG/HED01AF. With several
  // HED files the first in directory order is taken, and that order is unspecified, so use this
  // only while a single log has written.
  fs::path logFolder() const {
    auto files = hedFiles();
    return files.empty() ? fs::path() : collection() / files[0].stem();
  }
  std::string kindFile(const char* name) const { return readFile(logFolder() / name); }

  fs::path root;
  EXMPTBL* module = nullptr;
  LOGTBL* log = nullptr;
};

TEST_F(PrintLog, HookRunLeavesExactlyTheListedRecords) {
  // Without the error-logging flag MpLog_LogErrGet answers 0 even when an error is saved, so the
  // check after the last hook would prove nothing.
  log->flags = LOG_FLAG_ERROR_LOGGING | LOG_FLAG_FILTER_SNAPSHOTS;
  MpLog_LogErrInit(log);
  ASSERT_EQ(MpLog_Environment(log), 1);
  ASSERT_EQ(MpLog_LibInfo(log, "DolpOpen"), 1);
  ASSERT_EQ(MpLog_LibInfo(log, "DolpWriteEx"), 1);

  // The engine opens the default printer and its DC; the DC's creation
  // fails twice for lack of memory and succeeds on the third attempt.
  char printerName[256] = {};
  DWORD size = sizeof printerName, error = 0;
  ASSERT_TRUE(GetDefaultPrinterA(printerName, &size));
  HANDLE printer = nullptr;
  ASSERT_TRUE(ExApi_OpenPrinter(printerName, &printer, nullptr, &error)) << error;
  ZunTestFailCalls("CreateDCA", 1, 2, ERROR_NOT_ENOUGH_MEMORY);
  HDC dc = ExApi_CreateDC(nullptr, printerName, nullptr, nullptr, &error);
  ASSERT_NE(dc, nullptr) << error;
  // The retry record is filled in by hand: the count 2 repeats the two injected failures, and
  // RTY.TMP must show it as 0x00000002.
  LOGRETRY retry{"ExApi_CreateDC", printerName, 2};
  ASSERT_EQ(MpLog_RetryInfomation(log, &retry), 1);

  // Names lie in fixed-width rows, one after another. The block below passes the first row's
  // address together with the row length, so the reader can step from one name to the next.
  const char bins[2][CCHBINNAME] = {"Upper", "Manual"};
  const SHORT binNumbers[2] = {1, 4};
  const char papers[1][CCHPAPERNAME] = {"A4"};
  const SHORT paperNumbers[1] = {9};
  // Two values per paper, width then height, in tenths of a millimetre: 210 by 297 mm for A4.
  const LONG paperSizes[2] = {2100, 2970};
  LOGPRTINFO info{};
  info.printer = printer;
  info.printerName = printerName;
  char driver[] = "ZUN driver";
  info.driverName = driver;
  info.dc = dc;
  info.binCount = 2;
  info.binNameLength = CCHBINNAME;
  info.binNames = bins[0];
  info.binNumbers = binNumbers;
  info.paperCount = 1;
  info.paperNameLength = CCHPAPERNAME;
  info.paperNames = papers[0];
  info.paperNumbers = paperNumbers;
  info.paperSizes = paperSizes;
  // Each mapping holds its own index, so a line in PRT.TMP shows which slot it came from: MAP_A3
  // 0, MAP_A4 1 and MAP_AUTO 17.
  for (int i = 0; i < LOG_MAPPINGS; ++i) info.mappings[i] = static_cast<SHORT>(i);
  ASSERT_EQ(MpLog_MapInfomation(log, &info), 1);
  ASSERT_EQ(MpLog_Capability(log, &info), 1);
  ASSERT_EQ(MpLog_DeviceCaps(log, &info), 1);
  ASSERT_EQ(MpLog_DriverInfomation(log, &info), 1);
  // These numbers come back as words in PRT.TMP: format 2 as landscape, feed 255 as automatic and
  // paper size 0 as not specified, while page 3 and the form name are written as given.
  LOGPRINTMETHOD method{};
  method.source = 1;
  method.page = 3;
  method.format = 2;
  method.feed = 255;
  method.paperSize = 0;
  std::strcpy(method.formName, "FORM01");
  ASSERT_EQ(MpLog_PrintMethod(log, &method), 1);

  // A failing call: the snapshot, then the notification codes.
  LOGSNAPSHOT snapshot{};
  // A full path goes in, but the expected line in ERR.TMP carries only the file name, mpdev.c.
  snapshot.sourcePath = "C:\\src\\mpdev.c";
  snapshot.line = 120;
  snapshot.collectingName = "mpdev_Open";
  snapshot.collectingValue = 0x3038;
  snapshot.occurringName = "ExApi_CreateDC";
  snapshot.occurringValue = 8;
  ASSERT_EQ(MpLog_ErrorSnapShot(log, &snapshot), 1);
  // The three values are written in this order as the notification number, the system error and
  // the tool error.
  LOGERRCODE code{0x30503038, 8, 0};
  ASSERT_EQ(MpLog_ErrorFileWriteCode(log, &code), 1);

  LOGFONTREC font{};
  // The point size is written unconverted as 105. Decoration 2 reads as bold, and the single
  // scaling value 0x21 produces two words, half-width and the tall form.
  font.pointSize = 105;
  font.decoration = 2;
  font.scaling = 0x21;
  font.fontName = "Mincho";
  font.dc = dc;
  ASSERT_EQ(MpLog_FontFileWriteFont(log, &font), 1);
  LOGTEXTREC text{};
  text.startX = 720;
  text.positionY = 1200;
  text.length = 3;
  text.text = "ABC";
  ASSERT_EQ(MpLogFnt_FileWrite_Text(log, &text), 1);

  const BYTE data[10] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9};
  // The two records have different layouts in the file. The mark takes just its first two bytes,
  // 01 07. The item takes 05, then its length as four little-endian bytes, 0a 00 00 00, then the
  // ten data bytes; its second field is not written.
  LOGTRACE mark{1, 7, {}, 0, nullptr};
  LOGTRACE item{5, 0, {}, sizeof data, data};
  MpLog_TraceFileWrite(log, &mark);
  MpLog_TraceFileWrite(log, &item);
  DWORD saved = 0;
  EXPECT_EQ(MpLog_LogErrGet(log, &saved), 0) << saved;

  // The DC and the printer handle were lent to the hooks through the info and font blocks, so they
  // are released only after the last hook has run.
  ExApi_DeleteDC(dc, &error);
  ExApi_ClosePrinter(printer, &error);

  // The folder: one HED file and, beside it, its log folder with five files.
  auto heds = hedFiles();
  ASSERT_EQ(heds.size(), 1u);
  EXPECT_TRUE(matches(heds[0].filename().string(), "HEDXXXX.TMP"));
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(logFolder())) names.push_back(e.path().filename().string());
  // Directory order is unspecified; sorting makes the comparison with the expected list stable.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"ERR.TMP", "FNT.TMP", "PRT.TMP", "RTY.TMP", "TRC.TMP"}));

  const std::string hed = readFile(heds[0]);
  EXPECT_NE(hed.find(sjis("\n< 環境変数 >--------------------\n")), std::string::npos);
  EXPECT_NE(hed.find("\nDOLMTMP=" + root.string() + "\n"), std::string::npos);
  EXPECT_NE(hed.find(sjis("\n< 国別情報 >--------------------\n日本\n")), std::string::npos);
  EXPECT_NE(hed.find("\nMajorVersion=5,MinorVersion=1,BuildNumber="), std::string::npos);
  char pid[32];
  std::snprintf(pid, sizeof pid, "\nCurrentProcessId\t0x%x\n", static_cast<unsigned>(GetCurrentProcessId()));
  EXPECT_NE(hed.find(pid), std::string::npos);
  EXPECT_NE(hed.find("Modlue Name\tDll Load Address\tModuleSize\tEntryPoint\n"), std::string::npos);
  const size_t own = hed.find("\\Q9TVMPLG.DLL\t");
  ASSERT_NE(own, std::string::npos);
  // Offset 14 skips the backslash, the 12-character file name and the tab. The 49 characters are
  // 18 for the load address, 10 for the size, 18 for the entry point, two tabs and the newline.
  EXPECT_TRUE(matches(hed.substr(own + 14, 49), "0xXXXXXXXXXXXXXXXX\t0xXXXXXXXX\t0xXXXXXXXXXXXXXXXX\n"))
      << hed.substr(own, 80);
  const std::string libInfo = sjis("\n< ライブラリ呼び出し情報 >--------------------\n");
  ASSERT_NE(hed.find(libInfo), std::string::npos);
  // From the heading to the end of the file there may be just the two calls. The first line is 41
  // characters: 8 for the name, 10 for the date, 8 for the time, 11 for the comma and value, three
  // tabs and a newline. The rest must match the second line exactly, so a repeated heading would
  // fail.
  const std::string calls = hed.substr(hed.find(libInfo) + libInfo.size());
  EXPECT_TRUE(matches(calls.substr(0, 41), "DolpOpen\tNNNN/NN/NN\tNN:NN:NN\t,0xXXXXXXXX\n")) << calls;
  EXPECT_TRUE(matches(calls.substr(41), "DolpWriteEx\tNNNN/NN/NN\tNN:NN:NN\t,0xXXXXXXXX\n")) << calls;

  EXPECT_EQ(kindFile("RTY.TMP"), sjis("<リトライ情報>----------\n[関数名]ExApi_CreateDC\n[内　容]") + printerName +
                                      sjis("\n[回　数]0x00000002\n"));
  char line[256];
  // With these widths the position reads "[   mpdev.c :   120]": the name is padded to 10 and the
  // line number to 5.
  std::snprintf(line, sizeof line, "[%10s : %5d]\t%15s\t0x%08x\t%15s\t0x%08x\n", "mpdev.c", 120, "mpdev_Open", 0x3038,
                "ExApi_CreateDC", 8);
  std::string err = sjis("<呼出情報>----------\n");
  std::snprintf(line + std::strlen(line), sizeof line - std::strlen(line), "%s", "");
  std::string header;
  {
    char h[256];
    // The titles are converted before formatting because the widths count bytes, not characters. A
    // five-character title is 10 bytes in Shift-JIS and gets 5 spaces in a 15-wide column; in
    // UTF-8 it would already fill 15.
    std::snprintf(h, sizeof h, "%20s\t%15s\t%10s\t%15s\t%10s\n", sjis("[ソース名   :行番号]").c_str(),
                  sjis("採取関数名").c_str(), sjis("採取関数値").c_str(), sjis("発生関数名").c_str(),
                  sjis("発生関数値").c_str());
    header = h;
  }
  std::string codes;
  for (auto [name, value] : {std::pair{"Dolmエラー通知番号", 0x30503038u}, {"システムエラー番号", 8u},
                             {"ツールエラー番号", 0u}}) {
    char c[128];
    std::snprintf(c, sizeof c, "%20s\t0x%08x\n", sjis(name).c_str(), value);
    codes += c;
  }
  // Equality over the whole file also fixes the order: the snapshot's title, header and line come
  // first, then the codes, as the hooks were called.
  EXPECT_EQ(kindFile("ERR.TMP"), err + header + line + sjis("<通知情報>----------\n") + codes);
  EXPECT_EQ(log->flags & LOG_FLAG_SNAPSHOT_WRITTEN, LOG_FLAG_SNAPSHOT_WRITTEN);

  const std::string fnt = kindFile("FNT.TMP");
  // Position 0 means the file starts with the font record. What follows depends on the font the DC
  // selects, so only the FaceName label is looked for, and the text record is checked at the
  // file's end.
  EXPECT_EQ(fnt.find(sjis("<文字体裁>----------\n\nポサイズ\t105\n回転\t0\n装飾\tボールド\n拡大縮小\t半角\t長体\n")), 0u);
  EXPECT_NE(fnt.find("\nFaceName\t\""), std::string::npos);
  std::string textRecord = sjis("<文字情報>----------") + "\n";
  for (auto [name, value] : {std::pair{"文字列の印刷開始Ｘ座標", 720u}, {"文字列の印刷位置Ｙ座標", 1200u},
                             {"文字列のデータ長", 3u}}) {
    char c[128];
    std::snprintf(c, sizeof c, "%30s\t0x%08x\n", sjis(name).c_str(), value);
    textRecord += c;
  }
  char content[128];
  std::snprintf(content, sizeof content, "%30s\t%s\n", sjis("文字列の内容").c_str(), "ABC");
  textRecord += content;
  EXPECT_EQ(fnt.substr(fnt.size() - textRecord.size()), textRecord);

  // Much of this file depends on the installed printer and driver, so fixed labels and values
  // known to the test are searched for instead of comparing the whole text.
  const std::string prt = kindFile("PRT.TMP");
  EXPECT_NE(prt.find("\n[EnumPrinter Infomation]\t\n\"" + std::string(printerName) + "\"\n"), std::string::npos);
  EXPECT_NE(prt.find("\"Upper\"                   \t1\n\"Manual\"                  \t4\n"), std::string::npos);
  EXPECT_NE(prt.find("\nMAP_A3\t0\nMAP_A4\t1\n"), std::string::npos);
  EXPECT_NE(prt.find("MAP_AUTO\t17\n"), std::string::npos);
  EXPECT_NE(prt.find("\n[Other ExApi_DeviceCapabilities Infomation]\t\n"), std::string::npos);
  EXPECT_NE(prt.find("\nDC_ORENTATION\t"), std::string::npos);
  EXPECT_NE(prt.find("\nTECHNOLOGY\tDT_RASPRINTER\n"), std::string::npos);
  EXPECT_NE(prt.find("\n[DRIVER_INFO_3 struct Infomation]\t\n"), std::string::npos);
  EXPECT_NE(prt.find("\n[File Version : "), std::string::npos);
  EXPECT_NE(prt.find("lpbPrtInfo2->pPrinterName\t\"" + std::string(printerName) + "\"\n"), std::string::npos);
  EXPECT_NE(prt.find("lpbPrtDatTyp1->pName\t\"RAW\"\n"), std::string::npos);
  EXPECT_NE(prt.find("\n[DEVMODE struct Infomation]\t\n"), std::string::npos);
  EXPECT_NE(prt.find(sjis("\nページ番号\t3\n帳票フォームの設定\n\t印刷形式\tランドスケープ\n\t給紙方法\t自動\n\t用紙サイズ\t指定なし\n\t帳票定義体\tFORM01\n")),
            std::string::npos);

  const std::string trc = kindFile("TRC.TMP");
  EXPECT_EQ(trc, std::string("\x01\x07\x05\x0a\x00\x00\x00", 7) + std::string(reinterpret_cast<const char*>(data), 10));
}

// Two kinds of snapshot are filtered: one without function names and one whose occurring value is
// 0. Both calls still return 1, so a caller cannot tell from the result that nothing was written.
TEST_F(PrintLog, FilteredSnapshotsWriteNothingAndUnfilteredOnesAreWritten) {
  LOGSNAPSHOT noNames{};
  LOGSNAPSHOT noFault{};
  noFault.collectingName = "mpapi_Write";
  noFault.collectingValue = 0x3030;
  noFault.occurringName = "mpdev_Write";
  noFault.occurringValue = 0;
  log->flags = LOG_FLAG_FILTER_SNAPSHOTS;
  EXPECT_EQ(MpLog_ErrorSnapShot(log, &noNames), 1);
  EXPECT_EQ(MpLog_ErrorSnapShot(log, &noFault), 1);
  // A filtered snapshot must not even create the DOLMPLOG folder.
  EXPECT_FALSE(fs::exists(collection()));
  EXPECT_EQ(log->flags & LOG_FLAG_SNAPSHOT_WRITTEN, 0u);

  log->flags = 0;
  EXPECT_EQ(MpLog_ErrorSnapShot(log, &noFault), 1);
  EXPECT_EQ(MpLog_ErrorSnapShot(log, &noFault), 1);
  const std::string err = kindFile("ERR.TMP");
  // The header once, at the file's start, then one line per snapshot.
  EXPECT_EQ(err.find(sjis("<呼出情報>----------\n")), 0u);
  // Four newlines: the title, the column header and two snapshot lines. A header repeated for the
  // second snapshot would give more.
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 4);
}

TEST_F(PrintLog, SavedErrorKeepsTheFirstAndNeedsTheLoggingFlag) {
  MpLog_LogErrInit(log);
  MpLog_LogErrSet(log, 5);
  MpLog_LogErrSet(log, 6);
  DWORD error = 0;
  // The flag gates the reading, not the saving: the error set above stays hidden here and appears
  // once the flag is on. It is then 5, since the later 6 does not replace it.
  EXPECT_EQ(MpLog_LogErrGet(log, &error), 0);
  log->flags = LOG_FLAG_ERROR_LOGGING;
  EXPECT_EQ(MpLog_LogErrGet(log, &error), -1);
  EXPECT_EQ(error, 5u);
  MpLog_LogErrInit(log);
  EXPECT_EQ(MpLog_LogErrGet(log, &error), 0);
  // All three functions accept a null log: Init returns null, Set has no effect to report and Get
  // answers 0 for no error.
  EXPECT_EQ(MpLog_LogErrInit(nullptr), nullptr);
  MpLog_LogErrSet(nullptr, 1);
  EXPECT_EQ(MpLog_LogErrGet(nullptr, &error), 0);

  // A trace record that cannot reach its folder saves why.
  SetEnvironmentVariableA("DOLMTMP", (root / "missing" / "deeper").string().c_str());
  const BYTE mark[2] = {1, 2};
  LOGTRACE trace{mark[0], mark[1], {}, 0, nullptr};
  log->flags = LOG_FLAG_ERROR_LOGGING;
  // DOLMTMP now names a folder whose parent is missing too. The reason for the failure is read
  // from the saved error, which the Init above had emptied.
  MpLog_TraceFileWrite(log, &trace);
  EXPECT_EQ(MpLog_LogErrGet(log, &error), -1);
  EXPECT_NE(error, 0u);
}

TEST_F(PrintLog, EachOutputGetsItsOwnFolderAndRecordsAppend) {
  LOGRETRY retry{"f", "c", 1};
  ASSERT_EQ(MpLog_RetryInfomation(log, &retry), 1);
  ASSERT_EQ(MpLog_RetryInfomation(log, &retry), 1);
  const std::string one = kindFile("RTY.TMP");
  EXPECT_EQ(one.size(), 2 * (one.size() / 2));
  // The same record written twice must leave two identical halves; an overwritten file or a
  // heading written only once would break this.
  EXPECT_EQ(one.substr(0, one.size() / 2), one.substr(one.size() / 2));

  DWORD error = 0;
  LOGTBL* second = MpLog_LibraryOpen(&error);
  second->moduleContext = module;
  // A second log table in the same process starts its own HED file although both share the module.
  // From here logFolder() is ambiguous, which is why RTY.TMP was read earlier.
  ASSERT_EQ(MpLog_RetryInfomation(second, &retry), 1);
  EXPECT_EQ(hedFiles().size(), 2u);
  EXPECT_STRNE(second->paths[0], log->paths[0]);
  MpLog_LibraryClose(second);
}

TEST_F(PrintLog, ModuleListOnlyOnTheNtFamilyFromNt4) {
  struct Case {
    DWORD major, minor, build, platform;
    // Platform 2 is the NT family and 1 the Windows 9x family. Version 3.51 fails on the version,
    // 4.10 on the platform although its version is high enough, and 4.0 on NT passes both
    // conditions.
    bool listed;
  } cases[] = {{3, 51, 1057, 2, false}, {4, 10, 1998, 1, false}, {4, 0, 1381, 2, true}};
  for (const Case& c : cases) {
    ZunTestSetVersion(c.major, c.minor, c.build, c.platform, "", 1, 0);
    ASSERT_EQ(MpLog_Environment(log), 1);
    const std::string hed = readFile(hedFiles()[0]);
    // The three rounds append to one HED file, so the last thread line belongs to the newest
    // record and what follows it is this round's module list, or nothing.
    const size_t threadLine = hed.rfind("CurrentThreadId\t0x");
    ASSERT_NE(threadLine, std::string::npos);
    const std::string after = hed.substr(hed.find('\n', threadLine) + 1);
    EXPECT_EQ(after.find("Modlue Name\t") == 0, c.listed) << c.major << "." << c.minor;
    if (!c.listed) {
      EXPECT_EQ(after, "");
    }
  }
  // The fixture's TearDown does not restore the version, so the test does it for those that run
  // afterwards.
  ZunTestResetVersion();
}

TEST_F(PrintLog, TextsLongerThanTheBufferAreCut) {
  std::string longText(10000, 'x');
  LOGTEXTREC text{};
  text.text = longText.c_str();
  ASSERT_EQ(MpLogFnt_FileWrite_Text(log, &text), 1);
  const std::string fnt = kindFile("FNT.TMP");
  const size_t last = fnt.rfind(sjis("文字列の内容"));
  ASSERT_NE(last, std::string::npos);
  // Measured from the last label to the file's end, so the bound covers the label, the cut text
  // and the line end together. The 10000 characters given would exceed it.
  EXPECT_LT(fnt.size() - last, 4096u);
}

TEST_F(PrintLog, VersionBlocksOfTheModuleKinds) {
  ASSERT_EQ(MpLog_DllVersion(log), 1);
  const std::string hed = readFile(hedFiles()[0]);
  EXPECT_EQ(hed.find(sjis("\n< 世代情報 >--------------------\n")), 0u);
  // The country library is built here and carries a version block; a kind
  // whose module this build does not make is reported as not installed.
  const size_t country = hed.find("\n[File Version : q9tvmd12.dll]\n");
  ASSERT_NE(country, std::string::npos);
  EXPECT_NE(hed.find("CompanyName\t\t\"", country), std::string::npos) << hed.substr(country, 600);
  EXPECT_NE(hed.find("Comments\t\t\tCan't Collecting\n", country), std::string::npos);
  const char* missing = nullptr;
  for (int kind : {0, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 37, 38, 36, 13, 14, 15, 16, 17, 19, 20, 21, 22, 23, 24, 25,
                   26, 27, 28, 29, 34, 35}) {
    if (missing) break;
    const char* name = ExMpModGetName(module, kind);
    // A size of 0 means no version information could be found for that name. The first such kind
    // is enough, and its block must then carry the not-installed text.
    if (name && GetFileVersionInfoSizeA(name, nullptr) == 0) missing = name;
  }
  ASSERT_NE(missing, nullptr);
  EXPECT_NE(hed.find(std::string("\n[File Version : ") + missing + "]\nNot Install or Can't Collecting\n"),
            std::string::npos);
}

TEST_F(PrintLog, DownloadCopiesTheFileIntoTheLogFolder) {
  const fs::path source = root / "form.pmd";
  // The temporary stream closes at the end of the statement, so the data is on disk before the
  // copy is made.
  std::ofstream(source) << "form data";
  ASSERT_EQ(MpLog_DownloadFile(log, 0, source.string().c_str()), 1);
  EXPECT_EQ(kindFile("form.pmd"), "form data");
  std::ofstream(source) << "newer";
  ASSERT_EQ(MpLog_DownloadFile(log, 0, source.string().c_str()), 1);
  // Unlike the record files, which append, a second download of the same name replaces the earlier
  // copy.
  EXPECT_EQ(kindFile("form.pmd"), "newer");
  log->flags = LOG_FLAG_ERROR_LOGGING;
  EXPECT_EQ(MpLog_DownloadFile(log, 0, (root / "absent.pmd").string().c_str()), 0);
  DWORD error = 0;
  EXPECT_EQ(MpLog_LogErrGet(log, &error), -1);
}

// The records the event log holds for a source, newest last.
std::vector<std::string> eventTexts(const char* source, std::vector<WORD>* types = nullptr) {
  std::vector<std::string> texts;
  HANDLE log = OpenEventLogA(nullptr, "Application");
  if (!log) return texts;
  std::vector<BYTE> buffer(65536);
  DWORD read = 0, needed = 0;
  // One call fills the buffer with as many whole records as fit. The loop ends when a call fails,
  // which is how the end of the log is reported.
  while (ReadEventLogA(log, EVENTLOG_SEQUENTIAL_READ | EVENTLOG_FORWARDS_READ, 0, buffer.data(),
                       static_cast<DWORD>(buffer.size()), &read, &needed)) {
    for (DWORD at = 0; at < read;) {
      auto* r = reinterpret_cast<const EVENTLOGRECORD*>(buffer.data() + at);
      // The source name follows the fixed part of the record directly, while the message is found
      // through StringOffset, counted from the record's start.
      const char* name = reinterpret_cast<const char*>(r + 1);
      if (std::strcmp(name, source) == 0 && r->NumStrings == 1) {
        texts.emplace_back(reinterpret_cast<const char*>(r) + r->StringOffset);
        if (types) types->push_back(r->EventType);
      }
      // Records vary in length, so the step is the record's own Length and not the structure's
      // size.
      at += r->Length;
    }
  }
  CloseEventLog(log);
  return texts;
}

TEST(PrintLogEvents, PrinterErrorsReachTheEventLogOnlyWithASource) {
  struct Case {
    const char* source;
    WORD type;
    const char* message;
    int result;
    const char* text;
  } cases[] = {
      {"Dolm", 2, "paper out", 0, "paper out\r\nERROR CODE : 08-0001-00000002-00000003\r\nPRTID : PRT1\r\n"},
      {"Dolm", 1, "jam\n", 0, "jam\r\nERROR CODE : 08-0001-00000002-00000003\r\nPRTID : PRT1\r\n"},
      {"Dolm", 3, "\n", 0, "\r\nERROR CODE : 08-0001-00000002-00000003\r\nPRTID : PRT1\r\n"},
      {"Dolm", 4, "refused", -2, nullptr},
      {"", 1, "no source", -2, nullptr},
      {ExMpModGetEventSrcName(), 1, "this edition's source", -2, nullptr},
  };
  // The event log outlives a test run, so results are judged by growth from this count and not by
  // absolute numbers.
  size_t before = eventTexts("Dolm").size();
  for (const Case& c : cases) {
    LOGEVENT event{};
    event.sourceName = c.source;
    event.eventType = c.type;
    event.eventId = 100;
    event.message = c.message;
    // The high word 0x0001 gives the "0001" part. The low word's bytes 0x30 and 0x38 are the
    // characters '0' and '8', so the line starts with 08-0001, followed by the two details as
    // eight digits each.
    event.errorCode = 0x00013038;  // detail 1, return code "08"
    event.detail1 = 2;
    event.detail2 = 3;
    event.printerId = "PRT1";
    EXPECT_EQ(MpLog_EventlogOutDev(&event), c.result) << c.message;
    std::vector<WORD> types;
    auto texts = eventTexts("Dolm", &types);
    if (c.text) {
      // Exactly one record is added per accepted event, and being the newest it is the last in
      // both vectors. A message's own newline is not doubled: "jam\n" and "paper out" end alike.
      ASSERT_EQ(texts.size(), before + 1) << c.message;
      EXPECT_EQ(texts.back(), c.text);
      EXPECT_EQ(types.back(), c.type == 1 ? EVENTLOG_ERROR_TYPE
                                          : c.type == 2 ? EVENTLOG_WARNING_TYPE : EVENTLOG_INFORMATION_TYPE);
      before = texts.size();
    } else {
      EXPECT_EQ(texts.size(), before) << c.message;
    }
  }
}

}  // namespace
