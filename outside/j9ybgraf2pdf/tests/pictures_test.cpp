// The stand-in's picture readers against ImageMagick's decoding of the
// same files (the fuzz corpus's bitmaps of every depth, RLE among them).
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "pagedraw/pagedraw.h"
#include "pdf_tools.h"

namespace {

// Binary mode keeps the bytes unchanged. A file that cannot be opened gives an empty string, not
// an error.
std::string bytesOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(Pictures, BitmapsReadAsImageMagickDecodesThem) {
  const std::string corpus = std::string(ZUN_TEST_SOURCE_DIR) + "/fuzz/corpus/pictures/";
  for (const char* name : {"rgb24.bmp", "mono.bmp", "palette4.bmp", "rle8.bmp", "argb32.bmp", "p.png"}) {
    const std::string path = corpus + name;
    pagedraw::Picture p;
    ASSERT_TRUE(pagedraw::loadPicture(bytesOf(path), &p)) << name;
    // The rgb: output has no header, just three bytes a pixel, so pixel i starts at byte 3 * i.
    const std::string rgb = pdf_tools::run("convert " + pdf_tools::shellQuoted(path) + " -depth 8 rgb:-").text;
    // Must stop the test on a mismatch, because the loop below indexes rgb by pixel; a convert
    // that fails to run also ends here.
    ASSERT_EQ(rgb.size(), size_t(p.width) * p.height * 3) << name;
    for (size_t i = 0; i < p.pixels.size(); ++i) {
      // A pixel holds alpha, red, green and blue from the top byte down: 0xFFFF8000 is opaque and
      // compares as 255, 128, 0.
      const uint32_t v = p.pixels[i];
      const unsigned alpha = v >> 24;
      if (alpha != 0xFF) continue;  // premultiplied: compare the opaque ones
      // Plain char may be signed, and 0xC8 would then compare as -56 instead of 200.
      const unsigned char want[3] = {static_cast<unsigned char>(rgb[3 * i]), static_cast<unsigned char>(rgb[3 * i + 1]),
                                     static_cast<unsigned char>(rgb[3 * i + 2])};
      ASSERT_EQ((v >> 16) & 0xFF, want[0]) << name << " pixel " << i;
      ASSERT_EQ((v >> 8) & 0xFF, want[1]) << name << " pixel " << i;
      ASSERT_EQ(v & 0xFF, want[2]) << name << " pixel " << i;
    }
  }
  // For the JPEG only the size and the presence of its kept data are checked, not its pixels.
  pagedraw::Picture jpeg;
  ASSERT_TRUE(pagedraw::loadPicture(bytesOf(corpus + "q.jpg"), &jpeg));
  EXPECT_EQ(jpeg.width, 8);
  EXPECT_EQ(jpeg.height, 8);
  EXPECT_FALSE(jpeg.jpeg.empty());
  for (const char* bad : {"cut.bmp", "huge.bmp"}) {
    pagedraw::Picture p;
    EXPECT_FALSE(pagedraw::loadPicture(bytesOf(corpus + bad), &p)) << bad;
  }
}

}  // namespace
