// The product family's rasters converted: format-250 and format-216 pages
// come out black on white, a format-215 page in its colour with black
// marks, compared pixel for pixel with the fixture generators' images.
#include "cnv_support.h"

namespace cnv_test {
namespace {

// Pixels of the BMP unlike what the generator's bits say (mark where 1,
// background where 0), over the generator's rows.
std::string mismatches(const std::string& bmp, const std::string& bits, int width, const char* background) {
  return trimmed(runCommand(std::string(CNV_PYTHON) +
                            " -c \"import sys; from PIL import Image\n"
                            "im = Image.open(sys.argv[1]).convert('RGB'); bits = open(sys.argv[2], 'rb').read()\n"
                            "w = int(sys.argv[3]); bg = tuple(int(v) for v in sys.argv[4].split(','))\n"
                            "bad = sum(1 for i, b in enumerate(bits) if im.getpixel((i % w, i // w)) != ((0, 0, 0) "
                            "if b else bg))\n"
                            "print(bad)\" '" +
                            bmp + "' '" + bits + "' " + std::to_string(width) + " " + background));
}

TEST(BilevelRasterConversion, MarksBlackOnTheirBackground) {
  TempFolder folder;
  const std::string gen = std::string(CNV_PYTHON) + " " CNV_RASTER_GEN " ";
  struct Case {
    const char* arguments;
    const char* background;
  };
  const Case cases[] = {{"250 %s 61 23 7", "255,255,255"},
                        {"215 %s 61 23 0xF1 0 8", "255,0,0"},
                        {"215 %s 61 23 0x00 0x8000 9", "255,255,255"}};
  int k = 0;
  for (const Case& c : cases) {
    const std::string in = folder.file("page" + std::to_string(k)),
                      out = folder.file("page" + std::to_string(k++) + ".bmp");
    std::string arguments = c.arguments;
    arguments.replace(arguments.find("%s"), 2, "'" + in + "'");
    ASSERT_EQ(std::system((gen + arguments).c_str()), 0);
    const Result r = convert(in, out);
    ASSERT_EQ(r.status, 0) << c.arguments << " " << r.detail;
    EXPECT_EQ(mismatches(out, in + ".bits", 61, c.background), "0") << c.arguments;
  }
}

TEST(BilevelRasterConversion, PageStreamBlackOnWhite) {
  TempFolder folder;
  const std::string pbm = folder.file("p.pbm"), stream = folder.file("p.216"), bits = folder.file("p.bits"),
                    out = folder.file("p.bmp");
  ASSERT_EQ(std::system(("convert -size 45x21 xc:white -fill black -draw 'rectangle 3,4 20,15' -monochrome '" + pbm +
                         "' && " CNV_PYTHON " " CNV_PAGE_STREAM_GEN " '" + stream + "' pbm:'" + pbm + "':C3")
                            .c_str()),
            0);
  // The PBM's rows as one byte a pixel.
  ASSERT_EQ(std::system((std::string(CNV_PYTHON) +
                         " -c \"import sys; from PIL import Image\n"
                         "im = Image.open(sys.argv[1]).convert('L')\n"
                         "open(sys.argv[2], 'wb').write(bytes(1 if v < 128 else 0 for v in im.getdata()))\" '" +
                         pbm + "' '" + bits + "'")
                            .c_str()),
            0);
  const Result r = convert(stream, out);
  ASSERT_EQ(r.status, 0) << r.detail;
  EXPECT_EQ(mismatches(out, bits, 45, "255,255,255"), "0");
}

}  // namespace
}  // namespace cnv_test
