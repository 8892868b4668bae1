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
#include <vector>

#include "w32base/testapi.h"
#include "winpage_raster.h"
#include "winprinter/overlays.h"
#include "winprinter_fixture.h"
#include "wintext_output.h"

HINSTANCE mpModuleInstance() {
  static HMODULE engine = LoadLibraryA("Q9TVMP10");
  return engine;
}

namespace {

namespace fs = std::filesystem;
using winpage::Raster;

// What a command prints on its standard output and error.
std::string run(const std::string& command) {
  std::string out;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return out;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
  pclose(p);
  return out;
}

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
  // A queue of the test's cupsd takes the place of the layer's printer.
  void open(const char* name, const std::string& overlay, BYTE method, bool pdf = false, const char* queue = nullptr) {
    const char* printer = queue ? queue : pdf ? "WO PDF600" : "WO PNG600";
    if (!queue) winpage::addPrinter(printer, pdf ? "PDF:" : "PNG:", "600");
    std::strncpy(first_, printer, sizeof first_ - 1);
    device_.firstPrinter = first_;
    b_ = reinterpret_cast<DEVTBL*>(mpfop_open(&status_, &device_));
    ASSERT_NE(b_, nullptr) << std::hex << status_.status;
    o_.output->deviceBlock = &b_->head;
    out_ = (folder_ / name).string();
    const std::string file = out_ + (pdf ? ".pdf" : ".png");
    DOCINFOA info{sizeof(DOCINFOA), "overlays", queue ? nullptr : file.c_str(), nullptr, 0};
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

  // The PASSTHROUGH data the printer DC kept so far, in order.
  std::vector<std::string> passedThrough() const {
    std::vector<std::string> out;
    for (int i = 0; i < ZunGdiPassThroughCount(b_->printerDc); ++i) {
      std::string bytes(ZunGdiGetPassThrough(b_->printerDc, i, nullptr, 0, nullptr), '\0');
      ZunGdiGetPassThrough(b_->printerDc, i, reinterpret_cast<BYTE*>(bytes.data()), DWORD(bytes.size()), nullptr);
      out.push_back(bytes);
    }
    return out;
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
  // The cached metafile as a file: an outside reader finds the frame the
  // replay rectangle is made from, and the overlay's texts.
  {
    std::string bits(GetEnhMetaFileBits(made, 0, nullptr), '\0');
    ASSERT_GT(GetEnhMetaFileBits(made, UINT(bits.size()), reinterpret_cast<BYTE*>(bits.data())), 0u);
    const std::string file = out_ + "-overlay.emf";
    std::ofstream(file, std::ios::binary) << bits;
    ENHMETAHEADER header{};
    ASSERT_GT(GetEnhMetaFileHeader(made, sizeof header, &header), 0u);
    const RECTL& f = header.rclFrame;
    const std::string frame = "rclFrame:       {" + std::to_string(f.left) + "," + std::to_string(f.top) + "," +
                              std::to_string(f.right) + "," + std::to_string(f.bottom) + "}";
    const std::string dump = run("emf2svg-conv -v -i '" + file + "' -o /dev/null");
    EXPECT_NE(dump.find(frame), std::string::npos) << frame << "\n" << dump.substr(0, 1500);
    EXPECT_NE(dump.find("string16:<XYZ>"), std::string::npos) << dump.substr(0, 3000);
  }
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

// On the PDF printer the overlay's texts are on every page that shows it,
// as the generator wrote them (Shift-JIS there, UTF-8 here).
TEST_F(WinOverlays, PdfPagesCarryTheOverlayTextsOnEveryPage) {
  open("pdf", overlay(), 4, true);
  for (int n = 1; n <= 3; ++n) {
    if (n > 1) {
      nextPage();
      device_.overlayState[1] = kWanted;
    }
    ASSERT_EQ(mpfvd094_ovlent(&status_, &device_, b_, 0), 0) << statusCode() << std::hex << detail();
    ASSERT_EQ(mpfvd032_ovget(&status_, &device_, b_), 0) << statusCode() << std::hex << detail();
  }
  close();
  const std::string pdf = out_ + ".pdf";
  EXPECT_EQ(std::system(("qpdf --check '" + pdf + "' > /dev/null").c_str()), 0);
  for (int n = 1; n <= 3; ++n) {
    const std::string text = run("pdftotext -f " + std::to_string(n) + " -l " + std::to_string(n) + " '" + pdf + "' -");
    EXPECT_NE(text.find("Aあ"), std::string::npos) << n << ": " << text;
    EXPECT_NE(text.find("XYZ"), std::string::npos) << n << ": " << text;
  }
}

// The same overlay pages as a job of a CUPS queue: the job's document (the
// test's cupsd keeps it) holds the overlay's texts on every page.
class WinOverlaysOnCups : public winprinter_test::OnTestCups<WinOverlays> {};

TEST_F(WinOverlaysOnCups, ACupsJobCarriesTheOverlayOnEveryPage) {
  using winprinter_test::TestCupsServer;
  const fs::path spool = TestCupsServer::root_ + "/spool";
  auto documents = [&spool] {
    std::vector<fs::path> found;
    for (const auto& e : fs::directory_iterator(spool))
      if (e.path().filename().string().rfind("d", 0) == 0) found.push_back(e.path());
    return found;
  };
  const size_t before = documents().size();
  open("cups", overlay(), 4, false, "wpq");
  for (int n = 1; n <= 2; ++n) {
    if (n > 1) {
      nextPage();
      device_.overlayState[1] = kWanted;
    }
    ASSERT_EQ(mpfvd094_ovlent(&status_, &device_, b_, 0), 0) << statusCode() << std::hex << detail();
    ASSERT_EQ(mpfvd032_ovget(&status_, &device_, b_), 0) << statusCode() << std::hex << detail();
  }
  close();
  const std::vector<fs::path> after = documents();
  ASSERT_EQ(after.size(), before + 1);
  fs::path job = after.front();
  for (const fs::path& p : after)
    if (fs::last_write_time(p) > fs::last_write_time(job)) job = p;
  EXPECT_EQ(std::system(("qpdf --check '" + job.string() + "' > /dev/null").c_str()), 0);
  for (int n = 1; n <= 2; ++n) {
    const std::string text =
        run("pdftotext -f " + std::to_string(n) + " -l " + std::to_string(n) + " '" + job.string() + "' -");
    EXPECT_NE(text.find("Aあ"), std::string::npos) << n << ": " << text;
    EXPECT_NE(text.find("XYZ"), std::string::npos) << n << ": " << text;
  }
}

// A length-prefixed overlay holding one one-bit bitmap of width x height
// dots over (0, 0) to (1/2 in, 1/2 in), written from the file layout.
void writeBitmapOverlay(const std::string& path, int width, int height) {
  std::string stream;
  const auto u16 = [&](int v) { stream += char(v >> 8), stream += char(v); };
  const auto le32 = [&](std::string& to, DWORD v) {
    for (int i = 0; i < 4; ++i) to += char(v >> (8 * i));
  };
  u16(0x6020 | 6);  // the bitmap's colour record
  stream += std::string("\x08\0\0\0\x02\0", 6);
  std::string prefix;
  const auto be = [&](int v) { prefix += char(v >> 8), prefix += char(v); };
  be(18), be(0), be(0), be(0), be(720), be(-720);
  prefix += std::string("\xF1\0\0\0\xAB\xCD\x12\x34\x01\x02\x03\x04\x05\x06\x07\x08\x5A\x01\0\0", 20);
  u16(0x4140 | 0x1F);
  u16(int(prefix.size()));
  stream += prefix;
  const DWORD stride = DWORD((width + 31) / 32 * 4);
  le32(stream, 40), le32(stream, DWORD(width)), le32(stream, DWORD(-height));
  stream += std::string("\x01\0\x01\0", 4);
  for (int i = 0; i < 6; ++i) le32(stream, 0);
  stream += std::string("\0\0\0\0\xFF\xFF\xFF\0", 8);  // black, white
  for (DWORD i = 0; i < stride * DWORD(height); ++i) stream += char(i * 7);
  u16(0x00A0 | 12);
  stream += std::string(12, '\0');
  std::string file(256, '\0');
  file.replace(186, 8, "**OVLG**");
  file[196] = 1;
  const DWORD length = DWORD(stream.size() + 4);
  for (int i = 3; i >= 0; --i) file += char(length >> (8 * i));
  std::ofstream(path, std::ios::binary) << file << stream;
}

// Method 3 on a printer driven in its own mode (model kind 8): the device
// form and the commands around it reach the printer as pass-through data
// in their order, nothing reaches the paper, and every overlay goes by 128.
TEST_F(WinOverlays, DeviceMethodSendsTheDeviceFormAsPassThroughData) {
  const std::string big = (folder_ / "bitmap.ovl").string();
  writeBitmapOverlay(big, 560, 1000);  // 72,000 bytes of bits
  open("device", big, 3);
  device_.printer->modelKind = 8;
  device_.printer->overlayCapability |= 0x01;
  ASSERT_EQ(mpfvd094_ovlent(&status_, &device_, b_, 0), 0) << statusCode() << std::hex << detail();
  const MpOverlayData& o = *mpOverlayData(b_);
  ASSERT_EQ(o.blockCount, 4u);  // three device-form blocks, the figure table's block
  ASSERT_EQ(mpfvd032_ovget(&status_, &device_, b_), 0) << statusCode() << std::hex << detail();
  device_.pageCopies = 2;
  ASSERT_EQ(mpfwr_devovlesc(&status_, &device_, b_, 1), 0);  // before the page's end, with its copies
  ASSERT_EQ(mpfwr_devovlesc(&status_, &device_, b_, 0), 0);  // after it
  device_.overlayState[1] = 0x10;                            // the overlay is cleared
  ASSERT_EQ(mpfvd_ovlclear(&status_, &device_, b_), 0);
  const std::vector<std::string> sent = passedThrough();
  ASSERT_EQ(sent.size(), 10u);
  const auto command = [](char letter, std::initializer_list<int> values) {
    std::string c = {'Z', 'O', letter};
    for (int v : values) c += char(v & 0xFF), c += char(v >> 8);
    return c;
  };
  EXPECT_EQ(sent[0], command('R', {1440}));  // the form's resolution
  EXPECT_EQ(sent[1], command('H', {380}));
  EXPECT_EQ(sent[2], command('D', {128}));
  // The device form in chunks of at most 32,765 bytes: the first node's
  // 65,502 bytes in two, then the rest of the second node.
  EXPECT_EQ(sent[3].size(), 32765u);
  EXPECT_EQ(sent[4].size(), 65502u - 32765u);
  const std::string form = sent[3] + sent[4] + sent[5];
  EXPECT_EQ(form.substr(0, 4), "ZOVF");
  EXPECT_GT(form.size(), 72000u);
  EXPECT_EQ(form.substr(form.size() - 5), std::string("Z\0\0\0\0", 5));  // the end of the form
  EXPECT_EQ(sent[6], command('E', {}));
  EXPECT_EQ(sent[7], command('C', {128, 2}));  // the call with the page's copies
  EXPECT_EQ(sent[8], command('F', {128}));
  EXPECT_EQ(sent[9], command('X', {128}));
  // The close's first step clears the device overlays once more, under the
  // shared number of model kind 8.
  ASSERT_EQ(mpfcl_ovlend(&status_, &device_, b_), 0);
  const std::vector<std::string> closing = passedThrough();
  ASSERT_EQ(closing.size(), 11u);
  EXPECT_EQ(closing[10], command('X', {128}));
  close();
  const Raster paper = page(1);
  EXPECT_EQ(ink(paper, 0, 0, paper.width, paper.height), 0);  // device overlays draw nothing here
}

// A device form larger than the blocks the module asked for fails the
// overlay get.
TEST_F(WinOverlays, DeviceFormPastItsBlocksFails) {
  const std::string big = (folder_ / "huge.ovl").string();
  writeBitmapOverlay(big, 2000, 1000);  // 250,000 bytes of bits
  open("huge", big, 3);
  device_.printer->modelKind = 1;
  device_.printer->overlayCapability |= 0x01;
  ASSERT_EQ(mpfvd094_ovlent(&status_, &device_, b_, 0), 0) << statusCode() << std::hex << detail();
  EXPECT_EQ(mpfvd032_ovget(&status_, &device_, b_), -1);
  EXPECT_EQ(statusCode(), "91");
  EXPECT_EQ(detail(), 0x12A2);
  EXPECT_EQ(mpOverlayData(b_)->blockCount, 0u);  // freed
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

// A form naming a group file: the group is read, then the overlay of its
// first identifier, found in the overlay folders, and that overlay prints
// on every page, on the PNG printer by its pixels and on the PDF printer
// with its texts.
TEST_F(WinOverlays, GroupFilePrintsItsFirstMemberOnEveryPage) {
  for (const bool pdf : {false, true}) {
    SCOPED_TRACE(pdf ? "pdf" : "png");
    open(pdf ? "group-pdf" : "group", (folder_ / "group.ovl").string(), 4, pdf);
    const std::string folder = folder_.string();
    device_.winOverlay.searchPaths = folder.c_str();
    for (int n = 1; n <= 2; ++n) {
      if (n > 1) {
        nextPage();
        device_.overlayState[1] = kWanted;
      }
      ASSERT_EQ(mpfvd094_ovlent(&status_, &device_, b_, 0), 0) << statusCode() << std::hex << detail();
      const J9OverlayReadRequest& r = mpOverlayData(b_)->request;
      // The second read's: the member is an overlay, found in the folder
      // (the path in the layer's form, "Z:\\tmp\\...\\member1").
      EXPECT_EQ(r.kind, 1);
      const std::string found = r.path ? r.path : "";
      EXPECT_TRUE(found.ends_with("\\member1")) << found;
      ASSERT_EQ(mpfvd032_ovget(&status_, &device_, b_), 0) << statusCode() << std::hex << detail();
    }
    close();
    device_.winOverlay.searchPaths = nullptr;
    if (!pdf) {
      expectOverlay(page(1), 0, 0);
      EXPECT_EQ(page(2).bytes, page(1).bytes);
      continue;
    }
    const std::string file = out_ + ".pdf";
    EXPECT_EQ(std::system(("qpdf --check '" + file + "' > /dev/null").c_str()), 0);
    for (int n = 1; n <= 2; ++n) {
      const std::string text =
          run("pdftotext -f " + std::to_string(n) + " -l " + std::to_string(n) + " '" + file + "' -");
      EXPECT_NE(text.find("Aあ"), std::string::npos) << n << ": " << text;
      EXPECT_NE(text.find("XYZ"), std::string::npos) << n << ": " << text;
    }
  }
}

// A group naming an overlay that is in no overlay folder, and a group head
// that counts more members than it holds: the overlay read fails with
// "91"/0x12A0, its buffers are freed and the page stays blank.
TEST_F(WinOverlays, BrokenGroupFilesFailTheReadAndPrintNothing) {
  for (const char* group : {"group_missing.ovl", "group_damaged.ovl"}) {
    SCOPED_TRACE(group);
    status_.status = MP_STATUS_OK;
    open(group, (folder_ / group).string(), 4);
    const std::string folder = folder_.string();
    device_.winOverlay.searchPaths = folder.c_str();
    EXPECT_EQ(mpfvd094_ovlent(&status_, &device_, b_, 0), -1);
    EXPECT_EQ(statusCode(), "91");
    EXPECT_EQ(detail(), 0x12A0);
    EXPECT_EQ(b_->head.overlayActive, 0);
    EXPECT_EQ(mpOverlayData(b_)->request.data, nullptr);
    EXPECT_EQ(mpOverlayData(b_)->request.path, nullptr);
    status_.status = MP_STATUS_OK;
    close();
    device_.winOverlay.searchPaths = nullptr;
    const Raster blank = page(1);
    ASSERT_GT(blank.width, 0);
    EXPECT_EQ(ink(blank, 0, 0, blank.width, blank.height), 0);
  }
}

// The core's page set while pages are skipped clears the overlay flags
// and, through the back-end, the overlay control's name and counters.
TEST_F(WinOverlays, SkippedPageSetClearsTheOverlayState) {
  open("reset", overlay(), 4);
  OVLCTL& control = *b_->overlayControl;
  std::strncpy(control.currentName, "form.ovl", sizeof control.currentName - 1);
  control.counters[0] = 3, control.counters[1] = 2, control.counters[2] = 1;
  device_.overlayState[1] = 0xFF;
  device_.pageSelectionSkip = 1;
  ASSERT_EQ(mpfwr001_ioctl(&status_, &device_, &b_->head, 2), 0);
  device_.pageSelectionSkip = 0;
  EXPECT_EQ(device_.overlayState[1], 0x8E);
  EXPECT_EQ(b_->head.overlays[0].name[0], 0);
  EXPECT_EQ(control.currentName[0], 0);
  EXPECT_EQ(control.counters[0] + control.counters[1] + control.counters[2], 0u);
}

TEST_F(WinOverlays, SkippedPagesReadNoOverlay) {
  open("skipped", overlay(), 4);
  device_.skipMode = 1;
  EXPECT_EQ(mpfvd094_ovlent(&status_, &device_, b_, 1), 0);
  EXPECT_EQ(mpOverlayData(b_)->request.data, nullptr);
  EXPECT_EQ(b_->modules.overlayLoader, nullptr);
}

}  // namespace
