// The C runtime's files: text mode translates line ends both ways and stops
// at Ctrl-Z, binary mode passes bytes through, share flags bind other opens.
#include "w32crt/crt.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "w32base/w32base.h"

namespace {

std::string lin(const std::string& name) { return std::string(std::getenv("ZUN_HOME")) + "/drive_c/" + name; }

std::string contents(const std::string& name) {
  std::ifstream in(lin(name), std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The stream is a temporary, destroyed at the end of the statement, so the bytes are flushed and
// the file closed before a test opens it.
void put(const std::string& name, const std::string& bytes) {
  std::ofstream(lin(name), std::ios::binary | std::ios::trunc) << bytes;
}

// What nkf makes of a file's line ends: "(CRLF)", "(LF)" ...
std::string nkfGuess(const std::string& path) {
  int fds[2];
  if (pipe(fds) != 0) return "";
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], 1);
    close(fds[0]);
    close(fds[1]);
    execlp("nkf", "nkf", "--guess", path.c_str(), static_cast<char*>(nullptr));
    // Reached only when execlp fails. _exit ends the child without running the exit handlers or
    // flushing the stdio buffers it copied from the test process.
    _exit(127);
  }
  // The parent has to drop its write end, or the read loop would never see the end of the pipe.
  close(fds[1]);
  std::string text;
  char buffer[256];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
  close(fds[0]);
  // Waiting comes after the pipe is drained, since a child blocked on a full pipe would never
  // exit.
  waitpid(pid, nullptr, 0);
  return text;
}

TEST(CrtFiles, TextWritesCrLfAndBinaryWritesBytes) {
  int fd = _open("C:\\text.txt", _O_WRONLY | _O_CREAT | _O_TRUNC, _S_IREAD | _S_IWRITE);  // text by default
  ASSERT_GE(fd, 3);
  EXPECT_EQ(_write(fd, "one\ntwo\n\n", 9), 9) << "the caller's bytes are counted";
  EXPECT_EQ(_close(fd), 0);
  EXPECT_EQ(contents("text.txt"), "one\r\ntwo\r\n\r\n");
  EXPECT_NE(nkfGuess(lin("text.txt")).find("(CRLF)"), std::string::npos) << nkfGuess(lin("text.txt"));

  fd = _open("C:\\binary.dat", _O_WRONLY | _O_CREAT | _O_TRUNC | _O_BINARY, _S_IREAD | _S_IWRITE);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(_write(fd, "a\nb\r\n", 5), 5);
  // _setmode returns the mode it replaces. The first five bytes stay as written, and only the
  // later "c\n" grows to "c\r\n".
  EXPECT_EQ(_setmode(fd, _O_TEXT), _O_BINARY);
  EXPECT_EQ(_write(fd, "c\n", 2), 2);
  _close(fd);
  EXPECT_EQ(contents("binary.dat"), "a\nb\r\nc\r\n");

  fd = _open("C:\\text.txt", _O_WRONLY | _O_APPEND | _O_TEXT, 0);
  ASSERT_GE(fd, 0);
  // The seek to the start is deliberate: without append mode, "end" would overwrite "one".
  _lseek(fd, 0, SEEK_SET);
  _write(fd, "end\n", 4);
  _close(fd);
  EXPECT_EQ(contents("text.txt"), "one\r\ntwo\r\n\r\nend\r\n") << "appending writes at the end";
}

// Text reading with every buffer size, so that a CR falls at the end of a
// read: CR LF is LF, a lone CR stays, Ctrl-Z ends the file.
TEST(CrtFiles, TextReadsLineEndsAndStopsAtCtrlZ) {
  // The literal is split because the hex escape would otherwise swallow the "af" of "after". The
  // file has 23 bytes: 17 before Ctrl-Z, Ctrl-Z itself and 5 after it.
  put("in.txt", std::string("l1\r\nl2\rx\r\n\r\r\nlast\x1a"
                            "after"));
  // In "\r\r\n" the first CR stays and only the second joins the LF, which leaves "\r\n".
  const std::string expected = "l1\nl2\rx\n\r\nlast";
  // Sizes run from one byte, where each CR ends a read, to 24, which holds the whole file at once.
  for (unsigned size = 1; size <= 24; ++size) {
    const int fd = _open("C:\\in.txt", _O_RDONLY | _O_TEXT, 0);
    ASSERT_GE(fd, 0);
    std::string got;
    std::vector<char> buffer(size);
    for (int n; (n = _read(fd, buffer.data(), size)) > 0;) got.append(buffer.data(), static_cast<size_t>(n));
    EXPECT_EQ(got, expected) << "reads of " << size;
    // End of file is reported although raw bytes remain after Ctrl-Z.
    EXPECT_EQ(_eof(fd), 1);
    EXPECT_EQ(_read(fd, buffer.data(), size), 0) << "nothing after Ctrl-Z";
    _close(fd);
  }
  const int fd = _open("C:\\in.txt", _O_RDONLY | _O_BINARY, 0);
  char raw[64];
  EXPECT_EQ(_read(fd, raw, sizeof raw), 23) << "binary mode reads everything";
  EXPECT_EQ(_lseek(fd, 2, SEEK_SET), 2);
  // Offset 2 is the CR of the first line end. A one-byte text read there must look ahead to the LF
  // to give a single '\n'.
  EXPECT_EQ(_setmode(fd, _O_TEXT), _O_BINARY);
  EXPECT_EQ(_read(fd, raw, 1), 1);
  EXPECT_EQ(raw[0], '\n');
  _close(fd);
}

