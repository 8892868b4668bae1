// Media on the Windows printer below the print API: BMP files made by
// ImageMagick, Windows metafiles written by the test's own encoder,
// enhanced metafiles made with the layer, and JPEG, PNG, TIFF, PCX files
// converted by the real bitmap converter or the stand-in image program,
// drawn on the layer's 600 dpi PNG printer and judged pixel by pixel
// against ImageMagick's own reading of the source; OLE objects through the
// stand-in OLE library; the background pattern and its overlay fall-back.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "device_commands.h"
#include "q9tvole2/fake_ole.h"
#include "w32base/testapi.h"
#include "winpage_raster.h"
#include "wintext_output.h"

HINSTANCE mpModuleInstance() {
  static HMODULE engine = LoadLibraryA("Q9TVMP10");
  return engine;
}

namespace {

namespace fs = std::filesystem;
using winpage::Raster;
using winpage::run;

constexpr int kDpi = 600;

// ---- source pictures -------------------------------------------------------------

// Colours of the test pictures: none is white, so the drawn picture is the
// page's non-white area.
unsigned paletteColour(int i) {
  static const unsigned c[] = {0xB40000, 0x0000B4, 0x00B400, 0xB4B400, 0xB400B4, 0x00B4B4, 0x640000, 0x006400,
                               0x000064, 0x646400, 0x640064, 0x006464, 0xB46400, 0x64B400, 0x0064B4, 0xB40064,
                               0x00B464, 0x6400B4, 0x000000, 0x646464, 0xB4B464, 0x64B4B4, 0xB464B4, 0x3C3C3C};
  return c[i % 24];
}

// A picture of blocks of `colours` colours (6 x 4 blocks of 12 x 10 pixels),
// written as a PPM for ImageMagick.
void writeBlocks(const std::string& path, int colours) {
  const int w = 72, h = 40;
  std::string bytes = "P6\n72 40\n255\n";
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      const unsigned c = paletteColour((y / 10 * 6 + x / 12) % colours);
      bytes += char(c >> 16);
      bytes += char(c >> 8 & 0xFF);
      bytes += char(c & 0xFF);
    }
  std::ofstream(path, std::ios::binary) << bytes;
}

// ImageMagick's reading of an image: the colour of every pixel.
struct Pixels {
  int width = 0, height = 0;
  std::vector<unsigned> rgb;
  unsigned at(int x, int y) const { return rgb[size_t(y) * width + x]; }
};
Pixels imageMagickPixels(const std::string& file) {
  Pixels p;
  const std::string text = run("convert '" + file + "' -depth 8 txt:- 2>/dev/null");
  std::map<std::pair<int, int>, unsigned> seen;
  size_t at = 0;
  while ((at = text.find('\n', at)) != std::string::npos) {
    ++at;
    int x = 0, y = 0;
    if (std::sscanf(text.c_str() + at, "%d,%d:", &x, &y) != 2) continue;
    const size_t hash = text.find('#', at);
    if (hash == std::string::npos) break;
    seen[{x, y}] = unsigned(std::strtoul(text.substr(hash + 1, 6).c_str(), nullptr, 16));
    p.width = std::max(p.width, x + 1);
    p.height = std::max(p.height, y + 1);
  }
  p.rgb.assign(size_t(p.width) * p.height, 0);
  for (const auto& [xy, c] : seen) p.rgb[size_t(xy.second) * p.width + xy.first] = c;
  return p;
}

// ---- the test's Windows metafile encoder ----------------------------------------

struct Wmf {
  std::vector<BYTE> records;
  DWORD largest = 3;
  void record(WORD function, std::initializer_list<WORD> params) {
    const DWORD size = 3 + DWORD(params.size());
    largest = std::max(largest, size);
    for (WORD v : {WORD(size), WORD(size >> 16), function}) records.insert(records.end(), {BYTE(v), BYTE(v >> 8)});
    for (WORD v : params) records.insert(records.end(), {BYTE(v), BYTE(v >> 8)});
  }
  // A filled rectangle of a colour in metafile units, its brush in object
  // slot 0 and deleted again.
  void box(unsigned rgb, SHORT left, SHORT top, SHORT right, SHORT bottom) {
    const WORD r = WORD(rgb >> 16), g = WORD(rgb >> 8 & 0xFF), b = WORD(rgb & 0xFF);
    record(0x02FC, {0, WORD(r | g << 8), b, 0});                         // META_CREATEBRUSHINDIRECT, solid
    record(0x012D, {0});                                                 // META_SELECTOBJECT
    record(0x041B, {WORD(bottom), WORD(right), WORD(top), WORD(left)});  // META_RECTANGLE
    record(0x01F0, {0});                                                 // META_DELETEOBJECT
  }
  // The file: the window (origin 0, the extent), the pictures and the end,
  // after a placeable header with the extent and the units per inch
  // (written as 0 when `inch` is 0) when asked.
  std::vector<BYTE> file(SHORT width, SHORT height, WORD inch, bool placeable) const {
    Wmf all;
    all.record(0x020B, {0, 0});                       // META_SETWINDOWORG
    all.record(0x020C, {WORD(height), WORD(width)});  // META_SETWINDOWEXT
    all.records.insert(all.records.end(), records.begin(), records.end());
    all.record(0x0000, {});
    const DWORD words = DWORD(9 + all.records.size() / 2);
    std::vector<BYTE> out;
    auto put = [&](WORD v) { out.insert(out.end(), {BYTE(v), BYTE(v >> 8)}); };
    if (placeable) {
      for (WORD v : {WORD(0xCDD7), WORD(0x9AC6), WORD(0), WORD(0), WORD(0), WORD(inch ? width : 0),
                     WORD(inch ? height : 0), inch, WORD(0), WORD(0)})
        put(v);
      WORD sum = 0;
      for (size_t i = 0; i + 1 < out.size(); i += 2) sum ^= WORD(out[i] | out[i + 1] << 8);
      put(sum);
    }
    for (WORD v : {WORD(1), WORD(9), WORD(0x0300), WORD(words), WORD(words >> 16), WORD(1),
                   WORD(std::max(largest, all.largest)), WORD(0), WORD(0)})
      put(v);
    out.insert(out.end(), all.records.begin(), all.records.end());
    return out;
  }
};

// ---- the fixture -------------------------------------------------------------------

