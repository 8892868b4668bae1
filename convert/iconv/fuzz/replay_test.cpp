// Replays the corpus of every fuzz target, so that the sanitizer run of the
// unit tests covers the readers on every input the corpus holds.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "fuzz_targets.h"

namespace {

void replay(const char* target, int (*fn)(const std::uint8_t*, std::size_t)) {
  const std::filesystem::path folder = std::filesystem::path(ZUN_TEST_SOURCE_DIR) / "fuzz" / "corpus" / target;
  int inputs = 0;
  for (const auto& file : std::filesystem::directory_iterator(folder)) {
    std::ifstream in(file.path(), std::ios::binary);
    const std::vector<std::uint8_t> data{std::istreambuf_iterator<char>(in), {}};
    fn(data.data(), data.size());
    ++inputs;
  }
  EXPECT_GT(inputs, 0) << target;
}

TEST(FuzzCorpus, UserTableFile) { replay("user_table_file", fuzzUserTableFile); }
TEST(FuzzCorpus, MasterFile) { replay("master_file", fuzzMasterFile); }
TEST(FuzzCorpus, UserCharFile) { replay("user_char_file", fuzzUserCharFile); }
TEST(FuzzCorpus, TableOverride) { replay("table_override", fuzzTableOverride); }

}  // namespace
