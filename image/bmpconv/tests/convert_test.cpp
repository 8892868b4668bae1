// The converter on inputs made at test time: each BMP file looks like its
// input as ImageMagick renders it, its header is read back by the tool's
// own reader, and the statuses and detail words are as the converter
// defines them.
#include <set>

#include "cnv_support.h"
#include "q9tvipid/q9tvipid.h"
#include "w32base/errors.h"
#include "w32base/files.h"
#include "w32base/testapi.h"

namespace cnv_test {
namespace {

constexpr std::int32_t kFailed = 0xFFFF, kTurnFailed = 0xFFE0;

// True when the image library decodes fax-coded TIFF pages.
bool faxDecoder() {
  ImgContext context = Ipi004(nullptr);
  std::uint8_t stream[4] = {0, 1, 0, 1};
  const ImgAttr coded[] = {{"repository", IPI_CALLER_MEMORY},
                           {"applicationAddressSpace", reinterpret_cast<std::intptr_t>(stream)},
                           {"size", 4},
                           {"xDimension", 8},
                           {"yDimension", 1},
                           {"dataType", IPI_BOOLEAN},
                           {"dataPrecision", 1},
                           {"compression", IPI_COMPRESSION_T6}};
  const ImgAttr plain[] = {{"repository", IPI_LIBRARY_MEMORY},
                           {"xDimension", 8},
                           {"yDimension", 1},
                           {"dataType", IPI_BOOLEAN},
                           {"dataPrecision", 1}};
  ImgObject from = Ipi000b(context, nullptr, nullptr, coded, 8);
  ImgObject to = Ipi000b(context, nullptr, nullptr, plain, 5);
  const bool found = Ipi701(context, from, to) != IPI_NON_PERMISSIBLE_OPTION;
  Ipi001(context);
  return found;
}

class ConvertTest : public testing::Test {
 protected:
  std::string make(const std::string& kind) {
    const std::string path = tool("make '" + folder.file("") + "' " + kind);
    EXPECT_TRUE(exists(path)) << kind << ": " << path;
    return path;
  }
  // The input as ImageMagick renders it, negated or turned when asked.
  std::string rendering(const std::string& in, const std::string& options) {
    const std::string out = in + ".reference.png";
    EXPECT_EQ(runCommand("convert '" + in + "' " + options + " '" + out + "' 2>&1"), "");
    return out;
  }
  TempFolder folder;
};

struct Row {
  const char* kind;
  int bits;              // of the BMP file
  bool fax = false;      // needs the library's fax decoder
  bool negated = false;  // the bits look inverted (a 1-bit BMP whose palette step 9 drops)
  // ImageMagick rounds 16-bit colour map entries to 8 bits where the library
  // takes their high bytes: one level apart is equal.
  bool rounded = false;
};

TEST_F(ConvertTest, EveryInputLooksLikeItsRendering) {
  const bool fax = faxDecoder();
  const Row rows[] = {
      {"tiff_bilevel", 1},
      {"tiff_min_is_white", 1},
      {"tiff_g3", 1, true},
      {"tiff_g3_2d", 1, true},
      {"tiff_g3_2d_fill", 1, true},
      {"tiff_g4", 1, true},
      {"tiff_mh", 1, true},
      {"tiff_packbits", 1},
      {"tiff_fill2", 1},
      {"tiff_strips", 1},
      {"tiff_big_endian", 1},
      {"tiff_little_endian", 1},
      {"tiff_grey", 8},
      {"tiff_palette", 8, false, false, true},
      {"tiff_rgb", 24},
      {"tiff_rgb_strips_be", 24},
      {"tiff_grey16", 8},  // one 16-bit sample: grey, its high byte
      {"tiff_grey16_be", 8},
      {"bmp1", 1},
      {"bmp1_white_first", 1, false, true},
      {"bmp4", 4},
      {"bmp8", 8},
      {"bmp24", 24},
      {"bmp32", 24},
      {"bmp24_v5", 24},
      {"bmp8_v5", 8},
      {"bmp_rle8", 8},
      {"bmp_rle4", 4},
      {"png_none", 24},
      {"jpeg_inch", 24},
      // ImageMagick shows a 1-bit PCX file with its palette's colours swapped;
      // pcxtoppm and the picture agree with the conversion.
      {"pcx1", 1, false, true},
      {"pcx4", 4},
      {"pcx8", 8},
      {"pcx24", 24},
      {"pcx_magick", 24},
      {"wbmp", 1},
      {"wbmp_magick", 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.kind);
    if (row.fax && !fax) {
      std::printf("skipped %s: the image library has no fax decoder yet\n", row.kind);
      continue;
    }
    const std::string in = make(row.kind), out = in + ".bmp";
    const Result r = convert(in, out);
    ASSERT_EQ(r.status, 0);
    EXPECT_EQ(r.detail, 0);
    const std::vector<long> header = headerOf(out);
    ASSERT_EQ(header.size(), 7u) << tool("inspect '" + out + "'");
    EXPECT_EQ(header[0], 97);
    EXPECT_EQ(header[1], 61);
    EXPECT_EQ(header[2], row.bits);
    EXPECT_EQ(header[3], 0) << "written without run lengths";
    EXPECT_EQ(differingPixels(rendering(in, row.negated ? "-negate" : ""), out, row.rounded ? "-fuzz 0.5%" : ""), "0");
  }
}

TEST_F(ConvertTest, Resolutions) {
  const struct {
    const char* kind;
    std::int32_t defaultX, defaultY;
    long xppm, yppm;
  } rows[] = {
      {"tiff_300_inch", 200, 200, 11811, 11811},
      {"tiff_118_cm", 200, 200, 11811, 11811},
      {"tiff_zero_denominator", 200, 200, 11811, 11811},
      {"tiff_no_resolution", 200, 200, 7874, 7874},
      {"tiff_no_resolution", 72, 96, 2834, 3779},
      {"tiff_trap", 200, 200, INT32_MAX, INT32_MAX},  // -2^31 / -1 clamped, no trap
      {"tiff_xy", 200, 200, 11811, 5905},
      {"jpeg_inch", 200, 200, 11811, 11811},
      {"jpeg_cm", 200, 200, 11811, 11811},
      {"jpeg_undefined", 100, 150, 3937, 5905},
      {"jpeg_exif_inch", 200, 200, 2834, 2834},
      {"jpeg_exif_no_unit", 200, 200, 3779, 3779},
      {"jpeg_exif_cm", 200, 200, 11811, 11811},
      {"jpeg_app0_then_exif", 200, 200, 5905, 5905},  // the APP0's 150 dpi decides
      {"png_pillow_72", 200, 200, 2834, 2834},
      {"png_2835", 200, 200, 2834, 2834},
      {"png_unit0", 300, 300, 11811, 11811},
      {"png_none", 200, 200, 7874, 7874},
      {"bmp24", 200, 200, 2834, 3779},  // 2835 and 3780 per metre: 72 and 96 dpi
      {"bmp24", 300, 150, 2834, 3779},
      {"pcx24", 300, 300, 3818, 2401},       // netpbm stores the width and height, 97 and 61, as dots per inch
      {"pcx_magick", 200, 200, 7874, 7874},  // ImageMagick stores 0: the default holds
      {"pcx_magick", 300, 150, 11811, 5905},
      {"wbmp", 200, 200, 7874, 7874},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.kind);
    const std::string in = make(row.kind), out = in + ".bmp";
    const Result r = convert(in, out, row.defaultX, row.defaultY);
    ASSERT_EQ(r.status, 0);
    const std::vector<long> header = headerOf(out);
    ASSERT_EQ(header.size(), 7u);
    EXPECT_EQ(header[4], row.xppm);
    EXPECT_EQ(header[5], row.yppm);
  }
  // ConvertToBitmap takes 200 dpi.
  const std::string in = make("tiff_no_resolution"), out = folder.file("default.bmp");
  std::int32_t detail = -1;
  ASSERT_EQ(ConvertToBitmap(in.c_str(), out.c_str(), &detail), 0);
  EXPECT_EQ(detail, 0);
  EXPECT_EQ(headerOf(out)[4], 7874);
}

// What ImageMagick's identify sees in the BMP files of a 16-bit grey TIFF
// (by ImageMagick and by libtiff's tiffcp), a WBMP file and a PCX file that
// states 0 dots per inch: grey pixels, and the default 200 dpi.
TEST_F(ConvertTest, IdentifySeesGreyPixelsAndTheDefaultResolution) {
  const struct {
    const char* kind;
    std::vector<const char*> seen;
  } rows[] = {
      {"tiff_grey16", {"Type: Grayscale", "Resolution: 78.74x78.74", "Units: PixelsPerCentimeter"}},
      {"tiff_grey16_be", {"Type: Grayscale"}},
      {"wbmp_magick", {"Type: Bilevel", "Resolution: 78.74x78.74", "Geometry: 97x61+0+0"}},
      {"pcx_magick", {"Type: TrueColor", "Resolution: 78.74x78.74", "Units: PixelsPerCentimeter"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.kind);
    const std::string in = make(row.kind), out = in + ".bmp";
    ASSERT_EQ(convert(in, out).status, 0);
    const std::string seen = runCommand("identify -verbose '" + out + "' 2>&1");
    for (const char* line : row.seen) EXPECT_NE(seen.find(line), std::string::npos) << line << "\n" << seen;
  }
}

TEST_F(ConvertTest, RotationsEqualImageMagicksTurns) {
  const char* const turns[] = {"", "-rotate -90", "-rotate 180", "-rotate 90"};
  for (const char* kind : {"tiff_rgb", "tiff_min_is_white", "bmp8", "tiff_xy"}) {
    const std::string in = make(kind);
    for (int rotation = 1; rotation <= 3; ++rotation) {
      SCOPED_TRACE(std::string(kind) + " rotation " + std::to_string(rotation));
      const std::string out = in + std::to_string(rotation) + ".bmp";
      ASSERT_EQ(convert(in, out, 200, 200, rotation).status, 0);
      EXPECT_EQ(differingPixels(rendering(in, turns[rotation]), out), "0");
      const std::vector<long> header = headerOf(out);
      ASSERT_EQ(header.size(), 7u);
      const bool quarter = rotation != 2;
      EXPECT_EQ(header[0], quarter ? 61 : 97);
      EXPECT_EQ(header[1], quarter ? 97 : 61);
      if (std::string(kind) == "tiff_xy") {  // 300 by 150 dpi: exchanged by the quarter turns
        EXPECT_EQ(header[4], quarter ? 5905 : 11811);
        EXPECT_EQ(header[5], quarter ? 11811 : 5905);
      }
    }
  }
  const std::string in = make("tiff_rgb"), out = folder.file("rotation4.bmp");
  const Result r = convert(in, out, 200, 200, 4);
  EXPECT_EQ(r.status, kTurnFailed);
  EXPECT_EQ(r.detail, IPI_NON_PERMISSIBLE_OPTION);
  EXPECT_FALSE(exists(out));
}

TEST_F(ConvertTest, RefusalsWriteNothing) {
  const struct {
    const char* kind;
    std::int32_t detail;
  } rows[] = {
      {"text", IPI_OUT_OF_RANGE},
      {"8bps", IPI_OUT_OF_RANGE},
      {"tiff_lzw", 0},
      {"wbmp_cut", IPI_OUT_OF_RANGE},  // a WBMP header whose rows the file does not hold
      {"wbmp_zero_width", IPI_OUT_OF_RANGE},
      {"bmp24_core", IPI_SYNTAX_ERROR},                // the library reads the 40-byte information header only
      {"tiff_bilevel_3_samples", IPI_SEMANTIC_ERROR},  // one bit a pixel cannot make three planes
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.kind);
    const std::string in = make(row.kind), out = in + ".bmp";
    const std::vector<std::uint8_t> before = bytesOf(in);
    const Result r = convert(in, out);
    EXPECT_EQ(r.status, kFailed);
    EXPECT_EQ(r.detail, row.detail);
    EXPECT_FALSE(exists(out));
    EXPECT_EQ(bytesOf(in), before) << "the input is never changed";
  }
  // A GIF file's data stays LZW-coded: 12 once the library reads GIF files,
  // out of range (no reader for the format) before.
  const std::string gif = make("gif");
  ImgContext context = Ipi004(nullptr);
  const ImgAttr memory{"repository", IPI_LIBRARY_MEMORY};
  ImgObject header = Ipi000b(context, nullptr, nullptr, &memory, 1);
  const bool known = Ipi703(context, gif.c_str(), header, IPI_FILE_GIF, IPI_IMPORT_HEADER, nullptr, 0) == 0;
  Ipi001(context);
  const Result refused = convert(gif, gif + ".bmp");
  EXPECT_EQ(refused.status, kFailed);
  EXPECT_EQ(refused.detail, known ? IPI_NON_PERMISSIBLE_OPTION : IPI_OUT_OF_RANGE);
  EXPECT_FALSE(exists(gif + ".bmp"));
  const Result missing = convert(folder.file("missing.tif"), folder.file("missing.bmp"));
  EXPECT_EQ(missing.status, kFailed);
  EXPECT_EQ(missing.detail, IPI_FILE_OPEN_FAILURE);
  EXPECT_FALSE(exists(folder.file("missing.bmp")));
}

TEST_F(ConvertTest, AnExistingOutputIsReplaced) {
  const std::string in = make("bmp8"), out = folder.file("replaced.bmp");
  std::ofstream(out) << std::string(100000, 'x');
  ASSERT_EQ(convert(in, out).status, 0);
  EXPECT_EQ(differingPixels(in, out), "0");
  EXPECT_LT(bytesOf(out).size(), 100000u);
}

// Injected failures of the library's heap and memory blocks and of the
// layer's file calls reach each failure status; every path releases what it
// made (the sanitizer run checks the leaks) and leaves no file but the
// export's.
TEST_F(ConvertTest, InjectedFailuresGiveTheirStatuses) {
  const std::string in = make("tiff_min_is_white"), out = folder.file("failed.bmp");
  std::set<std::int32_t> seen, details;
  for (const char* fn : {"HeapAlloc", "GlobalAlloc", "CreateFileA", "WriteFile"}) {
    ZunTestResetCallCounts();
    ASSERT_EQ(convert(in, out, 200, 200, 1).status, 0);
    const LONG calls = ZunTestCallCount(fn);
    // Runs of failed calls too, so that a failure can follow a failure.
    for (int run = 1; run <= 3; ++run) {
      for (LONG k = 1; k <= calls; ++k) {
        std::filesystem::remove(out);
        const DWORD error = fn[0] == 'C' || fn[0] == 'W' ? ERROR_ACCESS_DENIED : ERROR_NOT_ENOUGH_MEMORY;
        ZunTestFailCalls(fn, static_cast<int>(k), run, error);
        const Result r = convert(in, out, 200, 200, 1);
        ZunTestClearFailures();
        seen.insert(r.status);
        if (r.status == 0xFFFE) details.insert(r.detail);
        if (r.status != 0 && r.status != 0xFFFD) {
          EXPECT_FALSE(exists(out)) << fn << " " << k << " " << r.status;
        }
      }
    }
  }
  // The lookup table (0xFFFC) and the second image (0xFFFE with detail 2)
  // never need a new block: the library reuses the records of the objects
  // that detection, the probes and the import deleted before them.
  for (std::int32_t status : {0xFFF0, 0xFFFE, 0xFFE0, 0xFFFF, 0xFFFD, 0}) {
    EXPECT_TRUE(seen.count(status)) << std::hex << status;
  }
  EXPECT_EQ(details, (std::set<std::int32_t>{1}));
  // The library's temporary files ("ipi" in the folder for temporary files)
  // and the output folder hold nothing of the failed calls.
  char temporary[MAX_PATH];
  ASSERT_GT(GetTempPathA(MAX_PATH, temporary), 0u);
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((std::string(temporary) + "ipi*").c_str(), &found);
  EXPECT_EQ(search, INVALID_HANDLE_VALUE) << "left behind: " << found.cFileName;
  if (search != INVALID_HANDLE_VALUE) FindClose(search);
  std::filesystem::remove(out);  // the last call's
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder.file(""))) files += entry.is_regular_file();
  EXPECT_EQ(files, 1u) << "the input alone";
}

}  // namespace
}  // namespace cnv_test
