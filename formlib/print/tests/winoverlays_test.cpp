// Overlays on the Windows printer below the print API: an overlay made by
// the overlay generator, read by the real overlay module through the real
// loader at the start of a page set and put on each page of the layer's
// PNG printer by the print method, judged pixel by pixel.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "w32base/testapi.h"
#include "winpage_raster.h"
#include "winprinter/overlays.h"
#include "wintext_output.h"

HINSTANCE mpModuleInstance() {
  static HMODULE engine = LoadLibraryA("Q9TVMP10");
  return engine;
}

namespace {

namespace fs = std::filesystem;
using winpage::Raster;

constexpr BYTE kWanted = 0x01, kOverlaysOff = 0x40;
constexpr int kDpi = 600;

class WinOverlays : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(o_.prepare());
    device_.pageWidth = 59527;  // A4 in 1/7200 inch
    device_.pageHeight = 84188;
    folder_ = fs::path(testing::TempDir()) /
              (std::string("winoverlays_") + testing::UnitTest::GetInstance()->current_test_info()->name());
    const std::string command = std::string("/usr/bin/python3 ") + MP10_OVERLAY_GENERATOR + " " + folder_.string();
    ASSERT_EQ(std::system(command.c_str()), 0);
  }
  void TearDown() override {
    if (b_) close();
    ZunTestClearFailures();
    ExMpModClose(o_.module);
  }

  // Opens the output on a 600 dpi PNG printer and starts the first page
  // of the file `name`; the current overlay is `overlay`, wanted from here.
  void open(const char* name, const std::string& overlay, BYTE method) {
    winpage::addPrinter("WO PNG600", "PNG:", "600");
    std::strncpy(first_, "WO PNG600", sizeof first_ - 1);
    device_.firstPrinter = first_;
    b_ = reinterpret_cast<DEVTBL*>(mpfop_open(&status_, &device_));
    ASSERT_NE(b_, nullptr) << std::hex << status_.status;
    o_.output->deviceBlock = &b_->head;
    out_ = (folder_ / name).string();
    const std::string file = out_ + ".png";
    DOCINFOA info{sizeof(DOCINFOA), "overlays", file.c_str(), nullptr, 0};
    ASSERT_GT(StartDocA(b_->printerDc, &info), 0);
    startPage();
    MpDeviceHead& h = b_->head;
    std::strncpy(h.overlays[0].name, overlay.c_str(), sizeof h.overlays[0].name - 1);
    h.overlays[0].number = 1;
    h.overlaysInUse = 1;
    h.currentOverlay = 1;
    h.overlayActive = 1;
    h.originX = h.originY = 0;
    device_.printMethod = method;
    device_.overlayState[1] = kWanted;
  }
  void startPage() {
    HDC dc = b_->printerDc;
    ASSERT_GT(StartPage(dc), 0);
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 1440, 1440, nullptr);
    SetViewportExtEx(dc, kDpi, kDpi, nullptr);
    b_->drawing = dc;
  }
  void nextPage() {
    EndPage(b_->printerDc);
    startPage();
  }
  void close() {
    EndPage(b_->printerDc);
    EndDoc(b_->printerDc);
    mpfcl_close(&status_, &device_, &b_->head);
    b_ = nullptr;
  }
  Raster page(int n) const { return winpage::readPng(out_ + "-" + std::to_string(n) + ".png"); }
  std::string overlay() const { return (folder_ / "decode.ovl").string(); }
  std::string statusCode() const { return {char(status_.status >> 8), char(status_.status & 0xFF)}; }
  WORD detail() const { return WORD(status_.status >> 16); }

  // Inked pixels in [x0, x1) x [y0, y1).
  static int ink(const Raster& r, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += r.ink(x, y);
    return n;
  }
  // The generated overlay's line, box and hatched area, moved by (dx, dy)
  // pixels: the dashed line from (1 in, 1 in) to (2 in, 1 in), the box from
  // the origin to (1/2 in, 1/2 in), the area's bottom edge at 1/6 in, and
  // no ink in the space between the box, the ellipse and the circle.
  static void expectOverlay(const Raster& r, int dx, int dy) {
    ASSERT_GT(r.width, 0);
    EXPECT_GT(ink(r, 601 + dx, 596 + dy, 1201 + dx, 607 + dy), 200) << "line";
    EXPECT_EQ(ink(r, 1215 + dx, 590 + dy, 2000, 612 + dy), 0) << "past the line's end";
    EXPECT_GT(ink(r, 296 + dx, 120 + dy, 306 + dx, 240 + dy), 100) << "box right";
    EXPECT_GT(ink(r, 120 + dx, 296 + dy, 240 + dx, 306 + dy), 100) << "box bottom";
    EXPECT_EQ(ink(r, 320 + dx, 320 + dy, 560 + dx, 560 + dy), 0) << "clear space";
    EXPECT_GT(ink(r, 350 + dx, 96 + dy, 550 + dx, 106 + dy), 150) << "area";
  }

  WinTextOutput o_;
  DITBL& device_ = o_.device;
  MpStatusContext& status_ = o_.status;
  fs::path folder_;
  std::string out_;
  char first_[64] = {};
  DEVTBL* b_ = nullptr;
};

