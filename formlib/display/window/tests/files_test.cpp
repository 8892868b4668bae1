// The file layer: reads of local files and URLs, writes, copies, the
// engine's version, the shell and directory listings.
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "engine_fixture.h"
#include "test_servers.h"

namespace {

using md10_test::readWholeFile;

// Leaves a file at path holding exactly these bytes. The length comes from the string, so embedded
// zeros are written too. A failed ASSERT_NE returns from this helper only, and the calling test
// carries on.
void writeLocal(const char* path, const std::string& bytes) {
  DWORD size = 0;
  const MdFile file = MdwOpenFile(path, &size, MD_OPEN_CREATE | MD_OPEN_WRITE, nullptr);
  ASSERT_NE(file, MD_FILE_FAILED);
  const MdFileTransfer transfer{file, const_cast<char*>(bytes.data()), static_cast<DWORD>(bytes.size())};
  EXPECT_EQ(MdwWriteFile(&transfer), static_cast<LONG>(bytes.size()));
  MdwCloseFile(file);
}

// Expects the named file to hold the six bytes "abc\0\r\n" and asks for ten. The buffer starts
// uninitialized, so the 0x1A in positions 6 to 9 has to come from the read itself, while the
// returned count stays at 6.
void expectShortReadFilled(const char* name) {
  DWORD size = 0;
  const MdFile file = MdwOpenFile(name, &size, MD_OPEN_READ, nullptr);
  ASSERT_NE(file, MD_FILE_FAILED) << name;
  EXPECT_EQ(size, 6u);
  BYTE buffer[10];
  const MdFileTransfer transfer{file, buffer, sizeof buffer};
  EXPECT_EQ(MdwReadFile(&transfer), 6) << name;
  EXPECT_EQ(std::memcmp(buffer, "abc\0\r\n", 6), 0);
  for (int i = 6; i < 10; ++i) EXPECT_EQ(buffer[i], 0x1A) << name << " " << i;
  EXPECT_EQ(MdwCloseReadFile(file), 0);
}

TEST(Files, ShortReadsLeaveTheFillByte) {
  writeLocal("C:\\six.bin", std::string("abc\0\r\n", 6));
  expectShortReadFilled("C:\\six.bin");
  // The explicit length keeps the zero byte and what follows it. The temporary stream closes at
  // the end of this statement, so the bytes are on disk before the URL is read.
  std::ofstream(zun_test::TestServers::get().file("six.bin"), std::ios::binary) << std::string("abc\0\r\n", 6);
  expectShortReadFilled(zun_test::TestServers::get().http("/files/six.bin").c_str());
  DWORD size = 0;
  EXPECT_EQ(MdwOpenFile("C:\\no such file.bin", &size, MD_OPEN_READ, nullptr), MD_FILE_FAILED);
  EXPECT_EQ(MdwOpenFile(zun_test::TestServers::get().http("/files/none.bin").c_str(), &size, MD_OPEN_READ, nullptr),
            MD_FILE_FAILED);
}

TEST(Files, SearchAndUrlJoinPassThrough) {
  writeLocal("C:\\found.txt", "x");
  char found[MAX_PATH] = {};
  const MdSearchRequest request{"C:\\", "found.txt", found, sizeof found, nullptr};
  // The answer is the length without the terminator, 12 for this path; a name that is not found
  // gives 0.
  EXPECT_EQ(MdwSearchPath(&request), std::strlen("C:\\found.txt"));
  EXPECT_STREQ(found, "C:\\found.txt");
  const MdSearchRequest missing{"C:\\", "missing.txt", found, sizeof found, nullptr};
  EXPECT_EQ(MdwSearchPath(&missing), 0u);
  char url[64];
  DWORD needed = 0;
  EXPECT_EQ(MdwMakeUrl("http://127.0.0.1/forms/", "a.smd", url, sizeof url, &needed, URA_MAKE_VERBATIM), URA_MAKE_OK);
  EXPECT_STREQ(url, "http://127.0.0.1/forms/a.smd");
  // The joined URL has 28 characters and needs 29 bytes with its terminator, so it fits in 64 but
  // not in 8.
  EXPECT_EQ(MdwMakeUrl("http://127.0.0.1/forms/", "a.smd", url, 8, &needed, URA_MAKE_VERBATIM), URA_MAKE_TOO_SMALL);
}

TEST(Files, CopyOntoAnExistingFileWithFailIfExistsAnswersZero) {
  writeLocal("C:\\from.txt", "new text");
  writeLocal("C:\\to.txt", "old text");
  // The result is 0 although nothing was copied, so only the contents show whether the target was
  // replaced. A missing source, in contrast, gives -1.
  EXPECT_EQ(MdwCopyFile("C:\\from.txt", "C:\\to.txt", TRUE), 0);
  EXPECT_EQ(readWholeFile("C:\\to.txt"), "old text");
  EXPECT_EQ(MdwCopyFile("C:\\from.txt", "C:\\to.txt", FALSE), 0);
  EXPECT_EQ(readWholeFile("C:\\to.txt"), "new text");
  EXPECT_EQ(MdwCopyFile("C:\\missing.txt", "C:\\to2.txt", TRUE), -1);
}

// An existing folder and a missing parent both answer 0, so the return value cannot tell whether
// the folder is there; the attributes can.
TEST(Files, CreateDirectoryAlwaysAnswersZero) {
  EXPECT_EQ(MdwCreateDirectory("C:\\made"), 0);
  EXPECT_EQ(MdwCreateDirectory("C:\\made"), 0);
  EXPECT_EQ(GetFileAttributesA("C:\\made") & FILE_ATTRIBUTE_DIRECTORY, FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(MdwCreateDirectory("C:\\no\\such\\parent"), 0);
}

TEST(Files, FileVersionIsTheModulesOwn) {
  HMODULE engine = LoadLibraryA("Q9TVMD10.DLL");
  ASSERT_NE(engine, nullptr);
  const HINSTANCE own = MdwState().instance;
  // The version and path calls follow the instance in the shared state, so it is swapped for the
  // loaded engine. The checks up to the restore are EXPECTs, which do not return early and leave
  // the swap in place, and the restore comes before FreeLibrary so that the state never keeps a
  // freed handle.
  MdwState().instance = engine;
  DWORD ms = 0, ls = 0;
  EXPECT_EQ(MdwGetFileVersion(&ms, &ls), 0);
  char path[MAX_PATH];
  EXPECT_GT(MdwGetModulePath(path, sizeof path), 0u);
  MdwState().instance = own;
  FreeLibrary(engine);
  EXPECT_NE(std::string(path).find("Q9TVMD10.DLL"), std::string::npos);
  FILE* readelf = popen("readelf -p .zunver " ZUN_TEST_BIN_DIR "/Q9TVMD10.so", "r");
  ASSERT_NE(readelf, nullptr);
  std::string out;
  char chunk[256];
  while (fgets(chunk, sizeof chunk, readelf)) out += chunk;
  pclose(readelf);
  const size_t at = out.find("FileVersion=");
  ASSERT_NE(at, std::string::npos) << out;
  unsigned v[4] = {};
  ASSERT_EQ(std::sscanf(out.c_str() + at, "FileVersion=%u.%u.%u.%u", &v[0], &v[1], &v[2], &v[3]), 4) << out;
  EXPECT_EQ(ms, (v[0] << 16) | v[1]);
  EXPECT_EQ(ls, (v[2] << 16) | v[3]);
}

TEST(Files, ShellExecuteRunsWithTheLockReleased) {
  const std::string work = ZUN_TEST_OUT_DIR "/md10_shell_" + std::to_string(getpid());
  mkdir(work.c_str(), 0755);
  const std::string script = work + "/record.sh", out = work + "/opened.txt";
  // The script appends its first argument as a line to opened.txt, which shows what URL the shell
  // command received.
  std::ofstream(script) << "printf '%s\\n' \"$1\" >> '" << out << "'\n";
  HKEY key = nullptr;
  ASSERT_EQ(
      RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Zun\\Layer", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
      ERROR_SUCCESS);
  const std::string command = "/bin/sh " + script;
  // The size of a REG_SZ value counts the terminating zero, hence the + 1.
  RegSetValueExA(key, "ShellOpenCommand", 0, REG_SZ, reinterpret_cast<const BYTE*>(command.c_str()),
                 static_cast<DWORD>(command.size() + 1));
  // The other thread waits for the lock and gets it while the shell runs.
  // A scheduler may let this thread take the lock back first, so the try
  // is repeated; a lock that stays held never lets it in.
  bool enteredMeanwhile = false;
  for (int attempt = 0; attempt < 20 && !enteredMeanwhile; ++attempt) {
    std::atomic<bool> entered{false};
    // Taken before the thread starts, so the other thread can enter only if MdwShellExecute lets
    // go of the lock.
    MdwEnterLock();
    std::thread other([&] {
      MdwEnterLock();
      entered = true;
      MdwLeaveLock();
    });
    // Gives the other thread time to reach the lock and wait there.
    Sleep(50);
    EXPECT_EQ(MdwShellExecute("http://127.0.0.1/page?a=1"), 0);
    // Must be read while this thread holds the lock again: after MdwLeaveLock the other thread
    // gets in anyway and the flag would prove nothing. The leave must in turn precede the join, or
    // both threads would wait forever.
    enteredMeanwhile = entered;
    MdwLeaveLock();
    other.join();
  }
  RegDeleteValueA(key, "ShellOpenCommand");
  RegCloseKey(key);
  EXPECT_TRUE(enteredMeanwhile);
  std::string opened;
  // The command may still be running after the call returns, so the file is polled for up to 100
  // times 50 ms, about five seconds.
  for (int i = 0; i < 100 && opened.empty(); ++i, Sleep(50)) opened = zun_test::TestServers::slurp(out);
  // Several attempts may each have added a line, so only the first is compared. Without a newline,
  // npos + 1 wraps to 0 and the comparison fails on an empty string.
  EXPECT_EQ(opened.substr(0, opened.find('\n') + 1), "http://127.0.0.1/page?a=1\n");
}

// The time of a file as find reports it in local time, "YYYY/MM/DD HH:MM:SS".
std::string findTime(const std::string& path) {
  const std::string command = "find '" + path + "' -maxdepth 0 -printf '%TY/%Tm/%Td %TH:%TM:%TS'";
  FILE* find = popen(command.c_str(), "r");
  char line[128] = {};
  if (find) {
    if (!fgets(line, sizeof line, find)) line[0] = 0;
    pclose(find);
  }
  // find prints the seconds with a fraction; the first 19 characters end at the whole seconds. If
  // find could not run, the result is empty.
  return std::string(line).substr(0, 19);
}

// Expects an absolute path: /tmp/x becomes Z:\tmp\x.
std::string windowsPath(std::string linux) {
  for (char& c : linux) {
    if (c == '/') c = '\\';
  }
  return "Z:" + linux;
}

TEST(Files, DirectoryListingMatchesFind) {
  const std::string dir = ZUN_TEST_OUT_DIR "/md10_listing_" + std::to_string(getpid());
  std::filesystem::remove_all(dir);  // an earlier run of the test in this process
  mkdir(dir.c_str(), 0755);
  std::ofstream(dir + "/a.txt", std::ios::binary);
  std::ofstream(dir + "/b.txt", std::ios::binary) << std::string(123, 'b');
  std::ofstream(dir + "/c.bin", std::ios::binary) << std::string(1234567, 'c');
  { std::ofstream(dir + "/huge.dat"); }  // made sparse
  // Extends the empty file to its full length without writing data, so a twelve-digit size costs
  // hardly any disk space.
  ASSERT_EQ(truncate((dir + "/huge.dat").c_str(), 123456789012LL), 0);
  mkdir((dir + "/sub").c_str(), 0755);
  // Points at the parent, which contains this folder again, so a listing that followed links would
  // go round in circles.
  ASSERT_EQ(symlink("..", (dir + "/up").c_str()), 0);
  const std::string folder = windowsPath(dir);
  const MdDirectoryDump dump{"C:\\listing.txt", folder.c_str(), "Dolm install directory"};
  ASSERT_EQ(MdwWriteDirectoryDump(&dump), 0);
  const std::string text = readWholeFile("C:\\listing.txt");
  const std::string head = "Dolm install directory\r\n\r\nDirectory : " + folder + "\r\n\r\n";
  ASSERT_EQ(text.substr(0, head.size()), head);
  // Sizes are right-aligned in 14 characters with commas between thousands; the 15 characters of
  // huge.dat push the rest of its line to the right.
  struct Row {
    const char* name;
    const char* sizeField;
  } rows[] = {{"a.txt", "             0"},
              {"b.txt", "           123"},
              {"c.bin", "     1,234,567"},
              {"huge.dat", "123,456,789,012"}};  // wider than the field: no digit lost
  for (const Row& r : rows) {
    const std::string line = findTime(dir + "/" + r.name) + "    " + r.sizeField + "    " + r.name + "\r\n";
    EXPECT_NE(text.find(line), std::string::npos) << line << text;
  }
  // The link is an entry, not a folder to enter.
  EXPECT_NE(text.find("    up\r\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("\\up\r\n"), std::string::npos) << text;
  // The subfolder gets its own section after the entries of its parent, and being empty it shows
  // the placeholder line.
  const std::string tail = "\r\nDirectory : " + folder + "\\sub\r\n\r\n(* none file *)\r\n\r\n";
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
  std::filesystem::remove_all(dir);
}

TEST(Files, ListingOfAMissingFolderFails) {
  DWORD size = 0;
  const MdFile file = MdwOpenFile("C:\\listing2.txt", &size, MD_OPEN_CREATE | MD_OPEN_WRITE, nullptr);
  ASSERT_NE(file, MD_FILE_FAILED);
  // The output file is open and valid here, so the -1 comes from the folder to be listed.
  EXPECT_EQ(MdwListDirectory("C:\\no such folder", reinterpret_cast<HANDLE>(file)), -1);
  MdwCloseFile(file);
  // The reverse case: the folder to list is the drive root, but the output file lies in a folder
  // that does not exist.
  const MdDirectoryDump dump{"C:\\no such folder\\x.txt", "C:\\", nullptr};
  EXPECT_EQ(MdwWriteDirectoryDump(&dump), -1);
}

}  // namespace
