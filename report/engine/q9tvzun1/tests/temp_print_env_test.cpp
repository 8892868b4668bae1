// The temporary print environment: the form, overlay and metafile lines
// that PvMedCopy appends, the private copy of the form and its removal.
#include "run_fixture.h"

using zun1test::RunTest;

namespace {

namespace fs = std::filesystem;

// Runs PvMedCopy on the form rep.pmd and reads back the environment file it wrote, together with
// the names it left in the table. PvMedCopy appends, so a test that calls it again for a fresh
// listing removes the file first, and PvDelTmpFile takes away the previous copy of the form. The
// table, the result block and the global iTpage steer which lines appear.
class TempPrintEnv : public RunTest {
 protected:
  void SetUp() override {
    RunTest::SetUp();
    env_ = useTable();
    std::snprintf(resDir_, sizeof resDir_, "%s", dir_.string().c_str());
    env_->pResDir = resDir_;
    env_->pResult = &result_;
    env_->iRunMode = 12;
    envFile_ = path("env.txt");
    // iTpage is a global that outlives the fixture, so it is cleared before and after a test; a
    // leftover count would add metafile lines.
    iTpage = 0;
  }
  void TearDown() override {
    PvDelTmpFile(env_);
    // Frees the names that a run stored in the table and clears the pointers, so that none is left
    // dangling.
    for (char** text : {&env_->pOverlayName, &env_->pOverlayFile, &env_->pDummyMeta})
      if (*text) Pvfrfree(*text);
    env_->pOverlayName = env_->pOverlayFile = env_->pDummyMeta = nullptr;
    iTpage = 0;
    RunTest::TearDown();
  }
  std::vector<std::string> lines() const {
    std::vector<std::string> out;
    std::istringstream in(fileText(envFile_));
    for (std::string line; std::getline(in, line);) {
      // Drops the carriage return of a CRLF line end, so the expected lines can be written without
      // it.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      out.push_back(line);
    }
    return out;
  }
  std::string work() const {
    char folder[MAX_PATH] = {};
    PrGetTempPath(sizeof folder, folder);
    return folder;
  }

