// Sample: image files turned into BMP files by the bitmap converter, at
// their own resolution (200 dpi where a file states none). Usage:
//   image_conversion FOLDER    converts FOLDER's fax_page.tif, colour_page.tif
//                              and picture.bmp, each into a .bmp beside it
#include <cstdio>
#include <string>

#include "q9tvmcnv/q9tvmcnv.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: image_conversion FOLDER\n");
    return 2;
  }
  const std::string folder = argv[1];
  int failures = 0;
  for (const char* name : {"fax_page.tif", "colour_page.tif", "picture.bmp"}) {
    const std::string in = folder + "/" + name, out = in + ".bmp";
    std::int32_t detail = 0;
    const std::int32_t status = ConvertToBitmapDPI(in.c_str(), out.c_str(), &detail, 200, 200, 0);
    if (status == 0) {
      std::printf("%s -> %s\n", in.c_str(), out.c_str());
    } else {
      std::printf("%s: not converted, status 0x%04X detail %d\n", in.c_str(), static_cast<unsigned>(status), detail);
      ++failures;
    }
  }
  return failures == 0 ? 0 : 1;
}
