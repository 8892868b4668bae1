// Image items in a real I/O window, judged by ImageMagick: BMP files of
// each depth and header form, the converter's formats, fit modes, URLs,
// metafiles of the three kinds, refused picture bytes and the window
// snapshot as an enhanced metafile.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "display_api.h"
#include "raster_fixture.h"
#include "test_servers.h"
#include "w32base/testapi.h"

namespace {

using md10_test::Raster;
using md10_test::Session;
using md10_test::shell;

constexpr COLORREF kWhite = RGB(255, 255, 255);

std::string fixtureDir() {
  const std::string dir = std::string(ZUN_TEST_OUT_DIR) + "/md10_images";
  mkdir(dir.c_str(), 0755);
  return dir;
}

std::string fixture(const std::string& name) { return fixtureDir() + "/" + name; }

// A fixture made by ImageMagick's convert with the arguments given; a last
// argument ending in ":" names the output format.
std::string made(const std::string& name, std::string arguments) {
  const std::string path = fixture(name);
  std::string format;
  if (!arguments.empty() && arguments.back() == ':') {
    const size_t space = arguments.rfind(' ');
    format = arguments.substr(space + 1);
    arguments.erase(space);
  }
  int status = -1;
  shell("convert " + arguments + " '" + format + path + "' 2>&1", &status);
  EXPECT_EQ(status, 0) << name;
  return path;
}

std::string bytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void writeBytes(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// ImageMagick's measure of how far two pictures differ (AE: the pixels
// that differ; RMSE: the normalised error), or -1 when compare failed.
double compareMetric(const std::string& metric, const std::string& a, const std::string& b) {
  const std::string out = shell("compare -metric " + metric + " '" + a + "' '" + b + "' null: 2>&1");
  double absolute = -1, normalised = -1;
  const int n = std::sscanf(out.c_str(), "%lf (%lf)", &absolute, &normalised);
  if (metric == "RMSE") return n == 2 ? normalised : -1;
  return n >= 1 ? absolute : -1;
}

// A shown I/O window of 240 x 200 pixels with 10 x 10-pixel cells and a
// white background.
class ImageItems : public testing::Test {
 protected:
  void SetUp() override {
    session_->windowInfo = &info_;
    session_->drawing.colours[MD_COLOUR_BACKGROUND] = kWhite;
    ShowWindow(session_->frameWindow, SW_SHOWNORMAL);
    block_ = session_.addIoWindow();
    MoveWindow(block_->window, 0, 0, 240, 200, FALSE);
    block_->draw.window = block_->window;
    block_->cellWidth = 10;
    block_->cellHeight = 10;
    block_->originColumn = 1;
    block_->originLine = 1;
    whiteWindow();
  }
  void TearDown() override {
    for (MdPictureItem* item : items_) {
      MdwFreeImageItem(block_, item);
      MdwDeleteMetafile(&item->image);
      MdwFreeImageBytes(session_.get(), &item->image);
      delete item;
    }
  }
  void whiteWindow() {
    HDC dc = GetDC(block_->window);
    HBRUSH brush = CreateSolidBrush(kWhite);
    const RECT all{0, 0, 240, 200};
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    ReleaseDC(block_->window, dc);
  }
  MdPictureItem* item(WORD column, WORD row, WORD columns, WORD rows, BYTE flags = 0) {
    auto* it = new MdPictureItem{};
    std::memcpy(it->links.tag, "PICT", 4);
    it->column = column;
    it->row = row;
    it->columns = columns;
    it->rows = rows;
    it->flags = flags;
    it->background = MD_INDEX_BACKGROUND;
    items_.push_back(it);
    return it;
  }
  // The picture loaded from a BMP file into the item, in the fit mode of
  // its flags.
  LONG loadBmp(MdPictureItem* it, const std::string& path) {
    if (MdwLoadImageBytes(session_.get(), &it->image, path.c_str()) != 0) return -1;
    return MdwCreateItemBitmap(block_->window, it, it->flags);
  }
  // The window's PNG cut to a rectangle.
  std::string cut(const std::string& name, int x, int y, int width, int height) {
    const std::string png = md10_test::savedPng(block_->window, "md10_image_" + name);
    const std::string out = fixture(name + "_cut.png");
    shell("convert '" + png + "' -crop " + std::to_string(width) + "x" + std::to_string(height) + "+" +
          std::to_string(x) + "+" + std::to_string(y) + " +repage '" + out + "'");
    return out;
  }

  Session session_{2};
  MdWindowInfo info_{};
  PCT* block_ = nullptr;
  std::vector<MdPictureItem*> items_;
};

// Sets the colour count of a BMP file's information header to 0 (its
// table then has the default size for its depth).
std::string withoutColourCount(const std::string& path, const std::string& name) {
  std::string bytes = bytesOf(path);
  std::memset(&bytes[46], 0, 4);
  const std::string out = fixture(name);
  writeBytes(out, bytes);
  return out;
}

TEST_F(ImageItems, BmpDepthsAndHeadersAtTheirOwnSizeAreExact) {
  struct Case {
    const char* name;
    const char* arguments;
    bool dropCount;
  };
  const Case cases[] = {
      {"b1.bmp", "-size 40x30 pattern:checkerboard -monochrome BMP3:", false},
      {"b4.bmp", "-size 40x30 gradient:red-blue -colors 12 -type Palette BMP3:", false},
      {"b4n.bmp", "-size 40x30 gradient:red-blue -colors 12 -type Palette BMP3:", true},
      {"b8.bmp", "-size 40x30 radial-gradient:yellow-blue -colors 200 -type Palette -compress none BMP3:", false},
      {"b8n.bmp", "-size 40x30 radial-gradient:yellow-blue -colors 200 -type Palette -compress none BMP3:", true},
      {"b24.bmp", "-size 40x30 gradient:red-yellow -type TrueColor BMP3:", false},
      {"core.bmp", "-size 40x30 gradient:green-blue -colors 12 -type Palette BMP2:", false},
  };
  for (const Case& c : cases) {
    std::string path = made(std::string("src_") + c.name, std::string(c.arguments));
    if (c.dropCount) path = withoutColourCount(path, c.name);
    whiteWindow();
    MdPictureItem* it = item(3, 2, 6, 5, MD_ITEM_FLAG_OWN_SIZE);
    ASSERT_EQ(loadBmp(it, path), 0) << c.name;
    EXPECT_EQ(it->image.width, 40);
    EXPECT_EQ(it->image.height, 30);
    EXPECT_EQ(it->image.fitMode, MD_FIT_OWN_SIZE);
    ASSERT_EQ(MdwDrawImageItem(block_, it), 0) << c.name;
    const std::string drawn = cut(c.name, 20, 10, 40, 30);
    EXPECT_EQ(compareMetric("AE", drawn, path), 0) << c.name;
  }
}

TEST_F(ImageItems, TheConvertersFormatsScaledMatchImageMagick) {
  struct Case {
    const char* name;
    const char* arguments;
  };
  const Case cases[] = {
      {"c.jpg", "-size 60x40 gradient:red-blue -quality 95"},
      {"c.tif", "-size 60x40 gradient:yellow-green -depth 8 -compress none"},
      {"c.png", "-size 60x40 radial-gradient:white-navy -depth 8"},
  };
  for (const Case& c : cases) {
    const std::string source = made(c.name, c.arguments);
    char bmp[MAX_PATH] = {};
    ASSERT_EQ(MdwConvertImageFile(source.c_str(), bmp, session_.get(), c.name[2] == 'j' ? 'J' : 'T'), 0) << c.name;
    whiteWindow();
    // 12 x 8 cells: 120 x 80 pixels, twice the picture.
    MdPictureItem* it = item(1, 1, 12, 8);
    ASSERT_EQ(loadBmp(it, bmp), 0) << c.name;
    DeleteFileA(bmp);
    ASSERT_EQ(MdwDrawImageItem(block_, it), 0);
    const std::string drawn = cut(c.name, 0, 0, 120, 80);
    const std::string expected = fixture(std::string(c.name) + "_expected.png");
    shell("convert '" + source + "' -sample 120x80! '" + expected + "'");
    const double error = compareMetric("RMSE", drawn, expected);
    EXPECT_GE(error, 0) << c.name;
    EXPECT_LT(error, 0.02) << c.name;
  }
}

TEST_F(ImageItems, FitModesPlaceAWidePictureInASquare) {
  const std::string wide = made("wide.bmp", "-size 200x100 xc:red BMP3:");
  struct Case {
    BYTE flags;
    BYTE mode;
    md10_test::Box box;
  };
  // The item's 100 x 100 rectangle stands 10 pixels in; the boxes are of
  // the 120 x 120 corner of the window.
  const Case cases[] = {
      {MD_ITEM_FLAG_CENTRED, MD_FIT_CENTRED, {100, 50, 10, 35}},
      {0, MD_FIT_TOP_LEFT, {100, 50, 10, 10}},
      {MD_ITEM_FLAG_OWN_SIZE, MD_FIT_OWN_SIZE, {100, 100, 10, 10}},
  };
  for (const Case& c : cases) {
    whiteWindow();
    MdPictureItem* it = item(2, 2, 10, 10, c.flags);
    ASSERT_EQ(loadBmp(it, wide), 0);
    EXPECT_EQ(it->image.fitMode, c.mode);
    ASSERT_EQ(MdwDrawImageItem(block_, it), 0);
    const std::string png = md10_test::savedPng(block_->window, "md10_image_fit" + std::to_string(c.mode));
    const md10_test::Box b = md10_test::trimmedBox(png, 0, 0, 120, 120);
    EXPECT_EQ(b.width, c.box.width) << int(c.mode);
    EXPECT_EQ(b.height, c.box.height) << int(c.mode);
    EXPECT_EQ(b.x, c.box.x) << int(c.mode);
    EXPECT_EQ(b.y, c.box.y) << int(c.mode);
  }
}

int filesMatching(const std::string& pattern) {
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA(pattern.c_str(), &found);
  if (find == INVALID_HANDLE_VALUE) return 0;
  int n = 0;
  do ++n;
  while (FindNextFileA(find, &found));
  FindClose(find);
  return n;
}

std::string tempFolder() {
  char folder[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, folder);
  std::string f = folder;
  if (!f.empty() && f.back() != '\\') f += '\\';
  return f;
}

TEST_F(ImageItems, AUrlIsDownloadedIntoATemporaryJpegThatGoesAfterTheConversion) {
  auto& servers = zun_test::TestServers::get();
  shell("convert -size 30x20 gradient:red-blue -quality 95 '" + servers.file("item.jpg") + "'");
  const std::string url = servers.http("/files/item.jpg");
  const int before = filesMatching(tempFolder() + "*.jpg");
  char bmp[MAX_PATH] = {};
  ASSERT_EQ(MdwConvertImageFile(url.c_str(), bmp, session_.get(), 'J'), 0);
  EXPECT_EQ(filesMatching(tempFolder() + "*.jpg"), before);
  MdPictureItem* it = item(1, 1, 3, 2, MD_ITEM_FLAG_OWN_SIZE);
  ASSERT_EQ(loadBmp(it, bmp), 0);
  EXPECT_EQ(it->image.width, 30);
  DeleteFileA(bmp);
  // Kept by a failed delete, the download shows its name: a JPEG file in
  // the temporary folder.
  ZunTestFailCall("DeleteFileA", 1, ERROR_ACCESS_DENIED);
  ASSERT_EQ(MdwConvertImageFile(url.c_str(), bmp, session_.get(), 'J'), 0);
  ZunTestClearFailures();
  EXPECT_EQ(filesMatching(tempFolder() + "*.jpg"), before + 1);
  DeleteFileA(bmp);
  WIN32_FIND_DATAA found;
  HANDLE find = FindFirstFileA((tempFolder() + "*.jpg").c_str(), &found);
  ASSERT_NE(find, INVALID_HANDLE_VALUE);
  do DeleteFileA((tempFolder() + found.cFileName).c_str());
  while (FindNextFileA(find, &found));
  FindClose(find);
  // A failed download gives -1, a file the converter cannot read -2.
  EXPECT_EQ(MdwConvertImageFile(servers.http("/files/none.jpg").c_str(), bmp, session_.get(), 'J'), -1);
  writeBytes(fixture("not_a_picture.jpg"), "not a picture at all");
  EXPECT_EQ(MdwConvertImageFile(fixture("not_a_picture.jpg").c_str(), bmp, session_.get(), 'J'), -2);
  DeleteFileA(bmp);
}

TEST(ImageNames, ProcessAndTickDigitsThatRunTogetherGiveTwoNames) {
  char first[MAX_PATH], second[MAX_PATH], third[MAX_PATH];
  ASSERT_EQ(MdwTempImageName(first, sizeof first, "C:\\T\\", 12, 345, ".jpg"), 0);
  ASSERT_EQ(MdwTempImageName(second, sizeof second, "C:\\T\\", 123, 45, ".jpg"), 0);
  // The same process at the same tick still gets a new name.
  ASSERT_EQ(MdwTempImageName(third, sizeof third, "C:\\T\\", 123, 45, ".jpg"), 0);
  EXPECT_STRNE(first, second);
  EXPECT_STRNE(second, third);
  EXPECT_EQ(std::string(first).rfind("C:\\T\\12-345-", 0), 0u) << first;
  EXPECT_EQ(std::string(first).substr(std::strlen(first) - 4), ".jpg");
  char tiny[8];
  EXPECT_EQ(MdwTempImageName(tiny, sizeof tiny, "C:\\T\\", 123, 45, ".jpg"), -1);
}

// A metafile the layer writes: a red square on the left half and a blue
// one on the right half of a 100 x 50 picture.
void drawTwoSquares(HDC dc) {
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0)), blue = CreateSolidBrush(RGB(0, 0, 255));
  const RECT left{0, 0, 50, 50}, right{50, 0, 100, 50};
  FillRect(dc, &left, red);
  FillRect(dc, &right, blue);
  DeleteObject(red);
  DeleteObject(blue);
}

