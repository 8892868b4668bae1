// The stream back-end on the stream library stand-in, through the file
// table's entries as the core calls them: the stream file that results is
// judged by ghostscript and poppler (its pages' paper, its text and where
// each run stands).
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "engine.h"
#include "stream/stream_backend.h"

HINSTANCE mpModuleInstance() { return nullptr; }

namespace {

std::string statusCode(const MpStatusContext& s) { return {mpCodeFirst(s.status), mpCodeSecond(s.status)}; }

std::string tool(const std::string& command) {
  std::string out;
  FILE* p = popen((command + " 2>&1").c_str(), "r");
  if (!p) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  pclose(p);
  return out;
}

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

}  // namespace
