// Special devices below the print API: the Windows back-end's open, pages,
// paper movement, postal codes, ID writes and reads against the simulated
// special-device library, which records every call and takes its answers
// from a script; its sheets are judged by ImageMagick.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "device_commands.h"
#include "w32base/testapi.h"
#include "winpage_raster.h"
#include "wintext_output.h"

// The function's static is set on the first call alone, so the module is loaded once and later
// calls return the same handle. A failed load is kept too: the null handle would be returned from
// then on.
HINSTANCE mpModuleInstance() {
  static HMODULE engine = LoadLibraryA("Q9TVMP10");
  return engine;
}

namespace {

namespace fs = std::filesystem;

using winpage::run;

// Gives a test its own folder, script and call log, and an engine output whose device block it
// opens itself. SetUp stops short of opening, so a test can first write the script lines and
// device fields that the open must see. Tests then call the engine's functions directly, read what
// reached the library with calls(), and read failures from the shared status context.
class SpecialDevice : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(o_.prepare());
    folder_ = fs::path(testing::TempDir()) /
              (std::string("special_device_") + testing::UnitTest::GetInstance()->current_test_info()->name());
    // Sheets and a log left by an earlier run would be counted by calls() and by the checks that a
    // third sheet does not exist, so the folder starts empty.
    fs::remove_all(folder_);
    fs::create_directories(folder_ / "sheets");
    log_ = (folder_ / "calls.log").string();
    script_ = (folder_ / "device.script").string();
    // Even with no lines of the test's own, the script must name the log and the sheet folder, so
    // it is written before the variable that points to it is set.
    script("");
    setenv("ZUN_SPECIAL_DEVICE_SCRIPT", script_.c_str(), 1);
    setenv("ZUN_MODULE_PATH", MP10_SPECIAL_DEVICE_MODULES, 1);
    winpage::addPrinter("SD Device", "PNG:", "100");
    // The copy stops one byte short of the array, which starts zeroed, so the name stays
    // terminated. The device table keeps a pointer to this array, not a copy.
    std::strncpy(first_, "SD Device", sizeof first_ - 1);
    device_.firstPrinter = first_;
    device_.deviceClass = 1;
    device_.documentName = "special job";
    mpfop_FillFamily(&printer_, &device_, "GDI", 3);
  }
  void TearDown() override {
    // A test that closes the output itself sets b_ to null afterwards; otherwise the block would
    // be closed a second time here. The close comes before the variables are unset and the module
    // is closed.
    if (b_) mpfcl_close(&status_, &device_, &b_->head);
    unsetenv("ZUN_SPECIAL_DEVICE_SCRIPT");
    unsetenv("ZUN_MODULE_PATH");
    ZunTestClearFailures();
    ExMpModClose(o_.module);
  }
  // The device's script: the log and sheet folder, then the test's lines.
  void script(const std::string& lines) {
    // The stream is a temporary, so the file is complete and closed when the statement ends. A new
    // call replaces the whole script: it does not add to the earlier lines.
    std::ofstream(script_) << "log " << log_ << "\nsheets " << (folder_ / "sheets").string() << "\n" << lines;
  }
  // On failure b_ becomes null, so TearDown has nothing to close and the test may try another
  // open. The output learns of the device block only after a successful open.
  bool open() {
    b_ = reinterpret_cast<DEVTBL*>(mpfop_open(&status_, &device_));
    if (b_) o_.output->deviceBlock = &b_->head;
    return b_ != nullptr;
  }
  // Searching backwards from position 0 can match only at the start of a line, so "Impp_Mail"
  // collects both Impp_Mail_loc and Impp_Mail_code. The empty prefix takes all lines, and a log
  // that was never written gives an empty list.
  std::vector<std::string> calls(const std::string& prefix = "") const {
    std::vector<std::string> lines;
    std::ifstream in(log_);
    for (std::string l; std::getline(in, l);)
      if (l.rfind(prefix, 0) == 0) lines.push_back(l);
    return lines;
  }
  void clearCalls() const { std::remove(log_.c_str()); }
  // The status word packs two characters in its low half, the first in the higher byte, and a
  // detail number in its high half: 0x02103133 reads as "13" with detail 0x0210. That number is
  // separate from the field status_.detail, where the tests find the library's own code.
  std::string statusCode() const { return {char(status_.status >> 8), char(status_.status & 0xFF)}; }
  WORD detail() const { return WORD(status_.status >> 16); }
  // Tests that provoke several failures in a row call this between them, so that a status left by
  // the previous case cannot satisfy the next check.
  void okStatus() { status_.status = MP_STATUS_OK, status_.detail = 0, status_.detail2 = 0; }
  // One text written at (x, y) in 1/7200 inch on the current page.
  int write(const std::string& text, LONG x, LONG y) {
    MpPrintState& p = b_->head.print;
    p.dbSize = p.sbSize = 240;
    p.dbPitch = 2400;
    p.sbPitch = 1200;
    b_->head.currentX = x;
    b_->head.currentY = y;
    MpCharTable* t = nullptr;
    const BYTE* bytes = reinterpret_cast<const BYTE*>(text.data());
    // The text is first turned into a character table, which the next call then writes. If the
    // table cannot be built, nothing is written and the status of that first step stays for the
    // caller to report.
    if (mpfchr001_setcharctltbl(&status_, &device_, &b_->head, bytes, DWORD(text.size()), &t) < 0) return -1;
    return mpfchr100_devwrtmain(&status_, &device_, &b_->head, t);
  }
  // The ink of a band of a sheet: ImageMagick's mean of the band (1 white).
  double bandMean(const fs::path& sheet, int top, int height) const {
    // The crop is 827 pixels wide, the 210 mm of A4 at 100 dpi, and top and height are pixel rows
    // at that resolution. The repage drops the crop's offset before the mean is taken. No output
    // from the command gives -1, outside the range of a mean.
    const std::string out = run("convert '" + sheet.string() + "' -crop 827x" + std::to_string(height) + "+0+" +
                                std::to_string(top) + " +repage -colorspace Gray -format '%[fx:mean]' info:");
    return out.empty() ? -1 : std::stod(out);
  }

  WinTextOutput o_;
  // These references are bound to members of o_, so o_ must stay declared before them.
  DITBL& device_ = o_.device;
  PRINF& printer_ = o_.printer;
  MpStatusContext& status_ = o_.status;
  fs::path folder_;
  std::string log_, script_;
  char first_[64] = {};
  DEVTBL* b_ = nullptr;
};

