// FindFirstFileA, FindNextFileA and FindClose: Windows' wildcard rules,
// the order and end of a listing, and what each found entry says.
#include <sys/stat.h>

#include <string>
#include <vector>

#include "file_test_support.h"

namespace {

// Builds a small folder of files plus one subfolder, then runs Windows-style searches over it. The
// helper find() drives a whole search and hands back the names in listing order, so the pattern
// tests compare whole lists at once, while the error test reads the code it passes out. The tests
// for entry data, Japanese names and the drive root drive the search handle themselves, because
// they look at the found entry or at how the handle ends.
class Find : public filetest::FolderTest {
 protected:
  void SetUp() override {
    FolderTest::SetUp();
    // Each file gets its own name as content, so its size is the length of the name: longer.html
    // holds 11 bytes.
    for (const char* name : {"a.txt", "B.TXT", "readme", "abc.tx", "x.y.txt", "file1.txt", "file.txt", "longer.html"}) {
      put(name, name);
    }
    // The one entry starting with d, which lets a later search for d* land on a folder.
    mkdir(lin("dir").c_str(), 0755);
  }

  // The names found for pattern in the folder, or the error.
  std::vector<std::string> find(const std::string& pattern, DWORD* error = nullptr) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA data;
    HANDLE h = FindFirstFileA(win(pattern).c_str(), &data);
    // A failed search leaves no handle to close; error is written on this path alone, so callers
    // preset it.
    if (h == INVALID_HANDLE_VALUE) {
      if (error) *error = GetLastError();
      return names;
    }
    // FindFirstFileA has already filled data with the first entry, so the body must run before the
    // first FindNextFileA.
    do {
      names.push_back(data.cFileName);
    } while (FindNextFileA(h, &data));
    // Read before FindClose, which could change the last error.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
    EXPECT_TRUE(FindClose(h));
    return names;
  }
};

using Names = std::vector<std::string>;

TEST_F(Find, WildcardsMatchAsWindowsDoes) {
  // Order ignores case and compares character by character: a.txt precedes abc.tx because a dot
  // sorts before b, and file.txt precedes file1.txt because a dot sorts before 1.
  const Names all = {".",        "..",        "a.txt",       "abc.tx", "B.TXT",  "dir",
                     "file.txt", "file1.txt", "longer.html", "readme", "x.y.txt"};
  struct Case {
    const char* pattern;
    Names found;
  } cases[] = {
      {"*", all},
      {"*.*", all},  // also the names without a dot
      {"*.txt", {"a.txt", "B.TXT", "file.txt", "file1.txt", "x.y.txt"}},
      {"*.", {".", "..", "dir", "readme"}},      // names without an extension
      {"file?.txt", {"file.txt", "file1.txt"}},  // ? before a dot may match nothing
      {"?.txt", {"a.txt", "B.TXT"}},
      {"A.TXT", {"a.txt"}},
      {"*.tx?", {"a.txt", "abc.tx", "B.TXT", "file.txt", "file1.txt", "x.y.txt"}},
      {"*.y.*", {"x.y.txt"}},
      {"r*", {"readme"}},
      {"*e*.*", {"file.txt", "file1.txt", "longer.html", "readme"}},
      {"f*1*", {"file1.txt"}},
      {"dir", {"dir"}},
  };
  // Comparing vectors checks the order as well as the set of names.
  for (const auto& k : cases) EXPECT_EQ(find(k.pattern), k.found) << k.pattern;
}

TEST_F(Find, ErrorsOfASearch) {
  struct Case {
    std::string pattern;
    DWORD error;
  } cases[] = {
      {"*.xyz", ERROR_FILE_NOT_FOUND},
      {"nothing*", ERROR_FILE_NOT_FOUND}, {"none\\*", ERROR_PATH_NOT_FOUND}, {"a.txt\\*", ERROR_PATH_NOT_FOUND},
      {"d*\\*", ERROR_INVALID_NAME},      {"dir\\", ERROR_FILE_NOT_FOUND},
  };
  for (const auto& k : cases) {
    // Stays 0 if the search succeeds, which matches none of the expected codes.
    DWORD error = 0;
    EXPECT_TRUE(find(k.pattern, &error).empty()) << k.pattern;
    EXPECT_EQ(error, k.error) << k.pattern;
  }
}

TEST_F(Find, EntriesDescribeTheirFiles) {
  WIN32_FIND_DATAA data;
  // The pattern differs in case from the file, yet the entry must carry the stored spelling.
  HANDLE h = FindFirstFileA(win("longer.HTML").c_str(), &data);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_STREQ(data.cFileName, "longer.html");
  EXPECT_EQ(data.nFileSizeLow, 11u);
  EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_ARCHIVE);
  HANDLE file =
      CreateFileA(win("longer.html").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  FILETIME written;
  ASSERT_TRUE(GetFileTime(file, nullptr, nullptr, &written));
  CloseHandle(file);
  EXPECT_EQ(CompareFileTime(&data.ftLastWriteTime, &written), 0);
  // Only FindClose ends a search.
  EXPECT_FALSE(CloseHandle(h));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  // The refused CloseHandle left the search alive: the answer is the normal end of a listing, not
  // an invalid handle.
  EXPECT_FALSE(FindNextFileA(h, &data));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_MORE_FILES));
  EXPECT_TRUE(FindClose(h));
  EXPECT_FALSE(FindClose(h));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

  h = FindFirstFileA(win("d*").c_str(), &data);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(data.nFileSizeLow, 0u);
  FindClose(h);
}

TEST_F(Find, JapaneseNamesComeOutInCodePage932) {
  // 表 is 0x95 0x5C in code page 932: its second byte is a backslash.
  const std::string hyou = "\x95\x5C";
  ASSERT_EQ(mkdir(lin("\xE8\xA1\xA8").c_str(), 0755), 0);
  put("\xE8\xA1\xA8/\xE8\xA1\xA8.txt", "x");
  WIN32_FIND_DATAA data;
  HANDLE h = FindFirstFileA(win(hyou + "\\*.txt").c_str(), &data);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(std::string(data.cFileName), hyou + ".txt");
  FindClose(h);
  // The pattern is the bytes 95 5C 2A. Cutting at the last 5C byte would split the character and
  // search for * in a wrong folder.
  h = FindFirstFileA(win(hyou + "*").c_str(), &data);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(std::string(data.cFileName), hyou);
  EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
  FindClose(h);
}

TEST(FindRoot, ARootFolderListsNoDotEntries) {
  WIN32_FIND_DATAA data;
  HANDLE h = FindFirstFileA("C:\\*", &data);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  do {
    EXPECT_STRNE(data.cFileName, ".");
    EXPECT_STRNE(data.cFileName, "..");
  } while (FindNextFileA(h, &data));
  FindClose(h);
}

}  // namespace