class WinMedia : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(o_.prepare());
    device_.pageWidth = 59527;  // A4 in 1/7200 inch
    device_.pageHeight = 84188;
    device_.winMedia.defaultResolution[0] = device_.winMedia.defaultResolution[1] = 0xFFFF;
    folder_ = fs::path(testing::TempDir()) /
              (std::string("winmedia_") + testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
    fs::create_directories(folder_ / "tmp");
    setenv("DOLMTMP", (folder_ / "tmp").c_str(), 1);
  }
  void TearDown() override {
    if (b_) close();
    unsetenv("DOLMTMP");
    unsetenv("ZUN_MODULE_PATH");
    ZunTestClearFailures();
    ExMpModClose(o_.module);
  }

  // A page of the layer's PNG printer, or of its PDF printer.
  void open(const char* name, bool pdf = false) {
    const std::string printer = pdf ? "WM PDF600" : "WM PNG600";
    winpage::addPrinter(printer, pdf ? "PDF:" : "PNG:", "600");
    // A5 pages: half the pixels of A4 to write and read back.
    HKEY key = nullptr;
    RegOpenKeyExA(HKEY_LOCAL_MACHINE, ("SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\" + printer).c_str(), 0,
                  KEY_ALL_ACCESS, &key);
    const DWORD a5 = DMPAPER_A5;
    RegSetValueExA(key, "Default Paper", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&a5), 4);
    RegCloseKey(key);
    std::strncpy(first_, printer.c_str(), sizeof first_ - 1);
    device_.firstPrinter = first_;
    b_ = reinterpret_cast<DEVTBL*>(mpfop_open(&status_, &device_));
    ASSERT_NE(b_, nullptr) << std::hex << status_.status;
    o_.output->deviceBlock = &b_->head;
    out_ = path(name);
    const std::string file = out_ + (pdf ? ".pdf" : ".png");
    DOCINFOA info{sizeof(DOCINFOA), "media", file.c_str(), nullptr, 0};
    HDC dc = b_->printerDc;
    ASSERT_GT(StartDocA(dc, &info), 0);
    ASSERT_GT(StartPage(dc), 0);
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowExtEx(dc, 1440, 1440, nullptr);
    SetViewportExtEx(dc, kDpi, kDpi, nullptr);
    b_->drawing = dc;
    b_->head.originX = b_->head.originY = 0;
  }
  void close() {
    EndPage(b_->printerDc);
    EndDoc(b_->printerDc);
    mpfcl_close(&status_, &device_, &b_->head);
    b_ = nullptr;
  }
  Raster closeAndRead() {
    close();
    return winpage::readPng(out_ + "-1.png");
  }
  std::string path(const std::string& name) const { return (folder_ / name).string(); }
  std::string statusCode() const { return {char(status_.status >> 8), char(status_.status & 0xFF)}; }
  WORD detail() const { return WORD(status_.status >> 16); }
  void okStatus() { status_.status = MP_STATUS_OK; }

  HGLOBAL load(const std::string& file, int kind, int* loaded = nullptr) {
    int k = -1;
    HGLOBAL h = mpfmd021_vdget(&status_, &device_, b_, file.c_str(), kind, &k, 0);
    if (loaded) *loaded = k;
    return h;
  }
  // A copy of the loaded descriptor.
  MpMediaDescriptor descriptor(HGLOBAL h) {
    DWORD error = 0;
    MpMediaDescriptor copy = *static_cast<MpMediaDescriptor*>(ExMpMemLock(h, &error));
    ExMpMemUnlock(h);
    return copy;
  }
  int draw(HGLOBAL h, RECT r, int option) { return mpfmd025_vdwrt(&status_, &device_, b_, h, &r, option); }
  int release(HGLOBAL h) { return mpfmd027_vddel(&status_, &device_, b_, h); }
  // Loads, draws and releases a file.
  int drawFile(const std::string& file, int kind, RECT r, int option) {
    HGLOBAL h = load(file, kind);
    if (!h) return -1;
    const int drawn = draw(h, r, option);
    release(h);
    return drawn;
  }
  size_t temporaryFiles() const {
    size_t n = 0;
    for (const auto& e : fs::directory_iterator(folder_ / "tmp")) n += e.is_regular_file();
    return n;
  }

  WinTextOutput o_;
  DITBL& device_ = o_.device;
  MpStatusContext& status_ = o_.status;
  PRINF& printer_ = o_.printer;
  fs::path folder_;
  std::string out_;
  char first_[64] = {};
  DEVTBL* b_ = nullptr;
};

// Twips to device pixels at 600 dpi.
LONG px(LONG twips) { return LONG(int64_t(twips) * kDpi / 1440); }

// The non-white extent of a page region.
MpRect nonWhite(const Raster& r, int x0, int y0, int x1, int y1) {
  MpRect e{x1, y1, x0 - 1, y0 - 1};
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      if (r.rgb(x, y) != 0xFFFFFF) {
        e.left = std::min<LONG>(e.left, x);
        e.top = std::min<LONG>(e.top, y);
        e.right = std::max<LONG>(e.right, x + 1);
        e.bottom = std::max<LONG>(e.bottom, y + 1);
      }
  return e;
}

void expectNear(const MpRect& got, const MpRect& want, const std::string& what) {
  EXPECT_NEAR(got.left, want.left, 1) << what;
  EXPECT_NEAR(got.top, want.top, 1) << what;
  EXPECT_NEAR(got.right, want.right, 1) << what;
  EXPECT_NEAR(got.bottom, want.bottom, 1) << what;
}

// Samples the centre of every source block that the placement shows and
// compares the page's pixel with ImageMagick's reading of the source.
void expectBlocks(const Raster& page, const Pixels& source, const MpRect& deviceD, const MpRect& sourceS,
                  const std::string& what) {
  int sampled = 0;
  for (int by = 0; by < 4; ++by)
    for (int bx = 0; bx < 6; ++bx) {
      const int sx = bx * 12 + 6, sy = by * 10 + 5;
      if (sx < sourceS.left || sx >= sourceS.right || sy < sourceS.top || sy >= sourceS.bottom) continue;
      const double fx = (sx + 0.5 - sourceS.left) / double(sourceS.right - sourceS.left);
      const double fy = (sy + 0.5 - sourceS.top) / double(sourceS.bottom - sourceS.top);
      const int x = int(deviceD.left + fx * (deviceD.right - deviceD.left));
      const int y = int(deviceD.top + fy * (deviceD.bottom - deviceD.top));
      EXPECT_EQ(page.rgb(x, y), source.at(sx, sy)) << what << " block " << bx << "," << by;
      ++sampled;
    }
  EXPECT_GT(sampled, 0) << what;
}