TEST_F(SpecialDevice, UnicodeRecordsAreRefusedBeforeTheLibraryLoads) {
  device_.recordCodeSystem = 16;
  EXPECT_FALSE(open());
  EXPECT_EQ(statusCode(), "13");
  EXPECT_EQ(detail(), 0x0210);
  // An empty list shows that not even Impp_Open was logged, so the refusal comes from the engine's
  // own check.
  EXPECT_TRUE(calls().empty());
}

TEST_F(SpecialDevice, OpenCodesGiveTheirStatuses) {
  struct Case {
    WORD code;
    const char* status;
    WORD detail;
  };
  const Case cases[] = {{9, "19", 0x0211}, {7, "19", 0x0210}, {1, "86", 0x0AB0}, {256, "86", 0x0AB0},
                        {10, "10", 0x021F}, {11, "10", 0x021E}, {3, "10", 0x021C}};
  // Each failed open leaves no block behind, so the next case can open again with a new script.
  // Status and error flag are reset first, so what is checked comes from this case. Codes 9 and 7
  // share the status "19" and differ only in the detail, while the raw code is kept in
  // status_.detail.
  for (const Case& c : cases) {
    script("answer Impp_Open " + std::to_string(c.code) + "\n");
    okStatus();
    device_.specialDeviceError = 0;
    EXPECT_FALSE(open()) << c.code;
    EXPECT_EQ(statusCode(), c.status) << c.code;
    EXPECT_EQ(detail(), c.detail) << c.code;
    EXPECT_EQ(status_.detail, c.code);
    EXPECT_EQ(device_.specialDeviceError, 1);
  }
}

