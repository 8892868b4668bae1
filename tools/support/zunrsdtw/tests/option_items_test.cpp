// The optional items: the print logs' DOLMPLOG folders as the print log
// writes them, the Dr. Watson files by their search order, the product work
// folder and the query definitions.
#include "collector_test_support.h"
#include "q9tvmplg/q9tvmplg.h"

namespace {

using namespace sdtwtest;

// The print log of one output, written as the print engine writes it: its
// header file and an error record in the output's log folder.
void writePrintLog() {
  DWORD error = 0;
  EXMPTBL* module = ExMpModOpen(&error);
  // A fatal failure leaves this helper but not the test that called it, which is why a caller
  // checks for the DOLMPLOG folders itself.
  ASSERT_NE(module, nullptr) << error;
  LOGTBL* log = MpLog_LibraryOpen(&error);
  ASSERT_NE(log, nullptr) << error;
  // The module context and the flag are filled in before MpLog_LogErrInit and the calls after it
  // work on the table.
  log->moduleContext = module;
  log->flags = LOG_FLAG_ERROR_LOGGING;
  MpLog_LogErrInit(log);
  EXPECT_EQ(MpLog_Environment(log), 1);
  LOGERRCODE code{0x30503038, 8, 0};
  EXPECT_EQ(MpLog_ErrorFileWriteCode(log, &code), 1);
  // Closed in the reverse order of opening, because the log table still refers to the module
  // context.
  MpLog_LibraryClose(log);
  ExMpModClose(module);
}

class FormatLogs : public CollectorTest {
 protected:
  // With DOLMTMP unset, writePrintLog writes below %TMP%, here the folder temp; a test sends it to
  // work by setting DOLMTMP. Both folders are made at once, but neither has a DOLMPLOG until
  // something is written.
  FormatLogs() : tmp("TMP", folder.win("temp")), dolmtmp("DOLMTMP", std::nullopt) {
    fs::create_directories(folder.lin("temp"));
    fs::create_directories(folder.lin("work"));
  }
  // Members rather than locals of the constructor, so that the settings hold for the whole test
  // body.
  EnvGuard tmp, dolmtmp;
};

// The number in the copied name tells the source, not the sequence: DOLMLOG1 is the work folder's
// tree and DOLMLOG2 that of %TMP%. The next test finds DOLMLOG2 standing alone.
TEST_F(FormatLogs, WorkFolderAndTemporaryFolderLogsCopiedWhole) {
  writePrintLog();  // into %TMP%\DOLMPLOG
  {
    // DOLMTMP steers the print log within this block. The collector runs after it and has to find
    // the work folder through the WorkDir value instead.
    EnvGuard work("DOLMTMP", folder.win("work"));
    // Two outputs here against one in %TMP%, so that a mix-up of the two trees shows in the
    // comparisons below.
    writePrintLog();
    writePrintLog();
  }
  // Fatal: if the print log wrote nothing, there would be no tree to compare.
  ASSERT_TRUE(fs::is_directory(folder.lin("work/DOLMPLOG")));
  ASSERT_TRUE(fs::is_directory(folder.lin("temp/DOLMPLOG")));
  ValueGuard workDir(HKEY_LOCAL_MACHINE, kWorkDirKey, "WorkDir", folder.win("work"));
  EXPECT_EQ(app.PvrSdtObsFormatLogGet(dest.c_str()), 0u);
  EXPECT_EQ(destNames(), (std::vector<std::string>{"DOLMLOG1", "DOLMLOG2"}));
  EXPECT_TRUE(sdttest::treesEqual(folder.lin("work/DOLMPLOG"), destLin("DOLMLOG1")));
  EXPECT_TRUE(sdttest::treesEqual(folder.lin("temp/DOLMPLOG"), destLin("DOLMLOG2")));
}

// What is absent is skipped with code 0, but a refused lookup ends the item with its own code. In
// the row that refuses the first find, the logs in %TMP% are therefore not collected either,
// although they exist.
TEST_F(FormatLogs, WhatIsNotThereAndWhatIsRefused) {
  writePrintLog();
  const struct {
    std::optional<std::string> workDir;
    bool workLogsAreAFile;
    // What the k-th find is depends on the row. With a WorkDir value the first is the probe of the
    // work folder's logs. Without one that probe does not happen, so finds 1 and 2 belong to the
    // long-name step and 3 is the probe of %TMP%'s logs.
    int refusedFind;  // the k-th FindFirstFileA refused, 0 for none
    DWORD result;
    std::vector<std::string> collected;
  } cases[] = {
      {std::nullopt, false, 0, 0, {"DOLMLOG2"}},
      {folder.win("work"), false, 0, 0, {"DOLMLOG2"}},  // no DOLMPLOG in the work folder
      {folder.win("work"), true, 0, 0, {"DOLMLOG2"}},
      // The probe of the work folder's logs; that of %TMP%'s after the long-name
      // step's two lookups.
      {folder.win("work"), false, 1, 5, {}},
      {std::nullopt, false, 3, 5, {}},
  };
  for (const auto& c : cases) {
    // destNames lists whatever lies in the destination, so a round must not see the copies of the
    // one before.
    fs::remove_all(destLin());
    fs::create_directories(destLin());
    if (c.workLogsAreAFile) sdttest::writeFile(folder.lin("work/DOLMPLOG"), "a file");
    ValueGuard workDir(HKEY_LOCAL_MACHINE, kWorkDirKey, "WorkDir", c.workDir);
    if (c.refusedFind) ZunTestFailCall("FindFirstFileA", c.refusedFind, ERROR_ACCESS_DENIED);
    EXPECT_EQ(app.PvrSdtObsFormatLogGet(dest.c_str()), c.result) << c.workDir.value_or("-");
    // Cleared before the next round, so that a failure whose count was not reached cannot strike
    // there.
    ZunTestClearFailures();
    EXPECT_EQ(destNames(), c.collected) << c.workDir.value_or("-");
    // Does nothing when the file was not made. Left in place, it would keep the later rows from
    // having a work folder without DOLMPLOG.
    fs::remove(folder.lin("work/DOLMPLOG"));
  }
}

// The candidates lie on the shared drive C:, outside the test's own folder, so this fixture has to
// clear them away itself.
class DrWatson : public CollectorTest {
 protected:
  // The candidates in the order of the search; the last is taken unchecked.
  static std::vector<std::string> candidates(const char* file, const char* lastFile) {
    // The paths spell the profile folder both as All Users and as All users, and the last one
    // takes its own spelling of the file name.
    return {std::string("C:\\WINDOWS\\") + file,
            std::string("C:\\Documents and Settings\\All Users\\Documents\\DrWatson\\") + file,
            std::string("C:\\Documents and Settings\\All users\\Application Data\\Microsoft\\Dr Watson\\") + lastFile};
  }
  ~DrWatson() override {
    // The overloads with an error code do not throw, which matters in a destructor; a path that
    // does not exist is no error to them.
    std::error_code ignored;
    // Both spellings used by candidates() are removed, as they may be two folders on a file system
    // that tells case apart.
    for (const char* all : {"All Users", "All users"}) {
      const std::string profile = std::string("Documents and Settings/") + all;
      fs::remove_all(driveC(profile + "/Documents/DrWatson"), ignored);
      fs::remove_all(driveC(profile + "/Application Data/Microsoft/Dr Watson"), ignored);
    }
    fs::remove_all(driveC("windows/DrWatson"), ignored);
    for (const char* file : {"user.dmp", "drwtsn32.log"}) fs::remove(driveC(std::string("windows/") + file), ignored);
  }
};

TEST_F(DrWatson, CrashDumpAndLogFoundInSearchOrder) {
  const struct {
    // A pointer to the collector, so that the dump and the log go through the same steps.
    DWORD (CPVRSdtApp::*collector)(LPCSTR);
    const char *file, *lastFile, *value;
    // The two values are read differently: CrashDumpFile names the file itself, LogFilePath the
    // folder that holds drwtsn32.log. The copy has a fixed name in either case, so value.dmp
    // arrives as user.dmp.
    const char *valueText, *valueFile;  // the value's path and the file it names, in the test's folder
  } items[] = {
      {&CPVRSdtApp::PvrSdtObsCrashDumpGet, "user.dmp", "user.dmp", "CrashDumpFile", "watson\\value.dmp",
       "watson/value.dmp"},
      {&CPVRSdtApp::PvrSdtObsDrWatsonLogGet, "drwtsn32.log", "Drwtsn32.log", "LogFilePath", "watson",
       "watson/drwtsn32.log"},
  };
  for (const auto& item : items) {
    // Nothing anywhere.
    EXPECT_EQ((app.*item.collector)(dest.c_str()), 0u) << item.file;
    EXPECT_TRUE(destNames().empty()) << item.file;
    // Placed at every candidate from the last to the first: each time the earliest is taken.
    const auto paths = candidates(item.file, item.lastFile);
    // Counts down without going below zero: for three paths i is 2, 1, 0. Files placed earlier
    // stay, so the new one has to win against those after it; the text "candidate 1" proves that
    // path 1 was taken while path 2 was there too.
    for (size_t i = paths.size(); i-- > 0;) {
      writeWin(paths[i], "candidate " + std::to_string(i));
      EXPECT_EQ((app.*item.collector)(dest.c_str()), 0u) << paths[i];
      EXPECT_EQ(sdttest::readFile(destLin(item.file)), "candidate " + std::to_string(i)) << paths[i];
    }
    // The registry value comes before every candidate.
    sdttest::writeFile(folder.lin(item.valueFile), "value");
    // All three candidates still exist at this point, so reading "value" shows that the registry
    // is asked first.
    ValueGuard value(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\DrWatson", item.value, folder.win(item.valueText));
    EXPECT_EQ((app.*item.collector)(dest.c_str()), 0u) << item.value;
    EXPECT_EQ(sdttest::readFile(destLin(item.file)), "value") << item.value;
    // The next item starts by expecting an empty destination.
    fs::remove(destLin(item.file));
  }
}

TEST_F(DrWatson, ARefusedCandidateEndsTheSearchAndOtherSystems) {
  // The search must not go on to the next candidate after a refusal: 5 is ERROR_ACCESS_DENIED,
  // passed on as it is. The failure is set up anew for the second collector.
  ZunTestFailCall("FindFirstFileA", 1, ERROR_ACCESS_DENIED);
  EXPECT_EQ(app.PvrSdtObsCrashDumpGet(dest.c_str()), 5u);
  ZunTestFailCall("FindFirstFileA", 1, ERROR_ACCESS_DENIED);
  EXPECT_EQ(app.PvrSdtObsDrWatsonLogGet(dest.c_str()), 5u);

  // Windows 95/98/Me: no crash dump; the Watson*.wlg files of the log folder.
  useVersion(4, 10, VER_PLATFORM_WIN32_WINDOWS);
  // The dump lies where the NT search would find it, so the empty destination is due to the system
  // version and not to a missing file.
  sdttest::writeFile(driveC("windows/user.dmp"), "dump");
  EXPECT_EQ(app.PvrSdtObsCrashDumpGet(dest.c_str()), 0u);
  EXPECT_EQ(app.PvrSdtObsDrWatsonLogGet(dest.c_str()), 0u);
  EXPECT_TRUE(destNames().empty());
  for (const char* name : {"Watson1.wlg", "WATSON2.WLG", "other.wlg"}) {
    sdttest::writeFile(driveC(std::string("windows/DrWatson/") + name), name);
  }
  EXPECT_EQ(app.PvrSdtObsDrWatsonLogGet(dest.c_str()), 0u);
  // WATSON2.WLG shows that the pattern ignores case, and other.wlg that the name has to match.
  // Capitals sort before small letters, so "WA" comes before "Wa".
  EXPECT_EQ(destNames(), (std::vector<std::string>{"WATSON2.WLG", "Watson1.wlg"}));
  // The two files in the default folder stay where they are. With an empty destination,
  // Watson3.wlg alone shows that LogFileDir replaces that folder and is not searched in addition.
  fs::remove_all(destLin());
  fs::create_directories(destLin());
  sdttest::writeFile(folder.lin("logdir/Watson3.wlg"), "from the value");
  ValueGuard value(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\DrWatson", "LogFileDir", folder.win("logdir"));
  EXPECT_EQ(app.PvrSdtObsDrWatsonLogGet(dest.c_str()), 0u);
  EXPECT_EQ(destNames(), std::vector<std::string>{"Watson3.wlg"});
}

class Folders : public CollectorTest {};

// An absent value means nothing to collect and gives 0, while a value naming a missing folder is
// an error, 3 (ERROR_PATH_NOT_FOUND).
TEST_F(Folders, WorkFolderCopiedWhole) {
  {
    ValueGuard none(HKEY_LOCAL_MACHINE, kWorkDirKey, "WorkDir", std::nullopt);
    EXPECT_EQ(app.PvrSdtObsPVTempGet(dest.c_str()), 0u);
    EXPECT_TRUE(destNames().empty());
  }
  {
    ValueGuard missing(HKEY_LOCAL_MACHINE, kWorkDirKey, "WorkDir", folder.win("no such folder"));
    EXPECT_EQ(app.PvrSdtObsPVTempGet(dest.c_str()), 3u);
    // The failed copy may have left its target folder behind; remove_all accepts that there is
    // none.
    fs::remove_all(destLin("ZUNTEMP"));
  }
  sdttest::writeFile(folder.lin("work/job1/data.dat"), "A0001,\x89\x94\x95\x4d,42\r\n");
  // The length is given because the text starts with a zero byte, at which a plain literal would
  // end.
  sdttest::writeFile(folder.lin("work/job1/form/LIST.pmd"), std::string("\0\1\2", 3));
  // A file of no bytes and, below, a folder with nothing in it: entries that a copy could easily
  // drop.
  sdttest::writeFile(folder.lin("work/claim.tmp"), "");
  fs::create_directories(folder.lin("work/empty"));
  ValueGuard workDir(HKEY_LOCAL_MACHINE, kWorkDirKey, "WorkDir", folder.win("work"));
  EXPECT_EQ(app.PvrSdtObsPVTempGet(dest.c_str()), 0u);
  EXPECT_TRUE(sdttest::treesEqual(folder.lin("work"), destLin("ZUNTEMP")));
  // ZUNTEMP is complete from the run before, yet the refused lookup still has to fail the item.
  ZunTestFailCall("FindFirstFileA", 1, ERROR_ACCESS_DENIED);
  EXPECT_EQ(app.PvrSdtObsPVTempGet(dest.c_str()), 5u);
}

// QUERY is made even when neither value exists, so an empty folder is a normal result here. The
// two trees go into separate subfolders, WORK and TEMP.
TEST_F(Folders, QueryTreesCopiedWhole) {
  const std::string query = std::string(kProductKey) + "\\Query";
  {
    ValueGuard work(HKEY_LOCAL_MACHINE, query, "WorkDirectory", std::nullopt);
    ValueGuard temp(HKEY_LOCAL_MACHINE, query, "TempDirectory", std::nullopt);
    EXPECT_EQ(app.PvrSdtObsQueryGet(dest.c_str()), 0u);
    EXPECT_EQ(destNames(), std::vector<std::string>{"QUERY"});
    EXPECT_TRUE(fs::is_empty(destLin("QUERY")));
  }
  sdttest::writeFile(folder.lin("qwork/sales.qry"), "SELECT 1");
  sdttest::writeFile(folder.lin("qwork/sub/x.qry"), "SELECT 2");
  sdttest::writeFile(folder.lin("qtemp/result.csv"), "1,2\r\n");
  ValueGuard work(HKEY_LOCAL_MACHINE, query, "WorkDirectory", folder.win("qwork"));
  ValueGuard temp(HKEY_LOCAL_MACHINE, query, "TempDirectory", folder.win("qtemp"));
  EXPECT_EQ(app.PvrSdtObsQueryGet(dest.c_str()), 0u);  // QUERY exists already: accepted
  EXPECT_TRUE(sdttest::treesEqual(folder.lin("qwork"), destLin("QUERY/WORK")));
  EXPECT_TRUE(sdttest::treesEqual(folder.lin("qtemp"), destLin("QUERY/TEMP")));

  // A file where the folder QUERY belongs fails the item.
  fs::remove_all(destLin("QUERY"));
  sdttest::writeFile(destLin("QUERY"), "a file");
  // 183 is ERROR_ALREADY_EXISTS, which CreateDirectory reports for an existing folder as well as
  // for a file. The run above accepted the folder, so here it is the file that makes the
  // difference.
  EXPECT_EQ(app.PvrSdtObsQueryGet(dest.c_str()), 183u);
}

}  // namespace
