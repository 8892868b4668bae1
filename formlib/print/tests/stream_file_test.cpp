// The stream back-end on the stream library stand-in, through the file
// table's entries as the core calls them: the stream file that results is
// judged by ghostscript and poppler (its pages' paper, its text and where
// each run stands).
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engine.h"
#include "stream/stream_backend.h"

HINSTANCE mpModuleInstance() { return nullptr; }

namespace {

std::string statusCode(const MpStatusContext& s) { return {mpCodeFirst(s.status), mpCodeSecond(s.status)}; }

// Runs a Linux tool. Once the layer has set up the process's environment
// (the bitmap converter's temporary file does), TEMP and TMP hold Windows
// paths, in which ghostscript cannot make its temporary files: the tools
// run without them.
std::string tool(const std::string& command) {
  std::string out;
  FILE* p = popen(("unset TEMP TMP; " + command + " 2>&1").c_str(), "r");
  if (!p) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  pclose(p);
  return out;
}

// A stream file's first page rendered by ghostscript at 600 dpi (12 engine
// units a pixel): grey levels, rows from the top.
struct Raster {
  int width = 0, height = 0;
  std::vector<unsigned char> pixels;

  static Raster of(const std::string& ps) {
    const std::string pgm = ps + ".pgm";
    tool("gs -q -dBATCH -dNOPAUSE -sDEVICE=pgmraw -r600 -sOutputFile='" + pgm + "' '" + ps + "'");
    std::ifstream in(pgm, std::ios::binary);
    // "P5", then width, height and maximum, with comment lines between.
    std::string magic;
    in >> magic;
    int header[3] = {};
    for (int i = 0; i < 3 && in;) {
      in >> std::ws;
      if (in.peek() == '#') {
        std::string comment;
        std::getline(in, comment);
      } else {
        in >> header[i++];
      }
    }
    in.get();
    Raster r;
    r.width = header[0], r.height = header[1];
    r.pixels.assign(size_t(r.width) * r.height, 0);
    in.read(reinterpret_cast<char*>(r.pixels.data()), std::streamsize(r.pixels.size()));
    std::remove(pgm.c_str());
    return r;
  }
  // The grey of a pixel; -1 outside the page.
  int at(int x, int y) const {
    return x >= 0 && y >= 0 && x < width && y < height ? pixels[size_t(y) * width + x] : -1;
  }
  bool ink(int x, int y) const {
    const int g = at(x, y);
    return g >= 0 && g < 128;
  }
};

class StreamFile : public testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = std::getenv("TMPDIR");
    path_ = std::string(tmp && *tmp ? tmp : "/tmp") + "/stream_file_test_" + std::to_string(getpid()) + ".ps";
    DWORD error = 0;
    module_ = ExMpModOpen(&error);
    ASSERT_NE(module_, nullptr);
    std::memcpy(device_.tag, "DITBL", 6);
    device_.printer = &printer_;
    device_.statusContext = &status_;
    device_.module = module_;
    device_.recordCodeSystem = 1;
    device_.stream.outputFile = path_.c_str();
    device_.stream.printerName = "";
    device_.colours = colours_;
    device_.pageCopies = 1;
    device_.orientationCode = 1;
    device_.stream.paperForm = 2;
    device_.paperCode = 4;
    device_.pdf.formSize[0] = 59527;
    device_.pdf.formSize[1] = 84189;
    device_.pdf.printOffsets[0][0] = -1;
    status_.status = status_.savedStatus = MP_STATUS_OK;
    status_.module = module_;
    environment_.fileOutputKind = 1;
    ASSERT_EQ(mpfop_stmtype(&status_, &device_, &environment_), 0);
  }
  void TearDown() override {
    ExMpModClose(module_);
    std::remove(path_.c_str());
    std::remove((path_ + ".pdf").c_str());
  }
  // One run of single-byte or double-byte items at a point of the page.
  int write(MpDeviceHead* block, const std::vector<std::vector<BYTE>>& items, BYTE fullWidth, LONG x, LONG y) {
    std::vector<MpCharEntry> entries(items.size());
    for (size_t i = 0; i < items.size(); ++i) {
      std::memcpy(entries[i].character, items[i].data(), items[i].size());
      entries[i].length = BYTE(items[i].size());
      entries[i].fullWidth = fullWidth;
      entries[i].width = fullWidth ? 1000 : 500;  // cells of a 10-point face
    }
    MpCharTable table{};
    table.entries = entries.data();
    table.lineCount = DWORD(items.size());
    table.startX = x;
    table.baselineY = y;
    block->text.ank.size = 100;
    block->text.kanji.size = 100;
    return mpStreamFileTable()->text->runWrite(&status_, &device_, block, &table);
  }
  std::string pdf() {
    tool("ps2pdf '" + path_ + "' '" + path_ + ".pdf'");
    return path_ + ".pdf";
  }

  std::string path_;
  EXMPTBL* module_ = nullptr;
  PRINF printer_{};
  DITBL device_{};
  MpStatusContext status_{};
  DolpEnvRecord environment_{};
  MpColour colours_[MP_COLOURS] = {};
};

std::vector<std::vector<BYTE>> singleBytes(const char* text) {
  std::vector<std::vector<BYTE>> items;
  for (const char* c = text; *c; ++c) items.push_back({BYTE(*c)});
  return items;
}