// ---- kinds --------------------------------------------------------------------------

TEST(MediaKinds, ExtensionTable) {
  const struct {
    const char* name;
    int kind;
  } cases[] = {{"photo.JPG", 12}, {"photo.jpeg", 12}, {"a.jpe", 12},       {"a.JFIF", 12},
               {"scan.tif", 6},   {"scan.TIFF", 6},   {"fax.jfx", 6},      {"a.gif", 6},
               {"a.bmp", 10},     {"a.png", 15},      {"a.pcx", 12},       {"a.emf", 13},
               {"a.WMF", 14},     {"logo.xyz", -1},   {"noextension", -1}, {"C:\\dir.bmp\\file", -1}};
  for (const auto& c : cases) EXPECT_EQ(mpfmd_KindOfName(c.name), c.kind) << c.name;
}

TEST_F(WinMedia, KindByExtensionAndOverride) {
  open("kinds");
  HGLOBAL h = load(path("logo.xyz"), 0x8000);
  EXPECT_EQ(h, nullptr);
  EXPECT_EQ(statusCode(), "24");
  EXPECT_EQ(detail(), 0x02A1);
  okStatus();
  // A kind the back-end does not know.
  EXPECT_EQ(load(path("logo.xyz"), 3), nullptr);
  EXPECT_EQ(statusCode(), "24");
  EXPECT_EQ(detail(), 0x02A0);
  okStatus();
  // Kinds 6, 12 and 15 only record the file; the override takes the
  // extension's kind.
  int loaded = 0;
  h = load(path("photo.JPG"), 0x8000, &loaded);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(loaded, 12);
  EXPECT_EQ(release(h), 0);
  device_.winMedia.kindOverride = 1;
  h = load(path("scan.tif"), 12, &loaded);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(loaded, 6);
  release(h);
  device_.winMedia.kindOverride = 0;
  h = load(path("scan.tif"), 12, &loaded);
  EXPECT_EQ(loaded, 12);
  release(h);
}

// ---- BMP loading ----------------------------------------------------------------------

TEST_F(WinMedia, BmpResolutionsAndTwips) {
  open("resolutions");
  const std::string big = path("big.bmp"), none = path("none.bmp");
  ASSERT_EQ(std::system(("convert -size 600x300 xc:'#B40000' -density 300 -units PixelsPerInch BMP3:" + big).c_str()),
            0);
  ASSERT_EQ(std::system(("convert -size 60x30 xc:'#B40000' -density 0 BMP3:" + none).c_str()), 0);
  HGLOBAL h = load(big, 10);
  ASSERT_NE(h, nullptr);
  MpMediaDescriptor m = descriptor(h);
  EXPECT_EQ(m.resolutionX, 302);  // 11,811 per metre / 39
  EXPECT_EQ(m.resolutionY, 302);
  device_.winMedia.resolutionMode = 2;
  LONG x = 0, y = 0, w = 0, t = 0;
  mpfmd_Resolution(&device_, b_, &m, 0, false, &x, &y);
  mpMediaTwips(&m, x, y, false, &w, &t);
  EXPECT_EQ(w, 2860);
  EXPECT_EQ(t, 1430);
  mpMediaTwips(&m, x, y, true, &w, &t);
  EXPECT_EQ(w, 2861);
  EXPECT_EQ(t, 1431);
  // Option bit 6 forces the printer's resolution, bit 4 the picture's.
  device_.winMedia.resolutionMode = 0;
  mpfmd_Resolution(&device_, b_, &m, 0x10, false, &x, &y);
  EXPECT_EQ(x, 302);
  device_.winMedia.resolutionMode = 2;
  mpfmd_Resolution(&device_, b_, &m, 0x40, false, &x, &y);
  EXPECT_EQ(x, kDpi);
  // Mode 1: the fixed pairs.
  device_.winMedia.resolutionMode = 1;
  b_->media.fixedResolutions[0][0] = 100;
  b_->media.fixedResolutions[0][1] = 50;
  mpfmd_Resolution(&device_, b_, &m, 0, false, &x, &y);
  EXPECT_EQ(x, 100);
  EXPECT_EQ(y, 50);
  release(h);
  // No resolution: the default one, unless either value is 0xFFFF.
  h = load(none, 10);
  EXPECT_EQ(descriptor(h).resolutionX, 0);
  release(h);
  device_.winMedia.defaultResolution[0] = 150;
  device_.winMedia.defaultResolution[1] = 120;
  h = load(none, 10);
  EXPECT_EQ(descriptor(h).resolutionX, 150);
  EXPECT_EQ(descriptor(h).resolutionY, 120);
  release(h);
  device_.winMedia.defaultResolution[1] = 0xFFFF;
  h = load(none, 10);
  EXPECT_EQ(descriptor(h).resolutionX, 0);
  release(h);
}

TEST(MediaPlacement, RectanglesOfEveryPlacement) {
  const MpRect r{100, 200, 1100, 700};  // 1000 x 500
  struct Case {
    const char* what;
    LONG w, h;
    int option;
    bool exact;
    MpRect d, s, k;
  };
  const Case cases[] = {
      {"stretch", 300, 100, 0, false, r, {0, 0, 300, 100}, r},
      {"stretch exact", 300, 100, 0, true, r, {0, 0, 299, 99}, r},
      {"fit wider", 400, 100, 5, false, {100, 200, 1100, 450}, {0, 0, 400, 100}, {100, 200, 1100, 450}},
      {"fit wider centred", 400, 100, 7, false, {100, 325, 1100, 575}, {0, 0, 400, 100}, {100, 325, 1100, 575}},
      {"fit taller", 100, 100, 5, false, {100, 200, 600, 700}, {0, 0, 100, 100}, {100, 200, 600, 700}},
      {"fit taller centred", 100, 100, 7, false, {350, 200, 850, 700}, {0, 0, 100, 100}, {350, 200, 850, 700}},
      {"fit without height", 100, 0, 5, false, r, {0, 0, 100, 0}, r},
      {"natural", 300, 100, 4, false, {100, 200, 400, 300}, {0, 0, 300, 100}, {100, 200, 400, 300}},
      {"natural cut by the rectangle", 1300, 600, 4, false, {100, 200, 1400, 800}, {0, 0, 1300, 600}, r},
      {"natural centred smaller", 300, 100, 6, false, {450, 400, 750, 500}, {0, 0, 300, 100}, {450, 400, 750, 500}},
      {"natural centred larger", 1300, 600, 6, false, r, {150, 50, 1150, 550}, r},
  };
  for (const Case& c : cases) {
    const MpPlacement p = mpfmd_Placement(r, c.w, c.h, c.option, c.exact);
    for (auto [got, want, name] : {std::tuple{p.d, c.d, "D"}, std::tuple{p.s, c.s, "S"}, std::tuple{p.k, c.k, "K"}}) {
      EXPECT_EQ(got.left, want.left) << c.what << " " << name;
      EXPECT_EQ(got.top, want.top) << c.what << " " << name;
      EXPECT_EQ(got.right, want.right) << c.what << " " << name;
      EXPECT_EQ(got.bottom, want.bottom) << c.what << " " << name;
    }
  }
}

