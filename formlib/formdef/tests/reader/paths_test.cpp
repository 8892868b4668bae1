// The path utilities and the reader's memory blocks.
#include <gtest/gtest.h>

#include <cstring>

#include "support.h"

namespace {

TEST(Paths, SplitAFullNameIntoFolderAndShortName) {
  char folder[260] = {}, file[20] = {};
  EXPECT_EQ(fckgetdirfile("C:\\DATA\\INVOICE.PMD", folder, file, 1), 0);
  EXPECT_STREQ(folder, "C:\\DATA\\");
  EXPECT_STREQ(file, "INVOICE.PMD");
  // The refused names have a leading digit, nine characters before the dot, four after it, an
  // underscore, or no file part; A.B shows that one character on each side is enough.
  struct Case { const char* name; int code; } cases[] = {
      {"C:\\DATA\\1NVOICE.PMD", -114}, {"C:\\DATA\\INVOICES9.PMD", -114}, {"C:\\DATA\\A.B", 0},
      {"C:\\DATA\\AB.CDEF", -114},     {"C:\\DATA\\A_B.PMD", -114},      {"C:\\DATA\\", -114}};
  for (const Case& c : cases) EXPECT_EQ(fckgetdirfile(c.name, folder, file, 1), c.code) << c.name;
  // Earlier calls filled folder, so the next check shows that an empty name clears it.
  EXPECT_EQ(fckgetdirfile("", folder, file, 1), 0);
  EXPECT_STREQ(folder, "");
}

TEST(Paths, CheckLengthAndFilePart) {
  char full[260] = {};
  EXPECT_EQ(fckpathchk("", full, 0), 0);
  // The buffer starts zeroed, so a nonzero first byte means the call supplied a path for the empty
  // name.
  EXPECT_NE(full[0], 0);
  EXPECT_EQ(fckpathchk("C:\\DATA\\FORM1.PMD", full, 1), 0);
  EXPECT_EQ(fckpathchk(std::string(300, 'A').c_str(), full, 0), -111);
}

TEST(Memory, BlocksAreZeroedAndFreedByAddress) {
  HGLOBAL handle = nullptr;
  auto* p = static_cast<BYTE*>(fralloc(4096, &handle));
  ASSERT_NE(p, nullptr);
  EXPECT_NE(handle, nullptr);
  for (int i = 0; i < 4096; ++i) ASSERT_EQ(p[i], 0);
  EXPECT_EQ(frfree(p, nullptr), 0);
  // A stack address never came from fralloc, so frfree must report it with -1.
  int local = 0;
  EXPECT_EQ(frfree(&local, nullptr), -1);
}

}  // namespace
