// The page settings merge on the recording back-end: what the environment,
// the form and the control records leave in the device information table,
// and the paper sizes beside libcups' own.
#include <cups/cups.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <tuple>

#include "engine_output.h"
#include "recording_backend.h"
#include "writer.h"

namespace {

// The engine's sizes are libcups' sizes (hundredths of millimetres) in
// 1/7200 inch, truncated.
TEST(PaperSizes, AreThoseOfTheStandards) {
  const struct {
    WORD code;
    const char* pwg;
  } papers[] = {{3, "iso_a3_297x420mm"},  {4, "iso_a4_210x297mm"},     {5, "iso_a5_148x210mm"},
                {6, "iso_a6_105x148mm"},  {20, "jis_b4_257x364mm"},    {21, "jis_b5_182x257mm"},
                {22, "jis_b6_128x182mm"}, {32, "jpn_hagaki_100x148mm"}};
  for (const auto& p : papers) {
    pwg_media_t* m = pwgMediaForPWG(p.pwg);
    ASSERT_NE(m, nullptr) << p.pwg;
    const MpPaperSize* found = nullptr;
    for (const MpPaperSize* s = MpPaperSizes; s->code; ++s)
      if (s->code == p.code) found = s;
    ASSERT_NE(found, nullptr) << p.code;
    EXPECT_EQ(found->width, LONG(int64_t(m->width) * 7200 / 2540)) << p.pwg;
    EXPECT_EQ(found->height, LONG(int64_t(m->length) * 7200 / 2540)) << p.pwg;
  }
}

class SettingsMerge : public ::testing::Test {
 protected:
  void SetUp() override {
    o_ = openTestOutput("merge.env", &open_, &feedback_, &handle_);
    ASSERT_NE(o_, nullptr) << std::string(feedback_.returnCode, 2);
    d_ = o_->device;
  }
  void TearDown() override {
    MpFeedbackArea f;
    std::memset(&f, ' ', sizeof f);
    o_->media = nullptr;
    DolpCloseEx(handle_, &f);
  }
  int merge() { return Mpccm_MergeCtl(&o_->ownStatus, o_); }

