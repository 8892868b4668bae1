// Handles and local files: numbering and reuse, growth of the table, the
// open dispositions with the last error they leave, reads, writes, seeks,
// sizes, deletes and searches over folders.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_files.h"

using namespace uratest;

namespace {

// The four fixtures add nothing to UraTest; they only group the tests under separate suite names.
// Each test still starts with an empty handle table, which the fixed numbers from 1500 depend on.
class UraHandles : public UraTest {};
class UraCreateFileCalls : public UraTest {};
class UraFiles : public UraTest {};
class UraSearchPathCalls : public UraTest {};

TEST_F(UraHandles, NumberedFrom1500AndReusedAtOnce) {
  const std::string path = workFolder() + "/a.txt";
  writeFile(path, "x");
  const UraHandle first = openForRead(path);
  EXPECT_EQ(first, 1500);
  EXPECT_TRUE(UraCloseHandle(first));
  EXPECT_EQ(openForRead(path), 1500) << "a closed handle comes back at once";
  EXPECT_EQ(openForRead(path), 1501);
  EXPECT_EQ(openForRead(path), 1502);
  // Frees a gap between two open handles: the next open must fill 1501, and only the one after it
  // moves on to 1503.
  EXPECT_TRUE(UraCloseHandle(1501));
  EXPECT_EQ(openForRead(path), 1501) << "the lowest free entry is taken";
  EXPECT_EQ(openForRead(path), 1503);
}

// The first 100 opens fill 1500 to 1599, and the 101st gets 1600 only if the table grows. File i
// holds i bytes, so its size tells which file a handle stands for.
TEST_F(UraHandles, TableGrowsBy100AndKeepsOpenFiles) {
  const std::string folder = workFolder();
  std::vector<UraHandle> handles;
  for (int i = 0; i < 101; ++i) {
    const std::string path = folder + "/f" + std::to_string(i);
    writeFile(path, std::string(static_cast<size_t>(i), 'z'));
    handles.push_back(openForRead(path));
    ASSERT_EQ(handles.back(), 1500 + i);
  }
  EXPECT_EQ(handles.back(), 1600);
  // Sizes are read only after the growth, so an entry that was lost or mixed up on the way gives a
  // wrong number here.
  for (int i = 0; i < 101; ++i) {
    EXPECT_EQ(UraGetFileSize(handles[i], nullptr), static_cast<DWORD>(i)) << "handle " << handles[i];
  }
}

TEST_F(UraHandles, NoEntryWhenTheTableCannotGrow) {
  const std::string path = workFolder() + "/a.txt";
  writeFile(path, "x");
  for (int i = 0; i < 100; ++i) ASSERT_EQ(openForRead(path), 1500 + i);
  // The table is full with 100 open files, so the next open needs memory for more entries and
  // meets this failure.
  ZunTestFailCall("LocalAlloc", 1, ERROR_NOT_ENOUGH_MEMORY);
  SetLastError(kStaleError);
  // The file itself can be opened, only no entry is free for it. That is why the result is
  // URA_HANDLE_REFUSED and not URA_HANDLE_FAILED, and why the last error is that of a successful
  // open.
  EXPECT_EQ(openForRead(path), URA_HANDLE_REFUSED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(NO_ERROR)) << "the last error stays the open's";
  ZunTestClearFailures();
  EXPECT_EQ(openForRead(path), 1600) << "the next open grows the table";
}

TEST_F(UraHandles, InvalidHandlesAreRefused) {
  const std::string path = workFolder() + "/a.txt";
  writeFile(path, "abc");
  const UraHandle closed = openForRead(path);
  ASSERT_TRUE(UraCloseHandle(closed));
  // The values lie on both sides of the table's limits: 1499 is just below the first handle,
  // closed is 1500 and free again, 1599 is the last of the first 100 entries and was never opened,
  // and 0x7FFFFFFF is far past the end.
  for (const UraHandle handle : {0, 1499, -1, closed, 1599, 0x7FFFFFFF}) {
    char buffer[4];
    DWORD count = 77;
    SetLastError(kStaleError);
    EXPECT_FALSE(UraReadFile(handle, buffer, sizeof buffer, &count, nullptr)) << handle;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE)) << handle;
    EXPECT_FALSE(UraWriteFile(handle, "x", 1, &count, nullptr)) << handle;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE)) << handle;
    EXPECT_EQ(UraSetFilePointer(handle, 0, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER) << handle;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE)) << handle;
    DWORD high = 77;
    EXPECT_EQ(UraGetFileSize(handle, &high), INVALID_FILE_SIZE) << handle;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE)) << handle;
    // A refused call leaves the caller's high part as it was.
    EXPECT_EQ(high, 77u);
    EXPECT_FALSE(UraCloseHandle(handle)) << handle;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE)) << handle;
  }
}