// ---- bitmaps on the page ------------------------------------------------------------------

// Every placement of a picture of every BMP form on one page each: the
// drawn area is the placement's destination, the colours ImageMagick's.
TEST_F(WinMedia, BitmapsOfEveryDepthAndPlacement) {
  const struct {
    const char* name;
    int colours;
    const char* format;
  } forms[] = {{"b1", 2, "BMP3:"},
               {"b4", 12, "BMP3:"},
               {"b8", 24, "-type palette -compress none BMP3:"},
               {"b24", 24, "BMP3:"},
               {"b32", 24, "-alpha on -define bmp:format=bmp4 BMP:"},
               {"core24", 24, "BMP2:"},
               {"core8", 24, "-type palette -compress none BMP2:"}};
  // Placements (option, rectangle in 1/100 point) laid out over half a
  // page; two forms share a page, the second 4 inches lower.
  const struct {
    int option;
    RECT r;
  } placements[] = {
      {0, {1800, 1800, 9000, 5400}},      // stretch
      {5, {10800, 1800, 18000, 9000}},    // fit, wider than the rectangle's shape
      {7, {1800, 10800, 5400, 18000}},    // fit centred, taller
      {4, {10800, 10800, 18000, 18000}},  // natural size
      {6, {1800, 19800, 9000, 27000}},    // natural centred, smaller than the rectangle
      {6, {10800, 19800, 11520, 20520}},  // natural centred, larger: the middle
  };
  constexpr LONG kSecondForm = 28800;
  device_.winMedia.resolutionMode = 2;
  const size_t count = sizeof forms / sizeof forms[0];
  for (size_t first = 0; first < count; first += 2) {
    struct Drawn {
      std::string form;
      Pixels source;
      RECT r;
      MpPlacement e;
      LONG resolution;
    };
    std::vector<Drawn> drawn;
    open(forms[first].name);
    for (size_t k = first; k < count && k < first + 2; ++k) {
      const auto& f = forms[k];
      SCOPED_TRACE(f.name);
      const std::string ppm = path(std::string(f.name) + ".ppm"), bmp = path(std::string(f.name) + ".bmp");
      writeBlocks(ppm, f.colours);
      ASSERT_EQ(std::system(("convert " + ppm + " -density 300 -units PixelsPerInch " + f.format + bmp).c_str()), 0);
      const Pixels source = imageMagickPixels(bmp);
      ASSERT_EQ(source.width, 72);
      HGLOBAL h = load(bmp, 10);
      ASSERT_NE(h, nullptr) << statusCode() << std::hex << detail();
      const MpMediaDescriptor m = descriptor(h);
      const LONG down = LONG(k - first) * kSecondForm;
      for (const auto& p : placements) {
        const RECT r{p.r.left, p.r.top + down, p.r.right, p.r.bottom + down};
        ASSERT_EQ(draw(h, r, p.option), 0) << statusCode() << std::hex << detail();
        LONG x = 0, y = 0, w = 0, t = 0;
        mpfmd_Resolution(&device_, b_, &m, p.option, false, &x, &y);
        mpMediaTwips(&m, x, y, false, &w, &t);
        drawn.push_back({f.name, source, r,
                         mpfmd_Placement({r.left / 5, r.top / 5, r.right / 5, r.bottom / 5}, w, t, p.option, false),
                         x});
      }
      EXPECT_EQ(release(h), 0);
    }
    const Raster page = closeAndRead();
    ASSERT_GT(page.width, 0);
    for (size_t i = 0; i < drawn.size(); ++i) {
      const Drawn& g = drawn[i];
      const MpPlacement& e = g.e;
      const RECT& r = g.r;
      const std::string what = g.form + " placement " + std::to_string(i % 6);
      const MpRect region{px(r.left / 5) - 40, px(r.top / 5) - 40, px(r.right / 5) + 40, px(r.bottom / 5) + 40};
      const MpRect shown{px(e.k.left), px(e.k.top), px(e.k.right), px(e.k.bottom)};
      expectNear(nonWhite(page, region.left, region.top, region.right, region.bottom), shown, what);
      const MpRect d{px(e.d.left), px(e.d.top), px(e.d.right), px(e.d.bottom)};
      const LONG x = g.resolution;  // 302 dpi; the core header states none: the printer's
      const MpRect s{e.s.left * x / 1440, e.s.top * x / 1440, (e.s.right * x + 720) / 1440,
                     (e.s.bottom * x + 720) / 1440};
      expectBlocks(page, g.source, d, s, what);
    }
  }
}

// The file of a 4-bit BMP that ImageMagick wrote, its rows run-length coded
// (BI_RLE4): each row a literal of its first three pixels, then runs.
std::string rle4Of(const std::string& bmp) {
  std::ifstream in(bmp, std::ios::binary);
  std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (file.size() < 54) return file;
  auto le32 = [&](size_t at) {
    return unsigned(BYTE(file[at]) | BYTE(file[at + 1]) << 8 | BYTE(file[at + 2]) << 16 | BYTE(file[at + 3]) << 24);
  };
  const unsigned at = le32(10), w = le32(18), h = le32(22), stride = (w * 4 + 31) / 32 * 4;
  auto pixel = [&](unsigned x, unsigned y) { return BYTE(file[at + y * stride + x / 2]) >> (x % 2 ? 0 : 4) & 0x0F; };
  std::string coded;
  for (unsigned y = 0; y < h; ++y) {
    coded += {0, 3, char(pixel(0, y) << 4 | pixel(1, y)), char(pixel(2, y) << 4)};
    for (unsigned x = 3; x < w;) {
      unsigned n = 1;
      while (x + n < w && n < 254 && pixel(x + n, y) == pixel(x, y)) ++n;
      coded += {char(n), char(pixel(x, y) * 0x11)};
      x += n;
    }
    coded += {0, char(y + 1 == h ? 1 : 0)};
  }
  std::string out = file.substr(0, at) + coded;
  auto put32 = [&](size_t p, unsigned v) {
    for (int i = 0; i < 4; ++i) out[p + i] = char(v >> 8 * i);
  };
  put32(2, unsigned(out.size()));
  put32(30, 2);  // BI_RLE4
  put32(34, unsigned(coded.size()));
  return out;
}

