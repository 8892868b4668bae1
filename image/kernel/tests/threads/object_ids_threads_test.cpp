// Contexts in different threads share nothing but the id counter: ids made
// at once never collide.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <thread>
#include <vector>

#include "q9tvipid/q9tvipid.h"

namespace {

// Fills one context with objects, dropping the oldest live one every fourth round, and returns
// each id as a number. The test runs this on two threads, then looks for duplicates in the merged
// lists.
std::vector<std::uintptr_t> createAndDelete(int rounds) {
  std::vector<std::uintptr_t> ids;
  ImgContext context = Ipi004(nullptr);
  if (!context) return ids;
  std::vector<ImgObject> live;
  for (int i = 0; i < rounds; ++i) {
    // Rounds 3, 6, 9 and so on pass the newest live object; the others pass null.
    ImgObject object = Ipi000b(context, "x", live.empty() || i % 3 ? nullptr : live.back(), nullptr, 0);
    if (!object) break;
    ids.push_back(reinterpret_cast<std::uintptr_t>(object));
    live.push_back(object);
    if (i % 4 == 3) {
      Ipi002(context, live.front());
      live.erase(live.begin());
    }
  }
  Ipi001(context);
  return ids;
}

TEST(ObjectIdThreads, TwoContextsNeverShareAnId) {
  std::vector<std::uintptr_t> first, second;
  std::thread a([&] { first = createAndDelete(3000); });
  std::thread b([&] { second = createAndDelete(3000); });
  a.join();
  b.join();
  ASSERT_EQ(first.size(), 3000u);
  ASSERT_EQ(second.size(), 3000u);
  std::vector<std::uintptr_t> all = first;
  all.insert(all.end(), second.begin(), second.end());
  // Sorting makes equal ids neighbours, so one pass finds repeats within a thread too, including
  // reused ids of deleted objects.
  std::sort(all.begin(), all.end());
  EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
  EXPECT_EQ(std::count(all.begin(), all.end(), 0u), 0);
}

}  // namespace