  PvEnvTbl* env_ = nullptr;
  char resDir_[MAX_PATH] = {};
  ZunMainResult result_{};
  std::string envFile_;
};

// MEDDIR names the temporary folder because the copy of the form lies there, while OVLPDIR stays
// with the original form's folder. Without an overlay, the name is eight blanks rather than empty.
TEST_F(TempPrintEnv, WithoutOverlayOrMetafileOnlyTheFormLines) {
  ASSERT_EQ(PvMedCopy(path("rep.pmd").c_str(), envFile_.c_str(), env_), 0);
  EXPECT_EQ(lines(), (std::vector<std::string>{"MEDDIR  " + work(), "MEDSUF  pmd", "OVLPSUF  ovd",
                                               "OVLPDIR  " + dir_.string()}));
  EXPECT_STREQ(env_->pOverlayName, "        ");
  ASSERT_NE(env_->pCopiedForm, nullptr);
  const fs::path copy = zun1test::linuxPath(env_->pCopiedForm);
  EXPECT_EQ(copy.extension(), ".pmd");
  EXPECT_EQ(copy.stem().string(), env_->caFormName);
  EXPECT_EQ(fileText(copy), fileText(dir_ / "rep.pmd"));
}

TEST_F(TempPrintEnv, TheReportsOwnOverlay) {
  // The unnamed stream closes at the end of this statement, so the overlay is complete on disk
  // before PvMedCopy looks for it.
  std::ofstream(dir_ / "rep.ovd") << "overlay";
  ASSERT_EQ(PvMedCopy(path("rep.pmd").c_str(), envFile_.c_str(), env_), 0);
  EXPECT_EQ(lines().back(), "OVLPDIR  " + dir_.string());
  EXPECT_STREQ(env_->pOverlayName, "rep");
  EXPECT_EQ(std::string(env_->pOverlayFile), path("rep.ovd").substr(0, path("rep.ovd").size() - 3) + "ovd");
  // OVL N on an archive run names the overlay and prints none.
  PvDelTmpFile(env_);
  env_->iOverlayOff = 1;
  env_->cOutDest = 0x82;
  fs::remove(envFile_);
  ASSERT_EQ(PvMedCopy(path("rep.pmd").c_str(), envFile_.c_str(), env_), 0);
  EXPECT_EQ(lines().back(), "OVLPNAME  rep");
  EXPECT_STREQ(env_->pOverlayName, "        ");
}

// The given path is split in three: the folder with its closing backslash, the suffix "ovx" and
// the bare name "sales".
TEST_F(TempPrintEnv, AnOverlayFileGivenByOption) {
  char ovd[MAX_PATH];
  std::snprintf(ovd, sizeof ovd, "%s", "C:\\overlays\\sales.ovx");
  env_->pOvdFile = ovd;
  ASSERT_EQ(PvMedCopy(path("rep.pmd").c_str(), envFile_.c_str(), env_), 0);
  // ovd is a local array, so the table must not keep pointing at it after the test.
  env_->pOvdFile = nullptr;
  const std::vector<std::string> l = lines();
  ASSERT_EQ(l.size(), 5u);
  EXPECT_EQ(l[3], "OVLPDIR  C:\\overlays\\");
  EXPECT_EQ(l[4], "OVLPSUF  ovx");
  EXPECT_STREQ(env_->pOverlayName, "sales");
}

// cMetaOut 2, 3 and 7 become RP, MP and FP. cEditPat works inversely: 1 writes N and 0 writes Y.
// cMetaDc 1 gives DSP, while 0 and 2 give PRT. The METAFILE line appears when a file is named, and
// the caller's text comes last.
TEST_F(TempPrintEnv, MetafileLinesFromTheResultBlockAndTheCallersText) {
  const struct {
    BYTE out, dialog, dc, edit;
    const char* file;
    std::vector<std::string> expected;
  } cases[] = {
      {2, 0, 0, 1, nullptr, {"METAOUT RP", "PRTDIALG N", "EDITPAT N", "METADC PRT"}},
      {3, 1, 1, 0, "C:\\m.emf", {"METAOUT MP", "PRTDIALG Y", "EDITPAT Y", "METADC DSP", "METAFILE \"C:\\m.emf\""}},
      {7, 0, 2, 0, nullptr, {"METAOUT FP", "PRTDIALG N", "EDITPAT Y", "METADC PRT"}},
  };
  for (const auto& c : cases) {
    fs::remove(envFile_);
    PvDelTmpFile(env_);
    result_.cMetaOut = c.out;
    result_.cPrintDialog = c.dialog;
    result_.cMetaDc = c.dc;
    result_.cEditPat = c.edit;
    result_.pMetaFile = c.file;
    result_.pExtraText = "A  1\nB  2\n";
    ASSERT_EQ(PvMedCopy(path("rep.pmd").c_str(), envFile_.c_str(), env_), 0);
    std::vector<std::string> l = lines();
    // Guards the iterator arithmetic below, which skips the four form lines in front and the two
    // lines of caller's text at the end.
    ASSERT_GE(l.size(), 4 + c.expected.size() + 2);
    EXPECT_EQ(std::vector<std::string>(l.begin() + 4, l.end() - 2), c.expected);
    EXPECT_EQ(l[l.size() - 2], "A  1");
    EXPECT_EQ(l.back(), "B  2");
  }
}

// The result block is all zero here, so the two extra lines come from iTpage alone.
TEST_F(TempPrintEnv, APageCountRunNamesADummyMetafile) {
  iTpage = 2;
  ASSERT_EQ(PvMedCopy(path("rep.pmd").c_str(), envFile_.c_str(), env_), 0);
  const std::vector<std::string> l = lines();
  ASSERT_EQ(l.size(), 6u);
  EXPECT_EQ(l[4], "METAOUT FP");
  ASSERT_NE(env_->pDummyMeta, nullptr);
  EXPECT_EQ(l[5], "METAFILE \"" + std::string(env_->pDummyMeta) + "\"");
  EXPECT_EQ(zun1test::linuxPath(env_->pDummyMeta).filename().string().substr(0, 3), "DMY");
  fs::remove(zun1test::linuxPath(env_->pDummyMeta));
}

TEST_F(TempPrintEnv, TwoRunsNeverShareACopyAndTheCopiesGo) {
  ASSERT_EQ(PvMedCopy(path("rep.pmd").c_str(), envFile_.c_str(), env_), 0);
  // The paths are copied because PvDelTmpFile resets the table's pointers, and the files are
  // looked up afterwards.
  const std::string first = env_->pCopiedForm;
  const std::string placeholder = env_->pPlaceholder;
  EXPECT_EQ(PvDelTmpFile(env_), 0);
  EXPECT_EQ(env_->pCopiedForm, nullptr);
  EXPECT_FALSE(fs::exists(zun1test::linuxPath(first)));
  EXPECT_FALSE(fs::exists(zun1test::linuxPath(placeholder)));
  ASSERT_EQ(PvMedCopy(path("rep.pmd").c_str(), envFile_.c_str(), env_), 0);
  // The name must differ even though the first copy is already gone and its name would be free
  // again.
  EXPECT_NE(std::string(env_->pCopiedForm), first);
  PvDelTmpFile(env_);
  fs::remove(envFile_);
  EXPECT_EQ(leftFiles(), std::set<std::string>{});
}

TEST_F(TempPrintEnv, AReadOnlyCopyBecomesWritable) {
  const std::string file = path("ro.txt");
  std::ofstream(file) << "x";
  SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_READONLY);
  PvResetReadonly(file.c_str());
  EXPECT_EQ(GetFileAttributesA(file.c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
}

// A failed copy returns -1 and reports message 176 once.
TEST_F(TempPrintEnv, AFormThatCannotBeCopied) {
  EXPECT_EQ(PvMedCopy(path("missing.pmd").c_str(), envFile_.c_str(), env_), -1);
  EXPECT_EQ(messages(), std::vector<int>{176});
}

}  // namespace
