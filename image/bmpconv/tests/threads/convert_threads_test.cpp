// Two threads converting different files at once: each call works in its
// own image context, so nothing is shared.
#include <thread>

#include "cnv_support.h"

namespace cnv_test {
namespace {

TEST(ConvertThreads, TwoConversionsAtOnce) {
  TempFolder folder;
  const std::string grey = tool("make '" + folder.file("") + "' tiff_grey");
  const std::string rgb = tool("make '" + folder.file("") + "' bmp24");
  ASSERT_TRUE(exists(grey) && exists(rgb));
  Result results[2];
  auto work = [&](int i, const std::string& in) {
    for (int round = 0; round < 8; ++round) {
      results[i] = convert(in, in + std::to_string(round) + ".bmp", 200, 200, round % 4);
      if (results[i].status != 0) return;
    }
  };
  std::thread first(work, 0, grey), second(work, 1, rgb);
  first.join();
  second.join();
  for (const Result& r : results) {
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.detail, 0);
  }
  // The last round (a quarter turn clockwise) of each equals a conversion made alone.
  for (const std::string& in : {grey, rgb}) {
    ASSERT_EQ(convert(in, in + ".alone.bmp", 200, 200, 3).status, 0);
    EXPECT_EQ(bytesOf(in + "7.bmp"), bytesOf(in + ".alone.bmp"));
  }
}

}  // namespace
}  // namespace cnv_test