TEST_F(StreamFile, ShiftJisRunsStandWhereThePositionRulePutsThem) {
  MpDeviceHead* block = mpfop_stmopn(&status_, &device_);
  ASSERT_NE(block, nullptr) << statusCode(status_);
  const MpBackendTable* table = mpStreamFileTable();
  ASSERT_EQ(table->control(&status_, &device_, block, 1), 0) << statusCode(status_);
  block->print.baselineOffset = 500;
  ASSERT_EQ(write(block, singleBytes("TOTAL"), 0, 36000, 36000), 0) << statusCode(status_);
  // 請求書 in Shift-JIS pairs.
  ASSERT_EQ(write(block, {{0x90, 0xbf}, {0x8b, 0x81}, {0x8f, 0x91}}, 1, 14400, 72000), 0) << statusCode(status_);
  ASSERT_EQ(table->control(&status_, &device_, block, 2), 0);
  ASSERT_EQ(mpfcl_stmcls(&status_, &device_, block), 0) << statusCode(status_);

  const std::string text = tool("gs -q -dBATCH -dNOPAUSE -sDEVICE=txtwrite -sOutputFile=- '" + path_ + "'");
  EXPECT_NE(text.find("TOTAL"), std::string::npos) << text;
  EXPECT_NE(text.find("請求書"), std::string::npos) << text;
  const std::string bbox = tool("pdftotext -bbox '" + pdf() + "' -");
  const size_t at = bbox.find(">TOTAL<");
  ASSERT_NE(at, std::string::npos) << bbox;
  double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  std::sscanf(bbox.c_str() + bbox.rfind("<word", at), "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\"",
              &xMin, &yMin, &xMax, &yMax);
  // x = 36000 / 5 / 20 points; the baseline (36000 + 500) / 5 / 20.
  EXPECT_NEAR(xMin, 360, 1.5);
  EXPECT_NEAR(yMax, 365, 3);
  EXPECT_LT(yMin, 365 - 5);
}

TEST_F(StreamFile, Ucs2EscapesPrintTheirOwnCharacters) {
  device_.recordCodeSystem = 16;
  MpDeviceHead* block = mpfop_stmopn(&status_, &device_);
  ASSERT_NE(block, nullptr) << statusCode(status_);
  const MpBackendTable* table = mpStreamFileTable();
  ASSERT_EQ(table->control(&status_, &device_, block, 1), 0);
  // U+4E00 and U+4EFF, each with a zero byte written as 0xFF.
  ASSERT_EQ(write(block, {{0xFF, 0x03, 0xFF, 0x4E}, {0xFF, 0x4E}}, 1, 14400, 14400), 0) << statusCode(status_);
  ASSERT_EQ(write(block, {{'O', 0}, {'K', 0}}, 0, 14400, 28800), 0) << statusCode(status_);
  ASSERT_EQ(table->control(&status_, &device_, block, 2), 0);
  ASSERT_EQ(mpfcl_stmcls(&status_, &device_, block), 0);
  const std::string text = tool("gs -q -dBATCH -dNOPAUSE -sDEVICE=txtwrite -sOutputFile=- '" + path_ + "'");
  EXPECT_NE(text.find("一仿"), std::string::npos) << text;
  EXPECT_NE(text.find("OK"), std::string::npos) << text;
}

TEST_F(StreamFile, ACancelledJobLeavesNoFile) {
  MpDeviceHead* block = mpfop_stmopn(&status_, &device_);
  ASSERT_NE(block, nullptr);
  ASSERT_EQ(mpStreamFileTable()->control(&status_, &device_, block, 1), 0);
  device_.controlFlags |= MP_CONTROL_CANCEL;
  ASSERT_EQ(mpfcl_stmcls(&status_, &device_, block), 0);
  EXPECT_FALSE(std::ifstream(path_).good());
}

// Lines and boxes drawn on a 2 x 2 inch page, rendered by ghostscript at
// 600 dpi (12 engine units a pixel) and checked against their geometry.
class StreamDrawing : public StreamFile {
 protected:
  void SetUp() override {
    StreamFile::SetUp();
    device_.stream.paperForm = 0;
    device_.pdf.formSize[0] = device_.pdf.formSize[1] = 14400;
    block_ = mpfop_stmopn(&status_, &device_);
    ASSERT_NE(block_, nullptr) << statusCode(status_);
    ASSERT_EQ(mpStreamFileTable()->control(&status_, &device_, block_, 1), 0) << statusCode(status_);
  }
  static void put32(BYTE* p, LONG v) { std::memcpy(p, &v, 4); }
  static void attribute(BYTE* a, BYTE kind, LONG width, BYTE cap) {
    a[0] = kind, a[1] = 3, a[8] = cap;
    put32(a + 4, width);
  }
  int rule(BYTE kind, LONG width, BYTE cap, LONG x0, LONG y0, LONG x1, LONG y1, std::vector<LONG> dashes = {}) {
    std::vector<BYTE> r(64, 0);
    attribute(r.data(), kind, width, cap);
    r[16] = BYTE(dashes.size());
    for (size_t i = 0; i < dashes.size(); ++i) put32(&r[20 + 4 * i], dashes[i]);
    put32(&r[48], x0), put32(&r[52], y0), put32(&r[56], x1), put32(&r[60], y1);
    return mpStreamFileTable()->commands->ruledLine(&status_, &device_, block_, r.data());
  }
  int box(LONG left, LONG top, LONG right, LONG bottom, LONG radius, BYTE lineKind, WORD side, BYTE fill = 0,
          BYTE shading = 0) {
    std::vector<BYTE> r(88, 0);
    for (int i = 0; i < 4; ++i) put32(&r[4 * i], radius);
    attribute(&r[16], lineKind, 120, 0);
    r[64] = fill, r[65] = 3, r[66] = shading;
    std::memcpy(&r[68], &side, 2);
    put32(&r[72], left), put32(&r[76], top), put32(&r[80], right), put32(&r[84], bottom);
    return mpStreamFileTable()->commands->box(&status_, &device_, block_, r.data());
  }
  // Ends the stream and renders its page.
  void render() {
    ASSERT_EQ(mpStreamFileTable()->control(&status_, &device_, block_, 2), 0);
    ASSERT_EQ(mpfcl_stmcls(&status_, &device_, block_), 0) << statusCode(status_);
    raster_ = Raster::of(path_);
  }
  // The pixel under an engine point (1/7200 inch).
  int at(LONG x, LONG y) const { return raster_.at(int(x / 12), int(y / 12)); }
  // The mean grey of an engine rectangle.
  double mean(LONG x0, LONG y0, LONG x1, LONG y1) const {
    double sum = 0;
    int n = 0;
    for (LONG y = y0; y < y1; y += 12)
      for (LONG x = x0; x < x1; x += 12) sum += at(x, y), ++n;
    return n ? sum / n : -1;
  }

