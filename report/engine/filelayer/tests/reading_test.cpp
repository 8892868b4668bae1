// Reading through the file layer: form-feed modes, UCS-2 lines, seeks,
// block reads and the temporary file, on real files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "filelayer/file_layer.h"
#include "q9tvacmn/common.h"
#include "q9tvalog/log_reader.h"
#include "w32base/w32base.h"

namespace {

namespace fs = std::filesystem;

class Reading : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::path(std::getenv("ZUN_HOME")) / "reading";
    fs::create_directories(folder_);
    qalg::clearOperationLog();
  }
  std::string path(const char* name) { return (folder_ / name).string(); }
  // Each call rewrites the same in.txt, so a file opened earlier has to be closed before the next
  // call.
  Zun1Win32File* open(const std::string& bytes) {
    std::ofstream(path("in.txt"), std::ios::binary) << bytes;
    Zun1Win32File* f = Zun1Win32_fopen(path("in.txt").c_str(), "r");
    EXPECT_NE(f, nullptr);
    return f;
  }
  // Every line of bytes read with reader (n bytes of room) in form-feed mode.
  std::vector<std::string> lines(const std::string& bytes, DWORD mode, int n = 64,
                                 char* (*reader)(char*, int, Zun1Win32File*) = Zun1Win32_fgets) {
    std::vector<std::string> out;
    Zun1Win32File* f = open(bytes);
    if (!f) return out;
    f->formFeedMode = mode;
    std::vector<char> buffer(static_cast<size_t>(n) + 2);
    // The two-byte readers put zero bytes inside the text, so strlen would stop after the first
    // letter of a low-byte-first line. Their lines are measured up to the first zero pair instead.
    const bool wide = reader != Zun1Win32_fgets;
    while (reader(buffer.data(), n, f)) {
      size_t length = 0;
      if (wide) {
        while (buffer[length] || buffer[length + 1]) length += 2;
      } else {
        length = std::strlen(buffer.data());
      }
      out.emplace_back(buffer.data(), length);
    }
    EXPECT_EQ(GetLastError(), 0u);
    Zun1Win32_fclose(f);
    return out;
  }
  fs::path folder_;
};

TEST_F(Reading, FormFeedModes) {
  // As a page break, a form feed takes the place of the line ends around it: CR LF FF CR LF comes
  // back as one FF, with no empty line after it. A second FF directly behind the first gives a
  // line of its own. When dropped, the FF vanishes together with a CR right before it, and as data
  // it stays in the line.
  const struct {
    std::string bytes;
    DWORD mode;
    std::vector<std::string> lines;
  } cases[] = {
      {"x\r\n\f\r\ny", ZUN1_FF_PAGE_BREAK, {"x\f", "y"}},
      {"x\n\fy", ZUN1_FF_PAGE_BREAK, {"x\f", "y"}},
      {"x\f\r\ny", ZUN1_FF_PAGE_BREAK, {"x\f", "y"}},
      {"x\f\ny", ZUN1_FF_PAGE_BREAK, {"x\f", "y"}},
      {"x\r\fy", ZUN1_FF_PAGE_BREAK, {"x\f", "y"}},
      {"x\n\ny", ZUN1_FF_PAGE_BREAK, {"x\n", "\n", "y"}},
      {"x\n\f\fy", ZUN1_FF_PAGE_BREAK, {"x\f", "\f", "y"}},
      {"x\fy\n", ZUN1_FF_DROPPED, {"xy\n"}},
      {"x\r\fy\n", ZUN1_FF_DROPPED, {"xy\n"}},
      {"x\fy\n", ZUN1_FF_DATA, {"x\fy\n"}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lines(c.bytes, c.mode), c.lines) << "mode " << c.mode;
  }
}

