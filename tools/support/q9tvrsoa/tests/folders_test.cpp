// Folder creation, deletion and the three copy modes on real trees, judged
// by the file system and by diff -r.
#include "sdt_test_support.h"

namespace {

using sdttest::Folder;
namespace fs = std::filesystem;

TEST(SdtCreateDirectory, LevelsFilesAndArguments) {
  Folder f("create");
  sdttest::writeFile(f.lin("file"), "x");
  EXPECT_EQ(SdtCmnCreateDirectory(f.win("file\\below").c_str()), 80u);
  EXPECT_EQ(SdtCmnCreateDirectory(f.win("a\\b\\c").c_str()), 0u);
  EXPECT_TRUE(fs::is_directory(f.lin("a/b/c")));
  EXPECT_EQ(SdtCmnCreateDirectory((f.win("a\\b\\c") + "\\").c_str()), 0u);  // all there already
  EXPECT_EQ(SdtCmnCreateDirectory(""), 87u);
  EXPECT_EQ(SdtCmnCreateDirectory(nullptr), 87u);
  EXPECT_EQ(SdtCmnCreateDirectory(f.win(std::string(300, 'n')).c_str()), 206u);
}

TEST(SdtFileCopy, SingleAndMatchingFiles) {
  Folder f("copy");
  sdttest::writeFile(f.lin("src/one.txt"), "new content");
  sdttest::writeFile(f.lin("src/two.log"), "log");
  sdttest::writeFile(f.lin("dst/one.txt"), "old");
  fs::create_directories(f.lin("empty"));

  // Mode 0 overwrites the destination file.
  EXPECT_EQ(SdtCmnFileCopy(f.win("src\\one.txt").c_str(), nullptr, f.win("dst\\one.txt").c_str(), 0), 0u);
  EXPECT_EQ(sdttest::readFile(f.lin("dst/one.txt")), "new content");
  // Mode 1: a pattern that matches nothing copies nothing and succeeds.
  EXPECT_EQ(SdtCmnFileCopy(f.win("src").c_str(), "*.none", f.win("empty").c_str(), 1), 0u);
  EXPECT_TRUE(fs::is_empty(f.lin("empty")));
  EXPECT_EQ(SdtCmnFileCopy(f.win("src").c_str(), "*.log", f.win("empty").c_str(), 1), 0u);
  EXPECT_EQ(sdttest::readFile(f.lin("empty/two.log")), "log");
  EXPECT_FALSE(fs::exists(f.lin("empty/one.txt")));
  // Mode 1 into a folder that does not exist fails with the system's code.
  EXPECT_EQ(SdtCmnFileCopy(f.win("src").c_str(), nullptr, f.win("missing").c_str(), 1), 3u);
  EXPECT_EQ(SdtCmnFileCopy(nullptr, nullptr, f.win("dst").c_str(), 0), 87u);
  EXPECT_EQ(SdtCmnFileCopy(f.win("src").c_str(), nullptr, "", 2), 87u);
}

TEST(SdtFileCopy, TreeEqualsItsSource) {
  Folder f("tree");
  sdttest::writeFile(f.lin("src/top.txt"), "top");
  sdttest::writeFile(f.lin("src/sub/inner.bin"), std::string("\0\1\2", 3));
  sdttest::writeFile(f.lin("src/sub/deeper/leaf"), "leaf");
  fs::create_directories(f.lin("src/emptyfolder"));
  EXPECT_EQ(SdtCmnFileCopy(f.win("src").c_str(), nullptr, f.win("dst").c_str(), 2), 0u);
  EXPECT_TRUE(sdttest::treesEqual(f.lin("src"), f.lin("dst")));
  // A missing parent of the destination is a failure.
  EXPECT_EQ(SdtCmnFileCopy(f.win("src").c_str(), nullptr, f.win("no\\dst").c_str(), 2), 3u);
}

TEST(SdtDeleteDirectory, RemovesTreeStopsAtLockedFileLeavesLinkTargets) {
  Folder f("delete");
  sdttest::writeFile(f.lin("tree/a.txt"), "a");
  sdttest::writeFile(f.lin("tree/sub/b.txt"), "b");
  sdttest::writeFile(f.lin("tree/sub/deep/c.txt"), "c");
  EXPECT_EQ(SdtCmnDeleteDirectory(f.win("tree").c_str()), 0u);
  EXPECT_FALSE(fs::exists(f.lin("tree")));

  // A file held open without delete sharing stops the deletion with 32.
  sdttest::writeFile(f.lin("locked/held.txt"), "held");
  HANDLE held =
      CreateFileA(f.win("locked\\held.txt").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_EQ(SdtCmnDeleteDirectory((f.win("locked") + "\\").c_str()), 32u);
  EXPECT_TRUE(fs::exists(f.lin("locked/held.txt")));
  CloseHandle(held);

  // A link to a folder outside the tree goes; the outside folder stays whole.
  sdttest::writeFile(f.lin("outside/keep.txt"), "keep");
  sdttest::writeFile(f.lin("outside/sub/keep2.txt"), "keep2");
  fs::copy(f.lin("outside"), f.lin("before"), fs::copy_options::recursive);
  sdttest::writeFile(f.lin("linked/own.txt"), "own");
  fs::create_directory_symlink(f.lin("outside"), f.lin("linked/link"));
  EXPECT_EQ(SdtCmnDeleteDirectory(f.win("linked").c_str()), 0u);
  EXPECT_FALSE(fs::exists(fs::symlink_status(f.lin("linked"))));
  EXPECT_TRUE(sdttest::treesEqual(f.lin("before"), f.lin("outside")));

  EXPECT_EQ(SdtCmnDeleteDirectory(""), 87u);
  EXPECT_EQ(SdtCmnDeleteDirectory(f.win("gone").c_str()), 3u);
}

// A folder holding a link to its own parent makes an endless tree for the
// copy and the list, which follow links: both stop at the path limit (the
// link's long name reaches it before the system's limit of nested links).
TEST(SdtPathLimit, LoopingTreeEndsWith206) {
  Folder f("loop");
  sdttest::writeFile(f.lin("src/file.txt"), "x");
  fs::create_directory_symlink(f.lin("src"), f.lin("src/up_to_the_parent"));
  EXPECT_EQ(SdtCmnFileCopy(f.win("src").c_str(), nullptr, f.win("dst").c_str(), 2), 206u);
  EXPECT_EQ(sdttest::readFile(f.lin("dst/file.txt")), "x");  // what was copied stays
  EXPECT_EQ(SdtCmnFileInfo(f.win("src").c_str(), f.win("report.txt").c_str(), 1), 206u);
  const std::string report = sdttest::readFile(f.lin("report.txt"));
  EXPECT_NE(report.find("\\up_to_the_parent\\up_to_the_parent\\file.txt\t"), std::string::npos);
}

}  // namespace
