// Reads the operation log back: every record of the day files in
// $ZUN_HOME/log, in the order they were written. For tests and tools; the
// line format is in docs/operation-log.md.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace qalg {

// Turns day files back into Record objects and can delete those files between tests.
// readOperationLog picks the files by their name prefix, sorts them and hands each line to
// parseRecord, which splits it at tabs and decodes quoted texts with unquote. No state is kept
// between calls, so a later call reads the folder afresh.
struct Value {
  std::string type;  // 2BYT, 4BYT or STRI
  unsigned long number = 0;
  std::string text;  // STRI only, unescaped
};

struct Record {
  std::string module;
  unsigned level = 0;
  unsigned long event = 0;
  std::vector<Value> values;
};

inline std::vector<std::string> splitTabs(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    size_t tab = line.find('\t', start);
    // At the last field tab is npos, and the huge length makes substr run to the end of the line.
    fields.push_back(line.substr(start, tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

inline std::string unquote(const std::string& quoted) {
  std::string text;
  for (size_t i = 1; i + 1 < quoted.size(); ++i) {
    // An escape is four characters, \xHH. In a\x09b the two digits become a tab, and i += 3 plus
    // the loop's own step lands on b.
    if (quoted[i] == '\\' && i + 3 < quoted.size()) {
      text += static_cast<char>(std::strtoul(quoted.substr(i + 2, 2).c_str(), nullptr, 16));
      i += 3;
    } else {
      text += quoted[i];
    }
  }
  return text;
}

inline Record parseRecord(const std::string& line) {
  std::vector<std::string> f = splitTabs(line);
  Record r;
  // A line with fewer than seven fields gives an empty Record, which readOperationLog still
  // appends.
  if (f.size() < 7) return r;
  r.module = f[3];
  r.level = static_cast<unsigned>(std::stoul(f[4]));
  r.event = std::stoul(f[5], nullptr, 16);
  // Values start at field 7. Field 6, the pair count, is not consulted.
  for (size_t i = 7; i < f.size(); ++i) {
    Value v;
    v.type = f[i].substr(0, 4);
    // The value follows the four type characters and a colon, so 2BYT:17 leaves 17.
    std::string rest = f[i].size() > 5 ? f[i].substr(5) : "";
    if (v.type == "STRI") {
      // A null text is logged as NULL without quotes and leaves the text empty, just as "" does.
      if (!rest.empty() && rest[0] == '"') v.text = unquote(rest);
    } else {
      v.number = std::stoul(rest);
    }
    r.values.push_back(v);
  }
  return r;
}

inline std::vector<Record> readOperationLog() {
  namespace fs = std::filesystem;
  const char* home = std::getenv("ZUN_HOME");
  fs::path folder = fs::path(home ? home : ".") / "log";
  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    std::string name = entry.path().filename().string();
    if (name.rfind("oplog-", 0) == 0) files.push_back(entry.path());
  }
  // Directory order is unspecified. The zero-padded dates in the names make name order the same as
  // day order.
  std::sort(files.begin(), files.end());
  std::vector<Record> records;
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    for (std::string line; std::getline(in, line);) records.push_back(parseRecord(line));
  }
  return records;
}

// Removes the day files, so that a test sees only its own records.
inline void clearOperationLog() {
  namespace fs = std::filesystem;
  const char* home = std::getenv("ZUN_HOME");
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(fs::path(home ? home : ".") / "log", ec)) {
    if (entry.path().filename().string().rfind("oplog-", 0) == 0) fs::remove(entry.path(), ec);
  }
}

}  // namespace qalg