// Run-length coded (RLE8 made by ImageMagick, RLE4) and 16-bit 5-6-5 BMP
// files drawn five times their size on the layer's PDF printer: the page
// that poppler renders shows, pixel for pixel, ImageMagick's own
// conversion of each file scaled the same way.
TEST_F(WinMedia, CodedAndSixteenBitBitmapsOnThePdfPrinter) {
  const std::string ppm = path("coded.ppm");
  writeBlocks(ppm, 12);
  const struct {
    const char* name;
    const char* format;  // ImageMagick's output; the RLE4 file is coded from its 4-bit file
    BYTE bits, compression;
  } files[] = {{"rle8", "-type palette -compress RLE BMP3:", 8, BI_RLE8},
               {"rle4", "-type palette BMP3:", 4, BI_RLE4},
               {"rgb565", "-define bmp:subtype=RGB565 BMP:", 16, BI_BITFIELDS}};
  open("coded", true);
  const int scale = 5, w = 72 * scale, h = 40 * scale;
  for (size_t i = 0; i < 3; ++i) {
    const std::string bmp = path(std::string(files[i].name) + ".bmp");
    ASSERT_EQ(std::system(("convert " + ppm + " " + files[i].format + bmp).c_str()), 0);
    if (i == 1) {
      const std::string coded = rle4Of(bmp);
      std::ofstream(bmp, std::ios::binary) << coded;
    }
    // A rectangle in 1/100 point whose device pixels at 600 dpi are whole: 12 units a pixel.
    const LONG left = 1200, top = 1200 + LONG(i) * 3600;
    ASSERT_EQ(drawFile(bmp, 10, RECT{left, top, left + w * 12, top + h * 12}, 0), 0)
        << files[i].name << " " << statusCode() << std::hex << detail();
  }
  close();
  const std::string page = path("coded-page");
  run("pdftoppm -r 600 -png -singlefile '" + out_ + ".pdf' '" + page + "'");
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(files[i].name);
    const std::string bmp = path(std::string(files[i].name) + ".bmp"), shown = path("shown.png"),
                      wanted = path("wanted.png");
    // The file is of its kind: bits a pixel and compression as its header states them.
    std::ifstream in(bmp, std::ios::binary);
    char header[34] = {};
    in.read(header, sizeof header);
    EXPECT_EQ(BYTE(header[28]), files[i].bits);
    EXPECT_EQ(BYTE(header[30]), files[i].compression);
    run("convert '" + page + ".png' -crop " + std::to_string(w) + "x" + std::to_string(h) + "+100+" +
        std::to_string(100 + 300 * i) + " +repage -alpha off '" + shown + "'");
    run("convert '" + bmp + "' -scale 500% -alpha off '" + wanted + "'");
    EXPECT_EQ(run("compare -metric AE '" + shown + "' '" + wanted + "' null: 2>&1"), "0");
  }
}

// ---- metafiles -----------------------------------------------------------------------------