  MpDeviceHead* block_ = nullptr;
  Raster raster_;
};

TEST_F(StreamDrawing, LinesHaveTheirWidthsKindsAndCaps) {
  ASSERT_EQ(rule(1, 240, 0, 1200, 1200, 6000, 1200), 0) << statusCode(status_);  // solid, 1/30 inch, butt
  ASSERT_EQ(rule(4, 120, 0, 1200, 3600, 13200, 3600), 0);                        // dashed
  ASSERT_EQ(rule(1, 600, 1, 1200, 6000, 6000, 6000), 0);                         // round cap
  ASSERT_EQ(rule(1, 600, 0, 1200, 8400, 6000, 8400), 0);                         // butt cap
  render();
  ASSERT_EQ(raster_.width, 1200);
  // The solid line's band of 240 units (20 pixels) about y = 1200.
  EXPECT_LT(at(3000, 1200), 64);
  EXPECT_LT(at(3000, 1200 - 100), 64);
  EXPECT_GT(at(3000, 1200 - 170), 192);
  EXPECT_GT(at(3000, 1200 + 170), 192);
  EXPECT_GT(at(6200, 1200), 192);  // butt: nothing past the end
  // A dashed line has gaps along it: both ink and paper on its axis.
  int ink = 0, paper = 0;
  for (LONG x = 1300; x < 13000; x += 12) (at(x, 3600) < 64 ? ink : paper)++;
  EXPECT_GT(ink, 200);
  EXPECT_GT(paper, 100);
  // A round cap reaches half the width past the end; a butt cap does not.
  EXPECT_LT(at(6000 + 200, 6000), 64);
  EXPECT_GT(at(6000 + 200, 8400), 192);
}

TEST_F(StreamDrawing, EverySideCodeDrawsItsSidesAndThreeDashesAreSolid) {
  // Side codes 1 to 16 in a grid of 3,000-unit cells, each box 2,000 units
  // square; which of left, right, top and bottom each code draws.
  const char* sides[17] = {"",   "LRTB", "",   "LRT", "LRB", "LTB", "RTB", "LT", "LB",
                           "RT", "RB",   "LR", "TB",  "L",   "T",   "R",   "B"};
  const auto corner = [](int code) {
    return std::pair<LONG, LONG>{(code - 1) % 4 * 3000 + 500, (code - 1) / 4 * 3000 + 500};
  };
  for (WORD code = 1; code <= 16; ++code) {
    const auto [left, top] = corner(code);
    ASSERT_EQ(box(left, top, left + 2000, top + 2000, 0, 1, code), 0) << code;
  }
  // A line kind of three dashes is drawn solid; two dashes leave gaps.
  ASSERT_EQ(rule(8, 120, 0, 1200, 12600, 13200, 12600, {600, 600, 600}), 0) << statusCode(status_);
  ASSERT_EQ(rule(8, 120, 0, 1200, 13800, 13200, 13800, {600, 600}), 0);
  render();
  for (WORD code = 1; code <= 16; ++code) {
    const auto [left, top] = corner(code);
    const std::string want = sides[code];
    std::string drawn;
    if (at(left, top + 1000) < 64) drawn += 'L';
    if (at(left + 2000, top + 1000) < 64) drawn += 'R';
    if (at(left + 1000, top) < 64) drawn += 'T';
    if (at(left + 1000, top + 2000) < 64) drawn += 'B';
    EXPECT_EQ(drawn, want) << "side code " << code;
    EXPECT_GT(mean(left + 200, top + 200, left + 1800, top + 1800), 250) << code;  // nothing inside
  }
  int solidGaps = 0, dashedGaps = 0;
  for (LONG x = 1300; x < 13100; x += 12) {
    solidGaps += at(x, 12600) > 192;
    dashedGaps += at(x, 13800) > 192;
  }
  EXPECT_EQ(solidGaps, 0);
  EXPECT_GT(dashedGaps, 300);
}