TEST_F(Reading, AFormFeedAfterACutCarriageReturn) {
  // Room 4 is filled by a, b and the CR, so the form feed lies just past the cut. As a page break
  // it still replaces the CR; when dropped, both go and the line ends at "ab".
  EXPECT_EQ(lines("ab\r\fc\n", ZUN1_FF_PAGE_BREAK, 4), (std::vector<std::string>{"ab\f", "c\n"}));
  EXPECT_EQ(lines("ab\r\fc\n", ZUN1_FF_DROPPED, 4), (std::vector<std::string>{"ab", "c\n"}));
}

// Widens each character to two bytes, low byte first; the function below puts the zero byte first.
std::string le(const std::string& ascii) {
  std::string out;
  for (char c : ascii) out += std::string{c, '\0'};
  return out;
}

std::string be(const std::string& ascii) {
  std::string out;
  for (char c : ascii) out += std::string{'\0', c};
  return out;
}

TEST_F(Reading, Ucs2LinesInBothOrders) {
  EXPECT_EQ(lines(le("ab\r\ncd\nef"), 0, 64, Zun1Win32_fgetsW),
            (std::vector<std::string>{le("ab\n"), le("cd\n"), le("ef")}));
  // The literal is split because e and f are hex digits and would otherwise join the escape before
  // them. Ctrl-Z as a two-byte unit ends the text, so ef is not returned.
  EXPECT_EQ(lines(be("ab\r\ncd\x1a"
                     "ef"),
                  0, 64, Zun1Win32_fgetsW_BE),
            (std::vector<std::string>{be("ab\n"), be("cd")}));
  EXPECT_EQ(lines(le("x\r\n\f\r\ny"), ZUN1_FF_PAGE_BREAK, 64, Zun1Win32_fgetsW),
            (std::vector<std::string>{le("x\f"), le("y")}));
  // n = 9 and n = 8 give the same room: three units and the 2-byte NUL.
  for (int n : {8, 9}) {
    EXPECT_EQ(lines(le("abcdefg"), 0, n, Zun1Win32_fgetsW), (std::vector<std::string>{le("abc"), le("def"), le("g")}))
        << n;
  }
}

TEST_F(Reading, Ucs2LineLengthLeavesOutLookAheadAndFoldedCr) {
  // Five units of two bytes are consumed, 10 in all. The line itself counts a, b and one end
  // character, 3 units or 6 bytes.
  Zun1Win32File* f = open(le("ab\r\n\fz"));
  f->formFeedMode = ZUN1_FF_PAGE_BREAK;
  char buffer[64];
  ASSERT_NE(Zun1Win32_fgetsW(buffer, sizeof buffer, f), nullptr);
  EXPECT_EQ(f->lastConsumed, 10u);   // a, b, CR, LF and the FF
  EXPECT_EQ(f->ucs2LineLength, 6u);  // less the FF and the folded CR
  Zun1Win32_fclose(f);
}

TEST_F(Reading, SeekBackReadsALineAgain) {
  Zun1Win32File* f = open("first\r\nsecond\r\n");
  char line[64];
  ASSERT_NE(Zun1Win32_fgets(line, sizeof line, f), nullptr);
  ASSERT_NE(Zun1Win32_fgets(line, sizeof line, f), nullptr);
  EXPECT_STREQ(line, "second\n");
  // The first line takes 7 bytes with its CR LF and the second 8, which makes 15. The position
  // counts bytes in the file, not the characters returned, which lack the CRs.
  EXPECT_EQ(f->logicalPosition, 15u);
  // lastConsumed is 8 here, so going back from the current position (origin 1) lands on 7, the
  // start of the second line.
  ASSERT_EQ(Zun1Win32_fseek(f, -static_cast<long>(f->lastConsumed), 1), 0);
  EXPECT_EQ(f->logicalPosition, 7u);
  ASSERT_NE(Zun1Win32_fgets(line, sizeof line, f), nullptr);
  EXPECT_STREQ(line, "second\n");
  ASSERT_EQ(Zun1Win32_fseek(f, 0, 0), 0);
  ASSERT_NE(Zun1Win32_fgets(line, sizeof line, f), nullptr);
  EXPECT_STREQ(line, "first\n");
  qalg::clearOperationLog();
  // Seeking from the end (origin 2) is refused with ERROR_INVALID_PARAMETER, and the record
  // carries function number 3.
  EXPECT_EQ(Zun1Win32_fseek(f, 0, 2), -1);
  EXPECT_EQ(GetLastError(), 87u);
  auto records = qalg::readOperationLog();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].values[1].number, 3u);
  Zun1Win32_fclose(f);
}