// A job of two cut sheets: one text on each, each sheet ejected as a PNG
// file; the second page's position block is unchanged, so it is not sent.
TEST_F(SpecialDevice, TwoSheetsOfDrawnText) {
  ASSERT_TRUE(open()) << statusCode() << std::hex << detail();
  EXPECT_EQ(printer_.specialPageControl & 0x01, 1);
  EXPECT_EQ(b_->drawing, b_->printerDc);
  const LONG lines[2] = {7200, 21600};  // 1 and 3 inches down
  for (LONG y : lines) {
    ASSERT_EQ(mpfwr_pgctl(&status_, &device_, b_), 0) << statusCode() << std::hex << detail();
    ASSERT_EQ(mpfwr033_csins(&status_, &device_, b_), 0) << statusCode();
    ASSERT_EQ(write("SPECIAL", 7200, y), 0) << statusCode() << std::hex << detail();
    // The vertical position is set again after the text, so the print call works from the line's
    // own position, whatever the text output left there.
    b_->head.currentY = y;
    ASSERT_EQ(mpfwr035_print(&status_, &device_, b_), 0) << statusCode();
    ASSERT_EQ(mpfwr034_csejc(&status_, &device_, b_), 0) << statusCode();
    ASSERT_EQ(mpfwr032_pgset(&status_, &device_, b_), 0) << statusCode();
  }
  // The close happens inside the test because its effects are checked below: it completes the
  // pending print and must be the last call in the log.
  EXPECT_EQ(mpfcl_close(&status_, &device_, &b_->head), 0) << statusCode() << std::hex << detail();
  b_ = nullptr;
  const std::vector<std::string> all = calls();
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all.front(), "Impp_Open|SD Device|special job|20|1");
  EXPECT_EQ(calls("Impp_Poc").size(), 1u);
  // The first page's block makes a print start pending; the second page
  // completes it, and the close the last one.
  EXPECT_EQ(calls("Impp_Start_print").size(), 2u);
  EXPECT_EQ(calls("Impp_Csf_in"), (std::vector<std::string>{"Impp_Csf_in|0", "Impp_Csf_in|0"}));
  EXPECT_EQ(calls("Impp_Csf_out").size(), 2u);
  EXPECT_EQ(all.back(), "Impp_Close");
  // 100 dpi sheets: the text's band is inked, the other sheet's is not.
  const fs::path first = folder_ / "sheets" / "sheet-001.png", second = folder_ / "sheets" / "sheet-002.png";
  ASSERT_TRUE(fs::exists(first));
  ASSERT_TRUE(fs::exists(second));
  EXPECT_FALSE(fs::exists(folder_ / "sheets" / "sheet-003.png"));
  // At 100 dpi, 7200 units are one inch, or row 100, inside the band of rows 80 to 119; 21600
  // units are row 300, inside rows 280 to 319. Checking both bands on both sheets shows that
  // neither page's text landed on the other.
  EXPECT_LT(bandMean(first, 80, 40), 0.995);
  EXPECT_GT(bandMean(first, 280, 40), 0.9999);
  EXPECT_LT(bandMean(second, 280, 40), 0.995);
  EXPECT_GT(bandMean(second, 80, 40), 0.9999);
}

// The print API on a special device: the environment's device class 1
// opens the printer it names on the special-device library; two pages of
// the invoice form (a form change between them) give two sheets, each with
// its customer number drawn.
TEST_F(SpecialDevice, ThroughThePrintApi) {
  // ZUN_HOME must be set. Its drive_c folder stands for drive C, so files put here are the ones
  // the environment names as C:\sdforms and C:\env.
  const fs::path drive = fs::path(std::getenv("ZUN_HOME")) / "drive_c";
  fs::create_directories(drive / "sdforms");
  fs::create_directories(drive / "env");
  // One sample form is stored under two names, so the second record brings a change of form
  // although the layouts are the same.
  for (const char* name : {"INVOICE.pmd", "INVOIC2.pmd"})
    fs::copy_file(fs::path(MP10_SAMPLE_FORMS) / "invoice.pmd", drive / "sdforms" / name,
                  fs::copy_options::overwrite_existing);
  std::ofstream(drive / "env" / "special.env", std::ios::binary)
      << "PRTNAME     SD Device\r\nPRTDRV      GDI\r\nDEVCLASS    1\r\nFORMKIND    2\r\nSTREAM      0\r\nSTREAMENV   256\r\n"
         "LFCODE      6\r\nMEDDIR      C:\\sdforms\r\nMEDSUF      pmd\r\n";
  MpOpenArea area{};
  MpFeedbackArea f;
  std::memset(&f, ' ', sizeof f);
  void* h = DolpOpenEx(&area, &f, "C:\\env\\special.env", nullptr);
  // A failed open is reported as the pointer value -1, so a test for null would miss it.
  ASSERT_NE(h, reinterpret_cast<void*>(-1)) << std::string(f.returnCode, 2);
  for (const char* form : {"INVOICE ", "INVOIC2 "}) {
    std::memset(&f, ' ', sizeof f);
    std::memcpy(f.recordKind, "  ", 2);
    std::memcpy(f.recordName, "CUSTNO  ", 8);
    std::memcpy(f.formName, form, 8);
    char data[100] = "12345678";
    f.recordLength = sizeof data;
    // The area was filled with blanks, which is right for its character fields but would leave
    // these pointers holding nonzero garbage. They must be nulled after each fill.
    f.longFormName = nullptr;
    f.dateRecord = nullptr;
    f.userFormData = nullptr;
    EXPECT_EQ(DolpWriteEx(h, &f, data), 0) << form << std::string(f.returnCode, 2) << std::hex << f.status;
  }
  std::memset(&f, ' ', sizeof f);
  EXPECT_EQ(DolpCloseEx(h, &f), 0) << std::string(f.returnCode, 2) << std::hex << f.status;
  const std::vector<std::string> all = calls();
  ASSERT_FALSE(all.empty());
  EXPECT_EQ(all.front().rfind("Impp_Open|SD Device|", 0), 0u) << all.front();
  EXPECT_EQ(all.back(), "Impp_Close");
  const fs::path first = folder_ / "sheets" / "sheet-001.png", second = folder_ / "sheets" / "sheet-002.png";
  ASSERT_TRUE(fs::exists(first));
  ASSERT_TRUE(fs::exists(second));
  EXPECT_FALSE(fs::exists(folder_ / "sheets" / "sheet-003.png"));
  for (const fs::path& sheet : {first, second}) EXPECT_LT(bandMean(sheet, 0, 300), 0.999) << sheet;
}