TEST_F(WinMedia, WindowsAndEnhancedMetafilesArePlaced) {
  // A picture of 1,000 x 500 units at 1,000 units per inch (1 x 1/2 inch):
  // a red left half and a blue right half.
  Wmf wmf;
  wmf.box(0xC00000, 0, 0, 500, 500);
  wmf.box(0x0000C0, 500, 0, 1000, 500);
  auto save = [&](const std::string& name, const std::vector<BYTE>& bytes) {
    std::ofstream(path(name), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return path(name);
  };
  const std::string placeable = save("placeable.wmf", wmf.file(1000, 500, 1000, true));
  const std::string noExtents = save("noextents.wmf", wmf.file(1000, 500, 0, true));
  const std::string plain = save("plain.wmf", wmf.file(1000, 500, 0, false));
  // An enhanced metafile made with the layer: 1 x 1/2 inch, red then blue.
  const std::string emf = path("picture.emf"), emfAsWmf = path("enhanced.wmf");
  {
    HDC reference = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    RECT frame{0, 0, 2540, 1270};
    HDC dc = CreateEnhMetaFileA(reference, emf.c_str(), &frame, nullptr);
    ASSERT_NE(dc, nullptr);
    const int w = GetDeviceCaps(reference, LOGPIXELSX), t = GetDeviceCaps(reference, LOGPIXELSY);
    HBRUSH red = CreateSolidBrush(RGB(0xC0, 0, 0)), blue = CreateSolidBrush(RGB(0, 0, 0xC0));
    // The frame is inclusive: it holds w + 1 by t / 2 + 1 reference pixels.
    RECT left{0, 0, w / 2, t / 2 + 1}, right{w / 2, 0, w + 1, t / 2 + 1};
    FillRect(dc, &left, red);
    FillRect(dc, &right, blue);
    DeleteEnhMetaFile(CloseEnhMetaFile(dc));
    DeleteObject(red);
    DeleteObject(blue);
    DeleteDC(reference);
    fs::copy_file(emf, emfAsWmf);
  }
  open("metafiles");
  device_.winMedia.resolutionVariant[0] = 2;  // metafiles by their own resolution
  // Placeable with extents, fitted centred into 2 x 2 inches at (1, 1) inch.
  HGLOBAL h = load(placeable, 14);
  ASSERT_NE(h, nullptr) << statusCode() << std::hex << detail();
  EXPECT_EQ(descriptor(h).form, 1);
  EXPECT_EQ(descriptor(h).width, 1000);
  EXPECT_EQ(descriptor(h).resolutionX, 1000);
  ASSERT_EQ(draw(h, {7200, 7200, 21600, 21600}, 7), 0) << statusCode() << std::hex << detail();
  release(h);
  // Without extents: stretched to its rectangle, (4, 1) to (5, 2) inch.
  h = load(noExtents, 14);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(descriptor(h).width, 0);
  EXPECT_EQ(descriptor(h).resolutionX, 0);
  ASSERT_EQ(draw(h, {28800, 7200, 36000, 14400}, 7), 0);
  release(h);
  // Plain: drawn in device pixels from the rectangle's corner (1, 4) inch.
  h = load(plain, 0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(descriptor(h).form, 0);
  ASSERT_EQ(draw(h, {7200, 28800, 21600, 36000}, 0), 0);
  release(h);
  // Enhanced, natural size at (4, 4) inch; and one named .wmf.
  h = load(emf, 13);
  ASSERT_NE(h, nullptr) << statusCode() << std::hex << detail();
  EXPECT_EQ(descriptor(h).form, 2);
  ASSERT_EQ(draw(h, {28800, 28800, 43200, 43200}, 4), 0) << statusCode() << std::hex << detail();
  release(h);
  h = load(emfAsWmf, 14);
  ASSERT_NE(h, nullptr) << statusCode() << std::hex << detail();
  EXPECT_EQ(descriptor(h).form, 2);
  EXPECT_EQ(descriptor(h).kind, 13);
  ASSERT_EQ(draw(h, {7200, 43200, 36000, 57600}, 0), 0);
  release(h);
  const Raster page = closeAndRead();
  ASSERT_GT(page.width, 0);
  // Fitted centred: 2 x 1 inch in the middle of 2 x 2: red left, blue right.
  expectNear(nonWhite(page, 500, 500, 1900, 1900), {600, 900, 1800, 1500}, "placeable fitted");
  EXPECT_EQ(page.rgb(900, 1200), 0xC00000u);
  EXPECT_EQ(page.rgb(1500, 1200), 0x0000C0u);
  // Stretched: 1 x 1 inch.
  expectNear(nonWhite(page, 2300, 500, 3300, 1500), {2400, 600, 3000, 1200}, "no extents stretched");
  EXPECT_EQ(page.rgb(2550, 900), 0xC00000u);
  EXPECT_EQ(page.rgb(2850, 900), 0x0000C0u);
  // Plain: in device pixels (MM_TEXT), 1,000 x 500 from (600, 2400).
  expectNear(nonWhite(page, 500, 2300, 2000, 3200), {600, 2400, 1600, 2900}, "plain");
  // Enhanced at natural size: 1 x 1/2 inch.
  expectNear(nonWhite(page, 2300, 2300, 3400, 3400), {2400, 2400, 3000, 2700}, "enhanced natural");
  EXPECT_EQ(page.rgb(2550, 2550), 0xC00000u);
  EXPECT_EQ(page.rgb(2850, 2550), 0x0000C0u);
  // Stretched to 4 x 2 inch.
  expectNear(nonWhite(page, 500, 3500, 3400, 4900), {600, 3600, 3000, 4800}, "enhanced from a .wmf");
}

// ---- bad files -------------------------------------------------------------------------------

TEST_F(WinMedia, CutAndWrongFilesAreRefused) {
  open("bad");
  const std::string ppm = path("g.ppm"), bmp = path("g.bmp");
  writeBlocks(ppm, 24);
  ASSERT_EQ(std::system(("convert " + ppm + " BMP3:" + bmp).c_str()), 0);
  std::string good;
  {
    std::ifstream in(bmp, std::ios::binary);
    good.assign(std::istreambuf_iterator<char>(in), {});
  }
  auto variant = [&](const std::string& name, std::string bytes) {
    std::ofstream(path(name), std::ios::binary) << bytes;
    return path(name);
  };
  auto put32 = [](std::string b, size_t at, DWORD v) {
    for (int i = 0; i < 4; ++i) b[at + i] = char(v >> (8 * i));
    return b;
  };
  const struct {
    const char* name;
    std::string bytes;
    const char* code;
    WORD detail;
  } cases[] = {
      {"short.bmp", good.substr(0, 16), "42", 0x02A7},
      {"header.bmp", put32(good, 14, 0x10000), "42", 0x02A7},
      {"oddheader.bmp", put32(good, 14, 64), "42", 0x02A7},
      {"rows.bmp", good.substr(0, good.size() - 1), "42", 0x02A7},
      {"tall.bmp", put32(good, 22, 400000), "42", 0x02A7},
      {"table.bmp", put32(good, 46, 0x00FFFFFF), "42", 0x02A7},
      {"signature.bmp", "XY" + good.substr(2), "42", 0x02A7},
      {"missing.bmp", "", "42", 0x02A4},
      {"short.wmf", std::string("\xD7\xCD\xC6\x9A", 4) + std::string(10, '\0'), "42", 0x02A1},
      {"header.wmf", std::string("\xD7\xCD\xC6\x9A", 4) + std::string(26, '\0'), "42", 0x02A1},
  };
  for (const auto& c : cases) {
    const std::string file = std::string(c.name) == "missing.bmp" ? path("absent.bmp") : variant(c.name, c.bytes);
    okStatus();
    EXPECT_EQ(load(file, 0x8000), nullptr) << c.name;
    EXPECT_EQ(statusCode(), c.code) << c.name;
    EXPECT_EQ(detail(), c.detail) << c.name;
  }
  // An enhanced metafile whose reference size is 0 mm: no extents, no
  // division by zero.
  const std::string emf = path("zero.emf");
  {
    HDC reference = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    RECT frame{0, 0, 2540, 1270};
    HDC dc = CreateEnhMetaFileA(reference, emf.c_str(), &frame, nullptr);
    Rectangle(dc, 0, 0, 10, 10);
    DeleteEnhMetaFile(CloseEnhMetaFile(dc));
    DeleteDC(reference);
    std::fstream f(emf, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(80);  // szlMillimeters
    const char zero[8] = {};
    f.write(zero, 8);
  }
  okStatus();
  HGLOBAL h = load(emf, 13);
  ASSERT_NE(h, nullptr) << statusCode() << std::hex << detail();
  EXPECT_EQ(descriptor(h).width, 0);
  EXPECT_EQ(descriptor(h).resolutionX, 0);
  EXPECT_EQ(draw(h, {7200, 7200, 14400, 14400}, 5), 0);
  release(h);
}

// ---- converted images ---------------------------------------------------------------------------

TEST_F(WinMedia, ImagesConvertThroughTheBitmapConverter) {
  const std::string ppm = path("c.ppm");
  writeBlocks(ppm, 24);
  const std::string tif = path("plain.tif"), packbits = path("packbits.tif"), lzw = path("lzw.tif");
  ASSERT_EQ(std::system(("convert " + ppm + " -compress none " + tif).c_str()), 0);
  ASSERT_EQ(std::system(("tiffcp -c packbits " + tif + " " + packbits).c_str()), 0);
  ASSERT_EQ(std::system(("tiffcp -c lzw " + tif + " " + lzw).c_str()), 0);
  const struct {
    std::string file;
    const char* make;
  } images[] = {
      {path("c.png"), ""}, {path("c.jpg"), "-quality 100"}, {path("c.pcx"), ""}, {tif, nullptr}, {packbits, nullptr}};
  device_.winMedia.defaultResolution[0] = device_.winMedia.defaultResolution[1] = 0xFFFF;  // 200 dpi
  int top = 7200;
  std::vector<std::pair<std::string, int>> drawn;
  open("converted");
  for (const auto& i : images) {
    if (i.make) {
      ASSERT_EQ(std::system(("convert " + ppm + " " + i.make + " " + i.file).c_str()), 0);
    }
    ASSERT_EQ(drawFile(i.file, 0x8000, {7200, top, 21600, top + 7200}, 0), 0)
        << i.file << " " << statusCode() << std::hex << " " << detail();
    drawn.emplace_back(i.file, top);
    top += 9000;
  }
  EXPECT_EQ(b_->media.converterState, 1);
  EXPECT_EQ(temporaryFiles(), 0u);
  // GIF and LZW TIFF files the converter refuses.
  for (const std::string& refused : {path("c.gif"), lzw}) {
    if (refused.ends_with(".gif")) {
      ASSERT_EQ(std::system(("convert " + ppm + " " + refused).c_str()), 0);
    }
    okStatus();
    EXPECT_EQ(drawFile(refused, 0x8000, {28800, 7200, 36000, 14400}, 0), -1) << refused;
    EXPECT_EQ(statusCode(), "44") << refused;
    EXPECT_EQ(detail(), 0x0CA3) << refused;
    EXPECT_EQ(temporaryFiles(), 0u) << refused;
  }
  const Raster page = closeAndRead();
  ASSERT_GT(page.width, 0);
  const Pixels source = imageMagickPixels(ppm);
  for (const auto& [file, at] : drawn) {
    const MpRect d{px(1440), px(at / 5), px(4320), px((at + 7200) / 5)};
    expectNear(nonWhite(page, 500, d.top - 30, 2000, d.bottom + 30), d, file);
    if (file.ends_with(".jpg")) continue;  // lossy: the area only
    expectBlocks(page, source, d, {0, 0, 72, 40}, file);
  }
}

TEST_F(WinMedia, ImageProgramWhenTheConverterIsMissing) {
  const std::string savedPath = std::getenv("PATH");
  setenv("PATH", (std::string(MP10_MEDIA_PROGRAMS) + ":" + savedPath).c_str(), 1);
  const std::string log = path("mdex.log");
  setenv("ZUN_MDEX_LOG", log.c_str(), 1);
  setenv("ZUN_MDEX_COLOUR", "0000B4", 1);
  const std::string jpg = path("a.jpg");
  writeBlocks(path("a.ppm"), 4);
  ASSERT_EQ(std::system(("convert " + path("a.ppm") + " " + jpg).c_str()), 0);
  open("program");
  b_->media.converterState = 2;
  ASSERT_EQ(drawFile(jpg, 12, {7200, 7200, 14400, 14400}, 0), 0) << statusCode() << std::hex << detail();
  ASSERT_EQ(drawFile(jpg, 12, {28800, 7200, 36000, 14400}, 0), 0);
  EXPECT_EQ(temporaryFiles(), 0u);
  setenv("ZUN_MDEX_EXIT", "3", 1);
  EXPECT_EQ(drawFile(jpg, 12, {7200, 28800, 14400, 36000}, 0), -1);
  EXPECT_EQ(statusCode(), "44");
  EXPECT_EQ(detail(), 0x0CA3);
  EXPECT_EQ(status_.detail, 3);
  EXPECT_EQ(temporaryFiles(), 0u);
  unsetenv("ZUN_MDEX_EXIT");
  unsetenv("ZUN_MDEX_LOG");
  unsetenv("ZUN_MDEX_COLOUR");
  setenv("PATH", savedPath.c_str(), 1);
  const Raster page = closeAndRead();
  ASSERT_GT(page.width, 0);
  // Every draw started the program once, with the lengths in five digits.
  std::ifstream in(log);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  ASSERT_EQ(lines.size(), 3u);
  char prefix[64];
  std::snprintf(prefix, sizeof prefix, "q9tvmdex.exe %05zu", jpg.size());
  EXPECT_EQ(lines[0].rfind(std::string(prefix) + jpg, 0), 0u) << lines[0];
  const std::string rest = lines[0].substr(std::strlen(prefix) + jpg.size());
  ASSERT_GE(rest.size(), 5u);
  EXPECT_EQ(size_t(std::atoi(rest.substr(0, 5).c_str())), rest.size() - 5) << rest;
  EXPECT_NE(rest.find("BMP"), std::string::npos) << rest;
  // The program's BMP reached the page in its colour.
  EXPECT_EQ(page.rgb(px(2160), px(2160)), 0x0000B4u);
  EXPECT_EQ(page.rgb(px(6480), px(2160)), 0x0000B4u);
  EXPECT_EQ(page.rgb(px(2160), px(6480)), 0xFFFFFFu);
}

TEST(ImageProgram, CommandLineHasTheLengthsInFiveDigits) {
  char line[256];
  ASSERT_EQ(mpImageProgramCommand(line, sizeof line, "q9tvmdex.exe", "C:\\img\\a.jpg", "C:\\tmp\\BMP1.tmp"), 0);
  EXPECT_STREQ(line, "q9tvmdex.exe 00012C:\\img\\a.jpg00015C:\\tmp\\BMP1.tmp");
  EXPECT_EQ(mpImageProgramCommand(line, 20, "q9tvmdex.exe", "C:\\img\\a.jpg", "C:\\tmp\\BMP1.tmp"), -1);
}

// ---- OLE objects -----------------------------------------------------------------------------------

TEST_F(WinMedia, OleObjectsGoToTheLibrary) {
  open("ole");
  // The system's edition has no OLE library.
  const RECT r{7200, 14400, 21600, 28800};
  EXPECT_EQ(mpfol_ole2wrt(&status_, &device_, b_, path("sheet.xls").c_str(), &r, 0x1203), -1);
  EXPECT_EQ(statusCode(), "GB");
  EXPECT_EQ(detail(), 0x02A0);
  EXPECT_EQ(b_->media.oleBlock, nullptr);
  okStatus();
  setenv("ZUN_MODULE_PATH", MP10_MEDIA_MODULES, 1);
  b_->head.originX = 500;
  ASSERT_EQ(mpfol_ole2wrt(&status_, &device_, b_, path("sheet.xls").c_str(), &r, 0x1203), 0)
      << statusCode() << std::hex << detail();
  DWORD error = 0;
  auto* block = static_cast<MpOleBlock*>(ExMpMemLock(b_->media.oleBlock, &error));
  ASSERT_NE(block, nullptr);
  auto entry = reinterpret_cast<FakeOleCallsEntry>(
      reinterpret_cast<void*>(ExMpModGetAddress(block->module, "fakeOleCalls", &error)));
  ASSERT_NE(entry, nullptr);
  FakeOleCalls* calls = entry();
  ExMpMemUnlock(b_->media.oleBlock);
  ASSERT_EQ(calls->draws, 1);
  EXPECT_EQ(calls->inits, 1);
  const PoleDrawRecord& got = calls->received[0].record;
  EXPECT_EQ(reinterpret_cast<uintptr_t>(b_->drawing) >> 32, 0u);  // the layer's handles fit 32 bits
  EXPECT_EQ(got.dc, DWORD(reinterpret_cast<uintptr_t>(b_->drawing)));
  EXPECT_EQ(got.left, (7200 + 500) / 5);
  EXPECT_EQ(got.top, 14400 / 5);
  EXPECT_EQ(got.right, (21600 + 500) / 5);
  EXPECT_EQ(got.bottom, 28800 / 5);
  EXPECT_EQ(got.option, 0x03);
  EXPECT_EQ(got.value, 0x12);
  EXPECT_STREQ(calls->received[0].fileName, path("sheet.xls").c_str());
  // The record is cleared after the call.
  block = static_cast<MpOleBlock*>(ExMpMemLock(b_->media.oleBlock, &error));
  const PoleDrawRecord empty{};
  EXPECT_EQ(std::memcmp(&block->record, &empty, sizeof empty), 0);
  ExMpMemUnlock(b_->media.oleBlock);
  // A failing draw keeps the library for the next object.
  calls->answer = 5;
  EXPECT_EQ(mpfol_ole2wrt(&status_, &device_, b_, "x.doc", &r, 0), -1);
  EXPECT_EQ(statusCode(), "44");
  EXPECT_EQ(detail(), 0x02A1);
  EXPECT_NE(b_->media.oleBlock, nullptr);
  calls->answer = 0;
  // The media end releases it.
  okStatus();
  const std::string log = path("ole.log");
  setenv("ZUN_FAKE_OLE_LOG", log.c_str(), 1);
  EXPECT_EQ(mpfmd029_vdend(&status_, &device_, b_), 0);
  unsetenv("ZUN_FAKE_OLE_LOG");
  EXPECT_EQ(b_->media.oleBlock, nullptr);
  std::ifstream in(log);
  std::string line;
  EXPECT_TRUE(std::getline(in, line) && line == "POleExit");
}

// ---- the background pattern ------------------------------------------------------------------------

TEST_F(WinMedia, BackgroundPatternAtNaturalSizeFromTheCorner) {
  const std::string ppm = path("bg.ppm"), bmp = path("bg.bmp");
  writeBlocks(ppm, 24);
  ASSERT_EQ(std::system(("convert " + ppm + " -density 300 -units PixelsPerInch BMP3:" + bmp).c_str()), 0);
  open("background");
  device_.winMedia.resolutionMode = 2;
  EXPECT_EQ(mpfmd037_bkptn(&status_, &device_, b_, bmp.c_str(), 0), 1) << statusCode() << std::hex << detail();
  const Raster page = closeAndRead();
  ASSERT_GT(page.width, 0);
  // 72 x 40 pixels at 302 dpi: 343 x 190 twips, 142 x 79 device pixels.
  expectNear(nonWhite(page, 0, 0, 600, 600), {0, 0, px(343), px(190)}, "pattern");
  // Suppressed: nothing.
  open("suppressed");
  device_.winMedia.patternSuppressed = 1;
  EXPECT_EQ(mpfmd037_bkptn(&status_, &device_, b_, bmp.c_str(), 0), 0);
  EXPECT_EQ(statusCode(), "00");
  const Raster none = closeAndRead();
  EXPECT_EQ(nonWhite(none, 0, 0, 600, 600).right, -1);
}

TEST_F(WinMedia, BackgroundFileThatIsNoMediaIsDrawnAsAnOverlay) {
  const std::string command = std::string("/usr/bin/python3 ") + MP10_OVERLAY_GENERATOR + " " + folder_.string();
  ASSERT_EQ(std::system(command.c_str()), 0);
  const std::string overlay = path("decode.ovl");
  open("overlay");
  // Switch off: no drawing, but no failure either.
  EXPECT_EQ(mpfmd037_bkptn(&status_, &device_, b_, overlay.c_str(), 0), 1);
  EXPECT_EQ(mpfmd037_bkptn(&status_, &device_, b_, overlay.c_str(), 1), 1) << statusCode() << std::hex << detail();
  EXPECT_EQ(statusCode(), "00");
  // A file that is no overlay either: not drawn.
  std::ofstream(path("junk.dat")) << "not an overlay";
  EXPECT_EQ(mpfmd037_bkptn(&status_, &device_, b_, path("junk.dat").c_str(), 1), 0);
  okStatus();
  const Raster page = closeAndRead();
  ASSERT_GT(page.width, 0);
  // The overlay's dashed line from (1 in, 1 in) to (2 in, 1 in).
  int ink = 0;
  for (int y = 596; y < 607; ++y)
    for (int x = 601; x < 1201; ++x) ink += page.ink(x, y);
  EXPECT_GT(ink, 200);
}

}  // namespace
