// A format-235 stream (a baseline JPEG stream with bytes before its start
// of image, found by trial) converted by the library's own DCT decoder:
// the BMP looks like djpeg's float decoding of the same stream.
#include "cnv_support.h"

namespace cnv_test {
namespace {

TEST(DctStreamConversion, BytesBeforeTheStreamLookLikeDjpeg) {
  TempFolder folder;
  const std::string picture = folder.file("in.ppm"), jpeg = folder.file("in.jpg"), stream = folder.file("in.dat"),
                    bmp = folder.file("out.bmp"), oracle = folder.file("oracle.ppm");
  ASSERT_EQ(std::system(("convert -seed 3 -size 45x29 plasma:fractal -depth 8 PPM:'" + picture + "' && cjpeg " +
                         "-sample 2x2 -outfile '" + jpeg + "' '" + picture + "' && (head -c 100 /dev/urandom | " +
                         "tr '\\377' 'x'; cat '" + jpeg + "') > '" + stream + "' && djpeg -nosmooth -dct float " +
                         "-outfile '" + oracle + "' '" + jpeg + "'")
                            .c_str()),
            0);
  const Result r = convert(stream, bmp);
  ASSERT_EQ(r.status, 0) << r.detail;
  // The largest and the mean difference of the BMP's pixels from djpeg's.
  const std::string measured =
      trimmed(runCommand("/usr/bin/python3 -c \"import sys; from PIL import Image; import numpy as n; "
                         "a = n.asarray(Image.open(sys.argv[1]).convert('RGB'), dtype=int); "
                         "b = n.asarray(Image.open(sys.argv[2]).convert('RGB'), dtype=int); "
                         "d = abs(a - b) if a.shape == b.shape else n.array([999]); print(d.max(), d.mean())\" '" +
                         bmp + "' '" + oracle + "'"));
  std::istringstream fields(measured);
  int worst = 999;
  double mean = 99;
  ASSERT_TRUE(fields >> worst >> mean) << measured;
  std::printf("BMP beside djpeg: largest difference %d, mean %.3f\n", worst, mean);
  EXPECT_LE(worst, 10);  // the bound of the decoder's own tests for colour
  EXPECT_LT(mean, 1.5);
}

}  // namespace
}  // namespace cnv_test