TEST(CrtFiles, StreamsInTextAndBinaryMode) {
  FILE* out = _fsopen("C:\\stream.txt", "wt", _SH_DENYWR);
  ASSERT_NE(out, nullptr);
  std::fprintf(out, "%s\n%d\n", "\x93\xfa\x96\x7b", 42);
  // Another open for writing is refused while this one denies it; reading is not.
  EXPECT_EQ(_open("C:\\stream.txt", _O_WRONLY, 0), -1);
  EXPECT_EQ(zun_crt_errno(), ZUN_CRT_EACCES);
  // The reader denies nothing, because a share mode that denied writing would clash with the
  // writer still open.
  const int reader = _sopen("C:\\stream.txt", _O_RDONLY, _SH_DENYNO, 0);
  EXPECT_GE(reader, 0);
  _close(reader);
  // Closing flushes the buffered output, so the bytes on disk are compared only after it.
  EXPECT_EQ(std::fclose(out), 0);
  EXPECT_EQ(contents("stream.txt"), "\x93\xfa\x96\x7b\r\n42\r\n");

  char line[64];
  FILE* text = zun_crt_fopen("C:\\stream.txt", "r");
  ASSERT_NE(text, nullptr);
  ASSERT_NE(std::fgets(line, sizeof line, text), nullptr);
  EXPECT_STREQ(line, "\x93\xfa\x96\x7b\n");
  std::fclose(text);
  FILE* binary = zun_crt_fopen("C:\\stream.txt", "rb");
  ASSERT_NE(binary, nullptr);
  ASSERT_NE(std::fgets(line, sizeof line, binary), nullptr);
  EXPECT_STREQ(line, "\x93\xfa\x96\x7b\r\n");
  std::fclose(binary);

  FILE* append = zun_crt_fopen("C:\\stream.txt", "a+t");
  ASSERT_NE(append, nullptr);
  std::fputs("more\n", append);
  std::fclose(append);
  EXPECT_EQ(contents("stream.txt"), "\x93\xfa\x96\x7b\r\n42\r\nmore\r\n");
}

TEST(CrtFiles, FailuresSetTheRuntimesErrno) {
  // The file must exist, so that the exclusive create collides with it and the bad flags and modes
  // fail for themselves, not for a missing file.
  put("exists.txt", "x");
  struct Case {
    const char* what;
    // Stream cases turn a null FILE* into -1, so one check serves descriptors and streams alike.
    std::function<int()> call;
    int error;
  } cases[] = {
      {"missing", [] { return _open("C:\\missing.txt", _O_RDONLY, 0); }, ZUN_CRT_ENOENT},
      {"exclusive create of an existing file",
       [] { return _open("C:\\exists.txt", _O_WRONLY | _O_CREAT | _O_EXCL, _S_IREAD | _S_IWRITE); }, ZUN_CRT_EEXIST},
      {"bad share flag", [] { return _sopen("C:\\exists.txt", _O_RDONLY, 0x99, 0); }, ZUN_CRT_EINVAL},
      {"text and binary", [] { return _open("C:\\exists.txt", _O_RDONLY | _O_TEXT | _O_BINARY, 0); }, ZUN_CRT_EINVAL},
      {"read of a closed number", [] { return _read(999, nullptr, 0); }, ZUN_CRT_EBADF},
      {"close of a closed number", [] { return _close(999); }, ZUN_CRT_EBADF},
      {"bad stream mode", [] { return zun_crt_fopen("C:\\exists.txt", "x") ? 0 : -1; }, ZUN_CRT_EINVAL},
      {"text and binary stream", [] { return zun_crt_fopen("C:\\exists.txt", "rtb") ? 0 : -1; }, ZUN_CRT_EINVAL},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.call(), -1) << c.what;
    // The error is read straight after the call, before another runtime call can change it.
    EXPECT_EQ(zun_crt_errno(), c.error) << c.what;
  }

  // A file made without _S_IWRITE is read-only.
  const int fd = _open("C:\\readonly.txt", _O_WRONLY | _O_CREAT, _S_IREAD);
  // The descriptor is open for writing even though the file is created read-only; the attribute is
  // checked once it is closed.
  ASSERT_GE(fd, 0);
  _close(fd);
  EXPECT_TRUE(GetFileAttributesA("C:\\readonly.txt") & FILE_ATTRIBUTE_READONLY);
  // It goes, so that a later run of the test can make it again.
  SetFileAttributesA("C:\\readonly.txt", FILE_ATTRIBUTE_NORMAL);
  EXPECT_TRUE(DeleteFileA("C:\\readonly.txt"));
}

}  // namespace

