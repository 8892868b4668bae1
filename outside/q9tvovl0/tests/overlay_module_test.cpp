// The overlay module through the real loader, as the print engine reaches
// it: a generated overlay read into a data buffer and drawn on a 600 dpi
// page, its records landing on the pixels the overlay's positions give.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "j9mrolod/overlay_loader.h"
#include "w32gdi/resolution.h"
#include "w32gdi/w32gdi.h"

namespace fs = std::filesystem;

namespace {

template <typename T>
T bind(HMODULE m, const char* name) {
  return reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(m, name)));
}
#define BIND(name) bind<decltype(&name)>(loader_, #name)

constexpr int kDpi = 600, kPage = 2 * kDpi;

// A white 600 dpi page on a memory DC.
class Page {
 public:
  Page() {
    dc_ = CreateCompatibleDC(nullptr);
    bitmap_ = CreateCompatibleBitmap(dc_, kPage, kPage);
    old_ = SelectObject(dc_, bitmap_);
    ZunGdiSetDeviceResolution(dc_, kDpi, kDpi);
    PatBlt(dc_, 0, 0, kPage, kPage, WHITENESS);
  }
  ~Page() {
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  HDC dc() const { return dc_; }
  int black(int x0, int y0, int x1, int y1) const {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) n += GetPixel(dc_, x, y) == RGB(0, 0, 0);
    return n;
  }

 private:
  HDC dc_;
  HBITMAP bitmap_;
  HGDIOBJ old_;
};

class OverlayModule : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::path(std::getenv("ZUN_HOME")) /
              (std::string("q9tvovl0_tests_") + testing::UnitTest::GetInstance()->current_test_info()->name());
    const std::string command = std::string("/usr/bin/python3 ") + OVERLAY_GENERATOR + " " + folder_.string();
    ASSERT_EQ(std::system(command.c_str()), 0);
    loader_ = LoadLibraryA("q9tvolod.dll");
    ASSERT_NE(loader_, nullptr);
    int error = 0;
    ASSERT_EQ(BIND(foprintload)("q9tvovl0.dll", 'G', &error, &work_), 0) << error;
  }
  void TearDown() override {
    if (loader_) {
      BIND(foprintdelete)(&work_);
      FreeLibrary(loader_);
    }
  }
  // Reads the overlay file as the print engine does: size, buffer, read.
  int read(const char* name) {
    path_ = (folder_ / name).string();
    path_.resize(1040);
    request_.path = path_.data();
    if (const int rc = BIND(fogetreadsize)(reinterpret_cast<INT_PTR>(request_.path),
                                           reinterpret_cast<INT_PTR>(&request_.size), &work_);
        rc != 0)
      return rc;
    data_.assign(static_cast<size_t>(request_.size), 0);
    request_.data = data_.data();
    return BIND(foreadd33)(3, &work_, &request_);
  }

  fs::path folder_;
  HMODULE loader_ = nullptr;
  J9OverlayHolder work_{};
  J9OverlayReadRequest request_{};
  std::string path_;
  std::vector<BYTE> data_;
};

TEST_F(OverlayModule, ReadsAndDrawsLinesBoxesAndCirclesOnTheirPixels) {
  ASSERT_EQ(read("decode.ovl"), 0);
  EXPECT_EQ(request_.kind, 1);
  EXPECT_GT(request_.readSize, 260);
  Page page;
  work_.dc = page.dc();
  ASSERT_GE(BIND(foprintgdi)(&work_, reinterpret_cast<INT_PTR>(&request_)), 0);
  // The dashed line from (1 in, 1 in) to (2 in, 1 in): pixels 601 to 1201 of row 601.
  EXPECT_GT(page.black(601, 595, 1201, 608), 200);
  EXPECT_EQ(page.black(1215, 590, kPage, 612), 0);
  // The box from (0, 0) to (0.5 in, 0.5 in): its four sides, an empty inside.
  EXPECT_GT(page.black(0, 100, 6, 200), 90);      // left
  EXPECT_GT(page.black(296, 100, 306, 200), 90);  // right
  EXPECT_GT(page.black(100, 0, 200, 6), 90);      // top
  EXPECT_GT(page.black(100, 296, 200, 306), 90);  // bottom
  EXPECT_EQ(page.black(320, 320, 560, 560), 0);   // clear of every figure
  // The hatched area from (0, 0) to (1 in, 1/6 in): its bottom edge.
  EXPECT_GT(page.black(350, 96, 550, 106), 150);
  // The circle of radius 0.5 in around (1 in, 2 in): its leftmost and topmost points.
  EXPECT_GT(page.black(295, 1180, 310, 1220), 0);
  EXPECT_GT(page.black(580, 895, 620, 910), 0);
}

