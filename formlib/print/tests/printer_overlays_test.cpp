// Overlays that the printer keeps itself, below the print API: the driver
// overlay of print method 6 and the printer form of model kind 9, through
// the stand-ins of the printer overlay and printer-option libraries, which
// log every call, on the layer's PNG printer.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "w32base/testapi.h"
#include "winpage_raster.h"
#include "winprinter/overlays.h"
#include "wintext_output.h"

// Runs the overlay entries straight on an opened device block and judges them by three traces: the
// lines in calls.log, the status word and the calls noted in pageEndCalls. The fixture sets the
// log and module variables, opens the printer with mpfop_open and enters one overlay in the
// block's head. A test then sets the fields of device_, o_.printer or the head that choose a path,
// calls the entry and compares the traces. The status outlives a call, so okStatus must come
// between a failure and the next check of it.
HINSTANCE mpModuleInstance() {
  static HMODULE engine = LoadLibraryA("Q9TVMP10");
  return engine;
}

namespace {

namespace fs = std::filesystem;

// A Linux path as the layer's file search answers it (drive Z:).
std::string windowsForm(const fs::path& p) {
  // /tmp/a.ovl becomes Z:\tmp\a.ovl, the spelling the call log is compared with.
  std::string w = "Z:" + p.string();
  for (char& c : w)
    if (c == '/') c = '\\';
  return w;
}

// Stand-ins of the overlay loader's two page-end entries: they note their
// arguments and append three bytes.
struct PageEndCall {
  // 1 from beforeEnd, 0 from afterEnd: the same value that the test passes last to
  // mpfwr_devovlesc.
  int entry;
  BYTE* behind;
  // afterEnd receives no copies and notes 0 here.
  INT_PTR copies;
  WORD number;
};
std::vector<PageEndCall> pageEndCalls;
// The answer is the number of bytes written at `behind`; the caller's length word is checked
// against it.
SHORT beforeEnd(INT_PTR behind, INT_PTR copies, J9OverlayHolder* w) {
  pageEndCalls.push_back({1, reinterpret_cast<BYTE*>(behind), copies, w->number});
  const BYTE bytes[] = {'C', '1', 1};
  std::memcpy(reinterpret_cast<BYTE*>(behind), bytes, 3);
  return 3;
}
SHORT afterEnd(INT_PTR behind, J9OverlayHolder* w) {
  pageEndCalls.push_back({0, reinterpret_cast<BYTE*>(behind), 0, w->number});
  const BYTE bytes[] = {'C', '0', 0};
  std::memcpy(reinterpret_cast<BYTE*>(behind), bytes, 3);
  return 3;
}
int noDelete(J9OverlayHolder*) { return 0; }

// TearDown also runs when an ASSERT ends SetUp early, so b_ stays null until the open has
// succeeded and is tested before the close.
class PrinterOverlays : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(o_.prepare());
    folder_ = fs::path(testing::TempDir()) /
              (std::string("printer_overlays_") + testing::UnitTest::GetInstance()->current_test_info()->name());
    // This also drops the calls.log of an earlier run; the tests compare the whole log, so old
    // lines would fail them.
    fs::remove_all(folder_);
    fs::create_directories(folder_ / "overlays");
    std::ofstream(folder_ / "overlays" / "form1.ovl") << "overlay";
    searchPath_ = (folder_ / "overlays").string();
    device_.winOverlay.searchPaths = searchPath_.c_str();
    log_ = (folder_ / "calls.log").string();
    setenv("ZUN_PRINTER_LIBRARY_LOG", log_.c_str(), 1);
    setenv("ZUN_MODULE_PATH", MP10_PRINTER_OVERLAY_MODULES, 1);
    winpage::addPrinter("PO PNG600", "PNG:", "600");
    std::strncpy(first_, "PO PNG600", sizeof first_ - 1);
    device_.firstPrinter = first_;
    b_ = reinterpret_cast<DEVTBL*>(mpfop_open(&status_, &device_));
    ASSERT_NE(b_, nullptr) << std::hex << status_.status;
    o_.output->deviceBlock = &b_->head;
    MpDeviceHead& h = b_->head;
    std::strncpy(h.overlays[0].name, "form1.ovl", sizeof h.overlays[0].name - 1);
    h.overlays[0].number = 1;
    // currentOverlay counts from 1: it still selects overlays[0] in the last test, where that
    // overlay's number is 7.
    h.overlaysInUse = 1;
    h.currentOverlay = 1;
  }
  void TearDown() override {
    if (b_) mpfcl_close(&status_, &device_, &b_->head);
    // The variables belong to the process, so an error forced by one test would otherwise reach
    // the next.
    for (const char* v : {"ZUN_PRINTER_LIBRARY_LOG", "ZUN_MODULE_PATH", "ZUN_PR_ERROR", "ZUN_KVGW_SETFORM"})
      unsetenv(v);
    ZunTestClearFailures();
    ExMpModClose(o_.module);
  }
  // A log that was not written reads as an empty list, which is how a test sees that no library
  // was called.
  std::vector<std::string> calls() const {
    std::vector<std::string> lines;
    std::ifstream in(log_);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
  }
  void clearCalls() const { std::remove(log_.c_str()); }
  // The low word holds two characters, the first in its high byte, and the high word the detail:
  // 0x02B13946 reads as "9F" with detail 0x2B1.
  std::string statusCode() const { return {char(status_.status >> 8), char(status_.status & 0xFF)}; }
  WORD detail() const { return WORD(status_.status >> 16); }
  void okStatus() { status_.status = MP_STATUS_OK, status_.detail = 0; }

  WinTextOutput o_;
  // References into o_, which therefore has to be declared before them.
  DITBL& device_ = o_.device;
  MpStatusContext& status_ = o_.status;
  fs::path folder_;
  // device_ is given pointers into searchPath_ and first_, so both must last until the close in
  // TearDown.
  std::string searchPath_, log_;
  char first_[64] = {};
  DEVTBL* b_ = nullptr;
};