TEST_F(StreamDrawing, BoxesDrawTheirSidesCornersAndFills) {
  ASSERT_EQ(box(1200, 1200, 6000, 6000, 0, 1, 1), 0) << statusCode(status_);  // all four sides
  ASSERT_EQ(box(7200, 1200, 13200, 6000, 0, 1, 2), 0);                        // side code 2: nothing
  ASSERT_EQ(box(1200, 7200, 6000, 13200, 1200, 1, 1), 0);                     // rounded outline
  ASSERT_EQ(box(7200, 7200, 10000, 13200, 0, 0, 1, 1), 0);                    // solid fill
  ASSERT_EQ(box(10400, 7200, 13200, 10000, 0, 0, 1, 255, 239), 0);            // 50 percent grey
  ASSERT_EQ(box(10400, 10400, 13200, 13200, 0, 0, 1, 255, 0), 0);             // shading 0: no fill
  render();
  EXPECT_LT(at(1200, 3600), 64);   // left side
  EXPECT_LT(at(3600, 6000), 64);   // bottom side
  EXPECT_GT(at(3600, 3600), 192);  // inside
  EXPECT_GT(mean(7100, 1100, 13300, 6100), 250);
  // The rounded corner leaves the box's corner point and draws through the
  // arc's middle: centre (2400, 8400), radius 1200.
  EXPECT_GT(at(1200 + 60, 7200 + 60), 192);
  EXPECT_LT(at(LONG(2400 - 1200 * 0.7071), LONG(8400 - 1200 * 0.7071)), 96);
  EXPECT_LT(mean(7400, 7400, 9800, 13000), 16);
  EXPECT_NEAR(mean(10600, 7400, 13000, 9800), 127, 20);
  EXPECT_GT(mean(10500, 10500, 13100, 13100), 250);
}

// Barcodes through the back-end onto the stand-in's page, read back by
// zbarimg and ZXingReader from ghostscript's 600-dpi raster.
class StreamBarcodeFile : public StreamFile {
 protected:
  void SetUp() override {
    StreamFile::SetUp();
    // A 4 x 8 inch page keeps the raster small.
    device_.stream.paperForm = 0;
    device_.pdf.formSize[0] = 28800;
    device_.pdf.formSize[1] = 57600;
    block_ = mpfop_stmopn(&status_, &device_);
    ASSERT_NE(block_, nullptr) << statusCode(status_);
    ASSERT_EQ(mpStreamFileTable()->control(&status_, &device_, block_, 1), 0) << statusCode(status_);
  }
  // A drawn barcode of a code at a point (1/7200 inch) with its size.
  int bars(BYTE code, const std::string& data, LONG x, LONG y, LONG width, LONG height, BYTE level = 0,
           const std::string& addOn = "", BYTE rotation = 0, BYTE flags = 0x02 /* no text */) {
    std::vector<BYTE> h(28, 0);
    h[0] = code, h[1] = flags;
    h[2] = rotation;
    if (!addOn.empty()) {
      h[1] |= 0x80;
      std::memcpy(&h[3], addOn.data(), std::min<size_t>(addOn.size(), 5));
      h[8] = BYTE(addOn.size());
    }
    h[20] = level;
    const WORD length = WORD(data.size());
    std::memcpy(&h[10], &length, 2);
    std::memcpy(&h[12], &height, 4);
    std::memcpy(&h[16], &width, 4);
    block_->currentX = x, block_->currentY = y;
    return mpStreamFileTable()->commands->barcodeBars(&status_, &device_, block_, h.data(),
                                                      reinterpret_cast<const BYTE*>(data.data()), length);
  }
  // A data barcode of a type with its module width and bar height.
  int dataBars(BYTE type, const std::string& data, LONG x, LONG y, LONG module, LONG height) {
    std::vector<BYTE> h(12, 0);
    h[0] = type, h[1] = 0x02;  // no text
    std::memcpy(&h[4], &module, 4);
    std::memcpy(&h[8], &height, 4);
    block_->currentX = x, block_->currentY = y;
    return mpStreamFileTable()->commands->barcodeData(&status_, &device_, block_, h.data(),
                                                      reinterpret_cast<const BYTE*>(data.data()), WORD(data.size()));
  }
  Raster raster() {
    EXPECT_EQ(mpStreamFileTable()->control(&status_, &device_, block_, 2), 0);
    EXPECT_EQ(mpfcl_stmcls(&status_, &device_, block_), 0) << statusCode(status_);
    return Raster::of(path_);
  }
  std::string png() {
    EXPECT_EQ(mpStreamFileTable()->control(&status_, &device_, block_, 2), 0);
    EXPECT_EQ(mpfcl_stmcls(&status_, &device_, block_), 0) << statusCode(status_);
    const std::string out = path_ + ".png";
    tool("gs -q -dBATCH -dNOPAUSE -sDEVICE=pnggray -r600 -sOutputFile='" + out + "' '" + path_ + "'");
    return out;
  }
  MpDeviceHead* block_ = nullptr;
};

TEST_F(StreamBarcodeFile, DrawnCodesReadBack) {
  const struct {
    BYTE code;
    const char* data;
    const char* read;  // zbarimg's symbology and data
  } codes[] = {{198, "INV000123", "CODE-128:INV000123"}, {4, "CODE39", "CODE-39:CODE39"},
               {1, "A12345B", "Codabar:A12345B"},        {2, "4901234567894", "EAN-13:4901234567894"},
               {6, "1234567", "I2/5:12345670"},          {217, "INVOICE 000123", "QR-Code:INVOICE 000123"}};
  LONG y = 3600;
  for (const auto& c : codes) {
    const bool qr = c.code == 217;
    ASSERT_EQ(bars(c.code, c.data, 3600, y, qr ? 7200 : 21600, qr ? 7200 : 5400, 15), 0)
        << int(c.code) << " " << statusCode(status_);
    y += 7200;
  }
  // A data barcode: Code 39 at a module width of 1/72 inch, its check
  // character added as a printer adds it.
  std::vector<BYTE> h(12, 0);
  h[0] = 4;
  const LONG module = 100, height = 3600;
  std::memcpy(&h[4], &module, 4);
  std::memcpy(&h[8], &height, 4);
  block_->currentX = 3600, block_->currentY = y;
  ASSERT_EQ(mpStreamFileTable()->commands->barcodeData(&status_, &device_, block_, h.data(),
                                                       reinterpret_cast<const BYTE*>("DATA39"), 6),
            0)
      << statusCode(status_);
  const std::string image = png();
  const std::string read = tool("zbarimg -q -Scodabar.enable '" + image + "' 2>/dev/null");
  EXPECT_NE(read.find("CODE-39:DATA39V"), std::string::npos) << read;
  for (const auto& c : codes) EXPECT_NE(read.find(c.read), std::string::npos) << c.read << "\n" << read;
  const std::string zxing = tool("ZXingReader -noscale '" + image + "'");
  EXPECT_NE(zxing.find("INVOICE 000123"), std::string::npos) << zxing;
  EXPECT_NE(zxing.find("INV000123"), std::string::npos) << zxing;
  std::remove(image.c_str());
}