TEST(CrtStat, DescribesFilesAndFoldersByWindowsAndLinuxPath) {
  const std::string linux = std::string(std::getenv("ZUN_HOME")) + "/drive_c/stat-test.txt";
  {
    // Binary mode through the host's library gives exactly five bytes, the size expected below for
    // both spellings of the path.
    FILE* f = std::fopen(linux.c_str(), "wb");
    std::fputs("12345", f);
    std::fclose(f);
  }
  struct _stat info;
  ASSERT_EQ(_stat("C:\\stat-test.txt", &info), 0);
  EXPECT_EQ(info.st_size, 5);
  // Masking with both type bits proves that the file bit is set and the folder bit is not.
  EXPECT_EQ(info.st_mode & (_S_IFREG | _S_IFDIR), _S_IFREG);
  EXPECT_NE(info.st_mode & _S_IWRITE, 0);
  ASSERT_EQ(_stat(linux.c_str(), &info), 0);
  EXPECT_EQ(info.st_size, 5);
  ASSERT_EQ(_stat("C:\\", &info), 0);
  EXPECT_EQ(info.st_mode & _S_IFDIR, _S_IFDIR);
  EXPECT_EQ(_stat("C:\\no-such-file", &info), -1);
  EXPECT_EQ(zun_crt_errno(), ZUN_CRT_ENOENT);
  // The pattern would match stat-test.txt, so this shows that wildcards are not expanded.
  EXPECT_EQ(_stat("C:\\stat-*.txt", &info), -1);
}

TEST(CrtPaths, AccessModes) {
  const std::string folder = std::string(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + "/crt_access";
  std::filesystem::create_directories(folder);
  const std::string file = folder + "/ro.txt";
  std::ofstream(file) << "x";
  // Mode 4 asks for reading, 0 for existence and 2 for writing.
  EXPECT_EQ(_access(file.c_str(), 4), 0);
  EXPECT_EQ(_access(file.c_str(), 0), 0);
  ASSERT_TRUE(SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(_access(file.c_str(), 2), -1);
  EXPECT_EQ(zun_crt_errno(), ZUN_CRT_EACCES);
  // Clearing the attribute lets a later run write the same file again.
  SetFileAttributesA(file.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(_access((folder + "/none.txt").c_str(), 4), -1);
  EXPECT_EQ(zun_crt_errno(), ZUN_CRT_ENOENT);
}

// The rows fix the edge cases: only the last dot starts the extension, a dot inside a folder name
// doesn't count, a bare trailing dot is an extension, either slash ends the folder, and a drive
// may stand without one. Parts that are absent come back as empty strings.
TEST(CrtPaths, SplitPath) {
  const struct {
    const char *path, *drive, *dir, *fname, *ext;
  } cases[] = {
      {"C:\\forms\\a.b.smd", "C:", "\\forms\\", "a.b", ".smd"},
      {"forms/list", "", "forms/", "list", ""},
      {"x.", "", "", "x", "."},
      {"D:name.txt", "D:", "", "name", ".txt"},
      {"\\dir.v\\file", "", "\\dir.v\\", "file", ""},
  };
  for (const auto& c : cases) {
    char drive[_MAX_DRIVE], dir[_MAX_DIR], fname[_MAX_FNAME], ext[_MAX_EXT];
    _splitpath(c.path, drive, dir, fname, ext);
    EXPECT_STREQ(drive, c.drive) << c.path;
    EXPECT_STREQ(dir, c.dir) << c.path;
    EXPECT_STREQ(fname, c.fname) << c.path;
    EXPECT_STREQ(ext, c.ext) << c.path;
  }
}