TEST_F(PrinterOverlays, DriverOverlayGetsTheFoundPathOrTheBareName) {
  device_.printMethod = 6;
  device_.overlayState[1] = 0x01;
  ASSERT_EQ(mpfvd035_devovl(&status_, &device_, b_), 0) << statusCode() << std::hex << detail();
  device_.overlayState[1] = 0x10 | 0x20;  // cleared first, then set again
  // A name missing from the search folder is no error for the driver overlay: the bare name goes
  // to the driver. The printer form fails in the same case.
  std::strncpy(b_->head.overlays[0].name, "absent.ovl", sizeof b_->head.overlays[0].name - 1);
  ASSERT_EQ(mpfvd035_devovl(&status_, &device_, b_), 0) << statusCode() << std::hex << detail();
  device_.overlayState[1] = 0;  // neither drawn nor referenced
  ASSERT_EQ(mpfvd035_devovl(&status_, &device_, b_), 0);
  const std::string found = windowsForm(folder_ / "overlays" / "form1.ovl");
  const std::vector<std::string> want = {"Pr_SetOverlay|PO PNG600|" + found + "|0,0", "Pr_ClearOverlay|PO PNG600",
                                         "Pr_SetOverlay|PO PNG600|absent.ovl|0,0"};
  EXPECT_EQ(calls(), want);
}

TEST_F(PrinterOverlays, DriverErrorNumbersGiveTheTablesStatuses) {
  device_.printMethod = 6;
  device_.overlayState[1] = 0x01;
  // Number 7 still fails the call and arrives in status_.detail, but the status stays "00" with
  // detail 0. Without the reset before each case, the "09" of number 5 would still stand there.
  const struct {
    const char* number;
    const char* code;
    WORD detail;
  } cases[] = {{"1", "9F", 0x2B1},  {"2", "09", 0x32B1}, {"3", "86", 0xCB9},
               {"4", "09", 0x32B1}, {"5", "09", 0x32B1}, {"7", "00", 0}};
  for (const auto& c : cases) {
    okStatus();
    setenv("ZUN_PR_ERROR", c.number, 1);
    EXPECT_EQ(mpfvd035_devovl(&status_, &device_, b_), -1) << c.number;
    EXPECT_EQ(statusCode(), c.code) << c.number;
    EXPECT_EQ(detail(), c.detail) << c.number;
    EXPECT_EQ(status_.detail, std::atoi(c.number)) << c.number;
  }
  okStatus();
  setenv("ZUN_PR_ERROR", "3", 1);
  // Clearing has a detail of its own: driver error 3 gives 0xCB8 here and 0xCB9 when setting.
  EXPECT_EQ(mpfvd036_devovlclr(&status_, &device_, b_), -1);
  EXPECT_EQ(statusCode(), "86");
  EXPECT_EQ(detail(), 0xCB8);
  // TearDown closes the device before it unsets the variables, so the forced error would still
  // hold during the close.
  unsetenv("ZUN_PR_ERROR");
}

