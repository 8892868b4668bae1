// File handles, sharing between opens and processes, operations by name,
// attributes and file times.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "file_test_support.h"

using filetest::Child;
using filetest::FolderTest;
using filetest::hex;

namespace {

// Planted as the last error before an open, so that a success which must set the error to 0 can be
// told from one that leaves the old value in place. No expected value in the table below equals
// it.
constexpr DWORD kUntouched = 0xBADu;
constexpr DWORD R = GENERIC_READ, W = GENERIC_WRITE, RW = GENERIC_READ | GENERIC_WRITE;
constexpr DWORD SR = FILE_SHARE_READ, SW = FILE_SHARE_WRITE, SD = FILE_SHARE_DELETE;

// Fails with INVALID_HANDLE_VALUE, not with null, so callers compare against that. The tests read
// GetLastError right after this call, before another layer call can replace the value.
HANDLE open(const std::string& path, DWORD access, DWORD share, DWORD disposition = OPEN_EXISTING, DWORD flags = 0) {
  return CreateFileA(path.c_str(), access, share, nullptr, disposition, flags, nullptr);
}

// Does a single read of at most 256 bytes from the handle's current pointer and moves the pointer
// past them. It therefore returns the rest of a short file, not its whole: after a seek to 6 in
// "hello world" it gives "world".
std::string readAll(HANDLE h) {
  char buffer[256];
  DWORD n = 0;
  EXPECT_TRUE(ReadFile(h, buffer, sizeof buffer, &n, nullptr));
  return std::string(buffer, n);
}

using Files = FolderTest;

// Runs each of the five dispositions once with the file present and once without it. A successful
// open also has a last error to check: CREATE_ALWAYS and OPEN_ALWAYS report ERROR_ALREADY_EXISTS
// when the file was there, although the handle is valid.
TEST_F(Files, DispositionsAgainstExistingAndMissingFiles) {
  struct Case {
    DWORD disposition;
    bool exists;
    bool opens;
    DWORD error;           // the last error afterwards, success included
    const char* contents;  // of the file afterwards; null: no file
  } cases[] = {
      {CREATE_NEW, true, false, ERROR_FILE_EXISTS, "old"},
      {CREATE_NEW, false, true, 0, ""},
      {CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
      {CREATE_ALWAYS, false, true, 0, ""},
      {OPEN_EXISTING, true, true, 0, "old"},
      {OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
      {OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "old"},
      {OPEN_ALWAYS, false, true, 0, ""},
      {TRUNCATE_EXISTING, true, true, 0, ""},
      {TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "disposition " << k.disposition << (k.exists ? " existing" : " missing"));
    // The rows share one file name, so the file left by the previous row must go before this row
    // sets up its own starting state.
    unlink(lin("f.txt").c_str());
    if (k.exists) put("f.txt", "old");
    SetLastError(kUntouched);
    HANDLE h = open(win("f.txt"), RW, 0, k.disposition);
    EXPECT_EQ(h != INVALID_HANDLE_VALUE, k.opens);
    EXPECT_EQ(GetLastError(), k.error);
    if (h != INVALID_HANDLE_VALUE) {
      EXPECT_TRUE(CloseHandle(h));
    }
    // An empty string and null mean different things here: "" expects a file of no bytes, while
    // null expects that the refused open created nothing.
    if (k.contents) {
      EXPECT_EQ(contents("f.txt"), k.contents);
    } else {
      EXPECT_FALSE(exists("f.txt"));
    }
  }
}

// An open that empties a file gives it a new write time, whether it held
// bytes or was empty already (an empty one is left as it is otherwise).
TEST_F(Files, EmptyingAFileGivesItANewWriteTime) {
  for (const DWORD disposition : {DWORD{CREATE_ALWAYS}, DWORD{TRUNCATE_EXISTING}})
    for (const char* before : {"", "old"}) {
      SCOPED_TRACE(testing::Message() << "disposition " << disposition << ", " << std::strlen(before) << " bytes");
      put("f.txt", before);
      const timespec old[2] = {{946684800, 0}, {946684800, 0}};  // 2000-01-01
      // Both times are set far into the past, so that a write time changed by the open stands out
      // and an access time left alone can be recognised.
      ASSERT_EQ(utimensat(AT_FDCWD, lin("f.txt").c_str(), old, 0), 0);
      HANDLE h = open(win("f.txt"), W, 0, disposition);
      ASSERT_NE(h, INVALID_HANDLE_VALUE);
      EXPECT_TRUE(CloseHandle(h));
      struct stat st {};
      ASSERT_EQ(stat(lin("f.txt").c_str(), &st), 0);
      EXPECT_EQ(st.st_size, 0);
      // Ten minutes of slack, so the check asks for a current time without depending on the exact
      // second at which the open ran.
      EXPECT_GT(st.st_mtime, time(nullptr) - 600);
      // Emptying counts as a write and not as an access, so the access time must still be the
      // planted one.
      EXPECT_EQ(st.st_atime, 946684800);
    }
}

TEST_F(Files, RefusedOpensSayWhy) {
  put("f.txt", "x");
  put("ro.txt", "x");
  // Without write permission on the Linux side the layer treats the file as read-only, which the
  // two ro.txt rows depend on.
  chmod(lin("ro.txt").c_str(), 0444);
  mkdir(lin("dir").c_str(), 0755);
  struct Case {
    std::string path;
    DWORD access;
    DWORD disposition;
    DWORD error;
  } cases[] = {
      {win("nofolder\\f.txt"), R, OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
      {win("nofolder\\f.txt"), W, CREATE_ALWAYS, ERROR_PATH_NOT_FOUND},
      {win("dir"), R, OPEN_EXISTING, ERROR_ACCESS_DENIED},  // a folder needs FILE_FLAG_BACKUP_SEMANTICS
      {win("ro.txt"), W, OPEN_EXISTING, ERROR_ACCESS_DENIED},
      {win("ro.txt"), R, TRUNCATE_EXISTING, ERROR_INVALID_PARAMETER},
      {win("f*.txt"), R, OPEN_EXISTING, ERROR_INVALID_NAME},
      {win("f.txt") + "\\", R, OPEN_EXISTING, ERROR_INVALID_NAME},
      {win("f.txt"), R, 0, ERROR_INVALID_PARAMETER},
      {"", R, OPEN_EXISTING, ERROR_PATH_NOT_FOUND},
  };
  // The truncating row asks for read access only, and that combination is refused as a bad
  // parameter before the read-only state of the file matters. The same file opened for writing
  // gives ERROR_ACCESS_DENIED instead.
  for (const Case& k : cases) {
    HANDLE h = open(k.path, k.access, 0, k.disposition);
    EXPECT_EQ(h, INVALID_HANDLE_VALUE) << k.path;
    EXPECT_EQ(GetLastError(), k.error) << k.path;
  }
  // The refused TRUNCATE_EXISTING must not have emptied the file on its way to the error.
  EXPECT_EQ(contents("ro.txt"), "x");
  // The folder refused in the table opens once the flag is given, so the refusal came from the
  // missing flag and not from the folder itself.
  HANDLE folder = open(win("dir"), R, SR | SW, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  EXPECT_NE(folder, INVALID_HANDLE_VALUE);
  CloseHandle(folder);
}

// Two opens can coexist only if each one's access is allowed by the other's share mode, checked in
// both directions. In the row W/SR then R/SR, the first shares the reading that the second wants,
// but the second does not share the writing that the first already has, so it is refused.
TEST_F(Files, SharingBetweenTwoOpensOfOneProcess) {
  struct Case {
    DWORD access1, share1, access2, share2;
    bool secondOpens;
  } cases[] = {
      {R, SR, R, SR, true},
      {R, SR, W, SR | SW, false},  // the first denies writing
      {R, SR | SW, W, SR | SW, true},
      {W, SR, R, SR, false},  // the second denies the writing the first does
      {W, SR | SW, R, SR | SW, true},
      {R, 0, R, SR | SW | SD, false},
      {R, SR | SW, DELETE, SR | SW, false},
      {R, SR | SW | SD, DELETE, SR | SW | SD, true},
      {FILE_READ_ATTRIBUTES, 0, R, 0, true},  // attribute access neither checks nor restricts
      {R, 0, FILE_READ_ATTRIBUTES, 0, true},
  };
  put("f.txt", "data");
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << hex(k.access1) << "/" << k.share1 << " then " << hex(k.access2) << "/"
                                    << k.share2);
    HANDLE first = open(win("f.txt"), k.access1, k.share1);
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    HANDLE second = open(win("f.txt"), k.access2, k.share2);
    EXPECT_EQ(second != INVALID_HANDLE_VALUE, k.secondOpens);
    if (second == INVALID_HANDLE_VALUE) {
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    } else {
      CloseHandle(second);
    }
    CloseHandle(first);
    // Closing gives the file back.
    HANDLE again = open(win("f.txt"), k.access2, k.share2);
    // This also runs for the rows whose second open was refused. It would fail if a refused open
    // left its own claim on the file behind, or if closing the first handle did not drop that
    // handle's claim.
    EXPECT_NE(again, INVALID_HANDLE_VALUE);
    CloseHandle(again);
  }
}

// The sharing check has to come before the file is emptied. If the order were reversed, the open
// would still fail with the right error, but the data would already be lost.
TEST_F(Files, RefusedCreateAlwaysLeavesTheDataAlone) {
  put("f.txt", "keep");
  HANDLE reader = open(win("f.txt"), R, SR);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  EXPECT_EQ(open(win("f.txt"), W, SR, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(open(win("f.txt"), W, SR, TRUNCATE_EXISTING), INVALID_HANDLE_VALUE);
  // Reads through the handle that was open all along, so it proves both that the bytes survived
  // and that the handle still works after the two refusals.
  EXPECT_EQ(readAll(reader), "keep");
  CloseHandle(reader);
}

// Another process holds the file open; what the parent may do with it.
TEST_F(Files, SharingAgainstAnOpenInAnotherProcess) {
  // The step the parent takes while the child holds the file "held". Open asks for write access
  // and OpenReading for read access; CopyFrom reads the held file, and CopyOnto would overwrite it
  // with "other".
  enum Op { Open, OpenReading, Delete, Move, CopyFrom, CopyOnto, Remove };
  // The access, share and flags are those of the child's open, and the error is what the parent's
  // step must report. Delete, move and folder removal need SD in the child's share mode, just as
  // reading needs SR and writing needs SW.
  struct Case {
    DWORD access, share, flags;
    Op op;
    DWORD error;  // 0: allowed
  } cases[] = {
      {R, SR, 0, Open, ERROR_SHARING_VIOLATION},  // opens for writing
      {R, SR, 0, OpenReading, 0},
      {R, SR | SW, 0, Delete, ERROR_SHARING_VIOLATION},
      {R, SR | SW | SD, 0, Delete, 0},
      {R, SR | SW, 0, Move, ERROR_SHARING_VIOLATION},
      {R, SR | SW | SD, 0, Move, 0},
      {RW, 0, 0, CopyFrom, ERROR_SHARING_VIOLATION},
      {RW, SR, 0, CopyFrom, 0},
      {R, SR, 0, CopyOnto, ERROR_SHARING_VIOLATION},
      {R, SR | SW, FILE_FLAG_BACKUP_SEMANTICS, Remove, ERROR_SHARING_VIOLATION},
      {R, SR | SW | SD, FILE_FLAG_BACKUP_SEMANTICS, Remove, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << "held " << hex(k.access) << "/" << k.share << ", operation " << k.op);
    // An earlier row may have moved or deleted the file. A leftover "moved" would make the next
    // MoveFileA fail because its target exists, which would hide the sharing result.
    std::filesystem::remove_all(lin("held"));
    std::filesystem::remove_all(lin("moved"));
    // Removal is tried on a folder, so "held" has to be one in these rows, and the child needs
    // FILE_FLAG_BACKUP_SEMANTICS to open it.
    const bool folder = k.op == Remove;
    if (folder) {
      mkdir(lin("held").c_str(), 0755);
    } else {
      put("held", "data");
    }
    put("other", "other");
    // The child lives to the end of this pass at the latest, because its destructor closes its
    // input and waits for it. The next row thus starts with no holder left.
    Child child({"hold", win("held"), hex(k.access), hex(k.share), hex(k.flags)});
    // Reading this line blocks until the child has reported its open. Without the wait, the parent
    // could act before the file is held and the refusals would depend on timing.
    ASSERT_EQ(child.line(), "ready 0");
    DWORD error = 0;
    // Takes the last error at once, before another call can change it, and turns success into 0 so
    // that the result compares directly with the table.
    auto check = [&error](BOOL ok) { error = ok ? 0 : GetLastError(); };
    switch (k.op) {
      case Open:
      case OpenReading: {
        // The parent shares both reading and writing, so its own share mode does not conflict with
        // the child's read access. Against a child holding R/SR, asking for W is refused and
        // asking for R is allowed.
        HANDLE h = open(win("held"), k.op == Open ? W : R, SR | SW);
        error = h == INVALID_HANDLE_VALUE ? GetLastError() : 0;
        if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
        break;
      }
      case Delete:
        check(DeleteFileA(win("held").c_str()));
        break;
      case Move:
        check(MoveFileA(win("held").c_str(), win("moved").c_str()));
        break;
      case CopyFrom:
        check(CopyFileA(win("held").c_str(), win("copy").c_str(), FALSE));
        break;
      case CopyOnto:
        check(CopyFileA(win("other").c_str(), win("held").c_str(), FALSE));
        break;
      case Remove:
        check(RemoveDirectoryA(win("held").c_str()));
        break;
    }
    EXPECT_EQ(error, k.error);
    // A refused step must leave everything as it was. The contents are read through the Linux
    // path, so the check itself is not subject to the layer's share modes.
    if (k.error == ERROR_SHARING_VIOLATION) {
      EXPECT_TRUE(exists("held"));
      if (!folder) {
        EXPECT_EQ(contents("held"), "data");
      }
      // Once the other process has closed it, the same step succeeds.
      child.finish();
      // Delete, Move and Remove are repeated after the child has gone; for the other operations ok
      // simply stays TRUE.
      BOOL ok = TRUE;
      if (k.op == Delete) ok = DeleteFileA(win("held").c_str());
      if (k.op == Move) ok = MoveFileA(win("held").c_str(), win("moved").c_str());
      if (k.op == Remove) ok = RemoveDirectoryA(win("held").c_str());
      EXPECT_TRUE(ok);
    }
  }
}

TEST_F(Files, OpenInThisProcessRefusesTheOtherProcess) {
  put("f.txt", "x");
  HANDLE writer = open(win("f.txt"), W, SR);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  Child denied({"open", win("f.txt"), hex(R), hex(SR)});
  // The child prints the error as a decimal number, and 32 is ERROR_SHARING_VIOLATION.
  EXPECT_EQ(denied.line(), "32");  // it would deny the writing this process does
  Child allowed({"open", win("f.txt"), hex(R), hex(SR | SW)});
  EXPECT_EQ(allowed.line(), "0");
  CloseHandle(writer);
}

TEST_F(Files, DeleteOnCloseRemovesTheFileItOpened) {
  // Sharing SD matters beyond the reopen below: without it, MoveFileA could not move the file
  // while this handle is open.
  HANDLE h = open(win("t.tmp"), RW, SR | SD, CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // The handle holds delete access: a reopen must share deleting.
  EXPECT_EQ(open(win("t.tmp"), R, SR | SW), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  HANDLE reader = open(win("t.tmp"), R, SR | SW | SD);
  EXPECT_NE(reader, INVALID_HANDLE_VALUE);
  CloseHandle(reader);
  // Moved away and replaced: the moved file goes, the new one stays.
  ASSERT_TRUE(MoveFileA(win("t.tmp").c_str(), win("moved.tmp").c_str()));
  put("t.tmp", "newcomer");
  // The deletion happens on this close and follows the file that was opened, not the name it was
  // opened under. Deleting by the remembered name would remove "newcomer" and leave moved.tmp
  // behind.
  EXPECT_TRUE(CloseHandle(h));
  EXPECT_FALSE(exists("moved.tmp"));
  EXPECT_EQ(contents("t.tmp"), "newcomer");
}

TEST_F(Files, ReadWriteSeekAndSize) {
  HANDLE h = open(win("f.bin"), RW, 0, CREATE_NEW);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(h, "hello world", 11, &n, nullptr));
  EXPECT_EQ(n, 11u);
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_BEGIN), 0u);
  char buffer[16] = {};
  ASSERT_TRUE(ReadFile(h, buffer, 5, &n, nullptr));
  EXPECT_EQ(std::string(buffer, n), "hello");
  // Five back from the end of 11 bytes is position 6, where "world" begins. Reading it then leaves
  // the pointer at 11, which the failed seek below must preserve.
  EXPECT_EQ(SetFilePointer(h, -5, nullptr, FILE_END), 6u);
  EXPECT_EQ(readAll(h), "world");
  // Reading at the end is success with nothing read.
  EXPECT_TRUE(ReadFile(h, buffer, 5, &n, nullptr));
  EXPECT_EQ(n, 0u);
  // A seek before the start fails and leaves the pointer.
  EXPECT_EQ(SetFilePointer(h, -100, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NEGATIVE_SEEK));
  // Moving by 0 from the current position is how the pointer is queried without changing it.
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), 11u);
  // Past 4 GiB with the high word; the size follows SetEndOfFile.
  LONG high = 1;
  // The high word 1 and the low word 16 make position 0x100000010. The return value carries only
  // the low word, so the caller gets 16.
  EXPECT_EQ(SetFilePointer(h, 16, &high, FILE_BEGIN), 16u);
  // A low word can legitimately equal INVALID_SET_FILE_POINTER, so callers need the last error to
  // tell success from failure. The seek must therefore clear the ERROR_NEGATIVE_SEEK left by the
  // earlier one.
  EXPECT_EQ(GetLastError(), 0u);
  // The file is extended to the pointer without anything being written there. Both size calls must
  // then report the full value, one in two halves and one as 64 bits.
  EXPECT_TRUE(SetEndOfFile(h));
  DWORD sizeHigh = 0;
  EXPECT_EQ(GetFileSize(h, &sizeHigh), 16u);
  EXPECT_EQ(sizeHigh, 1u);
  LARGE_INTEGER size;
  EXPECT_TRUE(GetFileSizeEx(h, &size));
  EXPECT_EQ(size.QuadPart, 0x100000010LL);
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_END), INVALID_SET_FILE_POINTER);  // needs the high word
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // Brings the file back to its first 5 bytes, so the final check sees "hello" and shows that
  // SetEndOfFile cuts as well as extends.
  EXPECT_EQ(SetFilePointer(h, 5, nullptr, FILE_BEGIN), 5u);
  EXPECT_TRUE(SetEndOfFile(h));
  EXPECT_EQ(GetFileSize(h, nullptr), 5u);
  EXPECT_TRUE(FlushFileBuffers(h));
  EXPECT_EQ(GetFileType(h), FILE_TYPE_DISK);
  CloseHandle(h);
  EXPECT_EQ(contents("f.bin"), "hello");
}

