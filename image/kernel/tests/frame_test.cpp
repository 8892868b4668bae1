// The operator frame through small operators of the test's own: the colour
// variant with one accessor per band, and the ranges of two sources.
#include "operators/frame.h"

#include <string>
#include <vector>

#include "test_support.h"

namespace {

using ipi_test::ContextTest;
using ipi_test::readFile;
using ipi_test::TempFolder;

// Writes the bands of a three-band 8-bit source in reverse order.
int reverseBands(ImgContext context, ImgObject source, ImgObject destination) {
  ImgOperatorFrame frame;
  // A source with fewer than three bands makes the opening fail; the run is then skipped, but the
  // frame is still closed.
  if (imgFrameOpenColour(frame, context, {source}, destination, 3, 3)) {
    imgFrameRunColour(frame, [](const ImgColourLine& line) {
      // The end is inclusive, and x counts destination elements.
      for (std::int64_t x = line.start; x <= line.end; ++x) {
        if (!imgColourAdmits(line, x)) continue;
        // Band j takes source band 2 - j, so 0 and 2 swap and 1 stays. Subtracting the shift turns
        // the destination position into the source's own.
        for (int j = 0; j < 3; ++j) line.destination[j][x] = line.sources[0][2 - j][x - line.shift[0]];
      }
    });
  }
  // Closing happens on both paths: it hands back the frame's work space and returns the error of a
  // failed opening.
  return imgFrameClose(frame);
}

// The sum of two 8-bit sources, kept in the low 8 bits.
int addSources(ImgContext context, ImgObject first, ImgObject second, ImgObject destination) {
  ImgOperatorFrame frame;
  if (imgFrameOpen(frame, context, {first, second}, destination)) {
    imgFrameRun(frame, [](const ImgFrameLine& line) {
      for (std::int64_t x = line.start; x <= line.end; ++x) {
        if (imgFrameAdmits(line, x)) {
          // Each source has its own shift, so the two are indexed separately. The sum is formed as
          // int and then cut: 200 + 100 = 300 is stored as 44.
          line.destination[x] =
              static_cast<std::uint8_t>(line.sources[0][x - line.shift[0]] + line.sources[1][x - line.shift[1]]);
        }
      }
    });
  }
  return imgFrameClose(frame);
}

TEST_F(ContextTest, ColourFrameTakesOneAccessorPerBand) {
  TempFolder folder;
  const std::string path = folder.file("colour.raw");
  const std::uint8_t planes[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};  // 2 by 2, three bands
  const ImgAttr sourcePairs[] = {
      {"repository", IPI_LIBRARY_MEMORY}, {"xDimension", 2}, {"yDimension", 2}, {"bDimension", 3}};
  ImgObject source = Ipi000a(context, nullptr, nullptr, sourcePairs, 4);
  ASSERT_EQ(Ipi609(context, planes, source, nullptr, 0), 0);
  // A destination held in a file: three writing views of one file.
  const ImgAttr destinationPairs[] = {{"xDimension", 2},
                                      {"yDimension", 2},
                                      {"bDimension", 3},
                                      {"fileName", reinterpret_cast<std::intptr_t>(path.c_str())}};
  ImgObject destination = Ipi000a(context, nullptr, nullptr, destinationPairs, 4);
  ASSERT_EQ(reverseBands(context, source, destination), 0);
  // The octal escapes spell 9 to 12, 5 to 8 and 1 to 4: the third source band comes first in the
  // file. Reading while the destination object still exists shows that the data is there once the
  // frame is closed.
  EXPECT_EQ(readFile(path), std::string("\11\12\13\14\5\6\7\10\1\2\3\4", 12));

  const ImgAttr twoBands[] = {{"repository", IPI_LIBRARY_MEMORY}, {"xDimension", 2}, {"bDimension", 2}};
  ImgObject small = Ipi000a(context, nullptr, nullptr, twoBands, 3);
  // The result comes out through imgFrameClose, since reverseBands does not return at the failed
  // opening.
  EXPECT_EQ(reverseBands(context, small, destination), IPI_OUT_OF_RANGE);
  EXPECT_EQ(readFile(path), std::string("\11\12\13\14\5\6\7\10\1\2\3\4", 12)) << "nothing written";
  // Every slot must be empty after the successful run and after the refused one.
  for (std::uint32_t i = 0; i < context->workSpaceSlots; ++i) ASSERT_EQ(context->workSpaceTable[i], nullptr);
}

TEST_F(ContextTest, TwoSourcesIntersectTheirRanges) {
  // Turned on so that the xMatchPoint given below can shift the destination against its sources.
  ASSERT_EQ(Ipi008a(context, "matchPointState", 1), 0);
  auto line = [&](std::vector<std::uint8_t> values, std::intptr_t matchPoint) {
    const ImgAttr pairs[] = {{"repository", IPI_LIBRARY_MEMORY},
                             {"xDimension", static_cast<std::intptr_t>(values.size())},
                             {"xMatchPoint", matchPoint}};
    ImgObject object = Ipi000b(context, nullptr, nullptr, pairs, 3);
    // ASSERT_EQ needs a function returning void, so this helper uses EXPECT_EQ. The vector ends
    // with the call, so the object has to hold the pixels itself by then.
    EXPECT_EQ(Ipi609(context, values.data(), object, nullptr, 0), 0);
    return object;
  };
  ImgObject first = line({1, 2, 3, 4, 5, 6}, 0);
  ImgObject second = line({10, 20, 30}, 0);
  ImgObject destination = line({0, 0, 0, 0, 0, 0}, 2);  // reads source element x - 2
  ASSERT_EQ(addSources(context, first, second, destination), 0);
  std::uint8_t out[6] = {};
  ASSERT_EQ(Ipi605(context, destination, out, nullptr, 0), 0);
  // Shifted by 2, the first source covers 2 to 7 and the second 2 to 4; within the destination's 0
  // to 5 that leaves 2 to 4. There 1 + 10, 2 + 20 and 3 + 30 are written, while elements 0, 1 and
  // 5 keep their zeros.
  EXPECT_EQ(std::vector<std::uint8_t>(out, out + 6), (std::vector<std::uint8_t>{0, 0, 11, 22, 33, 0}));
}

}  // namespace