// The texts, the bitmap and the filled circle of the generated overlay.
TEST_F(OverlayModule, DrawsTextsImagesAndFills) {
  ASSERT_EQ(read("decode.ovl"), 0);
  Page page;
  work_.dc = page.dc();
  ASSERT_GE(BIND(foprintgdi)(&work_, reinterpret_cast<INT_PTR>(&request_)), 0);
  // The plain text "A", "あ", "B" at 10.5 points (87 pixels) on its baseline
  // at (1 in, 1/2 in): ink above the baseline, none below its descent.
  EXPECT_GT(page.black(600, 225, 880, 300), 400);
  EXPECT_EQ(page.black(600, 330, 880, 380), 0);
  // The 33 x 8 one-bit bitmap stretched over (0, 0) to (1/2 in, 1/2 in),
  // top row first: its first byte 0x00 is black, bits 2 to 4 of its last
  // row (0x38) white.
  const int cell = 300 / 33, row = 300 / 8;
  EXPECT_EQ(page.black(8, 8, 8 * cell - 4, row - 4), (8 * cell - 12) * (row - 12));
  EXPECT_EQ(page.black(2 * cell + 4, 7 * row + 8, 5 * cell - 4, 8 * row - 8), 0);
  // The circle around (1 in, 2 in) with its fill switch on: solid inside
  // (its upper half is on the page).
  EXPECT_EQ(page.black(560, 1120, 640, 1190), 80 * 70);
}

// Bytes of the generated overlay's texts replaced in place: the plain text
// ("A", "あ", "B" in Shift-JIS) or the boxed one ("XYZ").
void replaceText(std::vector<BYTE>& data, const std::string& from, const std::string& to) {
  auto at =
      std::search(data.begin(), data.end(), from.begin(), from.end(), [](BYTE a, char b) { return a == BYTE(b); });
  ASSERT_NE(at, data.end());
  std::transform(to.begin(), to.end(), at, [](char c) { return BYTE(c); });
}

// An overlay of the mainframe (its magic in EBCDIC, no data kind named)
// prints the page of the PC overlay pixel for pixel: its figures, and its
// text's double-byte run (shift-in, the VUD pair of "あ", which is its
// EUC-JP code, shift-out) as the Shift-JIS character (the boxed text is
// blanked in both).
TEST_F(OverlayModule, MainframeTextsPrintTheirShiftJisForm) {
  std::vector<COLORREF> printed[2];
  for (const bool mainframe : {false, true}) {
    ASSERT_EQ(read("decode.ovl"), 0);
    if (mainframe) {
      const BYTE ebcdic[8] = {0x5C, 0x5C, 0xD6, 0xE5, 0xD3, 0xC7, 0x5C, 0x5C};
      std::copy(ebcdic, ebcdic + 8, data_.begin() + 186);
    }
    const std::string plain = std::string("A\x82\xa0") + 'B';
    replaceText(data_, plain, mainframe ? std::string("\x28\xa4\xa2\x29") : std::string("\x82\xa0  "));
    // The boxed text is single-byte, which a mainframe overlay passes over.
    replaceText(data_, "XYZ", "   ");
    Page page;
    work_.dc = page.dc();
    ASSERT_GE(BIND(foprintgdi)(&work_, reinterpret_cast<INT_PTR>(&request_)), 0);
    EXPECT_GT(page.black(601, 595, 1201, 608), 200);  // the line
    EXPECT_GT(page.black(590, 200, 900, 380), 200) << mainframe;
    for (int y = 0; y < kPage; ++y)
      for (int x = 0; x < kPage; ++x) printed[mainframe].push_back(GetPixel(page.dc(), x, y));
  }
  EXPECT_TRUE(printed[0] == printed[1]);
}

