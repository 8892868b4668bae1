// The dump of random key trees that a Python generator writes straight into
// the store's file, against the generator's own rendering of the dump.
#include "sdt_test_support.h"

namespace {

using sdttest::Folder;

TEST(SdtRegTree, DumpEqualsTheGeneratorsRendering) {
  Folder f("regtree");
  const std::string store = std::string(std::getenv("ZUN_HOME")) + "/registry/HKEY_USERS.reg";
  const std::string original = sdttest::readFile(store);
  // Each seed writes its tree over the one before.
  for (int seed : {1, 2, 3}) {
    std::ofstream(store, std::ios::binary) << original;
    int status = -1;
    sdttest::commandOutput("python3 '" ZUN_TEST_SOURCE_DIR "/tests/registry_tree.py' '" + store + "' '" +
                               f.lin("expected.txt") + "' " + std::to_string(seed),
                           &status);
    ASSERT_EQ(status, 0);
    const std::string expected = sdttest::readFile(f.lin("expected.txt"));
    ASSERT_GT(expected.size(), 4096u * 2);
    std::remove(f.lin("dump.txt").c_str());
    ZunTestResetCallCounts();
    EXPECT_EQ(SdtCmnRegList("HKEY_USERS\\SdtTree", f.win("dump.txt").c_str()), 0u) << seed;
    const LONG writes = ZunTestCallCount("WriteFile");
    const std::string dump = sdttest::readFile(f.lin("dump.txt"));
    EXPECT_EQ(dump, expected) << seed;
    // Written in blocks, not a line at a time.
    EXPECT_LE(writes, static_cast<LONG>(dump.size() / 3800 + 1)) << seed;
    EXPECT_GT(writes, 1) << seed;
  }
  std::ofstream(store, std::ios::binary) << original;
}

}  // namespace
