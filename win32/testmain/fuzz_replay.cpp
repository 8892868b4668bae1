// Replays a fuzz target's corpus as an ordinary test, so that the sanitizer
// run covers every parser: each file of each folder (or each file) named on
// the command line goes through LLVMFuzzerTestOneInput once.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "test_home.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace fs = std::filesystem;

namespace {

void replayFile(const fs::path& file, int& count) {
  std::ifstream in(file, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  ++count;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string home = zun_test::makeFreshHome();
  int count = 0;
  for (int i = 1; i < argc; ++i) {
    fs::path p = argv[i];
    if (fs::is_directory(p)) {
      for (const auto& entry : fs::recursive_directory_iterator(p)) {
        if (entry.is_regular_file()) replayFile(entry.path(), count);
      }
    } else {
      replayFile(p, count);
    }
  }
  zun_test::removeHome(home);
  std::printf("replayed %d inputs\n", count);
  return count > 0 ? 0 : 1;
}