struct DispositionCase {
  DWORD disposition;
  bool existsBefore;
  bool opens;
  DWORD lastError;
  const char* contentAfter;  // null: the file does not exist afterwards
};

// A last error other than NO_ERROR does not mean failure: CREATE_ALWAYS and OPEN_ALWAYS on an
// existing file both open it and leave ERROR_ALREADY_EXISTS. They differ in the content, which is
// emptied by the first and still "old" after the second.
TEST_F(UraCreateFileCalls, EveryDispositionLeavesTheLastErrorOfItsOpen) {
  const DispositionCase cases[] = {
      {CREATE_NEW, false, true, NO_ERROR, ""},
      {CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old"},
      {CREATE_ALWAYS, false, true, NO_ERROR, ""},
      {CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
      {OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
      {OPEN_EXISTING, true, true, NO_ERROR, "old"},
      {OPEN_ALWAYS, false, true, NO_ERROR, ""},
      {OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "old"},
      {TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
      {TRUNCATE_EXISTING, true, true, NO_ERROR, ""},
  };
  const std::string folder = workFolder();
  int n = 0;
  for (const DispositionCase& c : cases) {
    // Each case has its own path, so existsBefore is not upset by a file from an earlier case.
    const std::string path = folder + "/d" + std::to_string(n++);
    if (c.existsBefore) writeFile(path, "old");
    SetLastError(kStaleError);
    const UraHandle file = UraCreateFile(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, c.disposition,
                                         FILE_ATTRIBUTE_NORMAL, nullptr, nullptr);
    // Saved at once, because the checks and the close that follow may change the last error.
    const DWORD error = GetLastError();
    EXPECT_EQ(file >= URA_FIRST_HANDLE, c.opens) << "disposition " << c.disposition << " exists " << c.existsBefore;
    if (!c.opens) {
      EXPECT_EQ(file, URA_HANDLE_FAILED);
    }
    EXPECT_EQ(error, c.lastError) << "disposition " << c.disposition << " exists " << c.existsBefore;
    if (c.opens) {
      EXPECT_TRUE(UraCloseHandle(file));
    }
    EXPECT_EQ(exists(path), c.contentAfter != nullptr);
    if (c.contentAfter) {
      EXPECT_EQ(readFile(path), c.contentAfter);
    }
  }
}

TEST_F(UraCreateFileCalls, FtpNamesAreLocalNames) {
  // "FTP:" is no URL for this library: the name goes to the file system.
  UraUrlOptions options{};
  SetLastError(kStaleError);
  EXPECT_EQ(openForRead("FTP://host/a.txt", &options), URA_HANDLE_FAILED);
  // Which error the file system gives for such a name is left open; it only has to be a real one
  // that replaced the stale value.
  EXPECT_NE(GetLastError(), static_cast<DWORD>(NO_ERROR));
  EXPECT_NE(GetLastError(), kStaleError);
  SetLastError(kStaleError);
  EXPECT_FALSE(UraDeleteFile("ftp://host/a.txt"));
  EXPECT_NE(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER)) << "deleted through the file system";
}

TEST_F(UraFiles, ReadWriteSeekAndSizeThroughHandles) {
  const std::string path = workFolder() + "/rw.txt";
  const UraHandle file = UraCreateFile(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr, nullptr);
  ASSERT_GE(file, URA_FIRST_HANDLE);
  DWORD count = 0;
  ASSERT_TRUE(UraWriteFile(file, "hello world", 11, &count, nullptr));
  EXPECT_EQ(count, 11u);
  DWORD high = 77;
  EXPECT_EQ(UraGetFileSize(file, &high), 11u);
  // The high half of the size is written on success, so 77 becomes 0 for a file of 11 bytes.
  EXPECT_EQ(high, 0u);

  struct Seek {
    LONG distance;
    DWORD method;
    DWORD position;
    const char* next;  // the three bytes read there
  };
  // The order matters, as each seek starts where the last 3-byte read ended. The second seek goes
  // to 11 - 5 = 6 and its read ends at 9, so -9 from there gives 0; that read ends at 3, so +2
  // gives 5.
  const Seek seeks[] = {
      {6, FILE_BEGIN, 6, "wor"}, {-5, FILE_END, 6, "wor"}, {-9, FILE_CURRENT, 0, "hel"}, {2, FILE_CURRENT, 5, " wo"}};
  for (const Seek& s : seeks) {
    EXPECT_EQ(UraSetFilePointer(file, s.distance, nullptr, s.method), s.position);
    char got[3];
    ASSERT_TRUE(UraReadFile(file, got, 3, &count, nullptr));
    // The buffer has no terminating zero, so the string is built from the count.
    EXPECT_EQ(std::string(got, count), s.next);
  }
  EXPECT_EQ(UraSetFilePointer(file, 0, nullptr, FILE_END), 11u);
  char rest[4];
  // Reaching the end is a success with a count of 0, not a failure; readAll ends its loop on that
  // count.
  EXPECT_TRUE(UraReadFile(file, rest, sizeof rest, &count, nullptr));
  EXPECT_EQ(count, 0u) << "a read at the end gives 0 bytes";
  EXPECT_TRUE(UraCloseHandle(file));
  EXPECT_EQ(readFile(path), "hello world");
  EXPECT_TRUE(UraDeleteFile(path.c_str()));
  EXPECT_FALSE(exists(path));
}

TEST_F(UraSearchPathCalls, LocalSearchesGoToTheFileSystemUnchanged) {
  const std::string a = workFolder("sa");
  const std::string b = workFolder("sb");
  writeFile(b + "/form.pmd", "f");
  writeFile(a + "/plain.txt", "p");
  struct Case {
    std::string path;
    const char* name;
    const char* extension;
    std::string found;  // empty: not found
  };
  // Folder a comes first in the list but lacks form.pmd, so the search must go on to b. The
  // extension is added only to a name without one: "form" becomes form.pmd, while plain.txt is
  // found as it is.
  const Case cases[] = {
      {a + ";" + b, "form.pmd", nullptr, b + "/form.pmd"},
      {a + ";" + b, "form", ".pmd", b + "/form.pmd"},
      {b, "form", ".pmd", b + "/form.pmd"},
      {a, "plain.txt", ".pmd", a + "/plain.txt"},
      {a, "form.pmd", nullptr, ""},
  };
  for (const Case& c : cases) {
    char buffer[MAX_PATH];
    LPSTR filePart = nullptr;
    UraUrlOptions options{};
    // Both fields start with values that a local search must overwrite, so a field left untouched
    // is noticed.
    options.NameKind = 9;
    options.HttpStatus = 500;
    SetLastError(kStaleError);
    const DWORD length = UraSearchPath(c.path.c_str(), c.name, c.extension, sizeof buffer, buffer, &filePart, &options);
    // SearchPathA's own answer, for the same arguments.
    char expected[MAX_PATH];
    LPSTR expectedPart = nullptr;
    const DWORD expectedLength =
        SearchPathA(c.path.c_str(), c.name, c.extension, sizeof expected, expected, &expectedPart);
    EXPECT_EQ(length, expectedLength) << c.path << " " << c.name;
    EXPECT_EQ(options.NameKind, URA_NAME_LOCAL);
    EXPECT_EQ(options.HttpStatus, 0u);
    if (c.found.empty()) {
      EXPECT_EQ(length, 0u);
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
      continue;
    }
    ASSERT_GT(length, 0u) << c.path << " " << c.name;
    EXPECT_STREQ(buffer, expected);
    ASSERT_NE(filePart, nullptr);
    // The two results lie in different buffers, so the offsets of the file part are compared and
    // not the pointers.
    EXPECT_EQ(filePart - buffer, expectedPart - expected);
    EXPECT_EQ(GetFileAttributesA(buffer) != INVALID_FILE_ATTRIBUTES, true) << buffer;
  }
}

TEST_F(UraSearchPathCalls, OverLongNamesAreNotFound) {
  struct Case {
    size_t pathLength;
    size_t nameLength;
  };
  // A search path over 2,083 characters; a join of 2,085 or more.
  const Case cases[] = {{2084, 1}, {2000, 84}, {2083, 1}};
  for (const Case& c : cases) {
    // "C:\" takes 3 characters, so the filler is shortened by 3 to reach exactly pathLength.
    const std::string path = "C:\\" + std::string(c.pathLength - 3, 'p');
    const std::string name(c.nameLength, 'n');
    char buffer[16] = "keep";
    SetLastError(kStaleError);
    EXPECT_EQ(UraSearchPath(path.c_str(), name.c_str(), nullptr, sizeof buffer, buffer, nullptr, nullptr), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND)) << c.pathLength << "+" << c.nameLength;
    // A search refused for its length writes nothing to the caller's buffer.
    EXPECT_STREQ(buffer, "keep");
  }
}

}  // namespace
