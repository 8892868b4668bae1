// The registry: values and keys through the API, the store file they leave,
// second processes on the same store, and damaged files.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <set>
#include <thread>

#include "registry_helpers.h"
#include "w32base/w32base.h"

namespace {

using regtest::Child;
using regtest::hex;

// "表" in CP932 ends in 0x5C, the byte of a backslash.
const std::string kHyou = "\x95\x5c";
// "明朝" and full-width "Ａ"/"ａ" in CP932.
const std::string kMincho = "\x96\xbe\x92\xa9";
// The same letter in both cases, each as two bytes, for checking that names are compared by
// characters and not only by ASCII letters.
const std::string kFullA = "\x82\x60", kFullSmallA = "\x82\x81";

// Each root key has a text file of its own, named after it. The tests read it to see what a write
// left, and replace it to play the part of another writer or a damaged disk.
std::string hivePath(const char* root) { return regtest::home() + "/registry/" + root + ".reg"; }

// Creates missing parents as well, and opens the key if it exists. The caller has to close the
// handle. The check doesn't return early, so after a failure the caller goes on with a null key
// and its next call fails too.
HKEY createKey(const std::string& path, HKEY root = HKEY_CURRENT_USER) {
  HKEY key = nullptr;
  EXPECT_EQ(RegCreateKeyExA(root, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr), ERROR_SUCCESS)
      << path;
  return key;
}

// Stores exactly the bytes given and adds no closing zero, so a test that wants one has to include
// it in the data.
LONG setValue(HKEY key, const std::string& name, DWORD type, const std::string& data) {
  return RegSetValueExA(key, name.c_str(), 0, type, reinterpret_cast<const BYTE*>(data.data()),
                        static_cast<DWORD>(data.size()));
}

// Asks for the size first and then for the data. The type is filled by the second call, and a null
// name reads the default value.
std::string queryValue(HKEY key, const char* name, DWORD* type = nullptr) {
  DWORD size = 0;
  EXPECT_EQ(RegQueryValueExA(key, name, nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
  std::string data(size, '\0');
  EXPECT_EQ(RegQueryValueExA(key, name, nullptr, type, reinterpret_cast<BYTE*>(data.data()), &size), ERROR_SUCCESS);
  return data;
}

// The data is a std::string because many values contain zero bytes; an empty name stands for the
// key's default value.
struct TypedValue {
  const char* label;
  std::string name;
  DWORD type;
  std::string data;
};

// Values that every path through the file must give back byte for byte.
std::vector<TypedValue> everyKindOfValue() {
  // The explicit lengths keep the zeros inside the literals. Several entries don't fit their type
  // on purpose: a string without its zero, one with two, a number of three bytes, and bytes that
  // aren't valid CP932. Such data can't be written in the plain form for its type and still come
  // back unchanged.
  return {
      {"none", "none", REG_NONE, std::string("\x00\x01", 2)},
      {"plain string", "sz", REG_SZ, std::string("C:\\dir \"q\"\0", 11)},
      {"Japanese string", "jp", REG_SZ, kMincho + kHyou + std::string("\0", 1)},
      {"string without zero", "sz-no-zero", REG_SZ, "abc"},
      {"string with bad CP932", "sz-bad", REG_SZ, std::string("\x81\x20\xff\n\0", 5)},
      {"string with two zeros", "sz-00", REG_SZ, std::string("a\0b\0", 4)},
      {"empty string", "sz-empty", REG_SZ, ""},
      {"expand string", "expand", REG_EXPAND_SZ, std::string("%TEMP%\\x\0", 9)},
      {"binary", "bin", REG_BINARY, std::string("\x00\xff\x10\x80", 4)},
      {"long binary", "bin-long", REG_BINARY, std::string(300, '\xab')},
      {"dword", "dword", REG_DWORD, std::string("\x78\x56\x34\x12", 4)},
      {"short dword", "dword-3", REG_DWORD, std::string("\x01\x02\x03", 3)},
      {"big-endian dword", "be", REG_DWORD_BIG_ENDIAN, std::string("\x12\x34\x56\x78", 4)},
      {"link", "link", REG_LINK, std::string("\x5c\x00R\x00", 4)},
      {"multi string", "multi", REG_MULTI_SZ,
       std::string("a\0"
                   "bc\0\0",
                   6)},
      {"resource list", "rl", REG_RESOURCE_LIST, std::string("\x01\x00\x00\x00", 4)},
      {"full descriptor", "frd", REG_FULL_RESOURCE_DESCRIPTOR, std::string("\x02\x00", 2)},
      {"requirements list", "rrl", REG_RESOURCE_REQUIREMENTS_LIST, std::string("\x03", 1)},
      {"default value", "", REG_SZ, std::string("default\0", 8)},
      {"Japanese name", kMincho + kHyou, REG_DWORD, std::string("\x01\x00\x00\x00", 4)},
      {"name with quote, tab and bad byte", "q\"\t\x81", REG_BINARY, "x"},
  };
}

TEST(RegistryStore, EveryValueTypeSurvivesTheFileByteExact) {
  HKEY key = createKey("Software\\ZunTest\\RoundTrip");
  const auto values = everyKindOfValue();
  for (const auto& v : values) ASSERT_EQ(setValue(key, v.name, v.type, v.data), ERROR_SUCCESS) << v.label;
  // Closed before the child starts, so nothing but the file connects the two processes.
  RegCloseKey(key);

  // A second process reads them back from the file alone.
  Child child({"dump", "Software\\ZunTest\\RoundTrip"});
  // Read to the end before wait(), since the child could otherwise block on a full pipe.
  std::string dump = child.readAll();
  EXPECT_EQ(child.wait(), 0);
  std::string expected;
  // One line for each value in the order of creation: name in hex, type number, data in hex. The
  // entry "dword" becomes "64776f7264 4 78563412", and the default value's empty name becomes "-".
  for (const auto& v : values) expected += hex(v.name) + " " + std::to_string(v.type) + " " + hex(v.data) + "\n";
  EXPECT_EQ(dump, expected);

  // The file is UTF-8 text, and a clean Japanese string is readable in it.
  const std::string text = regtest::readFile(hivePath("HKEY_CURRENT_USER"));
  // The stored CP932 bytes appear in the file as UTF-8, without the closing zero.
  EXPECT_NE(text.find("\"jp\"=\"明朝表\""), std::string::npos) << text;
  // The four data bytes 78 56 34 12 are a number with its lowest byte first, so the text shows
  // 12345678.
  EXPECT_NE(text.find("\"dword\"=dword:12345678"), std::string::npos);
  EXPECT_NE(text.find("\"sz\"=\"C:\\\\dir \\\"q\\\"\""), std::string::npos);
  // A conversion from UTF-8 to UTF-8 changes nothing but fails at the first invalid sequence, so
  // exit code 0 shows that the values with bad bytes didn't spoil the file.
  EXPECT_EQ(std::system(("iconv -f UTF-8 -t UTF-8 '" + hivePath("HKEY_CURRENT_USER") + "' >/dev/null").c_str()), 0);
}

TEST(RegistryStore, ValuesSetByAnotherProcessAreSeenByAnOpenKey) {
  // This key stays open through all the writes of the children, so each read has to notice that
  // the file has changed under an open handle.
  HKEY key = createKey("Software\\ZunTest\\Shared");
  for (const auto& v : everyKindOfValue()) {
    // hex() writes "-" for nothing, but the child gets an empty argument for an empty name or
    // empty data, so the dash is turned back here.
    Child child({"set", "Software\\ZunTest\\Shared", hex(v.name) == "-" ? "" : hex(v.name), std::to_string(v.type),
                 hex(v.data) == "-" ? "" : hex(v.data)});
    ASSERT_EQ(child.wait(), 0) << v.label;
    DWORD type = 0;
    EXPECT_EQ(queryValue(key, v.name.c_str(), &type), v.data) << v.label;
    EXPECT_EQ(type, v.type) << v.label;
  }
  RegCloseKey(key);
}

// A value another process writes is what the next read gives, also when the
// file it leaves has the size and modification time of the one before: the
// file is pinned to one time after each write, and every value is as long
// as the others.
TEST(RegistryStore, AnotherProcessesWriteIsSeenByTheNextReadWhateverTheFileLooksLike) {
  HKEY key = createKey("Software\\ZunTest\\Visible");
  ASSERT_EQ(setValue(key, "v", REG_SZ, std::string("v00\0", 4)), ERROR_SUCCESS);
  // A fixed time for both access and modification; setting it after each write takes away the most
  // common sign that a file has changed.
  const struct timespec pinned[2] = {{1700000000, 0}, {1700000000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, hivePath("HKEY_CURRENT_USER").c_str(), pinned, 0), 0);
  EXPECT_EQ(queryValue(key, "v"), std::string("v00\0", 4));
  struct stat before {};
  ASSERT_EQ(stat(hivePath("HKEY_CURRENT_USER").c_str(), &before), 0);
  for (int i = 1; i <= 8; ++i) {
    const std::string text = "v0" + std::to_string(i);
    // Taken before the child writes, to be compared with the stamp after the write has been read.
    const ULONGLONG stamp = ZunRegistryChangeStamp(HKEY_CURRENT_USER);
    Child child({"set", "Software\\ZunTest\\Visible", hex("v"), std::to_string(REG_SZ), hex(text + '\0')});
    ASSERT_EQ(child.wait(), 0);
    ASSERT_EQ(utimensat(AT_FDCWD, hivePath("HKEY_CURRENT_USER").c_str(), pinned, 0), 0);
    struct stat after {};
    ASSERT_EQ(stat(hivePath("HKEY_CURRENT_USER").c_str(), &after), 0);
    // Makes sure that the case is the intended one: with equal time and equal size, a reader that
    // looks at nothing else would give the old value.
    ASSERT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(queryValue(key, "v"), text + '\0') << "write " << i;
    EXPECT_NE(ZunRegistryChangeStamp(HKEY_CURRENT_USER), stamp) << "write " << i;
  }
  // Nothing written: the stamp stands.
  const ULONGLONG stamp = ZunRegistryChangeStamp(HKEY_CURRENT_USER);
  EXPECT_EQ(queryValue(key, "v"), std::string("v08\0", 4));
  EXPECT_EQ(ZunRegistryChangeStamp(HKEY_CURRENT_USER), stamp);
  // No root key is meant by null, so it has no stamp but 0.
  EXPECT_EQ(ZunRegistryChangeStamp(nullptr), 0u);
  RegCloseKey(key);
}

TEST(RegistryStore, TwoProcessesWritingAtOnceKeepEveryKey) {
  {
    // Both children run at the same time and write to the same file. If one of them saved a state
    // it had read before the other's last change, keys of the other would be missing below.
    Child a({"write", "Software\\ZunTest\\ByA", "40"});
    Child b({"write", "Software\\ZunTest\\ByB", "40"});
    EXPECT_EQ(a.wait(), 0);
    EXPECT_EQ(b.wait(), 0);
  }
  for (const char* writer : {"ByA", "ByB"}) {
    for (int i = 0; i < 40; ++i) {
      HKEY key;
      std::string path = std::string("Software\\ZunTest\\") + writer + "\\K" + std::to_string(i);
      ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key), ERROR_SUCCESS) << path;
      EXPECT_EQ(queryValue(key, "s"), "value " + std::to_string(i) + std::string("\0", 1));
      RegCloseKey(key);
    }
  }
}

// The number of keys K0..K(n-1) under prefix, or -1 when the keys are not
// such a run or a value is wrong (a change kept only in part). The child
// creates a key and then sets its two values, so only the last key may lack
// values.
int completeKeys(const std::string& prefix) {
  HKEY parent;
  // A prefix that can't be opened counts as no keys, not as an error.
  if (RegOpenKeyExA(HKEY_CURRENT_USER, prefix.c_str(), 0, KEY_READ, &parent)) return 0;
  DWORD count = 0;
  // Only the number of subkeys is wanted; the nulls leave out all other results.
  RegQueryInfoKeyA(parent, nullptr, nullptr, nullptr, &count, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr);
  int result = static_cast<int>(count);
  for (DWORD i = 0; i < count && result >= 0; ++i) {
    HKEY key;
    std::string name = "K" + std::to_string(i);
    if (RegOpenKeyExA(parent, name.c_str(), 0, KEY_READ, &key)) {
      result = -1;
      break;
    }
    DWORD n = 0, size = 4;
    LONG r = RegQueryValueExA(key, "n", nullptr, nullptr, reinterpret_cast<BYTE*>(&n), &size);
    char s[32] = {};
    DWORD sSize = sizeof s;
    LONG rs = RegQueryValueExA(key, "s", nullptr, nullptr, reinterpret_cast<BYTE*>(s), &sSize);
    // Just this key may lack values, because the writer can be stopped between creating it and
    // filling it.
    const bool last = i + 1 == count;
    // A missing number is accepted only in the last key, but a number that is present and wrong is
    // damage in whichever key it stands. The string below is judged in the same way.
    if ((r && !last) || (!r && n != i)) result = -1;
    if ((rs && !last) || (!rs && std::string(s) != "value " + std::to_string(i))) result = -1;
    RegCloseKey(key);
  }
  RegCloseKey(parent);
  return result;
}

// The reports of damaged registry files in the event log.
size_t damageReports() {
  size_t n = 0;
  // Each comparison adds 1 or 0, so n ends up as the number of matching records.
  for (const auto& e : regtest::readEventLog("System")) n += e.source == "ZunRegistry" && e.eventId == 1001;
  return n;
}

TEST(RegistryStore, AWriterKilledHalfWayLeavesOnlyCompleteChanges) {
  const std::string before = regtest::readFile(hivePath("HKEY_CURRENT_USER"));
  const size_t reportsBefore = damageReports();
  for (int round = 0; round < 6; ++round) {
    // Each round has its own prefix, so keys from an earlier round can't hide a loss in this one.
    const std::string prefix = "Software\\ZunTest\\Killed" + std::to_string(round);
    // Far more keys than can be written in the few milliseconds before the kill, so the child is
    // stopped in the midst of its work.
    Child child({"write", prefix, "100000"});
    std::string line;
    // Waits until the child reports for the first time, so that the delay below runs from real
    // writing and not from the start of the process.
    ASSERT_TRUE(child.readLine(line));
    // The delay grows from 500 to 9000 microseconds over the six rounds, so the kill hits
    // different moments of a write.
    std::this_thread::sleep_for(std::chrono::microseconds(500 + 1700 * round));
    child.kill();
    EXPECT_EQ(child.wait(), 128 + SIGKILL);
    const std::string text = regtest::readFile(hivePath("HKEY_CURRENT_USER"));
    // The header at the start and the empty line at the end show that the file is whole and wasn't
    // left half written.
    ASSERT_EQ(text.rfind("REGEDIT4\n", 0), 0u) << "round " << round;
    EXPECT_EQ(text.compare(text.size() - 2, 2, "\n\n"), 0) << "round " << round;
    // Fails on -1, which stands for a gap or a wrong value, and on 0, which would mean that the
    // change reported by the child was lost.
    EXPECT_GE(completeKeys(prefix), 1) << "round " << round;
  }
  // Nothing in the store was reported damaged, and what was there is still there.
  EXPECT_EQ(damageReports(), reportsBefore);
  HKEY intl;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Control Panel\\International", 0, KEY_READ, &intl), ERROR_SUCCESS);
  EXPECT_EQ(queryValue(intl, "iCountry"), std::string("81\0", 3));
  RegCloseKey(intl);
  EXPECT_FALSE(before.empty());
}

TEST(RegistryStore, ADamagedFileIsReportedAndItsLinesAreKept) {
  const std::string damaged =
      "REGEDIT4\n\n"
      "[HKEY_USERS\\Good]\n"
      "\"kept\"=\"yes\"\n"
      "\"broken\"=dword:xyz\n"
      "garbage line\n"
      "\"after\"=hex:01,02,\\\n"
      "  03\n\n"
      "[HKEY_USERS\\Bad\n"
      "\"orphan\"=\"o\"\n\n"
      "[HKEY_USERS\\Good\\Child]\n"
      "@=\"d\"\n";
  // Written past the API, so the next open must notice that the file is another one.
  regtest::writeFile(hivePath("HKEY_USERS"), damaged);

  HKEY good, child;
  ASSERT_EQ(RegOpenKeyExA(HKEY_USERS, "Good", 0, KEY_ALL_ACCESS, &good), ERROR_SUCCESS);
  EXPECT_EQ(queryValue(good, "kept"), std::string("yes\0", 4));
  // Its three bytes come from two lines of the file and stand after the damaged ones, so reading
  // has to go on past the damage.
  EXPECT_EQ(queryValue(good, "after"), "\x01\x02\x03");
  ASSERT_EQ(RegOpenKeyExA(good, "Child", 0, KEY_READ, &child), ERROR_SUCCESS);
  EXPECT_EQ(queryValue(child, nullptr), std::string("d\0", 2));
  RegCloseKey(child);

  const auto events = regtest::readEventLog("System");
  ASSERT_FALSE(events.empty());
  const auto& report = events.back();
  EXPECT_EQ(report.source, "ZunRegistry");
  EXPECT_EQ(report.type, EVENTLOG_WARNING_TYPE);
  // One record lists all the damage of the file, rather than one record for each line.
  ASSERT_EQ(report.strings.size(), 1u);
  for (const char* line : {"line 5: \"broken\"=dword:xyz", "line 6: garbage line", "line 10: [HKEY_USERS\\Bad"}) {
    EXPECT_NE(report.strings[0].find(line), std::string::npos) << report.strings[0];
  }

  // A write keeps every line it could not read, verbatim.
  ASSERT_EQ(setValue(good, "new", REG_SZ, std::string("n\0", 2)), ERROR_SUCCESS);
  RegCloseKey(good);
  const std::string text = regtest::readFile(hivePath("HKEY_USERS"));
  // The lost value has to stay directly under its broken header, as one text, so that somebody can
  // still mend it by hand. The readable entry is written anew and no longer continues on a second
  // line.
  for (const char* line : {"\n\"broken\"=dword:xyz\n", "\ngarbage line\n", "\n[HKEY_USERS\\Bad\n\"orphan\"=\"o\"\n",
                           "\n\"new\"=\"n\"\n", "\n\"after\"=hex:01,02,03\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
  }
  // The same damage is not reported again by the re-read after the write.
  EXPECT_EQ(regtest::readEventLog("System").size(), events.size());
}

// A damaged file is reported once for each of its versions, whichever
// processes read it; an empty file is damage; a line longer than a value can
// be is cut and the lines around it still read.
TEST(RegistryStore, DamageIsReportedOncePerVersionOfTheFile) {
  const std::string path = hivePath("HKEY_CURRENT_USER");
  // Kept in order to restore the file, since later tests need the current user's keys.
  const std::string good = regtest::readFile(path);
  // Each child is a new process that remembers nothing of earlier reads. Two of them for one file
  // therefore show that the memory of a report is kept outside the process.
  const auto dumpInChildren = [](int n) {
    for (int i = 0; i < n; ++i) {
      Child child({"dump", "Control Panel\\International"});
      std::string line;
      // Empties the pipe so that the child can't block on its output; the lines themselves don't
      // matter here.
      while (child.readLine(line)) {
      }
      EXPECT_EQ(child.wait(), 0);
    }
  };
  const size_t before = damageReports();
  regtest::writeFile(path, good + "garbage line\n");
  dumpInChildren(2);
  EXPECT_EQ(damageReports(), before + 1);
  // A new version of the file is reported again, once.
  regtest::writeFile(path, good + "garbage line\nmore garbage\n");
  dumpInChildren(2);
  EXPECT_EQ(damageReports(), before + 2);
  // The sound file must bring no report of its own: the next check allows for just one more, the
  // one for the empty file.
  regtest::writeFile(path, good);

  // An empty file: the keys it held are gone, and that is reported.
  regtest::writeFile(hivePath("HKEY_USERS"), "");
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExA(HKEY_USERS, ".DEFAULT", 0, KEY_READ, &key), ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(damageReports(), before + 3);
  EXPECT_NE(regtest::readEventLog("System").back().strings.at(0).find("is empty"), std::string::npos);

  // A line of 5 MB: only its first 4 MiB are kept, the other lines read.
  const std::string huge(5u << 20, 'x');
  regtest::writeFile(hivePath("HKEY_USERS"),
                     "REGEDIT4\n\n[HKEY_USERS\\Huge]\n\"before\"=\"b\"\n" + huge + "\n\"after\"=\"a\"\n");
  // Opened with full access because the same handle is used further down to write.
  ASSERT_EQ(RegOpenKeyExA(HKEY_USERS, "Huge", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  EXPECT_EQ(queryValue(key, "before"), std::string("b\0", 2));
  EXPECT_EQ(queryValue(key, "after"), std::string("a\0", 2));
  EXPECT_EQ(damageReports(), before + 4);
  EXPECT_NE(regtest::readEventLog("System").back().strings.at(0).find("longer than 4194304 bytes"), std::string::npos);
  // Any write saves the whole file again, this time with the long line in its cut form.
  ASSERT_EQ(setValue(key, "new", REG_SZ, std::string("n\0", 2)), ERROR_SUCCESS);
  RegCloseKey(key);
  const std::string written = regtest::readFile(hivePath("HKEY_USERS"));
  EXPECT_NE(written.find("\n" + huge.substr(0, 4u << 20) + "\n"), std::string::npos);
  // All the other lines together need fewer than 200 bytes, so a larger file would mean that more
  // of the long line was kept.
  EXPECT_LT(written.size(), size_t(4u << 20) + 200);
}

TEST(RegistryApi, ErrorsAndBufferSizes) {
  HKEY key = createKey("Software\\ZunTest\\Errors");
  ASSERT_EQ(setValue(key, "v", REG_SZ, std::string("hello\0", 6)), ERROR_SUCCESS);
  HKEY other;
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\ZunTest\\Missing", 0, KEY_READ, &other), ERROR_FILE_NOT_FOUND);
  // A failed open must reset the handle, which had no value before, so a caller can't go on with a
  // random one.
  EXPECT_EQ(other, nullptr);
  EXPECT_EQ(RegQueryValueExA(key, "missing", nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
  // A null name means the default value, which this key doesn't have.
  EXPECT_EQ(RegQueryValueExA(key, nullptr, nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteValueA(key, "missing"), ERROR_FILE_NOT_FOUND);

  DWORD size = 0, type = 0;
  // A null buffer with a size asks for the size alone, and that counts as success.
  EXPECT_EQ(RegQueryValueExA(key, "v", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(size, 6u);
  char small[3] = {'x', 'x', 'x'};
  size = sizeof small;
  // Three bytes are too few for the six of "hello" with its zero. The call still gives the type
  // and the full size, so the caller can ask again. The capital V also finds the value named v.
  EXPECT_EQ(RegQueryValueExA(key, "V", nullptr, &type, reinterpret_cast<BYTE*>(small), &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 6u);
  EXPECT_EQ(type, REG_SZ);

  // A number that no open call in this test has returned.
  const HKEY bad = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x7ff0));
  EXPECT_EQ(RegQueryValueExA(bad, "v", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCloseKey(bad), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegSetValueExA(nullptr, "v", 0, REG_SZ, nullptr, 0), ERROR_INVALID_HANDLE);
  // Handles have to fit into 32 bits, so a program that stores them in a DWORD doesn't lose a
  // part.
  EXPECT_LE(reinterpret_cast<ULONG_PTR>(key), 0xFFFFFFFFu);

  // A key opened for reading refuses writes; a key with subkeys is not deleted.
  HKEY readOnly;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\ZunTest\\Errors", 0, KEY_READ, &readOnly), ERROR_SUCCESS);
  // The right to write belongs to the handle: the other handle to this same key has full access.
  EXPECT_EQ(setValue(readOnly, "w", REG_DWORD, "abcd"), ERROR_ACCESS_DENIED);
  RegCloseKey(createKey("Software\\ZunTest\\Errors\\Sub\\Deeper"));
  // Sub still contains Deeper, so the delete is refused; it works once Deeper has been removed
  // through its path from the same key.
  EXPECT_EQ(RegDeleteKeyA(key, "Sub"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteKeyA(key, "Sub\\Deeper"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyA(key, "Sub"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyA(key, "Sub"), ERROR_FILE_NOT_FOUND);

  // A key deleted under an open handle answers as deleted.
  HKEY doomed = createKey("Software\\ZunTest\\Errors\\Doomed");
  EXPECT_EQ(RegDeleteKeyA(key, "Doomed"), ERROR_SUCCESS);
  // The handle itself is still valid, so the error differs from that of a bad handle, and the key
  // has to be closed as usual.
  EXPECT_EQ(setValue(doomed, "x", REG_DWORD, "abcd"), ERROR_KEY_DELETED);
  RegCloseKey(doomed);
  RegCloseKey(readOnly);
  RegCloseKey(key);
  // The second close of one handle must be refused. No key was opened in between, so its number
  // can't have been given out again.
  EXPECT_EQ(RegCloseKey(key), ERROR_INVALID_HANDLE);
}

TEST(RegistryApi, NamesIgnoreCaseButKeepIt) {
  HKEY created = nullptr;
  DWORD disposition = 0;
  const std::string name = "Software\\ZunTest\\MixedCase" + kFullA;
  // The result doesn't matter; without the delete, a second run on the same home would open the
  // old key and the check for a new one would fail.
  RegDeleteKeyA(HKEY_CURRENT_USER, name.c_str());  // an earlier run's
  ASSERT_EQ(
      RegCreateKeyExA(HKEY_CURRENT_USER, name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &created, &disposition),
      ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  ASSERT_EQ(setValue(created, "ValueName", REG_DWORD, "\x01\0\0\0"), ERROR_SUCCESS);
  // Another spelling of the same name, so it has to replace the data and must not add a second
  // value.
  ASSERT_EQ(setValue(created, "VALUENAME", REG_DWORD, std::string("\x02\0\0\0", 4)), ERROR_SUCCESS);

  HKEY again = nullptr;
  // Differs from the created name in ASCII letters and in the full-width letter, so both have to
  // be folded for the key to be found.
  const std::string folded = "SOFTWARE\\zuntest\\MIXEDCASE" + kFullSmallA;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, folded.c_str(), 0, nullptr, 0, KEY_READ, nullptr, &again, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  char valueName[32];
  DWORD nameSize = sizeof valueName, data = 0, dataSize = 4;
  ASSERT_EQ(RegEnumValueA(again, 0, valueName, &nameSize, nullptr, nullptr, reinterpret_cast<BYTE*>(&data), &dataSize),
            ERROR_SUCCESS);
  EXPECT_STREQ(valueName, "ValueName");  // the case it was created with
  EXPECT_EQ(data, 2u);                   // the second set replaced it
  nameSize = sizeof valueName;
  // Index 1 has nothing, which shows that the two spellings left a single value.
  EXPECT_EQ(RegEnumValueA(again, 1, valueName, &nameSize, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);

  HKEY parent;
  ASSERT_EQ(RegOpenKeyA(HKEY_CURRENT_USER, "software\\ZUNTEST", &parent), ERROR_SUCCESS);
  char keyName[64];
  bool found = false;
  for (DWORD i = 0; RegEnumKeyA(parent, i, keyName, sizeof keyName) == ERROR_SUCCESS; ++i) {
    // Looks through all the names instead of expecting a position, because other tests leave keys
    // under the same parent.
    found |= keyName == "MixedCase" + kFullA;
  }
  EXPECT_TRUE(found);
  RegCloseKey(parent);
  RegCloseKey(again);
  RegCloseKey(created);
}

TEST(RegistryApi, ABackslashInsideAJapaneseNameIsNotASeparator) {
  // The second byte of this name is 0x5C. Splitting byte by byte would cut it after 0x95 and make
  // different keys; the path must be walked character by character.
  RegCloseKey(createKey("Software\\ZunTest\\" + kHyou + "\\Sub"));
  HKEY parent;
  ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\ZunTest", 0, KEY_READ, &parent), ERROR_SUCCESS);
  HKEY hyou;
  ASSERT_EQ(RegOpenKeyExA(parent, kHyou.c_str(), 0, KEY_READ, &hyou), ERROR_SUCCESS);
  DWORD subkeys = 0;
  ASSERT_EQ(RegQueryInfoKeyA(hyou, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr, nullptr,
                             nullptr, nullptr),
            ERROR_SUCCESS);
  // One subkey shows that the real separator behind the character did split the path.
  EXPECT_EQ(subkeys, 1u);
  RegCloseKey(hyou);
  RegCloseKey(parent);
  EXPECT_NE(regtest::readFile(hivePath("HKEY_CURRENT_USER")).find("[HKEY_CURRENT_USER\\Software\\ZunTest\\表\\Sub]"),
            std::string::npos);
}

TEST(RegistryApi, EnumerationAndKeyInformation) {
  HKEY key = createKey("Software\\ZunTest\\Enum");
  // Created in an order that isn't alphabetical, so that the sorted list below can't come from the
  // order of creation.
  for (const char* sub : {"beta", "Alpha", "gamma"})
    RegCloseKey(createKey(std::string("Software\\ZunTest\\Enum\\") + sub));
  ASSERT_EQ(setValue(key, "second", REG_BINARY, "12345"), ERROR_SUCCESS);
  ASSERT_EQ(setValue(key, "a", REG_BINARY, "1"), ERROR_SUCCESS);

  std::vector<std::string> names;
  char name[16];
  DWORD size;
  LONG r;
  // The call replaces size with the length of the name, so it is set again to the whole buffer for
  // each call. The last result stays in r, to be checked after the loop.
  for (DWORD i = 0; (r = RegEnumKeyExA(key, i, name, &(size = sizeof name), nullptr, nullptr, nullptr, nullptr)) == 0;
       ++i) {
    EXPECT_EQ(size, std::strlen(name));
    names.push_back(name);
  }
  EXPECT_EQ(r, ERROR_NO_MORE_ITEMS);
  EXPECT_EQ(names, (std::vector<std::string>{"Alpha", "beta", "gamma"}));
  size = 5;  // "Alpha" needs 6 with its zero
  EXPECT_EQ(RegEnumKeyExA(key, 0, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  EXPECT_EQ(RegEnumKeyA(key, 0, name, 5), ERROR_MORE_DATA);

  // The value order is the order of creation; a short data buffer gives 234 and the size.
  char valueName[16];
  DWORD nameSize = sizeof valueName, dataSize = 2;
  BYTE data[8];
  // The name fits and is returned, although only two of the five data bytes do; dataSize then
  // tells how many are needed.
  EXPECT_EQ(RegEnumValueA(key, 0, valueName, &nameSize, nullptr, nullptr, data, &dataSize), ERROR_MORE_DATA);
  EXPECT_EQ(dataSize, 5u);
  EXPECT_STREQ(valueName, "second");

  DWORD subkeys, maxSub, values, maxName, maxData;
  FILETIME written{};
  ASSERT_EQ(RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subkeys, &maxSub, nullptr, &values, &maxName, &maxData,
                             nullptr, &written),
            ERROR_SUCCESS);
  EXPECT_EQ(subkeys, 3u);
  // The longest names are counted without their zero: 5 for "Alpha" or "gamma", and 6 for "second"
  // below.
  EXPECT_EQ(maxSub, 5u);
  EXPECT_EQ(values, 2u);
  EXPECT_EQ(maxName, 6u);
  EXPECT_EQ(maxData, 5u);
  // A FILETIME counts 100 ns steps from the year 1601; its upper half alone is enough to tell a
  // recent time from an unset one.
  EXPECT_GT(written.dwHighDateTime, 0x01d00000u);  // after 2015
  EXPECT_EQ(RegFlushKey(key), ERROR_SUCCESS);
  RegCloseKey(key);
}

TEST(RegistryApi, TheDefaultValueAnsweresToNullAndEmptyNames) {
  HKEY key = createKey("Software\\ZunTest\\Default");
  // The size of 2 includes the literal's closing zero. The value is set through a null name and
  // read and deleted through an empty one, so both must mean the same.
  ASSERT_EQ(RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>("d"), 2), ERROR_SUCCESS);
  EXPECT_EQ(queryValue(key, ""), std::string("d\0", 2));
  ASSERT_EQ(RegDeleteValueA(key, ""), ERROR_SUCCESS);
  EXPECT_EQ(RegQueryValueExA(key, nullptr, nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
  RegCloseKey(key);
}

TEST(RegistryApi, ADeniedKeyRefusesOpenAndCreate) {
  RegCloseKey(createKey("SOFTWARE\\ZunDenied", HKEY_LOCAL_MACHINE));
  // The path starts with the name of the root key and is spelled differently from the one used to
  // create it, so it must be matched without regard to case.
  ZunTestDenyRegistryKey("HKEY_LOCAL_MACHINE\\Software\\ZunDenied", TRUE);
  HKEY key;
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\ZunDenied", 0, KEY_READ, &key), ERROR_ACCESS_DENIED);
  // Creating must not get round the refusal, although it would only open the existing key.
  EXPECT_EQ(RegCreateKeyA(HKEY_LOCAL_MACHINE, "software\\zundenied", &key), ERROR_ACCESS_DENIED);
  // The refusal applies to the named key and not to its parent.
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, KEY_READ, &key), ERROR_SUCCESS);
  RegCloseKey(key);
  // Taken back because the setting would otherwise outlast this test.
  ZunTestDenyRegistryKey("HKEY_LOCAL_MACHINE\\Software\\ZunDenied", FALSE);
  EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\ZunDenied", 0, KEY_READ, &key), ERROR_SUCCESS);
  RegCloseKey(key);
}

TEST(RegistryApi, AnInjectedFailureChangesNothing) {
  HKEY key = createKey("Software\\ZunTest\\Injected");
  const std::string before = regtest::readFile(hivePath("HKEY_CURRENT_USER"));
  // Makes one call fail with the error given. The same call right after it succeeds, so the
  // setting is used up by the first.
  ZunTestFailCall("RegSetValueExA", 1, ERROR_ACCESS_DENIED);
  EXPECT_EQ(setValue(key, "x", REG_DWORD, "abcd"), ERROR_ACCESS_DENIED);
  // The whole file is compared, so not even a rewritten line or a new time inside it would pass.
  EXPECT_EQ(regtest::readFile(hivePath("HKEY_CURRENT_USER")), before);
  EXPECT_EQ(setValue(key, "x", REG_DWORD, "abcd"), ERROR_SUCCESS);
  RegCloseKey(key);
}

TEST(RegistryDefaultHome, HoldsTheKeysTheSystemOpens) {
  struct Expected {
    HKEY root;
    const char* key;
    // The table holds CP932 bytes and closing zeros, as the API returns them, so the comparison is
    // exact.
    const char* value;  // null: only the key
    std::string data;
  };
  const Expected expected[] = {
      {HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application", nullptr, ""},
      {HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Services\\EventLog\\System", nullptr, ""},
      {HKEY_CURRENT_USER, "EUDC\\932", nullptr, ""},
      {HKEY_CURRENT_USER, "Software\\Microsoft\\Windows NT\\CurrentVersion\\Windows", "Device",
       std::string("ZUN PDF,winspool,PDF:\0", 22)},
      {HKEY_CURRENT_USER, "Control Panel\\International", "iCountry", std::string("81\0", 3)},
      {HKEY_CURRENT_USER, "Control Panel\\International", "sCountry", std::string("Japan\0", 6)},
      {HKEY_CURRENT_USER, "Control Panel\\International", "sLanguage", std::string("JPN\0", 4)},
      {HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\ZUN PDF", "Port",
       std::string("PDF:\0", 5)},
      {HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Print\\Printers\\ZUN PDF", "Printer Driver",
       std::string("ZUN PDF\0", 8)},
      {HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\FontSubstitutes", "MS Mincho",
       "\x82\x6c\x82\x72\x20" + kMincho + std::string("\0", 1)},
  };
  for (const auto& e : expected) {
    HKEY key;
    ASSERT_EQ(RegOpenKeyExA(e.root, e.key, 0, KEY_READ, &key), ERROR_SUCCESS) << e.key;
    if (e.value) {
      EXPECT_EQ(queryValue(key, e.value), e.data) << e.key << " " << e.value;
    }
    RegCloseKey(key);
  }
  // Every face in the fonts key names an installed font file.
  HKEY fonts;
  ASSERT_EQ(
      RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts", 0, KEY_READ, &fonts),
      ERROR_SUCCESS);
  DWORD count = 0;
  // Both counters move together until the enumeration fails for any reason; the count checked at
  // the end shows that it didn't stop early.
  for (DWORD i = 0;; ++i, ++count) {
    char name[128], file[MAX_PATH];
    DWORD nameSize = sizeof name, fileSize = sizeof file;
    if (RegEnumValueA(fonts, i, name, &nameSize, nullptr, nullptr, reinterpret_cast<BYTE*>(file), &fileSize)) break;
    // Drive Z: stands for the root of the Linux file system. Without the drive and with its
    // backslashes turned round, Z:\fonts\a.ttf becomes /fonts/a.ttf, which access() can check.
    ASSERT_EQ(std::string(file, 2), "Z:");
    std::string linux = file + 2;
    for (char& c : linux) c = c == '\\' ? '/' : c;
    EXPECT_EQ(access(linux.c_str(), R_OK), 0) << linux;
  }
  EXPECT_EQ(count, 4u);
  RegCloseKey(fonts);
}

}  // namespace