TEST_F(StreamBarcodeFile, DataTheLibrariesRefuseIsRefused) {
  // EAN-13 with letters: the library's 3501, status "47".
  EXPECT_EQ(bars(2, "ABCDEFGHIJKLM", 3600, 3600, 21600, 5400), -1);
  EXPECT_EQ(statusCode(status_), "47");
  EXPECT_EQ(WORD(status_.status >> 16), 0x0df1);
  EXPECT_EQ(status_.detail, QK_ERROR_BARCODE_DATA);
  // An ITF-14 in a box lower than its two bearer bars of 3/16 inch, as a
  // printer refuses it.
  EXPECT_EQ(bars(7, "1456789012345", 3600, 14400, 21600, 2400), -1);
  EXPECT_EQ(statusCode(status_), "47");
  EXPECT_EQ(status_.detail, QK_ERROR_BARCODE_DATA);
  std::remove(png().c_str());
}

TEST_F(StreamBarcodeFile, RetailGs1AndDataTypesReadBack) {
  // Data with its check digits (the output's check-character setting is
  // off), but the payment form's 43 characters and a blank, a 12-digit
  // EAN-13 and a 6-digit UPC-E, whose check digits are always added.
  const std::string payment = "9112345678901234567890123456789012345678901 ";
  const struct {
    BYTE code;  // 0: a data barcode of the type
    BYTE type;
    std::string data, addOn;
    const char* read;  // zbarimg's symbology and data
  } codes[] = {
      {3, 0, "45123450", "", "EAN-8:45123450"},
      {7, 0, "14567890123453", "", "I2/5:14567890123453"},
      {8, 0, "1234567890123452", "", "I2/5:1234567890123452"},
      {9, 0,
       "\xF0"
       "0104912345123459",
       "", "CODE-128:0104912345123459"},
      {10, 0, payment, "", "CODE-128:91123456789012345678901234567890123456789019"},
      {194, 0, "036000291452", "", "UPC-A:036000291452"},
      {195, 0, "0421001", "", "UPC-E:00421001"},
      {3, 0, "400638133393", "", "EAN-13:4006381333931"},
      {195, 0, "123456", "", "UPC-E:01234565"},
      {197, 0, "4901234567894", "12", "EAN-2:12"},
      {0, 1, "A1234B", "", "Codabar:A1234B"},
      {0, 2, "9780201379624", "", "EAN-13:9780201379624"},
      {0, 3, "96385074", "", "EAN-8:96385074"},
      {0, 6, "123456", "", "I2/5:01234565"},  // made even, its check digit added
  };
  LONG y = 2400;
  for (const auto& c : codes) {
    // ITF-14 and ITF-16 stand between bearer bars of 3/16 inch.
    const LONG height = c.code == 7 || c.code == 8 ? 4200 : 2400;
    const int drawn = c.code ? bars(c.code, c.data, 3600, y, 21600, height, 0, c.addOn)
                             : dataBars(c.type, c.data, 3600, y, 100, height);
    ASSERT_EQ(drawn, 0) << int(c.code) << "/" << int(c.type) << " " << statusCode(status_);
    y += height + 1500;
  }
  const std::string image = png();
  const std::string read =
      tool("zbarimg -q -Supca.enable -Supce.enable -Sean2.enable -Scodabar.enable '" + image + "' 2>/dev/null");
  for (const auto& c : codes)
    EXPECT_NE(read.find(std::string(c.read) + "\n"), std::string::npos) << c.read << "\n" << read;
  // The add-on's main symbol, and the GS1 and retail kinds by the other reader.
  EXPECT_NE(read.find("EAN-13:4901234567894\n"), std::string::npos) << read;
  const std::string zxing = tool("ZXingReader -noscale '" + image + "'");
  for (const char* text : {"45123450", "14567890123453", "0104912345123459",
                           "91123456789012345678901234567890123456789019", "036000291452", "00421001", "9780201379624"})
    EXPECT_NE(zxing.find(text), std::string::npos) << text << "\n" << zxing;
  std::remove(image.c_str());
}