TEST_F(Files, SixteenBitReadAndWriteOnAHandleNumber) {
  HANDLE h = open(win("l.bin"), RW, 0, CREATE_NEW);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // HFILE is a plain integer, so the handle goes through uintptr_t to become one. Both forms refer
  // to the same open file and share its pointer, which is why SetFilePointer on h decides where
  // _lread starts.
  const HFILE file = static_cast<HFILE>(reinterpret_cast<uintptr_t>(h));
  EXPECT_EQ(_lwrite(file, "0123456789", 10), 10u);
  EXPECT_EQ(SetFilePointer(h, 2, nullptr, FILE_BEGIN), 2u);
  char buffer[16] = {};
  EXPECT_EQ(_lread(file, buffer, 4), 4u);
  EXPECT_EQ(std::string(buffer, 4), "2345");
  // A read at the end moves nothing; it is not an error.
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_END), 10u);
  EXPECT_EQ(_lread(file, buffer, 4), 0u);
  CloseHandle(h);
  EXPECT_EQ(contents("l.bin"), "0123456789");
  // A read-only handle refuses the write; a closed one both.
  h = open(win("l.bin"), R, SR);
  const HFILE reader = static_cast<HFILE>(reinterpret_cast<uintptr_t>(h));
  EXPECT_EQ(_lwrite(reader, "x", 1), static_cast<UINT>(HFILE_ERROR));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  CloseHandle(h);
  // No other handle has been opened since the close, so the number cannot have been given to a new
  // file and must be reported as invalid.
  EXPECT_EQ(_lread(reader, buffer, 1), static_cast<UINT>(HFILE_ERROR));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