// The position block by the paper case: the words each case names, the
// fixed words, and the previous values of the words a case leaves alone.
TEST_F(SpecialDevice, PositionBlockByPaperCase) {
  ASSERT_TRUE(open()) << statusCode();
  WORD* papers = mpPaperCodes(b_);
  struct Case {
    const char* name;
    BYTE continuous, paperForm, feedMode, paperCode, orientation, lineSpacing, colour;
    WORD duplexPage;
    SHORT a5;  // the printer's A5 number (third paper)
    std::vector<std::pair<int, WORD>> words;  // byte position, value
  };
  device_.pageWidth = 59527;  // A4, 210 x 297 mm
  device_.pageHeight = 84188;
  device_.originOffsets[0][0] = 720;   // 2.54 mm
  device_.originOffsets[0][1] = 1440;  // 5.08 mm
  // Words 4 and 6 agree with page size plus origin offset in tenths of a millimetre, rounded up:
  // 59527 + 720 units are 2125.4, giving 2126, and 84188 + 1440 are 3020.8, giving 3021. Cut paper
  // in orientation 2 or 3 adds 128 to word 0, as in 130 and 129. Paper form 2 selects cut sheets
  // even where the printer is marked continuous.
  const Case cases[] = {
      {"continuous", 1, 1, 0, 4, 1, 0, 0, 0x100, 11,
       {{0, 0x8000}, {2, 1}, {4, 2126}, {6, 3021}, {12, 1}, {14, 0}, {18, 1}, {20, 0xFFFF}, {28, 0xFFFF},
        {30, 0xFFFF}, {32, 0xFFFF}}},
      {"continuous fixed feed", 1, 1, 1, 4, 1, 0, 1, 0x100, 11, {{0, 0}, {2, 0}, {4, 0}, {12, 2}, {20, 0xFFFF}}},
      {"cut A5 landscape", 1, 2, 0, 5, 2, 8, 0, 0x100, 11, {{0, 130}, {8, 24}, {10, 1}, {20, 0}, {18, 1}}},
      {"cut A5 not offered", 0, 1, 0, 5, 1, 9, 0, 0x201, 0, {{0, 1}, {8, 48}, {10, DMDUP_VERTICAL}}},
      {"cut A3", 0, 0, 0, 3, 1, 16, 0, 0x202, 11, {{0, 10}, {8, 0}, {10, DMDUP_VERTICAL}}},
      {"cut other landscape", 0, 0, 0, 4, 3, 7, 0, 0x100, 11, {{0, 129}, {8, 36}}},
      {"no paper", 0, 0, 0, 0, 1, 0, 0, 0x100, 11, {{0, 0}}},
  };
  for (const Case& c : cases) {
    ImppPositionBlock block{};
    printer_.continuousPaper = c.continuous;
    printer_.colour = c.colour;
    device_.special.paperForm = c.paperForm;
    device_.special.feedMode = c.feedMode;
    device_.special.lineSpacing = c.lineSpacing;
    device_.paperCode = c.paperCode;
    device_.orientationCode = c.orientation;
    device_.duplexPage = c.duplexPage;
    papers[2] = c.a5;
    papers[0] = 8;
    EXPECT_TRUE(mpSpecialPositionBlock(&device_, b_, &block)) << c.name;
    const BYTE* bytes = reinterpret_cast<const BYTE*>(&block);
    // Words are read by byte offset, low byte first, so the table checks the layout the library
    // receives, not the member names.
    for (auto [at, value] : c.words) EXPECT_EQ(WORD(bytes[at] | bytes[at + 1] << 8), value) << c.name << " @" << at;
    // A second call with the same settings must report no change; page control relies on this to
    // skip sending the block.
    EXPECT_FALSE(mpSpecialPositionBlock(&device_, b_, &block)) << c.name;
  }
}