TEST_F(StreamBarcodeFile, AddOnsReadBackBesideTheirSymbols) {
  const struct {
    BYTE code;
    std::string data, addOn;
    BYTE checkCharacter;            // the output's setting: 2 adds the main symbol's check digit
    std::vector<std::string> read;  // zbarimg's symbologies and data
  } codes[] = {
      {197, "4901234567894", "12", 0, {"EAN-13:4901234567894", "EAN-2:12"}},
      {194, "036000291452", "12345", 0, {"UPC-A:036000291452", "EAN-5:12345"}},
      {195, "042100", "34", 2, {"UPC-E:00421001", "EAN-2:34"}},
      // ITF-14 and ITF-16, their check digit added, beside an ITF-6 of the
      // five digits and their check digit.
      {7, "1456789012345", "12345", 0, {"I2/5:14567890123453", "I2/5:123457"}},
      {8, "123456789012345", "67890", 0, {"I2/5:1234567890123452", "I2/5:678902"}},
  };
  LONG y = 3600;
  for (const auto& c : codes) {
    device_.stream.checkCharacter = c.checkCharacter;
    // ITF-14 and ITF-16 without their bearer bars (flag 0x40), which would
    // leave the pair no room in the box.
    const BYTE flags = c.code == 7 || c.code == 8 ? 0x42 : 0x02;
    ASSERT_EQ(bars(c.code, c.data, 1800, y, 25200, 3600, 0, c.addOn, 0, flags), 0)
        << int(c.code) << " " << statusCode(status_);
    y += 9000;
  }
  const std::string image = png();
  const std::string read =
      tool("zbarimg -q -Supca.enable -Supce.enable -Sean2.enable -Sean5.enable '" + image + "' 2>/dev/null");
  for (const auto& c : codes)
    for (const std::string& r : c.read) EXPECT_NE(read.find(r + "\n"), std::string::npos) << r << "\n" << read;
  std::remove(image.c_str());
}

TEST_F(StreamBarcodeFile, TurnedSymbolsReadBack) {
  // Code 128 in the three turns and the payment form turned once (its
  // 60 mm then run down the page), in boxes of the turned sizes.
  const struct {
    BYTE code, rotation;
    const char* data;
    const char* read;
  } codes[] = {
      {198, 1, "TURN1", "CODE-128:TURN1"},
      {198, 2, "TURN2", "CODE-128:TURN2"},
      {198, 3, "TURN3", "CODE-128:TURN3"},
      {10, 1, "9112345678901234567890123456789012345678901 ", "CODE-128:91123456789012345678901234567890123456789019"}};
  const LONG boxes[][4] = {
      {3600, 3600, 3600, 14400}, {3600, 21600, 21600, 3600}, {14400, 3600, 3600, 14400}, {3600, 28800, 3600, 21600}};
  for (size_t i = 0; i < 4; ++i) {
    const auto& c = codes[i];
    ASSERT_EQ(bars(c.code, c.data, boxes[i][0], boxes[i][1], boxes[i][2], boxes[i][3], 0, "", c.rotation), 0)
        << int(c.code) << "/" << int(c.rotation) << " " << statusCode(status_);
  }
  const std::string image = png();
  const std::string read = tool("zbarimg -q '" + image + "' 2>/dev/null");
  for (const auto& c : codes)
    EXPECT_NE(read.find(std::string(c.read) + "\n"), std::string::npos) << c.read << "\n" << read;
  std::remove(image.c_str());
}

// Decoders of the symbols no reader here takes, over the rows [top, bottom)
// of a raster, after the symbologies' published tables.

// The ink's box within the rows.
RECT inkBox(const Raster& r, int top, int bottom) {
  RECT box{r.width, bottom, -1, -1};
  for (int y = top; y < bottom; ++y)
    for (int x = 0; x < r.width; ++x)
      if (r.ink(x, y)) {
        box.left = std::min<LONG>(box.left, x), box.right = std::max<LONG>(box.right, x);
        box.top = std::min<LONG>(box.top, y), box.bottom = std::max<LONG>(box.bottom, y);
      }
  return box;
}

// The bars met along a row of the box: where each starts and its width.
std::vector<std::pair<int, int>> barsAlong(const Raster& r, const RECT& box, int y) {
  std::vector<std::pair<int, int>> bars;
  for (int x = box.left; x <= box.right; ++x) {
    if (!r.ink(x, y) || r.ink(x - 1, y)) continue;
    int end = x;
    while (r.ink(end + 1, y)) ++end;
    bars.emplace_back(x, end - x + 1);
  }
  return bars;
}

// Four-state bars from the middle row: 1 long, 2 upper half, 3 lower half,
// 4 timing (the numbering of the postal customer barcode's table).
std::string fourState(const Raster& r, int top, int bottom) {
  const RECT box = inkBox(r, top, bottom);
  const int middle = int(box.top + box.bottom) / 2;
  std::string out;
  for (const auto& [x, width] : barsAlong(r, box, middle)) {
    const int c = x + width / 2;
    int up = middle, down = middle;
    while (up > box.top && r.ink(c, up - 1)) --up;
    while (down < box.bottom && r.ink(c, down + 1)) ++down;
    const bool high = up <= box.top + 2, low = down >= box.bottom - 2;
    out += high && low ? '1' : high ? '2' : low ? '3' : '4';
  }
  return out;
}

// The postal customer barcode: start "13", twenty characters and the
// check character of three bars each, stop "31". Values 0-9 are the
// digits, 10 the hyphen, 11-18 the control codes CC1-CC8; a letter is CC1
// (A-J), CC2 (K-T) or CC3 (U-Z) and a digit; CC4 fills. The check
// character makes the sum of the values a multiple of 19. Empty when
// anything does not decode.
std::string postalText(const std::string& bars) {
  static const char* kTable[19] = {"144", "114", "132", "312", "123", "141", "321", "213", "231", "411",
                                   "414", "324", "342", "234", "432", "243", "423", "441", "111"};
  if (bars.size() != 67 || bars.compare(0, 2, "13") != 0 || bars.compare(65, 2, "31") != 0) return "";
  std::vector<int> values;
  for (size_t i = 2; i < 65; i += 3) {
    const auto* found = std::find(kTable, kTable + 19, bars.substr(i, 3));
    if (found == kTable + 19) return "";
    values.push_back(int(found - kTable));
  }
  int sum = 0;
  for (int v : values) sum += v;
  if (sum % 19 != 0) return "";
  std::string text;
  for (size_t i = 0; i < 20; ++i) {
    const int v = values[i];
    if (v <= 9) {
      text += char('0' + v);
    } else if (v == 10) {
      text += '-';
    } else if (v >= 11 && v <= 13 && i + 1 < 20 && values[i + 1] <= 9) {
      text += char("AKU"[v - 11] + values[++i]);
    } else if (v != 14) {
      return "";
    }
  }
  return text;
}