TEST_F(WinOverlays, GdiMethodDrawsTheOverlayOnThePageMovedByTheOrigin) {
  open("gdi", overlay(), 4);
  b_->head.originX = 720;  // 1/10 inch: 60 pixels
  b_->head.originY = 1440;
  ASSERT_EQ(mpfvd094_ovlent(&status_, &device_, b_, 1), 0) << statusCode() << std::hex << detail();
  EXPECT_EQ(b_->overlayControl->counters[1], 1u);
  ASSERT_EQ(mpfvd032_ovget(&status_, &device_, b_), 0) << statusCode() << std::hex << detail();
  EXPECT_TRUE(b_->state & MP_DEVTBL_OVERLAY_MADE);
  EXPECT_EQ(mpOverlayData(b_)->request.data, nullptr);  // the data buffer went with the page
  EXPECT_EQ(mpOverlayData(b_)->request.path, nullptr);
  close();
  expectOverlay(page(1), 60, 120);
}

TEST_F(WinOverlays, MetafileMethodMakesTheOverlayOnceAndReplaysItOnEveryPage) {
  open("emf", overlay(), 0);
  ASSERT_EQ(mpfvd094_ovlent(&status_, &device_, b_, 0), 0) << statusCode() << std::hex << detail();
  EXPECT_EQ(b_->overlayControl->counters[1], 0u);  // the second form does not count
  ASSERT_EQ(mpfvd032_ovget(&status_, &device_, b_), 0) << statusCode() << std::hex << detail();
  const HENHMETAFILE made = b_->modules.overlayMetafile;
  ASSERT_NE(made, nullptr);
  for (int n = 2; n <= 3; ++n) {
    nextPage();
    ASSERT_EQ(mpfvd033_ovref(&status_, &device_, b_), 0) << statusCode() << std::hex << detail();
    EXPECT_EQ(b_->modules.overlayMetafile, made);
  }
  device_.skipMode = 1;  // a skipped page replays nothing
  EXPECT_EQ(mpfvd033_ovref(&status_, &device_, b_), 0);
  device_.skipMode = 0;
  close();
  const Raster first = page(1);
  expectOverlay(first, 0, 0);
  EXPECT_EQ(page(2).bytes, first.bytes);
  EXPECT_EQ(page(3).bytes, first.bytes);
}

TEST_F(WinOverlays, MissingOverlayFailsOrIsDeferredInContinueMode) {
  open("missing", (folder_ / "no-such.ovl").string(), 4);
  EXPECT_EQ(mpfvd094_ovlent(&status_, &device_, b_, 0), -1);
  EXPECT_EQ(statusCode(), "91");
  EXPECT_EQ(detail(), 0x12A0);
  EXPECT_EQ(b_->head.overlayActive, 0);

  status_.status = MP_STATUS_OK;
  device_.deferErrors = 1;
  b_->head.overlayActive = 1;
  EXPECT_EQ(mpfvd094_ovlent(&status_, &device_, b_, 0), 0);
  EXPECT_TRUE(mpIsOk(status_.status));
  EXPECT_EQ(device_.deferredStatus, MpStatusWord('9', '1', 0xA0, 0x12));
  EXPECT_TRUE(device_.overlayState[1] & kOverlaysOff);
  // Overlays are given up for the output: a good overlay is not read.
  std::strncpy(b_->head.overlays[0].name, overlay().c_str(), sizeof b_->head.overlays[0].name - 1);
  EXPECT_EQ(mpfvd094_ovlent(&status_, &device_, b_, 1), 0);
  EXPECT_EQ(mpOverlayData(b_)->request.data, nullptr);
  EXPECT_EQ(b_->overlayControl->counters[1], 0u);
}

TEST_F(WinOverlays, SkippedPagesReadNoOverlay) {
  open("skipped", overlay(), 4);
  device_.skipMode = 1;
  EXPECT_EQ(mpfvd094_ovlent(&status_, &device_, b_, 1), 0);
  EXPECT_EQ(mpOverlayData(b_)->request.data, nullptr);
  EXPECT_EQ(b_->modules.overlayLoader, nullptr);
}

}  // namespace
