// N-up steps reach the Windows back-end's steps with their arguments (file
// outputs merge nothing), and a previewed printer output appends its keys
// to the print environment's copy in the print log collection.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine_output.h"
#include "recording_backend.h"
#include "w32base/testapi.h"
#include "writer.h"

namespace {

namespace fs = std::filesystem;

fs::path driveC() { return fs::path(std::getenv("ZUN_HOME")) / "drive_c"; }

std::string readAll(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A C: path of the layer as a Linux path.
fs::path localPath(const std::string& path) {
  std::string rest = path.substr(3);
  for (char& c : rest)
    if (c == '\\') c = '/';
  return driveC() / rest;
}

class NupPreview : public ::testing::Test {
 protected:
  void TearDown() override {
    if (o_) {
      MpFeedbackArea f;
      std::memset(&f, ' ', sizeof f);
      o_->device->nupActive = 0;
      DolpCloseEx(handle_, &f);
    }
    SetEnvironmentVariableA("DOLMLOG", nullptr);
    SetEnvironmentVariableA("DOLMTMP", nullptr);
    SetEnvironmentVariableA("DOLMPRE", nullptr);
    ZunTestClearFailures();
  }

  // Opens an output on C:\env\<name> holding `text`.
  MpOutput* open(const std::string& name, const std::string& text) {
    fs::create_directories(driveC() / "env");
    std::ofstream(driveC() / "env" / name, std::ios::binary) << text;
    std::memset(&feedback_, ' ', sizeof feedback_);
    handle_ = DolpOpenEx(&open_, &feedback_, ("C:\\env\\" + name).c_str(), nullptr);
    if (handle_ == reinterpret_cast<void*>(-1)) return nullptr;
    UINT_PTR value = 0;
    mpccm_GetSlot(int(open_.handleIndex), kSlotOutput, &value);
    o_ = reinterpret_cast<MpOutput*>(value);
    return o_;
  }

  std::vector<std::string> nupCalls() const {
    std::vector<std::string> out;
    for (const auto& c : backend_.calls())
      if (c.rfind("nup ", 0) == 0) out.push_back(c.substr(4));
    return out;
  }

  // Every dispatch step once, with the results.
  std::vector<int> everyStep() {
    MpStatusContext* s = &o_->ownStatus;
    const RECT cell{1, 2, 3, 4};
    return {mpcmt100_mtsetmain(s, o_),
            mpcmt101_mtptnchk(s, o_),
            mpcmt110_mtsetmrg(s, o_),
            mpcmt_mtptnrect(o_),
            mpcmt_mtgridrect(o_),
            mpcmt_mtreduce(o_),
            mpcmt_mtpaper(o_),
            mpcmt200_mtwrtmain(s, o_),
            mpcmt_mtsheetset(o_),
            mpcmt220_mtwrt(s, o_),
            mpcmt221_mtprtwrt(s, o_, &cell, "C:\\p.emf", 1),
            mpcmt230_mtdel(s, o_, 2),
            mpcmt231_mtpgskp(s, o_)};
  }

  RecordingBackend backend_;
  MpOpenArea open_{};
  MpFeedbackArea feedback_{};
  void* handle_ = nullptr;
  MpOutput* o_ = nullptr;
};

// The print environment's N-up keys give the merge's inputs, pending its
// set-up; the metafile keys name the page metafiles; PRTNAME is the
// printer the open tries first.
TEST_F(NupPreview, EnvironmentKeysGiveTheMergeAndTheMetafiles) {
  struct Case {
    const char* keys;
    BYTE mode, count, reduction, option0, option1, formPaper, metafileKind;
  };
  const Case cases[] = {
      {"", 0, 0, 0, 0, 0, 0, 0},
      {"NUP         1\r\nMETAOUT     FP\r\n", 0x01, 1, 0, 0, 0, 0, 1},
      {"NUP         2\r\nMETAOUT     MP\r\nMETADC      PRT\r\n", 0x01, 2, 0, 0, 0, 0, 5},
      {"NUP         3\r\nMETAOUT     RP\r\nMETADC      DSP\r\n", 0x01, 3, 0, 0, 0, 0, 3},
      {"NUP         5\r\nMETAOUT     N\r\n", 0x04, 0, 'F', 0, 0, 0, 0},
      {"NUP         5\r\nNUPRATIO    50\r\n", 0x04, 0, 50, 0, 1, 0, 0},
      {"NUP         6\r\nNUPPAPER    2\r\n", 0x04, 0, 0, 1, 0, 2, 0},
      {"NUP         7\r\n", 0x08, 0, 0, 0, 0, 0, 0},
      {"NUP         9\r\n", 0, 0, 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    ASSERT_NE(open("nup_keys.env", std::string("PRTNAME     Keys Printer\r\nMETAFILE    C:\\pages\\p\r\n") + c.keys),
              nullptr)
        << c.keys;
    const DITBL* d = o_->device;
    const auto& n = d->nupSettings;
    EXPECT_EQ(n.mode, c.mode) << c.keys;
    EXPECT_EQ(n.count, c.count) << c.keys;
    EXPECT_EQ(n.reduction, c.reduction) << c.keys;
    EXPECT_EQ(n.options[0], c.option0) << c.keys;
    EXPECT_EQ(n.options[1], c.option1) << c.keys;
    EXPECT_EQ(n.formPaperCode, c.formPaper) << c.keys;
    EXPECT_EQ(n.setupPending, c.mode != 0) << c.keys;
    EXPECT_EQ(d->metafileKind, c.metafileKind) << c.keys;
    EXPECT_STREQ(d->metafilePath, "C:\\pages\\p") << c.keys;
    EXPECT_STREQ(d->firstPrinter, "Keys Printer") << c.keys;
    MpFeedbackArea f;
    std::memset(&f, ' ', sizeof f);
    DolpCloseEx(handle_, &f);
    o_ = nullptr;
  }
}

TEST_F(NupPreview, FileOutputsAnswerEveryNupStepWithZero) {
  ASSERT_NE(open("nup_file.env", "PRTNAME     Test\r\nSTREAM      2\r\n"), nullptr);
  backend_.nupResult = -1;
  for (int r : everyStep()) EXPECT_EQ(r, 0);
  LONG w = 5, h = 6;
  EXPECT_EQ(mpcmt_papersize(o_, 4, 1, &w, &h), 0);
  EXPECT_EQ(w, 5);
  EXPECT_TRUE(nupCalls().empty());
}

TEST_F(NupPreview, PrintersReachTheWindowsStepsWithTheirArguments) {
  ASSERT_NE(open("nup_printer.env", "PRTNAME     Test\r\n"), nullptr);
  ASSERT_NE(o_->device->deviceKind, MP_DEVICE_FILE);
  backend_.clear();
  for (int r : everyStep()) EXPECT_EQ(r, 0);
  const std::vector<std::string> want = {"setMain",
                                         "patternCheck",
                                         "setMerge",
                                         "patternRect",
                                         "gridRect",
                                         "reduce",
                                         "paper",
                                         "writeMain",
                                         "sheetSet",
                                         "write",
                                         "cellWrite 1 2 3 4 C:\\p.emf 1",
                                         "remove 2",
                                         "pageSkip"};
  EXPECT_EQ(nupCalls(), want);
  // The core's paper size takes (code, orientation), the back-end's
  // (orientation, code, width in and out, height in and out).
  LONG w = 100, h = 200;
  EXPECT_EQ(mpcmt_papersize(o_, 4, 2, &w, &h), 0);
  EXPECT_EQ(nupCalls().back(), "paperSize 2 4 100 200");
  EXPECT_EQ(w, 101);
  EXPECT_EQ(h, 202);
  backend_.nupResult = -1;
  for (int r : everyStep()) EXPECT_EQ(r, -1);
  backend_.nupResult = 0;
}

// A merged output's page skip hands the logical page to the sheet write,
// which counts the sheets; "PAGE" marks the sheet's break for that write
// only, and the close flushes the last sheet.
TEST_F(NupPreview, MergedPagesGoToTheSheetWrite) {
  ASSERT_NE(open("nup_merged.env", "PRTNAME     Test\r\n"), nullptr);
  MpStatusContext* s = &o_->ownStatus;
  o_->device->nupActive = 1;
  const DWORD pages = o_->device->pageCounter;
  backend_.clear();
  ASSERT_EQ(mpccm231_pgskp(s, o_), 0);
  EXPECT_EQ(o_->device->pageCounter, pages);
  EXPECT_EQ(nupCalls().back(), "writeMain");
  EXPECT_EQ(o_->device->nupSettings.flush, 0);
  backend_.clear();
  ASSERT_EQ(mpcNupSheetBreak(s, o_), 0);
  EXPECT_EQ(nupCalls().back(), "writeMain");
  EXPECT_EQ(o_->device->nupSettings.flush, 0);
  backend_.clear();
  ASSERT_EQ(mpcNupFlush(s, o_), 0);
  EXPECT_EQ(nupCalls(), (std::vector<std::string>{"writeMain"}));
  EXPECT_EQ(o_->device->nupSettings.flush, 1);
  o_->device->nupActive = 0;
  backend_.clear();
  ASSERT_EQ(mpcNupFlush(s, o_), 0);
  EXPECT_TRUE(nupCalls().empty());
}

TEST_F(NupPreview, PreviewModesSwitchTheMetafilesAndPageSelection) {
  ASSERT_NE(open("preview_modes.env", "PRTNAME     Test\r\nMETAFILE    C:\\meta\r\nPRTPAGE     1-2\r\n"), nullptr);
  DITBL* d = o_->device;
  DolpEnvRecord* env = o_->environment;
  d->previewMode = 3;
  env->pageSelectionBitmap[0] |= 0x80;
  env->lastSelectablePage = 2;
  ASSERT_EQ(mpc_previewset(o_, d), 0);
  EXPECT_EQ(d->preview.metafileMode, 0);
  EXPECT_EQ(d->preview.metafileDestination, 1);
  EXPECT_STREQ(d->preview.metafileFolder, env->metafileFolder);
  EXPECT_EQ(d->preview.metafileMethod[0], 0);
  EXPECT_EQ(d->preview.metafileMethod[1], 5);
  EXPECT_EQ(env->pageSelectionBitmap[0] & 0x80, 0);
  EXPECT_EQ(env->lastSelectablePage, 99999u);
  // Mode 3 appends no keys.
  EXPECT_EQ(mpc_previewchg(o_, "C:\\nowhere\\copy.env", 0), 0);
  d->previewMode = 2;
  d->preview = {};
  ASSERT_EQ(mpc_previewset(o_, d), 0);
  EXPECT_EQ(d->preview.metafileMode, 5);
  EXPECT_EQ(d->preview.metafileDestination, 2);
  EXPECT_EQ(d->preview.metafileMethod[1], 5);
  // Without a collection folder the copy is not touched.
  EXPECT_EQ(mpc_previewchg(o_, "C:\\nowhere\\copy.env", 0), 0);
  d->previewMode = 0;
  d->preview = {};
  ASSERT_EQ(mpc_previewset(o_, d), 0);
  EXPECT_EQ(d->preview.metafileDestination, 0);
}

// DOLMPRE=A with the print log collecting: the environment's copy gets the
// preview keys byte for byte, the copy reads back with them, and failing
// writes answer by the error's class.
TEST_F(NupPreview, ThePreviewCopyGetsItsKeys) {
  // A temporary folder near the longest the layer's temporary file names
  // allow (MAX_PATH): no key line is cut.
  std::string temp = "C:\\preview_tmp";
  fs::path tempPath = driveC() / "preview_tmp";
  while (temp.size() < 190) {
    temp += "\\abcdefghijklmnopqrstuvwxyz0123456789";
    tempPath /= "abcdefghijklmnopqrstuvwxyz0123456789";
  }
  fs::remove_all(driveC() / "preview_tmp");
  fs::create_directories(tempPath);
  SetEnvironmentVariableA("DOLMLOG", "YES");
  SetEnvironmentVariableA("DOLMTMP", temp.c_str());
  SetEnvironmentVariableA("DOLMPRE", "A");
  ASSERT_NE(open("preview.env", "PRTNAME     Test\r\n"), nullptr) << std::string(feedback_.returnCode, 2);
  DITBL* d = o_->device;
  ASSERT_EQ(d->previewMode, 1);
  const std::string folder = d->preview.collectionFolder;
  ASSERT_FALSE(folder.empty());
  ASSERT_GT(folder.size(), 200u);
  EXPECT_TRUE(mpLogFlags(o_->log) & 0x20000000u);
  EXPECT_EQ(std::string(d->preview.metafileFolder), folder + "\\pvw");
  const std::string copy = d->preview.environmentCopy;
  ASSERT_FALSE(copy.empty());
  const fs::path local = localPath(copy);
  const std::string text = readAll(local);
  const std::string keys = "\n***** add for preview *****\nMETAOUT\tN\nPREVIEW\t4\nPRTDIALG\tY\nMEDDIR\t\"" + folder +
                           "\"\nMEDIADIR\t\"" + folder + "\"\nOVLPDIR\t\"" + folder + "\"\n";
  ASSERT_GE(text.size(), keys.size());
  EXPECT_EQ(text.substr(text.size() - keys.size()), keys);
  EXPECT_EQ(text.rfind("PRTNAME     Test\r\n", 0), 0u);
  // The print environment library reads the copy with those keys.
  DWORD detail = 0;
  DolpEnvRecord* back = DolpEnvOpenEx(nullptr, nullptr, copy.c_str(), nullptr, nullptr, 1, &detail, nullptr);
  ASSERT_NE(back, nullptr) << detail;
  EXPECT_EQ(back->previewSetting, 4);
  EXPECT_EQ(std::string(back->metafileOutput, 1), "N");
  EXPECT_EQ(std::string(back->printDialog, 1), "Y");
  EXPECT_EQ(std::string(back->formFolder), folder);
  EXPECT_EQ(std::string(back->overlayFolder), folder);
  DolpEnvClose(back, nullptr, &detail);

  // Writes that fail: the class of the error decides the status.
  const std::pair<DWORD, DWORD> failures[] = {{112, MpStatusWord('2', '0', 0x10, 0)},
                                              {8, MpStatusWord('2', '1', 0x18, 0)},
                                              {5, MpStatusWord('1', '8', 0x14, 0)}};
  for (auto [error, word] : failures) {
    mpccm_StatusReset(&o_->ownStatus);
    ZunTestFailCall("WriteFile", 1, error);
    EXPECT_EQ(mpc_previewchg(o_, copy.c_str(), 1), -1) << error;
    ZunTestClearFailures();
    EXPECT_EQ(mpEffectiveStatus(&o_->ownStatus), word) << error;
    EXPECT_EQ(DWORD(o_->ownStatus.detail), error);
  }
  // The dialog flag adds its key.
  mpccm_StatusReset(&o_->ownStatus);
  ASSERT_EQ(mpc_previewchg(o_, copy.c_str(), 1), 0);
  EXPECT_NE(readAll(local).find("PRTDIALG\tY\nSETPRTDIALOG\t4\nMEDDIR"), std::string::npos);
}

}  // namespace