// POSTNET: a tall frame bar at each end and five bars a digit, two of them
// tall, weighted 7 4 2 1 0 (7 + 4 is 0); the last digit makes the sum a
// multiple of 10. The digits before it, or empty.
std::string postnetDigits(const Raster& r, int top, int bottom) {
  const RECT box = inkBox(r, top, bottom);
  std::string tall;
  for (const auto& [x, width] : barsAlong(r, box, int(box.bottom))) {
    int up = int(box.bottom);
    while (up > box.top && r.ink(x + width / 2, up - 1)) --up;
    tall += up <= box.top + 2 ? 'T' : 's';
  }
  if (tall.size() < 12 || (tall.size() - 2) % 5 != 0 || tall.front() != 'T' || tall.back() != 'T') return "";
  static const int kWeights[5] = {7, 4, 2, 1, 0};
  std::string digits;
  int sum = 0;
  for (size_t i = 1; i + 5 < tall.size(); i += 5) {
    int value = 0, talls = 0;
    for (int k = 0; k < 5; ++k)
      if (tall[i + k] == 'T') value += kWeights[k], ++talls;
    if (talls != 2) return "";
    if (value == 11) value = 0;
    digits += char('0' + value);
    sum += value;
  }
  if (sum % 10 != 0) return "";
  digits.pop_back();
  return digits;
}

// FIM: the bar positions along the middle row, one a bar pitch (the
// nearest distance between two bars), 1 where a bar stands.
std::string fimPositions(const Raster& r, int top, int bottom) {
  const RECT box = inkBox(r, top, bottom);
  const int row = int(box.top + box.bottom) / 2;
  const auto bars = barsAlong(r, box, row);
  if (bars.size() < 2) return "";
  int pitch = r.width;
  for (size_t i = 1; i < bars.size(); ++i) pitch = std::min(pitch, bars[i].first - bars[i - 1].first);
  std::string positions;
  for (double x = box.left + bars.front().second / 2.0; x <= box.right; x += pitch)
    positions += r.ink(int(x), row) ? '1' : '0';
  return positions;
}

// Industrial 2 of 5: the data in the bars alone (narrow spaces), five bars
// a digit with two wide; start wide wide narrow, stop wide narrow wide.
std::string industrialDigits(const Raster& r, int top, int bottom) {
  static const char* kTable[10] = {"NNWWN", "WNNNW", "NWNNW", "WWNNN", "NNWNW",
                                   "WNWNN", "NWWNN", "NNNWW", "WNNWN", "NWNWN"};
  const RECT box = inkBox(r, top, bottom);
  const auto bars = barsAlong(r, box, int(box.top + box.bottom) / 2);
  if (bars.size() < 11 || (bars.size() - 6) % 5 != 0) return "";
  int narrow = bars.front().second;
  for (const auto& b : bars) narrow = std::min(narrow, b.second);
  std::string kinds;
  for (const auto& b : bars) kinds += b.second > narrow * 3 / 2 ? 'W' : 'N';
  if (kinds.compare(0, 3, "WWN") != 0 || kinds.compare(kinds.size() - 3, 3, "WNW") != 0) return "";
  std::string digits;
  for (size_t i = 3; i + 3 < kinds.size(); i += 5) {
    const auto* found = std::find(kTable, kTable + 10, kinds.substr(i, 5));
    if (found == kTable + 10) return "";
    digits += char('0' + (found - kTable));
  }
  return digits;
}

TEST_F(StreamBarcodeFile, PostalPostnetFimAndIndustrialBarsDecodeByTheirTables) {
  const struct {
    BYTE code;  // 0: a data barcode of type 5 (Industrial 2 of 5)
    std::string data;
    LONG width, height;
  } symbols[] = {
      {209, "9876543Z1-2-3", 25200, 2400},
      {209, "123-4567ABC1-2", 25200, 2400},
      {210, "12345", 21600, 1200},
      {211, "123456789", 14400, 1200},  // a field narrower than the mark's 2.5 inches
      {212, "55555123401", 21600, 1200},
      {213, "", 7200, 4800},
      {214, "", 7200, 4800},
      {215, "", 7200, 4800},
      {5, "123456", 21600, 2400},
      {0, "7890", 100, 2400},
  };
  const LONG slot = 5400;
  LONG y = 1200;
  for (const auto& s : symbols) {
    const int drawn =
        s.code ? bars(s.code, s.data, 1800, y, s.width, s.height) : dataBars(5, s.data, 1800, y, s.width, s.height);
    ASSERT_EQ(drawn, 0) << int(s.code) << " " << statusCode(status_);
    y += slot;
  }
  const Raster page = raster();
  const auto rows = [&](int n) {
    return std::pair<int, int>{int((1200 + n * slot) / 12), int((1200 + (n + 1) * slot) / 12)};
  };
  auto [top, bottom] = rows(0);
  EXPECT_EQ(postalText(fourState(page, top, bottom)), "9876543Z1-2-3") << fourState(page, top, bottom);
  std::tie(top, bottom) = rows(1);
  EXPECT_EQ(postalText(fourState(page, top, bottom)), "1234567ABC1-2") << fourState(page, top, bottom);
  for (int n = 2; n < 5; ++n) {
    std::tie(top, bottom) = rows(n);
    EXPECT_EQ(postnetDigits(page, top, bottom), symbols[n].data);
  }
  const char* fims[] = {"110010011", "101101101", "110101011"};  // patterns A, B and C
  for (int n = 5; n < 8; ++n) {
    std::tie(top, bottom) = rows(n);
    EXPECT_EQ(fimPositions(page, top, bottom), fims[n - 5]) << "FIM " << n - 4;
  }
  // Industrial 2 of 5 with its check digit added, as a printer adds it.
  const char* industrial[] = {"1234565", "78900"};
  for (int n = 8; n < 10; ++n) {
    std::tie(top, bottom) = rows(n);
    EXPECT_EQ(industrialDigits(page, top, bottom), industrial[n - 8]) << n;
  }
}

