// Replays a fuzz target's corpus as an ordinary test, so that the sanitizer
// run covers every parser: each file of each folder (or each file) named on
// the command line goes through LLVMFuzzerTestOneInput once, its bytes
// ending at a page boundary before a page that cannot be read, so that a
// reader looking one byte past its input faults there (a vector's spare
// capacity would hide it from the sanitizer).
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "test_home.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace fs = std::filesystem;

namespace {

// The input's bytes placed to end where an inaccessible page begins.
class GuardedInput {
 public:
  explicit GuardedInput(const std::vector<std::uint8_t>& bytes) {
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    const size_t pages = (bytes.size() + page - 1) / page;
    length_ = (pages + 1) * page;
    void* map = mmap(nullptr, length_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (map == MAP_FAILED) {
      std::perror("mmap");
      std::abort();
    }
    base_ = static_cast<std::uint8_t*>(map);
    mprotect(base_ + pages * page, page, PROT_NONE);
    data_ = base_ + pages * page - bytes.size();
    if (!bytes.empty()) std::memcpy(data_, bytes.data(), bytes.size());
  }
  ~GuardedInput() { munmap(base_, length_); }
  GuardedInput(const GuardedInput&) = delete;
  GuardedInput& operator=(const GuardedInput&) = delete;
  const std::uint8_t* data() const { return data_; }

 private:
  std::uint8_t* base_ = nullptr;
  std::uint8_t* data_ = nullptr;
  size_t length_ = 0;
};

void replayFile(const fs::path& file, int& count) {
  std::ifstream in(file, std::ios::binary);
  const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const GuardedInput input(bytes);
  LLVMFuzzerTestOneInput(input.data(), bytes.size());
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
