// Shared helpers of the reader tests: a caller's blocks for one read or
// write, generated forms and their descriptions.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "q9tvsmda/q9tvsmda.h"

namespace fdtest {

inline const BYTE kSub1[] = {'_', 0};
inline const BYTE kSub2[] = {0x81, 0x51, 0};

// One caller's request, context, diagnostics, directory and block list.
struct Session {
  FormDefRequest request{};
  FormDefContext context{};
  FormDefDiag diag{};
  FormDefDirEntry directory[FORMDEF_DIRECTORY_ENTRIES]{};
  FormDefBlock blocks[FORMDEF_BLOCK_ENTRIES]{};
  std::string name;

  explicit Session(std::string fileName = "", BYTE target = 4) : name(std::move(fileName)) {
    request.name = name.c_str();
    request.sub1 = kSub1;
    request.sub2 = kSub2;
    request.keep25 = request.keep26 = 1;
    request.target = target;
    request.openMode = 1;
    request.targetNum = 0;
    context.loadTables = 1;
    context.fixup = 1;
    context.failFree = 2;
    context.directory = directory;
    context.blocks = blocks;
    diag.quiet = 1;
  }
  ~Session() { fcrcancel(&request, &context, &diag); }
  int read(int closeAfter = 1) {
    context.loadTables = 1;
    return fcrmain(&request, &context, &diag, closeAfter);
  }
  // Reads the form and gives its converted table t; a failure tells the
  // read's answer and diagnostic code, or that the table is missing.
  ::testing::AssertionResult readTable(int t, const BYTE** table) {
    const int r = read();
    if (r < 0) return ::testing::AssertionFailure() << "read gave " << r << ", code " << diag.lastCode;
    *table = FormDefTable(header(), t);
    if (!*table) return ::testing::AssertionFailure() << "the form has no table " << t;
    return ::testing::AssertionSuccess();
  }
  // Reads the form from `size` bytes in memory instead of a file.
  void fromImage(const BYTE* image, size_t size) {
    request.name = reinterpret_cast<const char*>(image);
    request.openState = 2;
    request.handle = INT(size);
  }
  void fromImage(const std::vector<BYTE>& image) { fromImage(image.data(), image.size()); }
  BYTE* header() { return directory[FORMDEF_CONVERTED].data; }
  FormDefDirEntry& table(int t) { return directory[FORMDEF_CONVERTED + t]; }
};

// Hands the form that s has loaded to the writer as its read side; gives
// the write request for the file `out`.
inline FormDefRequest writerOf(Session& s, const std::string& out) {
  for (int t = 0; t < 72; ++t) {
    s.directory[t] = s.directory[FORMDEF_CONVERTED + t];
    s.directory[FORMDEF_CONVERTED + t] = FormDefDirEntry{};
  }
  FormDefRequest w = s.request;
  w.name = out.c_str();
  w.search = 1;
  // The representation the form was read into.
  w.targetNum = s.directory[0].data[FORMDEF_H_CODE] & 0x80 ? 3 : w.target < 3 ? 1 : 2;
  w.openState = 0;
  w.handle = 0;
  s.context.loadTables = 1;
  s.context.writeState = 0;
  return w;
}

inline unsigned le16(const BYTE* p) { return unsigned(p[0]) | unsigned(p[1]) << 8; }
inline unsigned le32(const BYTE* p) { return le16(p) | le16(p + 2) << 16; }

inline std::vector<BYTE> readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeFile(const std::string& path, const std::vector<BYTE>& data) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
}

// Runs the fixture generator into a folder of its own; returns the folder.
inline std::string generatedForms() {
  static std::string folder;
  if (folder.empty()) {
    folder = std::string(ZUN_TEST_OUT_DIR) + "/formdef_forms." + std::to_string(getpid());
    const std::string command = "mkdir -p '" + folder + "' && /usr/bin/python3 '" ZUN_TEST_SOURCE_DIR
                                "/tests/gen/formgen.py' '" + folder + "'";
    if (std::system(command.c_str()) != 0) folder = "(generator failed)";
    // Each test process writes its own forms; they go with it.
    else std::atexit([] { std::filesystem::remove_all(folder); });
  }
  return folder;
}

// The generator's "key value" description of a form.
inline std::map<std::string, long> description(const std::string& path) {
  std::map<std::string, long> values;
  std::ifstream in(path);
  std::string key;
  long value = 0;
  while (in >> key >> value) values[key] = value;
  return values;
}

}  // namespace fdtest