TEST_F(StreamDrawing, PicturesArePlacedThroughTheMediaRoutines) {
  // A black 24-bit BMP of 8 x 4 pixels, placed stretched into 1 x 0.5 inch
  // at (0.5, 0.5) inch.
  const std::string picture = path_ + ".bmp";
  {
    std::string b(54 + 8 * 3 * 4, '\0');
    const DWORD size = DWORD(b.size()), offset = 54, header = 40, width = 8, height = 4;
    b[0] = 'B', b[1] = 'M';
    std::memcpy(&b[2], &size, 4), std::memcpy(&b[10], &offset, 4), std::memcpy(&b[14], &header, 4);
    std::memcpy(&b[18], &width, 4), std::memcpy(&b[22], &height, 4);
    b[26] = 1, b[28] = 24;
    std::ofstream(picture, std::ios::binary) << b;
  }
  const MpCommandRoutines* c = mpStreamFileTable()->commands;
  int loaded = 0;
  void* media = c->mediaLoad(&status_, &device_, block_, picture.c_str(), 0x8000 | 10, &loaded, 0);
  ASSERT_NE(media, nullptr) << statusCode(status_);
  const RECT r{3600, 3600, 10800, 7200};
  ASSERT_EQ(c->mediaDraw(&status_, &device_, block_, media, &r, 1), 0) << statusCode(status_);
  c->mediaRelease(&status_, &device_, block_, media);
  // A PNG of 6 x 10, a JPEG of 12 x 6 and a TIFF of 10 x 6 pixels
  // (ImageMagick's; the TIFF through the bitmap converter) in their boxes.
  const struct {
    std::string file, size;
    RECT box;
  } others[] = {{path_ + ".png", "6x10", {3600, 8400, 6000, 12000}},
                {path_ + ".jpg", "12x6", {7200, 8400, 12000, 10800}},
                {path_ + ".tif", "10x6", {7200, 11000, 9600, 12000}}};
  for (const auto& o : others) {
    tool("convert -size " + o.size + " xc:black -depth 8 '" + o.file + "'");
    void* m = c->mediaLoad(&status_, &device_, block_, o.file.c_str(), 0x8000 | 10, &loaded, 0);
    ASSERT_NE(m, nullptr) << o.file << " " << statusCode(status_);
    ASSERT_EQ(c->mediaDraw(&status_, &device_, block_, m, &o.box, 1), 0) << o.file << " " << statusCode(status_);
    c->mediaRelease(&status_, &device_, block_, m);
    std::remove(o.file.c_str());
  }
  render();
  std::remove(picture.c_str());
  EXPECT_LT(mean(3700, 3700, 10700, 7100), 16);
  EXPECT_GT(at(3600 - 200, 5400), 192);
  EXPECT_GT(at(7200, 7200 + 200), 192);
  for (const auto& o : others) {
    EXPECT_LT(mean(o.box.left + 100, o.box.top + 100, o.box.right - 100, o.box.bottom - 100), 16) << o.file;
    EXPECT_GT(at(o.box.right + 200, (o.box.top + o.box.bottom) / 2), 192) << o.file;
  }
  // The images keep their pixel sizes through ps2pdf: pdfimages lists them
  // in drawing order (width and height are its fourth and fifth columns).
  const std::string list = tool("pdfimages -list '" + pdf() + "' | awk 'NR > 2 { print $4 \"x\" $5 }'");
  EXPECT_EQ(list, "8x4\n6x10\n12x6\n10x6\n");
}

TEST_F(StreamBarcodeFile, QrCodeModelOneReadsBack) {
  // zxing-wasm reads model 1, which Debian's readers do not.
  const char* modules = std::getenv("ZUN_NODE_MODULES");
  const std::string nodeModules =
      modules && *modules ? modules : std::string(ZUN_TEST_SOURCE_DIR) + "/../../.cache/node";
  if (tool("cd '" + nodeModules + "' && node -e \"require.resolve('zxing-wasm/reader')\" && echo found")
          .find("found") == std::string::npos) {
    std::remove(png().c_str());
    GTEST_SKIP() << "zxing-wasm not found (scripts/setup installs it)";
  }
  ASSERT_EQ(bars(216, "MODEL ONE 1", 7200, 7200, 10000, 10000, 15), 0) << statusCode(status_);
  const std::string image = png();
  const std::string reader = std::string(ZUN_TEST_SOURCE_DIR) + "/../barcode/q9tvbcod/tests/qr/read_qr.mjs";
  const std::string text = tool("node '" + reader + "' '" + image + "' '" + nodeModules + "'");
  EXPECT_NE(text.find("MODEL ONE 1"), std::string::npos) << text;
  std::remove(image.c_str());
}

}  // namespace