// Page control sends the block only when a word changed; a code 2 asks the
// library for its detail.
TEST_F(SpecialDevice, PositionControlAndItsCodes) {
  // Answers are used up in order, one per Impp_Poc call. The single error line serves the first
  // request for detail, so the second failure finds none and falls back to the code 2 itself.
  script("answer Impp_Poc 0\nanswer Impp_Poc 2\nanswer Impp_Poc 2\nerror 777\n");
  ASSERT_TRUE(open()) << statusCode();
  ASSERT_EQ(mpfwr041_impgctl(&status_, &device_, b_), 0);
  // This repeat sends nothing and so uses no scripted answer; the first answer of 2 is left for
  // the changed line spacing below.
  ASSERT_EQ(mpfwr041_impgctl(&status_, &device_, b_), 0);
  EXPECT_EQ(calls("Impp_Poc").size(), 1u);
  device_.special.lineSpacing = 8;
  EXPECT_EQ(mpfwr041_impgctl(&status_, &device_, b_), -1);
  EXPECT_EQ(statusCode(), "09");
  EXPECT_EQ(detail(), 0x02B5);
  EXPECT_EQ(status_.detail2, 777u);
  EXPECT_EQ(device_.specialDeviceError, 1);
  okStatus();
  device_.special.lineSpacing = 9;
  EXPECT_EQ(mpfwr041_impgctl(&status_, &device_, b_), -1);
  EXPECT_EQ(statusCode(), "86");  // the library gave no detail
  EXPECT_EQ(detail(), 0x02BC);
  EXPECT_EQ(status_.detail, 2);
}

TEST_F(SpecialDevice, PrintFeedsToTheLineAboveUnlessExact) {
  ASSERT_TRUE(open()) << statusCode();
  struct Case {
    BYTE exact;
    LONG y;
    std::vector<std::string> prints;
    LONG last;
  };
  // The cases build on each other, since the last position carries over. Without exact feed the
  // target is y less 960: 8160 gives 7200. The feed sent is the distance divided by 5, less 1, so
  // 7200 gives 1439. A target at or above the last position sends no feed, yet the position is
  // still updated, as with 14000 after 14400.
  const Case cases[] = {
      {0, 900, {"Impp_Print|0"}, 0},                      // below 960: fed to 0
      {0, 8160, {"Impp_Print|1439", "Impp_Print|0"}, 7200},
      {0, 8160, {"Impp_Print|0"}, 7200},                  // the same line again
      {1, 14400, {"Impp_Print|1439", "Impp_Print|0"}, 14400},
      {1, 14000, {"Impp_Print|0"}, 14000},                // backwards: no feed
  };
  for (const Case& c : cases) {
    clearCalls();
    device_.special.exactFeed = c.exact;
    b_->head.currentY = c.y;
    ASSERT_EQ(mpfwr045_imprint(&status_, &device_, b_), 0);
    EXPECT_EQ(calls("Impp_Print"), c.prints) << c.y;
    EXPECT_EQ(b_->special.lastPosition, c.last) << c.y;
  }
}