std::string windowsMetafileBytes() {
  HDC dc = CreateMetaFileA(nullptr);
  drawTwoSquares(dc);
  HMETAFILE mf = CloseMetaFile(dc);
  std::string bytes(GetMetaFileBitsEx(mf, 0, nullptr), '\0');
  GetMetaFileBitsEx(mf, static_cast<UINT>(bytes.size()), bytes.data());
  DeleteMetaFile(mf);
  return bytes;
}

void put16(std::string& s, size_t at, int v) {
  s[at] = static_cast<char>(v & 0xFF);
  s[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}

// The 22-byte placeable header of a picture of width x height units.
std::string placeableHeader(int width, int height) {
  std::string h(22, '\0');
  put16(h, 0, 0xCDD7);
  put16(h, 2, 0x9AC6);
  put16(h, 10, width);
  put16(h, 12, height);
  put16(h, 14, 96);
  int sum = 0;
  for (int i = 0; i < 20; i += 2) sum ^= static_cast<unsigned char>(h[i]) | (static_cast<unsigned char>(h[i + 1]) << 8);
  put16(h, 20, sum);
  return h;
}

// The Windows metafile with a window extent record of its own after the
// header, as metafiles of other programs carry.
std::string withWindowExtent(std::string wmf, int width, int height) {
  std::string record(10, '\0');
  record[0] = 5;  // five words
  put16(record, 4, 0x020C);
  put16(record, 6, height);
  put16(record, 8, width);
  wmf.insert(18, record);
  const unsigned words = static_cast<unsigned>(wmf.size() / 2);
  for (int i = 0; i < 4; ++i) wmf[6 + i] = static_cast<char>((words >> (8 * i)) & 0xFF);
  return wmf;
}

TEST_F(ImageItems, MetafilesOfTheThreeKindsAreDrawnScaledToTheItem) {
  HDC emf = CreateEnhMetaFileA(nullptr, fixture("squares.emf").c_str(), nullptr, nullptr);
  drawTwoSquares(emf);
  DeleteEnhMetaFile(CloseEnhMetaFile(emf));
  writeBytes(fixture("squares.wmf"), withWindowExtent(windowsMetafileBytes(), 100, 50));
  writeBytes(fixture("squares_placeable.wmf"), placeableHeader(100, 50) + windowsMetafileBytes());
  struct Case {
    const char* name;
    BYTE kind;
  };
  const Case cases[] = {{"squares.emf", MD_METAFILE_ENHANCED},
                        {"squares.wmf", MD_METAFILE_WINDOWS},
                        {"squares_placeable.wmf", MD_METAFILE_PLACEABLE}};
  for (const Case& c : cases) {
    whiteWindow();
    // 20 x 10 cells: 200 x 100 pixels, twice the picture.
    MdPictureItem* it = item(1, 1, 20, 10, MD_ITEM_FLAG_OWN_SIZE);
    ASSERT_EQ(MdwLoadMetafile(session_.get(), &it->image, fixture(c.name).c_str()), 0) << c.name;
    EXPECT_EQ(it->image.metafileKind, c.kind) << c.name;
    ASSERT_EQ(MdwRenderMetafileBitmap(block_->window, it), 0) << c.name;
    ASSERT_EQ(MdwDrawImageItem(block_, it), 0);
    const Raster r = md10_test::windowRaster(block_->window, std::string("md10_image_") + c.name);
    ASSERT_EQ(r.width, 240);
    // Left half red, right half blue, over the whole item.
    for (POINT p : {POINT{2, 2}, POINT{97, 97}}) EXPECT_EQ(r.at(p.x, p.y), RGB(255, 0, 0)) << c.name;
    for (POINT p : {POINT{103, 2}, POINT{197, 97}}) EXPECT_EQ(r.at(p.x, p.y), RGB(0, 0, 255)) << c.name;
    EXPECT_EQ(r.at(205, 50), kWhite) << c.name;
    EXPECT_EQ(MdwDeleteMetafile(&it->image), 0);
  }
}

TEST_F(ImageItems, ShortAndHostilePicturesAreRefused) {
  const std::string good = bytesOf(made("small.bmp", "-size 8x8 gradient:red-blue -colors 8 -type Palette BMP3:"));
  std::string overCount = good;
  overCount[46] = static_cast<char>(0xFF);  // a colour count that runs past the file
  overCount[47] = static_cast<char>(0xFF);
  std::string hugeHeader = good;
  hugeHeader[17] = 0x7F;  // an information header larger than the file
  const std::string cases[] = {
      good.substr(0, good.size() - 1),  // the last pixel row cut
      good.substr(0, 30),               // the header cut
      overCount,
      hugeHeader,
  };
  for (const std::string& bytes : cases) {
    // Heap copies of the exact size, so that ASan sees any read past them.
    std::vector<BYTE> copy(bytes.begin(), bytes.end());
    MdImageRecord image{};
    EXPECT_EQ(MdwBitmapFromBytes(block_->window, &image, copy.data(), static_cast<DWORD>(copy.size())), -1);
    EXPECT_EQ(image.bitmap, nullptr);
  }
  MdImageRecord image{};
  std::vector<BYTE> whole(good.begin(), good.end());
  EXPECT_EQ(MdwBitmapFromBytes(block_->window, &image, whole.data(), static_cast<DWORD>(whole.size())), 0);
  MdwFreeBitmap(&image);
  // A placeable mark in a file of 10 bytes.
  std::vector<BYTE> placeable = {0xD7, 0xCD, 0xC6, 0x9A, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(MdwMetafileFromBytes(&image, placeable.data(), static_cast<DWORD>(placeable.size())), -1);
  writeBytes(fixture("ten.wmf"), std::string(placeable.begin(), placeable.end()));
  EXPECT_EQ(MdwLoadMetafile(session_.get(), &image, fixture("ten.wmf").c_str()), -1);
  EXPECT_EQ(MdwLoadMetafile(session_.get(), &image, fixture("missing.wmf").c_str()), -1);
  MdImageRecord picture{};
  EXPECT_EQ(MdwLoadBitmapFile(block_->window, &picture, nullptr, fixture("missing.bmp").c_str(), session_.get()), -1);
}

TEST_F(ImageItems, TheBackgroundPictureAndItemsAreDrawnByARepaint) {
  const std::string back = made("back.bmp", "-size 240x200 xc:yellow BMP3:");
  MdImageRecord picture{};
  ASSERT_EQ(MdwLoadBitmapFile(block_->window, &picture, fixtureDir().c_str(), "back.bmp", session_.get()), 0);
  block_->background = &picture;
  MdPictureItem* it = item(3, 3, 4, 2, MD_ITEM_FLAG_OWN_SIZE);
  ASSERT_EQ(loadBmp(it, made("green.bmp", "-size 40x20 xc:lime BMP3:")), 0);
  MdfListAppend(&block_->images, &it->links);
  // Scrolled one column and one line: both move up and left by a cell.
  block_->originColumn = 2;
  block_->originLine = 2;
  InvalidateRect(block_->window, nullptr, FALSE);
  UpdateWindow(block_->window);
  const Raster r = md10_test::windowRaster(block_->window, "md10_image_repaint");
  ASSERT_EQ(r.width, 240);
  EXPECT_EQ(r.at(5, 5), RGB(255, 255, 0));
  EXPECT_EQ(r.at(12, 12), RGB(0, 255, 0));
  EXPECT_EQ(r.at(48, 28), RGB(0, 255, 0));
  EXPECT_EQ(r.at(52, 12), RGB(255, 255, 0));
  // The background is drawn from the form's origin: its last cell column
  // and line have gone off the window with the scroll.
  EXPECT_EQ(r.at(235, 195), kWhite);
  MdfListUnlink(&block_->images, &it->links);
  block_->background = nullptr;
  MdwFreeBitmap(&picture);
}

TEST_F(ImageItems, TheSnapshotIsAnEnhancedMetafileOfTheForm) {
  MdPictureItem* it = item(1, 1, 4, 2, MD_ITEM_FLAG_OWN_SIZE);
  ASSERT_EQ(loadBmp(it, made("snap.bmp", "-size 40x20 xc:blue BMP3:")), 0);
  MdfListAppend(&block_->images, &it->links);
  block_->formColumns = 24;
  block_->formLines = 20;
  MpFeedbackArea feedback{};
  std::memcpy(feedback.formName, "ORDERFRM", 8);
  block_->feedbackArea = &feedback;
  ASSERT_EQ(MdwDrawImageItem(block_, it), 0);
  const Raster before = md10_test::windowRaster(block_->window, "md10_image_snap_before");
  std::vector<BYTE> saved(sizeof(PCT));
  std::memcpy(saved.data(), block_, sizeof(PCT));
  const std::string file = fixture("snapshot.emf");
  unlink(file.c_str());
  ASSERT_EQ(MdwSaveWindowMetafile(block_, file.c_str()), 0);
  EXPECT_EQ(std::memcmp(saved.data(), block_, sizeof(PCT)), 0);
  const Raster after = md10_test::windowRaster(block_->window, "md10_image_snap_after");
  EXPECT_EQ(before.rgb, after.rgb);
  // The description: "Dolm" and the form name, in UTF-16.
  const std::string strings = shell("strings -e l '" + file + "'");
  EXPECT_NE(strings.find("Dolm"), std::string::npos) << strings;
  EXPECT_NE(strings.find("ORDERFRM"), std::string::npos) << strings;
  int status = -1;
  shell("emf2svg-conv -i '" + file + "' -o '" + fixture("snapshot.svg") + "' 2>&1", &status);
  EXPECT_EQ(status, 0);
  // The picture went into the metafile.
  HENHMETAFILE emf = GetEnhMetaFileA(file.c_str());
  ASSERT_NE(emf, nullptr);
  HDC dc = GetDC(block_->window);
  HBRUSH brush = CreateSolidBrush(kWhite);
  const RECT all{0, 0, 240, 200};
  FillRect(dc, &all, brush);
  DeleteObject(brush);
  ENHMETAHEADER header{};
  GetEnhMetaFileHeader(emf, sizeof header, &header);
  const RECT bounds{header.rclBounds.left, header.rclBounds.top, header.rclBounds.right + 1,
                    header.rclBounds.bottom + 1};
  EXPECT_TRUE(PlayEnhMetaFile(dc, emf, &bounds));
  ReleaseDC(block_->window, dc);
  DeleteEnhMetaFile(emf);
  const Raster played = md10_test::windowRaster(block_->window, "md10_image_snap_played");
  EXPECT_EQ(played.at(5, 5), RGB(0, 0, 255));
  EXPECT_EQ(MdwSaveWindowMetafile(block_, nullptr), -1);
  EXPECT_EQ(MdwSaveWindowMetafile(block_, ""), -1);
  MdfListUnlink(&block_->images, &it->links);
  block_->feedbackArea = nullptr;
}

TEST(ImageBackground, ABackMediaFileIsTheSessionsBackgroundPicture) {
  const std::string bmp = made("backmedia.bmp", "-size 40x30 xc:orange BMP3:");
  const std::string winfo = fixture("backmedia.wdi");
  std::ofstream(winfo, std::ios::binary) << "BACKMEDIA " << bmp << "\r\n";
  DoldOpenArea area{};
  area.codeType = 1;
  MpFeedbackArea f{};
  WCT* s = DoldOpenEx(&area, &f, winfo.c_str(), nullptr);
  ASSERT_NE(s, reinterpret_cast<WCT*>(-1)) << std::string(f.returnCode, 2);
  const auto* picture = static_cast<const MdImageRecord*>(s->backgroundPicture);
  ASSERT_NE(picture, nullptr);
  EXPECT_EQ(picture->width, 40);
  EXPECT_EQ(picture->height, 30);
  EXPECT_NE(picture->memoryDc, nullptr);
  EXPECT_EQ(DoldCloseEx(s, &f), 0);
}

}  // namespace
