// Symbols drawn into a 600 dpi memory DC, saved as PNG and read back by two
// independent barcode readers.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <string>

#include "q9tvbcod/q9tvbcod.h"
#include "w32gdi/resolution.h"

namespace {

struct Canvas {
  HDC dc = nullptr;
  HBITMAP bitmap = nullptr;
  HGDIOBJ old = nullptr;
  Canvas(int w, int h) {
    dc = CreateCompatibleDC(nullptr);
    ZunGdiSetDeviceResolution(dc, 600, 600);
    HDC screen = CreateCompatibleDC(nullptr);
    bitmap = CreateBitmap(w, h, 1, 32, nullptr);
    DeleteDC(screen);
    old = SelectObject(dc, bitmap);
    PatBlt(dc, 0, 0, w, h, WHITENESS);
  }
  ~Canvas() {
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
  }
};

std::string run(const std::string& command) {
  std::string out;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return out;
  std::array<char, 512> buffer;
  while (fgets(buffer.data(), buffer.size(), pipe.get())) out += buffer.data();
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

std::string savePng(HDC dc, const std::string& name) {
  const std::string path = std::string(ZUN_TEST_OUT_DIR) + "/bcod_" + name + ".png";
  EXPECT_TRUE(ZunGdiSaveBitmapPng(dc, path.c_str()));
  return path;
}

struct ReaderCase {
  const char* name;
  DWORD type;
  const char* data;
  DWORD flags;
  const char* zbar;   // zbarimg's answer (type:data lines)
  const char* zxing;  // ZXingReader's text
  const char* zbarOptions;
};

class ReadBack : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(ReadBack, BothReadersGiveTheData) {
  const ReaderCase& c = GetParam();
  Canvas canvas(2400, 700);
  RECT r{150, 100, 2250, 600};
  BarCodeParam p{};
  p.dwFlags = c.flags;
  short error = 0;
  ASSERT_TRUE(FBarCodeDraw(canvas.dc, &r, c.type, c.data, &p, &error)) << error;
  const std::string png = savePng(canvas.dc, c.name);
  EXPECT_EQ(run("zbarimg -q --raw " + std::string(c.zbarOptions) + " " + png), c.zbar);
  // Without -noscale this reader's deduplication asserts on large images.
  EXPECT_EQ(run("ZXingReader -1 -noscale " + png + " | sed -n 's/^[^ ]* [^ ]* \"\\(.*\\)\"$/\\1/p'"), c.zxing);
}

INSTANTIATE_TEST_SUITE_P(
    Symbols, ReadBack,
    ::testing::Values(
        ReaderCase{"ean13", 1, "4901234567894", 0, "4901234567894", "4901234567894", ""},
        ReaderCase{"ean13_add", 1, "490123456789", BCF_ADD_CHECK, "4901234567894", "4901234567894", ""},
        ReaderCase{"ean8", 1, "4512345", BCF_ADD_CHECK, "45123450", "45123450", ""},
        ReaderCase{"upca", BCT_UPCA, "03600029145", BCF_ADD_CHECK, "036000291452", "036000291452", "-Supca.enable"},
        ReaderCase{"upce", BCT_UPCE, "042100", BCF_ADD_CHECK, "00421001", "00421001", "-Supce.enable"},
        ReaderCase{"code39", BCT_CODE39, "ABC-123", BCF_START_STOP, "ABC-123", "ABC-123", ""},
        ReaderCase{"code39_check", BCT_CODE39, "ABC", BCF_START_STOP | BCF_ADD_CHECK, "ABCX", "ABCX", ""},
        ReaderCase{"nw7", BCT_NW7, "A1234B", BCF_ADD_CHECK, "A12345B", "12345", ""},
        ReaderCase{"code128", BCT_CODE128, "AB12", BCF_ADD_CHECK, "AB12", "AB12", ""},
        ReaderCase{"code128_mixed", BCT_CODE128, "Zun-1234567abc", BCF_ADD_CHECK, "Zun-1234567abc", "Zun-1234567abc",
                   ""},
        ReaderCase{"itf", BCT_ITF, "1234567", BCF_ADD_CHECK, "12345670", "12345670", ""},
        ReaderCase{"itf14", BCT_ITF14, "1456789012345", BCF_ADD_CHECK, "14567890123453", "14567890123453", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Interface, SupportedTypes) { EXPECT_EQ(FBarCodeGetFunc(), 0x033573BFu); }

TEST(Interface, ParameterErrors) {
  Canvas canvas(400, 200);
  RECT r{0, 0, 400, 200};
  short e = 0;
  EXPECT_FALSE(FBarCodeDraw(canvas.dc, &r, 1, "", nullptr, &e));
  EXPECT_EQ(e, BCE_PARAM);
  EXPECT_FALSE(FBarCodeDraw(canvas.dc, &r, 0x40, "123", nullptr, &e));
  EXPECT_EQ(e, BCE_PARAM);
  EXPECT_FALSE(FBarCodeDraw(nullptr, &r, 1, "4901234567894", nullptr, &e));
  EXPECT_EQ(e, BCE_PARAM);
  BarCodeParam p{};
  EXPECT_EQ(FGetBarCodeSize(canvas.dc, 1, "4901234567894", &p, &e), 0);
  EXPECT_EQ(e, BCE_PARAM);
  p.dwFlags = BCF_MODULE_WIDTH;
  p.lModuleWidth = 3;
  EXPECT_EQ(FGetBarCodeSize(canvas.dc, 1, "", &p, &e), 0);
  EXPECT_EQ(e, BCE_LENGTH);
  EXPECT_EQ(FGetBarCodeSize(canvas.dc, 1, "4901234567894", &p, &e), 339);
  p.dwFlags |= BCF_QUIET_OUTSIDE;
  EXPECT_EQ(FGetBarCodeSize(canvas.dc, 1, "4901234567894", &p, &e), 285);
}

}  // namespace