  RecordingBackend backend_;
  MpOpenArea open_{};
  MpFeedbackArea feedback_{};
  void* handle_ = nullptr;
  MpOutput* o_ = nullptr;
  DITBL* d_ = nullptr;
};

TEST_F(SettingsMerge, TheEnvironmentGivesThePage) {
  DolpEnvRecord* env = o_->environment;
  env->paperSize = 240;        // user size
  env->userPaperWidth = 2540;  // 254 mm
  env->userPaperLength = 1270;
  env->copies = 3;
  env->bindingFlip = 1;
  env->originX = env->originY = -1;
  env->secondOriginX = 10;  // 1 inch
  env->secondOriginY = 0;
  env->scale = 2;
  ASSERT_EQ(merge(), 0);
  EXPECT_EQ(d_->paperCode, 255);
  EXPECT_EQ(d_->paperWidth, 72000);
  EXPECT_EQ(d_->paperHeight, 36000);
  EXPECT_EQ(d_->pageCopies, 3);
  EXPECT_EQ(d_->bindingDirection, 0x4545);
  EXPECT_EQ(d_->bindingFlip[0], 1);
  EXPECT_EQ(d_->originOffsets[0][0], 7200);
  EXPECT_EQ(d_->originOffsets[1][1], 0);
  EXPECT_EQ(d_->scaleKind, 2);
  EXPECT_EQ(d_->scaleOptions & 0x01, 0x01);
  // Paper codes of the table: A4, and B6 at 128 mm.
  env->paperSize = 22;
  env->scale = 0;
  ASSERT_EQ(merge(), 0);
  EXPECT_EQ(d_->paperWidth, 36283);
  EXPECT_EQ(d_->paperHeight, 51590);
  EXPECT_EQ(d_->scalePercent, 100);
  EXPECT_EQ(d_->bindingWidth, 0);
}

// The mode word: the environment's mode setting 1 gives 2 on the first page
// and 1 from the second page on; any other setting 1.
TEST_F(SettingsMerge, TheModeWordHoldsForTheFirstPage) {
  const struct {
    WORD setting;
    DWORD pagesDone;
    WORD mode;
  } cases[] = {{1, 0, 2}, {1, 1, 1}, {1, 5, 1}, {0, 0, 1}, {2, 0, 1}};
  for (const auto& c : cases) {
    o_->environment->modeSetting = c.setting;
    d_->pageCounter = c.pagesDone;
    ASSERT_EQ(merge(), 0);
    EXPECT_EQ(d_->modeWord, c.mode) << c.setting << " " << c.pagesDone;
  }
  d_->pageCounter = 0;
}

// The output stacker and the second copy count of the environment.
TEST_F(SettingsMerge, TheEnvironmentGivesTheStackerAndTheSecondCopies) {
  DolpEnvRecord* env = o_->environment;
  const struct {
    WORD stacker;
    BYTE controlMode;
    BYTE expected;
  } cases[] = {{0, 0, 1}, {1, 0, 2}, {14, 0, 15}, {15, 0, 17}, {16, 0, 16}, {17, 0, 1}, {3, 2, 1}};
  for (const auto& c : cases) {
    env->outputStacker = c.stacker;
    o_->controlMode = c.controlMode;
    ASSERT_EQ(merge(), 0);
    EXPECT_EQ(d_->outputStacker, c.expected) << c.stacker << " " << int(c.controlMode);
  }
  o_->controlMode = 0;
  env->copies = 4;
  env->secondCopies = 0;
  ASSERT_EQ(merge(), 0);
  EXPECT_EQ(d_->secondCopies, 4);
  env->secondCopies = 2;
  ASSERT_EQ(merge(), 0);
  EXPECT_EQ(d_->secondCopies, 2);
}

TEST_F(SettingsMerge, TheFormAndTheControlRecordsFollowInTheirOrder) {
  PMedDef form{};
  form.constants.paperCode = 8;  // 216 x 356 mm
  form.constants.formWidth = 50000;
  form.constants.formHeight = 70000;
  o_->media = &form;
  o_->environment->paperSize = 4;
  ASSERT_EQ(merge(), 0);
  EXPECT_EQ(d_->paperCode, 128);
  EXPECT_EQ(d_->paperWidth, 61228);
  EXPECT_EQ(d_->paperHeight, 100913);
  EXPECT_EQ(d_->pageWidth, 50000);
  // Control records come last: "PAPR" A5, "FTYP" landscape, "BDIR" with
  // codes 0 and 1 (0x4545, both flip flags), "COPY" 2.
  MpAttributeChange& a = o_->attributeChange;
  a.flags = 0x01 | 0x02 | 0x08 | 0x80;
  a.paperCode = 5;
  a.orientation = 2;
  a.copies = 2;
  a.bindingEdge = 0;
  a.bindingSide = 1;
  ASSERT_EQ(merge(), 0);
  EXPECT_EQ(d_->paperCode, 5);
  EXPECT_EQ(d_->paperWidth, 41952);
  EXPECT_EQ(d_->orientationCode, 2);
  EXPECT_EQ(d_->pageCopies, 2);
  EXPECT_EQ(d_->bindingDirection, 0x4545);
  EXPECT_EQ(d_->bindingFlip[0], 1);
  EXPECT_EQ(d_->bindingFlip[1], 1);
  // Orientation 3 is kept only by printer classes 3 and 5.
  a.orientation = 3;
  o_->printer->printerClass = 1;
  ASSERT_EQ(merge(), 0);
  EXPECT_EQ(d_->orientationCode, 1);
  o_->printer->printerClass = 3;
  ASSERT_EQ(merge(), 0);
  EXPECT_EQ(d_->orientationCode, 3);
  // With the environment's priority its given paper wins over the form's.
  a.flags = 0;
  o_->openFlags |= MP_OPEN_ENV_PRIORITY;
  o_->environment->givenSettings = MP_GIVEN_PAPER;
  ASSERT_EQ(merge(), 0);
  EXPECT_EQ(d_->paperCode, 4);
  EXPECT_EQ(d_->paperWidth, 59527);
}

// The form's orientation code gives the page's orientation over the
// environment's, unless the form keeps the environment's paper settings.
TEST_F(SettingsMerge, TheFormGivesTheOrientation) {
  PMedDef form{};
  o_->media = &form;
  o_->environment->orientation = 2;
  o_->printer->printerClass = 3;
  const struct {
    BYTE code;
    WORD orientation;
  } cases[] = {{0, 1}, {1, 2}, {255, 3}};
  for (const auto& c : cases) {
    form.constants.flag17 = c.code;
    ASSERT_EQ(merge(), 0);
    EXPECT_EQ(d_->orientationCode, c.orientation) << int(c.code);
  }
}

// An output opened for line-shift writes takes its last page-control
// block's settings after the form's: a table of the block's bytes and what
// each gives; a block of zeros changes nothing the environment set.
TEST_F(SettingsMerge, TheLineShiftSettingsFollowTheForm) {
  BYTE block[128] = {};
  BYTE* const own = o_->pageControlCopy;
  o_->pageControlCopy = block;
  o_->openFlags |= MP_OPEN_PAGE_CONTROL;
  o_->environment->copies = 3;
  ASSERT_EQ(merge(), 0);
  EXPECT_EQ(d_->pageCopies, 3);
  EXPECT_EQ(d_->orientationCode, 0);
  EXPECT_EQ(d_->bindingDirection, 0x2323);
  auto put = [&](size_t at, auto value) { std::memcpy(block + at, &value, sizeof value); };
  block[12] = 5;  // landscape at 80 percent
  block[13] = 4;  // stacker
  put(14, WORD(2));
  put(16, WORD(7));
  block[18] = 1;  // the first source: sheet feed kind 1
  put(20, WORD(0x0202));
  put(22, WORD(2));
  block[26] = 21;         // B5
  put(36, WORD(0x0450));  // two of the four binding codes
  put(40, LONG(720));
  put(44, LONG(1440));
  put(48, LONG(-1));
  std::memcpy(block + 60, "OVL1    ", 8);
  o_->environment->duplexSwitch = 1;  // the printer may print both sides
  ASSERT_EQ(merge(), 0);
  EXPECT_EQ(d_->orientationCode, 2);
  EXPECT_EQ(d_->scalePercent, 80);
  EXPECT_EQ(d_->scaleKind, 1);
  EXPECT_EQ(d_->outputStacker, 4);
  EXPECT_EQ(d_->pageCopies, 2);
  EXPECT_EQ(d_->secondCopies, 7);
  EXPECT_EQ(d_->paperSource, 1);
  EXPECT_EQ(d_->feedKind, 1);
  EXPECT_EQ(d_->duplexPage, 514);
  EXPECT_EQ(d_->paperCode, 21);
  EXPECT_EQ(d_->paperWidth, 51590);
  EXPECT_EQ(d_->bindingDirection, 0x2453);
  EXPECT_EQ(d_->originOffsets[0][0], 720);
  EXPECT_EQ(d_->originOffsets[1][1], 1440);
  EXPECT_NE(std::string(o_->overlayNames->names[0]).find("OVL1"), std::string::npos) << o_->overlayNames->names[0];
  EXPECT_EQ(o_->overlayNames->count, 1);
  // The settings' mode word 2 holds on later pages too.
  d_->pageCounter = 3;
  ASSERT_EQ(merge(), 0);
  EXPECT_EQ(d_->modeWord, 2);
  d_->pageCounter = 0;
  // Without the duplex switch the settings' duplex gives 512.
  o_->environment->duplexSwitch = 0;
  ASSERT_EQ(merge(), 0);
  EXPECT_EQ(d_->duplexPage, 512);
  // Orientation 4 is portrait at 80 percent, 2 landscape at 100.
  for (const auto& [code, orientation, percent] : {std::tuple{4, 1, 80}, std::tuple{2, 2, 100}}) {
    block[12] = BYTE(code);
    ASSERT_EQ(merge(), 0);
    EXPECT_EQ(d_->orientationCode, orientation) << code;
    EXPECT_EQ(d_->scalePercent, percent) << code;
  }
  o_->pageControlCopy = own;
  o_->openFlags &= ~MP_OPEN_PAGE_CONTROL;
}

// A special device's paper follows the feed kind: cut sheets from the
// cut-sheet feeder (2), continuous paper otherwise.
TEST_F(SettingsMerge, TheFeedKindGivesTheSpecialDevicesPaper) {
  for (const auto& [kind, form] : {std::pair{2, 2}, std::pair{1, 1}, std::pair{0, 1}}) {
    o_->environment->formKind = WORD(kind);
    ASSERT_EQ(merge(), 0);
    EXPECT_EQ(d_->special.paperForm, form) << kind;
  }
}

// The environment's paper command strings name the printer's paper of
// their paper codes (2, 3, 4, 5, 6, 19, 20, 21, 22, 32, 33, 128, then the
// user size); "PAPR" with a paper code clears them.
TEST_F(SettingsMerge, TheEnvironmentNamesThePapers) {
  DolpEnvRecord* env = o_->environment;
  std::strcpy(env->paperCommands[8], "B6 (JIS)");
  std::strcpy(env->paperCommands[12], "Custom");
  ASSERT_EQ(merge(), 0);
  ASSERT_NE(d_->paperNames[22], nullptr);
  EXPECT_STREQ(d_->paperNames[22], "B6 (JIS)");
  EXPECT_STREQ(d_->paperNames[0xF0], "Custom");
  EXPECT_STREQ(d_->paperNames[0xFF], "Custom");
  EXPECT_EQ(d_->paperNames[4], nullptr);
  MpAttributeChange& a = o_->attributeChange;
  a.flags = 0x01;
  a.paperCode = 22;
  ASSERT_EQ(merge(), 0);
  EXPECT_EQ(d_->paperNames[22], nullptr);
  a.flags = 0;
  env->paperCommands[8][0] = env->paperCommands[12][0] = 0;
}

// A user paper ("PAPR" 255) named without its size takes the size the
// device gives that name; a size given with it wins; a name the device
// does not know leaves no size.
TEST_F(SettingsMerge, AUserPaperByNameTakesTheDevicesSize) {
  backend_.papers["Custom 1"] = {30000, 40000};
  MpAttributeChange& a = o_->attributeChange;
  const struct {
    const char* name;
    LONG width, height;
    LONG wantWidth, wantHeight;
  } cases[] = {{"Custom 1", 0, 0, 30000, 40000}, {"Unknown", 0, 0, 0, 0}, {"Custom 1", 7200, 14400, 7200, 14400}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.width));
    d_->userWidth = d_->userLength = 0;
    a = MpAttributeChange{};
    a.flags = 0x01;
    a.paperCode = 255;
    std::strcpy(a.paperName, c.name);
    a.paperWidth = c.width;
    a.paperHeight = c.height;
    ASSERT_EQ(merge(), 0);
    EXPECT_EQ(d_->paperCode, 255);
    EXPECT_EQ(d_->paperWidth, c.wantWidth);
    EXPECT_EQ(d_->paperHeight, c.wantHeight);
  }
  a = MpAttributeChange{};
  d_->userPaperName = nullptr;
}

TEST_F(SettingsMerge, NothingHappensOnAClosedPage) {
  o_->pageOpen = 0;
  o_->environment->copies = 7;
  d_->pageCopies = 1;
  ASSERT_EQ(merge(), 0);
  EXPECT_EQ(d_->pageCopies, 1);
}

}  // namespace