TEST_F(SpecialDevice, LibraryErrorsMapToStatuses) {
  struct Case {
    WORD error;
    const char* status;
    WORD detail;
  };
  const Case cases[] = {{1537, "94", 0x0270}, {1538, "94", 0x0271}, {1536, "93", 0x02B0}, {768, "88", 0x02B1},
                        {1033, "88", 0x02B3}, {784, "87", 0x02B0},  {849, "88", 0x02B0},  {1028, "88", 0x02B2},
                        {5377, "21", 0x02B5}, {9999, "86", 0x02BC}, {0, "86", 0x02BC}};
  std::string lines;
  for (const Case& c : cases) lines += "answer Impp_Print 256\nerror " + std::to_string(c.error) + "\n";
  script(lines);
  ASSERT_TRUE(open()) << statusCode();
  for (const Case& c : cases) {
    okStatus();
    // Position 0 needs no feed, so each case makes a single Impp_Print call and uses exactly one
    // answer and one error line. With a feed, the pairs would fall out of step with the table.
    b_->head.currentY = 0;
    EXPECT_EQ(mpfwr045_imprint(&status_, &device_, b_), -1);
    EXPECT_EQ(statusCode(), c.status) << c.error;
    EXPECT_EQ(detail(), c.detail) << c.error;
    // An error of 0 means the library had no detail, and the status then carries the call's own
    // return code, 256.
    EXPECT_EQ(status_.detail, c.error ? c.error : 256) << c.error;
  }
}

TEST_F(SpecialDevice, IdReadsTakeAtMostTheBuffer) {
  // The number on an id line counts one more than the characters delivered: 1 gives none and 6
  // gives the five of ABCDE. The count of 200 is cut to 15 characters. The fourth answer fails and
  // takes the error 1537.
  script("id 1\nid 6 ABCDE\nid 200 0123456789ABCDEFGHIJ\nanswer Impp_Read_id 0\nanswer Impp_Read_id 0\n"
         "answer Impp_Read_id 0\nanswer Impp_Read_id 256\nerror 1537\n");
  ASSERT_TRUE(open()) << statusCode();
  MpIdReadBlock read{};
  // No sheet inserted: nothing is read.
  EXPECT_EQ(mpfrd040_idrd(&status_, &device_, b_, &read), 0);
  EXPECT_TRUE(calls("Impp_Read_id").empty());
  // Reading needs an inserted sheet; the call above returned 0 without reaching the library, so it
  // used none of the scripted answers.
  ASSERT_EQ(mpfwr053_imins(&status_, &device_, b_), 0);
  const std::string expected[] = {"", "ABCDE", "0123456789ABCDE"};
  for (const std::string& e : expected) {
    read = MpIdReadBlock{};
    read.request[2] = 1;
    ASSERT_EQ(mpfrd040_idrd(&status_, &device_, b_, &read), 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(read.data), read.length), e);
  }
  EXPECT_EQ(calls("Impp_Read_id").back(), "Impp_Read_id|1");
  EXPECT_EQ(mpfrd040_idrd(&status_, &device_, b_, &read), -1);
  EXPECT_EQ(statusCode(), "94");
  EXPECT_EQ(detail(), 0x0270);
  EXPECT_EQ(device_.special.readError, 1);
}

TEST_F(SpecialDevice, BarcodeReadsFeedThenReadAtMostTheBuffer) {
  // Here the count is two more than the characters delivered: 2 gives 0 and 9 gives 7, while 250
  // is cut to the 38 that one read returns.
  script("bar 2\nbar 250 " + std::string(60, '7') + "\nbar 9 4912345\n");
  ASSERT_TRUE(open()) << statusCode();
  const std::pair<BYTE, size_t> expected[] = {{1, 0}, {2, 38}, {4, 7}};
  LONG y = 3600;
  for (auto [type, length] : expected) {
    MpBarcodeReadBlock read{};
    read.x = -500;
    read.offsetY = y;
    read.fieldX = 7200;
    read.kind = type;
    read.flags = 0x01;
    ASSERT_EQ(mpfrd041_bcdrd(&status_, &device_, b_, &read), 0);
    EXPECT_EQ(read.length, length);
    EXPECT_EQ(b_->special.lastPosition, y);
    y += 1800;
  }
  // Positions reach the library divided by 5: 7200 becomes 1440 and -500 becomes -100. The feeds
  // follow the same scale less 1, so 3600 gives 719 and each further 1800 gives 359.
  EXPECT_EQ(calls("Impp_Read_bar"),
            (std::vector<std::string>{"Impp_Read_bar|2,1,1440,-100,0", "Impp_Read_bar|2,2,1440,-100,0",
                                      "Impp_Read_bar|2,132,1440,-100,0"}));
  EXPECT_EQ(calls("Impp_Print"), (std::vector<std::string>{"Impp_Print|719", "Impp_Print|359", "Impp_Print|359"}));
  struct Kind {
    BYTE type, flags;
    WORD kind;
  };
  // The kind is the type, plus 128 in some cases: flag 0x20 adds it to type 1, and flag 0x01 adds
  // it to types 4 and 6 but not to 1 or 2. The unlisted type 9 gives 0.
  const Kind kinds[] = {{1, 0, 1}, {1, 0x20, 129}, {2, 0x01, 2}, {3, 0, 3}, {5, 0, 5}, {6, 0x01, 134}, {9, 0, 0}};
  for (const Kind& k : kinds) EXPECT_EQ(mpSpecialReadKind(k.type, k.flags), k.kind) << int(k.type);
}