// Three handles to one file, each with a different access, and all sharing reading and writing so
// that they can coexist. Writing, flushing and setting the end are refused on the read handle, and
// reading is refused on the write handle.
TEST_F(Files, HandlesDoOnlyWhatTheirAccessAllows) {
  put("f.txt", "abc");
  HANDLE reader = open(win("f.txt"), R, SR | SW);
  HANDLE writer = open(win("f.txt"), W, SR | SW);
  HANDLE appender = open(win("f.txt"), FILE_APPEND_DATA, SR | SW);
  ASSERT_NE(appender, INVALID_HANDLE_VALUE);
  char c;
  DWORD n;
  EXPECT_FALSE(WriteFile(reader, "x", 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_FALSE(FlushFileBuffers(reader));
  EXPECT_FALSE(SetEndOfFile(reader));
  EXPECT_FALSE(ReadFile(writer, &c, 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  // Appending writes at the end wherever the pointer is.
  EXPECT_TRUE(WriteFile(appender, "d", 1, &n, nullptr));
  // The append put "d" after "abc" although its pointer was at 0. This plain write goes to its own
  // pointer, also 0, and replaces the first byte, which gives "Abcd".
  EXPECT_TRUE(WriteFile(writer, "A", 1, &n, nullptr));
  EXPECT_EQ(readAll(reader), "Abcd");
  for (HANDLE h : {reader, writer, appender}) CloseHandle(h);
  EXPECT_FALSE(ReadFile(reader, &c, 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(Files, OverlappedHandlesCompleteAtOnce) {
  HANDLE h = open(win("o.bin"), RW, 0, CREATE_NEW, FILE_FLAG_OVERLAPPED);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  OVERLAPPED ov{};
  // The position of an overlapped transfer comes from its OVERLAPPED. Writing 3 bytes at 10 in an
  // empty file makes 13 bytes, the first ten of them zero.
  ov.Offset = 10;
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(h, "abc", 3, &n, &ov));
  EXPECT_TRUE(GetOverlappedResult(h, &ov, &n, TRUE));
  EXPECT_EQ(n, 3u);
  char buffer[8] = {};
  OVERLAPPED at9{};
  at9.Offset = 9;
  // The count pointer may be null here because GetOverlappedResult supplies the count. Eight bytes
  // are asked for at 9 but only 4 exist: one zero and "abc".
  ASSERT_TRUE(ReadFile(h, buffer, sizeof buffer, nullptr, &at9));
  EXPECT_TRUE(GetOverlappedResult(h, &at9, &n, FALSE));
  // The length is given explicitly, since a string built from the bare literal would stop at its
  // leading zero byte.
  EXPECT_EQ(std::string(buffer, n), std::string("\0abc", 4));
  // Reading at the end is an error on an overlapped read.
  OVERLAPPED past{};
  past.Offset = 100;
  EXPECT_FALSE(ReadFile(h, buffer, 1, &n, &past));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_HANDLE_EOF));
  // The OVERLAPPED keeps the outcome of its own request, so asking for the result repeats the
  // end-of-file error instead of reporting success with no bytes.
  EXPECT_FALSE(GetOverlappedResult(h, &past, &n, TRUE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_HANDLE_EOF));
  EXPECT_FALSE(ReadFile(h, buffer, 1, &n, nullptr));  // an overlapped handle needs its OVERLAPPED
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  CloseHandle(h);
}

TEST_F(Files, ByteRangeLocksBindOtherHandles) {
  put("f.bin", std::string(64, 'x'));
  HANDLE a = open(win("f.bin"), RW, SR | SW);
  HANDLE b = open(win("f.bin"), RW, SR | SW);
  ASSERT_NE(b, INVALID_HANDLE_VALUE);
  char c = 'y';
  DWORD n;
  // The arguments are offset low and high, then length low and high, so this locks bytes 0 to 9.
  // The request by b for bytes 5 to 14 overlaps it at 5 to 9.
  ASSERT_TRUE(LockFile(a, 0, 0, 10, 0));
  EXPECT_FALSE(LockFile(b, 5, 0, 10, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_LOCK_VIOLATION));
  EXPECT_FALSE(LockFile(a, 9, 0, 1, 0));  // a handle's own locks do not overlap either
  EXPECT_FALSE(WriteFile(b, &c, 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_LOCK_VIOLATION));
  EXPECT_FALSE(ReadFile(b, &c, 1, &n, nullptr));
  EXPECT_TRUE(WriteFile(a, &c, 1, &n, nullptr));  // the holder may
  // Byte 20 lies outside the locked range. The lock binds only the bytes it names, so b may write
  // here while it is still refused at 0.
  SetFilePointer(b, 20, nullptr, FILE_BEGIN);
  EXPECT_TRUE(WriteFile(b, &c, 1, &n, nullptr));
  EXPECT_FALSE(UnlockFile(a, 0, 0, 5, 0));  // only as locked
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_LOCKED));
  EXPECT_TRUE(UnlockFile(a, 0, 0, 10, 0));
  SetFilePointer(b, 0, nullptr, FILE_BEGIN);
  // The same write at 0 that was refused above now succeeds, and the lock was the only thing that
  // changed.
  EXPECT_TRUE(WriteFile(b, &c, 1, &n, nullptr));
  // Locking "the whole file" leaves the sharing of other opens as it was.
  ASSERT_TRUE(LockFile(a, 0, 0, 0xFFFFFFFFu, 0xFFFFFFFFu));
  // A byte lock restricts reading, writing and locking, not opening. A layer that expressed the
  // lock through the file's share state would refuse this open.
  HANDLE third = open(win("f.bin"), R, SR | SW);
  EXPECT_NE(third, INVALID_HANDLE_VALUE);
  for (HANDLE h : {a, b, third}) CloseHandle(h);
}

TEST_F(Files, ByteRangeLockOfAnotherProcess) {
  put("f.bin", std::string(64, 'x'));
  HANDLE h = open(win("f.bin"), RW, SR | SW);
  char c = 'y';
  DWORD n;
  {
    // The child locks bytes 0 to 31. The inner scope ends it: its destructor waits for the process
    // to exit, so its lock is gone before the steps after the block.
    Child child({"lock", win("f.bin"), "0", "32"});
    ASSERT_EQ(child.line(), "ready 0");
    SetFilePointer(h, 10, nullptr, FILE_BEGIN);
    EXPECT_FALSE(WriteFile(h, &c, 1, &n, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_LOCK_VIOLATION));
    // Bytes 31 and 32 are asked for, and only byte 31 is locked. One shared byte is enough to
    // refuse the whole range, and the same request succeeds once the child is gone.
    EXPECT_FALSE(LockFile(h, 31, 0, 2, 0));
  }
  EXPECT_TRUE(WriteFile(h, &c, 1, &n, nullptr));
  EXPECT_TRUE(LockFile(h, 31, 0, 2, 0));
  CloseHandle(h);
}

TEST_F(Files, MoveAndCopyByName) {
  put("a.txt", "A");
  put("b.txt", "B");
  put("ro.txt", "R");
  chmod(lin("ro.txt").c_str(), 0444);
  ASSERT_TRUE(MoveFileExA(win("a.txt").c_str(), win("b.txt").c_str(), MOVEFILE_REPLACE_EXISTING));
  EXPECT_EQ(contents("b.txt"), "A");
  EXPECT_FALSE(exists("a.txt"));
  // A change of case only renames.
  ASSERT_TRUE(MoveFileA(win("b.txt").c_str(), win("B.TXT").c_str()));
  EXPECT_TRUE(exists("B.TXT"));
  EXPECT_FALSE(exists("b.txt"));
  // A copy keeps the data, the permissions and the last write time.
  struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
  utimensat(AT_FDCWD, lin("ro.txt").c_str(), old, 0);
  ASSERT_TRUE(CopyFileA(win("ro.txt").c_str(), win("copy.txt").c_str(), TRUE));
  struct stat st;
  ASSERT_EQ(stat(lin("copy.txt").c_str(), &st), 0);
  EXPECT_EQ(st.st_mtim.tv_sec, 1000000000);
  EXPECT_EQ(GetFileAttributesA(win("copy.txt").c_str()) & FILE_ATTRIBUTE_READONLY, FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(contents("copy.txt"), "R");
  ASSERT_TRUE(CopyFileA(win("B.TXT").c_str(), win("c.txt").c_str(), FALSE));
  // c.txt already holds the "A" of the previous copy, and FALSE allows replacing it. TRUE in the
  // copy to copy.txt would have refused an existing target.
  ASSERT_TRUE(CopyFileA(win("ro.txt").c_str(), win("c.txt").c_str(), FALSE));
  EXPECT_EQ(contents("c.txt"), "R");
  // The four entries are ro.txt, B.TXT, copy.txt and c.txt. A temporary file forgotten by a copy
  // or a move would raise the count.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(lin()), {}), 4);  // no copy left behind
}

TEST_F(Files, MoveToAnotherFileSystemCopiesFilesOnly) {
  struct stat here, there;
  ASSERT_EQ(stat(lin().c_str(), &here), 0);
  // The test needs a target on another device. Where /dev/shm is missing or shares the device of
  // drive C:, a move would be an ordinary rename and prove nothing.
  if (stat("/dev/shm", &there) != 0 || there.st_dev == here.st_dev) GTEST_SKIP() << "no second file system";
  // The process id keeps test runs going on at the same time from using the same file.
  const std::string away = "/dev/shm/zun-files-test-" + std::to_string(getpid());
  put("f.txt", "moved");
  mkdir(lin("dir").c_str(), 0755);
  // With no flags, copying between file systems is not permitted, so even a plain file is refused.
  // MoveFileA does permit it, but for files and not for folders, as the next two moves show.
  EXPECT_FALSE(MoveFileExA(win("f.txt").c_str(), away.c_str(), 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SAME_DEVICE));
  EXPECT_FALSE(MoveFileA(win("dir").c_str(), away.c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SAME_DEVICE));
  ASSERT_TRUE(MoveFileA(win("f.txt").c_str(), away.c_str()));
  EXPECT_FALSE(exists("f.txt"));
  std::ifstream in(away);
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "moved");
  // This file lies outside the test's folder, so TearDown would not remove it.
  unlink(away.c_str());
}

TEST_F(Files, ErrorsOfDeleteMoveAndCopy) {
  put("a.txt", "A");
  put("b.txt", "B");
  put("ro.txt", "R");
  chmod(lin("ro.txt").c_str(), 0444);
  mkdir(lin("dir").c_str(), 0755);
  // Each call is wrapped in a function so that it runs inside the loop, directly before its last
  // error is read. Calling them while the table is built would leave only the last error of all.
  struct Case {
    const char* what;
    std::function<BOOL()> call;
    DWORD error;
  } cases[] = {
      {"delete missing", [&] { return DeleteFileA(win("none").c_str()); }, ERROR_FILE_NOT_FOUND},
      {"delete in missing folder", [&] { return DeleteFileA(win("none\\x").c_str()); }, ERROR_PATH_NOT_FOUND},
      {"delete folder", [&] { return DeleteFileA(win("dir").c_str()); }, ERROR_ACCESS_DENIED},
      {"delete read-only", [&] { return DeleteFileA(win("ro.txt").c_str()); }, ERROR_ACCESS_DENIED},
      {"move onto existing", [&] { return MoveFileA(win("a.txt").c_str(), win("b.txt").c_str()); },
       ERROR_ALREADY_EXISTS},
      {"move missing", [&] { return MoveFileA(win("none").c_str(), win("c.txt").c_str()); }, ERROR_FILE_NOT_FOUND},
      {"copy on reboot",
       [&] {
         return MoveFileExA(win("a.txt").c_str(), win("c.txt").c_str(),
                            MOVEFILE_DELAY_UNTIL_REBOOT | MOVEFILE_COPY_ALLOWED);
       },
       ERROR_INVALID_PARAMETER},
      {"copy onto existing", [&] { return CopyFileA(win("a.txt").c_str(), win("b.txt").c_str(), TRUE); },
       ERROR_FILE_EXISTS},
      {"copy missing", [&] { return CopyFileA(win("none").c_str(), win("c.txt").c_str(), FALSE); },
       ERROR_FILE_NOT_FOUND},
      {"copy onto read-only", [&] { return CopyFileA(win("a.txt").c_str(), win("ro.txt").c_str(), FALSE); },
       ERROR_ACCESS_DENIED},
      {"copy a folder", [&] { return CopyFileA(win("dir").c_str(), win("c.txt").c_str(), FALSE); },
       ERROR_ACCESS_DENIED},
  };
  for (const Case& k : cases) {
    EXPECT_FALSE(k.call()) << k.what;
    EXPECT_EQ(GetLastError(), k.error) << k.what;
  }
  // The rows share these files, and since each call must fail without effect, none of them may
  // change what a later row or these checks find.
  EXPECT_EQ(contents("a.txt"), "A");
  EXPECT_EQ(contents("b.txt"), "B");
  EXPECT_EQ(contents("ro.txt"), "R");
}

TEST_F(Files, FoldersAndAttributes) {
  put("f.txt", "x");
  struct Case {
    const char* what;
    std::function<BOOL()> call;
    DWORD error;
  } cases[] = {
      {"create existing",
       [&] { return CreateDirectoryA(win("d").c_str(), nullptr) && CreateDirectoryA(win("d").c_str(), nullptr); },
       ERROR_ALREADY_EXISTS},
      {"create in missing folder", [&] { return CreateDirectoryA(win("x\\y").c_str(), nullptr); },
       ERROR_PATH_NOT_FOUND},
      {"remove a file", [&] { return RemoveDirectoryA(win("f.txt").c_str()); }, ERROR_DIRECTORY},
      {"remove missing", [&] { return RemoveDirectoryA(win("none").c_str()); }, ERROR_FILE_NOT_FOUND},
      {"remove non-empty",
       [&] { return CreateDirectoryA(win("d\\e").c_str(), nullptr) && RemoveDirectoryA(win("d").c_str()); },
       ERROR_DIR_NOT_EMPTY},
  };
  // The order of the rows matters: the first creates "d" and the last puts "e" into it. In rows
  // with two calls, && makes the second run only if the first succeeded, so the expected error is
  // that of the second.
  for (const Case& k : cases) {
    EXPECT_FALSE(k.call()) << k.what;
    EXPECT_EQ(GetLastError(), k.error) << k.what;
  }
  EXPECT_TRUE(RemoveDirectoryA(win("d\\e").c_str()));
  EXPECT_EQ(GetFileAttributesA(win("d").c_str()), FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(GetFileAttributesA(win("f.txt").c_str()), FILE_ATTRIBUTE_ARCHIVE);
  EXPECT_EQ(GetFileAttributesA(win("none").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(GetFileAttributesA(win("none\\x").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  // Read-only is kept and obeyed, also by a privileged process.
  ASSERT_TRUE(SetFileAttributesA(win("f.txt").c_str(), FILE_ATTRIBUTE_READONLY));
  // Only the read-only attribute was set, but the archive attribute is still reported beside it
  // for an ordinary file.
  EXPECT_EQ(GetFileAttributesA(win("f.txt").c_str()), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE);
  EXPECT_EQ(open(win("f.txt"), W, 0), INVALID_HANDLE_VALUE);
  EXPECT_FALSE(DeleteFileA(win("f.txt").c_str()));
  // FILE_ATTRIBUTE_NORMAL clears the read-only state, which had to go before the file could be
  // deleted.
  ASSERT_TRUE(SetFileAttributesA(win("f.txt").c_str(), FILE_ATTRIBUTE_NORMAL));
  EXPECT_TRUE(DeleteFileA(win("f.txt").c_str()));
  // The current folder of a process cannot be removed.
  ASSERT_TRUE(SetCurrentDirectoryA(win("d").c_str()));
  EXPECT_FALSE(RemoveDirectoryA(win("d").c_str()));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  // The process has to leave the folder first; the removal below is the same call that was just
  // refused.
  ASSERT_TRUE(SetCurrentDirectoryA("C:\\"));
  EXPECT_TRUE(RemoveDirectoryA(win("d").c_str()));
}

TEST_F(Files, InformationAndStandardHandles) {
  put("f.txt", "12345");
  HANDLE a = open(win("f.txt"), R, SR);
  HANDLE b = open(lin("f.txt"), R, SR);  // a Linux path names the same file
  BY_HANDLE_FILE_INFORMATION ia, ib;
  ASSERT_TRUE(GetFileInformationByHandle(a, &ia));
  ASSERT_TRUE(GetFileInformationByHandle(b, &ib));
  EXPECT_EQ(ia.nFileSizeLow, 5u);
  EXPECT_EQ(ia.nNumberOfLinks, 1u);
  // The file index together with the volume serial number identifies a file, so equal values prove
  // that both path forms reached the same one.
  EXPECT_EQ(ia.nFileIndexLow, ib.nFileIndexLow);
  EXPECT_EQ(ia.dwVolumeSerialNumber, ib.dwVolumeSerialNumber);
  CloseHandle(a);
  CloseHandle(b);
  HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
  ASSERT_NE(err, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetStdHandle(STD_ERROR_HANDLE), err);
  DWORD n;
  // A write of no bytes shows that the handle accepts writing without adding anything to the
  // test's output.
  EXPECT_TRUE(WriteFile(err, "", 0, &n, nullptr));
  // Closing the handle leaves the stream open for the next one.
  EXPECT_TRUE(CloseHandle(err));
  // Asks Linux directly whether descriptor 2 is still open, so the answer does not rest on the
  // layer's own handle table.
  EXPECT_NE(fcntl(2, F_GETFD), -1);
  EXPECT_NE(GetStdHandle(STD_ERROR_HANDLE), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetStdHandle(7), INVALID_HANDLE_VALUE);
}

TEST_F(Files, InjectedFailureReachesTheCaller) {
  put("f.txt", "x");
  // The file exists and could be opened, so the error can only come from the injection. The second
  // open must succeed, which shows that the failure is used up by one call.
  ZunTestFailCall("CreateFileA", 1, ERROR_TOO_MANY_OPEN_FILES);
  EXPECT_EQ(open(win("f.txt"), R, SR), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_TOO_MANY_OPEN_FILES));
  HANDLE h = open(win("f.txt"), R, SR);
  EXPECT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
}

TEST_F(Files, ShortReadDeliversFewerBytesOnItsCallOnly) {
  put("f.txt", "abcdefgh");
  HANDLE h = open(win("f.txt"), R, SR);
  // The second read from here on delivers 3 bytes. The reads give "ab", then "cde" although 5 were
  // asked for, then "fgh", which is simply the rest. The pointer must advance by what was
  // delivered, or bytes would be skipped.
  ZunTestShortReadFile(2, 3);
  char buffer[8];
  DWORD n = 0;
  ASSERT_TRUE(ReadFile(h, buffer, 2, &n, nullptr));
  EXPECT_EQ(n, 2u);
  ASSERT_TRUE(ReadFile(h, buffer, 5, &n, nullptr));  // the short one
  EXPECT_EQ(std::string(buffer, n), "cde");
  ASSERT_TRUE(ReadFile(h, buffer, 5, &n, nullptr));
  EXPECT_EQ(std::string(buffer, n), "fgh");
  CloseHandle(h);
}

// ---- file times ---------------------------------------------------------------

FILETIME fileTime(unsigned long long ticks) { return {static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)}; }
// Joins the two halves into one count of 100-nanosecond steps since 1601, undoing fileTime. The
// high half is widened before the shift, because a 32-bit value cannot be shifted by 32.
unsigned long long ticks(const FILETIME& ft) {
  return (static_cast<unsigned long long>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

TEST(FileTimes, SystemTimeConversionBothWays) {
  // In the third row the first number is the start of 2000 and the second is 59 days and 45296.789
  // seconds, which leads to 29 February, 12:34:56.789. The last row is the largest accepted value,
  // cut to whole milliseconds, of 10000 ticks each.
  struct Case {
    unsigned long long ticks;
    SYSTEMTIME st;  // year, month, day of week, day, hour, minute, second, ms
  } cases[] = {
      {0, {1601, 1, 1, 1, 0, 0, 0, 0}},
      {116444736000000000ULL, {1970, 1, 4, 1, 0, 0, 0, 0}},
      {125'911'584'000'000'000ULL + 51'428'967'890'000ULL, {2000, 2, 2, 29, 12, 34, 56, 789}},
      {0x7FFFFFFFFFFFFFFFULL - 0x7FFFFFFFFFFFFFFFULL % 10000, {30828, 9, 4, 14, 2, 48, 5, 477}},
  };
  for (const Case& k : cases) {
    SYSTEMTIME st{};
    FILETIME ft = fileTime(k.ticks);
    ASSERT_TRUE(FileTimeToSystemTime(&ft, &st)) << k.ticks;
    EXPECT_EQ(std::memcmp(&st, &k.st, sizeof st), 0)
        << k.ticks << ": " << st.wYear << "-" << st.wMonth << "-" << st.wDay << " (" << st.wDayOfWeek << ") "
        << st.wHour << ":" << st.wMinute << ":" << st.wSecond << "." << st.wMilliseconds;
    // The way back accepts years up to 30827 only, so the last row, in 30828, is checked in one
    // direction.
    if (k.st.wYear <= 30827) {
      FILETIME back;
      ASSERT_TRUE(SystemTimeToFileTime(&k.st, &back));
      EXPECT_EQ(ticks(back), k.ticks);
    }
  }
  FILETIME tooLarge = fileTime(0x8000000000000000ULL);
  SYSTEMTIME st;
  EXPECT_FALSE(FileTimeToSystemTime(&tooLarge, &st));
  // One bad field each: 29 February in a year that is not a leap year, month 13, hour 24, and a
  // date before 1601, where the count begins.
  for (SYSTEMTIME bad : {SYSTEMTIME{2001, 2, 0, 29, 0, 0, 0, 0}, SYSTEMTIME{2000, 13, 0, 1, 0, 0, 0, 0},
                         SYSTEMTIME{2000, 1, 0, 1, 24, 0, 0, 0}, SYSTEMTIME{1600, 12, 0, 31, 0, 0, 0, 0}}) {
    FILETIME ft;
    EXPECT_FALSE(SystemTimeToFileTime(&bad, &ft)) << bad.wYear << "-" << bad.wMonth << "-" << bad.wDay;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
}

TEST(FileTimes, LocalTimeFollowsTheTimeZoneAtThatInstant) {
  const char* saved = std::getenv("TZ");
  // The value is copied because a later setenv may invalidate the pointer from getenv. Afterwards,
  // saved is used only to tell whether the variable was set at all.
  const std::string before = saved ? saved : "";
  constexpr long long hour = 36'000'000'000LL;
  const unsigned long long january = 133'485'408'000'000'000ULL;  // 2024-01-01 00:00 UTC
  const unsigned long long july = 133'642'656'000'000'000ULL;     // 2024-07-01 00:00 UTC
  // In these zone strings the sign is reversed: JST-9 is nine hours ahead of UTC. The two EST5EDT
  // rows differ only in the date, so an offset taken from the current date instead of the
  // converted one would fail one of them.
  struct Case {
    const char* tz;
    unsigned long long utc;
    long long offset;
  } cases[] = {
      {"JST-9", january, 9 * hour},
      {"UTC0", july, 0},
      {"EST5EDT,M3.2.0,M11.1.0", january, -5 * hour},
      {"EST5EDT,M3.2.0,M11.1.0", july, -4 * hour},
  };
  for (const Case& k : cases) {
    setenv("TZ", k.tz, 1);
    // The added 0.1234567 seconds make sure that the conversions keep the part below a second,
    // down to the last tick.
    FILETIME utc = fileTime(k.utc + 1234567), local, back;
    ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local));
    // For zones behind UTC the unsigned subtraction wraps around, and the cast to signed turns it
    // into the negative offset, such as -180000000000 ticks for five hours.
    EXPECT_EQ(static_cast<long long>(ticks(local) - ticks(utc)), k.offset) << k.tz;
    ASSERT_TRUE(LocalFileTimeToFileTime(&local, &back));
    EXPECT_EQ(ticks(back), ticks(utc)) << k.tz;
  }
  if (saved) {
    setenv("TZ", before.c_str(), 1);
  } else {
    unsetenv("TZ");
  }
  // The larger time has a low half of 0 and the smaller one a low half of 5, so a comparison that
  // looked at the low halves first would get the order wrong.
  FILETIME a = fileTime(5), b = fileTime(1ULL << 40);
  EXPECT_EQ(CompareFileTime(&a, &b), -1);
  EXPECT_EQ(CompareFileTime(&b, &a), 1);
  EXPECT_EQ(CompareFileTime(&a, &a), 0);
}

TEST_F(Files, TimesOfAnOpenFile) {
  put("f.txt", "x");
  HANDLE h = open(win("f.txt"), RW, 0);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  const unsigned long long when = 125'911'584'000'000'000ULL + 12'345'670ULL;  // 2000-01-01 plus a bit
  FILETIME write = fileTime(when), access = fileTime(when + 10'000'000ULL);
  // A null pointer leaves that time as it is, here the creation time. The access time is one
  // second later than the write time, so swapping the two would show.
  ASSERT_TRUE(SetFileTime(h, nullptr, &access, &write));
  FILETIME c, a, w;
  ASSERT_TRUE(GetFileTime(h, &c, &a, &w));
  EXPECT_EQ(ticks(w), when);
  EXPECT_EQ(ticks(a), when + 10'000'000ULL);
  EXPECT_NE(ticks(c), 0u);
  CloseHandle(h);
  struct stat st;
  ASSERT_EQ(stat(lin("f.txt").c_str(), &st), 0);
  // The time set was 1.234567 seconds into 2000. It is read from Linux after the close, so it must
  // have reached the file itself and closing must not have replaced it.
  EXPECT_EQ(st.st_mtim.tv_sec, 946'684'801);
  EXPECT_EQ(st.st_mtim.tv_nsec, 234'567'000);
  HANDLE reader = open(win("f.txt"), R, SR);
  EXPECT_FALSE(SetFileTime(reader, nullptr, nullptr, &write));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  CloseHandle(reader);
}

}  // namespace

// A killed writer's partial documents go; a living writer's, this
// process's and other names stay.
TEST_F(Files, PartialFilesOfWritersThatAreGone) {
  // Gets a process id that is known to be dead. The child leaves through _exit, so it runs none of
  // the test program's exit handlers, and waitpid reaps it, since an unreaped process still owns
  // its id.
  const pid_t child = fork();
  if (child == 0) _exit(0);
  int status = 0;
  waitpid(child, &status, 0);  // its id now names no process
  // The parent of the test process serves as the other living writer, and its id must protect a
  // partial file just as the process's own id does.
  const std::string gone = std::to_string(child), living = std::to_string(getppid()),
                    own = std::to_string(getpid());
  const struct {
    std::string name;
    bool stays;
  } cases[] = {
      {"report.pdf.part-" + gone + "-3", false},
      {"page-1.png.part-" + gone, false},
      {"report.pdf.part-" + living + "-1", true},
      {"report.pdf.part-" + own + "-2", true},
      {"report.pdf.part-" + gone + "-x", true},
      {"report.pdf.part-" + gone + "-3.pdf", true},
      {"report.pdf", true},
  };
  // A name qualifies only if it ends in .part- and a dead process id, optionally followed by a
  // dash and a number. The "-x" row fails at the number and the "-3.pdf" row has text after it, so
  // both stay although their process is gone.
  for (const auto& c : cases) put(c.name, "x");
  ZunRemoveDeadPartialFiles((win() + "\\").c_str());
  for (const auto& c : cases) EXPECT_EQ(exists(c.name), c.stays) << c.name;
}
