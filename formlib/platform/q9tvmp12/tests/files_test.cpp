// Files, paths and URLs: path building and splitting (with 0x5C trail
// bytes), folders and temporary names, the resource finders on folder trees
// under drive C: and on a local HTTP server, and copies that must be whole.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "q9tvmp12/q9tvmp12.h"
#include "test_servers.h"

namespace {

namespace fs = std::filesystem;
using zun_test::TestServers;

// Writes files through the Linux file system and checks what the path functions, the finders and
// the copy function make of them through Windows calls. linuxPath and windowsPath give one
// relative name in both forms, which ties the two sides together. The fixture opens a context and
// empties C:\mp12 before each test, so tests share no files. MpGetLocalFile reports the place
// found and the file to open in two separate buffers. Copies run through the function table in the
// context, where a test can swap an entry and has to put it back before the next check.
const std::string kHyou = "\x95\x5C";  // "表": its trail byte is a backslash
// The second byte is 0x5C here too, so a search that goes byte by byte would take the middle of
// this character for a folder separator.
const std::string kSo = "\x83\x5C";    // "ソ"

// ZUN_HOME has to be set before the tests run, because a std::string cannot be built from the null
// pointer that getenv gives for an unset variable.
std::string home() { return std::getenv("ZUN_HOME"); }
// A file or folder under C:\mp12 in its Linux and its Windows form.
std::string linuxPath(const std::string& relative) { return home() + "/drive_c/mp12/" + relative; }
// Turns "tmp/page.ovl" into "C:\mp12\tmp\page.ovl". Changing single bytes does no harm to
// double-byte characters: a trail byte in code page 932 is 0x40 or higher, so it cannot be the
// slash 0x2F.
std::string windowsPath(const std::string& relative) {
  std::string path = "C:\\mp12\\" + relative;
  for (char& c : path) {
    if (c == '/') c = '\\';
  }
  return path;
}

// The parent folders are made first because an ofstream does not create them. The stream is a
// temporary that closes at the end of its statement, so the content is in the file before the
// caller's next call opens it.
void writeFile(const std::string& relative, const std::string& content) {
  const fs::path path = linuxPath(relative);
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

// Returns "<missing>" when the file cannot be opened, so that an absent file and an empty one,
// which gives "", compare as different. A read that succeeds with 0 bytes is the end of the file
// and ends the loop.
std::string readWindowsFile(const std::string& name) {
  HANDLE file = CreateFileA(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "<missing>";
  std::string content;
  char buffer[4096];
  DWORD got = 0;
  while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) content.append(buffer, got);
  CloseHandle(file);
  return content;
}

bool windowsFileExists(const std::string& name) { return GetFileAttributesA(name.c_str()) != INVALID_FILE_ATTRIBUTES; }

class Files : public ::testing::Test {
 protected:
  // The folder is removed and made again with just tmp in it, so nothing from an earlier test can
  // be found by a search. The two variables are unset because several tests set them with setenv
  // and leave them, and the environment lasts as long as the process.
  void SetUp() override {
    context_ = ExMpModOpen(&error_);
    ASSERT_NE(context_, nullptr);
    fs::remove_all(linuxPath(""));
    fs::create_directories(linuxPath("tmp"));
    unsetenv("DOLMDIR");
    unsetenv("DOLMTMP");
  }
  // Failures are cleared before the close, so that one still armed by a test cannot strike a call
  // the close makes.
  void TearDown() override {
    ZunTestClearFailures();
    ExMpModClose(context_);
  }
  std::string found(int result) { return result >= 0 ? std::string(found_) : "<failed>"; }
  EXMPTBL* context_ = nullptr;
  DWORD error_ = 0;
  // Receives the path or URL at which a finder found the resource.
  char found_[EXMP_PATH_SIZE] = "";
  // Receives the name to open: the same text as found_ when the file is used in place, or the path
  // of the copy.
  char local_[EXMP_PATH_SIZE] = "";
};

// The head is the length of the scheme and the host together, and 0 for a name that is no URL. The
// same check decides the separator, a slash for URLs and a backslash for the rest.
TEST_F(Files, UrlHeadsAndSeparators) {
  struct Case {
    const char* name;
    DWORD head;
    char separator;
  };
  const Case cases[] = {
      {"http://abcd/dir/a.ovl", 11, '/'}, {"HTTP://abcd;x/a", 11, '/'}, {"ftp://host", 10, '/'},
      {"hTtPs://h/x", 9, '/'},            {"gopher://g/", 10, '/'},     {"file://x/y", 8, '/'},
      {"C:\\forms\\a.ovl", 0, '\\'},       {"", 0, '\\'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExMpFilUrlCheck(c.name), c.head) << c.name;
    // Starts at a value no row expects, so a head of 0 must have been written by the call and
    // cannot be a leftover.
    DWORD head = 99;
    EXPECT_EQ(ExMpFilGetDirCode(c.name, &head), c.separator) << c.name;
    EXPECT_EQ(head, c.head) << c.name;
  }
  // Both pointers may be null: a null name counts as no URL, and the head is then not delivered.
  EXPECT_EQ(ExMpFilGetDirCode(nullptr, nullptr), '\\');
  EXPECT_EQ(ExMpFilGetPathCode(), ';');
  // A full path can be a URL, a server share, a drive path or a Linux path with a leading slash.
  // The result is 0 for full and -1 for relative, so it must not be read as a truth value.
  for (const char* full : {"http://h/a", "\\\\server\\share", "C:\\a", "/tmp/a"}) EXPECT_EQ(ExMpFilFullpathCheck(full), 0);
  for (const char* relative : {"a\\b", "a.ovl", "sub/a"}) EXPECT_EQ(ExMpFilFullpathCheck(relative), -1);
}

TEST_F(Files, JoiningAndSplittingPaths) {
  struct Join {
    const char *folder, *name, *extension, *result;
  };
  const std::string hyouFolder = "C:\\" + kHyou;  // ends in 0x5C, but as a trail byte
  // A separator is added when the folder does not end in one, and a dot when the extension does
  // not begin with one, so "txt" and ".txt" both give "a.txt". An empty name drops the extension,
  // and an empty folder adds no separator. The null result marks the row whose expected text is
  // put together in the loop.
  const Join joins[] = {
      {"C:\\f\\", "a", "txt", "C:\\f\\a.txt"},  {"C:\\f", "a", ".txt", "C:\\f\\a.txt"},
      {"C:\\f", "", "txt", "C:\\f\\"},          {"", "a", "", "a"},
      {"http://h/d", "a", "ovl", "http://h/d/a.ovl"}, {"http://h/d/", "a", "", "http://h/d/a"},
      {hyouFolder.c_str(), "a", "", nullptr},
  };
  for (const Join& j : joins) {
    char result[256];
    ExMpFilCreatePath(j.folder, j.name, j.extension, result);
    EXPECT_EQ(std::string(result), j.result ? std::string(j.result) : hyouFolder + "\\a") << j.folder;
  }

  struct Split {
    std::string path;
    int mode;
    std::string folder, name, extension;
  };
  // Mode 1 cuts the extension at the last dot, so "a.b.ovl" gives "a.b" and "ovl"; mode 0 leaves
  // it in the name. A folder without a name after it keeps its final backslash. The rows with
  // double-byte names need a search by characters: a byte search from the end would stop at the
  // 0x5C inside the last name and cut that character in two.
  const Split splits[] = {
      {"http://h/forms/a.ovl", 1, "http://h/forms", "a", "ovl"},
      {"C:\\forms\\", 1, "C:\\forms\\", "", ""},
      {"C:\\forms\\a.b.ovl", 1, "C:\\forms", "a.b", "ovl"},
      {"C:\\forms\\a.ovl", 0, "C:\\forms", "a.ovl", ""},
      {"a.ovl", 1, "", "a", "ovl"},
      {"C:/linux/style.ovl", 1, "C:/linux", "style", "ovl"},
      {"C:\\" + kSo + "\\" + kHyou + ".ovl", 1, "C:\\" + kSo, kHyou, "ovl"},
      {"C:\\d\\" + kHyou, 1, "C:\\d", kHyou, ""},
  };
  for (const Split& s : splits) {
    // Filled with "x" so that a part the path does not have must be emptied by the call. For
    // "a.ovl" the folder has to come back as "", not as it was.
    char folder[256] = "x", name[256] = "x", extension[256] = "x";
    ExMpFilSplitPath(s.path.c_str(), folder, name, extension, s.mode);
    EXPECT_EQ(folder, s.folder) << s.path;
    EXPECT_EQ(name, s.name) << s.path;
    EXPECT_EQ(extension, s.extension) << s.path;
  }
  // An empty path is the exception to that: it writes nothing, and the old content stays.
  char untouched[8] = "keep";
  ExMpFilSplitPath("", untouched, nullptr, nullptr, 1);
  EXPECT_STREQ(untouched, "keep");

  const char* list = "http://host:80/a;C:\\b;rel";
  char element[64];
  std::vector<std::string> elements;
  // The call copies one element and returns the start of the rest, or null after the last. The
  // element is therefore stored before the loop tests the pointer; testing first would lose "rel".
  // The colons in "host:80" and "C:" do not split.
  for (const char* rest = list; rest;) {
    rest = ExMpFilGetDirName(rest, element);
    elements.push_back(element);
  }
  EXPECT_EQ(elements, (std::vector<std::string>{"http://host:80/a", "C:\\b", "rel"}));
  EXPECT_EQ(ExMpFilGetDirName("", element), nullptr);
}

TEST_F(Files, ErrorClasses) {
  struct Case {
    DWORD error;
    int file, com;
  };
  // The two functions agree on the first eight codes and part on the last two: for 1 and 0 the
  // file function gives 4 and the other gives 0. A result of 4 from the file function is thus no
  // proof that an error occurred.
  const Case cases[] = {{39, 1, 1},  {112, 1, 1}, {8, 2, 2},    {1130, 2, 2}, {2, 3, 3},
                        {80, 3, 3},  {1809, 3, 3}, {63, 4, 4},  {1, 4, 0},    {0, 4, 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(ExMpFilErrorChk(c.error), c.file) << c.error;
    EXPECT_EQ(ExMpComErrorChk(c.error), c.com) << c.error;
  }
  EXPECT_EQ(ExMpFilSetContDownload(1, 2), 0);
}

TEST_F(Files, TemporaryFolderNamesAndFolders) {
  char path[EXMP_PATH_SIZE];
  setenv("DOLMTMP", "", 1);
  ASSERT_EQ(ExMpFilGetTempPath(path, &error_), 0);
  char system[EXMP_PATH_SIZE];
  GetTempPathA(sizeof system, system);
  EXPECT_STREQ(path, system);  // an empty DOLMTMP counts as not set
  setenv("DOLMTMP", windowsPath("tmp").c_str(), 1);
  ASSERT_EQ(ExMpFilGetTempPath(path, &error_), 0);
  EXPECT_EQ(std::string(path), windowsPath("tmp"));

  char name[EXMP_PATH_SIZE];
  // The call creates the file as well as naming it, which reserves the name. Callers that want
  // another name have to deal with this file.
  ASSERT_EQ(ExMpFilGetTempFile(path, "abc", name, &error_), 0);
  EXPECT_TRUE(windowsFileExists(name));
  EXPECT_EQ(ExMpFilGetTempFile(nullptr, "abc", name, &error_), -1);

  const std::string tree = windowsPath("tree");
  ASSERT_EQ(ExMpFilCreateDirectory(tree.c_str(), &error_), 0);
  EXPECT_EQ(ExMpFilCreateDirectory(tree.c_str(), &error_), -1);
  EXPECT_EQ(error_, static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(ExMpFilCheckDir(tree.c_str(), &error_), 0);
  // Two files that match the pattern, and one a level deeper. The deeper one must not appear in
  // the listing, and it makes the later delete work through a folder that has a filled subfolder.
  writeFile("tree/one.txt", "1");
  writeFile("tree/two.txt", "2");
  writeFile("tree/sub/deep.txt", "3");
  // An existing path is not enough: a plain file is refused as a folder.
  EXPECT_EQ(ExMpFilCheckDir(windowsPath("tree/one.txt").c_str(), &error_), -1);

  char entry[MAX_PATH];
  std::vector<std::string> names;
  HANDLE find = ExMpFilFindFirstFile((tree + "\\*.txt").c_str(), entry, &error_);
  ASSERT_NE(find, nullptr);
  // The first call has already delivered a name, so the name is stored before the next one is
  // asked for.
  do names.push_back(entry);
  while (ExMpFilFindNextFile(find, entry, &error_));
  // The call that finds no further file also empties the name, so the last match does not linger
  // in the buffer.
  EXPECT_STREQ(entry, "");
  EXPECT_TRUE(ExMpFilFindClose(find, &error_));
  // The order in which a folder lists its files is not fixed, so the names are sorted before they
  // are compared.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"one.txt", "two.txt"}));
  // A search without a match gives a null handle here, unlike the Windows call, which gives
  // INVALID_HANDLE_VALUE.
  EXPECT_EQ(ExMpFilFindFirstFile((tree + "\\*.none").c_str(), entry, &error_), nullptr);
  EXPECT_NE(error_, 0u);

  ASSERT_EQ(ExMpFilDeleteDirectory(tree.c_str(), &error_), 0);
  EXPECT_FALSE(fs::exists(linuxPath("tree")));
  EXPECT_EQ(ExMpFilDeleteDirectory(tree.c_str(), &error_), -1);
}

TEST_F(Files, FindingResourcesAlongFolderLists) {
  writeFile("a/x.ovl", "ax");
  writeFile("b/y.ovl", "by");
  writeFile("b/sub/w.ovl", "bw");
  writeFile("dolm/z.ovl", "dz");
  // One folder is written without a final backslash and one with it. Both must work, and the path
  // found in the second must hold a single backslash before the file name.
  const std::string list = windowsPath("a") + ";" + windowsPath("b") + "\\";
  // The variable holds a list like the argument does. Its first folder does not exist and has to
  // be passed over, not end the search.
  setenv("DOLMDIR", (windowsPath("nothing") + ";" + windowsPath("dolm")).c_str(), 1);

  EXPECT_EQ(MpFindFile(context_, list.c_str(), "y.ovl", found_, 0, &error_), 1);
  EXPECT_EQ(std::string(found_), windowsPath("b\\y.ovl"));
  EXPECT_EQ(MpFindFile(context_, list.c_str(), "sub\\w.ovl", found_, 0, &error_), 1);
  EXPECT_EQ(std::string(found_), windowsPath("b\\sub\\w.ovl"));
  EXPECT_EQ(MpFindFile(context_, list.c_str(), "z.ovl", found_, 0, &error_), 0);  // flags 0: no DOLMDIR
  EXPECT_EQ(MpFindFile(context_, list.c_str(), "z.ovl", found_, EXMP_FIND_DOLMDIR, &error_), 1);
  EXPECT_EQ(std::string(found_), windowsPath("dolm\\z.ovl"));
  // A full path that is not there is not looked for along the lists.
  EXPECT_EQ(MpFindFile(context_, list.c_str(), "C:\\nowhere\\x.ovl", found_, 0, &error_), 0);
  EXPECT_EQ(MpFindFile(context_, list.c_str(), windowsPath("a\\x.ovl").c_str(), found_, 0, &error_), 1);
  // A null list and an empty one are both accepted, and finding nothing returns 0, not an error
  // value.
  EXPECT_EQ(MpFindFile(context_, nullptr, "x.ovl", found_, EXMP_FIND_NO_BARE_NAME, &error_), 0);
  EXPECT_EQ(MpFindFile(context_, "", "missing.ovl", found_, 0, &error_), 0);
}

TEST_F(Files, LocalFilesCopiedOrUsedInPlace) {
  writeFile("forms/page.ovl", "overlay bytes");
  // Folder arrays end with a null pointer, so the calls need no count.
  const char* folders[] = {"", nullptr};
  const std::string formsFolder = windowsPath("forms");
  const char* formFolders[] = {formsFolder.c_str(), nullptr};
  const std::string tmp = windowsPath("tmp");

  // The file exists in forms, but the one folder given is empty text and does not lead there, so
  // the result is -1.
  EXPECT_EQ(MpGetLocalFile(context_, folders, "page.ovl", nullptr, found_, tmp.c_str(), nullptr, local_, 0, &error_), -1);
  // The name and the extension come apart and are joined before the search. Without the copy flag
  // the result is 0 and the found file itself is the one to open.
  ASSERT_EQ(MpGetLocalFile(context_, formFolders, "page", "ovl", found_, tmp.c_str(), nullptr, local_,
                           EXMP_FIND_KEEP_EXTENSION, &error_),
            0);
  EXPECT_EQ(std::string(found_), windowsPath("forms\\page.ovl"));
  EXPECT_STREQ(local_, found_);

  // Always copy: under its own name, an earlier copy replaced.
  writeFile("tmp/page.ovl", "stale");
  ASSERT_EQ(MpGetLocalFile(context_, formFolders, "page.ovl", nullptr, found_, tmp.c_str(), nullptr, local_,
                           EXMP_FIND_ALWAYS_COPY, &error_),
            1);
  EXPECT_EQ(std::string(local_), windowsPath("tmp\\page.ovl"));
  EXPECT_EQ(readWindowsFile(local_), "overlay bytes");

  // With a prefix (of which temporary names take three letters): a fresh
  // unique name, keeping the requested extension.
  ASSERT_EQ(MpGetLocalFile(context_, formFolders, "page.ovl", nullptr, found_, tmp.c_str(), "mpvd", local_,
                           EXMP_FIND_ALWAYS_COPY | EXMP_FIND_KEEP_EXTENSION, &error_),
            1);
  const std::string prefixed = local_;
  // A search from the end that is limited to position 0 matches just at the start, so this asks
  // whether the path begins with the folder and the shortened prefix.
  EXPECT_EQ(prefixed.rfind(windowsPath("tmp\\mpv"), 0), 0u) << prefixed;
  EXPECT_EQ(prefixed.substr(prefixed.size() - 4), ".ovl");
  EXPECT_EQ(readWindowsFile(prefixed), "overlay bytes");
  ASSERT_EQ(MpGetLocalFile(context_, formFolders, "page.ovl", nullptr, found_, tmp.c_str(), "mpvd", local_,
                           EXMP_FIND_ALWAYS_COPY, &error_),
            1);
  EXPECT_NE(std::string(local_), prefixed);
  EXPECT_EQ(readWindowsFile(local_), "overlay bytes");
  size_t leftovers = 0;
  for (const auto& e : fs::directory_iterator(linuxPath("tmp"))) leftovers += e.path().extension() == ".tmp" ? 0 : 1;
  EXPECT_EQ(leftovers, 3u);  // page.ovl and the two prefixed copies, no empty temporary files

  // A copy into the found file's own folder would delete the file itself.
  ASSERT_EQ(MpGetLocalFile(context_, formFolders, "page.ovl", nullptr, found_, formsFolder.c_str(), nullptr, local_,
                           EXMP_FIND_ALWAYS_COPY, &error_),
            0);
  // The return value alone would not show a damaged source, so its content is read again.
  EXPECT_EQ(readWindowsFile(windowsPath("forms\\page.ovl")), "overlay bytes");

  // A folder list longer than the context's list area is refused, not cut.
  const std::string longFolder(9000, 'f');
  const char* tooMany[] = {longFolder.c_str(), longFolder.c_str(), nullptr};
  EXPECT_EQ(MpGetLocalFile(context_, tooMany, "page.ovl", nullptr, found_, tmp.c_str(), nullptr, local_, 0, &error_), -1);
  EXPECT_EQ(error_, static_cast<DWORD>(ERROR_FILENAME_EXCED_RANGE));
}

// The context's URL options are hidden for a call with use options 0 and
// come back, but for the fields the library writes.
TEST_F(Files, HiddenOptionsComeBack) {
  writeFile("a/x.ovl", "ax");
  UraUrlOptions options{};
  options.ServerBaseName = "http://server/cgi/";
  // A value other than the one expected afterwards, so the check below sees that the library wrote
  // the field.
  options.NameKind = 7;
  ExMpModSetUrapara(context_, &options);
  LPSTR filePart = nullptr;
  ASSERT_EQ(ExMpFilUrlSearchPath(context_, nullptr, windowsPath("a\\x.ovl").c_str(), nullptr, EXMP_PATH_SIZE, found_,
                                 &filePart, 0, &error_),
            0);
  EXPECT_STREQ(options.ServerBaseName, "http://server/cgi/");
  EXPECT_EQ(options.NameKind, URA_NAME_LOCAL);
  // The context holds the address of the options, not a copy. They are a local variable, so the
  // context has to let go of them before the test ends and TearDown closes it.
  ExMpModSetUrapara(context_, nullptr);
}

// These are globals because the table takes plain function pointers, which carry no data of their
// own. They must be set before the replacement is put in the table.
decltype(&UraWriteFile) realWrite = nullptr;
decltype(&UraReadFile) realRead = nullptr;
// Asked for 4,096 bytes it writes 4,095 and still reports success, so the shortfall shows only in
// the count handed back. A count of 0 is passed on as it is, since 0 - 1 would wrap to the largest
// DWORD.
BOOL writeAllButOne(UraHandle file, LPCVOID buffer, DWORD count, LPDWORD written, LPOVERLAPPED overlapped) {
  return realWrite(file, buffer, count > 0 ? count - 1 : 0, written, overlapped);
}
// Gives one byte less than was asked for at every read, though the file has more. The copy has to
// notice this and not take the bytes it got for the whole file.
BOOL readAllButOne(UraHandle file, LPVOID buffer, DWORD count, LPDWORD got, LPOVERLAPPED overlapped) {
  return realRead(file, buffer, count > 0 ? count - 1 : 0, got, overlapped);
}

TEST_F(Files, CopiesMustBeWhole) {
  writeFile("src.bin", std::string(100000, 'q'));
  const std::string source = windowsPath("src.bin"), copy = windowsPath("copy.bin");
  ASSERT_EQ(ExMpFilDownLoad(context_, source.c_str(), 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, copy.c_str(), &error_), 0);
  EXPECT_EQ(readWindowsFile(copy), std::string(100000, 'q'));
  writeFile("empty.bin", "");
  // A copy of nothing is a success. The check below gets "" and not "<missing>", which shows that
  // the empty target was really created.
  ASSERT_EQ(ExMpFilDownLoad(context_, windowsPath("empty.bin").c_str(), 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            windowsPath("empty-copy.bin").c_str(), &error_),
            0);
  EXPECT_EQ(readWindowsFile(windowsPath("empty-copy.bin")), "");

  realWrite = context_->urlBinding->writeFile;
  context_->urlBinding->writeFile = writeAllButOne;
  // The target still holds the good copy from above. After the failed write it must be gone, so
  // that no caller can take a partial file for a whole one.
  EXPECT_EQ(ExMpFilDownLoad(context_, source.c_str(), 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, copy.c_str(), &error_), -1);
  EXPECT_EQ(error_, static_cast<DWORD>(ERROR_DISK_FULL));
  EXPECT_FALSE(windowsFileExists(copy));
  // The real function goes back before the read case, so that the next failure can come from the
  // short reads alone.
  context_->urlBinding->writeFile = realWrite;

  realRead = context_->urlBinding->readFile;
  context_->urlBinding->readFile = readAllButOne;
  EXPECT_EQ(ExMpFilDownLoad(context_, source.c_str(), 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, copy.c_str(), &error_), -1);
  EXPECT_FALSE(windowsFileExists(copy));
  context_->urlBinding->readFile = realRead;

  EXPECT_EQ(ExMpFilDownLoad(context_, windowsPath("none.bin").c_str(), 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                            copy.c_str(), &error_),
            -1);
  EXPECT_EQ(error_, static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST_F(Files, ResourcesByUrl) {
  TestServers& servers = TestServers::get();
  // The stream closes at the end of this statement, so the server has the whole file to send when
  // the first request arrives.
  std::ofstream(servers.file("form.ovl"), std::ios::binary) << "overlay from the server";
  const std::string folder = servers.http("/files");
  const char* folders[] = {folder.c_str(), nullptr};
  const std::string tmp = windowsPath("tmp");

  // Without the download flag a URL is treated like a file used in place: the result is 0, and the
  // URL itself is the name to open.
  ASSERT_EQ(MpGetLocalFile(context_, folders, "form.ovl", nullptr, found_, tmp.c_str(), nullptr, local_,
                           EXMP_FIND_KEEP_EXTENSION, &error_),
            0);
  EXPECT_EQ(std::string(found_), folder + "/form.ovl");
  EXPECT_STREQ(local_, found_);

  ASSERT_EQ(MpGetLocalFile(context_, folders, "form", "ovl", found_, tmp.c_str(), nullptr, local_, EXMP_FIND_DOWNLOAD,
                           &error_),
            1);
  EXPECT_EQ(std::string(local_), windowsPath("tmp\\form.ovl"));
  // Compared with what curl fetches from the same URL, so the check does not depend on the
  // library's own reading.
  EXPECT_EQ(readWindowsFile(local_), servers.curl(folder + "/form.ovl"));

  ASSERT_EQ(MpGetLocalFile(context_, folders, "form.ovl", nullptr, found_, tmp.c_str(), "mpvd", local_,
                           EXMP_FIND_DOWNLOAD | EXMP_FIND_KEEP_EXTENSION, &error_),
            1);
  EXPECT_EQ(std::string(local_).rfind(windowsPath("tmp\\mpv"), 0), 0u) << local_;
  EXPECT_EQ(readWindowsFile(local_), "overlay from the server");

  EXPECT_EQ(MpGetLocalFile(context_, folders, "missing.ovl", nullptr, found_, tmp.c_str(), nullptr, local_,
                           EXMP_FIND_DOWNLOAD | EXMP_FIND_NO_BARE_NAME, &error_),
            -1);
  // A single URL can stand as the whole folder list, and the name is joined to it as with a folder
  // on the drive.
  EXPECT_EQ(MpFindFile(context_, folder.c_str(), "form.ovl", found_, EXMP_FIND_NO_OPTIONS, &error_), 1);
}

}  // namespace