TEST_F(OverlayModule, PixelOffsetsMoveTheDrawing) {
  ASSERT_EQ(read("decode.ovl"), 0);
  Page page;
  work_.dc = page.dc();
  work_.pixelX = 50;
  work_.pixelY = 40;
  ASSERT_GE(BIND(foprintgdi)(&work_, reinterpret_cast<INT_PTR>(&request_)), 0);
  EXPECT_EQ(page.black(0, 100, 40, 200), 0);  // the box's left side moved right
  EXPECT_GT(page.black(48, 140, 56, 240), 90);
  EXPECT_GT(page.black(651, 635, 1251, 648), 200);  // and the line with it
}

TEST_F(OverlayModule, MissingFileAndUnreadDataFail) {
  EXPECT_NE(read("no-such.ovl"), 0);
  J9OverlayReadRequest empty{};
  Page page;
  work_.dc = page.dc();
  EXPECT_LT(BIND(foprintgdi)(&work_, reinterpret_cast<INT_PTR>(&empty)), 0);
  EXPECT_EQ(page.black(0, 0, kPage, kPage), 0);
}

// Group files (a group head in a length-prefixed file) read as kind 2 and
// give their identifiers; their heads draw nothing. A head counting more
// identifiers than it holds is not a group file the module reads (-2);
// an ordinary length-prefixed overlay stays kind 1.
TEST_F(OverlayModule, GroupFilesReadAsKindTwoAndNameTheirMembers) {
  const struct {
    const char* file;
    int result;
    LONG kind;
    const char* first;
  } cases[] = {
      {"group.ovl", 0, 2, "member1"},
      {"group_missing.ovl", 0, 2, "nomember"},
      {"group_damaged.ovl", -2, 0, nullptr},
      {"member1", 0, 1, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    ASSERT_EQ(read(c.file), c.result);
    EXPECT_EQ(request_.kind, c.kind);
    if (c.result != 0) {
      EXPECT_EQ(request_.readSize, 0);
      continue;
    }
    char name[1040] = {};
    if (c.first) {
      ASSERT_EQ(BIND(fogetid)(1, reinterpret_cast<INT_PTR>(name), &work_, reinterpret_cast<INT_PTR>(&request_)), 0);
      EXPECT_STREQ(name, c.first);
    }
    Page page;
    work_.dc = page.dc();
    const int drawn = BIND(foprintgdi)(&work_, reinterpret_cast<INT_PTR>(&request_));
    if (c.kind == 2) {
      EXPECT_EQ(drawn, -2);
      EXPECT_EQ(page.black(0, 0, kPage, kPage), 0);
    } else {
      EXPECT_GE(drawn, 0);
      EXPECT_GT(page.black(601, 595, 1201, 608), 200);  // decode.ovl's line
    }
  }
  ASSERT_EQ(read("group.ovl"), 0);
  char second[1040] = {};
  ASSERT_EQ(BIND(fogetid)(2, reinterpret_cast<INT_PTR>(second), &work_, reinterpret_cast<INT_PTR>(&request_)), 0);
  EXPECT_STREQ(second, "member2");
  EXPECT_EQ(BIND(fogetid)(3, reinterpret_cast<INT_PTR>(second), &work_, reinterpret_cast<INT_PTR>(&request_)), -1);
}

}  // namespace