TEST_F(Reading, BlockReadDropsCarriageReturnsBeforeLineFeeds) {
  Zun1Win32File* f = open("a\r\nb\r\r\nc");
  char buffer[9];
  std::memset(buffer, 'x', sizeof buffer);
  // The eight bytes hold two line ends, and each loses the one CR next to its LF, which leaves 6.
  // The other CR after b stays, and the unused end of the requested room is zeroed over the x
  // filler.
  EXPECT_EQ(Zun1Win32_fread(buffer, 1, 8, f), 6u);
  EXPECT_EQ(std::string(buffer, 8), std::string("a\nb\r\nc\0\0", 8));
  EXPECT_EQ(Zun1Win32_fread(buffer, 1, 8, f), 0u);
  EXPECT_EQ(GetLastError(), 0u) << "end of file";
  Zun1Win32_fclose(f);
}

TEST_F(Reading, BufferedReadStopsAtCtrlZAndFoldsACutPair) {
  Zun1Win32File* f = open(
      "ab\r\ncd\x1a"
      "ef");
  char buffer[8] = {};
  // The answer counts bytes consumed, not stored: the third byte is a CR, so the LF behind it is
  // taken too, and 4 bytes become the 3 in the buffer.
  EXPECT_EQ(Zun1Win32_freadEx(buffer, 1, 3, f), 4u);
  EXPECT_EQ(std::string(buffer, 3), "ab\n");
  // Ctrl-Z stops this read, and the next one gives 0 with no error although ef is still in the
  // file.
  EXPECT_EQ(Zun1Win32_freadEx(buffer, 1, 8, f), 2u);
  EXPECT_EQ(std::string(buffer, 2), "cd");
  EXPECT_EQ(Zun1Win32_freadEx(buffer, 1, 8, f), 0u);
  EXPECT_EQ(GetLastError(), 0u);
  Zun1Win32_fclose(f);
}

TEST_F(Reading, TemporaryFileIsWrittenReadBackAndGone) {
  Zun1Win32File* f = Zun1Win32_tmpfile();
  ASSERT_NE(f, nullptr) << GetLastError();
  EXPECT_EQ(Zun1Win32_fputs("one\ntwo\n", f), 8);
  ASSERT_EQ(Zun1Win32_fseek(f, 0, 0), 0);
  char line[16];
  ASSERT_NE(Zun1Win32_fgets(line, sizeof line, f), nullptr);
  EXPECT_STREQ(line, "one\n");
  char folder[MAX_PATH];
  ASSERT_TRUE(PrGetTempPath(sizeof folder, folder));
  WIN32_FIND_DATAA data;
  // The search goes by prefix, so another PVT file left in this folder would make the last check
  // fail.
  std::string pattern = std::string(folder) + "PVT*";
  HANDLE find = FindFirstFileA(pattern.c_str(), &data);
  EXPECT_NE(find, INVALID_HANDLE_VALUE) << "the file is in the product's temporary folder";
  if (find != INVALID_HANDLE_VALUE) FindClose(find);
  EXPECT_EQ(Zun1Win32_fclose(f), 0);
  EXPECT_EQ(FindFirstFileA(pattern.c_str(), &data), INVALID_HANDLE_VALUE) << "deleted on close";
}

}  // namespace