TEST_F(SpecialDevice, PostalCodesAndIdWrites) {
  struct Letter {
    BYTE flags, kind;
    WORD code;
  };
  // Kind 7 sets the top bit 0x8000 and kind 5 leaves it clear. Flags 0x01 and 0x02 standing alone
  // also gain 0x40, so 0x01 becomes 0x8041.
  const Letter letters[] = {{0x44, 7, 0x8044}, {0x84, 7, 0x8084}, {0x04, 5, 0x0004}, {0x01, 7, 0x8041},
                            {0x02, 7, 0x8042}, {0x40, 5, 0x0040}, {0x80, 7, 0x8080}, {0x00, 5, 0x0000}};
  for (const Letter& l : letters) EXPECT_EQ(mpSpecialPostalCode(l.flags, l.kind), l.code) << std::hex << int(l.flags);
  script("answer Impp_Mail_code 8\n");
  ASSERT_TRUE(open()) << statusCode();
  // The record holds flags, kind, two positions with the low byte first, and seven digits. 0x2710
  // is 10000 and 0x4E20 is 20000, which the library receives divided by 5 as 2000 and 4000.
  const BYTE record[13] = {0x44, 7, 0x10, 0x27, 0x20, 0x4E, '1', '2', '3', '4', '5', '6', '7'};
  EXPECT_EQ(mpfwr046_post(&status_, &device_, b_, record), -1);
  EXPECT_EQ(statusCode(), "86");
  EXPECT_EQ(detail(), 0x0CB2);
  okStatus();
  EXPECT_EQ(mpfwr046_post(&status_, &device_, b_, record), 0);
  // The location is sent before the code, so the failed first attempt has logged both calls as
  // well. The script's one answer is then used up and the second attempt succeeds.
  EXPECT_EQ(calls("Impp_Mail"), (std::vector<std::string>{"Impp_Mail_loc|2000,4000", "Impp_Mail_code|0x8044|1234567",
                                                          "Impp_Mail_loc|2000,4000",
                                                          "Impp_Mail_code|0x8044|1234567"}));
  const BYTE header[4] = {0x2A, 0x00, 0, 0};
  const BYTE data[] = {'I', 'D', '0', '1'};
  EXPECT_EQ(mpfwr048_wrid(&status_, &device_, b_, header, data, sizeof data), 0);
  EXPECT_EQ(calls("Impp_Write_id"), (std::vector<std::string>{"Impp_Write_id|42|ID01"}));
}

TEST_F(SpecialDevice, ContinuousPaperFromTheLibrarySettings) {
  winpage::addPrinter("SD Device", "PNG:", "100");
  ASSERT_TRUE(open()) << statusCode();
  EXPECT_EQ(printer_.continuousPaper, 0);
  // The driver name is copied because the block it belongs to is closed before the name is used as
  // the section of the settings file.
  const std::string driver = b_->driverName ? b_->driverName : "";
  ASSERT_FALSE(driver.empty());
  mpfcl_close(&status_, &device_, &b_->head);
  b_ = nullptr;
  ASSERT_TRUE(WritePrivateProfileStringA(driver.c_str(), "RENCHOU", "yes", "L2PKINFO.INI"));
  okStatus();
  ASSERT_TRUE(open()) << statusCode();
  EXPECT_EQ(printer_.continuousPaper, 1);
  // A null key removes the driver's whole section, so later opens of this printer are not treated
  // as continuous paper.
  WritePrivateProfileStringA(driver.c_str(), nullptr, nullptr, "L2PKINFO.INI");
}

}  // namespace