TEST_F(PrinterOverlays, PrinterFormIsSetOnceWithANewContext) {
  o_.printer.modelKind = 9;
  device_.specialOutputTypes = 1;
  std::strncpy(device_.outputType, "ESC", sizeof device_.outputType);
  device_.winOverlay.formValue = 12;
  device_.printMethod = 4;
  // Read before the call, since afterwards b_->printerDc describes the new paper.
  const int a4Width = GetDeviceCaps(b_->printerDc, HORZRES);
  ASSERT_EQ(mpfvd030_ovlrd(&status_, &device_, b_), 0) << statusCode() << std::hex << detail();
  ASSERT_NE(b_->printerDc, nullptr);
  EXPECT_EQ(b_->drawing, b_->printerDc);
  EXPECT_LT(GetDeviceCaps(b_->printerDc, HORZRES), a4Width);  // the library's A5 mark reached the context
  EXPECT_EQ(o_.printer.resolutionX, 600);
  // Bit 0x4000 is up once the form is set; the failure test expects it to stay down.
  EXPECT_TRUE(o_.printer.overlayCapability & 0x4000);
  // The handle's slot must follow the block to the new context, or a lookup by handle would find
  // another one.
  UINT_PTR slot = 0;
  mpccm_GetSlot(int(device_.handleIndex), kSlotPrinterDc, &slot);
  EXPECT_EQ(slot, reinterpret_cast<UINT_PTR>(b_->printerDc));
  const std::string found = windowsForm(folder_ / "overlays" / "form1.ovl");
  const std::vector<std::string> want = {"KvgwGetCurPrinterOp|PO PNG600|PNG:|1",
                                         "KvgwSetFormOp|PO PNG600|" + found + "|12"};
  EXPECT_EQ(calls(), want);
  // Set once: the next read leaves it.
  ASSERT_EQ(mpfvd030_ovlrd(&status_, &device_, b_), 0);
  // Still the two lines of the first read: neither the query nor the setting was repeated.
  EXPECT_EQ(calls().size(), 2u);
}

TEST_F(PrinterOverlays, PrinterFormFailuresAndMetafilePages) {
  o_.printer.modelKind = 9;
  device_.specialOutputTypes = 1;
  std::strncpy(device_.outputType, "EG3", sizeof device_.outputType);
  // Pages spooled as metafiles keep their context.
  device_.outputMode = 0x200;
  EXPECT_EQ(mpfvd310_ovcso(&status_, &device_, b_), 0);
  EXPECT_TRUE(calls().empty());
  device_.outputMode = 0x100;
  // The library's own error number comes back in detail2, while detail 0x12A4 tells this failure
  // from the missing file's 0x12A7.
  setenv("ZUN_KVGW_SETFORM", "5", 1);
  EXPECT_EQ(mpfvd310_ovcso(&status_, &device_, b_), -1);
  EXPECT_EQ(statusCode(), "91");
  EXPECT_EQ(detail(), 0x12A4);
  EXPECT_EQ(status_.detail2, 5u);
  // Left set, it could hide whether the next failure comes from the missing file.
  unsetenv("ZUN_KVGW_SETFORM");
  okStatus();
  std::strncpy(b_->head.overlays[0].name, "absent.ovl", sizeof b_->head.overlays[0].name - 1);
  EXPECT_EQ(mpfvd310_ovcso(&status_, &device_, b_), -1);
  EXPECT_EQ(statusCode(), "91");
  EXPECT_EQ(detail(), 0x12A7);
  EXPECT_FALSE(o_.printer.overlayCapability & 0x4000);
}

TEST_F(PrinterOverlays, DeviceOverlayIsCalledAroundThePageEnd) {
  HMODULE loader = LoadLibraryA("J9MROLOD");
  ASSERT_NE(loader, nullptr);
  b_->modules.overlayLoader = loader;  // close unloads it again
  b_->figures.loader[MP_FO_PRINTCOVCM1] = reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&beforeEnd));
  b_->figures.loader[MP_FO_PRINTOVCM0] = reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&afterEnd));
  b_->figures.loader[MP_FO_PRINTDELETE] = reinterpret_cast<FARPROC>(reinterpret_cast<void*>(&noDelete));
  b_->head.overlays[0].number = 7;
  // The high byte is filled too, so that passing the whole word would show as 0x103 instead of 3.
  device_.pageCopies = 0x0103;
  pageEndCalls.clear();
  ASSERT_EQ(mpfwr_devovlesc(&status_, &device_, b_, 1), 0);
  const BYTE* escape = mpOverlayData(b_)->escape;
  ASSERT_EQ(pageEndCalls.size(), 1u);
  EXPECT_EQ(pageEndCalls[0].behind, escape + 2);  // behind the buffer's length word
  EXPECT_EQ(pageEndCalls[0].copies, 0x03);        // the low byte of the copies
  EXPECT_EQ(pageEndCalls[0].number, 7);
  EXPECT_EQ(escape[0] | escape[1] << 8, 3);  // the appended bytes counted
  o_.printer.modelKind = 8;                  // one number for every device overlay
  ASSERT_EQ(mpfwr_devovlesc(&status_, &device_, b_, 0), 0);
  ASSERT_EQ(pageEndCalls.size(), 2u);
  EXPECT_EQ(pageEndCalls[1].entry, 0);
  EXPECT_EQ(pageEndCalls[1].number, 128);
  // The length is 3 again, not 6: the second call starts the buffer afresh and overwrites the
  // bytes of the first.
  const BYTE want[] = {3, 0, 'C', '0', 0};
  EXPECT_EQ(std::memcmp(escape, want, sizeof want), 0);
}

}  // namespace
